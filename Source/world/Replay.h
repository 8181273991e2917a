#pragma once
// The development race replay: a recorder that writes the racers and traffic
// cars four times a second into a ring of 2,400 rows (ten minutes), and a
// player that drives the cars from those rows with a roaming camera. No
// screen of the game starts it.
#include <cstdint>
#include <memory>
#include <vector>

struct ReplayPlayerRecord {
    std::int8_t dynamics[2] = {};
    std::int16_t yawCorrection = 0;
    std::int16_t gauge = 0;
    std::int8_t dynamicsValue = 0;
    std::int8_t gear = 0;
    std::int16_t extra = 0;
};

struct ReplayRacerRecord {
    float position[3] = {};
    float rotation[3] = {};
    std::int16_t motion[3] = {};
    std::int8_t controls[3] = {};
    std::int32_t stateFlags = 0;
    std::int8_t racerState = 0;
    // Only the local player's car has one.
    ReplayPlayerRecord* player = nullptr;
};

struct ReplayTrafficRecord {
    std::int8_t active = 0;
    float position[3] = {};
    float rotation[3] = {};
};

class ReplayBuffer {
public:
    static constexpr int kRowCount = 2400;
    static constexpr int kRowMs = 250;
    static constexpr int kMaxRecordedMs = kRowCount * kRowMs;
    static constexpr int kTrafficCount = 10;

    struct Row {
        std::vector<ReplayRacerRecord> racers;
        std::vector<ReplayTrafficRecord> traffic;
        std::unique_ptr<ReplayPlayerRecord> player;
    };

    ReplayBuffer();
    ~ReplayBuffer();
    // Sizes the rows for the current race's racers (and ten traffic cars).
    void Allocate();
    void Free();
    int RowAt(int timeMs) const { return (timeMs / kRowMs + m_startRow) % kRowCount; }
    static int StepRow(int row, int d) { return ((row + d) % kRowCount + kRowCount) % kRowCount; }
    Row& GetRow(int i) { return m_rows[static_cast<std::size_t>(i)]; }

    int m_startRow = 0;
    int m_recordedMs = 0;
    int m_racerCount = 0;
    int m_trafficCount = kTrafficCount;

private:
    std::vector<Row> m_rows;
};

class ReplayRecorder {
public:
    void Attach(ReplayBuffer* buffer);
    // As Attach, but the first row waits 250 ms.
    void AttachDelayed(ReplayBuffer* buffer);
    void SetPaused(bool paused) { m_paused = paused; }
    void Update(int dtMs);
    int GetRowCounter() const { return m_rowCounter; }

private:
    void FillRow(ReplayBuffer::Row& row);

    int m_accumulator = 0;
    int m_rowCounter = -1;
    bool m_started = false;
    bool m_paused = false;
    ReplayBuffer* m_buffer = nullptr;
};

class ReplayPlayer {
public:
    void Start(ReplayBuffer* buffer);
    // True while the replay stands at its end.
    bool Update(int dtMs);
    void Render();
    void Stop();
    bool IsPlaying() const { return m_playing == 1; }
    int GetPlayTime() const { return m_playTime; }
    int GetCameraIndex() const { return m_cameraIndex; }
    int GetCurrentRow() const { return m_currentRow; }
    float GetBlend() const { return m_blend; }

private:
    void ResetCars(bool controllerReplay);

    int m_playing = 0;
    int m_playTime = 0;
    int m_subRowTime = 0;
    ReplayBuffer* m_buffer = nullptr;
    float m_blend = 0.0f;
    int m_cameraIndex = 3;
    int m_cameraTimer = 0;
    int m_nextCameraChange = 0;
    int m_currentRow = 0;
};
