// The pause menu over a race on the real game: freezing and resuming, the
// yes/no questions, the volumes and the binding rules of the controls pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "Network/MpManager.h"
#include "StatesTestSupport.h"
#include "application/ShellCalls.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSprite.h"
#include "menus/MenuVisual.h"
#include "menuscreens/InGameMenuScreens.h"
#include "states/KeyNames.h"
#include "support/game/MenuFrame.h"
#include "ui/TextManager.h"
#include "support/network/NetworkTestSupport.h"
#include "states/MenuMainState.h"
#include "ai/CameraManager.h"
#include "input/KeyStateReceiver.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/CrashHandler.h"
#include "states/GameStateHandler.h"
#include "states/InGameMenuState.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "render/CustomEffectsBatch.h"
#include "world/RaceWorld.h"
#include "ui/hud/Hud.h"
#include "world/GameScene.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"

using namespace statestest;

namespace {

class InGameMenuTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(2));
        game().SetRaceType(0);
        GoTo(46);
        LoadSceneSteps();
        GoTo(52, true);
    }
    void TearDown() override {
        if (!kit.IsStarted()) return StatesTest::TearDown();  // nothing was set up
        MpManager::GetInstance()->m_pComms = nullptr;
        game().SetTutorialActive(false);
        // A case that leaves the race may keep the flag its question set.
        ChapterClosedFlag = 0;
        StatesTest::TearDown();
    }
    GS_IGM& Open() {
        GoTo(73);
        auto* menu = dynamic_cast<GS_IGM*>(Top());
        EXPECT_NE(menu, nullptr);
        Take();
        return *menu;
    }
    // The back key released in one frame.
    void Escape() {
        game().SetKeyState(1, keybits::kPause, 0);
        kit.RunFrames(1, 33);
        game().SetKeyState(0, keybits::kPause, 0);
        kit.RunFrames(1, 33);
    }
    int Pending() { return states().GetPendingScreenId(); }
    MenuManager& menus() { return *game().GetMenuManager(); }
    InGameMenuScreens& screens() { return *menus().GetInGameScreens(); }
    // A press and release where the middle of the rectangle shows, then a frame.
    template <class Rect>
    void ClickAt(const MenuItem& item, const Rect& rect) {
        int x = 0, y = 0;
        const float lx = (rect.UpperLeftCorner.X + rect.LowerRightCorner.X) / 2.0f;
        const float ly = (rect.UpperLeftCorner.Y + rect.LowerRightCorner.Y) / 2.0f;
        ASSERT_TRUE(gametest::MenuPointOnScreen(menus(), item, lx, ly, x, y));
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, x, y);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, x, y);
        kit.RunFrames(1, 33);
    }
    void Click(const MenuButton& button) { ClickAt(button, button.GetTouchRect()); }
    // A sprite takes a press once it shows at rest.
    void Click(const MenuSprite& sprite) {
        for (int i = 0; i < 30 && sprite.GetState() != 2; ++i) kit.RunFrames(1, 33);
        ClickAt(sprite, sprite.GetVisual()->GetTouchRect());
    }
    bool RunUntilPage(int id) {
        for (int i = 0; i < 60 && (menus().IsBusy() || menus().GetCurrentPageId() != id); ++i) kit.RunFrames(1, 33);
        return menus().GetCurrentPageId() == id && !menus().IsBusy();
    }
    // The pause menu open on the options' keyboard (4) or gamepad (5) page,
    // reached by its buttons.
    GS_IGM& OpenControls(int page) {
        GS_IGM& menu = Open();
        EXPECT_TRUE(RunUntilPage(1));
        Click(*screens().m_pauseOptions);
        EXPECT_TRUE(RunUntilPage(2));
        Click(page == 4 ? *screens().m_optionsKeyboard : *screens().m_optionsGamepad);
        EXPECT_TRUE(RunUntilPage(page));
        return menu;
    }
    std::string KeyName(int key) {
        const char* name = GetTextManager()->GetString(KeyCharToTextId(key));
        return name ? name : "";
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
};

