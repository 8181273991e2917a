// Crash and recovery: a damaged car hands itself to its rigid body, which is
// released and launched by the crash kind and tumbles in the physics world
// while the car copies its pose; when the respawn countdown runs out the body
// is parked again and the car waits at its respawn point for its owner. The
// per-frame upkeep also decays the wall-scrape meter, ages the recent
// contacts and clears the frame's hit bits.
#include <cmath>

#include "Network/MpManager.h"
#include "Physics/Collisions/PhysEntity.h"
#include "application/GameUtils.h"
#include "cars/CarPhysics.h"

using zorvex::core::vector3df;

namespace {

constexpr std::uint32_t kCrashedBit = 0x2000;
constexpr std::uint32_t kRecoveryBit = 0x4000;
// Covers the low 13 bits, so the crashed and recovery bits just above outlive the clearing at the
// end of each frame.
constexpr std::uint32_t kFrameHitBits = 0x1FFF;
constexpr float kBodyInvMass = 0.1f;

bool IsParked(const PhysEntity* body) { return (body->m_flags & PHYS_ENTITY_DRIVEN) != 0; }

void Stop(PhysEntity* body) {
    body->SetLinearVelocity(PhysVec3(0, 0, 0));
    body->SetAngularVelocity(PhysVec3(0, 0, 0));
}

void Lift(PhysEntity* body, float height) { body->SetPosition(body->GetPosition() + PhysVec3(0, height, 0)); }

void SetDamping(PhysEntity* body, float linear, float angular) {
    body->m_linearDamping = linear;
    body->m_angularDamping = angular;
}

// A rotation about +Y by `angle` radians, as the body's rotation matrix.
PhysMat4 YawMatrix(float angle) {
    PhysQuat q;
    q.fromAngleAxis(angle, PhysVec3(0, 1, 0));
    PhysMat4 m = q.getMatrix();
    m.setTranslation(PhysVec3(0, 0, 0));
    return m;
}

} // namespace

PhysMat4 CarBodyYaw(float heading) { return YawMatrix(-heading); }

// Entering crash mode sets just the bit, as StartCrash releases the body itself. Leaving it also
// clears the damage state and parks the body.
void CarPhysics::SetCrashMode(bool crashed) {
    if (crashed) {
        m_damageFlags |= kCrashedBit;
        return;
    }
    SetDamageState(0, false);
    m_damageFlags &= ~kCrashedBit;
    PhysEntity* body = GetCollisionBody();
    // A body that is already parked keeps its shape; the exchange below has to pair with the one
    // made at release.
    if (!body || IsParked(body)) return;
    if (!IsTrafficCar()) {
        m_respawnTimer = 2.0f;
        m_respawnFrames = 0;
        m_respawnTimer2 = -1.0f;
    }
    body->m_flags |= PHYS_ENTITY_DRIVEN;
    ExchangeCollisionShape(body);
    body->SetInvMass(kBodyInvMass);
    Stop(body);
}

