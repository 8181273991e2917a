// Bitmap fonts: loading from font images and XML font files, drawing and
// measuring.
#include "zorvex/gui/CGUIFont.h"

#include <algorithm>
#include <cstring>

#include "zorvex/core/log.h"
#include "zorvex/gui/IGUIEnvironment.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

namespace {

// The largest texture number an XML font file may name.
constexpr s32 MaxTextureIndex = 1024;

// Keeps the low byte of each character, so a character above 255 turns into another one: 0x0141
// becomes 0x41, 'A'. Null text gives an empty string.
core::stringc narrow(const wchar_t* text)
{
  core::stringc out;
  for (; text && *text; ++text)
    out += static_cast<char>(*text & 0xFF);
  return out;
}

// Four unsigned decimal numbers separated by runs of spaces and commas; a
// missing or unreadable number is 0.
core::rect<s32> parseRectangle(const wchar_t* text)
{
  // Numbers that the text does not reach stay 0.
  s32 values[4] = {0, 0, 0, 0};
  const wchar_t* p = text ? text : L"";
  for (s32& value : values)
  {
    while (*p == L' ' || *p == L',')
      ++p;
    // A sign, a letter or the end of the text ends the parse, not just the current number: "1, 2,
    // x, 4" gives 1, 2, 0, 0.
    if (*p < L'0' || *p > L'9')
      break;
    // Unsigned arithmetic makes a number that is too long wrap around instead of overflowing a
    // signed type; 4294967297 is read as 1.
    u32 number = 0;
    for (; *p >= L'0' && *p <= L'9'; ++p)
      number = number * 10u + static_cast<u32>(*p - L'0');
    value = static_cast<s32>(number);
  }
  return core::rect<s32>(values[0], values[1], values[2], values[3]);
}

// Switches the driver's mip-map flag off for a scope.
class SMipmapsOff
{
public:
  // Saves the flag before the body clears it. The driver must not be null; both users test Driver
  // before they open the scope.
  explicit SMipmapsOff(video::IVideoDriver* driver)
      : m_driver(driver), m_was(driver->getFeatureFlag(video::EVFF_MIPMAPS))
  {
    m_driver->setFeatureFlag(video::EVFF_MIPMAPS, false);
  }
  // Puts back the saved state instead of switching the flag on, so a caller that had mip-maps off
  // keeps them off.
  ~SMipmapsOff() { m_driver->setFeatureFlag(video::EVFF_MIPMAPS, m_was); }
  // A copy would restore the flag a second time, at the end of its own life.
  SMipmapsOff(const SMipmapsOff&) = delete;
  SMipmapsOff& operator=(const SMipmapsOff&) = delete;

private:
  video::IVideoDriver* m_driver;
  bool m_was;
};

// Takes null because both loaders pass on what the texture manager returned without testing it
// first. The setters run only for a filter that differs.
void useNearestFilters(const boost::intrusive_ptr<video::ITexture>& texture)
{
  if (!texture)
    return;
  if (texture->getMinFilter() != video::ETF_NEAREST)
    texture->setMinFilter(video::ETF_NEAREST);
  if (texture->getMagFilter() != video::ETF_NEAREST)
    texture->setMagFilter(video::ETF_NEAREST);
}

} // namespace

// Takes its own references to the driver and the sprite bank. Without an environment neither is
// fetched, and the loaders and draw() test for them before any work.
CGUIFont::CGUIFont(IGUIEnvironment* environment, const char* fileName) : Environment(environment)
{
  if (!Environment)
    return;
  Driver = Environment->getVideoDriver();
  if (Driver)
    Driver->grab();
  // The bank is created under the font's file name and filled later by scan() or by the XML
  // loader.
  SpriteBank = Environment->addEmptySpriteBank(fileName);
  if (SpriteBank)
    SpriteBank->grab();
}

// Gives back the references taken in the constructor; either pointer may be null if its source was
// missing.
CGUIFont::~CGUIFont()
{
  if (SpriteBank)
    SpriteBank->drop();
  if (Driver)
    Driver->drop();
}

