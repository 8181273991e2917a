#pragma once
// The desktop device on the Linux platform layer: binds the engine to the
// application's window, chooses the video driver by type, and provides the
// display modes, the cursor control, the clipboard and the OS operator.
#include <string>
#include <vector>

#include "zorvex/IDevice.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/gui/ICursorControl.h"

namespace zorvex {

class CLinuxDevice : public IDevice
{
public:
  // Records the pointer position for the GUI and the camera animators; the
  // system pointer itself is neither moved nor shown or hidden.
  class CCursorControl : public gui::ICursorControl
  {
  public:
    // Position (0, 0), visible, no reference rectangle; reciprocals of a zero
    // extent are 0.
    CCursorControl(const core::dimension2d<u32>& windowSize, CLinuxDevice* device);

    void setVisible(bool visible) override { IsVisible = visible; }
    bool isVisible() const override { return IsVisible; }
    void setPosition(const core::position2d<f32>& position) override;
    void setPosition(f32 x, f32 y) override;
    void setPosition(const core::position2d<s32>& position) override;
    void setPosition(s32 x, s32 y) override;
    core::position2d<s32> getPosition() override { return CursorPos; }
    core::position2d<f32> getRelativePosition() override;
    void setReferenceRect(core::rect<s32>* rect = nullptr) override;

    const core::rect<s32>& getReferenceRect() const { return ReferenceRect; }
    bool isUsingReferenceRect() const { return UseReferenceRect; }

  private:
    core::position2d<s32> CursorPos;
    core::dimension2d<s32> WindowSize;
    core::dimension2d<f32> InvWindowSize;
    core::rect<s32> ReferenceRect;
    CLinuxDevice* Device;
    bool IsVisible = true;
    bool UseReferenceRect = false;
  };

  // One display mode as the platform reports it.
  struct SDisplayModeInfo
  {
    s32 Width = 0;
    s32 Height = 0;
    s32 BitsPerPixel = 0;
    bool SafeForHardware = false;
  };
  // Fills the main display's modes in the platform's order and the desktop
  // mode; returns whether the desktop mode is known.
  using DisplayModeSource = bool (*)(std::vector<SDisplayModeInfo>& modes, SDisplayModeInfo& desktop);
  // Replaces the platform's display-mode query (tests); null restores it.
  static void setDisplayModeSource(DisplayModeSource source);

  explicit CLinuxDevice(const SDeviceCreationParameters& params);
  ~CLinuxDevice() override;

  void yield() override;
  void sleep(u32 milliseconds, bool pauseTimer = false) override;
  // Filled once from the main display's modes that are safe for the
  // hardware; an empty result asks the platform again next time.
  video::CVideoModeList* getVideoModeList() override;
  // Shown as the title of the device's window (when it has one).
  void setWindowCaption(const wchar_t* text) override;
  const std::wstring& getWindowCaption() const { return WindowCaption; }
  bool isWindowActive() const override { return Active; }
  bool isWindowFocused() const override { return true; }
  bool isWindowMinimized() const override { return false; }
  void closeDevice() override;
  void platformHook(bool) override {}
  // Ticks the virtual timer; false once the device is closing.
  bool runPlatformStep() override;

  // Creates the driver of the parameters' type (null for none) and stores it.
  void createVideoDriver();

  // The application shell reports a new drawing-area size.
  void setResize(s32 width, s32 height);
  const core::dimension2d<s32>& getWindowSize() const { return WindowSize; }
  const core::dimension2d<s32>& getInitialWindowSize() const { return InitialWindowSize; }

  // Origin of the drawing area on the screen; the setter also writes it into
  // the current render target's origin.
  void setViewOrigin(s32 x, s32 y);
  void getViewOrigin(s32& x, s32& y) const;
  // The shell's names for the same two operations.
  void setViewportOffset(s32 x, s32 y) { setViewOrigin(x, y); }
  void getViewportOffset(s32& x, s32& y) const { getViewOrigin(x, y); }

  void setWindow(void* window);
  void* getWindow() const { return WindowHandle; }

  // Bits per pixel of a display mode's pixel encoding (compared without
  // regard to case): 32, 16, 8, or 0 for any other encoding.
  static s32 getBitsPerPixel(const c8* pixelEncoding);

private:
  void* WindowHandle = nullptr;
  std::wstring WindowCaption;
  u32 WindowState = 0;
  core::dimension2d<s32> WindowSize;
  core::dimension2d<s32> InitialWindowSize;
  bool Active = true;
  bool Running = true;
  core::position2d<s32> ViewOrigin;
};

// Lets the OpenGL driver library plug its factory into driver type 1.
void setDesktopGLSLDriverFactory(video::IVideoDriver* (*factory)(IDevice* device));

} // namespace zorvex
