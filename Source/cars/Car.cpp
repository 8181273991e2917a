/*
 * Turns the state of the car dynamics into what is seen of the car, and manages its controls,
 * timers and lap count. Update runs the timers and controls; after the physics step,
 * UpdateWheelVisuals sets the spin rates that a later Update integrates, and UpdateSceneNode
 * writes the pose to the scene node. The tilt and spring functions return extra body rotations,
 * which are not part of that pose. The controls pointer is shared with the dynamics, so both
 * copies must change together.
 */
#include "cars/Car.h"

#include <cmath>

#include "Network/MpManager.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysShape.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/CarMath.h"
#include "cars/PlayerCarControls.h"
#include "zorvex/scene/ISceneNode.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

quaternion AngleAxis(float angle, const vector3df& axis) {
    quaternion q;
    q.fromAngleAxis(angle, axis);
    return q;
}

const vector3df kAxisX(1, 0, 0);
const vector3df kAxisY(0, 1, 0);
const vector3df kAxisZ(0, 0, 1);

} // namespace

Car::Car(int carKind, int carIndex, GameScene* scene, int id, int controllerType, std::uint8_t upgradeLevel)
    : CarBase(id), CarPhysics(carIndex, controllerType, carKind, upgradeLevel, id) {
    m_playerControls = nullptr;
    m_scene = scene;
    m_bestLap = -1;
    m_visible = true;
    // Virtual calls made during construction run Car's own versions; an override in a derived
    // class is not reached from here.
    ResetTrackState();
    SetControllerType(controllerType);
    // Must be set before CreateCollisionBody, which marks the body as traffic when the kind is 1.
    m_carKind = carKind;
    m_pathNode = -1;
    SetSpline(0, false);
    m_mainSplineNode = -1;
    m_trackDistance = 0.0f;
    m_aiSteering = 0.0f;
    for (float& v : m_tiltState) v = 0.0f;
    m_shakeTimer = 0;
    m_laneOffset = 0.0f;
    // The drag lanes, hold times, lane cooldown and forced reposition are
    // cleared by the track reset above.
    m_collisionShape = nullptr;
    m_physBodyIndex = -1;
    // Comes last because it fills in the shape and body index that the lines above clear.
    CreateCollisionBody();
}

Car::~Car() {
    if (m_physBodyIndex >= 0) {
        // Only its own body: a world made after this car's has other bodies.
        PhysWorld* world = PhysWorld::GetInstance();
        PhysEntity* body = world ? world->GetBody(m_physBodyIndex) : nullptr;
        if (body && body->GetUserData() == this) world->RemoveBody(m_physBodyIndex);
        m_physBodyIndex = -1;
    }
    // ExchangeCollisionShape swaps this pointer with the body's shape, so it holds whichever of
    // the box and the compound is not on the body.
    delete m_collisionShape;
    m_collisionShape = nullptr;
    // The dynamics' destructor deletes the controls through its copy.
    m_playerControls = nullptr;
}

void Car::Update(int dtMs) {
    CarBase::UpdateWheelSpin(dtMs);
    // A zero step is not passed on, so the dynamics keep their previous time step.
    if (dtMs != 0) CarPhysics::SetTimeStep(dtMs);
    if (m_controllerType != kRemote && m_playerControls) m_playerControls->Update(dtMs);
    if (m_splineSwitchCooldown > 0) m_splineSwitchCooldown = std::max(0, m_splineSwitchCooldown - dtMs);
    // Unlike the cooldown above, this one runs on below zero: with 10 ms left and a 16 ms frame it
    // becomes -6, where the other stops at 0. Test it with <= 0, not == 0.
    m_laneChangeCooldown -= dtMs;
}

// The clock holds the remaining time negated: -1500 in it reads as 1500 ms left.
int Car::GetNoContactTime() const { return -m_noContactClock; }

// The skid the traction step finds: the front axle's skid intensity in
// percent, and the rear axle's for each rear wheel.
float Car::GetSlideValue() const { return 100.0f * m_frontSkid; }

float Car::GetRearSlip(int /*wheel*/) const { return m_rearSkid; }

