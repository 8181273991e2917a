/*
 * Rewinds the race by moving a clock back and forth over recorded history: a ring of snapshots of
 * racers, traffic and camera, and a time-ordered list of events from registered entities. In
 * normal play Update adds snapshots, drops old events and feeds the physics body recorder. A
 * rewind runs through StartRewind, repeated StepRewind calls and StopRewind or EndRewind; a
 * positive step goes back in time, a negative one forward. Each step delivers the events it passes
 * and blends the two snapshots around the clock, and the end restores the nearest snapshot and
 * empties the history.
 */
#include "world/RewindManager.h"
#include "cars/RaceCar.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include "Network/MpManager.h"
#include "application/Game.h"
#include "ai/TrafficManager.h"
#include "ai/CameraManager.h"
#include "cars/TrafficCar.h"
#include "sound/SoundManager.h"
#include "world/GameScene.h"
#include "world/RaceInterpolator.h"
#include "world/RaceWorld.h"

// Set by each step that runs to its end: true when that step went back in time, false when it went
// forward or stood still.
bool g_bRewindBackwards = false;

namespace {

GameScene* CurrentScene() {
    Game* game = Game::GetInstance();
    return game ? game->GetScene() : nullptr;
}

void SetPitch(float pitch) {
    if (SoundManager* sound = SoundManager::Peek()) sound->SetGlobalPitch(pitch);
}

// The parts of the race a snapshot covers, looked up once per operation:
// the first ten racers, the first ten traffic cars and the camera.
struct RaceParts {
    // Racer and Traffic do not check these pointers. Callers must stay below the two counts, and
    // racers remains 0 when there is no scene.
    GameScene* scene = nullptr;
    CameraManager* camera = nullptr;
    TrafficManager* traffic = nullptr;
    int racers = 0;
    int cars = 0;
    RaceCar* Racer(int i) const { return scene->GetCar(i); }
    TrafficCar* Traffic(int j) const { return traffic->GetCar(j); }
};

RaceParts CurrentRace() {
    RaceParts parts;
    parts.scene = CurrentScene();
    if (parts.scene) {
        parts.camera = parts.scene->GetCameraManager();
        parts.racers = std::min(GetRacerCount(), kRewindMaxRacers);
    }
    parts.traffic = TrafficManager::GetInstance();
    parts.cars = std::min(parts.traffic->GetCarCount(), kRewindMaxTrafficCars);
    return parts;
}

} // namespace

// ---- entities -------------------------------------------------------------------

int RewindEntity::Register() { return RewindManager::GetInstance()->RegisterEntity(this); }

int RewindEntity::Unregister(bool keepEvents) {
    RewindManager::GetInstance()->UnregisterEntity(m_id, keepEvents);
    return 0;
}

// ---- manager ----------------------------------------------------------------------

RewindManager::RewindManager() = default;

// Clear writes to every entity still registered, so those entities must outlive the manager or
// unregister first.
RewindManager::~RewindManager() { Clear(); }

int RewindManager::RegisterEntity(RewindEntity* entity) {
    // An id of 0 or more marks an entity as registered already, which keeps duplicates out of the
    // list. The return value is only a status; the id itself is stored in the entity.
    if (!entity || entity->m_id >= 0) return -1;
    entity->m_id = m_nextEntityId++;
    m_entities.push_back(entity);
    return 0;
}

void RewindManager::UnregisterEntity(int id, bool keepEvents) {
    auto found = std::find_if(m_entities.begin(), m_entities.end(),
                              [id](const RewindEntity* e) { return e->m_id == id; });
    if (found != m_entities.end()) {
        (*found)->m_id = -1;
        m_entities.erase(found);
    }
    if (keepEvents) return;
    for (auto it = m_events.begin(); it != m_events.end();) {
        // The following position is taken first, because EraseEvent may remove the element that it
        // points at.
        auto next = std::next(it);
        if (it->EntityId() == id) EraseEvent(it);
        it = next;
    }
}