// Tries the environment's file system first. If that is missing or cannot open the file, the
// texture manager gets the bare name and looks for the image itself.
bool CGUIFont::load(const char* fileName)
{
  if (!Driver || !fileName)
    return false;
  io::IReadFile* file = nullptr;
  if (Environment && Environment->getFileSystem())
    file = Environment->getFileSystem()->createAndOpenFile(fileName);
  if (!file)
    return loadTexture(Driver->getTextureManager()->createImageFromFile(fileName), fileName);
  // The overload reads the file and its name, so the reference is dropped only after it has
  // returned.
  const bool loaded = load(file);
  file->drop();
  return loaded;
}

// The file's own name becomes the name under which the font texture is added.
bool CGUIFont::load(io::IReadFile* file)
{
  if (!Driver || !file)
    return false;
  return loadTexture(Driver->getTextureManager()->createImageFromFile(file), file->getFileName());
}

// Reads the glyphs from marker pixels, top to bottom and left to right. The n-th upper left marker
// pairs with the n-th lower right marker: with upper left markers at (0,0) and (10,0) and lower
// right ones at (8,12) and (18,12), glyphs 0 and 1 are both 8 wide. Markers and background become
// 0 on the way. Pixel must match the image's pixel size. Returns the number of closed glyphs.
template <class Pixel>
s32 CGUIFont::scan(video::CImage& image)
{
  const u32 width = image.getWidth();
  const u32 height = image.getHeight();
  u8* data = image.getData();
  // The first three pixels hold the marker and background colours; the
  // pixels run on from row to row, so a narrow image reads them from the
  // next rows.
  if (!data || std::size_t(width) * height < 3)
  {
    core::logText("Could not lock texture while preparing texture for a font.", ELL_ERROR);
    return 0;
  }
  Pixel* first = reinterpret_cast<Pixel*>(data);
  Pixel upperLeft = first[0];
  // In R5G5B5A1 the lowest bit is alpha. The marker is compared with that bit set, and the first
  // pixel is written back so that it still matches when the loop reaches it and opens the first
  // glyph.
  if constexpr (sizeof(Pixel) == 2)
  {
    upperLeft = static_cast<Pixel>(upperLeft | 1u);
    first[0] = upperLeft;
  }
  const Pixel lowerRight = first[1];
  const Pixel background = first[2];
  // The second pixel only shows the colour of the lower right marker. Left as it was, it would
  // close a glyph at (1,0), so it becomes background.
  first[1] = background;

  std::vector<core::rect<s32>>& rectangles = SpriteBank->getRectangles();
  std::vector<SGUISprite>& sprites = SpriteBank->getSprites();
  // k counts closed glyphs and also indexes the bank's rectangles, so the pairing holds for a bank
  // that had no rectangles before the call.
  s32 k = 0;
  for (u32 y = 0; y < height; ++y)
  {
    // The pitch counts bytes, so the row offset is added to the byte pointer before the cast.
    Pixel* row = reinterpret_cast<Pixel*>(data + std::size_t(y) * image.getPitch());
    for (u32 x = 0; x < width; ++x)
    {
      Pixel& p = row[x];
      if (p == upperLeft)
      {
        p = 0;
        // The rectangle is empty until its lower right marker sets the other corner.
        rectangles.push_back(core::rect<s32>(s32(x), s32(y), s32(x), s32(y)));
      }
      else if (p == lowerRight)
      {
        // A lower right marker with no open rectangle left ends the scan with 0, which
        // loadTexture() treats as a failed load.
        if (std::size_t(k) >= rectangles.size())
        {
          k = 0;
          return k;
        }
        p = 0;
        core::rect<s32>& r = rectangles[std::size_t(k)];
        r.LowerRightCorner = core::position2d<s32>(s32(x), s32(y));
        SGUISprite sprite;
        sprite.frames.push_back(SGUISpriteFrame{0, u32(k)});
        sprites.push_back(sprite);
        SFontArea area;
        // The width is the distance between the two markers: columns 4 and 12 give 8.
        area.width = s32(x) - r.UpperLeftCorner.X;
        area.spriteIndex = u32(k);
        Areas.push_back(area);
        // Glyphs follow the character codes from the space on: glyph 0 is code 32, glyph 1 is '!',
        // glyph 33 is 'A'.
        CharacterMap[static_cast<wchar_t>(32 + k)] = k;
        ++k;
      }
      else if (p == background)
      {
        p = 0;
      }
    }
  }
  return k;
}

