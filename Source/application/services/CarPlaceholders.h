#pragma once
// Stand-ins for the traffic car and for what the race car takes from pieces
// still to come (the collision body and drift-model hooks, the
// traffic car's rewind record) until they are built. The traffic car's record
// keeps the time and the position; restoring and blending move only the
// position. The per-frame operations the race world calls count their calls
// (and write them to the service log while it records).
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ai/AIDriver.h"
#include "cars/Car.h"
#include "world/RaceCarSetup.h"
#include "world/RewindBlend.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/CEmptySceneNode.h"

namespace zorvex::scene {
class ISceneNode;
}

// A traffic car's rewind record: word 0 is the snapshot time.
struct TrafficCarRewindState {
    std::int32_t time = 0;
    zorvex::core::vector3df position;
};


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

// race rules: the drift chain's log entry and a paint layer record.
// kind 1 chain started, 2 chain banked, 3 chain lost; time on the race clock.
struct DriftEvent {
    std::int32_t time = 0;
    std::int32_t kind = 0;
};

struct PaintLayerRecord {
    int id = 0;
    int x = 0;
    int y = 0;
    int flags = 0;
};

// i98: the crash sound event of a car model: 47 for a heavy crash; the
// stand-in has no model classes and gives the unclassed event otherwise.
struct CarData {
    static int GetCrashSoundEvent(int modelId, bool heavy) {
        (void)modelId;
        return heavy ? 47 : 4;
    }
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
    // race rules: set by the race car's near miss (no further one).
    std::uint8_t m_nearMissed = 0;
    // A traffic car's race is over while it is not driving.
    bool IsRaceOver() override { return !IsVisible(); }

    void SaveState(TrafficCarRewindState& record) const { record.position = GetPosition(); }
    void RestoreState(const TrafficCarRewindState& record) { SetPosition(record.position); }
    void InterpolateState(const TrafficCarRewindState& a, const TrafficCarRewindState& b, int timeMs) {
        const float f = RewindBlendFactor(timeMs, a.time, b.time);
        SetPosition(a.position + (b.position - a.position) * f);
    }

    // a77: what the traffic manager uses of the traffic car. A pool car of
    // a model kind starts inactive; Spawn places and activates it on a
    // spline node; WantsRecycle asks the manager to take it back.
    TrafficCar(int modelIndex, GameScene* scene, int id, int controllerType)
        : Car(1, modelIndex, scene, id, controllerType, 0), m_modelIndex(modelIndex) {
        SetVisible(false);
    }
    void Spawn(int /*direction*/, int spline, int node, const zorvex::core::vector3df& position) {
        SetPosition(position);
        SetSpline(spline, false);
        SetPathNode(node);
        SetVisible(true);
        m_wantsRecycle = false;
        UpdateSplinePosition(0);
        ++m_spawnCount;
    }
    int GetModelIndex() const { return m_modelIndex; }
    bool IsModel0() const { return m_modelIndex == 0; }
    bool WantsRecycle() const { return m_wantsRecycle; }
    int m_modelIndex = -1;
    bool m_wantsRecycle = false;
    int m_spawnCount = 0;
};
