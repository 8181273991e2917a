// The collision manager over a generated track collision scene: loading,
// zones and their rewind events, floor and wall queries, the car push-out
// and the footprint tests.
#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysWorld.h"
#include "CollisionTestScene.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/scene/CEmptySceneNode.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zorvex;

namespace {

using namespace collisiontest;

// Generates collision layers as scene nodes, loads them through CollisionManager's stepped Load
// and checks the answers of its queries. A scene test calls BuildTrack, hangs its extra zone
// layers below m_root and only then calls LoadAll, because the zones are gathered while loading.
// RewindManager is global state, so it is set up anew around each scene test; the exact event
// counts depend on that. The CarFootprints tests at the end need no scene and call the static
// footprint functions directly with boxes, rectangles and intervals.
class CollisionScene : public ::testing::Test
{
protected:
    void SetUp() override { RewindManager::Instance(true); }
    void TearDown() override
    {
        // The manager goes first, while the nodes it was built over still exist. The null checks
        // below cover a test that stops before it has made its nodes.
        m_manager.reset();
        if (m_root)
            m_root->drop();
        if (m_scene)
            m_scene->drop();
        RewindManager::Instance(true);
    }

    // The main floor (y 0, x -20..20) and walls at x = -15 and 15 facing the
    // road, plus the zones the test adds before loading.
    void BuildTrack()
    {
        // A node made with new starts with one reference, which belongs to the fixture until
        // TearDown drops it.
        m_root = new scene::CEmptySceneNode;
        m_scene = new scene::CEmptySceneNode;
        Points floor, walls, lod;
        AddFloor(floor, -20, -50, 20, 50, 0);
        AddWall(walls, 15);
        // The flag turns the wall round, so this one faces +X while the one at 15 faces -X.
        AddWall(walls, -15, true);
        // This wall belongs to the other tree, m_scene, and stands at x 30, outside the road
        // walls, so a hit on it cannot be mistaken for one of theirs.
        AddWall(lod, 30);
        AddLayer(m_root, "Collision_Floor", floor);
        AddLayer(m_root, "Collision_Wall", walls);
        AddLayer(m_scene, "LOD_low", lod);
    }

    // Runs the load steps; the number of calls until it reports done.
    int LoadAll()
    {
        // The count starts at 1 because the loop condition makes the first call itself: six calls
        // returning false and a seventh returning true give 7. The limit of 20 ends the loop if
        // Load never reports done.
        m_manager = std::make_unique<CollisionManager>(m_root);
        int calls = 1;
        while (!m_manager->Load(m_scene) && calls < 20)
            ++calls;
        return calls;
    }

    // Only for zones with a body: the main floor's entry has bodyIndex -1.
    PhysEntity* Body(const CollisionManager::FloorZone& zone)
    {
        return PhysWorld::GetInstance()->GetBody(zone.bodyIndex);
    }

    // Both stay null until a test builds its scene, and each holds a reference that TearDown gives
    // back.
    scene::ISceneNode* m_root = nullptr;
    scene::ISceneNode* m_scene = nullptr;
    std::unique_ptr<CollisionManager> m_manager;
};

} // namespace

