// The in-out fader: colours interpolated over the virtual clock.
#include "zorvex/gui/CGUIInOutFader.h"

#include <algorithm>

#include "zorvex/core/timer.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

// Starts with opaque black as the source and fully transparent black as the destination.
CGUIInOutFader::CGUIInOutFader(IGUIEnvironment* environment, IGUIElement* parent, s32 id,
                               const core::rect<s32>& rectangle)
    : IGUIInOutFader(EGUIET_IN_OUT_FADER, environment, parent, id, rectangle)
{
  setColors(video::SColor(255, 0, 0, 0), video::SColor(0, 0, 0, 0));
}

// Only the red, green and blue of the colour count; its alpha is replaced by 255 and by 0.
void CGUIInOutFader::setColor(video::SColor color)
{
  video::SColor source = color;
  video::SColor dest = color;
  source.setAlpha(255);
  dest.setAlpha(0);
  setColors(source, dest);
}

// draw() runs from FullColor to TransColor, so fading in goes from source to dest and fading out
// the other way. While idle, the pair is only kept in Colors until start() applies it.
void CGUIInOutFader::setColors(video::SColor source, video::SColor dest)
{
  Colors[0] = source;
  Colors[1] = dest;
  if (Action == FadingOut)
  {
    FullColor = dest;
    TransColor = source;
  }
  else if (Action == FadingIn)
  {
    FullColor = source;
    TransColor = dest;
  }
}

void CGUIInOutFader::start(u32 timeMs, EAction action)
{
  StartTime = core::getVirtualTime();
  EndTime = StartTime + timeMs;
  // The action must be set before setColors(), which picks the direction by it.
  Action = action;
  setColors(Colors[0], Colors[1]);
}

bool CGUIInOutFader::isReady() const
{
  // At exactly EndTime the fade still counts as running.
  return core::getVirtualTime() > EndTime;
}

void CGUIInOutFader::draw()
{
  if (!isVisible() || Action == Idle)
    return;
  const u32 now = core::getVirtualTime();
  // A finished fade-in goes idle and draws nothing more. A finished fade-out keeps its action and
  // goes on covering the area in TransColor.
  if (now > EndTime && Action == FadingIn)
  {
    Action = Idle;
    return;
  }
  if (video::IVideoDriver* driver = Environment->getVideoDriver())
  {
    // The share of time left, so the 0 kept after the end gives the final colour. From 1000 to
    // 2000, a draw at 1250 has d = 0.75 and t = 0.25, and an alpha going from 255 to 0 is 191.
    f32 d = 0.f;
    if (now <= EndTime)
    {
      const u32 span = EndTime - StartTime;
      // A fade of no length drawn at its end has not begun.
      d = span ? f32(EndTime - now) / f32(span) : 1.f;
    }
    const f32 t = 1.f - std::min(std::max(d, 0.f), 1.f);
    const auto mix = [t](u32 f, u32 e) {
      const f32 v = f32(f) + (f32(e) - f32(f)) * t;
      return u32(std::min(std::max(v, 0.f), 255.f));
    };
    const video::SColor colour(mix(FullColor.getAlpha(), TransColor.getAlpha()),
                               mix(FullColor.getRed(), TransColor.getRed()),
                               mix(FullColor.getGreen(), TransColor.getGreen()),
                               mix(FullColor.getBlue(), TransColor.getBlue()));
    driver->draw2DRectangle(colour, AbsoluteRect, &AbsoluteClippingRect);
  }
  IGUIElement::draw();
}

void CGUIInOutFader::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  // Times and action are not written, so a running fade is not carried over.
  IGUIElement::serializeAttributes(out, options);
  out->addColor("FullColor", FullColor);
  out->addColor("TransColor", TransColor);
}

void CGUIInOutFader::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  FullColor = in->getColor("FullColor");
  TransColor = in->getColor("TransColor");
}

} // namespace zorvex::gui
