// The race car in the rewind history: its snapshot record (written every
// 250 ms, blended while a rewind plays, restored when it ends), the replay
// of its effect and nitro events, and the start and end of a rewind.
#include "cars/RaceCarRewind.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "ai/CameraManager.h"
#include "application/Game.h"
#include "cars/CarSnapshot.h"
#include "cars/RaceCar.h"
#include "objects/RaceMarkers.h"
#include "render/CarShadowSceneNode.h"
#include "ui/QuadSceneNodes.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "world/RewindBlend.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

constexpr int kNitroEvent = 2;
constexpr int kRewindGraceMs = 3000;

// Writes a car's fields into a record: named members directly, the rest
// packed one after the other.
class RecordWriter {
public:
    // The writer keeps a reference to the record and fills its packed array from the start, so the
    // record must outlive it.
    explicit RecordWriter(CarRewindState& record)
        : m_record(record), m_cursor(record.packed), m_end(record.packed + CarRewindState::kPackedCapacity) {}
    // The used size is published only here, so the record is not complete until the writer goes
    // out of scope. A reader opened earlier would see the old packedSize.
    ~RecordWriter() { m_record.packedSize = static_cast<std::uint32_t>(m_cursor - m_record.packed); }
    // A copy would carry its own cursor, and its destructor would store a second, possibly
    // shorter, size into the same record.
    RecordWriter(const RecordWriter&) = delete;
    RecordWriter& operator=(const RecordWriter&) = delete;
    template <class T>
    [[gnu::always_inline]] void operator()(const T& field) {
        // Fields travel as raw bytes, which is valid only for trivially copyable types. A pointer
        // would be saved as an address, not as the object it points to.
        static_assert(std::is_trivially_copyable_v<T>);
        // Checked before copying, so nothing is written past the array. A state that outgrows
        // kPackedCapacity ends the program instead of leaving a truncated record; raise the
        // capacity when adding fields that no longer fit.
        if (static_cast<std::size_t>(m_end - m_cursor) < sizeof(T)) std::abort();
        std::memcpy(m_cursor, &field, sizeof(T));
        m_cursor += sizeof(T);
    }
    // The two-argument form stores into a named member and takes no packed space. The cast lets
    // the car's field and the record's member have different types.
    template <class T, class U>
    [[gnu::always_inline]] void operator()(const T& field, U& named) {
        named = static_cast<U>(field);
    }
    [[gnu::always_inline]] void Box(const OrientedBox& car, OrientedBox& named) { CopyCollisionBox(car, named, false); }

private:
    CarRewindState& m_record;
    std::uint8_t* m_cursor;
    std::uint8_t* const m_end;
};

// Reads a record back into a car, in the order it was written.
class RecordReader {
public:
    // The size is capped at the array's capacity, so a packedSize that is too large cannot move
    // the end beyond the array.
    explicit RecordReader(const CarRewindState& record)
        : m_cursor(record.packed), m_end(record.packed + std::min<std::size_t>(record.packedSize, CarRewindState::kPackedCapacity)) {}
    template <class T>
    [[gnu::always_inline]] void operator()(T& field) {
        static_assert(std::is_trivially_copyable_v<T>);
        // When too few bytes remain, the car's field keeps its present value. With an empty
        // record, packedSize 0, every packed field stays as it was while the named ones are still
        // copied.
        if (static_cast<std::size_t>(m_end - m_cursor) < sizeof(T)) return;
        std::memcpy(&field, m_cursor, sizeof(T));
        m_cursor += sizeof(T);
    }
    // Mirrors the writer's two-argument form with the direction reversed; the packed cursor does
    // not move.
    template <class T, class U>
    [[gnu::always_inline]] void operator()(T& field, const U& named) {
        field = static_cast<T>(named);
    }
    [[gnu::always_inline]] void Box(OrientedBox& car, const OrientedBox& named) { CopyCollisionBox(named, car, true); }

private:
    const std::uint8_t* m_cursor;
    const std::uint8_t* const m_end;
};

// Gives a at f = 0 and b at f = 1, and is not clamped: a factor outside that range runs past the
// ends. Lerp(10, 20, 0.25) is 12.5.
float Lerp(float a, float b, float f) { return a + (b - a) * f; }
vector3df Lerp(const vector3df& a, const vector3df& b, float f) { return a + (b - a) * f; }

