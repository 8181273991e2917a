// The start countdowns and the finish orbit on the real game over a loaded
// sample track, and a whole free race from the loading screen to the
// debriefing.
#include <gtest/gtest.h>
#include "cars/RaceCar.h"

#include "Network/Comms.h"
#include "StatesTestSupport.h"
#include "application/services/CarPlaceholders.h"
#include "application/services/Placeholders.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/DebriefState.h"
#include "states/FinishHandlers.h"
#include "states/RaceStartHandlers.h"
#include "states/RaceStates.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"

using namespace statestest;

namespace {

class RaceHandlerTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        LoadSampleTrack();
        ASSERT_GE(GetRacerCount(), 3);
    }
    void TearDown() override {
        game().SetRaceHalted(false);
        StatesTest::TearDown();
    }
    template <typename H>
    H& Enter(int screen) {
        GoTo(screen, true);
        auto* handler = dynamic_cast<H*>(Top()->GetHandler());
        EXPECT_NE(handler, nullptr) << screen;
        Take();
        return *handler;
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
};

TEST_F(RaceHandlerTest, CountdownsPutTheRaceBackToItsStartAndHoldTheCars) {
    struct Case {
        int screen, countdown;
    };
    for (const Case& c : {Case{51, ResetCountdownHandler::kCountdownMs}, Case{47, CountdownHandler::kCountdownMs}}) {
        GetRacer(1)->SetControllerType(1);
        GetRacer(0)->SetFinished(true);
        GoTo(c.screen, true);
        auto* handler = dynamic_cast<RaceCountdown*>(Top()->GetHandler());
        ASSERT_NE(handler, nullptr);
        // The state's first update runs with 1 ms.
        EXPECT_EQ(handler->GetCountdown(), c.countdown - 1) << c.screen;
        EXPECT_TRUE(game().IsRaceHalted());
        for (int i = 0; i < GetRacerCount(); ++i) {
            EXPECT_EQ(GetRacer(i)->GetControllerType(), 4) << i;
            EXPECT_EQ(GetRacer(i)->GetGridSlot(), i);
            EXPECT_EQ(GetRacer(i)->GetRpm(), 2500);
        }
        EXPECT_FALSE(GetRacer(0)->HasFinished()) << "the car's race reset clears the finish";
        EXPECT_EQ(game().GetCameraManager()->m_nCameraIndex, 3);
        // A player who dropped while the race loaded, on a connected session.
        MpRaceManager* mp = GetRaceManager();
        Comms comms(mp);
        comms.m_connectionType = Comms::kBluetooth;
        comms.SetDeviceConnected(1);
        const int dropped = GetRacerCount() - 1;
        MpPlayerDetails& marked = mp->m_players[mp::kMaxPlayers - 1];
        marked.status = 3;
        marked.device = 1;
        marked.playerId = static_cast<std::int8_t>(dropped);
        mp->m_pComms = &comms;
        GoTo(40, true);
        mp->m_pComms = nullptr;
        EXPECT_FALSE(game().IsRaceHalted()) << "the stop lowers the halt";
        EXPECT_EQ(marked.status, c.screen == 47 ? 2 : 3) << "the marked players go as the multiplayer race starts";
        marked = MpPlayerDetails{};
        marked.device = marked.playerId = -1;
        if (RaceCar* car = mp->GetRaceCar(dropped)) car->SetRaceOver(false);
        game().ChangeScreen(46, true);
        kit.RunFrames(1, 1);
        // Dropping while the race loads, before the clock is shared: only marked.
        ASSERT_STREQ(game().GetCurrentState()->GetName(), "GS_Race_Load");
        marked.status = 1;
        marked.device = 1;
        marked.playerId = 9;
        mp->m_syncBaseTime = 0;
        mp->OnPlayerDisconnectedWhileLoading(9);
        EXPECT_EQ(marked.status, 3) << "left for the race start";
        marked = MpPlayerDetails{};
        marked.device = marked.playerId = -1;
        mp->MP_ClearNotices();
        LoadSceneSteps();
    }
}

