/*
 * Moves one rigid body through a step, decides when it may sleep, and answers rays against its
 * shape. ApplyForces turns the gathered force and torque into velocity and Integrate turns
 * velocity into a pose, so they must run in that order for a force to act in the same step.
 * Whatever changes the pose must also refresh the world inverse inertia and the bounding box,
 * since both derive from it and the ray tests reject by the box first. The pose setters also clear
 * the sleep flag.
 */
#include "Physics/Collisions/PhysBody.h"

#include "Physics/Collisions/PhysShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"

PhysBody::PhysBody()
{
    m_kind = 0;
}

PhysBody::~PhysBody()
{
    delete m_shape;
    m_shape = nullptr;
}

void PhysBody::Draw()
{
    if (m_sceneNode && (m_flags & PHYS_ENTITY_SYNC_NODE))
    {
        // The node's absolute transform is rebuilt from the body's pose before Render, so it is
        // drawn where the body is now.
        m_sceneNode->SetPosition(m_position);
        m_sceneNode->SetRotation(PhysQuat(m_rotation));
        m_sceneNode->UpdateAbsolutePosition();
        m_sceneNode->Render();
    }
    PhysWorld* world = PhysWorld::GetInstance();
    if (world && world->m_debugDraw == 1 && m_shape)
    {
        u32 colour = 0xFFFFFFFF;
        if (m_flags & PHYS_ENTITY_FLOOR)
            colour = 0xFF00FF00;
        else if (m_flags & PHYS_ENTITY_WALL)
            colour = 0xFFFF0000;
        else if (m_flags & PHYS_ENTITY_LOD_LOW)
            colour = 0xFF0000FF;
        m_shape->Draw(m_position, m_rotation, colour);
        if (GetPhysHooks().drawBox)
            GetPhysHooks().drawBox(m_aabb, (m_flags & PHYS_ENTITY_ASLEEP) ? 0xFF808080 : 0xFFFFFF00);
    }
}

void PhysBody::ApplyForces(f32 dt)
{
    if (!IsDynamic())
        return;
    // Gravity is added as an acceleration, independent of mass, while the force is scaled by the
    // inverse mass.
    m_linearVelocity += (m_gravity + m_force * m_invMass) * dt;
    m_angularVelocity += physmath::Rotate(m_invInertiaWorld, m_torque * dt);
    // The accumulators last for one step; a lasting force must be added again before each call.
    m_force = PhysVec3(0, 0, 0);
    m_torque = PhysVec3(0, 0, 0);
    CapVelocities();
}

void PhysBody::Integrate(f32 dt)
{
    if (!IsDynamic())
        return;
    CapVelocities();
    m_linearVelocity += m_angularVelocity.crossProduct(m_linearVelocity) * (m_velocityTurn * dt);
    // Raising to the power dt makes damping independent of the step length: with damping 0.5, one
    // step of 1 s halves the velocity, and two of 0.5 s scale it by about 0.707 each, again a
    // half. Damping above 1 would give NaN for fractional dt.
    m_linearVelocity *= std::pow(1.0f - m_linearDamping, dt);
    m_angularVelocity *= std::pow(1.0f - m_angularDamping, dt);
    m_position += m_linearVelocity * dt;

    // First-order rotation update by the negated pure quaternion of the
    // angular velocity (the engine's matrices of quaternions are the
    // transposed rotations, so this turns the body in the sense of w x r).
    PhysQuat q(m_rotation);
    const PhysQuat p(-m_angularVelocity.X, -m_angularVelocity.Y, -m_angularVelocity.Z, 0.0f);
    q = q + (p * q) * (0.5f * dt);
    // The first-order update changes the quaternion's length, so without this the matrix would
    // drift away from a pure rotation.
    q.normalize();
    m_rotation = q.getMatrix();

    m_invInertiaWorld = physmath::Conjugate(m_rotation, m_invInertiaLocal);
    PHYS_ASSERT(m_shape);
    m_shape->GetAABB(m_aabb, m_position, m_rotation);
}

