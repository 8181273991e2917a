#pragma once
// The game object: creates the engine device and scene manager, mounts the
// resources, creates the manager singletons in a fixed order, loads the
// shared data, runs the frame's update and render, and keeps the race set-up
// values and screen routing. One instance at a time (Game::GetInstance).
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "application/RaceType.h"
#include "application/ScreenFade.h"
#include "application/StateManager.h"
#include "ai/SplineManager.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "Network/OnlineServices.h"
#include "ai/CameraManager.h"
#include "ai/TrafficManager.h"
#include "application/services/Singleton.h"
#include "menus/MenuManager.h"
#include "objects/LevelObjectContainer.h"
#include "objects/LevelObjectTypes.h"
#include "profile/ProfileSeams.h"
#include "sound/SoundManager.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "ui/hud/Minimap.h"
#include "render/particles/EffectManager.h"
#include "render/PostEffectManager.h"
#include "world/GameScene.h"
#include "data/CareerData.h"
#include "input/AccelerometerFilter.h"
#include "input/KeyStateReceiver.h"
#include "input/TouchManager.h"
#include "zorvex/SDeviceCreationParameters.h"
#include "zorvex/core/stringc.h"
#include "zorvex/video/ITexture.h"

namespace zorvex {
class IDevice;
namespace scene {
class ISceneManager;
class ISceneNode;
}
namespace video {
class CTextureManager;
class IVideoDriver;
}
} // namespace zorvex

class CarDataFile;
class GameResFileManager;
class ScenePicker;
class FileHelper;
class SaveManager;
class Settings;
class TrackList;
class Pickup;
class NitroZone;
class RabbitRaceZone;

struct RaceParameters {
    int timeValue = 0;
    int count = 0;
    int goalA = 0;
    int goalB = 0;
    int goalC = 0;
    int valueD = 0;
    int valueE = 0;
};

struct GameMessage {
    zorvex::core::stringc text1;
    zorvex::core::stringc text2;
    zorvex::core::stringc text3;
    float time = 0.0f;
    int kind = 0;
    void* data = nullptr;
};

// Process-wide race values.
extern int g_opponentCount;
extern bool g_localRace;
extern int g_raceClockMs;
extern int g_lastFrameDeltaMs;
struct InvitationInfo {
    int state = 0;  // 0 none, 1 accepted and waiting, 2 handled
    bool online = false;
    bool flag1 = false;
    bool flag2 = false;
    char text[16] = {};
};
extern InvitationInfo g_invitation;
inline void SetLocalRaceFlag(bool local) { g_localRace = local; }
inline bool IsLocalRace() { return g_localRace; }

class Game : public TouchManager, public KeyStateReceiver {
public:
    static constexpr int kRaceSetupSlots = 15;
    static constexpr int kSelectedTrackSlot = 10;
    static constexpr int kPreviousScreenSlot = 11;
    static constexpr int kCareerSlot = 13;

    static Game* GetInstance() { return s_instance; }
    static void Create();
    static void Destroy();

    // The shell's last word on the device: called with the creation record
    // before the device is made (window, driver type). Null: none.
    using DeviceParameterHook = std::function<void(zorvex::SDeviceCreationParameters&)>;
    static void SetDeviceParameterHook(DeviceParameterHook hook);
    // Called as the game is destroyed, before its device goes: what the shell
    // made on the device's driver is released there. Null: none.
    using DeviceReleaseHook = std::function<void()>;
    static void SetDeviceReleaseHook(DeviceReleaseHook hook);

    Game();
    ~Game() override;
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    void MountArchives();
    bool LoadData();
    bool Update(int dtMs);
    void GameRender();
    void LoadScene();
    void UnloadScene();
    void ReleaseData();
    // Advances the slow-motion envelope by one frame.
    void UpdateSlowMotion(int dtMs);
    // Passes the orientation's display rotation to the video driver.
    void SetOrientation(int orientation);
    int GetOrientation() const { return m_orientation; }

    void OnTouch(int type, int x, int y, int id) override;
    void OnKey(int kind, int player) override;
    // Hands a tilt sample to the tilt filter.
    void OnTilt(float x, float y, float z);
    // The highest key bit (31 down to 0) pressed this frame by the player, -1 when none.
    int GetPressedKey(int player) const;

