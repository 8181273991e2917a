#pragma once
// An overlay of one colour moving linearly from a start to an end colour:
// fading a scene in from a colour or out to it.
#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUIInOutFader : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // The destination colour.
  virtual video::SColor getColor() const = 0;
  // Opaque colour to transparent colour.
  virtual void setColor(video::SColor color) = 0;
  virtual void setColors(video::SColor source, video::SColor dest) = 0;
  virtual void fadeIn(u32 timeMs) = 0;
  virtual void fadeOut(u32 timeMs) = 0;
  // True once the virtual time has passed the end of the fade.
  virtual bool isReady() const = 0;
};

} // namespace zorvex::gui
