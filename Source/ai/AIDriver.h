#pragma once
// The computer driver every race car carries. Once a frame, for a car the
// computer drives, it picks a behaviour (through its behaviour selector),
// chooses a lane of the car's spline or, in drag races, a drag lane, avoids
// the cars and traffic ahead, drifts through marked corners, decides its
// target speed and its nitro, and writes the pedal bits a player's keys would
// produce, the steering command and the target lateral offset the car's
// dynamics then follow. Speeds are km/h, distances metres, times ms.
#include <cstdint>
#include <functional>
#include <vector>

#include "zorvex/core/vector3d.h"

class Car;
class RaceCar;

// Behaviours, in the order of their values.
enum EAIBehaviour
{
    AIBHV_CAUTIOUS = 0,
    AIBHV_COLLECTOR,
    AIBHV_GODLIKE,
    AIBHV_RANKSPEED,
    AIBHV_MAXSPEED,
    AIBHV_AGGRESSIVE,
    AIBHV_WRECKLESS,
    AIBHV_HUNTER,
    AIBHV_EVASIVE,
    AIBHV_DEFENSIVE,
    AIBHV_ALIGN,
    AIBHV_ATTACK,
    AIBHV_TEASE,
    AIBHV_USENITRO,
    AIBHV_CARSTART,
    AIBHV_COUNT
};

// Lanes of a spline (offsets -12 m to +12 m); LANEBHV_COUNT is no lane.
enum ELaneBehaviour
{
    LANEBHV_LEFT_MAX = 0,
    LANEBHV_LEFT_4,
    LANEBHV_LEFT_3,
    LANEBHV_LEFT_2,
    LANEBHV_LEFT,
    LANEBHV_LEFT_MIN,
    LANEBHV_CENTER,
    LANEBHV_RIGHT_MIN,
    LANEBHV_RIGHT,
    LANEBHV_RIGHT_2,
    LANEBHV_RIGHT_3,
    LANEBHV_RIGHT_4,
    LANEBHV_RIGHT_MAX,
    LANEBHV_COUNT
};

// The four drag lanes (splines 2 to 5).
enum EDragBehaviour
{
    DRAGBHV_LEFT_2 = 0,
    DRAGBHV_LEFT_1,
    DRAGBHV_RIGHT_1,
    DRAGBHV_RIGHT_2,
    DRAGBHV_COUNT
};

// The control bits the driver writes (those a player's input produces).
enum EAIControl : std::uint32_t
{
    AICTRL_ACCELERATE = 0x1,
    AICTRL_BRAKE = 0x2,
    AICTRL_HARD = 0x40,
    AICTRL_BOOST_MID = 0x80,
    AICTRL_BOOST_LOW = 0x100,
    AICTRL_SOFT = 0x200,
    AICTRL_COAST = 0x800,
};

const char* AIBehaviourName(int behaviour);
const char* LaneBehaviourName(int lane);
const char* DragBehaviourName(int lane);

// A car near the driver's car, as the obstacle step sees it.
struct AIObstacle
{
    bool isTraffic = false;
    // Track gap from the driver's car to it; positive while the driver's car is ahead.
    float gap = 0.0f;
    // Its lateral offset (a traffic car's: from the racing line).
    float lateral = 0.0f;
    zorvex::core::vector3df position;
    // Its local -X axis in the world, normalised.
    zorvex::core::vector3df left;
    bool sameDirection = true;
};

// A car near the driver's car in one drag lane.
struct DragLaneEntry
{
    bool isTraffic = false;
    float gap = 0.0f;
    int lane = -1;
    zorvex::core::vector3df position;
    float speed = 0.0f;
    bool isPlayer = false;
};

// Picks a computer car's behaviour from its track gap to the local player;
// a race-wide count per behaviour limits how many cars engage the player.
class BehaviourSelector
{
public:
    BehaviourSelector();
    void Reset();
    int Update(int dtMs);
    void Select(int behaviour);

    // Cars currently in each behaviour, over the whole race; countsValid
    // false zeroes them on the next update.
    static int behaviourCounts[AIBHV_COUNT];
    static bool countsValid;
    static bool IsEngagement(int behaviour);
    static int EngagedCount();

