// The car controls: pedal ramps from the key state, the screens and flags
// that force throttle, steering drift and recentring, drag-race lane
// changes, the speed steering limit, the AI back-up, traction control, the
// shift tables, the spinning launch, manual gears through the key table and
// the steering under a hit's spin.
#include <cmath>

#include "CarTestSupport.h"
#include "KeyInput.h"
#include "application/Application.h"
#include "application/ShellCalls.h"
#include "application/StateManager.h"
#include "cars/PlayerCarControls.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "profile/Settings.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"

using cartest::TestCar;

namespace {

constexpr float kHalfPi = 1.5707964f;

// Whether the shell's controller poller has joystick 0 open.
bool g_joystickConnected = false;
bool JoystickOpen(int index) { return index == 0 && g_joystickConnected; }
constexpr float kDegree = 0.017453292f;

class Controls : public cartest::CarEntityKit {
protected:
    void TearDown() override {
        kit.game().KeyStateReceiver::Reset();
        kit.game().SetRaceType(0);
        if (m_screenSet) {
            kit.game().GetStateManager()->PopAll();
            ResetStateTables();
        }
        cartest::CarEntityKit::TearDown();
    }
    void Hold(std::uint32_t mask, bool down = true) {
        kit.game().SetKeyState(down ? 1 : 0, mask, 0);
        kit.game().KeyStateReceiver::Update();
    }
    // The local player's car (id 0).
    TestCar& Player() { return MakeCar(Car::kPlayer, 0); }
    // Makes `screen` the current screen through a stand-in state.
    void EnterScreen(int screen) {
        GetStateRegistry()[0].state = &m_state;
        GetScreenRow(screen)->stateIndex = 0;
        kit.game().GetStateManager()->ChangeState(screen);
        kit.game().GetStateManager()->ApplyPending();
        m_screenSet = true;
    }

    struct StandInState : GameState {
        const char* GetName() const override { return "GS_Probe"; }
        void Enter() override {}
        void Exit(bool) override {}
    } m_state;
    bool m_screenSet = false;
};

TEST_F(Controls, PedalsRampFromTheKeys) {
    TestCar& car = Player();
    Hold(0x1);
    car.GetControls()->Update(10);
    EXPECT_FLOAT_EQ(car.m_throttle, 1.5f);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE));
    for (int i = 0; i < 66; ++i) car.GetControls()->Update(10);
    EXPECT_FLOAT_EQ(car.m_throttle, 100.0f) << "full after about 0.67 s";
    Hold(0x1, false);
    car.GetControls()->Update(10);
    EXPECT_FLOAT_EQ(car.m_throttle, 97.0f);
    Hold(0x1000);  // the other brake key
    car.GetControls()->Update(10);
    EXPECT_FLOAT_EQ(car.m_brake, 4.5f);
    Hold(0x1000, false);
    car.GetControls()->Update(5);
    EXPECT_FLOAT_EQ(car.m_brake, 2.25f);
}

TEST_F(Controls, TheInGameMenuReadsNoKeysButADragRaceOrTheNitroWindowStillDrives) {
    EnterScreen('I');
    ASSERT_EQ(GetCurrentStateId(), 'I');
    TestCar& car = Player();
    Hold(0x1 | 0x4);
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, 0u);
    // The nitro window of the race's driving screen sets the game's flag.
    kit.game().m_nitroByte = 1;
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE)) << "the nitro window drives on";
    kit.game().m_nitroByte = 0;
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, 0u);
    kit.game().SetRaceType(5);
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE));
}

TEST_F(Controls, TheTutorialForcesThrottleOnlyOnItsFirstScreen) {
    TestCar& car = Player();
    Application* application = Application::GetInstance();
    ASSERT_NE(application, nullptr);
    application->SetTutorialAutoAccelerate(true);
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, 0u);
    EnterScreen('E');
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE));
    application->SetTutorialAutoAccelerate(false);
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, 0u);
}

