// The car entity: laps and their hooks, the frame update's timers and
// controls, the controller types, the scene node's pose and body rotation,
// the local player, and the wheel visuals after the step.
#include <cmath>

#include "CarTestSupport.h"
#include "cars/PlayerCarControls.h"
#include "zorvex/scene/CEmptySceneNode.h"

using cartest::TestCar;
using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

class CarEntity : public cartest::CarEntityKit {};

// SetLap compares the new lap with the laps the car has already been on, and lap 0 counts as one
// of them from the start. In the run 1, 0, 1 the first step is new, and both the step back to 0
// and the return to 1 go to the repeat hook, giving one new and two repeated. In 1, 2, 1, 2, 3
// laps 1, 2 and 3 are new once each, and the middle 1 and 2 are repeats.
TEST_F(CarEntity, LapsFireTheNewLapHookOncePerLapNumber) {
    struct Case {
        std::vector<int> laps;
        int lap;
        int newLaps;
        int repeated;
    };
    const Case cases[] = {
        {{0}, 0, 0, 0},           // the same lap does nothing
        {{1, 2}, 2, 2, 0},        // forward
        {{1, 0, 1}, 1, 1, 2},     // back and forward again repeats
        {{1, 2, 1, 2, 3}, 3, 3, 2},
    };
    for (const Case& c : cases) {
        // A fresh car for each case, because the hook counters and the laps already seen stay with
        // the car.
        TestCar& car = MakeCar();
        for (int lap : c.laps) car.SetLap(lap);
        EXPECT_EQ(car.GetLap(), c.lap);
        EXPECT_EQ(car.newLaps, c.newLaps);
        EXPECT_EQ(car.repeatedLaps, c.repeated);
    }
}

TEST_F(CarEntity, AZeroFrameSkipsTheTimeStepButRunsControlsAndTimers) {
    TestCar& car = MakeCar(1);
    car.Update(33);
    EXPECT_EQ(car.m_frameTimeMs, 33);
    // Both timers start at 20 so that one 50 ms frame runs past their end. The frame of 0 ms takes
    // nothing off, then 20 - 50 leaves the lane change timer at -30, while the spline switch timer
    // is held at 0. Code that tests the first one must therefore expect negative values.
    car.SetLaneChangeCooldown(20);
    car.m_splineSwitchCooldown = 20;
    car.GetControls()->SetRequests(INPUT_BRAKE);
    car.Update(0);
    EXPECT_EQ(car.m_frameTimeMs, 33) << "no time step for 0 ms";
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_BRAKE)) << "the controls published";
    car.Update(50);
    EXPECT_EQ(car.GetLaneChangeCooldown(), -30) << "no floor";
    EXPECT_EQ(car.GetSplineSwitchCooldown(), 0) << "stops at 0";
    car.StartSplineSwitchCooldown();
    EXPECT_EQ(car.GetSplineSwitchCooldown(), 4000);
}

TEST_F(CarEntity, ControllerTypesCreateKeepAndDeleteTheControls) {
    TestCar& none = MakeCar(3);
    EXPECT_EQ(none.GetControls(), nullptr);
    // Type 5 neither makes nor deletes controls, so what it leaves depends on the type before it:
    // null after type 3 here, the existing object after type 1 further down.
    none.SetControllerType(5);
    EXPECT_EQ(none.GetControls(), nullptr) << "replay keeps what there is";
    for (int type : {0, 1, 2, 4}) {
        TestCar& car = MakeCar(type);
        ASSERT_NE(car.GetControls(), nullptr) << type;
        // The qualified call reads the pointer the dynamics hold, which has to be kept in step
        // with the car's own whenever the controls are made or deleted.
        EXPECT_EQ(car.CarPhysics::GetControls(), car.GetControls()) << "the dynamics hold the same pointer";
    }
    TestCar& ai = MakeCar(1);
    PlayerCarControls* first = ai.GetControls();
    ai.SetControllerType(1);
    EXPECT_EQ(ai.GetControls(), first) << "type 1 twice makes one";
    ai.SetControllerType(5);
    EXPECT_EQ(ai.GetControls(), first);
    // The call goes through the base class, so it has to reach the car's own handling of the type.
    // Otherwise the controls would outlive the switch to type 3, or one of the two pointers would
    // still point at them.
    static_cast<CarPhysics&>(ai).SetControllerType(3);
    EXPECT_EQ(ai.GetControls(), nullptr) << "through the dynamics too";
    EXPECT_EQ(ai.CarPhysics::GetControls(), nullptr);
}

