#pragma once
// RaceCar: a car that takes part in a race or stands in the garage (the
// player's car, the AI opponents, the other players' cars in multiplayer and
// the garage's display cars). On top of the driving car it loads its model
// and binds the model's named parts, groups them under a body node, chooses
// a level of detail and which parts show, poses the wheels and the body
// every rendered frame, keeps its shadow, and carries the racer's race
// record (clock, place, laps, nitro, drift score, rabbit race).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "ai/AIDriver.h"
#include "cars/CarPaint.h"
#include "cars/DriftEvent.h"
#include "cars/PaintImage.h"
#include "cars/Car.h"
#include "cars/RaceCarRewind.h"
#include "world/RaceCarSetup.h"
#include "world/RewindManager.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/video/IImageLoader.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

class CarShadowSceneNode;
class CustomEffectsBatchSceneNode;
class EffectGroup;
class QuadBatchSceneNode;
class GameScene;
struct ReplayRacerRecord;
namespace zorvex::collada {
class CMorphingMesh;
class CRootSceneNode;
}
namespace zorvex::scene {
class IMesh;
class ISceneNode;
} // namespace zorvex::scene
namespace zorvex::video {
class IImageLoader;
class ITexture;
} // namespace zorvex::video

// The racer's clock: the race time and the time of the current lap (ms).
struct RaceTimer {
    std::int32_t elapsed = 0;
    std::int32_t lapTime = 0;
    void Advance(int ms) {
        elapsed += ms;
        lapTime += ms;
    }
    void Reset() { elapsed = lapTime = 0; }
    int GetTime() const { return elapsed; }
    int GetLapTime() const { return lapTime; }
};

// The model's named nodes: the index of a name is its slot in RaceCar::m_parts.
inline constexpr int kCarPartCount = 59;
extern const char* const kCarPartNames[kCarPartCount];
// The ten driver models, by driver index.
inline constexpr int kDriverModelCount = 10;
extern const char* const kDriverModelFiles[kDriverModelCount];

class RaceCar : public Car, public AIDriver, public RewindEntity {
public:
    // Part slots the code names.
    enum PartSlot {
        kPartBody = 0,
        kPartLowRes = 1,
        kPartBoxRes = 2,
        kPartInterior = 3,
        kPartHud = 8,
        kPartDriverSeat = 14,
        kPartHeadlightL = 22,
        kPartHeadlightR = 25,
        kPartBacklightL = 28,
        kPartBacklightR = 31,
        kPartWindows = 34,
        kPartRims = 35,
        kPartWheels = 39,
        kPartKits = 43,
        kPartDamage = 55,
    };
    // Set-up record bytes.
    enum SetupByte {
        kIsLocalPlayer = 0,
        kShaderPaint = 1,
        kResolverFlag = 2,
        kDamageModel = 3,
        kKitMode = 4,
        kFrontKit = 5,
        kBackKit = 6,
        kLeftKit = 7,
        kRightKit = 8,
        kUpgradeLevel = 9,
        kColourIndex = 10,
        kLightMode = 11,
        kHasWindowTexture = 12,
    };
    // Column of the car data row holding the number of colour rows.
    static constexpr int kColourCountColumn = 16;
    // Column of the track list row that starts the race on lap 0.
    static constexpr int kStartLapColumn = 29;
    // The first scene-node id of a car's model nodes (plus the car id).
    static constexpr int kNodeIdBase = 100000;

    // modelIndex: the car data row; racerIndex becomes the car id (-1 in the
    // garage); controllerType one of the car's controller types.
    RaceCar(int modelIndex, const RaceCarSetup& setup, int driverIndex, GameScene* scene, int racerIndex,
            int controllerType);
    ~RaceCar() override;
    RaceCar(const RaceCar&) = delete;
    RaceCar& operator=(const RaceCar&) = delete;

