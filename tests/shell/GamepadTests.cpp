// The controller poller against SDL's virtual joysticks (no hardware).
#include <gtest/gtest.h>

#include <SDL.h>

#include "Gamepad.h"
#include "KeyInput.h"
#include "input/KeyStateReceiver.h"

namespace {

// A receiver that ignores key events, so a test sees the poller's work only through the held mask.
class Keys : public KeyStateReceiver {
public:
    void OnKey(int, int) override {}
    // Not a plain getter: it runs Update before it reads the mask, so a test that checks several
    // bits of one poll stores the result first.
    std::uint32_t Held() {
        Update();
        return GetKeyMask(kHeld, 0);
    }
};

class GamepadFixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    }
    // The handle is closed before its device is detached, and the subsystem goes last. The guards
    // cover tests that attach nothing, where index stays -1 and handle null.
    void TearDown() override {
        if (handle) SDL_JoystickClose(handle);
        if (index >= 0) SDL_JoystickDetachVirtual(index);
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    // Makes a device with 4 axes, 12 buttons and 1 hat. The index returned is a device index,
    // which both the open here and the detach in TearDown take.
    void Attach() {
        index = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 4, 12, 1);
        ASSERT_GE(index, 0) << SDL_GetError();
        handle = SDL_JoystickOpen(index);
        ASSERT_NE(handle, nullptr) << SDL_GetError();
    }
    void Poll(desktop::Gamepad& pad, int screen = 5) { pad.Poll(&keys, binding, screen, false); }

    int index = -1;
    SDL_Joystick* handle = nullptr;
    Keys keys;
    // Action i bound to button bindings[i].
    int bindings[14] = {1, 2, 16, 12, 20, 21, 1, 0, 24, 4, 5, 3, 5, 4};
    // Reads the array at call time and checks no range, so actions must lie in 0 to 13.
    std::function<int(int)> binding = [this](int action) { return bindings[action]; };
};

TEST_F(GamepadFixture, WithoutJoysticksKeyboardModeStays) {
    desktop::Gamepad pad;
    EXPECT_TRUE(pad.IsAvailable());
    for (int i = 0; i < 3; ++i) Poll(pad);
    EXPECT_TRUE(pad.IsKeyboardMode());
    EXPECT_FALSE(pad.IsJoystickOpen(0));
    // Polls are counted even when there is no joystick to read.
    EXPECT_EQ(pad.FrameCounter(), 3);
    EXPECT_EQ(keys.Held(), 0u);
}

TEST_F(GamepadFixture, ButtonsDriveTheBoundMasks) {
    Attach();
    desktop::Gamepad pad;
    Poll(pad);
    EXPECT_TRUE(pad.IsKeyboardMode());  // no activity yet
    // SDL applies a virtual value at its next joystick update, so each change is followed by a
    // Poll before anything is checked.
    SDL_JoystickSetVirtualButton(handle, 1, 1);
    Poll(pad);
    EXPECT_FALSE(pad.IsKeyboardMode());
    EXPECT_TRUE(pad.IsJoystickOpen(0));
    EXPECT_TRUE(pad.Button(1));
    EXPECT_TRUE(pad.IsButtonPressed());
    EXPECT_EQ(pad.GetPressedButton(), 1);
    // Actions 0 and 6 share button 1: both masks follow it.
    const std::uint32_t held = keys.Held();
    EXPECT_EQ(held & 0x1u, 0x1u);
    EXPECT_EQ(held & 0x400u, 0x400u);
    EXPECT_EQ(held & 0x400000u, 0u);
    SDL_JoystickSetVirtualButton(handle, 1, 0);
    SDL_JoystickSetVirtualButton(handle, 8, 1);  // button 8: Escape
    Poll(pad);
    // Compares the whole mask: the release of button 1 must clear 0x1 and 0x400 in the same poll.
    // No entry of bindings holds 8, so this bit does not come from a bound action.
    EXPECT_EQ(keys.Held(), 0x800000u);
    // Button 8 is still down here, so the flag clears without a release.
    pad.ClearButtonPressed();
    EXPECT_FALSE(pad.IsButtonPressed());
}

