// The oriented box's lazily derived axes, corners, bounds and radius, and the
// flat rectangle's radius.
#include "Physics/OrientedBox.h"

#include <gtest/gtest.h>

#include <numbers>

namespace {

// Checks X, Y and Z separately, so a failure names the component that is off. The tolerance
// absorbs the rounding of sines and cosines; values that must be exact use EXPECT_EQ instead.
void ExpectNear(const PhysVec3& actual, const PhysVec3& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.X, expected.X, tolerance);
    EXPECT_NEAR(actual.Y, expected.Y, tolerance);
    EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

} // namespace

TEST(OrientedBox, FreshBoxUpdatedOnceHasUnitAxesAndCornersAtThePosition)
{
    OrientedBox box;
    // The getters return stored values and compute nothing: before the first Update the forward
    // axis still reads -Z, and Update turns it into +Z for a zero rotation.
    ExpectNear(box.GetForwardAxis(), PhysVec3(0, 0, -1));
    EXPECT_EQ(box.GetCornerColour(2), zorvex::video::SColorf(1, 1, 1, 1));
    box.SetPosition(PhysVec3(3, 4, 5));
    box.Update();
    ExpectNear(box.GetForwardAxis(), PhysVec3(0, 0, 1));
    ExpectNear(box.GetRightAxis(), PhysVec3(1, 0, 0));
    ExpectNear(box.GetUpAxis(), PhysVec3(0, 1, 0));
    // No extents were set, so both sets of corners collapse onto the position and the radius is 0.
    for (int i = 0; i < 4; ++i)
    {
        ExpectNear(box.GetGroundCorner(i), PhysVec3(3, 4, 5));
        ExpectNear(box.GetCorner(i), PhysVec3(3, 4, 5));
    }
    EXPECT_EQ(box.GetRadius(), 0.0f);
    EXPECT_EQ(box.GetDirtyMask(), 0u);
}

TEST(OrientedBox, YawOfAQuarterTurnPointsForwardAlongXAndRightAlongMinusZ)
{
    OrientedBox box;
    // The arguments are front, rear, right, left and height, and the inner extents follow the same
    // order without a height. All differ here, so a swapped pair would show in the corners below.
    box.SetExtents(2, 1, 0.5f, 0.75f, 1.5f);
    box.SetInnerExtents(1.5f, 0.8f, 0.4f, 0.6f);
    box.SetRotation(PhysVec3(0, std::numbers::pi_v<float> / 2, 0));
    box.Update();
    ExpectNear(box.GetForwardAxis(), PhysVec3(1, 0, 0));
    ExpectNear(box.GetRightAxis(), PhysVec3(0, 0, -1));
    // Corners in order front-right, front-left, rear-right, rear-left.
    ExpectNear(box.GetGroundCorner(0), PhysVec3(2, 0, -0.5f));
    // Worked out as 2 along forward (1, 0, 0) minus 0.75 along right (0, 0, -1), which gives (2,
    // 0, 0.75).
    ExpectNear(box.GetGroundCorner(1), PhysVec3(2, 0, 0.75f));
    ExpectNear(box.GetGroundCorner(2), PhysVec3(-1, 0, -0.5f));
    ExpectNear(box.GetGroundCorner(3), PhysVec3(-1, 0, 0.75f));
    ExpectNear(box.GetCorner(0), PhysVec3(1.5f, 0, -0.4f));
    ExpectNear(box.GetCorner(3), PhysVec3(-0.8f, 0, 0.6f));
    // The bounding box reaches the height at the front-right corner only.
    ExpectNear(box.GetBoundingBox().MinEdge, PhysVec3(-1, 0, -0.5f));
    ExpectNear(box.GetBoundingBox().MaxEdge, PhysVec3(2, 1.5f, 0.75f));
    // The radius takes the larger extent of each opposing pair plus the height: front 2 over rear
    // 1, left 0.75 over right 0.5, and 1.5 up.
    EXPECT_NEAR(box.GetRadius(), std::sqrt(4.0f + 0.5625f + 2.25f), 1e-5f);
}

TEST(OrientedBox, GroundCornersKeepThePositionHeightWhileInnerCornersTilt)
{
    OrientedBox box;
    box.SetExtents(2, 2, 1, 1, 1);
    box.SetInnerExtents(2, 2, 1, 1);
    box.SetPosition(PhysVec3(0, 10, 0));
    box.SetRotation(PhysVec3(0.3f, 0, 0)); // nose pitched
    box.Update();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(box.GetGroundCorner(i).Y, 10.0f) << i;
    // Pitch 0.3 lowers the front inner corners by 2 * sin(0.3), about 0.59, and raises the rear
    // ones by the same amount, as front and rear extents are equal.
    EXPECT_NE(box.GetCorner(0).Y, 10.0f);
    EXPECT_NEAR(box.GetCorner(0).Y - 10.0f, -(box.GetCorner(2).Y - 10.0f), 1e-5f);
    for (int i = 0; i < 4; ++i)
        ExpectNear(box.GetPreviousGroundCorner(i), box.GetGroundCorner(i));
}

