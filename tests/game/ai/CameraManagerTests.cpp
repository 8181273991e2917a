// The camera manager on the car test track: camera-set loads and their
// transition variants, camera choice, key events, the camera node's
// ownership, look-at and field-of-view commands and their rewind, snapshots,
// the chase camera's offsets, widening, blending, impact and shake, the crash
// camera and the letterbox.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Physics/CollisionManager.h"
#include "ai/CameraManager.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "cars/PlayerCarControls.h"
#include "cars/RaceCar.h"
#include "support/game/CameraKeyLog.h"
#include "support/game/CarTestTrack.h"
#include "support/video/CRecordingVideoDriver.h"
#include "world/RaceWorld.h"
#include "world/RewindManager.h"
#include "world/TrackScene.h"
#include "zorvex/core/matrixBuilders.h"
#include "zorvex/core/timer.h"
#include "zorvex/IEventReceiver.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ESceneNodeTypes.h"
#include "zorvex/scene/ISceneNodeAnimator.h"
#include "zorvex/scene/ISceneNodeFactory.h"
#include "zorvex/video/CMaterialRendererManager.h"

using zorvex::core::quaternion;
using zorvex::core::vector3df;

namespace {

// Radians in one degree. Multiplying by it turns degrees into radians, and dividing by it turns
// them back, as AngleBetween does.
constexpr float kDeg = 0.017453292f;

// The car parameter entries of its chase camera: distance, height and the
// interior camera's offset.
constexpr int kCameraDistanceParam = 140;
constexpr int kCameraHeightParam = 141;
constexpr int kInteriorOffsetParam = 142;

using gametest::KeyLog;

// Puts back the current screen's camera set and the last loaded set.
struct SavedCameraSets {
    // Both values are copied here, before the test changes them, and written back by the
    // destructor, which also runs when a failed ASSERT leaves the test early. The screen row is
    // held by reference and must outlive this object.
    explicit SavedCameraSets(ScreenInfo& screen) : row(screen), set(screen.cameraSet), last(g_nLastCameraSet) {}
    ~SavedCameraSets() {
        row.cameraSet = set;
        g_nLastCameraSet = last;
    }
    ScreenInfo& row;
    int set;
    int last;
};

// Turns the car to a yaw of the given degrees and returns its orientation.
// Turns the car's drawn body (no drift turn): the orientation the chase
// view follows.
quaternion TurnCar(RaceCar& car, float degrees) {
    // Only the scene node's rotation is set, not the car's position or physics state. The
    // quaternion comes back so that a test can use it as the goal the view should turn to.
    quaternion q;
    q.fromAngleAxis(degrees * kDeg, {0, 1, 0});
    car.GetSceneNode()->setRotation(q);
    return q;
}

// The angle in degrees between two orientations.
float AngleBetween(const quaternion& a, const quaternion& b) {
    // A quaternion and its negative describe the same rotation, hence the absolute value. The dot
    // product is the cosine of half the angle: orientations 40 degrees apart give cos 20 = 0.94,
    // and the result is 2 * 20. Rounding can push the dot product of equal orientations slightly
    // above 1, where acos would return NaN, so it is capped.
    const float dot = std::fabs(a.X * b.X + a.Y * b.Y + a.Z * b.Z + a.W * b.W);
    return 2.0f * std::acos(std::min(dot, 1.0f)) / kDeg;
}

// The tolerance applies to each axis by itself, so the distance between two accepted points can be
// somewhat larger than the tolerance.
void ExpectPositionNear(const vector3df& actual, const vector3df& expected, float tolerance, const char* what) {
    EXPECT_NEAR(actual.X, expected.X, tolerance) << what;
    EXPECT_NEAR(actual.Y, expected.Y, tolerance) << what;
    EXPECT_NEAR(actual.Z, expected.Z, tolerance) << what;
}

// Fixture for the camera tests: a car test track whose scene supplies the camera manager, already
// set up with the chase camera. The tests move the car or set the manager's fields directly, run
// Update with a frame time in milliseconds, and read the result from the camera node or from those
// fields.
class CameraTest : public gametest::CarTestTrackTest {
protected:
    void SetUp() override {
        // The base fixture must be set up first, since the next line asks its track for the scene.
        // A failed ASSERT in here keeps the test body from running with a null manager or node.
        gametest::CarTestTrackTest::SetUp();
        cameras = track.scene().GetCameraManager();
        ASSERT_NE(cameras, nullptr);
        // The race's camera set: the chase camera.
        cameras->m_nKind = CAMKIND_CHASE;
        cameras->SetupCamera(CAMKIND_CHASE, nullptr, nullptr, nullptr);
        ASSERT_NE(cameras->GetCameraNode(), nullptr);
    }
    // Creates the player's car, hands it to the track as a racer and then places it at the given
    // distance along the track. The fixture does not delete the car. Tests that need the car's
    // pose in the chase view call this before Update.
    RaceCar& Player(float distance = 200.0f) {
        auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), 0, Car::kPlayer);
        track.AddRacer(car);
        const auto pose = gametest::CarTestTrack::PoseAt(distance);
        vector3df rotation = pose.rotation;
        car->PlaceAt(pose.position, rotation, false, true);
        return *car;
    }
    // The node is looked up at each call and not stored, because SetupCamera, Init and
    // SetCameraNode can put a different node in use during a test.
    zorvex::scene::ICameraSceneNode& Node() { return *cameras->GetCameraNode(); }

    // Borrowed from the track's scene in SetUp and not deleted here.
    CameraManager* cameras = nullptr;
};

