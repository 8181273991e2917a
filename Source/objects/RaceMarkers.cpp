/*
 * Runs the markers a player drives into: a pickup, a nitro zone and a rabbit zone. Level loading
 * fills shared lists of positions, and each marker draws one at random when it spawns, loads its
 * model and places it. Its Update then compares car and marker positions and sets a flag that
 * stops it from triggering again. The pickup and nitro zone can be put back by their restore
 * calls, and Unload releases what a marker holds.
 */
#include "objects/RaceMarkers.h"

#include <algorithm>
#include <cstdint>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "objects/LevelObjectTypes.h"
#include "zorvex/core/vector3d.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/RaceSceneManager.h"
#include "sound/SoundManager.h"
#include "ui/TextManager.h"
#include "ui/hud/Hud.h"
#include "world/AnimationEvents.h"
#include "world/RaceWorld.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/ISceneNode.h"

using zorvex::core::vector3df;
using zorvex::scene::ISceneNode;

namespace {

// The limit itself is out of reach: a car at exactly 100 units does not trigger a marker.
constexpr float kReachDistance = 100.0f;
constexpr int kPickupSound = 356;
constexpr int kNitroSound = 357;
constexpr int kRabbitTakenSound = 351;
constexpr int kRabbitLostSound = 350;
constexpr int kRabbitHintText = 0xC001C;
constexpr int kRabbitHintMs = 5000;
constexpr int kMessageKind = 4;
constexpr float kMessageSeconds = 1.0f;
// Opaque white, carried in the message's data word.
constexpr std::uintptr_t kWhite = 0xFFFFFFFFu;
const char* const kIdleClip = "idle";
const char* const kPickupClip = "pickup_anim";

// A random entry of a non-empty list, the draw held to its range.
const vector3df& RandomPoint(const std::vector<vector3df>& points) {
    // The list must not be empty, or the upper bound would be -1 and the clamp invalid; the spawn
    // methods check this first. With one point the bound is 0.
    const int last = static_cast<int>(points.size()) - 1;
    return points[static_cast<std::size_t>(std::clamp(RandomInt(0, last), 0, last))];
}

// A marker model under the scene root; the scene graph holds the node.
ISceneNode* LoadMarkerNode(const char* file) {
    RaceSceneManager* scenes = GetRaceSceneManager();
    if (!scenes || !file) return nullptr;
    ISceneNode* node = scenes->AddColladaScene(nullptr, file, true, nullptr, nullptr, nullptr);
    if (!node) return nullptr;
    // The root takes its reference before the drop below gives up the one from loading; the other
    // order could destroy the node.
    if (ISceneNode* root = scenes->getRootSceneNode()) root->addChild(node);
    node->drop();
    return node;
}

void PlaceNode(ISceneNode* node, const vector3df& position) {
    node->setPosition(position);
    // The reach tests read absolute positions, so the new place is worked out now and not left for
    // a later scene update.
    node->updateAbsolutePosition(false);
    node->setVisible(true);
}

// Works on a copy, so the caller's position keeps its height.
vector3df Flat(vector3df v) {
    v.Y = 0.0f;
    return v;
}

float HorizontalDistance(const ISceneNode* a, const ISceneNode* b) {
    // Height is ignored: a marker at (0, 50, 0) and a car at (60, 0, 80) are 100 apart.
    return Flat(a->getAbsolutePosition()).getDistanceFrom(Flat(b->getAbsolutePosition()));
}

ISceneNode* RacerNode(RaceCar* racer) { return racer ? racer->GetSceneNode() : nullptr; }

// Plays a sound at the origin and lets the emitter go.
void PlayAtOrigin(int uid) {
    SoundManager* sound = SoundManager::Peek();
    if (!sound) return;
    const vector3df origin(0.0f, 0.0f, 0.0f);
    sound->PlaySound(uid, &origin, 0.0f, 1.0f, 10.0f);
}

// The three texts from `firstText` on, shown one second in white.
void QueueWhiteMessage(int firstText) {
    Game* game = Game::GetInstance();
    if (!game) return;
    TextManager* text = GetTextManager();
    // Text ids are consecutive, so 0x40144 also fetches 0x40145 and 0x40146. Without a text
    // manager all three are null.
    auto at = [text](int id) { return text ? text->GetString(id) : nullptr; };
    game->QueueMessage(at(firstText), at(firstText + 1), at(firstText + 2), kMessageSeconds, kMessageKind,
                       reinterpret_cast<void*>(kWhite));
}

// Lets the marker's reference go, then takes the animator off the node
// (which drops the node's own reference).
void ReleaseAnimator(zorvex::collada::ISceneNodeAnimator*& animator, ISceneNode* node) {
    if (!animator) return;
    animator->drop();
    AnimatedObject::DetachFrom(animator, node);
    // Clearing the caller's pointer makes a second release do nothing, so Unload can be repeated.
    animator = nullptr;
}

void RemoveNode(ISceneNode*& node) {
    if (!node) return;
    node->remove();
    node = nullptr;
}

bool IsMultiplayerRace() {
    MpManager* mp = MpManager::GetInstance();
    return mp && mp->IsMultiplayer();
}

} // namespace

