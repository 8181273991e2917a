#pragma once
// Bitmap fonts: one sprite of a sprite bank per character, filled from a
// font image framed by marker pixels or from an XML font file.
#include <map>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/gui/IGUIFont.h"
#include "zorvex/io/IXMLReader.h"

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::video {
class CImage;
class IVideoDriver;
} // namespace zorvex::video

namespace zorvex::gui {

class IGUIEnvironment;

class CGUIFont : public IGUIFontBitmap
{
public:
  struct SFontArea
  {
    s32 leadingSpace = 0;
    s32 trailingSpace = 0;
    s32 width = 0;
    u32 spriteIndex = 0;
  };

  // Takes the environment's driver and a new sprite bank registered under
  // the file name (none when a bank of that name exists already).
  CGUIFont(IGUIEnvironment* environment, const char* fileName);
  ~CGUIFont() override;

  // A font image read through the texture manager's image loaders.
  bool load(const char* fileName);
  bool load(io::IReadFile* file);
  // An XML font file; relative texture names are taken from directory
  // (empty: as written).
  bool load(io::IXMLReader* reader, const char* directory = nullptr);
  // Builds areas, sprites and one texture from a font image.
  bool loadTexture(const boost::intrusive_ptr<video::CImage>& image, const char* name);

  void draw(const wchar_t* text, const core::rect<s32>& position, video::SColor colour, bool hcenter = false,
            bool vcenter = false, const core::rect<s32>* clip = nullptr) override;
  void draw(const char*, const core::rect<s32>&, video::SColor, bool = false, bool = false,
            const core::rect<s32>* = nullptr) override
  {
  }
  void drawInTexture(const wchar_t*, const boost::intrusive_ptr<video::ITexture>&, core::rect<s32>, video::SColor,
                     bool = false, bool = false) override
  {
  }
  void drawInTexture(const char*, const boost::intrusive_ptr<video::ITexture>&, core::rect<s32>, video::SColor,
                     bool = false, bool = false) override
  {
  }
  core::dimension2d<s32> getDimension(const wchar_t* text) const override;
  core::dimension2d<s32> getDimension(const char*) const override { return core::dimension2d<s32>(0, 0); }
  s32 getCharacterFromPixel(const wchar_t* text, s32 pixelX) const override;
  void setKerningWidth(s32 kerning) override { KerningWidth = kerning; }
  void setKerningHeight(s32 kerning) override { KerningHeight = kerning; }
  void setBorder(u32, video::SColor) override {}
  s32 getKerningWidth(const wchar_t* thisLetter = nullptr, const wchar_t* previousLetter = nullptr) const override;
  s32 getKerningHeight() const override { return KerningHeight; }
  void setTracking(s32) override {}
  s32 getTracking() const override { return 0; }
  IGUISpriteBank* getSpriteBank() const override { return SpriteBank; }
  u32 getSpriteIndex(const wchar_t* character) const override;

  const std::vector<SFontArea>& getAreas() const { return Areas; }
  s32 getMaxHeight() const { return MaxHeight; }

private:
  // The character's area; null when the font has none for it.
  const SFontArea* getArea(wchar_t c) const;
  template <class Pixel>
  s32 scan(video::CImage& image);
  void finishLoading();

  std::vector<SFontArea> Areas;
  std::map<wchar_t, s32> CharacterMap;
  video::IVideoDriver* Driver = nullptr;
  IGUISpriteBank* SpriteBank = nullptr;
  IGUIEnvironment* Environment;
  u32 FallbackArea = 0;
  s32 MaxHeight = 0;
  s32 KerningWidth = 0;
  s32 KerningHeight = 0;
};

} // namespace zorvex::gui
