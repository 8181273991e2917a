#pragma once
// The hidden, fixed-size OpenGL window that a GL test binary draws into
// (headless with SDL_VIDEODRIVER=offscreen). The binary links drivon_platform.
#include "platform/Platform.h"

namespace testsupport {

// Null when the platform or the window cannot be set up
// (platform::LastError() tells why).
inline platform::Window* CreateHiddenGLWindow(int width, int height)
{
  if (!platform::Init())
    return nullptr;
  platform::WindowDesc desc;
  desc.width = width;
  desc.height = height;
  desc.hidden = true;
  desc.resizable = false;
  desc.swapInterval = 0;
  return platform::CreateGLWindow(desc);
}

} // namespace testsupport
