// The computer driver on the car test oval: lane requests, the cars it
// avoids and how it sidesteps, the drift yaw, the pedal bits, the behaviour
// selector, the nitro decisions and the drag-race lanes.
#include "ai/AIDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ai/AITargetSpeed.h"
#include "ai/SplineManager.h"
#include "ai/TrafficManager.h"
#include "Network/MpManager.h"
#include "application/Game.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "support/game/CarTestTrack.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace {

using gametest::CarTestTrack;
constexpr float kPi = 3.14159265f;

// Sets up a two-lap race of type 0 on the oval and offers helpers that put cars on the lap by
// distance and side offset. The tests then set the public fields of an AIDriver, call one of its
// steps directly and read back the driver, its car or the controls.
class Driver : public gametest::CarTestTrackTest {
protected:
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so the failure has
        // to be checked here before the track is used.
        if (HasFatalFailure()) return;
        // Place puts the cars on spline 0, so the racing line must have that number.
        ASSERT_EQ(track.route(), 0) << "the racing line is spline 0";
        game().SetRaceType(0);
        game().SetLapCount(2);
        game().SetRacing(true);
    }
    void TearDown() override {
        // Race state and traffic outlive a single test, so they are reset here, before the base
        // class takes the track down.
        game().SetRacing(false);
        game().SetRaceType(0);
        if (TrafficManager* traffic = game().GetTrafficManager()) traffic->Clear();
        gametest::CarTestTrackTest::TearDown();
    }
    Game& game() { return kit.game(); }

    // A racer (index 0 the local player's) at that lap distance and offset.
    RaceCar& AddRacer(float distance, float right = 0.0f) {
        // The id is the number of racers so far, so call order decides the roles: the first car
        // added in a test is the player and later ones are computer cars. Several tests add a
        // distant player just to take that first place.
        const int id = GetRacerCount();
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), id, id == 0 ? Car::kPlayer : Car::kAI);
        track.AddRacer(car);
        car->SetControllerType(id == 0 ? Car::kPlayer : Car::kAI);
        Place(*car, distance, right);
        return *car;
    }
    // A traffic car of the manager at that distance, heading along the lap or against it.
    TrafficCar& AddTraffic(float distance, bool oncoming = false) {
        auto* car = new TrafficCar(-1, nullptr, 0, Car::kAI);
        car->SetVisible(true);
        // The car is registered twice, with the traffic manager and with the track. TearDown
        // clears the manager's list.
        TrafficManager::GetInstance()->AddCar(car);
        track.AddTrafficCar(car);
        Place(*car, distance, 0.0f, oncoming);
        return *car;
    }
    static void Place(Car& car, float distance, float right, bool reverse = false) {
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(distance, right);
        zorvex::core::vector3df rotation = pose.rotation;
        // Half a turn about Y makes the car face against the lap, which the obstacle test reads
        // back as sameDirection being false.
        if (reverse) rotation.Y += kPi;
        car.PlaceAt(pose.position, rotation, false, true);
        car.SetSpline(0, true);
        // Comes after the placing and the choice of spline, because it refreshes the car's
        // position along the spline from both. Without it the distances and offsets the driver
        // reads would be those from before the move.
        car.UpdateSplinePosition(0);
    }
    SplineManager& splines() { return track.splines(); }
};

// ---- lanes ------------------------------------------------------------------------------------

TEST_F(Driver, LaneRequestsHoldReleaseAndRestoreTheLane) {
    AddRacer(200.0f);
    RaceCar& ai = AddRacer(1000.0f);
    AIDriver& d = *ai.GetAIDriver();
    d.behaviour = AIBHV_RANKSPEED;
    d.LaneStep(33);
    ASSERT_EQ(d.lane, LANEBHV_CENTER) << "on the racing line the centre lane is nearest";

    // The fields are lane, car id, time in ms and force. A negative time means no time limit. Id 7
    // belongs to no car here, so this request must still be queued after the driver has taken its
    // own.
    splines().AddLaneRequest({LANEBHV_LEFT_2, 7, -1.0f, true});
    splines().AddLaneRequest({LANEBHV_LEFT_3, ai.GetId(), -1.0f, true});
    // 100 frames of 33 ms are 3.3 s, during which the car, still on the racing line, would
    // otherwise choose the centre lane.
    for (int frame = 0; frame < 100; ++frame) d.LaneStep(33);
    EXPECT_EQ(d.lane, LANEBHV_LEFT_3) << "a forced request without a time holds";
    EXPECT_FLOAT_EQ(ai.GetLaneOffset(), kLaneOffsets[LANEBHV_LEFT_3]);
    ASSERT_EQ(splines().GetLaneRequests().size(), 1u) << "another car's request stays queued";

    splines().AddLaneRequest({LANEBHV_RIGHT_3, ai.GetId(), -1.0f, false});
    d.LaneStep(33);
    EXPECT_FALSE(d.laneOverride);
    EXPECT_EQ(d.lane, LANEBHV_CENTER) << "a request without force ends the held one";

    // A timed request: on its last frame the lane is the one chosen when it
    // was taken, even though the car has moved since.
    splines().AddLaneRequest({LANEBHV_RIGHT_4, ai.GetId(), 100.0f, true});
    d.LaneStep(33);
    EXPECT_EQ(d.lane, LANEBHV_RIGHT_4);
    // Moves the car 8 m sideways while the request runs, so that the lane remembered from the
    // start and the lane nearest now differ.
    Place(ai, 1000.0f, 8.0f);
    d.LaneStep(33);
    d.LaneStep(33);
    EXPECT_EQ(d.lane, LANEBHV_RIGHT_4);
    d.LaneStep(33);
    EXPECT_FALSE(d.laneOverride);
    EXPECT_EQ(d.lane, LANEBHV_CENTER) << "the lane chosen when the request was taken";
    d.LaneStep(33);
    EXPECT_NE(d.lane, LANEBHV_CENTER) << "from the next frame the lane follows the car again";
    // Lanes lie 2 m apart, so the nearest one is at most 1 m from the car. The last 0.01 allows
    // for rounding. The absolute value is compared because the pose's side and the spline's side
    // have opposite signs.
    EXPECT_NEAR(std::fabs(kLaneOffsets[d.lane]), 8.0f, 1.01f);

    // A forced request for "no lane" holds the target where it is.
    const float held = ai.GetLaneOffset();
    // LANEBHV_COUNT is no real lane, so there is no offset to look up and the car's old lane
    // offset must stay as it was.
    splines().AddLaneRequest({LANEBHV_COUNT, ai.GetId(), -1.0f, true});
    d.LaneStep(33);
    EXPECT_EQ(d.lane, LANEBHV_COUNT);
    EXPECT_FLOAT_EQ(ai.GetLaneOffset(), held);
}

