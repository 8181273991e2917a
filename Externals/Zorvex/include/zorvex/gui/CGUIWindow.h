/*
 * Provides a window that can be dragged and has close, minimize and maximize buttons, whose
 * pointers are null until assigned.
 */
#pragma once
// The window.
#include "zorvex/gui/IGUIWindow.h"

namespace zorvex::gui {

class CGUIWindow : public IGUIWindow
{
public:
  CGUIWindow(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);
  ~CGUIWindow() override;

  bool onEvent(const SEvent& event) override;
  // Names the IGUIElement version outright, so an override in IGUIWindow would be bypassed.
  void updateAbsolutePosition() override { IGUIElement::updateAbsolutePosition(); }
  void draw() override;

  IGUIButton* getCloseButton() const override { return CloseButton; }
  IGUIButton* getMinimizeButton() const override { return MinimizeButton; }
  IGUIButton* getMaximizeButton() const override { return MaximizeButton; }

  bool isDragging() const { return Dragging; }

private:
  // Meaningful while Dragging is true; the initial (0, 0) is no real drag position.
  core::position2d<s32> DragStart{0, 0};
  bool Dragging = false;
  IGUIButton* CloseButton = nullptr;
  IGUIButton* MinimizeButton = nullptr;
  IGUIButton* MaximizeButton = nullptr;
};

} // namespace zorvex::gui