TEST_F(CollisionScene, LoadsInSevenStepsAndTheHeightRangeFollowsFloorsAndZones)
{
    BuildTrack();
    Points raised;
    AddFloor(raised, 0, 0, 5, 5, 10);
    AddLayer(m_root, "CollisionFloor_bridge", raised);
    EXPECT_EQ(LoadAll(), 7);
    EXPECT_EQ(m_manager->GetLoadStep(), 7);
    // Another call after the last step is allowed and just reports done again.
    EXPECT_TRUE(m_manager->Load(m_scene));
    // Main floor +-0.5, a zone +-50.
    EXPECT_FLOAT_EQ(m_manager->GetLowestHeight(), -40.0f);
    // The zone at height 10 sets both ends: 10 - 50 = -40 and 10 + 50 = 60. The main floor's -0.5
    // to 0.5 lies inside that range.
    EXPECT_FLOAT_EQ(m_manager->GetHighestHeight(), 60.0f);
    // The main layers left the scene; the zone stayed, hidden.
    EXPECT_EQ(m_root->getSceneNodeFromName("Collision_Floor"), nullptr);
    EXPECT_EQ(m_root->getSceneNodeFromName("Collision_Wall"), nullptr);
    ASSERT_NE(m_root->getSceneNodeFromName("CollisionFloor_bridge"), nullptr);
    EXPECT_FALSE(m_root->getSceneNodeFromName("CollisionFloor_bridge")->isVisible());
    ASSERT_EQ(m_manager->GetFloorZones().size(), 2u);
    // Entry 0 is the main floor, which has no body of its own; added zones follow it and do have
    // one.
    EXPECT_EQ(m_manager->GetFloorZones()[0].name, "Collision_Floor");
    EXPECT_EQ(m_manager->GetFloorZones()[0].bodyIndex, -1);
    EXPECT_GE(m_manager->GetFloorZones()[1].bodyIndex, 0);
    // x -3 lies beside the raised patch, which covers 0 to 5, so the main floor answers.
    EXPECT_NEAR(m_manager->GetGroundHeight(PhysVec3(-3, 1, 0)), 0.0f, 1e-4f);
    EXPECT_TRUE(m_manager->HitsLowLod(PhysVec3(25, 0, 0), PhysVec3(35, 0, 0)));
    // The low LOD wall is at x 30, so a segment ending at 29 stops short of it.
    EXPECT_FALSE(m_manager->HitsLowLod(PhysVec3(25, 0, 0), PhysVec3(29, 0, 0)));
}

TEST_F(CollisionScene, MissingLayersAreLoggedAndLeaveTheirLayerEmpty)
{
    // The logger has to exist before LoadAll to catch what loading reports.
    testsupport::RecordingLogger log;
    m_root = new scene::CEmptySceneNode;
    m_scene = new scene::CEmptySceneNode;
    AddChild(m_root, "Collision_Floor"); // no mesh below it
    // Missing layers do not shorten or stop the loading: it still takes seven calls. The three log
    // entries match the floor node without a mesh and the absent wall and LOD layers.
    EXPECT_EQ(LoadAll(), 7);
    EXPECT_EQ(log.entries.size(), 3u);
    EXPECT_EQ(m_manager->GetGroundHeight(PhysVec3(0, 0, 0)), 0.0f);
    PhysVec3 pos(0, 5, 0);
    EXPECT_FALSE(m_manager->ProbeFloor(&pos, 10, 10, true, nullptr, nullptr, true));
    CollisionInfo info;
    EXPECT_FALSE(m_manager->IntersectSegment(core::line3df(-20, 0, 0, 20, 0, 0), &info, true));
    EXPECT_FALSE(m_manager->HitsLowLod(PhysVec3(-50, 0, 0), PhysVec3(50, 0, 0)));
}

