/*
 * Checks network ids on plain values and then the UDP and TCP transports that send to and receive
 * from them. The id tests cover comparison, hashing, setting of single parts and the bytes written
 * to a stream. The transport tests open sockets on port 0, read the chosen port back, exchange
 * data with loopback helpers and call Update until the fake manager has recorded what they expect.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "online/NetBitStream.h"
#include "online/NetworkId.h"
#include "online/Transport.h"
#include "support/NetworkFakes.h"
#include "support/online/OnlineFakes.h"

namespace {

using testsupport::LoopbackAddressValue;

CNetworkId Udp(std::uint32_t address, std::uint16_t port) {
    CNetworkId id;
    id.SetUdp(address, port);
    return id;
}

CNetworkId Full(std::uint32_t address, std::uint16_t udpPort, std::uint16_t tcpPort) {
    CNetworkId id = Udp(address, udpPort);
    id.SetTcp(address, tcpPort);
    return id;
}

TEST(NetworkId, EmptyIdEqualsNothing) {
    const CNetworkId empty;
    // With no part set there is nothing to compare, so an empty id does not even equal itself. A
    // search by IsEqual cannot find one.
    EXPECT_FALSE(empty.IsEqual(empty));
    EXPECT_FALSE(empty.IsEqual(Udp(LoopbackAddressValue(), 5)));
    EXPECT_FALSE(Udp(LoopbackAddressValue(), 5).IsEqual(empty));
}

TEST(NetworkId, PartialIdEqualsTheFullIdOfThePeer) {
    const std::uint32_t address = LoopbackAddressValue();
    const CNetworkId full = Full(address, 7000, 7001);
    // Only the UDP part is present on both sides, and it agrees. The TCP port 7001 known to one
    // side alone does not count against the match.
    EXPECT_TRUE(Udp(address, 7000).IsEqual(full));
    EXPECT_TRUE(full.IsEqual(Udp(address, 7000)));
    EXPECT_FALSE(Udp(address, 7002).IsEqual(full));
    EXPECT_FALSE(Udp(address, 7000) == full) << "== wants the same parts";
    EXPECT_TRUE(Full(address, 7000, 7001) == full);
}

TEST(NetworkId, DifferentPeersWithEqualSumsDiffer) {
    // 1 × 65536 + 0 on either transport: the sums, and so the hashes, agree.
    CNetworkId first, second;
    first.SetUdp(1, 0);
    first.SetTcp(0, 0);
    second.SetUdp(0, 0);
    second.SetTcp(1, 0);
    EXPECT_EQ(first.GetHash(), second.GetHash());
    EXPECT_FALSE(first.IsEqual(second));
    EXPECT_FALSE(first == second);
}

TEST(NetworkId, HashSumsTheSelectedPartsUnderTheMask) {
    CNetworkId id = Full(0x0100007F, 0x1234, 0x10);
    id.SetId3(5);
    id.SetId4(7);
    EXPECT_EQ(id.GetHashInternal(0), 0u);
    // The address is shifted left by 16 to leave room for the port, and the mask is added from bit
    // 55 up. Mask 1 selects UDP alone, so the TCP port 0x10 leaves no trace.
    EXPECT_EQ(id.GetHashInternal(1), (std::uint64_t{0x0100007F} << 16) + 0x1234 + (std::uint64_t{1} << 55));
    // The two twelves differ in origin: 5 + 7 is the sum of id3 and id4, while 4 | 8 is the mask
    // that selects them.
    EXPECT_EQ(id.GetHashInternal(4 | 8), 12u + (std::uint64_t{12} << 55));
}

TEST(NetworkId, PartsAreSetAndResetOneByOne) {
    CNetworkId source = Full(LoopbackAddressValue(), 1, 2);
    source.SetId4(9);
    CNetworkId id;
    // The source also has UDP and id4 parts, yet only the named one is copied.
    id.Set(TRANSPORT_TCP, source);
    EXPECT_EQ(id.GetFlags(), CNetworkId::FLAG_TCP);
    id.Set(source);
    EXPECT_TRUE(id == source);
    EXPECT_EQ(id.GetTransportTypeList(), (std::vector<tTRANSPORT_TYPE>{TRANSPORT_UDP, TRANSPORT_TCP, TRANSPORT_ID4}));
    id.Reset(TRANSPORT_UDP);
    EXPECT_EQ(id.GetUdpPort(), 0);
    EXPECT_FALSE(id.Has(TRANSPORT_UDP));
    id.Reset();
    EXPECT_EQ(id.GetFlags(), 0u);
}

TEST(NetworkId, WireForm) {
    CNetworkId id = Udp(LoopbackAddressValue(), 0x1234);
    id.SetId3(0xA1B2C3D4);
    NetBitStream stream(64);
    id.Serialize(stream);
    std::vector<std::uint8_t> bytes(64);
    bytes.resize(stream.GetData(bytes.data(), 64));
    // Flags first, 0x05 for UDP (1) and id3 (4), as four bytes with the lowest first. Then the
    // port 0x1234 as 34 12, two zero bytes, the address as 7F 00 00 01, and id3 lowest byte first.
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x05, 0x00, 0x00, 0x00, 0x34, 0x12, 0x00, 0x00, 0x7F, 0x00, 0x00,
                                                 0x01, 0xD4, 0xC3, 0xB2, 0xA1}));
    // Starts with a TCP part that the stream lacks, so that loading has something to clear.
    CNetworkId back = Full(1, 2, 3);
    back.Load(stream);
    EXPECT_TRUE(back == id);
    EXPECT_EQ(back.GetTcpPort(), 0) << "absent parts are cleared";
    EXPECT_EQ(stream.GetFlags(), 0u);
}

class TransportTest : public ::testing::Test {
protected:
    // Polls `transport` until the manager holds `count` received buffers.
    void PollUntilReceived(CTransport& transport, std::size_t count) {
        // The limit turns a lost buffer into a failed check instead of a hang, so callers must
        // still test the count. It counts buffers from every transport, not just this one.
        for (int i = 0; i < 500 && manager.received.size() < count; ++i) transport.Update();
    }
    // Transports get no pointer to the manager, yet report to it. As a fixture member it exists
    // before and after the transports local to a test.
    testsupport::FakeTransportManager manager;
};

TEST_F(TransportTest, ReceiveOnlyUdpStillReceives) {
    CUdp transport(0, CUdp::FLAG_RECEIVE_ONLY);
    ASSERT_TRUE(transport.GetSocket().IsOpen());
    EXPECT_FALSE(transport.Matches(Udp(LoopbackAddressValue(), 1)));
    EXPECT_EQ(transport.GetType(), TRANSPORT_UDP);
    testsupport::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(testsupport::LoopbackAddress(transport.GetSocket().GetLocalPort()), {0xF0, 0x0D}));
    PollUntilReceived(transport, 1);
    ASSERT_EQ(manager.received.size(), 1u);
    EXPECT_EQ(manager.received[0].transport, &transport);
    EXPECT_TRUE(manager.received[0].sender == Udp(LoopbackAddressValue(), static_cast<std::uint16_t>(peer.port())));
    EXPECT_EQ(manager.received[0].bytes, (std::vector<std::uint8_t>{0xF0, 0x0D}));
}

TEST_F(TransportTest, UdpSendsToTheUdpPart) {
    CUdp transport(0, CUdp::FLAG_LOCAL_ID | CUdp::FLAG_BROADCAST);
    EXPECT_TRUE(transport.Matches(Udp(LoopbackAddressValue(), 1)));
    testsupport::UdpPeer peer;
    CNetworkId tcpOnly;
    tcpOnly.SetTcp(LoopbackAddressValue(), static_cast<std::uint16_t>(peer.port()));
    // The port is the peer's own but sits in the TCP part, so there is no UDP destination. The
    // "abc" read below also shows that "x" never went out.
    EXPECT_EQ(transport.Send(tcpOnly, "x", 1), -1);
    EXPECT_EQ(transport.Send(Udp(LoopbackAddressValue(), static_cast<std::uint16_t>(peer.port())), "abc", 3), 3);
    EXPECT_EQ(peer.Receive(1000), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
    const CNetworkId local = transport.GetLocalId();
    EXPECT_EQ(local.GetFlags(), CNetworkId::FLAG_UDP);
    EXPECT_EQ(local.GetUdpPort(), transport.GetSocket().GetLocalPort());
    EXPECT_TRUE(transport.IsConnected());
    EXPECT_FALSE(transport.CanDisconnectFrom(local));
}

TEST_F(TransportTest, ListeningTcpAcceptsOnePeerPerPoll) {
    CTcp listener(0, CTcp::FLAG_LISTEN);
    ASSERT_TRUE(listener.GetSocket().IsListening());
    const int port = listener.GetSocket().GetLocalPort();
    // Both clients connect before the first poll, so two peers are waiting and one has to be left
    // for the next Update.
    testsupport::TcpClient first(port), second(port);
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(second.ok());
    for (int i = 0; i < 500 && manager.transports.empty(); ++i) listener.Update();
    ASSERT_EQ(manager.transports.size(), 1u);
    listener.Update();
    ASSERT_EQ(manager.transports.size(), 2u);

    CTransport& connection = *manager.transports[0];
    EXPECT_EQ(connection.GetFlags(), 0u);
    const CNetworkId peer = connection.GetPeerId();
    EXPECT_EQ(peer.GetTcpAddress(), LoopbackAddressValue());
    // The order of acceptance is not assumed; the remote port tells which client is behind the
    // first connection.
    testsupport::TcpClient& client = peer.GetTcpPort() == first.port() ? first : second;
    ASSERT_TRUE(client.Send({1, 2, 3, 4}));
    PollUntilReceived(connection, 1);
    ASSERT_EQ(manager.received.size(), 1u);
    EXPECT_TRUE(manager.received[0].sender == peer);
    EXPECT_EQ(manager.received[0].bytes, (std::vector<std::uint8_t>{1, 2, 3, 4}));

    EXPECT_TRUE(connection.Matches(peer));
    EXPECT_TRUE(connection.CanDisconnectFrom(peer));
    CNetworkId other;
    // Same address but the listener's port, not the client's, so the connection must refuse it.
    other.SetTcp(LoopbackAddressValue(), static_cast<std::uint16_t>(port));
    EXPECT_EQ(connection.Send(other, "no", 2), -1);
    EXPECT_EQ(connection.Send(peer, "ok", 2), 2);
    EXPECT_EQ(client.Receive(1000), (std::vector<std::uint8_t>{'o', 'k'}));
}

TEST(TransportWithoutRoom, AcceptedPeerThatFindsTheTableFullIsClosed) {
    // A limit of 0 leaves no room for the first accepted connection.
    testsupport::FakeTransportManager full(0);
    CTcp listener(0, CTcp::FLAG_LISTEN);
    testsupport::TcpClient client(listener.GetSocket().GetLocalPort());
    ASSERT_TRUE(client.ok());
    bool closed = false;
    for (int i = 0; i < 200 && !closed; ++i) {
        listener.Update();
        closed = client.PeerClosed(5);
    }
    EXPECT_TRUE(closed);
    EXPECT_TRUE(full.transports.empty());
}

TEST_F(TransportTest, TcpConnectNeedsATcpPart) {
    testsupport::TcpListener server;
    CTcp transport(0, 0);
    EXPECT_FALSE(transport.GetSocket().IsListening());
    EXPECT_EQ(transport.Connect(Udp(LoopbackAddressValue(), static_cast<std::uint16_t>(server.port()))), -1);
    CNetworkId id;
    id.SetTcp(LoopbackAddressValue(), static_cast<std::uint16_t>(server.port()));
    EXPECT_EQ(transport.Connect(id), 1);
    const int accepted = server.Accept(1000);
    ASSERT_GE(accepted, 0);
    // Accept hands over a bare descriptor, which the test has to close itself.
    close(accepted);
}

} // namespace
