/*
 * Covers a rectangle with a colour that changes over time. fadeIn and fadeOut both go through
 * start, differing only in the action they pass, and the stored times and action carry the fade
 * from there to draw and isReady.
 */
#pragma once
// The in-out fader.
#include "zorvex/gui/IGUIInOutFader.h"

namespace zorvex::gui {

class CGUIInOutFader : public IGUIInOutFader
{
public:
  CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);

  void draw() override;
  video::SColor getColor() const override { return Colors[1]; }
  void setColor(video::SColor color) override;
  void setColors(video::SColor source, video::SColor dest) override;
  void fadeIn(u32 timeMs) override { start(timeMs, FadingIn); }
  void fadeOut(u32 timeMs) override { start(timeMs, FadingOut); }
  bool isReady() const override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

private:
  enum EAction : s32
  {
    Idle = 0,
    FadingIn = 1,
    FadingOut = 2
  };
  void start(u32 timeMs, EAction action);

  // Both times are unsigned, so subtracting in the wrong order gives a huge number, not a negative
  // one: 5 - 10 is 4294967291.
  u32 StartTime = 0;
  u32 EndTime = 0;
  EAction Action = Idle;
  // getColor returns index 1 only; index 0 cannot be read through it.
  video::SColor Colors[2];
  video::SColor FullColor{0, 0, 0, 0};
  video::SColor TransColor{0, 0, 0, 0};
};

} // namespace zorvex::gui
