// Whole cars driving on the test oval, frame by frame as the race runs them
// (the car update with its controls, the driving step, the wheel visuals,
// the track position and the scene node), for fifteen generated tunings:
// the player's car held on the throttle key up to its top gear and braked to
// a stop, an AI-steered car lapping three times, and the steering and node
// directions at several headings, as the chase camera shows them.
#include <cmath>

#include "CarTestSupport.h"
#include "ai/SplineManager.h"
#include "cars/PlayerCarControls.h"
#include "support/game/CarTestTrack.h"
#include "support/game/ChaseCameraView.h"
#include "zorvex/scene/CEmptySceneNode.h"

using cartest::TestCar;
using gametest::CarTestTrack;
using zorvex::core::vector3df;

namespace {

constexpr int kFrameMs = 33;
// Also the number of car rows the fixture fills. Drive type repeats after 3 and the engine limit
// after 5, so 15 tunings pair each drive type with each engine limit once.
constexpr int kTunings = 15;

// Tunings that differ in mass, gears, ratios, drive, engine and shift time.
testsupport::CarTuning GeneratedTuning(int i) {
    testsupport::CarTuning t = testsupport::SampleRaceCarTuning();
    t.mass = 900 + 90 * i;
    t.gearCount = 4 + i % 4;
    t.driveType = i % 3;
    t.maxRpm = 6000 + 250 * (i % 5);
    // 300 to 500 rpm below the maximum, so the shift point can be reached before the engine hits
    // its limit.
    t.overRevRpm = t.maxRpm - 300 - 100 * (i % 3);
    t.shiftTime = 150 + 40 * (i % 5);
    t.cgHeight = 0.35 + 0.02 * i;
    t.finalDrive = 3.3 + 0.1 * (i % 5);
    // First gear 3.3, the top gear 0.95, evenly spread on a log scale.
    const int n = t.gearCount;
    // The exponent runs from 0 in first gear to 1 in the top gear. With four gears the ratios are
    // 3.3, about 2.18, about 1.44 and 0.95. There are at least four gears, so n - 1 cannot be 0,
    // and slots above the top gear are set to 0.
    for (int g = 1; g <= 7; ++g)
        t.gearRatio[static_cast<std::size_t>(g)] =
            g <= n ? 3.3 * std::pow(0.95 / 3.3, static_cast<double>(g - 1) / (n - 1)) : 0.0;
    return t;
}

class Harness : public cartest::CarKit {
protected:
    Harness() {
        // The rows are filled in the constructor because SetUp starts the kit with them.
        for (int i = 0; i < kTunings; ++i)
            cars[i] = cartest::SampleEntry(GeneratedTuning(i), static_cast<std::int32_t>(260 + 8 * i));
    }
    void SetUp() override {
        Start();
        ASSERT_TRUE(track.Build(kit)) << track.error();
    }
    void TearDown() override {
        // Held keys are released even when a failed assertion ended the test early. The cars go
        // before the track, since they were given its route, and the kit goes last.
        kit.game().KeyStateReceiver::Reset();
        entities.clear();
        track.Tear();
        cartest::CarKit::TearDown();
    }
    // A car of car row `row` placed `distance` along the lap.
    TestCar& Place(int row, int controllerType, int id, float distance, float right = 0.0f) {
        // The cars are held by pointer, so references returned earlier stay valid when the vector
        // grows. They live until TearDown, also after a test has moved on to another car.
        entities.push_back(std::make_unique<TestCar>(0, row, id, controllerType));
        TestCar& car = *entities.back();
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(distance, right);
        car.PlaceAt(pose.position, pose.rotation, false, true);
        car.SetSpline(track.route(), true);
        return car;
    }
    // One frame of a car as the race runs it.
    static void Frame(Car& car) {
        // The controls run before the step that uses their throttle and steering, and the node is
        // updated last so that it shows the pose this frame ended with.
        car.Update(kFrameMs);
        car.Step(kFrameMs, car.IsLocalPlayer());
        car.UpdateWheelVisuals();
        car.UpdateTrackPosition(kFrameMs);
        car.UpdateSceneNode(kFrameMs);
    }
    void Hold(std::uint32_t mask, bool down) {
        kit.game().SetKeyState(down ? 1 : 0, mask, 0);
        // The key receiver is updated at once, so the next car frame sees the change.
        kit.game().KeyStateReceiver::Update();
    }

