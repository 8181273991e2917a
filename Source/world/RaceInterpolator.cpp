/*
 * Keeps a ring of timed snapshots of the registered bodies and plays them backwards. Update adds a
 * snapshot at intervals; StartRewind fixes the starting clock, StepRewind lowers it and poses the
 * bodies between the two snapshots around it, and EndRewind settles on the nearest snapshot and
 * empties the ring. m_nextRecord and m_recordsWritten describe the ring for writer and search
 * alike.
 */
#include "world/RaceInterpolator.h"

#include <cstdlib>

#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysWorld.h"
#include "application/Game.h"
#include "world/GameScene.h"
#include "world/RewindBlend.h"
#include "world/RewindManager.h"
#include "world/SlowMotion.h"
#include "zorvex/core/quaternion.h"

namespace {

void ClearRecord(RaceInterpolator::BodyRecord& record) {
    record.time = 0;
    for (BodyRewindState& state : record.bodies) {
        state.position.set(0.0f, 0.0f, 0.0f);
        state.orientation = zorvex::core::CMatrix4<float>();
        state.linearVelocity.set(0.0f, 0.0f, 0.0f);
        state.angularVelocity.set(0.0f, 0.0f, 0.0f);
    }
}

} // namespace

RaceInterpolator* GetRaceInterpolator() { return RaceInterpolator::GetInstance(); }

RaceInterpolator::RaceInterpolator() : m_records(kRecordCount) { ClearRecords(); }

RaceInterpolator::~RaceInterpolator() { Clear(); }

// The count stops at kMaxBodies while the list goes on growing, so bodies registered beyond it are
// neither saved nor restored. The loops must therefore run to m_bodyCount, not to the list's size.
int RaceInterpolator::RegisterBody(PhysBody* body) {
    if (m_bodyCount < kMaxBodies) ++m_bodyCount;
    m_bodies.push_back(body);
    return 0;
}

void RaceInterpolator::Update(int dtMs) {
    const int d = ScaleFrameTime(dtMs);
    Game* game = Game::GetInstance();
    if (!game || !game->GetScene() || !IsSceneLoaded()) return;
    m_accumulator += d;
    if (m_accumulator > kRecordIntervalMs) {
        // The remainder is kept so that the spacing does not drift: with an interval of 100, 130
        // leaves 30. A long frame still yields one record, however many intervals it spans.
        m_accumulator %= kRecordIntervalMs;
        Record();
    }
}

void RaceInterpolator::Record() {
    RaceInterpolator::BodyRecord& record = m_records[static_cast<std::size_t>(m_nextRecord)];
    record.time = GetRaceClock();
    for (int i = 0; i < m_bodyCount; ++i) SaveBody(i, &record.bodies[i]);
    m_nextRecord = (m_nextRecord + 1) % kRecordCount;
    if (m_recordsWritten < kRecordCount) ++m_recordsWritten;
}

void RaceInterpolator::StartRewind() {
    m_rewindClock = GetRaceClock();
    // This record carries the starting clock, so while the clock runs backwards the newest record
    // is never older than it and FindRecords returns a newer neighbour that has been written.
    Record();
}

// Walks back from the newest record to the first one before t; its successor in the ring is the
// newer one. With times 100, 200 and 300, t = 250 gives 200 and 300, while t = 50 gives 100 twice.
// An empty ring gives -1 for both.
void RaceInterpolator::FindRecords(int t, int* older, int* newer) const {
    int o = -1;
    int n = -1;
    for (int k = 1; k <= m_recordsWritten; ++k) {
        const int slot = (m_nextRecord - k + kRecordCount) % kRecordCount;
        if (m_records[static_cast<std::size_t>(slot)].time < t) {
            o = slot;
            n = (slot + 1) % kRecordCount;
            break;
        }
    }
    if (o < 0 && m_recordsWritten > 0) {
        // Nothing older than t: the oldest written record serves as both.
        o = n = (m_nextRecord - m_recordsWritten + kRecordCount) % kRecordCount;
    }
    if (older) *older = o;
    if (newer) *newer = n;
}

