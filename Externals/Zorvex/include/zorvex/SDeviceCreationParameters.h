#pragma once
// The record a device is created from. It is copied into the device; the
// settings without a documented role keep their default values everywhere
// and are handed unchanged to the desktop device and the driver.
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex {

class IEventReceiver;

// The engine's version text; a device checks the application's copy of it.
inline constexpr const char* ZORVEX_SDK_VERSION = "0.1.0.2";

struct SDeviceCreationParameters
{
  // 0 the null driver, 1 the OpenGL driver; 128 and 256 are not available.
  s32 DriverType = 1;
  core::dimension2d<u32> WindowSize{800, 600};
  u8 Bits = 16;
  u8 ZBufferBits = 16;
  bool Fullscreen = false;
  bool Stencilbuffer = false;
  bool Vsync = false;
  // Handed to the OpenGL initialisation.
  bool DriverFlag = false;
  // The window the device draws into (a platform::Window); used for driver
  // types other than 0.
  void* WindowId = nullptr;
  u32 ReservedWords[2] = {0, 0};
  u32 ReservedSize = 0x40000;
  bool ReservedFlags[3] = {false, false, false};
  // Not counted; may be null.
  IEventReceiver* EventReceiver = nullptr;
  u32 ReservedWord = 0;
  bool ReservedFlag = false;
  s32 ReservedPair[2] = {-1, -1};
  // The version the application was compiled with.
  const c8* SDK_version = ZORVEX_SDK_VERSION;
  // Capacities of the append buffers that batch compilation records into:
  // vertex data, then index data.
  u32 BatchCompileVertexBytes = 0x200000;
  u32 BatchCompileIndexBytes = 0x40000;
  // Capacities of the driver's pending batches.
  u32 PendingBatchVertexBytes = 0x10000;
  u32 PendingBatchIndexBytes = 0x2000;
  f32 ReservedScale = 1.0f;
  u32 ReservedTail = 0;
};

// The name the video driver's code uses for the same record.
using SCreationParameters = SDeviceCreationParameters;

} // namespace zorvex
