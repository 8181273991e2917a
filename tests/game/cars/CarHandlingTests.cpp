// Steering and turns; wheel loads, surfaces, the front traction limit and
// the resistances.
#include <cmath>

#include "CarTestSupport.h"
#include "cars/CarMath.h"

using cartest::CarKit;
using zorvex::core::vector3df;

namespace {

class Handling : public CarKit {
protected:
    void SetUp() override {
        // Row 1 gets a known wheelbase, which the turning tests use in their expected values. It
        // is written before Start() so that the cars built later read it.
        cars[1].words[3] = testsupport::FixedWord(2.5);  // wheelbase
        Start();
    }
    // Gives a car that already has a 33 ms time step, since these tests call single parts of the
    // step and nothing else would set one.
    CarPhysics& Ready(int row = 0) {
        CarPhysics& car = Build(row);
        car.SetTimeStep(33);
        return car;
    }
};

TEST_F(Handling, TheYawRateIsTheSpeedOverTheTurningRadius) {
    CarPhysics& car = Ready(1);
    car.m_speedKmh = 36.0f;
    car.SetSteerAngle(0.1f);
    // 36 km/h is 10 m/s, and a wheelbase of 2.5 m at 0.1 rad turns on a radius of 2.5 / sin(0.1),
    // about 25.04 m. That makes 10 / 25.04 = 0.3993 rad/s.
    const float expected = 10.0f / (2.5f / std::sin(0.1f));
    car.TurnDynamic();
    EXPECT_NEAR(car.GetYawRate(), expected, 1e-4f);
    EXPECT_NEAR(expected, 0.3993f, 1e-4f);
    EXPECT_GT(car.m_bodyRollTarget, 0.0f);
    // Both turns give the same yaw rate; the kinematic one also leaves no sideways speed.
    car.TurnKinematic();
    EXPECT_NEAR(car.GetYawRate(), expected, 1e-4f);
    EXPECT_EQ(car.GetLocalVelocity().X, 0.0f);

    car.m_speedKmh = 100.0f;
    // With the wheels straight the sine is 0 and the radius would be a division by zero, so this
    // case must end in no yaw and no drift, even at 100 km/h.
    car.SetSteerAngle(0.0f);
    car.TurnDynamic();
    EXPECT_EQ(car.GetYawRate(), 0.0f);
    EXPECT_EQ(car.GetLocalVelocity().X, 0.0f);
}

// Above 30 km/h the turn also gives the sideways drift of a point on the arc
// over the frame, and the body leans by the lateral load gain (0.4 when the
// car gives none).
TEST_F(Handling, TheDynamicTurnDriftsSidewaysAlongTheArcAndLeansTheBody) {
    // Only a gain above 0 counts. Both 0 and -1 fall back to 0.4, so a negative gain cannot turn
    // the lean round.
    for (float gain : {0.7f, 0.0f, -1.0f}) {
        CarPhysics& car = Ready(1);
        car.SetParam(carparam::LatLoadGain, gain);
        car.m_speedKmh = 72.0f;
        // Old values are put in on purpose: the turn must replace the sideways speed instead of
        // adding to it, and must clear the yaw step.
        car.m_localVelocity.X = 3.0f;
        car.m_yawStep = 0.2f;
        car.SetSteerAngle(-0.15f);
        car.TurnDynamic();
        // 72 km/h is 20 m/s, and the negative steer angle makes the radius about -16.73 m. The yaw
        // rate is then about -1.2 rad/s and b about -0.38, so the roll target is about -1332 with
        // a gain of 0.7 and about -761 with the fallback. The sign of the steering carries through
        // radius, yaw and lean.
        const float radius = 2.5f / std::sin(-0.15f);
        const float b = 20.0f / (carmath::kPi * radius);
        EXPECT_NEAR(car.GetYawRate(), 20.0f / radius, 1e-5f);
        EXPECT_NEAR(car.GetLocalVelocity().X, -(radius / 2 / std::cos(carmath::kPi * b * 0.033f) - radius / 2), 1e-5f);
        EXPECT_NEAR(car.m_bodyRollTarget, 5000.0f * b * (gain > 0.0f ? gain : 0.4f), 1e-2f) << gain;
        EXPECT_EQ(car.m_yawStep, 0.0f);
    }
}

TEST_F(Handling, FrontWheelsInTheAirDoNotTurnTheCar) {
    CarPhysics& car = Ready(1);
    car.m_speedKmh = 60.0f;
    // The bit for the front axle off the ground has to be set before steering, because
    // SetSteerAngle itself then turns the requested 0.3 into 0.
    car.m_stateFlags |= 0x10000;
    car.SetSteerAngle(0.3f);
    EXPECT_EQ(car.GetSteerAngle(), 0.0f);
    for (void (CarPhysics::*turn)() : {&CarPhysics::TurnDynamic, &CarPhysics::TurnKinematic}) {
        // The yaw rate is set again before each of the two turns, so a turn that merely returned
        // early would leave 1 and fail.
        car.SetYawRate(1.0f);
        (car.*turn)();
        EXPECT_EQ(car.GetYawRate(), 0.0f);
    }
    EXPECT_EQ(car.GetSteerRatio(), 0.0f) << "not the local player's car";
}

TEST_F(Handling, OilUnderThreeWheelsSetsTheOilBitAndFewerClearTheLatch) {
    CarPhysics& car = Ready();
    const struct {
        int surfaces[4];
        bool oil;
        // The bits expected in addition to those that must survive. Surface 12 sets 0x2000 only
        // from three wheels on: two oily wheels beside two on asphalt leave just the asphalt bit
        // 0x4.
        std::uint32_t bits;
    } cases[] = {{{12, 12, 12, 0}, true, 0x2000 | 0x4},
                 {{12, 12, 0, 0}, false, 0x4},
                 {{6, 6, 2, 13}, false, 0x800 | 0x1000 | 0x20 | 0x4000 | 0x200},
                 {{10, 11, 11, 11}, false, 0x400 | 0x4000 | 0x200}};
    for (const auto& c : cases) {
        car.m_oilSpinLatch = true;
        // The flags start with the whole surface range 0x7FFC set, so bits left from the last
        // frame would show. 0x8000 and the two lowest bits lie outside that range and must be
        // kept.
        car.m_stateFlags = 0x8000 | 0x3 | 0x7FFC;
        for (int i = 0; i < 4; ++i) car.m_wheels[i].surface = c.surfaces[i];
        car.UpdateSurfaces();
        EXPECT_EQ(car.GetStateFlags(), 0x8000u | 0x3u | c.bits) << c.surfaces[0];
        EXPECT_EQ(car.m_oilSpinLatch, c.oil);
    }
    // Grass under the front wheels: their grip times the grass factor.
    for (int i = 0; i < 4; ++i) car.m_wheels[i].surface = i < 2 ? 2 : 11;
    car.UpdateSurfaces();
    // The grip is 1.05 * 0.7 = 0.735. In the drag, each wheel has a quarter share: two on grass at
    // 3.0 give 0.25 * 2 * 3.0 = 1.5, and the two without ground add nothing.
    EXPECT_NEAR(car.m_frontGrip, 1.05f * 0.7f, 1e-4f);
    EXPECT_EQ(car.m_rearGrip, 0.0f) << "wheels without ground give no grip";
    EXPECT_NEAR(car.m_surfaceDrag, 0.25f * 2 * 3.0f, 1e-4f);
}

TEST_F(Handling, TheFrontAxleIsLimitedOnlyBelowItsGrip) {
    const struct {
        float grip;
        bool limited;
    } cases[] = {{1.0f, false}, {0.999f, true}, {2.0f, false}};
    for (const auto& c : cases) {
        CarPhysics& car = Ready();
        for (WheelState& wheel : car.m_wheels) wheel.surface = 0;
        // The axle force is made equal to the axle's weight, so the force asks for a grip of
        // exactly 1. A grip of 1 is then just enough, and 0.999 is just too little.
        const float axleWeight = (car.m_wheelLoad[0] + car.m_wheelLoad[1]) * 9.80665f;
        car.m_frontAxleForce = vector3df(0.0f, 0.0f, axleWeight);
        car.m_frontGrip = c.grip;
        car.ApplyTractionLimit();
        EXPECT_EQ((car.GetStateFlags() & 0x1) != 0, c.limited) << c.grip;
        if (c.limited) {
            // The factor is the plain curve entry, the root of 0.95 or about 0.975, without
            // blending towards the next entry. Falling a little short at 0.999 thus costs 2.5
            // percent of the force at once, and the slip is that lost share.
            const float t = std::pow(0.95f, 0.5f);  // entry 19 of the asphalt curve
            EXPECT_NEAR(car.m_frontAxleForce.Z, axleWeight * t, 1e-2f);
            EXPECT_NEAR(car.m_frontSlip, 1.0f - t, 1e-5f);
            EXPECT_NE(car.GetStateFlags() & 0x2, 0u) << "skidding";
        } else {
            EXPECT_EQ(car.m_frontAxleForce.Z, axleWeight);
            EXPECT_EQ(car.m_frontSlip, 0.0f);
        }
    }
}

TEST_F(Handling, LoadsShiftAwayFromTheSideTheCarAcceleratesTowards) {
    CarPhysics& car = Ready();
    car.UpdateWheelLoads(false);
    // The load on one axle comes from the moment of the other: the rear moment over the wheelbase
    // gives the front axle, and half of it each front wheel. No forces act yet, so these are the
    // resting loads the later checks compare with.
    const float front = car.m_invWheelbase * car.m_rearAxleMoment / 2;
    const float rear = car.m_invWheelbase * car.m_frontAxleMoment / 2;
    EXPECT_FLOAT_EQ(car.GetWheelLoad(0), front);
    EXPECT_FLOAT_EQ(car.GetWheelLoad(1), front);
    EXPECT_FLOAT_EQ(car.GetWheelLoad(3), rear);
    EXPECT_NEAR(car.m_frontGravity.Y + car.m_rearGravity.Y, -9.80665f * 1400.0f, 0.1f);

    // A force towards +X takes load off wheels 0 and 2 and puts it on wheels 1 and 3, front and
    // rear alike.
    car.m_frontAxleForce = vector3df(3.0f, 0.0f, 0.0f);
    car.UpdateWheelLoads(false);
    EXPECT_LT(car.GetWheelLoad(0), front);
    EXPECT_LT(car.GetWheelLoad(2), rear);
    EXPECT_GT(car.GetWheelLoad(1), front);
    EXPECT_GT(car.GetWheelLoad(3), rear);

    car.m_frontAxleForce = vector3df(0.0f, 0.0f, 3.0f);
    car.UpdateWheelLoads(false);
    EXPECT_LT(car.GetWheelLoad(0), front) << "accelerating loads the rear";
    EXPECT_GT(car.GetWheelLoad(2), rear);
}

// The weight leans with the body's pitch and roll and is shared out by the
// front weight share; the local player's car falls harder with both axles
// off the ground; the downforce grows with the square of the forward speed;
// reversing turns the longitudinal load shift round.
TEST_F(Handling, WeightSlopeAndDownforceAreSharedOverTheAxles) {
    const struct {
        int controllerType;  // 0: the local human's car
        bool airborne, gravityOnly, reverse;
        // The factor 1.6 needs both the local human's car and both axles off the ground. It also
        // applies in the gravity-only pass.
        float weightFactor;
    } cases[] = {{1, false, false, false, 1.0f}, {0, true, false, false, 1.6f}, {1, true, false, false, 1.0f},
                 {0, true, true, false, 1.6f},   {1, false, true, false, 1.0f}, {1, false, false, true, 1.0f}};
    for (const auto& c : cases) {
        CarPhysics& car = Build(0, c.controllerType);
        car.SetTimeStep(33);
        car.m_isLocalHuman = c.controllerType == 0;
        car.SetParam(carparam::FrontDownforce, 0.5f);
        car.SetParam(carparam::RearDownforce, 0.75f);
        if (c.airborne) car.m_stateFlags |= 0x800000;
        if (c.reverse) car.m_inputFlags |= INPUT_REVERSE;
        car.m_pitch = 0.1f;
        car.m_roll = 0.05f;
        car.m_localVelocity = vector3df(0, 0, 30.0f);
        car.m_frontAxleForce = vector3df(0, 0, 2.0f);
        car.m_rearAxleForce = vector3df(0, 0, 1.0f);
        car.UpdateWheelLoads(c.gravityOnly);
        const float mass = car.Param(carparam::Mass);
        const float share = car.Param(carparam::FrontWeightShare);
        vector3df g(0, -9.80665f * mass * c.weightFactor, 0);
        // The factor changes only the vertical part; the slope parts in X and Z use the plain
        // mass. The gravity-only pass has no slope parts at all.
        if (!c.gravityOnly) g = vector3df(std::sin(0.05f) * mass * std::cos(0.1f), g.Y, std::sin(0.1f) * mass * 9.80665f);
        // At 30 m/s the square is 900, so a factor of 0.5 presses the front axle down with about
        // 4413 N and 0.75 the rear with about 6620 N. Both are taken off the negative Y values
        // below.
        const float front = c.gravityOnly ? 0.0f : 9.80665f * 900.0f * 0.5f;
        const float rear = c.gravityOnly ? 0.0f : 9.80665f * 900.0f * 0.75f;
        const char* what = c.gravityOnly ? "gravity only" : c.reverse ? "reversing" : "full";
        EXPECT_NEAR(car.m_frontGravity.X, g.X * share, 1e-2f) << what << " " << c.controllerType;
        EXPECT_NEAR(car.m_frontGravity.Y, g.Y * share - front, 1e-1f) << what << " " << c.controllerType;
        EXPECT_NEAR(car.m_frontGravity.Z, g.Z * share, 1e-2f) << what;
        EXPECT_NEAR(car.m_rearGravity.Y, g.Y * (1.0f - share) - rear, 1e-1f) << what << " " << c.controllerType;
        EXPECT_NEAR(car.m_rearGravity.Z, g.Z * (1.0f - share), 1e-2f) << what;
        // The fields checked from here on belong to the full pass.
        if (c.gravityOnly) continue;
        // The stored downforce leaves out the 9.80665 and sits in the Z component: 900 * (0.5 +
        // 0.75) = 1125.
        EXPECT_EQ(car.m_downforce, vector3df(0, 0, 900.0f * 1.25f));
        EXPECT_NEAR(car.m_rollCos, std::cos(0.05f), 1e-6f);
        // The two axle forces add up to 2 + 1 = 3. In reverse the shift keeps its size and changes
        // its sign.
        const float shift = mass * 3.0f / 9.80665f * car.Param(carparam::LongLoadGain);
        EXPECT_NEAR(car.m_longLoadShift, c.reverse ? -shift : shift, 1e-2f) << what;
    }
}

TEST_F(Handling, SlipstreamGrowsCloserBehindAndIsCapped) {
    CarPhysics& follower = Ready();
    // The gain is 0.9 * (1 - d * d / 900), with d the distance: 0.8 at 10 m and about 0.006 at
    // 29.9 m. The other rows mark the edges: the follower needs 100 km/h, 30 m is already too far,
    // 5 m to the side is outside the stream, and the height limit lies between 3.9 and 4.1 m.
    const struct {
        float distance, side, speed, expected, height = 0.0f;
    } cases[] = {{29.9f, 0, 100, 0.9f * (1 - 29.9f * 29.9f / 900)},
                 {10.0f, 0, 100, 0.8f},
                 {10.0f, 0, 99, 0.0f},
                 {30.0f, 0, 150, 0.0f},
                 {10.0f, 5.0f, 150, 0.0f},
                 {10.0f, 0, 150, 0.8f, 3.9f},
                 {10.0f, 0, 150, 0.0f, 4.1f}};
    for (const auto& c : cases) {
        CarPhysics& leader = Ready();
        leader.SetPosition(vector3df(c.side, c.height, c.distance));
        leader.m_speedKmh = 120;
        follower.m_speedKmh = c.speed;
        // UpdateSlipstream adds to the value for each leader it is given, so it is cleared before
        // a new case.
        follower.m_slipstream = 0;
        follower.UpdateSlipstream(leader);
        EXPECT_NEAR(follower.m_slipstream, c.expected, 1e-4f) << c.distance;
    }
    CarPhysics& second = Ready();
    second.SetPosition(vector3df(0, 0, 10));
    second.m_speedKmh = 120;
    follower.m_slipstream = 0;
    follower.m_speedKmh = 120;
    CarPhysics& first = Ready();
    first.SetPosition(vector3df(0, 0, 10));
    first.m_speedKmh = 120;
    // Each leader alone would give 0.8 at this distance. The sum of 1.6 is held to 0.9.
    follower.UpdateSlipstream(first);
    follower.UpdateSlipstream(second);
    EXPECT_FLOAT_EQ(follower.m_slipstream, 0.9f);
}

TEST_F(Handling, TheLandingFrameReportsTheAirTime) {
    CarPhysics& car = Ready();
    car.m_stateFlags |= 0x800000;
    car.UpdateResistances();
    // Two frames of 33 ms with both axles off the ground make the 66 ms.
    car.UpdateResistances();
    EXPECT_EQ(car.GetAirborneTime(), 66);
    EXPECT_EQ(car.GetStateFlags() & 0x100000, 0u);
    // With the bit cleared, the next call is the landing: it moves the air time to m_lastAirTime,
    // starts the count at 0 again and sets 0x100000, which the call after it takes away.
    car.m_stateFlags &= ~0x800000u;
    car.UpdateResistances();
    EXPECT_NE(car.GetStateFlags() & 0x100000, 0u);
    EXPECT_EQ(car.m_lastAirTime, 66);
    EXPECT_EQ(car.GetAirborneTime(), 0);
    car.UpdateResistances();
    EXPECT_EQ(car.GetStateFlags() & 0x100000, 0u) << "one frame only";
}

TEST_F(Handling, ResistancesOpposeTheMotion) {
    CarPhysics& car = Ready();
    car.m_localVelocity = vector3df(-2.0f, 0.0f, 20.0f);
    car.m_wheels[0].surface = 2;
    car.m_wheels[1].surface = 0;
    // The surfaces have to be turned into drag first, because the resistances work from the
    // result.
    car.UpdateSurfaces();
    car.UpdateResistances();
    const float drag = car.Param(carparam::AirDrag);
    // The air drag grows with the square of the speed but keeps its sign: 20 gives 400 and -2
    // gives -4. A plain square would lose the direction of the sideways part.
    EXPECT_FLOAT_EQ(car.m_airDrag.Z, 400.0f * drag);
    EXPECT_FLOAT_EQ(car.m_airDrag.X, -4.0f * drag);
    EXPECT_FLOAT_EQ(car.m_rearRollForce.Z, 20.0f * 12.0f * 0.5f);
    EXPECT_GT(car.m_frontTrackForce.X, 0.0f) << "pulled towards the draggier side";
    EXPECT_EQ(car.m_rearTrackForce.X, 0.0f);

    // The front rolling drag follows the steered wheels; a slipstream takes
    // its share off the air drag.
    car.SetSteerAngle(0.2f);
    car.m_slipstream = 0.25f;
    car.UpdateResistances();
    // 120 in total, turned by the steer angle of 0.2 rad into about -23.8 sideways and 117.6 along
    // the car. The slipstream of 0.25 leaves three quarters of the air drag and does not touch the
    // rolling drag.
    const float b = 20.0f * 12.0f * 0.5f;
    EXPECT_FLOAT_EQ(car.m_frontRollForce.X, -std::sin(0.2f) * b);
    EXPECT_FLOAT_EQ(car.m_frontRollForce.Z, std::cos(0.2f) * b);
    EXPECT_FLOAT_EQ(car.m_airDrag.Z, 400.0f * drag * 0.75f);
}

} // namespace
