// The device's event delivery chain, its event queue and step, version
// check, module start and stop, logger hand-over and the object factory.
#include <unistd.h>

#include <climits>
#include <string>

#include <gtest/gtest.h>

#include "DeviceTestFakes.h"
#include "zorvex/CLinuxDevice.h"
#include "zorvex/CLogger.h"
#include "zorvex/COSOperator.h"
#include "zorvex/core/log.h"
#include "zorvex/core/moduleCallbacks.h"
#include "zorvex/task/CTask.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

using namespace devicetest;
using zorvex::IDevice;
using zorvex::SEvent;

// Both counters run for the whole process and are never reset, so a test has to compare against
// values it read beforehand instead of expecting absolute numbers.
int g_moduleStarts = 0;
int g_moduleStops = 0;
void countModules(bool start)
{
  // The conditional picks one of the two variables itself, not a copy, so the increment lands in
  // the chosen counter.
  ++(start ? g_moduleStarts : g_moduleStops);
}
// Registered during static initialization, so the callback is in place before a test body creates
// a device. ModulesStartWithTheFirstDeviceAndStopWithTheLast checks that the returned value is
// positive.
const int g_registered = zorvex::core::registerModuleCallback(&countModules);

// Keeps the process's working directory: the device moves it to the
// resource folder.
class DeviceTest : public ::testing::Test
{
protected:
  void SetUp() override { ASSERT_NE(getcwd(SavedDir, sizeof SavedDir), nullptr); }
  void TearDown() override { ASSERT_EQ(chdir(SavedDir), 0); }

  // The caller owns the returned device and has to drop it. The fixture's Factory already exists
  // when a test body runs, so the device gets its GUI environment and scene manager from the
  // fakes.
  IDevice* makeDevice(zorvex::IEventReceiver* receiver = nullptr)
  {
    zorvex::SDeviceCreationParameters params;
    params.DriverType = 0;
    params.WindowSize = {320, 240};
    params.EventReceiver = receiver;
    return zorvex::createDeviceFromParameters(params);
  }

  char SavedDir[PATH_MAX] = {};
  // Declared before Factory, which keeps a pointer to it: members are built in this order and
  // destroyed in reverse, so the trace outlives the factory.
  Trace Log;
  FakeFactory Factory{&Log};
};

// One row of the delivery table: which parties consume the event, whether a GUI environment exists
// at all, and the trace and return value that should follow.
struct ChainCase
{
  bool UserConsumes;
  bool MakeGUI;
  bool GUIConsumes;
  bool SceneConsumes;
  Trace Expected;
  bool Result;
};

TEST_F(DeviceTest, DeliveryStopsAtTheFirstConsumerAndReportsIt)
{
  // The trace shows who was asked, the result whether someone consumed. In the fourth row the user
  // receiver and the GUI decline and the scene manager accepts, so all three appear and the result
  // is true; the third row has the same trace but ends in false. The last row has no GUI, and the
  // chain goes straight from user to scene.
  const ChainCase cases[] = {
      {true, true, false, false, {"user:7"}, true},
      {false, true, true, false, {"user:7", "gui:7"}, true},
      {false, true, false, false, {"user:7", "gui:7", "scene:7"}, false},
      {false, true, false, true, {"user:7", "gui:7", "scene:7"}, true},
      {false, false, false, false, {"user:7", "scene:7"}, false},
  };
  for (const ChainCase& c : cases)
  {
    Log.clear();
    // Has to be set before makeDevice, because the factory is asked for the GUI environment while
    // the device is being created.
    Factory.MakeGUI = c.MakeGUI;
    Receiver user(&Log);
    user.Consume = c.UserConsumes;
    IDevice* device = makeDevice(&user);
    ASSERT_NE(device, nullptr);
    // With MakeGUI off the factory returns before it assigns LastGUI, so the pointer alone does
    // not prove that this device has a GUI.
    if (Factory.LastGUI && c.MakeGUI)
      Factory.LastGUI->Consume = c.GUIConsumes;
    Factory.LastScene->Consume = c.SceneConsumes;

    EXPECT_EQ(device->postEventFromUser(keyEvent(7), false), c.Result);
    EXPECT_EQ(Log, c.Expected);
    device->drop();
    // The fake belonged to the dropped device. Clearing the pointer keeps a later row without a
    // GUI from finding the old one.
    Factory.LastGUI = nullptr;
  }
}

