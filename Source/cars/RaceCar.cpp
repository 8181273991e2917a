/*
 * Builds a race or garage car, runs its frame, and puts it back on the track for a new race. The
 * constructor loads and paints the model before it groups the parts and adds the shadow, effects,
 * driver and tags. Update advances the clocks, driving and race rules, then UpdateSceneNode
 * settles visibility and detail level before posing what is drawn. ResetForRace goes through
 * ResetTrackState, which also picks the controller type and the nitro stock. The placement methods
 * at the end take a dummy node of the track and either hang the car under it or copy its place and
 * heading.
 */
#include "cars/RaceCar.h"

#include <cmath>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "Network/MpRaceManager.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/quaternion.h"
#include "cars/CarCounterSet.h"
#include "cars/GameResFileManager.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "ai/SplineManager.h"
#include "render/CarShadowSceneNode.h"
#include "render/RaceSceneManager.h"
#include "ui/QuadSceneNodes.h"
#include "world/GameScene.h"
#include "world/TrackScene.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/IImageLoader.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

// Must match the second dimension of m_nearMiss, since ResetTrackState clears that table with this
// bound.
constexpr int kTrafficCarSlots = 10;

Game* TheGame() { return Game::GetInstance(); }

// Gives 0 without a game, which callers cannot tell apart from race type 0.
int RaceType() {
    Game* game = TheGame();
    return game ? game->GetRaceType() : 0;
}

// The local player's active shop bonus when it applies to this race (a
// career race of a covered type), else -1.
int ActiveRaceBonus() {
    Game* game = TheGame();
    if (!game || !game->IsCareerRace()) return -1;
    SaveManager* saves = game->GetSaveManager();
    if (!saves) return -1;
    const PlayerProfile& profile = saves->GetProfile();
    return profile.IsBonusActiveForRaceType(game->GetRaceType()) ? profile.GetActiveBonus() : -1;
}

// Null outside multiplayer, and also when the active manager is not a race manager, so the pointer
// itself serves as the multiplayer test in this file.
MpRaceManager* RaceNetwork() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer() ? dynamic_cast<MpRaceManager*>(mp) : nullptr;
}

} // namespace

// ---- construction ---------------------------------------------------------------

RaceCar::RaceCar(int modelIndex, const RaceCarSetup& setup, int driverIndex, GameScene* scene, int racerIndex,
                 int controllerType)
    : Car(0, modelIndex, scene, racerIndex, controllerType, setup[kUpgradeLevel]),
      m_setup(setup),
      m_modelIndex(modelIndex),
      m_driverIndex(driverIndex) {
    // Lowered while the model and paint are being set up, and raised again once the colours are in
    // place.
    GameResFileManager::SetCarReady(false);
    AIDriver::Attach(this);
    AIDriver::Reset(true);

    // The false makes the pointer adopt the loader's creation reference instead of adding a second
    // one, which would never be released.
    m_tgaLoader = boost::intrusive_ptr<zorvex::video::IImageLoader>(zorvex::video::createImageLoaderTGA(), false);
    LoadModel(modelIndex);
    SetupPaint(racerIndex);

    // Colour 255 asks for a random row, and the drawn row is written back to m_setup so later
    // readers see the real colour. With 5 colour rows and a draw of 13 the car gets row 3.
    if (m_setup[kColourIndex] == 255) {
        CarDataFile* cars = TheGame() ? TheGame()->GetCarData() : nullptr;
        int count = cars ? cars->GetCarValue(modelIndex, kColourCountColumn) : 0;
        const int r = IsMultiplayerGame() ? Random2() : Random();
        // A row without a colour count gives row 0 (there is nothing to draw from).
        m_setup[kColourIndex] = static_cast<std::uint8_t>(count != 0 ? r % count : 0);
    }
    SetColours(m_setup[kColourIndex]);
    GameResFileManager::SetCarReady(true);

    GroupParts();

    m_shadow = new CarShadowSceneNode(1.4f, 3.3f, false);
    if (m_sceneNode) m_sceneNode->addChild(m_shadow);
    m_shadow->drop();
    m_shadowVisible = true;

    ApplySpecularColor();
    CreateEffects();
    // The effects start at zero intensity, so this has to follow CreateEffects.
    for (int i = 0; i < kEffectSlots; ++i) ScaleEffectRates(i, 0.0f);
    CreateWheelTrails();

    m_kind = RewindEntity::kEventReplay;
    Register();

    // A negative grace time already counts as over, so a new car has no grace period.
    m_rewindGraceTime = -1;
    if (m_sceneNode) m_sceneNode->setVisible(true);

    m_driftMultiplierBase = 1;
    // Bonus 8 raises the base multiplier from 1 to 2. The running multiplier is copied from the
    // base below, so the base must be settled first.
    if (m_setup[kIsLocalPlayer] && ActiveRaceBonus() == 8) m_driftMultiplierBase = 2;
    m_driftTotal = 0;
    m_driftChainPoints = 0;
    m_driftMultiplier = m_driftMultiplierBase;
    m_driftChainTime = 0.0f;
    m_finishPending = false;
    m_raceTimer.Reset();

    AttachDriver(driverIndex);
    m_landingSparkTime = -1;
    CreateOverheadTags();
}

