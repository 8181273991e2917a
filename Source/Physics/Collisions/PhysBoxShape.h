#pragma once
#include "Physics/Collisions/PhysShape.h"

class PhysBoxShape : public PhysShape
{
public:
    PhysBoxShape() : PhysShape(PHYS_SHAPE_BOX) {}
    // Full size; half of it is stored.
    PhysBoxShape(f32 x, f32 y, f32 z) : PhysShape(PHYS_SHAPE_BOX), m_halfExtents(x * 0.5f, y * 0.5f, z * 0.5f) {}
    explicit PhysBoxShape(const PhysVec3& size) : PhysShape(PHYS_SHAPE_BOX), m_halfExtents(size * 0.5f) {}

    void Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour) override;
    void GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) override;
    void GetInvInertiaTensor(f32 invMass, PhysMat4& tensor) override;
    bool RayCast(const PhysVec3& start, const PhysVec3& direction, PhysRayHit& hit,
                 const PhysVec3& position, const PhysMat4& rotation) override;

    void SetHalfExtents(const PhysVec3& halfExtents) { m_halfExtents = halfExtents; }

    PhysVec3 m_halfExtents; // without the margin
};

// Inverse of the inertia of a box with the given half extents (margin not
// yet added) and inverse mass; the zero tensor for an inverse mass <= 0.
void BoxInvInertia(const PhysVec3& halfExtents, f32 invMass, PhysMat4& tensor);
