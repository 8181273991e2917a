// The spline manager over generated "Extra" scenes: which nodes become which
// splines, positions and distances along them, and the lane checks against a
// generated collision scene.
#include "ai/SplineManager.h"

#include "Physics/CollisionManager.h"
#include "Physics/CollisionTestScene.h"
#include "ai/SplineTestScene.h"
#include "Physics/Collisions/PhysDefines.h"
#include "support/engine/RecordingLogger.h"
#include "support/game/GameTestKit.h"
#include "zorvex/collada/CColladaSceneNode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorvex;
using collisiontest::AddChild;
using collisiontest::AddFloor;
using collisiontest::AddLayer;
using collisiontest::Points;
using splinetest::AddSpline;
using splinetest::PointMesh;
using splinetest::SplineMeshNode;

namespace {

// The racing line: a 100 m square, corners first then the mid points, so
// that node k is at k * 50 m along it.
const Points kSquare = {{0, 0, 0},   {50, 0, 0},   {100, 0, 0}, {100, 0, 50},
                        {100, 0, 100}, {50, 0, 100}, {0, 0, 100}, {0, 0, 50}};

class Splines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RewindManager::Instance(true);
        m_root = new scene::CEmptySceneNode;
        m_manager = SplineManager::GetInstance();
    }
    void TearDown() override
    {
        SplineManager::GetInstance(true);
        m_collision.reset();
        if (m_collisionRoot)
            m_collisionRoot->drop();
        m_root->drop();
        RewindManager::Instance(true);
    }
    // Runs the preparation to its end; the number of calls it took.
    int PrepareAll()
    {
        m_manager->SetPrepareCursor(-1);
        int calls = 1;
        while (!m_manager->PrepareStep() && calls < 1000)
            ++calls;
        return calls;
    }
    // A floor under the whole track and the walls given.
    void LoadCollision(const Points& walls)
    {
        m_collisionRoot = new scene::CEmptySceneNode;
        Points floor;
        AddFloor(floor, -50, -50, 150, 150, 0);
        AddLayer(m_collisionRoot, "Collision_Floor", floor);
        AddLayer(m_collisionRoot, "Collision_Wall", walls);
        m_collision = std::make_unique<CollisionManager>(m_collisionRoot);
        while (!m_collision->Load(nullptr))
        {
        }
    }

    scene::ISceneNode* m_root = nullptr;
    scene::ISceneNode* m_collisionRoot = nullptr;
    SplineManager* m_manager = nullptr;
    std::unique_ptr<CollisionManager> m_collision;
};

// Reads a node's protected flag word.
struct FlagAccess : scene::ISceneNode
{
    static constexpr auto kFlags = &FlagAccess::Flags;
};
bool IsActive(const scene::ISceneNode* node)
{
    return (node->*FlagAccess::kFlags & scene::ESNF_ACTIVE) != 0;
}

void ExpectNear(const PhysVec3& a, const PhysVec3& b, float tolerance = 1e-3f)
{
    EXPECT_NEAR(a.X, b.X, tolerance);
    EXPECT_NEAR(a.Y, b.Y, tolerance);
    EXPECT_NEAR(a.Z, b.Z, tolerance);
}

} // namespace

