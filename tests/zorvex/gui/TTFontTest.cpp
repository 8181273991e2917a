// TrueType fonts through FreeType: glyph caching, measuring, drawing with
// and without a border, and the environment's font and face caches.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "GUITestSupport.h"
#include "support/TestSupport.h"
#include "zorvex/gui/CGUITTFont.h"
#include "zorvex/io/IReadFile.h"

namespace {

using namespace guitest;

// The build supplies the path, and the tests here that need real glyphs load this font.
const std::string DejaVuSans = DRIVON_TEST_TTF_FONT;

// Most tests take the 16-pixel font from the environment, measure or draw a text to make it render
// glyphs, and then look at the font's glyph records, at the texture manager's count or at the
// calls that the driver recorded.
class TTFontTest : public GUITest
{
protected:
  ~TTFontTest() override
  {
    // The files go first, because rmdir removes only an empty folder. Tests that copied nothing
    // have no folder, and the failing rmdir does no harm.
    for (const std::string& file : Copies)
      std::remove(file.c_str());
    rmdir(LowerDir.c_str());
  }
  // DejaVu Sans copied under the given name into a temporary folder whose
  // path is all lower case.
  std::string copyFont(const std::string& name)
  {
    // The result is not checked: on a second copy the folder is already there, and any real
    // failure shows when the file is written. The path is noted before the write so that a
    // half-written file is removed too.
    mkdir(LowerDir.c_str(), 0700);
    const std::string path = LowerDir + "/" + name;
    Copies.push_back(path);
    EXPECT_TRUE(testsupport::WriteFile(path, testsupport::ReadFile(DejaVuSans)));
    return path;
  }
  // The environment's cache owns the font, so callers must not drop it. EXPECT is used because
  // ASSERT cannot leave a function that returns a value; callers check for null themselves.
  CGUITTFont* font16()
  {
    auto* font = static_cast<CGUITTFont*>(Env->getTTFont(DejaVuSans.c_str(), 16));
    EXPECT_NE(font, nullptr);
    return font;
  }
  // The destinations of the glyph images drawn since the last clear.
  std::vector<Driver::SCall> glyphsDrawn() const { return rectangles(); }
  // The last cached glyph with a bitmap after measuring "g", null if none.
  static const CGUITTGlyph* measuredG(CGUITTFont& font)
  {
    font.getDimension(L"g");
    const CGUITTGlyph* g = nullptr;
    for (const auto& glyph : font.getGlyphs())
      if (glyph->cached && glyph->width > 0)
        g = glyph.get();
    return g;
  }

