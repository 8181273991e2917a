// The sample data's baked latin and currency fonts drawn by the OpenGL driver
// (offscreen Mesa, 480 x 320) in the running game: a pangram with accents in
// the three sizes, a currency line, a shadowed line and a line cut with an
// ellipsis, against a reference picture. After the Japanese language is
// chosen, the main menu's captions in its fonts (glyphs far down their
// table) are drawn, each word where it is measured, against a picture too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "application/Application.h"
#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

class FontsGLTest : public gametest::GLGameTestOf<kWidth, kHeight> {
protected:
    SpriteFont* Font(const char* name) {
        return dynamic_cast<SpriteFont*>(kit.game().GetSpriteManager()->FindSprite(name));
    }
    std::vector<u8> Shot() {
        boost::intrusive_ptr<video::CImage> shot = GetVideoDriver()->createScreenShot();
        if (!shot) return {};
        return testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    }
    // A frame begun on the blue-grey ground, ready for 2D drawing.
    video::IVideoDriver* BeginFrame() {
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 90, 110, 150));
        driver->beginScene();
        driver->clearBuffers(3);
        driver->beginScene2D();
        Sprite::ResetDrawSettings();
        return driver;
    }
};

// The pixels of a box (screen pixels, top row first) lighter than the
// background's blue-grey: the ink drawn there.
int InkIn(const std::vector<u8>& rgb, int left, int top, int right, int bottom) {
    int ink = 0;
    for (int y = std::max(top, 0); y < std::min(bottom, kHeight); ++y)
        for (int x = std::max(left, 0); x < std::min(right, kWidth); ++x) {
            const u8* p = &rgb[(static_cast<std::size_t>(y) * kWidth + x) * 3];
            if (p[0] > 160 && p[1] > 160) ++ink;
        }
    return ink;
}

} // namespace

TEST_F(FontsGLTest, BakedFontsMatchTheReferencePicture) {
    SpriteFont* big = Font("Sprites/menu_font_big.bsprite");
    SpriteFont* medium = Font("Sprites/menu_font_medium.bsprite");
    SpriteFont* small = Font("Sprites/menu_font_sm.bsprite");
    SpriteFont* currency = Font("Sprites/menu_font_currency.bsprite");
    ASSERT_TRUE(big && medium && small && currency);

    video::IVideoDriver* driver = BeginFrame();
    // Screen and layout are 480 x 320 against the 960 x 640 layout: half size.
    const char* pangram = "Voix ambigu\xC3\xAB d'un coeur qui au z\xC3\xA9phyr pr\xC3\xA9" "f\xC3\xA8re";
    big->DrawString("Quiz: \xC3\x84ngstr\xC3\xB6m jumps!", 20, 20, 0, 255, 0, 65536, nullptr);
    medium->DrawString(pangram, 20, 90, 0, 255, 0, 65536, nullptr);
    small->DrawString("The quick brown fox \xE2\x80\x94 \xC2\xBFQu\xC3\xA9? \xC2\xA1S\xC3\xAD! 1,234.50 \xE2\x80\xA6",
                      20, 140, 0, 255, 0, 65536, nullptr);
    currency->DrawString("$ 5 \xC2\xA3 7 \xC2\xA5 9 \xE2\x82\xAC 12 \xE2\x82\xA9 3 \xE0\xB8\xBF 4", 20, 190, 0, 255, 0,
                         65536, nullptr);
    medium->SetShadowEnabled(true);
    medium->SetShadowOffset(3, 3);
    medium->SetColor(video::SColor(255, 250, 200, 40));
    medium->DrawString("Shadowed", 480, 250, 1, 255, 0, 65536, nullptr);
    medium->SetShadowEnabled(false);
    medium->SetColor(video::SColor(255, 255, 255, 255));
    small->DrawStringEllipsis("This line is far too long to fit in the room it is given", 20, 320, 0, 250, 255, 0,
                              65536, nullptr);
    driver->endScene2D();
    driver->endScene();
    boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(int(shot->getDimension().Width), kWidth);
    std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/fonts.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/fonts.tga"));
}

TEST_F(FontsGLTest, JapaneseCaptionsAreDrawnInTheJapaneseFonts) {
    TextManager* texts = GetTextManager();
    ASSERT_NE(texts, nullptr);
    texts->SetLanguage(6);
    texts->ReloadLanguage();
    kit.app().LoadFonts(false);
    SpriteFont* big = Font("Sprites/font_japanese_big.bsprite");
    SpriteFont* small = Font("Sprites/font_japanese_sm.bsprite");
    ASSERT_TRUE(big && small);

    video::IVideoDriver* driver = BeginFrame();
    // The main menu's captions (free race, career, multiplayer, options,
    // more games, quit) and the language's own name, in both sizes; the
    // layout is 960 x 640, drawn at half size.
    struct Line {
        SpriteFont* font;
        int textId, x, y;
    };
    const Line lines[] = {{big, 0x400DC, 20, 20},    {big, 0x400DD, 500, 20},  {big, 0x400DE, 20, 110},
                          {big, 0x400DF, 500, 110},  {small, 0x40025, 20, 220}, {small, 0x400E1, 500, 220},
                          {small, 0x4010B, 20, 300}, {big, 0x10075, 20, 420}};
    for (const Line& line : lines) {
        const char* text = texts->GetString(line.textId);
        ASSERT_TRUE(text && static_cast<unsigned char>(text[0]) >= 0x80) << std::hex << line.textId << " " << text;
        line.font->DrawString(text, line.x, line.y, 0, 255, 0, 65536, nullptr);
    }
    driver->endScene2D();
    driver->endScene();
    const std::vector<u8> rgb = Shot();
    ASSERT_EQ(rgb.size(), static_cast<std::size_t>(kWidth * kHeight * 3));
    for (const Line& line : lines) {
        int width = 0, height = 0;
        line.font->MeasureString(texts->GetString(line.textId), width, height, nullptr);
        ASSERT_GT(width, 0);
        // Each half of the word holds ink: every glyph of it is drawn, not
        // only those the font's first frame counts.
        const int left = line.x / 2, top = line.y / 2, middle = (line.x + width / 2) / 2;
        const int right = (line.x + width) / 2, bottom = (line.y + height) / 2 + 1;
        EXPECT_GT(InkIn(rgb, left, top, middle, bottom), 4) << std::hex << line.textId;
        EXPECT_GT(InkIn(rgb, middle, top, right + 1, bottom), 4) << std::hex << line.textId;
    }
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/fonts_japanese.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/fonts_japanese.tga"));
    texts->SetLanguage(1);
    texts->ReloadLanguage();
    kit.app().LoadFonts(false);
}
