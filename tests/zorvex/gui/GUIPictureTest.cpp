// Whole GUI frames through a real device of type 1 on a hidden offscreen
// window: input through the device's event path, frames compared with
// stored reference pictures and spot-checked against the skin's colours.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GUITestSupport.h"
#include "support/EngineEffectFiles.h"
#include "support/PictureCompare.h"
#include "support/TestSupport.h"
#include "platform/Platform.h"
#include "support/engine/HiddenGLWindow.h"
#include "zorvex/CObjectFactory.h"
#include "zorvex/IDevice.h"
#include "zorvex/SDeviceCreationParameters.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIColorSelectDialog.h"
#include "zorvex/gui/CGUIMessageBox.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/CGUIListBox.h"
#include "zorvex/gui/IGUICheckBox.h"
#include "zorvex/gui/IGUIComboBox.h"
#include "zorvex/gui/IGUIContextMenu.h"
#include "zorvex/gui/IGUIEditBox.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIImage.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUISpinBox.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/gui/IGUITab.h"
#include "zorvex/gui/IGUITabControl.h"
#include "zorvex/gui/IGUITTFont.h"
#include "zorvex/gui/IGUITable.h"
#include "zorvex/gui/IGUIToolBar.h"
#include "zorvex/gui/IGUIWindow.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace {

using namespace guitest;

// Builds a real device on a hidden window and draws whole GUI frames with it. The window is made
// once for a suite, the device anew for each test. A test creates widgets through env, sets the
// time with at(), sends input through post(), which also runs the device, and calls frame() for a
// screenshot. The picture is then compared with a stored one or sampled with channel(). Time
// stands still between calls of at(), so blinking and tool tips come out the same on each run. A
// second fixture repeats this on a larger window for the dialogs.
constexpr int Width = 320;
constexpr int Height = 240;