TEST_F(CollisionScene, ZonesStartByTheirNamesAndResetNeverTouchesTheMainLayers)
{
    BuildTrack();
    Points patch, wall;
    AddFloor(patch, -1, -1, 1, 1, 0.2f);
    AddWall(wall, 3);
    AddLayer(m_root, "CollisionFloor_enabled_a", patch);
    AddLayer(m_root, "CollisionFloor_shortcut_b", patch);
    AddLayer(m_root, "CollisionFloor_plain", patch);
    AddLayer(m_root, "CollisionWall_shortcut_c", wall);
    AddLayer(m_root, "CollisionWall_enabled_d", wall);
    LoadAll();
    // These are references, so the checks below read the zones as each reset leaves them.
    const auto& floors = m_manager->GetFloorZones();
    const auto& walls = m_manager->GetWallZones();
    ASSERT_EQ(floors.size(), 4u);
    ASSERT_EQ(walls.size(), 3u);
    EXPECT_EQ(std::vector<bool>({floors[0].enabled, floors[1].enabled, floors[2].enabled, floors[3].enabled}),
              std::vector<bool>({true, true, true, false}));
    // The name decides the start state, and not alike for both kinds: "shortcut" starts a floor
    // enabled but leaves a wall disabled.
    EXPECT_EQ(std::vector<bool>({walls[0].enabled, walls[1].enabled, walls[2].enabled}),
              std::vector<bool>({true, false, true}));
    // Starting enabled recorded an event each.
    EXPECT_EQ(RewindManager::GetInstance()->GetEventCount(), 3);

    // With the second argument false, zones named "enabled" keep their state and the shortcut
    // floor goes off. With true, further down, the "enabled" ones go off as well.
    m_manager->ResetZones(false, false);
    EXPECT_EQ(std::vector<bool>({floors[0].enabled, floors[1].enabled, floors[2].enabled, floors[3].enabled}),
              std::vector<bool>({true, true, false, false}));
    EXPECT_EQ(std::vector<bool>({walls[0].enabled, walls[1].enabled, walls[2].enabled}),
              std::vector<bool>({true, false, true}));
    // The physics body follows the zone: a disabled zone's body is flagged inactive.
    EXPECT_TRUE(Body(floors[2])->m_flags & PHYS_ENTITY_INACTIVE);
    EXPECT_FALSE(Body(floors[1])->m_flags & PHYS_ENTITY_INACTIVE);
    m_manager->ResetZones(false, true);
    EXPECT_TRUE(floors[0].enabled);
    EXPECT_TRUE(walls[0].enabled);
    EXPECT_FALSE(floors[1].enabled);
    EXPECT_FALSE(walls[2].enabled);
    // The count is still 3, so resetting zones records nothing for the rewind.
    EXPECT_EQ(RewindManager::GetInstance()->GetEventCount(), 3);
}

TEST_F(CollisionScene, SameNamedZonesSwitchTogetherAndRewindRestoresOnlyTheirState)
{
    BuildTrack();
    Points patch;
    AddFloor(patch, -1, -1, 1, 1, 0.2f);
    AddLayer(m_root, "CollisionFloor_Gate", patch);
    // A level object's collision: zones below a "dummy_collision" node follow
    // that node.
    scene::ISceneNode* object = AddChild(m_root, "gate_object");
    scene::ISceneNode* dummy = AddChild(object, "gate_dummy_collision");
    // The two zone names differ in case only, and the call below uses a third spelling; all of
    // them match.
    AddLayer(dummy, "CollisionFloor_GATE", patch);
    dummy->setPosition(core::vector3df(0, 0, 4));
    // setPosition changes only the relative position; this carries the offset of 4 down to the
    // absolute transforms, which must be current before the body is placed.
    m_root->updateAbsolutePosition(true);
    LoadAll();
    m_manager->LoadDummyCollision(m_root);
    const auto& floors = m_manager->GetFloorZones();
    ASSERT_EQ(floors.size(), 3u);
    RewindManager* rewind = RewindManager::GetInstance();
    const int before = rewind->GetEventCount();

    m_manager->SetFloorZoneEnabled("COLLISIONFLOOR_GATE", true);
    // One event for each zone that matched, so two for one call.
    ASSERT_EQ(rewind->GetEventCount(), before + 2);
    EXPECT_TRUE(floors[1].enabled);
    EXPECT_TRUE(floors[2].enabled);
    // Enabling put each body at the pose of its node's parent.
    EXPECT_NEAR(Body(floors[1])->GetPosition().Z, 0.0f, 1e-5f);
    EXPECT_NEAR(Body(floors[2])->GetPosition().Z, 4.0f, 1e-5f);
    // A name that matches no zone is ignored and records no event.
    m_manager->SetFloorZoneEnabled("nothing", false);
    EXPECT_EQ(rewind->GetEventCount(), before + 2);

    RewindEventList events;
    for (const RewindEvent& event : rewind->GetEvents())
        if (event.EntityId() == m_manager->GetRewindId())
            events.push_back(&event);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0]->words[1], CollisionManager::kFloorZoneEvent);
    EXPECT_EQ(events[0]->words[2], 2); // last zone first
    const u16 flags = Body(floors[1])->m_flags;
    // A pose no zone would have. If the rewind also placed bodies or changed their flags, the
    // comparisons after the step would show it.
    Body(floors[1])->SetPosition(PhysVec3(7, 7, 7));

    // Direction 1 takes the recorded enabling back and -1 applies it again. Direction 0 and a null
    // list change nothing.
    m_manager->OnRewindStep(&events, 1);
    EXPECT_FALSE(floors[1].enabled);
    EXPECT_FALSE(floors[2].enabled);
    EXPECT_EQ(Body(floors[1])->m_flags, flags);
    EXPECT_EQ(Body(floors[1])->GetPosition(), PhysVec3(7, 7, 7));
    m_manager->OnRewindStep(&events, -1);
    EXPECT_TRUE(floors[1].enabled);
    m_manager->OnRewindStep(&events, 0);
    m_manager->OnRewindStep(nullptr, 1);
    EXPECT_TRUE(floors[2].enabled);
}

