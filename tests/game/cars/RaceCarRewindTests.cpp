// The race car in the rewind history on the test oval: its record keeps and
// gives back every group of its state, a car restored from a record drives
// on as it did, the playback blends the model between two records, the
// nitro records are undone and redone through a rewind, the rewind's start
// and end, and a whole race with its traffic wound back to an earlier
// snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "RaceCarRulesSupport.h"
#include "application/GameUtils.h"
#include "ai/CameraManager.h"
#include "ai/OvalSplines.h"
#include "ai/TrafficManager.h"
#include "cars/CarPhysics.h"
#include "cars/CarSnapshot.h"
#include "cars/TrafficCar.h"
#include "world/RewindManager.h"
#include "world/RewindStates.h"
#include "zorvex/scene/CCameraSceneNode.h"

using racerules_test::RaceRulesTest;
using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

constexpr int kFrameMs = 33;

::testing::AssertionResult SameBox(const OrientedBox& a, const OrientedBox& b) {
    if (a.GetPosition() != b.GetPosition() || a.GetBaseRotation() != b.GetBaseRotation() ||
        a.GetExtraRotation() != b.GetExtraRotation())
        return ::testing::AssertionFailure() << "box pose";
    const float extentsA[9] = {a.GetFront(), a.GetRear(), a.GetRight(), a.GetLeft(), a.GetHeight(),
                               a.GetInnerFront(), a.GetInnerRear(), a.GetInnerRight(), a.GetInnerLeft()};
    const float extentsB[9] = {b.GetFront(), b.GetRear(), b.GetRight(), b.GetLeft(), b.GetHeight(),
                               b.GetInnerFront(), b.GetInnerRear(), b.GetInnerRight(), b.GetInnerLeft()};
    if (std::memcmp(extentsA, extentsB, sizeof extentsA) != 0) return ::testing::AssertionFailure() << "box extents";
    for (int i = 0; i < 4; ++i)
        if (a.GetCorner(i) != b.GetCorner(i) || a.GetCornerMaterial(i) != b.GetCornerMaterial(i) ||
            a.GetCornerTag(i) != b.GetCornerTag(i))
            return ::testing::AssertionFailure() << "box corner " << i;
    return ::testing::AssertionSuccess();
}

// Whether two records of either kind hold the same box, physics and model
// pose.
template <class Record>
::testing::AssertionResult SamePose(const Record& a, const Record& b) {
    if (::testing::AssertionResult box = SameBox(a.box, b.box); !box) return box;
    if (a.position != b.position || a.nodePosition != b.nodePosition || a.nodeRotation != b.nodeRotation ||
        a.displayedSteerAngle != b.displayedSteerAngle)
        return ::testing::AssertionFailure() << "pose";
    if (std::memcmp(a.rotationMatrix.pointer(), b.rotationMatrix.pointer(), 16 * sizeof(float)) != 0)
        return ::testing::AssertionFailure() << "rotation matrix";
    return ::testing::AssertionSuccess();
}

// Whether two records hold the same car state (their times aside).
::testing::AssertionResult SameState(const CarRewindState& a, const CarRewindState& b) {
    if (::testing::AssertionResult pose = SamePose(a, b); !pose) return pose;
    if (a.rpm != b.rpm || a.damageFlags != b.damageFlags || a.shadowVisible != b.shadowVisible)
        return ::testing::AssertionFailure() << "rpm, damage flags or shadow";
    if (std::memcmp(a.damageLevels, b.damageLevels, sizeof a.damageLevels) != 0)
        return ::testing::AssertionFailure() << "damage levels";
    for (int i = 0; i < CarRewindState::kEffectSlots; ++i)
        if (a.effectIntensity[i] != b.effectIntensity[i] || a.effectPosition[i] != b.effectPosition[i] ||
            a.effectRotation[i] != b.effectRotation[i])
            return ::testing::AssertionFailure() << "effect slot " << i;
    if (a.packedSize != b.packedSize) return ::testing::AssertionFailure() << "packed sizes differ";
    for (std::uint32_t i = 0; i < a.packedSize; ++i)
        if (a.packed[i] != b.packed[i]) return ::testing::AssertionFailure() << "packed byte " << i << " differs";
    return ::testing::AssertionSuccess();
}

// Whether two traffic records hold the same car state (their times and the
// one-step turn, which a restore keeps, aside).
::testing::AssertionResult SameTrafficState(const TrafficCarRewindState& a, const TrafficCarRewindState& b) {
    if (::testing::AssertionResult pose = SamePose(a, b); !pose) return pose;
    if (a.rotation != b.rotation || a.velocity != b.velocity || a.velocityLayers[0] != b.velocityLayers[0] ||
        a.velocityLayers[1] != b.velocityLayers[1] || a.velocityLayers[2] != b.velocityLayers[2] ||
        a.speedKmh != b.speedKmh)
        return ::testing::AssertionFailure() << "motion";
    if (a.trackDistance != b.trackDistance || a.splineIndex != b.splineIndex || a.pathNode != b.pathNode ||
        a.laneOffset != b.laneOffset)
        return ::testing::AssertionFailure() << "track position";
    if (a.frontWheelSpin != b.frontWheelSpin || a.rearWheelSpin != b.rearWheelSpin || a.hornTime != b.hornTime)
        return ::testing::AssertionFailure() << "wheels or horn";
    if (a.visible != b.visible || a.stopped != b.stopped || a.wantsRecycle != b.wantsRecycle ||
        a.expireTime != b.expireTime)
        return ::testing::AssertionFailure() << "traffic state";
    return ::testing::AssertionSuccess();
}

