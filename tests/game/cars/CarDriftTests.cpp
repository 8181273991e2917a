// The drift angle's swing, the hold at the limit and oil that fail the
// drift, the failed-drift spin and speed, and the drift's exit and end.
#include <cmath>

#include "CarTestSupport.h"
#include "application/GameUtils.h"
#include "support/game/CarTestTrack.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/ITimelineController.h"

using cartest::CarKit;
using zorvex::core::vector3df;

namespace {

class Drift : public CarKit {
protected:
    void SetUp() override { Start(); }
    // A car in a drift of direction `direction`, angle `angle`, wheels straight.
    CarPhysics& Drifting(float direction, float angle) {
        CarPhysics& car = Build(0, 0);
        car.SetTimeStep(100);
        car.m_stateFlags |= 0x40000;
        car.m_driftDirection = direction;
        car.m_driftAngle = angle;
        car.m_throttle = 100.0f;
        return car;
    }
};

TEST(DriftAngleMath, GroundPlaneAnglesFollowTheQuadrants) {
    const struct {
        float x, z, degrees;
    } cases[] = {{1, 0, 0},      {-1, 0, 180},   {0, -1, 90},    {0, 1, 270},  {0, 0, 0},
                 {1, 1, 315},    {1, -1, 45},    {-1, -1, 135},  {-1, 1, 225}};
    for (const auto& c : cases) EXPECT_NEAR(GetAngleDegrees2D(c.x, c.z), c.degrees, 1e-3f) << c.x << "," << c.z;
}

TEST_F(Drift, AnAngleHeldAtTheLimitFailsOnlyPastTheHoldLimit) {
    const struct {
        int bonus;
        int heldMs;  // in 100 ms frames, all within the limit
    } cases[] = {{-1, 1500}, {5, 3000}};
    for (const auto& c : cases) {
        CarPhysics& car = Drifting(-1.0f, 30.0f);
        car.m_activeBonus = c.bonus;
        car.m_localVelocity = vector3df(1.0f, 0.0f, 20.0f);
        for (int t = 0; t < c.heldMs; t += 100) {
            EXPECT_EQ(car.UpdateDriftAngle(100), 30.0f);
            EXPECT_TRUE(car.IsDriftCounted());
        }
        EXPECT_EQ(car.GetDriftHoldTime(), c.heldMs);
        EXPECT_FALSE(car.m_failedDrift) << c.bonus;
        car.UpdateDriftAngle(1);
        EXPECT_TRUE(car.m_failedDrift) << c.bonus;
        EXPECT_EQ(car.GetDriftHoldTime(), 0);
        EXPECT_FALSE(car.IsDriftCounted());
        EXPECT_EQ(car.m_failedDriftAngle, 30.0f);
        EXPECT_EQ(car.m_failedDriftVelocity, vector3df(1.0f, 0.0f, 20.0f));
    }
    // Just short of the limit the hold starts over every frame.
    CarPhysics& car = Drifting(1.0f, 29.9f);
    car.m_driftHoldTime = 1400;
    car.m_driftBonus = 1;
    car.UpdateDriftAngle(100);
    EXPECT_EQ(car.GetDriftHoldTime(), 0);
    EXPECT_FALSE(car.m_failedDrift);
    car.ResetDriftState(true);
    EXPECT_FALSE(car.IsDriftCounted());
}

TEST_F(Drift, OilFailsTheDriftInThatFrameOncePerStay) {
    CarPhysics& car = Drifting(1.0f, 5.0f);
    car.m_stateFlags |= 0x2000;
    car.UpdateDriftAngle(16);
    EXPECT_TRUE(car.m_failedDrift);
    EXPECT_TRUE(car.m_oilSpinLatch);
    EXPECT_NEAR(car.m_failedDriftAngle, 5.0f - (10.0f + 25.0f * 0.016f * 0.016f) * 0.016f, 1e-5f);

    // The latch holds while the car stays on the oil.
    CarPhysics& other = Drifting(1.0f, 5.0f);
    other.m_stateFlags |= 0x2000;
    other.m_oilSpinLatch = true;
    other.UpdateDriftAngle(16);
    EXPECT_FALSE(other.m_failedDrift);
}

TEST_F(Drift, TheAngleSwingsAtItsRates) {
    // Counter-steering at full throttle: 10 degrees per second at once, 70 after a second.
    CarPhysics& counter = Drifting(1.0f, -29.0f);
    counter.m_wheelSteerAngle = -0.1f;
    float before = counter.m_driftAngle;
    counter.UpdateDriftAngle(100);
    EXPECT_NEAR(counter.m_driftAngle - before, (0.01f * 60.0f + 10.0f) * 0.1f, 1e-4f);
    for (int i = 0; i < 8; ++i) counter.UpdateDriftAngle(100);
    before = counter.m_driftAngle;
    counter.UpdateDriftAngle(100);
    EXPECT_NEAR(counter.m_driftAngle - before, 7.0f, 1e-4f);
    EXPECT_EQ(counter.m_driftSteerTimer, -1000);
    before = counter.m_driftAngle;
    counter.UpdateDriftAngle(100);
    EXPECT_NEAR(counter.m_driftAngle - before, 7.0f, 1e-4f) << "the timer stops at a second";

    // The kick swings the angle to the far side at 35 degrees per second and
    // ends only beyond 16 degrees there.
    for (float direction : {1.0f, -1.0f}) {
        CarPhysics& car = Drifting(direction, 0.0f);
        car.m_driftKick = true;
        for (int i = 0; i < 4; ++i) car.UpdateDriftAngle(100);
        EXPECT_NEAR(car.m_driftAngle, -14.0f * direction, 1e-4f);
        EXPECT_TRUE(car.m_driftKick);
        car.UpdateDriftAngle(100);
        EXPECT_NEAR(car.m_driftAngle, -17.5f * direction, 1e-4f);
        EXPECT_FALSE(car.m_driftKick);
        EXPECT_EQ(car.m_driftSteerTimer, 1000);
        EXPECT_NEAR(car.m_driftSteerFactor, 0.2f * 17.5f / 30.0f, 1e-5f);
        // Then the free swing at its full 35 degrees per second, a third of it
        // while steering into the drift.
        before = car.m_driftAngle;
        car.UpdateDriftAngle(100);
        EXPECT_NEAR(car.m_driftAngle - before, -3.5f * direction, 1e-4f);
        car.m_wheelSteerAngle = 0.05f * direction;
        before = car.m_driftAngle;
        car.UpdateDriftAngle(100);
        EXPECT_NEAR(car.m_driftAngle - before, -3.5f / 3.0f * direction, 1e-4f);
    }

    // Closing runs towards the drift side at 60 degrees per second, unclamped.
    CarPhysics& closing = Drifting(1.0f, 29.0f);
    closing.m_driftExit = true;
    closing.UpdateDriftAngle(100);
    EXPECT_NEAR(closing.m_driftAngle, 35.0f, 1e-4f);
}

TEST_F(Drift, TheExitComesAfter185MsAndTheEndOnTheDriftSide) {
    const struct {
        float speed;
        int driftTime;
        float steer;  // wheel angle
        float angle;
        bool exit;
    } cases[] = {{40.0f, 185, 0.0f, -5.0f, false},  {40.0f, 186, 0.0f, -5.0f, true},
                 {80.0f, 400, 0.0f, 5.0f, false},   {80.0f, 400, -0.1f, 5.0f, true},
                 {80.0f, 400, -0.1f, -5.0f, false}};
    for (const auto& c : cases) {
        CarPhysics& car = Drifting(1.0f, c.angle);
        car.m_speedKmh = c.speed;
        car.m_driftTime = c.driftTime;
        car.m_wheelSteerAngle = c.steer;
        car.CheckDriftExit();
        EXPECT_EQ(car.m_driftExit, c.exit) << c.speed << " " << c.driftTime << " " << c.angle;
    }

    const struct {
        float direction, angle, speed, kick;
        bool ends;
    } ends[] = {{1.0f, 2.0f, 40.0f, -0.1f, true}, {-1.0f, -2.0f, 80.0f, -0.6f, true}, {1.0f, -2.0f, 80.0f, 0, false}};
    for (const auto& e : ends) {
        CarPhysics& car = Drifting(e.direction, e.angle);
        car.m_driftExit = true;
        car.m_speedKmh = e.speed;
        car.EndClosedDrift();
        EXPECT_EQ((car.GetStateFlags() & 0x40000) == 0, e.ends);
        const int first = e.direction >= 0.0f ? 0 : 1;
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(car.GetWheel(i).spring.velocity, i % 2 == first ? e.kick : 0.0f) << i;
    }
}

TEST_F(Drift, TheFailedDriftLosesSpeedDownToAFifthAndEndsWithItsClip) {
    CarPhysics& car = Drifting(-1.0f, 10.0f);
    car.m_localVelocity = vector3df(2.0f, 0.0f, 30.0f);
    car.m_stateFlags |= 0x2000;
    car.UpdateDriftAngle(16);
    ASSERT_TRUE(car.m_failedDrift);
    // Without a clip of any length the spin counts as played out: a fifth of
    // the speed, never less and never NaN.
    car.ApplyFailedDriftSpeed();
    EXPECT_EQ(car.GetLocalVelocity(), vector3df(2.0f, 0.0f, 30.0f) * 0.2f);
    car.ApplyFailedDriftSpeed();
    EXPECT_EQ(car.GetLocalVelocity(), vector3df(2.0f, 0.0f, 30.0f) * 0.2f);
    EXPECT_TRUE(car.IsPlayerDrifting());

    car.UpdateDriftAngle(16);
    EXPECT_FALSE(car.m_failedDrift);
    EXPECT_EQ(car.GetStateFlags() & 0x40000, 0u);
    EXPECT_TRUE(car.m_failedDriftCameraFlag);
    EXPECT_TRUE(car.IsFailedDriftShiftPending());
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(car.GetWheel(i).spring.velocity, i % 2 == 1 ? -0.9f : 0.0f) << i;
    EXPECT_FALSE(car.IsPlayerDrifting());
}

// The car test oval, whose failed-drift clip runs 1000 ms.
class DriftOnTrack : public CarKit {
protected:
    void SetUp() override {
        Start();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(track.Build(kit)) << track.error();
    }
    void TearDown() override {
        built.clear();
        track.Tear();
        CarKit::TearDown();
    }
    gametest::CarTestTrack track;
};

TEST_F(DriftOnTrack, TheSpinSlowsTheCarByTheShareOfItsClipPlayed) {
    CarPhysics& car = Build(0, 0);
    const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(100.0f);
    car.PlaceAt(pose.position, pose.rotation, false, true);
    car.m_stateFlags |= 0x40000 | 0x2000;  // drifting onto oil
    car.m_driftDirection = 1.0f;
    car.m_driftAngle = 10.0f;
    car.m_localVelocity = vector3df(0.0f, 0.0f, 30.0f);
    car.UpdateDriftAngle(16);
    ASSERT_TRUE(car.m_failedDrift);
    zorvex::scene::ITimelineController* clip = track.failedDriftAnimator()->getTimeController();
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->getCurrentTime(), 0) << "the spin's clip starts over";