void Car::UpdateWheelVisuals() {
    m_displayedSteerAngle = -GetSteerAngle();
    Game* game = Game::GetInstance();
    // A damaged car shows standing wheels. While the race is halted this is skipped, as
    // UpdateWheelSpin does not turn the wheels then anyway.
    if (m_damageState != 0 && !(game && game->IsRaceHalted())) {
        SetWheelSpinRates(0.0f, 0.0f);
        return;
    }
    const float radius = Param(carparam::WheelRadius);
    // Rim speed over radius gives radians per second: a speed of 20 on a radius of 0.4 is 50.
    const float front = m_frontWheelSpeed / radius;
    const float rear = m_rearWheelSpeed / radius;
    // Gear 0 turns the wheels backwards, and a negative wheel speed shows as a standing wheel in
    // any gear. A rate of 50 gives -50 in gear 0 and 50 otherwise; -50 gives 0 in both cases.
    const auto keep = [this](float v) {
        if (m_gear == 0) return v > 0.0f ? -v : 0.0f;
        return v > 0.0f ? v : 0.0f;
    };
    SetWheelSpinRates(keep(front), keep(rear));
}

// Changing between the four types that need controls keeps the existing object. Replay neither
// creates nor deletes one, so it keeps what the previous type left; any other type deletes it.
int Car::SetControllerType(int type) {
    m_controllerType = type;
    if (type == kPlayer || type == kAI || type == kRemote || type == kPresentation) {
        if (!m_playerControls) m_playerControls = new PlayerCarControls(this);
    } else if (type != kReplay) {
        delete m_playerControls;
        m_playerControls = nullptr;
    }
    // Refreshes the dynamics' copy. Left stale after the delete above, it would dangle and be
    // deleted again by the dynamics' destructor.
    m_controls = m_playerControls;
    return type;
}

void Car::EnableControls() {
    if (m_playerControls) m_playerControls->SetEnabled(true);
}

void Car::DisableControls() {
    if (m_playerControls) m_playerControls->SetEnabled(false);
}

void Car::ResetTrackState() {
    m_lap = 0;
    m_bestLap = -1;
    m_splineSwitchCooldown = 0;
    if (m_playerControls) m_playerControls->ResetBackUp();
    m_dragLane = -1;
    m_prevDragLane = -1;
    m_steerLeftHoldTime = 0;
    m_steerRightHoldTime = 0;
    m_laneChangeCooldown = 0;
    m_forceReposition = false;
    m_wrongWayTime = 0;
    m_respawnTimer = -1.0f;
    m_mainSplineNode = -1;
    m_checkpoint.Clear();
}

void Car::SetLap(int lap) {
    if (lap == m_lap) return;
    m_lap = lap;
    // m_bestLap is the highest lap finished, so driving back and forth over the line counts a lap
    // once. From the reset state, lap 1 is new and sets it to 0; going back to 0 and again to 1
    // reports repeats; lap 2 is new. m_lap is already updated when either hook runs.
    if (m_bestLap >= lap - 1) {
        OnLapRepeated();
    } else {
        m_bestLap = lap - 1;
        OnNewLap();
    }
}

void Car::PostStep(int dtMs) { UpdateCrashState(dtMs); }

void Car::SetVisible(bool visible) {
    m_visible = visible;
    if (zorvex::scene::ISceneNode* node = GetSceneNode()) node->setVisible(visible);
}

bool Car::IsLocalPlayer() {
    MpManager* mp = MpManager::GetInstance();
    if (mp && mp->IsMultiplayer()) return GetId() == mp->m_nPlayerIdx;
    // The traffic test keeps a traffic car with id 0 from passing as the player.
    return GetId() == 0 && !IsTrafficCar();
}

void Car::UpdateSceneNode(int /*dtMs*/) {
    if (m_controllerType == kPresentation) return;
    quaternion orientation;
    if (IsCrashed()) {
        orientation = m_orientation;
    } else {
        // The engine's angle-and-axis rotation turns the other way round from
        // the physic object's angles: they go in negated, so that the body
        // points where the dynamics head (and the ground attitude's pitch
        // and roll with it).
        vector3df angles = -m_rotation;
        // A replayed car keeps the pitch and roll of m_rotation; the others take theirs from the
        // ground attitude.
        if (m_controllerType != kReplay) {
            angles.X = -m_pitch;
            angles.Z = m_roll;
        }
        orientation = AngleAxis(angles.Y, kAxisY) * AngleAxis(angles.X, kAxisX) * AngleAxis(angles.Z, kAxisZ);
    }
    // The drift yaw, converted from degrees, is kept apart from the heading so that
    // GetBodyRotation can take it out again.
    m_visualRotation = AngleAxis(GetDriftAngle() * carmath::kPi / 180.0f, kAxisY);
    m_nodePosition = GetPosition();
    m_nodeRotation = orientation * m_visualRotation;
    if (zorvex::scene::ISceneNode* node = GetSceneNode()) {
        node->setRotation(m_nodeRotation);
        node->setPosition(m_nodePosition);
        node->updateAbsolutePosition(true);
    }
}

