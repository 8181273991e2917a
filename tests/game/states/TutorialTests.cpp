// The driving tutorial on the real game over the sample data's first track
// (the one a tutorial loads): the phase machine, the fades, the lesson
// steps and their input, the end menu, the in-game tutorial over a drag race
// and the tutorial's driving handler.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "StatesTestSupport.h"
#include "ai/SplineManager.h"
#include "application/Application.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "sound/SoundManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/CarCounterSet.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "input/KeyStateReceiver.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menuscreens/InGameMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "render/RaceSceneManager.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "states/IGTutorialState.h"
#include "ui/TextManager.h"
#include "states/HudTextLabel.h"
#include "states/KeyNames.h"
#include "states/RaceDriveHandler.h"
#include "states/RaceStartHandlers.h"
#include "states/TutorialDriveHandler.h"
#include "states/TutorialState.h"
#include "support/TrackSampleScenes.h"
#include "support/game/MenuFrame.h"
#include "ui/hud/Hud.h"
#include "world/GameScene.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "world/TrackScene.h"

using namespace statestest;

namespace {

class TutorialTest : public StatesTest {
protected:
    void TearDown() override {
        settings().SetInt(0, 0);
        settings().SetInt(1, 0);
        StopSlowMotion();
        game().m_nitroByte = 0;
        kit.app().SetTutorialAutoAccelerate(false);
        kit.app().ReleaseFrameClock();
        game().SetTutorialActive(false);
        game().ClearTutorialLessons();
        StatesTest::TearDown();
    }
    // The tutorial with these lessons as the main menu starts it, run until
    // the tutorial screen is current.
    void StartTutorial(int mask) {
        game().ClearTutorialLessons();
        game().AddTutorialLesson(mask);
        game().SetTutorialActive(true);
        GoTo(46);
        for (int i = 0; i < 300 && Screen() != 69; ++i) kit.RunFrames(1, 33);
        ASSERT_EQ(Screen(), 69);
        handler = dynamic_cast<TutorialDriveHandler*>(Top()->GetHandler());
        ASSERT_NE(handler, nullptr);
        ASSERT_NE(GetRacer(-1), nullptr);
        ASSERT_NE(Hud::Peek(), nullptr);
    }
    // Puts the lesson machine on a step and runs it once.
    void Step(int step, int dt = 0) {
        tutorial().m_nStep = step;
        tutorial().UpdateLesson(dt);
    }
    static void Centre(const HudElement* element, int& x, int& y) {
        const auto& r = element->GetRect();
        x = (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2;
        y = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
    }
    GS_Tutorial& tutorial() { return *GetTutorialState(); }
    // The name of a key as a hint writes it.
    static std::string KeyName(int key) { return GetTextManager()->GetString(KeyCharToTextId(key)); }
    // The hint the player reads, its lines joined by single spaces.
    std::string Hint() {
        std::string text;
        if (tutorial().GetMessageId() < 0 || !tutorial().GetMessageBox()) return text;
        for (const HudTextLine& line : tutorial().GetMessageBox()->GetLines())
            for (const char c : line.text + " ")
                if (!std::isspace(static_cast<unsigned char>(c)) || (!text.empty() && text.back() != ' '))
                    text += std::isspace(static_cast<unsigned char>(c)) ? ' ' : c;
        return text;
    }
    // A key of an action pressed or released as the shell's key input hands
    // it to the game: the action's key mask.
    void Post(int action, bool down) {
        static constexpr std::uint32_t kMasks[] = {keybits::kAccelerate, keybits::kBrake, keybits::kSteerLeft,
                                                   keybits::kSteerRight, keybits::kNextCamera, keybits::kNitro,
                                                   keybits::kLookBack};
        game().SetKeyState(down ? 1 : 0, kMasks[action], 0);
    }
    Settings& settings() { return *game().GetSettings(); }
    RaceCar& car() { return *GetRacer(-1); }
    Hud& hud() { return *Hud::Peek(); }
    InGameMenuScreens& pages() { return *game().GetMenuManager()->GetInGameScreens(); }
    int Gauge() { return car().GetCounters()->GetValue(0); }
    TutorialDriveHandler* handler = nullptr;
};

// ---- the phase machine and the fades ----

TEST_F(TutorialTest, PhasesOpenTheLessonsOfTheMaskInTheirFixedOrder) {
    StartTutorial(1);
    // Each lesson is ended at once: its step back to 0 with the screen black.
    auto opened = [this](int mask) {
        tutorial().m_nLessonMask = mask;
        tutorial().m_nPhase = 1;
        tutorial().m_nStep = 0;
        std::vector<int> steps;
        for (int i = 0; i < 100 && tutorial().m_nStep != 38; ++i) {
            tutorial().m_FadeColour.setAlpha(255);
            tutorial().UpdateLesson(0);
            if (tutorial().m_nStep == 0) continue;
            steps.push_back(tutorial().m_nStep);
            if (tutorial().m_nStep != 38) tutorial().m_nStep = 0;
        }
        return steps;
    };
    struct Case {
        int mask;
        int steering;
        int acceleration;
        std::vector<int> steps;
    };
    const Case cases[] = {
        {0, 0, 0, {38}},
        {15, 0, 0, {1, 5, 17, 20, 23, 29, 34, 38}},
        {1, 1, 0, {1, 5, 11, 20, 38}},
        {1, 2, 2, {1, 8, 14, 20, 38}},
        // An acceleration setting other than 0 or 2 is manual.
        {1, 0, 1, {1, 5, 17, 20, 38}},
        {8, 0, 0, {23, 38}},
        {2, 0, 0, {29, 38}},
        {4, 0, 0, {34, 38}},
        {12, 0, 0, {23, 34, 38}},
        {6, 0, 0, {29, 34, 38}},
    };
    for (const Case& c : cases) {
        settings().SetInt(0, c.steering);
        settings().SetInt(1, c.acceleration);
        EXPECT_EQ(opened(c.mask), c.steps) << "mask " << c.mask << " settings " << c.steering << c.acceleration;
        EXPECT_EQ(tutorial().m_nPhase, 0);
        EXPECT_TRUE(handler->IsSuspended()) << "the end menu stops the driving";
    }
    // The bits set one by one, in any order, make the same mask.
    game().ClearTutorialLessons();
    for (int bit : {4, 2, 8, 1}) game().AddTutorialLesson(bit);
    EXPECT_EQ(tutorial().m_nLessonMask, 15);
}

TEST_F(TutorialTest, FadesFollowTheirTimeInWholeSteps) {
    StartTutorial(1);
    GS_Tutorial& t = tutorial();
    struct Case {
        bool in;
        int dt;
        int alpha;
        int time;
    };
    // The time starts at 1: 1 + 249 = 250 ms is 63 of 255.
    const Case cases[] = {{false, 249, 63, 250}, {false, 500, 191, 750}, {false, 5000, 255, 0}, {false, 10, 255, 0},
                          {true, 249, 192, 250}, {true, 748, 1, 998},    {true, 1, 1, 999},    {true, 1, 0, 0},
                          {true, 5, 0, 0}};
    bool running = false;
    for (const Case& c : cases) {
        if (!running || c.in != t.m_bFadeIn) {
            c.in ? t.StartFadeIn() : t.StartFadeOut();
            running = true;
        }
        t.UpdateFade(c.dt);
        EXPECT_EQ(t.GetFadeAlpha(), c.alpha) << c.in << " +" << c.dt;
        EXPECT_EQ(t.m_nFadeTime, c.time) << c.in << " +" << c.dt;
    }
    EXPECT_EQ(t.m_nFadeDuration, GS_Tutorial::kFadeMs);
}

TEST_F(TutorialTest, APauseRequestPausesEverywhereButInTheEndMenu) {
    StartTutorial(1);
    for (int phase : {3, 0}) {
        // A request made while the pause menu is up would change nothing:
        // every case starts on the tutorial's own screen.
        ASSERT_EQ(Screen(), 69) << phase;
        tutorial().m_nPhase = phase;
        tutorial().m_nStep = phase == 0 ? 38 : 4;
        kit.app().HoldFrameClock();
        tutorial().Update(33);
        EXPECT_FALSE(kit.app().IsFrameClockHeld()) << phase;
        EXPECT_EQ(states().GetPendingScreenId() == 73, phase != 0) << phase;
        kit.RunFrames(1, 33);
        if (Screen() == 73) {
            game().ReturnToScreen(69);
            kit.RunFrames(1, 33);
        }
    }
}

TEST_F(TutorialTest, TouchesReachOnlyTheEndMenu) {
    StartTutorial(1);
    int x = 0, y = 0;
    Centre(hud().cameraButton, x, y);
    MenuManager& menus = *game().GetMenuManager();
    Step(5);
    tutorial().OnTouch(0, x, y, 4);
    tutorial().OnTouch(2, x, y, 4);
    handler->OnKey(KeyStateReceiver::kPressed, 0);
    EXPECT_FALSE(handler->IsCameraRequested()) << "the driving handler sees no touch";
    EXPECT_EQ(menus.GetActiveTouchId(), -1);

    tutorial().m_nPhase = 20;
    Step(0);
    ASSERT_EQ(tutorial().m_nStep, 38);
    kit.RunFrames(30, 33);
    ASSERT_EQ(menus.GetCurrentPageId(), 8);
    tutorial().OnTouch(0, x, y, 4);
    EXPECT_EQ(menus.GetActiveTouchId(), 4) << "the end menu takes the touch";
    tutorial().OnTouch(2, x, y, 4);
}

TEST_F(TutorialTest, RestartGoesBackToTheFirstPhaseOnTheTutorialScreen) {
    StartTutorial(1);
    tutorial().m_nPhase = 0;
    Step(38);
    handler->SetSuspended(true);
    SetSlowMotionImmediate(1000.0f, 0.5f);
    GoTo(70, true);
    tutorial().Restart();
    EXPECT_EQ(tutorial().m_nPhase, 1);
    EXPECT_EQ(tutorial().m_nStep, 0);
    EXPECT_FALSE(handler->IsSuspended());
    EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
    EXPECT_FALSE(hud().revMeter && hud().revMeter->IsVisible()) << "the drive-area marker is put away";
    kit.RunFrames(1, 33);
    EXPECT_FALSE(tutorial().m_bRestartPending);
    EXPECT_EQ(Asked(), 69);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 69);
    EXPECT_EQ(tutorial().m_nStep, 1) << "the controls lesson starts again";