// Erases through here keep the shared cursor on a live event: it moves to the next one, or to the
// last if there is none after it, and is unset when the list becomes empty.
void RewindManager::EraseEvent(EventIt it) {
    const bool atCursor = m_cursorSet && it == m_cursor;
    const EventIt next = m_events.erase(it);
    if (!atCursor) return;
    if (next != m_events.end())
        m_cursor = next;
    else if (!m_events.empty())
        m_cursor = std::prev(m_events.end());
    else
        m_cursorSet = false;
}

void RewindManager::Update(int dtMs) {
    // Being frozen stops the expiry of events and the body recorder as well as the snapshots.
    if (m_frozen) return;
    m_expiryAccumulator += dtMs;
    // Old events are dropped about once a second. New events are appended with the current race
    // clock, so the oldest stand at the front and the loop can stop at the first one young enough.
    if (m_expiryAccumulator > 1000) {
        m_expiryAccumulator -= 1000;
        const int cut = GetRaceClock() - kEventLifetimeMs;
        while (!m_events.empty() && m_events.front().Time() <= cut) EraseEvent(m_events.begin());
    }
    if (CurrentScene() && IsSceneLoaded()) {
        // This sum becomes the time budget of the next rewind.
        m_recordedMs += dtMs;
        m_snapshotAccumulator += dtMs;
        if (m_snapshotAccumulator > kSnapshotIntervalMs) {
            m_snapshotAccumulator %= kSnapshotIntervalMs;
            TakeSnapshot();
        }
    }
    GetRaceInterpolator()->Update(dtMs);
}

// ---- events -----------------------------------------------------------------------

void RewindManager::RecordEvent(RewindEvent* ev, int kind) {
    // Nothing is recorded during a rewind, so an entity that reacts to a replayed event cannot add
    // to the list being walked.
    if (!ev || m_rewinding || m_frozen) return;
    // Number and time are written into the caller's event before it is copied, so the caller can
    // read them afterwards.
    if (kind & RewindEntity::kEventReplay) ev->Number() = m_nextEventNumber++;
    ev->Time() = GetRaceClock();
    m_events.push_back(*ev);
}

void RewindManager::RemoveEvent(int id, int number) {
    if (m_frozen) return;
    auto found = std::find_if(m_events.begin(), m_events.end(), [id, number](const RewindEvent& e) {
        return e.EntityId() == id && e.words[0] == number;
    });
    if (found != m_events.end()) EraseEvent(found);
}

void RewindManager::FindBracketingEvents(int id, int t, RewindEvent* before, RewindEvent* after) const {
    // The walk goes from newest to oldest, so after is overwritten until it holds the earliest
    // event later than t. With events at 100, 200 and 300 and t = 150, after becomes 300, then
    // 200, and before is 100. An output without a match keeps what the caller put in it.
    for (auto it = m_events.rbegin(); it != m_events.rend(); ++it) {
        if (it->EntityId() != id) continue;
        if (it->Time() <= t) {
            if (before) *before = *it;
            return;
        }
        if (after) *after = *it;
    }
}

bool RewindManager::CollectStepEvents(int id, int clockMs, int stepMs, RewindEventList* out) {
    if (stepMs == 0 || !out) return false;
    out->clear();
    if (m_events.empty()) return false;
    // The cursor is shared by all entities and kept between calls, so a search starts near the
    // last one instead of at the end of the list.
    if (!m_cursorSet) {
        m_cursor = std::prev(m_events.end());
        m_cursorSet = true;
    }
    // The clock has already moved when this runs, so clockMs + stepMs is where the step began.
    // Going back from 1000 to 900 gives the range 900 to 1000.
    const int lo = std::min(clockMs, clockMs + stepMs);
    const int hi = std::max(clockMs, clockMs + stepMs);
    while (m_cursor->Time() >= lo && m_cursor != m_events.begin()) --m_cursor;
    while (m_cursor->Time() <= hi) {
        const int time = m_cursor->Time();
        // The end where the step began is left out and the end it reached is included, so
        // successive steps in one direction do not deliver an event twice. Going back, 1000 to 900
        // covers 900 to 999, and 900 to 800 then covers 800 to 899.
        const bool inside = stepMs > 0 ? (lo <= time && time < hi) : (lo < time && time <= hi);
        if (m_cursor->EntityId() == id && inside) out->push_back(&*m_cursor);
        if (++m_cursor == m_events.end()) {
            // The cursor is pulled back from the end of the list, because the next call reads it
            // without a test.
            m_cursor = std::prev(m_events.end());
            break;
        }
    }
    return !out->empty();
}