TEST_F(Splines, NodesBecomeSplinesInTheirOrderWithTheirTypes)
{
    AddSpline(m_root, "traffic_a", {{0, 0, 0}, {5, 0, 0}, {30, 0, 0}});
    AddSpline(m_root, "road_customspline", {{110, 0, 20}, {120, 0, 50}, {110, 0, 80}});
    AddSpline(m_root, "traffic_x_customspline", {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}});
    AddSpline(m_root, "traffic_a", {{0, 0, 0}});
    AddSpline(m_root, "CENTER_ROUTE", kSquare);
    AddSpline(m_root, "camera_customspline", {{0, 0, 0}, {0, 0, 1}}, 1);
    AddChild(m_root, "DRAG_LEFT_1");
    AddSpline(m_root, "center_route", {{0, 0, 0}, {9, 0, 9}});
    AddChild(m_root, "DRAG_LEFT_1");
    AddChild(m_root, "scenery");
    m_manager->LoadSplines(m_root, false);

    ASSERT_EQ(m_manager->GetSplineCount(), 5);
    struct Expected
    {
        const char* name;
        s32 type;
        s32 nodes;
    };
    const Expected expected[] = {{"CENTER_ROUTE", SPLINETYPE_CENTER_ROUTE, 8},
                                 {"camera_customspline", SPLINETYPE_CAMERA, 1}, // from its first vertex on
                                 {"traffic_a", SPLINETYPE_TRAFFIC, 3},
                                 {"road_customspline", SPLINETYPE_CUSTOM, 5},
                                 {"traffic_x_customspline", SPLINETYPE_TRAFFIC, 3}};
    for (s32 i = 0; i < 5; ++i)
    {
        const Spline* spline = m_manager->GetSpline(i);
        ASSERT_NE(spline, nullptr);
        EXPECT_EQ(spline->name, expected[i].name);
        EXPECT_EQ(spline->type, expected[i].type) << i;
        EXPECT_EQ(spline->nodeCount, expected[i].nodes) << i;
        EXPECT_EQ(m_manager->FindSplineIndex(expected[i].name), i);
    }
    EXPECT_TRUE(m_manager->GetSpline(2)->open);
    EXPECT_FALSE(m_manager->GetSpline(4)->open);
    std::vector<s32> traffic;
    m_manager->CollectSplinesOfType(SPLINETYPE_TRAFFIC, traffic);
    EXPECT_EQ(traffic, (std::vector<s32>{2, 4}));
    // The collision import finds splines by name through the hook.
    ASSERT_NE(GetPhysHooks().findSplineIndex, nullptr);
    EXPECT_EQ(GetPhysHooks().findSplineIndex("road_customspline"), 3);
    EXPECT_EQ(GetPhysHooks().findSplineIndex("ROAD_customspline"), -1);

    // The branch joins the racing line where it leaves and rejoins it.
    const Spline& branch = *m_manager->GetSpline(3);
    EXPECT_EQ(branch.attachStart, 2);
    EXPECT_EQ(branch.attachEnd, 4);
    ExpectNear(branch.nodes.front(), kSquare[2]);
    ExpectNear(branch.nodes[1], PhysVec3(110, 0, 20));
    ExpectNear(branch.nodes.back(), kSquare[4]);

    // The spline nodes left the scene; the repeated names, the scenery stay;
    // outside a drag race the drag lanes go. The repeated splines' guide
    // meshes are switched off with the others, the scenery is left alone.
    std::vector<std::pair<std::string, bool>> left;
    for (scene::ISceneNode* child : m_root->getChildren())
        left.emplace_back(child->getName(), IsActive(child));
    EXPECT_EQ(left, (std::vector<std::pair<std::string, bool>>{
                        {"traffic_a", false}, {"center_route", false}, {"DRAG_LEFT_1", false}, {"scenery", true}}));

    m_manager->Clear();
    EXPECT_EQ(m_manager->GetSplineCount(), 0);
    EXPECT_EQ(m_manager->FindSplineIndex("traffic_a"), -1);
}

TEST_F(Splines, AReversedTrackRunsTheVerticesBackwardsAndTheBranchStillLeavesWhereItStarts)
{
    AddSpline(m_root, "CENTER_ROUTE", kSquare);
    AddSpline(m_root, "road_customspline", {{110, 0, 20}, {120, 0, 50}, {110, 0, 80}});
    m_manager->LoadSplines(m_root, true);
    EXPECT_TRUE(m_manager->IsReversed());
    const Spline& line = *m_manager->GetSpline(0);
    ExpectNear(line.nodes[0], kSquare[7]);
    ExpectNear(line.nodes[7], kSquare[0]);
    const Spline& branch = *m_manager->GetSpline(2);
    ExpectNear(branch.nodes[1], PhysVec3(110, 0, 80));
    ExpectNear(branch.nodes[3], PhysVec3(110, 0, 20));
    // Driven backwards the branch leaves the line at its corner (100, 100)
    // and rejoins it at (100, 0): each end piece is a short step onto the
    // branch, not a cut across it.
    EXPECT_EQ(branch.attachStart, 3);
    EXPECT_EQ(branch.attachEnd, 5);
    ExpectNear(branch.nodes.front(), kSquare[4]);
    ExpectNear(branch.nodes.back(), kSquare[2]);
    EXPECT_LT(branch.nodes.front().getDistanceFrom(branch.nodes[1]), 25.0f);
    EXPECT_LT(branch.nodes.back().getDistanceFrom(branch.nodes[3]), 25.0f);
}