// ---- obstacles --------------------------------------------------------------------------------

// Halfway between two clear lanes the lower-numbered one is taken: a later
// lane must be strictly nearer.
TEST_F(Driver, ALaneTieGoesToTheEarlierLane) {
    AddRacer(100.0f);
    RaceCar& ai = AddRacer(500.0f);
    AIDriver& d = *ai.GetAIDriver();
    d.behaviour = AIBHV_RANKSPEED;
    // The lanes are numbered from left to right. At 1 m the centre ties with the first right lane
    // and wins; at -1 m the first left lane ties with the centre and wins; at 3 m the first right
    // lane beats the second.
    const struct {
        float offset;
        int lane;
    } cases[] = {{1.0f, LANEBHV_CENTER}, {-1.0f, LANEBHV_LEFT_MIN}, {3.0f, LANEBHV_RIGHT_MIN}};
    for (const auto& c : cases) {
        // The pose's right is the spline's negative side here.
        Place(ai, 500.0f, -c.offset);
        // Compared exactly, because an offset off by a rounding error would make one lane truly
        // nearer and there would be no tie to test.
        ASSERT_EQ(ai.GetLateralOffset(), c.offset) << "exactly between two lanes";
        d.LaneStep(33);
        EXPECT_EQ(d.lane, c.lane) << c.offset;
    }
}

TEST_F(Driver, ObstaclesAreThePlayerOnlyWhenRankedAndTrafficFromFartherWhenOncoming) {
    RaceCar& player = AddRacer(5000.0f);
    RaceCar& ai = AddRacer(1000.0f);
    RaceCar& other = AddRacer(5100.0f);
    TrafficCar& traffic = AddTraffic(5200.0f);
    // The computer car drives 100 km/h, so a case speed of 0 means a car it is catching up with
    // and 100 means one that keeps its distance.
    ai.m_speedKmh = 100.0f;
    AIDriver& d = *ai.GetAIDriver();
    struct Case {
        const char* what;
        Car* car;
        float ahead;
        bool oncoming;
        int behaviour;
        float speed;
        bool kept;
    } cases[] = {
        {"player, ranked", &player, 30, false, AIBHV_RANKSPEED, 0, true},
        {"player, aligning", &player, 30, false, AIBHV_ALIGN, 0, false},
        {"racer 45 m", &other, 45, false, AIBHV_ALIGN, 0, true},
        {"racer 55 m", &other, 55, false, AIBHV_RANKSPEED, 0, false},
        {"racer as fast, 10 m", &other, 10, false, AIBHV_RANKSPEED, 100, false},
        {"racer 2 m, as fast", &other, 2, false, AIBHV_RANKSPEED, 100, true},
        {"racer at the start", &other, 20, false, AIBHV_CARSTART, 0, false},
        {"traffic 45 m", &traffic, 45, false, AIBHV_RANKSPEED, 0, true},
        {"traffic 55 m", &traffic, 55, false, AIBHV_RANKSPEED, 0, false},
        {"oncoming 65 m", &traffic, 65, true, AIBHV_RANKSPEED, 0, true},
        {"oncoming 75 m", &traffic, 75, true, AIBHV_RANKSPEED, 0, false},
        {"traffic at the start", &traffic, 20, false, AIBHV_CARSTART, 0, true},
    };
    for (const Case& c : cases) {
        // All three cars go back far down the road before the one under test is moved close, so
        // the list can hold that car at most.
        Place(player, 5000.0f, 0.0f);
        Place(other, 5100.0f, 0.0f);
        Place(traffic, 5200.0f, 0.0f);
        Place(*c.car, 1000.0f + c.ahead, 0.0f, c.oncoming);
        c.car->m_speedKmh = c.speed;
        d.behaviour = c.behaviour;
        // Cleared in each round, so the check for a sidestep below speaks of this step and not of
        // an earlier case.
        d.sidestep = false;
        float target = 200.0f;
        d.ObstacleStep(target);
        ASSERT_EQ(d.obstacles.size(), c.kept ? 1u : 0u) << c.what;
        if (c.kept) {
            EXPECT_EQ(d.obstacles[0].isTraffic, c.car == &traffic) << c.what;
            EXPECT_EQ(d.obstacles[0].sameDirection, !c.oncoming) << c.what;
            EXPECT_TRUE(d.sidestep) << c.what << ": a car in the way makes the driver step aside";
        }
    }
}

