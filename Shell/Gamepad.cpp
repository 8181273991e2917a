/*
 * Reads joysticks through SDL and turns them into key masks in the game's key receiver. While in
 * keyboard mode, Poll first looks for a press on joystick 0; one found there ends that mode and is
 * applied in the same call. In gamepad mode it reads the joysticks into one shared button array,
 * which ApplyToKeys maps through the bindings. SwitchToKeyboard goes the other way by posting key
 * events, so post must be set for the keys to be re-synchronised.
 */
#include "Gamepad.h"

#include <SDL.h>

#include "KeyInput.h"
#include "application/Application.h"
#include "application/ScreenIds.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "input/KeyStateReceiver.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"

namespace desktop {

namespace {

SDL_Joystick* Handle(void* p) { return static_cast<SDL_Joystick*>(p); }

// Binding index of the keyboard -> the key mask it drives.
constexpr std::uint32_t kKeyBindingMasks[16] = {0x1,     0x2,     0x4,     0x8,      0x400,   0x200,
                                                0x200000, 0x80000, 0x100000, 0x40,    0x10,    0x20,
                                                0x800,   0x1000,  0x2000,  0x4000};
constexpr int kResyncOrder[16] = {0, 2, 3, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12, 14, 15, 13};

} // namespace

std::uint32_t Gamepad::ActionMask(int action) {
    static constexpr std::uint32_t kMasks[14] = {0x1,   0x2,      0x4,     0x8,      0x2000, 0x4000, 0x400,
                                                 0x200, 0x200000, 0x80000, 0x100000, 0x40,   0x10,   0x20};
    return action >= 0 && action < 14 ? kMasks[action] : 0;
}

Gamepad::Gamepad() {
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) m_available = false;
}

Gamepad::~Gamepad() { Shutdown(); }

// The flag lets the destructor follow an explicit call without quitting the subsystem twice. The
// joysticks are closed while the subsystem still runs.
void Gamepad::Shutdown() {
    if (m_shutdown) return;
    m_shutdown = true;
    CloseAll();
    if (m_available) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

void Gamepad::CloseAll() {
    for (void*& joystick : m_joysticks) {
        if (joystick) SDL_JoystickClose(Handle(joystick));
        joystick = nullptr;
    }
}

bool Gamepad::Open(int index) {
    if (!m_available || index < 0 || index >= kJoysticks) return false;
    // An unplugged joystick gives up its slot here. As polling calls this again on later frames,
    // one plugged in afterwards is picked up.
    if (m_joysticks[index]) {
        if (SDL_JoystickGetAttached(Handle(m_joysticks[index]))) return true;
        SDL_JoystickClose(Handle(m_joysticks[index]));
        m_joysticks[index] = nullptr;
    }
    if (index >= SDL_NumJoysticks()) return false;
    m_joysticks[index] = SDL_JoystickOpen(index);
    return m_joysticks[index] != nullptr;
}

bool Gamepad::IsJoystickOpen(int index) const {
    return index >= 0 && index < kJoysticks && m_joysticks[index] &&
           SDL_JoystickGetAttached(Handle(m_joysticks[index]));
}

void Gamepad::Reset() {
    CloseAll();
    if (m_available) {
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) < 0) m_available = false;
    }
    m_frameCounter = 0;
}

void Gamepad::SwitchToKeyboard() {
    // Set before anything is posted: the posted keys come back through InputRouter::onEvent, which
    // would call this method again for each of them while the mode is still gamepad.
    m_keyboardMode = true;
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    if (!game || !saves || !post) return;
    const PlayerProfile& profile = saves->GetProfile();
    zorvex::SEvent event{};
    event.EventType = zorvex::EET_KEY_INPUT_EVENT;
    for (int binding : kResyncOrder) {
        event.KeyInput.Key = profile.GetKeyBinding(binding);
        event.KeyInput.PressedDown = false;
        post(event);
    }
    // Read after the releases. A mask of 0x5 makes the second pass press bindings 0 and 2 and
    // release the other 14.
    const std::uint32_t held = game->GetKeyMask(KeyStateReceiver::kHeld, 0);
    for (int binding : kResyncOrder) {
        event.KeyInput.Key = profile.GetKeyBinding(binding);
        event.KeyInput.PressedDown = (held & kKeyBindingMasks[binding]) != 0;
        post(event);
    }
}

