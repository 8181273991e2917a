#pragma once
// The controller poller: up to four joysticks folded into 26 virtual buttons
// (real buttons, the eight hat directions, both directions of four axes),
// driving the game's key masks through the profile's gamepad bindings.
// Either in keyboard mode (only joystick 0 is watched for activity) or in
// gamepad mode; a key event switches to keyboard mode, any button or hat
// direction on joystick 0 switches back.
#include <cstdint>
#include <functional>

#include "zorvex/IEventReceiver.h"

class KeyStateReceiver;

namespace desktop {

class Gamepad {
public:
    static constexpr int kButtons = 26;
    static constexpr int kJoysticks = 4;
    static constexpr int kAxisThreshold = 2300;

    Gamepad();
    ~Gamepad();
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // Once per frame, on the running game (its key receiver, the profile's
    // bindings, the current screen).
    void Poll();
    // The same with everything given: a binding of action i is binding(i).
    void Poll(KeyStateReceiver* keys, const std::function<int(int)>& binding, int screenId, bool rewinding);
    // Drives the key masks from the virtual buttons.
    void ApplyToKeys(KeyStateReceiver& keys, const std::function<int(int)>& binding, bool rewinding);

    bool IsJoystickOpen(int index) const;
    bool IsKeyboardMode() const { return m_keyboardMode; }
    // Keyboard mode, then the bound keys re-synchronised through `post`.
    void SwitchToKeyboard();
    // Closes every joystick, restarts the joystick subsystem, clears the
    // frame counter.
    void Reset();
    void Shutdown();
    bool IsButtonPressed() const { return m_buttonPressed; }
    int GetPressedButton() const { return m_lastPressed; }
    void ClearButtonPressed() { m_buttonPressed = false; }
    bool IsAvailable() const { return m_available; }
    bool Button(int index) const { return index >= 0 && index < kButtons && m_buttons[index]; }
    int Axis(int index) const { return index >= 0 && index < 4 ? m_axes[index] : 0; }
    int FrameCounter() const { return m_frameCounter; }

    // Where the re-synchronised key events go (the shell's input router).
    std::function<void(const zorvex::SEvent&)> post;

    // The key mask of a gamepad action (0 when none).
    static std::uint32_t ActionMask(int action);

private:
    bool Open(int index);
    void CloseAll();
    void ReadJoystick(int index);

    int m_axes[4] = {};
    void* m_joysticks[kJoysticks] = {};
    int m_frameCounter = 0;
    bool m_available = true;
    bool m_keyboardMode = true;
    int m_lastPressed = 0;
    bool m_buttonPressed = false;
    bool m_buttons[kButtons] = {};
    bool m_shutdown = false;
};

} // namespace desktop
