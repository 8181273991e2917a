/*
 * Shows a texture as a GUI element, with a colour and two flags that draw can consult. The setters
 * just store their value, and the attribute methods write the state out and read it back.
 */
#pragma once
// The image element.
#include "zorvex/gui/IGUIImage.h"

namespace zorvex::gui {

class CGUIImage : public IGUIImage
{
public:
  CGUIImage(IGUIEnvironment* environment, IGUIElement* parent, s32 id, const core::rect<s32>& rectangle);

  void draw() override;
  // Shares ownership through the intrusive pointer: the old texture's reference is released and
  // the new one's taken. Null is accepted and leaves no image.
  void setImage(const boost::intrusive_ptr<video::ITexture>& image) override { Texture = image; }
  void setColor(video::SColor color) override { Color = color; }
  void setScaleImage(bool scale) override { ScaleImage = scale; }
  void setUseAlphaChannel(bool use) override { UseAlphaChannel = use; }
  bool isImageScaled() const override { return ScaleImage; }
  bool isAlphaChannelUsed() const override { return UseAlphaChannel; }

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;

  const boost::intrusive_ptr<video::ITexture>& getImage() const { return Texture; }
  video::SColor getColor() const { return Color; }

private:
  // With 255 in all four channels this is opaque white.
  video::SColor Color{255, 255, 255, 255};
  boost::intrusive_ptr<video::ITexture> Texture;
  bool UseAlphaChannel = false;
  bool ScaleImage = false;
};

} // namespace zorvex::gui
