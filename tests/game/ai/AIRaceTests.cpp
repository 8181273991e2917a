// A race on the car test oval driven by the computer: three opponents and
// the player's car handed to its driver, with the traffic pool running,
// through the race world's own update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "ai/AIDriver.h"
#include "ai/OvalSplines.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "application/Game.h"
#include "cars/PlayerCarControls.h"
#include "application/StateManager.h"
#include "states/States.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"
#include "support/game/CarTestTrack.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace {

using gametest::CarTestTrack;

class AIRace : public gametest::CarTestTrackTest {
protected:
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        if (HasFatalFailure()) return;
        // A traffic spline 6 m right of the racing line along the first straight.
        splinetest::LoadOvalSplines(track, {{"traffic_main", splinetest::OvalLane(300.0f, 2900.0f, 6.0f)}});
        game().SetRaceType(0);
        game().SetLapCount(2);
        game().SetRacing(true);
    }
    void TearDown() override {
        game().SetRacing(false);
        if (TrafficManager* traffic = game().GetTrafficManager()) traffic->Clear();
        gametest::CarTestTrackTest::TearDown();
    }
    Game& game() { return kit.game(); }
};

TEST_F(AIRace, ThreeOpponentsDriveTwoLapsWithTrafficAroundThePlayer) {
    for (int i = 0; i < 4; ++i) {
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), i, Car::kAI);
        track.AddRacer(car);
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(40.0f - 8.0f * i, i % 2 ? 3.0f : -3.0f);
        car->PlaceAt(pose.position, pose.rotation, false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(Car::kAI);
        car->GetAIDriver()->SetStartOffset(car->GetLateralOffset());
        car->SetRacePosition(i + 1);
        car->EnableControls();
    }
    RaceCar& player = *GetRacer(0);
    TrafficManager& traffic = *game().GetTrafficManager();
    traffic.Init(&track.scene());
    traffic.SetEnabled(true);
    traffic.Reset();
    const int startLap = player.GetLap();

    constexpr int kFrameMs = 33;
    std::vector<float> lastDistance(4, -1.0f);
    std::vector<int> stillMs(4, 0), longestStill(4, 0);
    int spawnedAhead = 0, spawnedBehind = 0, takenBack = 0;
    std::vector<bool> wasActive(static_cast<std::size_t>(traffic.GetCarCount()), false);
    int ms = 0;
    const auto allFinished = [] {
        for (int i = 1; i < 4; ++i)
            if (!GetRacer(i)->HasFinished()) return false;
        return true;
    };
    for (; ms < 600000 && !allFinished(); ms += kFrameMs) {
        track.scene().UpdateWorld(kFrameMs, kFrameMs);
        for (int i = 0; i < 4; ++i) {
            RaceCar& car = *GetRacer(i);
            const float d = car.GetTrackDistance();
            if (car.HasFinished() || std::fabs(d - lastDistance[static_cast<std::size_t>(i)]) > 0.05f) {
                stillMs[static_cast<std::size_t>(i)] = 0;
            } else {
                stillMs[static_cast<std::size_t>(i)] += kFrameMs;
            }
            longestStill[static_cast<std::size_t>(i)] =
                std::max(longestStill[static_cast<std::size_t>(i)], stillMs[static_cast<std::size_t>(i)]);
            lastDistance[static_cast<std::size_t>(i)] = d;
        }
        for (int t = 0; t < traffic.GetCarCount(); ++t) {
            TrafficCar& car = *traffic.GetCar(t);
            const bool active = car.IsVisible();
            if (active && !wasActive[static_cast<std::size_t>(t)])
                (car.GetGapTo(&player, false) > 0.0f ? spawnedAhead : spawnedBehind) += 1;
            if (!active && wasActive[static_cast<std::size_t>(t)]) ++takenBack;
            wasActive[static_cast<std::size_t>(t)] = active;
        }
    }
    for (int i = 1; i < 4; ++i) {
        RaceCar& car = *GetRacer(i);
        EXPECT_TRUE(car.HasFinished()) << "racer " << i << " after " << ms << " ms, lap " << car.GetLap();
        EXPECT_GT(car.GetLap(), startLap + 1) << i;
        EXPECT_LT(longestStill[static_cast<std::size_t>(i)], 3000) << "racer " << i << " stood still";
    }
    EXPECT_GT(spawnedAhead, 0) << "traffic comes ahead of the player";
    EXPECT_EQ(spawnedBehind, 0);
    EXPECT_GT(takenBack, 0) << "and is taken back behind";
}

