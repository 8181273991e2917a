#pragma once
// PhysContact: the persistent contact manifold between two entities (up to
// four points with accumulated impulses) and its sequential-impulse solver.
#include "Physics/Collisions/PhysArray.h"
#include "Physics/Collisions/PhysMath.h"
#include "Physics/Collisions/PhysPool.h"

class PhysEntity;
class PhysIsland;

struct PhysContactPoint
{
    PhysVec3 normal;      // from B towards A: the direction A is pushed
    f32 depth = 0.0f;     // positive when overlapping
    PhysVec3 localA;      // point on A in A's frame (relative to A's position)
    PhysVec3 localB;
    f32 normalImpulse = 0.0f;
    f32 tangentImpulse = 0.0f;
    PhysVec3 tangent;
    PhysVec3 armA;
    PhysVec3 armB;
    f32 normalMass = 0.0f;
    f32 tangentMass = 0.0f;
};

// One cell of the world's material table.
struct PhysMaterialPair
{
    f32 restitution = 0.0f;
    f32 friction = 0.8f;
    f32 bias = 10.0f;
    f32 angularDamping = 0.5f;
};

constexpr int PHYS_CONTACT_MAX_POINTS = 4;
// Depth at which shapes rest without a bias push.
constexpr f32 PHYS_CONTACT_SLOP = 0.08f;

class PhysContact final
{
public:
    PHYS_POOLED(PhysContact)

    PhysContact(PhysEntity* a, PhysEntity* b);

    void Reset(PhysEntity* a, PhysEntity* b);
    void Clear();
    void UpdatePoints();
    void AddContact(const PhysVec3& normal, f32 depth, const PhysVec3& point1, const PhysVec3& point2, bool swap);
    void AddPoint(const PhysContactPoint& point);
    void Setup();
    void Solve();
    void ApplyAngularDamping(f32 dt);

    PhysArray<PhysContactPoint, PHYS_CONTACT_MAX_POINTS> m_points;
    f32 m_restitution;
    f32 m_friction;
    f32 m_bias;
    f32 m_angularDamping;
    PhysEntity* m_entityA;
    PhysEntity* m_entityB;
    s32 m_pointCount;
    s32 m_prevPointCount;
    u32 m_contactFlags;
};

// The entity-pair function of the world's table: refreshes the contact, runs
// the shape-pair test, lists the contact in the island and calls the
// entities' collision callbacks.
bool BodyVsBody(PhysIsland* island, PhysContact* colldata);
