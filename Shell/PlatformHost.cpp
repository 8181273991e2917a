// The shell's host over the platform layer.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "ShellHost.h"

namespace desktop {

namespace {

// A file that cannot be opened gives the same empty string as an empty first line. Trailing spaces
// are cut, so callers can compare or parse the text as it is.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    if (in) std::getline(in, line);
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    return line;
}

} // namespace

PlatformHost::~PlatformHost() {
    if (m_window) platform::DestroyWindow(m_window);
}

std::vector<platform::DisplayMode> PlatformHost::DisplayModes() { return platform::GetDisplayModes(); }

// After an accepted switch the remembered mode is the answer, even while the game runs in a window
// and the desktop keeps its own mode. Before that the desktop's mode is asked for.
platform::DisplayMode PlatformHost::CurrentMode() {
    if (m_haveMode) return m_mode;
    platform::DisplayMode mode;
    platform::GetDesktopDisplayMode(mode);
    return mode;
}

bool PlatformHost::VisibleFrame(int& x, int& y, int& width, int& height) {
    return platform::GetUsableDisplayBounds(x, y, width, height);
}

bool PlatformHost::DisplayBounds(int& width, int& height) { return platform::GetMainDisplayBounds(width, height); }

DisplaySwitch PlatformHost::SwitchDisplayMode(const platform::DisplayMode& mode) {
    platform::DisplayMode closest;
    // The lookup decides whether a match exists at all. Without one the method leaves before
    // touching m_mode, so a mode remembered earlier stays in force.
    if (!platform::GetClosestDisplayMode(mode, closest)) return DisplaySwitch::NoMode;
    // The display runs in another mode only while the window covers it; the
    // mode is remembered for the next full-screen switch.
    m_mode = mode;
    m_haveMode = true;
    // In a window, or before there is one, the switch counts as done at this point: SetFullscreen
    // hands the mode over later.
    if (m_window && m_fullscreen && !platform::SetFullscreen(m_window, true, &m_mode)) return DisplaySwitch::Failed;
    return DisplaySwitch::Done;
}

bool PlatformHost::CreateWindow(int width, int height) {
    // A second call keeps the existing window and ignores the new size; SetWindowSize is the way
    // to change it.
    if (m_window) return true;
    platform::WindowDesc desc;
    desc.title = "Drivon";
    desc.width = width;
    desc.height = height;
    desc.resizable = false;
    desc.hidden = hiddenWindow;
    desc.depthBits = 32;
    m_window = platform::CreateGLWindow(desc);
    return m_window != nullptr;
}

void PlatformHost::SetWindowSize(int width, int height) {
    if (m_window) platform::SetWindowSize(m_window, width, height);
}

void PlatformHost::GetWindowSize(int& width, int& height) {
    // Zeroed first, so a caller without a window reads 0 by 0 and not its own old values.
    width = height = 0;
    if (m_window) platform::GetWindowSize(m_window, width, height);
}

void PlatformHost::CenterWindow() {
    if (m_window) platform::CenterWindow(m_window);
}

int PlatformHost::TitleBarHeight() { return m_window ? platform::GetTitleBarHeight(m_window) : 0; }

void PlatformHost::SetFullscreen(bool fullscreen) {
    // Remembered even without a window, since SwitchDisplayMode reads it to decide whether a new
    // mode applies at once.
    m_fullscreen = fullscreen;
    // A mode is passed only on the way into full screen and only if one was chosen; null stands
    // for no chosen mode.
    if (m_window) platform::SetFullscreen(m_window, fullscreen, fullscreen && m_haveMode ? &m_mode : nullptr);
}

void PlatformHost::SetTitle(const std::string& title) {
    if (m_window) platform::SetWindowTitle(m_window, title);
}

void PlatformHost::MinimizeWindow() {
    if (m_window) platform::MinimizeWindow(m_window);
}

void PlatformHost::UnzoomWindow() {
    if (m_window) platform::RestoreWindow(m_window);
}

void PlatformHost::RaiseWindow() {
    if (m_window) platform::RaiseWindow(m_window);
}

bool PlatformHost::HasKeyWindow() { return m_window && platform::HasInputFocus(m_window); }

void PlatformHost::Present() {
    if (m_window) platform::Present(m_window);
}

void PlatformHost::MakeContextCurrent() {
    if (m_window) platform::MakeCurrent(m_window);
}

void PlatformHost::SetBackingSize(int width, int height) {
    if (m_window) platform::SetBackingSize(m_window, width, height);
}

void PlatformHost::WindowToPicture(int x, int y, int& outX, int& outY) {
    // The position passes through unchanged when there is no window to scale by.
    outX = x;
    outY = y;
    if (m_window) platform::WindowToPicture(m_window, x, y, outX, outY);
}

void PlatformHost::ShowCursor(bool visible) { platform::ShowCursor(visible); }
bool PlatformHost::KeyboardIsFrench() { return platform::KeyboardLayoutIsFrench(); }
std::vector<std::string> PlatformHost::PreferredLanguages() { return platform::PreferredLanguages(); }
bool PlatformHost::OpenURL(const std::string& url) { return platform::OpenURL(url); }
std::string PlatformHost::MachineModel() { return FirstLine("/sys/devices/virtual/dmi/id/product_name"); }

// Reads the vendor id the Linux kernel publishes for the first graphics card. A missing file gives
// 0, the value for unknown.
std::uint32_t PlatformHost::GraphicsVendorId() {
    const std::string text = FirstLine("/sys/class/drm/card0/device/vendor");
    if (text.empty()) return 0;
    char* end = nullptr;
    // Base 16 accepts the text with or without its 0x prefix: "0x10de" becomes 4318.
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    // The whole text must have been a number; anything left over after the digits makes the id
    // unknown.
    return end && *end == '\0' ? static_cast<std::uint32_t>(value) : 0;
}

std::uint32_t PlatformHost::KeyCharacter(int scancode) { return platform::KeyCharacterForScancode(scancode); }

} // namespace desktop
