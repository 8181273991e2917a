// Sprite fonts over a generated font sheet and the baked sample fonts:
// decoding, glyph tables, measuring, wrapping, aligned drawing, the shadow,
// the underlay and the ellipsis, seen through the recording driver.
#include <gtest/gtest.h>

#include "CRecordingVideoDriver.h"
#include "application/DebugText.h"
#include "support/SpriteSheetWriter.h"
#include "support/game/GameTestKit.h"
#include "ui/QuadSceneNodes.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"

using testsupport::CRecordingVideoDriver;
using testsupport::SpriteSheetWriter;
using Rect = zorvex::core::rect<std::int32_t>;

namespace {

// The y values expected by the drawing tests rest on this height: a second line starts 10 below
// the first, and a two-line block is 20 high.
constexpr int kLineHeight = 10;

// Glyph g of the latin table is 4 + g % 5 wide and kLineHeight high, its
// module at x = 8·g so that the source rectangle names the glyph.
int GlyphWidth(int glyph) { return 4 + glyph % 5; }

// Builds a single frame whose entry g shows module g, so a glyph index, a frame module index and a
// module index are the same number. The widths run from 4 to 8 and the modules start 8 apart, so
// no two overlap and dividing a source's left edge by 8 gives the glyph back. The last module
// starts at 8 * 142 = 1136, well inside the 2048 wide picture.
SpriteSheetWriter TestFontSheet() {
    SpriteSheetWriter sheet;
    std::vector<SpriteSheetWriter::FrameModule> glyphs;
    for (int g = 0; g < 143; ++g) {
        sheet.addModule(SpriteSheetWriter::Module{static_cast<std::int16_t>(8 * g), 0,
                                                  static_cast<std::int16_t>(GlyphWidth(g)), kLineHeight});
        glyphs.push_back({static_cast<std::uint16_t>(g), 0, 0, 0});
    }
    sheet.addFrame(glyphs);
    return sheet;
}

// Frame f of the underlay sheet shows module f: f % 40 + 10 wide, at x = f.
SpriteSheetWriter UnderlaySheet() {
    // Modules start one pixel apart and overlap on purpose: just their source rectangles matter,
    // and the left edge is then the frame number itself. Widths used by the tests follow from f %
    // 40 + 10: frame 10 is 20 wide, 11 is 21, 20 is 30 and 379 is 29.
    SpriteSheetWriter sheet;
    for (int f = 0; f < 400; ++f) {
        sheet.addModule(SpriteSheetWriter::Module{static_cast<std::int16_t>(f), 0,
                                                  static_cast<std::int16_t>(f % 40 + 10), 6});
        sheet.addFrame({SpriteSheetWriter::FrameModule{static_cast<std::uint16_t>(f), 0, 0}});
    }
    return sheet;
}

class SpriteFontTest : public gametest::GameKitTest {
protected:
    // The base set-up comes first because the game, its sprite manager and the resource folder
    // belong to the kit. Files must be written before LoadSprite asks for them, and the calls are
    // cleared last so that a test counts what it draws itself.
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        Write("Sprites/test_font.bsprite", TestFontSheet().bytes());
        Write("Sprites/test_font.tga", testsupport::SheetPictureTga(2048, 16));
        Write("Sprites/underlay.bsprite", UnderlaySheet().bytes());
        Write("Sprites/underlay.tga", testsupport::SheetPictureTga(512, 8));
        // The third argument makes the entry a font; the cast to SpriteFont below depends on it.
        ASSERT_EQ(sprites().LoadSprite("Sprites/test_font.bsprite", "Sprites/test_font.tga", true), 1);
        ASSERT_EQ(sprites().LoadSprite("Sprites/underlay.bsprite", "Sprites/underlay.tga", false), 1);
        font = dynamic_cast<SpriteFont*>(sprites().FindSprite("Sprites/test_font.bsprite"));
        ASSERT_NE(font, nullptr);
        underlay = sprites().FindSprite("Sprites/underlay.bsprite");
        Sprite::ResetDrawSettings();
        kit.driver().clearCalls();
    }
    // Tests switch the language on the global text manager, so it goes back to 1 while the kit
    // still stands. The check covers a set-up that ended before there was a text manager.
    void TearDown() override {
        if (GetTextManager()) GetTextManager()->SetLanguage(1);
        gametest::GameKitTest::TearDown();
    }
    // A failed ASSERT in a helper leaves the helper, not the test that called it; the test goes on
    // and fails later at its load.
    void Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        ASSERT_TRUE(testsupport::WriteFile(kit.resources() + name, bytes));
    }
    SpriteManager& sprites() { return *kit.game().GetSpriteManager(); }
    static void SetLanguage(int language) { GetTextManager()->SetLanguage(language); }
    // Reading drains the recorder: each call returns the rectangles drawn since the previous one
    // and drops calls of other kinds as well. A test that needs the same rectangles twice must
    // keep the returned vector.
    std::vector<CRecordingVideoDriver::SCall> Rectangles() {
        auto calls = kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw2DRectangle);
        kit.driver().clearCalls();
        return calls;
    }
    // The glyph a recorded rectangle shows (by its source's left edge).
    static int GlyphOf(const CRecordingVideoDriver::SCall& call) { return static_cast<int>(call.Values[0]) / 8; }
    // Returns the width of the widest line, in the current language's glyphs. Other tests build
    // their limits from it; the measuring test is what ties it to GlyphWidth.
    int Width(const char* text) const {
        int width = 0, height = 0;
        font->MeasureString(text, width, height, nullptr);
        return width;
    }
    // Capacity counts the closing NUL. The buffer is exactly that large and prefilled with '#', so
    // the returned string ends where WrapText put its NUL and not at a zero that was there before.
    std::string Wrap(const char* text, int maxWidth, int capacity = 256) const {
        std::vector<char> out(static_cast<std::size_t>(capacity), '#');
        font->WrapText(text, out.data(), capacity, maxWidth, ' ');
        return out.data();
    }

    // Both pointers are looked up in SetUp and belong to the sprite manager; tests must not delete
    // them.
    SpriteFont* font = nullptr;
    Sprite* underlay = nullptr;
};

