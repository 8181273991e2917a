#pragma once
// The application: the process-wide object between the desktop shell and the
// game. The shell creates it with Application::Create on its first game
// frame, runs the engine device and then Application::Update once per timer
// tick, asks IsRunning whether to go on and calls Application::Destroy when
// it quits. It owns the controller poller, creates the multiplayer manager,
// the game and the online services, paces the frame, forwards pause and
// resume to sound and menus and rebuilds the game after a resolution change.
//
// Driving it from a shell:
//   g_screenWidth = w; g_screenHeight = h;
//   Game::SetDeviceParameterHook([&](zorvex::SDeviceCreationParameters& p) {
//       p.WindowId = window; p.DriverType = 1; });   // 0: the null driver
//   Application::Create(resourceFolder, renderMode, 0, w, h);
//   while (Application::GetInstance()->IsRunning()) {
//       ... post window events to GetDevice() ...
//       GetDevice()->run();
//       Application::GetInstance()->Update();   // paces itself to 33 ms
//       platform::Present(window);
//   }
//   Application::Destroy();
// A quit request is a GUI event of kind 4 posted to the device.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "zorvex/IEventReceiver.h"
#include "zorvex/core/stringc.h"

namespace zorvex {
class IDevice;
}

class Gamepad;

// A key release as a text field takes it: the key code, its character and
// whether Shift was held.
struct TypedKey {
    int code = 0;
    std::uint8_t character = 0;
    bool shift = false;
};

// Set by the desktop shell before Application::Create and on a change of
// resolution.
extern int g_screenWidth;
extern int g_screenHeight;
// The size the game renders at (1280 x 720 until initialisation).
extern int g_renderWidth;
extern int g_renderHeight;
// True while a rebuild with a full-screen change runs.
extern bool g_reinitialising;

int GetRenderMode();
zorvex::IDevice* GetDevice();

// The clock of the frame pacing: the engine's real time and the device's
// sleep. Tests install a clock of their own.
struct FrameClock {
    std::function<std::uint32_t()> now;
    std::function<void(std::uint32_t)> sleep;
};

class Application : public zorvex::IEventReceiver {
public:
    static constexpr const char* kVersion = "1.0.0j";
    static constexpr int kMinFrameMs = 33;
    static constexpr int kLoadingFrameMs = 1;
    static constexpr int kMaxFrameMs = 100;

    static void Create(const char* path, int renderMode, int reserved, int width, int height);
    static void Destroy();
    static Application* GetInstance() { return s_instance; }

    // Replaces the pacing clock (empty functions restore the engine's).
    static void SetFrameClock(FrameClock clock);

    ~Application() override;

    void Init(const char* path, int renderMode, int reserved, int width, int height, const char* version);
    void Update();
    void Pause();
    void Resume();
    void Reinitialise();
    bool IsRunning() const { return m_running; }
    bool IsPaused() const { return m_paused; }

    bool onEvent(const zorvex::SEvent& event) override;
    // The part of a key event that no key filter stops: a release is recorded
    // as the last key (and kept for the text fields). onEvent does this, then
    // hands the event to the scene's active camera.
    void RecordKey(const zorvex::SEvent& event);
    // An event as if it came from the device: through the device's receiver
    // (the shell's key table in front of the application) when it has one.
    bool PostEvent(const zorvex::SEvent& event);
    // An accelerometer sample from the platform, handed to the game's tilt
    // filter. The desktop has no such sensor and never calls it.
    void OnAccelerometer(float x, float y, float z);

    void RequestReinit(bool reinit, bool fullScreenChange) {
        m_reinitRequested = reinit;
        m_fullScreenChange = fullScreenChange;
    }
    bool IsReinitRequested() const { return m_reinitRequested; }
    bool IsFullScreenChangeRequested() const { return m_fullScreenChange; }
    bool IsFirstInitialisation() const { return m_firstInit; }
    void SetPendingOrientation(int orientation, bool force);
    int GetPendingOrientation() const { return m_pendingOrientation; }
    void SetVersion(const char* text);
    const char* GetVersion() const { return m_version; }
    void SetPath(const char* text) { m_path = text ? text : ""; }
    const zorvex::core::stringc& GetPath() const { return m_path; }
    void UpdateScreenScale();
    void SetResumeRequested() { m_resumeRequested = true; }
    // The game-info report, sent once per start of the program: the first
    // start sends it, and a later request (the race state's) does nothing.
    void ReportGameInfo(int language);
    bool IsResumeRequested() const { return m_resumeRequested; }
    void HoldFrameClock() { m_frameClockHold = true; }
    void ReleaseFrameClock() { m_frameClockHold = false; }
    bool IsFrameClockHeld() const { return m_frameClockHold; }
    // The real-time stopwatch: with true and while running, restarts it or
    // gives the milliseconds since; otherwise nothing and 0.
    void RestartStopwatch(bool enabled);
    int GetStopwatchMs(bool enabled) const;

