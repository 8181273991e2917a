/*
 * Works on a box held as half extents about its centre, with the pose passed in by the caller.
 * Bounds and inertia add PHYS_MARGIN to the half extents, while drawing and ray casts use the bare
 * box. No derived value is cached, so new half extents take effect at the next call.
 */
#include "Physics/Collisions/PhysBoxShape.h"

#include "Physics/Collisions/PhysRayHit.h"

void PhysBoxShape::Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour)
{
    PhysVec3 corners[8];
    for (int i = 0; i < 8; ++i)
    {
        // Bits 0, 1 and 2 of i pick the sign on X, Y and Z: corner 5 (binary 101) is (+X, -Y, +Z).
        const PhysVec3 local((i & 1) ? m_halfExtents.X : -m_halfExtents.X,
                             (i & 2) ? m_halfExtents.Y : -m_halfExtents.Y,
                             (i & 4) ? m_halfExtents.Z : -m_halfExtents.Z);
        corners[i] = physmath::Rotate(rotation, local) + position;
    }
    // Corners differing in one bit share an edge.
    for (int i = 0; i < 8; ++i)
        for (int bit = 1; bit < 8; bit <<= 1)
            if (!(i & bit))
                DrawLine(corners[i], corners[i | bit], colour);
}

void PhysBoxShape::GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation)
{
    const PhysVec3 e = m_halfExtents + PhysVec3(PHYS_MARGIN);
    // Adds up the absolute reach of the three rotated axes: half extents of 1 turned 45 degrees
    // about Y reach about 1.41 along X and Z, before the margin.
    const PhysVec3 r = physmath::Abs(physmath::Axis(rotation, 0)) * e.X +
                       physmath::Abs(physmath::Axis(rotation, 1)) * e.Y +
                       physmath::Abs(physmath::Axis(rotation, 2)) * e.Z;
    box.MinEdge = position - r;
    box.MaxEdge = position + r;
}

void BoxInvInertia(const PhysVec3& halfExtents, f32 invMass, PhysMat4& tensor)
{
    if (!(invMass > 0.0f))
    {
        tensor = physmath::Zero();
        return;
    }
    const PhysVec3 e = halfExtents + PhysVec3(PHYS_MARGIN);
    // This is mass / 3, the factor for squared half extents; an invMass of 0.5 means mass 2 and k
    // = 2/3.
    const f32 k = 0.33333334f / invMass;
    const PhysVec3 inertia((e.Y * e.Y + e.Z * e.Z) * k, (e.X * e.X + e.Z * e.Z) * k, (e.X * e.X + e.Y * e.Y) * k);
    tensor = physmath::Identity();
    tensor[0] = 1.0f / inertia.X;
    tensor[5] = 1.0f / inertia.Y;
    tensor[10] = 1.0f / inertia.Z;
}

void PhysBoxShape::GetInvInertiaTensor(f32 invMass, PhysMat4& tensor)
{
    BoxInvInertia(m_halfExtents, invMass, tensor);
}

bool PhysBoxShape::RayCast(const PhysVec3& start, const PhysVec3& direction, PhysRayHit& hit,
                           const PhysVec3& position, const PhysMat4& rotation)
{
    const PhysVec3 s = physmath::RotateInv(rotation, start - position);
    const PhysVec3 d = physmath::RotateInv(rotation, direction);
    f32 t = 0.0f;
    if (!RayIntersectsBox(s, d, PhysBox(-m_halfExtents, m_halfExtents), t))
        return false;
    const PhysVec3 p = s + d * t;
    const PhysVec3 sign(p.X > 0 ? 1.0f : -1.0f, p.Y > 0 ? 1.0f : -1.0f, p.Z > 0 ? 1.0f : -1.0f);
    const PhysVec3 g = m_halfExtents - physmath::Abs(p);
    PhysVec3 normal(0, 1, 0);
    // The face with the smallest gap to p gives the normal. On a tie for smallest, as at an edge,
    // no strict test passes and local up stays.
    if (g.X < g.Y && g.X < g.Z)
        normal = PhysVec3(sign.X, 0, 0);
    else if (g.Y < g.X && g.Y < g.Z)
        normal = PhysVec3(0, sign.Y, 0);
    else if (g.Z < g.X && g.Z < g.Y)
        normal = PhysVec3(0, 0, sign.Z);
    hit.point = physmath::Rotate(rotation, p) + position;
    hit.normal = physmath::Rotate(rotation, normal);
    hit.distance = t;
    return true;
}
