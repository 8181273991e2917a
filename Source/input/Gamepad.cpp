/*
 * Forwards controller calls to the desktop shell, looking the hook up at the time of each call and
 * falling back to a fixed answer where a hook is not set.
 */
#include "input/Gamepad.h"

#include "application/ShellCalls.h"
#include "application/services/ServiceLog.h"

void Gamepad::Poll() {
    services::Log("Gamepad.Poll");
    if (const auto poll = shell::GetHooks().pollGamepad) poll();
}

void Gamepad::Shutdown() {
    services::Log("Gamepad.Shutdown");
    if (const auto shutdown = shell::GetHooks().shutdownGamepad) shutdown();
}

bool Gamepad::IsJoystickOpen(int index) const {
    const auto open = shell::GetHooks().isJoystickOpen;
    return open && open(index);
}

bool Gamepad::IsKeyboardMode() const {
    const auto keyboard = shell::GetHooks().isGamepadKeyboardMode;
    return !keyboard || keyboard();
}

void Gamepad::Reset() {
    services::Log("Gamepad.Reset");
    shell::ResetGamepad();
}

bool Gamepad::IsButtonPressed() const {
    const auto pressed = shell::GetHooks().isGamepadButtonPressed;
    return pressed && pressed();
}

int Gamepad::GetPressedButton() const {
    const auto button = shell::GetHooks().getGamepadPressedButton;
    // 0 is also a real button number, so ask IsButtonPressed first to tell button 0 from a missing
    // hook.
    return button ? button() : 0;
}

void Gamepad::ClearButtonPressed() {
    if (const auto clear = shell::GetHooks().clearGamepadButtonPressed) clear();
}
