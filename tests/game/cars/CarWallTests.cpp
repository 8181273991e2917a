// The car on the test oval: against its walls (which path the contact stage
// takes, the corner probes and damage zones, the impact rating with camera
// impact, severity, crash limits, scrape meter, drift end and repeated
// frames, the sliding response's speed loss, whole runs into a wall), its
// crash slots and the ground ray.
#include <cmath>

#include "CarTestSupport.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "support/game/CarTestTrack.h"
#include "world/CarCrashingObjectSlot.h"
#include "world/TrackScene.h"
#include "zorvex/scene/CEmptySceneNode.h"

using gametest::CarTestTrack;
using zorvex::core::vector3df;

namespace {

constexpr float kPi = 3.14159265f;
// The +X straight at x = 300: the outer wall stands at x = 315 (facing -X),
// the inner one at x = 285 (facing +X). A car at heading 0 drives along +Z
// with its +X side towards the outer wall.
constexpr float kOuterWall = CarTestTrack::kRadius + CarTestTrack::kWallOffset;

// Reaches the physic object's one-step angular velocity.
struct Motion : CarPhysics {
    static constexpr auto frameAngular = &Motion::m_frameAngularVelocity;
};

class OnTrack : public cartest::CarKit {
protected:
    void SetUp() override {
        Start();
        ASSERT_TRUE(track.Build(kit)) << track.error();
    }
    void TearDown() override {
        built.clear();
        track.Tear();
        cartest::CarKit::TearDown();
    }
    // A car on the straight, `right` metres right of the line (+X), turned
    // by `yaw` from the travel.
    CarPhysics& Car(float right, float yaw = 0.0f, int controllerType = 1) {
        CarPhysics& car = Build(0, controllerType);
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(1000.0f, right);
        car.PlaceAt(pose.position, pose.rotation + vector3df(0, yaw, 0), false, true);
        car.SetTimeStep(33);
        car.GetBox().Update();
        return car;
    }
    // The car's +X side this far beyond the outer wall (negative: short of it).
    CarPhysics& CarIntoOuterWall(float depth, float yaw = 0.0f, int controllerType = 1) {
        CarPhysics& probe = Car(0.0f);
        const float side = probe.GetBox().GetRight();
        return Car(CarTestTrack::kWallOffset - side + depth, yaw, controllerType);
    }
    // The impact the camera started since the last look (kind -1: none);
    // clearing its response lets the next one start.
    struct Impact {
        vector3df impact;
        int kind = -1;
    };
    Impact TakeImpact() {
        CameraManager* camera = kit.game().GetCameraManager();
        Impact taken;
        if (camera->m_nImpactMs == 0) return taken;
        taken = {camera->m_vImpact, camera->m_nImpactKind};
        camera->m_nImpactMs = 0;
        camera->m_nImpactKind = -1;
        return taken;
    }