    // ---- accessors -----------------------------------------------------
    zorvex::IDevice* GetDevice() const { return m_device; }
    zorvex::scene::ISceneManager* GetSceneManager() const { return m_sceneManager; }
    // The scene manager's scene time (ms the scene tree has been animated
    // by); 0 without a scene manager.
    float GetSceneTime() const;
    GameState* GetCurrentState() const;
    GameScene* GetScene() const { return m_scene; }
    zorvex::video::CTextureManager* GetTextureManager() const;
    CameraManager* GetCameraManager() const { return m_scene ? m_scene->GetCameraManager() : nullptr; }
    StateManager* GetStateManager() const { return StateManager::Peek(); }
    Settings* GetSettings() const;
    AccelerometerFilter* GetTiltFilter() const;
    AccelerometerFilter2* GetTiltFilter2() const;
    LevelObjectContainer* GetLevelObjectContainer() const { return LevelObjectContainer::Peek(); }
    SplineManager* GetSplineManager() const { return SplineManager::Peek(); }
    TrafficManager* GetTrafficManager() const { return TrafficManager::Peek(); }
    SoundManager* GetSoundManager() const { return SoundManager::Peek(); }
    EffectManager* GetEffectManager() const { return EffectManager::Peek(); }
    SaveManager* GetSaveManager();
    CarDataFile* GetCarData();
    TrackList* GetTrackList();
    Minimap* GetMinimap() { return Minimap::GetInstance(); }
    ScenePicker* GetScenePicker() const;
    SpriteManager* GetSpriteManager() const;
    MenuManager* CreateMenuManager();
    MenuManager* GetMenuManager() const;
    void DestroyMenuManager();
    PostEffectManager* GetPostEffects() const { return m_postEffects.get(); }
    // The direction-arrow node under the race scene manager's overlay group
    // (race type 6), or null; the scene graph owns it.
    zorvex::scene::ISceneNode* GetArrowNode() const { return m_pArrowNode; }
    void SetArrowNode(zorvex::scene::ISceneNode* node) { m_pArrowNode = node; }
    CareerList& GetCareer() { return m_career; }
    ScreenFade& GetFade() { return m_fade; }
    const std::vector<GameMessage>& GetMessages() const { return m_messages; }
    std::vector<GameMessage>& GetMessages() { return m_messages; }

    void SetQualityLevel(int level) { m_deviceLevel = level; }
    int GetDeviceLevel() const { return m_deviceLevel; }
    void SetDeviceLevel(int level) { m_deviceLevel = level; }
    void SetLowResTextures(bool on) { m_lowResTextures = on ? 1 : 0; }
    bool UseLowResTextures() const { return m_lowResTextures != 0; }
    int GetStateValue(int index) const { return index >= 0 && index < 5 ? m_stateValues[index] : 0; }

    // ---- race set-up and routing ----------------------------------------
    void SetRaceType(int type);
    void StartCareerEvent(const RaceRecord& event);
    int ResolveScreen(int screenId);
    // The screen asked for, or 0 when the change is refused or the screen is
    // already current.
    int ChangeScreen(int screenId, bool force = false);
    // Goes back to a screen's state on the stack (0: the screen remembered
    // when the current one was asked for) and forgets the remembered screen.
    void ReturnToScreen(int screenId);
    void GoToScreen(int screenId);
    bool IsInRaceState() const;
    bool IsInLoadingState() const;
    bool IsOrientationLocked() const;
    void QueueMessage(const char* text1, const char* text2, const char* text3, float time, int kind, void* data);
    void QueueMessageById(int textId, const char* text2, const char* text3, float time, int kind, void* data);
    void StartFade(int fadeIn, int hold, int fadeOut) { m_fade.Start(fadeIn, hold, fadeOut); }
    void StartFadeEven(int total);
    void AcceptInvitation(int kind, const char* text);
    void SendInvitation();
    void AddCash(int amount, int kind);
    // The tutorial state's lesson mask.
    void ClearTutorialLessons();
    void AddTutorialLesson(int bit);
    bool TestOptionsChangeMask(std::uint32_t bits) const;
    bool HasOptionsChanges() const;

