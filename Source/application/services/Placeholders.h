#pragma once
// Stand-ins for the services of subsystems not built yet: sound, texts and
// sprites, menus, multiplayer and online, race rendering, the track world,
// traffic and splines, effects, the controller poller and the desktop shell.
// Each keeps just the behaviour the game core relies on and records its calls
// in the service log. The real subsystems replace these classes.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "Network/MpManager.h"
#include "application/services/Singleton.h"
#include "profile/ProfileSeams.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "zorvex/core/vector3d.h"

// ---- sound -------------------------------------------------------------------

// SoundManager is the real one (sound/SoundManager.h).

// ---- texts and sprites ---------------------------------------------------------

// The text manager, sprites and the sprite manager are the real ones
// (ui/TextManager.h, ui/Sprite.h, ui/SpriteManager.h).

// A font sheet: the drawing of texts is recorded; the underlay settings the
// sprite manager applies are kept for reading back.
class SpriteFont : public Sprite {
public:
    // Records the drawing; -1 for a null text.
    static int DrawString(SpriteFont* font, const char* text, int x, int y, int flags, int value, int first,
                          int end, int extra);
    void SetUnderlay(Sprite* sprite, int left, int middle, int right);
    void SetUnderlayEnabled(bool enabled) { m_underlayEnabled = enabled; }
    Sprite* GetUnderlay() const { return m_underlay; }
    int GetUnderlayFrame(int part) const { return part >= 0 && part < 3 ? m_underlayFrames[part] : -1; }
    bool IsUnderlayEnabled() const { return m_underlayEnabled; }

private:
    Sprite* m_underlay = nullptr;
    int m_underlayFrames[3] = {-1, -1, -1};
    bool m_underlayEnabled = false;
};

// ---- menus ----------------------------------------------------------------------

class MenuManager : public ManagerSingleton<MenuManager>, public MenuSeam {
public:
    MenuManager();
    ~MenuManager() override;
    bool Exists() const override { return true; }
    void PopToPage(int pageId);
    void OnResume();
    void SetBusy(bool busy) override { m_busy = busy; }
    bool GetStateFlag() const override { return false; }

private:
    bool m_busy = false;
};
// The menu layer's notice flag, cleared when an invitation interrupts a
// multiplayer race.
extern bool g_menuNoticeFlag;

// ---- multiplayer and online -------------------------------------------------------

// The race manager on the real multiplayer manager: the frame clock and the
// session counts the game core reads, and the start message of the
// synchronised start (message 20); cars, race states and menus come later.
class MpRaceManager : public MpManager {
public:
    ~MpRaceManager() override = default;
    // Sends the start countdown to `device` (255: all), at most every 90 ms;
    // the first call fixes the start time.
    void MP_ServerSendStartGame(int device) override;
    // The base messages, then the start message on a client.
    void MP_HandleIncomingMessages() override;
    void Reset() override;

    // Shared-clock time of this and of the previous frame (ms).
    int currentTime = 0;
    int previousTime = 0;
    bool online = false;
    bool session = false;
    bool onlineGame = false;
    std::int8_t localPlayerCount = 0;
    int roomPlayerCount = 0;

private:
    bool m_startSent = false;
};
// The run's multiplayer manager as the race manager, or null.
MpRaceManager* GetRaceManager();

#include "Network/OnlineServices.h"

// ---- race rendering and world -------------------------------------------------------

// The race scene manager's operations used by the core.
namespace RaceSceneManager {
void ClearRenderLists();
void DrawScreenColor(std::uint32_t colour);
void DrawAll();
} // namespace RaceSceneManager

class PostEffectManager {
public:
    PostEffectManager();
    virtual ~PostEffectManager();
    int GetCurrentEffect() const { return m_effect; }
    void Disable() { m_effect = -1; }

private:
    int m_effect = -1;
};

class EffectDataManager : public ManagerSingleton<EffectDataManager> {
public:
    void SetDevice(void* device) { m_device = device; }
    void LoadLibrary(const char* fileName);

private:
    void* m_device = nullptr;
};