TEST_F(InGameMenuTest, EscapeFreezesTheRaceAndEscapeAgainResumesIt) {
    RewindManager* rewind = RewindManager::GetInstance();
    rewind->SetFrozen(false);
    game().GetCameraManager()->m_nCameraIndex = 5;
    Open();
    EXPECT_TRUE(game().GetScene()->IsFrozen());
    EXPECT_TRUE(rewind->IsFrozen());
    EXPECT_FLOAT_EQ(sound().GetGroupGain(3), 0.0f);
    Escape();
    kit.RunFrames(1, 33);
    EXPECT_STREQ(Top()->GetName(), "GS_Race");
    EXPECT_EQ(Screen(), 52);
    EXPECT_FALSE(game().GetScene()->IsFrozen());
    EXPECT_FALSE(rewind->IsFrozen()) << "the frozen flag as it was";
    EXPECT_EQ(game().GetCameraManager()->m_nCameraIndex, 3);
    EXPECT_FALSE(sound().IsPlayingForSound(342)) << "back resumes without the resume sound";
}

TEST_F(InGameMenuTest, BackWhileABindingWaitsCancelsTheWaitOnly) {
    for (bool key : {true, false}) {
        GS_IGM& menu = Open();
        (key ? menu.m_bCapturingKey : menu.m_bCapturingButton) = true;
        Escape();
        EXPECT_STREQ(Top()->GetName(), "GS_IGM") << key;
        EXPECT_FALSE(menu.m_bCapturingKey || menu.m_bCapturingButton);
        Escape();
        kit.RunFrames(1, 33);
        EXPECT_STREQ(Top()->GetName(), "GS_Race");
    }
}

TEST_F(InGameMenuTest, InAMultiplayerGameTheRaceRunsOnUnderTheMenu) {
    GS_IGM& menu = Open();
    // A recording driving handler under the race state shows its calls.
    RecordingHandler drive("RaceDriveHandler");
    GameStateHandler* const saved[2] = {GetRaceState()->m_pHandler, GetHandlerRegistry()[6]};
    drive.Install(6);
    GetRaceState()->m_pHandler = &drive;
    // A connected peer over a link that needs no Wi-Fi keeps the race going.
    testsupport::RecordingComms comms(MpManager::GetInstance());
    comms.m_connectionType = Comms::kBluetooth;
    comms.AddPeer(1, true);
    MpManager::GetInstance()->m_pComms = &comms;
    Take();
    menu.Update(33);
    menu.Render();
    MpManager::GetInstance()->m_pComms = nullptr;
    GetRaceState()->m_pHandler = saved[0];
    GetHandlerRegistry()[6] = saved[1];
    const auto log = Take();
    EXPECT_EQ(Count(log, "RaceDriveHandler.Update 33"), 1) << "the race state updates underneath";
    EXPECT_EQ(Count(log, "RaceDriveHandler.Render"), 1) << "and draws";
}

TEST_F(InGameMenuTest, ResumeButtonAfterAMultiplayerCrashEndedGoesBackToDriving) {
    struct Case {
        bool multiplayer;
        bool crashOver;
        int screen;
    };
    for (const Case& c : {Case{false, true, 53}, Case{true, false, 53}, Case{true, true, 52}}) {
        GoTo(53, true);
        GS_IGM& menu = Open();
        if (c.crashOver) GetCrashHandler()->Stop();
        testsupport::RecordingComms comms(MpManager::GetInstance());
        if (c.multiplayer) MpManager::GetInstance()->m_pComms = &comms;
        menu.Resume(true);
        MpManager::GetInstance()->m_pComms = nullptr;
        EXPECT_EQ(Pending(), c.screen) << c.multiplayer << c.crashOver;
        // The sound manager answers for the oldest emitter of a sound only.
        if (!c.multiplayer) EXPECT_TRUE(sound().IsPlayingForSound(342));
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), c.screen);
        GoTo(52, true);
    }
}

