/*
 * Writes the state of the cars into a ring of rows at fixed time steps and later plays it back by
 * handing each car pointers into two neighbouring rows. Recorder and player work on a buffer that
 * the caller owns: the recorder moves its start row and recorded time, and the player turns play
 * time into a row through them. Attaching sizes the rows from the current racers, so the race's
 * cars must exist by then. Recording then needs one Update per frame; playback needs Start, an
 * Update per frame and a final Stop.
 */
#include "world/Replay.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "application/DebugText.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "cars/TrafficCar.h"
#include "world/GameScene.h"
#include "world/RaceWorld.h"

namespace {

CameraManager* CurrentCamera() {
    Game* game = Game::GetInstance();
    GameScene* scene = game ? game->GetScene() : nullptr;
    return scene ? scene->GetCameraManager() : nullptr;
}

void CopyVector(float* out, const zorvex::core::vector3df& v) {
    out[0] = v.X;
    out[1] = v.Y;
    out[2] = v.Z;
}

// Toward zero into the record's narrow field, held at its range (NaN: 0).
template <class T>
T Narrow(float value) {
    // NaN is the one value that differs from itself. It has to be caught here, because clamping
    // would let it through and converting it to an integer is undefined.
    if (!(value == value)) return 0;
    const float low = static_cast<float>(std::numeric_limits<T>::min());
    const float high = static_cast<float>(std::numeric_limits<T>::max());
    // Clamping comes before the cast because an out-of-range float conversion is undefined too.
    // For a 16-bit field 40000 becomes 32767, and -3.7 becomes -3.
    return static_cast<T>(std::clamp(value, low, high));
}

} // namespace

// ---- buffer -----------------------------------------------------------------------

ReplayBuffer::ReplayBuffer() = default;
ReplayBuffer::~ReplayBuffer() { Free(); }

void ReplayBuffer::Allocate() {
    // Freeing first also resets the start row and the recorded time, so a buffer used before
    // starts again at row 0.
    Free();
    m_racerCount = GetRacerCount();
    m_trafficCount = kTrafficCount;
    RaceCar* local = GetRacer(-1);
    m_rows.resize(kRowCount);
    for (Row& row : m_rows) {
        row.racers.assign(static_cast<std::size_t>(m_racerCount), ReplayRacerRecord{});
        row.traffic.assign(kTrafficCount, ReplayTrafficRecord{});
        for (int i = 0; i < m_racerCount; ++i) {
            if (local && GetRacer(i) == local) {
                row.player = std::make_unique<ReplayPlayerRecord>();
                // The row owns the player record and the racer entry only points at it, so the
                // pointer holds until Free drops the row.
                row.racers[static_cast<std::size_t>(i)].player = row.player.get();
            }
        }
    }
}

void ReplayBuffer::Free() {
    m_rows.clear();
    m_startRow = 0;
    m_recordedMs = 0;
}

// ---- recorder ---------------------------------------------------------------------

void ReplayRecorder::Attach(ReplayBuffer* buffer) {
    // The counter starts at -1 because Update increments it before use, which makes the first row
    // written row 0.
    m_accumulator = 0;
    m_rowCounter = -1;
    m_started = false;
    m_paused = false;
    m_buffer = buffer;
    if (m_buffer) m_buffer->Allocate();
}

void ReplayRecorder::AttachDelayed(ReplayBuffer* buffer) {
    Attach(buffer);
    // Set after Attach, which clears the flag; with it set, Update no longer writes the first row
    // at once.
    m_started = true;
}

void ReplayRecorder::Update(int dtMs) {
    if (!m_buffer || m_paused) return;
    m_accumulator += dtMs;
    // Recorded time grows every frame, not once per row, and stops at 2400 * 250 = 600000 ms.
    m_buffer->m_recordedMs = std::min(m_buffer->m_recordedMs + dtMs, ReplayBuffer::kMaxRecordedMs);
    // Until the first row is written the interval is not waited for, so a plain Attach records on
    // the very next Update.
    if (m_accumulator < ReplayBuffer::kRowMs && m_started) return;
    // The remainder is kept so that rows do not drift: an accumulator of 260 ms writes a row and
    // carries 10 ms over.
    m_accumulator %= ReplayBuffer::kRowMs;
    ++m_rowCounter;
    m_started = true;
    int row = m_rowCounter;
    // Once the ring is full, each new row replaces the oldest and the start moves on by one. At
    // counter 2400 the start becomes 1 and row 0 is overwritten, so RowAt(0) then gives row 1, the
    // oldest one left.
    if (m_rowCounter >= ReplayBuffer::kRowCount) {
        m_buffer->m_startRow = (m_buffer->m_startRow + 1) % ReplayBuffer::kRowCount;
        m_buffer->m_recordedMs = ReplayBuffer::kMaxRecordedMs;
        row = m_rowCounter % ReplayBuffer::kRowCount;
    }
    FillRow(m_buffer->GetRow(row));
}

