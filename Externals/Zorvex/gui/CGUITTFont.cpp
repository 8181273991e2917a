// TrueType faces through FreeType and the font that renders their glyphs
// into textures on first use.
#include "zorvex/gui/CGUITTFont.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_BITMAP_H

#include "zorvex/io/IReadFile.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::gui {

namespace {

// The FreeType library all faces share.
struct SLibrary
{
  // Guards the count and the library's start and shutdown. The two load methods also hold it while
  // they open a face.
  std::mutex mutex;
  FT_Library library = nullptr;
  u32 users = 0;
};

// The static is built on the first call, so there is no dependence on the order in which other
// globals are constructed.
SLibrary& sharedLibrary()
{
  static SLibrary library;
  return library;
}

// The first user starts FreeType and later ones only raise the count. A failed start leaves the
// count at 0, so the next caller tries again. Each successful call needs one releaseLibrary.
bool acquireLibrary()
{
  SLibrary& shared = sharedLibrary();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.users == 0 && FT_Init_FreeType(&shared.library) != 0)
  {
    shared.library = nullptr;
    return false;
  }
  ++shared.users;
  return true;
}

// The last user shuts FreeType down. The test for a count above 0 keeps the unsigned count from
// wrapping round.
void releaseLibrary()
{
  SLibrary& shared = sharedLibrary();
  std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.users > 0 && --shared.users == 0)
  {
    FT_Done_FreeType(shared.library);
    shared.library = nullptr;
  }
}

// Takes no lock itself: load calls it with the mutex already held, and a std::mutex must not be
// locked twice by one thread.
FT_Library library()
{
  return sharedLibrary().library;
}

// The texture side for a bitmap side: the smallest power of two above it.
u32 textureSide(u32 side)
{
  // The result is strictly larger than the side: 15 gives 16, 16 gives 32 and 0 gives 1. Stopping
  // at 1 << 31 keeps the shift from reaching 0, which would loop for ever.
  u32 texture = 1;
  while (texture <= side && texture < (1u << 31))
    texture <<= 1;
  return texture;
}

// Glyph textures larger than this are not made.
constexpr u32 MaxTextureSide = 4096;

// The kind of driver that reads a glyph texture's coverage from every
// channel.
constexpr u32 CoverageGlyphDriverType = 128;

// The colour buffer among the buffers a driver clears.
constexpr int ClearColourBuffer = 1;

// A null text gives an empty string, so the wide-character entry points need no null test of their
// own.
std::u32string fromWide(const wchar_t* text)
{
  std::u32string codes;
  if (text)
    for (; *text; ++text)
      codes.push_back(static_cast<char32_t>(*text));
  return codes;
}

} // namespace

// ---------------------------------------------------------------------------
// CGUITTFace

CGUITTFace::CGUITTFace() : HasLibrary(acquireLibrary()) {}

// The face is closed before the library is released, because shutting FreeType down also destroys
// the faces opened from it. Bytes is a member and so still exists while a face read from memory is
// being closed.
CGUITTFace::~CGUITTFace()
{
  if (Face)
    FT_Done_Face(Face);
  if (HasLibrary)
    releaseLibrary();
}

// Opens the first face in the file, index 0. An object takes one face in its life: once Face is
// set, either load returns false and leaves it alone.
bool CGUITTFace::load(const char* fileName)
{
  if (!HasLibrary || !fileName || Face)
    return false;
  FT_Face face = nullptr;
  std::lock_guard<std::mutex> lock(sharedLibrary().mutex);
  if (FT_New_Face(library(), fileName, 0, &face) != 0)
    return false;
  Face = face;
  return true;
}

