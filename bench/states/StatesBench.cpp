// One "GS_Race" frame on the driving screen: StateManager::Update on the null
// driver with the race's track scene, against the floor of the same frame's
// handler update and scene pre-update and update called directly.
#include <benchmark/benchmark.h>

#include "../BenchGameApp.h"
#include "states/GameState.h"
#include "states/GameStateHandler.h"
#include "world/GameScene.h"

namespace {

// The application on the null driver, on screen 52 of a race.
class BenchRace {
public:
    BenchRace() {
        m_app.Create();
        for (int screen : {46, 52}) {
            Game::GetInstance()->ChangeScreen(screen, false);
            m_app.Step();
        }
        m_app.Step();
    }
    bool Ready() const {
        GameState* top = Game::GetInstance()->GetCurrentState();
        return top && top->IsNamed("GS_Race") && top->GetHandler() && Game::GetInstance()->GetScene();
    }

private:
    BenchGameApp m_app;
};

void BM_RaceFrameThroughStateManager(benchmark::State& state) {
    BenchRace race;
    if (!race.Ready()) {
        state.SkipWithError("not on the driving screen");
        return;
    }
    StateManager* manager = Game::GetInstance()->GetStateManager();
    for (auto _ : state) benchmark::DoNotOptimize(manager->Update(33));
}
BENCHMARK(BM_RaceFrameThroughStateManager)->Unit(benchmark::kNanosecond);

void BM_Reference_HandlerAndSceneUpdates(benchmark::State& state) {
    BenchRace race;
    if (!race.Ready()) {
        state.SkipWithError("not on the driving screen");
        return;
    }
    GameStateHandler* handler = Game::GetInstance()->GetCurrentState()->GetHandler();
    GameScene* scene = Game::GetInstance()->GetScene();
    benchmark::DoNotOptimize(handler);
    benchmark::DoNotOptimize(scene);
    for (auto _ : state) {
        scene->PreUpdate(33);
        handler->Update(33);
        scene->Update(33);
    }
}
BENCHMARK(BM_Reference_HandlerAndSceneUpdates)->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
