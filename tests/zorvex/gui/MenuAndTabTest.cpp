// Pop-up menus, the menu bar, the tool bar and the tab control on the
// recording driver with a fixed-width font, driven through the
// environment's input.
#include <algorithm>

#include "GUITestSupport.h"
#include "zorvex/gui/CGUIContextMenu.h"
#include "zorvex/gui/CGUIMenu.h"
#include "zorvex/gui/CGUITabControl.h"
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
    freezeClock();
    core::setVirtualTime(1000);
    Env->getSkin()->setFont(Font);
    Parent = add(Rect(0, 0, 640, 480));
  }
  ~MenuTest() override
  {
    Env->getSkin()->setFont(Env->getBuiltInFont());
    Font->drop();
  }

  void move(s32 x, s32 y) { Env->postEventFromUser(mouse(x, y)); }
  void press(s32 x, s32 y) { Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_PRESSED_DOWN)); }
  void release(s32 x, s32 y) { Env->postEventFromUser(mouse(x, y, EMIE_LMOUSE_LEFT_UP)); }
  static bool send(IGUIElement* element, const SEvent& e) { return element->onEvent(e); }
  void click(s32 x, s32 y)
  {
    press(x, y);
    release(x, y);
  }
  // The callers of the GUI events of one kind that reached the parent.
  std::vector<IGUIElement*> posted(E_GUI_EVENT_TYPE kind) const
  {
    std::vector<IGUIElement*> callers;
    for (const SEvent& e : Parent->events)
      if (e.EventType == EET_GUI_EVENT && e.GUIEvent.EventType == kind)
        callers.push_back(e.GUIEvent.Caller);
    return callers;
  }
  bool isChild(const IGUIElement* e) const
  {
    const auto& c = Parent->getChildren();
    return std::find(c.begin(), c.end(), e) != c.end();
  }
  CGUIContextMenu* popUp(const Rect& r = Rect(10, 10, 20, 20))
  {
    return static_cast<CGUIContextMenu*>(Env->addContextMenu(r, Parent));
  }
  CGUIMenu* bar() { return static_cast<CGUIMenu*>(Env->addMenu(Parent)); }
  boost::intrusive_ptr<video::ITexture> texture(u32 w, u32 h, const char* name)
  {
    return Video->getTextureManager()->addTexture(core::dimension2d<u32>(w, h), name, video::EPF_R8G8B8A8, false);
  }
  std::size_t rectanglesIn(video::SColor colour) const
  {
    const auto calls = rectangles();
    return std::size_t(std::count_if(calls.begin(), calls.end(),
                                     [&](const Driver::SCall& c) { return c.Colors[0] == colour; }));
  }

  // The skin holds it until the environment goes.
  FixedFont* Font = new FixedFont();
  TestElement* Parent;
};

// ---------------------------------------------------------------------------
// Context menu

TEST_F(MenuTest, ContextMenuSizes)
{
  CGUIContextMenu* m = popUp();
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 110, 20)) << "empty: 100 x 10";
  m->addItem(L"ab", 1);
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 110, 28)) << "narrow texts: still 100 wide";
  m->addSeparator();
  EXPECT_EQ(m->getRelativePosition().getHeight(), 18 + 10) << "a separator is 10 high";
  m->addItem(L"0123456789", 2);
  EXPECT_EQ(m->getRelativePosition(), Rect(10, 10, 150, 48)) << "text width + 40";
  EXPECT_EQ(m->getItemText(1), core::stringw(L"")) ;
  EXPECT_EQ(m->getItemCommandId(1), -1);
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
  ASSERT_TRUE(Env->hasFocus(m));
  move(50, 10 + 3 + 10 + 5);
  EXPECT_EQ(m->getSelectedItem(), 1);
  const video::SColor band = Env->getSkin()->getColor(EGDC_HIGH_LIGHT);
  Env->drawAll();
  EXPECT_EQ(rectanglesIn(band), 0u) << "a separator gets no band";
  EXPECT_EQ(m->sendClick(core::position2d<s32>(50, 28)), 2u);
  release(50, 28);
  EXPECT_TRUE(isChild(m)) << "the pop-up stays open";
  EXPECT_TRUE(posted(GUI_EVENT_MENU_ITEM_SELECTED).empty());

  move(50, 15);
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
  EXPECT_EQ(sub->getRelativePosition().UpperLeftCorner, core::position2d<s32>(95, 13)) << "level with its item";

  m->grab();
  move(50, 10 + 13 + 5);
  click(50, 10 + 13 + 5);
  EXPECT_TRUE(posted(GUI_EVENT_MENU_ITEM_SELECTED).empty()) << "a click on a sub-menu item posts nothing";
  EXPECT_TRUE(isChild(m));
  EXPECT_TRUE(sub->isVisible()) << "hovering opened it";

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
  m->grab();
  click(400, 400);
  EXPECT_FALSE(isChild(m));
  // A menu without parent posts to the element it was removed from.
  m->setVisible(true);
  const core::position2d<s32> first(15, 15);
  EXPECT_TRUE(m->highlight(first, false));
  EXPECT_EQ(m->sendClick(first), 1u);
  EXPECT_EQ(posted(GUI_EVENT_MENU_ITEM_SELECTED), std::vector<IGUIElement*>{m});
  m->drop();
}

