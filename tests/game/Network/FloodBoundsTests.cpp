// The transport under a flood of strangers, over real loopback sockets: the
// session's socket takes a burst and keeps datagrams larger than any packet
// out of its queue, the poll drops oversized datagrams before any work,
// bounds what senders that are not connected devices get handled in a poll
// (in all and per address) while it reads on to the session's own
// datagrams, and a joining client repeats its details until its server
// answers.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpProtocol.h"
#include "Network/NetworkSettings.h"
#include "support/MpPacketWriter.h"
#include "support/NetworkFakes.h"
#include "support/network/NetworkTestSupport.h"

namespace {

using testsupport::MpDatagram;
using testsupport::MpMessage;

std::vector<std::uint8_t> CarState() { return MpMessage(mp::MP_MESSAGE_CARSTATE, {0, 0, 0, 9}, 21); }

// A datagram of `length` bytes (13 or more) from a peer, all of it well-formed
// messages: car states, then acknowledgements to fill it.
std::vector<std::uint8_t> Datagram(int length, int* carStates = nullptr) {
    std::vector<std::uint8_t> bytes = MpDatagram({}, {});
    int cars = 0;
    while (static_cast<int>(bytes.size()) + 21 <= length) {
        const std::vector<std::uint8_t> car = CarState();
        bytes.insert(bytes.end(), car.begin(), car.end());
        ++cars;
    }
    bytes.resize(static_cast<std::size_t>(length), mp::MP_MESSAGE_ACK);
    if (carStates) *carStates = cars;
    return bytes;
}

int Queued(Comms& comms) {
    int count = 0;
    while (comms.QueueGet(nullptr, nullptr)) ++count;
    return count;
}

// Device details the transport sent, to any device.
int DetailsSent(const testsupport::RecordingComms& comms) {
    int count = 0;
    for (const auto& datagram : comms.sent)
        count += datagram.bytes.size() > mp::kHeaderSize && datagram.bytes[13] == mp::MP_MESSAGE_DEVICE_DETAILS;
    return count;
}

long ReadSystemNumber(const char* path) {
    std::ifstream in(path);
    long value = -1;
    in >> value;
    return value;
}

// A server's transport with a loopback socket of its own and one connected
// client (a plain socket), whose datagram after the others shows that the
// poll read on to it.
class FloodedServer : public ::testing::Test {
protected:
    void SetUp() override {
        comms.BecomeServer(3);
        address = comms.BindLoopback();
        client = comms.AddPeer(clientSocket.port(), true, "client");
    }
    // The client's car state, sent after whatever the strangers sent.
    void ClientSends() { ASSERT_TRUE(clientSocket.SendTo(address, MpDatagram({}, {CarState()}))); }

