// The main-menu state on the real game: the career texts, the way on from
// screen 5 (and back into the multiplayer menus), the button pages' actions,
// Escape, the return to a closed chapter and the hidden tap sequence.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/NetworkSettings.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "MenuStatesTestSupport.h"
#include "StatesTestSupport.h"
#include "application/Application.h"
#include "application/GameUtils.h"
#include "application/ShellCalls.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "sound/SoundManager.h"
#include "states/GameStateHandler.h"
#include "states/MenuMainOptions.h"
#include "states/MenuMainState.h"
#include "profile/ProfileSeams.h"
#include "ui/TextManager.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace statestest;

namespace {

// A list whose tap and second tap of the selected cell the test decides.
class TapList : public MenuList {
public:
    TapList() : MenuList(nullptr, -1, 13) {}
    // Both answers come from the test's own flags and not from touches, so a tap lasts as long as
    // its flag is set. Whoever sets one must clear it after the frame that should see it, as
    // TapCell does.
    bool WasTapped() const override { return tapped; }
    bool WasReselected() const override { return reselected; }
    // Rows are appended, so a second call makes the list longer and does not replace what is
    // there. The first row ends up selected.
    void Fill(std::initializer_list<int> values) {
        for (int value : values) {
            auto* row = new MenuListRow();
            row->AddText("cell", 0, 0, 0, 0, 1.0f, -1);
            // The value tells the page what the row stands for, apart from its position: the
            // fixtures below pass track ids 1 to 3, chapter numbers 0 to 2 and the race types'
            // text ids 0x4004A to 0x4004E.
            row->SetValue(value);
            AddEntry(row);
        }
        SetSelectedIndex(0);
    }
    bool tapped = false;
    bool reselected = false;
};
// A scroll text that keeps the last own text it was given.
class HintText : public MenuScrollText {
public:
    HintText() : MenuScrollText(nullptr, -1, 11) {}
    // The base class still receives the text, so the widget behaves as usual. A null pointer is
    // recorded as the empty string, which keeps the comparison with shown simple.
    void SetString(const char* text) override {
        MenuScrollText::SetString(text);
        shown = text ? text : "";
    }
    // Starting with a word and not with an empty string lets a test tell a hint that was cleared
    // from one that was never written: a check for an empty hint fails if the page did not call
    // SetString.
    std::string shown = "unset";
};

TEST(MainMenuTextsTest, CareerLinesAndHints) {
    struct Medal {
        int medal;
        const char* line;
    };
    // The stars are 4 minus the medal, so medal 1 gives 3/3 and medal 3 gives 1/3. Medal 0 means
    // none and must not go through that sum, which would give 4; a value past 3 gives 0/3 too.
    for (const Medal m : {Medal{1, "Medal 3/3"}, Medal{2, "Medal 2/3"}, Medal{3, "Medal 1/3"}, Medal{0, "Medal 0/3"},
                          Medal{4, "Medal 0/3"}})
        EXPECT_EQ(mainmenu::MedalLine("Medal", m.medal), m.line) << m.medal;
    EXPECT_EQ(mainmenu::FameLine("Fame", 8), "Fame 8/12");
    EXPECT_EQ(mainmenu::CompletionLabel("Career", 45), "Career 45%");
    // A missing label counts as empty, but the space in front of the number stays.
    EXPECT_EQ(mainmenu::CompletionLabel(nullptr, 0), " 0%");
    // Both places of the fame mark are filled in, not just the first. The 7 is the function's own
    // number, the 3 is the argument; a null pattern in the next check gives an empty hint.
    EXPECT_EQ(mainmenu::UnlockHint("Reach %fame fame in chapter %chapter (%fame!)", 3),
              "Reach 7 fame in chapter 3 (7!)");
    EXPECT_EQ(mainmenu::UnlockHint(nullptr, 3), "");
    struct Language {
        int game, page;
    };
    // Game languages 1 to 7 map to the number below them, 8 stays 8 and 9 becomes 7, so the last
    // two are not in order. Language 0 and a number past the list, such as 10, end on page
    // language 0.
    for (const Language l : {Language{0, 0}, Language{1, 0}, Language{2, 1}, Language{3, 2}, Language{4, 3},
                             Language{5, 4}, Language{6, 5}, Language{7, 6}, Language{8, 8}, Language{9, 7},
                             Language{10, 0}})
        EXPECT_EQ(mainmenu::AccountPageLanguage(l.game), l.page) << l.game;
}

class MenuMainTest : public MenuStatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        // These flags and the tap step are not members of a game object, so a value left by an
        // earlier case would steer the first screen opened here. They are cleared before Fresh
        // opens the menus.
        MultiplayerReturnFlag = 0;
        CareerReturnFlag = 0;
        ChapterClosedFlag = 0;
        GS_MenuMain::s_tapStep = 0;
        // The mode switches and the lobby pointer are remembered because the test of screen 5
        // overwrites them. The order in the array is local, Wi-Fi, online, and TearDown reads it
        // back in the same order.
        if (MpManager* mp = MpManager::GetInstance())
            saved = {mp->m_bLocalMode, mp->m_bWifiMode, mp->m_bOnlineMode};
        if (OnlineServices* online = GetOnlineServices()) savedLobby = online->m_lobbySkin;
        SetWifi(false);
        Fresh();
        // The log is read once and dropped, so that the calls made while the menus were opening do
        // not count in a test's own checks.
        Take();
    }
    void TearDown() override {
        // The page members point at widgets that belong to this fixture. They are taken out first,
        // while the menus still exist, so that the teardown further down does not meet them.
        Unwire();
        Reachability::sharedReachability().SetInterfaceLister({});
        if (MpManager* mp = MpManager::GetInstance()) {
            mp->m_bLocalMode = saved[0];
            mp->m_bWifiMode = saved[1];
            mp->m_bOnlineMode = saved[2];
        }
        if (OnlineServices* online = GetOnlineServices()) online->m_lobbySkin = savedLobby;
        MultiplayerReturnFlag = 0;
        ChapterClosedFlag = 0;
        g_invitation.state = 0;
        GS_MenuMain::s_tapStep = 0;
        game().SetTutorialActive(false);
        game().SetStatusLight(false);
        game().SetPerformanceOverlay(false);
        MenuStatesTest::TearDown();
    }
    // Back on screen 6 of this state with the front-end pages on the main
    // page and the test's widgets in the screen container (a screen that
    // changes the scene brings new menus).
    void Fresh() {
        OpenFrontEnd({3, 4, 5, 6, 7, 8, 9, 10, 17, 19, 20, 25, 44, 46});
        // A fatal assertion inside a helper ends that helper but not its caller. Without this
        // check the wiring below would go on with menus that were not opened.
        if (HasFatalFailure()) return;
        Wire();
        Stack({5});
    }
    // Being virtual, this reaches a derived fixture's override even when Fresh is called from this
    // class's SetUp, that is before the derived SetUp has filled its lists. An override calls this
    // version first, because it begins the wiring, and adds its own widgets after it.
    virtual void Wire() {
        BeginWiring();
        FrontEndMenuScreens& s = screens();
        Put(s.m_confirmText, &confirmText);
        Put(s.m_confirmYes, &confirmYes);
        Put(s.m_confirmNo, &confirmNo);
        Put(s.m_messageText, &messageText);
        Put(s.m_messageBack, &messageBack);
        Put(s.m_mainTracks, &mainTracks);
        Put(s.m_mainCareer, &mainCareer);
        Put(s.m_mainMultiplayer, &mainMultiplayer);
        Put(s.m_mainQzp, &mainQzp);
        Put(s.m_mainQuit, &mainQuit);
        Put(s.m_mainOnline, &mainOnline);
        Put(s.m_mainInfo, &mainInfo);
        Put(s.m_lessonsBack, &lessonsBack);
        // The array order is whole tutorial, then masks 1, 8, 2 and 4. The masks table in the
        // lesson test is indexed the same way, so the two must be changed together.
        Put(s.m_lessonsAll, &lessons[0]);
        Put(s.m_lessonsMask1, &lessons[1]);
        Put(s.m_lessonsMask8, &lessons[2]);
        Put(s.m_lessonsMask2, &lessons[3]);
        Put(s.m_lessonsMask4, &lessons[4]);
        Put(s.m_lessonsRace, &lessonsRace);
        Put(s.m_extrasAbout, &extrasAbout);
        Put(s.m_extrasWebLink, &extrasWebLink);
        Put(s.m_extrasBack, &extrasBack);
        Put(s.m_tutorialOfferBack, &offerBack);
        Put(s.m_tutorialOfferPlay, &offerPlay);
        Put(s.m_tutorialOfferSkip, &offerSkip);
        Put(s.m_storyboard, &storyboard);
    }
    // One frame in which the list's cell is tapped (a second time: again).
    template <class List>
    void TapCell(List& list, int index, bool again) {
        // The cell is selected before the tap is reported, because the page acts on the list's
        // selected index. The flags hold for one frame of 33 ms; left on, the next frame run by
        // the test would choose the cell again.
        list.SetSelectedIndex(index);
        list.tapped = true;
        list.reselected = again;
        kit.RunFrames(1, 33);
        list.tapped = false;
        list.reselected = false;
    }
    std::array<bool, 3> saved{};
    CLobbySkin* savedLobby = nullptr;
    MenuScrollText confirmText{nullptr, -1, 11};
    MenuScrollText messageText{nullptr, -1, 11};
    MenuStoryboard storyboard{nullptr, -1, 15};
    ClickSprite confirmYes, confirmNo, messageBack, mainQuit, mainOnline, mainInfo, lessonsBack, extrasWebLink,
        extrasBack, offerBack;
    ClickButton mainTracks, mainCareer, mainMultiplayer, mainQzp, lessonsRace, extrasAbout, offerPlay, offerSkip;
    ClickButton lessons[5];
};

