/*
 * Lets the player rebind the driving actions, on one page for the keyboard and one for the
 * controller. Each Update polls the buttons of the shared front-end screens and moves a clicked
 * row through numbered button states: waiting for an input, input seen, settled. The bindings live
 * in the player profile, and the key texts and icons are redrawn from it after a change.
 * m_bCapturing decides what the back key does: it ends a waiting capture, or leaves for the
 * controls menu when nothing waits.
 */
#include "states/ControlsStates.h"

#include "application/Application.h"
#include "application/ScreenIds.h"
#include "input/Gamepad.h"
#include "menus/MenuPicture.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "platform/Platform.h"
#include "states/FrontEndAccess.h"
#include "states/InGameMenuState.h"
#include "states/KeyNames.h"

using namespace frontend;

namespace {

constexpr int kBackSound = 330;
constexpr int kCaptionLayout = 301;
constexpr int kCaptionNormal = 306;
constexpr int kCaptionArmed = 305;
constexpr int kReturnKey = 13;
constexpr int kControllerBack = 8;

// Null when there is no application, so callers check the result before they use it.
Gamepad* Pad() {
    Application* app = Application::GetInstance();
    return app ? app->GetGamepad() : nullptr;
}

} // namespace

// Indexed by row. Rows 0 to 5 use modules 43 to 48 and rows 6 to 11 use 50 to 55, so a module
// cannot be computed from the row with one fixed offset.
const int GS_ControlsKeyboard::kCaptionModules[kRows] = {43, 44, 45, 46, 47, 48, 50, 51, 52, 53, 54, 55};

// ---- keyboard ----

void GS_ControlsKeyboard::Enter() {
    GameState::Enter();
    m_bCapturing = false;
    // Besides the texts this returns the row buttons to state 1, so no row is still waiting from
    // an earlier visit.
    RefreshKeyTexts();
}

void GS_ControlsKeyboard::RefreshKeyTexts() {
    FrontEndMenuScreens* screens = FrontScreens();
    PlayerProfile* profile = Profile();
    if (!screens || !profile) return;
    for (int row = 0; row < kRows; ++row) {
        MenuButton* button = screens->m_keysBindingButtons[row];
        if (!button) continue;
        button->SetString(GS_IGM::KeyRowText(*profile, row).c_str());
        button->EnterState(1, true);
    }
}

void GS_ControlsKeyboard::ResetCaptions() {
    FrontEndMenuScreens* screens = FrontScreens();
    if (!screens) return;
    for (int row = 0; row < kRows; ++row)
        if (MenuPicture* caption = screens->m_keysRowImages[row])
            caption->SetLayout(0, kCaptionLayout, kCaptionModules[row], kCaptionNormal);
}

// Reads the key from the profile, so the new binding must be stored before the call. If action 13
// already holds the key of action 3, action 3 goes to -1 and the result is false. If action 5
// holds it and the two may not share, action 5 goes to -2 and action 3 keeps the key.
bool GS_ControlsKeyboard::ResolveConflicts(PlayerProfile& profile, int action) {
    const int key = profile.GetKeyBinding(action);
    // Return cannot be bound; the others still lose it.
    if (key == kReturnKey) profile.SetKeyBinding(action, -1);
    // The fixed actions come first, so a key refused here has not yet cost another action its
    // binding.
    for (int fixed = 12; fixed <= 15; ++fixed)
        if (fixed != action && profile.GetKeyBinding(fixed) == key) {
            profile.SetKeyBinding(action, -1);
            return false;
        }
    for (int other = 0; other < PlayerProfile::kKeyBindings; ++other)
        if (other != action && !GS_IGM::MayShareKey(action, other) && profile.GetKeyBinding(other) == key)
            profile.SetKeyBinding(other, -2);
    return true;
}

// Ends a capture whose key is already in the profile. After an accepted key all rows are redrawn,
// because a different action may just have lost its key.
void GS_ControlsKeyboard::Settle(int row) {
    FrontEndMenuScreens* screens = FrontScreens();
    MenuButton* button = screens ? screens->m_keysBindingButtons[row] : nullptr;
    ResetCaptions();
    m_bCapturing = false;
    if (button) button->EnterState(1, true);
    PlayerProfile* profile = Profile();
    if (!profile) return;
    if (ResolveConflicts(*profile, GS_IGM::kKeyRowActions[row])) {
        RefreshKeyTexts();
        return;
    }
    // A refused key: only this row changes, to the unbound key's name,
    // shown by its text id.
    if (button) button->SetStringId(KeyCharToTextId(-1));
}