quaternion TurnAboutY(float radians) {
    quaternion q;
    q.fromAngleAxis(radians, vector3df(0.0f, 1.0f, 0.0f));
    return q;
}

// Returns null when the game, its camera manager or the camera node is absent, so callers must
// test the result.
zorvex::scene::ICameraSceneNode* ActiveCamera() {
    Game* game = Game::GetInstance();
    CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
    return cameras ? cameras->GetCameraNode() : nullptr;
}

} // namespace

// ---- the record ------------------------------------------------------------------------

template <class Self, class Record, class Io>
void RaceCar::TransferSnapshot(Self& car, Record& record, Io& io) {
    // 1. collision box
    io.Box(car.m_box, record.box);
    // 2. physic object motion
    io(car.m_position, record.position);
    // A second argument marks a field kept under its own name, which playback can read without
    // unpacking the record. Such a field can move in this list without shifting the packed bytes.
    io(car.m_rotationMatrix, record.rotationMatrix);
    // From here on, fields with one argument are packed back to back with no tags or offsets, so
    // their order is the format. The writer and the reader both run through this one function,
    // which keeps them in step: add or move a field here and both sides follow.
    io(car.m_velocity);
    io(car.m_rotation);
    io(car.m_impulseVelocity);
    io(car.m_angularVelocity);
    io(car.m_frameVelocity);
    io(car.m_frameAngularVelocity);
    io(car.m_timeStep);
    io(car.m_timeScale);
    // 3. input and timing
    io(car.m_stateFlags);
    io(car.m_steeringAngle);
    io(car.m_frameTimeMs);
    io(car.m_frameTime);
    io(car.m_frameTime2);
    io(car.m_inputFlags);
    // 4. gearbox
    io(car.m_gear);
    io(car.m_shiftTimer);
    io(car.m_downshiftGear);
    io(car.m_upshiftGear);
    io(car.m_dragOverRevShift);
    io(car.m_shiftDone);
    io(car.m_shiftRpmDrop);
    // 5. engine and axles
    io(car.m_speedKmh);
    io(car.m_wheelSpeed);
    io(car.m_frontWheelSpeed);
    io(car.m_rearWheelSpeed);
    io(car.m_throttle);
    io(car.m_brake);
    io(car.m_throttleLimit);
    // Named because playback blends the engine speed between two records.
    io(car.m_rpm, record.rpm);
    io(car.m_engineTorque);
    io(car.m_nitroLevel);
    io(car.m_stateTime);
    io(car.m_longLoadShift);
    io(car.m_latLoadShift);
    io(car.m_bodyRollTarget);
    io(car.m_frontGrip);
    io(car.m_rearGrip);
    io(car.m_surfaceDrag);
    io(car.m_lastAirTime);
    io(car.m_airTime);
    // 6. force vectors
    io(car.m_localVelocity);
    io(car.m_frontAxleForce);
    io(car.m_rearAxleForce);
    io(car.m_frontGravity);
    io(car.m_rearGravity);
    io(car.m_frontSideForce);
    io(car.m_rearSideForce);
    io(car.m_frontDriveForce);
    io(car.m_rearDriveForce);
    io(car.m_frontRollForce);
    io(car.m_rearRollForce);
    io(car.m_frontTrackForce);
    io(car.m_rearTrackForce);
    io(car.m_rollingResistance);
    io(car.m_airDrag);
    io(car.m_downforce);
    // 7. steering, body and tyres (the hit spin m_spinRate is not kept)
    io(car.m_slipstream);
    io(car.m_work);
    io(car.m_wheelSteerAngle);
    io(car.m_steerCos);
    io(car.m_steerSin);
    io(car.m_yawRate);
    io(car.m_yawStep);
    io(car.m_wallYawRate);
    io(car.m_wallTangentAngle);
    io(car.m_wallNormalAngle);
    io(car.m_wallHeadingAngle);
    io(car.m_pitch);
    io(car.m_pitchCos);
    io(car.m_pitchSin);
    io(car.m_roll);
    io(car.m_rollCos);
    io(car.m_rollSin);
    io(car.m_prevPitch);
    io(car.m_prevRoll);
    io(car.m_frontSlip);
    io(car.m_rearSlip);
    io(car.m_frontSkid);
    io(car.m_rearSkid);
    io(car.m_wheelLoad);
    io(car.m_avgWheelHeight);
    io(car.m_avgCornerHeight);
    io(car.m_airHeight);
    // 8. wheels
    for (auto& wheel : car.m_wheels) io(wheel);
    // 9. working state of the suspension
    io(car.m_axleFallSpeed);
    io(car.m_landingTimer);
    io(car.m_springPitch);
    io(car.m_springPitchChange);
    io(car.m_springRoll);
    io(car.m_springRollChange);
    // 10. springs, lean and contacts
    io(car.m_springAvgOffset);
    io(car.m_pitchLean);
    io(car.m_rollLean);
    io(car.m_pitchLeanRef);
    io(car.m_pitchLeanTimer);
    io(car.m_lastContactTime);
    io(car.m_wallCollisionEnabled);
    io(car.m_wallContact);
    io(car.m_prevWallContact);
    // Named, so m_wallContact's and m_prevWallContact's bytes are followed directly by
    // m_handbrakeTime's.
    io(car.m_damageFlags, record.damageFlags);
    // 11. drift
    io(car.m_handbrakeTime);
    io(car.m_driftTime);
    io(car.m_driftSteerTimer);
    io(car.m_driftAngle);
    io(car.m_driftDirection);
    io(car.m_driftSteerFactor);
    io(car.m_driftExit);
    io(car.m_failedDrift);
    io(car.m_oilSpinLatch);
    io(car.m_failedDriftAngle);
    io(car.m_failedDriftVelocity);
    io(car.m_failedDriftCameraFlag);
    io(car.m_failedDriftShiftFlag);
    io(car.m_driftHoldTime);
    io(car.m_hitTime);
    io(car.m_aiAttacking);
    io(car.m_activeBonus);
    // 12. crash and recovery
    io(car.m_prevDamageFlags);
    io(car.m_scrapeMeter);
    io(car.m_carHitIntensity);
    io(car.m_respawnCountdown);
    io(car.m_respawnPosition);
    io(car.m_carHitScore);
    io(car.m_impactArmed);
    io(car.m_damageState);
    io(car.m_prevShiftTimer);
    io(car.m_driftKick);
    io(car.m_wallContactTime);
    io(car.m_carHitBearing);
    io(car.m_scrapeRecovery);
    io(car.m_scrapeTime);
    io(car.m_respawnTimer);
    // 13. car base
    io(car.m_displayedSteerAngle, record.displayedSteerAngle);
    io(car.m_nodePosition, record.nodePosition);
    io(car.m_nodeRotation, record.nodeRotation);
    // 14. track position
    io(car.m_trackDistance);
    io(car.m_splineIndex);
    io(car.m_pathNode);
    io(car.m_mainSplineNode);
    io(car.m_splineSwitchCooldown);
    io(car.m_bestLap);
    io(car.m_wrongWayTime);
    io(car.m_checkpoint);
    io(car.m_visible);
    io(car.m_dragLane);
    io(car.m_prevDragLane);
    io(car.m_steerLeftHoldTime);
    io(car.m_steerRightHoldTime);
    io(car.m_laneChangeCooldown);
    io(car.m_repositionPoint);
    io(car.m_forceReposition);
    io(car.m_lap);
    io(car.m_aiSteering);
    io(car.m_laneOffset);
    io(car.m_bodyPitch);
    io(car.m_bodyRoll);
    io(car.m_tiltState);
    io(car.m_shakeTimer);
    // 15. damage levels: the body morphs (0..3), then 4..7
    for (int i = 0; i < 8; ++i) io(car.m_damageLevels[i], record.damageLevels[i]);
    // 16. the car's visual rotation
    io(car.m_visualRotation);
    // 17. the AI driver, its behaviour selector and the values all drivers share
    io(car.lane);
    io(car.startOffset);
    io(car.behaviour);
    io(car.previousBehaviour);
    io(car.nitroTimer);
    io(car.nitroCooldown);
    io(car.difficulty);
    io(car.targetSpeed);
    io(car.restoreLane);
    io(car.overrideElapsed);
    io(car.overrideLane);
    io(car.overrideCarId);
    io(car.overrideDuration);
    io(car.sidestepTimer);
    io(car.sidestepOffset);
    io(car.m_timeOut);
    io(car.nitroPermitted);
    io(car.drifting);
    io(car.driftRelease);
    io(car.obstacleBlocked);
    io(car.overrideForce);
    io(car.laneOverride);
    io(car.sidestep);
    io(car.contactFlag);
    io(car.overtakeFlag);
    io(car.underAttack);
    io(car.selector);
    // These four are static and shared by all drivers, so each car's record holds a copy.
    // Restoring a car writes them for everyone, and the last car restored decides their values.
    io(AIDriver::aiNitroInUse);
    io(AIDriver::bonusBandA);
    io(AIDriver::bonusBandB);
    io(AIDriver::dragNitroClock);
    // 18. race-car words
    io(car.m_snapshotWords);
    io(car.m_driftMultiplierBase);
    io(car.m_lapAtLastSpeedCheck);
    io(car.m_nitroAtTakeoff);
    io(car.m_nitroJumpAwarded);
    io(car.m_boostState);
    io(car.m_boostTimeLeft);
    io(car.m_snapshotSpare);
    io(car.m_finished);
    io(car.m_hidden);
    io(car.m_aiStopTime);
    io(car.m_positionSoundTimer);
    io(car.m_crashSoundTimer);
    io(car.m_nitroCharges);
    io(car.m_nitroFired);
    // 19. shadow, take-downs (the level objects' flags are the caller's)
    io(car.m_shadowVisible, record.shadowVisible);
    io(car.m_takedowns);
    // 20. effects
    for (int i = 0; i < kEffectSlots; ++i) {
        // All three effect values are blended in playback. The loop relies on the car's slot count
        // matching the array sizes in the record.
        io(car.m_effectIntensity[i], record.effectIntensity[i]);
        io(car.m_effectPosition[i], record.effectPosition[i]);
        io(car.m_effectRotation[i], record.effectRotation[i]);
    }
}

