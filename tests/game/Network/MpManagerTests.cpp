// The multiplayer manager over a recording transport: the player table, the
// senders, player removal, the base message handler and the synchronised start.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Network/MpManager.h"
#include "Network/MpMessageBuffer.h"
#include "application/GameUtils.h"
#include "Network/MpRaceManager.h"
#include "support/MpPacketWriter.h"
#include "support/network/NetworkTestSupport.h"

namespace {

using testsupport::MpDatagram;
using testsupport::MpMessage;

// Records the notices of departed players and the start callbacks.
class TestManager : public MpRaceManager {
public:
    void OnPlayerDisconnectedWhileLoading(int playerId) override {
        departed.push_back(playerId);
        MpRaceManager::OnPlayerDisconnectedWhileLoading(playerId);
    }
    void OnClientsSynchronized() override { ++synchronised; }
    void OnStartGo() override { ++went; }
    using MpManager::Send;
    // Every device's clock samples: round trips, then offsets.
    using Samples = std::vector<std::int32_t>;
    Samples TakeSamples() const {
        Samples taken(&m_clockRtt[0][0], &m_clockRtt[0][0] + mp::kMaxDevices * kClockSamples);
        taken.insert(taken.end(), &m_clockOffset[0][0], &m_clockOffset[0][0] + mp::kMaxDevices * kClockSamples);
        return taken;
    }
    // The samples that differ from `before`, as "rtt[d][k] a -> b".
    std::string ChangedSamples(const Samples& before) const {
        const Samples now = TakeSamples();
        std::string changed;
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == before[i]) continue;
            const std::size_t at = i % (mp::kMaxDevices * kClockSamples);
            changed += (i == at ? "rtt[" : "offset[") + std::to_string(at / kClockSamples) + "][" +
                       std::to_string(at % kClockSamples) + "] " + std::to_string(before[i]) + " -> " +
                       std::to_string(now[i]) + "; ";
        }
        return changed;
    }
    std::vector<int> departed;
    int synchronised = 0;
    int went = 0;
};

class MpManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        mp.Reset();
        mp.m_pComms = comms = new testsupport::RecordingComms(&mp);
    }
    void Server(int clients) {
        comms->BecomeServer(clients + 1);
        comms->m_lastPingTime = GetTimeMs();
        for (int i = 0; i < clients; ++i) comms->AddPeer(41000 + i, true);
    }
    void Client(int connectionType = Comms::kLocalWiFi) {
        comms->BecomeClient(connectionType);
        comms->AddPeer(41000, true, "server");
    }
    // Hands a datagram from `device` to the transport and lets the manager
    // handle what it queued.
    void Deliver(int device, std::initializer_list<std::vector<std::uint8_t>> messages) {
        const auto datagram = MpDatagram({}, messages);
        ASSERT_EQ(comms->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), device, nullptr), 1);
        mp.MP_HandleIncomingMessages();
    }
    std::vector<std::uint8_t> Body(const testsupport::RecordingComms::Datagram& datagram) {
        return std::vector<std::uint8_t>(datagram.bytes.begin() + 13, datagram.bytes.end());
    }
    void AddPlayers(int count) {
        const std::uint8_t params[6] = {1, 2, 3, 4, 5, 6};
        for (int i = 0; i < count; ++i) mp.MP_AddPlayerDetails(("p" + std::to_string(i)).c_str(), i, i, params);
    }

    testsupport::ManualClock clock;
    testsupport::CommsLogCapture log;
    TestManager mp;
    testsupport::RecordingComms* comms = nullptr;
};

TEST_F(MpManagerTest, WithoutATransportThereIsNoGame) {
    TestManager idle;
    EXPECT_FALSE(idle.IsMultiplayer());
    EXPECT_FALSE(idle.IsServer());
    EXPECT_FALSE(idle.IsLocalConnection());
    EXPECT_EQ(idle.GetComms(), nullptr);
    EXPECT_TRUE(idle.m_bLocalMode);
    EXPECT_FALSE(idle.m_bWifiMode || idle.m_bBluetoothMode || idle.m_bOnlineMode || idle.m_bReturnToLobby);
    EXPECT_EQ(idle.m_lobbyId, -1);
    EXPECT_EQ(idle.m_nConnectedPlayersAtStart, 2);
    EXPECT_FALSE(idle.MP_StartClientBT()) << "Bluetooth needs a transport";
    EXPECT_FALSE(idle.MP_StartServerBT());
    idle.MP_Disconnect();
    idle.RemovePlayer(0, 0);
}