// Each case sets up what a finished multiplayer race leaves behind, enters screen 5, runs one
// frame and looks at the screen then asked for. The car is checked as well, because a room's name
// carries one.
TEST_F(MenuMainTest, ScreenFiveLeadsOnToScreenSixOrBackIntoTheMultiplayerMenus) {
    struct Case {
        const char* what;
        bool flag, local, wifi, online;
        int roomMode;  // 0: no room
        const char* roomName;
        int pending, car;
    };
    // The first case has all three modes on and the flag off and still leads to screen 6, so the
    // flag decides before the modes do. In a room name the number before the bar is the car: "9|2"
    // gives 9, while "99|0", with no such row, and "x|y", with no number, leave the car at 3.
    const Case cases[] = {
        {"no return", false, true, true, true, 0, "", 6, 3},
        {"local Wi-Fi game", true, true, true, false, 0, "", 8, 3},
        {"local game elsewhere", true, false, false, false, 0, "", 7, 3},
        {"online, no room", true, false, false, true, 0, "", 16, 3},
        {"online, created room", true, false, false, true, kRoomCreated, "9|2", 9, 9},
        {"online, joined room", true, false, false, true, kRoomJoined, "12|0", 20, 12},
        {"online, room car not a row", true, false, false, true, kRoomJoined, "99|0", 20, 3},
        {"online, room name not numbers", true, false, false, true, kRoomCreated, "x|y", 9, 3},
    };
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(mp, nullptr);
    ASSERT_NE(GetOnlineServices(), nullptr);
    // The multiplayer screens it leads to watch the link from their first
    // frame on.
    SetWifi(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Car 3 is set beforehand so that the cases expecting 3 show that the room's name did not
        // touch the selection.
        game().SetRaceSetupValue(0, 3);
        mp->m_bLocalMode = c.local;
        mp->m_bWifiMode = c.wifi;
        mp->m_bOnlineMode = c.online;
        std::unique_ptr<CLobbySkin> lobby;
        if (c.roomMode) {
            lobby = std::make_unique<CLobbySkin>(FriendNameList(), "lobby", "account", 1, 1);
            lobby->JoinPredefinedLobby("", "", 4, {});
            // The lobby is led by hand through creating or joining a room: first the state that
            // waits for the answer, then the matching callback. After that a current room has to
            // exist, since the next step writes the case's name into it.
            lobby->SetLobbyState(c.roomMode == kRoomCreated ? kLobbyCreating : kLobbyJoining, kLobbyIdle);
            if (c.roomMode == kRoomCreated)
                lobby->OnMPCreateLobby(nullptr);
            else
                lobby->OnMPJoinLobby(nullptr);
            ASSERT_NE(lobby->GetCurrentRoom(), nullptr);
            lobby->GetCurrentRoom()->secondName = c.roomName;
        }
        GetOnlineServices()->m_lobbySkin = lobby.get();
        MultiplayerReturnFlag = c.flag ? 1 : 0;
        GoTo(5, true);
        ASSERT_TRUE(Top()->IsNamed("GS_MenuMain"));
        kit.RunFrames(1, 33);
        EXPECT_EQ(Requested(), c.pending);
        EXPECT_EQ(MultiplayerReturnFlag, 0) << "read once";
        EXPECT_EQ(game().GetSelectedCar(0), c.car);
        // The lobby object belongs to this pass of the loop and is destroyed at its end. The
        // services hold a plain pointer to it, so the saved one goes back first, before Fresh
        // opens the menus again.
        GetOnlineServices()->m_lobbySkin = savedLobby;
        Fresh();
    }
    // Back from a career race the way on is screen 6 as well (the page it
    // opens: CareerPagesTest).
    CareerReturnFlag = 1;
    GoTo(5, true);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Requested(), 6);
    CareerReturnFlag = 0;
}

TEST_F(MenuMainTest, MainPageButtons) {
    // Slot 7 is set beforehand so that the -1 checked below shows that the button cleared the
    // career event. The multiplayer button is tested in the same way.
    game().SetCareerSlot(7);
    Click(mainTracks);
    EXPECT_EQ(Page(), 44);
    EXPECT_EQ(Requested(), 25);
    EXPECT_EQ(game().GetCareerEventIndex(), -1);

    Stack({5});
    // The percentage is changed before the click because the button's label is built when the
    // chapter list opens. The check looks for the number part alone, as the word in front of it
    // depends on the language.
    profile().completionPercent = 45;
    Click(mainCareer);
    EXPECT_EQ(Page(), 6);
    EXPECT_TRUE(mainCareer.UsesOwnString());
    EXPECT_NE(mainCareer.GetOwnString().find(" 45%"), std::string::npos) << mainCareer.GetOwnString();

    Stack({5});
    game().SetCareerSlot(7);
    Click(mainMultiplayer);
    EXPECT_EQ(Page(), 25);
    EXPECT_EQ(menus->GetPreviousPageId(), 5) << "pushed";
    EXPECT_EQ(Requested(), 7);
    EXPECT_EQ(menus->GetMultiplayerChoice(), 0xFF);
    EXPECT_EQ(game().GetCareerEventIndex(), -1);

    // An invitation being handled replaces the page.
    Fresh();
    // Page 6 lies under the main page so that the two ways of opening page 25 can be told apart. A
    // push would leave 5 as the previous page, as the click above did; replacing the main page
    // leaves 6.
    Stack({6, 5});
    g_invitation.state = 2;
    kit.RunFrames(1, 33);
    g_invitation.state = 0;
    EXPECT_EQ(Page(), 25) << StackText() << " screen " << Screen() << " menus " << (menus == game().GetMenuManager());
    EXPECT_EQ(menus->GetPreviousPageId(), 6) << "replaced";

    Fresh();
    Click(mainInfo);
    EXPECT_EQ(Page(), 19) << StackText() << " screen " << Screen() << " menus " << (menus == game().GetMenuManager());
}

TEST_F(MenuMainTest, OnlineButtonsNeedWifiElseShowTheMessage) {
    Application& app = *Application::GetInstance();
    struct Case {
        bool wifi;
        bool qzp;
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << c.wifi << c.qzp);
        Fresh();
        Stack({5});
        SetWifi(c.wifi);
        // The counter must stand well above 100 before the click. Otherwise the later check for
        // less than 100 would pass even if the message did not restart the delay.
        app.AddElapsed(900);
        Take();
        if (c.qzp)
            Click(mainQzp);
        else
            Click(mainOnline);
        const auto log = Take();
        // Without Wi-Fi both buttons end in the same message page, and the shell is not asked for
        // anything. With it they part: one asks for screen 36, the other hands over to the shell.
        if (!c.wifi) {
            EXPECT_EQ(Page(), 4);
            EXPECT_EQ(messageText.GetStringId(), 0x5005B);
            EXPECT_LT(app.GetElapsedCounter(), 100) << "the message restarts the Escape delay";
            EXPECT_EQ(Count(log, "Shell.OpenQvLive 0"), 0);
        } else if (c.qzp) {
            EXPECT_EQ(Requested(), 36);
        } else {
            // The expected argument is worked out from the language the game runs in, so the check
            // holds for whichever language the run has chosen.
            EXPECT_EQ(Count(log, "Shell.OpenQvLive " + std::to_string(mainmenu::AccountPageLanguage(
                                                            GetTextManager()->GetLanguage()))),
                      1);
        }
    }
    // The message's back.
    Fresh();
    Stack({5, 4});
    Click(messageBack);
    EXPECT_EQ(Page(), 5);
}

TEST_F(MenuMainTest, QuitAsksFirstAndYesEndsTheGame) {
    Click(mainQuit);
    EXPECT_EQ(Page(), 3);
    EXPECT_EQ(confirmText.GetStringId(), 0xA000E);
    Click(confirmNo);
    EXPECT_EQ(Page(), 5);
    Take();
    // A question another state waits on is not the quit question.
    int answer = -1;
    // A result pointer that is not null means that another state waits for the answer, so Yes must
    // not end the game. It points at a local variable and has to be null again before this test
    // returns.
    screens().m_confirmResult = &answer;
    Click(mainQuit);
    Click(confirmYes);
    EXPECT_EQ(Count(Take(), "Shell.RequestQuit"), 0);
    screens().m_confirmResult = nullptr;
    // The question is not opened again in between: the same button on the same page quits as soon
    // as no other state is waiting for the answer.
    Click(confirmYes);
    EXPECT_EQ(Count(Take(), "Shell.RequestQuit"), 1);
}

TEST_F(MenuMainTest, TutorialButtonsStartTheirLessons) {
    // Only the whole tutorial answers the offer made before a career race.
    const int masks[5] = {15, 1, 8, 2, 4};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        Fresh();
        game().SetTutorialActive(false);
        profile().oneTimeFlags[0] = 0;
        // 0xF0 shares no bit with the five masks, so the check tells setting from adding: a button
        // that merely added its lessons would give 0xFF for the whole tutorial and not 15.
        GetTutorialState()->m_nLessonMask = 0xF0;
        Click(lessons[i]);
        EXPECT_EQ(GetTutorialState()->m_nLessonMask, masks[i]);
        EXPECT_TRUE(game().IsTutorialActive());
        EXPECT_EQ(Requested(), 46);
        EXPECT_EQ(profile().oneTimeFlags[0], i == 0 ? 1 : 0) << "the offer answered";
    }
    // The plain race of type 5, which opens the in-game tutorial.
    Fresh();
    game().SetTutorialActive(false);
    profile().oneTimeFlags[1] = 1;
    // Track 4, car 6 and the set flag are all different from what is expected afterwards, so the
    // zeros below show that the button itself chose the track and the car and cleared the flag.
    game().SetSelectedTrack(4);
    game().SetRaceSetupValue(0, 6);
    Click(lessonsRace);
    EXPECT_EQ(game().GetRaceType(), 5);
    EXPECT_EQ(game().GetSelectedTrack(), 0);
    EXPECT_EQ(game().GetSelectedCar(0), 0);
    EXPECT_EQ(profile().oneTimeFlags[1], 0);
    EXPECT_FALSE(game().IsTutorialActive());
    EXPECT_EQ(Requested(), 46);
    game().SetRaceType(0);
}