class RaceCarRewindTest : public RaceRulesTest {
protected:
    void SetUp() override {
        RaceRulesTest::SetUp();
        if (HasFatalFailure()) return;
        g_raceClockMs = 0;
        // The racers drive on their own figures, whatever player car an
        // earlier test left in the program-wide copy.
        GetSharedCarParameters() = SharedCarParameters{};
        rewind = RewindManager::GetInstance();
        rewind->Reset();
        rewind->SetFrozen(false);
        rewind->RefillRewinds();
    }
    void TearDown() override {
        if (rewind->IsRewinding()) rewind->EndRewind();
        rewind->Reset();
        AIDriver::aiNitroInUse = AIDriver::bonusBandA = AIDriver::bonusBandB = false;
        RaceRulesTest::TearDown();
    }
    // `count` racers driven by their AI drivers along the racing line (the
    // first is the local player's car, handed to its driver).
    void StartRace(int count) {
        for (int i = 0; i < count; ++i) {
            auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), i, Car::kAI);
            track.AddRacer(car);
            const gametest::CarTestTrack::Pose pose =
                gametest::CarTestTrack::PoseAt(40.0f - 8.0f * static_cast<float>(i), i % 2 ? 3.0f : -3.0f);
            car->PlaceAt(pose.position, pose.rotation, false, true);
            car->SetSpline(track.route(), true);
            car->UpdateSplinePosition(0);
            car->SetControllerType(Car::kAI);
            car->GetAIDriver()->SetStartOffset(car->GetLateralOffset());
            car->SetRacePosition(i + 1);
            car->EnableControls();
        }
        game().SetLapCount(2);
        game().SetRacing(true);
    }
    // Runs the race world (and the rewind history, with the race clock) for ms.
    void Drive(int ms) {
        for (int t = 0; t < ms; t += kFrameMs) {
            g_raceClockMs += kFrameMs;
            track.scene().UpdateWorld(kFrameMs, kFrameMs);
            if (CameraManager* cameras = track.scene().GetCameraManager()) cameras->Update(kFrameMs);
            rewind->Update(kFrameMs);
        }
    }
    // The race world and its history for ms, the player drifting or not.
    void DriveDrifting(RaceCar& player, int ms, bool drifting) {
        for (int t = 0; t < ms; t += kFrameMs) {
            // The drift state the physics would hold this frame.
            if (drifting)
                player.m_stateFlags |= 0x40000u;
            else
                player.m_stateFlags &= ~0x40000u;
            g_raceClockMs += kFrameMs;
            track.scene().UpdateWorld(kFrameMs, kFrameMs);
            rewind->Update(kFrameMs);
        }
    }
    CarRewindState Store(const RaceCar& car) {
        CarRewindState record;
        car.StoreSnapshot(record);
        return record;
    }

    RewindManager* rewind = nullptr;
};

