// The traffic car on the car test oval: what an active car does each frame
// (drive, turn, stop at its spline's end, follow the player, honk, test
// walls), its crash and recycle, its rewind events and its snapshot record.
#include "cars/TrafficCar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/CameraManager.h"
#include "ai/OvalSplines.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "objects/LevelObjectContainer.h"
#include "sound/SoundManager.h"
#include "support/BdaeWriter.h"
#include "support/CarModelData.h"
#include "support/GameDataWriters.h"
#include "support/TrackSampleScenes.h"
#include "support/ZipWriter.h"
#include "support/game/BareRaceCar.h"
#include "support/game/CarTestTrack.h"
#include "world/RewindManager.h"
#include "world/SceneUtils.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/scene/ISceneNode.h"
#include "zorvex/video/ITexture.h"

namespace {

using gametest::CarTestTrack;
using zorvex::core::vector3df;

constexpr float kPi = 3.14159265f;
// Metres to the right of the racing line. The traffic spline, the spawn points and the player's
// "same lane" cases share this offset, so a changed value moves them together.
constexpr float kLane = 6.0f;

// The oval's racing line every 50 m and a traffic spline 6 m right of it
// along the first straight (300 m to 2900 m); the local player's car on the
// racing line and traffic car 1 of the traffic data (model 0 on request).
class TrafficCarTest : public gametest::CarTestTrackTest {
protected:
    // A fatal failure inside the base SetUp only leaves that function, so it has to be checked
    // here before the track is used. The splines are loaded before the player is placed, because
    // PlacePlayer puts the car on spline 0 and updates its position there. The lane's index must
    // be above 0: 0 is the racing line and -1 means the name was not found.
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        if (HasFatalFailure()) return;
        splinetest::LoadOvalSplines(track, {{"traffic_main", splinetest::OvalLane(300.0f, 2900.0f, kLane)}});
        splines = &track.splines();
        laneSpline = splines->FindSplineIndex("traffic_main");
        ASSERT_GT(laneSpline, 0);
        player = gametest::NewBareRaceCar();
        track.AddRacer(player);
        PlacePlayer(100.0f);
    }
    // The pointers in `cars` are not owned, so they are dropped before the traffic manager clears
    // its pool. Both happen before the base TearDown, while the kit is still there to be asked for
    // the manager.
    void TearDown() override {
        cars.clear();
        kit.game().GetTrafficManager()->Clear();
        gametest::CarTestTrackTest::TearDown();
    }

    // `right` is measured from the racing line, so kLane puts the player in the traffic lane. The
    // spline position is updated after the move, since otherwise it would still belong to the old
    // place. The speed is written last, so the car has exactly that speed when the helper returns.
    void PlacePlayer(float distance, float right = 0.0f, float speedKmh = 0.0f) {
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(distance, right);
        player->PlaceAt(pose.position, pose.rotation, false, true);
        player->SetSpline(0, true);
        player->UpdateSplinePosition(0);
        player->m_speedKmh = speedKmh;
    }
    // A traffic car of the model, owned by the traffic manager's pool.
    TrafficCar& MakeCar(int model = 1) {
        // The pool's count is read before the car is added, so each car is built with the number
        // of cars that were there before it.
        TrafficManager* traffic = kit.game().GetTrafficManager();
        auto* car = new TrafficCar(model, &track.scene(), traffic->GetCarCount(), Car::kAI);
        traffic->AddCar(car);
        cars.push_back(car);
        return *car;
    }
    // Spawns the car on the traffic lane at that lap distance.
    TrafficCar& SpawnAt(TrafficCar& car, float distance) {
        // Spawn takes the node the car is heading for, which is the end node of the segment that
        // holds the position, not the start node behind it.
        const vector3df at = CarTestTrack::PoseAt(distance, kLane).position;
        car.Spawn(0, laneSpline, splines->FindSegment(laneSpline, at).end, at);
        return car;
    }
    int LaneNodes() const { return splines->GetNodeCount(laneSpline); }

    SplineManager* splines = nullptr;
    RaceCar* player = nullptr;
    // -1 matches what FindSplineIndex returns for an unknown name.
    int laneSpline = -1;
    std::vector<TrafficCar*> cars;
};

