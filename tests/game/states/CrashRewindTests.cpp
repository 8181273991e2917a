// The crash and rewind screens on the real game over a loaded sample track.
#include <gtest/gtest.h>

#include "Network/MpManager.h"
#include "StatesTestSupport.h"
#include "application/StateManager.h"
#include "application/services/CarPlaceholders.h"
#include "application/services/Placeholders.h"
#include "input/KeyStateReceiver.h"
#include "objects/LevelObjectContainer.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "states/GameStateHandler.h"
#include "states/RewindHandler.h"
#include "ui/hud/Hud.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"

using namespace statestest;

namespace {

// Takes a loaded race on the sample track into its crash and rewind screens and checks what their
// handlers do to time, camera, sound, car and recording. SetUp loads the scene once per test. A
// test then drives, enters a screen by force and feeds the handler's Update, OnKey or OnTouch
// directly, so elapsed time is exact to the millisecond. Whole frames run where a requested screen
// change has to take effect. The profile flag, the multiplayer pointer and the slow motion are
// shared with the game, so TearDown puts them back.
class InterruptionTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        game().SetSelectedTrack(2);
        game().SetRaceType(0);
        GoTo(46);
        LoadSceneSteps();
        // A fatal failure here keeps the test body from running, which is what lets player()
        // dereference racer -1 without a check of its own.
        ASSERT_NE(GetRacer(-1), nullptr);
        profile().oneTimeFlags[0] = 0;
    }
    void TearDown() override {
        // The manager is reached through a singleton and m_pComms may still point at this fixture
        // if a test stopped early, so it is cleared before the fixture goes away.
        MpManager::GetInstance()->m_pComms = nullptr;
        profile().oneTimeFlags[0] = 0;
        StopSlowMotion();
        StatesTest::TearDown();
    }
    template <typename H>
    H& Enter(int screen) {
        GoTo(screen, true);
        auto* handler = dynamic_cast<H*>(Top()->GetHandler());
        EXPECT_NE(handler, nullptr) << screen;
        // Drops what entering the screen logged, so that a later Count sees just the calls made by
        // the step under test.
        Take();
        return *handler;
    }
    // Drives long enough for a rewind to be offered.
    void Record(int screen = 52) {
        GoTo(screen, true);
        // 150 frames of 33 ms give 4,950 ms of driving.
        kit.RunFrames(150, 33);
        ASSERT_TRUE(rewind().IsRecordingAvailable());
    }
    // One frame's key event of that kind for exactly these keys.
    void Key(int kind, std::uint32_t mask) {
        // A release is a change from down to up, so the keys are first held for one update.
        // Without it the second update would have nothing to release.
        if (kind == KeyStateReceiver::kReleased) {
            game().SetKeyState(1, mask, 0);
            game().KeyStateReceiver::Update();
        }
        game().SetKeyState(kind == KeyStateReceiver::kReleased ? 0 : 1, mask, 0);
        // The qualified call runs the key part alone and not a whole game frame, so the event
        // stays readable until the next key update.
        game().KeyStateReceiver::Update();
    }
    void ReleaseAllKeys() {
        game().SetKeyState(0, 0xFFFFFFFFu, 0);
        // The first update turns held keys into released ones and the second lets that release
        // event pass, so the next Key call starts from idle keys.
        game().KeyStateReceiver::Update();
        game().KeyStateReceiver::Update();
    }
    // The screen asked for: a change within the race state takes effect at
    // once, a change of state waits for the next frame.
    int Asked() {
        // A pending id of 0 means that no change is waiting, and the current screen is then the
        // answer.
        const int pending = states().GetPendingScreenId();
        return pending ? pending : Screen();
    }
    // A press (0), move (1) or release (2) in the middle of a HUD element.
    static void TouchCentre(GameStateHandler& handler, const HudElement* element, int type) {
        // The midpoint of the two corners: an element from 100 to 160 is touched at 130.
        const auto& r = element->GetRect();
        handler.OnTouch(type, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2,
                        (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2, 0);
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    RewindManager& rewind() { return *RewindManager::GetInstance(); }
    CameraManager& camera() { return *game().GetCameraManager(); }
    RaceCar& player() { return *GetRacer(-1); }
};

TEST_F(InterruptionTest, CrashStartSlowsTheRaceAndOffersTheRewindOnlyWhenWaiting) {
    for (int byte84 : {0, 1}) {
        profile().oneTimeFlags[0] = static_cast<std::uint8_t>(byte84);
        // Set before the crash screen is entered, because the start of the crash picks its sound
        // from it.
        player().m_heavyCrash = 1;
        GoTo(52, true);
        // Gives text slot 3 a known value first, so that what it holds after the crash starts
        // cannot be left over from the pass before.
        game().GetLevelObjectContainer()->SetText(3, "");
        auto& crash = Enter<CrashHandler>(53);
        EXPECT_TRUE(crash.IsCrashActive());
        EXPECT_EQ(crash.GetCrashSoundEvent(), 47) << "a heavy crash, whatever the model";
        const SlowMotionState slow = GetSlowMotionState();
        EXPECT_FLOAT_EQ(slow.target, 0.3f);
        EXPECT_EQ(slow.total, 800);
        EXPECT_EQ(slow.slowdownTime, 200);
        EXPECT_EQ(slow.speedupTime, 0);
        EXPECT_EQ(camera().m_nCrashCameraRacer, 0);
        // The crash camera is given the same length as the crash itself, so the two have to change
        // together.
        EXPECT_EQ(camera().m_nCrashCameraMs, CrashHandler::kCrashTimeMs);
        EXPECT_TRUE(sound().IsDimmed());
        EXPECT_FALSE(sound().IsMusicOn());
        LevelObjectContainer* objects = game().GetLevelObjectContainer();
        EXPECT_EQ(objects->GetText(3), byte84 == 0 ? "Press Rewind" : "") << byte84;
        // A lower bound and not an exact value, as part of the message time may already have run
        // off. The timer matters just where the prompt was put up.
        if (byte84 == 0) EXPECT_GT(objects->GetMessageTimer(3), 19000);
        player().m_heavyCrash = 0;
        GoTo(52, true);
        EXPECT_FALSE(crash.IsCrashActive());
        EXPECT_FALSE(sound().IsDimmed()) << "the stop leaves the ducked mix";
    }
}

TEST_F(InterruptionTest, CrashTimeRunsOutByProfileAndTutorial) {
    struct Case {
        int byte84;
        int screen;  // 53 in the race, 70 in the tutorial
        bool drivesOn;
    };
    // With the flag at 1 the race drives on by itself, but on screen 53 alone. With the flag at 0,
    // or on screen 70 whatever the flag, the crash screen stays and waits for the player.
    for (const Case& c : {Case{1, 53, true}, Case{0, 53, false}, Case{1, 70, false}, Case{0, 70, false}}) {
        profile().oneTimeFlags[0] = static_cast<std::uint8_t>(c.byte84);
        GoTo(52, true);
        auto& crash = Enter<CrashHandler>(c.screen);
        // The recording and the camera index start from known values, so a frozen recording or
        // index 3 further down can come from the crash running out and from nothing earlier.
        rewind().SetFrozen(false);
        camera().m_nCameraIndex = 0;
        // Brings the elapsed time to exactly the limit: with 33 ms already gone it passes 1,967.
        // The limit itself still counts as crashing, and the single millisecond added next ends
        // it.
        crash.Update(CrashHandler::kCrashTimeMs - crash.GetElapsed());
        EXPECT_FALSE(rewind().IsFrozen()) << "not before 2,000 ms";
        EXPECT_EQ(Asked(), c.screen);
        crash.Update(1);
        EXPECT_EQ(Asked(), c.drivesOn ? 52 : c.screen) << c.byte84 << " " << c.screen;
        EXPECT_EQ(camera().m_nCameraIndex, c.drivesOn ? 3 : 0);
        EXPECT_EQ(rewind().IsFrozen(), !c.drivesOn) << "the crash is not recorded while the player decides";
        // Lets a requested change finish, so that it does not reach into the next case.
        kit.RunFrames(1, 33);
    }
}

TEST_F(InterruptionTest, CrashRewindKeyAndPauseGate) {
    Record();
    auto& crash = Enter<CrashHandler>(53);
    // Frozen by hand, as it would be once the crash time has run out, to show that asking for the
    // rewind thaws the recording.
    rewind().SetFrozen(true);
    Key(KeyStateReceiver::kPressed, keybits::kRewind);
    // Key only prepares the event in the game's key state; the handler acts on it when OnKey is
    // called.
    crash.OnKey(KeyStateReceiver::kPressed, 0);
    EXPECT_EQ(Asked(), 58);
    EXPECT_FALSE(rewind().IsFrozen());
    EXPECT_EQ(game().GetLevelObjectContainer()->GetText(3), "");
    ReleaseAllKeys();

    GoTo(52, true);
    auto& again = Enter<CrashHandler>(53);
    // The pause key within 500 ms of the start does nothing.
    Key(KeyStateReceiver::kReleased, keybits::kPause);
    again.OnKey(KeyStateReceiver::kReleased, 0);
    EXPECT_EQ(Asked(), 53);
    // Moves the handler's clock past the gate without a key update. The same release is therefore
    // still there for the second OnKey, and time is the one thing that differs between the two
    // calls.
    again.Update(CrashHandler::kPauseGateMs);
    again.OnKey(KeyStateReceiver::kReleased, 0);
    EXPECT_EQ(Asked(), 73);
    ReleaseAllKeys();
    // Screen 73 belongs to another state, so the menu is on top after one more frame and not at
    // once.
    kit.RunFrames(1, 33);
    EXPECT_STREQ(Top()->GetName(), "GS_IGM");
}

TEST_F(InterruptionTest, MultiplayerCrashOffersNoRewindAndDrivesOnUnderTheMenu) {
    auto& crash = Enter<CrashHandler>(53);
    MpManager* mp = MpManager::GetInstance();
    // A non-null pointer is enough to mark a multiplayer game. It is no real Comms object, so it
    // has to be null again before whole frames run.
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    Key(KeyStateReceiver::kPressed, keybits::kRewind);
    crash.OnKey(KeyStateReceiver::kPressed, 0);
    EXPECT_EQ(Asked(), 53) << "the rewind key does nothing";
    // One millisecond over the limit is enough even if nothing had elapsed. The profile flag is 0
    // here, which outside multiplayer would keep the crash screen waiting.
    crash.Update(CrashHandler::kCrashTimeMs + 1);
    EXPECT_EQ(Asked(), 52);
    mp->m_pComms = nullptr;
    ReleaseAllKeys();
    kit.RunFrames(1, 33);

    // Under the pause menu the drive handler takes over without a screen change.
    GoTo(53, true);
    GoTo(73);
    ASSERT_STREQ(Top()->GetName(), "GS_IGM");
    Take();
    mp->m_pComms = reinterpret_cast<Comms*>(this);
    // The menu is the top state, so a normal screen change would close it. The handler is swapped
    // inside the race state below instead: the screen stays 73, while the drive handler is
    // installed and started once.
    crash.Update(CrashHandler::kCrashTimeMs + 1);
    mp->m_pComms = nullptr;
    EXPECT_EQ(Asked(), 73);
    EXPECT_EQ(GetRaceState()->GetHandler(), GetHandlerRegistry()[6]);
    EXPECT_FALSE(crash.IsCrashActive());
    EXPECT_EQ(Count(Take(), "RaceDriveHandler.Start"), 1);
}

TEST_F(InterruptionTest, CrashStopRepositionsAndKeepsTheHistoryOnlyForARewind) {
    struct Case {
        int next;
        bool keeps;
    };
    for (const Case& c : {Case{52, false}, Case{58, true}}) {
        Record();
        // Damage is 0.25 before the crash and 0.75 during it, so the value found afterwards tells
        // whether the stop restored the earlier one (next screen 52) or left it for the rewind
        // (next screen 58).
        player().SetDamageLevel(0, 0.25f);
        auto& crash = Enter<CrashHandler>(53);
        player().SetDamageLevel(0, 0.75f);
        player().SetGear(5);
        game().ChangeScreen(c.next, true);
        // A frame of zero length carries out the change without moving the car, so gear and
        // velocity are still exactly what the stop set.
        kit.RunFrames(1, 0);
        EXPECT_FALSE(crash.IsCrashActive());
        EXPECT_EQ(player().GetGear(), 2) << c.next;
        EXPECT_FLOAT_EQ(player().GetLocalVelocity().Z, 20.833334f);
        EXPECT_FLOAT_EQ(player().GetLocalVelocity().X, 0.0f);
        EXPECT_FLOAT_EQ(player().GetDamageLevel(0), c.keeps ? 0.75f : 0.25f) << c.next;
        EXPECT_EQ(rewind().IsRewinding(), c.keeps) << "the rewind starts over the kept history";
        // Close to zero is enough; a history that had been kept would still hold the seconds
        // driven in Record.
        if (!c.keeps) EXPECT_LT(rewind().GetRecordedTime(), 100) << "the history starts over";
        // Ends the rewind of the second case, so that none is left running after the loop.
        rewind().EndRewind();
    }
}

TEST_F(InterruptionTest, RewindSpeedFromButtonsAndKeys) {
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->rewindBackButton, nullptr);
    ASSERT_NE(hud->rewindForwardButton, nullptr);
    struct Case {
        bool back, forward;
        std::uint32_t keys;
        int step;
    };
    // A button alone gives 25, positive for back and negative for forward. A key gives 10 and wins
    // over a held button: back button with forward key is -10. With both keys down, back wins and
    // the step is 10.
    const Case cases[] = {{false, false, 0, 0},
                          {true, false, 0, 25},
                          {false, true, 0, -25},
                          {true, false, keybits::kRewindForward, -10},
                          {false, true, keybits::kRewindBack2, 10},
                          {false, false, keybits::kRewindForward2, -10},
                          {true, false, keybits::kRewindForward | keybits::kRewindBack, 10}};
    Record();
    auto& handler = Enter<RewindHandler>(58);
    ASSERT_TRUE(rewind().IsRewinding());
    hud->rewindBackButton->SetTouchEnabled(true);
    hud->rewindForwardButton->SetTouchEnabled(true);
    bool releaseHeard = false;
    for (const Case& c : cases) {
        if (c.back) TouchCentre(handler, hud->rewindBackButton, 0);
        if (c.forward) TouchCentre(handler, hud->rewindForwardButton, 0);
        EXPECT_EQ(handler.IsBackHeld(), c.back);
        EXPECT_EQ(handler.IsForwardHeld(), c.forward);
        if (c.keys) Key(KeyStateReceiver::kPressed, c.keys);
        handler.Update(33);
        EXPECT_EQ(handler.GetLastStep(), c.step) << c.back << c.forward << " " << c.keys;
        EXPECT_EQ(handler.IsMoving(), c.step != 0);
        ReleaseAllKeys();
        if (c.back || c.forward) {
            // The sound manager answers for the oldest emitter of a sound, so
            // only the first release is heard here.
            const bool first = !releaseHeard;
            if (first) EXPECT_FALSE(sound().IsPlayingForSound(345));
            // No row holds both buttons, so the one that was pressed is the one released here, and
            // the next row starts with neither held.
            TouchCentre(handler, c.back ? hud->rewindBackButton : hud->rewindForwardButton, 2);
            if (first) EXPECT_TRUE(sound().IsPlayingForSound(345)) << "releasing a held button";
            releaseHeard = true;
        }
        EXPECT_FALSE(handler.IsBackHeld() || handler.IsForwardHeld());
    }
}