  testsupport::TempDir Dir;
  // The process id keeps test runs at the same time apart, and its digits leave the path in lower
  // case. That matters because face names are cached in lower case.
  const std::string LowerDir = "/tmp/drivon-ttf-" + std::to_string(getpid());
  std::vector<std::string> Copies;
};

TEST_F(TTFontTest, AdvancesFollowTheGlyphsAndTheMissingGlyphRules)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getType(), EGFT_OTHER);
  // Each glyph of the face gets a record from the start; the bitmap and texture follow when the
  // glyph is first needed.
  EXPECT_EQ(font->getGlyphs().size(), font->getFace()->getGlyphCount());

  struct Case
  {
    const wchar_t* text;
    s32 tracking;
    s32 missingWidth;
    s32 width;
  };
  // The pixel size is 16, so a blank glyph is 16 / 2 = 8 wide, and 8 + 3 = 11 with tracking. The
  // height is 16 in each row, even for the empty text.
  const Case cases[] = {
      {L" ", 0, 0, 8},          // an empty bitmap: half the pixel size
      {L" ", 3, 0, 11},         // plus the tracking
      {L" ", 3, 5, 5},          // or the missing-glyph width, without tracking
      {L"\x4E2D", 0, 0, 16},    // absent above 8191: the pixel size
      {L"\x4E2D", 2, 5, 18},    // plus the tracking, whatever the missing width
      {L"\x01\t", 0, 5, 0},     // control characters
      {L"", 4, 0, 0},
  };
  for (const Case& c : cases)
  {
    font->setTracking(c.tracking);
    font->setMissingGlyphWidth(c.missingWidth);
    EXPECT_EQ(font->getDimension(c.text), core::dimension2d<s32>(c.width, 16))
        << "tracking " << c.tracking << ", missing width " << c.missingWidth;
  }
  // Negative tracking is raised to 0, so the measurements that follow start without any.
  font->setTracking(-5);
  EXPECT_EQ(font->getTracking(), 0);
  font->setMissingGlyphWidth(0);

  // A drawn glyph advances by its left bearing plus its width.
  const s32 a = font->getDimension(L"a").Width;
  EXPECT_GT(a, 0);
  font->setTracking(2);
  // Tracking follows each glyph, the last one included, so two letters take 2 * (a + 2).
  EXPECT_EQ(font->getDimension(L"aa").Width, 2 * (a + 2));
  // With tracking 2 each letter takes a + 2 pixels. Pixel 1 is in the first, a + 3 is just past it
  // in the second, and 3 * (a + 2) + 1 is beyond the text, which gives -1, as an empty text does.
  EXPECT_EQ(font->getCharacterFromPixel(L"aaa", 1), 0);
  EXPECT_EQ(font->getCharacterFromPixel(L"aaa", a + 3), 1);
  EXPECT_EQ(font->getCharacterFromPixel(L"aaa", 3 * (a + 2) + 1), -1);
  EXPECT_EQ(font->getCharacterFromPixel(L"", 0), -1);

  // Only the characters of the text count: an empty text and control characters give 0, while a
  // character that the font lacks counts as the pixel size.
  EXPECT_EQ(font->getMaxGlyphHeight(L""), 0);
  EXPECT_EQ(font->getMaxGlyphHeight(L"\x01"), 0);
  EXPECT_EQ(font->getMaxGlyphHeight(L"\x4E2D"), 16);
  EXPECT_GT(font->getMaxGlyphHeight(L"Ag"), font->getMaxGlyphHeight(L"a"));
}

TEST_F(TTFontTest, GlyphsRenderOnceIntoSquarePowerOfTwoTextures)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  // Counts are compared as differences, because the manager may already hold other textures.
  const u16 texturesBefore = Video->getTextureManager()->getTextureCount();
  font->getDimension(L"W@g");
  const u16 texturesAfter = Video->getTextureManager()->getTextureCount();
  EXPECT_EQ(texturesAfter, texturesBefore + 3);
  // The same letters in another order must add nothing, which shows that the cache goes by glyph
  // and not by text.
  font->getDimension(L"gW@");
  EXPECT_EQ(Video->getTextureManager()->getTextureCount(), texturesAfter) << "cached";

  u32 cached = 0;
  for (const auto& glyph : font->getGlyphs())
  {
    if (!glyph->cached)
      continue;
    ++cached;
    // The side is the smallest power of two strictly above the larger bitmap side: 9 gives 16, and
    // 16 gives 32. That is at most twice the larger side; the extra 1 in the bound matters only
    // for an empty bitmap, where the side is 1.
    const u32 larger = std::max(glyph->width, glyph->height);
    EXPECT_GT(glyph->textureWidth, larger);
    EXPECT_LE(glyph->textureWidth, 2 * larger + 1);
    EXPECT_EQ(glyph->textureWidth & (glyph->textureWidth - 1), 0u);
    EXPECT_EQ(glyph->textureHeight, glyph->textureWidth);
    ASSERT_TRUE(glyph->texture);
    EXPECT_EQ(glyph->texture->getSize(), core::dimension2d<u32>(glyph->textureWidth, glyph->textureWidth));
    // The coverage is kept as one entry per pixel, without padding at the row ends.
    EXPECT_EQ(glyph->imageData.size(), std::size_t(glyph->width) * glyph->height);
    EXPECT_FALSE(glyph->texture16);
  }
  EXPECT_EQ(cached, 3u);

  // A 16 x 16 bitmap needs a 32 x 32 texture (strictly greater sides).
  bool sixteen = false;
  // Which letter comes out at exactly 16 x 16 depends on the font file, so sizes and letters are
  // tried until one does. This is the case that tells "greater" from "greater or equal".
  for (u32 size = 10; size < 40 && !sixteen; ++size)
    if (auto* other = static_cast<CGUITTFont*>(Env->getTTFont(DejaVuSans.c_str(), size)))
      for (wchar_t c = L'A'; c <= L'z' && !sixteen; ++c)
      {
        const wchar_t text[2] = {c, 0};
        other->getDimension(text);
        for (const auto& glyph : other->getGlyphs())
          if (glyph->cached && glyph->width == 16 && glyph->height == 16)
          {
            EXPECT_EQ(glyph->textureWidth, 32u);
            sixteen = true;
          }
      }
  EXPECT_TRUE(sixteen) << "no 16 x 16 glyph found";

  // Clearing drops the records themselves, and measuring does not bring them back. Each character
  // then counts as a glyph without a bitmap: half of 16 wide.
  font->clearGlyphs();
  EXPECT_TRUE(font->getGlyphs().empty());
  EXPECT_EQ(font->getDimension(L"a"), core::dimension2d<s32>(8, 16)) << "no records: no glyph";
}

