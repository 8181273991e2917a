// Turns arbitrary bytes into mouse, wheel, key, typing, clipboard and clock
// steps delivered to a fixed set of widgets (windows, a modal message box,
// buttons, check box, texts, image, fader, scroll bar, edit boxes, list box,
// combo box, spin box, menu bar, pop-up menu, tool bar, tab control,
// table),
// drawing everything after each step. Widgets that
// remove themselves while handling an event, and text positions that leave
// the text, are the faults this looks for.
#include <cstddef>
#include <cstdint>
#include <string>

#include "zorvex/IOSOperator.h"

#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIEnvironment.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUICheckBox.h"
#include "zorvex/gui/IGUIComboBox.h"
#include "zorvex/gui/IGUIContextMenu.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIInOutFader.h"
#include "zorvex/gui/IGUIListBox.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/IGUISpinBox.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/gui/IGUITab.h"
#include "zorvex/gui/IGUITabControl.h"
#include "zorvex/gui/IGUITable.h"
#include "zorvex/gui/IGUIToolBar.h"
#include "zorvex/gui/IGUIWindow.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using namespace zorvex;
using namespace zorvex::gui;
using R = core::rect<s32>;

// The clipboard, filled from the input.
class FuzzClipboard : public IOSOperator
{
public:
  const core::stringw& getOSVersionText() const override { return version; }
  // A null or empty text leaves the earlier content in place, so a widget copying nothing can't
  // clear the clipboard; only the step that handles clipboard bytes does that.
  void copyTextToClipboard(const c8* text) const override
  {
    if (text && *text)
      content = text;
  }
  // Empty content is reported as null, so pasting meets both the null and the filled case. The
  // pointer refers into content and goes stale once content next changes.
  const c8* getClipboardText() const override { return content.empty() ? nullptr : content.c_str(); }
  bool getClockRate(u32*) const override { return false; }
  bool getMemoryInfo(u32*, u32*) const override { return false; }

  core::stringw version;
  // Mutable because copyTextToClipboard is const in the interface yet has to store the text.
  mutable std::string content;
};

// Ids of the three edit boxes: word wrap, multiple lines, password.
constexpr s32 EditBoxIds[3] = {10, 11, 12};

void buildInputWidgets(IGUIEnvironment* env)
{
  IGUIWindow* window = env->addWindow(R(0, 120, 320, 240), false, L"input");
  env->addScrollBar(true, R(5, 25, 150, 40), window, 3)->setMax(40);
  env->addScrollBar(false, R(300, 25, 312, 60), window, 4);
  IGUIEditBox* wrap = env->addEditBox(L"wrapped words in a box", R(5, 45, 100, 80), true, window, EditBoxIds[0]);
  wrap->setWordWrap(true);
  // The text mixes all three line endings, and the last one leaves an empty final line.
  IGUIEditBox* multi = env->addEditBox(L"line\r\nline\rline\n", R(105, 45, 200, 80), true, window, EditBoxIds[1]);
  multi->setMultiLine(true);
  multi->setWordWrap(true);
  IGUIEditBox* password = env->addEditBox(L"secret", R(205, 45, 295, 60), false, window, EditBoxIds[2]);
  password->setPasswordBox(true);
  IGUIListBox* list = env->addListBox(R(5, 85, 100, 115), window, 5, true);
  for (const wchar_t* item : {L"apple", L"banana", L"blue", L"cherry", L"date", L"elder"})
    list->addItem(item);
  IGUIComboBox* combo = env->addComboBox(R(105, 85, 200, 100), window, 6);
  for (const wchar_t* item : {L"one", L"two", L"three", L"four", L"five", L"six", L"seven"})
    combo->addItem(item);
  env->addSpinBox(L"5", R(205, 85, 295, 105), window, 7)->setRange(-10, 10);
}