    // ---- virtual operations ----
    // Stores the model index and loads the model.
    int SetModelId(int modelIndex) override;
    void Update(int dtMs) override;
    bool ApplyReplayFrames(int dtMs) override;
    void SetDamageLevel(int zone, float level) override {
        if (zone >= 0 && zone < 12) m_damageLevels[zone] = level;
    }
    float GetDamageLevel(int zone) override { return zone >= 0 && zone < 12 ? m_damageLevels[zone] : 0.0f; }
    bool IsRaceOver() override { return m_raceOver; }
    void ResetTrackState() override;
    void SetLap(int lap) override;
    void OnNewLap() override;
    void UpdateSceneNode(int dtMs) override;
    void OnTrafficCarContact(Car* other) override;
    void OnCarContact(Car* other) override;
    bool IsSpecialModeActive() override { return (m_boostState & 1) != 0; }
    void OnRewindStep(const RewindEventList* events, int stepMs) override;
    void OnRewindStart() override;
    void OnRewindEnd() override;
    void UpdateCrashState(int dtMs) override;
    void SetNitro(int level) override;
    bool IsNitroPushing(bool forBurst) override;
    int GetNitroValue(bool forBurst) override;
    bool IsRewindGraceOver() override { return m_rewindGraceTime < 0; }
    using CarPhysics::OnCarContact;

    // ---- model ----
    void LoadModel(int modelIndex);
    bool BindParts();
    void BindPart(const char* name, int index, std::vector<zorvex::scene::ISceneNode*>& candidates);
    void BindMorpher(const char* name, int slot);
    void AttachDriver(int driverIndex);
    // Groups the parts under a new body node and records the body's rest height.
    void GroupParts();
    zorvex::scene::ISceneNode* GetPart(int slot) const {
        return slot >= 0 && slot < kCarPartCount ? m_parts[slot] : nullptr;
    }
    zorvex::collada::CMorphingMesh* GetMorpher(int side) const { return side >= 0 && side < 4 ? m_morphers[side] : nullptr; }
    zorvex::scene::ISceneNode* GetBodyNode() const { return m_bodyNode; }
    zorvex::scene::ISceneNode* GetDriverNode() const { return m_driver; }
    CarShadowSceneNode* GetShadow() const { return m_shadow; }
    bool IsShadowVisible() const { return m_shadowVisible; }
    bool IsModelLoaded() const { return m_modelResourceLoaded; }

    // ---- detail levels and part visibility ----
    static int LodForDistance(float squaredDistance);
    void SelectLod();
    void SetLodLevel(int level) { m_lodLevel = level; }
    bool IsLodLevel(int level) const { return m_lodLevel == level; }
    void UpdatePartVisibility();
    void UpdateMorphWeights();
    void SetupWheelRecords();
    void ResetWheelNodeHeights();
    bool SetBodyKitChoice(int side, int variant);
    bool HasBodyKitNode(int side, int variant) const;
    void SetDriverVisible(bool visible);
    bool IsDriverVisible() const { return m_driverVisibleFlag != 0; }
    // The mean of the four wheel positions (the garage turns the car about it).
    void UpdateWheelCentre();
    const zorvex::core::vector3df& GetWheelCentre() const { return m_wheelCentre; }

    // ---- pose and shadow ----
    void UpdatePose(int dtMs);
    void UpdateBodyTint();

    // ---- race start and end ----
    void ResetForRace(int gridSlot);
    // Completes the car once the track scene has built all racers (nothing to do).
    void PostCreate() {}
    void AttachToGridSlot(bool toGridSlot);
    // The side of the start line the lap-crossing test starts from (0 before
    // the line, 1 past it), set without counting a lap.
    void SetStartLineSide(int side) { m_pathNode = side; }
    void PlaceOnGridSlotNode();
    void PlaceAtGridSlot();
    void PlaceAtEndNode(int index);
    // As PlaceAtGridSlot, on tutorial dummy i; nothing when it is missing.
    void PlaceAtTutorialDummy(int index);
    void RestoreSnapshot(const CarRewindState& record);

