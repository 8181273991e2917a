// The letterbox bars drawn by the OpenGL driver over a cleared frame and
// read back: a tenth of the target's height each at full size, half that
// halfway through the fade-out.
#include <gtest/gtest.h>

#include <vector>

#include "ai/CameraManager.h"
#include "application/Game.h"
#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

using LetterboxGLTest = gametest::GLGameTestOf<160, 720>;

// The rows, counted from the top and from the bottom, that are black in the
// middle column of the frame drawn with the bars.
std::pair<int, int> BlackRows(CameraManager& cameras, int width, int height) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(zorvex::video::SColor(255, 255, 255, 255));
    driver->beginScene();
    driver->clearBuffers(3);
    driver->beginScene2D();
    cameras.DrawLetterbox();
    driver->endScene2D();
    driver->endScene();
    boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
    if (!shot) return {-1, -1};
    const std::vector<zorvex::u8> rgb =
        testsupport::PackRgbRows(shot->getData(), shot->getPitch(), width, height);
    const auto black = [&](int row) {
        const zorvex::u8* p = &rgb[(static_cast<size_t>(row) * width + width / 2) * 3];
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    };
    int top = 0;
    while (top < height && black(top)) ++top;
    int bottom = 0;
    while (bottom < height && black(height - 1 - bottom)) ++bottom;
    return {top, bottom};
}

TEST_F(LetterboxGLTest, BarsAreATenthOfTheHeightAndHalfThatMidFade) {
    CameraManager cameras(nullptr);
    EXPECT_EQ(BlackRows(cameras, kWidth, kHeight), std::make_pair(0, 0)) << "hidden: nothing drawn";
    cameras.StartLetterbox();
    EXPECT_EQ(BlackRows(cameras, kWidth, kHeight), std::make_pair(72, 72));
    cameras.m_letterbox.m_fSize = 0.5f;
    EXPECT_EQ(BlackRows(cameras, kWidth, kHeight), std::make_pair(36, 36));
}

} // namespace