// A menu bar with drop-downs and a nested sub-menu, a tool bar, a tab
// control with more tabs than fit and a pop-up menu.
void buildBarsAndTabs(IGUIEnvironment* env)
{
  IGUIContextMenu* bar = env->addMenu();
  bar->addItem(L"File", 1, true, true);
  bar->addSeparator();
  bar->addItem(L"Edit", 2, true, true);
  bar->addItem(L"Off", 3, false, true);
  // Sub-menus are fetched by item position, and separators count: File is 0, the separator 1, Edit
  // 2. The same holds inside File, where Recent is item 2. Inserting an item earlier means
  // adjusting these indices.
  IGUIContextMenu* file = bar->getSubMenu(0);
  file->addItem(L"Open", 10);
  file->addSeparator();
  file->addItem(L"Recent", 11, true, true, true);
  file->getSubMenu(2)->addItem(L"one", 12);
  file->addItem(L"Gone", 13, false);
  bar->getSubMenu(2)->addItem(L"Cut", 20);
  IGUIToolBar* tools = env->addToolBar();
  tools->addButton(30, L"tool", L"tip");
  tools->addButton(31);
  IGUITabControl* tabs = env->addTabControl(R(200, 60, 318, 118), nullptr, true, true, 40);
  for (const wchar_t* name : {L"first", L"second", L"third", L"fourth"})
    tabs->addTab(name)->setDrawBackground(true);
  // Index 1 is the page named "second", so this text sits on a page other than the first.
  env->addStaticText(L"on a page", R(2, 2, 80, 20), false, false, tabs->getTab(1));
  IGUITable* table = env->addTable(R(100, 160, 220, 235), nullptr, 41, true);
  table->addColumn(L"name");
  table->addColumn(L"a long caption");
  table->setColumnOrdering(0, EGCO_FLIP_ASCENDING_DESCENDING);
  table->setColumnOrdering(1, EGCO_CUSTOM);
  table->setSelectableColumns(true);
  // Rows 0, 3, 6 and 9 get "alpha and more" and the other eight "beta", so ordering by the first
  // column has to deal with equal cells.
  for (u32 row = 0; row < 12; ++row)
  {
    table->addRow(row);
    table->setCellText(row, 0, row % 3 ? L"beta" : L"alpha and more");
    table->setCellText(row, 1, L"x\ny");
  }
  IGUIContextMenu* popUp = env->addContextMenu(R(150, 150, 160, 160));
  popUp->addItem(L"a", 50);
  popUp->addItem(L"b", 51, true, true);
  popUp->getSubMenu(1)->addItem(L"c", 52);
}

// Runs once per input and again whenever a clock step asks for it, so it must work in an
// environment that already holds widgets with the same ids.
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
  buildInputWidgets(env);
  buildBarsAndTabs(env);
}

