/*
 * Keeps one voice of a mixer: a ring of queued PCM buffers, a play state, and gain, pitch and
 * spatial settings. Reset fills the ring, QueueBuffer hands entries in at the write index,
 * playback takes them at the read index, and DropQueued takes back the newest ones. Gain, pitch
 * and times are fixed point with 14 fraction bits, so 16384 stands for 1.0. The public methods
 * hold the source's mutex while they touch this state.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "QanFixedPoint.h"
#include "qan/QanDriver.h"

QanDriverSource::QanDriverSource(const QanSoundFormat& format, std::int32_t ringSize, std::int32_t id,
                                 const QanMixerClock* clock)
    : m_clock(clock), m_format(format), m_ringSize(ringSize), m_id(id), m_maxDistance(FLT_MAX), m_parameter7(FLT_MAX)
{
    // Three milliseconds of frames, rounded down: 44100 Hz gives 132.
    m_rampFrames = static_cast<std::int32_t>(static_cast<double>(format.sampleRate) * 0.003);
    m_bytesPerFrame = (format.bitsPerSample >> 3) * format.channels;
}

QanDriverSource::~QanDriverSource()
{
    m_mutex.Lock();
    m_ring.clear();
    m_mutex.Unlock();
}

// The caller must hold the mutex. Both indices return to 0, so the next buffer queued is also the
// next one read.
void QanDriverSource::FreeRing()
{
    for (QanRingEntry& entry : m_ring)
        entry.free = 1;
    m_writeIndex = 0;
    m_readIndex = 0;
    m_playedBytes = 0;
}

void QanDriverSource::Play()
{
    m_mutex.Lock();
    // A failed source stays failed: Play, Stop and Pause all leave that state alone.
    if (m_state != kQanSourceFailed)
        m_state = kQanSourcePlaying;
    m_mutex.Unlock();
}

void QanDriverSource::Stop()
{
    m_mutex.Lock();
    if (m_state != kQanSourceFailed) {
        m_state = kQanSourceStopped;
        FreeRing();
        m_appliedLeft = 0;
        m_appliedRight = 0;
    }
    m_mutex.Unlock();
}

void QanDriverSource::Pause()
{
    m_mutex.Lock();
    // Unlike Stop, this keeps the queue and the played byte count, so Play goes on where the sound
    // was.
    if (m_state == kQanSourcePlaying) {
        m_state = kQanSourcePaused;
        m_appliedLeft = 0;
        m_appliedRight = 0;
    }
    m_mutex.Unlock();
}

void QanDriverSource::ClearQueue()
{
    m_mutex.Lock();
    if (!m_ring.empty()) {
        m_state = kQanSourceIdle;
        FreeRing();
    }
    m_mutex.Unlock();
}

// A playing source whose next entry is free has run dry and is reported as stopped. m_state itself
// stays playing, so queueing another buffer makes it report playing again without a call to Play.
std::int32_t QanDriverSource::GetState()
{
    m_mutex.Lock();
    std::int32_t state = m_state;
    if (state == kQanSourcePlaying && (m_ring.empty() || m_ring[static_cast<std::size_t>(m_readIndex)].free))
        state = kQanSourceStopped;
    m_mutex.Unlock();
    return state;
}

std::int64_t QanDriverSource::GetPlayedBytes()
{
    m_mutex.Lock();
    const std::int64_t bytes = m_playedBytes;
    m_mutex.Unlock();
    return bytes;
}

void QanDriverSource::SetPlayedBytes(std::int64_t value)
{
    m_mutex.Lock();
    m_playedBytes = value;
    m_mutex.Unlock();
}

// In a full ring the write index has come round to an entry still in use, so this gives false.
bool QanDriverSource::IsBufferFree()
{
    m_mutex.Lock();
    const bool result = m_state != kQanSourceFailed && !m_ring.empty() &&
                        m_ring[static_cast<std::size_t>(m_writeIndex)].free;
    m_mutex.Unlock();
    return result;
}

// Stores the pointer and not the samples, so the caller's memory must stay valid until the entry
// is free again. With a full ring the call does nothing and reports nothing; ask IsBufferFree
// first.
void QanDriverSource::QueueBuffer(const void* data, std::int32_t bytes)
{
    m_mutex.Lock();
    if (m_state != kQanSourceFailed && bytes > 0 && !m_ring.empty() &&
        m_ring[static_cast<std::size_t>(m_writeIndex)].free) {
        QanRingEntry& entry = m_ring[static_cast<std::size_t>(m_writeIndex)];
        entry.data = static_cast<const std::uint8_t*>(data);
        entry.size = bytes;
        entry.queuedSize = bytes;
        entry.phase = 0;
        entry.consumed = 0;
        entry.free = 0;
        m_writeIndex = (m_writeIndex + 1) % m_ringSize;
    }
    m_mutex.Unlock();
}

void QanDriverSource::SetGain(float gain)
{
    std::int32_t value = 0;  // below 0 and NaN
    if (gain > 1.0f)
        value = 16384;
    else if (gain >= 0.0f)
        value = static_cast<std::int32_t>(gain * 16384.0f);
    m_mutex.Lock();
    m_gain = value;
    m_mutex.Unlock();
}

// Limits the pitch to 2.0 at the top and to 1/16384 at the bottom, so the target is never 0. A
// pitch of 0.5 gives 8192.
void QanDriverSource::SetPitch(float pitch)
{
    std::int32_t target = 16384;  // NaN plays at the normal speed
    if (pitch > 2.0f)
        target = 32768;
    else if (pitch > 0.0f)
        target = std::max<std::int32_t>(1, static_cast<std::int32_t>(pitch * 16384.0f));
    else if (pitch <= 0.0f)
        target = 1;
    m_mutex.Lock();
    m_targetPitch = target;
    // While playing, the pitch glides over one update interval. With a block of 160 and an
    // interval of 320, k is 8192, so going from 16384 to 32768 takes steps of 8192 per block. An
    // interval no longer than a block, or not yet known, gives the whole change in one step. When
    // not playing, the pitch jumps at once.
    if (m_state == kQanSourcePlaying) {
        const std::int32_t block = m_clock->blockDuration.load(std::memory_order_relaxed);
        const std::int64_t k =
            m_updateInterval <= block || m_updateInterval <= 0 ? 16384 : (std::int64_t{block} * 16384) / m_updateInterval;
        m_pitchStep = static_cast<std::int32_t>((k * (target - m_appliedPitch)) >> 14);
    } else {
        m_appliedPitch = target;
    }
    m_mutex.Unlock();
}

float QanDriverSource::GetGain()
{
    m_mutex.Lock();
    const float gain = static_cast<float>(m_gain) / 16384.0f;
    m_mutex.Unlock();
    return gain;
}

// Gives the pitch asked for, which the applied pitch may still be gliding towards.
float QanDriverSource::GetPitch()
{
    m_mutex.Lock();
    const float pitch = static_cast<float>(m_targetPitch) / 16384.0f;
    m_mutex.Unlock();
    return pitch;
}

// `values` must point to as many bytes as the type needs: one float for 1 to 6, a whole vector for
// 8 to 10. Type 0 is copied byte by byte, not converted from a float. A source with id 0 ignores
// them all.
void QanDriverSource::SetParameter(int type, const void* values)
{
    if (!values)
        return;
    const float* f = static_cast<const float*>(values);
    m_mutex.Lock();
    if (m_id != 0) {
        switch (type) {
        case 0: std::memcpy(&m_relative, values, sizeof(m_relative)); break;
        case 1: m_maxDistance = f[0]; break;
        case 2: m_referenceDistance = f[0]; break;
        case 3: m_rolloff = f[0]; break;
        case 4: m_coneInner = f[0]; break;
        case 5: m_coneOuter = f[0]; break;
        case 6: m_coneOuterGain = f[0]; break;
        case 8: std::memcpy(m_position, f, sizeof(m_position)); break;
        case 9: std::memcpy(m_velocity, f, sizeof(m_velocity)); break;
        case 10: std::memcpy(m_direction, f, sizeof(m_direction)); break;
        default: break;
        }
    }
    m_mutex.Unlock();
}

void QanDriverSource::SetUpdateInterval(float dt)
{
    m_mutex.Lock();
    // Smooths the interval by moving an eighth of the way each time: from 800 towards 1600 gives
    // 900.
    m_updateInterval += (qanfixed::ToQ14(dt) - m_updateInterval) >> 3;
    m_mutex.Unlock();
}

// Takes up to `bytes` off the newest end of the queue, but leaves the part about to be mixed so
// that playback does not break off.
void QanDriverSource::DropQueued(std::int32_t bytes, std::int32_t* freedCount, std::int32_t* droppedBytes)
{
    std::int32_t freed = 0;
    std::int32_t dropped = 0;
    m_mutex.Lock();
    const std::int32_t size = static_cast<std::int32_t>(m_ring.size());
    if (bytes > 0 && size > 0) {
        // The kept zone: the source bytes of three output blocks at the
        // current step.
        const std::int64_t block = m_clock->blockDuration.load(std::memory_order_relaxed);
        const std::int64_t rate = m_clock->outputRate.load(std::memory_order_relaxed);
        // With a block of 163, a rate of 48000 and a step of 16384 this gives 481 frames, and at 4
        // bytes per frame 4 * 3 * 482 = 5784 kept bytes.
        const std::int64_t blockFrames = (((block + 1) * rate) >> 14) + 1;
        const std::int64_t kept = std::int64_t{m_bytesPerFrame} * 3 * (((blockFrames * m_resampleStep) >> 14) + 1);

        // Forward: the entry where the kept zone ends and the byte it ends at.
        std::int32_t keptEntry = -1;
        std::int64_t keptEnd = 0;
        std::int64_t sum = 0;
        // With 5784 bytes to keep and unplayed entries of 4000 each, the second entry ends the
        // zone, at its byte 5784 - 4000 = 1784.
        for (std::int32_t n = 0, i = m_readIndex; n < size; ++n, i = (i + 1) % size) {
            const QanRingEntry& entry = m_ring[static_cast<std::size_t>(i)];
            if (entry.free)
                break;
            const std::int64_t before = sum;
            sum += UnplayedBytes(entry);
            if (sum > kept) {
                keptEntry = i;
                keptEnd = kept - before + std::int64_t{entry.consumed} * m_bytesPerFrame;
                break;
            }
        }

        // Backward from the newest entry; nothing beyond the kept zone is
        // queued when no entry ends it.
        if (keptEntry >= 0) {
            std::int64_t passed = 0;
            for (std::int32_t n = 0, i = (m_readIndex + size - 1) % size; n < size; ++n, i = (i + size - 1) % size) {
                QanRingEntry& entry = m_ring[static_cast<std::size_t>(i)];
                if (entry.free)
                    continue;
                if (i == keptEntry) {
                    // Of three such entries, dropping 5000 frees the third and cuts the second to
                    // 4000 + 4000 - 5000 = 3000. Dropping 7000 would leave 1000, below 1784, so it
                    // stops at 1784 and reports 6216 dropped.
                    const std::int64_t newSize = entry.size + passed - bytes;
                    const std::int32_t oldSize = entry.size;
                    bool freedHere = false;
                    if (newSize < keptEnd) {
                        entry.size = static_cast<std::int32_t>(keptEnd);
                        // The zone ended exactly at the start of this unplayed entry, so nothing
                        // of it is kept and it becomes the next one to write.
                        if (keptEnd == 0) {
                            entry.free = 1;
                            ++freed;
                            m_writeIndex = i;
                            freedHere = true;
                        }
                    } else {
                        entry.size = static_cast<std::int32_t>(newSize);
                    }
                    if (!freedHere)
                        m_writeIndex = (i + 1) % size;
                    dropped += oldSize - entry.size;
                    break;
                }
                const std::int32_t unplayed = UnplayedBytes(entry);
                // The rest of the request fits into this entry, so only its tail is cut and
                // writing continues after it.
                if (passed + unplayed >= bytes) {
                    const std::int32_t rest = static_cast<std::int32_t>(bytes - passed);
                    entry.size -= rest;
                    dropped += rest;
                    m_writeIndex = (i + 1) % size;
                    break;
                }
                entry.free = 1;
                ++freed;
                dropped += entry.size;
                passed += unplayed;
            }
        }
    }
    m_mutex.Unlock();
    if (freedCount)
        *freedCount = freed;
    if (droppedBytes)
        *droppedBytes = dropped;
}

std::int32_t QanDriverSource::GetBufferCount()
{
    m_mutex.Lock();
    const std::int32_t count = m_ringSize;
    m_mutex.Unlock();
    return count;
}

void QanDriverSource::Reset()
{
    m_mutex.Lock();
    m_gain = 16384;
    m_targetPitch = 16384;
    const std::int32_t rate = m_clock->outputRate.load(std::memory_order_relaxed);
    // Source rate over output rate: 22050 into 44100 gives 8192. An output rate not yet known
    // counts as equal.
    m_rateRatio = rate > 0 ? static_cast<std::int32_t>((std::int64_t{m_format.sampleRate} * 16384) / rate) : 16384;
    std::memset(m_position, 0, sizeof(m_position));
    std::memset(m_velocity, 0, sizeof(m_velocity));
    std::memset(m_direction, 0, sizeof(m_direction));
    m_relative = 0;
    m_maxDistance = FLT_MAX;
    m_referenceDistance = 1.0f;
    m_rolloff = 1.0f;
    m_coneInner = 360.0f;
    m_coneOuter = 360.0f;
    m_coneOuterGain = 0.0f;
    m_parameter7 = FLT_MAX;
    m_dopplerRatio = 16384;
    m_writeIndex = 0;
    m_readIndex = 0;
    if (m_id != 0) {
        const std::int32_t sampleBytes = m_format.bitsPerSample >> 3;
        const std::int64_t frameBytes = std::int64_t{m_format.channels} * sampleBytes;
        // A quarter second of bytes, cut down to whole frames: 16-bit stereo at 11025 Hz gives
        // 11025, which becomes 11024.
        std::int64_t queued = (std::int64_t{m_format.channels} * m_format.sampleRate * 250 * sampleBytes) / 1000;
        if (frameBytes > 0)
            queued -= queued % frameBytes;
        for (std::int32_t i = 0; i < m_ringSize; ++i) {
            QanRingEntry entry;
            entry.queuedSize = static_cast<std::int32_t>(queued);
            m_ring.push_back(entry);
        }
        m_ringSize = static_cast<std::int32_t>(m_ring.size());
    }
    // Id 0 gets no entries above, so with an empty ring it ends as failed and takes no buffers.
    if (m_ring.empty())
        m_state = kQanSourceFailed;
    m_playedBytes = 0;
    m_mutex.Unlock();
}

// Leaves m_ringSize alone, so a later Reset builds the same number of entries.
void QanDriverSource::ReleaseQueue()
{
    m_mutex.Lock();
    m_ring.clear();
    m_mutex.Unlock();
}
