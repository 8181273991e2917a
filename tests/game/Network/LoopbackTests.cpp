// Sessions over real sockets on loopback: discovery by broadcast to
// 127.255.255.255 on a port of the test's own, joining, a full server, a
// second process that hosts a game through to the synchronised start, and
// one that hosts a race on the test track.
#include <gtest/gtest.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpProtocol.h"
#include "Network/NetworkSettings.h"
#include "application/GameUtils.h"
#include "Network/MpManager.h"
#include "Network/MpRaceManager.h"
#include "zorvex/core/vector3d.h"
#include "support/MpPacketWriter.h"
#include "support/NetworkFakes.h"
#include "support/network/DrawnCarCheck.h"
#include "support/network/MpRaceSide.h"

namespace {

class LoopbackSettings {
public:
    LoopbackSettings() : port(testsupport::FreeUdpPort()) {
        NetworkSettings settings;
        settings.port = std::to_string(port);
        settings.broadcast = "127.255.255.255";
        SetNetworkSettings(settings);
    }
    ~LoopbackSettings() { SetNetworkSettings(NetworkSettings{}); }
    const int port;
};

using testsupport::PollUntil;

long long MonotonicMicros() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000;
}

// Finds the server by its answer to the discovery broadcast and asks to join.
::testing::AssertionResult JoinFirstServer(Comms& comms) {
    if (!PollUntil(5000, [&] {
            comms.Update();
            return comms.CountKnownDevices() > 0;
        }))
        return ::testing::AssertionFailure() << "no server answered";
    if (!comms.ConnectToServer(comms.GetKnownDeviceSlot(0))) return ::testing::AssertionFailure() << "no connect";
    return ::testing::AssertionSuccess();
}

// A manager with its own transport on loopback.
struct Machine {
    explicit Machine(int playerLimit = 4) { manager.m_nPlayerLimit = playerLimit; }
    Comms& comms() { return *manager.GetComms(); }
    MpManager manager;
};

// Each session runs on a port of its own.
class LoopbackSessionTest : public ::testing::Test {
protected:
    // Starts the client's discovery and runs both until the client has heard
    // the server's answer and `also` holds.
    static ::testing::AssertionResult Discover(Machine& server, Machine& client,
                                               const std::function<bool()>& also = [] { return true; }) {
        if (!client.manager.MP_StartClientWiFi(true)) return ::testing::AssertionFailure() << "the client did not start";
        if (!PollUntil(3000, [&] {
                server.comms().Update();
                client.comms().Update();
                return client.comms().CountKnownDevices() > 0 && also();
            }))
            return ::testing::AssertionFailure() << "no answer to the discovery broadcast";
        return ::testing::AssertionSuccess();
    }

    LoopbackSettings settings;
};

TEST_F(LoopbackSessionTest, AClientFindsTheServerByBroadcastAndJoins) {
    Machine server, client;
    ASSERT_TRUE(server.manager.MP_StartServerWiFi(true));
    ASSERT_TRUE(Discover(server, client));
    const int found = client.comms().GetKnownDeviceSlot(0);
    EXPECT_STREQ(client.comms().GetDevice(found)->name, server.comms().GetLocalDeviceName());
    EXPECT_EQ(client.comms().GetDevice(found)->info[11], 1) << "the server's ready byte";

    ASSERT_TRUE(client.comms().ConnectToServer(found));
    EXPECT_FALSE(client.comms().ConnectToServer(0)) << "only while discovering";
    ASSERT_TRUE(PollUntil(3000, [&] {
        server.comms().Update();
        client.comms().Update();
        return server.comms().CountConnectedDevices() == 1;
    }));
    EXPECT_TRUE(client.comms().IsDeviceConnected(0));
    EXPECT_EQ(server.comms().m_deviceInfo[2], 2);

    // Reliable traffic both ways once joined.
    std::uint8_t packet[15] = {};
    packet[13] = 27;
    packet[14] = 5;
    ASSERT_EQ(client.comms().PutMessageInQueue(packet, 15, 0, true, false), 1);
    int length = 0, device = -1;
    const std::uint8_t* message = nullptr;
    ASSERT_TRUE(PollUntil(3000, [&] {
        server.comms().Update();
        client.comms().Update();
        message = server.comms().QueueGet(&length, &device);
        return message != nullptr;
    }));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(message[1], 5);
    EXPECT_EQ(device, 1);

    // The client keeps its server once its 15 connect attempts are used.
    EXPECT_TRUE(PollUntil(3000, [&] {
        server.comms().Update();
        client.comms().Update();
        return client.comms().m_connectAttemptsLeft == 0;
    }));
    PollUntil(50, [&] {
        server.comms().Update();
        return !client.comms().Update();
    });
    EXPECT_TRUE(client.comms().IsDeviceConnected(0));
    EXPECT_EQ(client.comms().m_state, Comms::kConnecting);
}