TEST_F(TTFontTest, GlyphTexturesHoldTheBitmapAsWhiteWithItsCoverageAsAlpha)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  const CGUITTGlyph* g = measuredG(*font);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->texture);
  const auto* texels = static_cast<const u32*>(g->texture->map(0, 0, 0));
  ASSERT_NE(texels, nullptr);
  u32 covered = 0;
  for (u32 y = 0; y < g->textureHeight; ++y)
    for (u32 x = 0; x < g->textureWidth; ++x)
    {
      // The bitmap sits in the upper left corner. Its rows are width entries long while the
      // texture's rows are textureWidth long, and the texels outside the bitmap must be 0.
      const u32 coverage = x < g->width && y < g->height ? g->imageData[std::size_t(y) * g->width + x] : 0;
      // A coverage of 0x80 becomes 0x80FFFFFF. No coverage gives a plain 0 and not white with zero
      // alpha.
      const u32 expected = coverage ? (coverage << 24) | 0xFFFFFFu : 0u;
      covered += coverage != 0;
      ASSERT_EQ(texels[std::size_t(y) * g->textureWidth + x], expected) << "texel " << x << ", " << y;
    }
  g->texture->unmap();
  // Two blank images would also match each other, so a minimum of covered texels is asked for.
  EXPECT_GT(covered, 10u);

  // The tallest glyph's bitmap height: a descender makes "g" taller than
  // "a"; characters without a glyph count the pixel size, control ones 0.
  const s32 gHeight = s32(g->height);
  EXPECT_EQ(font->getMaxGlyphHeight(L"g"), gHeight);
  EXPECT_EQ(font->getMaxGlyphHeight(L"ag\x01"), gHeight);
  EXPECT_EQ(font->getMaxGlyphHeight(L"g\x4E2D"), std::max(gHeight, 16));
  EXPECT_EQ(font->getMaxGlyphHeight("g"), gHeight);
}

TEST_F(TTFontTest, ACoverageDriverGetsTheCoverageInEveryChannelOfAGlyphTexture)
{
  // The type has to be set before the first glyph is measured, because that is when the texture is
  // written; a cached glyph would keep the other layout.
  Video->setDriverType(128);
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  const CGUITTGlyph* g = measuredG(*font);
  ASSERT_NE(g, nullptr);
  ASSERT_TRUE(g->texture);
  const auto* texels = static_cast<const u32*>(g->texture->map(0, 0, 0));
  ASSERT_NE(texels, nullptr);
  u32 partial = 0;
  for (u32 y = 0; y < g->height; ++y)
    for (u32 x = 0; x < g->width; ++x)
    {
      const u32 coverage = g->imageData[std::size_t(y) * g->width + x];
      // Full coverage gives 0xFFFFFFFF in both layouts and none gives 0 in both, so only values in
      // between can show which layout was used.
      partial += coverage != 0 && coverage != 255;
      // The multiplication copies the byte into all four channels: 0x40 becomes 0x40404040.
      ASSERT_EQ(texels[std::size_t(y) * g->textureWidth + x], coverage * 0x01010101u) << "texel " << x << ", " << y;
    }
  g->texture->unmap();
  EXPECT_GT(partial, 0u) << "antialiased edges show the channels apart from white";
}

