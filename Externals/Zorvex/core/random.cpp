// The engine's multiplicative congruential generator.
#include "zorvex/core/random.h"

namespace zorvex {
namespace core {

namespace {

// Schrage's decomposition of the modulus: m = q * a + r.
const s32 RANDOM_Q = 52774;
const s32 RANDOM_R = 3791;
static_assert(static_cast<s64>(RANDOM_Q) * RANDOM_MULTIPLIER + RANDOM_R == RANDOM_MODULUS, "Schrage split");

s32 g_randomState = RANDOM_START_STATE;

} // namespace

s32 randomNext()
{
	s32 x = RANDOM_MULTIPLIER * (g_randomState % RANDOM_Q) - RANDOM_R * (g_randomState / RANDOM_Q);
	if (x < 0)
		x += RANDOM_MODULUS;
	g_randomState = x;
	return x;
}

void randomReset()
{
	g_randomState = RANDOM_START_STATE;
}

} // namespace core
} // namespace zorvex