// The answer depends on the current language, so call it after SetLanguage when an expectation is
// meant for that language.
int Glyph(SpriteFont& font, int code) { return font.FindGlyph(code); }

} // namespace

// DecodeUtf8 is static and needs no running game, hence a plain TEST. The position is both input
// and output: it must move past what was consumed, yet never over the closing NUL. For the euro
// sign, E2 82 AC gives 8192 + 128 + 44 = 8364 and an advance of 3.
TEST(SpriteFontDecoding, Utf8SequencesAndMalformedInput) {
    struct Case {
        const char* text;
        int code;
        int advance;
    } cases[] = {
        {"A", 'A', 1},
        {"\xC3\xA9", 233, 2},
        {"\xE2\x82\xAC", 8364, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\x80z", 0xFFFD, 1},             // a lone continuation byte
        {"\xFF", 0xFFFD, 1},              // a byte that leads nothing
        {"\xC3", 0xFFFD, 1},              // cut short by the NUL: stops on it
        {"\xE2\x82", 0xFFFD, 2},
    };
    for (const Case& c : cases) {
        int pos = 0;
        EXPECT_EQ(SpriteFont::DecodeUtf8(c.text, pos), c.code) << c.text;
        EXPECT_EQ(pos, c.advance) << c.text;
    }
    int pos = 0;
    // The last argument is the end position. The third byte exists in the text but lies beyond the
    // end, so the sequence counts as cut and the position stops at 2.
    EXPECT_EQ(SpriteFont::DecodeUtf8("\xE2\x82\xAC", pos, 2), 0xFFFD) << "cut by the end";
    EXPECT_EQ(pos, 2);
}

TEST_F(SpriteFontTest, GameFontsLoadAndPickTheirTables) {
    auto* latin = dynamic_cast<SpriteFont*>(sprites().FindSprite("Sprites/menu_font_big.bsprite"));
    auto* currency = dynamic_cast<SpriteFont*>(sprites().FindSprite("Sprites/menu_font_currency.bsprite"));
    ASSERT_NE(latin, nullptr) << "the baked sample fonts load";
    ASSERT_NE(currency, nullptr);
    EXPECT_NE(sprites().FindSprite("Sprites/menu_font_medium.bsprite"), nullptr);
    EXPECT_NE(sprites().FindSprite("Sprites/menu_font_sm.bsprite"), nullptr);
    // 142 is the last of the latin font's 143 glyphs. Codes not found give glyph 0, the same one
    // the space uses, so 0 alone does not tell the two apart.
    EXPECT_EQ(latin->FindGlyph(8734), 142);
    EXPECT_EQ(currency->FindGlyph(8734), 0) << "stored out of order";
    EXPECT_EQ(currency->FindGlyph(65509), 154);
    EXPECT_EQ(latin->FindGlyph(0x4E00), 0);
    EXPECT_EQ(latin->FindGlyph(' '), 0);
    // For 'A' this is 65 - 63 + 26 = 28.
    EXPECT_EQ(latin->FindGlyph('A'), 'A' - 63 + 26);
    // The same font objects are asked again after the switch: the table is chosen at lookup and
    // not fixed at load, which is why 8734 moves from 142 to 0 in the latin font.
    SetLanguage(9);
    EXPECT_GT(latin->FindGlyph(55176), 0) << "Korean indexes every font with its table";
    EXPECT_EQ(latin->FindGlyph(8734), 0);
    EXPECT_EQ(currency->FindGlyph(65509), 154);
    // The baked sheets: one line high space, a glyph per table entry.
    EXPECT_EQ(latin->GetFrameModuleCount(0), 143);
    EXPECT_GT(latin->GetLineHeight(), 20);
}

TEST_F(SpriteFontTest, MeasuringLinesWidthsAndEscapes) {
    // Glyph 28 is 4 + 28 % 5 = 7 wide, so 'A' counts 7 in the sums below.
    const int a = GlyphWidth(Glyph(*font, 'A')), b = GlyphWidth(Glyph(*font, 'B')), c = GlyphWidth(Glyph(*font, 'C'));
    int width = 0, height = 0;
    int lines[4] = {};
    EXPECT_EQ(font->MeasureString("AB", width, height, lines), 1);
    EXPECT_EQ(width, a + b) << "a text without a line end keeps its width";
    EXPECT_EQ(height, kLineHeight);
    EXPECT_EQ(font->MeasureString("A\nBC", width, height, lines), 2);
    EXPECT_EQ(lines[0], a);
    EXPECT_EQ(lines[1], b + c);
    EXPECT_EQ(width, b + c);
    EXPECT_EQ(height, 2 * kLineHeight);
    // Each glyph adds its spacing, and a line end takes the last one back. "AB" therefore adds 4 -
    // 2 = 2 when the NUL is reached, but the full 4 when the range stops after two characters.
    font->SetCharSpacing(2);
    EXPECT_EQ(font->MeasureString("AB", width, height, nullptr), 1);
    EXPECT_EQ(width, a + b + 2) << "the NUL ends a line: the spacing taken off once";
    EXPECT_EQ(font->MeasureText("ABC", width, height, 0, 2, nullptr), 1);
    EXPECT_EQ(width, a + b + 4) << "cut before any line end: not shortened";
    EXPECT_EQ(font->MeasureString("AB\nA", width, height, lines), 2);
    EXPECT_EQ(lines[0], a + b + 2) << "the spacing taken off once at a line end";
    // Back to zero, or the spacing would enter the widths compared below.
    font->SetCharSpacing(0);
    // The escape byte and the byte after it add no width. The literal is split because "\x05ab"
    // would be read as one long hexadecimal escape.
    EXPECT_EQ(Width("\x01\x05" "ab"), Width("ab"));
    EXPECT_EQ(Width("ab\x01"), Width("ab")) << "an escape before the end stops the text";
    // The range 1 to 2 covers just the second character.
    EXPECT_EQ(font->MeasureText("ABC", width, height, 1, 2, nullptr), 1);
    EXPECT_EQ(width, b);
    // Bytes past a cut sequence are never read.
    const char cut[] = {'A', '\xE2', 0, 'B', 'B', 0};
    // The cut sequence decodes to the replacement character, which has no glyph and measures as
    // glyph 0: 7 + 4 = 11. Taking the lead byte's length of three on trust would step over the NUL
    // and add the two 'B's.
    EXPECT_EQ(Width(cut), a + GlyphWidth(0));
}

TEST_F(SpriteFontTest, DrawingAlignsEachLineAndEscapesKeepThePalette) {
    const int a = GlyphWidth(Glyph(*font, 'A')), bc = GlyphWidth(Glyph(*font, 'B')) + GlyphWidth(Glyph(*font, 'C'));
    // Flag 1 centres each line on x by its own width: the 7 wide "A" starts at 100 - 3 = 97.
    const int pen = font->DrawString("A\nBC", 100, 50, 1, 255, 0, 65536, nullptr);
    auto calls = Rectangles();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner, zorvex::core::position2d<int>(100 - a / 2, 50));
    EXPECT_EQ(calls[1].Rect.UpperLeftCorner, zorvex::core::position2d<int>(100 - bc / 2, 60));
    // The return value packs the pen: the x after the last glyph in the low 16 bits, the top of
    // the last line in the high ones.
    EXPECT_EQ(pen, (100 - bc / 2 + bc) | (60 << 16));

    // Flag 2 ends each line at x, and 0x20 puts the bottom of the whole block at y: two lines of
    // 10 start at 50 - 20 = 30.
    font->DrawString("A\nBC", 100, 50, 2 | 0x20, 255, 0, 65536, nullptr);
    calls = Rectangles();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner, zorvex::core::position2d<int>(100 - a, 30)) << "the block ends at y";
    EXPECT_EQ(calls[2].Rect.LowerRightCorner, zorvex::core::position2d<int>(100, 50));

    EXPECT_EQ(font->DrawString(nullptr, 0, 0, 0, 255, 0, 65536, nullptr), -1);
    font->DrawString("a|b", 0, 0, 0, 255, 0, 65536, nullptr);
    EXPECT_EQ(Rectangles().size(), 2u) << "'|' is not drawn";

    font->DrawString("\x01\x05" "ab", 0, 0, 0, 255, 0, 65536, nullptr);
    calls = Rectangles();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(GlyphOf(calls[0]), Glyph(*font, 'a'));
    // Whatever the escape did while drawing, the font's palette is 0 again afterwards.
    EXPECT_EQ(font->GetPalette(), 0);

    // French: accented capitals drawn with the base letter, measured with their own glyph.
    SetLanguage(2);
    // The bytes C3 89 are 192 + 9 = 201. Measuring and drawing are checked apart because in
    // language 2 they use different glyphs.
    EXPECT_EQ(Width("\xC3\x89"), GlyphWidth(Glyph(*font, 201)));
    font->DrawString("\xC3\x89", 0, 0, 0, 255, 0, 65536, nullptr);
    calls = Rectangles();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(GlyphOf(calls[0]), Glyph(*font, 'E'));
    // In language 3 the same text draws its own glyph, so the base letter is not a general
    // fallback.
    SetLanguage(3);
    font->DrawString("\xC3\x89", 0, 0, 0, 255, 0, 65536, nullptr);
    EXPECT_EQ(GlyphOf(Rectangles().at(0)), Glyph(*font, 201));
}