TEST(OrientedBox, RotationIsBasePlusExtraAndSettingTheBaseClearsTheExtra)
{
    OrientedBox box;
    box.SetRotation(PhysVec3(0, 1, 0));
    box.SetExtraRotation(PhysVec3(0.1f, 0.5f, 0));
    ExpectNear(box.GetRotation(), PhysVec3(0.1f, 1.5f, 0));
    box.Update();
    const PhysVec3 turned = box.GetForwardAxis();
    EXPECT_NEAR(turned.Y, -std::sin(0.1f), 1e-5f);
    // The same base value as before still drops the extra rotation.
    box.SetRotation(PhysVec3(0, 1, 0));
    ExpectNear(box.GetRotation(), PhysVec3(0, 1, 0));
}

TEST(OrientedBox, UpdateRefreshesOnlyWhatTheMaskNames)
{
    OrientedBox box;
    box.SetExtents(1, 1, 1, 1, 1);
    box.SetInnerExtents(1, 1, 1, 1);
    box.Update();
    const PhysVec3 corner = box.GetGroundCorner(0);
    const PhysBox bounds = box.GetBoundingBox();

    // A clear mask changes nothing.
    box.Update();
    ExpectNear(box.GetGroundCorner(0), corner);
    EXPECT_EQ(box.GetBoundingBox(), bounds);

    // New outer extents reach the radius and bounds but not the corners.
    box.SetExtents(3, 3, 2, 2, 1);
    box.Update();
    EXPECT_NEAR(box.GetRadius(), std::sqrt(14.0f), 1e-5f);
    ExpectNear(box.GetBoundingBox().MaxEdge, PhysVec3(2, 1, 3));
    ExpectNear(box.GetGroundCorner(0), corner);

    // A move brings the corners up to date.
    box.SetPosition(PhysVec3(0, 0, 0));
    box.Update();
    ExpectNear(box.GetGroundCorner(0), PhysVec3(2, 0, 3));

    // Marking everything dirty recomputes it all, the axes included.
    box.MarkDirty();
    EXPECT_EQ(box.GetDirtyMask(), 0xffffu);
    box.Update();
    ExpectNear(box.GetForwardAxis(), PhysVec3(0, 0, 1));
}

TEST(OrientedBox, NearestCornerPrefersTheLowerIndexOnTies)
{
    OrientedBox box;
    box.SetExtents(2, 2, 1, 1, 1);
    box.SetInnerExtents(2, 2, 1, 1);
    box.Update();
    struct Case
    {
        PhysVec3 point;
        int corner;
    };
    const Case cases[] = {
        {PhysVec3(0, 0, 2), 0},    // between 0 and 1
        {PhysVec3(1, 0, 0), 0},    // between 0 and 2
        {PhysVec3(-1, 0, 0), 1},   // between 1 and 3
        {PhysVec3(0, 0, -2), 2},   // between 2 and 3
        {PhysVec3(0, 0, 0), 0},    // all four
        {PhysVec3(-5, 0, -5), 3},
        {PhysVec3(0.9f, 0, -1.9f), 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(box.GetNearestCorner(c.point), c.corner) << c.point.X << "," << c.point.Z;

    // Far ahead and a hair to the left, corner 1 is the nearer by squared
    // distance while both distances come out the same: the tie goes to 0.
    bool found = false;
    // As 32-bit floats, squares near a million are about 0.06 apart and distances near 1018 about
    // 0.00006, so two neighbouring squares can round to one distance. The loop searches a grid of
    // points for such a case.
    for (int k = 1; k < 40000 && !found; ++k)
    {
        const PhysVec3 point(-0.00001f * (f32)(k % 4000), 0, 1020.0f + (f32)(k / 4000));
        const f32 d0 = point.getDistanceFrom(box.GetGroundCorner(0));
        const f32 d1 = point.getDistanceFrom(box.GetGroundCorner(1));
        if (d0 != d1 || !(point.getDistanceFromSQ(box.GetGroundCorner(1)) < point.getDistanceFromSQ(box.GetGroundCorner(0))))
            continue;
        found = true;
        EXPECT_EQ(box.GetNearestCorner(point), 0) << point.X;
    }
    // Without this the test would pass even if the search never met a tie.
    EXPECT_TRUE(found);
}

TEST(OrientedRect, SetCopiesTheValuesAndTakesTheRadiusFromBothHalfExtents)
{
    OrientedRect rect;
    rect.Set(PhysVec3(1, 2, 3), PhysVec3(0, 0, 2), PhysVec3(1, 0, 0), 3, 4);
    // The radius comes from the half extents 3 and 4 alone, sqrt(9 + 16) = 5; the length 2 of the
    // first axis does not enter.
    EXPECT_EQ(rect.radius, 5.0f);
    ExpectNear(rect.u, PhysVec3(0, 0, 2)); // not normalised
    ExpectNear(rect.centre, PhysVec3(1, 2, 3));
    EXPECT_EQ(rect.a, 3.0f);
    EXPECT_EQ(rect.b, 4.0f);
}