    // On the wheel, the restart puts its steering area away as well.
    settings().SetInt(0, 2);
    hud().CreateControls();
    ASSERT_NE(hud().wheelZone, nullptr);
    Step(14);
    ASSERT_TRUE(hud().wheelZone->IsVisible());
    tutorial().Restart();
    EXPECT_FALSE(hud().wheelZone->IsVisible());
}

// ---- lesson input ----

TEST_F(TutorialTest, KeysMoveTheStepsThatWaitForThem) {
    StartTutorial(1);
    struct Case {
        int step;
        int kind;
        std::uint32_t key;
        int next;
        int message;  // -1 hidden
    };
    const Case cases[] = {
        {2, KeyStateReceiver::kReleased, keybits::kNextCamera, 3, 0xC0011},
        {3, KeyStateReceiver::kPressed, keybits::kLookBack, 4, -1},
        {6, KeyStateReceiver::kPressed, keybits::kAccelerate, 7, -1},
        {6, KeyStateReceiver::kPressed, keybits::kAccelerate2, 7, -1},
        {21, KeyStateReceiver::kPressed, keybits::kBrake2, 22, -1},
        // The wrong key moves nothing.
        {21, KeyStateReceiver::kPressed, keybits::kAccelerate, 21, 0xC0009},
        {2, KeyStateReceiver::kPressed, keybits::kBrake, 2, 0xC0010},
    };
    for (const Case& c : cases) {
        handler->ResetInputs();
        // Step 3 is reached only by a key; the others from the step before.
        if (c.step == 3)
            tutorial().m_nStep = 3;
        else
            Step(c.step - 1);
        ASSERT_EQ(tutorial().m_nStep, c.step);
        Key(c.kind, c.key);
        EXPECT_EQ(tutorial().m_nStep, c.next) << c.step << " key " << std::hex << c.key;
        EXPECT_EQ(tutorial().GetMessageId(), c.message) << c.step << " key " << std::hex << c.key;
        ReleaseAllKeys();
    }
    // Step 36: the nitro button pressed hides the message at the next key event.
    Step(34);
    Step(35, 4001);
    ASSERT_EQ(tutorial().m_nStep, 36);
    ASSERT_EQ(tutorial().GetMessageId(), 0xC000F);
    // The button laid out the right way up, so that a touch can hold it.
    hud().nitroButton->SetRect(zorvex::core::rect<std::int32_t>(10, 10, 60, 60));
    hud().nitroButton->SetTouchEnabled(true);
    ASSERT_TRUE(hud().nitroButton->OnTouchHold(0, 30, 30, 3));
    Key(KeyStateReceiver::kPressed, keybits::kSteerLeft);
    EXPECT_EQ(tutorial().GetMessageId(), -1);
    EXPECT_EQ(tutorial().m_nStep, 36);
    hud().nitroButton->ResetTouch();
    ReleaseAllKeys();
    // The nitro key fires the boost, but only the button puts the hint away.
    Step(34);
    Step(35, 4001);
    ASSERT_EQ(tutorial().GetMessageId(), 0xC000F);
    Key(KeyStateReceiver::kReleased, keybits::kNitro);
    EXPECT_TRUE(handler->IsNitroActive());
    EXPECT_EQ(tutorial().GetMessageId(), 0xC000F) << "the nitro key leaves the hint up";
    EXPECT_EQ(tutorial().m_nStep, 36);
    ReleaseAllKeys();
}

// ---- lesson 1, controls ----

TEST_F(TutorialTest, TheAccelerationSettingChoosesThePedalOrTheAutomaticPart) {
    StartTutorial(1);
    for (int acceleration : {0, 2}) {
        settings().SetInt(1, acceleration);
        tutorial().m_nPhase = 3;
        Step(0);
        if (acceleration == 0) {
            EXPECT_EQ(tutorial().m_nStep, 5);
            Step(5);
            EXPECT_EQ(tutorial().GetMessageId(), 0xC0003);
            EXPECT_TRUE(car().GetControls()->IsEnabled()) << "the player drives";
            EXPECT_EQ(car().GetControllerType(), 0);
            if (hud().accelerationZone) EXPECT_TRUE(hud().accelerationZone->IsVisible());
            EXPECT_FALSE(kit.app().IsTutorialAutoAccelerate());
            continue;
        }
        EXPECT_EQ(tutorial().m_nStep, 8);
        Step(8);
        EXPECT_EQ(tutorial().GetMessageId(), 0xC0004);
        EXPECT_TRUE(kit.app().IsTutorialAutoAccelerate());
        EXPECT_FALSE(car().GetControls()->IsEnabled()) << "the car waits";
        Step(9, 2999);
        EXPECT_EQ(tutorial().m_nStep, 9);
        Step(9, 1);
        EXPECT_EQ(tutorial().m_nStep, 10);
        EXPECT_TRUE(car().GetControls()->IsEnabled());
        Step(10);
        EXPECT_EQ(tutorial().m_nStep, 0);
        EXPECT_TRUE(kit.app().IsTutorialAutoAccelerate()) << "on until the drift lesson";
        Step(23);
        EXPECT_FALSE(kit.app().IsTutorialAutoAccelerate());
    }
    kit.app().SetTutorialAutoAccelerate(true);
    GoTo(4);
    EXPECT_FALSE(kit.app().IsTutorialAutoAccelerate()) << "leaving the tutorial ends it";
    EXPECT_FALSE(game().IsTutorialActive());
}

TEST_F(TutorialTest, TheSteeringCheckNeedsMoreThanHalfTheLock) {
    StartTutorial(1);
    const float m = car().GetMaxSteeringAngle();
    ASSERT_GT(std::fabs(m), 0.01f);
    const float centre = 1.5707964f;
    struct Case {
        float offset;  // from the centre, in half locks
        bool passes;
    };
    for (const Case& c : {Case{0.0f, false}, Case{0.99f, false}, Case{1.01f, true}, Case{-1.01f, true},
                          Case{-0.99f, false}, Case{2.0f, true}}) {
        for (int step : {15, 18}) {
            tutorial().m_nStepTime = 100;
            car().m_steeringAngle = centre + c.offset * 0.5f * std::fabs(m);
            Step(step, 10);
            EXPECT_EQ(tutorial().m_nStep, c.passes ? step + 1 : step) << c.offset << " in step " << step;
            EXPECT_EQ(tutorial().m_nStepTime, c.passes ? 0 : 110);
        }
    }
    car().m_steeringAngle = centre;
}

TEST_F(TutorialTest, WaitingStepsGiveUpAfterFifteenSeconds) {
    StartTutorial(1);
    car().m_steeringAngle = 1.5707964f;
    struct Case {
        int step;
        int back;
    };
    for (const Case& c : {Case{15, 14}, Case{18, 17}, Case{21, 20}, Case{26, 23}, Case{30, 29}}) {
        // Each step is entered as the lessons enter it: the drift step with
        // no drift begun (the state outlives a tutorial played before).
        tutorial().m_bDriftStarted = tutorial().m_bDriftAtLimit = tutorial().m_bDriftCounted = false;
        tutorial().m_nStepTime = GS_Tutorial::kGiveUpMs;
        Step(c.step, 0);
        EXPECT_EQ(tutorial().m_nStep, c.step) << "15,000 ms is still inside";
        *car().GetNitroChargesPtr() = 3;
        tutorial().m_nStepTime = GS_Tutorial::kGiveUpMs;
        Step(c.step, 1);
        EXPECT_EQ(tutorial().m_nStep, c.back) << c.step;
        if (c.step != 30) EXPECT_EQ(*car().GetNitroChargesPtr(), 0) << c.step << ": the car is reset";
    }
}

TEST_F(TutorialTest, ACrashRestartsTheCurrentPart) {
    StartTutorial(1);
    struct Case {
        int step;
        int back;
    };
    const Case cases[] = {{6, 5},   {13, 11}, {16, 14}, {19, 17}, {21, 20}, {22, 20},
                          {27, 23}, {28, 23}, {33, 29}, {36, 34}, {37, 34}};
    for (const Case& c : cases) {
        tutorial().m_nStep = 3;  // waits for a key: the crash frame changes nothing
        GoTo(70, true);
        ASSERT_EQ(Screen(), 70);
        tutorial().m_nStepTime = 0;
        Step(c.step, 1);
        EXPECT_EQ(tutorial().m_nStep, c.back) << c.step;
        EXPECT_EQ(Asked(), 69) << c.step << ": back to driving";
        kit.RunFrames(1, 33);
    }
}

// ---- lesson 8, drift ----

TEST_F(TutorialTest, DriftAttemptsCostTheSlowMotionThenEndTheLesson) {
    StartTutorial(8);
    auto attempt = [this]() {
        Step(24, 5001);
        ASSERT_EQ(tutorial().m_nStep, 26);
        ASSERT_EQ(car().GetControllerType(), 0) << "the player holds the car";
    };
    auto drift = [this](int holdMs) {
        car().m_stateFlags |= 0x40000u;
        car().m_driftHoldTime = holdMs;
        Step(26, 16);
    };
    auto stopDrifting = [this]() {
        car().m_stateFlags &= ~0x40000u;
        car().m_driftHoldTime = 0;
        Step(26, 16);
    };
    tutorial().m_bSlowMotionAllowed = true;
    attempt();
    drift(0);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0013);
    drift(120);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0014);
    EXPECT_FLOAT_EQ(GetSlowMotionState().target, 0.1f) << "the angle limit slows the world";
    EXPECT_TRUE(tutorial().m_bSlowMotionActive);
    stopDrifting();
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0017);
    EXPECT_EQ(tutorial().m_nStep, 24);
    EXPECT_FALSE(tutorial().m_bSlowMotionAllowed);
    EXPECT_TRUE(tutorial().m_bSlowMotionActive) << "the slow motion it cost runs out by itself";
    EXPECT_FLOAT_EQ(GetSlowMotionState().target, 0.1f) << "the world still slowed down";
    EXPECT_EQ(tutorial().m_nStep, 24) << "the next attempt waits its five seconds";

    StopSlowMotion();
    attempt();
    drift(120);
    EXPECT_FALSE(tutorial().m_bSlowMotionActive) << "no slow motion the second time";
    EXPECT_EQ(GetSlowMotionState().total, -1);
    stopDrifting();
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0018);
    EXPECT_EQ(tutorial().m_nStep, 28);
    Step(28, 3001);
    EXPECT_EQ(tutorial().m_nStep, 0);
    EXPECT_EQ(tutorial().m_nFadeTime, 1) << "the lesson fades out";

    // A drift held until it counts ends the lesson too, with slow motion
    // still allowed.
    tutorial().m_bSlowMotionAllowed = true;
    attempt();
    car().m_driftBonus = 1;
    drift(120);
    EXPECT_TRUE(tutorial().m_bDriftCounted);
    car().m_driftBonus = 0;
    stopDrifting();
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0018);
    EXPECT_EQ(tutorial().m_nStep, 28);
    EXPECT_FALSE(tutorial().m_bSlowMotionActive);
    EXPECT_FALSE(tutorial().m_bDriftStarted || tutorial().m_bDriftAtLimit || tutorial().m_bDriftCounted);

    // The failed-drift spin.
    attempt();
    car().m_failedDrift = true;
    Step(26, 16);
    car().m_failedDrift = false;
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0015);
    EXPECT_EQ(tutorial().m_nStep, 27);
    Step(27, 5001);
    EXPECT_EQ(tutorial().m_nStep, 26);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0013);
}

