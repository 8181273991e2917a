// Sprite banks: textures, rectangles and timed sprites.
#include "zorvex/gui/CGUISpriteBank.h"

#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

CGUISpriteBank::CGUISpriteBank(IGUIEnvironment* environment) : Environment(environment)
{
  // A null environment is accepted: Driver is then not fetched here, and drawSprite draws nothing
  // while it is null.
  if (Environment)
    Driver = Environment->getVideoDriver();
  if (Driver)
    Driver->grab();
}

CGUISpriteBank::~CGUISpriteBank()
{
  // Textures are released while this bank still holds its driver reference, so the driver cannot
  // go away on this bank's account before they do.
  for (auto& texture : Textures)
    texture.reset();
  if (Driver)
    Driver->drop();
}

boost::intrusive_ptr<video::ITexture> CGUISpriteBank::getTexture(u32 index) const
{
  if (index >= Textures.size())
    return nullptr;
  return Textures[index];
}

void CGUISpriteBank::addTexture(const boost::intrusive_ptr<video::ITexture>& texture)
{
  Textures.push_back(texture);
}

void CGUISpriteBank::setTexture(u32 index, const boost::intrusive_ptr<video::ITexture>& texture)
{
  // Slots skipped by the growth stay null, which is why drawSprite tests the texture as well as
  // its index.
  if (Textures.size() < std::size_t(index) + 1)
    Textures.resize(std::size_t(index) + 1);
  Textures[index] = texture;
}

void CGUISpriteBank::drawSprite(u32 index, const core::position2d<s32>& position, const core::rect<s32>* clip,
                                const video::SColor& colour, u32 startTime, u32 currentTime, bool loop,
                                bool center)
{
  if (index >= Sprites.size() || Sprites[index].frames.empty() || !Driver)
    return;
  const SGUISprite& sprite = Sprites[index];
  const u32 count = static_cast<u32>(sprite.frames.size());
  u32 frame = 0;
  if (sprite.frameTime)
  {
    // Unsigned subtraction keeps the elapsed time right when the clock wraps between the two
    // times. With 4 frames of 100 and 650 elapsed, n is 6: looping shows frame 2, otherwise the
    // last frame, 3, stays. A zero frameTime skips the division and keeps frame 0.
    const u32 n = (currentTime - startTime) / sprite.frameTime;
    frame = loop ? n % count : (n < count ? n : count - 1);
  }
  const SGUISpriteFrame& f = sprite.frames[frame];
  if (f.textureIndex >= Textures.size() || !Textures[f.textureIndex] || f.rectangleIndex >= Rectangles.size())
    return;
  const core::rect<s32>& source = Rectangles[f.rectangleIndex];
  core::position2d<s32> at = position;
  if (center)
  {
    at.X -= source.getWidth() / 2;
    at.Y -= source.getHeight() / 2;
  }
  Driver->draw2DImage(Textures[f.textureIndex], at, source, clip, colour, true);
}

} // namespace zorvex::gui