// Each group of the record: a field changed after the store is given back
// by the restore.
TEST_F(RaceCarRewindTest, EveryGroupComesBackFromTheRecord) {
    AddRacers(2);
    RaceCar& car = Racer(1);
    struct Case {
        const char* group;
        std::function<void(RaceCar&)> change;
        std::function<float(RaceCar&)> read;
    };
    const std::vector<Case> cases = {
        {"collision box", [](RaceCar& c) { c.GetBox().SetExtents(9, 9, 9, 9, 9); },
         [](RaceCar& c) { return c.GetBox().GetFront(); }},
        {"motion", [](RaceCar& c) { c.SetPosition({1, 2, 3}); }, [](RaceCar& c) { return c.GetPosition().X; }},
        {"velocity", [](RaceCar& c) { c.AddLinearVelocity({0, 0, 7}, true, false); },
         [](RaceCar& c) { return c.GetTotalVelocity().Z; }},
        {"inputs", [](RaceCar& c) { c.m_stateFlags = 0x2000; }, [](RaceCar& c) { return float(c.m_stateFlags); }},
        {"gearbox", [](RaceCar& c) { c.SetGear(5); }, [](RaceCar& c) { return float(c.GetGear()); }},
        {"engine", [](RaceCar& c) { c.m_rpm = 7777; }, [](RaceCar& c) { return float(c.m_rpm); }},
        {"forces", [](RaceCar& c) { c.m_downforce = {0, 5, 0}; }, [](RaceCar& c) { return c.m_downforce.Y; }},
        {"steering", [](RaceCar& c) { c.SetYawRate(0.3f); }, [](RaceCar& c) { return c.GetYawRate(); }},
        {"wheels", [](RaceCar& c) { c.m_wheels[2].spring.velocity = 0.2f; },
         [](RaceCar& c) { return c.m_wheels[2].spring.velocity; }},
        {"suspension", [](RaceCar& c) { c.m_axleFallSpeed[1] = -3.0f; },
         [](RaceCar& c) { return c.m_axleFallSpeed[1]; }},
        {"lean and contacts", [](RaceCar& c) { c.m_damageFlags = 0x2000; },
         [](RaceCar& c) { return float(c.m_damageFlags); }},
        {"drift", [](RaceCar& c) { c.SetDriftAngle(20.0f); }, [](RaceCar& c) { return c.GetDriftAngle(); }},
        {"crash", [](RaceCar& c) { c.m_respawnTimer = 1.5f; }, [](RaceCar& c) { return c.GetRespawnTimer(); }},
        {"car base", [](RaceCar& c) { c.m_nodePosition = {4, 4, 4}; }, [](RaceCar& c) { return c.m_nodePosition.Y; }},
        {"track position", [](RaceCar& c) { c.m_lap = 3; }, [](RaceCar& c) { return float(c.GetLap()); }},
        {"damage levels", [](RaceCar& c) { c.SetDamageLevel(6, 0.5f); },
         [](RaceCar& c) { return c.GetDamageLevel(6); }},
        {"visual rotation", [](RaceCar& c) { c.m_visualRotation.set(0, 1, 0, 0); },
         [](RaceCar& c) { return c.m_visualRotation.Y; }},
        {"AI driver", [](RaceCar& c) { c.GetAIDriver()->lane = 2; },
         [](RaceCar& c) { return float(c.GetAIDriver()->lane); }},
        {"AI shared values", [](RaceCar&) { AIDriver::aiNitroInUse = true; },
         [](RaceCar&) { return float(AIDriver::aiNitroInUse); }},
        {"race words", [](RaceCar& c) { c.m_boostState = 1; }, [](RaceCar& c) { return float(c.m_boostState); }},
        {"nitro charges", [](RaceCar& c) { c.m_nitroCharges = 4; }, [](RaceCar& c) { return float(c.m_nitroCharges); }},
        {"take-downs", [](RaceCar& c) { c.m_takedowns = 6; }, [](RaceCar& c) { return float(c.m_takedowns); }},
        {"effects", [](RaceCar& c) { c.m_effectIntensity[4] = 50.0f; },
         [](RaceCar& c) { return c.m_effectIntensity[4]; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        const CarRewindState stored = Store(car);
        const float before = c.read(car);
        c.change(car);
        ASSERT_NE(c.read(car), before) << "the change shows";
        car.RestoreSnapshot(stored);
        EXPECT_EQ(c.read(car), before);
        EXPECT_TRUE(SameState(Store(car), stored));
        car.RestoreSnapshot(stored);
        EXPECT_TRUE(SameState(Store(car), stored)) << "restoring twice";
    }
}

// The hit spin is not in the record: a restore leaves it at the physics
// reset's 0.
TEST_F(RaceCarRewindTest, TheHitSpinIsNotKept) {
    AddRacers(1);
    RaceCar& car = Racer(0);
    car.m_spinRate = 0.4f;
    const CarRewindState stored = Store(car);
    car.RestoreSnapshot(stored);
    EXPECT_EQ(car.GetHitYawRate(), 0.0f);
}

// A racer put back into a record drives on exactly as it did from there.
// The game's random streams are not the car's to keep: the second drive
// gets the same draws (a gear change's rpm drop takes one) by winding
// them back with the clock.
TEST_F(RaceCarRewindTest, ARestoredRaceDrivesOnAsBefore) {
    StartRace(3);
    Drive(1500);
    std::vector<CarRewindState> start;
    for (int i = 0; i < 3; ++i) start.push_back(Store(Racer(i)));
    const int clock = g_raceClockMs;
    const std::uint32_t seeds[2] = {g_randomSeed, g_randomSeed2};
    const vector3df from = Racer(1).GetPosition();
    Drive(1000);
    std::vector<CarRewindState> first;
    for (int i = 0; i < 3; ++i) first.push_back(Store(Racer(i)));
    ASSERT_GT(Racer(1).GetPosition().getDistanceFrom(from), 5.0f) << "the racers drive";

    for (int i = 0; i < 3; ++i) Racer(i).RestoreSnapshot(start[static_cast<std::size_t>(i)]);
    g_raceClockMs = clock;
    g_randomSeed = seeds[0];
    g_randomSeed2 = seeds[1];
    Drive(1000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameState(Store(Racer(i)), first[static_cast<std::size_t>(i)])) << i;
}

// The playback puts the model, the body morphs, the engine and the physic
// object between two records; the race clock runs back by the step.
TEST_F(RaceCarRewindTest, PlaybackBlendsBetweenTwoRecords) {
    AddRacers(1);
    RaceCar& car = Racer(0);
    CarRewindState a = Store(car);
    CarRewindState b = a;
    a.time = 1000;
    b.time = 1250;
    a.nodePosition = {0, 0, 0};
    b.nodePosition = {10, 2, 0};
    a.position = {0, 0, 0};
    b.position = {20, 0, 0};
    a.rpm = 2000;
    b.rpm = 4000;
    a.damageLevels[0] = 0.0f;
    b.damageLevels[0] = 1.0f;
    a.displayedSteerAngle = 0.0f;
    b.displayedSteerAngle = 0.5f;
    a.nodeRotation.set(0, 0, 0, 1);
    b.nodeRotation.fromAngleAxis(1.0f, {0, 1, 0});
    struct Case {
        int time;
        float f;
    };
    for (const Case& c : {Case{1000, 0.0f}, Case{1250, 1.0f}, Case{1125, 0.5f}}) {
        SCOPED_TRACE(c.time);
        const int clock = car.GetRaceTimer().GetTime();
        car.ApplyInterpolatedSnapshot(a, b, c.time, 40);
        EXPECT_FLOAT_EQ(car.m_nodePosition.X, 10.0f * c.f);
        EXPECT_FLOAT_EQ(car.GetPosition().X, 20.0f * c.f);
        EXPECT_EQ(car.GetRpm(), static_cast<int>(2000.0f + 2000.0f * c.f));
        EXPECT_FLOAT_EQ(car.GetDamageLevel(0), c.f);
        EXPECT_FLOAT_EQ(car.m_displayedSteerAngle, 0.5f * c.f);
        quaternion expected;
        expected.slerp(a.nodeRotation, b.nodeRotation, c.f);
        EXPECT_NEAR(car.m_nodeRotation.Y, expected.Y, 1e-6f);
        EXPECT_EQ(car.GetRaceTimer().GetTime(), clock - 40);
    }
    // Exactly the records' own poses at their times.
    car.ApplyInterpolatedSnapshot(a, b, 1000, 0);
    EXPECT_EQ(car.m_nodeRotation, a.nodeRotation);
    car.ApplyInterpolatedSnapshot(a, b, 1250, 0);
    EXPECT_EQ(car.m_nodePosition, b.nodePosition);
    // Two records of one time give the first.
    car.ApplyInterpolatedSnapshot(a, a, 1000, 0);
    EXPECT_EQ(car.GetPosition(), a.position);
}

TEST_F(RaceCarRewindTest, AFinishedOtherCarStandingStillIsHiddenInPlayback) {
    AddRacers(2);
    struct Case {
        int racer;
        bool finished;
        float speed;
        bool shown;
    };
    for (const Case& c : {Case{1, true, 0.0f, false}, Case{1, true, 30.0f, true}, Case{1, false, 0.0f, true},
                          Case{0, true, 0.0f, true}}) {
        SCOPED_TRACE(::testing::Message() << "racer " << c.racer << " finished " << c.finished << " speed " << c.speed);
        RaceCar& car = Racer(c.racer);
        const CarRewindState a = Store(car);
        car.SetFinished(c.finished);
        car.m_speedKmh = c.speed;
        car.m_onScreen = !c.shown;
        car.ApplyInterpolatedSnapshot(a, a, a.time, 10);
        EXPECT_EQ(car.m_onScreen, c.shown);
    }
}

// A burst that runs out records its end with time left -1; winding back
// over it leaves 0 and counts up with the step, winding back over its start
// idles the nitro, and winding forward replays both.
TEST_F(RaceCarRewindTest, NitroRecordsAreUndoneAndRedoneThroughARewind) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    ASSERT_TRUE(player.IsLocalPlayer());
    rewind->Update(4000);
    g_raceClockMs = 1000;
    player.StartNitroRecord(6000);
    EXPECT_EQ(player.m_nitroTimeLeft, 6000);
    g_raceClockMs = 2000;
    player.m_nitroTimeLeft = 10;
    player.Update(kFrameMs);
    EXPECT_EQ(player.m_nitroTimeLeft, -1);
    std::vector<std::vector<int>> events;
    for (const RewindEvent& e : rewind->GetEvents())
        if (e.words[1] == 2) events.push_back({e.words[2], e.words[3], e.Time()});
    EXPECT_EQ(events, (std::vector<std::vector<int>>{{1, 6000, 1000}, {0, -1, 2000}}));

    g_raceClockMs = 2500;
    rewind->StartRewind(-1);
    ASSERT_TRUE(rewind->IsRewinding());
    struct Step {
        int step;
        int left;
    };
    for (const Step& s : {Step{400, -1}, Step{200, 0}, Step{500, 500}, Step{500, -1}, Step{-300, 6000},
                          Step{-1000, -1}}) {
        rewind->StepRewind(s.step);
        EXPECT_EQ(player.m_nitroTimeLeft, s.left) << "step " << s.step << " to " << rewind->GetRewindClock();
    }
    rewind->EndRewind();
    EXPECT_EQ(player.m_rewindGraceTime, 3000);
}

// The player banks a drift chain, drives on, banks a second one, then winds
// the race back: between the chains the drift total shows the first one
// only, inside the first it shows nothing banked and the chain running,
// before it nothing at all; after the rewind the chains driven again are
// counted once. (The rebuild counts a chain from its times, the frames
// count whole points per frame, so the two agree within a tenth.)
TEST_F(RaceCarRewindTest, ARewindBeforeADriftChainTakesItsPointsAway) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    ASSERT_EQ(player.GetControllerType(), Car::kPlayer);
    game().SetRacing(true);
    const auto drive = [&](int ms, bool drifting) { DriveDrifting(player, ms, drifting); };
    const auto chain = [&](int leadMs) {
        drive(leadMs, false);
        const int start = player.m_raceTimer.elapsed;
        drive(1500, true);
        drive(300, false);
        return start;
    };
    const int firstStart = chain(1500);
    const int first = player.m_driftTotal;
    ASSERT_GT(first, 0);
    const int between = player.m_raceTimer.elapsed;
    chain(700);
    ASSERT_NEAR(player.m_driftTotal, 2 * first, first / 10) << "the second chain is banked";

    rewind->StartRewind(-1);
    ASSERT_TRUE(rewind->IsRewinding());
    const struct {
        const char* when;
        int clock;
        int total;
        bool running;
    } stops[] = {
        {"between the chains", between + 300, first, false},
        {"inside the first", firstStart + 700, 0, true},
        {"before the first", firstStart - 200, 0, false},
    };
    for (const auto& stop : stops) {
        SCOPED_TRACE(stop.when);
        while (player.m_raceTimer.elapsed > stop.clock) rewind->StepRewind(100);
        ASSERT_LE(player.m_raceTimer.elapsed, stop.clock);
        EXPECT_NEAR(player.m_driftTotal, stop.total, first / 10);
        EXPECT_EQ(player.m_driftChainPoints > 0, stop.running) << player.m_driftChainPoints;
    }
    rewind->EndRewind();
    drive(kFrameMs, false);
    EXPECT_EQ(player.m_driftTotal, 0) << "after the rewind";
    chain(300);
    chain(700);
    EXPECT_NEAR(player.m_driftTotal, 2 * first, first / 5) << "driven again";
}

