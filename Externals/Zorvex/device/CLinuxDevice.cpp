// The desktop device on the Linux platform layer.
#include "zorvex/CLinuxDevice.h"

#include <strings.h>

#include <cstdio>
#include <string>
#include <thread>

#include "platform/Platform.h"
#include "zorvex/COSOperator.h"
#include "zorvex/CTimer.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/core/log.h"
#include "zorvex/io/fast_atof.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex {

namespace {

// Runs the device on the platform layer. The constructor sets up the operator, window data, cursor
// control and video driver, then the GUI and scene; the creation functions drop a device whose
// requested driver could not be made. Afterwards runPlatformStep advances the virtual timer and
// reports Running, which closeDevice clears. Changes of size and view origin are stored in the
// device and passed to the driver if there is one. Display modes are read through a replaceable
// source function.
bool platformDisplayModes(std::vector<CLinuxDevice::SDisplayModeInfo>& modes, CLinuxDevice::SDisplayModeInfo& desktop)
{
  // Every mode the window system lists is one the hardware can show.
  for (const platform::DisplayMode& mode : platform::GetDisplayModes())
  {
    CLinuxDevice::SDisplayModeInfo info;
    info.Width = mode.width;
    info.Height = mode.height;
    info.BitsPerPixel = mode.bitsPerPixel;
    info.SafeForHardware = true;
    modes.push_back(info);
  }
  platform::DisplayMode current;
  // On false, the modes already added stay valid; only the desktop entry is unfilled.
  if (!platform::GetDesktopDisplayMode(current))
    return false;
  desktop.Width = current.width;
  desktop.Height = current.height;
  desktop.BitsPerPixel = current.bitsPerPixel;
  desktop.SafeForHardware = true;
  return true;
}

CLinuxDevice::DisplayModeSource g_displayModeSource = &platformDisplayModes;

core::dimension2d<s32> signedSize(const core::dimension2d<u32>& size)
{
  return core::dimension2d<s32>(static_cast<s32>(size.Width), static_cast<s32>(size.Height));
}

} // namespace

// ---------------------------------------------------------------------------
// Cursor control

CLinuxDevice::CCursorControl::CCursorControl(const core::dimension2d<u32>& windowSize, CLinuxDevice* device)
    : CursorPos(0, 0), WindowSize(signedSize(windowSize)), InvWindowSize(0.0f, 0.0f), Device(device)
{
  // A zero extent leaves its inverse at 0, so getRelativePosition gives 0 on that axis instead of
  // dividing by zero.
  if (WindowSize.Width != 0)
    InvWindowSize.Width = 1.0f / static_cast<f32>(WindowSize.Width);
  if (WindowSize.Height != 0)
    InvWindowSize.Height = 1.0f / static_cast<f32>(WindowSize.Height);
}

void CLinuxDevice::CCursorControl::setPosition(const core::position2d<f32>& position)
{
  setPosition(position.X, position.Y);
}

// The fractions are scaled by the window size, also while a reference rectangle is set: x = 0.5 in
// a window 800 wide gives 400.
void CLinuxDevice::CCursorControl::setPosition(f32 x, f32 y)
{
  // Out-of-range and NaN positions saturate instead of being undefined.
  setPosition(io::truncateToInt(x * static_cast<f32>(WindowSize.Width)),
              io::truncateToInt(y * static_cast<f32>(WindowSize.Height)));
}

void CLinuxDevice::CCursorControl::setPosition(const core::position2d<s32>& position)
{
  if (position == CursorPos)
    return;
  setPosition(position.X, position.Y);
}

void CLinuxDevice::CCursorControl::setPosition(s32 x, s32 y)
{
  CursorPos.X = x;
  CursorPos.Y = y;
}

// With the cursor at X = 100, a reference rectangle 400 wide gives 0.25, while without one a
// window 800 wide gives 0.125. An extent of 0 gives 0.
core::position2d<f32> CLinuxDevice::CCursorControl::getRelativePosition()
{
  if (UseReferenceRect)
  {
    // Relative to the rectangle's extent, measured from the window's corner.
    const s32 width = ReferenceRect.getWidth();
    const s32 height = ReferenceRect.getHeight();
    return core::position2d<f32>(width ? static_cast<f32>(CursorPos.X) / static_cast<f32>(width) : 0.0f,
                                 height ? static_cast<f32>(CursorPos.Y) / static_cast<f32>(height) : 0.0f);
  }
  return core::position2d<f32>(static_cast<f32>(CursorPos.X) * InvWindowSize.Width,
                               static_cast<f32>(CursorPos.Y) * InvWindowSize.Height);
}