TEST_F(Controls, SteeringDriftsWhileHeldAndRecentresByHalves) {
    TestCar& car = Player();
    const float maxAngle = car.GetMaxSteeringAngle();
    ASSERT_GT(maxAngle, 0.0f);
    Hold(0x2000);  // the other left key
    car.GetControls()->Update(16);
    const float step = 3.0f * 16 / 16 * maxAngle / 110.0f;
    EXPECT_NEAR(car.m_steeringAngle, kHalfPi + step, 1e-6f) << "left raises the input angle";
    car.GetControls()->Update(16);
    EXPECT_NEAR(car.m_steeringAngle, kHalfPi + 2 * step, 1e-6f);
    EXPECT_GT(car.GetSteerAngle(), 0.0f) << "left steers positive";
    Hold(0x2000, false);
    Hold(0x8);
    car.GetControls()->Update(16);
    EXPECT_NEAR(car.m_steeringAngle, kHalfPi - step, 1e-6f) << "right starts from the centre";
    Hold(0x8, false);
    car.m_steeringAngle = kHalfPi + 0.1f;
    car.GetControls()->Update(16);
    EXPECT_NEAR(car.m_steeringAngle, kHalfPi + 0.05f, 1e-6f);
    car.m_steeringAngle = kHalfPi + 1.9f * kDegree;
    car.GetControls()->Update(16);
    EXPECT_EQ(car.m_steeringAngle, kHalfPi) << "snapped under one degree";
    for (int i = 0; i < 1000; ++i) {
        Hold(0x4);
        car.GetControls()->Update(33);
    }
    EXPECT_LE(car.m_steeringAngle, kHalfPi + maxAngle + 1e-6f) << "held inside the maximum";
}

TEST_F(Controls, DragLanesChangeAfterThreeHundredMillisecondsThenLock) {
    kit.game().SetRaceType(5);
    TestCar& car = Player();
    car.m_dragLane = 2;
    PlayerCarControls& controls = *car.GetControls();
    // The left key moves a lane down, towards "DRAG_LEFT_2".
    Hold(0x4);
    controls.Update(299);
    EXPECT_EQ(car.GetDragLane(), 2);
    EXPECT_EQ(car.GetSteerLeftHoldTime(), 299);
    controls.Update(1);
    EXPECT_EQ(car.GetDragLane(), 1);
    EXPECT_EQ(car.GetPrevDragLane(), 2);
    EXPECT_EQ(car.GetLaneChangeCooldown(), 1000);
    EXPECT_EQ(car.GetSteerLeftHoldTime(), 0);
    controls.Update(500);
    EXPECT_EQ(car.GetDragLane(), 1);
    EXPECT_EQ(car.GetSteerLeftHoldTime(), 0) << "no holding while locked";
    car.Update(1000);  // the car runs the cooldown down
    controls.Update(300);
    EXPECT_EQ(car.GetDragLane(), 0);
    car.Update(1000);
    controls.Update(300);
    EXPECT_EQ(car.GetDragLane(), 0) << "no lane left of lane 0";
    // The right key moves a lane up, towards "DRAG_RIGHT_2".
    Hold(0x4, false);
    Hold(0x8);
    car.Update(1000);
    controls.Update(300);
    EXPECT_EQ(car.GetDragLane(), 1);
    EXPECT_EQ(car.GetPrevDragLane(), 0);
    Hold(0x8, false);
    // The steering comes from the AI steering value, not the keys.
    car.SetAiSteering(0.05f);
    controls.Update(10);
    EXPECT_FLOAT_EQ(car.GetSteerAngle(), -0.05f);
    EXPECT_EQ(car.m_displayedSteerAngle, kHalfPi);
}

TEST_F(Controls, TheSteeringLimitCurveEnds) {
    TestCar& car = Player();
    const float angles[4] = {30, 20, 10, 5};
    const float drift[4] = {40, 35, 30, 25};
    const float speeds[3] = {50, 100, 200};
    for (int k = 0; k < 4; ++k) {
        car.SetParam(carparam::SteerAngle + k, angles[k]);
        car.SetParam(carparam::DriftSteerAngle + k, drift[k]);
    }
    for (int k = 0; k < 3; ++k) car.SetParam(carparam::SteerSpeed + k, speeds[k]);
    struct Case {
        float kmh;
        bool drifting;
        float degrees;
    };
    for (const Case& c : {Case{0, false, 30}, Case{25, false, 25}, Case{150, false, 7.5f}, Case{250, false, 5},
                          Case{0, true, 40}, Case{-300, true, 25}, Case{75, true, 32.5f}}) {
        car.m_speedKmh = c.kmh;
        car.m_stateFlags = c.drifting ? 0x40000u : 0u;
        EXPECT_NEAR(car.GetControls()->GetSpeedSteeringLimit(), c.degrees * kDegree, 1e-6f) << c.kmh;
    }
}