TEST_F(TrafficCarTest, ACarIsBuiltInactiveWithItsWheelsAndSpawnsHeadingAlongItsSpline) {
    TrafficCar& car = MakeCar();
    ASSERT_NE(car.GetSceneNode(), nullptr) << "the model comes from the traffic data";
    EXPECT_FALSE(car.IsVisible());
    EXPECT_TRUE(car.IsRaceOver());
    EXPECT_FALSE(car.GetSceneNode()->isVisible());
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(car.GetWheelNode(i), nullptr) << i;
        EXPECT_EQ(car.GetWheel(i).tyreNode, car.GetWheelNode(i)) << "the wheel record holds its node " << i;
        EXPECT_FLOAT_EQ(car.GetWheel(i).restHeight, car.GetWheelNode(i)->getPosition().Y) << i;
    }
    EXPECT_EQ(car.GetSceneNode()->getID(), 102000 + car.GetId());

    EXPECT_FLOAT_EQ(car.GetCruiseSpeed(), 120.0f);
    EXPECT_FALSE(car.IsModel0());

    const vector3df before = car.GetPosition();
    const int hornTime = car.GetHornTime();
    // Three frames are run so that a position or timer that moved while inactive would show up in
    // the comparison with the values taken before. The same horn time is used again after the
    // spawn, where one 33 ms update must add exactly 33.
    for (int i = 0; i < 3; ++i) car.Update(33);
    EXPECT_EQ(car.GetPosition(), before) << "an inactive car ignores its update";
    EXPECT_EQ(car.GetHornTime(), hornTime) << "no timer runs while inactive";

    SpawnAt(car, 1000.0f);
    EXPECT_TRUE(car.IsVisible());
    EXPECT_FALSE(car.IsRaceOver());
    const vector3df along = CarTestTrack::PoseAt(1000.0f).direction;
    EXPECT_GT(car.GetForwardVector().dotProduct(along), 0.99f) << "heads along the spline";
    EXPECT_FALSE(car.GetSceneNode()->isVisible()) << "shown by the first update";
    car.Update(33);
    EXPECT_EQ(car.GetHornTime(), hornTime + 33);
    car.Update(33);
    // At the cruise speed of 120 km/h, or 33.3 m/s, two 33 ms frames cover about 2.2 m. The bound
    // of 0.5 m therefore tells driving from standing without fixing the exact path.
    EXPECT_GT(car.GetPosition().getDistanceFrom(CarTestTrack::PoseAt(1000.0f, kLane).position), 0.5f)
        << "an active car drives";
}

// Traffic data in place of the game's: model k without the wheel node
// missing[k] (all four wheels where there is none); false when it cannot be
// mounted.
bool MountTrafficWithoutWheels(gametest::GameKit& kit, const std::vector<std::string>& missing) {
    // One tuning serves each model, and the torque table is built up to that tuning's maxRpm so
    // that the two sections of an entry agree. Models past the end of `missing` keep their wheels.
    const testsupport::CarTuning tuning = testsupport::SampleTrafficCarTuning();
    testsupport::ZipWriter zip;
    const std::vector<std::string>& files = testsupport::TrafficFileNames();
    for (std::size_t k = 0; k < files.size(); ++k) {
        testsupport::BdaeFile scene = testsupport::TrafficCarScene(static_cast<int>(k));
        if (k < missing.size())
            std::erase_if(scene.visualScenes[0].nodes,
                          [&](const testsupport::BdaeNode& node) { return node.name == missing[k]; });
        zip.addStored(files[k], testsupport::TrafficFileBytes(
                                    {testsupport::CarParameterSectionBytes(testsupport::CarParameterWords(tuning)),
                                     testsupport::TorqueSectionBytes(testsupport::SampleTorqueTable(200, tuning.maxRpm)),
                                     testsupport::BdaeBytes(scene)}));
    }
    zorvex::io::IFileSystem* fs = kit.game().GetDevice()->getFileSystem().get();
    const std::string path = kit.resources() + "TrafficCar.zip";
    // The order matters: the mounted archive is removed first, then the new file is written, then
    // it is mounted under the same name. The chain stops at the first step that fails, so true
    // means the new data is in place.
    return fs->removeArchive("TrafficCar.zip") && zip.writeTo(path) && fs->addZipFileArchive(path.c_str(), true, true, 1);
}

