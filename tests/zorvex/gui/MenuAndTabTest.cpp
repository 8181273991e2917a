// Pop-up menus, the menu bar, the tool bar, the tab control and the table
// on the recording driver with a fixed-width font, driven through the
// environment's input.
#include <algorithm>
#include <string>

#include "GUITestSupport.h"
#include "zorvex/gui/CGUIContextMenu.h"
#include "zorvex/gui/CGUIMenu.h"
#include "zorvex/gui/CGUITabControl.h"
#include "zorvex/gui/CGUITable.h"
#include "zorvex/gui/IGUIScrollBar.h"
#include "zorvex/gui/CGUIToolBar.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIElementFactory.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"

namespace menus {
namespace {

using namespace guitest;

class MenuTest : public GUITest
{
protected:
  MenuTest()
  {
    // With the clock frozen at a fixed virtual time, no result can depend on how fast a test runs.
    freezeClock();
    core::setVirtualTime(1000);
    // Font already exists here, because its member initializer runs before the constructor body.
    // It has to be set before a test creates an element, since sizes are computed from the skin's
    // font.
    Env->getSkin()->setFont(Font);
    Parent = add(Rect(0, 0, 640, 480));
  }
  ~MenuTest() override
  {
    // The skin gets the built-in font back before the fixture gives up the reference that came
    // from new, so the skin is not left using a font the test has let go.
    Env->getSkin()->setFont(Env->getBuiltInFont());
    Font->drop();
  }

  // These three helpers post to the environment and not to an element, so the environment picks
  // the target by position, focus and hovering, as it would for a user.
  void move(s32 x, s32 y) { Env->postEventFromUser(mouse(x, y)); }
  void press(s32 x, s32 y) { Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_PRESSED_DOWN)); }
  void release(s32 x, s32 y) { Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_LEFT_UP)); }
  // Hands an event straight to one element, past the environment's choice of a target. The tab
  // test uses it to imitate an arrow button reporting to its tab control.
  static bool send(IGUIElement* element, const SEvent& e) { return element->onEvent(e); }
  // A press and a release at the same point, with no move before it. Menu tests that need a
  // highlighted item call move() first.
  void click(s32 x, s32 y)
  {
    press(x, y);
    release(x, y);
  }
  // The callers of the GUI events of one kind that reached the parent.
  std::vector<IGUIElement*> posted(E_GUI_EVENT_TYPE kind) const
  {
    // The callers are kept as plain pointers in order of arrival. A caller may be gone by the time
    // the list is read, so compare the pointers and dereference one only if the test holds a
    // reference.
    std::vector<IGUIElement*> callers;
    for (const SEvent& e : Parent->events)
      if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == kind)
        callers.push_back(e.GUIEvent.Caller);
    return callers;
  }
  bool isChild(const IGUIElement* e) const
  {
    // Compares addresses without touching e itself, so the question also makes sense for an
    // element that has just been removed.
    const auto& c = Parent->getChildren();
    return std::find(c.begin(), c.end(), e) != c.end();
  }
  // Only the upper left corner of the rectangle matters in the end: the menu computes its own
  // size, so the default 10 x 10 rectangle becomes 100 x 10 at (10, 10).
  CGUIContextMenu* popUp(const Rect& r = Rect(10, 10, 20, 20))
  {
    return static_cast<CGUIContextMenu*>(Env->addContextMenu(r, Parent));
  }
  CGUIMenu* bar() { return static_cast<CGUIMenu*>(Env->addMenu(Parent)); }
  boost::intrusive_ptr<video::ITexture> texture(u32 w, u32 h, const char* name)
  {
    return Video->getTextureManager()->addTexture(core::dimension2d<u32>(w, h), name, video::EPF_R8G8B8A8, false);
  }
  // Counts recorded rectangles by the colour of their first corner. The driver's calls pile up
  // over several drawAll() runs, so a test that wants one frame clears them first.
  std::size_t rectanglesIn(video::SColor colour) const
  {
    const auto calls = rectangles();
    return std::size_t(std::count_if(calls.begin(), calls.end(),
                                     [&](const Driver::SCall& c) { return c.Colors[0] == colour; }));
  }

  // The skin holds it until the environment goes.
  FixedFont* Font = new FixedFont();
  // Set in the constructor body. It fills 640 x 480 at the origin, so relative positions of its
  // children equal screen positions, and it keeps each event that reaches it until a test clears
  // the list.
  TestElement* Parent;
};

// ---------------------------------------------------------------------------
// Context menu

TEST_F(MenuTest, ContextMenuSizes)
{
  CGUIContextMenu* m = popUp();
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 110, 20)) << "empty: 100 x 10";
  // The text needs 20 + 40 = 60 pixels, less than the minimum of 100. The height becomes 18: one
  // row of 10 and 8 for the frame.
  m->addItem(L"ab", 1);
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 110, 28)) << "narrow texts: still 100 wide";
  m->addSeparator();
  EXPECT_EQ(m->getRelativePosition().getHeight(), 18 + 10) << "a separator is 10 high";
  // Ten characters are 100 wide, and 100 + 40 = 140 passes the minimum, so the right edge is 10 +
  // 140 = 150. The height is 8 + 10 + 10 + 10 = 38.
  m->addItem(L"0123456789", 2);
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 150, 48)) << "text width + 40";
  EXPECT_EQ(m->getItemText(1), core::stringw(L"")) ;
  EXPECT_EQ(m->getItemCommandId(1), -1);
  // Index 3 is one past the last item. The getters answer with null, false or -1 there, and
  // setItemText() below changes nothing.
  EXPECT_EQ(m->getItemText(3), nullptr);
  EXPECT_FALSE(m->isItemEnabled(3));
  EXPECT_EQ(m->getItemCommandId(3), -1);
  m->setItemText(3, L"ignored");
  m->removeItem(0);
  EXPECT_EQ(m->getItemCount(), 2u);
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 150, 38)) << "laid out again";
}

TEST_F(MenuTest, SeparatorHighlightsWithoutBandAndKeepsThePopUp)
{
  CGUIContextMenu* m = popUp();
  m->addItem(L"a", 1);
  m->addSeparator();
  // A new pop-up takes the focus by itself. The moves and releases that follow rely on that, so
  // the test stops here if it fails.
  ASSERT_TRUE(Env->hasFocus(m));
  // Rows start 3 below the menu's top: item 0 covers y 13 to 23 and the separator 23 to 33, so y
  // 28 is the middle of the separator.
  move(50, 10 + 3 + 10 + 5);
  EXPECT_EQ(m->getSelectedItem(), 1);
  const video::SColor band = Env->getSkin()->getColor(EGDC_HIGH_LIGHT);
  Env->drawAll();
  EXPECT_EQ(rectanglesIn(band), 0u) << "a separator gets no band";
  // The return value tells the menu whether to stay open: 2 here for a separator, against 1 in a
  // later test for an item that was really chosen.
  EXPECT_EQ(m->sendClick(core::position2d<s32>(50, 28)), 2u);
  release(50, 28);
  EXPECT_TRUE(isChild(m)) << "the pop-up stays open";
  EXPECT_TRUE(posted(GUI_EVENT_MENU_ITEM_SELECTED).empty());

  move(50, 15);
  // Without clearing, the count would also include the rectangles of the frame drawn with the
  // separator highlighted.
  Video->clearCalls();
  Env->drawAll();
  EXPECT_EQ(rectanglesIn(band), 1u) << "an enabled item does";
}

