#pragma once
// Stand-ins for the services of subsystems not built yet: sound, texts and
// sprites, menus, multiplayer and online, race rendering, the track world,
// traffic and splines, the controller poller and the desktop shell.
// Each keeps just the behaviour the game core relies on and records its calls
// in the service log. The real subsystems replace these classes.
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Network/MpManager.h"
#include "application/services/MenuPlaceholders.h"
#include "application/services/Singleton.h"
#include "data/SectionedDataFile.h"
#include "menus/MenuManager.h"
#include "profile/ProfileSeams.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/hud/Minimap.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"

// ---- sound -------------------------------------------------------------------

// SoundManager is the real one (sound/SoundManager.h).

// ---- texts and sprites ---------------------------------------------------------

// The text manager, sprites, fonts and the sprite manager are the real ones
// (ui/TextManager.h, ui/Sprite.h, ui/SpriteFont.h, ui/SpriteManager.h).

// ---- menus ----------------------------------------------------------------------

// The menu manager is the real one (menus/MenuManager.h); the screens and
// widgets it does not have yet are stood in for in MenuPlaceholders.h.

// The menu layer's notice flag, cleared when an invitation interrupts a
// multiplayer race.
extern bool g_menuNoticeFlag;

// ---- multiplayer and online -------------------------------------------------------

// The race manager is the real one (Network/MpRaceManager.h).
#include "Network/MpRaceManager.h"

#include "Network/OnlineServices.h"

// ---- race rendering and world -------------------------------------------------------



namespace zorvex::scene {
class ISceneNode;
class ICameraSceneNode;
} // namespace zorvex::scene
namespace zorvex::io {
class IReadFile;
}
namespace zorvex::collada {
class ISceneNodeAnimator;
}

class GarageUtility : public ManagerSingleton<GarageUtility> {};
#include "ai/TrafficManager.h"

// A camera-set row: what kind of camera a screen runs and the scene camera
// node and clip it plays.
struct CameraSetRow {
    std::int32_t m_nKind;
    const char* m_szNodeName;
    const char* m_szAnimName;
    std::uint8_t m_bLoop;
    std::uint8_t m_bFade;
    std::int32_t m_nFromSet;
    std::int32_t m_nVariantOf;
};
inline constexpr int kCameraSetCount = 18;
// The row of a camera-set index; null outside the table.
const CameraSetRow* GetCameraSetRow(int index);

// The scene's cameras: the camera set of the current screen, the active
// camera node, shake and field-of-view override. Records its calls.
struct RaceSnapshot;

class CameraManager {
public:
    explicit CameraManager(zorvex::scene::ISceneNode* sceneRoot);
    ~CameraManager();
    CameraManager(const CameraManager&) = delete;
    CameraManager& operator=(const CameraManager&) = delete;

    void SetAnimator(zorvex::collada::ISceneNodeAnimator* animator) { m_pAnimator = animator; }
    zorvex::collada::ISceneNodeAnimator* GetAnimator() const { return m_pAnimator; }
    zorvex::scene::ISceneNode* GetSceneRoot() const { return m_pSceneRoot; }
    // Resets the cameras to the current screen's camera set.
    void Init();
    // Reloads the camera set when a reload was requested.
    void ApplyPendingCameraSet();
    void RequestReload() { m_bReloadPending = true; }
    bool IsReloadPending() const { return m_bReloadPending; }
    void Update(int dtMs);
    const CameraSetRow* GetCameraSet() const { return m_pCameraSet; }
    // The active camera node; null until one is set.
    zorvex::scene::ICameraSceneNode* GetCameraNode() const { return m_pCameraNode; }
    void SetCameraNode(zorvex::scene::ICameraSceneNode* node) { m_pCameraNode = node; }
    // Whether the box passes the race view's frustum test (its box, then its
    // planes), the view the race scene walk culls with.
    bool IsBoxInView(const zorvex::core::aabbox3d<float>& box) const;
    void Shake(int durationMs, float intensity);
    // Degrees above 0 override the field of view (instant, or blended in);
    // 0 or less ends the override.
    void OverrideFov(float degrees, bool instant);
    int GetShakeMs() const { return m_nShakeMs; }
    float GetShakeIntensity() const { return m_fShakeIntensity; }
    // The requested field of view in radians, -1 without an override.
    float GetFovOverride() const { return m_fFovOverride; }
    bool IsFovInstant() const { return m_bFovInstant; }
    void DrawOverlay();
    // Kind of the camera set in use (1: a scripted animation); 0 without one.
    int GetKind() const { return m_pCameraSet ? m_pCameraSet->m_nKind : 0; }
    // Clamps both to [-1, 1] and stores them negated.
    void SetViewOffset(float x, float y);
    float GetViewOffsetX() const { return m_fViewOffsetX; }
    float GetViewOffsetY() const { return m_fViewOffsetY; }

