#pragma once
// A mixing driver without an audio device: its output is open from Init at
// 44,100 frames per second and the caller pulls blocks with FillBuffer.
// Tools and tests drive the mixer through it.

#include "qan/QanDriver.h"

class QanManualSource : public QanDriverSource {
public:
    using QanDriverSource::QanDriverSource;
    void Notify() override {}
};

class QanManualDriver : public QanMixingDriver {
public:
    // Initialised; block duration 190 (512 frames at 44,100 Hz, Q14 seconds).
    QanManualDriver();

    void Init(int argument) override;
    void Shutdown() override;
    void Suspend() override {}
    void Resume() override {}
    void NotifyAll() override {}
    QanSource* CreateSource(const QanSoundFormat* format, const std::int32_t* bufferCount,
                            std::int32_t priority) override;

    // Q14 seconds of the largest block the caller pulls.
    void SetBlockDuration(std::int32_t q14Seconds) { QanMixingDriver::SetBlockDuration(q14Seconds); }
};