// The drift was multiplied in on the right, so its inverse on the right cancels it: (R * D) * D^-1
// = R. Changing the order in UpdateSceneNode means changing it here too.
quaternion Car::GetBodyRotation() {
    zorvex::scene::ISceneNode* node = GetSceneNode();
    quaternion inverse = m_visualRotation;
    inverse.makeInverse();
    return (node ? node->getRotation() : m_nodeRotation) * inverse;
}

// ---- body tilt and shake ---------------------------------------------------------

namespace {

// Indexes into m_tiltState; kSpare holds a place so that the later ones keep their positions.
enum TiltWord { kLongTerm, kLatTerm, kLongRate, kSpare, kTiltPitch, kTiltRoll, kShakePitch, kShakeRoll };

constexpr float kOneDegree = 0.017453292f;
constexpr float kFiveDegrees = 0.08726646f;
// The bound of the one-sided shake on the bumpy surface; one step above
// kFiveDegrees as a float.
constexpr float kBumpShake = 0.08726647f;

// The shake scaled by the speed: none below 5 km/h, full from 200 km/h.
float SpeedScaled(float value, float speed) {
    // At 100 km/h half the shake is left. At exactly 5 km/h it sets in at a fortieth of its value,
    // not at zero.
    if (speed < 5.0f) return 0.0f;
    return speed < 200.0f ? value * (speed / 200.0f) : value;
}

float MoveTowards(float value, float target, float maxStep) {
    // The step is capped by the remaining error, so the value lands on the target without
    // overshooting.
    const float error = target - value;
    return value + carmath::Sign(error) * std::min(std::fabs(error), maxStep);
}

} // namespace

// Load shifts are smoothed, turned into target angles, joined by the shake and then approached at
// a limited rate. The smoothing advances per call, whatever dtMs is, so an extra call in a frame
// makes the tilt settle faster.
void Car::UpdateBodyTilt(int dtMs, float& pitch, float& roll) {
    float* s = m_tiltState;
    const float mass = Param(carparam::Mass);
    const float oldLong = s[kLongTerm];
    // A fifth of the new value enters per call: a load term jumping from 0 to 1 reads 0.2, 0.36,
    // 0.488.
    s[kLongTerm] = 0.8f * s[kLongTerm] + 0.2f * (m_longLoadShift / mass);
    s[kLatTerm] = 0.8f * s[kLatTerm] + 0.2f * (m_bodyRollTarget / mass);
    s[kLongRate] = 0.9f * s[kLongRate] + 0.1f * (s[kLongTerm] - oldLong);

    // A full load term gives 18 degrees of pitch here, and 16 degrees of roll below.
    float p = carmath::Hold(s[kLongTerm], -1.0f, 1.0f) * 0.31415927f;
    float r = -carmath::Hold(s[kLatTerm], -1.0f, 1.0f) * 0.27925268f;
    // A changing longitudinal load adds pitch, from 0 at a rate of 0.0002 to 3 degrees at 0.01;
    // smaller rates are ignored.
    const float longRate = std::fabs(s[kLongRate]);
    if (longRate >= 0.0002f)
        p += carmath::Sign(s[kLongRate]) * InterpolateInRange(0.0f, 0.05235988f, 0.0002f, longRate, 0.01f);
    // Roll uses the lateral term itself, not its rate: from 0 at 0.0001 to 2 degrees at 0.01.
    const float latTerm = std::fabs(s[kLatTerm]);
    if (latTerm >= 0.0001f)
        r -= carmath::Sign(s[kLatTerm]) * InterpolateInRange(0.0f, 0.03490658f, 0.0001f, latTerm, 0.01f);
    // A low centre of gravity leans less: a fifth of the tilt at a height of 0.2, the whole at
    // 0.6.
    const float gain = InterpolateInRange(0.2f, 1.0f, 0.2f, Param(carparam::CgHeight), 0.6f);
    p *= gain;
    r *= gain;

    m_shakeTimer -= dtMs;
    if (m_shakeTimer < 1) {
        // New shake targets are drawn on the first call after 40 ms have run out, which is the
        // third call at 16 ms a frame; the calls between reuse the old ones.
        m_shakeTimer = 40;
        const float speed = std::fabs(m_speedKmh);
        if (m_stateFlags & (0x40 | 0x80 | 0x200)) {
            // Must start at zero, as GetSurfaceShakeOffsets leaves them untouched when it finds no
            // offset. They are added unscaled, so even a standing car leans.
            float o1 = 0.0f, o2 = 0.0f;
            GetSurfaceShakeOffsets(o1, o2);
            const float shakeRoll = RandomFloat(-kOneDegree, kOneDegree);
            const float shakePitch = RandomFloat(-kOneDegree, kOneDegree);
            s[kShakeRoll] = SpeedScaled(shakeRoll, speed) + o1;
            s[kShakePitch] = SpeedScaled(shakePitch, speed) + o2;
        } else if (m_stateFlags & 0x800) {
            s[kShakeRoll] = SpeedScaled(RandomFloat(-kBumpShake, 0.0f), speed);
            s[kShakePitch] = 0.0f;
        } else if (m_stateFlags & 0x1000) {
            s[kShakeRoll] = SpeedScaled(RandomFloat(0.0f, kBumpShake), speed);
            s[kShakePitch] = 0.0f;
        } else {
            s[kShakeRoll] = 0.0f;
            s[kShakePitch] = 0.0f;
        }
    }

    const float dt = static_cast<float>(dtMs);
    // The limits are 60 degrees a second for pitch and 40 for roll, or 0.96 and 0.64 degrees in a
    // 16 ms frame.
    s[kTiltPitch] = MoveTowards(s[kTiltPitch], p + s[kShakePitch], dt * 0.0010471976f);
    s[kTiltRoll] = MoveTowards(s[kTiltRoll], r + s[kShakeRoll], dt * 0.00069813174f);

    // The load gains shrink only the returned angles; the stored state stays unscaled for the next
    // call.
    roll = (1.0f - Param(carparam::LatLoadGain)) * s[kTiltRoll];
    pitch = (1.0f - Param(carparam::LongLoadGain)) * s[kTiltPitch];
    m_bodyPitch = pitch;
    m_bodyRoll = roll;
}