TEST_F(MpManagerTest, PlayerTableFillsInOrderAndRefusesAnEleventh) {
    AddPlayers(10);
    EXPECT_FALSE(mp.MP_AddPlayerDetails("eleventh", 10, 3, nullptr));
    EXPECT_EQ(log.Count("no empty slot for eleventh"), 1);
    EXPECT_EQ(mp.MP_GetDeviceIndexForPlayer(9), 9);
    EXPECT_STREQ(mp.MP_GetPlayerNameForPlayer(3), "p3");

    mp.MP_MarkPlayerDisconnected(2);
    mp.MP_MarkPlayerForLaterDisconnect(4);
    EXPECT_EQ(mp.MP_GetDeviceIndexForPlayer(2), 2);
    EXPECT_EQ(mp.MP_GetDeviceIndexForPlayer(4), 4);
    EXPECT_STREQ(mp.MP_GetPlayerNameForDevice(2), "p2");
    mp.MP_ClearPlayer(5);
    EXPECT_EQ(mp.MP_GetPlayerNameForPlayer(5), nullptr);
    EXPECT_EQ(mp.MP_GetPlayerParamForPlayer(5), nullptr);
    EXPECT_EQ(mp.MP_GetDeviceIndexForPlayer(5), -1) << "a free entry's markers never match";
    EXPECT_TRUE(mp.MP_AddPlayerDetails("new", 12, 5, nullptr));
    EXPECT_EQ(mp.MP_GetPlayerIndexForDevice(12), 5);

    mp.MP_AddPlayerDetails("x", 0, 0, nullptr);
    mp.MP_SetPlayerPingForDevice(1, 33);
    mp.MP_SetPlayerConnectionStatus(1, 3);
    EXPECT_EQ(mp.m_players[1].ping, 33);
    EXPECT_EQ(mp.m_players[1].connectionStatus, 3);
}

TEST_F(MpManagerTest, NoticesTakeTheFirstFreeEntry) {
    mp.MP_AddNotice("gone", 4);
    mp.MP_AddNotice(nullptr, 5);
    EXPECT_EQ(mp.m_notices[0].id, 4);
    EXPECT_EQ(mp.m_notices[0].timeLeft, 3000);
    EXPECT_EQ(mp.m_notices[1].id, -1);
    for (int i = 0; i < 40; ++i) mp.MP_AddNotice("many-many-many-many-many", i);
    EXPECT_EQ(mp.m_notices[31].id, 30);
    EXPECT_STREQ(mp.m_notices[31].name, "many-many-many-many-");
    mp.MP_ClearNotice(0);
    EXPECT_EQ(mp.m_notices[0].id, -1);
}

TEST_F(MpManagerTest, StartLoadingCarriesTenRecordsAndZeroPadding) {
    Server(2);
    const std::uint8_t host[6] = {9, 8, 7, 6, 5, 4};
    mp.MP_AddPlayerDetails("host", 0, 0, host);
    mp.MP_AddPlayerDetails("alice", 1, 1, host);
    mp.MP_AddPlayerDetails("bob", 2, 2, host);
    // The manager's own form (the race manager sends its own).
    mp.MpManager::MP_ServerSendStartLoading(2);
    ASSERT_EQ(comms->sent.size(), 1u);
    const auto body = Body(comms->sent[0]);
    ASSERT_EQ(body.size(), 320u);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin(), body.begin() + 3), (std::vector<std::uint8_t>{18, 0, 2}));
    testsupport::ByteWriter bob;
    bob.u8(1).u8(2).u8(2).bytes(host, 6).str("bob").zeros(17);
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 3 + 2 * 29, body.begin() + 3 + 3 * 29), bob.data());
    testsupport::ByteWriter free;
    free.u8(0).u8(0xFF).u8(0xFF).bytes(std::vector<std::uint8_t>(6, 0xFF).data(), 6).zeros(20);
    for (int record = 3; record < 10; ++record)
        EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 3 + record * 29, body.begin() + 3 + (record + 1) * 29),
                  free.data())
            << record;
    EXPECT_EQ(std::vector<std::uint8_t>(body.begin() + 293, body.end()), std::vector<std::uint8_t>(27, 0));
    EXPECT_TRUE(testsupport::ReadMpHeader(comms->sent[0].bytes).reliable);

    // Players details carry the same records after the receiver's id.
    mp.MP_SendPlayersDetailsTo(2);
    ASSERT_EQ(comms->sent.size(), 2u);
    const auto details = Body(comms->sent[1]);
    ASSERT_EQ(details.size(), 350u);
    EXPECT_EQ(details[0], 5);
    EXPECT_EQ(details[1], 2);
    EXPECT_TRUE(std::equal(body.begin() + 3, body.begin() + 293, details.begin() + 2));
    EXPECT_EQ(std::vector<std::uint8_t>(details.begin() + 292, details.end()), std::vector<std::uint8_t>(58, 0));
}

TEST_F(MpManagerTest, SendersComposeTheirMessages) {
    Server(1);
    AddPlayers(2);
    struct Case {
        const char* what;
        void (*send)(TestManager&);
        int device;
        bool reliable;
        std::vector<std::uint8_t> body;
    };
    const Case cases[] = {
        {"clock request", [](TestManager& m) { m.MP_SendReqClock(49, 1); }, 1, false, {7, 49}},
        {"player quit", [](TestManager& m) { m.MP_SendPlayerQuit(1); }, 1, true, {12, 1}},
        {"kick player", [](TestManager& m) { m.MP_SendKickPlayer(1, 0); }, 1, true, {17, 1, 0}},
        {"kick", [](TestManager& m) { m.SendKickTo(1); }, 1, true, {16}},
        {"quit", [](TestManager& m) { m.MP_SendQuit(); }, 1, false, {11}},
    };
    for (const Case& c : cases) {
        comms->TakeSent();
        c.send(mp);
        ASSERT_EQ(comms->sent.size(), 1u) << c.what;
        EXPECT_EQ(comms->sent[0].device, c.device) << c.what;
        EXPECT_EQ(Body(comms->sent[0]), c.body) << c.what;
        EXPECT_EQ(testsupport::ReadMpHeader(comms->sent[0].bytes).reliable, c.reliable) << c.what;
    }
}

