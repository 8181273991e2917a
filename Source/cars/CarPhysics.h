#pragma once
// CarPhysics: a car's dynamics. Built from a parameter block of 236 words
// (117 raw words of the car data, 117 floats derived from them, then the
// torque table's place and size) and an engine torque table; it keeps the
// engine and gearbox, the wheel speeds and drive forces, the steering and yaw,
// the wheel loads and surfaces, the resistances, the wheels' ground following
// and their visual springs.
#include <cstdint>
#include <map>
#include <vector>

#include "Physics/CollisionInfo.h"
#include "Physics/PhysicObject.h"
#include "cars/WheelSpring.h"
#include "zorvex/core/line3d.h"

class Car;
class CarCounterSet;
class PhysEntity;
namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::io {
class IReadFile;
}
class PlayerCarControls;
class TrackScene;

// Request bits of the input word written by the controls.
enum CarInputFlags : std::uint32_t {
    INPUT_THROTTLE = 0x1,
    INPUT_BRAKE = 0x2,
    INPUT_LEFT = 0x4,
    INPUT_RIGHT = 0x8,
    INPUT_REVERSE = 0x20,
    INPUT_BOOST_HIGH = 0x40,
    INPUT_BOOST_MEDIUM = 0x80,
    INPUT_BOOST_LOW = 0x100,
    INPUT_GENTLE = 0x200,
    INPUT_AI_BRAKE = 0x800,
};

// Word indices of the parameter block. Raw words (read as integers) below
// kDerivedBase, derived floats from it on.
namespace carparam {
constexpr int kRawCount = 117;
constexpr int kDerivedBase = 117;
constexpr int kBlockWords = 236;
constexpr int kTorqueTableWord = 234;
constexpr int kTorqueCountWord = 235;

constexpr int DriveType = 26;
constexpr int NitroTorque = 77;
constexpr int MaxRpm = 93;
constexpr int OverRevRpm = 94;
constexpr int ShiftRpmDrop = 96;
constexpr int GearCount = 98;
constexpr int ShiftTime = 113;

constexpr int BodyLength = 117;
constexpr int BodyWidth = 118;
constexpr int Wheelbase = 120;
constexpr int FrontTrack = 121;
constexpr int RearTrack = 122;
constexpr int FrontWeightShare = 123;
constexpr int CgHeight = 124;
constexpr int Mass = 125;
constexpr int AirDrag = 126;
constexpr int RollingDrag = 127;
constexpr int EngineBraking = 128;
constexpr int SteerRollSpeed = 129;
constexpr int UpgradeTorque = 130;
constexpr int UpgradeTorqueLevel = 131;  // 131..133
constexpr int FrontDownforce = 134;
constexpr int RearDownforce = 135;
constexpr int BoxFront = 136;
constexpr int BoxWidth = 137;
constexpr int BoxRear = 138;
constexpr int BoxHeight = 139;
constexpr int SteerAngle = 144;       // 144..147
constexpr int SteerSpeed = 148;       // 148..150
constexpr int DriftSteerAngle = 151;  // 151..154
constexpr int FrontTyreGrip = 158;
constexpr int RearTyreGrip = 159;
constexpr int GripExponent = 160;  // 160..166
constexpr int LongLoadGain = 167;
constexpr int LatLoadGain = 168;
constexpr int BrakeTorque = 169;
constexpr int BrakeFrontShare = 170;
constexpr int FrontSurfaceGrip = 172;  // 172..177
constexpr int RearSurfaceGrip = 179;   // 179..184
constexpr int SurfaceDrag = 185;       // 185..191
constexpr int CoastCurve = 196;        // 196..200
constexpr int HeaveMin = 201;
constexpr int HeaveMax = 202;
constexpr int HeaveStiffness = 203;
constexpr int HeaveDamping = 204;
constexpr int BumpStiffness = 205;
constexpr int BumpDamping = 206;
constexpr int LandingBump = 207;
constexpr int BumpUpperLimit = 208;
constexpr int MaxRpmF = 210;
constexpr int DriveEfficiency = 214;
constexpr int GearRatio = 216;  // 216..223
constexpr int FinalDrive = 224;
constexpr int NitroFinalDrive = 227;
constexpr int WheelRadius = 228;
constexpr int WheelMass = 229;
constexpr int FrontDriveShare = 231;
constexpr int FrontDriveShareFrontSlip = 232;
constexpr int FrontDriveShareRearSlip = 233;
} // namespace carparam