TEST_F(Controls, ABlockedAICarBacksUpThenBrakesAndDrivesOn) {
    TestCar& car = MakeCar(Car::kAI, 1);
    PlayerCarControls& controls = *car.GetControls();
    car.m_gear = 2;
    car.m_prevDamageFlags = 0x1000;
    car.m_wallNormalAngle = 0.8f;
    for (int t = 0; t < 900; t += 100) controls.Update(100);
    EXPECT_EQ(controls.GetBackUpState(), 0);
    controls.Update(100);
    EXPECT_EQ(controls.GetBackUpState(), 1) << "blocked for 1 s";
    EXPECT_EQ(car.m_gear, 0);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE | INPUT_REVERSE));
    car.m_prevDamageFlags = 0;
    car.m_speedKmh = -30.0f;
    for (int t = 0; t < 1100; t += 100) controls.Update(100);
    EXPECT_EQ(controls.GetBackUpState(), 1);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE | INPUT_REVERSE));
    car.m_speedKmh = 5.0f;
    controls.Update(100);
    controls.Update(100);
    EXPECT_EQ(controls.GetBackUpState(), 0) << "backed up for 1.2 s";
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_BRAKE | INPUT_REVERSE));
    EXPECT_FLOAT_EQ(car.m_brake, 100.0f);
    car.m_speedKmh = 0.0f;
    car.m_stateFlags = 0x8000;
    controls.Update(100);
    EXPECT_EQ(car.m_gear, 1);
    EXPECT_EQ(car.m_stateFlags & 0x8000u, 0u);
    EXPECT_EQ(car.m_inputFlags, static_cast<std::uint32_t>(INPUT_THROTTLE));

    TestCar& glancing = MakeCar(Car::kAI, 2);
    glancing.m_prevDamageFlags = 0x1000;
    glancing.m_wallNormalAngle = 0.9f;
    // The car's own frames drive its controls.
    glancing.m_wallNormalAngle = 0.5f;
    for (int t = 0; t < 500; t += 100) glancing.Update(100);
    glancing.m_wallNormalAngle = 0.9f;
    for (int t = 0; t < 2000; t += 100) glancing.Update(100);
    EXPECT_EQ(glancing.GetControls()->GetBackUpState(), 0) << "beyond 50 degrees";
    EXPECT_EQ(glancing.GetControls()->GetBlockedTime(), 500) << "a glancing contact keeps the time blocked";
    glancing.m_wallNormalAngle = 0.5f;
    for (int t = 0; t < 500; t += 100) glancing.Update(100);
    EXPECT_EQ(glancing.GetControls()->GetBackUpState(), 1) << "head-on again: blocked for 1 s in all";
    glancing.GetControls()->ResetBackUp();
    glancing.m_prevDamageFlags = 0;
    glancing.m_wallNormalAngle = 0.5f;
    for (int t = 0; t < 500; t += 100) glancing.Update(100);
    EXPECT_EQ(glancing.GetControls()->GetBlockedTime(), 0) << "free of the wall";
}