TEST_F(TutorialTest, ACrashInTheDriftStepTriesAgainEvenInTheFrameItGivesUp) {
    StartTutorial(8);
    struct Case {
        int stepTime;
        bool slowMotion;  // a drift at its limit, slowed down
    };
    for (const Case& c : {Case{0, true}, Case{GS_Tutorial::kGiveUpMs, false}}) {
        tutorial().m_bSlowMotionAllowed = true;
        Step(24, 5001);
        ASSERT_EQ(tutorial().m_nStep, 26);
        if (c.slowMotion) {
            car().m_stateFlags |= 0x40000u;
            car().m_driftHoldTime = 120;
            Step(26, 16);
            ASSERT_TRUE(tutorial().m_bSlowMotionActive);
        }
        tutorial().m_nStep = 3;  // waits for a key: the crash frame changes nothing
        GoTo(70, true);
        ASSERT_EQ(Screen(), 70);
        if (c.slowMotion) {
            car().m_stateFlags |= 0x40000u;
            car().m_driftHoldTime = 120;
        }
        tutorial().m_nStepTime = c.stepTime;
        Step(26, 1);
        EXPECT_EQ(tutorial().m_nStep, 24) << c.stepTime;
        EXPECT_EQ(tutorial().GetMessageId(), 0xC0016) << c.stepTime;
        EXPECT_EQ(Asked(), 69) << c.stepTime << ": back to driving";
        EXPECT_FALSE(tutorial().m_bSlowMotionActive);
        EXPECT_EQ(GetSlowMotionFactor(), 1.0f);
        EXPECT_FALSE(car().GetControls()->IsEnabled()) << "the car waits for the next attempt";
        car().m_stateFlags &= ~0x40000u;
        car().m_driftHoldTime = 0;
        kit.RunFrames(1, 33);
        ASSERT_EQ(Screen(), 69);
    }
}