void PhysBody::UpdateSleep(f32 dt)
{
    if (m_flags & (PHYS_ENTITY_STATIC | PHYS_ENTITY_INACTIVE))
    {
        m_sleepIslandSize = 0;
        m_flags |= PHYS_ENTITY_ASLEEP;
        return;
    }
    // Driven bodies stay awake however still they are. Like the other early returns, this leaves
    // m_sleepStep unchanged.
    if (m_flags & PHYS_ENTITY_DRIVEN)
    {
        m_sleepIslandSize = 0;
        m_flags &= ~PHYS_ENTITY_ASLEEP;
        return;
    }
    if (m_sleepIslandSize != 0)
    {
        RestartStillness();
        m_sleepIslandSize = 0;
        m_flags &= ~PHYS_ENTITY_ASLEEP;
        return;
    }
    if ((m_sleepStep & 3) == 0)
    {
        // The limits are squared distances, scaled by (30 * dt) squared: at dt = 1/30 the factor
        // is 1, at 1/60 it is 0.25, so half the step allows half the movement.
        const f32 f = 900.0f * dt * dt;
        bool still = (m_position - m_savedPosition).getLengthSQ() <= m_sleepLinear * f;
        for (int i = 0; still && i < 3; ++i)
            still = (physmath::Axis(m_rotation, i) - physmath::Axis(m_savedRotation, i)).getLengthSQ() <= m_sleepAngular * f;
        if (still)
        {
            m_stillCount = (m_stillCount + 1) & 15;
            // Only every fourth counted call checks, so from a count of zero the fifth still check
            // comes 16 calls after the first. Velocities are not cleared here; SetIslandAsleep
            // does that.
            if (m_stillCount > 4)
            {
                m_savedPosition = m_position;
                m_savedRotation = m_rotation;
                m_stillCount = 0;
                m_sleepIslandSize = 0;
                m_flags |= PHYS_ENTITY_ASLEEP;
            }
        }
        else
        {
            RestartStillness();
            m_sleepIslandSize = 0;
            m_flags &= ~PHYS_ENTITY_ASLEEP;
        }
    }
    ++m_sleepStep;
}

void PhysBody::SetIslandAsleep(u16 islandSize)
{
    // The first call stops the body and records the island's size. Repeating that size changes
    // nothing, but another one wakes the body: 3, 3, 4 stops it, keeps it, then wakes it, because
    // the island has changed.
    if (m_sleepIslandSize == 0)
    {
        m_linearVelocity = PhysVec3(0, 0, 0);
        m_angularVelocity = PhysVec3(0, 0, 0);
        m_sleepIslandSize = islandSize;
    }
    else if (m_sleepIslandSize != islandSize)
    {
        RestartStillness();
        m_sleepIslandSize = 0;
        m_flags &= ~PHYS_ENTITY_ASLEEP;
    }
}

void PhysBody::WakeUp()
{
    if (m_flags & PHYS_ENTITY_STATIC)
        return;
    RestartStillness();
    m_sleepIslandSize = 0;
    m_flags &= ~PHYS_ENTITY_ASLEEP;
}

void PhysBody::AddShape(PhysShape* shape)
{
    PHYS_ASSERT_MSG(shape, "m_shape");
    // The body owns the shape from here on and deletes it in its destructor.
    m_shape = shape;
    m_shape->GetAABB(m_aabb, m_position, m_rotation);
}

void PhysBody::SetPosition(const PhysVec3& position)
{
    // A position within the tolerance is dropped entirely, so setting the same place every frame
    // neither rebuilds the box nor wakes the body.
    if (physmath::NearlyEqual(position, m_position))
        return;
    m_position = position;
    if (m_shape)
        m_shape->GetAABB(m_aabb, m_position, m_rotation);
    m_flags &= ~PHYS_ENTITY_ASLEEP;
}

