#pragma once
// The application on the null driver with the track scene loaded and no
// state on screen, for the race world's benchmarks.
#include "../BenchGameApp.h"
#include "application/Game.h"
#include "application/StateManager.h"
#include "world/TrackScene.h"
#include "states/ScreenTable.h"

class BenchTrackScene {
public:
    BenchTrackScene() {
        ClearStateTables();
        m_app.Create();
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        Game::GetInstance()->LoadScene();
    }
    // The tables go back first; the application is destroyed next.
    ~BenchTrackScene() { ResetStateTables(); }
    BenchTrackScene(const BenchTrackScene&) = delete;
    BenchTrackScene& operator=(const BenchTrackScene&) = delete;

    TrackScene& track() { return *static_cast<TrackScene*>(Game::GetInstance()->GetScene()); }

private:
    BenchGameApp m_app;
};
