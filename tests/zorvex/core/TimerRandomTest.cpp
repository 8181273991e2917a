// The virtual timer, real time and the engine's random generator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "zorvex/CTimer.h"
#include "zorvex/core/random.h"
#include "zorvex/core/timer.h"

using namespace zorvex;
using namespace zorvex::core;

namespace {

u64 g_fakeMicroseconds = 0;
// Stands in for the real clock and counts in microseconds, while the tests and the timer's results
// use milliseconds.
u64 fakeClock() { return g_fakeMicroseconds; }

// Drives the process-wide timer with a clock the test sets in milliseconds.
class VirtualTimerTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The timer state belongs to the process, so each test installs the fake clock, clears
		// what an earlier test left and starts at 0.
		detail::setRealClockSource(&fakeClock);
		detail::clearVirtualTimerState();
		setNow(0);
	}
	void TearDown() override
	{
		detail::clearVirtualTimerState();
		detail::setRealClockSource(nullptr);
	}
	static void setNow(u64 ms) { g_fakeMicroseconds = ms * 1000; }
	static void tickAt(u64 ms)
	{
		// The clock must move before the tick, because the tick is what takes the new real time
		// into the virtual time.
		setNow(ms);
		tickVirtualTimer();
	}
};

TEST_F(VirtualTimerTest, SpeedScalesElapsedTime)
{
	setNow(1000);
	resetVirtualTimer(); // real start 1000
	setVirtualTimerSpeed(2.0f);
	tickAt(1500);
	// 500 ms have passed since the real start, and at double speed that gives 1000.
	EXPECT_EQ(getVirtualTime(), 1000u);
	// Reading again without a tick gives the same value.
	setNow(9000);
	EXPECT_EQ(getVirtualTime(), 1000u);

	// Changing the speed keeps the time reached so far.
	setNow(1500);
	setVirtualTimerSpeed(0.5f);
	tickAt(1700);
	// The 1000 ms reached so far are kept, and the next 200 real ms at half speed add 100.
	EXPECT_EQ(getVirtualTime(), 1100u);
	EXPECT_EQ(getVirtualTimerSpeed(), 0.5f);
}

TEST_F(VirtualTimerTest, NegativeOrUndefinedSpeedStandsStill)
{
	tickAt(100);
	EXPECT_EQ(getVirtualTime(), 100u);
	setVirtualTimerSpeed(-1.0f);
	// A negative speed is stored as 0, whereas NaN below is stored as given; in both cases time
	// stands still.
	EXPECT_EQ(getVirtualTimerSpeed(), 0.0f);
	tickAt(5000);
	EXPECT_EQ(getVirtualTime(), 100u);
	// Standing still at speed 0 is different from being stopped, which depends on the stop and
	// start calls.
	EXPECT_FALSE(isVirtualTimerStopped());
	setVirtualTimerSpeed(NAN);
	EXPECT_TRUE(std::isnan(getVirtualTimerSpeed()));
	tickAt(6000);
	EXPECT_EQ(getVirtualTime(), 100u);
}

TEST_F(VirtualTimerTest, StopFreezesAndStartResumesFromFrozenValue)
{
	tickAt(300);
	stopVirtualTimer();
	EXPECT_TRUE(isVirtualTimerStopped());
	for (u64 t = 400; t < 2000; t += 400) {
		tickAt(t);
		EXPECT_EQ(getVirtualTime(), 300u);
	}
	setNow(5000);
	startVirtualTimer();
	EXPECT_FALSE(isVirtualTimerStopped());
	EXPECT_EQ(getVirtualTime(), 300u);
	tickAt(5250);
	// Resuming continues from the frozen 300 at real time 5000, so 250 ms later the value is 550
	// and the pause is not counted.
	EXPECT_EQ(getVirtualTime(), 550u);
}

TEST_F(VirtualTimerTest, StopsAndStartsNest)
{
	tickAt(100);
	stopVirtualTimer();
	stopVirtualTimer();
	startVirtualTimer();
	// Two stops need two starts; after the first start the timer is still frozen.
	EXPECT_TRUE(isVirtualTimerStopped());
	tickAt(400);
	EXPECT_EQ(getVirtualTime(), 100u);
	startVirtualTimer();
	EXPECT_FALSE(isVirtualTimerStopped());
	tickAt(450);
	// The second start came at real time 400, so the tick at 450 adds 50 to the frozen 100.
	EXPECT_EQ(getVirtualTime(), 150u);
}

