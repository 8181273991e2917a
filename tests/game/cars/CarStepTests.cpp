// The car step over a generated floor: the step variants, the handbrake
// drift entry, the standstill guards, and the contact stage's yaw limit,
// speed sign, moving floor, stuck timer and remote-car height (crash slots
// and walls: CarWallTests.cpp, on the test track).
#include <cmath>

#include "CarTestSupport.h"

using zorvex::core::vector3df;

namespace {

// Reaches the physic object's floor transforms.
struct FloorTransforms : CarPhysics {
    static constexpr auto aux = &FloorTransforms::m_auxTransform;
    static constexpr auto current = &FloorTransforms::m_collisionTransform;
};

class Stepping : public cartest::FloorKit {
protected:
    void SetUp() override {
        cartest::FloorKit::SetUp();
        phystest::TestMesh floor;
        cartest::AddQuad(floor, -1000, -1000, 1000, 1000, 0.0f, "asphalt");
        SetFloor(floor);
    }
    CarPhysics& Car(int controllerType = 1) { return PlaceCar(vector3df(0, 0, 0), controllerType); }
};

TEST_F(Stepping, AZeroFrameTimeOnlyStoresTheLocalHumanFlag) {
    for (bool traffic : {false, true}) {
        CarPhysics& car = Car(0);
        car.SetTimeStep(33);
        car.m_gear = -1;
        car.m_speedKmh = 80.0f;
        car.m_brake = 50.0f;
        car.m_stateFlags = 0x2000;
        car.m_contactEvents = 0x1000;
        car.m_respawnTimer = 1.0f;
        car.m_localVelocity = vector3df(1, 0, 20);
        const vector3df position = car.GetPosition();
        if (traffic) car.StepTraffic(0, true);
        else car.Step(0, true);
        EXPECT_TRUE(car.m_isLocalHuman);
        EXPECT_EQ(car.m_gear, -1);
        EXPECT_EQ(car.m_stateFlags, 0x2000u);
        EXPECT_EQ(car.m_contactEvents, 0x1000u);
        EXPECT_EQ(car.m_frameTimeMs, 33);
        EXPECT_EQ(car.m_respawnTimer, 1.0f);
        EXPECT_EQ(car.m_respawnFrames, 0);
        EXPECT_EQ(car.GetLocalVelocity(), vector3df(1, 0, 20));
        EXPECT_EQ(car.GetPosition(), position);
    }
}

TEST_F(Stepping, TheHandbrakeDriftStartsAboveFiftyWithEnoughSteeringOrOnOil) {
    const struct {
        float speed, brake;
        bool oil;
        int controllerType;
        bool local;
        bool drift;
    } cases[] = {
        {50.0f, 0.0f, true, 0, true, false},   {51.0f, 0.0f, true, 0, true, true},
        {51.0f, 100.0f, false, 0, true, false},  // no steering: ratio 0
        {51.0f, 0.0f, true, 1, true, false},   {51.0f, 0.0f, true, 0, false, false},
        {51.0f, 0.0f, false, 0, true, false},
    };
    for (const auto& c : cases) {
        CarPhysics& car = Car(c.controllerType);
        car.m_speedKmh = c.speed;
        car.m_localVelocity = vector3df(0, 0, c.speed / 3.6f);
        car.m_brake = c.brake;
        if (c.oil) car.m_stateFlags |= 0x2000;
        car.m_driftTime = 400;
        car.SetSteerAngle(0.1f);
        car.Step(33, c.local);
        EXPECT_EQ((car.m_stateFlags & 0xC0000) == 0xC0000, c.drift) << c.speed << " " << c.oil << " " << c.brake;
        if (!c.drift) continue;
        EXPECT_EQ(car.m_driftTime, 0);
        // The velocity turned by the frame's yaw, its sideways part held to
        // half the forward part.
        EXPECT_NE(car.m_yawStep, 0.0f);
        EXPECT_FLOAT_EQ(car.m_yawStep, car.GetYawRate() * car.m_frameTime);
        EXPECT_LE(std::fabs(car.GetLocalVelocity().X), 0.5f * std::fabs(car.GetLocalVelocity().Z) + 1e-6f);
        EXPECT_TRUE(car.IsPlayerDrifting());
        // The next frame runs the drift: its side comes from the steering.
        car.Step(33, true);
        EXPECT_EQ(car.m_driftDirection, 1.0f);
        EXPECT_EQ(car.m_driftTime, 33);
    }
}

// A turn too sharp for the frame (a long frame at speed with the wheels
// turned far) swings the velocity past the drift's limit as the drift
// starts: the sideways part is cut to half the forward part, on its own
// side; a gentle one keeps what the turn gave it.
TEST_F(Stepping, TheDriftStartCutsTheSidewaysSpeedToHalfTheForwardSpeed) {
    const struct {
        int dtMs;
        float steer;
        bool cut;
    } cases[] = {{100, 0.5f, true}, {100, -0.5f, true}, {33, 0.5f, false}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0);
        car.m_speedKmh = 120.0f;
        car.m_localVelocity = vector3df(0, 0, 120.0f / 3.6f);
        car.m_stateFlags |= 0x2000;  // on oil
        car.SetSteerAngle(c.steer);
        car.Step(c.dtMs, true);
        ASSERT_TRUE(car.IsPlayerDrifting()) << c.dtMs << " " << c.steer;
        const vector3df v = car.GetLocalVelocity();
        if (c.cut) {
            EXPECT_FLOAT_EQ(std::fabs(v.X), 0.5f * std::fabs(v.Z)) << c.dtMs << " " << c.steer;
        } else {
            EXPECT_LT(std::fabs(v.X), 0.5f * std::fabs(v.Z)) << c.dtMs << " " << c.steer;
        }
        EXPECT_EQ(v.X < 0.0f, car.m_yawStep > 0.0f) << "the cut keeps the side of the swing";
    }
}

