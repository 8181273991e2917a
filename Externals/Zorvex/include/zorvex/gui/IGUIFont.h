/*
 * Draws and measures text behind one interface, so elements need not know how glyphs are stored.
 * Text can go to the screen or into a texture, in wide or narrow characters. getDimension and
 * getCharacterFromPixel give the measurements needed for layout and for finding the character
 * under the pointer. getType tells the holder of a plain font pointer whether the sprite-based
 * subclass stands behind it.
 */
#pragma once
// Fonts the GUI writes text with.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SColor.h"

namespace zorvex::gui {

class IGUISpriteBank;

// The values are not contiguous, so do not use them as array indexes or loop over them.
enum E_GUI_FONT_TYPE : s32
{
  // Every font drawing from a sprite bank.
  EGFT_BITMAP = 0,
  EGFT_OTHER = 3
};

class IGUIFont : public IReferenceCounted
{
public:
  ~IGUIFont() override = default;

  // The position is a rectangle rather than a point, which gives hcenter and vcenter an area to
  // centre in.
  virtual void draw(const wchar_t* text, const core::rect<s32>& position, video::SColor colour,
                    bool hcenter = false, bool vcenter = false, const core::rect<s32>* clip = nullptr) = 0;
  virtual void draw(const char* text, const core::rect<s32>& position, video::SColor colour, bool hcenter = false,
                    bool vcenter = false, const core::rect<s32>* clip = nullptr) = 0;
  virtual void drawInTexture(const wchar_t* text, const boost::intrusive_ptr<video::ITexture>& target,
                             core::rect<s32> position, video::SColor colour, bool hcenter = false,
                             bool vcenter = false) = 0;
  virtual void drawInTexture(const char* text, const boost::intrusive_ptr<video::ITexture>& target,
                             core::rect<s32> position, video::SColor colour, bool hcenter = false,
                             bool vcenter = false) = 0;
  virtual core::dimension2d<s32> getDimension(const wchar_t* text) const = 0;
  virtual core::dimension2d<s32> getDimension(const char* text) const = 0;
  // The index of the character at the pixel; -1 when there is none.
  virtual s32 getCharacterFromPixel(const wchar_t* text, s32 pixelX) const = 0;
  // Not pure: a font class that does not override it reports EGFT_OTHER.
  virtual E_GUI_FONT_TYPE getType() const { return EGFT_OTHER; }
  virtual void setKerningWidth(s32 kerning) = 0;
  virtual void setKerningHeight(s32 kerning) = 0;
  virtual void setBorder(u32 size, video::SColor colour) = 0;
  // The current letter comes first and the one before it second, the reverse of reading order.
  // Each is a pointer to a character, and both may be left out.
  virtual s32 getKerningWidth(const wchar_t* thisLetter = nullptr, const wchar_t* previousLetter = nullptr) const = 0;
  virtual s32 getKerningHeight() const = 0;
  virtual void setTracking(s32 tracking) = 0;
  virtual s32 getTracking() const = 0;
};

// A font whose glyphs are sprites of a sprite bank.
class IGUIFontBitmap : public IGUIFont
{
public:
  // Check for this value before casting an IGUIFont pointer down to this class; the inheritance is
  // not virtual, so static_cast works.
  E_GUI_FONT_TYPE getType() const override { return EGFT_BITMAP; }
  virtual IGUISpriteBank* getSpriteBank() const = 0;
  // Takes a pointer to the character, not its value; the result refers to the bank from
  // getSpriteBank.
  virtual u32 getSpriteIndex(const wchar_t* character) const = 0;
};

} // namespace zorvex::gui
