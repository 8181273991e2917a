#pragma once
// The Linux platform layer. Everything above it sees plain C++ types only:
// windows with an OpenGL 2.1 context, a queue of input events, a monotonic
// millisecond clock, and the folders the game reads from and saves into.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// Starts the video and event subsystems. Safe to call more than once.
// On failure returns false and LastError() says why.
bool Init();
void Shutdown();
const char* LastError();

// ---- windows and OpenGL --------------------------------------------------

struct WindowDesc {
    std::string title = "Drivon";
    int width = 1024;
    int height = 768;
    bool fullscreen = false;
    bool resizable = true;
    bool hidden = false;      // tests create hidden windows
    int swapInterval = 1;     // 1: wait for vertical blank; 0: present at once
    // The depth buffer's bits asked for first (with an accelerated context);
    // when the display has no such format, "No OpenGL pixel format" is
    // written to the standard output and the window gets depth 24.
    int depthBits = 24;
};

class Window;

// Creates a window with a double-buffered OpenGL 2.1 compatibility context
// (32-bit colour, desc.depthBits else 24 depth, stencil 8) and makes the
// context current. Null on failure.
Window* CreateGLWindow(const WindowDesc& desc);
void DestroyWindow(Window* window);
void MakeCurrent(Window* window);
// The picture is drawn into a framebuffer of its own (bound for drawing and
// reading while the window's context is current, so read-backs read the
// picture); Present copies it once into the window, as large as fits with
// its aspect kept and centred, black bars beside or above and below it, and
// shows the window's back buffer.
void Present(Window* window);
// The size the picture is drawn at (0 x 0: the drawable's own size).
void SetBackingSize(Window* window, int width, int height);
// The picture's size (the drawable's when the OpenGL library has no
// framebuffer objects and the game draws straight into the window).
void GetPictureSize(const Window* window, int& width, int& height);
// A rectangle of an area, origin top left.
struct PictureRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// Where a picture of one size is shown in an area: the largest rectangle of
// the picture's aspect that fits, centred.
PictureRect FitPicture(int pictureWidth, int pictureHeight, int areaWidth, int areaHeight);
// A window position (window pixels, origin top left) as a picture position,
// through the rectangle Present shows the picture in (outside the picture
// on the bars).
void WindowToPicture(const Window* window, int x, int y, int& outX, int& outY);
// The other way: where a picture position shows in the window.
void PictureToWindow(const Window* window, int x, int y, int& outX, int& outY);
void GetWindowSize(const Window* window, int& width, int& height);
// The window's place on the screen (its top left corner).
void GetWindowPosition(const Window* window, int& x, int& y);
// Size of the drawable in pixels (differs from the window size on HiDPI).
void GetDrawableSize(const Window* window, int& width, int& height);

// Looks one OpenGL entry point up in the current context's library.
void* GetGLProcAddress(const char* name);

// One slot of a function table: the entry point's name and where to store it.
struct GLEntryPoint {
    const char* name;
    void** slot;
    bool required;
};
// Fills every slot of a table. Returns false (naming the first missing one in
// LastError()) if a required entry point is absent; optional ones stay null.
bool LoadGLEntryPoints(const GLEntryPoint* table, std::size_t count);

// ---- events ----------------------------------------------------------------

enum class EventType : std::uint8_t {
    None,
    Quit,
    KeyDown,
    KeyUp,
    TextInput,
    MouseMove,
    MouseButtonDown,
    MouseButtonUp,
    MouseWheel,
    WindowResized,
    WindowFocusGained,
    WindowFocusLost,
    WindowMinimized,
    // The window manager maximised the window (its zoom button).
    WindowMaximized,
    WindowRestored,
    // The window was hidden (unmapped) or shown again.
    WindowHidden,
    WindowShown,
    // The pointer entered or left the window.
    MouseEntered,
    MouseExited,
    // The displays changed while the program runs: the main display's mode
    // or size (another program, or the user, switched it), a display came
    // or went, or the window moved to another display.
    DisplayChanged,
    // The system is about to sleep, or woke from it.
    SystemWillSleep,
    SystemDidWake,
};

enum KeyModifier : std::uint16_t {
    ModShift = 1,
    ModControl = 2,
    ModAlt = 4,
    ModSuper = 8,
    ModCapsLock = 16,
};

struct Event {
    EventType type = EventType::None;
    // Keys: USB HID usage id of the physical key, the modifier mask and
    // whether this is an auto-repeat.
    int scancode = 0;
    std::uint16_t modifiers = 0;
    bool repeat = false;
    // TextInput: UTF-8 text typed.
    char text[32] = {};
    // Mouse: position in window pixels, button 1 left, 2 middle, 3 right;
    // wheel: x/y scroll amounts. WindowResized: x/y new size.
    int x = 0;
    int y = 0;
    int button = 0;
};

// Moves the window system's pending events into the queue and takes the
// oldest one. Returns false when the queue is empty.
bool PollEvent(Event& event);
// Appends an event to the queue (used by tests and by synthetic input).
void PushEvent(const Event& event);

