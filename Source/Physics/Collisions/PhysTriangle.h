#pragma once
// One triangle in world space, built by the narrow phase from a mesh leaf.
#include "Physics/Collisions/PhysShape.h"

class PhysTriangle : public PhysShape
{
public:
    PhysTriangle() : PhysShape(PHYS_SHAPE_TRIANGLE) {}
    PhysTriangle(const PhysVec3& a, const PhysVec3& b, const PhysVec3& c) : PhysShape(PHYS_SHAPE_TRIANGLE)
    {
        m_vertices[0] = a;
        m_vertices[1] = b;
        m_vertices[2] = c;
    }

    void Draw(const PhysVec3&, const PhysMat4&, u32) override {}
    void GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) override;
    void GetInvInertiaTensor(f32 invMass, PhysMat4& tensor) override;

    PhysVec3 m_vertices[3];
};
