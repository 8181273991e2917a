/*
 * Prepares particles for drawing in two steps: applyPRenderData measures them against the camera
 * and orders the array, then getRenderData bakes that order into the output streams and sets the
 * counts to draw. Policy classes chosen at compile time decide which attributes are rewritten, so
 * billboards and mesh particles share one bake loop. initPRenderDataModel must run first, because
 * it lays out the output streams and works out how many bytes the buffer needs. Both steps read
 * viewMatrix, so it has to be current before them.
 */
#pragma once
// Render data of a particle system: the live particles kept sorted far to
// near with their bounding box, and the bake that copies a small template
// mesh once per particle into one interleaved vertex block and rewrites its
// positions (and, for billboards, normals, texture coordinates and colours).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/ps/IParticleContext.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::ps {

// What a caller draws from. It starts without an index type or indices, so before the first bake
// it describes an empty draw.
struct SParticleRenderData
{
    boost::intrusive_ptr<video::CVertexStreams> vertexStreams;
    video::CPrimitiveStream primitiveStream{video::EPT_TRIANGLES, 0, 0};

    SParticleRenderData() { primitiveStream.IndexType = video::EIT_NONE; primitiveStream.IndexCount = 0; }
};

// Where one bake writes: the mapped output streams (null when the output
// lacks the attribute) and their strides.
struct SBakeTargets
{
    u8* position = nullptr;
    u8* texCoord = nullptr;
    u8* normal = nullptr;
    u8* color = nullptr;
    u32 positionStride = 0;
    u32 texCoordStride = 0;
    u32 normalStride = 0;
    u32 colorStride = 0;
};

// The per-bake values the bakers share, living for one bake call (two
// systems may bake at the same time).
struct SBakeState
{
    // Both matrices are borrowed for the length of the bake. world may be null and goes through
    // worldOrIdentity, while view is dereferenced directly and must be set.
    const core::CMatrix4<f32>* world = nullptr;
    const core::CMatrix4<f32>* view = nullptr;
    // Billboards: base half-axes, view normal and the corners of the current particle.
    core::vector3df right{0.f, 0.f, 0.f};
    core::vector3df up{0.f, 1.f, 0.f};
    core::vector3df viewNormal{0.f, 1.f, 0.f};
    // Offsets from the particle's centre, in the same order as the table of texture coordinates.
    core::vector3df corners[4];
    video::SColor color{0xFFFFFFFFu};
    // Meshes: the world rotation and the current particle's spin and velocity rotations.
    f32 worldRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    f32 spinRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    f32 velocityRotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

namespace detail {

// Copies 12 bytes from X on, which relies on X, Y and Z being adjacent 4-byte floats. With memcpy
// the address in the stream need not be aligned.
inline void writeVector(u8* at, const core::vector3df& v) { std::memcpy(at, &v.X, 12); }
inline core::vector3df readVector(const u8* at)
{
    core::vector3df v;
    std::memcpy(&v.X, at, 12);
    return v;
}

// The 3x3 rotation of the quaternion (x, y, z, w), row by row.
inline void quaternionRotation(f32 x, f32 y, f32 z, f32 w, f32 m[9])
{
    // Needs a unit quaternion. The layout suits a row vector times the matrix: (0, 0, 0.7071,
    // 0.7071) gives m[1] = 1 and m[3] = -1, so rotate takes (1, 0, 0) to (0, 1, 0).
    m[0] = 1.f - 2.f * (y * y + z * z);
    m[1] = 2.f * (x * y + z * w);
    m[2] = 2.f * (x * z - y * w);
    m[3] = 2.f * (x * y - z * w);
    m[4] = 1.f - 2.f * (x * x + z * z);
    m[5] = 2.f * (y * z + x * w);
    m[6] = 2.f * (x * z + y * w);
    m[7] = 2.f * (y * z - x * w);
    m[8] = 1.f - 2.f * (x * x + y * y);
}

// x' = x m00 + y m10 + z m20, and so on.
inline core::vector3df rotate(const f32 m[9], const core::vector3df& v)
{
    // Reads the matrix by columns, in step with quaternionRotation. A transposed matrix would turn
    // the other way.
    return core::vector3df(v.X * m[0] + v.Y * m[3] + v.Z * m[6], v.X * m[1] + v.Y * m[4] + v.Z * m[7],
                           v.X * m[2] + v.Y * m[5] + v.Z * m[8]);
}

// A half-axis of length 0.5 times the particle's size reaches half a side from the centre, so the
// quad is as wide as the size. The argument is a copy, so the caller's vector keeps its length.
inline core::vector3df halfUnit(core::vector3df v) { return v.normalize() * 0.5f; }

// The turn of a billboard's half-axes u and r by -angle about their normal
// u x r, reversed when reverse is set.
struct SBillboardSpin
{
    SBillboardSpin(const core::vector3df& u, const core::vector3df& r, f32 angle, bool reverse)
    {
        // Taken from the axes before they are turned: u = (0, 0.5, 0) and r = (0.5, 0, 0) give the
        // normal (0, 0, -1).
        core::vector3df a = u.crossProduct(r).normalize();
        if (reverse)
            a = -a;
        const f32 half = angle * 0.5f;
        q = a * std::sin(half);
        w = std::cos(half);
    }
    core::vector3df operator()(const core::vector3df& v) const
    {
        // Applies the quaternion to v without building a matrix; the minus before the first term
        // is what makes the turn go by -angle. With u = (0, 0.5, 0), r = (0.5, 0, 0) and 90
        // degrees, r becomes (0, 0.5, 0) and u becomes (-0.5, 0, 0).
        const core::vector3df qv = q.crossProduct(v);
        return v - qv * (2.f * w) + q.crossProduct(qv) * 2.f;
    }

