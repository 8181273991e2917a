/*
 * Runs a race track's world: it owns the racers, steps them each frame, ranks them, and takes
 * everything down in the destructor. Update passes the frame to UpdateWorld, which runs the AI and
 * car updates, then the physics step, then ResolveContacts and UpdateCars, so contacts are judged
 * on moved cars and the ranking follows the contacts. Racers stand in both m_vRacers, whose order
 * gives the racer index, and m_vAllCars, which the per-car passes walk. The failed-drift indicator
 * is a separate path: showing or hiding it records a rewind event that OnRewindStep later undoes
 * or redoes.
 */
#include "world/TrackScene.h"

#include <algorithm>
#include <cmath>

#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/Game.h"
#include "application/ScreenIds.h"
#include "application/GameUtils.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "objects/LevelObjectContainer.h"
#include "objects/DestructibleObject.h"
#include "ai/SplineManager.h"
#include "render/RaceSceneManager.h"
#include "sound/EngineSound.h"
#include "sound/SoundManager.h"
#include "states/AchievementPopup.h"
#include "states/GameState.h"
#include "states/States.h"
#include "ui/hud/Hud.h"
#include "world/AnimationEvents.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/RaceWorld.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/core/zorvexMath.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/scene/ITimelineController.h"

int g_nLoadedTrack = 0;
int g_nMpAIClock = 0;
// Counts only in multiplayer frames in which some AI car is in nitro group 2, and goes back to 0
// when a permission is given.
int g_nNitroPermissionClock = 0;
int g_trackElapsedMs = 0;

namespace {

constexpr int kNitroPermissionIntervalMs = 20000;

bool IsMultiplayerGame() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

bool IsMultiplayerServer() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer() && mp->IsServer();
}

int RaceType() {
    Game* game = Game::GetInstance();
    return game ? game->GetRaceType() : 0;
}

int CurrentScreenId() {
    StateManager* states = StateManager::Peek();
    return states ? states->GetCurrentScreenId() : -1;
}

zorvex::scene::ITimelineController* Timeline(zorvex::collada::ISceneNodeAnimator* animator) {
    return animator ? animator->getTimeController() : nullptr;
}

// A node the scene graph holds is taken out of it; one the load built but
// had not attached yet still carries the scene's own reference.
void RemoveNode(zorvex::scene::ISceneNode*& node) {
    if (node && node->getParent())
        node->remove();
    else if (node)
        node->drop();
    node = nullptr;
}

} // namespace

TrackScene::TrackScene(int trackId, bool reverse) : GameScene("TRACK_SCENE") {
    g_nLoadedTrack = trackId;
    m_bReverse = reverse ? 1 : 0;
    for (int i = 0; i < kMaxRacers; ++i) m_anSkidSound[i] = m_anSurfaceSound[i] = m_anImpactEvent[i] = -1;
    if (RaceSceneManager* scenes = GetRaceSceneManager()) scenes->SetTrackSetting(trackId == 1 ? 0.7f : -1.0f);
}

