// Bitmap fonts from font images and XML font files, the font cache, and the
// built-in font.
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>

#include "GUITestSupport.h"
#include "support/FontFileWriters.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/gui/CGUIFont.h"
#include "zorvex/gui/IGUISpriteBank.h"
#include "zorvex/video/CImage.h"

namespace zorvex::gui::detail {
// Writes small font images and XML font files into a temporary folder, loads them through the
// environment's getFont, and checks the resulting areas, sprites and log text. One test hands
// images straight to loadTexture instead, which needs no file. Drawing is checked through recorded
// rectangles: a test calls Video->clearCalls(), draws, then reads rectangles(). The last tests
// look at the built-in font, first as raw bytes, then as the source of the skin's text and icons,
// and finally for its effect on the driver's flags.
extern const unsigned char BuiltInFontImage[8266];
}

namespace {

using namespace guitest;
using testsupport::FontImage;
using testsupport::FontPixel;

// Goes with a null font in the marker test: the loader gives up when it logs this.
const std::string MissingCorners =
    "Either no upper or lower corner pixels in the font file. If this font was made using the newly font tool, "
    "please load the XML file instead. If not, the font may be corrupted.";
// Unlike the text above, this one comes with a font that still loads, so the log has to be checked
// as well as the pointer.
const std::string UnequalCorners =
    "The amount of upper corner pixels and the lower corner pixels is not equal, font file may be corrupted.";
// Shared by three XML cases: a negative index, a huge index and a texture that is not on disk.
const std::string TexturesFailed = "Unable to load all textures in the font, aborting";

// Space (3 wide), '!' (2 wide) and '"' (4 wide, 10 high).
FontImage threeGlyphs()
{
  // The order of the glyphs gives their characters: the first area is the space, code 32, so the
  // third is code 34, the quotation mark. The first glyph starts at (0, 0), where its upper-left
  // marker is also the first key pixel.
  FontImage image(32, 16);
  image.glyph(0, 0, 3, 8);
  image.glyph(5, 0, 2, 8);
  image.glyph(10, 0, 4, 10);
  return image;
}

class FontTest : public GUITest
{
protected:
  // A failed write is a non-fatal expectation, so the path is returned even then and the test goes
  // on.
  std::string write(const std::string& name, const std::vector<std::uint8_t>& bytes)
  {
    const std::string path = Dir.file(name);
    EXPECT_TRUE(testsupport::WriteFile(path, bytes));
    return path;
  }
  std::string write(const std::string& name, const std::string& text)
  {
    const std::string path = Dir.file(name);
    EXPECT_TRUE(testsupport::WriteFile(path, text));
    return path;
  }
  // Gives null when the font is refused, since the cast keeps a null pointer. Names must differ
  // between loads in one test: the environment keeps fonts by lower-cased name and would hand back
  // the earlier one.
  CGUIFont* loadImageFont(const FontImage& image, int bits, const std::string& name)
  {
    return static_cast<CGUIFont*>(Env->getFont(write(name, testsupport::WriteFontImageBmp(image, bits)).c_str()));
  }
  // A 24-bit texture image for XML fonts.
  void writeTexture(const std::string& name)
  {
    testsupport::BmpFile bmp;
    bmp.width = 16;
    bmp.height = 16;
    // Three bytes for each of 256 pixels. A row takes 48 bytes, a multiple of four, so the BMP
    // format needs no padding between rows.
    bmp.data.assign(16 * 16 * 3, 0x80);
    write(name, testsupport::WriteBmp(bmp));
  }

