/*
 * Runs a pool of traffic cars that are created once per track and then only shown and hidden: a
 * visible car is an active one. After Init has filled the pool, Update works in a fixed order: it
 * waits out the quiet time, takes cars back, tries a timed spawn, serves a requested one and then
 * updates the engine sounds. TrySpawn adds to m_splineCarCount, Deactivate takes from it and Reset
 * clears it. m_sounds runs parallel to m_cars, one handle per car at the same index.
 */
#include "ai/TrafficManager.h"

#include <algorithm>

#include "ai/SplineManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "sound/SoundManager.h"
#include "world/RaceWorld.h"
#include "zorvex/IDevice.h"

namespace {

constexpr int kQuietMs = 15000;
constexpr int kSpawnTickMs = 1500;
constexpr int kSpawnPauseMs = 7000;
constexpr float kSpawnAhead = 250.0f;
constexpr float kSpawnSpread = 25.0f;
// Squared metres, compared with getDistanceFromSQ without a square root: 375 * 375 = 140625.
constexpr float kMaxSpawnOffsetSq = 140625.0f;  // 375 m
constexpr float kMinSpacingSq = 2500.0f;        // 50 m
constexpr float kKeepAheadSq = 2250000.0f;      // 1500 m
constexpr float kKeepBehindSq = 22500.0f;       // 150 m
constexpr float kHearingSq = 10000.0f;          // 100 m
constexpr int kDragRace = ERACETYPE_DRAG;

bool InSlots(int spline) { return spline >= 0 && spline < TrafficManager::kSplineSlots; }

// Cars of a spline with a negative limit are limited to ten.
int SplineLimit(const Spline& spline, int noLimitBelow) {
    // With noLimitBelow 0 a limit of 0 stays 0 and closes the spline, while -1 gives ten. With 1,
    // as a spawn request passes it, a limit of 0 also gives ten, so a script can use a spline the
    // timed spawning passes over.
    return spline.trafficLimit < noLimitBelow ? 10 : spline.trafficLimit;
}

zorvex::core::vector3df FirstNode(const Spline& spline) {
    // Node 1 ends the first segment; a spline of one node falls back to node 0. With no nodes the
    // index would be -1, so callers check nodeCount first.
    return spline.nodes[static_cast<std::size_t>(std::min(1, spline.nodeCount - 1))];
}

SoundManager* Sounds() {
    Game* game = Game::GetInstance();
    return game ? game->GetSoundManager() : nullptr;
}

} // namespace

TrafficManager::TrafficManager() : SectionedDataFile(nullptr) {}

TrafficManager::~TrafficManager() { Clear(); }

void TrafficManager::LoadData(const char* kind) {
    Game* game = Game::GetInstance();
    if (!m_fileSystem && game && game->GetDevice()) m_fileSystem = game->GetDevice()->getFileSystem();
    Load(kind);
}

TrafficCar* TrafficManager::GetCar(int index) const {
    return index >= 0 && index < GetCarCount() ? m_cars[static_cast<std::size_t>(index)] : nullptr;
}

void TrafficManager::AddCar(TrafficCar* car) {
    m_cars.push_back(car);
    m_sounds.resize(m_cars.size());
}

int TrafficManager::GetSplineCarCount(int spline) const {
    return InSlots(spline) ? m_splineCarCount[static_cast<std::size_t>(spline)] : 0;
}

void TrafficManager::Init(GameScene* scene) {
    Clear();
    std::vector<int> kinds;
    if (SplineManager* splines = SplineManager::Peek()) {
        std::vector<s32> traffic;
        splines->CollectSplinesOfType(SPLINETYPE_TRAFFIC, traffic);
        for (s32 index : traffic) {
            const Spline* spline = splines->GetSpline(index);
            if (!spline || spline->trafficKind == -1) continue;
            // Splines are served in list order until the pool is full: limits of 4 and 8 give four
            // cars of the first kind and six of the second. A limit of 0 or below adds none here.
            for (int n = 0; n < spline->trafficLimit && static_cast<int>(kinds.size()) < kPoolSize; ++n)
                kinds.push_back(spline->trafficKind);
        }
    }
    while (static_cast<int>(kinds.size()) < kPoolSize) kinds.push_back(RandomInt(1, 4));
    for (std::size_t i = 0; i < kinds.size(); ++i)
        m_cars.push_back(new TrafficCar(kinds[i], scene, static_cast<int>(i), Car::kAI));
    if (SoundManager* sounds = Sounds()) {
        sounds->LoadSound(kEngineSound);
        sounds->LoadSound(kSecondSound);
    }
    m_sounds.assign(m_cars.size(), QanEmitterHandle());
}

