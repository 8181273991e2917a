#pragma once
// The loaded race world: the 3D scene of one track with its decoration
// nodes, the racers and traffic cars, the start and finish dummies and the
// failed-drift indicator. The Game creates it for screens whose scene is
// "TRACK_SCENE"; the race-loading state loads it step by step and the race
// states update it once per frame. It is also a rewind entity, so that the
// failed-drift indicator follows a rewind.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "data/EngineSoundInput.h"
#include "qan/QanHandle.h"

#include "world/GameScene.h"
#include "world/RewindManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/SColor.h"

namespace zorvex::scene {
class ISceneNode;
}
namespace zorvex::video {
class ITexture;
}
class Car;
class CustomEffectsBatch;
class Game;
class CarCrashingObjectSlot;
class EngineSound;
namespace world {
struct EngineSoundSetData;
}

// Track-list row of the scene being built or raced (the game's selected track).
extern int g_nLoadedTrack;
// Milliseconds of multiplayer race time the AI has not read yet.
extern int g_nMpAIClock;
// Milliseconds since an opponent was last allowed nitro in a multiplayer race.
extern int g_nNitroPermissionClock;
// Milliseconds the track scene's world has run; the race screen's entry from
// outside the race's own screens starts it again.
extern int g_trackElapsedMs;

class TrackScene : public GameScene, public RewindEntity {
public:
    static constexpr int kCrashSlotCount = 5;
    static constexpr int kMaxRacers = 10;
    // The sun's place until the track's "_sun" node gives one.
    static constexpr float kDefaultSunX = 80000.0f;
    static constexpr float kDefaultSunY = 5000.0f;
    static constexpr float kDefaultSunZ = 80000.0f;

    TrackScene(int trackId, bool reverse);
    ~TrackScene() override;

    // The last load step; it returns true each time it runs.
    static constexpr int kLastLoadStep = 31;
    bool Load(int& step) override;
    // Creates racer number m_nCarsCreated; true when that was the last one.
    bool CreateNextCar();
    // The texture names of the track's "dependancies.txt" (section 3's archive).
    void LoadDependencyList();
    // Loads one dependency texture a call; true once none is left.
    bool LoadNextDependencyTexture();
    void LoadDependencyTexture(int index);
    // Creates the game's collision manager over the collision scene.
    void CreateCollisionManager(zorvex::scene::ISceneNode* collisionScene);
    // Hands the scene nodes of level-object types 9 and 11 to the collision manager.
    void RegisterObjectCollisions();
    const std::vector<std::string>& GetDependencies() const { return m_vDependencies; }
    int GetCarsToCreate() const { return m_nCarsToCreate; }
    void Update(int dtMs) override;
    zorvex::core::vector3df GetSunPosition() const override { return m_vSunPosition; }
    // The racer at that list index; null for an index outside the list.
    RaceCar* GetCar(int index) override;
    // The first racer in list order whose race place equals `id`, else null.
    RaceCar* GetCarById(int id) override;
    void OnRewindStep(const RewindEventList* events, int delta) override;
    void OnRewindEnd() override;
    void OnRewindStart() override;

    std::vector<RaceCar*>& GetCars() { return m_vRacers; }
    int GetRacerCount() const { return static_cast<int>(m_vRacers.size()); }
    // The racer's list index, -1 when it is not a racer of this scene.
    int GetRacerIndex(const RaceCar* car) const;
    int GetRaceOverCount() const;
    int GetActiveCarCount() const { return GetRacerCount() - GetRaceOverCount(); }
    // The place of a racer that drops out of a multiplayer race now (its
    // engine blew, or its player left): the last of the places not yet
    // taken by the racers that dropped out before it. A racer that finished
    // keeps its place ahead of it, whatever its race-over mark says.
    int GetDropOutPlace(const RaceCar* car) const;
    // Appends a racer (the scene owns it) to the racers and to all cars.
    void AddRacer(RaceCar* car);
    // Racers followed by the traffic cars, as the world update walks them.
    const std::vector<Car*>& GetAllCars() const { return m_vAllCars; }
    void AddTrafficCar(Car* car) { m_vAllCars.push_back(car); }
    const std::vector<RaceCar*>& GetRanking() const { return m_vRanking; }