TEST_F(InterruptionTest, RewindEndsByButtonOrKeyAndGoesBackToDriving) {
    Hud* hud = Hud::Peek();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->rewindResumeButton, nullptr);
    struct Case {
        int screen, next;
        bool byKey;
    };
    // Each rewind screen returns to its own driving screen: 58 to 52 and 71 to 69. The recording
    // is made on that same driving screen.
    for (const Case& c : {Case{58, 52, false}, Case{58, 52, true}, Case{71, 69, true}}) {
        Record(c.screen == 71 ? 69 : 52);
        auto& handler = Enter<RewindHandler>(c.screen);
        ASSERT_TRUE(rewind().IsRewinding()) << c.screen;
        hud->rewindResumeButton->SetTouchEnabled(true);
        handler.Update(33);
        EXPECT_EQ(Asked(), c.screen) << "still rewinding";
        if (c.byKey) {
            Key(KeyStateReceiver::kPressed, keybits::kRewind);
            handler.OnKey(KeyStateReceiver::kPressed, 0);
            ReleaseAllKeys();
        } else {
            TouchCentre(handler, hud->rewindResumeButton, 0);
            TouchCentre(handler, hud->rewindResumeButton, 2);
        }
        // The rewind itself ends inside the key or touch call, but the way back to driving is
        // asked for in the handler's next Update.
        EXPECT_FALSE(rewind().IsRewinding());
        handler.Update(33);
        EXPECT_EQ(Asked(), c.next);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), c.next);
        EXPECT_TRUE(sound().IsPlayingForSound(343)) << "the rewind's end";
        EXPECT_FALSE(sound().IsDimmed());
    }
}

} // namespace
