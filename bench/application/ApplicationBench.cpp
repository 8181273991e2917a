// One empty game frame: Application::Update with a trivial state on the null
// driver, its pacing clock advanced by 40 ms per frame so that nothing sleeps.
// References in the same run: the engine device's own step, and the state's
// update and render called directly.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../BenchSaveFolder.h"
#include "application/Application.h"
#include "application/Game.h"
#include "application/services/GameState.h"
#include "zorvex/IDevice.h"

namespace {

class TrivialState : public GameState {
public:
    TrivialState() : GameState("GS_Bench") {}
    void Update(int dtMs) override { benchmark::DoNotOptimize(dtMs); }
    void Render() override {}
};

// The application with one trivial state on screen 1, saves in a temporary folder.
class BenchApp {
public:
    BenchApp() {
        ClearStateTables();
        GetStateRegistry()[0] = StateRegistryEntry{&m_state, false};
        GetScreenRow(1)->stateIndex = 0;
        Application::SetFrameClock(FrameClock{[this] { return m_now; }, [this](std::uint32_t ms) { m_now += ms + 1; }});
        Game::SetDeviceParameterHook([](zorvex::SDeviceCreationParameters& params) { params.DriverType = 0; });
        Application::Create(m_saves.path().c_str(), 0, 0, 960, 640);
        Step();
    }
    ~BenchApp() {
        Application::Destroy();
        Game::SetDeviceParameterHook(nullptr);
        Application::SetFrameClock({});
        ClearStateTables();
    }
    void Step() {
        m_now += 40;
        Application::GetInstance()->Update();
    }
    TrivialState& state() { return m_state; }

private:
    BenchSaveFolder m_saves;
    TrivialState m_state;
    std::uint32_t m_now = 1000;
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