bool CGUITTFace::load(io::IReadFile* file)
{
  if (!HasLibrary || !file || Face || file->getSize() <= 0)
    return false;
  // Only a file that holds its data in memory serves. The face keeps a copy
  // of the bytes, so it outlives the file.
  const void* buffer = file->getBuffer();
  if (!buffer)
    return false;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  // FreeType reads a memory face straight from this buffer for as long as the face is open, so
  // Bytes must be filled before the call below and must not be resized or cleared while Face is
  // set.
  Bytes.assign(bytes, bytes + file->getSize());
  FT_Face face = nullptr;
  std::lock_guard<std::mutex> lock(sharedLibrary().mutex);
  if (FT_New_Memory_Face(library(), Bytes.data(), FT_Long(Bytes.size()), 0, &face) != 0)
  {
    // Without a face nothing reads the copy, and a later load can start afresh.
    Bytes.clear();
    return false;
  }
  Face = face;
  return true;
}

// FreeType keeps the count as a signed number; no face or a count below 1 is reported as 0, so
// setFace then makes empty lists.
u32 CGUITTFace::getGlyphCount() const
{
  return Face && Face->num_glyphs > 0 ? u32(Face->num_glyphs) : 0;
}

// ---------------------------------------------------------------------------
// CGUITTFont

CGUITTFont::CGUITTFont(video::IVideoDriver* driver) : Driver(driver)
{
  if (Driver)
    Driver->grab();
}

// clearGlyphs asks the driver for its texture manager, so the driver's reference is given up last.
CGUITTFont::~CGUITTFont()
{
  if (Face)
    Face->drop();
  Face = nullptr;
  clearGlyphs();
  if (Driver)
    Driver->drop();
}

bool CGUITTFont::setFace(CGUITTFace* face, u32 size, s32 borderStrength, video::SColor borderColour)
{
  if (!Driver || !face)
    return false;
  // The new face is grabbed before the old one is dropped. If both are the same object, the
  // reverse order could destroy it in between.
  face->grab();
  if (Face)
    Face->drop();
  Face = face;
  clearGlyphs();
  Size = size;
  // Makes one plain and one border record for each glyph of the face, all without pictures;
  // glyphIndex renders them when a character is first used. Place i stands for glyph index i + 1,
  // because FreeType keeps index 0 for the missing glyph. Both lists have the same length, and
  // glyphIndex relies on that.
  const u32 count = face->getGlyphCount();
  Glyphs.reserve(count);
  BorderGlyphs.reserve(count);
  for (u32 i = 0; i < count; ++i)
  {
    boost::intrusive_ptr<CGUITTGlyph> glyph(new CGUITTGlyph(), false);
    glyph->size = size;
    Glyphs.push_back(glyph);
    boost::intrusive_ptr<CGUITTGlyph> border(new CGUITTGlyph(), false);
    border->size = size;
    border->borderStrength = borderStrength;
    border->borderColour = borderColour;
    BorderGlyphs.push_back(border);
  }
  return true;
}

void CGUITTFont::setBorder(u32 size, video::SColor colour)
{
  if (!Face)
    return;
  for (const auto& border : BorderGlyphs)
  {
    // FreeType takes this strength in 64ths of a pixel, so the border grows with the font: size 2
    // at a font size of 32 gives 64, one pixel. A strength of 0 turns the border pass off.
    border->borderStrength = s32(size * Size);
    border->borderColour = colour;
  }
}

// Empties both lists and takes the glyph textures out of the texture manager. Indexes obtained
// from glyphIndex before this call no longer refer to anything.
void CGUITTFont::clearGlyphs()
{
  video::CTextureManager* textures = Driver ? Driver->getTextureManager() : nullptr;
  for (auto* list : {&Glyphs, &BorderGlyphs})
  {
    for (const auto& glyph : *list)
    {
      glyph->imageData.clear();
      glyph->cached = false;
      for (auto* texture : {&glyph->texture, &glyph->texture16})
      {
        // The driver forgets it, the glyph lets go, and the manager drops
        // it when nothing else holds it.
        video::ITexture* raw = texture->get();
        // Without a texture or a manager there is nothing to unregister, so letting go of the
        // pointer is enough.
        if (!raw || !textures)
        {
          texture->reset();
          continue;
        }
        // The name is copied because raw may be destroyed by the reset below, and the lookup after
        // it still needs the name.
        const std::string name = raw->getName();
        textures->unbindTexture(raw->getType(), raw);
        texture->reset();
        const u16 id = textures->getTextureId(name.c_str());
        if (id != 0xffff)
          textures->removeTexture(id, false);
      }
    }
    list->clear();
  }
}

