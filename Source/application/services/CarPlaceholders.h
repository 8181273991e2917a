#pragma once
// Stand-ins for the race car and the traffic car until they are built, on
// the real car: the racer's race place, stage, distance along the race spline
// and forced tyre-smoke value, each kept as written so that callers read it
// back. The rewind records keep the time, the position and the two flag
// words; restoring and blending move only the position. The per-frame
// operations the race world calls count their calls (and write them to the
// service log while it records).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "cars/Car.h"
#include "world/RaceCarSetup.h"
#include "world/RewindBlend.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/CEmptySceneNode.h"

namespace zorvex::scene {
class ISceneNode;
}

// A racer's rewind record: word 0 is the snapshot time.
struct CarRewindState {
    std::int32_t time = 0;
    zorvex::core::vector3df position;
    // Copy of the dynamics' state flags (0x2000: on oil).
    std::uint32_t stateFlags = 0;
    // Copy of the damage flags (0x2000: crashed, waiting to respawn).
    std::uint32_t damageFlags = 0;
};

// A traffic car's rewind record: word 0 is the snapshot time.
struct TrafficCarRewindState {
    std::int32_t time = 0;
    zorvex::core::vector3df position;
};

// The drag race's clock (ms), counted up by the world update while not negative.
extern int g_dragRaceClockMs;

// What the race world reads of a racer or traffic car that the collision
// body, the car contacts and the drift model answer once they are built: the
// per-frame calls count (and write `name.call` to the service log while it
// records); the drift model's slide and rear-wheel slip, the no-contact time,
// the previous position and the post-step are kept as written. Car reaches
// these through its own operations of the same names.
struct CarStandIns {
    virtual ~CarStandIns() = default;
    // Writes `m_logName.call` to the service log while it records.
    void LogCall(const char* call) const;
    // Counts a call and logs it.
    void Count(int& counter, const char* call);
    std::string m_logName = "car";
    int m_lastUpdateDt = -1;
    int m_updateCount = 0;
    int m_trackUpdateCount = 0;
    int m_sceneNodeUpdateCount = 0;
    int m_syncCount = 0;
    int m_carResetCount = 0;
    int m_contactsLeft = 0;
    int m_contactTests = 0;
    float m_slideValue = 0.0f;
    float m_rearWheelSlip[2] = {};
    int m_noContactTime = 0;
    int m_postStepCount = 0;
    // The body sync and the pair test of the car, counted (a car with
    // contacts left touches whatever it is tested with).
    void CountSync(Car* car, int dtMs);
    bool CountContactTest(Car* car, CarPhysics* other);
    // Puts the car back to its race start (counted).
    void ResetForRace(int /*place*/) { ++m_resetCount; }
    int m_resetCount = 0;
};

struct ReplayRacerRecord;
struct ReplayTrafficRecord;

// A racer's AI driver: its nitro group and permission, updates counted.
class AIDriver {
public:
    void Update(int dtMs);
    int GetNitroGroup() const { return m_nitroGroup; }
    void SetNitroAllowed(bool allowed) { m_nitroAllowed = allowed; }
    int m_nitroGroup = 0;
    bool m_nitroAllowed = false;
    int m_updateCount = 0;
    std::string m_logName = "ai";
    // 0 easy, 1 medium, 2 hard.
    int GetDifficulty() const { return m_difficulty; }
    int m_difficulty = 1;
    // the race: ms since the behaviour selector's start (nitro after 7999).
    int m_sinceStart = 0;
    // s97b: the sideways offset from the spline the AI keeps (kept as written).
    void SetLateralOffset(float offset) { m_lateralOffset = offset; }
    float m_lateralOffset = 0.0f;
};

class GameScene;