TEST_F(Stepping, TheHandbrakeBitFollowsTheBrakePedal) {
    for (float brake : {0.0f, 30.0f}) {
        CarPhysics& car = Car(1);
        car.m_stateFlags |= 0x80000;
        car.m_brake = brake;
        car.Step(33, false);
        EXPECT_EQ((car.m_stateFlags & 0x80000) != 0, brake > 0.0f) << brake;
    }
    // A running drift is left to its own end rules.
    CarPhysics& car = Car(0);
    car.m_stateFlags |= 0xC0000;
    car.m_speedKmh = 80.0f;
    car.m_localVelocity = vector3df(0, 0, 80.0f / 3.6f);
    car.Step(33, true);
    EXPECT_EQ(car.m_stateFlags & 0xC0000, 0xC0000u);
}

// The handbrake still held from a drift long past: the drift the pedal
// starts again ends in the same frame once the car hardly turns, and takes
// the sideways motion with it.
TEST_F(Stepping, AHandbrakeDriftPastItsTimeEndsWhenTheCarHardlyTurns) {
    const struct {
        int driftTime;
        bool ends;
    } cases[] = {{850, false}, {900, true}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0);
        car.m_stateFlags |= 0x80000;
        car.m_driftTime = c.driftTime;
        car.m_brake = 60.0f;
        car.m_stateFlags |= 0x2000;  // on oil: the drift starts with the wheels straight
        car.m_speedKmh = 60.0f;
        car.m_localVelocity = vector3df(0.4f, 0, 60.0f / 3.6f);
        car.Step(33, true);
        ASSERT_NE(car.m_stateFlags & 0x80000, 0u) << c.driftTime;
        ASSERT_LT(std::fabs(car.GetYawRate()), 0.05f) << c.driftTime;
        EXPECT_EQ((car.m_stateFlags & 0x40000) == 0, c.ends) << c.driftTime;
        if (!c.ends) continue;
        EXPECT_EQ(car.GetYawRate(), 0.0f);
        EXPECT_EQ(car.GetLocalVelocity().X, 0.0f);
        EXPECT_EQ(car.m_yawStep, 0.0f) << "no drift left to turn the velocity";
    }
}

