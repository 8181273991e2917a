// The garage scene's 21 load steps (dependency lists, texture preloads, three
// section builds, the batches, the menu load, the light, the cars, the camera
// manager, the effects and the fog) over the sample "Scene.zip", against the
// bare construction of the same three sections by the collada database
// (target: at most 1.3 times the reference, measured in the same run).
#include <benchmark/benchmark.h>

#include <string>

#include "BenchSampleGame.h"
#include "application/Game.h"
#include "world/MenuGarageScene.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

void BM_GarageLoadSteps(benchmark::State& state) {
    BenchSampleGame bench("menu_staticSection1.bdae");
    if (!bench.ok) {
        state.SkipWithError("no sample data");
        return;
    }
    Game* game = Game::GetInstance();
    for (auto _ : state) {
        game->LoadScene();
        int step = 0;
        while (!game->GetScene()->Load(step)) {
        }
        state.PauseTiming();
        state.counters["sections"] = game->GetScene()->GetRoot() ? 1 : 0;
        game->UnloadScene();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_GarageLoadSteps)->Unit(benchmark::kMillisecond);

void BM_GarageSectionsPeer(benchmark::State& state) {
    BenchSampleGame bench("menu_staticSection1.bdae");
    if (!bench.ok) {
        state.SkipWithError("no sample data");
        return;
    }
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    int built = 0;
    for (auto _ : state) {
        zorvex::scene::ISceneNode* sections[3] = {
            zorvex::collada::CColladaDatabase::constructSceneFromFile(MenuGarageScene::kStaticSection, driver, false),
            zorvex::collada::CColladaDatabase::constructSceneFromFile(MenuGarageScene::kLoopSection, driver, false),
            zorvex::collada::CColladaDatabase::constructSceneFromFile(MenuGarageScene::kLoopSection, driver, false)};
        state.PauseTiming();
        built = 0;
        for (zorvex::scene::ISceneNode* section : sections)
            if (section) {
                ++built;
                section->drop();
            }
        driver->releaseUnusedResources();
        state.ResumeTiming();
    }
    state.counters["sections"] = built;
}
BENCHMARK(BM_GarageSectionsPeer)->Unit(benchmark::kMillisecond);

} // namespace
