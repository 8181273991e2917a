/*
 * Builds, runs and takes down the game around one engine device. The constructor creates the
 * device, publishes the instance, mounts the archives and sets up the managers; LoadData then
 * reads the game data and enters the first screen. From there Update advances the clock and the
 * screen states, and GameRender draws the 3D scene with the states and overlays on top. Objects
 * such as the settings and the save manager sit in file-level pointers that the destructor clears,
 * so only one Game can exist at a time.
 */
#include <cstdint>
#include "application/Game.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Memory/Memory.h"
#include "application/Application.h"
#include "application/DebugText.h"
#include "application/GraphicsQuality.h"
#include "application/ScreenIds.h"
#include "application/ShellCalls.h"
#include "world/TrackScene.h"
#include "application/services/ServiceLog.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "objects/RaceMarkers.h"
#include "profile/FileHelper.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "states/AchievementPopup.h"
#include "states/States.h"
#include "render/RaceSceneManager.h"
#include "zorvex/IDevice.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/core/log.h"
#include "zorvex/io/FileNameTableCodec.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "world/RaceInterpolator.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/GarageUtility.h"
#include "world/MenuGarageScene.h"
#include "world/ScenePicker.h"
#include "world/SlowMotion.h"
#include "cars/GameResFileManager.h"

int g_opponentCount = 9;
bool g_localRace = false;
int g_raceClockMs = 0;
int g_lastFrameDeltaMs = 0;
InvitationInfo g_invitation;

namespace {

// Held in a function so that the shell can set the hook before any Game exists; it stays set when
// the game is rebuilt.
Game::DeviceParameterHook& ParameterHook() {
    static Game::DeviceParameterHook hook;
    return hook;
}

Game::DeviceReleaseHook& ReleaseHook() {
    static Game::DeviceReleaseHook hook;
    return hook;
}

// The singletons of the game's own modules that are not built on the
// manager base: created on first use (or by the constructor), destroyed by the
// destructor.
Settings* s_settings = nullptr;
AccelerometerFilter* s_tiltFilter = nullptr;
AccelerometerFilter2* s_tiltFilter2 = nullptr;
SaveManager* s_saveManager = nullptr;
CarDataFile* s_carData = nullptr;
ProfileContext s_profileContext;
bool s_menuManagerExists = false;
bool s_spriteManagerExists = false;

// Takes the pointer by reference to clear it as well. GetSaveManager and GetCarData create their
// object when the pointer is null, so a stale one would be handed to the next Game.
template <class T>
void DestroyObject(T*& object) {
    delete object;
    object = nullptr;
}

} // namespace

void Game::SetDeviceParameterHook(DeviceParameterHook hook) { ParameterHook() = std::move(hook); }
void Game::SetDeviceReleaseHook(DeviceReleaseHook hook) { ReleaseHook() = std::move(hook); }

// The old game has to be gone first: its destructor clears the shared pointers and managers that
// the new constructor fills.
void Game::Create() {
    Destroy();
    new Game();  // publishes itself during construction
}

void Game::Destroy() {
    Game* game = s_instance;
    if (!game) return;
    // The instance stays published while the destructor runs, so that GetVideoDriver and other
    // lookups made during the teardown still find the game.
    delete game;
    s_instance = nullptr;
}