    CarTestTrack track;
};

TEST_F(OnTrack, AStepWithinTheBoxResolvesTheBoxAndALongerOneProbesTheCorners) {
    const struct {
        float depth;     // of the +X side before the step
        float lateral;   // m/s towards the wall
        bool probed;
    } cases[] = {{0.2f, 0.0f, false}, {0.2f, 3.0f, false}, {-1.0f, 200.0f, true}};
    for (const auto& c : cases) {
        CarPhysics& car = CarIntoOuterWall(c.depth);
        car.m_localVelocity = vector3df(c.lateral, 0, 0);
        car.UpdateContacts(33);
        EXPECT_EQ((car.GetDamageFlags() & 0xF) != 0, c.probed) << c.lateral;
        // The corner answer puts the car against the wall, not into it.
        EXPECT_EQ((car.GetDamageFlags() & 0x10000) != 0, !c.probed) << c.lateral;
        EXPECT_EQ(car.m_cornerProbes[1].start.X > 0.0f, c.probed) << c.lateral;
        // Held inside the road either way.
        for (int i = 0; i < 4; ++i) EXPECT_LT(car.GetBox().GetGroundCorner(i).X, kOuterWall + 0.05f) << c.lateral;
        if (!c.probed) continue;
        // The probe's contact is rated: a glancing hit at the +X front corner.
        EXPECT_NEAR(car.m_wallContact.point.X, kOuterWall, 1e-3f);
        EXPECT_FLOAT_EQ(car.m_damageLevels[0], 0.1f);
        EXPECT_FLOAT_EQ(car.m_damageLevels[3], 0.05f);
        EXPECT_EQ(car.m_damageLevels[1], 0.0f);
    }
}

TEST_F(OnTrack, TheDeepestCornerProbeSetsItsBit) {
    // Turned a little, one corner leads towards the wall the step points to.
    const struct {
        float yaw, step;
        int corner;
    } cases[] = {{0.3f, 20.0f, 1}, {-0.3f, 20.0f, 2}, {-0.3f, -20.0f, 0}, {0.3f, -20.0f, 3}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f, c.yaw);
        EXPECT_TRUE(car.ProbeCorners(vector3df(c.step, 0, 0)));
        EXPECT_EQ(car.GetDamageFlags() & 0xF, 1u << c.corner) << c.corner;
        const zorvex::core::line3df& probe = car.m_cornerProbes[c.corner];
        EXPECT_NEAR(probe.end.X - probe.start.X, c.step, 1e-4f);
        EXPECT_NEAR(probe.start.Y, car.GetBox().GetHeight() / 2.0f, 1e-4f);
        // The box keeps the hit: its point on the wall, its push back to it.
        const CollisionInfo& hit = car.GetBox().GetWallContact();
        EXPECT_NEAR(std::fabs(hit.point.X - CarTestTrack::kRadius), CarTestTrack::kWallOffset, 1e-3f);
        EXPECT_NEAR(probe.end.X + hit.push.X, hit.point.X, 1e-3f);
    }
    CarPhysics& clear = Car(0.0f);
    EXPECT_FALSE(clear.ProbeCorners(vector3df(5, 0, 0)));
    EXPECT_EQ(clear.GetDamageFlags() & 0xF, 0u);
}

TEST_F(OnTrack, TheBoxCornerNearestTheContactTakesTheDamageAndItsSideHalf) {
    // Damage entries 0 front, 1 right (-X), 2 back, 3 left (+X); box corners
    // 0 +X front, 1 -X front, 2 +X rear, 3 -X rear.
    const struct {
        int corner;
        bool headOn;
        float levels[4];
    } cases[] = {
        {0, true, {0.1f, 0, 0, 0}},        {0, false, {0.1f, 0, 0, 0.05f}},
        {1, true, {0.05f, 0.1f, 0, 0}},    {1, false, {0, 0.1f, 0, 0}},
        {2, true, {0, 0, 0.1f, 0}},        {2, false, {0, 0, 0.1f, 0.05f}},
        {3, true, {0, 0, 0.05f, 0.1f}},    {3, false, {0, 0.05f, 0, 0.1f}},
    };
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f, 0.0f, 0);
        car.m_isLocalHuman = true;
        car.m_wallContact.point = car.GetBox().GetGroundCorner(c.corner);
        car.m_wallContact.normal = vector3df(-1, 0, 0);
        car.OnWallImpact(20.0f, c.headOn ? 0.0f : kPi / 2.0f);
        for (int zone = 0; zone < 4; ++zone)
            EXPECT_FLOAT_EQ(car.m_damageLevels[zone], c.levels[zone]) << c.corner << " " << c.headOn << " " << zone;
        EXPECT_NE(car.GetDamageFlags() & 0x1000, 0u);
        EXPECT_EQ(car.m_contactEvents, 0x1000u);
    }
    // Harder hits raise the level up to 0.5 at 35 m/s; it only ever grows.
    CarPhysics& car = Car(0.0f, 0.0f, 0);
    car.m_isLocalHuman = true;
    car.m_damageFlags |= 0x8000;  // no crash
    car.m_wallContact.point = car.GetBox().GetGroundCorner(0);
    car.OnWallImpact(27.75f, 0.0f);
    EXPECT_NEAR(car.m_damageLevels[0], 0.3f, 1e-5f);
    car.OnWallImpact(35.0f, 0.0f);
    EXPECT_NEAR(car.m_damageLevels[0], 0.5f, 1e-5f);
    car.OnWallImpact(10.0f, 0.0f);
    EXPECT_NEAR(car.m_damageLevels[0], 0.5f, 1e-5f);
}