TEST_F(MpManagerTest, ClientSendersGoToTheServer) {
    Client();
    mp.MP_SendClock(3, 0x01020304);
    mp.MP_ClientSendFinishedLoading();
    ASSERT_EQ(comms->sent.size(), 2u);
    EXPECT_EQ(Body(comms->sent[0]), (std::vector<std::uint8_t>{8, 3, 1, 2, 3, 4}));
    EXPECT_EQ(Body(comms->sent[1]), (std::vector<std::uint8_t>{19}));
}

TEST_F(MpManagerTest, AnOverflowedWriterIsToldAndStillSent) {
    Server(1);
    MpMessageWriter writer(14);
    writer.WriteU8(27);
    writer.WriteU8(1);
    EXPECT_TRUE(mp.Send(writer, 1, false, false, "test overflow", "test failure"));
    ASSERT_EQ(comms->sent.size(), 1u);
    EXPECT_EQ(Body(comms->sent[0]), (std::vector<std::uint8_t>{27})) << "as far as it was written";
    EXPECT_EQ(log.Count("test overflow"), 1);
}

TEST_F(MpManagerTest, PlayersPingsListEveryConnectedDeviceAndOverflowPastTen) {
    Server(12);
    for (int device = 1; device <= 12; ++device) comms->m_lastRtt[device] = 0x100 + device;
    AddPlayers(3);
    for (MpPlayerDetails& player : mp.m_players)
        if (player.status == 0) player.device = 12;  // a player of the twelfth device
    mp.m_players[9].status = 1;
    mp.MP_ServerSendPings(1);
    ASSERT_EQ(comms->sent.size(), 1u);
    const auto body = Body(comms->sent[0]);
    ASSERT_EQ(body.size(), 22u);
    EXPECT_EQ(body[1], 12) << "every connected device counts";
    EXPECT_EQ(body[2], 1);
    EXPECT_EQ(body[3], 1) << "the low byte";
    EXPECT_EQ(body[20], 10);
    EXPECT_EQ(mp.m_players[2].ping, 2);
    EXPECT_EQ(mp.m_players[9].ping, 12) << "a device past the body still has its ping stored";
    EXPECT_EQ(log.Count("MP_ServerSendPings: playersPings memory overflow"), 1);

    // Ten devices fill the body exactly.
    comms->TakeSent();
    comms->RemoveDevice(11);
    comms->RemoveDevice(12);
    mp.MP_ServerSendPings(1);
    ASSERT_EQ(comms->sent.size(), 1u);
    EXPECT_EQ(Body(comms->sent[0])[1], 10);
    EXPECT_EQ(log.Count("MP_ServerSendPings: playersPings memory overflow"), 1);
}

// The refused sends of a player's quit and finish are warnings (level 2):
// a transport that shows errors only leaves them out.
TEST_F(MpManagerTest, RefusedPlayerQuitAndFinishAreWarnings) {
    Server(1);
    comms->sendResult = -2;  // the socket refuses every datagram
    struct Case {
        int threshold;
        int lines;
    };
    for (const Case c : {Case{2, 1}, Case{3, 0}}) {
        SCOPED_TRACE(c.threshold);
        comms->m_logThreshold = c.threshold;
        log.Take();
        mp.MP_SendPlayerQuit(1);
        mp.MP_SendPlayerFinished(1, 2);
        EXPECT_EQ(log.Count("Comms: Send player quit message failed"), c.lines);
        EXPECT_EQ(log.Count("Comms: Send player playerFinished message failed"), c.lines);
    }
}

TEST_F(MpManagerTest, LobbyReportBytes) {
    MpMessageReader report(1011);
    WriteLobbySuccessReport(report, 0xBEEF, -1);
    report.Finish();
    ASSERT_EQ(report.GetSize(), 16);
    EXPECT_EQ(std::vector<std::uint8_t>(report.GetBuffer(), report.GetBuffer() + 16),
              (std::vector<std::uint8_t>{0x00, 0x0E, 0x01, 0x02, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0xBE, 0xEF, 0xFF,
                                         0xFF, 0xFF, 0xFF}));
    Server(1);
    EXPECT_TRUE(mp.MP_SendSuccessToLobby()) << "no lobby server: nothing to tell";
    EXPECT_TRUE(comms->sent.empty());
}

