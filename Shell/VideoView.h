#pragma once
// The intro movie view. There is no movie decoder on this platform: a movie
// never loads, so the view always reports it as ended and the main loop goes
// on to the game (the missing-movie path).
#include <string>

namespace desktop {

class VideoView {
public:
    // Tries to open the movie; without a decoder nothing is loaded.
    void LoadAndPlayMovie(const std::string& path) {
        moviePath = path;
        hasMovie = false;
        isPaused = false;
    }
    void pauseMovie() {
        if (!hasMovie) return;
        playing = false;
        isPaused = true;
    }
    void playMovie() {
        if (!hasMovie) return;
        playing = true;
        isPaused = false;
    }
    // True when no movie is loaded, or it stopped without being paused.
    bool IsMovieEnded() const { return !hasMovie || (!playing && !isPaused); }
    void enableSkipMovie(bool on) { mouseSkip = on; }

    std::string moviePath;
    bool hasMovie = false;
    bool playing = false;
    bool isPaused = false;
    bool mouseSkip = false;
};

} // namespace desktop