// Returns the same value on each call, so no drawing or timing can depend on how fast the test
// runs.
u64 fixedRealClock() { return 1'000'000'000ull; }

class GUIPictureTest : public ::testing::Test
{
public:
  // A fixture derived from this one hides this function with its own to get another size. Both use
  // the same static window, which TearDownTestSuite() clears again.
  static void SetUpTestSuite() { openWindow(Width, Height); }
  static void openWindow(int width, int height)
  {
    // Kept because the device's parameters, channel() and compare() must agree on the size of the
    // window.
    s_width = width;
    s_height = height;
    s_window = testsupport::CreateHiddenGLWindow(width, height);
  }
  static void TearDownTestSuite()
  {
    // Creation may have failed, in which case each test has already reported it in SetUp().
    if (s_window)
      platform::DestroyWindow(s_window);
    s_window = nullptr;
  }

protected:
  void SetUp() override
  {
    ASSERT_NE(s_window, nullptr) << platform::LastError();
    // The clock is fixed, stopped and set to 0 before the device exists, so times taken during its
    // creation are the same in each test.
    core::detail::setRealClockSource(&fixedRealClock);
    core::stopVirtualTimer();
    core::setVirtualTime(0);
    // The engine's effect libraries where the device's file system starts:
    // the built-in renderers of the 2D drawing load from them.
    std::string error;
    ASSERT_TRUE(testsupport::WriteEngineEffectFiles(effects.path(), error)) << error;
    // This directory and the resource folder below belong to the whole process. They are noted
    // before the device is created so that TearDown() can put them back.
    workingDirectory = std::filesystem::current_path();
    resourceDir = platform::ResourceDir();
    platform::SetResourceDir(effects.path());
    // Both registrations have to precede createDeviceFromParameters, which needs a driver and a
    // resource manager to build the device with.
    collada::registerResFileManager();
    video::registerDesktopGLSLDriver();
    SDeviceCreationParameters params;
    params.DriverType = 1;
    params.WindowSize = core::dimension2d<u32>(u32(s_width), u32(s_height));
    // The device draws into the suite's hidden window instead of opening its own.
    params.WindowId = s_window;
    params.EventReceiver = &receiver;
    device = createDeviceFromParameters(params);
    // Reset directly after use and before the assertion below, so the hooks do not stay set for
    // other tests even if no device was made.
    getDeviceHooks().createOpenGLDriver = nullptr;
    getDeviceHooks().createResFileManager = nullptr;
    ASSERT_NE(device, nullptr);
    driver = device->getVideoDriver();
    env = device->getGUIEnvironment();
    ASSERT_NE(driver, nullptr);
    ASSERT_NE(env, nullptr);
    // Borrowed from the environment, like env and driver from the device: the test drops the
    // device and none of these three.
    skin = env->getSkin();
  }
  void TearDown() override
  {
    // TearDown() also runs after a failed SetUp(), when there may be no device. The device goes
    // first, while the effect files and the fixed clock are still in place.
    if (device)
      device->drop();
    platform::SetResourceDir(resourceDir);
    std::filesystem::current_path(workingDirectory);
    // Undoes the stopped timer and the fixed clock, which would otherwise hold for the tests that
    // follow.
    core::startVirtualTimer();
    core::detail::setRealClockSource(nullptr);
  }

  // The one way for time to pass in a test, because the virtual timer is stopped.
  void at(u32 time) { core::setVirtualTime(time); }
  // Mouse events enter the device by another call than the rest. Running the device before
  // returning lets a test check the effect on its next line.
  void post(const SEvent& e)
  {
    if (e.EventType == EET_MOUSE_INPUT_EVENT)
      device->postPointerEvent(e, true);
    else
      device->postEventFromUser(e, true);
    device->run();
  }
  void mouse(s32 x, s32 y, s32 kind)
  {
    // The braces set the remaining fields to zero, so no stray wheel amount or modifier is sent.
    SEvent e{};
    e.EventType = EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x;
    e.MouseInput.Y = y;
    e.MouseInput.Event = kind;
    post(e);
  }
  // Typed text uses code 0 with a character, while control keys use a code without one. A key sent
  // with down = true stays held until a second call releases it.
  void key(s32 code, bool down, bool shift = false, wchar_t character = 0)
  {
    SEvent e{};
    e.EventType = EET_KEY_INPUT_EVENT;
    e.KeyInput.Key = code;
    e.KeyInput.PressedDown = down;
    e.KeyInput.Shift = shift;
    e.KeyInput.Char = character;
    post(e);
  }
  // Press and release happen at the same virtual time and place, each with its own run of the
  // device.
  void click(s32 x, s32 y)
  {
    mouse(x, y, EMIE_LMOUSE_PRESSED_DOWN);
    mouse(x, y, EMIE_LMOUSE_LEFT_UP);
  }
  void wheel(s32 x, s32 y, f32 amount)
  {
    SEvent e{};
    e.EventType = EET_MOUSE_INPUT_EVENT;
    e.MouseInput.X = x;
    e.MouseInput.Y = y;
    e.MouseInput.Wheel = amount;
    e.MouseInput.Event = EMIE_MOUSE_WHEEL;
    post(e);
  }
  // Searches everything recorded since the start or the last clear, so it tells that an event came
  // but not when or how often.
  bool received(s32 kind) const
  {
    return std::find(receiver.guiEvents.begin(), receiver.guiEvents.end(), kind) != receiver.guiEvents.end();
  }
  boost::intrusive_ptr<video::CImage> frame()
  {
    driver->beginScene();
    // Opaque black below the GUI is what the checks for 0 and the blending sums rely on.
    driver->setClearColor(video::SColor(255, 0, 0, 0));
    driver->clearBuffers(0x3);
    driver->beginScene2D();
    env->drawAll();
    driver->endScene2D();
    driver->endScene();
    // Taken after both scenes have ended, so the picture contains the complete GUI.
    return driver->createScreenShot();
  }
  static int channel(const video::CImage& image, int x, int y, int c)
  {
    // Rows follow each other without gaps, three bytes to a pixel, red first. At a width of 320,
    // the green of (100, 2) is byte (2 * 320 + 100) * 3 + 1 = 2221.
    return image.getData()[(std::size_t(y) * std::size_t(s_width) + std::size_t(x)) * 3 + std::size_t(c)];
  }
  // A colour of alpha a filled over black reads C x a / 255.
  static int over(u32 component, u32 alpha) { return int(component * alpha / 255); }
  void compare(const video::CImage& image, const char* name)
  {
    // A different width would shift each row and make the comparison meaningless. A failure here
    // leaves this function, not the calling test.
    ASSERT_EQ(image.getDimension().Width, u32(s_width));
    // Passes two paths under the same name: the stored reference, and an "_actual" file in the
    // output folder.
    EXPECT_TRUE(testsupport::MatchesReferencePicture(
        image.getData(), s_width, s_height, std::string(DRIVON_GUI_TEST_DATA_DIR) + "/" + name + ".tga",
        std::string(DRIVON_GUI_TEST_OUTPUT_DIR) + "/" + name + "_actual.tga"));
  }

  static inline platform::Window* s_window = nullptr;
  static inline int s_width = Width;
  static inline int s_height = Height;
  testsupport::TempDir effects;
  std::filesystem::path workingDirectory;
  std::string resourceDir;
  guitest::GUIEventRecorder receiver;
  IDevice* device = nullptr;
  video::IVideoDriver* driver = nullptr;
  IGUIEnvironment* env = nullptr;
  IGUISkin* skin = nullptr;
};

TEST_F(GUIPictureTest, WindowWithWidgetsHeldButtonAndToolTip)
{
  IGUIWindow* window = env->addWindow(Rect(20, 20, 300, 220), false, L"Window");
  env->addStaticText(L"A bordered text that wraps over lines", Rect(10, 30, 130, 90), true, true, window);
  IGUICheckBox* check = env->addCheckBox(true, Rect(140, 30, 270, 60), window, -1, L"Check");
  IGUIImage* image = env->addImage(Rect(10, 100, 60, 150), window);
  IGUIButton* button = env->addButton(Rect(140, 100, 250, 140), window, -1, L"Button", L"Tool tip");

  at(1000);
  // Window coordinates plus the window's own corner: the check box spans x 160 to 290 and y 50 to
  // 80 on the screen, so (170, 65) is inside.
  mouse(170, 65, EMIE_LMOUSE_PRESSED_DOWN);
  mouse(170, 65, EMIE_LMOUSE_LEFT_UP);
  EXPECT_EQ(receiver.guiEvents.back(), GUI_EVENT_CHECK_BOX_CHANGED) << "the check box reaches the receiver as 7";

  env->setFocus(button);
  // There is no release, so the button is still drawn as pressed in the picture below.
  key(0x20, true);
  EXPECT_TRUE(button->isPressed()) << "held by Space";
  at(5000);
  // The pointer comes to rest on the button, and the time up to the next frame lets the tool tip
  // appear.
  mouse(200, 135, EMIE_MOUSE_MOVED);
  at(6000);
  // This frame's picture is discarded; the one drawn a moment later, with the tool tip in place,
  // is compared.
  frame();
  at(6001);
  boost::intrusive_ptr<video::CImage> shot = frame();
  ASSERT_TRUE(shot);
  compare(*shot, "gui_window");

  // The image's placeholder is the skin's "3DDarkShadow" blended over the
  // window's background beside it.
  const video::SColor dark = skin->getColor(EGDC_3D_DARK_SHADOW);
  const Rect placeholder = image->getAbsolutePosition();
  const int px = placeholder.UpperLeftCorner.X + 20, py = placeholder.UpperLeftCorner.Y + 20;
  // Two pixels left of the image, in the same row, the window's background is uncovered.
  const int background = channel(*shot, placeholder.UpperLeftCorner.X - 2, py, 0);
  // Colour times alpha plus background times the rest. For example, a colour of 50 with alpha 101
  // over 210 gives 19 + 126 = 145. The tolerance of 2 takes up the rounding of both divisions.
  EXPECT_NEAR(channel(*shot, px, py, 0),
              over(dark.getRed(), dark.getAlpha()) + background * int(255 - dark.getAlpha()) / 255, 2);
  // A window's top row reads 101.
  const int top = window->getAbsolutePosition().UpperLeftCorner.Y;
  EXPECT_NEAR(channel(*shot, 100, top, 0), 101, 2);
  EXPECT_EQ(channel(*shot, 5, 5, 0), 0) << "outside the window the screen stays black";
  (void)check;
}

TEST_F(GUIPictureTest, ModalMessageBoxBlinksAfterAClickOutside)
{
  IGUIWindow* window = env->addWindow(Rect(10, 10, 150, 110), false, L"Behind");
  auto* box = static_cast<CGUIMessageBox*>(
      env->addMessageBox(L"Question", L"Proceed?", true, EMBF_OK | EMBF_CANCEL));
  ASSERT_NE(box, nullptr);
  at(1000);
  // Outside the box and outside the window behind it. The modal screen takes the click and the
  // blinking starts from it.
  mouse(5, 230, EMIE_LMOUSE_PRESSED_DOWN);
  mouse(5, 230, EMIE_LMOUSE_LEFT_UP);
  at(1050);
  boost::intrusive_ptr<video::CImage> shot = frame();
  ASSERT_TRUE(shot);
  compare(*shot, "gui_modal_blink");

  const video::SColor light = skin->getColor(EGDC_3D_HIGH_LIGHT);
  // The box is wider than the screen; its frame's top row lies over black
  // right of the window behind.
  const int frameRow = box->getAbsolutePosition().UpperLeftCorner.Y - 1;
  // Makes sure that column 200 has black behind it, so the next check needs no background term.
  ASSERT_GT(200, window->getAbsolutePosition().LowerRightCorner.X);
  EXPECT_NEAR(channel(*shot, 200, frameRow, 0), over(light.getRed(), light.getAlpha()), 2)
      << "the one-pixel frame above the box";
  // The same pixel 120 after the click: the frame is hidden in this phase, where it was shown at
  // 50.
  at(1120);
  shot = frame();
  EXPECT_EQ(channel(*shot, 200, frameRow, 0), 0) << "the frame is off in even slices";

  env->setFocus(box->getOkButton());
  // Cleared so that the last event read below was caused by Escape.
  receiver.guiEvents.clear();
  // Escape cancels the box even though the OK button has the focus.
  key(0x1B, true);
  key(0x1B, false);
  ASSERT_FALSE(receiver.guiEvents.empty());
  EXPECT_EQ(receiver.guiEvents.back(), GUI_EVENT_MESSAGE_BOX_CANCEL);
  const auto& children = env->getRootGUIElement()->getChildren();
  // The modal screen is gone along with the box, which leaves the window as the root's single
  // child.
  ASSERT_EQ(children.size(), 1u);
  EXPECT_EQ(children.front(), window);
}

TEST_F(GUIPictureTest, InputWidgetsDrivenByEvents)
{
  auto* list = static_cast<CGUIListBox*>(env->addListBox(Rect(10, 10, 110, 70), nullptr, -1, true));
  for (const wchar_t* item : {L"a", L"b", L"c", L"d", L"e", L"f", L"g", L"h", L"i", L"j"})
    list->addItem(item);
  IGUIEditBox* edit = env->addEditBox(L"", Rect(120, 10, 310, 32));
  IGUIComboBox* combo = env->addComboBox(Rect(120, 40, 220, 60));
  for (const wchar_t* item : {L"one", L"two", L"three"})
    combo->addItem(item);
  IGUISpinBox* spin = env->addSpinBox(L"5", Rect(230, 40, 310, 60));
  IGUIScrollBar* bar = env->addScrollBar(true, Rect(10, 200, 160, 215));
  const s32 row = list->getRowHeight();
  // Later clicks and pixel positions are multiples of this height, and zero would put them all
  // into the first row.
  ASSERT_GT(row, 0);

  at(1000);
  env->setFocus(list);
  wheel(50, 40, -1.0f);
  EXPECT_EQ(list->getScrollBar()->getValue(), 10);
  // Nothing is selected at first, so three presses of the down key go from -1 to 0, 1 and 2.
  for (int i = 0; i < 3; ++i)
    key(0x28, true);
  EXPECT_EQ(list->getSelected(), 2);
  EXPECT_TRUE(received(GUI_EVENT_LIST_BOX_CHANGED));

  env->setFocus(edit);
  for (const wchar_t* c = L"Hello"; *c; ++c)
    key(0, true, false, *c);
  // Shift with the left arrow extends the selection from the end of the text. The text itself must
  // not change, as checked below.
  key(0x25, true, true);
  key(0x25, true, true);
  EXPECT_EQ(core::stringw(edit->getText()), L"Hello");

  click(150, 50);
  ASSERT_TRUE(env->getFocus() && env->getFocus()->getParent() == combo) << "the open list has the focus";
  // Read after the click, because the list exists only while the box is open.
  const Rect open = env->getFocus()->getAbsolutePosition();
  // Two full rows and a half down is the middle of the third entry, index 2.
  click(open.UpperLeftCorner.X + 10, open.UpperLeftCorner.Y + 2 * row + row / 2);
  EXPECT_EQ(combo->getSelected(), 2);
  EXPECT_TRUE(received(GUI_EVENT_COMBO_BOX_CHANGED));

  // The upper part of the spin box's right edge holds the button that counts up, so 5 becomes 6,
  // written with the box's decimal places.
  click(305, 43);
  EXPECT_EQ(core::stringw(spin->getText()), L"6.000000");
  EXPECT_TRUE(received(GUI_EVENT_SPIN_BOX_CHANGED));

  env->setFocus(bar);
  // One press of the right arrow moves the bar by 10, starting from 0.
  key(0x27, true);
  EXPECT_EQ(bar->getValue(), 10);
  EXPECT_TRUE(received(GUI_EVENT_SCROLL_BAR_CHANGED));

  // The focus affects how a widget is drawn, so it is settled before the picture is taken.
  env->setFocus(edit);
  key(0x25, true, true);
  at(1100);
  boost::intrusive_ptr<video::CImage> shot = frame();
  ASSERT_TRUE(shot);
  compare(*shot, "gui_input_widgets");

  // The selected third row (selecting the first scrolled back to the top)
  // is filled with the skin's "Highlight".
  EXPECT_EQ(list->getScrollBar()->getValue(), 0);
  const video::SColor highlight = skin->getColor(EGDC_HIGH_LIGHT);
  // 10 is the list's upper edge. Column 80 lies right of the one-letter entries, so the samples
  // hit the row's fill and no text.
  const int selectedY = 10 + 2 * row + row / 2;
  // The fourth row, not selected, supplies the background for the blending sum. The next check
  // confirms it against the fifth.
  const int background = channel(*shot, 80, selectedY + row, 2);
  EXPECT_NEAR(channel(*shot, 80, selectedY + 2 * row, 2), background, 2) << "unselected rows share the background";
  EXPECT_NEAR(channel(*shot, 80, selectedY, 2),
              over(highlight.getBlue(), highlight.getAlpha()) + background * int(255 - highlight.getAlpha()) / 255, 2);
  // Without this, a highlight that looked just like the background would pass the check above.
  EXPECT_NE(channel(*shot, 80, selectedY, 2), background);
}

TEST_F(GUIPictureTest, MenusTabsAndTableDrivenByEvents)
{
  IGUIContextMenu* bar = env->addMenu();
  bar->addItem(L"File", 1, true, true);
  bar->addItem(L"Edit", 2, true, true);
  // The drop-down already exists, because the item was added with its last argument true.
  IGUIContextMenu* file = bar->getSubMenu(0);
  file->addItem(L"Open", 10);
  file->addSeparator();
  file->addItem(L"Quit", 11, false);
  bar->getSubMenu(1)->addItem(L"Cut", 20);

  IGUIToolBar* tools = env->addToolBar();
  for (const auto& [name, colour] : {std::pair{"red", video::SColor(255, 220, 40, 40)},
                                     std::pair{"green", video::SColor(255, 40, 200, 60)}})
  {
    // Plain coloured squares made in memory, so the tool bar's icons need no files.
    boost::intrusive_ptr<video::CImage> image(new video::CImage(video::EPF_R8G8B8A8, core::dimension2d<u32>(16, 16)));
    image->fill(colour);
    tools->addButton(-1, nullptr, nullptr, driver->getTextureManager()->addTextureFromImage(name, image, false));
  }
  // Placed from the tool bar's lower edge, so the widgets below do not overlap it if its height
  // changes.
  const s32 top = tools->getRelativePosition().LowerRightCorner.Y + 4;

  IGUITabControl* tabs = env->addTabControl(Rect(5, top, 130, 235), nullptr, true, true, 1);
  tabs->addTab(L"One");
  IGUITab* second = tabs->addTab(L"Two");
  env->addStaticText(L"page two", Rect(5, 5, 100, 20), false, false, second);

  IGUITable* table = env->addTable(Rect(135, top, 315, 235), nullptr, 2, true);
  table->addColumn(L"N");
  table->addColumn(L"Name");
  table->addColumn(L"Odd");
  table->setColumnOrdering(1, EGCO_FLIP_ASCENDING_DESCENDING);
  for (u32 row = 0; row < 20; ++row)
  {
    table->addRow(row);
    table->setCellText(row, 0, std::to_wstring(row).c_str());
    // 7 and 20 share no factor, so the twenty rows get the letters a to t once each in mixed
    // order: a, h, o, b and so on. Sorting by this column therefore has no ties.
    table->setCellText(row, 1, std::wstring(1, wchar_t(L'a' + (row * 7) % 20)).c_str());
    table->setCellText(row, 2, row % 2 ? L"yes" : L"no");
  }

  at(1000);
  const Rect tabArea = tabs->getAbsolutePosition();
  // 62 pixels from the control's left edge is past the first tab's header and inside the second's.
  click(tabArea.UpperLeftCorner.X + 2 + 50 + 10, tabArea.UpperLeftCorner.Y + 8);
  EXPECT_EQ(tabs->getActiveTab(), 1);
  EXPECT_TRUE(second->isVisible());
  EXPECT_TRUE(received(GUI_EVENT_TAB_CHANGED));

  const Rect tableArea = table->getAbsolutePosition();
  s32 row = -1, column = -1;
  // Asks the table which column lies at this x before the header is clicked there, so a changed
  // column width fails here and not in the sorting checks.
  table->getCellAt(tableArea.UpperLeftCorner.X + 50, tableArea.LowerRightCorner.Y - 30, row, column);
  ASSERT_EQ(column, 1);
  const s32 nameX = tableArea.UpperLeftCorner.X + 50;
  click(nameX, tableArea.UpperLeftCorner.Y + 5);
  EXPECT_EQ(table->getActiveColumn(), 1);
  // The first click on a header makes its column active and sorts upwards.
  EXPECT_EQ(table->getActiveColumnOrdering(), EGOM_ASCENDING);
  EXPECT_EQ(core::stringw(table->getCellText(0, 1)), L"a");
  EXPECT_TRUE(received(GUI_EVENT_TABLE_HEADER_CHANGED));
  click(nameX, tableArea.UpperLeftCorner.Y + 40);
  EXPECT_GT(table->getSelected(), 0);
  EXPECT_TRUE(received(GUI_EVENT_TABLE_CHANGED));

  click(8, 4);
  EXPECT_TRUE(file->isVisible()) << "the click opened the drop-down";
  // Moving the pointer over an open menu is enough to mark an entry; no click is needed.
  mouse(20, file->getAbsolutePosition().UpperLeftCorner.Y + 8, EMIE_MOUSE_MOVED);
  EXPECT_EQ(file->getSelectedItem(), 0);

  at(1100);
  boost::intrusive_ptr<video::CImage> shot = frame();
  ASSERT_TRUE(shot);
  compare(*shot, "gui_menus_tabs_table");
}

// ---------------------------------------------------------------------------
// Dialogs, on a larger screen

class GUIDialogPictureTest : public GUIPictureTest
{
public:
  // The dialog is 350 by 300 and would not fit on the smaller window. Static functions are not
  // virtual: the test framework calls this one because the name is looked up in the derived class.
  static void SetUpTestSuite() { openWindow(400, 320); }
};

// A modal colour dialog over a static text in DejaVu Sans (opaque glyphs).
struct SColourDialogScene
{
  IGUITTFont* font = nullptr;
  IGUIStaticText* text = nullptr;
  CGUIColorSelectDialog* dialog = nullptr;
};

SColourDialogScene openColourDialog(IGUIEnvironment* env)
{
  SColourDialogScene scene;
  scene.font = env->getTTFont(DRIVON_TEST_TTF_FONT, 16);
  // The other two pointers stay null in this case, so a test has to check the font before it uses
  // them.
  if (!scene.font)
    return scene;
  scene.font->setTransparency(false);
  // A full block beside the dialog, in opaque white.
  scene.text = env->addStaticText(L"\u2588", Rect(2, 2, 24, 40), false, false);
  scene.text->setOverrideFont(scene.font);
  scene.text->setOverrideColor(video::SColor(255, 255, 255, 255));
  scene.dialog = static_cast<CGUIColorSelectDialog*>(env->addColorSelectDialog(L"Colour", true));
  return scene;
}

TEST_F(GUIDialogPictureTest, ModalColourDialogDrivenThroughTheDevice)
{
  const SColourDialogScene scene = openColourDialog(env);
  ASSERT_NE(scene.font, nullptr);
  CGUIColorSelectDialog* dialog = scene.dialog;
  // Centred on the 400 by 320 screen: (400 - 350) / 2 = 25 and (320 - 300) / 2 = 10.
  EXPECT_EQ(dialog->getAbsolutePosition(), Rect(25, 10, 375, 310));
  EXPECT_EQ(dialog->getParent()->getType(), EGUIET_MODAL_SCREEN);

  // Drag the G bar's thumb to the right (a frame first places the thumb).
  IGUIScrollBar* green = dialog->getBattery()[2].scrollBar;
  const Rect bar = green->getAbsolutePosition();
  const s32 y = (bar.UpperLeftCorner.Y + bar.LowerRightCorner.Y) / 2;
  at(1000);
  boost::intrusive_ptr<video::CImage> first = frame();
  ASSERT_TRUE(first);
  // The block's middle is the text colour itself.
  const Rect block = scene.text->getAbsolutePosition();
  // The text's corner plus half the glyph's size is the block's middle, away from any softened
  // edge.
  const core::dimension2d<s32> size = scene.font->getDimension(L"\u2588");
  for (int c = 0; c < 3; ++c)
    EXPECT_EQ(channel(*first, block.UpperLeftCorner.X + size.Width / 2, block.UpperLeftCorner.Y + size.Height / 2, c),
              255)
        << c;

  // The press has to hit the thumb at its starting place. The bar then follows the moves, and the
  // release keeps the value reached.
  mouse(bar.UpperLeftCorner.X + 16, y, EMIE_LMOUSE_PRESSED_DOWN);
  mouse(bar.UpperLeftCorner.X + 30, y, EMIE_MOUSE_MOVED);
  mouse(bar.UpperLeftCorner.X + 40, y, EMIE_MOUSE_MOVED);
  mouse(bar.UpperLeftCorner.X + 40, y, EMIE_LMOUSE_LEFT_UP);
  EXPECT_GT(green->getValue(), 0);
  // The edit field of the same row must show the bar's new value as a whole number.
  EXPECT_EQ(core::stringw(dialog->getBattery()[2].edit->getText()),
            core::stringw(std::to_wstring(green->getValue()).c_str()));
  EXPECT_EQ(core::stringw(dialog->getBattery()[1].edit->getText()), L"0") << "the other rows stay";
  EXPECT_FALSE(received(GUI_EVENT_SCROLL_BAR_CHANGED)) << "scroll-bar events stay in the dialog";

  boost::intrusive_ptr<video::CImage> shot = frame();
  ASSERT_TRUE(shot);
  // The last pixel of the 400 by 320 picture.
  EXPECT_EQ(channel(*shot, 399, 319, 0), 0) << "beyond the dialog the screen stays black";
  const int top = dialog->getAbsolutePosition().UpperLeftCorner.Y;
  EXPECT_GT(channel(*shot, 200, top + 1, 0), 0) << "the dialog's title bar";
}

// The wheel is drawn after the text and the title: it must show its own
// texture, not the one the earlier images used.
TEST_F(GUIDialogPictureTest, WheelPixels)
{
  const SColourDialogScene scene = openColourDialog(env);
  ASSERT_NE(scene.font, nullptr);
  boost::intrusive_ptr<video::CImage> shot = frame();
  ASSERT_TRUE(shot);
  // The wheel's top: 45 rows above its centre, opaque red.
  const core::position2d<s32> ring = scene.dialog->getColorRing()->getAbsolutePosition().UpperLeftCorner;
  // The centre is 64 to the right of and below the ring's corner, and 45 rows up from there is 64
  // - 45 = 19. Red at full strength with no green or blue rules out both the white text and a grey
  // part of the dialog.
  EXPECT_NEAR(channel(*shot, ring.X + 64, ring.Y + 19, 0), 255, 3);
  EXPECT_NEAR(channel(*shot, ring.X + 64, ring.Y + 19, 1), 0, 3);
  EXPECT_NEAR(channel(*shot, ring.X + 64, ring.Y + 19, 2), 0, 3);
}

} // namespace
