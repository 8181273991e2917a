#pragma once
// The running game on the OpenGL driver, drawing into a hidden 320 x 200
// window (offscreen Mesa) that the fixture's cases share.
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GameTestKit.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace rendertest {

class GLGameTest : public ::testing::Test {
protected:
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 200;

    static void SetUpTestSuite() { s_window = testsupport::CreateHiddenGLWindow(kWidth, kHeight); }
    static void TearDownTestSuite() {
        if (s_window) platform::DestroyWindow(s_window);
        s_window = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(s_window, nullptr) << platform::LastError();
        platform::MakeCurrent(s_window);
        zorvex::video::registerDesktopGLSLDriver();
        zorvex::collada::registerResFileManager();
        gametest::KitOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.createDriver = zorvex::getDeviceHooks().createOpenGLDriver;
        options.window = s_window;
        ASSERT_TRUE(kit.Start(options)) << kit.error();
    }
    void TearDown() override { kit.Stop(); }

    gametest::GameKit kit;
    static inline platform::Window* s_window = nullptr;
};

} // namespace rendertest
