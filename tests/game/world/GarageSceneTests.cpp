// The garage scene on the real game over the sample "Scene.zip": its step-wise
// load, the shown car's stepping, the leapfrogging road sections, the
// background cars' drift, and the car loader job's hand-over and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>

#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/video/CLight.h"
#include "WorldTestSupport.h"
#include "application/GameUtils.h"
#include "application/GraphicsQuality.h"
#include "application/services/ServiceLog.h"
#include "cars/GameResFileManager.h"
#include "data/CarDataFile.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "support/GarageSceneData.h"
#include "support/engine/RecordingLogger.h"
#include "world/GarageCarLoader.h"
#include "render/TrackGridSceneNode.h"
#include "zorvex/IDevice.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace worldtest;

namespace {

class GarageSceneTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        services::ClearLog();
    }
    void TearDown() override {
        kit.game().UnloadScene();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    int CarCount() { return kit.game().GetCarData()->GetCarCount(); }
    PlayerProfile& Profile() { return kit.game().GetSaveManager()->GetProfile(); }
    static int Logged(const std::string& entry) {
        const auto log = services::TakeLog();
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }
};

TEST_F(GarageSceneTest, LoadsInTwentyOneStepsPlusOnePerTexture) {
    GetCurrentScreenRow()->sceneName = "menu_staticSection1.bdae";
    kit.game().LoadScene();
    auto& garage = static_cast<MenuGarageScene&>(*kit.game().GetScene());
    int step = 0;
    int calls = 0;
    bool done = false;
    while (!done && calls < 100) {
        done = garage.Load(step);
        ++calls;
    }
    ASSERT_TRUE(done);
    const std::size_t textures = testsupport::GarageSectionTextures(false).size() +
                                 testsupport::GarageSectionTextures(true).size();
    EXPECT_EQ(garage.GetTextures().size(), textures);
    // Step 1 waits one call per texture, step 11 one call per menu loading
    // step (21 until the menus answer that they are loaded).
    EXPECT_EQ(calls, 21 + static_cast<int>(textures) + 21);
    EXPECT_EQ(step, 21);

    ASSERT_NE(garage.GetRoot(), nullptr);
    ASSERT_NE(garage.GetLoopSection(0), nullptr);
    ASSERT_NE(garage.GetLoopSection(1), nullptr);
    // The meshes went into the batches: the dummies stay, the floor is
    // batched, the road projected, the reflection copy under the reflection node.
    EXPECT_NE(garage.GetRoadGridNode(), nullptr);
    EXPECT_NE(garage.GetRoadProjectedNode(), nullptr);
    ASSERT_NE(garage.GetRoadReflectionNode(), nullptr);
    EXPECT_EQ(ChildNames(garage.GetRoadReflectionNode()), "garage_floor_reflection");
    EXPECT_EQ(garage.GetRoadGridNode()->getID(), 151000);
    EXPECT_NE(dynamic_cast<TrackGridSceneNode*>(garage.GetRoadGridNode()), nullptr);
    EXPECT_EQ(garage.GetRoadProjectedNode()->getID(), 104000);
    for (const std::string& name : testsupport::GarageStaticNodeNames())
        EXPECT_NE(garage.GetRoot()->getSceneNodeFromName(name.c_str()), nullptr) << name;

    // The cars: the selected one at the front place, without driver.
    RaceCar* front = garage.GetCurrentCar();
    ASSERT_NE(front, nullptr);
    EXPECT_EQ(front->GetCarIndex(), MenuGarageScene::WrapCarIndex(Profile().selectedCar));
    EXPECT_FALSE(front->IsDriverVisible());
    EXPECT_EQ(front->GetSceneNode()->getPosition(), zorvex::core::vector3df(0, 0, 0));
    RaceCar* second = garage.GetSlotCar(1);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->IsDriverVisible());
    EXPECT_EQ(second->GetSceneNode()->getPosition(), zorvex::core::vector3df(-6, 0, 20));
    EXPECT_EQ(second->GetDriverIndex(), 0);
    EXPECT_EQ(second->GetControllerType(), 3);
    if (IsLiteMode()) {
        ASSERT_NE(garage.GetSlotCar(2), nullptr);
        EXPECT_EQ(garage.GetSlotCar(2)->GetDriverIndex(), 5);
        EXPECT_EQ(garage.GetSlotCar(2)->GetCarIndex(), MenuGarageScene::WrapCarIndex(5));
    } else {
        EXPECT_EQ(garage.GetSlotCar(2), nullptr);
    }
    EXPECT_FLOAT_EQ(second->m_frontWheelSpinRate, 20.0f);
    EXPECT_EQ(kit.game().GetRaceSetupValue(0), Profile().selectedCar);

    // The crossed effect names, the light and the camera manager.
    ASSERT_NE(garage.GetDustEffect(), nullptr);
    ASSERT_NE(garage.GetSmokeEffect(), nullptr);
    EXPECT_EQ(garage.GetDustEffect()->GetName(), "service_smoke");
    EXPECT_EQ(garage.GetSmokeEffect()->GetName(), "service_dust");
    ASSERT_NE(garage.GetSunLight(), nullptr);
    EXPECT_EQ(garage.GetSunLight()->getPosition(), zorvex::core::vector3df(800, 300, 0));
    // The display cars (id -1) set the car light: the sun light, diffuse 200 of 255.
    ASSERT_EQ(garage.GetCarLightOwner(), garage.GetSunLight());
    {
        auto* light = dynamic_cast<zorvex::scene::CLightSceneNode*>(garage.GetCarLightOwner());
        ASSERT_NE(light, nullptr);
        const zorvex::video::SColorf diffuse = light->getLight()->DiffuseColor;
        EXPECT_FLOAT_EQ(diffuse.r, 200 / 255.0f);
        EXPECT_FLOAT_EQ(diffuse.g, 200 / 255.0f);
        EXPECT_FLOAT_EQ(diffuse.b, 200 / 255.0f);
    }
    EXPECT_NE(garage.GetCameraManager(), nullptr);
    EXPECT_NE(kit.game().GetMenuManager(), nullptr);
    EXPECT_FLOAT_EQ(garage.GetLoopOffset(0), MenuGarageScene::kSectionLength);
    EXPECT_FLOAT_EQ(garage.GetLoopOffset(1), 0.0f);

    // A further call past the end changes nothing.
    EXPECT_TRUE(garage.Load(step));
    EXPECT_EQ(step, 21);
}