RaceCar::~RaceCar() {
    if (m_sceneNode) m_sceneNode->setVisible(false);
    // Only a registered car has an id of 0 or more. It leaves the rewind manager before its
    // effects and nodes are torn down.
    if (GetRewindId() >= 0 && RewindManager::Peek()) Unregister(false);
    ReleaseBodyTexture();
    DestroyEffects();
    // The part pointers are only cleared here; the nodes themselves go with the body node and the
    // root.
    for (ISceneNode*& part : m_parts) part = nullptr;
    if (m_driver) m_driver->remove();
    m_driver = nullptr;
    if (m_bodyNode) m_bodyNode->remove();
    m_bodyNode = nullptr;
    if (m_shadow) m_shadow->remove();
    m_shadow = nullptr;
    if (m_sceneNode) {
        // remove takes the root out of its parent, and drop then gives back the reference the car
        // itself held.
        m_sceneNode->remove();
        m_sceneNode->drop();
        m_sceneNode = nullptr;
    }
}

bool RaceCar::IsMultiplayerGame() const { return RaceNetwork() != nullptr; }

// The car keeps one reference to its root for its whole life (the creation
// reference), so that the root outlives a scene graph cleared before the car.
void RaceCar::MakeEmptyRoot() {
    auto* root = new zorvex::scene::CEmptySceneNode();
    if (ISceneNode* parent = NormalParent()) parent->addChild(root);
    m_sceneNode = root;
}

// ---- per frame ---------------------------------------------------------------------