TrackScene::~TrackScene() {
    // Car sounds are stopped first, while the cars still exist; the sounds themselves are unloaded
    // near the end.
    if (m_pEngineSounds) StopAllCarSounds();
    if (LevelObjectContainer* objects = LevelObjectContainer::Peek()) objects->DeleteAllInstances();
    DestroyCollisionManager();
    if (m_pCollisionScene) {
        m_pCollisionScene->drop();
        m_pCollisionScene = nullptr;
    }
    if (SplineManager* splines = SplineManager::Peek()) splines->Clear();
    if (TrafficManager* traffic = TrafficManager::Peek()) traffic->Clear();

    DestroyLoadGroups();
    RemoveNode(m_pLowRoad);
    RemoveNode(m_pSkybox);
    // Must come before RemoveNode(m_pExtraScene), which nulls the pointer this block tests and
    // calls. The same order holds for the failed-drift animator and its node below.
    if (m_pExtraScene && m_pAnimator && !m_bAnimatorAttached) {
        m_pExtraScene->removeAnimator(m_pAnimator);
        m_pAnimator->drop();
        m_pAnimator = nullptr;
    }
    RemoveNode(m_pExtraScene);
    if (m_pFailedDriftAnim) {
        if (m_pFailedDrift) m_pFailedDrift->removeAnimator(m_pFailedDriftAnim);
        m_pFailedDriftAnim->drop();
        m_pFailedDriftAnim = nullptr;
    }
    RemoveNode(m_pFailedDrift);
    RemoveNode(m_pSunGlare);
    RemoveNode(m_pBillboards);

    // m_vRacers owns the racers. The ranking and m_vAllCars hold the same pointers without owning
    // them, so they are only emptied, which keeps deleted cars from being reached through them.
    for (RaceCar* car : m_vRacers) delete car;
    m_vRacers.clear();
    m_vRanking.clear();
    m_vAllCars.clear();
    DestroyTrails();

    if (GetRewindId() >= 0 && RewindManager::Peek()) Unregister(false);

    Game* game = Game::GetInstance();
    if (game) DeleteRaceObjects(*game);
    Hud::Instance(true);
    AchievementPopup::Release();
    if (game) {
        if (zorvex::scene::ISceneNode* arrow = game->GetArrowNode()) {
            arrow->remove();
            game->SetArrowNode(nullptr);
        }
    }
    m_nOverRevFlag = 0;
    for (CarCrashingObjectSlot*& slot : m_apCrashSlots) {
        delete slot;
        slot = nullptr;
    }
    if (SoundManager* sound = SoundManager::Peek()) sound->UnloadAllSounds(1.0f);
    UnmountArchive();
    // A main scene built but not attached yet (a load left early).
    if (m_pRoot && !m_pRoot->getParent()) RemoveNode(m_pRoot);
}

// ---- lookups --------------------------------------------------------------------------

RaceCar* TrackScene::GetCar(int index) {
    if (index < 0 || index >= GetRacerCount()) return nullptr;
    return m_vRacers[static_cast<std::size_t>(index)];
}

// The id is compared with the car's current race position, so after UpdateRacePositions the same
// id can give another car. The first match in racer order wins.
RaceCar* TrackScene::GetCarById(int id) {
    for (RaceCar* car : m_vRacers)
        if (car && car->GetRacePosition() == id) return car;
    return nullptr;
}

int TrackScene::GetRacerIndex(const RaceCar* car) const {
    const auto found = std::find(m_vRacers.begin(), m_vRacers.end(), car);
    // The test for a null car matters because the list may hold null entries, which std::find
    // would match.
    return found == m_vRacers.end() || !car ? -1 : static_cast<int>(found - m_vRacers.begin());
}

int TrackScene::GetRaceOverCount() const {
    int count = 0;
    for (RaceCar* car : m_vRacers) count += car && car->IsRaceOver() ? 1 : 0;
    return count;
}

// Places are handed out from the back: with 6 racers the first to drop out gets 6, and a car with
// two others already out gets 4. The car itself is not counted, so the result is the same before
// and after its own drop-out flag is set.
int TrackScene::GetDropOutPlace(const RaceCar* car) const {
    int droppedBefore = 0;
    for (RaceCar* other : m_vRacers)
        if (other && other != car && other->HasDroppedOut()) ++droppedBefore;
    return GetRacerCount() - droppedBefore;
}

// Both lists must get the car: m_vRacers makes it reachable by index and has it deleted at the
// end, m_vAllCars has it updated and tested for contacts.
void TrackScene::AddRacer(RaceCar* car) {
    m_vRacers.push_back(car);
    m_vAllCars.push_back(car);
}

void TrackScene::SetDummyRootActive(bool active) {
    if (m_pExtraScene) m_pExtraScene->setActive(active);
}

// Either of the two state flags rules sliding out, whatever the angle. Otherwise a drift angle of
// 5 or more to either side is enough, or a slide value above 50.
bool TrackScene::IsCarSliding(const RaceCar* car) {
    if (!car) return false;
    if (car->GetStateFlags() & (0x800000u | 0x1000000u)) return false;
    return std::fabs(car->GetDriftAngle()) >= 5.0f || car->GetSlideValue() > 50.0f;
}

