#pragma once
// A movable panel with a title bar and its close, minimise and maximise
// buttons; the answers of message boxes.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class IGUIButton;

// The answer buttons of a message box (bits).
enum E_GUI_MESSAGEBOX_FLAG : s32
{
  EMBF_OK = 0x1,
  EMBF_CANCEL = 0x2,
  EMBF_YES = 0x4,
  EMBF_NO = 0x8
};

class IGUIWindow : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  virtual IGUIButton* getCloseButton() const = 0;
  virtual IGUIButton* getMinimizeButton() const = 0;
  virtual IGUIButton* getMaximizeButton() const = 0;
};

} // namespace zorvex::gui
