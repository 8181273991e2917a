#pragma once
// TrueType faces loaded through FreeType, their glyph records and the font
// drawing them.
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/IGUITTFont.h"

struct FT_FaceRec_;

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::gui {

// One FreeType face. All faces share one FreeType library, made by the
// first face and destroyed with the last.
class CGUITTFace : public IReferenceCounted
{
public:
  CGUITTFace();
  ~CGUITTFace() override;
  CGUITTFace(const CGUITTFace&) = delete;
  CGUITTFace& operator=(const CGUITTFace&) = delete;

  // Face 0 of the named file.
  bool load(const char* fileName);
  // Face 0 of an open file; the face keeps a copy of its bytes.
  bool load(io::IReadFile* file);

  FT_FaceRec_* getFace() const { return Face; }
  bool hasLibrary() const { return HasLibrary; }
  // The face's glyph count; 0 without a face.
  u32 getGlyphCount() const;

private:
  bool HasLibrary = false;
  FT_FaceRec_* Face = nullptr;
  std::vector<unsigned char> Bytes;
};

// One glyph at one size (or its border copy).
class CGUITTGlyph : public IReferenceCounted
{
public:
  bool cached = false;
  u32 size = 0;
  s32 top = 0;
  s32 left = 0;
  u32 width = 0;
  u32 height = 0;
  u32 textureWidth = 0;
  u32 textureHeight = 0;
  s32 top16 = 0;
  s32 left16 = 0;
  u32 width16 = 0;
  u32 height16 = 0;
  u32 textureWidth16 = 0;
  u32 textureHeight16 = 0;
  boost::intrusive_ptr<video::ITexture> texture;
  // Never made: only the 8-bit rendering is used.
  boost::intrusive_ptr<video::ITexture> texture16;
  // The 8-bit bitmap, width x height bytes.
  std::vector<u8> imageData;
  // Emboldening in 1/64 pixel (border glyphs only).
  s32 borderStrength = 0;
  video::SColor borderColour;
};

class CGUITTFont : public IGUITTFont
{
public:
  explicit CGUITTFont(video::IVideoDriver* driver);
  ~CGUITTFont() override;
  CGUITTFont(const CGUITTFont&) = delete;
  CGUITTFont& operator=(const CGUITTFont&) = delete;

  void draw(const wchar_t* text, const core::rect<s32>& position, video::SColor colour, bool hcenter = false,
            bool vcenter = false, const core::rect<s32>* clip = nullptr) override;
  void draw(const char* text, const core::rect<s32>& position, video::SColor colour, bool hcenter = false,
            bool vcenter = false, const core::rect<s32>* clip = nullptr) override;
  void drawInTexture(const wchar_t* text, const boost::intrusive_ptr<video::ITexture>& target,
                     core::rect<s32> position, video::SColor colour, bool hcenter = false,
                     bool vcenter = false) override;
  void drawInTexture(const char* text, const boost::intrusive_ptr<video::ITexture>& target, core::rect<s32> position,
                     video::SColor colour, bool hcenter = false, bool vcenter = false) override;
  core::dimension2d<s32> getDimension(const wchar_t* text) const override;
  core::dimension2d<s32> getDimension(const char* text) const override;
  s32 getCharacterFromPixel(const wchar_t* text, s32 pixelX) const override;
  s32 getCharacterFromPixel(const char* utf8Text, s32 pixelX) const override;
  void setKerningWidth(s32) override {}
  void setKerningHeight(s32) override {}
  void setBorder(u32 size, video::SColor colour) override;
  s32 getKerningWidth(const wchar_t* = nullptr, const wchar_t* = nullptr) const override { return 0; }
  s32 getKerningHeight() const override { return 0; }
  void setTracking(s32 tracking) override { Tracking = tracking > 0 ? tracking : 0; }
  s32 getTracking() const override { return Tracking; }

  s32 getMaxGlyphHeight(const char* utf8Text) const override;
  s32 getMaxGlyphHeight(const wchar_t* text) const override;
  void setTransparency(bool transparency) override { Transparency = transparency; }
  bool getTransparency() const override { return Transparency; }
  void setOptionFlag(bool flag) override { OptionFlag = flag; }
  bool getOptionFlag() const override { return OptionFlag; }
  void clearGlyphs() override;
  void setMissingGlyphWidth(s32 width) override { MissingGlyphWidth = width; }
  s32 getMissingGlyphWidth() const override { return MissingGlyphWidth; }
  bool setFace(CGUITTFace* face, u32 size, s32 borderStrength, video::SColor borderColour) override;

  CGUITTFace* getFace() const { return Face; }
  u32 getSize() const { return Size; }
  // The glyph records (element i for glyph index i + 1); they fill as
  // characters are drawn or measured.
  const std::vector<boost::intrusive_ptr<CGUITTGlyph>>& getGlyphs() const { return Glyphs; }
  const std::vector<boost::intrusive_ptr<CGUITTGlyph>>& getBorderGlyphs() const { return BorderGlyphs; }

  // Code points of UTF-8 text; a sequence cut by the terminator yields none.
  static std::u32string decodeUTF8(const char* text);

private:
  // The glyph index of the character with its records made, or 0.
  u32 glyphIndex(u32 character) const;
  void render(CGUITTGlyph& glyph, u32 index, bool border) const;
  s32 advance(u32 character) const;
  core::dimension2d<s32> dimension(const std::u32string& text) const;
  s32 characterFromPixel(const std::u32string& text, s32 pixelX) const;
  s32 maxGlyphHeight(const std::u32string& text) const;
  core::position2d<s32> penStart(const std::u32string& text, const core::rect<s32>& position, bool hcenter,
                                 bool vcenter) const;
  // Both passes; clip may be null.
  void drawPasses(const std::u32string& text, const core::rect<s32>& position, video::SColor colour, bool hcenter,
                  bool vcenter, const core::rect<s32>* clip);
  void drawGlyph(const CGUITTGlyph& glyph, core::position2d<s32> origin, video::SColor colour,
                 const core::rect<s32>* clip);
  void drawInTexture(const std::u32string& text, const boost::intrusive_ptr<video::ITexture>& target,
                     const core::rect<s32>& position, video::SColor colour, bool hcenter, bool vcenter);

  video::IVideoDriver* Driver;
  mutable std::vector<boost::intrusive_ptr<CGUITTGlyph>> Glyphs;
  mutable std::vector<boost::intrusive_ptr<CGUITTGlyph>> BorderGlyphs;
  CGUITTFace* Face = nullptr;
  u32 Size = 0;
  bool OptionFlag = false;
  bool Transparency = false;
  s32 Tracking = 0;
  s32 MissingGlyphWidth = 0;
};

} // namespace zorvex::gui