    core::vector3df q;
    f32 w;
};

} // namespace detail

// The box a particle's quad may reach: half its size on every axis.
inline void particleBounds(const SParticle& p, core::vector3df& lo, core::vector3df& hi)
{
    const f32 h = 0.5f * p.size;
    lo = p.position - core::vector3df(h, h, h);
    hi = p.position + core::vector3df(h, h, h);
}

// ---- bakers: stateless policies; begin once per bake, particle once per
// particle, vertex once per template vertex.

struct PSNullShaderParametersBaker
{
};

// Empty hooks that a policy inherits and replaces by declaring its own. Nothing is virtual: calls
// are resolved on the policy type, and declaring a hook hides all the inherited overloads of that
// name.
template <class P>
struct PSNullBaker
{
    template <class Context>
    static void begin(SBakeState&, const Context&) {}
    static void particle(SBakeState&, const P&) {}
    static void vertex(const SBakeState&, const P&, u32, u8*, u32) {}
    static bool needs(const SBakeTargets&) { return true; }
};

// These three leave their attribute as the template copy left it, so mesh particles keep the
// colours, normals and texture coordinates of the template.
template <class P> struct PSNullColorBaker : PSNullBaker<P> {};
template <class P> struct PSGenericNormalBaker : PSNullBaker<P> {};
template <class P> struct PSGenericTexCoordsBaker : PSNullBaker<P> {};

template <class P>
struct PSBillboardColorBaker : PSNullBaker<P>
{
    // vertex takes the colour from the state, so this has to run before the particle's corners are
    // written.
    static void particle(SBakeState& state, const P& p) { state.color = p.color; }
    static void vertex(const SBakeState& state, const P&, u32, u8* at, u32)
    {
        if (at)
            std::memcpy(at, &state.color.color, 4);
    }
};

template <class P>
struct PSBillboardNormalBaker : PSNullBaker<P>
{
    // Relies on viewNormal, which the billboard position baker sets in begin; beside another
    // position baker it would write the state's default.
    static void vertex(const SBakeState& state, const P&, u32, u8* at, u32)
    {
        if (at)
            detail::writeVector(at, state.viewNormal);
    }
};

template <class P>
struct PSBillboardTexCoordsBaker : PSNullBaker<P>
{
    static void vertex(const SBakeState&, const P&, u32 i, u8* at, u32)
    {
        // The order follows the corners of the billboard position baker: up and left, down and
        // left, down and right, up and right, in terms of its half-axes. i must stay below 4,
        // which the bake ensures for billboards.
        static const f32 table[4][2] = {{0.f, 0.f}, {0.f, 1.f}, {1.f, 1.f}, {1.f, 0.f}};
        if (at)
            std::memcpy(at, table[i], 8);
    }
};

template <class P>
struct PSBillboardPositionBaker : PSNullBaker<P>
{
    template <class Context>
    static void begin(SBakeState& s, const Context& context)
    {
        const core::CMatrix4<f32>& m = *s.view;
        // In the 3x3 part of a view matrix the columns are the camera's axes in world space; this
        // is the second one, its up axis.
        const core::vector3df c(m[1], m[5], m[9]);
        // Set ahead of the early return below, because the normal baker and velocity alignment
        // need it with fixed axes too.
        s.viewNormal = -core::vector3df(m[2], m[6], m[10]);
        if (context.useFixedRightAxis && context.useFixedUpAxis)
        {
            // With both axes fixed their lengths are kept, so they also set the proportions of the
            // quad. (0.5, 0, 0) and (0, 0.5, 0) give sides equal to the particle's size.
            s.right = context.rightAxis;
            s.up = context.upAxis;
            if (context.fixedAxesInWorldSpace)
            {
                const core::CMatrix4<f32>& w = worldOrIdentity(s.world);
                w.rotateVect(s.right);
                w.rotateVect(s.up);
            }
            return;
        }
        s.right = detail::halfUnit(c.crossProduct(s.viewNormal));
        s.up = detail::halfUnit(c);
        // Normal of the camera-facing quad, taken before an axis is replaced. The fixed axis stays
        // and the other is rebuilt at right angles to it and to n, so the quad turns about the
        // fixed axis to face the camera as far as that axis allows.
        const core::vector3df n = s.up.crossProduct(s.right);
        if (context.useFixedRightAxis)
        {
            s.right = detail::halfUnit(context.rightAxis);
            s.up = detail::halfUnit(s.right.crossProduct(n));
        }
        else if (context.useFixedUpAxis)
        {
            s.up = detail::halfUnit(context.upAxis);
            s.right = detail::halfUnit(n.crossProduct(s.up));
        }
    }