class RewindManager : public ManagerSingleton<RewindManager> {
public:
    bool IsClockPaused() const { return clockPaused; }
    void SetMode(int value) { mode1 = mode2 = value; }
    bool clockPaused = false;
    int mode1 = 0;
    int mode2 = 0;
};

class RaceInterpolator : public ManagerSingleton<RaceInterpolator> {};
RaceInterpolator* GetRaceInterpolator();
class LevelObjectContainer : public ManagerSingleton<LevelObjectContainer> {};
class GarageUtility : public ManagerSingleton<GarageUtility> {};
class SplineManager : public ManagerSingleton<SplineManager> {
public:
    void DrawDebug(int flag);
};
class TrafficManager : public ManagerSingleton<TrafficManager> {
public:
    void LoadData(const char* kind);
    void Unload();
};
class Minimap : public ManagerSingleton<Minimap> {};

class AchievementPopup {
public:
    static AchievementPopup* GetInstance();
    void Update(int dtMs);
    void Draw();
};

// The active camera node as the sound listener reads it, until the race
// camera's scene node takes its place.
class CameraNode {
public:
    virtual ~CameraNode() = default;
    virtual zorvex::core::vector3df getAbsolutePosition() const = 0;
    virtual zorvex::core::vector3df getTarget() const = 0;
    virtual zorvex::core::vector3df getUpVector() const = 0;
};

class CameraManager {
public:
    void DrawOverlay();
    // The active camera node; null until the race camera exists.
    CameraNode* GetCameraNode() const { return m_node; }
    void SetCameraNode(CameraNode* node) { m_node = node; }

private:
    CameraNode* m_node = nullptr;
};

// The current 3D scene (menu and garage, or the race's track scene).
class Scene {
public:
    virtual ~Scene() = default;
    virtual void Load() {}
    CameraManager* GetCameraManager() { return &m_camera; }

private:
    CameraManager m_camera;
};
class MenuGarageScene : public Scene {
public:
    explicit MenuGarageScene(const char* name) : m_name(name ? name : "") {}
    void Load() override;

private:
    std::string m_name;
};
class TrackScene : public Scene {
public:
    TrackScene(int track, bool local) : m_track(track), m_local(local) {}
    void Load() override;

private:
    int m_track;
    bool m_local;
};

// Elapsed time of the track scene, in ms.
extern int g_trackElapsedMs;
float GetSlowMotionFactor();
// The per-frame world update.
void UpdateWorldStep(int dtMs);

// ---- controllers and the desktop shell ------------------------------------------------

class Gamepad {
public:
    Gamepad();
    virtual ~Gamepad();
    bool IsJoystickOpen(int index) const;
    void Poll();
    void Shutdown();
    bool IsKeyboardMode() const { return true; }
};

namespace shell {
// The desktop shell installs its own window operations here at start-up;
// without them the calls are only recorded.
struct Hooks {
    void (*setScreenSize)(int width, int height) = nullptr;
    void (*updateWindowSize)() = nullptr;
    void (*toggleFullScreen)() = nullptr;
    void (*sendGameInfo)(int language) = nullptr;
};
void SetHooks(const Hooks& hooks);

void SetScreenSize(int width, int height);
void UpdateWindowSize();
void ToggleFullScreen();
void SendGameInfo(int language);
// Language number 1 to 9 of the system.
int GetSystemLanguage();
void DrawMouseCursor();
} // namespace shell

// ---- video driver operations not yet offered by the engine driver -------------------

namespace zorvex::video {
class IVideoDriver;
}
namespace driverservices {
void SetDisplayRotation(zorvex::video::IVideoDriver* driver, int rotation);
void AddShaderDefines(zorvex::video::IVideoDriver* driver, const char* defines);
void SetTextureCreationFlag(zorvex::video::IVideoDriver* driver, unsigned flag, bool on);
int GetDisplayRotation();
} // namespace driverservices
