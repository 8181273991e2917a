#pragma once
// Small helpers the widgets share: posting a GUI event to the parent, key
// codes, and holding an element alive across a call that may remove it.
#include <algorithm>

#include "zorvex/IEventReceiver.h"
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::gui::detail {

constexpr s32 KeyBackspace = 0x08;
constexpr s32 KeyTab = 0x09;
constexpr s32 KeyReturn = 0x0D;
constexpr s32 KeyShift = 0x10;
constexpr s32 KeyEscape = 0x1B;
constexpr s32 KeySpace = 0x20;
constexpr s32 KeyPageUp = 0x21;
constexpr s32 KeyPageDown = 0x22;
constexpr s32 KeyEnd = 0x23;
constexpr s32 KeyHome = 0x24;
constexpr s32 KeyLeft = 0x25;
constexpr s32 KeyUp = 0x26;
constexpr s32 KeyRight = 0x27;
constexpr s32 KeyDown = 0x28;
constexpr s32 KeyDelete = 0x2E;
constexpr s32 KeyA = 0x41;
constexpr s32 KeyC = 0x43;
constexpr s32 KeyN = 0x4E;
constexpr s32 KeyV = 0x56;
constexpr s32 KeyX = 0x58;
constexpr s32 KeyY = 0x59;
constexpr s32 KeyF1 = 0x70;
constexpr s32 KeyF24 = 0x87;

// Return and Space press a focused button or check box.
inline bool isConfirmKey(s32 code) { return code == KeyReturn || code == KeySpace; }

inline SEvent makeGUIEvent(IGUIElement* caller, E_GUI_EVENT_TYPE kind, IGUIElement* element = nullptr)
{
  SEvent e{};
  e.EventType = EET_GUI_EVENT;
  e.GUIEvent.Caller = caller;
  e.GUIEvent.Element = element;
  e.GUIEvent.EventType = kind;
  return e;
}

// Keeps an element alive for a scope.
class SElementHold
{
public:
  explicit SElementHold(IGUIElement* element) : m_element(element)
  {
    if (m_element)
      m_element->grab();
  }
  ~SElementHold()
  {
    if (m_element)
      m_element->drop();
  }
  SElementHold(const SElementHold&) = delete;
  SElementHold& operator=(const SElementHold&) = delete;

private:
  IGUIElement* m_element;
};

// Sends the event to the element's parent; false without one.
inline bool postToParent(IGUIElement* element, const SEvent& event)
{
  IGUIElement* parent = element->getParent();
  if (!parent)
    return false;
  SElementHold self(element);
  SElementHold hold(parent);
  return parent->onEvent(event);
}

// Makes a composite widget's inner control: a sub-element that is no tab
// stop, with the four edge alignments.
inline void makeSubControl(IGUIElement* element, E_GUI_ALIGNMENT left, E_GUI_ALIGNMENT right, E_GUI_ALIGNMENT top,
                           E_GUI_ALIGNMENT bottom)
{
  element->setSubElement(true);
  element->setTabStop(false);
  element->setAlignment(left, right, top, bottom);
}

// Lists write at most this many items: their attribute names tell items
// apart by one character.
constexpr u32 MaxAttributeItems = 256;

// Attribute names of list items: the base name, one character whose code is
// the item index, then the suffix. For item 0 that character is the
// terminator, so its name is the bare base.
inline core::stringc itemAttributeName(const char* base, u32 index, const char* suffix = "")
{
  core::stringc name = base;
  if (index % MaxAttributeItems == 0)
    return name;
  name += char(index % MaxAttributeItems);
  name += suffix;
  return name;
}

// Clips r against clip; an r outside clip ends up empty at clip's edge.
inline void clipRect(core::rect<s32>& r, const core::rect<s32>& clip)
{
  r.LowerRightCorner.X = std::min(r.LowerRightCorner.X, clip.LowerRightCorner.X);
  r.LowerRightCorner.Y = std::min(r.LowerRightCorner.Y, clip.LowerRightCorner.Y);
  r.UpperLeftCorner.X = std::max(r.UpperLeftCorner.X, clip.UpperLeftCorner.X);
  r.UpperLeftCorner.Y = std::max(r.UpperLeftCorner.Y, clip.UpperLeftCorner.Y);
  if (r.UpperLeftCorner.Y > r.LowerRightCorner.Y)
    r.UpperLeftCorner.Y = r.LowerRightCorner.Y;
  if (r.UpperLeftCorner.X > r.LowerRightCorner.X)
    r.UpperLeftCorner.X = r.LowerRightCorner.X;
}

inline bool isInside(const IGUIElement* element, s32 x, s32 y)
{
  const core::rect<s32> r = element->getAbsoluteClippingRect();
  return x >= r.UpperLeftCorner.X && x <= r.LowerRightCorner.X && y >= r.UpperLeftCorner.Y &&
         y <= r.LowerRightCorner.Y;
}

// True when the element is `of` itself or lies inside it.
inline bool isWithin(const IGUIElement* element, const IGUIElement* of)
{
  for (const IGUIElement* e = element; e; e = e->getParent())
    if (e == of)
      return true;
  return false;
}

// The skin's menu height; the classic skin's for bars made without a skin.
inline s32 menuHeight(const IGUISkin* skin) { return skin ? skin->getSize(EGDS_MENU_HEIGHT) : 30; }

} // namespace zorvex::gui::detail