    // The bake's half-axes, or with alignUpToVelocity the particle's own:
    // up along its velocity, right across it and the view normal.
    static void halfAxes(const SBakeState& s, const core::vector3df& velocity, bool align, core::vector3df& r,
                         core::vector3df& u)
    {
        r = s.right;
        u = s.up;
        if (align)
        {
            // The speed drops out here, so a fast particle is not stretched. Right is derived from
            // the new up, which keeps the two at right angles.
            u = detail::halfUnit(velocity);
            r = detail::halfUnit(u.crossProduct(s.viewNormal));
        }
    }

    template <class Context>
    static void particle(SBakeState& s, const P& p, const Context& context)
    {
        core::vector3df r, u;
        halfAxes(s, p.velocity, context.alignUpToVelocity, r, u);
        if (p.spinAngle != 0.f)
        {
            // Built from the unturned axes and holding its own quaternion, so assigning r does not
            // disturb the turn of u. A billboard spins about its own normal, and of the spin axis
            // just the sign of X counts, as the direction of the turn.
            const detail::SBillboardSpin turn(u, r, p.spinAngle, p.spinAxis.X > 0.f);
            r = turn(r);
            u = turn(u);
        }
        // Scaling comes last. With size 2, half-axes (0.5, 0, 0) and (0, 0.5, 0) become (1, 0, 0)
        // and (0, 1, 0), and the corners are (-1, 1), (-1, -1), (1, -1) and (1, 1) in X and Y.
        r *= p.size;
        u *= p.size;
        s.corners[0] = u - r;
        s.corners[1] = -r - u;
        s.corners[2] = r - u;
        s.corners[3] = r + u;
    }

