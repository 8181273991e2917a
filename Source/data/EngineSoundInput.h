#pragma once
// Input of one racer's engine-sound model, created by the track scene at
// track load and refreshed by the racer every frame.
#include <cstdint>

#include "zorvex/core/vector3d.h"

struct EngineSoundInput {
    // 2 run, 1 pause, 0 stop.
    std::int32_t mode = 0;
    // Starts the trigger one-shot.
    bool trigger = false;
    // The engine speed to follow.
    std::int32_t rpm = 0;
    std::int32_t gear = 0;
    // Multiplies every gain of the car's sounds.
    float gain = 1.0f;
    // The caller's own words; the model does not read them.
    std::int32_t callerWords[2] = {};
    // 0 released, any other value applied.
    std::int32_t throttle = 0;
    // Given to every emitter of the car.
    zorvex::core::vector3df position;
    zorvex::core::vector3df direction;
    zorvex::core::vector3df velocity;
};
