// Process entry: opens the game window on the platform layer, runs until the
// window is closed, and shuts down cleanly.
#include "platform/Platform.h"

#include <cstdio>

int main() {
    if (!platform::Init()) {
        std::fprintf(stderr, "Drivon: %s\n", platform::LastError());
        return 1;
    }
    platform::WindowDesc desc;
    desc.title = "Drivon";
    platform::Window* window = platform::CreateGLWindow(desc);
    if (!window) {
        std::fprintf(stderr, "Drivon: %s\n", platform::LastError());
        platform::Shutdown();
        return 1;
    }

    using ClearColorFn = void (*)(float, float, float, float);
    using ClearFn = void (*)(unsigned);
    ClearColorFn clearColor = nullptr;
    ClearFn clear = nullptr;
    const platform::GLEntryPoint entries[] = {
        {"glClearColor", reinterpret_cast<void**>(&clearColor), true},
        {"glClear", reinterpret_cast<void**>(&clear), true},
    };
    if (!platform::LoadGLEntryPoints(entries, sizeof(entries) / sizeof(entries[0]))) {
        std::fprintf(stderr, "Drivon: %s\n", platform::LastError());
        platform::DestroyWindow(window);
        platform::Shutdown();
        return 1;
    }

    bool running = true;
    while (running) {
        platform::Event event;
        while (platform::PollEvent(event)) {
            if (event.type == platform::EventType::Quit) running = false;
        }
        clearColor(0.f, 0.f, 0.f, 1.f);
        clear(0x00004000 /* colour buffer */);
        platform::Present(window);
        platform::SleepMs(16);
    }
    platform::DestroyWindow(window);
    platform::Shutdown();
    return 0;
}