    static void vertex(const SBakeState& s, const P& p, u32 i, u8* at, u32)
    {
        detail::writeVector(at, p.position + s.corners[i]);
    }
};

template <class P>
struct PSGenericPositionBaker : PSNullBaker<P>
{
    template <class Context>
    static void begin(SBakeState& s, const Context&)
    {
        const core::CMatrix4<f32>& w = worldOrIdentity(s.world);
        // Takes the 3x3 part with any scale in it. The translation is left out, as vertex adds the
        // particle's position instead.
        const f32 m[9] = {w[0], w[1], w[2], w[4], w[5], w[6], w[8], w[9], w[10]};
        std::memcpy(s.worldRotation, m, sizeof(m));
    }

    template <class Context>
    static void particle(SBakeState& s, const P& p, const Context&)
    {
        // Velocity: the rotation that turns the Z axis towards it.
        const core::vector3df& v = p.velocity;
        f32 x = v.X, y = v.Y;
        // Length of the velocity in the XY plane. x and y become a unit heading there, or stay 0
        // when the particle does not move in that plane.
        const f32 planar = std::sqrt(x * x + y * y);
        if (planar != 0.f)
        {
            x /= planar;
            y /= planar;
        }
        const f32 length = v.getLength();
        // Rounding can push the ratio just past 1, where acos gives NaN, hence the clamp.
        const f32 cosine = length != 0.f ? std::clamp(v.Z / length, -1.f, 1.f) : v.Z;
        const f32 theta = std::acos(cosine);
        const f32 sn = std::sin(theta * 0.5f), cs = std::cos(theta * 0.5f);
        // The turning axis is Z x v, that is (-y, x, 0). A velocity of (3, 0, 0) gives 90 degrees
        // and the quaternion (0, 0.7071, 0, 0.7071), which takes (0, 0, 1) to (1, 0, 0). With zero
        // velocity x and y are 0 and the result is the identity.
        detail::quaternionRotation(-y * sn, x * sn, 0.f, cs, s.velocityRotation);
        // Spin about its axis.
        if (p.spinAngle > 0.f)
        {
            core::vector3df a = p.spinAxis;
            // The same sign rule as for billboards: an X above 0 reverses the turn. The axis is
            // used as a unit vector, which initPSpin provides.
            if (a.X > 0.f)
                a = -a;
            const f32 h = std::sin(p.spinAngle * 0.5f);
            detail::quaternionRotation(a.X * h, a.Y * h, a.Z * h, std::cos(p.spinAngle * 0.5f), s.spinRotation);
        }
        else
        {
            // The state still holds the rotation of the previous particle, so it has to be reset
            // here.
            static const f32 identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
            std::memcpy(s.spinRotation, identity, sizeof(identity));
        }
    }

    static void vertex(const SBakeState& s, const P& p, u32, u8* at, u32)
    {
        // at holds the template position that the bake copied, and it is replaced in place, so
        // running twice over one vertex would transform it twice. The order is size, world, spin,
        // velocity, position; the spin comes before the turn towards the velocity, so its axis is
        // carried along by that turn.
        core::vector3df v = detail::readVector(at) * p.size;
        v = detail::rotate(s.worldRotation, v);
        v = detail::rotate(s.spinRotation, v);
        v = detail::rotate(s.velocityRotation, v);
        detail::writeVector(at, v + p.position);
    }
};

namespace detail {

// Particle hook of a baker that may or may not look at the context.
template <class B, class P, class Context>
auto bakeParticle(SBakeState& s, const P& p, const Context& context, int) -> decltype(B::particle(s, p, context))
{
    B::particle(s, p, context);
}
// Serves policies whose particle hook takes no context. The literal 0 passed by the bake fits int
// better than long, so the overload above wins where its return type is valid and silently drops
// out where it is not.
template <class B, class P, class Context>
void bakeParticle(SBakeState& s, const P& p, const Context&, long)
{
    B::particle(s, p);
}

// Returns the address of the attribute in the first vertex, or null when the stream, its buffer or
// the mapping is missing; stride is written only on success. A non-null result has to be paired
// with one unmapStream.
inline u8* mapStream(video::CVertexStreams& streams, u16 attribute, u32& stride, u32 firstByte = 0)
{
    video::CVertexStreams::SStream* stream = streams.findStream(attribute);
    if (!stream || !stream->Buffer)
        return nullptr;
    u8* data = static_cast<u8*>(stream->Buffer->mapWrite(3));
    if (!data)
        return nullptr;
    stride = stream->Stride;
    return data + stream->Offset + firstByte;
}

inline void unmapStream(video::CVertexStreams& streams, u16 attribute, const u8* mapped)
{
    video::CVertexStreams::SStream* stream = streams.findStream(attribute);
    // mapped tells whether mapStream succeeded, so an attribute that was not mapped gets no unmap.
    if (mapped && stream && stream->Buffer)
        stream->Buffer->unmap();
}

} // namespace detail

} // namespace zorvex::ps