TEST_F(OnTrack, SeverityFollowsSpeedAndAngle) {
    const struct {
        float w, a, severity;
    } cases[] = {{80, 0, 1}, {160, 0, 1}, {40, 0, 0.5f}, {80, kPi / 2.0f, 0}, {80, kPi, 1},
                 {80, kPi / 3.0f, 0.5f}, {-10, 0, 0}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f);
        car.m_damageFlags |= 0x8000;
        car.OnWallImpact(c.w, c.a);
        EXPECT_NEAR(car.m_lastImpactSeverity, c.severity, 1e-6f) << c.w << " " << c.a;
    }
}

TEST_F(OnTrack, TheCameraGetsOneImpactPerContactAboveSixMetresASecond) {
    CarPhysics& car = Car(0.0f, 0.0f, 0);
    car.m_isLocalHuman = true;
    car.m_damageFlags |= 0x8000;  // no crash
    car.m_wallContact.normal = vector3df(-0.4f, 0, 0);
    TakeImpact();
    car.OnWallImpact(6.0f, 0.0f);
    EXPECT_EQ(TakeImpact().kind, -1);
    car.OnWallImpact(40.0f, 0.0f);
    const Impact first = TakeImpact();
    EXPECT_EQ(first.kind, 1);
    // The camera scales a wall impact by 7.
    EXPECT_NEAR(first.impact.X, -0.5f * 7.0f, 1e-5f) << "the push direction times the severity";
    car.OnWallImpact(40.0f, 0.0f);
    EXPECT_EQ(TakeImpact().kind, -1) << "once per contact";
    // Free of the walls, the next contact shakes again.
    car.ResolveWallContact(true);
    EXPECT_TRUE(car.m_impactArmed);
    car.OnWallImpact(40.0f, 0.0f);
    EXPECT_EQ(TakeImpact().kind, 1);

    // Not for other cars, nor for a damaged car.
    CarPhysics& other = Car(0.0f);
    other.OnWallImpact(40.0f, 0.0f);
    CarPhysics& damaged = Car(0.0f, 0.0f, 0);
    damaged.m_isLocalHuman = true;
    damaged.m_damageState = 5;
    damaged.OnWallImpact(40.0f, 0.0f);
    EXPECT_EQ(TakeImpact().kind, -1);
}

TEST_F(OnTrack, AHardImpactCrashesAboveTheLimitOfTheCarAndItsLastCarHit) {
    const struct {
        bool local;
        int hitTime;
        float w;  // head-on: severity w / 80
        bool crash;
    } cases[] = {
        {true, 1199, 25.6f, true},  {true, 1200, 25.6f, false}, {true, 1199, 24.0f, false},
        {true, 9999, 28.8f, true},  {false, 1200, 20.0f, false}, {false, 1200, 20.8f, true},
        {false, 1199, 16.0f, false}, {false, 1199, 16.8f, true},
    };
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f, 0.0f, c.local ? 0 : 1);
        car.m_isLocalHuman = c.local;
        car.m_hitTime = c.hitTime;
        car.m_wallContact.point = vector3df(1, 2, 3);
        car.m_wallContact.normal = vector3df(0, 0, -3);
        car.OnWallImpact(c.w, 0.0f);
        EXPECT_EQ(car.GetDamageState(), c.crash ? 1 : 0) << c.local << " " << c.hitTime << " " << c.w;
        if (!c.crash) continue;
        EXPECT_EQ(car.m_crashKind, 1);
        EXPECT_EQ(car.m_crashPoint, vector3df(1, 2, 3));
        EXPECT_EQ(car.m_crashDirection, vector3df(0, 0, -1));
        EXPECT_FLOAT_EQ(car.m_crashSeverity, c.w / 80.0f);
    }
}

