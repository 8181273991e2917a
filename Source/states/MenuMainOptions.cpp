// The options pages of the main menu: options (page 11), sound volumes
// (page 12) and display (page 13), and the language choice a new profile
// is sent to first.
#include "states/MenuMainOptions.h"

#include <algorithm>
#include <cstdio>

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/ShellCalls.h"
#include "menus/MenuSlider.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/ProfileSeams.h"
#include "states/FrontEndAccess.h"
#include "states/InGameMenuState.h"
#include "states/MenuMainState.h"
#include "ui/TextManager.h"

using namespace frontend;

namespace {

constexpr int kFullScreenText = 0x40202;
constexpr int kWindowedText = 0x40203;
constexpr int kOptionsPage = 11;
constexpr int kSoundPage = 12;
constexpr int kDisplayPage = 13;
constexpr int kControlsPage = 14;
constexpr int kTutorialsPage = 17;
constexpr int kLanguagePage = 18;
// A release far outside every widget: a pressed arrow goes back to rest.
constexpr float kNowhere = -100000.0f;

struct Size {
    int width = 0;
    int height = 0;
    int kind = 0;
};
Size Row(int index) {
    Size size;
    shell::GetDisplaySize(index, size.width, size.height, size.kind);
    return size;
}

// The row below the largest, never below the first.
int BelowLargest(const mainmenu::DisplayChoice& choice) { return std::max(choice.largest - 1, 0); }

// Whether the display offers any row of the size table as a mode of its
// own (the last one offered is marked 2).
bool AnyRowOffered() {
    for (int i = 0; i < shell::kDisplaySizeCount; ++i)
        if (Row(i).kind == 2) return true;
    return false;
}
// A display that offers none of the rows (its own size is none of them)
// still shows every row that fits on its screen, in a window or stretched
// over it in full screen; the first row is always kept, so that there is a
// size to come back to.
bool FitsTheScreen(int index) {
    int screenWidth = 0;
    int screenHeight = 0;
    shell::GetMainScreenSize(screenWidth, screenHeight);
    const Size size = Row(index);
    return index == 0 || (size.width <= screenWidth && size.height <= screenHeight);
}
// The arrows on such a display: the next row that fits, after the last the
// first; or the one before, before the first the last.
int NextFittingRow(int from, int step) {
    int index = from;
    for (int tries = 0; tries < shell::kDisplaySizeCount; ++tries) {
        index = (index + step + shell::kDisplaySizeCount) % shell::kDisplaySizeCount;
        if (FitsTheScreen(index)) return index;
    }
    return 0;
}

void ChangeScreen(int screen) {
    if (Game* game = Game::GetInstance()) game->ChangeScreen(screen, false);
}

void ShowText(MenuText* text, const char* value) {
    if (text) text->SetString(value ? value : "");
}

void ShowModeText() {
    FrontEndMenuScreens* screens = FrontScreens();
    TextManager* texts = GetTextManager();
    if (!screens) return;
    const int id = mainmenu::GetDisplayChoice().fullScreen == 1 ? kFullScreenText : kWindowedText;
    ShowText(screens->m_displayModeText, texts ? texts->GetString(id) : nullptr);
}

void ShowSizeText() {
    FrontEndMenuScreens* screens = FrontScreens();
    if (!screens) return;
    const mainmenu::DisplayChoice& choice = mainmenu::GetDisplayChoice();
    char text[32];
    std::snprintf(text, sizeof text, "%i x %i", choice.width, choice.height);
    ShowText(screens->m_displayResolutionText, text);
}

// The chosen size from its row, fitted to the screen for a window.
void TakeRowSize(bool fit) {
    mainmenu::DisplayChoice& choice = mainmenu::GetDisplayChoice();
    const Size size = Row(choice.sizeIndex);
    choice.width = size.width;
    choice.height = size.height;
    if (fit && choice.fullScreen == 0) shell::FitSizeToVisibleScreen(choice.width, choice.height);
}

void Release(MenuSprite* arrow) {
    if (arrow) arrow->OnTouchEnded(kNowhere, kNowhere);
}

void AfterSizeArrow() {
    if (FrontEndMenuScreens* screens = FrontScreens()) {
        Release(screens->m_displayResolutionLeft);
        Release(screens->m_displayResolutionRight);
    }
    TakeRowSize(true);
    ShowSizeText();
}

} // namespace