Game::Game() {
    for (int slot = 0; slot < 10; ++slot) m_raceSetup[slot] = -1;

    zorvex::SDeviceCreationParameters params;
    params.WindowSize = {static_cast<zorvex::u32>(g_screenWidth), static_cast<zorvex::u32>(g_screenHeight)};
    params.ZBufferBits = 24;
    params.Stencilbuffer = true;
    params.EventReceiver = Application::GetInstance();
    // The hook runs after the defaults are filled in and before the device is created, so the
    // shell can override any of them, such as the window or the driver type.
    if (ParameterHook()) ParameterHook()(params);
    m_device = zorvex::createDeviceFromParameters(params);
    if (m_device) {
        m_device->platformHook(true);
        m_sceneManager = m_device->getSceneManager();
    }
    CreateTextManager();
    // The resource manager gets a plain pointer to the resolver while the game keeps ownership, so
    // the destructor has to take it out again.
    m_textureResolver = std::make_unique<GameResFileManager>();
    if (auto* resources = zorvex::collada::CResFileManager::getInstance())
        resources->setTextureLoader(m_textureResolver.get());

    m_raceSetup[kSelectedTrackSlot] = -1;
    m_raceSetup[kCareerSlot] = -1;
    m_raceHalted = false;

    // Published once the device exists and before the managers are created, so that code reached
    // from their constructors can find the game and its driver.
    s_instance = this;
    MountArchives();

    s_settings = new Settings();
    GarageUtility::GetInstance();
    StateManager::GetInstance();
    s_tiltFilter = new AccelerometerFilter();
    s_tiltFilter2 = new AccelerometerFilter2();
    LevelObjectContainer::GetInstance();
    SplineManager::GetInstance();
    TrafficManager::GetInstance();
    SoundManager::GetInstance();
    EffectManager::GetInstance();
    FileHelper::GetInstance();
    RewindManager::GetInstance();
    RaceInterpolator::GetInstance();
    ScenePicker::Instance(false);

    m_stateValues[0] = -1;
    // GetSpriteManager gives null until this flag is set, even if the manager itself already
    // exists.
    if (!s_spriteManagerExists) {
        SpriteManager::GetInstance()->ResetFontSettings();
        s_spriteManagerExists = true;
    }
    m_stateValues[1] = m_stateValues[2] = m_stateValues[3] = 0;
    m_stateValues[4] = -1;
}

void Game::MountArchives() {
    Application* app = Application::GetInstance();
    zorvex::core::stringc base = app ? app->GetPath() : zorvex::core::stringc();
    // The folder is appended on the first start only, because the result is stored back in the
    // application. A path "data" becomes "data/res/", and a rebuild finds it complete; appending
    // again would give "data/res//res/".
    if (app && app->IsFirstInitialisation()) {
        base += "/";
        base += "res";
        base += "/";
    }
    if (app) app->SetPath(base.c_str());
    if (!m_device) return;
    zorvex::io::IFileSystem* fs = m_device->getFileSystem().get();
    if (!fs) return;
    fs->addUnZipFileArchive(base.c_str(), true, true);
    // The file name table and the zip archives below are named without a folder, so the working
    // directory has to be set before them.
    fs->changeWorkingDirectoryTo(base.c_str());
    fs->addFileNameTable("file000000.dat", zorvex::io::nametable::kGameKey, zorvex::core::stringc());
    for (const char* name : {"Zorvex", "Effects", "SWF", "strings", "Scene", "Audio"}) {
        zorvex::core::stringc folder = base;
        folder += name;
        folder += "/";
        fs->addUnZipFileArchive(folder.c_str(), true, true);
    }
    for (const char* archive : {"Car.zip", "TrafficCar.zip", "Career.zip", "Effects.zip", "Fonts.zip", "Zorvex.zip",
                                "Objects.zip", "Particles.zip", "Scene.zip", "Sprites.zip", "strings.zip"})
        fs->addZipFileArchive(archive, true, true, 1);
}

namespace {

// Puts the defines in front of every shader the driver compiles from now on
// (after any it already puts there).
void AddShaderDefines(zorvex::video::IVideoDriver* driver, const char* defines) {
    zorvex::video::IShaderManager* shaders = driver ? driver->getShaderManager() : nullptr;
    if (!shaders || !defines) return;
    // The current options are copied and extended, because the setter takes the whole text.
    // Calling this twice with the same defines puts them in twice.
    const char* current = shaders->getRuntimeCompileOptions();
    std::string options = current ? current : "";
    options += defines;
    shaders->setRuntimeCompileOptions(options.data());
}

void SetTextureCreationFlag(zorvex::video::IVideoDriver* driver, unsigned flag, bool on) {
    if (zorvex::video::CTextureManager* textures = driver ? driver->getTextureManager() : nullptr)
        textures->setTextureCreationFlag(flag, on);
}

} // namespace