TEST_F(DeviceTest, InputReceivingSceneManagerReplacesTheOwnOneUntilCleared)
{
  IDevice* device = makeDevice();
  int destroyed = 0;
  // Starts with the test's own reference. Setting it on the device raises the count to 2, and
  // clearing it brings the count back to 1.
  auto* other = new FakeSceneManager(&Log, "other");
  other->Destroyed = &destroyed;

  device->postEventFromUser(keyEvent(1), false);
  device->setInputReceivingSceneManager(other);
  EXPECT_EQ(other->getReferenceCount(), 2);
  device->postEventFromUser(keyEvent(2), false);
  device->setInputReceivingSceneManager(nullptr);
  EXPECT_EQ(other->getReferenceCount(), 1);
  device->postEventFromUser(keyEvent(3), false);

  // No user receiver was given and nobody consumes, so the GUI sees all three events. Only the
  // last stop changes: the own scene manager for 1 and 3, the replacement for 2.
  EXPECT_EQ(Log, (Trace{"gui:1", "scene:1", "gui:2", "other:2", "gui:3", "scene:3"}));

  // The device releases a scene manager it still holds.
  device->setInputReceivingSceneManager(other);
  // Gives up the test's reference, leaving the device's as the last one. The object therefore
  // survives until device->drop(), and the Destroyed counter shows this without touching the
  // object.
  other->drop();
  EXPECT_EQ(destroyed, 0);
  device->drop();
  EXPECT_EQ(destroyed, 1);
}

// Receiver::OnEvent is a plain function pointer and cannot capture anything, so the callback
// reaches the device through this global. The test sets it before the first run and clears it
// before dropping the device.
IDevice* g_device = nullptr;
void queueFollowUp(const SEvent& event)
{
  // Only key 1 queues a follow-up. Key 99 does not queue another, so the run that delivers it
  // comes to an end.
  if (event.KeyInput.Key == 1)
    g_device->postEventFromUser(keyEvent(99), true);
}

TEST_F(DeviceTest, QueuedEventsArriveInOrderOnTheNextRunWithFollowUpsInTheSameRun)
{
  Receiver user(&Log);
  user.OnEvent = &queueFollowUp;
  Factory.MakeGUI = false;
  IDevice* device = makeDevice(&user);
  g_device = device;

  // Queued events are accepted with true although no receiver has seen them yet; the trace stays
  // empty until run().
  EXPECT_TRUE(device->postEventFromUser(keyEvent(1), true));
  EXPECT_TRUE(device->postEventFromUser(keyEvent(2), true));
  EXPECT_TRUE(Log.empty());

  EXPECT_TRUE(device->run());
  // Key 99 is queued while key 1 is being delivered. Key 2 is already waiting by then, so 99 comes
  // after it, but still within the same run.
  EXPECT_EQ(Log, (Trace{"user:1", "scene:1", "user:2", "scene:2", "user:99", "scene:99"}));

  Log.clear();
  EXPECT_TRUE(device->run());
  EXPECT_TRUE(Log.empty());

  device->closeDevice();
  EXPECT_FALSE(device->run());
  g_device = nullptr;
  device->drop();
}

TEST_F(DeviceTest, PointerEventsAreMadeRelativeToTheViewport)
{
  Receiver user(&Log);
  IDevice* device = makeDevice(&user);
  // The viewport's upper left corner (10, 20) is subtracted from the pointer position: 50 - 10 =
  // 40 and 70 - 20 = 50. The event code 6 passes through unchanged.
  device->getVideoDriver()->getCurrentRenderTarget()->setViewport(zorvex::core::rect<int>(10, 20, 200, 220));

  SEvent event{};
  event.EventType = zorvex::EET_MOUSE_INPUT_EVENT;
  event.MouseInput.X = 50;
  event.MouseInput.Y = 70;
  event.MouseInput.Event = 6;
  device->postPointerEvent(event, false);
  EXPECT_EQ(user.Last.MouseInput.X, 40);
  EXPECT_EQ(user.Last.MouseInput.Y, 50);
  EXPECT_EQ(user.Last.MouseInput.Event, 6);
  device->drop();
}

TEST_F(DeviceTest, FactoryBuildsGUIAndSceneFromTheDevicesObjectsAndReceiverFollows)
{
  Receiver first(&Log), second(&Log);
  IDevice* device = makeDevice(&first);
  // Fatal on failure, since the checks below dereference the pointer.
  ASSERT_NE(Factory.LastGUI, nullptr);
  EXPECT_EQ(Factory.LastGUI->UserReceiver, &first);
  EXPECT_EQ(Factory.SceneDriver, device->getVideoDriver());
  EXPECT_EQ(Factory.SceneFileSystem, device->getFileSystem().get());
  EXPECT_EQ(Factory.SceneCursorControl, device->getCursorControl());
  EXPECT_EQ(Factory.SceneGUI, device->getGUIEnvironment());
  EXPECT_EQ(Factory.GUIOperator, device->getOSOperator());
  EXPECT_EQ(device->getSceneManager(), Factory.LastScene);

  // The GUI environment keeps its own pointer to the user receiver, so the device has to pass a
  // change on; otherwise the GUI would go on using the first one.
  device->setEventReceiver(&second);
  EXPECT_EQ(device->getEventReceiver(), &second);
  EXPECT_EQ(Factory.LastGUI->UserReceiver, &second);
  device->drop();
}