TEST_F(TTFontTest, ClearingTheGlyphsTakesTheirTexturesOutOfTheManager)
{
  video::CTextureManager& textures = *Video->getTextureManager();
  // Taken before the first font exists, so that it can be compared with the count after both fonts
  // are cleared.
  const u16 before = textures.getTextureCount();
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  // A second size of the same glyphs, and border glyphs: names made unique.
  auto* larger = static_cast<CGUITTFont*>(Env->getTTFont(DejaVuSans.c_str(), 20));
  ASSERT_NE(larger, nullptr);
  larger->getDimension(L"ab");
  const u16 withLarger = textures.getTextureCount();
  font->setBorder(2, video::SColor(255, 200, 0, 0));
  font->draw(L"ab", Rect(0, 0, 100, 30), video::SColor(255, 255, 255, 255));
  font->draw(L"ba", Rect(0, 30, 100, 60), video::SColor(255, 255, 255, 255));
  // Two letters, each with a plain and a border texture, make four. The second draw uses the same
  // letters and adds none.
  EXPECT_EQ(textures.getTextureCount(), withLarger + 4);
  font->clearGlyphs();
  // Only this font's textures go. Those of the larger font stay until it is cleared itself,
  // although both fonts rendered the same letters from one face.
  EXPECT_EQ(textures.getTextureCount(), withLarger);
  larger->clearGlyphs();
  EXPECT_EQ(textures.getTextureCount(), before);
}

TEST_F(TTFontTest, DrawingPlacesGlyphsOpaqueUnlessTransparent)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  const s32 a = font->getDimension(L"a").Width;

  Video->clearCalls();
  font->draw(L"a a\x01", Rect(10, 20, 200, 60), video::SColor(128, 1, 2, 3));
  auto calls = glyphsDrawn();
  ASSERT_EQ(calls.size(), 3u) << "the space's empty glyph is drawn, the absent control character is not";
  // The alpha of 128 is raised to 255 as long as transparency is off.
  EXPECT_EQ(calls[0].Colors[0], video::SColor(255, 1, 2, 3));
  // The first and third images are the same letter, so their distance is the advance of one "a"
  // plus the space's 8.
  EXPECT_EQ(calls[2].Rect.UpperLeftCorner.X - calls[0].Rect.UpperLeftCorner.X, a + 8);
  EXPECT_EQ(calls[0].Rect.UpperLeftCorner.Y, calls[2].Rect.UpperLeftCorner.Y);

  // The UTF-8 form draws the same; a cut sequence yields nothing.
  Video->clearCalls();
  // E2 82 is the start of a three-byte sequence whose last byte is missing. It is dropped without
  // drawing anything and without moving the letters before it.
  font->draw("a a\x01\xE2\x82", Rect(10, 20, 200, 60), video::SColor(128, 1, 2, 3));
  auto utf8 = glyphsDrawn();
  ASSERT_EQ(utf8.size(), 3u);
  EXPECT_EQ(utf8[2].Rect, calls[2].Rect);
  EXPECT_EQ(font->getDimension("a\xE2\x82"), font->getDimension(L"a"));
  // C3 A9 decodes to (3 << 6) | 0x29 = 0xE9, and E2 86 90 decodes to 0x2190, so both forms measure
  // the same two characters.
  EXPECT_EQ(font->getDimension("\xC3\xA9\xE2\x86\x90"), font->getDimension(L"\x00E9\x2190"));
  EXPECT_EQ(font->getCharacterFromPixel("\xC3\xA9\xC3\xA9", 1), font->getCharacterFromPixel(L"\x00E9\x00E9", 1));
  EXPECT_EQ(font->getMaxGlyphHeight("\xC3\x89"), font->getMaxGlyphHeight(L"\x00C9"));

  font->setTransparency(true);
  Video->clearCalls();
  font->draw(L"a", Rect(10, 20, 200, 60), video::SColor(128, 1, 2, 3));
  calls = glyphsDrawn();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].Colors[0], video::SColor(128, 1, 2, 3));

  // Centred: by half the free space of each side.
  Video->clearCalls();
  font->draw(L"a", Rect(0, 0, 100, 40), video::SColor(), false, false);
  font->draw(L"a", Rect(0, 0, 100, 40), video::SColor(), true, true);
  calls = glyphsDrawn();
  ASSERT_EQ(calls.size(), 2u);
  // The free height is 40 less the pixel size of 16, so the text moves down by 12. The height of
  // the letter's own bitmap plays no part.
  EXPECT_EQ(calls[1].Rect.UpperLeftCorner - calls[0].Rect.UpperLeftCorner,
            core::position2d<s32>((100 - a) / 2, (40 - 16) / 2));
}

