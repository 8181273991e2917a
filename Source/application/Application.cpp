/*
 * Owns the running game from start to shutdown and drives it one frame at a time. Create builds
 * the instance and runs Init, which loads the network settings and calls StartGame; Reinitialise
 * destroys the Game and calls StartGame again while the Application lives on, so pointers into the
 * game must not be kept across it. Update polls input and network, serves a rebuild, a waiting
 * orientation or an invitation, applies a state change, then paces, updates and draws the frame.
 * Events become touches, recorded keys and camera input.
 */
#include "application/Application.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "Network/Comms.h"
#include "Network/LobbySkin.h"
#include "Network/NetworkSettings.h"
#include "Online/QVTovrinSettings.h"
#include "online/Matching.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "profile/ProfileSeams.h"
#include "application/GraphicsQuality.h"
#include "application/ScreenIds.h"
#include "application/ShellCalls.h"
#include "input/Gamepad.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "menus/MenuManager.h"
#include "sound/SoundManager.h"
#include "ui/TextManager.h"
#include "profile/SaveManager.h"
#include "states/AchievementPopup.h"
#include "states/States.h"
#include "zorvex/IDevice.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/timer.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/IVideoDriver.h"

int g_screenWidth = 1280;
int g_screenHeight = 720;
int g_renderWidth = 1280;
int g_renderHeight = 720;
bool g_reinitialising = false;

namespace {
int s_renderMode = 0;

FrameClock& Clock() {
    // Built on first use, so SetFrameClock can be called before any Application exists. While its
    // functions are empty, the real timer and the device's sleep are used.
    static FrameClock clock;
    return clock;
}

std::uint32_t ClockNow() {
    if (Clock().now) return Clock().now();
    return zorvex::core::getRealTime();
}

void ClockSleep(std::uint32_t ms) {
    if (Clock().sleep) {
        Clock().sleep(ms);
        return;
    }
    if (zorvex::IDevice* device = GetDevice()) device->sleep(ms, false);
}

// Lets the save manager reach the application's fonts and achievement popup.
class ApplicationServices : public AppSeam {
public:
    void LoadFonts(bool skipBig) override {
        if (Application* app = Application::GetInstance()) app->LoadFonts(skipBig);
    }
    void ShowAchievement(int id) override {
        if (AchievementPopup* popup = AchievementPopup::GetInstance()) popup->Enqueue(id);
    }
};
ApplicationServices s_appServices;

void SaveProfile() {
    if (Game* game = Game::GetInstance()) game->GetSaveManager()->Save();
}

bool IsFastFrameState(GameState* state) {
    if (!state) return false;
    // Only the loading part of this state gets kLoadingFrameMs as its minimum frame; the rest of
    // it is paced by kMinFrameMs.
    if (state->IsNamed("GS_Race_Load")) return GetRaceLoadState()->IsLoading();
    return state->IsNamed("GS_QZP") || state->IsNamed("GS_MenuMain_Load");
}
} // namespace

int GetRenderMode() { return s_renderMode; }

zorvex::IDevice* GetDevice() {
    Game* game = Game::GetInstance();
    return game ? game->GetDevice() : nullptr;
}

void Application::SetFrameClock(FrameClock clock) { Clock() = std::move(clock); }

Application::Application() : m_gamepad(std::make_unique<Gamepad>()) {
    (void)m_gamepad->IsJoystickOpen(0);
    SetAppSeam(&s_appServices);
    SetVersion(kVersion);
    new MpRaceManager();  // registers itself as the multiplayer manager
}

void Application::Create(const char* path, int renderMode, int reserved, int width, int height) {
    Destroy();
    s_instance = new Application();
    s_instance->Init(path, renderMode, reserved, width, height, kVersion);
    SeedRandom(static_cast<std::uint32_t>(zorvex::core::getRealTime()));
}

void Application::Destroy() {
    Application* app = s_instance;
    if (!app) return;
    // The pointer is cleared after the delete, so code run by the destructor can still reach the
    // instance.
    delete app;
    s_instance = nullptr;
}

