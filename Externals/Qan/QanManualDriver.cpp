/*
 * Runs the software mixer without an audio device: construction marks the output open at 44100 Hz,
 * and after Shutdown that flag makes FillBuffer return without writing.
 */
#include "qan/QanManualDriver.h"

QanManualDriver::QanManualDriver()
{
    SetBlockDuration(190);
    Init(0);
}

void QanManualDriver::Init(int argument)
{
    QanMixingDriver::Init(argument);
    m_mutex.Lock();
    SetOutputRate(44100);
    ResetListener();
    m_outputOpen = true;
    m_mutex.Unlock();
}

void QanManualDriver::Shutdown()
{
    m_mutex.Lock();
    m_outputOpen = false;
    m_mutex.Unlock();
}

QanSource* QanManualDriver::CreateSource(const QanSoundFormat* format, const std::int32_t* bufferCount, std::int32_t)
{
    return CreateSourceOf<QanManualSource>(format, bufferCount);
}
