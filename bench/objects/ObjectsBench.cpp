// The level-object container's race frame over ten racers and 600 props of
// the node-backed types (their nodes bound by hand, the race camera among
// them) against a loop that computes only each prop's squared distance to
// the camera; the physics world's first steps over a track's destructible
// props registered at rest against the same props awake.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../world/BenchTrackScene.h"
#include "Physics/CollisionManager.h"
#include "Physics/Collisions/PhysEntity.h"
#include "Physics/Collisions/PhysWorld.h"
#include "objects/DestructibleObject.h"
#include "support/BdaeWriter.h"
#include "support/GameDataWriters.h"
#include "support/RenderSampleData.h"
#include "support/TestSupport.h"
#include "support/game/BareRaceCar.h"
#include "support/game/GameTestKit.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "cars/RaceCar.h"
#include "ai/CameraManager.h"
#include "zorvex/core/vector3d.h"
#include "objects/LevelObjectContainer.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace {

constexpr int kRacers = 10;
constexpr int kInstances = 600;
constexpr int kFrameMs = 33;

// Fills the container singleton on construction and empties it on destruction, so a benchmark that
// builds one starts with its own 600 props. The constructor body runs after m_scene is built and
// the destructor body runs before it is torn down, so the track is there for both.
class BenchObjects {
public:
    BenchObjects() {
        TrackScene& track = m_scene.track();
        for (int i = 0; i < kRacers; ++i) track.AddRacer(gametest::NewBareRaceCar());
        zorvex::scene::ISceneNode* root = static_cast<zorvex::scene::CSceneManager*>(Game::GetInstance()->GetSceneManager())->getRootSceneNode();
        camera = new zorvex::scene::CCameraSceneNode(-1, zorvex::core::vector3df(0.0f, 2.0f, 0.0f),
                                                     zorvex::core::vector3df(100.0f, 2.0f, 0.0f));
        root->addChild(camera);
        // The drop gives up the creator's reference and leaves the camera to the root node, so the
        // `camera` member does not own it.
        camera->drop();
        if (CameraManager* cameras = track.GetCameraManager()) cameras->SetCameraNode(camera);
        LevelObjectContainer* objects = LevelObjectContainer::GetInstance();
        for (int n = 0; n < kInstances; ++n) {
            auto* instance = new LevelObjectInstance();
            // Types run from 2 to 11 with 60 instances each: n = 9 gives type 11 and n = 10 starts
            // again at 2.
            instance->m_nType = static_cast<std::uint8_t>(2 + n % 10);
            instance->m_nId = static_cast<std::uint16_t>(n);
            // The props stand 2 units apart along x, from -300 to 898, while z cycles through 0 to
            // 18 in steps of 3.
            instance->m_vPosition.set(static_cast<float>(n) * 2.0f - 300.0f, 0.0f, static_cast<float>(n % 7) * 3.0f);
            objects->GetTypeObject(instance->m_nType)->AddInstance(instance);
            positions.push_back(instance->m_vPosition);
        }
        // A second pass, once each type has its instances: the type is loaded first, then a node
        // is bound to each instance. A type without instances is still loaded and gets no nodes.
        for (int type = 0; type < LevelObjectContainer::kTypeCount; ++type) {
            LevelObject* object = objects->GetTypeObject(type);
            object->Load(false, type);
            for (int i = 0; i < object->GetInstanceCount(); ++i) {
                auto* node = new zorvex::scene::CEmptySceneNode();
                node->setPosition(object->Instance(i)->m_vPosition);
                root->addChild(node);
                node->drop();
                object->BindInstance(i, node, nullptr, -1, true);
            }
        }
    }
    // The singleton outlives this object, so without this the next benchmark would add its 600
    // props to the ones left here.
    ~BenchObjects() { LevelObjectContainer::GetInstance()->DeleteAllInstances(); }
    zorvex::scene::CCameraSceneNode* camera = nullptr;
    // Copies of the props' positions, so the reference loop can run without going through the
    // container.
    std::vector<zorvex::core::vector3df> positions;

private:
    BenchTrackScene m_scene;
};

// Building the scene falls outside the timed loop. Iterations are successive frames of the same
// objects, so what one update changes carries over into the next.
void BM_ContainerUpdate(benchmark::State& state) {
    BenchObjects bench;
    LevelObjectContainer* objects = LevelObjectContainer::GetInstance();
    for (auto _ : state) objects->Update(kFrameMs);
}
BENCHMARK(BM_ContainerUpdate);

