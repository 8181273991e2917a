// What a full-screen X11 window shows of a picture smaller than its display
// (a display that keeps its own mode): the picture scaled once, as large as
// fits with its aspect kept, centred between black bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PictureTestSupport.h"
#include "platform/Platform.h"

namespace {

using namespace picturetest;

TEST(WindowPicture, ThePictureFillsTheFullScreenWindowsHeightOrWidthBetweenBlackBars) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::DisplayMode desktop;
    ASSERT_TRUE(platform::GetDesktopDisplayMode(desktop));
    platform::WindowDesc desc;
    desc.width = 640;
    desc.height = 480;
    desc.resizable = false;
    desc.swapInterval = 0;
    platform::Window* window = platform::CreateGLWindow(desc);
    ASSERT_NE(window, nullptr) << platform::LastError();
    ASSERT_TRUE(platform::SetFullscreen(window, true, nullptr)) << platform::LastError();
    int w = 0, h = 0, x = -1, y = -1;
    platform::GetWindowSize(window, w, h);
    platform::GetWindowPosition(window, x, y);
    EXPECT_EQ(w, desktop.width);
    EXPECT_EQ(h, desktop.height);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    int dw = 0, dh = 0;
    platform::GetDrawableSize(window, dw, dh);
    ASSERT_EQ(dw, desktop.width);
    ASSERT_EQ(dh, desktop.height);

    PictureCalls gl;
    ASSERT_TRUE(gl.Load()) << platform::LastError();
    struct Picture {
        int width, height;
    };
    for (const Picture& p : {Picture{640, 480}, Picture{dh / 4, dh / 4}, Picture{dw / 2, dw / 8}}) {
        SCOPED_TRACE(std::to_string(p.width) + " x " + std::to_string(p.height));
        platform::SetBackingSize(window, p.width, p.height);
        // Two frames: the X server may take a frame to give the context's
        // drawable the window's new size.
        for (int frame = 0; frame < 2; ++frame) {
            gl.DrawQuarters(p.width, p.height);
            platform::Present(window);
        }
        gl.finish();
        // The picture scaled by the smaller of the two ratios, centred.
        const double scale = std::min(static_cast<double>(dw) / p.width, static_cast<double>(dh) / p.height);
        const double sw = p.width * scale, sh = p.height * scale;
        const double left = (dw - sw) / 2, bottom = (dh - sh) / 2;
        std::printf("%d x %d on %d x %d: shown %.0f x %.0f at %.0f, %.0f\n", p.width, p.height, dw, dh, sw, sh, left,
                    bottom);
        int picture = 0;
        gl.getIntegerv(kFramebufferBinding, &picture);
        gl.bindFramebuffer(kReadFramebuffer, 0);
        gl.readBuffer(kBack);  // what the window shows (its back buffer outlives the swap here)
        struct Probe {
            double x, y;  // drawable pixels from the lower left
            const char* colour;
            const char* where;
        };
        std::vector<Probe> probes = {
            {left + 3, bottom + 3, kRed, "the picture's lower left"},
            {left + sw - 4, bottom + sh - 4, kBlue, "its upper right"},
            {left + sw - 4, bottom + 3, kRed, "its lower right"},
            {left + 3, bottom + sh - 4, kRed, "its upper left"},
            {left + sw * 0.75, bottom + sh * 0.75, kBlue, "its upper right quarter"},
        };
        if (left >= 4) {
            probes.push_back({left - 3, dh / 2.0, kBlack, "the bar on the left"});
            probes.push_back({dw - left + 2, dh / 2.0, kBlack, "the bar on the right"});
        }
        if (bottom >= 4) {
            probes.push_back({dw / 2.0, bottom - 3, kBlack, "the bar below"});
            probes.push_back({dw / 2.0, dh - bottom + 2, kBlack, "the bar above"});
        }
        for (const Probe& probe : probes)
            EXPECT_EQ(gl.Pixel(static_cast<int>(probe.x), static_cast<int>(probe.y)), probe.colour)
                << probe.where << " at " << probe.x << ", " << probe.y;
        gl.bindFramebuffer(kFramebuffer, static_cast<unsigned>(picture));
        EXPECT_TRUE(left < 1 || bottom < 1) << "the picture fills the window's width or height";
    }
    ASSERT_TRUE(platform::SetFullscreen(window, false, nullptr)) << platform::LastError();
    platform::GetWindowSize(window, w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    platform::DestroyWindow(window);
    platform::Shutdown();
}

} // namespace
