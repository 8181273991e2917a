#pragma once
// A horizontal or vertical bar holding a value between 0 and a maximum:
// end buttons and keys move it by a small step, a press on the track and
// Page Up/Down by a large one, the thumb follows the pointer. User changes
// post GUI_EVENT_SCROLL_BAR_CHANGED to the parent.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIScrollBar : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual s32 getMax() const = 0;
  // Negative maxima become 0, which disables the buttons.
  virtual void setMax(s32 max) = 0;
  virtual s32 getSmallStep() const = 0;
  // Non-positive steps become 10.
  virtual void setSmallStep(s32 step) = 0;
  virtual s32 getLargeStep() const = 0;
  // Non-positive steps become 50.
  virtual void setLargeStep(s32 step) = 0;
  virtual s32 getValue() const = 0;
  // Clamped to 0 .. max; posts nothing.
  virtual void setValue(s32 value) = 0;
};

} // namespace zorvex::gui
