// The check box: press and release by mouse and keys, its box, check mark
// and text.
#include "zorvex/gui/CGUICheckBox.h"

#include "GUIWidgetSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUIFont.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

// Follows a press by mouse or keys and posts a changed event to the parent when that press is
// completed. Pressed lasts only from press to release and alters the colour of the box, while
// Checked decides whether the mark is drawn and is the value saved and loaded. Disabled boxes pass
// their events straight to the base class.
CGUICheckBox::CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                           const core::rect<s32>& rectangle)
    : IGUICheckBox(EGUIET_CHECK_BOX, environment, parent, id, rectangle), Checked(checked)
{
  setTabStop(true);
  setTabOrder(-1);
}

bool CGUICheckBox::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_MOUSE_INPUT_EVENT:
    if (event.MouseInput.Event == EMIE_LMOUSE_PRESSED_DOWN)
    {
      Pressed = true;
      CheckTime = core::getVirtualTime();
      Environment->setFocus(this);
      return true;
    }
    if (event.MouseInput.Event == EMIE_LMOUSE_LEFT_UP)
    {
      // Read before removeFocus, because a focus-lost event for this box clears Pressed in the
      // EET_GUI_EVENT case below.
      const bool wasPressed = Pressed;
      // Members are still used after removeFocus and the event may reach outside code, so the hold
      // is taken before both and lasts until the return.
      SElementHold self(this);
      Environment->removeFocus(this);
      Pressed = false;
      // A release outside the box, or one without a press still pending, ends here without an
      // event.
      if (wasPressed && isInside(this, event.MouseInput.X, event.MouseInput.Y))
        postToParent(this, makeGUIEvent(this, GUI_EVENT_CHECK_BOX_CHANGED));
      return true;
    }
    break;
  case EET_KEY_INPUT_EVENT: {
    const s32 code = event.KeyInput.Key;
    const bool confirm = isConfirmKey(code);
    if (event.KeyInput.PressedDown && confirm)
    {
      Pressed = true;
      return true;
    }
    // Escape cancels the press: the later key release finds Pressed false and posts nothing.
    if (Pressed && event.KeyInput.PressedDown && code == KeyEscape)
    {
      Pressed = false;
      return true;
    }
    if (Pressed && !event.KeyInput.PressedDown && confirm)
    {
      Pressed = false;
      postToParent(this, makeGUIEvent(this, GUI_EVENT_CHECK_BOX_CHANGED));
      return true;
    }
    break;
  }
  case EET_GUI_EVENT:
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
      Pressed = false;
    break;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

void CGUICheckBox::draw()
{
  if (!isVisible())
    return;
  if (IGUISkin* skin = Environment->getSkin())
  {
    const s32 side = skin->getSize(EGDS_CHECK_BOX_WIDTH);
    core::rect<s32> box;
    box.UpperLeftCorner.X = AbsoluteRect.UpperLeftCorner.X;
    // Centres the box vertically: with a height of 20 and a side of 14 it starts 3 pixels below
    // the top edge.
    box.UpperLeftCorner.Y = AbsoluteRect.UpperLeftCorner.Y + (AbsoluteRect.getHeight() - side) / 2;
    box.LowerRightCorner = box.UpperLeftCorner + core::position2d<s32>(side, side);
    // A pressed box and a disabled one share the same face colour.
    skin->drawSunkenPane(this, skin->getColor(Pressed || !isEnabled() ? EGDC_3D_FACE : EGDC_ACTIVE_CAPTION), false,
                         true, box, &AbsoluteClippingRect);
    if (Checked)
      skin->drawIcon(this, EGDI_CHECK_BOX_CHECKED,
                     core::position2d<s32>((box.UpperLeftCorner.X + box.LowerRightCorner.X) / 2,
                                           (box.UpperLeftCorner.Y + box.LowerRightCorner.Y) / 2),
                     CheckTime, core::getVirtualTime(), false, &AbsoluteClippingRect);
    if (!Text.empty())
      if (IGUIFont* font = skin->getFont(defaultFont))
      {
        core::rect<s32> textRect = AbsoluteRect;
        // Leaves a gap of 5 pixels after the box, so a side of 14 starts the text 19 pixels from
        // the left edge.
        textRect.UpperLeftCorner.X = AbsoluteRect.UpperLeftCorner.X + side + 5;
        font->draw(Text.c_str(), textRect, skin->getColor(EGDC_BUTTON_TEXT), false, true, &AbsoluteClippingRect);
      }
  }
  IGUIElement::draw();
}

void CGUICheckBox::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addBool("Checked", Checked);
}

void CGUICheckBox::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  Checked = in->getBool("Checked");
  IGUIElement::deserializeAttributes(in, options);
}

} // namespace zorvex::gui
