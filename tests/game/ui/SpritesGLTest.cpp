// A generated sprite sheet drawn by the OpenGL driver (offscreen Mesa,
// 480 x 320) in the running game: a frame painted plain, mirrored in X and
// in Y, under a clip rectangle, a nested mirrored frame, a filled rectangle,
// and the same frames painted into a quad batch in the 3D scene, against a
// reference picture.
#include <gtest/gtest.h>

#include <cstring>

#include "render/RaceSceneManager.h"
#include "support/PictureCompare.h"
#include "support/SpriteSheetWriter.h"
#include "support/TestSupport.h"
#include "support/game/GLGameFixture.h"
#include "ui/QuadSceneNodes.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;
using testsupport::SpriteSheetWriter;
using FM = SpriteSheetWriter::FrameModule;

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 320;

class SpritesGLTest : public gametest::GLGameTestOf<kWidth, kHeight> {};

// A 32 x 16 picture (red grows to the right, green downwards). Modules: 0
// its left half, 1 its right half's upper 8 rows. Frame 0: module 0 at
// (0, 0), module 1 at (18, 4). Frame 1: frame 0 nested, mirrored in X, at
// (40, 0), and module 1 at (0, 10).
SpriteSheetWriter Sheet() {
    SpriteSheetWriter sheet;
    sheet.addModule({0, 0, 16, 16});
    sheet.addModule({16, 0, 16, 8});
    sheet.addFrame({FM{0, 0, 0}, FM{1, 18, 4}});
    sheet.addFrame({FM{0, 40, 0, 0x11}, FM{1, 0, 10}});
    return sheet;
}

} // namespace

TEST_F(SpritesGLTest, PaintedFramesAndQuadBatchMatchTheReferencePicture) {
    const std::string resources = kit.resources();
    ASSERT_TRUE(testsupport::WriteFile(resources + "Sprites/gl_sheet.bsprite", Sheet().bytes()));
    ASSERT_TRUE(testsupport::WriteFile(resources + "Sprites/gl_sheet.tga", testsupport::SheetPictureTga(32, 16)));
    SpriteManager& sprites = *kit.game().GetSpriteManager();
    ASSERT_EQ(sprites.LoadSprite("Sprites/gl_sheet.bsprite", "Sprites/gl_sheet.tga", false), 1);
    Sprite* sprite = sprites.FindSprite("Sprites/gl_sheet.bsprite");
    ASSERT_NE(sprite, nullptr);

    // The 3D part: both frames painted into one batch, its front faces
    // towards +z (seen from there, the batch's x axis runs to the left).
    RaceSceneManager& smgr = *GetRaceSceneManager();
    AddCamera(smgr, core::vector3df(0.f, 0.f, 100.f), core::vector3df(0.f, 0.f, 0.f));
    auto* batch = new QuadBatchSceneNode(smgr.getRootSceneNode(), 8, true);
    batch->setPosition(core::vector3df(-30.f, -20.f, 0.f));
    batch->updateAbsolutePosition(false);
    sprite->SetScaleX(1.0f);
    sprite->SetScaleY(1.0f);
    batch->Clear();
    sprite->PaintFrameToQuads(batch, 0, 0, 0, 0, 0, 0, 255);
    sprite->PaintFrameToQuads(batch, 1, 0, -24, Sprite::kMirrorY, 0, 0, 255);
    EXPECT_EQ(batch->GetVertexCount(), 4 * 5) << "two quads, then three (two of them nested)";
    batch->SetBoundingBox(core::aabbox3d<float>(-60.f, -60.f, -1.f, 60.f, 60.f, 1.f));

    video::IVideoDriver* driver = GetVideoDriver();
    driver->setClearColor(video::SColor(255, 40, 40, 60));
    driver->beginScene();
    driver->clearBuffers(3);
    smgr.drawAll();

    // The 2D part, at three times the texel size.
    driver->beginScene2D();
    Sprite::ResetDrawSettings();
    sprite->SetScaleX(3.0f);
    sprite->SetScaleY(3.0f);
    sprite->PaintFrame(0, 4, 4, 0, 0, 0, 255);
    sprite->PaintFrame(0, 150, 4, Sprite::kMirrorX, 0, 0, 255);
    sprite->PaintFrame(0, 4, 100, Sprite::kMirrorY, 0, 0, 255);
    sprite->PaintFrame(1, 100, 40, 0, 0, 0, 255);
    // The middle 12 layout units of the frame inside the clip rectangle.
    Sprite::SetClipRect(3 * 120, 3 * 70, 3 * 12, 3 * 16, true);
    sprite->PaintFrame(0, 108, 70, 0, 0, 0, 255);
    Sprite::ResetDrawSettings();
    // Tinted and half transparent, over a filled rectangle that ignores the
    // clip rectangle.
    Sprite::SetClipRect(0, 0, 1, 1, true);
    DrawRect2D(video::SColor(255, 230, 230, 230), core::rect<s32>(10, 190, 150, 230));
    Sprite::ResetDrawSettings();
    sprite->SetColor(video::SColor(255, 255, 255, 0));
    sprite->PaintFrame(0, 6, 64, 0, 0, 0, 128);
    sprite->SetColor(video::SColor(255, 255, 255, 255));
    driver->endScene2D();
    driver->endScene();

    boost::intrusive_ptr<video::CImage> shot = driver->createScreenShot();
    ASSERT_TRUE(shot);
    ASSERT_EQ(int(shot->getDimension().Width), kWidth);
    std::vector<u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), kWidth, kHeight);
    EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), kWidth, kHeight,
                                                     std::string(DRIVON_GL_TEST_DATA_DIR) + "/sprites.tga",
                                                     std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/sprites.tga"));
}
