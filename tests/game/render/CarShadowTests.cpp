// The car shadow in the running game on the recording driver, over the
// sample shadow files: the clip follows the sun's direction in the car's
// frame, the level of detail picks the drawn node, the node follows the
// shadow height, and the neon colour reaches the material. The car is a
// test fake with the car's three calls.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "render/CarShadowSceneNode.h"
#include "render/RaceSceneManager.h"
#include "support/game/CarTestTrack.h"
#include "world/TrackScene.h"
#include "support/BdaeWriter.h"
#include "support/RenderSampleData.h"
#include "support/TestSupport.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/scene/ITimelineController.h"

using namespace zorvex;

namespace {

// What the shadow asks of a race car.
struct FakeCar {
    f32 shadowHeight = 0.f;
    s32 lod = 2;
    scene::ISceneNode* node = nullptr;
    GameScene* scene = nullptr;
    f32 GetShadowHeight() const { return shadowHeight; }
    s32 GetLodLevel() const { return lod; }
    scene::ISceneNode* GetSceneNode() const { return node; }
    GameScene* GetScene() const { return scene; }
};

class CarShadowTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        car.node = new scene::CEmptySceneNode();
        GetRaceSceneManager()->getRootSceneNode()->addChild(car.node);
        car.node->drop();
    }
    CarShadowSceneNode* AddShadow(bool traffic) {
        auto* shadow = new CarShadowSceneNode(traffic ? 0.f : 1.4f, traffic ? 0.f : 3.3f, traffic);
        car.node->addChild(shadow);
        shadow->drop();
        return shadow;
    }
    void PlaceCar(const core::vector3df& position) {
        car.node->setPosition(position);
        car.node->updateAbsolutePosition(false);
    }
    static s32 ClipTime(const CarShadowSceneNode* shadow) {
        return shadow->GetAnimator()->getTimeController()->getCurrentTime();
    }
    // The name of the node the shadow registers for the road's transparent
    // pass ("" when none).
    std::string Registered(CarShadowSceneNode* shadow) {
        RaceSceneManager& smgr = *GetRaceSceneManager();
        smgr.ClearRenderLists();
        EXPECT_FALSE(shadow->onRegisterSceneNode());
        if (smgr.RoadTransparentNodeList.empty()) return "";
        EXPECT_EQ(smgr.RoadTransparentNodeList.size(), 1u);
        // The mesh node itself, named by the shadow node holding it.
        scene::ISceneNode* mesh = smgr.RoadTransparentNodeList[0].Node;
        EXPECT_GT(mesh->getMaterialCount(), 0u);
        const char* name = mesh->getParent() ? mesh->getParent()->getName() : nullptr;
        const std::string result = name ? name : "";
        smgr.ClearRenderLists();
        return result;
    }

    FakeCar car;
};

TEST_F(CarShadowTest, TheClipFollowsTheSunAroundTheCar) {
    CarShadowSceneNode* shadow = AddShadow(false);
    ASSERT_NE(shadow->GetAnimator(), nullptr);
    EXPECT_FLOAT_EQ(shadow->GetMsPerDegree(), 10.f);
    EXPECT_EQ(shadow->GetShadowScene()->getScale(), core::vector3df(0.03f, 0.03f, 0.03f));
    // No track scene: the light stands at (80000, 5000, 80000); the car is
    // placed so that the light lies on its local +z, +x and -x.
    const struct {
        core::vector3df carPosition;
        s32 clipMs;
    } cases[] = {
        {{80000.f, 0.f, 0.f}, 1800},
        {{0.f, 0.f, 80000.f}, 2700},
        {{160000.f, 0.f, 80000.f}, 900},
    };
    for (const auto& c : cases) {
        PlaceCar(c.carPosition);
        shadow->UpdateShadow(&car);
        EXPECT_EQ(ClipTime(shadow), c.clipMs) << c.carPosition.X << ", " << c.carPosition.Z;
    }
    // A car turned a quarter about y (its +x now along world +z) sees the
    // light of the first case on its +x.
    PlaceCar({80000.f, 0.f, 0.f});
    car.node->setRotation(core::quaternion(0.f, std::sin(0.25f * 3.14159265f), 0.f, std::cos(0.25f * 3.14159265f)));
    car.node->updateAbsolutePosition(false);
    shadow->UpdateShadow(&car);
    const s32 turned = ClipTime(shadow);
    EXPECT_EQ(turned, 2700);

    // Far and hidden cars keep the last clip time.
    car.lod = 0;
    PlaceCar({0.f, 0.f, 80000.f});
    shadow->UpdateShadow(&car);
    EXPECT_EQ(ClipTime(shadow), turned);
    EXPECT_EQ(shadow->GetLod(), 0);
}