// ---- lesson 2, crash and rewind ----

TEST_F(TutorialTest, CrashAndRewindFollowTheCrashAndRewindScreens) {
    StartTutorial(2);
    SplineManager& splines = *game().GetSplineManager();
    const int spline = splines.FindSplineIndex(GS_Tutorial::kCustomSpline);
    ASSERT_GE(spline, 0) << "the tutorial track has its spline";
    Step(29);
    EXPECT_EQ(tutorial().m_nStep, 30);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC000B);
    EXPECT_EQ(car().GetSplineIndex(), spline);
    EXPECT_EQ(car().GetControllerType(), 1) << "the car follows the spline";
    EXPECT_TRUE(car().GetControls()->IsEnabled());
    EXPECT_EQ(Gauge(), 0);

    // Drive long enough for a rewind to be offered, then crash.
    kit.RunFrames(120, 33);
    ASSERT_EQ(tutorial().m_nStep, 30);
    ASSERT_TRUE(RewindManager::GetInstance()->IsRecordingAvailable());
    GoTo(70, true);
    EXPECT_EQ(tutorial().m_nStep, 31);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC000C);
    kit.RunFrames(3, 33);
    EXPECT_EQ(tutorial().m_nStep, 31) << "waits for the rewind";
    GoTo(71, true);
    ASSERT_TRUE(RewindManager::GetInstance()->IsRewinding());
    EXPECT_EQ(tutorial().m_nStep, 32);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC000D);
    GoTo(69, true);
    EXPECT_EQ(tutorial().m_nStep, 33);
    EXPECT_EQ(tutorial().GetMessageId(), -1);
    EXPECT_EQ(car().GetControllerType(), 4) << "the game holds the car";
    EXPECT_FALSE(car().GetControls()->IsEnabled());
    Step(33, 3001);
    EXPECT_EQ(tutorial().m_nStep, 0);
}

// ---- lesson 4, nitro ----

TEST_F(TutorialTest, NitroLessonEndsAtTheLastNodeOfTheSpline) {
    StartTutorial(4);
    SplineManager& splines = *game().GetSplineManager();
    const int spline = splines.FindSplineIndex(GS_Tutorial::kCustomSpline);
    ASSERT_GE(spline, 0);
    Step(34);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC000E);
    EXPECT_TRUE(hud().nitroButton->IsVisible());
    EXPECT_FALSE(car().GetControls()->IsEnabled());
    Step(35, 4000);
    EXPECT_EQ(tutorial().m_nStep, 35);
    Step(35, 1);
    EXPECT_EQ(tutorial().m_nStep, 36);
    EXPECT_EQ(Gauge(), 2) << "the nitro can fire";
    EXPECT_TRUE(car().GetControls()->IsEnabled());

    // A crash clears the nitro everywhere.
    hud().nitroButton->SetTouchEnabled(true);
    Key(KeyStateReceiver::kReleased, keybits::kNitro);
    ASSERT_TRUE(handler->IsNitroActive());
    tutorial().m_nStep = 3;  // waits for a key: the crash frame changes nothing
    GoTo(70, true);
    game().m_nitroByte = 1;
    Step(36, 1);
    EXPECT_EQ(tutorial().m_nStep, 34);
    EXPECT_EQ(game().m_nitroByte, 0);
    EXPECT_FALSE(handler->IsNitroActive());
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 69);

    Step(34);
    Step(35, 4001);
    // Half way along the spline, then on its last segment.
    const int last = splines.GetNodeCount(spline) - 1;
    const auto at = [&](int node, float along) {
        const auto& a = splines.GetNodePosition(spline, node);
        const auto& b = splines.GetNodePosition(spline, node + 1);
        return zorvex::core::vector3df(a.X + (b.X - a.X) * along, a.Y + (b.Y - a.Y) * along, a.Z + (b.Z - a.Z) * along);
    };
    car().SetPosition(at(last / 2, 0.5f));
    Step(36, 1);
    EXPECT_EQ(tutorial().m_nStep, 36) << "not yet at the end";
    car().SetPosition(at(last - 1, 0.7f));
    Step(36, 1);
    EXPECT_EQ(tutorial().m_nStep, 37);
    EXPECT_FALSE(hud().nitroButton->IsVisible());
    Step(37);
    EXPECT_EQ(tutorial().m_nStep, 0);
    EXPECT_EQ(car().GetControllerType(), 4);
}