void Application::Init(const char* path, int renderMode, int reserved, int width, int height,
                       const char* version) {
    s_renderMode = renderMode;
    m_scale = 1.0f;
    // The scales map a 960 by 640 layout to the screen. With a screen height of 720 the factor is
    // 1.125, so a height of 720 gives 640 virtual units. A screen size of 0 gives 0 and not a
    // division by zero.
    m_scaleY = static_cast<float>(g_screenHeight) / 640.0f;
    m_scaleX = static_cast<float>(g_screenWidth) / 960.0f;
    m_virtualWidth = m_scaleX != 0.0f ? static_cast<int>(width / m_scaleX) : 0;
    m_virtualHeight = m_scaleY != 0.0f ? static_cast<int>(height / m_scaleY) : 0;
    g_renderWidth = width;
    g_renderHeight = height;
    SetPath(path);
    m_reserved = reserved;
    // Before the game starts: the first start sends the game-info report to
    // the promotion host these settings name.
    LoadNetworkSettings();

    StartGame(true);
    if (TextManager* text = GetTextManager()) text->LoadSections(1);
    // Reinitialise repeats this for the driver of the rebuilt game.
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->setFeatureFlag(256, true);
    SetVersion(version);
    (new OnlineServices())->Init();  // registers itself; offline it only logs
}

void Application::LoadNetworkSettings() {
    // The game's own values unless the save folder's "network.cfg" says otherwise.
    NetworkSettings settings;
    const std::string path = GetShellSeam().GetSaveFilePath(kNetworkSettingsFile);
    if (!path.empty()) settings.Load(path);
    SetNetworkSettings(settings);
    // The online services client takes its part of them, with the folders
    // of its files ("oconf.bar" in the resources, its cache in the saves).
    QVTovrinSettings online;
    online.configUrl = settings.servicesConfigUrl;
    online.caBundle = settings.servicesCaBundle;
    online.resourceFolder = GetPath().c_str();
    // File names are appended to the folder, so "data" becomes "data/". An empty one stays empty,
    // or it would turn into the root folder.
    if (!online.resourceFolder.empty() && online.resourceFolder.back() != '/') online.resourceFolder += '/';
    online.saveFolder = GetShellSeam().GetSaveFilePath("");
    online.accountPageHost = settings.accountPageHost;
    online.promotionPageHost = settings.promotionPageHost;
    online.storePageHost = settings.storePageHost;
    online.secondStorePageHost = settings.secondStorePageHost;
    online.videoPageHost = settings.videoPageHost;
    online.redirectPageHost = settings.redirectPageHost;
    online.communityPageUrl = settings.communityPageUrl;
    online.trophySalt = settings.trophySalt;
    online.reachabilityHost = settings.reachabilityHost;
    QVTovrinSetSettings(online);
}

void Application::ReportGameInfo(int language) {
    if (m_gameInfoReported) return;
    // Marked before sending, so a failed report is not tried again. The mark lives in the
    // Application and outlasts a rebuild of the game.
    m_gameInfoReported = true;
    shell::SendGameInfo(language);
}

void Application::ApplyLanguageAfterLoad(bool firstStart) {
    SaveManager* saves = Game::GetInstance()->GetSaveManager();
    saves->Load(0);
    PlayerProfile& profile = saves->GetProfile();
    // A negative language means that none has been chosen. The first start then stores 1; a start
    // after a rebuild asks the system. The choice is saved at once.
    if (profile.GetLanguage() < 0) {
        int language = 1;
        if (!firstStart) language = shell::GetSystemLanguage();
        profile.SetLanguage(language);
        saves->Save();
    }
    const int language = profile.GetLanguage();
    if (firstStart) ReportGameInfo(language);
    if (language >= 0) {
        if (TextManager* text = GetTextManager()) text->SetLanguage(language);
    }
}

Application::~Application() {
    // Disconnecting comes first, while the online services and the game still exist. The manager
    // made in the constructor is deleted only after the game is gone.
    if (MpManager* mp = MpManager::GetInstance()) mp->MP_Disconnect();
    if (m_gamepad) {
        m_gamepad->Shutdown();
        m_gamepad.reset();
    }
    if (OnlineServices* online = GetOnlineServices()) {
        online->Shutdown();
        delete online;
    }
    Game::Destroy();
    delete MpManager::GetInstance();
    DestroyMatchingInstance();
    // Cleared only while it is still this object, so a seam set by other code stays in place.
    if (&GetAppSeam() == &s_appServices) SetAppSeam(nullptr);
}

void Application::ResetControllers() {
    if (m_gamepad) m_gamepad->Reset();
}

