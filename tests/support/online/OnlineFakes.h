#pragma once
// Fakes of what the online framework's lower layers ask of the rest of the
// framework. Each installs itself for its lifetime and restores the previous
// object on destruction.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "online/Matching.h"
#include "online/RoomAttributes.h"
#include "online/NetBitStream.h"
#include "online/OnlineClock.h"
#include "online/Transport.h"
#include "online/TransportManager.h"
#include "support/online/RoomlessMatching.h"

namespace testsupport {

// Member ids 1 to 16 share slot 0, 17 to 32 slot 1 and so on.
class FakeMatching : public RoomlessMatching {
public:
    FakeMatching();
    ~FakeMatching() override;
    // Gives the process-wide place back to the service this one replaced,
    // before COnline::Destroy would destroy the stand-in with the matching.
    void Withdraw();

    int GetMemberId() override { return memberId; }
    int GetServerMemberId() override { return serverMemberId; }
    std::uint32_t GetMemberMask(int id) override;
    bool IsServer() override { return memberId >= 0 && memberId == serverMemberId; }
    std::uint32_t GetConnectedMemberMask() override { return connectedMask; }
    bool AreAllMembersIn(std::uint32_t mask) override { return (connectedMask & ~mask) == 0; }
    void SetMemberId(int id) override { memberId = id; }
    // 17, 33, 49, ...: one slot after another from slot 1.
    int GenerateNewMemberId() override { return 16 * ++generated + 1; }
    bool IsRoomClosed() override { return roomClosed; }
    // Channels 0 and 2 over UDP, 1 over TCP, as the concrete services.
    int GetTransportType(int channel) override { return channel == 1 ? 2 : (channel == 0 || channel == 2 ? 1 : 0); }

    // Read and set by the network thread too.
    std::atomic<int> memberId{1};
    std::atomic<int> serverMemberId{1};
    std::atomic<std::uint32_t> connectedMask{0};
    std::atomic<int> generated{0};
    std::atomic<bool> roomClosed{false};

private:
    CMatching* m_previous;
    bool m_installed = true;
};

class FakeOnlineClock : public COnlineClock {
public:
    FakeOnlineClock();
    ~FakeOnlineClock() override;

    std::uint32_t GetFrameCount() override { return frames; }
    std::int64_t GetTimeMs() override { return timeMs; }
    std::int64_t GetMonotonicUs() override { return monotonicUs; }

    // Set by the test while the transport thread reads them.
    std::atomic<std::uint32_t> frames{0};
    std::atomic<std::int64_t> timeMs{0};
    std::atomic<std::int64_t> monotonicUs{0};

private:
    COnlineClock* m_previous;
};

// Records parsed buffers and owns the transports it is given (up to a limit;
// one that finds it full is deleted). It starts no thread.
class FakeTransportManager : public CTransportManagerImpl {
public:
    struct Received {
        CTransport* transport;
        CNetworkId sender;
        std::vector<std::uint8_t> bytes;
    };

    explicit FakeTransportManager(std::size_t capacity = 60);
    ~FakeTransportManager() override;

    bool AddTransport(CTransport* transport) override;
    int ParseReceived(CTransport* transport, const CNetworkId& sender, const std::uint8_t* data,
                      int length) override;
    // `hostNames` when set, else the system's reverse look-up.
    std::string GetHostName(const CNetworkId& id) override;

