// The GUI environment the engine's own factory gives a real device, and the
// device's input chain through it.
#include <unistd.h>

#include <climits>

#include "GUITestSupport.h"
#include "zorvex/CObjectFactory.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceCreationParameters.h"
#include "zorvex/scene/ISceneManager.h"

namespace {

using namespace guitest;

class RecordingScene : public scene::ISceneManager
{
public:
  bool postEventFromUser(const SEvent& event) override
  {
    events.push_back(event);
    return false;
  }
  std::vector<SEvent> events;
};

// The engine's GUI environment with a scene manager that records.
class SceneFactory : public CObjectFactory
{
public:
  scene::ISceneManager* createSceneManager(video::IVideoDriver*, const boost::intrusive_ptr<io::IFileSystem>&,
                                           gui::ICursorControl*, gui::IGUIEnvironment*) override
  {
    Scene = new RecordingScene();
    return Scene;
  }
  RecordingScene* Scene = nullptr;
};

class UserReceiver : public IEventReceiver
{
public:
  bool onEvent(const SEvent& event) override
  {
    if (event.EventType == EET_GUI_EVENT)
      guiEvents.push_back(event.GUIEvent.EventType);
    return false;
  }
  std::vector<s32> guiEvents;
};

TEST(DeviceGUI, KeysReachTheFocusAndWhatTheGUILeavesReachesTheScene)
{
  char savedDir[PATH_MAX] = {};
  ASSERT_NE(getcwd(savedDir, sizeof savedDir), nullptr);
  {
    SceneFactory factory;
    UserReceiver user;
    SDeviceCreationParameters params;
    params.DriverType = 0;
    params.WindowSize = {320, 240};
    params.EventReceiver = &user;
    IDevice* device = createDeviceFromParameters(params);
    ASSERT_NE(device, nullptr);
    IGUIEnvironment* gui = device->getGUIEnvironment();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(factory.Scene, nullptr);
    EXPECT_NE(gui->getSkin(), nullptr);
    EXPECT_NE(gui->getBuiltInFont(), nullptr);

    auto* focused = new TestElement(gui, gui->getRootGUIElement(), 1, Rect(0, 0, 50, 50));
    focused->drop();
    focused->hook = [](TestElement& self, const SEvent& event) {
      return event.EventType == EET_KEY_INPUT_EVENT || self.IGUIElement::onEvent(event);
    };
    ASSERT_TRUE(gui->setFocus(focused));
    EXPECT_EQ(user.guiEvents, (std::vector<s32>{GUI_EVENT_FOCUSED})) << "GUI events reach the application";

    device->postEventFromUser(key('A'), true);
    device->run();
    EXPECT_EQ(focused->inputEvents(), 1u);
    EXPECT_TRUE(factory.Scene->events.empty());

    gui->removeFocus(focused);
    device->postEventFromUser(key('B'), true);
    device->run();
    ASSERT_EQ(factory.Scene->events.size(), 1u);
    EXPECT_EQ(factory.Scene->events[0].KeyInput.Key, 'B');
    EXPECT_EQ(focused->inputEvents(), 1u);
    device->drop();
  }
  ASSERT_EQ(chdir(savedDir), 0);
}

} // namespace