TEST_F(MenuTest, SubMenusOpenByHoveringAndAChoiceClosesThePopUp)
{
  CGUIContextMenu* m = popUp();
  m->addItem(L"plain", 1);
  m->addItem(L"more", 2, true, true);
  auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(1));
  ASSERT_NE(sub, nullptr);
  sub->addItem(L"off", 20, false);
  sub->addItem(L"deep", 21);
  EXPECT_FALSE(sub->isVisible());
  EXPECT_EQ(sub->getID(), 2);
  // The menu is 100 wide and the sub-menu overlaps its right edge by 5, which gives x 95. Item 1
  // starts at 3 + 10 = 13.
  EXPECT_EQ(sub->getRelativePosition().UpperLeftCorner, core::position2d<s32>(95, 13)) << "level with its item";

  // The choice further down removes the pop-up from its parent. This extra reference keeps m and
  // its sub-menu alive for the checks after that, and the drop() at the end pays it back.
  m->grab();
  move(50, 10 + 13 + 5);
  click(50, 10 + 13 + 5);
  EXPECT_TRUE(posted(GUI_EVENT_MENU_ITEM_SELECTED).empty()) << "a click on a sub-menu item posts nothing";
  EXPECT_TRUE(isChild(m));
  EXPECT_TRUE(sub->isVisible()) << "hovering opened it";

  // The sub-menu lies at (105, 23) on the screen, so its rows start at y 26. An offset of 5 hits
  // the disabled first item and an offset of 15 the enabled second one.
  const Rect s = sub->getAbsolutePosition();
  move(s.UpperLeftCorner.X + 30, s.UpperLeftCorner.Y + 5);
  EXPECT_EQ(sub->getSelectedItem(), 0);
  release(s.UpperLeftCorner.X + 30, s.UpperLeftCorner.Y + 5);
  EXPECT_TRUE(isChild(m)) << "a disabled item keeps it open";

  move(s.UpperLeftCorner.X + 30, s.UpperLeftCorner.Y + 15);
  release(s.UpperLeftCorner.X + 30, s.UpperLeftCorner.Y + 15);
  const auto chosen = posted(GUI_EVENT_MENU_ITEM_SELECTED);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], sub) << "the sub-menu is the caller";
  EXPECT_FALSE(isChild(m)) << "the whole pop-up closed";
  EXPECT_EQ(Env->getFocus(), nullptr);
  m->drop();
}

TEST_F(MenuTest, ClickOutsideClosesAndEventsFollowTheFormerParent)
{
  CGUIContextMenu* m = popUp();
  m->addItem(L"a", 1);
  m->addItem(L"sub", 2, true, true);
  auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(1));
  sub->addItem(L"x", 3);
  // The click outside takes away the parent's reference, and the test goes on using the menu
  // afterwards, so it needs one of its own.
  m->grab();
  click(400, 400);
  EXPECT_FALSE(isChild(m));
  // A menu without parent posts to the element it was removed from.
  m->setVisible(true);
  // The point lies in item 0, whose row covers y 13 to 23. Item 0 has no sub-menu, so clicking it
  // counts as a choice.
  const core::position2d<s32> first(15, 15);
  // The item has to be highlighted before sendClick(), which is called here directly and not by
  // way of a mouse event.
  EXPECT_TRUE(m->highlight(first, false));
  EXPECT_EQ(m->sendClick(first), 1u);
  EXPECT_EQ(posted(GUI_EVENT_MENU_ITEM_SELECTED), std::vector<IGUIElement*>{m});
  m->drop();
}

// Removing the pop-up from within its own event handler drops the last reference while the handler
// is still running. The menu must keep itself alive until the handler returns; both ways of
// closing are tried, by a choice and by a click outside.
TEST_F(MenuTest, APopUpClosingItselfOutlivesItsHandler)
{
  // No reference of the test's own: the child list holds the last one.
  CGUIContextMenu* m = popUp();
  m->addItem(L"a", 1);
  move(50, 15);
  click(50, 15);
  EXPECT_EQ(posted(GUI_EVENT_MENU_ITEM_SELECTED).size(), 1u);
  EXPECT_TRUE(Parent->getChildren().empty());

  popUp()->addItem(L"b", 2);
  click(400, 400);
  EXPECT_TRUE(Parent->getChildren().empty());
}

TEST_F(MenuTest, BarsAndTablesWithoutASkin)
{
  IGUISkin* skin = Env->getSkin();
  // setSkin(nullptr) releases the environment's skin, so the test holds a reference until it has
  // put the skin back. The fixture's destructor needs a skin again as well.
  skin->grab();
  Env->setSkin(nullptr);
  IGUIContextMenu* b = Env->addMenu(Parent);
  b->addItem(L"File", 1);
  IGUIToolBar* t = Env->addToolBar(Parent);
  // With no font to measure, the bar is 30 high, and the tool bar goes directly below it, from 30
  // to 60.
  EXPECT_EQ(b->getRelativePosition(), Rect(0, 0, 640, 30));
  EXPECT_EQ(t->getRelativePosition(), Rect(0, 30, 640, 60));
  auto* table = static_cast<CGUITable*>(Env->addTable(Rect(0, 100, 200, 200), Parent));
  table->addColumn(L"abc");
  table->addRow(0);
  s32 row = -1, column = -1;
  table->getCellAt(20, 150, row, column);
  EXPECT_EQ(column, -1) << "nothing is found without a skin";
  Env->drawAll();
  EXPECT_TRUE(Video->calls().empty()) << "nothing is drawn";
  Env->setSkin(skin);
  skin->drop();
  // The column keeps the width it got without a skin, caption 0 plus 25, even after the refresh.
  // It covers x 1 to 25 behind the one pixel border, so 25 is inside and 26 outside.
  table->refreshControls();
  table->getCellAt(1 + 24, 150, row, column);
  EXPECT_EQ(column, 0) << "the caption counted 0 wide: 25 pixels";
  // The assignment resets the variable and passes it by reference in one go. Since getCellAt()
  // leaves the column alone to the right of the last one, -1 survives only if nothing was found.
  table->getCellAt(1 + 25, 150, row, column = -1);
  EXPECT_EQ(column, -1);
}

TEST_F(MenuTest, RemovingItemsAndAttachingSubMenus)
{
  CGUIContextMenu* m = popUp();
  m->addItem(L"sub", 1, true, true);
  auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(0));
  sub->setVisible(true);
  // At this point the count includes the parent's child list and the menu item. The expectations
  // below are relative to it, so they don't depend on who else holds the sub-menu.
  const s32 refs = sub->getReferenceCount();
  // Removing the item drops only the item's reference. The sub-menu remains a child of m and can
  // be attached again.
  m->removeItem(0);
  EXPECT_EQ(sub->getReferenceCount(), refs - 1);
  EXPECT_EQ(sub->getParent(), m) << "the element stays";
  EXPECT_TRUE(sub->isVisible());

  m->addItem(L"again", 2);
  // The menu has a single item, so index 1 is past the end and the call must leave the reference
  // count alone.
  m->setSubMenu(1, sub);
  EXPECT_EQ(sub->getReferenceCount(), refs - 1) << "past the end grabs nothing";
  // Attaching grabs the sub-menu for the item and hides it, as it is meant to open by hovering.
  // Passing null afterwards gives the reference back.
  m->setSubMenu(0, sub);
  EXPECT_EQ(sub->getReferenceCount(), refs);
  EXPECT_FALSE(sub->isVisible());
  EXPECT_EQ(m->getSubMenu(0), sub);
  m->setSubMenu(0, nullptr);
  EXPECT_EQ(m->getSubMenu(0), nullptr);
  EXPECT_EQ(sub->getReferenceCount(), refs - 1);
}

