// The collada particle node against the bare particle system in the same run:
//   - NodeFrame: onAnimate and render of a node with 10,000 billboard
//     particles into the recording driver (the render bakes into a block of
//     the process buffer heap and draws).
//   - SystemFrame (the floor): update and getRenderData of a bare billboard
//     system with the same parameters, template quad and material, baking
//     into a fixed output buffer.
//   Target: NodeFrame at most 1.2x SystemFrame.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "zorvex/collada/CParticleSystemSceneNode.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/ps/PSManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "support/video/BareMaterial.h"

using namespace zorvex;

namespace {

constexpr s32 Count = 10000;
constexpr u32 FrameMs = 16;

// The same settings for both: every particle born in the first frame, none dying.
template <class Set>
void configure(Set set)
{
    set("MaxParticles", Count);
    set("BirthRate", 1.0e6f);
    set("Life", 1.0e6f);
    set("TargetSize", 1.f);
    set("Speed", 1.f);
}

struct NodeScene
{
    NodeScene()
    {
        core::resizeProcessBufferHeap(1u << 23);
        node = new collada::CParticleSystemSceneNode(collada::CColladaDatabase(), {}, {}, nullptr);
        node->initParticleSystem(driver.get(), true);
        configure([&](const char* name, auto value) {
            *static_cast<decltype(value)*>(node->getParticleSystemParameter(name)) = value;
        });
        node->addMaterial(testsupport::bareMaterial(driver.get()));
        node->bindMaterialTracks();
        smgr->getRootSceneNode()->addChild(node);
        node->drop();
    }
    ~NodeScene()
    {
        smgr->clear();
        core::resizeProcessBufferHeap(0);
    }
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver{new testsupport::CRecordingVideoDriver(), false};
    boost::intrusive_ptr<io::IFileSystem> fileSystem{new io::CFileSystem()};
    boost::intrusive_ptr<scene::CSceneManager> smgr{new scene::CSceneManager(driver.get(), fileSystem), false};
    collada::CParticleSystemSceneNode* node = nullptr;
};

void NodeFrame(benchmark::State& state)
{
    NodeScene scene;
    u32 time = 0;
    for (auto _ : state)
    {
        time += FrameMs;
        scene.node->onAnimate(time);
        scene.node->render(nullptr);
        scene.driver->clearCalls();
    }
    state.counters["particles"] = f64(scene.node->getParticleCount());
}

void SystemFrame(benchmark::State& state)
{
    // The node's template quad and material, on a system of its own.
    NodeScene scene;
    std::unique_ptr<ps::IParticleSystem<ps::SParticle>> system(
        ps::PSManager::getInstance()->createBillboardParticleSystem());
    configure([&](const char* name, auto value) { system->setParameter(name, value); });
    system->setParameter("RenderMesh", scene.node->getRenderMeshBuffer().get());
    system->setParameter("OutIndexBuffer", collada::CParticleSystemSceneNode::getSharedIndexBuffer());
    system->setParameter("RenderMaterial", scene.node->getMaterial(0));
    system->init();
    const u32 mask = scene.node->getRenderMeshBuffer()->getVertexStreams()->getActiveAttributeMask();
    const u16 stride = system->getRenderVertexStreams()->setupInterleaved(nullptr, mask);
    std::vector<u8> output(std::size_t(stride) * 4 * Count);
    const boost::intrusive_ptr<video::IBuffer> buffer = scene.driver->createBuffer(
        video::EBT_VERTEX, video::EBU_CLIENT, u32(output.size()), output.data(), false);
    system->getRenderVertexStreams()->setupInterleaved(buffer, mask);
    system->worldMatrix = &scene.node->getAbsoluteTransformation();
    u32 time = 0;
    for (auto _ : state)
    {
        time += FrameMs;
        system->update(f32(f64(time) / 1000.0));
        benchmark::DoNotOptimize(system->getRenderData(0));
    }
    state.counters["particles"] = f64(system->particles.size());
}

} // namespace

BENCHMARK(SystemFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(NodeFrame)->Unit(benchmark::kMicrosecond);