TEST_F(Driver, ASidestepTakesThePlusSideOnATieAndBothSidesBlockedSlowsTheCar) {
    AddRacer(5000.0f);
    RaceCar& ai = AddRacer(1000.0f);
    ai.m_speedKmh = 120.0f;
    AIDriver& d = *ai.GetAIDriver();
    d.behaviour = AIBHV_RANKSPEED;
    const float w = d.HalfWidth();
    // The expected sidestep is a multiple of this width. If it were near zero, stepping left,
    // right or not at all would look the same.
    ASSERT_GT(w, 0.5f);
    RaceCar& middle = AddRacer(1020.0f);
    float target = 200.0f;
    d.ObstacleStep(target);
    ASSERT_TRUE(d.sidestep);
    EXPECT_FLOAT_EQ(target, 200.0f);
    EXPECT_EQ(d.sidestepTimer, 1000);
    // The driver is directly behind the other car, so 3 half widths to either side are equally far
    // and the positive side wins. The target speed stays at 200, since stepping aside is enough.
    EXPECT_NEAR(d.sidestepOffset, middle.GetLateralOffset() + 3.0f * w, 1e-3f) << "equal distances: the + side";

    // A car on each side of the one ahead: nowhere to go.
    AddRacer(1020.0f, 3.0f * w);
    AddRacer(1020.0f, -3.0f * w);
    d.sidestep = false;
    d.ObstacleStep(target);
    EXPECT_FALSE(d.sidestep);
    // The new target is three quarters of the car's own 120 km/h, which is 90, and not three
    // quarters of the 200 passed in.
    EXPECT_FLOAT_EQ(target, 0.75f * 120.0f);

    // A drift in progress: the obstacle is only noted.
    ai.SetDriftAngle(5.0f);
    target = 200.0f;
    d.ObstacleStep(target);
    EXPECT_TRUE(d.obstacleBlocked);
    EXPECT_FLOAT_EQ(target, 200.0f);
}

// ---- drifting ---------------------------------------------------------------------------------

TEST_F(Driver, TheDriftYawStaysWithin32AndReturnsAt1Point7TimesTheBuildRate) {
    AddRacer(950.0f);
    RaceCar& ai = AddRacer(1000.0f);
    AIDriver& d = *ai.GetAIDriver();
    d.behaviour = AIBHV_RANKSPEED;
    ai.m_speedKmh = 150.0f;
    ai.SetLaneOffset(6.0f);
    ASSERT_GT(d.MaxSpeed(), 150.0f);
    // The alpha of the corner colour is what counts as dark here. All four corners get 0.25;
    // further down two are set back to 1, and the two left dark are too few for a drift.
    for (int i = 0; i < 4; ++i) ai.GetBox().SetCornerSurface(i, 0, zorvex::video::SColorf(1, 1, 1, 0.25f), 0);
    // The build rate per second grows with speed. Since 150 is below MaxSpeed, as asserted above,
    // k lies between 11 and 16.
    const float k = 11.0f + 5.0f * 150.0f / d.MaxSpeed();
    float y = 0.0f, peak = 0.0f;
    // 400 frames of 100 ms are 40 s. At 1.1 or more per frame the yaw needs at most 30 frames to
    // reach 32, so there is time for the build, the peak and the release.
    for (int frame = 0; frame < 400; ++frame) {
        d.DriftStep(100);
        const float next = ai.GetDriftAngle();
        // One frame is 0.1 s, so the yaw may move by k * 0.1, which is less than 1.6. This forbids
        // jumps in either direction while the drift lasts.
        EXPECT_LE(std::fabs(next - y), k * 0.1f + 1e-4f) << frame;
        y = next;
        peak = std::max(peak, std::fabs(y));
    }
    EXPECT_TRUE(d.drifting);
    // An exact peak shows a clamp at 32. A mere test after each step would let the yaw run past it
    // by part of a step.
    EXPECT_FLOAT_EQ(peak, 32.0f) << "the build stops at 32 and then releases";
    EXPECT_GT(std::fabs(y), 0.0f);

    // Two dark corners only: no drift, the yaw goes back at 1.7 times the rate.
    ai.GetBox().SetCornerSurface(0, 0, zorvex::video::SColorf(1, 1, 1, 1), 0);
    ai.GetBox().SetCornerSurface(1, 0, zorvex::video::SColorf(1, 1, 1, 1), 0);
    ai.SetDriftAngle(20.0f);
    d.DriftStep(100);
    EXPECT_FALSE(d.drifting);
    EXPECT_NEAR(ai.GetDriftAngle(), 20.0f - 1.7f * k * 0.1f, 1e-4f);
    // One return step is at least 1.7 * 1.1 = 1.87, far more than the 0.1 that is left. Without a
    // stop at zero the yaw would swing to the other side.
    ai.SetDriftAngle(-0.1f);
    d.DriftStep(100);
    EXPECT_EQ(ai.GetDriftAngle(), 0.0f) << "it stops at zero";
}

// ---- controls ---------------------------------------------------------------------------------

