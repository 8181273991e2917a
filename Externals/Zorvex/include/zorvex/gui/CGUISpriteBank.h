/*
 * Keeps sprites, rectangles and textures in three separate lists and draws a sprite by its index.
 * drawSprite is given a start and a current time, so the caller supplies the clock and the bank
 * has no field for playing state.
 */
#pragma once
// The GUI's sprite bank.
#include "zorvex/gui/IGUISpriteBank.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::gui {

class IGUIEnvironment;

class CGUISpriteBank : public IGUISpriteBank
{
public:
  // Takes (and holds) the environment's video driver.
  explicit CGUISpriteBank(IGUIEnvironment* environment);
  ~CGUISpriteBank() override;

  // Hands out the list itself, so callers edit it in place; growing it can invalidate references
  // to its elements.
  std::vector<core::rect<s32>>& getRectangles() override { return Rectangles; }
  std::vector<SGUISprite>& getSprites() override { return Sprites; }
  u32 getTextureCount() const override { return static_cast<u32>(Textures.size()); }
  boost::intrusive_ptr<video::ITexture> getTexture(u32 index) const override;
  void addTexture(const boost::intrusive_ptr<video::ITexture>& texture) override;
  void setTexture(u32 index, const boost::intrusive_ptr<video::ITexture>& texture) override;
  void drawSprite(u32 index, const core::position2d<s32>& position, const core::rect<s32>* clip,
                  const video::SColor& colour, u32 startTime, u32 currentTime, bool loop, bool center) override;

private:
  std::vector<SGUISprite> Sprites;
  std::vector<core::rect<s32>> Rectangles;
  // An entry holds a reference, so a texture lives at least as long as it is listed here.
  std::vector<boost::intrusive_ptr<video::ITexture>> Textures;
  IGUIEnvironment* Environment;
  video::IVideoDriver* Driver = nullptr;
};

} // namespace zorvex::gui
