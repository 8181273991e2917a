// The engine and gearbox (rpm, shifts, torque) and the wheel speeds and drive
// forces.
#include <cmath>

#include "CarTestSupport.h"

using cartest::CarKit;

namespace {

class Engine : public CarKit {
protected:
    void SetUp() override {
        cars[0].torque.assign(62, 100);
        cars[0].torque[10] = 200;
        cars[0].torque[11] = 300;
        cars[3].words[26] = 1;  // front-wheel drive
        Start();
    }
    CarPhysics& Ready(int row = 0) {
        CarPhysics& car = Build(row);
        car.SetTimeStep(25);
        return car;
    }
    // A wheel speed that keeps the engine at `rpm` in the car's gear.
    static float WheelSpeedFor(const CarPhysics& car, int rpm) {
        return static_cast<float>(rpm) / car.m_gearRpmPerSpeed[car.GetGear()] * 1.0001f;
    }
};

TEST_F(Engine, NeutralFollowsTheThrottleAndGearsStayWithinTheRange) {
    CarPhysics& car = Ready();
    car.SetGear(-1);
    car.SetThrottle(100);
    car.UpdateEngine();
    EXPECT_EQ(car.GetRpm(), 7000);
    car.SetThrottle(0);
    car.UpdateEngine();
    EXPECT_EQ(car.GetRpm(), 2000);

    car.SetGear(1);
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
    car.m_wheelSpeed = WheelSpeedFor(car, 2050);
    car.UpdateEngine();
    ASSERT_EQ(car.GetRpm(), 2050);
    EXPECT_FLOAT_EQ(car.m_engineTorque, 250.0f) << "mean of the 2000 and 2100 rpm entries";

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
    for (int run = 0; run < 20; ++run) {
        CarPhysics& car = Ready();
        car.SetGear(2);
        car.m_rpm = 6900;
        car.m_shiftTimer = car.RawParam(carparam::ShiftTime);  // 250 ms, ten frames
        int frames = 0;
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
        EXPECT_EQ(car.m_shiftRpmDrop, -1);
        car.UpdateEngine();
        EXPECT_FALSE(car.m_shiftDone) << "one frame only";
        EXPECT_EQ(car.GetGear(), 3);
    }
}

TEST_F(Engine, ShiftTargetsReverseAndTheEndOfADownshift) {
    CarPhysics& car = Ready();
    car.SetGear(3);
    car.m_shiftTimer = 10;
    car.SetUpshiftTarget(5);
    car.UpdateEngine();
    EXPECT_EQ(car.GetGear(), 5);
    EXPECT_EQ(car.m_upshiftGear, -1);

    car.m_shiftTimer = -10;
    car.UpdateEngine();
    EXPECT_EQ(car.GetGear(), 4);
    EXPECT_EQ(car.GetThrottle(), 100.0f) << "full throttle at the end of a downshift";

    car.m_shiftTimer = 200;
    car.m_stateFlags |= 0x8000;
    car.UpdateEngine();
    EXPECT_EQ(car.GetGear(), 0);
    EXPECT_EQ(car.GetShiftTimer(), 0) << "reverse cancels the shift";
}

TEST_F(Engine, DrivenWheelsStayAtOrAboveZeroAndLockUnderHardBraking) {
    CarPhysics& car = Ready(3);
    car.m_frontWheelSpeed = car.m_rearWheelSpeed = 1.0f;
    car.SetBrake(40);
    for (int i = 0; i < 5; ++i) car.UpdateDrive();
    EXPECT_EQ(car.m_frontWheelSpeed, 0.0f);
    EXPECT_LT(car.m_rearWheelSpeed, 0.0f) << "undriven wheels are not held";

    const struct {
        float wheelSpeed, brake;
        bool locked;
    } cases[] = {{19.9f, 51, true}, {20.0f, 51, false}, {10.0f, 50, false}, {-19.0f, 100, true}};
    for (const auto& c : cases) {
        CarPhysics& rear = Ready(0);
        rear.m_speedKmh = 100;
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
        car.UpdateEngine();
        car.UpdateDrive();
        speeds[i] = car.m_rearWheelSpeed;
    }
    EXPECT_GT(speeds[0], 0.0f);
    EXPECT_EQ(speeds[0], speeds[1]);
}

TEST_F(Engine, DriveForcesFollowTheWheelSlipAndVanishInTheAir) {
    CarPhysics& car = Ready();
    car.m_inputFlags = INPUT_THROTTLE;
    car.SetThrottle(100);
    car.UpdateEngine();
    car.UpdateDrive();
    EXPECT_GT(car.m_rearDriveForce.Z, 0.0f) << "the rear wheels spin faster than the road";
    EXPECT_FLOAT_EQ(car.m_rearDriveForce.Z, car.m_rearWheelSpeed * 1400.0f);
    EXPECT_EQ(car.m_frontDriveForce.Z, 0.0f) << "rear-wheel drive";
    car.m_stateFlags |= 0x20000;
    car.UpdateDrive();
    EXPECT_EQ(car.m_rearDriveForce, zorvex::core::vector3df(0, 0, 0));
}

} // namespace