TEST_F(Driver, ControlBitsFollowTheModeAndTheSpeedError) {
    RaceCar& player = AddRacer(500.0f);
    RaceCar& ai = AddRacer(1000.0f);
    ASSERT_NE(ai.Car::GetControls(), nullptr);
    ai.EnableControls();
    AIDriver& d = *ai.GetAIDriver();
    const std::uint32_t A = AICTRL_ACCELERATE, B = AICTRL_BRAKE, H = AICTRL_HARD, M = AICTRL_BOOST_MID,
                        L = AICTRL_BOOST_LOW, S = AICTRL_SOFT, C = AICTRL_COAST;
    // playerBehind is how far the player drives behind the computer car. At 500 m the player has
    // no say and the bits follow target against speed; at 30 m the rules about the player come in.
    struct Case {
        const char* what;
        int raceType, behaviour, difficulty;
        float target, speed, playerBehind, playerSpeed;
        std::uint32_t bits;
    } cases[] = {
        {"ranked, far under", 0, AIBHV_RANKSPEED, 1, 150, 100, 500, 0, A | H},
        {"ranked, just under", 0, AIBHV_RANKSPEED, 1, 105, 100, 500, 0, A},
        {"ranked, just over", 0, AIBHV_RANKSPEED, 1, 90, 100, 500, 0, B | S},
        {"ranked, far over", 0, AIBHV_RANKSPEED, 1, 50, 100, 500, 0, B},
        {"cautious, just over", 0, AIBHV_CAUTIOUS, 1, 90, 100, 500, 0, B | S | C},
        {"start, hard", 0, AIBHV_CARSTART, 2, 150, 100, 500, 0, A | M},
        {"start, medium", 0, AIBHV_CARSTART, 1, 150, 100, 500, 0, A | L},
        {"start, easy, over", 0, AIBHV_CARSTART, 0, 50, 100, 500, 0, B | S},
        {"start, hard, over", 0, AIBHV_CARSTART, 2, 50, 100, 500, 0, B},
        {"ahead of a fast player", 0, AIBHV_RANKSPEED, 1, 50, 190, 30, 185, B | S | C},
        {"ahead of a faster player", 0, AIBHV_RANKSPEED, 1, 50, 190, 30, 195, A},
        {"ahead of a player at 180", 0, AIBHV_RANKSPEED, 1, 50, 190, 30, 180, B | S | C},
        {"ahead of a player under 180", 0, AIBHV_RANKSPEED, 1, 50, 190, 30, 179, A},
        {"type 3, player at 180, 2 faster", 3, AIBHV_RANKSPEED, 1, 50, 178, 30, 180, B | S | C},
        {"type 3, player under 180", 3, AIBHV_RANKSPEED, 1, 50, 178, 30, 179, A},
        {"type 3, player 3 faster", 3, AIBHV_RANKSPEED, 1, 50, 180, 30, 183, A},
        {"type 3, player 2 faster", 3, AIBHV_RANKSPEED, 1, 50, 190, 30, 192, B | S | C},
        {"ahead of a slow player", 0, AIBHV_RANKSPEED, 1, 250, 100, 30, 150, A},
        {"drag, under", 5, AIBHV_RANKSPEED, 1, 250, 100, 500, 0, A},
        {"drag, over: brakes with the throttle down", 5, AIBHV_RANKSPEED, 1, 50, 100, 500, 0, A | B},
    };
    for (const Case& c : cases) {
        game().SetRaceType(c.raceType);
        Place(player, 1000.0f - c.playerBehind, 0.0f);
        player.m_speedKmh = c.playerSpeed;
        ai.m_speedKmh = c.speed;
        d.behaviour = c.behaviour;
        d.difficulty = c.difficulty;
        // The driver keeps its target as a whole number; the table's values are whole, so nothing
        // is lost in the cast.
        d.targetSpeed = static_cast<int>(c.target);
        d.ApplyControls();
        EXPECT_EQ(ai.Car::GetControls()->GetRequests(), c.bits) << c.what;
    }
    // In a multiplayer race the throttle stays down whatever the error: the
    // hard pedal far under the target speed, the soft brake just over it,
    // the full brake far over.
    const struct {
        float target, speed;
        std::uint32_t bits;
    } multiplayer[] = {{150, 100, A | H}, {105, 100, A}, {90, 100, A | B | S}, {50, 100, A | B}};
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(mp, nullptr);
    game().SetRaceType(0);
    d.behaviour = AIBHV_RANKSPEED;
    // A pointer that is not null is enough to count as a multiplayer game. It does not point to a
    // real Comms object, so it must be taken back before other code can use it.
    mp->m_pComms = reinterpret_cast<Comms*>(this); // a multiplayer game; nothing is sent
    for (const auto& c : multiplayer) {
        ai.m_speedKmh = c.speed;
        d.targetSpeed = static_cast<int>(c.target);
        d.ApplyControls();
        EXPECT_EQ(ai.Car::GetControls()->GetRequests(), c.bits) << "multiplayer, target " << c.target;
    }
    mp->m_pComms = nullptr;
    // Nitro value 0 means running and -1 means off. The target of 0 would call for the full brake
    // at this speed, so the lone accelerate bit shows that nitro comes first.
    ai.SetNitro(0);
    d.targetSpeed = 0;
    d.ApplyControls();
    EXPECT_EQ(ai.Car::GetControls()->GetRequests(), A) << "nitro on: flat out";
    // The requests from the step before are still set at this point, so ApplyControls must clear
    // them and not merely add none.
    ai.DisableControls();
    d.ApplyControls();
    EXPECT_EQ(ai.Car::GetControls()->GetRequests(), 0u) << "nothing while the controller is off";
}

// ---- behaviour selector -----------------------------------------------------------------------

class Selector : public Driver {
protected:
    // The player in place 2 at 150 km/h; opponents 1 (place 1) alongside it
    // 3 m to the right and 2 (place 3) alongside on the left, both with
    // their noses 2.5 m ahead.
    void SetUp() override {
        Driver::SetUp();
        if (HasFatalFailure()) return;
        for (int i = 0; i < 3; ++i) {
            // Car 0 is the player in the middle. The offsets of 3 and -3 put one opponent on each
            // side, and the 2.5 m lead keeps both alongside.
            RaceCar& car = AddRacer(i == 0 ? 1000.0f : 1002.5f, i == 0 ? 0.0f : i == 1 ? 3.0f : -3.0f);
            car.m_speedKmh = 150.0f;
        }
        Racer(0).SetRacePosition(2);
        Racer(1).SetRacePosition(1);
        Racer(2).SetRacePosition(3);
        // The behaviour counts are static and shared by all selectors, so those of the last test
        // must be marked stale and counted afresh.
        BehaviourSelector::countsValid = false;
    }
    RaceCar& Racer(int i) { return *GetRacer(i); }
    BehaviourSelector& Sel(int i) { return Racer(i).GetAIDriver()->selector; }
    // Runs every opponent's selector (and keeps the drivers' behaviour).
    void Frame(int dtMs) {
        // Starts at 1, as the player's selector is not run. Opponent 1 goes before opponent 2, so
        // it gets the first chance at the single engagement place.
        for (int i = 1; i < GetRacerCount(); ++i) Racer(i).GetAIDriver()->behaviour = Sel(i).Update(dtMs);
    }
};