// ---- time ------------------------------------------------------------------

// Monotonic milliseconds since an arbitrary start.
std::uint64_t NowMs();
void SleepMs(std::uint32_t ms);
// Tests replace the clock and the sleep; pass empty functions to restore.
void SetClock(std::function<std::uint64_t()> now, std::function<void(std::uint32_t)> sleep);

// ---- folders ---------------------------------------------------------------

// Folder of the running executable, with a trailing '/'.
std::string ExecutableDir();
// Folder that holds the game's archives: "Resources/" beside the executable,
// unless SetResourceDir chose another one. Trailing '/'.
std::string ResourceDir();
void SetResourceDir(const std::string& dir);
// Folder for saves: $XDG_DATA_HOME/Drivon, else ~/.local/share/Drivon; created
// (mode 0700) on first use. When it cannot be created, the user's Documents
// folder (~/Documents, made 0700 when missing) instead. Trailing '/'. Empty
// if neither can be had.
std::string SaveDir();
// Creates a folder and its missing parents with the given mode.
bool MakeDirectories(const std::string& path, unsigned mode);

} // namespace platform

namespace platform {

// ---- displays ----------------------------------------------------------------

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    int refreshRate = 0;   // Hz, 0 when unknown
};

// Every mode of the main display, in the window system's order (largest
// first). Empty when the display cannot be queried.
std::vector<DisplayMode> GetDisplayModes();
// The mode the desktop runs in. False when unknown.
bool GetDesktopDisplayMode(DisplayMode& mode);
// The main display's size as it is now, measured again from the window
// system on every call (after a DisplayChanged event it gives the new size;
// the desktop mode above stays the one the desktop had at start-up). False
// when unknown.
bool GetMainDisplayBounds(int& width, int& height);
// The main display's mode nearest to one asked for (at least as large when
// it has one). False when the display has none.
bool GetClosestDisplayMode(const DisplayMode& wanted, DisplayMode& closest);
// The part of the main display that windows may use (without panels), in
// pixels. False when unknown.
bool GetUsableDisplayBounds(int& x, int& y, int& width, int& height);

// Windows: size, full screen in a given mode (or the desktop mode when mode is
// null) on the window's display, whose size and place the window takes; back
// to windowed at the size and place it had before.
void SetWindowSize(Window* window, int width, int height);
// Puts the window in the middle of its display.
void CenterWindow(Window* window);
// The height of the title bar the window manager gives the window (0 when
// it gives none or cannot tell).
int GetTitleBarHeight(const Window* window);
bool SetFullscreen(Window* window, bool fullscreen, const DisplayMode* mode);
bool IsFullscreen(const Window* window);
void SetWindowTitle(Window* window, const std::string& title);
// Minimises (iconifies) the window.
void MinimizeWindow(Window* window);
// Gives a maximised or minimised window its own size and place back.
void RestoreWindow(Window* window);
// Shows a hidden window, raises it above the others and gives it the
// input focus.
void RaiseWindow(Window* window);
// Whether the window has the input focus (it takes the keys).
bool HasInputFocus(Window* window);

// ---- cursor ------------------------------------------------------------------

void ShowCursor(bool visible);
// Moves the system pointer inside the window (window pixels).
void WarpMouse(Window* window, int x, int y);
// Pointer position relative to the focused window.
void GetMousePosition(int& x, int& y);

// ---- clipboard ---------------------------------------------------------------

// Text in Windows code page 1252 <-> UTF-8. Characters with no CP1252 form
// become '?'; the five unassigned CP1252 bytes map to U+FFFD.
std::string Cp1252ToUtf8(const std::string& text);
std::string Utf8ToCp1252(const std::string& text);
// One CP1252 byte as a Unicode code point (U+FFFD for an unassigned byte).
std::uint32_t Cp1252ToCodePoint(unsigned char byte);
// The CP1252 byte of a code point; '?' when it has none.
char CodePointToCp1252(std::uint32_t cp);
// Puts CP1252 text on the clipboard. False on failure.
bool SetClipboardTextCp1252(const std::string& text);
// Reads the clipboard as CP1252 text; false when it holds no text.
bool GetClipboardTextCp1252(std::string& text);

// ---- system ------------------------------------------------------------------

// The kernel's version text (uname), empty on failure.
std::string OSVersionText();
// The kernel's build version field of uname ("#1 SMP ..."), empty on failure.
std::string KernelVersionText();
// The kernel's clock tick rate in hertz, 0 on failure.
long ClockRate();
// Opens a web address in the user's browser (never through a shell).
bool OpenURL(const std::string& url);
// The user's preferred languages, most preferred first, as "en", "fr", ...
std::vector<std::string> PreferredLanguages();
// True when the current keyboard layout is French (AZERTY).
bool KeyboardLayoutIsFrench();
// The character the current keyboard layout gives a key (USB HID scancode),
// unshifted; 0 for keys without one (modifiers, function keys).
std::uint32_t KeyCharacterForScancode(int scancode);

} // namespace platform