    CarTestTrack track;
    std::vector<std::unique_ptr<TestCar>> entities;
};

TEST_F(Harness, ThePlayersCarRunsUpThroughItsGearsAndBrakesToAStop) {
    for (int row = 0; row < kTunings; ++row) {
        SCOPED_TRACE(row);
        TestCar& car = Place(row, Car::kPlayer, 0, 20.0f);
        const int gears = car.GetGearCount();
        const int shiftTime = car.RawParam(carparam::ShiftTime);
        const int overRev = car.GetOverRevRpm();
        const int maxRpm = car.RawParam(carparam::MaxRpm);
        const float topSpeed = 3.6f * car.m_gearSpeedLimit[gears];
        Hold(0x1, true);
        int gear = car.m_gear;
        int shiftStart = -1;
        int shiftFrom = 0;
        float fastest = 0.0f;
        int t = 0;
        bool wasFull = false;
        // The limit of 60 s turns a car that fails to shift up into a failure instead of an
        // endless loop. The calls of Frame are written out here because the start of a shift has
        // to be noticed between Update and Step.
        for (; t <= 60000 && car.m_gear < gears; t += kFrameMs) {
            // The controls decide on the rpm the last step left.
            const int rpm = car.m_rpm;
            car.Update(kFrameMs);
            if (car.m_shiftTimer > 0 && shiftStart < 0) {
                shiftStart = t;
                shiftFrom = car.m_gear;
                // A shift may begin somewhat below the over-rev limit, and earlier in higher
                // gears: with a limit of 5700 rpm in gear 2 the earliest is 5700 - 40 - 100 =
                // 5560.
                ASSERT_GE(rpm, overRev - 20 * shiftFrom - 100) << "gear " << shiftFrom;
            }
            wasFull = wasFull || car.m_throttle == 100.0f;
            // True for one frame only, the 22nd, at t = 693. The flag remembers full throttle, so
            // a later drop does not undo it.
            if (t + kFrameMs == 22 * kFrameMs) EXPECT_TRUE(wasFull) << "full throttle after about 0.67 s";
            car.Step(kFrameMs, true);
            car.UpdateWheelVisuals();
            car.UpdateTrackPosition(kFrameMs);
            car.UpdateSceneNode(kFrameMs);
            ASSERT_GE(car.m_gear, gear) << "the gear never drops (" << t << " ms)";
            if (car.m_gear != gear) {
                // A gear change without a shift timer seen before it is an error. The start is
                // then cleared so that the next shift is timed by itself.
                ASSERT_GE(shiftStart, 0);
                EXPECT_NEAR(t - shiftStart, shiftTime, kFrameMs) << "gear " << shiftFrom;
                shiftStart = -1;
                gear = car.m_gear;
            }
            ASSERT_GE(car.m_rpm, 2000);
            ASSERT_LE(car.m_rpm, maxRpm);
            ASSERT_LE(car.m_speedKmh, topSpeed + 0.01f);
            for (int w = 0; w < 4; ++w) ASSERT_TRUE(car.GetWheel(w).onGround) << w << " at " << t;
            ASSERT_LT(std::fabs(car.GetLateralOffset()), 1.0f) << "on the straight at " << t;
            fastest = std::max(fastest, car.m_speedKmh);
        }
        EXPECT_EQ(car.m_gear, gears) << "top gear within 60 s";
        // The clock runs on from the first loop, so reaching top gear and 150 km/h share the same
        // 60 s.
        for (; t <= 60000 && fastest < 150.0f; t += kFrameMs) {
            Frame(car);
            fastest = std::max(fastest, car.m_speedKmh);
        }
        EXPECT_GE(fastest, 150.0f);

        // The throttle is released before braking, or both keys would be held together.
        Hold(0x1, false);
        Hold(0x2, true);
        int restFrom = -1;
        for (int f = 0; f < 2000 && !car.m_stuck; ++f, t += kFrameMs) {
            Frame(car);
            ASSERT_GE(car.m_speedKmh, 0.0f) << "no rolling back";
            // At rest for the stuck timer: below 1 km/h.
            if (car.m_speedKmh < 1.0f && restFrom < 0) restFrom = t;
        }
        Hold(0x2, false);
        ASSERT_TRUE(car.m_stuck);
        ASSERT_GE(restFrom, 0);
        // t has already moved one frame past the one that set the flag, and the moment of rest is
        // known only to a frame, hence the tolerance of two.
        EXPECT_NEAR(t - restFrom, 500, 2 * kFrameMs) << "stuck 500 ms after it came to rest";
    }
}

TEST_F(Harness, AnAISteeredCarLapsThreeTimes) {
    const float lap = track.splines().GetSplineLength(track.route());
    for (int row = 0; row < kTunings; ++row) {
        SCOPED_TRACE(row);
        TestCar& car = Place(row, Car::kAI, 1, 10.0f);
        std::vector<int> lapTimes;
        int lastLap = car.GetLap();
        for (int t = 0; t < 900000 && car.GetLap() < 3; t += kFrameMs) {
            // Requests are given anew before each frame. Dropping the throttle from 120 km/h on
            // keeps the speed close to that value, which the lap time bound below relies on.
            car.GetControls()->SetRequests(car.m_speedKmh < 120.0f ? INPUT_THROTTLE : 0u);
            // The steering is proportional to the angle to the target, so it fades out as the car
            // lines up with the route.
            car.SetAiSteering(0.3f * car.GetAngleToTarget());
            Frame(car);
            ASSERT_LT(std::fabs(car.GetLateralOffset()), CarTestTrack::kWallOffset) << t;
            if (car.GetLap() != lastLap) {
                ASSERT_EQ(car.GetLap(), lastLap + 1) << "one lap at a time";
                lastLap = car.GetLap();
                lapTimes.push_back(t);
            }
        }
        ASSERT_EQ(car.GetLap(), 3);
        ASSERT_EQ(lapTimes.size(), 3u);
        // The first lap is left out because it starts from a standstill part way along. The bound
        // is the time for 0.9 of a lap at 125 km/h, or 34.7 m/s: a 1000 m lap would need more than
        // 25.9 s. A line crossing counted twice would fall far below it.
        for (std::size_t i = 1; i < lapTimes.size(); ++i)
            EXPECT_GT(lapTimes[i] - lapTimes[i - 1], static_cast<int>(0.9f * lap / (125.0f / 3.6f) * 1000.0f))
                << "one lap per loop";
    }
}

TEST_F(Harness, TheNodeFacesTheTravelAndEachSteeringKeyTurnsTheCarToItsSideOfTheScreen) {
    struct Key {
        const char* name;
        std::uint32_t mask;
        float side;  // the screen half the nose turns to
    };
    for (const Key key : {Key{"left arrow", 0x4, -1.0f}, Key{"A", 0x2000, -1.0f}, Key{"right arrow", 0x8, 1.0f},
                          Key{"D", 0x4000, 1.0f}}) {
        // At heading 0 a swapped axis or a wrong sign can go unnoticed, so the quarter turn and
        // the two uneven headings repeat the test where such errors show.
        for (float heading : {0.0f, 1.5707964f, 1.0f, -2.5f}) {
            SCOPED_TRACE(testing::Message() << key.name << " at heading " << heading);
            TestCar& car = Place(0, Car::kPlayer, 0, 500.0f, 10.0f);
            vector3df rotation(0, heading, 0);
            car.SetPhysicRotation(rotation, true);
            auto* node = new zorvex::scene::CEmptySceneNode();
            car.m_sceneNode = node;
            // The car gets 20 m/s straight ahead, so the first frame, before any key, already has
            // a displacement to compare the nose with.
            car.m_localVelocity = vector3df(0, 0, 20);
            Frame(car);
            // As drawn: through the node's rotation matrix.
            vector3df nose(0, 0, 1);
            node->getRotation().getMatrix().rotateVect(nose);
            const vector3df travel = car.GetFrameDisplacement();
            // A cosine above 0.99 allows about 8 degrees between nose and travel.
            EXPECT_GT(nose.dotProduct(travel) / travel.getLength(), 0.99f) << "the node faces the travel";
            const vector3df at = car.GetPosition();
            const vector3df before = nose;
            Hold(key.mask, true);
            // 15 frames hold the key for about half a second.
            for (int f = 0; f < 15; ++f) Frame(car);
            Hold(key.mask, false);
            vector3df after(0, 0, 1);
            node->getRotation().getMatrix().rotateVect(after);
            // Multiplying by the key's side makes the result positive when the nose went the right
            // way, so one threshold serves left and right keys.
            EXPECT_GT(key.side * gametest::ChaseCameraScreenSide(at, before, after), 0.05f)
                << "the nose as the chase camera saw it";
            EXPECT_GT(key.side * gametest::ChaseCameraScreenSide(at, before, car.GetFrameDisplacement()), 0.0f)
                << "the way it goes";
            // The car stays in the list until TearDown and so outlives its node; its pointer has
            // to be cleared before the node is dropped.
            car.m_sceneNode = nullptr;
            node->drop();
        }
    }
}

} // namespace
