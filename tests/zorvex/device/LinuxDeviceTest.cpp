// The Linux desktop device: driver choice by type, the creation functions,
// window and view sizes, view origin, sleep and the small device answers.
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DeviceTestFakes.h"
#include "platform/Platform.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/IOSOperator.h"
#include "zorvex/ITimer.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CAnimationStreamingManager.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using namespace devicetest;
using zorvex::CLinuxDevice;
using zorvex::IDevice;
using zorvex::SDeviceCreationParameters;

const char kNotAvailable[] = "This driver is not available in OSX. Try OpenGL or Software renderer.";
const char kUnknown[] = "Unable to create video driver of unknown type.";

int g_glFactoryCalls = 0;
zorvex::video::IVideoDriver* nullDriverAsOpenGL(IDevice* device)
{
  ++g_glFactoryCalls;
  const auto& size = device->getCreationParameters().WindowSize;
  return zorvex::video::createNullDriver(device, zorvex::core::dimension2d<int>(size.Width, size.Height));
}

class LinuxDevice : public ::testing::Test
{
protected:
  void SetUp() override
  {
    ASSERT_NE(getcwd(SavedDir, sizeof SavedDir), nullptr);
    Logger = new RecordingLogger;
    zorvex::core::setGlobalLogger(Logger);
    g_glFactoryCalls = 0;
  }
  void TearDown() override
  {
    zorvex::setDesktopGLSLDriverFactory(nullptr);
    zorvex::core::setGlobalLogger(nullptr);
    Logger->drop();
    platform::SetClock({}, {});
    ASSERT_EQ(chdir(SavedDir), 0);
  }

  static SDeviceCreationParameters params(int type)
  {
    SDeviceCreationParameters p;
    p.DriverType = type;
    p.WindowSize = {640, 480};
    return p;
  }

  char SavedDir[PATH_MAX] = {};
  RecordingLogger* Logger = nullptr;
};

TEST_F(LinuxDevice, TypeZeroGivesTheNullDriverAndNoWindowBinding)
{
  SDeviceCreationParameters p = params(0);
  int window = 0;
  p.WindowId = &window;
  IDevice* device = zorvex::createDeviceFromParameters(p);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(device->getReferenceCount(), 1);
  auto* driver = dynamic_cast<zorvex::video::CNullDriver*>(device->getVideoDriver());
  ASSERT_NE(driver, nullptr);
  EXPECT_EQ(driver->getDriverType(), 0u);
  EXPECT_EQ(driver->getDevice(), device);
  EXPECT_EQ(driver->getCurrentRenderTargetSize(), (zorvex::core::dimension2d<int>(640, 480)));
  ASSERT_NE(device->get2DDriver(), nullptr);
  EXPECT_EQ(device->get2DDriver()->getReferenceCount(), 1);

  auto* desktop = static_cast<CLinuxDevice*>(device);
  EXPECT_EQ(desktop->getWindow(), nullptr);
  EXPECT_EQ(desktop->getWindowSize(), (zorvex::core::dimension2d<int>(0, 0)));
  EXPECT_NE(device->getTimer(), nullptr);
  EXPECT_NE(device->getCursorControl(), nullptr);
  EXPECT_TRUE(device->getFileSystem());
  ASSERT_NE(device->getOSOperator(), nullptr);
  EXPECT_EQ(device->getOSOperator()->getOSVersionText(),
            zorvex::core::stringc2stringw(platform::KernelVersionText().c_str()));
  EXPECT_EQ(Logger->count(platform::KernelVersionText()), 1);
  device->drop();
}

// The registered resource-file manager is made over the device's own file
// system: without it no .bdae file (the built-in effects among them) loads.
TEST_F(LinuxDevice, ResourceFileManagerHookSeesTheFileSystem)
{
  static bool sawFileSystem;
  sawFileSystem = false;
  const zorvex::SDeviceHooks saved = zorvex::getDeviceHooks();
  zorvex::getDeviceHooks().createResFileManager = [](IDevice* device) -> zorvex::IReferenceCounted* {
    sawFileSystem = device && device->getFileSystem();
    return nullptr;
  };
  IDevice* device = zorvex::createDeviceFromParameters(params(0));
  zorvex::getDeviceHooks() = saved;
  ASSERT_NE(device, nullptr);
  EXPECT_TRUE(sawFileSystem);
  device->drop();
}

