/*
 * Checks the time-windowed statistics, the simulated bad network and the random numbers behind it.
 * Both fixtures hold a fake clock that the tests set by hand, in microseconds for the statistics
 * and in milliseconds for the emulation, so minutes of simulated time pass without waiting. The
 * emulation tests also start from a fixed seed and destroy the shared instance afterwards, so that
 * no profile or schedule carries over into the next test.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "online/DataStats.h"
#include "online/NetworkEmulation.h"
#include "support/online/OnlineFakes.h"

namespace {

class DataStatsTest : public ::testing::Test {
protected:
    void AddAt(std::int64_t seconds, int value) {
        // The clock must be set before the sample is added, because the sample's age is later
        // measured from this moment.
        clock.monotonicUs = seconds * 1000000;
        stats.AddData(value);
    }
    testsupport::FakeOnlineClock clock;
    CDataStats<int> stats;
};

TEST_F(DataStatsTest, WindowBelowOneSecondTakesEverySample) {
    AddAt(0, 10);
    AddAt(100, 20);
    AddAt(200, 30);
    // Half a second truncates to 0, and a window below one second takes all samples however old:
    // (10 + 20 + 30) / 3 = 20. Zero and negative windows do the same.
    EXPECT_EQ(stats.GetAverage(0.5f), 20);
    EXPECT_EQ(stats.GetSum(0.0f), 60);
    EXPECT_EQ(stats.GetSum(-3.0f), 60);
}

TEST_F(DataStatsTest, KeepsTheNewestFiveHundred) {
    AddAt(0, 1000);
    // This makes 501 samples. The oldest, 1000, is dropped and 500 ones remain; had a newer one
    // been dropped instead, the sum would be 1499.
    for (int i = 1; i <= 500; ++i) AddAt(i, 1);
    EXPECT_EQ(stats.GetCount(), 500u);
    EXPECT_EQ(stats.GetSum(0.0f), 500);
}

TEST_F(DataStatsTest, AverageIsIntegerDivision) {
    AddAt(1, 1);
    AddAt(1, 2);
    // (1 + 2) / 2 gives 1 in integers. An empty set gives 0 and must not divide by its count.
    EXPECT_EQ(stats.GetAverage(5.0f), 1);
    CDataStats<int> empty;
    EXPECT_EQ(empty.GetAverage(5.0f), 0);
}

TEST_F(DataStatsTest, WindowFollowsTheClock) {
    AddAt(0, 10);
    AddAt(5, 20);
    // At 7 s the samples are 7 s and 2 s old. A window reaches back to its exact edge, so 7 s
    // takes both for a sum of 30, while 1 s takes neither.
    clock.monotonicUs = 7000000;
    EXPECT_EQ(stats.GetSum(2.9f), 20) << "truncated to 2 s: the sample 2 s old is inside";
    EXPECT_EQ(stats.GetSum(1.0f), 0);
    EXPECT_EQ(stats.GetSum(7.0f), 30);
    EXPECT_EQ(stats.GetAverage(10.0f), 15);
}

class EmulationTest : public ::testing::Test {
protected:
    EmulationTest() { OnlineSeedRand(12345); }
    ~EmulationTest() override { CNetworkEmulation::Destroy(); }
    testsupport::FakeOnlineClock clock;
};

TEST_F(EmulationTest, StartsWithPresetsTwoAndThree) {
    ASSERT_FALSE(CNetworkEmulation::IsEnabled());
    CNetworkEmulation* emulation = CNetworkEmulation::Create();
    EXPECT_EQ(CNetworkEmulation::GetInstance(), emulation);
    EXPECT_TRUE(CNetworkEmulation::IsEnabled());
    EXPECT_EQ(emulation->GetProfile(0).latency, 90);
    EXPECT_EQ(emulation->GetProfile(0).spikeCorrelation, 15.0f);
    EXPECT_EQ(emulation->GetProfile(1).latency, 300);
    EXPECT_EQ(emulation->GetProfile(1).lossChance, 5.0f);
    EXPECT_EQ(CNetworkEmulation::GetPreset(1).burstChance, 0.5f);
    EXPECT_EQ(CNetworkEmulation::GetPreset(0).latency, 0);
}

TEST_F(EmulationTest, BadPhasesOfThreeSecondsEveryThirtyToFiftyNineSeconds) {
    CNetworkEmulation* emulation = CNetworkEmulation::Create();
    constexpr int kStep = 100;
    std::vector<std::int64_t> starts, ends;
    bool bad = false;
    // Twenty minutes in steps of 100 ms. Even the longest cycle, 59 s good and 3 s bad, fits about
    // 19 times, so at least 15 bad phases must show.
    for (std::int64_t t = 1000000; t < 1000000 + 20 * 60 * 1000; t += kStep) {
        clock.timeMs = t;
        const int latency = emulation->GetLatency();
        if (emulation->IsBad() != bad) {
            bad = emulation->IsBad();
            (bad ? starts : ends).push_back(t);
        }
        if (bad) {
            // The latency varies around the profile's value: 300 gives 250 to 349 in a bad phase,
            // and 90 gives 75 to 104 otherwise.
            EXPECT_GE(latency, 250);
            EXPECT_LT(latency, 350);
        } else {
            EXPECT_GE(latency, 75);
            EXPECT_LT(latency, 105);
        }
    }
    ASSERT_GE(starts.size(), 15u);
    // The run may stop inside a bad phase, leaving one start without an end, so the loop goes by
    // the ends. Changes are noticed only at a step, which is why the bounds allow for kStep.
    for (std::size_t i = 0; i < ends.size(); ++i) {
        EXPECT_GE(ends[i] - starts[i], 3000) << i;
        EXPECT_LE(ends[i] - starts[i], 3000 + kStep) << i;
        if (i + 1 < starts.size()) {
            EXPECT_GE(starts[i + 1] - ends[i], 30000 - kStep) << i;
            EXPECT_LE(starts[i + 1] - ends[i], 59000 + kStep) << i;
        }
    }
}

TEST_F(EmulationTest, ChancesAndSpikesFollowTheProfile) {
    CNetworkEmulation* emulation = CNetworkEmulation::Create();
    emulation->SetSchedule(0, 0, 0);
    emulation->SetLoss(0, 100.0f);
    emulation->SetSpikes(0, 100.0f, 0.0f, 50, 25);
    emulation->SetBurst(0, 0.0f, 0.0f);
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(emulation->IsPacketLost());
        EXPECT_FALSE(emulation->IsBurstLost());
        const int spike = emulation->GetSpikeDelay();
        // A spike of 50 with a spread of 25 gives 25 to 74, and at a chance of 100 no call may
        // return 0.
        EXPECT_GE(spike, 25);
        EXPECT_LT(spike, 75);
    }
    emulation->Clear();
    // The jump in time would let a schedule that survived Clear start a bad phase.
    clock.timeMs = 5000000;
    EXPECT_EQ(emulation->GetLatency(), 0);
    EXPECT_FALSE(emulation->IsPacketLost());
    EXPECT_EQ(emulation->GetSpikeDelay(), 0);
    EXPECT_FALSE(emulation->IsBad());
}

TEST_F(EmulationTest, SeededGeneratorRepeats) {
    OnlineSeedRand(7);
    // The comma separates two declarations, so a is drawn before b and the order below matches.
    const int a = OnlineRand(), b = OnlineRand();
    OnlineSeedRand(7);
    EXPECT_EQ(OnlineRand(), a);
    EXPECT_EQ(OnlineRand(), b);
    EXPECT_GE(a, 0);
    // The C library's generator: seeding it seeds the framework's numbers.
    std::srand(7);
    EXPECT_EQ(OnlineRand(), a);
}

TEST(NetLog, UpdateDoesNothing) {
    CNetLog& log = CNetLog::GetInstance();
    log.Update();
    EXPECT_EQ(&log, &CNetLog::GetInstance());
}

} // namespace