TEST_F(SpriteFontTest, ShadowIsDrawnFirstAndSettingsAreRestored) {
    const zorvex::video::SColor tint(255, 10, 200, 30);
    font->SetColor(tint);
    font->SetShadowEnabled(true);
    font->SetShadowColor(zorvex::video::SColor(90, 0, 0, 0));
    font->DrawString("ab", 20, 30, 0, 200, 0, 65536, nullptr);
    auto calls = Rectangles();
    // Two passes of two glyphs: calls 0 and 1 are the shadow, 2 and 3 the text. Drawing order
    // decides what covers what, so the shadow has to come first.
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner, zorvex::core::position2d<int>(21, 31));
    EXPECT_EQ(calls[0].Color, zorvex::video::SColor(90, 0, 0, 0)) << "black with the shadow's alpha";
    EXPECT_EQ(calls[2].Rect.UpperLeftCorner, zorvex::core::position2d<int>(20, 30));
    // The alpha passed to DrawString, 200, takes the place of the tint's 255; red, green and blue
    // stay.
    EXPECT_EQ(calls[2].Color, zorvex::video::SColor(200, 10, 200, 30));
    EXPECT_EQ(font->GetColor(), tint);
    EXPECT_FLOAT_EQ(font->GetScaleX(), 1.0f);
}