// Per-wheel state: the surface and ground height under the wheel and its
// spring.
struct WheelState {
    std::int32_t surface = 0;
    float drag = 0.0f;
    zorvex::core::vector3df contact;
    WheelSpring spring;
    bool onGround = true;
    bool wasOnGround = true;
    // The race car's rim and tyre nodes of the wheel (null for other cars)
    // and the rim's rest height in the model.
    zorvex::scene::ISceneNode* rimNode = nullptr;
    zorvex::scene::ISceneNode* tyreNode = nullptr;
    float restHeight = 0.0f;
};

// The program-wide copy of the player car's performance figures that
// computer-driven cars take over.
struct SharedCarParameters {
    static constexpr int kWordCount = 23;
    static const int kWords[kWordCount];
    std::uint32_t words[kWordCount] = {};
    bool stored = false;
};
SharedCarParameters& GetSharedCarParameters();

// The rotation matrix of a car's rigid body for the car's heading (radians
// about Y): the body's Z axis is the car's forward direction.
PhysMat4 CarBodyYaw(float heading);

class CarPhysics : public PhysicObject {
public:
    using vector3df = zorvex::core::vector3df;

    // Controller types: who drives the car.
    static constexpr int kPlayer = 0;        // the local player
    static constexpr int kAI = 1;            // the computer
    static constexpr int kRemote = 2;        // another machine's player
    static constexpr int kNobody = 3;        // nobody: a car on show in the garage
    static constexpr int kPresentation = 4;  // the race's own script
    static constexpr int kReplay = 5;        // a recorded drive

    // Data sources of the construction.
    static constexpr int kSourceCarData = 0;
    static constexpr int kSourceTraffic = 1;

    // carId is the owning car's id (for the multiplayer performance rule);
    // -1 when it has none.
    CarPhysics(int carIndex, int controllerType, int source, std::uint8_t upgradeLevel, int carId = -1);
    CarPhysics(const CarPhysics&) = delete;
    CarPhysics& operator=(const CarPhysics&) = delete;

protected:
    // A car from the parameter and torque sections given as streams
    // positioned at their count bytes (either may be null).
    CarPhysics(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque, int controllerType,
               std::uint8_t upgradeLevel);

public:

    int Reset() override;
    void SetTimeStep(int ms) override;
    // The base ground probe, then the wheels follow the ground or fall.
    bool TestCollision(bool farProbe, bool second) override;
    virtual ~CarPhysics();
    virtual bool IsTrafficCar() { return false; }
    virtual bool IsLocalPlayer() { return m_isLocalHuman; }
    virtual void SetNitro(int level) { m_nitroLevel = level; }
    virtual int GetNitroValue(bool /*forBurst*/) { return m_nitroLevel; }
    virtual bool IsNitroPushing(bool forBurst);
    virtual int SetControllerType(int type) { return m_controllerType = type; }
    // The per-frame crash upkeep: the crash start, the respawn countdown,
    // the scrape decay, the recent contacts' ageing and the hit bits cleared.
    virtual void UpdateCrashState(int dtMs);
    // In a multiplayer session a remote car refuses a non-zero state unless
    // forced.
    virtual void SetDamageState(int state, bool force);

    // ---- parameter block ----
    std::int32_t RawParam(int index) const { return static_cast<std::int32_t>(m_params[index]); }
    float Param(int index) const;
    void SetParam(int index, float value);
    int GetTorqueEntryCount() const { return static_cast<int>(m_torqueTable.size()); }
    const std::vector<std::int32_t>& GetTorqueTable() const { return m_torqueTable; }
    const std::uint32_t* GetParams() const { return m_params; }

