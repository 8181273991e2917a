// Tab pages and the tab control: pages and their adoption from saved
// files, the row of tabs with its arrow buttons, hit tests, drawing and
// attributes.
#include "zorvex/gui/CGUITabControl.h"

#include <algorithm>

#include "GUIWidgetSupport.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// Pages numbered beyond this join at the end of the list rather than
// leaving a gap of empty places up to their number.
constexpr s32 MaxTabNumber = 1024;

// Tab heights read from files are kept below this, so that the row and the
// arrows' room stay within the screen coordinates.
constexpr s32 MaxTabHeight = 1 << 16;

const video::SColor Black(255, 0, 0, 0);

} // namespace

// ---------------------------------------------------------------------------
// Tab page

CGUITab::CGUITab(s32 number, IGUIEnvironment* environment, IGUIElement* parent, const core::rect<s32>& rectangle,
                 s32 id)
    : IGUITab(EGUIET_TAB, environment, parent, id, rectangle), Number(number), BackColor(0, 0, 0, 0),
      TextColor(Black)
{
  // Black stays as the caption colour only when there is no skin.
  if (IGUISkin* skin = Environment->getSkin())
    TextColor = skin->getColor(EGDC_BUTTON_TEXT);
}

// The background goes down before the base class draws, so that it does not cover what the base
// class puts on the page.
void CGUITab::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (skin && DrawBackground)
    skin->drawRectangle(this, BackColor, AbsoluteRect, &AbsoluteClippingRect);
  IGUIElement::draw();
}

void CGUITab::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addInt("TabNumber", Number);
  out->addBool("DrawBackground", DrawBackground);
  out->addColor("BackColor", BackColor);
  out->addColor("TextColor", TextColor);
}

void CGUITab::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  // The number must be known before the page is handed to the control below, because addTab files
  // the page under it.
  setNumber(in->getInt("TabNumber"));
  setDrawBackground(in->getBool("DrawBackground"));
  setBackgroundColor(in->getColor("BackColor"));
  setTextColor(in->getColor("TextColor"));
  // A page read from a file enters its control's list here. The type test is what justifies the
  // cast.
  if (Parent && Parent->getType() == EGUIET_TAB_CONTROL)
  {
    auto* control = static_cast<CGUITabControl*>(Parent);
    control->addTab(this);
    // Visibility was restored by the base class, and a control shows one page at a time, so the
    // visible page is taken as the active one.
    if (isVisible())
      control->setActiveTab(this);
  }
}

// ---------------------------------------------------------------------------
// Tab control

CGUITabControl::CGUITabControl(IGUIEnvironment* environment, IGUIElement* parent, const core::rect<s32>& rectangle,
                               bool fillBackground, bool border, s32 id)
    : IGUITabControl(EGUIET_TAB_CONTROL, environment, parent, id, rectangle), Border(border),
      FillBackground(fillBackground)
{
  IGUISkin* skin = Environment->getSkin();
  IGUISpriteBank* sprites = nullptr;
  video::SColor colour(255, 255, 255, 255);
  if (skin)
  {
    sprites = skin->getSpriteBank();
    colour = skin->getColor(EGDC_WINDOW_SYMBOL);
    // The row is 2 higher than a skin button. This must be set before the arrows are placed at the
    // end of the constructor.
    TabHeight = skin->getSize(EGDS_BUTTON_HEIGHT) + 2;
  }

  // The rectangle is only provisional; setTabVerticalAlignment gives both arrows their real place.
  const auto makeArrow = [&](E_GUI_DEFAULT_ICON icon, const wchar_t* text) -> IGUIButton* {
    IGUIButton* button = Environment->addButton(core::rect<s32>(0, 0, 10, 10), this, -1, nullptr, nullptr);
    if (!button)
      return nullptr;
    button->setSpriteBank(sprites);
    if (skin)
    {
      button->setSprite(EGBS_BUTTON_UP, s32(skin->getIcon(icon)), colour, false);
      button->setSprite(EGBS_BUTTON_DOWN, s32(skin->getIcon(icon)), colour, false);
    }
    else
    {
      // Without a skin there are no arrow sprites.
      button->setText(text);
    }
    // Hidden until recalculateScrollBar finds that the tabs do not fit.
    button->setVisible(false);
    button->setSubElement(true);
    button->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT);
    button->setOverrideFont(Environment->getBuiltInFont());
    // The control keeps its own reference for the stored pointer and drops it in the destructor.
    button->grab();
    return button;
  };
  UpButton = makeArrow(EGDI_CURSOR_LEFT, L"<");
  DownButton = makeArrow(EGDI_CURSOR_RIGHT, L">");

  // Must come after both arrows exist, since it places them and works out the width reserved for
  // them.
  setTabVerticalAlignment(EGUIA_UPPERLEFT);
}

