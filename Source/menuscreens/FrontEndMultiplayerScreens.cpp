// The front-end screens of multiplayer: the entry page, the shared message
// box, hosting or joining a local game, a new game's details, the local
// games found and a local game's room.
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

// Shared by screens 25, 39 and 40, so a change here alters the entry page and both host-or-join
// pages at once.
constexpr PageSettings kEntryPage{.background = 1, .banner = 1, .money = 1};

// The two host-or-join buttons of screens 39 and 40.
MenuButton* HostButton(MenuItem* page, int textId, int module) {
    // Only the text and the module vary, so the pair looks alike on both pages: module 1 for
    // create, module 2 for join, both in frame 179.
    return MakeBigButton(page, {textId, kRow, 179, module, 19, 20, 21, 1, 0, 0, 0, 347});
}

// Takes two modules in a row, the given one and the next. On screen 41 the calls with 7 and 9
// therefore use 7, 8 and 9, 10, clear of the cyclers on 4 to 6; a new toggle needs two free
// modules.
MenuToggle* MakeToggle(MenuItem* root, bool on, int module, int labelText) {
    auto* toggle = new MenuToggle(root, -1, kKindToggle);
    toggle->SetLayout(on, kRow, kDetailsFrame, module, module + 1, 30, 31, 32, 33, labelText, 0x40014, 0x40015, 4, 4,
                      4, 347);
    toggle->SetLabelAlignment(1, 2);
    return toggle;
}

} // namespace


void FrontEndMenuScreens::BuildMpMain() {
    // The first number is the screen id, the second the overlay's own id; the two series differ,
    // so 25 goes with 70.
    auto [root, page] = MakeFrontEndScreen(25, 70, kEntryPage);
    m_mpMainRoot = root;
    m_mpMainPage = page;
    // The large buttons hang from the page, while the header images and the back sprite hang from
    // the root.
    m_mpMainOnline = MakeBigButton(page, {0x400E2, kRow, 280, 1, 19, 20, 21, 1, 2, 0, 0, 347});
    m_mpMainLocal = MakeBigButton(page, {0x40204, kRow, 280, 2, 19, 20, 21, 1, 2, 0, 0, 347});
    // Kept but never laid out: no state reads it.
    m_mpMainThird = new MenuButton(page, -1, kKindButton);
    AddHeaderImages(root, m_menus);
    m_mpMainBack = MakeBackSprite(root, 0x5000F);
}

void FrontEndMenuScreens::BuildMessageBox() {
    // Naming one setting leaves the others at the defaults of PageSettings.
    auto [root, page] = MakeFrontEndScreen(38, 81, {.banner = 0});
    m_messageBoxRoot = root;
    m_messageBoxPage = page;
    AddHeaderImages(root, m_menus);
    m_messageBoxBack = MakeBackSprite(root);
    m_messageBoxText = MakeMessageText(root, 0x5003D);
}

void FrontEndMenuScreens::BuildLocalWifi() {
    auto [root, page] = MakeFrontEndScreen(39, 83, kEntryPage);
    m_localWifiRoot = root;
    m_localWifiPage = page;
    m_localWifiCreate = HostButton(page, 0x400E5, 1);
    m_localWifiJoin = HostButton(page, 0x400E6, 2);
    AddHeaderImages(root, m_menus);
    m_localWifiBack = MakeBackSprite(root);
}

// Builds the same buttons as screen 39, then changes where two of its controls lead.
void FrontEndMenuScreens::BuildHostJoin() {
    auto [root, page] = MakeFrontEndScreen(40, 84, kEntryPage);
    m_hostJoinRoot = root;
    m_hostJoinPage = page;
    m_hostJoinCreate = HostButton(page, 0x400E5, 1);
    m_hostJoinJoin = HostButton(page, 0x400E6, 2);
    // 43 is the local game's room, the screen BuildGameRoom makes.
    m_hostJoinJoin->SetTarget(43, false);
    AddHeaderImages(root, m_menus);
    m_hostJoinBack = MakeBackSprite(root);
    // Must follow MakeBackSprite, which creates the sprite. Screen ids run from 1 to 46, so -1
    // names no screen to go to.
    m_hostJoinBack->SetTarget(-1, false);
}

