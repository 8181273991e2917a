// The race car's queries for other systems: whether it runs alongside
// another car, its steering input, the paint pixel blend and layer records,
// and the drift hint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "RaceCarRulesSupport.h"
#include "ai/CameraManager.h"
#include "application/DebugText.h"
#include "cars/CarPhysics.h"

using namespace racerules_test;
using zorvex::core::vector3df;

namespace {

using RaceCarQueries = RaceRulesTest;

// Racer 1 (4.5 by 2 units) is placed beside racer 0 (half width 1): the zone
// on each side of racer 0 runs 1.5 to 6.1 units out and 5.85 units ahead.
TEST_F(RaceCarQueries, ACarIsAlongsideWhenItsCornersAreInTheZoneBesideTheOtherAndItHeadsTheSameWay) {
    AddRacers(2);
    RaceCar& other = Racer(0);
    RaceCar& car = Racer(1);
    car.SetParam(carparam::BodyLength, 4.5f);
    car.SetParam(carparam::BodyWidth, 2.0f);
    // Only the entry for the half width is set here; the zone is measured out from it.
    other.m_bodyBoxExtents[2] = 1.0f;
    const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(1000.0f);
    other.PlaceAt(pose.position, pose.rotation, false, true);
    vector3df forward = other.GetForwardVector();
    vector3df right = other.GetRightVector();
    // The offsets in the table are world units, which holds only while both axes have length 1.
    forward.normalize();
    right.normalize();
    const struct {
        const char* name;
        float ahead;
        float side;
        float yaw;
        bool alongside;
    } cases[] = {
        {"on the left", 2.9f, -3.8f, 0.0f, true},
        {"on the right", 2.9f, 3.8f, 0.0f, true},
        {"60 degrees apart", 2.9f, -3.8f, 1.0471976f, false},
        {"behind", -4.0f, -3.8f, 0.0f, false},
        {"too far out", 2.9f, -8.0f, 0.0f, false},
        {"right ahead", 6.0f, 0.0f, 0.0f, false},
    };
    for (const auto& c : cases) {
        // Each case starts again from racer 0's pose, so no offset carries over. With half sizes
        // 2.25 and 1, the car "on the left" spans 0.65 to 5.15 ahead and 2.8 to 4.8 out, inside
        // the zone. The yaw is in radians.
        car.PlaceAt(pose.position + forward * c.ahead + right * c.side, pose.rotation + vector3df(0.0f, c.yaw, 0.0f),
                    false, true);
        EXPECT_EQ(car.IsAlongside(&other), c.alongside) << c.name;
    }
}

// The first weight keeps the pixel's own colour, and the other two tint it with the first and
// second colour, scaled by its brightness. Alpha passes through unchanged, even when all weights
// are 0 and the colour turns black. In the last case red is 99, not 100: 100 * 127 / 255 gives 49
// and 100 * 128 / 255 gives 50, each cut to a whole number.
TEST_F(RaceCarQueries, BlendingAPaintPixelMixesTheTwoColoursByTheMaskWeights) {
    const std::uint8_t colours[6] = {255, 0, 0, 0, 255, 0};  // red, then green
    const struct {
        std::uint32_t pixel;
        std::uint8_t weights[3];
        std::uint32_t blended;
    } cases[] = {
        {0xFFFFFFFFu, {0, 255, 0}, 0xFFFF0000u},
        {0xFFFFFFFFu, {255, 0, 0}, 0xFFFFFFFFu},
        {0x80808080u, {0, 0, 255}, 0x80008000u},
        {0x20C8C8C8u, {0, 0, 0}, 0x20000000u},
        {0xFF646464u, {127, 128, 0}, 0xFF633131u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RaceCar::BlendPaintPixel(c.pixel, c.weights, colours), c.blended) << std::hex << c.pixel;
}

TEST_F(RaceCarQueries, APaintRecordTakesTheHighBitsOfItsIdFromItsFlags) {
    AddRacers(1);
    RaceCar& car = Racer(0);
    // Group headers (layer count, unused, first record as 16 bits): group 0
    // starts at record 0, group 1 at record 2.
    car.m_decalGroups = {2, 0, 0, 0, 2, 0, 2, 0};
    car.m_paintRecords.assign(4 * 6, 0);
    // The bytes are the low id byte, x and y as signed 16-bit values with the low byte first, then
    // the flags. 0xFFFB reads as -5 and 0x012C as 300. The top two bits of 0xC5 are 3, which makes
    // the id 0x334.
    const std::uint8_t record[6] = {0x34, 0xFB, 0xFF, 0x2C, 0x01, 0xC5};
    // Layer 1 of group 1 is record 2 + 1 = 3, so it starts at byte 18.
    std::copy(record, record + 6, car.m_paintRecords.begin() + 3 * 6);
    PaintLayerRecord out;
    ASSERT_TRUE(car.ReadPaintRecord(1, 1, out));
    EXPECT_EQ(out.id, 0x334);
    EXPECT_EQ(out.x, -5);
    EXPECT_EQ(out.y, 300);
    EXPECT_EQ(out.flags, 0xC5);
    EXPECT_FALSE(car.ReadPaintRecord(2, 0, out)) << "no such group";
    EXPECT_FALSE(car.ReadPaintRecord(1, 2, out)) << "past the records";
    EXPECT_FALSE(car.ReadPaintRecord(-1, 0, out));
    // A refused read must leave the caller's record as the last good read filled it.
    EXPECT_EQ(out.id, 0x334) << "untouched";
}

// An index equal to the group count is already past the end and falls back to 0. With no groups
// there is nothing to fall back to, so the result is -1, and a negative index also gives -1.
TEST_F(RaceCarQueries, APaintIndexPastTheDecalGroupsFallsBackToTheFirstOrToNone) {
    AddRacers(1);
    RaceCar& car = Racer(0);
    EXPECT_EQ(car.GetPaintIndex(), -1);
    const struct {
        int groups;
        int index;
        int chosen;
    } cases[] = {{2, 1, 1}, {2, 2, 0}, {2, 7, 0}, {0, 0, -1}, {2, -1, -1}};
    for (const auto& c : cases) {
        car.m_decalLayers.assign(static_cast<std::size_t>(c.groups), {});
        car.SetPaintIndex(c.index);
        EXPECT_EQ(car.GetPaintIndex(), c.chosen) << c.groups << " groups, index " << c.index;
    }
}

TEST_F(RaceCarQueries, TheSteeringInputIsTheShownAngleOverTheMaximumForOtherCars) {
    AddRacers(2);
    RaceCar& ai = Racer(1);
    ai.SetParam(carparam::DriftSteerAngle, 30.0f);
    // The maximum is read back after the parameter is set, so the test does not assume it equals
    // 30. It is the divisor, hence the check against 0.
    const float maximum = ai.GetMaxSteeringAngle();
    ASSERT_NE(maximum, 0.0f);
    for (float share : {-0.25f, 0.0f, 1.0f}) {
        ai.SetDisplayedSteerAngle(share * maximum);
        EXPECT_FLOAT_EQ(ai.GetSteeringInput(), share);
    }
}

TEST_F(RaceCarQueries, OnlyTheDriverKindOfDebugPrintWritesTheDriversLineAndItsHeading) {
    AddRacers(2);
    for (int kind : {0, 1, 2, 3, 4, 5}) {
        // Comparing counts before and after keeps text from earlier prints out of the result.
        const std::size_t before = GetDebugTextCount();
        Racer(1).DebugPrint(kind);
        EXPECT_EQ(GetDebugTextCount() - before, kind == 4 ? 2u : 0u) << "kind " << kind;
    }
}

// The colour depends on both the target's index and its kind: traffic car 1 shares racer 1's index
// but must not turn racer 1's line red.
TEST_F(RaceCarQueries, TheDriversLineIsRedForTheCarTheCameraFollows) {
    AddRacers(3);
    CameraManager* cameras = game().GetCameraManager();
    ASSERT_NE(cameras, nullptr);
    const struct {
        int target;
        bool traffic;
        int colour;
    } cases[] = {{1, false, 2}, {0, false, 5}, {2, false, 5}, {1, true, 5}};
    for (const auto& c : cases) {
        cameras->SetTarget(c.target, c.traffic);
        const std::size_t before = GetDebugTextCount();
        Racer(1).DebugPrint(4);
        // This has to hold before the two new entries are read by index: the driver's line comes
        // first, its header second.
        ASSERT_EQ(GetDebugTextCount() - before, 2u);
        EXPECT_EQ(GetDebugText(before).colour, c.colour) << "camera on " << (c.traffic ? "traffic " : "racer ") << c.target;
        EXPECT_EQ(GetDebugText(before + 1).colour, 1) << "the header";
    }
}

// Each refused case breaks just one condition. The first case drifts at -15, which shows that the
// angle counts by its size, whichever way the car slides.
TEST_F(RaceCarQueries, TheDriftHintShowsForAFastWideDriftOfThePlayerOnce) {
    AddRacers(2);
    RaceCar& player = Racer(0);
    const struct {
        const char* name;
        bool halted;
        float speed;
        float angle;
        bool shown;
        bool hint;
    } cases[] = {
        {"fast and wide", false, 150.0f, -15.0f, false, true}, {"too slow", false, 100.0f, 15.0f, false, false},
        {"too narrow", false, 150.0f, 10.0f, false, false},    {"already shown", false, 150.0f, 15.0f, true, false},
        {"race halted", true, 150.0f, 15.0f, false, false},
    };
    // The drift bit stays set for all cases, so a refusal comes from the values in the table.
    player.m_stateFlags |= 0x40000u;
    for (const auto& c : cases) {
        game().SetRaceHalted(c.halted);
        player.m_speedKmh = c.speed;
        player.SetDriftAngle(c.angle);
        player.m_driftHintShown = c.shown;
        EXPECT_EQ(player.ShouldShowDriftHint(), c.hint) << c.name;
    }
    // The last case leaves the race halted. Clearing that and the shown mark leaves being another
    // car as the only reason for racer 1 to be refused.
    game().SetRaceHalted(false);
    player.m_driftHintShown = 0;
    Racer(1).m_stateFlags |= 0x40000u;
    Racer(1).m_speedKmh = 150.0f;
    Racer(1).SetDriftAngle(15.0f);
    EXPECT_FALSE(Racer(1).ShouldShowDriftHint()) << "only the player";
}

} // namespace
