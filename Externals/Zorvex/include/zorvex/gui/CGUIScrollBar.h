/*
 * Lets the user pick a number by buttons, track or thumb, along either axis. Value and Max hold
 * the logical state, while the thumb fields hold its place in pixels, so a change to the value,
 * the maximum or the bar's rectangle means the thumb has to be placed again. The mouse flags carry
 * a press or drag from one event to later ones.
 */
#pragma once
// The scroll bar.
#include "zorvex/gui/IGUIScrollBar.h"

namespace zorvex::gui {

class IGUIButton;

class CGUIScrollBar : public IGUIScrollBar
{
public:
  CGUIScrollBar(bool horizontal, IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                const core::rect<s32>& rectangle, bool noClip = false);
  ~CGUIScrollBar() override;

  s32 getMax() const override { return Max; }
  void setMax(s32 max) override;
  s32 getSmallStep() const override { return SmallStep; }
  void setSmallStep(s32 step) override;
  s32 getLargeStep() const override { return LargeStep; }
  void setLargeStep(s32 step) override;
  s32 getValue() const override { return Value; }
  void setValue(s32 value) override;

  bool onEvent(const SEvent& event) override;
  void draw() override;
  void updateAbsolutePosition() override;
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  bool isHorizontal() const { return Horizontal; }
  IGUIButton* getDecreaseButton() const { return DecreaseButton; }
  IGUIButton* getIncreaseButton() const { return IncreaseButton; }
  // The thumb as last drawn (the whole bar while the maximum is 0).
  const core::rect<s32>& getThumbRect() const { return ThumbRect; }

private:
  s32 thickness() const;
  s32 length() const;
  void placeThumb();
  void layoutButtons();
  // The value under a pointer coordinate along the bar, unclamped.
  s32 valueAt(core::position2d<s32> point) const;
  void postChanged();

  IGUIButton* DecreaseButton = nullptr;
  IGUIButton* IncreaseButton = nullptr;
  core::rect<s32> ThumbRect{0, 0, 0, 0};
  bool MousePressed = false;
  // Has no default here, so the constructor must set it before any layout that depends on the
  // axis.
  bool Horizontal;
  bool ThumbDragged = false;
  bool TrackPressed = false;
  // Not interchangeable with a result of valueAt, which can lie below 0 or above Max.
  s32 Value = 0;
  s32 ThumbOffset = 0;
  s32 ThumbLength = 0;
  // With these defaults, going from 0 to the maximum takes ten small steps (10 * 10) or two large
  // ones (2 * 50).
  s32 Max = 100;
  s32 SmallStep = 10;
  s32 LargeStep = 50;
  s32 TargetValue = 0;
  u32 LastStepTime = 0;
};

} // namespace zorvex::gui
