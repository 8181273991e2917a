// The slow-motion envelope: ramps, hold, end, stop, toggle and the time divisor.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "support/game/GameTestKit.h"
#include "world/AnimationEvents.h"
#include "world/SlowMotion.h"

namespace {

class SlowMotionTest : public gametest::GameKitTest {
protected:
    void TearDown() override {
        StopSlowMotion();
        gametest::GameKitTest::TearDown();
    }
    // The factor after each of n updates of dtMs.
    std::vector<float> Run(int n, int dtMs) {
        std::vector<float> factors;
        for (int i = 0; i < n; ++i) {
            kit.game().UpdateSlowMotion(dtMs);
            factors.push_back(GetSlowMotionFactor());
        }
        return factors;
    }
    // Updates until e (elapsed - delay) reaches at least `until`, checking each
    // factor against expected(e) as it stood before the update.
    template <class Expected>
    void Follow(int until, int dtMs, const Expected& expected) {
        for (int guard = 0; guard < 10000; ++guard) {
            const SlowMotionState s = GetSlowMotionState();
            const int e = s.elapsed - s.delay;
            if (e >= until) return;
            kit.game().UpdateSlowMotion(dtMs);
            ASSERT_NEAR(GetSlowMotionFactor(), expected(e), 1e-5) << "e = " << e;
        }
        FAIL() << "never reached " << until;
    }
};

TEST_F(SlowMotionTest, SlowDownRampThenHoldThenBack) {
    SetSlowMotion(800.0f, 0.3f, 200.0f, 0.0f);
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_EQ(Run(1, 16), std::vector<float>{1.0f}) << "the window opens on the second update";
    Follow(800, 16, [](int e) {
        return e >= 200 ? 0.3f : 1.0f - 0.7f * std::sqrt(static_cast<float>(e) / 200.0f);
    });
    EXPECT_EQ(Run(3, 16), std::vector<float>(3, 1.0f));
}

TEST_F(SlowMotionTest, SpeedUpRampOnlyHoldsTheTargetFirst) {
    SetSlowMotion(1000.0f, 0.5f, 0.0f, 300.0f);
    EXPECT_EQ(GetSlowMotionFactor(), 0.5f) << "no slow-down ramp: the target at once";
    EXPECT_EQ(Run(1, 16), std::vector<float>{1.0f});
    Follow(1000, 16, [](int e) {
        return e > 700 ? 0.5f + 0.5f * (1.0f - static_cast<float>(1000 - e) / 300.0f) : 0.5f;
    });
    EXPECT_EQ(Run(1, 16), std::vector<float>{1.0f});
}

TEST_F(SlowMotionTest, ZeroTargetHoldsUntilEndedThenRampsBack) {
    SetSlowMotion(9999.0f, 0.0f, 200.0f, 200.0f);
    Run(300, 33);
    EXPECT_LT(GetSlowMotionFactor(), 0.05f) << "nearly frozen";
    const int held = GetSlowMotionState().elapsed;
    Run(100, 33);
    EXPECT_EQ(GetSlowMotionState().elapsed, held) << "the counter stands still";

    EndSlowMotion();
    EXPECT_EQ(GetSlowMotionState().elapsed, 9999 - 200 + 10);
    int updates = 0;
    while (GetSlowMotionFactor() < 1.0f && updates < 100) {
        Run(1, 33);
        ++updates;
    }
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_GE(GetSlowMotionState().elapsed, 9999);
    EXPECT_LE(GetSlowMotionState().elapsed, 9999 + 2 * 33);
}

TEST_F(SlowMotionTest, StopAndToggle) {
    SetSlowMotion(1000.0f, 0.2f, 300.0f, 0.0f);
    Run(5, 33);
    ASSERT_LT(GetSlowMotionFactor(), 1.0f);
    StopSlowMotion();
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_EQ(Run(3, 33), std::vector<float>(3, 1.0f));

    ToggleSlowMotion();
    EXPECT_EQ(GetSlowMotionState().total, 5000);
    EXPECT_EQ(GetSlowMotionState().target, 0.1f);
    Run(3, 33);
    ASSERT_LT(GetSlowMotionFactor(), 1.0f);
    ToggleSlowMotion();
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_EQ(Run(2, 33), std::vector<float>(2, 1.0f));
}

TEST_F(SlowMotionTest, TimeDivisorGivesAConstantFactorAndOneStopsIt) {
    SetTimeDivisor(4);
    EXPECT_EQ(Run(3, 33), (std::vector<float>{1.0f, 0.25f, 0.25f}));
    SetTimeDivisor(1);
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_EQ(Run(2, 33), std::vector<float>(2, 1.0f));
    // Any other divisor is taken as it is: 1/n at once, also for a negative n.
    SetTimeDivisor(-4);
    EXPECT_EQ(GetSlowMotionFactor(), -0.25f);
    EXPECT_EQ(Run(2, 33), (std::vector<float>{1.0f, -0.25f}));
    // 1/0 is held at the float range's edge, as any endless factor is.
    SetTimeDivisor(0);
    EXPECT_EQ(GetSlowMotionFactor(), std::numeric_limits<float>::max());
}

TEST_F(SlowMotionTest, ZeroFrameTimeChangesOnlyTheFactor) {
    SetSlowMotion(1000.0f, 0.5f, 200.0f, 0.0f);
    Run(3, 33);
    const SlowMotionState before = GetSlowMotionState();
    Run(1, 0);
    const SlowMotionState after = GetSlowMotionState();
    EXPECT_EQ(after.elapsed, before.elapsed);
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.target, before.target);
    EXPECT_NE(after.factor, before.factor) << "recomputed for the current elapsed time";
}

