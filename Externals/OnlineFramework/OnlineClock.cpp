/*
 * Provides the replaceable millisecond clock, the base that turns it into online time, a frame
 * counter and the random source. Online time is the clock minus the base, cut to 32 bits.
 */
#include "online/OnlineClock.h"

#include <sys/time.h>

#include <atomic>
#include <chrono>
#include <cstdlib>


std::int64_t COnlineClock::GetTimeMs() {
    timeval now{};
    gettimeofday(&now, nullptr);
    return FromTimeOfDay(now.tv_sec, now.tv_usec);
}

std::int64_t COnlineClock::FromTimeOfDay(std::int64_t seconds, std::int64_t microseconds) {
    // The 32-bit product wraps on purpose of the format: 2147484 seconds give 2147484000, which
    // comes out as -2147483296. Differences therefore have to be taken modulo 32 bits.
    const std::uint32_t ms =
        static_cast<std::uint32_t>(seconds) * 1000u + static_cast<std::uint32_t>(microseconds / 1000);
    return static_cast<std::int32_t>(ms);
}

std::int64_t COnlineClock::GetMonotonicUs() {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

namespace {
COnlineClock s_defaultClock;
std::atomic<COnlineClock*> s_clock{&s_defaultClock};

std::atomic<std::int64_t> s_timeBase{0};
std::atomic<std::uint32_t> s_frameCount{0};

} // namespace

COnlineClock& GetOnlineClock() { return *s_clock.load(); }

// Null restores the default clock. The previous clock is returned so that the caller can put it
// back; the installed one must outlive its use.
COnlineClock* SetOnlineClock(COnlineClock* clock) { return s_clock.exchange(clock ? clock : &s_defaultClock); }

std::uint32_t COnlineClock::GetFrameCount() { return s_frameCount.load(); }

void CountOnlineFrame() { s_frameCount.fetch_add(1); }

std::int64_t GetOnlineTimeBase() { return s_timeBase.load(); }

void SetOnlineTimeBase(std::int64_t base) { s_timeBase.store(base); }

// Cutting the difference to 32 bits cancels the clock's wrap: base 2147483647 and clock
// -2147483648 give 1.
std::uint32_t GetOnlineTimeMs() { return static_cast<std::uint32_t>(GetOnlineClock().GetTimeMs() - s_timeBase.load()); }

int OnlineRand() { return std::rand(); }

void OnlineSeedRand(std::uint32_t seed) { std::srand(seed); }
