#pragma once
// Small helpers the widgets share: posting a GUI event to the parent, key
// codes, and holding an element alive across a call that may remove it.
#include "zorvex/IEventReceiver.h"
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui::detail {

constexpr s32 KeyReturn = 0x0D;
constexpr s32 KeyEscape = 0x1B;
constexpr s32 KeySpace = 0x20;
constexpr s32 KeyN = 0x4E;
constexpr s32 KeyY = 0x59;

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

} // namespace zorvex::gui::detail
