#pragma once
// The engine's root object: it owns the video driver, the GUI environment,
// the scene manager, the file system, the timer, the cursor control, the OS
// operator, the display-mode list and a queue of input events, and it is the
// single entry through which the application feeds input into the engine.
// IDevice holds everything that does not depend on the platform.
#include <deque>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/IEventReceiver.h"
#include "zorvex/SDeviceCreationParameters.h"
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/SAllocator.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/video/CVideoModeList.h"

namespace zorvex {

class CTimer;
class ILogger;
class IOSOperator;
class ITimer;

namespace video {
class C2DDriver;
class IVideoDriver;
} // namespace video
namespace gui {
class ICursorControl;
class IGUIEnvironment;
} // namespace gui
namespace scene {
class ISceneManager;
}
namespace task {
class CMainThreadTaskHandler;
}
namespace collada {
class CAnimationStreamingManager;
}

class IDevice : public virtual IReferenceCounted
{
public:
  // Count 1. Starts the engine modules (the first device), creates the
  // timer, the file system (through the current object factory) and the
  // main-thread task handler, and checks the parameters' version text.
  explicit IDevice(const SDeviceCreationParameters& params);
  ~IDevice() override;

  // ---- platform operations ----
  virtual void yield() = 0;
  // Sleeps; with pauseTimer the virtual timer is stopped meanwhile.
  virtual void sleep(u32 milliseconds, bool pauseTimer = false) = 0;
  // The embedded display-mode list.
  virtual video::CVideoModeList* getVideoModeList();
  virtual void setWindowCaption(const wchar_t* text) = 0;
  virtual bool isWindowActive() const = 0;
  virtual bool isWindowFocused() const = 0;
  virtual bool isWindowMinimized() const = 0;
  // The creation parameters' full-screen flag.
  virtual bool isFullscreen() const;
  // 5.
  virtual s32 getDeviceType() const;
  virtual void closeDevice() = 0;
  // Called once with true by the game right after creating the device.
  virtual void platformHook(bool enable) = 0;
  virtual void platformHook2() {}
  virtual bool isExitRequested() const { return false; }
  // Advances the platform one step; false once the device is closing.
  virtual bool runPlatformStep() = 0;

  // ---- device step and events ----
  // Delivers every queued event (also those queued meanwhile), runs at most
  // one main-thread task and returns the platform step's answer.
  bool run();
  // queue true: appends a copy and returns true. queue false: delivers now
  // through user receiver -> GUI environment -> scene manager; true when
  // consumed.
  bool postEventFromUser(const SEvent& event, bool queue);
  // As postEventFromUser after making X and Y relative to the driver's
  // current viewport.
  bool postPointerEvent(const SEvent& event, bool queue);
  void setEventReceiver(IEventReceiver* receiver);
  IEventReceiver* getEventReceiver() const { return UserReceiver; }
  // Null restores delivery to the device's own scene manager.
  void setInputReceivingSceneManager(scene::ISceneManager* sceneManager);
  scene::ISceneManager* getInputReceivingSceneManager() const { return InputReceivingSceneManager; }

  // True for "0.1.0.2"; otherwise logs a warning and returns false.
  bool checkVersion(const c8* version);

  // ---- owned objects ----
  video::IVideoDriver* getVideoDriver() const { return VideoDriver; }
  const boost::intrusive_ptr<io::IFileSystem>& getFileSystem() const { return FileSystem; }
  gui::IGUIEnvironment* getGUIEnvironment() const { return GUIEnvironment; }
  scene::ISceneManager* getSceneManager() const { return SceneManager; }
  ITimer* getTimer() const;
  gui::ICursorControl* getCursorControl() const { return CursorControl; }
  IOSOperator* getOSOperator() const { return Operator; }
  ILogger* getLogger() const { return Logger; }
  video::C2DDriver* get2DDriver() const { return Driver2D; }
  IReferenceCounted* getResFileManager() const { return ResFileManager; }
  collada::CAnimationStreamingManager* getAnimationStreamingManager() const { return AnimationStreamingManager; }
  const SDeviceCreationParameters& getCreationParameters() const { return CreationParams; }
  task::CMainThreadTaskHandler* getMainThreadTaskHandler() const { return TaskHandler; }

protected:
  // Called by the desktop device once its driver exists: the 2D driver (when
  // a driver exists), the GUI environment and the scene manager through the
  // factory, then the user receiver handed to the logger and the GUI.
  void createGUIAndScene();

  // Made through SDeviceHooks by the .bdae registration (the engine device
  // does not depend on the collada code otherwise).
  IReferenceCounted* ResFileManager = nullptr;
  collada::CAnimationStreamingManager* AnimationStreamingManager = nullptr;
  // The teardown hook in place when the manager was made.
  void (*DestroyAnimationStreamingManager)(collada::CAnimationStreamingManager* manager) = nullptr;
  video::IVideoDriver* VideoDriver = nullptr;
  video::C2DDriver* Driver2D = nullptr;
  gui::IGUIEnvironment* GUIEnvironment = nullptr;
  scene::ISceneManager* SceneManager = nullptr;
  CTimer* Timer = nullptr;
  gui::ICursorControl* CursorControl = nullptr;
  IEventReceiver* UserReceiver = nullptr;
  ILogger* Logger = nullptr;
  IOSOperator* Operator = nullptr;
  boost::intrusive_ptr<io::IFileSystem> FileSystem;
  scene::ISceneManager* InputReceivingSceneManager = nullptr;
  video::CVideoModeList VideoModeList;
  SDeviceCreationParameters CreationParams;
  task::CMainThreadTaskHandler* TaskHandler = nullptr;
  std::deque<SEvent, core::SAllocator<SEvent>> EventQueue;
};

// Creates the desktop device from the given values and the defaults of
// SDeviceCreationParameters; null when a driver was requested and none could
// be created.
IDevice* createDevice(s32 driverType = 1, const core::dimension2d<u32>& windowSize = {640, 480},
                      u32 bits = 16, bool fullscreen = false, bool stencilbuffer = false,
                      bool vsync = false, IEventReceiver* receiver = nullptr);

// Creates the desktop device; null (the device released) when it has no video
// driver although a driver type other than 0 was requested.
IDevice* createDeviceFromParameters(const SDeviceCreationParameters& params);

} // namespace zorvex
