// The scroll bar: thumb placement, the end buttons, mouse, wheel and key
// input, repeated track steps and drawing.
#include "zorvex/gui/CGUIScrollBar.h"

#include "GUIWidgetSupport.h"
#include "zorvex/core/timer.h"
#include "zorvex/gui/CGUIButton.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/IAttributes.h"

namespace zorvex::gui {

using namespace detail;

// Keeps a value from 0 to Max and converts between it and the thumb's place on the track. setValue
// clamps the value and places the thumb but sends no event; the input handlers and draw call
// postChanged for that. A press on the thumb drags it, while a press on the track only stores
// TargetValue, and draw then steps toward it as long as the button is held. draw also renews
// ThumbRect, which onEvent uses for hit tests. The two end buttons are children whose clicks
// arrive in onEvent.
CGUIScrollBar::CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                             const core::rect<s32>& rectangle, bool noClip)
    : IGUIScrollBar(EGUIET_SCROLL_BAR, environment, parent, id, rectangle), Horizontal(horizontal)
{
  layoutButtons();
  setNotClipped(noClip);
  setTabStop(true);
  setTabOrder(-1);
  setValue(0);
}

// Gives back the references that came with creating the buttons in layoutButtons.
CGUIScrollBar::~CGUIScrollBar()
{
  if (DecreaseButton)
    DecreaseButton->drop();
  if (IncreaseButton)
    IncreaseButton->drop();
}

s32 CGUIScrollBar::thickness() const
{
  return Horizontal ? RelativeRect.getHeight() : RelativeRect.getWidth();
}

s32 CGUIScrollBar::length() const
{
  return Horizontal ? RelativeRect.getWidth() : RelativeRect.getHeight();
}

// A negative limit becomes 0, which also disables both end buttons. Setting the old value again
// clamps it to the new limit and moves the thumb.
void CGUIScrollBar::setMax(s32 max)
{
  Max = max > 0 ? max : 0;
  const bool enable = Max != 0;
  if (DecreaseButton)
    DecreaseButton->setEnabled(enable);
  if (IncreaseButton)
    IncreaseButton->setEnabled(enable);
  setValue(Value);
}

// A step of zero or less would stall or reverse the movement, so 10 is used in its place.
void CGUIScrollBar::setSmallStep(s32 step) { SmallStep = step > 0 ? step : 10; }

// As for the small step, with 50 as the replacement.
void CGUIScrollBar::setLargeStep(s32 step) { LargeStep = step > 0 ? step : 50; }

void CGUIScrollBar::setValue(s32 value)
{
  Value = value < 0 ? 0 : (value < Max ? value : Max);
  placeThumb();
}

// The track is the length less three thicknesses: two for the end buttons and one for the thumb.
// With length 200, thickness 20 and Max 100, the factor is 1.4, so value 50 gives an offset of 70
// + 10 = 80. With Max 0 the factor is 0, which avoids the division.
void CGUIScrollBar::placeThumb()
{
  const f32 t = f32(thickness());
  const f32 factor = Max != 0 ? (f32(length()) - 3.0f * t) / f32(Max) : 0.0f;
  ThumbOffset = s32(f32(Value) * factor + 0.5f * t);
  ThumbLength = thickness();
}

// The reverse of placeThumb for the thumb's centre. One and a half thicknesses cover the first
// button and half the thumb: 100 pixels into the bar of that example gives (100 - 30) / 140 * 100
// = 50. The result may lie outside 0 to Max; setValue clamps it.
s32 CGUIScrollBar::valueAt(core::position2d<s32> point) const
{
  const f32 t = f32(thickness());
  const f32 track = f32(length()) - 3.0f * t;
  const s32 p = Horizontal ? point.X : point.Y;
  const s32 a = Horizontal ? AbsoluteRect.UpperLeftCorner.X : AbsoluteRect.UpperLeftCorner.Y;
  const f32 v = (f32(p - a) - 1.5f * t) / track * f32(Max);
  // A bar without a track (length three times its thickness) divides by
  // zero: the pointer at the track's place itself gives no number, so 0.
  if (v != v)
    return 0;
  // Beyond the range of s32 (an infinite quotient too) the clamping of
  // setValue gives the same value.
  if (v >= 2147483520.0f)
    return 2147483520;
  // 2147483520 is the largest f32 below 2 to the power of 31, so whatever passes both tests fits
  // an s32.
  if (v <= -2147483520.0f)
    return -2147483520;
  return s32(v);
}

void CGUIScrollBar::postChanged()
{
  postToParent(this, makeGUIEvent(this, GUI_EVENT_SCROLL_BAR_CHANGED));
}

