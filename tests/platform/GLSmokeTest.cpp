// Proves the headless harness: a real OpenGL context without a display.
#include "platform/Platform.h"

#include <gtest/gtest.h>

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

    const platform::GLEntryPoint required[] = {{"NoSuchEntryPointAnywhere", &missing, true}};
    EXPECT_FALSE(platform::LoadGLEntryPoints(required, 1));
    EXPECT_NE(std::string(platform::LastError()).find("NoSuchEntryPointAnywhere"), std::string::npos);

    platform::DestroyWindow(window);
    platform::Shutdown();
}

// A full-screen window covering a display whose mode is larger than the
// size the picture is drawn at (the display could not switch to it): the
// picture, drawn in the lower-left corner at its size, is shown stretched
// over the whole window, where the pointer's window position is mapped to
// picture pixels.
TEST(GLSmoke, PictureOfABackingSizeFillsALargerFullScreenWindow) {
    ASSERT_TRUE(platform::Init()) << platform::LastError();
    platform::DisplayMode desktop;
    ASSERT_TRUE(platform::GetDesktopDisplayMode(desktop));
    const int pictureW = desktop.width / 2, pictureH = desktop.height / 2;
    platform::WindowDesc desc;
    desc.width = desktop.width;
    desc.height = desktop.height;
    desc.resizable = false;  // shown: a hidden window does not go full screen
    desc.swapInterval = 0;
    platform::Window* window = platform::CreateGLWindow(desc);
    ASSERT_NE(window, nullptr) << platform::LastError();
    ASSERT_TRUE(platform::SetFullscreen(window, true, nullptr)) << platform::LastError();
    platform::SetBackingSize(window, pictureW, pictureH);
    int w = 0, h = 0;
    platform::GetWindowSize(window, w, h);
    EXPECT_EQ(w, desktop.width);
    EXPECT_EQ(h, desktop.height);
    int dw = 0, dh = 0;
    platform::GetDrawableSize(window, dw, dh);
    ASSERT_GT(dw, pictureW);
    ASSERT_GT(dh, pictureH);

    ClearColorFn clearColor = nullptr;
    ClearFn clear = nullptr;
    ReadPixelsFn readPixels = nullptr;
    FinishFn finish = nullptr;
    EnableFn enable = nullptr;
    EnableFn disable = nullptr;
    ScissorFn scissor = nullptr;
    const platform::GLEntryPoint table[] = {
        {"glClearColor", reinterpret_cast<void**>(&clearColor), true},
        {"glClear", reinterpret_cast<void**>(&clear), true},
        {"glReadPixels", reinterpret_cast<void**>(&readPixels), true},
        {"glFinish", reinterpret_cast<void**>(&finish), true},
        {"glEnable", reinterpret_cast<void**>(&enable), true},
        {"glDisable", reinterpret_cast<void**>(&disable), true},
        {"glScissor", reinterpret_cast<void**>(&scissor), true},
    };
    ASSERT_TRUE(platform::LoadGLEntryPoints(table, std::size(table))) << platform::LastError();
    // Green outside the picture, the picture red with a blue upper-right quarter.
    disable(kScissorTest);
    clearColor(0.f, 1.f, 0.f, 1.f);
    clear(kColorBufferBit);
    enable(kScissorTest);
    scissor(0, 0, pictureW, pictureH);
    clearColor(1.f, 0.f, 0.f, 1.f);
    clear(kColorBufferBit);
    scissor(pictureW / 2, pictureH / 2, pictureW / 2, pictureH / 2);
    clearColor(0.f, 0.f, 1.f, 1.f);
    clear(kColorBufferBit);
    platform::Present(window);
    disable(kScissorTest);
    finish();

    struct Probe {
        int x, y;  // drawable pixels, origin lower left
        unsigned char r, g, b;
    };
    for (const Probe& p : {Probe{4, 4, 255, 0, 0}, Probe{dw - 4, dh - 4, 0, 0, 255}, Probe{dw - 4, 4, 255, 0, 0},
                           Probe{dw / 4, dh * 3 / 4, 255, 0, 0}, Probe{dw * 3 / 4, dh * 3 / 4, 0, 0, 255}}) {
        unsigned char pixel[4] = {};
        readPixels(p.x, p.y, 1, 1, kRGBA, kUnsignedByte, pixel);
        EXPECT_EQ(pixel[0], p.r) << p.x << "," << p.y;
        EXPECT_EQ(pixel[1], p.g) << p.x << "," << p.y;
        EXPECT_EQ(pixel[2], p.b) << p.x << "," << p.y;
    }
    platform::DestroyWindow(window);
    platform::Shutdown();
}

} // namespace
