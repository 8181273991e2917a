/*
 * Defines the state and abstract interface through which an island simulates a body.
 * PhysIsland::Step drives it in a fixed order: ApplyForces on the bodies, then contact finding and
 * solving, then Integrate, then UpdateSleep; an island whose bodies are all asleep gets
 * SetIslandAsleep instead. Pose, velocities and bounding box are public members, so other code can
 * change them directly, without passing through the virtual setters.
 */
#pragma once
// PhysEntity: the simulated object of the physics engine (pose, velocities,
// accumulated force and torque, mass and inertia, damping, speed caps, sleep
// state, one shape, standing contacts against the floor and wall meshes).
#include "Physics/Collisions/PhysList.h"
#include "Physics/Collisions/PhysMath.h"
#include "Physics/Collisions/PhysRayHit.h"

class PhysShape;
class PhysContact;
class IPhysSceneNode;

// The values are single bits that combine in the 16-bit m_flags, so a new one must be an unused
// bit below 0x10000.
enum PhysEntityFlags : u16
{
    PHYS_ENTITY_STATIC = 0x0001,
    PHYS_ENTITY_DRIVEN = 0x0002,
    PHYS_ENTITY_GEOMETRY = 0x0004,
    PHYS_ENTITY_SYNC_NODE = 0x0008,
    PHYS_ENTITY_CAR = 0x0010,
    PHYS_ENTITY_TRAFFIC_CAR = 0x0020,
    PHYS_ENTITY_ASLEEP = 0x0040,
    PHYS_ENTITY_INACTIVE = 0x0100,
    PHYS_ENTITY_FLOOR = 0x0200,
    PHYS_ENTITY_WALL = 0x0400,
    PHYS_ENTITY_LOD_LOW = 0x0800,
    PHYS_ENTITY_PLAYER_CAR = 0x1000,
};

// Not dynamic when any of these is set.
constexpr u16 PHYS_ENTITY_NOT_DYNAMIC = PHYS_ENTITY_STATIC | PHYS_ENTITY_DRIVEN | PHYS_ENTITY_INACTIVE;

// Called after a contact between self and other was found in a step.
typedef bool (*PhysCollisionCallback)(class PhysEntity* self, class PhysEntity* other, PhysContact* contact);

class PhysEntity
{
public:
    PhysEntity();
    virtual ~PhysEntity();
    // Copying is disabled because a memberwise copy would leave two entities pointing at the same
    // shape, contacts and name.
    PhysEntity(const PhysEntity&) = delete;
    PhysEntity& operator=(const PhysEntity&) = delete;

    virtual void Draw() = 0;
    virtual void ApplyForces(f32 dt) = 0;
    virtual void Integrate(f32 dt) = 0;
    virtual void UpdateSleep(f32 dt) = 0;
    virtual void SetIslandAsleep(u16 islandSize) = 0;
    virtual void WakeUp() = 0;
    virtual void AddShape(PhysShape* shape) = 0;
    virtual void SetPosition(const PhysVec3& position) = 0;
    virtual void SetRotation(const PhysMat4& rotation) = 0;
    virtual void SetPositionAndRotation(const PhysVec3& position, const PhysMat4& rotation) = 0;
    virtual void CreateFloorContact(PhysEntity* floor);
    virtual void CreateWallContact(PhysEntity* wall);
    virtual void SetStatic();
    virtual void SetInvMass(f32 invMass);
    virtual void RemoveShape();
    virtual bool RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits) = 0;
    virtual bool RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit) = 0;
    virtual void SetMeshShape(PhysShape* shape) = 0;
    virtual void SetPositionAndRotation2(const PhysVec3& position, const PhysMat4& rotation) = 0;
    virtual void UpdateShapeTransform() = 0;

    // The mask is 0x0103. A sleeping car (0x0010 + 0x0040 = 0x0050) shares no bit with it and
    // still counts as dynamic, while 0x0101 does not.
    bool IsDynamic() const { return (m_flags & PHYS_ENTITY_NOT_DYNAMIC) == 0; }
    PhysShape* GetShape() const { return m_shape; }
    const PhysVec3& GetPosition() const { return m_position; }
    const PhysMat4& GetRotation() const { return m_rotation; }
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* data) { m_userData = data; }
    const PhysVec3& GetLinearVelocity() const { return m_linearVelocity; }
    const PhysVec3& GetAngularVelocity() const { return m_angularVelocity; }
    // The velocity setters are plain stores: they neither apply the speed caps nor clear
    // PHYS_ENTITY_ASLEEP.
    void SetLinearVelocity(const PhysVec3& v) { m_linearVelocity = v; }
    void SetAngularVelocity(const PhysVec3& w) { m_angularVelocity = w; }
    void SetMaxLinearSpeed(f32 speed) { m_maxLinearSpeed = speed; }
    void SetMaxAngularSpeed(f32 speed) { m_maxAngularSpeed = speed; }
    const PhysBox& GetAABB() const { return m_aabb; }
    const char* GetName() const { return m_name; }
    void SetName(const char* name);

    void AddTorque(const PhysVec3& torque);
    void AddForceAtPoint(const PhysVec3& force, const PhysVec3& point);
    void ApplyLinearImpulse(const PhysVec3& impulse);
    void ApplyAngularImpulse(const PhysVec3& impulse);
    void ApplyImpulseAtPoint(const PhysVec3& impulse, const PhysVec3& point);

    // Restarts the stillness test from the current pose.
    void RestartStillness();

    PhysVec3 m_position;
    PhysMat4 m_rotation;
    PhysVec3 m_linearVelocity;
    PhysVec3 m_angularVelocity;
    PhysVec3 m_force;
    PhysVec3 m_torque;
    PhysMat4 m_invInertiaWorld;
    PhysBox m_aabb;
    f32 m_linearDamping;
    f32 m_angularDamping;
    f32 m_velocityTurn;
    PhysMat4 m_invInertiaLocal;
    PhysVec3 m_gravity;
    f32 m_invMass;
    f32 m_maxLinearSpeed;
    f32 m_maxAngularSpeed;
    s32 m_material;
    PhysMat4 m_savedRotation;
    PhysVec3 m_savedPosition;
    f32 m_sleepLinear;
    f32 m_sleepAngular;
    u16 m_sleepIslandSize;
    u8 m_sleepStep;
    // Four bits hold 0 to 15; storing 16 would leave 0.
    u8 m_stillCount : 4;
    PhysShape* m_shape;
    // PhysIsland::Collide asserts that this contact and m_contactWall exist on each body it tests
    // against a floor or wall that has a shape. It clears them when the boxes do not overlap,
    // rather than deleting them.
    PhysContact* m_contactFloor;
    PhysContact* m_contactWall;
    PhysCollisionCallback m_collisionCallback;
    void* m_userData;
    IPhysSceneNode* m_sceneNode;
    char* m_name;
    u16 m_flags;
    u16 m_index;
    u16 m_island;
    // Selects the collision routine in PhysWorld's m_entityCollide table, with the first entity's
    // kind as row and the second's as column, so it must be a valid index there.
    u8 m_kind;

protected:
    void CapVelocities();
};