// Maps a character to its 1-based glyph index and renders what is missing on the way, so measuring
// text also fills the glyph cache. 0 means that the font has no glyph for it. Callers use index -
// 1 in both lists. The index comes back even when rendering failed; drawGlyph then finds no
// texture and draws nothing.
u32 CGUITTFont::glyphIndex(u32 character) const
{
  if (!Face || !Face->getFace())
    return 0;
  const u32 index = FT_Get_Char_Index(Face->getFace(), character);
  // Besides the missing glyph this rejects an index beyond the lists, so index - 1 is in range for
  // both of them.
  if (index == 0 || index > Glyphs.size())
    return 0;
  CGUITTGlyph& glyph = *Glyphs[index - 1];
  if (!glyph.cached)
    render(glyph, index, false);
  CGUITTGlyph& border = *BorderGlyphs[index - 1];
  // Border pictures cost a second rendering and a second texture, so they are made only when there
  // is a border to draw.
  if (border.borderStrength != 0 && !border.cached)
    render(border, index, true);
  return index;
}

// Loads the outline, turns it into a grey bitmap, thickens that for a border, and copies it into
// the top left corner of a square texture. FreeType keeps the result in the face's single glyph
// slot, so the bitmap must be copied before another glyph is loaded.
void CGUITTFont::render(CGUITTGlyph& glyph, u32 index, bool border) const
{
  FT_Face face = Face->getFace();
  // The pixel size belongs to the face, which other fonts may share at other sizes, so it is set
  // for each glyph. A width of 0 means the same as the height.
  if (FT_Set_Pixel_Sizes(face, 0, glyph.size) != 0)
    return;
  // Embedded bitmaps are refused because the code below starts from an outline.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0)
    return;
  FT_GlyphSlot slot = face->glyph;
  if (slot->format != FT_GLYPH_FORMAT_OUTLINE || FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
    return;
  // The slot must own its bitmap before FreeType may enlarge it. Emboldening widens and heightens
  // the bitmap but leaves the slot's left and top as they were; drawPasses makes up for that by
  // shifting the border's origin.
  if (border && (FT_GlyphSlot_Own_Bitmap(slot) != 0 ||
                 FT_Bitmap_Embolden(library(), &slot->bitmap, glyph.borderStrength, glyph.borderStrength) != 0))
    return;
  const FT_Bitmap& bitmap = slot->bitmap;
  // The copy below reads one byte of coverage for each pixel, which holds only for the grey mode.
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY)
    return;
  // The texture is square, with the side that the longer dimension needs: a bitmap of 20 by 33
  // gives 32 and 64, so the side is 64.
  u32 side = textureSide(bitmap.width);
  const u32 heightSide = textureSide(bitmap.rows);
  if (heightSide > side)
    side = heightSide;
  if (side > MaxTextureSide)
    return;

  // From FreeType: top is the height of the bitmap's first row above the baseline, left the
  // distance from the pen to its first column. The record is first written here, after the checks,
  // so a rejected glyph keeps its old values.
  glyph.top = slot->bitmap_top;
  glyph.left = slot->bitmap_left;
  glyph.width = bitmap.width;
  glyph.height = bitmap.rows;
  glyph.imageData.resize(std::size_t(bitmap.width) * bitmap.rows);
  std::vector<u32> pixels(std::size_t(side) * side, 0);
  // A driver that reads glyph textures as plain coverage takes the value in
  // all four channels; the others take white with the coverage as alpha.
  const bool coverageInEveryChannel = Driver->getDriverType() == CoverageGlyphDriverType;
  // Rows are taken from the top down whichever way the bitmap is stored. With 3 rows and a pitch
  // of -8, row 0 is read at offset 16 and row 2 at offset 0.
  for (u32 y = 0; y < bitmap.rows; ++y)
  {
    // The pitch is the step down one row, negative for upward bitmaps.
    const unsigned char* row = bitmap.pitch >= 0
                                   ? bitmap.buffer + std::size_t(y) * u32(bitmap.pitch)
                                   : bitmap.buffer + std::size_t(bitmap.rows - 1 - y) * u32(-bitmap.pitch);
    // imageData is packed to the bitmap's width, without the padding that the pitch may include.
    std::memcpy(glyph.imageData.data() + std::size_t(y) * bitmap.width, row, bitmap.width);
    // Pixels without coverage keep the 0 they were filled with. A coverage of 0x80 becomes
    // 0x80808080 for the coverage driver and 0x80FFFFFF for the others.
    for (u32 x = 0; x < bitmap.width; ++x)
      if (const u32 g = row[x])
        pixels[std::size_t(y) * side + x] = coverageInEveryChannel ? g * 0x01010101u : (g << 24) | 0xFFFFFFu;
  }
  glyph.textureWidth = side;
  glyph.textureHeight = side;

  video::CTextureManager* textures = Driver->getTextureManager();
  const boost::intrusive_ptr<video::CImage> image =
      textures->createImage(video::EPF_A8R8G8B8, core::dimension2d<u32>(side, side), pixels.data(), false, true);
  char name[32];
  std::snprintf(name, sizeof name, "TTFontGlyph%u", index);
  glyph.texture = textures->addTextureFromImage(name, image, false);
  // Set only after the early returns, so a glyph that failed one of the checks is tried again at
  // its next use.
  glyph.cached = true;

  // The monochrome load; the 16-bit rendering would be made only where it
  // fails, and then no rendered bitmap is at hand, so there is none.
  FT_Load_Glyph(face, index, FT_LOAD_MONOCHROME | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER | FT_LOAD_NO_HINTING);
}

