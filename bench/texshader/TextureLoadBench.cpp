// A race's worth of mipmapped textures (24 files of 256 x 256 with their
// full chains, as a track and its cars bring) loaded through the texture
// manager, in place against in the background with two CPU task threads.
// Reported: the time until every texture is usable (in place: loaded; in
// the background: its placeholder is there) and the time until every
// texture is complete, with the main thread running the bind tasks as the
// device's step does. Report-only.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "support/engine/TaskWorkerThread.h"
#include "zorvex/io/CFileSystem.h"
#include "zorvex/task/CTaskHandler.h"
#include "zorvex/video/CTextureManager.h"

using namespace zorvex;
using namespace zorvex::video;

namespace {

constexpr int TEXTURES = 24;
constexpr u32 SIZE = 256;

struct TextureSet
{
    testsupport::TempDir dir;
    std::vector<std::string> files;
    TextureSet()
    {
        for (int i = 0; i < TEXTURES; ++i) {
            files.push_back(dir.file("t" + std::to_string(i) + ".dds"));
            testsupport::WriteFile(files.back(), testsupport::WriteMippedRgbaDds(SIZE, SIZE, u8(i)));
        }
    }
};

TextureSet& textureSet()
{
    static TextureSet set;
    return set;
}

// Loads the set into a new driver's manager; returns the seconds until every
// texture was handed back and until every one was complete.
void loadSet(benchmark::State& state, bool background)
{
    TextureSet& set = textureSet();
    task::CMainThreadTaskHandler mainThread;
    std::vector<std::unique_ptr<testsupport::TaskWorkerThread>> workers;
    if (background)
        for (int i = 0; i < 2; ++i)
            workers.push_back(std::make_unique<testsupport::TaskWorkerThread>());
    boost::intrusive_ptr<io::CFileSystem> files(new io::CFileSystem());
    double usable = 0, complete = 0;
    for (auto _ : state) {
        boost::intrusive_ptr<testsupport::CRecordingVideoDriver> driver(new testsupport::CRecordingVideoDriver(),
                                                                        false);
        CTextureManager& manager = *driver->getTextureManager();
        manager.setFileSystem(files.get());
        const auto start = std::chrono::steady_clock::now();
        std::vector<boost::intrusive_ptr<ITexture>> textures;
        for (const std::string& file : set.files)
            textures.push_back(manager.getTexture(file.c_str()));
        const auto handedBack = std::chrono::steady_clock::now();
        while (manager.getPendingLoadCount() > 0)
            mainThread.runOnce(false);
        const auto done = std::chrono::steady_clock::now();
        for (const auto& t : textures)
            if (!t || !t->hasFlag(ITexture::FLAG_COMPLETE))
                state.SkipWithError("a texture did not complete");
        usable += std::chrono::duration<double>(handedBack - start).count();
        complete += std::chrono::duration<double>(done - start).count();
        textures.clear();
        manager.setFileSystem(nullptr);
    }
    const double n = double(state.iterations());
    state.counters["usable_ms"] = 1000.0 * usable / n;
    state.counters["complete_ms"] = 1000.0 * complete / n;
    state.counters["textures"] = TEXTURES;
}

void BM_RaceTexturesInPlace(benchmark::State& state) { loadSet(state, false); }
BENCHMARK(BM_RaceTexturesInPlace)->Unit(benchmark::kMillisecond);

void BM_RaceTexturesInTheBackground(benchmark::State& state) { loadSet(state, true); }
BENCHMARK(BM_RaceTexturesInTheBackground)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