TEST_F(GarageSceneTest, SelectedCarSetupComesFromTheProfileRecord) {
    std::uint8_t* record = Profile().carUpgrades[2];
    record[11] = 3;  // fitted performance level
    record[12] = 1;  // part category 0
    record[13] = 2;  // part category 1
    record[14] = 0;  // part category 2
    record[16] = 4;  // paint
    const RaceCarSetup setup = MenuGarageScene::SelectedCarSetup(2);
    EXPECT_EQ(setup[0], 1);
    EXPECT_EQ(setup[4], 255);
    EXPECT_EQ(setup[5], 2);
    EXPECT_EQ(setup[6], 1);
    EXPECT_EQ(setup[7], 3);
    EXPECT_EQ(setup[8], 3);
    EXPECT_EQ(setup[9], 3);
    EXPECT_EQ(setup[10], 4);
    // Past the profile's fifteen records the defaults stand.
    const RaceCarSetup beyond = MenuGarageScene::SelectedCarSetup(15);
    const RaceCarSetup defaults;
    for (int i = 5; i <= 10; ++i) EXPECT_EQ(beyond[i], defaults[i]) << i;
    const RaceCarSetup background = MenuGarageScene::BackgroundCarSetup();
    EXPECT_EQ(background[3], 0);
    EXPECT_EQ(background[4], 255);
    EXPECT_EQ(background[1], IsLiteMode() ? 0 : 1);
}

TEST_F(GarageSceneTest, CarStepsWrapAroundTheCarTable) {
    MenuGarageScene& garage = LoadGarageScene(kit);
    const int n = CarCount();
    ASSERT_GT(n, 1);
    struct Case {
        int from, step, expected;
        bool next;
    };
    const Case cases[] = {{0, 1, n - 1, false}, {n - 1, 1, 0, true}, {0, n + 2, 2 % n, true},
                          {1, 2 * n + 1, 0, false}, {0, n, 0, true}};
    for (const Case& c : cases) {
        Profile().selectedCar = c.from;
        garage.SelectNextCar(0);  // resets nothing but the shown car
        while (garage.GetSelectedCarIndex() != c.from) garage.SelectNextCar(1);
        if (c.next)
            garage.SelectNextCar(c.step);
        else
            garage.SelectPreviousCar(c.step);
        EXPECT_EQ(garage.GetSelectedCarIndex(), c.expected) << c.from << " " << c.step;
        ASSERT_NE(garage.GetCurrentCar(), nullptr);
        EXPECT_EQ(garage.GetCurrentCar()->GetCarIndex(), c.expected);
        EXPECT_EQ(kit.game().GetRaceSetupValue(0), c.expected);
        EXPECT_FALSE(garage.IsCarPending());
        EXPECT_TRUE(garage.IsReleasePending());
    }
    EXPECT_EQ(MenuGarageScene::WrapCarIndex(-1), n - 1);
    EXPECT_EQ(MenuGarageScene::WrapCarIndex(-3 * n), 0);
    EXPECT_EQ(MenuGarageScene::WrapCarIndex(5), 5 % n);
}