// The list holds one reference to each page: the one from creation, or the one grabbed on
// adoption. Null entries are places left open by adopted page numbers.
CGUITabControl::~CGUITabControl()
{
  for (CGUITab* tab : Tabs)
    if (tab)
      tab->drop();
  if (UpButton)
    UpButton->drop();
  if (DownButton)
    DownButton->drop();
}

IGUITab* CGUITabControl::addTab(const wchar_t* caption, s32 id)
{
  if (!Environment->getSkin())
    return nullptr;
  const s32 w = AbsoluteRect.getWidth();
  const s32 h = AbsoluteRect.getHeight();
  // The page leaves the row of tabs free. In a control of 200 by 100 with a TabHeight of 22 it is
  // (1, 22, 199, 99) under the row, or (1, 1, 199, 78) above it.
  const core::rect<s32> r = onTop() ? core::rect<s32>(1, TabHeight, w - 1, h - 1)
                                    : core::rect<s32>(1, 1, w - 1, h - TabHeight);
  auto* tab = new CGUITab(s32(Tabs.size()), Environment, this, r, id);
  tab->setText(caption);
  tab->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  tab->setVisible(false);
  Tabs.push_back(tab);
  if (ActiveTab == -1)
  {
    ActiveTab = 0;
    tab->setVisible(true);
  }
  recalculateScrollBar();
  return tab;
}

// Adopts an existing page at the place given by its number, so pages may arrive in any order. A
// page already in the list is ignored, which avoids a second reference.
void CGUITabControl::addTab(CGUITab* tab)
{
  if (!tab || std::find(Tabs.begin(), Tabs.end(), tab) != Tabs.end())
    return;
  tab->grab();
  if (tab->getNumber() < 0 || tab->getNumber() > MaxTabNumber)
    tab->setNumber(s32(Tabs.size()));
  const u32 number = u32(tab->getNumber());
  // Places in between stay null until their pages arrive: page 3 in an empty list makes four
  // places, the first three empty. Code that walks Tabs must therefore allow for null.
  if (number >= Tabs.size())
    Tabs.resize(number + 1, nullptr);
  // The newcomer gets the place it asked for and the former occupant moves to the end with a new
  // number. If A sits alone at 0 and B arrives with number 0, B takes 0 and A becomes 1.
  if (CGUITab* occupant = Tabs[number])
  {
    Tabs.push_back(occupant);
    occupant->setNumber(s32(Tabs.size() - 1));
  }
  Tabs[number] = tab;

  if (ActiveTab == -1)
    ActiveTab = s32(number);
  // The index does not change here, so no event is sent; the call only shows this page and hides
  // the others.
  if (s32(number) == ActiveTab)
    setActiveTab(ActiveTab);
}

// The cast turns a negative index into a very large one, so a single comparison covers both ends.
// An empty place also gives null.
IGUITab* CGUITabControl::getTab(s32 index) const { return u32(index) < Tabs.size() ? Tabs[u32(index)] : nullptr; }

bool CGUITabControl::setActiveTab(s32 index)
{
  if (u32(index) >= Tabs.size())
    return false;
  const s32 old = ActiveTab;
  ActiveTab = index;
  // Done even when the index stays the same, because addTab uses that to bring the pages'
  // visibility up to date.
  for (u32 i = 0; i < Tabs.size(); ++i)
    if (Tabs[i])
      Tabs[i]->setVisible(s32(i) == ActiveTab);
  // Sent after the pages are switched, so a listener already sees the new state. Choosing the
  // active page again sends nothing.
  if (old != index)
    postToParent(this, makeGUIEvent(this, GUI_EVENT_TAB_CHANGED));
  return true;
}

bool CGUITabControl::setActiveTab(IGUIElement* tab)
{
  for (u32 i = 0; i < Tabs.size(); ++i)
    if (Tabs[i] == tab)
      return setActiveTab(s32(i));
  return false;
}

void CGUITabControl::setTabHeight(s32 height)
{
  // A negative height becomes 0. The reserved width set next holds until setTabVerticalAlignment
  // replaces it with one based on the arrow size.
  TabHeight = std::max(height, 0);
  ScrollControlWidth = 2 * TabHeight;
  recalculateScrollBar();
}

void CGUITabControl::setTabExtraWidth(s32 extraWidth)
{
  TabExtraWidth = std::max(extraWidth, 0);
  recalculateScrollBar();
}