    // ---- effects: smoke, sparks, flames, flying parts and wheel trails ----
    // Effect slots, and the stable ids of the groups (the rewind record's word 2).
    static constexpr int kEffectSlots = 9;
    enum EffectId {
        kEffectNitroFlameL = 9,
        kEffectNitroFlameR = 10,
        kEffectNitroMuzzleL = 11,
        kEffectNitroMuzzleR = 12,
        kEffectCarParts = 13,
        kEffectIdCount = 14,
    };
    static constexpr int kEffectKind = 1;
    bool CreateEffects();
    void CreateWheelTrails();
    // The destructor's part: trails unregistered and removed, groups deleted.
    void DestroyEffects();
    void UpdateEffects(int dtMs);
    void UpdateWheelTrails(int dtMs);
    void UpdateNitroFlames(int dtMs);
    void UpdateContactSparks();
    void PlaceEffect(float intensity, int slot, const zorvex::core::vector3df& worldPos, float yawOffsetDeg);
    void PlaceEffectAtOffset(float intensity, int slot, const zorvex::core::vector3df& localOffset);
    void ScaleEffectRates(int slot, float intensity);
    void StartEffect(EffectGroup* group);
    void StopEffect(EffectGroup* group);
    void MakeEffectEvent(RewindEvent& record, EffectGroup* group, bool playingBefore, bool playingAfter) const;
    // False when the record is not an effect event of a group of this car.
    bool ReadEffectEvent(const RewindEvent& record, int& kind, EffectGroup*& group, bool& playingBefore,
                         bool& playingAfter) const;
    void AdvanceEffects(int dtMs);
    // The group of a stable id (0..13), null when there is none.
    EffectGroup* GetEffectGroup(int id) const;
    // The stable id of one of this car's groups, -1 for any other.
    int GetEffectId(const EffectGroup* group) const;
    bool IsEffectPlaying(const EffectGroup* group) const;
    float GetEffectIntensity(int slot) const { return slot >= 0 && slot < kEffectSlots ? m_effectIntensity[slot] : 0.0f; }
    CustomEffectsBatchSceneNode* GetWheelTrail(int wheel) const { return wheel >= 0 && wheel < 4 ? m_wheelTrails[wheel] : nullptr; }

    // ---- materials, lights, name tag and marker ----
    void SetPaintMaskParams(zorvex::scene::IMesh* mesh, zorvex::video::ITexture* mask, const zorvex::core::vector3df& colourA,
                            const zorvex::core::vector3df& colourB);
    void ApplySpecularColor();
    void SetReflectionParams(zorvex::scene::IMesh* mesh, zorvex::video::ITexture* reflection,
                             const zorvex::core::vector3df& zone);
    void UpdateReflections();
    void SetMaterialTechnique(int mode);
    void UpdateLights();
    void SetNameTagText(const char* text);
    void SetNameTagVisible(bool visible);
    // 0 frame 34, 1 frame 35, anything else hides the marker (-1).
    void SetMarkerIcon(int state);
    void SetMarkerVisible(bool visible);
    void UpdateOverheadTags();
    // Construction: the name tag for other cars in a multiplayer game or race
    // types 0 and 5, the marker for other players' cars.
    void CreateOverheadTags();
    // The mesh of a car node: the node itself or its first mesh child.
    static zorvex::scene::IMesh* NodeMesh(zorvex::scene::ISceneNode* node);
    QuadBatchSceneNode* GetNameTag() const { return m_nameTag; }
    QuadBatchSceneNode* GetMarker() const { return m_marker; }
    int GetMarkerIcon() const { return m_markerIcon; }

