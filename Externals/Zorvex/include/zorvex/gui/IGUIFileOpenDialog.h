#pragma once
// A movable dialog that browses folders and picks a file.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIFileOpenDialog : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // The chosen file's full path; empty while a folder or nothing is chosen.
  virtual const wchar_t* getFileName() const = 0;
};

} // namespace zorvex::gui