    // ---- accessors ----
    int GetControllerType() const { return m_controllerType; }
    bool IsControllerType(int type) const { return m_controllerType == type; }
    bool IsPlayerControlled() const { return m_controllerType == kPlayer; }
    bool IsAIControlled() const { return m_controllerType == kAI; }
    bool IsRemote() const { return m_controllerType == kRemote; }
    // Whether this machine drives the car: its dynamics run here, it reacts
    // to contacts here and is put back on the road here. Every car does
    // outside a multiplayer race; in one, the other players' cars are driven
    // by their own machines, and the computer's cars by the host.
    bool IsDrivenHere() const;
    std::uint32_t GetStateFlags() const { return m_stateFlags; }
    float GetSpeedKmh() const { return m_speedKmh; }
    int GetGear() const { return m_gear; }
    int GetGearCount() const { return RawParam(carparam::GearCount); }
    int GetOverRevRpm() const { return RawParam(carparam::OverRevRpm); }
    int GetShiftTimer() const { return m_shiftTimer; }
    void SetDownshiftTarget(int gear) { m_downshiftGear = gear; }
    void SetUpshiftTarget(int gear) { m_upshiftGear = gear; }
    float GetThrottle() const { return m_throttle; }
    float GetBrake() const { return m_brake; }
    int GetRpm() const { return m_rpm; }
    float GetSteeringAngle() const { return m_steeringAngle; }
    vector3df GetLocalVelocity() const { return m_localVelocity; }
    void AddLocalVelocity(const vector3df& v) { m_localVelocity += v; }
    float GetYawRate() const { return m_yawRate; }
    void SetYawRate(float rate) { m_yawRate = rate; }
    void AddYawRate(float rate) { SetYawRate(m_yawRate + rate); }
    float GetHitYawRate() const { return m_spinRate; }
    float GetWallYawRate() const { return m_wallYawRate; }
    float GetDriftAngle() const { return m_driftAngle; }
    void SetDriftAngle(float degrees) { m_driftAngle = degrees; }
    bool IsPlayerDrifting() const { return m_controllerType == kPlayer && (m_failedDrift || (m_stateFlags & 0x40000)); }
    bool IsPlayerInFailedDrift() const { return m_controllerType == kPlayer && m_failedDrift; }
    bool IsFailedDriftShiftPending() const { return m_failedDriftShiftFlag; }
    void SetFailedDriftShiftFlag(bool on) { m_failedDriftShiftFlag = on; }
    // Raised when a failed drift ends; the chase camera blends back and clears it.
    bool IsDriftEffectEnded() const { return m_failedDriftCameraFlag; }
    void SetDriftEffectEnded(bool on) { m_failedDriftCameraFlag = on; }
    // The drift as a share of the drift angle's limit: -1 to 1, signed as
    // the drift angle.
    float GetDriftAmount() const { return m_driftAngle / 30.0f; }
    // The body's pitch from its wheel contacts (radians); relative, the
    // level body's 0 minus it.
    float GetTiltAngle(bool relative) const { return relative ? -m_pitch : m_pitch; }
    // How far the four corners stand above the four wheel contacts, on
    // average: the corners' mean height minus the wheels' mean height.
    float GetWheelAverageDifference() const { return m_avgCornerHeight - m_avgWheelHeight; }
    // Per-frame changes of the spring pitch and roll (radians).
    float GetAngleChangeA() const { return m_springPitchChange; }
    float GetAngleChangeB() const { return m_springRollChange; }
    std::uint32_t GetDamageFlags() const { return m_damageFlags; }
    bool TestDamageFlags(std::uint32_t mask) const { return (m_damageFlags & mask) != 0; }
    std::uint32_t GetPrevContactFlags() const { return m_prevDamageFlags; }
    bool IsCrashed() const { return (m_damageFlags & 0x2000) != 0; }
    bool IsImpactCrash() const { return m_damageState == 1 || m_damageState == 2; }
    int GetDamageState() const { return m_damageState; }
    float GetCarHitCrashScore() const { return 100.0f; }
    void ClearCarHitScore() { m_carHitScore = 0.0f; }
    Car* GetLastContactCar() const { return m_lastContactCar; }
    Car* GetContactCar() const { return m_lastContactCar; }
    PlayerCarControls* GetControls() const { return m_controls; }
    float GetRespawnTimer() const { return m_respawnTimer; }
    // A garage display car (controller type 3).
    bool IsDisplayCar() const { return m_controllerType == kNobody; }
    // At the traction limit (0x1) or skidding (0x2).
    bool HasStateBits3() const { return (m_stateFlags & 3) != 0; }
    float GetSpringAvgOffset() const { return m_springAvgOffset; }
    // Derived parameter 117 + i of the block.
    float GetDerivedParam(int i) const { return Param(carparam::kDerivedBase + i); }
    // The length (ms) of the last airborne phase.
    std::int32_t GetLastAirTime() const { return m_lastAirTime; }
    void SetCleanDrift(bool clean) { m_cleanDrift = clean; }
    void SetRespawnTimer(float seconds) { m_respawnTimer = seconds; }
    int GetAirborneTime() const { return m_airTime; }
    CarCounterSet* GetCounters() const { return m_counters; }
    const WheelState& GetWheel(int i) const { return m_wheels[i]; }
    float GetWheelLoad(int i) const { return m_wheelLoad[i]; }
    std::uint8_t GetUpgradeLevel() const { return m_upgradeLevel; }

