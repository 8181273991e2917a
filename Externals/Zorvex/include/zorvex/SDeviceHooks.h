#pragma once
// Creation hooks through which libraries the device does not link plug their
// objects into every new device: the OpenGL driver, the resource-file
// manager and the animation streaming manager. A hook left
// null makes the device go without that object.
#include "zorvex/core/IReferenceCounted.h"

namespace zorvex {

class IDevice;

namespace video {
class IVideoDriver;
}
namespace collada {
class CAnimationStreamingManager;
}

struct SDeviceHooks
{
  // Driver type 1: the OpenGL driver for the device's window (the creation
  // parameters' WindowId), holding one reference; null on failure.
  video::IVideoDriver* (*createOpenGLDriver)(IDevice* device) = nullptr;
  // The .bdae resource-file manager, holding one reference.
  IReferenceCounted* (*createResFileManager)(IDevice* device) = nullptr;
  // The animation streaming manager (owned, not counted) and its teardown.
  collada::CAnimationStreamingManager* (*createAnimationStreamingManager)() = nullptr;
  void (*destroyAnimationStreamingManager)(collada::CAnimationStreamingManager* manager) = nullptr;
};

// The process-wide hooks; set them before creating a device.
SDeviceHooks& getDeviceHooks();

} // namespace zorvex
