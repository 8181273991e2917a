#pragma once
// The engine's process-wide pseudo-random generator: x := 40692 * x mod
// 2147483399, evaluated with Schrage's method; the state starts at 0x0f0f0f0f.
// Not locked (main thread only).
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {

const s32 RANDOM_MODULUS = 2147483399;
const s32 RANDOM_MULTIPLIER = 40692;
const s32 RANDOM_START_STATE = 0x0f0f0f0f;

// Next value, from 1 to RANDOM_MODULUS - 1.
s32 randomNext();

// Back to the start state.
void randomReset();

} // namespace core
} // namespace zorvex
