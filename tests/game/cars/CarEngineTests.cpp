// The engine and gearbox (rpm, shifts, torque) and the wheel speeds and drive
// forces.
#include <cmath>

#include "CarTestSupport.h"
#include "cars/CarMath.h"

using cartest::CarKit;

namespace {

// Engine and drive tests share this fixture, and each car row bends one property: row 0 the torque
// table, row 1 the coast curve, rows 2 to 4 the drive type. A test picks its behaviour by the row
// it passes to Ready. The tests write the car's fields directly and then run UpdateEngine,
// UpdateDrive or both, so a single step can be checked from a known state.
class Engine : public CarKit {
protected:
    // The rows are edited before Start() so that the kit starts up with these values already in
    // place.
    void SetUp() override {
        // Entry i stands for 1000 + 100 * i rpm, so entries 10 and 11 are the 2000 and 2100 rpm
        // points. The flat 100 elsewhere means that 5000 and 6800 rpm both read exactly 100 in the
        // later torque cases.
        cars[0].torque.assign(62, 100);
        cars[0].torque[10] = 200;
        cars[0].torque[11] = 300;
        cars[3].words[26] = 1;  // front-wheel drive
        cars[2].words[26] = 0;  // all-wheel drive
        cars[4].words[26] = 5;  // no drive type the car knows
        cars[1].words[79] = testsupport::FixedWord(0.5);  // the coast curve starts at half
        Start();
    }
    // The 25 ms step is part of the expected numbers: a 250 ms shift takes ten frames, and the
    // engine braking check multiplies by 0.025.
    CarPhysics& Ready(int row = 0) {
        CarPhysics& car = Build(row);
        car.SetTimeStep(25);
        return car;
    }
    // A wheel speed that keeps the engine at `rpm` in the car's gear.
    static float WheelSpeedFor(const CarPhysics& car, int rpm) {
        // The gear must be set before this is called, as the ratio is looked up for the current
        // gear. The factor puts the wheels slightly above the target, 2050.2 for 2050, so that
        // float rounding cannot leave the whole-number rpm one short.
        return static_cast<float>(rpm) / car.m_gearRpmPerSpeed[car.GetGear()] * 1.0001f;
    }
};

TEST_F(Engine, NeutralFollowsTheThrottleAndGearsStayWithinTheRange) {
    CarPhysics& car = Ready();
    // Gear -1 is neutral. There the rpm goes straight to the throttle's place between 2000 and
    // 7000 in one frame, with no gradual approach.
    car.SetGear(-1);
    car.SetThrottle(100);
    car.UpdateEngine();
    EXPECT_EQ(car.GetRpm(), 7000);
    car.SetThrottle(0);
    car.UpdateEngine();
    EXPECT_EQ(car.GetRpm(), 2000);

    car.SetGear(1);
    // The last speed asks for an rpm absurdly far beyond the range, so the clamp has to hold for
    // extreme input too. Fifty frames give the gradual approach time to press against either end.
    for (float wheelSpeed : {0.0f, 5.0f, 60.0f, 1e9f}) {
        car.m_wheelSpeed = wheelSpeed;
        for (int i = 0; i < 50; ++i) {
            car.UpdateEngine();
            EXPECT_GE(car.GetRpm(), 2000);
            EXPECT_LE(car.GetRpm(), 7000);
        }
    }
}

// In gear and not shifting, the engine closes a tenth of the gap to the
// wheels' rpm each frame, whichever way the wheels turn.
TEST_F(Engine, TheRpmFollowsTheWheelsByATenthOfTheGapPerFrame) {
    // From 3000 towards 5055 the gap is 2055 and a tenth of it is 205, giving 3205. From 6000
    // towards 2005 the step is about 400 downwards.
    const struct {
        int from, wheels, after;
    } cases[] = {{3000, 5055, 3205}, {6000, 2005, 5600}, {4000, 4000, 4000}};
    for (const auto& c : cases) {
        for (float direction : {1.0f, -1.0f}) {
            CarPhysics& car = Ready();
            car.SetGear(2);
            car.m_rpm = c.from;
            car.m_wheelSpeed = direction * static_cast<float>(c.wheels) / car.m_gearRpmPerSpeed[car.GetGear()];
            car.UpdateEngine();
            EXPECT_NEAR(car.GetRpm(), c.after, 1) << c.from << " towards " << c.wheels;
            car.UpdateEngine();
            // The second frame takes a tenth of what remains: 3205 + 1850 / 10 = 3390. The
            // tolerance grows to 2 because the first frame's rounding carries over.
            const int second = c.after + (c.wheels - c.after) / 10;
            EXPECT_NEAR(car.GetRpm(), second, 2) << c.from << " towards " << c.wheels;
        }
    }
}

TEST_F(Engine, TorqueInterpolatesTheTableAndBoostsDoNotStack) {
    CarPhysics& car = Ready();
    car.m_inputFlags = INPUT_THROTTLE;
    car.SetThrottle(100);
    car.m_rpm = 2050;
    // Matching the wheels to the engine keeps the rpm at 2050 through the update. Otherwise the
    // rpm would move first and the torque would be read at another point of the table.
    car.m_wheelSpeed = WheelSpeedFor(car, 2050);
    car.UpdateEngine();
    ASSERT_EQ(car.GetRpm(), 2050);
    EXPECT_FLOAT_EQ(car.m_engineTorque, 250.0f) << "mean of the 2000 and 2100 rpm entries";

    // These words replace the throttle request, so the table adds nothing even though the throttle
    // still stands at 100. Only the strongest boost set counts: high with medium gives 300, not
    // 500.
    const struct {
        std::uint32_t bits;
        float torque;
    } boosts[] = {{0, 0},
                  {INPUT_BOOST_HIGH, 300},
                  {INPUT_BOOST_MEDIUM, 200},
                  {INPUT_BOOST_LOW, 100},
                  {INPUT_BOOST_HIGH | INPUT_BOOST_MEDIUM, 300},
                  {INPUT_BOOST_MEDIUM | INPUT_BOOST_LOW, 200}};
    for (const auto& b : boosts) {
        car.m_inputFlags = b.bits;
        car.UpdateEngine();
        EXPECT_EQ(car.m_engineTorque, b.torque) << b.bits;
    }
}

TEST_F(Engine, AnUpshiftDropsTheRpmOverTheShiftAndEngagesTheNextGear) {
    // The drop is pinned only to a band, not to one value, so the same shift is repeated to sample
    // it.
    for (int run = 0; run < 20; ++run) {
        CarPhysics& car = Ready();
        car.SetGear(2);
        car.m_rpm = 6900;
        car.m_shiftTimer = car.RawParam(carparam::ShiftTime);  // 250 ms, ten frames
        int frames = 0;
        // The cap of 20 frames keeps a shift that never finishes from hanging the test. Until the
        // finishing frame the old gear must stay engaged.
        while (!car.m_shiftDone && frames < 20) {
            car.UpdateEngine();
            ++frames;
            if (!car.m_shiftDone) EXPECT_EQ(car.GetGear(), 2);
        }
        EXPECT_EQ(frames, 10);
        EXPECT_EQ(car.GetGear(), 3);
        const int drop = 6900 - car.GetRpm();
        EXPECT_GE(drop, 2500) << run;
        EXPECT_LE(drop, 2699) << run;
        // A value of -1 means that no drop is chosen, which lets the next upshift choose its own.
        EXPECT_EQ(car.m_shiftRpmDrop, -1);
        car.UpdateEngine();
        EXPECT_FALSE(car.m_shiftDone) << "one frame only";
        EXPECT_EQ(car.GetGear(), 3);
    }
}

TEST_F(Engine, ShiftTargetsReverseAndTheEndOfADownshift) {
    CarPhysics& car = Ready();
    car.SetGear(3);
    // Ten milliseconds is less than one frame, so a single update finishes the shift. The target
    // lets it skip a gear, from 3 to 5, and is cleared once used.
    car.m_shiftTimer = 10;
    car.SetUpshiftTarget(5);
    car.UpdateEngine();
    EXPECT_EQ(car.GetGear(), 5);
    EXPECT_EQ(car.m_upshiftGear, -1);

    // The timer's sign gives the direction: a negative one is a downshift, here from 5 to 4.
    car.m_shiftTimer = -10;
    car.UpdateEngine();
    EXPECT_EQ(car.GetGear(), 4);
    EXPECT_EQ(car.GetThrottle(), 100.0f) << "full throttle at the end of a downshift";

    // The shift still has 200 ms to run when the reverse bit is set, which shows that reverse does
    // not wait for it to end.
    car.m_shiftTimer = 200;
    car.m_stateFlags |= 0x8000;
    car.UpdateEngine();
    EXPECT_EQ(car.GetGear(), 0);
    EXPECT_EQ(car.GetShiftTimer(), 0) << "reverse cancels the shift";
}

TEST_F(Engine, DrivenWheelsStayAtOrAboveZeroAndLockUnderHardBraking) {
    CarPhysics& car = Ready(3);
    // Row 3 drives the front axle only. A brake of 40 is too weak to lock the wheels, so the front
    // speed reaches zero through the lower bound for driven wheels, while the rear one passes
    // below it.
    car.m_frontWheelSpeed = car.m_rearWheelSpeed = 1.0f;
    car.SetBrake(40);
    for (int i = 0; i < 5; ++i) car.UpdateDrive();
    EXPECT_EQ(car.m_frontWheelSpeed, 0.0f);
    EXPECT_LT(car.m_rearWheelSpeed, 0.0f) << "undriven wheels are not held";

    // Locking needs a wheel speed below 20 in magnitude and a brake above 50. Both limits are
    // exclusive, so 20.0 and 50 do not lock, while -19 does.
    const struct {
        float wheelSpeed, brake;
        bool locked;
    } cases[] = {{19.9f, 51, true}, {20.0f, 51, false}, {10.0f, 50, false}, {-19.0f, 100, true}};
    for (const auto& c : cases) {
        CarPhysics& rear = Ready(0);
        rear.m_speedKmh = 100;
        // The axles start at 25 whatever the case, so it is the blended m_wheelSpeed from before
        // the update that decides the lock, not the axle speeds.
        rear.m_frontWheelSpeed = rear.m_rearWheelSpeed = 25.0f;
        rear.m_wheelSpeed = c.wheelSpeed;
        rear.SetBrake(c.brake);
        rear.UpdateDrive();
        EXPECT_EQ(rear.m_frontWheelSpeed == 0.0f && rear.m_rearWheelSpeed == 0.0f, c.locked) << c.wheelSpeed;
    }
}

TEST_F(Engine, LongFramesIntegrateTheWheelsAs40Milliseconds) {
    float speeds[2];
    const int frames[2] = {100, 40};
    for (int i = 0; i < 2; ++i) {
        CarPhysics& car = Ready();
        car.SetTimeStep(frames[i]);
        car.m_inputFlags = INPUT_THROTTLE;
        car.SetThrottle(100);
        // The engine runs first because the drive step turns the torque it leaves behind into
        // wheel speed.
        car.UpdateEngine();
        car.UpdateDrive();
        speeds[i] = car.m_rearWheelSpeed;
    }
    EXPECT_GT(speeds[0], 0.0f);
    // Exact equality is intended: with the step cut to 40 ms both runs do the same arithmetic.
    EXPECT_EQ(speeds[0], speeds[1]);
}

TEST_F(Engine, DriveForcesFollowTheWheelSlipAndVanishInTheAir) {
    CarPhysics& car = Ready();
    car.m_inputFlags = INPUT_THROTTLE;
    car.SetThrottle(100);
    car.UpdateEngine();
    car.UpdateDrive();
    EXPECT_GT(car.m_rearDriveForce.Z, 0.0f) << "the rear wheels spin faster than the road";
    // The car is standing, so the slip equals the wheel speed itself and the force is that speed
    // times 1400.
    EXPECT_FLOAT_EQ(car.m_rearDriveForce.Z, car.m_rearWheelSpeed * 1400.0f);
    EXPECT_EQ(car.m_frontDriveForce.Z, 0.0f) << "rear-wheel drive";
    // This bit marks the car as airborne. The wheels may still spin, but they pass no force to the
    // road.
    car.m_stateFlags |= 0x20000;
    car.UpdateDrive();
    EXPECT_EQ(car.m_rearDriveForce, zorvex::core::vector3df(0, 0, 0));
}

// The table torque loses 120 in a drag race and 100 more after an upshift
// begun over the rev limit; each upgrade level gives 40. Nitro adds its
// torque, in a drag race only a share of it that depends on the gear and the
// revs.
TEST_F(Engine, DragRacesUpgradesAndNitroShapeTheTorque) {
    const struct {
        int raceType;
        bool overRevShift;
        int upgrade, gear, rpm;
        bool nitro;
        // The sums can go below zero: at 5000 rpm in an over-rev drag shift, 100 - 120 - 100 =
        // -120, and nitro is added to that. With upgrade level 3 at 2050 rpm, 250 - 120 - 100 +
        // 120 = 150.
        float table, nitroShare;
    } cases[] = {
        {0, false, 0, 2, 2050, false, 250, 0},  {5, false, 0, 2, 2050, false, 130, 0},
        {5, true, 0, 2, 2050, false, 30, 0},    {0, false, 2, 2, 2050, false, 330, 0},
        {5, true, 3, 2, 2050, false, 150, 0},   {0, false, 0, 2, 5000, true, 100, 1.0f},
        {0, false, 0, 6, 6800, true, 100, 1.0f}, {5, true, 0, 2, 5000, true, -120, 0.2f},
        {5, false, 0, 2, 6800, true, -20, 0.2f}, {5, false, 0, 2, 5000, true, -20, 0.25f},
        {5, false, 0, 6, 6800, true, -20, 0.42f}, {5, true, 0, 6, 5000, true, -120, 0.2f},
    };
    for (const auto& c : cases) {
        // The race type belongs to the game rather than the car, so it stays set from case to case
        // and is put back to 0 after the loop.
        kit.game().SetRaceType(c.raceType);
        CarPhysics& car = Ready();
        car.SetGear(c.gear);
        car.m_dragOverRevShift = c.overRevShift;
        car.m_upgradeLevel = static_cast<std::uint8_t>(c.upgrade);
        // Nitro level 0 is already an active level; -1 means none.
        car.m_nitroLevel = c.nitro ? 0 : -1;
        car.m_inputFlags = INPUT_THROTTLE;
        car.SetThrottle(100);
        car.m_rpm = c.rpm;
        car.m_wheelSpeed = WheelSpeedFor(car, c.rpm);
        car.UpdateEngine();
        ASSERT_EQ(car.GetRpm(), c.rpm);
        const float nitro = static_cast<float>(car.RawParam(carparam::NitroTorque)) * c.nitroShare;
        EXPECT_FLOAT_EQ(car.m_engineTorque, c.table + nitro)
            << "race " << c.raceType << " over-rev " << c.overRevShift << " upgrade " << c.upgrade << " gear "
            << c.gear << " rpm " << c.rpm;
    }
    kit.game().SetRaceType(0);
}

// A drag-race upshift decides, as it chooses its drop, whether it began over
// the rev limit below the top gear; other races leave the mark alone.
TEST_F(Engine, ADragRaceUpshiftMarksAShiftBegunOverTheRevLimit) {
    // The mark is written both ways in a drag race: 6400 rpm or sixth gear clears one left from
    // before. In race type 0 it keeps its old value, whether set or not.
    const struct {
        int raceType, gear, rpm;
        bool before, after;
    } cases[] = {{5, 2, 6800, false, true},
                 {5, 2, 6400, true, false},
                 {5, 6, 6800, true, false},
                 {0, 2, 6800, false, false},
                 {0, 2, 2500, true, true}};
    for (const auto& c : cases) {
        kit.game().SetRaceType(c.raceType);
        CarPhysics& car = Ready();
        car.SetGear(c.gear);
        car.m_rpm = c.rpm;
        car.m_dragOverRevShift = c.before;
        // Without a chosen drop the update has to pick one, and that is the moment when the mark
        // is decided.
        car.m_shiftRpmDrop = -1;
        car.m_shiftTimer = car.RawParam(carparam::ShiftTime);
        car.UpdateEngine();
        EXPECT_EQ(car.m_dragOverRevShift, c.after) << c.raceType << " " << c.gear << " " << c.rpm;
    }
    kit.game().SetRaceType(0);
}

// An all-wheel-drive car shares its drive by the axles' slips; the share is
// read back from the blended wheel speed.
TEST_F(Engine, AllWheelDriveSharesFollowTheAxleSlips) {
    // The front share is 0.4 with even slips and moves away from the axle that slips more. The
    // shift stops at 0.1: a slip difference of 0.2 already gives the same 0.3 as one of 0.5. Rows
    // 3 and 0 keep 1 and 0 whatever the slips.
    const struct {
        int row;
        float frontSlip, rearSlip, share;
    } cases[] = {{2, 0, 0, 0.4f},     {2, 0.5f, 0, 0.3f}, {2, 0, 0.5f, 0.5f},
                 {2, 0.3f, 0.1f, 0.3f}, {3, 0.5f, 0.5f, 1.0f}, {0, 0.5f, 0.5f, 0.0f}};
    for (const auto& c : cases) {
        CarPhysics& car = Ready(c.row);
        car.SetGear(3);
        car.m_speedKmh = 54.0f;
        car.m_frontWheelSpeed = 10.0f;
        car.m_rearWheelSpeed = 20.0f;
        car.m_frontSlip = c.frontSlip;
        car.m_rearSlip = c.rearSlip;
        car.UpdateDrive();
        const float f = car.m_frontWheelSpeed, r = car.m_rearWheelSpeed;
        // If both axles turned at the same speed, every share would give the same blend and the
        // check below would prove nothing.
        ASSERT_GT(std::fabs(f - r), 1.0f);
        EXPECT_NEAR(car.m_wheelSpeed, f * c.share + r * (1.0f - c.share), 1e-3f)
            << c.row << " " << c.frontSlip << " " << c.rearSlip;
    }
    // A drive type the car does not know drives neither axle.
    CarPhysics& none = Ready(4);
    none.SetGear(3);
    none.m_frontWheelSpeed = none.m_rearWheelSpeed = 20.0f;
    none.UpdateDrive();
    EXPECT_EQ(none.m_wheelSpeed, 0.0f);
}

// Nitro lifts the driven wheels' limit to the nitro final drive's; without
// nitro the AI's catch-up bits lift it by 10, 7 or 4 per cent, the first set
// counting. Engine braking acts only with the throttle closed.
TEST_F(Engine, NitroAndCatchUpLiftTheWheelLimitAndAClosedThrottleBrakes) {
    const struct {
        bool nitro;
        std::uint32_t bits;
        float factor;  // of the gear's limit; 0: the nitro limit
    } cases[] = {{false, 0, 1.0f},
                 {false, INPUT_BOOST_HIGH | INPUT_BOOST_LOW, 1.1f},
                 {false, INPUT_BOOST_MEDIUM, 1.07f},
                 {false, INPUT_BOOST_LOW, 1.04f},
                 {true, INPUT_BOOST_HIGH, 0.0f}};
    for (const auto& c : cases) {
        CarPhysics& car = Ready();
        car.SetGear(2);
        car.m_nitroLevel = c.nitro ? 0 : -1;
        car.m_inputFlags = c.bits;
        // A speed far above any limit makes the update cut the wheel down, so the value left is
        // the limit itself.
        car.m_rearWheelSpeed = 1e4f;
        car.UpdateDrive();
        // The gear's rpm per speed already contains the normal final drive. It is divided out and
        // a third of the nitro one put in, and the top rpm divided by the result is the speed
        // limit.
        const float nitroLimit = car.Param(carparam::MaxRpmF) /
                                 (car.m_gearRpmPerSpeed[2] / car.Param(carparam::FinalDrive) *
                                  car.Param(carparam::NitroFinalDrive) / 3.0f);
        const float limit = c.nitro ? nitroLimit : car.m_gearSpeedLimit[2] * c.factor;
        EXPECT_FLOAT_EQ(car.m_rearWheelSpeed, limit) << c.nitro << " " << c.bits;
    }

    // The throttle counts as closed at tiny values too, with the boundary somewhere between 5e-7
    // and 2e-6.
    const struct {
        float throttle;
        bool brakes;
    } throttles[] = {{0.0f, true}, {5e-7f, true}, {2e-6f, false}};
    for (const auto& t : throttles) {
        CarPhysics& car = Ready();
        car.SetGear(2);
        car.m_rpm = 5000;
        // 72 km/h is 20 m/s, the same as the rear wheel speed, so there is no slip and only engine
        // braking can change the wheel.
        car.m_speedKmh = 72.0f;
        car.m_rearWheelSpeed = 20.0f;
        car.m_throttle = t.throttle;
        car.UpdateDrive();
        const float braking = car.Param(carparam::EngineBraking) * 5000.0f * car.m_gearDriveRatio[2] * 2.0f *
                              carmath::kPi * car.Param(carparam::WheelRadius) * 10.0f / car.Param(carparam::Mass);
        const float expected = 20.0f - (t.brakes ? 0.025f * braking / car.m_wheelInertia : 0.0f);
        EXPECT_NEAR(car.m_rearWheelSpeed, expected, 1e-5f) << t.throttle;
    }
}

// The coast curve shapes the drive forces by the speed unless nitro pushes;
// in reverse the wheel speed and the forces change sign.
TEST_F(Engine, TheCoastCurveScalesTheDriveForcesUnlessNitroPushes) {
    // The factor is 0.75 at 50 km/h, halfway from the starting 0.5 to 1, and falls off again at
    // high speed. A negative speed stays at the curve's start.
    const struct {
        float speedKmh;
        bool nitro, reverse;
        float factor;
    } cases[] = {{50, false, false, 0.75f}, {-20, false, false, 0.5f}, {175, false, false, 0.9f},
                 {300, false, false, 0.8f}, {175, true, false, 1.0f},  {50, false, true, 0.75f}};
    for (const auto& c : cases) {
        CarPhysics& car = Ready(1);
        car.SetGear(4);
        car.m_speedKmh = c.speedKmh;
        car.m_nitroLevel = c.nitro ? 0 : -1;
        car.m_inputFlags = c.nitro ? INPUT_THROTTLE : 0;
        if (c.reverse) car.m_stateFlags |= 0x8000;
        car.m_rearWheelSpeed = 60.0f;
        car.UpdateDrive();
        // The wheel speed is read after the update, as the force comes from the new value. The
        // road speed is converted to m/s and taken by magnitude, so -20 km/h counts as about 5.56.
        const float slip = car.m_rearWheelSpeed - std::fabs(c.speedKmh * 0.2777778f);
        const float sign = c.reverse ? -1.0f : 1.0f;
        const float expected = sign * slip * 1400.0f * c.factor;
        EXPECT_NEAR(car.m_rearDriveForce.Z, expected, 1e-4f * std::fabs(expected) + 0.05f)
            << c.speedKmh << " " << c.nitro;
        // In reverse the axle speed itself stays positive; only the blended speed and the force
        // carry the sign.
        EXPECT_EQ(car.m_wheelSpeed, sign * car.m_rearWheelSpeed);
    }
}

// Another machine's car and a recorded drive push their nitro whatever the
// request word says; the others only with the throttle requested.
TEST_F(Engine, RemoteAndRecordedCarsPushNitroWithoutTheThrottleRequest) {
    // Types 2 and 5 push with an empty request word, while 0 and 1 need the throttle bit. A level
    // of -1 stops both kinds.
    const struct {
        int controllerType;
        std::uint32_t bits;
        int nitroLevel;
        bool pushes;
    } cases[] = {{2, 0, 0, true},  {5, 0, 3, true},  {2, 0, -1, false}, {0, 0, 0, false},
                 {1, 0, 0, false}, {0, INPUT_THROTTLE, 0, true}, {1, INPUT_THROTTLE, -1, false}};
    for (const auto& c : cases) {
        CarPhysics& car = Build(0, c.controllerType);
        car.m_inputFlags = c.bits;
        car.m_nitroLevel = c.nitroLevel;
        EXPECT_EQ(car.IsNitroPushing(false), c.pushes) << c.controllerType << " " << c.bits << " " << c.nitroLevel;
    }
}

} // namespace