TEST_F(GarageSceneTest, AChangeWhilePendingOnlyAsksForAResourceRelease) {
    MenuGarageScene& garage = LoadGarageScene(kit);
    garage.UpdateContent(16);
    EXPECT_FALSE(garage.IsReleasePending());
    RaceCar* shown = garage.GetCurrentCar();
    const int selected = garage.GetSelectedCarIndex();
    garage.SetCarPending(0);
    garage.SelectNextCar(1);
    garage.SelectPreviousCar(3);
    EXPECT_EQ(garage.GetCurrentCar(), shown);
    EXPECT_EQ(garage.GetSelectedCarIndex(), selected);
    EXPECT_TRUE(garage.IsReleasePending());

    // A null delivery only ends the wait.
    GarageCarLoader loader(&garage, 1);
    garage.SetPendingLoader(&loader);
    garage.OnCarLoaded(nullptr);
    EXPECT_FALSE(garage.IsCarPending());
    EXPECT_EQ(garage.GetPendingLoader(), nullptr);
    EXPECT_EQ(garage.GetCurrentCar(), shown);

    // A car delivered for slot 1 replaces the background car at its place.
    garage.SetCarPending(1);
    auto* car = new RaceCar(3, RaceCarSetup(), 0, nullptr, -1, 3);
    garage.OnCarLoaded(car);
    EXPECT_EQ(garage.GetSlotCar(1), car);
    EXPECT_TRUE(car->IsDriverVisible());
    EXPECT_EQ(car->GetSceneNode()->getPosition(), zorvex::core::vector3df(-6, 0, 20));
    EXPECT_FLOAT_EQ(car->m_rearWheelSpinRate, 20.0f);
}

TEST_F(GarageSceneTest, SectionsLeapfrogAndBackgroundCarsDriftWithinTheirBounds) {
    MenuGarageScene& garage = LoadGarageScene(kit);
    const float length = MenuGarageScene::kSectionLength;
    const float wrap = MenuGarageScene::kWrapDistance;
    std::uint32_t frameSeed = 99;
    float maxSway = 0.0f;
    int clamps = 0;
    for (int frame = 0; frame < 3000; ++frame) {
        const int dt = 1 + static_cast<int>(StepRandomSeed(frameSeed) % 120);
        garage.UpdateContent(dt);
        const float step = dt * 20.0f / 1000.0f;
        for (int i = 0; i < 2; ++i) {
            EXPECT_LE(garage.GetLoopOffset(i), length + step);
            EXPECT_GE(garage.GetLoopOffset(i), -length - step);
        }
        const float z0 = garage.GetLoopSection(0)->getPosition().Z;
        const float z1 = garage.GetLoopSection(1)->getPosition().Z;
        const float apart = std::fmod(std::fabs(z0 - z1), wrap);
        EXPECT_NEAR(apart, length, 0.05f) << frame;
        for (int slot = 1; slot < 3; ++slot) {
            if (!garage.GetSlotCar(slot)) continue;
            const float p = garage.GetSwayPos(slot);
            ASSERT_LE(std::fabs(p), 1.0f);
            maxSway = std::max(maxSway, std::fabs(p));
            if (std::fabs(p) == 1.0f) {
                ++clamps;
                EXPECT_EQ(garage.GetSwayVel(slot), 0.0f);
            }
            // The car stands at its slot place, moved along z by its drift.
            const zorvex::core::vector3df at = garage.GetSlotCar(slot)->GetSceneNode()->getPosition();
            EXPECT_FLOAT_EQ(at.Z, (slot == 1 ? 20.0f : 30.0f) + p);
        }
    }
    EXPECT_GT(maxSway, 0.0f);
    (void)clamps;
}