void CGUITabControl::setTabVerticalAlignment(E_GUI_ALIGNMENT alignment)
{
  VerticalAlignment = alignment;
  IGUISkin* skin = Environment->getSkin();
  // The arrows are squares no higher than the row.
  const s32 s = skin ? std::min(skin->getSize(EGDS_WINDOW_BUTTON_WIDTH), TabHeight) : 16;
  // Room for two arrows, the pixel between them and a margin. With s = 15 this is 37, so in a
  // control 200 wide x is 162, the left arrow covers 162 to 177 and the right one 178 to 193.
  ScrollControlWidth = s32(f32(s) * 2.5f);
  const s32 x = RelativeRect.getWidth() - ScrollControlWidth - 1;
  s32 y;
  E_GUI_ALIGNMENT top;
  if (onTop())
  {
    // Centres the arrow in the row: a TabHeight of 22 and s = 15 give 11 - 7 = 4.
    y = TabHeight / 2 - s / 2;
    top = EGUIA_UPPERLEFT;
  }
  else
  {
    y = RelativeRect.getHeight() - TabHeight / 2 - s / 2;
    top = EGUIA_LOWERRIGHT;
  }
  if (UpButton)
  {
    // Both sides are tied to the control's right edge, and top and bottom to the edge where the
    // row lies, so the arrows stay in their corner when the control is resized.
    UpButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, top, top);
    UpButton->setRelativePosition(core::rect<s32>(x, y, x + s, y + s));
  }
  if (DownButton)
  {
    DownButton->setAlignment(EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, top, top);
    DownButton->setRelativePosition(core::rect<s32>(x + s + 1, y, x + 2 * s + 1, y + s));
  }
  recalculateScrollBar();
}

// needScrollControl, selectTab and draw all measure tabs here, which keeps the clickable areas and
// the drawn tabs the same. The font must not be null. An empty place is measured with an empty
// caption.
s32 CGUITabControl::tabWidth(const IGUIFont* font, u32 index) const
{
  const CGUITab* tab = Tabs[index];
  return font->getDimension(tab ? tab->getText() : L"").Width + TabExtraWidth;
}

// Adds up the tabs from startIndex and reports whether one ends beyond the limit. In a control
// from 0 to 200 three tabs of 80 end at 82, 162 and 242, so the third does not fit. With
// withScrollControl set, the arrows' room is taken off the limit first.
bool CGUITabControl::needScrollControl(s32 startIndex, bool withScrollControl)
{
  if (startIndex >= s32(Tabs.size()))
    startIndex -= 1;
  IGUISkin* skin = Environment->getSkin();
  IGUIFont* font = skin ? skin->getFont() : nullptr;
  if (!font || Tabs.empty())
    return false;
  const s32 limit = AbsoluteRect.LowerRightCorner.X - (withScrollControl ? ScrollControlWidth : 0);
  s32 pos = AbsoluteRect.UpperLeftCorner.X + 2;
  for (u32 i = u32(std::max(startIndex, 0)); i < Tabs.size(); ++i)
  {
    pos += tabWidth(font, i);
    if (pos > limit)
      return true;
  }
  return false;
}

void CGUITabControl::recalculateScrollBar()
{
  // Once the row has been scrolled the arrows stay, even if the tabs would fit, since otherwise
  // there would be no way back to the first ones.
  ScrollControl = needScrollControl(0, false) || CurrentScrollTabIndex > 0;
  for (IGUIButton* button : {UpButton, DownButton})
    if (button)
    {
      button->setVisible(ScrollControl);
      // Pages are children too, and one added later would otherwise lie over the arrows.
      bringToFront(button);
    }
}

void CGUITabControl::scrollLeft()
{
  if (CurrentScrollTabIndex > 0)
    --CurrentScrollTabIndex;
  recalculateScrollBar();
}

void CGUITabControl::scrollRight()
{
  // Scrolling stops as soon as the remaining tabs fit beside the arrows. With three tabs of 80 in
  // a width of 200 and 37 reserved, the limit is 163: from index 0 the tabs reach 242, so it moves
  // to 1, where they end at 162 and it stays.
  if (CurrentScrollTabIndex < s32(Tabs.size()) - 1 && needScrollControl(CurrentScrollTabIndex, true))
    ++CurrentScrollTabIndex;
  recalculateScrollBar();
}

void CGUITabControl::updateAbsolutePosition()
{
  // The base class must run first, because the check for arrows measures against the new
  // AbsoluteRect.
  IGUIElement::updateAbsolutePosition();
  recalculateScrollBar();
}

