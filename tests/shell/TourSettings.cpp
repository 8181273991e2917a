// The tour's settings: the settings pages' buttons that wait for input or
// change the display. On the key and controller pages each binding waits for
// its key or button and takes the one pressed (the controller is SDL's
// virtual one: no X event is a controller's) until Defaults brings the
// bindings back; the display page's arrows change what they show and Apply
// puts the window in full screen and back.
#include "TourHarness.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "application/Application.h"
#include "application/ShellCalls.h"
#include "menus/MenuButton.h"
#include "menus/MenuManager.h"
#include "menus/MenuPicture.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "states/InGameMenuState.h"
#include "states/KeyNames.h"

namespace {

using namespace tour;

// One of the controls page's binding pages: each row's button, once
// clicked, waits for an input (the button's state then `waitingState`) and
// takes the one then given (E to P on the keyboard, one a row: none is bound
// by default; on the controller one of its real buttons other than the row's
// own), which its row shows; Defaults brings every binding back.
struct BindingPage {
    enum Input { kKey, kPadButton };
    Input input;
    const char* name;      // the failures' prefix
    const char* page;      // "keyboard page", "controller page"
    const char* awaited;   // what a row waits for
    int rows;
    int waitingState;
    const MenuItem* (*opener)(const FrontEndMenuScreens&);  // on the controls page
    const MenuPage* (*shownPage)(const FrontEndMenuScreens&);
    const MenuItem* (*button)(const FrontEndMenuScreens&, int row);
    const MenuItem* (*defaults)(const FrontEndMenuScreens&);
    const MenuItem* (*back)(const FrontEndMenuScreens&);
    // The bindings Defaults brings back, and a row's.
    std::vector<int> (*bindings)(const PlayerProfile&);
    int (*binding)(const PlayerProfile&, int row);
    // What a row shows of its binding (its button's text, or its icon's
    // frame), and whether that is the input given.
    std::string (*shown)(const FrontEndMenuScreens&, int row);
    bool (*shows)(const std::string& shown, int input);
    // The input given to a row whose default binding is `bound`.
    int (*given)(int row, int bound);
    std::string (*inputName)(int input);
};

// A controller's real buttons (0 to 9; a controller's hat takes the virtual
// buttons from 10 on) other than the back button (8).
constexpr int kPadButtons[] = {0, 1, 2, 3, 4, 5, 6, 7, 9};

const BindingPage kBindingPages[] = {
    {BindingPage::kKey, "keys", "keyboard page", "key", FrontEndMenuScreens::kKeyRows, 4,
     [](const FrontEndMenuScreens& f) -> const MenuItem* { return f.m_controlsKeyboard; },
     [](const FrontEndMenuScreens& f) -> const MenuPage* { return f.m_keysPage; },
     [](const FrontEndMenuScreens& f, int row) -> const MenuItem* { return f.m_keysBindingButtons[row]; },
     [](const FrontEndMenuScreens& f) -> const MenuItem* { return f.m_keysDefaults; },
     [](const FrontEndMenuScreens& f) -> const MenuItem* { return f.m_keysBack; },
     [](const PlayerProfile& p) {
         std::vector<int> all;
         for (int action = 0; action < PlayerProfile::kKeyBindings; ++action) all.push_back(p.GetKeyBinding(action));
         return all;
     },
     [](const PlayerProfile& p, int row) { return p.GetKeyBinding(GS_IGM::kKeyRowActions[row]); },
     [](const FrontEndMenuScreens& f, int row) {
         const char* text = f.m_keysBindingButtons[row]->GetDisplayText();
         return std::string(text ? text : "");
     },
     [](const std::string& shown, int key) { return shown.rfind(std::string(1, static_cast<char>(key)), 0) == 0; },
     [](int row, int) { return 'E' + row; },
     [](int key) { return "the key " + std::string(1, static_cast<char>(key)); }},
    {BindingPage::kPadButton, "pad", "controller page", "controller button", FrontEndMenuScreens::kPadRows, 6,
     [](const FrontEndMenuScreens& f) -> const MenuItem* { return f.m_controlsGamepad; },
     [](const FrontEndMenuScreens& f) -> const MenuPage* { return f.m_padPage; },
     [](const FrontEndMenuScreens& f, int row) -> const MenuItem* { return f.m_padBindingButtons[row]; },
     [](const FrontEndMenuScreens& f) -> const MenuItem* { return f.m_padDefaults; },
     [](const FrontEndMenuScreens& f) -> const MenuItem* { return f.m_padBack; },
     [](const PlayerProfile& p) {
         std::vector<int> rows;
         for (int row = 0; row < FrontEndMenuScreens::kPadRows; ++row)
             rows.push_back(p.GetGamepadBinding(GS_IGM::kPadRowActions[row]));
         return rows;
     },
     [](const PlayerProfile& p, int row) { return p.GetGamepadBinding(GS_IGM::kPadRowActions[row]); },
     [](const FrontEndMenuScreens& f, int row) { return "icon " + std::to_string(f.m_padBindingIcons[row]->GetFrame()); },
     [](const std::string& shown, int button) {
         return shown == "icon " + std::to_string(GamepadInputToIconFrame(button));
     },
     [](int row, int bound) {
         const int button = kPadButtons[row % 9];
         return button == bound ? kPadButtons[(row + 1) % 9] : button;
     },
     [](int button) { return "button " + std::to_string(button); }},
};

// A controller plugged in while it lives: SDL's virtual one, held by the
// test's own hold on the joysticks, which keeps it through the page's
// restart of the joystick subsystem.
class VirtualPad {
public:
    VirtualPad() {
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return;
        m_index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 12, 1);
        if (m_index >= 0) m_pad = SDL_JoystickOpen(m_index);
    }
    ~VirtualPad() {
        if (m_pad) SDL_JoystickClose(m_pad);
        if (m_index >= 0) SDL_JoystickDetachVirtual(m_index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;
    SDL_Joystick* Get() const { return m_pad; }

private:
    int m_index = -1;
    SDL_Joystick* m_pad = nullptr;
};

class TourSettings : public Tour {
protected:
    // ---- the settings pages ----
    // The options' controls page, then each binding page in turn (see
    // BindingPage), and back to the options page.
    void Bindings() {
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(OpenPage(f->m_mainOptions, f->m_optionsPage)) << "no options page; at " << Where();
        ASSERT_TRUE(OpenPage(f->m_optionsControls, f->m_controlsPage)) << "no controls page; at " << Where();
        for (const BindingPage& page : kBindingPages) {
            BindingPageTakesItsInputs(page);
            if (HasFatalFailure()) return;
        }
        ASSERT_TRUE(OpenPage(f->m_controlsBack, f->m_optionsPage)) << "the controls page's Back; at " << Where();
    }

    void BindingPageTakesItsInputs(const BindingPage& page) {
        Spend spend(*this, page.input == BindingPage::kKey ? "key bindings" : "pad bindings");
        FrontEndMenuScreens* f = Front();
        std::optional<VirtualPad> pad;
        if (page.input == BindingPage::kPadButton) {
            pad.emplace();
            ASSERT_NE(pad->Get(), nullptr) << SDL_GetError();
        }
        ASSERT_TRUE(OpenPage(page.opener(*f), page.shownPage(*f))) << "no " << page.page << "; at " << Where();
        const std::string here = Where();
        const std::vector<int> defaults = page.bindings(Profile());
        std::vector<std::string> shownBefore;
        std::vector<int> rowDefaults;
        for (int row = 0; row < page.rows; ++row) {
            shownBefore.push_back(page.shown(*f, row));
            rowDefaults.push_back(page.binding(Profile(), row));
        }
        for (int row = 0; row < page.rows; ++row) {
            const auto* button = dynamic_cast<const MenuSprite*>(page.button(*f, row));
            const auto* textButton = dynamic_cast<const MenuText*>(page.button(*f, row));
            const auto state = [&] { return button ? button->GetState() : textButton ? textButton->GetState() : -1; };
            const std::string label = page.input == BindingPage::kKey
                                          ? "key row " + std::to_string(row + 1) + " '" + shownBefore[row] + "'"
                                          : "controller row " + std::to_string(row + 1);
            if (!ClickAtRest(page.button(*f, row))) {
                Fail(std::string(page.name) + ": " + here + ": " + label + " is not drawn");
                continue;
            }
            if (!WaitUntil([&] { return state() == page.waitingState; }, kAnswerMs)) {
                Picture(here + " no answer to " + label);
                Fail(std::string(page.name) + ": " + here + ": " + label + " does not wait for a " + page.awaited);
                continue;
            }
            const int input = page.given(row, rowDefaults[static_cast<std::size_t>(row)]);
            if (page.input == BindingPage::kKey) {
                Tap(SDL_SCANCODE_A + (input - 'A'));
            } else {
                Paced();
                SDL_JoystickSetVirtualButton(pad->Get(), input, 1);
                Paced();
                SDL_JoystickSetVirtualButton(pad->Get(), input, 0);
            }
            const bool bound = WaitUntil(
                [&] {
                    return page.binding(Profile(), row) == input && page.shows(page.shown(*f, row), input) && AtRest();
                },
                kAnswerMs);
            std::printf("[tour] %s: %s -> %s, bound to %d, shows '%s'\n", here.c_str(), label.c_str(),
                        page.inputName(input).c_str(), page.binding(Profile(), row), page.shown(*f, row).c_str());
            if (!bound) {
                Picture(here + " " + label + " not bound");
                Fail(std::string(page.name) + ": " + here + ": " + label + " did not take " + page.inputName(input) +
                     ": bound to " + std::to_string(page.binding(Profile(), row)) + ", shows '" +
                     page.shown(*f, row) + "'");
            }
        }
        Picture(here + " bound");
        ASSERT_TRUE(ClickAtRest(page.defaults(*f))) << "the " << page.page << "'s Defaults is not drawn";
        const auto restored = [&] {
            if (page.bindings(Profile()) != defaults) return false;
            for (int row = 0; row < page.rows; ++row)
                if (page.shown(*f, row) != shownBefore[static_cast<std::size_t>(row)]) return false;
            return AtRest();
        };
        if (!WaitUntil(restored, kAnswerMs)) {
            Picture(here + " not restored");
            Fail(std::string(page.name) + ": " + here + ": Defaults does not bring the default " + page.awaited +
                 "s back");
        }
        ASSERT_TRUE(OpenPage(page.back(*f), f->m_controlsPage)) << "the " << page.page << "'s Back; at " << Where();
    }

    // The display page: each arrow changes the size or mode it shows; Apply
    // puts the window in the mode shown (full screen), then back (windowed).
    void DisplayChoice() {
        Spend spend(*this, "display");
        FrontEndMenuScreens* f = Front();
        ASSERT_TRUE(OpenPage(f->m_optionsDisplay, f->m_displayPage)) << "no display page; at " << Where();
        const std::string here = Where();
        const auto shown = [](const MenuText* text) {
            const char* t = text ? text->GetDisplayText() : nullptr;
            return std::string(t ? t : "");
        };
        Picture(here);
        // Whether the display offers any of the sizes the page lists: on one
        // that offers none (the virtual display's only size is 1280 x 1024) a
        // window has the first size alone to choose, and a size arrow at it
        // rightly stays there.
        bool offersASize = false;
        for (int row = 0; row < 10; ++row) {
            int width = 0, height = 0, kind = 0;
            shell::GetDisplaySize(row, width, height, kind);
            offersASize = offersASize || kind != 0;
        }
        const std::pair<const MenuSprite*, const MenuText*> arrows[] = {
            {f->m_displayResolutionRight, f->m_displayResolutionText},
            {f->m_displayModeLeft, f->m_displayModeText},
            {f->m_displayModeRight, f->m_displayModeText},
            {f->m_displayResolutionLeft, f->m_displayResolutionText}};
        for (const auto& [arrow, shownText] : arrows) {
            const MenuText* text = shownText;
            const std::string before = shown(text);
            const std::string label = "arrow " + std::to_string(arrow->GetId());
            const bool stays = !offersASize && text == f->m_displayResolutionText && before == "800 x 600";
            if (!ClickAtRest(arrow)) {
                Fail("display: " + here + ": " + label + " is not drawn");
                continue;
            }
            if (stays) {
                Wait(kStayMs);
                std::printf("[tour] %s: '%s' -> stays at '%s' (the display offers no other size)\n", here.c_str(),
                            label.c_str(), shown(text).c_str());
                if (shown(text) != before || Where() != here || !AtRest())
                    Fail("display: " + here + ": '" + label + "' should stay at '" + before + "'; shows '" +
                         shown(text) + "' at " + Where());
                continue;
            }
            const bool changed = WaitUntil([&] { return shown(text) != before && AtRest(); }, kAnswerMs);
            std::printf("[tour] %s: '%s' -> '%s' to '%s'\n", here.c_str(), label.c_str(), before.c_str(),
                        shown(text).c_str());
            if (!changed) {
                Picture(here + " no answer to " + label);
                Fail("display: " + here + ": no answer to '" + label + "': it still shows '" + before + "'");
            }
        }
        // Apply: full screen, then windowed at the size shown.
        for (const bool full : {true, false}) {
            f = Front();
            const std::string mode = full ? "Full screen" : "Windowed";
            for (int i = 0; i < 2 && shown(f->m_displayModeText) != mode; ++i) {
                const std::string before = shown(f->m_displayModeText);
                ASSERT_TRUE(ClickAtRest(f->m_displayModeRight)) << "the mode arrow is not drawn";
                WaitUntil([&] { return shown(f->m_displayModeText) != before && AtRest(); }, kAnswerMs);
            }
            ASSERT_EQ(shown(f->m_displayModeText), mode);
            const std::string size = shown(f->m_displayResolutionText);
            ASSERT_TRUE(ClickAtRest(f->m_displayApply)) << "Apply is not drawn";
            SDL_Window* window = SDL_GL_GetCurrentWindow();
            const auto fullScreen = [&] {
                return (SDL_GetWindowFlags(window) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
            };
            // The game is made anew: its menus load again, to the title.
            std::string error;
            const bool applied = m_driver->RunUntil([&] { return fullScreen() == full; }, 120 * 10) &&
                                 ToMainMenu(error);
            int width = 0, height = 0;
            SDL_GetWindowSize(window, &width, &height);
            std::printf("[tour] %s: Apply (%s, %s) -> %s, window %dx%d%s, game %dx%d\n", here.c_str(), mode.c_str(),
                        size.c_str(), Where().c_str(), width, height, fullScreen() ? " full screen" : "",
                        g_screenWidth, g_screenHeight);
            Picture("display applied " + mode);
            if (!applied) {
                Fail("display: " + here + ": Apply does not make the window " + mode + "; at " + Where() +
                     (fullScreen() ? ", full screen" : ", windowed") + (error.empty() ? "" : ": " + error));
                return;
            }
            if (!full && size != std::to_string(width) + " x " + std::to_string(height))
                Fail("display: " + here + ": Apply windowed at '" + size + "' makes the window " +
                     std::to_string(width) + "x" + std::to_string(height));
            if (full) {
                f = Front();
                ASSERT_TRUE(OpenPage(f->m_mainOptions, f->m_optionsPage)) << "no options page; at " << Where();
                ASSERT_TRUE(OpenPage(f->m_optionsDisplay, f->m_displayPage)) << "no display page; at " << Where();
            }
        }
    }
};

// The settings pages' buttons that wait for input or change the display:
// every key and controller binding taken and reset, and the display page's
// arrows and Apply (to full screen and back).
TEST_P(TourSettings, TheBindingsTakeTheirInputAndTheDisplayChanges) {
    std::string error;
    ASSERT_TRUE(ToMainMenu(error)) << error;
    Bindings();
    if (HasFatalFailure()) return;
    DisplayChoice();
}

INSTANTIATE_TEST_SUITE_P(Window, TourSettings, ::testing::Values(TourCase{640, 480, {"settings"}}), CaseName);

} // namespace