// The scrolling road's two sections, as the world moves them, lay their
// ground one after the other without a gap between them, through which a
// line of the sky would show across the menus' backdrop.
TEST_F(GarageSceneTest, TheScrollingRoadsSectionsMeetWithoutAGap) {
    MenuGarageScene& garage = LoadGarageScene(kit);
    std::uint32_t frameSeed = 7;
    float narrowest = 1e9f;
    for (int frame = 0; frame < 1200; ++frame) {
        garage.UpdateContent(1 + static_cast<int>(StepRandomSeed(frameSeed) % 120));
        // Where each section's ground lies along z, in the world.
        float nearZ[2], farZ[2];
        for (int i = 0; i < 2; ++i) {
            zorvex::scene::ISceneNode& section = *garage.GetLoopSection(i);
            section.updateAbsolutePosition(true);
            const auto& box = section.getTransformedBoundingBox();
            nearZ[i] = box.MinEdge.Z;
            farZ[i] = box.MaxEdge.Z;
            ASSERT_LT(nearZ[i], farZ[i]) << "section " << i << " lays no ground";
        }
        const int first = nearZ[0] < nearZ[1] ? 0 : 1;
        const float overlap = farZ[first] - nearZ[1 - first];
        narrowest = std::min(narrowest, overlap);
        ASSERT_GE(overlap, 0.0f) << "a gap of " << -overlap << " m between the sections at frame " << frame
                                 << " (the first from " << nearZ[first] << " to " << farZ[first] << ")";
    }
    std::printf("the sections overlap by at least %.3f m\n", static_cast<double>(narrowest));
}

// Whether the group has emitters and none of them is stopped.
bool Emitting(const EffectGroup& effect) {
    if (effect.GetNodes().empty()) return false;
    for (const ParticleEffectSceneNode* node : effect.GetNodes())
        if (node->IsStopped()) return false;
    return true;
}

TEST_F(GarageSceneTest, StoppedScrollingHaltsTheSectionsAndWheelsButNotTheDrift) {
    MenuGarageScene& garage = LoadGarageScene(kit);
    garage.SetScrolling(false);
    const float z = garage.GetLoopSection(0)->getPosition().Z;
    EXPECT_EQ(garage.GetSlotCar(1)->m_frontWheelSpinRate, 0.0f);
    EXPECT_EQ(garage.GetSlotCar(1)->m_rearWheelSpinRate, 0.0f);
    for (int i = 0; i < 50; ++i) garage.UpdateContent(33);
    EXPECT_EQ(garage.GetLoopSection(0)->getPosition().Z, z);
    EXPECT_NE(garage.GetSwayPos(1), 0.0f);
    garage.SetScrolling(true);
    EXPECT_EQ(garage.GetSlotCar(1)->m_frontWheelSpinRate, 20.0f);

    // The garage view hides the road and the background cars and stops the
    // service effects; leaving it brings them back.
    garage.HideBackground();
    garage.StopServiceEffects();
    EXPECT_FALSE(garage.GetLoopSection(1)->isVisible());
    EXPECT_FALSE(garage.GetSlotCar(1)->GetSceneNode()->isVisible());
    EXPECT_FALSE(garage.GetDustEffect()->IsAnyVisible());
    EXPECT_FALSE(Emitting(*garage.GetSmokeEffect()));
    garage.ShowBackground();
    garage.StartServiceEffects();
    EXPECT_TRUE(garage.GetLoopSection(1)->isVisible());
    EXPECT_TRUE(garage.GetSlotCar(1)->GetSceneNode()->isVisible());
    EXPECT_TRUE(garage.GetDustEffect()->IsAnyVisible());
    EXPECT_TRUE(Emitting(*garage.GetSmokeEffect()));
}

TEST_F(GarageSceneTest, TheSceneLeavesTheGraphAndTheMenusWhenDestroyed) {
    zorvex::scene::ISceneNode* root = kit.sceneManager().getRootSceneNode();
    const std::size_t before = root->getChildren().size();
    LoadGarageScene(kit);
    EXPECT_GT(root->getChildren().size(), before);
    kit.game().UnloadScene();
    EXPECT_EQ(root->getChildren().size(), before);
    EXPECT_EQ(kit.game().GetMenuManager(), nullptr);
    EXPECT_STREQ(LoadedSceneName, "NO_LOADED_SCENE");
}