namespace zorvex::video {

// The bake over a baker set.
template <class P, class ShaderParameters, class Color, class Normal, class Position, class TexCoords>
class CParticleSystemBaker
{
public:
    // Copies the template once per particle into the output buffer, then
    // rewrites each particle's vertices; bakes only as many particles as the
    // output buffer holds. Returns the number of particles baked.
    template <class Context>
    u32 bake(const Context& context, const CVertexStreams& templateStreams, CVertexStreams& output,
             const core::CMatrix4<f32>* viewMatrix, const boost::intrusive_ptr<CMaterial>&) const
    {
        using namespace zorvex::ps;
        const auto& particles = context.particles;
        const CVertexStreams::SStream* outPosition = output.findStream(EVA_POSITION);
        const CVertexStreams::SStream* templatePosition = templateStreams.findStream(EVA_POSITION);
        if (!outPosition || !outPosition->Buffer || !templatePosition || !templatePosition->Buffer)
            return 0;
        const u32 n = templateStreams.getVertexCount();
        // The copy moves whole interleaved vertices at the output's stride, so the template must
        // have the same stride and attribute offsets.
        const u32 bytesPerParticle = u32(outPosition->Stride) * n;
        if (bytesPerParticle == 0)
            return 0;
        // Counts whole particles: a stride of 24 and 4 vertices make 96 bytes, so a buffer of 1000
        // bytes holds 10. With 12 live, the last 2 in the array are left out, which after the
        // far-to-near sort are the nearest.
        const u32 room = outPosition->Buffer->getSize() / bytesPerParticle;
        const u32 count = std::min<u32>(u32(particles.size()), room);
        // A template shorter than one full copy would be read past its end.
        if (templatePosition->Buffer->getSize() < bytesPerParticle)
            return 0;

        // 1. The template, once per particle.
        {
            u8* out = static_cast<u8*>(outPosition->Buffer->mapWrite(4));
            const u8* in = static_cast<const u8*>(templatePosition->Buffer->mapRead(0));
            if (out && in)
                for (u32 k = 0; k < count; ++k)
                    std::memcpy(out + std::size_t(k) * bytesPerParticle, in, bytesPerParticle);
            // Each buffer that was mapped is unmapped even when the other mapping failed, and this
            // has to happen before the early return.
            if (in)
                templatePosition->Buffer->unmap();
            if (out)
                outPosition->Buffer->unmap();
            if (!out || !in)
                return 0;
        }

        // 2. The streams the bakers write.
        SBakeTargets t;
        // Attributes of an interleaved layout can share a buffer, which is then mapped once for
        // each and unmapped as often at the end.
        t.position = ps::detail::mapStream(output, EVA_POSITION, t.positionStride);
        t.texCoord = ps::detail::mapStream(output, EVA_TEXCOORD0, t.texCoordStride);
        t.normal = ps::detail::mapStream(output, EVA_NORMAL, t.normalStride);
        t.color = ps::detail::mapStream(output, EVA_COLOR0, t.colorStride);

        SBakeState state;
        state.world = context.getWorldMatrixPtr();
        // The state may keep a pointer to this matrix, so it has to live as long as the state
        // does.
        const core::CMatrix4<f32> identity;
        state.view = viewMatrix ? viewMatrix : &identity;
        Position::begin(state, context);
        Color::begin(state, context);
        Normal::begin(state, context);
        TexCoords::begin(state, context);

        // Billboard bakers know four corners; further template vertices keep
        // the copied values.
        const bool billboard = !std::is_same_v<Position, PSGenericPositionBaker<P>>;
        // Any position policy other than PSGenericPositionBaker counts as a billboard here, so a
        // new one for whole meshes would have to be added to the test.
        const u32 written = billboard ? std::min<u32>(n, 4) : n;
        for (u32 k = 0; k < count && t.position; ++k)
        {
            const P& p = particles[k];
            // The particle hooks fill the state that the vertex hooks below read, so they must run
            // first for each particle.
            ps::detail::bakeParticle<Position>(state, p, context, 0);
            ps::detail::bakeParticle<Color>(state, p, context, 0);
            ps::detail::bakeParticle<Normal>(state, p, context, 0);
            ps::detail::bakeParticle<TexCoords>(state, p, context, 0);
            for (u32 i = 0; i < written; ++i)
            {
                // Steps by n and not by written, as the copy laid out n vertices for each
                // particle. With n = 6, particle 2 starts at vertex 12; a billboard rewrites 12 to
                // 15 and leaves 16 and 17 as copied.
                const std::size_t vertex = std::size_t(k) * n + i;
                Position::vertex(state, p, i, t.position + vertex * t.positionStride, 0);
                Color::vertex(state, p, i, t.color ? t.color + vertex * t.colorStride : nullptr, 0);
                Normal::vertex(state, p, i, t.normal ? t.normal + vertex * t.normalStride : nullptr, 0);
                TexCoords::vertex(state, p, i, t.texCoord ? t.texCoord + vertex * t.texCoordStride : nullptr, 0);
            }
        }

        ps::detail::unmapStream(output, EVA_COLOR0, t.color);
        ps::detail::unmapStream(output, EVA_NORMAL, t.normal);
        ps::detail::unmapStream(output, EVA_TEXCOORD0, t.texCoord);
        ps::detail::unmapStream(output, EVA_POSITION, t.position);
        return count;
    }
};

} // namespace zorvex::video