TEST_F(MpManagerTest, RemovingPlayers) {
    Server(3);
    AddPlayers(2);  // device 0 player 0 (host), device 1 player 1
    mp.RemovePlayer(1, 0);
    EXPECT_FALSE(comms->IsDeviceKnown(1));
    EXPECT_EQ(comms->SentTypes(2), std::vector<int>{12});
    EXPECT_EQ(mp.departed, std::vector<int>{1});
    EXPECT_EQ(mp.m_players[1].status, 2) << "the record stays, as a player who left";

    // A device that never got a player announces player 255 and takes
    // nobody out: the table stays as it was.
    comms->TakeSent();
    mp.departed.clear();
    MpPlayerDetails before[mp::kMaxPlayers];
    std::memcpy(before, mp.m_players, sizeof before);
    mp.RemovePlayer(2, 0);
    EXPECT_FALSE(comms->IsDeviceKnown(2));
    EXPECT_EQ(comms->SentTypes(3), std::vector<int>{12});
    ASSERT_EQ(comms->sent.size(), 1u);
    EXPECT_EQ(Body(comms->sent[0]), (std::vector<std::uint8_t>{12, 255}));
    EXPECT_EQ(mp.departed, std::vector<int>{-1});
    EXPECT_EQ(std::memcmp(before, mp.m_players, sizeof before), 0);
    mp.RemovePlayer(40, 0);
    mp.RemovePlayer(-1, 0);
}

TEST_F(MpManagerTest, ClientsRemoveTheServerOnlyForDeviceZero) {
    Client(Comms::kOnline);
    AddPlayers(2);
    mp.RemovePlayer(1, 0);
    EXPECT_EQ(mp.departed, std::vector<int>{1});
    EXPECT_TRUE(comms->IsDeviceConnected(0));
    mp.RemovePlayer(0, 0);
    EXPECT_FALSE(comms->IsDeviceKnown(0));
    EXPECT_EQ(mp.departed, std::vector<int>{1}) << "online: the server's entry stays";
    EXPECT_STREQ(mp.MP_GetPlayerNameForPlayer(0), "p0");
}

TEST_F(MpManagerTest, MessagesAreTakenOnlyFromWhoMaySendThem) {
    // A client: players details and time sync only from its server; clock
    // replies and finished loading are for servers. A clock request is
    // answered to the server whoever asks.
    Client();
    comms->AddPeer(41001, true, "other");
    mp.m_nPlayerIdx = 1;
    testsupport::ByteWriter details;
    details.u8(1);
    for (int i = 0; i < 10; ++i) details.u8(i < 2 ? 1 : 0).u8(i < 2 ? i : 0xFF).u8(i < 2 ? i : 0xFF).zeros(26);
    const auto playersDetails = MpMessage(5, details.data(), 350);
    const auto timeSync = MpMessage(6, {0, 0, 0, 40, 0xFF, 0xFF, 0xF0, 0x60}, 9);
    Deliver(1, {playersDetails, timeSync, MpMessage(7, {3}, 2), MpMessage(19, {}, 1)});
    EXPECT_EQ(mp.m_players[0].status, 0);
    EXPECT_EQ(mp.m_syncBaseTime, 0);
    EXPECT_EQ(comms->SentTypes(0), std::vector<int>{8});
    EXPECT_TRUE(comms->SentTypes(1).empty());
    comms->sent.clear();

    Deliver(0, {playersDetails, timeSync, MpMessage(7, {3}, 2), MpMessage(8, {3, 0, 0, 0, 1}, 6)});
    EXPECT_EQ(mp.m_players[1].status, 1);
    EXPECT_EQ(mp.m_players[1].device, 1);
    EXPECT_EQ(mp.m_syncBaseTime, 4000) << "minus the offset -4000";
    EXPECT_EQ(comms->m_smoothedRtt[0], 40);
    EXPECT_EQ(comms->SentTypes(0), std::vector<int>{8});
    EXPECT_EQ(mp.m_clockRtt[0][3], 0) << "a client records no clock samples";
}

TEST_F(MpManagerTest, AServersClockOffsetAtTheLimitStillGivesASharedTime) {
    Client();
    Deliver(0, {MpMessage(6, {0, 0, 0, 40, 0x80, 0, 0, 0}, 9)});
    EXPECT_EQ(mp.m_syncBaseTime, INT32_MIN);
    EXPECT_EQ(mp.GetSharedTime(), static_cast<std::int32_t>(static_cast<std::uint32_t>(GetTimeMs()) + 0x80000000u));
}

TEST_F(MpManagerTest, PlayersDetailsFromTheServerWithOutOfRangeRecords) {
    Client();
    mp.m_nPlayerIdx = 0;
    testsupport::ByteWriter details;
    details.u8(0);
    details.u8(1).u8(0).u8(0).zeros(26);
    details.u8(1).u8(77).u8(1).zeros(26);   // device out of range
    details.u8(1).u8(2).u8(200).zeros(26);  // player id out of range
    Deliver(0, {MpMessage(5, details.data(), 350)});
    EXPECT_EQ(mp.m_players[0].status, 1);
    EXPECT_EQ(mp.m_players[1].status, 0);
    EXPECT_EQ(mp.m_players[2].status, 0);

    // A wrong own id drops the server.
    mp.m_nPlayerIdx = 4;
    Deliver(0, {MpMessage(5, details.data(), 350)});
    EXPECT_FALSE(comms->IsDeviceKnown(0));
}