TEST_F(MenuMainTest, TheTutorialOfferIsAnsweredEitherWayAndBackFollowsThePage) {
    profile().oneTimeFlags[0] = 0;
    // Skipping counts as an answer too: the flag is set and the race's screen 46 is asked for, but
    // the tutorial stays off. Playing sets the same flag and turns on all four lessons, mask 15.
    Click(offerSkip);
    EXPECT_EQ(profile().oneTimeFlags[0], 1);
    EXPECT_FALSE(game().IsTutorialActive());
    EXPECT_EQ(Requested(), 46);

    Fresh();
    profile().oneTimeFlags[0] = 0;
    Click(offerPlay);
    EXPECT_EQ(profile().oneTimeFlags[0], 1);
    EXPECT_TRUE(game().IsTutorialActive());
    EXPECT_EQ(GetTutorialState()->m_nLessonMask, 15);
    game().SetTutorialActive(false);

    struct Case {
        int below, screen;
    };
    // Back takes page 46 away and asks for the screen that belongs to the page beneath it: 6 for
    // page 7, 39 for page 10 and 25 for page 44. The page alone would not be enough, as several
    // pages share this state.
    for (const Case c : {Case{7, 6}, Case{10, 39}, Case{44, 25}}) {
        SCOPED_TRACE(c.below);
        Fresh();
        GoTo(25, true);  // the track page's screen, of this state too
        Stack({c.below, 46});
        Click(offerBack);
        EXPECT_EQ(Page(), c.below);
        EXPECT_EQ(Requested(), c.screen);
    }
}

TEST_F(MenuMainTest, ExtrasPage) {
    Stack({5, 19});
    Click(extrasAbout);
    EXPECT_EQ(Page(), 20);
    EXPECT_EQ(Requested(), 35);

    // The social page's globe: with a network the shell is asked to open the
    // page (whatever page it holds); without, the player is told it cannot be
    // opened.
    struct Case {
        bool wifi;
        const char* url;
        bool opens;
    };
    for (const Case c : {Case{false, "https://social.example/drivon", false}, Case{true, "", true},
                         Case{true, "https://social.example/drivon", true}}) {
        SCOPED_TRACE(std::string(c.wifi ? "network, " : "no network, ") + (*c.url ? "a page" : "no page"));
        NetworkSettings settings;
        settings.socialPageUrl = c.url;
        SetNetworkSettings(settings);
        Fresh();
        SetWifi(c.wifi);
        Stack({5, 19});
        Take();
        Click(extrasWebLink);
        EXPECT_EQ(Count(Take(), "Shell.OpenSocialPageAndQuit"), c.opens ? 1 : 0);
        if (!c.opens) {
            EXPECT_EQ(Page(), 4);
            EXPECT_EQ(messageText.GetStringId(), 0x500BD);
        }
    }
    // These settings are held outside the fixture, so the default ones are put back here for the
    // tests that follow.
    SetNetworkSettings(NetworkSettings{});
    Stack({5, 19});
    Click(extrasBack);
    EXPECT_EQ(Page(), 5);
}

TEST_F(MenuMainTest, EscapeWaitsHalfASecondThenGoesBackOrAsksToQuit) {
    Application& app = *Application::GetInstance();
    // One Escape is a press and a release in separate frames, so that the next call counts as a
    // new press. The frames last 1 ms each and so add next to nothing to the half second being
    // measured.
    const auto escape = [&] {
        game().SetKeyState(1, keybits::kPause, 0);
        kit.RunFrames(1, 1);
        game().SetKeyState(0, keybits::kPause, 0);
        kit.RunFrames(1, 1);
    };
    app.ResetElapsedCounter();
    Stack({5, 7});
    escape();
    EXPECT_EQ(Page(), 7) << "too early";
    // 600 ms is past the half second, so the same key that was ignored a moment ago now goes back
    // one page.
    app.AddElapsed(600);
    escape();
    EXPECT_EQ(Page(), 5);
    app.AddElapsed(600);
    escape();
    EXPECT_EQ(Page(), 3) << "on the main page Escape asks to quit";
    EXPECT_EQ(confirmText.GetStringId(), 0xA000E);
}

TEST_F(MenuMainTest, ReturningFromAClosedChapter) {
    SoundManager& sound = *game().GetSoundManager();
    struct Case {
        const char* what;
        int mainMedal, sideMedal, fourthMedal, nextMainMedal;
        int page, storyboard, slot;
        int music;
    };
    // Chapter 2 (career slot 10): side medals 1 to 3 with gold, silver or
    // bronze give fame 9, 6 or 3 plus the fourth event's. The story page
    // starts its own music once it has entered.
    const Case cases[] = {
        {"fame 8 and a fourth medal: the next intro", 1, 2, 3, 0, 8, 3, -1, 587},
        {"fame 6: the chapter's events", 1, 2, 0, 0, 7, -1, -1, GS_MenuMain::kMenuMusic},
        {"next chapter already raced: the events", 1, 2, 3, 1, 7, -1, -1, GS_MenuMain::kMenuMusic},
        {"main race without a medal", 0, 2, 3, 0, 6, -1, 10, 576},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerProfile& p = profile();
        // The medals live in the profile and would carry over from the case before, so all of them
        // are cleared before this case's are written.
        std::fill(std::begin(p.medals), std::end(p.medals), std::uint8_t{0});
        // A chapter takes five slots in a row, its main race first and then its four side events.
        // Chapter 2 therefore has slots 10 to 14, and slot 15 is the main race of the next
        // chapter, whose medal tells whether that one was raced already.
        p.medals[10] = static_cast<std::uint8_t>(c.mainMedal);
        for (int k = 11; k <= 13; ++k) p.medals[k] = static_cast<std::uint8_t>(c.sideMedal);
        p.medals[14] = static_cast<std::uint8_t>(c.fourthMedal);
        p.medals[15] = static_cast<std::uint8_t>(c.nextMainMedal);
        Fresh();
        // Nothing loaded before the case.
        screens().m_storyboard->Load(-1);
        // Into this state from another one (the multiplayer menus share the
        // menu scene).
        GoTo(7, true);
        // A known music is started so that each case has something to change or to keep. The last
        // case expects 576 still playing, which shows that the plain return to the chapter list
        // leaves the music alone.
        sound.PlayMusic(576, 0.0f);
        // The slot and the flag are set while another state is active, because the closed chapter
        // is dealt with on entering this one. Setting them after GoTo would come too late.
        game().SetCareerSlot(10);
        ChapterClosedFlag = 1;
        GoTo(6, true);
        ASSERT_TRUE(Top()->IsNamed("GS_MenuMain"));
        // The test's widgets were wired into this menu manager. If the change of state had brought
        // new menus, the checks below would be looking at pages that are no longer in use.
        ASSERT_EQ(menus, game().GetMenuManager());
        EXPECT_EQ(ChapterClosedFlag, 0);
        EXPECT_EQ(Page(), c.page);
        // The next chapter's intro is set up: its storyboard is loaded.
        EXPECT_EQ(screens().m_storyboard->GetStoryboardIndex(),
                  c.storyboard < 0 ? -1 : FrontEndMenuScreens::StoryboardIndex(c.storyboard));
        EXPECT_EQ(sound.GetMusicId(), c.music);
        EXPECT_EQ(game().GetCareerEventIndex(), c.slot);
    }
    std::fill(std::begin(profile().medals), std::end(profile().medals), std::uint8_t{0});
}

// Free race: the track page (44) and the race-type page (45).
class FreeRaceTest : public MenuMainTest {
protected:
    void SetUp() override {
        MenuMainTest::SetUp();
        const TrackList& list = *game().GetTrackList();
        for (int id = 1; id <= 3; ++id) {
            // The unlocked flags are indexed by the track's row in the list, not by its id, so
            // each id is looked up once. The old flags are kept under the id, for TearDown to
            // write back through the same rows.
            rows[id] = list.FindTrack(id);
            ASSERT_GE(rows[id], 0) << id;
            savedUnlocked[id] = profile().trackUnlocked[rows[id]];
        }
        // Track 2 is locked.
        profile().trackUnlocked[rows[1]] = 1;
        profile().trackUnlocked[rows[2]] = 0;
        profile().trackUnlocked[rows[3]] = 1;
        tracks.Fill({1, 2, 3});
        raceTypes.Fill({0x4004A, 0x4004B, 0x4004C, 0x4004D, 0x4004E});
        // Widgets outside a page start disabled.
        for (MenuItem* item : std::initializer_list<MenuItem*>{&trackOk, &raceTypeOk, &reverse}) item->SetEnabled(true);
        Wire();
        SetLocalRaceFlag(false);
    }
    // The free-race widgets join the main menu's.
    void Wire() override {
        MenuMainTest::Wire();
        FrontEndMenuScreens& s = screens();
        Put(s.m_trackSelectList, static_cast<MenuList*>(&tracks));
        Put(s.m_trackSelectDescription, static_cast<MenuScrollText*>(&trackHint));
        Put(s.m_trackSelectImage, &preview);
        Put(s.m_trackSelectUp, static_cast<MenuSprite*>(&trackUp));
        Put(s.m_trackSelectDown, static_cast<MenuSprite*>(&trackDown));
        Put(s.m_trackSelectBack, static_cast<MenuSprite*>(&trackBack));
        Put(s.m_trackSelectNext, static_cast<MenuSprite*>(&trackOk));
        Put(s.m_raceTypeList, static_cast<MenuList*>(&raceTypes));
        Put(s.m_raceTypeOption, &reverse);
        Put(s.m_raceTypeDescription, &raceTypeText);
        Put(s.m_raceTypeBack, static_cast<MenuSprite*>(&raceTypeBack));
        Put(s.m_raceTypeNext, static_cast<MenuSprite*>(&raceTypeOk));
    }
    void TearDown() override {
        for (int id = 1; id <= 3; ++id) profile().trackUnlocked[rows[id]] = savedUnlocked[id];
        SetLocalRaceFlag(false);
        game().SetRaceType(0);
        MenuMainTest::TearDown();
    }
    std::vector<bool> Locked() {
        std::vector<bool> locked;
        // The page shows a locked entry by the row's alternate look, so reading that for each row
        // gives the locks as the player sees them.
        for (int i = 0; i < tracks.GetEntryCount(); ++i) locked.push_back(tracks.GetEntry(i)->IsAlternate());
        return locked;
    }

    int rows[4] = {};
    std::uint8_t savedUnlocked[4] = {};
    TapList tracks, raceTypes;
    HintText trackHint;
    MenuScrollText raceTypeText{nullptr, -1, 11};
    MenuPicture preview{nullptr, -1, 13};
    MenuToggle reverse{nullptr, -1, 8};
    ClickSprite trackUp, trackDown, trackBack, trackOk, raceTypeBack, raceTypeOk;
};