void Gamepad::ReadJoystick(int index) {
    SDL_Joystick* joystick = Handle(m_joysticks[index]);
    const int buttons = SDL_JoystickNumButtons(joystick);
    // The joysticks share one array, so a later one overwrites the buttons it also has. Hats and
    // axes are read after the real buttons and overwrite 10 to 17 and 18 to 25 where the joystick
    // has them.
    for (int j = 0; j < buttons && j < kButtons; ++j) m_buttons[j] = SDL_JoystickGetButton(joystick, j) != 0;
    const int hats = SDL_JoystickNumHats(joystick);
    for (int h = 0; h < hats; ++h) {
        const Uint8 value = SDL_JoystickGetHat(joystick, h);
        int button = -1;
        switch (value) {
        case SDL_HAT_CENTERED:
            for (int b = 10; b <= 17; ++b) m_buttons[b] = false;
            continue;
        case SDL_HAT_UP: button = 10; break;
        case SDL_HAT_RIGHTUP: button = 11; break;
        case SDL_HAT_RIGHT: button = 12; break;
        case SDL_HAT_RIGHTDOWN: button = 13; break;
        case SDL_HAT_DOWN: button = 14; break;
        case SDL_HAT_LEFTDOWN: button = 15; break;
        case SDL_HAT_LEFT: button = 16; break;
        case SDL_HAT_LEFTUP: button = 17; break;
        default: continue;
        }
        for (int b = 10; b <= 17; ++b) m_buttons[b] = b == button;
    }
    // Axis k -> its negative and positive virtual buttons.
    static constexpr int kNegative[4] = {20, 18, 24, 22};
    const int axes = SDL_JoystickNumAxes(joystick);
    for (int k = 0; k < axes && k < 4; ++k) {
        const int value = SDL_JoystickGetAxis(joystick, k);
        m_axes[k] = value;
        // The strict comparison leaves a dead zone from -2300 to 2300. Axis 0 at -5000 sets button
        // 20 and clears 21; axis 1 at 5000 sets 19.
        m_buttons[kNegative[k]] = value < -kAxisThreshold;
        m_buttons[kNegative[k] + 1] = value > kAxisThreshold;
    }
}

void Gamepad::Poll(KeyStateReceiver* keys, const std::function<int(int)>& binding, int screenId, bool rewinding) {
    ++m_frameCounter;
    if (m_keyboardMode && Open(0)) {
        SDL_JoystickUpdate();
        SDL_Joystick* joystick = Handle(m_joysticks[0]);
        // Only buttons and hats can end keyboard mode; a stick resting off centre does not.
        for (int j = 0, n = SDL_JoystickNumButtons(joystick); j < n; ++j)
            if (SDL_JoystickGetButton(joystick, j)) m_keyboardMode = false;
        for (int h = 0, n = SDL_JoystickNumHats(joystick); h < n; ++h) {
            switch (SDL_JoystickGetHat(joystick, h)) {
            case 1: case 2: case 3: case 4: case 6: case 8: case 9: case 12: m_keyboardMode = false; break;
            default: break;
            }
        }
    }
    if (!m_available || m_keyboardMode || screenId == screenid::kResetCountdown) return;
    SDL_JoystickUpdate();
    for (int i = 0; i < kJoysticks; ++i) {
        if (!Open(i)) break;
        ReadJoystick(i);
    }
    // The highest held button wins: with 3 and 18 held, 18 is kept. m_buttonPressed then stays set
    // until ClearButtonPressed.
    for (int b = 0; b < kButtons; ++b) {
        if (m_buttons[b]) {
            m_lastPressed = b;
            m_buttonPressed = true;
        }
    }
    if (keys) ApplyToKeys(*keys, binding, rewinding);
}

void Gamepad::ApplyToKeys(KeyStateReceiver& keys, const std::function<int(int)>& binding, bool rewinding) {
    // Button 8 needs no binding: it drives the mask that the key table gives to key 27.
    keys.SetKeyState(m_buttons[8] ? 1 : 0, 0x800000, 0);
    for (int action = 0; action < 14; ++action) {
        const int b = binding ? binding(action) : -1;
        // An unbound action counts as not held, so its masks are released rather than left
        // standing.
        const bool held = b >= 0 && b < kButtons && m_buttons[b];
        keys.SetKeyState(held ? 1 : 0, ActionMask(action), 0);
        std::uint32_t extra = 0;
        if (action == 2) extra = 0x8000;
        if (action == 3) extra = 0x10000;
        // Action 0 presses 0x400000 only during a rewind but releases it at any time, so letting
        // go after the rewind has ended still clears the mask.
        if (action == 0 && (rewinding || !held)) extra = 0x400000;
        if (extra) keys.SetKeyState(held ? 1 : 0, extra, 0);
    }
}

void Gamepad::Poll() {
    Game* game = Game::GetInstance();
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    std::function<int(int)> binding;
    if (saves) binding = [saves](int action) { return saves->GetProfile().GetGamepadBinding(action); };
    Poll(game, binding, GetCurrentStateId(), IsRaceRewinding());
}

} // namespace desktop