TEST_F(Splines, MissingOrUnreadableSplinesHaveNoNodesAndAnswerSafely)
{
    scene::ISceneNode* twoBuffers = AddChild(m_root, "traffic_two");
    scene::ISceneNode* mesh = new SplineMeshNode(PointMesh({{0, 0, 0}, {1, 0, 0}}, 0, 2));
    twoBuffers->addChild(mesh);
    mesh->drop();
    AddChild(m_root, "traffic_empty");
    m_manager->LoadSplines(m_root, false);
    ASSERT_EQ(m_manager->GetSplineCount(), 4);
    for (s32 i = 0; i < 4; ++i)
        EXPECT_EQ(m_manager->GetNodeCount(i), 0) << i;
    EXPECT_EQ(m_manager->GetSpline(0)->name, "CENTER_ROUTE");
    EXPECT_EQ(m_manager->FindNearestNode(0, PhysVec3(1, 2, 3)), -1);
    EXPECT_EQ(m_manager->FindSegment(0, PhysVec3(1, 2, 3)).end, -1);
    EXPECT_EQ(m_manager->NextNode(0, 0), -1);
    s32 node = m_manager->FindNearestNode(0, PhysVec3());
    ExpectNear(m_manager->GetPointAtDistance(0, node, PhysVec3(4, 5, 6), 10, 2), PhysVec3(0, 5, 0));
    EXPECT_EQ(PrepareAll(), 1 + 3 * 4);
    EXPECT_EQ(m_manager->GetSplineLength(0), 0.0f);
    EXPECT_EQ(m_manager->GetDistanceToLastNode(0, -1, PhysVec3()), 0.0f);
    EXPECT_FALSE(m_manager->IsLaneClear(0, -1, 6, 50));
}

TEST_F(Splines, SplinesPastTheLimitAreLoggedAndSkipped)
{
    testsupport::RecordingLogger log;
    AddSpline(m_root, "CENTER_ROUTE", kSquare);
    for (int i = 0; i < 25; ++i)
        AddSpline(m_root, ("traffic_" + std::to_string(i)).c_str(), {{0, 0, 0}, {float(i), 0, 5}});
    m_manager->LoadSplines(m_root, false);
    ASSERT_EQ(m_manager->GetSplineCount(), kMaxSplines);
    EXPECT_EQ(m_manager->GetSpline(kMaxSplines - 1)->name, "traffic_19");
    EXPECT_EQ(m_manager->FindSplineIndex("traffic_20"), -1);
    std::size_t warnings = 0;
    for (const auto& entry : log.entries)
        warnings += entry.level == int(ELL_WARNING);
    EXPECT_EQ(warnings, 5u);
    // A skipped node stays in the scene, switched off like every spline
    // node so that its guide mesh is neither animated nor drawn.
    for (int i = 20; i < 25; ++i)
    {
        const scene::ISceneNode* skipped = m_root->getSceneNodeFromName(("traffic_" + std::to_string(i)).c_str());
        ASSERT_NE(skipped, nullptr) << i;
        EXPECT_FALSE(IsActive(skipped)) << i;
    }
}