void RewindManager::DeliverEvents(int stepMs) {
    RewindEventList list;
    list.reserve(10);
    // An entity may unregister during its call: walk by index.
    for (std::size_t i = 0; i < m_entities.size(); ++i) {
        RewindEntity* entity = m_entities[i];
        // An entity with both flags set is handled as bracketed only. If no event lies on one side
        // of the clock, it is given a default-constructed event for that side.
        if (entity->m_kind & RewindEntity::kBracketed) {
            RewindEvent before;
            RewindEvent after;
            FindBracketingEvents(entity->m_id, m_rewindClock, &before, &after);
            entity->OnRewindStepBracketed(&before, &after, m_rewindClock);
        } else if (entity->m_kind & RewindEntity::kEventReplay) {
            // The list holds pointers to the stored events and is refilled for the next entity, so
            // its contents are meant for this call only. With no event in the step the entity is
            // still called, with null.
            const bool any = CollectStepEvents(entity->m_id, m_rewindClock, stepMs, &list);
            entity->OnRewindStep(any ? &list : nullptr, stepMs);
        }
    }
}

// ---- snapshots --------------------------------------------------------------------

void RewindManager::TakeSnapshot() {
    const RaceParts race = CurrentRace();
    // Racers and traffic are written under the same slot index, which is why FindSnapshotSlots can
    // search the racer times alone and serve both.
    const int s = m_nextSlot;
    RaceSnapshot& slot = m_racerSnapshots[s];
    slot.time = GetRaceClock();
    for (int i = 0; i < race.racers; ++i) {
        if (RaceCar* car = race.Racer(i)) car->StoreSnapshot(slot.racers[i]);
        slot.racers[i].time = slot.time;
    }
    if (race.camera) {
        CameraRewindState& c = slot.camera;
        race.camera->FillSnapshot(c.position, c.orientation, c.up, c.target, c.fov, c.blend);
    }
    TrafficSnapshot& traffic = m_trafficSnapshots[s];
    traffic.time = GetRaceClock();
    for (int j = 0; j < race.cars; ++j) {
        if (TrafficCar* car = race.Traffic(j)) car->SaveState(traffic.cars[j]);
        traffic.cars[j].time = traffic.time;
    }
    m_nextSlot = (s + 1) % kRewindSlotCount;
    // Counts up to the ring size and stays there, so a search does not reach slots that have not
    // been filled since the last Reset.
    if (m_slotsWritten < kRewindSlotCount) ++m_slotsWritten;
}

void RewindManager::FindSnapshotSlots(int t, int* older, int* newer) const {
    int o = -1;
    int n = -1;
    // Searches from the newest slot back for the first one strictly older than t. With times 100,
    // 200 and 300, t = 250 gives 200 and 300, while t = 200 gives 100 and 200. Both results stay
    // -1 when nothing has been written.
    for (int k = 1; k <= m_slotsWritten; ++k) {
        const int slot = (m_nextSlot - k + kRewindSlotCount) % kRewindSlotCount;
        if (m_racerSnapshots[slot].time < t) {
            o = slot;
            n = (slot + 1) % kRewindSlotCount;
            break;
        }
    }
    if (o < 0 && m_slotsWritten > 0) {
        // Nothing older than t: the oldest written slot serves as both.
        o = n = (m_nextSlot - m_slotsWritten + kRewindSlotCount) % kRewindSlotCount;
    }
    if (older) *older = o;
    if (newer) *newer = n;
}

