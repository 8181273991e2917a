// The small states around the front-end menus on the real game: the
// keyboard and gamepad binding screens, the language choice, the chapter
// outro, the about page, the controls menu and the lost-connection notice.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "Network/Comms.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "MenuStatesTestSupport.h"
#include "StatesTestSupport.h"
#include "application/Application.h"
#include "application/ShellCalls.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/InGameMenuScreens.h"
#include "platform/Platform.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/ControlsStates.h"
#include "states/FrontEndPushStates.h"
#include "states/InGameMenuState.h"
#include "states/KeyNames.h"
#include "states/LanguageState.h"
#include "ui/Sprite.h"
#include "states/MenuMainState.h"
#include "states/OutroState.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "world/GameScene.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

using namespace statestest;

namespace {

// The controller as the shell's poller reports it.
struct FakePad {
    bool pressed = false;
    // Means something only while pressed is true; clearing the press leaves the number behind.
    int button = 0;
    int resets = 0;
};
// It is global so that the hooks, which capture nothing, can read and change it.
FakePad g_pad;

// The fixture owns the test widgets while the screens' slots hold only pointers to them. They
// therefore have to be taken out of the slots before the fixture is destroyed, or before the menus
// are.
class FrontEndStatesTest : public MenuStatesTest {
protected:
    void SetUp() override {
        MenuStatesTest::SetUp();
        // The pad outlives a single test, so a press or a reset count left by the last one is
        // dropped here, before the hooks can report it.
        g_pad = {};
        shell::Hooks hooks;
        hooks.isGamepadButtonPressed = [] { return g_pad.pressed; };
        hooks.getGamepadPressedButton = [] { return g_pad.button; };
        hooks.clearGamepadButtonPressed = [] { g_pad.pressed = false; };
        hooks.resetGamepad = [] { ++g_pad.resets; };
        shell::SetHooks(hooks);
        // The tests tell what was played by asking for sounds 330 and 339, so these are loaded
        // before a state can ask for them.
        for (int uid : {330, 339, 347}) game().GetSoundManager()->LoadSound(uid);
        OpenMenus();
    }
    void TearDown() override {
        // The slots get their own widgets back first, while both the menus and the test widgets
        // still exist.
        Unwire();
        shell::SetHooks({});
        if (MpManager* mp = MpManager::GetInstance()) {
            mp->m_bOnlineMode = false;
            mp->m_bReturnToLobby = false;
        }
        // A test that stops at a fatal check destroys its own lobby without putting the old one
        // back, so the services' pointer is restored here in every case.
        if (OnlineServices* online = GetOnlineServices()) online->m_lobbySkin = savedLobby;
        g_invitation.state = 0;
        ChapterClosedFlag = 0;
        Reachability::sharedReachability().SetInterfaceLister({});
        MenuStatesTest::TearDown();
    }
    // The main menu on screen 6 with its pages loaded and the test's widgets
    // in the screen container.
    void OpenMenus() {
        OpenFrontEnd({5, 6, 11, 12, 13, 14, 15, 16, 18, 20, 32, 38, 43});
        // A fatal check inside OpenFrontEnd returns only from that function, so without this test
        // the wiring would go on with menus that may not be there.
        if (HasFatalFailure()) return;
        // This runs at each reopening too. A test with a lobby of its own must put the old one
        // back before calling OpenMenus, or its own would be remembered as the one to restore.
        if (OnlineServices* online = GetOnlineServices()) savedLobby = online->m_lobbySkin;
        Wire();
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
    void Wire() {
        BeginWiring();
        FrontEndMenuScreens& s = screens();
        // The test arrays are sized by the states' own row counts, so index r is the same row in
        // the screens and in the tests.
        for (int r = 0; r < GS_ControlsKeyboard::kRows; ++r) {
            Put(s.m_keysBindingButtons[r], &keyRows[r]);
            Put(s.m_keysRowImages[r], &keyCaptions[r]);
        }
        Put(s.m_keysDefaults, &keysDefaults);
        Put(s.m_keysBack, &keysBack);
        for (int r = 0; r < GS_ControlsGamepad::kRows; ++r) {
            Put(s.m_padBindingButtons[r], &padRows[r]);
            Put(s.m_padRowImages[r], &padCaptions[r]);
            Put(s.m_padBindingIcons[r], &padIcons[r]);
        }
        Put(s.m_padDefaults, &padDefaults);
        Put(s.m_padBack, &padBack);
        for (int n = 0; n < GS_Language::kLanguages; ++n) Put(s.m_languageFlags[n], &flags[n]);
        Put(s.m_languageBack, &languageBack);
        Put(s.m_aboutBack, &aboutBack);
        Put(s.m_controlsBack, &controlsBack);
        Put(s.m_controlsKeyboard, &controlsKeyboard);
        Put(s.m_controlsGamepad, &controlsGamepad);
        Put(s.m_messageBoxBack, &messageBoxBack);
        Put(s.m_messageBoxText, &messageBoxText);
    }
    // Opens a state's screen over the main menu with that page stack.
    void Open(int screen, std::initializer_list<int> pages) {
        // The pages are stacked before the state is entered, so it starts with its own page on top
        // and the page to go back to beneath it.
        Stack(pages);
        GoTo(screen);
        ASSERT_EQ(Screen(), screen);
    }
    std::string KeyName(int key) {
        const char* name = GetTextManager()->GetString(KeyCharToTextId(key));
        // A std::string must not be built from a null pointer, so a key without a text gives an
        // empty name, which a comparison can report.
        return name ? name : "";
    }
    // A press of a controller input, seen by the poller.
    void PadPress(int input) {
        // The press stays up after the frame until the state clears it through the hook, as one
        // held by a real poller would.
        g_pad.pressed = true;
        g_pad.button = input;
        kit.RunFrames(1, 33);
    }

    CLobbySkin* savedLobby = nullptr;
    ClickButton keyRows[GS_ControlsKeyboard::kRows];
    // One entry for each of the twelve keyboard rows; a list longer than kRows does not compile.
    MenuPicture keyCaptions[GS_ControlsKeyboard::kRows] = {
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9},
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}};
    ClickSprite padRows[GS_ControlsGamepad::kRows];
    MenuPicture padCaptions[GS_ControlsGamepad::kRows] = {
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9},
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9},
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}};
    MenuPicture padIcons[GS_ControlsGamepad::kRows] = {
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9},
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9},
        {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}, {nullptr, -1, 9}};
    ClickSprite keysDefaults, keysBack, padDefaults, padBack, languageBack, aboutBack, controlsBack, messageBoxBack;
    ClickSprite flags[GS_Language::kLanguages];
    ClickButton controlsKeyboard, controlsGamepad;
    MenuScrollText messageBoxText{nullptr, -1, 11};
};

