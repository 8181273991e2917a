/*
 * Builds the widgets of the pause menu and the other screens shown during a race. Build picks the
 * builder for a screen id; each builder makes a skeleton whose root id is the screen id plus
 * kRootIdOffset, stores root and page in members, then attaches its widgets. Widgets that must be
 * reached later are kept in members too, while plain decoration is not. Volumes, key names,
 * gamepad icons and the multiplayer state are read while building, so a screen shows their values
 * from that moment until it is updated or built again.
 */
#include "menuscreens/InGameMenuScreens.h"

#include "Network/MpManager.h"
#include "application/Application.h"
#include "application/Game.h"
#include "states/KeyNames.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuPicture.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSelector.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/ScreenKit.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "ui/SpriteManager.h"

using namespace menuscreens;

namespace {

constexpr int kRow = kInGameRow;

// Gives a button the normal and pressed backdrops common to these screens. A button that needs a
// different backdrop has to call MakeButton itself, as the one in BuildPad does.
MenuButton* Button(MenuItem* parent, const ButtonLayout& layout) {
    return MakeButton(parent, layout, kInGameBackdrop, kInGamePressedBackdrop);
}

// The usual back button of the in-game screens: module 7 of frame 12.
constexpr ButtonLayout kBackLayout{0xA0004, kRow, 12, 7, 0, 0, 0, 1, 0, 2, 0, 330};

// A missing manager counts as single player, so the pause menu can be built without any network
// setup.
bool InMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

} // namespace

// m_menus stays null when there is no Game, so it has to be tested before use.
InGameMenuScreens::InGameMenuScreens() {
    Game* game = Game::GetInstance();
    m_menus = game ? game->GetMenuManager() : nullptr;
}

// Every call creates new widgets and overwrites the members of that screen, so pointers taken from
// an earlier build no longer match them.
void InGameMenuScreens::Build(int screenId) {
    switch (screenId) {
    case 1: BuildPause(); break;
    case 2: BuildOptions(); break;
    case 3: BuildSound(); break;
    case 4: BuildKeys(); break;
    case 5: BuildPad(); break;
    case 6: BuildOutro(); break;
    case 7: BuildMessage(); break;
    case 8: BuildQuestion(); break;
    case 9: BuildPromo(); break;
    case 10: BuildMultiplayerResults(); break;
    case 11: BuildTutorial(); break;
    case 12: BuildDebrief(); break;
    case 13: BuildDebriefNext(); break;
    // An unknown id creates nothing and leaves all members as they were.
    default: break;
    }
}

// Creates kSlotCount models that have no parent widget and are not kept in members here. Nothing
// is allocated when there is no menu manager.
void InGameMenuScreens::CreateSlotModels() {
    if (!MenuManager::Peek()) return;
    for (int slot = 0; slot < MenuManager::kSlotCount; ++slot)
        new MenuModel(nullptr, -1, "slot0", 200, true, MenuItem::kKindModel);
}

// BuildKeys fills its buttons through this same method, so a label refreshed after a key change
// has the same form as the first one.
std::string InGameMenuScreens::KeyBindingLabel(int row) { return KeyRowLabel(row); }

void InGameMenuScreens::BuildPause() {
    // Done before any widget exists, so that the texts of this menu are not set up with font
    // settings left over from the race. It is skipped when the game or its sprite manager is
    // missing.
    if (Game* game = Game::GetInstance())
        if (SpriteManager* sprites = game->GetSpriteManager()) sprites->ResetFontSettings();
    auto [root, page] = MakeSkeleton(1, 1 + kRootIdOffset, kRow);
    m_pauseRoot = root;
    m_pausePage = page;
    page->SetStartPage(true);
    // Read once and used for both the layout and the extra buttons, so the two cannot disagree
    // within one build.
    const bool multiplayer = InMultiplayerGame();
    // The final -1 leaves this button without a click sound, unlike the others in this menu.
    m_pauseResume = Button(page, {0xA0000, kRow, 12, 1, 0, 0, 0, 1, 1, 2, 0, -1});
    m_pauseRestart = Button(page, {0xA0001, kRow, 12, 2, 0, 0, 0, 1, 1, 2, 0, 347});
    m_pauseOptions = Button(page, {0xA0003, kRow, 12, 3, 0, 0, 0, 1, 1, 2, 0, 347});
    m_pauseQuit = Button(page, {0xA0002, kRow, 12, 4, 0, 0, 0, 1, 1, 2, 0, 347});
    // The multiplayer info button takes module 5, so in a multiplayer game the exit button moves
    // to module 11. Otherwise both would sit in the same place.
    m_pauseExit = Button(page, {0x10007, kRow, 12, multiplayer ? 11 : 5, 0, 0, 0, 1, 1, 2, 0, 347});
    // The buttons below are not assigned in single player, so code that touches them has to know
    // that the game is a multiplayer one.
    if (!multiplayer) return;
    m_pauseMultiplayerInfo = Button(page, {0x1007A, kRow, 12, 5, 0, 0, 0, 1, 1, 2, 0, 347});
    // The button starts both invisible and disabled; bringing it into use takes both calls in
    // reverse.
    m_pauseMultiplayerInfo->SetVisible(false);
    m_pauseMultiplayerInfo->SetEnabled(false);
    // The button the main menu's hidden sequence switches on with the
    // performance overlay; the pause menu keeps it hidden and disabled.
    if (Game* game = Game::GetInstance(); game && game->IsPerformanceOverlayOn())
        m_pauseExtra = Button(page, {0x10067, kRow, 12, 6, 0, 0, 0, 1, 1, 2, 0, 347});
}