// ---- the end menu ----

TEST_F(TutorialTest, TheEndMenuLeavesOrReplays) {
    StartTutorial(1);
    MenuManager& menus = *game().GetMenuManager();
    InGameMenuScreens& screens = pages();
    ASSERT_TRUE(screens.m_questionText && screens.m_questionYes && screens.m_questionNo);
    // Clicked where it is drawn: pressed and let go, then the frames of its
    // press animation.
    const auto click = [&](MenuButton& button) {
        const auto& r = button.GetTouchRect();
        int x = 0, y = 0;
        ASSERT_TRUE(gametest::MenuPointOnScreen(menus, button, (r.UpperLeftCorner.X + r.LowerRightCorner.X) / 2.0f,
                                                (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2.0f, x, y));
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x, y);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x, y);
        for (int i = 0; i < 30 && tutorial().m_nStep == 38 && Asked() != 4; ++i) kit.RunFrames(1, 33);
    };
    const auto endMenu = [&] {
        tutorial().m_nPhase = 20;
        Step(0);
        kit.RunFrames(1, 33);
        for (int i = 0; i < 60 && (menus.GetCurrentPageId() != 8 || menus.IsBusy()); ++i) kit.RunFrames(1, 33);
        ASSERT_EQ(menus.GetCurrentPageId(), 8);
        ASSERT_EQ(tutorial().m_nStep, 38);
        EXPECT_EQ(screens.m_questionText->GetStringId(), 0xC0019);
        // The left button leaves, the right one (which the pause menu's
        // information dialog hides) replays.
        EXPECT_EQ(screens.m_questionNo->GetStringId(), 0x40004);
        EXPECT_EQ(screens.m_questionYes->GetStringId(), 0xA0001);
        EXPECT_TRUE(screens.m_questionNo->IsEnabled() && screens.m_questionYes->IsVisible());
        EXPECT_TRUE(handler->IsSuspended());
    };

    // Put away, as another question of the page may leave it.
    screens.m_questionYes->SetVisible(false);
    endMenu();
    click(*screens.m_questionYes);
    for (int i = 0; i < 10 && tutorial().m_nStep == 0; ++i) kit.RunFrames(1, 33);
    EXPECT_NE(Asked(), 4);
    EXPECT_EQ(tutorial().m_nLessonMask, 1);
    EXPECT_GE(tutorial().m_nStep, 1) << "the controls lesson again";
    EXPECT_LE(tutorial().m_nStep, 4);
    EXPECT_FALSE(handler->IsSuspended());

    endMenu();
    click(*screens.m_questionNo);
    EXPECT_EQ(Asked(), 4) << "back to the main menu";
}

// ---- the tutorial from the main menu ----

TEST_F(TutorialTest, TheControlsLessonStartsWithTheCameraButton) {
    StartTutorial(1);
    EXPECT_EQ(game().GetSelectedTrack(), 0) << "no track has id 0: the first row";
    EXPECT_EQ(game().GetSelectedCar(0), 14);
    auto* track = dynamic_cast<TrackScene*>(game().GetScene());
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetTutorialDummyCount(), 2);
    for (int i = 0; i < 10 && tutorial().m_nStep < 2; ++i) kit.RunFrames(1, 33);
    ASSERT_EQ(tutorial().m_nStep, 2);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0010);
    HudSprite& camera = *hud().cameraButton;
    EXPECT_TRUE(camera.IsFading());
    const int target = camera.GetTargetAlpha();
    kit.RunFrames(8, 33);
    EXPECT_NE(camera.GetTargetAlpha(), target) << "the camera button blinks";
    Key(KeyStateReceiver::kReleased, keybits::kNextCamera);
    EXPECT_EQ(tutorial().m_nStep, 3);
    EXPECT_EQ(tutorial().GetMessageId(), 0xC0011);
    EXPECT_FALSE(camera.IsFading());
    EXPECT_EQ(camera.GetTargetAlpha(), 255);
}

// ---- the driving handler ----

TEST_F(TutorialTest, ASuspendedHandlerRecordsAndDrawsNothing) {
    StartTutorial(1);
    handler->ResetInputs();
    handler->SetSuspended(true);
    Key(KeyStateReceiver::kPressed, keybits::kAccelerate | keybits::kBrake | keybits::kLookBack);
    EXPECT_FALSE(handler->WasAccelerateUsed() || handler->WasBrakeUsed() || handler->IsLookBackHeld());
    const int runTime = handler->GetRunTime();
    handler->Update(33);
    EXPECT_EQ(handler->GetRunTime(), runTime);
    ReleaseAllKeys();
    handler->SetSuspended(false);
    Key(KeyStateReceiver::kPressed, keybits::kAccelerate | keybits::kBrake | keybits::kLookBack);
    EXPECT_TRUE(handler->WasAccelerateUsed() && handler->WasBrakeUsed() && handler->IsLookBackHeld());
    ReleaseAllKeys();
    EXPECT_FALSE(handler->IsLookBackHeld());
}

TEST_F(TutorialTest, BrakingKeepsAnOpenNitroWindowToItsEnd) {
    StartTutorial(1);
    handler->ResetInputs();
    hud().nitroButton->SetTouchEnabled(true);
    Key(KeyStateReceiver::kReleased, keybits::kNitro);
    ASSERT_TRUE(handler->IsNitroActive());
    car().GetControls()->SetRequests(INPUT_BRAKE);
    handler->Update(TutorialDriveHandler::kNitroWindowMs - 1 - handler->GetNitroElapsed());
    EXPECT_TRUE(handler->IsNitroActive()) << "braking does not close the window";
    EXPECT_EQ(game().m_nitroByte, 1);
    handler->Update(1);
    EXPECT_FALSE(handler->IsNitroActive());
    EXPECT_EQ(handler->GetNitroElapsed(), 0);
    handler->Update(1);
    EXPECT_EQ(game().m_nitroByte, 0);
    EXPECT_EQ(car().GetNitroValue(false), -1) << "braking with the window closed stops the boost";
    car().GetControls()->SetRequests(0);
    // Without an enabled nitro button the key opens nothing.
    hud().nitroButton->SetTouchEnabled(false);
    Key(KeyStateReceiver::kReleased, keybits::kNitro);
    EXPECT_FALSE(handler->IsNitroActive());
}

