/*
 * Turns parameter records into forces that change particles in place once per update. A create
 * function wraps an algorithm in a PForceProxy, which passes the system's particle range on to it
 * as plain pointers. Wind shifts positions directly, gravity changes velocities, and the deflector
 * tests the straight step a particle is about to make and rewrites both when it hits. The
 * algorithms keep only a pointer to their record, so the record must outlive the force. The
 * deflector also remembers its last matrix, so it has to be applied once per update, even when
 * there are no particles.
 */
#pragma once
// Forces over the live particles of one system: wind, gravity and the
// deflector. A force reads a parameter record owned by the force node that
// made it, afresh at every update.
#include <algorithm>
#include <cmath>

#include "zorvex/ps/IParticleContext.h"

namespace zorvex::ps {

struct SWindParameters
{
    // Not owned, and followed again at each update, so a moving node moves the force. Null reads
    // as the identity: origin at zero and axis along Z.
    const core::CMatrix4<f32>* transformation = nullptr;
    f32 strength = 0.f;
    f32 decay = 0.f;
    f32 turbulence = 0.f;
    f32 frequency = 0.f;
    f32 scale = 0.f;
    s32 type = 0; // 0 directional, else spherical
};

struct SGravityParameters
{
    const core::CMatrix4<f32>* transformation = nullptr;
    f32 strength = 0.f;
    f32 decay = 0.f;
    s32 type = 0;
};

struct SDeflectorParameters
{
    const core::CMatrix4<f32>* transformation = nullptr;
    f32 bounce = 0.f;
    f32 variation = 0.f;
    f32 chaos = 0.f;
    f32 friction = 0.f;
    f32 inheritVelocity = 0.f;
    f32 width = 0.f;
    f32 length = 0.f;
};

template <class P>
class PForce
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;

    PForce(const void* keyRecord, s32 forcePriority) : key(keyRecord), priority(forcePriority) {}
    virtual ~PForce() = default;
    virtual void apply(ParticleItt first, ParticleItt last, IParticleContext<P>* context) = 0;

    // PForceProxy stores the address of the parameter record here, which identifies the force by
    // the record it was made from.
    const void* key;
    s32 priority;
};

// Lower priorities come first. Forces of equal priority compare as equivalent, so only a stable
// sort keeps the order in which they were added.
struct SortPriorityForce
{
    template <class P>
    bool operator()(const PForce<P>* a, const PForce<P>* b) const
    {
        return a->priority < b->priority;
    }
};

namespace detail {

// Direction and strength (1000 x strength x attenuation) shared by wind and
// gravity; what does not depend on the particle is read once per update.
struct SPush
{
    template <class Parameters>
    explicit SPush(const Parameters& params)
        : spherical(params.type != 0), decay(params.decay), strength(1000.f * params.strength)
    {
        // Elements 12 to 14 are the position and 8 to 10 the Z axis. A zero axis is left as it is,
        // because normalizing would divide by zero; a directional force then pushes nowhere.
        const core::CMatrix4<f32>& m = worldOrIdentity(params.transformation);
        origin = core::vector3df(m[12], m[13], m[14]);
        axis = core::vector3df(m[8], m[9], m[10]);
        if (axis.getLengthSQ() != 0.f)
            axis.normalize();
    }

    // The direction at p; k receives the strength there.
    core::vector3df at(const core::vector3df& p, f32& k) const
    {
        if (!spherical)
        {
            // The distance is measured from the plane through the origin across the axis, and its
            // absolute value makes the force fade equally on both sides. Strength 0.5 and decay
            // 0.1 at distance 10 give 500 * exp(-1), about 184.
            k = decay > 0.f ? strength * f32(std::exp(-f64(decay) * std::fabs((p - origin).dotProduct(axis))))
                            : strength;
            return axis;
        }
        // Points from the particle to the origin, so a positive strength pulls inward. A particle
        // exactly at the origin keeps a zero direction and is not pushed.
        core::vector3df d = origin - p;
        const f32 l = d.getLength();
        if (l != 0.f)
            d /= l;
        k = decay > 0.f ? strength * f32(std::exp(-f64(decay) * l)) : strength;
        return d;
    }

    bool spherical;
    f32 decay;
    f32 strength;
    core::vector3df origin;
    core::vector3df axis;
};

} // namespace detail

template <class P>
struct PWind
{
    explicit PWind(const SWindParameters* parameters) : params(parameters) {}

