#pragma once
// A fake machine for the shell: a display with a given mode list, current
// mode and visible frame, a window that only records, and a fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "DesktopShell.h"
#include "ShellHost.h"
#include "application/Application.h"
#include "platform/Platform.h"
#include "support/TestSupport.h"

namespace shelltest {

class FakeHost : public desktop::Host {
public:
    std::vector<platform::DisplayMode> modes;
    platform::DisplayMode current{1920, 1080, 24, 60};
    int visibleWidth = 1920;
    int visibleHeight = 1050;
    std::vector<platform::DisplayMode> switches;  // every display-mode switch
    bool window = false;
    int windowWidth = 0;
    int windowHeight = 0;
    bool fullscreen = false;
    bool cursorVisible = true;
    int presents = 0;
    bool french = false;
    std::vector<std::string> languages{"en-US"};
    std::vector<std::string> openedUrls;

    std::vector<platform::DisplayMode> DisplayModes() override { return modes; }
    platform::DisplayMode CurrentMode() override { return current; }
    bool VisibleFrame(int& x, int& y, int& width, int& height) override {
        x = 0;
        y = 30;
        width = visibleWidth;
        height = visibleHeight;
        return true;
    }
    // The display's size is its current mode's.
    bool DisplayBounds(int& width, int& height) override {
        width = current.width;
        height = current.height;
        return true;
    }
    // How the switches go; each one asked for is recorded.
    desktop::DisplaySwitch switchOutcome = desktop::DisplaySwitch::Done;
    desktop::DisplaySwitch SwitchDisplayMode(const platform::DisplayMode& mode) override {
        switches.push_back(mode);
        return switchOutcome;
    }
    bool CreateWindow(int width, int height) override {
        window = true;
        windowWidth = width;
        windowHeight = height;
        return true;
    }
    bool HasWindow() const override { return window; }
    void SetWindowSize(int width, int height) override {
        windowWidth = width;
        windowHeight = height;
    }
    void GetWindowSize(int& width, int& height) override {
        width = windowWidth;
        height = windowHeight;
    }
    int centred = 0;
    int titleBar = 0;
    void CenterWindow() override { ++centred; }
    int TitleBarHeight() override { return titleBar; }
    void SetFullscreen(bool on) override { fullscreen = on; }
    void SetTitle(const std::string&) override {}
    int minimized = 0;
    int raised = 0;
    void MinimizeWindow() override { ++minimized; }
    int unzoomed = 0;
    void UnzoomWindow() override { ++unzoomed; }
    void RaiseWindow() override { ++raised; }
    bool keyWindow = true;
    bool HasKeyWindow() override { return keyWindow; }
    void Present() override { ++presents; }
    int madeCurrent = 0;
    void MakeContextCurrent() override { ++madeCurrent; }
    void* NativeWindow() override { return nullptr; }
    void ShowCursor(bool visible) override { cursorVisible = visible; }
    bool KeyboardIsFrench() override { return french; }
    std::vector<std::string> PreferredLanguages() override { return languages; }
    bool OpenURL(const std::string& url) override {
        openedUrls.push_back(url);
        return true;
    }
    std::string MachineModel() override { return "MacBook2,1"; }
    std::uint32_t GraphicsVendorId() override { return 0x10de; }
    std::uint32_t KeyCharacter(int scancode) override {
        if (scancode >= 4 && scancode <= 29) return static_cast<std::uint32_t>('a' + scancode - 4);
        if (scancode >= 30 && scancode <= 38) return static_cast<std::uint32_t>('1' + scancode - 30);
        if (scancode == 39) return '0';
        if (scancode == 40) return 13;
        if (scancode == 41) return 27;
        if (scancode == 43) return 9;
        if (scancode == 44) return ' ';
        return 0;
    }
};

// A typical desktop: 60 Hz, 24-bit modes, largest 1920x1080.
inline std::vector<platform::DisplayMode> DesktopModes() {
    return {{1920, 1080, 24, 60}, {1680, 1050, 24, 60}, {1440, 900, 24, 60}, {1366, 768, 24, 60},
            {1280, 800, 24, 60},  {1280, 720, 24, 60},  {1024, 768, 24, 60}, {800, 600, 24, 60}};
}

// The platform clock, advanced by hand; a sleep advances it one millisecond
// more than asked, as a real sleep does.
struct ManualClock {
    std::uint64_t now = 1000;
    void Install() {
        platform::SetClock([this] { return now; }, [this](std::uint32_t ms) { now += ms + 1; });
        Application::SetFrameClock(FrameClock{[this] { return static_cast<std::uint32_t>(now); },
                                              [this](std::uint32_t ms) { now += ms + 1; }});
    }
    ~ManualClock() {
        platform::SetClock({}, {});
        Application::SetFrameClock({});
    }
};

// One tick of the intro on the hand-advanced clock: once the movie's
// decoding thread is ahead (its queue full or its decoding ended; it gets the
// real time it needs, at most seconds), the clock moves on by 8 ms, about
// the shell's 1/120 s tick. The movie thus ends on the same tick in every
// run. Nothing happens outside the intro.
inline void AdvanceIntroClock(desktop::EAGLView& view, ManualClock& clock) {
    if (view.mainLoopState() >= 3) return;
    if (desktop::VideoView* video = view.getVideoView())
        if (desktop::MoviePlayer* movie = video->moviePlayer()) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (movie->QueuedFrames() < desktop::MoviePlayer::kQueuedFrames && !movie->DecodingEnded() &&
                   std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    clock.now += 8;
}

// A temporary save folder (XDG_DATA_HOME) and resource folder.
class ShellFolders {
public:
    ShellFolders() {
        const char* old = std::getenv("XDG_DATA_HOME");
        m_hadOld = old != nullptr;
        if (old) m_old = old;
        setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }
    ~ShellFolders() {
        if (m_hadOld)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    std::string SaveFolder() const { return data.path() + "Drivon/"; }
    std::string ResourcePath() const {
        std::string p = resources.path();
        if (!p.empty() && p.back() == '/') p.pop_back();
        return p;
    }
    testsupport::TempDir data;
    testsupport::TempDir resources;

private:
    bool m_hadOld = false;
    std::string m_old;
};

} // namespace shelltest
