// The pop-up menu: items, separators and sub-menus, their layout,
// highlighting by the mouse, clicks, drawing and attributes.
#include "zorvex/gui/CGUIContextMenu.h"

#include <algorithm>

#include "GUIWidgetSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// The attribute methods cast a parent of either type to CGUIContextMenu, so elements reporting
// these types have to derive from it. Null gives false.
bool isMenuType(const IGUIElement* element)
{
  return element && (element->getType() == EGUIET_CONTEXT_MENU || element->getType() == EGUIET_MENU);
}

} // namespace

// The given size is provisional: when the skin has a font, recalculateSize keeps the upper left
// corner and works out the width and height from the items. Pos keeps the corner passed in, and
// that is the value saved as an attribute.
CGUIContextMenu::CGUIContextMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                                 const core::rect<s32>& rectangle, bool takeFocus, bool allowFocus)
    : IGUIContextMenu(EGUIET_CONTEXT_MENU, environment, parent, id, rectangle), Pos(rectangle.UpperLeftCorner),
      AllowFocus(allowFocus)
{
  recalculateSize();
  if (takeFocus)
    Environment->setFocus(this);
  setNotClipped(true);
}

// An item owns one reference to its sub-menu, from new in addItem or from grab in setSubMenu. It
// is given back here, when the item is removed, or when setSubMenu replaces the menu.
CGUIContextMenu::~CGUIContextMenu()
{
  for (SItem& item : Items)
    if (item.subMenu)
      item.subMenu->drop();
  if (LastFont)
    LastFont->drop();
}

// A null text makes a separator, while an empty string makes an ordinary item. A sub-menu starts
// hidden and with both focus flags off, so the focus stays with the outer menu.
u32 CGUIContextMenu::addItem(const wchar_t* text, s32 commandId, bool enabled, bool hasSubMenu, bool checked)
{
  SItem item;
  item.text = text ? text : L"";
  item.isSeparator = text == nullptr;
  item.enabled = enabled;
  item.checked = checked;
  item.commandId = commandId;
  if (hasSubMenu)
  {
    item.subMenu = new CGUIContextMenu(Environment, this, commandId, core::rect<s32>(0, 0, 100, 100), false, false);
    item.subMenu->setVisible(false);
  }
  Items.push_back(item);
  recalculateSize();
  return u32(Items.size() - 1);
}

void CGUIContextMenu::addSeparator() { addItem(nullptr, -1, true, false, false); }

const wchar_t* CGUIContextMenu::getItemText(u32 idx) const
{
  return idx < Items.size() ? Items[idx].text.c_str() : nullptr;
}

void CGUIContextMenu::setItemText(u32 idx, const wchar_t* text)
{
  if (idx >= Items.size())
    return;
  // isSeparator keeps its value, so giving text to a separator does not turn it into an ordinary
  // item.
  Items[idx].text = text ? text : L"";
  recalculateSize();
}

bool CGUIContextMenu::isItemEnabled(u32 idx) const { return idx < Items.size() && Items[idx].enabled; }

void CGUIContextMenu::setItemEnabled(u32 idx, bool enabled)
{
  if (idx < Items.size())
    Items[idx].enabled = enabled;
}

void CGUIContextMenu::setItemChecked(u32 idx, bool checked)
{
  if (idx < Items.size())
    Items[idx].checked = checked;
}

bool CGUIContextMenu::isItemChecked(u32 idx) const { return idx < Items.size() && Items[idx].checked; }

void CGUIContextMenu::removeItem(u32 idx)
{
  if (idx >= Items.size())
    return;
  if (Items[idx].subMenu)
    Items[idx].subMenu->drop();
  Items.erase(Items.begin() + idx);
  recalculateSize();
}

void CGUIContextMenu::removeAllItems()
{
  for (SItem& item : Items)
    if (item.subMenu)
      item.subMenu->drop();
  Items.clear();
  recalculateSize();
}