    void apply(P* first, P* last, IParticleContext<P>* context) const
    {
        const f32 dt = context->deltaTime;
        const detail::SPush push(*params);
        for (P* particle = first; particle != last; ++particle)
        {
            f32 k;
            const core::vector3df d = push.at(particle->position, k);
            // A speed for this step only: it is multiplied by dt again below and never stored in
            // the velocity, so wind does not build up from one update to the next. With k = 100
            // and dt = 0.02, w is 2 and the particle moves 0.04.
            core::vector3df w = d * (k * dt);
            if (params->turbulence > 0.f)
            {
                // Separate initializers fix the order of the draws; as arguments of one call their
                // order would be unspecified. These draws leave the system's own generator state
                // untouched.
                const f32 r1 = f32(cRandom()), r2 = f32(cRandom()), r3 = f32(cRandom());
                const f32 scale = params->frequency * dt;
                w.X += r1 * 4.656613e-10f * scale * params->turbulence;
                w.Y += r2 * 4.656613e-10f * scale * params->turbulence;
                w.Z += r3 * 4.656613e-10f * scale * params->turbulence;
            }
            particle->position += w * dt;
        }
    }

    const SWindParameters* params;
};

template <class P>
struct PGravity
{
    explicit PGravity(const SGravityParameters* parameters) : params(parameters) {}

    void apply(P* first, P* last, IParticleContext<P>* context) const
    {
        const f32 dt = context->deltaTime;
        const detail::SPush push(*params);
        for (P* particle = first; particle != last; ++particle)
        {
            f32 k;
            const core::vector3df d = push.at(particle->position, k);
            // Only the velocity changes here, so the pull adds up over the updates.
            particle->velocity += d * (k * dt);
        }
    }

    const SGravityParameters* params;
};

template <class P>
struct PDeflector
{
    static constexpr f32 angleCoefBig = 0.07f;
    static constexpr f32 angleCoefSmall = 0.035f;

    explicit PDeflector(const SDeflectorParameters* parameters) : params(parameters) {}

    // How much tangential speed a deflected particle keeps.
    static f32 GetFrictionCoefficient(f32 friction, f32 normalSpeed, f32 tangentialSpeed, f32 remaining)
    {
        if (friction == 0.f)
            return 1.f;
        if (friction == 1.f)
            return 0.f;
        // Steep hits lose the full friction and grazing ones only a share that grows with the time
        // left in the step. Friction 0.5 with 0.02 s left keeps 0.5 when steep but 0.5^0.02, about
        // 0.986, when grazing.
        if (normalSpeed >= angleCoefBig * tangentialSpeed)
            return 1.f - friction;
        // A friction above 1 has no power of what is left; sliding then keeps
        // nothing, as at a friction of 1, where the logarithm would give NaN.
        const f32 kept = 1.f - friction;
        const f32 sliding = kept > 0.f ? f32(std::exp(f64(remaining) * std::log(f64(kept)))) : 0.f;
        if (normalSpeed < angleCoefSmall * tangentialSpeed)
            return sliding;
        // Blends the two cases: q runs from 0 at the small limit to 1 at the big one. Speeds 5.25
        // and 100 give 0.0525 / 0.035 - 1 = 0.5, halfway. A tangential speed of 0 has already
        // returned above, so it never divides here.
        const f32 q = normalSpeed / tangentialSpeed / angleCoefSmall - 1.f;
        return (1.f - friction) * q + (1.f - q) * sliding;
    }

