// A whole race on the sample circuit as the game runs it: the track and its
// nine computer opponents loaded by the race's loading screen, the start
// camera and the countdown, then the race state's frames until every
// computer car has driven all its laps. Nobody touches the player's keys.
#include <gtest/gtest.h>

#include <vector>

#include "application/Game.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "support/game/GameTestKit.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace {

constexpr int kSampleCircuit = 1;
constexpr int kFrameMs = 33;
constexpr int kLoadingScreen = 46;
constexpr int kDrivingScreen = 52;
constexpr int kLaps = 3;

class SampleRace : public gametest::GameKitTest {
protected:
    void TearDown() override {
        game().SetRacing(false);
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }
    int Screen() { return game().GetStateManager()->GetCurrentScreenId(); }
    bool Driving() {
        const GameState* state = game().GetCurrentState();
        return state && state->IsNamed("GS_Race") && Screen() == kDrivingScreen;
    }
};

TEST_F(SampleRace, EveryComputerCarCompletesItsLaps) {
    game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
    game().SetRaceType(0);
    game().SetLapCount(kLaps);
    game().SetOpponentCount(9);
    game().ChangeScreen(kLoadingScreen);
    int frames = 0;
    for (; frames < 3000 && !Driving(); ++frames) kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(Driving()) << "no GO; at screen " << Screen();
    const int racers = GetRacerCount();
    ASSERT_EQ(racers, 10);

    std::vector<int> crashes(static_cast<std::size_t>(racers), 0);
    std::vector<bool> wasCrashed(static_cast<std::size_t>(racers), false);
    const auto allHome = [&] {
        bool home = true;
        for (int i = 0; i < racers; ++i) {
            RaceCar* car = GetRacer(i);
            if (car->IsLocalPlayer()) continue;
            const auto k = static_cast<std::size_t>(i);
            if (car->IsCrashed() && !wasCrashed[k]) ++crashes[k];
            wasCrashed[k] = car->IsCrashed();
            home = home && car->HasFinished();
        }
        return home;
    };
    int ms = 0;
    for (; ms < 180000 && !allHome(); ms += kFrameMs) kit.RunFrames(1, kFrameMs);
    EXPECT_LT(ms, 180000) << "not every computer car finished in three minutes";
    for (int i = 0; i < racers; ++i) {
        RaceCar* car = GetRacer(i);
        if (car->IsLocalPlayer()) continue;
        const auto k = static_cast<std::size_t>(i);
        EXPECT_TRUE(car->HasFinished()) << "computer car " << i << " on lap " << car->GetLap() << " of " << game().GetLapCount();
        EXPECT_EQ(crashes[k], 0) << "computer car " << i << " crashed";
        EXPECT_EQ(car->GetSplineIndex(), 0) << "computer car " << i << " left the racing line";
    }
}

} // namespace