    int GetSelectedCar(int slot) const { return slot >= 0 && slot < 10 ? m_raceSetup[slot] : -1; }
    int GetSelectedTrack() const { return m_raceSetup[kSelectedTrackSlot]; }
    void SetSelectedTrack(int track) { m_raceSetup[kSelectedTrackSlot] = track; }
    void SetRaceSetupValue(int slot, int value) {
        if (slot >= 0 && slot < kRaceSetupSlots) m_raceSetup[slot] = value;
    }
    int GetRaceSetupValue(int slot) const { return slot >= 0 && slot < kRaceSetupSlots ? m_raceSetup[slot] : 0; }
    int GetRaceType() const { return m_raceType; }
    int GetLapCount() const { return m_lapCount; }
    void SetLapCount(int laps) { m_lapCount = laps; }
    void SetOpponentCount(int count) { g_opponentCount = count; }
    const RaceParameters& GetRaceParameters() const { return m_raceParams; }
    void SetRaceParameters(const RaceParameters& params) { m_raceParams = params; }
    bool IsCareerRace() const { return m_careerRace; }
    void SetCareerRace(bool on) { m_careerRace = on; }
    bool IsRaceHalted() const { return m_raceHalted; }
    // The pause byte: while set the race cars keep their front wheels straight.
    bool IsPaused() const { return m_paused != 0; }
    void SetPaused(bool on) { m_paused = on ? 1 : 0; }
    // The race cars' paint: the lighting-zone switch (on: the body shaders
    // take the light of the ground under the car, off: neutral white), the
    // custom paint waiting for the local player's car, the custom decal
    // texture (32-bit pixels, red, green, blue first) and, when enabled, the
    // size of the last decal slot read.
    bool IsLightingZoneOn() const { return m_lightingZone != 0; }
    void SetLightingZoneOn(bool on) { m_lightingZone = on ? 1 : 0; }
    bool IsCustomPaintPending() const { return m_customPaintPending != 0; }
    void SetCustomPaintPending(bool on) { m_customPaintPending = on ? 1 : 0; }
    const boost::intrusive_ptr<zorvex::video::ITexture>& GetCustomDecalTexture() const { return m_customDecalTexture; }
    void SetCustomDecalTexture(const boost::intrusive_ptr<zorvex::video::ITexture>& texture) {
        m_customDecalTexture = texture;
    }
    bool IsDecalSizeStored() const { return m_storeDecalSize != 0; }
    void SetDecalSizeStored(bool on) { m_storeDecalSize = on ? 1 : 0; }
    void SetCustomDecalSize(int width, int height) {
        m_customDecalSize[0] = width;
        m_customDecalSize[1] = height;
    }
    int GetCustomDecalWidth() const { return m_customDecalSize[0]; }
    int GetCustomDecalHeight() const { return m_customDecalSize[1]; }
    void SetRaceHalted(bool on) { m_raceHalted = on; }
    void SetOrientationLockFlag(bool on) { m_orientationLock = on; }
    void SetPopupFlag(bool on) { m_popupFlag = on; }
    void SetDebriefCamera(bool on) { m_debriefCamera = on; }
    bool IsDebriefCamera() const { return m_debriefCamera; }
    // Set while the race is driven (the AI's behaviour, a camera mode, the
    // car effects and the race bonuses act only then).
    void SetRacing(bool on) { m_racing = on; }
    bool IsRacing() const { return m_racing; }
    // Set while the finish sequences present the cars.
    void SetFinishPresentation(bool on) { m_finishPresentation = on; }
    bool IsFinishPresentation() const { return m_finishPresentation; }
    // Raised when a race (re)starts, cleared when its start fade is over.
    void SetScreenEffect(bool on) { m_screenEffect = on; }
    bool IsScreenEffectOn() const { return m_screenEffect; }
    // The race's outcome as the race state records it: the player's finishing
    // place (or medal), the cash reward and the place bonus.
    int m_lastResult = 0;
    int m_raceEarnings = 0;
    int m_positionBonus = 0;
    // The race score and the race's events, cleared at a race reset.
    int m_raceScore = 0;
    std::vector<int> m_raceEvents;
    // While set the player's controls accelerate.
    std::uint8_t m_nitroByte = 0;
    // The frame statistics the states draw over the screen.
    void SetPerformanceOverlay(bool on) { m_performanceOverlay = on; }
    bool IsPerformanceOverlayOn() const { return m_performanceOverlay; }

    // The career event being played: chapter x 5 for a chapter's main race,
    // chapter x 5 + n for its side event n, -1 in the menus.
    void SetCareerSlot(int slot) { m_raceSetup[kCareerSlot] = slot; }
    int GetCareerEventIndex() const { return m_raceSetup[kCareerSlot]; }
    void SetTutorialActive(bool on) { m_tutorialActive = on; }
    bool IsTutorialActive() const { return m_tutorialActive; }
    // Set while the intro-video state runs (a pending orientation change waits).
    void SetVideoFlag(bool on) { m_videoFlag = on; }
    bool IsVideoFlagSet() const { return m_videoFlag; }
    // Set by the first touch on the title screen.
    void SetTitlePassed(bool on) { m_titlePassed = on; }
    bool IsTitlePassed() const { return m_titlePassed; }
    // Set by the completed hidden tap sequence of the main menu.
    void SetStatusLight(bool on) { m_statusLight = on; }
    bool IsStatusLightOn() const { return m_statusLight; }