void RaceCar::Update(int dtMs) {
    // The clock, drift points and rewind grace also run for display cars, because they come before
    // the early return.
    m_raceTimer.Advance(dtMs);
    UpdateDriftPoints(dtMs, 0);
    m_rewindGraceTime -= dtMs;
    if (IsDisplayCar()) return;
    Car::Update(dtMs);
    // Presentation cars get the base update but none of the racing rules below.
    if (m_controllerType == kPresentation) return;
    // The clocks since the last car contact and of the no-contact spell.
    m_lastContactTime += dtMs;
    m_noContactClock += dtMs;
    if (m_nitroCooldown > 0) m_nitroCooldown = std::max(0, m_nitroCooldown - dtMs);
    m_touchedByPlayer = false;
    const bool local = IsLocalPlayer();
    if (IsCrashed())
        StepWhileCrashed(dtMs, local);
    else
        Step(dtMs, local);
    // Setting the time to 0 on expiry makes the test above fail next frame, so EndNitroRecord runs
    // once per nitro.
    if (local && m_nitroTimeLeft > 0) {
        m_nitroTimeLeft -= dtMs;
        if (m_nitroTimeLeft <= 0) {
            m_nitroTimeLeft = 0;
            EndNitroRecord();
        }
    }
    UpdateWheelVisuals();
    if (MpRaceManager* mp = RaceNetwork()) {
        // Another player's wheels are spun from the velocity the network reports. At 0.05 units a
        // millisecond the rate is -1800; a respawn jump counts as zero speed and stops them.
        if (!local && mp->MP_IsPlayerActive(GetId())) {
            vector3df velocity = mp->MP_GetVelocity(GetId());
            // A jump longer than 0.18 units a millisecond is a respawn.
            if (velocity.getLength() > 0.18f) velocity = vector3df();
            const float rate = -36000.0f * velocity.getLength();
            SetWheelSpinRates(rate, rate);
        }
    }
    UpdateRaceBonuses(dtMs);
    UpdateBoost(dtMs);
    UpdateRabbitRace(dtMs);
    if (RaceType() == ERACETYPE_DRAG) UpdateDragShift(dtMs);
    UpdateOverheadTags();
}

void RaceCar::UpdateSceneNode(int dtMs) {
    Car::UpdateSceneNode(dtMs);
    bool visible = true;
    Game* game = TheGame();
    StateManager* states = StateManager::Peek();
    // View culling applies on the race drive screen alone; on other screens the car starts out
    // visible. Without a camera manager it counts as out of view.
    if (states && states->GetCurrentScreenId() == screenid::kRaceDrive) {
        CameraManager* cameras = game ? game->GetCameraManager() : nullptr;
        visible = cameras && cameras->IsBoxInView(GetBox().GetBoundingBox());
    }
    // The second respawn timer starts when the car is in view and that timer is not yet running.
    // The test precedes the m_hidden check, so a hidden car can start it too.
    if (visible && m_respawnTimer > 0.0f && m_respawnTimer2 < 0.0f) m_respawnTimer2 = 0.1f;
    if (m_hidden) visible = false;
    // In multiplayer a car whose race is over disappears, unless it is out of the race.
    if (IsMultiplayerGame() && IsRaceOver() && !IsOutOfRace()) visible = false;
    // Stored before the detail level is chosen, so a car in view but too far to draw (level -1)
    // still counts as on screen.
    m_onScreen = visible;
    if (visible) {
        SelectLod();
        if (m_lodLevel == -1) visible = false;
    } else {
        m_lodLevel = -1;
    }
    // Effects, trails, flames and the pose are updated for unseen cars as well; lights, morph
    // weights and tint are skipped for them.
    UpdateEffects(dtMs);
    UpdateWheelTrails(dtMs);
    UpdateNitroFlames(dtMs);
    if (visible) {
        UpdateLights();
        UpdateMorphWeights();
    }
    UpdatePose(dtMs);
    if (visible) UpdateBodyTint();
}

// No frame is applied here; the result just tells whether this is the local player's car.
bool RaceCar::ApplyReplayFrames(int /*dtMs*/) { return IsLocalPlayer(); }

// ---- resets ----------------------------------------------------------------------------

