// Present of a picture of the window's own size (one copy, unscaled) against
// Present of a 640 x 480 picture in the same window (one copy, scaled, with
// bars), over a window of the display's size: the cost of showing a game
// full screen on a display that keeps its own mode.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <iterator>
#include <string>

#include "platform/Platform.h"

namespace {

struct PresentWindow {
    PresentWindow() {
        if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!platform::Init()) return;
        platform::DisplayMode desktop;
        if (!platform::GetDesktopDisplayMode(desktop)) return;
        platform::WindowDesc desc;
        desc.width = desktop.width;
        desc.height = desktop.height;
        desc.resizable = false;
        desc.swapInterval = 0;
        window = platform::CreateGLWindow(desc);
        const platform::GLEntryPoint table[] = {
            {"glClear", reinterpret_cast<void**>(&clear), true},
            {"glClearColor", reinterpret_cast<void**>(&clearColor), true},
            {"glFinish", reinterpret_cast<void**>(&finish), true},
        };
        if (window && !platform::LoadGLEntryPoints(table, std::size(table))) window = nullptr;
    }
    platform::Window* window = nullptr;
    void (*clear)(unsigned) = nullptr;
    void (*clearColor)(float, float, float, float) = nullptr;
    void (*finish)() = nullptr;
};

PresentWindow& Shared() {
    static PresentWindow shared;
    return shared;
}

void RunPresent(benchmark::State& state, int pictureWidth, int pictureHeight) {
    PresentWindow& w = Shared();
    if (!w.window) {
        state.SkipWithError("no OpenGL window");
        return;
    }
    int dw = 0, dh = 0;
    platform::GetDrawableSize(w.window, dw, dh);
    platform::SetBackingSize(w.window, pictureWidth, pictureHeight);
    w.clearColor(0.2f, 0.4f, 0.6f, 1.0f);
    for (auto _ : state) {
        w.clear(0x4000);
        platform::Present(w.window);
        w.finish();
    }
    int pw = 0, ph = 0;
    platform::GetPictureSize(w.window, pw, ph);
    state.SetLabel(std::to_string(pw) + "x" + std::to_string(ph) + " on " + std::to_string(dw) + "x" +
                   std::to_string(dh));
}

// Reference: the picture drawn at the drawable's size, copied unscaled.
void BM_PresentPictureOfTheWindowsSize(benchmark::State& state) { RunPresent(state, 0, 0); }
BENCHMARK(BM_PresentPictureOfTheWindowsSize)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_PresentPicture640x480Scaled(benchmark::State& state) { RunPresent(state, 640, 480); }
BENCHMARK(BM_PresentPicture640x480Scaled)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace
BENCHMARK_MAIN();
