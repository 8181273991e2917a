// One race frame (RaceSceneManager::drawAll) over 1,200 mesh nodes in 10
// materials registering with the pass codes 4, 8, 9 and 11, with 40 skid
// trails of 32 segments updated in the frame's animation step, against the
// engine scene manager's drawAll of the same nodes (codes 9 and 11 drawn as
// solid) in the same run, both into the null driver. Target: RaceFrame at
// most 1.5x EngineFrame. The frame time is the benchmark's time per
// iteration.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/CustomEffectsBatch.h"
#include "render/RaceSceneManager.h"
#include "support/scene/SceneTestMesh.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CNullDriver.h"

using namespace zorvex;
using namespace zorvex::scene;

namespace {

constexpr int kNodeCount = 1200;
constexpr int kMaterialCount = 10;
constexpr int kTrailCount = 40;
constexpr int kTrailSegments = 32;
constexpr u32 kPasses[] = {4, 8, 9, 11};

// A mesh node that registers every buffer with one pass code (the engine
// manager gets 4 for the game's solid codes).
class PassMeshNode : public CMeshSceneNode {
public:
    PassMeshNode(const boost::intrusive_ptr<IMesh>& mesh, const core::vector3df& at, u32 pass)
        : CMeshSceneNode(mesh, -1, at), m_pass(pass) {}
    bool onRegisterSceneNode() override {
        CSceneManager* manager = getSceneManager();
        const bool race = dynamic_cast<RaceSceneManager*>(manager) != nullptr;
        const u32 pass = race || m_pass == ESNRP_TRANSPARENT ? m_pass : u32(ESNRP_SOLID);
        for (u32 i = 0; i < getMesh()->getMeshBufferCount(); ++i)
            manager->registerNodeForRendering(this, getMaterial(i), reinterpret_cast<void*>(std::uintptr_t(i + 1)),
                                              pass);
        return true;
    }

private:
    u32 m_pass;
};

struct SScene {
    explicit SScene(bool race) {
        driver = new video::CNullDriver(nullptr, core::dimension2d<s32>(800, 600));
        manager = race ? new RaceSceneManager(driver, nullptr, nullptr, nullptr, nullptr)
                       : new CSceneManager(driver, nullptr);
        camera = new CCameraSceneNode(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
        manager->getRootSceneNode()->addChild(camera);
        camera->drop();
        manager->setActiveCamera(camera);

        std::vector<boost::intrusive_ptr<IMesh>> meshes;
        for (int m = 0; m < kMaterialCount; ++m) {
            video::CMaterialRenderer::SPassDesc pass;
            pass.RenderState.setBit(20, m == 0);
            pass.RenderState.setField(0, 0xF, u32(m));
            video::CMaterialRenderer::STechniqueDesc technique;
            technique.Name = "main";
            technique.PassCount = 1;
            technique.Passes = &pass;
            const auto renderer = video::CMaterialRenderer::allocate(driver, u16(500 + m), "bench", &technique, 1, 0,
                                                                     nullptr, 0, 0, nullptr);
            boost::intrusive_ptr<CMesh> mesh(new CMesh);
            mesh->addMeshBuffer(testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}),
                                video::CMaterial::allocate(renderer));
            mesh->setBoundingBox(core::aabbox3d<f32>(0, 0, 0, 1, 1, 0));
            meshes.push_back(mesh);
        }
        for (int i = 0; i < kNodeCount; ++i) {
            const int material = i % kMaterialCount;
            // The transparent material goes to pass 8, the others spread over
            // the solid codes.
            const u32 pass = material == 0 ? 8u : kPasses[i % 4 == 1 ? 0 : i % 4];
            auto* node = new PassMeshNode(meshes[size_t(material)],
                                          core::vector3df(f32(i % 13) - 6.f, f32(i % 7) - 3.f, 20.f + f32(i % 97)),
                                          pass);
            manager->getRootSceneNode()->addChild(node);
            node->drop();
        }
        if (race) {
            auto* smgr = static_cast<RaceSceneManager*>(manager);
            CustomEffectsBatch* batch = smgr->GetCustomEffects()->CreateBatch(kTrailSegments, nullptr, 0.44f, 0.24f,
                                                                              0, false);
            for (int t = 0; t < kTrailCount; ++t) {
                auto* trail = new CustomEffectsBatchSceneNode();
                manager->getRootSceneNode()->addChild(trail);
                trail->drop();
                trail->setPosition(core::vector3df(f32(t), 0.f, 0.f));
                batch->AddNode(trail);
                trails.push_back(trail);
            }
        }
        manager->animate(0.f);
    }
    ~SScene() {
        manager->drop();
        driver->drop();
    }
    // Moves the trails on by a step each frame, so every frame adds a quad.
    void moveTrails() {
        step += 0.3f;
        for (size_t t = 0; t < trails.size(); ++t) {
            trails[t]->setPosition(core::vector3df(f32(t), 0.f, step));
            trails[t]->updateAbsolutePosition(false);
        }
    }

    video::CNullDriver* driver;
    CSceneManager* manager;
    CCameraSceneNode* camera;
    std::vector<CustomEffectsBatchSceneNode*> trails;
    f32 step = 0.f;
};

void EngineFrame(benchmark::State& state) {
    static SScene scene(false);
    for (auto _ : state) {
        scene.manager->animate(0.f);
        scene.manager->drawAll();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(EngineFrame);

void RaceFrame(benchmark::State& state) {
    static SScene scene(true);
    for (auto _ : state) {
        scene.moveTrails();
        scene.manager->animate(0.f);
        scene.manager->drawAll();
    }
    state.SetItemsProcessed(state.iterations() * kNodeCount);
}
BENCHMARK(RaceFrame);

} // namespace
