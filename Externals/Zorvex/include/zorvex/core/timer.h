#pragma once
// Real time from the system clock and the process-wide virtual timer.
//
// Times are unsigned 32-bit milliseconds that wrap. Virtual time advances only
// when the timer is ticked, runs at a speed factor relative to real time and
// can be stopped and restarted in nested pairs. The state is process-wide,
// shared by every ITimer, and neither locked nor atomic (main thread only).
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {

// Milliseconds of wall-clock time (seconds * 1000 + microseconds / 1000), wrapping.
u32 getRealTime();

// seconds * 1000000 + microseconds, wrapped to 32 bits and widened with its sign.
s64 getRealTimeMicroseconds();

// Frozen value while stopped, else the virtual start plus the scaled time
// between the real start and the last tick.
u32 getVirtualTime();

// Restarts virtual time counting from t at the current real time.
void setVirtualTime(u32 t);

// Nested: the first stop freezes the time; only the matching start resumes it.
void stopVirtualTimer();
void startVirtualTimer();

bool isVirtualTimerStopped();

// Virtual milliseconds per real millisecond; negative (or not a number) gives 0.
void setVirtualTimerSpeed(f32 speed);
f32 getVirtualTimerSpeed();

// Records the current real time as the last tick.
void tickVirtualTimer();
u32 getVirtualTimerTickCount();

// Both set the real start and the last tick to the current real time.
void initVirtualTimer();
void resetVirtualTimer();

namespace detail {

// Source of the current time in microseconds since the epoch; null restores
// the system clock. Lets tests drive the clocks deterministically.
typedef u64 (*RealClockSource)();
void setRealClockSource(RealClockSource source);

// Puts the virtual timer back into its start state (running, speed 1, all
// times and the tick count 0).
void clearVirtualTimerState();

} // namespace detail

} // namespace core
} // namespace zorvex