TEST_F(Controls, OnlyComputerAndScriptDrivenCarsBackUp) {
    struct Row {
        int type;
        bool backsUp;
    };
    const Row rows[] = {{Car::kAI, true}, {Car::kPresentation, true}, {Car::kReplay, false}};
    int id = 1;
    for (const Row& row : rows) {
        TestCar& car = MakeCar(Car::kAI, id++);
        car.SetControllerType(row.type);
        ASSERT_NE(car.GetControls(), nullptr) << row.type;
        car.m_gear = 0;
        car.m_prevDamageFlags = 0x1000;
        car.m_wallNormalAngle = 0.0f;
        car.GetControls()->SetRequests(INPUT_THROTTLE);
        for (int t = 0; t < 1000; t += 100) car.Update(100);
        EXPECT_EQ(car.GetControls()->GetBackUpState(), row.backsUp ? 1 : 0) << row.type;
        EXPECT_EQ(car.GetControls()->GetBlockedTime(), row.backsUp ? 1000 : 0) << row.type;
        EXPECT_EQ(car.m_gear, 0) << row.type;
        EXPECT_EQ(car.m_inputFlags, row.backsUp ? static_cast<std::uint32_t>(INPUT_THROTTLE | INPUT_REVERSE)
                                                : static_cast<std::uint32_t>(INPUT_THROTTLE))
            << row.type;
    }
}

TEST_F(Controls, TractionControlLimitsTheThrottleStepByStep) {
    kit.game().GetSettings()->SetBool(8, true);
    TestCar& car = MakeCar(Car::kAI, 1);
    ASSERT_TRUE(car.GetControls()->GetSettings().tractionControl);
    car.m_wheelSpeed = 30.0f;
    car.m_speedKmh = 36.0f;  // 10 m/s: 20 m/s of spin
    for (int frame = 1; frame <= 40; ++frame) {
        car.GetControls()->SetRequests(INPUT_THROTTLE);
        car.GetControls()->Update(33);
        EXPECT_FLOAT_EQ(car.m_throttleLimit, std::max(10.0f, 100.0f - 2.5f * frame)) << frame;
    }
    car.m_wheelSpeed = 10.0f;
    for (int frame = 1; frame <= 40; ++frame) {
        car.GetControls()->SetRequests(INPUT_THROTTLE);
        car.GetControls()->Update(33);
        EXPECT_FLOAT_EQ(car.m_throttleLimit, std::min(100.0f, 10.0f + 2.5f * frame)) << frame;
    }
    kit.game().GetSettings()->SetBool(8, false);
    TestCar& off = MakeCar(Car::kAI, 2);
    off.m_throttleLimit = 20.0f;
    off.GetControls()->Update(33);
    EXPECT_EQ(off.m_throttleLimit, 100.0f);
}

TEST_F(Controls, ShiftTablesFollowTheGearRatios) {
    TestCar& car = MakeCar(Car::kAI, 1);
    car.SetParam(carparam::GearRatio + 2, 0.0f);  // a gear without a ratio
    PlayerCarControls table(&car);
    const int overRev = car.GetOverRevRpm();
    const int gears = car.GetGearCount();
    ASSERT_GE(gears, 3);
    for (int g = 0; g < gears; ++g) {
        EXPECT_LE(table.GetUpshiftRpm(g), overRev - 20 * g);
        EXPECT_GE(table.GetUpshiftRpm(g), overRev - 20 * g - 100);
    }
    EXPECT_EQ(table.GetDownshiftRpm(0), 0);
    EXPECT_EQ(table.GetBrakeDownshiftRpm(0), 0);
    EXPECT_EQ(table.GetDownshiftRpm(1), 2000) << "no ratio after the shift: 0 rpm";
    EXPECT_EQ(table.GetDownshiftRpm(2), 2000) << "no ratio before it: no division";
    const float x = overRev * car.Param(carparam::GearRatio + 4) / car.Param(carparam::GearRatio + 3);
    EXPECT_EQ(table.GetDownshiftRpm(3), x - 2000 > 2000 ? static_cast<int>(x - 2000) : 2000);
    EXPECT_EQ(table.GetBrakeDownshiftRpm(3), x - 500 > 2000 ? static_cast<int>(x - 500) : 2000);

    // More gears than the tables hold: they fill to their end and no further.
    car.m_params[carparam::GearCount] = 9;
    PlayerCarControls wide(&car);
    EXPECT_GT(wide.GetUpshiftRpm(6), 0);
    car.m_gear = 8;
    car.m_throttle = 50.0f;
    car.m_rpm = 99999;
    car.GetControls()->Update(1);
    EXPECT_GT(car.m_shiftTimer, 0) << "the top table entry serves the gears above it";
}