TEST_F(Stepping, StandstillGuardsNeverReverseTheMotion) {
    // Braking a creeping car stops it without rolling back.
    CarPhysics& braking = Car(1);
    braking.m_gear = 1;
    braking.m_brake = 100.0f;
    braking.m_inputFlags = INPUT_BRAKE;
    braking.m_localVelocity = vector3df(0.05f, 0, 0.1f);
    braking.m_speedKmh = 0.36f;
    braking.Step(33, false);
    EXPECT_GE(braking.GetLocalVelocity().Z, 0.0f);
    EXPECT_LT(braking.GetLocalVelocity().Z, 0.1f);
    EXPECT_EQ(braking.GetLocalVelocity().X, 0.0f);

    // Braking in reverse while creeping backwards never rolls the car forwards.
    CarPhysics& reversing = Car(1);
    reversing.m_gear = 0;
    reversing.m_brake = 100.0f;
    reversing.m_inputFlags = INPUT_REVERSE | INPUT_BRAKE;
    reversing.m_localVelocity = vector3df(0, 0, -0.1f);
    reversing.m_speedKmh = -0.36f;
    reversing.Step(33, false);
    EXPECT_LE(reversing.GetLocalVelocity().Z, 0.0f);
    EXPECT_GT(reversing.GetLocalVelocity().Z, -0.1f);
    EXPECT_NE(reversing.m_stateFlags & 0x8000, 0u);

    // Reverse engaged while the car still rolls forwards, the pedals asking
    // for no deceleration: no acceleration at all, not even the ground's.
    CarPhysics& rolling = Car(1);
    rolling.m_gear = 0;
    rolling.m_brake = 100.0f;
    rolling.m_inputFlags = INPUT_REVERSE | INPUT_THROTTLE;
    rolling.SetThrottle(100.0f);
    rolling.m_localVelocity = vector3df(0, 0, 0.5f);
    rolling.m_speedKmh = 1.8f;
    rolling.Step(33, false);
    EXPECT_EQ(rolling.GetLocalVelocity(), vector3df(0, 0, 0.5f));

    // A car at exactly 0 km/h does not turn.
    CarPhysics& still = Car(1);
    still.SetSteerAngle(0.3f);
    still.m_speedKmh = 0.0f;
    still.m_gear = -1;
    still.Step(33, false);
    EXPECT_EQ(still.GetYawRate(), 0.0f);
    EXPECT_EQ(still.m_gear, 1) << "neutral never survives a step";
}

TEST_F(Stepping, TheContactStageLimitsTheYawAndSignsTheSpeed) {
    CarPhysics& car = Car(1);
    car.SetTimeStep(100);
    car.SetYawRate(10.0f);
    const float before = car.GetRotation().Y;
    car.UpdateContacts(100);
    float turned = std::fabs(car.GetRotation().Y - before);
    if (turned > 3.1415927f) turned = 2.0f * 3.1415927f - turned;
    EXPECT_NEAR(turned, 5.5850534f * 0.1f, 1e-4f);

    CarPhysics& rolling = Car(1);
    rolling.SetTimeStep(33);
    rolling.m_localVelocity = vector3df(0, 0, -5.0f);
    rolling.UpdateContacts(33);
    EXPECT_NEAR(rolling.GetSpeedKmh(), -18.0f, 1e-3f);
    EXPECT_LT(rolling.GetPosition().Z, 0.0f);
}