    // Raised by the track load when a finish dummy is missing in a lite-mode
    // career race of type 0 or 3; the race state then skips the finish.
    void SetMissingFinishFlag(bool on) { m_missingFinish = on; }
    bool IsFinishSequenceSkipped() const { return m_missingFinish; }
    bool IsEndDummyMissing() const { return m_missingFinish; }
    // The cameras: the two cinematic bytes the letterbox raises and lowers;
    // the chase camera showing the stored free pose; the tilt roll and its
    // source (set: the second tilt filter).
    void SetCinematicFlags(bool on) { m_cinematic[0] = m_cinematic[1] = on ? 1 : 0; }
    bool IsCinematic(int i) const { return i >= 0 && i < 2 && m_cinematic[i] != 0; }
    void SetFreeCamera(bool on) { m_freeCamera = on ? 1 : 0; }
    bool IsFreeCameraOn() const { return m_freeCamera != 0; }
    void SetTiltCamera(bool on) { m_tiltCamera = on ? 1 : 0; }
    bool IsTiltCameraOn() const { return m_tiltCamera != 0; }
    void SetTiltSource(int source) { m_tiltSource = static_cast<std::uint8_t>(source); }
    int GetTiltSource() const { return m_tiltSource; }
    // The race objects the track load creates and the track scene deletes
    // (null when absent); the game only holds them.
    Pickup* GetPickup() const { return m_pPickup; }
    void SetPickup(Pickup* pickup) { m_pPickup = pickup; }
    NitroZone* GetNitroZone() const { return m_pNitroZone; }
    void SetNitroZone(NitroZone* zone) { m_pNitroZone = zone; }
    RabbitRaceZone* GetRabbitZone() const { return m_pRabbitZone; }
    void SetRabbitZone(RabbitRaceZone* zone) { m_pRabbitZone = zone; }
    // Unloads and deletes the pickup, the nitro marker and the rabbit zone.
    void DeleteRaceMarkers();
    // The marker node placed at the rabbit holder (null when absent; the scene
    // graph holds it).
    zorvex::scene::ISceneNode* GetRabbitMarker() const { return m_pRabbitMarker; }
    void SetRabbitMarker(zorvex::scene::ISceneNode* node) { m_pRabbitMarker = node; }
    // The two race counters the track load clears.
    static constexpr int kTrackCounterCount = 2;
    int GetTrackCounter(int i) const { return i >= 0 && i < kTrackCounterCount ? m_trackCounters[i] : 0; }
    void SetTrackCounter(int i, int value) {
        if (i >= 0 && i < kTrackCounterCount) m_trackCounters[i] = value;
    }
    // The car id a race falls back to when the selected car is not a car row.
    static constexpr int kDefaultCarId = 1;

private:
    static inline Game* s_instance = nullptr;

    RaceParameters m_raceParams;
    CareerList m_career;
    std::vector<GameMessage> m_messages;
    GameScene* m_scene = nullptr;
    zorvex::IDevice* m_device = nullptr;
    zorvex::scene::ISceneManager* m_sceneManager = nullptr;
    int m_orientation = 0;
    int m_raceSetup[kRaceSetupSlots] = {};
    int m_raceType = 0;
    int m_lapCount = 3;
    bool m_careerRace = false;
    bool m_orientationLock = false;
    bool m_popupFlag = false;
    bool m_raceHalted = false;
    std::uint8_t m_paused = 0;
    std::uint8_t m_lightingZone = 0;
    std::uint8_t m_customPaintPending = 0;
    boost::intrusive_ptr<zorvex::video::ITexture> m_customDecalTexture;
    std::uint8_t m_storeDecalSize = 0;
    int m_customDecalSize[2] = {};
    bool m_debriefCamera = false;
    bool m_racing = false;
    bool m_finishPresentation = false;
    bool m_screenEffect = false;
    bool m_performanceOverlay = false;
    std::unique_ptr<PostEffectManager> m_postEffects;
    zorvex::scene::ISceneNode* m_pArrowNode = nullptr;
    // The texture lookup of every model the game loads.
    std::unique_ptr<GameResFileManager> m_textureResolver;
    ScreenFade m_fade;
    std::mutex m_lock;
    int m_deviceLevel = 0;
    int m_stateValues[5] = {-1, 0, 0, 0, -1};
    std::uint8_t m_lowResTextures = 0;
    bool m_tutorialActive = false;
    bool m_videoFlag = false;
    bool m_titlePassed = false;
    bool m_statusLight = false;
    bool m_missingFinish = false;
    Pickup* m_pPickup = nullptr;
    NitroZone* m_pNitroZone = nullptr;
    RabbitRaceZone* m_pRabbitZone = nullptr;
    int m_trackCounters[kTrackCounterCount] = {};
    zorvex::scene::ISceneNode* m_pRabbitMarker = nullptr;
    std::uint8_t m_cinematic[2] = {};
    std::uint8_t m_freeCamera = 0;
    std::uint8_t m_tiltCamera = 0;
    std::uint8_t m_tiltSource = 0;
};

// The video driver of the game's device; null without a game.
zorvex::video::IVideoDriver* GetVideoDriver();
inline bool UseLowResTextures(const Game& game) { return game.UseLowResTextures(); }
