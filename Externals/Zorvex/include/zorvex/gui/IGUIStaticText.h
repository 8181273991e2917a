#pragma once
// A label: one aligned line or word-wrapped lines, with an optional border,
// background, font and colour of its own.
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUIFont;

class IGUIStaticText : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // Null: the skin's default font.
  virtual void setOverrideFont(IGUIFont* font = nullptr) = 0;
  virtual IGUIFont* getOverrideFont() const = 0;
  // Also switches the override colour on.
  virtual void setOverrideColor(video::SColor color) = 0;
  virtual const video::SColor& getOverrideColor() const = 0;
  virtual void enableOverrideColor(bool enable) = 0;
  virtual bool isOverrideColorEnabled() const = 0;
  // Also switches the background on.
  virtual void setBackgroundColor(video::SColor color) = 0;
  virtual void setDrawBackground(bool draw) = 0;
  virtual void setDrawBorder(bool draw) = 0;
  virtual void setTextAlignment(E_GUI_ALIGNMENT horizontal, E_GUI_ALIGNMENT vertical) = 0;
  virtual void setWordWrap(bool enable) = 0;
  virtual bool isWordWrapEnabled() const = 0;
  virtual s32 getTextHeight() const = 0;
  virtual s32 getTextWidth() const = 0;
};

} // namespace zorvex::gui
