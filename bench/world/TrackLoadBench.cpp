// The track scene's 32 load steps over a generated sample track (its archive,
// main scene from the ".track" file, Extra, collision and failed-drift scenes,
// sky box, dependency textures, batches, level objects, racers and the rest)
// against reading the same sections and building the same scenes directly
// with the collada database (target: at most 1.3 times the reference,
// measured in the same run).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "BenchSampleGame.h"
#include "application/Game.h"
#include "data/TrackList.h"
#include "world/DependencyList.h"
#include "world/TrackFiles.h"
#include "world/TrackScene.h"
#include "zorvex/IDevice.h"
#include "zorvex/collada/CColladaDatabase.h"
#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/io/CWindowReadFile.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/CTextureManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

constexpr int kTrackId = 8; // "Rio.track"

void BM_TrackLoadSteps(benchmark::State& state) {
    BenchSampleGame bench("TRACK_SCENE");
    if (!bench.ok) {
        state.SkipWithError("no sample data");
        return;
    }
    Game* game = Game::GetInstance();
    game->SetSelectedTrack(kTrackId);
    game->SetOpponentCount(9);
    for (auto _ : state) {
        game->LoadScene();
        int step = 0;
        while (!game->GetScene()->Load(step)) {
        }
        state.PauseTiming();
        state.counters["racers"] = static_cast<TrackScene*>(game->GetScene())->GetRacerCount();
        game->UnloadScene();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TrackLoadSteps)->Unit(benchmark::kMillisecond);

// A section of the track's file as its own read file, up to the file's end.
zorvex::io::IReadFile* SectionWindow(TrackList& tracks, int row, int section) {
    zorvex::io::IReadFile* file = tracks.OpenTrackSection(row, section);
    if (!file) return nullptr;
    auto* window = new zorvex::io::CWindowReadFile(file, file->getSize() - file->getPos(), file->getFileName());
    file->drop();
    return window;
}

void BM_TrackScenesPeer(benchmark::State& state) {
    BenchSampleGame bench("TRACK_SCENE");
    if (!bench.ok) {
        state.SkipWithError("no sample data");
        return;
    }
    Game* game = Game::GetInstance();
    TrackList& tracks = *TrackList::GetInstance();
    zorvex::io::IFileSystem* fs = game->GetDevice()->getFileSystem().get();
    zorvex::video::IVideoDriver* driver = GetVideoDriver();
    const int row = tracks.FindTrack(kTrackId);
    const world::TrackFileNames names = world::MakeTrackFileNames(tracks.GetFileName(row).c_str());
    int built = 0;
    for (auto _ : state) {
        fs->addZipFileArchive(names.archive.c_str(), true, true, 1);
        std::vector<std::string> textures;
        zorvex::io::IReadFile* list = SectionWindow(tracks, row, 3);
        world::ReadDependencyArchive(list, textures);
        list->drop();
        for (const std::string& name : textures) (void)game->GetTextureManager()->getTexture(name.c_str());
        zorvex::io::IReadFile* main = SectionWindow(tracks, row, 3);
        zorvex::io::IReadFile* objects = tracks.OpenTrackSection(row, 1);
        std::uint8_t header[4] = {};
        objects->read(header, 4);
        objects->drop();
        zorvex::scene::ISceneNode* scenes[] = {
            zorvex::collada::CColladaDatabase::constructSceneFromReadFile(main, driver, false),
            zorvex::collada::CColladaDatabase::constructSceneFromFile(names.extraScene.c_str(), driver, true),
            zorvex::collada::CColladaDatabase::constructSceneFromFile(names.collisionScene.c_str(), driver, false),
            zorvex::collada::CColladaDatabase::constructSceneFromFile(names.skybox.c_str(), driver, false),
            zorvex::collada::CColladaDatabase::constructSceneFromFile("failed_drift.bdae", driver, false)};
        main->drop();
        fs->removeArchive(names.archive.c_str());
        state.PauseTiming();
        built = 0;
        for (zorvex::scene::ISceneNode* scene : scenes)
            if (scene) {
                ++built;
                scene->drop();
            }
        driver->releaseUnusedResources();
        state.ResumeTiming();
    }
    state.counters["scenes"] = built;
}
BENCHMARK(BM_TrackScenesPeer)->Unit(benchmark::kMillisecond);

} // namespace
