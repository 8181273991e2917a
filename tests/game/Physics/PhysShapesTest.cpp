/*
 * Checks the collision shapes one at a time, without a physics world: their world boxes, ray hits,
 * inverse inertia tensors and behaviour at their limits. Most tests run a table of cases through
 * the common shape interface, passing position and rotation with each call because the shapes are
 * posed by the caller. The expected numbers depend on a collision margin of 0.05, which enters the
 * boxes and the inertia but not the ray hits. Output structures are often filled with known values
 * first, so that a call which should write nothing can be told from one which does.
 */
#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysBoxShape.h"
#include "Physics/Collisions/PhysCompoundShape.h"
#include "Physics/Collisions/PhysRayHit.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysTriangle.h"
#include "Physics/Collisions/PhysTriangleMesh.h"

#include <gtest/gtest.h>

#include <memory>

using namespace phystest;

namespace {

TEST(PhysShapesTest, WorldBoxesIncludeTheMargin)
{
    struct Case { const char* name; std::shared_ptr<PhysShape> shape; PhysVec3 position; PhysMat4 rotation; PhysVec3 min, max; };
    // Box sizes are full lengths, so 2, 4, 6 gives half extents 1, 2, 3, and the margin makes them
    // 1.05, 2.05, 3.05. A quarter turn about y swaps the x and z extents. The triangle's box
    // ignores the position (5, 5, 5) and the rotation, because its vertices are taken as world
    // coordinates already.
    const Case cases[] = {
        {"box", std::make_shared<PhysBoxShape>(2.f, 4.f, 6.f), {0, 0, 0}, physmath::Identity(), {-1.05f, -2.05f, -3.05f}, {1.05f, 2.05f, 3.05f}},
        {"box turned 90 about y", std::make_shared<PhysBoxShape>(2.f, 4.f, 6.f), {0, 0, 0}, RotationY(1.5707964f), {-3.05f, -2.05f, -1.05f}, {3.05f, 2.05f, 1.05f}},
        {"sphere", std::make_shared<PhysSphereShape>(0.5f), {0, 10, 0}, RotationY(0.7f), {-0.55f, 9.45f, -0.55f}, {0.55f, 10.55f, 0.55f}},
        {"triangle", std::make_shared<PhysTriangle>(PhysVec3(0, 0, 0), PhysVec3(1, 0, 0), PhysVec3(0, 2, 1)), {5, 5, 5}, RotationY(1.0f), {-0.05f, -0.05f, -0.05f}, {1.05f, 2.05f, 1.05f}},
    };
    for (const Case& c : cases)
    {
        PhysBox box;
        c.shape->GetAABB(box, c.position, c.rotation);
        SCOPED_TRACE(c.name);
        ExpectVec(box.MinEdge, c.min);
        ExpectVec(box.MaxEdge, c.max);
    }
}

TEST(PhysShapesTest, RayTests)
{
    PhysBoxShape box(2.f, 2.f, 2.f);
    PhysSphereShape sphere(1.0f);
    struct Case { const char* name; PhysShape* shape; PhysVec3 start, dir; bool hit; float distance; PhysVec3 normal; };
    // Rays meet the bare surface without the margin: from y = 10 the top at y = 1 is 9 away, not
    // 8.95. In the edge tie case the ray enters the x range at 5.657 and the y range at 7.071; the
    // later entry decides, so the hit is at (0, 1, 0) with the y normal. A start inside the box
    // gives distance 0 and a normal against the ray.
    const Case cases[] = {
        {"box from above", &box, {0, 10, 0}, {0, -1, 0}, true, 9.0f, {0, 1, 0}},
        {"box from the side", &box, {-5, 0.2f, 0.3f}, {1, 0, 0}, true, 4.0f, {-1, 0, 0}},
        {"box from inside", &box, {0, 0.5f, 0}, {0, -1, 0}, true, 0.0f, {0, 1, 0}},
        {"box edge tie", &box, {-5, 6, 0}, {0.70710678f, -0.70710678f, 0}, true, 7.0710678f, {0, 1, 0}},
        {"box parallel outside slab", &box, {0, 1.5f, -5}, {0, 0, 1}, false, 0, {}},
        {"box behind", &box, {0, 10, 0}, {0, 1, 0}, false, 0, {}},
        {"sphere from above", &sphere, {0, 10, 0}, {0, -1, 0}, true, 9.0f, {0, 1, 0}},
        {"sphere behind", &sphere, {0, 10, 0}, {0, 1, 0}, false, 0, {}},
        {"sphere missed", &sphere, {3, 10, 0}, {0, -1, 0}, false, 0, {}},
        // A start inside the sphere reports the entry point behind it, at a
        // negative distance.
        {"sphere from inside", &sphere, {0, 0.5f, 0}, {0, -1, 0}, true, -0.5f, {0, 1, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PhysRayHit hit;
        hit.Reset();
        // A recognisable value is put in after Reset, so a miss that wrote to the distance would
        // show.
        hit.distance = -7.0f;
        const bool got = c.shape->RayCast(c.start, c.dir, hit, PhysVec3(0, 0, 0), physmath::Identity());
        EXPECT_EQ(got, c.hit);
        if (!c.hit)
        {
            EXPECT_EQ(hit.distance, -7.0f); // untouched on a miss
            continue;
        }
        EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
        ExpectVec(hit.normal, c.normal);
        // This also holds for a negative distance: from (0, 0.5, 0) going down, -0.5 leads back up
        // to (0, 1, 0), the top of the sphere.
        ExpectVec(hit.point, c.start + c.dir * c.distance);
    }

    // A turned, moved box reports a world point and normal.
    PhysRayHit hit;
    // The ray runs through the box centre at z = 3. A point left in the box's own space would have
    // z = 0, so the z check below shows that it was moved back to the world.
    ASSERT_TRUE(box.RayCast(PhysVec3(10, 0, 3), PhysVec3(-1, 0, 0), hit, PhysVec3(0, 0, 3), RotationY(0.5f)));
    EXPECT_NEAR(hit.normal.getLength(), 1.0f, 1e-4f);
    EXPECT_GT(hit.normal.X, 0.5f);
    EXPECT_NEAR(hit.point.Z, 3.0f, 1e-4f);

    // Compounds and triangles never report ray hits.
    PhysTriangle triangle(PhysVec3(-1, 0, -1), PhysVec3(0, 0, 1), PhysVec3(1, 0, -1));
    // This ray passes through the inside of the triangle at the origin, so the false result comes
    // from the kind of shape and not from a miss.
    EXPECT_FALSE(triangle.RayCast(PhysVec3(0, 1, 0), PhysVec3(0, -1, 0), hit, PhysVec3(0, 0, 0), physmath::Identity()));
}

TEST(PhysShapesTest, InverseInertia)
{
    PhysMat4 tensor;
    PhysBoxShape box(1.9f, 3.9f, 5.9f); // half extents plus margin: 1, 2, 3
    // An inverse mass of 0.5 means a mass of 2. The diagonal holds inverses: x uses 2² + 3² = 13,
    // y uses 1² + 3² = 10 and z uses 1² + 2² = 5.
    box.GetInvInertiaTensor(0.5f, tensor);
    // I = m (b^2 + c^2) / 3 with m = 2.
    EXPECT_NEAR(tensor[0], 1.0f / (2.0f * 13.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(tensor[5], 1.0f / (2.0f * 10.0f / 3.0f), 1e-5f);
    EXPECT_NEAR(tensor[10], 1.0f / (2.0f * 5.0f / 3.0f), 1e-5f);
    EXPECT_EQ(tensor[15], 1.0f);
    EXPECT_EQ(tensor[1], 0.0f);

    PhysSphereShape sphere(0.95f);
    sphere.GetInvInertiaTensor(0.25f, tensor);
    // A solid sphere has I = 0.4 m r². The mass is 1 / 0.25 = 4 and the radius with its margin is
    // 1, so I = 1.6 and the inverse is 0.625.
    EXPECT_NEAR(tensor[0], 1.0f / (0.4f * 4.0f), 1e-5f);
    EXPECT_NEAR(tensor[10], 1.0f / (0.4f * 4.0f), 1e-5f);

    // A compound of one box is treated as a box grown once more by the margin.
    auto* compound = new PhysCompoundShape;
    // The half extent 0.9 becomes 0.95 in the child's box and 1 after the second margin, which
    // gives the same tensor as the single box above.
    compound->AddChildShape(new PhysBoxShape(1.8f, 3.8f, 5.8f), PhysVec3(0, 0, 0), physmath::Identity());
    compound->GetInvInertiaTensor(0.5f, tensor);
    EXPECT_NEAR(tensor[0], 1.0f / (2.0f * 13.0f / 3.0f), 1e-4f);
    delete compound;

    PhysTriangle triangle;
    PhysTriangleMesh mesh;
    PhysCompoundShape empty;
    // An inverse mass of zero or less must clear all 16 elements, the last one included, unlike
    // the valid case where that one is 1. The first call finds the compound's values still in
    // tensor, so the zeros have to be written.
    for (PhysShape* shape : std::initializer_list<PhysShape*>{&box, &sphere, &triangle, &mesh, &empty})
        for (float invMass : {0.0f, -1.0f})
        {
            shape->GetInvInertiaTensor(invMass, tensor);
            for (int i = 0; i < 16; ++i)
                ASSERT_EQ(tensor[i], 0.0f) << "type " << (int)shape->GetType() << " element " << i;
        }
}

TEST(PhysShapesTest, CompoundChildrenAndEmptyCompound)
{
    PhysCompoundShape compound;
    for (int i = 0; i < 16; ++i)
        compound.AddChildShape(new PhysSphereShape(0.5f), PhysVec3((float)i, 0, 0), physmath::Identity());
    // This shape is on the stack, so the full compound must refuse it without keeping the pointer
    // or taking ownership.
    PhysSphereShape extra(1.0f);
    testing::internal::CaptureStdout();
    compound.AddChildShape(&extra, PhysVec3(0, 0, 0), physmath::Identity());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "WARNING: Max children count for compound shape exceeded !!!\n");
    EXPECT_EQ(compound.m_childCount, 16);

    PhysBox box;
    // Half a turn sends the child at x = 15 to -15, and its radius and margin extend the box to
    // -15.55. Child 0 stays at the origin and sets the other end at 0.55.
    compound.GetAABB(box, PhysVec3(0, 1, 0), RotationY(3.14159265f));
    ExpectVec(box.MinEdge, PhysVec3(-15.55f, 0.45f, -0.55f));
    ExpectVec(box.MaxEdge, PhysVec3(0.55f, 1.55f, 0.55f));

    PhysCompoundShape empty;
    empty.GetAABB(box, PhysVec3(0, 0, 0), physmath::Identity());
    // With no children the box stays inverted, its minimum above its maximum.
    EXPECT_GT(box.MinEdge.X, 1e38f);
    EXPECT_LT(box.MaxEdge.X, -1e38f);
    PhysMat4 tensor;
    testing::internal::CaptureStdout();
    // The inverse mass is positive here, so the zero tensor results from the invalid box and not
    // from the mass rule.
    empty.GetInvInertiaTensor(1.0f, tensor);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PHYS: PhysCompoundShape::GetInvInertiaTensor -> Invalid bound !!!\n");
    EXPECT_EQ(tensor[0], 0.0f);
    EXPECT_EQ(tensor[15], 0.0f);
}

TEST(PhysShapesTest, GetAABB2LeavesOtherKindsAlone)
{
    PhysBoxShape box(1, 1, 1);
    PhysSphereShape sphere(1);
    PhysTriangle triangle;
    PhysCompoundShape compound;
    for (PhysShape* shape : std::initializer_list<PhysShape*>{&box, &sphere, &triangle, &compound})
    {
        // The box starts with values that no shape at (9, 9, 9) would produce, so any write by
        // GetAABB2 shows.
        PhysBox aabb(PhysVec3(1, 2, 3), PhysVec3(4, 5, 6));
        shape->GetAABB2(aabb, PhysVec3(9, 9, 9), physmath::Identity());
        ExpectVec(aabb.MinEdge, PhysVec3(1, 2, 3));
        ExpectVec(aabb.MaxEdge, PhysVec3(4, 5, 6));
    }
}

TEST(PhysShapesTest, RayIntersectsBoxSlabs)
{
    const PhysBox box(PhysVec3(-1, -1, -1), PhysVec3(1, 1, 1));
    float t = -1;
    EXPECT_TRUE(RayIntersectsBox(PhysVec3(0, 0, 0), PhysVec3(0, 1, 0), box, t));
    EXPECT_EQ(t, 0.0f);
    EXPECT_TRUE(RayIntersectsBox(PhysVec3(0, 5, 0), PhysVec3(0, -1, 0), box, t));
    EXPECT_FLOAT_EQ(t, 4.0f);
    // The ray has no x movement and starts at x = 2, outside the box's x range, so no distance can
    // bring it in.
    EXPECT_FALSE(RayIntersectsBox(PhysVec3(2, 5, 0), PhysVec3(0, -1, 0), box, t));
    // Touching the box's face counts.
    EXPECT_TRUE(RayIntersectsBox(PhysVec3(1, 5, 0), PhysVec3(0, -1, 0), box, t));
}

} // namespace