// In a multiplayer game the crash runs out under the menu; leaving the menu,
// by its resume button, by the back key on its first page or because the
// race ended under it, goes back to driving and does not play the crash over
// again.
TEST_F(InGameMenuTest, AMultiplayerCrashThatEndedUnderTheMenuResumesToDrivingEitherWay) {
    enum class Way { kResumeButton, kBackKey, kRaceEnd };
    const std::pair<Way, const char*> ways[] = {{Way::kResumeButton, "resume button"},
                                                {Way::kBackKey, "back key"},
                                                // Last: the race is over after it.
                                                {Way::kRaceEnd, "the race ends under the menu"}};
    for (const auto& [way, name] : ways) {
        SCOPED_TRACE(name);
        testsupport::RecordingComms comms(MpManager::GetInstance());
        comms.m_connectionType = Comms::kBluetooth;
        comms.AddPeer(1, true);
        MpManager::GetInstance()->m_pComms = &comms;
        GoTo(53, true);
        Open();
        ASSERT_TRUE(RunUntilPage(1));
        for (int i = 0; i < 90 && GetCrashHandler()->IsCrashActive(); ++i) kit.RunFrames(1, 33);
        ASSERT_FALSE(GetCrashHandler()->IsCrashActive()) << "the crash ran out under the menu";
        ASSERT_STREQ(Top()->GetName(), "GS_IGM");
        switch (way) {
        case Way::kResumeButton: Click(*screens().m_pauseResume); break;
        case Way::kBackKey: Escape(); break;
        // Over the line; the race runs on under the menu and closes it.
        case Way::kRaceEnd: GetRacer(-1)->SetLap(game().GetLapCount() + 1); break;
        }
        // A clicked button answers once its press has played.
        for (int i = 0; i < 30 && Top()->IsNamed("GS_IGM"); ++i) kit.RunFrames(1, 33);
        EXPECT_STREQ(Top()->GetName(), "GS_Race");
        EXPECT_EQ(Screen(), 52);
        EXPECT_FALSE(GetCrashHandler()->IsCrashActive()) << "the crash is not played again";
        if (way == Way::kRaceEnd) {
            kit.RunFrames(1, 33);
            EXPECT_EQ(Screen(), 64) << "the end goes on from driving";
        }
        MpManager::GetInstance()->m_pComms = nullptr;
        GoTo(52, true);
    }
}

// Opened in a multiplayer game the restart button is gone; the information
// dialog names the rules of the two modes that have them, and takes the back
// key for itself, leaving the menu open.
TEST_F(InGameMenuTest, MultiplayerButtonsAndTheInformationDialog) {
    struct Case {
        int raceType;
        int question;  // after the dialog opened; -1: as it was
    };
    for (const Case& c : {Case{0, -1}, Case{1, 0xC001D}, Case{6, 0xC001E}}) {
        SCOPED_TRACE(c.raceType);
        game().SetRaceType(c.raceType);
        testsupport::RecordingComms comms(MpManager::GetInstance());
        comms.m_connectionType = Comms::kBluetooth;
        comms.AddPeer(1, true);
        MpManager::GetInstance()->m_pComms = &comms;
        GS_IGM& menu = Open();
        MpManager::GetInstance()->m_pComms = nullptr;
        EXPECT_FALSE(screens().m_pauseRestart->IsVisible() || screens().m_pauseRestart->IsEnabled());

        ASSERT_TRUE(RunUntilPage(1));
        const int before = menu.GetQuestion();
        menu.OpenInfoDialog();
        EXPECT_TRUE(RunUntilPage(8));
        EXPECT_TRUE(menu.m_bInfoDialogOpen);
        EXPECT_EQ(menu.GetQuestion(), c.question < 0 ? before : c.question);
        EXPECT_STREQ(screens().m_questionNo->GetDisplayText(), GetTextManager()->GetString(0xA0004));
        EXPECT_FALSE(screens().m_questionYes->IsVisible() || screens().m_questionYes->IsEnabled());
        menu.m_bSettingsChanged = true;
        Escape();
        kit.RunFrames(1, 33);
        EXPECT_STREQ(Top()->GetName(), "GS_IGM") << "back closes the dialog only";
        EXPECT_TRUE(RunUntilPage(1)) << menus().GetCurrentPageId();
        EXPECT_FALSE(menu.m_bInfoDialogOpen);
        EXPECT_TRUE(menu.m_bSettingsChanged) << "no back step of the menu, which would save the volumes";
        EXPECT_TRUE(screens().m_questionYes->IsVisible() && screens().m_questionYes->IsEnabled());
        menu.m_bSettingsChanged = false;
        states().ChangeState(52);
        kit.RunFrames(1, 33);
        GoTo(52, true);
    }
    game().SetRaceType(0);
}