TEST_F(TrafficCarTest, AModelShortOfAWheelShowsTheWheelsBeforeItAndTurnsNone) {
    // `shown` counts the wheels ahead of the gap. Without Wheel_BL, at index 2, FL and FR are
    // shown, while BR at index 3 stays hidden although its node exists. Without Wheel_FL, at index
    // 0, none is shown. In both cases the wheels that do exist are left unturned.
    const struct {
        int model;
        const char* missing;
        int shown;  // wheels made visible, in FL, FR, BL, BR order
        bool turned;
    } cases[] = {{1, "", 4, true}, {2, "Wheel_BL", 2, false}, {3, "Wheel_FL", 0, false}};
    // The data must be mounted before a car is made, because the constructor loads the model. The
    // position in the list is the model number, so entries 2 and 3 match the last two cases.
    ASSERT_TRUE(MountTrafficWithoutWheels(kit, {"", "", "Wheel_BL", "Wheel_FL"}));
    const char* const names[4] = {"Wheel_FL", "Wheel_FR", "Wheel_BL", "Wheel_BR"};
    for (const auto& c : cases) {
        TrafficCar& car = SpawnAt(MakeCar(c.model), 1000.0f);
        zorvex::scene::ISceneNode* wheels[4];
        for (int i = 0; i < 4; ++i) {
            wheels[i] = car.GetWheelNode(i);
            ASSERT_EQ(wheels[i] == nullptr, std::string(names[i]) == c.missing) << c.missing << " " << names[i];
            // Hiding the wheels first means that a wheel found visible later was shown by
            // UpdateSceneNode and not by the way it was loaded.
            if (wheels[i]) wheels[i]->setVisible(false);
        }
        for (int i = 0; i < 5; ++i) car.Update(33);
        // The spin must be above zero here. Otherwise an unturned wheel could simply mean that
        // there was no turn to apply.
        ASSERT_GT(car.GetFrontWheelSpin(), 0.0f) << c.missing;
        car.UpdateSceneNode(33);
        for (int i = 0; i < 4; ++i) {
            if (!wheels[i]) continue;
            EXPECT_EQ(wheels[i]->isVisible(), i < c.shown) << c.missing << " " << names[i];
            // A quaternion with W equal to 1 is no rotation at all. The check passes when exactly
            // one of "unrotated" and "should turn" holds.
            EXPECT_NE(wheels[i]->getRotation().W == 1.0f, c.turned) << c.missing << " " << names[i];
        }
    }
}

TEST_F(TrafficCarTest, TheTrafficTexturesLoadFromTheirArchive) {
    for (const std::string& name : testsupport::TrafficTextureNames()) {
        const boost::intrusive_ptr<zorvex::video::ITexture> texture = LoadTextureFlagsOff(name.c_str());
        ASSERT_NE(texture, nullptr) << name;
        EXPECT_EQ(texture->getSize().Width, 4u) << name;
    }
}

TEST_F(TrafficCarTest, ACarStopsAtItsSplinesThirdToLastNodeAndIsRecycledOnceThePlayerIsOver150MAway) {
    // With ten nodes, 0 to 9, the third to last is node 7: a car heading for node 6 drives on,
    // while one heading for 7 or 8 stops.
    const struct {
        int nodesFromEnd;
        bool stops;
    } cases[] = {{4, false}, {3, true}, {2, true}};
    for (const auto& c : cases) {
        TrafficCar& car = MakeCar();
        const int node = LaneNodes() - c.nodesFromEnd;
        // The midpoint of the segment that ends at `node`, so the car starts with that node as its
        // target and has not yet reached it.
        const vector3df at =
            (splines->GetNodePosition(laneSpline, node - 1) + splines->GetNodePosition(laneSpline, node)) * 0.5f;
        car.Spawn(0, laneSpline, node, at);
        ASSERT_EQ(car.GetCurrentPathNode(), node);
        PlacePlayer(2850.0f);
        ASSERT_LT(player->GetPosition().getDistanceFrom(car.GetPosition()), 150.0f);
        car.Update(33);
        EXPECT_EQ(car.IsStopped(), c.stops) << c.nodesFromEnd;
        EXPECT_FALSE(car.WantsRecycle()) << c.nodesFromEnd;
        if (!c.stops) continue;
        EXPECT_FLOAT_EQ(car.GetTargetSpeed(), 0.0f);
        // The player is moved to just inside and just outside 150 m of the stopped car. The car
        // changes state only in its own Update, so one has to run after each move. Once it asks to
        // be recycled it no longer counts as stopped.
        player->SetPosition(car.GetPosition() + vector3df(149.0f, 0.0f, 0.0f));
        car.Update(33);
        EXPECT_FALSE(car.WantsRecycle()) << "149 m";
        player->SetPosition(car.GetPosition() + vector3df(151.0f, 0.0f, 0.0f));
        car.Update(33);
        EXPECT_TRUE(car.WantsRecycle()) << "151 m";
        EXPECT_FALSE(car.IsStopped());
    }
}