// A rewind started while a chain runs, back to before the chain began: no
// chain runs there, and none is banked when the race goes on.
TEST_F(RaceCarRewindTest, ARewindBeforeARunningDriftChainLeavesNoChain) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    DriveDrifting(player, 3000, false);
    const int start = player.m_raceTimer.elapsed;
    DriveDrifting(player, 2000, true);
    ASSERT_GT(player.m_driftChainPoints, 0);
    rewind->StartRewind(-1);
    ASSERT_TRUE(rewind->IsRewinding());
    while (player.m_raceTimer.elapsed > start - 200) rewind->StepRewind(100);
    EXPECT_EQ(player.m_driftChainPoints, 0);
    rewind->EndRewind();
    DriveDrifting(player, 300, false);
    EXPECT_EQ(player.m_driftTotal, 0);
}

// A rewind into a chain that was banked later, the car drifting on from
// there: the chain goes on at the multiplier of its age, 4.5 s (base 1 and
// one step each two seconds), whether the rewind began after the chain or
// while a longer one still ran.
TEST_F(RaceCarRewindTest, ADriftChainGoesOnAfterARewindAtTheMultiplierOfItsAge) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    for (const bool runningAtTheRewind : {false, true}) {
        SCOPED_TRACE(runningAtTheRewind);
        DriveDrifting(player, 3000, false);
        const int start = player.m_raceTimer.elapsed;
        DriveDrifting(player, runningAtTheRewind ? 9000 : 6000, true);
        if (!runningAtTheRewind) DriveDrifting(player, 300, false);
        rewind->RefillRewinds();
        rewind->StartRewind(-1);
        ASSERT_TRUE(rewind->IsRewinding());
        while (player.m_raceTimer.elapsed > start + 4500) rewind->StepRewind(100);
        rewind->EndRewind();
        DriveDrifting(player, 2 * kFrameMs, true);
        EXPECT_EQ(player.m_driftMultiplier, 3);
        DriveDrifting(player, 300, false);
    }
}