    // ---- utilities ----
    void SetThrottle(float percent);
    void SetBrake(float percent);
    void SwapPedals();
    void SetGear(int gear) { m_gear = gear; }
    void SetRpm2500() { m_rpm = 2500; }
    bool IsThrottleRequested() const { return (m_inputFlags & INPUT_THROTTLE) != 0; }
    bool IsBrakeRequested() const { return (m_inputFlags & INPUT_BRAKE) != 0; }
    void ResetStateTime() { m_stateTime = 0.0f; }
    // True once the accumulated time reaches 1000 ms.
    bool AddStateTime(int ms);
    void ResetDamageLevels();
    void SaveDamageLevels();
    void RestoreDamageLevels();
    bool HasDamageFlags() const { return m_damageFlags != 0; }
    bool HadDamageFlags() const { return m_prevDamageFlags != 0; }
    // Clears the hit-zone bits, keeping the crash bit and everything above.
    void ClearHitZoneFlags() { m_damageFlags &= ~0x1FFFu; }
    // Nothing to do in this model.
    void ClearWheelBalance() {}
    void SetupCollisionBox();
    // Crashes the car where it stands (a level-script action).
    void ForceCrash();
    // True when the car's bounding box moved by offset no longer overlaps it.
    bool IsDisplacementBeyondBox(const vector3df& offset);
    // Notes a touch by another car (kept with time 0 unless already noted).
    void RecordContactWith(Car* other);
    // Whether the local player's car is among the cars touched lately (a
    // wreck it caused is its take-down).
    bool HasRecentContactWithPlayer() const;
    // Forgets every car noted as touched (a race start: touches on the grid
    // are no hits of the race).
    void ClearRecentContacts() { m_recentContacts.clear(); }
    void StoreSharedParameters() const;
    void LoadSharedParameters();
    void ResetDriftState(bool clearDriftBit);
    bool IsDriftCounted() const { return m_driftBonus != 0; }
    int GetDriftHoldTime() const { return m_driftHoldTime; }

    // ---- the step ----
    // One frame of the driving model, ending in the contact stage.
    void Step(int dtMs, bool isLocalHuman);
    // The step while the local player drifts or spins out of a failed drift.
    void StepDrifting(int dtMs, bool isLocalHuman);
    // The short step of a traffic car: gravity, contacts and integration.
    void StepTraffic(int dtMs, bool isLocalHuman);
    // Moves the car by its local velocity and yaw rate, sets it on the
    // ground, measures the speed, runs the stuck timer and the crash slots.
    void UpdateContacts(int dtMs);
    // The contact stage of a car whose motion comes from the network.
    void UpdateRemoteContacts();
    // The hit time runs on; the spin from car hits dies away.
    void DecaySpin(int dtMs);
    // The floor straight below the point (up to 20 m): m_airHeight becomes
    // its height relative to the point; a miss keeps it. Always true.
    bool ProbeGroundBelow(const vector3df& point);

