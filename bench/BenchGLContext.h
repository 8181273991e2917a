#pragma once
// A hidden offscreen window with a desktop GLSL driver over its context, for
// the benchmarks that draw; the driver is null when OpenGL cannot run.
#include <cstdlib>

#include "platform/Platform.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace benchgl {

struct SContext
{
    SContext(int width, int height)
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!platform::Init())
            return;
        platform::WindowDesc desc;
        desc.width = width;
        desc.height = height;
        desc.hidden = true;
        desc.swapInterval = 0;
        window = platform::CreateGLWindow(desc);
        if (!window)
            return;
        driver = new zorvex::video::CDesktopGLSLDriver(nullptr);
        if (!driver->genericDriverInit(zorvex::core::dimension2d<zorvex::s32>(width, height), false)) {
            driver->drop();
            driver = nullptr;
        }
    }
    platform::Window* window = nullptr;
    zorvex::video::CDesktopGLSLDriver* driver = nullptr;
};

} // namespace benchgl