    zorvex::scene::ISceneNode* GetGridDummy(int i) const { return m_vGridDummies[static_cast<std::size_t>(i)]; }
    zorvex::scene::ISceneNode* GetEndDummy(int i) const { return m_vEndDummies[static_cast<std::size_t>(i)]; }
    zorvex::scene::ISceneNode* GetTutorialDummy(int i) const {
        return m_vTutorialDummies[static_cast<std::size_t>(i)];
    }
    int GetGridDummyCount() const { return static_cast<int>(m_vGridDummies.size()); }
    int GetEndDummyCount() const { return static_cast<int>(m_vEndDummies.size()); }
    int GetTutorialDummyCount() const { return static_cast<int>(m_vTutorialDummies.size()); }
    // Shows or hides the Extra scene, the root of the finish dummies.
    void SetDummyRootActive(bool active);
    zorvex::scene::ISceneNode* GetFailedDriftNode() const { return m_pFailedDrift; }
    zorvex::collada::ISceneNodeAnimator* GetFailedDriftAnimator() const { return m_pFailedDriftAnim; }
    CarCrashingObjectSlot* GetCrashSlot(int i) const {
        return i >= 0 && i < kCrashSlotCount ? m_apCrashSlots[i] : nullptr;
    }
    bool IsReversed() const { return m_bReverse != 0; }
    bool HasNoSunGlare() const { return m_bNoSunGlare != 0; }
    zorvex::video::SColor GetFogColour() const { return m_FogColour; }
    zorvex::scene::ISceneNode* GetExtraScene() const { return m_pExtraScene; }
    zorvex::scene::ISceneNode* GetLowRoad() const { return m_pLowRoad; }
    zorvex::scene::ISceneNode* GetSkybox() const { return m_pSkybox; }
    zorvex::scene::ISceneNode* GetSunGlare() const { return m_pSunGlare; }
    zorvex::scene::ISceneNode* GetBillboards() const { return m_pBillboards; }
    zorvex::scene::ISceneNode* GetRoadGrid() const { return m_pRoadGridNode; }
    zorvex::scene::ISceneNode* GetRoadProjected() const { return m_pRoadProjectedNode; }
    zorvex::scene::ISceneNode* GetRoadReflection() const { return m_pRoadReflectionNode; }
    // The skid-mark (0) and nitro-streak (1) trail batches.
    CustomEffectsBatch* GetTrail(int i) const { return i == 0 || i == 1 ? m_apTrails[i] : nullptr; }
    CustomEffectsBatch* GetTrailManager(int i) const override { return GetTrail(i); }

    // False while the car's dynamics have bit 0x800000 or 0x1000000 set;
    // otherwise true from 5 degrees of yaw correction or a slide value above 50.
    static bool IsCarSliding(const RaceCar* car);
    // The car dynamics report a held drift turning into a failed drift (true)
    // and its end (false).
    void ShowFailedDrift(bool show);

    void UpdateWorld(int dtMs, int carDtMs);
    void UpdateCars(int dtMs);
    void UpdateRacePositions();
    void UpdateAINitroPermission(int dtMs);
    void ResetRace();
    // Deletes the collision manager and clears its singleton.
    static void DestroyCollisionManager();
    // Set by the drag race while the local player's engine is above its
    // over-rev speed; cleared at race set-up.
    std::uint8_t& GetOverRevFlag() { return m_nOverRevFlag; }

