#pragma once
// The desktop shell: the application delegate (start-up, window and display
// modes, window events, pause and quit) and the OpenGL view (the main loop
// and its states, input translation, the mouse cursor).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Gamepad.h"
#include "KeyInput.h"
#include "ShellHost.h"
#include "VideoView.h"
#include "platform/Platform.h"
#include "zorvex/IEventReceiver.h"
#include "zorvex/core/rect.h"

namespace desktop {

class DrivonAppDelegate;
class WebPages;

extern DrivonAppDelegate* g_appDelegate;
extern bool g_quitRequested;
extern bool g_windowClosing;

class EAGLView {
public:
    EAGLView(DrivonAppDelegate& delegate, Host& host, std::string resourcePath);
    ~EAGLView();

    void initVariables();
    void startAnimation() { m_animating = true; }
    void stopAnimation() { m_animating = false; }
    bool isAnimating() const { return m_animating; }
    void setBackingSize(int width, int height) {
        backingWidth = width;
        backingHeight = height;
        // The game draws at this size whatever the window's: a full-screen
        // window the display could not switch to this size shows it scaled.
        m_host.SetBackingSize(width, height);
    }

    // One frame of the main loop.
    void drawView();
    // The view's frame changed with the window's: the delegate hears of it
    // (nothing while the window is being minimised).
    void reshape();
    void pause();
    void resume();
    // The system goes to sleep: movie and game pause. It woke: they go on
    // when the game's window has the keys (else its focus coming back
    // resumes them).
    void applicationWillSleep();
    void applicationDidWake();

    // Input from the window (window pixels, origin top left).
    void keyEvent(const platform::Event& event);
    void mouseEvent(const platform::Event& event);
    void setMouseOnCenterScreen();
    // The pointer entered or left the window while the game is its content:
    // the system cursor hides over the game (it draws its own).
    void mouseEntered();
    void mouseExited();
    bool isMouseOnView() const { return mouseOnView; }
    void drawCursor();
    void initCursorFrameBufferVertex();

    int mainLoopState() const { return m_mainLoopState; }
    int countdown() const { return clearFullScreenBarsCount; }
    int driverType = 1;
    int backingWidth = 0;
    int backingHeight = 0;
    int mouse_x = 0;
    int mouse_y = 0;
    bool mouseOnView = false;
    bool mouseButtonHeld = false;
    // Set when the game's video device could not be created: the shell
    // quits and the process ends with a failure.
    bool startFailed = false;
    // Called on every game frame after its drawing, before it is presented
    // (lets a test look at the frame).
    std::function<void()> onFrameDrawn;
    // Called on every frame of the intro movie after its drawing, before it
    // is presented.
    std::function<void()> onMovieFrameDrawn;
    const std::string& resourcePath() const { return m_resourcePath; }
    Gamepad& gamepad() { return m_gamepad; }
    VideoView* getVideoView() { return m_movieView.get(); }
    // The movie view while it is the window's content (until the game
    // starts), else null: it takes the window's input then.
    VideoView* contentVideoView() { return m_mainLoopState < 3 ? m_movieView.get() : nullptr; }

private:
    void PostEvent(const zorvex::SEvent& event);
    void ToGamePixels(int x, int y, int& outX, int& outY);

    DrivonAppDelegate& m_delegate;
    Host& m_host;
    std::string m_resourcePath;
    bool m_animating = false;
    int m_mainLoopState = 0;
    int clearFullScreenBarsCount = 100;
    bool m_windowSetUp = false;
    bool m_firstShown = false;
    std::unique_ptr<VideoView> m_movieView;
    Gamepad m_gamepad;
    InputRouter m_router;
    struct CursorData;
    std::unique_ptr<CursorData> m_cursor;
};

// The delegate's screen information. Only the desktop's size
// (screenPrevWidth, screenPrevHeight) is ever written; the others stay 0. The
// view reads the offsets on every full-screen frame.
struct DelegateScreenInfo {
    float screenScaleX = 0;
    float screenScaleY = 0;
    float screenOffsetX = 0;
    float screenOffsetY = 0;
    float screenWidth = 0;
    float screenHeight = 0;
    float screenPrevWidth = 0;
    float screenPrevHeight = 0;
    float viewportWidth = 0;
    float viewportHeight = 0;
    float viewportScaleY = 0;
};

class DrivonAppDelegate {
public:
    // resourcePath: the folder holding "res/" (the game's data).
    DrivonAppDelegate(Host& host, std::string resourcePath);
    ~DrivonAppDelegate();

    // ---- start-up ----
    void applicationDidFinishLaunching();
    void initWindow();
    bool hasAlreadyLaunch() const { return didFinishLaunching; }

