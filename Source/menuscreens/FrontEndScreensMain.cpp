// The front-end screens of the main menu, its dialogs and options, the
// tutorial, language, extras and credits pages.
#include <cstdio>

#include "application/Application.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSlider.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "menuscreens/ScreenKit.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"

using namespace menuscreens;

namespace {

// Stands for kFrontEndRow in the skeletons and widget layouts below, so changing it moves them all
// to another row of the sprite table at once.
constexpr int kRow = kFrontEndRow;

// A screen's overlay and page with its background mode.
Skeleton Screen(int screenId, int rootId, int backgroundMode) {
    Skeleton made = MakeSkeleton(screenId, rootId, kRow);
    made.page->SetBackgroundMode(backgroundMode);
    return made;
}

// Reads the saved full-screen value from the profile. With no Game or no SaveManager it falls back
// to 1.0f, which DisplayModeTextId maps to 0x40202, so the display page can be built before a
// profile is available.
float DisplayMode() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    return saves ? saves->GetProfile().fullScreen : 1.0f;
}

} // namespace

// Compares with exactly zero: 0.0f gives 0x40203 and every other value, 1.0f or 0.5f alike, gives
// 0x40202.
int FrontEndMenuScreens::DisplayModeTextId(float mode) { return mode != 0.0f ? 0x40202 : 0x40203; }