TEST_F(Splines, MovesAlongTheLineProjectContinueAndTurnAsideByTheLanes)
{
    AddSpline(m_root, "CENTER_ROUTE", kSquare);
    m_manager->LoadSplines(m_root, false);
    // One resetting call, then three per spline (two of them empty).
    EXPECT_EQ(PrepareAll(), 1 + 3 * 2);
    EXPECT_FLOAT_EQ(m_manager->GetSplineLength(0), 400.0f);
    EXPECT_FLOAT_EQ(m_manager->SumSegmentLengths(0, 6, 2), 200.0f);

    struct Case
    {
        PhysVec3 from;
        s32 node;
        float distance, lateral;
        PhysVec3 to;
        s32 nodeAfter;
    };
    const Case cases[] = {
        {{25, 3, 1}, 1, 0.0005f, 0, {25, 3, 0}, 1}, // too short: only projected
        {{25, 3, 1}, 1, 400, 0, {25, 3, 0}, 1},     // a whole loop: only projected
        {{25, 0, 0}, 1, 25, 0, {50, 0, 0}, 2},      // ends on a node: goes on to the next segment
        {{25, 0, 0}, 1, 45, 0, {70, 0, 0}, 2},
        {{25, 0, 0}, 1, -45, 0, {0, 0, 20}, 0},     // back past node 0
        {{25, 0, 0}, 1, 0, 2, {25, 0, 2}, 1},       // lanes: +90 degrees from the direction
        {{75, 0, 0}, 2, 50, -4, {104, 0, 25}, 3},
    };
    for (const Case& c : cases)
    {
        s32 node = c.node;
        ExpectNear(m_manager->GetPointAtDistance(0, node, c.from, c.distance, c.lateral), c.to);
        EXPECT_EQ(node, c.nodeAfter) << c.distance;
    }
    EXPECT_GT(m_manager->GetSignedDistance(0, 1, PhysVec3(25, 0, 2)), 0.0f);
    EXPECT_FLOAT_EQ(m_manager->GetSignedDistance(0, 1, PhysVec3(25, 0, -3)), -3.0f);
    EXPECT_FLOAT_EQ(m_manager->GetDistanceToLoopEnd(0, 1, PhysVec3(25, 0, 0)), 375.0f);
    EXPECT_FLOAT_EQ(m_manager->GetDistanceToLastNode(0, 7, PhysVec3(0, 0, 60)), 10.0f);
    EXPECT_FLOAT_EQ(m_manager->GetDistanceToLastNode(0, 1, PhysVec3(25, 0, 0)), 325.0f);
    ExpectNear(m_manager->GetSegmentUnitDirection(0, 3, true), PhysVec3(0, 0, -1));
}

TEST_F(Splines, SegmentsAreFoundWithTheCornerGapOnTheLaterSegmentAndNodesStepOneAtATime)
{
    AddSpline(m_root, "CENTER_ROUTE", kSquare);
    m_manager->LoadSplines(m_root, false);
    // Outside the corner at node 2 (100, 0): past the end of segment 1-2 and
    // before the start of segment 2-3.
    const PhysVec3 gap(110, 0, -10);
    EXPECT_TRUE(m_manager->IsInSegment(0, 3, gap));
    EXPECT_FALSE(m_manager->IsInSegment(0, 2, gap));
    const SegmentRef ref = m_manager->FindSegment(0, gap);
    EXPECT_EQ(ref.end, 3);
    EXPECT_EQ(ref.start, 2);
    // On a straight the nearer end node decides between overlapping segments.
    EXPECT_EQ(m_manager->FindSegment(0, PhysVec3(40, 0, 1)).end, 1);
    EXPECT_EQ(m_manager->FindNearestNode(0, PhysVec3(25, 0, 0)), 0); // a tie: the lower index

    // A car far ahead still moves one node per update.
    const PhysVec3 ahead(105, 0, 90);
    s32 node = 1;
    node = m_manager->UpdateNodeIndex(0, node, ahead);
    EXPECT_EQ(node, 2);
    node = m_manager->UpdateNodeIndex(0, node, ahead);
    EXPECT_EQ(node, 3);
    node = m_manager->UpdateNodeIndex(0, node, ahead);
    EXPECT_EQ(node, 4);
    EXPECT_EQ(m_manager->UpdateNodeIndex(0, node, ahead), 4);
    EXPECT_EQ(m_manager->UpdateNodeIndex(0, 5, ahead), 4);
}

