// The race manager inside the real game on the generated test track: what
// this machine tells the others about its session and its car.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "Network/MpRaceManager.h"
#include "cars/RaceCar.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "support/game/CarTestTrack.h"
#include "support/network/NetworkTestSupport.h"
#include "world/TrackScene.h"

namespace {

class RaceManagerInGameTest : public gametest::CarTestTrackTest {
protected:
    void SetUp() override {
        gametest::CarTestTrackTest::SetUp();
        if (HasFatalFailure()) return;
        mp = GetRaceManager();
        ASSERT_NE(mp, nullptr);
        comms = new testsupport::RecordingComms(mp);
        mp->m_pComms = comms;
    }
    void TearDown() override {
        if (mp) {
            mp->m_pComms = nullptr;
            delete comms;
        }
        gametest::CarTestTrackTest::TearDown();
    }
    Game& game() { return kit.game(); }
    RaceCar& AddRacer(int model) {
        const int id = track.scene().GetRacerCount();
        auto* car = new RaceCar(model, RaceCarSetup(), 0, &track.scene(), id, Car::kPlayer);
        track.AddRacer(car);
        return *car;
    }

    MpRaceManager* mp = nullptr;
    testsupport::RecordingComms* comms = nullptr;
};

TEST_F(RaceManagerInGameTest, TheServerInfoDescribesTheSessionAndTheFirstCarsProfileEntry) {
    struct Case {
        bool server;
        int clients;
        std::array<int, 12> info;
    };
    // Track 4, race type 5, player limit 6, slot 0 car 9; the scene's first
    // car is model 3 whose profile entry starts 10, 11, 12, 13, 14.
    const Case cases[] = {
        {true, 2, {4, 5, 3, 6, 0, 9, 14, 10, 11, 12, 13, 1}},
        {false, 1, {4, 5, 2, 6, 0, 9, 14, 10, 11, 12, 13, 0}},
    };
    PlayerProfile& profile = game().GetSaveManager()->GetProfile();
    for (int i = 0; i < 5; ++i) profile.carUpgrades[3][i] = static_cast<std::uint8_t>(10 + i);
    profile.carUpgrades[5][4] = 99;
    AddRacer(3);
    AddRacer(5);
    game().SetSelectedTrack(4);
    game().SetRaceType(5);
    game().SetRaceSetupValue(0, 9);
    mp->m_nPlayerLimit = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.server ? "server" : "client");
        mp->m_pComms = nullptr;
        delete comms;
        mp->m_pComms = comms = new testsupport::RecordingComms(mp);
        if (c.server)
            comms->BecomeServer(c.clients + 1);
        else
            comms->BecomeClient();
        for (int p = 0; p < c.clients; ++p) comms->AddPeer(42000 + p, true);
        std::fill(std::begin(comms->m_deviceInfo), std::end(comms->m_deviceInfo), 0xEE);
        mp->FillServerInfo();
        for (int b = 0; b < 12; ++b) EXPECT_EQ(comms->m_deviceInfo[b], c.info[static_cast<std::size_t>(b)]) << b;
    }
}

TEST_F(RaceManagerInGameTest, WithoutACarInTheSceneTheProfileBytesAreZero) {
    comms->BecomeServer(2);
    std::fill(std::begin(comms->m_deviceInfo), std::end(comms->m_deviceInfo), 0xEE);
    mp->FillServerInfo();
    for (int b = 6; b <= 10; ++b) EXPECT_EQ(comms->m_deviceInfo[b], 0) << b;
    EXPECT_EQ(comms->m_deviceInfo[11], 1);
}

} // namespace