    // ---- display modes and full screen ----
    void fitWindowSize();
    void updateResolution(const platform::DisplayMode& mode, bool force);
    void goFullScreen();
    void goWindow();
    void toggleFullScreen(bool flag);
    void toggleFullScreen();
    void updateToogleScreenMode();
    void updateResize();
    void restoreScreenSettings();
    // The displays changed while the game runs: while the game is away
    // (minimised or hidden) the desktop runs in its own mode, which is
    // measured again as the one to give back.
    void applicationDidChangeScreenParameters();
    bool isFullscreenMode() const { return isFullScreen; }
    // The window's zoom (maximise) button: the window is not zoomed; a
    // window goes full screen instead.
    bool windowShouldZoom();
    DelegateScreenInfo getScreenInfo() const { return m_screenInfo; }
    void setScreenInfo(const DelegateScreenInfo& info) { m_screenInfo = info; }

    // ---- window and application events ----
    void windowDidResignKey();
    void windowDidBecomeKey();
    void windowWillMiniaturize();
    void windowDidDeminiaturize();
    void windowDidResignMain();
    void windowDidResize();
    void applicationWillBecomeActive();
    void minimizeScreen();
    void applicationWillResignActive();
    void applicationDidBecomeActive();
    void applicationWillHide();
    void applicationWillUnhide();
    void performQuit();
    void closeScreen();
    void windowWillClose();
    void applicationWillTerminate();
    void endAndCleanApplication(bool flag);
    void managePauseState(bool pause);
    // Dispatches one platform event to the handlers above or the view.
    void HandleEvent(const platform::Event& event);

    // ---- services ----
    std::string GetSaveFilePath(const char* fileName) const;
    // The account page (account true) or the cross-promotion page in a web
    // view over the window: the game stops (sounds paused) until it ends.
    void openPage(bool account, int language);
    // The pages' watch timers; the main loop calls it on every pass.
    void pollPages();
    bool pageOpen() const;
    WebPages& pages() { return *m_pages; }

    bool terminated() const { return m_terminated; }
    EAGLView& view() { return *m_view; }
    Host& host() { return m_host; }

    bool isFullScreen = false;
    bool didFinishLaunching = false;
    bool isWindowMinimizing = false;
    bool isWindowHidding = false;

private:
    Host& m_host;
    DelegateScreenInfo m_screenInfo;
    std::unique_ptr<EAGLView> m_view;
    std::optional<std::uint32_t> m_lastToggle;
    bool m_terminated = false;
    class Seam;
    std::unique_ptr<Seam> m_seam;
    std::unique_ptr<WebPages> m_pages;
    void pageDidEnd();
};

// The window fields of a saved profile ("profile1.sav"): after an int32
// version above 12 at offset 0, the last nine bytes hold the window width and
// height (int32) and the full-screen flag (1: full screen). False when the
// file is too short or too old; the fields are then left alone.
bool ReadSavedWindow(const std::string& bytes, int& width, int& height, bool& fullScreen);

// The game data the game cannot start without, relative to the resource
// folder (the folder holding "res/").
extern const char* const kRequiredResources[3];

// Checks the resource folder before start-up: empty when it holds the game
// data, else one line naming the folder and what is missing.
std::string CheckResources(const std::string& resourceFolder);

// Runs the shell until the program ends: events, the 1/120 s frame timer,
// the frame. Returns the process exit code. maxTicks 0: no limit; a run cut
// short by maxTicks can be continued by another call.
int RunMainLoop(DrivonAppDelegate& delegate, std::uint64_t maxTicks = 0);

// ---- plain functions the game reaches the shell through ----
void DrawMouseCursor();
bool IsFullScreen();
void ToggleFullScreen();
int SaveAccountFile(const char* user, const char* password, bool autoLogin);
// The account page and the cross-promotion page in a web view of the game's
// own, in the given page language; with no host for the page in
// "network.cfg" nothing opens.
void OpenQvLive(int page);
void OpenQZP(int page);
// Opens the social page of "network.cfg" ("SocialPageURL") and ends the
// game; with no page configured (the default) it logs one line and the game
// goes on.
void OpenSocialPageAndQuit();
const std::string& SocialPageUrl();
int GetSystemLanguage();
void GetResourcePath(char* buffer, int size);
void SendGameInfo(int language);
void RequestQuit();
void UpdateWindowSize();
bool IsFrenchKeyboardLayoutActive();
void NotifyAchievementUnlocked();
// The controller poller's Reset on the running view.
void ResetGamepad();
// The video options' display sizes: a row of the size table with its kind,
// the main screen's current mode, a window size fitted to the visible frame.
bool GetDisplaySize(int index, int* width, int* height, int* kind);
void GetMainScreenSize(int* width, int* height);
void FitWindowSizeToScreen(int* width, int* height);

} // namespace desktop
