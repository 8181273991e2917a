// The car base's wheel spin and tint, and the car's bounded counters.
#include <gtest/gtest.h>

#include "cars/CarBase.h"
#include "cars/CarCounterSet.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "application/Game.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

struct PlainCarBase : CarBase {
    PlainCarBase() : CarBase(7) {}
    void SetDamageLevel(int, float) override {}
    float GetDamageLevel(int) override { return 0.0f; }
};

TEST(CarBase, WheelSpinStaysWithinOneTurnEitherWay) {
    // Rates are in radians per second. 100 for 100 ms is 10 radians, and taking off one turn of
    // 6.283 leaves 3.717; a negative angle gets a turn added instead.
    const struct {
        float rate;
        int ms;
        float expected;
    } cases[] = {{100.0f, 100, 10.0f - 6.2831855f}, {-100.0f, 100, -10.0f + 6.2831855f}, {10.0f, 100, 1.0f}};
    for (const auto& c : cases) {
        PlainCarBase car;
        car.SetWheelSpinRates(c.rate, c.rate);
        car.Update(c.ms);
        EXPECT_NEAR(car.m_frontWheelAngle, c.expected, 1e-4f) << c.rate;
        EXPECT_NEAR(car.m_rearWheelAngle, c.expected, 1e-4f) << c.rate;
    }
    PlainCarBase fresh;
    EXPECT_EQ(fresh.GetId(), 7);
    EXPECT_EQ(fresh.GetLodLevel(), 3);
    EXPECT_TRUE(fresh.m_onScreen);
}

class HaltedRace : public gametest::GameKitTest {};

TEST_F(HaltedRace, WheelsDoNotTurnWhileTheRaceIsHalted) {
    PlainCarBase car;
    car.SetWheelSpinRates(100.0f, 50.0f);
    kit.game().SetRaceHalted(true);
    car.Update(100);
    EXPECT_EQ(car.m_frontWheelAngle, 0.0f);
    EXPECT_EQ(car.m_rearWheelAngle, 0.0f);
    kit.game().SetRaceHalted(false);
    // Time spent halted is not made up: 10 ms at rate 100 gives 1 radian, without the 10 radians
    // of the halted update.
    car.Update(10);
    EXPECT_FLOAT_EQ(car.m_frontWheelAngle, 1.0f);
    EXPECT_FLOAT_EQ(car.m_rearWheelAngle, 0.5f);
}

TEST_F(HaltedRace, AGoneCarTakesItsNodeOutOfTheSceneAndFreesWhatNothingUses) {
    zorvex::scene::ISceneNode* root = kit.sceneManager().getRootSceneNode();
    auto* node = new zorvex::scene::CEmptySceneNode();
    root->addChild(node);
    zorvex::video::CTextureManager* textures = GetVideoDriver()->getTextureManager();
    // The manager may already hold textures, so the checks compare with this count and not with
    // zero.
    const auto before = textures->getTextureCount();
    // The returned texture is not kept, so nothing but the manager refers to it and the car's
    // clean-up can release it.
    textures->addTexture(zorvex::core::dimension2d<zorvex::u32>(4, 4), "unused by anyone",
                         zorvex::video::EPF_R8G8B8A8, false);
    ASSERT_EQ(textures->getTextureCount(), before + 1);
    {
        // The car lives only inside this block, so its destructor has run before the checks below.
        PlainCarBase car;
        car.m_sceneNode = node;
        node->grab();
    }
    EXPECT_EQ(node->getParent(), nullptr) << "the node left the scene";
    EXPECT_EQ(textures->getTextureCount(), before) << "unused resources were released";
    // The node is dropped only after its parent has been read, since giving up the last reference
    // deletes it.
    node->drop();
    node->drop();
}

TEST(CarBase, TintStepsBetween9And90WithoutOvershooting) {
    // Speed sets the size of the step, held between 9 and 90. Speeds 0 and -5 both move 1 to 10,
    // 50 steps by 45 to 46, and 250 steps by 90, to 91 going up or from 200 to 110 going down. A
    // target of 20 is nearer than the step, so the tint stops on it.
    const struct {
        float speed, from, target, expected;
    } cases[] = {{0.0f, 1.0f, 200.0f, 10.0f},   {-5.0f, 1.0f, 200.0f, 10.0f}, {50.0f, 1.0f, 200.0f, 46.0f},
                 {250.0f, 1.0f, 200.0f, 91.0f}, {250.0f, 200.0f, 1.0f, 110.0f}, {250.0f, 1.0f, 20.0f, 20.0f}};
    for (const auto& c : cases) {
        PlainCarBase car;
        // Without smoothing the tint itself is set, which gives the step a known starting value.
        car.SetTintTarget(c.from, c.from, c.from, false);
        EXPECT_EQ(car.m_tint[0], c.from) << "immediate without smoothing";
        car.SetTintTarget(c.target, c.target, c.target, true);
        EXPECT_EQ(car.m_tint[0], c.from) << "smooth: only the target";
        car.UpdateTint(c.speed);
        for (float component : car.m_tint) EXPECT_FLOAT_EQ(component, c.expected) << c.speed;
    }
}

TEST(CarCounterSet, WritesStayWithinEachCountersBounds) {
    CarCounterSet counters;
    // Counter 0 starts full at 2000, its upper bound, so adding 30 changes nothing; the other six
    // start at 0.
    EXPECT_EQ(counters.GetValue(0), 2000);
    for (int i = 1; i < 7; ++i) EXPECT_EQ(counters.GetValue(i), 0);
    counters.AddValue(0, 30);
    EXPECT_EQ(counters.GetValue(0), 2000);
    counters.AddValue(2, 500);
    EXPECT_EQ(counters.GetValue(2), 100);
    counters.SetValue(3, 2);
    // 2 - 5 would be -3, and the write stops at 0.
    counters.SubtractValue(3, 5);
    EXPECT_EQ(counters.GetValue(3), 0);
    counters.SetValue(0, -1);
    EXPECT_EQ(counters.GetValue(0), 0);
    counters.SetValue(6, 42);
    counters.Reset();
    // Reset restores the starting values, so counter 0 returns to 2000 and not to zero.
    EXPECT_EQ(counters.GetValue(0), 2000);
    EXPECT_EQ(counters.GetValue(6), 0);
}

} // namespace