TEST_F(FreeRaceTest, ALockedTrackExplainsItselfAndCannotBeChosen) {
    // The locked track stays selected from an earlier visit.
    tracks.SetSelectedIndex(1);
    Click(mainTracks);
    EXPECT_EQ(Page(), 44);
    EXPECT_EQ(Requested(), 25);
    EXPECT_EQ(Locked(), (std::vector<bool>{false, true, false}));
    TextManager* texts = GetTextManager();
    ASSERT_NE(texts, nullptr);
    // The expected hint is built from the language's own text by the same helper the page's rule
    // is tested with, so no wording is written into the test.
    EXPECT_EQ(trackHint.shown, mainmenu::UnlockHint(texts->GetString(0x40164), 1));
    EXPECT_FALSE(trackOk.IsEnabled());

    // Neither a second tap nor OK leads on.
    TapCell(tracks, 1, true);
    Click(trackOk);
    EXPECT_EQ(Page(), 44);
    EXPECT_EQ(Requested(), 25);

    // An unlocked track clears the hint, enables OK and picks the race type
    // list's cell again.
    raceTypes.SetSelectedIndex(-1);
    raceTypes.SetSelectedIndex(3);
    TapCell(tracks, 2, false);
    EXPECT_EQ(trackHint.shown, "");
    EXPECT_TRUE(trackOk.IsEnabled());
    // Whether the preview appears depends on the track's data and not on the tap, so the
    // expectation is read from the same table. The test then holds whether or not the sample track
    // has the value 1 in that column.
    const bool offered = game().GetTrackList()->GetValue(rows[3], FrontEndMenuScreens::kQuickRaceColumn) == 1;
    EXPECT_EQ(preview.IsVisible(), offered);
    if (offered) EXPECT_EQ(preview.GetFrame(), 2);
    EXPECT_EQ(raceTypes.GetSelectedIndex(), 3);

    // A second tap chooses it.
    TapCell(tracks, 2, true);
    // What the game stores is the row, not the track id 3 that the list entry carries.
    EXPECT_EQ(game().GetSelectedTrack(), rows[3]);
    EXPECT_EQ(Requested(), 26);
    EXPECT_EQ(Page(), 45);
}

TEST_F(FreeRaceTest, TheChosenRaceTypeAndDirectionGoToTheGarage) {
    struct Case {
        int cell;
        bool toggleOn;
        int type;
        bool reversed;
    };
    // The drag race has no reverse direction: its toggle is switched off.
    const Case cases[] = {{0, true, 0, true},   {0, false, 0, false}, {1, true, 5, false},
                          {2, true, 2, true},   {3, false, 4, false}, {4, true, 3, true}};
    for (const Case& c : cases) {
        const int cellId = 0x4004A + c.cell;
        SCOPED_TRACE(cellId);
        Stack({5, 44, 45});
        // The career mark is set beforehand so that the check below shows that a free race clears
        // it.
        game().SetCareerRace(true);
        reverse.SetOn(c.toggleOn);
        raceTypes.SetSelectedIndex(c.cell);
        // The toggle and the description follow the selected cell in the page's update, so a frame
        // has to pass before they can be checked.
        kit.RunFrames(1, 33);
        EXPECT_EQ(reverse.IsEnabled(), c.cell != 1);
        // The description's id lies a fixed distance above the cell's: 0x4004A gives 0x40125, and
        // the last cell, 0x4004E, gives 0x40129.
        EXPECT_EQ(raceTypeText.GetStringId(), cellId + 0xDB);
        Click(raceTypeOk);
        EXPECT_EQ(game().GetRaceType(), c.type);
        // The reverse direction is kept in the local race flag. In the case of cell 1 the toggle
        // was set on before the frame, yet the flag must be false.
        EXPECT_EQ(IsLocalRace(), c.reversed);
        EXPECT_FALSE(game().IsCareerRace());
        EXPECT_EQ(Requested(), 39);
        EXPECT_EQ(Page(), 10);
        Fresh();
    }
}

TEST_F(FreeRaceTest, BackLeavesEachPageForTheOneBefore) {
    Stack({5, 44});
    Click(trackBack);
    EXPECT_EQ(Page(), 5);
    EXPECT_EQ(Requested(), 6);

    Stack({5, 44, 45});
    tracks.SetSelectedIndex(2);
    Click(raceTypeBack);
    EXPECT_EQ(Page(), 44);
    EXPECT_EQ(Requested(), 25);
    // The third track was selected before going back, so this shows that the track page opens
    // again on the player's earlier choice and not on the first row.
    EXPECT_EQ(tracks.GetSelectedIndex(), 2);

    // The arrows page the list by 400 pixels either way.
    const float target = tracks.GetScrollTarget();
    Click(trackUp);
    EXPECT_FLOAT_EQ(tracks.GetScrollTarget(), target + 400.0f);
    Click(trackDown);
    EXPECT_FLOAT_EQ(tracks.GetScrollTarget(), target);
}

TEST_F(FreeRaceTest, EnteringTheMenusHidesTheToggleOfADragRace) {
    for (const int cell : {1, 2}) {
        SCOPED_TRACE(cell);
        reverse.SetOn(true);
        // The toggle starts in the opposite state of the one expected: visible for the drag race
        // in cell 1, hidden for cell 2. A page that did nothing on entering would fail both cases.
        reverse.SetVisible(cell == 1);
        raceTypes.SetSelectedIndex(cell);
        // Screen 7 belongs to another state, so going there and back makes this state run its
        // entry code again, which is what sets up the toggle and the text.
        GoTo(7, true);
        GoTo(6, true);
        ASSERT_TRUE(Top()->IsNamed("GS_MenuMain"));
        ASSERT_EQ(menus, game().GetMenuManager());
        EXPECT_EQ(reverse.IsVisible(), cell != 1);
        EXPECT_EQ(reverse.IsOn(), cell != 1);
        EXPECT_EQ(raceTypeText.GetStringId(), 0x4004A + cell + 0xDB);
    }
}

// The career pages: chapters (6), a chapter's events (7) and its intro (8),
// over a career of three chapters of four side events each.
class CareerPagesTest : public MenuMainTest {
protected:
    void SetUp() override {
        MenuMainTest::SetUp();
        // Both are full copies, since the career is replaced below and the tests change medals,
        // bonuses and the selected car. TearDown puts them back before the base class finishes.
        savedCareer = game().GetCareer();
        savedProfile = profile();
        CareerList career(3);
        for (int c = 0; c < 3; ++c) {
            career[c].record.trackId = 1;
            // The text ids are built so that each one names its place: the thousands tell which
            // field was read, the rest is ten times the chapter plus the event. 0x5200C, for
            // instance, is the title of the third event of chapter 1.
            career[c].record.value1 = 0x50000 + c * 10;
            for (int v = 0; v < 4; ++v) career[c].eventValues[v] = 0x51000 + c * 10 + v;
            career[c].subEvents.resize(4);
            for (int k = 0; k < 4; ++k) {
                RaceRecord& event = career[c].subEvents[k];
                event.trackId = 1;
                event.value1 = 0x52000 + c * 10 + k;
                event.value2 = 20 + k;
            }
        }
        game().GetCareer() = career;
        std::fill(std::begin(profile().medals), std::end(profile().medals), std::uint8_t{0});
        // This is the car a career race should use when the event does not name one of its own, so
        // the tests below expect 2 in that case.
        profile().selectedCar = 2;
        chapters.Fill({0, 1, 2});
        for (int k = 0; k < 4; ++k) {
            // An event's row needs two texts, because the page writes the title into the first and
            // the medal line into the second. Both start empty, so what the tests read there was
            // written by the page.
            auto* row = new MenuListRow();
            row->AddText("", 0, 0, 0, 0, 1.0f, -1);
            row->AddText("", 0, 0, 0, 0, 1.0f, -1);
            events.AddEntry(row);
        }
        events.SetSelectedIndex(0);
        for (int m = 0; m < 11; ++m) {
            auto* row = new MenuListRow();
            // A bonus row carries its name as a text id and a second, empty text in which the page
            // writes how many the player owns.
            row->AddTextById(0x400F2 + m, 0, 0, 0, 0, 1.0f, -1);
            row->AddText("", 0, 0, 0, 0, 1.0f, -1);
            bonuses.AddEntry(row);
        }
        for (MenuItem* item : std::initializer_list<MenuItem*>{&chapterOk, &eventOk}) item->SetEnabled(true);
        Wire();
    }
    void TearDown() override {
        game().GetCareer() = savedCareer;
        profile() = savedProfile;
        game().SetCareerRace(false);
        game().SetCareerSlot(-1);
        MenuMainTest::TearDown();
    }
    void Wire() override {
        MenuMainTest::Wire();
        FrontEndMenuScreens& s = screens();
        Put(s.m_careerEvents, static_cast<MenuList*>(&chapters));
        Put(s.m_careerDescription, static_cast<MenuScrollText*>(&chapterText));
        Put(s.m_careerNext, static_cast<MenuSprite*>(&chapterOk));
        Put(s.m_eventRaces, static_cast<MenuList*>(&events));
        Put(s.m_eventDescription, &eventText);
        Put(s.m_eventStars, static_cast<MenuScrollText*>(&fameText));
        Put(s.m_eventStart, static_cast<MenuSprite*>(&eventOk));
        Put(s.m_eventGarage, static_cast<MenuSprite*>(&eventGarage));
        Put(s.m_eventStory, static_cast<MenuSprite*>(&eventStory));
        Put(s.m_eventBack, static_cast<MenuSprite*>(&eventBack));
        Put(s.m_storyStart, static_cast<MenuSprite*>(&storyStart));
        Put(s.m_storyBack, static_cast<MenuSprite*>(&storyBack));
        Put(s.m_eventBonus, static_cast<MenuSprite*>(&eventBonus));
        Put(s.m_bonusList, static_cast<MenuList*>(&bonuses));
        Put(s.m_bonusBack, static_cast<MenuSprite*>(&bonusBack));
        Put(s.m_bonusNext, static_cast<MenuSprite*>(&bonusEquip));
        Put(s.m_bonusDescription, static_cast<MenuScrollText*>(&bonusText));
        Put(s.m_bonusDetails, static_cast<MenuScrollText*>(&bonusLine));
        Put(s.m_bonusImageA, &bonusPreviewA);
        Put(s.m_bonusImageB, &bonusPreviewB);
        Put(s.m_bonusScrollPrev, static_cast<MenuSprite*>(&bonusPrev));
        Put(s.m_bonusScrollNext, static_cast<MenuSprite*>(&bonusNextArrow));
        Put(s.m_bonusNote, &bonusNote);
        Put(s.m_careerScrollNext, static_cast<MenuSprite*>(&chapterNextArrow));
        Put(s.m_careerScrollPrev, static_cast<MenuSprite*>(&chapterPrevArrow));
        Put(s.m_eventScrollNext, static_cast<MenuSprite*>(&eventNextArrow));
        Put(s.m_eventScrollPrev, static_cast<MenuSprite*>(&eventPrevArrow));
    }
    std::string Cell(int k, int line) {
        return dynamic_cast<MenuListRow*>(events.GetEntry(k))->GetTextString(line);
    }
    int CellId(int k) { return dynamic_cast<MenuListRow*>(events.GetEntry(k))->GetTextId(0); }
    std::string MedalLine(int medal) {
        return mainmenu::MedalLine(GetTextManager()->GetString(0x4013A), medal);
    }

