// The race-world lookups over the real game: racers by index, place and as
// the local player, traffic cars, the unscaled frame time and the small
// shared utilities.
#include <gtest/gtest.h>

#include <algorithm>

#include "Network/MpManager.h"
#include "WorldTestSupport.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "support/TestSupport.h"
#include "support/game/BareRaceCar.h"
#include "world/RaceWorld.h"
#include "world/SlowMotion.h"
#include "application/GraphicsQuality.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/IVideoDriver.h"

using namespace worldtest;

namespace {

// Checks the race-world lookups and a handful of game utilities against a running game kit. The
// fixture empties the state tables before a test; afterwards it ends slow motion and puts the
// tables back while the kit is still up, so that what a test left there does not reach the next
// one. Tests that need racers call LoadTrack, which loads a track scene through the current screen
// row and then adds bare cars to it. The lookups read that scene, the multiplayer manager and the
// top state.
class RaceWorldTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
    }
    void TearDown() override {
        // The frame time test starts slow motion and does not end it itself. Ending it here also
        // covers a test that an assertion leaves early.
        StopSlowMotion();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // Loads a track scene with `count` racers in places 1..count, in reverse
    // list order (the last racer leads).
    TrackScene& LoadTrack(int count) {
        // The name has to be in the row before LoadScene runs, and the cast below relies on this
        // name giving a track scene.
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        kit.game().LoadScene();
        auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
        for (int i = 0; i < count; ++i) {
            auto* car = gametest::NewBareRaceCar();
            // With four racers, indexes 0 to 3 get places 4, 3, 2 and 1. That is why the tests
            // find place 3 at index 1 and place 1 at index 3.
            car->SetRacePosition(count - i);
            track.AddRacer(car);
        }
        return track;
    }
};

// Index -1 stands for the local player; one past the end and -2 are outside the list and give
// null.
TEST_F(RaceWorldTest, RacersByIndexAndAsTheLocalPlayer) {
    LoadTrack(4);
    ASSERT_EQ(GetRacerCount(), 4);
    EXPECT_NE(GetRacer(0), nullptr);
    EXPECT_EQ(GetRacer(-1), GetRacer(0)) << "single player: racer 0";
    EXPECT_EQ(GetRacer(GetRacerCount()), nullptr);
    EXPECT_EQ(GetRacer(-2), nullptr);

    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(mp, nullptr);
    mp->MP_CreateComms();
    // Index 2 differs from the single-player answer, racer 0, so a match shows that the manager's
    // index was used.
    mp->m_nPlayerIdx = 2;
    EXPECT_EQ(GetRacer(-1), GetRacer(2)) << "multiplayer: the local player's index";
    mp->MP_Disconnect();
    // The manager is a shared instance, so the index changed above is put back by hand.
    mp->m_nPlayerIdx = 0;
    EXPECT_EQ(GetRacer(-1), GetRacer(0));
}

TEST_F(RaceWorldTest, RacersByPlaceAndTheActiveCount) {
    LoadTrack(4);
    // A finished racer drops out of the active count, 4 to 3, but can still be found by its place.
    GetRacer(1)->SetRaceOver(true);  // place 3 finished
    EXPECT_EQ(GetActiveRacerCount(), 3);
    EXPECT_EQ(GetRacerByPosition(3), GetRacer(1));
    EXPECT_EQ(GetRacerByPosition(1), GetRacer(3));
    EXPECT_EQ(GetRacerByPosition(5), nullptr);
    GetRacer(0)->SetRacePosition(2);  // two racers report place 2: the first in list order wins
    EXPECT_EQ(GetRacerByPosition(2), GetRacer(0));
}

TEST_F(RaceWorldTest, OtherScenesAndNoSceneHaveNoRacers) {
    GetCurrentScreenRow()->sceneName = "menu_staticSection1.bdae";
    kit.game().LoadScene();
    EXPECT_EQ(GetRacer(-1), nullptr);
    EXPECT_EQ(GetRacerByPosition(1), nullptr);
    EXPECT_EQ(GetRacerCount(), 0);
    EXPECT_EQ(GetActiveRacerCount(), 0);
    // Up to here a scene was loaded that holds no racers; from here on there is no scene at all,
    // and the lookup must still return null.
    kit.game().UnloadScene();
    EXPECT_EQ(GetRacer(0), nullptr);
}

// Traffic cars are found by list position. Unlike for racers, -1 has no special meaning here and
// gives null, as does one past the end.
TEST_F(RaceWorldTest, TrafficCarsByIndex) {
    TrafficManager* traffic = kit.game().GetTrafficManager();
    ASSERT_NE(traffic, nullptr);
    EXPECT_EQ(GetTrafficCarCount(), 0);
    auto* first = new TrafficCar(-1, nullptr, 0, Car::kAI);
    first->SetVisible(true);
    traffic->AddCar(first);
    traffic->AddCar(new TrafficCar(-1, nullptr, 0, Car::kAI));
    EXPECT_EQ(GetTrafficCarCount(), 2);
    EXPECT_EQ(GetTrafficCar(0), first);
    EXPECT_EQ(GetTrafficCar(GetTrafficCarCount()), nullptr);
    EXPECT_EQ(GetTrafficCar(-1), nullptr);
    // The cars were created with new and are not deleted here; the manager they were handed to is
    // emptied before the kit goes down.
    traffic->Clear();
}