// Takes the page out of the list and gives back the list's reference before the base class removes
// the child. Other children, such as buttons, leave the list as it was.
void CGUITabControl::removeChild(IGUIElement* child)
{
  bool removed = false;
  for (auto it = Tabs.begin(); it != Tabs.end();)
  {
    if (*it == child)
    {
      (*it)->drop();
      it = Tabs.erase(it);
      removed = true;
    }
    else
    {
      ++it;
    }
  }
  // Erasing moved the later pages down, so their numbers are matched to their places again.
  if (removed)
    for (u32 i = 0; i < Tabs.size(); ++i)
      if (Tabs[i])
        Tabs[i]->setNumber(s32(i));
  IGUIElement::removeChild(child);
  recalculateScrollBar();
}

// Repeats the walk of draw, from the same first tab and with the same widths, to find the tab
// under a point. A change to one of the two walks must be made in the other as well.
bool CGUITabControl::selectTab(core::position2d<s32> p)
{
  IGUISkin* skin = Environment->getSkin();
  IGUIFont* font = skin ? skin->getFont() : nullptr;
  if (!font)
    return false;
  core::rect<s32> frame = AbsoluteRect;
  if (onTop())
  {
    frame.UpperLeftCorner.Y = AbsoluteRect.UpperLeftCorner.Y + 2;
    frame.LowerRightCorner.Y = frame.UpperLeftCorner.Y + TabHeight;
  }
  else
  {
    frame.UpperLeftCorner.Y = AbsoluteRect.LowerRightCorner.Y - TabHeight;
  }
  if (!frame.isPointInside(p))
    return false;

  s32 pos = AbsoluteRect.UpperLeftCorner.X + 2;
  for (u32 i = u32(std::max(CurrentScrollTabIndex, 0)); i < Tabs.size(); ++i)
  {
    const s32 w = tabWidth(font, i);
    // Tabs from here on start beyond the right edge and are not drawn, so they cannot be hit.
    if (ScrollControl && pos > AbsoluteRect.LowerRightCorner.X)
      return false;
    // Both ends count, so a point on a shared edge goes to the left tab: with tabs of 80 starting
    // at 2, x = 82 selects the first.
    if (p.X >= pos && p.X <= pos + w)
    {
      setActiveTab(s32(i));
      return true;
    }
    pos += w;
  }
  return false;
}

bool CGUITabControl::onEvent(const SEvent& event)
{
  if (isEnabled())
  {
    if (event.EventType == EET_GUI_EVENT && event.GUIEvent.EventType == GUI_EVENT_BUTTON_CLICKED)
    {
      // The arrows are children of this control and their clicks arrive here as events. Returning
      // true keeps them from going on to the base class.
      if (event.GUIEvent.Caller == UpButton)
      {
        scrollLeft();
        return true;
      }
      if (event.GUIEvent.Caller == DownButton)
      {
        scrollRight();
        return true;
      }
    }
    else if (event.EventType == EET_MOUSE_INPUT_EVENT)
    {
      // The press is consumed without effect; the tab is chosen when the button is released over
      // it.
      if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
        return true;
      if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP &&
          selectTab(core::position2d<s32>(event.MouseInput.X, event.MouseInput.Y)))
        return true;
    }
  }
  return IGUIElement::onEvent(event);
}

