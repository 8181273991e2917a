#pragma once
// A scripted peer of the online framework's connections: a plain UDP socket
// on loopback that speaks the control messages itself, and a fixture that
// runs the connection manager in the polled mode (no network thread) with a
// fake matching and a clock the test drives.
#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/Online.h"
#include "online/TransportManager.h"
#include "support/NetworkFakes.h"
#include "support/online/OnlineFakes.h"

namespace testsupport {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kKey = 0x1122334455667788ull;

inline Bytes Control(int kind, std::int32_t first, std::int32_t second, std::uint64_t key) {
    Bytes body(1 + 16);
    body[0] = static_cast<std::uint8_t>(kind);
    std::memcpy(body.data() + 1, &first, 4);
    std::memcpy(body.data() + 5, &second, 4);
    std::memcpy(body.data() + 9, &key, 8);
    return body;
}

struct Received {
    int type = -1;
    Bytes payload;
    int Kind() const { return payload.empty() ? -1 : payload[0]; }
    std::int32_t Field(int index) const {
        std::int32_t value = 0;
        std::memcpy(&value, payload.data() + 1 + 4 * index, 4);
        return value;
    }
    std::uint64_t Key() const {
        std::uint64_t value = 0;
        std::memcpy(&value, payload.data() + 9, 8);
        return value;
    }
};

// A peer that speaks to the manager's sending UDP transport.
class ScriptedPeer {
public:
    explicit ScriptedPeer(int managerPort) : m_managerPort(managerPort) {}

    CNetworkId Id() const {
        CNetworkId id;
        id.SetUdp(LoopbackAddressValue(), static_cast<std::uint16_t>(m_socket.port()));
        return id;
    }
    bool Send(int type, const Bytes& payload) {
        return m_socket.SendTo(testsupport::LoopbackAddress(m_managerPort), MakeTransportPacket(type, payload));
    }
    // Every packet that arrived within `timeoutMs`.
    std::vector<Received> Drain(int timeoutMs) {
        std::vector<Received> packets;
        for (const Bytes& datagram : m_socket.Drain(timeoutMs)) {
            if (datagram.size() < 12) continue;
            packets.push_back({datagram[6] & 0x7F, Bytes(datagram.begin() + 12, datagram.end())});
        }
        return packets;
    }
    // The control messages of one kind among them.
    std::vector<Received> Controls(int kind, int timeoutMs = 20) {
        std::vector<Received> found;
        for (Received& packet : Drain(timeoutMs))
            if (packet.type == CConnectionManager::MESSAGE_CONTROL && packet.Kind() == kind) found.push_back(packet);
        return found;
    }

private:
    testsupport::UdpPeer m_socket;
    int m_managerPort;
};

// Kind 3: `member` removed from the room.
inline Bytes Removed(std::int32_t member, bool kicked) {
    Bytes body(1 + 8);
    body[0] = 3;
    std::memcpy(body.data() + 1, &member, 4);
    body[5] = kicked ? 1 : 0;
    return body;
}

// Kind 4: `member` disconnects.
inline Bytes Disconnect(std::int32_t member) {
    Bytes body(1 + 4);
    body[0] = 4;
    std::memcpy(body.data() + 1, &member, 4);
    return body;
}

inline int CountEvents(CEventQueueBase& queue, int type) {
    int count = 0;
    while (queue.Pop(type)) ++count;
    return count;
}

inline int EventMember(CEventQueueBase& queue, int type) {
    int member = 0;
    return queue.GetData(type, &member, sizeof member) == 4 ? member : -9999;
}

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock.timeMs = 100000;
        ASSERT_EQ(CConnectionManager::Create(), 0);
        connections = CConnectionManager::GetInstance();
        transports = CTransportManager::GetInstance();
        ASSERT_TRUE(CConnectionManager::IsInitialised());
        ASSERT_EQ(transports->CountTransports(), 3);
        peer = std::make_unique<ScriptedPeer>(transports->GetLocalId(TRANSPORT_UDP).GetUdpPort());
        COnline::GetInstance()->GetEvents().Clear();
    }

    void TearDown() override {
        peer.reset();
        CConnectionManager::Destroy();
        EXPECT_EQ(CTransportManager::GetInstance(), nullptr);
        matching.Withdraw();
        COnline::Destroy();
    }

    // Polls the transports until nothing is waiting.
    void Step() {
        for (int i = 0; i < 3; ++i) transports->NetworkStep();
    }
    void Advance(std::int64_t ms) {
        clock.timeMs += ms;
        connections->Update();
    }

    // This machine as the room's server (member 1) with member 17 connected
    // through the handshake from the peer.
    void EstablishAsServer() {
        ASSERT_TRUE(peer->Send(5, Control(0, -1, 1, kKey)));
        Step();
        const auto accepts = peer->Controls(1, 30);
        ASSERT_EQ(accepts.size(), 1u);
        ASSERT_TRUE(peer->Send(5, Control(2, 17, 1, kKey)));
        Step();
        Advance(1);
        ASSERT_TRUE(connections->IsConnected(17));
        events().Clear();
    }

    // This machine as a newcomer connected to the peer as server (member 1).
    void EstablishAsClient() {
        matching.memberId = -1;
        ASSERT_EQ(connections->Connect(1, peer->Id()), 0);
        Advance(63);
        ASSERT_EQ(peer->Controls(0, 30).size(), 1u);
        ASSERT_TRUE(peer->Send(5, Control(1, 1, 17, kKey)));
        Step();
        Advance(1);
        ASSERT_TRUE(connections->IsConnected(1));
        events().Clear();
        peer->Drain(20);
    }

    CEventQueueBase& events() { return connections->GetEvents(); }

    LoopbackTransportSettings settings{2};
    testsupport::FakeOnlineClock clock;
    testsupport::FakeMatching matching;
    CConnectionManager* connections = nullptr;
    CTransportManager* transports = nullptr;
    std::unique_ptr<ScriptedPeer> peer;

};

} // namespace testsupport
