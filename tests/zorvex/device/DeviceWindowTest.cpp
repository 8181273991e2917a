// The real desktop device bound to an offscreen window: a few device steps,
// and a key pressed on the platform layer reaching the application's
// receiver through the device.
#include <unistd.h>

#include <climits>

#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/video/CNullDriver.h"

namespace {

// Stands in for the OpenGL driver, which plugs in through the same hook.
zorvex::video::IVideoDriver* driverForWindow(zorvex::IDevice* device)
{
  // Taken from the device's creation parameters, so the driver's size follows what the test asked
  // for, here 160x120.
  const auto& size = device->getCreationParameters().WindowSize;
  return zorvex::video::createNullDriver(device, zorvex::core::dimension2d<int>(size.Width, size.Height));
}

// Keeps key events in order of arrival and consumes them. Anything else is declined and not
// stored, so the test can rely on the exact number of entries.
class KeyReceiver : public zorvex::IEventReceiver
{
public:
  bool onEvent(const zorvex::SEvent& event) override
  {
    if (event.EventType != zorvex::EET_KEY_INPUT_EVENT)
      return false;
    Keys.push_back(event.KeyInput);
    return true;
  }
  std::vector<zorvex::SEvent::SKeyInput> Keys;
};

// What the shell does with platform key events, reduced to the key code.
void pumpKeys(zorvex::IDevice* device)
{
  platform::Event event;
  // Empties the platform's queue completely. Events other than key presses and releases are taken
  // out as well and discarded.
  while (platform::PollEvent(event))
  {
    if (event.type != platform::EventType::KeyDown && event.type != platform::EventType::KeyUp)
      continue;
    zorvex::SEvent key{};
    key.EventType = zorvex::EET_KEY_INPUT_EVENT;
    key.KeyInput.Key = event.scancode;
    key.KeyInput.PressedDown = event.type == platform::EventType::KeyDown;
    key.KeyInput.Shift = (event.modifiers & platform::ModShift) != 0;
    key.KeyInput.Control = (event.modifiers & platform::ModControl) != 0;
    // Queued rather than delivered at once, so the receiver sees the key only when device->run()
    // works off the queue.
    device->postEventFromUser(key, true);
  }
}

TEST(DeviceWindow, KeyFromThePlatformReachesTheReceiverThroughTheDeviceStep)
{
  char savedDir[PATH_MAX];
  ASSERT_NE(getcwd(savedDir, sizeof savedDir), nullptr);
  ASSERT_TRUE(platform::Init()) << platform::LastError();
  platform::WindowDesc desc;
  desc.width = 160;
  desc.height = 120;
  desc.hidden = true;
  desc.swapInterval = 0;
  platform::Window* window = platform::CreateGLWindow(desc);
  ASSERT_NE(window, nullptr) << platform::LastError();

  // Has to be installed before the device is created, since the driver is made through this hook.
  // The hook is global, so the test sets it back to null at the end.
  zorvex::setDesktopGLSLDriverFactory(&driverForWindow);
  KeyReceiver receiver;
  zorvex::SDeviceCreationParameters params;
  params.DriverType = 1;
  params.WindowSize = {160, 120};
  params.WindowId = window;
  params.ZBufferBits = 24;
  params.Stencilbuffer = true;
  params.EventReceiver = &receiver;
  zorvex::IDevice* device = zorvex::createDeviceFromParameters(params);
  ASSERT_NE(device, nullptr);
  EXPECT_EQ(static_cast<zorvex::CLinuxDevice*>(device)->getWindow(), window);

  for (int step = 0; step < 3; ++step)
  {
    pumpKeys(device);
    EXPECT_TRUE(device->run());
    platform::Present(window);
  }
  // Three steps without input must deliver nothing. This also ensures that the two keys counted
  // later are the ones pushed below.
  EXPECT_TRUE(receiver.Keys.empty());

  platform::Event key;
  key.type = platform::EventType::KeyDown;
  key.scancode = 44; // space
  key.modifiers = platform::ModShift;
  platform::PushEvent(key);
  // The same event object is reused for the release. The modifier is cleared, so Shift is set for
  // the press only.
  key.type = platform::EventType::KeyUp;
  key.modifiers = 0;
  platform::PushEvent(key);

  // The first step already delivers both events; the second would reveal one delivered twice.
  for (int step = 0; step < 2; ++step)
  {
    pumpKeys(device);
    EXPECT_TRUE(device->run());
  }
  // Fatal on failure, because the lines below index both entries.
  ASSERT_EQ(receiver.Keys.size(), 2u);
  EXPECT_EQ(receiver.Keys[0].Key, 44);
  EXPECT_TRUE(receiver.Keys[0].PressedDown);
  EXPECT_TRUE(receiver.Keys[0].Shift);
  EXPECT_FALSE(receiver.Keys[1].PressedDown);

  device->closeDevice();
  EXPECT_FALSE(device->run());
  // The device was given the window, so it goes first, then the window, and the platform layer
  // last.
  device->drop();
  zorvex::setDesktopGLSLDriverFactory(nullptr);
  platform::DestroyWindow(window);
  platform::Shutdown();
  ASSERT_EQ(chdir(savedDir), 0);
}

} // namespace