class RaceCar : public Car, public CarStandIns {
public:
    AIDriver* GetAIDriver() { return &m_ai; }
    AIDriver m_ai;
    bool HasFinished() const { return m_finished; }
    void SetFinished(bool finished) { m_finished = finished; }
    bool IsOutOfRace() const { return m_outOfRace; }
    void SetStoppedAfterFinish() { m_stoppedAfterFinish = true; }
    bool IsStoppedAfterFinish() const { return m_stoppedAfterFinish; }
    int GetLodLevel() const { return m_lodLevel; }
    void UpdateVisuals(int dtMs);
    // The car update (counted) lowers the race distance by this much per
    // millisecond.
    void Update(int dtMs) override;
    // The car's track position, scene node and track reset, counted.
    void UpdateTrackPosition(int dtMs) override;
    void UpdateSceneNode(int dtMs) override;
    void ResetTrackState() override;
    void SyncCollisionBody(int dtMs) override { CountSync(this, dtMs); }
    bool TestCarContact(CarPhysics* other) override { return CountContactTest(this, other); }
    // The drag-race shift rating (0 too early, 1 good, 2 perfect, 3 over-rev,
    // 4 top gear) and the race bonuses awarded (recorded).
    int GetShiftRating() const { return m_shiftRating; }
    void AwardRaceBonus(int code, bool earned);
    int m_shiftRating = 0;
    std::vector<int> m_awardedBonuses;
    // The race car keeps its damage per zone.
    void SetDamageLevel(int zone, float level) override {
        if (zone >= 0 && zone < 12) m_damageLevels[zone] = level;
    }
    float GetDamageLevel(int zone) override { return zone >= 0 && zone < 12 ? m_damageLevels[zone] : 0.0f; }
    float m_scriptedDistancePerMs = 0.0f;
    // The set-up record's level byte (0 to 3) that the engine sound reads.
    int m_setupLevel = 0;
    bool m_finished = false;
    bool m_outOfRace = false;
    bool m_stoppedAfterFinish = false;
    int m_lodLevel = 0;
    int m_visualUpdateCount = 0;
    // A car without data (a display car's dynamics, taken over by the player).
    RaceCar() : Car(0, -1, nullptr, 0, 3, 0) { m_controllerType = 0; }
    // A car of the car table built from a set-up, with the racer index as
    // its id; the stand-in keeps the arguments and a scene node of its own
    // (outside the scene graph).
    RaceCar(int carIndex, const RaceCarSetup& setup, int mode, GameScene* scene, int place, int driver)
        : Car(0, -1, scene, place, 3, 0), m_carIndex(carIndex), m_setup(setup), m_mode(mode), m_driver(driver) {
        m_controllerType = 0;
        m_node = new zorvex::scene::CEmptySceneNode();
        m_sceneNode = m_node;
        ++s_built;
        ++s_live;
    }
    ~RaceCar() override {
        if (!m_node) return;
        m_sceneNode = nullptr;
        m_node->drop();
        --s_live;
    }
    RaceCar(const RaceCar&) = delete;
    RaceCar& operator=(const RaceCar&) = delete;
    int GetCarIndex() const { return m_carIndex; }
    const RaceCarSetup& GetSetup() const { return m_setup; }
    int GetMode() const { return m_mode; }
    int GetDriverIndex() const { return m_driver; }
    // The garage's look updates (counted where a test needs them).
    void SetDriverVisible(bool visible) { m_driverVisible = visible; }
    bool IsDriverVisible() const { return m_driverVisible; }
    void UpdateDetailLevel() { ++m_detailUpdates; }
    void UpdateLightState() {}
    void UpdateWheelCentre() {}
    void UpdateWheelSpin(int dtMs) { (void)dtMs; }
    // Both wheel spin speeds.
    void SetPair(float a, float b) {
        m_wheelSpeed[0] = a;
        m_wheelSpeed[1] = b;
    }
    float GetWheelSpeed(int i) const { return m_wheelSpeed[i]; }
    int m_detailUpdates = 0;
    int m_visualMs = 0;
    // Cars built with the set-up constructor in this run.
    static inline std::atomic<int> s_built{0};
    // Cars built with it and not yet deleted.
    static inline std::atomic<int> s_live{0};