TEST_F(Selector, TheStartHoldsEveryCarWhateverTheGapThenTheTreeRuns) {
    // Two kilometres ahead of the player, where the behaviour tree would choose AIBHV_RANKSPEED at
    // once if the start did not hold the car.
    Place(Racer(2), 3000.0f, 0.0f);
    // The last pass is at 7986 ms, still inside the 8 s start. The two frames after the loop reach
    // 8019 and 8052 ms.
    for (int ms = 33; ms <= 8000; ms += 33) {
        Frame(33);
        ASSERT_EQ(Sel(1).current, AIBHV_CARSTART) << ms;
        ASSERT_EQ(Sel(2).current, AIBHV_CARSTART) << ms;
    }
    EXPECT_EQ(BehaviourSelector::behaviourCounts[AIBHV_CARSTART], 2);
    Frame(33);
    Frame(33);
    EXPECT_NE(Sel(1).current, AIBHV_CARSTART);
    EXPECT_EQ(Sel(2).current, AIBHV_RANKSPEED) << "far ahead";

    // In a drag race the start lasts 1000 ms; race type 1 leaves the behaviour.
    for (int type : {5, 1}) {
        game().SetRaceType(type);
        Sel(2).Reset();
        // 30 frames make 990 ms and the extra frame 1023, just past the 1000 ms of a drag start.
        // For race type 1 the same time passes, but the tree does not touch the behaviour, so the
        // start remains.
        for (int ms = 33; ms <= 1000; ms += 33) Frame(33);
        Frame(33);
        if (type == 5)
            EXPECT_EQ(Sel(2).current, AIBHV_RANKSPEED);
        else
            EXPECT_EQ(Sel(2).current, AIBHV_CARSTART) << "race type 1: the tree leaves it";
    }
}

TEST_F(Selector, OneCarEngagesAtATimeAndMaySwitchBetweenAlignAndAttack) {
    Sel(1).sinceStart = Sel(2).sinceStart = 9000;
    // Long enough that no attack can begin, which leaves aligning as the only way to engage.
    Sel(1).attackCooldown = Sel(2).attackCooldown = 100000;
    Racer(0).m_speedKmh = 150.0f;
    Frame(33);
    EXPECT_EQ(Sel(1).current, AIBHV_ALIGN) << "one place ahead and alongside: engaged";
    EXPECT_EQ(Sel(2).current, AIBHV_RANKSPEED) << "one place behind, the car ahead of the player near it";
    // Asking directly must fail too: the limit is checked in Select itself and not just in the
    // tree that calls it.
    Sel(2).Select(AIBHV_ALIGN);
    EXPECT_EQ(Sel(2).current, AIBHV_RANKSPEED) << "the engagement group is full";
    EXPECT_EQ(BehaviourSelector::EngagedCount(), 1);

    // The car is already the one engaged. If Select counted it before the limit test, going from
    // align to attack would be refused as a second engagement.
    Sel(1).attackCooldown = 0;
    Frame(33);
    EXPECT_EQ(Sel(1).current, AIBHV_ATTACK) << "its own count is removed before the limit test";
    EXPECT_EQ(Sel(1).attackTimer, 2800);
    EXPECT_EQ(BehaviourSelector::EngagedCount(), 1);
    Sel(1).Update(33);
    EXPECT_TRUE(Racer(0).underAttack) << "the attacking car marks the player";
    // The mark on the player is cleared and set again as the selectors run, so its value depends
    // on which one ran last.
    Sel(2).Update(33);
    EXPECT_FALSE(Racer(0).underAttack) << "every selector clears the mark first";
}

TEST_F(Selector, AttacksLastAtMost2800MsAndASeriesEndsInA30SecondRest) {
    // The length of a series depends on the lap count: one lap gives 1 + 3 = 4 attacks.
    game().SetLapCount(1);
    Place(Racer(2), 3000.0f, 0.0f);
    Sel(1).sinceStart = Sel(2).sinceStart = 9000;
    int attacks = 0, longestAttack = 0, attackMs = 0, previous = -1;
    int ms = 0;
    // Ends when the long rest begins. The 40 s bound keeps the test from hanging if it never does,
    // and the checks below then fail.
    for (; ms < 40000 && Sel(1).longCooldown == 0; ms += 20) {
        Frame(20);
        if (Sel(1).current == AIBHV_ATTACK) {
            // A new attack is counted on the change into AIBHV_ATTACK, not on each frame, and its
            // time starts again from zero. A full 2800 ms is 140 frames of 20 ms.
            if (previous != AIBHV_ATTACK) ++attacks, attackMs = 0;
            attackMs += 20;
            longestAttack = std::max(longestAttack, attackMs);
        }
        previous = Sel(1).current;
    }
    EXPECT_EQ(attacks, 1 + 3) << "lap count + 3 attacks in a series";
    EXPECT_LE(longestAttack, 2800);
    EXPECT_GE(longestAttack, 2700);
    EXPECT_EQ(Sel(1).longCooldown, 30000);
    // 29 s stays inside the 30 s rest. The next loop adds 1.1 s to pass its end, and the one after
    // gives the car up to 5 s more to line up and attack.
    for (int t = 0; t < 29000; t += 20) {
        Frame(20);
        ASSERT_EQ(Sel(1).current, AIBHV_RANKSPEED) << t;
    }
    // An attack ends early when the car changes sides.
    for (int t = 0; t < 1100 && Sel(1).current != AIBHV_ATTACK; t += 20) Frame(20);
    for (int t = 0; t < 5000 && Sel(1).current != AIBHV_ATTACK; t += 20) Frame(20);
    ASSERT_EQ(Sel(1).current, AIBHV_ATTACK);
    // Moves the car from the player's one side to the other at the same distance. Changing sides
    // is all that differs, and it must end the attack and start a fresh align phase of 300 ms.
    Place(Racer(1), 1002.5f, -3.0f);
    Frame(20);
    EXPECT_EQ(Sel(1).current, AIBHV_ALIGN);
    EXPECT_EQ(Sel(1).alignTimer, 300);
}

