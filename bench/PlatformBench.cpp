// The frame loop reads the clock several times a frame: it must stay cheap
// next to the raw steady clock it wraps.
#include "platform/Platform.h"

#include <benchmark/benchmark.h>
#include <chrono>

static void BM_SteadyClockReference(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(std::chrono::steady_clock::now());
}
BENCHMARK(BM_SteadyClockReference);

static void BM_PlatformNowMs(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(platform::NowMs());
}
BENCHMARK(BM_PlatformNowMs);

BENCHMARK_MAIN();