TEST_F(LoopbackSessionTest, AFullServerRefusesTheNextClient) {
    Machine server(2), first, second;
    ASSERT_TRUE(server.manager.MP_StartServerWiFi(true));
    for (Machine* client : {&first, &second}) {
        ASSERT_TRUE(Discover(server, *client));
        ASSERT_TRUE(client->comms().ConnectToServer(client->comms().GetKnownDeviceSlot(0)));
    }
    bool refusedFrame = false, full = false;
    PollUntil(3000, [&] {
        refusedFrame = !server.comms().Update() || refusedFrame;
        first.comms().Update();
        second.comms().Update();
        int length = 0;
        while (const std::uint8_t* message = second.comms().QueueGet(&length, nullptr))
            full = full || message[0] == 2;
        return full && refusedFrame;
    });
    EXPECT_TRUE(full) << "MP_MESSAGE_SERVER_FULL";
    EXPECT_TRUE(refusedFrame) << "the server's poll reports the refusal";
    EXPECT_EQ(server.comms().CountConnectedDevices(), 1);
}

// 60 other loopback addresses each send one discovery datagram between a
// client's discovery and its join: the client's entry, quiet since its
// discovery, gives way to them, yet its join still gets it into the room.
TEST_F(LoopbackSessionTest, ADiscoveryFloodCannotKeepAJoiningClientOut) {
    Machine server, client;
    ASSERT_TRUE(server.manager.MP_StartServerWiFi(true));
    ASSERT_TRUE(Discover(server, client, [&] { return client.comms().m_discoveryAttemptsLeft == 0; }));
    // The last discovery datagrams answered.
    PollUntil(50, [&] {
        server.comms().Update();
        client.comms().Update();
        return false;
    });
    ASSERT_EQ(server.comms().CountKnownDevices(), 2) << "the server's own entry and the client's";
    const sockaddr_in clientAddress = server.comms().GetDevice(server.comms().GetKnownDeviceSlot(1))->address;

    const sockaddr_in serverAddress = testsupport::LoopbackAddress(settings.port);
    const auto discovery = testsupport::MpDiscovery(mp::kGameIdentifier);
    std::vector<std::unique_ptr<testsupport::UdpPeer>> flood;
    for (int i = 0; i < 60; ++i) {
        const std::string dotted = "127.0.1." + std::to_string(i + 1);
        flood.push_back(std::make_unique<testsupport::UdpPeer>(0, false, dotted.c_str()));
        ASSERT_TRUE(flood.back()->SendTo(serverAddress, discovery)) << dotted;
    }
    ASSERT_TRUE(PollUntil(3000, [&] {
        server.comms().Update();
        return server.comms().FindDeviceByAddress(flood.back()->address()) >= 0;
    }));
    ASSERT_EQ(server.comms().CountKnownDevices(), mp::kMaxDevices);
    ASSERT_EQ(server.comms().FindDeviceByAddress(clientAddress), -1) << "the client's entry gave way";

    ASSERT_TRUE(client.comms().ConnectToServer(client.comms().GetKnownDeviceSlot(0)));
    int joined = -1;
    EXPECT_TRUE(PollUntil(3000, [&] {
        server.comms().Update();
        client.comms().Update();
        for (int device = 1; device < mp::kMaxDevices && joined < 0; ++device)
            if (server.comms().IsDeviceConnected(device)) joined = device;
        return joined >= 0;
    })) << "the client never joined";
    ASSERT_GE(joined, 0);
    EXPECT_STREQ(server.comms().GetDevice(joined)->name, client.comms().GetLocalDeviceName());
    EXPECT_EQ(server.comms().CountConnectedDevices(), 1) << "nobody of the flood";
    EXPECT_EQ(server.comms().m_deviceInfo[mp::deviceinfo::kPlayerCount], 2);
}

TEST_F(LoopbackSessionTest, ABindFailureLeavesTheTransportIdle) {
    testsupport::UdpPeer taken(settings.port, true);
    ASSERT_TRUE(taken.ok());
    Machine server;
    EXPECT_FALSE(server.manager.MP_StartServerWiFi(true));
    EXPECT_EQ(server.comms().m_lastError, 10);
    EXPECT_EQ(server.comms().m_state, Comms::kIdle);
}