TEST_F(TTFontTest, TheBorderPassDrawsEmboldenedGlyphsCentredFirst)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  font->setBorder(2, video::SColor(100, 200, 0, 0));
  // The strength is set on each border record by setBorder itself, before any text is drawn.
  for (const auto& border : font->getBorderGlyphs())
    ASSERT_EQ(border->borderStrength, 32);

  Video->clearCalls();
  font->draw(L"H", Rect(10, 20, 200, 60), video::SColor(255, 0, 0, 255));
  const auto calls = glyphsDrawn();
  // One letter gives two images. The border has to come first, because the plain glyph is meant to
  // lie on top of it.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Colors[0], video::SColor(255, 200, 0, 0)) << "border first, opaque";
  EXPECT_EQ(calls[1].Colors[0], video::SColor(255, 0, 0, 255));

  const CGUITTGlyph* glyph = nullptr;
  const CGUITTGlyph* border = nullptr;
  // The two lists run in parallel, so the same index means the same glyph. Only "H" has been
  // drawn, so a single border record is cached.
  for (std::size_t i = 0; i < font->getGlyphs().size(); ++i)
    if (font->getBorderGlyphs()[i]->cached)
    {
      glyph = font->getGlyphs()[i].get();
      border = font->getBorderGlyphs()[i].get();
    }
  ASSERT_NE(border, nullptr);
  ASSERT_TRUE(glyph->cached);
  EXPECT_GT(border->width, glyph->width) << "emboldened";
  EXPECT_GT(border->height, glyph->height);
  // The plain glyph is set in by half of the extra size, corrected by the two bearings. With equal
  // bearings and a border 4 pixels wider, it starts 2 pixels to the right of the border image. The
  // widths are unsigned, so this relies on the border being the larger one.
  EXPECT_EQ(calls[1].Rect.UpperLeftCorner.X - calls[0].Rect.UpperLeftCorner.X,
            s32((border->width - glyph->width) >> 1) + border->left - glyph->left);
  EXPECT_EQ(calls[1].Rect.UpperLeftCorner.Y - calls[0].Rect.UpperLeftCorner.Y,
            s32((border->height - glyph->height) >> 1) + glyph->top - border->top);
}

TEST_F(TTFontTest, DrawingIntoATextureNeedsATargetAndARenderTarget)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  Video->clearCalls();
  // A null texture ends the call at once, before the driver is asked for anything.
  font->drawInTexture(L"a", nullptr, Rect(0, 0, 64, 32), video::SColor());
  // This driver makes no render targets: nothing is pushed or drawn.
  auto target = Video->getTextureManager()->addTexture(core::dimension2d<u32>(64, 32), "ttf target",
                                                       video::EPF_A8R8G8B8, false);
  ASSERT_TRUE(target);
  font->drawInTexture("ab", target, Rect(0, 0, 64, 32), video::SColor());
  EXPECT_TRUE(Video->calls().empty());
  EXPECT_EQ(Video->getRenderTargetCount(), 1u);
}

