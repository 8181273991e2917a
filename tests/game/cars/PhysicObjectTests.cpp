// The physic object: rotation wrapping, the layered velocities and their
// decay, the time step.
#include <gtest/gtest.h>

#include <cmath>

#include "Physics/PhysicObject.h"

using zorvex::core::vector3df;

namespace {

// Nearest float to a full turn. The wrapping tests use it as an exclusive upper bound, since an
// angle equal to it wraps to exactly 0.
constexpr float kTwoPi = 6.2831855f;

// Opens the motion state to the tests.
struct OpenObject : PhysicObject {
    using PhysicObject::m_angularVelocity;
    using PhysicObject::m_frameAngularVelocity;
    using PhysicObject::m_frameVelocity;
    using PhysicObject::m_impulseVelocity;
    using PhysicObject::m_timeScale;
    using PhysicObject::m_timeStep;
};

TEST(PhysicObject, RotationWrapsIntoOneTurnAndTheMatrixKeepsTheHeadingOnly) {
    OpenObject object;
    vector3df rotation(-0.1f, 7.0f, 6.2831855f);
    // The argument is read and written back: the object keeps all three wrapped angles, while the
    // caller's vector returns with the heading alone.
    object.SetPhysicRotation(rotation, true);
    EXPECT_FLOAT_EQ(object.GetRotation().X, kTwoPi - 0.1f);
    EXPECT_FLOAT_EQ(object.GetRotation().Y, 7.0f - kTwoPi);
    EXPECT_FLOAT_EQ(object.GetRotation().Z, 0.0f);
    EXPECT_EQ(rotation, vector3df(0.0f, 7.0f - kTwoPi, 0.0f)) << "the caller's pitch and roll are cleared";
    EXPECT_EQ(object.GetBox().GetBaseRotation(), object.GetRotation()) << "the box keeps all three angles";

    // Local/world conversions turn by the heading alone.
    vector3df quarter(0.4f, 3.1415927f / 2, 0.3f);
    // If the pitch of 0.4 or the roll of 0.3 entered the matrix, the forward vector would leave
    // the ground plane. A quarter turn of heading alone takes local +Z to world +X.
    object.SetPhysicRotation(quarter, true);
    const vector3df forward = object.GetForwardVector();
    EXPECT_NEAR(forward.X, 1.0f, 1e-5f);
    EXPECT_NEAR(forward.Y, 0.0f, 1e-5f);
    EXPECT_NEAR(forward.Z, 0.0f, 1e-5f);
    const vector3df back = object.InverseRotateVector(forward);
    EXPECT_NEAR(back.Z, 1.0f, 1e-5f);
}

TEST(PhysicObject, LargeOrInvalidAnglesStayInOneTurn) {
    OpenObject object;
    vector3df start(1.0f, 2.0f, 3.0f);
    object.SetPhysicRotation(start, false);
    // The NaN has to leave the pitch of 1.0 set just before. The other two angles lie beyond ten
    // turns, so they are only checked against the half-open range and, for Y, a tolerance: 100
    // less 15 turns is about 5.752.
    vector3df rotation(NAN, 100.0f, -1000.0f);
    object.SetPhysicRotation(rotation, false);
    EXPECT_FLOAT_EQ(object.GetRotation().X, 1.0f) << "a NaN keeps the old angle";
    for (float angle : {object.GetRotation().Y, object.GetRotation().Z}) {
        EXPECT_GE(angle, 0.0f);
        EXPECT_LT(angle, kTwoPi);
    }
    EXPECT_NEAR(object.GetRotation().Y, std::fmod(100.0f, kTwoPi), 1e-4f);
}

TEST(PhysicObject, AnglesWithinTenTurnsWrapOneTurnAtATime) {
    // Expected values are what whole turns of 6.2831855 subtracted or added one
    // at a time in single precision leave; one remainder would differ in the
    // last bits. A tiny negative angle that rounds up to a whole turn is 0.
    const struct {
        float angle, expected;
    } cases[] = {{20.0f, 0x1.26837p+0f},   {-20.0f, 0x1.487edap+2f}, {50.0f, 0x1.81220ap+2f},
                 {-62.0f, 0x1.a9e86p-1f},  {13.0f, 0x1.bc094p-2f},   {-1e-9f, 0.0f}};
    for (const auto& c : cases) {
        OpenObject object;
        vector3df rotation(0.0f, c.angle, 0.0f);
        object.SetPhysicRotation(rotation, true);
        // Compared exactly, because EXPECT_FLOAT_EQ tolerates 4 units in the last place and would
        // hide the rounding difference this test is about.
        EXPECT_EQ(object.GetRotation().Y, c.expected) << c.angle;
        EXPECT_EQ(rotation.Y, c.expected) << "the caller's vector is wrapped in place";
    }
}

TEST(PhysicObject, TheStepsTurnIsSummedBeforeItIsAddedToTheRotation) {
    // Each part of the turn alone is below half a float step of the heading
    // 1.0; together they are above it and move the heading by one step.
    const struct {
        const char* name;
        void (*step)(PhysicObject&);
    } steps[] = {{"Integrate", [](PhysicObject& o) { o.Integrate(); }},
                 {"IntegrateDamped", [](PhysicObject& o) { o.IntegrateDamped(false, false, false); }}};
    for (const auto& c : steps) {
        OpenObject object;
        vector3df rotation(0.0f, 1.0f, 0.0f);
        object.SetPhysicRotation(rotation, true);
        object.SetTimeStep(1000);
        // The lasting velocity is multiplied by m_timeScale during the step, so dividing by it
        // here leaves a turn of 3.1e-8. The one-step velocity below adds another 3.1e-8 over a
        // step of one second. Floats just above 1.0 are about 1.19e-7 apart: either part alone
        // rounds back to 1.0, but their sum of 6.2e-8 passes the half step of 5.96e-8.
        object.AddAngularVelocity(0.0f, 3.1e-8f / object.m_timeScale, 0.0f, true);
        object.AddAngularVelocity(0.0f, 3.1e-8f, 0.0f, false);
        c.step(object);
        EXPECT_EQ(object.GetRotation().Y, std::nextafter(1.0f, 2.0f)) << c.name;
    }
}

TEST(PhysicObject, AResetComesToRestLevelAtItsHeadingAndPlace) {
    OpenObject object;
    object.SetPosition(vector3df(4, 5, 6));
    vector3df tilted(0.3f, 1.0f, 0.2f);
    object.SetPhysicRotation(tilted, false);
    object.SetVelocity(vector3df(1, 0, 0));
    // Fills the impulse layer on top of the base velocity, so the zero total after the reset
    // covers both.
    object.AddLinearVelocity(vector3df(0, 0, 2), true, false);
    object.AddAngularVelocity(0, 1, 0, true);
    EXPECT_EQ(object.Reset(), 0);
    EXPECT_EQ(object.GetRotation(), vector3df(0.0f, 1.0f, 0.0f)) << "pitch and roll are levelled";
    EXPECT_EQ(object.GetBox().GetBaseRotation(), vector3df(0.3f, 1.0f, 0.2f)) << "the box is not turned yet";
    EXPECT_EQ(object.GetPosition(), vector3df(4, 5, 6));
    EXPECT_EQ(object.GetTotalVelocity(), vector3df(0, 0, 0));
    EXPECT_EQ(object.m_angularVelocity, vector3df(0, 0, 0));
}

TEST(PhysicObject, ImpulseVelocityDecaysBy1000PerSecondWithoutOvershoot) {
    // A step of 0.01 s takes off 10 units: 15 leaves 5, 10 ends at 0, and 5 must stop at 0 instead
    // of turning round.
    struct Case {
        float length, expected;
    } cases[] = {{5.0f, 0.0f}, {15.0f, 5.0f}, {10.0f, 0.0f}};
    for (const Case& c : cases) {
        OpenObject object;
        object.m_timeStep = 0.01f;
        // (0.6, 0, 0.8) has length 1, so the product has the length of the case and an X to Z
        // ratio of 0.75 that the decay must keep.
        object.m_impulseVelocity = vector3df(0.6f, 0.0f, 0.8f) * c.length;
        object.Integrate();
        EXPECT_NEAR(object.m_impulseVelocity.getLength(), c.expected, 1e-4f) << c.length;
        // Skipped when the velocity has decayed to zero, where the ratio would be 0/0.
        if (c.expected > 0) EXPECT_NEAR(object.m_impulseVelocity.X / object.m_impulseVelocity.Z, 0.75f, 1e-5f);
        EXPECT_NEAR(object.GetPosition().getLength(), c.length * 0.01f, 1e-5f) << "moved before the decay";
    }
}

TEST(PhysicObject, AZeroStepMovesNothingAndClearsTheOneStepVelocities) {
    OpenObject object;
    object.SetPosition(vector3df(1, 2, 3));
    object.SetVelocity(vector3df(10, 0, 0));
    object.AddLinearVelocity(vector3df(0, 0, 4), false, false);
    object.AddAngularVelocity(0, 2, 0, false);
    object.AddAngularVelocity(0, 1, 0, true);
    object.SetTimeStep(0);
    object.Integrate();
    EXPECT_EQ(object.GetPosition(), vector3df(1, 2, 3));
    EXPECT_EQ(object.GetRotation(), vector3df(0, 0, 0));
    // The one-step velocities are dropped even though no time passed; they don't carry over to the
    // next step.
    EXPECT_EQ(object.m_frameVelocity, vector3df(0, 0, 0));
    EXPECT_EQ(object.m_frameAngularVelocity, vector3df(0, 0, 0));
    EXPECT_EQ(object.m_angularVelocity, vector3df(0, 1, 0)) << "no time, no decay";
}

TEST(PhysicObject, TimeStepAndVelocityHelpers) {
    OpenObject object;
    // 33 ms is the step at which m_timeScale is 1; m_timeStep holds the same step in seconds.
    object.SetTimeStep(33);
    EXPECT_FLOAT_EQ(object.m_timeScale, 1.0f);
    EXPECT_FLOAT_EQ(object.m_timeStep, 0.033f);

    object.AddLinearVelocity(vector3df(3, 0, 0), true, true);
    // Impulses given this way compete by length and are not summed, which would give (3, 1, 0).
    object.AddLinearVelocity(vector3df(0, 1, 0), true, true);
    EXPECT_EQ(object.m_impulseVelocity, vector3df(3, 0, 0)) << "a shorter one leaves the longer";
    object.AddLinearVelocity(vector3df(0, 0, 5), true, true);
    EXPECT_EQ(object.m_impulseVelocity, vector3df(0, 0, 5)) << "a longer one replaces it";

    const struct {
        // The value moves towards zero from either side and stops there. The first case would
        // leave 0.0004, so it shows that a tiny remainder snaps to 0.
        float value, amount, expected;
    } approach[] = {{0.0005f, 0.0001f, 0.0f}, {-2.0f, 0.5f, -1.5f}, {0.0f, 1.0f, 0.0f}, {0.5f, 1.0f, 0.0f}};
    for (const auto& c : approach) {
        float value = c.value;
        ApproachZero(value, c.amount);
        EXPECT_FLOAT_EQ(value, c.expected) << c.value;
    }
}

TEST(PhysicObject, DampedStepSettlesTheRollUprightOrOnTheRoof) {
    for (float roll : {3.0f, 0.2f}) {
        OpenObject object;
        vector3df rotation(0, 0, roll);
        object.SetPhysicRotation(rotation, false);
        object.SetTimeStep(33);
        // 200 steps of 33 ms give the roll 6.6 s to settle.
        for (int i = 0; i < 200; ++i) object.IntegrateDamped(false, false, false);
        // The 1.0 only tells the two cases of this test apart; it isn't the roll at which the
        // object picks a side.
        const float target = roll > 1.0f ? 3.1415927f : 0.0f;
        const float r = object.GetRotation().Z;
        // A roll settling at 0 may rest just below a full turn because angles wrap, so the
        // distance is also measured one turn further on and the smaller one counts.
        EXPECT_NEAR(std::fmin(std::fabs(r - target), std::fabs(r - kTwoPi - target)), 0.0f, 1e-3f) << roll;
    }
}

} // namespace
