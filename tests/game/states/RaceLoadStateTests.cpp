// The race loading state on the real game over the sample tracks: the race
// set-up it fixes before the scene exists, the step-wise load and the screen
// it hands over to.
#include <gtest/gtest.h>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "StatesTestSupport.h"
#include "application/GameUtils.h"
#include "data/TrackList.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "states/RaceStates.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"

using namespace statestest;

namespace {

class RaceLoadTest : public StatesTest {
protected:
    void TearDown() override {
        game().SetTutorialActive(false);
        StatesTest::TearDown();
    }
    Settings& settings() { return *game().GetSettings(); }
    // Runs frames until the load is done; false when it never ends.
    bool RunUntilLoaded() {
        for (int i = 0; i < 1000; ++i) {
            if (!GetRaceLoadState()->IsLoading()) return true;
            kit.RunFrames(1, 1);
        }
        return false;
    }
};

TEST_F(RaceLoadTest, TutorialRacesTrackRowZeroWithCarFourteenInRaceTypeZero) {
    game().SetSelectedTrack(5);
    game().SetRaceType(3);
    game().SetRaceSetupValue(0, 3);
    game().SetTutorialActive(true);
    GoTo(46);
    ASSERT_TRUE(Top()->IsNamed("GS_Race_Load"));
    // The sample tracks have no id 0: the missing row is row 0.
    EXPECT_EQ(game().GetSelectedTrack(), 0);
    EXPECT_EQ(game().GetRaceType(), 0);
    EXPECT_EQ(game().GetSelectedCar(0), 14);
    EXPECT_FALSE(IsLocalRace());
    EXPECT_EQ(GetRaceLoadState()->m_pScene, game().GetScene());
    EXPECT_EQ(Count(Take(), "Gamepad.Reset"), 1);
}

TEST_F(RaceLoadTest, NoSelectedTrackLoadsRowZero) {
    game().SetSelectedTrack(-1);
    GoTo(46);
    EXPECT_EQ(game().GetSelectedTrack(), 0);
}

TEST_F(RaceLoadTest, TheLoadMountsTheArchiveOfTheSelectedTrackListRow) {
    TrackList* tracks = game().GetTrackList();
    ASSERT_NE(tracks, nullptr);
    zorvex::io::IFileSystem* fs = game().GetDevice()->getFileSystem().get();
    ASSERT_NE(fs, nullptr);
    struct Case {
        int selected, row;
    };
    // -1 (nothing chosen) races the first row like row 0 itself.
    for (const Case& c : {Case{-1, 0}, Case{0, 0}, Case{4, 4}, Case{9, 9}}) {
        SCOPED_TRACE(c.selected);
        game().SetSelectedTrack(c.selected);
        GoTo(46);
        // Step 1 mounts the track's archive; the last step takes it away again.
        for (int i = 0; i < 50 && GetRaceLoadState()->IsLoading() && GetRaceLoadState()->GetLoadStep() < 2; ++i)
            kit.RunFrames(1, 1);
        ASSERT_EQ(GetRaceLoadState()->GetLoadStep(), 2);
        for (int row = 0; row < tracks->GetTrackCount(); ++row)
            EXPECT_EQ(fs->existFile(tracks->GetFileName(row).c_str()), row == c.row) << "row " << row;
        ASSERT_TRUE(RunUntilLoaded());
        EXPECT_FALSE(fs->existFile(tracks->GetFileName(c.row).c_str())) << "unmounted after the load";
        GoTo(40, true);
    }
}

TEST_F(RaceLoadTest, DragRaceForcesTheControlSettingsAndSavesThePairItFound) {
    struct Case {
        int raceType, setting0, setting1;
        int expected0, expected1;
        bool saved;
    };
    const Case cases[] = {
        {5, 0, 7, 1, 2, true},   // forced, the old pair saved
        {5, 2, 0, 1, 2, true},
        {0, 2, 0, 2, 2, false},  // setting 0 = 2 always means setting 1 = 2
        {0, 0, 1, 0, 2, false},
        {0, 1, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.raceType << " " << c.setting0 << " " << c.setting1);
        GS_Race_Load& load = *GetRaceLoadState();
        load.m_nSavedControlSetting0 = load.m_nSavedControlSetting1 = -5;
        game().SetRaceType(c.raceType);
        settings().SetInt(0, c.setting0);
        settings().SetInt(1, c.setting1);
        GoTo(46);
        EXPECT_EQ(settings().GetInt(0), c.expected0);
        EXPECT_EQ(settings().GetInt(1), c.expected1);
        EXPECT_EQ(load.m_nSavedControlSetting0, c.saved ? c.setting0 : -5);
        EXPECT_EQ(load.m_nSavedControlSetting1, c.saved ? c.setting1 : -5);
        GoTo(40, true);
    }
}

TEST_F(RaceLoadTest, HandsOverOnTheFrameAfterTheLastLoadStep) {
    struct Case {
        bool tutorial;
        int next;
    };
    // A free race's 49 is the countdown screen 51.
    for (const Case& c : {Case{false, 51}, Case{true, 69}}) {
        game().SetTutorialActive(c.tutorial);
        game().SetSelectedTrack(2);
        GoTo(46);
        ASSERT_TRUE(GetRaceLoadState()->IsLoading());
        EXPECT_GT(GetRaceLoadState()->GetLoadStep(), 0) << "the first frame ran a load step";
        ASSERT_TRUE(RunUntilLoaded());
        EXPECT_EQ(states().GetPendingScreenId(), 0) << "the last step's frame changes nothing";
        EXPECT_EQ(Screen(), 46);
        kit.RunFrames(1, 1);
        EXPECT_EQ(states().GetPendingScreenId(), c.next);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), c.next);
        GoTo(40, true);
        game().SetTutorialActive(false);
    }
}

