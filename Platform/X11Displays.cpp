// The X server's display configuration (RandR): SDL reads the displays once
// when it starts and does not notice a mode or a size switched while the
// program runs, so the platform watches the server's notices itself, on a
// connection of its own, and measures the main display again on asking.
#include "PlatformInternal.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cstring>

namespace platform {
namespace {

Display* g_display = nullptr;
int g_randrEventBase = 0;

bool g_requestFailed = false;
int RecordFailure(Display*, XErrorEvent*) {
    g_requestFailed = true;
    return 0;
}

// Runs X requests with a failing one recorded instead of ending the
// program (a display may go between two requests); false when one failed.
template <typename Requests>
bool Guarded(Display* display, Requests requests) {
    XSync(display, False);
    g_requestFailed = false;
    XErrorHandler previous = XSetErrorHandler(RecordFailure);
    requests();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !g_requestFailed;
}

} // namespace

void OpenDisplayWatch() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (g_display || !driver || std::strcmp(driver, "x11") != 0) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase)) {
        XCloseDisplay(display);
        return;
    }
    g_display = display;
    g_randrEventBase = eventBase;
    // The screen's size, each display's mode and the outputs coming and
    // going, on every screen.
    const int mask = RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask | RROutputChangeNotifyMask;
    for (int screen = 0; screen < ScreenCount(display); ++screen)
        XRRSelectInput(display, RootWindow(display, screen), mask);
    XFlush(display);
}

void CloseDisplayWatch() {
    if (!g_display) return;
    XCloseDisplay(g_display);
    g_display = nullptr;
}

bool DisplaysChanged() {
    if (!g_display) return false;
    bool changed = false;
    while (XPending(g_display) > 0) {
        XEvent event;
        XNextEvent(g_display, &event);
        if (event.type == g_randrEventBase + RRScreenChangeNotify) {
            XRRUpdateConfiguration(&event);
            changed = true;
        } else if (event.type == g_randrEventBase + RRNotify) {
            changed = true;
        }
    }
    return changed;
}

bool MeasureMainDisplay(int& width, int& height) {
    Display* display = g_display;
    if (!display) return false;
    bool found = false;
    int measuredWidth = 0, measuredHeight = 0;
    const bool answered = Guarded(display, [&] {
        const ::Window root = DefaultRootWindow(display);
        XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, root);
        if (!resources) return;
        // The main display: the primary output's, else the first connected
        // output shown on a display (the order SDL numbers them in).
        const RROutput primary = XRRGetOutputPrimary(display, root);
        RRCrtc crtc = 0;
        for (int pass = 0; pass < 2 && !crtc; ++pass) {
            for (int i = 0; i < resources->noutput && !crtc; ++i) {
                if (pass == 0 && resources->outputs[i] != primary) continue;
                XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
                if (output && output->connection == RR_Connected && output->crtc) crtc = output->crtc;
                if (output) XRRFreeOutputInfo(output);
            }
        }
        if (crtc) {
            if (XRRCrtcInfo* info = XRRGetCrtcInfo(display, resources, crtc)) {
                if (info->mode && info->width > 0 && info->height > 0) {
                    measuredWidth = static_cast<int>(info->width);
                    measuredHeight = static_cast<int>(info->height);
                    found = true;
                }
                XRRFreeCrtcInfo(info);
            }
        }
        XRRFreeScreenResources(resources);
    });
    if (!answered || !found) return false;
    width = measuredWidth;
    height = measuredHeight;
    return true;
}

void PaintWindowBackgroundBlack(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    const ::Window xwindow = info.info.x11.window;
    if (!display || !xwindow) return;
    // SDL leaves the window without a background: until the first frame is
    // presented it would show whatever lay on the screen under it.
    Guarded(display, [&] {
        XSetWindowBackground(display, xwindow, BlackPixel(display, DefaultScreen(display)));
        XClearWindow(display, xwindow);
    });
}

} // namespace platform