TEST_F(Stepping, AFinishedDriftFoldsItsAngleIntoTheHeading) {
    for (bool drifting : {false, true}) {
        CarPhysics& car = Car(0);
        car.SetTimeStep(33);
        car.m_driftAngle = 10.0f;
        if (drifting) car.m_stateFlags |= 0x40000;
        car.UpdateContacts(33);
        EXPECT_EQ(car.GetDriftAngle(), drifting ? 10.0f : 0.0f);
        EXPECT_NEAR(car.GetRotation().Y, drifting ? 0.0f : 2.0f * 3.1415927f - 10.0f * 3.1415927f / 180.0f, 1e-4f);
        // The box turns with a running drift.
        if (drifting) {
            EXPECT_NEAR(car.GetBox().GetExtraRotation().Y, -10.0f * 3.1415927f / 180.0f, 1e-6f);
        }
    }
}

TEST_F(Stepping, AFloorJumpOfFiveHundredMetresDoesNotCarryTheCar) {
    const struct {
        float jump;
        bool carried;
    } cases[] = {{3.0f, true}, {499.0f, true}, {500.0f, false}, {-600.0f, false}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0);
        car.m_isLocalHuman = true;
        car.SetTimeStep(33);
        (car.*FloorTransforms::aux).setTranslation(vector3df(-c.jump, 0, 0));
        const float x = car.GetPosition().X;
        car.UpdateContacts(33);
        EXPECT_NEAR(car.GetPosition().X - x, c.carried ? c.jump : 0.0f, 1e-3f) << c.jump;
        EXPECT_EQ((car.*FloorTransforms::aux).getTranslation(), (car.*FloorTransforms::current).getTranslation());
    }
}

TEST_F(Stepping, BrakingAtRestOrRollingBackSetsTheStuckFlagLate) {
    const struct {
        float wheelSpeed, velocity;
        int limit;
    } cases[] = {{0.0f, 0.0f, 500}, {-1.0f, -2.0f, 1500}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(1);
        car.SetTimeStep(100);
        car.m_inputFlags = INPUT_BRAKE;
        for (int t = 100; t <= c.limit; t += 100) {
            car.m_wheelSpeed = c.wheelSpeed;
            car.m_localVelocity = vector3df(0, 0, c.velocity);
            car.UpdateContacts(100);
            EXPECT_EQ(car.m_stuck, t >= c.limit) << c.limit << " at " << t;
        }
        car.m_inputFlags = 0;
        car.UpdateContacts(100);
        EXPECT_FALSE(car.m_stuck);
        EXPECT_EQ(car.m_stuckTime, 0);
    }
}

TEST_F(Stepping, ARemoteCarFarFromItsGroundKeepsItsHeight) {
    for (float height : {1.0f, 2.5f, -3.0f}) {
        CarPhysics& car = Car(2);
        car.SetTimeStep(33);
        car.TestCollision(true, false);
        const float ground = car.m_avgWheelHeight;
        car.SetPosition(vector3df(0, ground + height, 0));
        car.m_remoteCrashed = true;
        car.UpdateRemoteContacts();
        EXPECT_NEAR(car.GetPosition().Y, std::fabs(height) < 2.0f ? car.m_avgWheelHeight : ground + height, 1e-4f)
            << height;
        EXPECT_EQ(car.m_crashKind, 6);
    }
}

TEST_F(Stepping, ARemoteCarsFootprintAndBoxFollowWhereTheNetworkPutIt) {
    CarPhysics& car = Car(2);
    car.SetTimeStep(33);
    car.UpdateRemoteContacts();
    for (const vector3df& moved : {vector3df(40, 0, 25), vector3df(-300, 0, 120)}) {
        car.SetPosition(moved);
        car.UpdateRemoteContacts();
        const float reach = std::fabs(car.m_bodyBoxExtents[0] - car.m_bodyBoxExtents[1]) + 0.01f;
        const vector3df centre(car.GetFootprint().centre.X, 0, car.GetFootprint().centre.Z);
        const vector3df flipped(-moved.X, 0, -moved.Z);
        EXPECT_LE(centre.getDistanceFrom(flipped), reach) << "the footprint moved with the car";
        EXPECT_EQ(car.GetBox().GetDirtyMask(), 0u) << "the box's derived data are fresh";
        EXPECT_TRUE(car.GetBox().GetBoundingBox().isPointInside(car.GetBox().GetPosition()));
        EXPECT_NEAR(car.GetBox().GetPosition().X, moved.X, 1e-3f);
    }
}