TEST_F(InGameMenuTest, YesActsByTheQuestion) {
    struct Case {
        int question;
        bool tutorial;
        int screen;  // 0: none
        const char* logged;
    };
    const Case cases[] = {{GS_IGM::kRestartQuestion, false, 51, nullptr},
                          {GS_IGM::kTutorialRestartQuestion, true, 69, nullptr},
                          {GS_IGM::kQuitQuestion, false, 4, nullptr},
                          {GS_IGM::kExitQuestion, false, 0, "Shell.RequestQuit"},
                          {0x12345, false, 0, nullptr}};
    for (const Case& c : cases) {
        GS_IGM& menu = Open();
        game().SetTutorialActive(c.tutorial);
        Hud::Peek()->SetAlarm(true);
        ChapterClosedFlag = 1;
        SetSlowMotionImmediate(1000.0f, 0.5f);
        menu.AskQuestion(c.question);
        EXPECT_EQ(menu.GetQuestion(), c.question);
        menu.Confirm();
        EXPECT_EQ(Pending(), c.screen) << std::hex << c.question;
        const auto log = Take();
        if (c.logged) EXPECT_EQ(Count(log, c.logged), 1) << c.logged;
        if (c.tutorial) EXPECT_TRUE(GetTutorialState()->m_bRestartPending) << "the tutorial starts over";
        const bool known = c.question != 0x12345;
        EXPECT_EQ(GetSlowMotionFactor(), known ? 1.0f : 0.5f) << "the race world is reset";
        if (c.question == GS_IGM::kRestartQuestion) EXPECT_FALSE(Hud::Peek()->IsAlarmOn());
        if (c.question == GS_IGM::kQuitQuestion) EXPECT_EQ(ChapterClosedFlag, 0);
        StopSlowMotion();
        game().SetTutorialActive(false);
        if (c.screen == 4 || c.screen == 69) return;  // the race is left
        states().ChangeState(52);
        kit.RunFrames(1, 33);
        GoTo(52, true);
    }
}

// The quads of the racers' skid-mark ribbons that show (a corner with some
// alpha), over the ribbons' kept quads.
int ShownSkidQuads() {
    int shown = 0;
    for (int i = 0; i < GetRacerCount(); ++i) {
        RaceCar* car = GetRacer(i);
        for (int wheel = 0; car && wheel < 4; ++wheel) {
            const CustomEffectsBatchSceneNode* trail = car->GetWheelTrail(wheel);
            const CustomEffectsBatch* batch = trail ? trail->GetBatch() : nullptr;
            if (!batch || !trail->GetIndexList()) continue;
            for (int k = 0; k + 5 < trail->GetActiveIndexCount(); k += 6) {
                bool seen = false;
                for (int j = 0; j < 6; ++j)
                    seen = seen || batch->GetVertexArray()[trail->GetIndexList()[k + j]].Color.getAlpha() > 0;
                shown += seen ? 1 : 0;
            }
        }
    }
    return shown;
}

// A restart from the pause menu in the middle of a drift: the race starts
// over from its countdown with its clocks at the start and no skid mark
// left on the road, though the car was still sliding when the menu opened.
TEST_F(InGameMenuTest, ARestartInADriftStartsTheClocksOverAndLeavesNoSkidMark) {
    game().ChangeScreen(49);
    for (int f = 0; f < 400 && Screen() != 52; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 52) << "GO";
    RaceCar& player = *GetRacer(-1);
    const int firstGo = player.GetRaceTimer().GetTime();
    const auto hold = [&](std::uint32_t mask, bool down) {
        game().SetKeyState(down ? 1 : 0, mask, 0);
        game().KeyStateReceiver::Update();
    };
    hold(PlayerCarControls::kThrottleKeys, true);
    for (int f = 0; f < 900 && player.GetSpeedKmh() <= 90.0f; ++f) kit.RunFrames(1, 33);
    ASSERT_GT(player.GetSpeedKmh(), 90.0f);
    hold(PlayerCarControls::kThrottleKeys, false);
    hold(PlayerCarControls::kBrakeKeys | PlayerCarControls::kLeftKeys, true);
    for (int f = 0; f < 60 && !(player.IsPlayerDrifting() && ShownSkidQuads() > 0); ++f) kit.RunFrames(1, 33);
    ASSERT_TRUE(player.IsPlayerDrifting());
    ASSERT_GT(ShownSkidQuads(), 0) << "the drift lays skid marks";
    ASSERT_GT(player.GetRaceTimer().GetTime(), 0);

    GS_IGM& menu = Open();
    hold(PlayerCarControls::kBrakeKeys | PlayerCarControls::kLeftKeys, false);
    menu.AskQuestion(GS_IGM::kRestartQuestion);
    menu.Confirm();
    for (int f = 0; f < 10 && Screen() != 51; ++f) kit.RunFrames(1, 33);
    ASSERT_EQ(Screen(), 51) << "the restart's countdown";
    EXPECT_EQ(player.GetRaceTimer().GetTime(), 0);
    EXPECT_EQ(ShownSkidQuads(), 0) << "no skid mark after the restart";
    int marked = 0;
    for (int f = 0; f < 200 && Screen() == 51; ++f) {
        kit.RunFrames(1, 33);
        marked += ShownSkidQuads() != 0 ? 1 : 0;
    }
    EXPECT_EQ(Screen(), 52);
    EXPECT_EQ(marked, 0) << "frames of the countdown with a skid mark";
    EXPECT_EQ(player.GetRaceTimer().GetTime(), firstGo) << "the restarted race's clock at GO, as the first's";
}

