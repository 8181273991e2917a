/*
 * Plays the mixer through a platform audio device, whose callback Fill asks FillBuffer for blocks.
 * m_control serialises opening, starting, stopping and closing, and it is taken before m_mutex,
 * which guards what the mixer shares with other threads. Atomic flags tell the callback, without
 * m_control, whether to mix and whether to fade. Update has to be called regularly, because it
 * retries an output that failed to open or start.
 */
#include "qan/QanSdlAudioDriver.h"

#include <cstring>

#include "platform/Audio.h"

namespace {

std::uint32_t PlatformOpen(QanAudioOutput::Fill fill, void* user, std::uint32_t* blockFrames)
{
    std::uint32_t frames = 0;
    const std::uint32_t device = platform::OpenAudioOutput(fill, user, frames);
    if (blockFrames)
        *blockFrames = frames;
    return device;
}

const QanAudioOutput kPlatformOutput{&PlatformOpen, &platform::StartAudioOutput, &platform::StopAudioOutput,
                                     &platform::CloseAudioOutput};

// Read once in the driver's constructor, so a change reaches only drivers created later. The table
// must stay alive while it is set here.
std::atomic<const QanAudioOutput*> g_output{&kPlatformOutput};

constexpr std::int32_t kOutputRate = 44100;
constexpr std::uint32_t kDefaultBlockFrames = 512;
// Compared with <=, so the attempts end with the fifth failure.
constexpr std::int32_t kMaxStartFailures = 4;

} // namespace

const QanAudioOutput& QanPlatformAudioOutput()
{
    return kPlatformOutput;
}

void QanSetAudioOutput(const QanAudioOutput* output)
{
    g_output.store(output ? output : &kPlatformOutput, std::memory_order_release);
}

QanSdlAudioDriver* QanSdlAudioDriver::Create()
{
    auto* driver = new QanSdlAudioDriver();
    driver->Init(0);
    return driver;
}

QanSdlAudioDriver::QanSdlAudioDriver() : m_output(*g_output.load(std::memory_order_acquire)) {}

QanSdlAudioDriver::~QanSdlAudioDriver()
{
    // The output has to be closed here, before the base destructor frees the buffers the callback
    // mixes into.
    m_running.store(false, std::memory_order_release);
    m_control.Lock();
    CloseOutput();
    m_control.Unlock();
}

std::int32_t QanSdlAudioDriver::StartFailures()
{
    m_control.Lock();
    const std::int32_t failures = m_startFailures;
    m_control.Unlock();
    return failures;
}

void QanSdlAudioDriver::Fill(void* user, std::uint8_t* stream, int bytes)
{
    if (!stream || bytes <= 0)
        return;
    // The output does not clear the block: a block the mixer leaves alone
    // is silence.
    std::memset(stream, 0, static_cast<std::size_t>(bytes));
    // A 16-bit stereo frame takes 4 bytes, so 2048 bytes ask for 512 frames.
    if (user)
        static_cast<QanSdlAudioDriver*>(user)->FillBuffer(reinterpret_cast<std::int16_t*>(stream), bytes / 4);
}

void QanSdlAudioDriver::Init(int argument)
{
    m_control.Lock();
    QanMixingDriver::Init(argument);
    m_mutex.Lock();
    SetOutputRate(kOutputRate);
    ResetListener();
    m_mutex.Unlock();
    // The device reports its block size on opening, so this comes before the block duration is
    // set.
    OpenOutput();
    const std::uint32_t frames = m_device != 0 && m_blockFrames > 0 ? m_blockFrames : kDefaultBlockFrames;
    m_mutex.Lock();
    // In units of 1/16384 second: 512 frames at 44100 Hz give 190.
    SetBlockDuration(static_cast<std::int32_t>((std::int64_t{16384} * frames) / kOutputRate));
    m_mutex.Unlock();
    m_control.Unlock();
}

// The caller holds m_control but not m_mutex. A device that opens but does not start is closed
// again, so a later attempt begins afresh.
void QanSdlAudioDriver::OpenOutput()
{
    if (m_initialised)
        return;
    std::uint32_t frames = 0;
    const std::uint32_t device = m_output.open(&QanSdlAudioDriver::Fill, this, &frames);
    if (device == 0)
        return;
    if (!m_output.start(device)) {
        m_output.close(device);
        return;
    }
    m_device = device;
    m_blockFrames = frames;
    m_initialised = true;
    m_mutex.Lock();
    m_outputOpen = true;
    m_mutex.Unlock();
    // Set last; until then FillBuffer hands out silence.
    m_running.store(true, std::memory_order_release);
}