// ---- spawn lists --------------------------------------------------------------------

std::vector<vector3df>& PickupPositions() {
    // The list is built on the first call and shared by reference, so it does not depend on the
    // order in which other static objects start.
    static std::vector<vector3df> points;
    return points;
}

std::vector<vector3df>& NitroSpawnPoints() {
    static std::vector<vector3df> points;
    return points;
}

std::vector<vector3df>& RabbitZonePositions() {
    static std::vector<vector3df> points;
    return points;
}

void SpawnPointObject::AddInstance(LevelObjectInstance* instance) {
    // Takes ownership of the instance: only its position is kept and the record is deleted, so the
    // caller must not use it afterwards.
    if (!instance) return;
    m_points.push_back(instance->m_vPosition);
    delete instance;
}

void SpawnPointObject::DeleteInstances() {
    LevelObject::DeleteInstances();
    // The points outlive their deleted instances, so they are cleared separately; otherwise the
    // next level would add to the old ones.
    m_points.clear();
}

// ---- pickup -------------------------------------------------------------------------

const Pickup::Kind Pickup::kKinds[kKindCount] = {
    {0x400F2, 0x4012A, "Objects/black_m_zone_01.bdae"}, {0x400F3, 0x4012B, "Objects/black_m_zone_01.bdae"},
    {0x400F4, 0x4012C, "Objects/black_m_zone_01.bdae"}, {0x400F5, 0x4012D, "Objects/black_m_zone_01.bdae"},
    {0x400F6, 0x4012E, "Objects/black_m_zone_01.bdae"}, {0x400F7, 0x4012F, "Objects/black_m_zone_01.bdae"},
    {0x400F8, 0x40130, "Objects/black_m_zone_01.bdae"}, {0x400F9, 0x40131, "Objects/black_m_zone_01.bdae"},
    {0x400FB, 0x40133, "Objects/black_m_zone_01.bdae"}, {0x400FC, 0x40134, "Objects/black_m_zone_01.bdae"},
    {0x400FD, 0x40135, "Objects/black_m_zone_01.bdae"},
};

void Pickup::Load(const char* modelFile) {
    m_pNode = LoadMarkerNode(modelFile);
    // The animator comes from the same file as the model and needs the node, so a failed load
    // leaves it unset.
    if (m_pNode) m_pAnim = LoadEventAnimator(m_pNode, modelFile);
}

void Pickup::SpawnAtRandomPoint() {
    const std::vector<vector3df>& points = PickupPositions();
    if (points.empty()) return;
    const vector3df position = RandomPoint(points);
    // Both ends of the draw are included, hence the - 1; the clamp keeps the table index valid
    // whatever the draw returns.
    const int kind = std::clamp(RandomInt(0, kKindCount - 1), 0, kKindCount - 1);
    Load(kKinds[kind].model);
    m_nKind = kind;
    m_bCollected = 0;
    if (!m_pNode) return;
    PlaceNode(m_pNode, position);
    m_pNode->setActive(true);
    AnimatedObject::PlayAnimation(m_pAnim, kIdleClip, true);
}

void Pickup::Update() {
    // Until it is collected the marker is shown again on each update. Once collected it stays
    // visible only while the pickup clip plays.
    if (!m_bCollected && m_pNode) {
        ISceneNode* car = RacerNode(GetRacer(-1));
        if (car && HorizontalDistance(car, m_pNode) < kReachDistance) {
            // Set before the effects, this flag keeps the message and sound from repeating while
            // the car stays in reach.
            m_bCollected = 1;
            AnimatedObject::PlayAnimation(m_pAnim, kPickupClip, false);
            QueueWhiteMessage(0x40144);
            PlayAtOrigin(kPickupSound);
        }
        m_pNode->setVisible(true);
    }
    // The clip was started without looping, so it comes to an end and the model can then be
    // hidden.
    if (m_bCollected && m_pNode && AnimatedObject::IsAnimationFinished(m_pAnim)) m_pNode->setVisible(false);
}

void Pickup::Restore(bool collected) {
    // Acts only when the marker is collected now but was not in the restored state; in the other
    // cases nothing changes.
    if (!m_bCollected || collected) return;
    m_bCollected = 0;
    if (m_pNode) m_pNode->setVisible(true);
    AnimatedObject::PlayAnimation(m_pAnim, kIdleClip, true);
}

void Pickup::Unload() {
    // The animator goes first, because detaching it needs a node that still exists.
    ReleaseAnimator(m_pAnim, m_pNode);
    RemoveNode(m_pNode);
}

// ---- nitro zone ---------------------------------------------------------------------

void NitroZone::Init() {
    // The pointers are cleared without a release, so this suits a zone that holds nothing, such as
    // a new one or one just unloaded.
    m_bPicked = 0;
    m_pNode = nullptr;
    m_pAnim = nullptr;
}

void NitroZone::LoadModel(const char* path) {
    m_pNode = LoadMarkerNode(path);
    if (m_pNode) m_pAnim = LoadEventAnimator(m_pNode, path);
}