TEST_F(MenuTest, SavedMenusReattachTheirSubMenus)
{
  CGUIContextMenu* m = popUp(Rect(30, 40, 50, 60));
  // Item 0's flags share their names with the element's own "Enabled".
  m->addItem(L"first", 5, true, false, true);
  m->addSeparator();
  m->addItem(L"Grüße", 7, false, true);
  auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(2));
  sub->addItem(L"inner", 8);

  io::IAttributes* top = FileSystem->createEmptyAttributes(Video.get());
  io::IAttributes* inner = FileSystem->createEmptyAttributes(Video.get());
  m->serializeAttributes(top, nullptr);
  sub->serializeAttributes(inner, nullptr);
  EXPECT_EQ(inner->getInt("ParentItem"), 2);
  // The item's index is appended to the name as one character, so item 2 is stored under "Text"
  // followed by the character 2.
  EXPECT_TRUE(top->existsAttribute("Text\x02"));
  EXPECT_FALSE(top->existsAttribute("Text\x01")) << "separators write only their flag";

  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  // The order matters: the copy must have read its items before the sub-menu reads ParentItem,
  // because the sub-menu attaches itself to item 2 of its parent.
  auto* copy = static_cast<CGUIContextMenu*>(factory->createElement("contextMenu", Parent));
  copy->deserializeAttributes(top, nullptr);
  auto* copySub = static_cast<CGUIContextMenu*>(factory->createElement("contextMenu", copy));
  copySub->deserializeAttributes(inner, nullptr);

  ASSERT_EQ(copy->getItemCount(), 3u);
  EXPECT_EQ(core::stringw(copy->getItemText(2)), L"Grüße");
  EXPECT_TRUE(copy->isItemChecked(0));
  EXPECT_TRUE(copy->isItemEnabled(0));
  EXPECT_FALSE(copy->isItemEnabled(2));
  EXPECT_EQ(copy->getItemCommandId(2), 7);
  EXPECT_EQ(copy->getSubMenu(2), copySub) << "reattached through ParentItem";
  EXPECT_FALSE(copySub->isVisible());
  EXPECT_EQ(core::stringw(copySub->getItemText(0)), L"inner");

  // Hovering opens the reattached sub-menu like one made by addItem.
  Env->setFocus(copy);
  const Rect a = copy->getAbsolutePosition();
  // Row start 3, 10 for the first item, 10 for the separator and 5 to the middle of item 2.
  move(a.UpperLeftCorner.X + 30, a.UpperLeftCorner.Y + 3 + 10 + 10 + 5);
  EXPECT_TRUE(copySub->isVisible());

  // A damaged file may claim any count. Each item needs at least one attribute, so the number of
  // attributes limits what is created and two billion items are not allocated.
  top->setInt("ItemCount", 2000000000);
  copy->deserializeAttributes(top, nullptr);
  EXPECT_LE(copy->getItemCount(), top->getAttributeCount()) << "the count is bounded by the attributes";
  top->drop();
  inner->drop();
}

TEST_F(MenuTest, MenusWriteAtMost256Items)
{
  CGUIContextMenu* m = popUp();
  for (int i = 0; i < 300; ++i)
    m->addItem(L"x", i);
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  m->serializeAttributes(attributes, nullptr);
  EXPECT_EQ(attributes->getInt("ItemCount"), 256);
  // One character can tell 256 items apart. Item 255 gets the last name, while 256 would wrap to 0
  // and share the plain name "CommandID" with item 0.
  EXPECT_EQ(attributes->getInt("CommandID\xff"), 255);
  EXPECT_EQ(attributes->getInt("CommandID"), 0) << "item 256 did not overwrite item 0";
  attributes->drop();
}

// ---------------------------------------------------------------------------
// Menu bar

TEST_F(MenuTest, MenuBarLayout)
{
  CGUIMenu* b = bar();
  EXPECT_EQ(b->getRelativePosition(), Rect(0, 0, 640, 15)) << "the parent's width x (height of A + 5)";
  b->addItem(L"File", 1, true, true);
  b->addSeparator();
  b->addItem(L"Edit", 2, true, true);
  // The separator holds index 1, so Edit is item 2. "File" is 4 x 10 + 20 = 60 wide, which puts
  // Edit at x 60, and its sub-menu opens below the 15 pixel bar.
  auto* edit = static_cast<CGUIContextMenu*>(b->getSubMenu(2));
  EXPECT_EQ(edit->getRelativePosition().UpperLeftCorner, core::position2d<s32>(60, 15))
      << "the separator takes no room";

  Parent->setRelativePosition(Rect(0, 0, 300, 200));
  EXPECT_EQ(b->getAbsolutePosition(), Rect(0, 0, 300, 15)) << "full width after a resize";
}

TEST_F(MenuTest, MenuBarClicksOpenSwitchAndClose)
{
  CGUIMenu* b = bar();
  b->addItem(L"File", 1, true, true);
  b->addItem(L"Edit", 2, true, true);
  auto* file = static_cast<CGUIContextMenu*>(b->getSubMenu(0));
  auto* edit = static_cast<CGUIContextMenu*>(b->getSubMenu(1));
  file->addItem(L"Open", 10);
  file->addItem(L"Gone", 11, false);
  edit->addItem(L"Cut", 20);

  // Press and release are sent apart to show that the press alone reaches the parent, while the
  // sub-menu is expected open after the release.
  press(5, 5);
  EXPECT_EQ(Parent->inputEvents(), 1u) << "the press passes to the parent";
  release(5, 5);
  EXPECT_TRUE(file->isVisible());
  EXPECT_EQ(file->getAbsolutePosition().UpperLeftCorner, core::position2d<s32>(0, 15));
  click(5, 5);
  EXPECT_FALSE(file->isVisible()) << "a second click closes it";

  click(5, 5);
  // File covers x 0 to 60, so 70 is over Edit. Switching by a mere move works because a sub-menu
  // of the bar is already open.
  move(70, 5);
  EXPECT_FALSE(file->isVisible());
  EXPECT_TRUE(edit->isVisible()) << "moving to a neighbour switches";
  move(5, 5);
  ASSERT_TRUE(file->isVisible());

  // The open sub-menu starts at y 15 and its rows at 18. Adding 15 reaches the middle of the
  // second row, the disabled item, and adding 5 the middle of the first.
  move(10, 15 + 3 + 15);
  click(10, 15 + 3 + 15);
  EXPECT_TRUE(file->isVisible()) << "a disabled item keeps it open";
  EXPECT_TRUE(posted(GUI_EVENT_MENU_ITEM_SELECTED).empty());

  move(10, 15 + 3 + 5);
  click(10, 15 + 3 + 5);
  const auto chosen = posted(GUI_EVENT_MENU_ITEM_SELECTED);
  ASSERT_EQ(chosen.size(), 1u);
  EXPECT_EQ(chosen[0], file);
  EXPECT_EQ(file->getSelectedItem(), -1) << "closing resets the highlight";
  EXPECT_FALSE(file->isVisible());
  EXPECT_FALSE(Env->hasFocus(b));
  EXPECT_TRUE(isChild(b)) << "the bar stays";
}

