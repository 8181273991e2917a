/*
 * Wraps SDL's display, window and cursor calls so that callers deal in DisplayMode and Window
 * instead of SDL types. The display queries need Init to succeed and concern the main display,
 * while centring and full screen use the display the window is on. Window functions do nothing, or
 * return false or 0, when NativeWindow gives no SDL window. Entering full screen stores the
 * windowed place and leaving it restores that place.
 */
#include "platform/Platform.h"
#include "PlatformInternal.h"

#include <SDL.h>

namespace platform {

std::vector<DisplayMode> GetDisplayModes() {
    std::vector<DisplayMode> modes;
    if (!Init()) return modes;
    // A negative count reports an error; the loop then does not run and the list stays empty.
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode raw;
        // An unreadable mode is skipped, so positions in the result need not match SDL's mode
        // indexes.
        if (SDL_GetDisplayMode(0, i, &raw) != 0) continue;
        // SDL counts the bits used for colour, so a 32-bit format without alpha is reported as 24.
        modes.push_back({raw.w, raw.h, static_cast<int>(SDL_BITSPERPIXEL(raw.format)), raw.refresh_rate});
    }
    return modes;
}

bool GetDesktopDisplayMode(DisplayMode& mode) {
    if (!Init()) return false;
    SDL_DisplayMode raw;
    if (SDL_GetDesktopDisplayMode(0, &raw) != 0) return false;
    mode = {raw.w, raw.h, static_cast<int>(SDL_BITSPERPIXEL(raw.format)), raw.refresh_rate};
    return true;
}

bool GetClosestDisplayMode(const DisplayMode& wanted, DisplayMode& closest) {
    if (!Init()) return false;
    // The wanted colour depth is not passed on; the format stays zero and SDL picks one. The call
    // fails when no mode is large enough.
    SDL_DisplayMode asked{};
    asked.w = wanted.width;
    asked.h = wanted.height;
    asked.refresh_rate = wanted.refreshRate;
    SDL_DisplayMode raw;
    if (!SDL_GetClosestDisplayMode(0, &asked, &raw)) return false;
    closest = {raw.w, raw.h, static_cast<int>(SDL_BITSPERPIXEL(raw.format)), raw.refresh_rate};
    return true;
}

bool GetMainDisplayBounds(int& width, int& height) {
    if (!Init()) return false;
    // SDL's own bounds are only the fallback for when this measurement fails.
    if (MeasureMainDisplay(width, height)) return true;
    SDL_Rect r;
    if (SDL_GetDisplayBounds(0, &r) != 0) return false;
    width = r.w;
    height = r.h;
    return true;
}

bool GetUsableDisplayBounds(int& x, int& y, int& width, int& height) {
    if (!Init()) return false;
    SDL_Rect r;
    // Leaves out areas the system reserves, such as a task bar, so x and y may be non-zero even on
    // the main display.
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return false;
    x = r.x;
    y = r.y;
    width = r.w;
    height = r.h;
    return true;
}

void SetWindowSize(Window* window, int width, int height) {
    if (SDL_Window* w = NativeWindow(window)) SDL_SetWindowSize(w, width, height);
}

namespace {

// Declared ahead because CenterWindow needs it before its definition below.
int DisplayOf(SDL_Window* w);

} // namespace

void CenterWindow(Window* window) {
    if (SDL_Window* w = NativeWindow(window)) {
        const int display = DisplayOf(w);
        // Plain SDL_WINDOWPOS_CENTERED means display 0 and would pull the window over to the main
        // display.
        SDL_SetWindowPosition(w, SDL_WINDOWPOS_CENTERED_DISPLAY(display), SDL_WINDOWPOS_CENTERED_DISPLAY(display));
    }
}

int GetTitleBarHeight(const Window* window) {
    SDL_Window* w = NativeWindow(const_cast<Window*>(window));
    int top = 0;
    // 0 also covers systems that cannot tell the border size, so it does not prove there is no
    // title bar.
    if (!w || SDL_GetWindowBordersSize(w, &top, nullptr, nullptr, nullptr) != 0) return 0;
    return top;
}