TEST_F(TrafficCarTest, TheCarTakesThePlayersSpeedOnlyWhenThePlayerIsCloseBehindInItsLane) {
    const struct {
        const char* what;
        float behind;
        float right;
        float speed;
        float expected;
    } cases[] = {
        {"10 m behind at 80", 10.0f, kLane, 80.0f, 80.0f},
        {"10 m behind at 120", 10.0f, kLane, 120.0f, 120.0f},
        {"10 m behind at 125", 10.0f, kLane, 125.0f, 120.0f},
        {"10 m behind, 1 m aside", 10.0f, kLane - 1.0f, 80.0f, 80.0f},
        {"10 m behind, another lane", 10.0f, 0.0f, 80.0f, 120.0f},
        {"25 m behind", 25.0f, kLane, 80.0f, 120.0f},
        {"10 m ahead", -10.0f, kLane, 80.0f, 120.0f},
    };
    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    for (const auto& c : cases) {
        // A negative `behind` puts the player ahead: -10 gives lap distance 1010. No Update runs
        // in this loop, so the car stays at 1000 m and the target speed has to follow from where
        // the player is at the time of the call. At 125 km/h it stays at the cruise speed of 120.
        PlacePlayer(1000.0f - c.behind, c.right, c.speed);
        EXPECT_FLOAT_EQ(car.GetTargetSpeed(), c.expected) << c.what;
    }
}

// The wheels turn 5 pi radians a second at 120 km/h, worked out in the
// order of the frame time, the turn rate and the speed share, to the float.
TEST_F(TrafficCarTest, TheWheelsSpinWithTheFrameTimeAndTheSpeedShareOf120Kmh) {
    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    car.Update(60);
    ASSERT_FLOAT_EQ(car.GetSpeedKmh(), 120.0f);
    // At 120 km/h the share is 1, so 60 ms gives 0.06 * 15.707964, about 0.942 radians. The
    // comparisons below are exact, so regrouping these factors could change the last bit and fail
    // them.
    const float spin = 60.0f * 0.001f * 15.707964f * car.GetSpeedKmh() / 120.0f;
    EXPECT_EQ(car.GetFrontWheelSpin(), spin);
    EXPECT_EQ(car.GetRearWheelSpin(), spin);
}

// A front wheel spins about its own axle, and the axle turns with the
// steering: it stays level whatever the spin, and points off the car's
// axis by the wheels' turn.
TEST_F(TrafficCarTest, TheFrontWheelsTurnWithTheSteeringAndSpinAboutALevelAxle) {
    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    // Turned a quarter away from the lane: the steering stays at its limit.
    car.PlaceAt(car.GetPosition(), car.GetRotation() + vector3df(0.0f, kPi / 2.0f, 0.0f), false, false);
    for (int frame = 0; frame < 6; ++frame) {
        car.Update(33);
        car.UpdateSceneNode(33);
        ASSERT_GT(std::fabs(car.GetSteer()), 0.04f);
        // Wheels 0 and 1 are the front pair. The spin grows from frame to frame, so the axle is
        // checked at several spin angles.
        for (int wheel = 0; wheel < 2; ++wheel) {
            zorvex::scene::ISceneNode* node = car.GetWheelNode(wheel);
            ASSERT_NE(node, nullptr);
            vector3df axle(1.0f, 0.0f, 0.0f);
            node->getRelativeTransformation().rotateVect(axle);
            EXPECT_NEAR(axle.Y, 0.0f, 1e-3f) << "frame " << frame << " wheel " << wheel << " spin "
                                             << car.GetFrontWheelSpin();
            // The model's wheels turn ten times as far as the car steers: a steer of 0.04 radians
            // shows as 0.4, about 23 degrees. The sign is dropped on both sides, so only the size
            // of the turn is compared.
            EXPECT_NEAR(std::fabs(std::atan2(axle.Z, axle.X)), 10.0f * std::fabs(car.GetSteer()), 1e-3f)
                << "frame " << frame << " wheel " << wheel;
        }
    }
}