void RaceInterpolator::StepRewind(int stepMs) {
    m_rewindClock -= stepMs;
    int older = -1;
    int newer = -1;
    FindRecords(m_rewindClock, &older, &newer);
    if (older < 0) return;
    const RaceInterpolator::BodyRecord& a = m_records[static_cast<std::size_t>(older)];
    const RaceInterpolator::BodyRecord& b = m_records[static_cast<std::size_t>(newer)];
    for (int i = 0; i < m_bodyCount; ++i)
        InterpolateBody(i, &a.bodies[i], a.time, &b.bodies[i], b.time, m_rewindClock);
    // Called after the loop, so the world sees every body already at its new pose.
    if (PhysWorld* world = PhysWorld::GetInstance()) world->UpdateRewind();
}

void RaceInterpolator::InterpolateBody(int i, const BodyRewindState* a, int timeA, const BodyRewindState* b,
                                       int timeB, int clock) {
    PhysBody* body = m_bodies[static_cast<std::size_t>(i)];
    if (!body) return;
    const float f = RewindBlendFactor(clock, timeA, timeB);
    const zorvex::core::quaternion qa(a->orientation);
    const zorvex::core::quaternion qb(b->orientation);
    zorvex::core::quaternion q;
    // Rotations are blended as quaternions, since mixing matrix elements directly would not keep a
    // pure rotation.
    q.slerp(qa, qb, f);
    zorvex::core::CMatrix4<float> rotation(zorvex::core::CMatrix4<float>::EM4CONST_NOTHING);
    q.getMatrix(rotation);
    body->SetPositionAndRotation(a->position + (b->position - a->position) * f, rotation);
    body->SetLinearVelocity(a->linearVelocity + (b->linearVelocity - a->linearVelocity) * f);
    body->SetAngularVelocity(a->angularVelocity + (b->angularVelocity - a->angularVelocity) * f);
}

void RaceInterpolator::SaveBody(int i, BodyRewindState* state) const {
    const PhysBody* body = m_bodies[static_cast<std::size_t>(i)];
    if (!body || !state) return;
    state->position = body->GetPosition();
    state->orientation = body->GetRotation();
    state->linearVelocity = body->GetLinearVelocity();
    state->angularVelocity = body->GetAngularVelocity();
}

void RaceInterpolator::LoadBody(int i, const BodyRewindState* state) {
    PhysBody* body = m_bodies[static_cast<std::size_t>(i)];
    if (!body || !state) return;
    body->SetPositionAndRotation(state->position, state->orientation);
    body->SetLinearVelocity(state->linearVelocity);
    body->SetAngularVelocity(state->angularVelocity);
}

void RaceInterpolator::Restore(int t) {
    int older = -1;
    int newer = -1;
    FindRecords(t, &older, &newer);
    if (older < 0) return;
    const RaceInterpolator::BodyRecord& a = m_records[static_cast<std::size_t>(older)];
    const RaceInterpolator::BodyRecord& b = m_records[static_cast<std::size_t>(newer)];
    // Picks a whole recorded state instead of a blend, and a tie goes to the older: between 200
    // and 300, 250 restores 200 and 260 restores 300.
    const RaceInterpolator::BodyRecord& chosen = std::abs(t - a.time) <= std::abs(b.time - t) ? a : b;
    for (int i = 0; i < m_bodyCount; ++i) LoadBody(i, &chosen.bodies[i]);
}

void RaceInterpolator::EndRewind() {
    // Must come before ClearRecords, which wipes the states being restored.
    Restore(m_rewindClock);
    ClearRecords();
}

void RaceInterpolator::ClearRecords() {
    m_nextRecord = 0;
    m_recordsWritten = 0;
    m_accumulator = 0;
    for (RaceInterpolator::BodyRecord& record : m_records) ClearRecord(record);
}

// Also forgets the bodies without deleting them, so they must be registered again before the next
// recording.
void RaceInterpolator::Clear() {
    ClearRecords();
    m_bodyCount = 0;
    m_bodies.clear();
}