TEST_F(Splines, LanePointsBesideAWallAreInvalidAndSoIsThePointBefore)
{
    // A short wall 2 m outside node 4 (100, 100), along the next segment.
    LoadCollision({{95, -5, 102}, {105, -5, 102}, {95, 5, 102}, {105, 5, 102}});
    AddSpline(m_root, "CENTER_ROUTE", kSquare);
    m_manager->LoadSplines(m_root, false);
    int redraws = 0;
    static int* s_redraws = nullptr;
    s_redraws = &redraws;
    const PhysHooks saved = GetPhysHooks();
    GetPhysHooks().drawLoadingScreen = [](bool) { ++*s_redraws; };
    PrepareAll();
    GetPhysHooks() = saved;
    EXPECT_EQ(redraws, 2 * kSplineLaneCount); // after every lane of every spline

    const Spline& line = *m_manager->GetSpline(0);
    std::vector<bool> centre;
    for (const LanePoint& p : line.lanes[kSplineCentreLane])
        centre.push_back(p.valid);
    EXPECT_EQ(centre, (std::vector<bool>{true, true, true, false, false, true, true, true}));
    // The lanes lie beside the line on the floor.
    ExpectNear(line.lanes[0][1].position, PhysVec3(50, 0, -12));
    ExpectNear(line.lanes[12][1].position, PhysVec3(50, 0, 12));

    // A short look ahead stops before the wall; standing still checks the
    // whole loop.
    EXPECT_TRUE(m_manager->IsLaneClear(0, 0, kSplineCentreLane, 10));
    EXPECT_FALSE(m_manager->IsLaneClear(0, 0, kSplineCentreLane, 0));
    EXPECT_FALSE(m_manager->IsLaneClear(0, 2, kSplineCentreLane, 300));
    EXPECT_FALSE(m_manager->IsLaneClear(0, 5, kSplineCentreLane, 10));
}

namespace {

class SplinesInTheGame : public gametest::GameKitTest
{
};

} // namespace

TEST_F(SplinesInTheGame, DragRacesListTheirLanesFirstAndTheRaceDistanceCountsLaps)
{
    SplineManager* manager = kit.game().GetSplineManager();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager, SplineManager::GetInstance());
    scene::ISceneNode* root = new scene::CEmptySceneNode;
    AddSpline(root, "CENTER_ROUTE", kSquare);
    AddSpline(root, "traffic_a", {{0, 0, 0}, {5, 0, 0}});
    AddSpline(root, "DRAG_LEFT_1", {{0, 0, 0}, {5, 0, 0}});
    kit.game().SetRaceType(ERACETYPE_DRAG);
    manager->LoadSplines(root, false);
    ASSERT_EQ(manager->GetSplineCount(), 7);
    EXPECT_EQ(manager->FindSplineIndex("DRAG_LEFT_1"), 3);
    EXPECT_EQ(manager->GetNodeCount(3), 2);
    EXPECT_EQ(manager->GetNodeCount(2), 0);
    EXPECT_EQ(manager->FindSplineIndex("traffic_a"), 6);

    // The loaded spline nodes left the scene: a fresh one for the next race.
    root->drop();
    root = new scene::CEmptySceneNode;
    AddSpline(root, "CENTER_ROUTE", kSquare);
    AddSpline(root, "traffic_a", {{0, 0, 0}, {5, 0, 0}});
    AddSpline(root, "DRAG_LEFT_1", {{0, 0, 0}, {5, 0, 0}});
    kit.game().SetRaceType(ERACETYPE_NORMAL);
    manager->LoadSplines(root, false);
    EXPECT_EQ(manager->GetSplineCount(), 3);
    EXPECT_EQ(manager->FindSplineIndex("traffic_a"), 2);
    EXPECT_EQ(root->getSceneNodeFromName("DRAG_LEFT_1"), nullptr);
    manager->SetPrepareCursor(-1);
    while (!manager->PrepareStep())
    {
    }
    kit.game().SetLapCount(3);
    EXPECT_FLOAT_EQ(manager->GetRaceDistance(), 1200.0f);
    manager->Clear();
    root->drop();
}
