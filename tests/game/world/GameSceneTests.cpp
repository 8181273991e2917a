// The scene base on the real game and scene manager: the loaded-scene name,
// the track flag, freezing, the camera manager's life and the nodes a scene
// takes out of the graph when it goes.
#include <gtest/gtest.h>

#include <memory>

#include "WorldTestSupport.h"
#include "application/StateManager.h"
#include "application/services/ServiceLog.h"
#include "zorvex/scene/CSceneManager.h"

using namespace worldtest;

namespace {

// Checks what the scene base does from construction to destruction, with ProbeScene standing for a
// scene and the real game used where scenes are replaced. Constructing a scene sets the global
// loaded-scene name and destroying it resets the name. Between the two, the tests follow the
// camera manager through the entries it logs and the scene's nodes through the names of the root's
// children.
class GameSceneTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        root = kit.sceneManager().getRootSceneNode();
        services::ClearLog();
    }
    void TearDown() override {
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // Count of an entry in the stand-ins' record since the last call.
    static int Logged(const std::string& entry) {
        // Taking the log empties it, so two different entries of the same step cannot be counted
        // with two calls.
        const auto log = services::TakeLog();
        return static_cast<int>(std::count(log.begin(), log.end(), entry));
    }

    zorvex::scene::ISceneNode* root = nullptr;
};

TEST_F(GameSceneTest, NameSetsTheTrackFlagAndTheLoadedSceneName) {
    EXPECT_STREQ(LoadedSceneName, "NO_LOADED_SCENE");
    EXPECT_FALSE(IsSceneLoaded());
    {
        ProbeScene track("TRACK_SCENE");
        EXPECT_TRUE(track.IsTrackScene());
        EXPECT_STREQ(LoadedSceneName, "TRACK_SCENE");
        EXPECT_TRUE(IsSceneLoaded());
        EXPECT_EQ(track.GetUpdateDivisor(), 1);
        EXPECT_EQ(track.GetCameraManager(), nullptr);
    }
    EXPECT_STREQ(LoadedSceneName, "NO_LOADED_SCENE");
    ProbeScene garage("menu_staticSection1.bdae");
    EXPECT_FALSE(garage.IsTrackScene());
    EXPECT_STREQ(LoadedSceneName, "menu_staticSection1.bdae");
}

TEST_F(GameSceneTest, TheGameReplacesAScenePassingThroughNoLoadedScene) {
    ScreenInfo* row = GetCurrentScreenRow();
    ASSERT_NE(row, nullptr);
    row->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    ASSERT_NE(kit.game().GetScene(), nullptr);
    EXPECT_TRUE(kit.game().GetScene()->IsTrackScene());
    row->sceneName = "menu_staticSection1.bdae";
    kit.game().LoadScene();
    EXPECT_FALSE(kit.game().GetScene()->IsTrackScene());
    EXPECT_STREQ(LoadedSceneName, "menu_staticSection1.bdae");
    int step = 0;
    // Load advances the step itself and returns true when done, leaving the step one past the
    // last.
    while (!kit.game().GetScene()->Load(step)) {
    }
    EXPECT_EQ(step, MenuGarageScene::kLastLoadStep + 1);
    EXPECT_NE(kit.game().GetCameraManager(), nullptr);

    // The game unloads before it creates: the new scene starts from no scene.
    kit.game().UnloadScene();
    std::string before;
    // The probe notes in the string the loaded-scene name it found on construction.
    ProbeScene next("TRACK_SCENE", &before);
    EXPECT_EQ(before, "NO_LOADED_SCENE");
}