TEST_F(LinuxDevice, ResourceFileManagerMadeBeforeTheDriverUsesItsTextures)
{
  // The device makes its resource-file manager before its video driver;
  // textures of the files it loads still go to the driver's manager.
  static zorvex::collada::CResFileManager* made;
  made = nullptr;
  const zorvex::SDeviceHooks saved = zorvex::getDeviceHooks();
  zorvex::getDeviceHooks().createResFileManager = [](IDevice* device) -> zorvex::IReferenceCounted* {
    return made = new zorvex::collada::CResFileManager(device);
  };
  IDevice* device = zorvex::createDeviceFromParameters(params(0));
  zorvex::getDeviceHooks() = saved;
  ASSERT_NE(device, nullptr);
  ASSERT_NE(made, nullptr);
  ASSERT_NE(device->getVideoDriver(), nullptr);
  EXPECT_NE(made->getTextureManager(), nullptr);
  EXPECT_EQ(made->getTextureManager(), device->getVideoDriver()->getTextureManager());
  device->drop();
}

// The .bdae registration makes every device create the process-wide
// animation streaming manager; the device's end releases it.
TEST_F(LinuxDevice, AnimationStreamingManagerLivesWithTheDevice)
{
  const zorvex::SDeviceHooks saved = zorvex::getDeviceHooks();
  zorvex::collada::registerResFileManager();
  IDevice* device = zorvex::createDeviceFromParameters(params(0));
  zorvex::getDeviceHooks() = saved;
  ASSERT_NE(device, nullptr);
  ASSERT_NE(device->getAnimationStreamingManager(), nullptr);
  EXPECT_EQ(device->getAnimationStreamingManager(), zorvex::collada::CAnimationStreamingManager::getInstance());
  device->getAnimationStreamingManager()->setMaxCacheSize(1024);
  device->drop();
  EXPECT_EQ(zorvex::collada::CAnimationStreamingManager::getInstance(), nullptr);
}

TEST_F(LinuxDevice, UnavailableAndUnknownTypesLogOnceAndYieldNoDevice)
{
  struct Case
  {
    int Type;
    const char* Message;
  };
  const Case cases[] = {{128, kNotAvailable}, {256, kNotAvailable}, {2, kUnknown}, {-1, kUnknown}};
  for (const Case& c : cases)
  {
    Logger->Lines.clear();
    EXPECT_EQ(zorvex::createDeviceFromParameters(params(c.Type)), nullptr) << c.Type;
    EXPECT_EQ(Logger->count(c.Message), 1) << c.Type;
    for (const auto& line : Logger->Lines)
    {
      if (line.Text == c.Message)
      {
        EXPECT_EQ(line.Level, zorvex::ELL_ERROR);
      }
    }
  }
}

TEST_F(LinuxDevice, OpenGLTypeNeedsTheRegisteredDriverFactory)
{
  EXPECT_EQ(zorvex::createDeviceFromParameters(params(1)), nullptr);
  EXPECT_EQ(Logger->count(kUnknown) + Logger->count(kNotAvailable), 0);

  // A device without a driver goes without the 2D driver too.
  {
    zorvex::SDeviceCreationParameters p = params(1);
    CLinuxDevice* bare = new (zorvex::memory::EMH_DEFAULT) CLinuxDevice(p);
    EXPECT_EQ(bare->getVideoDriver(), nullptr);
    EXPECT_EQ(bare->get2DDriver(), nullptr);
    bare->drop();
  }

  zorvex::setDesktopGLSLDriverFactory(&nullDriverAsOpenGL);
  SDeviceCreationParameters p = params(1);
  int window = 0;
  p.WindowId = &window;
  IDevice* device = zorvex::createDeviceFromParameters(p);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(g_glFactoryCalls, 1);
  auto* desktop = static_cast<CLinuxDevice*>(device);
  EXPECT_EQ(desktop->getWindow(), &window);
  EXPECT_EQ(desktop->getWindowSize(), (zorvex::core::dimension2d<int>(640, 480)));
  EXPECT_EQ(desktop->getInitialWindowSize(), (zorvex::core::dimension2d<int>(640, 480)));
  device->drop();
}

TEST_F(LinuxDevice, CreateDeviceFillsTheParametersFromItsArguments)
{
  Trace log;
  Receiver receiver(&log);
  IDevice* device = zorvex::createDevice(0, {1024, 768}, 32, true, true, true, &receiver);
  ASSERT_NE(device, nullptr);
  const SDeviceCreationParameters& p = device->getCreationParameters();
  EXPECT_EQ(p.DriverType, 0);
  EXPECT_EQ(p.WindowSize, (zorvex::core::dimension2d<zorvex::u32>(1024, 768)));
  EXPECT_EQ(p.Bits, 32);
  EXPECT_EQ(p.ZBufferBits, 16);
  EXPECT_TRUE(p.Fullscreen && p.Stencilbuffer && p.Vsync);
  EXPECT_EQ(p.EventReceiver, &receiver);
  EXPECT_STREQ(p.SDK_version, "0.1.0.2");
  EXPECT_EQ(p.PendingBatchVertexBytes, 65536u);
  EXPECT_EQ(p.PendingBatchIndexBytes, 8192u);
  EXPECT_TRUE(device->isFullscreen());
  EXPECT_EQ(device->getEventReceiver(), &receiver);
  device->drop();

  const SDeviceCreationParameters defaults;
  EXPECT_EQ(defaults.DriverType, 1);
  EXPECT_EQ(defaults.WindowSize, (zorvex::core::dimension2d<zorvex::u32>(800, 600)));
  EXPECT_EQ(defaults.Bits, 16);
  EXPECT_FALSE(defaults.Fullscreen);
}