    // ---- body paint ----
    bool SetupPaint(int racerIndex);
    void SetColours(int colourIndex);
    void LoadPaintData();
    void ApplyDecalGroup(int mode, int ox, int oy);
    void ApplyDecal(int group, int layer, int mode, int ox, int oy);
    void FreePaintData();
    void CopyBodyBase();
    // colours: r1, g1, b1, r2, g2, b2.
    void RecolourBody(const std::uint8_t colours[6]);
    void BlendDecalLayers(int group, int first, int last);
    void BlendAllDecalLayers(int group);
    void UploadBody();
    void EndPaint();
    static int GetBodyTextureSize(const zorvex::video::ITexture* texture);
    // The destructor's part: with its model loaded, the car's body texture
    // leaves the texture manager.
    void ReleaseBodyTexture();
    const boost::intrusive_ptr<zorvex::video::ITexture>& GetBodyTexture() const { return m_bodyTexture; }

    // ---- accessors ----
    AIDriver* GetAIDriver() { return this; }
    int* GetNitroChargesPtr() { return &m_nitroCharges; }
    void SetRaceOver(bool over) { m_raceOver = over; }
    bool IsOutOfRace() const { return m_outOfRace; }
    // Out of a multiplayer race before the end: its engine blew, or its
    // player left (its race is over without a finish).
    bool HasDroppedOut() { return IsOutOfRace() || (IsRaceOver() && !HasFinished()); }
    bool HasFinished() const { return m_finished; }
    void SetFinished(bool finished) { m_finished = finished; }
    int GetRacePosition() const { return m_racePosition; }
    const ReplayRacerRecord* GetReplayFrameA() const { return m_replayFrameA; }
    const ReplayRacerRecord* GetReplayFrameB() const { return m_replayFrameB; }
    void SetReplayRecord(const ReplayRacerRecord* record) { m_replayFrameA = record; }
    void SetReplayNextRecord(const ReplayRacerRecord* record) { m_replayFrameB = record; }
    const RaceCarSetup& GetSetup() const { return m_setup; }
    int GetCarIndex() const { return m_modelIndex; }
    int GetDriverIndex() const { return m_driverIndex; }
    int GetGridSlot() const { return m_gridSlot; }
    const RaceTimer& GetRaceTimer() const { return m_raceTimer; }
    void SetAiStopTime(int ms) { m_aiStopTime = ms; }
    int GetAiStopTime() const { return m_aiStopTime; }
    // The drag race's start order; the drag lane becomes 3 minus it.
    void SetDragRank(int rank) {
        m_dragRank = rank;
        m_dragLane = 3 - rank;
    }
    int GetDragRank() const { return m_dragRank; }
    int GetTakedownVictim() const { return m_takedownVictim; }
    void SetLastTakedownVictim(int id) { m_takedownVictim = id; }
    bool IsHidden() const { return m_hidden; }
    void SetHidden(bool hidden) { m_hidden = hidden; }