namespace {

// The display the window is on (the main one when it cannot be told).
int DisplayOf(SDL_Window* w) {
    const int display = SDL_GetWindowDisplayIndex(w);
    return display < 0 ? 0 : display;
}

// Gives a window about to go full screen the size and place of its display:
// without a window manager nothing else resizes it, and it would stay a
// small window in the middle of the display while reported as covering it.
// Its windowed size and place are kept for its way back.
void CoverDisplay(Window* window, SDL_Window* w, int display, int width, int height) {
    // Both full screen kinds contain this flag. Going on would overwrite the remembered windowed
    // place with the full screen one.
    if (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) return;  // already covers it
    // Has to precede the resize, or the display's size would be remembered as the windowed size.
    RememberWindowedPlace(window);
    SDL_SetWindowSize(w, width, height);
    SDL_Rect bounds;
    if (SDL_GetDisplayBounds(display, &bounds) == 0) SDL_SetWindowPosition(w, bounds.x, bounds.y);
}

} // namespace

bool SetFullscreen(Window* window, bool fullscreen, const DisplayMode* mode) {
    SDL_Window* w = NativeWindow(window);
    if (!w) return false;
    if (!fullscreen) {
        // Read before the next call clears the flag. A window that was not full screen keeps its
        // present place.
        const bool was = (SDL_GetWindowFlags(w) & SDL_WINDOW_FULLSCREEN) != 0;
        if (SDL_SetWindowFullscreen(w, 0) != 0) return false;
        if (was) RestoreWindowedPlace(window);
        return true;
    }
    const int display = DisplayOf(w);
    if (mode) {
        SDL_DisplayMode wanted{};
        wanted.w = mode->width;
        wanted.h = mode->height;
        wanted.refresh_rate = mode->refreshRate;
        SDL_DisplayMode closest;
        if (!SDL_GetClosestDisplayMode(display, &wanted, &closest)) {
            SetLastError(std::string("no display mode near the one asked for: ") + SDL_GetError());
            return false;
        }
        // SDL takes the mode from the window when it enters full screen, so it must be set first.
        if (SDL_SetWindowDisplayMode(w, &closest) != 0) return false;
        // Uses the size of the mode found, not the one asked for: a request for 1000 by 700 may be
        // answered with 1024 by 768.
        CoverDisplay(window, w, display, closest.w, closest.h);
        return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN) == 0;
    }
    SDL_DisplayMode desktop;
    // If the desktop mode cannot be read, just the resize is skipped and full screen is still
    // tried.
    if (SDL_GetDesktopDisplayMode(display, &desktop) == 0) CoverDisplay(window, w, display, desktop.w, desktop.h);
    return SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
}

bool IsFullscreen(const Window* window) {
    SDL_Window* w = NativeWindow(const_cast<Window*>(window));
    return w && (SDL_GetWindowFlags(w) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
}

void SetWindowTitle(Window* window, const std::string& title) {
    if (SDL_Window* w = NativeWindow(window)) SDL_SetWindowTitle(w, title.c_str());
}

void MinimizeWindow(Window* window) {
    if (SDL_Window* w = NativeWindow(window)) SDL_MinimizeWindow(w);
}

void RestoreWindow(Window* window) {
    if (SDL_Window* w = NativeWindow(window)) SDL_RestoreWindow(w);
}

void RaiseWindow(Window* window) {
    if (SDL_Window* w = NativeWindow(window)) {
        // Raising does not make a hidden window visible, so it is shown first.
        SDL_ShowWindow(w);
        SDL_RaiseWindow(w);
    }
}

bool HasInputFocus(Window* window) {
    SDL_Window* w = NativeWindow(window);
    // This is keyboard focus; SDL tracks the mouse being over the window with a separate flag.
    return w && (SDL_GetWindowFlags(w) & SDL_WINDOW_INPUT_FOCUS) != 0;
}

void ShowCursor(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void WarpMouse(Window* window, int x, int y) {
    // SDL also generates a mouse motion event for the jump, so input code sees it as movement.
    if (SDL_Window* w = NativeWindow(window)) SDL_WarpMouseInWindow(w, x, y);
}

// Relative to the focused window and as of the last event processing, so it does not change until
// events are pumped.
void GetMousePosition(int& x, int& y) { SDL_GetMouseState(&x, &y); }

} // namespace platform
