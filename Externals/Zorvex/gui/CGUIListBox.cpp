// The list box: items, selection by mouse, keys and type-ahead, its
// scroll bar, drawing and attributes.
#include "zorvex/gui/CGUIListBox.h"

#include <algorithm>
#include <cwctype>

#include "GUIWidgetSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIScrollBar.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// Scroll bar width while the environment has no skin.
constexpr s32 DefaultScrollBarSize = 14;

// Indexed by the colour kind, so the order must follow the enumeration: text, highlighted text,
// icon, highlighted icon.
constexpr E_GUI_DEFAULT_COLOR SkinItemColors[LISTBOX_COLOR_COUNT] = {EGDC_BUTTON_TEXT, EGDC_HIGH_LIGHT_TEXT, EGDC_ICON,
                                                                     EGDC_ICON_HIGH_LIGHT};

// The kind is used directly as an array index, and an enumeration can hold a value outside its
// names through a cast.
bool validKind(E_GUI_LISTBOX_COLOR kind) { return kind >= 0 && kind < LISTBOX_COLOR_COUNT; }

// Type-ahead matches ignore letter case.
bool startsWith(const core::stringw& text, const core::stringw& prefix)
{
  // Makes the indexing below valid; an empty prefix matches every text.
  if (text.size() < prefix.size())
    return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::towlower(wint_t(text[i])) != std::towlower(wint_t(prefix[i])))
      return false;
  return true;
}

} // namespace

// Saving and loading both take their names from here, so they cannot drift apart. An unknown kind
// returns false and leaves both pointers as they were.
bool CGUIListBox::getColorAttributeNames(s32 kind, const char*& useName, const char*& colorName)
{
  switch (kind)
  {
  case LISTBOX_COLOR_TEXT:
    useName = "UseColText";
    colorName = "ColText";
    return true;
  case LISTBOX_COLOR_TEXT_HIGHLIGHT:
    useName = "UseColTextHl";
    colorName = "ColTextHl";
    return true;
  case LISTBOX_COLOR_ICON:
    useName = "UseColIcon";
    colorName = "ColIcon";
    return true;
  case LISTBOX_COLOR_ICON_HIGHLIGHT:
    useName = "UseColIconHl";
    colorName = "ColIconHl";
    return true;
  default:
    return false;
  }
}

