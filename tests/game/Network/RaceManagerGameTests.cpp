// The race manager inside the real game on the generated test track: what
// this machine tells the others about its session and its car, and the
// drag lanes a host and a joiner put the players' cars on from the player
// count of the host's start of loading.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "Network/MpMessageBuffer.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "application/Game.h"
#include "application/RaceType.h"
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

// A drag race of three or four players, each car on its own lane: the host
// puts every player's car on its drag lane each frame, as many as the player
// count it sent in its start of loading, and no further car; a joiner, which
// took that count from the host's message, puts only its own car there.
TEST_F(RaceManagerInGameTest, TheHostPutsEveryPlayersCarOnItsDragLaneAndAJoinerOnlyItsOwn) {
    const struct {
        int players;
        int local;
    } cases[] = {{3, 0}, {4, 0}, {3, 2}, {4, 1}};
    constexpr int kCars = 5;
    for (int i = 0; i < kCars; ++i) AddRacer(0).ChangeDragLane(i % 4 + 1);
    const int start = track.scene().GetCar(0)->GetSplineIndex();
    game().SetSelectedTrack(0);
    for (const auto& c : cases) {
        const bool host = c.local == 0;
        SCOPED_TRACE(std::to_string(c.players) + " players, " + (host ? "the host" : "joiner " + std::to_string(c.local)));
        const auto freshSession = [&] {
            mp->m_pComms = nullptr;
            delete comms;
            mp->Reset();
            mp->m_pComms = comms = new testsupport::RecordingComms(mp);
        };
        freshSession();

        // The host's start of loading, sent to each joiner.
        comms->BecomeServer(c.players);
        const std::uint8_t params[6] = {};
        mp->MP_AddPlayerDetails("host", 0, 0, params);
        for (int p = 1; p < c.players; ++p) mp->MP_AddPlayerDetails("joiner", comms->AddPeer(42000 + p, true), p, params);
        mp->m_nPlayerIdx = 0;
        for (int device = 1; device < c.players; ++device) mp->MP_ServerSendStartLoading(device);
        ASSERT_EQ(comms->sent.size(), static_cast<std::size_t>(c.players - 1));
        if (!host) {
            // The joiner's machine takes the message its device was sent.
            const std::vector<std::uint8_t> sent = comms->sent[static_cast<std::size_t>(c.local - 1)].bytes;
            ASSERT_GT(sent.size(), 14u);
            ASSERT_EQ(sent[13], mp::MP_MESSAGE_STARTLOADING);
            freshSession();
            comms->BecomeClient();
            comms->m_devices[comms->AddPeer(42000, true, "server")]->info[0] = 0;
            MpMessageReader reader(sent.data() + 14, static_cast<int>(sent.size()) - 14);
            ASSERT_TRUE(mp->OnStartLoading(reader));
            ASSERT_EQ(mp->m_nPlayerIdx, c.local);
        }
        game().SetRaceType(ERACETYPE_DRAG);
        EXPECT_EQ(g_opponentCount, c.players - 1);

        // The players' cars and one more behind them, all on the main line.
        for (int i = 0; i < kCars; ++i) {
            RaceCar& car = *track.scene().GetCar(i);
            car.SetControllerType(i == c.local ? Car::kPlayer : Car::kRemote);
            car.SetSpline(start, false);
        }
        track.scene().UpdateWorld(33, 33);
        for (int i = 0; i < kCars; ++i) {
            const RaceCar& car = *track.scene().GetCar(i);
            ASSERT_NE(car.GetDragLaneSplineIndex(), start);
            const bool onLane = host ? i < c.players : i == c.local;
            EXPECT_EQ(car.GetSplineIndex(), onLane ? car.GetDragLaneSplineIndex() : start) << "car " << i;
        }
    }
}

} // namespace