TEST_F(TTFontTest, DrawingIntoATextureWithoutFramebufferObjectsStartsFromTheTexture)
{
  CGUITTFont* font = font16();
  ASSERT_NE(font, nullptr);
  // From here on the driver does make render targets, so drawing into the texture goes through.
  Video->setOffscreenTargets(true);
  auto target = Video->getTextureManager()->addTexture(core::dimension2d<u32>(64, 32), "ttf target",
                                                       video::EPF_A8R8G8B8, false);
  ASSERT_TRUE(target);
  // Renders both glyphs beforehand, so that each case below starts with them cached.
  font->getDimension(L"ab");

  struct Case
  {
    bool framebufferObjects;
    std::size_t clears;
    std::size_t images;
  };
  // Without framebuffer objects there is one clear, then the texture's old content and two glyphs:
  // 1 + 2 = 3 images. With them, the two glyphs are drawn straight into the texture and nothing is
  // cleared.
  for (const Case& c : {Case{false, 1, 3}, Case{true, 0, 2}})
  {
    // Only this one flag changes; the driver's other capabilities stay as they are.
    const u32 others = Video->getCapabilityFlags() & ~u32(video::EVCF_FRAMEBUFFER_OBJECTS);
    Video->setCapabilityFlags(c.framebufferObjects ? others | video::EVCF_FRAMEBUFFER_OBJECTS : others);
    Video->clearCalls();
    font->drawInTexture(L"ab", target, Rect(0, 0, 64, 32), video::SColor(255, 9, 9, 9));
    SCOPED_TRACE(c.framebufferObjects ? "with framebuffer objects" : "without framebuffer objects");
    const auto clears = Video->callsOf(Driver::ECall::Clear);
    ASSERT_EQ(clears.size(), c.clears);
    if (!clears.empty())
      EXPECT_EQ(clears[0].Values[0], 1u) << "the colour buffer";
    const auto images = rectangles();
    ASSERT_EQ(images.size(), c.images);
    if (c.clears)
      EXPECT_EQ(images[0].Rect, Rect(0, 0, 64, 32)) << "the texture first, unchanged at the origin";
    EXPECT_EQ(images.back().Colors[0], video::SColor(255, 9, 9, 9));
    // Each push needs its pop, or later drawing would still go into the texture.
    EXPECT_EQ(Video->countOf(Driver::ECall::PushRenderTarget), 1u);
    EXPECT_EQ(Video->countOf(Driver::ECall::PopRenderTarget), 1u);
  }
}

TEST_F(TTFontTest, FontsAndFacesAreCachedByNameAndSize)
{
  // With a path in lower case the cached name equals the path, which the face-in-use test depends
  // on.
  const std::string lower = copyFont("sans.ttf");
  IGUITTFont* twelve = Env->getTTFont(lower.c_str(), 12);
  IGUITTFont* sixteen = Env->getTTFont(lower.c_str(), 16);
  ASSERT_NE(twelve, nullptr);
  ASSERT_NE(sixteen, nullptr);
  EXPECT_NE(twelve, sixteen);
  EXPECT_EQ(Env->getTTFont(lower.c_str(), 12), twelve);
  ASSERT_EQ(Env->getTTFaces().size(), 1u) << "one face for both sizes";
  EXPECT_EQ(static_cast<CGUITTFont*>(twelve)->getFace(), static_cast<CGUITTFont*>(sixteen)->getFace());

  EXPECT_FALSE(Env->removeTTFont(lower.c_str(), 14));
  // A face cannot be removed while a cached font uses it. Removing a font drops the face as well,
  // but only with the last font on it, as the next calls show.
  EXPECT_FALSE(Env->removeTTFace(lower.c_str())) << "in use";
  EXPECT_TRUE(Env->removeTTFont(lower.c_str(), 12));
  EXPECT_EQ(Env->getTTFaces().size(), 1u) << "the 16-pixel font still uses the face";
  EXPECT_TRUE(Env->removeTTFont(lower.c_str(), 16));
  EXPECT_TRUE(Env->getTTFaces().empty());
  EXPECT_TRUE(Env->getTTFonts().empty());
  EXPECT_FALSE(Env->removeTTFont(lower.c_str(), 16));

  // A mixed-case name opens as given; the keys are lower-cased, so the
  // face-in-use test finds no user and the first removal drops the face.
  const std::string mixed = copyFont("Sans.TTF");
  IGUITTFont* mixed12 = Env->getTTFont(mixed.c_str(), 12);
  ASSERT_NE(mixed12, nullptr);
  ASSERT_NE(Env->getTTFont(mixed.c_str(), 16), nullptr);
  // Our own reference keeps the font alive after the environment lets go of it, so that it can
  // still be measured below.
  mixed12->grab();
  EXPECT_TRUE(Env->removeTTFont(mixed.c_str(), 12));
  EXPECT_TRUE(Env->getTTFaces().empty());
  EXPECT_EQ(Env->getTTFonts().size(), 1u);
  EXPECT_GT(mixed12->getDimension(L"x").Width, 0) << "a font keeps its own face";
  mixed12->drop();

  EXPECT_EQ(Env->getTTFont(Dir.file("missing.ttf").c_str(), 16), nullptr);
  EXPECT_EQ(Env->getTTFaces().size(), 0u) << "a failed face is not cached";
  EXPECT_EQ(Env->getTTFont(static_cast<io::IReadFile*>(nullptr), 16), nullptr);
}

