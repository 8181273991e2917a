#pragma once
// Input of one racer's engine-sound model, created by the track scene at
// track load and refreshed by the racer every frame.
#include <cstdint>

struct EngineSoundInput {
    std::int32_t state = 0;
    bool flag = false;
    std::int32_t engineSpeed = 0;
    std::int32_t gear = 0;
    float factor = 1.0f;
    std::int32_t extra[3] = {};
    float values[9] = {};
};