void CarPhysics::StartCrash() {
    // UpdateCrashState calls this on every update while the car is damaged; the guard makes the
    // launch happen once per crash.
    if (IsCrashed()) return;
    m_airTime = 0;
    m_angularVelocity.set(0, 0, 0);
    m_slowSpinCrash = false;
    m_carPartsState = 0;
    SetCrashMode(true);
    PhysEntity* body = GetCollisionBody();
    if (!body || !IsParked(body)) return;

    body->m_flags &= static_cast<u16>(~(PHYS_ENTITY_DRIVEN | PHYS_ENTITY_INACTIVE));
    ExchangeCollisionShape(body);
    body->SetInvMass(kBodyInvMass);
    // Only the heading is carried over, not pitch or roll. The half metre of lift is taken off
    // again by StepWhileCrashed, so the drawn car doesn't jump.
    body->SetPositionAndRotation(m_position + vector3df(0, 0.5f, 0), CarBodyYaw(m_box.GetRotation().Y));
    Stop(body);
    const PhysVec3 x = physmath::Axis(body->GetRotation(), 0);
    const PhysVec3 z = physmath::Axis(body->GetRotation(), 2);

    const vector3df& d = m_crashDirection;
    const vector3df& p = m_crashPoint;
    const float s = m_crashSpeed;
    const bool local = IsLocalPlayer();
    switch (m_crashKind) {
    case 1: {
        Lift(body, 0.4f);
        const float along = z.dotProduct(d);
        // Removes the part of the car's z axis that points along the hit direction, leaving the
        // slide along the surface. A square hit leaves no slide but the strongest spin; a glancing
        // one keeps the slide. At speed 20 the slide is at most 6, with 1 downwards.
        vector3df h = z - d * along;
        h.Y = 0.0f;
        body->SetLinearVelocity(h * (0.3f * s) + vector3df(0, -1, 0) * (0.05f * s));
        body->ApplyImpulseAtPoint(d * RandomFloat(-20.0f, 20.0f), p);
        body->ApplyAngularImpulse(z.crossProduct(d).crossProduct(x) * (std::fabs(along) * s * 4.0f));
        if (!local) {
            SetDamping(body, 0.999f, 0.999f);
            // Replaces the linear velocity built above but keeps the spin, so it has to come after
            // the impulses.
            body->SetLinearVelocity(d * 50.0f);
        }
        // Measured last, once all the spin has been applied.
        m_slowSpinCrash = body->GetAngularVelocity().getLength() < 5.0f;
        break;
    }
    case 2:
        Lift(body, 0.2f);
        body->ApplyImpulseAtPoint(d * 15.0f, p);
        body->ApplyAngularImpulse(x * 70.0f);
        break;
    case 3: {
        Lift(body, 0.2f);
        SetDamping(body, 0.999f, 0.99f);
        body->m_maxLinearSpeed = 100.0f;
        body->m_maxAngularSpeed = 10.0f;
        body->m_gravity = PhysVec3(0, -50.0f, 0);
        vector3df push = (d + x) * 40.0f;
        // Flattened so that the impulse throws the car sideways without lifting it.
        push.Y = 0.0f;
        body->ApplyImpulseAtPoint(push, p);
        break;
    }
    case 6: {
        Lift(body, 0.4f);
        // Lets the roll about z go to either side at random.
        const float sign = RandomInt(-50, 50) >= 0 ? 1.0f : -1.0f;
        body->ApplyAngularImpulse(z * (50.0f * sign) + x * 10.0f);
        if (!local) SetDamping(body, 0.9f, 0.9f);
        break;
    }
    default:
        // Kind 4 and any other: released at rest.
        break;
    }
}

void CarPhysics::UpdateCrashState(int dtMs) {
    if (IsDamaged()) {
        m_scrapeMeter = 0.0f;
        m_lastImpactSeverity = 0.0f;
        StartCrash();
    }
    if (IsCrashed() && m_respawnCountdown > 0) {
        m_respawnCountdown -= dtMs;
        if (m_respawnCountdown <= 0) {
            // Leaving crash mode also resets the damage state, so the next update doesn't start
            // the crash again. The body is parked before the car moves to its respawn point.
            SetCrashMode(false);
            m_respawnCountdown = 0;
            m_carHitScore = 0.0f;
            m_damageFlags |= kRecoveryBit;
            SetPosition(m_respawnPosition);
        }
    }
    // Must come before the hit bits are cleared: OnCarContact compares against this copy to tell a
    // new touch from a held one.
    m_prevDamageFlags = m_damageFlags;
    if (m_scrapeMeter > 0.0f && m_lastContactTime > (m_isLocalHuman ? 800 : 700)) {
        // A 20 ms frame takes 1.4 off the local human's meter and 0.3 off another car's, once
        // contact has been absent long enough.
        m_scrapeMeter -= static_cast<float>(m_frameTimeMs) * (m_isLocalHuman ? 0.07f : 0.015f);
        if (m_scrapeMeter < 0.0f) m_scrapeMeter = 0.0f;
    }
    for (auto it = m_recentContacts.begin(); it != m_recentContacts.end();) {
        // The age is tested before it is raised, so an entry that reaches 1500 goes on the
        // following update. erase returns the next entry, so that branch must not advance.
        if (it->second <= 1499) {
            it->second += m_frameTimeMs;
            ++it;
        } else {
            it = m_recentContacts.erase(it);
        }
    }
    m_damageFlags &= ~kFrameHitBits;
}

void CarPhysics::StepWhileCrashed(int /*dtMs*/, bool /*isHuman*/) {
    if (PhysEntity* body = GetCollisionBody()) {
        const PhysMat4& rotation = body->GetRotation();
        // Undoes the release lift along the body's own up axis, so the offset stays right while
        // the car tumbles.
        m_position = body->GetPosition() - physmath::Axis(rotation, 1) * 0.5f;
        SetOrientation(PhysQuat(rotation));
    }
    // Keeps the last non-zero frame time through a paused frame.
    if (m_frameTime > 0.0f) m_frameTime2 = m_frameTime;
    MpManager* mp = MpManager::GetInstance();
    // Once a remote car is no longer reported crashed, its countdown is cut to 1, and
    // UpdateCrashState ends the crash at its next step. Countdowns of 1 or less stay as they are.
    if (mp && mp->IsMultiplayer() && !m_remoteCrashed && m_respawnCountdown > 1 && !IsLocalPlayer())
        m_respawnCountdown = 1;
}