void ReplayRecorder::FillRow(ReplayBuffer::Row& row) {
    // The rows were sized when the buffer was attached, so a racer count that has grown since then
    // must not index past them.
    const int racers = std::min(GetRacerCount(), static_cast<int>(row.racers.size()));
    for (int i = 0; i < racers; ++i) {
        const RaceCar* car = GetRacer(i);
        if (!car) continue;
        ReplayRacerRecord& r = row.racers[static_cast<std::size_t>(i)];
        CopyVector(r.position, car->GetPosition());
        // The heading with the body's pitch and roll of this frame.
        CopyVector(r.rotation, car->GetRotation());
        r.rotation[0] += car->m_pitch;
        r.rotation[2] += car->m_roll;
        r.motion[2] = Narrow<std::int16_t>(car->GetLocalVelocity().Z);
        r.stateFlags = static_cast<std::int32_t>(car->GetStateFlags());
        if (ReplayPlayerRecord* player = r.player) {
            // Stored in thousandths to keep three decimals in a 16-bit field: 0.5 is written as
            // 500, and values beyond about 32.767 are held at the limit.
            player->yawCorrection = Narrow<std::int16_t>(1000.0f * car->GetDriftAngle());
            player->gauge = Narrow<std::int16_t>(static_cast<float>(car->GetRpm()));
            player->gear = Narrow<std::int8_t>(static_cast<float>(car->GetGear()));
        }
    }
    const int cars = std::min(GetTrafficCarCount(), ReplayBuffer::kTrafficCount);
    for (int j = 0; j < cars; ++j) {
        TrafficCar* car = GetTrafficCar(j);
        if (!car) continue;
        ReplayTrafficRecord& r = row.traffic[static_cast<std::size_t>(j)];
        r.active = car->IsVisible() ? 1 : 0;
        CopyVector(r.position, car->GetPosition());
        CopyVector(r.rotation, car->GetRotation());
    }
}

// ---- player -----------------------------------------------------------------------

void ReplayPlayer::ResetCars(bool controllerReplay) {
    // Shared by Start and Stop: both reset the cars, but only Start passes true and hands them to
    // the replay controller. Without a buffer no racer is touched.
    const int racers = m_buffer ? std::min(GetRacerCount(), m_buffer->m_racerCount) : 0;
    for (int i = 0; i < racers; ++i) {
        if (RaceCar* car = GetRacer(i)) {
            car->ResetForRace(-1);
            car->ResetPhysics();
            if (controllerReplay) car->SetControllerType(Car::kReplay);
        }
    }
    const int cars = std::min(GetTrafficCarCount(), ReplayBuffer::kTrafficCount);
    for (int j = 0; j < cars; ++j) {
        if (TrafficCar* car = GetTrafficCar(j)) {
            car->ResetForRace();
            if (controllerReplay) car->SetControllerType(Car::kReplay);
        }
    }
}

void ReplayPlayer::Start(ReplayBuffer* buffer) {
    m_playing = 0;
    m_playTime = 0;
    m_subRowTime = 0;
    m_blend = 0.0f;
    m_cameraIndex = 3;
    m_cameraTimer = 0;
    m_nextCameraChange = RandomInt(3000, 4999);
    m_currentRow = 0;
    m_buffer = buffer;
    // The playback state is cleared before this test, so starting with null leaves the player idle
    // instead of half way through an earlier replay.
    if (!m_buffer) return;
    m_playing = 1;
    ResetCars(true);
    m_cameraIndex = RandomInt(0, 20);
    if (CameraManager* camera = CurrentCamera()) {
        camera->SetCamera(m_cameraIndex, false);
        camera->SetChaseMode(CHASEMODE_FOLLOW);
    }
}

