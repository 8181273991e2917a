// The multiplayer race end on the real game over the sample track, with a
// connection that is never opened: the way out through screen 64, the
// pause menu closed first, and the server's reports of the finished cars.
#include <gtest/gtest.h>

#include <memory>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "StatesTestSupport.h"
#include "cars/RaceCar.h"
#include "application/GameUtils.h"
#include "Network/MpRaceManager.h"
#include "objects/RaceMarkers.h"
#include "states/RaceStates.h"
#include "support/BdaeWriter.h"
#include "support/MpPacketWriter.h"
#include "support/RenderSampleData.h"
#include "support/network/QueuedMessages.h"
#include "ui/QuadSceneNodes.h"
#include "world/RaceWorld.h"

using namespace statestest;

namespace {

class MultiplayerEndTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        m_drive.Install(6);
        LoadSampleTrack();
        GoTo(52);
        ASSERT_GE(GetRacerCount(), 3);
        mp = GetRaceManager();
        ASSERT_NE(mp, nullptr);
        comms = std::make_unique<Comms>(mp);
        mp->m_pComms = comms.get();
        // A paired peer: the connection holds while nothing else is set up.
        comms->m_connectionType = Comms::kBluetooth;
        comms->SetDeviceConnected(1);
        mp->ResetCommandBuffers();
        for (int i = 0; i < GetRacerCount(); ++i) GetRacer(i)->SetRacePosition(i + 1);
    }
    void TearDown() override {
        if (!kit.IsStarted()) return StatesTest::TearDown();  // nothing was set up
        mp->m_pComms = nullptr;
        comms.reset();
        game().SetRaceType(0);
        StatesTest::TearDown();
    }
    GS_Race& race() { return *GetRaceState(); }
    std::vector<testsupport::QueuedFinish> Finishes() const { return testsupport::QueuedFinishes(*mp); }
    RaceCar& player() { return *GetRacer(-1); }
    void SetServer(bool server) { comms->m_isServer = server; }
    static int RaceGoneMs(int beyondTheEnd) { return GS_Race::kChaseRaceMs + beyondTheEnd; }
    // Runs the check until it reports the end or gives up after a few tries.
    int ChecksUntilEnd() {
        for (int i = 1; i <= 3; ++i)
            if (race().CheckMultiplayerRaceEnd()) return i;
        return 0;
    }
    RecordingHandler m_drive{"RaceDriveHandler"};
    MpRaceManager* mp = nullptr;
    std::unique_ptr<Comms> comms;
};

TEST_F(MultiplayerEndTest, TheLastLapLeadsThroughScreen64ToTheDebriefing) {
    SetServer(false);
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd()) << "still racing";
    player().SetLap(game().GetLapCount() + 1);
    player().m_raceTimer.elapsed = 61000;
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    EXPECT_EQ(Screen(), 64);
    EXPECT_FALSE(player().HasFinished());
    EXPECT_TRUE(race().CheckMultiplayerRaceEnd());
    EXPECT_EQ(states().GetPendingScreenId(), 65);
    EXPECT_TRUE(player().HasFinished());
    EXPECT_EQ(player().GetControllerType(), 3);
    EXPECT_TRUE(Finishes().empty()) << "a client reports nothing";
}

TEST_F(MultiplayerEndTest, TheServerReportsEveryCarThatCrossesTheLine) {
    SetServer(true);
    const int laps = game().GetLapCount();
    GetRacer(1)->SetLap(laps + 1);
    GetRacer(1)->m_raceTimer.elapsed = 58000;
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    ASSERT_EQ(Finishes().size(), 1u);
    EXPECT_EQ(Finishes()[0].carId, 1);
    EXPECT_EQ(Finishes()[0].timeMs, 58000);
    EXPECT_EQ(Finishes()[0].place, 2);
    EXPECT_TRUE(GetRacer(1)->HasFinished());
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    EXPECT_EQ(Finishes().size(), 1u) << "reported once";

    player().SetLap(laps + 1);
    player().m_raceTimer.elapsed = 61000;
    EXPECT_EQ(ChecksUntilEnd(), 0) << "the server keeps its race state going";
    EXPECT_TRUE(player().HasFinished());
    ASSERT_EQ(Finishes().size(), 2u);
    EXPECT_EQ(Finishes()[1].timeMs, 61000);
    EXPECT_EQ(states().GetPendingScreenId(), 65);
}