TEST_F(SpriteFontTest, WrappingTable) {
    const int space = GlyphWidth(0);
    struct Case {
        const char* text;
        int language;
        int maxWidth; // in widths of the text before the '#'
        // The text whose width sets the limit of the case. The table's exceptions matter most: no
        // break before ':' or around '$' or inside digit groups even when the line gets too long,
        // a run of spaces or a '|' vanishes in the break, and a word wider than the limit stays
        // whole.
        const char* fitting;
        const char* expected;
    } cases[] = {
        {"Total : 5", 1, 0, "Total", "Total :\n5"},
        {"1 000 000 x", 1, 0, "1 000", "1 000 000\nx"},
        {"pay $ 5", 1, 0, "pay", "pay $ 5"},
        {"a  b", 1, 0, "a", "a\nb"},
        {"a|b", 1, 0, "a", "a\nb"},
        {"ab cd", 1, 0, "ab cd", "ab cd"},
        {"wordwider x", 1, 0, "wo", "wordwider\nx"},
        {"\xEA\xB0\x80\xEA\xB0\x81", 9, 0, "\xEA\xB0\x80", "\xEA\xB0\x80\n\xEA\xB0\x81"},
        {"ab cd", 9, 0, "ab", "ab\ncd"},
        {"\xEA\xB0\x80\xEA\xB0\x81", 6, 0, "\xEA\xB0\x80", "\xEA\xB0\x80\xEA\xB0\x81"},
        // Chinese breaks between any two non-ASCII characters too; English
        // keeps them one word.
        {"\xC2\xA3\xC2\xA5", 8, 0, "\xC2\xA3", "\xC2\xA3\n\xC2\xA5"},
        {"ab cd", 8, 0, "ab", "ab\ncd"},
        {"\xC2\xA3\xC2\xA5", 1, 0, "\xC2\xA3", "\xC2\xA3\xC2\xA5"},
        {"x\ny", 1, 0, "x\ny", "x\ny"},
    };
    for (const Case& c : cases) {
        SetLanguage(c.language);
        // The language is set first since it decides both glyph widths and break rules. Half a
        // space, 4 / 2 = 2, is slack for the fitting text but less than the narrowest glyph, so
        // one more character does not fit.
        EXPECT_EQ(Wrap(c.text, Width(c.fitting) + space / 2), c.expected) << c.text << " in " << c.language;
    }
    SetLanguage(1);
    // A capacity of 8 ends the output at a whole character.
    const std::string small = Wrap("ab \xE2\x82\xAC\xE2\x82\xAC", 1000, 8);
    EXPECT_EQ(small, "ab \xE2\x82\xAC");
    EXPECT_EQ(Wrap("abcdef", 1000, 1), "");
    // The inserted breaks of Korean make the output longer than the text.
    SetLanguage(9);
    // A limit of 1 is narrower than any glyph, so a break goes between all characters but none
    // before the first. Complete output would take 11 bytes; two syllables and a break take 7,
    // which with the NUL fills the capacity exactly.
    EXPECT_EQ(Wrap("\xEA\xB0\x80\xEA\xB0\x80\xEA\xB0\x80", 1, 8), "\xEA\xB0\x80\n\xEA\xB0\x80");
}

