// A car past the road's walls in the running race world: the sample circuit
// loaded through every step of the track scene, the player's car put on the
// grass beyond a wall and driven on by the world's own frames, in a race of
// one machine and as the host of a multiplayer race. The grass the scene
// draws is ground: the car stays on it, drivable, and it never drops out of
// the world.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Network/Comms.h"
#include "Network/MpRaceManager.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "data/CarDataFile.h"
#include "data/TrackList.h"
#include "states/ScreenTable.h"
#include "support/TrackSampleScenes.h"
#include "support/game/GameTestKit.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace {

using zorvex::core::vector3df;

constexpr int kSampleCircuit = 1;
constexpr int kFrameMs = 33;
constexpr float kPi = 3.14159265f;

class OffTheWorld : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        CarDataFile* cars = game().GetCarData();
        if (cars->GetRecordCount() == 0) cars->LoadCarData();
        ASSERT_GT(cars->GetRecordCount(), 0);
        ClearStateTables();
        SetLocalRaceFlag(false);
        game().SetRaceType(0);
        game().SetLapCount(3);
        game().SetOpponentCount(-1);
        game().SetSelectedTrack(game().GetTrackList()->FindTrack(kSampleCircuit));
        GetCurrentScreenRow()->sceneName = "TRACK_SCENE";
        game().LoadScene();
        track = static_cast<TrackScene*>(game().GetScene());
        int step = 0;
        for (int i = 0; i < 1000 && !track->Load(step); ++i) {
        }
        ASSERT_EQ(step, TrackScene::kLastLoadStep);
        game().SetRacing(true);
    }
    void TearDown() override {
        if (MpRaceManager* mp = GetRaceManager()) mp->m_pComms = nullptr;
        comms.reset();
        game().SetRacing(false);
        game().UnloadScene();
        ResetStateTables();
        gametest::GameKitTest::TearDown();
    }
    Game& game() { return kit.game(); }

    // A racer of the car table's first row on the start straight, `right`
    // metres to the right of the racing line (negative: towards the outside).
    RaceCar& AddRacer(int id, float x, float right, float heading) {
        const int controller = id == 0 ? Car::kPlayer : Car::kAI;
        auto* car = new RaceCar(0, RaceCarSetup{}, 0, track, id, controller);
        track->AddRacer(car);
        car->PlaceAt(vector3df(x, 0.0f, -testsupport::kSampleRoadHalfSide + right), vector3df(0.0f, heading, 0.0f),
                     false, true);
        car->SetSpline(0, true);
        car->UpdateSplinePosition(0);
        car->SetControllerType(controller);
        car->SetRacePosition(id + 1);
        car->EnableControls();
        return *car;
    }
    // This machine hosts a multiplayer race with one peer.
    void HostMultiplayer() {
        MpRaceManager* mp = GetRaceManager();
        ASSERT_NE(mp, nullptr);
        comms = std::make_unique<Comms>(mp);
        mp->m_pComms = comms.get();
        comms->m_connectionType = Comms::kBluetooth;
        comms->m_isServer = true;
        comms->SetDeviceConnected(1);
        mp->ResetCommandBuffers();
    }
    void Frame() { track->UpdateWorld(kFrameMs, kFrameMs); }

    TrackScene* track = nullptr;
    std::unique_ptr<Comms> comms;
};

TEST_F(OffTheWorld, APlayersCarOnTheGrassPastAWallStaysOnTheGroundAndDrives) {
    struct Case {
        const char* where;
        float right;  // from the racing line; the walls stand 15 m either side
        bool multiplayer;
    };
    const Case cases[] = {{"past the outer wall", -25.0f, false},
                          {"inside the inner wall", 25.0f, false},
                          {"past the outer wall, hosting", -25.0f, true}};
    RaceCar& player = AddRacer(0, -40.0f, 0.0f, kPi / 2.0f);
    // Driven by the computer, as the player's car drives itself between
    // the race's screens.
    player.SetControllerType(Car::kAI);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        if (c.multiplayer) HostMultiplayer();
        // Along the start straight, as the race goes.
        player.PlaceAt(vector3df(-40.0f, 0.0f, -testsupport::kSampleRoadHalfSide + c.right),
                       vector3df(0.0f, kPi / 2.0f, 0.0f), false, true);
        player.SetSpline(0, true);
        player.UpdateSplinePosition(0);
        const vector3df start = player.GetPosition();
        float lowest = start.Y;
        for (int ms = 0; ms < 3000; ms += kFrameMs) {
            Frame();
            lowest = std::fmin(lowest, player.GetPosition().Y);
        }
        EXPECT_GT(lowest, testsupport::kSampleVergeHeight - 0.5f) << "the car dropped out of the world";
        EXPECT_NEAR(player.GetPosition().Y, testsupport::kSampleVergeHeight, 0.1f) << "on the grass";
        const vector3df moved = player.GetPosition() - start;
        EXPECT_GT(std::hypot(moved.X, moved.Z), 20.0f) << "it drives on";
    }
}

} // namespace
