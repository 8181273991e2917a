/*
 * Forwards the game's requests to functions the shell has installed in one shared table. A call
 * whose pointer is null does nothing or falls back to a built-in answer, so the game can run
 * without a shell. Many calls write their log entry before testing the pointer, so the request is
 * recorded either way. The system language and the fallback window size come from the separate
 * shell seam instead.
 */
#include "application/ShellCalls.h"

#include <string>

#include "application/services/ServiceLog.h"
#include "profile/ProfileSeams.h"

namespace shell {
namespace {
Hooks s_hooks;
}

// Replaces the whole table by copy: a pointer left null in the new one is uninstalled, and a
// default Hooks removes them all.
void SetHooks(const Hooks& hooks) { s_hooks = hooks; }
const Hooks& GetHooks() { return s_hooks; }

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
// Not logged, unlike the requests around it; the answer is 1 when no hook is set.
int GetScreenAspectClass() { return s_hooks.getScreenAspectClass ? s_hooks.getScreenAspectClass() : 1; }
int GetSystemLanguage() { return GetShellSeam().GetSystemLanguage(); }
void DrawMouseCursor() {
    services::Log("Shell.DrawCursor");
    if (s_hooks.drawMouseCursor) s_hooks.drawMouseCursor();
}
void ResetGamepad() {
    if (s_hooks.resetGamepad) s_hooks.resetGamepad();
}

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
void OpenQZP(int language) {
    services::Log("Shell.OpenQZP " + std::to_string(language));
    if (s_hooks.openQZP) s_hooks.openQZP(language);
}

void GetDisplaySize(int index, int& width, int& height, int& kind) {
    static constexpr int kSizes[kDisplaySizeCount][2] = {{800, 600},   {1024, 768},  {1280, 720},  {1280, 800},
                                                         {1366, 768},  {1440, 900},  {1680, 1050}, {1920, 1080},
                                                         {1920, 1200}, {2560, 1440}};
    // Cleared first, so an index outside 0 to 9 returns 0, 0, 0.
    width = height = kind = 0;
    if (index < 0 || index >= kDisplaySizeCount) return;
    // A hook that returns false counts as no answer: all three outputs are then overwritten from
    // the built-in table, so index 2 gives 1280 by 720 with kind 0.
    if (s_hooks.getDisplaySize && s_hooks.getDisplaySize(index, &width, &height, &kind)) return;
    width = kSizes[index][0];
    height = kSizes[index][1];
    kind = 0;
}
void GetMainScreenSize(int& width, int& height) {
    if (s_hooks.getMainScreenSize) {
        s_hooks.getMainScreenSize(&width, &height);
        return;
    }
    GetShellSeam().GetWindowSize(width, height);
}
void FitSizeToVisibleScreen(int& width, int& height) {
    // Without the hook the caller's width and height stay as they were passed in.
    if (s_hooks.fitSizeToVisibleScreen) s_hooks.fitSizeToVisibleScreen(&width, &height);
}

} // namespace shell
