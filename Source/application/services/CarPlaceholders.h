#pragma once
// Small records the race car shares with its neighbours: the drift chain's
// log entry, a paint layer record and the crash sound of a car model.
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