// An index out of range answers -1, which is also the id that addSeparator stores, so the result
// alone does not tell the two apart.
s32 CGUIContextMenu::getItemCommandId(u32 idx) const { return idx < Items.size() ? Items[idx].commandId : -1; }

void CGUIContextMenu::setItemCommandId(u32 idx, s32 id)
{
  if (idx < Items.size())
    Items[idx].commandId = id;
}

IGUIContextMenu* CGUIContextMenu::getSubMenu(u32 idx) const
{
  return idx < Items.size() ? Items[idx].subMenu : nullptr;
}

// Takes its own reference to the menu, hides it and turns its AllowFocus off, since the outer menu
// keeps the focus and passes moves and clicks down. A null menu just detaches the old one.
void CGUIContextMenu::setSubMenu(u32 index, CGUIContextMenu* menu)
{
  if (index >= Items.size())
    return;
  if (Items[index].subMenu)
    Items[index].subMenu->drop();
  Items[index].subMenu = menu;
  if (menu)
  {
    menu->setVisible(false);
    menu->grab();
    menu->AllowFocus = false;
    if (Environment->getFocus() == menu)
      Environment->setFocus(this);
  }
  recalculateSize();
}

// Stacks the items from y = 3 and fits the menu around them. A text 70 wide and 16 high followed
// by a separator gives offsets 3 and 19; y ends at 29, so the height is 34 and the width 70 + 40 =
// 110. An empty menu is 100 by 10. Without a font nothing changes. It has to run after a change to
// the texts, the number of items or the font, because drawing and hit tests read the stored
// offsets.
void CGUIContextMenu::recalculateSize()
{
  IGUISkin* skin = Environment->getSkin();
  IGUIFont* font = skin ? skin->getFont(menuFont) : nullptr;
  if (!font)
    return;

  s32 width = 100;
  s32 y = 3;
  for (SItem& item : Items)
  {
    if (item.isSeparator)
    {
      item.dim = core::dimension2d<s32>(100, 10);
    }
    else
    {
      item.dim = font->getDimension(item.text.c_str());
      item.dim.Width += 40;
      width = std::max(width, item.dim.Width);
    }
    item.offset = y;
    y += item.dim.Height;
  }
  const s32 height = std::max(y + 5, 10);

  const core::position2d<s32> corner = RelativeRect.UpperLeftCorner;
  setRelativePosition(core::rect<s32>(corner.X, corner.Y, corner.X + width, corner.Y + height));

  for (SItem& item : Items)
    if (item.subMenu)
    {
      // A sub-menu keeps its own size and sits level with its item, overlapping the right edge of
      // this menu by 5 pixels.
      const core::rect<s32> r = item.subMenu->getAbsolutePosition();
      item.subMenu->setRelativePosition(
          core::rect<s32>(width - 5, item.offset, width - 5 + r.getWidth(), item.offset + r.getHeight()));
    }
}

// Offers the point to an open sub-menu first, because that menu overlaps this one, and then tests
// its own rows. Returns true when the point lies on an item here or further down.
bool CGUIContextMenu::highlight(const core::position2d<s32>& p, bool canOpenSubMenu)
{
  s32 openItem = -1;
  for (u32 i = 0; i < Items.size(); ++i)
  {
    CGUIContextMenu* sub = Items[i].subMenu;
    if (sub && sub->isVisible())
    {
      if (sub->highlight(p, canOpenSubMenu))
      {
        Highlighted = s32(i);
        ChangeTime = core::getVirtualTime();
        return true;
      }
      // Remembers the row that leads to the open sub-menu, so that it stays highlighted while the
      // pointer is over no item.
      openItem = s32(i);
      break;
    }
  }

  for (u32 i = 0; i < Items.size(); ++i)
  {
    if (!getHRect(Items[i], AbsoluteRect).isPointInside(p))
      continue;
    Highlighted = s32(i);
    ChangeTime = core::getVirtualTime();
    // Shows the sub-menu of the item under the pointer and hides the others. That leaves at most
    // one open, so the search above can stop at the first visible one.
    for (u32 j = 0; j < Items.size(); ++j)
      if (Items[j].subMenu)
        Items[j].subMenu->setVisible(j == i && canOpenSubMenu);
    return true;
  }

  Highlighted = openItem;
  return false;
}

