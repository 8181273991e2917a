// The car test oval: its floor, walls and racing line as the collision and
// spline managers see them, the poses it hands out, and the track scene's
// racer lookups, crash slots and failed-drift indicator.
#include <cmath>

#include "Physics/CollisionManager.h"
#include "ai/SplineManager.h"
#include "cars/RaceCar.h"
#include "cars/TrafficCar.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "support/game/BareRaceCar.h"
#include "support/game/CarTestTrack.h"
#include "world/AnimationEvents.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"
#include "zorvex/collada/ISceneNodeAnimator.h"
#include "zorvex/scene/ISceneNode.h"

using gametest::CarTestTrack;
using zorvex::core::vector3df;

namespace {

// The tests share the track, kit and racing line that the fixture base provides. They compare what
// the managers answer with poses computed by CarTestTrack, so a change to the oval's shape has to
// reach both sides.
class OvalTrack : public gametest::CarTestTrackTest {};

TEST_F(OvalTrack, FloorAndWallsFollowTheCentreLineAllRound) {
    const float lap = CarTestTrack::LapLength();
    EXPECT_NEAR(lap, 2.0f * 3000.0f + 2.0f * 3.14159265f * 300.0f, 0.01f);
    // Steps of a 37th of a lap, about 213 m, put samples on the straights as well as in the turns.
    for (float s = 0.0f; s < lap; s += lap / 37.0f) {
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(s);
        // The floor, also beside the line.
        for (float right : {-14.0f, 0.0f, 14.0f}) {
            // The probe starts 2 m above the floor and writes the height it finds back into p,
            // which is why p.Y is checked afterwards. An offset of 14 m is still 1 m inside the
            // walls.
            PhysVec3 p = CarTestTrack::PoseAt(s, right).position + vector3df(0, 2, 0);
            ASSERT_TRUE(track.collision().ProbeFloor(&p, 2, 50, true, nullptr, nullptr, true)) << s << " " << right;
            EXPECT_NEAR(p.Y, 0.0f, 1e-3f);
        }
        // Both walls 15 m off the line, facing it.
        for (float side : {-1.0f, 1.0f}) {
            const vector3df from = pose.position + vector3df(0, 1, 0);
            // The segment ends 20 m off the line, 5 m beyond the wall, so it has to cross it. Both
            // ends are raised 1 m to keep it clear of the floor.
            const vector3df to = CarTestTrack::PoseAt(s, side * 20.0f).position + vector3df(0, 1, 0);
            CollisionInfo info;
            ASSERT_TRUE(track.collision().IntersectSegment(zorvex::core::line3df(from, to), &info, false))
                << s << " " << side;
            EXPECT_NEAR(info.point.getDistanceFrom(from), 15.0f, 0.2f) << s << " " << side;
            // The direction turned a quarter to the right: heading +Z (0, 0, 1) gives (1, 0, 0).
            // Multiplying by side makes one bound serve both walls, since each normal points back
            // to the line.
            const vector3df right(pose.direction.Z, 0, -pose.direction.X);
            EXPECT_LT(info.normal.dotProduct(right) * side, -0.99f) << s << " " << side;
            // Seen from outside, the wall lets the segment through.
            EXPECT_FALSE(track.collision().IntersectSegment(zorvex::core::line3df(to, from), &info, false));
        }
    }
}

TEST_F(OvalTrack, TheRacingLineStartsAtTheLapStartAndRunsWithTheTravel) {
    SplineManager& splines = track.splines();
    const int route = track.route();
    ASSERT_GE(route, 0);
    ASSERT_EQ(splines.GetNodeCount(route), 2 * (60 + 24));
    EXPECT_LT(splines.GetNodePosition(route, 0).getDistanceFrom(CarTestTrack::PoseAt(0).position), 1e-3f);
    // Chords cut the turns a little.
    EXPECT_LT(splines.GetSplineLength(route), CarTestTrack::LapLength());
    EXPECT_GT(splines.GetSplineLength(route), CarTestTrack::LapLength() - 20.0f);
    for (float s : {10.0f, 3100.0f, 4500.0f, 7800.0f}) {
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(s);
        const int node = splines.FindNearestNode(route, pose.position);
        // The segment that ends at the nearest node is compared, not the one that leaves it. A dot
        // product over 0.9 allows about 25 degrees, which leaves room for the turns.
        const PhysVec3 along = splines.GetSegmentUnitDirection(route, splines.PrevNode(route, node), false);
        EXPECT_GT(along.dotProduct(pose.direction), 0.9f) << s;
        EXPECT_TRUE(splines.GetSpline(route)->lanes[kSplineCentreLane][node].valid) << s;
    }
}

TEST_F(OvalTrack, PosesHeadACarAlongTheTravel) {
    // The second distance is half a turn's arc past 3000 m, and -10 lies ten metres short of the
    // lap start, so negative distances must give a usable pose too.
    for (float s : {0.0f, 3000.0f + 3.14159265f * 150.0f, 5000.0f, -10.0f}) {
        const CarTestTrack::Pose pose = CarTestTrack::PoseAt(s, 5.0f);
        CarPhysics car(-1, 3, -1, 0);
        car.PlaceAt(pose.position, pose.rotation, false, true);
        EXPECT_LT(car.GetForwardVector().getDistanceFrom(pose.direction), 1e-5f) << s;
        // Five metres to the right of the line (+X of the car).
        const vector3df offset = pose.position - CarTestTrack::PoseAt(s).position;
        EXPECT_NEAR(offset.dotProduct(car.GetRightVector()), 5.0f, 1e-3f) << s;
    }
}

TEST_F(OvalTrack, TheSceneAnswersRacerLookupsAndHoldsTheRaceParts) {
    auto* first = gametest::NewBareRaceCar();
    auto* second = gametest::NewBareRaceCar();
    track.AddRacer(first);
    track.AddRacer(second);
    // Index -1 gives the first racer added, not null.
    EXPECT_EQ(GetRacer(-1), first);
    EXPECT_EQ(GetRacer(1), second);
    EXPECT_EQ(GetRacerCount(), 2);
    TrafficCar traffic(-1, nullptr, 0, Car::kAI);
    track.AddTrafficCar(&traffic);
    // Two racers and one traffic car: the traffic car joins the list of cars without raising the
    // racer count above.
    EXPECT_EQ(track.scene().GetAllCars().size(), 3u);

    EXPECT_NE(kit.game().GetCameraManager(), nullptr);
    for (int i = 0; i < TrackScene::kCrashSlotCount; ++i) EXPECT_NE(track.scene().GetCrashSlot(i), nullptr) << i;

    zorvex::scene::ISceneNode* drift = track.failedDriftNode();
    ASSERT_NE(drift, nullptr);
    EXPECT_NE(drift->getSceneNodeFromName("FailedDrift"), nullptr);
    zorvex::collada::ISceneNodeAnimator* animator = track.failedDriftAnimator();
    ASSERT_NE(animator, nullptr);
    ASSERT_TRUE(AnimatedObject::PlayAnimationByIndex(animator, 0, false));
    // Starting the clip leaves its length in milliseconds in the animator's user value, so this
    // check has to follow the play call.
    EXPECT_EQ(animator->getUserValue(), CarTestTrack::kFailedDriftClipMs);
    EXPECT_FALSE(AnimatedObject::IsAnimationFinished(animator));

    // Tearing the track down removes the scene with the managers' contents.
    track.Tear();
    // The scene and the collision manager are gone after the teardown, while the spline manager
    // stays and is only emptied. The local traffic car is still alive at this point.
    EXPECT_EQ(kit.game().GetScene(), nullptr);
    EXPECT_EQ(CollisionManager::GetInstance(), nullptr);
    EXPECT_EQ(SplineManager::GetInstance()->GetSplineCount(), 0);
}

} // namespace
