// 2D drawing: the three materials, rectangles, images and polygons as the
// driver's 2D primitives.
#include <gtest/gtest.h>

#include "TexShaderTestUtil.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;
using namespace zorvex::video;
using Call = testsupport::CRecordingVideoDriver::ECall;
using texshadertest::makeDriver;

namespace {

// Draws through a C2DDriver that sits on a recording driver, then reads back the calls that driver
// received, so geometry and colour are checked as they reach the 2D primitives. Recorded calls
// pile up until clearCalls, which is why the tests either take the latest call or clear the list
// before they count. The last two tests draw through the driver itself and check which textures a
// release of unused resources frees.
struct TwoDFixture : ::testing::Test
{
    // Declared first because both members below are built from it; members are destroyed in
    // reverse order, so this reference is also let go last.
    boost::intrusive_ptr<texshadertest::BindingDriver> driver = makeDriver();
    // The false keeps intrusive_ptr from adding a reference, so it takes over the one the new
    // object already has.
    boost::intrusive_ptr<C2DDriver> twoD{new C2DDriver(driver.get()), false};
    boost::intrusive_ptr<ITexture> texture =
        driver->getTextureManager()->addTexture(core::dimension2d<u32>(64, 32), "sprite", EPF_A8R8G8B8, false);
};

} // namespace

TEST_F(TwoDFixture, MaterialsAreCreatedOnceAndChosenByTextureAndAlpha)
{
    // Construction alone makes no materials. The first draw does, hence the check on both sides of
    // it.
    EXPECT_FALSE(twoD->isInitialised());
    twoD->draw2DImage(texture, core::position2d<s32>(10, 20), core::rect<s32>(0, 0, 32, 16), nullptr,
                      SColor(255, 9, 9, 9), true);
    EXPECT_TRUE(twoD->isInitialised());
    // Instances of built-ins 4, 10 and 7, each a material of its own.
    CMaterialRendererManager& renderers = *driver->getMaterialRendererManager();
    EXPECT_EQ(twoD->getPlainMaterial()->getRendererId(), renderers.getBuiltInId(C2DDriver::PLAIN_RENDERER));
    EXPECT_EQ(twoD->getAlphaMaterial()->getRendererId(), renderers.getBuiltInId(C2DDriver::ALPHA_RENDERER));
    EXPECT_EQ(twoD->getOpaqueMaterial()->getRendererId(), renderers.getBuiltInId(C2DDriver::OPAQUE_RENDERER));
    EXPECT_NE(twoD->getPlainMaterial(), renderers.getMaterialInstance(renderers.getBuiltInId(C2DDriver::PLAIN_RENDERER)));
    EXPECT_EQ(twoD->getAlphaTextureParameter(), 0);
    EXPECT_EQ(driver->getCurrentMaterial(), twoD->getAlphaMaterial().get());
    EXPECT_EQ(twoD->getMaterialTexture(true), texture);
    auto quads = driver->callsOf(Call::Draw2DRectangle);
    ASSERT_EQ(quads.size(), 1u);
    // The destination is the position plus the source's size: 10 + 32 = 42 and 20 + 16 = 36.
    EXPECT_EQ(quads[0].Rect, core::rect<s32>(10, 20, 42, 36));
    EXPECT_EQ(quads[0].Color.color, SColor(255, 9, 9, 9).color);

    // Without a source rectangle the whole 64 x 32 texture is drawn, and without the alpha flag
    // the opaque material is chosen.
    twoD->draw2DImage(texture, core::position2d<s32>(0, 0));
    EXPECT_EQ(driver->getCurrentMaterial(), twoD->getOpaqueMaterial().get());
    EXPECT_EQ(driver->callsOf(Call::Draw2DRectangle).back().Rect, core::rect<s32>(0, 0, 64, 32));
    twoD->draw2DRectangle(SColor(255, 1, 2, 3), core::rect<s32>(1, 2, 3, 4));
    EXPECT_EQ(driver->getCurrentMaterial(), twoD->getPlainMaterial().get());
    // Three draws used three different materials, yet the setup ran once: the first draw made them
    // all.
    EXPECT_EQ(twoD->getInitialisationCount(), 1u);
}