// Builds the yes/no dialog. The text is created with id -1, so it has no wording of its own and
// whoever opens the dialog has to supply the question. Both answers hang from the root, not the
// page.
void FrontEndMenuScreens::BuildConfirm() {
    auto [root, page] = Screen(3, 48, 3);
    m_confirmRoot = root;
    m_confirmPage = page;
    m_confirmText = MakeScrollText(root, {-1, kRow, 138, 1, 2, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_confirmNo = MakeSprite(root, {kRow, 19, 5, 4, 4, 5, 6, 4, 0x40011, 2, 1, 0, 330});
    m_confirmYes = MakeSprite(root, {kRow, 195, 3, 10, 10, 11, 12, 10, 0x40012, 2, 1, 2, 341});
    // Cleared on each build so that a result left from an earlier dialog cannot be taken for the
    // answer to this one.
    m_confirmResult = nullptr;
}

// Works like the confirm dialog, with background mode 3 and a text that starts empty, but offers
// only a back control, so there is no answer to read.
void FrontEndMenuScreens::BuildMessage() {
    auto [root, page] = Screen(4, 49, 3);
    m_messageRoot = root;
    m_messagePage = page;
    m_messageText = MakeScrollText(root, {-1, kRow, 195, 1, 2, 1, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0});
    m_messageBack = MakeBackSprite(root);
}

// Calls MakeSkeleton directly and sets the page up itself, because besides background mode 1 it is
// the start page and shows the banner and the money. The widgets depend on whether the menus are
// in 3D mode at this moment; a change of mode later needs a new build.
void FrontEndMenuScreens::BuildMain() {
    auto [root, page] = MakeSkeleton(5, 50, kRow);
    m_mainRoot = root;
    m_mainPage = page;
    page->SetStartPage(true);
    page->SetBackgroundMode(1);
    page->SetShowBanner(true);
    page->SetShowMoney(true);
    // The flat menus of a race lay the buttons out on frame 189 and leave
    // the decorations out.
    const bool scene = !m_menus || m_menus->Is3DMode();
    // Without a menu manager the scene variant is taken, so frame 281 is the default and 189 needs
    // a manager that reports a mode other than 3D.
    const int frame = scene ? 281 : 189;
    // Runs parallel to kTexts, and the index also picks module i + 1 and icon 109 + i. For i = 3,
    // m_mainOptions gets text 0x400DF, module 4 and icon 112. Reordering one array without the
    // other puts the wrong label on a button.
    MenuButton** buttons[] = {&m_mainTracks, &m_mainCareer, &m_mainMultiplayer, &m_mainOptions, &m_mainQzp};
    static constexpr int kTexts[] = {0x400DC, 0x400DD, 0x400DE, 0x400DF, 0x40025};
    for (int i = 0; i < 5; ++i) {
        MenuButton* button = MakeBigButton(page, {kTexts[i], kRow, frame, i + 1, 19, 20, 21, 1, 2, i == 4 ? 1 : 0, 0, 341});
        button->SetIcon(kRow, 109 + i, 1, 2);
        // 11 is the screen id BuildOptions gives its skeleton, so the two must change together.
        // The other four buttons get no target here, and code that handles their presses has to
        // act on the press itself.
        if (buttons[i] == &m_mainOptions) button->SetTarget(11, false);
        *buttons[i] = button;
    }
    // Quit, online and info are children of the root while the five big buttons belong to the
    // page. All three exist in both modes; only the two pictures depend on the scene.
    m_mainQuit = MakeSprite(root, {kRow, 19, 6, 99, 99, 100, 101, 99, 0x400E1, 4, 1, 2, 347});
    if (scene) {
        MakePicture(root, {kRow, 19, 1, 9});
        MakePicture(root, {kRow, 19, 2, 10});
    }
    m_mainOnline = MakeSprite(root, {kRow, 19, 3, 1, 1, 2, 3, 1, -1, 0, 0, 0, 347});
    m_mainInfo = MakeSprite(root, {kRow, 19, 7, 77, 77, 78, 79, 77, -1, 2, 1, 2, 347});
}

// The five entries take modules 1 to 5 of frame 179 in the order they are created. No targets are
// set here, unlike for the options button of the main menu.
void FrontEndMenuScreens::BuildOptions() {
    auto [root, page] = Screen(11, 56, 1);
    page->SetShowMoney(true);
    m_optionsRoot = root;
    m_optionsPage = page;
    m_optionsSound = MakeBigButton(page, {0x40107, kRow, 179, 1, 19, 20, 21, 1, 0, 0, 0, 347});
    m_optionsDisplay = MakeBigButton(page, {0x40109, kRow, 179, 2, 19, 20, 21, 1, 0, 0, 0, 347});
    m_optionsControls = MakeBigButton(page, {0x40108, kRow, 179, 3, 19, 20, 21, 1, 0, 0, 0, 347});
    m_optionsLanguage = MakeBigButton(page, {0x4010B, kRow, 179, 4, 19, 20, 21, 1, 0, 0, 0, 347});
    m_optionsTutorials = MakeBigButton(page, {0x4010A, kRow, 179, 5, 19, 20, 21, 1, 0, 0, 0, 347});
    m_optionsBack = MakeBackSprite(root);
}

// Each slider runs from 0 to 100 and takes its start position from the current volume once, at
// build time. Changing a volume elsewhere afterwards does not move the slider through this code.
void FrontEndMenuScreens::BuildSound() {
    auto [root, page] = Screen(12, 57, 1);
    m_soundRoot = root;
    m_soundPage = page;
    m_soundMaster = MakeSlider(root, {kRow, 125, 1, 2, 3, 23, 24, 25, 26, 0, 100, 0x40114, 2, 335, 336},
                               VolumePercent(MasterVolume()));
    m_soundGroup2 = MakeSlider(root, {kRow, 125, 4, 5, 6, 23, 24, 25, 26, 0, 100, 0x40115, 2, 335, 336},
                               VolumePercent(GroupVolume(kVolumeGroupA)));
    // This group is converted with ScaledVolumePercent, the other three with VolumePercent. Code
    // that turns the slider position back into a volume has to reverse the matching conversion, or
    // the volume shifts each time the page is used.
    m_soundGroup20008 = MakeSlider(root, {kRow, 125, 7, 8, 9, 23, 24, 25, 26, 0, 100, 0x40116, 2, 335, 348},
                                   ScaledVolumePercent(GroupVolume(kVolumeGroupB)));
    m_soundGroup5fff4 = MakeSlider(root, {kRow, 125, 10, 11, 12, 23, 24, 25, 26, 0, 100, 0x40117, 2, 335, 336},
                                   VolumePercent(GroupVolume(kVolumeGroupC)));
    m_soundBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildDisplay() {
    auto [root, page] = Screen(13, 58, 1);
    m_displayRoot = root;
    m_displayPage = page;
    // Pairs with kArrows by index: entries 0 and 1 step the resolution, 2 and 3 the display mode.
    // The modules are 3, 6, 4 and 5, not in sequence, so the place of an arrow cannot be computed
    // from its index.
    MenuSprite** arrows[] = {&m_displayResolutionLeft, &m_displayResolutionRight, &m_displayModeLeft,
                             &m_displayModeRight};
    static constexpr SpriteLayout kArrows[] = {{kRow, 180, 3, 13, 13, 14, 15, 13, -1, 0, 0, 0, 331},
                                               {kRow, 180, 6, 16, 16, 17, 18, 16, -1, 0, 0, 0, 331},
                                               {kRow, 180, 4, 13, 13, 14, 15, 13, -1, 0, 0, 0, 331},
                                               {kRow, 180, 5, 16, 16, 17, 18, 16, -1, 0, 0, 0, 331}};
    for (int i = 0; i < 4; ++i) {
        *arrows[i] = MakeSprite(root, kArrows[i]);
        (*arrows[i])->SetCapturesTouch(true);
    }
    m_displayApply = MakeSprite(root, {kRow, 180, 7, 93, 93, 94, 95, 93, -1, 0, 0, 0, 341});
    m_displayTitle = MakeText(root, {0x20002, kRow, 180, 8, 1, 1, 4, 0});
    // The id 0x40123 only fills the layout; SetString below replaces it with the current size. The
    // mode text is treated the same way.
    m_displayResolutionText = MakeText(root, {0x40123, kRow, 180, 1, 1, 1, 0, 0});
    char resolution[32];
    // Two ints take at most 11 characters each, which with the separator and the terminator makes
    // 26 bytes, so 32 always suffice. A 1920 by 1080 screen gives "1920 x 1080".
    std::snprintf(resolution, sizeof resolution, "%i x %i", g_screenWidth, g_screenHeight);
    m_displayResolutionText->SetString(resolution);
    m_displayModeText = MakeText(root, {0x40123, kRow, 180, 2, 1, 1, 0, 0});
    // The lookup can yield null, which is turned into an empty string before it reaches SetString.
    const char* mode = menuwidgets::Text(DisplayModeTextId(DisplayMode()));
    m_displayModeText->SetString(mode ? mode : "");
    m_displayBack = MakeBackSprite(root);
}

// Both buttons hang from the root here, while the options page puts its buttons on the page. They
// use modules 2 and 3 of frame 179, leaving module 1 empty.
void FrontEndMenuScreens::BuildControls() {
    auto [root, page] = Screen(14, 59, 1);
    m_controlsRoot = root;
    m_controlsPage = page;
    m_controlsKeyboard = MakeBigButton(root, {0x4010C, kRow, 179, 2, 19, 20, 21, 1, 0, 0, 0, 347});
    m_controlsGamepad = MakeBigButton(root, {0x4010D, kRow, 179, 3, 19, 20, 21, 1, 0, 0, 0, 347});
    m_controlsBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildLessons() {
    auto [root, page] = Screen(17, 62, 1);
    m_lessonsRoot = root;
    m_lessonsPage = page;
    m_lessonsBack = MakeBackSprite(root);
    // Matched with kTexts by index. The text ids are not in ascending order: i = 2 gives
    // m_lessonsMask8 the text 0x40113 at module 3, while i = 3 gives m_lessonsMask2 the text
    // 0x40110 at module 4.
    MenuButton** buttons[] = {&m_lessonsAll,   &m_lessonsMask1, &m_lessonsMask8,
                              &m_lessonsMask2, &m_lessonsMask4, &m_lessonsRace};
    static constexpr int kTexts[] = {0x4010E, 0x4010F, 0x40113, 0x40110, 0x40111, 0x40112};
    for (int i = 0; i < 6; ++i)
        *buttons[i] = MakeBigButton(page, {kTexts[i], kRow, 179, i + 1, 19, 20, 21, 1, 1, 0, 0, 347});
}

void FrontEndMenuScreens::BuildLanguage() {
    auto [root, page] = Screen(18, 63, 1);
    m_languageRoot = root;
    m_languagePage = page;
    // The title and the flags are only created here, with id -1 and no layout. They need a
    // position and content from elsewhere before the page has anything to show besides its back
    // control.
    m_languageTitle = new MenuText(page, -1, kKindText);
    // Iterates by reference so that the new pointers end up in m_languageFlags and not in a copy.
    for (MenuSprite*& flag : m_languageFlags) flag = new MenuSprite(page, -1, kKindSprite);
    m_languageBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildExtras() {
    auto [root, page] = Screen(19, 64, 1);
    page->SetShowMoney(true);
    m_extrasRoot = root;
    m_extrasPage = page;
    m_extrasAbout = MakeBigButton(page, {0x40161, kRow, 268, 1, 19, 20, 21, 1, 1, 0, 0, 347});
    m_extrasWebLink = MakeSprite(page, {kRow, 268, 2, 84, 84, 85, 86, 84, -1, 0, 0, 0, 347});
    m_extrasBack = MakeBackSprite(root);
}

void FrontEndMenuScreens::BuildAbout() {
    auto [root, page] = Screen(20, 65, 1);
    m_aboutRoot = root;
    m_aboutPage = page;
    // Created without one of the Make helpers, so its layout has to be given in the separate call
    // that follows.
    m_aboutCredits = new MenuCredits(page, -1, kKindCredits);
    m_aboutCredits->SetCreditsLayout(kRow, 67, 2, 3, 2);
    m_aboutBack = MakeBackSprite(root);
}

// Offers two choices at modules 1 and 2 of frame 143, plus back. Leaving by back is a third
// outcome, distinct from both play and skip.
void FrontEndMenuScreens::BuildTutorialOffer() {
    auto [root, page] = Screen(46, 90, 1);
    m_tutorialOfferRoot = root;
    m_tutorialOfferPage = page;
    m_tutorialOfferBack = MakeBackSprite(root);
    m_tutorialOfferPlay = MakeBigButton(page, {0x40137, kRow, 143, 1, 19, 20, 21, 1, 1, 0, 0, 341});
    m_tutorialOfferSkip = MakeBigButton(page, {0x40138, kRow, 143, 2, 19, 20, 21, 1, 1, 0, 0, 341});
}