// Answers 0 when the point is outside the menu or nothing is highlighted, 1 when an item was
// chosen and its event sent, and 2 when the item cannot be chosen because it is disabled, a
// separator or the owner of a sub-menu. The item is taken from Highlighted and not from the point,
// so the result depends on an earlier highlight call.
u32 CGUIContextMenu::sendClick(const core::position2d<s32>& p)
{
  for (SItem& item : Items)
    if (item.subMenu && item.subMenu->isVisible())
    {
      // A 0 from the sub-menu lets this menu try the click itself; 1 or 2 settles it.
      if (const u32 answer = item.subMenu->sendClick(p))
        return answer;
      break;
    }

  if (!isPointInside(p))
    return 0;
  if (Highlighted < 0 || u32(Highlighted) >= Items.size())
    return 0;
  const SItem& item = Items[u32(Highlighted)];
  if (!item.enabled || item.isSeparator || item.subMenu)
    return 2;

  const SEvent event = makeGUIEvent(this, GUI_EVENT_MENU_ITEM_SELECTED);
  // A menu with a parent reports to it. One without falls back on EventParent, which the
  // focus-lost handler fills in before it removes the menu.
  if (Parent)
  {
    postToParent(this, event);
  }
  else if (EventParent)
  {
    SElementHold self(this);
    EventParent->onEvent(event);
  }
  return 1;
}

// An answer of 2 keeps the focus, so a click on a disabled item or on the owner of a sub-menu
// leaves the menu open. After 0 or 1 the focus is given up, and the focus-lost branch of onEvent
// removes the menu if AllowFocus is set.
void CGUIContextMenu::clickAndLetGo(const core::position2d<s32>& p)
{
  const u32 answer = sendClick(p);
  if ((answer == 0 || answer == 1) && Environment->hasFocus(this))
    Environment->removeFocus(this);
}

core::rect<s32> CGUIContextMenu::getHRect(const SItem& item, const core::rect<s32>& absolute) const
{
  return core::rect<s32>(absolute.UpperLeftCorner.X, absolute.UpperLeftCorner.Y + item.offset,
                         absolute.LowerRightCorner.X, absolute.UpperLeftCorner.Y + item.offset + item.dim.Height);
}

// Text starts 20 pixels in, which leaves a margin for the check mark. Hit tests use the full row
// from getHRect.
core::rect<s32> CGUIContextMenu::getRect(const SItem& item, const core::rect<s32>& absolute) const
{
  core::rect<s32> r = getHRect(item, absolute);
  r.UpperLeftCorner.X += 20;
  return r;
}

void CGUIContextMenu::closeAllSubMenus()
{
  for (SItem& item : Items)
    if (item.subMenu)
      item.subMenu->setVisible(false);
}

bool CGUIContextMenu::hasOpenSubMenu() const
{
  return std::any_of(Items.begin(), Items.end(),
                     [](const SItem& item) { return item.subMenu && item.subMenu->isVisible(); });
}

void CGUIContextMenu::setEventParent(IGUIElement* parent)
{
  EventParent = parent;
  for (SItem& item : Items)
    if (item.subMenu)
      item.subMenu->setEventParent(parent);
}

// Showing and hiding both start afresh with no highlight. closeAllSubMenus calls this method on
// the sub-menus in turn, so the whole branch below closes as well.
void CGUIContextMenu::setVisible(bool visible)
{
  Highlighted = -1;
  ChangeTime = core::getVirtualTime();
  closeAllSubMenus();
  IGUIElement::setVisible(visible);
}