TEST_F(OnTrack, RearContactsOnlyScrapeAndSuppressedCrashesKeepTheMeterEmpty) {
    // A rear contact never hard-crashes but fills the meter by 0.03 per ms.
    CarPhysics& rear = Car(0.0f, 0.0f, 0);
    rear.m_isLocalHuman = true;
    rear.m_damageFlags |= 0x20;
    rear.OnWallImpact(80.0f, 0.0f);
    EXPECT_EQ(rear.GetDamageState(), 0);
    EXPECT_NEAR(rear.m_scrapeMeter, 0.99f, 1e-5f);
    // Over 30 (11 for other cars) the scrape crashes, unless the wall is behind.
    const struct {
        bool local;
        float meter, angle;
        bool crash;
    } cases[] = {{true, 29.0f, 0.5f, false}, {true, 29.5f, 0.5f, true}, {true, 29.5f, 2.0f, false},
                 {false, 10.5f, 0.5f, true}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f, 0.0f, c.local ? 0 : 1);
        car.m_isLocalHuman = c.local;
        car.m_damageFlags |= 0x20;
        car.m_scrapeMeter = c.meter;
        car.OnWallImpact(5.0f, c.angle);
        EXPECT_EQ(car.GetDamageState(), c.crash ? 2 : 0) << c.local << " " << c.meter << " " << c.angle;
        if (c.crash) {
            EXPECT_EQ(car.m_crashKind, 1);
        }
    }
    // Suppressed: no crash at full severity, and the meter stays empty.
    CarPhysics& suppressed = Car(0.0f);
    suppressed.m_damageFlags |= 0x8000;
    suppressed.m_scrapeMeter = 20.0f;
    suppressed.OnWallImpact(80.0f, 0.0f);
    EXPECT_EQ(suppressed.GetDamageState(), 0);
    EXPECT_EQ(suppressed.m_scrapeMeter, 0.0f);
}

TEST_F(OnTrack, AWallEndsTheDriftAfterItsContactTime) {
    const struct {
        bool rear;
        int contactMs;
        bool failed;
        bool exit;
    } cases[] = {{false, 499, false, false}, {false, 500, false, true}, {true, 99, false, false},
                 {true, 100, false, true},   {false, 900, true, false}};
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f, 0.0f, 0);
        car.m_isLocalHuman = true;
        car.m_damageFlags |= 0x8000 | (c.rear ? 0x20u : 0u);
        car.m_stateFlags |= 0x40000;
        car.m_failedDrift = c.failed;
        car.m_cleanDrift = true;
        car.m_wallContactTime = c.contactMs;
        car.OnWallImpact(3.0f, 0.0f);
        EXPECT_FALSE(car.m_cleanDrift);
        EXPECT_EQ(car.m_driftExit, c.exit) << c.rear << " " << c.contactMs << " " << c.failed;
    }
    // Not for a car that is not drifting.
    CarPhysics& car = Car(0.0f, 0.0f, 0);
    car.m_cleanDrift = true;
    car.m_wallContactTime = 900;
    car.OnWallImpact(3.0f, 0.0f);
    EXPECT_TRUE(car.m_cleanDrift);
    EXPECT_FALSE(car.m_driftExit);
}

