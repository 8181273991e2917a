#pragma once
// One entry of a race car's drift-chain log: kind 1 chain started, 2 chain
// banked, 3 chain lost; time on the race clock.
#include <cstdint>

struct DriftEvent {
    std::int32_t time = 0;
    std::int32_t kind = 0;
};