void TrackScene::DestroyCollisionManager() { delete CollisionManager::GetInstance(); }

// ---- failed-drift indicator ---------------------------------------------------------------

void TrackScene::RecordFailedDriftEvent(int value) {
    RewindManager* rewind = RewindManager::Peek();
    if (!rewind) return;
    RewindEvent ev;
    ev.Code() = value;
    ev.EntityId() = GetRewindId();
    rewind->RecordEvent(&ev, GetKind());
}

void TrackScene::ShowFailedDrift(bool show) {
    if (!show) {
        if (m_pFailedDrift) m_pFailedDrift->setActive(false);
        RecordFailedDriftEvent(1);
        return;
    }
    if (m_pFailedDrift) m_pFailedDrift->setActive(true);
    AnimatedObject::PlayAnimationByIndex(m_pFailedDriftAnim, 0, false);
    const RaceCar* local = GetCar(GetLocalRacerIndex());
    const float kmh = local ? std::fabs(local->GetSpeedKmh()) : 0.0f;
    // Maps speed to playback scale: up to 50 km/h gives 1, 140 km/h gives 1 + 90 / 180 = 1.5, and
    // 230 km/h or more is held at 2.
    const float over = std::max(0.0f, kmh - 50.0f) / 180.0f;
    if (zorvex::scene::ITimelineController* timeline = Timeline(m_pFailedDriftAnim))
        timeline->setScale(over >= 1.0f ? 2.0f : 1.0f + over);
    RecordFailedDriftEvent(0);
}

// Starts clip 0 and parks it on its first or last frame. The clip is chosen before its bounds are
// read, so that they belong to it, and scale 0 stops it from running by itself: during a rewind
// only the jumps in OnRewindStep move it.
void TrackScene::RestartFailedDriftClip(bool atLastFrame) {
    zorvex::scene::ITimelineController* timeline = Timeline(m_pFailedDriftAnim);
    AnimatedObject::PlayAnimationByIndex(m_pFailedDriftAnim, 0, false);
    if (!timeline) return;
    const int frame = atLastFrame ? timeline->getCurrentClipEnd() : timeline->getCurrentClipStart();
    timeline->jumpTo(frame);
    m_nFailedDriftTime = GetTimeMs();
    timeline->setScale(0.0f);
}

void TrackScene::OnRewindStep(const RewindEventList* events, int delta) {
    RewindManager* rewind = RewindManager::Peek();
    const float scale = rewind ? rewind->GetTimeScale() : 1.0f;
    // The animation clock moves with the frame time scaled by the rewind speed, or unscaled when
    // there is no rewind manager.
    m_nFailedDriftTime += static_cast<int>(static_cast<float>(GetGameFrameTime()) * scale);
    if (m_pFailedDrift) m_pFailedDrift->onAnimate(static_cast<zorvex::u32>(m_nFailedDriftTime));
    if (zorvex::scene::ITimelineController* timeline = Timeline(m_pFailedDriftAnim)) {
        const int first = timeline->getCurrentClipStart();
        const int last = timeline->getCurrentClipEnd();
        const int now = timeline->getCurrentTime();
        // A positive delta steps back: from 500 a delta of 40 jumps to 460 and a delta of -40 to
        // 540, each held within the clip's bounds.
        if (delta > 0 && now != first) timeline->jumpTo(std::max(first, now - delta));
        if (delta < 0 && now != last) timeline->jumpTo(std::min(last, now - delta));
    }
    if (!events) return;
    for (const RewindEvent* ev : *events) {
        if (!ev || ev->EntityId() != GetRewindId()) continue;
        const int value = ev->words[1];
        // Stepping back undoes the event, stepping forward redoes it.
        const bool show = delta > 0 ? value == 1 : value == 0;
        if (m_pFailedDrift) m_pFailedDrift->setActive(show);
        // An indicator that reappears while stepping back starts at the clip's last frame, since
        // it will now be run toward its start; stepping forward starts it at the first.
        if (show) RestartFailedDriftClip(delta > 0);
    }
}

