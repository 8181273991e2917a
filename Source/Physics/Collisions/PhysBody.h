/*
 * Supplies the drawing, stepping, sleep, pose and ray-query overrides that code holding only a
 * PhysEntity pointer, such as the broadphase's tree walks, reaches by virtual dispatch, and adds
 * no data members, so pose, flags and bounding box live in the base.
 */
#pragma once
// PhysBody: the rigid body, the one concrete kind of PhysEntity.
#include "Physics/Collisions/PhysEntity.h"

class PhysBody : public PhysEntity
{
public:
    PhysBody();
    ~PhysBody() override;

    void Draw() override;
    void ApplyForces(f32 dt) override;
    void Integrate(f32 dt) override;
    void UpdateSleep(f32 dt) override;
    void SetIslandAsleep(u16 islandSize) override;
    void WakeUp() override;
    void AddShape(PhysShape* shape) override;
    void SetPosition(const PhysVec3& position) override;
    void SetRotation(const PhysMat4& rotation) override;
    void SetPositionAndRotation(const PhysVec3& position, const PhysMat4& rotation) override;
    bool RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits) override;
    // The broadphase passes one shared hit to entity after entity and skips boxes at or beyond
    // hit.distance, so the nearest result depends on hit changing only for something closer.
    bool RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit) override;
    void SetMeshShape(PhysShape* shape) override;
    void SetPositionAndRotation2(const PhysVec3& position, const PhysMat4& rotation) override;
    void UpdateShapeTransform() override;

private:
    // Both pose setters; `shapeBox2` picks the shape's second box builder.
    void SetPose(const PhysVec3& position, const PhysMat4& rot, bool shapeBox2);
    bool CastShape(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, f32 best, PhysRayHit& local);
};