void Application::SetPendingOrientation(int orientation, bool force) {
    if (!force && orientation == m_pendingOrientation) return;
    Game* game = Game::GetInstance();
    // Stored only when it differs from the orientation the game already has; -1 stands for nothing
    // pending. With force both tests are skipped.
    if (force || !game || orientation != game->GetOrientation()) m_pendingOrientation = orientation;
}

void Application::SetVersion(const char* text) {
    std::memset(m_version, 0, sizeof(m_version));
    // The last byte is left out of the copy, so the zeroed buffer keeps its terminator and longer
    // text is cut.
    if (text) std::strncpy(m_version, text, sizeof(m_version) - 1);
}

void Application::UpdateScreenScale() {
    m_scale = 1.0f;
    m_scaleY = static_cast<float>(g_screenHeight) / 640.0f;
    m_scaleX = static_cast<float>(g_screenWidth) / 960.0f;
    m_virtualWidth = m_scaleX != 0.0f ? static_cast<int>(g_screenWidth / m_scaleX) : 0;
    m_virtualHeight = m_scaleY != 0.0f ? static_cast<int>(g_screenHeight / m_scaleY) : 0;
    g_renderWidth = g_screenWidth;
    g_renderHeight = g_screenHeight;
}

void Application::Update() {
    Game* game = Game::GetInstance();
    // Done first, so that a resumed game still gets this frame. Resume declines while the game has
    // no state, and the request then stands for the next Update.
    if (m_paused && m_resumeRequested) Resume();
    // The key table follows the profile's bindings (built with the input events).
    if (m_gamepad) m_gamepad->Poll();
    MpRaceManager* mp = GetRaceManager();
    if (mp && mp->GetComms()) mp->GetComms()->Update();
    if (OnlineServices* online = GetOnlineServices()) online->Update();

    // A rebuild takes the whole frame: Reinitialise destroys the Game, so the pointer fetched
    // above is dead afterwards and the function returns.
    if (m_reinitRequested) {
        const bool fullScreen = m_fullScreenChange;
        if (fullScreen) g_reinitialising = true;
        shell::SetScreenSize(g_screenWidth, g_screenHeight);
        shell::UpdateWindowSize();
        Reinitialise();
        if (fullScreen) {
            RequestReinit(false, false);
            g_reinitialising = false;
            shell::ToggleFullScreen();
        }
        RequestReinit(false, false);
        g_reinitialising = false;
        SaveProfile();
        return;
    }
    game = Game::GetInstance();
    if (!game) return;

    if (!m_paused && m_pendingOrientation != -1 && !game->IsOrientationLocked()) {
        game->SetOrientation(m_pendingOrientation);
        m_pendingOrientation = -1;
    }

    StateManager* states = game->GetStateManager();
    if (g_invitation.state == 1 && game->GetCurrentState() && !game->IsInLoadingState()) {
        // Moving from 1 to 2 makes sure this block takes up the invitation only once. Until the
        // game has a state that is not loading, it waits at 1.
        g_invitation.state = 2;
        if (game->IsInRaceState()) {
            if (SoundManager* sound = game->GetSoundManager()) sound->UnloadAllSounds(0.0f);
            game->GoToScreen(screenid::kMenuMainLoad);
            SaveProfile();
            if (mp && mp->IsMultiplayer()) {
                if (mp->m_bOnlineMode) {
                    OnlineServices* online = GetOnlineServices();
                    if (CLobbySkin* lobby = online ? online->m_lobbySkin : nullptr) {
                        lobby->SetLobbyState(kLobbyLeaving, kLobbyIdle);
                        lobby->LeaveLobby();
                    }
                    mp->m_bOnlineMode = false;
                    mp->m_bReturnToLobby = false;
                }
                g_menuNoticeFlag = false;
            }
        } else {
            if (MenuManager* menus = game->GetMenuManager()) menus->PopToPage(5);
            if (states) states->ChangeState(screenid::kMenuMain);
        }
    }

    if (zorvex::IDevice* device = game->GetDevice()) device->run();
    // A frame in which the state changed is still timed but neither updated nor drawn, so the time
    // the change took is not played.
    const bool changed = states ? states->ApplyPending() : false;

    // Frame pacing.
    std::uint32_t now = ClockNow();
    // With the hold set, the time since the last frame is dropped and the delta starts from 0.
    if (m_frameClockHold) m_lastFrameTime = now;
    // The unsigned difference survives a wrap of the clock: from 4294967291 to 5 it is 10.
    int delta = static_cast<std::int32_t>(now - m_lastFrameTime);
    const int minimum = IsFastFrameState(game->GetCurrentState()) ? kLoadingFrameMs : kMinFrameMs;
    if (delta > kMaxFrameMs) delta = kMaxFrameMs;
    while (delta < minimum) {
        // Sleeps one millisecond short and polls the rest, as a sleep can overrun: with a minimum
        // of 16 and 10 passed it sleeps 5.
        ClockSleep(static_cast<std::uint32_t>(minimum - delta - 1));
        now = ClockNow();
        delta = static_cast<std::int32_t>(now - m_lastFrameTime);
        if (delta < 0) delta = minimum;
    }

    int mpDelta = 0;
    if (mp) {
        // Measured from m_syncBaseTime and not from the frame clock; once started, this difference
        // replaces the paced delta in multiplayer. 200 ms is passed on as it is, while 201 ms or
        // -1 ms becomes 100.
        mp->frameTime = GetTimeMs() - mp->m_syncBaseTime;
        mpDelta = mp->frameTime - mp->prevFrameTime;
    }
    if (!changed && !m_paused) {
        int frameDelta = delta;
        // A long pause or a clock that went back (a new session) counts as
        // one ordinary frame.
        if (mp && mp->IsMultiplayer() && mp->prevFrameTime > 0)
            frameDelta = mpDelta > 200 || mpDelta < 0 ? 100 : mpDelta;
        game->Update(frameDelta);
        game->GameRender();
    }
    m_lastFrameTime = now;
    // Runs in paused frames too, so their time is not left over for the first frame after the
    // pause. A value of 0 or below means not started, and starting it is left to other code.
    if (mp && mp->prevFrameTime > 0) mp->prevFrameTime = mp->frameTime;
}