    // ---- walls ----
    // Segments from the box's four corners along the step's displacement,
    // tested against the walls; the deepest hit goes into the box's contact
    // record and sets its corner bit. True when any probe hit.
    bool ProbeCorners(const vector3df& displacement);
    // The answer to the corner probes: pushes the car out along the hit's
    // push vector, then resolves the box and rates the impact. Always true.
    bool OnCornerHit(bool hit, CollisionInfo& contact);
    // The box against the walls: pushed out, turned along the wall, slowed;
    // with rateImpact the impact is rated too.
    void ResolveWallContact(bool rateImpact);
    // Rates a wall hit of impactSpeed (m/s) at impactAngle (radians, 0 for a
    // square hit on the front): camera shake, drift end, crash, scrape
    // meter, spring knocks, push, spin and body damage.
    void OnWallImpact(float impactSpeed, float impactAngle);
    // Whether an impact or scrape may crash the car now; the race car keeps
    // a grace time after a rewind, other cars have none.
    virtual bool IsRewindGraceOver() { return true; }

    // ---- car-versus-car contacts ----
    // The footprint rectangle of the pair test, in the collision manager's
    // mirrored frame (x and z negated).
    void UpdateFootprint();
    const OrientedRect& GetFootprint() const { return m_footprint; }
    // Radians (0..pi) between the two cars' flattened forward directions.
    float GetHeadingAngleTo(const CarPhysics& other) const;
    // Both fronts touched this step, the headings more than 135 degrees apart.
    bool IsHeadOnWith(const CarPhysics& other) const;
    // The collision manager's pair test of this car and the other (which runs
    // both cars' reactions); false without a collision manager.
    virtual bool TestCarContact(CarPhysics* other);
    // This car's reaction to a contact: share of the closing speed, the other
    // car's velocity relative to this one (its y is cleared), the bearing of
    // the contact (radians from the box's Z axis, before the half-turn
    // shift), the other car and the contact normal.
    void OnCarContact(float share, vector3df& relVel, float bearing, float headingAngle, CarPhysics* other,
                      const vector3df& normal);
    // ORs the pair test's zone bits into the damage flags.
    void AddCollisionSides(std::uint32_t sides) { m_damageFlags |= sides; }
    // Whether the pair test leaves this car's reaction out for that car; the
    // race car decides, other cars never do.
    virtual bool IgnoresContactWith(CarPhysics* /*other*/) { return false; }
    // The rule of a traffic car hit hard by a race car: damage state 7.
    virtual void OnHitByCar() { SetDamageState(7, false); }
    vector3df GetPositionFlippedXZ() const { return vector3df(-m_position.X, m_position.Y, -m_position.Z); }
    // The position before this frame's step, set by the track scene.
    void SetPreviousPosition(const vector3df& position) { m_previousPosition = position; }
    const vector3df& GetPreviousPosition() const { return m_previousPosition; }
    float GetMass() const { return Param(carparam::Mass); }

    // ---- crash, damage state and recovery ----
    // true sets the crashed bit; false ends a crash: damage state 0 and the
    // body parked again with the driving shape.
    void SetCrashMode(bool crashed);
    // Releases and launches the parked body by the crash kind.
    void StartCrash();
    // The crashed car takes its pose from its body.
    void StepWhileCrashed(int dtMs, bool isHuman);
    void SetRespawn(int countdownMs, const vector3df& position) {
        m_respawnCountdown = countdownMs;
        m_respawnPosition = position;
    }
    // Bit 0x8000 of the damage flags: impacts and contacts crash nothing.
    void SetCrashSuppressed(bool suppressed) {
        if (suppressed) m_damageFlags |= 0x8000u;
        else m_damageFlags &= ~0x8000u;
    }
    bool IsCrashSuppressed() const { return (m_damageFlags & 0x8000u) != 0; }
    bool IsDamaged() const { return m_damageState != 0; }
    bool IsResetCrash() const { return m_damageState == 8; }
    int GetRespawnCountdown() const { return m_respawnCountdown; }

