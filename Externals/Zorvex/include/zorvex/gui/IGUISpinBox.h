#pragma once
// A numeric field: an edit box holding the number as text and two buttons
// that add or subtract a step, kept within a range. Posts
// GUI_EVENT_SPIN_BOX_CHANGED to the parent.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIEditBox;

class IGUISpinBox : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual IGUIEditBox* getEditBox() const = 0;
  virtual void setValue(f32 value) = 0;
  // The number the text starts with; 0 without one.
  virtual f32 getValue() const = 0;
  virtual void setRange(f32 min, f32 max) = 0;
  virtual f32 getMin() const = 0;
  virtual f32 getMax() const = 0;
  virtual void setStepSize(f32 step = 1.0f) = 0;
  // -1: the default format ("%f").
  virtual void setDecimalPlaces(s32 places) = 0;
  virtual f32 getStepSize() const = 0;
};

} // namespace zorvex::gui
