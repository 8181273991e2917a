// The process-wide creation hooks of the device.
#include "zorvex/SDeviceHooks.h"

#include "zorvex/CLinuxDevice.h"

namespace zorvex {

SDeviceHooks& getDeviceHooks()
{
  static SDeviceHooks hooks;
  return hooks;
}

void setDesktopGLSLDriverFactory(video::IVideoDriver* (*factory)(IDevice* device))
{
  getDeviceHooks().createOpenGLDriver = factory;
}

} // namespace zorvex