    CareerList savedCareer;
    PlayerProfile savedProfile;
    TapList chapters, events;
    HintText chapterText, fameText;
    MenuScrollText eventText{nullptr, -1, 11};
    ClickSprite chapterOk, eventOk, eventGarage, eventStory, eventBack, storyStart, storyBack;
    TapList bonuses;
    HintText bonusText, bonusLine;
    MenuPicture bonusPreviewA{nullptr, -1, 13}, bonusPreviewB{nullptr, -1, 13};
    MenuText bonusNote{nullptr, -1, 9};
    ClickSprite eventBonus, bonusBack, bonusEquip, bonusPrev, bonusNextArrow;
    ClickSprite chapterNextArrow, chapterPrevArrow, eventNextArrow, eventPrevArrow;
};

TEST_F(CareerPagesTest, TheArrowsOfTheChapterEventAndBonusPagesPageTheirLists) {
    struct Case {
        int page;
        TapList* list;
        ClickSprite *forward, *back;
    };
    for (const Case c : {Case{6, &chapters, &chapterNextArrow, &chapterPrevArrow},
                         Case{7, &events, &eventNextArrow, &eventPrevArrow},
                         Case{9, &bonuses, &bonusNextArrow, &bonusPrev}}) {
        SCOPED_TRACE(c.page);
        Stack({5, 6, 7, 9});
        const float target = c.list->GetScrollTarget();
        Click(*c.forward);
        EXPECT_FLOAT_EQ(c.list->GetScrollTarget(), target + 400.0f);
        Click(*c.back);
        EXPECT_FLOAT_EQ(c.list->GetScrollTarget(), target);
    }
}

TEST_F(CareerPagesTest, TheBonusPageShowsTheOwnedBonusesAndEquipsOne) {
    // None owned: the empty-list text, no arrows, no active line.
    std::fill(std::begin(profile().bonusCounts), std::end(profile().bonusCounts), 0);
    profile().activeBonus = -1;
    Stack({5, 6, 7});
    Click(eventBonus);
    EXPECT_EQ(Page(), 9);
    EXPECT_EQ(Requested(), 40);
    EXPECT_TRUE(bonusNote.IsVisible());
    EXPECT_FALSE(bonusPrev.IsVisible());
    EXPECT_FALSE(bonusNextArrow.IsVisible());
    EXPECT_EQ(bonusLine.shown, "");
    // The preview is settled in the page's update and not by the click that opens the page, so it
    // is checked one frame later than the note and the arrows.
    kit.RunFrames(1, 33);
    EXPECT_FALSE(bonusPreviewA.IsVisible());

    // Bonuses 3 (two of them) and 9 owned; 9 is active.
    profile().bonusCounts[3] = 2;
    profile().bonusCounts[9] = 1;
    profile().activeBonus = 9;
    // The counts were changed without the page knowing, so it is opened again through its button,
    // which fills in the rows, the arrows and the line of the active bonus.
    Stack({5, 6, 7});
    Click(eventBonus);
    EXPECT_FALSE(bonusNote.IsVisible());
    EXPECT_TRUE(bonusPrev.IsVisible());
    for (int m = 0; m < 11; ++m) {
        // Here the alternate look marks a bonus that is not owned. The row stays in the list, so a
        // row number is also the bonus number, and its count text is empty where there are none.
        EXPECT_EQ(bonuses.GetEntry(m)->IsAlternate(), m != 3 && m != 9) << m;
        const std::string count = m == 3 ? "x2" : m == 9 ? "x1" : "";
        EXPECT_EQ(dynamic_cast<MenuListRow*>(bonuses.GetEntry(m))->GetTextString(1), count) << m;
    }
    TextManager& texts = *GetTextManager();
    EXPECT_EQ(bonusLine.shown, std::string(texts.GetString(0x4014D)) + " " + texts.GetString(0x400FC) + "\n" +
                                   texts.GetString(0x40134));

    // Equipping bonus 3 makes it active; an unowned one only shows itself.
    bonuses.SetSelectedIndex(3);
    Click(bonusEquip);
    EXPECT_EQ(profile().activeBonus, 3);
    EXPECT_TRUE(bonusPreviewB.IsVisible());
    EXPECT_EQ(bonusText.GetStringId(), 0x4012A + 3);
    EXPECT_FALSE(bonusEquip.IsEnabled()) << "already active";
    // Its cell tapped again while it cannot be equipped again does nothing.
    bonusPreviewB.SetVisible(false);
    // The hidden picture serves as a probe: equipping shows it, as seen above, so finding it still
    // hidden after the second tap means that the bonus was not equipped once more.
    TapCell(bonuses, 3, true);
    EXPECT_FALSE(bonusPreviewB.IsVisible());
    TapCell(bonuses, 5, true);
    // Bonus 5 has a count of 0, so the active one stays 3 while the description moves on to
    // 0x4012F. The button is enabled again simply because the selected bonus is not the active
    // one.
    EXPECT_EQ(profile().activeBonus, 3);
    EXPECT_EQ(bonusText.GetStringId(), 0x4012A + 5);
    EXPECT_TRUE(bonusEquip.IsEnabled());

    Stack({5, 6, 7, 9});
    Click(bonusBack);
    EXPECT_EQ(Page(), 7);
    EXPECT_EQ(Requested(), 6);
}

TEST_F(CareerPagesTest, TheCareerButtonOpensTheChapterListOnItsSelectedChapter) {
    chapters.SetSelectedIndex(2);
    // The list itself supplies the reference position for entry 2. Scrolling away afterwards and
    // asserting that the position changed keeps the final comparison from passing without the
    // button having done anything.
    chapters.ScrollToEntry(2, true, false);
    const float onTwo = chapters.GetScrollTarget();
    chapters.ScrollTowardEnd();
    chapters.ScrollTowardEnd();
    ASSERT_NE(chapters.GetScrollTarget(), onTwo);
    Stack({5});
    Click(mainCareer);
    EXPECT_EQ(Page(), 6);
    EXPECT_EQ(chapters.GetSelectedIndex(), 2);
    EXPECT_EQ(chapters.GetScrollTarget(), onTwo) << "scrolled back to it";
}

TEST_F(CareerPagesTest, ALockedChapterExplainsItselfAndAnOpenOneLeadsOn) {
    // Chapter 1 opens once chapter 0's side events reach 700 points.
    for (const bool opened : {false, true}) {
        SCOPED_TRACE(opened);
        // Medals 1 to 4 are the side events of chapter 0. Gold counts 300, silver 200 and bronze
        // 100, so four golds give 1200 and pass the 700, while none give 0.
        for (int k = 1; k <= 4; ++k) profile().medals[k] = opened ? 1 : 0;
        Stack({5, 6});
        chapters.SetSelectedIndex(1);
        kit.RunFrames(1, 33);
        EXPECT_EQ(chapters.GetEntry(0)->IsAlternate(), false);
        EXPECT_EQ(chapters.GetEntry(1)->IsAlternate(), !opened);
        EXPECT_EQ(chapters.GetEntry(2)->IsAlternate(), true);
        EXPECT_EQ(chapterOk.IsEnabled(), opened);
        // An open chapter shows the second of its four texts, here 0x5100B. A locked one shows the
        // hint, whose chapter number counts from one: chapter 1 here is the one at index 0, which
        // must be finished first.
        if (opened)
            EXPECT_EQ(chapterText.GetStringId(), 0x51000 + 10 + 1);
        else
            EXPECT_EQ(chapterText.shown, mainmenu::UnlockHint(GetTextManager()->GetString(0x40163), 1));
        // A second tap leads on only when the chapter is open: to its intro
        // while its main race has no medal.
        TapCell(chapters, 1, true);
        // The main race of chapter 1 has no medal yet, as SetUp cleared them all, so the open
        // chapter leads to its intro on page 8. The locked one stays on page 6.
        EXPECT_EQ(Page(), opened ? 8 : 6);
        if (opened) EXPECT_EQ(screens().m_storyboard->GetStoryboardIndex(), FrontEndMenuScreens::StoryboardIndex(1));
    }
    // With a main-race medal: the events, each with its title and medal.
    profile().medals[5] = 2;
    // Slots 6 and 8 are the first and the third side event of chapter 1, hence the lines for
    // medals 2, 0, 3 and 0 below. The chapter is still open because the last pass of the loop left
    // four golds in chapter 0.
    profile().medals[6] = 2;
    profile().medals[8] = 3;
    Stack({5, 6});
    TapCell(chapters, 1, true);
    EXPECT_EQ(Page(), 7);
    const std::string lines[] = {MedalLine(2), MedalLine(0), MedalLine(3), MedalLine(0)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(CellId(k), 0x52000 + 10 + k);
        EXPECT_EQ(Cell(k, 1), lines[k]) << k;
    }
}

