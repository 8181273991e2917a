#pragma once
// The kit options of the game on the OpenGL driver, drawing into a hidden
// window that the caller made (and made current here).
#include "platform/Platform.h"
#include "support/game/GameTestKit.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace gametest {

inline gametest::KitOptions GLKitOptions(platform::Window* window, int width, int height, int renderMode = 0) {
    platform::MakeCurrent(window);
    zorvex::video::registerDesktopGLSLDriver();
    zorvex::collada::registerResFileManager();
    gametest::KitOptions options;
    options.width = width;
    options.height = height;
    options.renderMode = renderMode;
    options.createDriver = zorvex::getDeviceHooks().createOpenGLDriver;
    options.window = window;
    return options;
}

} // namespace gametest
