// The front-end screens of online play: the login form and its progress
// page, the online main page, the leaderboard, the race search and its
// conditions, the lobby room, the friends list and the waiting pages.
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuToggle.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kFrontEndRow;
// The pieces of the login form take modules 1 to 10 of this one frame: the picture 1, the labels 2
// and 4, the fields 3 and 5, the links 6 to 8 and the toggle 9 and 10.
constexpr int kLoginFrame = 220;
// The text every waiting page starts with.
constexpr int kWaitingText = 0x50008;

// Passes -1 where LoginLink passes a text id, so a field starts without a text of its own.
MenuSprite* LoginField(MenuItem* root, int module) {
    return MakeSprite(root, {kRow, kLoginFrame, module, 64, 64, 65, 65, 64, -1, 4, 1, 1, 347});
}

// Also makes the submit control, which differs from the two links only in module and text.
MenuSprite* LoginLink(MenuItem* root, int module, int textId) {
    return MakeSprite(root, {kRow, kLoginFrame, module, 71, 71, 72, 72, 71, textId, 2, 1, 1, 347});
}

MenuButton* OnlineMainButton(MenuItem* page, int textId, int module) {
    return MakeBigButton(page, {textId, kRow, 179, module, 19, 20, 21, 1, 1, 0, 0, 347});
}

// A small button that waits hidden for its state.
MenuButton* HiddenSmallButton(MenuItem* root, const ButtonLayout& layout) {
    // The underlay frames are fixed at 170 and 173, so a button with other frames has to be made
    // and hidden by hand, as the lobby's kick button is.
    MenuButton* button = MakeSmallButton(root, layout, 170, 173);
    button->SetVisible(false);
    return button;
}

} // namespace

void FrontEndMenuScreens::BuildOnlineLogin() {
    // Everything on this form is added to the root; the page is only stored.
    auto [root, page] = MakeFrontEndScreen(26, 71, {.background = 0, .banner = 0});
    m_onlineLoginRoot = root;
    m_onlineLoginPage = page;
    MakePicture(root, {kRow, kLoginFrame, 1, 219});
    m_onlineLoginNameLabel = MakeText(root, {0x5006C, kRow, kLoginFrame, 2, 1, 1, 4, 0});
    m_onlineLoginPasswordLabel = MakeText(root, {0x5006D, kRow, kLoginFrame, 4, 1, 1, 4, 0});
    m_onlineLoginName = LoginField(root, 3);
    m_onlineLoginPassword = LoginField(root, 5);
    m_onlineLoginSubmit = LoginLink(root, 6, 0x50006);
    m_onlineLoginLinkA = LoginLink(root, 7, 0x50019);
    m_onlineLoginLinkB = LoginLink(root, 8, 0x50018);
    // Laid out here with the login frame and modules 9 and 10; it starts switched off.
    m_onlineLoginRemember = new MenuToggle(root, -1, kKindToggle);
    m_onlineLoginRemember->SetLayout(false, kRow, kLoginFrame, 9, 10, 30, 31, 32, 33, 0x50097, 0x40014, 0x40015, 2, 4,
                                     4, 347);
    m_onlineLoginRemember->SetLabelAlignment(1, 2);
    m_onlineLoginBack = MakeBackSprite(root, 0x5000F);
}

void FrontEndMenuScreens::BuildLoginPanel() {
    auto [root, page] = MakeFrontEndScreen(27, 72, {.background = 1});
    m_loginPanelRoot = root;
    m_loginPanelPage = page;
    AddHeaderImages(root, m_menus);
    m_loginPanelBack = MakeBackSprite(root);
    m_loginPanelText = MakeMessageText(root, 0x50007);
}