TEST_F(CareerPagesTest, AChapterOrEventStartsItsRaceOrTheTutorialOfferFirst) {
    const CarDataFile& cars = *game().GetCarData();
    int forcedId = -1;
    // The search takes the lowest id whose row is neither 0 nor 2. Row 2 is the profile's own car,
    // so with it the test could not tell a forced car from the player's; the limit of 1000 ends
    // the search when there is none.
    for (int id = 1; id < 1000 && forcedId < 0; ++id)
        if (cars.FindCar(id) > 0 && cars.FindCar(id) != 2) forcedId = id;
    ASSERT_GT(forcedId, 0);
    struct Case {
        const char* what;
        int event;  // -1: the chapter's main race from its intro
        int forcedCar;
        bool offerAnswered;
        int slot, car, page, screen;
    };
    // In chapter 1 the main race is slot 5 and event k is slot 6 + k, so the third event is 8 and
    // the first is 6. While the tutorial offer is unanswered it opens as page 46 with screen 44;
    // otherwise screen 46 is asked for at once and the page stays.
    const Case cases[] = {
        {"main race, offer answered", -1, 0, true, 5, 2, 8, 46},
        {"main race, offer first", -1, 0, false, 5, 2, 46, 44},
        {"third event, its own car", 2, forcedId, true, 8, cars.FindCar(forcedId), 7, 46},
        {"first event, a car the table lacks", 0, 987654, false, 6, 2, 46, 44},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (int k = 1; k <= 4; ++k) profile().medals[k] = 1;
        profile().medals[5] = 1;
        profile().oneTimeFlags[0] = c.offerAnswered ? 1 : 0;
        // An event names its car by id, while the race setup holds the car's row. Id 987654 has no
        // row, and then the profile's car 2 is used.
        game().GetCareer()[1].subEvents[2].value3 = c.forcedCar;
        game().GetCareer()[1].subEvents[0].value3 = c.forcedCar;
        game().SetCareerRace(false);
        // The main race starts from the intro, page 8, a side event from the list of events, page
        // 7. Both take the chapter from the selected cell of the chapter list.
        Stack({5, 6, c.event < 0 ? 8 : 7});
        chapters.SetSelectedIndex(1);
        if (c.event < 0) {
            Click(storyStart);
        } else {
            events.SetSelectedIndex(c.event);
            Click(eventOk);
        }
        EXPECT_TRUE(game().IsCareerRace());
        EXPECT_EQ(game().GetCareerEventIndex(), c.slot);
        EXPECT_EQ(game().GetRaceSetupValue(0), c.car);
        EXPECT_EQ(Requested(), c.screen);
        EXPECT_EQ(Page(), c.page);
        Fresh();
    }
}

TEST_F(CareerPagesTest, TheEventPageShowsTheEventAndFameAndOpensGarageOrIntro) {
    for (int k = 1; k <= 3; ++k) profile().medals[k] = 2;  // 600 points: fame 6
    Stack({5, 6, 7});
    chapters.SetSelectedIndex(0);
    events.SetSelectedIndex(3);
    kit.RunFrames(1, 33);
    EXPECT_EQ(eventText.GetStringId(), 0x52000 + 3);
    EXPECT_EQ(fameText.shown, mainmenu::FameLine(GetTextManager()->GetString(0x40139), 6));

    Click(eventGarage);
    EXPECT_EQ(Page(), 10);
    EXPECT_EQ(Requested(), 39);

    Fresh();
    Stack({5, 6, 7});
    // The intro's storyboard follows the chapter selected in the list behind the page, so that
    // selection is made before the click. Index 2 must give the storyboard of chapter 2.
    chapters.SetSelectedIndex(2);
    Click(eventStory);
    EXPECT_EQ(Page(), 8);
    EXPECT_EQ(screens().m_storyboard->GetStoryboardIndex(), FrontEndMenuScreens::StoryboardIndex(2));

    Stack({5, 6, 7});
    chapters.SetSelectedIndex(2);
    Click(eventBack);
    EXPECT_EQ(Page(), 6);
    EXPECT_EQ(chapters.GetSelectedIndex(), 2);
}

TEST_F(CareerPagesTest, ReturningFromAClosedChapterSelectsItsCells) {
    // Chapter 1 closed with fame 6: its events, the last one played selected.
    for (int k = 1; k <= 4; ++k) profile().medals[k] = 2;
    profile().medals[5] = 1;
    profile().medals[6] = 2;
    profile().medals[7] = 2;
    profile().medals[8] = 2;
    GoTo(7, true);
    // Slot 8 is chapter 1 (8 / 5) and, after its main race in slot 5, the event at index 2. Three
    // silvers give 600 points, short of the 700 for chapter 2, so the return stays with the events
    // of chapter 1.
    game().SetCareerSlot(8);
    ChapterClosedFlag = 1;
    GoTo(6, true);
    ASSERT_EQ(menus, game().GetMenuManager());
    EXPECT_EQ(Page(), 7);
    EXPECT_EQ(chapters.GetSelectedIndex(), 1);
    EXPECT_EQ(chapters.GetEntry(1)->IsAlternate(), false);
    EXPECT_EQ(chapters.GetEntry(2)->IsAlternate(), true);
    EXPECT_EQ(events.GetSelectedIndex(), 2);
    EXPECT_EQ(Cell(0, 1), MedalLine(2));
    EXPECT_EQ(Cell(3, 1), MedalLine(0));

    // With fame 8 and a fourth medal, chapter 2's intro and its cell.
    profile().medals[9] = 2;
    GoTo(7, true);
    // With the fourth silver the side events reach 800 points, which opens chapter 2, and its main
    // race in slot 10 has no medal. The return then goes to that chapter's intro and moves the
    // chapter list to it.
    game().SetCareerSlot(5);
    ChapterClosedFlag = 1;
    GoTo(6, true);
    EXPECT_EQ(Page(), 8);
    EXPECT_EQ(chapters.GetSelectedIndex(), 2);
    EXPECT_EQ(events.GetSelectedIndex(), 2) << "untouched";
}

TEST_F(CareerPagesTest, ACareerRaceThatClosedNoChapterComesBackToTheChapterList) {
    // Only the first chapter is open.
    profile().UpdateCareerProgress();
    // The locks are wiped on purpose, so that finding chapters 1 and 2 locked afterwards shows
    // that the return brings the rows up to date.
    for (int l = 0; l < 3; ++l) chapters.GetEntry(l)->SetAlternate(false);
    CareerReturnFlag = 1;
    GoTo(5, true);
    kit.RunFrames(1, 33);
    EXPECT_EQ(CareerReturnFlag, 0) << "read once";
    EXPECT_EQ(Requested(), 6);
    EXPECT_EQ(Page(), 6);
    EXPECT_FALSE(chapters.GetEntry(0)->IsAlternate());
    EXPECT_TRUE(chapters.GetEntry(1)->IsAlternate());
    EXPECT_TRUE(chapters.GetEntry(2)->IsAlternate());

    // Any other way back keeps the main page.
    Stack({5});
    // The flag was used up by the first return, so the same way in through screen 5 now leaves the
    // page as it was.
    GoTo(5, true);
    kit.RunFrames(1, 33);
    EXPECT_EQ(Page(), 5);
}

class TapSequenceTest : public MenuMainTest {
protected:
    // A release at that fraction of the render target.
    void Tap(float fx, float fy) {
        // The tap rectangles are fractions of the render target, while OnTouch takes coordinates
        // before scaling, hence the division by the scale. Adding 0.5 before the cut to int rounds
        // to the nearest pixel: at a width of 960 and scale 2, a fraction of 0.3 becomes 144.
        const auto& size = GetVideoDriver()->getCurrentRenderTargetSize();
        const float scale = Application::GetInstance()->GetScale();
        const float x = fx * static_cast<float>(size.Width) / scale;
        const float y = fy * static_cast<float>(size.Height) / scale;
        Top()->OnTouch(2, static_cast<int>(x + 0.5f), static_cast<int>(y + 0.5f), 0);
    }
    // The middle is used so that rounding to whole pixels cannot push a tap over the rectangle's
    // edge.
    void TapCentre(const mainmenu::TapRect& r) { Tap((r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2); }
    void Sequence() {
        for (const auto& r : mainmenu::kSequence) TapCentre(r);
    }
};

TEST_F(TapSequenceTest, SixTapsLightTheStatusAndOpenTheActions) {
    Sequence();
    // The sixth tap completes the sequence but does not reset it: step 6 means that the next tap
    // is read as an action. That tap brings the step back to 0, whether or not it meets an action
    // rectangle.
    EXPECT_EQ(GS_MenuMain::s_tapStep, 6);
    EXPECT_TRUE(game().IsStatusLightOn());
    TapCentre(mainmenu::kActions[0]);
    EXPECT_TRUE(game().IsPerformanceOverlayOn());
    EXPECT_EQ(GS_MenuMain::s_tapStep, 0);

    Sequence();
    TapCentre(mainmenu::kActions[1]);
    for (std::uint8_t medal : profile().medals) EXPECT_EQ(medal, 1);
    for (int count : profile().bonusCounts) EXPECT_EQ(count, 1);
    EXPECT_EQ(profile().completionPercent, 100);

    // A tap in no action rectangle only resets.
    Sequence();
    Tap(0.3f, 0.3f);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 0);
    std::fill(std::begin(profile().medals), std::end(profile().medals), std::uint8_t{0});
}

TEST_F(TapSequenceTest, AWrongTapOrAPauseOverEightSecondsStartsAgain) {
    TapCentre(mainmenu::kSequence[0]);
    TapCentre(mainmenu::kSequence[1]);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 2);
    Tap(0.3f, 0.7f);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 0);

    TapCentre(mainmenu::kSequence[0]);
    TapCentre(mainmenu::kSequence[1]);
    // The time of the last tap is moved back instead of waiting. 8100 ms is over the limit, so the
    // tap is judged as a first one, and the third rectangle fails as such.
    GS_MenuMain::s_lastTapTime = GetTimeMs() - 8100;
    TapCentre(mainmenu::kSequence[2]);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 0) << "the third rectangle is not the first";
    TapCentre(mainmenu::kSequence[0]);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 1);
    // 7900 ms is just inside the limit, so the sequence goes on. The 100 ms left over cover the
    // time the test itself needs up to the next tap.
    GS_MenuMain::s_lastTapTime = GetTimeMs() - 7900;
    TapCentre(mainmenu::kSequence[1]);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 2);
    // Presses and moves never count.
    Top()->OnTouch(0, 1, 1, 0);
    EXPECT_EQ(GS_MenuMain::s_tapStep, 2);
    EXPECT_FALSE(game().IsStatusLightOn());
}

