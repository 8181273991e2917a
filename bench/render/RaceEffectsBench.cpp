// One race frame on OpenGL (offscreen Mesa, 640 x 400) in the running game
// over the sample data: the sky box, ten car shadows updated each frame, the
// sun flare and rainbow and 40 test meshes, drawn through the post-effect
// manager (kind 0, "Null": captured and drawn back) against the same frame
// drawn straight to the window in the same run. Target: WithPostEffects at
// most 1.1x WithoutPostEffects. The frame time is the benchmark's time per
// iteration, each frame presented.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "support/game/GLKitOptions.h"
#include "render/CarShadowSceneNode.h"
#include "render/PostEffectManager.h"
#include "render/RaceSceneManager.h"
#include "render/RainbowSceneNode.h"
#include "render/SkyboxSceneNode.h"
#include "support/RenderSampleData.h"
#include "support/TestSupport.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GameTestKit.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/video/IVideoDriver.h"

using namespace zorvex;

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 400;
constexpr int kShadows = 10;

struct FakeCar {
    scene::ISceneNode* node = nullptr;
    f32 GetShadowHeight() const { return 0.05f; }
    s32 GetLodLevel() const { return 2; }
    scene::ISceneNode* GetSceneNode() const { return node; }
    // Raced on no track: lit from the fixed point.
    const GameScene* GetScene() const { return nullptr; }
};

struct SRace {
    SRace() {
        window = testsupport::CreateHiddenGLWindow(kWidth, kHeight);
        if (!window || !kit.Start(gametest::GLKitOptions(window, kWidth, kHeight, 1))) return;
        testsupport::WriteFile(kit.resources() + "Objects/bench_skybox.bdae",
                               testsupport::BdaeBytes(testsupport::SkySceneFile()));
        RaceSceneManager& smgr = *GetRaceSceneManager();
        auto* camera = new scene::CCameraSceneNode(-1, core::vector3df(0.f, 2.f, -6.f), core::vector3df(0.f, 0.f, 10.f));
        smgr.getRootSceneNode()->addChild(camera);
        camera->drop();
        smgr.setActiveCamera(camera);
        auto* sky = new SkyboxSceneNode("Objects/bench_skybox.bdae");
        smgr.getRootSceneNode()->addChild(sky);
        sky->drop();
        auto* sun = new RainbowSceneNode(GetVideoDriver(), core::vector3df(300.f, 200.f, 1000.f));
        smgr.getRootSceneNode()->addChild(sun);
        sun->drop();
        cars.resize(kShadows);
        for (int i = 0; i < kShadows; ++i) {
            cars[i].node = new scene::CEmptySceneNode();
            cars[i].node->setPosition(core::vector3df(f32(i % 5) * 3.f - 6.f, 0.f, f32(i / 5) * 6.f));
            smgr.getRootSceneNode()->addChild(cars[i].node);
            cars[i].node->drop();
            auto* shadow = new CarShadowSceneNode(1.4f, 3.3f, false);
            cars[i].node->addChild(shadow);
            shadow->drop();
            shadows.push_back(shadow);
        }
        ready = true;
    }
    ~SRace() {
        kit.Stop();
        if (window) platform::DestroyWindow(window);
    }
    void Frame(bool postEffects) {
        video::IVideoDriver* driver = GetVideoDriver();
        PostEffectManager& effects = *kit.game().GetPostEffects();
        for (int i = 0; i < kShadows; ++i) {
            cars[i].node->setRotation(core::quaternion(0.f, std::sin(0.01f * f32(frame + i)), 0.f,
                                                       std::cos(0.01f * f32(frame + i))));
            cars[i].node->updateAbsolutePosition(true);
            shadows[i]->UpdateShadow(&cars[i]);
        }
        ++frame;
        driver->beginScene();
        driver->clearBuffers(3);
        if (postEffects) effects.BeginFrame();
        GetRaceSceneManager()->DrawFrame();
        if (postEffects) effects.Apply();
        driver->endScene();
        platform::Present(window);
    }

    platform::Window* window = nullptr;
    gametest::GameKit kit;
    std::vector<FakeCar> cars;
    std::vector<CarShadowSceneNode*> shadows;
    int frame = 0;
    bool ready = false;
};

void RunFrames(benchmark::State& state, bool postEffects) {
    SRace race;
    if (!race.ready) {
        state.SkipWithError("OpenGL or the game could not start");
        return;
    }
    race.kit.game().GetPostEffects()->SetEffect(0);
    for (int i = 0; i < 5; ++i) race.Frame(postEffects);
    for (auto _ : state) race.Frame(postEffects);
}

void WithoutPostEffects(benchmark::State& state) { RunFrames(state, false); }
void WithPostEffects(benchmark::State& state) { RunFrames(state, true); }

BENCHMARK(WithoutPostEffects)->Unit(benchmark::kMicrosecond);
BENCHMARK(WithPostEffects)->Unit(benchmark::kMicrosecond);

} // namespace
