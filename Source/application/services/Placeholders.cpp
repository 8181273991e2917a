#include "application/services/Placeholders.h"

#include "application/services/ServiceLog.h"

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "application/GameUtils.h"

// ---- sprite fonts ----------------------------------------------------------------

int SpriteFont::DrawString(SpriteFont* font, const char* text, int x, int y, int flags, int value, int first,
                           int end, int) {
    if (!text) return -1;
    services::Log(std::string("Font.Draw ") + (font ? "" : "<null> ") + "'" + text + "' " + std::to_string(x) + "," +
                  std::to_string(y) + " flags=" + std::to_string(flags) + " value=" + std::to_string(value) +
                  " first=" + std::to_string(first) + " end=" + std::to_string(end) +
                  " colour=" + std::to_string(font ? font->GetColor().color : 0));
    return 0;
}

void SpriteFont::SetUnderlay(Sprite* sprite, int left, int middle, int right) {
    m_underlay = sprite;
    m_underlayFrames[0] = left;
    m_underlayFrames[1] = middle;
    m_underlayFrames[2] = right;
}

// ---- menus ----------------------------------------------------------------------

bool g_menuNoticeFlag = false;

MenuManager::MenuManager() { SetMenuSeam(this); }

MenuManager::~MenuManager() {
    if (&GetMenuSeam() == this) SetMenuSeam(nullptr);
}

void MenuManager::PopToPage(int pageId) { services::Log("Menu.PopToPage " + std::to_string(pageId)); }
void MenuManager::OnResume() { services::Log("Menu.OnResume"); }

// ---- multiplayer and online -------------------------------------------------------

void MpRaceManager::MP_ServerSendStartGame(int device) {
    const int now = GetTimeMs();
    if (m_startSent && now - m_lastStartSendTime < 90) return;
    if (!m_startSent) m_startTime = now;
    m_startSent = true;
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_STARTGAME));
    writer.WriteU8(mp::MP_MESSAGE_STARTGAME);
    writer.WriteU32(static_cast<std::uint32_t>(m_startTime + kStartDelayMs - now));
    writer.WriteU32(static_cast<std::uint32_t>(now - m_syncBaseTime));
    Send(writer, device, false, false, "MP_ServerSendStartGame: startGame memory overflow\n",
         "MP_ServerSendStartGame: startGame message failed\n");
    m_lastStartSendTime = now;
}

void MpRaceManager::MP_HandleIncomingMessages() {
    int length = 0;
    int device = 0;
    while (const std::uint8_t* bytes = m_pComms ? m_pComms->QueueGet(&length, &device) : nullptr) {
        MpMessageReader reader(bytes, length);
        const int type = reader.ReadU8();
        if (type != mp::MP_MESSAGE_STARTGAME) {
            MP_HandleBaseMessage(type, reader, device);
            continue;
        }
        if (IsServer() || device != 0 || m_syncBaseTime == 0 || m_startTime != 0) continue;
        const auto left = static_cast<std::int32_t>(reader.ReadU32());
        const auto serverTime = static_cast<std::int32_t>(reader.ReadU32());
        if (reader.HasOverflow()) continue;
        // The server's start moment on the shared clock, then on this
        // machine's own clock.
        m_startTime = serverTime + left - kStartDelayMs + m_syncBaseTime;
    }
}

MpRaceManager* GetRaceManager() { return dynamic_cast<MpRaceManager*>(MpManager::GetInstance()); }

void MpRaceManager::Reset() {
    MpManager::Reset();
    m_startTime = 0;
    m_lastStartSendTime = 0;
    m_startSent = false;
}


// ---- race rendering and world -------------------------------------------------------

namespace RaceSceneManager {
void ClearRenderLists() { services::Log("Race.ClearRenderLists"); }
void DrawScreenColor(std::uint32_t colour) { services::Log("Race.DrawScreenColor " + std::to_string(colour)); }
void DrawAll() { services::Log("Scene.DrawAll"); }
} // namespace RaceSceneManager

PostEffectManager::PostEffectManager() { services::Log("PostEffects.Create"); }
PostEffectManager::~PostEffectManager() = default;

void EffectDataManager::LoadLibrary(const char* fileName) {
    services::Log(std::string("Effects.LoadLibrary ") + (fileName ? fileName : ""));
}

RaceInterpolator* GetRaceInterpolator() { return RaceInterpolator::GetInstance(); }

void SplineManager::DrawDebug(int) { services::Log("Spline.DrawDebug"); }
void TrafficManager::LoadData(const char* kind) { services::Log(std::string("Traffic.Load ") + kind); }
void TrafficManager::Unload() { services::Log("Traffic.Unload"); }

AchievementPopup* AchievementPopup::GetInstance() { return nullptr; }
void AchievementPopup::Update(int) {}
void AchievementPopup::Draw() {}

void CameraManager::DrawOverlay() { services::Log("Camera.DrawOverlay"); }
void MenuGarageScene::Load() { services::Log("Scene.LoadMenu " + m_name); }
void TrackScene::Load() { services::Log("Scene.LoadTrack " + std::to_string(m_track) + (m_local ? " local" : "")); }

int g_trackElapsedMs = 0;
float GetSlowMotionFactor() { return 1.0f; }
void UpdateWorldStep(int dtMs) { services::Log("World.Update " + std::to_string(dtMs)); }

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
int GetSystemLanguage() { return GetShellSeam().GetSystemLanguage(); }
void DrawMouseCursor() { services::Log("Shell.DrawCursor"); }
} // namespace shell

namespace driverservices {
namespace {
int s_rotation = 0;
}
void SetDisplayRotation(zorvex::video::IVideoDriver*, int rotation) {
    s_rotation = rotation;
    services::Log("Driver.Rotation " + std::to_string(rotation));
}
void AddShaderDefines(zorvex::video::IVideoDriver*, const char* defines) {
    services::Log(std::string("Driver.Defines ") + (defines ? defines : ""));
}
void SetTextureCreationFlag(zorvex::video::IVideoDriver*, unsigned flag, bool on) {
    services::Log("Driver.TextureFlag " + std::to_string(flag) + (on ? " on" : " off"));
}
int GetDisplayRotation() { return s_rotation; }
} // namespace driverservices
