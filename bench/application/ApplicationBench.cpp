// One empty game frame: Application::Update with a trivial state on the null
// driver, its pacing clock advanced by 40 ms per frame so that nothing sleeps.
// References in the same run: the engine device's own step, and the state's
// update and render called directly.
#include <benchmark/benchmark.h>

#include "../BenchGameApp.h"
#include "application/Application.h"
#include "application/Game.h"
#include "states/GameState.h"
#include "states/ScreenTable.h"
#include "zorvex/IDevice.h"

namespace {

class TrivialState : public GameState {
public:
    const char* GetName() const override { return "GS_Bench"; }
    void Update(int dtMs) override { benchmark::DoNotOptimize(dtMs); }
    void Render() override {}
};

// The application with one trivial state on screen 1.
class BenchApp {
public:
    BenchApp() {
        ClearStateTables();
        GetStateRegistry()[0] = StateRegistryEntry{&m_state, false};
        GetScreenRow(1)->stateIndex = 0;
        m_app.Create();
        Step();
    }
    // The tables go back first; the application, destroyed next, pops the
    // state it holds on its stack.
    ~BenchApp() { ResetStateTables(); }
    void Step() { m_app.Step(); }
    TrivialState& state() { return m_state; }

private:
    TrivialState m_state;
    BenchGameApp m_app;
};

void BM_ApplicationUpdate(benchmark::State& state) {
    BenchApp app;
    for (auto _ : state) app.Step();
}
BENCHMARK(BM_ApplicationUpdate)->Unit(benchmark::kMicrosecond);

void BM_Reference_DeviceRun(benchmark::State& state) {
    BenchApp app;
    zorvex::IDevice* device = GetDevice();
    for (auto _ : state) benchmark::DoNotOptimize(device->run());
}
BENCHMARK(BM_Reference_DeviceRun)->Unit(benchmark::kMicrosecond);

void BM_Reference_StateCalls(benchmark::State& state) {
    BenchApp app;
    GameState* top = &app.state();
    benchmark::DoNotOptimize(top);
    for (auto _ : state) {
        top->Update(40);
        top->Render();
    }
}
BENCHMARK(BM_Reference_StateCalls)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
