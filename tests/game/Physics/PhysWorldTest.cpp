/*
 * Runs the whole physics world: body slots, pairs, islands, sleeping, mesh bodies, ray queries,
 * drawing and longer simulations. Each test gets a fresh world from its fixture; the mesh fixture
 * also installs a floor, a wall and a low-detail mesh before the test body starts. Tests add
 * bodies, whose slot index also names their starting island, and then call Step, which finds
 * pairs, groups touching bodies and moves them. Accepted bodies belong to the world, so the tests
 * delete only a body that was refused.
 */
#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysBroadphase.h"
#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysIsland.h"
#include "Physics/Collisions/PhysPair.h"
#include "Physics/Collisions/PhysTriangleMesh.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace phystest;

namespace {

// The test framework constructs a new fixture for each test, so no bodies, pairs or settings carry
// over from one world to the next.
struct WorldFixture : ::testing::Test
{
    WorldScope world;

    // A static sphere of radius 0.5 that no gravity moves.
    PhysBody* Anchor(const PhysVec3& at)
    {
        PhysBody* body = MakeSphere(0.5f, at);
        body->SetStatic();
        return body;
    }
};

TEST_F(WorldFixture, SingletonLifecycle)
{
    PhysWorld* first = PhysWorld::GetInstance();
    ASSERT_NE(first, nullptr);
    // Creating a world while one exists keeps the old one, and destroying it twice is harmless.
    // The world is created again afterwards because the checks below and the fixture still use it.
    PhysWorld::CreateInstance();
    EXPECT_EQ(PhysWorld::GetInstance(), first);
    PhysWorld::DestroyInstance();
    EXPECT_EQ(PhysWorld::GetInstance(), nullptr);
    PhysWorld::DestroyInstance();
    PhysWorld::CreateInstance();
    EXPECT_EQ(world->m_debugDraw, 0);
    EXPECT_EQ(world->m_materials[4][4].friction, 0.8f);
    // The tables are indexed by the type of the first shape and then the second. Not every order
    // has an entry: a triangle against a sphere has none in the shape table, so callers have to
    // allow for null.
    EXPECT_EQ(world->m_shapeCollide[PHYS_SHAPE_BOX][PHYS_SHAPE_COMPOUND], &BoxVsCompoundShape);
    EXPECT_EQ(world->m_shapeCollide[PHYS_SHAPE_TRIANGLE][PHYS_SHAPE_SPHERE], nullptr);
    EXPECT_EQ(world->m_primitiveCollide[PHYS_SHAPE_TRIANGLE][PHYS_SHAPE_TRIANGLE], nullptr);
    EXPECT_EQ(world->m_primitiveCollide[PHYS_SHAPE_TRIANGLE][PHYS_SHAPE_BOX], &CollideTriangleBox);
}

TEST_F(WorldFixture, BodyIndicesAreReused)
{
    EXPECT_EQ(world->AddBody(nullptr), -1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(world->AddBody(Anchor(PhysVec3(10.0f * i, 0, 0))), i);
    // Removing a body also empties the island of the same index. The next body added takes this
    // slot, and its body and island indices must both be 1 again.
    world->RemoveBody(1);
    EXPECT_EQ(world->GetBody(1), nullptr);
    EXPECT_EQ(world->GetIsland(1), nullptr);
    world->RemoveBody(1); // an empty slot does nothing
    EXPECT_EQ(world->AddBody(Anchor(PhysVec3(10, 0, 0))), 1);
    EXPECT_EQ(world->GetBody(1)->m_index, 1);
    EXPECT_EQ(world->GetIsland(1)->m_islandIndex, 1);

    // Fills the remaining slots up to index 249. The table holds 250 bodies, so the next one is
    // refused with -1.
    for (int i = 3; i < 250; ++i)
        ASSERT_EQ(world->AddBody(Anchor(PhysVec3(10.0f * i, 0, 0))), i);
    PhysBody* extra = Anchor(PhysVec3(0, 0, 0));
    EXPECT_EQ(world->AddBody(extra), -1); // the 251st body in use
    // The world did not take this body, so it still belongs to the test.
    delete extra;
    for (int index : {-1, 250, 1000})
        EXPECT_EQ(world->GetBody(index), nullptr);
    // The last valid slot is removed as well, to check the upper end of the index range.
    world->RemoveBody(249);
    EXPECT_EQ(world->GetBody(249), nullptr);
}

TEST_F(WorldFixture, ReusedIndexNeverMeetsAStalePair)
{
    PhysBody* a = MakeSphere(0.5f, PhysVec3(0, 0, 0));
    a->m_gravity = PhysVec3(0, 0, 0);
    world->AddBody(a);
    // The centres are 0.9 apart and the radii add up to 1, so the two spheres overlap and one step
    // creates their pair.
    world->AddBody(MakeSphere(0.5f, PhysVec3(0.9f, 0, 0)));
    world->Step(1.0f / 30.0f);
    ASSERT_EQ(world->GetPairCount(), 1);
    world->RemoveBody(1);
    // The pair disappears with the body, before any further step. If it stayed until the next
    // step, its entity pointer would refer to a deleted body.
    EXPECT_EQ(world->GetPairCount(), 0);
    EXPECT_EQ(world->GetBroadphase()->FindPair(PhysPairKey(0, 1)), nullptr);

    // The new body takes index 1 and overlaps the same partner: its pair
    // names the new body, never the deleted one.
    PhysBody* b = MakeSphere(0.5f, PhysVec3(-0.9f, 0, 0));
    ASSERT_EQ(world->AddBody(b), 1);
    world->Step(1.0f / 30.0f);
    ASSERT_EQ(world->GetPairCount(), 1);
    PhysPair* pair = world->GetPair(0);
    EXPECT_TRUE(pair->m_entityA == b || pair->m_entityB == b);
    // The contact keeps its own entity pointers, so they have to name the new body too.
    EXPECT_TRUE(pair->m_contact->m_entityA == b || pair->m_contact->m_entityB == b);
}

TEST_F(WorldFixture, StepCapsTheTimeStep)
{
    // The longest step is 0.06666667: 0.5 is cut down to it, while 0.01 and the limit itself pass
    // unchanged.
    struct Case { float dt, stored; };
    for (const Case c : {Case{0.5f, 0.06666667f}, Case{0.01f, 0.01f}, Case{0.06666667f, 0.06666667f}})
    {
        // Each case starts with an empty world, so the body from the case before is gone.
        PhysWorld::DestroyInstance();
        PhysWorld::CreateInstance();
        world->Step(c.dt); // empty table: only the time step is stored
        EXPECT_EQ(world->m_dt, c.stored);
        PhysBody* body = MakeSphere(0.5f, PhysVec3(0, 0, 0));
        // Without damping, one step gives exactly gravity times the stored step: -9.8 x 0.01 =
        // -0.098, or about -0.653 at the limit.
        body->m_linearDamping = 0.0f;
        world->AddBody(body);
        world->Step(c.dt);
        EXPECT_NEAR(body->m_linearVelocity.Y, -9.8f * c.stored, 1e-5f);
    }
}

TEST_F(WorldFixture, IslandsFollowDynamicContacts)
{
    // Two touching dynamic spheres: one island, stepped from index 0.
    PhysBody* a = MakeSphere(0.5f, PhysVec3(0, 0, 0));
    PhysBody* b = MakeSphere(0.5f, PhysVec3(0.9f, 0, 0));
    PhysBody* c = MakeSphere(0.5f, PhysVec3(5, 0, 0));
    PhysBody* ground = Anchor(PhysVec3(5, -0.9f, 0));
    // The bodies are added in this order, so their indices and starting islands are 0 to 3.
    // Gravity is switched off so that the velocities checked at the end come only from the
    // contacts.
    for (PhysBody* body : {a, b, c, ground})
    {
        body->m_gravity = PhysVec3(0, 0, 0);
        world->AddBody(body);
    }
    world->Step(1.0f / 30.0f);
    EXPECT_EQ(a->m_island, 0);
    EXPECT_EQ(b->m_island, 0);
    EXPECT_EQ(world->GetIsland(0)->GetBodyCount(), 2);
    // The second sphere has moved to island 0, which leaves its own island empty.
    EXPECT_EQ(world->GetIsland(1)->GetBodyCount(), 0);
    // A body resting on a static body keeps its own island; the pair goes to
    // the dynamic body's island.
    EXPECT_EQ(c->m_island, 2);
    EXPECT_EQ(ground->m_island, 3);
    EXPECT_EQ(world->GetIsland(2)->GetPairCount(), 1);
    EXPECT_EQ(world->GetIsland(3)->GetPairCount(), 0);
    // The two spheres were pushed apart along x.
    EXPECT_LT(a->m_linearVelocity.X, 0.0f);
    EXPECT_GT(b->m_linearVelocity.X, 0.0f);
}

TEST_F(WorldFixture, SleepingIslandsWakeTogether)
{
    // The surfaces are 0.05 apart, but each sphere's box is grown by 0.05, so the boxes overlap.
    // That is enough to put both bodies in one island without pushing them far.
    PhysBody* a = MakeSphere(0.5f, PhysVec3(0, 0, 0));
    PhysBody* b = MakeSphere(0.5f, PhysVec3(1.05f, 0, 0));
    for (PhysBody* body : {a, b})
    {
        body->m_gravity = PhysVec3(0, 0, 0);
        world->AddBody(body);
    }
    // Forty steps are about 1.3 seconds without motion, long enough for both to fall asleep.
    for (int i = 0; i < 40; ++i)
        world->Step(1.0f / 30.0f);
    ASSERT_TRUE(a->m_flags & PHYS_ENTITY_ASLEEP);
    ASSERT_TRUE(b->m_flags & PHYS_ENTITY_ASLEEP);
    // The island size is checked after one further step taken while both are already asleep.
    world->Step(1.0f / 30.0f);
    EXPECT_EQ(a->m_sleepIslandSize, 2);

    // Asleep: forces are not applied.
    a->m_gravity = PhysVec3(0, -9.8f, 0);
    world->Step(1.0f / 30.0f);
    // If the body were awake, one step of this gravity would give it a speed of about 0.33, so an
    // exact zero shows that it was skipped.
    EXPECT_EQ(a->m_linearVelocity.getLengthSQ(), 0.0f);
    // An impulse on b wakes the whole island: a steps again too.
    b->ApplyLinearImpulse(PhysVec3(0, 0, 0.1f));
    // The impulse acts along z on the other body, so downward motion here can only come from this
    // body's own gravity after waking.
    world->Step(1.0f / 30.0f);
    EXPECT_LT(a->m_linearVelocity.Y, 0.0f);
}

// The world's bodies refer to these nodes by pointer, so they are members that last for the whole
// test instead of locals of SetUp. The zone mesh is only prepared here; tests that need it add it
// themselves.
struct MeshWorldFixture : WorldFixture
{
    TestMesh floorMesh = GridFloor(4, 20.0f, 0.0f);
    TestMesh wallMesh;
    TestMesh lodMesh = GridFloor(1, 20.0f, -3.0f);
    TestMesh zoneMesh = GridFloor(1, 2.0f, 1.0f, "ice");
    TestNode floorNode{"Collision_Floor"}, wallNode{"Collision_Wall"}, lodNode{"LOD_low"}, zoneNode{"CollisionFloor_1"};

    void SetUp() override
    {
        // A wall: a vertical square at x = 10 facing -x.
        TestBuffer wall;
        wall.AddVertex(PhysVec3(10, -5, -20));
        wall.AddVertex(PhysVec3(10, -5, 20));
        wall.AddVertex(PhysVec3(10, 15, -20));
        wall.AddVertex(PhysVec3(10, 15, 20));
        // Both triangles wind so that their normals point to -x: for the first, (0, 0, 40) x (0,
        // 20, 0) = (-800, 0, 0).
        wall.indices = {0, 1, 2, 1, 3, 2};
        wallMesh.buffers.push_back(wall);

        // Floor and wall are each installed, then given their starting pose, then transformed.
        // After that their world boxes and trees are ready for the tests.
        world->SetFloorCollision(&floorMesh, &floorNode);
        world->SetWallCollision(&wallMesh, &wallNode);
        world->ResetFloorPose();
        world->UpdateFloorTransform();
        world->ResetWallPose();
        world->UpdateWallTransform();
        world->AddLodCollision(&lodMesh, &lodNode);
    }
};

TEST_F(MeshWorldFixture, MeshBodiesAreBuilt)
{
    ASSERT_NE(world->m_floor, nullptr);
    ASSERT_NE(world->m_wall, nullptr);
    ASSERT_NE(world->m_lodlow, nullptr);
    // An exact comparison, so an extra flag would fail as well as a missing one.
    EXPECT_EQ(world->m_floor->m_flags, PHYS_ENTITY_FLOOR | PHYS_ENTITY_GEOMETRY | PHYS_ENTITY_STATIC);
    EXPECT_STREQ(world->m_wall->GetName(), "Collision_Wall");
    EXPECT_EQ(world->m_floor->GetUserData(), &floorNode);
    // The floor reaches to 20 and the mesh margin adds 0.1; likewise the low-detail mesh at -3 has
    // its lower bound at -3.1.
    EXPECT_NEAR(world->m_floor->m_aabb.MaxEdge.X, 20.1f, 1e-4f);
    EXPECT_NEAR(world->m_lodlow->m_aabb.MinEdge.Y, -3.1f, 1e-4f);
    auto* shape = static_cast<PhysTriangleMesh*>(world->m_floor->GetShape());
    EXPECT_NE(shape->GetRoot(), nullptr);

    // Null arguments change nothing.
    PhysBody* floor = world->m_floor;
    world->SetFloorCollision(nullptr, &floorNode);
    world->SetFloorCollision(&floorMesh, nullptr);
    EXPECT_EQ(world->m_floor, floor);
    EXPECT_EQ(world->AddCollisionBody(nullptr, &zoneNode, PHYS_ENTITY_FLOOR), -1);

    // Bodies get their two standing contacts.
    PhysBody* body = MakeSphere(0.5f, PhysVec3(0, 5, 0));
    // Adding the body creates both contacts at once, before any step, with the mesh body as the
    // second entity.
    world->AddBody(body);
    ASSERT_NE(body->m_contactFloor, nullptr);
    ASSERT_NE(body->m_contactWall, nullptr);
    EXPECT_EQ(body->m_contactFloor->m_entityB, world->m_floor);
}

TEST_F(MeshWorldFixture, ReplacingAMeshRetargetsStandingContacts)
{
    // The sphere's lowest point is 0.05 above the floor. That lies within the margins, so the
    // first step already produces contact points without a fall.
    PhysBody* ball = MakeSphere(0.5f, PhysVec3(0, 0.55f, 0));
    world->AddBody(ball);
    world->Step(1.0f / 30.0f);
    ASSERT_GT(ball->m_contactFloor->m_pointCount, 0);
    // A second floor replaces the first while the body holds a contact on it.
    TestMesh higher = GridFloor(2, 20.0f, 0.2f);
    world->SetFloorCollision(&higher, &floorNode);
    world->ResetFloorPose();
    world->UpdateFloorTransform();
    // The contact outlives the floor it was made for, so its pointer must switch to the new body.
    // Its points are dropped because they describe places on the old mesh.
    EXPECT_EQ(ball->m_contactFloor->m_entityB, world->m_floor);
    EXPECT_EQ(ball->m_contactFloor->m_pointCount, 0);
    for (int i = 0; i < 30; ++i)
        world->Step(1.0f / 30.0f);
    // On the old floor the centre would settle near 0.52. A floor 0.2 higher puts it near 0.72, so
    // 0.6 separates the two.
    EXPECT_GT(ball->m_position.Y, 0.6f); // rests on the new floor
}

TEST_F(MeshWorldFixture, DrawSyncsNodesAndDebugShapes)
{
    static int lines, boxes, triangles;
    lines = boxes = triangles = 0;
    PhysHooks& hooks = GetPhysHooks();
    // The sphere at x = 100 has its box beginning beyond 50 and is culled. The three meshes and
    // the crate remain.
    hooks.isBoxInView = [](const PhysBox& box) { return box.MinEdge.X < 50.0f; };
    hooks.drawLine = [](const PhysVec3&, const PhysVec3&, u32) { ++lines; };
    hooks.drawBox = [](const PhysBox&, u32) { ++boxes; };
    hooks.drawTriangle = [](const zorvex::core::triangle3d<f32>&, u32) { ++triangles; };

    TestNode crateNode("crate");
    PhysBody* crate = new PhysBody;
    crate->AddShape(new PhysBoxShape(1, 1, 1));
    crate->SetInvMass(1);
    crate->SetPosition(PhysVec3(2, 3, 4));
    crate->m_sceneNode = &crateNode;
    crate->m_flags |= PHYS_ENTITY_SYNC_NODE;
    world->AddBody(crate);
    world->AddBody(MakeSphere(0.5f, PhysVec3(100, 3, 0))); // out of view

    world->Draw();
    // Node drawing does not depend on the debug setting: the crate is rendered here while debug
    // drawing is still off.
    EXPECT_EQ(crateNode.renders, 1);
    EXPECT_EQ(crateNode.position.Z, 4.0f);
    EXPECT_EQ(lines + boxes + triangles, 0); // debug drawing is off

    world->m_debugDraw = 1;
    world->Draw();
    EXPECT_EQ(lines, 12);            // the crate's edges
    EXPECT_EQ(boxes, 4);             // the three meshes and the crate
    // A grid of four cells a side has 4 x 4 x 2 = 32 triangles; the wall and the low-detail square
    // have two each.
    EXPECT_EQ(triangles, 32 + 2 + 2); // floor, wall and low-detail triangles
    // Assigning a default object clears all the hooks in one go, so none of them reaches a later
    // test.
    hooks = PhysHooks();
}

TEST_F(MeshWorldFixture, RayMasks)
{
    // The zone is a small square at y = 1 above the main floor, covering -2 to 2 in x and z. It is
    // added with the floor flag, so floor probes can find it before the floor beneath.
    const int zone = world->AddCollisionBody(&zoneMesh, &zoneNode, PHYS_ENTITY_FLOOR);
    ASSERT_GE(zone, 0);
    PhysBody* car = new PhysBody;
    car->AddShape(new PhysBoxShape(1, 1, 1));
    car->SetInvMass(0.1f);
    car->m_flags |= PHYS_ENTITY_CAR | PHYS_ENTITY_DRIVEN;
    // The car hangs directly in the path of the rays at x = -1, so a mask without its flag has to
    // look through it. Its top is at 4 + 0.5 = 4.5.
    car->SetPosition(PhysVec3(-1, 4, -1));
    world->AddBody(car);

    struct Case { const char* name; PhysVec3 start, dir; u32 mask; bool hit; float distance; };
    // From y = 6 the car's top is 1.5 away, the zone 5 and the floor 6. The geometry mask gives 6
    // because it passes over the zone and finds the floor. At x = 30 the ray is outside the
    // meshes, which end at 20, so there is nothing to hit.
    const Case cases[] = {
        {"floor probe finds the zone", {-1, 6, -1}, {0, -1, 0}, PHYS_ENTITY_FLOOR, true, 5.0f},
        {"floor probe beside the zone", {8, 6, 8}, {0, -1, 0}, PHYS_ENTITY_FLOOR, true, 6.0f},
        {"floor probe ignores the wall", {5, 1, 0}, {1, 0, 0}, PHYS_ENTITY_FLOOR, false, 0},
        {"wall probe", {5, 1, 0}, {1, 0, 0}, PHYS_ENTITY_WALL, true, 5.0f},
        {"wall probe too short", {5, 1, 0}, {1, 0, 0}, PHYS_ENTITY_WALL, false, 0},
        {"geometry: all meshes, no bodies", {-1, 6, -1}, {0, -1, 0}, PHYS_ENTITY_GEOMETRY, true, 6.0f},
        {"geometry reaches the low-detail mesh", {30, 6, 0}, {0, -1, 0}, PHYS_ENTITY_GEOMETRY, false, 0},
        {"car mask", {-1, 6, -1}, {0, -1, 0}, PHYS_ENTITY_CAR, true, 1.5f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhysRayHit hit;
        hit.Reset();
        // Both wall cases use the same ray and the wall is 5 away, so only a limit of 4 turns the
        // hit into a miss.
        const float maxDistance = std::string(c.name) == "wall probe too short" ? 4.0f : 20.0f;
        EXPECT_EQ(world->RayCast(c.start, c.dir, maxDistance, hit, c.mask), c.hit);
        if (c.hit)
            EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        else
        {
            // These are the values Reset left, so a miss must not write a partial result.
            EXPECT_EQ(hit.distance, 1e37f);
            EXPECT_EQ(hit.entity, nullptr);
        }
    }
    // Every hit, nearest first; the low-detail mesh lies under the floor.
    PhysList<PhysRayHit> hits(0, 8);
    // Unlike RayCast, this collects one hit for each body that matches: car, zone, floor, and the
    // low-detail mesh at y = -3, which is 9 away.
    EXPECT_EQ(world->RayCastAll(PhysVec3(-1, 6, -1), PhysVec3(0, -1, 0), 20.0f, hits, PHYS_ENTITY_FLOOR | PHYS_ENTITY_CAR | PHYS_ENTITY_LOD_LOW), 4);
    const float expected[] = {1.5f, 5.0f, 6.0f, 9.0f};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(hits[i].distance, expected[i], 1e-4f);
    EXPECT_EQ(hits[3].entity, world->m_lodlow);

    // A switched-off zone is skipped.
    world->GetBody(zone)->m_flags |= PHYS_ENTITY_INACTIVE;
    PhysRayHit hit;
    // The ray that found the zone at distance 5 now goes on to the floor below it.
    ASSERT_TRUE(world->RayCast(PhysVec3(-1, 6, -1), PhysVec3(0, -1, 0), 20.0f, hit, PHYS_ENTITY_FLOOR));
    EXPECT_EQ(hit.entity, world->m_floor);
    EXPECT_NE(hit.triangle, nullptr);
}

TEST_F(MeshWorldFixture, SphereSettlesOnTheFloorAndSleeps)
{
    static int touches;
    touches = 0;
    // The start is away from the grid lines, so the ball lands inside a floor triangle and not on
    // an edge.
    PhysBody* ball = MakeSphere(0.5f, PhysVec3(1.3f, 3.0f, 2.1f));
    ball->m_collisionCallback = [](PhysEntity*, PhysEntity* other, PhysContact* c) {
        // A previous point count of zero marks the first step of a contact. Resting on the floor
        // therefore adds nothing, and the counter gives the number of landings.
        if (c->m_prevPointCount == 0 && (other->m_flags & PHYS_ENTITY_FLOOR))
            ++touches;
        return false;
    };
    world->AddBody(ball);
    int asleepAt = -1;
    for (int step = 0; step < 300; ++step)
    {
        world->Step(1.0f / 30.0f);
        // Keeps only the first step at which the ball is found asleep.
        if (asleepAt < 0 && (ball->m_flags & PHYS_ENTITY_ASLEEP))
            asleepAt = step;
    }
    // Resting depth including both margins: about 0.08.
    const float depth = 0.5f + 0.1f - ball->m_position.Y;
    // A depth of 0.08 puts the centre at about 0.52, so the bare sphere ends slightly above the
    // floor.
    EXPECT_NEAR(depth, 0.08f, 0.02f);
    EXPECT_NEAR(ball->m_position.X, 1.3f, 0.05f);
    EXPECT_GE(asleepAt, 0);
    EXPECT_TRUE(ball->m_flags & PHYS_ENTITY_ASLEEP);
    // One landing gives one touch. A contact lost and found again while the ball settles would
    // count more than once.
    EXPECT_EQ(touches, 1);

    // Lifted off the floor's box, the floor contact is cleared; landing again
    // is a new touch.
    ball->SetPosition(PhysVec3(1.3f, 4.0f, 2.1f));
    world->Step(1.0f / 30.0f);
    EXPECT_EQ(ball->m_contactFloor->m_pointCount, 0);
    // Falling from y = 4 takes under a second and these steps cover two. The ball was asleep
    // before the move, so a second landing also shows that setting its position lets it fall
    // again.
    for (int step = 0; step < 60; ++step)
        world->Step(1.0f / 30.0f);
    EXPECT_EQ(touches, 2);
}

TEST_F(MeshWorldFixture, ManySpheresStayStable)
{
    // 200 spheres dropped in a loose grid onto the floor, simulated for 60 s
    // at the longest step.
    const int count = 200;
    for (int i = 0; i < count; ++i)
    {
        // Fifteen spheres make a row, 2 apart, and row 13 holds the last five. Positions run from
        // -14 to 14, well inside the floor's edge at 20. The spacing is twice the diameter, so no
        // two spheres touch at the start.
        const float x = -14.0f + (float)(i % 15) * 2.0f;
        const float z = -14.0f + (float)(i / 15) * 2.0f;
        ASSERT_EQ(world->AddBody(MakeSphere(0.5f, PhysVec3(x, 1.0f + (float)(i % 3), z))), i);
    }
    // This equals the world's limit for a step, so it is used uncut, and 900 of them make 60
    // seconds.
    const float dt = 0.06666667f;
    for (int step = 0; step < 900; ++step)
        world->Step(dt);
    int asleep = 0;
    for (int i = 0; i < count; ++i)
    {
        PhysEntity* body = world->GetBody(i);
        // Checked first, and as an assertion, because the comparisons after it mean little if the
        // position is not a finite number.
        ASSERT_TRUE(std::isfinite(body->m_position.Y));
        // The same resting height as for a single ball: 0.5 + 0.1 - 0.08 = 0.52.
        EXPECT_NEAR(body->m_position.Y, 0.52f, 0.05f) << i;
        EXPECT_LT(body->m_linearVelocity.getLength(), 0.1f) << i;
        asleep += (body->m_flags & PHYS_ENTITY_ASLEEP) ? 1 : 0;
    }
    // Every sphere must be asleep by the end; a single one kept awake by jitter would fail this.
    EXPECT_EQ(asleep, count);
}

} // namespace