  testsupport::TempDir Dir;
  // Tests with several cases clear the entries before each one, so a message from an earlier case
  // cannot satisfy a later check.
  testsupport::RecordingLogger Log;
};

TEST_F(FontTest, FontImagesOfBothDepthsGiveOneAreaPerFramedGlyph)
{
  for (int bits : {16, 32})
  {
    SCOPED_TRACE(bits);
    // The depth goes into the file name, or the second round would get the first round's font from
    // the cache.
    CGUIFont* font = loadImageFont(threeGlyphs(), bits, "glyphs" + std::to_string(bits) + ".bmp");
    ASSERT_NE(font, nullptr);
    ASSERT_EQ(font->getAreas().size(), 3u);
    EXPECT_EQ(font->getAreas()[0].width, 3);
    EXPECT_EQ(font->getAreas()[1].width, 2);
    EXPECT_EQ(font->getAreas()[2].width, 4);
    // The tallest glyph decides: the heights are 8, 8 and 10.
    EXPECT_EQ(font->getMaxHeight(), 10);
    IGUISpriteBank* bank = font->getSpriteBank();
    // The rectangle runs from marker to marker: x from 10 to 10 + 4, y from 0 to 10.
    EXPECT_EQ(bank->getRectangles()[2], Rect(10, 0, 14, 10));
    EXPECT_EQ(bank->getSprites().size(), 3u);
    ASSERT_EQ(bank->getTextureCount(), 1u);
    EXPECT_EQ(bank->getTexture(0)->getMinFilter(), u32(video::ETF_NEAREST));
    EXPECT_EQ(font->getSpriteIndex(L"\""), 2u);
    // 2 for '!' plus 4 for the quotation mark, with no kerning set.
    EXPECT_EQ(font->getDimension(L"!\"").Width, 6);
  }
  // front() is evaluated only when the expectation fails, and then the list has an entry.
  EXPECT_TRUE(Log.entries.empty()) << Log.entries.front().text;
}

TEST_F(FontTest, MarkerFaultsAreReported)
{
  // Whether the font loads and what is logged are separate fields because a surplus upper-left
  // marker gives both a font and an error.
  struct Case
  {
    const char* name;
    FontImage image;
    bool loads;
    std::string message;
  };
  FontImage sameKeys = threeGlyphs();
  // The second pixel of the first row is the key for lower-right corners. With the upper-left
  // colour there, the two kinds of corner can no longer be told apart.
  sameKeys.set(1, 0, FontPixel::UpperLeft);
  FontImage surplusLowerRight(32, 16);
  surplusLowerRight.glyph(0, 0, 3, 8);
  // One glyph has two lower-right markers to its single upper-left one, and the load fails.
  surplusLowerRight.set(9, 8, FontPixel::LowerRight);
  FontImage surplusUpperLeft = threeGlyphs();
  // The opposite surplus: four upper-left markers against three lower-right ones. The complete
  // glyphs are still usable.
  surplusUpperLeft.set(20, 2, FontPixel::UpperLeft);
  FontImage empty(32, 16);
  empty.set(0, 0, FontPixel::Background);
  const Case cases[] = {
      {"pixel 1 equals pixel 0", sameKeys, false, MissingCorners},
      {"more lower-right markers", surplusLowerRight, false, MissingCorners},
      {"more upper-left markers", surplusUpperLeft, true, UnequalCorners},
      {"background as the upper-left colour", empty, false, MissingCorners},
  };
  int n = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Log.entries.clear();
    IGUIFont* font = loadImageFont(c.image, 16, "fault" + std::to_string(n++) + ".bmp");
    EXPECT_EQ(font != nullptr, c.loads);
    EXPECT_TRUE(Log.has(c.message, ELL_ERROR));
  }
}

TEST_F(FontTest, UnsupportedImagesAndTinyImagesFail)
{
  CGUIFont font(Env, "direct");
  boost::intrusive_ptr<video::CImage> grey(new video::CImage(video::EPF_L8, core::dimension2d<u32>(8, 8)));
  EXPECT_FALSE(font.loadTexture(grey, "grey"));
  EXPECT_TRUE(Log.has("CGUIFont::loadTexture : unsupported image type", ELL_ERROR));
  // Two pixels are too few, since the three key colours take one pixel each.
  boost::intrusive_ptr<video::CImage> tiny(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<u32>(2, 1)));
  EXPECT_FALSE(font.loadTexture(tiny, "tiny"));
  EXPECT_FALSE(font.loadTexture(nullptr, "none"));

  // One pixel wide: the three key colours are the first three rows, and a
  // glyph framed further down is still found.
  boost::intrusive_ptr<video::CImage> column(new video::CImage(video::EPF_A8R8G8B8, core::dimension2d<u32>(1, 8)));
  // The copy below writes eight pixels in one run, which fits the image only if its rows have no
  // padding.
  ASSERT_EQ(column->getPitch(), 4u);
  const u32 upperLeft = 0xFFFF0000u, lowerRight = 0xFF00FF00u, background = 0xFF0000FFu;
  // Row 1 is the lower-right key and does not close the glyph that starts in row 0. The marker in
  // row 5 does, giving a glyph of width 0 and height 5.
  const u32 pixels[8] = {upperLeft, lowerRight, background, background, background, lowerRight, background, background};
  std::memcpy(column->getData(), pixels, sizeof(pixels));
  CGUIFont narrow(Env, "narrow");
  EXPECT_TRUE(narrow.loadTexture(column, "narrow"));
  ASSERT_EQ(narrow.getSpriteBank()->getRectangles().size(), 1u);
  EXPECT_EQ(narrow.getSpriteBank()->getRectangles()[0], Rect(0, 0, 0, 5));
  EXPECT_EQ(narrow.getMaxHeight(), 5);
}