    // Rewind snapshots: the camera's position, orientation, up vector,
    // target, field of view and orientation blend, kept as written; the blend
    // between two snapshots moves the position only.
    void FillSnapshot(zorvex::core::vector3df& position, zorvex::core::quaternion& orientation,
                      zorvex::core::vector3df& up, zorvex::core::vector3df& target, float& fov,
                      float& driftBlend) const;
    void ApplySnapshot(const zorvex::core::vector3df& position, const zorvex::core::quaternion& orientation,
                       const zorvex::core::vector3df& up, const zorvex::core::vector3df& target, float fov,
                       float driftBlend);
    void InterpolateSnapshots(const RaceSnapshot& a, const RaceSnapshot& b, int timeMs);
    // The camera of that index becomes current (counted).
    void SetCamera(int index, bool /*blend*/) {
        m_nCameraIndex = index;
        ++m_nSetCameraCount;
    }
    // 0: the normal follow update.
    void SetUpdateMode(int mode) { m_nUpdateMode = mode; }
    int m_nCameraIndex = 0;
    int m_nSetCameraCount = 0;
    // level scripting: the look-at of a scripted object (index 21 keeps the
    // camera), its end going back to the camera it replaced (recorded).
    void LookAtPoint(const zorvex::core::vector3df& point, int index);
    void StopLookingAtObject();
    int GetCameraIndex() const { return m_nCameraIndex; }
    zorvex::core::vector3df m_vLookAtPoint;
    int m_nSavedIndex = 21;
    int m_nUpdateMode = 0;
    // Puts the cameras back to their start (counted).
    void Reset(bool /*instant*/) { ++m_nResetCount; }
    // the race: the finish orbit's yaw (degrees).
    void SetOrbitYaw(float degrees) { m_fOrbitYaw = degrees; }
    float m_fOrbitYaw = 0.0f;
    // The follow camera's smoothing factor for the next durationMs.
    void SetSmoothingOverride(float factor, int durationMs) {
        m_fSmoothingOverride = factor;
        m_nSmoothingMs = durationMs;
    }
    zorvex::core::vector3df m_snapPosition;
    zorvex::core::quaternion m_snapOrientation;
    zorvex::core::vector3df m_snapUp;
    zorvex::core::vector3df m_snapTarget;
    float m_snapFov = 0.0f;
    float m_fDriftBlend = 0.0f;
    int m_nResetCount = 0;
    float m_fSmoothingOverride = 0.0f;
    int m_nSmoothingMs = 0;

    // ---- car step ----
    // The impact response to a car's wall contact (kind 1) or car contact
    // (kind 0); the stand-in keeps every call's vector and kind as given.
    struct ImpactCall {
        zorvex::core::vector3df impact;
        int kind = 0;
    };
    void OnImpact(const zorvex::core::vector3df& impact, int kind) { m_impactCalls.push_back({impact, kind}); }
    std::vector<ImpactCall> m_impactCalls;
    // s97b: the stored offset added to the follow camera's position and the
    // stored target (kept as written); the look-back flag; one selectable
    // flag per camera mode's preset (the follow modes 3, 4 and 6).
    void SetFreePosition(const zorvex::core::vector3df& offset) { m_vFreePosition = offset; }
    void SetFreeTarget(const zorvex::core::vector3df& target) { m_vFreeTarget = target; }
    void SetLookBack(bool on) { m_bLookBack = on; }
    bool IsPresetSelectable(int mode) const { return mode >= 0 && mode < 21 && m_abSelectable[mode]; }
    zorvex::core::vector3df m_vFreePosition;
    zorvex::core::vector3df m_vFreeTarget;
    bool m_bLookBack = false;
    bool m_abSelectable[21] = {false, false, false, true, true, false, true};
    // s97b: the screen effect (the letterbox bars): reset ends it; a start
    // runs it, with or without its flag.
    void ResetScreenEffect() { m_bScreenEffectRunning = false; }
    void StartScreenEffect(bool withFlag) {
        m_bScreenEffectRunning = true;
        m_bScreenEffectFlag = withFlag;
    }
    bool m_bScreenEffectRunning = false;
    bool m_bScreenEffectFlag = false;