    // ---- fields, in declaration order ----
    RaceTimer m_raceTimer;
    std::int32_t m_finishTime = 0;
    std::int32_t m_finishPosition = 0;
    float m_remoteSteer = 0.0f;
    std::uint8_t m_remoteFlag11 = 0;
    std::uint8_t m_remoteDrifting = 0;
    std::int32_t m_latencyWindowStart = 0;
    std::int32_t m_latencySum = 0;
    std::int32_t m_latencySamples = 0;
    zorvex::scene::ISceneNode* m_parts[kCarPartCount] = {};
    zorvex::scene::ISceneNode* m_bodyNode = nullptr;
    zorvex::collada::CMorphingMesh* m_morphers[4] = {};
    std::int32_t m_snapshotWords[3] = {};
    std::int32_t m_driftMultiplierBase = 1;
    std::int32_t m_lapAtLastSpeedCheck = 0;
    std::uint8_t m_nitroAtTakeoff = 0;
    std::uint8_t m_nitroJumpAwarded = 0;
    std::uint8_t m_nearMiss[3][10] = {};
    std::string m_bodyTextureName;
    std::string m_maskTextureName;
    bool m_modelResourceLoaded = false;
    boost::intrusive_ptr<zorvex::video::ITexture> m_bodyTexture;
    boost::intrusive_ptr<zorvex::video::IImageLoader> m_tgaLoader;
    PaintImageSet m_paintImages;
    std::vector<DecalSlot> m_decals;
    std::vector<std::vector<DecalLayer>> m_decalLayers;
    // Working pixel blocks of the paint (id 255 = free).
    struct PaintSlot {
        std::uint8_t id = 255;
        std::vector<std::uint8_t> pixels;
    };
    PaintSlot m_paintSlots[4];
    std::uint8_t m_driverVisibleFlag = 1;
    bool m_raceOver = false;
    // The recoloured body pixels while a paint pass runs.
    std::vector<std::uint8_t> m_paintBase;
    std::uint8_t m_colour1[3] = {};
    std::uint8_t m_colour2[3] = {};
    std::uint8_t m_colour3[3] = {};
    std::int32_t m_boostState = 0;
    std::int32_t m_boostTimeLeft = 0;
    std::int32_t m_boostFlag = 0;
    std::int32_t m_snapshotSpare = 0;
    float m_effectIntensity[kEffectSlots] = {};
    zorvex::core::vector3df m_effectPosition[kEffectSlots];
    zorvex::core::vector3df m_effectRotation[kEffectSlots];
    std::uint32_t m_effectMinRate[kEffectSlots][8] = {};
    std::uint32_t m_effectMaxRate[kEffectSlots][8] = {};
    CustomEffectsBatchSceneNode* m_wheelTrails[4] = {};
    EffectGroup* m_effects[kEffectSlots] = {};
    EffectGroup* m_nitroFlameL = nullptr;
    EffectGroup* m_nitroFlameR = nullptr;
    EffectGroup* m_nitroMuzzleL = nullptr;
    EffectGroup* m_nitroMuzzleR = nullptr;
    EffectGroup* m_carPartsEffect = nullptr;
    // Playing flags by stable effect id.
    bool m_effectPlaying[kEffectIdCount] = {};
    const ReplayRacerRecord* m_replayFrameA = nullptr;
    const ReplayRacerRecord* m_replayFrameB = nullptr;
    std::int32_t m_gridSlot = 0;
    std::int32_t m_paintIndex = -1;
    std::int32_t m_dragRank = 0;
    std::int32_t m_nitroValueOverride = -1;
    std::int32_t m_nitroElapsed = 0;
    std::int32_t m_nitroTimeLeft = 0;
    bool m_outOfRace = false;
    std::int32_t m_shiftRating = 0;
    std::int32_t m_overRevTime = 0;
    bool m_finished = false;
    bool m_hidden = false;
    std::int32_t m_aiStopTime = 0;
    std::int32_t m_racePosition = 0;
    std::int32_t m_previousRacePosition = 0;
    float m_nitroRamSpeed = 0.0f;
    std::int32_t m_nitroCooldown = 0;
    std::int32_t m_positionSoundTimer = 0;
    std::int32_t m_crashSoundTimer = 0;
    std::uint8_t m_voiceBlocked = 0;
    bool m_touchedByPlayer = false;
    std::int32_t m_nitroCharges = 0;
    std::uint8_t m_nitroFired = 0;
    // Eight positions and rotations that stay zero and identity; nothing reads them.
    zorvex::core::vector3df m_spareVectors[8];
    zorvex::core::quaternion m_spareRotations[8];
    float m_forcedDriftSmoke = -1.0f;
    std::int32_t m_rewindGraceTime = -1;
    CarShadowSceneNode* m_shadow = nullptr;
    bool m_shadowVisible = false;
    std::int32_t m_landingSparkTime = -1;
    RaceCarSetup m_setup;
    zorvex::video::SColorf m_colour3f{0.0f, 0.0f, 0.0f, 1.0f};
    std::int32_t m_modelIndex = 0;
    zorvex::scene::ISceneNode* m_driver = nullptr;
    std::int32_t m_driverIndex = 0;
    std::int32_t m_driftTotal = 0;
    std::int32_t m_driftChainPoints = 0;
    std::int32_t m_driftMultiplier = 1;
    float m_driftChainTime = 0.0f;
    std::uint8_t m_driftChainBroken = 0;
    std::int32_t m_bonusScore = 0;
    std::int32_t m_takedowns = 0;
    std::vector<DriftEvent> m_driftEvents;
    bool m_finishPending = false;
    std::int32_t m_splitTimes[10] = {};
    std::int32_t m_splitLaps[10] = {};
    std::uint8_t m_awardGiven[27] = {};
    std::uint8_t m_driftHintShown = 0;
    std::uint8_t m_isRabbit = 0;
    float m_rabbitContactTime = 0.0f;
    std::int32_t m_rabbitTime = 0;
    std::int32_t m_nitroChargeTime = 0;
    std::int32_t m_rabbitImmunity = 0;
    std::int8_t m_markerIcon = -1;
    QuadBatchSceneNode* m_nameTag = nullptr;
    QuadBatchSceneNode* m_marker = nullptr;
    zorvex::core::vector3df m_wheelCentre;
    std::int32_t m_takedownVictim = -1;
    // The loaded model's root (the car's scene node; null without a model)
    // and the model file it came from.
    zorvex::collada::CRootSceneNode* m_modelRoot = nullptr;
    std::string m_modelFileName;

private:
    // The normal parent of the root node: the player-car group for the local
    // player, else the scene root.
    zorvex::scene::ISceneNode* NormalParent() const;
    // Places the car on a dummy node (grid, end or tutorial), when it exists.
    void PlaceAtNode(zorvex::scene::ISceneNode* node);
    // Gives the car's root an empty node when no model was loaded.
    void MakeEmptyRoot();
    bool IsMultiplayerGame() const;

public:
    // -- race rules: place, laps and finish; drift points and race bonuses;
    // the rabbit race; crash handling, nitro and contacts; queries --
    // Stores the place (1 = leading); the previous place is always updated.
    void SetRacePosition(int position);
    int GetPreviousRacePosition() const { return m_previousRacePosition; }
    // Index 0..9; others are ignored.
    void RecordSplit(int checkpointIndex);
    void FinishRace();
    void UpdateDragShift(int dtMs);
    // 0 too early, 1 good, 2 perfect, 3 over-rev, 4 top gear.
    int GetShiftRating() const { return m_shiftRating; }