// ---- the options pages ----

// A slider whose change this frame the test decides.
class ChangeSlider : public MenuSlider {
public:
    ChangeSlider() : MenuSlider(nullptr, -1, 6) {}
    bool WasChanged() const override { return changed; }
    bool changed = false;
};

// The window as the shell reports it, the rest from the kit's shell.
class DisplaySeam : public ShellSeam {
public:
    // The inner seam is held by reference and has to outlive this object. The fixture sees to that
    // by putting the previous seam back before this one is destroyed.
    explicit DisplaySeam(ShellSeam& inner) : m_inner(inner) {}
    std::string GetSaveFilePath(const char* name) const override { return m_inner.GetSaveFilePath(name); }
    int GetSystemLanguage() const override { return m_inner.GetSystemLanguage(); }
    void GetWindowSize(int& w, int& h) const override {
        w = width;
        h = height;
    }
    bool IsFullScreen() const override { return fullScreen; }
    int width = 1024;
    int height = 768;
    bool fullScreen = false;

private:
    ShellSeam& m_inner;
};

// A main display offering 1024 x 768, 1280 x 800 and 1440 x 900 (the
// largest), whose visible frame is `visibleHeight` high.
int g_visibleHeight = 860;
// The index is a row from 0 to 9 in a table ordered as the page walks it. The kind is 2 for the
// largest size offered, 1 for another offered one and 0 for a size the display does not offer,
// such as row 4, 1366 x 768.
bool OfferedSize(int index, int* width, int* height, int* kind) {
    static constexpr int kSizes[10][2] = {{800, 600},   {1024, 768},  {1280, 720},  {1280, 800},  {1366, 768},
                                          {1440, 900},  {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}};
    *width = kSizes[index][0];
    *height = kSizes[index][1];
    *kind = index == 1 || index == 3 ? 1 : index == 5 ? 2 : 0;
    return true;
}

class OptionsPagesTest : public MenuMainTest {
protected:
    void SetUp() override {
        MenuMainTest::SetUp();
        // The seam in use is remembered first, because the new one passes on to it whatever it
        // does not answer itself, and TearDown has to put it back.
        previousSeam = &GetShellSeam();
        seam = std::make_unique<DisplaySeam>(*previousSeam);
        SetShellSeam(seam.get());
        // Apply writes the chosen size into these two globals, so they are kept for TearDown.
        savedWidth = g_screenWidth;
        savedHeight = g_screenHeight;
        g_visibleHeight = 860;
        OfferSizes(true);
        // Laid out as the sound page's own sliders.
        for (int i = 0; i < 4; ++i)
            sliders[i].SetLayout(0, 125, 1 + 3 * i, 2 + 3 * i, 3 + 3 * i, 23, 24, 25, 26, 0, 100, 0x40114 + i, 2, 335,
                                 336);
        for (MenuSprite* arrow : {&sizeLeft, &sizeRight}) {
            arrow->SetVisible(true);
            arrow->SetEnabled(true);
        }
    }
    void TearDown() override {
        // The hooks and the seam go back before the base class tears the game down. The seam is a
        // member of this fixture, and the shell must not be left pointing at it when the fixture
        // ends.
        shell::SetHooks({});
        SetShellSeam(previousSeam);
        g_screenWidth = savedWidth;
        g_screenHeight = savedHeight;
        // A rebuild that a test asked for is withdrawn, so that a later frame of the application
        // does not carry it out.
        kit.app().RequestReinit(false, false);
        profile().languageUnknown = 0;
        MenuMainTest::TearDown();
    }
    static void OfferSizes(bool offered) {
        shell::Hooks hooks;
        if (offered) {
            hooks.getDisplaySize = &OfferedSize;
            hooks.getMainScreenSize = [](int* w, int* h) {
                *w = 1440;
                *h = 900;
            };
            hooks.fitSizeToVisibleScreen = [](int* w, int* h) {
                // The ratio is taken once, before the loop, so that cutting the width to an int
                // does not add up over the steps. 1366 x 768 on a visible height of 700 takes 34
                // steps of two lines and ends at 1245 x 700.
                const float ratio = static_cast<float>(*w) / static_cast<float>(*h);
                while (*h > g_visibleHeight) {
                    *h -= 2;
                    *w = static_cast<int>(static_cast<float>(*h) * ratio);
                }
            };
        }
        shell::SetHooks(hooks);
    }
    void Wire() override {
        MenuMainTest::Wire();
        FrontEndMenuScreens& s = screens();
        Put(s.m_optionsBack, static_cast<MenuSprite*>(&optionsBack));
        Put(s.m_optionsSound, static_cast<MenuButton*>(&optionsSound));
        Put(s.m_optionsDisplay, static_cast<MenuButton*>(&optionsDisplay));
        Put(s.m_optionsControls, static_cast<MenuButton*>(&optionsControls));
        Put(s.m_optionsLanguage, static_cast<MenuButton*>(&optionsLanguage));
        Put(s.m_optionsTutorials, static_cast<MenuButton*>(&optionsTutorials));
        Put(s.m_soundBack, static_cast<MenuSprite*>(&soundBack));
        Put(s.m_soundMaster, static_cast<MenuSlider*>(&sliders[0]));
        Put(s.m_soundGroup2, static_cast<MenuSlider*>(&sliders[1]));
        Put(s.m_soundGroup20008, static_cast<MenuSlider*>(&sliders[2]));
        Put(s.m_soundGroup5fff4, static_cast<MenuSlider*>(&sliders[3]));
        Put(s.m_displayBack, static_cast<MenuSprite*>(&displayBack));
        Put(s.m_displayApply, static_cast<MenuSprite*>(&displayApply));
        Put(s.m_displayResolutionLeft, static_cast<MenuSprite*>(&sizeLeft));
        Put(s.m_displayResolutionRight, static_cast<MenuSprite*>(&sizeRight));
        Put(s.m_displayModeLeft, static_cast<MenuSprite*>(&modeLeft));
        Put(s.m_displayModeRight, static_cast<MenuSprite*>(&modeRight));
        Put(s.m_displayResolutionText, &sizeText);
        Put(s.m_displayModeText, &modeText);
    }
    std::string SizeText() { return sizeText.GetDisplayText() ? sizeText.GetDisplayText() : ""; }
    std::string ModeText() { return modeText.GetDisplayText() ? modeText.GetDisplayText() : ""; }
    std::string Localised(int id) {
        const char* text = GetTextManager()->GetString(id);
        return text ? text : "";
    }

    std::unique_ptr<DisplaySeam> seam;
    ShellSeam* previousSeam = nullptr;
    int savedWidth = 0;
    int savedHeight = 0;
    ClickSprite optionsBack, soundBack, displayBack, displayApply, sizeLeft, sizeRight, modeLeft, modeRight;
    ClickButton optionsSound, optionsDisplay, optionsControls, optionsLanguage, optionsTutorials;
    ChangeSlider sliders[4];
    MenuText sizeText{nullptr, -1, 10};
    MenuText modeText{nullptr, -1, 10};
};

TEST_F(OptionsPagesTest, TheSizeArrowsWalkTheSizesTheModeAllows) {
    seam->width = 1366;
    seam->height = 768;
    mainmenu::InitDisplayChoice();
    const mainmenu::DisplayChoice& choice = mainmenu::GetDisplayChoice();
    // Row 5 is the largest because it has kind 2. The window's own size, 1366 x 768, is found in
    // row 4, and its 768 lines fit into the visible 860, so it is shown without being shrunk.
    EXPECT_EQ(choice.largest, 5);
    EXPECT_EQ(choice.sizeIndex, 4);
    EXPECT_EQ(SizeText(), "1366 x 768");
    EXPECT_EQ(ModeText(), Localised(0x40203));
    struct Step {
        ClickSprite* arrow;
        const char* size;
    };
    // Windowed: the size below the largest wraps to the first; back down
    // from the first lands below the largest.
    for (const Step step : {Step{&sizeRight, "800 x 600"}, Step{&sizeLeft, "1366 x 768"}, Step{&sizeLeft, "1280 x 800"},
                            Step{&sizeRight, "1366 x 768"}}) {
        // A window may use rows the display does not offer, but not the largest: from row 4 the
        // right arrow goes to row 0 and the left arrow comes back to 4, then goes on to 3.
        Click(*step.arrow);
        EXPECT_EQ(SizeText(), step.size);
    }
    // Full screen keeps to the offered sizes.
    Stack({5, 11, 13});
    // The arrow is put into another state beforehand, so that the 2 checked after the walk shows
    // that the page set it back.
    sizeLeft.SetState(3);
    Click(modeRight);
    EXPECT_EQ(choice.fullScreen, 1);
    EXPECT_EQ(ModeText(), Localised(0x40202));
    EXPECT_EQ(SizeText(), "1440 x 900") << "1366 x 768 is not offered: the largest";
    for (const Step step : {Step{&sizeRight, "800 x 600"}, Step{&sizeLeft, "1440 x 900"}, Step{&sizeLeft, "1280 x 800"},
                            Step{&sizeLeft, "1024 x 768"}, Step{&sizeLeft, "1024 x 768"}, Step{&sizeRight, "1280 x 800"},
                            Step{&sizeRight, "1440 x 900"}, Step{&sizeRight, "800 x 600"}}) {
        // Going left skips rows 4 and 2, which are not offered, and stops at row 1, so the second
        // click there changes nothing. Right from the largest wraps to row 0 although its kind is
        // 0, and left from row 0 goes to the largest.
        Click(*step.arrow);
        EXPECT_EQ(SizeText(), step.size);
    }
    EXPECT_EQ(sizeLeft.GetState(), 2) << "the arrows are released";
    // Back to a window from the largest: the size below it, fitted.
    Click(sizeLeft);
    g_visibleHeight = 700;
    // The size was the largest, row 5, which a window may not use, so the choice drops to row 4.
    // That row's 1366 x 768 is then fitted to the visible height of 700 set just before.
    Click(modeLeft);
    EXPECT_EQ(choice.fullScreen, 0);
    EXPECT_EQ(choice.sizeIndex, 4);
    EXPECT_EQ(SizeText(), "1245 x 700") << "the ratio kept, two lines at a time";
}

