/*
 * Combines a text edit box with an up and a down button into a field for a float that has a lower
 * and an upper limit. The number is reached through setValue and getValue and has no field of its
 * own in the class. Limits, step and printf format are stored beside the child pointers.
 */
#pragma once
// The spin box.
#include <limits>

#include "zorvex/gui/IGUISpinBox.h"

namespace zorvex::gui {

class IGUIButton;

class CGUISpinBox : public IGUISpinBox
{
public:
  CGUISpinBox(const wchar_t* text, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
              const core::rect<s32>& rectangle);
  ~CGUISpinBox() override;

  IGUIEditBox* getEditBox() const override { return EditBox; }
  void setValue(f32 value) override;
  f32 getValue() const override;
  void setRange(f32 min, f32 max) override;
  f32 getMin() const override { return RangeMin; }
  f32 getMax() const override { return RangeMax; }
  // Stored as given: a zero or negative step is accepted, and the current value is left alone.
  void setStepSize(f32 step = 1.0f) override { StepSize = step; }
  void setDecimalPlaces(s32 places) override;
  f32 getStepSize() const override { return StepSize; }
  // Brings the value into the range.
  virtual void clampValue();

  bool onEvent(const SEvent& event) override;
  void setText(const wchar_t* text) override;
  const wchar_t* getText() const override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  IGUIButton* getUpButton() const { return UpButton; }
  IGUIButton* getDownButton() const { return DownButton; }
  s32 getDecimalPlaces() const { return DecimalPlaces; }
  // The printf format the value is written with.
  const core::stringw& getFormatString() const { return FormatString; }

  // The number a text starts with: sign, digits, a fraction and, after it,
  // an exponent.
  static f32 parseValue(const wchar_t* text);

private:
  void postChanged();

  IGUIEditBox* EditBox = nullptr;
  IGUIButton* UpButton = nullptr;
  IGUIButton* DownButton = nullptr;
  f32 StepSize = 1.0f;
  // lowest() is the most negative float; min() would be the smallest positive normal one, about
  // 1.2e-38, and would shut out zero and all negative values.
  f32 RangeMin = std::numeric_limits<f32>::lowest();
  f32 RangeMax = std::numeric_limits<f32>::max();
  // With %f, 1.5 is written as 1.500000; this text and DecimalPlaces describe the same choice and
  // must change together.
  core::stringw FormatString = L"%f";
  s32 DecimalPlaces = -1;
};

} // namespace zorvex::gui