TEST_F(MenuTest, MenuBarRemovedByTheReceiverOfItsChoice)
{
  CGUIMenu* b = bar();
  b->addItem(L"File", 1, true, true);
  auto* file = static_cast<CGUIContextMenu*>(b->getSubMenu(0));
  file->addItem(L"Quit", 10);
  // The parent removes the whole bar while the sub-menu's event is still on its way. The bar and
  // the sub-menu must survive until their handlers return. The qualified call passes the event on
  // to the base class without entering the hook again.
  Parent->hook = [&](TestElement& self, const SEvent& e) {
    if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == GUI_EVENT_MENU_ITEM_SELECTED)
      b->remove();
    return self.IGUIElement::onEvent(e);
  };
  click(5, 5);
  move(10, 23);
  click(10, 23);
  EXPECT_EQ(posted(GUI_EVENT_MENU_ITEM_SELECTED).size(), 1u);
  EXPECT_TRUE(Parent->getChildren().empty());
  // The lambda refers to b, a local of this test, and the parent lives on until the environment is
  // torn down. Clearing the hook keeps later events from using the dead variable.
  Parent->hook = nullptr;
}

// ---------------------------------------------------------------------------
// Tool bar

TEST_F(MenuTest, ToolBarsStackBelowTheBarsAbove)
{
  CGUIMenu* b = bar();
  const s32 h = b->getRelativePosition().getHeight();
  IGUIToolBar* first = Env->addToolBar(Parent);
  IGUIToolBar* second = Env->addToolBar(Parent);
  const s32 menuHeight = Env->getSkin()->getSize(EGDS_MENU_HEIGHT);
  // Each bar starts where the one above ends: the first tool bar at h, below the menu bar, the
  // second another menu height further down.
  EXPECT_EQ(first->getRelativePosition(), Rect(0, h, 640, h + menuHeight));
  EXPECT_EQ(second->getRelativePosition(), Rect(0, h + menuHeight, 640, h + 2 * menuHeight));

  const auto image = texture(16, 16, "tool");
  std::vector<Rect> placed;
  for (int i = 0; i < 3; ++i)
    placed.push_back(first->addButton(i, nullptr, nullptr, image)->getRelativePosition());
  // An image of 16 x 16 gives a button of 24 x 22. The first starts at x 8 and gaps are 3 wide, so
  // the next ones follow at 32 + 3 = 35 and 59 + 3 = 62.
  EXPECT_EQ(placed, (std::vector<Rect>{Rect(8, 2, 32, 24), Rect(35, 2, 59, 24), Rect(62, 2, 86, 24)}));
  IGUIButton* text = first->addButton(9, L"abc");
  // Three characters take 30 pixels and 8 are added, so the button spans 89 to 127, and the next
  // one starts 3 further at 130. The height comes from the bar here, with 2 left free above and
  // below.
  EXPECT_EQ(text->getRelativePosition(), Rect(89, 2, 89 + 30 + 8, menuHeight - 2)) << "sized from its text";
  EXPECT_EQ(first->addButton(10, L"d")->getRelativePosition().UpperLeftCorner.X, 89 + 38 + 3);

  Parent->setRelativePosition(Rect(0, 0, 320, 240));
  EXPECT_EQ(first->getAbsolutePosition().getWidth(), 320) << "full width after a resize";
}

TEST_F(MenuTest, ToolBarSwallowsPressesOnItsEmptyPart)
{
  IGUIToolBar* t = Env->addToolBar(Parent);
  IGUIButton* button = t->addButton(1, nullptr, nullptr, texture(16, 16, "tool"));
  // The only button covers x 8 to 32, so x 300 is bare tool bar. The press must end there and not
  // reach the parent, which would count it as input.
  press(300, 10);
  EXPECT_EQ(Parent->inputEvents(), 0u);
  release(300, 10);
  press(12, 10);
  release(12, 10);
  EXPECT_EQ(posted(GUI_EVENT_BUTTON_CLICKED), std::vector<IGUIElement*>{button}) << "a click on a button is its own";
}

TEST_F(MenuTest, TheFactoryMakesMenusAndToolBars)
{
  // The names are those written to saved files, and getTypeName() has to return the same string
  // for an element to be found again on loading.
  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  for (const char* name : {"contextMenu", "menu", "toolBar"})
  {
    IGUIElement* e = factory->createElement(name, Parent);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->getTypeName(), name);
    EXPECT_EQ(e->getParent(), Parent);
  }
}

// ---------------------------------------------------------------------------
// Tab control

class TabControlTest : public MenuTest
{
protected:
  // The default control is 300 x 200 with its corner at (20, 30). Test coordinates are on the
  // screen, while page rectangles are relative to the control.
  CGUITabControl* control(const Rect& r = Rect(20, 30, 320, 230))
  {
    return static_cast<CGUITabControl*>(Env->addTabControl(r, Parent, true, true, 7));
  }
  // The arrow buttons, left one first.
  static std::vector<IGUIElement*> arrows(IGUIElement* c)
  {
    std::vector<IGUIElement*> found;
    for (IGUIElement* e : c->getChildren())
      if (e->getType() == EGUIET_BUTTON)
        found.push_back(e);
    return found;
  }
  std::vector<s32> numbers(CGUITabControl* c) const
  {
    std::vector<s32> n;
    for (s32 i = 0; i < c->getTabCount(); ++i)
      n.push_back(c->getTab(i) ? c->getTab(i)->getNumber() : -2);
    return n;
  }
};

TEST_F(TabControlTest, WithoutPagesAFilledBody)
{
  CGUITabControl* c = control();
  EXPECT_EQ(c->getActiveTab(), -1);
  EXPECT_EQ(c->getTab(0), nullptr);
  EXPECT_FALSE(c->setActiveTab(0));
  Env->drawAll();
  const auto calls = rectangles();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls[0].Rect, c->getAbsolutePosition());
  EXPECT_EQ(calls[0].Colors[0], Env->getSkin()->getColor(EGDC_3D_HIGH_LIGHT));
}

TEST_F(TabControlTest, ClickingTabsActivatesThem)
{
  CGUITabControl* c = control();
  IGUITab* first = c->addTab(L"one", 1);
  IGUITab* second = c->addTab(L"two", 2);
  EXPECT_EQ(c->getActiveTab(), 0);
  EXPECT_TRUE(first->isVisible());
  EXPECT_FALSE(second->isVisible());
  EXPECT_TRUE(posted(GUI_EVENT_TAB_CHANGED).empty()) << "the first page is active without an event";
  const s32 h = Env->getSkin()->getSize(EGDS_BUTTON_HEIGHT) + 2;
  EXPECT_EQ(c->getTabHeight(), h);
  // The page starts below the tab row and keeps one pixel free at the left, right and bottom: 300
  // - 1 = 299 and 200 - 1 = 199.
  EXPECT_EQ(first->getRelativePosition(), Rect(1, h, 299, 199));

  // Tabs are 30 + 20 wide from x 22.
  click(30, 40);
  EXPECT_TRUE(posted(GUI_EVENT_TAB_CHANGED).empty()) << "the active tab";
  // The first tab covers x 22 to 72, so 82 is 10 pixels into the second.
  click(22 + 50 + 10, 40);
  EXPECT_EQ(posted(GUI_EVENT_TAB_CHANGED), std::vector<IGUIElement*>{c});
  EXPECT_EQ(c->getActiveTab(), 1);
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());

  // The control's top is at 30. A click at 31 still misses the row, and one at 32 hits its first
  // line.
  click(30, 31);
  EXPECT_EQ(c->getActiveTab(), 1) << "the row starts 2 below the top";
  click(30, 32);
  EXPECT_EQ(c->getActiveTab(), 0);
}

