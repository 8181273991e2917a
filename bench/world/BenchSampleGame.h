#pragma once
// The application on the null driver over the sample data, with the given
// scene name in the current screen row, for the scene-loading benchmarks.
#include <string>

#include "../BenchGameApp.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "platform/Platform.h"
#include "render/RaceSceneManager.h"
#include "states/ScreenTable.h"
#include "support/SampleData.h"
#include "zorvex/SDeviceHooks.h"
#include "zorvex/collada/CResFileManager.h"

class BenchSampleGame {
public:
    explicit BenchSampleGame(const char* sceneName) {
        ClearStateTables();
        std::string error;
        ok = testsupport::WriteSampleData(m_app.folder() + "res", error);
        // As the shell does: the game's scene manager and the .bdae manager.
        platform::SetResourceDir(m_app.folder() + "res/");
        registerRaceSceneManagerFactory();
        zorvex::collada::registerResFileManager();
        m_app.Create();
        GetCurrentScreenRow()->sceneName = sceneName;
    }
    ~BenchSampleGame() {
        if (Game* game = Game::GetInstance()) game->UnloadScene();
        ResetStateTables();
        zorvex::getDeviceHooks() = m_hooks;
    }
    BenchSampleGame(const BenchSampleGame&) = delete;
    BenchSampleGame& operator=(const BenchSampleGame&) = delete;
    bool ok = false;
    // One frame of the application (40 ms of its clock).
    void Step() { m_app.Step(); }

private:
    zorvex::SDeviceHooks m_hooks = zorvex::getDeviceHooks();
    BenchGameApp m_app;
};