// The sun that casts the shadow is that of the track the car races on; a
// car of no track (the garage's) is lit from the fixed point, even while
// the game holds a track.
TEST_F(CarShadowTest, TheCarsOwnTrackGivesTheSun) {
    gametest::CarTestTrack track;
    ASSERT_TRUE(track.Build(kit)) << track.error();
    // The oval loads no track files: its sun stands at the origin.
    ASSERT_EQ(track.scene().GetSunPosition(), core::vector3df(0.f, 0.f, 0.f));
    CarShadowSceneNode* shadow = AddShadow(false);
    PlaceCar({80000.f, 0.f, 0.f});
    const struct {
        const char* name;
        GameScene* scene;
        s32 clipMs;
    } cases[] = {
        // The fixed light on the car's +z.
        {"no track", nullptr, 1800},
        // The origin on the car's -x.
        {"on the oval", &track.scene(), 900},
    };
    for (const auto& c : cases) {
        car.scene = c.scene;
        shadow->UpdateShadow(&car);
        EXPECT_EQ(ClipTime(shadow), c.clipMs) << c.name;
    }
    car.scene = nullptr;
}

TEST_F(CarShadowTest, TheLevelOfDetailPicksTheDrawnNodeAndTheHeightTheNodesPlace) {
    CarShadowSceneNode* shadow = AddShadow(false);
    EXPECT_EQ(Registered(shadow), "") << "nothing before the first update";
    const struct {
        s32 lod;
        const char* drawn;
    } cases[] = {{2, "shadow_plane"}, {1, "shadow_plane"}, {0, "simple_diffuse_shadow"}, {-1, ""}};
    for (const auto& c : cases) {
        car.lod = c.lod;
        car.shadowHeight = 0.25f;
        shadow->UpdateShadow(&car);
        EXPECT_EQ(Registered(shadow), c.drawn) << c.lod;
        EXPECT_EQ(shadow->getPosition(), core::vector3df(0.f, 0.25f, 0.f));
    }
    car.lod = 2;
    shadow->UpdateShadow(&car);
    shadow->setVisible(false);
    EXPECT_EQ(Registered(shadow), "") << "a hidden shadow registers nothing";

    // A traffic shadow draws "shadow" from the start, without animation.
    CarShadowSceneNode* traffic = AddShadow(true);
    EXPECT_EQ(traffic->GetAnimator(), nullptr);
    EXPECT_EQ(Registered(traffic), "shadow");
}

TEST_F(CarShadowTest, FilesWithoutTheirNodesRegisterNothing) {
    testsupport::BdaeFile bare = testsupport::TrafficShadowFile();
    bare.visualScenes[0].nodes[0].name = bare.visualScenes[0].nodes[0].id = "something_else";
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + "Objects/shadow_traffic.bdae", testsupport::BdaeBytes(bare)));
    CarShadowSceneNode* traffic = AddShadow(true);
    EXPECT_EQ(Registered(traffic), "");
}

TEST_F(CarShadowTest, TheNeonColourIsStored) {
    CarShadowSceneNode* shadow = AddShadow(false);
    const video::SColorf neon(0.2f, 0.4f, 1.f, 1.f);
    shadow->SetNeonColor(neon);
    EXPECT_EQ(shadow->GetNeonColor().g, 0.4f);
    EXPECT_EQ(shadow->GetNeonColor().a, 1.f);
}

} // namespace
