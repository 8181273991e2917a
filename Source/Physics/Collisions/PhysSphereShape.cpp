/*
 * Implements drawing, bounds, inertia and ray casts for a sphere from its radius alone. The box
 * and the inertia use the radius plus PHYS_MARGIN, while ray casts and drawing use the bare
 * radius.
 */
#include "Physics/Collisions/PhysSphereShape.h"

#include "Physics/Collisions/PhysRayHit.h"

void PhysSphereShape::Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour)
{
    // Entry 2 * axis is the positive end and the next one the negative end, so the loops below can
    // pick a sign by adding 0 or 1.
    PhysVec3 points[6];
    for (int axis = 0; axis < 3; ++axis)
    {
        const PhysVec3 d = physmath::Axis(rotation, axis) * m_radius;
        points[2 * axis] = position + d;
        points[2 * axis + 1] = position - d;
    }
    // The three diameters, then the twelve edges of the octahedron.
    for (int axis = 0; axis < 3; ++axis)
        DrawLine(points[2 * axis], points[2 * axis + 1], colour);
    // Three pairs of different axes with four sign choices each; opposite ends are left out
    // because they are already joined by a diameter.
    for (int a = 0; a < 3; ++a)
        for (int b = a + 1; b < 3; ++b)
            for (int sa = 0; sa < 2; ++sa)
                for (int sb = 0; sb < 2; ++sb)
                    DrawLine(points[2 * a + sa], points[2 * b + sb], colour);
}

void PhysSphereShape::GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4&)
{
    const f32 s = m_radius + PHYS_MARGIN;
    box.MinEdge = position - PhysVec3(s);
    box.MaxEdge = position + PhysVec3(s);
}

// Inverse of a solid sphere's inertia, 0.4 * mass * s * s, the same about each axis. With s = 1
// and invMass = 0.5, d is 0.8 and the diagonal gets 1.25.
void PhysSphereShape::GetInvInertiaTensor(f32 invMass, PhysMat4& tensor)
{
    // Zero inverse mass means immovable, so the zero tensor lets no torque turn the body; written
    // this way the test catches NaN too.
    if (!(invMass > 0.0f))
    {
        tensor = physmath::Zero();
        return;
    }
    const f32 s = m_radius + PHYS_MARGIN;
    const f32 d = s * s * 0.4f / invMass;
    tensor = physmath::Identity();
    tensor[0] = tensor[5] = tensor[10] = 1.0f / d;
}

// Solves the ray-sphere quadratic with its leading factor taken as 1, so direction must have unit
// length. From 5 units away, aimed at the centre of a sphere of radius 1, b = -5, c = 24, disc = 1
// and the distance is 4.
bool PhysSphereShape::RayCast(const PhysVec3& start, const PhysVec3& direction, PhysRayHit& hit,
                              const PhysVec3& position, const PhysMat4&)
{
    const PhysVec3 m = start - position;
    const f32 b = m.dotProduct(direction);
    const f32 c = m.dotProduct(m) - m_radius * m_radius;
    // The start is outside and the ray points away from the centre, so both roots would lie behind
    // it.
    if (c > 0.0f && b > 0.0f)
        return false;
    const f32 disc = b * b - c;
    if (disc < 0.0f)
        return false;
    // Not clamped: a start inside the sphere gives the entry point behind
    // it, at a negative distance.
    const f32 t = -b - std::sqrt(disc);
    hit.distance = t;
    hit.point = start + direction * t;
    hit.normal = hit.point - position;
    hit.normal.normalize();
    return true;
}