// ---- speed and nitro --------------------------------------------------------------------------

TEST_F(Driver, NitroWishesFollowThePlacesAndTheGapOnceThePlayerHasUsedNitro) {
    RaceCar& player = AddRacer(1000.0f);
    RaceCar& ai = AddRacer(1000.0f);
    AIDriver& d = *ai.GetAIDriver();
    struct Case {
        const char* what;
        bool playerUsed;
        int playerPlace, place;
        float behind;
        // cooldown is what the driver starts with and cooldownAfter what is left once GetNitroWish
        // has run. The call is not a plain query: for the second-placed car 100 m behind a leader
        // it wipes out a wait of 5000 ms.
        int cooldown;
        int wish;
        int cooldownAfter;
    } cases[] = {
        {"before the player's nitro", false, 1, 2, 100, 0, 0, 0},
        {"second far behind a leader", true, 1, 2, 100, 5000, 2, 0},
        {"second near a leader, waiting", true, 1, 2, 20, 5000, 0, 5000},
        {"second near a leader", true, 1, 2, 20, 0, 2, 0},
        {"close behind", true, 2, 3, 40, 0, 1, 0},
        {"100 m behind", true, 2, 3, 100, 0, 0, 0},
        {"300 m behind", true, 2, 3, 300, 0, 1, 0},
        {"ahead", true, 3, 2, -20, 0, 0, 0},
    };
    for (const Case& c : cases) {
        player.m_nitroFired = c.playerUsed;
        player.SetRacePosition(c.playerPlace);
        ai.SetRacePosition(c.place);
        // A negative value puts the car in front: -20 places it at 1020 m.
        Place(ai, 1000.0f - c.behind, 0.0f);
        d.behaviour = AIBHV_RANKSPEED;
        d.selector.sinceStart = 8000;
        d.nitroCooldown = c.cooldown;
        ai.m_nitroCharges = 2;
        EXPECT_EQ(d.GetNitroWish(), c.wish) << c.what;
        EXPECT_EQ(d.nitroCooldown, c.cooldownAfter) << c.what;
    }
    d.selector.sinceStart = 7999;
    EXPECT_EQ(d.GetNitroWish(), 0) << "not in the first 8 s";
}

TEST_F(Driver, NitroGoesToTheFirstOpponentOfTheHighestGroup) {
    // The player leads and has used nitro; every opponent may fire: second
    // place wishes 2, the others (all level with the player) 1.
    const int places[] = {1, 2, 3, 2, 3};
    for (int i = 0; i < 5; ++i) {
        RaceCar& car = AddRacer(1000.0f);
        car.SetRacePosition(places[i]);
        AIDriver* driver = car.GetAIDriver();
        driver->behaviour = AIBHV_RANKSPEED;
        driver->selector.sinceStart = 8000;
        // Permission is given to all beforehand, so a false below means that the scene's step took
        // it away.
        driver->nitroPermitted = true;
        car.m_nitroCharges = 2;
    }
    GetRacer(0)->m_nitroFired = 1;
    ASSERT_EQ(GetRacer(1)->GetAIDriver()->GetNitroWish(), 2);
    ASSERT_EQ(GetRacer(2)->GetAIDriver()->GetNitroWish(), 1);
    track.scene().UpdateAINitroPermission(33);
    // Cars 1 and 3 share the highest wish of 2, and the first in racer order wins. Entry 0 is the
    // player, whose flag the step leaves alone.
    const bool withGroup2[] = {true, true, false, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetRacer(i)->GetAIDriver()->nitroPermitted, withGroup2[i]) << i;
    // Without charges the second-placed cars wish nothing.
    GetRacer(1)->m_nitroCharges = 0;
    GetRacer(3)->m_nitroCharges = 0;
    track.scene().UpdateAINitroPermission(33);
    // Cars 1 and 3 now wish 0, so the group with wish 1 is the highest and car 2 comes first in
    // it. It had lost its permission in the round before and gets it back.
    const bool withGroup1[] = {true, false, true, false, false};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(GetRacer(i)->GetAIDriver()->nitroPermitted, withGroup1[i]) << i;
}

TEST_F(Driver, NitroRunsFourSecondsThenWaitsAMinuteAndOneComputerCarAtATime) {
    AddRacer(500.0f);
    RaceCar& a = AddRacer(1000.0f);
    // Level with the player at 500 m, a place from which the wish is 1 as soon as nothing else
    // stands in the way.
    RaceCar& b = AddRacer(500.0f);
    GetRacer(0)->m_nitroFired = 1;
    a.m_nitroCharges = b.m_nitroCharges = 2;
    b.GetAIDriver()->selector.sinceStart = 8000;
    a.GetAIDriver()->nitroPermitted = true;
    a.GetAIDriver()->NitroStep(33);
    EXPECT_EQ(a.GetNitroValue(false), 0);
    EXPECT_EQ(a.m_nitroCharges, 1);
    EXPECT_TRUE(AIDriver::aiNitroInUse);
    b.GetAIDriver()->behaviour = AIBHV_RANKSPEED;
    EXPECT_EQ(b.GetAIDriver()->GetNitroWish(), 0) << "another car's nitro is running";
    // 399 steps of 10 ms are 3990 ms and the next one makes 4000. The 33 ms step that fired the
    // nitro does not count towards its running time.
    for (int t = 0; t < 3990; t += 10) a.GetAIDriver()->NitroStep(10);
    EXPECT_EQ(a.GetNitroValue(false), 0);
    a.GetAIDriver()->NitroStep(10);
    EXPECT_EQ(a.GetNitroValue(false), -1);
    EXPECT_EQ(a.GetAIDriver()->nitroCooldown, 60000);
    EXPECT_FALSE(AIDriver::aiNitroInUse);
    EXPECT_EQ(b.GetAIDriver()->GetNitroWish(), 1) << "then the other car may";
}