void InGameMenuScreens::BuildOptions() {
    auto [root, page] = MakeSkeleton(2, 2 + kRootIdOffset, kRow);
    m_optionsRoot = root;
    m_optionsPage = page;
    m_optionsBack = Button(page, kBackLayout);
    m_optionsSound = Button(page, {0x40107, kRow, 12, 1, 0, 0, 0, 1, 1, 2, 0, 347});
    m_optionsKeyboard = Button(page, {0x4010C, kRow, 12, 2, 0, 0, 0, 1, 1, 2, 0, 347});
    m_optionsGamepad = Button(page, {0x4010D, kRow, 12, 3, 0, 0, 0, 1, 1, 2, 0, 347});
}

// Shows the same four volumes as the sound page of the front end, with the same text ids and the
// same range of 0 to 100, but with sprites from the in-game row.
void InGameMenuScreens::BuildSound() {
    auto [root, page] = MakeSkeleton(3, 3 + kRootIdOffset, kRow);
    m_soundRoot = root;
    m_soundPage = page;
    m_soundBack = Button(page, kBackLayout);
    m_soundMaster = MakeSlider(page, {kRow, 13, 1, 2, 3, 1, 1, 2, 3, 0, 100, 0x40114, 2, 335, 336},
                               VolumePercent(MasterVolume()));
    m_soundVolumeA = MakeSlider(page, {kRow, 13, 4, 5, 6, 1, 1, 2, 3, 0, 100, 0x40115, 2, 337, 338},
                                VolumePercent(GroupVolume(kVolumeGroupA)));
    // Volume B needs the scaled conversion, as on the front-end page; with the plain one the two
    // pages would show different positions for one volume.
    m_soundVolumeB = MakeSlider(page, {kRow, 13, 7, 8, 9, 1, 1, 2, 3, 0, 100, 0x40116, 2, 335, 348},
                                ScaledVolumePercent(GroupVolume(kVolumeGroupB)));
    m_soundVolumeC = MakeSlider(page, {kRow, 13, 10, 11, 12, 1, 1, 2, 3, 0, 100, 0x40117, 2, 335, 336},
                                VolumePercent(GroupVolume(kVolumeGroupC)));
}

// The four tables are indexed by the same key row and must stay aligned. Row 6 has its cap at
// module 40, label text 0x4017B at module 20 and its binding at module 26.
void InGameMenuScreens::BuildKeys() {
    static constexpr int kCapModules[kKeyRows] = {33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45};
    // The ids skip 0x40177 and 0x40178 between rows 3 and 4, so they cannot be computed as a base
    // plus the row.
    static constexpr int kLabelTexts[kKeyRows] = {0x40173, 0x40174, 0x40175, 0x40176, 0x40179, 0x4017A,
                                                  0x4017B, 0x4017C, 0x4017D, 0x4017E, 0x4017F, 0x40180};
    static constexpr int kLabelModules[kKeyRows] = {6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24, 25};
    static constexpr int kBindingModules[kKeyRows] = {13, 14, 15, 16, 17, 18, 26, 27, 28, 29, 30, 31};
    auto [root, page] = MakeSkeleton(4, 4 + kRootIdOffset, kRow);
    m_keysRoot = root;
    m_keysPage = page;
    m_keysBack = Button(root, kBackLayout);
    // Caps, labels and bindings are each created in a full pass, so all caps exist before the
    // first label and all labels before the first binding.
    for (auto& cap : m_keysCap) cap = new MenuPicture(root, -1, kKindPicture);
    for (int i = 0; i < kKeyRows; ++i) LayOut(m_keysCap[i], {kRow, 14, kCapModules[i], 18});
    for (auto& label : m_keysLabel) label = new MenuText(root, -1, kKindText);
    for (int i = 0; i < kKeyRows; ++i) LayOut(m_keysLabel[i], {kLabelTexts[i], kRow, 14, kLabelModules[i], 1, 0, 5, 0});
    for (auto& binding : m_keysBinding) binding = new MenuButton(root, -1, kKindButton);
    // One frame, 86, serves as left, middle and right part. It is used for the normal and the
    // pressed state alike, so pressing a binding does not change its backdrop.
    constexpr Backdrop kEmpty{kRow, 86, 86, 86};
    for (int i = 0; i < kKeyRows; ++i) {
        // 0x40107 only fills the layout; the last loop of this method replaces it with the name of
        // the bound key in every row.
        LayOut(m_keysBinding[i], {0x40107, kRow, 14, kBindingModules[i], 4, 5, 6, 1, 0, 4, 0, 347});
        m_keysBinding[i]->SetPressedUnderlay(menuwidgets::SpriteOfRow(kRow), kEmpty.left, kEmpty.middle,
                                             kEmpty.right);
        m_keysBinding[i]->SetUnderlay(menuwidgets::SpriteOfRow(kRow), kEmpty.left, kEmpty.middle, kEmpty.right);
    }
    m_keysDefaults = MakeSprite(root, {kRow, 14, 46, 10, 10, 11, 12, 10, -1, 0, 0, 0, 341});
    m_keysHint = MakeText(root, {0x40182, kRow, 14, 32, 1, 0, 3, 0});
    // Has to come after LayOut, which would otherwise put the filler text back over the key names.
    for (int i = 0; i < kKeyRows; ++i) m_keysBinding[i]->SetString(KeyBindingLabel(i).c_str());
}