// A drag racer that has crossed the line is over its target speed (0): the
// world's frames have its driver brake with the throttle still down until
// it stands.
TEST_F(AIRace, AFinishedDragRacerBrakesToAStopWithTheThrottleDown) {
    game().SetRaceType(5);
    for (int i = 0; i < 2; ++i) {
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), i, Car::kAI);
        track.AddRacer(car);
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(400.0f - 200.0f * i, 0.0f);
        car->PlaceAt(pose.position, pose.rotation, false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(Car::kAI);
        car->EnableControls();
    }
    RaceCar& racer = *GetRacer(1);
    racer.m_localVelocity = zorvex::core::vector3df(0.0f, 0.0f, 150.0f / 3.6f);
    racer.SetLap(game().GetLapCount() + 1);
    track.scene().UpdateWorld(33, 33);
    ASSERT_TRUE(racer.HasFinished()) << "lap " << racer.GetLap();
    ASSERT_GT(racer.GetSpeedKmh(), 100.0f);
    int bothPedals = 0, frames = 0;
    for (; frames < 600 && racer.GetSpeedKmh() > 1.0f; ++frames) {
        track.scene().UpdateWorld(33, 33);
        if (racer.IsThrottleRequested() && racer.IsBrakeRequested()) ++bothPedals;
    }
    EXPECT_EQ(bothPedals, frames) << "throttle and brake together";
    EXPECT_LE(racer.GetSpeedKmh(), 1.0f) << "after " << frames << " frames";
    EXPECT_TRUE(racer.IsThrottleRequested());
    EXPECT_TRUE(racer.IsBrakeRequested());
}

// ---- the race state's frames on the oval --------------------------------------------------------

class OvalRace : public AIRace {
protected:
    void TearDown() override {
        kit.game().KeyStateReceiver::Reset();
        AIRace::TearDown();
    }
    // A racer `distance` along the lap, `right` of the racing line.
    RaceCar& Racer(int index, int controllerType, float distance, float right) {
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), index, controllerType);
        track.AddRacer(car);
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(distance, right);
        car->PlaceAt(pose.position, pose.rotation, false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(controllerType);
        car->GetAIDriver()->SetStartOffset(car->GetLateralOffset());
        car->EnableControls();
        return *car;
    }
    // The race screen: from now on the game's frames run the race state,
    // whose drive handler updates the world.
    void Go() {
        game().ChangeScreen(52);
        kit.RunFrames(1, 33);
        ASSERT_TRUE(game().GetCurrentState()->IsNamed("GS_Race"));
        ASSERT_EQ(game().GetStateManager()->GetCurrentScreenId(), 52);
    }
    // The traffic pool on the oval, switched on and at the start of its
    // quiet time.
    TrafficManager& RunTraffic() {
        TrafficManager& traffic = *game().GetTrafficManager();
        traffic.Init(&track.scene());
        traffic.SetEnabled(true);
        traffic.Reset();
        return traffic;
    }
    // Whether a traffic car has paid the player its near miss.
    bool NearMissed() {
        const TrafficManager& traffic = *game().GetTrafficManager();
        for (int t = 0; t < traffic.GetCarCount(); ++t)
            if (traffic.GetCar(t)->m_nearMissed) return true;
        return false;
    }
    bool RunUntil(const std::function<bool()>& done, int frameLimit) {
        for (int f = 0; f < frameLimit; ++f) {
            if (done()) return true;
            kit.RunFrames(1, 33);
        }
        return done();
    }
    void Hold(std::uint32_t mask, bool down) {
        game().SetKeyState(down ? 1 : 0, mask, 0);
        game().KeyStateReceiver::Update();
    }
    // Whether the sound engine has a voice of one of the skid sounds that
    // plays and was not asked to stop (a stop fades the voice out).
    bool SkidHeard() {
        SoundManager* sound = game().GetSoundManager();
        if (!sound) return false;
        for (int uid : {382, 383, 384}) {
            const QanDataHandle data = sound->GetSoundData(uid);
            if (data.IsEmpty()) continue;
            std::vector<QanEmitterHandle> voices;
            QanEngine::GetEmitters(data, voices);
            for (const QanEmitterHandle& voice : voices)
                if (QanEngine::IsEmitterPlaying(voice) && QanEngine::GetEmitterStatus(voice) != kFadingOut) return true;
        }
        return false;
    }
    static constexpr int kFadingOut = 33;
};