TEST_F(Stepping, FullThrottleInFirstGearRunsToTheRevLimit) {
    CarPhysics& car = Car(1);
    car.m_gear = 1;
    const int maxRpm = cartest::RunFullThrottle(car, 300);
    EXPECT_GE(maxRpm, car.RawParam(carparam::MaxRpm) * 99 / 100);
    EXPECT_GT(car.GetSpeedKmh(), 0.9f * 3.6f * car.m_gearSpeedLimit[1]);
    EXPECT_GT(car.GetPosition().Z, 10.0f);
}

// Car data that give the body no length and no width leave the car nothing
// to resist turning with: the step takes no yaw from the axle forces, and the
// car drives on through a turn instead of leaving the world.
class BodilessCar : public Stepping {
protected:
    void SetUp() override {
        cars[1].words[0] = 0;  // body length
        cars[1].words[1] = 0;  // body width
        Stepping::SetUp();
    }
};

TEST_F(BodilessCar, DrivesThroughATurnWithoutYawFromTheAxleForces) {
    CarPhysics& car = Build(1, 1);
    car.PlaceAt(vector3df(0, 0, 0), vector3df(0, 0, 0), false, true);
    car.m_gear = 1;
    for (int frame = 0; frame < 90; ++frame) {
        car.SetThrottle(100.0f);
        car.m_inputFlags = INPUT_THROTTLE;
        car.SetSteerAngle(0.1f);
        car.Step(33, false);
    }
    const vector3df at = car.GetPosition();
    const vector3df rotation = car.GetRotation();
    for (float v : {at.X, at.Y, at.Z, rotation.Y, car.GetYawRate()}) ASSERT_TRUE(std::isfinite(v)) << v;
    EXPECT_GT(std::hypot(at.X, at.Z), 10.0f) << "it drove on";
    EXPECT_NE(rotation.Y, 0.0f) << "the turn still turns it";
}

// A surface that holds the car back harder than the car could stop itself:
// the resistance on each axle is cut to the force that stops half the car in
// the frame, the velocity times half the mass over the frame time.
class DeepDrag : public Stepping {
protected:
    void SetUp() override {
        cars[0].words[69] = testsupport::FixedWord(200000.0);  // sand drag
        Stepping::SetUp();
        phystest::TestMesh floor;
        cartest::AddQuad(floor, -1000, -1000, 1000, 1000, 0.0f, "sand");
        SetFloor(floor);
    }
};

TEST_F(DeepDrag, EachAxleTakesTheForceThatStopsHalfTheCarInTheFrame) {
    for (float speed : {0.3f, 2.7f, 5.0f, 11.0f}) {
        CarPhysics& car = Car(1);
        car.m_gear = 1;
        car.Step(33, false);
        car.m_localVelocity = vector3df(0, 0, speed);
        car.m_speedKmh = 3.6f * speed;
        car.Step(33, false);
        const float mass = car.Param(carparam::Mass);
        const vector3df stop = vector3df(0, 0, speed) * 0.5f * mass / 0.033f;
        // After the step the axle sums hold accelerations.
        EXPECT_EQ(car.m_frontAxleForce.Z, (-stop / mass).Z) << speed;
        EXPECT_EQ(car.m_rearAxleForce.Z, (-stop / mass).Z) << speed;
        EXPECT_GE(car.GetLocalVelocity().Z, 0.0f) << speed;
        EXPECT_LT(car.GetLocalVelocity().Z, 1e-5f) << speed;
    }
}

} // namespace