TEST_F(Driver, DragNitroNeedsAMediumCarToStartTheClock) {
    game().SetRaceType(5);
    AddRacer(500.0f);
    std::vector<RaceCar*> cars;
    for (int i = 0; i < 3; ++i) cars.push_back(&AddRacer(1000.0f + 50.0f * i));
    // Gives the cars the same ready state, with one charge, top gear and no timers, so that
    // difficulty and order are what decides who fires. The clock is shared by all drivers, and -1
    // means it is not running.
    const auto ready = [&](const std::vector<int>& difficulties) {
        AIDriver::dragNitroClock = -1;
        for (std::size_t i = 0; i < cars.size(); ++i) {
            RaceCar& car = *cars[i];
            car.SetNitro(-1);
            car.m_nitroCharges = 1;
            car.SetGear(car.GetGearCount());
            AIDriver& d = *car.GetAIDriver();
            d.nitroTimer = d.nitroCooldown = 0;
            d.behaviour = AIBHV_RANKSPEED;
            d.selector.sinceStart = 8000;
            d.difficulty = difficulties[i];
        }
    };
    const auto step = [&](int ms) {
        for (RaceCar* car : cars) car->GetAIDriver()->DragNitroStep(ms);
        // The test moves the shared clock itself, after all cars have had their step, so they see
        // the same value within a frame. A stopped clock stays at -1.
        if (AIDriver::dragNitroClock >= 0) AIDriver::dragNitroClock += ms;
    };
    const auto on = [&](int i) { return cars[static_cast<std::size_t>(i)]->GetNitroValue(false) == 0; };

    // The drag start settles the difficulty by the starting place.
    AIDriver& first = *cars[0]->GetAIDriver();
    // In the start phase GetDragTargetSpeed also sets the difficulty as a side effect: place 5
    // gives medium. The speed passed in comes back unchanged.
    cars[0]->SetRacePosition(5);
    first.behaviour = AIBHV_CARSTART;
    EXPECT_FLOAT_EQ(first.GetDragTargetSpeed(250.0f), 250.0f);
    EXPECT_EQ(first.difficulty, AIDIFF_MEDIUM);

    ready({AIDIFF_EASY, AIDIFF_HARD, AIDIFF_EASY});
    for (int t = 0; t < 5000; t += 100) step(100);
    EXPECT_FALSE(on(0) || on(1) || on(2)) << "no medium car: the clock never starts";
    EXPECT_EQ(AIDriver::dragNitroClock, -1);

    ready({AIDIFF_MEDIUM, AIDIFF_MEDIUM, AIDIFF_HARD});
    step(100);
    EXPECT_TRUE(on(0));
    EXPECT_FALSE(on(1)) << "only the first medium car starts the clock";
    // The first step left the clock at 100, so these 16 steps see 100 to 1600. The hard car needs
    // more than 1600 and fires in the next step, at 1700.
    for (int t = 0; t < 1600; t += 100) step(100);
    EXPECT_FALSE(on(2));
    step(100);
    EXPECT_TRUE(on(2)) << "hard goes once the clock passes 1600";
    EXPECT_EQ(cars[2]->GetAIDriver()->nitroTimer, 6500);
}

// ---- drag lanes -------------------------------------------------------------------------------

TEST_F(Driver, DragLaneBlocking) {
    const auto entry = [](float gap, float speed, bool traffic, bool player = false) {
        DragLaneEntry e;
        // The gap is negative for a car ahead and positive for one behind.
        e.gap = gap;
        e.speed = speed;
        e.isTraffic = traffic;
        e.isPlayer = player;
        return e;
    };
    struct Case {
        const char* what;
        std::vector<DragLaneEntry> list;
        float speed;
        bool skipPlayer, blocked, empty;
    } cases[] = {
        {"empty", {}, 200, true, false, true},
        {"fast traffic ahead", {entry(-30, 300, true)}, 200, true, true, false},
        {"slower racer ahead", {entry(-30, 150, false)}, 200, true, true, false},
        {"faster racer ahead", {entry(-30, 250, false)}, 200, true, false, false},
        {"as fast racer ahead", {entry(-30, 200, false)}, 200, true, true, false},
        {"racer 4 m behind", {entry(4, 100, false)}, 200, true, true, false},
        {"racer 10 m behind", {entry(10, 300, false)}, 200, true, false, false},
        {"player beside, skipped", {entry(-3, 100, false, true)}, 200, true, false, false},
        {"player beside, counted", {entry(-3, 100, false, true)}, 200, false, true, false},
        {"nearest ahead decides", {entry(-20, 250, false), entry(-40, 100, true)}, 200, true, false, false},
    };
    for (const Case& c : cases) {
        // Starts as true, so the function has to write false itself for the lists that hold a car.
        bool empty = true;
        EXPECT_EQ(AIDriver::IsDragLaneBlocked(c.list, c.speed, c.skipPlayer, empty), c.blocked) << c.what;
        EXPECT_EQ(empty, c.empty) << c.what;
    }
}

