#pragma once
// The sound engine's output driver on the platform layer's audio output:
// 44,100 frames per second, signed 16-bit stereo, blocks pulled from the
// mixer on the platform's audio thread. A failing output is retried once a
// second from Update, at most five times; Suspend and Resume stop and start
// the output, a resume fading the first block in.

#include <atomic>
#include <cstdint>

#include "qan/QanDriver.h"

// The audio output the driver plays through. Open gives a nonzero device
// (and the block size in frames) or 0; the device stays paused until Start.
// The fill callback writes bytes bytes (stereo 16-bit frames) of one block.
struct QanAudioOutput {
    using Fill = void (*)(void* user, std::uint8_t* stream, int bytes);
    std::uint32_t (*open)(Fill fill, void* user, std::uint32_t* blockFrames);
    bool (*start)(std::uint32_t device);
    void (*stop)(std::uint32_t device);
    void (*close)(std::uint32_t device);
};

// The platform's audio output.
const QanAudioOutput& QanPlatformAudioOutput();
// Replaces the output that drivers made from now on play through (tests);
// null restores the platform's. The table must outlive those drivers.
void QanSetAudioOutput(const QanAudioOutput* output);

class QanSdlAudioSource : public QanDriverSource {
public:
    using QanDriverSource::QanDriverSource;
    void Notify() override {}
};

class QanSdlAudioDriver : public QanMixingDriver {
public:
    // A driver, initialised; returned even when the output could not be
    // opened.
    static QanSdlAudioDriver* Create();

    QanSdlAudioDriver();
    ~QanSdlAudioDriver() override;

    void Init(int argument) override;
    void Shutdown() override;
    void Suspend() override;
    void Resume() override;
    void FadeOut() override;
    void FadeIn() override;
    void Update(float dt) override;
    void NotifyAll() override {}
    QanSource* CreateSource(const QanSoundFormat* format, const std::int32_t* bufferCount,
                            std::int32_t priority) override;
    // Silence while the output is not running; a pending fade shapes the
    // block.
    void FillBuffer(std::int16_t* destination, std::int32_t frames) override;

    bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
    std::int32_t StartFailures();

private:
    static void Fill(void* user, std::uint8_t* stream, int bytes);
    // With the control mutex held; the driver mutex is not held around the
    // output's calls (its thread takes it inside the fill callback).
    void OpenOutput();
    void CloseOutput();

    QanAudioOutput m_output;
    // Serialises the control operations and every call into the output.
    QanMutex m_control;
    std::uint32_t m_device = 0;
    std::uint32_t m_blockFrames = 0;
    std::atomic<bool> m_running{false};
    bool m_initialised = false;
    std::atomic<bool> m_suspended{false};
    std::int32_t m_startFailures = 0;
    float m_retryTimer = 0.0f;
    std::atomic<bool> m_fadeOutPending{false};
    std::atomic<bool> m_fadeInPending{false};
};