// The step is the right edge of the glyph's picture plus Tracking, not the font's own advance:
// left 1, width 10 and a Tracking of 2 give 13. A glyph with an empty picture, such as a space,
// falls through to the substitutes below, as does a character without a glyph.
s32 CGUITTFont::advance(u32 character) const
{
  if (const u32 index = glyphIndex(character))
  {
    const CGUITTGlyph& glyph = *Glyphs[index - 1];
    if (glyph.left + s32(glyph.width) > 0)
      return glyph.left + s32(glyph.width) + Tracking;
  }
  // High characters take a full square of the font size.
  if (character > 8191)
    return s32(Size) + Tracking;
  if (character < 32)
    return 0;
  // This width is used as it stands; Tracking is not added to it.
  if (MissingGlyphWidth > 0)
    return MissingGlyphWidth;
  return s32(Size / 2) + Tracking;
}

// Decodes without validating: the bytes after a lead are not checked for their 10xxxxxx form, and
// a lead of none of the four forms yields code 0. For example E2 82 AC starts as 2, becomes 0x82
// and then 0x20AC.
std::u32string CGUITTFont::decodeUTF8(const char* text)
{
  std::u32string codes;
  if (!text)
    return codes;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  while (*p)
  {
    const unsigned char lead = *p;
    u32 continuation = 0;
    u32 code = 0;
    if (lead < 0x80)
      code = lead;
    else if ((lead & 0xE0) == 0xC0)
      continuation = 1, code = lead & 0x1F;
    else if ((lead & 0xF0) == 0xE0)
      continuation = 2, code = lead & 0x0F;
    else if ((lead & 0xF8) == 0xF0)
      continuation = 3, code = lead & 0x07;
    ++p;
    bool cut = false;
    for (u32 i = 0; i < continuation; ++i, ++p)
    {
      // Testing for the terminator before using the byte keeps the loop inside the string. The
      // sequence cut short is dropped and decoding ends there.
      if (!*p)
      {
        cut = true;
        break;
      }
      code = (code << 6) | (*p & 0x3F);
    }
    if (cut)
      break;
    codes.push_back(char32_t(code));
  }
  return codes;
}

