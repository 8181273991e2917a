// The first pictures a player sees, as the running game draws them over the
// sample data on the OpenGL driver (offscreen Mesa) in a 1280 x 1024
// window: the film studio's logo and the title waiting for a click over the
// loading screen's splash. Each picture is stretched over the whole window,
// so a texel of it is read back at its middle on the screen.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "application/Game.h"
#include "states/GameState.h"
#include "ScreensTestSupport.h"
#include "states/MenuMainLoadState.h"
#include "states/States.h"
#include "support/GamePictures.h"
#include "support/PictureCompare.h"
#include "support/PixelFont.h"
#include "support/game/GLGameFixture.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

struct Colour {
    int r, g, b;
};

Colour Of(const std::uint8_t (&c)[3]) { return Colour{c[0], c[1], c[2]}; }

bool Near(Colour a, Colour b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(Colour c) {
    return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// A texel's tolerance: a filtered read a little off its middle mixes in
// some of its neighbour.
constexpr int kTolerance = 28;

class StartPictures : public gametest::GLGameTestOf<1280, 1024> {
protected:
    // The frame on the screen, and the size of the picture stretched over it.
    void Shoot(int pictureWidth, int pictureHeight) {
        boost::intrusive_ptr<zorvex::video::CImage> shot = GetVideoDriver()->createScreenShot();
        ASSERT_TRUE(shot);
        ASSERT_EQ(static_cast<int>(shot->getDimension().Width), kWidth);
        m_rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
        m_pictureWidth = pictureWidth;
        m_pictureHeight = pictureHeight;
    }
    // The screen's colour at the middle of the picture's texel (x, y).
    Colour Texel(int x, int y) const {
        const int sx = (2 * x + 1) * kWidth / (2 * m_pictureWidth);
        const int sy = (2 * y + 1) * kHeight / (2 * m_pictureHeight);
        const std::size_t at = (static_cast<std::size_t>(sy) * kWidth + static_cast<std::size_t>(sx)) * 3;
        return Colour{m_rgb[at], m_rgb[at + 1], m_rgb[at + 2]};
    }
    // The word in block letters at (x, y), `scale` texels a cell: every inked
    // cell's middle in `ink`, every blank cell's lower right (clear of the
    // letters' shadow, which falls one texel right and two down) far from it.
    void CheckLettering(const char* word, int x, int y, int scale, Colour ink) const {
        for (int letter = 0; word[letter]; ++letter) {
            const char* rows = testsupport::GlyphRows(word[letter]);
            for (int row = 0; row < testsupport::kGlyphRows; ++row)
                for (int column = 0; column < testsupport::kGlyphColumns; ++column) {
                    const int cellX = x + (letter * (testsupport::kGlyphColumns + 1) + column) * scale;
                    const int cellY = y + row * scale;
                    const std::string where = std::string(1, word[letter]) + " row " + std::to_string(row) +
                                              " column " + std::to_string(column);
                    if (rows[row * testsupport::kGlyphColumns + column] == '1') {
                        const Colour c = Texel(cellX + scale / 2, cellY + scale / 2);
                        EXPECT_TRUE(Near(c, ink, kTolerance)) << where << ": a stroke, " << Text(c);
                    } else {
                        const Colour c = Texel(cellX + scale - 1, cellY + scale - 1);
                        EXPECT_FALSE(Near(c, ink, 60)) << where << ": between the strokes, " << Text(c);
                    }
                }
        }
    }

    std::vector<std::uint8_t> m_rgb;
    int m_pictureWidth = 1, m_pictureHeight = 1;
};

TEST_F(StartPictures, TheStudioLogoShowsItsNameInGoldOnADarkGround) {
    namespace logo = testsupport::studiologo;
    kit.game().ChangeScreen(3, true);
    kit.RunFrames(3, 33);
    ASSERT_TRUE(kit.game().GetCurrentState()->IsNamed("GS_SolvaneLogo"));
    Shoot(logo::kWidth, logo::kHeight);
    CheckLettering("SOLVANE", logo::kNameX, logo::kNameY, logo::kNameScale, Of(logo::kGold));
    // The corners dark, the reel's gold in the middle above the name.
    for (const auto& [x, y] : {std::pair{2, 2}, {logo::kWidth - 3, 2}, {logo::kWidth - 3, logo::kNameY + 40}}) {
        const Colour c = Texel(x, y);
        EXPECT_LT(c.r + c.g + c.b, 90) << "a dark corner at " << x << ", " << y << ": " << Text(c);
    }
    const Colour reel = Texel(logo::kWidth / 2, 20);
    EXPECT_TRUE(Near(reel, Of(logo::kGold), kTolerance)) << "the reel: " << Text(reel);
}

TEST_F(StartPictures, TheTitleShowsTheGamesNameOverASunsetAndARoad) {
    namespace splash = testsupport::splash;
    const GS_MenuMain_Load* loader = screentest::RunToTheTitlesClick(kit);
    ASSERT_NE(loader, nullptr);
    ASSERT_TRUE(loader->m_bWaitingForTouch) << "the title waits for a click";
    // A 1280 x 1024 window is not 4:3: the wide splash.
    Shoot(splash::kWideWidth, splash::kHeight);
    const splash::Title title = splash::TitleAt(splash::kWideWidth);
    CheckLettering("DRIVON", title.x, title.y, title.scale, Of(splash::kTitleInk));
    // The sky from night blue at the top to the sunset's red low down (left
    // of the sun, above the hills); the road's asphalt left of the car.
    const Colour top = Texel(4, 0), low = Texel(4, 60), road = Texel(90, 100);
    EXPECT_TRUE(Near(top, Of(splash::kSkyTop), kTolerance)) << "the top of the sky: " << Text(top);
    EXPECT_TRUE(low.r > 180 && low.b < 130) << "the low sky: " << Text(low);
    EXPECT_TRUE(Near(road, Of(splash::kAsphalt), kTolerance)) << "the road: " << Text(road);
}

} // namespace