void FrontEndMenuScreens::BuildOnlineMain() {
    // Shows points where the multiplayer entry page asks for money.
    auto [root, page] = MakeFrontEndScreen(28, 73, {.background = 1, .banner = 1, .points = 1});
    m_onlineMainRoot = root;
    m_onlineMainPage = page;
    m_onlineMainQuickRace = OnlineMainButton(page, 0x400DC, 1);
    m_onlineMainCreate = OnlineMainButton(page, 0x400E5, 2);
    m_onlineMainJoin = OnlineMainButton(page, 0x400E6, 3);
    m_onlineMainLeaderboard = OnlineMainButton(page, 0x5000E, 4);
    AddHeaderImages(root, m_menus);
    m_onlineMainBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildLeaderboard() {
    auto [root, page] = MakeFrontEndScreen(29, 74, {.background = 0});
    m_leaderboardRoot = root;
    m_leaderboardPage = page;
    m_leaderboardTitle = MakeText(root, {0x5009A, kRow, 183, 4, 1, 0, 2, 0});
    m_leaderboardPrev = MakeSprite(root, {kRow, 183, 2, 13, 13, 14, 15, 13, -1, 0, 0, 0, 347});
    // Both arrows start hidden, so the state that uses them has to show them.
    m_leaderboardPrev->SetVisible(false);
    m_leaderboardNext = MakeSprite(root, {kRow, 183, 3, 16, 16, 17, 18, 16, -1, 0, 0, 0, 347});
    m_leaderboardNext->SetVisible(false);
    // Five columns for the leading 5. Three of them pass -1 in place of a heading's text id.
    m_leaderboardTable = MakeTable(root, {5, kRow, 100, 1, -1, -1, 98, 99, 95, 2, 4},
                                   {{-1, 45}, {-1, 30}, {0x400E7, 145}, {-1, 50}, {0x10043, 111}});
    m_leaderboardView = HiddenSmallButton(root, {0x400E6, kRow, 183, 1, 0, 0, 0, 1, 2, 2, 0, 347});
    m_leaderboardBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildRaceSearch() {
    auto [root, page] = MakeFrontEndScreen(30, 75, {.background = 0});
    m_raceSearchRoot = root;
    m_raceSearchPage = page;
    // Same frame and row settings as the table of local games. The first two columns differ by 10
    // each way (140 and 108 against 130 and 118), so the second numbers add up to 429 in both.
    m_raceSearchTable = MakeTable(root, {5, kRow, 121, 1, -1, -1, 226, 231, 225, 4, 4},
                                  {{0x400E7, 140}, {0x400E8, 108}, {0x400E9, 68}, {0x400EA, 28, 0}, {0x400EB, 85, 2}});
    // Refresh and conditions share the underlay frames 171 and 174, while join uses 170 and 173.
    m_raceSearchRefresh = MakeSmallButton(root, {0x5007F, kRow, 184, 1, 0, 0, 0, 1, 1, 2, 0, 347}, 171, 174);
    m_raceSearchJoin = MakeSmallButton(root, {0x400E6, kRow, 184, 2, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    m_raceSearchConditions = MakeSmallButton(root, {0x5000B, kRow, 184, 3, 0, 0, 0, 1, 1, 2, 0, 347}, 171, 174);
    m_raceSearchBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildRaceConditions() {
    // The overlay's id equals the screen id here, unlike the other screens of this file, whose
    // overlay ids lie between 71 and 82.
    auto [root, page] = MakeFrontEndScreen(31, 31, {.background = 1, .points = 1});
    m_raceConditionsRoot = root;
    m_raceConditionsPage = page;
    MakePicture(root, {kRow, kDetailsFrame, 12, 33});
    MakePicture(root, {kRow, kDetailsFrame, 15, 259});
    m_raceConditionsTrackImage = MakeTrackImage(root);
    m_raceConditionsTrackName = MakeTrackName(root);
    // Each starts on its last item ("any"), with that item's icon.
    m_raceConditionsChoiceA = MakeDetailsCycler(root, 4, {0x50081, 0x50082, 0x50083, 0x50084, 0x50095}, 4, 242);
    // The start index counts from 0, so 3 is the last of four items. Screen 41 offers the same
    // four texts but starts at index 0 with icon 208; here index 3 goes with 211. Adding an item
    // means changing the index and the icon too.
    m_raceConditionsChoiceB = MakeDetailsCycler(root, 5, {0x5008E, 0x5008F, 0x50090, 0x50091}, 3, 211);
    m_raceConditionsPrevTrack = MakeTrackArrow(root, false);
    m_raceConditionsNextTrack = MakeTrackArrow(root, true);
    m_raceConditionsOk = MakeDetailsConfirm(root, 0x50093, 347);
    m_raceConditionsBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildLobby() {
    auto [root, page] = MakeFrontEndScreen(32, 76, {.background = 0});
    m_lobbyRoot = root;
    m_lobbyPage = page;
    m_lobbyPlayers = MakeTable(root, {3, kRow, 123, 1, -1, -1, 227, 232, 225, 2, 4},
                               {{0x400EC, 170}, {0x400ED, 155}, {0x400EE, 98}});
    m_lobbyGarage = MakeSmallButton(root, {0x40120, kRow, 186, 1, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    m_lobbyControls = MakeSmallButton(root, {0x40108, kRow, 186, 2, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    // Visible from the start, unlike the kick button below; nothing here ties it to who hosts the
    // room.
    m_lobbyStart = MakeSmallButton(root, {0x50031, kRow, 186, 3, 0, 0, 0, 1, 1, 2, 0, 341}, 295, 297);
    // Its underlays end on the frames they start with.
    m_lobbyKick = MakeSmallButton(root, {0x50009, kRow, 186, 5, 0, 0, 0, 1, 0, 2, 0, 347}, 379, 388);
    // Hidden by hand because HiddenSmallButton would give it the frames 170 and 173 in place of
    // 379 and 388.
    m_lobbyKick->SetVisible(false);
    // Takes module 4 although it is made after the kick button on module 5; the module is given,
    // not derived from the order of creation.
    m_lobbyFriends = MakeSmallButton(root, {0x50037, kRow, 186, 4, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    m_lobbyBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildFriends() {
    auto [root, page] = MakeFrontEndScreen(33, 77, {.background = 0});
    m_friendsRoot = root;
    m_friendsPage = page;
    m_friendsTable = MakeTable(root, {3, kRow, 124, 1, -1, -1, 84, 85, 83, 2, 4},
                               {{-1, 70}, {0x400EC, 200}, {0x500A4, 153}});
    // Carries the same text id as the lobby's friends button and stays hidden until it is shown
    // elsewhere.
    m_friendsInvite = HiddenSmallButton(root, {0x50037, kRow, 124, 4, 0, 0, 0, 1, 2, 2, 0, 347});
    m_friendsBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildInviteSent() {
    auto [root, page] = MakeFrontEndScreen(34, 78, {.banner = 1, .points = 1});
    m_inviteSentRoot = root;
    m_inviteSentPage = page;
    AddHeaderImages(root, m_menus);
    m_inviteSentBack = MakeBackSprite(root);
    m_inviteSentText = MakeMessageText(root, 0x50038);
}

// Builds one of screens 35 to 37 from a table row, since they differ only in overlay id, settings
// and the members they fill.
void FrontEndMenuScreens::BuildWaiting(int screenId) {
    // Only their states move on: no back control.
    struct Waiting {
        // The overlay's id, not the screen id; 81 is skipped in the table because the message box,
        // screen 38, uses it.
        int rootId;
        PageSettings settings;
        // These three hold the addresses of members, so the chosen row tells the code below where
        // to store the new widgets.
        MenuOverlay** root;
        MenuPage** page;
        MenuScrollText** text;
    };
    // The rows must stay in screen order, because the row is found by position. The third row asks
    // for money where the online ones ask for points.
    const Waiting screens[] = {
        {79, {.banner = 1, .points = 1}, &m_serverWaitRoot, &m_serverWaitPage, &m_serverWaitText},
        {80, {.banner = 1, .points = 1}, &m_startWaitRoot, &m_startWaitPage, &m_startWaitText},
        {82, {.banner = 1, .money = 1}, &m_joinWaitRoot, &m_joinWaitPage, &m_joinWaitText},
    };
    // Has to come before the lookup: an id outside the range would index past the table. Such an
    // id builds nothing and leaves the members as they were.
    if (screenId < 35 || screenId > 37) return;
    // Screen 36 gives index 1, so it gets overlay id 80 and fills the m_startWait members.
    const Waiting& screen = screens[screenId - 35];
    auto [root, page] = MakeFrontEndScreen(screenId, screen.rootId, screen.settings);
    *screen.root = root;
    *screen.page = page;
    AddHeaderImages(root, m_menus);
    *screen.text = MakeMessageText(root, kWaitingText);
}
