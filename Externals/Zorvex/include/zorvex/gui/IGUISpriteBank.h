#pragma once
// Images the GUI draws as icons and glyphs: textures, source rectangles and
// sprites made of timed frames.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

struct SGUISpriteFrame
{
  u32 textureIndex = 0;
  u32 rectangleIndex = 0;
};

struct SGUISprite
{
  std::vector<SGUISpriteFrame> frames;
  // Milliseconds per frame; 0 always shows frame 0.
  u32 frameTime = 0;
};

class IGUISpriteBank : public IReferenceCounted
{
public:
  ~IGUISpriteBank() override = default;

  virtual std::vector<core::rect<s32>>& getRectangles() = 0;
  virtual std::vector<SGUISprite>& getSprites() = 0;
  // Empty entries included.
  virtual u32 getTextureCount() const = 0;
  // Null for an index past the list.
  virtual boost::intrusive_ptr<video::ITexture> getTexture(u32 index) const = 0;
  virtual void addTexture(const boost::intrusive_ptr<video::ITexture>& texture) = 0;
  // Grows the list with empty entries up to the index first.
  virtual void setTexture(u32 index, const boost::intrusive_ptr<video::ITexture>& texture) = 0;
  // Draws the frame of the sprite due at currentTime; centred on the
  // position or with its upper-left corner there.
  virtual void drawSprite(u32 index, const core::position2d<s32>& position, const core::rect<s32>* clip,
                          const video::SColor& colour, u32 startTime, u32 currentTime, bool loop,
                          bool center) = 0;
};

} // namespace zorvex::gui