// Fills everything but the record's time, which is not set here. The const car makes the shared
// transfer function read-only on this side.
void RaceCar::StoreSnapshot(CarRewindState& record) const {
    // The game's two level-object flags: the pickup's and the nitro marker's.
    Game* game = Game::GetInstance();
    const Pickup* pickup = game ? game->GetPickup() : nullptr;
    const NitroZone* zone = game ? game->GetNitroZone() : nullptr;
    // An absent object is stored as 0 rather than skipped, so the packed layout has the same
    // length either way.
    const std::uint8_t pickupFlag = pickup ? pickup->m_bCollected : 0;
    const std::uint8_t zoneFlag = zone ? zone->m_bPicked : 0;
    RecordWriter writer(record);
    TransferSnapshot(*this, record, writer);
    // These two bytes follow the car's own fields, and RestoreSnapshot must read them in the same
    // order.
    writer(pickupFlag);
    writer(zoneFlag);
}

void RaceCar::RestoreSnapshot(const CarRewindState& record) {
    // Runs before the transfer so that the record's values have the last word; afterwards it could
    // overwrite what was just restored.
    ResetPhysics();
    RecordReader reader(record);
    TransferSnapshot(*this, record, reader);
    // The chain the rewind rebuilt at its time was clean there, whatever wall
    // the car scraped as the rewind began; the player's car given back crashed
    // lost it in that crash.
    m_cleanDrift = !(IsCrashed() && IsLocalPlayer());
    // The zeros remain if the record is too short to hold the flags, and both objects are then
    // restored as not taken.
    std::uint8_t pickupFlag = 0;
    std::uint8_t zoneFlag = 0;
    reader(pickupFlag);
    reader(zoneFlag);
    if (Game* game = Game::GetInstance()) {
        if (Pickup* pickup = game->GetPickup()) pickup->Restore(pickupFlag != 0);
        if (NitroZone* zone = game->GetNitroZone()) zone->RestorePickup(zoneFlag != 0);
    }
    // The tint update works from m_speedKmh, so it has to follow the transfer that restores the
    // speed.
    UpdateBodyTint();
    if (m_sceneNode) m_sceneNode->updateAbsolutePosition(false);
}