TEST_F(CollisionScene, AZoneAlongTheProbeHidesTheMainFloorEvenWhenLower)
{
    BuildTrack();
    m_root->getSceneNodeFromName("Collision_Floor")->setPosition(core::vector3df(0, 3, 0));
    m_root->getSceneNodeFromName("Collision_Floor")->updateAbsolutePosition(true);
    Points pit;
    AddFloor(pit, 2, -2, 6, 2, 1.0f);
    AddLayer(m_root, "CollisionFloor_enabled_pit", pit);
    LoadAll();
    // The main floor's records stay in mesh coordinates of the collision
    // root (not moved), so it lies at y 0 for the selector.
    PhysVec3 pos(4, 5, 0);
    SurfaceTriangle record;
    // It starts as all zeros, so the identity found afterwards must have been written by the
    // probe.
    PhysMat4 transform = physmath::Zero();
    ASSERT_TRUE(m_manager->ProbeFloor(&pos, 0, 100000, true, &record, &transform, true));
    EXPECT_NEAR(pos.Y, 1.0f, 1e-4f);
    EXPECT_TRUE(transform.isIdentity()); // the zone node's parent is the root
    // x -4 is outside the patch, which covers 2 to 6, so the main floor answers: at 0, not at the
    // 3 its node was moved to.
    pos = PhysVec3(-4, 5, 0);
    ASSERT_TRUE(m_manager->ProbeFloor(&pos, 2, 50, true, nullptr, nullptr, true));
    EXPECT_NEAR(pos.Y, 0.0f, 1e-4f);
    // A successful probe overwrites the height, so the start point is set again before the next
    // query.
    pos = PhysVec3(-4, 5, 0);
    EXPECT_TRUE(m_manager->ProbeFloorColumn(&pos, true, nullptr));
    EXPECT_NEAR(pos.Y, 0.0f, 1e-4f);
    // Off the track nothing is found and the height stays.
    pos = PhysVec3(-400, 5, 0);
    EXPECT_FALSE(m_manager->ProbeFloor(&pos, 2, 50, true, nullptr, nullptr, true));
    EXPECT_EQ(pos.Y, 5.0f);
}