TEST_F(TTFontTest, AFaceFromAMemoryFileOutlivesTheFile)
{
  std::vector<std::uint8_t> bytes = testsupport::ReadFile(DejaVuSans);
  ASSERT_FALSE(bytes.empty());
  // The final false leaves the memory with the vector; the file must not free it.
  io::IReadFile* file =
      FileSystem->createMemoryReadFile(bytes.data(), s32(bytes.size()), "Memory/Sans.ttf", false);
  ASSERT_NE(file, nullptr);
  IGUITTFont* font = Env->getTTFont(file, 16);
  ASSERT_NE(font, nullptr);
  // A memory file is known by its name, so a second request with the same name and size finds the
  // cached font.
  EXPECT_EQ(Env->getTTFont(file, 16), font);
  ASSERT_EQ(Env->getTTFonts().size(), 1u);
  EXPECT_EQ(Env->getTTFonts()[0].name, "Memory/Sans.ttf") << "the font key keeps its case";
  EXPECT_EQ(Env->getTTFaces()[0].name, "memory/sans.ttf");
  file->drop();
  // Overwrites and releases the source bytes, so a face that still read from them could not give
  // proper glyphs. "Hi" has not been rendered yet, so drawing it really reads the font data.
  std::fill(bytes.begin(), bytes.end(), 0);
  bytes.clear();
  bytes.shrink_to_fit();

  Video->clearCalls();
  font->draw(L"Hi", Rect(0, 0, 100, 30), video::SColor());
  EXPECT_EQ(glyphsDrawn().size(), 2u);

  // Bytes that are no font make the call fail, and the face list keeps only the one good entry.
  std::vector<std::uint8_t> junk(64, 0x5A);
  io::IReadFile* bad = FileSystem->createMemoryReadFile(junk.data(), s32(junk.size()), "junk.ttf", false);
  EXPECT_EQ(Env->getTTFont(bad, 16), nullptr);
  EXPECT_EQ(Env->getTTFaces().size(), 1u);
  bad->drop();

  // A file read from disk holds no buffer: the read-file form takes only
  // files in memory.
  io::IReadFile* onDisk = FileSystem->createAndOpenFile(DejaVuSans.c_str());
  ASSERT_NE(onDisk, nullptr);
  ASSERT_EQ(onDisk->getBuffer(), nullptr);
  EXPECT_EQ(Env->getTTFont(onDisk, 16), nullptr);
  EXPECT_EQ(Env->getTTFaces().size(), 1u);
  onDisk->drop();
}

TEST_F(TTFontTest, AFontWithoutAFaceOrDriverFails)
{
  CGUITTFont noDriver(nullptr);
  // The face is valid here, so the missing driver alone makes this fail.
  EXPECT_FALSE(noDriver.setFace(font16()->getFace(), 16, 0, video::SColor()));
  boost::intrusive_ptr<CGUITTFont> font(new CGUITTFont(Video.get()), false);
  EXPECT_FALSE(font->setFace(nullptr, 16, 0, video::SColor()));
  // Without a face there are no glyph records, and setting a border must cope with that.
  font->setBorder(2, video::SColor());
  // Even the height is 0: the failed setFace left no pixel size, which otherwise gives the height
  // of any text.
  EXPECT_EQ(font->getDimension(L"a "), core::dimension2d<s32>(0, 0));
  Video->clearCalls();
  font->draw(L"a", Rect(0, 0, 10, 10), video::SColor());
  EXPECT_TRUE(glyphsDrawn().empty());
}

} // namespace
