/*
 * Turns SDL scancodes and window coordinates into X input requests. Open must succeed first, since
 * it sets the g_display and g_window that the other calls share; before that and after Close, Key
 * returns false while Move and Button do nothing. Each injected event ends with XSync, so the
 * server has processed it before the call returns.
 */
#include "TourXInput.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

Display* g_display = nullptr;
Window g_window = 0;

KeySym KeySymOf(int scancode) {
    switch (scancode) {
    case SDL_SCANCODE_ESCAPE: return XK_Escape;
    case SDL_SCANCODE_RETURN: return XK_Return;
    case SDL_SCANCODE_BACKSPACE: return XK_BackSpace;
    case SDL_SCANCODE_SPACE: return XK_space;
    case SDL_SCANCODE_UP: return XK_Up;
    case SDL_SCANCODE_DOWN: return XK_Down;
    case SDL_SCANCODE_LEFT: return XK_Left;
    case SDL_SCANCODE_RIGHT: return XK_Right;
    case SDL_SCANCODE_LSHIFT: return XK_Shift_L;
    default: break;
    }
    // Letters are consecutive in both numberings, so SDL_SCANCODE_C, two past A, gives XK_c.
    if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) return XK_a + (scancode - SDL_SCANCODE_A);
    if (scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) return XK_1 + (scancode - SDL_SCANCODE_1);
    // SDL puts 0 after 9, outside the range above.
    if (scancode == SDL_SCANCODE_0) return XK_0;
    return NoSymbol;
}

} // namespace

namespace tourx {

bool Open(SDL_Window* window, std::string& error) {
    // Drops an earlier connection, so a repeated Open doesn't leak it.
    Close();
    SDL_SysWMinfo info;
    // SDL reads this version before filling the struct and fails without it.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
        error = "the game window is not an X11 window";
        return false;
    }
    g_display = XOpenDisplay(nullptr);
    if (!g_display) {
        error = "cannot open the X display";
        return false;
    }
    int event = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(g_display, &event, &errorBase, &major, &minor)) {
        error = "the X server has no XTEST extension";
        Close();
        return false;
    }
    g_window = info.info.x11.window;
    XAutoRepeatOff(g_display);
    XSetInputFocus(g_display, g_window, RevertToParent, CurrentTime);
    XSync(g_display, False);
    return true;
}

void Close() {
    if (!g_display) return;
    // The repeat setting belongs to the server and outlives the connection, so it is restored
    // before closing.
    XAutoRepeatOn(g_display);
    XCloseDisplay(g_display);
    g_display = nullptr;
}

bool Key(int scancode, bool down) {
    const KeySym sym = KeySymOf(scancode);
    // Keycode 0 covers a closed display, an unmapped scancode and a keysym missing from the
    // keyboard.
    const KeyCode code = g_display && sym != NoSymbol ? XKeysymToKeycode(g_display, sym) : 0;
    if (code == 0) return false;
    XTestFakeKeyEvent(g_display, code, down ? True : False, CurrentTime);
    XSync(g_display, False);
    return true;
}

void Move(int x, int y) {
    if (!g_display) return;
    int rootX = 0, rootY = 0;
    Window child = 0;
    // Fake motion takes root coordinates: with the window at (100, 50), point (10, 20) becomes
    // (110, 70).
    XTranslateCoordinates(g_display, g_window, DefaultRootWindow(g_display), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(g_display, DefaultScreen(g_display), rootX, rootY, CurrentTime);
    XSync(g_display, False);
}

void Button(bool down) {
    if (!g_display) return;
    XTestFakeButtonEvent(g_display, 1, down ? True : False, CurrentTime);
    XSync(g_display, False);
}

} // namespace tourx
