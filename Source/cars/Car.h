#pragma once
// Car: the drivable car every racer and traffic car is built on. It joins the
// visual car base and the car dynamics, owns the input controller, follows
// the track splines (laps, branches, drag lanes, the wrong-way check and the
// reposition onto the track), and computes the visual body tilt and shake.
#include <cstdint>
#include <utility>
#include <vector>

#include "cars/CarBase.h"
#include "cars/CarPhysics.h"
#include "qan/QanHandle.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

class GameScene;
class PhysContact;
class PhysEntity;
class PhysShape;
class PlayerCarControls;
struct Spline;

// The last good track position of the local player (the wrong-way reset
// puts the car back there).
struct TrackCheckpoint {
    std::int32_t node = -1;
    std::int32_t mainSplineNode = -1;
    std::int32_t spline = -1;
    bool valid = false;
    zorvex::core::vector3df position;
    std::int32_t lap = -1;
    float distance = -1.0f;

    void Clear() { *this = TrackCheckpoint(); }
};

class Car : public CarBase, public CarPhysics {
public:
    using quaternion = zorvex::core::quaternion;

    // carKind 0 reads the tuning from the car data, 1 from the traffic data.
    Car(int carKind, int carIndex, GameScene* scene, int id, int controllerType, std::uint8_t upgradeLevel);
    ~Car() override;
    Car(const Car&) = delete;
    Car& operator=(const Car&) = delete;

    // ---- the car's own operations, in table order ----
    void Update(int dtMs) override;
    bool IsVisible() override { return m_visible; }
    virtual void ResetTrackState();
    virtual void SetLap(int lap);
    virtual void OnNewLap() {}
    virtual void SetVisible(bool visible);
    virtual void OnLapRepeated() {}
    bool IsLocalPlayer() override;
    virtual void UpdateTrackPosition(int dtMs);
    virtual void UpdateSceneNode(int dtMs);
    int SetControllerType(int type) override;
    virtual void OnTrafficCarContact(Car* /*trafficCar*/) {}
    virtual void OnCarContact(Car* /*other*/) {}
    virtual bool IsSpecialModeActive() { return false; }
    // The scene node's rotation without the drift yaw.
    virtual quaternion GetBodyRotation();
    virtual bool IsAvailable() { return true; }
    virtual void ResetPhysics() { CarPhysics::Reset(); }
    int Reset() override {
        ResetPhysics();
        return 0;
    }

    // ---- after the physics step ----
    void UpdateWheelVisuals();

    // ---- controls ----
    void EnableControls();
    void DisableControls();
    PlayerCarControls* GetControls() const { return m_playerControls; }

    // ---- small accessors ----
    int GetLap() const { return m_lap; }
    int GetSplineIndex() const { return m_splineIndex; }
    int GetCurrentPathNode() const { return m_pathNode; }
    float GetTrackDistance() const { return m_trackDistance; }
    int GetMainSplineNode() const { return m_mainSplineNode; }
    float GetAiSteering() const { return m_aiSteering; }
    void SetAiSteering(float value) { m_aiSteering = value; }
    float GetLaneOffset() const { return m_laneOffset; }
    void SetLaneOffset(float offset) { m_laneOffset = offset; }
    int GetDragLane() const { return m_dragLane; }
    int GetPrevDragLane() const { return m_prevDragLane; }
    void SetPrevDragLane(int lane) { m_prevDragLane = lane; }
    int& GetSteerLeftHoldTime() { return m_steerLeftHoldTime; }
    int& GetSteerRightHoldTime() { return m_steerRightHoldTime; }
    int GetLaneChangeCooldown() const { return m_laneChangeCooldown; }
    void SetLaneChangeCooldown(int ms) { m_laneChangeCooldown = ms; }
    int GetSplineSwitchCooldown() const { return m_splineSwitchCooldown; }
    bool IsForceReposition() const { return m_forceReposition; }
    void SetForceReposition(bool on) { m_forceReposition = on; }
    const zorvex::core::vector3df& GetRepositionPoint() const { return m_repositionPoint; }
    void SetRepositionPoint(const zorvex::core::vector3df& point) { m_repositionPoint = point; }
    void StartSplineSwitchCooldown() { m_splineSwitchCooldown = 4000; }
    int GetCarKind() const { return m_carKind; }
    GameScene* GetScene() const { return m_scene; }
    const TrackCheckpoint& GetCheckpoint() const { return m_checkpoint; }
    int GetWrongWayTime() const { return m_wrongWayTime; }