    // ---- drift ----
    // Advances the drift angle (or the failed-drift spin) by dtMs; returns it.
    float UpdateDriftAngle(int dtMs);
    // Starts closing the drift once it has run 185 ms and the speed is low or
    // the counter-steering has brought the angle to the drift side.
    void CheckDriftExit();
    // Ends a closing drift whose angle has reached the drift side.
    void EndClosedDrift();
    // While the spin runs the speed falls with the animation, to 0.2 of its start.
    void ApplyFailedDriftSpeed();

    // ---- engine and drive ----
    void UpdateEngine();
    void UpdateDrive();

    // ---- steering ----
    float GetSteerAngle() const;
    float GetMaxSteeringAngle() const;
    void SetSteerAngle(float radians);
    float GetSteerRatio() const;
    bool IsCounterSteering() const;
    void TurnKinematic();
    void TurnDynamic();
    void TurnDrifting() { TurnDynamic(); }

    // ---- loads, surfaces, traction, resistances ----
    void UpdateWheelLoads(bool gravityOnly);
    void UpdateSurfaces();
    void ApplyTractionLimit();
    void UpdateResistances();
    void UpdateSlipstream(const CarPhysics& other);

    // ---- leans, springs and attitude ----
    void UpdateBodyPitchLean();
    void UpdateBodyRollLean();
    void UpdateBodyAttitude();
    void UpdateWheelSprings();

protected:
    // The owner's rigid body in the physics world (null without one) and the
    // exchange of the shape it holds with the owner's spare shape.
    virtual PhysEntity* GetCollisionBody() { return nullptr; }
    virtual void ExchangeCollisionShape(PhysEntity* /*body*/) {}

private:
    // Steps 7 to 20 of the driving model, shared by both step variants.
    void RunDrivingModel(int dtMs, bool drifting);
    static bool IsDragRace();
    // The loaded track scene, or null.
    static TrackScene* CurrentTrackScene();
    // After a crash: the recovery timers run down by the frame time.
    void AdvanceRespawnCountdown();
    // Whether the step's horizontal displacement clears the car's box; the
    // corners are then probed along it (cornerHit: a probe hit).
    bool ProbeLongStep(bool& cornerHit);
    // The walls of the contact stage (when enabled): the corner answer after
    // a step beyond the box, else the box resolution.
    void UpdateWallContacts(bool fast, bool cornerHit);

public:

