#pragma once
// Race cars on the test oval for the race rules: racers by index (index 0,
// or the multiplayer player index, is the local player's car), a multiplayer
// session on this device as host or client, and the game's messages,
// earnings and profile the rules change.
#include <gtest/gtest.h>

#include <cstdint>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "application/Game.h"
#include "cars/RaceCar.h"
#include "Network/MpRaceManager.h"
#include "ai/TrafficManager.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "support/game/CarTestTrack.h"
#include "support/network/QueuedMessages.h"
#include "world/RaceWorld.h"
#include "world/TrackScene.h"

namespace racerules_test {

class RaceRulesTest : public gametest::CarTestTrackTest {
protected:
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        game().GetMessages().clear();
        game().m_raceEarnings = 0;
        game().SetRaceType(0);
    }
    void TearDown() override {
        MpManager* mp = MpManager::GetInstance();
        mp->m_pComms = nullptr;
        mp->m_nPlayerIdx = 0;
        game().SetRacing(false);
        game().SetRaceType(0);
        game().GetTrafficManager()->Clear();
        gametest::CarTestTrackTest::TearDown();
    }

    Game& game() { return kit.game(); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }

    // Appends `count` racers, each with its list index as id, on the +X
    // straight 20 m apart; the local player's car is driven by the player.
    void AddRacers(int count) {
        for (int i = 0; i < count; ++i) {
            const int id = GetRacerCount();
            auto* car = new RaceCar(0, RaceCarSetup(), 0, &track.scene(), id, Car::kAI);
            const gametest::CarTestTrack::Pose pose = gametest::CarTestTrack::PoseAt(500.0f + 20.0f * id);
            car->PlaceAt(pose.position, pose.rotation, false, true);
            track.AddRacer(car);
            car->SetControllerType(car->IsLocalPlayer() ? Car::kPlayer : Car::kAI);
        }
    }
    RaceCar& Racer(int i) { return *GetRacer(i); }

    // A multiplayer race on this device as host or client, whose player has
    // that racer index.
    void Multiplayer(bool host, int local = 0) {
        MpManager* mp = MpManager::GetInstance();
        mp->m_pComms = &comms;
        comms.m_isServer = host;
        mp->m_nPlayerIdx = local;
    }
    MpRaceManager& raceManager() { return *GetRaceManager(); }
    // What the race manager has queued for the next sending.
    std::vector<testsupport::QueuedFinish> QueuedFinishes() { return testsupport::QueuedFinishes(raceManager()); }
    std::vector<int> QueuedCars(int type) { return testsupport::QueuedCars(raceManager(), type); }

    const std::vector<GameMessage>& messages() { return game().GetMessages(); }
    static std::uint32_t Colour(const GameMessage& message) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(message.data));
    }

    Comms comms{MpManager::GetInstance()};
};

} // namespace racerules_test
