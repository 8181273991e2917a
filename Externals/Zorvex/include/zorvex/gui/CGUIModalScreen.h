#pragma once
// The modal screen: covers its parent, keeps the focus among its children,
// blinks a frame around them when that is refused, and removes itself with
// its last child.
#include "zorvex/gui/IGUIElement.h"

namespace zorvex::gui {

class CGUIModalScreen : public IGUIElement
{
public:
  // The parent is required.
  CGUIModalScreen(IGUIEnvironment* environment, IGUIElement* parent, s32 id);

  bool onEvent(const SEvent& event) override;
  void updateAbsolutePosition() override { IGUIElement::updateAbsolutePosition(); }
  void addChild(IGUIElement* child) override;
  void removeChild(IGUIElement* child) override;
  void draw() override;
  // A modal screen keeps no attributes.
  void serializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) const override {}
  void deserializeAttributes(io::IAttributes*, io::SAttributeReadWriteOptions*) override {}

  u32 getMouseDownTime() const { return MouseDownTime; }

private:
  u32 MouseDownTime = 0;
};

} // namespace zorvex::gui
