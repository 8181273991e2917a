// A garage car of the sample data, image-painted on the OpenGL driver
// (offscreen Mesa): its own body texture, drawn texel for texel at ten times
// its size and read back, holds the sample body recoloured through the
// sample mask with the car's colour row.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cars/RaceCar.h"
#include "support/CarModelData.h"
#include "support/GameDataWriters.h"
#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "world/RaceCarSetup.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

using GaragePaintGLTest = gametest::GLGameTest;

constexpr int kScale = 10;

// (red, green, blue) of channel value `grey` weighed by 0xRRGGBB `colour`:
// every channel is the grey or 0 for the palette's pure colours.
std::array<int, 3> Painted(int grey, std::int32_t colour) {
    return {(colour >> 16 & 0xFF) * grey / 255, (colour >> 8 & 0xFF) * grey / 255, (colour & 0xFF) * grey / 255};
}

TEST_F(GaragePaintGLTest, AnImagePaintedGarageCarsBodyReadsBackRecolouredThroughItsMask) {
    const struct {
        int colourIndex;
    } cases[] = {{0}, {2}};
    for (const auto& c : cases) {
        SCOPED_TRACE("colour row " + std::to_string(c.colourIndex));
        RaceCarSetup setup;
        setup[RaceCar::kIsLocalPlayer] = 1;
        setup[RaceCar::kColourIndex] = static_cast<std::uint8_t>(c.colourIndex);
        // A garage car: no scene, racer index -1, image paint (shader paint off).
        auto car = std::make_unique<RaceCar>(0, setup, 0, nullptr, -1, 3);
        boost::intrusive_ptr<video::ITexture> body = car->GetBodyTexture();
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->getName(), testsupport::CarBodyTextureName("Beast_2011") + "-1") << "the car's own texture";
        ASSERT_EQ(body->getSize().Width, 8u);
        ASSERT_EQ(body->getSize().Height, 8u);

        // Each texel a square of its own colour.
        body->setMinFilter(video::ETF_NEAREST);
        body->setMagFilter(video::ETF_NEAREST);
        video::IVideoDriver* driver = GetVideoDriver();
        driver->setClearColor(video::SColor(255, 10, 20, 30));
        driver->beginScene();
        driver->clearBuffers(3);
        driver->beginScene2D();
        driver->draw2DImage(body, core::rect<s32>(0, 0, 8 * kScale, 8 * kScale), core::rect<s32>(0, 0, 8, 8));
        driver->endScene2D();
        driver->endScene();
        boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
        ASSERT_TRUE(shot);
        const std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);

        const testsupport::CarColourRow row = testsupport::SampleCarColourRow(c.colourIndex);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                const int grey = testsupport::CarBodyGrey(x, 8);
                const std::array<std::uint8_t, 3> w = testsupport::CarMaskWeights(x);
                // Mask columns weigh one thing only: kept, colour 1 or colour 2.
                const std::array<int, 3> expected = w[0] ? std::array<int, 3>{grey, grey, grey}
                                                    : Painted(grey, w[1] ? row.colour1 : row.colour2);
                const std::size_t at = 3 * (static_cast<std::size_t>(y * kScale + kScale / 2) * kWidth +
                                            static_cast<std::size_t>(x * kScale + kScale / 2));
                EXPECT_EQ((std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]}), expected)
                    << "texel (" << x << ", " << y << ")";
            }
    }
}

} // namespace