TEST_F(MenuTest, RemovingItemsAndAttachingSubMenus)
{
  CGUIContextMenu* m = popUp();
  m->addItem(L"sub", 1, true, true);
  auto* sub = static_cast<CGUIContextMenu*>(m->getSubMenu(0));
  sub->setVisible(true);
  const s32 refs = sub->getReferenceCount();
  m->removeItem(0);
  EXPECT_EQ(sub->getReferenceCount(), refs - 1);
  EXPECT_EQ(sub->getParent(), m) << "the element stays";
  EXPECT_TRUE(sub->isVisible());

  m->addItem(L"again", 2);
  m->setSubMenu(1, sub);
  EXPECT_EQ(sub->getReferenceCount(), refs - 1) << "past the end grabs nothing";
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
  EXPECT_TRUE(top->existsAttribute("Text\x02"));
  EXPECT_FALSE(top->existsAttribute("Text\x01")) << "separators write only their flag";

  IGUIElementFactory* factory = Env->getDefaultElementFactory();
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
  move(a.UpperLeftCorner.X + 30, a.UpperLeftCorner.Y + 3 + 10 + 10 + 5);
  EXPECT_TRUE(copySub->isVisible());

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

  press(5, 5);
  EXPECT_EQ(Parent->inputEvents(), 1u) << "the press passes to the parent";
  release(5, 5);
  EXPECT_TRUE(file->isVisible());
  EXPECT_EQ(file->getAbsolutePosition().UpperLeftCorner, core::position2d<s32>(0, 15));
  click(5, 5);
  EXPECT_FALSE(file->isVisible()) << "a second click closes it";

  click(5, 5);
  move(70, 5);
  EXPECT_FALSE(file->isVisible());
  EXPECT_TRUE(edit->isVisible()) << "moving to a neighbour switches";
  move(5, 5);
  ASSERT_TRUE(file->isVisible());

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
  EXPECT_EQ(first->getRelativePosition(), Rect(0, h, 640, h + menuHeight));
  EXPECT_EQ(second->getRelativePosition(), Rect(0, h + menuHeight, 640, h + 2 * menuHeight));

  const auto image = texture(16, 16, "tool");
  std::vector<Rect> placed;
  for (int i = 0; i < 3; ++i)
    placed.push_back(first->addButton(i, nullptr, nullptr, image)->getRelativePosition());
  EXPECT_EQ(placed, (std::vector<Rect>{Rect(8, 2, 32, 24), Rect(35, 2, 59, 24), Rect(62, 2, 86, 24)}));
  IGUIButton* text = first->addButton(9, L"abc");
  EXPECT_EQ(text->getRelativePosition(), Rect(89, 2, 89 + 30 + 8, menuHeight - 2)) << "sized from its text";
  EXPECT_EQ(first->addButton(10, L"d")->getRelativePosition().UpperLeftCorner.X, 89 + 38 + 3);

  Parent->setRelativePosition(Rect(0, 0, 320, 240));
  EXPECT_EQ(first->getAbsolutePosition().getWidth(), 320) << "full width after a resize";
}