TEST_F(LinuxDevice, SetResizePrintsItsLineAndResizesTheScreenTarget)
{
  zorvex::setDesktopGLSLDriverFactory(&nullDriverAsOpenGL);
  IDevice* device = zorvex::createDeviceFromParameters(params(1));
  ASSERT_NE(device, nullptr);
  auto* desktop = static_cast<CLinuxDevice*>(device);

  testing::internal::CaptureStdout();
  desktop->setResize(1280, 720);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "CMacOSXDevice::setResize w: 1280, h: 720");
  EXPECT_EQ(desktop->getWindowSize(), (zorvex::core::dimension2d<int>(1280, 720)));
  EXPECT_EQ(desktop->getInitialWindowSize(), (zorvex::core::dimension2d<int>(640, 480)));
  EXPECT_EQ(device->getVideoDriver()->getCurrentRenderTargetSize(), (zorvex::core::dimension2d<int>(1280, 720)));

  testing::internal::CaptureStdout();
  int window = 0;
  desktop->setWindow(&window);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "******\nsetWindow\n");
  EXPECT_EQ(desktop->getWindow(), &window);
  device->drop();
}

TEST_F(LinuxDevice, ViewOriginIsStoredAndWrittenIntoTheCurrentTarget)
{
  IDevice* device = zorvex::createDeviceFromParameters(params(0));
  auto* desktop = static_cast<CLinuxDevice*>(device);
  int x = -1, y = -1;
  desktop->getViewOrigin(x, y);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(y, 0);

  desktop->setViewOrigin(12, 34);
  desktop->getViewportOffset(x, y);
  EXPECT_EQ(x, 12);
  EXPECT_EQ(y, 34);
  EXPECT_EQ(device->getVideoDriver()->getCurrentRenderTarget()->Origin, (zorvex::core::position2d<int>(12, 34)));
  device->drop();
}

struct SleepRecord
{
  zorvex::u32 Ms;
  bool TimerStopped;
};
std::vector<SleepRecord> g_sleeps;

TEST_F(LinuxDevice, SleepStopsTheTimerOnlyWhenAskedAndRunning)
{
  g_sleeps.clear();
  platform::SetClock({}, [](std::uint32_t ms) { g_sleeps.push_back({ms, zorvex::core::isVirtualTimerStopped()}); });
  IDevice* device = zorvex::createDeviceFromParameters(params(0));
  zorvex::ITimer* timer = device->getTimer();

  device->sleep(1500, false);
  device->sleep(5, true);
  EXPECT_FALSE(timer->isStopped());

  timer->stop();
  device->sleep(3, true);
  EXPECT_TRUE(timer->isStopped()); // left as the caller had it
  timer->start();

  ASSERT_EQ(g_sleeps.size(), 3u);
  EXPECT_EQ(g_sleeps[0].Ms, 1500u);
  EXPECT_FALSE(g_sleeps[0].TimerStopped);
  EXPECT_EQ(g_sleeps[1].Ms, 5u);
  EXPECT_TRUE(g_sleeps[1].TimerStopped);
  EXPECT_TRUE(g_sleeps[2].TimerStopped);
  device->drop();
}

TEST_F(LinuxDevice, AnswersItsWindowQueriesUntilClosed)
{
  IDevice* device = zorvex::createDeviceFromParameters(params(0));
  EXPECT_TRUE(device->isWindowActive());
  EXPECT_TRUE(device->isWindowFocused());
  EXPECT_FALSE(device->isWindowMinimized());
  EXPECT_FALSE(device->isFullscreen());
  EXPECT_EQ(device->getDeviceType(), 5);
  EXPECT_FALSE(device->isExitRequested());
  device->platformHook(true);
  device->platformHook2();
  device->setWindowCaption(L"caption");
  device->yield();

  const zorvex::u32 ticks = zorvex::core::getVirtualTimerTickCount();
  EXPECT_TRUE(device->run());
  EXPECT_EQ(zorvex::core::getVirtualTimerTickCount(), ticks + 1);

  device->closeDevice();
  EXPECT_FALSE(device->isWindowActive());
  EXPECT_FALSE(device->run());
  device->drop();
}

} // namespace
