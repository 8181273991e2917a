// The platform-independent part of the engine device: construction and
// teardown of the owned objects, the device step and event delivery.
#include "zorvex/IDevice.h"

#include <string>

#include "zorvex/CLogger.h"
#include "zorvex/CObjectFactory.h"
#include "zorvex/CTimer.h"
#include "zorvex/IOSOperator.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/moduleCallbacks.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/scene/ISceneManager.h"
#include "zorvex/task/CTaskHandler.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex {

namespace {

template <class T>
void dropAndClear(T*& object)
{
  if (object)
    object->drop();
  object = nullptr;
}

// Hands the user receiver to a held logger of the engine's own kind.
void giveReceiverToLogger(ILogger* logger, IEventReceiver* receiver)
{
  if (CLogger* engineLogger = dynamic_cast<CLogger*>(logger))
    engineLogger->setReceiver(receiver);
}

} // namespace

IDevice::IDevice(const SDeviceCreationParameters& params)
    : UserReceiver(params.EventReceiver), CreationParams(params)
{
  TaskHandler = new (memory::EMH_DEFAULT) task::CMainThreadTaskHandler();

  // The first device creates the process buffer heap and the string pool.
  core::startModules();

  const SDeviceHooks& hooks = getDeviceHooks();
  if (hooks.createAnimationStreamingManager)
  {
    AnimationStreamingManager = hooks.createAnimationStreamingManager();
    DestroyAnimationStreamingManager = hooks.destroyAnimationStreamingManager;
  }

  Timer = new (memory::EMH_DEFAULT) CTimer();

  if (ILogger* global = core::getGlobalLogger())
  {
    global->grab();
    Logger = global;
    giveReceiverToLogger(Logger, UserReceiver);
  }

  FileSystem = CObjectFactory::getInstance()->createFileSystem();
  // The resource-file manager reads through the device's file system: made
  // once that exists.
  if (hooks.createResFileManager)
    ResFileManager = hooks.createResFileManager(this);

  const std::string version = std::string("Zorvex Engine version ") + ZORVEX_SDK_VERSION;
  core::logText(version.c_str(), ELL_INFORMATION);

  checkVersion(CreationParams.SDK_version);
}

IDevice::~IDevice()
{
  dropAndClear(SceneManager);
  dropAndClear(ResFileManager);
  if (AnimationStreamingManager)
  {
    if (DestroyAnimationStreamingManager)
      DestroyAnimationStreamingManager(AnimationStreamingManager);
    AnimationStreamingManager = nullptr;
  }
  dropAndClear(GUIEnvironment);
  dropAndClear(Driver2D);
  dropAndClear(VideoDriver);
  dropAndClear(InputReceivingSceneManager);
  dropAndClear(CursorControl);
  dropAndClear(Operator);
  dropAndClear(Timer);

  // Tasks still queued for the main thread stay queued for the next device.
  delete TaskHandler;
  TaskHandler = nullptr;

  // The last device tears down the string pool and the process buffer heap.
  core::stopModules();

  if (Logger)
  {
    // The process-wide pointer holds no reference of its own: it must not
    // outlive the last one.
    if (Logger->getReferenceCount() == 1 && core::getGlobalLogger() == Logger)
      core::setGlobalLogger(nullptr);
    dropAndClear(Logger);
  }

  EventQueue.clear();
  EventQueue.shrink_to_fit();
  FileSystem.reset();
}

video::CVideoModeList* IDevice::getVideoModeList()
{
  return &VideoModeList;
}

bool IDevice::isFullscreen() const
{
  return CreationParams.Fullscreen;
}

s32 IDevice::getDeviceType() const
{
  return 5;
}

ITimer* IDevice::getTimer() const
{
  return Timer;
}

bool IDevice::run()
{
  // Events that receivers queue meanwhile are delivered in this same step.
  while (!EventQueue.empty())
  {
    const SEvent event = EventQueue.front();
    EventQueue.pop_front();
    postEventFromUser(event, false);
  }

  if (TaskHandler)
    TaskHandler->runOnce(false);

  return runPlatformStep();
}

bool IDevice::postEventFromUser(const SEvent& event, bool queue)
{
  if (queue)
  {
    EventQueue.push_back(event);
    return true;
  }

  bool consumed = false;
  if (UserReceiver)
    consumed = UserReceiver->onEvent(event);

  if (!consumed && GUIEnvironment)
    consumed = GUIEnvironment->postEventFromUser(event);

  if (!consumed)
  {
    scene::ISceneManager* target = InputReceivingSceneManager ? InputReceivingSceneManager : SceneManager;
    return target ? target->postEventFromUser(event) : false;
  }
  return true;
}

bool IDevice::postPointerEvent(const SEvent& event, bool queue)
{
  SEvent relative = event;
  if (VideoDriver)
  {
    const core::rect<s32>& viewport = VideoDriver->getCurrentRenderTargetViewport();
    relative.MouseInput.X -= viewport.UpperLeftCorner.X;
    relative.MouseInput.Y -= viewport.UpperLeftCorner.Y;
  }
  return postEventFromUser(relative, queue);
}

void IDevice::setEventReceiver(IEventReceiver* receiver)
{
  UserReceiver = receiver;
  if (Logger)
    giveReceiverToLogger(Logger, receiver);
  if (GUIEnvironment)
    GUIEnvironment->setUserEventReceiver(receiver);
}

void IDevice::setInputReceivingSceneManager(scene::ISceneManager* sceneManager)
{
  if (sceneManager)
    sceneManager->grab();
  if (InputReceivingSceneManager)
    InputReceivingSceneManager->drop();
  InputReceivingSceneManager = sceneManager;
}

bool IDevice::checkVersion(const c8* version)
{
  const std::string expected = ZORVEX_SDK_VERSION;
  if (version && expected == version)
    return true;

  const std::string message = std::string("Warning: The library version of the Zorvex Engine (") +
                              ZORVEX_SDK_VERSION +
                              ") does not match the version the application was compiled with (" +
                              (version ? version : "") + "). This may cause problems.";
  core::logText(message.c_str(), ELL_WARNING);
  return false;
}

void IDevice::createGUIAndScene()
{
  if (VideoDriver && !Driver2D)
    Driver2D = new (memory::EMH_DEFAULT) video::C2DDriver(VideoDriver);

  CObjectFactory* factory = CObjectFactory::getInstance();
  if (!GUIEnvironment)
    GUIEnvironment = factory->createGUIEnvironment(FileSystem, VideoDriver, Operator);
  if (!SceneManager)
    SceneManager = factory->createSceneManager(VideoDriver, FileSystem, CursorControl, GUIEnvironment);

  if (Logger)
    giveReceiverToLogger(Logger, UserReceiver);
  if (GUIEnvironment)
    GUIEnvironment->setUserEventReceiver(UserReceiver);
}

} // namespace zorvex
