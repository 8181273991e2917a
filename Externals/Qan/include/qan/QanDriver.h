#pragma once
// The output driver and its voices. A QanDriver plays the sound engine's
// voices (QanSource); QanMixingDriver mixes them in software into blocks of
// 16-bit stereo frames at the output rate, which a concrete driver hands to
// the audio output. Gains, pitch and steps are fixed point with 14 fraction
// bits (16384 = 1.0).

#include <atomic>
#include <cstdint>
#include <list>
#include <vector>

#include "qan/QanAllocated.h"
#include "qan/QanLock.h"
#include "qan/QanSoundFormat.h"

class QanSource;

class QanDriver : public QanAllocated {
public:
    virtual ~QanDriver() = default;
    virtual void Init(int argument) = 0;
    virtual void Shutdown() = 0;
    virtual void Suspend() = 0;
    virtual void Resume() = 0;
    virtual void FadeOut() {}
    virtual void FadeIn() {}
    virtual void Update(float /*dt*/) {}
    // Listener parameter types: 0 doppler factor, 1 speed of sound,
    // 2 distance model (one int32), 3 position, 4 velocity (three floats
    // each), 5 orientation (forward then up, six floats).
    virtual void SetListenerParameter(int type, const void* values) = 0;
    virtual void Command0(int) {}
    virtual void Command1(int, bool, int) {}
    virtual void Command2(int) {}
    virtual void Command3(int) {}
    virtual bool GetFlag(int) { return false; }
    virtual int GetValue() { return 1; }
    virtual void NotifyAll() = 0;
    // bufferCount: ring size, or null for 3. Null when no voice can be made.
    virtual QanSource* CreateSource(const QanSoundFormat* format, const std::int32_t* bufferCount,
                                    std::int32_t priority) = 0;
    // Destroys and frees the voice; null is ignored.
    virtual void DestroySource(QanSource* source) = 0;
};

// Voice states.
enum : std::int32_t {
    kQanSourceFailed = -1,
    kQanSourceIdle = 0,
    kQanSourcePlaying = 1,
    kQanSourcePaused = 2,
    kQanSourceStopped = 3,
};

class QanSource : public QanAllocated {
public:
    virtual ~QanSource() = default;
    virtual void Play() = 0;
    virtual void Stop() = 0;
    virtual void Pause() = 0;
    virtual void ClearQueue() = 0;
    virtual std::int32_t GetState() = 0;
    virtual std::int64_t GetPlayedBytes() = 0;
    virtual void SetPlayedBytes(std::int64_t value) = 0;
    virtual bool IsBufferFree() = 0;
    // The bytes stay the caller's until the voice marks their entry free.
    virtual void QueueBuffer(const void* data, std::int32_t bytes) = 0;
    virtual void SetGain(float gain) = 0;
    virtual void SetPitch(float pitch) = 0;
    virtual float GetGain() = 0;
    virtual float GetPitch() = 0;
    // Types: 0 relative (one int32), 1 max distance, 2 reference distance,
    // 3 rolloff factor, 4 cone inner angle, 5 cone outer angle, 6 cone outer
    // gain, 7 ignored, 8 position, 9 velocity, 10 direction (three floats).
    virtual void SetParameter(int type, const void* values) = 0;
    virtual void SetLabel(int, const char*) {}
    virtual void SetUpdateInterval(float) {}
    virtual bool UsesBufferQueue() { return false; }
    virtual void DropQueued(std::int32_t, std::int32_t* freedCount, std::int32_t* droppedBytes)
    {
        (void)freedCount;
        (void)droppedBytes;
    }
    virtual void Notify() = 0;
    virtual std::int32_t GetBufferCount() = 0;
    virtual std::int32_t GetValueA() { return 0; }
    virtual std::int32_t GetValueB() { return 0; }
    virtual void Reset() = 0;
    virtual void ReleaseQueue() = 0;
};

// The listener as the mixer sees it.
struct QanListener {
    float dopplerFactor = 1.0f;
    float speedOfSound = 343.3f;
    std::int32_t distanceModel = 2;
    float position[3] = {0.0f, 0.0f, 0.0f};
    float velocity[3] = {0.0f, 0.0f, 0.0f};
    float forward[3] = {0.0f, 0.0f, -1.0f};
    float up[3] = {0.0f, 1.0f, 0.0f};
};

// Values the voices of a mixing driver read: the output rate (frames per
// second) and the block duration (Q14 seconds of the largest block the
// output asks for).
struct QanMixerClock {
    std::atomic<std::int32_t> outputRate{0};
    std::atomic<std::int32_t> blockDuration{0};
};

// One queued buffer of a voice.
struct QanRingEntry {
    const std::uint8_t* data = nullptr;  // the owner's bytes
    std::int32_t size = 0;                // bytes
    std::int32_t queuedSize = 0;          // bytes, as queued
    std::int32_t phase = 0;               // Q14 fraction of a frame
    std::int32_t consumed = 0;            // frames already mixed
    std::uint8_t free = 1;
};

class QanMixingDriver;

// A voice of a mixing driver: a ring of references to queued buffers and the
// values the mixer applies to them.
class QanDriverSource : public QanSource {
public:
    QanDriverSource(const QanSoundFormat& format, std::int32_t ringSize, std::int32_t id, const QanMixerClock* clock);
    ~QanDriverSource() override;