void RewindManager::RestoreSnapshot(int t) {
    int older = -1;
    int newer = -1;
    FindSnapshotSlots(t, &older, &newer);
    if (older < 0) return;
    // A blend cannot be resumed from, so one recorded snapshot is chosen: the nearer one, or the
    // older on a tie. With 200 and 300 around t = 260 the distances are 60 and 40, and the newer
    // is taken.
    const int chosen = std::abs(t - m_racerSnapshots[older].time) <= std::abs(m_racerSnapshots[newer].time - t)
                           ? older
                           : newer;
    const RaceParts race = CurrentRace();
    const RaceSnapshot& slot = m_racerSnapshots[chosen];
    for (int i = 0; i < race.racers; ++i) {
        RaceCar* car = race.Racer(i);
        if (!car) continue;
        car->RestoreSnapshot(slot.racers[i]);
        // A snapshot taken during a crash would resume in the crash, so that car is put back on
        // the track with a respawn time instead.
        if (slot.racers[i].damageFlags & kCrashedFlag) {
            car->RepositionOnTrack(0.0f, true, false);
            car->SetRespawnTimer(2.0f);
        }
    }
    if (race.camera) {
        race.camera->Reset(true);
        race.camera->SetSmoothingOverride(0.2f, 1500);
        const CameraRewindState& c = slot.camera;
        race.camera->ApplySnapshot(c.position, c.orientation, c.up, c.target, c.fov, c.blend);
    }
    const TrafficSnapshot& traffic = m_trafficSnapshots[chosen];
    for (int j = 0; j < race.cars; ++j) {
        if (TrafficCar* car = race.Traffic(j)) car->RestoreState(traffic.cars[j]);
    }
}

// ---- rewind -----------------------------------------------------------------------

void RewindManager::StartRewind(int /*unused*/) {
    if (!IsRecordingAvailable()) return;
    --m_rewindsLeft;
    m_rewindClock = GetRaceClock();
    m_netStep = 0;
    // At most 10 seconds count, and the last second is held back: 4000 ms recorded allow 3000 ms
    // of rewind, and 15000 ms allow 9000.
    m_backBudget = std::min(m_recordedMs, 10000) - 1000;
    m_recordedMs = 0;
    m_amountRewound = 0;
    for (std::size_t i = 0; i < m_entities.size(); ++i)
        if (m_entities[i]->m_kind & RewindEntity::kBracketed) m_entities[i]->OnRewindStartBracketed();
    for (std::size_t i = 0; i < m_entities.size(); ++i) m_entities[i]->OnRewindStart();
    // Closes the ring at the starting clock. Without it a clock later than the last regular
    // snapshot would have no newer neighbour, and the slot after it would be the oldest or an
    // empty one.
    TakeSnapshot();
    m_limitState = 0;
    m_rewinding = true;
    m_stopRequested = false;
    // A rewind begins at the newest time, so the cursor is placed on the last event.
    if (!m_events.empty()) {
        m_cursor = std::prev(m_events.end());
        m_cursorSet = true;
    }
    GetRaceInterpolator()->StartRewind();
}