TEST_F(GameSceneTest, FrozenSceneNeitherUpdatesNorAppliesAPendingReload) {
    ProbeScene scene("TRACK_SCENE");
    // The root has to be set before the camera manager is created, which takes it over as its
    // scene root.
    scene.m_pRoot = AddEmpty(root, "main");
    scene.CreateCameraManager();
    ASSERT_NE(scene.GetCameraManager(), nullptr);
    EXPECT_EQ(scene.GetCameraManager()->GetSceneRoot(), scene.m_pRoot);
    scene.OnRaceEnd();
    EXPECT_TRUE(scene.GetCameraManager()->IsReloadPending());
    // Sets only the relative position. The absolute one follows when the scene updates, which
    // shows below whether Update did anything.
    scene.m_pRoot->setPosition(1.0f, 2.0f, 3.0f);
    services::ClearLog();

    scene.SetFrozen(true);
    EXPECT_TRUE(scene.IsFrozen());
    scene.PreUpdate(33);
    scene.Update(33);
    EXPECT_TRUE(scene.GetCameraManager()->IsReloadPending()) << "the reload waits";
    EXPECT_EQ(scene.m_pRoot->getAbsolutePosition(), zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(services::TakeLog().empty());

    scene.SetFrozen(false);
    // PreUpdate alone applies the pending reload, before Update moves the cameras.
    scene.PreUpdate(33);
    EXPECT_FALSE(scene.GetCameraManager()->IsReloadPending());
    scene.Update(33);
    EXPECT_EQ(Logged("Camera.Update 33"), 1);
    EXPECT_EQ(scene.m_pRoot->getAbsolutePosition(), zorvex::core::vector3df(1.0f, 2.0f, 3.0f));
}

TEST_F(GameSceneTest, CreatingTheCameraManagerTwiceLeavesOne) {
    auto scene = std::make_unique<ProbeScene>("TRACK_SCENE");
    scene->CreateCameraManager();
    scene->CreateCameraManager();
    ASSERT_NE(scene->GetCameraManager(), nullptr);
    // Takes the log once and counts both entries in the copy. This also leaves it empty, so the
    // count after the reset covers the destructor only.
    auto log = services::TakeLog();
    EXPECT_EQ(std::count(log.begin(), log.end(), "Camera.Create"), 2);
    // The second creation destroys the first manager, so one is left for the scene to destroy.
    EXPECT_EQ(std::count(log.begin(), log.end(), "Camera.Destroy"), 1);
    scene.reset();
    EXPECT_EQ(Logged("Camera.Destroy"), 1) << "the scene destroys its camera manager";
}

TEST_F(GameSceneTest, RefreshSwitchesToTheScreensCameraSetOnlyWhenItDiffers) {
    ProbeScene scene("TRACK_SCENE");
    scene.Refresh();
    EXPECT_TRUE(services::TakeLog().empty()) << "no camera manager yet";

    ScreenInfo* row = GetCurrentScreenRow();
    ASSERT_NE(row, nullptr);
    row->cameraSet = 4;
    scene.CreateCameraManager();
    // Drops the entries of the creation, so that only what Refresh does is counted.
    services::ClearLog();
    scene.Refresh();
    EXPECT_EQ(Logged("Camera.Init 4"), 1);
    // Compares pointers: the manager uses the table's own row.
    EXPECT_EQ(scene.GetCameraManager()->GetCameraSet(), GetCameraSetRow(4));
    scene.Refresh();
    EXPECT_TRUE(services::TakeLog().empty()) << "the set in use";
    row->cameraSet = 1;
    scene.Refresh();
    EXPECT_EQ(Logged("Camera.Init 1"), 1);
}

TEST_F(GameSceneTest, DestructionRemovesTheSetNodesAndTheLight) {
    auto scene = std::make_unique<ProbeScene>("TRACK_SCENE");
    scene->m_pRoot = AddEmpty(root, "main");
    scene->m_pRoadGridNode = AddEmpty(root, "grid");
    scene->m_pSunLight = AddLight(root, "sun");
    AddEmpty(root, "other");
    EXPECT_EQ(ChildNames(root), "main,grid,sun,other");
    // An inactive root must be removed from the graph all the same.
    scene->SetRootActive(false);
    scene.reset();
    // "other" was never given to the scene, so it stays.
    EXPECT_EQ(ChildNames(root), "other") << "the projected and reflection nodes were never set";
}

TEST_F(GameSceneTest, RemovedNodesAreForgottenSoTheDestructorLeavesThemAlone) {
    auto scene = std::make_unique<ProbeScene>("TRACK_SCENE");
    scene->m_pRoot = AddEmpty(root, "main");
    scene->m_pRoadReflectionNode = AddEmpty(root, "reflection");
    scene->m_pRoadProjectedNode = AddEmpty(root, "projected");
    scene->RemoveNodes();
    // The pointers are cleared along with the removal; the destructor relies on that to tell which
    // nodes are left to remove.
    EXPECT_EQ(scene->m_pRoot, nullptr);
    EXPECT_EQ(scene->m_pRoadReflectionNode, nullptr);
    EXPECT_EQ(ChildNames(root), "");
    scene.reset();  // would touch the freed nodes otherwise
    EXPECT_EQ(ChildNames(root), "");
}

TEST_F(GameSceneTest, BaseAnswersNoRacersAndNoSun) {
    ProbeScene scene("menu_staticSection1.bdae");
    int step = 0;
    // The base has nothing to load: it is done on the first call and leaves the step at 0.
    EXPECT_TRUE(scene.Load(step));
    EXPECT_EQ(step, 0);
    EXPECT_EQ(scene.GetCar(0), nullptr);
    EXPECT_EQ(scene.GetCarById(1), nullptr);
    EXPECT_EQ(scene.GetSunPosition(), zorvex::core::vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(scene.GetSunLight(), nullptr);
    scene.SetRootActive(true);  // no root: nothing
}

} // namespace