    // Race audio at load: one engine sound model per racer from its set in
    // "EngineSoundSets.bin", the sets' banks, the track's and the race's sounds.
    void LoadEngineSoundSets();
    // One racer's engine layers from its set's two lists.
    void SetupEngineSound(int set, const world::EngineSoundSetData& lists, int racer);
    void LoadEngineSoundBank(int set);
    void LoadTrackSounds(int trackSoundSet);
    // Silences every car's engine and stops the local car's loops.
    void StopAllCarSounds();
    EngineSound* GetEngineSound(int racer) const;
    EngineSoundInput* GetEngineInput(int racer) const;
    // Idle, rev and top engine speeds of a racer's set; 0 outside the racers.
    int GetIdleRpm(int racer) const { return RpmOf(m_pnIdleRpm, racer); }
    int GetRevRpm(int racer) const { return RpmOf(m_pnRevRpm, racer); }
    int GetMaxRpm(int racer) const { return RpmOf(m_pnMaxRpm, racer); }
    // Tyre skids of the two nearest sliding racers (both flags true in a race).
    void UpdateSkidSounds(int dtMs, bool others, bool local);
    // The local car's surface loop: a new id replaces the playing one; the
    // volume follows the speed (full at 200 km/h when speed-scaled, else 100).
    void PlaySurfaceLoop(int soundId, int racer, bool speedScaled);
    void StopSurfaceLoop(int racer);
    // Skid sound chosen for a racer, -1 none; its smoothed volume.
    int GetSkidSound(int racer) const { return racer >= 0 && racer < kMaxRacers ? m_anSkidSound[racer] : -1; }
    float GetSkidVolume(int racer) const { return racer >= 0 && racer < kMaxRacers ? m_afSkidVolume[racer] : 0.0f; }
    int GetSurfaceSound(int racer) const { return racer >= 0 && racer < kMaxRacers ? m_anSurfaceSound[racer] : -1; }
    // The local car's gear-shift event, -1 none.
    int GetLocalShiftEvent() const { return m_nLocalShiftEvent; }
    // The engine-sound set each racer uses, as chosen at load.
    const std::vector<int>& GetEngineSoundSetNumbers() const { return m_vEngineSets; }
    // One frame of the race's car sounds (at the end of the world update and
    // on the rewind screen): the local car's launch loop, the four nearest
    // engines with a simulated shift in top gear, gear shifts, nitro, voice
    // lines, impacts, scrapes, landings, surface loops and skids. Nothing
    // while the game is paused, a rewind runs or the multiplayer in-game menu
    // is open.
    void UpdateRaceAudio(int dtMs);
    bool IsLowSpeedLoopOn() const { return m_bLowSpeedLoop != 0; }
    int GetLowSpeedLoopTime() const { return m_nLowSpeedLoopTime; }
    // The simulated top-gear engine speed and the network racer's engine
    // speed of a racer; 0 outside the racers.
    int GetShiftRpm(int racer) const { return racer >= 0 && racer < kMaxRacers ? m_anShiftRpm[racer] : 0; }
    int GetRemoteRpm(int racer) const { return racer >= 0 && racer < kMaxRacers ? m_anRemoteRpm[racer] : 0; }
    // The contact event of a racer's playing impact, -1 none.
    int GetImpactEvent(int racer) const { return racer >= 0 && racer < kMaxRacers ? m_anImpactEvent[racer] : -1; }
    int GetAudioTime() const { return m_nAudioTime; }
    // Set while the race scene manager's materials wear a swapped texture;
    // the first texture is the scene's own, put back when the swap ends.
    bool IsTextureSwapped() const { return m_bTextureSwap; }
    void SetTextureSwap(bool swapped) { m_bTextureSwap = swapped; }
    const boost::intrusive_ptr<zorvex::video::ITexture>& GetFirstTexture() const { return m_firstTexture; }
    void SetFirstTexture(zorvex::video::ITexture* texture) { m_firstTexture = texture; }

protected:
    std::uint8_t m_nOverRevFlag = 0;
    // Cars created so far by loading, and how many it creates.
    int m_nCarsCreated = 0;
    int m_nCarsToCreate = 0;
    CarCrashingObjectSlot* m_apCrashSlots[kCrashSlotCount] = {};
    std::vector<zorvex::scene::ISceneNode*> m_vGridDummies;
    std::vector<zorvex::scene::ISceneNode*> m_vEndDummies;
    std::vector<zorvex::scene::ISceneNode*> m_vTutorialDummies;
    std::vector<int> m_avNitroGroups[3];
    zorvex::scene::ISceneNode* m_pLowRoad = nullptr;
    zorvex::core::vector3df m_vSunPosition;
    zorvex::scene::ISceneNode* m_pSunGlare = nullptr;
    std::vector<RaceCar*> m_vRacers;
    std::vector<RaceCar*> m_vRanking;
    std::vector<Car*> m_vAllCars;
    std::uint8_t m_bReverse = 0;
    zorvex::scene::ISceneNode* m_pExtraScene = nullptr;
    zorvex::scene::ISceneNode* m_pFailedDrift = nullptr;
    zorvex::collada::ISceneNodeAnimator* m_pFailedDriftAnim = nullptr;
    int m_nFailedDriftTime = 0;
    std::uint8_t m_bNoSunGlare = 0;
    zorvex::video::SColor m_FogColour;
    zorvex::scene::ISceneNode* m_pCollisionScene = nullptr;
    std::unique_ptr<EngineSound[]> m_pEngineSounds;
    std::unique_ptr<EngineSoundInput[]> m_pEngineInputs;
    int m_nEngineCount = 0;
    int m_nLocalShiftEvent = -1;
    std::vector<int> m_pnIdleRpm, m_pnRevRpm, m_pnMaxRpm;
    std::vector<int> m_vEngineSets;
    QanEmitterHandle m_aLoopEmitters[21];
    QanEmitterHandle m_aImpactEmitters[kMaxRacers];
    QanEmitterHandle m_LowSpeedEmitter;
    int m_anSurfaceSound[kMaxRacers] = {};
    int m_anScrapeTime[kMaxRacers] = {};
    int m_anImpactEvent[kMaxRacers] = {};
    int m_anSkidSound[kMaxRacers] = {};
    float m_afSkidVolume[kMaxRacers] = {};
    int m_anShiftRpm[kMaxRacers] = {};
    int m_anRemoteRpm[kMaxRacers] = {};
    int m_anLastRpm[kMaxRacers] = {};
    int m_anTopGearNitroTime[kMaxRacers] = {};
    int m_nAudioTime = 0;
    bool m_bTextureSwap = false;
    boost::intrusive_ptr<zorvex::video::ITexture> m_firstTexture;
    std::uint8_t m_bLowSpeedLoop = 0;
    int m_nLowSpeedLoopTime = 0;
    int m_nLocalNitroState = -1;
    std::vector<int> m_vSoundOrder;
    std::vector<int> m_setSkidding;
    // Scratch list of finished multiplayer racers for the ranking.
    std::vector<RaceCar*> m_vFinishedRanking;
    // Scratch flags of the contact scan, one per car.
    std::vector<std::uint8_t> m_vContactKinds;
    // Loading: the texture list, the next texture, the archive mounted
    // meanwhile, the groups the root's children are sorted into.
    std::vector<std::string> m_vDependencies;
    int m_nNextDependency = 0;
    std::string m_sMountedArchive;
    zorvex::scene::ISceneNode* m_pOtherGroup = nullptr;
    zorvex::scene::ISceneNode* m_pRoadGroup = nullptr;
    zorvex::scene::ISceneNode* m_pLowGroup = nullptr;
    zorvex::scene::ISceneNode* m_pBillboards = nullptr;
    zorvex::scene::ISceneNode* m_pSkybox = nullptr;
    CustomEffectsBatch* m_apTrails[2] = {};
    boost::intrusive_ptr<zorvex::video::ITexture> m_aTrailTextures[3];
    std::vector<int> m_vSkidNear;
    std::vector<int> m_vSkidFar;
    // Racers with a loud car impact this frame: their partners stay quiet.
    std::vector<int> m_vHitRacers;

private:
    static int RpmOf(const std::vector<int>& rpm, int racer) {
        return racer >= 0 && racer < static_cast<int>(rpm.size()) ? rpm[static_cast<std::size_t>(racer)] : 0;
    }
    // m_vSoundOrder: the racers nearest the active camera first.
    void SortRacersByCameraDistance();
    void UpdateLowSpeedLoop(RaceCar& local, float kmh, int dtMs);
    // The engines; true when the local car's simulated shift counts as a gear change.
    bool UpdateEngineSounds(int dtMs);
    int LocalEngineSpeed(int racer, RaceCar& car, int dtMs, bool& shifted);
    int RemoteEngineSpeed(int racer, const RaceCar& car);
    void UpdateNitroSound(RaceCar& local);
    void UpdateVoiceLines(RaceCar& local, int dtMs);
    void UpdateContactSounds(int racer, RaceCar& car);
    void UpdateSurfaceSound(int racer, RaceCar& car);
    void RecordFailedDriftEvent(int value);
    void RestartFailedDriftClip(bool atLastFrame);
    void ResolveContacts();
    // The load's larger steps.
    int TrackRow() const;
    void BuildMainScene();
    void BuildExtraScene();
    void CollectGridDummies();
    void CollectFinishDummies();
    void SortRootChildren();
    // Compiles a group into a new batch node of that kind (0 road-projected,
    // 1 road grid, 2 low road), attaches it under the root and forgets the group.
    zorvex::scene::ISceneNode* CompileGroup(zorvex::scene::ISceneNode*& group, int kind, float cell, int id);
    void CreateTrails();
    void FinishScene();
    void CreateSunLight();
    void ApplyFog();
    void DestroyLoadGroups();
    void DestroyTrails();
    void UnmountArchive();
    static void DeleteRaceObjects(Game& game);
};