// Tests the element's parent, so the menu does not count as inside itself, but the elements below
// it do.
bool CGUIContextMenu::isInside(const IGUIElement* element) const
{
  return element && isWithin(element->getParent(), this);
}

bool CGUIContextMenu::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_GUI_EVENT:
    if (event.GUIEvent.Caller != this)
      break;
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST)
    {
      // Focus that moves to an element below, such as a sub-menu, leaves the menu open. A menu
      // with AllowFocus off is not removed by losing the focus.
      if (isInside(event.GUIEvent.Element) || !AllowFocus)
        break;
      // The removal may release this menu; it stays alive until the
      // handler is done.
      SElementHold self(this);
      // Stored before remove() takes the menu out of its parent, and handed to the sub-menus too,
      // so that a click arriving afterwards still has a receiver.
      EventParent = Parent;
      for (SItem& item : Items)
        if (item.subMenu)
          item.subMenu->setEventParent(Parent);
      remove();
      return false;
    }
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUSED && !AllowFocus)
      return true;
    break;
  case EET_MOUSE_INPUT_EVENT: {
    const core::position2d<s32> p(event.MouseInput.X, event.MouseInput.Y);
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_PRESSED_DOWN:
      return true;
    case EMIE_LMOUSE_LEFT_UP: {
      // The click may lead to the focus-lost branch, which removes this menu, so it is held until
      // clickAndLetGo has finished.
      SElementHold self(this);
      clickAndLetGo(p);
      return true;
    }
    case EMIE_MOUSE_MOVED:
      // The menu with the focus follows the pointer and passes the point down to its open sub-menu
      // through highlight.
      if (Environment->hasFocus(this))
        highlight(p, true);
      return true;
    default:
      break;
    }
    break;
  }
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

// Holding a reference keeps the old font's address from being reused, so comparing pointers is
// enough to notice a change. draw calls this before it reads the offsets, as they are out of date
// once the font differs.
void CGUIContextMenu::followFont(IGUIFont* font)
{
  if (font == LastFont)
    return;
  if (LastFont)
    LastFont->drop();
  LastFont = font;
  if (LastFont)
    LastFont->grab();
  recalculateSize();
}

void CGUIContextMenu::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;
  IGUIFont* font = skin->getFont(menuFont);
  followFont(font);
  IGUISpriteBank* sprites = skin->getSpriteBank();

  skin->drawMenuPane(this, AbsoluteRect, nullptr);

  const core::rect<s32>& a = AbsoluteRect;
  const u32 now = core::getVirtualTime();
  for (u32 i = 0; i < Items.size(); ++i)
  {
    const SItem& item = Items[i];
    if (item.isSeparator)
    {
      // A shadow line with a light line one pixel below it forms the groove; both fit in the
      // separator's height of 10.
      core::rect<s32> line(a.UpperLeftCorner.X + 5, a.UpperLeftCorner.Y + item.offset + 3, a.LowerRightCorner.X - 5,
                           a.UpperLeftCorner.Y + item.offset + 4);
      skin->drawRectangle(this, skin->getColor(EGDC_3D_SHADOW), line, nullptr);
      line += core::position2d<s32>(0, 1);
      skin->drawRectangle(this, skin->getColor(EGDC_3D_HIGH_LIGHT), line, nullptr);
      continue;
    }

    const core::rect<s32> r = getRect(item, a);
    const bool highlighted = s32(i) == Highlighted;
    E_GUI_DEFAULT_COLOR colour = item.enabled ? EGDC_BUTTON_TEXT : EGDC_GRAY_TEXT;
    if (highlighted && item.enabled)
    {
      skin->drawRectangle(this, skin->getColor(EGDC_HIGH_LIGHT),
                          core::rect<s32>(a.UpperLeftCorner.X + 5, r.UpperLeftCorner.Y, a.LowerRightCorner.X - 5,
                                          r.LowerRightCorner.Y),
                          nullptr);
      colour = EGDC_HIGH_LIGHT_TEXT;
    }
    const video::SColor c = skin->getColor(colour);
    if (font)
      font->draw(item.text.c_str(), r, c, false, true, nullptr);

    if (!sprites)
      continue;
    // For the other items start and current time are both 0, so their sprites show no progress,
    // while the highlighted one is timed from ChangeTime.
    const u32 start = highlighted ? ChangeTime : 0;
    const u32 current = highlighted ? now : 0;
    const s32 middleY = (r.UpperLeftCorner.Y + r.LowerRightCorner.Y) / 2;
    // Both sprites are centred about 7 pixels left of an edge of the text area. With a right edge
    // of 200 the arrow sits at (400 - 15) / 2 = 192; with a left edge of 120 the check mark sits
    // at 112, inside the margin.
    if (item.subMenu)
      sprites->drawSprite(skin->getIcon(EGDI_CURSOR_RIGHT),
                          core::position2d<s32>((2 * r.LowerRightCorner.X - 15) / 2, middleY), nullptr, c, start,
                          current, highlighted, true);
    if (item.checked)
      sprites->drawSprite(skin->getIcon(EGDI_CHECK_BOX_CHECKED),
                          core::position2d<s32>((2 * r.UpperLeftCorner.X - 15) / 2, middleY), nullptr, c, start,
                          current, highlighted, true);
  }

  IGUIElement::draw();
}

