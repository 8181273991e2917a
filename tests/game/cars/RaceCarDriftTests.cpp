// The race car's drift chain (points, multiplier, the event log a rewind
// rebuilds them from, the profile's best drift) and its race bonuses (the
// lead, near misses with traffic, the delayed awards).
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "RaceCarRulesSupport.h"
#include "cars/TrafficCar.h"

using namespace racerules_test;
using zorvex::core::vector3df;

namespace {

// Feeds the player's car chosen time steps, drift events and traffic positions, and checks the
// points, money and log entries that come out. The race timer and the drift update have to move
// together, because the log holds race times and a rewind rebuilds the chain by comparing them
// with that timer. The bonus tests reuse the drift fixture under a second name, and the near-miss
// fixture adds a fast player and a traffic car placed by hand.
constexpr float kPi = 3.14159265f;

class DriftPoints : public RaceRulesTest {
protected:
    void SetUp() override {
        RaceRulesTest::SetUp();
        AddRacers(2);
        // The best drift and the achievement start at zero, so whatever a test finds there came
        // from its own chain.
        profile().SetBestDrift(0);
        profile().achievements[17] = 0;
        Frame(0);  // no chain: the chain counts as clean from here
    }
    RaceCar& car() { return Racer(0); }
    // Writes the drifting bit directly, so no test has to make the car really slide.
    void SetDrifting(bool on) {
        if (on)
            car().m_stateFlags |= 0x40000u;
        else
            car().m_stateFlags &= ~0x40000u;
    }
    void Frame(int dtMs) {
        // The timer goes first, so the update sees the end of this frame as the present time. The
        // false passed next asks for a normal frame; true asks for a rebuild from the log.
        car().m_raceTimer.Advance(dtMs);
        car().UpdateDriftPoints(dtMs, false);
    }
    // Kind 1 is the start of a chain, 2 its end when banked and 3 its end when lost.
    std::vector<int> Kinds() {
        std::vector<int> kinds;
        for (const DriftEvent& e : car().m_driftEvents) kinds.push_back(e.kind);
        return kinds;
    }
};

TEST_F(DriftPoints, AChainHeldFiveSecondsFromBaseOneBanksAboutNineHundredPoints) {
    SetDrifting(true);
    // Five seconds give 2 s at x1, 2 s at x2 and 1 s at x3, or 200 + 400 + 300 = 900. The margin
    // of 30 allows for a multiplier step that falls a frame early or late.
    for (int i = 0; i < 50; ++i) Frame(100);
    EXPECT_NEAR(car().m_driftChainPoints, 900, 30);
    EXPECT_EQ(car().m_driftMultiplier, 3);
    EXPECT_EQ(car().m_driftTotal, 0) << "not banked while it runs";
    // Kept now, because banking sets the chain's points back to zero.
    const int chain = car().m_driftChainPoints;
    SetDrifting(false);
    Frame(100);
    EXPECT_EQ(car().m_driftTotal, chain);
    EXPECT_EQ(car().m_driftChainPoints, 0);
    EXPECT_EQ(car().m_driftMultiplier, 1);
    EXPECT_EQ(car().m_driftChainBroken, 0);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 2}));
    EXPECT_EQ(profile().GetBestDrift(), chain);
}

TEST_F(DriftPoints, AWallHitWhileDriftingLosesTheChain) {
    SetDrifting(true);
    for (int i = 0; i < 20; ++i) Frame(100);
    ASSERT_GT(car().m_driftChainPoints, 0);
    car().m_cleanDrift = false;  // what the wall contact does to a drifting player
    // The drifting bit is still set, so the chain ends because of the hit alone, and the log gets
    // no new start in the same frame.
    Frame(100);
    EXPECT_EQ(car().m_driftTotal, 0);
    EXPECT_EQ(car().m_driftChainPoints, 0);
    EXPECT_EQ(car().m_driftChainBroken, 1);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 3}));
    EXPECT_EQ(profile().GetBestDrift(), 0);
    EXPECT_TRUE(car().m_cleanDrift) << "the next chain starts clean";
}

