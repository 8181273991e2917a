#pragma once
// The running game for the HUD and minimap tests: a recording driver that
// builds the effect files' GLSL techniques over table shaders (so that the
// minimap has its technique and parameters), and a track scene with racers.
#include "CTableShaderManager.h"
#include "application/StateManager.h"
#include "cars/RaceCar.h"
#include "states/ScreenTable.h"
#include "support/game/BareRaceCar.h"
#include "support/game/GameTestKit.h"
#include "support/game/MinimapInputs.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace hudtest {

class HudGameTest : public gametest::GameKitTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.glslEffects = true;
        return options;
    }
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        ClearStateTables();
        gametest::DeclareMinimapInputs(static_cast<testsupport::CTableShaderDriver&>(kit.driver()));
    }
    void TearDown() override {
        if (MpManager* mp = MpManager::GetInstance()) {
            if (mp->IsMultiplayer()) mp->MP_Disconnect();
            mp->m_nPlayerIdx = 0;
        }
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    // The track scene with `count` racers in places 1..count.
    TrackScene& LoadTrack(int count) {
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        kit.game().LoadScene();
        auto& track = static_cast<TrackScene&>(*kit.game().GetScene());
        for (int i = 0; i < count; ++i) {
            auto* car = gametest::NewBareRaceCar();
            car->SetRacePosition(i + 1);
            track.AddRacer(car);
        }
        return track;
    }
};

} // namespace hudtest
