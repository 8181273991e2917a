// The track scene's step-wise load over the generated sample tracks and the
// real game on the recording driver: which steps wait, the scenes and nodes
// it builds, the grid and finish dummies, the sun and fog, the racers it
// creates and the race objects it leaves in the game.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "cars/TrafficCar.h"
#include "WorldTestSupport.h"
#include "support/video/CRecordingVideoDriver.h"
#include "application/Game.h"
#include "cars/TrafficCar.h"
#include "application/GameUtils.h"
#include "application/GraphicsQuality.h"
#include "cars/GameResFileManager.h"
#include "cars/RaceCar.h"
#include "ai/AIDriver.h"
#include "ai/CameraManager.h"
#include "ai/SplineManager.h"
#include "objects/LevelObjectContainer.h"
#include "zorvex/core/vector3d.h"
#include "application/services/ServiceLog.h"
#include "data/CarDataFile.h"
#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "data/TrackList.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "render/TrackGridSceneNode.h"
#include "menus/MenuManager.h"
#include "render/CustomEffectsBatch.h"
#include "qan/QanEngine.h"
#include "sound/SoundManager.h"
#include "render/OverlaySceneNode.h"
#include "render/RaceSceneManager.h"
#include "ui/hud/Hud.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/CBatchSceneNode.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/IVideoDriver.h"

using namespace worldtest;
using zorvex::scene::ISceneNode;

namespace {

constexpr int kRio = 8;       // "Rio.track"
constexpr int kNightTrack = 10; // "Rio_night.track": no sun glare

// Reads a node's protected flag word.
struct FlagAccess : ISceneNode {
    static constexpr auto kFlags = &FlagAccess::Flags;
};
bool IsActive(const ISceneNode* node) { return node && (node->*FlagAccess::kFlags & zorvex::scene::ESNF_ACTIVE) != 0; }

// A node of the track's general geometry that notes, each time a walk asks
// it to register, whether the scene's culling switch was on.
class CullingProbe : public zorvex::scene::CEmptySceneNode {
public:
    explicit CullingProbe(std::vector<bool>* seen) : m_seen(seen) { setName("culling_probe"); }
    bool onRegisterSceneNode() override {
        if (RaceSceneManager* scenes = GetRaceSceneManager()) m_seen->push_back(scenes->isCullingEnabled());
        return true;
    }

private:
    std::vector<bool>* m_seen;
};

class TrackLoadTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        SetLocalRaceFlag(false);
        services::ClearLog();
    }
    void TearDown() override {
        services::SetLogging(false);
        kit.game().UnloadScene();
        SetLocalRaceFlag(false);
        kit.game().SetTutorialActive(false);
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }
    // A new track scene for the track, not loaded yet.
    TrackScene& Create(int trackId, int raceType = 0, int opponents = 9, bool reverse = false) {
        game().SetRaceType(raceType);
        game().SetOpponentCount(opponents);
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(trackId));
        SetLocalRaceFlag(reverse);
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        game().LoadScene();
        return static_cast<TrackScene&>(*game().GetScene());
    }
    // Runs the load's steps up to and including `last`; how often each step ran.
    std::map<int, int> LoadThrough(TrackScene& track, int last) {
        std::map<int, int> calls;
        int step = 0;
        for (int guard = 0; guard < 1000 && step <= last; ++guard) {
            const int ran = step;
            ++calls[ran];
            if (track.Load(step)) break;
        }
        return calls;
    }
    std::vector<std::string> GridNames(const TrackScene& track) {
        std::vector<std::string> names;
        for (int i = 0; i < track.GetGridDummyCount(); ++i)
            names.push_back(track.GetGridDummy(i) ? track.GetGridDummy(i)->getName() : "(null)");
        return names;
    }
    zorvex::io::IFileSystem* Files() { return game().GetDevice()->getFileSystem().get(); }
};