TEST_F(MpManagerTest, ServersIgnoreClientOnlyMessages) {
    Server(1);
    AddPlayers(2);
    mp.m_nPlayerIdx = 0;
    Deliver(1, {MpMessage(5, {7}, 350), MpMessage(6, {0, 0, 0, 1, 0, 0, 0, 1}, 9), MpMessage(7, {1}, 2),
                MpMessage(12, {1}, 2)});
    EXPECT_EQ(mp.m_players[1].status, 1);
    EXPECT_EQ(mp.m_syncBaseTime, 0);
    EXPECT_TRUE(comms->sent.empty());
    EXPECT_EQ(log.Count("MP_SendClock: sendClock message failed"), 1) << "answered to device 0, here nobody";
    EXPECT_TRUE(comms->IsDeviceConnected(1));
    EXPECT_EQ(log.Count("server received MP_MESSAGE_TIMESYNC"), 1);
    EXPECT_EQ(log.Count("MpManager: Received MP_MESSAGE_PLAYER_QUIT"), 1) << "a server logs a player quit only";
}

TEST_F(MpManagerTest, PlayerQuitAndPingsOnAClient) {
    Client();
    AddPlayers(3);
    comms->AddPeer(41001, true);
    comms->AddPeer(41002, true);
    comms->m_lastRtt[0] = 77;
    Deliver(0, {MpMessage(14, {2, 1, 20, 40, 9}, 22), MpMessage(12, {200}, 2), MpMessage(12, {2}, 2)});
    EXPECT_EQ(mp.m_players[1].ping, 20);
    EXPECT_EQ(mp.m_players[0].ping, 77) << "the server's player from the transport";
    EXPECT_EQ(mp.departed, std::vector<int>{2});
}

TEST_F(MpManagerTest, QuitFromTheServerOfAnOnlineGameEndsIt) {
    Client(Comms::kOnline);
    Deliver(0, {MpMessage(11, {}, 1)});
    EXPECT_EQ(comms->CountKnownDevices(), 0);
    EXPECT_EQ(comms->SentTypes(0), std::vector<int>{11});
}

// The reply to the request the server sent for sample 0 at shared time
// 1000, taken at 1040 with a client clock of 5000.
TEST_F(MpManagerTest, ClockReplyGivesOffsetAndRoundTrip) {
    Server(1);
    mp.MP_SyncStart();
    Deliver(1, {MpMessage(19, {}, 1)});
    clock.Advance(1000);
    mp.MP_SyncStart();
    ASSERT_EQ(comms->SentTypes(1), std::vector<int>{7});
    clock.Advance(40);
    Deliver(1, {MpMessage(8, {0, 0, 0, 0x13, 0x88}, 6), MpMessage(8, {50, 0, 0, 0, 1}, 6)});
    EXPECT_EQ(mp.m_clockOffset[1][0], -3980);
    EXPECT_EQ(mp.m_clockRtt[1][0], 40);
}

// A clock reply counts only for a request still waiting for its answer:
// every other reply leaves all samples as they were.
TEST_F(MpManagerTest, ClockRepliesThatAnswerNoRequestChangeNothing) {
    Server(2);
    mp.MP_SyncStart();
    Deliver(1, {MpMessage(19, {}, 1)});
    for (int request = 0; request < 3; ++request) {
        clock.Advance(100);
        mp.MP_SyncStart();
    }
    ASSERT_EQ(comms->SentTypes(1), (std::vector<int>{7, 7, 7})) << "samples 0 to 2 asked";
    clock.Advance(10);
    const auto reply = [](std::uint8_t k, std::uint8_t clientClock) {
        return MpMessage(8, {k, 0, 0, 0, clientClock}, 6);
    };
    Deliver(1, {reply(0, 7)});
    ASSERT_EQ(mp.m_clockRtt[1][0], 210) << "asked at 100, answered at 310";

    struct Case {
        const char* what;
        int device;
        std::uint8_t sample;
        bool newRound;  // the device reports again that it finished loading first
    };
    const Case cases[] = {
        {"a sample never asked", 1, 5, false},
        {"a sample answered already", 1, 0, false},
        {"a device never sampled", 2, 1, false},
        {"a sample past the last", 1, 50, false},
        {"a request of the round before", 1, 1, true},
    };
    for (const Case& c : cases) {
        if (c.newRound) Deliver(1, {MpMessage(19, {}, 1)});
        const TestManager::Samples before = mp.TakeSamples();
        clock.Advance(20);
        Deliver(c.device, {reply(c.sample, 99)});
        EXPECT_EQ(mp.ChangedSamples(before), "") << c.what;
    }

    // Once the device's sampling has chosen its sample, a late reply to any
    // of its requests has nothing left to answer.
    for (int call = 0; mp.m_clockSampleIdx[1] >= 0 && call < 10000; ++call) {
        clock.Advance(1);
        comms->TakeSent();
        mp.MP_SyncStart();
        if (!comms->sent.empty() && Body(comms->sent.back())[0] == 7) {
            const std::uint8_t k = Body(comms->sent.back())[1];
            clock.Advance(3);
            Deliver(1, {reply(k, 1)});
        }
    }
    ASSERT_TRUE(mp.m_clientReady[1]);
    const TestManager::Samples chosen = mp.TakeSamples();
    clock.Advance(5);
    Deliver(1, {reply(7, 3)});
    EXPECT_EQ(mp.ChangedSamples(chosen), "") << "a late reply after the choice";
}