TEST_F(Controls, ASpinningLaunchSkipsGears) {
    kit.game().GetSettings()->SetInt(2, 0);
    struct Case {
        float wheelSpeed;
        int target;
    };
    // 36 km/h is 10 m/s; the limit from gear 1 is a ratio of 1.5.
    for (const Case& c : {Case{14.0f, -1}, Case{24.0f, 3}, Case{34.0f, 4}, Case{36.0f, 5}}) {
        TestCar& car = Player();
        ASSERT_GE(car.GetGearCount(), 5);
        car.m_gear = 1;
        car.m_throttle = 50.0f;
        car.m_rpm = 99999;
        car.m_speedKmh = 36.0f;
        car.m_wheelSpeed = c.wheelSpeed;
        car.GetControls()->Update(1);
        EXPECT_EQ(car.m_shiftTimer, car.RawParam(carparam::ShiftTime)) << c.wheelSpeed;
        EXPECT_EQ(car.m_upshiftGear, c.target) << c.wheelSpeed;
        EXPECT_EQ(car.GetControls()->GetShiftCooldown(), car.RawParam(carparam::ShiftTime));
    }
    TestCar& neutral = Player();
    neutral.m_gear = -1;
    neutral.m_throttle = 50.0f;
    neutral.m_rpm = 99999;
    neutral.GetControls()->Update(1);
    EXPECT_EQ(neutral.m_shiftTimer, 0) << "no decision in neutral";
}

// The spin a touch from another car gives (a real contact, a few hundredths
// of a radian) turns the player's car on top of the steering keys, either
// way. A computer-driven car steered the spin's way turns on top of it
// too; steered against it, the car is thrown the hit's way: the spin takes
// the driver's place.
TEST_F(Controls, AHitsSpinTurnsTheCarOnTopOfItsSteeringOrInItsPlace) {
    struct Case {
        int controller;
        bool withTheSpin;  // the driver steers the way the spin turns
        bool spinInstead;  // the steering is the spin alone
    };
    const Case cases[] = {
        {Car::kPlayer, true, false},
        {Car::kPlayer, false, false},
        {Car::kAI, true, false},
        {Car::kAI, false, true},
    };
    // The steering angle a car of `c`'s kind is given after one frame,
    // grazed first (which sets `spin`) or not (steered as the grazed one
    // was, by `spin`'s sign).
    const auto steered = [&](const Case& c, bool grazed, float& spin) {
        entities.clear();
        TestCar& car = c.controller == Car::kPlayer ? Player() : MakeCar(Car::kAI, 1);
        TestCar& other = MakeCar(Car::kAI, 2);
        if (grazed) {
            zorvex::core::vector3df relVel(0.0f, 0.0f, -5.0f);
            car.OnCarContact(0.3f, relVel, 4.0f, 0.0f, &other, zorvex::core::vector3df(1.0f, 0.0f, 0.0f));
            spin = car.GetHitYawRate();
        }
        // The driver steers by a few hundredths, the spin's way or not (a
        // negative angle: the right key, or a positive AI steering value).
        const bool negative = (spin < 0.0f) == c.withTheSpin;
        std::uint32_t key = 0;
        if (c.controller == Car::kPlayer) {
            key = negative ? 0x8 : 0x4;
            Hold(key);
        } else {
            car.SetAiSteering(negative ? 0.06f : -0.06f);
        }
        car.GetControls()->Update(33);
        if (key) Hold(key, false);
        return car.GetSteerAngle();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "controller " << c.controller << (c.withTheSpin ? ", with" : ", against")
                                        << " the spin");
        float spin = 0.0f;
        const float hit = steered(c, true, spin);
        const float driver = steered(c, false, spin);
        ASSERT_GT(std::fabs(spin), 0.001f) << "the graze spins the car";
        ASSERT_GT(std::fabs(driver), std::fabs(spin)) << "the driver steers harder than the graze turns";
        EXPECT_EQ(driver < 0.0f, (spin < 0.0f) == c.withTheSpin);
        EXPECT_NEAR(hit, c.spinInstead ? spin : driver + spin, 1e-6f) << "driver " << driver << ", spin " << spin;
    }
}

