#pragma once
// The time sources of the online framework: the online time base's frame
// count (which ages queued events), its millisecond clock (which schedules
// the network emulation) and a monotonic microsecond clock (which windows the
// traffic statistics). They are reached through one replaceable object so
// that owners and tests can drive them. Random numbers of the framework come
// from one seedable generator.
#include <cstdint>

class COnlineClock {
public:
    virtual ~COnlineClock() = default;
    // Calls of the online time base's per-frame tick; 0 while nothing ticks.
    virtual std::uint32_t GetFrameCount();
    // The online clock: time of day in ms, computed in 32-bit signed
    // arithmetic (it wraps) and widened with its sign.
    virtual std::int64_t GetTimeMs();
    // That clock for a time of day.
    static std::int64_t FromTimeOfDay(std::int64_t seconds, std::int64_t microseconds);
    // A monotonic clock in microseconds.
    virtual std::int64_t GetMonotonicUs();
};

// The clock in use: the default one unless another is installed.
COnlineClock& GetOnlineClock();
// Installs `clock` (null restores the default) and returns the previous one.
COnlineClock* SetOnlineClock(COnlineClock* clock);

// The online time base: the clock value at which the online time started
// (0 until the time base starts; the time synchronisation moves it).
std::int64_t GetOnlineTimeBase();
void SetOnlineTimeBase(std::int64_t base);
// Counts one call of the online time base's per-frame tick; the default
// clock's frame count.
void CountOnlineFrame();

// The online time: the clock minus the time base, in 32 bits.
std::uint32_t GetOnlineTimeMs();

// The framework's random numbers: the C library's rand and srand.
int OnlineRand();
void OnlineSeedRand(std::uint32_t seed);