TEST_F(RaceHandlerTest, CountdownCuesSoundOnceEachAndDriveFollowsBelowZero) {
    auto& handler = Enter<ResetCountdownHandler>(51);
    handler.Start();
    handler.Update(1999);
    EXPECT_FALSE(handler.HasCued(0)) << "3501 ms left";
    handler.Update(1);
    EXPECT_TRUE(handler.HasCued(0));
    EXPECT_TRUE(sound().IsPlayingForSound(354));
    EXPECT_TRUE(sound().IsPlayingForSound(22)) << "three or more racers";
    EXPECT_FALSE(handler.HasCued(1));
    // One long frame crosses every remaining cue.
    handler.Update(3400);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(handler.HasCued(i)) << i;
    for (int uid : {353, 352, 355}) EXPECT_TRUE(sound().IsPlayingForSound(uid)) << uid;
    handler.Update(100);
    EXPECT_EQ(handler.GetCountdown(), 0);
    EXPECT_EQ(Screen(), 51) << "0 ms left is not yet below zero";
    handler.Update(1);
    EXPECT_EQ(Screen(), 52);
}

TEST_F(RaceHandlerTest, CountdownDigitsFollowTheTimeLeft) {
    const std::pair<int, int> cases[] = {{4000, -1}, {3501, -1}, {3500, 2}, {2501, 2}, {2500, 1},
                                         {1501, 1},  {1500, 0},  {201, 0},   {200, 3},  {-5, 3}};
    for (const auto& [ms, frame] : cases) EXPECT_EQ(RaceCountdown::DigitFrame(ms), frame) << ms;
}

TEST_F(RaceHandlerTest, ASinglePlayerDragRaceShowsTheDragTutorialFirst) {
    for (int seen : {0, 1}) {
        auto& handler = Enter<ResetCountdownHandler>(51);
        game().SetRaceType(5);
        profile().oneTimeFlags[1] = static_cast<std::uint8_t>(seen);
        handler.Update(1);
        EXPECT_EQ(states().GetPendingScreenId() == 72, seen == 0) << seen;
        game().SetRaceType(0);
        GoTo(52, true);
    }
}

TEST_F(RaceHandlerTest, TrackPreviewSkipsOnKeyDownOrTouchReleaseAndRestoresTheLatestControllers) {
    GetRacer(0)->SetControllerType(0);
    auto& preview = Enter<TrackPreviewHandler>(48);
    EXPECT_TRUE(game().IsRaceHalted());
    for (int i = 0; i < GetRacerCount(); ++i) EXPECT_EQ(GetRacer(i)->GetControllerType(), 1) << "the AI drives";
    // A second start saves the AI types: its stop gives those back.
    preview.Start();
    GetRacer(0)->m_gridSlot = -1;
    preview.Stop();
    EXPECT_FALSE(game().IsRaceHalted());
    EXPECT_EQ(GetRacer(0)->GetControllerType(), 1);
    preview.Start();
    struct Case {
        bool key;
        int type;
        bool skips;
    };
    for (const Case& c : {Case{true, 1, false}, Case{true, 2, false}, Case{false, 0, false}, Case{false, 1, false},
                          Case{true, 0, true}, Case{false, 2, true}}) {
        if (c.key)
            preview.OnKey(c.type, 0);
        else
            preview.OnTouch(c.type, 10, 10, 0);
        EXPECT_EQ(Screen() != 48, c.skips) << c.key << " " << c.type;
        if (Screen() != 48) GoTo(48, true);
    }
}

TEST_F(RaceHandlerTest, StartCameraHoldsTheCarsUntilItsAnimationEnds) {
    game().SetScreenEffect(false);
    auto& start = Enter<RaceStartCameraHandler>(50);
    EXPECT_TRUE(game().IsRaceHalted());
    EXPECT_TRUE(game().IsScreenEffectOn()) << "the start's screen effect starts over";
    for (int i = 0; i < GetRacerCount(); ++i) {
        EXPECT_EQ(GetRacer(i)->GetControllerType(), 4) << i;
        GetRacer(i)->m_gridSlot = -1;
    }
    start.Update(33);
    EXPECT_EQ(GetRacer(1)->GetRpm(), 2500);
    EXPECT_FALSE(game().GetTrafficManager()->IsEnabled());
    EXPECT_FALSE(game().GetCameraManager()->m_bScreenEffectRunning) << "the camera's screen effect starts over";
    start.OnRaceEnd();
    EXPECT_EQ(Screen(), 52);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(game().IsRaceHalted());
    EXPECT_TRUE(game().GetCameraManager()->m_bScreenEffectRunning);
    EXPECT_TRUE(game().GetCameraManager()->m_bScreenEffectFlag);
    for (int i = 0; i < GetRacerCount(); ++i) EXPECT_EQ(GetRacer(i)->GetGridSlot(), i) << "placed on the grid";
}

