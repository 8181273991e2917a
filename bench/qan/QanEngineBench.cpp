// The sound engine's internal object:
//  - resolving a live emitter handle through its cache stamp, against
//    resolving one by id in the emitter map among 10,000 emitters (the
//    reference; target: the cached resolution at most 0.25 times it);
//  - one emitter pass over 256 playing emitters (reported).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "qan/QanEngineInternal.h"
#include "qan/QanManualDriver.h"
#include "support/SoundFileWriters.h"

namespace {

QanDriver* MakeManualDriver() { return new QanManualDriver(); }

struct Engine {
    explicit Engine(int emitters)
    {
        QanEngineInternal::SetDriverFactory(MakeManualDriver);
        engine = QanEngineInternal::GetInstance();
        engine->CreateDriver();
        engine->RegisterStreamFactory(QanCreateMemoryStream);
        engine->RegisterDecoderFactory(QanCreateRawDecoder);
        engine->RegisterDecoderFactory(QanCreateWavDecoder);
        auto wav = testsupport::PcmWav(1, 22050, std::vector<std::int16_t>(22050, 0));
        QanMemoryDescriptor descriptor{wav.data(), static_cast<std::int32_t>(wav.size()), 1, 0};
        data = engine->CreateData(0, &descriptor, 1, nullptr, 0);
        handles.reserve(static_cast<std::size_t>(emitters));
        for (int i = 0; i < emitters; ++i)
            handles.push_back(engine->CreateEmitter(data, 0, nullptr));
        engine->Update(0.0f);
    }
    ~Engine()
    {
        handles.clear();
        data = QanDataHandle();
        QanEngineInternal::DestroyInstance();
        QanEngineInternal::SetDriverFactory(nullptr);
    }
    QanEngineInternal* engine;
    QanDataHandle data;
    std::vector<QanEmitterHandle> handles;
};

// The engine with 10,000 emitters takes seconds to fill: it is made once for
// both resolution benchmarks (the library calls a benchmark several times
// while it finds the iteration count), not once per call.
std::unique_ptr<Engine>& SharedLarge()
{
    static std::unique_ptr<Engine> engine;
    return engine;
}

Engine& LargeEngine()
{
    if (!SharedLarge()) SharedLarge() = std::make_unique<Engine>(10000);
    return *SharedLarge();
}

void ResolveCached(benchmark::State& state)
{
    Engine& e = LargeEngine();
    const QanEmitterHandle& handle = e.handles[5000];
    for (auto _ : state) {
        e.engine->m_emitterLock.LockRead();
        benchmark::DoNotOptimize(e.engine->FindEmitter(handle));
        e.engine->m_emitterLock.UnlockRead();
    }
}
BENCHMARK(ResolveCached);

void ResolveById(benchmark::State& state)
{
    Engine& e = LargeEngine();
    const std::uint64_t id = static_cast<std::uint64_t>(e.handles[5000].GetId());
    // No object pointer: every resolution searches the map by id.
    QanEmitterHandle byId(static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id >> 32),
                          QanEngineInternal::InstanceCell(), nullptr, 0, 0);
    for (auto _ : state) {
        e.engine->m_emitterLock.LockRead();
        benchmark::DoNotOptimize(e.engine->FindEmitter(byId));
        e.engine->m_emitterLock.UnlockRead();
    }
}
BENCHMARK(ResolveById);

void EmitterPass256(benchmark::State& state)
{
    SharedLarge().reset(); // the engine is one instance
    Engine e(256);
    for (auto& h : e.handles)
        e.engine->PlayEmitter(h, true, 0.0f);
    QanManualDriver* driver = static_cast<QanManualDriver*>(e.engine->GetDriver());
    std::vector<std::int16_t> block(1024);
    for (auto _ : state) {
        e.engine->Update(0.0116f);
        state.PauseTiming();
        driver->FillBuffer(block.data(), 512);
        state.ResumeTiming();
    }
}
BENCHMARK(EmitterPass256);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    SharedLarge().reset(); // before the engine's own statics go
    benchmark::Shutdown();
    return 0;
}
