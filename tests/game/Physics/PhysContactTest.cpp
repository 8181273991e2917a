/*
 * Checks contacts in three stages: how a contact keeps, refreshes and drops its points, how the
 * solver turns points into velocity changes, and which pairs of shapes produce points at all. A
 * test puts two bodies in a Pair, fills the contact by hand or through a narrow phase function,
 * and then reads the stored points or the velocities. In the solver tests points go in first,
 * Setup runs once and Solve follows. Normals point from B towards A, and the expected narrow phase
 * depths count 0.05 of extra reach for each body.
 */
#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysCollide.h"
#include "Physics/Collisions/PhysCompoundShape.h"
#include "Physics/Collisions/PhysContact.h"
#include "Physics/Collisions/PhysIsland.h"
#include "Physics/Collisions/PhysTriangle.h"
#include "Physics/Collisions/PhysTriangleMesh.h"

#include <gtest/gtest.h>

#include <memory>

using namespace phystest;

namespace {

// Owns both bodies and the contact between them. Members are destroyed in reverse order, so the
// contact goes before the bodies it was built from; keep it declared last.
struct Pair
{
    std::unique_ptr<PhysBody> a, b;
    std::unique_ptr<PhysContact> contact;
    Pair(PhysBody* x, PhysBody* y) : a(x), b(y), contact(new PhysContact(x, y)) {}
};

// The two positions are world positions, although they travel in the local fields: AddPoint makes
// them relative to the bodies. With a body at the origin both forms are equal, which is why many
// tests can compare localA with the value they passed in.
PhysContactPoint WorldPoint(const PhysVec3& onA, const PhysVec3& onB, float depth, const PhysVec3& normal = PhysVec3(0, 1, 0))
{
    PhysContactPoint p;
    p.localA = onA;
    p.localB = onB;
    p.depth = depth;
    p.normal = normal;
    return p;
}

TEST(PhysContactTest, ManifoldMergeAppendAndReplace)
{
    Pair pair(MakeSphere(1, PhysVec3(0, 0, 0)), MakeSphere(1, PhysVec3(0, -2, 0)));
    PhysContact& c = *pair.contact;
    // Corners of a 2 by 2 square in the contact plane. They are far enough apart not to merge, so
    // they fill the four slots in this order.
    const PhysVec3 corners[4] = {{-1, 0, -1}, {1, 0, -1}, {1, 0, 1}, {-1, 0, 1}};
    for (const PhysVec3& p : corners)
        c.AddPoint(WorldPoint(p, p, 0.1f));
    ASSERT_EQ(c.m_pointCount, 4);
    // Set by hand as a marker: it shows later whether slot 2 was refreshed in place or overwritten
    // by a new point.
    c.m_points[2].normalImpulse = 5.0f;

    // Within a squared sum of 0.01 of point 2: refreshed, impulse kept.
    c.AddPoint(WorldPoint(PhysVec3(1.05f, 0, 1), PhysVec3(1.05f, 0, 1), 0.2f));
    // The shift of 0.05 is 0.0025 squared, so even with both bodies counted it comes to 0.005,
    // under the limit of 0.01.
    EXPECT_EQ(c.m_pointCount, 4);
    EXPECT_FLOAT_EQ(c.m_points[2].depth, 0.2f);
    EXPECT_FLOAT_EQ(c.m_points[2].localA.X, 1.05f);
    EXPECT_FLOAT_EQ(c.m_points[2].normalImpulse, 5.0f);

    // Inside the square: the area would shrink, the candidate is dropped.
    c.AddPoint(WorldPoint(PhysVec3(0, 0, 0), PhysVec3(0, 0, 0), 0.5f));
    // The candidate sat at the origin, so a slot with zero length would mean that it had been
    // taken in.
    for (int i = 0; i < 4; ++i)
        EXPECT_NE(c.m_points[i].localA.getLengthSQ(), 0.0f);

    // Far outside: it replaces a point and enlarges the area; the deepest
    // point (2, deeper than the candidate) is protected.
    c.AddPoint(WorldPoint(PhysVec3(3, 0, 3), PhysVec3(3, 0, 3), 0.05f));
    // Which corner gives way is left open, so the new point is searched for by its X of 3 and not
    // expected in a fixed slot.
    int found = -1;
    for (int i = 0; i < 4; ++i)
        if (c.m_points[i].localA.X == 3.0f)
            found = i;
    ASSERT_GE(found, 0);
    // A replacing point starts without the impulse of the point it pushed out, while the protected
    // point keeps its 5.
    EXPECT_EQ(c.m_points[found].normalImpulse, 0.0f);
    EXPECT_FLOAT_EQ(c.m_points[2].normalImpulse, 5.0f);
}

TEST(PhysContactTest, RefreshDropsSeparatedOrSlidPoints)
{
    Pair pair(MakeSphere(1, PhysVec3(0, 0, 0)), MakeSphere(1, PhysVec3(0, -2, 0)));
    PhysContact& c = *pair.contact;
    // Points on A and B coincide (depth 0 along the normal).
    c.AddPoint(WorldPoint(PhysVec3(0, -1, 0), PhysVec3(0, -1, 0), 0.0f));
    c.AddPoint(WorldPoint(PhysVec3(0.5f, -1, 0), PhysVec3(0.5f, -1, 0), 0.0f));
    // Marks the second point, so that it can be recognised after it has moved to another slot.
    c.m_points[1].normalImpulse = 3.0f;
    // moveA is how far A travels between adding the points and refreshing them. The cases bracket
    // two limits: separation along the normal is cut off between 0.0005 and 0.002, sliding across
    // it between 0.03 and 0.035. Moving deeper along the normal drops nothing, even at 0.2.
    struct Case { const char* name; PhysVec3 moveA; int kept; };
    const Case cases[] = {
        {"unchanged", {0, 0, 0}, 2},
        {"pressed deeper", {0, -0.2f, 0}, 2},
        {"lifted by 0.0005", {0, 0.0005f, 0}, 2},
        {"lifted by 0.002", {0, 0.002f, 0}, 0},
        {"slid by 0.03", {0.03f, 0, 0}, 2},
        {"slid by 0.035", {0.035f, 0, 0}, 0},
    };
    for (const Case& cs : cases)
    {
        SCOPED_TRACE(cs.name);
        // A starts at minus moveA and is put at the origin after the points are added. Its stored
        // local points travel with it, so they end up exactly moveA away from their partners on B.
        Pair p(MakeSphere(1, -cs.moveA), MakeSphere(1, PhysVec3(0, -2, 0)));
        p.contact->AddPoint(WorldPoint(PhysVec3(0, -1, 0), PhysVec3(0, -1, 0), 0.0f));
        p.contact->AddPoint(WorldPoint(PhysVec3(0.5f, -1, 0), PhysVec3(0.5f, -1, 0), 0.0f));
        p.a->m_position = PhysVec3(0, 0, 0);
        p.contact->UpdatePoints();
        EXPECT_EQ(p.contact->m_pointCount, cs.kept);
        // The previous count is taken before points are dropped, so it is 2 even where none
        // survive.
        EXPECT_EQ(p.contact->m_prevPointCount, 2);
    }
    // Dropping point 0 moves the last point into its slot.
    pair.a->m_position = PhysVec3(0, 0, 0);
    // Raises A's point from -1 to -0.9, a gap of 0.1 to its partner on B, far beyond the
    // separation limit.
    c.m_points[0].localA = PhysVec3(0, -0.9f, 0); // separated
    c.UpdatePoints();
    ASSERT_EQ(c.m_pointCount, 1);
    // X of 0.5 and the impulse of 3 identify the former point 1, moved as a whole with its solver
    // state.
    EXPECT_FLOAT_EQ(c.m_points[0].localA.X, 0.5f);
    EXPECT_FLOAT_EQ(c.m_points[0].normalImpulse, 3.0f);
    c.Clear();
    EXPECT_EQ(c.m_pointCount, 0);
    // Clear also saves the count it found, here the one point left by the refresh.
    EXPECT_EQ(c.m_prevPointCount, 1);
}

// A dynamic sphere A resting on a static body B, one contact point below A.
struct SolverCase
{
    const char* name;
    // Written into the whole material table, so it holds whichever materials the two shapes use.
    float restitution;
    float depth;
    float approach; // downward speed of A
    // Vertical speed of A after all the passes, positive when it is pushed away from B.
    float expectedVy;
};

TEST(PhysContactTest, SolverNormalResponse)
{
    WorldScope world;
    const SolverCase cases[] = {
        {"no bias within the slop", 0.0f, 0.08f, 0.0f, 0.0f},
        {"shallow contact is not pulled in", 0.0f, 0.02f, 0.0f, 0.0f},
        {"approach removed", 0.0f, 0.08f, 2.0f, 0.0f},
        // With restitution 1 the approach speed stays; only the bias acts.
        {"restitution 1 keeps the approach", 1.0f, 0.08f, 2.0f, -2.0f},
        // Deeper than the slop: pushed out with (depth - 0.08) * 10.
        {"bias push", 0.0f, 0.18f, 0.0f, 1.0f},
    };
    for (const SolverCase& cs : cases)
    {
        SCOPED_TRACE(cs.name);
        for (unsigned i = 0; i < 5; ++i)
            for (unsigned j = 0; j < 5; ++j)
                world->m_materials[i][j].restitution = cs.restitution;
        Pair p(MakeSphere(1, PhysVec3(0, 0, 0)), new PhysBody);
        p.b->AddShape(new PhysBoxShape(10, 1, 10));
        p.b->SetStatic();
        p.a->SetLinearVelocity(PhysVec3(0, -cs.approach, 0));
        p.a->SetInvMass(1.0f);
        p.contact->AddPoint(WorldPoint(PhysVec3(0, -1, 0), PhysVec3(0, -1, 0), cs.depth));
        // Setup prepares the points for the solver, so it has to come after AddPoint and before
        // the first Solve.
        p.contact->Setup();
        // Repeated passes must settle and not add up. In the bias case (0.18 - 0.08) * 10 gives
        // 1.0, and the speed is still 1.0 after four passes.
        for (int pass = 0; pass < 4; ++pass)
            p.contact->Solve();
        EXPECT_NEAR(p.a->m_linearVelocity.Y, cs.expectedVy, 1e-4f);
        // A contact may push the bodies apart but must not pull them together, so the accumulated
        // impulse stays at zero or above.
        EXPECT_GE(p.contact->m_points[0].normalImpulse, 0.0f);
        if (cs.restitution == 1.0f)
        {
            // A moves straight along the normal, so there is no sideways motion for friction to
            // act on.
            EXPECT_EQ(p.contact->m_points[0].tangentImpulse, 0.0f);
        }
    }
}

TEST(PhysContactTest, SolverSharesTheChangeBetweenPoints)
{
    WorldScope world;
    // One and four points must give the same result, which shows that the response does not grow
    // with the size of the manifold.
    for (int points : {1, 4})
    {
        Pair p(MakeSphere(1, PhysVec3(0, 0, 0)), new PhysBody);
        p.b->AddShape(new PhysBoxShape(10, 1, 10));
        p.b->SetStatic();
        p.a->SetInvMass(1.0f);
        p.a->m_invInertiaWorld = physmath::Zero(); // keep the rotation out of it
        p.a->SetLinearVelocity(PhysVec3(0, -1, 0));
        for (int i = 0; i < points; ++i)
        {
            // Gives the centre and three places 0.5 away from it, well beyond the merge distance,
            // so each call adds a separate point.
            const PhysVec3 at(i == 1 ? 0.5f : (i == 3 ? -0.5f : 0.0f), -1, i == 2 ? 0.5f : 0.0f);
            // A depth of 0.08 is just the slop, so no bias is mixed into the result.
            p.contact->AddPoint(WorldPoint(at, at, 0.08f));
        }
        ASSERT_EQ(p.contact->m_pointCount, points);
        p.contact->Setup();
        // A single pass is enough. With four points each asks for a change of 1, the sum of 4 is
        // divided by 4, and the speed goes from -1 to 0. Without the division A would leave at +3.
        p.contact->Solve();
        // Every point removes the whole approach against the same start
        // velocities; the sum is divided by the point count.
        EXPECT_NEAR(p.a->m_linearVelocity.Y, 0.0f, 1e-4f) << points;
    }
}

TEST(PhysContactTest, DrivenCarsPushHarder)
{
    WorldScope world;
    // The scale multiplies the bias push and depends on the flags of both bodies. A driven car
    // pushes 10 times harder by default and 30 times against a traffic car. Against another car
    // the factor is 2, unless the driven one is the player's, which brings it back to 10.
    struct Case { u16 flagsA, flagsB; float scale; };
    const Case cases[] = {
        {0, 0, 1.0f},
        {PHYS_ENTITY_DRIVEN | PHYS_ENTITY_CAR, 0, 10.0f},
        {PHYS_ENTITY_DRIVEN | PHYS_ENTITY_CAR, PHYS_ENTITY_CAR | PHYS_ENTITY_TRAFFIC_CAR, 30.0f},
        {PHYS_ENTITY_DRIVEN | PHYS_ENTITY_CAR | PHYS_ENTITY_PLAYER_CAR, PHYS_ENTITY_CAR, 10.0f},
        {PHYS_ENTITY_DRIVEN | PHYS_ENTITY_CAR, PHYS_ENTITY_CAR, 2.0f},
    };
    for (const Case& cs : cases)
    {
        // B is dynamic and pushed down out of A (static-like when driven).
        Pair p(new PhysBody, MakeSphere(1, PhysVec3(0, -2, 0)));
        p.a->AddShape(new PhysSphereShape(1));
        // Plain assignment, so A has exactly the flags of the case, whereas B below keeps the
        // flags it already had and gains the extra ones.
        p.a->m_flags = cs.flagsA;
        if (!cs.flagsA)
            p.a->SetStatic();
        p.b->m_flags |= cs.flagsB;
        p.b->m_invInertiaWorld = physmath::Zero();
        // The depth is 0.01 past the slop, so the unscaled push is 0.01 * 10 = 0.1. With a scale
        // of 30 B leaves at -3.
        p.contact->AddPoint(WorldPoint(PhysVec3(0, -1, 0), PhysVec3(0, 1, 0), 0.09f));
        p.contact->Setup();
        p.contact->Solve();
        EXPECT_NEAR(p.b->m_linearVelocity.Y, -0.01f * 10.0f * cs.scale, 1e-3f) << cs.flagsA << "/" << cs.flagsB;
        // A non-dynamic entity gets zero velocities written.
        EXPECT_EQ(p.a->m_linearVelocity.getLengthSQ(), 0.0f);
    }
}

// ---- Narrow phase ----

struct NarrowFixture : ::testing::Test
{
    WorldScope world;
    // Collects the contacts that BodyVsBody reports; the tests that call a shape pair function
    // directly do not use it.
    PhysIsland island;
};

TEST_F(NarrowFixture, SphereSphere)
{
    // Two spheres of radius 0.5 reach 0.55 each, so they touch below a distance of 1.1. At 1.05
    // the depth is 0.05, and at 1.2 there is nothing. With equal centres there is no direction to
    // take, so the normal falls back to straight up and the depth is the full 1.1.
    struct Case { float distance; bool touch; float depth; PhysVec3 normal; };
    const Case cases[] = {
        {1.05f, true, 0.05f, {1, 0, 0}},
        {1.2f, false, 0, {}},
        {0.0f, true, 1.1f, {0, 1, 0}},
    };
    for (const Case& cs : cases)
    {
        Pair p(MakeSphere(0.5f, PhysVec3(cs.distance, 0, 0)), MakeSphere(0.5f, PhysVec3(0, 0, 0)));
        EXPECT_EQ(SphereVsSphere(*p.contact), cs.touch ? 1 : 0);
        ASSERT_EQ(p.contact->m_pointCount, cs.touch ? 1 : 0);
        if (!cs.touch)
            continue;
        const PhysContactPoint& pt = p.contact->m_points[0];
        EXPECT_NEAR(pt.depth, cs.depth, 1e-5f);
        ExpectVec(pt.normal, cs.normal);
        // The points below are laid out along X, which does not fit the upward fallback normal of
        // equal centres.
        if (cs.distance > 0)
        {
            // pointA 0.55 from A's centre towards B, pointB 0.55 from B's.
            ExpectVec(pt.localA, PhysVec3(-0.55f, 0, 0));
            ExpectVec(pt.localB, PhysVec3(0.55f, 0, 0));
        }
    }
}

TEST_F(NarrowFixture, SphereBoxAndTheSwapConvention)
{
    auto makeBox = [] {
        PhysBody* box = new PhysBody;
        box->AddShape(new PhysBoxShape(2, 2, 2));
        box->SetStatic();
        return box;
    };
    {
        // The sphere reaches 0.55 down from its centre and the box 1.05 up, 1.6 together, so a
        // centre at 1.55 leaves a depth of 0.05.
        Pair p(MakeSphere(0.5f, PhysVec3(0, 1.55f, 0)), makeBox());
        ASSERT_EQ(SphereVsBox(*p.contact), 1);
        const PhysContactPoint& pt = p.contact->m_points[0];
        ExpectVec(pt.normal, PhysVec3(0, 1, 0)); // towards the sphere (A)
        EXPECT_NEAR(pt.depth, 0.05f, 1e-5f);
        ExpectVec(pt.localA, PhysVec3(0, -0.55f, 0)); // the sphere's point
    }
    {
        // Same geometry with the bodies exchanged: the normal turns round and localA now belongs
        // to the box, because both follow the order in the contact and not the kind of shape.
        Pair p(makeBox(), MakeSphere(0.5f, PhysVec3(0, 1.55f, 0)));
        ASSERT_EQ(BoxVsSphere(*p.contact), 1);
        const PhysContactPoint& pt = p.contact->m_points[0];
        ExpectVec(pt.normal, PhysVec3(0, -1, 0)); // towards the box (A)
        ExpectVec(pt.localA, PhysVec3(0, 1.05f, 0)); // the box's point
        ExpectVec(pt.localB, PhysVec3(0, -0.55f, 0));
    }
    {
        // Centre inside the box: horizontal normal from the box centre, depth 2R.
        Pair p(MakeSphere(0.5f, PhysVec3(0.3f, 0.2f, 0)), makeBox());
        // The offset (0.3, 0.2, 0) loses its height and becomes (1, 0, 0) at unit length. R is
        // 0.6, the radius plus 0.05 for each body, which gives 1.2.
        ASSERT_EQ(SphereVsBox(*p.contact), 1);
        ExpectVec(p.contact->m_points[0].normal, PhysVec3(1, 0, 0));
        EXPECT_NEAR(p.contact->m_points[0].depth, 1.2f, 1e-5f);
    }
    {
        // Just past the reach of 1.6, so this is the nearest miss to the first case.
        Pair p(MakeSphere(0.5f, PhysVec3(0, 1.61f, 0)), makeBox());
        EXPECT_EQ(SphereVsBox(*p.contact), 0);
    }
}

TEST_F(NarrowFixture, SphereTrianglePlaneTest)
{
    // The corners are ordered so that the face normal points up. The test is one-sided: a centre
    // in the plane or below it gives no contact.
    PhysTriangle triangle(PhysVec3(-1, 0, -1), PhysVec3(0, 0, 1), PhysVec3(1, 0, -1));
    struct Case { PhysVec3 centre; int touch; float depth; };
    const Case cases[] = {
        {{0, 0.5f, 0}, 1, 0.1f},
        {{0, -0.5f, 0}, 0, 0},
        {{0, 0.61f, 0}, 0, 0},
        {{0, 0.0f, 0}, 0, 0},
        {{5, 0.3f, 5}, 1, 0.3f}, // beyond the edges: only the plane is tested
    };
    for (const Case& cs : cases)
    {
        Pair p(MakeSphere(0.5f, cs.centre), new PhysBody);
        p.b->AddShape(new PhysSphereShape(1));
        // The triangle and the transforms are handed over directly, so the centre is passed here
        // as well as given to body A. Depth is 0.6 minus the height over the plane, for example
        // 0.6 - 0.5 = 0.1.
        EXPECT_EQ(CollideSphereTriangle(p.a->GetShape(), &triangle, physmath::Identity(), cs.centre, physmath::Identity(),
                                        PhysVec3(0, 0, 0), *p.contact, false),
                  cs.touch);
        if (cs.touch)
        {
            EXPECT_NEAR(p.contact->m_points[0].depth, cs.depth, 1e-5f);
            ExpectVec(p.contact->m_points[0].normal, PhysVec3(0, 1, 0));
        }
    }
    // A degenerate triangle gives nothing.
    PhysTriangle flat(PhysVec3(0, 0, 0), PhysVec3(1, 0, 0), PhysVec3(2, 0, 0));
    Pair p(MakeSphere(0.5f, PhysVec3(0, 0.3f, 0)), MakeSphere(1, PhysVec3(0, 0, 0)));
    EXPECT_EQ(CollideSphereTriangle(p.a->GetShape(), &flat, physmath::Identity(), PhysVec3(0, 0.3f, 0), physmath::Identity(),
                                    PhysVec3(0, 0, 0), *p.contact, false),
              0);
}

TEST_F(NarrowFixture, OnlySpherePairsMakePoints)
{
    TestMesh floor = GridFloor(2, 5.0f);
    TestNode node;
    auto makeMesh = [&] {
        PhysBody* body = new PhysBody;
        auto* mesh = new PhysTriangleMesh;
        mesh->LoadFromMesh(&floor, &node);
        body->SetStatic();
        body->AddShape(mesh);
        return body;
    };
    auto makeBox = [](const PhysVec3& at) {
        PhysBody* box = new PhysBody;
        box->AddShape(new PhysBoxShape(1, 1, 1));
        box->SetInvMass(1);
        box->SetPosition(at);
        return box;
    };
    {
        // The boxes clearly overlap, so the zero comes from the pair of shapes and not from the
        // distance.
        Pair p(makeBox(PhysVec3(0, 0, 0)), makeBox(PhysVec3(0.5f, 0, 0)));
        EXPECT_EQ(BoxVsBox(*p.contact), 0);
    }
    {
        Pair p(makeBox(PhysVec3(0, 0.4f, 0)), makeMesh());
        EXPECT_EQ(BoxVsTriangleMesh(*p.contact), 0);
        EXPECT_EQ(p.contact->m_pointCount, 0);
    }
    {
        Pair p(makeMesh(), makeMesh());
        EXPECT_EQ(TriangleMeshVsTriangleMesh(*p.contact), 0);
    }
    {
        // A sphere on the mesh: every overlapping leaf is a candidate.
        Pair p(MakeSphere(0.5f, PhysVec3(0.2f, 0.5f, 0.3f)), makeMesh());
        EXPECT_EQ(SphereVsTriangleMesh(*p.contact), 1);
        // Neighbouring triangles can report the sphere too, since only their plane is tested, so
        // the exact count is left open.
        EXPECT_GE(p.contact->m_pointCount, 1);
        ExpectVec(p.contact->m_points[0].normal, PhysVec3(0, 1, 0));
        EXPECT_NEAR(p.contact->m_points[0].depth, 0.1f, 1e-5f);
    }
    {
        Pair p(makeMesh(), MakeSphere(0.5f, PhysVec3(0.2f, 0.5f, 0.3f)));
        EXPECT_EQ(TriangleMeshVsSphere(*p.contact), 1);
        ExpectVec(p.contact->m_points[0].normal, PhysVec3(0, -1, 0)); // towards the mesh (A)
    }
    {
        // A compound of spheres against the mesh and a box.
        PhysBody* body = new PhysBody;
        auto* compound = new PhysCompoundShape;
        compound->AddChildShape(new PhysSphereShape(0.5f), PhysVec3(-1, 0, 0), physmath::Identity());
        compound->AddChildShape(new PhysSphereShape(0.5f), PhysVec3(1, 0, 0), physmath::Identity());
        // Sits high above the floor and adds no point; the two points come from the spheres, whose
        // centres at 0.55 are within the reach of 0.6.
        compound->AddChildShape(new PhysBoxShape(1, 1, 1), PhysVec3(0, 3, 0), physmath::Identity());
        body->AddShape(compound);
        body->SetInvMass(1);
        body->SetPosition(PhysVec3(0, 0.55f, 0));
        Pair p(body, makeMesh());
        // The result only says whether there was a touch. The number of points is in the contact,
        // here 2.
        EXPECT_EQ(CompoundShapeVsTriangleMesh(*p.contact), 1);
        EXPECT_EQ(p.contact->m_pointCount, 2);
        // Here only to own the box. The contact under test is c, which is declared last and so is
        // destroyed before both bodies. The box bottom at 1.0 is 0.45 above the centre of the left
        // sphere, while the right sphere is too far away.
        Pair q(makeBox(PhysVec3(-1, 1.5f, 0)), nullptr);
        q.b.reset();
        PhysContact c(p.a.get(), q.a.get());
        EXPECT_EQ(CompoundShapeVsBox(c), 1);
        ASSERT_EQ(c.m_pointCount, 1);
        EXPECT_LT(c.m_points[0].normal.Y, -0.5f); // from the box towards the compound
    }
    {
        // A mesh without a root (no triangles) produces nothing.
        TestMesh none;
        PhysBody* body = new PhysBody;
        auto* mesh = new PhysTriangleMesh;
        mesh->LoadFromMesh(&none, &node);
        body->SetStatic();
        body->AddShape(mesh);
        Pair p(MakeSphere(0.5f, PhysVec3(0, 0.3f, 0)), body);
        EXPECT_EQ(SphereVsTriangleMesh(*p.contact), 0);
    }
}

TEST_F(NarrowFixture, CompoundAgainstCompoundCullsChildren)
{
    auto makeCompound = [](const PhysVec3& at) {
        PhysBody* body = new PhysBody;
        auto* compound = new PhysCompoundShape;
        for (int i = 0; i < 16; ++i)
            compound->AddChildShape(new PhysSphereShape(0.4f), PhysVec3((float)i, 0, 0), physmath::Identity());
        body->AddShape(compound);
        body->SetInvMass(1);
        body->SetPosition(at);
        return body;
    };
    Pair p(makeCompound(PhysVec3(15.8f, 0, 0)), makeCompound(PhysVec3(0, 0, 0)));
    EXPECT_EQ(CompoundShapeVsCompoundShape(*p.contact), 1);
    // Only child 0 of A and child 15 of B overlap.
    ASSERT_EQ(p.contact->m_pointCount, 1);
    ExpectVec(p.contact->m_points[0].normal, PhysVec3(1, 0, 0));
}

TEST_F(NarrowFixture, BodyVsBodyListsAndCallsBack)
{
    // Static so that the lambda can count without capturing anything. They are reset below because
    // static values survive a repeated run of the test.
    static int calls;
    static int firstTouches;
    calls = 0;
    firstTouches = 0;
    PhysCollisionCallback callback = [](PhysEntity*, PhysEntity*, PhysContact* c) {
        ++calls;
        // A previous count of zero marks the first touch, so the second BodyVsBody call no longer
        // counts here.
        if (c->m_prevPointCount == 0)
            ++firstTouches;
        return true;
    };
    Pair p(MakeSphere(0.5f, PhysVec3(0.9f, 0, 0)), MakeSphere(0.5f, PhysVec3(0, 0, 0)));
    p.a->m_collisionCallback = callback;
    p.b->m_collisionCallback = callback;
    EXPECT_TRUE(BodyVsBody(&island, p.contact.get()));
    EXPECT_TRUE(BodyVsBody(&island, p.contact.get()));
    // The same contact is listed once per call, without a check for duplicates. Each call also
    // runs the callbacks of both bodies, which makes 4 in all.
    EXPECT_EQ(island.GetContactCount(), 2);
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(firstTouches, 2);

    // Neither entity dynamic: nothing at all.
    p.a->m_flags |= PHYS_ENTITY_DRIVEN;
    p.b->SetStatic();
    EXPECT_FALSE(BodyVsBody(&island, p.contact.get()));
    EXPECT_EQ(calls, 4);
}

} // namespace