// Puts the game's clock `before` milliseconds short of the top of the
// signed range (past it when negative), and on the way out a whole turn of the 32-bit clock past
// where it was, so the tests after it read the clock as before.
class ClockNearTheWrap {
public:
    ClockNearTheWrap(testsupport::ManualClock& clock, int before) : m_clock(clock), m_start(GetTimeMs()) {
        const std::uint32_t target = static_cast<std::uint32_t>(INT32_MAX) - static_cast<std::uint32_t>(before);
        Move(target - static_cast<std::uint32_t>(m_start));
    }
    ~ClockNearTheWrap() { Move(static_cast<std::uint32_t>(0x100000000ull - m_moved % 0x100000000ull)); }

private:
    void Move(std::uint32_t ms) {
        m_moved += ms;
        while (ms > 0) {
            const std::uint32_t step = std::min<std::uint32_t>(ms, INT32_MAX);
            m_clock.Advance(static_cast<int>(step));
            ms -= step;
        }
    }
    testsupport::ManualClock& m_clock;
    const int m_start;
    std::uint64_t m_moved = 0;
};

// A server and its one client, their datagrams carried each way by the test
// with a delay for each clock sample, one millisecond of the game's clock at
// a time until the client has taken its clock from the server.
struct ClockSyncFaults {
    // The sample whose request and reply each take 2 ms; the others take
    // 5 to 15 ms each way.
    int best = 0;
    // A sample whose reply comes a second time 30 ms after the first.
    int answeredTwice = -1;
    // With 0 or more, only that sample's reply arrives, after `lateMs`
    // each way.
    int onlyAnswered = -1;
    int lateMs = 0;
};

struct ClockSyncRun {
    explicit ClockSyncRun(const ClockSyncFaults& faults) : f(faults) {}

    int Delay(const std::vector<std::uint8_t>& datagram) const {
        if (datagram.size() < 15 || (datagram[13] != 7 && datagram[13] != 8)) return 1;
        const int k = datagram[14];
        if (f.onlyAnswered >= 0) return k == f.onlyAnswered ? f.lateMs : -1;
        return k == f.best ? 2 : 5 + (k * 7) % 11;
    }

    // Runs both sides' synchronised start until both went; false when the
    // client's time sync never came.
    bool Run(testsupport::ManualClock& clock) {
        server.m_pComms = serverComms = new testsupport::RecordingComms(&server);
        client.m_pComms = clientComms = new testsupport::RecordingComms(&client);
        serverComms->BecomeServer(2);
        serverComms->AddPeer(41000, true, "client");
        clientComms->BecomeClient();
        clientComms->AddPeer(41001, true, "server");
        struct InFlight {
            int due;
            bool toClient;
            std::vector<std::uint8_t> bytes;
        };
        std::vector<InFlight> inFlight;
        bool synced = false;
        for (int tick = 0; tick < 15000 && !(serverWent && clientWent); ++tick) {
            const int now = GetTimeMs();
            for (auto it = inFlight.begin(); it != inFlight.end();) {
                const auto early = static_cast<std::uint32_t>(it->due) - static_cast<std::uint32_t>(now);
                if (early != 0 && early < 0x80000000u) {
                    ++it;
                    continue;
                }
                if (it->toClient) {
                    clientComms->OnDataRecv(it->bytes.data(), static_cast<int>(it->bytes.size()), 0, nullptr);
                    synced = synced || it->bytes[13] == mp::MP_MESSAGE_TIMESYNC;
                } else {
                    serverComms->OnDataRecv(it->bytes.data(), static_cast<int>(it->bytes.size()), 1, nullptr);
                }
                it = inFlight.erase(it);
            }
            // Each side's start, as its race state runs it, until it goes.
            if (!serverWent && server.MP_SyncStart()) serverWent = now;
            if (!clientWent && client.MP_SyncStart()) clientWent = now;
            for (bool toClient : {true, false}) {
                for (auto& datagram : (toClient ? serverComms : clientComms)->TakeSent()) {
                    const int delay = Delay(datagram.bytes);
                    if (delay < 0) continue;
                    const bool again = !toClient && datagram.bytes[13] == 8 && datagram.bytes[14] == f.answeredTwice;
                    if (again) inFlight.push_back({now + delay + 30, toClient, datagram.bytes});
                    inFlight.push_back({now + delay, toClient, std::move(datagram.bytes)});
                }
            }
            clock.Advance(1);
        }
        return synced;
    }

