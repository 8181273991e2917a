/*
 * Shapes that can test whether a point lies inside them, produce random points and, for several of
 * them, follow a transform matrix. Constructors precompute squared radii, extents and a size
 * measure, so that within and generate need little arithmetic per particle. Cylinder and cone
 * share SRadialShape: setAxis and setRadii must have run before project, which within uses, or
 * pointAt, which generate uses. The generate methods take their randomness from randomUnit with
 * the caller's seed, and the order of those calls decides which point a given seed yields.
 */
#include "zorvex/ps/PDomain.h"

#include <algorithm>
#include <cmath>

#include "zorvex/ps/IParticleContext.h"

namespace zorvex::ps {

namespace {

using core::vector3df;

constexpr f32 kPi = 3.1415927f;

vector3df transformed(const core::CMatrix4<f32>& m, const vector3df& v)
{
    vector3df out;
    m.transformVect(out, v);
    return out;
}

// Turns a direction without applying the matrix translation; axis and edge vectors need this,
// while positions go through transformed.
vector3df rotated(const core::CMatrix4<f32>& m, const vector3df& v)
{
    vector3df out;
    m.rotateVect(out, v);
    return out;
}

} // namespace

// ---- point

bool PDPoint::within(const vector3df& point) const
{
    // Exact comparison with no tolerance, so a point that went through rounding may no longer
    // match.
    return point.X == p.X && point.Y == p.Y && point.Z == p.Z;
}

vector3df PDPoint::generate(s32*) const { return p; }

// Adds to the current position, so repeated calls accumulate, unlike the sphere and blob, which
// take the translation as their new centre.
void PDPoint::applyTransform(const core::CMatrix4<f32>& matrix) { p += matrix.getTranslation(); }

// ---- line

PDLine::PDLine(const vector3df& start, const vector3df& end)
    : p0(start), vec(end - start), direction(vec), length(vec.getLength())
{
    // A zero vector has no direction to normalise; within tests length before it divides, for the
    // same case.
    if (vec.getLengthSQ() != 0.f)
        direction.normalize();
}

bool PDLine::within(const vector3df& point) const
{
    if (length == 0.f)
        return false;
    const vector3df d = point - p0;
    return std::fabs(d.dotProduct(direction) - d.getLength()) / length < 1e-7f;
}

vector3df PDLine::generate(s32* seed) const { return p0 + vec * randomUnit(seed); }

void PDLine::applyTransform(const core::CMatrix4<f32>& matrix)
{
    p0 = transformed(matrix, p0);
    vec = rotated(matrix, vec);
    direction = rotated(matrix, direction);
}

// ---- box

PDBox::PDBox(const vector3df& corner0, const vector3df& corner1)
    : minimum(std::min(corner0.X, corner1.X), std::min(corner0.Y, corner1.Y), std::min(corner0.Z, corner1.Z)),
      maximum(std::max(corner0.X, corner1.X), std::max(corner0.Y, corner1.Y), std::max(corner0.Z, corner1.Z)),
      extent(maximum - minimum), size(extent.X + extent.Y + extent.Z), edgeLengths(extent),
      axes{vector3df(extent.X, 0.f, 0.f), vector3df(0.f, extent.Y, 0.f), vector3df(0.f, 0.f, extent.Z)}
{
}

// Centred on the origin: sizes 2, 4, 6 give corners (-1,-2,-3) and (1,2,3).
PDBox::PDBox(f32 sizeX, f32 sizeY, f32 sizeZ)
    : minimum(-sizeX / 2, -sizeY / 2, -sizeZ / 2), maximum(sizeX / 2, sizeY / 2, sizeZ / 2),
      extent(sizeX, sizeY, sizeZ), size(sizeX + sizeY + sizeZ), edgeLengths(extent),
      axes{vector3df(sizeX, 0.f, 0.f), vector3df(0.f, sizeY, 0.f), vector3df(0.f, 0.f, sizeZ)}
{
}

bool PDBox::within(const vector3df& p) const
{
    return minimum.X <= p.X && p.X <= maximum.X && minimum.Y <= p.Y && p.Y <= maximum.Y && minimum.Z <= p.Z &&
           p.Z <= maximum.Z;
}

vector3df PDBox::generate(s32* seed) const
{
    // The first draw ends up on the third axis and the last on the first; reordering them would
    // change the points that a seed produces. Walking along axes rather than extent keeps points
    // inside a rotated box.
    const f32 u1 = randomUnit(seed);
    const f32 u2 = randomUnit(seed);
    const f32 u3 = randomUnit(seed);
    return minimum + axes[0] * u3 + axes[1] * u2 + axes[2] * u1;
}

void PDBox::applyTransform(const core::CMatrix4<f32>& m)
{
    // Starts from the untransformed edgeLengths, so successive matrices replace each other instead
    // of compounding, and the box ends up centred on the matrix translation.
    const vector3df half = edgeLengths * 0.5f;
    minimum = transformed(m, -half);
    maximum = transformed(m, half);
    axes[0] = vector3df(m[0], m[1], m[2]) * edgeLengths.X;
    axes[1] = vector3df(m[4], m[5], m[6]) * edgeLengths.Y;
    axes[2] = vector3df(m[8], m[9], m[10]) * edgeLengths.Z;
    extent = maximum - minimum;
}

// ---- cylinder and cone

void SRadialShape::setAxis(const vector3df& from, const vector3df& to)
{
    p0 = from;
    axis = to - from;
    const f32 lengthSQ = axis.getLengthSQ();
    // Zero stands in for the inverse of a zero length; project then yields t = 0 instead of
    // dividing by zero.
    axisLenInvSQ = lengthSQ != 0.f ? 1.f / lengthSQ : 0.f;
    const vector3df a = axis * std::sqrt(axisLenInvSQ);
    // The helper vector must not be parallel to the axis, or the subtraction below would leave
    // nothing; an axis close to X therefore switches to Y.
    const vector3df e = std::fabs(a.X) > 0.999f ? vector3df(0.f, 1.f, 0.f) : vector3df(1.f, 0.f, 0.f);
    // Removes the part of e along the axis, leaving a perpendicular. For an axis of (0,2,0), a is
    // (0,1,0), u becomes (1,0,0) and v becomes (0,0,1).
    u = e - a * a.dotProduct(e);
    if (u.getLengthSQ() != 0.f)
        u.normalize();
    v = u.crossProduct(a);
}

void SRadialShape::setRadii(f32 radius1, f32 radius0)
{
    // The radii may come in either order; sorting them keeps dif non-negative and the inner bound
    // below the outer one.
    radiusOuter = std::max(radius1, radius0);
    radiusInner = std::min(radius1, radius0);
    radiusOuterSQ = radiusOuter * radiusOuter;
    radiusInnerSQ = radiusInner * radiusInner;
    dif = radiusOuter - radiusInner;
}

bool SRadialShape::project(const vector3df& point, f32& t, f32& radialSQ) const
{
    const vector3df d = point - p0;
    // Dividing by the squared length makes t a fraction of the axis: 0 at p0, 1 at the far end.
    // radialSQ is written only when the point lies between the ends.
    t = d.dotProduct(axis) * axisLenInvSQ;
    if (t < 0.f || t > 1.f)
        return false;
    radialSQ = (d - axis * t).getLengthSQ();
    return true;
}

vector3df SRadialShape::pointAt(f32 t, f32 radius, f32 angle) const
{
    return p0 + axis * t + u * (radius * std::cos(angle)) + v * (radius * std::sin(angle));
}

PDCylinder::PDCylinder(const vector3df& start, const vector3df& end, f32 radius1, f32 radius0)
{
    setAxis(start, end);
    setRadii(radius1, radius0);
    thin = radiusOuter == radiusInner;
    const f64 length = axis.getLength();
    // Equal radii leave a shell without volume, so size is the side area then and the enclosed
    // volume otherwise.
    size = thin ? f32(2.0 * 3.141592653589793 * radiusOuter * length)
                : f32((3.141592653589793 * radiusOuterSQ - 3.141592653589793 * radiusInnerSQ) * length);
}

PDCylinder::PDCylinder(f32 h, f32 radius)
{
    setAxis(vector3df(0.f, -h / 2, 0.f), vector3df(0.f, h / 2, 0.f));
    radiusOuter = radius;
    radiusInner = 0.f;
    radiusOuterSQ = radius * radius;
    radiusInnerSQ = 0.f;
    dif = radius;
    thin = false;
    height = h;
    size = f32(3.141592653589793 * radius * radius * std::fabs(h));
}

bool PDCylinder::within(const vector3df& point) const
{
    f32 t, r2;
    return project(point, t, r2) && radiusInnerSQ <= r2 && r2 <= radiusOuterSQ;
}

vector3df PDCylinder::generate(s32* seed) const
{
    const f32 t = randomUnit(seed);
    const f32 angle = 2.f * kPi * randomUnit(seed);
    const f32 r = radiusInner + randomUnit(seed) * dif;
    return pointAt(t, r, angle);
}

void PDCylinder::applyTransform(const core::CMatrix4<f32>& m)
{
    // Rebuilds the upright axis from height first, so rotations do not pile up over calls; u and v
    // turn with the axis to stay perpendicular to it.
    setAxis(vector3df(0.f, -height / 2, 0.f), vector3df(0.f, height / 2, 0.f));
    p0 = rotated(m, p0);
    axis = rotated(m, axis);
    u = rotated(m, u);
    v = rotated(m, v);
}

PDCone::PDCone(const vector3df& apex, const vector3df& baseCentre, f32 radius1, f32 radius0)
{
    setAxis(apex, baseCentre);
    setRadii(radius1, radius0);
    thin = radiusOuter == radiusInner;
    const f64 length = axis.getLength();
    size = thin ? f32(3.141592653589793 * radiusOuter * std::sqrt(axis.getLengthSQ() + radiusOuterSQ))
                : f32(1.0471975824055166 * radiusOuterSQ * length - 1.0471975824055166 * radiusInnerSQ * length);
}

bool PDCone::within(const vector3df& point) const
{
    f32 t, r2;
    if (!project(point, t, r2))
        return false;
    // Both radii grow linearly from the apex at t = 0. With radii 1 and 2, a point at t = 0.5
    // needs a distance between 0.5 and 1 from the axis, compared here as squares.
    const f32 inner = t * radiusInner, outer = t * radiusOuter;
    return inner * inner <= r2 && r2 <= outer * outer;
}

vector3df PDCone::generate(s32* seed) const
{
    const f32 t = randomUnit(seed);
    const f32 angle = 2.f * kPi * randomUnit(seed);
    // Scaling by t narrows the ring towards the apex, matching the bounds in within.
    const f32 r = (radiusInner + randomUnit(seed) * dif) * t;
    return pointAt(t, r, angle);
}

// ---- sphere

PDSphere::PDSphere(const vector3df& c, f32 radius1, f32 radius0)
    : centre(c), radiusOuter(std::max(radius1, radius0)), radiusInner(std::min(radius1, radius0)),
      radiusOuterSQ(radiusOuter * radiusOuter), radiusInnerSQ(radiusInner * radiusInner),
      dif(radiusOuter - radiusInner), thin(radiusOuter == radiusInner)
{
    size = thin ? f32(12.566370614359172 * radiusOuterSQ)
                : f32(4.1887903296220665 * (f64(radiusOuterSQ) * radiusOuter - f64(radiusInnerSQ) * radiusInner));
}

bool PDSphere::within(const vector3df& point) const
{
    const f32 d2 = (point - centre).getLengthSQ();
    return radiusInnerSQ <= d2 && d2 <= radiusOuterSQ;
}

vector3df PDSphere::generate(s32* seed) const
{
    vector3df d;
    do
    {
        const f32 u1 = randomUnit(seed);
        const f32 u2 = randomUnit(seed);
        const f32 u3 = randomUnit(seed);
        // Draws from a unit cube and rejects points outside the inscribed sphere of radius 0.5,
        // hence 0.25 squared. Normalising cube points directly would favour the corners.
        d = vector3df(u3 - 0.5f, u2 - 0.5f, u1 - 0.5f);
    } while (d.getLengthSQ() > 0.25f);
    d.normalize();
    // A thin sphere skips this draw, so it uses one random value fewer per point than a thick one.
    const f32 radius = thin ? radiusOuter : radiusInner + randomUnit(seed) * dif;
    return centre + d * radius;
}

void PDSphere::applyTransform(const core::CMatrix4<f32>& matrix) { centre = matrix.getTranslation(); }

// ---- blob

PDBlob::PDBlob(const vector3df& c, f32 s)
    : centre(c), sigma(s), exponentFactor(-0.5f / ((s + 1e-12f) * (s + 1e-12f))),
      densityFactor(0.3989423f / (s + 1e-12f))
{
}

bool PDBlob::within(const vector3df& point) const
{
    // The small constant added to s in the constructor keeps both factors finite for a zero sigma.
    const f32 density = f32(std::exp(f64((point - centre).getLengthSQ() * exponentFactor))) * densityFactor;
    // Membership is a random trial against the density at the point, so the same point can give
    // different answers. It draws from the process-wide generator, not from a seed.
    return density > f32(cRandom()) * 4.656613e-10f;
}

vector3df PDBlob::generate(s32* seed) const
{
    // Polar method: a pair of Gaussian values per accepted point of the disc.
    auto gaussianPair = [seed](f32& a, f32& b) {
        f32 s;
        do
        {
            a = 2.f * randomUnit(seed) - 1.f;
            b = 2.f * randomUnit(seed) - 1.f;
            // Zero would put log(0) in the factor, and a value above 1 would put a negative number
            // under the root. For s = 0.5 the factor is about 1.665.
            s = a * a + b * b;
        } while (s > 1.f || s == 0.f);
        return std::sqrt(-2.f * std::log(s) / s);
    };
    f32 a, b;
    const f32 f = gaussianPair(a, b);
    f32 a2, b2;
    // Three coordinates need two pairs; b2 is left over and discarded.
    const f32 f2 = gaussianPair(a2, b2);
    return vector3df(centre.X + sigma * a * f, centre.Y + sigma * b * f, centre.Z + sigma * a2 * f2);
}

void PDBlob::applyTransform(const core::CMatrix4<f32>& matrix) { centre = matrix.getTranslation(); }

} // namespace zorvex::ps