bool Game::LoadData() {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    // The defines reach only shaders compiled later, so they are set before the rest of the data
    // is loaded.
    if (IsPixelLightingEnabled()) {
        AddShaderDefines(driver, "#define ANDROID_PIXEL_LIGHTING\n");
    } else {
        const int level = GetGraphicsQualityLevel();
        if (level == 8 || level == 2 || level == 7)
            AddShaderDefines(driver, "#define DISABLE_ROAD_LIGHTING\n#define DISABLE_LM_LOD_BIAS\n");
    }
    SetTextureCreationFlag(driver, 1, false);
    if (TextManager* text = GetTextManager()) text->SetLanguageAndLoad(1);

    zorvex::io::IFileSystem* fs = m_device ? m_device->getFileSystem().get() : nullptr;
    if (fs) {
        for (const char* archive : {"trackTextures.zip", "carTextures.zip", "trafficTextures.zip",
                                    "objectsTextures.zip", "sceneTextures.zip", "particleTextures.zip"})
            fs->addZipFileArchive(archive, true, true, 1);
    }

    if (SoundManager* sound = GetSoundManager()) sound->Init();
    // GetCarData creates the object on its first call, with the file system of the current device.
    if (CarDataFile* cars = GetCarData()) cars->LoadCarData();
    if (TrafficManager* traffic = GetTrafficManager()) traffic->LoadData(".traffic");
    if (TrackList* tracks = GetTrackList(); tracks && fs) tracks->Load(fs);

    if (GetRenderMode() == 1) m_postEffects = std::make_unique<PostEffectManager>(m_sceneManager);

    m_raceSetup[kPreviousScreenSlot] = 1;
    Application* app = Application::GetInstance();
    // The first start, or a missing application, opens the initial screen. A rebuild goes straight
    // to loading the main menu. The previous-screen slot is filled before the change.
    ChangeScreen(!app || app->IsFirstInitialisation() ? screenid::kInit : screenid::kMenuMainLoad);

    if (EffectManager* effects = GetEffectManager()) {
        effects->SetDevice(m_device);
        // The effects file has a relative path, so the working directory is set to the
        // application's path again in case a step above moved it.
        if (fs && app) fs->changeWorkingDirectoryTo(app->GetPath().c_str());
        effects->Load("Particles/effects.bin");
    }
    g_raceClockMs = 0;
    if (driver) driver->setFeatureFlag(16, true);
    SetTextureCreationFlag(driver, 64, true);
    if (fs) CareerData::Load(*fs, m_career);
    // LoadFonts picks the set from the text manager's language, so it has to come after
    // SetLanguageAndLoad.
    if (app) app->LoadFonts(false);
    return true;
}

// The fade and g_lastFrameDeltaMs take the full step. While the frame clock is held, everything
// after that check gets 0, so a fade goes on although the race clock and the states stand still.
bool Game::Update(int dtMs) {
    g_lastFrameDeltaMs = dtMs;
    ProcessTouches();
    KeyStateReceiver::Update();
    m_fade.Update(dtMs);
    Application* app = Application::GetInstance();
    if (app && app->IsFrameClockHeld()) dtMs = 0;
    UpdateSlowMotion(dtMs);
    RewindManager* rewind = RewindManager::Peek();
    // The step is scaled and truncated on its own and added whole: a float
    // sum of the clock and the step would lose milliseconds once the clock
    // is past 2^24 ms (four and a half hours of play).
    if (!rewind || !rewind->IsFrozen())
        g_raceClockMs = static_cast<int>(static_cast<std::int64_t>(g_raceClockMs) +
                                         ScaleFrameTime(dtMs));
    // The states get the plain step, not the scaled one, and they get it even while the rewind
    // keeps the race clock frozen. Without a state manager the result is true.
    StateManager* states = GetStateManager();
    const bool result = states ? states->Update(dtMs) : true;
    if (m_popupFlag) {
        if (AchievementPopup* popup = AchievementPopup::GetInstance()) popup->Update(dtMs);
    }
    return result;
}

