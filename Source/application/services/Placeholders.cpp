/*
 * Forwards controller, window, display and front-end requests to one set of function pointers that
 * the desktop shell installs through SetHooks. Many calls are written to the service log first, so
 * they are recorded even when no hook is installed; a missing hook then means that either nothing
 * more happens or a default is returned. Gamepad holds no state of its own and takes its button
 * answers from the same hooks. The driver services only log.
 */
#include "application/services/Placeholders.h"

#include <algorithm>
#include <cstdio>

#include "application/services/ServiceLog.h"
#include "states/States.h"

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "application/services/CarPlaceholders.h"
#include "render/SceneNodeBoxTree.h"
#include "world/RewindStates.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IReadFile.h"

// ---- menus ----------------------------------------------------------------------

bool g_menuNoticeFlag = false;

// ---- multiplayer and online -------------------------------------------------------

// ---- race rendering and world -------------------------------------------------------




int g_trackElapsedMs = 0;

// ---- controllers and the desktop shell ------------------------------------------------

Gamepad::Gamepad() = default;
Gamepad::~Gamepad() = default;
bool Gamepad::IsJoystickOpen(int) const { return false; }
void Gamepad::Poll() { services::Log("Gamepad.Poll"); }
void Gamepad::Shutdown() { services::Log("Gamepad.Shutdown"); }

namespace shell {
namespace {
// One set for the process, with every pointer null until SetHooks runs, so each use tests its
// pointer first.
Hooks s_hooks;
}
// Replaces the whole set: a pointer left null in the new hooks drops the one installed before.
void SetHooks(const Hooks& hooks) { s_hooks = hooks; }
} // namespace shell

bool Gamepad::IsButtonPressed() const {
    return shell::s_hooks.isGamepadButtonPressed && shell::s_hooks.isGamepadButtonPressed();
}
// Without a hook this gives 0, which is also a valid button number, so callers must test
// IsButtonPressed first to tell the two apart.
int Gamepad::GetPressedButton() const {
    return shell::s_hooks.getGamepadPressedButton ? shell::s_hooks.getGamepadPressedButton() : 0;
}
void Gamepad::ClearButtonPressed() {
    if (shell::s_hooks.clearGamepadButtonPressed) shell::s_hooks.clearGamepadButtonPressed();
}

namespace shell {
void SetScreenSize(int width, int height) {
    services::Log("Shell.SetScreenSize " + std::to_string(width) + "x" + std::to_string(height));
    if (s_hooks.setScreenSize) s_hooks.setScreenSize(width, height);
}
void UpdateWindowSize() {
    services::Log("Shell.UpdateWindowSize");
    if (s_hooks.updateWindowSize) s_hooks.updateWindowSize();
}
void ToggleFullScreen() {
    services::Log("Shell.ToggleFullScreen");
    if (s_hooks.toggleFullScreen) s_hooks.toggleFullScreen();
}
void SendGameInfo(int language) {
    services::Log("Shell.SendGameInfo " + std::to_string(language));
    if (s_hooks.sendGameInfo) s_hooks.sendGameInfo(language);
}
// Falls back to class 1, 16:9, when no hook is installed.
int GetScreenAspectClass() { return s_hooks.getScreenAspectClass ? s_hooks.getScreenAspectClass() : 1; }
int GetSystemLanguage() { return GetShellSeam().GetSystemLanguage(); }
void DrawMouseCursor() { services::Log("Shell.DrawCursor"); }
} // namespace shell

namespace driverservices {
void AddShaderDefines(zorvex::video::IVideoDriver*, const char* defines) {
    // A null pointer is logged as an empty string, since appending null to a std::string is
    // undefined.
    services::Log(std::string("Driver.Defines ") + (defines ? defines : ""));
}
void SetTextureCreationFlag(zorvex::video::IVideoDriver*, unsigned flag, bool on) {
    services::Log("Driver.TextureFlag " + std::to_string(flag) + (on ? " on" : " off"));
}
} // namespace driverservices

// ---- track loading ------------------------------------------------------------------------

// ---- level scripting: camera look-at, traffic spawn request -----------------------------

// ---- the race: Gamepad ------------------------------------------------------------------

void Gamepad::Reset() {
    services::Log("Gamepad.Reset");
    shell::ResetGamepad();
}
namespace shell {
void ResetGamepad() {
    if (s_hooks.resetGamepad) s_hooks.resetGamepad();
}
} // namespace shell

// ---- i98: the object focus ----

zorvex::core::vector3df& LevelObjectFocusPosition() {
    // Made on first use and then shared: callers get a reference, so a write through it is seen by
    // each later caller.
    static zorvex::core::vector3df position;
    return position;
}

// ---- the front end (f95b): shell calls ------------------------------------------------

namespace shell {
void RequestQuit() {
    services::Log("Shell.RequestQuit");
    if (s_hooks.requestQuit) s_hooks.requestQuit();
}
void OpenQvLive(int page) {
    services::Log("Shell.OpenQvLive " + std::to_string(page));
    if (s_hooks.openQvLive) s_hooks.openQvLive(page);
}
void OpenSocialPageAndQuit() {
    services::Log("Shell.OpenSocialPageAndQuit");
    if (s_hooks.openSocialPageAndQuit) s_hooks.openSocialPageAndQuit();
}
// s97b: the debriefing's cross-promotion page.
void OpenQZP(int language) {
    services::Log("Shell.OpenQZP " + std::to_string(language));
    if (s_hooks.openQZP) s_hooks.openQZP(language);
}
} // namespace shell

// ---- p100: the display sizes of the video options ------------------------------------

namespace shell {
void GetDisplaySize(int index, int& width, int& height, int& kind) {
    static constexpr int kSizes[kDisplaySizeCount][2] = {{800, 600},   {1024, 768},  {1280, 720},  {1280, 800},
                                                         {1366, 768},  {1440, 900},  {1680, 1050}, {1920, 1080},
                                                         {1920, 1200}, {2560, 1440}};
    // Cleared first so that an index outside 0 to 9 still leaves defined outputs, all 0.
    width = height = kind = 0;
    if (index < 0 || index >= kDisplaySizeCount) return;
    // A hook that returns false hands the row over to the table below, which overwrites whatever
    // the hook wrote. With no hook, index 2 gives 1280 by 720 with kind 0, not offered.
    if (s_hooks.getDisplaySize && s_hooks.getDisplaySize(index, &width, &height, &kind)) return;
    width = kSizes[index][0];
    height = kSizes[index][1];
    kind = 0;
}
void GetMainScreenSize(int& width, int& height) {
    // The hook must fill both values, as nothing is set here beforehand.
    if (s_hooks.getMainScreenSize) {
        s_hooks.getMainScreenSize(&width, &height);
        return;
    }
    GetShellSeam().GetWindowSize(width, height);
}
void FitSizeToVisibleScreen(int& width, int& height) {
    // Works in place: without a hook both sizes keep the values the caller passed.
    if (s_hooks.fitSizeToVisibleScreen) s_hooks.fitSizeToVisibleScreen(&width, &height);
}
} // namespace shell