void RaceCar::ResetTrackState() {
    SetRaceOver(false);
    if (m_sceneNode) m_sceneNode->setVisible(true);
    AIDriver::Reset(true);
    // -1 marks both places as not yet known.
    m_racePosition = m_previousRacePosition = -1;
    m_finishTime = m_finishPosition = 0;
    m_finished = false;
    // A car that finished and stopped in the last run is in the race again.
    m_stoppedAfterFinish = false;
    m_outOfRace = false;
    m_shiftRating = 4;
    m_hidden = false;
    m_aiStopTime = 0;
    for (std::int32_t& word : m_snapshotWords) word = 0;
    m_lapAtLastSpeedCheck = 0;
    m_nitroAtTakeoff = m_nitroJumpAwarded = 0;
    m_boostState = 0;
    m_boostTimeLeft = -1;
    m_boostFlag = 0;
    SetSpline(0, false);
    m_nitroValueOverride = -1;
    for (int i = 0; i < kTrafficCarSlots; ++i)
        for (auto& flags : m_nearMiss) flags[i] = 0;
    if (m_counters) m_counters->Reset();

    const bool local = IsLocalPlayer();
    // In multiplayer every car but the local one is remote, except that the server drives racers
    // with no device (index below 0) as AI.
    int type = kAI;
    if (local) {
        type = kPlayer;
    } else if (IsMultiplayerGame()) {
        MpManager* mp = MpManager::GetInstance();
        type = kRemote;
        if (mp->IsServer() && mp->MP_GetDeviceIndexForPlayer(GetId()) < 0) type = kAI;
    }
    SetControllerType(type);

    // One past kNitroBurstMs (6000), so IsNitroBurstRunning is false until nitro is set again.
    m_nitroElapsed = 6001;
    m_nitroTimeLeft = -1;
    if (local) {
        m_positionSoundTimer = 0;
        m_crashSoundTimer = 0;
    }
    const int raceType = RaceType();
    m_nitroCharges = raceType == ERACETYPE_DRAG ? 1 : raceType == ERACETYPE_RABBIT ? 4 : 2;
    m_nitroFired = 0;
    if (local) {
        // Bonuses change the stock chosen above: in a rabbit race bonus 7 turns 4 charges into 8
        // and bonus 6 gives 5. Bonuses 9 and 10 trade a charge against rewinds: one less with 4
        // rewinds, or one more with 2.
        switch (ActiveRaceBonus()) {
        case 5: m_nitroCharges = 0; break;
        case 7: m_nitroCharges *= 2; break;
        case 6: m_nitroCharges += 1; break;
        case 9:
            m_nitroCharges -= 1;
            RewindManager::GetInstance()->SetRewindsPerRace(4);
            break;
        case 10:
            m_nitroCharges += 1;
            RewindManager::GetInstance()->SetRewindsPerRace(2);
            break;
        default: break;
        }
    }
    Car::ResetTrackState();
}

void RaceCar::ResetForRace(int gridSlot) {
    // A slot outside 0 to 9 keeps the previous one, so a caller can reset the car without moving
    // its grid place.
    if (gridSlot >= 0 && gridSlot <= 9) m_gridSlot = gridSlot;
    ResetTrackState();
    ResetPhysics();
    ResetDamageLevels();
    SetPathNode(-1);
    Game* game = TheGame();
    TrackList* tracks = game ? game->GetTrackList() : nullptr;
    // A non-zero column value starts the race on lap 0, so the first crossing of the line opens
    // lap 1. Without a track list the race starts on lap 1.
    const bool fromZero = tracks && game && tracks->GetValue(game->GetSelectedTrack(), kStartLapColumn) != 0;
    SetLap(fromZero ? 0 : 1);
    // A car put back to its race start starts its race clock over: a
    // restarted race is not timed from the attempt before it.
    m_raceTimer.Reset();
}

void RaceCar::SetLap(int lap) {
    Car::SetLap(lap);
    // Only the lap clock restarts; the race clock runs on across laps.
    m_raceTimer.lapTime = 0;
}

// ---- grid and end placement ---------------------------------------------------------

ISceneNode* RaceCar::NormalParent() const {
    RaceSceneManager* scenes = GetRaceSceneManager();
    if (!scenes) return nullptr;
    // Falls through to the scene root when the player group does not exist.
    if (m_setup[kIsLocalPlayer]) {
        if (ISceneNode* group = reinterpret_cast<ISceneNode*>(scenes->GetExemptNode())) return group;
    }
    return scenes->getRootSceneNode();
}