    Gamepad* GetGamepad() const { return m_gamepad.get(); }
    // Closes every open joystick and restarts the joystick subsystem, so a
    // controller plugged in meanwhile is found.
    void ResetControllers();
    // Set by the tutorial while it forces the player's throttle.
    bool IsTutorialAutoAccelerate() const { return m_tutorialAutoAccelerate; }
    void SetTutorialAutoAccelerate(bool on) { m_tutorialAutoAccelerate = on; }
    int GetLastKeyCode() const { return m_lastKeyCode; }
    std::uint8_t GetLastKeyChar() const { return m_lastKeyChar; }
    bool GetFlag() const { return m_keyReleased; }
    // Whether Shift was held when the last key was released.
    bool IsShiftHeld() const { return m_shiftHeld; }
    // Clears the pending key, and with it every key not yet taken.
    void ClearKeyReleased() {
        m_keyReleased = false;
        m_typedKeys.clear();
    }
    // The keys released since the pending key was last cleared, oldest
    // first (several can come within one frame); clears the pending key.
    std::vector<TypedKey> TakeTypedKeys();
    static constexpr std::size_t kTypedKeysKept = 64;
    void ResetElapsedCounter() { m_idleCounter = 0; }
    // The menus' page time: frames add to it, a shown message clears it.
    void AddElapsed(int ms) { m_idleCounter += ms; }
    int GetElapsedCounter() const { return m_idleCounter; }
    int GetVirtualWidth() const { return m_virtualWidth; }
    int GetVirtualHeight() const { return m_virtualHeight; }
    float GetScale() const { return m_scale; }
    float GetScaleX() const { return m_scaleX; }
    float GetScaleY() const { return m_scaleY; }
    zorvex::core::stringc GetDisplayString(const zorvex::core::stringc& text) const { return text; }
    int GetStartTime() const { return static_cast<int>(m_startTime); }

    // The online account into the shell's sealed store: with `remember` off
    // no password is kept, and one kept before is removed. 0 when stored.
    int SaveQVLiveAccount(const char* user, const char* password, bool remember);

    void OnTrackLoadBegin();
    void OnTrackLoadEnd();

    // Font sets of the languages.
    void LoadFonts(bool skipBig);
    void LoadFontSet(int set, bool skipBig);
    void UnloadFontSet(int set);
    void UnloadFont(const char* name);
    const char* GetFontForLanguage(const char* name) const;

private:
    Application();
    // Creates the game, loads its data and starts the clock; shared by the
    // first start and reinitialisation.
    void StartGame(bool firstStart);
    void ApplyLanguageAfterLoad(bool firstStart);
    // Reads the save folder's "network.cfg" into the transport's settings.
    void LoadNetworkSettings();

    static inline Application* s_instance = nullptr;

    bool m_running = false;
    bool m_tutorialAutoAccelerate = false;
    std::uint32_t m_realTimeStamp = 0;
    bool m_reinitRequested = false;
    bool m_fullScreenChange = false;
    bool m_firstInit = true;
    bool m_gameInfoReported = false;
    std::uint32_t m_startTime = 0;
    std::uint32_t m_lastFrameTime = 0;
    zorvex::core::stringc m_path;
    int m_pendingOrientation = -1;
    bool m_frameClockHold = false;
    char m_version[16] = {};
    bool m_paused = false;
    int m_virtualWidth = 0;
    int m_virtualHeight = 0;
    float m_scale = 1.0f;
    float m_scaleX = 1.0f;
    float m_scaleY = 1.0f;
    bool m_resumeRequested = false;
    std::unique_ptr<Gamepad> m_gamepad;
    bool m_keyReleased = false;
    int m_lastKeyCode = 0;
    int m_idleCounter = 0;
    bool m_mouseHeld = false;
    std::uint8_t m_lastKeyChar = 0;
    bool m_shiftHeld = false;
    std::deque<TypedKey> m_typedKeys;
    int m_reserved = 0;
};

inline Application* GetApplication() { return Application::GetInstance(); }
