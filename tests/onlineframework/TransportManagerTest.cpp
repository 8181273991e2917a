/*
 * Runs the transport manager against real UDP and TCP peers on loopback and checks the packets
 * that reach a recording connection layer. Most tests step the network themselves: a peer sends,
 * NetworkStep reads and parses, and the layer stores what is dispatched; the last test leaves this
 * to the manager's thread. A packet is a 12-byte header with magic, length, type and time,
 * followed by the payload. The settings, clock and layer must exist before the manager is created
 * and outlive it.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "online/Matching.h"
#include "online/OnlineClock.h"
#include "online/Transport.h"
#include "online/TransportManager.h"
#include "support/NetworkFakes.h"
#include "support/online/OnlineFakes.h"

namespace {

using testsupport::LoopbackAddressValue;
using testsupport::MakeTransportPacket;
using Bytes = std::vector<std::uint8_t>;

// The id has a UDP part and nothing else, so it equals the sender id of a datagram from that port
// but not an id that also names a stream.
CNetworkId LoopbackUdp(int port) {
    CNetworkId id;
    id.SetUdp(LoopbackAddressValue(), static_cast<std::uint16_t>(port));
    return id;
}

CNetworkId LoopbackTcp(int port) {
    CNetworkId id;
    id.SetTcp(LoopbackAddressValue(), static_cast<std::uint16_t>(port));
    return id;
}

// The first argument is taken by value, so the caller's packet stays unchanged and can be reused
// for the next case.
Bytes Concat(Bytes first, const Bytes& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

// Counts its destruction; a UDP transport on a system port.
class CountedUdp : public CUdp {
public:
    // The counter is written from the destructor, so it must outlive the manager's hold on this
    // transport.
    explicit CountedUdp(int* destroyed) : CUdp(0, 0), m_destroyed(destroyed) {}
    ~CountedUdp() override { ++*m_destroyed; }

private:
    int* m_destroyed;
};

// The manager as the polled mode runs it: no network thread, the test steps
// the network. Broadcasts go to 127.255.255.255 on a port of this test.
class TransportManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With the clock at 5000 and the base at 1000, outgoing packets carry the time 4000, which
        // the tests expect in their headers.
        clock.timeMs = 5000;
        SetOnlineTimeBase(1000);
        ASSERT_EQ(CTransportManager::Create(), 0);
        manager = CTransportManager::GetInstance();
        ASSERT_NE(manager, nullptr);
    }

    void TearDown() override {
        // The manager goes first, while the layer, clock and settings it works with are still
        // alive as members of the fixture.
        CTransportManager::Destroy();
        SetOnlineTimeBase(0);
    }

    // Steps the network until the layer holds `count` packets (bounded).
    bool StepUntil(std::size_t count) {
        // The layer may end up with more packets than asked for, since one step can dispatch
        // several; tests that need an exact number check the size themselves.
        for (int i = 0; i < 300 && layer.Packets().size() < count; ++i) manager->NetworkStep();
        return layer.Packets().size() >= count;
    }

    // The sending UDP transport's port on this machine.
    int SenderPort() { return manager->GetLocalId(TRANSPORT_UDP).GetUdpPort(); }

    testsupport::LoopbackTransportSettings settings{2};
    testsupport::FakeOnlineClock clock;
    testsupport::RecordingConnectionLayer layer;
    CTransportManager* manager = nullptr;
};

TEST_F(TransportManagerTest, FramesPayloadsUpToTheLimit) {
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    testsupport::UdpPeer peer;
    const CNetworkId to = LoopbackUdp(peer.port());

    Bytes payload(CTransportManager::kMaxPayload);
    // The pattern makes a shifted or damaged payload visible, which equal bytes would hide.
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7u);
    // The result counts the header too: 1388 + 12 = 1400, the largest packet.
    EXPECT_EQ(manager->SendTo(TRANSPORT_UDP, to, 4, payload.data(), 1388), 1400);
    EXPECT_EQ(peer.Receive(1000), MakeTransportPacket(4, payload, 4000)) << "time: clock minus time base";

    Bytes tooLong(1389);
    // One byte over the limit is refused as a whole, not cut or split. The Drain at the end
    // confirms that none of the refused calls sent anything.
    EXPECT_EQ(manager->SendTo(TRANSPORT_UDP, to, 4, tooLong.data(), 1389), -1);
    EXPECT_EQ(manager->SendTo(TRANSPORT_ID3, to, 4, nullptr, 0), -1) << "no transport of that type";
    EXPECT_EQ(manager->SendPacket(nullptr, to, 4, nullptr, 0), -1);
    EXPECT_TRUE(peer.Drain(50).empty());
}

TEST_F(TransportManagerTest, PingIsAnsweredAndStillDispatched) {
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    testsupport::UdpPeer peer;
    ASSERT_TRUE(peer.SendTo(testsupport::LoopbackAddress(SenderPort()), MakeTransportPacket(7, {})));
    ASSERT_TRUE(StepUntil(1));
    // A packet of type 7 is answered with an empty one of type 8, stamped with the manager's own
    // time. The ping itself still reaches the layer, as checked next.
    EXPECT_EQ(peer.Receive(1000), MakeTransportPacket(8, {}, 4000));
    const auto packets = layer.Packets();
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].type, 7);
    EXPECT_TRUE(packets[0].sender == LoopbackUdp(peer.port()));
    EXPECT_TRUE(packets[0].payload.empty());
}

TEST_F(TransportManagerTest, ParseStopsAtTheFirstMalformedPacket) {
    const Bytes first = MakeTransportPacket(3, {1, 2, 3});
    const Bytes second = MakeTransportPacket(4, {9, 8});
    auto withLength = [](Bytes packet, std::int16_t length) {
        // The length is a signed 16-bit value at offset 4 and covers header and payload. It is
        // copied bytewise because the position in the buffer need not be aligned.
        std::memcpy(packet.data() + 4, &length, 2);
        return packet;
    };
    Bytes wrongMagic = second;
    wrongMagic[0] ^= 1;
    Bytes clearBit = second;
    // Byte 6 holds the type with its top bit set. Clearing that bit leaves the type number intact,
    // so the missing bit alone must cause the rejection.
    clearBit[6] &= 0x7F;
    // The header still announces 14 bytes, but 13 are there.
    const Bytes cut(second.begin(), second.end() - 1);

    struct Case {
        const char* name;
        Bytes tail;
        std::size_t dispatched;
    };
    // In each case a valid packet comes first, so a bad tail must not undo what was already
    // dispatched. The length 11 is one less than the header itself; accepting it would give a
    // payload of -1 bytes.
    const Case cases[] = {
        {"two whole packets", second, 2},
        {"second cut short", cut, 1},
        {"negative length", withLength(second, -4), 1},
        {"length below the header", withLength(second, 11), 1},
        {"wrong magic", wrongMagic, 1},
        {"type without bit 7", clearBit, 1},
    };
    for (const Case& c : cases) {
        // A new recorder for each case starts its count at zero, so packets from earlier cases do
        // not add up.
        testsupport::RecordingConnectionLayer record;
        const Bytes buffer = Concat(first, c.tail);
        manager->ParseReceived(nullptr, LoopbackUdp(1), buffer.data(), static_cast<int>(buffer.size()));
        const auto packets = record.Packets();
        ASSERT_EQ(packets.size(), c.dispatched) << c.name;
        EXPECT_EQ(packets[0].type, 3) << c.name;
        EXPECT_EQ(packets[0].payload, (Bytes{1, 2, 3})) << c.name;
        if (c.dispatched == 2) {
            EXPECT_EQ(packets[1].payload, (Bytes{9, 8}));
        }
    }
}

TEST_F(TransportManagerTest, StreamKeepsOnlyTheStartOfAPacket) {
    const Bytes packet = MakeTransportPacket(4, Bytes(20, 5));
    const Bytes start(packet.begin(), packet.begin() + 7);
    // The result is the number of bytes to keep for the next stream read. Seven bytes are less
    // than a header but fit the start of one, so all are kept.
    EXPECT_EQ(manager->ParseReceived(nullptr, LoopbackTcp(1), start.data(), 7), 7);
    // The header is complete and announces 32 bytes, of which 20 are here: the packet is
    // unfinished, not malformed.
    EXPECT_EQ(manager->ParseReceived(nullptr, LoopbackTcp(1), packet.data(), 20), 20);
    Bytes garbage = start;
    // The second magic byte is already wrong, so the data is dropped without waiting for the rest
    // of the header.
    garbage[1] ^= 0xFF;
    EXPECT_EQ(manager->ParseReceived(nullptr, LoopbackTcp(1), garbage.data(), 7), 0);
    Bytes tooLong = packet;
    // One more than the largest packet of 1400. Waiting for the rest would be pointless, so
    // nothing is kept.
    const std::int16_t length = 1401;
    std::memcpy(tooLong.data() + 4, &length, 2);
    EXPECT_EQ(manager->ParseReceived(nullptr, LoopbackTcp(1), tooLong.data(), 32), 0);
    EXPECT_TRUE(layer.Packets().empty());
}

TEST_F(TransportManagerTest, PacketSplitOverTwoStreamReadsIsDispatchedOnce) {
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_TCP), 0);
    const int port = manager->GetLocalId(TRANSPORT_TCP).GetTcpPort();
    testsupport::TcpClient client(port);
    ASSERT_TRUE(client.ok());
    // The listener is the first transport; the second appears once a step has accepted the client.
    for (int i = 0; i < 300 && manager->CountTransports() < 2; ++i) manager->NetworkStep();
    ASSERT_EQ(manager->CountTransports(), 2);

    Bytes payload(1000);
    for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i);
    const Bytes stream = Concat(MakeTransportPacket(2, {42}), MakeTransportPacket(4, payload));
    // The stream is 13 + 1012 = 1025 bytes long. Cutting at 600 delivers the first packet whole
    // and 587 bytes of the second.
    ASSERT_TRUE(client.Send(Bytes(stream.begin(), stream.begin() + 600)));
    ASSERT_TRUE(StepUntil(1));
    // Further steps without new data must not dispatch the unfinished packet.
    for (int i = 0; i < 20; ++i) manager->NetworkStep();
    ASSERT_EQ(layer.Packets().size(), 1u);
    ASSERT_TRUE(client.Send(Bytes(stream.begin() + 600, stream.end())));
    ASSERT_TRUE(StepUntil(2));
    // The extra steps would reveal a second dispatch of a packet that was left in the stream's
    // buffer.
    for (int i = 0; i < 20; ++i) manager->NetworkStep();
    const auto packets = layer.Packets();
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[1].type, 4);
    EXPECT_EQ(packets[1].payload, payload);
    EXPECT_TRUE(packets[1].sender == LoopbackTcp(client.port()));
}

TEST_F(TransportManagerTest, OnlyUdpBroadcasts) {
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_TCP), 0);
    // A stream transport cannot broadcast and reports -1, while asking for no type at all is no
    // error and gives 0. The UDP result again includes the header: 12 + 4 = 16.
    EXPECT_EQ(manager->Broadcast(TRANSPORT_TCP, 2, "x", 1), -1);
    EXPECT_EQ(manager->Broadcast(TRANSPORT_NONE, 2, "x", 1), 0);
    EXPECT_EQ(manager->Broadcast(TRANSPORT_UDP, 2, "room", 4), 16);
    // The receive-only transport on the broadcast port hears it.
    ASSERT_TRUE(StepUntil(1));
    const auto packets = layer.Packets();
    EXPECT_EQ(packets[0].type, 2);
    EXPECT_EQ(packets[0].payload, (Bytes{'r', 'o', 'o', 'm'}));
    // The sender is the transport that sent the broadcast, not the one on the broadcast port, so a
    // reply goes to the right socket.
    EXPECT_EQ(packets[0].sender.GetUdpPort(), SenderPort());
}

TEST_F(TransportManagerTest, TransportsAreMadeOnceUntilTheNextStop) {
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_TCP), 0);
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_ID3), 0);
    // UDP makes two transports, one for sending and one that only receives broadcasts, and TCP
    // makes one listener. The repeated UDP call and the ID3 call succeed without adding any.
    EXPECT_EQ(manager->CountTransports(), 3);
    const CNetworkId local = manager->GetLocalId();
    EXPECT_EQ(local.GetFlags(), CNetworkId::FLAG_UDP | CNetworkId::FLAG_TCP);
    EXPECT_NE(local.GetUdpPort(), GetTransportSettings().port) << "the receive-only transport is not reached";
    const int tcpPort = local.GetTcpPort();

    // Stop removes the transports and also forgets which types were made, so the calls after Start
    // build all three again.
    manager->Stop();
    EXPECT_FALSE(CTransportManager::IsActive());
    EXPECT_EQ(manager->CountTransports(), 0);
    EXPECT_EQ(manager->Connect(LoopbackTcp(tcpPort)), -1) << "not active";
    ASSERT_EQ(manager->Start(), 0);
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_TCP), 0);
    EXPECT_EQ(manager->CountTransports(), 3);
    testsupport::TcpClient client(manager->GetLocalId().GetTcpPort());
    EXPECT_TRUE(client.ok()) << "a fresh listener";
}

TEST_F(TransportManagerTest, TransportThatFindsTheTableFullIsDeleted) {
    int destroyed = 0;
    for (int i = 0; i < CTransportManager::kMaxTransports; ++i) ASSERT_TRUE(manager->AddTransport(new CountedUdp(&destroyed)));
    // AddTransport takes ownership even when it fails: a transport refused for lack of room is
    // deleted inside the call, so the caller must not delete it again.
    EXPECT_FALSE(manager->AddTransport(new CountedUdp(&destroyed)));
    EXPECT_EQ(destroyed, 1);
    EXPECT_FALSE(manager->AddTransport(nullptr));
    EXPECT_EQ(manager->CountTransports(), 60);
    // With all 60 places taken, neither a listener nor an outgoing stream can be added, and both
    // calls report -1.
    EXPECT_EQ(manager->CreateTransports(TRANSPORT_TCP), -1);
    EXPECT_EQ(manager->Connect(LoopbackTcp(1)), -1);
    // The manager has to let go of the transports here. TearDown runs after the local counter is
    // gone, and the destructors write to it. The total is 60 stored plus 1 refused.
    manager->Stop();
    EXPECT_EQ(destroyed, 61);
}

TEST_F(TransportManagerTest, ConnectOpensAStreamForTheMissingPartAndDisconnectDeletesIt) {
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    testsupport::TcpListener server;
    CNetworkId peer = LoopbackTcp(server.port());
    // The peer now has a stream and a datagram part. The existing UDP transport can reach any
    // address, so just the stream part is missing.
    peer.SetUdp(LoopbackAddressValue(), 9);
    EXPECT_TRUE(manager->GetMissingParts(peer) == LoopbackTcp(server.port())) << "UDP is served already";

    ASSERT_EQ(manager->Connect(peer), 0);
    EXPECT_EQ(manager->CountTransports(), 3);
    const int accepted = server.Accept(1000);
    ASSERT_GE(accepted, 0);
    EXPECT_EQ(manager->GetMissingParts(peer).GetFlags(), 0u);
    // Connecting again is harmless: nothing is missing any more, so it returns 0 and the count
    // stays at 3.
    ASSERT_EQ(manager->Connect(peer), 0);
    EXPECT_EQ(manager->CountTransports(), 3) << "served parts open nothing";
    EXPECT_TRUE(manager->IsConnectedTo(LoopbackTcp(server.port())));
    EXPECT_NE(manager->FindTransport(TRANSPORT_TCP, peer), nullptr);

    // Disconnect removes the stream that belonged to this peer. The UDP transports are shared
    // between peers and therefore stay.
    ASSERT_EQ(manager->Disconnect(peer), 0);
    EXPECT_EQ(manager->CountTransports(), 2) << "the UDP transports stay";
    EXPECT_EQ(manager->FindTransport(TRANSPORT_TCP, peer), nullptr);
    close(accepted);
}

TEST_F(TransportManagerTest, HostNamesComeFromTheResolver) {
    auto* impl = static_cast<CTransportManagerImpl*>(manager);
    char name[1024] = {};
    // The last byte is held back and stays zero, because gethostname need not terminate a name
    // that it cuts short.
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    EXPECT_EQ(impl->GetLocalHostName(), name);
    CNetworkId nothing;
    // An id without an internet address gives the resolver nothing to look up, so the name is
    // empty.
    nothing.SetId3(5);
    EXPECT_EQ(impl->GetHostName(nothing), "");
    EXPECT_FALSE(impl->GetHostName(LoopbackUdp(1)).empty()) << "127.0.0.1 has a name";
}

TEST_F(TransportManagerTest, KeepAliveFollowsEveryStep) {
    // No transport exists yet, and the layer's keep-alive still runs once per step.
    manager->NetworkStep();
    manager->NetworkStep();
    EXPECT_EQ(layer.KeepAlives(), 2);
}

// The platform manager with its network thread, as the local matching runs it.
TEST(TransportManagerThread, ThreadAnswersPingsAndStopsOnDestroy) {
    ASSERT_EQ(GetMatchingMode(), 1);
    testsupport::LoopbackTransportSettings settings;
    testsupport::RecordingConnectionLayer layer;
    ASSERT_EQ(CTransportManager::Create(), 0);
    CTransportManager* manager = CTransportManager::GetInstance();
    ASSERT_EQ(manager->CreateTransports(TRANSPORT_UDP), 0);
    testsupport::UdpPeer peer;
    const int port = manager->GetLocalId(TRANSPORT_UDP).GetUdpPort();
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(peer.SendTo(testsupport::LoopbackAddress(port), MakeTransportPacket(7, {})));
    // The network thread fills the recorder, so the test waits for it here and never calls
    // NetworkStep itself.
    EXPECT_TRUE(layer.WaitForPackets(5, 5000));
    EXPECT_EQ(peer.Drain(200).size(), 5u);
    EXPECT_GT(layer.KeepAlives(), 0);
    // This must come before the layer leaves scope, since the thread calls into it until the
    // manager is destroyed.
    CTransportManager::Destroy();
    EXPECT_EQ(CTransportManager::GetInstance(), nullptr);
}

} // namespace