CGUIListBox::CGUIListBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                         const core::rect<s32>& rectangle, bool clip, bool drawBack, bool moveOverSelect)
    : IGUIListBox(EGUIET_LIST_BOX, environment, parent, id, rectangle), DrawBack(drawBack),
      MoveOverSelect(moveOverSelect)
{
  IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
  const s32 s = skin ? skin->getSize(EGDS_SCROLLBAR_SIZE) : DefaultScrollBarSize;
  const s32 w = rectangle.getWidth();
  const s32 h = rectangle.getHeight();
  // The bar is a strip along the right edge: a box 200 wide with a bar size of 14 puts it from 186
  // to 200.
  auto* bar = new CGUIScrollBar(false, Environment, this, 0, core::rect<s32>(w - s, 0, w, h), !clip);
  ScrollBar = bar; // keeps the creator's reference
  // These anchors hold the bar to the right edge and stretch it with the height of the box.
  makeSubControl(ScrollBar, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  // updateRowHeight() shows the bar once the items are taller than the box.
  ScrollBar->setVisible(false);
  ScrollBar->setValue(0);

  setNotClipped(!clip);
  setTabStop(true);
  setTabOrder(-1);
  // Comes after the bar is set up, because it leads to updateRowHeight(), which fetches the font
  // and sets the scroll range.
  updateAbsolutePosition();
}

CGUIListBox::~CGUIListBox()
{
  if (ScrollBar)
    ScrollBar->drop();
  if (Font)
    Font->drop();
  if (SpriteBank)
    SpriteBank->drop();
}

const wchar_t* CGUIListBox::getItemText(u32 index) const
{
  return index < Items.size() ? Items[index].text.c_str() : nullptr;
}

// Returns the index of the new item. Null text is stored as empty.
u32 CGUIListBox::addItem(const wchar_t* text, s32 icon)
{
  ListItem item;
  item.text = text ? text : L"";
  item.icon = icon;
  Items.push_back(item);
  // The number of items changed, so the content height and the scroll range must be worked out
  // again.
  updateRowHeight();
  widenIconColumn(icon);
  return u32(Items.size() - 1);
}

// The selection stays with its item: with 5 selected, removing 2 makes it 4, and removing 5 itself
// leaves -1. No event is posted.
void CGUIListBox::removeItem(u32 index)
{
  if (index >= Items.size())
    return;
  if (Selected == s32(index))
    Selected = -1;
  else if (Selected > s32(index))
  {
    --Selected;
    SelectionTime = core::getVirtualTime();
  }
  Items.erase(Items.begin() + std::ptrdiff_t(index));
  updateRowHeight();
}

s32 CGUIListBox::getItemIcon(u32 index) const { return index < Items.size() ? Items[index].icon : -1; }

void CGUIListBox::setSpriteBank(IGUISpriteBank* bank)
{
  // The new bank is grabbed before the old one is dropped, so setting the same bank again cannot
  // free it in between.
  if (bank)
    bank->grab();
  if (SpriteBank)
    SpriteBank->drop();
  SpriteBank = bank;
}

// The only place where the icon column gets narrower; removing or replacing items leaves its
// width.
void CGUIListBox::clear()
{
  Items.clear();
  IconColumnWidth = 0;
  Selected = -1;
  ScrollBar->setValue(0);
  updateRowHeight();
}

// An index out of range clears the selection. The new time restarts the selected icon's animation
// and the 500 ms that selectAtY() checks. No event is posted.
void CGUIListBox::setSelected(s32 index)
{
  Selected = index >= 0 && index < s32(Items.size()) ? index : -1;
  SelectionTime = core::getVirtualTime();
  scrollToSelection();
}

void CGUIListBox::setItemColor(u32 index, video::SColor color)
{
  if (index >= Items.size())
    return;
  // Sets every kind of colour at once; the overload below sets a single one.
  for (auto& o : Items[index].colorOverrides)
  {
    o.use = true;
    o.color = color;
  }
}

void CGUIListBox::setItemColor(u32 index, E_GUI_LISTBOX_COLOR kind, video::SColor color)
{
  if (index >= Items.size() || !validKind(kind))
    return;
  Items[index].colorOverrides[kind].use = true;
  Items[index].colorOverrides[kind].color = color;
}

void CGUIListBox::resetItemColor(u32 index)
{
  if (index >= Items.size())
    return;
  // Only the flag is cleared. The colour stays stored, and getItemColor() still returns it.
  for (auto& o : Items[index].colorOverrides)
    o.use = false;
}

void CGUIListBox::resetItemColor(u32 index, E_GUI_LISTBOX_COLOR kind)
{
  if (index < Items.size() && validKind(kind))
    Items[index].colorOverrides[kind].use = false;
}

bool CGUIListBox::hasItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) const
{
  return index < Items.size() && validKind(kind) && Items[index].colorOverrides[kind].use;
}

// Gives the stored colour whether or not it is in use; hasItemColor() tells which. A bad index or
// kind gives a default colour.
video::SColor CGUIListBox::getItemColor(u32 index, E_GUI_LISTBOX_COLOR kind) const
{
  if (index >= Items.size() || !validKind(kind))
    return video::SColor();
  return Items[index].colorOverrides[kind].color;
}

video::SColor CGUIListBox::getSkinItemColor(E_GUI_LISTBOX_COLOR kind) const
{
  IGUISkin* skin = Environment->getSkin();
  if (!skin || !validKind(kind))
    return video::SColor();
  return skin->getColor(SkinItemColors[kind]);
}

// The colour to draw with: the item's own if set, otherwise the skin's. The kind is not checked
// here, so callers must pass a valid one.
video::SColor CGUIListBox::itemColor(const ListItem& item, E_GUI_LISTBOX_COLOR kind) const
{
  return item.colorOverrides[kind].use ? item.colorOverrides[kind].color : getSkinItemColor(kind);
}

void CGUIListBox::setItem(u32 index, const wchar_t* text, s32 icon)
{
  if (index >= Items.size())
    return;
  Items[index].text = text ? text : L"";
  Items[index].icon = icon;
  updateRowHeight();
  widenIconColumn(icon);
}

