#pragma once
// The menu bar: top-level items along the top of the parent, each opening a
// drop-down menu.
#include "zorvex/gui/CGUIContextMenu.h"

namespace zorvex::gui {

class CGUIMenu : public CGUIContextMenu
{
public:
  CGUIMenu(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);

  bool onEvent(const SEvent& event) override;
  void updateAbsolutePosition() override;
  void draw() override;
  void recalculateSize() override;

protected:
  core::rect<s32> getHRect(const SItem& item, const core::rect<s32>& absolute) const override;
  core::rect<s32> getRect(const SItem& item, const core::rect<s32>& absolute) const override;
};

} // namespace zorvex::gui