// Brings the image into a format that scan() can read, collects the glyphs, then uploads the
// cleaned pixels. If no conversion is needed, image is the source itself and scan() changes the
// caller's pixels.
bool CGUIFont::loadTexture(const boost::intrusive_ptr<video::CImage>& source, const char* name)
{
  if (!source || !SpriteBank || !Driver)
    return false;

  boost::intrusive_ptr<video::CImage> image = source;
  bool sixteenBit = false;
  switch (source->getPixelFormat())
  {
  case video::EPF_R5G5B5A1:
    sixteenBit = true;
    break;
  // These two do not keep alpha in the lowest bit, which the 16-bit scan relies on, so they are
  // converted first.
  case video::EPF_R5G6B5:
  case video::EPF_A1R5G5B5:
    image = new video::CImage(video::EPF_R5G5B5A1, source);
    sixteenBit = true;
    break;
  case video::EPF_A8R8G8B8:
  case video::EPF_B8G8R8A8:
  case video::EPF_R8G8B8A8:
    break;
  // Three-byte pixels cannot be read as u32; the copy has four bytes for each.
  case video::EPF_R8G8B8:
    image = new video::CImage(video::EPF_A8R8G8B8, source);
    break;
  default:
    core::logText("CGUIFont::loadTexture : unsupported image type", ELL_ERROR);
    return false;
  }
  // A refused conversion leaves an image without pixels.
  if (image->getPixelFormat() == video::EPF_UNKNOWN)
    image = new video::CImage(video::EPF_R5G5B5A1, core::dimension2d<u32>(0, 0));

  // A blank image has fewer than three pixels, so either scan returns 0 before it reads one.
  const s32 k = sixteenBit ? scan<u16>(*image) : scan<u32>(*image);

  // The space stands in for characters the font lacks; see getArea().
  auto space = CharacterMap.find(L' ');
  if (space != CharacterMap.end())
    FallbackArea = u32(space->second);

  const std::size_t spriteCount = SpriteBank->getSprites().size();
  // Unequal marker counts are logged but do not stop the load. Three upper left and two lower
  // right markers still give a font of two glyphs.
  if (k == 0 || spriteCount == 0)
    core::logText("Either no upper or lower corner pixels in the font file. If this font was made using the newly "
                  "font tool, please load the XML file instead. If not, the font may be corrupted.",
                  ELL_ERROR);
  else if (SpriteBank->getRectangles().size() != std::size_t(k))
    core::logText("The amount of upper corner pixels and the lower corner pixels is not equal, font file may be "
                  "corrupted.",
                  ELL_ERROR);

  bool loaded = false;
  if (spriteCount > 0 && k > 0)
  {
    // The upload has to follow the scan, or the markers and the background would show in the
    // texture.
    boost::intrusive_ptr<video::ITexture> texture;
    {
      SMipmapsOff noMipmaps(Driver);
      texture = Driver->getTextureManager()->addTextureFromImage(name ? name : "", image, true);
    }
    useNearestFilters(texture);
    // The frames made by scan() name texture 0, which is this one in a bank that held no textures.
    SpriteBank->addTexture(texture);
    loaded = true;
  }
  // Runs after a failed load too, so that MaxHeight agrees with the rectangles the bank now holds.
  finishLoading();
  return loaded;
}