TEST_F(OvalRace, PlacesChangeWhenACarPassesAnotherOnTheSameLap) {
    // The player's car, driven by the computer, starts behind a car that stands.
    RaceCar& chaser = Racer(0, Car::kAI, 20.0f, -3.0f);
    RaceCar& parked = Racer(1, Car::kAI, 120.0f, 4.0f);
    parked.DisableControls();
    Go();
    if (HasFatalFailure()) return;
    // The race state is current; its world update runs frame by frame.
    const float start = chaser.GetRaceDistance();
    track.scene().UpdateWorld(33, 33);
    EXPECT_EQ(parked.GetRacePosition(), 1) << start << " " << parked.GetRaceDistance();
    EXPECT_EQ(chaser.GetRacePosition(), 2);
    int frames = 0;
    for (; frames < 1200 && chaser.GetRacePosition() != 1; ++frames) track.scene().UpdateWorld(33, 33);
    ASSERT_EQ(chaser.GetRacePosition(), 1)
        << "chaser " << chaser.GetRaceDistance() << " m to go at " << chaser.GetSpeedKmh() << " km/h, lap "
        << chaser.GetLap() << ", damage " << chaser.GetDamageState() << ", lateral " << chaser.GetLateralOffset()
        << "; parked " << parked.GetRaceDistance() << ", lap " << parked.GetLap();
    EXPECT_EQ(chaser.GetLap(), parked.GetLap()) << "on the same lap";
    EXPECT_EQ(parked.GetRacePosition(), 2);
    EXPECT_LT(chaser.GetRaceDistance(), parked.GetRaceDistance());
    EXPECT_LT(chaser.GetRaceDistance(), start - 100.0f);
}

TEST_F(OvalRace, TheSkidLoopPlaysInADriftAndStopsAfterIt) {
    RaceCar& player = Racer(0, Car::kPlayer, 300.0f, 0.0f);
    Go();
    if (HasFatalFailure()) return;
    TrackScene& scene = track.scene();
    Hold(PlayerCarControls::kThrottleKeys, true);
    ASSERT_TRUE(RunUntil([&] { return player.GetSpeedKmh() > 90.0f; }, 900)) << player.GetSpeedKmh();
    EXPECT_EQ(scene.GetSkidSound(0), -1) << "no skid on the straight";
    EXPECT_FALSE(SkidHeard());
    Hold(PlayerCarControls::kThrottleKeys, false);
    Hold(PlayerCarControls::kBrakeKeys | PlayerCarControls::kLeftKeys, true);
    ASSERT_TRUE(RunUntil([&] { return player.IsPlayerDrifting(); }, 60));
    EXPECT_TRUE(RunUntil([&] { return scene.GetSkidSound(0) != -1 && SkidHeard(); }, 60)) << "the drift's skid loop";
    EXPECT_GT(player.GetRearSlip(0), 0.0f);
    EXPECT_GT(player.GetSlideValue(), 0.0f);

    Hold(PlayerCarControls::kBrakeKeys | PlayerCarControls::kLeftKeys, false);
    EXPECT_TRUE(RunUntil([&] { return !player.IsPlayerDrifting() && scene.GetSkidSound(0) == -1; }, 300))
        << "the drift ends";
    EXPECT_FALSE(SkidHeard()) << "the skid loop stops after the drift";
    kit.RunFrames(30, 33);
    EXPECT_FALSE(SkidHeard()) << "and stays stopped";

}

TEST_F(OvalRace, APlayerPassingTrafficCloseAtSpeedIsPaidTheNearMiss) {
    // The player's car at 220 km/h, 2 m left of the traffic lane.
    RaceCar& player = Racer(0, Car::kPlayer, 300.0f, 4.0f);
    player.m_localVelocity = zorvex::core::vector3df(0.0f, 0.0f, 220.0f / 3.6f);
    RunTraffic();
    game().m_raceEarnings = 0;
    Go();
    if (HasFatalFailure()) return;
    Hold(PlayerCarControls::kThrottleKeys, true);
    int contacts = 0;
    float slowest = 1000.0f;
    // The lead bonus pays once at the start; the near miss pays on top.
    track.scene().UpdateWorld(33, 33);
    const int lead = game().m_raceEarnings;
    for (int frame = 0; frame < 900 && !NearMissed(); ++frame) {
        track.scene().UpdateWorld(33, 33);
        if (player.m_lastContactTime == 0) ++contacts;
        slowest = std::min(slowest, player.GetSpeedKmh());
    }
    ASSERT_TRUE(NearMissed()) << "contacts " << contacts << ", slowest " << slowest << " km/h, lateral "
                              << player.GetLateralOffset();
    EXPECT_GT(game().m_raceEarnings, lead) << "the near miss's bonus";
}