// Runs at construction, on each position update and after the attributes are read. The buttons are
// created once; later calls only renew their icons, places and alignments.
void CGUIScrollBar::layoutButtons()
{
  IGUISkin* skin = Environment ? Environment->getSkin() : nullptr;
  IGUISpriteBank* bank = skin ? skin->getSpriteBank() : nullptr;
  const video::SColor colour = skin ? skin->getColor(EGDC_WINDOW_SYMBOL) : video::SColor(255, 255, 255, 255);
  const s32 t = thickness();
  const s32 l = length();

  struct SButtonLayout
  {
    core::rect<s32> rect;
    E_GUI_DEFAULT_ICON icon;
    E_GUI_ALIGNMENT left, right, top, bottom;
  };
  // Along the bar, each button is tied to its own end; across it, the button is tied to both sides
  // and stretches with the thickness.
  const SButtonLayout layouts[2] = {
      Horizontal ? SButtonLayout{{0, 0, t, t}, EGDI_CURSOR_LEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT, EGUIA_UPPERLEFT,
                                 EGUIA_LOWERRIGHT}
                 : SButtonLayout{{0, 0, t, t}, EGDI_CURSOR_UP, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT, EGUIA_UPPERLEFT,
                                 EGUIA_UPPERLEFT},
      Horizontal ? SButtonLayout{{l - t, 0, l, t}, EGDI_CURSOR_RIGHT, EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT,
                                 EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT}
                 : SButtonLayout{{0, l - t, t, l}, EGDI_CURSOR_DOWN, EGUIA_UPPERLEFT, EGUIA_LOWERRIGHT,
                                 EGUIA_LOWERRIGHT, EGUIA_LOWERRIGHT},
  };
  // Pointers to the members, so the loop stores a new button directly in the bar.
  IGUIButton** buttons[2] = {&DecreaseButton, &IncreaseButton};
  for (int i = 0; i < 2; ++i)
  {
    IGUIButton*& button = *buttons[i];
    if (!button)
    {
      button = new CGUIButton(Environment, this, -1, layouts[i].rect, isNotClipped());
      button->setSubElement(true);
      // Keeps the tab key on the bar as a whole.
      button->setTabStop(false);
    }
    if (bank)
    {
      button->setSpriteBank(bank);
      const s32 icon = s32(skin->getIcon(layouts[i].icon));
      button->setSprite(EGBS_BUTTON_UP, icon, colour);
      button->setSprite(EGBS_BUTTON_DOWN, icon, colour);
    }
    button->setRelativePosition(layouts[i].rect);
    button->setAlignment(layouts[i].left, layouts[i].right, layouts[i].top, layouts[i].bottom);
  }
}

// The base class goes first, because alignment may change the rectangle from which the buttons and
// the thumb take their sizes.
void CGUIScrollBar::updateAbsolutePosition()
{
  IGUIElement::updateAbsolutePosition();
  layoutButtons();
  placeThumb();
}

bool CGUIScrollBar::onEvent(const SEvent& event)
{
  if (!isEnabled())
    return IGUIElement::onEvent(event);

  switch (event.EventType)
  {
  case EET_MOUSE_INPUT_EVENT: {
    const core::position2d<s32> point(event.MouseInput.X, event.MouseInput.Y);
    const bool inside = isInside(this, point.X, point.Y);
    switch (event.MouseInput.Event)
    {
    case EMIE_LMOUSE_PRESSED_DOWN:
      if (!inside)
        break;
      MousePressed = true;
      // ThumbRect is the thumb as last drawn, which is what the user aimed at.
      ThumbDragged = ThumbRect.isPointInside(point);
      TrackPressed = !ThumbDragged;
      // The value does not change yet: a drag changes it on the next move or release, a track
      // press from draw.
      TargetValue = valueAt(point);
      return true;
    case EMIE_LMOUSE_LEFT_UP:
    case EMIE_MOUSE_MOVED: {
      if (!MousePressed)
        break;
      const bool moved = event.MouseInput.Event == EMIE_MOUSE_MOVED;
      if (!moved)
        MousePressed = false;
      const s32 newValue = valueAt(point);
      const s32 oldValue = Value;
      // A track press becomes a drag as soon as the pointer and the thumb meet. Leaving the bar
      // pauses the steps, and coming back resumes them.
      if (!ThumbDragged)
      {
        if (inside)
        {
          ThumbDragged = ThumbRect.isPointInside(point);
          TrackPressed = !ThumbDragged;
        }
        else
        {
          TrackPressed = false;
          if (moved)
            return true;
        }
      }
      // A drag applies the new value at once; otherwise only the goal of the steps moves.
      if (ThumbDragged)
        setValue(newValue);
      else
        TargetValue = newValue;
      if (Value != oldValue)
        postChanged();
      return true;
    }
    case EMIE_MOUSE_WHEEL:
      if (!Environment->hasFocus(this))
        break;
      // A positive wheel movement lowers the value.
      setValue(getValue() - s32(event.MouseInput.Wheel) * SmallStep);
      postChanged();
      return true;
    default:
      break;
    }
    break;
  }
  case EET_KEY_INPUT_EVENT: {
    if (!event.KeyInput.PressedDown)
      break;
    // Kept to notice a key that changes nothing, such as Home at 0, which then sends no event.
    const s32 oldValue = Value;
    switch (event.KeyInput.Key)
    {
    case KeyPageUp:
      setValue(Value - LargeStep);
      break;
    case KeyPageDown:
      setValue(Value + LargeStep);
      break;
    case KeyEnd:
      setValue(Max);
      break;
    case KeyHome:
      setValue(0);
      break;
    case KeyLeft:
    case KeyUp:
      setValue(Value - SmallStep);
      break;
    case KeyRight:
    case KeyDown:
      setValue(Value + SmallStep);
      break;
    default:
      // Other keys are left to the base class and send no change event.
      return IGUIElement::onEvent(event);
    }
    if (Value != oldValue)
      postChanged();
    return true;
  }
  case EET_GUI_EVENT:
    if (event.GUIEvent.EventType == GUI_EVENT_BUTTON_CLICKED)
    {
      // setValue clamps the step, so a click at either end stays within range.
      if (event.GUIEvent.Caller == DecreaseButton)
        setValue(Value - SmallStep);
      else if (event.GUIEvent.Caller == IncreaseButton)
        setValue(Value + SmallStep);
      postChanged();
      return true;
    }
    // The release may go to another element once the focus is gone, so the press ends here.
    if (event.GUIEvent.EventType == GUI_EVENT_FOCUS_LOST && event.GUIEvent.Caller == this)
      MousePressed = false;
    break;
  default:
    break;
  }
  return IGUIElement::onEvent(event);
}