TEST_F(RaceHandlerTest, FinishOrbitSwingsRoundThenTheDebriefingFollows) {
    GetRacer(0)->SetControllerType(0);
    GetRacer(1)->SetControllerType(1);
    GetRacer(0)->SetRacePosition(1);
    GoTo(52, true);
    auto& orbit = Enter<FinishOrbitHandler>(63);
    EXPECT_TRUE(game().IsFinishPresentation());
    for (int i = 0; i < GetRacerCount(); ++i) {
        EXPECT_EQ(GetRacer(i)->GetControllerType(), 1) << i;
        EXPECT_TRUE(GetRacer(i)->IsCrashSuppressed());
    }
    EXPECT_EQ(GetRacer(0)->GetAIDriver()->m_sinceStart, 10000) << "the player's car may use its nitro at once";
    EXPECT_TRUE(sound().IsPlayingForSound(577) || sound().GetMusicId() == 577);
    // The frame that entered the screen ran 33 ms.
    EXPECT_EQ(orbit.GetRemaining(), FinishOrbitHandler::kLengthMs - 33);
    orbit.Update(2000 - 33);
    EXPECT_FLOAT_EQ(orbit.GetAngle(), 77.5f);
    EXPECT_FLOAT_EQ(orbit.GetBlend(), 0.5f);
    EXPECT_FLOAT_EQ(game().GetCameraManager()->m_fOrbitYaw, 77.5f * 0.5f);
    orbit.Update(2000);
    EXPECT_FLOAT_EQ(orbit.GetAngle(), 155.0f);
    EXPECT_FLOAT_EQ(orbit.GetBlend(), 1.0f);
    orbit.Update(999);
    EXPECT_FLOAT_EQ(orbit.GetAngle(), 155.0f) << "the swing stops at 155 degrees";
    EXPECT_EQ(states().GetPendingScreenId(), 0);
    orbit.Update(1);
    EXPECT_EQ(states().GetPendingScreenId(), 74);
    GetRacer(1)->SetCrashMode(true);
    kit.RunFrames(1, 33);
    EXPECT_FALSE(GetRacer(1)->IsCrashed()) << "the wreck is cleared";
    EXPECT_FALSE(game().IsFinishPresentation());
    EXPECT_EQ(GetRacer(0)->GetControllerType(), 0) << "the controller types come back";
    EXPECT_EQ(GetRacer(1)->GetControllerType(), 1);
    EXPECT_FALSE(GetRacer(0)->IsCrashSuppressed());
    EXPECT_FLOAT_EQ(game().GetCameraManager()->m_fOrbitYaw, 0.0f);
}

TEST_F(RaceHandlerTest, AFreeRaceRunsFromTheCountdownThroughTheFinishToTheDebriefing) {
    game().ChangeScreen(49);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 51) << "a free race counts down without the start camera";
    kit.RunFrames(5500 / 33 + 2, 33);
    EXPECT_EQ(Screen(), 52);
    EXPECT_FALSE(game().IsRaceHalted());
    GetRacer(-1)->SetLap(game().GetLapCount() + 1);
    kit.RunFrames(2, 33);
    EXPECT_EQ(Screen(), 63) << "outside the career the orbit shows the finish";
    EXPECT_TRUE(GetRacer(-1)->HasFinished());
    kit.RunFrames(4900 / 33, 33);
    EXPECT_EQ(Screen(), 63);
    kit.RunFrames(5, 33);
    EXPECT_EQ(Screen(), 74);
    auto* debrief = dynamic_cast<GS_Debrief*>(Top());
    ASSERT_NE(debrief, nullptr);
    debrief->OnContinue();
    EXPECT_EQ(states().GetPendingScreenId(), 4) << "continue leads back to the menus";
}

} // namespace
