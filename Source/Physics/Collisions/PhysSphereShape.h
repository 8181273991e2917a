/*
 * Declares a sphere that is fully described by one public radius; the pose comes in with each
 * call, and rotation affects only the drawing.
 */
#pragma once
#include "Physics/Collisions/PhysShape.h"

class PhysSphereShape : public PhysShape
{
public:
    PhysSphereShape() : PhysShape(PHYS_SHAPE_SPHERE), m_radius(0.0f) {}
    explicit PhysSphereShape(f32 radius) : PhysShape(PHYS_SHAPE_SPHERE), m_radius(radius) {}

    void Draw(const PhysVec3& position, const PhysMat4& rotation, u32 colour) override;
    void GetAABB(PhysBox& box, const PhysVec3& position, const PhysMat4& rotation) override;
    void GetInvInertiaTensor(f32 invMass, PhysMat4& tensor) override;
    bool RayCast(const PhysVec3& start, const PhysVec3& direction, PhysRayHit& hit,
                 const PhysVec3& position, const PhysMat4& rotation) override;

    // Read afresh by each method and never cached in the shape, so a new value counts from the
    // next call.
    f32 m_radius; // without the margin
};
