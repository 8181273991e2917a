#pragma once
// The two systems of the newer particle kind: camera-facing quads and small
// meshes, both over ZNPSParticle with the shared emitter, forces and
// render-data models. What the render data does differently for this record
// lives here: the full-size box, the texture cell, the pivot and the
// alignment of mesh particles.
#include <cstring>

#include "zorvex/ps/PSManager.h"
#include "zorvex/ps/ZNPSModels.h"

namespace zorvex::ps {

// The box a particle may reach: its full size on every axis.
inline void particleBounds(const ZNPSParticle& p, core::vector3df& lo, core::vector3df& hi)
{
    const core::vector3df a = p.position - p.size, b = p.position + p.size;
    lo = core::vector3df(std::min(a.X, b.X), std::min(a.Y, b.Y), std::min(a.Z, b.Z));
    hi = core::vector3df(std::max(a.X, b.X), std::max(a.Y, b.Y), std::max(a.Z, b.Z));
}

// The particle's texture cell on the quad's four corners.
template <>
struct PSBillboardTexCoordsBaker<ZNPSParticle> : PSNullBaker<ZNPSParticle>
{
    static void vertex(const SBakeState&, const ZNPSParticle& p, u32 i, u8* at, u32)
    {
        if (!at)
            return;
        const f32* r = p.texCoordRect;
        const f32 corners[4][2] = {{r[0], r[1]}, {r[0], r[3]}, {r[2], r[3]}, {r[2], r[1]}};
        std::memcpy(at, corners[i], 8);
    }
};

// Quads sized per axis, their centre moved by the pivot along the half-axes;
// the spin turns the pivot offset with the quad.
template <>
struct PSBillboardPositionBaker<ZNPSParticle> : PSNullBaker<ZNPSParticle>
{
    template <class Context>
    static void begin(SBakeState& s, const Context& context)
    {
        PSBillboardPositionBaker<SParticle>::begin(s, context);
    }

    template <class Context>
    static void particle(SBakeState& s, const ZNPSParticle& p, const Context& context)
    {
        core::vector3df r, u;
        PSBillboardPositionBaker<SParticle>::halfAxes(s, p.velocity, context.alignUpToVelocity, r, u);
        core::vector3df offset = (r * p.pivot.X + u * p.pivot.Y) * 2.f;
        if (p.spinAngle != 0.f)
        {
            const detail::SBillboardSpin turn(u, r, p.spinAngle, p.spinAxis.X > 0.f);
            r = turn(r);
            u = turn(u);
            offset = turn(offset);
        }
        r *= p.size.X;
        u *= p.size.Y;
        s.corners[0] = offset + u - r;
        s.corners[1] = offset - r - u;
        s.corners[2] = offset + r - u;
        s.corners[3] = offset + r + u;
    }

    static void vertex(const SBakeState& s, const ZNPSParticle& p, u32 i, u8* at, u32)
    {
        detail::writeVector(at, p.position + s.corners[i]);
    }
};

// Mesh particles: scaled per axis about their pivot, turned by the world,
// spun about the negated axis, then aligned up towards their velocity or
// emission direction when the spin model asks for it.
template <>
struct PSGenericPositionBaker<ZNPSParticle> : PSNullBaker<ZNPSParticle>
{
    template <class Context>
    static void begin(SBakeState& s, const Context& context)
    {
        PSGenericPositionBaker<SParticle>::begin(s, context);
    }

    template <class Context>
    static void particle(SBakeState& s, const ZNPSParticle& p, const Context& context)
    {
        static const f32 identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
        if (p.spinAngle > 0.f)
        {
            const core::vector3df a = -p.spinAxis * std::sin(p.spinAngle * 0.5f);
            detail::quaternionRotation(a.X, a.Y, a.Z, std::cos(p.spinAngle * 0.5f), s.spinRotation);
        }
        else
        {
            std::memcpy(s.spinRotation, identity, sizeof(identity));
        }
        const core::vector3df* upVector = context.getUpVector();
        if (context.isAlignUp() && upVector)
        {
            const core::vector3df& up = *upVector;
            const core::vector3df& d = context.isKeepAlignUp() ? p.velocity : p.emitDirection;
            const core::vector3df axis = znps::normalized(up.crossProduct(d));
            const f32 theta = std::acos(std::clamp(znps::normalized(d).dotProduct(up), -1.f, 1.f));
            const core::vector3df q = axis * std::sin(theta * 0.5f);
            detail::quaternionRotation(q.X, q.Y, q.Z, std::cos(theta * 0.5f), s.velocityRotation);
        }
        else
        {
            std::memcpy(s.velocityRotation, identity, sizeof(identity));
        }
    }

    static void vertex(const SBakeState& s, const ZNPSParticle& p, u32, u8* at, u32)
    {
        core::vector3df v = znps::scaled(detail::readVector(at), p.size) - p.pivot;
        v = detail::rotate(s.worldRotation, v);
        v = detail::rotate(s.spinRotation, v);
        v = detail::rotate(s.velocityRotation, v);
        detail::writeVector(at, v + p.position);
    }
};

// Creates, not yet initialised, a system whose particles are drawn as
// camera-facing quads; the caller owns it.
IParticleSystem<ZNPSParticle>* createZNPSBillboardParticleSystem();
// The same, with every particle a copy of the "RenderMesh" template.
IParticleSystem<ZNPSParticle>* createZNPSMeshParticleSystem();

} // namespace zorvex::ps
