// Car-crashing object slots: the sphere follows its dummy and tests cars on
// the truncated squared distance.
#include <gtest/gtest.h>

#include <memory>

#include "WorldTestSupport.h"
#include "cars/RaceCar.h"
#include "support/game/BareRaceCar.h"
#include "world/CarCrashingObjectSlot.h"

using namespace worldtest;
using zorvex::core::vector3df;

namespace {

// Tests the slot that reports a car inside a sphere around a scene node. UpdateFromNode copies the
// node's world position into an active slot, and IsCarInside then compares the car's distance with
// the radius, so a slot needs its node, its active flag and an update before it follows anything.
class CrashSlotTest : public ::testing::Test {
protected:
    void TearDown() override { top->drop(); }
    // A car at (x, 0, 0).
    static std::unique_ptr<RaceCar> CarAt(float x) {
        auto car = gametest::MakeBareRaceCar();
        car->SetPosition(vector3df(x, 0, 0));
        return car;
    }

    // Must be declared before dummy, whose initializer uses it as the parent.
    zorvex::scene::ISceneNode* top = AddEmpty(nullptr, "object");
    zorvex::scene::ISceneNode* dummy = AddEmpty(top, "dummy");
};

TEST_F(CrashSlotTest, FreshSlotReportsNothing) {
    CarCrashingObjectSlot slot;
    EXPECT_FALSE(slot.active);
    EXPECT_EQ(slot.radius, 1.8f);
    const auto car = CarAt(0);
    EXPECT_FALSE(slot.IsCarInside(car.get()));
    slot.active = true;
    EXPECT_FALSE(slot.IsCarInside(car.get())) << "no node";
}

TEST_F(CrashSlotTest, InsideOnTheTruncatedSquaredDistance) {
    CarCrashingObjectSlot slot;
    // UpdateFromNode is not called here, so the sphere stays at the origin and x is the distance.
    slot.node = dummy;
    slot.active = true;
    const struct {
        float distance;
        bool inside;
    } cases[] = {{0.0f, true}, {1.9f, true}, {1.99f, true}, {2.1f, false}, {50000.0f, false}, {-50000.0f, false},
                 {1e20f, false}};
    // 1.99 squared is 3.96 and truncates to 3, within 1.8 * 1.8 = 3.24; 2.1 squared is 4.41 and
    // gives 4, outside. The square of 50000 exceeds an int and that of 1e20 a float, and both must
    // read as far away.
    for (const auto& c : cases) {
        const auto car = CarAt(c.distance);
        EXPECT_EQ(slot.IsCarInside(car.get()), c.inside) << c.distance;
    }
    slot.active = false;
    const auto close = CarAt(0.5f);
    EXPECT_FALSE(slot.IsCarInside(close.get())) << "off stops the test at once";
}

TEST_F(CrashSlotTest, TheSphereFollowsItsDummyWhileActive) {
    top->setPosition(10, 0, 0);
    dummy->setPosition(0, 0, 5);
    // Brings the dummy's world position to (10, 0, 5) before the slots read it.
    top->updateAbsolutePosition(true);
    CarCrashingObjectSlot first, second;
    for (CarCrashingObjectSlot* slot : {&first, &second}) {
        slot->node = dummy;
        slot->UpdateFromNode();
        EXPECT_EQ(slot->position, vector3df(0, 0, 0)) << "inactive: unmoved";
        slot->active = true;
        slot->UpdateFromNode();
    }
    const auto car = CarAt(10);
    const auto moved = CarAt(10);
    moved->SetPosition(vector3df(10, 0, 5.5f));
    EXPECT_TRUE(first.IsCarInside(moved.get()));
    EXPECT_TRUE(second.IsCarInside(moved.get())) << "two slots on one dummy both report";
    // This car is 5 away from the dummy along z, so it is outside.
    EXPECT_FALSE(first.IsCarInside(car.get()));
}

} // namespace