    std::function<std::string(const CNetworkId&)> hostNames;
    std::vector<Received> received;
    std::vector<std::unique_ptr<CTransport>> transports;

private:
    std::size_t m_capacity;
    CTransportManager* m_previous;
};

// The transport manager's settings for a test: the broadcast port a free
// one, broadcasts to 127.255.255.255; and, when given, a matching mode (2
// runs no network thread). The previous values come back on destruction.
class LoopbackTransportSettings {
public:
    // `port` 0 takes a free one; `broadcastPort` 0 broadcasts to `port`.
    explicit LoopbackTransportSettings(int matchingMode = 0, int port = 0, int broadcastPort = 0);
    ~LoopbackTransportSettings();
    LoopbackTransportSettings(const LoopbackTransportSettings&) = delete;
    LoopbackTransportSettings& operator=(const LoopbackTransportSettings&) = delete;

private:
    tTransportSettings m_previous;
    int m_nPreviousMode;
};

// One framed packet of the transport manager: the 12-byte header (magic,
// length, type with bit 7 set, time) and the payload.
std::vector<std::uint8_t> MakeTransportPacket(int type, const std::vector<std::uint8_t>& payload,
                                              std::uint32_t time = 0);

// The 136-bit header of a packet of the packet manager.
struct FrameworkPacketHeader {
    std::uint32_t sequence = 0;
    std::uint32_t ackSequence = 0;
    std::uint32_t ackBits = 0;
    int sender = 0;
    int destination = 0;
    std::uint8_t slotMask = 0;
    std::uint32_t time = 0;
};
void WriteFrameworkPacketHeader(NetBitStream& stream, const FrameworkPacketHeader& header);
// A whole packet: the header, then for each of the 8 slots a 0 bit, or a 1
// bit and that slot's block of one byte from `blocks` (slot -> byte).
std::vector<std::uint8_t> MakeFrameworkPacket(const FrameworkPacketHeader& header,
                                              const std::vector<std::pair<int, std::uint8_t>>& blocks = {});

// Records what the transport manager hands the connection layer; installs
// itself for its lifetime. Safe to read while a network thread dispatches.
class RecordingConnectionLayer : public CConnectionLayer {
public:
    struct Packet {
        int type;
        CNetworkId sender;
        std::vector<std::uint8_t> payload;
    };

    RecordingConnectionLayer();
    ~RecordingConnectionLayer() override;

    void Dispatch(int type, const CNetworkId& sender, const std::uint8_t* payload, int length) override;
    void KeepAlive() override;

    std::vector<Packet> Packets();
    int KeepAlives();
    // Waits (at most `timeoutMs`) until `count` packets were dispatched.
    bool WaitForPackets(std::size_t count, int timeoutMs);

private:
    std::mutex m_mutex;
    std::vector<Packet> m_packets;
    int m_nKeepAlives = 0;
    CConnectionLayer* m_previous;
};

// 127.0.0.1 in network byte order.
std::uint32_t LoopbackAddressValue();

// A blocking TCP client on loopback: connects at construction.
class TcpClient {
public:
    explicit TcpClient(int port);
    ~TcpClient();
    TcpClient(const TcpClient&) = delete;
    TcpClient& operator=(const TcpClient&) = delete;

    bool ok() const { return m_socket >= 0; }
    int port() const;
    bool Send(const std::vector<std::uint8_t>& bytes);
    // Bytes that arrive within `timeoutMs`.
    std::vector<std::uint8_t> Receive(int timeoutMs);
    // True when the other end closed the connection within `timeoutMs`.
    bool PeerClosed(int timeoutMs);

private:
    int m_socket = -1;
};

// A TCP listener on loopback with a system-chosen port.
class TcpListener {
public:
    TcpListener();
    ~TcpListener();
    TcpListener(const TcpListener&) = delete;
    TcpListener& operator=(const TcpListener&) = delete;

    bool ok() const { return m_socket >= 0; }
    int port() const { return m_port; }
    // The next connection within `timeoutMs` (its descriptor, owned by the
    // caller), or -1.
    int Accept(int timeoutMs);

private:
    int m_socket = -1;
    int m_port = 0;
};

// A room announcement of the local matching (message type 2, kind 1): the
// server's network id as it lies in memory (TCP port, 2 padding bytes, TCP
// address, UDP port, 2 padding bytes, UDP address, the two 32-bit ids, flags),
// member id, member count (both int32, native order), the closing flag, three
// padding bytes, then the attributes' announced parts.
std::vector<std::uint8_t> MakeRoomAnnouncement(const CNetworkId& server, int memberId, int memberCount,
                                               bool closing, const CRoomAttributes& attributes);

} // namespace testsupport