void GS_ControlsKeyboard::Update(int dtMs) {
    GameState::Update(dtMs);
    FrontEndMenuScreens* screens = FrontScreens();
    Application* app = Application::GetInstance();
    const bool back = BackReleased();
    if (back) PlaySound(kBackSound);
    if ((screens && Clicked(screens->m_keysBack)) || (back && !m_bCapturing)) {
        ResetCaptions();
        SaveProfile();
        GotoPage(-1);
        ChangeState(screenid::kControls);
    }
    // Must stay after the leaving test. If the flag were cleared first, the same back press would
    // also leave the screen.
    if (back && m_bCapturing) {
        ResetCaptions();
        m_bCapturing = false;
    }
    if (!screens) return;
    for (int row = 0; row < kRows; ++row) {
        MenuButton* button = screens->m_keysBindingButtons[row];
        if (!button) continue;
        const int action = GS_IGM::kKeyRowActions[row];
        if (button->WasActivated()) {
            ResetCaptions();
            if (MenuPicture* caption = screens->m_keysRowImages[row])
                caption->SetLayout(0, kCaptionLayout, kCaptionModules[row], kCaptionArmed);
            // Has to run before EnterState(4): it puts the rows back to state 1, which drops a row
            // armed earlier but would also disarm this one.
            RefreshKeyTexts();
            m_bCapturing = true;
            button->m_keyAction = action;
            button->EnterState(4, true);
            // The row waits from the next Update on, so the click that armed it is not taken as
            // its key.
            continue;
        }
        if (button->GetState() == 4 && app && app->GetFlag()) {
            button->m_keyAction = action;
            button->EnterState(5, true);
        }
        // State 5 may have been entered just above, so a row can settle in the same pass in which
        // its key arrived.
        if (button->GetState() == 5) Settle(row);
    }
    // The defaults depend on whether the keyboard layout is French. They are saved when the screen
    // is left, not here.
    if (Clicked(screens->m_keysDefaults)) {
        if (PlayerProfile* profile = Profile())
            GS_IGM::ResetKeyBindings(*profile, platform::KeyboardLayoutIsFrench());
        ResetCaptions();
        RefreshKeyTexts();
        m_bCapturing = false;
    }
}

// ---- gamepad ----

void GS_ControlsGamepad::Enter() {
    GameState::Enter();
    if (Gamepad* pad = Pad()) pad->Reset();
}

void GS_ControlsGamepad::ResetCaptions() {
    FrontEndMenuScreens* screens = FrontScreens();
    if (!screens) return;
    for (MenuPicture* caption : screens->m_padRowImages)
        if (caption) caption->SetFrame(kCaptionNormal);
}

// Without a profile the icons stay as they are, but the buttons still return to state 1, which
// ends a waiting row.
void GS_ControlsGamepad::RefreshIcons() {
    FrontEndMenuScreens* screens = FrontScreens();
    PlayerProfile* profile = Profile();
    if (!screens) return;
    for (int row = 0; row < kRows; ++row) {
        if (MenuPicture* icon = screens->m_padBindingIcons[row]; icon && profile)
            icon->SetFrame(GamepadInputToIconFrame(profile->GetGamepadBinding(GS_IGM::kPadRowActions[row])));
        if (MenuSprite* button = screens->m_padBindingButtons[row]) button->SetState(1);
    }
}

void GS_ControlsGamepad::Update(int dtMs) {
    GameState::Update(dtMs);
    FrontEndMenuScreens* screens = FrontScreens();
    Gamepad* pad = Pad();
    const bool back = BackReleased();
    if (back) PlaySound(kBackSound);
    if ((screens && Clicked(screens->m_padBack)) || (back && !m_bCapturing)) {
        ResetCaptions();
        RefreshIcons();
        GotoPage(-1);
        ChangeState(screenid::kControls);
    }
    if (back && m_bCapturing) {
        PlaySound(kBackSound);
        ResetCaptions();
        RefreshIcons();
        m_bCapturing = false;
    }
    if (!screens) return;
    for (int row = 0; row < kRows; ++row) {
        MenuSprite* button = screens->m_padBindingButtons[row];
        if (!button) continue;
        const int action = GS_IGM::kPadRowActions[row];
        if (button->WasClicked()) {
            ResetCaptions();
            if (MenuPicture* caption = screens->m_padRowImages[row]) caption->SetFrame(kCaptionArmed);
            // Runs before this row is armed, since it replaces an earlier row's armed icon with
            // its bound input and resets the button states; later it would undo the lines below.
            RefreshIcons();
            if (MenuPicture* icon = screens->m_padBindingIcons[row]) icon->SetFrame(kArmedIcon);
            m_bCapturing = true;
            button->m_boundAction = action;
            button->SetState(5);
            // The press that clicked the button must not count as the input to bind, so the row is
            // left alone until the next Update.
            continue;
        }
        // Read once for both tests below, so one press can take a row from 5 to 6 and settle it in
        // the same pass. A true value also means that pad is not null, which GetPressedButton
        // relies on.
        const bool pressed = pad && pad->IsButtonPressed();
        if (button->GetState() == 5 && pressed) {
            button->m_boundAction = action;
            button->SetState(6);
        }
        if (button->GetState() == 6 && pressed) {
            ResetCaptions();
            RefreshIcons();
            // The controller's back button also releases the back key, which
            // then cancels the capture instead of leaving the screen.
            m_bCapturing = pad->GetPressedButton() == kControllerBack;
            button->SetState(2);
            if (PlayerProfile* profile = Profile()) GS_IGM::ResolveGamepadConflict(*profile, action);
            // The icons are read from the profile, so they are drawn again after the conflict step
            // has worked on it.
            RefreshIcons();
        }
    }
    if (Clicked(screens->m_padDefaults)) {
        if (PlayerProfile* profile = Profile()) GS_IGM::ResetGamepadBindings(*profile);
        ResetCaptions();
        RefreshIcons();
        m_bCapturing = false;
        SaveProfile();
    }
}
