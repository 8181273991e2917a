#pragma once
// What the desktop shell needs from the machine: the main display's modes and
// visible frame, the game window, the cursor, the keyboard layout, the user's
// languages, the browser, and a few hardware facts. PlatformHost answers from
// the platform layer; tests answer from a fake.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace desktop {

// How a switch of the display's mode went.
enum class DisplaySwitch {
    Done,
    NoMode,  // the display has no such mode: nothing changed
    Failed,  // the display could not be switched
};

class Host {
public:
    virtual ~Host() = default;

    // ---- display ----
    // Every mode of the main display in the window system's order.
    virtual std::vector<platform::DisplayMode> DisplayModes() = 0;
    // The mode the main display runs in now.
    virtual platform::DisplayMode CurrentMode() = 0;
    // The area windows may use (without panels); false when unknown.
    virtual bool VisibleFrame(int& x, int& y, int& width, int& height) = 0;
    // The main display's size as it is now (measured again on every call);
    // false when unknown.
    virtual bool DisplayBounds(int& width, int& height) = 0;
    // Switches the main display to a mode (the mode the window uses while it
    // covers the display).
    virtual DisplaySwitch SwitchDisplayMode(const platform::DisplayMode& mode) = 0;

    // ---- window ----
    virtual bool CreateWindow(int width, int height) = 0;
    virtual bool HasWindow() const = 0;
    // The window's content size.
    virtual void SetWindowSize(int width, int height) = 0;
    virtual void GetWindowSize(int& width, int& height) = 0;
    // Puts the window in the middle of the display.
    virtual void CenterWindow() {}
    // The height of the window manager's title bar above the content (0
    // when none).
    virtual int TitleBarHeight() { return 0; }
    // Borderless window covering the display (in the switched mode) or a
    // titled window.
    virtual void SetFullscreen(bool fullscreen) = 0;
    virtual void SetTitle(const std::string& title) = 0;
    // Minimises the window; shows it again and brings it to the front with
    // the input focus.
    virtual void MinimizeWindow() = 0;
    // Takes back a zoom (maximising) of the window.
    virtual void UnzoomWindow() {}
    virtual void RaiseWindow() = 0;
    // Whether the window has the input focus (it is the key window).
    virtual bool HasKeyWindow() { return false; }
    virtual void Present() = 0;
    // Makes the window's OpenGL context the current one (another toolkit's,
    // a web page's, may have been made current between two frames).
    virtual void MakeContextCurrent() {}
    // The size the game draws its picture at; Present scales it to the
    // window's when they differ.
    virtual void SetBackingSize(int /*width*/, int /*height*/) {}
    // A window position (origin top left) as a position in the game's
    // picture, through the rectangle Present shows it in.
    virtual void WindowToPicture(int x, int y, int& outX, int& outY) {
        outX = x;
        outY = y;
    }
    // The platform::Window the engine device draws into (null in tests).
    virtual void* NativeWindow() = 0;

    // ---- cursor ----
    virtual void ShowCursor(bool visible) = 0;

    // ---- system ----
    virtual bool KeyboardIsFrench() = 0;
    virtual std::vector<std::string> PreferredLanguages() = 0;
    virtual bool OpenURL(const std::string& url) = 0;
    // The machine's model name ("" when unknown).
    virtual std::string MachineModel() = 0;
    // PCI vendor id of the display's graphics processor, 0 when unknown.
    virtual std::uint32_t GraphicsVendorId() = 0;
    // The character the current layout gives a key (scancode), 0 when none.
    virtual std::uint32_t KeyCharacter(int scancode) = 0;
};

// The host over the platform layer.
class PlatformHost : public Host {
public:
    PlatformHost() = default;
    ~PlatformHost() override;

    std::vector<platform::DisplayMode> DisplayModes() override;
    platform::DisplayMode CurrentMode() override;
    bool VisibleFrame(int& x, int& y, int& width, int& height) override;
    bool DisplayBounds(int& width, int& height) override;
    DisplaySwitch SwitchDisplayMode(const platform::DisplayMode& mode) override;
    bool CreateWindow(int width, int height) override;
    bool HasWindow() const override { return m_window != nullptr; }
    void SetWindowSize(int width, int height) override;
    void GetWindowSize(int& width, int& height) override;
    void CenterWindow() override;
    int TitleBarHeight() override;
    void SetFullscreen(bool fullscreen) override;
    void SetTitle(const std::string& title) override;
    void MinimizeWindow() override;
    void UnzoomWindow() override;
    void RaiseWindow() override;
    bool HasKeyWindow() override;
    void Present() override;
    void MakeContextCurrent() override;
    void SetBackingSize(int width, int height) override;
    void WindowToPicture(int x, int y, int& outX, int& outY) override;
    void* NativeWindow() override { return m_window; }
    void ShowCursor(bool visible) override;
    bool KeyboardIsFrench() override;
    std::vector<std::string> PreferredLanguages() override;
    bool OpenURL(const std::string& url) override;
    std::string MachineModel() override;
    std::uint32_t GraphicsVendorId() override;
    std::uint32_t KeyCharacter(int scancode) override;

    // Test runs keep the window hidden.
    bool hiddenWindow = false;

private:
    platform::Window* m_window = nullptr;
    platform::DisplayMode m_mode;
    bool m_haveMode = false;
    bool m_fullscreen = false;
};

} // namespace desktop
