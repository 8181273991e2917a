#include "application/services/Placeholders.h"

#include <algorithm>
#include <cstdio>

#include "application/services/ServiceLog.h"
#include "states/States.h"

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "application/services/CarPlaceholders.h"
#include "render/SceneNodeBoxTree.h"
#include "world/RewindStates.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IReadFile.h"

// ---- menus ----------------------------------------------------------------------

bool g_menuNoticeFlag = false;

// ---- multiplayer and online -------------------------------------------------------

// ---- race rendering and world -------------------------------------------------------




void CameraManager::SetViewOffset(float x, float y) {
    m_fViewOffsetX = -std::clamp(x, -1.0f, 1.0f);
    m_fViewOffsetY = -std::clamp(y, -1.0f, 1.0f);
}

namespace {
const CameraSetRow kCameraSets[kCameraSetCount] = {
    {0, nullptr, nullptr, 0, 0, 0, 0},
    {1, "camera02_node", "camera_loopable_idle_01", 1, 0, 0, 0},
    {1, "camera02_node", "camera_garage_idle_01", 1, 0, 0, 0},
    {1, "camera02_node", "camera_black_idle_01", 1, 0, 0, 0},
    {3, nullptr, nullptr, 0, 0, 0, 0},
    {6, nullptr, nullptr, 0, 0, 0, 0},
    {1, "getCSCamFromScript", "getCSAnimFromScript", 0, 0, 0, 0},
    {8, "PreviewCam_node", "trackpreview", 0, 1, 0, 0},
    {1, "RaceStartCam_node", "racestartpreview", 0, 0, 0, 0},
    {1, "RaceStartCamReverse_node", "racestartpreview_reverse", 0, 0, 0, 0},
    {1, "Camera_Finish_Forward_Win", "raceendwinpreview", 0, 1, 0, 0},
    {1, "Camera_Finish_Reverse_Win", "raceendwinpreview_reverse", 0, 1, 0, 0},
    {1, "Camera_Finish_Forward_Lose", "raceendlosepreview", 0, 1, 0, 0},
    {1, "Camera_Finish_Reverse_Lose", "raceendlosepreview_reverse", 0, 1, 0, 0},
    {-2, "camera02_node", "camera_garage_idle_01", 0, 0, 1, 2},
    {-2, "camera02_node", "camera_black_idle_01", 0, 0, 1, 3},
    {-2, "camera02_node", "camera_loopable_idle_01", 0, 0, 2, 1},
    {-2, "camera02_node", "camera_loopable_idle_01", 0, 0, 3, 1},
};
} // namespace

const CameraSetRow* GetCameraSetRow(int index) {
    return index >= 0 && index < kCameraSetCount ? &kCameraSets[index] : nullptr;
}

CameraManager::CameraManager(zorvex::scene::ISceneNode* sceneRoot) : m_pSceneRoot(sceneRoot) {
    services::Log("Camera.Create");
}
CameraManager::~CameraManager() { services::Log("Camera.Destroy"); }

void CameraManager::Init() {
    const ScreenInfo* row = GetCurrentScreenRow();
    const int set = row ? row->cameraSet : 0;
    m_pCameraSet = GetCameraSetRow(set);
    m_bReloadPending = false;
    services::Log("Camera.Init " + std::to_string(set));
}

void CameraManager::ApplyPendingCameraSet() {
    if (!m_bReloadPending) return;
    m_bReloadPending = false;
    services::Log("Camera.Reload");
}

void CameraManager::Update(int dtMs) {
    services::Log("Camera.Update " + std::to_string(dtMs));
    m_nTransitionMs = m_nTransitionMs > dtMs ? m_nTransitionMs - dtMs : 0;
}

void CameraManager::Shake(int durationMs, float intensity) {
    m_nShakeMs = durationMs;
    m_fShakeIntensity = intensity;
    services::Log("Camera.Shake " + std::to_string(durationMs) + " " + std::to_string(intensity));
}

void CameraManager::OverrideFov(float degrees, bool instant) {
    m_fFovOverride = degrees > 0.0f ? degrees * 0.017453292f : -1.0f;
    m_bFovInstant = instant;
    services::Log("Camera.OverrideFov " + std::to_string(degrees) + (instant ? " instant" : " blend"));
}

void CameraManager::DrawOverlay() { services::Log("Camera.DrawOverlay"); }

bool CameraManager::IsBoxInView(const zorvex::core::aabbox3d<float>& box) const { return IsBoxInRaceView(box); }

int g_trackElapsedMs = 0;

// ---- controllers and the desktop shell ------------------------------------------------

Gamepad::Gamepad() = default;
Gamepad::~Gamepad() = default;
bool Gamepad::IsJoystickOpen(int) const { return false; }
void Gamepad::Poll() { services::Log("Gamepad.Poll"); }
void Gamepad::Shutdown() { services::Log("Gamepad.Shutdown"); }

namespace shell {
namespace {
Hooks s_hooks;
}
void SetHooks(const Hooks& hooks) { s_hooks = hooks; }
} // namespace shell