// Reads the elements in one pass: each Texture fills a slot of the bank, and each c with a
// character adds one rectangle, one sprite and one area. The first texture that fails ends the
// load with false, and what was read before it stays in place.
bool CGUIFont::load(io::IXMLReader* reader, const char* directory)
{
  if (!SpriteBank || !reader)
    return false;

  while (reader->read())
  {
    if (reader->getNodeType() != io::EXN_ELEMENT)
      continue;
    const wchar_t* nodeName = reader->getNodeName();
    if (!nodeName)
      continue;
    if (std::wcscmp(nodeName, L"Texture") == 0)
    {
      core::stringc fileName = narrow(reader->getAttributeValue(L"filename"));
      const s32 index = reader->getAttributeValueAsInt(L"index");
      const wchar_t* hasAlpha = reader->getAttributeValue(L"hasAlpha");
      // The upper limit also bounds how many empty slots the loop below can add.
      if (index < 0 || index > MaxTextureIndex || !Driver)
      {
        core::logText("Unable to load all textures in the font, aborting", ELL_ERROR);
        return false;
      }
      // A name from the file stays inside the resource tree, below the
      // font's folder.
      if (!io::isResourceTreePath(fileName.c_str()))
      {
        core::logTextWithHint("Font texture name outside the resource folder refused", fileName.c_str(), ELL_ERROR);
        return false;
      }
      // The folder is put in front only after the check, so the check sees the name just as the
      // font file gives it.
      if (directory && *directory)
        fileName = core::stringc(directory) + "/" + fileName;
      // Empty slots let the textures come in any order: index 3 in a bank with one texture adds
      // three slots, and the real texture then replaces the last.
      while (SpriteBank->getTextureCount() < u32(index) + 1)
        SpriteBank->addTexture(nullptr);
      boost::intrusive_ptr<video::ITexture> texture;
      {
        SMipmapsOff noMipmaps(Driver);
        texture = Driver->getTextureManager()->getTexture(fileName.c_str());
      }
      useNearestFilters(texture);
      SpriteBank->setTexture(u32(index), texture);
      // The slot is still null if the texture could not be loaded.
      if (!SpriteBank->getTexture(u32(index)))
      {
        core::logText("Unable to load all textures in the font, aborting", ELL_ERROR);
        return false;
      }
      // Only the exact value "false" turns on the colour key, taken from the pixel at (0,0). A
      // missing attribute leaves the texture as loaded.
      if (hasAlpha && std::wcscmp(hasAlpha, L"false") == 0)
        Driver->getTextureManager()->makeColorKeyTexture(texture, core::position2d<s32>(0, 0));
    }
    else if (std::wcscmp(nodeName, L"c") == 0)
    {
      const wchar_t* character = reader->getAttributeValue(L"c");
      // Nothing has been added yet, so an element without a character leaves the indexes in step.
      if (!character)
        continue;
      const core::rect<s32> r = parseRectangle(reader->getAttributeValue(L"r"));
      // The area is appended below, so its index is the present size. emplace keeps the first
      // entry for a repeated character; the later glyph still gets an area, but the map does not
      // lead to it.
      CharacterMap.emplace(character[0], s32(Areas.size()));

      std::vector<core::rect<s32>>& rectangles = SpriteBank->getRectangles();
      rectangles.push_back(r);
      SGUISprite sprite;
      // Attribute i selects the texture slot, and the frame points at the rectangle just added.
      sprite.frames.push_back(
          SGUISpriteFrame{u32(reader->getAttributeValueAsInt(L"i")), u32(rectangles.size() - 1)});
      std::vector<SGUISprite>& sprites = SpriteBank->getSprites();
      sprites.push_back(sprite);

      SFontArea area;
      area.leadingSpace = reader->getAttributeValueAsInt(L"u");
      area.trailingSpace = reader->getAttributeValueAsInt(L"o");
      area.width = r.getWidth();
      area.spriteIndex = u32(sprites.size() - 1);
      Areas.push_back(area);
    }
  }

  // In a font without a space, FallbackArea keeps the value it had.
  auto space = CharacterMap.find(L' ');
  if (space != CharacterMap.end())
    FallbackArea = u32(space->second);
  finishLoading();
  return true;
}

// The tallest rectangle sets the height of every line: heights 12, 16 and 14 give 16. Starting
// from 0 makes a repeated load count afresh.
void CGUIFont::finishLoading()
{
  MaxHeight = 0;
  for (const core::rect<s32>& r : SpriteBank->getRectangles())
    MaxHeight = std::max(MaxHeight, r.getHeight());
}

// Unknown characters get the fallback area. The result is null if that index is out of range too,
// as in a font with no areas, so callers must test it. The cast to u32 turns a negative index into
// a huge one, which fails the same test.
const CGUIFont::SFontArea* CGUIFont::getArea(wchar_t c) const
{
  auto it = CharacterMap.find(c);
  const std::size_t index = it != CharacterMap.end() ? std::size_t(u32(it->second)) : std::size_t(FallbackArea);
  return index < Areas.size() ? &Areas[index] : nullptr;
}

