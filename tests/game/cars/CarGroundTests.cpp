// The wheels over a generated floor: placement, ground following, leaving a
// ramp, landing kicks and fall speed limits; the lean offsets; the wheel
// springs and the body attitude.
#include <array>
#include <cmath>
#include <memory>

#include "CarTestSupport.h"

using zorvex::core::vector3df;

namespace {

using cartest::AddQuad;

class Ground : public cartest::FloorKit {
protected:
    // One frame of the wheels' part of the step.
    static void Frame(CarPhysics& car) {
        // The time step has to be set before the collision test, which integrates the fall over
        // it.
        car.SetTimeStep(33);
        car.UpdateWheelLoads(true);
        car.TestCollision(false, false);
    }
};

TEST_F(Ground, AFlatRoadKeepsEveryWheelDown) {
    phystest::TestMesh floor;
    AddQuad(floor, -20, -20, 20, 20, 0.0f, "grass");
    SetFloor(floor);
    // The car is placed half a metre above the floor, yet its wheels must be down from the first
    // frame on, so a small gap is closed at once and does not count as a jump.
    CarPhysics& car = PlaceCar(vector3df(0, 0.5f, 0));
    for (int i = 0; i < 30; ++i) {
        Frame(car);
        for (int w = 0; w < 4; ++w) {
            EXPECT_TRUE(car.GetWheel(w).onGround) << i;
            EXPECT_NEAR(car.GetWheel(w).contact.Y, 0.0f, 1e-4f);
            EXPECT_EQ(car.GetWheel(w).surface, 2) << "grass";
        }
        // Bit 0x10000 stands for the front axle off the ground and 0x20000 for the rear one; the
        // mask 0x30000 tests both together.
        EXPECT_EQ(car.GetStateFlags() & 0x30000, 0u);
        EXPECT_EQ(car.m_airHeight, 0.0f);
    }
    // Wheel i stands under inner corner i, mirrored in x and z.
    EXPECT_NEAR(car.GetWheel(0).contact.X, -0.95f, 1e-4f);
    EXPECT_NEAR(car.GetWheel(0).contact.Z, -1.3f, 1e-4f);
    EXPECT_NEAR(car.GetWheel(3).contact.X, 0.95f, 1e-4f);
    EXPECT_NEAR(car.GetWheel(3).contact.Z, 1.3f, 1e-4f);
}

TEST_F(Ground, AStepUnderOneCornerLiftsOnlyItsWheel) {
    phystest::TestMesh floor;
    // The inner corners lie at 0.95 to the side and 1.3 along the car. Only the corner at (0.95,
    // 1.3) falls inside this patch; the other three have a negative x or z and stay over the plain
    // floor.
    AddQuad(floor, 0.5f, 0.8f, 2.0f, 2.0f, 0.1f, "asphalt");  // under inner corner 0 (+X, front)
    AddQuad(floor, -20, -20, 20, 20, 0.0f, "asphalt");
    SetFloor(floor);
    CarPhysics& car = PlaceCar(vector3df(0, 0, 0));
    Frame(car);
    EXPECT_NEAR(car.GetWheel(0).contact.Y, 0.1f, 1e-4f);
    for (int w = 1; w < 4; ++w) EXPECT_NEAR(car.GetWheel(w).contact.Y, 0.0f, 1e-4f) << w;
    EXPECT_EQ(car.GetStateFlags() & 0x30000, 0u);
}

TEST_F(Ground, LeavingARampLiftsTheFrontThenTheWholeCar) {
    phystest::TestMesh floor;
    AddQuad(floor, -20, -20, 20, 0, 0.0f, "asphalt");
    SetFloor(floor);
    // The floor ends at z = 0 and the axles sit 1.3 either side of the car. At -1.5 they are at
    // -0.2 and -2.8, both over the road. At 0.5 the front is at 1.8, past the edge, and the rear
    // at -0.8 is still on it. At 3.0 both are past it, at 4.3 and 1.7.
    CarPhysics& car = PlaceCar(vector3df(0, 0, -1.5f));
    Frame(car);
    EXPECT_EQ(car.GetStateFlags() & 0x30000, 0u);
    car.SetPosition(vector3df(0, 0, 0.5f));
    Frame(car);
    EXPECT_EQ(car.GetStateFlags() & (0x10000 | 0x20000 | 0x800000 | 0x1000000), 0x10000u);
    EXPECT_FALSE(car.GetWheel(0).onGround);
    // Surface 11 marks a wheel with no ground under it, and UpdateSurfaces gives such a wheel no
    // grip.
    EXPECT_EQ(car.GetWheel(0).surface, 11);
    EXPECT_TRUE(car.GetWheel(2).onGround);
    car.SetPosition(vector3df(0, 0, 3.0f));
    Frame(car);
    // With both axles off, 0x800000 joins the two axle bits. The mask also holds 0x1000000, which
    // must stay clear in both stages.
    EXPECT_EQ(car.GetStateFlags() & (0x10000 | 0x20000 | 0x800000 | 0x1000000), 0x10000u | 0x20000u | 0x800000u);
    EXPECT_FLOAT_EQ(car.m_axleFallSpeed[1], car.m_axleFallSpeed[0] - 2.0f);
    EXPECT_NE(car.m_airHeight, 0.0f);
}

TEST_F(Ground, LandingAfterMoreThanHalfASecondKicksTheSprings) {
    phystest::TestMesh floor;
    AddQuad(floor, -20, -20, 20, 20, 0.0f, "asphalt");
    SetFloor(floor);
    // The limit is exclusive: 500 ms in the air lands softly, 501 ms kicks the springs.
    for (int airTime : {500, 501}) {
        CarPhysics& car = PlaceCar(vector3df(0, 0, 0));
        // The wheels are marked as off the ground over a floor that is there, so the next frame
        // finds ground again and reads as a landing after the air time set here.
        for (WheelState& wheel : car.m_wheels) wheel.onGround = false;
        car.m_airTime = airTime;
        Frame(car);
        const bool kicked = airTime > 500;
        for (int w = 0; w < 4; ++w) {
            EXPECT_TRUE(car.GetWheel(w).onGround);
            // The kick of -0.3 is the largest downward speed a spring accepts, and the position it
            // leads to in the same frame stays inside the spring's own limit of 0.1.
            EXPECT_EQ(car.GetWheel(w).spring.velocity, kicked ? -0.3f : 0.0f) << airTime;
            EXPECT_FLOAT_EQ(car.GetWheel(w).spring.position, kicked ? -0.06f : 0.0f) << airTime;
        }
        EXPECT_EQ(car.m_landingTimer, kicked ? 2000 : 0);
    }
}

TEST_F(Ground, SlowCarsLandWithAtMostTenMetresPerSecond) {
    phystest::TestMesh floor;
    AddQuad(floor, -20, -20, 20, 20, 0.0f, "asphalt");
    SetFloor(floor);
    // The forward speed counts by its size, so -9 m/s is slow too. At 20 m/s the 10 m/s limit does
    // not apply, and the fall is bound only by the 1 m left to the floor: 1 / 0.033 is about 30.3
    // m/s.
    const struct {
        float forward, expected;
    } cases[] = {{5.0f, 10.0f}, {-9.0f, 10.0f}, {20.0f, 1.0f / 0.033f}};
    for (const auto& c : cases) {
        CarPhysics& car = PlaceCar(vector3df(0, 0, 0));
        car.m_localVelocity.Z = c.forward;
        // The front wheels hang 1 m over the floor with a fall speed of 100. In 33 ms that would
        // carry them 3.3 m, well through the road, so the speed has to be cut back in this frame.
        car.m_wheels[0].contact.Y = car.m_wheels[1].contact.Y = 1.0f;
        car.m_axleFallSpeed[0] = 100.0f;
        car.SetTimeStep(33);
        car.TestCollision(false, false);
        EXPECT_NEAR(car.m_axleFallSpeed[0], c.expected, 1e-3f) << c.forward;
        EXPECT_NEAR(car.GetWheel(0).spring.velocity, 0.3f * (c.expected > 0 ? -1.0f : 1.0f), 1e-6f)
            << "a hard landing knocks the springs";
    }
}

// The fall is integrated over the frame time held to 30..50 ms.
TEST_F(Ground, TheFallCountsFramesAsThirtyToFiftyMilliseconds) {
    phystest::TestMesh floor;
    AddQuad(floor, -20, -20, 20, 0, 0.0f, "asphalt");
    SetFloor(floor);
    const struct {
        int ms, as;
    } cases[] = {{10, 30}, {100, 50}, {40, 40}};
    for (const auto& c : cases) {
        float speeds[2];
        const int frames[2] = {c.ms, c.as};
        for (int k = 0; k < 2; ++k) {
            // Two new cars run the same frame, one with the odd frame time and one with the time
            // it should count as. They start over the road and are then moved past the edge, so
            // the fall begins in this frame. The speeds must match exactly, since both should go
            // through the same arithmetic.
            CarPhysics& car = PlaceCar(vector3df(0, 0, -1.5f));
            car.SetPosition(vector3df(0, 0, 10.0f));  // past the edge
            car.SetTimeStep(frames[k]);
            car.UpdateWheelLoads(true);
            car.TestCollision(false, false);
            ASSERT_FALSE(car.GetWheel(0).onGround);
            speeds[k] = car.m_axleFallSpeed[0];
        }
        // Without this check two cars that had not begun to fall would also match.
        EXPECT_NE(speeds[0], 0.0f);
        EXPECT_EQ(speeds[0], speeds[1]) << c.ms << " ms as " << c.as;
    }
}

// On one spot of track 0 a rolled car of the local human lands at no more
// than 1 m/s; elsewhere, upright, or on another track the usual limit holds.
TEST_F(Ground, ARolledLocalCarOnTheSlowSpotLandsAtOneMetrePerSecond) {
    phystest::TestMesh floor;
    AddQuad(floor, 2300, 500, 2400, 650, -12.0f, "asphalt");
    SetFloor(floor);
    // A limit of 0 stands for the usual landing. The first two rows show that the side of the roll
    // does not matter; each later row changes one condition and loses the slow landing. A roll of
    // 0.08 is too little, and x = 2390 is off the spot although the floor still reaches there.
    const struct {
        int track;
        bool local;
        float roll, x, limit;
    } cases[] = {{0, true, 0.1f, 2360, 1.0f},   {0, true, -0.1f, 2360, 1.0f}, {0, true, 0.08f, 2360, 0.0f},
                 {1, true, 0.1f, 2360, 0.0f},   {0, false, 0.1f, 2360, 0.0f}, {0, true, 0.1f, 2390, 0.0f}};
    for (const auto& c : cases) {
        kit.game().SetSelectedTrack(c.track);
        CarPhysics& car = PlaceCar(vector3df(c.x, -12.0f, 578.0f));
        car.m_isLocalHuman = c.local;
        car.m_roll = c.roll;
        // At 20 m/s the limit for slow cars stays out of the way, so the usual result is 1 m in 33
        // ms, about 30.3 m/s.
        car.m_localVelocity.Z = 20.0f;
        car.m_wheels[0].contact.Y = car.m_wheels[1].contact.Y = -11.0f;
        car.m_axleFallSpeed[0] = 100.0f;
        car.SetTimeStep(33);
        car.TestCollision(false, false);
        const float expected = c.limit > 0.0f ? c.limit : 1.0f / 0.033f;
        EXPECT_NEAR(car.m_axleFallSpeed[0], expected, 1e-3f)
            << "track " << c.track << " local " << c.local << " roll " << c.roll << " x " << c.x;
    }
    // The selected track belongs to the shared game object, so it is put back to 0 after the last
    // case.
    kit.game().SetSelectedTrack(0);
}

TEST_F(Ground, LeansStayWithinTwoAndThreeDegrees) {
    CarPhysics& car = Build(0);
    car.SetTimeStep(33);
    car.m_inputFlags = INPUT_THROTTLE;
    car.m_rearAxleForce = vector3df(0, 0, 1.0f);
    // 300 frames of 33 ms are nearly 10 s, enough to reach the limit of 2 degrees, 0.0349 rad.
    for (int i = 0; i < 300; ++i) car.UpdateBodyPitchLean();
    EXPECT_FLOAT_EQ(car.m_pitchLean, 0.034906585f);
    car.m_inputFlags = INPUT_BRAKE;
    car.m_rearAxleForce = vector3df(0, 0, -1.0f);
    for (int i = 0; i < 300; ++i) car.UpdateBodyPitchLean();
    EXPECT_FLOAT_EQ(car.m_pitchLean, -0.034906585f);
    car.m_inputFlags = 0;
    // Without throttle or brake the lean returns at a fixed 0.01 degrees per ms. One frame gives
    // back about 0.00576 rad, from -0.0349 to about -0.0291.
    car.UpdateBodyPitchLean();
    EXPECT_NEAR(car.m_pitchLean, -0.034906585f + 0.00017453294f * 33, 1e-6f) << "eases back";

    // The roll lean goes against the sign of its target. The second target starts from the
    // opposite limit, so the lean crosses its whole range, and the bound of 3 degrees is checked
    // in each frame on the way, not just at the end.
    for (float target : {5000.0f, -5000.0f}) {
        car.m_bodyRollTarget = target;
        for (int i = 0; i < 300; ++i) {
            car.UpdateBodyRollLean();
            EXPECT_LE(std::fabs(car.m_rollLean), 0.05235988f);
        }
        EXPECT_FLOAT_EQ(car.m_rollLean, target > 0 ? -0.05235988f : 0.05235988f);
    }
    // A target this small has to let the lean settle at exactly 0, not swing around it.
    car.m_bodyRollTarget = 0.5f;
    for (int i = 0; i < 300; ++i) car.UpdateBodyRollLean();
    EXPECT_EQ(car.m_rollLean, 0.0f);
}

// The dynamics find out through the virtual IsTrafficCar whether a car is traffic, so the override
// is needed besides the traffic source given to the constructor.
struct TrafficDynamics : CarPhysics {
    TrafficDynamics() : CarPhysics(0, 1, CarPhysics::kSourceTraffic, 0) {}
    bool IsTrafficCar() override { return true; }
};

TEST_F(Ground, SpringsTakeKnocksOnlyOnRaceCars) {
    WheelSpring spring;
    spring.SetVelocity(0.5f);
    EXPECT_EQ(spring.velocity, 0.3f);
    spring.SetPosition(-1.0f);
    EXPECT_EQ(spring.position, -0.1f);
    // AddVelocity does not cut the sum itself: 0.3 + 0.4 stands at 0.7 until IntegrateBump brings
    // it back to 0.3. SetVelocity and SetPosition cut at once, to 0.3 and 0.1.
    spring.AddVelocity(0.4f);
    spring.IntegrateBump(0.0f);
    EXPECT_EQ(spring.velocity, 0.3f) << "cut at the next bump step";

    CarPhysics& race = Build(0);
    TrafficDynamics traffic;
    // Both cars get the same inputs, so the difference comes from IsTrafficCar alone. The cast
    // only gives the list one element type; the virtual call still reaches the traffic car.
    for (CarPhysics* car : {&race, static_cast<CarPhysics*>(&traffic)}) {
        car->SetTimeStep(33);
        car->m_inputFlags = INPUT_THROTTLE;
        car->m_rearAxleForce = vector3df(0, 0, -1.0f);
        car->m_wheels[2].spring.heave = 0.01f;
        car->UpdateBodyAttitude();
    }
    EXPECT_FLOAT_EQ(race.GetWheel(2).spring.velocity, -0.1f) << "braking force: the rear dips";
    EXPECT_FLOAT_EQ(race.GetWheel(0).spring.velocity, 0.1f);
    for (int w = 0; w < 4; ++w) {
        EXPECT_EQ(traffic.GetWheel(w).spring.velocity, 0.0f);
        // The heave set beforehand must come through unchanged, which shows that the attitude
        // update leaves a traffic car's springs alone instead of clearing them.
        EXPECT_EQ(traffic.GetWheel(w).spring.heave, w == 2 ? 0.01f : 0.0f);
    }

    CarPhysics& display = Build(0);
    display.m_menuFlags = 1;
    display.m_springRoll = 0.5f;
    // One raised wheel makes the contacts uneven. The body roll is still worked out for a display
    // car, but its spring roll is not integrated.
    display.m_wheels[1].contact.Y = 0.2f;
    display.SetTimeStep(33);
    display.UpdateBodyAttitude();
    EXPECT_EQ(display.m_springRoll, 0.5f) << "a display car keeps its roll";
    EXPECT_NE(display.m_roll, 0.0f);
}

} // namespace
