// Proves the headless harness: a real OpenGL context without a display.
#include "PictureTestSupport.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using GetStringFn = const unsigned char* (*)(unsigned);
using FinishFn = void (*)();
using EnableFn = void (*)(unsigned);
using ScissorFn = void (*)(int, int, int, int);

constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kRGBA = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kVersion = 0x1F02;
constexpr unsigned kScissorTest = 0x0C11;

TEST(GLSmoke, ClearsOffscreenContextAndReadsColourBack) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::WindowDesc desc;
    desc.width = 64;
    desc.height = 48;
    desc.hidden = true;
    desc.swapInterval = 0;
    platform::Window* window = platform::CreateGLWindow(desc);
    ASSERT_NE(window, nullptr) << platform::LastError();

    ClearColorFn clearColor = nullptr;
    ClearFn clear = nullptr;
    ReadPixelsFn readPixels = nullptr;
    GetStringFn getString = nullptr;
    FinishFn finish = nullptr;
    void* missing = reinterpret_cast<void*>(1);
    const platform::GLEntryPoint table[] = {
        {"glClearColor", reinterpret_cast<void**>(&clearColor), true},
        {"glClear", reinterpret_cast<void**>(&clear), true},
        {"glReadPixels", reinterpret_cast<void**>(&readPixels), true},
        {"glGetString", reinterpret_cast<void**>(&getString), true},
        {"glFinish", reinterpret_cast<void**>(&finish), true},
        {"NoSuchEntryPointAnywhere", &missing, false},
    };
    ASSERT_TRUE(platform::LoadGLEntryPoints(table, std::size(table))) << platform::LastError();
    EXPECT_EQ(missing, nullptr);

    const char* version = reinterpret_cast<const char*>(getString(kVersion));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(version[0], '2') << version;

    clearColor(1.0f, 0.5f, 0.0f, 1.0f);
    clear(kColorBufferBit);
    finish();
    unsigned char pixel[4] = {};
    readPixels(10, 10, 1, 1, kRGBA, kUnsignedByte, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_NEAR(pixel[1], 128, 1);
    EXPECT_EQ(pixel[2], 0);
    EXPECT_EQ(pixel[3], 255);

    int w = 0, h = 0;
    platform::GetDrawableSize(window, w, h);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 48);

    // A required entry point that is missing fails the load each time and is
    // named in the log once.
    const platform::GLEntryPoint required[] = {{"NoSuchEntryPointAnywhere", &missing, true}};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::LoadGLEntryPoints(required, 1));
    EXPECT_NE(std::string(platform::LastError()).find("NoSuchEntryPointAnywhere"), std::string::npos);
    EXPECT_FALSE(platform::LoadGLEntryPoints(required, 1));
    const std::string log = testing::internal::GetCapturedStderr();
    const std::size_t first = log.find("NoSuchEntryPointAnywhere");
    EXPECT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find("NoSuchEntryPointAnywhere", first + 1), std::string::npos) << log;

    platform::DestroyWindow(window);
    platform::Shutdown();
}

// A window asks for a 32-bit depth buffer first; a display without that
// format says so once on the standard output and gives the usual depth of 24.
// A window asking for the usual depth says nothing.
TEST(GLSmoke, ADepthTheDisplayLacksIsNamedAndTheWindowGetsTheUsualOne) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    using GetIntegerFn = void (*)(unsigned, int*);
    constexpr unsigned kDepthBits = 0x0D56;
    for (const int asked : {32, 24}) {
        SCOPED_TRACE(asked);
        platform::WindowDesc desc;
        desc.width = 32;
        desc.height = 32;
        desc.hidden = true;
        desc.swapInterval = 0;
        desc.depthBits = asked;
        testing::internal::CaptureStdout();
        platform::Window* window = platform::CreateGLWindow(desc);
        const std::string printed = testing::internal::GetCapturedStdout();
        ASSERT_NE(window, nullptr) << platform::LastError();
        GetIntegerFn getInteger = nullptr;
        const platform::GLEntryPoint table[] = {{"glGetIntegerv", reinterpret_cast<void**>(&getInteger), true}};
        ASSERT_TRUE(platform::LoadGLEntryPoints(table, 1)) << platform::LastError();
        int depth = 0;
        getInteger(kDepthBits, &depth);
        if (asked == 32 && depth < 32) {
            EXPECT_EQ(printed, "No OpenGL pixel format\n");
            EXPECT_EQ(depth, 24);
        } else {
            EXPECT_EQ(printed, "");
            EXPECT_GE(depth, asked);
        }
        platform::DestroyWindow(window);
    }
    platform::Shutdown();
}