TEST_F(DeviceTest, RunStepsAtMostOneMainThreadTask)
{
  IDevice* device = makeDevice();
  int ran = 0;
  // The body holds ran by reference, so ran is declared ahead of the tasks and outlives them.
  auto body = [&ran] { ++ran; };
  using Body = decltype(body);
  zorvex::task::CCpuTask a(new zorvex::task::SFunction<Body>(body));
  zorvex::task::CCpuTask b(new zorvex::task::SFunction<Body>(body));
  // Submitting runs nothing yet. Two tasks wait, and the three runs bring the counter to 1, 2 and
  // again 2, since the last finds nothing left.
  a.submit();
  b.submit();
  device->run();
  EXPECT_EQ(ran, 1);
  device->run();
  EXPECT_EQ(ran, 2);
  device->run();
  EXPECT_EQ(ran, 2);
  EXPECT_TRUE(a.isFinished() && b.isFinished());
  device->drop();
}

TEST_F(DeviceTest, CheckVersionAcceptsOnlyTheEnginesVersion)
{
  auto* logger = new RecordingLogger;
  zorvex::core::setGlobalLogger(logger);
  IDevice* device = makeDevice();
  EXPECT_EQ(logger->count("Zorvex Engine version 0.1.0.2"), 1);
  EXPECT_EQ(logger->count("Warning: The library version of the Zorvex Engine (0.1.0.2) does not match the "
                          "version the application was compiled with (0.1.0.2). This may cause problems."),
            0);

  const size_t before = logger->Lines.size();
  EXPECT_TRUE(device->checkVersion("0.1.0.2"));
  EXPECT_EQ(logger->Lines.size(), before);

  EXPECT_FALSE(device->checkVersion("0.1.0.3"));
  // Fatal on failure, so that the checks below do not read an older line as if it were the
  // warning.
  ASSERT_EQ(logger->Lines.size(), before + 1);
  EXPECT_EQ(logger->Lines.back().Text,
            "Warning: The library version of the Zorvex Engine (0.1.0.2) does not match the version the "
            "application was compiled with (0.1.0.3). This may cause problems.");
  EXPECT_EQ(logger->Lines.back().Level, zorvex::ELL_WARNING);
  // The comparison is exact: one trailing space is enough for a mismatch, and a null version is
  // refused too.
  EXPECT_FALSE(device->checkVersion("0.1.0.2 "));
  EXPECT_FALSE(device->checkVersion(nullptr));

  device->drop();
  // The test still holds a reference, so dropping the device leaves the logger installed. The
  // global pointer is then cleared before the last reference goes, so it does not point at a
  // deleted logger.
  EXPECT_EQ(zorvex::core::getGlobalLogger(), logger);
  zorvex::core::setGlobalLogger(nullptr);
  logger->drop();
}

TEST_F(DeviceTest, DeviceHoldsTheProcessLoggerAndClearsItWithTheLastReference)
{
  auto* logger = new zorvex::CLogger(nullptr);
  zorvex::core::setGlobalLogger(logger);
  Receiver user(&Log);
  IDevice* device = makeDevice(&user);
  EXPECT_EQ(device->getLogger(), logger);
  // One reference comes from creation and one from the device; the global pointer does not add a
  // third.
  EXPECT_EQ(logger->getReferenceCount(), 2);

  logger->drop(); // the device holds the last reference now
  device->drop();
  EXPECT_EQ(zorvex::core::getGlobalLogger(), nullptr);
}

TEST_F(DeviceTest, ModulesStartWithTheFirstDeviceAndStopWithTheLast)
{
  ASSERT_GT(g_registered, 0);
  // Other tests have already started and stopped modules, so only the differences from here on
  // count.
  const int starts = g_moduleStarts, stops = g_moduleStops;
  IDevice* first = makeDevice();
  IDevice* second = makeDevice();
  EXPECT_EQ(g_moduleStarts, starts + 1);
  // The second device is still alive, so the stop callback has to wait for its drop.
  first->drop();
  EXPECT_EQ(g_moduleStops, stops);
  second->drop();
  EXPECT_EQ(g_moduleStops, stops + 1);
  EXPECT_EQ(g_moduleStarts, starts + 1);
}

TEST(ObjectFactory, NewestFactoryIsCurrentAndTheDefaultReturnsWhenItGoes)
{
  zorvex::CObjectFactory* engine = zorvex::CObjectFactory::getInstance();
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(engine->createFileSystem());
  // The default factory accepts null for all collaborators here. The caller owns the single
  // reference and drops it.
  zorvex::scene::ISceneManager* scene = engine->createSceneManager(nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->getReferenceCount(), 1);
  scene->drop();
  zorvex::gui::IGUIEnvironment* gui = engine->createGUIEnvironment(nullptr, nullptr, nullptr);
  ASSERT_NE(gui, nullptr);
  EXPECT_NE(gui->getRootGUIElement(), nullptr);
  gui->drop();
  {
    // The inner scope ends the game factory's life before the last check, which expects its
    // destruction to make the engine's factory current again.
    Trace log;
    FakeFactory game(&log);
    EXPECT_EQ(zorvex::CObjectFactory::getInstance(), &game);
  }
  EXPECT_EQ(zorvex::CObjectFactory::getInstance(), engine);
}

} // namespace
