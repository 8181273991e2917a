// The car's per-frame step: which variant runs (network-driven, drifting,
// normal, traffic), the driving model that sums the axle forces into a change
// of the local velocity and the yaw rate, and the contact stage that moves the
// car in the world, holds it out of the walls, sets it on the ground and tests
// the crash slots.
#include <cmath>

#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "world/TrackScene.h"
#include "application/Game.h"
#include "cars/CarMath.h"
#include "cars/CarPhysics.h"
#include "world/CarCrashingObjectSlot.h"

using carmath::kPi;
using carmath::Sign;
using zorvex::core::vector3df;

namespace {

constexpr float kMaxYawRate = 5.5850534f;  // 320 degrees per second

bool IsFinite(const vector3df& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

// Takes from the force x what the resistance d may take without pushing the
// axle past standstill (s: the force that stops half the car in the frame).
void ClampResistance(vector3df& x, const vector3df& stop, const vector3df& d) {
    // s adds the axle's own force to the one that would stop the car, so its sign is the direction
    // the resistance works against. With stop 10, x 20 and d 50, s is 30 and x becomes -10, which
    // just cancels stop; taking the full 50 would throw the car backwards.
    const vector3df s = stop + x;
    const float dx = Sign(s.X) * std::fmin(std::fabs(s.X), std::fabs(d.X));
    const float dz = Sign(s.Z) * std::fmin(std::fabs(s.Z), std::fabs(d.Z));
    x.X -= dx;
    x.Z -= dz;
}

} // namespace

TrackScene* CarPhysics::CurrentTrackScene() {
    Game* game = Game::GetInstance();
    GameScene* scene = game ? game->GetScene() : nullptr;
    return scene && scene->IsTrackScene() ? static_cast<TrackScene*>(scene) : nullptr;
}

void CarPhysics::AdvanceRespawnCountdown() {
    // A negative timer means no countdown is running. The second timer has no end test of its own
    // and halts together with the first.
    if (m_respawnTimer < 0.0f) return;
    ++m_respawnFrames;
    m_respawnTimer -= m_frameTime;
    m_respawnTimer2 -= m_frameTime;
}

// Outside multiplayer this holds for every car. In multiplayer a remote car is driven elsewhere,
// and an AI car is driven only on the server.
bool CarPhysics::IsDrivenHere() const {
    MpManager* mp = MpManager::GetInstance();
    if (!mp || !mp->IsMultiplayer()) return true;
    return !(m_controllerType == kRemote || (m_controllerType == kAI && !mp->IsServer()));
}

void CarPhysics::DecaySpin(int dtMs) {
    m_hitTime += dtMs;
    // Raising to the frame time keeps the decay independent of the frame rate: about a tenth is
    // left after half a second, a hundredth after one.
    if (std::fabs(m_spinRate) > 0.001f) m_spinRate *= std::pow(0.00999999f, m_frameTime);
    else m_spinRate = 0.0f;
}

// A car driven elsewhere takes its network position and skips the driving model, a drifting car
// goes to StepDrifting, and the others test for drift entry before they run the model. Each path
// ends in a contact stage.
void CarPhysics::Step(int dtMs, bool isLocalHuman) {
    m_isLocalHuman = isLocalHuman;
    // RunDrivingModel divides by the frame time, so an empty frame has to end here.
    if (dtMs == 0) return;

    // A car another machine drives follows the network once the start is
    // synchronised.
    MpRaceManager* race = IsDrivenHere() ? nullptr : GetRaceManager();
    if (race && race->raceStarted) {
        const vector3df position = race->GetNetworkPosition(m_carId);
        // A broken report leaves the car where it is.
        if (IsFinite(position)) SetPosition(position);
        SetTimeStep(dtMs);
        AdvanceRespawnCountdown();
        UpdateRemoteContacts();
        return;
    }

    m_prevContactEvents = m_contactEvents;
    m_contactEvents = 0;
    if (IsPlayerDrifting()) {
        StepDrifting(dtMs, isLocalHuman);
        return;
    }

    ResetDriftState(true);
    const bool oil = (m_stateFlags & 0x2000) != 0;
    const bool entry = m_speedKmh > 50.0f && (m_brake > 0.0f || oil) && isLocalHuman && m_controllerType == kPlayer &&
                       !m_failedDrift && m_activeBonus != 6 && !IsDragRace();
    if (entry) {
        // The drift time restarts only while 0x80000 is clear, so frames that keep the entry
        // condition after it is set do not reset it. On oil the fixed 0.26 passes the 0.25 test
        // below without any steering.
        if (!(m_stateFlags & 0x80000)) m_driftTime = 0;
        const float ratio = oil ? 0.26f : GetSteerRatio();
        m_oilSpinLatch = true;
        if (ratio > 0.25f) m_stateFlags |= 0x80000u | 0x40000u;
    } else if (m_brake <= 0.0f && (m_stateFlags & 0x80000)) {
        m_stateFlags &= ~0x80000u;
    }

    SetTimeStep(dtMs);
    AdvanceRespawnCountdown();
    RunDrivingModel(dtMs, false);
    UpdateContacts(dtMs);
}

void CarPhysics::StepDrifting(int dtMs, bool isLocalHuman) {
    m_isLocalHuman = isLocalHuman;
    if (dtMs == 0) return;
    // Zero marks a drift that has not begun; the steering angle at this moment then decides its
    // side.
    if (m_driftDirection == 0.0f) {
        m_driftDirection = Sign(GetSteerAngle());
        m_driftTime = 0;
        m_driftKick = true;
    }
    SetTimeStep(dtMs);
    RunDrivingModel(dtMs, true);
    // These two run before UpdateContacts, which turns the local velocity into the world velocity,
    // so a change they make to it counts in this frame.
    EndClosedDrift();
    ApplyFailedDriftSpeed();
    UpdateContacts(dtMs);
}

void CarPhysics::RunDrivingModel(int dtMs, bool drifting) {
    if (m_gear == -1) m_gear = 1;
    if (m_inputFlags & INPUT_REVERSE) m_stateFlags |= 0x8000u;
    else m_stateFlags &= ~0x8000u;

    UpdateWheelLoads(false);
    UpdateSurfaces();
    UpdateEngine();
    UpdateResistances();
    UpdateDrive();

    const float s = std::fmax(std::fabs(m_speedKmh), std::fabs(m_wheelSpeed));
    // The entry frame arrives with drifting false although Step may just have set the drift bits,
    // so both are asked. Otherwise forward speed above 30 km/h turns dynamically; slower or
    // reversing cars turn kinematically.
    if (drifting || IsPlayerDrifting()) TurnDrifting();
    else if ((s >= 2.0f || HasStateBits3()) && m_speedKmh > 30.0f) TurnDynamic();
    else TurnKinematic();

    m_frontAxleForce = (m_frontDriveForce - m_frontSideForce) + m_frontRollForce + m_frontGravity + m_frontTrackForce;
    m_rearAxleForce = (m_rearDriveForce - m_rearSideForce) + m_rearRollForce + m_rearGravity + m_rearTrackForce;

    ApplyTractionLimit();
    DecaySpin(dtMs);

    const float mass = Param(carparam::Mass);
    // Half the car's momentum spread over the frame: mass 1000 at speed 2 in 0.02 s gives 50000
    // for each axle.
    const vector3df stop = m_localVelocity * 0.5f * mass / m_frameTime;
    const vector3df resistance = (m_airDrag + m_rollingResistance) * 0.5f;
    ClampResistance(m_frontAxleForce, stop, resistance);
    ClampResistance(m_rearAxleForce, stop, resistance);

    // Car data without a body give no yaw inertia: the yaw is then the turn's.
    const float yawChange =
        m_yawInertia > 0.0f ? (m_frontAxleDistance * m_frontAxleForce.X - m_rearAxleDistance * m_rearAxleForce.X) /
                                  m_yawInertia * m_frameTime
                            : 0.0f;
    if (drifting) {
        // In a drift the yaw rate is the one the drift turn set.
        UpdateDriftAngle(dtMs);
        m_driftTime += dtMs;
        CheckDriftExit();
    } else {
        m_yawRate += yawChange;
        // A drift that has nearly stopped turning ends straight. The sideways forces go as well as
        // the sideways speed, because they are added to the velocity further down and would bring
        // it back.
        if ((m_stateFlags & 0x40000) && std::fabs(m_yawRate) < 0.05f && m_driftTime > 850) {
            m_stateFlags &= ~0x40000u;
            m_yawRate = 0.0f;
            m_frontAxleForce.X = 0.0f;
            m_rearAxleForce.X = 0.0f;
            m_localVelocity.X = 0.0f;
        }
    }

    if (std::fabs(m_speedKmh) <= 1e-6f) m_yawRate = 0.0f;
    if (!drifting && IsPlayerDrifting()) m_yawStep = m_yawRate * m_frameTime;

    m_frontAxleForce /= mass;
    m_rearAxleForce /= mass;
    vector3df a = m_frontAxleForce + m_rearAxleForce;
    a.X *= m_rollCos;
    a *= m_frameTime;

    // In a forward gear a slowing force may bring the car to rest but not push it backwards. A
    // change of -0.5 at speed 0.3 is cut to -0.3 and the sideways motion is dropped, so the car
    // stands. Gear 0 mirrors this below.
    if (m_gear >= 1 && a.Z < 0.0f) {
        if (m_localVelocity.Z >= 0.0f) {
            const float limited = -std::fmin(std::fabs(a.Z), std::fabs(m_localVelocity.Z));
            if (limited != a.Z) {
                a.X = 0.0f;
                m_localVelocity.X = 0.0f;
            }
            a.Z = limited;
        } else {
            a.set(0.0f, 0.0f, 0.0f);
        }
    } else if (m_gear == 0 && a.Z >= 0.0f) {
        if (m_localVelocity.Z >= 0.0f) {
            a.set(0.0f, 0.0f, 0.0f);
        } else {
            const float limited = std::fmin(std::fabs(a.Z), std::fabs(m_localVelocity.Z));
            if (limited != a.Z) {
                a.X = 0.0f;
                m_localVelocity.X = 0.0f;
            }
            a.Z = limited;
        }
    }

    m_localVelocity += a;
    if (!drifting && IsPlayerDrifting()) {
        // On the entry frame the nose turns by m_yawStep while the motion keeps its course, so
        // forward speed shows up as sideways speed: at 20, a step of 0.05 gives about -1. The
        // sideways part is held to half the forward one.
        const float c = std::cos(m_yawStep);
        const float sn = std::sin(m_yawStep);
        const float x = m_localVelocity.X;
        const float z = m_localVelocity.Z;
        m_localVelocity.Z = z * c;
        m_localVelocity.X = x * c - z * sn;
        const float half = 0.5f * std::fabs(m_localVelocity.Z);
        if (std::fabs(m_localVelocity.X) > half) m_localVelocity.X = Sign(m_localVelocity.X) * half;
    }

    // Only a change of slope costs speed: on a steady slope the factor is 1, and a change of 0.1
    // rad keeps 99.5 percent.
    m_localVelocity.Z *= std::cos(m_prevPitch - m_pitch);
}

// The driving model does not run here, so the contact stage moves the car with the local velocity
// and yaw rate it already holds.
void CarPhysics::StepTraffic(int dtMs, bool isLocalHuman) {
    m_isLocalHuman = isLocalHuman;
    if (dtMs == 0) return;
    SetTimeStep(dtMs);
    AdvanceRespawnCountdown();
    UpdateWheelLoads(true);
    DecaySpin(dtMs);
    UpdateContacts(dtMs);
}

void CarPhysics::UpdateContacts(int dtMs) {
    m_useCollisionTransform = true;
    SetVelocity(RotateVector(m_localVelocity));
    bool cornerHit = false;
    // Probed after the world velocity is set and before Integrate moves the car; the wall stage
    // below needs both results.
    const bool fast = ProbeLongStep(cornerHit);

    float w = carmath::Hold(m_yawRate, -kMaxYawRate, kMaxYawRate);
    if (IsPlayerDrifting() && IsCounterSteering()) w = 0.0f;
    AddAngularVelocity(0.0f, w, 0.0f, false);
    Integrate();

    m_box.SetExtraRotation(vector3df(0.0f, -m_driftAngle * kPi / 180.0f, 0.0f));
    const vector3df back = RotateVector(vector3df(0.0f, 0.0f, -1.0f));
    // Measured against the backward axis and negated, so driving forwards is positive; 10 m/s
    // reads 36 km/h.
    m_speedKmh = -3.6f * GetTotalVelocity().dotProduct(back);
    // This height is the one from the last ground follow. TestCollision below refreshes
    // m_avgWheelHeight through FollowGround, which is why the height is set a second time.
    SetPosition(vector3df(m_position.X, m_avgWheelHeight, m_position.Z));

    // Once the drift bit is gone, the angle left over is folded into the real heading and then
    // cleared, so it is not applied twice.
    if (!(m_stateFlags & 0x40000) && IsPlayerControlled() && m_driftAngle != 0.0f) {
        vector3df heading = m_rotation - vector3df(0.0f, m_driftAngle * kPi / 180.0f, 0.0f);
        SetPhysicRotation(heading, true);
        m_driftAngle = 0.0f;
    }

    UpdateWallContacts(fast, cornerHit);

    TestCollision(false, false);
    SetPosition(vector3df(m_position.X, m_avgWheelHeight, m_position.Z));

    if (m_isLocalHuman) {
        // The floor's shift since the stored transform carries the car along. The new transform is
        // stored even after a large jump, so the next frame measures from the new floor.
        const vector3df t = m_collisionTransform.getTranslation();
        const vector3df before = m_auxTransform.getTranslation();
        const float dx = t.X - before.X;
        const float dz = t.Z - before.Z;
        if (std::fabs(dx) > 0.0f || std::fabs(dz) > 0.0f) {
            // A jump this large is a different floor, not a moving one.
            if (std::fabs(dx) < 500.0f && std::fabs(dz) < 500.0f)
                SetPosition(vector3df(m_position.X + dx, m_position.Y, m_position.Z + dz));
            m_auxTransform = m_collisionTransform;
        }
    }

    UpdateBodyAttitude();
    // Set after TestCollision, so FollowGround has worked with the previous step's time. A zero
    // time is not stored.
    if (m_frameTime > 0.0f) m_frameTime2 = m_frameTime;

    const bool brake = (m_inputFlags & INPUT_BRAKE) != 0;
    // Standing on the brake, or throttle with 0x8000 set, counts as stuck after 500 ms; rolling
    // backwards on the brake needs 1500 ms. Both cases share one timer, which any other state
    // resets.
    if ((m_wheelSpeed < 1.0f && std::fabs(m_speedKmh) < 1.0f && brake) ||
        ((m_stateFlags & 0x8000) && m_throttle > 0.0f)) {
        m_stuckTime += dtMs;
        m_stuck = m_stuckTime >= 500;
    } else if (m_wheelSpeed < 0.0f && m_speedKmh < 0.0f && brake) {
        m_stuckTime += dtMs;
        m_stuck = m_stuckTime >= 1500;
    } else {
        m_stuck = false;
        m_stuckTime = 0;
    }

    if (TrackScene* track = CurrentTrackScene()) {
        // The loop does not stop at the first hit: with the car inside two slots, the later one
        // decides the crash direction.
        for (int i = 0; i < 5; ++i) {
            CarCrashingObjectSlot* slot = track->GetCrashSlot(i);
            if (!slot || !slot->active || !slot->IsCarInside(this)) continue;
            SetDamageState(1, true);
            m_crashKind = 2;
            m_crashPoint = m_position;
            vector3df direction = slot->position - m_position;
            m_crashDirection = direction.normalize();
            m_crashSeverity = 0.0f;
            m_crashSpeed = m_localVelocity.Z;
        }
    }
}

// There is no Integrate here, since Step has already taken the position from the network. A broken
// velocity report leaves the last velocity in place.
void CarPhysics::UpdateRemoteContacts() {
    MpRaceManager* race = GetRaceManager();
    const vector3df velocity = race ? race->MP_GetVelocity(m_carId) : vector3df();
    if (IsFinite(velocity)) m_velocity = velocity;
    bool cornerHit = false;
    const bool fast = ProbeLongStep(cornerHit);
    UpdateWallContacts(fast, cornerHit);
    if (m_frameTime > 0.0f) m_frameTime2 = m_frameTime;
    TestCollision(true, false);
    // Only a car within 2 units of its wheel height is set on the ground; one reported further off
    // keeps its network height.
    if (std::fabs(m_position.Y - m_avgWheelHeight) < 2.0f)
        SetPosition(vector3df(m_position.X, m_avgWheelHeight, m_position.Z));
    // The car-versus-car test reads the footprint and the box where the
    // network put the car.
    UpdateFootprint();
    m_box.Update();
    if (!IsCrashed() && m_remoteCrashed) {
        SetDamageState(1, true);
        m_crashKind = 6;
    }
}

bool CarPhysics::ProbeLongStep(bool& cornerHit) {
    // A step longer than the car itself could pass through a wall: the
    // corners are probed along it.
    vector3df displacement = GetFrameDisplacement();
    displacement.Y = 0.0f;
    // Only the horizontal part is measured, so a fall alone does not count as a long step.
    const bool fast = IsDisplacementBeyondBox(displacement);
    cornerHit = fast && ProbeCorners(displacement);
    return fast;
}

void CarPhysics::UpdateWallContacts(bool fast, bool cornerHit) {
    if (!m_wallCollisionEnabled) return;
    if (fast) {
        CollisionInfo contact = m_box.GetWallContact();
        OnCornerHit(cornerHit, contact);
    } else {
        ResolveWallContact(true);
    }
}