    // ---- spline tracking ----
    void SetPathNode(int node);
    void SetSpline(int spline, bool findNode);
    void SwitchSpline(int spline);
    void RepositionOnTrack(float distance, bool resetPhysics, bool fromCheckpoint);
    void UpdateSplinePosition(int dtMs);
    void ChooseBranch();
    float GetLateralOffset();
    // Signed angle (radians) from the heading to the target; a null target is
    // the spline look-ahead point, a null origin the car's position.
    float GetAngleToTarget(const zorvex::core::vector3df* target = nullptr,
                           const zorvex::core::vector3df* from = nullptr, bool backwards = false);
    float GetGapTo(const Car* other, bool countLaps) const;
    float GetRemainingRaceDistance() const;
    float GetRaceDistanceDriven() const;
    int GetRaceProgressThird() const;
    bool IsOnMainSpline() const { return IsOnMainSpline(m_splineIndex); }
    bool IsOnTrafficSpline() const { return IsOnTrafficSpline(m_splineIndex); }
    bool IsOnBranchSpline() const { return IsOnBranchSpline(m_splineIndex); }
    bool IsOnDragLaneSpline() const { return IsOnDragLaneSpline(m_splineIndex); }
    static bool IsOnMainSpline(int spline);
    static bool IsOnTrafficSpline(int spline);
    static bool IsOnBranchSpline(int spline);
    static bool IsOnDragLaneSpline(int spline);
    void ChangeDragLane(int delta);
    int GetDragLaneSplineIndex() const;
    static int GetDragLaneForSpline(int spline);
    static std::pair<int, int> GetNeighbourDragLanes(int lane);
    int FindNearestDragLaneSpline();

    // ---- body tilt and shake ----
    void UpdateBodyTilt(int dtMs, float& pitch, float& roll);
    void GetSurfaceShakeOffsets(float& roll, float& pitch);
    void GetBodyTiltRotation(int dtMs, quaternion& out, float scale);
    void GetSpringRotation(quaternion& out, bool withPitch, bool withRoll);
    float GetBodyPitch() const { return m_bodyPitch; }
    float GetBodyRoll() const { return m_bodyRoll; }

    // ---- collision body and car pairs ----
    // Puts the parked body where the car is, its box stretched over half the
    // frame's travel; a released (crashed) body is left alone.
    virtual void SyncCollisionBody(int dtMs);
    // The pair test of a and b with both reactions; on a touch each car is
    // told about the other and lists it as a recent contact.
    static bool HandleCarContact(Car* a, Car* b);
    // The body's contact callback: the impact sound of a knocked destructible.
    static bool OnBodyContact(PhysEntity* self, PhysEntity* other, PhysContact* contact);
    // The impact sound of a destructible of that kind (-1 to 27) at the
    // point, louder with the car's speed; nothing (an empty handle) for other
    // kinds.
    QanEmitterHandle PlayImpactSound(int kind, const zorvex::core::vector3df& position);
    // |this car's signed speed / the other's| x 100; 0 when the other stands.
    float GetSpeedRatioPercent(const Car* other) const;
    PhysEntity* GetCollisionBody() override;
    using CarPhysics::OnCarContact;
    // The post-step of the driving model.
    void PostStep(int dtMs);
    // Milliseconds left of a spell in which the car takes part in no car
    // contact (0 when none runs).
    int GetNoContactTime() const;
    // The skid of the last traction step: the slide value in percent (the
    // front axle's skid intensity x 100) and a rear wheel's slip (the rear
    // axle's skid intensity, the same for both wheels).
    float GetSlideValue() const;
    float GetRearSlip(int wheel) const;

    // ---- fields, in declaration order ----
    std::int32_t m_laneChangeCooldown = 0;
    PlayerCarControls* m_playerControls = nullptr;
    GameScene* m_scene = nullptr;
    float m_trackDistance = 0.0f;
    std::int32_t m_splineIndex = 0;
    std::int32_t m_pathNode = -1;
    std::int32_t m_splineSwitchCooldown = 0;
    std::int32_t m_mainSplineNode = -1;
    std::int32_t m_lap = 0;
    float m_aiSteering = 0.0f;
    float m_laneOffset = 0.0f;
    float m_bodyPitch = 0.0f;
    float m_bodyRoll = 0.0f;
    // longTerm, latTerm, longRate, spare, tiltPitch, tiltRoll, shakePitch,
    // shakeRoll, and the shake timer (ms) in the last word.
    float m_tiltState[8] = {};
    std::int32_t m_shakeTimer = 0;
    std::vector<Spline*> m_branchCandidates;
    quaternion m_visualRotation;
    std::int32_t m_bestLap = -1;
    std::int32_t m_wrongWayTime = 0;
    TrackCheckpoint m_checkpoint;
    zorvex::core::vector3df m_repositionPoint;
    bool m_forceReposition = false;
    bool m_visible = true;
    std::int32_t m_dragLane = -1;
    std::int32_t m_prevDragLane = -1;
    std::int32_t m_steerLeftHoldTime = 0;
    std::int32_t m_steerRightHoldTime = 0;
    std::int32_t m_carKind = 0;
    std::int32_t m_physBodyIndex = -1;
    PhysShape* m_collisionShape = nullptr;

protected:
    void ExchangeCollisionShape(PhysEntity* body) override;

private:
    // The rigid body of the car (when the physics world exists).
    void CreateCollisionBody();
    // Counts a lap crossing of the node change on the main spline.
    void CountLapCrossing(int from, int to);
    static bool IsMultiplayerClient();
    void CheckWrongWay(int dtMs);
    // Puts the car back on its road once it has dropped out of the world.
    void CheckFallenOffTheWorld();
    // Back on the road from the checkpoint or from where the car stands,
    // rolling on at 30 km/h; for the local player the rewind history, the
    // camera and the wrong-way alarm start afresh.
    void PutBackOnTrack(bool fromCheckpoint);
};