    const ClockSyncFaults f;
    // The game's clock when each side's start went (none: it never did).
    std::optional<int> serverWent, clientWent;
    TestManager server, client;
    testsupport::RecordingComms* serverComms = nullptr;
    testsupport::RecordingComms* clientComms = nullptr;
};

// The clock the client takes from its server is the server's shared clock,
// to the millisecond when the chosen sample's delays are even, and its round
// trip the chosen sample's, however the clocks sit in their 32-bit range:
// the server's clock wraps past the top of the signed range while it samples
// (its requests' stamps and the client's clock in the later replies lie past
// it); a reply that comes again, or one late after more requests went out,
// does not change that. Both sides then go in the same millisecond.
TEST_F(MpManagerTest, TheClientTakesTheServersClockAcrossTheClocksLimits) {
    struct Case {
        const char* what;
        ClockSyncFaults faults;
        int roundTrip;
        // Where sampling starts: short of the wrap (it takes 50 requests
        // 67 ms apart, so it crosses the wrap), or past it.
        int beforeTheWrapMs = 1500;
    };
    const Case cases[] = {
        {"the best sample before the wrap", {5}, 4},
        {"the best sample after the wrap", {40}, 4},
        {"the best sample answered twice", {40, 40}, 4},
        {"only one sample answered, late", {0, -1, 3, 150}, 300},
        {"sampling from past the wrap", {5}, 4, -1000},
    };
    for (const Case& c : cases) {
        ClockNearTheWrap nearTheWrap(clock, c.beforeTheWrapMs);
        const auto owned = std::make_unique<ClockSyncRun>(c.faults);
        ClockSyncRun& run = *owned;
        ASSERT_TRUE(run.Run(clock)) << c.what;
        EXPECT_TRUE(run.server.m_clientReady[1]) << c.what;
        EXPECT_TRUE(run.serverComms->IsDeviceConnected(1)) << c.what;
        EXPECT_EQ(run.serverComms->m_smoothedRtt[1], c.roundTrip) << c.what << ": the server's round trip";
        EXPECT_EQ(run.clientComms->m_smoothedRtt[0], c.roundTrip) << c.what << ": the client's round trip";
        EXPECT_EQ(run.client.GetSharedTime(), run.server.GetSharedTime()) << c.what;
        ASSERT_TRUE(run.serverWent && run.clientWent) << c.what << ": a side never went";
        EXPECT_EQ(*run.clientWent, *run.serverWent) << c.what << ": both go in the same millisecond";
        std::printf("%s: shared clocks %d and %d, round trip %d\n", c.what, run.server.GetSharedTime(),
                    run.client.GetSharedTime(), run.serverComms->m_smoothedRtt[1]);
    }
}

TEST_F(MpManagerTest, ServerSamplesClocksAndPicksTheSmallestPositiveRoundTrip) {
    Server(1);
    EXPECT_FALSE(mp.MP_SyncStart());
    EXPECT_EQ(mp.m_syncState, 1);
    Deliver(1, {MpMessage(19, {}, 1)});
    EXPECT_EQ(mp.m_clockSampleIdx[1], 0);

    std::vector<int> requestTimes;
    for (int step = 0; step < 50 * 67 + 10; ++step) {
        comms->TakeSent();
        mp.MP_SyncStart();
        for (int type : comms->SentTypes(1))
            if (type == 7) requestTimes.push_back(GetTimeMs());
        clock.Advance(1);
        if (mp.m_clockSampleIdx[1] >= 50) break;
    }
    ASSERT_EQ(requestTimes.size(), 50u);
    for (std::size_t i = 1; i < requestTimes.size(); ++i) EXPECT_GE(requestTimes[i] - requestTimes[i - 1], 67);

    // Samples 7 and 9 share the smallest round trip: the lower index wins.
    for (int k = 0; k < 50; ++k) {
        mp.m_clockRtt[1][k] = k == 7 || k == 9 ? 12 : 30 + k;
        mp.m_clockOffset[1][k] = 1000 + k;
    }
    mp.m_clockRtt[1][2] = 0;
    mp.m_clockRtt[1][3] = -5;
    comms->TakeSent();
    for (int call = 0; call < 20; ++call) mp.MP_SyncStart();
    EXPECT_TRUE(comms->sent.empty()) << "20 calls of grace";
    mp.MP_SyncStart();
    EXPECT_EQ(comms->m_smoothedRtt[1], 12);
    ASSERT_EQ(comms->sent.size(), 1u);
    EXPECT_EQ(Body(comms->sent[0]), (std::vector<std::uint8_t>{6, 0, 0, 0, 12, 0, 0, 0x03, 0xEF}));
    EXPECT_TRUE(mp.m_clientReady[1]);
    EXPECT_EQ(mp.m_syncState, 2);
    EXPECT_EQ(mp.synchronised, 1);
}

TEST_F(MpManagerTest, AClientWithoutAnAnsweredSampleIsRemoved) {
    Server(1);
    mp.MP_SyncStart();
    mp.m_clockSampleIdx[1] = 70;
    mp.MP_SyncStart();
    EXPECT_FALSE(comms->IsDeviceKnown(1));
}