// ---- keyboard bindings ----

class KeyboardTest : public FrontEndStatesTest {
protected:
    void SetUp() override {
        FrontEndStatesTest::SetUp();
        // The bindings are reset before the screen opens, so that its rows are filled from the
        // defaults.
        GS_IGM::ResetKeyBindings(profile(), false);
        Open(32, {5, 11, 14, 15});
    }
    // Clicks a row and releases a key through the application's key path.
    void Bind(int row, int key) {
        // The click arms the row, the key is then released through the application, and the extra
        // frame lets the state pick it up. In another order the click would discard the key.
        Click(keyRows[row]);
        kit.PressKey(key);
        kit.RunFrames(1, 33);
    }
    // Valid only while the keyboard screen is on top, as any other state makes the cast give null.
    GS_ControlsKeyboard& state() { return *dynamic_cast<GS_ControlsKeyboard*>(Top()); }
};

TEST_F(KeyboardTest, CapturedKeysSettleTheirConflicts) {
    // Rows: 0 steer left (2), 2 accelerate (0), 4 camera (4), 5 nitro (5),
    // 10 second up (10).
    struct Case {
        const char* what;
        // A row is not an action number: row 0 sets action 2 and row 2 sets action 0, so the
        // expected bindings below are listed by action.
        int row, key;
        std::vector<std::pair<int, int>> bindings;  // action, key afterwards
    };
    // Actions 0 and 10 may share a key, and so may 2 and 7; any other clash takes the key from its
    // holders. The two empty values differ: -1 marks a row whose new key was refused, -2 an action
    // that lost its key to another row.
    const Case cases[] = {
        {"up on action 10 while 0 holds it: both keep it", 10, 38, {{10, 38}, {0, 38}}},
        {"up on action 4: 0 and 10 lose it", 4, 38, {{4, 38}, {0, -2}, {10, -2}}},
        {"W of the fixed actions is refused", 5, 'W', {{5, -1}, {12, 'W'}}},
        {"S refused", 2, 'S', {{0, -1}, {13, 'S'}}},
        {"A refused", 0, 'A', {{2, -1}, {14, 'A'}}},
        {"D refused", 4, 'D', {{4, -1}, {15, 'D'}}},
        {"left on action 7's row shared with 2", 8, 37, {{7, 37}, {2, 37}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from the defaults, where actions 0 and 10 both hold key 38; otherwise
        // the keys taken in one case would change the next.
        GS_IGM::ResetKeyBindings(profile(), false);
        Bind(c.row, c.key);
        for (const auto& [action, key] : c.bindings) EXPECT_EQ(profile().GetKeyBinding(action), key) << action;
        // A refused key ends the capture as well, so the row does not wait for a second try.
        EXPECT_FALSE(state().m_bCapturing);
    }
    // A refused key names the unbound key on its row only.
    GS_IGM::ResetKeyBindings(profile(), false);
    Bind(5, 'W');
    EXPECT_STREQ(keyRows[5].GetDisplayText(), KeyName(-1).c_str());
    EXPECT_EQ(keyRows[5].GetStringId(), KeyCharToTextId(-1)) << "the row shows the unbound key by its text id";
    EXPECT_FALSE(keyRows[5].UsesOwnString());
    // Return is never bound, and whoever held it loses it.
    profile().SetKeyBinding(6, 13);
    Bind(4, 13);
    // Both empty values appear here: the clicked row is refused with -1, while action 6, which
    // held Return, loses it with -2.
    EXPECT_EQ(profile().GetKeyBinding(4), -1);
    EXPECT_EQ(profile().GetKeyBinding(6), -2);
}

TEST_F(KeyboardTest, NitroRowTakesTheReleasedKeyAndShowsItsName) {
    Click(keyRows[5]);
    EXPECT_TRUE(state().m_bCapturing);
    // Frame 305 marks the one row that waits for a key and 306 a row at rest, so row 4 is checked
    // beside it and row 5 again after the capture.
    EXPECT_EQ(keyCaptions[5].GetFrame(), 305) << "the armed row's caption";
    EXPECT_EQ(keyCaptions[4].GetFrame(), 306);
    kit.PressKey(78);
    kit.RunFrames(1, 33);
    EXPECT_EQ(profile().GetKeyBinding(5), 78);
    EXPECT_EQ(keyRows[5].GetDisplayText(), KeyName(78));
    EXPECT_EQ(keyCaptions[5].GetFrame(), 306);
    EXPECT_FALSE(state().m_bCapturing);
}

TEST_F(KeyboardTest, OnlyAKeyReleasedAfterTheClickCounts) {
    // Released in the frame before the click: the click clears it.
    kit.PressKey('K');
    // Arming forgets the last released key. If it did not, the K from before would be bound in the
    // next frame and the default 32 would be gone.
    Click(keyRows[5]);
    kit.RunFrames(2, 33);
    EXPECT_EQ(profile().GetKeyBinding(5), 32);
    EXPECT_TRUE(state().m_bCapturing);
    kit.PressKey('K');
    kit.RunFrames(1, 33);
    EXPECT_EQ(profile().GetKeyBinding(5), 'K');
}

TEST_F(KeyboardTest, EscapeCancelsACaptureThenLeavesAndLeavingSaves) {
    Click(keyRows[5]);
    // While a row is armed Escape ends the capture and is used up by that, so it neither binds a
    // key nor leaves the screen.
    Escape();
    EXPECT_FALSE(state().m_bCapturing);
    EXPECT_EQ(profile().GetKeyBinding(5), 32);
    EXPECT_EQ(Screen(), 32) << "the first release only cancels";
    EXPECT_TRUE(sound().IsPlayingForSound(330));
    // The reset does not save; leaving does.
    profile().SetKeyBinding(5, 'N');
    // Saving N first gives the stored profile a value different from the default, which makes it
    // visible whether the reset or the leaving writes to it.
    game().GetSaveManager()->Save();
    kit.RunFrames(1, 33);
    // Action 12 has no row of its own in the cases above, so it is changed by hand to show that
    // the reset restores the fixed actions too.
    profile().SetKeyBinding(12, 'X');
    Click(keysDefaults);
    EXPECT_EQ(profile().GetKeyBinding(5), 32);
    // The layout's own key for the alternate accelerator.
    EXPECT_EQ(profile().GetKeyBinding(12), platform::KeyboardLayoutIsFrench() ? 90 : 87);
    EXPECT_EQ(Stored().GetKeyBinding(5), 'N') << "the reset is not saved";
    // With no capture running the same key now leaves for screen 31, and that is when the defaults
    // reach the stored profile: N before, 32 after.
    Escape();
    EXPECT_EQ(Requested(), 31);
    EXPECT_EQ(Stored().GetKeyBinding(5), 32) << "leaving saved the reset bindings";
}

// ---- gamepad bindings ----

class GamepadTest : public FrontEndStatesTest {
protected:
    void SetUp() override {
        FrontEndStatesTest::SetUp();
        GS_IGM::ResetGamepadBindings(profile());
        Open(33, {5, 11, 14, 16});
    }
    // Row of an action.
    static int RowOf(int action) {
        // The rows are searched for the action because their order on the page differs from the
        // action numbers.
        for (int r = 0; r < GS_ControlsGamepad::kRows; ++r)
            if (GS_IGM::kPadRowActions[r] == action) return r;
        // No row has this index, so callers may pass only actions that are on the page.
        return -1;
    }
    void Bind(int action, int input) {
        Click(padRows[RowOf(action)]);
        // PadPress already runs one frame; the second lets the row settle before its binding or
        // icon is read.
        PadPress(input);
        kit.RunFrames(1, 33);
    }
    GS_ControlsGamepad& state() { return *dynamic_cast<GS_ControlsGamepad*>(Top()); }
};

// The count starts at zero in SetUp, so 1 means that opening the screen reset the poller exactly
// once.
TEST_F(GamepadTest, EnteringResetsThePoller) { EXPECT_EQ(g_pad.resets, 1); }

TEST_F(GamepadTest, CapturedInputsSettleTheirConflicts) {
    struct Case {
        const char* what;
        int action, input;
        std::vector<std::pair<int, int>> bindings;
    };
    // Actions 10 and 12 may share an input, while another action takes it from both. Unlike on the
    // keyboard, an action that loses its input is left at -1.
    const Case cases[] = {
        {"button 5 on 12 while 10 holds it: both keep it", 12, 5, {{12, 5}, {10, 5}}},
        {"button 5 on 0: 10 and 12 lose it", 0, 5, {{0, 5}, {10, -1}, {12, -1}}},
        {"a diagonal is stored", 3, 13, {{3, 13}}},
        {"button 9 is stored", 7, 9, {{7, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GS_IGM::ResetGamepadBindings(profile());
        Bind(c.action, c.input);
        for (const auto& [action, input] : c.bindings) EXPECT_EQ(profile().GetGamepadBinding(action), input) << action;
        EXPECT_FALSE(state().m_bCapturing);
    }
    // The last case leaves action 7 on button 9, which falls back to frame 332. Action 0 was reset
    // before that case, so its icon is again the one for input 1.
    EXPECT_EQ(padIcons[RowOf(7)].GetFrame(), 332) << "button 9 has no picture";
    EXPECT_EQ(padIcons[RowOf(0)].GetFrame(), GamepadInputToIconFrame(1));
}

TEST_F(GamepadTest, ArmingWaitsForANewPressAndShowsTheWaitingIcon) {
    // The button is already down when the row is clicked, so arming has to clear it. Otherwise
    // action 0 would take input 3 in the next frame instead of keeping 1.
    g_pad.pressed = true;
    g_pad.button = 3;
    Click(padRows[RowOf(0)]);
    EXPECT_EQ(padIcons[RowOf(0)].GetFrame(), GS_ControlsGamepad::kArmedIcon);
    EXPECT_EQ(padCaptions[RowOf(0)].GetFrame(), 305);
    kit.RunFrames(2, 33);
    EXPECT_EQ(profile().GetGamepadBinding(0), 1) << "the press before the click does not count";
    EXPECT_TRUE(state().m_bCapturing);
}

TEST_F(GamepadTest, TheControllersBackButtonStoresNothingAndTheBackKeyCancels) {
    Click(padRows[RowOf(0)]);
    // Input 8 is ignored and the row stays armed, because the same button also arrives as a back
    // key, and that is what ends the capture.
    PadPress(8);
    kit.RunFrames(1, 33);
    EXPECT_EQ(profile().GetGamepadBinding(0), 1);
    EXPECT_TRUE(state().m_bCapturing) << "the back key that follows cancels";
    Escape();
    EXPECT_EQ(Screen(), 33);
    EXPECT_FALSE(state().m_bCapturing);
    // Cancelling replaces the waiting icon with that of the binding that was kept.
    EXPECT_EQ(padIcons[RowOf(0)].GetFrame(), GamepadInputToIconFrame(1));
    Escape();
    EXPECT_EQ(Requested(), 31);
}

TEST_F(GamepadTest, ResetSavesAndLeavingDoesNot) {
    // This stores the defaults, so a stored 0 for action 7 after leaving proves that the new 6
    // stayed in memory only.
    game().GetSaveManager()->Save();
    Bind(7, 6);
    EXPECT_EQ(profile().GetGamepadBinding(7), 6);
    Click(padBack);
    EXPECT_EQ(Requested(), 31);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Stored().GetGamepadBinding(7), 0) << "leaving does not save";
    Open(33, {5, 11, 14, 16});
    profile().SetGamepadBinding(2, 11);
    // The rule is the reverse of the keyboard screen's: here the reset itself writes the profile,
    // without waiting for the screen to be left.
    Click(padDefaults);
    EXPECT_EQ(Stored().GetGamepadBinding(2), 16) << "the reset saved";
    EXPECT_EQ(Stored().GetGamepadBinding(7), 0);
}

// ---- language ----

// The flags are laid out from a sprite row the menus load, one that holds
// every flag's three frames.
TEST_F(FrontEndStatesTest, TheFlagsComeFromTheMenusLanguageSprites) {
    Open(34, {5, 11, 18});
    for (int n = 0; n < GS_Language::kLanguages; ++n) {
        Sprite* sprite = menus->GetSpriteForSet(flags[n].GetLayoutRow());
        ASSERT_NE(sprite, nullptr) << "flag " << n << " row " << flags[n].GetLayoutRow();
        // Flag n uses frames 3n to 3n + 2, so the count has to exceed the last of them: flag 4
        // ends at frame 14 and needs at least 15 frames.
        EXPECT_GT(sprite->GetFrameCount(), 3 * n + 2) << "flag " << n;
    }
}

TEST_F(FrontEndStatesTest, FlagsSwitchTheLanguageAndTheKeysThatMoveWithTheLayout) {
    Open(34, {5, 11, 18});
    // R is set by hand so that both outcomes can be seen: the first flag clicked leaves it alone
    // and the next one replaces it with C.
    profile().SetKeyBinding(9, 'R');
    // Languages are numbered from 1 and flags from 0, so flags[1] chooses language 2.
    Click(flags[1]);
    EXPECT_EQ(GetTextManager()->GetLanguage(), 2);
    EXPECT_EQ(profile().GetKeyBinding(12), 'Z');
    EXPECT_EQ(profile().GetKeyBinding(14), 'Q');
    EXPECT_EQ(profile().GetKeyBinding(9), 'R') << "French leaves the rewind key";
    EXPECT_EQ(Stored().GetLanguage(), 2) << "the language is saved";
    Click(flags[2]);
    EXPECT_EQ(GetTextManager()->GetLanguage(), 3);
    EXPECT_EQ(profile().GetKeyBinding(12), 'W');
    EXPECT_EQ(profile().GetKeyBinding(14), 'A');
    EXPECT_EQ(profile().GetKeyBinding(9), 'C');
    EXPECT_EQ(Stored().GetLanguage(), 3);
    EXPECT_EQ(Screen(), 34) << "the page stays open until back";
    EXPECT_EQ(Page(), 18);
}

TEST_F(FrontEndStatesTest, ChoosingALanguageRedrawsTheShownPagesOnce) {
    Open(34, {5, 11, 18});
    kit.RunFrames(1, 33);
    ASSERT_FALSE(menus->GetRedrawPages());
    flags[4].fire = true;
    // The state is updated directly, since a whole frame would also draw the pages and clear the
    // mark before it could be checked.
    Top()->Update(33);
    // The flag is released before the next frame, or it would choose the language again and ask
    // for another redraw.
    flags[4].fire = false;
    EXPECT_TRUE(menus->GetRedrawPages()) << "the pages redraw with the new sprites";
    kit.RunFrames(1, 33);
    EXPECT_FALSE(menus->GetRedrawPages()) << "once";
}

TEST_F(FrontEndStatesTest, AForcedLanguageChoiceRefusesBackAndLeavesAfterTheFlag) {
    // Marks the choice as still to be made. Until a flag clears it, both ways back are refused,
    // although Escape still plays its sound.
    profile().languageUnknown = 1;
    Open(34, {5, 11, 18});
    Escape();
    EXPECT_TRUE(sound().IsPlayingForSound(330));
    Click(languageBack);
    EXPECT_EQ(Page(), 18);
    EXPECT_EQ(Screen(), 34) << "back is refused while the choice is pending";
    Click(flags[3]);
    EXPECT_EQ(profile().languageUnknown, 0);
    EXPECT_EQ(GetTextManager()->GetLanguage(), 4);
    // Nothing is clicked here: a forced choice closes the page by itself, whereas a choice made
    // from the menu waits for back.
    kit.RunFrames(2, 33);
    EXPECT_EQ(Page(), 11);
    EXPECT_EQ(Screen(), 6);
}

TEST_F(FrontEndStatesTest, LeavingTheLanguagePageForAnotherPageKeepsTheState) {
    Open(34, {5, 6, 18});
    Click(languageBack);
    EXPECT_EQ(Page(), 6);
    // Back always removes the language page, but screen 6 is asked for only when page 11 is then
    // on top; with page 6 below, the request stays at 34.
    EXPECT_EQ(Requested(), 34);
    Open(34, {5, 11, 18});
    Escape();
    EXPECT_EQ(Page(), 11);
    EXPECT_EQ(Requested(), 6);
}

// ---- about ----

TEST_F(FrontEndStatesTest, AboutLeavesToTheMainMenuByEscapeOrBack) {
    // The back button first, before any sound of this run played.
    Open(35, {5, 19, 20});
    Click(aboutBack);
    EXPECT_FALSE(sound().IsPlayingForSound(330)) << "the back button plays its own sound";
    EXPECT_EQ(Requested(), 6);
    EXPECT_EQ(Page(), 19);
    // The requested change is carried out by this frame, so the second visit really enters the
    // state again.
    kit.RunFrames(1, 33);
    Open(35, {5, 19, 20});
    Escape();
    EXPECT_TRUE(sound().IsPlayingForSound(330));
    EXPECT_EQ(Requested(), 6);
    EXPECT_EQ(Page(), 19);
}

TEST_F(FrontEndStatesTest, AboutInKoreanShowsItsTableWhileOpen) {
    // The table's sheet has to exist among the resources before the state opens, because the state
    // loads it on entering.
    testsupport::WriteFontSheet(kit.resources(), "kr_about_table");
    SpriteManager* sprites = game().GetSpriteManager();
    GetTextManager()->SetLanguage(9);
    Open(35, {5, 19, 20});
    auto* about = dynamic_cast<GS_About*>(Top());
    ASSERT_NE(about, nullptr);
    EXPECT_NE(about->m_pKoreanTable, nullptr);
    EXPECT_EQ(about->m_pKoreanTable, sprites->FindSprite(GS_About::kKoreanTable));
    Escape();
    kit.RunFrames(1, 33);
    EXPECT_EQ(Screen(), 6);
    EXPECT_EQ(sprites->FindSprite(GS_About::kKoreanTable), nullptr);
    // The pointer is cleared together with the unloaded sprite, so the next visit cannot use a
    // sprite that is gone.
    EXPECT_EQ(about->m_pKoreanTable, nullptr);
    // In another language nothing is loaded, and leaving unloads by name.
    GetTextManager()->SetLanguage(1);
    Open(35, {5, 19, 20});
    EXPECT_EQ(about->m_pKoreanTable, nullptr);
}

// ---- controls menu ----

TEST_F(FrontEndStatesTest, ControlsMenuGoesBackByThePageBelowIt) {
    struct Case {
        int below;
        int page;    // the page afterwards
        int screen;  // the screen asked for
    };
    // Pages 11, 32 and 43 are returned to as they are, each with a screen of its own. From 12, 13,
    // 15 and 16 the menu goes on down to page 11 and asks for screen 28. Page 6 has no way back,
    // so page 14 and screen 31 stay.
    for (const Case c : {Case{11, 11, 6}, Case{12, 11, 28}, Case{13, 11, 28}, Case{15, 11, 28}, Case{16, 11, 28},
                         Case{32, 32, 20}, Case{43, 43, 11}, Case{6, 14, 31}}) {
        SCOPED_TRACE(c.below);
        Open(31, {5, c.below, 14});
        Click(controlsBack);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(Requested(), c.screen);
        // Each case needs fresh menus, as going back has changed the page stack and asked for
        // another screen.
        OpenMenus();
    }
}

TEST_F(FrontEndStatesTest, ControlsMenuEscapeWaitsForHalfASecondOfUpdates) {
    Open(31, {5, 11, 14});
    kit.app().ResetElapsedCounter();
    Escape();
    EXPECT_TRUE(sound().IsPlayingForSound(330));
    EXPECT_EQ(Requested(), 31) << "66 ms of updates";
    // These 13 frames add 429 ms to the first 66, which makes 495; the updates of the second
    // Escape then pass the 500 ms.
    kit.RunFrames(13, 33);
    Escape();
    EXPECT_EQ(Requested(), 6);
    EXPECT_EQ(kit.app().GetElapsedCounter(), 0) << "going back clears the counter";
}

TEST_F(FrontEndStatesTest, ControlsMenuOpensTheBindingScreens) {
    Open(31, {5, 11, 14});
    Click(controlsKeyboard);
    EXPECT_EQ(Page(), 15);
    EXPECT_EQ(Requested(), 32);
    // The first click has already moved on to the keyboard page, so the menus are built again
    // before the other button is tried.
    OpenMenus();
    Open(31, {5, 11, 14});
    Click(controlsGamepad);
    EXPECT_EQ(Page(), 16);
    EXPECT_EQ(Requested(), 33);
}

TEST_F(FrontEndStatesTest, ControlsMenuInOnlinePlayShowsTheClosedLobbyAndLeavesIt) {
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(GetOnlineServices(), nullptr);
    // The network is up: only the lobby closes.
    Reachability::sharedReachability().SetInterfaceLister([] {
        return std::vector<NetworkInterface>{NetworkInterface{"wlan0", 0x1 | 0x40, 2}};
    });
    for (const int mode : {kRoomCreated, kRoomJoined}) {
        SCOPED_TRACE(mode);
        auto lobby = std::make_unique<CLobbySkin>(FriendNameList(), "lobby", "account", 1, 1);
        lobby->JoinPredefinedLobby("", "", 4, {});
        // The lobby is first put in the state that awaits the answer, and the matching callback
        // then reports success, so it ends up as the room's creator or as a guest.
        lobby->SetLobbyState(mode == kRoomCreated ? kLobbyCreating : kLobbyJoining, kLobbyIdle);
        if (mode == kRoomCreated)
            lobby->OnMPCreateLobby(nullptr);
        else
            lobby->OnMPJoinLobby(nullptr);
        // The services get a plain pointer while the test keeps ownership, so the old lobby must
        // be back in place before this one is destroyed at the end of the pass.
        GetOnlineServices()->m_lobbySkin = lobby.get();
        mp->m_bOnlineMode = true;
        mp->m_bReturnToLobby = true;
        Open(31, {5, 11, 14});
        // An invitation the application has already taken up.
        g_invitation.state = 2;
        lobby->SetLobbyState(3, kLobbyIdle);
        kit.RunFrames(1, 33);
        auto* controls = dynamic_cast<GS_Controls*>(Top());
        ASSERT_NE(controls, nullptr);
        EXPECT_TRUE(controls->m_bOnlineErrorShown);
        EXPECT_EQ(messageBoxText.GetStringId(), 0x5004A);
        EXPECT_EQ(Page(), 38);
        // Nothing else runs while the message is up.
        Click(controlsKeyboard);
        // Without the message the button would have asked for screen 32.
        EXPECT_EQ(Requested(), 31);
        Click(messageBoxBack);
        // The way out depends on the part played: a room's creator returns to screen 9, a guest to
        // screen 19.
        EXPECT_EQ(Requested(), mode == kRoomCreated ? 9 : 19);
        EXPECT_EQ(lobby->GetLobbyState(), 18);
        EXPECT_FALSE(mp->m_bReturnToLobby);
        EXPECT_EQ(g_invitation.state, 0);
        // This comes before OpenMenus, which would otherwise remember the test's lobby as the one
        // to restore.
        GetOnlineServices()->m_lobbySkin = savedLobby;
        mp->m_bOnlineMode = false;
        OpenMenus();
    }
}

// ---- connection lost ----

class ConnectionLostTest : public FrontEndStatesTest {
protected:
    void SetUp() override {
        FrontEndStatesTest::SetUp();
        LoadSampleTrack();
        // A loaded race must be running, because the notice freezes the scene beneath it.
        GoTo(52, true);
    }
};

TEST_F(ConnectionLostTest, TheRaceFreezesAndOkEndsTheMultiplayerGame) {
    MpManager* mp = MpManager::GetInstance();
    for (const bool online : {false, true}) {
        SCOPED_TRACE(online);
        auto lobby = std::make_unique<CLobbySkin>(FriendNameList(), "lobby", "account", 1, 1);
        GetOnlineServices()->m_lobbySkin = lobby.get();
        // State 2 is the starting point for both passes: the local game must leave it untouched,
        // while the online one moves it to 18.
        lobby->SetLobbyState(2, kLobbyIdle);
        mp->m_bOnlineMode = online;
        mp->m_bReturnToLobby = online;
        // The test does not delete this object: it is handed to the manager, whose disconnect is
        // expected to leave the pointer null.
        auto* comms = new Comms(mp);
        comms->m_connectionType = Comms::kBluetooth;
        mp->m_pComms = comms;
        GoTo(77);
        ASSERT_TRUE(Top()->IsNamed("GS_ConnectionLost"));
        EXPECT_TRUE(game().GetScene()->IsFrozen());
        EXPECT_TRUE(sound().IsPlayingForSound(339));
        EXPECT_EQ(lobby->GetLobbyState(), online ? 18 : 2) << "only an online race leaves the lobby";
        EXPECT_FALSE(mp->m_bOnlineMode);
        EXPECT_FALSE(mp->m_bReturnToLobby);
        // Setting the state back makes a second leave visible: if the updates left the lobby
        // again, it would return to 18.
        lobby->SetLobbyState(2, kLobbyIdle);
        kit.RunFrames(2, 33);
        EXPECT_EQ(lobby->GetLobbyState(), 2) << "the lobby is left once";
        Escape();
        kit.RunFrames(1, 33);
        EXPECT_EQ(Screen(), 4);
        // The scene may be gone by now or may have been replaced, and both are accepted as long as
        // no frozen one remains.
        EXPECT_FALSE(game().GetScene() && game().GetScene()->IsFrozen());
        EXPECT_EQ(mp->m_pComms, nullptr) << "the multiplayer game is disconnected";
        GetOnlineServices()->m_lobbySkin = savedLobby;
        // Confirming the notice ended the race, so the online pass needs the track and screen 52
        // again.
        LoadSampleTrack();
        GoTo(52, true);
    }
}

// ---- outro ----

TEST(OutroKindTest, TheCareerSlotAndTheLastChapterChooseTheStoryboard) {
    // The four medals of the last chapter, where 0 means that an event has none yet.
    const unsigned char all[4] = {1, 2, 3, 1};
    const unsigned char three[4] = {1, 2, 0, 1};
    struct Case {
        int slot;
        bool seen;
        const unsigned char* medals;
        int kind;
    };
    // The kind is the slot divided by 5 and held between 0 and 9: 20 gives 4, 60 gives 9 and -1
    // gives 0. Kind 10, the final ending, replaces 9 for slots 46 to 49 when it has not been seen
    // and all four medals are there; slot 45 stays at 9.
    for (const Case c : {Case{20, false, all, 4}, Case{0, false, all, 0}, Case{49, false, all, 10},
                         Case{46, false, all, 10}, Case{49, true, all, 9}, Case{49, false, three, 9},
                         Case{45, false, all, 9}, Case{60, true, all, 9}, Case{-1, false, all, 0}})
        EXPECT_EQ(GS_Outro::ChooseKind(c.slot, c.seen, c.medals), c.kind) << c.slot << " " << c.seen;
}

class OutroTest : public FrontEndStatesTest {
protected:
    // The outro entered as the debriefing leaves it: without menus.
    void EnterOutro(int slot) {
        // The original widgets go back while their screens still exist, as the menus are destroyed
        // two lines below.
        Unwire();
        // The slot is set before the state is entered, because the storyboard is chosen on
        // entering.
        game().SetCareerSlot(slot);
        game().DestroyMenuManager();
        GoTo(45);
        ASSERT_TRUE(Top()->IsNamed("GS_Outro"));
        // The old pointer died with the menu manager, so it is fetched again from the game, and
        // the storyboard with it.
        menus = game().GetMenuManager();
        ASSERT_NE(menus, nullptr) << "the outro builds the in-game pages again";
        ASSERT_NE(menus->GetInGameScreens(), nullptr);
        storyboard = menus->GetInGameScreens()->m_outroStoryboard;
        ASSERT_NE(storyboard, nullptr);
        menus->GetInGameScreens()->m_outroContinue = &continueButton;
    }
    int Pans() {
        int pans = 0;
        for (const auto& event : storyboard->GetEvents()) pans += event.kind == MenuStoryboard::kPan;
        return pans;
    }
    // Belongs to the in-game pages, so it is good only until the menus are destroyed, and
    // EnterOutro fetches it anew.
    MenuStoryboard* storyboard = nullptr;
    ClickButton continueButton;
};

TEST_F(OutroTest, AChapterOutroPlaysItsStoryboardOverTheOutroMusic) {
    EnterOutro(20);
    EXPECT_EQ(sound().GetMusicId(), GS_Outro::kOutroMusic);
    // A storyboard's index is its kind plus 10: slot 20 is kind 4 and plays 14.
    EXPECT_EQ(storyboard->GetStoryboardIndex(), 14);
    EXPECT_EQ(storyboard->GetBubbles().size(), 3u);
    // The loop below checks nothing when there is no pan, so their number is settled first.
    ASSERT_EQ(Pans(), 1);
    for (const auto& event : storyboard->GetEvents())
        if (event.kind == MenuStoryboard::kPan) EXPECT_FLOAT_EQ(event.time, 10.0f);
    EXPECT_NE(game().GetSpriteManager()->FindSprite("Sprites/2D_menu_elements.bsprite"), nullptr);
}

TEST_F(OutroTest, TheFinalEndingPlaysOnceAfterTheLastChapter) {
    // Any medal above 0 will do. All four are needed, or slot 49 would play the ordinary kind 9.
    for (int e = 46; e <= 49; ++e) profile().medals[e] = 2;
    EnterOutro(49);
    EXPECT_EQ(storyboard->GetStoryboardIndex(), 20);
    EXPECT_EQ(storyboard->GetBubbles().size(), 1u);
    EXPECT_EQ(Stored().oneTimeFlags[GS_Outro::kFinalEndingSeenFlag], 1) << "the seen byte is saved";
    Click(continueButton);
    EXPECT_EQ(Screen(), 4);
    EnterOutro(49);
    // The medals are unchanged, so only the seen flag can turn kind 10 back into kind 9, from
    // storyboard 20 to 19.
    EXPECT_EQ(storyboard->GetStoryboardIndex(), 19);
}

TEST_F(OutroTest, ContinueStopsTheVoicesAndReachesTheMenuLoaderInTheSameUpdate) {
    // The voice's sound must be loaded before the storyboard starts it, or there would be nothing
    // to hear stop.
    game().GetSoundManager()->LoadSound(422);
    EnterOutro(0);
    // The storyboard's own clock (its page is not shown here).
    for (int i = 0; i < 40 && storyboard->GetVoiceCount() == 0; ++i) storyboard->Update(100);
    ASSERT_GT(storyboard->GetVoiceCount(), 0u);
    ASSERT_TRUE(sound().IsPlayingForSound(422));
    continueButton.fire = true;
    // One direct update, without the rest of a frame, shows that the change of screen does not
    // wait for the next one.
    Top()->Update(33);
    continueButton.fire = false;
    EXPECT_EQ(Screen(), 4) << "applied within the update";
    EXPECT_EQ(ChapterClosedFlag, 1);
    // From here on the menus and the storyboard no longer exist, so the test must not touch either
    // pointer again.
    EXPECT_EQ(game().GetMenuManager(), nullptr);
    // Stopped within the update, without a fade: the mixer thread ends the
    // voice at its next block, if it had started it already.
    for (int i = 0; i < 30 && sound().IsPlayingForSound(422); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(sound().IsPlayingForSound(422)) << "the voices stop at once";
}

TEST_F(OutroTest, KindSevensSecondPanFollowsItsCaptionAtNineteenSeconds) {
    EnterOutro(35);
    // Slot 35 is kind 7, which plays storyboard 17.
    EXPECT_EQ(storyboard->GetStoryboardIndex(), 17);
    // The storyboard's own clock (its page is not shown here).
    int steps = 0;
    while (steps++ < 600 && !storyboard->GetBubbles()[5].shown) storyboard->Update(100);
    // The loop gives up after 600 steps of 100 ms, a minute of the storyboard's clock, so a
    // caption that never comes fails here instead of hanging the test.
    ASSERT_TRUE(storyboard->GetBubbles()[5].shown);
    EXPECT_EQ(storyboard->GetState(), MenuStoryboard::kPanning) << "the pan listed at 12.0 s runs at once";
    EXPECT_FLOAT_EQ(storyboard->GetCurrentPanel(), 3.0f);
    // The caption after it is still hidden, so the pan starts with the sixth caption and not
    // later.
    EXPECT_FALSE(storyboard->GetBubbles()[6].shown);
}

} // namespace