TEST_F(CollisionScene, FloorSegmentsFindTheFloorGivenEitherWayRound)
{
    BuildTrack();
    LoadAll();
    struct Case
    {
        f32 fromY, toY;
        bool highest;
    };
    // With a single floor under the line, direction and choice of highest or lowest must not
    // matter: each case ends at height 0.
    const Case cases[] = {{10, -10, true}, {-10, 10, true}, {10, -10, false}, {-10, 10, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.fromY << " to " << c.toY << (c.highest ? " highest" : " lowest"));
        PhysVec3 pos(4, 99, 0);
        SurfaceTriangle record;
        // Like the height 99 above, this is a marker that a successful probe has to replace.
        record.zoneId = -7;
        const core::line3d<f32> line(4, c.fromY, 0, 4, c.toY, 0);
        ASSERT_TRUE(m_manager->ProbeFloorSegment(line, &pos, true, &record, nullptr, c.highest));
        EXPECT_NEAR(pos.Y, 0.0f, 1e-4f);
        EXPECT_NE(record.zoneId, -7); // the floor triangle was handed out
    }
}

TEST_F(CollisionScene, SegmentsTakeTheFirstWallInQueryOrderAndRespectFacing)
{
    BuildTrack();
    Points outer;
    AddWall(outer, 17);
    AddLayer(m_root, "CollisionWall_enabled_outer", outer);
    LoadAll();
    CollisionInfo info;
    // The zone is asked before the main walls: its wall at x 17 wins over
    // the nearer main wall at 15.
    ASSERT_TRUE(m_manager->IntersectSegment(core::line3df(0, 0, 0, 20, 0, 0), &info, true));
    EXPECT_NEAR(info.point.X, 17.0f, 1e-4f);
    EXPECT_NEAR(info.normal.X, -1.0f, 1e-5f);
    // The push leads from the segment's end back to the wall: 17 - 20 = -3.
    EXPECT_NEAR(info.push.X, -3.0f, 1e-4f);
    EXPECT_EQ(info.push.Y, 0.0f);
    // With the zone off the search goes on to the main walls. The lower case name shows again that
    // zone names match in any case.
    m_manager->SetWallZoneEnabled("collisionwall_enabled_outer", false);
    ASSERT_TRUE(m_manager->IntersectSegment(core::line3df(0, 0, 0, 20, 0, 0), &info, true));
    EXPECT_NEAR(info.point.X, 15.0f, 1e-4f);
    // The wall at 15 faces -X: from behind it does not count.
    EXPECT_FALSE(m_manager->IntersectSegment(core::line3df(16, 0, 0, 14, 0, 0), &info, false));
    EXPECT_TRUE(m_manager->IntersectSegment(core::line3df(16, 0, 0, 14, 0, 0), &info, true));
    // This segment ends at x 5, well before either wall.
    EXPECT_FALSE(m_manager->IntersectSegment(core::line3df(0, 0, 0, 5, 0, 0), &info, true));
}

TEST_F(CollisionScene, BoxesArePushedOutOfWallsAndTheWideningIsUndone)
{
    BuildTrack();
    LoadAll();
    struct Case
    {
        float x;
        bool widenSides, widenEnds;
        bool hit;
        float movedTo;
    };
    // Walls at x = +-15; the box is 1 to each side.
    const Case cases[] = {
        {14.5f, false, false, true, 14.0f},
        {13.7f, false, false, false, 13.7f},
        {13.7f, true, true, true, 13.5f}, // the sides grow by 0.5 once
        {13.7f, false, true, true, 13.5f},
        {-14.5f, false, false, true, -14.0f},
    };
    // At 14.5 the side reaches 15.5, so the box moves back 0.5 to 14.0. At 13.7 it reaches only
    // 14.7 and misses, but widened by 0.5 it reaches 15.2 and moves back 0.2 to 13.5. Growing
    // twice for two flags would give 15.7 and end at 13.0.
    for (const Case& c : cases)
    {
        OrientedBox box;
        box.SetExtents(2, 2, 1, 1, 1.5f);
        box.SetPosition(PhysVec3(c.x, 0, 0));
        CollisionInfo info;
        EXPECT_EQ(m_manager->PushCarOutOfWalls(&box, &info, c.widenSides, c.widenEnds), c.hit) << c.x;
        EXPECT_NEAR(box.GetPosition().X, c.movedTo, 1e-4f) << c.x;
        // The extents must be back at their set values after a hit and after a miss, or the box
        // would keep what the query added.
        EXPECT_EQ(box.GetRight(), 1.0f);
        EXPECT_EQ(box.GetFront(), 2.0f);
        if (c.hit)
        {
            // The normal is not of unit length here: its X part has the size of the distance
            // moved, such as 0.5 for the first case.
            EXPECT_NEAR(std::fabs(info.normal.X), std::fabs(c.movedTo - c.x), 1e-4f) << c.x;
        }
    }
}

