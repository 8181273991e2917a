// 200 spheres packed in a block (each touching its neighbours) fall onto a
// 10,082-triangle mesh floor and pile up, stepped at 1/30 s. Both engines do
// the same work: sleeping is off in both, Bullet solves with the same four
// iterations as ours, the same gravity and damping. The falling phase (the
// block in the air, every sphere in contact with others) and the resting
// phase (the settled pile on the floor) are timed apart, ours and Bullet's in
// the same run, with the ratio as a counter. Target: ours at most half of
// Bullet's time per step in each phase.
#include "Physics/Collisions/PhysBody.h"
#include "Physics/Collisions/PhysSceneInterfaces.h"
#include "Physics/Collisions/PhysSphereShape.h"
#include "Physics/Collisions/PhysWorld.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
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
constexpr int kSolverIterations = 4;  // our solver's fixed pass count
constexpr int kLayer = 5;             // 5 x 5 spheres a layer, 8 layers
constexpr float kDropHeight = 2.0f;   // of the block's bottom above resting
constexpr int kFallingSteps = 15;     // 0.5 s: the block is still in the air
constexpr int kSettleSteps = 180;     // 6 s from the drop: the pile rests
constexpr int kRestingSteps = 30;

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
        // Layers of 5 x 5 touching spheres; every other layer sits in the
        // pockets of the one below (offset by a radius, centres r * sqrt(2)
        // higher), so each sphere touches its neighbours and those below, and
        // the block spreads into a pile when it lands.
        const float d = 2.0f * kRadius;
        const float rise = kRadius * 1.41421356f;
        for (int i = 0; i < kSpheres; ++i)
        {
            const int layer = i / (kLayer * kLayer), x = i % kLayer, z = (i / kLayer) % kLayer;
            const float offset = (layer & 1) ? kRadius : 0.0f;
            starts.emplace_back(x * d + offset, kRadius + kDropHeight + layer * rise, z * d + offset);
        }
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

// Our engine on the scene; every body keeps awake (no sleeping).
class OurScene
{
public:
    OurScene()
    {
        PhysWorld::CreateInstance();
        m_world = PhysWorld::GetInstance();
        m_world->SetFloorCollision(&m_mesh, &m_node);
        m_world->ResetFloorPose();      // leaves and pairs
        m_world->UpdateFloorTransform(); // merging
        for (size_t i = 0; i < GetScene().starts.size(); ++i)
        {
            PhysBody* body = new PhysBody;
            body->AddShape(new PhysSphereShape(kRadius));
            body->SetInvMass(1.0f);
            // Never still enough to sleep.
            body->m_sleepLinear = -1.0f;
            body->m_sleepAngular = -1.0f;
            m_world->AddBody(body);
            m_bodies.push_back(body);
        }
        Reset();
    }
    ~OurScene() { PhysWorld::DestroyInstance(); }

    void Reset()
    {
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            m_bodies[i]->SetPosition(GetScene().starts[i]);
            m_bodies[i]->SetLinearVelocity(PhysVec3(0, 0, 0));
            m_bodies[i]->SetAngularVelocity(PhysVec3(0, 0, 0));
            m_bodies[i]->WakeUp();
        }
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            m_world->Step(kStep);
        benchmark::DoNotOptimize(m_bodies[0]->m_position.Y);
    }

private:
    SceneMesh m_mesh;
    SceneNode m_node;
    PhysWorld* m_world = nullptr;
    std::vector<PhysBody*> m_bodies;
};

