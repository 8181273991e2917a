#pragma once
// TrafficCar: a civilian car of the race's traffic pool. It does not run the
// full driving step: every frame it turns toward its spline's look-ahead point
// within a small limit and is pushed forward at its cruise speed (the player's
// speed when the player follows close behind in its lane). It stops near the
// end of its spline, honks at the player, crashes and asks to be taken back,
// hides itself out of view, and records its activation and visibility for the
// rewind history together with a snapshot record of its state.
#include <cstdint>

#include "cars/Car.h"
#include "cars/TrafficCarRewindState.h"
#include "qan/QanHandle.h"
#include "world/RewindManager.h"
#include "zorvex/core/vector3d.h"

class CarShadowSceneNode;
class GameScene;
struct ReplayTrafficRecord;
namespace zorvex::scene {
class ISceneNode;
}

class TrafficCar : public Car, public RewindEntity {
public:
    // Rewind event codes: activation and scene-node visibility changed
    // (words 2 and 3 hold the old and the new value).
    static constexpr int kActivationEvent = 987123;
    static constexpr int kNodeVisibilityEvent = 987124;
    // Horn sound events.
    static constexpr int kHornOncoming = 13;
    static constexpr int kHornSameWay = 14;
    // Award event of a crash the local player caused.
    static constexpr int kCrashAward = 4;
    // Milliseconds before a crashed car asks to be taken back.
    static constexpr int kCrashRecycleMs = 7000;
    // Walls are tested this long after a car contact, a reset or a spawn.
    static constexpr int kWallTestMs = 3500;

    // The model comes from the traffic data's entry `modelIndex`; the car
    // starts inactive.
    TrafficCar(int modelIndex, GameScene* scene, int id, int controllerType);
    ~TrafficCar() override;

    // ---- the car's own operations ----
    void Update(int dtMs) override;
    bool ApplyReplayFrames(int dtMs) override;
    void SetDamageLevel(int /*zone*/, float /*level*/) override {}
    float GetDamageLevel(int /*zone*/) override { return 0.0f; }
    bool IsRaceOver() override { return !IsVisible(); }
    void ResetTrackState() override;
    // Activation: an active car drives; activating resets the traffic fields.
    void SetVisible(bool active) override;
    void UpdateSceneNode(int dtMs) override;
    void OnCarContact(Car* /*other*/) override {}
    bool IsTrafficCar() override { return true; }
    void UpdateCrashState(int dtMs) override;
    // A hard hit by a race car crashes the car unless it is expiring.
    void OnHitByCar() override;

    // ---- rewind ----
    // A positive step goes back in time: each event's old value is applied;
    // a negative step applies the new values; 0 does nothing.
    void ApplyRewindEvents(const RewindEventList* events, int direction);
    void OnRewindStep(const RewindEventList* events, int stepMs) override { ApplyRewindEvents(events, stepMs); }
    void OnRewindStart() override {}
    void OnRewindEnd() override {}
    void SaveState(TrafficCarRewindState& record) const;
    // Back to the record's state; the hit spin and the one-step angular
    // velocity keep their current values.
    void RestoreState(const TrafficCarRewindState& record);
    // Moves only the model between the two records' poses.
    void InterpolateState(const TrafficCarRewindState& a, const TrafficCarRewindState& b, int timeMs);

    // ---- operations ----
    // Places the car heading along the spline at the node and activates it.
    void Spawn(int direction, int spline, int node, const zorvex::core::vector3df& position);
    void SetNodeVisible(bool visible);
    void ResetFields();
    float GetTargetSpeed();
    void UpdateHorn(Car* player);
    void UpdateVisibility();
    void DrawDebugLine(int mode);
    void ResetForRace();

    // ---- accessors ----
    int GetModelIndex() const { return m_modelIndex; }
    bool IsModel0() const { return m_isModel0; }
    bool WantsRecycle() const { return m_wantsRecycle; }
    bool IsExpiring() const { return m_expireTime > 0; }
    bool IsStopped() const { return m_stopped; }
    float GetSteer() const { return m_steer; }
    float GetCruiseSpeed() const { return m_cruiseSpeed; }
    int GetHornSound() const { return m_hornSound; }
    int GetHornTime() const { return m_hornTime; }
    int GetExpireTime() const { return m_expireTime; }
    void SetExpireTime(int ms) { m_expireTime = ms; }
    float GetFrontWheelSpin() const { return m_frontWheelSpin; }
    float GetRearWheelSpin() const { return m_rearWheelSpin; }
    zorvex::scene::ISceneNode* GetWheelNode(int i) const { return m_wheelNodes[i]; }
    CarShadowSceneNode* GetShadowNode() const { return m_shadowNode; }
    void SetStopAtSplineEnd(bool on) { m_stopAtSplineEnd = on; }
    void SetSceneNode(zorvex::scene::ISceneNode* node) { m_sceneNode = node; }

    // Replay playback reads the car's motion from these two rows.
    void SetReplayRecord(const ReplayTrafficRecord* record) { m_replayRecord = record; }
    void SetReplayNextRecord(const ReplayTrafficRecord* record) { m_replayNextRecord = record; }
    const ReplayTrafficRecord* m_replayRecord = nullptr;
    const ReplayTrafficRecord* m_replayNextRecord = nullptr;

    // Set by the local player's near miss (paid once per car).
    std::uint8_t m_nearMissed = 0;

private:
    // Builds the model from the traffic data and hangs it under the scene root.
    void LoadModel();
    void FindWheelNodes();
    void UpdateWheelNodes();
    void UpdateBodyMaterials();
    void RecordEvent(int code, bool before, bool after);
    // One list of the record's members for both directions of the copy.
    template <class Self, class Record, class Copy>
    static void ExchangeState(Self& car, Record& record, Copy copy);

    float m_steer = 0.0f;
    std::int32_t m_modelIndex = -1;
    std::int32_t m_expireTime = 0;
    float m_cruiseSpeed = 120.0f;
    std::int32_t m_hornSound = -1;
    QanEmitterHandle m_hornEmitter;
    std::int32_t m_hornTime = 100;
    bool m_isModel0 = false;
    bool m_stopAtSplineEnd = true;
    bool m_stopped = false;
    bool m_wantsRecycle = false;
    zorvex::scene::ISceneNode* m_wheelNodes[4] = {};
    float m_rearWheelSpin = 0.0f;
    float m_frontWheelSpin = 0.0f;
    CarShadowSceneNode* m_shadowNode = nullptr;
    // The model has no scene manager to hold it.
    bool m_ownsModel = false;
};