// A client's car state says its car finished as soon as the client saw it
// cross; on a busy host that state is taken in the frame before the host's
// copy of the car crosses. The car still gets its place and time once the
// copy crosses, and once only.
TEST_F(MultiplayerEndTest, TheServerReportsACarWhoseStateSaidItFinishedFirst) {
    SetServer(true);
    mp->MP_ClearPlayers();
    for (int i = 0; i < 2; ++i) mp->MP_AddPlayerDetails(("P" + std::to_string(i)).c_str(), i, i, nullptr);
    testsupport::ByteWriter state;
    const zorvex::core::vector3df at = GetRacer(1)->GetPosition();
    state.u32be(5000).u16be(1 | 2 << 4 | 0x4000).u16be(0).f32(at.X).f32(at.Y).f32(at.Z);
    const auto datagram =
        testsupport::MpDatagram({}, {testsupport::MpMessage(mp::MP_MESSAGE_CARSTATE, state.data(), 21)});
    ASSERT_EQ(comms->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), 1, nullptr), 1);
    mp->MP_HandleIncomingMessages();
    ASSERT_TRUE(GetRacer(1)->HasFinished()) << "the state's finished bit";
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    EXPECT_TRUE(Finishes().empty()) << "not over the line here yet";

    GetRacer(1)->SetLap(game().GetLapCount() + 1);
    GetRacer(1)->m_raceTimer.elapsed = 58000;
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    ASSERT_EQ(Finishes().size(), 1u);
    EXPECT_EQ(Finishes()[0].carId, 1);
    EXPECT_EQ(Finishes()[0].timeMs, 58000);
    EXPECT_EQ(Finishes()[0].place, 2);
    EXPECT_EQ(GetRacer(1)->m_finishPosition, 2);
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    EXPECT_EQ(Finishes().size(), 1u) << "reported once";
}

TEST_F(MultiplayerEndTest, AnOpenPauseMenuClosesFirst) {
    SetServer(false);
    GoTo(73);
    ASSERT_TRUE(Top()->IsNamed("GS_IGM"));
    // Over the line under the menu (the race runs on beneath it).
    player().SetLap(game().GetLapCount() + 1);
    EXPECT_FALSE(race().CheckMultiplayerRaceEnd());
    EXPECT_EQ(states().GetPendingScreenId(), 52) << "back to the race screen";
    EXPECT_FALSE(player().HasFinished());
}

TEST_F(MultiplayerEndTest, TheChaseEndsForEverybodyAfterFourMinutes) {
    game().SetRaceType(6);
    SetServer(true);
    for (int i = 0; i < GetRacerCount(); ++i) GetRacer(i)->m_rabbitTime = 100 * (i + 1);
    mp->raceStartTime = GetTimeMs() - RaceGoneMs(-1000);
    EXPECT_EQ(ChecksUntilEnd(), 0);
    EXPECT_EQ(Screen(), 52);
    mp->raceStartTime = GetTimeMs() - RaceGoneMs(1000);
    EXPECT_EQ(ChecksUntilEnd(), 2) << "screen 64 first";
    const auto finishes = Finishes();
    ASSERT_EQ(static_cast<int>(finishes.size()), GetRacerCount());
    EXPECT_EQ(finishes[0].carId, 0) << "the local car first";
    for (const auto& report : finishes) EXPECT_EQ(report.timeMs, 100 * (report.carId + 1)) << report.carId;
    for (int i = 0; i < GetRacerCount(); ++i) EXPECT_TRUE(GetRacer(i)->HasFinished()) << i;
}

TEST_F(MultiplayerEndTest, TheRaceDataGoesOutOnlyWhileDriving) {
    SetServer(false);
    for (const std::pair<int, int>& c : {std::pair{52, 1}, std::pair{51, 0}}) {
        GoTo(c.first, true);
        // The car states are due: the last went out a second ago.
        mp->lastCarStateTime = GetTimeMs() - 1000;
        const int before = mp->lastCarStateTime;
        race().Update(33);
        EXPECT_EQ(mp->lastCarStateTime != before ? 1 : 0, c.second) << c.first;
    }
}

TEST_F(MultiplayerEndTest, ALostPeerEndsTheRaceOnTheConnectionLostScreen) {
    SetServer(false);
    comms->SetDeviceConnected(1);
    race().Update(33);
    EXPECT_EQ(states().GetPendingScreenId(), 0) << "the peer is there";
    comms.reset(new Comms(mp));
    comms->m_connectionType = Comms::kBluetooth;
    mp->m_pComms = comms.get();
    struct Case {
        int screen, quitFlag;
        bool leaves;
    };
    for (const Case& c : {Case{51, 1, false}, Case{52, 1, true}, Case{53, 2, true}, Case{65, 2, false}}) {
        GoTo(c.screen, true);
        ASSERT_EQ(Screen(), c.screen);
        mp->m_quitFlag = c.quitFlag;
        kit.app().HoldFrameClock();
        race().Update(33);
        EXPECT_EQ(states().GetPendingScreenId() == 77, c.leaves) << c.screen;
        EXPECT_EQ(mp->m_quitFlag, c.leaves ? 0 : c.quitFlag) << c.screen;
        EXPECT_EQ(kit.app().IsFrameClockHeld(), c.screen == 65) << c.screen << ": the pause request goes with the race";
        kit.app().ReleaseFrameClock();
        states().ChangeState(52);
        states().ApplyPending();
    }
}