TEST_F(CarEntity, ARemoteCarNeverRunsItsControls) {
    TestCar& car = MakeCar(2);
    ASSERT_NE(car.GetControls(), nullptr);
    // A type 2 car does own a controls object, so the request is accepted; what is tested is that
    // ten updates leave it unpublished and the throttle at 0.
    car.GetControls()->SetRequests(INPUT_THROTTLE);
    for (int i = 0; i < 10; ++i) car.Update(33);
    EXPECT_EQ(car.m_throttle, 0.0f);
    EXPECT_EQ(car.m_inputFlags, 0u);
}

TEST_F(CarEntity, DisabledControlsDropTheRequests) {
    TestCar& car = MakeCar(1);
    car.DisableControls();
    car.GetControls()->SetRequests(INPUT_THROTTLE);
    car.Update(33);
    EXPECT_EQ(car.m_inputFlags, 0u);
    car.EnableControls();
    // The request is made again after enabling, since the one made while disabled does not survive
    // the update.
    car.GetControls()->SetRequests(INPUT_THROTTLE);
    car.Update(33);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE));
}

TEST_F(CarEntity, TheLocalPlayerIsTheCarWithIdZeroThatIsNoTrafficCar) {
    EXPECT_TRUE(MakeCar(0, 0).IsLocalPlayer());
    EXPECT_FALSE(MakeCar(1, 1).IsLocalPlayer());
    // This car shares id 0 with the local player, so the id alone cannot tell the two apart.
    TestCar& traffic = MakeCar(1, 0, 1);
    traffic.traffic = true;
    EXPECT_FALSE(traffic.IsLocalPlayer());
    EXPECT_FALSE(static_cast<CarPhysics&>(traffic).IsLocalPlayer()) << "the dynamics ask the car";
}

TEST_F(CarEntity, TheSceneNodeFacesTheCarAndTheBodyRotationDropsTheDriftYaw) {
    TestCar& car = MakeCar(1);
    auto* node = new zorvex::scene::CEmptySceneNode();
    car.m_sceneNode = node;
    car.SetPosition(vector3df(3, 1, 4));
    vector3df rotation(0, 1.0f, 0);
    // The car is turned by 1 rad and given a drift angle as well. The node shows the pose, but
    // GetBodyRotation must come out without the drift, or the forward vector checked below would
    // miss the travel direction.
    car.SetPhysicRotation(rotation, true);
    car.SetDriftAngle(20.0f);
    car.UpdateSceneNode(33);
    EXPECT_EQ(node->getPosition(), vector3df(3, 1, 4));
    const quaternion first = car.GetBodyRotation();
    // Asked twice to show that reading the rotation does not change it, for example by taking the
    // drift off a second time.
    const quaternion second = car.GetBodyRotation();
    EXPECT_TRUE(first.equals(second));
    // Without the drift yaw, the body as drawn (through its rotation's
    // matrix) turns the car's forward (+z) along its travel: a heading of
    // 1 rad points at (sin 1, 0, cos 1).
    vector3df forward(0, 0, 1);
    first.getMatrix().rotateVect(forward);
    const vector3df travel = car.GetForwardVector();
    EXPECT_NEAR(forward.X, travel.X, 1e-5f);
    EXPECT_NEAR(forward.Z, travel.Z, 1e-5f);
    // A replayed car takes the physic object's angles: each turns its node
    // the way the object's rotation matrix turns vectors.
    car.SetControllerType(Car::kReplay);
    car.SetDriftAngle(0.0f);
    // The angles turn about one axis at a time, so the order in which rotations are combined
    // cannot matter. Turning all three unit axes then pins down the whole rotation, signs
    // included.
    for (const vector3df& angles : {vector3df(0.3f, 0, 0), vector3df(0, 0.7f, 0), vector3df(0, 0, 0.2f)}) {
        vector3df rotation = angles;
        car.SetPhysicRotation(rotation, false);
        car.UpdateSceneNode(33);
        zorvex::core::CMatrix4<float> turn;
        turn.setRotationRadians(angles);
        for (const vector3df& axis : {vector3df(0, 0, 1), vector3df(0, 1, 0), vector3df(1, 0, 0)}) {
            vector3df expected = axis;
            turn.rotateVect(expected);
            vector3df turned = axis;
            node->getRotation().getMatrix().rotateVect(turned);
            EXPECT_NEAR(turned.X, expected.X, 1e-5f);
            EXPECT_NEAR(turned.Y, expected.Y, 1e-5f);
            EXPECT_NEAR(turned.Z, expected.Z, 1e-5f);
        }
    }
    car.SetVisible(false);
    EXPECT_FALSE(car.IsVisible());
    EXPECT_FALSE(node->isVisible());
    // The test made this node itself and gives it up with drop(), so the car's pointer is cleared
    // first and does not dangle when the car is destroyed.
    car.m_sceneNode = nullptr;
    node->drop();
}