#ifdef DRIVON_HAVE_BULLET
// Bullet on the same scene: four solver iterations, no deactivation, the same
// gravity, damping and time step.
class BulletScene
{
public:
    BulletScene()
        : m_triangles((int)(GetScene().bulletIndices.size() / 3), const_cast<int*>(GetScene().bulletIndices.data()),
                      3 * sizeof(int), (int)(GetScene().positions.size() / 3),
                      const_cast<btScalar*>(GetScene().positions.data()), 3 * sizeof(float)),
          m_floorShape(&m_triangles, true),
          m_dispatcher(&m_configuration),
          m_world(&m_dispatcher, &m_broadphase, &m_solver, &m_configuration),
          m_floor(btRigidBody::btRigidBodyConstructionInfo(0, &m_floorMotion, &m_floorShape)),
          m_sphere(kRadius)
    {
        m_world.setGravity(btVector3(0, -9.8f, 0));
        m_world.getSolverInfo().m_numIterations = kSolverIterations;
        m_world.addRigidBody(&m_floor);
        btVector3 inertia;
        m_sphere.calculateLocalInertia(1.0f, inertia);
        for (size_t i = 0; i < GetScene().starts.size(); ++i)
        {
            m_motions.push_back(new btDefaultMotionState());
            btRigidBody::btRigidBodyConstructionInfo info(1.0f, m_motions.back(), &m_sphere, inertia);
            info.m_linearDamping = 0.4f;
            info.m_angularDamping = 0.4f;
            info.m_friction = 0.8f;
            m_bodies.push_back(new btRigidBody(info));
            m_bodies.back()->setActivationState(DISABLE_DEACTIVATION);
            m_world.addRigidBody(m_bodies.back());
        }
        Reset();
    }
    ~BulletScene()
    {
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            m_world.removeRigidBody(m_bodies[i]);
            delete m_bodies[i];
            delete m_motions[i];
        }
        m_world.removeRigidBody(&m_floor);
    }

    void Reset()
    {
        const std::vector<PhysVec3>& starts = GetScene().starts;
        for (size_t i = 0; i < m_bodies.size(); ++i)
        {
            btTransform transform;
            transform.setIdentity();
            transform.setOrigin(btVector3(starts[i].X, starts[i].Y, starts[i].Z));
            m_bodies[i]->setWorldTransform(transform);
            m_bodies[i]->getMotionState()->setWorldTransform(transform);
            m_bodies[i]->setLinearVelocity(btVector3(0, 0, 0));
            m_bodies[i]->setAngularVelocity(btVector3(0, 0, 0));
            m_bodies[i]->clearForces();
        }
    }
    void Step(int steps)
    {
        for (int i = 0; i < steps; ++i)
            m_world.stepSimulation(kStep, 0);
        benchmark::DoNotOptimize(m_bodies[0]->getWorldTransform().getOrigin().y());
    }

private:
    btTriangleIndexVertexArray m_triangles;
    btBvhTriangleMeshShape m_floorShape;
    btDefaultCollisionConfiguration m_configuration;
    btCollisionDispatcher m_dispatcher;
    btDbvtBroadphase m_broadphase;
    btSequentialImpulseConstraintSolver m_solver;
    btDiscreteDynamicsWorld m_world;
    btDefaultMotionState m_floorMotion;
    btRigidBody m_floor;
    btSphereShape m_sphere;
    std::vector<btDefaultMotionState*> m_motions;
    std::vector<btRigidBody*> m_bodies;
};
#endif

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// One phase of both engines, alternating in each iteration. Falling: every
// iteration drops the block again (untimed) and times its first steps.
// Resting: each pile settles once (untimed) and stays at rest while the
// iterations time further steps. The benchmark's time is ours; the counters
// give both times per step and the ratio (target <= 0.5).
enum class Phase { Falling, Resting };

// Building the floor takes seconds: both phases (and every call the library
// makes while it finds the iteration count) share one pair of scenes, put
// back to the start before use.
struct Scenes
{
    OurScene ours;
#ifdef DRIVON_HAVE_BULLET
    BulletScene bullet;
#endif
};

std::unique_ptr<Scenes>& SharedScenes()
{
    static std::unique_ptr<Scenes> scenes;
    return scenes;
}

void RunPhase(benchmark::State& state, Phase phase)
{
    const int steps = phase == Phase::Falling ? kFallingSteps : kRestingSteps;
    if (!SharedScenes()) SharedScenes() = std::make_unique<Scenes>();
    OurScene& ours = SharedScenes()->ours;
    ours.Reset();
#ifdef DRIVON_HAVE_BULLET
    BulletScene& bullet = SharedScenes()->bullet;
    bullet.Reset();
#endif
    if (phase == Phase::Resting)
    {
        ours.Step(kSettleSteps);
#ifdef DRIVON_HAVE_BULLET
        bullet.Step(kSettleSteps);
#endif
    }
    double ourSeconds = 0.0, bulletSeconds = 0.0;
    for (auto _ : state)
    {
        if (phase == Phase::Falling)
            ours.Reset();
        auto start = std::chrono::steady_clock::now();
        ours.Step(steps);
        const double mine = Seconds(start);
        ourSeconds += mine;
#ifdef DRIVON_HAVE_BULLET
        if (phase == Phase::Falling)
            bullet.Reset();
        start = std::chrono::steady_clock::now();
        bullet.Step(steps);
        bulletSeconds += Seconds(start);
#endif
        state.SetIterationTime(mine);
    }
    const double stepCount = double(state.iterations()) * steps;
    state.counters["ours_ms_per_step"] = 1000.0 * ourSeconds / stepCount;
#ifdef DRIVON_HAVE_BULLET
    state.counters["bullet_ms_per_step"] = 1000.0 * bulletSeconds / stepCount;
    state.counters["ratio"] = bulletSeconds > 0.0 ? ourSeconds / bulletSeconds : 0.0;
#endif
}

void BM_FallingPhase(benchmark::State& state) { RunPhase(state, Phase::Falling); }
BENCHMARK(BM_FallingPhase)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RestingPhase(benchmark::State& state) { RunPhase(state, Phase::Resting); }
BENCHMARK(BM_RestingPhase)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    SharedScenes().reset(); // before the physics world's own statics go
    benchmark::Shutdown();
    return 0;
}
