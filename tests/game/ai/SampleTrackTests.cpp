// The sample track's collision and "Extra" scenes, written by the sample data
// writers and loaded by the engine, through the collision manager and the
// spline manager as a track load runs them.
#include "Physics/CollisionManager.h"
#include "ai/SplineManager.h"
#include "support/BdaeWriter.h"
#include "support/TestSupport.h"
#include "support/TrackSampleScenes.h"
#include "support/game/GameTestKit.h"
#include "support/video/CRecordingVideoDriver.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorvex;

namespace {

class SampleTrack : public gametest::GameKitTest
{
protected:
    scene::ISceneNode* Load(const std::string& name, const testsupport::BdaeFile& file)
    {
        const std::string path = kit.folder() + name;
        EXPECT_TRUE(testsupport::WriteFile(path, testsupport::BdaeBytes(file)));
        scene::ISceneNode* root = collada::CColladaDatabase::constructSceneFromFile(path.c_str(), &kit.driver());
        EXPECT_NE(root, nullptr) << name;
        return root;
    }
};

} // namespace

TEST_F(SampleTrack, CollisionAndSplinesLoadAndAgreeWithTheRoad)
{
    scene::ISceneNode* collisionRoot = Load("SampleCol.bdae", testsupport::TrackCollisionScene());
    scene::ISceneNode* main = Load("Sample.bdae", testsupport::TrackMainScene());
    scene::ISceneNode* extra = Load("SampleExtra.bdae", testsupport::TrackExtraScene());
    ASSERT_TRUE(collisionRoot && main && extra);

    auto collision = std::make_unique<CollisionManager>(collisionRoot);
    int calls = 1;
    while (!collision->Load(main) && calls < 10)
        ++calls;
    EXPECT_EQ(calls, 7);
    ASSERT_EQ(collision->GetFloorZones().size(), 2u);
    EXPECT_TRUE(collision->GetFloorZones()[1].enabled);
    EXPECT_EQ(collision->GetWallZones().size(), 1u);

    // On the road: floor "asphalt" at height 0, the white start zone over the
    // grey road at the start; off the road, the grass a little lower.
    PhysVec3 pos(50, 5, -100);
    SurfaceTriangle record;
    record.surfaceType = -1;
    EXPECT_TRUE(collision->ProbeFloor(&pos, 2, 50, true, &record, nullptr, true));
    EXPECT_NEAR(pos.Y, 0.0f, 1e-4f);
    EXPECT_EQ(record.surfaceType, 0);
    EXPECT_NEAR(record.color.X, 200.0f / 256.0f, 1e-6f);
    pos = PhysVec3(0, 5, -100);
    EXPECT_TRUE(collision->ProbeFloor(&pos, 2, 50, true, &record, nullptr, true));
    EXPECT_EQ(record.color.X, 0.99609375f);
    EXPECT_NEAR(collision->GetGroundHeight(PhysVec3(100, 1, 40)), 0.0f, 1e-4f);
    for (const PhysVec3& grass : {PhysVec3(0, 5, 0), PhysVec3(0, 5, -130), PhysVec3(-150, 5, 150),
                                  PhysVec3(67, 5, 67), PhysVec3(-67, 5, -67)}) {
        pos = grass;
        EXPECT_TRUE(collision->ProbeFloor(&pos, 2, 50, true, nullptr, nullptr, true)) << grass.X << " " << grass.Z;
        EXPECT_NEAR(pos.Y, testsupport::kSampleVergeHeight, 1e-4f) << grass.X << " " << grass.Z;
        // The cars' ground probe finds it too.
        EXPECT_NEAR(collision->GetGroundHeight(grass), testsupport::kSampleVergeHeight, 1e-3f)
            << grass.X << " " << grass.Z;
    }
    // Both edges face the road: crossing the road hits the far wall...
    CollisionInfo info;
    ASSERT_TRUE(collision->IntersectSegment(core::line3df(0, 1, -100, 0, 1, -130), &info, false));
    EXPECT_NEAR(info.point.Z, -115.0f, 1e-3f);
    EXPECT_GT(info.normal.Z, 0.9f);
    ASSERT_TRUE(collision->IntersectSegment(core::line3df(0, 1, -100, 0, 1, -70), &info, false));
    EXPECT_NEAR(info.point.Z, -85.0f, 1e-3f);
    // ...and the low-detail block blocks the view across the loop.
    EXPECT_TRUE(collision->HitsLowLod(PhysVec3(-100, 1, 0), PhysVec3(100, 1, 0)));
    EXPECT_FALSE(collision->HitsLowLod(PhysVec3(-100, 1, -100), PhysVec3(100, 1, -100)));

    SplineManager* splines = SplineManager::GetInstance();
    splines->LoadSplines(extra, false);
    ASSERT_EQ(splines->GetSplineCount(), 3);
    EXPECT_EQ(splines->FindSplineIndex("traffic_main"), 2);
    // Four nodes to a straight, six to a bend, and one at the start band a
    // metre short of the lap start.
    EXPECT_EQ(splines->GetNodeCount(0), 41);
    splines->SetPrepareCursor(-1);
    calls = 1;
    while (!splines->PrepareStep() && calls < 100)
        ++calls;
    EXPECT_EQ(calls, 1 + 3 * 3);
    // The bends' chords make the line a little shorter than its arcs.
    EXPECT_NEAR(splines->GetSplineLength(0), testsupport::SampleLapLength(), 1.0f);
    EXPECT_LT(splines->GetSplineLength(0), testsupport::SampleLapLength());
    const Spline& line = *splines->GetSpline(0);
    for (s32 k = 0; k < line.nodeCount; ++k)
    {
        // Every lane, to 12 m either side, lies on the road, also in the bends.
        for (s32 lane = 0; lane < kSplineLaneCount; ++lane)
            EXPECT_TRUE(line.lanes[lane][k].valid) << "node " << k << " lane " << lane;
        // The line turns by at most a sixth of a bend at a node.
        PhysVec3 in = splines->GetSegmentDirection(0, k), out = splines->GetSegmentDirection(0, splines->NextNode(0, k));
        in.normalize();
        out.normalize();
        EXPECT_GT(in.dotProduct(out), std::cos(3.14159265f / 12.0f) - 1e-4f) << "node " << k;
    }
    EXPECT_TRUE(splines->IsLaneClear(0, 1, kSplineCentreLane, 0));
    // Lane points lie beside the line, on the floor.
    EXPECT_NEAR(splines->GetSignedDistance(0, 1, line.lanes[0][1].position), -12.0f, 1e-4f);
    EXPECT_NEAR(splines->GetSignedDistance(0, 1, line.lanes[12][1].position), 12.0f, 1e-4f);
    EXPECT_NEAR(line.lanes[12][1].position.Y, 0.0f, 1e-4f);
    EXPECT_FALSE(line.nodeLinks[0].empty());
    // The traffic loop closes on itself: its cars spawn heading the racing
    // direction, not against the race.
    EXPECT_FALSE(splines->GetSpline(2)->open);

    splines->Clear();
    collision.reset();
    collisionRoot->drop();
    main->drop();
    extra->drop();
}