void Application::Pause() {
    // A pause that meets a waiting resume only withdraws it and leaves m_paused as it was.
    if (m_paused || m_resumeRequested) {
        m_resumeRequested = false;
        return;
    }
    m_paused = true;
    Game* game = Game::GetInstance();
    if (MenuManager* menus = game ? game->GetMenuManager() : nullptr) menus->CancelTouch();
    if (SoundManager* sound = game ? game->GetSoundManager() : nullptr) {
        sound->PauseAllSounds(0);
        sound->SuspendOutput();
    }
    SaveProfile();
}

void Application::Resume() {
    if (!m_paused) return;
    Game* game = Game::GetInstance();
    // The game stays paused and the request is left standing, so Update tries again.
    if (!game || !game->GetCurrentState()) return;
    m_paused = false;
    if (SoundManager* sound = game->GetSoundManager()) {
        sound->ResumeOutput();
        sound->ResumeAllSounds(0);
    }
    if (MenuManager* menus = game->GetMenuManager()) menus->OnResume();
    GameState* state = game->GetCurrentState();
    const int screen = GetCurrentStateId();
    // A race or tutorial in progress must not be charged for the time it was paused. The range
    // tests depend on the order of the ids in screenid.
    if ((state->IsNamed("GS_Race") || state->IsNamed("GS_Tutorial")) &&
        ((screen >= screenid::kRaceDrive && screen <= screenid::kRewind) ||
         (screen >= screenid::kTutorial && screen <= screenid::kTutorialRewind)))
        HoldFrameClock();
    if (m_resumeRequested) GetMatchingInstance();
    m_resumeRequested = false;
}

void Application::StartGame(bool firstStart) {
    Game::Create();
    zorvex::core::resizeProcessBufferHeap(524288);
    // Forced so that 0 is applied even if it equals the current orientation, and applied here,
    // before the data loads, rather than in the first Update.
    SetPendingOrientation(0, true);
    Game::GetInstance()->SetOrientation(m_pendingOrientation);
    m_pendingOrientation = -1;
    SelectGraphicsQuality();
    Game::GetInstance()->LoadData();
    // Taken after LoadData, so the loading time does not count in the first frame.
    m_startTime = m_lastFrameTime = ClockNow();
    m_running = true;
    ApplyLanguageAfterLoad(firstStart);
}

void Application::Reinitialise() {
    Pause();
    if (!m_paused) return;
    m_firstInit = false;
    Game::Destroy();
    // The new sizes have to be in place before StartGame builds on them.
    UpdateScreenScale();
    StartGame(false);
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->setFeatureFlag(256, true);
    Resume();
    // Resume clears this request, so it is raised afterwards; the next Pause then only withdraws
    // it and the game keeps running.
    SetResumeRequested();
}