TEST(CarFootprints, AWallPushesTheBoxBackAlongItsNormalByTheDeeperDiagonal)
{
    OrientedBox box;
    box.SetExtents(2, 2, 1, 1, 1.5f);
    box.Update();
    const PhysVec3 up(0, 1, 0);
    // Counts the angles at which the two ways of computing the push differ in their last bits.
    int roundingApart = 0;
    for (int step = 1; step < 40; ++step)
    {
        // A tall wall through (0.3, 0, 0.1) turned a little more each step.
        const f32 angle = 0.07f * (f32)step;
        const PhysVec3 along(std::cos(angle), 0, std::sin(angle));
        const PhysVec3 centre(0.3f, 0, 0.1f);
        // The triangle is 20 wide at y -5 and narrows to its tip at y 15. At the height of the
        // diagonals it is still wider than the box, so the crossing must be found at each angle.
        const core::triangle3df wall(centre - along * 10.0f - up * 5.0f, centre + along * 10.0f - up * 5.0f,
                                     centre + up * 15.0f);
        PhysVec3 n = (wall.pointC - wall.pointA).crossProduct(wall.pointB - wall.pointA);
        n.normalize();
        PhysVec3 hit, push;
        ASSERT_TRUE(CollisionManager::TriangleVsBoxDiagonals(box, wall, &hit, &push)) << angle;
        // The diagonal the crossing lies on, and its anchor: its end when the
        // wall faces the way the diagonal runs to the crossing.
        const bool first = std::fabs(hit.Z - 2.0f * hit.X) < std::fabs(hit.Z + 2.0f * hit.X);
        // The diagonals run from z -2 to z 2 at y 0.75, half the box's height of 1.5. The first is
        // the line z = 2x, the second z = -2x, so the smaller residue tells which one holds the
        // crossing.
        const PhysVec3 start = first ? PhysVec3(-1, 0.75f, -2) : PhysVec3(1, 0.75f, -2);
        const PhysVec3 end = first ? PhysVec3(1, 0.75f, 2) : PhysVec3(-1, 0.75f, 2);
        const PhysVec3 l = hit - (n.dotProduct(hit - start) <= 0.0f ? end : start);
        // A copy, because normalize works in place and the length of l is still needed.
        PhysVec3 unit = l;
        unit.normalize();
        const PhysVec3 expected = n * (l.getLength() * unit.dotProduct(n));
        // An exact comparison of floats, so the expected value has to be built with the same
        // operations in the same order; a formula that is equal only on paper would fail at some
        // angles.
        EXPECT_EQ(push, expected) << angle << ": " << push.X << "," << push.Z << " vs " << expected.X << ","
                                  << expected.Z;
        if (!(n * l.dotProduct(n) == expected))
            ++roundingApart;
    }
    // Some angles tell the length-times-cosine form from a plain dot product.
    EXPECT_GT(roundingApart, 0);
}