namespace {

TrackScene* Track(GameScene* scene) { return dynamic_cast<TrackScene*>(scene); }

// Null for a scene that is not a track, or for a slot the track has no dummy for; callers then
// leave the car's place as it is.
ISceneNode* GridNode(GameScene* scene, int slot) {
    TrackScene* track = Track(scene);
    if (!track || slot < 0 || slot >= track->GetGridDummyCount()) return nullptr;
    return track->GetGridDummy(slot);
}

} // namespace

void RaceCar::AttachToGridSlot(bool toGridSlot) {
    if (!m_sceneNode) return;
    ISceneNode* parent = toGridSlot ? GridNode(m_scene, m_gridSlot) : NormalParent();
    if (parent && parent != m_sceneNode->getParent()) {
        // The extra reference keeps the root alive between leaving the old parent and joining the
        // new one.
        m_sceneNode->grab();
        m_sceneNode->remove();
        parent->addChild(m_sceneNode);
        m_sceneNode->drop();
    }
    // Zero is relative to the parent, so under a grid dummy the car sits exactly on it. This
    // happens even when the parent did not change.
    m_sceneNode->setPosition(vector3df(0.0f, 0.0f, 0.0f));
}

// Copies the dummy's place without reparenting the car. Unlike PlaceAtGridSlot it does not look up
// the nearest path node.
void RaceCar::PlaceOnGridSlotNode() {
    ISceneNode* node = GridNode(m_scene, m_gridSlot);
    if (!node) return;
    SetPosition(node->getAbsolutePosition());
    m_rotation = vector3df();
    SetOrientation(node->getRotation());
}

void RaceCar::PlaceAtNode(ISceneNode* node) {
    if (!node) return;
    node->setVisible(false);
    // The absolute transformation is refreshed first, because the position and heading below are
    // both read from it.
    node->updateAbsolutePosition(false);
    const vector3df position = node->getAbsoluteTransformation().getTranslation();
    // The heading is the angle of the node's x axis in the ground plane,
    // measured the way a car's yaw turns (from +x towards -z): a car placed
    // with it faces along the node's z axis, as it does while it rides the
    // node with no turn of its own (the start camera carries the cars on
    // their grid places so).
    vector3df axis(1.0f, 0.0f, 0.0f);
    node->getAbsoluteTransformation().rotateVect(axis);
    // An x axis turned to (0, 0, -1) gives 90 degrees. One turned to (0, 0, 1) gives -90, which
    // the next step wraps to 270, so the heading stays within one positive turn.
    double degrees = std::atan2(-static_cast<double>(axis.Z), static_cast<double>(axis.X)) * 180.0 / 3.14159265358979;
    if (degrees < 0.0) degrees += 360.0;
    const float heading = static_cast<float>(degrees * 3.14159265358979 / 180.0);
    PlaceAt(position, vector3df(0.0f, heading, 0.0f), false, true);
    SplineManager* splines = SplineManager::Peek();
    const Spline* spline = splines ? splines->GetSpline(m_splineIndex) : nullptr;
    // The path node is matched to the new position so that spline tracking resumes from there; a
    // missing or empty spline has no node to find.
    if (spline && spline->nodeCount > 0)
        SetPathNode(splines->FindNearestNode(m_splineIndex, position));
}

void RaceCar::PlaceAtGridSlot() { PlaceAtNode(GridNode(m_scene, m_gridSlot)); }

// An index without an end dummy leaves the car where it is.
void RaceCar::PlaceAtEndNode(int index) {
    TrackScene* track = Track(m_scene);
    if (track && index >= 0 && index < track->GetEndDummyCount()) PlaceAtNode(track->GetEndDummy(index));
}

void RaceCar::PlaceAtTutorialDummy(int index) {
    TrackScene* track = Track(m_scene);
    if (track && index >= 0 && index < track->GetTutorialDummyCount()) PlaceAtNode(track->GetTutorialDummy(index));
}