void BM_ContainerUpdateFloor(benchmark::State& state) {
    BenchObjects bench;
    for (auto _ : state) {
        const zorvex::core::vector3df eye = bench.camera->getAbsolutePosition();
        for (const zorvex::core::vector3df& position : bench.positions)
            benchmark::DoNotOptimize(eye.getDistanceFromSQ(position));
        // Makes the compiler assume memory has changed, so the positions are read again in the
        // next iteration instead of the distances being reused.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContainerUpdateFloor);

} // namespace

// The benchmarks registered below still run, since their registrations are static initialisers
// that finish before main starts.
BENCHMARK_MAIN();

// ---- destructible props ---------------------------------------------------------------

// The physics world's first 30 steps after a track loads 249 destructible
// props (registered at rest, so the broadphase leaves them alone) against
// the same steps with the props joining awake.
void DestructibleFirstSteps(benchmark::State& state, bool awake) {
    // The game on the recording driver, which builds the props' meshes.
    gametest::GameKit kit;
    if (!kit.Start({})) {
        state.SkipWithError(kit.error().c_str());
        return;
    }
    ClearStateTables();
    GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
    kit.game().LoadScene();
    const std::string model = "destruct_box01_00.bdae";
    // The file is written under the same name the records carry as their text parameter, and
    // before any record is loaded.
    testsupport::WriteFile(kit.resources() + model, testsupport::BdaeBytes(testsupport::PropBoxFile("destruct_box", 0.35f)));
    std::vector<testsupport::LevelObjectRecord> records;
    for (int n = 0; n < DestructibleObject::kMaxEntries; ++n) {
        testsupport::LevelObjectRecord record;
        // Must stay the type that is looked up below and cast to DestructibleObject.
        record.type = 25;
        record.id = static_cast<std::uint16_t>(n);
        // A grid 16 props wide with 3 units between neighbours: n = 17 lands at x = 3, z = 3.
        record.position = {static_cast<float>(n % 16) * 3.0f, 0.0f, static_cast<float>(n / 16) * 3.0f};
        record.params = {testsupport::LevelObjectParamRecord::Int(0), testsupport::LevelObjectParamRecord::Text(model)};
        records.push_back(record);
    }
    std::vector<std::uint8_t> section = testsupport::LevelObjectSectionBytes(records);
    LevelObjectContainer* objects = LevelObjectContainer::GetInstance();
    for (auto _ : state) {
        state.PauseTiming();
        // Stepping changes the bodies, so each iteration loads the props into a new collision
        // manager, untimed, and measures first steps again.
        auto collision = std::make_unique<CollisionManager>(nullptr);
        zorvex::io::CMemoryReadFile file(section.data(), static_cast<std::int32_t>(section.size()), "section", false);
        objects->LoadLevelObjects(&file);
        PhysWorld* world = PhysWorld::GetInstance();
        auto* props = static_cast<DestructibleObject*>(objects->GetTypeObject(25));
        // Shows how many props really loaded, so a short load is visible beside the time.
        state.counters["props"] = static_cast<double>(props->GetEntryCount());
        // Clears only the asleep bit and keeps the other flags; slots without a body are passed
        // over.
        if (awake)
            for (int i = 0; i < DestructibleObject::kMaxEntries; ++i)
                if (PhysEntity* body = world->GetBody(i)) body->m_flags &= static_cast<u16>(~PHYS_ENTITY_ASLEEP);
        state.ResumeTiming();
        // One simulated second, so the time reported per iteration covers 30 steps.
        for (int step = 0; step < 30; ++step) world->Step(1.0f / 30.0f);
        state.PauseTiming();
        // The instances go before the collision manager, the reverse of the order in which they
        // were made.
        objects->DeleteAllInstances();
        collision.reset();
        state.ResumeTiming();
    }
    ResetStateTables();
}

void BM_DestructiblesAtRest(benchmark::State& state) { DestructibleFirstSteps(state, false); }
BENCHMARK(BM_DestructiblesAtRest)->Iterations(5)->Unit(benchmark::kMillisecond);

// Reference: the same props joining awake (target: at rest ≤ 0.3 × this).
void BM_DestructiblesAwake(benchmark::State& state) { DestructibleFirstSteps(state, true); }
BENCHMARK(BM_DestructiblesAwake)->Iterations(5)->Unit(benchmark::kMillisecond);