// Returns the index actually used: 10 in a list of three items gives 3.
s32 CGUIListBox::insertItem(u32 index, const wchar_t* text, s32 icon)
{
  ListItem item;
  item.text = text ? text : L"";
  item.icon = icon;
  // Past the end the item is appended.
  const u32 at = std::min(index, u32(Items.size()));
  Items.insert(Items.begin() + std::ptrdiff_t(at), item);
  updateRowHeight();
  widenIconColumn(icon);
  return s32(at);
}

void CGUIListBox::swapItems(u32 index1, u32 index2)
{
  if (index1 >= Items.size() || index2 >= Items.size())
    return;
  // Text, icon and colours move together. Selected is a row number and is not changed.
  std::swap(Items[index1], Items[index2]);
}

void CGUIListBox::updateAbsolutePosition()
{
  IGUIElement::updateAbsolutePosition();
  // The height of the box may have changed, and the scroll range depends on it.
  updateRowHeight();
}

// Keeps the font, row height, content height and scroll bar in step; runs after each change of the
// items and at each draw of a visible list.
void CGUIListBox::updateRowHeight()
{
  IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
  IGUIFont* font = skin ? skin->getFont(defaultFont) : nullptr;
  // The font is measured again only when the skin hands out a different one. The list holds a
  // reference to the font it measured, so the pointer stays valid for this comparison and for
  // draw().
  if (font != Font)
  {
    if (Font)
      Font->drop();
    Font = font;
    if (Font)
      Font->grab();
    // Four pixels are added to the text height: a font 16 high gives rows of 20. Without a font
    // the row height is 0, which code that divides by it must test.
    RowHeight = Font ? Font->getDimension(L"A").Height + 4 : 0;
  }
  ContentHeight = RowHeight * s32(Items.size());
  if (!ScrollBar)
    return;
  const s32 boxHeight = AbsoluteRect.getHeight();
  // With 30 rows of 20 and a box 200 high, the content is 600, the maximum 400, and the bar is
  // shown.
  ScrollBar->setMax(ContentHeight - boxHeight);
  ScrollBar->setVisible(ContentHeight > boxHeight);
}

// Follows the icon to its first frame and that frame's rectangle; a bad index on the way leaves
// the width alone. Without a bank nothing is measured, so the bank should be set before the items
// are added.
void CGUIListBox::widenIconColumn(s32 icon)
{
  if (!SpriteBank || icon < 0 || u32(icon) >= SpriteBank->getSprites().size())
    return;
  const SGUISprite& sprite = SpriteBank->getSprites()[std::size_t(icon)];
  if (sprite.frames.empty())
    return;
  const u32 rectIndex = sprite.frames[0].rectangleIndex;
  if (rectIndex >= SpriteBank->getRectangles().size())
    return;
  IconColumnWidth = std::max(IconColumnWidth, SpriteBank->getRectangles()[rectIndex].getWidth());
}

// Scrolls just far enough to bring the selected row into the box. With rows of 20, a box of 100
// and no scroll, row 7 starts at 140, so the bar goes to 60 and the row ends at the lower edge.
// Going back to row 1 gives y = -40 and moves the bar to 20.
void CGUIListBox::scrollToSelection()
{
  if (!AutoScroll)
    return;
  const s32 boxHeight = AbsoluteRect.getHeight();
  // Without a selection, the position just past the last row is used, which scrolls towards the
  // end.
  const s32 y = (Selected < 0 ? ContentHeight : Selected * RowHeight) - ScrollBar->getValue();
  if (y < 0)
    ScrollBar->setValue(ScrollBar->getValue() + y);
  else if (y > boxHeight - RowHeight)
    ScrollBar->setValue(ScrollBar->getValue() + y - boxHeight + RowHeight);
}

void CGUIListBox::postEvent(E_GUI_EVENT_TYPE kind) { postToParent(this, makeGUIEvent(this, kind)); }

