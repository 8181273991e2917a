// Clipping a textured, colour-cornered rectangle.
#include <gtest/gtest.h>

#include "zorvex/video/clipRectangle.h"

using namespace zorvex;
using namespace zorvex::video;

// Checks that clipRectangle cuts a destination rectangle to a clip and shifts its texture
// coordinates and corner colours by the same share. The arguments are changed in place, and the
// result tells whether anything is left to draw.
TEST(ClipRectangle, LeftOverhangMovesCoordinatesAndColoursHalfWay)
{
    core::rect<s32> dest(0, 0, 100, 100);
    core::rect<f32> tc(0.f, 0.f, 1.f, 1.f);
    // Top left, bottom left, bottom right, top right.
    SColor colors[4] = {SColor(255, 0, 0, 0), SColor(255, 100, 0, 0), SColor(255, 200, 0, 0), SColor(255, 50, 0, 0)};
    // 50 of 100 pixels go on the left, a share of 0.5. The clip's right edge at 200 lies beyond
    // the rectangle and cuts nothing.
    ASSERT_TRUE(clipRectangle(dest, tc, core::rect<s32>(50, 0, 200, 100), colors));
    EXPECT_EQ(dest, core::rect<s32>(50, 0, 100, 100));
    EXPECT_FLOAT_EQ(tc.UpperLeftCorner.X, 0.5f);
    EXPECT_FLOAT_EQ(tc.LowerRightCorner.X, 1.f);
    EXPECT_EQ(colors[0].getRed(), 25u);  // half-way toward top right (50)
    EXPECT_EQ(colors[1].getRed(), 150u); // half-way toward bottom right (200)
    EXPECT_EQ(colors[2].getRed(), 200u);
    EXPECT_EQ(colors[3].getRed(), 50u);
}

// Runs without colours, so a null colour array must be accepted. A rectangle outside the clip
// keeps its values, and a clip edge beyond the rectangle, such as -5, does not widen it.
TEST(ClipRectangle, OutsideAndOtherSides)
{
    struct Case
    {
        core::rect<s32> dest, clip;
        bool inside;
        core::rect<s32> clipped;
        core::rect<f32> tc;
    } cases[] = {
        {{0, 0, 100, 100}, {200, 0, 300, 100}, false, {0, 0, 100, 100}, {0.f, 0.f, 1.f, 1.f}},
        {{0, 0, 100, 100}, {0, 0, 100, 100}, true, {0, 0, 100, 100}, {0.f, 0.f, 1.f, 1.f}},
        {{0, 0, 100, 100}, {0, 0, 75, 50}, true, {0, 0, 75, 50}, {0.f, 0.f, 0.75f, 0.5f}},
        {{0, 0, 100, 100}, {-5, 25, 100, 100}, true, {0, 25, 100, 100}, {0.f, 0.25f, 1.f, 1.f}},
    };
    for (const Case& c : cases) {
        core::rect<s32> dest = c.dest;
        core::rect<f32> tc(0.f, 0.f, 1.f, 1.f);
        EXPECT_EQ(clipRectangle(dest, tc, c.clip, nullptr), c.inside);
        EXPECT_EQ(dest, c.clipped);
        EXPECT_FLOAT_EQ(tc.UpperLeftCorner.X, c.tc.UpperLeftCorner.X);
        EXPECT_FLOAT_EQ(tc.UpperLeftCorner.Y, c.tc.UpperLeftCorner.Y);
        EXPECT_FLOAT_EQ(tc.LowerRightCorner.X, c.tc.LowerRightCorner.X);
        EXPECT_FLOAT_EQ(tc.LowerRightCorner.Y, c.tc.LowerRightCorner.Y);
    }
}

TEST(ClipRectangle, InvertedClipStaysFinite)
{
    core::rect<s32> dest(0, 0, 10, 10);
    core::rect<f32> tc(0.f, 0.f, 1.f, 1.f);
    SColor colors[4] = {SColor(255, 1, 2, 3), SColor(255, 4, 5, 6), SColor(255, 7, 8, 9), SColor(255, 10, 11, 12)};
    // The clip's left edge, 8, lies right of its right edge, 2. All corners have alpha 255, so a
    // blend with a finite share gives 255 again.
    EXPECT_TRUE(clipRectangle(dest, tc, core::rect<s32>(8, 0, 2, 10), colors));
    EXPECT_EQ(colors[0].getAlpha(), 255u);
}