// Freezes the clip at the frame it has reached and takes that time as the clock OnRewindStep goes
// on from. Without a timeline the clock starts at 0.
void TrackScene::OnRewindStart() {
    zorvex::scene::ITimelineController* timeline = Timeline(m_pFailedDriftAnim);
    if (!timeline) {
        m_nFailedDriftTime = 0;
        return;
    }
    m_nFailedDriftTime = timeline->getCurrentTime();
    timeline->jumpTo(timeline->getCurrentTime());
    timeline->setScale(0.0f);
}

// Playback goes on from the frame the rewind ended on, at scale 1, undoing the zero scale set by
// OnRewindStart.
void TrackScene::OnRewindEnd() {
    zorvex::scene::ITimelineController* timeline = Timeline(m_pFailedDriftAnim);
    if (!timeline) return;
    timeline->jumpTo(timeline->getCurrentTime());
    timeline->setScale(1.0f);
}

// ---- world update ------------------------------------------------------------------------

void TrackScene::Update(int dtMs) {
    // A frozen scene still refreshes the racers' scene nodes, but no clock, AI, physics or ranking
    // moves.
    if (m_bFrozen) {
        for (RaceCar* car : m_vRacers)
            if (car) car->UpdateSceneNode(dtMs);
        return;
    }
    if (!m_bNoSunGlare && m_pSunGlare) {
        CameraManager* cameras = GetCameraManager();
        zorvex::scene::ICameraSceneNode* camera = cameras ? cameras->GetCameraNode() : nullptr;
        CollisionManager* collision = CollisionManager::GetInstance();
        if (camera) {
            // The glare is hidden when the line from the camera to the sun meets low-detail
            // collision geometry. Without a collision manager nothing can block it, so it shows.
            const bool blocked = collision && collision->HitsLowLod(camera->getAbsolutePosition(), m_vSunPosition);
            m_pSunGlare->setVisible(!blocked);
        }
    }
    // Only the cars' own update and body sync get the divided time; the other steps get the full
    // frame. With 33 ms and a divisor of 2 the cars get 16 ms, and a divisor of 0 holds them at 0
    // ms instead of dividing by zero.
    const int carDt = m_nUpdateDivisor != 0 ? dtMs / m_nUpdateDivisor : 0;
    UpdateWorld(dtMs, carDt);
}

