/*
 * Plays a movie from two sides: a background thread decodes pictures into m_queue and sound into a
 * ring, while Update on the caller's side moves due pictures into m_current. m_mutex guards the
 * queue and the two thread flags, m_audioMutex the ring and the device number. Open must succeed
 * before Play has anything to show, and it leaves the decoder to the thread from then on.
 * CloseDecoder takes the decoder back by stopping and joining that thread.
 */
#include "MoviePlayer.h"

#include <algorithm>
#include <cstring>

#include "platform/Audio.h"
#include "platform/Platform.h"

namespace desktop {

MoviePlayer::MoviePlayer() = default;

MoviePlayer::~MoviePlayer() {
    CloseDecoder();
    CloseSound();
}

void MoviePlayer::CloseDecoder() {
    {
        // The flag is set under the mutex DecodeLoop waits with, so the thread cannot test it,
        // miss the notify and then sleep on.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopThread = true;
    }
    m_wake.notify_all();
    // The join comes before Close because DecodeLoop calls m_decoder without a lock.
    if (m_thread.joinable()) m_thread.join();
    m_decoder.Close();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_queue.clear();
    // With the queue empty and this flag set, an Update while still playing ends the movie once
    // the current picture's duration is over.
    m_decodeEnded = true;
}

bool MoviePlayer::Open(const std::string& path, std::string& error) {
    if (!m_decoder.OpenFile(path, error)) return false;
    // The first picture now: the paused movie shows it.
    std::vector<std::int16_t> sound;
    for (;;) {
        const MovieDecoder::Output out = m_decoder.Next(m_current, sound, error);
        if (out == MovieDecoder::Output::Video) break;
        if (out == MovieDecoder::Output::End) {
            error = "it holds no picture";
            return false;
        }
        if (out == MovieDecoder::Output::Error) return false;
    }
    m_changed = true;
    m_framesShown = 1;
    if (m_decoder.HasAudio()) {
        // The ring gets its size before the device is opened, since the device's callback,
        // FillAudio, reads it. Two samples, left and right, make one stereo frame.
        m_ring.assign(kAudioRingSamples * 2, 0);
        std::uint32_t blockFrames = 0;
        // Without an audio output the movie plays silent.
        const std::uint32_t device = platform::OpenAudioOutput(&MoviePlayer::FillAudio, this, blockFrames);
        std::lock_guard<std::mutex> lock(m_audioMutex);
        m_audioDevice = device;
    }
    // Sound met before the first picture goes in only now: PushAudio discards what it gets while
    // there is no device.
    PushAudio(sound.data(), sound.size());
    m_thread = std::thread([this] { DecodeLoop(); });
    return true;
}

void MoviePlayer::DecodeLoop() {
    std::vector<std::int16_t> sound;
    std::string error;
    for (;;) {
        MovieFrame frame;
        sound.clear();
        const MovieDecoder::Output out = m_decoder.Next(frame, sound, error);
        if (out == MovieDecoder::Output::Audio) {
            PushAudio(sound.data(), sound.size());
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopThread) return;
            continue;
        }
        std::unique_lock<std::mutex> lock(m_mutex);
        if (out != MovieDecoder::Output::Video) {
            // The end, or data that cannot be read on: what was queued is
            // still shown.
            m_decodeEnded = true;
            return;
        }
        // The thread waits with a decoded picture in hand, so up to three are queued and a fourth
        // is ready. Update wakes it after taking pictures, CloseDecoder to make it leave.
        m_wake.wait(lock, [this] { return m_stopThread || m_queue.size() < kQueuedFrames; });
        if (m_stopThread) return;
        m_queue.push_back(std::move(frame));
    }
}