TEST_F(InGameMenuTest, LeavingAMultiplayerGameClearsItsFlags) {
    MpManager* mp = MpManager::GetInstance();
    mp->m_bOnlineMode = mp->m_bReturnToLobby = true;
    mp->m_bLocalMode = mp->m_bWifiMode = mp->m_bBluetoothMode = true;
    MultiplayerReturnFlag = 1;
    LeaveMultiplayerGame();
    EXPECT_FALSE(mp->m_bOnlineMode || mp->m_bReturnToLobby || mp->m_bLocalMode || mp->m_bWifiMode ||
                 mp->m_bBluetoothMode);
    EXPECT_EQ(MultiplayerReturnFlag, 0);
}

TEST_F(InGameMenuTest, VolumesShowAndSetTheCappedMusicGroup) {
    GS_IGM& menu = Open();
    sound().SetGroupBaseVolume(0x20008, 0.425f);
    EXPECT_FLOAT_EQ(GS_IGM::SliderValue(2), 50.0f);
    sound().SetGroupBaseVolume(0x20008, 0.9f);
    EXPECT_FLOAT_EQ(GS_IGM::SliderValue(2), 100.0f);
    menu.ApplySlider(2, 100.0f);
    EXPECT_FLOAT_EQ(sound().GetGroupBaseVolume(0x20008), 0.85f);
    menu.ApplySlider(0, 40.0f);
    EXPECT_FLOAT_EQ(sound().GetMasterVolume(), 0.4f);
    menu.ApplySlider(3, 20.0f);
    EXPECT_FLOAT_EQ(sound().GetGroupBaseVolume(0x5FFF4), 0.2f);
    EXPECT_FLOAT_EQ(GS_IGM::SliderValue(3), 20.0f);
    EXPECT_TRUE(menu.m_bSettingsChanged);
    Escape();
    kit.RunFrames(1, 33);
    EXPECT_FALSE(menu.m_bSettingsChanged) << "saved on the way out";
}

TEST_F(InGameMenuTest, OnlyTheGamepadResetSavesTheProfile) {
    GS_IGM& menu = Open();
    SaveManager& saves = *game().GetSaveManager();
    const std::string path = saves.GetSlotPath(saves.GetCurrentSlot());
    ASSERT_FALSE(path.empty());
    ASSERT_EQ(saves.Save(), SaveManager::kWritten);
    std::remove(path.c_str());
    profile().SetKeyBinding(4, 'K');
    menu.m_bCapturingKey = true;
    menu.ResetKeyboardPage();
    EXPECT_EQ(profile().GetKeyBinding(4), 86);
    EXPECT_FALSE(menu.m_bCapturingKey);
    EXPECT_FALSE(std::ifstream(path).good()) << "the keyboard reset does not save";
    profile().SetGamepadBinding(0, 9);
    menu.m_bCapturingButton = true;
    menu.ResetGamepadPage();
    EXPECT_EQ(profile().GetGamepadBinding(0), 1);
    EXPECT_FALSE(menu.m_bCapturingButton);
    EXPECT_TRUE(std::ifstream(path).good()) << "the gamepad reset saves";
}

