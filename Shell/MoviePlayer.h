#pragma once
// Playback of a movie: a thread of its own decodes ahead into a small queue
// of pictures (and its sound into a ring the platform's audio output pulls
// from); the main thread only takes the picture due at the movie's time.
// The movie's time runs on the platform clock while it plays. The decoder
// comes from the movie decoder's module (MovieModule.h), loaded while the
// movie is open.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MovieDecoder.h"
#include "MovieModule.h"

namespace desktop {

class MoviePlayer {
public:
    // Pictures decoded ahead of the one shown.
    static constexpr std::size_t kQueuedFrames = 3;
    // Sound decoded ahead: one second of stereo frames.
    static constexpr std::size_t kAudioRingSamples = MovieDecoder::kAudioRate;

    MoviePlayer();
    ~MoviePlayer();
    MoviePlayer(const MoviePlayer&) = delete;
    MoviePlayer& operator=(const MoviePlayer&) = delete;

    // Opens the movie and decodes its first picture (shown at once), then
    // decodes on in the background. Stopped, at time 0. False with the
    // reason when the file cannot be played.
    bool Open(const std::string& path, std::string& error);

    void Play();
    // Closes the movie's audio output (once it has ended: the game's mixer
    // may need the output device, which some audio drivers open only once).
    void CloseSound();
    // Closes the decoder once the movie is over (ended, or skipped): the
    // decoding thread stops, the pictures decoded ahead go, and the decoder's
    // module is unloaded with the last open movie. The picture shown stays.
    void CloseDecoder();
    // Stops the movie where it is (its rate becomes 0).
    void Stop();
    // True while the movie plays (its rate is not 0).
    bool IsPlaying() const { return m_playing; }
    // True once the movie played to its end (or could not be read on).
    bool ReachedEnd() const { return m_reachedEnd; }

    // Advances to the picture due now. True when the current picture
    // changed since the last call (and on the first call).
    bool Update();
    // The picture shown now (the first one before playback).
    const MovieFrame& Current() const { return m_current; }
    // The number of pictures shown so far, the first included.
    int FramesShown() const { return m_framesShown; }
    // The movie's time in milliseconds.
    std::uint64_t TimeMs() const;
    bool HasSound() const { return m_audioDevice != 0; }
    // Pictures decoded ahead, and whether decoding has ended.
    std::size_t QueuedFrames() const;
    bool DecodingEnded() const;

private:
    void DecodeLoop();
    void PushAudio(const std::int16_t* samples, std::size_t count);
    static void FillAudio(void* user, std::uint8_t* stream, int bytes);

    LoadedMovieDecoder m_decoder;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<MovieFrame> m_queue;
    bool m_decodeEnded = false;
    bool m_stopThread = false;

    // The sound ring, shared with the audio thread.
    std::mutex m_audioMutex;
    std::vector<std::int16_t> m_ring;
    std::size_t m_ringRead = 0;
    std::size_t m_ringCount = 0;
    std::uint32_t m_audioDevice = 0;

    MovieFrame m_current;
    bool m_changed = false;
    int m_framesShown = 0;
    bool m_playing = false;
    bool m_reachedEnd = false;
    std::uint64_t m_playedMs = 0;    // movie time before the current run
    std::uint64_t m_runStartMs = 0;  // clock when the current run started
};

} // namespace desktop
