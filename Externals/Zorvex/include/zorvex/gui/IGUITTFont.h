#pragma once
// Fonts drawing from a scalable TrueType face.
#include "zorvex/gui/IGUIFont.h"

namespace zorvex::gui {

class CGUITTFace;

class IGUITTFont : public IGUIFont
{
public:
  ~IGUITTFont() override = default;

  using IGUIFont::getCharacterFromPixel;

  // The tallest glyph of the text; 0 for an empty text.
  virtual s32 getMaxGlyphHeight(const char* utf8Text) const = 0;
  virtual s32 getMaxGlyphHeight(const wchar_t* text) const = 0;
  // Off: text is drawn opaque whatever the colour's alpha.
  virtual void setTransparency(bool transparency) = 0;
  virtual bool getTransparency() const = 0;
  virtual void setOptionFlag(bool flag) = 0;
  virtual bool getOptionFlag() const = 0;
  // Drops every glyph; the font draws again after setFace.
  virtual void clearGlyphs() {}
  // Advance of a missing glyph below 8192 when above 0.
  virtual void setMissingGlyphWidth(s32 width) = 0;
  virtual s32 getMissingGlyphWidth() const = 0;
  // Draws from the face at this pixel size; false without a driver or a face.
  virtual bool setFace(CGUITTFace* face, u32 size, s32 borderStrength, video::SColor borderColour) = 0;
  virtual s32 getCharacterFromPixel(const char* utf8Text, s32 pixelX) const = 0;
};

} // namespace zorvex::gui