// Turns a screen y into a row. Hovering selects without an event; a click posts one even if the
// row stays the same.
void CGUIListBox::selectAtY(s32 y, bool onlyHover)
{
  const u32 now = core::getVirtualTime();
  const s32 old = Selected;
  // The 1 is the upper border. With the box at 50, scroll 30 and rows of 20, y 91 gives 70 / 20 =
  // row 3. Without a row height the selection stays.
  if (RowHeight != 0)
    Selected = (y - AbsoluteRect.UpperLeftCorner.Y - 1 + ScrollBar->getValue()) / RowHeight;
  // The order of the two limits matters: an empty list first gets 0 and then -1, which means no
  // selection.
  if (Selected < 0)
    Selected = 0;
  if (Selected >= s32(Items.size()))
    Selected = s32(Items.size()) - 1;
  scrollToSelection();
  // The same row within 500 ms of the last selection counts as selected again; otherwise the event
  // reports a change.
  if (!onlyHover)
    postEvent(Selected == old && now < SelectionTime + 500 ? GUI_EVENT_LIST_BOX_SELECTED_AGAIN
                                                           : GUI_EVENT_LIST_BOX_CHANGED);
  // Set last, because the test above needs the previous time.
  SelectionTime = now;
}

void CGUIListBox::typeAhead(wchar_t c)
{
  const u32 now = core::getVirtualTime();
  // A pause of 500 ms starts a new search text. Repeating a single letter leaves the text at that
  // one letter, so each press moves on to the next item that begins with it instead of looking for
  // "bb".
  if (now - TypeAheadTime >= 500)
    TypeAheadText = core::stringw(1, c);
  else if (!(TypeAheadText.size() == 1 && TypeAheadText[0] == c))
    TypeAheadText += c;
  TypeAheadTime = now;

  const s32 old = Selected;
  // While a longer text is being typed, an item that still matches keeps the selection.
  if (Selected >= 0 && TypeAheadText.size() >= 2 && startsWith(Items[std::size_t(Selected)].text, TypeAheadText))
    return;
  s32 found = -1;
  // The search begins after the selection and then wraps round to the start, up to and including
  // the old item. Without a selection this first loop already covers the whole list.
  for (s32 i = Selected + 1; i < s32(Items.size()) && found < 0; ++i)
    if (startsWith(Items[std::size_t(i)].text, TypeAheadText))
      found = i;
  if (found < 0 && Selected >= 0)
    for (s32 i = 0; i <= old && found < 0; ++i)
      if (startsWith(Items[std::size_t(i)].text, TypeAheadText))
        found = i;
  if (found < 0)
    return;
  if (found != old)
  {
    // Set before the event is posted, so a handler that asks for the selection gets the new item.
    Selected = found;
    if (!MouseSelecting && !MoveOverSelect)
      postEvent(GUI_EVENT_LIST_BOX_CHANGED);
  }
  // Scrolls and renews the time. It also checks the index again, which matters if the handler has
  // shortened the list.
  setSelected(found);
}