TEST_F(CameraTest, PresetTablesAndSelectableRecords) {
    for (int i = 0; i < kCameraParamsCount; ++i) {
        // Records 10 and 16 have 80 degrees, 11 and 15 have 85, and the rest share 55, which the
        // later field-of-view tests take as their starting value.
        const float fov = (i == 10 || i == 16) ? 80.0f : (i == 11 || i == 15) ? 85.0f : 55.0f;
        EXPECT_FLOAT_EQ(kCameraParams[i].m_fFov, fov) << i;
        EXPECT_EQ(kCameraParams[i].m_bSelectable != 0, i == 3 || i == 4 || i == 6) << i;
    }
    // The preset is reached through two tables: the crash camera's row and its first step give a
    // preset number, and that number picks the named preset. A change in either table can
    // therefore break this check.
    EXPECT_STREQ(kCrashCameraPresets[kCrashCameraSteps[kCrashCameraRow][0].m_nPreset].m_szName, "out back");
    EXPECT_EQ(kBlack.color, 0xFF000000u);
    EXPECT_EQ(kCrashCameraDurationMs, 2000);
    EXPECT_EQ(kCrashCameraDurationMpMs, 2500);
    EXPECT_EQ(kCameraConstMs1000, 1000);
    EXPECT_EQ(kCameraConstMs3000, 3000);
    EXPECT_EQ(kHalfVector, vector3df(0.5f, 0.5f, 0.5f));
    for (const vector3df& back : kCameraBackVectors) EXPECT_EQ(back, vector3df(0.0f, 0.0f, -0.4f));
    EXPECT_EQ(kZeroVector, vector3df(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(kIdentityMatrix.isIdentity());
}

TEST_F(CameraTest, ChaseAndSceneCamerasHaveTheirNearPlanes) {
    // Returns the near plane's bit pattern, copied with memcpy because reading a float through an
    // integer pointer is undefined. The value 0x3F800008 is eight float steps above 1.0, about
    // 1.00000095, a difference that a loose tolerance would hide.
    const auto nearBits = [this] {
        std::uint32_t bits = 0;
        const float nearValue = Node().getZNear();
        std::memcpy(&bits, &nearValue, sizeof bits);
        return bits;
    };
    EXPECT_EQ(nearBits(), 0x3F800008u) << "just above 1.0 for the chase camera";
    EXPECT_NEAR(Node().getFovy(), 55.0f * kDeg, 1e-6f);
    EXPECT_EQ(Node().getZFar(), 700.0f) << "the chase camera sees as far as the reduced quality preset";
    const vector3df where(5, 2, 5);
    // The last argument places the path camera, and the node is expected exactly there without an
    // Update in between.
    cameras->SetupCamera(CAMKIND_PATH, nullptr, nullptr, &where);
    EXPECT_EQ(nearBits(), 0x3F800008u) << "and for the path camera";
    EXPECT_EQ(Node().getZFar(), 1000.0f) << "the path camera keeps its own far plane";
    EXPECT_EQ(Node().getPosition(), where);
    // A scene camera whose node the scene lacks gets a new node of its own.
    cameras->SetupCamera(CAMKIND_SCENE, "NoSuchCamera_node", nullptr, nullptr);
    ASSERT_NE(cameras->GetCameraNode(), nullptr);
    // A scene camera made this way gets the nearer plane of 0.25 instead of the one just above
    // 1.0, and the manager counts the new node as its own.
    EXPECT_FLOAT_EQ(Node().getZNear(), 0.25f);
    EXPECT_TRUE(cameras->m_bOwnsNode);
}

TEST_F(CameraTest, LookAtKeepsOrSwitchesTheIndexAndItsEndBlendsBack) {
    const vector3df point(10.7f, -2.5f, 3.2f);
    // Camera 4 is what the look-at must remember. The false argument switches without a blend, so
    // the transition checked further down can only come from the look-at's end.
    cameras->SetCamera(4, false);
    cameras->LookAtPoint(point, kNoCameraIndex);
    EXPECT_EQ(cameras->GetCameraIndex(), 4) << "index 21 keeps the camera";
    EXPECT_EQ(cameras->m_vLookAtPoint, point);
    EXPECT_EQ(cameras->m_nSavedIndex, 4);
    // Changing to camera 9 while the look-at is on separates the two indices: the end has to
    // return to the saved 4, yet blend from the 9 that is showing at that moment.
    cameras->SetCamera(9, false);
    cameras->StopLookingAtObject();
    EXPECT_EQ(cameras->GetCameraIndex(), 4);
    EXPECT_TRUE(cameras->IsTransitionActive());
    EXPECT_EQ(cameras->m_transition.m_nDurationMs, 500);
    EXPECT_EQ(cameras->m_transition.m_from.m_nSpare, 9) << "blends from the camera in use";
    EXPECT_EQ(cameras->m_vLookAtPoint, vector3df());
    EXPECT_TRUE(cameras->m_bSnap) << "the end resets the camera";

    // With the interior camera the look-at first goes back to the chase camera.
    cameras->SetInteriorCamera();
    cameras->LookAtPoint(point, 12);
    EXPECT_EQ(cameras->m_nSavedIndex, 5);
    EXPECT_EQ(cameras->GetCameraIndex(), 12);
    EXPECT_EQ(cameras->m_transition.m_from.m_nSpare, 3);
}

TEST_F(CameraTest, TheInteriorCameraWithALookAtOnlyRolls) {
    Player();
    // One ordinary frame first gives the node a pose from the chase view, which the interior frame
    // with a look-at must then leave in place.
    cameras->Update(33);
    cameras->SetInteriorCamera();
    cameras->SetLookAtPoint({5, 5, 5});
    const vector3df position = Node().getPosition();
    const vector3df target = Node().getTarget();
    // The car jumps 30 units sideways. A camera that still followed it would move its position and
    // target in the next frame, so equality with the stored values shows that both were left
    // alone.
    GetRacer(0)->SetPosition(GetRacer(0)->GetPosition() + vector3df(30, 0, 0));
    cameras->Update(33);
    EXPECT_EQ(Node().getPosition(), position);
    EXPECT_EQ(Node().getTarget(), target);
}

TEST_F(CameraTest, FieldOfViewOverrides) {
    const struct {
        float degrees;
        bool instant;
        // The override is kept in radians, and -1 stands for no override, which is what a request
        // for 0 degrees gives.
        float override_;
        bool currentIsOverride, restore;
    } cases[] = {{30, true, 30 * kDeg, true, false},
                 {30, false, 30 * kDeg, false, false},
                 {0, false, -1.0f, false, true},
                 {0, true, -1.0f, false, false}};
    for (const auto& c : cases) {
        // Both the reset and the node's 55 degrees are needed for each row: an eased override
        // takes its starting value from the view in use, and the previous row has changed it.
        cameras->Reset(true);
        Node().setFovy(55.0f * kDeg);
        cameras->OverrideFov(c.degrees, c.instant);
        EXPECT_FLOAT_EQ(cameras->m_fFovOverride, c.override_) << c.degrees << c.instant;
        // The current value is compared just for rows that set an override. The two rows asking
        // for 0 degrees are judged by the override and the restore flag: an eased end asks for a
        // way back, an instant one does not.
        if (c.override_ > 0.0f) {
            EXPECT_FLOAT_EQ(cameras->m_fFovCurrent, c.currentIsOverride ? c.override_ : 55.0f * kDeg);
        }
        EXPECT_EQ(cameras->m_bFovRestore, c.restore) << c.degrees << c.instant;
    }
    // An eased override moves a quarter of the way each frame.
    Player();
    cameras->Reset(true);
    Node().setFovy(55.0f * kDeg);
    cameras->OverrideFov(30, false);
    cameras->Update(33);
    // A quarter of the way from 55 to 30 degrees is 6.25, so one frame gives 48.75. Written in
    // 64ths this is 48 parts of the old value and 16 of the goal.
    EXPECT_NEAR(Node().getFovy(), (55.0f * 48 + 30.0f * 16) / 64 * kDeg, 1e-5f);
}

TEST_F(CameraTest, RewindUndoesAndRedoesTheLookAtWithTruncatedCoordinates) {
    RewindManager* rewind = RewindManager::Peek();
    ASSERT_NE(rewind, nullptr);
    // The count is taken before the command so that the test does not depend on what was recorded
    // during setup; the look-at must add exactly one event.
    const int before = rewind->GetEventCount();
    cameras->LookAtPoint({10.7f, -2.5f, 3.9f}, kNoCameraIndex);
    ASSERT_EQ(rewind->GetEventCount(), before + 1);
    const RewindEvent& recorded = rewind->GetEvents().back();
    EXPECT_EQ(recorded.words[1], kCamEventLookAt);
    // Coordinates are stored as whole numbers cut toward zero: 10.7 becomes 10, -2.5 becomes -2
    // and not -3, and 3.9 becomes 3. A redo can therefore differ from the original point by almost
    // one unit per axis.
    EXPECT_EQ(recorded.words[2], 10);
    EXPECT_EQ(recorded.words[3], -2);
    EXPECT_EQ(recorded.words[4], 3);
    EXPECT_EQ(recorded.words[5], kNoCameraIndex);

    const RewindEventList events{&recorded};
    // The sign of the step gives the direction: a positive time runs backwards and undoes the
    // look-at, a negative one runs forwards and sets it again from the stored words.
    cameras->OnRewindStep(&events, 33);
    EXPECT_EQ(cameras->m_vLookAtPoint, vector3df()) << "undone backwards";
    cameras->OnRewindStep(&events, -33);
    EXPECT_EQ(cameras->m_vLookAtPoint, vector3df(10, -2, 3)) << "redone forwards, truncated";
    // Neither a step of zero time nor a missing event list may change anything, so the redone
    // point has to survive both calls.
    cameras->OnRewindStep(&events, 0);
    cameras->OnRewindStep(nullptr, 33);
    EXPECT_EQ(cameras->m_vLookAtPoint, vector3df(10, -2, 3));
}

TEST_F(CameraTest, AnInteriorSnapshotStandsOutsideTheCar) {
    // The pose is written straight to the node, without an Update, so the expected numbers depend
    // on these three vectors alone.
    Node().setPosition({0, 1, 0});
    Node().setTarget({0, 1, 10});
    Node().setUpVector({0, 1, 0});
    cameras->SetInteriorCamera();
    vector3df position, up, target;
    quaternion orientation;
    float fov = 0.0f, blend = 0.0f;
    cameras->FillSnapshot(position, orientation, up, target, fov, blend);
    // 0.2 up, then 3.6 away from the target, then 0.75 to the side.
    EXPECT_NEAR(position.X, 0.75f, 1e-4f);
    // Lifting the eye by 0.2 puts it at height 1.2, and the line from the target back to it is
    // then (0, 0.2, -10) with length sqrt(100.04), about 10.002. Going 3.6 along that line adds
    // 0.072 to the height, giving 1.272, and moves Z to about -3.598.
    EXPECT_NEAR(position.Y, 1.2f + 3.6f * 0.2f / std::sqrt(100.04f), 1e-4f);
    EXPECT_NEAR(position.Z, -3.6f * 10.0f / std::sqrt(100.04f), 1e-4f);
    // Back on the default camera the snapshot reports the node's own position, which also shows
    // that the first snapshot did not move the node.
    cameras->SetDefaultCamera();
    cameras->FillSnapshot(position, orientation, up, target, fov, blend);
    EXPECT_EQ(position, vector3df(0, 1, 0));
}

TEST_F(CameraTest, SnapshotsInterpolateAndApply) {
    RaceSnapshot a, b;
    a.time = 1000;
    b.time = 1250;
    a.camera.position = {0, 2, 0};
    b.camera.position = {10, 2, 0};
    a.camera.fov = 1.0f;
    b.camera.fov = 2.0f;
    // Target and up vector are the same in both snapshots, so just the position and the field of
    // view change with time.
    a.camera.target = b.camera.target = {0, 0, 50};
    a.camera.up = b.camera.up = {0, 1, 0};
    // The two end times must give the end positions exactly. 1125 lies halfway through the 250 ms
    // between the snapshots, so X is half of 10.
    for (const auto& [time, x] : {std::pair{1000, 0.0f}, std::pair{1250, 10.0f}, std::pair{1125, 5.0f}}) {
        cameras->InterpolateSnapshots(a, b, time);
        EXPECT_FLOAT_EQ(Node().getPosition().X, x) << time;
    }
    // With equal times the interval is zero and no fraction can be formed from it, so the first
    // snapshot's values are expected, not a NaN.
    cameras->InterpolateSnapshots(a, a, 1000);
    EXPECT_FLOAT_EQ(Node().getPosition().X, 0.0f) << "two snapshots of one time give the first";
    EXPECT_FLOAT_EQ(Node().getFovy(), 1.0f);
}

TEST_F(CameraTest, SpeedWidensTheViewByAtMostAFifthOfADegreeAFrame) {
    RaceCar& car = Player();
    const struct {
        float speed;
        int frames;
        // At 0.2 degrees a frame, 50 frames reach the limit of 10 and 80 frames stay there. At 160
        // km/h the goal is 5, reached after 25 frames, and at 100 km/h the view does not widen.
        float widening;
    } cases[] = {{100, 60, 0}, {250, 1, 0.2f}, {250, 50, 10}, {250, 80, 10}, {160, 80, 5}};
    for (const auto& c : cases) {
        // The reset comes before each row's speed so that the widening built up at the previous
        // speed is not counted in this one.
        cameras->Reset(true);
        car.m_speedKmh = c.speed;
        for (int i = 0; i < c.frames; ++i) cameras->Update(33);
        EXPECT_NEAR(cameras->m_fSpeedFov, c.widening, 1e-3f) << c.speed << " " << c.frames;
        // The widening is added to the record's 55 degrees in the node itself, so 250 km/h ends at
        // 65 degrees.
        EXPECT_NEAR(Node().getFovy(), (55.0f + c.widening) * kDeg, 1e-4f);
    }
}

// At top speed the view trembles within the jitter's amplitude, and stays
// within it at every frame length the game steps with (up to its longest
// frame of 100 ms): the move toward each drawn goal never passes the goal.
TEST_F(CameraTest, TheSpeedJitterStaysWithinItsAmplitudeAtEveryFrameLength) {
    RaceCar& car = Player();
    car.m_speedKmh = 230.0f;
    for (const int dtMs : {16, 33, 60, 100}) {
        cameras->Reset(true);
        // The current jitter and the goal it moves to are both cleared, so that a value left from
        // the previous frame length cannot count towards the maximum of this one.
        cameras->m_vJitter = vector3df();
        cameras->m_vJitterGoal = vector3df();
        float largestX = 0.0f;
        float largestY = 0.0f;
        // Forty frames give the jitter time to move through several positions. The largest size on
        // each axis is kept, as a single frame past the amplitude is enough to fail.
        for (int i = 0; i < 40; ++i) {
            cameras->Update(dtMs);
            largestX = std::max(largestX, std::fabs(cameras->m_vJitter.X));
            largestY = std::max(largestY, std::fabs(cameras->m_vJitter.Y));
        }
        EXPECT_LE(largestX, kCameraJitterAmplitude.X + 1e-6f) << dtMs << " ms";
        EXPECT_LE(largestY, kCameraJitterAmplitude.Y + 1e-6f) << dtMs << " ms";
        // A jitter that stayed at zero would pass both upper bounds, so some movement is required
        // as well.
        EXPECT_GT(largestY, 0.0f) << dtMs << " ms";
    }
}

// The chase view lags with the way the car is moving against the way it
// points, and shifts sideways against the driver's pending yaw correction.
TEST_F(CameraTest, TheViewLagsWithTheCarsSlipAndShiftsAgainstItsYawCorrection) {
    RaceCar& car = Player();
    car.m_speedKmh = 120.0f;
    // The car gets the same 33 ms step as the camera updates below, because the test does not run
    // the car's own update.
    car.SetTimeStep(33);
    const vector3df backward = -car.GetForwardVector();
    const struct {
        float slipDegrees;
        float driftDegrees;
        bool lags;
        // The sideways shift is -0.04 per degree of drift angle: 10 degrees give -0.4 and -5
        // degrees give 0.2. Slip alone causes no shift, and drift alone causes no lag.
        float shift;
    } cases[] = {{0.0f, 0.0f, false, 0.0f}, {10.0f, 0.0f, true, 0.0f}, {0.0f, 10.0f, false, -0.4f},
                 {0.0f, -5.0f, false, 0.2f}};
    for (const auto& c : cases) {
        cameras->Reset(true);
        // The lag and the shift build up over many frames, so they are cleared by hand and each
        // row starts from rest.
        cameras->m_qYawLag.makeIdentity();
        cameras->m_fYawShift = 0.0f;
        car.SetDriftAngle(c.driftDegrees);
        // Moving at 33 m/s the way the view looks, turned by the slip angle.
        const float a = c.slipDegrees * kDeg;
        const vector3df look = -backward;
        // The look direction is turned by the slip angle in the ground plane and scaled to 33 m/s,
        // about 119 km/h, which fits the 120 set above. The qualified name calls the base class's
        // version directly, even if the car has its own.
        car.PhysicObject::SetVelocity(vector3df(look.X * std::cos(a) - look.Z * std::sin(a), 0.0f,
                                                look.X * std::sin(a) + look.Z * std::cos(a)) *
                                      33.0f);
        // About two seconds of frames let the lag and the shift settle, since the rows give their
        // final values and not the way there.
        for (int i = 0; i < 60; ++i) cameras->Update(33);
        const quaternion& lag = cameras->m_qYawLag;
        // The rotation angle comes from atan2 of the vector part and W, which stays accurate near
        // zero, where acos of a W close to 1 loses its digits. The absolute W gives the same angle
        // for a quaternion and its negative.
        const float angle = 2.0f * std::atan2(std::sqrt(lag.X * lag.X + lag.Y * lag.Y + lag.Z * lag.Z), std::fabs(lag.W));
        if (c.lags) EXPECT_GT(std::fabs(angle), 5.0f * kDeg) << c.slipDegrees;
        else EXPECT_LT(std::fabs(angle), 0.01f * kDeg) << c.slipDegrees;
        EXPECT_NEAR(cameras->m_fYawShift, c.shift, 1e-3f) << c.driftDegrees;
    }
}

TEST_F(CameraTest, TheChaseBlendSnapsAfterAResetThenFollowsItsFactor) {
    RaceCar& car = Player();
    const auto angleTo = [this](const quaternion& q) { return AngleBetween(cameras->m_qOrientation, q); };
    const struct {
        const char* what;
        // The share of the remaining turn covered in one 33 ms frame.
        float factor;
    } cases[] = {{"plain", 0.35f}, {"look-at", 0.6f}, {"override", 0.2f}};
    for (const auto& c : cases) {
        TurnCar(car, 0);
        cameras->Reset(true);
        cameras->Update(33);
        // The frame after a reset jumps straight to the car's orientation. This gives the
        // following 40 degree turn a known starting point.
        EXPECT_LT(angleTo(car.GetBodyRotation()), 0.01f) << c.what << ": a reset takes the car's orientation";
        // The look-at and the smoothing override begin after the reset frame, so the frame that
        // follows the turn is the first one they act on.
        if (std::strcmp(c.what, "look-at") == 0) cameras->SetLookAtPoint(car.GetPosition() + vector3df(0, 0, 0.001f));
        if (std::strcmp(c.what, "override") == 0) cameras->SetSmoothingOverride(0.2f, 1500);
        const quaternion goal = TurnCar(car, 40);
        cameras->Update(33);
        if (std::strcmp(c.what, "look-at") != 0) {
            // What is left after one frame is 40 * (1 - factor): 26 degrees with the plain 0.35
            // and 32 with the override's 0.2.
            EXPECT_NEAR(angleTo(goal), 40.0f * (1.0f - c.factor), 0.5f) << c.what;
        } else {
            EXPECT_GT(angleTo(goal), 0.5f) << c.what;
        }
        // The override would otherwise last 1500 ms and slow the next row's turn.
        cameras->SetSmoothingOverride(0.0f, 0);
    }
    // The override runs out after its time.
    cameras->SetSmoothingOverride(0.2f, 1500);
    // 45 frames of 33 ms make 1485 ms and would leave 15 ms, so the 46th is needed to use up the
    // 1500 ms. The remaining time must stop at 0 and not go below it.
    for (int i = 0; i < 46; ++i) cameras->Update(33);
    EXPECT_EQ(cameras->m_nSmoothingMs, 0);
}

TEST_F(CameraTest, ARotationOffsetTurnsTheChaseViewWhileEnabled) {
    RaceCar& car = Player();
    (void)car;
    // A reset before each measurement makes the view take its new orientation in one frame;
    // without it the smoothing would hide part of the 30 degrees.
    cameras->Reset(true);
    cameras->Update(33);
    const vector3df plain = Node().getTarget() - Node().getPosition();
    quaternion q;
    q.fromAngleAxis(30.0f * kDeg, {0, 1, 0});
    cameras->SetRotationOffset(q, true);
    cameras->Reset(true);
    cameras->Update(33);
    const vector3df turned = Node().getTarget() - Node().getPosition();
    // The vectors are copied before normalizing because normalize changes the vector it is called
    // on, and plain is needed again below.
    const float angle = std::acos(vector3df(plain).normalize().dotProduct(vector3df(turned).normalize())) / kDeg;
    EXPECT_NEAR(angle, 30.0f, 1.0f);
    // The same quaternion is passed with the switch off, so a view that returns to its first
    // direction shows that the switch decides and not the value.
    cameras->SetRotationOffset(q, false);
    cameras->Reset(true);
    cameras->Update(33);
    const vector3df back = Node().getTarget() - Node().getPosition();
    EXPECT_NEAR(vector3df(back).normalize().dotProduct(vector3df(plain).normalize()), 1.0f, 1e-4f);
}

TEST_F(CameraTest, ImpactsAreScaledAndASecondOneIsIgnored) {
    Player();
    cameras->OnImpact({1, 0, 0}, 1);
    // Kind 1 multiplies the direction by 7. Kind 0, used at the end of this test, multiplies it by
    // 0.05.
    EXPECT_EQ(cameras->m_vImpact, vector3df(7, 0, 0));
    EXPECT_EQ(cameras->m_nImpactMs, 1100);
    cameras->OnImpact({0, 0, 1}, 0);
    EXPECT_EQ(cameras->m_vImpact, vector3df(7, 0, 0)) << "a second impact is ignored";
    EXPECT_EQ(cameras->m_nImpactKind, 1);
    // The jolt fades to nothing over the last 350 ms.
    float last = 1e9f;
    int frames = 0;
    // The frame limit ends the loop if the time should fail to run down. 1100 ms in steps of 50
    // takes 22 frames.
    while (cameras->m_nImpactMs > 0 && frames++ < 100) {
        // Update lowers the remaining time, so the value that decided this frame's fade has to be
        // read before the call.
        const int before = cameras->m_nImpactMs;
        cameras->Update(50);
        if (before < 350) {
            const float size = cameras->m_vImpactApplied.getLength();
            EXPECT_LE(size, last + 1e-5f);
            last = size;
        }
    }
    EXPECT_EQ(cameras->m_nImpactMs, 0);
    EXPECT_LT(cameras->m_vImpactApplied.getLength(), 0.2f);
    cameras->OnImpact({0, 0, 1}, 0);
    EXPECT_EQ(cameras->m_vImpact, vector3df(0, 0, 0.05f)) << "a new one once the first is over";
}

// The response moves the jolt until 350 ms are left; from then on the jolt
// stays as it was and its displacement fades in proportion to the time left.
TEST_F(CameraTest, TheImpactFadesLinearlyOverItsLast350Ms) {
    Player();
    cameras->OnImpact({1, 0, 0}, 1);
    // Holds the jolt as it was in the last frame that still moved it, to compare with the fading
    // frames.
    vector3df frozen;
    int fadeFrames = 0;
    for (int frames = 0; cameras->m_nImpactMs > 0 && frames < 100; ++frames) {
        // Time and jolt are both read before the update: the time tells which phase this frame
        // belongs to, and the old jolt shows whether the frame moved it.
        const int before = cameras->m_nImpactMs;
        const vector3df jolt = cameras->m_vImpact;
        cameras->Update(50);
        if (before >= 350) {
            // 1100 less fifteen frames of 50 ms is exactly 350, so the boundary really occurs in
            // this run. It still belongs to the moving phase, and the fade begins with 300 ms
            // left.
            if (before == 350) {
                EXPECT_NE(cameras->m_vImpact, jolt) << "still moving with 350 ms left";
            }
            // Before the fade the jolt is applied at full size, so the stored and the applied
            // vector are equal.
            EXPECT_EQ(cameras->m_vImpactApplied, cameras->m_vImpact);
            frozen = cameras->m_vImpact;
            continue;
        }
        ++fadeFrames;
        EXPECT_EQ(cameras->m_vImpact, frozen) << before;
        // The fade uses the time left before the frame: 300 ms left gives 300/350, about 0.86 of
        // the frozen jolt, and 50 ms left gives 0.14.
        const vector3df expected = frozen * (static_cast<float>(before) / 350.0f);
        EXPECT_NEAR(cameras->m_vImpactApplied.X, expected.X, 1e-4f) << before;
        EXPECT_NEAR(cameras->m_vImpactApplied.Y, expected.Y, 1e-4f) << before;
        EXPECT_NEAR(cameras->m_vImpactApplied.Z, expected.Z, 1e-4f) << before;
    }
    EXPECT_EQ(fadeFrames, 6) << "300, 250, ... 50 ms left";
    // If the jolt had died away before the fade, the comparisons above would hold with zeros and
    // prove nothing.
    EXPECT_GT(frozen.getLength(), 0.01f);
}

TEST_F(CameraTest, ShakeSweepsWithinAShrinkingBound) {
    cameras->Shake(1000, 2.0f);
    // 10 ms at 40 degrees a second is 0.4 degrees, and the sweep starts to the negative side.
    EXPECT_FLOAT_EQ(cameras->UpdateShake(10).X, -0.4f) << "40 degrees a second";
    float largest = 0.0f;
    for (int t = 10; t < 1000; t += 10) {
        // The bound follows the time left after this call. The first call used 10 ms, so at t = 10
        // there are 980 ms left and the bound is 2 * 0.98 = 1.96 degrees.
        const float bound = 2.0f * static_cast<float>(1000 - t - 10) / 1000.0f;
        const float x = cameras->UpdateShake(10).X;
        EXPECT_LE(std::fabs(x), bound + 1e-4f) << t;
        largest = std::max(largest, std::fabs(x));
    }
    // The angle must also come near its bound at some point; a sweep that hardly moved would pass
    // the upper limits alone.
    EXPECT_GT(largest, 1.5f);
    // The first call and the 99 in the loop have used up the 1000 ms, so the next one gives no
    // angle.
    EXPECT_EQ(cameras->UpdateShake(10), vector3df());
    // An intensity of 100 is not followed to its full size: the angle stays within 10 degrees.
    cameras->Shake(1000, 100.0f);
    for (int t = 0; t < 100; ++t) EXPECT_LE(std::fabs(cameras->UpdateShake(10).X), 10.0f);
    // The hundred calls above have ended the previous shake, so this request of no length meets an
    // idle camera. The next test covers the case where a shake is still running.
    cameras->Shake(0, 2.0f);
    EXPECT_EQ(cameras->UpdateShake(10), vector3df()) << "no time, no shake";
}

// A shake of no length leaves the one running as it was, on the race frames.
TEST_F(CameraTest, AShakeOfNoLengthLeavesARunningShakeAlone) {
    Player();
    cameras->Shake(1000, 2.0f);
    for (int i = 0; i < 3; ++i) cameras->Update(33);
    // Three frames of 33 ms take 99 from the 1000 ms.
    ASSERT_EQ(cameras->GetShakeMs(), 901);
    const float pitch = cameras->m_vShakeAngles.X;
    // The angle must be nonzero here, or the check that the shake goes on would start from a shake
    // that had not moved.
    ASSERT_NE(pitch, 0.0f);
    cameras->Shake(0, 5.0f);
    EXPECT_EQ(cameras->GetShakeMs(), 901);
    EXPECT_FLOAT_EQ(cameras->GetShakeIntensity(), 2.0f);
    cameras->Update(33);
    EXPECT_EQ(cameras->GetShakeMs(), 868);
    EXPECT_NE(cameras->m_vShakeAngles.X, 0.0f) << "the shake goes on";
    // The bound still follows the first intensity: 2 * 0.868 is about 1.74 degrees. Had the
    // refused request's 5 been taken over, angles up to 4.34 would be possible.
    EXPECT_LE(std::fabs(cameras->m_vShakeAngles.X), 2.0f * 868.0f / 1000.0f + 1e-4f);
}

TEST_F(CameraTest, TheChaseCameraNeverEndsBelowTheFloor) {
    Player();
    // This frame shows the normal height of more than 1 above the floor, so the low position below
    // is due to the dip.
    cameras->Update(33);
    EXPECT_GT(Node().getPosition().Y, 1.0f);
    // A dip far deeper than the camera's height is stopped by the floor.
    cameras->m_fDip = 50.0f;
    cameras->Update(33);
    EXPECT_GE(Node().getPosition().Y, -1e-3f);
    EXPECT_LT(Node().getPosition().Y, 0.01f) << "on the floor (height 0)";
}

TEST_F(CameraTest, TheCrashCameraStandsBehindTheCarAboveTheFloor) {
    RaceCar& car = Player(1000.0f);
    // The crash camera lines up with the track's direction at the car, so the car needs the
    // track's route before the camera starts.
    car.SetSpline(track.route(), true);
    cameras->StartCrashCamera(0, kCrashCameraDurationMs, -1);
    EXPECT_EQ(cameras->m_nChaseMode, CHASEMODE_CRASH);
    cameras->Update(33);
    // The preset is chosen in the first update after the start, not in StartCrashCamera's caller,
    // so it is read after that frame.
    EXPECT_EQ(cameras->m_crash.m_nPreset, 16);
    const vector3df along = cameras->m_crash.m_vBasis[2];
    EXPECT_NEAR(along.getLength(), 1.0f, 1e-3f) << "the track's direction at the car";
    EXPECT_GT(along.dotProduct(car.GetForwardVector()), 0.99f) << "with the car's heading";
    // Behind means 7 units back along the track's direction, not along the car's own heading, and
    // the eye is 1.5 up. The height is checked separately against the floor.
    const vector3df expected = car.GetPosition() - along * 7.0f + vector3df(0, 1.5f, 0);
    EXPECT_NEAR(Node().getPosition().X, expected.X, 0.05f);
    EXPECT_NEAR(Node().getPosition().Z, expected.Z, 0.05f);
    EXPECT_NEAR(Node().getPosition().Y, 1.5f, 0.05f) << "1.5 above the floor";
    EXPECT_LT(along.dotProduct(car.GetForwardVector()), 1.0f + 1e-4f);
    cameras->Reset(true);
    EXPECT_EQ(cameras->m_nChaseMode, CHASEMODE_FOLLOW) << "a reset ends the crash camera";
}

TEST_F(CameraTest, TheCrashCameraTakesTheCarsHeadingFromItsBoxDriftTurnIncluded) {
    // The car stands across the track; its box's drift turn of 10 degrees
    // one way or the other decides whether it heads with or against the
    // track, so "behind" flips with it.
    RaceCar& car = Player(1000.0f);
    car.SetSpline(track.route(), true);
    // The track direction is looked up from the car's place on the route, so the rows below mean
    // nothing without a path node.
    ASSERT_GE(car.GetCurrentPathNode(), 0);
    const auto pose = gametest::CarTestTrack::PoseAt(1000.0f);
    struct Case {
        float driftTurnDegrees;
        vector3df along;
    } cases[] = {{10.0f, {}}, {-10.0f, {}}};
    for (Case& c : cases) {
        // At 90 degrees to the track the heading favours neither direction. The box's extra 10
        // degrees makes it 80 degrees from the track one way and 100 the other, so the sign of its
        // dot product with the track flips. Placing the car again for each row removes the earlier
        // pose.
        car.PlaceAt(pose.position, pose.rotation + vector3df(0.0f, 90.0f * kDeg, 0.0f), false, false);
        car.GetBox().SetExtraRotation(vector3df(0.0f, c.driftTurnDegrees * kDeg, 0.0f));
        cameras->StartCrashCamera(0, kCrashCameraDurationMs, -1);
        cameras->Update(33);
        c.along = cameras->m_crash.m_vBasis[2];
        // Ending the crash camera lets the next row start it anew and choose its direction again.
        cameras->Reset(true);
    }
    // The two directions must be almost exactly opposite; a dot product of -1 is a full reversal.
    EXPECT_LT(cases[0].along.dotProduct(cases[1].along), -0.99f)
        << "(" << cases[0].along.X << ", " << cases[0].along.Z << ") against (" << cases[1].along.X << ", "
        << cases[1].along.Z << ")";
}

TEST_F(CameraTest, CrashZoomAndBlendTimes) {
    // A blend fraction of 0.5 over a 2000 ms step lasts 1000 ms.
    cameras->StartTransition(kCameraParams[3], static_cast<int>(0.5f * 2000), 1.0f, nullptr, true, kNoCameraIndex);
    EXPECT_EQ(cameras->m_transition.m_nDurationMs, 1000);
    // Preset 6 is the zooming shot that the test of a crash step without length also uses, so its
    // zoom values are fixed here.
    const CrashCameraPreset& zoom = kCrashCameraPresets[6];
    EXPECT_FLOAT_EQ(zoom.m_fZoom, 0.9f);
    EXPECT_FLOAT_EQ(zoom.m_fZoomDelay, 0.1f);
    EXPECT_FLOAT_EQ(zoom.m_fZoomTime, 0.2f);
}

TEST_F(CameraTest, LetterboxFlagsAndFade) {
    Game& game = kit.game();
    const zorvex::u32 saved = zorvex::core::getVirtualTime();
    // The letterbox fades by the virtual clock and not by the milliseconds given to Update. The
    // clock is stopped so that the test can set it, and its value is kept for the end.
    zorvex::core::stopVirtualTimer();
    // The time must not be 0, because a fade started at 0 counts as not started, as the last part
    // of this test shows.
    zorvex::core::setVirtualTime(100);
    cameras->StartLetterbox();
    EXPECT_TRUE(game.IsCinematic(0));
    EXPECT_TRUE(game.IsCinematic(1));
    cameras->StopLetterbox(true);
    cameras->Update(0);
    EXPECT_FLOAT_EQ(cameras->m_letterbox.m_fSize, 0.0f);
    EXPECT_FALSE(game.IsCinematic(0)) << "the end lowers the flags";

    // Hiding leaves the flags up; stopping hidden bars changes nothing.
    cameras->StartLetterbox();
    // Hiding takes the bars away without ending the cinematic state, so the stop that follows
    // finds nothing to end and the flags stay raised.
    cameras->HideLetterbox();
    cameras->StopLetterbox(false);
    cameras->Update(0);
    EXPECT_TRUE(game.IsCinematic(0));

    // A fade-out started at virtual time 0 does not run: its start reads as
    // none, and the bars stay.
    zorvex::core::setVirtualTime(0);
    cameras->StartLetterbox();
    cameras->StopLetterbox(false);
    zorvex::core::setVirtualTime(500);
    cameras->Update(0);
    EXPECT_FLOAT_EQ(cameras->m_letterbox.m_fSize, 1.0f);
    zorvex::core::setVirtualTime(1200);
    cameras->Update(0);
    EXPECT_FLOAT_EQ(cameras->m_letterbox.m_fSize, 1.0f);
    EXPECT_TRUE(game.IsCinematic(0));
    // The clock gets its old value before it runs again, so later tests do not start from this
    // test's 1200 ms.
    zorvex::core::setVirtualTime(saved);
    zorvex::core::startVirtualTimer();
}

// The bars are solid black with a material of their own, whether or not
// the driver batches when they are drawn, and the batching switch is put
// back.
// The screen effect holds the game's screen-effect flag from its reset
// through its 1000 ms fade; the letterbox's end leaves that flag alone.
TEST_F(CameraTest, TheScreenEffectsFadeLowersTheGameFlagAfterASecond) {
    Game& game = kit.game();
    // The flag is lowered first so that seeing it raised afterwards can only be the work of the
    // reset.
    game.SetScreenEffect(false);
    cameras->ResetScreenEffect();
    EXPECT_TRUE(game.IsScreenEffectOn()) << "a reset raises the flag";
    // A long frame shows that the reset effect is waiting and not counting: five times the fade's
    // length passes and the flag stays up.
    cameras->Update(5000);
    EXPECT_TRUE(game.IsScreenEffectOn()) << "a reset effect holds its fade";

    const zorvex::u32 saved = zorvex::core::getVirtualTime();
    zorvex::core::stopVirtualTimer();
    zorvex::core::setVirtualTime(100);
    cameras->StartLetterbox();
    cameras->StopLetterbox(true);
    cameras->StartScreenEffect(true);
    // One call drives two different clocks. The screen effect counts the 990 ms given here and has
    // 10 left, while the bars go by the stopped virtual time and end at once because their stop
    // was an instant one.
    cameras->Update(990);
    zorvex::core::setVirtualTime(saved);
    zorvex::core::startVirtualTimer();
    EXPECT_FALSE(game.IsCinematic(0)) << "the bars have gone";
    EXPECT_TRUE(game.IsScreenEffectOn()) << "the fade still runs";
    cameras->Update(10);
    EXPECT_FALSE(game.IsScreenEffectOn()) << "the fade is over after 1000 ms";

    cameras->StartScreenEffect(false);
    EXPECT_FALSE(game.IsScreenEffectOn()) << "started without its flag";
    // The flag is raised by hand after a start that left it down, so that the end of the fade has
    // something to lower.
    game.SetScreenEffect(true);
    cameras->Update(1000);
    EXPECT_FALSE(game.IsScreenEffectOn()) << "its end lowers the flag all the same";
}

TEST_F(CameraTest, LetterboxBarsTakeASolidMaterialOfTheirOwn) {
    using testsupport::CRecordingVideoDriver;
    CRecordingVideoDriver& driver = kit.driver();
    const bool before = driver.getFeatureFlag(256);
    zorvex::video::CMaterialRendererManager* renderers = driver.getMaterialRendererManager();
    ASSERT_NE(renderers, nullptr);
    // The built-in renderer the bars are expected to use is looked up before drawing, and it must
    // be the same one with batching on and off.
    const auto solid = renderers->getMaterialRenderer(renderers->getBuiltInMaterialRendererID(3));
    cameras->StartLetterbox();
    for (bool batching : {false, true}) {
        driver.setFeatureFlag(256, batching);
        // Earlier draw calls are dropped so that the count of two rectangles covers this call
        // alone.
        driver.clearCalls();
        cameras->DrawLetterbox();
        EXPECT_EQ(driver.getFeatureFlag(256), batching);
        const auto size = driver.getCurrentRenderTargetSize();
        // A bar is a tenth of the target's height cut to a whole pixel: 48 for 480 lines. The
        // lower bar is measured up from the bottom edge, so both have the same height.
        const int bar = static_cast<int>(0.1f * static_cast<float>(size.Height));
        const zorvex::core::rect<zorvex::s32> bars[2] = {{0, 0, size.Width, bar},
                                                         {0, size.Height - bar, size.Width, size.Height}};
        const auto drawn = driver.callsOf(CRecordingVideoDriver::ECall::Draw2DRectangle);
        // This has to be an ASSERT, because the loop reads entries 0 and 1 and would run past the
        // end of a shorter list.
        ASSERT_EQ(drawn.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(drawn[i].Rect, bars[i]) << i;
            for (const zorvex::video::SColor& corner : drawn[i].Colors) EXPECT_EQ(corner.color, 0xFF000000u) << i;
            EXPECT_EQ(drawn[i].Renderer, solid.get()) << "bar " << i << ", batching " << batching;
        }
    }
    driver.setFeatureFlag(256, before);
    cameras->HideLetterbox();
}

TEST_F(CameraTest, EnteringASetFromItsNeighbourUsesItsTransitionVariant) {
    ScreenInfo* screen = GetCurrentScreenRow();
    ASSERT_NE(screen, nullptr);
    // Init reads the screen's row and the global last set, both of which outlive the test, so they
    // are restored on leaving it.
    const SavedCameraSets saved(*screen);
    // No clip plays here, so no clip ends the screen.
    cameras->SetAnimator(nullptr);
    const struct {
        // Four moves have a variant row of their own: 1 to 2, 1 to 3, 2 to 1 and 3 to 1 load rows
        // 14 to 17. Other starting sets, and a set entered from itself, load the row with the
        // set's own number.
        int from, set, row;
    } cases[] = {{1, 2, 14}, {1, 3, 15}, {2, 1, 16}, {3, 1, 17}, {0, 2, 2}, {4, 1, 1}, {2, 2, 2}, {5, 1, 1}};
    for (const auto& c : cases) {
        // Init also writes this global, so it is set again for each row and does not carry over
        // the set loaded before.
        g_nLastCameraSet = c.from;
        screen->cameraSet = c.set;
        cameras->Init();
        const bool variant = c.row != c.set;
        EXPECT_EQ(cameras->GetCameraSet(), &kCameraSets[c.row]) << c.from << " -> " << c.set;
        EXPECT_EQ(cameras->m_pCameraSetVariant != nullptr, variant) << c.from << " -> " << c.set;
        EXPECT_EQ(cameras->GetKind(), variant ? CAMKIND_SCENE_VARIANT : CAMKIND_SCENE) << c.from << " -> " << c.set;
        EXPECT_EQ(g_nLastCameraSet, c.set) << "the next load starts from this set";
        // A variant plays the replaced row's clip on its node, once.
        EXPECT_STREQ(cameras->GetCameraSet()->m_szAnimName, kCameraSets[c.set].m_szAnimName);
        EXPECT_STREQ(cameras->GetCameraSet()->m_szNodeName, kCameraSets[c.set].m_szNodeName);
        // The plain set loops its clip, while a variant plays it once.
        EXPECT_EQ(cameras->GetCameraSet()->m_bLoop, variant ? 0 : 1);
        ASSERT_NE(cameras->GetCameraNode(), nullptr);
        EXPECT_FLOAT_EQ(Node().getZNear(), 0.25f);
    }
}

TEST_F(CameraTest, KeyEventsReachTheActiveCamera) {
    KeyLog chase, later;
    // The node takes its own reference when the animator is added, so the listener drops the one
    // it was created with and lives as long as the node keeps it.
    const auto listen = [this](KeyLog* log) {
        auto* listener = new gametest::CameraKeyLog(log);
        Node().addAnimator(listener);
        listener->drop();
    };
    listen(&chase);
    kit.PressKey(38);
    EXPECT_EQ(chase, (KeyLog{{38, true}, {38, false}}));
    // A camera set up later is the one the keys reach.
    cameras->SetupCamera(CAMKIND_FREE, nullptr, nullptr, nullptr);
    listen(&later);
    kit.PressKey(37);
    // The first log still has its two entries, so the second key went to the new camera alone and
    // not to both.
    EXPECT_EQ(chase.size(), 2u);
    EXPECT_EQ(later, (KeyLog{{37, true}, {37, false}}));
}

// The free camera, moved by the scene's frames, goes to the side of its own
// view that the held steering key names: left to the left, right to the
// right, whichever way it looks.
TEST_F(CameraTest, TheFreeCamerasSideKeysMoveItToTheirSideOfItsView) {
    cameras->m_nKind = CAMKIND_FREE;
    cameras->SetupCamera(CAMKIND_FREE, nullptr, nullptr, nullptr);
    const vector3df at(10.0f, 3.0f, -20.0f);
    // Three level unit directions, the last one diagonal, make sure the side is judged in the
    // view's axes; a movement tied to the world's axes would fail for some of them.
    for (const vector3df& look : {vector3df(0, 0, 1), vector3df(1, 0, 0), vector3df(-0.6f, 0, 0.8f)}) {
        // The masks pick one bit out of each steering key set, so a single key is held in each
        // run.
        for (const auto& [mask, side] : {std::pair{PlayerCarControls::kLeftKeys & 0x4, -1.0f},
                                         std::pair{PlayerCarControls::kRightKeys & 0x8, 1.0f}}) {
            SCOPED_TRACE(testing::Message() << "looking " << look.X << ", " << look.Z << " key " << mask);
            Node().setPosition(at);
            Node().setTarget(at + look * 10.0f);
            // The node's absolute position is brought up to date by hand, since no scene frame has
            // run since it was moved.
            Node().updateAbsolutePosition(false);
            // The view matrix is built from the pose before the movement, as this is the view in
            // which left and right are meant.
            const auto view = zorvex::core::buildCameraLookAtMatrix(at, at + look * 10.0f, vector3df(0, 1, 0));
            kit.game().SetKeyState(1, mask, 0);
            // The key receiver's update takes over the changed state, so it has to run between
            // setting the key and the scene's frame. The same pair of calls after the frame
            // releases the key for the next run.
            kit.game().KeyStateReceiver::Update();
            track.scene().Update(33);
            kit.game().SetKeyState(0, mask, 0);
            kit.game().KeyStateReceiver::Update();
            vector3df moved = Node().getPosition() - at;
            EXPECT_GT(moved.getLength(), 1.0f);
            // In the view's own axes x runs to the right of the screen.
            view.rotateVect(moved);
            // More than nine tenths of the movement must lie along the view's sideways axis, with
            // the sign of the held key.
            EXPECT_GT(side * moved.X, 0.9f * moved.getLength());
        }
    }
}

// The free camera's pose is a place in the world and the chase camera's
// offset one in the car's frame: a stored free pose (as the finish camera
// leaves one) never moves the chase camera in the scene's frames, the offset
// moves it back along the car, and the free camera shows the pose.
TEST_F(CameraTest, TheFreePoseStaysOutOfTheChaseCameraAndItsOffsetMovesIt) {
    RaceCar& car = Player();
    const vector3df forward = car.GetForwardVector();
    const auto settled = [&] {
        // About one second of frames lets the chase view come to rest, so that two results can be
        // compared closely. They run through the scene's update, so the whole frame path is tested
        // and not just the manager.
        for (int i = 0; i < 30; ++i) track.scene().Update(33);
        return Node().getAbsolutePosition();
    };
    cameras->SetCamera(3, false);
    cameras->Reset(true);
    const vector3df plain = settled();
    const vector3df place(400.0f, 60.0f, -900.0f), aim(380.0f, 55.0f, -880.0f);
    cameras->SetFreePosition(place);
    cameras->SetFreeTarget(aim);
    ExpectPositionNear(settled(), plain, 0.01f, "a stored free pose");
    cameras->SetOffset(vector3df(0.0f, 0.0f, -0.4f));
    // The offset's negative Z is meant in the car's frame, so the camera ends 0.4 behind its old
    // place along the car's forward direction, whichever way the track runs there.
    ExpectPositionNear(settled(), plain - forward * 0.4f, 0.03f, "the offset pulls the camera back");
    // The free camera is switched on for a single frame, and its pose must show at once without
    // any easing from the chase view.
    kit.game().SetFreeCamera(true);
    track.scene().Update(33);
    kit.game().SetFreeCamera(false);
    ExpectPositionNear(Node().getAbsolutePosition(), place, 0.001f, "the free camera");
    ExpectPositionNear(Node().getTarget(), aim, 0.001f, "the free camera's aim");
}

TEST_F(CameraTest, InitTakesTheNodeItMadeOutOfTheSceneAndLeavesTheScenesOwn) {
    zorvex::scene::CSceneManager& scenes = kit.sceneManager();
    cameras->SetAnimator(nullptr);
    zorvex::scene::ICameraSceneNode* made = cameras->GetCameraNode();
    ASSERT_TRUE(cameras->m_bOwnsNode);
    ASSERT_NE(made->getParent(), nullptr);
    // This extra reference keeps the old node alive after Init has let go of it, so that its
    // parent can still be read. The drop below gives the reference back.
    made->grab();
    cameras->Init();
    EXPECT_EQ(made->getParent(), nullptr) << "the manager's node leaves the scene";
    EXPECT_NE(cameras->GetCameraNode(), made);
    EXPECT_EQ(scenes.getActiveCamera(), cameras->GetCameraNode());
    made->drop();

    auto* own = dynamic_cast<zorvex::scene::ICameraSceneNode*>(
        scenes.getSceneNodeFactory(0)->createSceneNode(zorvex::scene::ESNT_CAMERA, scenes.getRootSceneNode()));
    ASSERT_NE(own, nullptr);
    // A node handed in from outside is not marked as owned, and this flag decides whether Init
    // removes the old node from the scene or just stops using it.
    cameras->SetCameraNode(own);
    EXPECT_FALSE(cameras->m_bOwnsNode);
    cameras->Init();
    EXPECT_EQ(own->getParent(), scenes.getRootSceneNode()) << "the scene's node stays in it";
    EXPECT_NE(cameras->GetCameraNode(), own);
}

TEST_F(CameraTest, TheManagersNodeOutlivesTheScenesHoldOnIt) {
    Player();
    zorvex::scene::ICameraSceneNode* node = cameras->GetCameraNode();
    // The scene clears its nodes first when it unloads.
    node->remove();
    ASSERT_EQ(node->getParent(), nullptr);
    cameras->Update(33);
    EXPECT_GT(cameras->GetCameraNode()->getPosition().Y, 1.0f) << "still followed the car";
    vector3df position, up, target;
    quaternion orientation;
    float fov = 0.0f, blend = 0.0f;
    cameras->FillSnapshot(position, orientation, up, target, fov, blend);
    // The snapshot is read from the same node, so replays and snapshots also work while the node
    // has no parent.
    EXPECT_EQ(position, node->getPosition());
}

TEST_F(CameraTest, ACrashStepOfNoLengthIsOverAtOnce) {
    Player(1000.0f);
    cameras->StartCrashCamera(0, 0, -1);
    // This frame starts step 0. The fields overwritten below would otherwise be filled in by that
    // start.
    cameras->Update(33);
    CrashCameraState& crash = cameras->m_crash;
    ASSERT_EQ(crash.m_nStep, 0);
    // The zooming shot as a step of no length.
    constexpr int kZoomShot = 6;
    const CrashCameraPreset& shot = kCrashCameraPresets[kZoomShot];
    ASSERT_GT(shot.m_fZoom, 0.0f);
    crash.m_nPreset = kZoomShot;
    crash.m_vOffset = shot.m_vOffset;
    crash.m_vTargetOffset = shot.m_vTargetOffset;
    crash.m_vLastPosition = crash.m_vLastTarget = vector3df();
    crash.m_fZoomDone = 0.0f;
    // The shot is put in by hand as if its step had just begun: first frame still to come, no zoom
    // done, and no time left. The start flag is cleared so that the update runs this shot instead
    // of beginning a step.
    crash.m_bFirstFrame = true;
    crash.m_bStartStep = false;
    crash.m_nRemainingMs = 0;
    g_lastFrameDeltaMs = 33; // the crash camera steps by the game's frame time
    cameras->Update(33);
    // A step of no length has no fraction to compute from elapsed and total time, so its first
    // frame counts as the beginning and a later one as the end.
    EXPECT_FLOAT_EQ(crash.m_fZoomDone, 0.0f) << "its first frame is at no point of the step: no zoom yet";
    cameras->Update(33);
    // The global frame time is put back before the remaining checks, as other tests share it.
    g_lastFrameDeltaMs = 0;
    EXPECT_FLOAT_EQ(crash.m_fZoomDone, shot.m_fZoom) << "the next frame is past its end: the whole zoom at once";
    const vector3df p = Node().getPosition();
    const vector3df t = Node().getTarget();
    // A division by the step's zero length would show up here as an infinite or NaN coordinate.
    for (const float v : {p.X, p.Y, p.Z, t.X, t.Y, t.Z}) EXPECT_TRUE(std::isfinite(v));
}

// Records 3 and 4 stand back and up by the car's camera distance and
// height, record 6 forward by its interior offset; a blend starts from the
// source record with the same addends.
TEST_F(CameraTest, TheCarsCameraEntriesMoveTheChaseCamera) {
    RaceCar& car = Player();
    const vector3df forward = car.GetForwardVector();
    // Returns the settled camera position for one record, with the car's entries either set or
    // zero. The unblended switch and the reset make the single update enough, so the difference
    // between two calls is due to the entries alone.
    const auto poseOf = [&](int index, bool addends) {
        car.SetParam(kCameraDistanceParam, addends ? 2.0f : 0.0f);
        car.SetParam(kCameraHeightParam, addends ? 1.0f : 0.0f);
        car.SetParam(kInteriorOffsetParam, addends ? 0.5f : 0.0f);
        cameras->SetCamera(index, false);
        cameras->Reset(true);
        cameras->Update(33);
        return Node().getPosition();
    };
    const struct {
        int index;
        float ahead, up;
    } cases[] = {{3, -2.0f, 1.0f}, {4, -2.0f, 1.0f}, {6, 0.5f, 0.0f}, {9, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        const vector3df plain = poseOf(c.index, false);
        // For record 3 the entries 2.0 and 1.0 move the camera two units back and one up. Record 9
        // must not react to them.
        const vector3df moved = poseOf(c.index, true);
        ExpectPositionNear(moved, plain + forward * c.ahead + vector3df(0, c.up, 0), 0.03f,
                   std::to_string(c.index).c_str());
    }
    for (const auto& [from, to] : {std::pair{3, 9}, std::pair{9, 3}}) {
        const vector3df start = poseOf(from, true);
        cameras->SetCamera(to, true);
        // The reset comes after the blended switch and must not cancel the blend: the first frame
        // still has to stand at the source record's position.
        cameras->Reset(true);
        cameras->Update(33);
        ExpectPositionNear(Node().getPosition(), start, 0.01f, "a blend starts at its source");
        // An unfinished blend would carry over into the next pair's starting pose.
        cameras->EndTransition();
    }
}

TEST_F(CameraTest, BrakingYawAndSpringChangesSettleTheChaseOffsets) {
    RaceCar& car = Player();
    car.m_speedKmh = 120.0f;
    ASSERT_NE(car.GetControls(), nullptr);
    // A change beyond the clamp counts as 0.0069813174 rad, i.e. 0.4 degrees.
    constexpr float kClampDegrees = 0.0069813174f / kDeg;
    const struct {
        const char* what;
        std::uint32_t requests;
        bool drifting;
        float yawRate, pitchChange, rollChange, speed;
        // Values the offsets settle at. For pitching and rolling, 0.001 rad is 0.057 degrees and
        // the roll of 0.1 rad is cut to 0.4, so the lift is 0.6 * 0.457, about 0.27.
        float brakePull, sideSpeed, spinLift;
    } cases[] = {
        {"still", 0, false, 0.0f, 0.0f, 0.0f, 120.0f, 0.0f, 0.0f, 0.0f},
        {"braking", 0x2, false, 0.0f, 0.0f, 0.0f, 120.0f, 0.4f, 0.0f, 0.0f},
        {"accelerating", 0x1, false, 0.0f, 0.0f, 0.0f, 120.0f, 0.0f, 0.0f, 0.0f},
        {"braking in a drift", 0x2, true, 2.0f, 0.0f, 0.0f, 120.0f, 0.0f, 0.0f, 0.0f},
        {"turning", 0, false, 2.0f, 0.0f, 0.0f, 120.0f, 0.0f, 2.0f, 0.0f},
        {"turning the other way", 0, false, -1.5f, 0.0f, 0.0f, 120.0f, 0.0f, -1.5f, 0.0f},
        {"pitching and rolling", 0, false, 0.0f, -0.001f, -0.1f, 120.0f, 0.0f, 0.0f,
         0.6f * (0.001f / kDeg + kClampDegrees)},
        {"changes the other way", 0, false, 0.0f, 0.002f, 0.0f, 120.0f, 0.0f, 0.0f, -0.6f * 0.002f / kDeg},
        {"springs while reversing", 0, false, 0.0f, -0.001f, -0.1f, -20.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        cameras->Reset(true);
        // The three offsets ease toward their goals over many frames, so each row starts them at
        // zero.
        cameras->m_fBrakePull = 0.0f;
        cameras->m_fSideSpeed = 0.0f;
        cameras->m_fSpinLift = 0.0f;
        car.GetControls()->SetRequests(c.requests);
        // Just the one bit for drifting is changed, and the car's other state flags stay as they
        // were.
        car.m_stateFlags = c.drifting ? car.m_stateFlags | 0x40000u : car.m_stateFlags & ~0x40000u;
        car.m_speedKmh = c.speed;
        for (int i = 0; i < 150; ++i) {
            // The yaw rate and spring changes are written again in each frame so that they stay
            // constant for the whole settling time of 150 frames, about five seconds.
            car.SetYawRate(c.yawRate);
            car.m_springPitchChange = c.pitchChange;
            car.m_springRollChange = c.rollChange;
            cameras->Update(33);
        }
        EXPECT_NEAR(cameras->m_fBrakePull, c.brakePull, 1e-4f) << c.what;
        EXPECT_NEAR(cameras->m_fSideSpeed, c.sideSpeed, 1e-4f) << c.what;
        // The look-aside is a fixed share of the settled side speed: 2.0 gives 0.12.
        EXPECT_NEAR(cameras->m_fLookAside, 0.06f * c.sideSpeed, 1e-5f) << c.what;
        EXPECT_NEAR(cameras->m_fSpinLift, c.spinLift, 1e-4f) << c.what;
    }
    // Requests, drift bit and spring changes are cleared, so the last part sees the yaw rate
    // alone.
    car.GetControls()->SetRequests(0);
    car.m_stateFlags &= ~0x40000u;
    car.m_springPitchChange = car.m_springRollChange = 0.0f;

    // The look-aside moves the view's target along the car's level right.
    vector3df right = car.GetRightVector();
    // The look-aside is level, so the height is removed from the car's right vector, which then
    // needs its unit length back.
    right.Y = 0.0f;
    right.normalize();
    const auto targetAt = [&](float yawRate) {
        cameras->Reset(true);
        // Starting the side speed at its goal saves the settling frames, so one update shows the
        // full effect: 0.06 * 3 = 0.18 along the right vector.
        cameras->m_fSideSpeed = yawRate;
        car.SetYawRate(yawRate);
        cameras->Update(33);
        return Node().getTarget();
    };
    const vector3df level = targetAt(0.0f);
    ExpectPositionNear(targetAt(3.0f), level + right * 0.18f, 1e-3f, "looking aside");
}

TEST_F(CameraTest, AfterAFailedDriftTheViewBlendsBackFromWhereItHeld) {
    RaceCar& car = Player();
    const quaternion held = TurnCar(car, 10);
    cameras->Reset(true);
    car.m_failedDrift = true;
    // Several frames with the car standing still show that the saved orientation keeps matching
    // the view while the drift lasts.
    for (int i = 0; i < 5; ++i) cameras->Update(33);
    EXPECT_LT(AngleBetween(cameras->m_qSavedOrientation, cameras->m_qOrientation), 0.01f)
        << "the drift keeps the view's orientation";
    EXPECT_LT(AngleBetween(cameras->m_qSavedOrientation, held), 0.01f);

    // The drift ends with the car turned: the view moves 1/40 of the way a frame.
    car.m_failedDrift = false;
    // The blend back starts from this flag, which the camera itself clears when the blend is over.
    car.SetDriftEffectEnded(true);
    const quaternion goal = TurnCar(car, 50);
    // From 10 to 50 degrees is 40, so a fortieth is one degree a frame and the frame number is
    // also the expected angle from the held orientation.
    for (int frame = 1; frame <= 39; ++frame) {
        cameras->Update(33);
        ASSERT_TRUE(car.IsDriftEffectEnded()) << frame;
        EXPECT_NEAR(AngleBetween(cameras->m_qOrientation, held), static_cast<float>(frame), 0.05f) << frame;
    }
    cameras->Update(33);
    // Forty additions of 1/40 in floating point can end a little below 1, so one more frame is
    // allowed for the blend to finish.
    if (car.IsDriftEffectEnded()) cameras->Update(33);
    EXPECT_FALSE(car.IsDriftEffectEnded()) << "the finished blend clears the car's flag";
    EXPECT_EQ(cameras->m_fDriftBlend, 0.0f);
    EXPECT_LT(AngleBetween(cameras->m_qOrientation, goal), 0.05f);
    // Later frames follow the car with the plain factor again.
    TurnCar(car, 10);
    cameras->Update(33);
    // The car turns back 40 degrees, and the plain factor moves the view 0.35 of that, 14 degrees
    // away from the old goal.
    EXPECT_NEAR(AngleBetween(cameras->m_qOrientation, goal), 40.0f * 0.35f, 0.5f);
}

TEST_F(CameraTest, TheInteriorCameraTurnsWithTheCarsDrawnBody) {
    RaceCar& car = Player();
    ASSERT_NE(car.GetSceneNode(), nullptr);
    const struct {
        int index;
        float driftDegrees;
        float turn;  // from the car's own orientation
    } cases[] = {{6, 0.0f, 0.0f}, {6, 20.0f, 20.0f}, {3, 20.0f, 0.0f}};
    for (const auto& c : cases) {
        car.SetDriftAngle(c.driftDegrees);
        // The drift angle reaches the drawn body in this call, so it must come before the camera's
        // update. The car's own orientation is not expected to include it.
        car.UpdateSceneNode(33);
        cameras->SetCamera(c.index, false);
        cameras->Reset(true);
        cameras->Update(33);
        // With 20 degrees of drift the view of record 6 turns those 20 degrees away from the car's
        // orientation, while record 3 stays with the car.
        EXPECT_NEAR(AngleBetween(cameras->m_qOrientation, car.GetBodyRotation()), c.turn, 0.5f)
            << c.index << " " << c.driftDegrees;
    }
    car.SetDriftAngle(0.0f);
}

TEST_F(CameraTest, AFailedDriftTurnsTheViewByTheDriftsShareOfThirtyDegrees) {
    RaceCar& car = Player();
    ASSERT_NE(car.GetSceneNode(), nullptr);
    const struct {
        float driftDegrees;
        bool failed;
        float turn;  // from the drawn body's rotation
    } cases[] = {{30.0f, true, 30.0f}, {-15.0f, true, 15.0f}, {0.0f, true, 0.0f}};
    for (const auto& c : cases) {
        car.SetDriftAngle(c.driftDegrees);
        car.m_failedDrift = c.failed;
        // The scene node must carry the new drift angle before the view is compared with it.
        car.UpdateSceneNode(33);
        cameras->Reset(true);
        cameras->Update(33);
        // Measured from the drawn body, unlike the previous test. AngleBetween has no sign, so a
        // drift of -15 degrees is expected as 15.
        EXPECT_NEAR(AngleBetween(cameras->m_qOrientation, car.GetSceneNode()->getRotation()), c.turn, 0.5f)
            << c.driftDegrees;
    }
    car.m_failedDrift = false;
    car.SetDriftAngle(0.0f);
}

TEST_F(CameraTest, LookingBackTheViewTiltsAgainstTheBodysPitch) {
    RaceCar& car = Player();
    const auto cameraAt = [&](bool lookBack, float pitch) {
        car.m_pitch = pitch;
        cameras->Reset(true);
        // Looking back is set after the reset and before the single update, so that the measured
        // frame is the first to use it.
        cameras->SetLookBack(lookBack);
        cameras->Update(33);
        return Node().getPosition();
    };
    const vector3df level = cameraAt(true, 0.0f);
    const vector3df nose = cameraAt(true, 0.2f);
    const float arm = (level - car.GetPosition()).getLength();
    // A point turned by 0.2 rad on an arm moves along a chord of 2 * arm * sin(0.1), about a fifth
    // of the arm's length.
    EXPECT_NEAR(nose.getDistanceFrom(level), 2.0f * arm * std::sin(0.1f), 0.05f * arm) << "turned by the pitch";
    EXPECT_LT(cameraAt(false, 0.2f).getDistanceFrom(cameraAt(false, 0.0f)), 1e-3f) << "only when looking back";
    cameras->SetLookBack(false);
    car.m_pitch = 0.0f;
}

TEST_F(CameraTest, TheViewDipsOnlyWhenTheWholeCarFliesHighAndRecoversAfterTheLanding) {
    RaceCar& car = Player();
    const struct {
        std::uint32_t flags;
        float height;  // of the body's corners above the wheels
        bool dips;
    } cases[] = {{0x800000, 1.5f, true}, {0x1000000, -1.5f, true}, {0x800000, 0.5f, false}, {0x10000, 1.5f, false}};
    for (const auto& c : cases) {
        cameras->Reset(true);
        // The dip and its timer are cleared by hand so that a row that must not dip cannot show
        // the rest of an earlier one.
        cameras->m_fDip = 0.0f;
        cameras->m_nDipMs = 0;
        car.m_stateFlags = c.flags;
        // With the wheels at height 0, the corner height alone gives the difference between body
        // and wheels that the rows describe.
        car.m_avgWheelHeight = 0.0f;
        car.m_avgCornerHeight = c.height;
        for (int f = 0; f < 10; ++f) cameras->Update(33);
        // Ten frames, about a third of a second, must be enough for a visible dip. The first two
        // rows differ in flag and in the sign of the height, and both dip; half a unit is too
        // little.
        EXPECT_EQ(cameras->m_fDip > 0.1f, c.dips) << std::hex << c.flags << " " << c.height;
        // Once dipping, the dip holds while the car flies, whatever its height.
        car.m_avgCornerHeight = 0.0f;
        cameras->Update(33);
        EXPECT_EQ(cameras->m_nDipMs != 0, c.dips);
        // The landing.
        car.m_stateFlags = 0;
        // About two seconds without the flight flags let the view rise again, and it must reach
        // exactly zero and not just come close.
        for (int f = 0; f < 60; ++f) cameras->Update(33);
        EXPECT_EQ(cameras->m_fDip, 0.0f) << "back up after the landing";
    }
}

} // namespace
