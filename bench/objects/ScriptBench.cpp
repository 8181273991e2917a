// Reading a level-script file of 200 threads of 10 time entries (one
// command with two parameters each) into cinematic threads, against the
// engine XML reader's own pass over the same text (target: at most 1.5 times
// that floor, measured in the same run).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "objects/CinematicObject.h"
#include "support/LevelScriptXmlWriter.h"
#include "world/RewindManager.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/io/IXMLReader.h"

namespace {

std::vector<std::uint8_t> ScriptBytes() {
    testsupport::LevelScriptXmlWriter script;
    for (int t = 0; t < 200; ++t) {
        script.thread(0, t);
        for (int e = 0; e < 10; ++e)
            script.time(e * 100)
                .action("Message_Show", {{"string", "$MessageType", "MESSAGETYPE_ONE"}, {"int", "Time", "3000"}}, e)
                .endTime();
        script.endThread();
    }
    return script.bytes();
}

zorvex::io::IXMLReader* OpenReader(std::vector<std::uint8_t>& bytes) {
    zorvex::io::CMemoryReadFile file(bytes.data(), static_cast<std::int32_t>(bytes.size()), "script.xml", false);
    return zorvex::io::createIXMLReader(&file);
}

void BM_ReadLevelScript(benchmark::State& state) {
    std::vector<std::uint8_t> bytes = ScriptBytes();
    RewindManager::GetInstance();
    CinematicObject cinematics;
    for (auto _ : state) {
        zorvex::io::IXMLReader* reader = OpenReader(bytes);
        cinematics.ReadScript(reader, 1, nullptr);
        reader->drop();
        state.PauseTiming();
        cinematics.DeleteInstances();
        state.ResumeTiming();
    }
    state.counters["threads"] = 200;
}
BENCHMARK(BM_ReadLevelScript);

void BM_ReadLevelScriptFloor(benchmark::State& state) {
    std::vector<std::uint8_t> bytes = ScriptBytes();
    for (auto _ : state) {
        zorvex::io::IXMLReader* reader = OpenReader(bytes);
        int nodes = 0;
        while (reader->read()) {
            benchmark::DoNotOptimize(reader->getNodeName());
            ++nodes;
        }
        benchmark::DoNotOptimize(nodes);
        reader->drop();
    }
}
BENCHMARK(BM_ReadLevelScriptFloor);

} // namespace
BENCHMARK_MAIN();