void NitroZone::SpawnAtRandomPoint() {
    const std::vector<vector3df>& points = NitroSpawnPoints();
    if (points.empty()) return;
    const vector3df position = RandomPoint(points);
    // A zone that still has its node reuses it, so a later spawn only moves the model and restarts
    // the idle clip.
    if (!m_pNode) LoadModel(kModel);
    m_bPicked = 0;
    if (!m_pNode) return;
    PlaceNode(m_pNode, position);
    m_pNode->setActive(true);
    AnimatedObject::PlayAnimation(m_pAnim, kIdleClip, true);
}

void NitroZone::Update() {
    if (!m_bPicked && m_pNode) {
        RaceCar* player = GetRacer(-1);
        ISceneNode* car = RacerNode(player);
        // Height counts here, unlike for the pickup: a car 80 units away and 60 above is at 100
        // and does not trigger it.
        if (car && car->getAbsolutePosition().getDistanceFrom(m_pNode->getAbsolutePosition()) < kReachDistance) {
            m_bPicked = 1;
            AnimatedObject::PlayAnimation(m_pAnim, kPickupClip, false);
            int* charges = player->GetNitroChargesPtr();
            // A player already at the maximum gains no charge but still uses up the zone, with its
            // clip, message and sound.
            if (charges && *charges < kMaxCharges) ++*charges;
            QueueWhiteMessage(0x40141);
            PlayAtOrigin(kNitroSound);
        }
        m_pNode->setVisible(true);
    }
    if (m_bPicked && m_pNode && AnimatedObject::IsAnimationFinished(m_pAnim)) m_pNode->setVisible(false);
}

void NitroZone::RestorePickup(bool pickedInSnapshot) {
    // Only a pick made after the restored state is undone. The zone shows and idles again; the
    // charge count is not changed here.
    if (!m_bPicked || pickedInSnapshot) return;
    m_bPicked = 0;
    if (m_pNode) m_pNode->setVisible(true);
    AnimatedObject::PlayAnimation(m_pAnim, kIdleClip, true);
}

void NitroZone::Unload() {
    ReleaseAnimator(m_pAnim, m_pNode);
    RemoveNode(m_pNode);
}

// ---- rabbit-race zone ---------------------------------------------------------------

void RabbitRaceZone::Load(const char* modelFile) { m_pNode = LoadMarkerNode(modelFile); }

void RabbitRaceZone::SpawnAtRandomPoint() {
    const std::vector<vector3df>& points = RabbitZonePositions();
    if (points.empty()) return;
    const vector3df position = RandomPoint(points);
    if (!m_pNode) Load(kModel);
    m_bTaken = 0;
    // The taken flag is cleared even if the model failed to load, but Update does nothing without
    // a node.
    if (m_pNode) PlaceNode(m_pNode, position);
}

void RabbitRaceZone::Update() {
    if (m_bTaken || !m_pNode) return;
    MpManager* mp = MpManager::GetInstance();
    const bool multiplayer = IsMultiplayerRace();
    // In multiplayer only the server decides who takes the zone; other machines leave here. A
    // single-player race goes on.
    if (multiplayer && !mp->IsServer()) return;
    const int local = GetLocalRacerIndex();
    const int count = GetRacerCount();
    for (int i = 0; i < count; ++i) {
        RaceCar* racer = GetRacer(i);
        ISceneNode* node = RacerNode(racer);
        // Racers without a scene node and those whose race is over cannot take the zone.
        if (!node || racer->IsRaceOver()) continue;
        if (HorizontalDistance(node, m_pNode) >= kReachDistance) continue;
        m_bTaken = 1;
        m_pNode->setVisible(false);
        racer->m_isRabbit = 1;
        RaceCar* player = GetRacer(-1);
        if (i == local)
            PlayAtOrigin(kRabbitTakenSound);
        else if (player && player->m_isRabbit)
            PlayAtOrigin(kRabbitLostSound);
        if (i == local) {
            Game* game = Game::GetInstance();
            SaveManager* saves = game ? game->GetSaveManager() : nullptr;
            // The hint is given once per profile. Its flag is set before the HUD is looked up, so
            // it counts as given even when there is no HUD.
            if (saves && !saves->GetProfile().oneTimeFlags[kHintFlag]) {
                saves->GetProfile().oneTimeFlags[kHintFlag] = 1;
                if (Hud* hud = Hud::Peek()) hud->ShowMessage(kRabbitHintText, kRabbitHintMs);
            }
        }
        // Leaves the taker as the only rabbit. The others get kCountdownMs of immunity, while the
        // taker's own value is not touched.
        for (int j = 0; j < count; ++j) {
            RaceCar* other = GetRacer(j);
            if (j == i || !other) continue;
            other->m_isRabbit = 0;
            other->m_rabbitImmunity = kCountdownMs;
        }
        if (i == local) QueueWhiteMessage(0x40147);
        // The taker's index is queued for local and other racers alike, whenever a race manager
        // exists.
        if (MpRaceManager* race = GetRaceManager()) race->MP_QueueRaceEvent(i);
    }
}

// This zone loads no animator, so removing the node is enough.
void RabbitRaceZone::Unload() { RemoveNode(m_pNode); }