// In a multiplayer game the loaded race waits for the start synchronisation's
// go, one step per frame, and keeps how long it took from the
// synchronisation's start; with the manager's skip flag it goes at once
// (even a server whose old clock base would hold its synchronisation back).
TEST_F(RaceLoadTest, MultiplayerHandsOverOnTheSynchronisedGo) {
    struct Case {
        const char* name;
        bool server, skip;
        int waitingFrames;  // frames after the load up to the request of 47
    };
    const Case cases[] = {
        {"a client with nobody connected goes on its second step", false, false, 2},
        {"the skip flag goes at once", true, true, 1},
        {"a client's skip flag goes at once", false, true, 1},
    };
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(race, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        race->Reset();
        race->MP_CreateComms();
        race->GetComms()->m_isServer = c.server;
        race->m_skipStartSync = c.skip;
        race->m_loadDuration = -1;
        if (c.server) race->m_syncBaseTime = GetTimeMs() - 5000;
        game().SetSelectedTrack(2);
        GoTo(46);
        ASSERT_TRUE(RunUntilLoaded());
        int frames = 0;
        std::int32_t first = 0, last = 0;
        while (frames < 5 && states().GetPendingScreenId() == 0) {
            if (frames == 0) first = GetTimeMs();
            kit.RunFrames(1, 1);
            last = GetTimeMs();
            ++frames;
        }
        EXPECT_EQ(states().GetPendingScreenId(), 47);
        EXPECT_EQ(frames, c.waitingFrames);
        EXPECT_EQ(race->raceStarted, !c.skip) << "the synchronisation's go starts the race";
        if (c.skip) {
            EXPECT_EQ(race->m_loadDuration, -1) << "nothing is measured without the synchronisation";
        } else {
            EXPECT_GE(race->m_loadDuration, 0);
            EXPECT_LE(race->m_loadDuration, last - first);
        }
        race->m_skipStartSync = false;
        race->MP_Disconnect();
        race->Reset();
        GoTo(40, true);
    }
}

TEST_F(RaceLoadTest, LoadingSilencesTheBusesUntilItEnds) {
    SoundManager* sound = game().GetSoundManager();
    ASSERT_NE(sound, nullptr);
    GoTo(46);
    for (int bus : {1, 3, 10, 17}) EXPECT_EQ(sound->GetGroupGain(bus), 0.0f) << bus;
    ASSERT_TRUE(RunUntilLoaded());
    kit.RunFrames(2, 33);
    ASSERT_TRUE(Top()->IsNamed("GS_Race"));
    EXPECT_EQ(sound->GetGroupGain(5), sound->GetGroupSliderVolume(5));
}

} // namespace
