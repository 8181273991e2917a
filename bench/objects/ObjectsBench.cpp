// The level-object container's race frame over ten racers and 600 props of
// the node-backed types (their nodes bound by hand, the race camera among
// them) against a loop that computes only each prop's squared distance to
// the camera.
#include <benchmark/benchmark.h>

#include <vector>

#include "../world/BenchTrackScene.h"
#include "application/services/CarPlaceholders.h"
#include "application/services/Placeholders.h"
#include "objects/LevelObjectContainer.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace {

constexpr int kRacers = 10;
constexpr int kInstances = 600;
constexpr int kFrameMs = 33;

class BenchObjects {
public:
    BenchObjects() {
        TrackScene& track = m_scene.track();
        for (int i = 0; i < kRacers; ++i) track.AddRacer(new RaceCar());
        zorvex::scene::ISceneNode* root = static_cast<zorvex::scene::CSceneManager*>(Game::GetInstance()->GetSceneManager())->getRootSceneNode();
        camera = new zorvex::scene::CCameraSceneNode(-1, zorvex::core::vector3df(0.0f, 2.0f, 0.0f),
                                                     zorvex::core::vector3df(100.0f, 2.0f, 0.0f));
        root->addChild(camera);
        camera->drop();
        if (CameraManager* cameras = track.GetCameraManager()) cameras->SetCameraNode(camera);
        LevelObjectContainer* objects = LevelObjectContainer::GetInstance();
        for (int n = 0; n < kInstances; ++n) {
            auto* instance = new LevelObjectInstance();
            instance->m_nType = static_cast<std::uint8_t>(2 + n % 10);
            instance->m_nId = static_cast<std::uint16_t>(n);
            instance->m_vPosition.set(static_cast<float>(n) * 2.0f - 300.0f, 0.0f, static_cast<float>(n % 7) * 3.0f);
            objects->GetTypeObject(instance->m_nType)->AddInstance(instance);
            positions.push_back(instance->m_vPosition);
        }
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
    ~BenchObjects() { LevelObjectContainer::GetInstance()->DeleteAllInstances(); }
    zorvex::scene::CCameraSceneNode* camera = nullptr;
    std::vector<zorvex::core::vector3df> positions;

private:
    BenchTrackScene m_scene;
};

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
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ContainerUpdateFloor);

} // namespace

BENCHMARK_MAIN();