    testsupport::CommsLogCapture log;
    testsupport::RecordingComms comms;
    testsupport::UdpPeer clientSocket;
    sockaddr_in address{};
    int client = -1;
};

// The socket a session opens: its receive queue beyond the system's default
// (as far as the system allows), and a datagram one byte over the largest
// packet never enters it while one of the largest does.
TEST(SessionSocket, TakesABurstAndKeepsOversizedDatagramsOut) {
    NetworkSettings settings;
    settings.port = std::to_string(testsupport::FreeUdpPort());
    SetNetworkSettings(settings);
    testsupport::RecordingComms comms;
    ASSERT_TRUE(comms.StartServer_WiFi(true));
    SetNetworkSettings(NetworkSettings{});

    int queue = 0;
    socklen_t size = sizeof queue;
    ASSERT_EQ(getsockopt(comms.m_udpSocket, SOL_SOCKET, SO_RCVBUF, &queue, &size), 0);
    const long byDefault = ReadSystemNumber("/proc/sys/net/core/rmem_default");
    std::printf("receive queue %d bytes (system default %ld, most granted %ld)\n", queue, byDefault,
                ReadSystemNumber("/proc/sys/net/core/rmem_max"));
    EXPECT_GT(queue, byDefault) << "the system's default queue, which a flood's burst fills";

    testsupport::UdpPeer stranger;
    const sockaddr_in server = testsupport::LoopbackAddress(std::stoi(settings.port));
    ASSERT_TRUE(stranger.SendTo(server, Datagram(mp::kMaxPacketSize + 1)));
    ASSERT_TRUE(stranger.SendTo(server, Datagram(mp::kMaxPacketSize)));
    pollfd waiting{comms.m_udpSocket, POLLIN, 0};
    ASSERT_EQ(poll(&waiting, 1, 1000), 1);
    int next = 0;
    ASSERT_EQ(ioctl(comms.m_udpSocket, FIONREAD, &next), 0);
    EXPECT_EQ(next, mp::kMaxPacketSize) << "the first datagram waiting";
}

// Through a socket without the system's filter: a connected client's datagram
// of well-formed messages is handled up to the largest packet and dropped
// whole one byte over it, unread.
TEST_F(FloodedServer, OversizedDatagramsAreDroppedBeforeAnyWork) {
    struct Case {
        int length;
        bool handled;
    };
    for (const Case c : {Case{mp::kMaxPacketSize, true}, Case{mp::kMaxPacketSize + 1, false},
                         Case{mp::kMaxReceiveSize, false}, Case{65507, false}}) {
        int cars = 0;
        ASSERT_TRUE(clientSocket.SendTo(address, Datagram(c.length, &cars))) << c.length;
        ClientSends();
        comms.m_lastReceiveTime[client] = 0;
        comms.Update();
        EXPECT_EQ(Queued(comms), (c.handled ? cars : 0) + 1) << c.length << " bytes";
        EXPECT_EQ(comms.m_lastError, 0) << c.length << " bytes";
        EXPECT_NE(comms.m_lastReceiveTime[client], 0) << "the datagram behind it, after " << c.length;
    }
}

// One stranger's burst of discoveries: a poll answers a few of them, drops
// the rest and reads on to the client's datagram; the next poll answers a
// few again.
TEST_F(FloodedServer, EachAddressIsHeardAFewTimesAPoll) {
    testsupport::UdpPeer stranger(0, false, "127.0.5.1");
    const std::vector<std::uint8_t> discovery = testsupport::MpDiscovery(mp::kGameIdentifier);
    for (int poll = 0; poll < 2; ++poll) {
        for (int i = 0; i < 10; ++i) ASSERT_TRUE(stranger.SendTo(address, discovery));
        ClientSends();
        comms.TakeSent();
        comms.Update();
        EXPECT_EQ(DetailsSent(comms), Comms::kStrangerDatagramsPerAddress) << "poll " << poll;
        EXPECT_EQ(Queued(comms), 1) << "the client's datagram, poll " << poll;
    }
    EXPECT_GE(log.Count("poll dropped 0 oversized datagrams and 6 of senders not connected"), 2);
}

// Many strangers, a discovery each: a poll answers as many as its bound,
// drops the rest and reads on to the client's datagram.
TEST_F(FloodedServer, StrangersAreHeardUpToABoundAPoll) {
    const int strangers = Comms::kStrangerDatagramsPerPoll + 20;
    std::vector<std::unique_ptr<testsupport::UdpPeer>> peers;
    const std::vector<std::uint8_t> discovery = testsupport::MpDiscovery(mp::kGameIdentifier);
    for (int i = 0; i < strangers; ++i) {
        const std::string dotted = "127.0.6." + std::to_string(i + 1);
        peers.push_back(std::make_unique<testsupport::UdpPeer>(0, false, dotted.c_str()));
        ASSERT_TRUE(peers.back()->SendTo(address, discovery)) << dotted;
    }
    ClientSends();
    comms.Update();
    EXPECT_EQ(DetailsSent(comms), Comms::kStrangerDatagramsPerPoll);
    EXPECT_EQ(Queued(comms), 1) << "the client's datagram";
    EXPECT_TRUE(comms.IsDeviceConnected(client));
}

// A joining client: a stranger's datagram ahead of its server's does not
// end the poll's reading.
TEST(JoiningClient, ReadsPastAStrangerToItsServer) {
    testsupport::CommsLogCapture log;
    testsupport::RecordingComms comms;
    comms.BecomeClient();
    comms.m_state = Comms::kConnecting;
    comms.m_connectAttemptsLeft = 0;
    const sockaddr_in address = comms.BindLoopback();
    testsupport::UdpPeer server, stranger(0, false, "127.0.5.2");
    ASSERT_EQ(comms.AddPeer(server.port(), true, "server"), 0);
    ASSERT_TRUE(stranger.SendTo(address, MpDatagram({}, {CarState()})));
    ASSERT_TRUE(server.SendTo(address, MpDatagram({}, {CarState()})));
    comms.Update();
    EXPECT_EQ(Queued(comms), 1) << "the server's car state";
}

// A joining client repeats its device details after its first 15 attempts,
// until its server sends it anything but device details.
TEST(JoiningClient, RepeatsItsDetailsUntilTheServerAnswers) {
    testsupport::ManualClock clock;
    testsupport::RecordingComms comms;
    comms.BecomeClient();
    const int found = comms.AddPeer(40100, false, "server");
    ASSERT_TRUE(comms.ConnectToServer(found));
    const auto polls = [&](int count, int stepMs) {
        comms.TakeSent();
        for (int i = 0; i < count; ++i) {
            clock.Advance(stepMs);
            comms.Update();
        }
        return DetailsSent(comms);
    };
    EXPECT_EQ(polls(20, 2), Comms::kAttempts) << "one a poll";
    EXPECT_EQ(polls(8, Comms::kConnectRepeatMs), 8) << "then one each " << Comms::kConnectRepeatMs << " ms";
    // The server's answer to a discovery is no answer to the join.
    comms.OnDataRecv(MpDatagram({}, {MpMessage(mp::MP_MESSAGE_DEVICE_DETAILS, {}, 37)}).data(), 13 + 37, 0, nullptr);
    EXPECT_EQ(polls(4, Comms::kConnectRepeatMs), 4);
    // Its ping is: the server holds the client as connected.
    const std::vector<std::uint8_t> ping = MpDatagram({}, {MpMessage(mp::MP_MESSAGE_PING, {}, 9)});
    comms.OnDataRecv(ping.data(), static_cast<int>(ping.size()), 0, nullptr);
    EXPECT_EQ(polls(8, Comms::kConnectRepeatMs), 0);
}

} // namespace