TEST_F(TutorialTest, ASecondCameraRequestWithinASecondIsDropped) {
    StartTutorial(1);
    tutorial().m_nStep = 3;  // the lesson waits for a key the test does not press
    CameraManager& camera = *game().GetCameraManager();
    handler->m_nLastCameraSwitchMs = GetTimeMs() - TutorialDriveHandler::kCameraSwitchGapMs;
    const int before = camera.GetCameraIndex();
    const int next = RaceDriveHandler::NextSelectableCamera(before);
    ASSERT_NE(next, before);
    Key(KeyStateReceiver::kReleased, keybits::kNextCamera);
    handler->Update(0);
    EXPECT_EQ(camera.GetCameraIndex(), next);
    Key(KeyStateReceiver::kReleased, keybits::kNextCamera);
    handler->Update(0);
    EXPECT_EQ(camera.GetCameraIndex(), next) << "within a second";
    EXPECT_FALSE(handler->IsCameraRequested()) << "dropped, not kept";
    kit.RunFrames(40, 33);
    handler->Update(0);
    EXPECT_EQ(camera.GetCameraIndex(), next) << "and not served later";
}

// ---- the tutorial played ----

// The hints and the driving school's pages name the keys as they stand in
// the text file; each key a text names is the key the fresh profile binds
// to the action, a fresh player's keys.
TEST_F(TutorialTest, TheHintsAndTheSchoolPagesNameTheDefaultKeys) {
    PlayerProfile fresh;
    fresh.ResetToDefaults(true);
    std::vector<int> ids;
    for (int id = 0xC0003; id <= 0xC0019; ++id) ids.push_back(id);
    for (int id = GS_IGTutorial::kOpeningText; id <= GS_IGTutorial::kOpeningText + GS_IGTutorial::kLastPage; ++id)
        ids.push_back(id);
    int naming = 0;
    for (int id : ids) {
        const std::string text = GetTextManager()->GetString(id);
        EXPECT_EQ(text.find('['), std::string::npos) << std::hex << id << ": " << text;
        const std::vector<int> actions = ActionsNamed(text);
        naming += !actions.empty();
        for (int action : actions)
            EXPECT_NE(text.find(KeyName(fresh.GetKeyBinding(action))), std::string::npos)
                << std::hex << id << ": " << text << " names action " << std::dec << action;
    }
    EXPECT_GE(naming, 12) << "the hints and pages that name a key";
}

// The controls lesson as a player takes it: each hint read off the screen,
// the key it names held for a while as a person holds a key, the frames of
// the tutorial running the world in between; the lesson reaches the end menu.
TEST_F(TutorialTest, AHintNamesTheKeyThatMovesItsStepAndTheLessonRunsToTheEndMenu) {
    settings().SetInt(0, 0);
    StartTutorial(GS_Tutorial::kLessonControls);
    std::vector<int> named;
    int frames = 0;
    for (; frames < 3000 && tutorial().m_nStep != 38; ++frames) {
        const std::string hint = Hint();
        const std::vector<int> actions = ActionsNamed(hint);
        // The first action a hint names that a player can press here.
        int action = -1;
        for (int a : actions)
            if (a <= 6) {
                action = a;
                break;
            }
        if (action < 0) {
            kit.RunFrames(1, 33);
            continue;
        }
        // The hint shows the text file's words as they stand.
        std::string file = GetTextManager()->GetString(tutorial().GetMessageId());
        file += " ";
        EXPECT_EQ(hint, file);
        if (named.empty() || named.back() != action) named.push_back(action);
        // Steering is held until the wheel turns; other keys for 100 ms.
        Post(action, true);
        kit.RunFrames(action == 2 ? 30 : 3, 33);
        Post(action, false);
        kit.RunFrames(2, 33);
        frames += action == 2 ? 32 : 5;
    }
    EXPECT_EQ(tutorial().m_nStep, 38) << "stuck at step " << tutorial().m_nStep << " after " << frames << " frames";
    EXPECT_EQ(Screen(), 69);
    // Camera, look back, steering and brake, each named by its hint.
    EXPECT_EQ(named, (std::vector<int>{4, 6, 2, 1}));
    kit.RunFrames(3, 33);
    EXPECT_EQ(game().GetMenuManager()->GetCurrentPageId(), 8) << "the end menu";
}

// B (look back) held through a change of hint and let go after it, as a
// player does: the view looks ahead again, and B works as before. The change
// of hint clears the game's key records, so the release of the key held
// through it never reaches the tutorial.
TEST_F(TutorialTest, ALookBackHeldThroughAChangeOfHintEndsWhenTheKeyIsLetGo) {
    settings().SetInt(0, 0);
    StartTutorial(GS_Tutorial::kLessonControls);
    // Where the view looks against where the car points: below 0 backwards.
    const auto view = [&] {
        const zorvex::scene::ICameraSceneNode* camera = GetRaceSceneManager()->getActiveCamera();
        const zorvex::core::vector3df look = camera->getTarget() - camera->getAbsolutePosition();
        const zorvex::core::vector3df ahead = car().GetForwardVector();
        return look.X * ahead.X + look.Z * ahead.Z;
    };
    for (int i = 0; i < 30 && tutorial().m_nStep != 2; ++i) kit.RunFrames(1, 33);
    ASSERT_EQ(tutorial().m_nStep, 2) << "the camera hint";
    Post(4, true);
    kit.RunFrames(3, 33);
    Post(4, false);
    kit.RunFrames(2, 33);
    ASSERT_EQ(tutorial().m_nStep, 3) << "the look-back hint";
    // The camera settles after its change.
    kit.RunFrames(40, 33);
    EXPECT_GT(view(), 0.0f) << "looking ahead";
    Post(6, true);
    kit.RunFrames(3, 33);
    EXPECT_EQ(tutorial().m_nStep, 4);
    EXPECT_LT(view(), 0.0f) << "looking back while B is held";
    // B held until the next hint shows.
    const int hint = tutorial().GetMessageId();
    int frames = 0;
    for (; frames < 300 && (tutorial().GetMessageId() == hint || tutorial().GetMessageId() < 0); ++frames)
        kit.RunFrames(1, 33);
    ASSERT_LT(frames, 300) << "no next hint";
    kit.RunFrames(3, 33);
    Post(6, false);
    kit.RunFrames(3, 33);
    EXPECT_FALSE(handler->IsLookBackHeld());
    EXPECT_GT(view(), 0.0f) << "still looking back with B let go, hint " << std::hex << tutorial().GetMessageId();
    // B again: back while held, ahead once let go.
    Post(6, true);
    kit.RunFrames(3, 33);
    EXPECT_LT(view(), 0.0f);
    Post(6, false);
    kit.RunFrames(3, 33);
    EXPECT_GT(view(), 0.0f);
}