bool CGUIListBox::onEvent(const SEvent& event)
{
  // A parent may remove the list while it handles a posted event (the combo
  // box closes its list so); the list lives until this handler returns.
  SElementHold self(this);
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_MOUSE_INPUT_EVENT: {
    const core::position2d<s32> point(event.MouseInput.X, event.MouseInput.Y);
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_PRESSED_DOWN:
      // Pressing only begins the selection; the row is chosen and reported on release.
      MouseSelecting = true;
      return true;
    case EMIE_LMOUSE_LEFT_UP:
      MouseSelecting = false;
      // A release outside the list ends the dragging without a choice.
      if (isPointInside(point))
        selectAtY(point.Y, false);
      return true;
    case EMIE_MOUSE_MOVED:
      // Dragging and hovering move the selection silently.
      if ((MouseSelecting || MoveOverSelect) && isPointInside(point))
      {
        selectAtY(point.Y, true);
        return true;
      }
      break;
    case EMIE_MOUSE_WHEEL:
      // A positive wheel step lowers the scroll value by 10, towards the first items.
      ScrollBar->setValue(ScrollBar->getValue() + s32(event.MouseInput.Wheel) * -10);
      return true;
    default:
      break;
    }
    break;
  }
  case EET_KEY_INPUT_EVENT: {
    const SEvent::SKeyInput& input = event.KeyInput;
    if (!input.PressedDown)
    {
      // Return and space confirm the selection when released, not when pressed.
      if (input.Key == KeyReturn || input.Key == KeySpace)
      {
        postEvent(GUI_EVENT_LIST_BOX_SELECTED_AGAIN);
        return true;
      }
      break;
    }
    const s32 old = Selected;
    // Without a row height a page is one row.
    const s32 page = RowHeight != 0 ? AbsoluteRect.getHeight() / RowHeight : 1;
    const s32 count = s32(Items.size());
    s32 index;
    switch (input.Key)
    {
    case KeyPageUp:
      index = old - page;
      break;
    case KeyPageDown:
      index = old + page;
      break;
    case KeyEnd:
      index = count - 1;
      break;
    case KeyHome:
      index = 0;
      break;
    case KeyUp:
      index = old - 1;
      break;
    case KeyDown:
      index = old + 1;
      break;
    default:
      // Keys without a character go to the base class; the others feed the type-ahead.
      if (input.Char == 0)
        return IGUIElement::onEvent(event);
      typeAhead(input.Char);
      return true;
    }
    // Limits the row to the list, so a page past either end stops at the last or first item. Down
    // without a selection goes from -1 to 0. An empty list has no row to select.
    if (count == 0)
      index = -1;
    else if (index >= count)
      index = count - 1;
    else if (index < 0)
      index = 0;
    Selected = index;
    scrollToSelection();
    // Pressing a key at the end of the list changes nothing and posts nothing.
    if (Selected != old && !MouseSelecting && !MoveOverSelect)
      postEvent(GUI_EVENT_LIST_BOX_CHANGED);
    return true;
  }
  case EET_GUI_EVENT:
    // Losing the focus ends the dragging, since the release may not reach the list. A change of
    // its own scroll bar is used up here: draw() reads the value afresh, so nothing has to be
    // stored.
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
      MouseSelecting = false;
    else if (event.GUIEvent.EventType == GUI_EVENT_SCROLL_BAR_CHANGED && event.GUIEvent.Caller == ScrollBar)
      return true;
    break;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

void CGUIListBox::draw()
{
  if (!isVisible())
    return;
  // Picks up a changed skin or font before the rows are placed.
  updateRowHeight();
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;

  const s32 barSize = skin->getSize(EGDS_SCROLLBAR_SIZE);
  // The clip leaves out the border, and also the strip of the scroll bar while that is visible.
  core::rect<s32> clip = AbsoluteRect;
  clip.UpperLeftCorner.X += 1;
  clip.UpperLeftCorner.Y += 1;
  clip.LowerRightCorner.Y -= 1;
  if (ScrollBar->isVisible())
    clip.LowerRightCorner.X = AbsoluteRect.LowerRightCorner.X - barSize;
  clip.clipAgainst(AbsoluteClippingRect);

  skin->drawSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, DrawBack, AbsoluteRect, &clip);

  const s32 top = AbsoluteRect.UpperLeftCorner.Y;
  const s32 bottom = AbsoluteRect.LowerRightCorner.Y;
  const s32 scroll = ScrollBar->getValue();
  core::rect<s32> row;
  row.UpperLeftCorner.X = AbsoluteRect.UpperLeftCorner.X + 1;
  row.LowerRightCorner.X = ScrollBar->isVisible() ? AbsoluteRect.LowerRightCorner.X - barSize
                                                  : AbsoluteRect.LowerRightCorner.X;
  // Rows above the box are skipped without visiting them.
  s32 first = 0;
  // One row is kept in reserve: scroll 130 with rows of 20 starts at 6 - 1 = 5. That row ends 10
  // above the box and is dropped by the test in the loop, and row 6 is the first one seen.
  if (RowHeight > 0 && scroll > RowHeight)
    first = std::min(s32(Items.size()), scroll / RowHeight - 1);
  for (s32 i = first; i < s32(Items.size()); ++i)
  {
    row.UpperLeftCorner.Y = top - scroll + i * RowHeight;
    row.LowerRightCorner.Y = row.UpperLeftCorner.Y + RowHeight;
    // Rows only go further down, so the first one below the box ends the loop.
    if (row.UpperLeftCorner.Y > bottom)
      break;
    if (row.LowerRightCorner.Y < top)
      continue;
    const ListItem& item = Items[std::size_t(i)];
    const bool selected = i == Selected;
    if (selected)
      skin->drawRectangle(this, skin->getColor(EGDC_HIGH_LIGHT), row, &clip);
    if (!Font)
      continue;
    core::rect<s32> textRect = row;
    textRect.UpperLeftCorner.X += 3;
    if (SpriteBank && item.icon >= 0)
    {
      const core::position2d<s32> centre(textRect.UpperLeftCorner.X + IconColumnWidth / 2,
                                         textRect.UpperLeftCorner.Y + textRect.getHeight() / 2);
      // The selected icon is animated from the time of selection; the others are drawn at time 0
      // and stand still.
      if (selected)
        SpriteBank->drawSprite(u32(item.icon), centre, &clip, itemColor(item, LISTBOX_COLOR_ICON_HIGHLIGHT),
                               SelectionTime, core::getVirtualTime(), false, true);
      else
        SpriteBank->drawSprite(u32(item.icon), centre, &clip, itemColor(item, LISTBOX_COLOR_ICON), 0, 0, false,
                               true);
    }
    // The column is left free even for an item without an icon, so all texts line up. With a
    // column of 16 they start 22 from the left edge of the row.
    textRect.UpperLeftCorner.X += IconColumnWidth + 3;
    Font->draw(item.text.c_str(), textRect,
               itemColor(item, selected ? LISTBOX_COLOR_TEXT_HIGHLIGHT : LISTBOX_COLOR_TEXT), false, true, &clip);
  }
  IGUIElement::draw();
}

void CGUIListBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addBool("DrawBack", DrawBack);
  out->addBool("MoveOverSelect", MoveOverSelect);
  out->addBool("AutoScroll", AutoScroll);
  const u32 count = std::min(u32(Items.size()), MaxAttributeItems);
  // The count written is the limited one, so it agrees with the entries that follow.
  out->addInt("ItemCount", s32(count));
  for (u32 i = 0; i < count; ++i)
  {
    const ListItem& item = Items[i];
    out->addStringW(itemAttributeName("text", i).c_str(), item.text.c_str());
    for (s32 kind = 0; kind < LISTBOX_COLOR_COUNT; ++kind)
    {
      const char* useName = nullptr;
      const char* colorName = nullptr;
      if (!getColorAttributeNames(kind, useName, colorName))
        continue;
      out->addBool(itemAttributeName(useName, i).c_str(), item.colorOverrides[kind].use);
      // A colour is written only if it is in use; loading reads the flag first and asks for the
      // colour only then.
      if (item.colorOverrides[kind].use)
        out->addColor(itemAttributeName(colorName, i).c_str(), item.colorOverrides[kind].color);
    }
  }
}

void CGUIListBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  // The list must be empty first: addItem() then gives each entry the same index as its attribute
  // names, and the colours below are stored by that index.
  clear();
  DrawBack = in->getBool("DrawBack");
  MoveOverSelect = in->getBool("MoveOverSelect");
  AutoScroll = in->getBool("AutoScroll");
  IGUIElement::deserializeAttributes(in, options);
  // A count can name no more items than the container holds attributes.
  const s32 count = std::min(in->getInt("ItemCount"), s32(in->getAttributeCount()));
  for (s32 i = 0; i < count; ++i)
  {
    const u32 index = u32(i);
    // Icons are not among the saved attributes, so each item starts without one.
    addItem(in->getStringW(itemAttributeName("text", index).c_str()).c_str(), -1);
    for (s32 kind = 0; kind < LISTBOX_COLOR_COUNT; ++kind)
    {
      const char* useName = nullptr;
      const char* colorName = nullptr;
      if (!getColorAttributeNames(kind, useName, colorName))
        continue;
      ListItem::SOverride& o = Items[index].colorOverrides[kind];
      o.use = in->getBool(itemAttributeName(useName, index).c_str());
      if (o.use)
        o.color = in->getColor(itemAttributeName(colorName, index).c_str());
    }
  }
}

} // namespace zorvex::gui