void TrafficManager::Clear() {
    SoundManager* sounds = Sounds();
    // Playing emitters are stopped before the sounds they use are unloaded.
    for (std::size_t i = 0; i < m_sounds.size(); ++i) StopSound(i);
    m_sounds.clear();
    if (sounds) {
        sounds->UnloadSound(kEngineSound);
        sounds->UnloadSound(kSecondSound);
    }
    m_enabled = false;
    for (TrafficCar* car : m_cars) delete car;
    m_cars.clear();
    m_splineCarCount.fill(0);
    m_bSpawnRequest = false;
    m_nSpawnRequestSpline = -1;
}

void TrafficManager::Reset() {
    // The pause counts as already over, so the first timed spawn after the quiet time waits for
    // the 1.5 s tick at most, not for another 7 s.
    m_spawnTimer = kSpawnPauseMs;
    m_elapsed = 0;
    for (TrafficCar* car : m_cars)
        if (car && car->IsVisible()) car->SetVisible(false);
    // The engines of the cars taken away fall silent now: no sound is moved
    // or stopped again before the quiet time ends.
    for (std::size_t i = 0; i < m_sounds.size(); ++i) StopSound(i);
    m_splineCarCount.fill(0);
}

void TrafficManager::SetEnabled(bool on) {
    m_enabled = on;
    if (!on) Reset();
}

void TrafficManager::RequestSpawn(int spline) {
    // One request is held at a time and a later one replaces it. It stays pending through the
    // quiet time and while traffic is off.
    m_bSpawnRequest = true;
    m_nSpawnRequestSpline = spline;
}

int TrafficManager::FindFreeCar(int kind) const {
    const int count = GetCarCount();
    if (count == 0) return -1;
    const int start = RandomInt(0, kPoolSize - 1);
    for (int n = 0; n < std::min(count, kPoolSize); ++n) {
        // Wraps round the pool: with ten cars and a start of 8 the order is 8, 9, 0, 1 and so on.
        const int i = (start + n) % count;
        TrafficCar* car = m_cars[static_cast<std::size_t>(i)];
        if (!car || car->IsVisible()) continue;
        if (kind == -1 ? car->GetModelIndex() != 0 : car->GetModelIndex() == kind) return i;
    }
    return -1;
}

bool TrafficManager::Spawn(bool open, int s, const zorvex::core::vector3df& position, int kind) {
    const int i = FindFreeCar(kind);
    SplineManager* splines = SplineManager::Peek();
    const Spline* spline = splines ? splines->GetSpline(s) : nullptr;
    if (i < 0 || !spline || spline->nodeCount == 0) return false;
    // FindSegment names the segment by its end node, and segmentLengths[node] is the length from
    // that node to the next. The random offset is therefore measured from the end node onward, and
    // GetPointAtDistance moves node along with the point.
    s32 node = splines->FindSegment(s, position).end;
    if (node < 0 || node >= spline->nodeCount) return false;
    const float length = spline->segmentLengths.empty() ? 0.0f : spline->segmentLengths[static_cast<std::size_t>(node)];
    const zorvex::core::vector3df p =
        splines->GetPointAtDistance(s, node, splines->GetNodePosition(s, node), RandomFloat(0.0f, length), 0.0f);
    if (p.getDistanceFromSQ(position) > kMaxSpawnOffsetSq) return false;
    for (TrafficCar* other : m_cars)
        if (other && other->IsVisible() && other->GetPosition().getDistanceFromSQ(p) < kMinSpacingSq) return false;
    // Every failure returns before this line, with no car changed. Counting is left to TrySpawn,
    // so a car placed by calling Spawn directly is not in m_splineCarCount.
    m_cars[static_cast<std::size_t>(i)]->Spawn(open ? 1 : 0, s, node, p);
    return true;
}

void TrafficManager::TrySpawn(int s, const zorvex::core::vector3df& position) {
    const Spline* spline = SplineManager::GetInstance()->GetSpline(s);
    if (Spawn(spline->open, s, position, spline->trafficKind)) {
        ++m_splineCarCount[static_cast<std::size_t>(s)];
        // Restarted only on success, so a failed timed try is repeated at the next 1.5 s tick.
        m_spawnTimer = 0;
    }
}

void TrafficManager::Deactivate(TrafficCar* car) {
    car->SetVisible(false);
    const int s = car->GetSplineIndex();
    // A car the rewind brought back was never counted: the count stays at 0.
    if (InSlots(s) && m_splineCarCount[static_cast<std::size_t>(s)] > 0) --m_splineCarCount[static_cast<std::size_t>(s)];
}