void CGUIScrollBar::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  if (!skin)
    return;

  // Stepping happens while drawing because a mouse held still sends no events. One step is made at
  // most every 200 ms of real time.
  if (MousePressed && !ThumbDragged && TrackPressed)
  {
    const u32 now = core::getRealTime();
    if (now > LastStepTime + 200)
    {
      LastStepTime = now;
      const s32 oldValue = Value;
      // Steps by LargeStep, then lands exactly on the goal: from 0 toward 120 with a step of 50
      // the values are 50, 100 and 120.
      if (TargetValue >= Value + LargeStep)
        setValue(Value + LargeStep);
      else if (TargetValue <= Value - LargeStep)
        setValue(Value - LargeStep);
      else
        setValue(TargetValue);
      if (Value != oldValue)
        postChanged();
    }
  }

  // Starts as the whole bar, so the thumb keeps the bar's full extent across it, and with Max 0
  // the rectangle stays that size.
  ThumbRect = AbsoluteRect;
  skin->drawRectangle(this, skin->getColor(EGDC_SCROLLBAR), ThumbRect, &AbsoluteClippingRect);
  if (Max != 0)
  {
    const s32 t = thickness();
    if (Horizontal)
    {
      // ThumbOffset is measured from the end of the first button to the thumb's centre. Offset 80
      // and thickness 20 give 80 + 20 - 10 = 90, so the thumb spans 90 to 110, the middle of a bar
      // 200 long.
      ThumbRect.UpperLeftCorner.X = AbsoluteRect.UpperLeftCorner.X + ThumbOffset + t - ThumbLength / 2;
      ThumbRect.LowerRightCorner.X = ThumbRect.UpperLeftCorner.X + ThumbLength;
    }
    else
    {
      ThumbRect.UpperLeftCorner.Y = AbsoluteRect.UpperLeftCorner.Y + ThumbOffset + t - ThumbLength / 2;
      ThumbRect.LowerRightCorner.Y = ThumbRect.UpperLeftCorner.Y + ThumbLength;
    }
    skin->drawButtonPane(this, ThumbRect, &AbsoluteClippingRect);
  }
  IGUIElement::draw();
}

void CGUIScrollBar::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addBool("Horizontal", Horizontal);
  out->addInt("Value", Value);
  out->addInt("Max", Max);
  out->addInt("SmallStep", SmallStep);
  out->addInt("LargeStep", LargeStep);
}

void CGUIScrollBar::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  // The direction comes before setMax and setValue, since both place the thumb along it.
  Horizontal = in->getBool("Horizontal");
  // The limit must be set before the value: a stored 80 would be cut to 50 under an old limit of
  // 50.
  setMax(in->getInt("Max"));
  setValue(in->getInt("Value"));
  setSmallStep(in->getInt("SmallStep"));
  setLargeStep(in->getInt("LargeStep"));
  // A changed direction calls for other places, icons and alignments of the end buttons.
  layoutButtons();
}

} // namespace zorvex::gui
