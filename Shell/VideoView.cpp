/*
 * Plays one movie in the game window: drawFrame advances the MoviePlayer, copies a changed picture
 * into a texture and draws it scaled to the window. The engine device behind that texture is made
 * late, at the first changed picture, from the host, driver type and size that initView stored, so
 * initView has to come first for a picture to show. Input and pausing both stop the player, and
 * isPaused is what tells a pause from an end.
 */
#include "VideoView.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ShellHost.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceCreationParameters.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/STextureDesc.h"

namespace desktop {

// The picture as a texture of the view's driver, rewritten when the movie
// moves on.
struct VideoView::Drawing {
    boost::intrusive_ptr<zorvex::video::ITexture> texture;
    int width = 0;
    int height = 0;
};

VideoView::VideoView() = default;

VideoView::~VideoView() {
    // With the movie gone first, releaseDevice skips its sound and decoder calls and just gives up
    // the drawing and the device.
    movie.reset();
    releaseDevice();
}

void VideoView::initView(Host& host, int driverType, int width, int height) {
    m_host = &host;
    m_driverType = driverType;
    m_width = width;
    m_height = height;
    lastTrack = 1;  // the tracking area is the whole window
}

void VideoView::LoadAndPlayMovie(const std::string& path) {
    movie.reset();
    // The player becomes the member after Open has succeeded. On failure movie stays null, which
    // IsMovieEnded reports as ended, so a caller waiting for the end is not held up.
    auto player = std::make_unique<MoviePlayer>();
    std::string error;
    if (!player->Open(path, error)) return;
    movie = std::move(player);
    movie->Play();
    isPaused = false;
}

void VideoView::pauseMovie() {
    if (!movie) return;
    movie->Stop();
    // The player stands still after Stop just as at its end; this flag keeps IsMovieEnded false
    // until playMovie clears it.
    isPaused = true;
}

void VideoView::playMovie() {
    if (!movie) return;
    movie->Play();
    isPaused = false;
}

bool VideoView::IsMovieEnded() const { return !movie || (!movie->IsPlaying() && !isPaused); }

void VideoView::keyDown(int scancode) {
    if (!mouseSkip || !movie || isPaused) return;
    if (scancode == kReturnKey || scancode == kSpaceKey) movie->Stop();
}

void VideoView::mouseDown(int button) {
    // Only the left button reaches the movie, and only while skipping is on:
    // a click stops it.
    if (!mouseSkip || !movie || button != 1) return;
    movie->Stop();
}

void VideoView::mouseEntered() {
    std::printf("[VideoView]: mouse entered\n");
    if (m_host) m_host->ShowCursor(false);
}

void VideoView::mouseExited() {
    std::printf("[VideoView]: mouse exited\n");
    if (m_host) m_host->ShowCursor(true);
}

bool VideoView::drawFrame() {
    using namespace zorvex::video;
    if (!movie) return true;
    // The window keeps showing the last picture until the movie moves on.
    const bool changed = movie->Update();
    if (!changed) return false;
    // The movie has already advanced above, so without a driver or a size it still runs to its end
    // unseen.
    if (!m_host || m_driverType == 0 || m_width <= 0 || m_height <= 0) return true;
    if (!m_device) {
        zorvex::SDeviceCreationParameters params;
        params.DriverType = m_driverType;
        params.WindowId = m_host->NativeWindow();
        // A window that is not there yet leaves m_device null, and the next changed picture tries
        // again. A failed creation below is not retried, because it sets the driver type to 0.
        if (!params.WindowId) return true;
        params.WindowSize = {static_cast<zorvex::u32>(m_width), static_cast<zorvex::u32>(m_height)};
        m_device = zorvex::createDeviceFromParameters(params);
        if (!m_device) {
            m_driverType = 0;  // nothing can be drawn; the movie still runs its course
            return true;
        }
        m_drawing = std::make_unique<Drawing>();
    }
    IVideoDriver* driver = m_device->getVideoDriver();
    if (!driver) return true;
    const MovieFrame& frame = movie->Current();
    Drawing& d = *m_drawing;
    // The texture is kept while the picture size stays the same. After a failed creation it is
    // null, so the next picture tries again even at the same size.
    if (!d.texture || d.width != frame.width || d.height != frame.height) {
        STextureDesc desc;
        desc.PixelFormat = EPF_R8G8B8A8;
        desc.Size = zorvex::core::dimension2d<zorvex::u32>(static_cast<zorvex::u32>(frame.width),
                                                           static_cast<zorvex::u32>(frame.height));
        d.texture = driver->createTexture("IntroMovieFrame", desc);
        d.width = frame.width;
        d.height = frame.height;
        if (!d.texture) return true;
        d.texture->setMinFilter(1);
        d.texture->setMagFilter(1);
        d.texture->setWrapU(1);
        d.texture->setWrapV(1);
    }
    if (auto* pixels = static_cast<std::uint8_t*>(d.texture->map(5, 0, 0))) {
        // The smaller of the two sizes is copied, so neither the picture's bytes nor the texture's
        // memory is overrun.
        std::memcpy(pixels, frame.rgba.data(), std::min<std::size_t>(frame.rgba.size(), d.texture->getClientDataSize()));
        d.texture->unmap();
    }
    d.texture->bind(false);
    // Scaled to fit the window, aspect kept, centred on black.
    const double scale = std::min(double(m_width) / frame.width, double(m_height) / frame.height);
    // A 1280x720 picture in a 1024x768 window gets scale min(0.8, 1.067) = 0.8, so w = 1024, h =
    // 576, x = 0 and y = 96. Adding 0.5 rounds to the nearest pixel, and a side never falls below
    // 1.
    const int w = std::max(1, static_cast<int>(frame.width * scale + 0.5));
    const int h = std::max(1, static_cast<int>(frame.height * scale + 0.5));
    const int x = (m_width - w) / 2;
    const int y = (m_height - h) / 2;
    driver->beginScene();
    driver->clearBuffers(1);
    driver->beginScene2D();
    driver->draw2DImage(d.texture, zorvex::core::rect<zorvex::s32>(x, y, x + w, y + h),
                        zorvex::core::rect<zorvex::s32>(0, 0, frame.width, frame.height));
    driver->endScene2D();
    driver->endScene();
    return true;
}

void VideoView::releaseDevice() {
    if (movie) {
        movie->CloseSound();
        movie->CloseDecoder();
    }
    // The texture was made by this device's driver, so it is let go before the device is dropped.
    m_drawing.reset();
    if (m_device) {
        m_device->drop();
        m_device = nullptr;
    }
}

} // namespace desktop