TEST_F(Driver, DragLanesMoveTheComputerCarOrPushThePlayerAndWaitASecond) {
    game().SetRaceType(5);
    RaceCar& player = AddRacer(1000.0f);
    RaceCar& ai = AddRacer(1000.0f, 3.0f);
    RaceCar& slow = AddRacer(1030.0f, 3.0f);
    ai.m_speedKmh = 200.0f;
    slow.m_speedKmh = 100.0f;
    AIDriver& d = *ai.GetAIDriver();
    d.behaviour = AIBHV_RANKSPEED;
    // Which side this is depends on the track's axes, so it is asked once here and the expected
    // lanes below are chosen from it.
    const bool aiOnRight = d.IsRightOf(0);

    struct Case {
        int own;
        int expected;
    } outer[] = {{0, 1}, {3, 2}};
    Place(player, 500.0f, 0.0f);
    for (const Case& c : outer) {
        // A drag lane is just a number on the car, so writing the same one to both cars puts the
        // slower car in the way without moving either.
        ai.m_dragLane = slow.m_dragLane = c.own;
        float target = 200.0f;
        d.DragLaneStep(target);
        EXPECT_EQ(ai.m_dragLane, c.expected) << "an outer lane has one neighbour";
        EXPECT_EQ(ai.GetLaneChangeCooldown(), 1000);
        EXPECT_EQ(ai.GetPrevDragLane(), c.own);
    }
    // Both neighbours blocked by slower cars: the car slows instead.
    RaceCar& left = AddRacer(1030.0f, 3.0f);
    RaceCar& right = AddRacer(1030.0f, 3.0f);
    ai.m_dragLane = slow.m_dragLane = 1;
    left.m_dragLane = 0;
    right.m_dragLane = 2;
    float target = 200.0f;
    d.DragLaneStep(target);
    EXPECT_EQ(ai.m_dragLane, 1);
    // Three quarters of 200. The lane stays 1, as 0 and 2 are each held by a car standing at the
    // same 30 m ahead.
    EXPECT_FLOAT_EQ(target, 150.0f);
    // Lane -1 belongs to no lane, which takes these cars out of the lists without removing them
    // from the race.
    left.m_dragLane = right.m_dragLane = slow.m_dragLane = -1;

    // Side by side in one lane and touching: the lanes count up away from
    // the right axis, so the computer car moves to the lane on its own side
    // of the player, or, when that is blocked or missing, the player's car
    // is moved to the lane on the player's side; neither crosses the other.
    Place(player, 1000.0f, 0.0f);
    struct Touch {
        int lane, neighbourBlockedLane;
        int aiLane, playerLane;
    } touches[] = {
        {1, -1, aiOnRight ? 0 : 2, 1},
        {1, aiOnRight ? 0 : 2, 1, aiOnRight ? 2 : 0},
        {aiOnRight ? 0 : 3, -1, aiOnRight ? 0 : 3, aiOnRight ? 1 : 2},
    };
    for (const Touch& t : touches) {
        ai.m_dragLane = player.m_dragLane = t.lane;
        slow.m_dragLane = t.neighbourBlockedLane;
        // Just 2 m ahead, so the slow car blocks whichever lane the row assigns to it. With -1 it
        // blocks none.
        Place(slow, 1002.0f, 3.0f);
        ai.m_touchedByPlayer = true;
        target = 200.0f;
        d.DragLaneStep(target);
        EXPECT_EQ(ai.m_dragLane, t.aiLane) << t.lane << " " << t.neighbourBlockedLane;
        EXPECT_EQ(player.m_dragLane, t.playerLane) << t.lane << " " << t.neighbourBlockedLane;
        // The player gets the lock in all three rows, even in the first, where its lane does not
        // change.
        EXPECT_EQ(player.GetLaneChangeCooldown(), 1000);
    }
    // Held up by a slower car ahead in its lane with the player beside it:
    // the car turns off to the lane on its own side of the player, or slows
    // when that lane is blocked too; the player keeps its lane.
    struct HeldUp {
        bool ownSideBlocked;
        int aiLane;
        float target;
    } heldUp[] = {{false, aiOnRight ? 0 : 2, 200.0f}, {true, 1, 150.0f}};
    for (const HeldUp& h : heldUp) {
        ai.m_dragLane = player.m_dragLane = slow.m_dragLane = 1;
        Place(slow, 1030.0f, 3.0f);
        // Closes the lane on the computer car's own side or leaves it open. The lane on the
        // player's side stays free in both rows, yet the car must not take it, because that would
        // mean crossing the player.
        left.m_dragLane = h.ownSideBlocked ? (aiOnRight ? 0 : 2) : -1;
        Place(left, 1002.0f, 3.0f);
        ai.m_touchedByPlayer = false;
        target = 200.0f;
        d.DragLaneStep(target);
        EXPECT_EQ(ai.m_dragLane, h.aiLane) << "own side blocked " << h.ownSideBlocked;
        EXPECT_EQ(player.m_dragLane, 1);
        EXPECT_FLOAT_EQ(target, h.target);
    }
    left.m_dragLane = -1;

    // The lock: the driver's frame skips the lane step while it runs.
    ai.m_dragLane = 1;
    slow.m_dragLane = 1;
    Place(slow, 1030.0f, 3.0f);
    ai.m_touchedByPlayer = false;
    Place(player, 500.0f, 0.0f);
    ai.SetLaneChangeCooldown(500);
    // Beyond the 1000 ms of a drag start, so Update runs the normal driving steps and not the
    // start.
    d.selector.sinceStart = 2000;
    // 33 ms take little off the 500 ms lock, so the lane must hold although a slower car is ahead.
    // With the lock at 0 the next Update meets the same scene and does change lanes.
    d.Update(33);
    EXPECT_EQ(ai.m_dragLane, 1) << "no change within a second of the last";
    ai.SetLaneChangeCooldown(0);
    d.Update(33);
    EXPECT_NE(ai.m_dragLane, 1);
}

} // namespace