// 0 is returned for null and for a character without an area, but it is also a valid sprite index.
u32 CGUIFont::getSpriteIndex(const wchar_t* character) const
{
  const SFontArea* area = character ? getArea(*character) : nullptr;
  return area ? area->spriteIndex : 0;
}

void CGUIFont::draw(const wchar_t* text, const core::rect<s32>& position, video::SColor colour, bool hcenter,
                    bool vcenter, const core::rect<s32>* clip)
{
  if (!Driver || !text || !*text || !SpriteBank)
    return;
  core::position2d<s32> pen = position.UpperLeftCorner;
  if (hcenter || vcenter)
  {
    const core::dimension2d<s32> size = getDimension(text);
    // Text wider than the rectangle sticks out equally on both sides: width 40 and text 100 move
    // the pen by -30.
    if (hcenter)
      pen.X += (position.getWidth() - size.Width) >> 1;
    if (vcenter)
      pen.Y += (position.getHeight() - size.Height) >> 1;
  }
  for (const wchar_t* c = text; *c; ++c)
  {
    const SFontArea* area = getArea(*c);
    if (!area)
      continue;
    // The leading space moves the glyph itself, the rest only the next one. With leading 1, width
    // 8, trailing 2 and no kerning, the glyph is drawn at 1 and the next starts at 11, the same
    // advance that getDimension() adds up.
    pen.X += area->leadingSpace;
    SpriteBank->drawSprite(area->spriteIndex, pen, clip, colour, 0, 0, true, false);
    pen.X += area->width + area->trailingSpace + KerningWidth;
  }
}

// The width is that of the widest line, the height MaxHeight for each line. With an advance of 10
// and MaxHeight 16, "AB\nC" measures 20 by 32. Empty or null text still has the height of one
// line.
core::dimension2d<s32> CGUIFont::getDimension(const wchar_t* text) const
{
  if (!text || !*text)
    return core::dimension2d<s32>(0, MaxHeight);
  s32 width = 0;
  s32 lineWidth = 0;
  s32 lines = 1;
  for (const wchar_t* c = text; *c; ++c)
  {
    bool lineBreak = false;
    if (*c == L'\r')
    {
      lineBreak = true;
      // A "\r\n" pair counts as one break. Looking one ahead stays within the text, since the
      // terminator follows the last character.
      if (c[1] == L'\n')
        ++c;
    }
    else if (*c == L'\n')
    {
      lineBreak = true;
    }
    if (lineBreak)
    {
      width = std::max(width, lineWidth);
      lineWidth = 0;
      ++lines;
      continue;
    }
    if (const SFontArea* area = getArea(*c))
      lineWidth += area->leadingSpace + area->width + area->trailingSpace + KerningWidth;
  }
  // The last line has no break after it, so it is compared here.
  width = std::max(width, lineWidth);
  return core::dimension2d<s32>(width, MaxHeight * lines);
}

// Finds the first character whose right edge reaches pixelX. With three areas 10 wide, 15 gives 1
// and 31 gives -1; 0 or less gives the first character, provided the text has one and its total is
// not negative.
s32 CGUIFont::getCharacterFromPixel(const wchar_t* text, s32 pixelX) const
{
  if (!text)
    return -1;
  s32 x = 0;
  for (s32 i = 0; text[i]; ++i)
  {
    if (const SFontArea* area = getArea(text[i]))
      x += area->leadingSpace + area->width + area->trailingSpace;
    if (x >= pixelX)
      return i;
  }
  return -1;
}

// Without thisLetter the result is the plain kerning width, and previousLetter is ignored.
s32 CGUIFont::getKerningWidth(const wchar_t* thisLetter, const wchar_t* previousLetter) const
{
  s32 result = KerningWidth;
  if (thisLetter)
  {
    if (const SFontArea* area = getArea(*thisLetter))
      result += area->trailingSpace;
    if (previousLetter)
      if (const SFontArea* area = getArea(*previousLetter))
        result += area->leadingSpace;
  }
  return result;
}

} // namespace zorvex::gui
