// The sample data's baked latin and currency fonts drawn by the OpenGL driver
// (offscreen Mesa, 480 x 320) in the running game: a pangram with accents in
// the three sizes, a currency line, a shadowed line and a line cut with an
// ellipsis, against a reference picture.
#include <gtest/gtest.h>

#include <cstring>

#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "ui/Sprite.h"
#include "ui/SpriteFont.h"
#include "ui/SpriteManager.h"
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
};

} // namespace

TEST_F(FontsGLTest, BakedFontsMatchTheReferencePicture) {
    SpriteFont* big = Font("Sprites/menu_font_big.bsprite");
    SpriteFont* medium = Font("Sprites/menu_font_medium.bsprite");
    SpriteFont* small = Font("Sprites/menu_font_sm.bsprite");
    SpriteFont* currency = Font("Sprites/menu_font_currency.bsprite");
    ASSERT_TRUE(big && medium && small && currency);

    video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(video::SColor(255, 90, 110, 150));
    driver->beginScene();
    driver->clearBuffers(3);
    driver->beginScene2D();
    Sprite::ResetDrawSettings();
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