// The rectangle is copied, so later changes to the caller's object have no effect until it is set
// again. Null returns to positions relative to the window.
void CLinuxDevice::CCursorControl::setReferenceRect(core::rect<s32>* rect)
{
  if (!rect)
  {
    UseReferenceRect = false;
    return;
  }
  ReferenceRect = *rect;
  UseReferenceRect = true;

  // Both extents even and not zero.
  const s32 height = ReferenceRect.getHeight();
  if (height == 0 || (height & 1) != 0)
    ++ReferenceRect.LowerRightCorner.Y;
  const s32 width = ReferenceRect.getWidth();
  if (width == 0 || (width & 1) != 0)
    ++ReferenceRect.LowerRightCorner.X;
}

// ---------------------------------------------------------------------------
// Device

void CLinuxDevice::setDisplayModeSource(DisplayModeSource source)
{
  // Null restores the platform's own source. A device whose mode list is already filled does not
  // ask the new source.
  g_displayModeSource = source ? source : &platformDisplayModes;
}

CLinuxDevice::CLinuxDevice(const SDeviceCreationParameters& params) : IDevice(params)
{
  WindowHandle = nullptr;
  Active = true;
  Running = true;

  const std::string osVersion = platform::KernelVersionText();
  Operator = new (memory::EMH_DEFAULT) COSOperator(osVersion.c_str());
  core::logText(osVersion.c_str(), ELL_INFORMATION);

  if (FileSystem)
    FileSystem->changeWorkingDirectoryTo(platform::ResourceDir().c_str());

  // Type 0 selects the null driver, which has no window, so WindowHandle stays null for it.
  if (CreationParams.DriverType != 0)
  {
    WindowHandle = CreationParams.WindowId;
    WindowState = 0;
    WindowSize = signedSize(CreationParams.WindowSize);
    InitialWindowSize = WindowSize;
  }

  CursorControl = new (memory::EMH_DEFAULT) CCursorControl(CreationParams.WindowSize, this);

  // This may leave VideoDriver null, and a constructor cannot return that failure; construction
  // goes on, and createDeviceFromParameters checks for it afterwards.
  createVideoDriver();
  createGUIAndScene();
}

CLinuxDevice::~CLinuxDevice()
{
  Active = false;
  WindowState = 0;
  Running = false;
}

// Drops an existing driver first, so a repeated call replaces it. A case that only logs leaves
// VideoDriver null.
void CLinuxDevice::createVideoDriver()
{
  if (VideoDriver)
  {
    VideoDriver->drop();
    VideoDriver = nullptr;
  }

  switch (CreationParams.DriverType)
  {
  case 0:
    VideoDriver = video::createNullDriver(this, signedSize(CreationParams.WindowSize));
    break;
  case 1:
    // The OpenGL driver library plugs its factory in; without it, and when
    // its initialisation fails, the device has no driver.
    if (auto factory = getDeviceHooks().createOpenGLDriver)
      VideoDriver = factory(this);
    break;
  case 128:
  case 256:
    core::logText("This driver is not available in OSX. Try OpenGL or Software renderer.", ELL_ERROR);
    break;
  default:
    core::logText("Unable to create video driver of unknown type.", ELL_ERROR);
    break;
  }
}

void CLinuxDevice::yield()
{
  std::this_thread::yield();
}

void CLinuxDevice::sleep(u32 milliseconds, bool pauseTimer)
{
  // Only a running timer is stopped and started again, so sleeping during a pause leaves the stop
  // count as it was. With CTimer, stopping at virtual time 5000 and sleeping 200 ms resumes at
  // 5000, because starting takes a new real-time reference.
  const bool stopTimer = pauseTimer && Timer && !Timer->isStopped();
  if (stopTimer)
    Timer->stop();
  platform::SleepMs(milliseconds);
  if (stopTimer)
    Timer->start();
}