void QanSdlAudioDriver::CloseOutput()
{
    // m_mutex is released before stop and close. The callback takes it in FillBuffer, so a stop
    // that waits for a running block would otherwise deadlock.
    m_mutex.Lock();
    const bool wasOpen = m_outputOpen;
    m_outputOpen = false;
    m_mutex.Unlock();
    if (wasOpen && m_device != 0) {
        m_output.stop(m_device);
        m_output.close(m_device);
        m_device = 0;
    }
}

void QanSdlAudioDriver::Shutdown()
{
    // Cleared before waiting for m_control, so that blocks requested from now on are silent.
    m_running.store(false, std::memory_order_release);
    m_control.Lock();
    CloseOutput();
    m_control.Unlock();
}

void QanSdlAudioDriver::Suspend()
{
    // Set before the output stops, so that Update does not start it again while suspended.
    m_suspended.store(true, std::memory_order_release);
    m_control.Lock();
    m_mutex.Lock();
    const bool stop = m_outputOpen && m_running.load(std::memory_order_acquire);
    m_mutex.Unlock();
    if (stop) {
        m_running.store(false, std::memory_order_release);
        m_output.stop(m_device);
    }
    m_control.Unlock();
}

void QanSdlAudioDriver::Resume()
{
    m_control.Lock();
    m_mutex.Lock();
    const bool start = m_outputOpen && m_startFailures <= kMaxStartFailures;
    m_mutex.Unlock();
    if (start) {
        if (m_output.start(m_device)) {
            // The fade flag goes first, or the callback could mix a block at full level before
            // seeing it.
            m_fadeInPending.store(true, std::memory_order_release);
            m_running.store(true, std::memory_order_release);
        } else {
            ++m_startFailures;
        }
        // Gives a failed start a full waiting time before Update tries again.
        m_retryTimer = 0.0f;
    }
    m_control.Unlock();
    m_suspended.store(false, std::memory_order_release);
}

// Only the next mixed block is faded; later ones play at full level again unless the output is
// stopped.
void QanSdlAudioDriver::FadeOut()
{
    m_fadeOutPending.store(true, std::memory_order_release);
}

void QanSdlAudioDriver::FadeIn()
{
    m_fadeInPending.store(true, std::memory_order_release);
}

void QanSdlAudioDriver::Update(float dt)
{
    m_control.Lock();
    m_retryTimer += dt;
    if (m_startFailures <= kMaxStartFailures && m_retryTimer > 1.0f) {
        const bool suspended = m_suspended.load(std::memory_order_acquire);
        m_mutex.Lock();
        const bool open = m_outputOpen;
        m_mutex.Unlock();
        if (!m_initialised && !suspended) {
            OpenOutput();
            if (!m_initialised)
                ++m_startFailures;
            m_retryTimer = 0.0f;
        } else if (m_initialised && open && !suspended && !m_running.load(std::memory_order_acquire)) {
            // Reached when the output was opened but is not running, for example after a failed
            // start in Resume.
            if (m_output.start(m_device))
                m_running.store(true, std::memory_order_release);
            else
                ++m_startFailures;
            m_retryTimer = 0.0f;
        }
    }
    m_control.Unlock();
}

QanSource* QanSdlAudioDriver::CreateSource(const QanSoundFormat* format, const std::int32_t* bufferCount,
                                           std::int32_t)
{
    return CreateSourceOf<QanSdlAudioSource>(format, bufferCount);
}

void QanSdlAudioDriver::FillBuffer(std::int16_t* destination, std::int32_t frames)
{
    if (!destination || frames <= 0)
        return;
    if (!m_running.load(std::memory_order_acquire)) {
        std::memset(destination, 0, static_cast<std::size_t>(frames) * 4);
        return;
    }
    QanMixingDriver::FillBuffer(destination, frames);
    // A pending fade-in wins and cancels a fade-out. Over 512 frames its factor rises from 0
    // through 256/512 to 511/512, while the fade-out falls from 1 to 1/512.
    if (m_fadeInPending.load(std::memory_order_acquire)) {
        m_fadeInPending.store(false, std::memory_order_relaxed);
        m_fadeOutPending.store(false, std::memory_order_relaxed);
        for (std::int32_t k = 0; k < frames; ++k) {
            destination[2 * k] = static_cast<std::int16_t>(destination[2 * k] * k / frames);
            destination[2 * k + 1] = static_cast<std::int16_t>(destination[2 * k + 1] * k / frames);
        }
    } else if (m_fadeOutPending.load(std::memory_order_acquire)) {
        m_fadeOutPending.store(false, std::memory_order_relaxed);
        for (std::int32_t k = 0; k < frames; ++k) {
            destination[2 * k] = static_cast<std::int16_t>(destination[2 * k] * (frames - k) / frames);
            destination[2 * k + 1] = static_cast<std::int16_t>(destination[2 * k + 1] * (frames - k) / frames);
        }
    }
}
