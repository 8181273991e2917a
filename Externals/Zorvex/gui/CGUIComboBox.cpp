// The combo box: its items and selection, the drop-down list, mouse, wheel
// and key input, drawing and attributes.
#include "zorvex/gui/CGUIComboBox.h"

#include <algorithm>

#include "GUIWidgetSupport.h"
#include "zorvex/gui/CGUIListBox.h"
#include "zorvex/gui/IGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUIStaticText.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

// Lays two sub controls side by side in the given rectangle. With a width of 100 and a button
// width of 15, the button spans x 83 to 98 and the text 2 to 83. The text's right edge is worked
// out from the button's width, so the button has to be created first. Without a skin the width
// falls back to 15 and the button gets no sprite.
CGUIComboBox::CGUIComboBox(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                           const core::rect<s32>& rectangle)
    : IGUIComboBox(EGUIET_COMBO_BOX, environment, parent, id, rectangle)
{
  IGUISkin* skin = Environment->getSkin();
  const s32 w = rectangle.getWidth();
  const s32 h = rectangle.getHeight();
  const s32 b = skin ? skin->getSize(EGDS_WINDOW_BUTTON_WIDTH) : 15;

  ListButton = Environment->addButton(core::rect<s32>(w - b - 2, 2, w - 2, h - 2), this, -1, L"", nullptr);
  if (IGUISpriteBank* bank = skin ? skin->getSpriteBank() : nullptr)
  {
    ListButton->setSpriteBank(bank);
    const s32 icon = s32(skin->getIcon(EGDI_CURSOR_DOWN));
    const video::SColor colour = skin->getColor(EGDC_WINDOW_SYMBOL);
    ListButton->setSprite(EGBS_BUTTON_UP, icon, colour);
    ListButton->setSprite(EGBS_BUTTON_DOWN, icon, colour);
  }
  makeSubControl(ListButton, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);

  SelectedText = Environment->addStaticText(
      L"", core::rect<s32>(2, 2, w - ListButton->getAbsolutePosition().getWidth() - 2, h - 2), false, false, this, -1,
      false);
  SelectedText->setSubElement(true);
  SelectedText->setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  SelectedText->setTextAlignment(EGUIA_UPPERLEFT, EGUIA_CENTER);
  SelectedText->enableOverrideColor(true);

  setNotClipped(true);
  setTabStop(true);
  setTabOrder(-1);
}

const wchar_t* CGUIComboBox::getItemText(u32 index) const
{
  return index < Items.size() ? Items[index].c_str() : nullptr;
}

// A null text is stored as an empty string. Adding while nothing is selected selects item 0, which
// need not be the new item, and posts no event.
u32 CGUIComboBox::addItem(const wchar_t* text)
{
  Items.emplace_back(text ? text : L"");
  if (Selected == -1)
    setSelected(0);
  return u32(Items.size() - 1);
}

void CGUIComboBox::removeItem(u32 index)
{
  if (index >= Items.size())
    return;
  // The selection has to name the same item after the erase. With item 3 selected, removing item 1
  // moves the index to 2, removing item 3 clears the selection and removing item 5 changes
  // nothing.
  if (Selected == s32(index))
    setSelected(-1);
  else if (Selected > s32(index))
    --Selected;
  Items.erase(Items.begin() + std::ptrdiff_t(index));
}

void CGUIComboBox::clear()
{
  Items.clear();
  // Once the list is empty, -1 is the one index setSelected accepts; it also blanks the shown
  // text.
  setSelected(-1);
}

// Refuses an index outside -1 to the last item and keeps the old selection, which the key and
// wheel handlers rely on when they step past the end. Posts no event; callers that act for the
// user do that themselves.
void CGUIComboBox::setSelected(s32 index)
{
  if (index < -1 || index >= s32(Items.size()))
    return;
  Selected = index;
  SelectedText->setText(index == -1 ? L"" : Items[std::size_t(index)].c_str());
}

void CGUIComboBox::setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical)
{
  HAlign = horizontal;
  VAlign = vertical;
  SelectedText->setTextAlignment(horizontal, vertical);
}