TEST_F(SlowMotionTest, DurationsAreTruncatedAndDelayedStartWaits) {
    SetSlowMotion(200.9f, 0.5f, 100.9f, 50.9f);
    EXPECT_EQ(GetSlowMotionState().total, 200);
    EXPECT_EQ(GetSlowMotionState().slowdownTime, 100);
    EXPECT_EQ(GetSlowMotionState().speedupTime, 50);
    SetSlowMotionDelayed(500.0f, 0.5f, 100.0f);
    EXPECT_EQ(GetSlowMotionFactor(), 0.5f);
    EXPECT_EQ(Run(4, 33), std::vector<float>(4, 1.0f)) << "before the window opens";
    EXPECT_EQ(Run(1, 33), std::vector<float>{0.5f});
}

TEST_F(SlowMotionTest, TheGameScalesTheRaceClockByTheFactor) {
    SetSlowMotionImmediate(100000.0f, 0.5f);
    kit.RunFrames(2, 40);  // the first frame runs at 1.0
    const int clock = g_raceClockMs;
    kit.RunFrames(1, 40);
    EXPECT_EQ(g_raceClockMs - clock, 20);
}

TEST_F(SlowMotionTest, TheRaceClockKeepsEveryMillisecondAfterHoursOfPlay) {
    struct Case {
        int start;
        int frameMs;
        float factor;
        int step;
    };
    // A fresh clock, five hours in and thirty-seven hours in (past 2^24 and
    // 2^27 ms, where a float no longer holds every millisecond).
    for (const Case& c : {Case{0, 33, 1.0f, 33}, Case{18000001, 33, 1.0f, 33}, Case{134217729, 40, 0.5f, 20},
                          Case{134217729, 33, 0.2f, 6}}) {
        if (c.factor != 1.0f) SetSlowMotionImmediate(100000.0f, c.factor);
        kit.RunFrames(2, c.frameMs);  // a slow motion's first frame runs at 1.0
        g_raceClockMs = c.start;
        kit.RunFrames(3, c.frameMs);
        EXPECT_EQ(g_raceClockMs - c.start, 3 * c.step) << c.start << " ms, factor " << c.factor;
    }
}

// A level's slow-motion command may carry any factor: an ordinary one scales
// the race clock's step as it stands, one past any sense moves the clock by
// at most the bound per frame, forward or back.
TEST_F(SlowMotionTest, ALevelsFactorScalesTheRaceClockWithinTheFrameBound) {
    const struct {
        const char* command;
        int step;
    } cases[] = {
        {"set_slow_motion(0,0,100000,4)", 132},
        {"set_slow_motion(0,0,100000,0.5)", 16},
        {"set_slow_motion(0,0,100000,1e30)", kMaxScaledFrameMs},
        {"set_slow_motion(0,0,100000,-1e30)", -kMaxScaledFrameMs},
        {"set_slow_motion(0,0,100000,-2)", -66},
    };
    for (const auto& c : cases) {
        ExecuteAnimationEventCommand(c.command);
        kit.RunFrames(1, 33);  // the first frame runs at 1.0
        g_raceClockMs = 1000000;
        kit.RunFrames(1, 33);
        EXPECT_EQ(g_raceClockMs - 1000000, c.step) << c.command;
        StopSlowMotion();
    }
}

// Ending a level's effect whose window is as long as the counter goes and
// whose speed-up ramp is negative leaves the effect over for good: the jump
// past the window's end stays within the counter's range instead of
// wrapping round to before the window.
TEST_F(SlowMotionTest, EndingALevelsEndlessEffectLeavesItOver) {
    ExecuteAnimationEventCommand("set_slow_motion(0,-200,1e10,0.5)");
    kit.RunFrames(2, 33);
    ASSERT_EQ(GetSlowMotionFactor(), 0.5f);
    const int total = GetSlowMotionState().total;
    EndSlowMotion();
    EXPECT_GE(GetSlowMotionState().elapsed, total);
    const int clock = g_raceClockMs;
    kit.RunFrames(1, 33);
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_EQ(g_raceClockMs - clock, 33);
    EXPECT_GE(GetSlowMotionState().elapsed, total) << "the window does not open again";
}

// A factor that is not a number (a starter fed one) moves neither the
// envelope's counter nor the race clock: it counts as 0, and the world holds
// still frame after frame until the effect is ended.
TEST_F(SlowMotionTest, AFactorThatIsNoNumberCountsAsZero) {
    SetSlowMotionImmediate(1000.0f, std::nanf(""));
    kit.RunFrames(1, 33);  // the first frame runs at 1.0
    EXPECT_EQ(GetSlowMotionState().elapsed, 33);
    const int clock = g_raceClockMs;
    for (int frame = 1; frame <= 3; ++frame) {
        kit.RunFrames(1, 33);
        EXPECT_EQ(g_raceClockMs, clock) << "frame " << frame;
        EXPECT_EQ(GetSlowMotionState().elapsed, 33) << "frame " << frame;
    }
    StopSlowMotion();
    kit.RunFrames(1, 33);
    EXPECT_EQ(g_raceClockMs - clock, 33);
}

} // namespace