TEST_F(FontTest, MeasuringAndDrawing)
{
  CGUIFont* font = loadImageFont(threeGlyphs(), 32, "measure.bmp");
  ASSERT_NE(font, nullptr);
  const s32 h = font->getMaxHeight();
  // "\r\n" counts as one break and the final "\n" opens an empty third line. Each text line has
  // two missing characters of 3 pixels, so the width is 6.
  EXPECT_EQ(font->getDimension(L"ab\r\ncd\n"), core::dimension2d<s32>(6, 3 * h)) << "missing characters are spaces";
  // A lone "\n" and a lone "\r" each break the line. The widest of the three lines is "!!", 2 + 2
  // = 4.
  EXPECT_EQ(font->getDimension(L"!\n!!\r!"), core::dimension2d<s32>(4, 3 * h));
  EXPECT_EQ(font->getDimension(L""), core::dimension2d<s32>(0, h));
  EXPECT_EQ(font->getCharacterFromPixel(L"!!!", 0), 0);
  // Each '!' covers 2 pixels, so x = 3 falls into the second one. The text ends at 6, which is why
  // 7 below gives -1.
  EXPECT_EQ(font->getCharacterFromPixel(L"!!!", 3), 1);
  EXPECT_EQ(font->getCharacterFromPixel(L"!!!", 7), -1);
  EXPECT_EQ(font->getCharacterFromPixel(L"", 0), -1);

  font->setKerningWidth(1);
  EXPECT_EQ(font->getKerningWidth(), 1);
  // Kerning is added after the last character too: 2 * (2 + 1) = 6.
  EXPECT_EQ(font->getDimension(L"!!").Width, 6);

  Video->clearCalls();
  font->draw(L"A!", Rect(10, 20, 100, 40), video::SColor(255, 9, 8, 7));
  auto calls = rectangles();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].Rect, Rect(10, 20, 13, 28)) << "'A' is drawn as the space";
  // The space's 3 pixels and 1 of kerning move the pen from 10 to 14.
  EXPECT_EQ(calls[1].Rect.UpperLeftCorner, core::position2d<s32>(14, 20));
  EXPECT_EQ(calls[1].Colors[0], video::SColor(255, 9, 8, 7));

  Video->clearCalls();
  // With kerning still at 1 the measured width of "!" would be 3 rather than 2, and the centred
  // position below would change.
  font->setKerningWidth(0);
  font->draw(L"!", Rect(0, 0, 12, 20), video::SColor(), true, true);
  calls = rectangles();
  ASSERT_EQ(calls.size(), 1u);
  // Centred with the font's height, not the glyph's: (12 - 2) / 2 = 5 across and (20 - 10) / 2 = 5
  // down. The glyph's own height of 8 would give 6.
  EXPECT_EQ(calls[0].Rect.UpperLeftCorner, core::position2d<s32>(5, 5));
}