// A rewind from a wall hit that lost a chain, back into that chain: the chain
// runs there with the points and multiplier of its age, 2.5 s (200 points at
// 1, then half a second at 2), and goes on from them.
TEST_F(RaceCarRewindTest, ARewindIntoAChainLostLaterGivesItBackRunning) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    DriveDrifting(player, 1000, false);
    const int start = player.m_raceTimer.elapsed;
    DriveDrifting(player, 3000, true);
    player.m_cleanDrift = false;  // the wall scrapes the car while it drifts
    DriveDrifting(player, 300, false);
    ASSERT_EQ(player.m_driftTotal, 0) << "the chain is lost";
    ASSERT_EQ(player.m_driftChainPoints, 0);
    ASSERT_EQ(player.m_driftEvents.size(), 2u);
    EXPECT_EQ(player.m_driftEvents[1].kind, 3) << "a lost chain";
    const int logged = player.m_driftEvents[0].time;  // the chain's first frame
    rewind->StartRewind(-1);
    ASSERT_TRUE(rewind->IsRewinding());
    while (player.m_raceTimer.elapsed > start + 2500) rewind->StepRewind(100);
    const int age = player.m_raceTimer.elapsed - logged;
    EXPECT_NEAR(player.m_driftChainPoints, 200 + (age - 2000) / 5, 1) << "at " << age << " ms of the chain";
    EXPECT_EQ(player.m_driftMultiplier, 2);
    EXPECT_EQ(player.m_driftTotal, 0);
    rewind->EndRewind();
    const int before = player.m_driftChainPoints;
    DriveDrifting(player, 2 * kFrameMs, true);
    EXPECT_EQ(player.m_driftMultiplier, 2);
    EXPECT_GT(player.m_driftChainPoints, before) << "the chain goes on";
}