    void UpdateDriftPoints(int dtMs, bool rewinding);
    void RecomputeDriftPoints();
    // Codes outside the award table give nothing.
    void AwardRaceBonus(int code, bool earned);
    void UpdateRaceBonuses(int dtMs);
    void UpdateNearMisses();
    void UpdateNitroJump(int dtMs);
    bool AwardAfterDelay(int& timer, int delayMs, int stepMs, int eventCode, bool active, int arg);

    void TakeRabbit();
    void UpdateRabbitRace(int dtMs);

    bool IgnoresContactWith(CarPhysics* other) override { return IgnoresTrafficContact(other); }
    // An AI or remote car in the first 6000 ms after its nitro was set.
    bool IsNitroBurstRunning() const {
        return (m_controllerType == kAI || m_controllerType == kRemote) && m_nitroElapsed <= kNitroBurstMs;
    }
    bool IsNitroRamming(Car* other);
    bool IgnoresTrafficContact(CarPhysics* other);
    void SetBoost(int kind);
    void UpdateBoost(int dtMs);
    void StartNitroRecord(int timeLeftMs);
    void EndNitroRecord();
    void SetBonusNitro(int mark) { m_bonusNitro = static_cast<std::uint8_t>(mark); }

    bool IsAlongside(Car* other);
    float GetSteeringInput();
    bool ShouldShowDriftHint();
    void DebugPrint(int kind);
    static std::uint32_t BlendPaintPixel(std::uint32_t argb, const std::uint8_t weights[3],
                                         const std::uint8_t colours[6]);
    // False (out untouched) when the group or the record is not in the tables.
    bool ReadPaintRecord(int group, int index, PaintLayerRecord& out) const;
    // The decal group the paint applies: one past the groups gives 0, or -1
    // when there are none.
    void SetPaintIndex(int i);
    int GetPaintIndex() const { return m_paintIndex; }
    void ClearAwardFlags();
    void ClearSplits();
    void ClearRabbitState();