TEST_F(TrafficCarTest, TheTurnPerFrameIsLimitedMoreForOrdinaryModelsThanForModel0) {
    const struct {
        int model;
        float limitDegrees;
    } cases[] = {{1, 4.545f}, {0, 9.09f}};
    for (const auto& c : cases) {
        TrafficCar& car = SpawnAt(MakeCar(c.model), 1000.0f);
        EXPECT_EQ(car.IsModel0(), c.model == 0);
        // Turned a quarter away from the lane: the look-ahead point lies far to one side.
        car.PlaceAt(car.GetPosition(), car.GetRotation() + vector3df(0.0f, kPi / 2.0f, 0.0f), false, false);
        car.Update(60);
        // The lane lies a quarter turn away, far more than either limit, so the steer found is the
        // limit itself. Model 0 may turn twice as far as the ordinary model in the same 60 ms
        // frame.
        EXPECT_NEAR(std::fabs(car.GetSteer()) * 180.0f / kPi, c.limitDegrees, 0.02f) << c.model;
    }
}

TEST_F(TrafficCarTest, TheHornSoundsNearThePlayerAtMostEvery100MsAndNeverForModel0) {
    const struct {
        const char* what;
        int model;
        float apart;
        bool oncoming;
        float playerSpeed;
        int horn;
    } cases[] = {
        {"same way, 30 km/h faster", 1, 4.0f, false, 150.0f, TrafficCar::kHornSameWay},
        {"same way, 10 km/h faster", 1, 4.0f, false, 130.0f, -1},
        {"oncoming, 60 km/h apart", 1, 4.0f, true, 180.0f, TrafficCar::kHornOncoming},
        {"oncoming, 40 km/h apart", 1, 4.0f, true, 160.0f, -1},
        {"4.5 m away", 1, 4.5f, false, 150.0f, -1},
        {"model 0", 0, 4.0f, false, 150.0f, -1},
    };
    for (const auto& c : cases) {
        TrafficCar& car = SpawnAt(MakeCar(c.model), 1000.0f);
        // The horn check is called directly, without an Update, so both speeds are set by hand.
        // What counts is the difference of the two speeds, also for oncoming cars: 180 against 120
        // is 60 apart, not a closing speed of 300.
        car.m_speedKmh = 120.0f;
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(1000.0f, kLane);
        vector3df rotation = pose.rotation;
        if (c.oncoming) rotation.Y += kPi;
        player->PlaceAt(car.GetPosition() + vector3df(0.0f, 0.0f, c.apart), rotation, false, true);
        player->m_speedKmh = c.playerSpeed;
        car.UpdateHorn(player);
        EXPECT_EQ(car.GetHornSound(), c.model == 0 ? -1 : c.horn) << c.what;
        // Sounding the horn sets its timer back to 0. In the silent cases the timer must be left
        // at some other value.
        EXPECT_EQ(car.GetHornTime() == 0, c.horn != -1 && c.model != 0) << c.what;
    }

    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    car.m_speedKmh = 120.0f;
    player->PlaceAt(car.GetPosition() + vector3df(0.0f, 0.0f, 3.0f), CarTestTrack::PoseAt(1000.0f).rotation, false,
                    true);
    player->m_speedKmh = 150.0f;
    car.UpdateHorn(player);
    ASSERT_EQ(car.GetHornTime(), 0);
    // GetHornSound tells what the latest check did, so it goes back to -1 although the first horn
    // is still playing. A new horn needs both 100 ms since the last one and the last one to be
    // over. That is why a step of 0 ms is enough once the sounds are stopped: the time has already
    // passed.
    car.ApplyReplayFrames(99);
    EXPECT_EQ(car.GetHornSound(), -1) << "99 ms later: too soon";
    car.ApplyReplayFrames(1);
    EXPECT_EQ(car.GetHornSound(), -1) << "100 ms later, but the first horn still plays";
    kit.game().GetSoundManager()->StopAllSounds(0.0f);
    car.ApplyReplayFrames(0);
    EXPECT_EQ(car.GetHornSound(), TrafficCar::kHornSameWay) << "the first horn over";
    car.SetExpireTime(1000);
    car.ApplyReplayFrames(100);
    EXPECT_EQ(car.GetHornSound(), -1) << "an expiring car keeps quiet";
}