TEST_F(CarEntity, WheelVisualsFollowTheWheelSpeedsAndStopInACrash) {
    TestCar& car = MakeCar(1);
    const float radius = car.Param(carparam::WheelRadius);
    struct Case {
        int gear;
        float front;
        float rear;
        float frontRate;
        float rearRate;
    };
    // The spin rate is the wheel speed divided by the radius. A negative speed gives 0, and gear 0
    // turns the sign round: 10 in gear 0 becomes -10 / radius, while -2 in gear 0 and -3 in gear 2
    // both stop the wheel.
    for (const Case& c : {Case{3, 10, 12, 10 / radius, 12 / radius}, Case{0, 10, -2, -10 / radius, 0},
                          Case{2, -3, 5, 0, 5 / radius}}) {
        car.m_gear = c.gear;
        car.m_frontWheelSpeed = c.front;
        car.m_rearWheelSpeed = c.rear;
        car.UpdateWheelVisuals();
        EXPECT_FLOAT_EQ(car.m_frontWheelSpinRate, c.frontRate) << c.gear;
        EXPECT_FLOAT_EQ(car.m_rearWheelSpinRate, c.rearRate) << c.gear;
    }
    // The wheel speeds of the last case are left in place, so the rear rate falls from 5 / radius
    // to 0 because of the damage state alone.
    car.m_damageState = 1;
    car.UpdateWheelVisuals();
    EXPECT_EQ(car.m_frontWheelSpinRate, 0.0f);
    EXPECT_EQ(car.m_rearWheelSpinRate, 0.0f);
}

TEST_F(CarEntity, TheTrackResetClearsLapsLanesAndTheCheckpoint) {
    TestCar& car = MakeCar(1);
    // Each field is moved off its reset value first, so a field the reset forgot would show. The
    // drag lane and the respawn timer go back to -1, not to 0.
    car.SetLap(2);
    car.m_dragLane = 2;
    car.SetForceReposition(true);
    car.m_wrongWayTime = 900;
    car.m_respawnTimer = 1.0f;
    car.m_checkpoint.valid = true;
    car.ResetTrackState();
    EXPECT_EQ(car.GetLap(), 0);
    EXPECT_EQ(car.GetDragLane(), -1);
    EXPECT_FALSE(car.IsForceReposition());
    EXPECT_EQ(car.GetWrongWayTime(), 0);
    EXPECT_EQ(car.m_respawnTimer, -1.0f);
    EXPECT_FALSE(car.GetCheckpoint().valid);
    // The hook count itself survives the reset: it stood at 1 from lap 2 and rises to 2, because
    // lap 1 is not taken for a repeat.
    car.SetLap(1);
    EXPECT_EQ(car.newLaps, 2) << "lap 1 is new again after the reset";
}

} // namespace