void Game::GameRender() {
    if (GetRenderMode() == 2) return;
    zorvex::core::ProfileBegin("GameRender");
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    if (driver) driver->beginScene();
    services::Log("Render.Begin");

    GameState* state = GetCurrentState();
    // Two loading screens limit the 3D scene: the race one draws it only while it is loading, the
    // menu one only once it is ready. Every other state draws it.
    bool drawScene = true;
    if (state && state->IsNamed("GS_Race_Load"))
        drawScene = GetRaceLoadState()->IsLoading();
    else if (state && state->IsNamed("GS_MenuMain_Load"))
        drawScene = GetMenuLoadState()->IsReady();
    if (drawScene) {
        if (auto* scene = dynamic_cast<zorvex::scene::CSceneManager*>(m_sceneManager)) scene->drawAll();
    }

    // The order decides what covers what. The fade lies over the 3D scene but under the states'
    // own drawing; the popup, debug text and letterbox follow, and the mouse cursor comes last so
    // that nothing hides it.
    m_fade.Draw();
    if (!(MpManager::GetInstance() && MpManager::GetInstance()->IsMultiplayer()) && GetCurrentStateId() == screenid::kRaceDrive) {
        if (SplineManager* splines = GetSplineManager()) splines->DrawDebug(1);
    }
    if (StateManager* states = GetStateManager()) states->Render();
    if (m_popupFlag) {
        if (AchievementPopup* popup = AchievementPopup::GetInstance()) popup->Render();
    }
    DrawDebugTexts();
    if (CameraManager* camera = GetCameraManager()) {
        if (driver) driver->beginScene2D();
        camera->DrawLetterbox();
        if (driver) driver->endScene2D();
    }
    shell::DrawMouseCursor();
    if (driver) driver->endScene();
    services::Log("Render.End");
    zorvex::core::ProfileEnd("GameRender");
}

zorvex::video::CTextureManager* Game::GetTextureManager() const {
    zorvex::video::IVideoDriver* driver = m_device ? m_device->getVideoDriver() : nullptr;
    return driver ? driver->getTextureManager() : nullptr;
}

// The scene goes first, since resources it still holds would not count as unused. The heap pages
// come last, to give back what the steps before have freed. Calling this without a scene is fine.
void Game::UnloadScene() {
    delete m_scene;  // the scene's destructor takes its nodes out of the graph
    m_scene = nullptr;
    if (RaceSceneManager* scene = GetRaceSceneManager()) scene->ClearRenderLists();
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver()) driver->releaseUnusedResources();
    ReleaseFreeHeapPages();
}

// The old scene is freed before the new one is built, so the two are not in memory together. Only
// the name "TRACK_SCENE" gives a track; any other name, or a screen without a row, gives a garage
// scene.
void Game::LoadScene() {
    UnloadScene();
    const ScreenInfo* row = GetCurrentScreenRow();
    const char* name = row && row->sceneName ? row->sceneName : "";
    if (std::strcmp(name, "TRACK_SCENE") == 0)
        m_scene = new TrackScene(GetSelectedTrack(), IsLocalRace());
    else
        m_scene = new MenuGarageScene(name);
    // The loading states drive the step-wise Load.
    m_scene->Init();
}

void Game::SetOrientation(int orientation) {
    m_orientation = orientation;
    if (zorvex::video::IVideoDriver* driver = GetVideoDriver())
        driver->setOrientation(static_cast<zorvex::u32>(DisplayRotationForOrientation(orientation)));
}

void Game::OnTouch(int type, int x, int y, int id) {
    if (StateManager* states = GetStateManager()) states->OnTouch(type, x, y, id);
}

void Game::OnKey(int kind, int player) {
    if (StateManager* states = GetStateManager()) states->OnKey(kind, player);
}

GameState* Game::GetCurrentState() const {
    StateManager* states = GetStateManager();
    return states ? states->GetTopState() : nullptr;
}

Settings* Game::GetSettings() const { return s_settings; }
ScenePicker* Game::GetScenePicker() const { return ScenePicker::Peek(); }
AccelerometerFilter* Game::GetTiltFilter() const { return s_tiltFilter; }
AccelerometerFilter2* Game::GetTiltFilter2() const { return s_tiltFilter2; }

// The context points at this game's career data, so the save manager cannot be kept for the next
// Game. The first call also creates the car data object if there is none yet.
SaveManager* Game::GetSaveManager() {
    if (!s_saveManager) {
        s_profileContext.settings = s_settings;
        s_profileContext.career = &m_career;
        s_profileContext.tracks = TrackList::GetInstance();
        s_profileContext.cars = GetCarData();
        s_saveManager = new SaveManager(s_profileContext);
    }
    return s_saveManager;
}

CarDataFile* Game::GetCarData() {
    // Without a device the object gets a null file system and keeps its place: later calls return
    // the same object.
    if (!s_carData) s_carData = new CarDataFile(m_device ? m_device->getFileSystem().get() : nullptr);
    return s_carData;
}

TrackList* Game::GetTrackList() { return TrackList::GetInstance(); }

