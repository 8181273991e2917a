#pragma once
// The race's rewind history: a log of the events the taking-part objects
// report, a snapshot of every racer, traffic car and the camera every 250 ms,
// and the rewind that winds the race back and forth over them and resumes it
// from the snapshot nearest the rewind clock.
#include <cstdint>
#include <list>
#include <vector>

#include "application/services/Singleton.h"
#include "world/RewindStates.h"

// The scaled race clock in ms (advanced by the game core every frame unless
// the history is frozen).
extern int g_raceClockMs;
inline int GetRaceClock() { return g_raceClockMs; }
// True while the last applied rewind step went back in time.
extern bool g_bRewindBackwards;

// An event of the log: word 0 number, 1 code, 2-7 payload, 8 entity id,
// 9 race-clock time.
struct RewindEvent {
    std::int32_t words[10] = {};
    std::int32_t& Number() { return words[0]; }
    std::int32_t& Code() { return words[1]; }
    std::int32_t& EntityId() { return words[8]; }
    std::int32_t& Time() { return words[9]; }
    std::int32_t Time() const { return words[9]; }
    std::int32_t EntityId() const { return words[8]; }
};

using RewindEventList = std::vector<const RewindEvent*>;

// Base of every object taking part in a rewind.
class RewindEntity {
public:
    // Kind flags.
    static constexpr int kBracketed = 1;
    static constexpr int kEventReplay = 2;

    RewindEntity() = default;
    virtual ~RewindEntity() = default;
    virtual int Register();
    virtual int Unregister(bool keepEvents);
    virtual void OnRewindStartBracketed() {}
    virtual void OnRewindStepBracketed(const RewindEvent* /*before*/, const RewindEvent* /*after*/, int /*clockMs*/) {}
    // events: the events the step passed over, or null.
    virtual void OnRewindStep(const RewindEventList* /*events*/, int /*stepMs*/) {}
    virtual void OnRewindStart() = 0;
    virtual void OnRewindEnd() = 0;

    int GetKind() const { return m_kind; }
    int GetRewindId() const { return m_id; }

protected:
    int m_kind = 0;

private:
    friend class RewindManager;
    int m_id = -1;
};

class RewindManager : public ManagerSingleton<RewindManager> {
public:
    static constexpr int kMinimumRecordingMs = 3099;
    static constexpr int kSnapshotIntervalMs = 250;
    static constexpr int kEventLifetimeMs = 10000;
    // The crashed bit of a racer record's damage flags.
    static constexpr std::uint32_t kCrashedFlag = 0x2000;

    RewindManager();
    ~RewindManager() override;
    RewindManager(const RewindManager&) = delete;
    RewindManager& operator=(const RewindManager&) = delete;

    // Registration: 0, or -1 when the entity already has an id.
    int RegisterEntity(RewindEntity* entity);
    void UnregisterEntity(int id, bool keepEvents);

    void Update(int dtMs);

    // Events.
    void RecordEvent(RewindEvent* ev, int kind);
    void RemoveEvent(int id, int number);
    void FindBracketingEvents(int id, int t, RewindEvent* before, RewindEvent* after) const;
    bool CollectStepEvents(int id, int clockMs, int stepMs, RewindEventList* out);
    int GetEventCount() const { return static_cast<int>(m_events.size()); }
    const std::list<RewindEvent>& GetEvents() const { return m_events; }

    // Snapshots and the rewind.
    void TakeSnapshot();
    void FindSnapshotSlots(int t, int* older, int* newer) const;
    void RestoreSnapshot(int t);
    void StartRewind(int unused);
    void StepRewind(int stepMs);
    void StopRewind();
    void EndRewind();
    const RaceSnapshot& GetRacerSlot(int i) const { return m_racerSnapshots[i]; }
    const TrafficSnapshot& GetTrafficSlot(int i) const { return m_trafficSnapshots[i]; }
    int GetNextSlot() const { return m_nextSlot; }
    int GetSnapshotAccumulator() const { return m_snapshotAccumulator; }

    // Settings and queries.
    void SetFrozen(bool frozen);
    bool IsFrozen() const { return m_frozen; }
    bool HasEnoughRecording() const { return m_recordedMs >= m_minimumRecordingMs && m_rewindsLeft > 0; }
    bool IsRecordingAvailable() const { return !m_frozen && HasEnoughRecording(); }
    bool IsRewinding() const { return m_rewinding; }
    void SetRewindsPerRace(int n) { m_rewindsLeft = m_rewindsPerRace = n; }
    void RefillRewinds() { m_rewindsLeft = m_rewindsPerRace; }
    int GetRewindsLeft() const { return m_rewindsLeft; }
    void SetAutoEnd(bool on) { m_autoEnd = on; }
    int GetBackBudget() const { return m_backBudget; }
    int GetNetStep() const { return m_netStep; }
    int GetLimitState() const { return m_limitState; }
    int GetLimitCountdown() const { return m_limitCountdown; }
    int GetRewindClock() const { return m_rewindClock; }
    int GetRecordedTime() const { return m_recordedMs; }
    float GetTimeScale() const { return m_limitState == 1 ? 0.0f : 1.0f; }
    void Reset();
    // Reset and forget the entities.
    void Clear();

private:
    using EventIt = std::list<RewindEvent>::iterator;
    // Erases one event, moving the cursor to the next remaining one when it
    // stood on it.
    void EraseEvent(EventIt it);
    void DeliverEvents(int stepMs);

    int m_rewindsLeft = 3;
    int m_rewindsPerRace = 3;
    bool m_rewinding = false;
    bool m_stopRequested = false;
    bool m_frozen = false;
    int m_nextEntityId = 0;
    int m_nextEventNumber = 0;
    std::vector<RewindEntity*> m_entities;
    std::list<RewindEvent> m_events;
    EventIt m_cursor;
    bool m_cursorSet = false;
    int m_backBudget = 0;
    int m_rewindClock = 0;
    int m_amountRewound = 0;
    int m_netStep = 0;
    int m_expiryAccumulator = 0;
    int m_recordedMs = 0;
    bool m_autoEnd = true;
    int m_minimumRecordingMs = kMinimumRecordingMs;
    int m_nextSlot = 0;
    // Slots written since the last reset (at most 40): only those are
    // searched.
    int m_slotsWritten = 0;
    int m_snapshotAccumulator = 0;
    RaceSnapshot m_racerSnapshots[kRewindSlotCount];
    TrafficSnapshot m_trafficSnapshots[kRewindSlotCount];
    int m_limitState = 0;
    int m_limitCountdown = 0;
    int m_olderSlot = 0;
    int m_newerSlot = 0;
};