void RewindManager::StepRewind(int stepMs) {
    if (!m_rewinding || m_frozen) return;
    int step = stepMs;
    // Taken from the requested step before any trimming, so the sound follows the input: a step of
    // 25 ms in either direction gives a pitch of 1.
    const float pitch = std::abs(static_cast<float>(step) * 0.04f);
    // State 0 moves freely within the budget. State 1 is entered when a step hits either limit,
    // the oldest allowed time or the starting point.
    if (m_limitState == 0) {
        m_amountRewound += step;
        m_backBudget -= step;
        if (m_backBudget < 0 || m_amountRewound < 0) {
            if (step > 0) {
                // Trims the step to what was left: a budget of 30 and a step of 50 leave -20, so
                // the step becomes 30 and the budget 0.
                step += m_backBudget;
                m_amountRewound += m_backBudget;
                m_backBudget = 0;
            } else {
                // The same going forward: 20 ms rewound and a step of -50 leave -30, so the step
                // becomes -20 and the clock lands on the starting point.
                step -= m_amountRewound;
                m_backBudget += m_amountRewound;
                m_amountRewound = 0;
            }
            SetPitch(pitch);
            m_limitState = 1;
            m_limitCountdown = 1000;
        } else {
            SetPitch(pitch);
        }
    } else {
        // True for a step that leads off the limit: forward from the oldest allowed time, or back
        // from the starting point.
        const bool away = (m_backBudget <= 0 && step < 0) || (m_amountRewound <= 0 && step > 0);
        if (away) {
            m_amountRewound += step;
            m_backBudget -= step;
            if (m_amountRewound > 0 && m_backBudget > 0) m_limitState = 0;
            m_limitCountdown = 1000;
            step = static_cast<int>(static_cast<float>(step) * GetTimeScale());
            SetPitch(pitch);
        } else {
            if (m_limitCountdown > 0) {
                // The countdown is used up by the size of the steps pushed against the limit, not
                // by real time, so a step of 0 does not shorten it.
                m_limitCountdown -= std::abs(step);
                if (m_limitCountdown < 0 && m_autoEnd) {
                    EndRewind();
                    // EndRewind has restored the race and emptied the snapshots, so the rest of
                    // this step must not run.
                    return;
                }
            }
            // The clock holds still, but the rest of the step still runs and applies the state at
            // the limit again.
            step = 0;
            SetPitch(pitch);
        }
    }
    // The clock has to move before the events are delivered and the slots are searched, since both
    // work from its new value.
    m_rewindClock -= step;
    m_netStep += step;
    g_bRewindBackwards = step > 0;
    DeliverEvents(step);
    FindSnapshotSlots(m_rewindClock, &m_olderSlot, &m_newerSlot);
    if (m_olderSlot >= 0) {
        const RaceParts race = CurrentRace();
        const RaceSnapshot& a = m_racerSnapshots[m_olderSlot];
        const RaceSnapshot& b = m_racerSnapshots[m_newerSlot];
        if (race.camera) race.camera->InterpolateSnapshots(a, b, m_rewindClock);
        for (int i = 0; i < race.racers; ++i)
            if (RaceCar* car = race.Racer(i))
                car->ApplyInterpolatedSnapshot(a.racers[i], b.racers[i], m_rewindClock, step);
        const TrafficSnapshot& ta = m_trafficSnapshots[m_olderSlot];
        const TrafficSnapshot& tb = m_trafficSnapshots[m_newerSlot];
        for (int j = 0; j < race.cars; ++j)
            if (TrafficCar* car = race.Traffic(j)) car->InterpolateState(ta.cars[j], tb.cars[j], m_rewindClock);
    }
    if (SoundManager* sound = SoundManager::Peek()) sound->OnRewindStep(step);
    GetRaceInterpolator()->StepRewind(step);
}

void RewindManager::StopRewind() {
    if (!m_rewinding || m_stopRequested) return;
    // Guards against a second entry: an entity that calls StopRewind from its OnRewindEnd returns
    // at the test above.
    m_stopRequested = true;
    g_bRewindBackwards = false;
    EndRewind();
}

void RewindManager::EndRewind() {
    if (!m_rewinding) return;
    // The order matters. Entities are told while events and snapshots still exist, the snapshot is
    // restored before Reset wipes it, and m_rewinding stays true until then so that RecordEvent
    // refuses new events.
    for (std::size_t i = 0; i < m_entities.size(); ++i) m_entities[i]->OnRewindEnd();
    RestoreSnapshot(m_rewindClock);
    Reset();
    SetPitch(1.0f);
    m_rewinding = false;
    m_stopRequested = false;
    m_backBudget = -1;
    GetRaceInterpolator()->EndRewind();
}

// ---- settings ---------------------------------------------------------------------

void RewindManager::SetFrozen(bool frozen) {
    MpManager* mp = MpManager::GetInstance();
    // A multiplayer game stays frozen whatever the caller asks for, so no history is recorded
    // there.
    m_frozen = frozen || (mp && mp->IsMultiplayer());
}

void RewindManager::Reset() {
    m_events.clear();
    // Emptying the list invalidates the cursor, so the flag must be cleared along with it.
    m_cursorSet = false;
    m_nextSlot = 0;
    m_slotsWritten = 0;
    m_snapshotAccumulator = 0;
    m_recordedMs = 0;
    for (RaceSnapshot& slot : m_racerSnapshots) slot = RaceSnapshot{};
    for (TrafficSnapshot& slot : m_trafficSnapshots) slot = TrafficSnapshot{};
}

void RewindManager::Clear() {
    Reset();
    // Setting the ids back to -1 lets the entities register again later; RegisterEntity refuses
    // one that still has an id.
    for (RewindEntity* entity : m_entities) entity->m_id = -1;
    m_entities.clear();
}