TEST_F(MpManagerTest, UnreadyClientsAreRemovedAfter200Seconds) {
    Server(2);
    mp.MP_SyncStart();
    mp.MP_ClientReadyToStart(1);
    clock.Advance(200000);
    mp.MP_SyncStart();
    EXPECT_TRUE(comms->IsDeviceConnected(2));
    clock.Advance(1);
    mp.MP_SyncStart();
    EXPECT_FALSE(comms->IsDeviceKnown(2));
    EXPECT_TRUE(comms->IsDeviceConnected(1));
}

TEST_F(MpManagerTest, ServerWithoutClientsGoesAfterTheStartDelayOnlyOnce) {
    Server(0);
    EXPECT_FALSE(mp.MP_SyncStart());
    EXPECT_FALSE(mp.MP_SyncStart());
    EXPECT_EQ(mp.m_syncState, 2);
    EXPECT_FALSE(mp.MP_SyncStart());
    const int start = mp.m_startTime;
    EXPECT_EQ(start, GetTimeMs());
    clock.Advance(2000);
    EXPECT_FALSE(mp.MP_SyncStart());
    clock.Advance(1);
    EXPECT_TRUE(mp.MP_SyncStart());
    EXPECT_EQ(mp.went, 1);
    EXPECT_EQ(mp.m_startTime, start);

    for (int call = 0; call < 5; ++call) {
        clock.Advance(3000);
        EXPECT_FALSE(mp.MP_SyncStart());
        EXPECT_EQ(mp.m_syncState, 0) << "no second start without MP_ResetSync";
    }
    EXPECT_EQ(mp.m_startTime, 0) << "an idle synchronisation clears the last start";
    EXPECT_EQ(mp.m_lastStartSendTime, 0);
    mp.MP_ResetSync();
    mp.MP_SyncStart();
    EXPECT_EQ(mp.m_syncState, 1);
}

TEST_F(MpManagerTest, StartMessagesAreSpacedAndTellTheClientItsStartTime) {
    Server(1);
    mp.m_syncBaseTime = GetTimeMs() - 500;
    mp.MP_ServerSendStartGame(255);
    clock.Advance(89);
    mp.MP_ServerSendStartGame(255);
    clock.Advance(1);
    mp.MP_ServerSendStartGame(255);
    ASSERT_EQ(comms->sent.size(), 2u);
    const auto second = Body(comms->sent[1]);
    EXPECT_EQ(second, (std::vector<std::uint8_t>{20, 0, 0, 0x07, 0x76, 0, 0, 0x02, 0x4E})) << "1910 left at 590";

    // The client whose shared clock runs 300 ms behind its own clock.
    TestManager client;
    auto* transport = new testsupport::RecordingComms(&client);
    client.m_pComms = transport;
    transport->BecomeClient();
    transport->AddPeer(41000, true);
    client.m_syncBaseTime = 300;
    const auto datagram = MpDatagram({}, {MpMessage(20, std::vector<std::uint8_t>(second.begin() + 1, second.end()), 9)});
    transport->OnDataRecv(datagram.data(), static_cast<int>(datagram.size()), 0, nullptr);
    client.MP_HandleIncomingMessages();
    EXPECT_EQ(client.m_startTime, 590 + 1910 - 2000 + 300);
}

TEST_F(MpManagerTest, ClientGoesAfterItsStartTimeOrWhenItsServerIsGone) {
    Client();
    EXPECT_FALSE(mp.MP_SyncStart());
    EXPECT_EQ(comms->SentTypes(0), std::vector<int>{19});
    EXPECT_EQ(mp.m_syncState, 3);
    EXPECT_FALSE(mp.MP_SyncStart());
    mp.m_startTime = GetTimeMs();
    clock.Advance(2001);
    EXPECT_TRUE(mp.MP_SyncStart());

    // The next start waits for its own start message: the old start time
    // is cleared when the synchronisation begins.
    mp.MP_ResetSync();
    EXPECT_FALSE(mp.MP_SyncStart());
    EXPECT_EQ(mp.m_startTime, 0);
    clock.Advance(2001);
    EXPECT_FALSE(mp.MP_SyncStart());
    EXPECT_EQ(mp.went, 1);
    comms->RemoveDevice(0);
    EXPECT_TRUE(mp.MP_SyncStart());
    EXPECT_EQ(mp.went, 2);
}

TEST_F(MpManagerTest, ServerInfoAndStartsReset) {
    Server(2);
    mp.SetServerInfo(5, 6);
    EXPECT_EQ(comms->m_deviceInfo[2], 3);
    EXPECT_EQ(comms->m_deviceInfo[5], 5);
    EXPECT_EQ(comms->m_deviceInfo[6], 6);
    mp.MP_QuitGame();
    EXPECT_EQ(comms->CountKnownDevices(), 0);
    mp.MP_Disconnect();
    EXPECT_EQ(mp.GetComms(), nullptr);
    comms = nullptr;
}

} // namespace