TEST_F(TabControlTest, TabsAtTheBottom)
{
  CGUITabControl* c = control();
  c->setTabVerticalAlignment(EGUIA_LOWERRIGHT);
  c->addTab(L"one");
  c->addTab(L"two");
  // The page moves to the top and the row takes the lower end. The rectangle is relative, so its
  // bottom is the control's height of 200 less the tab height.
  EXPECT_EQ(c->getTab(1)->getRelativePosition(), Rect(1, 1, 299, 200 - c->getTabHeight()));
  Font->drawn.clear();
  Env->drawAll();
  ASSERT_FALSE(Font->drawn.empty());
  // The active tab is drawn last, so that it lies over its neighbours; the first text recorded is
  // therefore that of the other tab.
  EXPECT_EQ(Font->drawn[0].text, L"two") << "the inactive tab first";
  EXPECT_EQ(Font->drawn[0].rect.LowerRightCorner.Y, 230 - 2) << "the row ends 2 above the bottom";
  click(22 + 50 + 10, 230);
  EXPECT_EQ(c->getActiveTab(), 1) << "the hit area reaches the bottom edge";
}

TEST_F(TabControlTest, ArrowButtons)
{
  CGUITabControl* c = control(Rect(0, 0, 200, 100));
  const auto buttons = arrows(c);
  ASSERT_EQ(buttons.size(), 2u);
  c->addTab(L"aaaa");
  c->addTab(L"bbbb");
  // Two tabs of 4 x 10 + 20 = 60 reach from x 2 to 122, well within 200.
  EXPECT_FALSE(buttons[0]->isVisible()) << "hidden while the tabs fit";
  // With all tabs in view this must not move the row. If it did, the single click on the arrow
  // below would bring the third tab to the front and not the second.
  c->scrollRight();
  c->addTab(L"cccc");
  c->addTab(L"dddd");
  EXPECT_TRUE(buttons[0]->isVisible());
  EXPECT_TRUE(buttons[1]->isVisible());
  EXPECT_EQ(buttons.back(), c->getChildren().back()) << "drawn over the pages";

  Env->setFocus(nullptr);
  // The skin's size and the tab height are set before the alignment, because it is the alignment
  // call that places the buttons again; the end of the test shows a height change leaving them
  // where they are.
  Env->getSkin()->setSize(EGDS_WINDOW_BUTTON_WIDTH, 15);
  c->setTabHeight(20);
  c->setTabVerticalAlignment(EGUIA_UPPERLEFT);
  const s32 x = 200 - 37 - 1;
  // The left edge is 200 - 37 - 1 = 162. The top of 3 agrees with halving in integers, 20 / 2 - 15
  // / 2 = 10 - 7. The right button follows after a gap of one pixel, at 178.
  EXPECT_EQ(buttons[0]->getRelativePosition(), Rect(x, 3, x + 15, 18)) << "15 x 2.5 = 37";
  EXPECT_EQ(buttons[1]->getRelativePosition(), Rect(x + 16, 3, x + 31, 18));

  // Four tabs of 60 from x 2 end at 242, beyond 200.
  click(x + 20, 10);
  EXPECT_EQ(c->getActiveTab(), 0) << "a click on the right arrow scrolls, choosing nothing";
  click(5, 10);
  EXPECT_EQ(c->getActiveTab(), 1) << "the row starts at the second tab";
  send(c, guiEvent(buttons[0], GUI_EVENT_BUTTON_CLICKED));
  click(5, 10);
  EXPECT_EQ(c->getActiveTab(), 0);
  // Three scrolls move the row by two. From the second tab the rest would end at 2 + 180 = 182,
  // under the arrows at 162; from the third it ends at 122 and fits, so the last scroll does
  // nothing.
  for (int i = 0; i < 3; ++i)
    send(c, guiEvent(buttons[1], GUI_EVENT_BUTTON_CLICKED));
  click(5, 10);
  EXPECT_EQ(c->getActiveTab(), 2) << "no further once the rest fits";

  // A negative height is raised to 0.
  c->setTabHeight(-5);
  EXPECT_EQ(c->getTabHeight(), 0);
  c->setTabExtraWidth(30);
  EXPECT_EQ(c->needScrollControl(2, true), c->needScrollControl(2, false)) << "no room kept for the arrows";
  EXPECT_EQ(buttons[0]->getRelativePosition(), Rect(x, 3, x + 15, 18)) << "the buttons stay";
}

TEST_F(TabControlTest, WithoutASkinArrowsAre16Pixels)
{
  IGUISkin* skin = Env->getSkin();
  skin->grab();
  Env->setSkin(nullptr);
  CGUITabControl* c = control(Rect(0, 0, 200, 100));
  EXPECT_EQ(c->getTabHeight(), 32);
  // Without a skin a tab can't be added, so callers have to expect null.
  EXPECT_EQ(c->addTab(L"none"), nullptr);
  const auto buttons = arrows(c);
  ASSERT_EQ(buttons.size(), 2u);
  // The same layout with a width of 16: 16 x 2.5 = 40 kept at the right, a left edge of 159 and a
  // top of 32 / 2 - 16 / 2 = 8. The arrows are plain text.
  EXPECT_EQ(buttons[0]->getRelativePosition(), Rect(200 - 40 - 1, 8, 200 - 40 + 15, 24));
  EXPECT_EQ(core::stringw(buttons[0]->getText()), L"<");
  EXPECT_EQ(core::stringw(buttons[1]->getText()), L">");
  Env->drawAll();
  EXPECT_TRUE(rectangles().empty());
  Env->setSkin(skin);
  skin->drop();
}

TEST_F(TabControlTest, RemovingPagesRenumbers)
{
  CGUITabControl* c = control();
  for (const wchar_t* name : {L"a", L"b", L"c", L"d"})
    c->addTab(name);
  c->setActiveTab(1);
  // The active index stays 1 although its page has gone, so c, which moves down from 2 to 1,
  // becomes the active page.
  c->getTab(1)->remove();
  EXPECT_EQ(c->getActiveTab(), 1) << "kept";
  EXPECT_EQ(numbers(c), (std::vector<s32>{0, 1, 2}));
  EXPECT_EQ(core::stringw(c->getTab(1)->getText()), L"c");
}

TEST_F(TabControlTest, SavedPagesAdoptThemselves)
{
  CGUITabControl* c = control();
  c->addTab(L"a");
  c->addTab(L"b");
  c->setTabVerticalAlignment(EGUIA_LOWERRIGHT);
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  c->serializeAttributes(attributes, nullptr);
  io::IAttributes* page = FileSystem->createEmptyAttributes(Video.get());
  c->getTab(0)->serializeAttributes(page, nullptr);
  EXPECT_EQ(page->getInt("TabNumber"), 0);

  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  auto* copy = static_cast<CGUITabControl*>(factory->createElement("tabControl", Parent));
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_EQ(copy->getTabVerticalAlignment(), EGUIA_LOWERRIGHT);
  // The control's attributes carry no pages. Each page is created as a child and finds its slot
  // when it reads its own TabNumber.
  EXPECT_EQ(copy->getActiveTab(), -1) << "no pages yet";

  auto* first = static_cast<CGUITab*>(factory->createElement("tab", copy));
  // The factory makes the tab a child of the control but gives it no number. It joins the list of
  // pages only on deserializing.
  EXPECT_EQ(first->getNumber(), -1);
  first->deserializeAttributes(page, nullptr);
  EXPECT_EQ(copy->getTab(0), first);
  EXPECT_EQ(copy->getActiveTab(), 0);

  // A page whose number is taken displaces the occupant to the end.
  auto* second = static_cast<CGUITab*>(factory->createElement("tab", copy));
  page->setBool("Visible", false);
  // The same saved page is used again, so both claim number 0. The newcomer gets it and the first
  // page is numbered 1.
  second->deserializeAttributes(page, nullptr);
  EXPECT_EQ(copy->getTab(0), second);
  EXPECT_EQ(copy->getTab(1), first);
  EXPECT_EQ(numbers(copy), (std::vector<s32>{0, 1}));

  // A huge number joins at the end rather than padding the list.
  auto* third = static_cast<CGUITab*>(factory->createElement("tab", copy));
  page->setInt("TabNumber", 2000000000);
  third->deserializeAttributes(page, nullptr);
  EXPECT_EQ(copy->getTabCount(), 3);
  EXPECT_EQ(third->getNumber(), 2);

  attributes->setInt("TabHeight", 2000000000);
  // Drawing and clicking after this load put the huge height through the layout and hit test
  // arithmetic, where an unlimited value could overflow.
  copy->deserializeAttributes(attributes, nullptr);
  Env->drawAll();
  click(30, 40);
  EXPECT_GT(copy->getTabHeight(), 0) << "a huge height from a file stays usable";
  attributes->drop();
  page->drop();
}

