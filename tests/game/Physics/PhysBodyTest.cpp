#include "PhysTestUtil.h"

#include "Physics/Collisions/PhysBoxShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace phystest;

namespace {

TEST(PhysBodyTest, IntegrationGravityDampingAndCaps)
{
    const float dt = 1.0f / 30.0f;
    std::unique_ptr<PhysBody> body(MakeSphere(0.5f, PhysVec3(0, 10, 0)));
    body->ApplyForces(dt);
    EXPECT_NEAR(body->m_linearVelocity.Y, -9.8f * dt, 1e-6f);
    body->Integrate(dt);
    const float damped = -9.8f * dt * std::pow(0.6f, dt);
    EXPECT_NEAR(body->m_linearVelocity.Y, damped, 1e-6f);
    EXPECT_NEAR(body->m_position.Y, 10.0f + damped * dt, 1e-5f);

    // One second without gravity loses 40 % of the speed.
    body->m_gravity = PhysVec3(0, 0, 0);
    body->SetLinearVelocity(PhysVec3(5, 0, 0));
    for (int i = 0; i < 30; ++i)
    {
        body->ApplyForces(dt);
        body->Integrate(dt);
    }
    EXPECT_NEAR(body->m_linearVelocity.X, 3.0f, 1e-3f);

    // The speed never exceeds the cap after a step; impulses are capped too.
    body->ApplyLinearImpulse(PhysVec3(0, 0, 100));
    EXPECT_NEAR(body->m_linearVelocity.getLength(), 10.0f, 1e-4f);
    body->SetLinearVelocity(PhysVec3(50, 0, 0));
    body->ApplyForces(dt);
    EXPECT_NEAR(body->m_linearVelocity.getLength(), 10.0f, 1e-4f);
    body->SetAngularVelocity(PhysVec3(0, 100, 0));
    body->Integrate(dt);
    EXPECT_LE(body->m_angularVelocity.getLength(), 37.699112f);

    // A static body ignores forces, impulses and integration.
    body->SetStatic();
    body->ApplyLinearImpulse(PhysVec3(0, 5, 0));
    body->ApplyForces(dt);
    body->Integrate(dt);
    EXPECT_EQ(body->m_linearVelocity.getLengthSQ(), 0.0f);
}

TEST(PhysBodyTest, RotationFollowsTheAngularVelocity)
{
    // The body turns about the world axis of w by |w| dt, in the sense in
    // which the solver moves a point: v = w x r.
    std::unique_ptr<PhysBody> body(MakeSphere(0.5f, PhysVec3(0, 0, 0)));
    body->m_gravity = PhysVec3(0, 0, 0);
    body->m_angularDamping = 0.0f;
    const PhysVec3 w(0, 2.0f, 0);
    body->SetAngularVelocity(w);
    const PhysVec3 r(1, 0, 0);
    const float dt = 0.01f;
    body->Integrate(dt);
    const PhysVec3 moved = physmath::Rotate(body->m_rotation, r);
    const PhysVec3 expected = r + w.crossProduct(r) * dt;
    EXPECT_NEAR(moved.X, expected.X, 1e-3f);
    EXPECT_NEAR(moved.Z, expected.Z, 1e-3f);
    EXPECT_TRUE(physmath::IsOrthoNormal(body->m_rotation));
    // The world inertia follows the new rotation.
    std::unique_ptr<PhysBody> box(new PhysBody);
    box->AddShape(new PhysBoxShape(2.f, 4.f, 6.f));
    box->SetInvMass(1.0f);
    box->SetRotation(RotationY(1.5707964f));
    EXPECT_NEAR(box->m_invInertiaWorld[0], box->m_invInertiaLocal[10], 1e-4f);
    EXPECT_NEAR(box->m_invInertiaWorld[10], box->m_invInertiaLocal[0], 1e-4f);
}

TEST(PhysBodyTest, PoseSettersWakeOnlyOnChange)
{
    std::unique_ptr<PhysBody> body(MakeSphere(0.5f, PhysVec3(1, 2, 3)));
    body->m_flags |= PHYS_ENTITY_ASLEEP;
    body->SetPosition(PhysVec3(1.00001f, 2, 3));
    EXPECT_TRUE(body->m_flags & PHYS_ENTITY_ASLEEP);
    body->SetRotation(physmath::Identity());
    EXPECT_TRUE(body->m_flags & PHYS_ENTITY_ASLEEP);
    body->SetPosition(PhysVec3(1, 3, 3));
    EXPECT_FALSE(body->m_flags & PHYS_ENTITY_ASLEEP);
    EXPECT_NEAR(body->m_aabb.MinEdge.Y, 2.45f, 1e-5f);

    body->m_flags |= PHYS_ENTITY_ASLEEP;
    body->SetPositionAndRotation(PhysVec3(1, 3, 3), RotationY(0.3f));
    EXPECT_FALSE(body->m_flags & PHYS_ENTITY_ASLEEP);

    body->SetInvMass(0.0f);
    EXPECT_TRUE(body->m_flags & PHYS_ENTITY_STATIC);
    EXPECT_FALSE(body->IsDynamic());
    EXPECT_EQ(body->m_invInertiaWorld[0], 0.0f);

    // A mesh shape marks the pose unset: 1e9 everywhere on the diagonal, so
    // that the next pose setter always counts as a change.
    PhysBody mesh;
    mesh.SetMeshShape(new PhysBoxShape(PhysVec3(1, 1, 1)));
    for (int i : {0, 5, 10, 15})
        EXPECT_EQ(mesh.m_rotation[i], 1e9f) << i;
    EXPECT_EQ(mesh.m_position, PhysVec3(1e9f, 1e9f, 1e9f));
    mesh.m_flags |= PHYS_ENTITY_ASLEEP;
    mesh.SetPositionAndRotation(PhysVec3(1e9f, 1e9f, 1e9f), physmath::Identity());
    EXPECT_FALSE(mesh.m_flags & PHYS_ENTITY_ASLEEP);
}

TEST(PhysBodyTest, SleepsAfterTheFifthStillTest)
{
    const float dt = 1.0f / 30.0f;
    std::unique_ptr<PhysBody> body(MakeSphere(0.5f, PhysVec3(0, 0, 0)));
    int asleepAt = -1;
    for (int step = 1; step <= 40 && asleepAt < 0; ++step)
    {
        body->UpdateSleep(dt);
        if (body->m_flags & PHYS_ENTITY_ASLEEP)
            asleepAt = step;
    }
    // Tests run on steps 1, 5, 9, ...: the first fails (no reference yet),
    // the next five pass.
    EXPECT_EQ(asleepAt, 21);

    // A drift beyond 0.03 (per thirtieth of a second) restarts the count.
    body->WakeUp();
    for (int step = 0; step < 8; ++step)
        body->UpdateSleep(dt);
    EXPECT_EQ((int)body->m_stillCount, 2);
    body->m_position = PhysVec3(0.05f, 0, 0);
    for (int step = 0; step < 4; ++step)
        body->UpdateSleep(dt);
    EXPECT_EQ((int)body->m_stillCount, 0);
    EXPECT_EQ(body->m_savedPosition.X, 0.05f);
    body->m_position = PhysVec3(0.075f, 0, 0); // 0.025 from the reference: still
    for (int step = 0; step < 4; ++step)
        body->UpdateSleep(dt);
    EXPECT_EQ((int)body->m_stillCount, 1);

    // Static and inactive bodies are asleep, driven ones never.
    struct Case { u16 flag; bool asleep; };
    for (const Case c : {Case{PHYS_ENTITY_STATIC, true}, Case{PHYS_ENTITY_INACTIVE, true}, Case{PHYS_ENTITY_DRIVEN, false}})
    {
        PhysBody b;
        b.m_flags = c.flag | (c.asleep ? 0 : PHYS_ENTITY_ASLEEP);
        b.m_sleepIslandSize = 3;
        b.UpdateSleep(dt);
        EXPECT_EQ((b.m_flags & PHYS_ENTITY_ASLEEP) != 0, c.asleep);
        EXPECT_EQ(b.m_sleepIslandSize, 0);
    }
}

TEST(PhysBodyTest, FrozenWithItsIsland)
{
    PhysBody body;
    body.AddShape(new PhysSphereShape(1));
    body.m_flags |= PHYS_ENTITY_ASLEEP;
    body.SetLinearVelocity(PhysVec3(1, 0, 0));
    body.SetIslandAsleep(3);
    EXPECT_EQ(body.m_sleepIslandSize, 3);
    EXPECT_EQ(body.m_linearVelocity.getLengthSQ(), 0.0f);
    body.SetIslandAsleep(3);
    EXPECT_TRUE(body.m_flags & PHYS_ENTITY_ASLEEP);
    body.SetIslandAsleep(4);
    EXPECT_FALSE(body.m_flags & PHYS_ENTITY_ASLEEP);
    EXPECT_EQ(body.m_sleepIslandSize, 0);

    // A frozen body whose island was stepped again restarts.
    body.m_flags |= PHYS_ENTITY_ASLEEP;
    body.SetIslandAsleep(2);
    body.UpdateSleep(1.0f / 30.0f);
    EXPECT_FALSE(body.m_flags & PHYS_ENTITY_ASLEEP);
    EXPECT_EQ(body.m_sleepIslandSize, 0);
}

TEST(PhysBodyTest, RayCastThroughTheBody)
{
    std::unique_ptr<PhysBody> body(new PhysBody);
    body->AddShape(new PhysBoxShape(2.f, 2.f, 2.f));
    body->SetPosition(PhysVec3(0, 0, 5));
    PhysRayHit hit;
    hit.Reset();
    hit.distance = 1e37f;
    ASSERT_TRUE(body->RayCast(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 100.0f, hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_EQ(hit.entity, body.get());
    // Not nearer than the hit already held, or beyond the maximum distance.
    EXPECT_FALSE(body->RayCast(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 100.0f, hit));
    hit.distance = 1e37f;
    EXPECT_FALSE(body->RayCast(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 3.0f, hit));
    // A start inside the box enters at 0.
    hit.distance = 1e37f;
    ASSERT_TRUE(body->RayCast(PhysVec3(0, 0, 5), PhysVec3(0, 0, 1), 3.0f, hit));
    EXPECT_EQ(hit.distance, 0.0f);

    PhysList<PhysRayHit> hits(0, 4);
    EXPECT_TRUE(body->RayCastAll(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 100.0f, hits));
    EXPECT_EQ(hits.GetSize(), 1);
    // No shape: no hit.
    PhysBody empty;
    hit.distance = 1e37f;
    EXPECT_FALSE(empty.RayCast(PhysVec3(0, 0, 0), PhysVec3(0, 0, 1), 100.0f, hit));
}

TEST(PhysBodyTest, DrawMovesTheSceneNode)
{
    TestNode node("crate");
    std::unique_ptr<PhysBody> body(MakeSphere(0.5f, PhysVec3(1, 2, 3)));
    body->m_sceneNode = &node;
    body->Draw();
    EXPECT_EQ(node.renders, 0);
    body->m_flags |= PHYS_ENTITY_SYNC_NODE;
    body->Draw();
    EXPECT_EQ(node.renders, 1);
    EXPECT_EQ(node.updates, 1);
    EXPECT_EQ(node.position.Y, 2.0f);
}

TEST(PhysBodyDeathTest, MisuseStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            PhysBody body;
            PhysMat4 m = physmath::Identity();
            m[0] = 2.0f;
            body.SetRotation(m);
        },
        "IsOrthoNormal\\(rot\\)");
    EXPECT_DEATH(
        {
            PhysBody body;
            body.SetInvMass(1.0f);
        },
        "m_shape");
    EXPECT_DEATH(
        {
            PhysBody body;
            PhysBody floor;
            body.CreateFloorContact(&floor);
            body.CreateFloorContact(&floor);
        },
        "!m_contactFloor");
}

} // namespace
