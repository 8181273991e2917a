#pragma once
// The pointer position as the GUI and the camera animators see it.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::gui {

class ICursorControl : public virtual IReferenceCounted
{
public:
  ~ICursorControl() override = default;

  virtual void setVisible(bool visible) = 0;
  virtual bool isVisible() const = 0;
  // Relative position: 0..1 of the window's extent.
  virtual void setPosition(const core::position2d<f32>& position) = 0;
  virtual void setPosition(f32 x, f32 y) = 0;
  // Absolute position in window pixels.
  virtual void setPosition(const core::position2d<s32>& position) = 0;
  virtual void setPosition(s32 x, s32 y) = 0;
  virtual core::position2d<s32> getPosition() = 0;
  virtual core::position2d<f32> getRelativePosition() = 0;
  // Null stops using the reference rectangle.
  virtual void setReferenceRect(core::rect<s32>* rect = nullptr) = 0;
};

} // namespace zorvex::gui
