#pragma once
// A tab page, a child of a tab control covering its body; its caption is
// the element text.
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUITab : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // The page's index in its control; -1 while it belongs to none.
  virtual s32 getNumber() const = 0;
  virtual void setDrawBackground(bool draw = true) = 0;
  virtual void setBackgroundColor(video::SColor color) = 0;
  virtual bool isDrawingBackground() const = 0;
  virtual video::SColor getBackgroundColor() const = 0;
  virtual void setTextColor(video::SColor color) = 0;
  virtual video::SColor getTextColor() const = 0;
};

} // namespace zorvex::gui