// Treats the text as one line: a line break gets no special handling, and the height is the font
// size even for an empty text.
core::dimension2d<s32> CGUITTFont::dimension(const std::u32string& text) const
{
  s32 width = 0;
  for (char32_t c : text)
    width += advance(c);
  return core::dimension2d<s32>(width, s32(Size));
}

core::dimension2d<s32> CGUITTFont::getDimension(const wchar_t* text) const
{
  return dimension(fromWide(text));
}

core::dimension2d<s32> CGUITTFont::getDimension(const char* text) const
{
  return dimension(decodeUTF8(text));
}

// Returns the first character whose right edge reaches pixelX. With steps of 10 and 8, pixel 10
// gives 0, pixel 11 gives 1 and pixel 19 gives -1, past the end.
s32 CGUITTFont::characterFromPixel(const std::u32string& text, s32 pixelX) const
{
  s32 x = 0;
  for (std::size_t i = 0; i < text.size(); ++i)
  {
    x += advance(text[i]);
    if (x >= pixelX)
      return s32(i);
  }
  return -1;
}

s32 CGUITTFont::getCharacterFromPixel(const wchar_t* text, s32 pixelX) const
{
  return characterFromPixel(fromWide(text), pixelX);
}

// The result counts decoded characters, not bytes, so it is no offset into utf8Text once a
// character takes several bytes.
s32 CGUITTFont::getCharacterFromPixel(const char* utf8Text, s32 pixelX) const
{
  return characterFromPixel(decodeUTF8(utf8Text), pixelX);
}

// Measures the rendered pictures, so the result depends on the text, unlike the height from
// dimension. A printable character without a glyph counts as the font size, a control character as
// 0.
s32 CGUITTFont::maxGlyphHeight(const std::u32string& text) const
{
  s32 height = 0;
  for (char32_t c : text)
  {
    s32 h = 0;
    if (const u32 index = glyphIndex(c))
      h = s32(Glyphs[index - 1]->height);
    else if (c >= 32)
      h = s32(Size);
    if (h > height)
      height = h;
  }
  return height;
}

s32 CGUITTFont::getMaxGlyphHeight(const char* utf8Text) const
{
  return maxGlyphHeight(decodeUTF8(utf8Text));
}

s32 CGUITTFont::getMaxGlyphHeight(const wchar_t* text) const
{
  return maxGlyphHeight(fromWide(text));
}

// The text is measured only when some centring is asked for. A text 60 wide in a rectangle 100
// wide starts 20 to the right of its left edge.
core::position2d<s32> CGUITTFont::penStart(const std::u32string& text, const core::rect<s32>& position,
                                           bool hcenter, bool vcenter) const
{
  core::position2d<s32> pen = position.UpperLeftCorner;
  if (hcenter || vcenter)
  {
    const core::dimension2d<s32> size = dimension(text);
    if (hcenter)
      pen.X += (position.getWidth() - size.Width) / 2;
    if (vcenter)
      pen.Y += (position.getHeight() - size.Height) / 2;
  }
  return pen;
}

void CGUITTFont::drawGlyph(const CGUITTGlyph& glyph, core::position2d<s32> origin, video::SColor colour,
                           const core::rect<s32>* clip)
{
  const bool sixteen = bool(glyph.texture16);
  const boost::intrusive_ptr<video::ITexture>& texture = sixteen ? glyph.texture16 : glyph.texture;
  if (!texture)
    return;
  // origin is the top of the line and the baseline lies glyph.size below it. A glyph of size 32
  // whose top is 24 is therefore placed 8 below the origin.
  const core::position2d<s32> at(origin.X + (sixteen ? glyph.left16 : glyph.left),
                                 origin.Y + s32(glyph.size) - (sixteen ? glyph.top16 : glyph.top));
  // textureSide leaves at least one blank column and row, so a source rectangle one short of the
  // texture still holds the whole glyph.
  const core::dimension2d<u32>& size = texture->getSize();
  Driver->draw2DImage(texture, at, core::rect<s32>(0, 0, s32(size.Width) - 1, s32(size.Height) - 1), clip, colour,
                      true);
}

