/*
 * Brings SDL up and down and feeds one queue of the platform's own events. PollEvent first drains
 * SDL, the display watch and the sleep watch into that queue, then hands out the oldest entry;
 * PushEvent adds to the same queue, so pushed events keep their place in the order. Init must
 * succeed before the sources are read, and Shutdown clears the queue and closes both watches
 * before SDL ends. The mutex covers the queue alone.
 */
#include "platform/Platform.h"
#include "PlatformInternal.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

namespace platform {
namespace {
std::string g_lastError;
bool g_initialised = false;
std::mutex g_queueMutex;
std::deque<Event> g_queue;

// Each KMOD mask holds both the left and the right key, so either one sets the single flag: right
// Shift alone gives ModShift.
std::uint16_t TranslateModifiers(Uint16 mod) {
    std::uint16_t out = 0;
    if (mod & KMOD_SHIFT) out |= ModShift;
    if (mod & KMOD_CTRL) out |= ModControl;
    if (mod & KMOD_ALT) out |= ModAlt;
    if (mod & KMOD_GUI) out |= ModSuper;
    if (mod & KMOD_CAPS) out |= ModCapsLock;
    return out;
}

bool Translate(const SDL_Event& in, Event& out) {
    // Fields that an event type does not use keep their defaults instead of values left from an
    // earlier event.
    out = Event{};
    switch (in.type) {
    case SDL_QUIT:
        out.type = EventType::Quit;
        return true;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        out.type = in.type == SDL_KEYDOWN ? EventType::KeyDown : EventType::KeyUp;
        out.scancode = static_cast<int>(in.key.keysym.scancode);
        out.modifiers = TranslateModifiers(in.key.keysym.mod);
        out.repeat = in.key.repeat != 0;
        return true;
    case SDL_TEXTINPUT:
        out.type = EventType::TextInput;
        // snprintf cuts text that is longer than the field and still ends it with a zero.
        std::snprintf(out.text, sizeof(out.text), "%s", in.text.text);
        return true;
    case SDL_MOUSEMOTION:
        out.type = EventType::MouseMove;
        out.x = in.motion.x;
        out.y = in.motion.y;
        return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        out.type = in.type == SDL_MOUSEBUTTONDOWN ? EventType::MouseButtonDown : EventType::MouseButtonUp;
        out.x = in.button.x;
        out.y = in.button.y;
        out.button = in.button.button;
        return true;
    case SDL_MOUSEWHEEL:
        out.type = EventType::MouseWheel;
        out.x = in.wheel.x;
        out.y = in.wheel.y;
        return true;
    case SDL_WINDOWEVENT:
        switch (in.window.event) {
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            out.type = EventType::WindowResized;
            out.x = in.window.data1;
            out.y = in.window.data2;
            return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED: out.type = EventType::WindowFocusGained; return true;
        case SDL_WINDOWEVENT_FOCUS_LOST: out.type = EventType::WindowFocusLost; return true;
        case SDL_WINDOWEVENT_MINIMIZED: out.type = EventType::WindowMinimized; return true;
        case SDL_WINDOWEVENT_MAXIMIZED: out.type = EventType::WindowMaximized; return true;
        case SDL_WINDOWEVENT_RESTORED: out.type = EventType::WindowRestored; return true;
        case SDL_WINDOWEVENT_HIDDEN: out.type = EventType::WindowHidden; return true;
        case SDL_WINDOWEVENT_SHOWN: out.type = EventType::WindowShown; return true;
        case SDL_WINDOWEVENT_ENTER: out.type = EventType::MouseEntered; return true;
        case SDL_WINDOWEVENT_LEAVE: out.type = EventType::MouseExited; return true;
        case SDL_WINDOWEVENT_DISPLAY_CHANGED: out.type = EventType::DisplayChanged; return true;
        // False makes PollEvent drop the notice instead of queueing it.
        default: return false;
        }
    case SDL_DISPLAYEVENT:
        out.type = EventType::DisplayChanged;
        return true;
    default:
        return false;
    }
}
} // namespace

void SetLastError(std::string text) { g_lastError = std::move(text); }

bool Init() {
    if (g_initialised) return true;
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        SetLastError(std::string("SDL_Init failed: ") + SDL_GetError());
        return false;
    }
    // Without a display SDL falls back to its drivers that draw nowhere; the
    // game would then run unseen. They serve only when asked for by name.
    const char* chosen = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_GetHint(SDL_HINT_VIDEODRIVER);
    // The hint may be a list, so a substring match is enough: with "x11,dummy" asked for, ending
    // on dummy is accepted.
    if (chosen && (std::strcmp(chosen, "offscreen") == 0 || std::strcmp(chosen, "dummy") == 0) &&
        !(asked && std::strstr(asked, chosen))) {
        SDL_VideoQuit();
        if (SDL_VideoInit("x11,wayland,KMSDRM") != 0) {
            SetLastError(std::string("no display: ") + SDL_GetError());
            // This also ends the events part that SDL_Init started, and the flag stays false so
            // that a later Init tries again.
            SDL_Quit();
            return false;
        }
    }
    g_initialised = true;
    OpenDisplayWatch();
    OpenSleepWatch();
    return true;
}

void Shutdown() {
    if (!g_initialised) return;
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue.clear();
    }
    CloseDisplayWatch();
    CloseSleepWatch();
    SDL_Quit();
    g_initialised = false;
}

// The pointer is good only until the next SetLastError, which may replace the string's storage.
const char* LastError() { return g_lastError.c_str(); }

bool PollEvent(Event& event) {
    if (g_initialised) {
        SDL_Event raw;
        // SDL is emptied on every call, though one event is returned; the rest wait in the queue
        // for the next calls.
        while (SDL_PollEvent(&raw)) {
            Event translated;
            if (Translate(raw, translated)) PushEvent(translated);
        }
        // The X server's notices of its displays, one event for those that
        // came together.
        if (DisplaysChanged()) {
            Event changed;
            changed.type = EventType::DisplayChanged;
            PushEvent(changed);
        }
        TakeSleepNotices([](bool goingToSleep) {
            Event notice;
            notice.type = goingToSleep ? EventType::SystemWillSleep : EventType::SystemDidWake;
            PushEvent(notice);
        });
    }
    // The lock is taken only now because PushEvent above takes the same mutex, which one thread
    // cannot lock twice.
    std::lock_guard<std::mutex> lock(g_queueMutex);
    if (g_queue.empty()) return false;
    event = g_queue.front();
    g_queue.pop_front();
    return true;
}

void PushEvent(const Event& event) {
    std::lock_guard<std::mutex> lock(g_queueMutex);
    g_queue.push_back(event);
}

} // namespace platform
