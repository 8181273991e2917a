// The visual body tilt: load terms and kicks, the gain over the centre of
// gravity height, the follow rates, the rough-surface shake and the spring
// rotation.
#include <cmath>

#include "CarTestSupport.h"
#include "application/GameUtils.h"

using cartest::TestCar;

namespace {

// Radians in one degree; expected angles below are written in degrees and multiplied by it.
constexpr float kDegree = 0.017453292f;

class Tilt : public cartest::CarEntityKit {
protected:
    // A car with no load gains, so the outputs are the filter's angles.
    TestCar& TiltCar(float cgHeight = 0.6f) {
        // With both load gains at zero and no state flags, neither load gains nor rough-surface
        // shake add to the angles, and a test switches on just the term it wants to see.
        TestCar& car = MakeCar();
        car.SetParam(carparam::CgHeight, cgHeight);
        car.SetParam(carparam::LatLoadGain, 0.0f);
        car.SetParam(carparam::LongLoadGain, 0.0f);
        car.m_stateFlags = 0;
        return car;
    }
    // The lateral term held at `lat` (the filter starts there).
    static void HoldLateral(TestCar& car, float lat) {
        // The update works with load per mass, so the target is the wanted term times the mass.
        // Setting the filter state to the same term leaves no difference between the two, and so
        // no kick.
        car.m_bodyRollTarget = lat * car.Param(carparam::Mass);
        car.m_tiltState[1] = lat;
    }
};

TEST_F(Tilt, ASteadyLateralTermOfHalfGivesMinusTenDegreesOfRoll) {
    TestCar& car = TiltCar();
    HoldLateral(car, 0.5f);
    // Both outputs start at a wrong value, which shows that the update writes them instead of
    // adding to them.
    float pitch = 1.0f, roll = 1.0f;
    // A full second is ample for the roll to arrive: at 0.04 degrees per millisecond, 10 degrees
    // take 250 ms.
    car.UpdateBodyTilt(1000, pitch, roll);
    EXPECT_NEAR(roll, -10.0f * kDegree, 1e-6f);
    EXPECT_NEAR(pitch, 0.0f, 1e-6f);
    EXPECT_EQ(car.GetBodyRoll(), roll);
    EXPECT_EQ(car.GetBodyPitch(), pitch);
}

TEST_F(Tilt, TheAnglesFollowAtTheirRates) {
    TestCar& car = TiltCar();
    HoldLateral(car, 0.5f);
    car.m_longLoadShift = 0.5f * car.Param(carparam::Mass);
    car.m_tiltState[0] = 0.5f;
    float pitch = 0.0f, roll = 0.0f;
    car.UpdateBodyTilt(10, pitch, roll);
    // Pitch follows at 0.06 and roll at 0.04 degrees per millisecond, so 10 ms give 0.6 and 0.4
    // degrees. The targets for a term of 0.5 are 9 and 10 degrees, far enough away that the rate
    // is the limit in both steps.
    EXPECT_NEAR(pitch, 10 * 0.06f * kDegree, 1e-6f);
    EXPECT_NEAR(roll, -10 * 0.04f * kDegree, 1e-6f);
    car.UpdateBodyTilt(20, pitch, roll);
    EXPECT_NEAR(pitch, 30 * 0.06f * kDegree, 1e-6f);
    EXPECT_NEAR(roll, -30 * 0.04f * kDegree, 1e-6f);
}

TEST_F(Tilt, TheGainGrowsWithTheCentreOfGravityHeight) {
    struct Case {
        float height;
        float gain;
    };
    // The gain is 0.2 up to a height of 0.2 m, 1.0 from 0.6 m on, and linear in between: 0.4 m is
    // halfway and gives 0.6.
    for (const Case& c : {Case{0.1f, 0.2f}, Case{0.2f, 0.2f}, Case{0.4f, 0.6f}, Case{0.6f, 1.0f}, Case{0.9f, 1.0f}}) {
        TestCar& car = TiltCar(c.height);
        HoldLateral(car, 0.5f);
        float pitch = 0.0f, roll = 0.0f;
        car.UpdateBodyTilt(1000, pitch, roll);
        EXPECT_NEAR(roll, -10.0f * kDegree * c.gain, 1e-6f) << c.height;
    }
}

TEST_F(Tilt, ALoadChangeKicksThePitchUntilItsRateDiesAway) {
    TestCar& car = TiltCar();
    // Unlike HoldLateral, this leaves the filter state alone, so the load term jumps away from it
    // and the change produces the kick.
    car.m_longLoadShift = 0.5f * car.Param(carparam::Mass);
    float pitch = 0.0f, roll = 0.0f;
    car.UpdateBodyTilt(1000, pitch, roll);
    // The bound is about 0.031 rad, a fifth of the steady pitch of 0.157 rad (9 degrees), so the
    // first call only has to show a clear move in the right direction.
    EXPECT_GT(pitch, 0.2f * 0.5f * 0.31415927f + 0.0f) << "the term plus a kick";
    for (int i = 0; i < 200; ++i) car.UpdateBodyTilt(1000, pitch, roll);
    EXPECT_NEAR(pitch, 0.5f * 0.31415927f, 1e-5f) << "steady: no kick left";
}

TEST_F(Tilt, RoughSurfaceOffsetsComeFromOneSidedWheels) {
    struct Case {
        std::uint32_t flags;
        int surfaces[4];
        float roll;
        float pitch;
    };
    // Wheels 0 and 2 are the left side, 2 and 3 the rear. A rough side gives 5 degrees of roll, a
    // rough rear pair 2.5 degrees of pitch and a rough front pair -1.25. With three rough wheels,
    // as in the fourth row, the full left and front pairs both count.
    const float five = 5.0f * kDegree;
    const Case cases[] = {
        {0x80, {8, 0, 8, 0}, five, 0.0f},            // both left wheels
        {0x80, {8, 8, 8, 8}, 0.0f, 0.0f},            // all four: none
        {0x80, {0, 0, 8, 8}, 0.0f, 0.5f * five},     // rear
        {0x80, {8, 8, 8, 0}, -0.0f + five, 0.25f * -five},
        {0x200, {9, 0, 9, 0}, five, 0.0f},
        {0x40, {0, 4, 0, 4}, -five, 0.0f},
        {0x00, {8, 0, 8, 0}, 0.0f, 0.0f},            // no rough surface bit
    };
    for (const Case& c : cases) {
        TestCar& car = TiltCar();
        car.m_stateFlags = c.flags;
        for (int i = 0; i < 4; ++i) car.m_wheels[i].surface = c.surfaces[i];
        float roll = 0.0f, pitch = 0.0f;
        // Roll comes first here, while UpdateBodyTilt takes pitch first; swapping them compiles
        // without complaint.
        car.GetSurfaceShakeOffsets(roll, pitch);
        EXPECT_NEAR(roll, c.roll, 1e-6f) << c.flags << " " << c.surfaces[0] << c.surfaces[1] << c.surfaces[2];
        EXPECT_NEAR(pitch, c.pitch, 1e-6f) << c.flags << " " << c.surfaces[0] << c.surfaces[1] << c.surfaces[2];
    }
}

TEST_F(Tilt, ShakeIsDrawnEveryFortyMillisecondsAndNotBelowFiveKmh) {
    TestCar& car = TiltCar();
    car.m_stateFlags = 0x80;
    // The same surface under all four wheels cancels the one-sided offsets, so a change in the two
    // shake states can only come from a new draw.
    for (WheelState& wheel : car.m_wheels) wheel.surface = 8;
    car.m_speedKmh = 120.0f;
    float pitch = 0.0f, roll = 0.0f;
    int draws = 0;
    float last[2] = {car.m_tiltState[6], car.m_tiltState[7]};
    for (int frame = 0; frame < 40; ++frame) {
        car.UpdateBodyTilt(10, pitch, roll);
        if (car.m_tiltState[6] != last[0] || car.m_tiltState[7] != last[1]) ++draws;
        last[0] = car.m_tiltState[6];
        last[1] = car.m_tiltState[7];
    }
    // 400 ms hold ten periods of 40 ms; nine are accepted because the first change need not fall
    // in the first period.
    EXPECT_GE(draws, 9);
    EXPECT_LE(draws, 10) << "one draw per 40 ms over 400 ms";
    // At 120 km/h the one degree range shrinks by 120 / 200 to 0.6 degrees.
    EXPECT_LE(std::fabs(last[0]), kDegree * 120.0f / 200.0f);

    TestCar& slow = TiltCar();
    slow.m_stateFlags = 0x80;
    for (WheelState& wheel : slow.m_wheels) wheel.surface = 8;
    slow.m_speedKmh = 4.0f;
    for (int frame = 0; frame < 10; ++frame) {
        slow.UpdateBodyTilt(33, pitch, roll);
        EXPECT_EQ(slow.m_tiltState[6], 0.0f);
        EXPECT_EQ(slow.m_tiltState[7], 0.0f);
    }
    EXPECT_EQ(pitch, 0.0f);
    EXPECT_EQ(roll, 0.0f) << "a car at rest on flat ground settles at zero";
}

// Below 200 km/h a fresh draw is scaled by the speed over 200 (the ratio
// first), to the float.
TEST_F(Tilt, TheShakeDrawIsScaledByTheSpeedOverTwoHundred) {
    // Five degrees in radians, the range of the one-directional roll draws for flags 0x800 and
    // 0x1000.
    constexpr float kBump = 0.08726647f;
    struct Case {
        std::uint32_t flags;
        float speed;
    };
    const Case cases[] = {{0x80, 30.0f},    {0x80, 90.0f},    {0x80, 150.0f},   {0x80, 190.0f},
                          {0x80, 250.0f},   {0x800, 60.0f},   {0x800, 150.0f},  {0x1000, 90.0f},
                          {0x1000, 170.0f}, {0x1000, -120.0f}};
    // The generator's seed is global, so it is put back at the end to leave the sequence of later
    // tests unchanged. The checks in between are EXPECTs, which do not return early and skip that.
    const std::uint32_t saved = g_randomSeed;
    for (std::uint32_t seed : {1u, 7u, 12345u}) {
        for (const Case& c : cases) {
            TestCar& car = TiltCar();
            car.m_stateFlags = c.flags;
            for (WheelState& wheel : car.m_wheels) wheel.surface = 8;  // all four: no one-sided offset
            car.m_speedKmh = c.speed;
            // The seed is set after the car is made, so that any draw during its construction
            // cannot shift the sequence. The local copy is advanced separately to predict the same
            // numbers.
            g_randomSeed = seed;
            std::uint32_t draws = seed;
            float roll = 0.0f, pitch = 0.0f;
            if (c.flags == 0x80) {
                // Each draw moves the seed on, so the order matters: roll first, then pitch. The
                // other two flags draw once, for roll only, and leave pitch at zero.
                roll = detail::RandomFloatFrom(draws, -kDegree, kDegree);
                pitch = detail::RandomFloatFrom(draws, -kDegree, kDegree);
            } else {
                roll = c.flags == 0x800 ? detail::RandomFloatFrom(draws, -kBump, 0.0f)
                                        : detail::RandomFloatFrom(draws, 0.0f, kBump);
            }
            const float s = std::fabs(c.speed);
            // The speed counts without its sign, so -120 gives 0.6, and 250 is capped at 1. The
            // division comes before the multiplication because the results are compared exactly
            // and another order could round differently.
            const float scale = s < 200.0f ? s / 200.0f : 1.0f;
            float outPitch = 0.0f, outRoll = 0.0f;
            car.UpdateBodyTilt(10, outPitch, outRoll);
            EXPECT_EQ(car.m_tiltState[7], roll * scale) << "roll, seed " << seed << " flags " << c.flags << " at " << c.speed;
            EXPECT_EQ(car.m_tiltState[6], pitch * scale) << "pitch, seed " << seed << " flags " << c.flags << " at " << c.speed;
        }
    }
    g_randomSeed = saved;
}

TEST_F(Tilt, TheSpringRotationIsTheSpringTravelOnTheGroundAttitude) {
    TestCar& car = TiltCar();
    car.m_springPitch = 0.3f;
    car.m_pitch = 0.1f;
    car.m_springRoll = 0.05f;
    car.m_roll = 0.0f;
    zorvex::core::quaternion out;
    // The first switch brings in pitch, the second roll. Pitch is 0.3 - 0.1 = 0.2 about X; the
    // roll travel of 0.05 is left out because its switch is off.
    car.GetSpringRotation(out, true, false);
    zorvex::core::quaternion expected;
    expected.fromAngleAxis(0.2f, zorvex::core::vector3df(1, 0, 0));
    EXPECT_TRUE(out.equals(expected, 1e-6f));
    car.GetSpringRotation(out, false, false);
    EXPECT_TRUE(out.equals(zorvex::core::quaternion()));
    // For a traffic car the leans are used as they are: the ground pitch of 0.1 is still set, yet
    // it is not subtracted from the pitch lean of 0.
    car.traffic = true;
    car.m_pitchLean = 0.0f;
    car.m_rollLean = 0.4f;
    car.GetSpringRotation(out, true, true);
    expected.fromAngleAxis(0.4f, zorvex::core::vector3df(0, 0, 1));
    EXPECT_TRUE(out.equals(expected, 1e-6f)) << "a traffic car shows its leans";
}

} // namespace