// Peeks instead of creating, so asking during the teardown does not bring the manager back.
// Callers have to expect null.
SpriteManager* Game::GetSpriteManager() const { return s_spriteManagerExists ? SpriteManager::Peek() : nullptr; }

// Instance(true) removes a manager that is already there, so the caller gets a new one each time.
MenuManager* Game::CreateMenuManager() {
    MenuManager::Instance(true);
    s_menuManagerExists = true;
    return MenuManager::GetInstance();
}

MenuManager* Game::GetMenuManager() const { return s_menuManagerExists ? MenuManager::Peek() : nullptr; }

void Game::DestroyMenuManager() {
    MenuManager::Instance(true);
    s_menuManagerExists = false;
}

// The states are popped while the car and traffic data are still loaded, as leaving a state may
// use them. s_carData is tested directly, because GetCarData would create the object just to
// unload it.
void Game::ReleaseData() {
    if (m_postEffects && m_postEffects->GetCurrentEffectId() != -1) m_postEffects->Disable();
    if (StateManager* states = GetStateManager()) states->PopAll();
    if (s_carData) s_carData->Unload();
    if (TrafficManager* traffic = GetTrafficManager()) traffic->Unload();
}

// Each pointer is cleared after its delete, so a second call does nothing.
void Game::DeleteRaceMarkers() {
    if (m_pPickup) m_pPickup->Unload();
    delete m_pPickup;
    m_pPickup = nullptr;
    if (m_pNitroZone) m_pNitroZone->Unload();
    delete m_pNitroZone;
    m_pNitroZone = nullptr;
    if (m_pRabbitZone) m_pRabbitZone->Unload();
    delete m_pRabbitZone;
    m_pRabbitZone = nullptr;
}

Game::~Game() {
    // The shell's hook comes first, while the device and all managers still exist.
    if (ReleaseHook()) ReleaseHook()();
    ReleaseData();
    if (m_device) {
        // The device is only closed here and is dropped at the very end, so the managers destroyed
        // in between can still reach it.
        m_device->closeDevice();
        m_device->run();
        if (m_device->getFileSystem()) m_device->getFileSystem()->removeAllArchives();
    }
    m_postEffects.reset();
    // The popup borrows the sprite manager's sprites; it goes with the scene.
    AchievementPopup::Release();
    delete m_scene;
    m_scene = nullptr;
    DeleteRaceMarkers();

    DestroyObject(s_settings);
    GarageUtility::Instance(true);
    StateManager::Instance(true);
    DestroyObject(s_tiltFilter);
    DestroyObject(s_tiltFilter2);
    LevelObjectContainer::Instance(true);
    SplineManager::Instance(true);
    TrafficManager::Instance(true);
    DestroyObject(s_saveManager);
    EffectManager::Instance(true);
    FileHelper::Instance(true);
    RaceInterpolator::Instance(true);
    DestroyObject(s_carData);
    Minimap::Instance(true);
    DestroyMenuManager();
    if (s_spriteManagerExists) {
        SpriteManager::Instance(true);
        s_spriteManagerExists = false;
    }
    DestroyTextManager();
    TrackList::Instance(true);
    RewindManager::Instance(true);
    SoundManager::Instance(true);
    ScenePicker::Instance(true);

    // The resolver is a member and dies right after this body, so the resource manager must not
    // keep its pointer. A loader that someone else has installed since is left alone.
    if (auto* resources = zorvex::collada::CResFileManager::getInstance())
        if (resources->getTextureLoader() == m_textureResolver.get()) resources->setTextureLoader(nullptr);
    // The device is released once closed, so that a rebuild of the game does
    // not leave the old device behind.
    if (m_device) {
        m_device->drop();
        m_device = nullptr;
    }
    if (s_instance == this) s_instance = nullptr;
}

// A missing scene manager, or one of another type, makes the cast give null and the time 0.
float Game::GetSceneTime() const {
    const auto* manager = dynamic_cast<const zorvex::scene::CSceneManager*>(m_sceneManager);
    return manager ? manager->getSceneTime() : 0.0f;
}

// Looks the driver up on every call, so callers follow a rebuilt device if they don't keep the
// pointer. It gives null without a game or device, which includes the time before the constructor
// publishes itself.
zorvex::video::IVideoDriver* GetVideoDriver() {
    Game* game = Game::GetInstance();
    if (!game || !game->GetDevice()) return nullptr;
    return game->GetDevice()->getVideoDriver();
}