TEST_F(VirtualTimerTest, StartOnRunningTimerCountsAsStopped)
{
	tickAt(200);
	EXPECT_EQ(getVirtualTime(), 200u);
	startVirtualTimer(); // counter 1: stopped, time frozen at the virtual start
	EXPECT_TRUE(isVirtualTimerStopped());
	tickAt(700);
	EXPECT_EQ(getVirtualTime(), 0u);
	stopVirtualTimer(); // back to 0: running again from the old real start
	EXPECT_FALSE(isVirtualTimerStopped());
	// Real start and virtual start are both 0, so running again at 700 shows the full 700.
	EXPECT_EQ(getVirtualTime(), 700u);
}

TEST_F(VirtualTimerTest, SetTimeHoldsUntilNextTick)
{
	tickAt(800);
	setNow(900);
	setVirtualTime(5000);
	EXPECT_EQ(getVirtualTime(), 5000u);
	setNow(950);
	EXPECT_EQ(getVirtualTime(), 5000u);
	tickAt(1000);
	// The time was set to 5000 at real time 900, so the tick at 1000 adds 100.
	EXPECT_EQ(getVirtualTime(), 5100u);
	// The ticks at 800 and 1000 count; setting the time does not.
	EXPECT_EQ(getVirtualTimerTickCount(), 2u);
}

TEST_F(VirtualTimerTest, HugeScaledTimeSaturates)
{
	setVirtualTimerSpeed(1e30f);
	tickAt(10);
	// 10 ms times 1e30 is far beyond 32 bits, so the result stops at the largest u32.
	EXPECT_EQ(getVirtualTime(), 0xFFFFFFFFu);
}

TEST_F(VirtualTimerTest, RealTimeWraps)
{
	// 5,000,000 s and 123,456 us.
	g_fakeMicroseconds = 5000000ull * 1000000ull + 123456ull;
	const u64 ms = 5000000ull * 1000ull + 123ull;
	// 5,000,000,123 ms does not fit in 32 bits and wraps to 705,032,827.
	EXPECT_EQ(getRealTime(), static_cast<u32>(ms));
	const u32 low = static_cast<u32>(g_fakeMicroseconds);
	// The low 32 bits are read as signed and then widened. Here they are 658,190,912, below 2^31,
	// so the result stays positive.
	EXPECT_EQ(getRealTimeMicroseconds(), static_cast<s64>(static_cast<s32>(low)));
}

TEST_F(VirtualTimerTest, TimerObjectForwardsToSharedState)
{
	setNow(2000);
	CTimer* a = new CTimer();
	CTimer* b = new CTimer();
	EXPECT_EQ(a->getRealTime(), 2000u);
	a->setSpeed(3.0f);
	EXPECT_EQ(b->getSpeed(), 3.0f);
	setNow(2100);
	b->tick();
	// 100 real ms pass between setting the speed and the tick, and at triple speed they count as
	// 300.
	EXPECT_EQ(a->getTime(), 300u);
	a->stop();
	EXPECT_TRUE(b->isStopped());
	b->start();
	EXPECT_FALSE(a->isStopped());
	a->setTime(42);
	EXPECT_EQ(b->getTime(), 42u);
	a->drop();
	b->drop();
}

TEST(SystemClock, RealTimeAdvances)
{
	const u32 a = getRealTime();
	const u32 b = getRealTime();
	// Unsigned subtraction gives the right difference even if the clock wraps between the two
	// reads.
	EXPECT_LE(b - a, 1000u);
}

TEST(Random, SchrageSequenceMatchesPlainModularProduct)
{
	randomReset();
	std::int64_t expected = RANDOM_START_STATE;
	for (int i = 0; i < 10000; ++i) {
		// The 64-bit product cannot overflow, so it is a plain reference for a generator that
		// works in 32-bit steps.
		expected = (expected * RANDOM_MULTIPLIER) % RANDOM_MODULUS;
		const s32 v = randomNext();
		ASSERT_EQ(v, expected) << "step " << i;
		// The modulus is prime and the state starts nonzero, so 0 cannot occur; it would repeat
		// forever.
		ASSERT_GE(v, 1);
		ASSERT_LT(v, RANDOM_MODULUS);
	}
	randomReset();
	// Literal numbers pin the first value down even if the named constants change.
	EXPECT_EQ(randomNext(), static_cast<s32>((static_cast<std::int64_t>(0x0f0f0f0f) * 40692) % 2147483399));
	// The generator state is shared, so it is put back to its start for whatever runs next.
	randomReset();
}

} // namespace