    // Where the scene's animation has brought the clip, and the share of the
    // starting speed left: 1 - p^10 of the played share p, a fifth at least.
    const struct {
        int frame;
        float share;
    } cases[] = {{0, 1.0f}, {500, 0.99902344f}, {900, 0.65132156f}, {950, 0.40126306f}, {990, 0.2f}};
    for (const auto& c : cases) {
        clip->jumpTo(c.frame);
        car.ApplyFailedDriftSpeed();
        EXPECT_NEAR(car.GetLocalVelocity().Z, 30.0f * c.share, 1e-4f) << c.frame;
    }
    // The unturned "FailedDrift" node points the body at 180 degrees: the
    // angle is measured from the one the spin began at.
    clip->jumpTo(500);
    const float start = car.m_failedDriftAngle;  // the angle of the frame the spin began in
    EXPECT_NEAR(start, 9.84f, 0.01f);
    EXPECT_FLOAT_EQ(car.UpdateDriftAngle(16), 180.0f - start);
    EXPECT_TRUE(car.m_failedDrift);
    clip->jumpTo(gametest::CarTestTrack::kFailedDriftClipMs);
    car.UpdateDriftAngle(16);
    EXPECT_FALSE(car.m_failedDrift) << "the spin ends with its clip";
    EXPECT_TRUE(car.IsFailedDriftShiftPending());
}

} // namespace
