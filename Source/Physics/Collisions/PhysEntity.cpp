/*
 * Holds a body's motion state and the ways to change it. Forces and torques are summed for later
 * use, while impulses alter the velocities at once and are then capped; both do nothing on an
 * entity that is not dynamic. Mass and inertia are stored as inverses, so zero means immovable.
 */
#include "Physics/Collisions/PhysEntity.h"

#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysShape.h"

#include <cstdlib>

PhysEntity::PhysEntity()
    : m_rotation(physmath::Identity()),
      m_invInertiaWorld(physmath::Identity()),
      m_aabb(physmath::EmptyBox()),
      m_linearDamping(0.4f),
      m_angularDamping(0.4f),
      m_velocityTurn(0.001f),
      m_invInertiaLocal(physmath::Identity()),
      m_gravity(0.0f, -9.8f, 0.0f),
      m_invMass(1.0f),
      m_maxLinearSpeed(10.0f),
      m_maxAngularSpeed(37.699112f),
      m_material(0),
      m_savedRotation(physmath::Identity()),
      m_savedPosition(1e37f, 1e37f, 1e37f),
      m_sleepLinear(0.0009f),
      m_sleepAngular(0.0004f),
      m_sleepIslandSize(0),
      m_sleepStep(0),
      m_stillCount(0),
      m_shape(nullptr),
      m_contactFloor(nullptr),
      m_contactWall(nullptr),
      m_collisionCallback(nullptr),
      m_userData(nullptr),
      m_sceneNode(nullptr),
      m_name(nullptr),
      m_flags(0),
      m_index(0xFFFF),
      m_island(0xFFFF),
      m_kind(0)
{
}

// The shape is not deleted here; RemoveShape does that.
PhysEntity::~PhysEntity()
{
    delete m_contactFloor;
    delete m_contactWall;
    std::free(m_name);
}

// This entity becomes A of the contact, so normals point from the floor towards it. A null floor
// creates nothing, and a second contact stops the program.
void PhysEntity::CreateFloorContact(PhysEntity* floor)
{
    PHYS_ASSERT(!m_contactFloor);
    if (floor)
        m_contactFloor = new PhysContact(this, floor);
}

void PhysEntity::CreateWallContact(PhysEntity* wall)
{
    PHYS_ASSERT(!m_contactWall);
    if (wall)
        m_contactWall = new PhysContact(this, wall);
}

void PhysEntity::SetStatic()
{
    m_flags |= PHYS_ENTITY_STATIC;
    m_invMass = 0.0f;
    m_linearVelocity = PhysVec3(0, 0, 0);
    m_angularVelocity = PhysVec3(0, 0, 0);
    m_invInertiaLocal = physmath::Zero();
    m_invInertiaWorld = m_invInertiaLocal;
}

// Needs a shape, which supplies the local tensor. The world tensor, which impulses use, is changed
// here only when a zero inverse mass makes the entity static.
void PhysEntity::SetInvMass(f32 invMass)
{
    PHYS_ASSERT(m_shape);
    m_invMass = invMass;
    m_shape->GetInvInertiaTensor(invMass, m_invInertiaLocal);
    if (invMass == 0.0f)
        SetStatic();
}

void PhysEntity::RemoveShape()
{
    if (!m_shape)
        return;
    delete m_shape;
    m_shape = nullptr;
    m_aabb = physmath::EmptyBox();
}

// Null keeps the current name, while an empty text clears it, because strdup_ returns null for it.
void PhysEntity::SetName(const char* name)
{
    if (!name)
        return;
    std::free(m_name);
    m_name = strdup_(name);
}

void PhysEntity::RestartStillness()
{
    m_savedPosition = m_position;
    m_savedRotation = m_rotation;
    m_sleepStep = 0;
    m_stillCount = 0;
}

void PhysEntity::CapVelocities()
{
    const f32 v2 = m_linearVelocity.getLengthSQ();
    // Scaling keeps the direction: a speed of 20 with a limit of 10 is multiplied by 0.5. The root
    // is taken only above the limit, so it is never zero.
    if (v2 > m_maxLinearSpeed * m_maxLinearSpeed)
        m_linearVelocity *= m_maxLinearSpeed / std::sqrt(v2);
    const f32 w2 = m_angularVelocity.getLengthSQ();
    if (w2 > m_maxAngularSpeed * m_maxAngularSpeed)
        m_angularVelocity *= m_maxAngularSpeed / std::sqrt(w2);
}

void PhysEntity::AddTorque(const PhysVec3& torque)
{
    if (!IsDynamic())
        return;
    m_torque += torque;
    m_flags &= ~PHYS_ENTITY_ASLEEP;
}

void PhysEntity::AddForceAtPoint(const PhysVec3& force, const PhysVec3& point)
{
    if (!IsDynamic())
        return;
    m_force += force;
    // point is in world space. A force (0,0,10) applied 2 along X from the position adds the
    // torque (0,-20,0); one applied at the position adds none.
    m_torque += (point - m_position).crossProduct(force);
    WakeUp();
}

void PhysEntity::ApplyLinearImpulse(const PhysVec3& impulse)
{
    if (!IsDynamic())
        return;
    // With inverse mass 0.5, an impulse of 4 adds a speed of 2.
    m_linearVelocity += impulse * m_invMass;
    const f32 v2 = m_linearVelocity.getLengthSQ();
    if (v2 > m_maxLinearSpeed * m_maxLinearSpeed)
        m_linearVelocity *= m_maxLinearSpeed / std::sqrt(v2);
    WakeUp();
}

void PhysEntity::ApplyAngularImpulse(const PhysVec3& impulse)
{
    if (!IsDynamic())
        return;
    m_angularVelocity += physmath::Rotate(m_invInertiaWorld, impulse);
    const f32 w2 = m_angularVelocity.getLengthSQ();
    if (w2 > m_maxAngularSpeed * m_maxAngularSpeed)
        m_angularVelocity *= m_maxAngularSpeed / std::sqrt(w2);
    WakeUp();
}

void PhysEntity::ApplyImpulseAtPoint(const PhysVec3& impulse, const PhysVec3& point)
{
    if (!IsDynamic())
        return;
    m_linearVelocity += impulse * m_invMass;
    m_angularVelocity += physmath::Rotate(m_invInertiaWorld, (point - m_position).crossProduct(impulse));
    // Capped once both velocities have their share of the impulse.
    CapVelocities();
    WakeUp();
}
