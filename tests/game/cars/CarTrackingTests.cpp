// Spline tracking over small generated splines: the floor vote, laps on node
// changes, the spline switch, the reposition walk, gaps and race thirds, the
// look-ahead angle and the wrong-way check.
#include <cmath>

#include "CarTestSupport.h"
#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "ai/SplineManager.h"
#include "ai/SplineTestScene.h"
#include "zorvex/core/vector3d.h"
#include "ui/hud/Hud.h"
#include "world/RewindManager.h"
#include "zorvex/scene/CEmptySceneNode.h"

using cartest::TestCar;
using zorvex::core::vector3df;

namespace {

// The racing line: a square of 125 m sides (500 m a lap), corners first
// and then a node in the middle of each side, run anticlockwise seen from
// above (+x, then +z, then -x, then -z). Node k is k x 62.5 m along it.
const collisiontest::Points kSquare = {{0, 0, 0},     {62.5, 0, 0},  {125, 0, 0},  {125, 0, 62.5},
                                       {125, 0, 125}, {62.5, 0, 125}, {0, 0, 125}, {0, 0, 62.5}};

// Each test loads the splines it needs and places cars on them. A car's path node is the node
// ahead of it, and its track distance is what is left of the lap, so the distance falls as the car
// drives on.
class Tracking : public cartest::CarEntityKit {
protected:
    void SetUp() override {
        cartest::CarEntityKit::SetUp();
        // The HUD is shared by the whole program, so an alarm left on by an earlier test is
        // cleared first.
        Hud::GetInstance()->SetAlarm(false);
    }
    void TearDown() override {
        // A test may have pointed this at a Comms object on its own stack; if it stopped at a
        // failed ASSERT, the pointer would outlive that object.
        if (MpManager* mp = MpManager::GetInstance()) mp->m_pComms = nullptr;
        // The cars go before the spline manager is called with true, so none is alive at that
        // point. One test loads no splines and depends on none being left over from another.
        entities.clear();
        SplineManager::GetInstance(true);
        cartest::CarEntityKit::TearDown();
    }
    // Loads the square racing line and the other splines given.
    void LoadSplines(const std::vector<std::pair<const char*, collisiontest::Points>>& others = {}) {
        zorvex::scene::ISceneNode* extra = new zorvex::scene::CEmptySceneNode;
        // The racing line is added first because the tests address it as spline 0.
        splinetest::AddSpline(extra, "CENTER_ROUTE", kSquare);
        for (const auto& [name, points] : others) splinetest::AddSpline(extra, name, points);
        SplineManager* splines = SplineManager::GetInstance();
        splines->LoadSplines(extra, false);
        // Gives up this function's reference to the node, which must last until the splines have
        // been read from it.
        extra->drop();
        splines->SetPrepareCursor(-1);
        // Preparation is done in steps until PrepareStep returns true. The limit of 1000 calls
        // makes a preparation that does not finish end the loop instead of hanging the test run.
        for (int calls = 0; calls < 1000 && !splines->PrepareStep(); ++calls) {
        }
    }
    static int Index(const char* name) { return SplineManager::GetInstance()->FindSplineIndex(name); }
    // A car at the position, heading +x, its node found on spline 0.
    TestCar& CarAt(const vector3df& position, int controllerType = 1, int id = 1) {
        TestCar& car = MakeCar(controllerType, id);
        // A yaw of 90 degrees turns the car from +z to +x, the direction of travel on the square's
        // first side.
        car.PlaceAt(position, vector3df(0, 1.5707964f, 0), false, true);
        car.SetSpline(0, true);
        return car;
    }
    static void SetCornerZones(Car& car, std::initializer_list<std::uint32_t> zones) {
        int i = 0;
        // Zones are given in corner order, and a zone holds the index of the spline that the floor
        // under that corner belongs to.
        for (std::uint32_t zone : zones) car.GetBox().SetCornerSurface(i++, 0, zorvex::video::SColorf(), zone);
    }
};

TEST_F(Tracking, TheFloorVoteNeedsThreeCornersOutsideTheCooldown) {
    // The branch leaves the racing line at node 1, (62.5, 0, 0), and ends at node 3, (125, 0,
    // 62.5).
    LoadSplines({{"north_customspline", {{62.5, 0, 0}, {62.5, 0, 20}, {62.5, 0, 40}, {125, 0, 62.5}}}});
    const int branch = Index("north_customspline");
    ASSERT_GT(branch, 0);
    struct Case {
        std::initializer_list<std::uint32_t> zones;
        bool cooldown;
        int spline;
    };
    const std::uint32_t b = static_cast<std::uint32_t>(branch);
    const Case cases[] = {
        {{0, 0, 0, b}, false, 0},
        {{0, 0, 0, 0}, false, 0},
        {{0, 0, b, b}, false, branch},
        {{0, 0, 0, 120}, false, 0},
        {{0, 0, 0, b}, true, branch},
    };
    for (const Case& c : cases) {
        TestCar& car = CarAt(vector3df(62.5f, 0, 20));
        // Every case starts on the branch, so a result of 0 means that the vote moved the car.
        // Three corners of zone 0 do that, a tie of two and two does not, and the odd corner may
        // hold an unrelated value such as 120. During the cooldown the vote has no effect.
        car.SwitchSpline(branch);
        ASSERT_EQ(car.GetSplineIndex(), branch);
        if (c.cooldown) car.StartSplineSwitchCooldown();
        SetCornerZones(car, c.zones);
        car.UpdateTrackPosition(33);
        EXPECT_EQ(car.GetSplineIndex(), c.spline);
    }
    TestCar& main = CarAt(vector3df(30, 0, 0));
    SetCornerZones(main, {b, b, b, 0});
    main.UpdateTrackPosition(33);
    EXPECT_EQ(main.GetSplineIndex(), branch) << "three branch corners move a car onto the branch";
}

TEST_F(Tracking, NodeOneAfterNodeZeroCountsALapOnlyOnTheRacingLine) {
    LoadSplines({{"traffic_a", kSquare}});
    const int traffic = Index("traffic_a");
    ASSERT_GT(traffic, 0);
    TestCar& car = MakeCar();
    car.SetPathNode(0);
    car.SetPathNode(1);
    EXPECT_EQ(car.GetLap(), 1);
    // Going back from node 1 to node 0 takes the lap away again, so rolling to and fro over the
    // start cannot collect laps.
    car.SetPathNode(0);
    EXPECT_EQ(car.GetLap(), 0);
    // Here node 1 is reached from node 3, not from node 0, so no lap is added.
    car.SetPathNode(3);
    car.SetPathNode(1);
    EXPECT_EQ(car.GetLap(), 0) << "only the start line counts";

    TestCar& onTraffic = MakeCar();
    // This spline has the same points as the racing line, so only the spline index can make the
    // difference.
    onTraffic.SetSpline(traffic, false);
    onTraffic.SetPathNode(0);
    onTraffic.SetPathNode(1);
    EXPECT_EQ(onTraffic.GetLap(), 0);

    Comms comms(MpManager::GetInstance());
    comms.m_isServer = false;
    MpManager::GetInstance()->m_pComms = &comms;
    TestCar& client = MakeCar();
    client.SetPathNode(0);
    client.SetPathNode(1);
    EXPECT_EQ(client.GetLap(), 0) << "a multiplayer client never counts laps itself";
    comms.m_isServer = true;
    // The car still stands on node 1. Going straight to node 0 would count as a step back and take
    // a lap off, so it is moved to node 2 first.
    client.SetPathNode(2);
    client.SetPathNode(0);
    client.SetPathNode(1);
    EXPECT_EQ(client.GetLap(), 1) << "the server does";
    // Cleared before comms goes out of scope, so that the manager is not left with a pointer to a
    // dead object.
    MpManager::GetInstance()->m_pComms = nullptr;
}

TEST_F(Tracking, DrivingPastANodeAdvancesItAndCountsTheLap) {
    LoadSplines();
    TestCar& car = CarAt(vector3df(120, 0, 0));
    ASSERT_EQ(car.GetCurrentPathNode(), 2);
    // The new position lies beyond node 2 at (125, 0, 0) and 10 m up the next side, so node 3
    // becomes the one ahead. 135 m of the 500 are driven and 365 are left.
    car.SetPosition(vector3df(126, 0, 10));
    car.UpdateTrackPosition(33);
    EXPECT_EQ(car.GetCurrentPathNode(), 3);
    EXPECT_FLOAT_EQ(car.GetTrackDistance(), 500.0f - 125.0f - 10.0f);
    EXPECT_EQ(car.GetLap(), 0);

    TestCar& starter = CarAt(vector3df(0, 0, 10));
    ASSERT_EQ(starter.GetCurrentPathNode(), 0);
    // From 10 m before the start to 10 m past it. Being 1 m beside the line does not change the
    // 490 m left, because the distance is measured along the spline.
    starter.SetPosition(vector3df(10, 0, -1));
    starter.UpdateTrackPosition(33);
    EXPECT_EQ(starter.GetCurrentPathNode(), 1);
    EXPECT_EQ(starter.GetLap(), 1) << "node 0 to 1";
    EXPECT_FLOAT_EQ(starter.GetTrackDistance(), 490.0f);
}

// A branch from node 1 to node 2 of the racing line, bulging 20 m out: on it
// the track distance runs from that of node 1 to that of node 2 in step with
// the way driven along the branch.
TEST_F(Tracking, OnABranchTheTrackDistanceFollowsTheWayDrivenAlongIt) {
    LoadSplines({{"bulge_customspline", {{70, 0, -20}, {118, 0, -20}}}});
    const int branch = Index("bulge_customspline");
    ASSERT_GT(branch, 0);
    // The links from node 1 to the first branch point and from the last one to node 2 count as
    // part of the way: about 21.36 + 48 + 21.19 = 90.55 m.
    const float in = std::hypot(7.5f, 20.0f), out = std::hypot(7.0f, 20.0f);
    const float way = in + 48.0f + out;
    struct Case {
        vector3df at;
        float driven;
    };
    const Case cases[] = {
        {{66.25f, 0, -10}, in / 2},
        {{94, 0, -20}, in + 24},
        {{121.5f, 0, -10}, in + 48 + out / 2},
    };
    for (const Case& c : cases) {
        TestCar& car = CarAt(c.at);
        car.SwitchSpline(branch);
        ASSERT_EQ(car.GetSplineIndex(), branch);
        // The cooldown stops the floor vote from taking the car off the branch during the update.
        car.StartSplineSwitchCooldown();
        car.UpdateTrackPosition(33);
        ASSERT_EQ(car.GetSplineIndex(), branch);
        // The way on the branch is scaled to the 62.5 m between the two nodes. In the second case
        // 45.36 of 90.55 m are driven, which counts as 31.31 m and leaves 437.5 - 31.31 = 406.19
        // m.
        EXPECT_NEAR(car.GetTrackDistance(), 500.0f - 62.5f - 62.5f * c.driven / way, 0.01f) << c.at.X;
        EXPECT_EQ(car.GetLap(), 0);
    }
}

TEST_F(Tracking, SwitchingSplinesFindsTheSegmentAndSkipsNodeZero) {
    LoadSplines({{"traffic_a", kSquare}});
    const int traffic = Index("traffic_a");
    struct Case {
        float x;
        int node;
    };
    // Segment 2 runs from x = 62.5 to 125 along z = 0.
    for (const Case& c : {Case{90.0f, 2}, Case{121.875f, 3}, Case{2.0f, 1}}) {
        TestCar& car = CarAt(vector3df(c.x, 0, 0));
        car.SetSpline(traffic, false);
        // Index -1 leads back to the racing line, spline 0.
        car.SwitchSpline(-1);
        EXPECT_EQ(car.GetSplineIndex(), 0);
        EXPECT_EQ(car.GetCurrentPathNode(), c.node) << c.x;
    }
    TestCar& car = CarAt(vector3df(121.875f, 0, 0));
    // The same position gave node 3 in the switch above, so staying at node 2 shows that no new
    // search was made.
    car.SwitchSpline(0);
    EXPECT_EQ(car.GetCurrentPathNode(), 2) << "spline 0 to spline 0 does nothing";
}

TEST_F(Tracking, TheRepositionWalksOneNodeAtATime) {
    LoadSplines();
    // 10 m before node 0 on the last side; 80 m on lies past node 1.
    TestCar& car = CarAt(vector3df(0, 0, 10));
    ASSERT_EQ(car.GetCurrentPathNode(), 0);
    // 10 m lead to node 0 and 62.5 m to node 1, which leaves 7.5 m on the next segment: x = 62.5 +
    // 7.5 = 70. Because the walk goes through each node in turn, the step from 0 to 1 counts the
    // lap and calls its hook once.
    car.RepositionOnTrack(80.0f, true, false);
    EXPECT_EQ(car.GetCurrentPathNode(), 2);
    EXPECT_EQ(car.GetLap(), 1) << "node 1 was passed on the way";
    EXPECT_EQ(car.newLaps, 1);
    const vector3df p = car.GetPosition();
    EXPECT_NEAR(p.X, 70.0f, 0.01f);
    EXPECT_NEAR(std::fabs(p.Z), 3.0f, 0.01f) << "never nearer than 3 m to the line";
    EXPECT_NEAR(car.GetAngleToTarget(), 0.0f, 0.35f) << "heading along the spline";

    TestCar& forced = CarAt(vector3df(30, 0, 0));
    forced.SetRepositionPoint(vector3df(125, 0, 80));
    forced.SetForceReposition(true);
    // With the force flag set the stored point decides, not the car's own place and the distance
    // of 0. The point lies between node 3 at z = 62.5 and node 4 at z = 125.
    forced.RepositionOnTrack(0.0f, true, false);
    EXPECT_EQ(forced.GetCurrentPathNode(), 4);
    EXPECT_NEAR(forced.GetPosition().Z, 80.0f, 0.01f);
}

TEST_F(Tracking, GapsAcrossTheStartLineAndAroundHalfALap) {
    LoadSplines();
    ASSERT_FLOAT_EQ(SplineManager::GetInstance()->GetSplineLength(0), 500.0f);
    TestCar& a = MakeCar();
    TestCar& b = MakeCar();
    a.m_trackDistance = 10.0f;
    b.m_trackDistance = 490.0f;
    // The plain difference of 480 m is more than half a lap, so a whole lap of 500 m is taken off:
    // b has just crossed the line and is 20 m ahead.
    EXPECT_FLOAT_EQ(a.GetGapTo(&b, false), -20.0f) << "the second car is ahead";
    EXPECT_FLOAT_EQ(b.GetGapTo(&a, false), 20.0f);
    a.m_trackDistance = 240.0f;
    b.m_trackDistance = 260.0f;
    EXPECT_FLOAT_EQ(a.GetGapTo(&b, false), 20.0f) << "less distance left is ahead";
    EXPECT_EQ(a.GetGapTo(&a, false), 0.0f);
    a.m_lap = 2;
    b.m_lap = 1;
    // With laps included, the 20 m on the track and one full lap of 500 m add up.
    EXPECT_FLOAT_EQ(a.GetGapTo(&b, true), 520.0f);
}

TEST_F(Tracking, RaceThirdsAndDistances) {
    LoadSplines();
    kit.game().SetLapCount(3);
    struct Case {
        int lap;
        float left;
        int third;
    };
    // 1500 m a race: 40 % is 600 m driven, 80 % 1200 m.
    for (const Case& c : {Case{2, 400.0f, 0}, Case{2, 399.0f, 1}, Case{3, 300.0f, 1}, Case{3, 299.0f, 2}}) {
        // The distance driven is 500 m for each finished lap plus 500 less the distance left. Lap
        // 2 with 400 left is exactly 600 m and still the first part, 601 m is the next; likewise
        // 1200 and 1201 m. A limit has to be passed, not just reached.
        TestCar& car = MakeCar();
        car.m_lap = c.lap;
        car.m_trackDistance = c.left;
        EXPECT_EQ(car.GetRaceProgressThird(), c.third) << c.lap << " " << c.left;
        EXPECT_FLOAT_EQ(car.GetRemainingRaceDistance() + car.GetRaceDistanceDriven(), 1500.0f);
    }
}

TEST_F(Tracking, WithoutSplineNodesTheCarKeepsItsValues) {
    TestCar& car = MakeCar(0, 0);
    car.m_trackDistance = 42.0f;
    car.SetPosition(vector3df(5, 0, 5));
    car.UpdateTrackPosition(33);
    car.RepositionOnTrack(-1.0f, true, false);
    EXPECT_EQ(car.GetCurrentPathNode(), -1);
    EXPECT_EQ(car.GetTrackDistance(), 42.0f);
    EXPECT_EQ(car.GetPosition(), vector3df(5, 0, 5));
    // Making another car inside the call does not invalidate car: the list holds pointers, so its
    // growth does not move the cars.
    EXPECT_EQ(car.GetGapTo(&MakeCar(), false), 0.0f);
    EXPECT_EQ(car.GetAngleToTarget(), 0.0f);
}

TEST_F(Tracking, TheAngleToATargetIsSignedAndTheSmallerWayRound) {
    LoadSplines();
    TestCar& car = CarAt(vector3df(30, 0, 0));
    const vector3df ahead(60, 0, 0), behind(0, 0, 0), leftish(60, 0, 30), rightish(60, 0, -30);
    EXPECT_NEAR(car.GetAngleToTarget(&ahead), 0.0f, 1e-5f);
    // Straight behind, half a turn either way is equally short, so only the size is checked and
    // not the sign.
    EXPECT_NEAR(std::fabs(car.GetAngleToTarget(&behind)), 3.1415927f, 1e-4f);
    const float a = car.GetAngleToTarget(&leftish);
    const float b = car.GetAngleToTarget(&rightish);
    EXPECT_NEAR(std::fabs(a), 0.7853982f, 1e-4f);
    EXPECT_NEAR(a, -b, 1e-5f) << "the two sides have opposite signs";
}

TEST_F(Tracking, TheWrongWayAlarmAndResetFollowTheCheckpoint) {
    LoadSplines();
    // The rewind manager is set up before the car's first update, ahead of the checkpoint and
    // reset steps below.
    RewindManager::Instance(false);
    TestCar& car = CarAt(vector3df(100, 0, 0), 0, 0);
    car.SetTimeStep(100);
    car.SetVelocity(vector3df(-10, 0, 0));
    // The first update against the travel stores the checkpoint at x = 100 and already counts 100
    // ms. Thirteen more make 1400 ms, and the next one reaches the 1500 ms of the alarm.
    car.UpdateTrackPosition(100);
    ASSERT_TRUE(car.GetCheckpoint().valid);
    EXPECT_EQ(car.GetCheckpoint().position, vector3df(100, 0, 0));
    for (int i = 0; i < 13; ++i) car.UpdateTrackPosition(100);
    EXPECT_EQ(car.GetWrongWayTime(), 1400);
    EXPECT_FALSE(Hud::GetInstance()->IsAlarmOn());
    car.UpdateTrackPosition(100);
    EXPECT_TRUE(Hud::GetInstance()->IsAlarmOn()) << "on at 1500 ms";
    // Turned within 135 degrees of the spline: off at once.
    car.SetVelocity(vector3df(-10, 0, 10.5f));
    car.UpdateTrackPosition(100);
    EXPECT_FALSE(Hud::GetInstance()->IsAlarmOn());
    EXPECT_EQ(car.GetWrongWayTime(), 0);
    // Back the wrong way, 59 m from the checkpoint: nothing; 61 m: reset.
    car.SetVelocity(vector3df(-10, 0, 0));
    car.SetPosition(vector3df(41, 0, 0));
    car.UpdateTrackPosition(100);
    EXPECT_TRUE(car.GetCheckpoint().valid);
    EXPECT_EQ(car.m_respawnTimer, -1.0f);
    car.SetPosition(vector3df(39, 0, 0));
    // The position is 61 m from the checkpoint at x = 100. The reset clears the wrong-way time and
    // this frame then adds its own 100 ms; without the clearing it would be 200 after two frames.
    car.UpdateTrackPosition(100);
    EXPECT_FALSE(car.GetCheckpoint().valid) << "cleared by the reset";
    EXPECT_EQ(car.m_respawnTimer, 2.0f);
    // The car restarts forward along its own z axis at 8.333 m/s, which is 30 km/h.
    EXPECT_EQ(car.GetLocalVelocity(), vector3df(0, 0, 8.333334f));
    EXPECT_NEAR(car.GetPosition().X, 100.0f, 0.01f) << "back at the checkpoint";
    EXPECT_EQ(car.GetWrongWayTime(), 100) << "the time counts on after the reset";

    TestCar& other = CarAt(vector3df(100, 0, 0), 1, 1);
    other.SetTimeStep(100);
    other.SetVelocity(vector3df(-10, 0, 0));
    other.UpdateTrackPosition(100);
    EXPECT_FALSE(other.GetCheckpoint().valid) << "only the local player";
}

TEST_F(Tracking, DragLanes) {
    TestCar& car = MakeCar();
    EXPECT_EQ(car.GetDragLaneSplineIndex(), 0);
    car.m_dragLane = 0;
    // Lane 0 has no neighbour on that side, and a change to -1 is ignored instead of clearing the
    // lane.
    car.ChangeDragLane(-1);
    EXPECT_EQ(car.GetDragLane(), 0);
    car.ChangeDragLane(3);
    EXPECT_EQ(car.GetDragLane(), 3);
    // The spline index is the lane plus 2, so lane 3 is on spline 5, and spline 3 below gives lane
    // 1. Spline 0 belongs to no lane and gives -1.
    EXPECT_EQ(car.GetDragLaneSplineIndex(), 5);
    EXPECT_EQ(Car::GetDragLaneForSpline(0), -1);
    EXPECT_EQ(Car::GetDragLaneForSpline(3), 1);
    EXPECT_EQ(Car::GetDragLaneForSpline(7), 4);
    // In the pair, -1 stands for no lane on that side: lane 0 is the first and lane 3 the last.
    EXPECT_EQ(Car::GetNeighbourDragLanes(0), std::make_pair(-1, 1));
    EXPECT_EQ(Car::GetNeighbourDragLanes(3), std::make_pair(2, -1));
    EXPECT_EQ(car.FindNearestDragLaneSpline(), 6) << "no drag lanes loaded";
}

} // namespace