video::CVideoModeList* CLinuxDevice::getVideoModeList()
{
  // The list is filled on the first call and reused later; if the source yielded no usable mode,
  // the next call asks again. The returned pointer refers to a member, so it is valid only as long
  // as the device.
  if (VideoModeList.getVideoModeCount() == 0)
  {
    std::vector<SDisplayModeInfo> modes;
    SDisplayModeInfo desktop;
    const bool haveDesktop = g_displayModeSource(modes, desktop);
    for (const SDisplayModeInfo& mode : modes)
    {
      if (mode.SafeForHardware)
        VideoModeList.addMode(core::dimension2d<int>(mode.Width, mode.Height), mode.BitsPerPixel);
    }
    if (haveDesktop)
      VideoModeList.setDesktop(desktop.BitsPerPixel, core::dimension2d<int>(desktop.Width, desktop.Height));
  }
  return &VideoModeList;
}

// Only clears the state flags and releases nothing; the caller learns of it when the next
// runPlatformStep returns false.
void CLinuxDevice::closeDevice()
{
  Active = false;
  WindowState = 0;
  Running = false;
}

bool CLinuxDevice::runPlatformStep()
{
  // Virtual time is measured up to the last tick, so a running timer would stand still without
  // this call in each step.
  core::tickVirtualTimer();
  return Running;
}

void CLinuxDevice::setResize(s32 width, s32 height)
{
  std::printf("CMacOSXDevice::setResize w: %d, h: %d", width, height);
  // The text has no line break, so a line-buffered output would hold it back without the flush.
  std::fflush(stdout);
  WindowSize = core::dimension2d<s32>(width, height);
  // The platform layer resizes the window's drawable itself; the driver
  // only needs the new size.
  if (VideoDriver)
    VideoDriver->onScreenResize(WindowSize);
}

void CLinuxDevice::setViewOrigin(s32 x, s32 y)
{
  ViewOrigin = core::position2d<s32>(x, y);
  if (VideoDriver)
  {
    // Only the target that is current now receives the origin; this call does not touch one that
    // becomes current later.
    if (video::IRenderTarget* target = VideoDriver->getCurrentRenderTarget().get())
      target->Origin = ViewOrigin;
  }
}

void CLinuxDevice::getViewOrigin(s32& x, s32& y) const
{
  x = ViewOrigin.X;
  y = ViewOrigin.Y;
}

void CLinuxDevice::setWindow(void* window)
{
  std::printf("******\nsetWindow\n");
  std::fflush(stdout);
  WindowHandle = window;
}

void CLinuxDevice::setWindowCaption(const wchar_t* text)
{
  // The window keeps its title: the caption is only kept, for whoever asks
  // for it.
  WindowCaption = text ? text : L"";
}

// The encoding has one character per bit, as in "-RRRRRGGGGGBBBBB" with 16. Just these three
// layouts are known, compared without regard to case; null or another layout gives 0.
s32 CLinuxDevice::getBitsPerPixel(const c8* pixelEncoding)
{
  if (!pixelEncoding)
    return 0;
  if (strcasecmp(pixelEncoding, "--------RRRRRRRRGGGGGGGGBBBBBBBB") == 0)
    return 32;
  if (strcasecmp(pixelEncoding, "-RRRRRGGGGGBBBBB") == 0)
    return 16;
  if (strcasecmp(pixelEncoding, "PPPPPPPP") == 0)
    return 8;
  return 0;
}

// ---------------------------------------------------------------------------
// Creation functions

IDevice* createDeviceFromParameters(const SDeviceCreationParameters& params)
{
  CLinuxDevice* device = new (memory::EMH_DEFAULT) CLinuxDevice(params);
  // A missing driver counts as failure only if one was asked for; type 0 passes without this
  // check. Callers must therefore be ready for a null device.
  if (!device->getVideoDriver() && params.DriverType != 0)
  {
    device->drop();
    return nullptr;
  }
  return device;
}

IDevice* createDevice(s32 driverType, const core::dimension2d<u32>& windowSize, u32 bits, bool fullscreen,
                      bool stencilbuffer, bool vsync, IEventReceiver* receiver)
{
  // Parameters not set below, such as WindowId, keep the defaults of SDeviceCreationParameters.
  SDeviceCreationParameters params;
  params.DriverType = driverType;
  params.WindowSize = windowSize;
  // The cast keeps the low eight bits: 32 passes unchanged, but 256 would become 0.
  params.Bits = static_cast<u8>(bits);
  params.Fullscreen = fullscreen;
  params.Stencilbuffer = stencilbuffer;
  params.Vsync = vsync;
  params.EventReceiver = receiver;
  return createDeviceFromParameters(params);
}

} // namespace zorvex