// A rewind begun while the drifting car scrapes the wall that lost its chain,
// back into that chain: the chain runs on from there, not lost again in the
// first frame by the scrape the rewind undid.
TEST_F(RaceCarRewindTest, ARewindBegunInTheScrapeThatLostAChainLetsItRunOn) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    DriveDrifting(player, 1000, false);
    const int start = player.m_raceTimer.elapsed;
    DriveDrifting(player, 3000, true);
    for (int frame = 0; frame < 3; ++frame) {
        player.m_cleanDrift = false;  // the wall scrapes the car while it drifts
        DriveDrifting(player, kFrameMs, true);
    }
    player.m_cleanDrift = false;  // and in the frame the rewind begins after
    ASSERT_EQ(player.m_driftEvents.size(), 2u);
    ASSERT_EQ(player.m_driftEvents[1].kind, 3) << "the chain is lost";
    rewind->StartRewind(-1);
    ASSERT_TRUE(rewind->IsRewinding());
    while (player.m_raceTimer.elapsed > start + 2500) rewind->StepRewind(100);
    ASSERT_GT(player.m_driftChainPoints, 0) << "the chain runs there";
    rewind->EndRewind();
    const int before = player.m_driftChainPoints;
    DriveDrifting(player, 2 * kFrameMs, true);
    EXPECT_GT(player.m_driftChainPoints, before) << "the chain goes on";
    ASSERT_FALSE(player.m_driftEvents.empty());
    EXPECT_EQ(player.m_driftEvents.back().kind, 1) << "not lost again";
}

// A crash while drifting loses the chain. A rewind that stops just before the
// crash, where the chain still ran, but nearer the record taken as the car
// crashed, gives the car back crashed: the chain ends lost there too, and is
// not banked when the race goes on.
TEST_F(RaceCarRewindTest, ARewindThatGivesTheCarBackCrashedLosesTheChainItDriftedIn) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    profile().SetBestDrift(0);
    DriveDrifting(player, 1000, false);
    DriveDrifting(player, 3000, true);
    // The crash comes in a frame that ends with a record.
    while (rewind->GetSnapshotAccumulator() + kFrameMs <= RewindManager::kSnapshotIntervalMs)
        DriveDrifting(player, kFrameMs, true);
    ASSERT_GT(player.m_driftChainPoints, 0);
    player.m_damageState = 1;
    DriveDrifting(player, kFrameMs, true);
    ASSERT_TRUE(player.IsCrashed());
    const int crash = player.m_raceTimer.elapsed;
    DriveDrifting(player, 300, false);
    ASSERT_EQ(player.m_driftEvents.size(), 2u);
    ASSERT_EQ(player.m_driftEvents[1].kind, 3) << "the crash lost the chain";
    rewind->StartRewind(-1);
    ASSERT_TRUE(rewind->IsRewinding());
    const int stop = crash - 20;
    while (player.m_raceTimer.elapsed - stop > 100) rewind->StepRewind(100);
    rewind->StepRewind(player.m_raceTimer.elapsed - stop);
    ASSERT_EQ(player.m_raceTimer.elapsed, stop);
    ASSERT_GT(player.m_driftChainPoints, 0) << "the chain runs at the stop";
    rewind->EndRewind();
    EXPECT_FALSE(player.IsPlayerDrifting()) << "given back from the record taken as it crashed";
    DriveDrifting(player, 300, false);
    EXPECT_EQ(player.m_driftTotal, 0) << "a chain that ended in the crash is banked";
    EXPECT_EQ(player.m_driftChainPoints, 0);
    EXPECT_EQ(profile().GetBestDrift(), 0);
    ASSERT_EQ(player.m_driftEvents.size(), 2u);
    EXPECT_EQ(player.m_driftEvents[1].kind, 3);
}