void TrafficManager::Update(int dtMs) {
    m_elapsed += dtMs;
    if (m_elapsed < kQuietMs) return;
    Car* player = GetRacer(-1);
    const zorvex::core::vector3df playerPosition = player ? player->GetPosition() : zorvex::core::vector3df();

    for (TrafficCar* car : m_cars) {
        if (!car || !car->IsVisible()) continue;
        bool remove = !m_enabled || car->WantsRecycle();
        if (!remove && player) {
            const float d2 = car->GetPosition().getDistanceFromSQ(playerPosition);
            // A car 200 m away gives 40000: with a gap of 0 or more it stays, well under 2250000,
            // but with a negative gap it goes, being over 22500.
            remove = car->GetGapTo(player, false) >= 0.0f ? d2 > kKeepAheadSq : d2 > kKeepBehindSq;
        }
        if (remove) Deactivate(car);
    }

    m_spawnTick += dtMs;
    m_spawnTimer += dtMs;
    SplineManager* splines = SplineManager::Peek();
    Game* game = Game::GetInstance();
    // The tick is cleared on every try, the timer only by a spawn. After a success the next try
    // comes 7 s later, and if that fails the following ones come 1.5 s apart.
    if (m_enabled && player && splines && m_spawnTick >= kSpawnTickMs && m_spawnTimer >= kSpawnPauseMs) {
        m_spawnTick = 0;
        const Spline* line = splines->GetSpline(0);
        s32 node = line && line->nodeCount > 0 ? splines->FindSegment(0, playerPosition).end : -1;
        // Called for its effect on node, which moves to the segment 250 m ahead; the point itself
        // is not used.
        if (node >= 0) splines->GetPointAtDistance(0, node, playerPosition, kSpawnAhead, 0.0f);
        if (node >= 0 && node < static_cast<s32>(line->nodeLinks.size()) &&
            !line->nodeLinks[static_cast<std::size_t>(node)].empty()) {
            const auto& links = line->nodeLinks[static_cast<std::size_t>(node)];
            const int attempts = game && game->GetRaceType() == kDragRace ? 3 : RandomInt(1, 2);
            for (int attempt = 0; attempt < attempts; ++attempt) {
                const auto [s, m] = links[static_cast<std::size_t>(RandomInt(0, static_cast<int>(links.size()) - 1))];
                const Spline* spline = splines->GetSpline(s);
                if (!InSlots(s) || !spline || m < 0 || m >= spline->nodeCount) continue;
                if (m_splineCarCount[static_cast<std::size_t>(s)] >= SplineLimit(*spline, 0)) continue;
                zorvex::core::vector3df wanted;
                if (spline->spawnAtFirstNode) {
                    wanted = FirstNode(*spline);
                } else {
                    s32 from = m;
                    wanted = splines->GetPointAtDistance(s, from, splines->GetNodePosition(s, m),
                                                         RandomFloat(-kSpawnSpread, kSpawnSpread), 0.0f);
                }
                TrySpawn(s, wanted);
            }
        }
    }

    // A request skips the spawn timers but not the limit or the distance tests, and it is dropped
    // after this one try even when no car could be placed. A success also holds back the next
    // timed spawn for 7 s.
    if (m_enabled && m_bSpawnRequest) {
        const int s = m_nSpawnRequestSpline;
        const Spline* spline = splines && InSlots(s) ? splines->GetSpline(s) : nullptr;
        if (spline && spline->nodeCount > 0 && spline->spawnAtFirstNode &&
            m_splineCarCount[static_cast<std::size_t>(s)] < SplineLimit(*spline, 1))
            TrySpawn(s, FirstNode(*spline));
        m_bSpawnRequest = false;
        m_nSpawnRequestSpline = -1;
    }

    UpdateSounds(player ? &playerPosition : nullptr);
}

void TrafficManager::UpdateSounds(const zorvex::core::vector3df* player) {
    SoundManager* sounds = Sounds();
    m_sounds.resize(m_cars.size());
    for (std::size_t i = 0; i < m_cars.size(); ++i) {
        TrafficCar* car = m_cars[i];
        const bool heard = car && car->IsVisible() && player && car->GetPosition().getDistanceFromSQ(*player) < kHearingSq;
        if (!heard) {
            StopSound(i);
            continue;
        }
        if (!sounds) continue;
        const zorvex::core::vector3df position = car->GetPosition();
        if (m_sounds[i].IsEmpty() || !sounds->IsPlaying(m_sounds[i])) {
            m_sounds[i] = sounds->PlaySound3D(kEngineSound, &position, 0.0f, 1.0f, 10.0f);
            sounds->SetEmitterOption(m_sounds[i], true);
        } else {
            sounds->SetSoundPosition(m_sounds[i], &position);
        }
    }
}

void TrafficManager::StopSound(std::size_t index) {
    if (m_sounds[index].IsEmpty()) return;
    if (SoundManager* sounds = Sounds(); sounds && sounds->IsPlaying(m_sounds[index])) sounds->StopSound(m_sounds[index], 0.1f);
    // Emptied even if the emitter has already ended or there is no sound manager, so the slot is
    // ready for a new sound.
    m_sounds[index] = QanEmitterHandle();
}
