#pragma once
// Stand-ins for what the race car takes from pieces still to come (the
// collision body and drift-model hooks) until they are built. The per-frame
// operations the race world calls count their calls (and write them to the
// service log while it records).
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
