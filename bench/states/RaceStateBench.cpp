// The race state's frame with ten racers on a loaded sample track (the
// state's own work around the base update: slow motion, sound listener,
// level objects, the end check and the name tags) against the base update
// alone, measured in the same run. Target: at most 1.1 times the floor.
#include <benchmark/benchmark.h>

#include <string>

#include "../world/BenchSampleGame.h"
#include "states/RaceStates.h"
#include "states/ScreenTable.h"
#include "states/States.h"
#include "world/RaceWorld.h"

namespace {

// The sample game on screen 52 of a free race on track 8 with ten racers.
class BenchTenRacers {
public:
    BenchTenRacers() : m_game(kNoSceneName) {
        Game* game = Game::GetInstance();
        if (!m_game.ok || !game) return;
        // The sample game starts without states; the race needs them.
        ResetStateTables();
        game->SetSelectedTrack(8);
        game->SetRaceType(0);
        game->ChangeScreen(46, false);
        Step();
        for (int i = 0; i < 1000 && GetRaceLoadState()->IsLoading(); ++i) Step();
        game->ChangeScreen(52, false);
        Step();
        Step();
    }
    // Empty when ready, else what is missing.
    std::string Problem() const {
        if (!m_game.ok) return "no sample data";
        GameState* top = Game::GetInstance() ? Game::GetInstance()->GetCurrentState() : nullptr;
        if (!top || !top->IsNamed("GS_Race")) return std::string("not racing: ") + (top ? top->GetName() : "no state");
        if (GetRacerCount() != 10) return std::to_string(GetRacerCount()) + " racers";
        return {};
    }
    GS_Race& race() { return *GetRaceState(); }

private:
    void Step() { m_game.Step(); }
    BenchSampleGame m_game;
};

void BM_RaceStateUpdateTenRacers(benchmark::State& state) {
    BenchTenRacers bench;
    if (const std::string problem = bench.Problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    GS_Race& race = bench.race();
    for (auto _ : state) race.Update(33);
}
BENCHMARK(BM_RaceStateUpdateTenRacers)->Unit(benchmark::kMicrosecond);

void BM_Reference_BaseStateUpdate(benchmark::State& state) {
    BenchTenRacers bench;
    if (const std::string problem = bench.Problem(); !problem.empty()) {
        state.SkipWithError(problem.c_str());
        return;
    }
    GS_Race& race = bench.race();
    for (auto _ : state) race.GameState::Update(33);
}
BENCHMARK(BM_Reference_BaseStateUpdate)->Unit(benchmark::kMicrosecond);

} // namespace