void TrackScene::UpdateWorld(int dtMs, int carDtMs) {
    const bool multiplayer = IsMultiplayerGame();
    const bool server = IsMultiplayerServer();
    const int raceType = RaceType();
    g_trackElapsedMs += dtMs;

    // Slipstream: each car drafts behind the cars after it.
    for (std::size_t i = 0; i < m_vAllCars.size(); ++i) {
        Car* car = m_vAllCars[i];
        if (!car || car->IsRaceOver()) continue;
        car->m_slipstream = 0.0f;
        for (std::size_t j = i + 1; j < m_vAllCars.size(); ++j)
            if (m_vAllCars[j]) car->UpdateSlipstream(*m_vAllCars[j]);
    }
    // Runs ahead of the AI driver updates below, so that they see this frame's permissions.
    if (raceType == ERACETYPE_NORMAL) UpdateAINitroPermission(dtMs);
    if (multiplayer) g_nMpAIClock += dtMs;
    // A negative drag clock stays where it is; it counts only once other code has set it to 0 or
    // more.
    if (raceType == ERACETYPE_DRAG && g_dragRaceClockMs >= 0) g_dragRaceClockMs += dtMs;

    const int racerCount = GetRacerCount();
    RaceCar* lead = GetCar(0);
    if (lead && lead->IsControllerType(Car::kAI)) {
        lead->GetAIDriver()->Update(dtMs);
    } else if (RaceCar* local = GetCar(GetLocalRacerIndex())) {
        const int localIndex = GetLocalRacerIndex();
        if (raceType == ERACETYPE_DRAG) {
            local->SwitchSpline(local->GetDragLaneSplineIndex());
            if (server) {
                // The player count the start of loading sent to every machine.
                const int players =
                    std::min(racerCount, static_cast<int>(MpManager::GetInstance()->m_raceSettings[MpRaceManager::kSettingPlayers]));
                for (int i = 0; i < players; ++i)
                    if (i != localIndex && GetCar(i)) GetCar(i)->SwitchSpline(GetCar(i)->GetDragLaneSplineIndex());
            }
            // The steering help is 0.3 of the angle to the target, cut further once the car is 1.5
            // or more off its line: an angle of 10 gives 3 near the line and 3 × 0.35 = 1.05 away
            // from it.
            float assist = local->GetAngleToTarget() * 0.3f;
            if (std::fabs(local->GetLateralOffset()) >= 1.5f) assist *= 0.35f;
            local->SetAiSteering(assist);
        } else if (SplineManager* splines = SplineManager::Peek()) {
            local->SetLaneOffset(
                splines->GetSignedDistance(local->GetSplineIndex(), local->GetCurrentPathNode(), local->GetPosition()));
        }
    }
    if (!multiplayer) {
        // Starts at 1 because an AI car at index 0 has already had its update above.
        for (int i = 1; i < racerCount; ++i)
            if (RaceCar* car = GetCar(i)) car->GetAIDriver()->Update(dtMs);
    } else if (server) {
        for (RaceCar* car : m_vRacers)
            if (car && car->IsAIControlled()) car->GetAIDriver()->Update(dtMs);
    }

    const int screen = CurrentScreenId();
    // Outside the ceremony screens, a finished car that has come to rest is marked as stopped, and
    // ResolveContacts then leaves it out. The local player's car is not marked here, nor is one
    // out of a multiplayer race.
    if (screen < screenid::kCeremonyWin || screen > screenid::kCeremonyPlacedReversed) {
        for (RaceCar* car : m_vRacers) {
            if (!car || !car->HasFinished() || !zorvex::core::isNearZero(car->GetSpeedKmh(), 0.000001f)) continue;
            if (car->IsLocalPlayer() || (multiplayer && car->IsOutOfRace())) continue;
            car->SetStoppedAfterFinish();
        }
    }
    for (CarCrashingObjectSlot* slot : m_apCrashSlots)
        if (slot) slot->UpdateFromNode();

    for (Car* car : m_vAllCars) {
        if (!car || (multiplayer && car->IsRaceOver())) continue;
        // Has to be stored before Update, which may move the car.
        car->SetPreviousPosition(car->GetPosition());
        car->Update(carDtMs);
    }
    // A pass of its own, so that every car has finished its update before any body is synced, and
    // all bodies are in place before the physics step.
    for (Car* car : m_vAllCars)
        if (car) car->SyncCollisionBody(carDtMs);
    // The physics world takes seconds: 33 ms becomes 0.033.
    if (PhysWorld* world = PhysWorld::GetInstance()) world->Step(static_cast<float>(dtMs) / 1000.0f);
    ResolveContacts();
    if (TrafficManager* traffic = TrafficManager::Peek()) traffic->Update(dtMs);
    UpdateCars(dtMs);

    Game* game = Game::GetInstance();
    const bool halted = game && game->IsRaceHalted();
    for (Car* car : m_vAllCars) {
        if (!car || car->IsRaceOver()) continue;
        if (halted)
            car->ClearHitZoneFlags();
        else
            car->PostStep(dtMs);
    }
}