// Searches the whole tree by id each time instead of keeping pointers, because an earlier step may
// have removed the box; callers must expect null. A byte of 7 gives 7 % 3 = 1, hence id 11. The
// cast is unchecked, so other widgets must not be given ids 10 to 12.
IGUIEditBox* editBox(IGUIEnvironment* env, std::uint8_t which)
{
  return static_cast<IGUIEditBox*>(
      env->getRootGUIElement()->getElementFromId(EditBoxIds[which % 3], true));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  static boost::intrusive_ptr<io::IFileSystem> fileSystem(new io::CFileSystem());
  // Kept across inputs. The false makes the pointer take over the reference that new created
  // instead of adding another.
  static boost::intrusive_ptr<video::CNullDriver> driver(
      new video::CNullDriver(nullptr, core::dimension2d<s32>(320, 240)), false);

  // With the running clock stopped, time moves only through the clock step below, so the same
  // bytes replay the same way.
  core::stopVirtualTimer();
  core::setVirtualTime(1000);
  // The reference from new is held until the end of the function, which lets the steps below
  // change content directly.
  auto* clipboard = new FuzzClipboard();
  auto* env = new CGUIEnvironment(fileSystem, driver.get(), clipboard);
  buildWidgets(env);

  static const s32 keys[] = {0x0D, 0x1B, 0x20, 0x09, 0x59, 0x4E, 0x41, 0x08, 0x21, 0x22, 0x23, 0x24, 0x25,
                             0x26, 0x27, 0x28, 0x2E, 0x43, 0x56, 0x58, 0x10, 0x70, 0x2D, 0x42};
  // Each step takes three bytes: an operation and two arguments. One or two bytes left over are
  // ignored, and an input shorter than three only builds and destroys the widgets.
  for (std::size_t i = 0; i + 3 <= size; i += 3)
  {
    const std::uint8_t op = data[i];
    // Scales a byte to the screen: 128 gives 160 and 255 gives 320, one past the last column, so
    // positions just off the edge occur too.
    const s32 x = data[i + 1] * 320 / 255;
    const s32 y = data[i + 2] * 240 / 255;
    SEvent e{};
    // The low three bits choose the step; 3 is the only value that reaches the default. The upper
    // bits are free for cases to use as further arguments.
    switch (op % 8)
    {
    case 0:
    case 1:
      e.EventType = EET_MOUSE_INPUT_EVENT;
      e.MouseInput.X = x;
      e.MouseInput.Y = y;
      // Odd operations release the button. For even ones bit 3 decides: 0 presses, 8 moves, 16
      // presses again.
      e.MouseInput.Event = op % 2 ? EMIE_LMOUSE_LEFT_UP : (op & 8 ? EMIE_MOUSE_MOVED : EMIE_LMOUSE_PRESSED_DOWN);
      env->postEventFromUser(e);
      break;
    case 2:
    case 5:
      e.EventType = EET_KEY_INPUT_EVENT;
      // Case 2 sends a key from the table without a character, case 5 a character without a key.
      // The character's high byte is the low six bits of the third byte, so it stays at or below
      // 0x3FFF.
      if (op % 8 == 2)
        e.KeyInput.Key = keys[data[i + 1] % (sizeof keys / sizeof keys[0])];
      else
        e.KeyInput.Char = wchar_t(data[i + 1] | (data[i + 2] & 0x3F) << 8);
      // The third byte also supplies the flags, so in case 5 the character's high bits double as
      // Shift and Control: 0x41 with 0x02 gives 0x0241 with Shift. Bit 0 belongs to the character
      // there, so those events always count as pressed.
      e.KeyInput.PressedDown = (data[i + 2] & 1) != 0 || op % 8 == 5;
      e.KeyInput.Shift = (data[i + 2] & 2) != 0;
      e.KeyInput.Control = (data[i + 2] & 4) != 0;
      env->postEventFromUser(e);
      break;
    case 4:
      e.EventType = EET_MOUSE_INPUT_EVENT;
      e.MouseInput.X = x;
      // The third byte is taken by the wheel amount, so the height comes from the operation's
      // upper five bits: 0 to 31 spread over 0 to 240.
      e.MouseInput.Y = (op >> 3) * 240 / 31;
      // Signed sixteenths, from -8 to just under 8; 0xF8 gives -0.5.
      e.MouseInput.Wheel = f32(static_cast<std::int8_t>(data[i + 2])) / 16.0f;
      e.MouseInput.Event = EMIE_MOUSE_WHEEL;
      env->postEventFromUser(e);
      break;
    // Content grows by two bytes per step. A single zero byte is stored as well, and ends the text
    // early for readers of the C string.
    case 6:
      // Clipboard bytes; two zero bytes empty it.
      if (data[i + 1] == 0 && data[i + 2] == 0)
        clipboard->content.clear();
      else
        clipboard->content.append(reinterpret_cast<const char*>(data + i + 1), 2);
      break;
    case 7:
      // A limit, or (from 0xF0 on) the box's modes switched.
      if (IGUIEditBox* box = editBox(env, data[i + 2]))
      {
        // Limits run from 0 to 23, with 48 giving 0, so a box can be limited to fewer characters
        // than it already holds.
        if (data[i + 1] < 0xF0)
          box->setMaxChars(data[i + 1] % 24);
        else
        {
          box->setPasswordBox((data[i + 1] & 1) != 0);
          box->setMultiLine((data[i + 1] & 2) != 0);
          // Word wrap changes only if bit 2 is set, and bit 3 then gives the value: 0xF4 turns it
          // off, 0xFC on, 0xF3 leaves it alone.
          if (data[i + 1] & 4)
            box->setWordWrap((data[i + 1] & 8) != 0);
        }
      }
      break;
    default:
      // Moves the clock forward by up to 2040 units; a third byte of 0xFF also adds another full
      // set of widgets on top of the present ones.
      core::setVirtualTime(core::getVirtualTime() + u32(data[i + 1]) * 8);
      if (data[i + 2] == 0xFF)
        buildWidgets(env);
      break;
    }
    env->drawAll();
  }

  // The environment goes before the clipboard it was given, and the clock is set running again
  // last.
  static_cast<IGUIEnvironment*>(env)->drop();
  clipboard->drop();
  core::startVirtualTimer();
  return 0;
}