// The player's car of the sample data, from a standing start on the long
// straight, held on the throttle alone 2 m left of the traffic lane:
// nothing is paid while it gathers speed; once past 200 km/h, the next
// traffic car it passes this close pays the near miss, with its message.
TEST_F(OvalRace, APlayerWhoGathersSpeedOnTheThrottleIsPaidTheNearMissPastTwoHundred) {
    RaceCar& player = Racer(0, Car::kPlayer, 100.0f, 4.0f);
    RunTraffic();
    Go();
    if (HasFatalFailure()) return;
    Hold(PlayerCarControls::kThrottleKeys, true);
    // The lead bonus pays once at the start.
    kit.RunFrames(1, 33);
    const int lead = game().m_raceEarnings;
    float paidAt = 0.0f;
    int framesBelow = 0, paidBelow = 0;
    bool messageShown = false;
    for (int frame = 0; frame < 2400 && !NearMissed(); ++frame) {
        kit.RunFrames(1, 33);
        paidAt = player.GetSpeedKmh();
        if (paidAt < 200.0f) {
            ++framesBelow;
            if (game().m_raceEarnings != lead) ++paidBelow;
        }
    }
    for (const GameMessage& message : game().GetMessages())
        messageShown = messageShown || std::string(message.text1.c_str()) == "Near miss!";
    ASSERT_TRUE(NearMissed()) << "top speed " << player.GetSpeedKmh() << " km/h, lateral " << player.GetLateralOffset();
    EXPECT_GT(framesBelow, 300) << "the speed was gathered on the throttle";
    EXPECT_EQ(paidBelow, 0) << "nothing is paid below 200 km/h";
    EXPECT_GE(paidAt, 200.0f);
    EXPECT_EQ(game().m_raceEarnings, lead + 100) << "the near miss's bonus";
    EXPECT_TRUE(messageShown) << "the near miss's message";
}

// A computer car far behind the player fires its nitro in the race's frames:
// for the first three seconds of the burst it would wreck a standing car it
// touched (the player's, waiting on the road ahead); once that time has run,
// the nitro pushes on to its end without the ram.
TEST_F(OvalRace, AComputerCarsNitroRamsOnlyUntilItsCooldownHasRun) {
    RaceCar& player = Racer(0, Car::kPlayer, 2500.0f, 0.0f);
    RaceCar& rival = Racer(1, Car::kAI, 30.0f, 3.0f);
    player.m_nitroFired = 1;  // the player has used a nitro in this race
    rival.m_nitroCharges = 1;
    rival.GetAIDriver()->selector.sinceStart = 10000;  // past the start's nitro hold
    Go();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(RunUntil([&] { return rival.GetNitroValue(false) == 0; }, 300)) << "no nitro";
    int onMs = 0, lastRamMs = -1, firstQuietMs = -1;
    while (rival.GetNitroValue(false) == 0 && onMs < 10000) {
        ASSERT_EQ(player.GetSpeedKmh(), 0.0f) << "the player's car stands";
        ASSERT_TRUE(rival.IsNitroPushing(false)) << onMs;
        if (rival.IsNitroRamming(&player)) lastRamMs = onMs;
        else if (firstQuietMs < 0) firstQuietMs = onMs;
        kit.RunFrames(1, 33);
        onMs += 33;
    }
    EXPECT_GT(onMs, 3500) << "the burst outlasts the ram";
    EXPECT_NEAR(lastRamMs, 3000, 2 * 33) << "rams through its first three seconds";
    EXPECT_NEAR(firstQuietMs, 3000, 2 * 33) << "and not after";
    EXPECT_EQ(firstQuietMs, lastRamMs + 33);
}

// A computer car closing on the player's standing car fires its nitro and
// rams it: the player's car is wrecked and the crash screen follows.
TEST_F(OvalRace, AComputerCarsNitroRamWrecksTheStandingCarItHits) {
    // The player's car stands 20 m ahead of the rival, which comes at 100 km/h.
    RaceCar& player = Racer(0, Car::kPlayer, 70.0f, 3.0f);
    RaceCar& rival = Racer(1, Car::kAI, 50.0f, 3.0f);
    player.m_nitroFired = 1;
    rival.m_nitroCharges = 1;
    rival.GetAIDriver()->selector.sinceStart = 10000;
    rival.m_localVelocity = zorvex::core::vector3df(0.0f, 0.0f, 100.0f / 3.6f);
    Go();
    if (HasFatalFailure()) return;
    bool rammed = false;
    int wreck = 0, frames = 0;
    RunUntil([&] {
        ++frames;
        rammed = rammed || rival.IsNitroRamming(&player);
        wreck = player.GetDamageState();
        return wreck != 0;
    }, 150);
    EXPECT_TRUE(rammed) << "the rival's nitro never rammed";
    EXPECT_EQ(wreck, 6) << "after " << frames << " frames; rival " << rival.GetRaceDistance() << ", player "
                        << player.GetRaceDistance();
    EXPECT_TRUE(RunUntil([&] { return game().GetStateManager()->GetCurrentScreenId() == 53; }, 5))
        << "the crash screen";
}

} // namespace