// ---- playback ---------------------------------------------------------------------------

void RaceCar::ApplyInterpolatedSnapshot(const CarRewindState& a, const CarRewindState& b, int timeMs, int stepMs) {
    // Shows the car at timeMs between two records. Only named members are read, so the packed
    // driving state in the car stays as it is until RestoreSnapshot. With f = 0.4, node heights of
    // 10 and 20 give 14.
    const float f = RewindBlendFactor(timeMs, a.time, b.time);
    m_nodePosition = Lerp(a.nodePosition, b.nodePosition, f);
    // The records' own rotations at their times, exactly.
    if (f <= 0.0f)
        m_nodeRotation = a.nodeRotation;
    else if (f >= 1.0f)
        m_nodeRotation = b.nodeRotation;
    else
        m_nodeRotation.slerp(a.nodeRotation, b.nodeRotation, f);
    m_displayedSteerAngle = Lerp(a.displayedSteerAngle, b.displayedSteerAngle, f);
    if (zorvex::scene::ISceneNode* wheel = m_parts[kPartWheels]) {
        // Only the front pair of wheels is turned. The rotation is the steering alone and replaces
        // any spin the wheel had.
        const quaternion steer = TurnAboutY(m_displayedSteerAngle);
        wheel->setRotation(steer);
        if (zorvex::scene::ISceneNode* right = m_parts[kPartWheels + 1]) right->setRotation(steer);
    }
    if (m_sceneNode) {
        m_sceneNode->setPosition(m_nodePosition);
        m_sceneNode->setRotation(m_nodeRotation);
    }
    const bool local = IsLocalPlayer();
    // The local player's car keeps its current detail level; the others choose it from the squared
    // distance to the camera, if there is one.
    if (!local)
        if (zorvex::scene::ICameraSceneNode* camera = ActiveCamera())
            m_lodLevel = LodForDistance(camera->getAbsolutePosition().getDistanceFromSQ(GetPosition()));

    // Hides another player's or an AI car that has finished and stands still. Both the finished
    // flag and the speed are the car's own present values, as playback does not read them from the
    // records.
    m_onScreen = !(m_finished && std::fabs(m_speedKmh) <= 0.000001f && !local);
    UpdatePartVisibility();
    if (m_sceneNode) m_sceneNode->updateAbsolutePosition(false);
    if (m_driver) m_driver->onAnimate(0);
    ProbeGroundBelow(m_nodePosition);

    if (m_shadow) {
        if (!m_onScreen) {
            m_shadow->setVisible(false);
        } else if (b.shadowVisible) {
            // A flag cannot be blended, so record b decides for the whole interval.
            m_shadow->setVisible(true);
            m_shadow->onAnimate(0);
            m_shadow->UpdateShadow(this);
        } else {
            m_shadow->setVisible(false);
        }
    }
    SelectLod();

    // Only the four body morph levels are blended; levels 4 to 7 are left alone until a full
    // restore. The weights are refreshed afterwards so they use the new levels.
    for (int i = 0; i < 4; ++i) m_damageLevels[i] = Lerp(a.damageLevels[i], b.damageLevels[i], f);
    UpdateMorphWeights();

    // A positive stepMs means going backwards, hence the minus: a step of 16 takes 16 ms off the
    // race timer, and a negative step adds time.
    m_raceTimer.Advance(-stepMs);
    UpdateDriftPoints(stepMs, true);

    for (int slot = 0; slot < kEffectSlots; ++slot) {
        EffectGroup* group = m_effects[slot];
        if (!group) continue;
        float intensity = Lerp(a.effectIntensity[slot], b.effectIntensity[slot], f);
        // Weak blends are cut to nothing. Fading from 4 to 0, a factor of 0.8 leaves 0.8, which
        // becomes 0 before the rates are scaled.
        if (intensity < 1.0f) intensity = 0.0f;
        m_effectIntensity[slot] = intensity;
        m_effectPosition[slot] = Lerp(a.effectPosition[slot], b.effectPosition[slot], f);
        m_effectRotation[slot] = Lerp(a.effectRotation[slot], b.effectRotation[slot], f);
        ScaleEffectRates(slot, intensity);
        // Slots from 4 up get their nodes placed directly from the blended position and rotation.
        // The lower slots store the same values but their nodes are not moved here.
        if (slot >= 4) {
            zorvex::core::CMatrix4<float> transform;
            transform.setRotationRadians(m_effectRotation[slot]);
            transform.setTranslation(m_effectPosition[slot]);
            for (ParticleEffectSceneNode* node : group->GetNodes()) node->setAbsoluteTransformation(transform);
        }
        for (ParticleEffectSceneNode* node : group->GetNodes()) node->Update(static_cast<float>(stepMs) / 1000.0f);
    }

    const RewindManager* rewind = RewindManager::Peek();
    // Without a rewind manager the scale is 1. Engine speeds of 6000 and 7000 at f = 0.5 with a
    // scale of 0.5 give 3250, and the cast drops any fraction.
    const float scale = rewind ? rewind->GetTimeScale() : 1.0f;
    m_rpm = static_cast<std::int32_t>(Lerp(static_cast<float>(a.rpm), static_cast<float>(b.rpm), f) * scale);
    SetPosition(Lerp(a.position, b.position, f));
    UpdateReflections();
}