// The drift lesson through the world, the way a newcomer takes it: the car no
// longer accelerates by itself, so the hint that hands the car over names the
// accelerator beside the steering and the brake; holding the keys it names,
// in the order it names them, starts a drift, and steering the other way when
// the next hint says so brings the car out of it before it spins: the lesson
// ends.
TEST_F(TutorialTest, TheDriftHintsNameEveryKeyTheDriftNeedsAndTheLessonEnds) {
    const PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    StartTutorial(8);
    std::vector<int> messages;
    int attempts = 0;
    auto frame = [&] {
        kit.RunFrames(1, 33);
        if (messages.empty() || messages.back() != tutorial().GetMessageId())
            messages.push_back(tutorial().GetMessageId());
    };
    for (int frames = 0; frames < 3000 && tutorial().m_nStep != 38; ++frames) {
        if (tutorial().m_nStep != 26 || car().GetSpeedKmh() > 5.0f) {
            frame();
            continue;
        }
        // The car is the player's, standing: what does the hint say to do?
        const std::string hint = Hint();
        std::vector<std::pair<std::size_t, int>> named;  // (place in the hint, action)
        // The sample circuit's bends turn right: the right key steers into them.
        for (int action : {0, 1, 3})
            if (const std::size_t at = hint.find(KeyName(profile.GetKeyBinding(action))); at != std::string::npos)
                named.emplace_back(at, action);
        std::sort(named.begin(), named.end());
        ASSERT_EQ(named.size(), 3u) << "the hint names the accelerator, the steering and the brake: " << hint;
        ASSERT_LT(attempts++, 2) << "the drift does not end the lesson; messages seen: " << messages.size();
        // Held keys stay down, the brake is a tap: the accelerator until the
        // car is fast, then each further key 0.2 s after the one before.
        for (const auto& [at, action] : named) {
            Post(action, true);
            if (action == 0)
                for (int i = 0; i < 300 && car().GetSpeedKmh() < 70.0f && tutorial().m_nStep == 26; ++i) frame();
            if (action == 1) {
                for (int i = 0; i < 4; ++i) frame();
                Post(action, false);
            }
            for (int i = 0; i < 6; ++i) frame();
        }
        // Steering on until a hint says to steer the other way.
        int steer = 3;
        for (int i = 0; i < 300 && tutorial().m_nStep == 26; ++i, ++frames) {
            if (steer == 3 && Hint().find("other way") != std::string::npos) {
                Post(3, false);
                Post(steer = 2, true);
            }
            frame();
        }
        Post(0, false);
        Post(steer, false);
        frames += 300;
    }
    EXPECT_EQ(tutorial().m_nStep, 38) << "stuck at step " << tutorial().m_nStep;
    EXPECT_EQ(attempts, 1);
    for (int id : {0xC0013, 0xC0014, 0xC0018})
        EXPECT_NE(std::find(messages.begin(), messages.end(), id), messages.end()) << std::hex << id;
    EXPECT_EQ(std::find(messages.begin(), messages.end(), 0xC0015), messages.end()) << "no spin";
}

// ---- the in-game tutorial ----

class IGTutorialTest : public StatesTest {
protected:
    // The sample circuit loaded for a drag race, as the loading screen
    // leaves it: its drag lanes, its places and its finish line.
    void SetUp() override {
        StatesTest::SetUp();
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(1));
        game().SetRaceType(5);
        GoTo(46);
        LoadSceneSteps();
        profile().oneTimeFlags[1] = 0;
    }
    void TearDown() override {
        profile().oneTimeFlags[1] = 0;
        game().SetRaceType(0);
        StatesTest::TearDown();
    }
    // A single-player drag race's countdown asks for the explanation.
    GS_IGTutorial& Open() {
        GoTo(51, true);
        game().SetRaceType(5);
        auto* countdown = dynamic_cast<ResetCountdownHandler*>(Top()->GetHandler());
        EXPECT_NE(countdown, nullptr);
        if (countdown) countdown->Update(1);
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 72);
        auto* state = dynamic_cast<GS_IGTutorial*>(Top());
        EXPECT_NE(state, nullptr);
        Take();
        return *state;
    }
    void Swap() {
        InGameMenuScreens& screens = *game().GetMenuManager()->GetInGameScreens();
        std::swap(screens.m_tutorialNext, nextButton);
        std::swap(screens.m_tutorialSkip, skipButton);
    }
    // The page shown: the text id whose words the label shows; -1 for none.
    int Shown() {
        const std::string shown = ShownText();
        for (int id = GS_IGTutorial::kOpeningText; id <= GS_IGTutorial::kOpeningText + GS_IGTutorial::kLastPage; ++id)
            if (GetTextManager()->GetString(id) == shown) return id;
        return -1;
    }
    // The label's words as its next draw wraps them, with the breaks as blanks.
    std::string ShownText() {
        const MenuScrollText& label = *game().GetMenuManager()->GetInGameScreens()->m_tutorialText;
        Top()->Render();
        std::string text = label.GetWrappedText();
        std::replace(text.begin(), text.end(), '\n', ' ');
        return text;
    }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    ClickButton next, skip;
    MenuButton* nextButton = &next;
    MenuButton* skipButton = &skip;
};

TEST_F(IGTutorialTest, SkipClosesAtOnceAndTheExplanationComesOncePerProfile) {
    GS_IGTutorial& state = Open();
    EXPECT_EQ(profile().oneTimeFlags[1], 1);
    EXPECT_TRUE(game().GetScene()->IsFrozen());
    EXPECT_EQ(game().GetMenuManager()->GetCurrentPageId(), GS_IGTutorial::kPage);
    EXPECT_EQ(Shown(), GS_IGTutorial::kOpeningText);
    Swap();
    skip.fire = true;
    state.Update(33);
    Swap();
    EXPECT_EQ(states().GetPendingScreenId(), 51) << "back to the race screen it came from";
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 51);
    EXPECT_FALSE(game().GetScene()->IsFrozen());
    auto* countdown = dynamic_cast<ResetCountdownHandler*>(Top()->GetHandler());
    ASSERT_NE(countdown, nullptr);
    countdown->Update(1);
    EXPECT_NE(states().GetPendingScreenId(), 72) << "seen once";
}

TEST_F(IGTutorialTest, NextShowsTheSevenPagesThenCloses) {
    GS_IGTutorial& state = Open();
    Swap();
    next.fire = true;
    for (int page = 1; page <= GS_IGTutorial::kLastPage; ++page) {
        state.Update(33);
        EXPECT_EQ(Shown(), GS_IGTutorial::kOpeningText + page);
        EXPECT_EQ(states().GetPendingScreenId(), 0) << page;
    }
    EXPECT_EQ(state.m_nStage, 2);
    // The HUD runs on in the frame that closes the explanation.
    Hud* hud = Hud::Peek();
    ASSERT_TRUE(hud && hud->nitroCharges);
    *GetRacer(-1)->GetNitroChargesPtr() = 3;
    state.Update(33);
    next.fire = false;
    Swap();
    EXPECT_EQ(states().GetPendingScreenId(), 51);
    EXPECT_TRUE(game().GetSoundManager()->IsPlayingForSound(342));
    EXPECT_EQ(hud->nitroCharges->GetFrame(), 13) << "three charges shown";
}

