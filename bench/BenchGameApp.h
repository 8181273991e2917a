#pragma once
// The application on the null driver for the game's benchmarks: saves in a
// temporary folder, a pacing clock that advances 40 ms per Step so that no
// frame sleeps. Create it after setting up whatever the first frames need.
#include <cstdint>

#include "BenchSaveFolder.h"
#include "application/Application.h"
#include "application/Game.h"

class BenchGameApp {
public:
    BenchGameApp() {
        Application::SetFrameClock(FrameClock{[this] { return m_now; }, [this](std::uint32_t ms) { m_now += ms + 1; }});
        Game::SetDeviceParameterHook([](zorvex::SDeviceCreationParameters& params) { params.DriverType = 0; });
    }
    ~BenchGameApp() {
        Application::Destroy();
        Game::SetDeviceParameterHook(nullptr);
        Application::SetFrameClock({});
    }
    BenchGameApp(const BenchGameApp&) = delete;
    BenchGameApp& operator=(const BenchGameApp&) = delete;

    void Create() { Application::Create(m_saves.path().c_str(), 0, 0, 960, 640); }
    // The folder the application runs from (its resources in "res/").
    const std::string& folder() const { return m_saves.path(); }
    void Step() {
        m_now += 40;
        Application::GetInstance()->Update();
    }

private:
    BenchSaveFolder m_saves;
    std::uint32_t m_now = 1000;
};