// A row of the keyboard page clicked and a key pressed, as a player binds
// a key in the middle of a race: the key goes to the row's action, the
// conflicts settle and the rows show the bindings as they now are.
TEST_F(InGameMenuTest, TheKeyboardPageBindsTheKeyPressedOnAClickedRow) {
    GS_IGM& menu = OpenControls(4);
    // Rows: 2 accelerate (0, with 12 after "/"), 4 camera (4), 6 look back
    // (6), 10 second up (10, with 12).
    struct Case {
        const char* what;
        int row, key;
        std::vector<std::pair<int, int>> bindings;  // action, key afterwards
        std::vector<std::pair<int, std::vector<int>>> texts;  // row, keys it names
    };
    const Case cases[] = {
        {"Return binds nothing, and action 6 that held it loses it", 2, 13, {{0, -1}, {6, -2}},
         {{2, {-1, 'W'}}, {6, {-2}}}},
        {"W of action 12 is refused and stays with 12", 2, 'W', {{0, -1}, {12, 'W'}}, {{2, {-1}}}},
        {"up on action 10 while 0 holds it: both keep it", 10, 38, {{10, 38}, {0, 38}},
         {{10, {38, 'W'}}, {2, {38, 'W'}}}},
        {"up on action 4: 0 and 10 lose it", 4, 38, {{4, 38}, {0, -2}, {10, -2}},
         {{4, {38}}, {2, {-2, 'W'}}, {10, {-2, 'W'}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GS_IGM::ResetKeyBindings(profile(), false);
        profile().SetKeyBinding(6, 13);
        MenuButton& row = *screens().m_keysBinding[c.row];
        Click(row);
        kit.RunFrames(1, 33);
        ASSERT_TRUE(menu.m_bCapturingKey);
        EXPECT_EQ(screens().m_keysCap[c.row]->GetFrame(), 17) << "the waiting row is highlighted";
        kit.PressKey(c.key);
        kit.RunFrames(2, 33);
        EXPECT_FALSE(menu.m_bCapturingKey);
        for (const auto& [action, key] : c.bindings) EXPECT_EQ(profile().GetKeyBinding(action), key) << action;
        for (const auto& [r, keys] : c.texts) {
            std::string text;
            for (int key : keys) text += (text.empty() ? "" : "/") + KeyName(key);
            EXPECT_EQ(screens().m_keysBinding[r]->GetDisplayText(), text) << "row " << r;
        }
        for (const MenuPicture* image : screens().m_keysCap) EXPECT_EQ(image->GetFrame(), 18);
    }
}

// A key the fixed secondary actions hold leaves its row naming no key; the
// back key only returns the row images to normal, so the row still says so
// when the player comes back to the page.
TEST_F(InGameMenuTest, BackLeavesARefusedRowNamingNoKey) {
    GS_IGM& menu = OpenControls(4);
    GS_IGM::ResetKeyBindings(profile(), false);
    MenuButton& row = *screens().m_keysBinding[2];
    Click(row);
    kit.RunFrames(1, 33);
    ASSERT_TRUE(menu.m_bCapturingKey);
    kit.PressKey('W');
    kit.RunFrames(2, 33);
    ASSERT_EQ(row.GetDisplayText(), KeyName(-1));
    Escape();
    ASSERT_TRUE(RunUntilPage(2));
    for (const MenuPicture* image : screens().m_keysCap) EXPECT_EQ(image->GetFrame(), 18);
    Click(*screens().m_optionsKeyboard);
    ASSERT_TRUE(RunUntilPage(4));
    EXPECT_EQ(row.GetDisplayText(), KeyName(-1));
}

// The gamepad page the same way, the controller's press reported by the
// shell's poller.
TEST_F(InGameMenuTest, TheGamepadPageBindsThePressedInputOnAClickedRow) {
    static bool pressed = false;
    shell::Hooks hooks;
    hooks.isGamepadButtonPressed = [] { return pressed; };
    hooks.getGamepadPressedButton = [] { return 5; };
    hooks.clearGamepadButtonPressed = [] { pressed = false; };
    shell::SetHooks(hooks);
    GS_IGM& menu = OpenControls(5);
    struct Case {
        int row, action;
        int wait;  // frames between the row's highlight and the press
        std::vector<std::pair<int, int>> bindings;  // action, input afterwards
    };
    // Input 5 is shared by actions 10 and 12 by default. A press that comes
    // at once finds the widget still showing itself; a later one, at rest.
    const Case cases[] = {{12, 10, 0, {{10, 5}, {12, 5}}},
                          {2, 0, 0, {{0, 5}, {10, -1}, {12, -1}}},
                          {2, 0, 8, {{0, 5}, {10, -1}, {12, -1}}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.action) + " after " + std::to_string(c.wait));
        GS_IGM::ResetGamepadBindings(profile());
        pressed = false;
        Click(*screens().m_padRebind[c.row]);
        kit.RunFrames(1, 33);
        ASSERT_TRUE(menu.m_bCapturingButton);
        EXPECT_EQ(screens().m_padBinding[c.row]->GetFrame(), 61) << "the waiting icon";
        kit.RunFrames(c.wait, 33);
        pressed = true;
        kit.RunFrames(2, 33);
        EXPECT_FALSE(menu.m_bCapturingButton);
        for (const auto& [action, input] : c.bindings) EXPECT_EQ(profile().GetGamepadBinding(action), input) << action;
        for (int r = 0; r < GS_IGM::kPadRows; ++r)
            EXPECT_EQ(screens().m_padBinding[r]->GetFrame(), GS_IGM::PadRowFrame(profile(), r)) << "row " << r;
    }
    shell::SetHooks({});
}

TEST(InGameControls, KeyConflictRules) {
    struct Case {
        int action, key;
        std::vector<std::pair<int, int>> after;  // (action, binding)
    };
    const Case cases[] = {
        {0, 13, {{0, -1}}},                       // Return binds nothing
        {0, 87, {{0, -1}, {12, 87}}},             // the fixed secondary keys stay
        {0, 38, {{0, 38}, {10, 38}}},             // 0 and 10 may share
        {4, 38, {{4, 38}, {0, -2}, {10, -2}}},    // taken from both
        {7, 37, {{7, 37}, {2, 37}}},              // 2 and 7 may share
        {5, 86, {{5, 86}, {4, -2}}},
    };
    for (const Case& c : cases) {
        PlayerProfile profile;
        GS_IGM::ResetKeyBindings(profile, false);
        profile.SetKeyBinding(c.action, c.key);
        GS_IGM::ResolveKeyConflict(profile, c.action);
        for (auto [action, binding] : c.after)
            EXPECT_EQ(profile.GetKeyBinding(action), binding) << c.action << " " << c.key << " " << action;
    }
}

TEST(InGameControls, GamepadConflictRulesAndDefaults) {
    PlayerProfile profile;
    GS_IGM::ResetGamepadBindings(profile);
    EXPECT_EQ(profile.GetGamepadBinding(10), 5);
    EXPECT_EQ(profile.GetGamepadBinding(12), 5) << "10 and 12 share by default";
    profile.SetGamepadBinding(0, 5);
    GS_IGM::ResolveGamepadConflict(profile, 0);
    EXPECT_EQ(profile.GetGamepadBinding(0), 5);
    EXPECT_EQ(profile.GetGamepadBinding(10), -1);
    EXPECT_EQ(profile.GetGamepadBinding(12), -1);
    EXPECT_EQ(profile.GetGamepadBinding(9), 4);
    profile.SetGamepadBinding(9, 4);
    GS_IGM::ResolveGamepadConflict(profile, 9);
    EXPECT_EQ(profile.GetGamepadBinding(13), 4) << "9 and 13 share";

    GS_IGM::ResetKeyBindings(profile, true);
    EXPECT_EQ(profile.GetKeyBinding(12), 'Z');
    EXPECT_EQ(profile.GetKeyBinding(14), 'Q');
    GS_IGM::ResetKeyBindings(profile, false);
    EXPECT_EQ(profile.GetKeyBinding(12), 'W');
    EXPECT_EQ(profile.GetKeyBinding(14), 'A');
}

TEST(InGameControls, RowsShowTheirKeysAndIcons) {
    PlayerProfile profile;
    GS_IGM::ResetKeyBindings(profile, false);
    GS_IGM::ResetGamepadBindings(profile);
    // Row 3 is accelerate with its fixed secondary key; the icons are the
    // in-game frames of the bound inputs.
    EXPECT_NE(GS_IGM::KeyRowText(profile, 2).find('/'), std::string::npos);
    EXPECT_EQ(GS_IGM::KeyRowText(profile, 4).find('/'), std::string::npos);
    EXPECT_EQ(GS_IGM::PadRowFrame(profile, 2), 322 - 270) << "accelerate on input 1";
    profile.SetGamepadBinding(0, -1);
    EXPECT_EQ(GS_IGM::PadRowFrame(profile, 2), 62);
}

} // namespace