    static constexpr int kSplitCount = 10;
    static constexpr int kAwardCount = 27;
    static constexpr int kNearMissSlots = 10;
    static constexpr int kNitroBurstMs = 6000;

    // The track scene's flag: finished and stopped (racers other than the player).
    void SetStoppedAfterFinish() { m_stoppedAfterFinish = true; }
    bool IsStoppedAfterFinish() const { return m_stoppedAfterFinish; }
    bool IsRetired() const { return m_stoppedAfterFinish; }
    bool m_stoppedAfterFinish = false;
    std::uint8_t m_nitroBlocked = 0;
    std::uint8_t m_bonusNitro = 0;
    // The player's last take-down victim by pointer (its id: m_takedownVictim).
    RaceCar* m_lastTakedownVictim = nullptr;
    // The paint's raw 6-byte layer records and 4-byte group headers (first
    // record, record count, two bytes unused).
    std::vector<std::uint8_t> m_paintRecords;
    std::vector<std::uint8_t> m_decalGroups;

    // The distance still to drive to the end of the lap on the race spline,
    // as the spline tracking keeps it: of two racers on the same lap the one
    // with less is ahead.
    float GetRaceDistance() const { return GetTrackDistance(); }
    // HUD reads.
    int m_shiftState = 0;
    int m_driftCounter = 0;
    float m_warningTimer = 0.0f;
    // The race's score, the score still being counted, the bonus money and
    // the elimination flag.
    std::uint32_t m_score = 0;
    std::uint32_t m_pendingScore = 0;
    int m_bonusMoney = 0;
    bool m_eliminated = false;
    // The set-up record's level byte (0 to 3) that the engine sound reads.
    int m_setupLevel = 0;

    // -- crash, rewind and event shots --
    // The dynamics' velocity and the controls' output flags.
    void SetVelocity(const zorvex::core::vector3df& velocity) { m_localVelocity = velocity; }
    void ClearControlFlags() { m_inputFlags = 0; }
    // false ends a crash.
    void SetCrashed(bool crashed) { SetCrashMode(crashed); }
    // Set by a crash hard enough for the heavy crash sound.
    std::uint8_t m_heavyCrash = 0;
    // The running drift accumulator.
    float m_driftAccumulator = 0.0f;

    // -- rewind record --
    // Fills the record (all but its time, which the rewind manager writes).
    void StoreSnapshot(CarRewindState& record) const;
    // Puts the model between the earlier snapshot a and the later b for the
    // playback clock; stepMs is positive while time runs backwards.
    void ApplyInterpolatedSnapshot(const CarRewindState& a, const CarRewindState& b, int timeMs, int stepMs);
    // Undoes (stepMs > 0) or redoes (stepMs < 0) the effect and nitro events
    // the step passed over; events may be null.
    void ReplayRewindEvents(const RewindEventList* events, int stepMs);
    // Walks the record's fields in their order: io(carField) for the packed
    // ones, io(carField, recordMember) for the named ones, io.Box for the box.
    template <class Self, class Record, class Io>
    static void TransferSnapshot(Self& car, Record& record, Io& io);

    using CarBase::m_id;
};