// Positions on frame 15 are computed from the row: caps at i, labels at 15 + i, icons at 30 + i
// and rebind controls at 44 + i. Row 3 thus uses modules 3, 18, 33 and 47. The defaults control at
// 14 and the hint at 29 sit between these ranges, so more than 14 rows would overlap.
void InGameMenuScreens::BuildPad() {
    auto [root, page] = MakeSkeleton(5, 5 + kRootIdOffset, kRow);
    m_padRoot = root;
    m_padPage = page;
    for (int i = 0; i < kPadRows; ++i) m_padCap[i] = MakePicture(root, {kRow, 15, i, 18});
    // Uses consecutive text ids from 0x40173, without the gap in the keyboard table, so row 4 is
    // labelled 0x40177 here but 0x40179 there.
    for (int i = 0; i < kPadRows; ++i) m_padLabel[i] = MakeText(root, {0x40173 + i, kRow, 15, 15 + i, 1, 0, 5, 0});
    for (auto& binding : m_padBinding) binding = new MenuPicture(root, -1, kKindPicture);
    // The icon follows from the input assigned to the row at build time; after a reassignment the
    // picture needs a new frame.
    for (int i = 0; i < kPadRows; ++i) LayOut(m_padBinding[i], {kRow, 15, 30 + i, GamepadInputToInGameIconFrame(PadRowInput(i))});
    m_padDefaults = MakeSprite(root, {kRow, 15, 14, 10, 10, 11, 12, 10, -1, 0, 0, 0, 341});
    m_padHint = MakeText(root, {0x40182, kRow, 15, 29, 1, 0, 3, 0});
    for (int i = 0; i < kPadRows; ++i)
        m_padRebind[i] = MakeSprite(root, {kRow, 15, 44 + i, 7, 7, 8, 9, 7, -1, 0, 0, 0, 347});
    // Goes past the Button helper because its pressed backdrop differs from the shared one.
    m_padBack = MakeButton(page, kBackLayout, kInGameBackdrop, {kRow, 4, 6, 8});
}

void InGameMenuScreens::BuildOutro() {
    auto [root, page] = MakeSkeleton(6, 6 + kRootIdOffset, kRow);
    m_outroRoot = root;
    m_outroPage = page;
    // Created without layout or content, so it has to be set up before the outro has anything to
    // play.
    m_outroStoryboard = new MenuStoryboard(root, -1, kKindStoryboard);
    m_outroContinue = Button(root, {0x40004, kRow, 12, 8, 0, 0, 0, 1, 2, 2, 0, 341});
}