void Car::GetSurfaceShakeOffsets(float& roll, float& pitch) {
    int rough;
    if (m_stateFlags & 0x200) rough = 9;
    else if (m_stateFlags & 0x80) rough = 8;
    else if (m_stateFlags & 0x40) rough = 4;
    else return;
    const auto on = [&](int wheel) { return m_wheels[wheel].surface == rough; };
    // Wheels 0 and 2 are one side, 0 and 1 the front. A pair counts only with both wheels on the
    // surface, so a car wholly on it gets no offset.
    const bool left = on(0) && on(2);
    const bool right = on(1) && on(3);
    const bool front = on(0) && on(1);
    const bool rear = on(2) && on(3);
    bool rolled = false;
    if (left != right) {
        roll = left ? kFiveDegrees : -kFiveDegrees;
        rolled = true;
    }
    // The rear pair alone gives 2.5 degrees. With wheels 0, 1 and 2 on the surface the car also
    // rolls, so the pitch is halved to -1.25.
    if (front != rear) pitch = (rear ? kFiveDegrees : -kFiveDegrees) * (rolled ? 0.25f : 0.5f);
}

// Advances the tilt state through UpdateBodyTilt, so it is no plain getter. The scale affects the
// rotation only, not m_bodyPitch and m_bodyRoll.
void Car::GetBodyTiltRotation(int dtMs, quaternion& out, float scale) {
    float pitch = 0.0f, roll = 0.0f;
    UpdateBodyTilt(dtMs, pitch, roll);
    out = AngleAxis(pitch * scale, kAxisX) * AngleAxis(roll * scale, kAxisZ);
}

void Car::GetSpringRotation(quaternion& out, bool withPitch, bool withRoll) {
    float pitch, roll;
    if ((m_menuFlags & 1) || IsTrafficCar()) {
        pitch = m_pitchLean;
        roll = m_rollLean;
    } else {
        // Only the difference from the ground attitude is returned, because the node's pose
        // already contains that attitude.
        pitch = m_springPitch - m_pitch;
        roll = m_springRoll - m_roll;
    }
    out = quaternion();
    if (withPitch) out = AngleAxis(pitch, kAxisX) * out;
    if (withRoll) out = AngleAxis(roll, kAxisZ) * out;
}