// A shown window of a size other than its display's goes full screen on a
// display that keeps its own mode: it takes the display's size and place,
// and leaving full screen gives it back its own size. The picture of the
// backing size is drawn into a framebuffer of that size, which read-backs
// read, and a window position maps to the picture pixel Present shows under
// it: pictures of the display's aspect, narrower and wider, shown as large
// as fits with bars beside them. (The offscreen driver keeps the drawable at
// the window's first size: what the window shows is read in an X11 window,
// WindowPictureTest.cpp.)
TEST(GLSmoke, AFullScreenWindowTakesItsDisplaysSizeAndPlaceAndLeavesWithItsOwnSize) {
    using namespace picturetest;
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::DisplayMode desktop;
    ASSERT_TRUE(platform::GetDesktopDisplayMode(desktop));
    platform::WindowDesc desc;
    desc.width = desktop.width / 2 + 24;
    desc.height = desktop.height / 2 + 8;
    desc.resizable = false;  // shown: a hidden window does not go full screen
    desc.swapInterval = 0;
    platform::Window* window = platform::CreateGLWindow(desc);
    ASSERT_NE(window, nullptr) << platform::LastError();
    int w = 0, h = 0, x = -1, y = -1;
    platform::GetWindowSize(window, w, h);
    ASSERT_EQ(w, desc.width);
    ASSERT_EQ(h, desc.height);
    ASSERT_TRUE(platform::SetFullscreen(window, true, nullptr)) << platform::LastError();
    platform::GetWindowSize(window, w, h);
    platform::GetWindowPosition(window, x, y);
    EXPECT_EQ(w, desktop.width) << "the window takes its display's size";
    EXPECT_EQ(h, desktop.height);
    EXPECT_EQ(x, 0) << "and its place";
    EXPECT_EQ(y, 0);

    PictureCalls gl;
    ASSERT_TRUE(gl.Load()) << platform::LastError();
    struct Picture {
        const char* name;
        int width, height;
        int barX, barY;  // the bars' width beside and height above the picture, in window pixels
    };
    const int ww = desktop.width, wh = desktop.height;
    for (const Picture& p : {Picture{"half the display", ww / 2, wh / 2, 0, 0},
                             Picture{"square", wh / 4, wh / 4, (ww - wh) / 2, 0},
                             Picture{"wide", ww / 2, ww / 8, 0, (wh - ww / 4) / 2}}) {
        SCOPED_TRACE(p.name);
        platform::SetBackingSize(window, p.width, p.height);
        int pw = 0, ph = 0;
        platform::GetPictureSize(window, pw, ph);
        ASSERT_EQ(pw, p.width);
        ASSERT_EQ(ph, p.height);
        gl.DrawQuarters(pw, ph);
        platform::Present(window);
        gl.finish();
        EXPECT_EQ(gl.Pixel(2, 2), kRed) << "a read-back reads the picture";
        EXPECT_EQ(gl.Pixel(pw - 2, ph - 2), kBlue) << "at its own size";

        const double sw = ww - 2.0 * p.barX, sh = wh - 2.0 * p.barY;
        struct Click {
            double x, y;  // window pixels from the top left
            bool inside;
            double px, py;  // the picture pixel under it
        };
        std::vector<Click> clicks = {{p.barX + sw * 0.75, p.barY + sh * 0.25, true, pw * 0.75, ph * 0.25},
                                     {p.barX + sw * 0.1, p.barY + sh * 0.9, true, pw * 0.1, ph * 0.9}};
        if (p.barX > 2) clicks.push_back({p.barX / 2.0, wh / 2.0, false, 0, 0});
        if (p.barY > 2) clicks.push_back({ww / 2.0, p.barY / 2.0, false, 0, 0});
        for (const Click& c : clicks) {
            int px = 0, py = 0;
            platform::WindowToPicture(window, static_cast<int>(c.x), static_cast<int>(c.y), px, py);
            const bool inside = px >= 0 && px < pw && py >= 0 && py < ph;
            EXPECT_EQ(inside, c.inside) << c.x << ", " << c.y << " -> " << px << ", " << py;
            if (!c.inside) continue;
            EXPECT_NEAR(px, c.px, 2.0) << c.x << ", " << c.y;
            EXPECT_NEAR(py, c.py, 2.0) << c.x << ", " << c.y;
            int bx = 0, by = 0;
            platform::PictureToWindow(window, px, py, bx, by);
            EXPECT_NEAR(bx, c.x, 1.0 + static_cast<double>(ww) / pw) << "back to the window from " << px << ", " << py;
            EXPECT_NEAR(by, c.y, 1.0 + static_cast<double>(wh) / ph) << "back to the window from " << px << ", " << py;
        }
    }

    ASSERT_TRUE(platform::SetFullscreen(window, false, nullptr)) << platform::LastError();
    platform::GetWindowSize(window, w, h);
    EXPECT_EQ(w, desc.width) << "leaving full screen gives the window back its size";
    EXPECT_EQ(h, desc.height);
    platform::DestroyWindow(window);
    platform::Shutdown();
}

} // namespace