TEST_F(GarageSceneTest, AFogOfDarkBlueIsSetAtTheEnd) {
    LoadGarageScene(kit);
    zorvex::video::CGlobalMaterialParameterManager* globals =
        kit.game().GetDevice()->getVideoDriver()->getGlobalMaterialParameterManager();
    ASSERT_NE(globals, nullptr);
    zorvex::video::SColor colour;
    ASSERT_TRUE(globals->getParameterCvt(globals->getParameterID("FogColor0"), 0, colour));
    EXPECT_EQ(colour, zorvex::video::SColor(255, 16, 19, 39));
    float density = 0.0f;
    ASSERT_TRUE(globals->getParameterCvt(globals->getParameterID("FogDensity0"), 0, density));
    EXPECT_FLOAT_EQ(density, 0.8f);
}

// ---- the car loader job ------------------------------------------------------

class CountingListener : public CarLoadListener {
public:
    void OnCarLoaded(RaceCar* car) override {
        ++calls;
        index = car ? car->GetCarIndex() : -1;
        if (car) setup = car->GetSetup();
        delete car;
    }
    int calls = 0;
    int index = -2;
    RaceCarSetup setup;
};

// A car the loader or a listener failed to delete is a leak that the
// sanitizer build's leak check reports.
TEST_F(GarageSceneTest, LoaderDeliversOnItsThreadOrDeletesTheCarWhenCancelled) {
    CountingListener listener;
    {
        GarageCarLoader job(&listener, 4);
        ASSERT_TRUE(job.Start());
        job.Join();
        EXPECT_FALSE(job.IsRunning());
    }
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(listener.index, 4);
    EXPECT_EQ(listener.setup[0], 1);
    EXPECT_EQ(listener.setup[4], 255);

    // The game's driver has no loading-thread context: the job says so on
    // both ends, still builds the car, and reports the failed release.
    testsupport::RecordingLogger log;
    GarageCarLoader cancelled(&listener, 2);
    cancelled.Cancel();
    EXPECT_NE(cancelled.Run(), 0);
    EXPECT_EQ(listener.calls, 1);
    EXPECT_TRUE(log.has("Cannot activate GL rendering context", zorvex::ELL_ERROR));
    EXPECT_TRUE(log.has("Cannot deactivate GL rendering context", zorvex::ELL_ERROR));

    // A null listener ends the job before anything is built (a car being
    // built marks the car files not ready).
    const bool wasReady = GameResFileManager::IsCarReady();
    GameResFileManager::SetCarReady(true);
    GarageCarLoader idle(nullptr, 1);
    EXPECT_EQ(idle.Run(), 0);
    EXPECT_TRUE(GameResFileManager::IsCarReady());
    GameResFileManager::SetCarReady(wasReady);

    // The listener's default hand-over deletes the car.
    CarLoadListener plain;
    plain.OnCarLoaded(new RaceCar(0, RaceCarSetup(), 0, nullptr, -1, 3));
}

TEST_F(GarageSceneTest, DestroyingTheSceneCancelsItsPendingLoader) {
    MenuGarageScene& garage = LoadGarageScene(kit);
    GarageCarLoader job(&garage, 1);
    garage.SetPendingLoader(&job);
    garage.SetCarPending(0);
    kit.game().UnloadScene();
    EXPECT_TRUE(job.IsCancelled());
    job.Run();  // builds, then deletes the car instead of delivering it
}

// The listed textures load as the sections' nodes look them up: after the
// texture step each one is found under its looked-up name, without its file.
TEST_F(GarageSceneTest, TheListedTexturesLoadUnderTheNamesTheSectionsLookFor) {
    GetCurrentScreenRow()->sceneName = "menu_staticSection1.bdae";
    kit.game().LoadScene();
    auto& garage = static_cast<MenuGarageScene&>(*kit.game().GetScene());
    int step = 0;
    for (int calls = 0; step < 2 && calls < 100; ++calls) garage.Load(step);
    ASSERT_FALSE(garage.GetTextures().empty());
    zorvex::video::CTextureManager* textures = kit.game().GetTextureManager();
    const std::uint16_t count = textures->getTextureCount();
    for (const std::string& name : garage.GetTextures()) {
        SCOPED_TRACE(name);
        EXPECT_NE(GameResFileManager::Resolve(name.c_str(), [&](const char*, const char* registration) {
                      return textures->getTexture(nullptr, registration);
                  }),
                  nullptr);
    }
    EXPECT_EQ(textures->getTextureCount(), count);
}

} // namespace
