// Proves the headless harness: a real OpenGL context without a display.
#include "platform/Platform.h"

#include <gtest/gtest.h>

namespace {

using ClearColorFn = void (*)(float, float, float, float);
using ClearFn = void (*)(unsigned);
using ReadPixelsFn = void (*)(int, int, int, int, unsigned, unsigned, void*);
using GetStringFn = const unsigned char* (*)(unsigned);
using FinishFn = void (*)();

constexpr unsigned kColorBufferBit = 0x4000;
constexpr unsigned kRGBA = 0x1908;
constexpr unsigned kUnsignedByte = 0x1401;
constexpr unsigned kVersion = 0x1F02;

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

} // namespace