    void Play() override;
    void Stop() override;
    void Pause() override;
    void ClearQueue() override;
    std::int32_t GetState() override;
    std::int64_t GetPlayedBytes() override;
    void SetPlayedBytes(std::int64_t value) override;
    bool IsBufferFree() override;
    void QueueBuffer(const void* data, std::int32_t bytes) override;
    void SetGain(float gain) override;
    void SetPitch(float pitch) override;
    float GetGain() override;
    float GetPitch() override;
    void SetParameter(int type, const void* values) override;
    void SetUpdateInterval(float dt) override;
    bool UsesBufferQueue() override { return true; }
    // Takes back up to bytes of queued audio from the newest end, never the
    // audio of the next three output blocks.
    void DropQueued(std::int32_t bytes, std::int32_t* freedCount, std::int32_t* droppedBytes) override;
    std::int32_t GetBufferCount() override;
    void Reset() override;
    void ReleaseQueue() override;

    // Read by the mixer and by tests.
    std::int32_t AppliedPitch() const { return m_appliedPitch; }
    std::int32_t PitchStep() const { return m_pitchStep; }
    std::int32_t ResampleStep() const { return m_resampleStep; }
    std::int32_t DopplerRatio() const { return m_dopplerRatio; }
    std::int32_t UpdateInterval() const { return m_updateInterval; }
    std::int32_t Id() const { return m_id; }

private:
    friend class QanMixingDriver;

    std::int32_t UnplayedBytes(const QanRingEntry& entry) const
    {
        return entry.size - entry.consumed * m_bytesPerFrame;
    }
    void FreeRing();

    const QanMixerClock* m_clock;
    std::int32_t m_updateInterval = 540;
    QanMutex m_mutex;
    std::int32_t m_rateRatio = 16384;
    QanSoundFormat m_format;
    std::int32_t m_rampFrames = 0;
    bool m_rampStarted = false;
    std::int32_t m_gain = 16384;
    std::int32_t m_appliedLeft = 0;
    std::int32_t m_appliedRight = 0;
    std::int32_t m_targetPitch = 16384;
    std::int32_t m_appliedPitch = 16384;
    std::int32_t m_pitchStep = 0;
    std::int32_t m_resampleStep = 16384;
    std::int32_t m_ringSize = 3;
    std::int32_t m_writeIndex = 0;
    std::int32_t m_readIndex = 0;
    std::int32_t m_state = kQanSourceIdle;
    std::int32_t m_id;
    std::int64_t m_playedBytes = 0;
    std::int32_t m_bytesPerFrame = 0;
    std::vector<QanRingEntry> m_ring;
    float m_position[3] = {0.0f, 0.0f, 0.0f};
    float m_velocity[3] = {0.0f, 0.0f, 0.0f};
    float m_direction[3] = {0.0f, 0.0f, 0.0f};
    std::int32_t m_relative = 0;
    float m_maxDistance;
    float m_referenceDistance = 1.0f;
    float m_rolloff = 1.0f;
    float m_coneInner = 360.0f;
    float m_coneOuter = 360.0f;
    float m_coneOuterGain = 0.0f;
    float m_parameter7;
    std::int32_t m_dopplerRatio = 16384;
};

// A driver that mixes its voices in software. A concrete driver opens the
// output, sets the output rate and block duration and calls FillBuffer.
class QanMixingDriver : public QanDriver {
public:
    QanMixingDriver();
    ~QanMixingDriver() override;

    void Init(int argument) override;
    void SetListenerParameter(int type, const void* values) override;
    void DestroySource(QanSource* source) override;
    // Mixes frames stereo frames into destination while the output is open;
    // otherwise leaves destination as it was.
    virtual void FillBuffer(std::int16_t* destination, std::int32_t frames);

    std::int32_t OutputRate() const { return m_clock.outputRate.load(std::memory_order_relaxed); }
    std::int32_t BlockDuration() const { return m_clock.blockDuration.load(std::memory_order_relaxed); }
    bool IsOutputOpen();

protected:
    // Under the driver mutex: a new voice of type Source when the output is
    // open (reset and appended to the list), else null.
    template <class Source>
    QanSource* CreateSourceOf(const QanSoundFormat* format, const std::int32_t* bufferCount)
    {
        m_mutex.Lock();
        Source* source = nullptr;
        if (m_outputOpen && format) {
            source = new Source(*format, bufferCount ? *bufferCount : 3, m_nextSourceId, &m_clock);
            source->Reset();
            m_sources.push_back(source);
            ++m_nextSourceId;
        }
        m_mutex.Unlock();
        return source;
    }
    // Under the driver mutex.
    void ResetListener() { m_listener = QanListener{}; }
    void SetOutputRate(std::int32_t rate) { m_clock.outputRate.store(rate, std::memory_order_relaxed); }
    void SetBlockDuration(std::int32_t q14Seconds) { m_clock.blockDuration.store(q14Seconds, std::memory_order_relaxed); }
    void FreeScratch();

    QanMutex m_mutex;
    bool m_outputOpen = false;
    std::int32_t m_nextSourceId = 1;
    std::list<QanDriverSource*> m_sources;
    QanListener m_listener;

private:
    void MixSource(QanDriverSource& source, std::int32_t frames);
    void MixDirect(QanDriverSource& source, std::int32_t frames);
    void MixResampled(QanDriverSource& source, std::int32_t frames);
    std::int32_t Gather(QanDriverSource& source, std::int32_t wanted, std::int64_t advance);
    void TargetGains(QanDriverSource& source, std::int32_t& left, std::int32_t& right);
    std::int32_t ComputeDoppler(const QanDriverSource& source) const;

    QanMixerClock m_clock;
    std::uint8_t* m_gather = nullptr;
    std::int32_t m_gatherCapacity = 0;      // bytes
    std::int32_t* m_accumulator = nullptr;
    std::int32_t m_accumulatorCapacity = 0; // frames
    QanListener m_snapshot;
    float m_soundSpeedRatio = 343.3f;
};