TEST_F(RaceWorldTest, FrameTimeStaysUnscaledInSlowMotionAndWhileTheClockIsHeld) {
    // At a factor of 0.25 a scaled 40 ms frame would read 10; the lookup has to report 40.
    SetSlowMotionImmediate(100000.0f, 0.25f);
    kit.RunFrames(3, 40);
    EXPECT_FLOAT_EQ(GetSlowMotionFactor(), 0.25f);
    EXPECT_EQ(GetGameFrameTime(), 40);
    kit.app().HoldFrameClock();
    kit.RunFrames(1, 40);
    EXPECT_GT(GetGameFrameTime(), 0) << "the raw time, not the held clock's zero";
    // Pairs with the hold above, so that the frame clock runs again before teardown.
    kit.app().ReleaseFrameClock();
}

TEST_F(RaceWorldTest, OrientationsMapToDisplayRotations) {
    // The mapping is not the identity: 2 and 3 keep their number, 4 becomes 1, and 1, 5 and the
    // out-of-range -1 share rotation 0 with orientation 0.
    const std::pair<int, int> cases[] = {{0, 0}, {1, 0}, {2, 2}, {3, 3}, {4, 1}, {5, 0}, {-1, 0}};
    for (const auto& [orientation, rotation] : cases) {
        EXPECT_EQ(DisplayRotationForOrientation(orientation), rotation) << orientation;
        // The same mapping must be applied on the way to the video driver, which receives the
        // rotation and not the orientation.
        kit.game().SetOrientation(orientation);
        EXPECT_EQ(GetVideoDriver()->getOrientation(), static_cast<zorvex::u32>(rotation)) << orientation;
    }
}

TEST_F(RaceWorldTest, CarDetailFollowsTheTopState) {
    // Both levels are globals, so their values are kept here and written back at the end of the
    // test.
    const int menu = g_menuCarDetail;
    const int race = g_raceCarDetail;
    // The two levels differ so that the answer tells which one was read: 3 counts as the top
    // detail, 1 does not.
    g_menuCarDetail = 3;
    g_raceCarDetail = 1;
    EXPECT_TRUE(IsTopCarDetail(true)) << "no race on top: the menu level";
    EXPECT_EQ(GetMenuCarDetailLevel(), 3);
    EXPECT_EQ(GetRaceCarDetailLevel(), 1);

    // A state that answers to the race state's name and does nothing else.
    class RaceNamedState : public GameState {
    public:
        const char* GetName() const override { return "GS_Race"; }
        void Enter() override {}
        void Exit(bool) override {}
    } race_state;
    // Screen 52 is wired to the local state by hand: row 52 names state index 0, and registry
    // entry 0 holds the object. ApplyPending has to follow ChangeState before the current state is
    // read.
    GetStateRegistry()[0].state = &race_state;
    GetScreenRow(52)->stateIndex = 0;
    kit.game().GetStateManager()->ChangeState(52);
    kit.game().GetStateManager()->ApplyPending();
    ASSERT_EQ(kit.game().GetCurrentState(), &race_state);
    EXPECT_FALSE(IsTopCarDetail(true));
    g_raceCarDetail = 3;
    EXPECT_TRUE(IsTopCarDetail(true));
    EXPECT_FALSE(IsTopCarDetail(false)) << "in a race only the race level counts";
    // The state object lives on this test's stack, so it must be off the state stack before the
    // function returns.
    kit.game().GetStateManager()->PopAll();
    g_menuCarDetail = menu;
    g_raceCarDetail = race;
}

TEST_F(RaceWorldTest, ListsFilesBySuffixAndReturnsToTheApplicationPath) {
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Tracks/a.trk", std::string("a")));
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Tracks/b.txt", std::string("b")));
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Tracks/sub/c.trk", std::string("c")));
    // The results are relative to the folder asked for and include the subfolder, as in sub/c.trk;
    // b.txt is filtered out by its suffix.
    std::vector<std::string> files = ListFilesWithSuffix("Tracks", ".trk");
    // Sorted first, so that the comparison does not depend on the order in which the file system
    // lists entries.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"a.trk", "sub/c.trk"}));
    EXPECT_TRUE(ListFilesWithSuffix("Missing", ".trk").empty());
    zorvex::io::IFileSystem& fs = *kit.game().GetDevice()->getFileSystem();
    // Checked after the missing folder too, so a failed listing must also return to the
    // application path. The slash is added because the working directory comes without one and the
    // path ends in one.
    EXPECT_EQ(std::string(fs.getWorkingDirectory()) + "/", std::string(kit.app().GetPath().c_str()));
}

TEST_F(RaceWorldTest, PressedKeyIsTheHighestBitPressedThisFrame) {
    EXPECT_EQ(kit.game().GetPressedKey(0), -1);
    // 0x801 has bits 0 and 11 set, so the highest pressed bit is 11.
    kit.game().SetKeyState(1, 0x801, 0);
    // The qualified call runs the receiver's own Update directly instead of a whole game frame.
    kit.game().KeyStateReceiver::Update();
    EXPECT_EQ(kit.game().GetPressedKey(0), 11);
    EXPECT_EQ(kit.game().GetPressedKey(1), -1) << "no such player";
}

TEST_F(RaceWorldTest, TiltSamplesReachTheFilter) {
    kit.game().OnTilt(0.5f, -0.25f, 1.0f);
    // 0.5 and -0.25 have exact float values, so a plain equality check is enough for samples that
    // pass through unchanged.
    EXPECT_EQ(kit.game().GetTiltFilter()->current[0], 0.5f);
    EXPECT_EQ(kit.game().GetTiltFilter()->current[1], -0.25f);
}

TEST_F(RaceWorldTest, StopwatchMeasuresOnlyWhenAskedAndRunning) {
    kit.app().RestartStopwatch(true);
    // The reading follows the restart at once, so 0 ms is a valid result.
    EXPECT_GE(kit.app().GetStopwatchMs(true), 0);
    EXPECT_EQ(kit.app().GetStopwatchMs(false), 0);
}

} // namespace