TEST_F(SpriteFontTest, EllipsisCutsTheFirstLine) {
    // Empties the recorder through Rectangles, so each check sees one drawing call.
    const auto drawnGlyphs = [&] {
        std::vector<int> glyphs;
        for (const auto& call : Rectangles()) glyphs.push_back(GlyphOf(call));
        return glyphs;
    };
    const int dot = Glyph(*font, '.');
    // The limit equals the text's width: an exact fit is not cut.
    font->DrawStringEllipsis("abc", 0, 0, 0, Width("abc"), 255, 0, 65536, nullptr);
    EXPECT_EQ(drawnGlyphs(), (std::vector<int>{Glyph(*font, 'a'), Glyph(*font, 'b'), Glyph(*font, 'c')}));
    // Room for "abc..." but not for the whole text.
    font->DrawStringEllipsis("abcdefgh", 0, 0, 0, Width("abc..."), 255, 0, 65536, nullptr);
    // The three dots count towards the limit, so the cut leaves room for them.
    EXPECT_EQ(drawnGlyphs(), (std::vector<int>{Glyph(*font, 'a'), Glyph(*font, 'b'), Glyph(*font, 'c'), dot, dot, dot}));
    font->DrawStringEllipsis("ab\ncd", 0, 0, 0, 1000, 255, 0, 65536, nullptr);
    // Text after the line end is dropped without dots as long as the first line fits.
    EXPECT_EQ(drawnGlyphs(), (std::vector<int>{Glyph(*font, 'a'), Glyph(*font, 'b')}));
    font->DrawStringEllipsis("abcdefgh", 0, 0, 0, 0, 255, 0, 65536, nullptr);
    EXPECT_EQ(drawnGlyphs().size(), 8u) << "no limit";
    EXPECT_EQ(font->DrawStringEllipsis(nullptr, 0, 0, 0, 10, 255, 0, 65536, nullptr), -1);
}

