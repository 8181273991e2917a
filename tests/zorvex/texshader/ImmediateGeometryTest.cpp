// Immediate-mode geometry: box corners and edges, the full-screen quad and
// framebuffer-capture checks.
#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "TexShaderTestUtil.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/immediateGeometry.h"

using namespace zorvex;
using namespace zorvex::video;

// Checks the helpers behind immediate drawing: box corners and edge tables, a quad over the whole
// screen, and the fitting of a framebuffer capture to its viewport and target texture. They fill
// or adjust what the caller passes in, so the tests look at those arguments afterwards.
TEST(ImmediateGeometry, BoxCornersAndEdges)
{
    core::vector3d<f32> corners[8];
    immediate::getBoxCorners(core::aabbox3d<f32>(core::vector3d<f32>(0, 0, 0), core::vector3d<f32>(1, 2, 3)), corners);
    // A corner's index is a bit mask in which a set bit picks the maximum on one axis. Index 2
    // sets Z alone, and 5 = 4 + 1 sets X and Y.
    EXPECT_EQ(corners[0], core::vector3d<f32>(0, 0, 0));
    EXPECT_EQ(corners[7], core::vector3d<f32>(1, 2, 3));
    EXPECT_EQ(corners[5], core::vector3d<f32>(1, 2, 0));
    EXPECT_EQ(corners[2], core::vector3d<f32>(0, 0, 3));
    // Twelve distinct edges, each joining corners that differ in one axis.
    std::set<std::pair<int, int>> edges;
    const u16* idx = immediate::getBoxEdgeIndices();
    for (int e = 0; e < 12; ++e) {
        const int a = idx[2 * e], b = idx[2 * e + 1];
        // Corners that differ in one axis differ in one index bit, so the XOR must be 1, 2 or 4.
        const int diff = a ^ b;
        EXPECT_TRUE(diff == 1 || diff == 2 || diff == 4) << a << "-" << b;
        // The smaller index goes first, so an edge listed again in the other direction would not
        // count as a new one.
        edges.insert({std::min(a, b), std::max(a, b)});
    }
    EXPECT_EQ(edges.size(), 12u);
    const u16* tri = immediate::getTriangleEdgeIndices();
    EXPECT_EQ(std::vector<u16>(tri, tri + 6), (std::vector<u16>{0, 1, 1, 2, 2, 0}));
}

TEST(ImmediateGeometry, FullScreenQuadCorners)
{
    const SColor colors[4] = {SColor(1, 0, 0, 0), SColor(2, 0, 0, 0), SColor(3, 0, 0, 0), SColor(4, 0, 0, 0)};
    immediate::SColoredVertex v[4];
    immediate::getFullScreenQuad(colors, v);
    // The left pair comes before the right pair, each from bottom to top, which suits a strip of
    // two triangles.
    EXPECT_EQ(v[0].Position, core::vector3d<f32>(-1, -1, 0));
    EXPECT_EQ(v[1].Position, core::vector3d<f32>(-1, 1, 0));
    EXPECT_EQ(v[2].Position, core::vector3d<f32>(1, -1, 0));
    EXPECT_EQ(v[3].Position, core::vector3d<f32>(1, 1, 0));
    EXPECT_EQ(v[3].Color.getAlpha(), 4u);
}

TEST(ImmediateGeometry, CaptureChecksAndClipping)
{
    auto driver = texshadertest::makeDriver();
    STextureDesc desc;
    desc.Size = core::dimension2d<u32>(64, 32);
    // 64 x 32 gives seven levels, 0 to 6, so level 7 below is the first one out of range.
    desc.HasMipmaps = true;
    boost::intrusive_ptr<ITexture> t = driver->createTexture("target", desc);
    const core::rect<s32> viewport(0, 0, 800, 600);

    core::position2d<s32> dest(-10, 0);
    core::rect<s32> source(0, 0, 50, 50);
    // Moving the destination from -10 to 0 skips 10 columns, so the source's left edge moves by 10
    // too.
    ASSERT_TRUE(immediate::adjustCapture(t.get(), dest, source, 0, 0, viewport));
    EXPECT_EQ(dest, core::position2d<s32>(0, 0));
    EXPECT_EQ(source, core::rect<s32>(10, 0, 50, 50));

    source = core::rect<s32>(700, -20, 900, 650);
    dest = core::position2d<s32>(0, 0);
    ASSERT_TRUE(immediate::adjustCapture(t.get(), dest, source, 0, 0, viewport));
    EXPECT_EQ(source, core::rect<s32>(700, 0, 800, 600));

    struct Refused
    {
        const ITexture* texture;
        core::position2d<s32> dest;
        u8 level;
        u32 face;
    } refused[] = {{nullptr, {0, 0}, 0, 0}, {t.get(), {0, 0}, 7, 0}, {t.get(), {0, 0}, 0, 1},
                   {t.get(), {64, 0}, 0, 0}, {t.get(), {0, 32}, 0, 0}};
    // Destinations 64 and 32 are the first positions past the right and bottom edges. A refused
    // capture must leave the source rectangle as it was.
    for (const Refused& r : refused) {
        core::position2d<s32> d = r.dest;
        core::rect<s32> s(0, 0, 4, 4);
        EXPECT_FALSE(immediate::adjustCapture(r.texture, d, s, r.level, r.face, viewport));
        EXPECT_EQ(s, core::rect<s32>(0, 0, 4, 4));
    }
    t->setData(nullptr, true, true); // client copy of level 0 only
    core::position2d<s32> d(0, 0);
    core::rect<s32> s(0, 0, 4, 4);
    // Level 1 is within range, so the refusal comes from the client copy, which holds level 0
    // alone.
    EXPECT_FALSE(immediate::adjustCapture(t.get(), d, s, 1, 0, viewport));
    EXPECT_TRUE(immediate::adjustCapture(t.get(), d, s, 0, 0, viewport));
}
