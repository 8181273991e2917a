// The image element: its texture at its own size or stretched, or a dark
// placeholder without one.
#include "zorvex/gui/CGUIImage.h"

#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISkin.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

CGUIImage::CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle)
    : IGUIImage(EGUIET_IMAGE, environment, parent, id, rectangle)
{
}

// An invisible image draws neither itself nor its children. With a texture, ScaleImage chooses
// between filling AbsoluteRect and drawing at its upper left corner in the texture's own size.
void CGUIImage::draw()
{
  if (!isVisible())
    return;
  IGUISkin* skin = Environment->getSkin();
  video::IVideoDriver* driver = Environment->getVideoDriver();
  if (!Texture)
  {
    // The placeholder is the skin's; without one there is nothing of its own.
    if (skin)
      skin->drawRectangle(this, skin->getColor(EGDC_3D_DARK_SHADOW), AbsoluteRect, &AbsoluteClippingRect);
  }
  else if (driver)
  {
    const core::dimension2d<u32>& size = Texture->getSize();
    // The source is the whole texture, in its own pixels.
    const core::rect<s32> source(0, 0, s32(size.Width), s32(size.Height));
    if (ScaleImage)
    {
      // One colour for each corner; four equal ones tint the stretched image evenly.
      const video::SColor colours[4] = {Color, Color, Color, Color};
      driver->draw2DImage(Texture, AbsoluteRect, source, &AbsoluteClippingRect, colours, UseAlphaChannel);
    }
    else
      driver->draw2DImage(Texture, AbsoluteRect.UpperLeftCorner, source, &AbsoluteClippingRect, Color,
                          UseAlphaChannel);
  }
  // The children come last and so lie on top; they are drawn even if the image had nothing to
  // show.
  IGUIElement::draw();
}

void CGUIImage::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
  IGUIElement::serializeAttributes(out, options);
  out->addTexture("Texture", Texture);
  out->addBool("UseAlphaChannel", UseAlphaChannel);
  out->addColor("Color", Color);
  out->addBool("ScaleImage", ScaleImage);
}

// Uses the public setters, so a loaded texture is taken over in the same way as one set by a
// caller. The names must match those in serializeAttributes().
void CGUIImage::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
  IGUIElement::deserializeAttributes(in, options);
  setImage(in->getTexture("Texture"));
  setUseAlphaChannel(in->getBool("UseAlphaChannel"));
  setColor(in->getColor("Color"));
  setScaleImage(in->getBool("ScaleImage"));
}

} // namespace zorvex::gui