// Draws the borders of the whole text first and the glyphs in a second pass; in a single pass the
// border of one character could cover the edge of the one before it.
void CGUITTFont::drawPasses(const std::u32string& text, const core::rect<s32>& position, video::SColor colour,
                            bool hcenter, bool vcenter, const core::rect<s32>* clip)
{
  const core::position2d<s32> start = penStart(text, position, hcenter, vcenter);
  // setFace and setBorder give every border record the same strength, so the first one speaks for
  // all.
  if (!BorderGlyphs.empty() && BorderGlyphs[0]->borderStrength != 0)
  {
    core::position2d<s32> pen = start;
    for (char32_t c : text)
    {
      if (const u32 index = glyphIndex(c))
      {
        const CGUITTGlyph& border = *BorderGlyphs[index - 1];
        const CGUITTGlyph& glyph = *Glyphs[index - 1];
        video::SColor passColour = border.borderColour;
        if (!Transparency)
          passColour.setAlpha(255);
        // Moves the larger border picture back by half of what it gained, so that it surrounds the
        // glyph: a width of 14 against 10 shifts it 2 to the left.
        const core::position2d<s32> origin(pen.X - s32((border.width - glyph.width) >> 1),
                                           pen.Y - s32((border.height - glyph.height) >> 1));
        drawGlyph(border, origin, passColour, clip);
      }
      // The step comes from the plain glyph in both passes, which keeps borders and glyphs in
      // line.
      pen.X += advance(c);
    }
  }
  if (!Transparency)
    colour.setAlpha(255);
  core::position2d<s32> pen = start;
  for (char32_t c : text)
  {
    if (const u32 index = glyphIndex(c))
      drawGlyph(*Glyphs[index - 1], pen, colour, clip);
    pen.X += advance(c);
  }
}

void CGUITTFont::draw(const wchar_t* text, const core::rect<s32>& position, video::SColor colour, bool hcenter,
                      bool vcenter, const core::rect<s32>* clip)
{
  if (Driver)
    drawPasses(fromWide(text), position, colour, hcenter, vcenter, clip);
}

void CGUITTFont::draw(const char* text, const core::rect<s32>& position, video::SColor colour, bool hcenter,
                      bool vcenter, const core::rect<s32>* clip)
{
  if (Driver)
    drawPasses(decodeUTF8(text), position, colour, hcenter, vcenter, clip);
}

void CGUITTFont::drawInTexture(const std::u32string& text, const boost::intrusive_ptr<video::ITexture>& target,
                               const core::rect<s32>& position, video::SColor colour, bool hcenter, bool vcenter)
{
  if (!Driver || !target)
    return;
  const boost::intrusive_ptr<video::IRenderTarget> renderTarget = Driver->createRenderTarget(target, 0);
  if (!renderTarget)
    return;
  // The early returns lie before this push, so each push is matched by the pop at the end.
  Driver->pushRenderTarget(renderTarget);
  Driver->beginScene2D();
  // Without framebuffer objects the target is drawn in the window and copied
  // back afterwards, so the window starts from the texture's picture.
  if (!(Driver->getCapabilityFlags() & video::EVCF_FRAMEBUFFER_OBJECTS))
  {
    Driver->clearBuffers(ClearColourBuffer);
    Driver->draw2DImage(target, core::position2d<s32>(0, 0));
  }
  drawPasses(text, position, colour, hcenter, vcenter, nullptr);
  Driver->endScene2D();
  Driver->popRenderTarget();
}

void CGUITTFont::drawInTexture(const wchar_t* text, const boost::intrusive_ptr<video::ITexture>& target,
                               core::rect<s32> position, video::SColor colour, bool hcenter, bool vcenter)
{
  drawInTexture(fromWide(text), target, position, colour, hcenter, vcenter);
}

void CGUITTFont::drawInTexture(const char* text, const boost::intrusive_ptr<video::ITexture>& target,
                               core::rect<s32> position, video::SColor colour, bool hcenter, bool vcenter)
{
  drawInTexture(decodeUTF8(text), target, position, colour, hcenter, vcenter);
}

} // namespace zorvex::gui