void RaceCar::OnRewindStep(const RewindEventList* events, int stepMs) { ReplayRewindEvents(events, stepMs); }

void RaceCar::ReplayRewindEvents(const RewindEventList* events, int stepMs) {
    const bool local = IsLocalPlayer();
    if (stepMs > 0) AdvanceEffects(stepMs);
    // Going forwards while nitro time is still running, the local car's two flames are started
    // again at each step.
    if (stepMs < 0 && local && m_nitroTimeLeft >= 0) {
        StartEffect(m_nitroFlameL);
        StartEffect(m_nitroFlameR);
    }
    // A negative m_nitroTimeLeft means no nitro is running, so it is left alone. Otherwise the
    // time left grows going backwards, 500 to 516 over 16 ms, and shrinks going forwards. This
    // comes before the events, so it also runs when there are none.
    if (local && m_nitroTimeLeft >= 0 && stepMs != 0) m_nitroTimeLeft += stepMs;
    // Events are undone going backwards and redone going forwards; a still
    // step does neither.
    if (!events || stepMs == 0) return;
    const bool backwards = stepMs > 0;
    for (const RewindEvent* event : *events) {
        const int kind = event->words[1];
        if (kind == kEffectKind) {
            EffectGroup* group = GetEffectGroup(event->words[2]);
            if (!group) continue;
            // Word 3 is the effect's state before the event and word 4 the state after it. Undoing
            // therefore applies word 3 and redoing word 4.
            const bool playing = backwards ? event->words[3] != 0 : event->words[4] != 0;
            if (playing)
                StartEffect(group);
            else
                StopEffect(group);
        } else if (kind == kNitroEvent && local) {
            // Word 2 equal to 1 marks a nitro start and word 3 holds the time that goes with the
            // event. Undoing a start or redoing an end gives -1, no nitro. Undoing an end brings
            // back the recorded time, raised to 0 if negative so that it still counts as running.
            const bool started = event->words[2] == 1;
            const int recorded = event->words[3];
            if (backwards)
                m_nitroTimeLeft = started ? -1 : (recorded > 0 ? recorded : 0);
            else
                m_nitroTimeLeft = started ? recorded : -1;
        }
    }
}

// Hides the name tag and marker for the rewind; either may be absent.
void RaceCar::OnRewindStart() {
    if (m_nameTag) m_nameTag->setVisible(false);
    if (m_marker) m_marker->setVisible(false);
}

void RaceCar::OnRewindEnd() {
    if (IsLocalPlayer()) {
        // The local player's car gets the grace time and returns early, so its nitro is left as it
        // is.
        m_rewindGraceTime = kRewindGraceMs;
        return;
    }
    m_rewindGraceTime = -1;
    // Other cars get no grace time. Their nitro is emptied only if a time-out is still running.
    if (m_timeOut > 0) SetNitro(0);
}
