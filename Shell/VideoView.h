#pragma once
// The intro movie view: plays the logo movie in the game window before the
// game starts. The movie is decoded by a MoviePlayer; its pictures are drawn
// by an engine video driver of the view's own, as a 2D image scaled to fit
// the window with its aspect kept. Return, Space or a click stops the movie
// while skipping is switched on.
#include <memory>
#include <string>

#include "MoviePlayer.h"

namespace zorvex {
class IDevice;
}

namespace desktop {

class Host;

class VideoView {
public:
    // USB HID usage ids of the skip keys.
    static constexpr int kReturnKey = 40;
    static constexpr int kSpaceKey = 44;

    VideoView();
    ~VideoView();

    // Shows the view in the window: its pictures go through an engine
    // device of driverType (0: nothing is drawn) on the host's window, at the
    // game's size.
    void initView(Host& host, int driverType, int width, int height);
    // Stops and releases a previous movie, opens the file and plays it. A
    // file that cannot be played leaves no movie, and nothing else happens.
    void LoadAndPlayMovie(const std::string& path);
    void pauseMovie();
    void playMovie();
    // True when there is no movie, or it stands still without being paused
    // by the view (its end, a skip).
    bool IsMovieEnded() const;
    void enableSkipMovie(bool on) { mouseSkip = on; }

    // Input while the view is the window's content (HID scancode, button 1
    // left).
    void keyDown(int scancode);
    void mouseDown(int button);
    void mouseEntered();
    void mouseExited();

    // Advances the movie to the picture due now and draws it when it
    // changed. True when the window is to be presented: a new picture was
    // drawn, or there is no movie to hold on screen.
    bool drawFrame();
    // Gives up the view's engine device (the game makes its own), the
    // movie's audio output (the game's mixer opens its own) and its decoder
    // (the game plays no movie: FFmpeg's libraries leave the process).
    void releaseDevice();

    MoviePlayer* moviePlayer() { return movie.get(); }
    zorvex::IDevice* device() { return m_device; }

    std::unique_ptr<MoviePlayer> movie;
    bool isPaused = false;
    bool mouseSkip = false;
    int lastTrack = 0;

private:
    struct Drawing;
    Host* m_host = nullptr;
    int m_driverType = 0;
    int m_width = 0;
    int m_height = 0;
    zorvex::IDevice* m_device = nullptr;
    std::unique_ptr<Drawing> m_drawing;
};

} // namespace desktop