void InGameMenuScreens::BuildMessage() {
    auto [root, page] = MakeSkeleton(7, 7 + kRootIdOffset, kRow);
    m_messageRoot = root;
    m_messagePage = page;
    m_messageOk = Button(page, {0xA0004, kRow, 21, 3, 0, 0, 0, 1, 0, 0, 330, 347});
    m_messageText = MakeScrollText(root, {0x5003D, kRow, 21, 1, 2, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
}

// The text has id -1 and starts empty, so the state that opens the question must write it. No and
// yes take modules 7 and 8 of frame 12, the places other screens use for back and continue.
void InGameMenuScreens::BuildQuestion() {
    auto [root, page] = MakeSkeleton(8, 8 + kRootIdOffset, kRow);
    m_questionRoot = root;
    m_questionPage = page;
    m_questionNo = Button(root, {0x10063, kRow, 12, 7, 0, 0, 0, 1, 0, 0, 0, 330});
    m_questionYes = Button(root, {0x10062, kRow, 12, 8, 0, 0, 0, 1, 2, 0, 0, 341});
    m_questionText = MakeScrollText(root, {-1, kRow, 12, 9, 10, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
}

// The skeleton uses the in-game row, but the picture, text and three answers come from row 8, so
// changing kRow does not affect them. The picture is fixed decoration and is not kept.
void InGameMenuScreens::BuildPromo() {
    auto [root, page] = MakeSkeleton(9, 9 + kRootIdOffset, kRow);
    m_promoRoot = root;
    m_promoPage = page;
    MakePicture(root, {8, 5, 2, 0});
    m_promoText = MakeScrollText(root, {0x40200, 8, 5, 4, 3, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_promoNo = MakeSprite(root, {8, 5, 5, 0, 0, 1, 2, 0, 0x40011, 4, 1, 0, 330});
    m_promoYes = MakeSprite(root, {8, 5, 6, 0, 0, 1, 2, 0, 0x40012, 4, 1, 0, 341});
    m_promoLater = MakeSprite(root, {8, 5, 7, 0, 0, 1, 2, 0, 0x40201, 4, 1, 0, 330});
}

void InGameMenuScreens::BuildMultiplayerResults() {
    auto [root, page] = MakeSkeleton(10, 10 + kRootIdOffset, kRow);
    m_mpResultsRoot = root;
    m_mpResultsPage = page;
    m_mpResultsImage = MakePicture(page, {7, 6, 0, 4});
    m_mpResultsContinue = Button(page, {0x500AB, kRow, 22, 1, 0, 0, 0, 1, 2, 0, 0, 330});
    m_mpResultsTable = new MenuSelector(page, -1, kKindSelector);
    m_mpResultsTable->SetLayout(3, kRow, 32, 1, -1, -1, 26, 27, 25, 2, 4);
    // Each pair holds a header text id and a column width. Column 1 gets header 0x500A9 and width
    // 200; the three widths add up to 425. A further column needs a new pair here and a higher
    // loop bound.
    static constexpr int kColumns[3][2] = {{0x500A8, 65}, {0x500A9, 200}, {0x500AA, 160}};
    for (int c = 0; c < 3; ++c) {
        m_mpResultsTable->SetColumnHeader(c, kColumns[c][0]);
        m_mpResultsTable->SetColumnWidth(c, kColumns[c][1]);
    }
    m_mpResultsTable->SetScrollable(false);
    m_mpResultsTitle = MakeText(page, {0x40000, kRow, 22, 2, 1, 1, 2, 0});
}

// The text starts empty and is filled for each step. Skip and next are separate buttons, so
// leaving the tutorial and moving on can be told apart.
void InGameMenuScreens::BuildTutorial() {
    auto [root, page] = MakeSkeleton(11, 11 + kRootIdOffset, kRow);
    m_tutorialRoot = root;
    m_tutorialPage = page;
    m_tutorialSkip = Button(page, {0x10068, kRow, 12, 7, 0, 0, 0, 1, 0, 0, 0, 341});
    m_tutorialNext = Button(page, {0x10069, kRow, 12, 8, 0, 0, 0, 1, 2, 0, 0, 341});
    m_tutorialText = MakeScrollText(page, {-1, kRow, 35, 1, 2, 0, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
}

void InGameMenuScreens::BuildDebrief() {
    auto [root, page] = MakeSkeleton(12, 12 + kRootIdOffset, kRow);
    m_debriefRoot = root;
    m_debriefPage = page;
    MakePicture(root, {7, 6, 0, 4});
    m_debriefLeft = Button(root, {0x1005C, kRow, 12, 7, 0, 0, 0, 1, 0, 0, 0, 341});
    m_debriefRight = Button(root, {0x40004, kRow, 12, 8, 0, 0, 0, 1, 2, 0, 0, -1});
    // The lines take modules 1 to 3 of frame 33 and start with the same text id, so they differ
    // only in position until each gets its own text.
    for (int i = 0; i < 3; ++i) m_debriefLine[i] = MakeText(root, {0x40000, kRow, 33, i + 1, 1, 1, 2, 0});
}

// The continue button has the same layout as m_debriefRight on the screen before, so it stays in
// the same place when one screen follows the other.
void InGameMenuScreens::BuildDebriefNext() {
    auto [root, page] = MakeSkeleton(13, 13 + kRootIdOffset, kRow);
    m_debriefNextRoot = root;
    m_debriefNextPage = page;
    MakePicture(root, {7, 7, 0, 5});
    m_debriefNextContinue = Button(root, {0x40004, kRow, 12, 8, 0, 0, 0, 1, 2, 0, 0, -1});
}
