#pragma once
// The application's controller poller. The desktop shell owns the poller
// that reads the joysticks (the game library does not talk to SDL) and
// answers through its hooks (application/ShellCalls.h); without a shell no
// joystick is open, the poller stays in keyboard mode and no button is ever
// pressed.

class Gamepad {
public:
    Gamepad() = default;
    virtual ~Gamepad() = default;
    Gamepad(const Gamepad&) = delete;
    Gamepad& operator=(const Gamepad&) = delete;

    // Once per frame: the joysticks read and the key masks driven.
    void Poll();
    // Before deletion: the joystick subsystem is closed.
    void Shutdown();
    bool IsJoystickOpen(int index) const;
    bool IsKeyboardMode() const;
    // Closes the joysticks and restarts the joystick subsystem, so that
    // controllers plugged in meanwhile are found.
    void Reset();
    // Whether a button went down since the flag was last cleared, and which
    // (0 to 25).
    bool IsButtonPressed() const;
    int GetPressedButton() const;
    void ClearButtonPressed();
};