    // ---- fields, in declaration order ----
    vector3df m_carContactPoint;
    zorvex::core::line3df m_cornerProbes[4];
    bool m_remoteCrashed = false;
    std::uint32_t m_menuFlags = 0;
    std::int32_t m_controllerType = 0;
    std::uint32_t m_stateFlags = 0;
    float m_steeringAngle = 1.5707964f;
    std::uint32_t m_inputFlags = 0;
    std::int32_t m_stuckTime = 0;
    bool m_stuck = false;
    std::int32_t m_frameTimeMs = 0;
    float m_frameTime = 0.0f;
    float m_frameTime2 = -1.0f;
    std::uint32_t m_params[carparam::kBlockWords] = {};
    bool m_dragOverRevShift = false;
    std::int32_t m_gear = 1;
    std::int32_t m_shiftTimer = 0;
    std::int32_t m_downshiftGear = -1;
    std::int32_t m_upshiftGear = -1;
    bool m_shiftDone = false;
    float m_speedKmh = 0.0f;
    float m_wheelSpeed = 0.0f;
    float m_frontWheelSpeed = 0.0f;
    float m_rearWheelSpeed = 0.0f;
    float m_throttle = 0.0f;
    float m_brake = 0.0f;
    float m_throttleLimit = 100.0f;
    std::int32_t m_rpm = 2000;
    std::int32_t m_shiftRpmDrop = -1;
    float m_engineTorque = 0.0f;
    std::int32_t m_nitroLevel = -1;
    float m_stateTime = 0.0f;
    float m_longLoadShift = 0.0f;
    float m_latLoadShift = 0.0f;
    float m_bodyRollTarget = 0.0f;
    float m_frontGrip = 0.0f;
    float m_rearGrip = 0.0f;
    float m_surfaceDrag = 0.0f;
    std::int32_t m_lastAirTime = 0;
    std::int32_t m_airTime = 0;
    vector3df m_localVelocity;
    vector3df m_frontAxleForce;
    vector3df m_rearAxleForce;
    vector3df m_frontGravity;
    vector3df m_rearGravity;
    vector3df m_frontSideForce;
    vector3df m_rearSideForce;
    vector3df m_frontDriveForce;
    vector3df m_rearDriveForce;
    vector3df m_frontRollForce;
    vector3df m_rearRollForce;
    vector3df m_frontTrackForce;
    vector3df m_rearTrackForce;
    vector3df m_rollingResistance;
    vector3df m_airDrag;
    vector3df m_downforce;
    float m_slipstream = 0.0f;
    float m_work[4] = {};
    float m_wheelSteerAngle = 0.0f;
    float m_steerCos = 1.0f;
    float m_steerSin = 0.0f;
    float m_yawRate = 0.0f;
    float m_yawStep = 0.0f;
    float m_wallYawRate = 0.0f;
    float m_spinRate = 0.0f;
    float m_wallTangentAngle = 0.0f;
    float m_wallNormalAngle = 0.0f;
    float m_wallHeadingAngle = 0.0f;
    float m_pitch = 0.0f;
    float m_pitchCos = 1.0f;
    float m_pitchSin = 0.0f;
    float m_roll = 0.0f;
    float m_rollCos = 1.0f;
    float m_rollSin = 0.0f;
    float m_prevPitch = 0.0f;
    float m_prevRoll = 0.0f;
    float m_frontSlip = 0.0f;
    float m_rearSlip = 0.0f;
    float m_frontSkid = 0.0f;
    float m_rearSkid = 0.0f;
    float m_wheelLoad[4] = {};
    float m_avgWheelHeight = 0.0f;
    float m_avgCornerHeight = 0.0f;
    float m_airHeight = 0.0f;
    WheelState m_wheels[4];
    float m_axleFallSpeed[2] = {};
    float m_gearDriveRatio[8] = {};
    float m_gearRpmPerSpeed[8] = {};
    float m_gearSpeedLimit[8] = {};
    float m_gearIdleSpeed[8] = {};
    float* m_surfaceGripCurve[14] = {};
    float m_bodyBoxExtents[5] = {};
    float m_yawInertia = 0.0f;
    float m_wheelInertia = 0.0f;
    float m_frontAxleDistance = 0.0f;
    float m_rearAxleDistance = 0.0f;
    float m_frontHalfTrack = 0.0f;
    float m_rearHalfTrack = 0.0f;
    float m_halfTrackDiff = 0.0f;
    float m_rearAxleMoment = 0.0f;
    float m_frontAxleMoment = 0.0f;
    float m_trackMoment = 0.0f;
    float m_invWheelbase = 0.0f;
    float m_frontAxleMass = 0.0f;
    float m_rearAxleMass = 0.0f;
    std::int32_t m_landingTimer = 0;
    float m_springPitch = 0.0f;
    float m_springPitchChange = 0.0f;
    float m_springRoll = 0.0f;
    float m_springRollChange = 0.0f;
    float m_bodyRestHeight = 0.0f;
    float m_springAvgOffset = 0.0f;
    float m_pitchLean = 0.0f;
    float m_rollLean = 0.0f;
    float m_pitchLeanRef = 0.0f;
    std::int32_t m_pitchLeanTimer = 500;
    std::int32_t m_prevShiftTimer = 0;
    Car* m_lastContactCar = nullptr;
    std::int32_t m_lastContactTime = 0;
    // A spell without car contacts: minus the milliseconds it still runs
    // (0 or more when none runs); the race car's update counts it up.
    std::int32_t m_noContactClock = 0;
    bool m_wallCollisionEnabled = true;
    CollisionInfo m_wallContact;
    CollisionInfo m_prevWallContact;
    std::uint32_t m_damageFlags = 0;
    bool m_impactArmed = true;
    vector3df m_crashPoint;
    vector3df m_crashDirection{0.0f, 1.0f, 0.0f};
    float m_crashSpeed = 0.0f;
    float m_crashSeverity = 0.0f;
    std::int32_t m_crashKind = 0;
    float m_carHitScore = 0.0f;
    PlayerCarControls* m_controls = nullptr;
    std::int32_t m_handbrakeTime = 0;
    std::int32_t m_driftTime = 0;
    std::int32_t m_driftSteerTimer = 0;
    bool m_driftKick = false;
    float m_driftAngle = 0.0f;
    float m_driftDirection = 0.0f;
    float m_driftSteerFactor = 0.0f;
    bool m_driftExit = false;
    std::int32_t m_wallContactTime = 0;
    bool m_failedDrift = false;
    bool m_oilSpinLatch = false;
    float m_failedDriftAngle = 0.0f;
    bool m_failedDriftCameraFlag = false;
    bool m_failedDriftShiftFlag = false;
    vector3df m_failedDriftVelocity;
    std::int32_t m_driftHoldTime = 0;
    // Set when the angle first rests at its limit; read for the drift bonus.
    std::uint8_t m_driftBonus = 0;
    // The flying car parts: -1 idle, 0 a crash began, then 1 bursting and 2
    // finished (driven by the race car's effects).
    std::int32_t m_carPartsState = -1;
    std::int32_t m_activeBonus = -1;
    std::map<Car*, std::int32_t> m_recentContacts;
    CarCounterSet* m_counters = nullptr;
    bool m_isLocalHuman = false;
    std::int32_t m_hitTime = 9999;
    std::uint32_t m_prevDamageFlags = 0;
    float m_scrapeMeter = 0.0f;
    float m_lastImpactSeverity = 0.0f;
    bool m_aiAttacking = false;
    float m_carHitIntensity = 0.0f;
    std::int32_t m_respawnCountdown = 0;
    vector3df m_respawnPosition;
    std::int32_t m_damageState = 0;
    float m_carHitBearing = 0.0f;
    std::int32_t m_scrapeRecovery = 700;
    std::int32_t m_scrapeTime = 600;
    std::uint32_t m_contactEvents = 0;
    std::uint32_t m_prevContactEvents = 0;
    float m_respawnTimer = -1.0f;
    std::int32_t m_respawnFrames = 0;
    std::uint8_t m_upgradeLevel = 0;
    float m_respawnTimer2 = 0.0f;
    float m_damageLevels[12] = {};
    // The light of the ground under each wheel (r, g, b); white until the
    // ground lookup fills it.
    // The shadow's vertical offset (0 unless the ground lookup sets it).
    float m_shadowHeight = 0.0f;
    float GetShadowHeight() const { return m_shadowHeight; }
    float m_wheelLight[4][3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    bool m_cleanDrift = false;
    bool m_slowSpinCrash = false;
    vector3df m_previousPosition;

private:
    // The data-independent state, then the parameter block and the torque
    // table from the two streams (either may be null), the derived values and
    // the collision box.
    void Construct(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque, int controllerType,
                   std::uint8_t upgradeLevel, int carId);
    // True when there was a parameter section.
    bool ReadParameters(zorvex::io::IReadFile* parameters, zorvex::io::IReadFile* torque);
    void ConvertParameters();
    void ApplySharedParameters(int carId);
    void ApplyUpgradeLevel();
    // Bad values of data that was read are reported.
    void DeriveConstants(bool report);
    // Table torque at the current rpm (clamped to the table).
    float TableTorque(int adjust) const;
    // The base probe's heights become the wheels' (placement) or the wheels
    // follow them or fall.
    void FollowGround(bool placement);

    // The engine torque table, one value per 100 rpm from 1000 rpm.
    std::vector<std::int32_t> m_torqueTable;
    // The owning car's id.
    std::int32_t m_carId = -1;
};