TEST_F(MenuTest, TheFactoryMakesTabs)
{
  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  for (const char* name : {"tab", "tabControl"})
  {
    // The parent is no tab control here, so a lone tab must cope with having no owner.
    IGUIElement* e = factory->createElement(name, Parent);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->getTypeName(), name);
    EXPECT_EQ(e->getRelativePosition(), Rect(0, 0, 100, 100));
  }
}

// ---------------------------------------------------------------------------
// Table

class TableTest : public MenuTest
{
protected:
  // At (10, 20), 300 x 200; rows are 14 high (10 + 2 x 2), the header too.
  CGUITable* table(bool moveOverSelect = false, const Rect& r = Rect(10, 20, 310, 220))
  {
    auto* t = new CGUITable(Env, Parent, 3, r, true, false, moveOverSelect);
    // The parent's child list holds its own reference, so the one from new is given up at once.
    // The returned pointer is valid as long as the table stays in the parent.
    t->drop();
    return t;
  }
  // One column, one row per text.
  CGUITable* filled(const std::vector<const wchar_t*>& texts, bool moveOverSelect = false)
  {
    CGUITable* t = table(moveOverSelect);
    t->addColumn(L"name");
    t->addColumn(L"tag");
    for (const wchar_t* text : texts)
    {
      const u32 row = u32(t->getRowCount());
      t->addRow(row);
      t->setCellText(row, 0, text);
      // The wide string is a temporary that ends with this statement, so the table has to keep its
      // own copy of the text.
      t->setCellText(row, 1, std::to_wstring(row).c_str());
    }
    return t;
  }
  static std::vector<core::stringw> column(const CGUITable* t, u32 c)
  {
    std::vector<core::stringw> texts;
    for (s32 r = 0; r < t->getRowCount(); ++r)
      texts.push_back(t->getCellText(u32(r), c));
    return texts;
  }
  static IGUIScrollBar* verticalBar(IGUIElement* t)
  {
    // The table has a horizontal bar as well; the vertical one is recognised by being higher than
    // wide.
    for (IGUIElement* e : t->getChildren())
      if (e->getType() == EGUIET_SCROLL_BAR && e->getRelativePosition().getHeight() > e->getRelativePosition().getWidth())
        return static_cast<IGUIScrollBar*>(e);
    return nullptr;
  }
  // The y of a row's middle before scrolling.
  static s32 rowY(s32 row) { return 20 + 14 + 1 + row * 14 + 7; }
  // Draws a frame and picks a cell's text by its place in the drawing order. With two columns,
  // cell 1 of row 2 is text 5. The row counts from the first one drawn, so on a scrolled table row
  // 0 is the first visible row. The text comes back empty if too little was drawn.
  void shown(const CGUITable* t, u32 row, u32 c, core::stringw& text)
  {
    Font->drawn.clear();
    Env->drawAll();
    text.clear();
    // Rows draw before the header, a row's cells in column order.
    const std::size_t index = std::size_t(row) * std::size_t(t->getColumnCount()) + c;
    if (index < Font->drawn.size())
      text = Font->drawn[index].text;
  }
  using Texts = std::vector<core::stringw>;
};

TEST_F(TableTest, ColumnsAndRows)
{
  CGUITable* t = table();
  t->addColumn(L"abcd");
  EXPECT_EQ(t->getActiveColumn(), 0);
  t->addColumn(L"x", 0);
  t->addRow(0);
  t->setCellText(0, 1, L"under abcd");
  // A width below the caption is raised to the caption plus 5 pixels of padding at each side, so
  // 10 becomes 40 + 10 = 50. Column 7 does not exist and is ignored.
  t->setColumnWidth(1, 10);
  t->setColumnWidth(7, 10);
  s32 row = -5, c = -5;
  // The table starts at x 10 and has one pixel of border, so column 0 covers 11 to 45 and column 1
  // covers 46 to 95. The point tested is the last pixel, 95.
  t->getCellAt(11 + 35 + 49, rowY(0), row, c);
  EXPECT_EQ(std::make_pair(row, c), std::make_pair(0, 1)) << "x is 35 wide, abcd now 50";
  t->getCellAt(11 + 35 + 50, rowY(0), row, c);
  EXPECT_EQ(c, 1) << "right of the last column the column stays";
  row = c = -5;
  t->getCellAt(50, 20 + 13, row, c);
  EXPECT_EQ(std::make_pair(row, c), std::make_pair(-5, -5)) << "the header writes nothing";
  t->getCellAt(50, rowY(3), row, c);
  EXPECT_EQ(row, -1) << "below the rows";
  EXPECT_EQ(core::stringw(t->getCellText(0, 1)), L"under abcd");
  EXPECT_EQ(t->getCellText(0, 2), nullptr);
  EXPECT_EQ(t->getCellText(1, 0), nullptr);

  // Rows: 5 rows, then the edges of addRow and removeRow.
  for (u32 i = 1; i < 5; ++i)
    t->addRow(i);
  // A row may be inserted at most at the end. With five rows, 6 would leave a gap and is ignored,
  // while 5 appends.
  t->addRow(6);
  EXPECT_EQ(t->getRowCount(), 5);
  t->addRow(5);
  EXPECT_EQ(t->getRowCount(), 6);
  t->removeRow(6);
  EXPECT_EQ(t->getRowCount(), 6);

  click(50, rowY(5));
  ASSERT_EQ(t->getSelected(), 5);
  t->removeRow(5);
  EXPECT_EQ(t->getSelected(), 4) << "the new last row";
  t->clearRows();
  EXPECT_EQ(t->getSelected(), 4) << "kept by clearRows";
  // clearRows() leaves the selection at 4 even though there are no rows. Removing the only row
  // resets it to -1.
  t->addRow(0);
  t->removeRow(0);
  EXPECT_EQ(t->getSelected(), -1);

  t->removeColumn(0);
  EXPECT_EQ(t->getColumnCount(), 1);
  EXPECT_EQ(t->getActiveColumn(), 0);
  t->removeColumn(0);
  EXPECT_EQ(t->getActiveColumn(), -1);
}

