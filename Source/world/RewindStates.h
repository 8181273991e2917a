#pragma once
// The records of the rewind history: the camera's state and the two kinds of
// snapshot slot (racers with the camera, traffic cars), written together
// every 250 ms into rings of 40.
#include <cstdint>

#include "cars/RaceCarRewind.h"
#include "cars/TrafficCarRewindState.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

struct CameraRewindState {
    zorvex::core::vector3df position;
    zorvex::core::quaternion orientation;
    zorvex::core::vector3df up;
    zorvex::core::vector3df target;
    float fov = 0.0f;
    // Orientation-blend progress, 0 to 1.
    float blend = 0.0f;
};

inline constexpr int kRewindSlotCount = 40;
inline constexpr int kRewindMaxRacers = 10;
inline constexpr int kRewindMaxTrafficCars = 10;

struct RaceSnapshot {
    std::int32_t time = 0;
    CarRewindState racers[kRewindMaxRacers];
    CameraRewindState camera;
};

struct TrafficSnapshot {
    std::int32_t time = 0;
    TrafficCarRewindState cars[kRewindMaxTrafficCars];
};