    bool savedSide = false;
    std::int32_t alignTimer = 0;
    std::int32_t sinceStart = 0;
    std::int32_t contactTime = 0;
    std::int32_t current = -1;
    RaceCar* car = nullptr;
    float playerGap = 0.0f;
    std::int32_t inBehaviour = 0;
    std::int32_t attackTimer = 0;
    std::int32_t attackCooldown = 0;
    std::int32_t longCooldown = 0;
    std::int32_t attackCount = 0;
    std::int32_t lastDt = 0;

private:
    void RunTree();
    void Engage();
    void ContinueAttack();
    bool MayEngage() const;
};

class AIDriver
{
public:
    AIDriver() = default;
    virtual ~AIDriver() = default;

    void Attach(RaceCar* owner);
    void Reset(bool full);
    void Update(int dtMs);
    // This car lies on the right of that racer (its right axis against the
    // horizontal direction to this car).
    bool IsRightOf(int racer) const;
    bool HasPendingYawCorrection() const;
    void DrawDebugLine();
    int GetDifficulty() const { return difficulty; }
    // The car's lateral offset when the race set it up on the grid.
    void SetStartOffset(float offset) { startOffset = offset; }

    // Speed and nitro.
    float GetTargetSpeed(float maxSpeed);
    int GetNitroWish();
    void NitroStep(int dtMs);
    void DragNitroStep(int dtMs);

    // Drag races.
    float GetDragTargetSpeed(float maxSpeed);
    void DragStartStep();
    void DragLaneStep(float& target);
    static bool IsDragLaneBlocked(const std::vector<DragLaneEntry>& list, float speed, bool skipPlayer, bool& empty);

    // The steps of the other races.
    void LaneStep(int dtMs);
    bool IsPathClear(float a, float b) const;
    void ObstacleStep(float& target);
    void DriftStep(int dtMs);
    void ApplyControls();

    // Contact and overtake flags: set by the race car, read by the drift
    // and rewind code.
    std::uint8_t GetContactFlag() const { return contactFlag; }
    void SetContactFlag(std::uint8_t flag) { contactFlag = flag; }
    std::uint8_t GetOvertakeFlag() const { return overtakeFlag; }
    void SetOvertakeFlag(std::uint8_t flag) { overtakeFlag = flag; }

    // The car's maximum speed (km/h) and half width (m).
    float MaxSpeed() const;
    float HalfWidth() const;
    bool IsOnCustomSpline() const;
    // Calls f(car, isTraffic) for every racer and traffic car that exists,
    // is not `self` and is active.
    static void ForEachOtherCar(const Car* self, const std::function<void(Car&, bool)>& f);

    RaceCar* car = nullptr;
    std::vector<AIObstacle> obstacles;
    std::vector<DragLaneEntry> dragLaneCars[DRAGBHV_COUNT];
    std::int32_t lane = LANEBHV_COUNT;
    float startOffset = 0.0f;
    std::int32_t behaviour = AIBHV_GODLIKE;
    std::int32_t previousBehaviour = AIBHV_GODLIKE;
    BehaviourSelector selector;
    std::int32_t nitroTimer = 0;
    std::int32_t nitroCooldown = 0;
    bool nitroPermitted = false;
    std::int32_t difficulty = -1;
    bool drifting = false;
    bool driftRelease = false;
    bool obstacleBlocked = false;
    std::int32_t targetSpeed = 0;
    std::int32_t restoreLane = LANEBHV_COUNT;
    float overrideElapsed = -1.0f;
    std::int32_t overrideLane = LANEBHV_COUNT;
    std::int32_t overrideCarId = 0;
    float overrideDuration = -1.0f;
    bool overrideForce = false;
    bool laneOverride = false;
    bool sidestep = false;
    std::int32_t sidestepTimer = 0;
    float sidestepOffset = 0.0f;
    std::uint8_t contactFlag = 0;
    std::uint8_t overtakeFlag = 0;
    // Set on the local player's car while a computer car attacks it.
    bool underAttack = false;
    // The time-out word the rewind end tests.
    std::int32_t m_timeOut = 0;

    // Shared by all drivers.
    static bool aiNitroInUse;
    static bool bonusBandA;
    static bool bonusBandB;
    // The drag race's nitro clock (ms, -1 idle), counted up by the world update while not negative.
    static int& dragNitroClock;

private:
    // The lane whose offset is nearest to `offset` among the clear ones (6 when none is).
    static int NearestClearLane(float offset, const bool (&clear)[LANEBHV_COUNT]);
    void AssignDifficulty();
    void DriveDrag(int dtMs);
    void DriveRace(int dtMs);
};

// The drag race's clock (ms), counted up by the world update while not negative.
extern int g_dragRaceClockMs;