TEST_F(TableTest, OrderingComparesWholeTextsPastTheirFirstCharacters)
{
  // The texts share their first four characters, and a shorter text comes before a longer one that
  // begins with it. Ordering by a prefix alone would mix them up.
  CGUITable* t = filled({L"abcdz", L"abcda", L"abcd", L"abcdab", L"abce", L"abcda"});
  t->orderRows(0, EGOM_ASCENDING);
  EXPECT_EQ(column(t, 0), (Texts{L"abcd", L"abcda", L"abcda", L"abcdab", L"abcdz", L"abce"}));
  EXPECT_EQ(column(t, 1), (Texts{L"2", L"1", L"5", L"3", L"0", L"4"}));
  t->orderRows(0, EGOM_DESCENDING);
  EXPECT_EQ(column(t, 0), (Texts{L"abce", L"abcdz", L"abcdab", L"abcda", L"abcda", L"abcd"}));
  // Rows 1 and 5 hold equal texts and stand in this order in both directions. Simply reversing the
  // ascending result would give 5 before 1.
  EXPECT_EQ(column(t, 1), (Texts{L"4", L"0", L"3", L"1", L"5", L"2"}));
}

TEST_F(TableTest, OrderingIsStableBothWays)
{
  CGUITable* t = filled({L"b", L"a", L"ab", L"A", L"a"});
  click(50, rowY(1));
  ASSERT_EQ(t->getSelected(), 1);
  t->orderRows(0, EGOM_ASCENDING);
  EXPECT_EQ(column(t, 0), (Texts{L"A", L"a", L"a", L"ab", L"b"}));
  EXPECT_EQ(column(t, 1), (Texts{L"3", L"1", L"4", L"2", L"0"})) << "equal texts keep their order";
  EXPECT_EQ(t->getSelected(), 1) << "the selection follows its row";
  // A column of -1 means the active column, which is 0 here. Neither the mode EGOM_NONE nor a
  // column past the end changes the rows.
  t->orderRows(-1, EGOM_DESCENDING);
  EXPECT_EQ(column(t, 0), (Texts{L"b", L"ab", L"a", L"a", L"A"}));
  EXPECT_EQ(column(t, 1), (Texts{L"0", L"2", L"1", L"4", L"3"}));
  EXPECT_EQ(t->getSelected(), 2);
  t->orderRows(0, EGOM_NONE);
  t->orderRows(5, EGOM_ASCENDING);
  EXPECT_EQ(column(t, 1), (Texts{L"0", L"2", L"1", L"4", L"3"})) << "nothing to do";
  t->swapRows(0, 4);
  EXPECT_EQ(column(t, 1), (Texts{L"3", L"2", L"1", L"4", L"0"}));
}

TEST_F(TableTest, HeaderClicksToggleTheOrdering)
{
  CGUITable* t = filled({L"b", L"a", L"c"});
  t->setColumnOrdering(1, EGCO_FLIP_ASCENDING_DESCENDING);
  // The first column starts at 11 and is 65 wide, 40 for "name" and 25 extra, so 86 is 10 pixels
  // into "tag".
  const s32 tagX = 11 + 65 + 10;
  std::vector<E_GUI_ORDERING_MODE> modes;
  for (int i = 0; i < 3; ++i)
  {
    click(tagX, 25);
    modes.push_back(t->getActiveColumnOrdering());
  }
  EXPECT_EQ(modes, (std::vector<E_GUI_ORDERING_MODE>{EGOM_ASCENDING, EGOM_DESCENDING, EGOM_ASCENDING}));
  // The first click moves from column 0 to column 1 and posts the event. The next two stay on the
  // column and only flip the direction.
  EXPECT_EQ(posted(GUI_EVENT_TABLE_HEADER_CHANGED).size(), 1u) << "only the change of column";
  EXPECT_EQ(column(t, 1), (Texts{L"0", L"1", L"2"}));

  t->setColumnOrdering(0, EGCO_DESCENDING);
  click(20, 25);
  EXPECT_EQ(column(t, 0), (Texts{L"c", L"b", L"a"}));
  t->setColumnOrdering(0, EGCO_CUSTOM);
  click(20, 25);
  // The events add up: one from the first column change, one from returning to column 0, and one
  // from the custom click, which posts although the column stays the same.
  EXPECT_EQ(posted(GUI_EVENT_TABLE_HEADER_CHANGED).size(), 3u) << "custom asks the application";
  EXPECT_EQ(t->getActiveColumnOrdering(), EGOM_NONE);
}

TEST_F(TableTest, TextsAreCutToTheirColumn)
{
  CGUITable* t = filled({L"0123456789", L"0123456789A", L"ab\ncd"});
  // Less 5 of padding at each side, 110 leaves 100 pixels, room for exactly ten characters. The
  // eleventh makes the second text too wide.
  t->setColumnWidth(0, 110);
  core::stringw text;
  shown(t, 0, 0, text);
  EXPECT_EQ(text, L"0123456789");
  shown(t, 1, 0, text);
  EXPECT_EQ(text, L"012345678...");
  shown(t, 2, 0, text);
  EXPECT_EQ(text, L"...") << "a line feed cuts";
  EXPECT_EQ(core::stringw(t->getCellText(1, 0)), L"0123456789A") << "the full text stays";
}

TEST_F(TableTest, AttributesRoundTrip)
{
  CGUITable* t = filled({L"Grüße", L"plain"});
  t->setColumnOrdering(0, EGCO_DESCENDING);
  t->setCellText(1, 1, L"red", video::SColor(255, 200, 0, 0));
  // The selection and the active column get values other than -1 on purpose. The -1 of both in the
  // copy then shows that loading starts without them.
  click(50, rowY(1));
  t->setActiveColumn(1);
  io::IAttributes* attributes = FileSystem->createEmptyAttributes(Video.get());
  t->serializeAttributes(attributes, nullptr);
  EXPECT_TRUE(attributes->existsAttribute("Column1width"));
  EXPECT_TRUE(attributes->existsAttribute("Row1cell0text"));

  CGUITable* copy = table(false, Rect(0, 300, 300, 400));
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_EQ(copy->getActiveColumn(), -1);
  EXPECT_EQ(copy->getSelected(), -1);
  ASSERT_EQ(copy->getRowCount(), 2);
  EXPECT_EQ(core::stringw(copy->getCellText(0, 0)), L"Grüße");
  EXPECT_EQ(core::stringw(copy->getCellText(1, 1)), L"red");
  // The second argument asks for ordering at once, which uses the mode saved for column 0 and so
  // proves that it was restored.
  copy->setActiveColumn(0, true);
  EXPECT_EQ(copy->getActiveColumnOrdering(), EGOM_DESCENDING);

  // Extreme paddings and widths from a file still give a usable table.
  attributes->setInt("CellWidthPadding", -2000000000);
  attributes->setInt("CellHeightPadding", 2000000000);
  attributes->setInt("Column0width", 2000000000);
  attributes->setInt("Column1width", 2000000000);
  copy->deserializeAttributes(attributes, nullptr);
  copy->setCellText(0, 0, L"long enough to cut");
  // There is no expectation on the picture: drawing, cutting the text and the hit test of the
  // click just have to get through the extreme numbers without failing.
  Env->drawAll();
  click(20, 350);

  // Rows the file names without their cells come as empty rows, up to the
  // cells one table may hold.
  attributes->setInt("RowCount", 100);
  copy->deserializeAttributes(attributes, nullptr);
  ASSERT_EQ(copy->getRowCount(), 100);
  EXPECT_EQ(core::stringw(copy->getCellText(1, 1)), L"red");
  EXPECT_EQ(core::stringw(copy->getCellText(99, 1)), L"");
  // The limit counts cells, not rows: 65536 / 2 columns = 32768 rows. A negative column count in
  // the next step is read as 0.
  attributes->setInt("RowCount", 2000000000);
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_EQ(copy->getRowCount(), 32768) << "65536 cells in two columns";
  attributes->setInt("ColumnCount", -4);
  copy->deserializeAttributes(attributes, nullptr);
  EXPECT_EQ(copy->getColumnCount(), 0);
  attributes->drop();
}