TEST_F(LoopbackSessionTest, TwoProcessesJoinStartTogetherAndPart) {
    testsupport::PeerProcess peer(DRIVON_MP_PEER, {std::to_string(settings.port)});
    ASSERT_EQ(peer.Await("LISTENING", testsupport::kPeerStartMs, [] {}), "LISTENING");

    MpRaceManager client;
    ASSERT_TRUE(client.MP_StartClientWiFi(true));
    Comms& comms = *client.GetComms();
    ASSERT_TRUE(JoinFirstServer(comms));
    const std::string joined = peer.Await("CONNECTED", 5000, [&] { comms.Update(); });
    ASSERT_EQ(joined, std::string("CONNECTED ") + comms.GetLocalDeviceName());
    EXPECT_TRUE(comms.IsDeviceConnected(0));

    int rtt = -1;
    bool go = false;
    ASSERT_TRUE(PollUntil(20000, [&] {
        comms.Update();
        go = client.MP_SyncStart();
        if (rtt < 0 && client.m_syncBaseTime != 0) rtt = comms.m_smoothedRtt[0];
        return go;
    })) << "no start";
    const long long before = MonotonicMicros();
    const int shared = client.GetSharedTime();
    const long long clientMicros = (before + MonotonicMicros()) / 2;

    std::string line = peer.Await("CLOCK", 5000, [&] { comms.Update(); });
    ASSERT_FALSE(line.empty());
    long long peerMicros = 0;
    int peerShared = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "CLOCK %lld %d", &peerMicros, &peerShared), 2);
    ASSERT_GT(rtt, 0);
    // Both shared clocks read at the same moment; each reading may be off by
    // a millisecond of truncation.
    const double clientAtPeerMoment = shared - (clientMicros - peerMicros) / 1000.0;
    EXPECT_LE(std::abs(clientAtPeerMoment - peerShared), rtt / 2.0 + 2.0) << "round trip " << rtt;

    client.MP_Disconnect();
    EXPECT_EQ(peer.Await("REMOVED", 5000, [] {}), "REMOVED");
    EXPECT_EQ(peer.Wait(), 0);
}

// The longest race the comparison waits for.
constexpr int kLongestRaceMs = 10000;

TEST(LoopbackRaceTest, TwoProcessesRaceAndEachShowsTheOtherCarWhereItReportsBeing) {
    testsupport::MpRaceSide side;
    ASSERT_TRUE(side.Start()) << side.error();
    // After the kit's game read its own network settings.
    LoopbackSettings settings;
    // The peer reports its frames for up to kLongestRaceMs.
    testsupport::PeerProcess peer(DRIVON_MP_PEER,
                                  {std::to_string(settings.port), "race", std::to_string(kLongestRaceMs)});
    ASSERT_EQ(peer.Await("LISTENING", testsupport::kPeerStartMs, [] {}), "LISTENING");

    MpRaceManager& mp = side.mp();
    ASSERT_TRUE(mp.MP_StartClientWiFi(true));
    Comms& comms = *mp.GetComms();
    ASSERT_TRUE(JoinFirstServer(comms));
    ASSERT_EQ(peer.Await("CONNECTED", 5000, [&] { comms.Update(); }), "CONNECTED");

    // Both load: the client takes its start-loading message and is player 1.
    ASSERT_TRUE(PollUntil(5000, [&] { return side.ClientTakeStartLoading(); }));
    EXPECT_EQ(mp.m_nPlayerIdx, 1);
    EXPECT_EQ(mp.m_raceSettings[MpRaceManager::kSettingPlayers], 2);
    ASSERT_TRUE(PollUntil(20000, [&] {
        comms.Update();
        return mp.MP_SyncStart();
    })) << "no start";
    EXPECT_TRUE(mp.raceStarted);

    // Race frames on both sides for 3 s, and on until both views were
    // compared in enough frames; the peer reports its own as it goes. Each
    // side's view of the other car is checked as the game's own races check
    // it (testsupport::DrawnCarCheck): within a few centimetres of where the
    // other side drove it, in every frame but those without a recent state
    // (a loaded machine may hold either process up), which hold the car, and
    // the settling time after them.
    const int go = mp.GetSharedTime();
    testsupport::DrawnCarCheck here, there;
    bool peerDone = false;
    auto collect = [&] {
        for (std::string line = peer.Line(); !line.empty(); line = peer.Line()) {
            std::string tag;
            int time = 0;
            zorvex::core::vector3df at;
            bool late = false;
            if (line == "DONE") peerDone = true;
            if (!testsupport::MpRaceSide::Parse(line, tag, time, at, &late)) continue;
            if (tag == "OWN") here.Driven(time, at);
            else if (tag == "SEEN") there.Drawn(time, at, late);
        }
    };
    constexpr int kFramesCompared = 100;
    int frames = 0;
    ASSERT_TRUE(PollUntil(kLongestRaceMs + 5000, [&] {
        const testsupport::MpRaceSide::Sample frame = side.Frame();
        here.Drawn(frame.time, frame.seen, frame.late);
        there.Driven(frame.time, frame.own);
        collect();
        usleep(10000);
        if (frame.time - go < 3000 || ++frames % 10 != 0) return false;
        return (here.Settled() > kFramesCompared && there.Settled() > kFramesCompared && here.ReportsCoverDrawn() &&
                there.ReportsCoverDrawn()) ||
               peerDone;
    })) << "the peer did not report its race";
    here.Expect("The server's car drawn by the client", kFramesCompared, false);
    there.Expect("The client's car drawn by the server", kFramesCompared, false);

    // The client quits: the server's last client is gone.
    mp.MP_Disconnect();
    EXPECT_EQ(peer.Await("QUIT", 5000, [] {}), "QUIT 2");
    EXPECT_EQ(peer.Wait(), 0);
}

} // namespace
