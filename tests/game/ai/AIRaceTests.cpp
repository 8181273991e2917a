// A race on the car test oval driven by the computer: three opponents and
// the player's car handed to its driver, with the traffic pool running,
// through the race world's own update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "ai/AIDriver.h"
#include "ai/OvalSplines.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "application/Game.h"
#include "application/services/CarPlaceholders.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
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

} // namespace