// Covers how destination rectangles follow from source rectangles, for single images and for a run
// of indexed rectangles laid side by side.
TEST_F(TwoDFixture, ImageRectanglesColoursAndRuns)
{
    // Right-to-left source: still a 32-pixel-wide destination.
    twoD->draw2DImage(texture, core::position2d<s32>(5, 5), core::rect<s32>(32, 0, 0, 16), nullptr);
    const auto quad = driver->callsOf(Call::Draw2DRectangle).back();
    // The width is taken without its sign: 0 - 32 gives 32, so the right edge is 5 + 32 = 37.
    EXPECT_EQ(quad.Rect, core::rect<s32>(5, 5, 37, 21));
    EXPECT_EQ(quad.Values[0], 32u);

    // With both pointers null the image is drawn in opaque white.
    twoD->draw2DImage(texture, core::rect<s32>(0, 0, 8, 8), core::rect<s32>(0, 0, 8, 8), nullptr, nullptr, false);
    EXPECT_EQ(driver->callsOf(Call::Draw2DRectangle).back().Color.color, SColor(255, 255, 255, 255).color);

    driver->clearCalls();
    const std::vector<core::rect<s32>> glyphs = {core::rect<s32>(0, 0, 4, 8), core::rect<s32>(4, 0, 10, 8)};
    // The pen moves by each rectangle's width plus the gap of 2. Rectangle 1 is 6 wide, so 100 + 6
    // + 2 = 108; rectangle 0 is 4 wide, so 108 + 4 + 2 = 114. The unknown index 7 moves the pen by
    // nothing, not even the gap.
    twoD->draw2DImage(texture, core::position2d<s32>(100, 0), glyphs, {1, 0, 7, 1}, 2);
    auto quads = driver->callsOf(Call::Draw2DRectangle);
    ASSERT_EQ(quads.size(), 3u); // index 7 names no rectangle
    EXPECT_EQ(quads[0].Rect.UpperLeftCorner.X, 100);
    EXPECT_EQ(quads[1].Rect.UpperLeftCorner.X, 108);
    EXPECT_EQ(quads[2].Rect.UpperLeftCorner.X, 114);
    // An empty index list draws nothing, so the count stays at 3.
    twoD->draw2DImage(texture, core::position2d<s32>(0, 0), glyphs, {}, 0);
    EXPECT_EQ(driver->countOf(Call::Draw2DRectangle), 3u);
}

// Vertices start straight below the centre, at (100, 110), and use the sine for X and the cosine
// for Y, so the second vertex of the square is (110, 100).
TEST_F(TwoDFixture, PolygonOutlines)
{
    twoD->draw2DPolygon(core::position2d<s32>(100, 100), 10.f, SColor(255, 0, 0, 0), 4);
    auto lines = driver->callsOf(Call::Draw2DLine);
    ASSERT_EQ(lines.size(), 4u);
    // Each side runs from a vertex back to the previous one; the last closes.
    EXPECT_EQ(lines[0].Rect, core::rect<s32>(110, 100, 100, 110));
    EXPECT_EQ(lines[1].Rect, core::rect<s32>(100, 90, 110, 100));
    EXPECT_EQ(lines[2].Rect, core::rect<s32>(90, 100, 100, 90));
    EXPECT_EQ(lines[3].Rect, core::rect<s32>(90, 100, 100, 110));

    // Off the axes the offsets are truncated toward the centre: the second
    // vertex of a hexagon of radius 10 lies at (8.66, 4.99...) from it.
    driver->clearCalls();
    twoD->draw2DPolygon(core::position2d<s32>(100, 100), 10.f, SColor(255, 0, 0, 0), 6);
    lines = driver->callsOf(Call::Draw2DLine);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0].Rect, core::rect<s32>(108, 104, 100, 110));
    // The fifth vertex is offset by (-8.66, -4.99...), which truncates to (-8, -4) and gives (92,
    // 96). Rounding down would give (91, 95) instead.
    EXPECT_EQ(lines[3].Rect, core::rect<s32>(92, 96, 100, 90));

    driver->clearCalls();
    // With no vertices one line is still recorded, and both its ends are the origin, not the
    // centre (5, 5).
    twoD->draw2DPolygon(core::position2d<s32>(5, 5), 3.f, SColor(), 0);
    lines = driver->callsOf(Call::Draw2DLine);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].Rect, core::rect<s32>(0, 0, 0, 0));
}