TEST_F(GamepadFixture, HatAndAxesFillTheirVirtualButtons) {
    Attach();
    desktop::Gamepad pad;
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_RIGHTUP);
    Poll(pad);  // the hat leaves keyboard mode
    Poll(pad);
    // A diagonal sets a button of its own, 11 here, and not those of the two directions beside it.
    for (int b = 10; b <= 17; ++b) EXPECT_EQ(pad.Button(b), b == 11) << b;
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_CENTERED);
    Poll(pad);
    for (int b = 10; b <= 17; ++b) EXPECT_FALSE(pad.Button(b)) << b;

    // `negative` is the virtual button for the axis's negative side; the next number is the
    // positive side. The threshold is strict: 2300 presses nothing, 2301 on axis 0 presses 21 and
    // -2301 presses 20, with 21 released again.
    struct AxisCase {
        int axis;
        int value;
        int negative;
        bool neg;
        bool pos;
    };
    for (const AxisCase& c : {AxisCase{0, 2300, 20, false, false}, AxisCase{0, 2301, 20, false, true},
                              AxisCase{0, -2301, 20, true, false}, AxisCase{1, -2300, 18, false, false},
                              AxisCase{1, 30000, 18, false, true}, AxisCase{3, -32768, 22, true, false},
                              AxisCase{2, 5000, 24, false, true}}) {
        SDL_JoystickSetVirtualAxis(handle, c.axis, static_cast<Sint16>(c.value));
        Poll(pad);
        // The raw value comes back even below the threshold, as 2300 does.
        EXPECT_EQ(pad.Axis(c.axis), c.value);
        EXPECT_EQ(pad.Button(c.negative), c.neg) << c.axis << " " << c.value;
        EXPECT_EQ(pad.Button(c.negative + 1), c.pos) << c.axis << " " << c.value;
    }
    // Action 2 (bound to button 16, hat left) also drives 0x8000 while held.
    for (int axis = 0; axis < 4; ++axis) SDL_JoystickSetVirtualAxis(handle, axis, 0);
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_LEFT);
    Poll(pad);
    // 0x4 is the mask of action 2; 0x8000 is in no action's mask, so the poller adds it, and both
    // must fall together below.
    EXPECT_EQ(keys.Held() & (0x4u | 0x8000u), 0x4u | 0x8000u);
    SDL_JoystickSetVirtualHat(handle, 0, SDL_HAT_CENTERED);
    Poll(pad);
    EXPECT_EQ(keys.Held() & (0x4u | 0x8000u), 0u);
}

TEST_F(GamepadFixture, ScreenOfTheCareerMapPollsNothing) {
    Attach();
    desktop::Gamepad pad;
    SDL_JoystickSetVirtualButton(handle, 2, 1);
    Poll(pad, 51);
    EXPECT_FALSE(pad.IsKeyboardMode());  // the activity check still runs
    EXPECT_FALSE(pad.Button(2));
    EXPECT_EQ(keys.Held(), 0u);
    // The button was never released, so the first poll on another screen picks it up without a new
    // press.
    Poll(pad, 5);
    EXPECT_TRUE(pad.Button(2));
}

TEST_F(GamepadFixture, ResetAndSwitchToKeyboard) {
    Attach();
    desktop::Gamepad pad;
    SDL_JoystickSetVirtualButton(handle, 0, 1);
    Poll(pad);
    // Fatal, because the last check would prove nothing if the poll had not left keyboard mode.
    ASSERT_FALSE(pad.IsKeyboardMode());
    pad.Reset();
    EXPECT_EQ(pad.FrameCounter(), 0);
    EXPECT_FALSE(pad.IsJoystickOpen(0));
    pad.SwitchToKeyboard();  // no game: only the mode changes
    EXPECT_TRUE(pad.IsKeyboardMode());
}

TEST(GamepadActions, MasksOfTheActions) {
    // In action order, not bit order: action 6 is 0x400 while action 11 is 0x40.
    const std::uint32_t expected[14] = {0x1,   0x2,      0x4,     0x8,      0x2000, 0x4000, 0x400,
                                        0x200, 0x200000, 0x80000, 0x100000, 0x40,   0x10,   0x20};
    for (int i = 0; i < 14; ++i) EXPECT_EQ(desktop::Gamepad::ActionMask(i), expected[i]);
    // An index just past either end gives an empty mask.
    EXPECT_EQ(desktop::Gamepad::ActionMask(14), 0u);
    EXPECT_EQ(desktop::Gamepad::ActionMask(-1), 0u);
}

} // namespace
