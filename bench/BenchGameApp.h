#pragma once
// The application on the null driver for the game's benchmarks: saves in a
// temporary folder, a pacing clock that advances 40 ms per Step so that no
// frame sleeps. Create it after setting up whatever the first frames need.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "application/Application.h"
#include "application/Game.h"
#include "profile/ProfileSeams.h"

class BenchGameApp {
public:
    BenchGameApp() {
        char pattern[] = "/tmp/drivon-bench-XXXXXX";
        const char* made = mkdtemp(pattern);
        m_folder = made ? std::string(made) + "/" : std::string("/tmp/");
        m_shell = std::make_unique<Shell>(m_folder);
        SetShellSeam(m_shell.get());
        Application::SetFrameClock(FrameClock{[this] { return m_now; }, [this](std::uint32_t ms) { m_now += ms + 1; }});
        Game::SetDeviceParameterHook([](zorvex::SDeviceCreationParameters& params) { params.DriverType = 0; });
    }
    ~BenchGameApp() {
        Application::Destroy();
        Game::SetDeviceParameterHook(nullptr);
        Application::SetFrameClock({});
        SetShellSeam(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }
    BenchGameApp(const BenchGameApp&) = delete;
    BenchGameApp& operator=(const BenchGameApp&) = delete;

    void Create() { Application::Create(m_folder.c_str(), 0, 0, 960, 640); }
    void Step() {
        m_now += 40;
        Application::GetInstance()->Update();
    }

private:
    class Shell : public ShellSeam {
    public:
        explicit Shell(std::string folder) : m_folder(std::move(folder)) {}
        std::string GetSaveFilePath(const char* name) const override { return m_folder + name; }

    private:
        std::string m_folder;
    };

    std::string m_folder;
    std::unique_ptr<Shell> m_shell;
    std::uint32_t m_now = 1000;
};
