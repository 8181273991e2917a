// Reads arbitrary bytes as an attribute XML file into each widget kind's
// deserializeAttributes, then draws the widget, sends it mouse and key
// events and writes its attributes back. Menus and tab pages also read them
// under a parent of their own family, where they attach themselves to it.
#include <cstddef>
#include <cstdint>

#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/EGUIElementTypes.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/io/CXMLAttributesReader.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using namespace zorvex;
using namespace zorvex::gui;

// Type names as addElementByType expects them; a name it doesn't know yields null and is passed
// over by the loop below.
const char* const Kinds[] = {"button",     "checkBox",    "inOutFader", "image",   "messageBox", "modalScreen",
                             "staticText", "window",      "scrollBar",  "editBox", "listBox",    "comboBox",
                             "spinBox",    "contextMenu", "menu",       "toolBar", "tab",        "tabControl",
                             "table"};

// A child kind read under a parent kind.
struct SNested
{
  const char* parent;
  const char* child;
};
// The parent comes first. A menu appears as parent of a context menu, as well as a context menu
// within its own kind.
const SNested Nested[] = {{"contextMenu", "contextMenu"}, {"menu", "contextMenu"}, {"tabControl", "tab"}};

// Uses the element only to find its centre. Events go to the environment, so whichever widget it
// picks receives them, and the element may vanish midway.
void poke(IGUIEnvironment* env, IGUIElement* element)
{
  const core::rect<s32> r = element->getAbsolutePosition();
  // Attributes can set extreme coordinates, so the sum is taken in 64 bits: two edges at
  // 2000000000 add up to 4000000000, too large for s32, while the half fits again.
  const s32 x = s32((s64(r.UpperLeftCorner.X) + r.LowerRightCorner.X) / 2);
  const s32 y = s32((s64(r.UpperLeftCorner.Y) + r.LowerRightCorner.Y) / 2);
  SEvent e{};
  e.EventType = EET_MOUSE_INPUT_EVENT;
  e.MouseInput.X = x;
  e.MouseInput.Y = y;
  for (s32 kind : {EMIE_LMOUSE_PRESSED_DOWN, EMIE_MOUSE_MOVED, EMIE_LMOUSE_LEFT_UP})
  {
    e.MouseInput.Event = kind;
    env->postEventFromUser(e);
  }
  // Reuses the mouse event, so the wheel turns at the same centre point.
  e.MouseInput.Event = EMIE_MOUSE_WHEEL;
  e.MouseInput.Wheel = -1.0f;
  env->postEventFromUser(e);
  SEvent k{};
  k.EventType = EET_KEY_INPUT_EVENT;
  // Nine keys, each pressed and then released; only 0x42 carries a character.
  for (s32 code : {0x0D, 0x1B, 0x20, 0x28, 0x22, 0x23, 0x25, 0x08, 0x42})
    for (bool down : {true, false})
    {
      k.KeyInput.Key = code;
      k.KeyInput.Char = code == 0x42 ? L'b' : 0;
      k.KeyInput.PressedDown = down;
      env->postEventFromUser(k);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
  static boost::intrusive_ptr<video::CNullDriver> driver(
      new video::CNullDriver(nullptr, core::dimension2d<s32>(320, 240)), false);

  io::IReadFile* file = fileSystem->createMemoryReadFile(const_cast<std::uint8_t*>(data),
                                                         static_cast<std::int32_t>(size), "widget.xml", false);
  if (!file)
    return 0;
  io::IXMLReader* reader = fileSystem->createXMLReader(file);
  file->drop();
  if (!reader)
    return 0;
  auto* attributes = new io::CAttributes(driver.get());
  {
    io::CXMLAttributesReader in(reader, false);
    in.read(attributes);
  }
  reader->drop();

  // The clock stays at 5000 for the whole input, so nothing here depends on real time.
  core::stopVirtualTimer();
  core::setVirtualTime(5000);
  auto* env = new CGUIEnvironment(fileSystem, driver.get(), nullptr);
  const auto exercise = [&](IGUIElement* element) {
    // The element may remove itself while reading attributes or handling events. This extra
    // reference keeps it valid until it has been written back, even if it has left the tree by
    // then.
    element->grab();
    element->deserializeAttributes(attributes, nullptr);
    env->drawAll();
    poke(env, element);
    env->drawAll();
    auto* out = new io::CAttributes(driver.get());
    element->serializeAttributes(out, nullptr);
    out->drop();
    element->drop();
  };
  // Widgets stay in the environment after their turn, so later ones are drawn and poked among
  // those left from before.
  for (const char* kind : Kinds)
    if (IGUIElement* element = env->addElementByType(kind, nullptr))
      exercise(element);
  for (const SNested& nested : Nested)
  {
    IGUIElement* parent = env->addElementByType(nested.parent, nullptr);
    if (!parent)
      continue;
    // Held across both children, because events sent for a child may remove the parent.
    parent->grab();
    // Read here while the parent has no added children, and again in exercise below once they are
    // attached.
    parent->deserializeAttributes(attributes, nullptr);
    // Two rounds, so the second child can meet a sibling already configured from the same
    // attributes.
    for (int i = 0; i < 2; ++i)
      if (IGUIElement* child = env->addElementByType(nested.child, parent))
        exercise(child);
    exercise(parent);
    parent->drop();
  }
  // The environment and its widgets go first; the shared attributes are released last.
  static_cast<IGUIEnvironment*>(env)->drop();
  core::startVirtualTimer();
  attributes->drop();
  return 0;
}
