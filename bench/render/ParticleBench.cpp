// A frame of particle effects: 30 emitters of 100 live particles each,
// stepped, registered and drawn by the race scene manager (which writes
// their vertices) into the null driver, against a plain loop moving 3,000
// particles and writing their 12,000 vertices in the same run. Target:
// ParticleEmitters at most 4x PlainParticleLoop. The frame time is the
// benchmark's time per iteration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "render/RaceSceneManager.h"
#include "render/particles/EmitterShapes.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "zorvex/core/random.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;

namespace {

constexpr int kEmitters = 30;
constexpr float kFrame = 1.f / 60.f;

struct SParticleScene {
    SParticleScene() {
        core::randomReset();
        driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600));
        manager = new RaceSceneManager(driver, nullptr, nullptr, nullptr, nullptr);
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        manager->setActiveCamera(camera);
        for (int e = 0; e < kEmitters; ++e) {
            auto* node = new ParticleEffectSceneNode(false);
            manager->getRootSceneNode()->addChild(node);
            node->drop();
            node->CreateRenderData();
            auto* shape = new BoxEmitterShape(core::aabbox3d<f32>(-5.f, -5.f, 40.f, 5.f, 5.f, 60.f));
            node->SetEmitterShape(shape);
            shape->drop();
            node->SetMinParticlesPerSecond(6000);
            node->SetMaxParticlesPerSecond(6000);
            node->SetMinLife(1000000000u);
            node->SetMaxLife(1000000000u);
            node->SetDirection(core::vector3df(0.f, 0.f, 0.f));
            // Plain camera-facing quads, as the reference writes them.
            node->SetAlignToScreenMotion(false);
            node->updateAbsolutePosition(false);
            node->Update(kFrame);
            nodes.push_back(node);
        }
    }
    ~SParticleScene() {
        manager->drop();
        driver->drop();
    }
    video::CNullDriver* driver;
    RaceSceneManager* manager;
    std::vector<ParticleEffectSceneNode*> nodes;
};

void ParticleEmitters(benchmark::State& state) {
    static SParticleScene scene;
    for (auto _ : state) {
        for (ParticleEffectSceneNode* node : scene.nodes) node->Update(kFrame);
        scene.manager->drawAll();
    }
    int live = 0;
    for (ParticleEffectSceneNode* node : scene.nodes) live += node->GetParticleCount();
    state.counters["particles"] = live;
    state.SetItemsProcessed(state.iterations() * live);
}
BENCHMARK(ParticleEmitters);

// The same particles as plain records: moved by their velocity and written
// as four camera-facing corners each.
void PlainParticleLoop(benchmark::State& state) {
    constexpr int kCount = kEmitters * ParticleEffectSceneNode::kPoolSize;
    std::vector<Particle> particles(kCount);
    for (int i = 0; i < kCount; ++i) {
        particles[i].position = core::vector3df(f32(i % 10), f32(i % 7), 50.f);
        particles[i].velocity = core::vector3df(0.f, 0.f, 0.f);
        particles[i].width = particles[i].height = 1.f;
        particles[i].color = video::SColor(255, 255, 255, 255);
    }
    std::vector<ParticleVertex> vertices(kCount * 4);
    const core::vector3df right(0.5f, 0.f, 0.f), up(0.f, -0.5f, 0.f);
    for (auto _ : state) {
        for (int i = 0; i < kCount; ++i) {
            Particle& p = particles[i];
            p.age += kFrame;
            p.previousPosition = p.position;
            p.position += p.velocity * (1000.f * kFrame);
            const core::vector3df r = right * p.width, u = up * p.height;
            const core::vector3df corners[4] = {p.position - r + u, p.position - r - u, p.position + r - u,
                                                p.position + r + u};
            for (int k = 0; k < 4; ++k) {
                ParticleVertex& v = vertices[std::size_t(4 * i + k)];
                v.x = corners[k].X;
                v.y = corners[k].Y;
                v.z = corners[k].Z;
                v.color = p.color;
                v.u = f32(k >> 1);
                v.v = f32(k & 1);
            }
        }
        benchmark::DoNotOptimize(vertices.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(PlainParticleLoop);

} // namespace