// With nothing selected, -1 turns into 4294967295 and fails the range test in getItemText, so the
// result is null and not an empty string.
const wchar_t* CGUIComboBox::getText() const { return getItemText(u32(Selected)); }

void CGUIComboBox::postChanged() { postToParent(this, makeGUIEvent(this, GUI_EVENT_COMBO_BOX_CHANGED)); }

// Finishes a step made by key or wheel. Stepping up from item 0 sets -1, which is brought back to
// 0 here, so old and new match and no event goes out. With nothing selected, a step up asks for -2
// and is refused, then item 0 is selected and reported. On an empty list the selection simply
// stays at -1.
void CGUIComboBox::clampAndPost(s32 old)
{
  if (Selected < 0)
    setSelected(0);
  if (Selected >= s32(Items.size()))
    setSelected(s32(Items.size()) - 1);
  if (Selected != old)
    postChanged();
}

void CGUIComboBox::toggleList()
{
  if (ListBox)
  {
    Environment->setFocus(this);
    // The list holds itself while its own handler runs.
    IGUIListBox* list = ListBox;
    // Cleared before remove(), so that an event raised by the removal finds no open list and
    // cannot toggle it again.
    ListBox = nullptr;
    list->remove();
    return;
  }
  if (Parent)
    Parent->bringToFront(this);
  IGUISkin* skin = Environment->getSkin();
  // Leaves room for one to five rows: an empty list still gets one, twelve items get five. With a
  // font 12 high, five rows take 5 * (12 + 4) = 80.
  const s32 rows = std::clamp(s32(Items.size()), 1, 5);
  IGUIFont* font = skin ? skin->getFont(defaultFont) : nullptr;
  const s32 h = font ? rows * (font->getDimension(L"A").Height + 4) : rows;
  const s32 aw = AbsoluteRect.getWidth();
  const s32 ah = AbsoluteRect.getHeight();
  auto* list = new CGUIListBox(Environment, this, -1, core::rect<s32>(0, ah, aw, ah + h), false, true, true);
  list->setSubElement(true);
  // Gives up the reference from new. The list now lives through its place as a child of this box,
  // and ListBox is a plain pointer that has to be reset on closing.
  list->drop();
  ListBox = list;
  for (const core::stringw& item : Items)
    ListBox->addItem(item.c_str());
  ListBox->setSelected(Selected);
  Environment->setFocus(ListBox);
}