TEST_F(TrackLoadTest, TheGeneratedTrackLoadsThroughEveryStep) {
    services::SetLogging(true);
    TrackScene& track = Create(kRio);
    const std::map<int, int> calls = LoadThrough(track, TrackScene::kLastLoadStep);
    ASSERT_EQ(calls.size(), 32u);
    // Step 2 loads one of the two listed textures a call, step 22 one menu
    // loading step a call, step 24 one racer a call; the collision and spline
    // steps wait for their managers.
    EXPECT_EQ(calls.at(2), 3);
    EXPECT_EQ(calls.at(24), 10);
    EXPECT_GT(calls.at(8), 1);
    EXPECT_GE(calls.at(9), 1);
    EXPECT_GT(calls.at(22), 1) << "the menus load over several calls";
    for (int step : {0, 1, 3, 10, 19, 23, 30}) EXPECT_EQ(calls.at(step), 1) << "step " << step;
    // The last step answers true every time it runs.
    int step = TrackScene::kLastLoadStep;
    EXPECT_TRUE(track.Load(step));
    EXPECT_TRUE(track.Load(step));
    EXPECT_EQ(step, TrackScene::kLastLoadStep);

    EXPECT_EQ(track.GetDependencies(), (std::vector<std::string>{"track_road.tga", "track_verge.tga"}));
    ASSERT_NE(track.GetRoot(), nullptr);
    // The grid dummy of the main scene stays in place and active; the road,
    // the low and the other scenery went into their batch nodes.
    ISceneNode* dummy = track.GetRoot()->getSceneNodeFromName("CarDummy_05");
    ASSERT_NE(dummy, nullptr);
    EXPECT_EQ(dummy->getParent(), track.GetRoot());
    EXPECT_TRUE(IsActive(dummy));
    EXPECT_EQ(ChildNames(track.GetRoot()), "CarDummy_05,Sky_sun");
    ASSERT_NE(track.GetRoadProjected(), nullptr);
    EXPECT_EQ(track.GetRoadProjected()->getID(), 104000);
    ASSERT_NE(track.GetRoadGrid(), nullptr);
    EXPECT_EQ(track.GetRoadGrid()->getID(), 105000);
    // The general scenery culls against the race's near band.
    EXPECT_NE(dynamic_cast<TrackGridSceneNode*>(track.GetRoadGrid()), nullptr);
    ASSERT_NE(track.GetLowRoad(), nullptr);
    EXPECT_EQ(track.GetLowRoad()->getID(), 106000);
    ASSERT_NE(track.GetBillboards(), nullptr);
    EXPECT_EQ(ChildNames(track.GetBillboards()), "Flags_node");
    ASSERT_NE(track.GetSkybox(), nullptr);
    EXPECT_EQ(track.GetSkybox()->getID(), 109000);
    ASSERT_NE(track.GetSunGlare(), nullptr);
    EXPECT_TRUE(track.GetSunGlare()->isVisible());
    EXPECT_FALSE(track.HasNoSunGlare());
    // The main scene's sun node "Sky_sun".
    const std::array<float, 3>& sun = testsupport::kSampleSunPosition;
    EXPECT_EQ(track.GetSunPosition(), zorvex::core::vector3df(sun[0], sun[1], sun[2]));
    ASSERT_NE(track.GetSunLight(), nullptr);
    EXPECT_EQ(track.GetSunLight()->getPosition(), track.GetSunPosition());

    // Dummies of the Extra scene; the Extra scene waits inactive.
    EXPECT_EQ(GridNames(track), (std::vector<std::string>{"CarDummy_01", "CarDummy_02", "CarDummy_03", "CarDummy_04",
                                                          "CarDummy_05", "CarDummy_06", "CarDummy_07", "CarDummy_08",
                                                          "CarDummy_09", "CarDummy_10"}));
    EXPECT_EQ(track.GetEndDummyCount(), 4);
    EXPECT_EQ(track.GetTutorialDummyCount(), 0);
    ASSERT_NE(track.GetExtraScene(), nullptr);
    EXPECT_FALSE(IsActive(track.GetExtraScene()));
    EXPECT_NE(track.GetExtraScene()->getSceneNodeFromName("Lamp"), nullptr);
    EXPECT_EQ(track.GetExtraScene()->getSceneNodeFromName("Lamp_ModeReverse"), nullptr);
    ASSERT_NE(track.GetFailedDriftNode(), nullptr);
    EXPECT_FALSE(IsActive(track.GetFailedDriftNode()));
    EXPECT_NE(track.GetFailedDriftAnimator(), nullptr);

    // Trails, fog, crash slots, camera manager.
    EXPECT_NE(track.GetTrail(0), nullptr);
    EXPECT_NE(track.GetTrail(1), nullptr);
    EXPECT_EQ(track.GetFogColour(), zorvex::video::SColor(255, 0x80, 0x90, 0xa0));
    for (int i = 0; i < TrackScene::kCrashSlotCount; ++i) EXPECT_NE(track.GetCrashSlot(i), nullptr);
    EXPECT_NE(track.GetCameraManager(), nullptr);

    // Racers: the player and nine AI opponents, on the grid from the back.
    ASSERT_EQ(track.GetRacerCount(), 10);
    for (int i = 0; i < 10; ++i) {
        RaceCar* car = track.GetCar(i);
        ASSERT_NE(car, nullptr);
        EXPECT_EQ(car->GetControllerType(), i == 0 ? 0 : 1) << i;
        EXPECT_EQ(car->GetDriverIndex(), i) << "the driver index";
        EXPECT_EQ(car->GetId(), i) << "the racer index";
        EXPECT_EQ(car->m_gridSlot, 9 - i);
        EXPECT_EQ(car->GetCurrentPathNode(), i == 0 ? car->GetCurrentPathNode() : -1);
        // Its four wheel trails are members of the scene's trail manager 0.
        ASSERT_NE(track.GetTrailManager(0), nullptr);
        const auto& members = track.GetTrailManager(0)->GetMembers();
        for (int wheel = 0; wheel < 4; ++wheel)
            EXPECT_NE(std::find(members.begin(), members.end(), car->GetWheelTrail(wheel)), members.end()) << i;
    }
    EXPECT_EQ(track.GetTrailManager(0), track.GetTrail(0));
    EXPECT_EQ(static_cast<GameScene&>(track).GetTrailManager(2), nullptr);
    // Outside multiplayer the traffic pool joins the cars the world update walks.
    ASSERT_EQ(GetTrafficCarCount(), 10);
    ASSERT_EQ(track.GetAllCars().size(), 20u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(track.GetAllCars()[10 + static_cast<std::size_t>(i)], GetTrafficCar(i)) << i;

    // The race objects in the game; the archive is gone again.
    EXPECT_NE(game().GetPickup(), nullptr);
    EXPECT_NE(game().GetNitroZone(), nullptr);
    EXPECT_NE(game().GetRabbitZone(), nullptr);
    EXPECT_FALSE(game().IsFinishSequenceSkipped());
    EXPECT_FALSE(Files()->existFile("RioExtra.bdae"));
    services::TakeLog();
    // The level objects came from section 1: every type object is there.
    ASSERT_NE(LevelObjectContainer::Peek(), nullptr);
    for (int type = 0; type < LevelObjectContainer::kTypeCount; ++type)
        EXPECT_NE(LevelObjectContainer::Peek()->GetTypeObject(type), nullptr) << type;
    ASSERT_NE(Hud::Peek(), nullptr) << "the load makes the HUD";
    // The in-game menus are loaded in flat mode.
    ASSERT_NE(game().GetMenuManager(), nullptr);
    EXPECT_FALSE(game().GetMenuManager()->Is3DMode());

    // Tear-down gives the game's slots back.
    game().UnloadScene();
    EXPECT_EQ(game().GetPickup(), nullptr);
    EXPECT_EQ(game().GetNitroZone(), nullptr);
    EXPECT_EQ(game().GetRabbitZone(), nullptr);
}

// A rabbit race's direction arrow goes under the overlay node: its mesh
// reaches the overlay pass's list, drawn in front of the camera, and the
// ordinary walk never meets it. Other races have no arrow.
TEST_F(TrackLoadTest, ARabbitRaceLoadsItsArrowForTheOverlayPass) {
    for (const int raceType : {0, 6}) {
        SCOPED_TRACE(raceType);
        TrackScene& track = Create(kRio, raceType, 2);
        LoadThrough(track, TrackScene::kLastLoadStep);
        ISceneNode* arrow = game().GetArrowNode();
        if (raceType != 6) {
            EXPECT_EQ(arrow, nullptr);
            game().UnloadScene();
            continue;
        }
        ASSERT_NE(arrow, nullptr);
        RaceSceneManager* smgr = GetRaceSceneManager();
        ASSERT_NE(smgr, nullptr);
        EXPECT_EQ(arrow->getParent(), smgr->GetOverlayNode());
        smgr->ClearRenderLists();
        EXPECT_FALSE(smgr->GetOverlayNode()->onRegisterSceneNode());
        ASSERT_EQ(smgr->OverlaySolidNodeList.size(), 1u);
        bool underArrow = false;
        for (ISceneNode* n = smgr->OverlaySolidNodeList[0].Node; n; n = n->getParent()) underArrow |= n == arrow;
        EXPECT_TRUE(underArrow) << "the arrow's own mesh";
        smgr->ClearRenderLists();
        game().UnloadScene();
        EXPECT_EQ(game().GetArrowNode(), nullptr);
    }
}

TEST_F(TrackLoadTest, RoadBatchesNeedProgrammableShadingAndAreReadyAfterTheirCompilation) {
    // A driver without a shading language gets no road batches; the groups'
    // children are still taken off the scene.
    kit.driver().setShadingLanguageVersion(0);
    TrackScene& plain = Create(kRio);
    LoadThrough(plain, TrackScene::kLastLoadStep);
    EXPECT_EQ(plain.GetRoadProjected(), nullptr);
    EXPECT_EQ(plain.GetRoadGrid(), nullptr);
    EXPECT_EQ(plain.GetLowRoad(), nullptr);
    EXPECT_EQ(ChildNames(plain.GetRoot()), "CarDummy_05,Sky_sun");
    ASSERT_NE(GetRaceSceneManager(), nullptr);
    EXPECT_TRUE(GetRaceSceneManager()->AreBatchesReady());
    game().UnloadScene();

    // With shading, a node of the general geometry put on the track's root
    // before the groups are sorted is baked with the culling switch off, and
    // the switch is back on for the race's frames.
    kit.driver().setShadingLanguageVersion(120);
    TrackScene& shaded = Create(kRio);
    std::vector<bool> seen;
    int step = 0;
    for (int guard = 0; guard < 1000 && step < 10; ++guard) shaded.Load(step);
    ASSERT_NE(shaded.GetRoot(), nullptr);
    auto* probe = new CullingProbe(&seen);
    shaded.GetRoot()->addChild(probe);
    probe->drop();
    for (int guard = 0; guard < 1000 && step <= TrackScene::kLastLoadStep; ++guard)
        if (shaded.Load(step)) break;
    EXPECT_NE(shaded.GetRoadProjected(), nullptr);
    EXPECT_NE(shaded.GetRoadGrid(), nullptr);
    EXPECT_NE(shaded.GetLowRoad(), nullptr);
    EXPECT_TRUE(GetRaceSceneManager()->AreBatchesReady());
    EXPECT_EQ(seen, std::vector<bool>{false});
    EXPECT_TRUE(GetRaceSceneManager()->isCullingEnabled());
}

TEST_F(TrackLoadTest, GridDummiesByRaceTypeAndDirection) {
    const struct {
        int raceType, opponents;
        bool reverse;
        std::vector<std::string> names;
    } cases[] = {
        {0, 7, false, {"CarDummy_01", "CarDummy_02", "CarDummy_03", "CarDummy_04", "CarDummy_05", "CarDummy_06",
                       "CarDummy_07", "CarDummy_08"}},
        {5, 7, false, {"CarDummy_01_Drag", "CarDummy_02_Drag", "CarDummy_03_Drag", "CarDummy_04_Drag"}},
        {2, 2, false, {"CarDummy_10", "CarDummy_10", "CarDummy_10"}},
        {4, 1, false, {"CarDummy_10", "CarDummy_10"}},
        {0, 2, true, {"CarDummy_01_Reverse", "CarDummy_02_Reverse", "CarDummy_03_Reverse"}},
        // No drag dummy runs the other way: the entries stay, null.
        {5, 1, true, {"(null)", "(null)"}},
    };
    for (const auto& c : cases) {
        TrackScene& track = Create(kRio, c.raceType, c.opponents, c.reverse);
        LoadThrough(track, 4);
        EXPECT_EQ(GridNames(track), c.names) << "race type " << c.raceType << (c.reverse ? " reversed" : "");
        ASSERT_NE(track.GetExtraScene(), nullptr);
        if (c.reverse) {
            EXPECT_NE(track.GetExtraScene()->getSceneNodeFromName("Lamp"), nullptr);
            EXPECT_EQ(track.GetExtraScene()->getSceneNodeFromName("Lamp_ModeNormal"), nullptr);
            ASSERT_EQ(track.GetEndDummyCount(), 4);
            EXPECT_STREQ(track.GetEndDummy(1)->getName(), "CarDummyEnd_02_Reverse");
        }
        game().UnloadScene();
    }
}

TEST_F(TrackLoadTest, TheShopsGridBonusSwapsThePlayersPlaceOnlyWithAnExistingEntry) {
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    const std::int32_t savedBonus = profile.activeBonus;
    profile.activeBonus = 2;
    game().SetCareerRace(true);
    TrackScene& full = Create(kRio, 0, 9);
    LoadThrough(full, 4);
    const std::vector<std::string> names = GridNames(full);
    ASSERT_EQ(names.size(), 10u);
    EXPECT_TRUE((names[0] == "CarDummy_05" && names[4] == "CarDummy_01") ||
                (names[0] == "CarDummy_06" && names[5] == "CarDummy_01"))
        << names[0];
    game().UnloadScene();
    // Three places: neither 4 nor 5 exists, the grid stays in order.
    TrackScene& small = Create(kRio, 0, 2);
    LoadThrough(small, 4);
    EXPECT_EQ(GridNames(small), (std::vector<std::string>{"CarDummy_01", "CarDummy_02", "CarDummy_03"}));
    game().SetCareerRace(false);
    profile.activeBonus = savedBonus;
}

TEST_F(TrackLoadTest, ATutorialCreatesOneCarAndCollectsItsDummies) {
    game().SetTutorialActive(true);
    TrackScene& track = Create(kRio);
    LoadThrough(track, TrackScene::kLastLoadStep);
    EXPECT_EQ(track.GetCarsToCreate(), 1);
    EXPECT_EQ(track.GetRacerCount(), 1);
    EXPECT_EQ(track.GetTutorialDummyCount(), 2);
}

TEST_F(TrackLoadTest, ATutorialOnATrackMissingFromTheListDrivesTheFirstRow) {
    // No track has id 0: a tutorial drives the first row, a race nothing.
    for (bool tutorial : {true, false}) {
        game().SetTutorialActive(tutorial);
        TrackScene& track = Create(0);
        // A tutorial loads to its end (each load runs its steps once).
        LoadThrough(track, tutorial ? TrackScene::kLastLoadStep : 4);
        EXPECT_EQ(track.GetEndDummyCount(), tutorial ? 4 : 0) << tutorial;
        EXPECT_EQ(track.GetTutorialDummyCount(), tutorial ? 2 : 0) << tutorial;
        // The first row's track sounds (its sound set 1) come with it.
        if (tutorial) EXPECT_TRUE(QanEngine::IsDataValid(game().GetSoundManager()->GetSoundData(581)));
        game().UnloadScene();
    }
    game().SetTutorialActive(false);
}

TEST_F(TrackLoadTest, AMissingFinishDummyInALiteCareerRaceSkipsTheFinish) {
    // A track id outside the list: no archive, no Extra scene, no finish dummies.
    const std::uint8_t lite = g_liteMode;
    g_liteMode = 1;
    game().SetCareerRace(true);
    TrackScene& track = Create(99);
    LoadThrough(track, 4);
    EXPECT_EQ(track.GetEndDummyCount(), 0);
    EXPECT_TRUE(game().IsFinishSequenceSkipped());
    game().UnloadScene();
    game().SetCareerRace(false);
    TrackScene& other = Create(99);
    LoadThrough(other, 4);
    EXPECT_FALSE(game().IsFinishSequenceSkipped()) << "only in a career race";
    g_liteMode = lite;
}

TEST_F(TrackLoadTest, ATrackWithoutItsFilesLoadsToTheEndWithoutAWord) {
    // Neither archive, scenes, level objects nor trail images: the load goes
    // through every step and tells nothing of what it lacked.
    testing::internal::CaptureStderr();
    TrackScene& track = Create(99);
    LoadThrough(track, TrackScene::kLastLoadStep);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(track.GetRoot(), nullptr);
    EXPECT_EQ(track.GetExtraScene(), nullptr);
    EXPECT_EQ(said, "");
}

TEST_F(TrackLoadTest, ALaneOrderNoDriverTookDoesNotSteerACarOfTheNextRace) {
    // A level script orders a car the race does not have to hold a lane
    // for good; the player leaves and races the next track with a full grid.
    TrackScene& first = Create(kRio, 0, 1);
    LoadThrough(first, TrackScene::kLastLoadStep);
    const int absent = 5;
    ASSERT_LT(first.GetRacerCount(), absent + 1);
    game().GetSplineManager()->AddLaneRequest({LANEBHV_LEFT_MAX, absent, -1.0f, true});
    game().UnloadScene();

    TrackScene& next = Create(kNightTrack, 0, 9);
    LoadThrough(next, TrackScene::kLastLoadStep);
    RaceCar* car = nullptr;
    for (int i = 0; i < next.GetRacerCount(); ++i)
        if (next.GetCar(i) && next.GetCar(i)->GetId() == absent) car = next.GetCar(i);
    ASSERT_NE(car, nullptr);
    next.UpdateWorld(33, 33);
    EXPECT_FALSE(car->GetAIDriver()->laneOverride) << "held lane " << car->GetAIDriver()->overrideLane;
    EXPECT_TRUE(game().GetSplineManager()->GetLaneRequests().empty());
}

TEST_F(TrackLoadTest, WithoutSunGlareTheSunRisesToTwiceItsDistance) {
    TrackScene& track = Create(kNightTrack);
    LoadThrough(track, 20);
    EXPECT_TRUE(track.HasNoSunGlare());
    ASSERT_NE(track.GetSunGlare(), nullptr);
    EXPECT_FALSE(track.GetSunGlare()->isVisible());
    EXPECT_FLOAT_EQ(track.GetSunPosition().X, 80000.0f);
    EXPECT_NEAR(track.GetSunPosition().Y, 2.0f * std::hypot(80000.0f, 30000.0f), 0.02f);
    EXPECT_FLOAT_EQ(track.GetSunPosition().Z, -30000.0f);
}

TEST_F(TrackLoadTest, TheLocalCarTakesItsSetUpFromTheProfile) {
    CarDataFile* cars = game().GetCarData();
    ASSERT_NE(cars, nullptr);
    game().SetRaceSetupValue(0, 2);
    game().SetRaceSetupValue(1, -1);
    auto& record = game().GetSaveManager()->GetProfile().carUpgrades[2];
    for (int b = 0; b < 6; ++b) record[11 + b] = static_cast<std::uint8_t>(b + 2);
    TrackScene& track = Create(kRio, 0, 1);
    LoadThrough(track, TrackScene::kLastLoadStep);
    ASSERT_EQ(track.GetRacerCount(), 2);
    const RaceCarSetup& local = track.GetCar(0)->GetSetup();
    EXPECT_EQ(track.GetCar(0)->GetCarIndex(), 2);
    EXPECT_EQ(local[0], 1);
    EXPECT_EQ(local[9], 2);
    EXPECT_EQ(local[5], 4);
    EXPECT_EQ(local[7], 5);
    EXPECT_EQ(local[8], 5);
    EXPECT_EQ(local[6], 6);
    EXPECT_EQ(local[10], 7);
    const RaceCarSetup& ai = track.GetCar(1)->GetSetup();
    EXPECT_EQ(ai[0], 0);
    EXPECT_LT(ai[10], 4) << "255, a random row of the car's four colour rows, chosen by the car";
    EXPECT_EQ(ai[9], 2) << "the level of the player's car";
    EXPECT_EQ(cars->GetCarValue(track.GetCar(1)->GetCarIndex(), 11), cars->GetCarValue(2, 11))
        << "a random car of the player's class";

    // An invalid selected car falls back to the default car.
    game().UnloadScene();
    game().SetRaceSetupValue(0, 99);
    TrackScene& again = Create(kRio, 0, 0);
    LoadThrough(again, TrackScene::kLastLoadStep);
    EXPECT_EQ(game().GetSelectedCar(0), cars->FindCar(Game::kDefaultCarId));
}

// On a host, a racer without a device is driven by the AI and, with no car
// chosen, takes a random car of the room's class, whatever the host drives;
// a room open to every class may give it any car.
TEST_F(TrackLoadTest, AHostsAIRacerTakesACarOfTheRoomsClass) {
    CarDataFile* cars = game().GetCarData();
    MpRaceManager* race = GetRaceManager();
    ASSERT_NE(cars, nullptr);
    ASSERT_NE(race, nullptr);
    game().SetRaceSetupValue(0, 2);
    const int hostClass = cars->GetCarValue(2, 11);
    int roomClass = -1;
    for (int r = 0; r < cars->GetCarCount() && roomClass < 0; ++r)
        if (cars->GetCarValue(r, 11) != hostClass && cars->GetCarValue(r, 11) <= 2) roomClass = cars->GetCarValue(r, 11);
    ASSERT_GE(roomClass, 0) << "the sample cars hold a second class";
    Comms comms(race);
    comms.m_isServer = true;
    const struct {
        int setting;
        bool anyCar;
    } cases[] = {{roomClass, false}, {hostClass, false}, {3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        game().SetRaceSetupValue(1, -1);
        race->m_raceSettings[MpRaceManager::kSettingCarClass] = static_cast<std::uint8_t>(c.setting);
        race->m_pComms = &comms;
        race->m_nPlayerIdx = 0;
        TrackScene& track = Create(kRio, 0, 1);
        LoadThrough(track, 24);
        race->m_pComms = nullptr;
        ASSERT_EQ(track.GetRacerCount(), 2);
        EXPECT_TRUE(track.GetCar(1)->IsControllerType(Car::kAI));
        const int carId = track.GetCar(1)->GetCarIndex();
        if (c.anyCar)
            EXPECT_TRUE(carId >= 0 && carId < cars->GetCarCount());
        else
            EXPECT_EQ(cars->GetCarValue(carId, 11), c.setting) << "car " << carId;
        game().UnloadScene();
    }
}

// The listed textures load as the scene's nodes look them up, so that a node
// naming one finds it and loads no second copy.
TEST_F(TrackLoadTest, TheListedTexturesLoadUnderTheNamesTheScenesNodesLookFor) {
    zorvex::video::CTextureManager* textures = game().GetTextureManager();
    ASSERT_NE(textures, nullptr);
    TrackScene& track = Create(kRio);
    LoadThrough(track, 2);
    const std::uint16_t count = textures->getTextureCount();
    for (const std::string& name : track.GetDependencies()) {
        SCOPED_TRACE(name);
        const auto loaded = GameResFileManager::Resolve(name.c_str(), [&](const char* file, const char* registration) {
            return textures->getTexture(nullptr, registration);
        });
        EXPECT_NE(loaded, nullptr) << "loaded at the second load step, found without its file";
    }
    EXPECT_EQ(textures->getTextureCount(), count);
}

// A track whose list names a texture outside the resources loads nothing for it.
class ListedTrack : public TrackScene {
public:
    using TrackScene::TrackScene;
    using TrackScene::m_vDependencies;
};

TEST_F(TrackLoadTest, AListedTextureOutsideTheResourcesIsNotLoaded) {
    zorvex::video::CTextureManager* textures = game().GetTextureManager();
    ASSERT_NE(textures, nullptr);
    testsupport::TempDir outside;
    testsupport::TgaFile tga;
    ASSERT_TRUE(testsupport::WriteFile(outside.file("stray.tga"), testsupport::WriteTga(tga)));
    ListedTrack track(kRio, false);
    track.m_vDependencies = {outside.file("stray.tga"), "../" + outside.file("stray.tga").substr(1)};
    const std::uint16_t count = textures->getTextureCount();
    while (!track.LoadNextDependencyTexture()) {
    }
    EXPECT_EQ(textures->getTextureCount(), count);
}

} // namespace
