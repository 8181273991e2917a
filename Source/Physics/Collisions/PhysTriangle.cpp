/*
 * Bounds a triangle directly from its vertices, ignoring the pose because they are already in
 * world space, and gives it no inertia.
 */
#include "Physics/Collisions/PhysTriangle.h"

void PhysTriangle::GetAABB(PhysBox& box, const PhysVec3&, const PhysMat4&)
{
    box = physmath::EmptyBox();
    for (const PhysVec3& v : m_vertices)
        physmath::Merge(box, v);
    box = physmath::Grow(box, PHYS_MARGIN);
}

// Zero whatever the mass passed in: a triangle is never turned by a contact.
void PhysTriangle::GetInvInertiaTensor(f32, PhysMat4& tensor)
{
    tensor = physmath::Zero();
}
