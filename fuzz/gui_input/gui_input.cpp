// Turns arbitrary bytes into mouse, key and clock steps delivered to a fixed
// set of widgets (windows, a modal message box, buttons, check box, texts,
// image, fader), drawing everything after each step. Widgets that remove
// themselves while handling an event are the faults this looks for.
#include <cstddef>
#include <cstdint>

#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUICheckBox.h"
#include "zorvex/gui/IGUIInOutFader.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/gui/IGUIWindow.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using namespace zorvex;
using namespace zorvex::gui;
using R = core::rect<s32>;

void buildWidgets(IGUIEnvironment* env)
{
  IGUIWindow* window = env->addWindow(R(10, 10, 200, 150), false, L"window");
  env->addButton(R(10, 30, 90, 60), window, 1, L"button", L"tip")->setPushButton(true);
  env->addCheckBox(false, R(100, 30, 180, 50), window, 2, L"check");
  env->addStaticText(L"a wrapped\r\ntext - with words", R(10, 70, 120, 120), true, true, window);
  env->addImage(R(130, 70, 180, 120), window);
  env->addWindow(R(150, 100, 300, 220), true, L"modal");
  env->addMessageBox(L"box", L"message", true, EMBF_OK | EMBF_CANCEL | EMBF_YES | EMBF_NO);
  env->addMessageBox(L"plain", nullptr, false, 0);
  IGUIInOutFader* fader = env->addInOutFader();
  fader->setColor(video::SColor(255, 10, 20, 30));
  fader->fadeOut(300);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
  static boost::intrusive_ptr<video::CNullDriver> driver(
      new video::CNullDriver(nullptr, core::dimension2d<s32>(320, 240)), false);

  core::stopVirtualTimer();
  core::setVirtualTime(1000);
  auto* env = new CGUIEnvironment(fileSystem, driver.get(), nullptr);
  buildWidgets(env);

  static const s32 keys[] = {0x0D, 0x1B, 0x20, 0x09, 0x59, 0x4E, 0x41};
  for (std::size_t i = 0; i + 3 <= size; i += 3)
  {
    const std::uint8_t op = data[i];
    const s32 x = data[i + 1] * 320 / 255;
    const s32 y = data[i + 2] * 240 / 255;
    SEvent e{};
    switch (op % 4)
    {
    case 0:
    case 1:
      e.EventType = EET_MOUSE_INPUT_EVENT;
      e.MouseInput.X = x;
      e.MouseInput.Y = y;
      e.MouseInput.Event = op % 2 ? EMIE_LMOUSE_LEFT_UP : (op & 4 ? EMIE_MOUSE_MOVED : EMIE_LMOUSE_PRESSED_DOWN);
      env->postEventFromUser(e);
      break;
    case 2:
      e.EventType = EET_KEY_INPUT_EVENT;
      e.KeyInput.Key = keys[data[i + 1] % (sizeof keys / sizeof keys[0])];
      e.KeyInput.PressedDown = (data[i + 2] & 1) != 0;
      e.KeyInput.Shift = (data[i + 2] & 2) != 0;
      e.KeyInput.Control = (data[i + 2] & 4) != 0;
      env->postEventFromUser(e);
      break;
    default:
      core::setVirtualTime(core::getVirtualTime() + u32(data[i + 1]) * 8);
      if (data[i + 2] == 0xFF)
        buildWidgets(env);
      break;
    }
    env->drawAll();
  }

  static_cast<IGUIEnvironment*>(env)->drop();
  core::startVirtualTimer();
  return 0;
}