void Application::OnAccelerometer(float x, float y, float z) {
    if (Game* game = Game::GetInstance()) game->OnTilt(x, y, z);
}

bool Application::PostEvent(const zorvex::SEvent& event) {
    zorvex::IDevice* device = GetDevice();
    // With the application itself as receiver the event goes straight to onEvent; another receiver
    // gets it through the device.
    if (device && device->getEventReceiver() && device->getEventReceiver() != this)
        return device->postEventFromUser(event, false);
    return onEvent(event);
}

namespace {
// Mouse and key events reach the scene's active camera.
void PassToActiveCamera(const zorvex::SEvent& event) {
    Game* game = Game::GetInstance();
    auto* scenes = game ? dynamic_cast<zorvex::scene::CSceneManager*>(game->GetSceneManager()) : nullptr;
    if (zorvex::scene::ICameraSceneNode* camera = scenes ? scenes->getActiveCamera() : nullptr) camera->OnEvent(event);
}
} // namespace

// Every event counts as consumed: the camera has had it here, and the
// device must not hand it on to the scene manager a second time.
bool Application::onEvent(const zorvex::SEvent& event) {
    switch (event.EventType) {
    case zorvex::EET_GUI_EVENT:
        if (event.GUIEvent.EventType == 4) m_running = false;
        return true;
    case zorvex::EET_MOUSE_INPUT_EVENT: {
        // Press, release and move become touch types 0, 2 and 1. Other mouse events keep -1 and
        // reach only the camera. A move is sent whether or not the button is held.
        int type = -1;
        if (event.MouseInput.Event == 0) {
            type = 0;
            m_mouseHeld = true;
        } else if (event.MouseInput.Event == 3) {
            type = 2;
            m_mouseHeld = false;
        } else if (event.MouseInput.Event == 6) {
            type = 1;
        }
        Game* game = Game::GetInstance();
        if (type >= 0) {
            // The title shows where the last touch fell, in pixels.
            if (zorvex::IDevice* device = GetDevice()) {
                wchar_t caption[64];
                std::swprintf(caption, sizeof caption / sizeof caption[0], L"%s - (%d, %d)", "Drivon",
                              event.MouseInput.X, event.MouseInput.Y);
                device->setWindowCaption(caption);
            }
        }
        if (type >= 0 && game && m_scale != 0.0f)
            game->PushTouch(type, static_cast<int>(event.MouseInput.X / m_scale),
                            static_cast<int>(event.MouseInput.Y / m_scale), 0);
        PassToActiveCamera(event);
        return true;
    }
    case zorvex::EET_KEY_INPUT_EVENT:
        RecordKey(event);
        PassToActiveCamera(event);
        return true;
    default:
        return true;
    }
}

void Application::RecordKey(const zorvex::SEvent& event) {
    // Only releases are recorded, so a key held down counts once.
    if (event.EventType != zorvex::EET_KEY_INPUT_EVENT || event.KeyInput.PressedDown) return;
    m_lastKeyCode = event.KeyInput.Key;
    m_keyReleased = true;
    // Cut to the low byte: character 0x141 is kept as 0x41.
    m_lastKeyChar = static_cast<std::uint8_t>(event.KeyInput.Char);
    m_shiftHeld = event.KeyInput.Shift;
    // Every release is kept for the text fields, which take them in
    // order (a screen that takes none keeps only the latest few).
    if (m_typedKeys.size() >= kTypedKeysKept) m_typedKeys.pop_front();
    m_typedKeys.push_back({m_lastKeyCode, m_lastKeyChar, m_shiftHeld});
}

std::vector<TypedKey> Application::TakeTypedKeys() {
    std::vector<TypedKey> keys(m_typedKeys.begin(), m_typedKeys.end());
    ClearKeyReleased();
    return keys;
}

// Null strings are passed on as empty ones. The user name goes to the seam even without remember.
int Application::SaveQVLiveAccount(const char* user, const char* password, bool remember) {
    // The password is kept only for an account that is to be remembered.
    const int result = GetShellSeam().SaveAccount(user ? user : "", remember && password ? password : "", remember);
    std::printf("[SaveQVLiveAccount]: result of save %d\n", result);
    std::fflush(stdout);
    return result;
}

// The states have nothing to do around a track load.
void Application::OnTrackLoadBegin() {}
void Application::OnTrackLoadEnd() {}