    // Not const, because it stores the matrix for the next update; a second call in the same
    // update would see a deflector at rest.
    void apply(P* first, P* last, IParticleContext<P>* context)
    {
        const SDeflectorParameters& d = *params;
        const core::CMatrix4<f32>& m = worldOrIdentity(d.transformation);
        const f32 dt = context->deltaTime;
        const core::vector3df origin(m[12], m[13], m[14]);
        const core::vector3df x(m[0], m[1], m[2]);
        const core::vector3df y(m[4], m[5], m[6]);
        core::vector3df n(m[8], m[9], m[10]);
        if (n.getLengthSQ() != 0.f)
            n.normalize();
        const f32 halfWidth = x.getLength() * d.width * 0.5f;
        const f32 halfLength = y.getLength() * d.length * 0.5f;
        // A rectangle without extent deflects nothing.
        const bool empty = halfWidth == 0.f || halfLength == 0.f;

        // An empty rectangle skips the loop instead of returning, so the matrix is still stored at
        // the end.
        for (P* particle = empty ? last : first; particle != last; ++particle)
        {
            const core::vector3df step = particle->velocity * dt;
            const f32 den = n.dotProduct(step);
            // The particle is at rest or moves parallel to the plane; dividing by den would be
            // meaningless.
            if (den == 0.f)
                continue;
            // The fraction of the step at which the plane is reached: 2 units in front and moving
            // 5 towards it gives -2 / -5 = 0.4. The negated test also rejects NaN.
            const f32 t = n.dotProduct(origin - particle->position) / den;
            if (!(t > 0.f && t <= 1.f))
                continue;
            const core::vector3df h = particle->position + step * t - origin;
            // The axis length is in both the dot product and the half extent and cancels out, so a
            // and b reach 1 at half the length and half the width in world units.
            const f32 a = (-y).dotProduct(h) / halfLength;
            const f32 b = x.dotProduct(h) / halfWidth;
            if (!(a >= -1.f && a <= 1.f && b >= -1.f && b <= 1.f))
                continue;

            s32* seed = context->getPRand();
            const f32 bv = d.bounce * d.variation;
            // Spreads the bounce evenly around its set value: bounce 0.8 and variation 0.5 give
            // factors from 0.6 to 1.0. Without variation nothing is drawn, which leaves the random
            // sequence as it was.
            const f32 r = bv != 0.f ? randomUnit(seed) * bv - 0.5f * bv : 0.f;
            const core::vector3df& v = particle->velocity;
            const f32 vn = -v.dotProduct(n);
            // vn is the speed against the normal, so adding n * vn removes the normal part and
            // leaves the motion along the surface.
            const core::vector3df vt = v + n * vn;
            const f32 s = vn * (d.bounce + r);
            const f32 f = GetFrictionCoefficient(d.friction, s, vt.getLength(), (1.f - t) * dt);
            core::vector3df out = n * s + vt * f;

            if (d.chaos > 0.f)
            {
                // One draw mapped to plus or minus 90 degrees times chaos, in radians; chaos 0.5
                // gives up to 45 degrees either way. The three angles turn the velocity about Z,
                // then X, then Y.
                auto angle = [&] {
                    return f32(f64(randomUnit(seed) * d.chaos * 180.f - d.chaos * 90.f) * 0.017453292519943295);
                };
                const f32 a1 = angle(), a2 = angle(), a3 = angle();
                out = core::vector3df(out.X * std::cos(a1) - out.Y * std::sin(a1),
                                      out.X * std::sin(a1) + out.Y * std::cos(a1), out.Z);
                out = core::vector3df(out.X, out.Y * std::cos(a2) - out.Z * std::sin(a2),
                                      out.Y * std::sin(a2) + out.Z * std::cos(a2));
                out = core::vector3df(out.X * std::cos(a3) - out.Z * std::sin(a3), out.Y,
                                      out.X * std::sin(a3) + out.Z * std::cos(a3));
                // The turns can point the velocity through the surface. Taking away twice the
                // normal part mirrors it: -3 becomes +3.
                const f32 behind = n.dotProduct(out);
                if (behind < 0.f)
                    out -= n * (2.f * behind);
            }

            const core::vector3df hit = origin + h;
            if (d.inheritVelocity > 0.f)
            {
                // Where the struck surface point was at the last update, rebuilt from the old
                // matrix with the same offsets along x and y. The two minus signs on the y term
                // cancel out.
                const core::vector3df before =
                    core::vector3df(previous[12], previous[13], previous[14]) +
                    core::vector3df(previous[0], previous[1], previous[2]) * x.dotProduct(h) +
                    (-core::vector3df(previous[4], previous[5], previous[6])) * (-y).dotProduct(h);
                out += (hit - before) * d.inheritVelocity;
            }
            // Set off the surface along the normal, so that rounding cannot leave the particle on
            // or just behind the plane.
            particle->position = hit + n * 0.3f;
            particle->velocity = out;
        }
        previous = m;
    }

    const SDeflectorParameters* params;
    core::CMatrix4<f32> previous;
};

// Binds a force algorithm to the particle record.
template <class P, class F>
class PForceProxy : public PForce<P>
{
public:
    using ParticleItt = typename PForce<P>::ParticleItt;

    template <class Parameters>
    PForceProxy(const Parameters* parameters, s32 priority) : PForce<P>(parameters, priority), force(parameters)
    {
    }

    void apply(ParticleItt first, ParticleItt last, IParticleContext<P>* context) override
    {
        // An end iterator must not be dereferenced, so an empty range goes on as two nulls. The
        // call still has to happen, because the deflector stores its matrix there.
        if (first == last)
        {
            force.apply(nullptr, nullptr, context);
            return;
        }
        // The particles lie in a vector, so one pointer and the count cover the whole range.
        P* begin = &*first;
        force.apply(begin, begin + (last - first), context);
    }

    F force;
};

// The forces a force node hands to a system: wind and gravity act first
// (priority 0), deflectors after them (priority 1). A deflector starts from
// the node's current transformation, so its first update sees no motion.
template <class P>
PForce<P>* createWindForce(const SWindParameters* parameters)
{
    return new PForceProxy<P, PWind<P>>(parameters, 0);
}
template <class P>
PForce<P>* createGravityForce(const SGravityParameters* parameters)
{
    return new PForceProxy<P, PGravity<P>>(parameters, 0);
}
template <class P>
PForce<P>* createDeflectorForce(const SDeflectorParameters* parameters)
{
    auto* proxy = new PForceProxy<P, PDeflector<P>>(parameters, 1);
    // Reads the record at once, so parameters must not be null here.
    proxy->force.previous = worldOrIdentity(parameters->transformation);
    return proxy;
}

} // namespace zorvex::ps
