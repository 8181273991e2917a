#pragma once
// The running game on the OpenGL driver, drawing into a hidden 320 x 200
// window (offscreen Mesa) that the fixture's cases share.
#include <gtest/gtest.h>

#include "GLKitOptions.h"
#include "platform/Platform.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GameTestKit.h"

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
        ASSERT_TRUE(kit.Start(GLKitOptions(s_window, kWidth, kHeight))) << kit.error();
    }
    void TearDown() override { kit.Stop(); }

    gametest::GameKit kit;
    static inline platform::Window* s_window = nullptr;
};

} // namespace rendertest
