// The modal screen.
#include "zorvex/gui/CGUIModalScreen.h"

#include "GUIWidgetSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"

namespace zorvex::gui {

using namespace detail;

namespace {

// Covers its parent's area and keeps focus and mouse input among its own children until the last
// of them is gone, when it removes itself. MouseDownTime links input to drawing: a mouse press or
// focus leaving the screen sets it, and draw then flashes a border around the children for a short
// time.
core::rect<s32> parentRect(IGUIElement* parent)
{
  return parent ? parent->getAbsolutePosition() : core::rect<s32>(0, 0, 0, 0);
}

} // namespace

CGUIModalScreen::CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id)
    : IGUIElement(EGUIET_MODAL_SCREEN, environment, parent, id, parentRect(parent))
{
  // Ties two opposite corners to the parent's, so the screen grows and shrinks with it.
  setAlignment(EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT);
  setTabGroup(true);
}

void CGUIModalScreen::addChild(IGUIElement* child)
{
  IGUIElement::addChild(child);
  // Only after the child is attached: the focus handler below takes the focus back from elements
  // outside the screen.
  Environment->setFocus(child);
}

void CGUIModalScreen::removeChild(IGUIElement* child)
{
  // Removing itself may give back the last reference while the caller
  // still runs inside this screen.
  SElementHold self(this);
  IGUIElement::removeChild(child);
  if (Children.empty())
    remove();
}

bool CGUIModalScreen::onEvent(const SEvent& event)
{
  switch (event.EventType)
  {
  case EET_GUI_EVENT:
    switch (event.GUIEvent.EventType)
    {
    case GUI_EVENT_FOCUS_LOST:
      if (event.GUIEvent.Element && isWithin(event.GUIEvent.Element, this))
        return IGUIElement::onEvent(event);
      // Focus is leaving for an element outside, or for none: start the flashing and claim the
      // event.
      MouseDownTime = core::getVirtualTime();
      return true;
    // Focus gained by an outsider is pulled back to the screen.
    case GUI_EVENT_FOCUSED:
      if (!event.GUIEvent.Caller || !isWithin(event.GUIEvent.Caller, this))
        Environment->setFocus(this);
      return false;
    case GUI_EVENT_CLOSED:
      return IGUIElement::onEvent(event);
    default:
      IGUIElement::onEvent(event);
      return true;
    }
  case EET_MOUSE_INPUT_EVENT:
    if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
      MouseDownTime = core::getVirtualTime();
    // The children's result is ignored, and the event counts as handled so that it goes no
    // further.
    IGUIElement::onEvent(event);
    return true;
  default:
    IGUIElement::onEvent(event);
    return true;
  }
}

void CGUIModalScreen::draw()
{
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;
  const u32 now = core::getVirtualTime();
  // Lasts 300 ms and switches every 70 ms: at time 1000, 1000 / 70 = 14 is even and dark, and at
  // 1050 the 15 is odd and lit.
  if (now - MouseDownTime < 300 && (now / 70) % 2 == 1)
  {
    const video::SColor colour = skin->getColor(EGDC_3D_HIGH_LIGHT);
    for (IGUIElement* child : Children)
    {
      if (!child->isVisible())
        continue;
      core::rect<s32> r = child->getAbsolutePosition();
      // One pixel larger on each side, so an edge stays visible when the child is drawn over it.
      r.UpperLeftCorner -= core::position2d<s32>(1, 1);
      r.LowerRightCorner += core::position2d<s32>(1, 1);
      skin->drawRectangle(this, colour, r, &AbsoluteClippingRect);
    }
  }
  IGUIElement::draw();
}

} // namespace zorvex::gui