// A rewind to the very moment a chain began, the car given back from a record
// before it: no chain runs there, and the next chain is counted from its own
// start when a later rewind rebuilds it.
TEST_F(RaceCarRewindTest, ARewindToTheMomentAChainBeganLeavesTheNextChainItsOwnStart) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    DriveDrifting(player, 1000, false);
    // The chain begins in the frame after a record.
    while (rewind->GetSnapshotAccumulator() + kFrameMs <= RewindManager::kSnapshotIntervalMs)
        DriveDrifting(player, kFrameMs, false);
    DriveDrifting(player, kFrameMs, false);
    DriveDrifting(player, kFrameMs, true);
    ASSERT_EQ(player.m_driftEvents.size(), 1u);
    const int start = player.m_driftEvents[0].time;
    DriveDrifting(player, 2000, true);
    DriveDrifting(player, 300, false);
    ASSERT_GT(player.m_driftTotal, 0);

    const auto rewindTo = [&](int clock) {
        rewind->RefillRewinds();
        rewind->StartRewind(-1);
        ASSERT_TRUE(rewind->IsRewinding());
        while (player.m_raceTimer.elapsed - clock > 100) rewind->StepRewind(100);
        rewind->StepRewind(player.m_raceTimer.elapsed - clock);
        ASSERT_EQ(player.m_raceTimer.elapsed, clock);
    };
    rewindTo(start);
    EXPECT_EQ(player.m_driftChainPoints, 0);
    EXPECT_EQ(player.m_driftTotal, 0);
    rewind->EndRewind();
    ASSERT_FALSE(player.IsPlayerDrifting()) << "given back from the record before the chain";
    DriveDrifting(player, 3000, false);
    DriveDrifting(player, 1000, true);
    DriveDrifting(player, 300, false);
    const int banked = player.m_driftTotal;
    ASSERT_EQ(banked, 31 * 3) << "31 frames at the base multiplier";
    rewindTo(player.m_raceTimer.elapsed - 200);
    // The rebuild counts the chain's whole time, 31 frames, not the points
    // each frame kept.
    EXPECT_EQ(player.m_driftTotal, 31 * kFrameMs / 10) << "rebuilt from the log";
    rewind->EndRewind();
}

// A rewind to the last frame of a banked chain, the player drifting on this
// time: the bank left one frame on belongs to the race given up, so the log
// holds one chain from its first frame to its new end, and a later rewind
// rebuilds it whole (2 s at 1, 2 s at 2, the rest at 3).
TEST_F(RaceCarRewindTest, ARewindToAChainsLastFrameLetsItRunOnAsOneChain) {
    AddRacers(1);
    RaceCar& player = Racer(0);
    game().SetRacing(true);
    DriveDrifting(player, 1000, false);
    DriveDrifting(player, 3000, true);
    DriveDrifting(player, 300, false);
    ASSERT_EQ(player.m_driftEvents.size(), 2u);
    ASSERT_EQ(player.m_driftEvents[1].kind, 2);
    const int start = player.m_driftEvents[0].time;
    const int banked = player.m_driftEvents[1].time;

    const auto rewindTo = [&](int clock) {
        rewind->RefillRewinds();
        rewind->StartRewind(-1);
        ASSERT_TRUE(rewind->IsRewinding());
        while (player.m_raceTimer.elapsed - clock > 100) rewind->StepRewind(100);
        rewind->StepRewind(player.m_raceTimer.elapsed - clock);
        ASSERT_EQ(player.m_raceTimer.elapsed, clock);
    };
    rewindTo(banked - kFrameMs);
    ASSERT_GT(player.m_driftChainPoints, 0) << "the chain runs in its last frame";
    rewind->EndRewind();
    DriveDrifting(player, 1800, true);
    DriveDrifting(player, 2500, false);
    EXPECT_EQ(player.m_driftEvents.size(), 2u) << "one chain";
    EXPECT_EQ(player.m_driftEvents.front().time, start);
    ASSERT_EQ(player.m_driftEvents.back().kind, 2);
    const int end = player.m_driftEvents.back().time;
    rewindTo(player.m_raceTimer.elapsed - 200);
    EXPECT_NEAR(player.m_driftTotal, 600 + (end - start - 4000) * 3 / 10, 1) << "over " << end - start << " ms";
    rewind->EndRewind();
}

TEST_F(RaceCarRewindTest, TheRewindEndGivesGraceToThePlayerAndStopsATimedOutDriversNitro) {
    AddRacers(3);
    Racer(2).GetAIDriver()->m_timeOut = 5;
    Racer(0).m_rewindGraceTime = Racer(1).m_rewindGraceTime = Racer(2).m_rewindGraceTime = 100;
    for (int i = 0; i < 3; ++i) Racer(i).OnRewindEnd();
    struct Case {
        int racer;
        int grace;
        int nitro;
    };
    for (const Case& c : {Case{0, 3000, -1}, Case{1, -1, -1}, Case{2, -1, 0}}) {
        SCOPED_TRACE(c.racer);
        EXPECT_EQ(Racer(c.racer).m_rewindGraceTime, c.grace);
        EXPECT_EQ(Racer(c.racer).CarPhysics::GetNitroValue(false), c.nitro);
    }
}

TEST_F(RaceCarRewindTest, TheBoxCopyIsMarkedForRecomputing) {
    OrientedBox source;
    source.SetExtents(2, 2, 1, 1, 1.5f);
    source.SetInnerExtents(1.5f, 1.5f, 0.8f, 0.8f);
    source.SetPosition({5, 0, 7});
    source.SetRotation({0, 1, 0});
    source.Update();
    // The ground probe's corner heights travel with the copy.
    source.SetCornerHeight(2, 0.75f);
    for (const bool refresh : {false, true}) {
        SCOPED_TRACE(refresh);
        OrientedBox copy;
        CopyCollisionBox(source, copy, refresh);
        EXPECT_TRUE(SameBox(copy, source));
        EXPECT_FLOAT_EQ(copy.GetCorner(2).Y, 0.75f);
        EXPECT_EQ(copy.GetDirtyMask(), 0xffffu);
        copy.Update();
        EXPECT_EQ(copy.GetForwardAxis(), source.GetForwardAxis());
        EXPECT_EQ(copy.GetGroundCorner(3), source.GetGroundCorner(3));
    }
}

