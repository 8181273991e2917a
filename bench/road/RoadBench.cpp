// The road of one race in the real program on OpenGL (offscreen Mesa):
// start-up, main menu, a free race driven along the track's racing line,
// the debriefing and back to the main menu.
//
// DrivenRaceFrames: the main thread's CPU time (CLOCK_THREAD_CPUTIME_ID)
// around each of 600 frames of the driven race - the game's update and its
// draw submission; Mesa's llvmpipe rasterises on threads of its own, whose
// time the clock does not count, and the time the main thread waits for
// them is not CPU time. Targets: median at most 2 ms, 99th percentile at
// most 4 ms. It also reports the process's peak resident memory (ru_maxrss)
// at the road's end; the road is the program's first benchmark, so the peak
// is the whole road's (no target is set for it; it was last measured at
// 183 MiB). The road's steps are printed with the resident memory at each
// and the peak so far.
//
// DRIVON_ROAD_BENCH_QUIT=1 (the test command's brief run) leaves the race
// after its measured frames the player's short way, through the pause menu's
// Quit, back to the main menu, instead of driving on to the finish and the
// debriefing: the same measured frames, and the steps' memory up to the main
// menu again, for about a third less CPU time under the sanitizers.
//
// Reference_BareEngineFrame: the same clock around frames of the engine
// alone on a window of the same size - begin the scene, clear, draw an empty
// scene graph through its camera, end the scene, present - measured in the
// same run: the fixed cost every frame pays to the driver, which the race
// frame's figures are read against.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "RoadMeasures.h"
#include "platform/Platform.h"
#include "support/engine/HiddenGLWindow.h"
#include "support/road/RoadDriver.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/opengl/CProgrammableGLDriver.h"

namespace {

constexpr int kMeasuredFrames = 600;

void SetFrameCounters(benchmark::State& state, const std::vector<double>& frames) {
    state.counters["frames"] = static_cast<double>(frames.size());
    state.counters["median_ms"] = roadbench::Quantile(frames, 0.5);
    state.counters["p99_ms"] = roadbench::Quantile(frames, 0.99);
    state.counters["raster_threads"] = roadbench::RasterThreads();
}

// Whether the race is left through the pause menu after the measured frames.
bool QuitAfterMeasuring() {
    const char* quit = std::getenv("DRIVON_ROAD_BENCH_QUIT");
    return quit && std::string(quit) == "1";
}

void BM_DrivenRaceFrames(benchmark::State& state) {
    for (auto _ : state) {
        road::RoadDriver road;
        std::string error;
        if (!road.StartDrivenRace(error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        std::vector<double> frames;
        frames.reserve(kMeasuredFrames);
        while (static_cast<int>(frames.size()) < kMeasuredFrames && road.StateName() == "GS_Race") {
            // The steering keys are the player's, not the frame's.
            road.SteerAlongSpline();
            const double start = roadbench::ThreadCpuMs();
            road.RunFrames(1);
            frames.push_back(roadbench::ThreadCpuMs() - start);
        }
        if (static_cast<int>(frames.size()) < kMeasuredFrames) {
            state.SkipWithError("the race ended before its measured frames");
            return;
        }
        const bool ok = QuitAfterMeasuring() ? road.QuitRaceToMainMenu(error)
                                             : road.DriveToDebrief(error) && road.BackToMainMenu(error);
        if (!ok) {
            state.SkipWithError(error.c_str());
            return;
        }
        road.Quit();
        SetFrameCounters(state, frames);
        state.counters["peak_rss_mib"] = static_cast<double>(road::RoadDriver::PeakRssKb()) / 1024.0;
        // Each step of the road with the resident memory then and the peak
        // so far.
        std::printf("The road, step by step:\n%s", road.MarkTable().c_str());
    }
}
BENCHMARK(BM_DrivenRaceFrames)->Iterations(1)->Unit(benchmark::kMillisecond);

// The hidden window, the desktop GLSL driver and an empty scene graph with
// its camera, as large as the road's window.
class BareEngine {
public:
    BareEngine(int width, int height) {
        m_window = testsupport::CreateHiddenGLWindow(width, height);
        if (!m_window) return;
        platform::MakeCurrent(m_window);
        driver = new zorvex::video::CDesktopGLSLDriver(nullptr);
        if (!driver->genericDriverInit(zorvex::core::dimension2d<zorvex::s32>(width, height), false)) return;
        scene = new zorvex::scene::CSceneManager(driver, nullptr);
        auto* camera = new zorvex::scene::CCameraSceneNode(-1, {0.f, 2.f, -6.f}, {0.f, 0.f, 10.f});
        scene->getRootSceneNode()->addChild(camera);
        camera->drop();
        scene->setActiveCamera(camera);
    }
    ~BareEngine() {
        if (scene) scene->drop();
        if (driver) driver->drop();
        if (m_window) platform::DestroyWindow(m_window);
    }
    BareEngine(const BareEngine&) = delete;
    BareEngine& operator=(const BareEngine&) = delete;

    bool Ready() const { return scene != nullptr; }
    void Frame() {
        driver->beginScene();
        driver->clearBuffers(3);
        scene->drawAll();
        driver->endScene();
        platform::Present(m_window);
    }

    zorvex::video::CDesktopGLSLDriver* driver = nullptr;
    zorvex::scene::CSceneManager* scene = nullptr;

private:
    platform::Window* m_window = nullptr;
};

void BM_Reference_BareEngineFrame(benchmark::State& state) {
    for (auto _ : state) {
        BareEngine engine(960, 640);
        if (!engine.Ready()) {
            state.SkipWithError("OpenGL could not start");
            return;
        }
        for (int i = 0; i < 10; ++i) engine.Frame();
        std::vector<double> frames;
        frames.reserve(kMeasuredFrames);
        for (int i = 0; i < kMeasuredFrames; ++i) {
            const double start = roadbench::ThreadCpuMs();
            engine.Frame();
            frames.push_back(roadbench::ThreadCpuMs() - start);
        }
        SetFrameCounters(state, frames);
    }
}
BENCHMARK(BM_Reference_BareEngineFrame)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
