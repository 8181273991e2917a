#pragma once
// The GL menu tests' picture check: the menus rendered once by the OpenGL
// driver over a blue-grey background and compared with a reference picture
// of the test data folder (written beside the test on a mismatch).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/Game.h"
#include "menus/MenuManager.h"
#include "support/PictureCompare.h"
#include "ui/Sprite.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace menutest {

inline void ExpectMenusMatchPicture(MenuManager& menus, int width, int height, const std::string& picture) {
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(zorvex::video::SColor(255, 40, 60, 90));
    driver->beginScene();
    driver->clearBuffers(3);
    Sprite::ResetDrawSettings();
    menus.Render();
    driver->endScene();
    boost::intrusive_ptr<zorvex::video::CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(int(shot->getDimension().Width), width);
    std::vector<zorvex::u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), width, height);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), width, height,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/" + picture,
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/" + picture));
}

} // namespace menutest