TEST_F(OnTrack, ARepeatedImpactFrameChangesOnlyTheSpin) {
    CarPhysics& car = Car(0.0f, 0.0f, 0);
    car.m_isLocalHuman = true;
    car.m_damageFlags |= 0x8000;
    car.m_wallContact.point = car.GetBox().GetGroundCorner(1);
    car.OnWallImpact(40.0f, kPi / 2.0f - 0.5f);  // glancing at the -X front corner
    const float severity = car.m_lastImpactSeverity;
    ASSERT_GT(severity, 0.0f);
    EXPECT_FLOAT_EQ(car.GetHitYawRate(), 0.005f);
    EXPECT_NEAR((car.*Motion::frameAngular).Y, 0.4f * severity, 1e-6f);
    const float knocks[4] = {-10, 10, -10, 10};  // the -X side (FR, RR) up
    for (int w = 0; w < 4; ++w) EXPECT_EQ(car.GetWheel(w).spring.velocity, knocks[w]) << w;

    // The next frame: the driving step moves the events on.
    car.m_prevContactEvents = car.m_contactEvents;
    car.OnWallImpact(40.0f, kPi / 2.0f - 0.5f);
    EXPECT_FLOAT_EQ(car.GetHitYawRate(), 0.01f);
    EXPECT_NEAR((car.*Motion::frameAngular).Y, 0.4f * severity, 1e-6f);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(car.GetWheel(w).spring.velocity, knocks[w]) << w;

    // An impact at 1 m/s or less knocks nothing.
    CarPhysics& soft = Car(0.0f, 0.0f, 0);
    soft.m_wallContact.point = soft.GetBox().GetGroundCorner(1);
    soft.OnWallImpact(1.0f, kPi / 2.0f - 0.5f);
    for (int w = 0; w < 4; ++w) EXPECT_EQ(soft.GetWheel(w).spring.velocity, 0.0f) << w;
}

TEST_F(OnTrack, NearlySquareIntoTheWallTheSpeedLossIsPerCall) {
    // Heading +X into the outer wall, 0.3 m deep: 0.4 of the speed goes at
    // once whatever the frame time; a second call within the contact loses less.
    for (int dt : {16, 33, 100}) {
        CarPhysics& probe = Car(0.0f);
        const float front = probe.GetBox().GetFront();
        CarPhysics& car = Car(CarTestTrack::kWallOffset - front + 0.3f, kPi / 2.0f - 0.05f);
        car.SetTimeStep(dt);
        car.m_localVelocity = vector3df(0, 0, 20.0f);
        car.ResolveWallContact(false);
        EXPECT_NE(car.GetDamageFlags() & 0x10000, 0u) << dt;
        EXPECT_NEAR(car.GetLocalVelocity().Z, 12.0f, 1e-4f) << dt;
        EXPECT_LT(car.GetBox().GetGroundCorner(0).X, kOuterWall + 0.05f) << dt;
        EXPECT_GT(car.m_wallContact.speed, 19.0f) << "the closing speed" << dt;
        // Pushed into the wall again, the recovery scale has dropped.
        car.SetPosition(car.GetPosition() + vector3df(0.3f, 0, 0));
        car.ResolveWallContact(false);
        EXPECT_LT(car.GetLocalVelocity().Z, 12.0f) << dt;
        EXPECT_GT(car.GetLocalVelocity().Z, 7.2f) << dt;
    }
}

TEST_F(OnTrack, TheGroundRayMeasuresTheFloorBelowWithinTwentyMetres) {
    CarPhysics& car = Car(0.0f);
    car.m_airHeight = 7.0f;
    const vector3df road = CarTestTrack::PoseAt(500.0f).position;
    EXPECT_TRUE(car.ProbeGroundBelow(road + vector3df(0, 5, 0)));
    EXPECT_NEAR(car.m_airHeight, -5.0f, 1e-4f);
    EXPECT_TRUE(car.ProbeGroundBelow(road + vector3df(0, 25, 0)));
    EXPECT_NEAR(car.m_airHeight, -5.0f, 1e-4f) << "beyond the ray: kept";
    EXPECT_TRUE(car.ProbeGroundBelow(vector3df(0, 5, 0)));
    EXPECT_NEAR(car.m_airHeight, -5.0f, 1e-4f) << "the infield has no floor";
}

