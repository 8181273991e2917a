#pragma once
// The body-state recorder: the destructible objects' physics bodies recorded
// every 250 ms of scaled race time in a ring of 40 records, blended between
// the two records around the rewind clock during a rewind and put into the
// nearest record when it ends.
#include <vector>

#include "application/services/Singleton.h"
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/vector3d.h"

class PhysBody;

struct BodyRewindState {
    zorvex::core::vector3df position;
    zorvex::core::CMatrix4<float> orientation{zorvex::core::CMatrix4<float>::EM4CONST_NOTHING};
    zorvex::core::vector3df linearVelocity;
    zorvex::core::vector3df angularVelocity;
};

class RaceInterpolator : public ManagerSingleton<RaceInterpolator> {
public:
    static constexpr int kRecordCount = 40;
    static constexpr int kMaxBodies = 250;
    static constexpr int kRecordIntervalMs = 250;

    struct BodyRecord {
        int time = 0;
        BodyRewindState bodies[kMaxBodies];
    };

    RaceInterpolator();
    ~RaceInterpolator() override;
    RaceInterpolator(const RaceInterpolator&) = delete;
    RaceInterpolator& operator=(const RaceInterpolator&) = delete;

    // Always 0; bodies past the 250th are listed but never recorded.
    int RegisterBody(PhysBody* body);
    int GetBodyCount() const { return m_bodyCount; }

    void Update(int dtMs);
    void Record();
    void StartRewind();
    void StepRewind(int stepMs);
    void EndRewind();
    void FindRecords(int t, int* older, int* newer) const;
    void InterpolateBody(int i, const BodyRewindState* a, int timeA, const BodyRewindState* b, int timeB, int clock);
    void SaveBody(int i, BodyRewindState* state) const;
    void LoadBody(int i, const BodyRewindState* state);
    void Restore(int t);
    void ClearRecords();
    void Clear();

    const BodyRecord& GetRecord(int i) const { return m_records[i]; }
    int GetNextRecord() const { return m_nextRecord; }
    int GetRecordsWritten() const { return m_recordsWritten; }

private:
    int m_bodyCount = 0;
    std::vector<PhysBody*> m_bodies;
    int m_rewindClock = 0;
    int m_nextRecord = 0;
    // Records written since the last clear (at most 40): only those are
    // searched.
    int m_recordsWritten = 0;
    int m_accumulator = 0;
    std::vector<BodyRecord> m_records;
};

RaceInterpolator* GetRaceInterpolator();