TEST_F(OptionsPagesTest, WithoutAnOfferedSizeTheChoiceStaysOnTheFirstRow) {
    OfferSizes(false);
    seam->width = 800;
    seam->height = 600;
    mainmenu::InitDisplayChoice();
    const mainmenu::DisplayChoice& choice = mainmenu::GetDisplayChoice();
    // With no hooks no size is reported as offered, so the largest stays row 0. The row below it
    // would be -1, which is why the arrow and the mode switch are both tried from here.
    EXPECT_EQ(choice.largest, 0);
    Click(sizeLeft);
    EXPECT_EQ(choice.sizeIndex, 0);
    Click(modeRight);
    Click(modeRight);
    EXPECT_EQ(choice.sizeIndex, 0) << "never row -1";
    EXPECT_EQ(SizeText(), "800 x 600");
}

// A 1280 x 1024 display offers none of the table's sizes as a mode of its
// own: the arrows walk the sizes that fit on it, windowed or in full screen,
// and the size the game started at comes round again.
TEST_F(OptionsPagesTest, ADisplayOfferingNoneOfTheSizesCyclesThroughThoseThatFitOnIt) {
    shell::Hooks hooks;
    hooks.getDisplaySize = [](int index, int* width, int* height, int* kind) {
        OfferedSize(index, width, height, kind);
        *kind = 0;
        return true;
    };
    hooks.getMainScreenSize = [](int* w, int* h) {
        *w = 1280;
        *h = 1024;
    };
    // These hooks replace the fixture's completely. As there is none for fitting to the visible
    // height, the sizes appear just as the table has them.
    shell::SetHooks(hooks);
    seam->width = 1024;
    seam->height = 768;
    mainmenu::InitDisplayChoice();
    EXPECT_EQ(SizeText(), "1024 x 768");
    struct Step {
        ClickSprite* arrow;
        const char* size;
    };
    const auto walk = [&](std::initializer_list<Step> steps) {
        for (const Step step : steps) {
            Click(*step.arrow);
            EXPECT_EQ(SizeText(), step.size) << (step.arrow == &sizeRight ? "next" : "previous");
        }
    };
    // Rows 0 to 3 are no wider than 1280 and no higher than 1024; row 4 is 1366 wide and so is
    // left out. The walk therefore wraps from 1280 x 800 to 800 x 600 and back the other way.
    walk({{&sizeRight, "1280 x 720"}, {&sizeRight, "1280 x 800"}, {&sizeRight, "800 x 600"},
          {&sizeRight, "1024 x 768"}, {&sizeLeft, "800 x 600"}, {&sizeLeft, "1280 x 800"}});
    // Full screen keeps the size and walks the same ones.
    Stack({5, 11, 13});
    Click(modeRight);
    ASSERT_EQ(mainmenu::GetDisplayChoice().fullScreen, 1);
    EXPECT_EQ(SizeText(), "1280 x 800");
    walk({{&sizeRight, "800 x 600"}, {&sizeRight, "1024 x 768"}, {&sizeLeft, "800 x 600"}});
    Click(modeLeft);
    EXPECT_EQ(mainmenu::GetDisplayChoice().fullScreen, 0);
    walk({{&sizeRight, "1024 x 768"}});
}

TEST_F(OptionsPagesTest, ApplyAsksForTheRebuildAndTheToggleOnlyWhenTheModeChanges) {
    struct Case {
        bool windowFullScreen;
        int option;
        bool toggle;
    };
    for (const Case c : {Case{false, 0, false}, Case{false, 1, true}, Case{true, 1, false}, Case{true, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.windowFullScreen) + " " + std::to_string(c.option));
        seam->fullScreen = c.windowFullScreen;
        // 800 lines fit into the visible 860, so the size is the same in a window and in full
        // screen, and the cases differ in the mode alone.
        seam->width = 1280;
        seam->height = 800;
        mainmenu::InitDisplayChoice();
        // The right arrow of the mode flips it either way, so one click is enough whichever mode
        // the window started in.
        if (mainmenu::GetDisplayChoice().fullScreen != c.option) Click(modeRight);
        kit.app().RequestReinit(false, false);
        displayApply.fire = true;
        Top()->Update(33);
        displayApply.fire = false;
        EXPECT_TRUE(kit.app().IsReinitRequested());
        EXPECT_EQ(kit.app().IsFullScreenChangeRequested(), c.toggle);
        EXPECT_EQ(g_screenWidth, 1280);
        EXPECT_EQ(g_screenHeight, 800);
        kit.app().RequestReinit(false, false);
    }
}

// A display whose visible frame is 700 high: a window's size is fitted to
// it, a full screen's is the row's own, whichever mode the size was chosen
// in (or the page was entered in), and Apply asks for the size shown.
TEST_F(OptionsPagesTest, SwitchingTheModeShowsTheRowsSizeFittedOnlyForAWindow) {
    struct Case {
        const char* what;
        bool windowFullScreen;
        int windowWidth, windowHeight;
        ClickSprite* arrowFirst;  // a size arrow clicked before the switch, or none
        const char* before;
        ClickSprite* modeArrow;
        const char* after;
        int width, height;
    };
    // In the first case the left arrow goes to 1280 x 800, shown as 1120 x 700 in a window; full
    // screen brings back the row's own numbers, not the shrunk ones. In the last case 1392 x 870
    // is in no row, so the largest, 1440 x 900, is taken, which also fits as 1120 x 700.
    const Case cases[] = {
        {"a fitted window goes full screen", false, 1366, 768, &sizeLeft, "1120 x 700", &modeRight, "1280 x 800",
         1280, 800},
        {"a full screen goes to a window", true, 1024, 768, nullptr, "1024 x 768", &modeLeft, "933 x 700", 933, 700},
        {"a window of no listed size shows the screen's row fitted", false, 1392, 870, nullptr, "1120 x 700",
         &modeRight, "1440 x 900", 1440, 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Stack({5, 11, 13});
        g_visibleHeight = 700;
        seam->fullScreen = c.windowFullScreen;
        seam->width = c.windowWidth;
        seam->height = c.windowHeight;
        mainmenu::InitDisplayChoice();
        if (c.arrowFirst) Click(*c.arrowFirst);
        EXPECT_EQ(SizeText(), c.before);
        Click(*c.modeArrow);
        EXPECT_EQ(mainmenu::GetDisplayChoice().fullScreen, c.windowFullScreen ? 0 : 1);
        EXPECT_EQ(SizeText(), c.after);
        // The state's own frame: the application would rebuild the game.
        kit.app().RequestReinit(false, false);
        displayApply.fire = true;
        Top()->Update(33);
        displayApply.fire = false;
        EXPECT_TRUE(kit.app().IsFullScreenChangeRequested());
        EXPECT_EQ(g_screenWidth, c.width);
        EXPECT_EQ(g_screenHeight, c.height);
        kit.app().RequestReinit(false, false);
    }
}

TEST_F(OptionsPagesTest, TheSoundPageShowsAndSetsTheVolumesAndBackSaves) {
    SoundManager& sound = *game().GetSoundManager();
    // This group's slider runs over 0 to 0.85 and not 0 to 1, so 0.425 stands at 50 of 100 and the
    // full slider gives 0.85. The master volume and group 2 use the plain scale, 0.6 at 60 and 0.3
    // at 30.
    sound.SetGroupBaseVolume(0x20008, 0.425f);
    sound.SetGroupBaseVolume(0x2, 0.3f);
    sound.SetMasterVolume(0.6f);
    Stack({5, 11});
    Click(optionsSound);
    EXPECT_EQ(Page(), 12);
    EXPECT_NEAR(sliders[0].GetValue(), 60.0f, 0.5f);
    EXPECT_NEAR(sliders[1].GetValue(), 30.0f, 0.5f);
    EXPECT_NEAR(sliders[2].GetValue(), 50.0f, 0.5f) << "0.425 of the capped 0.85";
    sliders[2].SetValue(100.0f);
    // Setting the value does not count as a change by the player in this test, as WasChanged
    // answers from the flag. It is on for the one frame in which the page should pass the volume
    // to the sound manager.
    sliders[2].changed = true;
    kit.RunFrames(1, 33);
    sliders[2].changed = false;
    EXPECT_NEAR(sound.GetGroupBaseVolume(0x20008), 0.85f, 1e-4f);
    Click(soundBack);
    EXPECT_EQ(Page(), 11);
    EXPECT_NEAR(Stored().volumeMask20008, 0.85f, 1e-4f) << "back saves the profile";
}

TEST_F(OptionsPagesTest, TheOptionButtonsOpenTheirPagesAndStates) {
    struct Case {
        ClickButton* button;
        int page;
        int screen;
    };
    // The controls and the language have screens of their own, 31 and 34. The tutorials and the
    // display page belong to this state, so the page changes while the screen stays 6.
    for (const Case c : {Case{&optionsControls, 14, 31}, Case{&optionsLanguage, 18, 34},
                         Case{&optionsTutorials, 17, 6}, Case{&optionsDisplay, 13, 6}}) {
        Fresh();
        Stack({5, 11});
        Click(*c.button);
        EXPECT_EQ(Page(), c.page);
        EXPECT_EQ(Requested(), c.screen);
    }
    Fresh();
    Stack({5, 11});
    Click(optionsBack);
    EXPECT_EQ(Page(), 5);
}

TEST_F(OptionsPagesTest, ANewProfileWithoutASystemLanguageChoosesOneFirst) {
    profile().languageUnknown = 1;
    // No button is clicked: the state notices the mark in its update and opens the language page
    // by itself. Page 11 is placed beneath it, so going back from the language leads to the
    // options.
    kit.RunFrames(1, 33);
    EXPECT_EQ(Page(), 18);
    EXPECT_EQ(menus->GetPreviousPageId(), 11);
    EXPECT_EQ(Requested(), 34);
}

} // namespace
