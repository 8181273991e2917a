// Real time and the process-wide virtual timer.
#include "zorvex/core/timer.h"

#include <sys/time.h>

#include <cmath>

namespace zorvex {
namespace core {

namespace {

u64 systemClockMicroseconds()
{
	timeval tv;
	gettimeofday(&tv, nullptr);
	return static_cast<u64>(tv.tv_sec) * 1000000u + static_cast<u64>(tv.tv_usec);
}

detail::RealClockSource g_realClock = nullptr;

u64 nowMicroseconds()
{
	return g_realClock ? g_realClock() : systemClockMicroseconds();
}

struct SVirtualTimerState
{
	s32 stopCounter = 0;
	u32 virtualStart = 0;
	u32 realStart = 0;
	u32 lastTick = 0;
	f32 speed = 1.0f;
	u32 tickCount = 0;
};

SVirtualTimerState g_timer;

// Scaled time between the real start and the last tick, saturating at 0xFFFFFFFF.
u32 scaledElapsed()
{
	const u32 d = g_timer.lastTick - g_timer.realStart;
	const f32 f = static_cast<f32>(d) * g_timer.speed;
	// A negative or undefined product counts as 0.
	if (!(f > 0.0f))
		return 0;
	if (f >= 4294967296.0f)
		return 0xFFFFFFFFu;
	return static_cast<u32>(f);
}

u32 currentVirtualTime()
{
	if (g_timer.stopCounter != 0)
		return g_timer.virtualStart;
	return g_timer.virtualStart + scaledElapsed();
}

void restartRealClock()
{
	const u32 now = getRealTime();
	g_timer.realStart = now;
	g_timer.lastTick = now;
}

} // namespace

u32 getRealTime()
{
	// seconds * 1000 + microseconds / 1000 is the whole number of milliseconds.
	return static_cast<u32>(nowMicroseconds() / 1000u);
}

s64 getRealTimeMicroseconds()
{
	return static_cast<s64>(static_cast<s32>(static_cast<u32>(nowMicroseconds())));
}

u32 getVirtualTime()
{
	return currentVirtualTime();
}

void setVirtualTime(u32 t)
{
	restartRealClock();
	g_timer.virtualStart = t;
}

void stopVirtualTimer()
{
	if (g_timer.stopCounter == 0)
		g_timer.virtualStart = currentVirtualTime();
	--g_timer.stopCounter;
}

void startVirtualTimer()
{
	++g_timer.stopCounter;
	if (g_timer.stopCounter == 0)
		restartRealClock();
}

bool isVirtualTimerStopped()
{
	return g_timer.stopCounter != 0;
}

void setVirtualTimerSpeed(f32 speed)
{
	if (g_timer.stopCounter == 0)
		g_timer.virtualStart = currentVirtualTime();
	restartRealClock();
	// Never negative. A value that is not a number is kept as given; the
	// elapsed time then counts as 0, so virtual time stands still.
	g_timer.speed = speed < 0.0f ? 0.0f : speed;
}

f32 getVirtualTimerSpeed()
{
	return g_timer.speed;
}

void tickVirtualTimer()
{
	g_timer.lastTick = getRealTime();
	++g_timer.tickCount;
}

u32 getVirtualTimerTickCount()
{
	return g_timer.tickCount;
}

void initVirtualTimer()
{
	restartRealClock();
}

void resetVirtualTimer()
{
	restartRealClock();
}

namespace detail {

void setRealClockSource(RealClockSource source)
{
	g_realClock = source;
}

void clearVirtualTimerState()
{
	g_timer = SVirtualTimerState();
}

} // namespace detail

} // namespace core
} // namespace zorvex