namespace zorvex::ps {

// Far-to-near order for blending.
struct AlphaSort
{
    template <class P>
    bool operator()(const P& a, const P& b) const
    {
        // Strictly greater, because std::sort needs equal keys to compare false both ways.
        return a.sortKey > b.sortKey;
    }
};

// Joins the particle array to the output streams and the memory behind them. ownsRenderBuffer
// decides who frees that memory: the model while it is set, the caller once setRenderBuffer has
// supplied a block.
template <class P, class ShaderParameters, class Color, class Normal, class Position, class TexCoords>
class PRenderDataBillboardModel : public virtual IParticleContext<P>
{
public:
    using ParticleItt = typename IParticleContext<P>::ParticleItt;
    using Baker = video::CParticleSystemBaker<P, ShaderParameters, Color, Normal, Position, TexCoords>;

    PRenderDataBillboardModel()
    {
        this->registerParameter(ownsRenderBuffer, "AllocateBuffer");
        this->registerParameter(renderMesh, "RenderMesh");
        this->registerParameter(outIndexBuffer, "OutIndexBuffer");
        this->registerParameter(renderMaterial, "RenderMaterial");
        this->registerParameter(renderBuffer, "RenderBuffer");
        this->registerParameter(renderBufferSizeNeeded, "RBufferSizeNeeded");
        this->registerParameter(viewMatrix, "ViewMatrix");
        this->registerParameter(boundingBox, "BBox");
        // Half-axes of length 0.5, so a quad with both axes fixed has sides equal to the
        // particle's size.
        this->rightAxis = core::vector3df(0.5f, 0.f, 0.f);
        this->upAxis = core::vector3df(0.f, 0.5f, 0.f);
        this->useFixedRightAxis = false;
        this->useFixedUpAxis = false;
        this->alignUpToVelocity = false;
    }
    ~PRenderDataBillboardModel() override
    {
        if (ownsRenderBuffer)
            ZorvexFree(renderBuffer);
    }

