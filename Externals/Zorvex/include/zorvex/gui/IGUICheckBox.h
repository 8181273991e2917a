#pragma once
// A check box: a square box with a check mark and a text; a click posts
// GUI_EVENT_CHECK_BOX_CHANGED and leaves the state to the receiver.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUICheckBox : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual void setChecked(bool checked) = 0;
  virtual bool isChecked() const = 0;
};

} // namespace zorvex::gui