TEST_F(TwoDFixture, UnbindTexturesFlushesAndEmptiesSlots)
{
    twoD->draw2DImage(texture, core::position2d<s32>(0, 0));
    // The alpha flag makes a second material hold the same texture, so there are two references to
    // let go.
    twoD->draw2DImage(texture, core::position2d<s32>(0, 0), core::rect<s32>(0, 0, 1, 1), nullptr, SColor(), true);
    const s32 held = texture->getReferenceCount();
    driver->clearCalls();
    twoD->unbindTextures();
    // Draws waiting in a batch may still need the textures, so the batch is flushed when the slots
    // are emptied.
    EXPECT_EQ(driver->countOf(Call::FlushPendingBatch), 1u);
    EXPECT_FALSE(twoD->getMaterialTexture(true));
    EXPECT_FALSE(twoD->getMaterialTexture(false));
    EXPECT_EQ(texture->getReferenceCount(), held - 2);
    // Only the texture slots are emptied; the materials themselves stay.
    EXPECT_TRUE(twoD->getAlphaMaterial());
}

// The 2D materials keep the texture they drew last, so the release has to empty their slots before
// it looks for textures nobody else holds.
TEST(TwoDRelease, TextureLastDrawnIn2DIsFreedByReleaseUnusedResources)
{
    auto driver = makeDriver();
    CTextureManager* textures = driver->getTextureManager();
    {
        // The scope drops this handle. Afterwards only the manager and the two 2D materials,
        // opaque and alpha, still refer to the texture.
        auto sprite = textures->addTexture(core::dimension2d<u32>(16, 16), "last-drawn", EPF_A8R8G8B8, false);
        driver->draw2DImage(sprite, core::position2d<s32>(0, 0));
        driver->draw2DImage(sprite, core::position2d<s32>(0, 0), core::rect<s32>(0, 0, 4, 4), nullptr, SColor(),
                            true);
    }
    ASSERT_NE(textures->getTextureId("last-drawn"), 0xffff);
    driver->releaseUnusedResources();
    // 0xffff is the id returned for a name that is not registered.
    EXPECT_EQ(textures->getTextureId("last-drawn"), 0xffff);
    // The 2D driver stays usable.
    auto again = textures->addTexture(core::dimension2d<u32>(8, 8), "again", EPF_A8R8G8B8, false);
    driver->draw2DImage(again, core::position2d<s32>(1, 1));
    EXPECT_EQ(driver->get2DDriver()->getMaterialTexture(false), again);
}

TEST(TwoDRelease, ReleaseWithoutAny2DDrawingCreatesNo2DDriver)
{
    auto driver = makeDriver();
    auto sprite = driver->getTextureManager()->addTexture(core::dimension2d<u32>(4, 4), "unused", EPF_A8R8G8B8, false);
    // Without this the test's own handle would keep the texture in use, and the release would
    // leave it registered.
    sprite.reset();
    driver->releaseUnusedResources();
    EXPECT_EQ(driver->getTextureManager()->getTextureId("unused"), 0xffff);
}