// Tests each pair of cars once, using a byte of flags per car so that the state queries are not
// repeated for every pair. The first contact of the frame starts the scan over once; the single
// restart bounds the work and keeps the loop from running forever on cars that stay in touch.
void TrackScene::ResolveContacts() {
    const auto takesPart = [](Car* car) {
        if (!car || car->IsRaceOver() || car->GetDamageState() != 0 || car->GetNoContactTime() > 0 || !car->IsVisible())
            return false;
        if (car->IsTrafficCar()) return true;
        // The cast relies on every car in m_vAllCars that is not a traffic car being a RaceCar.
        return !static_cast<const RaceCar*>(car)->IsStoppedAfterFinish();
    };
    const std::size_t n = m_vAllCars.size();
    // Per car: takes part (bit 0), traffic car (bit 1), has a level of detail (bit 2).
    m_vContactKinds.resize(n);
    const auto classify = [&] {
        for (std::size_t i = 0; i < n; ++i) {
            Car* car = m_vAllCars[i];
            std::uint8_t kind = takesPart(car) ? 1 : 0;
            if (kind && car->IsTrafficCar()) kind |= 2;
            if (kind && car->GetLodLevel() >= 0) kind |= 4;
            m_vContactKinds[i] = kind;
        }
    };
    classify();
    bool restarted = false;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t a = m_vContactKinds[i];
        if (!(a & 1)) continue;
        for (std::size_t j = i + 1; j < n; ++j) {
            const std::uint8_t b = m_vContactKinds[j];
            if (!(b & 1)) continue;
            const bool racers = !((a | b) & 2);
            // Damaged cars never take part, so a pair with a traffic car needs
            // only one car (racer or traffic) with a level of detail.
            if (!racers && !((a | b) & 4)) continue;
            // The contact call stands left of the ||, so contacts after the restart are still
            // handled; they just do not start another scan.
            if (!Car::HandleCarContact(m_vAllCars[i], m_vAllCars[j]) || restarted) continue;
            // The first contact of the frame scans again from the first car.
            restarted = true;
            // Handling a contact can change what the flags were built from, such as the damage
            // state, so they are rebuilt before the new scan.
            classify();
            // The loop's ++i wraps this largest value round to 0, so the scan resumes with the
            // first car.
            i = static_cast<std::size_t>(-1);
            break;
        }
    }
}

// Track positions are refreshed for all cars before the ranking, and the ranking is done before
// the scene nodes and the audio are updated.
void TrackScene::UpdateCars(int dtMs) {
    for (Car* car : m_vAllCars)
        if (car) car->UpdateTrackPosition(dtMs);
    const bool multiplayer = IsMultiplayerGame();
    // In multiplayer only the server ranks the cars, and not in a rabbit race; other machines
    // leave the places alone here.
    if (!multiplayer || (IsMultiplayerServer() && RaceType() != ERACETYPE_RABBIT)) {
        Game* game = Game::GetInstance();
        GameState* state = game ? game->GetCurrentState() : nullptr;
        if (state && (state->IsNamed("GS_Race") || state->IsNamed("GS_DebriefMP"))) {
            const auto* race = dynamic_cast<const GS_Race*>(state);
            // A state that is not a GS_Race gives a null cast and is still ranked; a GS_Race stops
            // being ranked once its race is over.
            if (!race || !race->IsRaceOver()) UpdateRacePositions();
        }
    }
    for (Car* car : m_vAllCars)
        if (car) car->UpdateSceneNode(dtMs);
    GameScene::Update(dtMs);
    UpdateRaceAudio(dtMs);
}