TEST(CarFootprints, RestingOverlapIsSplitByWeightAlongTheFirstShallowestAxis)
{
    OrientedRect a, b;
    // Half sizes are 1 and 2. With the other centre at x 1.8, its near edge is at 0.8 and this
    // one's at 1, which makes the overlap of 0.2.
    a.Set(PhysVec3(0, 0, 0), PhysVec3(1, 0, 0), PhysVec3(0, 0, 1), 1, 2);
    b.Set(PhysVec3(1.8f, 0, 0), PhysVec3(1, 0, 0), PhysVec3(0, 0, 1), 1, 2);
    EXPECT_TRUE(CollisionManager::SpheresOverlap(a, a.radius, b, b.radius));
    struct Case
    {
        float weightA;
    };
    for (const Case c : {Case{0.5f}, Case{0.75f}})
    {
        PhysVec3 pushA, pushB, contact, axis;
        u32 sidesA = 0, sidesB = 0;
        // The weights add up to 1, so the pushes together part the boxes by 0.28. With 0.5 each
        // moves 0.14; with 0.75 A moves 0.21 and B 0.07.
        ASSERT_TRUE(CollisionManager::RectsCollide(a, PhysVec3(0, 0, 0), c.weightA, b, PhysVec3(0, 0, 0),
                                                   1 - c.weightA, &pushA, &pushB, &contact, &sidesA, &sidesB, &axis));
        // Overlap 0.2 plus the 0.08 margin.
        EXPECT_NEAR(pushA.X, -0.28f * c.weightA, 1e-5f);
        EXPECT_NEAR(pushB.X, 0.28f * (1 - c.weightA), 1e-5f);
        // A.u and B.u tie: A's axis is kept.
        EXPECT_EQ(sidesA, 0x10u);
        EXPECT_EQ(sidesB, 0x20u | 0x40u);
        EXPECT_EQ(axis, PhysVec3(-1, 0, 0));
        // The contact is a corner of B: 1.8 - 1 = 0.8 in X and its end at -2 in Z.
        EXPECT_NEAR(contact.X, 0.8f, 1e-5f);
        EXPECT_NEAR(contact.Z, -2.0f, 1e-5f);
    }
    // The gap is now 0.5, more than the 0.08 margin can bridge.
    b.Set(PhysVec3(2.5f, 0, 0), PhysVec3(1, 0, 0), PhysVec3(0, 0, 1), 1, 2);
    PhysVec3 pushA, pushB, contact, axis;
    u32 sidesA = 0, sidesB = 0;
    EXPECT_FALSE(CollisionManager::RectsCollide(a, PhysVec3(0, 0, 0), 0.5f, b, PhysVec3(0, 0, 0), 0.5f, &pushA, &pushB,
                                                &contact, &sidesA, &sidesB, &axis));
    // Here the offset is in Y only, so the sphere check has to count height.
    b.Set(PhysVec3(0, 10, 0), PhysVec3(1, 0, 0), PhysVec3(0, 0, 1), 1, 2);
    EXPECT_FALSE(CollisionManager::SpheresOverlap(a, a.radius, b, b.radius));
}

TEST(CarFootprints, SweptIntervalTellsTheSideTheOtherCameFrom)
{
    struct Case
    {
        float c, d, e, f;
        float result, depth;
    };
    // Fixed interval -1..1.
    const Case cases[] = {
        {0.8f, 2.8f, 0.8f, 2.8f, -0.28f, 0.2f},   // resting on the positive side
        {-2.8f, -0.8f, -2.8f, -0.8f, 0.28f, 0.2f}, // resting on the negative side
        {1.2f, 3.2f, 1.2f, 3.2f, 0.0f, -1.0f},     // apart: depth untouched
        {0.5f, 2.5f, -3.0f, -1.0f, 3.58f, 0.0f},   // came through from below
    };
    // The push moves the fixed interval past the other plus 0.08: 0.8 - 1 - 0.08 = -0.28 for the
    // first case. In the last, e to f lies below and c to d above, so the push goes up across the
    // whole of it: 2.5 + 1 + 0.08 = 3.58.
    for (const Case& c : cases)
    {
        // A marker: the case without overlap expects it back unchanged.
        float depth = -1.0f;
        EXPECT_NEAR(SweptIntervalOverlap(-1, 1, c.c, c.d, c.e, c.f, &depth), c.result, 1e-5f) << c.c;
        EXPECT_NEAR(depth, c.depth, 1e-5f) << c.c;
    }
}