void MoviePlayer::PushAudio(const std::int16_t* samples, std::size_t count) {
    std::lock_guard<std::mutex> lock(m_audioMutex);
    if (!m_audioDevice || count == 0) return;
    // Sound that finds the ring full is dropped: the pictures never wait for
    // it (the ring holds far more than the pictures decode ahead).
    const std::size_t room = m_ring.size() - m_ringCount;
    count = std::min(count, room);
    // Writing starts behind the unread samples and wraps. In a ring of 8 with m_ringRead 6 and
    // m_ringCount 1, two samples go to indices 7 and 0.
    for (std::size_t i = 0; i < count; ++i) m_ring[(m_ringRead + m_ringCount + i) % m_ring.size()] = samples[i];
    m_ringCount += count;
}

// The audio output's callback, with the player as user. It copies what the ring has and fills the
// rest of the buffer with silence, so a late decoder gives a gap in the sound instead of stale
// samples.
void MoviePlayer::FillAudio(void* user, std::uint8_t* stream, int bytes) {
    auto* self = static_cast<MoviePlayer*>(user);
    auto* out = reinterpret_cast<std::int16_t*>(stream);
    const std::size_t wanted = static_cast<std::size_t>(bytes) / sizeof(std::int16_t);
    std::lock_guard<std::mutex> lock(self->m_audioMutex);
    const std::size_t n = std::min(wanted, self->m_ringCount);
    for (std::size_t i = 0; i < n; ++i) out[i] = self->m_ring[(self->m_ringRead + i) % self->m_ring.size()];
    self->m_ringRead = self->m_ring.empty() ? 0 : (self->m_ringRead + n) % self->m_ring.size();
    self->m_ringCount -= n;
    std::memset(out + n, 0, (wanted - n) * sizeof(std::int16_t));
}

std::uint64_t MoviePlayer::TimeMs() const {
    if (!m_playing) return m_playedMs;
    const std::uint64_t now = platform::NowMs();
    // Time played in earlier runs plus the current run: 1500 ms played and a run from 10000 to
    // 10250 give 1750. The comparison keeps the unsigned difference from wrapping.
    return m_playedMs + (now > m_runStartMs ? now - m_runStartMs : 0);
}

std::size_t MoviePlayer::QueuedFrames() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

bool MoviePlayer::DecodingEnded() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_decodeEnded;
}

void MoviePlayer::CloseSound() {
    std::uint32_t device = 0;
    {
        // The decoding thread may still push sound (after a skip).
        std::lock_guard<std::mutex> lock(m_audioMutex);
        device = m_audioDevice;
        m_audioDevice = 0;
    }
    // Closed after the lock is released: FillAudio takes the same lock, and a close that waits for
    // a running callback would otherwise hang.
    if (device) platform::CloseAudioOutput(device);
}

void MoviePlayer::Play() {
    if (m_playing || m_reachedEnd) return;
    m_runStartMs = platform::NowMs();
    m_playing = true;
    if (m_audioDevice) platform::StartAudioOutput(m_audioDevice);
}

void MoviePlayer::Stop() {
    if (!m_playing) return;
    // Taken before m_playing is cleared, because TimeMs adds the current run only while playing.
    m_playedMs = TimeMs();
    m_playing = false;
    if (m_audioDevice) platform::StopAudioOutput(m_audioDevice);
}

bool MoviePlayer::Update() {
    if (m_playing) {
        const double now = static_cast<double>(TimeMs()) / 1000.0;
        bool ended = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            bool took = false;
            // Late pictures are passed over but still counted. With 0.04, 0.08 and 0.12 queued and
            // now at 0.10, the one at 0.08 is shown, m_framesShown grows by 2 and 0.12 stays
            // queued.
            while (!m_queue.empty() && m_queue.front().time <= now) {
                m_current = std::move(m_queue.front());
                m_queue.pop_front();
                ++m_framesShown;
                took = true;
            }
            if (took) {
                m_changed = true;
                m_wake.notify_all();
            }
            // The last picture keeps its full duration: one at 9.96 lasting 0.04 ends the movie at
            // 10.0, not when it appears.
            ended = m_decodeEnded && m_queue.empty() && now >= m_current.time + m_current.duration;
        }
        if (ended) {
            Stop();
            m_reachedEnd = true;
        }
    }
    const bool changed = m_changed;
    m_changed = false;
    return changed;
}

} // namespace desktop