TEST_F(MultiplayerEndTest, RemoteCarsShowTheirConnectionMarkerAndTagsOnlyNextToThePlayer) {
    ASSERT_GE(GetRacerCount(), 4);
    mp->m_nPlayerIdx = 0;
    // Cars built for a multiplayer race carry a marker.
    for (int i = 1; i < GetRacerCount(); ++i) {
        GetRacer(i)->CreateOverheadTags();
        ASSERT_NE(GetRacer(i)->GetMarker(), nullptr);
    }
    const struct {
        int racer, quality;
        bool marker;
        int icon;
        bool tag;  // places 2 and 3 against the player's first
    } cases[] = {{1, 1, false, -1, true}, {2, 2, true, 0, false}, {3, 3, true, 1, false}};
    const auto slot = [&](int index, int playerId, int quality) {
        MpPlayerDetails& p = mp->m_players[index];
        p.status = 1;
        p.playerId = static_cast<std::int8_t>(playerId);
        p.connectionStatus = static_cast<std::uint8_t>(quality);
    };
    slot(0, 0, 3);   // the local player
    slot(9, 40, 3);  // a racer index no car has
    for (const auto& c : cases) slot(c.racer, c.racer, c.quality);
    for (int i = 0; i < GetRacerCount(); ++i) GetRacer(i)->SetNameTagVisible(true);
    race().UpdateRemoteMarkers();
    for (const auto& c : cases) {
        const RaceCar& car = *GetRacer(c.racer);
        EXPECT_EQ(car.GetMarker()->isVisible(), c.marker) << c.racer;
        EXPECT_EQ(car.GetMarkerIcon(), c.icon) << c.racer;
        EXPECT_EQ(car.GetNameTag()->isVisible(), c.tag) << c.racer;
    }
    // Once the race is over every remote car's marker and tag go.
    race().m_bRaceOver = true;
    race().UpdateRemoteMarkers();
    for (const auto& c : cases) {
        EXPECT_FALSE(GetRacer(c.racer)->GetMarker()->isVisible()) << c.racer;
        EXPECT_FALSE(GetRacer(c.racer)->GetNameTag()->isVisible()) << c.racer;
    }
    for (MpPlayerDetails& p : mp->m_players) p = {};
}

// The race frame of a multiplayer chase runs the rabbit zone: the server's
// frame makes the last racer in the list within reach the rabbit and holds
// every other racer back; a client's frame never takes it.
TEST_F(MultiplayerEndTest, TheServersRaceFrameHandsTheRabbitZoneToTheLastRacerInReach) {
    game().SetRaceType(6);
    RabbitRaceZone* zone = game().GetRabbitZone();
    ASSERT_NE(zone, nullptr);
    ASSERT_TRUE(testsupport::WriteFile(kit.resources() + RabbitRaceZone::kModel,
                                       testsupport::BdaeBytes(testsupport::RaceMarkerFile("rabbit_race_zone", false))));
    const int last = GetRacerCount() - 1;
    // A zone spot in the level data, where the last racer stands.
    const std::vector<zorvex::core::vector3df> spots = RabbitZonePositions();
    RabbitZonePositions() = {GetRacer(last)->GetSceneNode()->getAbsolutePosition()};
    // The zone asks the game's multiplayer manager whether this machine serves.
    MpManager* manager = MpManager::GetInstance();
    Comms* const managerComms = manager->m_pComms;
    manager->m_pComms = comms.get();
    mp->raceStartTime = GetTimeMs(); // the chase has just begun
    for (const bool server : {false, true}) {
        SetServer(server);
        zone->SpawnAtRandomPoint();
        ASSERT_NE(zone->m_pNode, nullptr);
        for (int i = 0; i < GetRacerCount(); ++i) GetRacer(i)->m_rabbitImmunity = 0;
        race().Update(33);
        EXPECT_EQ(zone->m_bTaken, server ? 1 : 0) << server;
        EXPECT_EQ(zone->m_pNode->isVisible(), !server) << server;
        for (int i = 0; i < GetRacerCount(); ++i) {
            EXPECT_EQ(GetRacer(i)->m_isRabbit, server && i == last ? 1 : 0) << server << " " << i;
            EXPECT_GT(GetRacer(i)->m_rabbitImmunity, server && i != last ? 2900 : -1) << server << " " << i;
        }
    }
    RabbitZonePositions() = spots;
    manager->m_pComms = managerComms;
}

} // namespace
