#pragma once
// A movable dialog with a colour wheel and a row per colour component,
// answered with "OK" or "Cancel".
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIColorSelectDialog : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;
};

} // namespace zorvex::gui
