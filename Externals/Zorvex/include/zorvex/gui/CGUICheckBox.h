/*
 * A check box control that holds a checked flag, with a separate pressed flag for input.
 */
#pragma once
// The check box.
#include "zorvex/gui/IGUICheckBox.h"

namespace zorvex::gui {

class CGUICheckBox : public IGUICheckBox
{
public:
  CGUICheckBox(bool checked, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
               const core::rect<s32>& rectangle);

  bool onEvent(const SEvent& event) override;
  void draw() override;
  // Only stores the flag: no event is posted and CheckTime stays unchanged.
  void setChecked(bool checked) override { Checked = checked; }
  bool isChecked() const override { return Checked; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

private:
  bool Pressed = false;
  // Has no default value, so the constructor must set it from its argument.
  bool Checked;
  u32 CheckTime = 0;
};

} // namespace zorvex::gui
