// 2D drawing throughput: 10,000 small quads per frame through the 2D driver
// into the recording driver. Reports the driver draw calls issued per frame
// against the batched target (ceil(N / 43): 43 quads of 4 vertices fit in a
// pending batch of 175 vertices) and the CPU time per frame. The reference
// issues the same quads straight to the driver's 2D rectangle, without the
// 2D driver's material handling.
#include <benchmark/benchmark.h>

#include "CRecordingVideoDriver.h"
#include "zorvex/video/C2DDriver.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;
using namespace zorvex::video;
using Call = testsupport::CRecordingVideoDriver::ECall;

namespace {

constexpr int QUADS = 10000;

double drawCallsPerFrame(const testsupport::CRecordingVideoDriver& driver)
{
    return double(driver.countOf(Call::Draw) + driver.countOf(Call::Draw2DRectangle));
}

void setCounters(benchmark::State& state, double drawCalls)
{
    state.counters["draw_calls_per_frame"] = drawCalls;
    state.counters["target_draw_calls"] = double((QUADS + 42) / 43);
    state.counters["quads_per_frame"] = QUADS;
}

void BM_2DDriverQuads(benchmark::State& state)
{
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(new testsupport::CRecordingVideoDriver(), false);
    boost::intrusive_ptr<ITexture> texture =
        driver->getTextureManager()->addTexture(core::dimension2d<u32>(64, 64), "atlas", EPF_A8R8G8B8, false);
    boost::intrusive_ptr<C2DDriver> twoD(new C2DDriver(driver.get()), false);
    const SColor white(255, 255, 255, 255);
    for (auto _ : state) {
        driver->clearCalls();
        for (int i = 0; i < QUADS; ++i) {
            const core::position2d<s32> at((i % 100) * 8, (i / 100) * 8);
            twoD->draw2DImage(texture, at, core::rect<s32>(0, 0, 8, 8), nullptr, white, true);
        }
        benchmark::ClobberMemory();
    }
    // The calls of the last frame are still recorded.
    setCounters(state, drawCallsPerFrame(*driver));
}
BENCHMARK(BM_2DDriverQuads)->Unit(benchmark::kMillisecond);

void BM_ReferenceDirectQuads(benchmark::State& state)
{
    boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(new testsupport::CRecordingVideoDriver(), false);
    const SColor colors[4] = {SColor(255, 255, 255, 255), SColor(255, 255, 255, 255), SColor(255, 255, 255, 255),
                              SColor(255, 255, 255, 255)};
    for (auto _ : state) {
        driver->clearCalls();
        for (int i = 0; i < QUADS; ++i) {
            const core::rect<s32> dest((i % 100) * 8, (i / 100) * 8, (i % 100) * 8 + 8, (i / 100) * 8 + 8);
            driver->draw2DRectangle(dest, core::rect<s32>(0, 0, 8, 8), colors, nullptr);
        }
        benchmark::ClobberMemory();
    }
    // The calls of the last frame are still recorded.
    setCounters(state, drawCallsPerFrame(*driver));
}
BENCHMARK(BM_ReferenceDirectQuads)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