// Five seconds of race with a snapshot every 250 ms, then a rewind back to
// the snapshot of 3 s: the racers, a traffic car driving its lane ahead of
// them and the chase camera stand as they did then, and a traffic car that
// joined at 4 s is out of the race again.
TEST_F(RaceCarRewindTest, ARewindToThreeSecondsPutsTheRaceBackThere) {
    splinetest::LoadOvalSplines(track, {{"traffic_main", splinetest::OvalLane(100.0f, 2900.0f, 6.0f)}});
    ASSERT_EQ(track.splines().FindSplineIndex("CENTER_ROUTE"), track.route());
    const int lane = track.splines().FindSplineIndex("traffic_main");
    ASSERT_GT(lane, 0);
    TrafficManager* traffic = game().GetTrafficManager();
    const auto addTraffic = [&] {
        auto* car = new TrafficCar(1, &track.scene(), traffic->GetCarCount(), Car::kAI);
        traffic->AddCar(car);
        track.AddTrafficCar(car);
        return car;
    };
    const auto spawn = [&](TrafficCar* car, float distance) {
        const vector3df at = gametest::CarTestTrack::PoseAt(distance, 6.0f).position;
        car->Spawn(0, lane, track.splines().FindSegment(lane, at).end, at);
    };
    TrafficCar* trafficCar = addTraffic();
    spawn(trafficCar, 150.0f);
    ASSERT_TRUE(trafficCar->IsVisible());
    // A second car joins the traffic at 4 s, after the snapshot.
    TrafficCar* lateCar = addTraffic();

    CameraManager* cameras = track.scene().GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    cameras->m_nKind = CAMKIND_CHASE;
    cameras->SetupCamera(CAMKIND_CHASE, nullptr, nullptr, nullptr);
    ASSERT_NE(cameras->GetCameraNode(), nullptr);
    StartRace(3);
    cameras->SetTarget(0, false);
    // The history takes its snapshots on the frames past every 250 ms.
    std::vector<CarRewindState> at3s;
    TrafficCarRewindState traffic3s;
    CameraRewindState camera3s;
    int snapshotTime = -1;
    vector3df position3s;
    while (g_raceClockMs < 5000) {
        const int slot = rewind->GetNextSlot();
        if (g_raceClockMs >= 4000 && !lateCar->IsVisible()) spawn(lateCar, 200.0f);
        Drive(kFrameMs);
        if (rewind->GetNextSlot() != slot && g_raceClockMs >= 3000 && snapshotTime < 0) {
            snapshotTime = g_raceClockMs;
            position3s = Racer(1).GetPosition();
            for (int i = 0; i < 3; ++i) at3s.push_back(Store(Racer(i)));
            trafficCar->SaveState(traffic3s);
            cameras->FillSnapshot(camera3s.position, camera3s.orientation, camera3s.up, camera3s.target, camera3s.fov,
                                  camera3s.blend);
        }
    }
    ASSERT_GT(snapshotTime, 0);
    ASSERT_GT(Racer(1).GetPosition().getDistanceFrom(position3s), 5.0f) << "the race went on";
    ASSERT_TRUE(trafficCar->IsVisible());
    ASSERT_GT(trafficCar->GetPosition().getDistanceFrom(traffic3s.position), 5.0f) << "the traffic drove on";
    ASSERT_TRUE(lateCar->IsVisible());
    CameraRewindState camera;
    cameras->FillSnapshot(camera.position, camera.orientation, camera.up, camera.target, camera.fov, camera.blend);
    ASSERT_GT(camera.position.getDistanceFrom(camera3s.position), 5.0f) << "the camera followed";
    ASSERT_TRUE(rewind->IsRecordingAvailable());
    rewind->StartRewind(-1);
    while (rewind->GetRewindClock() > snapshotTime) rewind->StepRewind(std::min(100, rewind->GetRewindClock() - snapshotTime));
    ASSERT_EQ(rewind->GetRewindClock(), snapshotTime);
    rewind->EndRewind();
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(SameState(Store(Racer(i)), at3s[static_cast<std::size_t>(i)])) << i;
    TrafficCarRewindState trafficNow;
    trafficCar->SaveState(trafficNow);
    EXPECT_TRUE(SameTrafficState(trafficNow, traffic3s));
    EXPECT_EQ(trafficCar->GetSceneNode()->getAbsolutePosition(), traffic3s.nodePosition) << "the model stands there too";
    EXPECT_FALSE(lateCar->IsVisible()) << "the car that joined later is taken out again";
    cameras->FillSnapshot(camera.position, camera.orientation, camera.up, camera.target, camera.fov, camera.blend);
    EXPECT_EQ(camera.position, camera3s.position);
    EXPECT_EQ(camera.target, camera3s.target);
    EXPECT_FLOAT_EQ(camera.fov, camera3s.fov);
    EXPECT_NEAR(camera.orientation.dotProduct(camera3s.orientation), 1.0f, 1e-5f);
}

} // namespace