void TrackScene::UpdateRacePositions() {
    const bool multiplayer = IsMultiplayerGame();
    m_vRanking.clear();
    m_vFinishedRanking.clear();
    for (RaceCar* car : m_vRacers) {
        if (!car) continue;
        // A finish also ends the car's race: in a multiplayer game the
        // finished cars still stand ahead of those racing (without them
        // the next car over the line would take the first place again).
        // A car out of the race (its finish is its drop-out) stands behind
        // them all, at the place it got as it dropped out.
        if (multiplayer && car->IsOutOfRace()) continue;
        if (multiplayer && car->HasFinished())
            m_vFinishedRanking.push_back(car);
        else if (!car->IsRaceOver())
            m_vRanking.push_back(car);
    }
    // More laps come first, and at equal laps the smaller race distance is ahead. The comparator
    // reads both cars without a check, which holds because null entries were skipped above.
    std::sort(m_vRanking.begin(), m_vRanking.end(), [](const RaceCar* a, const RaceCar* b) {
        if (a->GetLap() != b->GetLap()) return a->GetLap() > b->GetLap();
        return a->GetRaceDistance() < b->GetRaceDistance();
    });
    // With two finished cars the best car still racing gets place 3.
    const int firstPlace = static_cast<int>(m_vFinishedRanking.size()) + 1;
    for (std::size_t j = 0; j < m_vRanking.size(); ++j) m_vRanking[j]->SetRacePosition(firstPlace + static_cast<int>(j));
    // Finished cars are appended last although their places are ahead, and those places are not
    // touched here. In multiplayer an index into m_vRanking is therefore not a place; read
    // GetRacePosition for that.
    m_vRanking.insert(m_vRanking.end(), m_vFinishedRanking.begin(), m_vFinishedRanking.end());
}

// Sorts the AI cars by their nitro wish, 0 to 2, and sets their permission flags. A car whose wish
// lies outside that range joins no group and keeps the flag it had. Group 0 is always refused; the
// other two are treated differently in single-player and multiplayer games.
void TrackScene::UpdateAINitroPermission(int dtMs) {
    for (std::vector<int>& group : m_avNitroGroups) group.clear();
    for (int i = 0; i < GetRacerCount(); ++i) {
        RaceCar* car = GetCar(i);
        if (!car || !car->IsControllerType(Car::kAI)) continue;
        const int g = car->GetAIDriver()->GetNitroWish();
        if (g >= 0 && g < 3) m_avNitroGroups[g].push_back(i);
    }
    const auto allow = [this](int index, bool allowed) {
        if (RaceCar* car = GetCar(index)) car->GetAIDriver()->nitroPermitted = allowed;
    };
    for (int i : m_avNitroGroups[0]) allow(i, false);
    if (!IsMultiplayerGame()) {
        // The leading non-empty group of 2, then 1, gets one permission.
        const int chosen = !m_avNitroGroups[2].empty() ? 2 : 1;
        // With cars 3 and 5 in group 2 and car 1 in group 1, car 3 is allowed and cars 5 and 1 are
        // refused. The expression 3 - chosen names the other group, 1 for 2 and 2 for 1.
        const std::vector<int>& group = m_avNitroGroups[chosen];
        for (std::size_t k = 0; k < group.size(); ++k) allow(group[k], k == 0);
        for (int i : m_avNitroGroups[3 - chosen]) allow(i, false);
        return;
    }
    std::vector<int>& group = m_avNitroGroups[2];
    // Returning here also leaves the clock standing, so time without a group 2 car does not count
    // toward the interval. Group 1 cars keep their flags in multiplayer.
    if (group.empty()) return;
    // All are refused on each call, then one random member is allowed when 20 seconds have been
    // gathered. A permission thus lasts until the next call that finds the car in this group or in
    // group 0.
    for (int i : group) allow(i, false);
    g_nNitroPermissionClock += dtMs;
    if (g_nNitroPermissionClock >= kNitroPermissionIntervalMs) {
        allow(group[static_cast<std::size_t>(RandomInt(0, static_cast<int>(group.size()) - 1))], true);
        g_nNitroPermissionClock = 0;
    }
}

// Puts the running state back for a new start while the cars stay in their lists; nothing is
// created or deleted here.
void TrackScene::ResetRace() {
    if (TrafficManager* traffic = TrafficManager::Peek()) traffic->Reset();
    for (Car* car : m_vAllCars)
        if (car) car->ResetTrackState();
    if (LevelObjectContainer* objects = LevelObjectContainer::Peek())
        if (auto* props = dynamic_cast<DestructibleObject*>(objects->GetTypeObject(25))) props->ResetBodies();
    m_bLowSpeedLoop = 0;
    m_nLowSpeedLoopTime = 0;
    for (int& time : m_anTopGearNitroTime) time = 0;
}