// The pages show the text file's words as they stand, the keys they name
// the default ones, a rebound key included.
TEST_F(IGTutorialTest, EachPageShowsItsTextAsItStandsAndLiesInsideThePage) {
    GS_IGTutorial& state = Open();
    profile().SetKeyBinding(5, 'N');
    const MenuScrollText& label = *game().GetMenuManager()->GetInGameScreens()->m_tutorialText;
    // The text's box is the page's middle (a 960 x 640 page), wide enough
    // for a line of text.
    const auto& box = label.GetTouchRect();
    EXPECT_GE(box.UpperLeftCorner.X, 0);
    EXPECT_GE(box.UpperLeftCorner.Y, 0);
    EXPECT_LE(box.LowerRightCorner.X, 960);
    EXPECT_LE(box.LowerRightCorner.Y, 640);
    EXPECT_GE(box.getWidth(), 480);
    Swap();
    next.fire = true;
    bool namedNitro = false;
    for (int page = 1; page <= GS_IGTutorial::kLastPage; ++page) {
        state.Update(33);
        const std::string text = ShownText();
        EXPECT_EQ(text, GetTextManager()->GetString(GS_IGTutorial::kOpeningText + page)) << page;
        namedNitro = namedNitro || text.find("Press Space ") != std::string::npos;
    }
    next.fire = false;
    Swap();
    EXPECT_TRUE(namedNitro) << "the nitro page names the default nitro key";
    profile().SetKeyBinding(5, 32);
}

// A newcomer's drag race: the car accelerates by itself on a gearbox he
// changes by hand, and an engine held past its limit for a second and a half
// puts him out. The school's page about gears names the key to change gear
// with, the default gear key; the race after the school,
// driven through the race state's frames by pressing that key whenever the
// hint in the middle stops saying "too early", changes up at every mark it
// reaches, keeps the car in the race and crosses the finish line. The race
// is the sample circuit's drag, loaded as a drag race loads: its lanes, its
// places and its finish line.
TEST_F(IGTutorialTest, TheSchoolNamesTheGearKeyAndADragRaceChangingGearByItKeepsTheEngine) {
    GS_IGTutorial& state = Open();
    Swap();
    next.fire = true;
    std::vector<std::string> pages;
    for (int page = 1; page <= GS_IGTutorial::kLastPage; ++page) {
        state.Update(33);
        pages.push_back(ShownText());
    }
    state.Update(33);
    next.fire = false;
    Swap();
    // The key masks the shell's key table drives for the keys of actions 0
    // to 11.
    static constexpr std::uint32_t kMasks[] = {0x1, 0x2, 0x4, 0x8, 0x400, 0x200, 0x200000, 0x80000, 0x100000,
                                               0x40, 0x10, 0x20};
    // A key's name as a word of its own in a text.
    auto names = [](const std::string& text, const std::string& name) {
        const auto letter = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; };
        for (std::size_t at = text.find(name); !name.empty() && at != std::string::npos; at = text.find(name, at + 1))
            if ((at == 0 || !letter(text[at - 1])) &&
                (at + name.size() == text.size() || !letter(text[at + name.size()])))
                return true;
        return false;
    };
    int action = -1;
    std::string all;
    for (const std::string& page : pages) {
        all += page + " | ";
        std::string lower = page;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (action >= 0 || lower.find("gear") == std::string::npos) continue;
        // The gear keys share their keys with the pedals: a gear page names
        // the gear actions' keys.
        for (int a = 10; a < 12 && action < 0; ++a)
            if (names(page, GetTextManager()->GetString(KeyCharToTextId(profile().GetKeyBinding(a))))) action = a;
    }
    ASSERT_GE(action, 0) << "no page about gears names a key: " << all;
    // The page that names the red of the hint says what the red does: the
    // engine held in it blows and the driver is out of the race.
    bool redTold = false;
    for (const std::string& page : pages)
        if (page.find("red") != std::string::npos)
            redTold = redTold || (page.find("engine") != std::string::npos && page.find("out of the race") != std::string::npos);
    EXPECT_TRUE(redTold) << "no page tells what the red does: " << all;

    // The race after the school, changing gear by the key the page named.
    kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 51);
    RaceCar& car = *GetRacer(-1);
    bool held = false;
    int changes = 0, frames = 0;
    for (int gear = car.GetGear(); frames < 2400 && !car.IsRaceOver() && !car.IsOutOfRace(); ++frames) {
        const int rating = car.GetShiftRating();
        const bool press = car.GetControls()->GetSettings().gearboxMode == 1 && rating >= 1 && rating <= 3;
        if (press != held) game().SetKeyState((held = press) ? 1 : 0, kMasks[action], 0);
        kit.RunFrames(1, 33);
        if (car.GetGear() > gear) ++changes;
        gear = car.GetGear();
    }
    if (held) game().SetKeyState(0, kMasks[action], 0);
    EXPECT_FALSE(car.IsOutOfRace()) << "the engine blew after " << frames << " frames in gear " << car.GetGear()
                                    << " changing gear by the key of action " << action << ": " << all;
    EXPECT_EQ(car.GetControls()->GetSettings().gearboxMode, 1) << "a gearbox changed by hand";
    EXPECT_GE(changes, 1) << "changed up at the mark";
    EXPECT_TRUE(car.HasFinished()) << "over the finish line after " << frames << " frames";
}

TEST_F(IGTutorialTest, PageFiveTintsTheHintThroughFourColours) {
    GS_IGTutorial& state = Open();
    state.m_nStage = 1;
    state.m_nPage = 5;
    GS_IGTutorial::s_nColourCycleMs = 0;
    HudText& hint = *Hud::Peek()->centreMessage;
    hint.SetText("hint");
    hint.SetColor(zorvex::video::SColor(255, 1, 2, 3));
    struct Case {
        int dt;
        zorvex::video::SColor colour;
    };
    const Case cases[] = {{499, {255, 255, 255, 255}}, {1, {255, 255, 255, 0}},   {499, {255, 255, 255, 0}},
                          {1, {255, 0, 255, 0}},       {499, {255, 0, 255, 0}},   {1, {255, 255, 0, 0}},
                          {499, {255, 255, 0, 0}},     {1, {255, 255, 0, 0}},     {1, {255, 255, 255, 255}}};
    int t = 0;
    for (const Case& c : cases) {
        hint.SetText("hint");  // the message stays up
        state.Update(c.dt);
        t += c.dt;
        ASSERT_FALSE(hint.GetMessages().empty());
        EXPECT_EQ(hint.GetMessages().front().color.color, c.colour.color) << "at " << t;
    }
}

} // namespace