void CGUIContextMenu::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addVector2di("Position", core::vector2d<s32>(Pos.X, Pos.Y));

  if (isMenuType(Parent))
  {
    const auto* parent = static_cast<const CGUIContextMenu*>(Parent);
    // If no item of the parent owns this menu, the index ends equal to the parent's item count,
    // which setSubMenu refuses when the parent is loaded with the same items.
    u32 index = 0;
    while (index < parent->Items.size() && parent->Items[index].subMenu != this)
      ++index;
    out->addInt("ParentItem", s32(index));
  }

  const u32 count = std::min(u32(Items.size()), MaxAttributeItems);
  out->addInt("ItemCount", s32(count));
  for (u32 i = 0; i < count; ++i)
  {
    const SItem& item = Items[i];
    out->addBool(itemAttributeName("IsSeparator", i).c_str(), item.isSeparator);
    if (item.isSeparator)
      continue;
    out->addStringW(itemAttributeName("Text", i).c_str(), item.text.c_str());
    out->addInt(itemAttributeName("CommandID", i).c_str(), item.commandId);
    out->addBool(itemAttributeName("Enabled", i).c_str(), item.enabled);
    out->addBool(itemAttributeName("Checked", i).c_str(), item.checked);
  }
}

void CGUIContextMenu::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  const core::vector2d<s32> pos = in->getVector2di("Position");
  Pos = core::position2d<s32>(pos.X, pos.Y);

  // A loaded sub-menu attaches itself to the item named by ParentItem, so the parent's items have
  // to exist first. A negative number becomes a huge unsigned one and is refused as out of range.
  if (isMenuType(Parent))
    static_cast<CGUIContextMenu*>(Parent)->setSubMenu(u32(in->getInt("ParentItem")), this);

  removeAllItems();
  // Each item takes at least one attribute, so a larger count is a lie.
  const s32 count = std::min(in->getInt("ItemCount"), s32(in->getAttributeCount()));
  for (s32 n = 0; n < count; ++n)
  {
    const u32 i = u32(n);
    // Items are added without sub-menus, because those attach themselves when their own attributes
    // are read. An empty text still makes an ordinary item, as the pointer passed is not null.
    if (in->getBool(itemAttributeName("IsSeparator", i).c_str()))
      addSeparator();
    else
      addItem(in->getStringW(itemAttributeName("Text", i).c_str()).c_str(),
              in->getInt(itemAttributeName("CommandID", i).c_str()),
              in->getBool(itemAttributeName("Enabled", i).c_str()), false,
              in->getBool(itemAttributeName("Checked", i).c_str()));
  }
  recalculateSize();
}

} // namespace zorvex::gui