TEST_F(TrafficCarTest, CarsBeyond300MFromTheCameraOrWaitingForRecycleHaveNoLevelOfDetail) {
    CameraManager& camera = *kit.game().GetCameraManager();
    camera.SetupCamera(CAMKIND_FREE, nullptr, nullptr, nullptr);
    ASSERT_NE(camera.GetCameraNode(), nullptr);
    const struct {
        const char* what;
        float cameraAway;
        bool recycle;
        int lod;
    } cases[] = {{"299 m", 299.0f, false, 1}, {"301 m", 301.0f, false, -1}, {"waiting for recycle", 10.0f, true, -1}};
    for (const auto& c : cases) {
        TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
        camera.GetCameraNode()->setPosition(car.GetPosition() + vector3df(0.0f, 0.0f, c.cameraAway));
        // The absolute position is brought up to date at once, so that the distance is measured
        // from the camera's new place and not from the previous case's.
        camera.GetCameraNode()->updateAbsolutePosition(true);
        // An expiry time of 1 ms followed by a 1 ms update runs out and leaves the car waiting for
        // recycle. The camera is only 10 m away in this case, so distance cannot be the reason for
        // the missing level.
        if (c.recycle) {
            car.SetExpireTime(1);
            car.Update(1);
        }
        car.UpdateVisibility();
        EXPECT_EQ(car.GetLodLevel(), c.lod) << c.what;
    }
    TrafficCar& inactive = MakeCar();
    inactive.UpdateVisibility();
    EXPECT_EQ(inactive.GetLodLevel(), -1) << "inactive";
}

TEST_F(TrafficCarTest, WallsAreTestedFor3500MsAfterASpawnOrAContactAndWhileExpiring) {
    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    // The car keeps to the lane, far from the player and from the walls.
    const auto frames = [&car](int ms) {
        for (int t = 0; t < ms; t += 50) car.Update(50);
    };
    // The clock stands at 3450 ms here and at 3550 after the next 100, one 50 ms step to either
    // side of 3500.
    frames(3450);
    EXPECT_TRUE(car.m_wallCollisionEnabled) << "3.45 s after the spawn";
    frames(100);
    EXPECT_FALSE(car.m_wallCollisionEnabled) << "3.55 s after the spawn";
    // A car contact restarts the contact clock.
    car.m_lastContactTime = 0;
    frames(50);
    EXPECT_TRUE(car.m_wallCollisionEnabled);
    frames(3500);
    EXPECT_FALSE(car.m_wallCollisionEnabled);
    // The contact clock has already passed 3500 ms, so from here only the expiry can switch the
    // wall test on. The two blocks of 1000 ms use up the 2000 exactly.
    car.SetExpireTime(2000);
    frames(1000);
    EXPECT_TRUE(car.m_wallCollisionEnabled) << "while expiring";
    frames(1000);
    EXPECT_TRUE(car.WantsRecycle()) << "expired";
    EXPECT_FALSE(car.IsExpiring());
}