bool CGUIComboBox::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_MOUSE_INPUT_EVENT: {
    const core::position2d<s32> point(event.MouseInput.X, event.MouseInput.Y);
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_LEFT_UP:
      if (ListBox && ListBox->getAbsolutePosition().isPointInside(point))
      {
        // The list's handler may post a list event that comes back to this method and makes
        // toggleList remove the list, so it is held until the call returns.
        SElementHold hold(ListBox);
        if (ListBox->onEvent(event))
          return true;
      }
      // A release on the closed box opens the list, and one outside the open list closes it.
      toggleList();
      return true;
    case EMIE_LMOUSE_PRESSED_DOWN:
      if (ListBox && ListBox->isPointInside(point))
      {
        SElementHold hold(ListBox);
        ListBox->onEvent(event);
      }
      return true;
    case EMIE_MOUSE_WHEEL: {
      const s32 old = Selected;
      // A negative wheel value steps towards the end of the list, any other value towards the
      // start.
      setSelected(event.MouseInput.Wheel < 0 ? Selected + 1 : Selected - 1);
      clampAndPost(old);
      return IGUIElement::onEvent(event);
    }
    default:
      break;
    }
    break;
  }
  case EET_KEY_INPUT_EVENT: {
    const SEvent::SKeyInput& input = event.KeyInput;
    if (ListBox && input.PressedDown && input.Key == KeyEscape)
    {
      toggleList();
      return true;
    }
    if (input.Key == KeyReturn || input.Key == KeySpace)
    {
      // Acting on the release keeps the repeated presses of a held key from flicking the list open
      // and shut.
      if (!input.PressedDown)
        toggleList();
      ListButton->setPressed(ListBox == nullptr);
      return true;
    }
    if (!input.PressedDown)
      break;
    const s32 old = Selected;
    const s32 last = s32(Items.size()) - 1;
    switch (input.Key)
    {
    case KeyPageUp:
    case KeyHome:
      setSelected(0);
      break;
    case KeyPageDown:
    case KeyEnd:
      setSelected(last);
      break;
    case KeyUp:
      setSelected(Selected - 1);
      break;
    case KeyDown:
      setSelected(Selected + 1);
      break;
    default:
      return IGUIElement::onEvent(event);
    }
    clampAndPost(old);
    return true;
  }
  case EET_GUI_EVENT: {
    const SEvent::SGUIEvent& gui = event.GUIEvent;
    switch (gui.EventType)
    {
    case GUI_EVENT_BUTTON_CLICKED:
      if (gui.Caller == ListButton)
      {
        toggleList();
        return true;
      }
      break;
    case GUI_EVENT_LIST_BOX_CHANGED:
    case GUI_EVENT_LIST_BOX_SELECTED_AGAIN:
      // Picking the row that is already selected also closes the list and posts the changed event,
      // so a listener cannot take that event as proof of a new index.
      if (ListBox && gui.Caller == ListBox)
      {
        setSelected(ListBox->getSelected());
        if (Selected < 0 || Selected >= s32(Items.size()))
          setSelected(-1);
        toggleList();
        postChanged();
      }
      return true;
    case GUI_EVENT_FOCUS_LOST:
      // Focus that leaves the list closes it, unless it goes to this box, its button or something
      // in the list. The button is exempt because its click does the closing; if the list were
      // already gone, that click would open it again.
      if (ListBox && (Environment->hasFocus(ListBox) || isWithin(gui.Caller, ListBox)))
      {
        const IGUIElement* next = gui.Element;
        if (!next || !(next == this || next == ListButton || isWithin(next, ListBox)))
          toggleList();
      }
      break;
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

void CGUIComboBox::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  IGUIElement* focus = Environment->getFocus();
  // Colours are worked out again only when the focused element has changed. LastFocus serves for
  // the comparison alone and is not dereferenced here.
  if (focus != LastFocus)
  {
    HasFocus = isWithin(focus, this);
    LastFocus = focus;
    if (skin)
    {
      SelectedText->setBackgroundColor(skin->getColor(EGDC_HIGH_LIGHT));
      SelectedText->setDrawBackground(HasFocus);
      SelectedText->setOverrideColor(skin->getColor(HasFocus ? EGDC_HIGH_LIGHT_TEXT : EGDC_BUTTON_TEXT));
    }
  }
  if (skin)
    skin->drawSunkenPane(this, skin->getColor(EGDC_3D_HIGH_LIGHT), true, true, AbsoluteRect, &AbsoluteClippingRect);
  IGUIElement::draw();
}

void CGUIComboBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addEnum("HTextAlign", HAlign, GUIAlignmentNames);
  out->addEnum("VTextAlign", VAlign, GUIAlignmentNames);
  out->addInt("Selected", Selected);
  const u32 count = std::min(u32(Items.size()), MaxAttributeItems);
  out->addInt("ItemCount", s32(count));
  for (u32 i = 0; i < count; ++i)
    out->addStringW(itemAttributeName("Item", i, "Text").c_str(), Items[i].c_str());
}

void CGUIComboBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  setTextAlignment(static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("HTextAlign", GUIAlignmentNames)),
                   static_cast<E_GUI_ALIGNMENT>(in->getEnumIndex("VTextAlign", GUIAlignmentNames)));
  clear();
  // A count can name no more items than the container holds attributes.
  const s32 count = std::min(in->getInt("ItemCount"), s32(in->getAttributeCount()));
  for (s32 i = 0; i < count; ++i)
    addItem(in->getStringW(itemAttributeName("Item", u32(i), "Text").c_str()).c_str());
  // Has to follow the items, as setSelected refuses an index that does not exist yet. addItem has
  // already selected item 0, so a stored index that is too large leaves item 0 selected, while -1
  // clears the selection.
  setSelected(in->getInt("Selected"));
}

} // namespace zorvex::gui
