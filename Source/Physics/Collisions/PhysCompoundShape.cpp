/*
 * Makes several child shapes behave as one rigid shape. Drawing and bounds both walk the stored
 * children, turn each local offset and rotation into a world pose through GetChildPose, and pass
 * the call on to the child. The inertia comes from the children's joint bounds in the compound's
 * own frame, so add the children before asking for it.
 */
#include "Physics/Collisions/PhysCompoundShape.h"

#include "Physics/Collisions/PhysBoxShape.h"

#include <cstdio>

PhysCompoundShape::PhysCompoundShape() : PhysShape(PHYS_SHAPE_COMPOUND), m_childCount(0)
{
}

PhysCompoundShape::~PhysCompoundShape()
{
    for (int i = 0; i < m_childCount; ++i)
    {
        // Since each stored child is deleted here, the same shape must not be added twice or
        // deleted by the caller.
        delete m_children[i].m_shape;
        m_children[i].m_shape = nullptr;
    }
}

void PhysCompoundShape::GetChildPose(int i, const PhysVec3& position, const PhysMat4& rotation,
                                     PhysVec3& childPosition, PhysMat4& childRotation) const
{
    const PhysCompoundChild& child = m_children[(unsigned)i];
    // The offset turns with the compound before it is moved: with the compound at (10,0,0) and
    // turned half a circle about Y, a child at offset (1,0,0) lands at (9,0,0).
    childPosition = position + physmath::Rotate(rotation, child.offset);
    childRotation = physmath::Combine(rotation, child.matrix);
}

void PhysCompoundShape::Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour)
{
    for (int i = 0; i < m_childCount; ++i)
    {
        PHYS_ASSERT(m_children[i].m_shape);
        PhysVec3 p;
        PhysMat4 r;
        GetChildPose(i, position, rotation, p, r);
        m_children[i].m_shape->Draw(p, r, colour);
    }
}

void PhysCompoundShape::GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation)
{
    box = physmath::EmptyBox();
    for (int i = 0; i < m_childCount; ++i)
    {
        PHYS_ASSERT(m_children[i].m_shape);
        PhysVec3 p;
        PhysMat4 r;
        GetChildPose(i, position, rotation, p, r);
        PhysBox childBox;
        m_children[i].m_shape->GetAABB(childBox, p, r);
        physmath::Merge(box, childBox);
    }
}

void PhysCompoundShape::GetInvInertiaTensor(f32 invMass, PhysMat4& tensor)
{
    // Written as a negated test so that NaN takes this path along with zero and negative values.
    if (!(invMass > 0.0f))
    {
        tensor = physmath::Zero();
        return;
    }
    PhysBox bounds = physmath::EmptyBox();
    for (int i = 0; i < m_childCount; ++i)
    {
        PHYS_ASSERT(m_children[i].m_shape);
        PhysBox childBox;
        m_children[i].m_shape->GetAABB(childBox, m_children[i].offset, m_children[i].matrix);
        physmath::Merge(bounds, childBox);
    }
    if (!physmath::IsValid(bounds))
    {
        std::printf("PHYS: PhysCompoundShape::GetInvInertiaTensor -> Invalid bound !!!\n");
        std::fflush(stdout);
        tensor = physmath::Zero();
        return;
    }
    // Only the size of the joint bounds counts, not how the children fill them: bounds from
    // (-1,-1,-2) to (1,1,2) pass half extents (1,1,2).
    BoxInvInertia((bounds.MaxEdge - bounds.MinEdge) * 0.5f, invMass, tensor);
}

void PhysCompoundShape::AddChildShape(PhysShape* shape, const PhysVec3& offset, const PhysMat4& matrix)
{
    PHYS_ASSERT(shape);
    // Compounds cannot be nested and cannot hold triangle meshes; either one stops the program.
    PHYS_ASSERT(shape->GetType() != PHYS_SHAPE_COMPOUND && shape->GetType() != PHYS_SHAPE_TRIANGLE_MESH);
    if (m_childCount < PHYS_COMPOUND_MAX_CHILDREN)
    {
        PhysCompoundChild& child = m_children[(unsigned)m_childCount];
        child.m_shape = shape;
        child.matrix = matrix;
        child.offset = offset;
        ++m_childCount;
        return;
    }
    std::printf("WARNING: Max children count for compound shape exceeded !!!\n");
    std::fflush(stdout);
}
