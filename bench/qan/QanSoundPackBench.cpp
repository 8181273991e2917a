// The sound pack: loading a generated "sounds.xml" of 588 sounds and 48
// events (file read, parse and tables), against tinyxml2 parsing the same
// text alone from memory (the reference and floor; target: the load at most
// 1.5 times it).
#include <benchmark/benchmark.h>
#include <tinyxml2.h>

#include <string>

#include "qan/QanSoundPack.h"
#include "support/SoundPackWriter.h"
#include "support/TestSupport.h"

namespace {

struct PackFile {
    PackFile() { testsupport::WriteFile(path, text); }
    std::string text = testsupport::GeneratedSoundPack(588, 48);
    testsupport::TempDir dir;
    std::string path = dir.file("sounds.xml");
};

void ParseOnly(benchmark::State& state)
{
    PackFile file;
    for (auto _ : state) {
        tinyxml2::XMLDocument document;
        document.Parse(file.text.c_str(), file.text.size());
        benchmark::DoNotOptimize(document.Error());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(ParseOnly);

void LoadPack(benchmark::State& state)
{
    PackFile file;
    QanSoundPack pack;
    for (auto _ : state)
        benchmark::DoNotOptimize(pack.LoadXml(file.path.c_str()));
    if (pack.GetSoundCount() != 588 || pack.GetEventCount() != 48)
        state.SkipWithError("the pack did not load");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.text.size()));
}
BENCHMARK(LoadPack);

} // namespace

BENCHMARK_MAIN();
