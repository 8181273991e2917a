// 200 spheres falling onto a 10,082-triangle mesh floor, stepped at 1/30 s:
// time per step of the physics engine, and of Bullet 3 on the same scene
// when it is available. Target: ours at most half of Bullet's.
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"

#include <benchmark/benchmark.h>

#include <vector>

#ifdef DRIVON_HAVE_BULLET
#include <btBulletDynamicsCommon.h>
#endif

namespace {

constexpr int kCells = 71;            // 71 x 71 quads: 10,082 triangles
constexpr float kHalf = 35.0f;
constexpr int kSpheres = 200;
constexpr float kRadius = 0.5f;
constexpr float kStep = 1.0f / 30.0f;
constexpr int kStepsPerDrop = 60;     // two seconds: the fall and the landing

struct Scene
{
    std::vector<float> positions;
    std::vector<unsigned char> colours;
    std::vector<unsigned short> indices;
    std::vector<int> bulletIndices;
    std::vector<PhysVec3> starts;

    Scene()
    {
        const float step = 2.0f * kHalf / kCells;
        for (int z = 0; z <= kCells; ++z)
            for (int x = 0; x <= kCells; ++x)
            {
                positions.insert(positions.end(), {-kHalf + x * step, 0.0f, -kHalf + z * step});
                colours.insert(colours.end(), {255, 255, 255, 255});
            }
        for (int z = 0; z < kCells; ++z)
            for (int x = 0; x < kCells; ++x)
            {
                const unsigned short i0 = (unsigned short)(z * (kCells + 1) + x);
                const unsigned short i1 = (unsigned short)(i0 + 1);
                const unsigned short i2 = (unsigned short)(i0 + kCells + 1);
                const unsigned short i3 = (unsigned short)(i2 + 1);
                indices.insert(indices.end(), {i0, i2, i1, i1, i2, i3});
            }
        bulletIndices.assign(indices.begin(), indices.end());
        for (int i = 0; i < kSpheres; ++i)
            starts.emplace_back(-14.0f + (float)(i % 15) * 2.0f, 1.5f + (float)(i % 4) * 0.75f, -14.0f + (float)(i / 15) * 2.0f);
    }
};

const Scene& GetScene()
{
    static const Scene scene;
    return scene;
}

class SceneMesh : public IPhysMesh
{
public:
    u32 GetBufferCount() const override { return 1; }
    bool GetBuffer(u32 index, PhysMeshBuffer& out) const override
    {
        if (index != 0)
            return false;
        const Scene& s = GetScene();
        out.materialName = "asphalt";
        out.positions = reinterpret_cast<const u8*>(s.positions.data());
        out.vertexCount = (u32)(s.positions.size() / 3);
        out.colours = s.colours.data();
        out.colourComponents = 4;
        out.indices = s.indices.data();
        out.indexCount = (u32)s.indices.size();
        return true;
    }
};

class SceneNode : public IPhysSceneNode
{
public:
    const char* GetName() const override { return "Collision_Floor"; }
    const char* GetExtraText() const override { return nullptr; }
    void SetPosition(const PhysVec3&) override {}
    void SetRotation(const PhysQuat&) override {}
    void UpdateAbsolutePosition() override {}
    void Render() override {}
};

void BM_PhysWorldStep(benchmark::State& state)
{
    SceneMesh mesh;
    SceneNode node;
    PhysWorld::CreateInstance();
    PhysWorld* world = PhysWorld::GetInstance();
    world->SetFloorCollision(&mesh, &node);
    world->ResetFloorPose();      // leaves and pairs
    world->UpdateFloorTransform(); // merging
    std::vector<PhysBody*> bodies;
    for (const PhysVec3& start : GetScene().starts)
    {
        PhysBody* body = new PhysBody;
        body->AddShape(new PhysSphereShape(kRadius));
        body->SetInvMass(1.0f);
        body->SetPosition(start);
        world->AddBody(body);
        bodies.push_back(body);
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            bodies[i]->SetPosition(GetScene().starts[i]);
            bodies[i]->SetLinearVelocity(PhysVec3(0, 0, 0));
            bodies[i]->SetAngularVelocity(PhysVec3(0, 0, 0));
            bodies[i]->WakeUp();
        }
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerDrop; ++step)
            world->Step(kStep);
    }
    benchmark::DoNotOptimize(bodies[0]->m_position.Y);
    state.counters["per_step"] = benchmark::Counter(kStepsPerDrop, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    PhysWorld::DestroyInstance();
}
BENCHMARK(BM_PhysWorldStep)->Unit(benchmark::kMillisecond);

#ifdef DRIVON_HAVE_BULLET
void BM_BulletStep(benchmark::State& state)
{
    const Scene& scene = GetScene();
    btTriangleIndexVertexArray triangles((int)(scene.bulletIndices.size() / 3), const_cast<int*>(scene.bulletIndices.data()),
                                         3 * sizeof(int), (int)(scene.positions.size() / 3),
                                         const_cast<btScalar*>(scene.positions.data()), 3 * sizeof(float));
    btBvhTriangleMeshShape floorShape(&triangles, true);
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher(&configuration);
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world(&dispatcher, &broadphase, &solver, &configuration);
    world.setGravity(btVector3(0, -9.8f, 0));

    btDefaultMotionState floorMotion;
    btRigidBody floor(btRigidBody::btRigidBodyConstructionInfo(0, &floorMotion, &floorShape));
    world.addRigidBody(&floor);

    btSphereShape sphere(kRadius);
    btVector3 inertia;
    sphere.calculateLocalInertia(1.0f, inertia);
    std::vector<btDefaultMotionState*> motions;
    std::vector<btRigidBody*> bodies;
    for (const PhysVec3& start : scene.starts)
    {
        btTransform transform;
        transform.setIdentity();
        transform.setOrigin(btVector3(start.X, start.Y, start.Z));
        motions.push_back(new btDefaultMotionState(transform));
        btRigidBody::btRigidBodyConstructionInfo info(1.0f, motions.back(), &sphere, inertia);
        info.m_linearDamping = 0.4f;
        info.m_angularDamping = 0.4f;
        info.m_friction = 0.8f;
        bodies.push_back(new btRigidBody(info));
        world.addRigidBody(bodies.back());
    }
    for (auto _ : state)
    {
        state.PauseTiming();
        for (size_t i = 0; i < bodies.size(); ++i)
        {
            btTransform transform;
            transform.setIdentity();
            transform.setOrigin(btVector3(scene.starts[i].X, scene.starts[i].Y, scene.starts[i].Z));
            bodies[i]->setWorldTransform(transform);
            bodies[i]->getMotionState()->setWorldTransform(transform);
            bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
            bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
            bodies[i]->clearForces();
            bodies[i]->activate(true);
        }
        state.ResumeTiming();
        for (int step = 0; step < kStepsPerDrop; ++step)
            world.stepSimulation(kStep, 0);
    }
    benchmark::DoNotOptimize(bodies[0]->getWorldTransform().getOrigin().y());
    state.counters["per_step"] = benchmark::Counter(kStepsPerDrop, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    for (size_t i = 0; i < bodies.size(); ++i)
    {
        world.removeRigidBody(bodies[i]);
        delete bodies[i];
        delete motions[i];
    }
    world.removeRigidBody(&floor);
}
BENCHMARK(BM_BulletStep)->Unit(benchmark::kMillisecond);
#endif

} // namespace

BENCHMARK_MAIN();