TEST_F(TableTest, MouseSelection)
{
  CGUITable* t = filled({L"a", L"b", L"c"}, true);
  std::vector<s32> kinds;
  // The second point is 2 pixels lower but in the same row, so hovering selects it again. Moving
  // to row 1 is a change, and staying there is again no change.
  for (s32 y : {rowY(0), rowY(0) + 2, rowY(1), rowY(1)})
  {
    Parent->events.clear();
    move(50, y);
    kinds.push_back(Parent->guiEvents().back());
  }
  EXPECT_EQ(kinds, (std::vector<s32>{GUI_EVENT_TABLE_CHANGED, GUI_EVENT_TABLE_SELECTED_AGAIN,
                                     GUI_EVENT_TABLE_CHANGED, GUI_EVENT_TABLE_SELECTED_AGAIN}));
  EXPECT_EQ(t->getSelected(), 1);

  CGUITable* plain = filled({L"a", L"b", L"c"});
  plain->setRelativePosition(Rect(330, 20, 630, 220));
  // The table has three rows, so the click far below them is brought back to the last one, row 2.
  click(350, rowY(9));
  EXPECT_EQ(plain->getSelected(), 2) << "below the last row";
  Parent->events.clear();
  release(350, 25);
  EXPECT_TRUE(posted(GUI_EVENT_TABLE_CHANGED).empty() && posted(GUI_EVENT_TABLE_SELECTED_AGAIN).empty())
      << "the header selects nothing";

  plain->setSelectableColumns(true);
  Parent->events.clear();
  // The column "tag" starts at 330 + 1 + 65 = 396, so x 420 is inside it. Row 2 was selected
  // already, which leaves the column as the only thing that can change.
  click(350 + 65 + 5, rowY(2));
  EXPECT_EQ(plain->getSelectedColumn(), 1);
  EXPECT_EQ(posted(GUI_EVENT_TABLE_CHANGED).size(), 1u) << "the column changed, the row did not";
  plain->setSelectableColumns(false);

  plain->clearRows();
  Parent->events.clear();
  // clearRows() kept the selection at 2, so the first click is a change to -1. The second finds -1
  // again and posts the one event counted below.
  click(350, rowY(0));
  EXPECT_EQ(plain->getSelected(), -1);
  click(350, rowY(0));
  EXPECT_EQ(posted(GUI_EVENT_TABLE_SELECTED_AGAIN).size(), 1u);
}

TEST_F(TableTest, DraggingBordersAndTheWheel)
{
  CGUITable* t = filled({L"a", L"b"});
  // Borders at 11 + 65 = 76 and 76 + 60 = 136; the header reorders elsewhere.
  t->setColumnWidth(1, 3);
  EXPECT_EQ(t->getActiveColumn(), 0);
  press(76 + 2, 25);
  // The drag goes 65 to the left and would leave a width of 0. The column stops at 50, and
  // releasing over the header must not count as a click on it.
  move(76 + 2 - 65, 25);
  release(20, 25);
  EXPECT_EQ(t->getActiveColumn(), 0) << "a resize, no header click";
  s32 row = -1, c = -1;
  t->getCellAt(11 + 50, rowY(0), row, c);
  EXPECT_EQ(c, 1) << "the column stopped at its caption plus paddings (50)";

  // Two borders 3 apart: the rightmost wins.
  t->setColumnWidth(1, 0);
  EXPECT_EQ(t->getActiveColumn(), 0);
  // With widths of 50 and 40 the borders are at 61 and 101. The press at 99 is 2 pixels from the
  // second one, and the drag to 119 widens that column by 20.
  press(11 + 50 + 40 - 2, 25);
  move(11 + 50 + 40 + 18, 25);
  release(11 + 50 + 40 + 18, 25);
  t->getCellAt(11 + 50 + 40 + 10, rowY(0), row, c);
  EXPECT_EQ(c, 1) << "the second column grew";

  click(20, 25);
  EXPECT_EQ(t->getActiveColumn(), 0);
  // The point is 5 pixels right of the border at 61, far enough not to grab it, so the click goes
  // to the second header.
  click(11 + 50 + 5, 25);
  EXPECT_EQ(t->getActiveColumn(), 1) << "a header click activates";

  CGUITable* tall = table(false, Rect(330, 20, 630, 120));
  tall->addColumn(L"n");
  // Twenty rows of 14 need 280 pixels in a table 100 high, so the vertical bar must show.
  for (u32 i = 0; i < 20; ++i)
    tall->addRow(i);
  IGUIScrollBar* bar = verticalBar(tall);
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  SEvent wheel = mouse(400, 60, EMIE_MOUSE_WHEEL);
  wheel.MouseInput.Wheel = -1.f;
  // The wheel event goes directly to the table. Two steps of -1 move the bar to 20, 10 for each.
  tall->onEvent(wheel);
  tall->onEvent(wheel);
  EXPECT_EQ(bar->getValue(), 20);
  wheel.MouseInput.Wheel = 1.f;
  tall->onEvent(wheel);
  EXPECT_EQ(bar->getValue(), 10) << "+1 moves 10 towards the first row";
}

TEST_F(TableTest, ARowWhoseBottomTouchesTheTopIsStillDrawn)
{
  std::vector<std::wstring> texts;
  for (int i = 0; i < 20; ++i)
    texts.push_back(L"r" + std::to_wstring(i));
  // The pointers refer to the strings in texts, so they are taken only after that vector has
  // stopped growing.
  std::vector<const wchar_t*> pointers;
  for (const std::wstring& text : texts)
    pointers.push_back(text.c_str());
  CGUITable* t = filled(pointers);
  IGUIScrollBar* bar = verticalBar(t);
  ASSERT_NE(bar, nullptr);
  // Row 0 spans 36 to 50 unscrolled; scrolled by 30 its bottom is the
  // table's top edge (20), which still counts as reaching into the table.
  bar->setValue(30);
  // A value outside the bar's range might not be taken over as given, and the pixel arithmetic of
  // this test needs exactly 30.
  ASSERT_EQ(bar->getValue(), 30);
  core::stringw text;
  shown(t, 0, 0, text);
  EXPECT_EQ(text, L"r0");
  // The bottom of row 0 is now 50 - 31 = 19, above the table's top at 20, so row 1 becomes the
  // first text drawn.
  bar->setValue(31);
  shown(t, 0, 0, text);
  EXPECT_EQ(text, L"r1") << "one pixel further row 0 lies above the table";
}

TEST_F(TableTest, DisabledTablesDrawGray)
{
  CGUITable* t = filled({L"a", L"b"});
  // Row 0 is selected first, so the test also covers a highlighted row, whose text must turn gray
  // as well.
  click(50, rowY(0));
  t->setEnabled(false);
  Font->drawn.clear();
  Env->drawAll();
  // Two rows of two cells and two captions make six texts.
  ASSERT_EQ(Font->drawn.size(), 6u);
  const video::SColor gray = Env->getSkin()->getColor(EGDC_GRAY_TEXT);
  for (const auto& d : Font->drawn)
    EXPECT_EQ(d.colour, gray) << d.text.c_str();
}

TEST_F(MenuTest, TheFactoryMakesTables)
{
  IGUIElement* e = Env->getDefaultElementFactory()->createElement("table", Parent);
  ASSERT_NE(e, nullptr);
  EXPECT_STREQ(e->getTypeName(), "table");
  EXPECT_EQ(e->getRelativePosition(), Rect(0, 0, 100, 100));
}

} // namespace
} // namespace menus