void FrontEndMenuScreens::BuildCreateGame() {
    auto [root, page] = MakeFrontEndScreen(41, 85, {});
    m_createGameRoot = root;
    m_createGamePage = page;
    MakePicture(root, {kRow, kDetailsFrame, 12, 33});
    MakePicture(root, {kRow, kDetailsFrame, 14, 233});
    m_createGameTrackImage = MakeTrackImage(root);
    m_createGameTrackName = MakeTrackName(root);
    // The number after the list is the starting item, counted from 0, and the last one is that
    // item's icon. They have to change together.
    m_createGameChoiceA = MakeDetailsCycler(root, 4, {0x50081, 0x50082, 0x50083, 0x50084}, 0, 204);
    // Nine choices, starting on the first; -1 stands where the other two cyclers pass an icon.
    m_createGameChoiceB = MakeDetailsCycler(
        root, 5, {0x50085, 0x50086, 0x50087, 0x50088, 0x50089, 0x5008A, 0x5008B, 0x5008C, 0x5008D}, 0, -1);
    m_createGameChoiceC = MakeDetailsCycler(root, 6, {0x5008E, 0x5008F, 0x50090, 0x50091}, 0, 208);
    m_createGameToggleA = MakeToggle(root, true, 7, 0x50092);
    m_createGameToggleB = MakeToggle(root, false, 9, 0x4004F);
    m_createGamePrevTrack = MakeTrackArrow(root, false);
    m_createGameNextTrack = MakeTrackArrow(root, true);
    m_createGameStart = MakeDetailsConfirm(root, 0x400E5, 340);
    m_createGameBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildLocalJoin() {
    auto [root, page] = MakeFrontEndScreen(42, 86, {.background = 0});
    m_localJoinRoot = root;
    m_localJoinPage = page;
    // The leading 5 matches the five columns listed below it; keep the two equal when a column is
    // added or removed.
    m_localJoinTable = MakeTable(root, {5, kRow, 121, 1, -1, -1, 226, 231, 225, 4, 4},
                                 {{0x400E7, 130}, {0x400E8, 118}, {0x400E9, 68}, {0x400EA, 28, 0}, {0x400EB, 85, 2}});
    m_localJoinRefresh = MakeSmallButton(root, {0x5007F, kRow, 182, 1, 0, 0, 0, 1, 1, 2, 0, 347}, 171, 174);
    m_localJoinJoin = MakeSmallButton(root, {0x400E6, kRow, 182, 2, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    m_localJoinBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildGameRoom() {
    auto [root, page] = MakeFrontEndScreen(43, 87, {.background = 0});
    m_gameRoomRoot = root;
    m_gameRoomPage = page;
    // Three columns, set up exactly as the players' table of the online lobby, so the two rooms
    // look the same as long as both calls are changed together.
    m_gameRoomPlayers = MakeTable(root, {3, kRow, 123, 1, -1, -1, 227, 232, 225, 2, 4},
                                  {{0x400EC, 170}, {0x400ED, 155}, {0x400EE, 98}});
    m_gameRoomGarage = MakeSmallButton(root, {0x40120, kRow, 185, 1, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    m_gameRoomControls = MakeSmallButton(root, {0x40108, kRow, 185, 2, 0, 0, 0, 1, 2, 2, 0, 347}, 170, 173);
    // Has its own pair of underlay frames, 295 and 297, where the two buttons above share 170 and
    // 173.
    m_gameRoomStart = MakeSmallButton(root, {0x50031, kRow, 185, 3, 0, 0, 0, 1, 2, 2, 0, 341}, 295, 297);
    m_gameRoomBack = MakeBackSprite(root);
}
