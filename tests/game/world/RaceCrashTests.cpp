// A race car's crash in the running race world: the sample circuit loaded
// through every step of the track scene, racers of the car table driven by
// the world's own update into the road's outer wall at speed. The crash
// upkeep that follows each car's step (tumble, crash screen, respawn) and
// the laps counted after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ai/SplineManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/StateManager.h"
#include "states/GameState.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/ScreenTable.h"
#include "support/TrackSampleScenes.h"
#include "support/game/GameTestKit.h"
#include "WorldTestSupport.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace {

using zorvex::core::vector3df;

constexpr int kSampleCircuit = 1;
constexpr int kFrameMs = 33;
constexpr float kPi = 3.14159265f;
constexpr std::uint32_t kCrashedBit = 0x2000;
constexpr std::uint32_t kWallImpactBit = 0x1000;
constexpr std::uint32_t kRespawnedBit = 0x4000;

class RaceCrash : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        worldtest::LoadRaceTrack(game(), kSampleCircuit, track);
        if (HasFatalFailure()) return;
        ASSERT_EQ(track->GetRacerCount(), 0);
        game().SetRacing(true);
    }
    void TearDown() override {
        game().SetRacing(false);
        game().UnloadScene();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }

    // A racer of the car table's first row, driven by the player (id 0) or
    // the computer, on the start straight at x heading along the racing line.
    RaceCar& AddRacer(int id, float x, float right) {
        const int controller = id == 0 ? Car::kPlayer : Car::kAI;
        auto* car = new RaceCar(0, RaceCarSetup{}, 0, track, id, controller);
        track->AddRacer(car);
        car->PlaceAt(vector3df(x, 0.0f, -testsupport::kSampleRoadHalfSide + right), vector3df(0.0f, kPi / 2.0f, 0.0f),
                     false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(controller);
        car->GetAIDriver()->SetStartOffset(car->GetLateralOffset());
        car->SetRacePosition(id + 1);
        car->EnableControls();
        return *car;
    }
    // Turns the car square at the outer wall on its left (-Z) at that speed.
    static void AimAtTheWall(RaceCar& car, float kmh) {
        const vector3df position = car.GetPosition();
        car.PlaceAt(position, vector3df(0.0f, kPi, 0.0f), false, true);
        car.SetTimeStep(kFrameMs);
        car.m_localVelocity = vector3df(0.0f, 0.0f, kmh / 3.6f);
        car.m_speedKmh = kmh;
        car.SetPreviousPosition(car.GetPosition());
    }
    void Frame() { track->UpdateWorld(kFrameMs, kFrameMs); }
    int PendingScreen() { return game().GetStateManager()->GetPendingScreenId(); }
    int CurrentScreen() { return game().GetStateManager()->GetCurrentScreenId(); }

    TrackScene* track = nullptr;
};

// A computer car that hits the wall square at speed is wrecked, tumbles,
// comes back on the racing line after its countdown and drives its laps on.
TEST_F(RaceCrash, AComputerCarDrivenIntoTheWallCrashesRespawnsAndCountsItsLapsOn) {
    AddRacer(0, -60.0f, 0.0f);
    // Past the start line: the next lap needs a whole round.
    RaceCar& ai = AddRacer(1, 40.0f, -6.0f);
    AimAtTheWall(ai, 150.0f);

    int ms = 0;
    bool wallFrame = false;
    for (; ms < 3000 && !ai.IsCrashed(); ms += kFrameMs) {
        Frame();
        if (ai.GetPrevContactFlags() & kWallImpactBit) wallFrame = true;
    }
    ASSERT_TRUE(ai.IsCrashed()) << "no crash within 3 s";
    EXPECT_TRUE(wallFrame) << "the upkeep keeps the wall impact of its frame as the previous flags";
    EXPECT_EQ(ai.GetDamageFlags() & 0x1fffu, 0u) << "the frame's hit bits are cleared by the upkeep";
    EXPECT_NE(PendingScreen(), screenid::kCrash) << "a computer car's crash shows no crash screen";

    // The tumble: the car follows its rigid body until the countdown ends.
    int crashedMs = 0;
    for (; crashedMs < 6000 && ai.IsCrashed(); crashedMs += kFrameMs) Frame();
    EXPECT_FALSE(ai.IsCrashed()) << "still wrecked after 6 s";
    EXPECT_NEAR(crashedMs, 3000, 2 * kFrameMs) << "the respawn countdown";
    EXPECT_EQ(ai.GetDamageState(), 0);
    EXPECT_NE(ai.GetDamageFlags() & kRespawnedBit, 0u) << "respawned, waiting to be put back on the track";
    Frame();
    EXPECT_EQ(ai.GetDamageFlags() & (kCrashedBit | kRespawnedBit), 0u) << "put back on the track";
    const float offLine = ai.GetLateralOffset();
    EXPECT_LT(std::fabs(offLine), testsupport::kSampleRoadHalfWidth) << "on the road";

    // On the road again: the car drives round and over the line.
    const int respawnedLap = ai.GetLap();
    for (ms = 0; ms < 90000 && ai.GetLap() <= respawnedLap; ms += kFrameMs) Frame();
    EXPECT_EQ(ai.GetLap(), respawnedLap + 1) << "no lap counted in 90 s after the respawn";
    EXPECT_GT(ms, 10000) << "a whole round of the 730 m loop";
    EXPECT_FALSE(ai.IsCrashed());
}