TEST_F(Controls, DisabledControlsDropRequestsButRampDown) {
    TestCar& car = Player();
    Hold(0x1 | 0x2);
    car.m_throttle = 50.0f;
    car.m_brake = 50.0f;
    car.DisableControls();
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_inputFlags, 0u);
    EXPECT_FLOAT_EQ(car.m_throttle, 47.0f);
    EXPECT_FLOAT_EQ(car.m_brake, 45.5f);
}

TEST_F(Controls, ManualGearsComeFromTheKeyTable) {
    TestCar& car = Player();
    car.GetControls()->SetGearboxMode(1);
    desktop::KeyTable table;
    const int gearUp = table[4].key;
    const int gearDown = table[5].key;
    ASSERT_EQ(table[4].mask, 0x10u);
    ASSERT_EQ(table[5].mask, 0x20u);
    car.m_gear = 2;
    table.Apply(kit.game(), gearUp, true);
    kit.game().KeyStateReceiver::Update();
    car.GetControls()->Update(10);
    EXPECT_GT(car.m_shiftTimer, 0) << "up";
    car.m_shiftTimer = 0;
    car.GetControls()->Update(10);
    EXPECT_EQ(car.m_shiftTimer, 0) << "not again within the shift time";
    table.Apply(kit.game(), gearUp, false);
    table.Apply(kit.game(), gearDown, true);
    kit.game().KeyStateReceiver::Update();
    car.GetControls()->Update(car.RawParam(carparam::ShiftTime));
    car.GetControls()->Update(1);
    EXPECT_LT(car.m_shiftTimer, 0) << "down";
    table.Apply(kit.game(), gearDown, false);
    kit.game().KeyStateReceiver::Update();
}

// With a gamepad connected, a steering key held on the keyboard is released
// through the application as soon as the controls read it: the keys bound to
// its direction (bindings 3 then 15 to the left, 2 then 14 to the right).
TEST_F(Controls, SteeringKeysAreReleasedWhileAGamepadIsConnected) {
    Application* application = Application::GetInstance();
    ASSERT_NE(application, nullptr);
    const PlayerProfile& profile = kit.game().GetSaveManager()->GetProfile();
    TestCar& car = Player();
    shell::Hooks hooks;
    hooks.isJoystickOpen = &JoystickOpen;
    shell::SetHooks(hooks);
    struct Case {
        bool connected;
        std::uint32_t mask;
        int lastReleased;  // -7: nothing posted
    };
    const Case cases[] = {{false, 0x4, -7},
                          {false, 0x8, -7},
                          {true, 0x4, profile.GetKeyBinding(15)},
                          {true, 0x2000, profile.GetKeyBinding(15)},
                          {true, 0x8, profile.GetKeyBinding(14)},
                          {true, 0x1, -7}};
    for (const Case& c : cases) {
        g_joystickConnected = c.connected;
        zorvex::SEvent marker{};
        marker.EventType = zorvex::EET_KEY_INPUT_EVENT;
        marker.KeyInput.Key = -7;
        marker.KeyInput.PressedDown = false;
        application->PostEvent(marker);
        Hold(c.mask);
        car.GetControls()->Update(10);
        EXPECT_EQ(application->GetLastKeyCode(), c.lastReleased) << c.connected << " mask " << c.mask;
        Hold(c.mask, false);
    }
    g_joystickConnected = false;
    shell::SetHooks(shell::Hooks{});
}

} // namespace