TEST_F(TrafficCarTest, APlayerCrashingTheCarIsAwardedOnceAndTheCarIsRecycledAfter7000Ms) {
    // GetInstance creates the container if there is none. Whether it was there before is
    // remembered so that the end of the test removes only one that it made itself.
    const bool hadObjects = LevelObjectContainer::Peek() != nullptr;
    LevelObjectContainer& objects = *LevelObjectContainer::GetInstance();
    const struct {
        const char* what;
        int damageState;
        bool byPlayer;
        int award;
    } cases[] = {{"impact by the player", 1, true, 50}, {"impact, no player contact", 2, false, 0},
                 {"hit by a race car", 7, true, 0}};
    for (const auto& c : cases) {
        // The popup money adds up over the cases, so each is judged by the difference from its own
        // start. About 140 frames run before the recycle, and a difference of just 50 shows that
        // the award is not repeated in them.
        const int money = objects.GetPopupMoney();
        TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
        // The contact is recorded before the damage state is set, so the player is already known
        // as the cause when the crash begins.
        if (c.byPlayer) car.RecordContactWith(player);
        if (c.damageState == 7)
            car.OnHitByCar();
        else
            car.SetDamageState(c.damageState, false);
        ASSERT_TRUE(car.IsDamaged()) << c.what;
        int elapsed = 0;
        // The limit of 8000 ms ends the loop if the recycle never comes. Time advances in steps of
        // 50 ms, so the tolerance of 100 below allows two frames.
        for (; elapsed < 8000 && !car.WantsRecycle(); elapsed += 50) {
            car.Update(50);
            car.PostStep(50);
        }
        EXPECT_EQ(objects.GetPopupMoney() - money, c.award) << c.what;
        EXPECT_TRUE(car.WantsRecycle()) << c.what;
        EXPECT_NEAR(elapsed, 7000, 100) << c.what;
        EXPECT_FALSE(car.IsCrashed()) << c.what;
        EXPECT_FALSE(car.GetSceneNode()->isVisible()) << c.what;
    }
    TrafficCar& expiring = SpawnAt(MakeCar(), 1000.0f);
    expiring.SetExpireTime(500);
    expiring.OnHitByCar();
    EXPECT_FALSE(expiring.IsDamaged()) << "an expiring car shrugs off a hit";
    if (!hadObjects) LevelObjectContainer::Instance(true);
}

TEST_F(TrafficCarTest, ReplayingEventsBackwardsUndoesActivationAndVisibilityAndForwardsRedoesThem) {
    RewindManager& rewind = *RewindManager::GetInstance();
    TrafficCar& car = MakeCar();
    const int before = rewind.GetEventCount();
    SpawnAt(car, 1000.0f);
    car.Update(33);
    ASSERT_TRUE(car.IsVisible());
    ASSERT_TRUE(car.GetSceneNode()->isVisible());
    RewindEventList events;
    int skipped = 0;
    for (const RewindEvent& event : rewind.GetEvents()) {
        // The counter goes up for each event, so with 3 earlier events the values 0, 1 and 2 are
        // passed over and the fourth is the first considered. Events of other entities are dropped
        // as well. The list holds pointers into the rewind manager's events and does not own them.
        if (skipped++ < before || event.EntityId() != car.GetRewindId()) continue;
        events.push_back(&event);
    }
    ASSERT_FALSE(events.empty());
    // The activation comes first because Spawn records it before the first Update shows the model.
    EXPECT_EQ(events.front()->words[1], TrafficCar::kActivationEvent);

    // The rewind passes the events latest first going back.
    RewindEventList backwards(events.rbegin(), events.rend());
    // The sign of the step gives the direction: positive goes back and undoes, negative goes
    // forwards and redoes, 0 changes nothing. The list must be in matching order, so the reversed
    // copy is used here and the original below.
    car.ApplyRewindEvents(&backwards, 250);
    EXPECT_FALSE(car.IsVisible()) << "back: inactive again";
    EXPECT_FALSE(car.GetSceneNode()->isVisible());
    car.ApplyRewindEvents(&events, 0);
    EXPECT_FALSE(car.IsVisible()) << "no step, no change";
    car.ApplyRewindEvents(&events, -250);
    EXPECT_TRUE(car.IsVisible()) << "forwards: active again";
    EXPECT_TRUE(car.GetSceneNode()->isVisible());
}

