#pragma once
// The running game on the OpenGL driver, drawing into a hidden window of the
// given size (offscreen Mesa) that the fixture's cases share.
#include <gtest/gtest.h>

#include "support/game/GLKitOptions.h"
#include "platform/Platform.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CCameraSceneNode.h"

namespace gametest {

template <int Width, int Height>
class GLGameTestOf : public ::testing::Test {
protected:
    static constexpr int kWidth = Width;
    static constexpr int kHeight = Height;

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

    // A camera at `position` looking at `target` (the window's aspect, depth
    // range 1 to 301) under the scene's root, made the active camera.
    template <class SceneManager>
    static zorvex::scene::CCameraSceneNode* AddCamera(SceneManager& smgr, const zorvex::core::vector3df& position,
                                                     const zorvex::core::vector3df& target) {
        auto* camera = new zorvex::scene::CCameraSceneNode(-1, position, target);
        smgr.getRootSceneNode()->addChild(camera);
        camera->drop();
        camera->setAspect(float(kWidth) / kHeight);
        camera->setZNear(1.f);
        camera->setZFar(301.f);
        smgr.setActiveCamera(camera);
        return camera;
    }

    GameKit kit;
    static inline platform::Window* s_window = nullptr;
};

using GLGameTest = GLGameTestOf<320, 200>;

} // namespace gametest