// The player's car wrecked against the wall asks for the crash screen in
// the frame of the crash and tumbles with no countdown of its own (the
// crash screen puts it back).
TEST_F(RaceCrash, ThePlayersCarDrivenIntoTheWallAsksForTheCrashScreen) {
    RaceCar& player = AddRacer(0, 0.0f, -6.0f);
    AddRacer(1, -60.0f, 0.0f);
    AimAtTheWall(player, 150.0f);
    int ms = 0;
    for (; ms < 3000 && player.GetDamageState() == 0; ms += kFrameMs) Frame();
    ASSERT_NE(player.GetDamageState(), 0) << "no crash within 3 s";
    EXPECT_TRUE(player.IsCrashed()) << "the upkeep of the frame that wrecked it starts the crash";
    EXPECT_EQ(PendingScreen(), screenid::kCrash);
    EXPECT_EQ(player.GetDamageFlags() & 0x1fffu, 0u);
    for (int i = 0; i < 30; ++i) Frame();
    EXPECT_TRUE(player.IsCrashed()) << "the player's crash waits for the crash screen";
}

// Through the race's frames: the player's car, driven by the computer, hits
// the wall at speed; the crash screen runs its time, puts the car back on the
// road where it crashed (a player who has done the tutorial drives on by
// itself) and the car drives on over the line to count its next lap.
TEST_F(RaceCrash, ThePlayersCarIsPutBackAfterTheCrashScreenAndCountsItsLapsOn) {
    SaveManager* saves = game().GetSaveManager();
    ASSERT_NE(saves, nullptr);
    const std::uint8_t tutorialDone = saves->GetProfile().oneTimeFlags[0];
    saves->GetProfile().oneTimeFlags[0] = 1;
    // Past the start line: the next lap needs a whole round.
    RaceCar& player = AddRacer(0, 40.0f, -6.0f);
    player.SetControllerType(Car::kAI);
    AddRacer(1, -60.0f, 0.0f);
    // The game's own screens: the race state's frames update the world.
    ResetStateTables();
    game().ChangeScreen(screenid::kRaceDrive);
    kit.RunFrames(1, kFrameMs);
    ASSERT_TRUE(game().GetCurrentState() && game().GetCurrentState()->IsNamed("GS_Race"));
    ASSERT_EQ(game().GetScene(), track) << "the race goes on in the loaded track";
    AimAtTheWall(player, 150.0f);

    int ms = 0;
    for (; ms < 3000 && CurrentScreen() != screenid::kCrash; ms += kFrameMs) kit.RunFrames(1, kFrameMs);
    ASSERT_EQ(CurrentScreen(), screenid::kCrash) << "no crash screen within 3 s";
    EXPECT_TRUE(player.IsCrashed());
    int crashMs = 0;
    for (; crashMs < 10000 && CurrentScreen() == screenid::kCrash; crashMs += kFrameMs) kit.RunFrames(1, kFrameMs);
    ASSERT_EQ(CurrentScreen(), screenid::kRaceDrive) << "the crash screen ends by itself";
    EXPECT_GT(crashMs, 2000) << "after its time";
    // The crash screen's end puts the car back as the driving takes over.
    kit.RunFrames(1, kFrameMs);
    EXPECT_FALSE(player.IsCrashed()) << "put back";
    EXPECT_EQ(player.GetDamageState(), 0);
    EXPECT_NEAR(player.GetSpeedKmh(), 75.0f, 5.0f) << "going again";
    ASSERT_NE(player.GetControls(), nullptr);
    EXPECT_TRUE(player.GetControls()->IsEnabled()) << "the player drives again";
    EXPECT_LT(std::fabs(player.GetLateralOffset()), testsupport::kSampleRoadHalfWidth) << "on the road";

    const int lap = player.GetLap();
    for (ms = 0; ms < 90000 && player.GetLap() <= lap; ms += kFrameMs) kit.RunFrames(1, kFrameMs);
    EXPECT_EQ(player.GetLap(), lap + 1) << "no lap counted in 90 s after the crash";
    EXPECT_EQ(CurrentScreen(), screenid::kRaceDrive);
    saves->GetProfile().oneTimeFlags[0] = tutorialDone;
}

// A car put back one metre behind where it stands (as a respawn after a
// crash puts it back) keeps the lap it has, unless the metre takes it back
// over the line: the circuit's last node stands a metre short of the line,
// so from the band just before the line the step back goes over that node,
// round the end of the spline, and counts no lap.
TEST_F(RaceCrash, ACarPutBackAMetreCountsOnlyTheLineItWentBackOver) {
    struct Case {
        float x; // along the start straight; the line is at x = 0
        int lapChange;
    };
    // The racing line's own length: its straight pieces cut the bends short.
    const float lapLength = game().GetSplineManager()->GetSplineLength(0);
    AddRacer(0, -60.0f, 0.0f);
    for (const Case c : {Case{-0.5f, 0}, Case{-0.9f, 0}, Case{0.5f, -1}, Case{5.0f, 0}, Case{-10.0f, 0}}) {
        SCOPED_TRACE(testing::Message() << "put back from x = " << c.x);
        // A car of its own for each place, put back without a world step
        // between (the cars stand side by side on the straight).
        RaceCar& car = AddRacer(track->GetRacerCount(), c.x, -1.0f);
        const int lap = car.GetLap();
        const float left = car.GetRaceDistance();
        car.RepositionOnTrack(-1.0f, true, false);
        car.UpdateSplinePosition(0);
        EXPECT_EQ(car.GetLap(), lap + c.lapChange);
        // A metre more to drive, on the lap it now has.
        const float expected = c.lapChange ? left + 1.0f - lapLength : left + 1.0f;
        EXPECT_NEAR(car.GetRaceDistance(), expected, 0.5f);
        EXPECT_LT(car.GetPosition().X, c.x - 0.5f) << "behind where it stood";
    }
}

} // namespace