void CGUITabControl::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;
  IGUIFont* font = skin->getFont();
  video::IVideoDriver* driver = Environment->getVideoDriver();
  const core::rect<s32>& a = AbsoluteRect;
  const core::rect<s32>* clip = &AbsoluteClippingRect;

  if (Tabs.empty() && driver)
    driver->draw2DRectangle(skin->getColor(EGDC_3D_HIGH_LIGHT), a, clip);
  if (!font)
    return;

  // The strip that holds the tabs. Only its left and right sides change in the loop below; the top
  // and bottom are used again for the lines.
  core::rect<s32> row = a;
  if (onTop())
  {
    row.UpperLeftCorner.Y = a.UpperLeftCorner.Y + 2;
    row.LowerRightCorner.Y = row.UpperLeftCorner.Y + TabHeight;
  }
  else
  {
    row.UpperLeftCorner.Y = a.LowerRightCorner.Y - TabHeight - 1;
    row.LowerRightCorner.Y = a.LowerRightCorner.Y - 2;
  }

  // Captions are centred both ways. An empty place has no page and so no text.
  const auto caption = [&](const CGUITab* tab, const core::rect<s32>& r) {
    if (tab)
      font->draw(tab->getText(), r, tab->getTextColor(), true, true, clip);
  };

  // The active tab is only remembered in the loop and drawn after it, because its rectangle is 2
  // wider on both sides and must lie over its neighbours.
  s32 activeLeft = 0;
  s32 activeRight = 0;
  const CGUITab* active = nullptr;
  s32 pos = a.UpperLeftCorner.X + 2;
  for (u32 i = u32(std::max(CurrentScrollTabIndex, 0)); i < Tabs.size(); ++i)
  {
    const s32 w = tabWidth(font, i);
    if (ScrollControl && pos > a.LowerRightCorner.X)
      break;
    row.UpperLeftCorner.X = pos;
    row.LowerRightCorner.X = pos + w;
    if (s32(i) == ActiveTab)
    {
      activeLeft = pos;
      activeRight = pos + w;
      active = Tabs[i];
    }
    else
    {
      skin->drawTabButton(this, false, row, clip, VerticalAlignment);
      caption(Tabs[i], row);
    }
    pos += w;
  }

  // A line is drawn as a filled rectangle one unit thick, and is left out when there is no driver.
  const auto line = [&](s32 x1, s32 y1, s32 x2, s32 y2, E_GUI_DEFAULT_COLOR colour) {
    if (driver)
      driver->draw2DRectangle(skin->getColor(colour), core::rect<s32>(x1, y1, x2, y2), clip);
  };
  // active stays null when the active tab is scrolled out of view or there is none; the line then
  // runs along the whole row.
  if (active && activeLeft != 0 && activeRight != 0)
  {
    if (onTop())
    {
      const core::rect<s32> r(activeLeft - 2, row.UpperLeftCorner.Y - 2, activeRight + 2, row.LowerRightCorner.Y);
      skin->drawTabButton(this, true, r, clip, EGUIA_UPPERLEFT);
      caption(active, r);
      // The two lines stop at the sides of the active tab, so it looks open towards its page.
      line(a.UpperLeftCorner.X, row.LowerRightCorner.Y - 1, activeLeft - 1, row.LowerRightCorner.Y,
           EGDC_3D_HIGH_LIGHT);
      line(activeRight, row.LowerRightCorner.Y - 1, a.LowerRightCorner.X, row.LowerRightCorner.Y,
           EGDC_3D_HIGH_LIGHT);
    }
    else
    {
      // The row lies below the page here, so the active tab is extended downwards instead of up,
      // and the line along the page uses the dark shadow colour.
      const core::rect<s32> r(activeLeft - 2, row.UpperLeftCorner.Y, activeRight + 2, row.LowerRightCorner.Y + 2);
      skin->drawTabButton(this, true, r, clip, VerticalAlignment);
      caption(active, r);
      line(a.UpperLeftCorner.X, row.UpperLeftCorner.Y - 1, activeLeft - 1, row.UpperLeftCorner.Y,
           EGDC_3D_DARK_SHADOW);
      line(activeRight, row.UpperLeftCorner.Y - 1, a.LowerRightCorner.X, row.UpperLeftCorner.Y,
           EGDC_3D_DARK_SHADOW);
    }
  }
  else if (onTop())
  {
    line(a.UpperLeftCorner.X, row.LowerRightCorner.Y - 1, a.LowerRightCorner.X, row.LowerRightCorner.Y,
         EGDC_3D_HIGH_LIGHT);
  }
  else
  {
    line(a.UpperLeftCorner.X, row.UpperLeftCorner.Y - 1, a.LowerRightCorner.X, row.UpperLeftCorner.Y,
         EGDC_3D_DARK_SHADOW);
  }

  // The body comes after the tabs, and the base class draws last so that nothing here covers the
  // children.
  skin->drawTabBody(this, Border, FillBackground, a, clip, TabHeight, VerticalAlignment);
  IGUIElement::draw();
}

void CGUITabControl::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addInt("ActiveTab", ActiveTab);
  out->addBool("Border", Border);
  out->addBool("FillBackground", FillBackground);
  out->addInt("TabHeight", TabHeight);
  out->addEnum("TabVerticalAlignment", VerticalAlignment, GUIAlignmentNames);
}

void CGUITabControl::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  Border = in->getBool("Border");
  FillBackground = in->getBool("FillBackground");
  // Forgets the earlier choice, so that the first page adopted from now on becomes the active one.
  ActiveTab = -1;
  setTabHeight(std::min(in->getInt("TabHeight"), MaxTabHeight));
  IGUIElement::deserializeAttributes(in, options);
  // If the pages are not there yet this returns false and changes nothing; pages that arrive later
  // settle the choice through addTab and their own visibility.
  setActiveTab(in->getInt("ActiveTab"));
  // Left to the end because it places the arrows from the restored size and TabHeight, and
  // replaces the reserved width that setTabHeight put in.
  setTabVerticalAlignment(
      static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("TabVerticalAlignment", GUIAlignmentNames)));
}

} // namespace zorvex::gui