    // The two replay records a car in controller type 5 places itself from.
    void SetReplayRecord(const ReplayRacerRecord* record) { m_replayRecord = record; }
    void SetReplayNextRecord(const ReplayRacerRecord* record) { m_replayNextRecord = record; }
    const ReplayRacerRecord* m_replayRecord = nullptr;
    const ReplayRacerRecord* m_replayNextRecord = nullptr;

    bool IsRaceOver() override { return m_raceOver; }
    void SetRaceOver(bool over) { m_raceOver = over; }
    // Current race place (1 = leading).
    int GetRaceStatus() const { return m_raceStatus; }
    void SetRaceStatus(int place) {
        m_previousRaceStatus = m_raceStatus;
        m_raceStatus = place;
    }
    // The lap being driven.
    int GetRaceStage() const { return m_raceStage; }
    void SetRaceStage(int stage) { m_raceStage = stage; }
    // Distance along the race spline.
    float GetRaceDistance() const { return m_raceDistance; }
    void SetRaceDistance(float distance) { m_raceDistance = distance; }

    // Above 0 the drift smoke stays on with this value; 0 or less gives the
    // smoke back to the car.
    float m_forcedDriftSmoke = -1.0f;

    void StoreSnapshot(CarRewindState& record) const {
        record.position = GetPosition();
        record.stateFlags = m_stateFlags;
        record.damageFlags = m_damageFlags;
    }
    void RestoreSnapshot(const CarRewindState& record) {
        SetPosition(record.position);
        m_stateFlags = record.stateFlags;
        m_damageFlags = record.damageFlags;
        ++m_restoreCount;
    }
    void ApplyInterpolatedSnapshot(const CarRewindState& a, const CarRewindState& b, int timeMs, int /*stepMs*/) {
        const float f = RewindBlendFactor(timeMs, a.time, b.time);
        SetPosition(a.position + (b.position - a.position) * f);
    }
    int m_restoreCount = 0;

    // track loading: the completion after construction and the race reset
    // (counted), the grid slot of the last reset, and the name tag.
    void ResetForRace(int gridSlot) {
        CarStandIns::ResetForRace(gridSlot);
        m_gridSlot = gridSlot;
    }
    int m_gridSlot = -2;
    void PostCreate() { ++m_postCreateCount; }
    int m_postCreateCount = 0;
    void SetNameTagText(const char* text) { m_nameTag = text ? text : ""; }
    void SetNameTagVisible(bool visible) { m_nameTagVisible = visible; }
    std::string m_nameTag;
    bool m_nameTagVisible = false;

    // ---- HUD reads: the racer's values the HUD and the minimap show ----
    int* GetNitroChargesPtr() { return &m_nitroCharges; }
    // level scripting: the split of a checkpoint (recorded, in call order).
    void RecordSplit(int checkpointIndex) { m_recordedSplits.push_back(checkpointIndex); }
    std::vector<int> m_recordedSplits;
    bool IsHidden() const { return m_hidden; }
    // Finished and stopped (set by the track scene for racers other than the player).
    bool IsRetired() const { return m_retired; }
    int m_nitroCharges = 0;
    bool m_hidden = false;
    bool m_retired = false;
    int m_comboPoints = 0;
    std::uint32_t m_comboMultiplier = 1;
    std::uint32_t m_baseMultiplier = 1;
    std::uint8_t m_comboBroken = 0;
    std::uint32_t m_driftScore = 0;
    std::uint32_t m_takedowns = 0;
    int m_rabbitScore = 0;
    std::uint8_t m_isRabbit = 0;
    // The forced-brake time (ms) after another racer took the rabbit.
    std::int32_t m_rabbitImmunity = 0;
    // The race clock's elapsed time (ms since the start).
    int m_raceTimeMs = 0;
    // Drag-race shift light: 1 yellow, 2 green, 3 red.
    int m_shiftState = 0;
    int m_driftCounter = 0;
    // Above 0 while the driving-backwards warning runs.
    float m_warningTimer = 0.0f;