TEST_F(FontTest, XmlFontFilesReadTexturesAndCharacters)
{
  // The texture lies beside the XML file, which names it without a folder, so the name has to be
  // resolved from the font file's place.
  writeTexture("fonts/tex.bmp");
  const std::string xml = write(
      "fonts/Small.xml",
      testsupport::WriteXmlFont("bitmap", {{"tex.bmp", 0, "true"}},
                                {{"a", "10, 20,30 40", 1, 2, 0},
                                 {"b", "0 0 5 8", 0, 0, 0},
                                 {"a", "1 1 2 2", 0, 0, 0},
                                 {"", "3 3 9 9", 0, 0, 0},
                                 {"c", "7,x", 0, 0, 0}}));
  // Loading must leave the process's working directory as it found it, although the texture is
  // found relative to the font file.
  char before[PATH_MAX];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  auto* font = static_cast<CGUIFont*>(Env->getFont(xml.c_str()));
  char after[PATH_MAX];
  ASSERT_NE(getcwd(after, sizeof after), nullptr);
  EXPECT_STREQ(before, after);
  ASSERT_NE(font, nullptr);

  IGUISpriteBank* bank = font->getSpriteBank();
  ASSERT_EQ(bank->getRectangles().size(), 4u) << "the element without \"c\" is skipped";
  EXPECT_EQ(bank->getRectangles()[0], Rect(10, 20, 30, 40));
  // Commas and spaces both separate numbers. Reading "7,x" yields 7, and the values that cannot be
  // read stay 0.
  EXPECT_EQ(bank->getRectangles()[3], Rect(7, 0, 0, 0));
  ASSERT_EQ(font->getAreas().size(), 4u);
  EXPECT_EQ(font->getAreas()[0].width, 20);
  EXPECT_EQ(font->getAreas()[0].leadingSpace, 1);
  EXPECT_EQ(font->getAreas()[0].trailingSpace, 2);
  // The repeated 'a' still adds a rectangle and an area, hence four of each, but looking up the
  // character leads to the first.
  EXPECT_EQ(font->getSpriteIndex(L"a"), 0u) << "the first area of a character stays";
  EXPECT_EQ(font->getMaxHeight(), 20);
  ASSERT_EQ(bank->getTextureCount(), 1u);
  EXPECT_TRUE(bank->getTexture(0));

  // A second request returns the same object from the cache.
  EXPECT_EQ(Env->getFont(xml.c_str()), font);
  EXPECT_EQ(Env->getFont(makeLowerCaseKey(xml.c_str()).c_str()), font) << "the lower-cased name is the key";
}

TEST_F(FontTest, BrokenXmlFontsFail)
{
  writeTexture("tex.bmp");
  // The last part of the temporary folder's path. "../" plus this name leads back to the existing
  // texture, so the refusal must come from the form of the name and not from a missing file.
  const auto folderName = [this] {
    std::string folder = Dir.path();
    // A trailing slash would otherwise make the part after the last slash empty.
    while (!folder.empty() && folder.back() == '/')
      folder.pop_back();
    return folder.substr(folder.rfind('/') + 1);
  };
  struct Case
  {
    const char* name;
    std::string type;
    int index;
    std::string texture;
    std::string message;
  };
  const Case cases[] = {
      {"negative index", "bitmap", -1, "tex.bmp", TexturesFailed},
      {"huge index", "bitmap", 2000000000, "tex.bmp", TexturesFailed},
      {"missing texture", "bitmap", 0, "none.bmp", TexturesFailed},
      {"vector", "vector", 0, "tex.bmp", "Unable to load font, XML vector fonts are not supported yet"},
      // Texture names leaving the resource tree, though the file is there.
      {"absolute texture", "bitmap", 0, Dir.file("tex.bmp"), "Font texture name outside the resource folder refused"},
      {"texture above", "bitmap", 0, "../" + folderName() + "/tex.bmp",
       "Font texture name outside the resource folder refused"},
  };
  int n = 0;
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    Log.entries.clear();
    const std::string path =
        write("broken" + std::to_string(n++) + ".xml",
              testsupport::WriteXmlFont(c.type, {{c.texture, c.index, "true"}}, {{"a", "0 0 4 4", 0, 0, 0}}));
    EXPECT_EQ(Env->getFont(path.c_str()), nullptr);
    bool found = false;
    for (const auto& e : Log.entries)
      found |= e.text.rfind(c.message, 0) == 0;
    EXPECT_TRUE(found);
  }

  Log.entries.clear();
  const std::string missing = Dir.file("Nothing.BMP");
  EXPECT_EQ(Env->getFont(missing.c_str()), nullptr);
  // The message shows the lower-cased key and not the name as it was passed.
  EXPECT_TRUE(Log.has("Could not load font because the file does not exist: " + std::string(makeLowerCaseKey(missing.c_str()).c_str()),
                      ELL_ERROR));
}