namespace {

// While the local player drifts, the drift adds its share of the steering
// lock towards its side and the wheels are held to the first point of the
// normal steering curve; otherwise the first point of the drift curve is the
// most. The handbrake drift's ratio is the angle over the lock.
TEST_F(Controls, TheDriftSteersTowardsItsSideWithinTheNormalCurvesFirstPoint) {
    TestCar& car = Player();
    car.SetParam(carparam::SteerAngle, 20.0f);
    car.SetParam(carparam::DriftSteerAngle, 35.0f);
    car.m_speedKmh = 80.0f;
    car.m_isLocalHuman = true;
    EXPECT_NEAR(car.GetMaxSteeringAngle(), 35.0f * kDegree, 1e-6f);

    car.m_stateFlags |= 0x40000;
    car.m_driftSteerFactor = 0.2f;
    const float most = 20.0f * kDegree;
    EXPECT_NEAR(car.GetMaxSteeringAngle(), most, 1e-6f);
    const float lock = car.GetControls()->GetSpeedSteeringLimit();
    ASSERT_GT(lock, 0.0f);
    ASSERT_LT(0.2f * lock + 0.05f, most);
    const struct {
        float direction, wheels, angle;
    } cases[] = {{1, 0, 0.2f * lock},          {-1, 0.05f, 0.05f - 0.2f * lock}, {1, 0.05f, 0.05f + 0.2f * lock},
                 {1, 0.5f, most},               {-1, -0.5f, -most}};
    for (const auto& c : cases) {
        car.m_driftDirection = c.direction;
        car.SetSteerAngle(c.wheels);
        EXPECT_NEAR(car.GetSteerAngle(), c.angle, 1e-6f) << c.direction << " " << c.wheels;
        EXPECT_NEAR(car.m_steerSin, std::sin(c.angle), 1e-6f);
        EXPECT_NEAR(car.GetSteerRatio(), 1.0f - (lock - std::fabs(c.angle)) / lock, 1e-5f);
    }

    // Counter-steering: the wheels against the drift's side while the body
    // is at an angle.
    const struct {
        float direction, wheels, driftAngle;
        bool counter;
    } counters[] = {{1, -0.5f, 5, true}, {1, -0.5f, 0, false}, {1, 0.5f, 5, false}, {-1, 0.5f, -5, true}};
    car.m_driftSteerFactor = 0.0f;
    for (const auto& c : counters) {
        car.m_driftDirection = c.direction;
        car.m_driftAngle = c.driftAngle;
        car.SetSteerAngle(c.wheels);
        EXPECT_EQ(car.IsCounterSteering(), c.counter) << c.direction << " " << c.wheels << " " << c.driftAngle;
    }
    car.m_driftDirection = -1.0f;
    car.m_driftAngle = 5.0f;
    car.SetSteerAngle(0.0f);
    EXPECT_FALSE(car.IsCounterSteering()) << "straight wheels never counter-steer";
}

} // namespace

namespace {

// The local player's steering rolls the body by the springs of the side it
// steers to, growing with the speed up to half the car's roll speed. A car
// whose data give no roll speed rolls fully going forwards, not at all
// backwards, and a still one takes no roll.
TEST_F(Controls, SteeringRollsTheBodyWithTheSpeedUpToHalfTheRollSpeed) {
    const struct {
        float rollSpeed, speedKmh, steer, share;  // share of the full knock
    } cases[] = {{100, 25, 0.3f, 0.5f}, {100, 80, -0.3f, 1.0f}, {100, 0, 0.3f, 0.0f},
                 {0, 30, 0.3f, 1.0f},  {0, -30, 0.3f, 0.0f},  {0, 0, -0.3f, 0.0f}};
    for (const auto& c : cases) {
        TestCar& car = Player();
        car.SetParam(carparam::SteerRollSpeed, c.rollSpeed);
        car.m_isLocalHuman = true;
        car.SetTimeStep(16);
        car.m_speedKmh = c.speedKmh;
        car.SetSteerAngle(c.steer);
        const float ratio = car.GetSteerRatio();
        ASSERT_GT(ratio, 0.1f);
        for (WheelState& wheel : car.m_wheels) wheel.onGround = false;
        car.UpdateWheelSprings();
        const float knock = std::fmin(ratio * 0.25f * c.share, 0.25f);
        const int side = c.steer >= 0.0f ? 0 : 1;
        for (int i = 0; i < 4; ++i) {
            const float v = car.GetWheel(i).spring.velocity;
            ASSERT_TRUE(std::isfinite(v));
            EXPECT_NEAR(v, i % 2 == side ? knock : 0.0f, 1e-6f)
                << "roll speed " << c.rollSpeed << " at " << c.speedKmh << " wheel " << i;
        }
    }
}

} // namespace