    // the race: the racer's score and the score still being counted, the
    // bonus money, the elimination flag; FinishRace takes the racer out of
    // the race as finished.
    std::uint32_t m_score = 0;
    std::uint32_t m_pendingScore = 0;
    int m_bonusMoney = 0;
    bool m_eliminated = false;
    void FinishRace() {
        m_finished = true;
        m_raceOver = true;
    }
    // Puts the car on its start grid slot (kept).
    void PlaceAtGridSlot(int slot) { m_placedGridSlot = slot; }
    int m_placedGridSlot = -1;

private:
    int m_carIndex = 0;
    RaceCarSetup m_setup;
    int m_mode = 0;
    int m_driver = 0;
    zorvex::scene::ISceneNode* m_node = nullptr;
    bool m_driverVisible = true;
    float m_wheelSpeed[2] = {};
    bool m_raceOver = false;
    int m_raceStatus = 0;
    int m_raceStage = 0;
    float m_raceDistance = 0.0f;

public:
    // race audio: the place before the last SetRaceStatus, the two voice-line
    // timers (ms) the track scene advances and restarts, and the byte by
    // which the AI keeps its driver quiet.
    int GetPreviousRaceStatus() const { return m_previousRaceStatus; }
    int m_previousRaceStatus = 0;
    int m_positionSoundTimer = 0;
    int m_crashSoundTimer = 0;
    std::uint8_t m_voiceBlocked = 0;

    // s97b: the player's nitro as the driving handler keeps it: the charges
    // left, the used, blocked and bonus-nitro bytes, the burst timer (ms of
    // the running burst) and the time left of the nitro window (ms, -1 none).
    // EndNitro records the window's end for the rewind (counted) and clears
    // the time left.
    int NitroCount() const { return m_nitroCharges; }
    void SetNitroCount(int count) { m_nitroCharges = count; }
    std::uint8_t& NitroUsedFlag() { return m_nitroUsed; }
    void SetBonusNitro(int mark) { m_bonusNitro = static_cast<std::uint8_t>(mark); }
    void EndNitro() {
        m_nitroTimeLeft = -1;
        ++m_nitroEndCount;
    }
    std::uint8_t m_nitroUsed = 0;
    std::uint8_t m_nitroBlocked = 0;
    std::uint8_t m_bonusNitro = 0;
    int m_nitroBurstMs = 0;
    int m_nitroTimeLeft = -1;
    int m_nitroEndCount = 0;
    // s97b: the finish time (ms) and finish standing recorded for the other
    // players of a multiplayer race.
    int m_finishTime = 0;
    int m_finishStanding = 0;
};

class TrafficCar : public Car, public CarStandIns {
public:
    TrafficCar() : Car(1, -1, nullptr, 0, 3, 0) { m_controllerType = 0; }
    void Update(int dtMs) override;
    void UpdateTrackPosition(int dtMs) override;
    void UpdateSceneNode(int dtMs) override;
    void ResetTrackState() override;
    void SyncCollisionBody(int dtMs) override { CountSync(this, dtMs); }
    bool TestCarContact(CarPhysics* other) override { return CountContactTest(this, other); }
    void SetDamageLevel(int /*zone*/, float /*level*/) override {}
    float GetDamageLevel(int /*zone*/) override { return 0.0f; }
    void SetReplayRecord(const ReplayTrafficRecord* record) { m_replayRecord = record; }
    void SetReplayNextRecord(const ReplayTrafficRecord* record) { m_replayNextRecord = record; }
    const ReplayTrafficRecord* m_replayRecord = nullptr;
    const ReplayTrafficRecord* m_replayNextRecord = nullptr;
    bool IsTrafficCar() override { return true; }
    // A traffic car's race is over while it is not driving.
    bool IsRaceOver() override { return !IsVisible(); }

    void SaveState(TrafficCarRewindState& record) const { record.position = GetPosition(); }
    void RestoreState(const TrafficCarRewindState& record) { SetPosition(record.position); }
    void InterpolateState(const TrafficCarRewindState& a, const TrafficCarRewindState& b, int timeMs) {
        const float f = RewindBlendFactor(timeMs, a.time, b.time);
        SetPosition(a.position + (b.position - a.position) * f);
    }
};