namespace mainmenu {

DisplayChoice& GetDisplayChoice() {
    static DisplayChoice choice;
    return choice;
}

void InitDisplayChoice() {
    DisplayChoice& choice = GetDisplayChoice();
    choice.largest = 0;
    for (int i = 0; i < shell::kDisplaySizeCount; ++i)
        if (Row(i).kind == 2) choice.largest = i;
    int windowWidth = 0;
    int windowHeight = 0;
    GetShellSeam().GetWindowSize(windowWidth, windowHeight);
    int screenWidth = 0;
    int screenHeight = 0;
    shell::GetMainScreenSize(screenWidth, screenHeight);
    for (int i = 0; i < shell::kDisplaySizeCount; ++i) {
        const Size size = Row(i);
        if ((size.width == windowWidth && size.height == windowHeight) ||
            (size.width == screenWidth && size.height == screenHeight)) {
            choice.sizeIndex = i;
            break;
        }
    }
    choice.fullScreen = GetShellSeam().IsFullScreen() ? 1 : 0;
    ShowModeText();
    // A window of no listed size takes the screen's row: as a window, that
    // size too is fitted to the visible frame.
    TakeRowSize(true);
    ShowSizeText();
}

void PreviousDisplaySize() {
    DisplayChoice& choice = GetDisplayChoice();
    const bool windowed = choice.fullScreen == 0;
    if (!AnyRowOffered()) {
        choice.sizeIndex = NextFittingRow(choice.sizeIndex, -1);
    } else if (choice.sizeIndex == 0) {
        choice.sizeIndex = windowed ? BelowLargest(choice) : choice.largest;
    } else {
        for (int i = choice.sizeIndex - 1; i >= 0; --i) {
            const int kind = Row(i).kind;
            if (windowed ? kind != 2 : kind == 1) {
                choice.sizeIndex = i;
                break;
            }
        }
    }
    AfterSizeArrow();
}

void NextDisplaySize() {
    DisplayChoice& choice = GetDisplayChoice();
    const bool windowed = choice.fullScreen == 0;
    if (!AnyRowOffered()) {
        choice.sizeIndex = NextFittingRow(choice.sizeIndex, 1);
    } else if (windowed ? choice.sizeIndex >= BelowLargest(choice) : choice.sizeIndex >= choice.largest) {
        choice.sizeIndex = 0;
    } else if (windowed) {
        choice.sizeIndex = std::min(choice.sizeIndex + 1, shell::kDisplaySizeCount - 1);
    } else {
        for (int i = choice.sizeIndex + 1; i < shell::kDisplaySizeCount; ++i) {
            const int kind = Row(i).kind;
            if (kind == 1 || kind == 2) {
                choice.sizeIndex = i;
                break;
            }
        }
    }
    AfterSizeArrow();
}

void SwitchDisplayMode() {
    DisplayChoice& choice = GetDisplayChoice();
    choice.fullScreen = choice.fullScreen == 0 ? 1 : 0;
    if (FrontEndMenuScreens* screens = FrontScreens()) {
        Release(screens->m_displayModeLeft);
        Release(screens->m_displayModeRight);
    }
    ShowModeText();
    if (!AnyRowOffered()) {
        // Either mode shows the rows that fit: the choice stays, fitted to
        // the screen's visible frame for a window.
        if (!FitsTheScreen(choice.sizeIndex)) choice.sizeIndex = 0;
        TakeRowSize(true);
        ShowSizeText();
    } else if (choice.fullScreen == 0 && choice.sizeIndex >= BelowLargest(choice)) {
        choice.sizeIndex = BelowLargest(choice);
        TakeRowSize(true);
        ShowSizeText();
    } else if (choice.fullScreen == 1 && Row(choice.sizeIndex).kind == 0) {
        choice.sizeIndex = choice.largest;
        TakeRowSize(false);
        ShowSizeText();
    } else {
        // The row stays, but not the other mode's size: a window's size
        // fitted to the visible frame is no mode of the display, and a
        // full screen's may not fit in a window.
        TakeRowSize(true);
        ShowSizeText();
    }
}

void ApplyDisplayChoice() {
    const DisplayChoice& choice = GetDisplayChoice();
    g_screenWidth = choice.width;
    g_screenHeight = choice.height;
    const bool toggle = GetShellSeam().IsFullScreen() != (choice.fullScreen == 1);
    if (Application* app = Application::GetInstance()) app->RequestReinit(true, toggle);
}

} // namespace mainmenu

void GS_MenuMain::OptionsPages() {
    FrontEndMenuScreens* screens = FrontScreens();
    if (!screens) return;
    MenuSlider* sliders[4] = {screens->m_soundMaster, screens->m_soundGroup2, screens->m_soundGroup20008,
                              screens->m_soundGroup5fff4};
    // Options.
    if (Clicked(screens->m_optionsBack)) {
        GotoPage(-1);
        SaveProfile();
    }
    if (Activated(screens->m_optionsSound)) {
        GotoPage(kSoundPage);
        for (int i = 0; i < 4; ++i)
            if (sliders[i]) sliders[i]->SetValue(GS_IGM::SliderValue(i));
    }
    if (Activated(screens->m_optionsDisplay)) {
        ShowModeText();
        GotoPage(kDisplayPage);
    }
    if (Activated(screens->m_optionsControls)) {
        GotoPage(kControlsPage);
        ChangeScreen(screenid::kControls);
    }
    if (Activated(screens->m_optionsLanguage)) {
        GotoPage(kLanguagePage);
        ChangeScreen(screenid::kLanguage);
    }
    if (Activated(screens->m_optionsTutorials)) GotoPage(kTutorialsPage);
    // A new profile that found no language of the system chooses one first.
    if (PlayerProfile* profile = Profile(); profile && profile->languageUnknown) {
        GotoPage(kOptionsPage);
        GotoPage(kLanguagePage);
        ChangeScreen(screenid::kLanguage);
    }
    // Sound volumes.
    if (Clicked(screens->m_soundBack)) {
        SaveProfile();
        GotoPage(-1);
    }
    for (int i = 0; i < 4; ++i)
        if (sliders[i] && sliders[i]->WasChanged()) GS_IGM::SetSliderVolume(i, sliders[i]->GetValue());
    // Display.
    if (Clicked(screens->m_displayBack)) {
        SaveProfile();
        GotoPage(-1);
    }
    if (Clicked(screens->m_displayApply)) mainmenu::ApplyDisplayChoice();
    if (Clicked(screens->m_displayResolutionLeft)) mainmenu::PreviousDisplaySize();
    if (Clicked(screens->m_displayResolutionRight)) mainmenu::NextDisplaySize();
    if (Clicked(screens->m_displayModeLeft) || Clicked(screens->m_displayModeRight)) mainmenu::SwitchDisplayMode();
}
