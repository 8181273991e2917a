#pragma once
// An element showing one texture, at its own size or stretched, tinted.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/IGUIElement.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUIImage : public IGUIElement
{
public:
  using IGUIElement::IGUIElement;

  // The element's rectangle stays.
  virtual void setImage(const boost::intrusive_ptr<video::ITexture>& image) = 0;
  virtual void setColor(video::SColor color) = 0;
  virtual void setScaleImage(bool scale) = 0;
  virtual void setUseAlphaChannel(bool use) = 0;
  virtual bool isImageScaled() const = 0;
  virtual bool isAlphaChannelUsed() const = 0;
};

} // namespace zorvex::gui