TEST_F(SpriteFontTest, UnderlayFrameFollowsTheTextWidth) {
    // The middle frame 20 is 30 wide: n = width / 30 + 1.
    struct Case {
        int left;
        int textWidth;
        int frame; // -1: nothing drawn
    } cases[] = {
        {365, 0, 365},  {365, 95, 366}, {365, 1000, 372}, {373, 0, 373}, {373, 65, 374},  {373, 1000, 378},
        {388, 0, 388},  {388, 35, 388}, {388, 95, 389},   {72, 0, 72},   {72, 65, 74},    {72, 1000, 78},
        {79, 0, 79},    {79, 95, 82},   {79, 1000, 85},   {379, 500, 379}, {86, 10, -1},  {397, 10, -1},
    };
    for (const Case& c : cases) {
        // The left frame selects a series, and the text width picks a frame within it up to a last
        // one. With left 72, a width of 65 gives n = 65 / 30 + 1 = 3 and frame 74; a width of 1000
        // stops at 78.
        font->SetUnderlay(underlay, c.left, 20, 21);
        font->DrawUnderlay(100, 40, c.textWidth, 10, 0, 255);
        const auto calls = Rectangles();
        if (c.frame < 0) {
            EXPECT_TRUE(calls.empty()) << c.left;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.left;
        EXPECT_EQ(static_cast<int>(calls[0].Values[0]), c.frame) << c.left << " at " << c.textWidth;
    }
    // The left edge for flags 0, 1 and 2 (frame 379 is 29 wide).
    font->SetUnderlay(underlay, 379, 20, 21);
    // The underlay is centred on the text, wherever the flags put it. A 40 wide text at x 100 has
    // its centre at 120, 100 or 80; half of 29 rounds down to 14, giving 106, 86 and 66.
    for (const auto& [flags, left] : std::vector<std::pair<int, int>>{{0, 100 + 20 - 14}, {1, 100 - 14}, {2, 100 - 20 - 14}}) {
        font->DrawUnderlay(100, 40, 40, 10, flags, 255);
        EXPECT_EQ(Rectangles().at(0).Rect.UpperLeftCorner.X, left) << flags;
    }
    int width = 0, height = 0;
    EXPECT_EQ(font->GetUnderlaySize(40, 0, width, height), 1);
    EXPECT_EQ(width, 29);
    EXPECT_EQ(height, 6);
    // Drawn behind the text by DrawString when enabled; a missing frame switches it off.
    font->SetUnderlayEnabled(true);
    font->DrawString("ab", 0, 0, 0, 255, 0, 65536, nullptr);
    const auto calls = Rectangles();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(static_cast<int>(calls[0].Values[0]), 379);
    font->SetUnderlay(underlay, -1, 20, 21);
    EXPECT_FALSE(font->IsUnderlayEnabled());
}

TEST_F(SpriteFontTest, TiledUnderlayAndQuads) {
    // Left 10 (20 wide), middle 20 (30 wide), right 11 (21 wide) around "ab".
    const int textWidth = Width("ab");
    int width = 0, height = 0;
    EXPECT_EQ(font->MeasureTiledUnderlay(underlay, 10, 20, 11, "ab", width, height, 0, 65536), 1);
    // Two glyphs are at most 16 wide, so one middle tile is enough: 30 + 20 + 21 = 71.
    EXPECT_EQ(width, 30 * (textWidth / 30 + 1) + 20 + 21);
    EXPECT_EQ(height, 6);
    font->DrawTiledUnderlay(underlay, 10, 20, 11, "ab", 200, 50, 1 | 0x10, 255, 0, 65536);
    const auto calls = Rectangles();
    ASSERT_EQ(calls.size(), 3u);
    // Centred: 200 - 35 = 165 for the left piece. The right one follows the left and a single
    // middle tile at 165 + 20 + 30 = 215.
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner, zorvex::core::position2d<int>(200 - width / 2, 50));
    EXPECT_EQ(calls[2].Rect.UpperLeftCorner.X, 200 - width / 2 + 20 + 30);

    auto* batch = new QuadBatchSceneNode(nullptr, 100, true);
    font->DrawTextToQuads(batch, "Hello", 0, 0, 0, 255, 0, 65536);
    // Five glyphs, four vertices each.
    EXPECT_EQ(batch->GetVertexCount(), 20);
    // The batch was created here without a parent, so the test gives up its own reference.
    batch->drop();
}

TEST_F(SpriteFontTest, DebugTextsDrawTheirShadowFirstOnePixelOff) {
    // AddDebugText queues the text and DrawDebugTexts paints the queue. The arguments 5 and 0 are
    // the colour indices of text and shadow.
    AddDebugText("ab", 10, 20, 5, true, 0);
    DrawDebugTexts();
    const auto calls = Rectangles();
    ASSERT_EQ(calls.size(), 4u) << "two glyphs, shadow and text";
    // The passes are compared with each other and not with 10 and 20, so the test holds whatever
    // placement or scale the debug text uses.
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner.X - calls[2].Rect.UpperLeftCorner.X, 1);
    EXPECT_EQ(calls[0].Rect.UpperLeftCorner.Y - calls[2].Rect.UpperLeftCorner.Y, 1);
    EXPECT_EQ(calls[1].Rect, calls[3].Rect + zorvex::core::position2d<int>(1, 1));
    EXPECT_EQ(calls[0].Color.color, DebugTextColour(0));
    EXPECT_EQ(calls[2].Color.color, DebugTextColour(5));
    EXPECT_EQ(GlyphOf(calls[0]), GlyphOf(calls[2]));
}