    SParticleRenderData* getRenderData(int) override
    {
        // Without a mesh, or before initPRenderDataModel has made the streams, the render data is
        // returned as it stands and nothing is baked.
        if (!renderMesh || !renderMesh->getVertexStreams() || !renderData.vertexStreams)
            return &renderData;
        const u32 baked = baker.bake(*this, *renderMesh->getVertexStreams(), *renderData.vertexStreams, &viewMatrix,
                                     renderMaterial);
        const u32 n = renderMesh->getVertexStreams()->getVertexCount();
        renderData.vertexStreams->setVertexCount(baked * n);
        renderData.primitiveStream.VertexStart = 0;
        renderData.primitiveStream.VertexEnd = baked * n;
        // The counts follow the number baked, which can be below the number alive. Ten copies of a
        // quad with 4 vertices and 6 indices give 40 vertices and 60 indices; outIndexBuffer is
        // not filled here, so it must hold indices for that many copies.
        renderData.primitiveStream.IndexCount = baked * renderMesh->getPrimitiveStream().IndexCount;
        return &renderData;
    }
    boost::intrusive_ptr<video::CVertexStreams> getRenderVertexStreams() override { return renderData.vertexStreams; }
    u32 getRenderBufferSizeNeeded() const override { return renderBufferSizeNeeded; }
    void setRenderBuffer(void* memory, unsigned long size) override
    {
        // A null block is ignored and the present buffer stays in use.
        if (!memory)
            return;
        video::IBuffer* out = outputBuffer();
        if (renderBuffer && ownsRenderBuffer)
        {
            // The stream buffer lets go of the old block before it is freed, so it does not point
            // at freed memory in between.
            if (out)
                out->reset(0, nullptr, false);
            ZorvexFree(renderBuffer);
        }
        // From here on the block is the caller's to free, and it has to outlive its use by the
        // output stream.
        ownsRenderBuffer = false;
        renderBuffer = memory;
        renderBufferSize = u32(size);
        if (out)
            out->reset(renderBufferSize, memory, false);
    }