    // ---- i98: the crash, rewind and event shots ----
    // The crash camera follows a racer for durationMs (kept).
    void StartCrashCamera(int racer, int durationMs, int value) {
        (void)value;
        m_nCrashCameraRacer = racer;
        m_nCrashCameraMs = durationMs;
    }
    int m_nCrashCameraRacer = -1;
    int m_nCrashCameraMs = 0;
    // Follows a racer again and resets the cameras.
    void SetTarget(int racer, int value) {
        (void)value;
        m_nFollowTarget = racer;
        Reset(true);
    }
    int m_nFollowTarget = 0;
    // The look-at camera's point, kept in m_vLookAtPoint.
    void SetLookAtPoint(const zorvex::core::vector3df& point) { m_vLookAtPoint = point; }
    // A rotation applied to the chase orientation while enabled (kept).
    void SetRotationOffset(const zorvex::core::quaternion& rotation, bool enabled) {
        m_rotationOffset = rotation;
        m_bRotationOffset = enabled;
    }
    zorvex::core::quaternion m_rotationOffset;
    bool m_bRotationOffset = false;
    // A blend to a preset: field of view, position offset and direction,
    // lasting durationMs × factor; the stand-in runs it down in Update.
    struct TransitionPreset {
        float fov = 0.0f;
        zorvex::core::vector3df offset;
        zorvex::core::vector3df direction;
    };
    void StartTransition(const TransitionPreset& preset, int durationMs, float factor) {
        m_lastTransition = preset;
        m_nTransitionMs = static_cast<int>(static_cast<float>(durationMs) * factor);
        ++m_nTransitionCount;
    }
    bool IsTransitionActive() const { return m_nTransitionMs > 0; }
    void EndTransition() { m_nTransitionMs = 0; }
    TransitionPreset m_lastTransition;
    int m_nTransitionMs = 0;
    int m_nTransitionCount = 0;

private:
    zorvex::scene::ISceneNode* m_pSceneRoot = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_pAnimator = nullptr;
    zorvex::scene::ICameraSceneNode* m_pCameraNode = nullptr;
    const CameraSetRow* m_pCameraSet = nullptr;
    bool m_bReloadPending = false;
    int m_nShakeMs = 0;
    float m_fShakeIntensity = 0.0f;
    float m_fFovOverride = -1.0f;
    bool m_bFovInstant = false;
    float m_fViewOffsetX = 0.0f;
    float m_fViewOffsetY = 0.0f;
};

// Elapsed time of the track scene, in ms.
extern int g_trackElapsedMs;

// ---- controllers and the desktop shell ------------------------------------------------

class Gamepad {
public:
    Gamepad();
    virtual ~Gamepad();
    bool IsJoystickOpen(int index) const;
    void Poll();
    void Shutdown();
    bool IsKeyboardMode() const { return true; }
    // The race: closes the joysticks and restarts the joystick subsystem
    // through the shell, so controllers plugged in meanwhile are found.
    void Reset();
    // The shell's controller poller answers (false and 0 without a shell):
    // whether a button went down since the flag was last cleared, and which
    // (0 to 25).
    bool IsButtonPressed() const;
    int GetPressedButton() const;
    void ClearButtonPressed();
};

namespace shell {
// The desktop shell installs its own window operations here at start-up;
// without them the calls are only recorded.
struct Hooks {
    void (*setScreenSize)(int width, int height) = nullptr;
    void (*updateWindowSize)() = nullptr;
    void (*toggleFullScreen)() = nullptr;
    void (*sendGameInfo)(int language) = nullptr;
    int (*getScreenAspectClass)() = nullptr;
    // the race
    void (*resetGamepad)() = nullptr;
    // The controller poller's pressed-button flag and last button.
    bool (*isGamepadButtonPressed)() = nullptr;
    int (*getGamepadPressedButton)() = nullptr;
    void (*clearGamepadButtonPressed)() = nullptr;
    // the front end (f95b): quitting, the account pages and the social page.
    void (*requestQuit)() = nullptr;
    void (*openQvLive)(int page) = nullptr;
    void (*openSocialPageAndQuit)() = nullptr;
    // s97b: the cross-promotion page in the language given.
    void (*openQZP)(int language) = nullptr;
};
void SetHooks(const Hooks& hooks);

void SetScreenSize(int width, int height);
void UpdateWindowSize();
void ToggleFullScreen();
void SendGameInfo(int language);
// The screen's aspect class (0 4:3, 1 16:9, 2 16:10); 1 without a shell.
int GetScreenAspectClass();
// Language number 1 to 9 of the system.
int GetSystemLanguage();
void DrawMouseCursor();
// the race
void ResetGamepad();
// the front end (f95b): the application delegate's quit; the account pages
// in the page language (0 to 8); the maker's social page in the browser,
// ending the game (nothing configured: the game goes on).
void RequestQuit();
void OpenQvLive(int page);
void OpenSocialPageAndQuit();
// s97b: asks the shell to open the cross-promotion page (recorded).
void OpenQZP(int language);
} // namespace shell

// ---- video driver operations not yet offered by the engine driver -------------------

namespace zorvex::video {
class IVideoDriver;
}
namespace driverservices {
void AddShaderDefines(zorvex::video::IVideoDriver* driver, const char* defines);
void SetTextureCreationFlag(zorvex::video::IVideoDriver* driver, unsigned flag, bool on);
} // namespace driverservices

// ---- level objects -----------------------------------------------------------------

// The cinematics' type object is the real one (objects/CinematicObject.h).
#include "objects/LevelObjectContainer.h"
#include "objects/LevelObjectTypes.h"

// ---- i98: the object focus ----
// The position the level-object container wants the camera to look at for
// an object event (kept as written).
zorvex::core::vector3df& LevelObjectFocusPosition();

// ---- i98: quitting the game ----
namespace shell {
// Asks the desktop shell to quit (recorded).
void RequestQuit();
} // namespace shell