bool ReplayPlayer::Update(int dtMs) {
    if (!m_buffer) return true;
    const int recorded = m_buffer->m_recordedMs;
    // Playback ends one row early, since each moment needs the row after it to blend towards: with
    // 1000 ms recorded the end is reached at 750 ms.
    const bool atEnd = m_playing != 1 || m_playTime >= recorded - ReplayBuffer::kRowMs;
    int other;
    if (atEnd) {
        m_playTime = recorded < ReplayBuffer::kMaxRecordedMs ? m_buffer->RowAt(recorded) * ReplayBuffer::kRowMs
                                                             : ReplayBuffer::kMaxRecordedMs;
        m_subRowTime = ReplayBuffer::kRowMs - 1;
        m_blend = 1.0f;
        // The millisecond taken off keeps the time inside the last row: a full ring gives
        // RowAt(599999), the newest row, where 600000 would wrap to the oldest. The max keeps the
        // time from going negative when nothing was recorded.
        m_currentRow = m_buffer->RowAt(std::max(m_playTime - 1, 0));
        other = ReplayBuffer::StepRow(m_currentRow, -1);
    } else {
        m_currentRow = m_buffer->RowAt(m_playTime);
        other = ReplayBuffer::StepRow(m_currentRow, +1);
        // The share of the current row already played: 125 ms into it gives 0.5.
        m_blend = static_cast<float>(m_subRowTime) / static_cast<float>(ReplayBuffer::kRowMs);
    }
    ReplayBuffer::Row& current = m_buffer->GetRow(m_currentRow);
    ReplayBuffer::Row& next = m_buffer->GetRow(other);
    const int racers = std::min(GetRacerCount(), static_cast<int>(current.racers.size()));
    for (int i = 0; i < racers; ++i) {
        if (RaceCar* car = GetRacer(i)) {
            car->SetReplayRecord(&current.racers[static_cast<std::size_t>(i)]);
            car->SetReplayNextRecord(&next.racers[static_cast<std::size_t>(i)]);
        }
    }
    const int cars = std::min(GetTrafficCarCount(), static_cast<int>(current.traffic.size()));
    for (int j = 0; j < cars; ++j) {
        if (TrafficCar* car = GetTrafficCar(j)) {
            car->SetReplayRecord(&current.traffic[static_cast<std::size_t>(j)]);
            car->SetReplayNextRecord(&next.traffic[static_cast<std::size_t>(j)]);
            car->SetVisible(current.traffic[static_cast<std::size_t>(j)].active != 0);
        }
    }
    // Time moves on only after the rows have been handed out, so the first Update shows time 0. At
    // the end the clocks stand still, which also stops the camera changes.
    if (!atEnd) {
        m_subRowTime += dtMs;
        if (m_subRowTime >= ReplayBuffer::kRowMs) m_subRowTime %= ReplayBuffer::kRowMs;
        m_playTime += dtMs;
        m_cameraTimer += dtMs;
    }
    // The camera timer is not reset; the deadline is pushed on from its old value instead, so a
    // late frame does not delay later changes. The new index is redrawn until it differs from the
    // current one.
    if (m_cameraTimer >= m_nextCameraChange) {
        m_nextCameraChange += RandomInt(3000, 4999);
        int index = m_cameraIndex;
        while (index == m_cameraIndex) index = RandomInt(0, 20);
        m_cameraIndex = index;
        if (CameraManager* camera = CurrentCamera()) camera->SetCamera(m_cameraIndex, false);
    }
    return atEnd;
}

void ReplayPlayer::Render() {
    if (m_playing == 1 && m_buffer && m_playTime < m_buffer->m_recordedMs) {
        AddDebugText("PLAYING REPLAY", 200, 100, 2, false, 0);
        char text[96];
        const int percent = m_buffer->m_recordedMs > 0
                                ? static_cast<int>(static_cast<float>(m_playTime) /
                                                   static_cast<float>(m_buffer->m_recordedMs) * 100.0f)
                                : 0;
        std::snprintf(text, sizeof(text), "Percentage: %d Frame: %d", percent, m_currentRow);
        AddDebugText(text, 200, 200, 2, false, 0);
    } else {
        AddDebugText("PLAYING COMPLETE. PRESS R TO RETURN TO GAME", 150, 100, 2, false, 0);
    }
}

void ReplayPlayer::Stop() {
    // Cars and camera are put back only if a replay was playing, so a second Stop leaves the race
    // alone.
    if (m_playing == 1) {
        ResetCars(false);
        m_cameraIndex = 3;
        if (CameraManager* camera = CurrentCamera()) {
            camera->SetCamera(3, false);
            camera->SetChaseMode(CHASEMODE_FOLLOW);
        }
    }
    m_playing = 0;
}