TEST_F(MenuTest, ToolBarSwallowsPressesOnItsEmptyPart)
{
  IGUIToolBar* t = Env->addToolBar(Parent);
  IGUIButton* button = t->addButton(1, nullptr, nullptr, texture(16, 16, "tool"));
  press(300, 10);
  EXPECT_EQ(Parent->inputEvents(), 0u);
  release(300, 10);
  press(12, 10);
  release(12, 10);
  EXPECT_EQ(posted(GUI_EVENT_BUTTON_CLICKED), std::vector<IGUIElement*>{button}) << "a click on a button is its own";
}

TEST_F(MenuTest, TheFactoryMakesMenusAndToolBars)
{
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
  EXPECT_EQ(first->getRelativePosition(), Rect(1, h, 299, 199));

  // Tabs are 30 + 20 wide from x 22.
  click(30, 40);
  EXPECT_TRUE(posted(GUI_EVENT_TAB_CHANGED).empty()) << "the active tab";
  click(22 + 50 + 10, 40);
  EXPECT_EQ(posted(GUI_EVENT_TAB_CHANGED), std::vector<IGUIElement*>{c});
  EXPECT_EQ(c->getActiveTab(), 1);
  EXPECT_FALSE(first->isVisible());
  EXPECT_TRUE(second->isVisible());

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
  EXPECT_EQ(c->getTab(1)->getRelativePosition(), Rect(1, 1, 299, 200 - c->getTabHeight()));
  Font->drawn.clear();
  Env->drawAll();
  ASSERT_FALSE(Font->drawn.empty());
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
  EXPECT_FALSE(buttons[0]->isVisible()) << "hidden while the tabs fit";
  c->scrollRight();
  c->addTab(L"cccc");
  c->addTab(L"dddd");
  EXPECT_TRUE(buttons[0]->isVisible());
  EXPECT_TRUE(buttons[1]->isVisible());
  EXPECT_EQ(buttons.back(), c->getChildren().back()) << "drawn over the pages";

  Env->setFocus(nullptr);
  Env->getSkin()->setSize(EGDS_WINDOW_BUTTON_WIDTH, 15);
  c->setTabHeight(20);
  c->setTabVerticalAlignment(EGUIA_UPPERLEFT);
  const s32 x = 200 - 37 - 1;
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
  for (int i = 0; i < 3; ++i)
    send(c, guiEvent(buttons[1], GUI_EVENT_BUTTON_CLICKED));
  click(5, 10);
  EXPECT_EQ(c->getActiveTab(), 2) << "no further once the rest fits";

  c->setTabHeight(-5);
  EXPECT_EQ(c->getTabHeight(), 0);
  EXPECT_EQ(buttons[0]->getRelativePosition(), Rect(x, 3, x + 15, 18)) << "the buttons stay";
}

TEST_F(TabControlTest, WithoutASkinArrowsAre16Pixels)
{
  IGUISkin* skin = Env->getSkin();
  skin->grab();
  Env->setSkin(nullptr);
  CGUITabControl* c = control(Rect(0, 0, 200, 100));
  EXPECT_EQ(c->getTabHeight(), 32);
  EXPECT_EQ(c->addTab(L"none"), nullptr);
  const auto buttons = arrows(c);
  ASSERT_EQ(buttons.size(), 2u);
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
  EXPECT_EQ(copy->getActiveTab(), -1) << "no pages yet";

  auto* first = static_cast<CGUITab*>(factory->createElement("tab", copy));
  EXPECT_EQ(first->getNumber(), -1);
  first->deserializeAttributes(page, nullptr);
  EXPECT_EQ(copy->getTab(0), first);
  EXPECT_EQ(copy->getActiveTab(), 0);

  // A page whose number is taken displaces the occupant to the end.
  auto* second = static_cast<CGUITab*>(factory->createElement("tab", copy));
  page->setBool("Visible", false);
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
  attributes->drop();
  page->drop();
}

TEST_F(MenuTest, TheFactoryMakesTabs)
{
  IGUIElementFactory* factory = Env->getDefaultElementFactory();
  for (const char* name : {"tab", "tabControl"})
  {
    IGUIElement* e = factory->createElement(name, Parent);
    ASSERT_NE(e, nullptr) << name;
    EXPECT_STREQ(e->getTypeName(), name);
    EXPECT_EQ(e->getRelativePosition(), Rect(0, 0, 100, 100));
  }
}

} // namespace
} // namespace menus