    void initPRenderDataModel() override
    {
        const s32* max = this->template getParameterAs<s32>("MaxParticles");
        if (!renderMesh || !renderMaterial || !renderMesh->getVertexStreams())
            return;
        // Held by a counted pointer, since replacing vertexStreams below could otherwise release
        // the last reference to the buffer.
        const boost::intrusive_ptr<video::IBuffer> kept = outputBuffer();
        const u32 mask = renderMesh->getVertexStreams()->getActiveAttributeMask();
        // Existing streams are kept when they carry at least the template's attributes: 0111
        // against a mask of 0011 leaves 0011, which equals the mask.
        if (!renderData.vertexStreams || (renderData.vertexStreams->getAttributeMask() & mask) != mask)
            renderData.vertexStreams = video::CVertexStreams::allocateForMask(mask);
        const u32 stride = renderData.vertexStreams->setupInterleaved(kept, mask);
        bytesPerParticle = renderMesh->getVertexStreams()->getVertexCount() * stride;
        // Has to follow the same rule as particleLimit in the generation model, or the buffer
        // would be sized for another number than can be born. A missing parameter counts as no
        // cap.
        const s32 limit = !max || *max == 0 ? MAX_PARTICLE_RECORDS : std::clamp(*max, 0, MAX_PARTICLE_RECORDS);
        // A limit of 100, 4 vertices and a stride of 24 give 100 x 96 = 9600 bytes.
        renderBufferSizeNeeded = u32(limit) * bytesPerParticle;
        // 16-bit indices reach up to vertex 65535, so with 4 vertices per copy they address at
        // most 16384 particles.
        renderData.primitiveStream.IndexType = video::EIT_16BIT;
        renderData.primitiveStream.IndexCount = 0;
        renderData.primitiveStream.VertexStart = 0;
        renderData.primitiveStream.VertexEnd = 0;
        renderData.primitiveStream.IndexBuffer = outIndexBuffer;
    }
    void initPRenderData(ParticleItt, ParticleItt) override {}
    void applyPRenderData(ParticleItt first, ParticleItt last) override
    {
        // Starts inverted, so the first particle replaces both edges. With an empty range the box
        // stays inverted.
        boundingBox.MinEdge = core::vector3df(FLT_MAX, FLT_MAX, FLT_MAX);
        boundingBox.MaxEdge = core::vector3df(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        // The camera position of a world-to-view matrix: -R^T t.
        const core::CMatrix4<f32>& m = viewMatrix;
        // Holds for a view matrix made of rotation and translation alone. Without rotation, t =
        // (0, 0, 5) puts the camera at (0, 0, -5).
        const core::vector3df t(m[12], m[13], m[14]);
        const core::vector3df eye(-(m[0] * t.X + m[1] * t.Y + m[2] * t.Z), -(m[4] * t.X + m[5] * t.Y + m[6] * t.Z),
                                  -(m[8] * t.X + m[9] * t.Y + m[10] * t.Z));
        for (ParticleItt it = first; it != last; ++it)
        {
            P& p = *it;
            const core::vector3df d = p.position - eye;
            // The squared distance sorts the same way as the distance and saves a square root.
            p.sortKey = d.X * d.X + d.Y * d.Y + d.Z * d.Z;
            core::vector3df lo, hi;
            particleBounds(p, lo, hi);
            boundingBox.MinEdge = core::vector3df(std::min(boundingBox.MinEdge.X, lo.X),
                                                  std::min(boundingBox.MinEdge.Y, lo.Y),
                                                  std::min(boundingBox.MinEdge.Z, lo.Z));
            boundingBox.MaxEdge = core::vector3df(std::max(boundingBox.MaxEdge.X, hi.X),
                                                  std::max(boundingBox.MaxEdge.Y, hi.Y),
                                                  std::max(boundingBox.MaxEdge.Z, hi.Z));
        }
        if (this->localSpace)
        {
            // Positions in local space are relative to the emitter, so the finished box is moved
            // by the emitter's translation.
            const core::vector3df shift = worldOrIdentity(this->getWorldMatrixPtr()).getTranslation();
            boundingBox.MinEdge += shift;
            boundingBox.MaxEdge += shift;
        }
        // Has to come after the loop, when the keys of the whole range are set. It moves whole
        // particles within the array, so an index or iterator kept from before may refer to
        // another particle afterwards.
        std::sort(first, last, AlphaSort());
    }

    scene::CMeshBuffer* renderMesh = nullptr;
    boost::intrusive_ptr<video::CMaterial> renderMaterial;
    SParticleRenderData renderData;
    u32 bytesPerParticle = 0;
    core::CMatrix4<f32> viewMatrix;
    core::aabbox3d<f32> boundingBox{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    bool ownsRenderBuffer = true;
    void* renderBuffer = nullptr;
    u32 renderBufferSize = 0;
    u32 renderBufferSizeNeeded = 0;
    Baker baker;
    boost::intrusive_ptr<video::IBuffer> outIndexBuffer;

private:
    // The buffer of the position stream stands for the whole interleaved block. The pointer is
    // borrowed, and null before the streams exist or when they have no positions.
    video::IBuffer* outputBuffer() const
    {
        if (!renderData.vertexStreams)
            return nullptr;
        const video::CVertexStreams::SStream* position = renderData.vertexStreams->findStream(video::EVA_POSITION);
        return position ? position->Buffer.get() : nullptr;
    }
};

// Quads built from the view or fixed axes, with all four attributes rewritten by the bake.
template <class P>
using PRenderDataBillboard = PRenderDataBillboardModel<P, PSNullShaderParametersBaker, PSBillboardColorBaker<P>,
                                                       PSBillboardNormalBaker<P>, PSBillboardPositionBaker<P>,
                                                       PSBillboardTexCoordsBaker<P>>;
// Whole meshes turned by world, spin and velocity. Positions alone are rewritten, and the position
// policy is also what makes the bake visit all the template's vertices and not just four.
template <class P>
using PRenderDataGeneric = PRenderDataBillboardModel<P, PSNullShaderParametersBaker, PSNullColorBaker<P>,
                                                     PSGenericNormalBaker<P>, PSGenericPositionBaker<P>,
                                                     PSGenericTexCoordsBaker<P>>;

} // namespace zorvex::ps
