// The race-loading screen of the running game on OpenGL (offscreen Mesa)
// over a sample track: from the moment the loading screen is asked for to
// the frame in which the race's first screen (the start camera that leads
// into the countdown) takes over, one frame presented at a time, against
// reading and inflating, through the engine's zip reader, every member of
// the same track archive that the load opens (each once), measured in the
// same run. Target: the load's wall time at most twice the archive's
// reading. Counters: load_ms (wall), load_cpu_ms (the main thread's CPU
// time), frames, raster_threads, archive_ms, members, archive_bytes and
// ratio (load_ms over archive_ms).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "RoadMeasures.h"
#include "data/TrackList.h"
#include "platform/Platform.h"
#include "states/GameState.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/game/GLKitOptions.h"
#include "support/game/GameTestKit.h"
#include "world/RaceWorld.h"
#include "world/TrackFiles.h"
#include "world/TrackScene.h"
#include "zorvex/io/CZipReader.h"
#include "zorvex/io/IReadFile.h"

namespace {

constexpr int kWidth = 960;
constexpr int kHeight = 640;
constexpr int kTrackId = 8;  // "Rio.track"
constexpr int kLoadScreen = 46;
// A screen without a scene: entering it releases the track scene, so that
// the next loading screen builds the scene anew.
constexpr int kSceneFreeScreen = 75;
constexpr int kFrameMs = 33;
constexpr int kMaxFrames = 2000;

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The game on a hidden window, ready to load a free race of type 0.
class LoadingGame {
public:
    LoadingGame() {
        window = testsupport::CreateHiddenGLWindow(kWidth, kHeight);
        if (!window) {
            problem = std::string("no OpenGL window: ") + platform::LastError();
            return;
        }
        if (!kit.Start(gametest::GLKitOptions(window, kWidth, kHeight))) {
            problem = "the game did not start: " + kit.error();
            return;
        }
        Frame();
        TrackList* tracks = kit.game().GetTrackList();
        row = tracks ? tracks->FindTrack(kTrackId) : -1;
        if (row < 0) {
            problem = "no sample track";
            return;
        }
        trackFile = tracks->GetFileName(row).c_str();
        archive = kit.resources() + world::MakeTrackFileNames(trackFile).archive;
        kit.game().SetSelectedTrack(row);
        kit.game().SetRaceType(0);
    }
    ~LoadingGame() {
        kit.Stop();
        if (window) platform::DestroyWindow(window);
    }
    LoadingGame(const LoadingGame&) = delete;
    LoadingGame& operator=(const LoadingGame&) = delete;

    // One frame of the game, presented as the shell presents it.
    void Frame() {
        kit.RunFrames(1, kFrameMs);
        platform::Present(window);
    }
    bool InLoadingState() {
        GameState* top = kit.game().GetCurrentState();
        return top && top->IsNamed("GS_Race_Load");
    }
    // Asks for the loading screen and runs frames until the race's first
    // screen has taken over; false when it never does.
    bool LoadRace() {
        kit.game().ChangeScreen(kLoadScreen, true);
        Frame();
        frames = 1;
        while (InLoadingState() && frames < kMaxFrames) {
            Frame();
            ++frames;
        }
        GameState* top = kit.game().GetCurrentState();
        return top && top->IsNamed("GS_Race") && GetRacerCount() > 0;
    }
    // Leaves the race for a screen without a scene.
    void LeaveRace() {
        kit.game().ChangeScreen(kSceneFreeScreen, true);
        Frame();
    }

    platform::Window* window = nullptr;
    gametest::GameKit kit;
    std::string problem;
    std::string trackFile;
    std::string archive;
    int row = -1;
    // The frames the latest load ran.
    int frames = 0;
};

// The members of the track's archive that its load opens: the track file,
// the extra, collision and sky box scenes and the textures its dependency
// list names.
std::vector<std::string> LoadedMembers(const std::string& trackFile, const TrackScene& scene) {
    const world::TrackFileNames names = world::MakeTrackFileNames(trackFile);
    std::vector<std::string> members = {trackFile, names.extraScene, names.collisionScene, names.skybox};
    members.insert(members.end(), scene.GetDependencies().begin(), scene.GetDependencies().end());
    return members;
}

// Opens the named members of the archive through the engine's zip reader
// and reads each whole (a deflated member is inflated as it opens); the
// members found and the bytes read.
struct ArchiveRead {
    int members = 0;
    std::int64_t bytes = 0;
};
ArchiveRead ReadArchiveMembers(const std::string& path, const std::vector<std::string>& members,
                               std::vector<std::uint8_t>& buffer) {
    auto* zip = new zorvex::io::CZipReader(path.c_str(), true, true);
    ArchiveRead read;
    for (const std::string& name : members) {
        zorvex::io::IReadFile* member = zip->openFile(name.c_str());
        if (!member) continue;
        const std::int64_t size = member->getSize();
        buffer.resize(static_cast<std::size_t>(size));
        read.bytes += member->read(buffer.data(), static_cast<std::uint32_t>(size));
        ++read.members;
        member->drop();
    }
    zip->drop();
    return read;
}

void BM_RaceLoadingScreenToCountdown(benchmark::State& state) {
    LoadingGame game;
    if (!game.problem.empty()) {
        state.SkipWithError(game.problem.c_str());
        return;
    }
    // The first load compiles the shaders and fills the caches the later
    // ones find ready.
    if (!game.LoadRace()) {
        state.SkipWithError("the race did not start after its loading screen");
        return;
    }
    const std::vector<std::string> members =
        LoadedMembers(game.trackFile, *static_cast<TrackScene*>(game.kit.game().GetScene()));
    game.LeaveRace();
    std::vector<std::uint8_t> buffer;
    double loadMs = 0.0;
    double loadCpuMs = 0.0;
    double archiveMs = 0.0;
    ArchiveRead read;
    for (auto _ : state) {
        const double cpuStart = roadbench::ThreadCpuMs();
        Clock::time_point start = Clock::now();
        const bool raced = game.LoadRace();
        const double load = MsSince(start);
        loadCpuMs += roadbench::ThreadCpuMs() - cpuStart;
        state.SetIterationTime(load / 1000.0);
        if (!raced) {
            state.SkipWithError("the race did not start after its loading screen");
            break;
        }
        loadMs += load;
        game.LeaveRace();
        start = Clock::now();
        read = ReadArchiveMembers(game.archive, members, buffer);
        archiveMs += MsSince(start);
        benchmark::DoNotOptimize(buffer.data());
    }
    const double n = static_cast<double>(state.iterations());
    if (n > 0 && archiveMs > 0.0) {
        state.counters["load_ms"] = loadMs / n;
        state.counters["load_cpu_ms"] = loadCpuMs / n;
        state.counters["frames"] = game.frames;
        state.counters["raster_threads"] = roadbench::RasterThreads();
        state.counters["archive_ms"] = archiveMs / n;
        state.counters["ratio"] = loadMs / archiveMs;
        state.counters["members"] = read.members;
        state.counters["archive_bytes"] = static_cast<double>(read.bytes);
    }
}
BENCHMARK(BM_RaceLoadingScreenToCountdown)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