bool Gamepad::IsButtonPressed() const {
    return shell::s_hooks.isGamepadButtonPressed && shell::s_hooks.isGamepadButtonPressed();
}
int Gamepad::GetPressedButton() const {
    return shell::s_hooks.getGamepadPressedButton ? shell::s_hooks.getGamepadPressedButton() : 0;
}
void Gamepad::ClearButtonPressed() {
    if (shell::s_hooks.clearGamepadButtonPressed) shell::s_hooks.clearGamepadButtonPressed();
}

namespace shell {
void SetScreenSize(int width, int height) {
    services::Log("Shell.SetScreenSize " + std::to_string(width) + "x" + std::to_string(height));
    if (s_hooks.setScreenSize) s_hooks.setScreenSize(width, height);
}
void UpdateWindowSize() {
    services::Log("Shell.UpdateWindowSize");
    if (s_hooks.updateWindowSize) s_hooks.updateWindowSize();
}
void ToggleFullScreen() {
    services::Log("Shell.ToggleFullScreen");
    if (s_hooks.toggleFullScreen) s_hooks.toggleFullScreen();
}
void SendGameInfo(int language) {
    services::Log("Shell.SendGameInfo " + std::to_string(language));
    if (s_hooks.sendGameInfo) s_hooks.sendGameInfo(language);
}
int GetScreenAspectClass() { return s_hooks.getScreenAspectClass ? s_hooks.getScreenAspectClass() : 1; }
int GetSystemLanguage() { return GetShellSeam().GetSystemLanguage(); }
void DrawMouseCursor() { services::Log("Shell.DrawCursor"); }
} // namespace shell

namespace driverservices {
void AddShaderDefines(zorvex::video::IVideoDriver*, const char* defines) {
    services::Log(std::string("Driver.Defines ") + (defines ? defines : ""));
}
void SetTextureCreationFlag(zorvex::video::IVideoDriver*, unsigned flag, bool on) {
    services::Log("Driver.TextureFlag " + std::to_string(flag) + (on ? " on" : " off"));
}
} // namespace driverservices

void CameraManager::FillSnapshot(zorvex::core::vector3df& position, zorvex::core::quaternion& orientation,
                                 zorvex::core::vector3df& up, zorvex::core::vector3df& target, float& fov,
                                 float& driftBlend) const {
    position = m_snapPosition;
    orientation = m_snapOrientation;
    up = m_snapUp;
    target = m_snapTarget;
    fov = m_snapFov;
    driftBlend = m_fDriftBlend;
}

void CameraManager::ApplySnapshot(const zorvex::core::vector3df& position,
                                  const zorvex::core::quaternion& orientation, const zorvex::core::vector3df& up,
                                  const zorvex::core::vector3df& target, float fov, float driftBlend) {
    m_snapPosition = position;
    m_snapOrientation = orientation;
    m_snapUp = up;
    m_snapTarget = target;
    m_snapFov = fov;
    m_fDriftBlend = driftBlend;
}

void CameraManager::InterpolateSnapshots(const RaceSnapshot& a, const RaceSnapshot& b, int timeMs) {
    const float f = RewindBlendFactor(timeMs, a.time, b.time);
    m_snapPosition = a.camera.position + (b.camera.position - a.camera.position) * f;
}

// ---- track loading ------------------------------------------------------------------------

// ---- level scripting: camera look-at, traffic spawn request -----------------------------

void CameraManager::LookAtPoint(const zorvex::core::vector3df& point, int index) {
    m_vLookAtPoint = point;
    m_nSavedIndex = m_nCameraIndex;
    if (index != 21) SetCamera(index, true);
    services::Log("Camera.LookAtPoint " + std::to_string(index));
}

void CameraManager::StopLookingAtObject() {
    m_vLookAtPoint = zorvex::core::vector3df();
    if (m_nSavedIndex != 21) SetCamera(m_nSavedIndex, true);
    services::Log("Camera.StopLookingAtObject");
}

// ---- the race: Gamepad ------------------------------------------------------------------

void Gamepad::Reset() {
    services::Log("Gamepad.Reset");
    shell::ResetGamepad();
}
namespace shell {
void ResetGamepad() {
    if (s_hooks.resetGamepad) s_hooks.resetGamepad();
}
} // namespace shell

// ---- i98: the object focus ----

zorvex::core::vector3df& LevelObjectFocusPosition() {
    static zorvex::core::vector3df position;
    return position;
}

// ---- i98: the tutorial's restart ----

void GS_Tutorial::Restart() { services::Log("Tutorial.Restart"); }

// ---- the front end (f95b): shell calls ------------------------------------------------

namespace shell {
void RequestQuit() {
    services::Log("Shell.RequestQuit");
    if (s_hooks.requestQuit) s_hooks.requestQuit();
}
void OpenQvLive(int page) {
    services::Log("Shell.OpenQvLive " + std::to_string(page));
    if (s_hooks.openQvLive) s_hooks.openQvLive(page);
}
void OpenSocialPageAndQuit() {
    services::Log("Shell.OpenSocialPageAndQuit");
    if (s_hooks.openSocialPageAndQuit) s_hooks.openSocialPageAndQuit();
}
// s97b: the debriefing's cross-promotion page.
void OpenQZP(int language) {
    services::Log("Shell.OpenQZP " + std::to_string(language));
    if (s_hooks.openQZP) s_hooks.openQZP(language);
}
} // namespace shell