TEST_F(TrafficCarTest, ARestoredRecordGivesTheSavedStateTwiceOverButNotTheHitSpinOrTheOneStepTurn) {
    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    for (int i = 0; i < 10; ++i) car.Update(33);
    car.UpdateSceneNode(33);
    car.SetExpireTime(1234);
    // These two values are set before the save so that they are not zero in the car at that time.
    // Only then does finding zero after the restore show that they were not brought back.
    car.m_spinRate = 1.5f;
    car.AddAngularVelocity(0.0f, 0.75f, 0.0f, false);
    TrafficCarRewindState saved;
    car.SaveState(saved);
    const vector3df position = car.GetPosition();
    const vector3df rotation = car.GetRotation();
    const float speed = car.m_speedKmh;
    const int node = car.GetCurrentPathNode();
    const float spin = car.GetFrontWheelSpin();
    ASSERT_GT(spin, 0.0f);

    for (int i = 0; i < 20; ++i) car.Update(33);
    car.SetVisible(false);
    // The second pass restores over an already restored car, so a restore that added to the state
    // or used up the record would show. The spin rate is set anew each time, so the 0 found is the
    // work of that pass.
    for (int restore = 0; restore < 2; ++restore) {
        car.m_spinRate = 2.5f;
        car.RestoreState(saved);
        EXPECT_EQ(car.GetPosition(), position) << restore;
        EXPECT_EQ(car.GetRotation(), rotation) << restore;
        EXPECT_FLOAT_EQ(car.m_speedKmh, speed) << restore;
        EXPECT_EQ(car.GetCurrentPathNode(), node) << restore;
        EXPECT_FLOAT_EQ(car.GetFrontWheelSpin(), spin) << restore;
        EXPECT_TRUE(car.IsVisible()) << restore;
        EXPECT_EQ(car.GetExpireTime(), 1234) << restore;
        EXPECT_EQ(car.GetBox().GetPosition(), saved.box.GetPosition()) << restore;
        EXPECT_FLOAT_EQ(car.m_spinRate, 0.0f) << "the hit spin is not in the record: the restore's reset clears it";
        // The layer is read by saving the car once more. Its Y at index 3 is where the 0.75 turn
        // added above would reappear.
        TrafficCarRewindState again;
        car.SaveState(again);
        EXPECT_FLOAT_EQ(again.velocityLayers[3].Y, 0.0f) << "the one-step turn is not taken from the record";
    }
}

TEST_F(TrafficCarTest, InterpolationMovesOnlyTheModelAndHitsBothRecordsExactly) {
    TrafficCar& car = SpawnAt(MakeCar(), 1000.0f);
    // This gives the model its pose before the first record is taken, since the interpolation
    // works on the node positions saved in the records and not on the car's own.
    car.UpdateSceneNode(0);
    TrafficCarRewindState a, b;
    car.SaveState(a);
    a.time = 1000;
    for (int i = 0; i < 10; ++i) car.Update(33);
    car.UpdateSceneNode(33);
    car.SaveState(b);
    b.time = 1250;
    const vector3df physics = car.GetPosition();
    // The two ends must lie well apart, or a wrong fraction would pass within the tolerance.
    ASSERT_GT(b.nodePosition.getDistanceFrom(a.nodePosition), 1.0f);

    // `f` is the share of the time span that has passed: (1125 - 1000) / 250 = 0.5. In the last
    // row both records have the same time, so there is no span to divide by and the pose of `a` is
    // expected.
    const struct {
        int a;
        int b;
        int time;
        float f;
    } cases[] = {{1000, 1250, 1000, 0.0f}, {1000, 1250, 1250, 1.0f}, {1000, 1250, 1125, 0.5f},
                 {1000, 1000, 1000, 0.0f}};
    for (const auto& c : cases) {
        a.time = c.a;
        b.time = c.b;
        car.InterpolateState(a, b, c.time);
        const vector3df expected = a.nodePosition + (b.nodePosition - a.nodePosition) * c.f;
        EXPECT_NEAR(car.m_nodePosition.getDistanceFrom(expected), 0.0f, 1e-4f) << c.time;
        EXPECT_NEAR(car.GetSceneNode()->getAbsolutePosition().getDistanceFrom(expected), 0.0f, 1e-4f) << c.time;
        EXPECT_EQ(car.GetPosition(), physics) << "the car itself stays";
    }
    // The last case left both times at 1000, so the span is set again. This comparison has no
    // tolerance: at the time of `a` the pose must equal the record to the bit.
    a.time = 1000;
    b.time = 1250;
    car.InterpolateState(a, b, 1000);
    EXPECT_EQ(car.m_nodePosition, a.nodePosition) << "exactly at a";
}

} // namespace