void PhysBody::SetRotation(const PhysMat4& rot)
{
    PHYS_ASSERT_MSG(physmath::IsOrthoNormal(rot), "IsOrthoNormal(rot)");
    if (physmath::SameRotation(rot, m_rotation))
        return;
    m_rotation = rot;
    m_invInertiaWorld = physmath::Conjugate(m_rotation, m_invInertiaLocal);
    if (m_shape)
        m_shape->GetAABB(m_aabb, m_position, m_rotation);
    m_flags &= ~PHYS_ENTITY_ASLEEP;
}

void PhysBody::SetPositionAndRotation(const PhysVec3& position, const PhysMat4& rot)
{
    SetPose(position, rot, false);
}

void PhysBody::SetPositionAndRotation2(const PhysVec3& position, const PhysMat4& rot)
{
    SetPose(position, rot, true);
}

void PhysBody::SetPose(const PhysVec3& position, const PhysMat4& rot, bool shapeBox2)
{
    PHYS_ASSERT_MSG(physmath::IsOrthoNormal(rot), "IsOrthoNormal(rot)");
    // Both parts must be unchanged to return early; a change in either rebuilds inertia and box.
    if (physmath::NearlyEqual(position, m_position) && physmath::SameRotation(rot, m_rotation))
        return;
    m_position = position;
    m_rotation = rot;
    m_invInertiaWorld = physmath::Conjugate(m_rotation, m_invInertiaLocal);
    if (m_shape)
    {
        if (shapeBox2)
            m_shape->GetAABB2(m_aabb, m_position, m_rotation);
        else
            m_shape->GetAABB(m_aabb, m_position, m_rotation);
    }
    m_flags &= ~PHYS_ENTITY_ASLEEP;
}

void PhysBody::SetMeshShape(PhysShape* shape)
{
    m_shape = shape;
    // This far-off pose differs from any ordinary one, so the next SetPose cannot return early as
    // unchanged and will compute the box, which is not done here. Position and rotation should be
    // set together, or the box is built from a half-valid pose.
    m_position = PhysVec3(1e9f, 1e9f, 1e9f);
    m_rotation = physmath::Zero();
    m_rotation[0] = m_rotation[5] = m_rotation[10] = 1e9f;
    m_rotation[15] = 1e9f;
}

void PhysBody::UpdateShapeTransform()
{
    if (m_shape)
        m_shape->GetAABB2(m_aabb, m_position, m_rotation);
}

bool PhysBody::CastShape(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, f32 best, PhysRayHit& local)
{
    if (!m_shape || !physmath::IsValid(m_aabb))
        return false;
    f32 t = 0.0f;
    // The box is a cheap first test, and its entry distance already rules out bodies beyond the
    // limit or the best hit. A tie with the best is rejected too.
    if (!RayIntersectsBox(start, direction, m_aabb, t) || t > maxDistance || !(t < best))
        return false;
    local.Reset();
    if (!m_shape->RayCast(start, direction, local, m_position, m_rotation))
        return false;
    // The shape can lie deeper than its box: with a best of 10, a box entered at 6 passes, but a
    // surface at 12 is rejected here.
    if (local.distance > maxDistance || !(local.distance < best))
        return false;
    local.entity = this;
    return true;
}

bool PhysBody::RayCast(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysRayHit& hit)
{
    PhysRayHit local;
    // The distance already in `hit` is the one to beat, so the caller must initialise it; passing
    // one record over many bodies leaves the nearest hit. On a miss it stays untouched.
    if (!CastShape(start, direction, maxDistance, hit.distance, local))
        return false;
    hit = local;
    return true;
}

bool PhysBody::RayCastAll(const PhysVec3& start, const PhysVec3& direction, f32 maxDistance, PhysList<PhysRayHit>& hits)
{
    PhysRayHit local;
    // The huge best distance leaves maxDistance as the working limit, so farther hits are kept as
    // well, appended in call order rather than sorted.
    if (!CastShape(start, direction, maxDistance, PHYS_FAR * 10.0f, local))
        return false;
    hits.Append(local);
    return true;
}
