#pragma once
// A field the user types text into: one scrolling line, or several lines
// broken at line feeds or wrapped at the field's width; a blinking cursor,
// a selection, the clipboard, a password mask and a character limit.
// Return in a single-line box posts GUI_EVENT_EDIT_BOX_ENTER.
#include "zorvex/core/dimension2d.h"
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUIFont;

class IGUIEditBox : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // Null: the skin's default font.
  virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
  // Also turns the override colour on.
  virtual void setOverrideColor(video::SColor color) = 0;
  virtual void enableOverrideColor(bool enable) = 0;
  virtual void setDrawBorder(bool border) = 0;
  virtual void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) = 0;
  virtual void setWordWrap(bool enable) = 0;
  virtual bool isWordWrapEnabled() const = 0;
  virtual void setMultiLine(bool enable) = 0;
  virtual bool isMultiLineEnabled() const = 0;
  virtual void setAutoScroll(bool enable) = 0;
  virtual bool isAutoScrollEnabled() const = 0;
  // Turning the mask on also turns word wrap and multiple lines off; the
  // character changes only then.
  virtual void setPasswordBox(bool passwordBox, wchar_t passwordChar = L'*') = 0;
  virtual bool isPasswordBox() const = 0;
  virtual core::dimension2d<s32> getTextDimension() = 0;
  // 0: unlimited. A longer text is cut at once.
  virtual void setMaxChars(u32 max) = 0;
  virtual u32 getMaxChars() const = 0;
};

} // namespace zorvex::gui