TEST_F(OnTrack, AnActiveCrashSlotWrecksACarInsideIt) {
    const struct {
        float distance;
        bool active;
        bool crashed;
    } cases[] = {{1.9f, true, true}, {2.1f, true, false}, {1.0f, false, false}};
    auto* dummy = new zorvex::scene::CEmptySceneNode();
    for (const auto& c : cases) {
        CarPhysics& car = Car(0.0f);
        car.UpdateContacts(33);
        CarCrashingObjectSlot* slot = track.scene().GetCrashSlot(3);
        ASSERT_NE(slot, nullptr);
        slot->node = dummy;
        slot->active = c.active;
        slot->radius = 1.8f;
        slot->position = car.GetPosition() + vector3df(c.distance, 0, 0);
        car.UpdateContacts(33);
        EXPECT_EQ(car.GetDamageState() == 1, c.crashed) << c.distance;
        EXPECT_EQ(car.m_crashKind, c.crashed ? 2 : 0) << c.distance;
        if (c.crashed) {
            EXPECT_EQ(car.m_crashPoint, car.GetPosition());
            EXPECT_NEAR(car.m_crashDirection.X, 1.0f, 1e-5f);
            EXPECT_EQ(car.m_crashSeverity, 0.0f);
        }
        slot->active = false;
        slot->node = nullptr;
    }
    EXPECT_EQ(track.scene().GetCrashSlot(5), nullptr);
    dummy->drop();
}

// ---- whole steps on the track ---------------------------------------------------------------

// Full throttle each frame until the car has a wall contact (at most 3 s).
bool DriveIntoWall(CarPhysics& car, float& speedBefore) {
    for (int frame = 0; frame < 90; ++frame) {
        speedBefore = car.GetLocalVelocity().Z;
        car.SetThrottle(100.0f);
        car.m_inputFlags = INPUT_THROTTLE;
        car.Step(33, false);
        if (car.GetDamageFlags() & 0x10000) return true;
        if (car.GetDamageState() != 0) return true;
    }
    return false;
}

TEST_F(OnTrack, DrivenIntoTheWallAtThirtyDegreesTheCarIsPushedOutAndSlowed) {
    CarPhysics& car = Car(5.0f, 30.0f * kPi / 180.0f);
    car.m_gear = 2;
    car.m_localVelocity = vector3df(0, 0, 22.0f);
    float before = 0.0f;
    ASSERT_TRUE(DriveIntoWall(car, before));
    EXPECT_LT(car.GetLocalVelocity().Z, before);
    EXPECT_EQ(car.GetDamageState(), 0);
    for (int i = 0; i < 4; ++i) EXPECT_LT(car.GetBox().GetGroundCorner(i).X, kOuterWall + 0.05f) << i;
    // The +X front corner hit, glancing: its entry and half on the +X side.
    EXPECT_GE(car.m_damageLevels[0], 0.1f);
    EXPECT_GE(car.m_damageLevels[3], 0.05f);
    EXPECT_EQ(car.m_damageLevels[2], 0.0f);
    // It slides along the wall: turned back towards the travel.
    for (int frame = 0; frame < 10; ++frame) car.Step(33, false);
    EXPECT_LT(car.GetRotation().Y, 30.0f * kPi / 180.0f);
}

TEST_F(OnTrack, NearlySquareIntoTheWallAtHighSpeedTheCarCrashes) {
    CarPhysics& car = Car(5.0f, 80.0f * kPi / 180.0f);
    car.m_gear = 4;
    car.m_localVelocity = vector3df(0, 0, 150.0f / 3.6f);
    car.m_speedKmh = 150.0f;
    float before = 0.0f;
    ASSERT_TRUE(DriveIntoWall(car, before));
    EXPECT_EQ(car.GetDamageState(), 1);
    EXPECT_EQ(car.m_crashKind, 1);
    EXPECT_LT(car.m_crashDirection.getDistanceFrom(vector3df(-1, 0, 0)), 1e-4f);
    EXPECT_GT(car.m_crashSeverity, 0.25f);
}

TEST_F(OnTrack, FullThrottleInFirstGearStaysOnTheStraight) {
    CarPhysics& car = Car(0.0f);
    car.m_gear = 1;
    const int maxRpm = cartest::RunFullThrottle(car, 300);
    EXPECT_GE(maxRpm, car.RawParam(carparam::MaxRpm) * 99 / 100);
    EXPECT_GT(car.GetSpeedKmh(), 0.9f * 3.6f * car.m_gearSpeedLimit[1]);
    EXPECT_EQ(car.GetDamageFlags() & 0x10000, 0u) << "no wall touched";
    EXPECT_NEAR(car.GetPosition().X, CarTestTrack::kRadius, 0.5f) << "straight on";
}

} // namespace
