#pragma once
// The game core's door to the desktop shell: the shell installs its window,
// controller, cursor and browser operations here at start-up (the game
// library does not link the shell); without a shell each call is recorded in
// the service log and answers a neutral value.

namespace shell {

struct Hooks {
    void (*setScreenSize)(int width, int height) = nullptr;
    void (*updateWindowSize)() = nullptr;
    void (*toggleFullScreen)() = nullptr;
    void (*sendGameInfo)(int language) = nullptr;
    int (*getScreenAspectClass)() = nullptr;
    // The mouse cursor, drawn on top of every rendered frame.
    void (*drawMouseCursor)() = nullptr;
    // The controller poller: its frame, its shutdown, whether a joystick is
    // open and whether it is in keyboard mode; the race's restart of the
    // joysticks.
    void (*pollGamepad)() = nullptr;
    void (*shutdownGamepad)() = nullptr;
    bool (*isJoystickOpen)(int index) = nullptr;
    bool (*isGamepadKeyboardMode)() = nullptr;
    void (*resetGamepad)() = nullptr;
    // The controller poller's pressed-button flag and last button.
    bool (*isGamepadButtonPressed)() = nullptr;
    int (*getGamepadPressedButton)() = nullptr;
    void (*clearGamepadButtonPressed)() = nullptr;
    // The front end: quitting, the account pages and the social page.
    void (*requestQuit)() = nullptr;
    void (*openQvLive)(int page) = nullptr;
    void (*openSocialPageAndQuit)() = nullptr;
    // The cross-promotion page in the language given.
    void (*openQZP)(int language) = nullptr;
    // The display sizes of the video options: row `index` (0 to 9) of the
    // shell's size table with its kind (1 offered by the main display, 2 the
    // largest offered, 0 not offered); the main screen's size; a window size
    // shrunk, keeping its ratio, to the screen's visible frame.
    bool (*getDisplaySize)(int index, int* width, int* height, int* kind) = nullptr;
    void (*getMainScreenSize)(int* width, int* height) = nullptr;
    void (*fitSizeToVisibleScreen)(int* width, int* height) = nullptr;
};
void SetHooks(const Hooks& hooks);
const Hooks& GetHooks();

void SetScreenSize(int width, int height);
void UpdateWindowSize();
void ToggleFullScreen();
void SendGameInfo(int language);
// The screen's aspect class (0 4:3, 1 16:9, 2 16:10); 1 without a shell.
int GetScreenAspectClass();
// Language number 1 to 9 of the system.
int GetSystemLanguage();
// Draws the mouse cursor over the frame being rendered.
void DrawMouseCursor();
// The race: closes the joysticks and restarts the joystick subsystem.
void ResetGamepad();
// The application delegate's quit; the account pages in the page language
// (0 to 8); the maker's social page in the browser, ending the game (nothing
// configured: the game goes on).
void RequestQuit();
void OpenQvLive(int page);
void OpenSocialPageAndQuit();
// Asks the shell to open the cross-promotion page.
void OpenQZP(int language);
// The display sizes (see Hooks). Without a shell the table holds the ten
// sizes, none offered; the main screen is the window; nothing is fitted.
constexpr int kDisplaySizeCount = 10;
void GetDisplaySize(int index, int& width, int& height, int& kind);
void GetMainScreenSize(int& width, int& height);
void FitSizeToVisibleScreen(int& width, int& height);

} // namespace shell