TEST_F(FontTest, AFontWithoutAreasDrawsAndMeasuresNothing)
{
  // No textures and no characters is a valid file. The calls below must cope with an empty area
  // list instead of indexing into it.
  const std::string path = write("bare.xml", testsupport::WriteXmlFont("bitmap", {}, {}));
  IGUIFont* font = Env->getFont(path.c_str());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getDimension(L"abc").Width, 0);
  EXPECT_EQ(font->getCharacterFromPixel(L"abc", 1), -1);
  EXPECT_EQ(font->getKerningWidth(L"a", L"b"), 0);
  Video->clearCalls();
  font->draw(L"abc", Rect(0, 0, 50, 50), video::SColor());
  EXPECT_TRUE(rectangles().empty());
}

TEST_F(FontTest, TheBuiltInFont)
{
  const unsigned char* image = zorvex::gui::detail::BuiltInFontImage;
  EXPECT_EQ(image[0], 'B');
  EXPECT_EQ(image[1], 'M');
  // The size is stored with its low byte first, and three bytes are enough for 8266. It adds up
  // from the fields below: 74 bytes before the pixels, then 128 rows of 128 half-byte pixels, 128
  // * 64 = 8192.
  EXPECT_EQ(image[2] | (image[3] << 8) | (image[4] << 16), 8266);
  EXPECT_EQ(image[10], 74);
  EXPECT_EQ(image[18], 128);
  EXPECT_EQ(image[22], 128);
  EXPECT_EQ(image[28], 4);
  EXPECT_EQ(image[46], 5);

  auto* font = static_cast<CGUIFont*>(Env->getBuiltInFont());
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->getType(), EGFT_BITMAP);
  IGUISpriteBank* bank = font->getSpriteBank();
  EXPECT_GE(bank->getSprites().size(), 247u);
  EXPECT_EQ(font->getDimension(L"Hi"), core::dimension2d<s32>(12, 9));

  // The built-in font cannot be had by name: the text is treated as a file name like others and
  // fails.
  EXPECT_EQ(Env->getFont("#DefaultFont"), nullptr);
  EXPECT_TRUE(Log.has("Could not load font because the file does not exist: #defaultfont", ELL_ERROR));

  IGUISkin* skin = Env->getSkin();
  ASSERT_NE(skin, nullptr);
  EXPECT_EQ(skin->getType(), EGST_WINDOWS_METALLIC);
  EXPECT_EQ(skin->getFont(), font);
  EXPECT_EQ(skin->getFont(toolTipFont), font);
  EXPECT_EQ(skin->getSpriteBank(), bank);

  Video->clearCalls();
  skin->drawIcon(nullptr, EGDI_WINDOW_CLOSE, core::position2d<s32>(50, 50));
  const auto calls = rectangles();
  ASSERT_EQ(calls.size(), 1u);
  // An icon is a sprite number, and the sprite's first frame leads to the rectangle in the bank's
  // texture. The recorded call has to name that rectangle's corner as its source.
  const Rect& source = bank->getRectangles()[bank->getSprites()[227].frames[0].rectangleIndex];
  EXPECT_EQ(calls[0].Values[0], u32(source.UpperLeftCorner.X));
  EXPECT_EQ(calls[0].Values[1], u32(source.UpperLeftCorner.Y));
  EXPECT_EQ(calls[0].Colors[0], video::SColor(255, 0, 0, 0));
}

TEST_F(FontTest, TheBuiltInFontLeavesTheDriversFlagAsItWas)
{
  // Both flags are set before the second environment is made, because making it loads the built-in
  // font again. The fixture's own environment loaded its font earlier and would show nothing.
  Video->setFeatureFlag(0x2000, true);
  Video->setFeatureFlag(video::EVFF_MIPMAPS, true);
  CGUIEnvironment* other = new CGUIEnvironment(FileSystem, Video.get(), nullptr);
  EXPECT_NE(other->getBuiltInFont(), nullptr);
  EXPECT_TRUE(Video->getFeatureFlag(0x2000));
  EXPECT_TRUE(Video->getFeatureFlag(video::EVFF_MIPMAPS));
  static_cast<IGUIEnvironment*>(other)->drop();
}

} // namespace
