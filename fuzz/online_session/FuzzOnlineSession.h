#pragma once
// A session of the online framework for the fuzz targets: the connection
// manager in the polled mode (no network thread) as the room's server
// (member 1) with member 17 connected from 127.0.0.1:9, built afresh for
// every input so that runs do not depend on each other. Answers go to
// 127.0.0.1 only.
#include <arpa/inet.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/Online.h"
#include "online/TransportManager.h"
#include "support/online/RoomlessMatching.h"

namespace fuzzonline {

class Matching : public testsupport::RoomlessMatching {
public:
    int GetMemberId() override { return 1; }
    int GetServerMemberId() override { return 1; }
    std::uint32_t GetMemberMask(int id) override { return id < 0 ? 0u : 1u << (((id - 1) >> 4) & 31); }
    bool IsServer() override { return true; }
    std::uint32_t GetConnectedMemberMask() override { return 0; }
    bool AreAllMembersIn(std::uint32_t) override { return true; }
    void SetMemberId(int) override {}
    int GenerateNewMemberId() override { return 16 * ++m_generated + 1; }
    bool IsRoomClosed() override { return false; }
    int GetTransportType(int channel) override { return channel == 1 ? 2 : 1; }

private:
    int m_generated = 0;
};

inline CNetworkId Loopback(std::uint16_t port) {
    CNetworkId id;
    id.SetUdp(htonl(INADDR_LOOPBACK), port);
    return id;
}

// One framed packet of the transport manager.
inline std::vector<std::uint8_t> Frame(int type, const void* payload, std::size_t length) {
    tPacketHeader header{CTransportManager::kMagic, static_cast<std::int16_t>(length + 12),
                         static_cast<std::uint8_t>(type | 0x80), 0, 0};
    std::vector<std::uint8_t> bytes(12 + length);
    std::memcpy(bytes.data(), &header, 12);
    if (length) std::memcpy(bytes.data() + 12, payload, length);
    return bytes;
}

class Session {
public:
    Session() {
        SetMatchingMode(2);
        tTransportSettings settings;
        settings.port = 0;
        settings.broadcastAddress = htonl(0x7FFFFFFFu);
        SetTransportSettings(settings);
        m_previous = InstallMatchingInstance(&m_matching);
        CConnectionManager::Create();
        online = COnline::GetInstance();
        online->SetMatchingInUse(true);
        online->Start();
        transports = CTransportManager::GetInstance();
        connections = CConnectionManager::GetInstance();
        // Member 17 asks, is accepted and acknowledges.
        Parse(known, Control(0, -1));
        Parse(known, Control(2, 17));
        connections->Update();
    }
    ~Session() {
        CConnectionManager::Destroy();
        // The stand-in matching gives its place back first: destroying the
        // online object destroys the matching instance with it.
        InstallMatchingInstance(m_previous);
        COnline::Destroy();
    }

    void Parse(const CNetworkId& sender, const std::vector<std::uint8_t>& bytes) {
        transports->ParseReceived(nullptr, sender, bytes.data(), static_cast<int>(bytes.size()));
    }

    const CNetworkId known = Loopback(9);
    const CNetworkId unknown = Loopback(7);
    COnline* online = nullptr;
    CTransportManager* transports = nullptr;
    CConnectionManager* connections = nullptr;

private:
    static std::vector<std::uint8_t> Control(int kind, std::int32_t sender) {
        std::uint8_t body[17] = {static_cast<std::uint8_t>(kind)};
        const std::int32_t addressee = 1;
        const std::uint64_t key = 0x5EED;
        std::memcpy(body + 1, &sender, 4);
        std::memcpy(body + 5, &addressee, 4);
        std::memcpy(body + 9, &key, 8);
        return Frame(CConnectionManager::MESSAGE_CONTROL, body, sizeof body);
    }

    Matching m_matching;
    CMatching* m_previous = nullptr;
};

} // namespace fuzzonline