TEST_F(DriftPoints, ABankedChainRaisesTheBestDriftAndAboveTenThousandUnlocksAnAchievement) {
    // The achievement needs more than 10000 points, so 10000 itself misses it. A smaller chain
    // leaves the best drift alone, and 70000 shows that values above 65535 are kept whole.
    const struct {
        int chain;
        int bestBefore;
        int bestAfter;
        bool achievement;
    } cases[] = {
        {10000, 0, 10000, false}, {10001, 0, 10001, true}, {500, 8000, 8000, false}, {70000, 69999, 70000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        profile().SetBestDrift(c.bestBefore);
        profile().achievements[17] = 0;
        // The points are written while the car is not drifting, so the next frame banks them as a
        // finished chain.
        car().m_driftChainPoints = c.chain;
        Frame(33);
        EXPECT_EQ(profile().GetBestDrift(), c.bestAfter);
        EXPECT_EQ(profile().achievements[17], c.achievement ? 1 : 0);
    }
}

TEST_F(DriftPoints, ARewindRebuildsTheChainFromTheLog) {
    // Each log entry is a race time in ms and a kind. For the banked chain seen at 20000, nine
    // steps give 9000 and 2 s at x10 add 2000, hence 11000. With a banked and a running chain, the
    // first 3 s give 200 + 200 = 400 for the total and the second chain has 1 s at x1, or 100.
    const struct {
        const char* name;
        std::vector<DriftEvent> log;
        int clock;
        int multiplier;
        int chain;
        int total;
        float chainSeconds;
    } cases[] = {
        // 2 s each at x1, x2, x3, then the rest at x4: 200 + 400 + 600 + 14 x 400.
        {"running chain", {{0, 1}}, 20000, 4, 6800, 0, 20.0f},
        // Nine 2 s steps (9000), then 12 s at x10.
        {"finished chain", {{0, 1}, {30000, 2}}, 40000, 1, 0, 21000, 0.0f},
        // Inside a chain that was banked later: it grows to 10.
        {"inside a banked chain", {{0, 1}, {30000, 2}}, 20000, 10, 11000, 0, 20.0f},
        {"a banked chain and a running one", {{0, 1}, {3000, 2}, {5000, 1}}, 6000, 1, 100, 400, 1.0f},
        {"a lost chain counts nothing", {{0, 1}, {3000, 3}}, 6000, 1, 0, 0, 0.0f},
        // Inside a chain lost later: it runs there, 2 s at x1 and 0.5 s at x2.
        {"inside a lost chain", {{0, 1}, {3000, 3}}, 2500, 2, 300, 0, 2.5f},
        // At the moment a chain began nothing of it counts yet; at the moment
        // it ended it is banked whole, or lost.
        {"the start of a running chain", {{1000, 1}}, 1000, 1, 0, 0, 0.0f},
        {"the start of a banked chain", {{0, 1}, {1000, 2}, {2000, 1}, {4000, 2}}, 2000, 1, 0, 100, 0.0f},
        {"the start of a lost chain", {{1000, 1}, {4000, 3}}, 1000, 1, 0, 0, 0.0f},
        {"the end of a banked chain", {{1000, 1}, {4000, 2}}, 4000, 1, 0, 400, 0.0f},
        {"the end of a lost chain", {{0, 1}, {1000, 2}, {2000, 1}, {4000, 3}}, 4000, 1, 0, 100, 0.0f},
        // The last part counts as its seconds times the multiplier, times 100:
        // 0.21 s x 3 x 100 and 0.005 s x 10 x 100 in floats.
        {"the last part of a running chain", {{0, 1}}, 4210, 3, 663, 0, 4.21f},
        {"the last part of a finished chain", {{0, 1}, {18005, 2}}, 20000, 1, 0, 9004, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        car().m_driftEvents = c.log;
        car().m_raceTimer.elapsed = c.clock;
        car().m_driftMultiplier = 1;
        car().m_driftChainPoints = 0;
        // A stale value that the rebuild must overwrite, even where 0 is expected. The total is
        // not reset between the cases, so it must be replaced and not added to.
        car().m_driftChainTime = 7.0f;
        // The 33 ms of this call must not count: the chain's seconds come from the clock and the
        // log, exactly 20 for a clock of 20000.
        car().UpdateDriftPoints(33, true);
        EXPECT_EQ(car().m_driftMultiplier, c.multiplier);
        EXPECT_EQ(car().m_driftChainPoints, c.chain);
        EXPECT_EQ(car().m_driftTotal, c.total);
        EXPECT_FLOAT_EQ(car().m_driftChainTime, c.chainSeconds);
    }
}

TEST_F(DriftPoints, AfterARewindTheLogForgetsWhatCameLater) {
    car().m_driftEvents = {{0, 1}, {3000, 2}, {5000, 1}, {6000, 2}};
    // The clock stands between the end of the first chain and the start of the second, so the
    // entries at 5000 and 6000 lie in the future and are dropped by the next normal frame.
    car().m_raceTimer.elapsed = 4000;
    car().UpdateDriftPoints(33, false);
    EXPECT_EQ(Kinds(), (std::vector<int>{1, 2}));
}

// ---- race bonuses ---------------------------------------------------------------------

using RaceBonus = DriftPoints;

TEST_F(RaceBonus, EachAwardPaysItsAmountWithAMessage) {
    // The codes with amount 0 pay nothing and show no message; -1 and 1000 check that numbers far
    // outside the paying codes are accepted without effect.
    const struct {
        int code;
        int amount;
    } cases[] = {{4, 150}, {9, 100}, {11, 200}, {12, 100}, {13, 100}, {14, 100}, {23, 100},
                 {26, 250}, {2, 0},   {3, 0},    {27, 0},   {-1, 0},   {1000, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        game().m_raceEarnings = 0;
        game().GetMessages().clear();
        // An award not earned by the player and one earned by another car both have to leave the
        // money alone before the real award is made.
        car().AwardRaceBonus(c.code, false);
        Racer(1).AwardRaceBonus(c.code, true);
        EXPECT_EQ(game().m_raceEarnings, 0) << "not earned, or not the player";
        car().AwardRaceBonus(c.code, true);
        EXPECT_EQ(game().m_raceEarnings, c.amount);
        ASSERT_EQ(messages().size(), c.amount ? 1u : 0u);
        if (c.amount) {
            EXPECT_EQ(Colour(messages()[0]), 0xFFFFFFFFu);
            EXPECT_FLOAT_EQ(messages()[0].time, 1.0f);
        }
    }
}

TEST_F(RaceBonus, TheLeadBonusComesOncePerRaceWhileTheRaceIsPlayed) {
    car().SetRacePosition(1);
    car().UpdateRaceBonuses(33);
    EXPECT_EQ(game().m_raceEarnings, 0) << "not while the race is not played";
    game().SetRacing(true);
    car().UpdateRaceBonuses(33);
    car().SetRacePosition(2);
    car().UpdateRaceBonuses(33);
    car().SetRacePosition(1);
    car().UpdateRaceBonuses(33);
    EXPECT_EQ(game().m_raceEarnings, 100) << "taking the lead twice pays once";
    EXPECT_EQ(car().m_awardGiven[9], 1);
    // With the flags cleared the bonus could be paid again, so the zero payments that follow are
    // due to the race type and then to the crash, not to the earlier award.
    car().ClearAwardFlags();
    for (int type : {2, 3, 4, 5}) {
        game().SetRaceType(type);
        car().UpdateRaceBonuses(33);
    }
    EXPECT_EQ(game().m_raceEarnings, 100) << "timed and score race types";
    game().SetRaceType(0);
    car().m_damageFlags |= 0x2000u;  // crashed
    car().UpdateRaceBonuses(33);
    EXPECT_EQ(game().m_raceEarnings, 100);
    // With the crash flag gone and the race type back at 0, the cleared award pays a second 100.
    car().m_damageFlags = 0;
    car().UpdateRaceBonuses(33);
    EXPECT_EQ(game().m_raceEarnings, 200) << "a new race";
}

// The player at 250 km/h passes a traffic car on one frame at `near` and on
// the next at `far` (distance squared).
class NearMiss : public RaceBonus {
protected:
    TrafficCar& AddTraffic(float yaw, float speedKmh) {
        auto* traffic = new TrafficCar(-1, nullptr, 0, Car::kAI);
        traffic->SetVisible(true);
        game().GetTrafficManager()->AddCar(traffic);
        // The yaw is added to the track's own heading, so 0 is a car going along the lap and kPi
        // one coming against it.
        const vector3df heading = gametest::CarTestTrack::PoseAt(500.0f).rotation;
        traffic->PlaceAt(car().GetPosition(), heading + vector3df(0.0f, yaw, 0.0f), false, true);
        traffic->m_speedKmh = speedKmh;
        return *traffic;
    }
    // Takes squared distances and places the car at their root, to one side along X. The first
    // update sees it near and the second sees it leave, which is the order a near miss needs.
    void Pass(TrafficCar& traffic, float nearSq, float farSq) {
        for (float d2 : {nearSq, farSq}) {
            traffic.SetPosition(car().GetPosition() + vector3df(std::sqrt(d2), 0.0f, 0.0f));
            car().UpdateNearMisses();
        }
    }
    void SetUp() override {
        RaceBonus::SetUp();
        // Fast enough for the bonus, and with the last contact long enough ago not to block it.
        car().m_speedKmh = 250.0f;
        car().m_lastContactTime = 5000;
    }
};

TEST_F(NearMiss, ComingWithinTheRangeAndLeavingItPaysOncePerTrafficCar) {
    // The rows sit on both sides of each limit: 4.9 and 5.1 around a squared distance of 5 for
    // coming near, 9.9 and 10.1 around 10 for leaving. Going the same way, being 150 km/h faster
    // pays and 80 does not.
    const struct {
        const char* name;
        float yaw;
        float trafficSpeed;
        float playerSpeed;
        float nearSq;
        float farSq;
        int paid;
    } cases[] = {
        {"oncoming", kPi, 100.0f, 250.0f, 4.9f, 10.1f, 100},
        {"overtaking a slow car", 0.0f, 100.0f, 250.0f, 4.9f, 10.1f, 100},
        {"overtaking a car not slow enough", 0.0f, 170.0f, 250.0f, 4.9f, 10.1f, 0},
        {"never within the range", kPi, 100.0f, 250.0f, 5.1f, 10.1f, 0},
        {"not yet out of it", kPi, 100.0f, 250.0f, 4.9f, 9.9f, 0},
        {"below 200 km/h", kPi, 100.0f, 199.0f, 4.9f, 10.1f, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The award is once per traffic car, so each row needs a new one and no old one near the
        // player.
        game().GetTrafficManager()->Clear();
        game().m_raceEarnings = 0;
        car().m_speedKmh = c.playerSpeed;
        TrafficCar& traffic = AddTraffic(c.yaw, c.trafficSpeed);
        Pass(traffic, c.nearSq, c.farSq);
        EXPECT_EQ(game().m_raceEarnings, c.paid);
        Pass(traffic, c.nearSq, c.farSq);
        EXPECT_EQ(game().m_raceEarnings, c.paid) << "once per traffic car";
    }
}

// Over a crest the two cars tip opposite ways: their headings are compared
// on the flat, so a car going the player's way is never taken as oncoming.
TEST_F(NearMiss, TheHeadingsAreComparedOnTheFlat) {
    const struct {
        const char* name;
        float yaw;
        float trafficSpeed;
        int paid;
    } cases[] = {
        {"same way, not slow enough", 0.0f, 170.0f, 0},
        {"same way, slow", 0.0f, 100.0f, 100},
        {"oncoming", kPi, 100.0f, 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        game().GetTrafficManager()->Clear();
        game().m_raceEarnings = 0;
        TrafficCar& traffic = AddTraffic(c.yaw, c.trafficSpeed);
        // Only the pitch is replaced, so the yaw stays. The cars are tipped 2 radians apart, and
        // for the same yaw their forward vectors have a dot product of about cos 2 = -0.42, which
        // in space looks like oncoming traffic.
        for (auto [who, pitch] : {std::pair<CarPhysics*, float>{&car(), -1.0f}, {&traffic, 1.0f}}) {
            vector3df rotation = who->GetRotation();
            rotation.X = pitch;
            who->SetPhysicRotation(rotation, false);
        }
        if (c.yaw == 0.0f)
            ASSERT_LT(car().GetForwardVector().dotProduct(traffic.GetForwardVector()), -0.3f)
                << "tipped so far that in space they head apart";
        Pass(traffic, 4.9f, 10.1f);
        EXPECT_EQ(game().m_raceEarnings, c.paid);
    }
}

TEST_F(NearMiss, ARecentContactClearsTheRange) {
    TrafficCar& traffic = AddTraffic(kPi, 100.0f);
    // At 2 units the squared distance is 4, so this update notes the car as near.
    traffic.SetPosition(car().GetPosition() + vector3df(2.0f, 0.0f, 0.0f));
    car().UpdateNearMisses();
    // The recent contact must make the car forget that approach.
    car().m_lastContactTime = 1000;
    car().UpdateNearMisses();
    // The contact is made old again and the car moved to a squared distance of 16. A remembered
    // approach would now pay, so zero proves that it was forgotten.
    car().m_lastContactTime = 5000;
    traffic.SetPosition(car().GetPosition() + vector3df(4.0f, 0.0f, 0.0f));
    car().UpdateNearMisses();
    EXPECT_EQ(game().m_raceEarnings, 0);
}

TEST_F(RaceBonus, ADelayedAwardFallsDueOnceTheTimerPassesTheDelay) {
    // The timer is compared before the frame is added: 1000 is not past the delay and becomes
    // 1033, while 1001 is due and keeps the excess, 1001 - 1000 + 33 = 34. An inactive award sets
    // its timer back to 0 and is not due, even at 5000.
    const struct {
        int timer;
        bool active;
        int after;
        bool due;
    } cases[] = {{500, true, 533, false}, {1000, true, 1033, false}, {1001, true, 34, true}, {5000, false, 0, false}};
    for (const auto& c : cases) {
        int timer = c.timer;
        EXPECT_EQ(car().AwardAfterDelay(timer, 1000, 33, 12, c.active, 0), c.due) << c.timer;
        EXPECT_EQ(timer, c.after) << c.timer;
    }
}

} // namespace
