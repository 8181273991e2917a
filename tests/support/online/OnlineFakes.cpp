#include "support/online/OnlineFakes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "support/NetworkFakes.h"

namespace testsupport {

FakeMatching::FakeMatching() : m_previous(InstallMatchingInstance(this)) {}
FakeMatching::~FakeMatching() { Withdraw(); }

void FakeMatching::Withdraw() {
    // A second call does nothing, so the destructor after an early Withdraw does not put back a
    // service that may have been replaced or destroyed since.
    if (!m_installed) return;
    m_installed = false;
    InstallMatchingInstance(m_previous);
}

std::uint32_t FakeMatching::GetMemberMask(int id) {
    // Id 16 gives (16 - 1) >> 4 = 0, mask 1, and id 17 gives mask 2. Id 0 wraps round to bit 31,
    // negative ids give no bit, and id 513 comes back to bit 0.
    return id < 0 ? 0u : 1u << (((static_cast<unsigned>(id) - 1u) >> 4) & 31u);
}

FakeOnlineClock::FakeOnlineClock() : m_previous(SetOnlineClock(this)) {}
FakeOnlineClock::~FakeOnlineClock() { SetOnlineClock(m_previous); }

FakeTransportManager::FakeTransportManager(std::size_t capacity)
    : m_capacity(capacity), m_previous(SetInstance(this)) {}

FakeTransportManager::~FakeTransportManager() { SetInstance(m_previous); }

bool FakeTransportManager::AddTransport(CTransport* transport) {
    if (!transport) return false;
    if (transports.size() >= m_capacity) {
        // Ownership passes even on this refusal, so the caller must not touch the transport
        // afterwards. A null is refused with nothing to delete.
        delete transport;
        return false;
    }
    transports.emplace_back(transport);
    return true;
}

int FakeTransportManager::ParseReceived(CTransport* transport, const CNetworkId& sender, const std::uint8_t* data,
                                        int length) {
    received.push_back({transport, sender, std::vector<std::uint8_t>(data, data + length)});
    return 0;
}

std::string FakeTransportManager::GetHostName(const CNetworkId& id) {
    return hostNames ? hostNames(id) : CTransportManagerImpl::GetHostName(id);
}

LoopbackTransportSettings::LoopbackTransportSettings(int matchingMode, int port, int broadcastPort)
    : m_previous(GetTransportSettings()), m_nPreviousMode(GetMatchingMode()) {
    tTransportSettings settings;
    settings.port = static_cast<std::uint16_t>(port != 0 ? port : FreeUdpPort());
    settings.broadcastPort = static_cast<std::uint16_t>(broadcastPort);
    // The broadcast address of the loopback network, so that broadcasts stay on this machine.
    settings.broadcastAddress = htonl(0x7FFFFFFFu);
    SetTransportSettings(settings);
    // Mode 0 means leave the current one alone.
    if (matchingMode != 0) SetMatchingMode(matchingMode);
}

LoopbackTransportSettings::~LoopbackTransportSettings() {
    SetMatchingMode(m_nPreviousMode);
    SetTransportSettings(m_previous);
}

std::vector<std::uint8_t> MakeTransportPacket(int type, const std::vector<std::uint8_t>& payload, std::uint32_t time) {
    tPacketHeader header{};
    header.magic = CTransportManager::kMagic;
    // Counts the header too: 5 payload bytes give 17. The field is a signed 16-bit number, so a
    // payload may have at most 32755 bytes.
    header.length = static_cast<std::int16_t>(payload.size() + CTransportManager::kHeaderSize);
    header.type = static_cast<std::uint8_t>(type | 0x80);
    header.time = time;
    std::vector<std::uint8_t> bytes(CTransportManager::kHeaderSize);
    // The header is copied as it lies in memory, so its fields go out in the machine's own byte
    // order.
    std::memcpy(bytes.data(), &header, bytes.size());
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void WriteFrameworkPacketHeader(NetBitStream& stream, const FrameworkPacketHeader& header) {
    // Order and widths are the format itself. They add up to 17 whole bytes, so in a fresh stream
    // the slot bits that follow start on a byte boundary.
    stream.WriteBits(header.sequence, 16);
    stream.WriteBits(header.ackSequence, 16);
    stream.WriteBits(header.ackBits, 32);
    stream.WriteBits(static_cast<std::uint32_t>(header.sender), 16);
    stream.WriteBits(static_cast<std::uint32_t>(header.destination), 16);
    stream.WriteBits(header.slotMask, 8);
    stream.WriteBits(header.time, 32);
}

std::vector<std::uint8_t> MakeFrameworkPacket(const FrameworkPacketHeader& header,
                                              const std::vector<std::pair<int, std::uint8_t>>& blocks) {
    NetBitStream stream(1388);
    WriteFrameworkPacketHeader(stream, header);
    // Slots go out in ascending order whatever the order of the blocks; the first block for a slot
    // wins, and slots outside 0 to 7 are ignored. A single block for slot 2 adds two 0 bits, a 1,
    // its 8 bits and five 0 bits, 16 in all. The header's slotMask is written as given, not
    // derived from the blocks.
    for (int slot = 0; slot < 8; ++slot) {
        bool written = false;
        for (const auto& block : blocks)
            if (block.first == slot && !written) {
                stream.WriteByteBits(1, 1);
                stream.WriteBits(block.second, 8);
                written = true;
            }
        if (!written) stream.WriteByteBits(0, 1);
    }
    std::vector<std::uint8_t> bytes(1388);
    bytes.resize(stream.GetData(bytes.data(), static_cast<std::uint32_t>(bytes.size())));
    return bytes;
}

RecordingConnectionLayer::RecordingConnectionLayer() : m_previous(SetConnectionLayer(this)) {}
RecordingConnectionLayer::~RecordingConnectionLayer() { SetConnectionLayer(m_previous); }

void RecordingConnectionLayer::Dispatch(int type, const CNetworkId& sender, const std::uint8_t* payload, int length) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_packets.push_back({type, sender, std::vector<std::uint8_t>(payload, payload + length)});
}

void RecordingConnectionLayer::KeepAlive() {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_nKeepAlives;
}

std::vector<RecordingConnectionLayer::Packet> RecordingConnectionLayer::Packets() {
    // Returns a copy made under the lock, so the test can walk it while the network thread goes on
    // adding packets.
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_packets;
}

int RecordingConnectionLayer::KeepAlives() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_nKeepAlives;
}

bool RecordingConnectionLayer::WaitForPackets(std::size_t count, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
        if (Packets().size() >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // A last look catches packets that came during the final sleep, and gives a timeout of 0 one
    // check.
    return Packets().size() >= count;
}

std::uint32_t LoopbackAddressValue() { return htonl(INADDR_LOOPBACK); }

TcpClient::TcpClient(int port) {
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket < 0) return;
    const sockaddr_in to = LoopbackAddress(port);
    if (connect(m_socket, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        // A failed connect leaves the same state as no socket at all: ok() is false and the other
        // methods return at once.
        close(m_socket);
        m_socket = -1;
    }
}

TcpClient::~TcpClient() {
    if (m_socket >= 0) close(m_socket);
}

int TcpClient::port() const {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // This is the client's own end of the connection, not the port it connected to; 0 on failure.
    if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

bool TcpClient::Send(const std::vector<std::uint8_t>& bytes) {
    // A partial send counts as failure, though some bytes may have gone out.
    return m_socket >= 0 &&
           send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::vector<std::uint8_t> TcpClient::Receive(int timeoutMs) {
    std::vector<std::uint8_t> bytes;
    if (m_socket < 0) return bytes;
    pollfd waiting{m_socket, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) return bytes;
    bytes.resize(65536);
    // A single read: it returns what has arrived first, not all that comes before the timeout. An
    // empty result can mean a timeout, a close or an error.
    const ssize_t got = recv(m_socket, bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
}

bool TcpClient::PeerClosed(int timeoutMs) {
    if (m_socket < 0) return false;
    pollfd waiting{m_socket, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) return false;
    std::uint8_t byte = 0;
    // Peeking leaves a waiting byte for a later Receive. Unread data hides a close behind it, so
    // read that first; a reset connection gives -1 and counts as false.
    return recv(m_socket, &byte, 1, MSG_PEEK) == 0;
}

TcpListener::TcpListener() {
    m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_socket < 0) return;
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    // After listen the system completes connections by itself, so a client in the same thread can
    // connect before Accept is called.
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(m_socket, 10) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(m_socket);
        m_socket = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

TcpListener::~TcpListener() {
    if (m_socket >= 0) close(m_socket);
}

int TcpListener::Accept(int timeoutMs) {
    if (m_socket < 0) return -1;
    pollfd waiting{m_socket, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) return -1;
    return accept(m_socket, nullptr, nullptr);
}

std::vector<std::uint8_t> MakeRoomAnnouncement(const CNetworkId& server, int memberId, int memberCount,
                                               bool closing, const CRoomAttributes& attributes) {
    // The fixed part is 1 kind byte, 28 of network id, 8 for the two member numbers and 4 for the
    // flag with its padding. The zero fill supplies the padding at 3, 4, 11, 12 and 38 to 40.
    std::vector<std::uint8_t> bytes(41, 0);
    // Copied bytewise because offsets such as 5 and 13 are not aligned for a 32-bit store.
    auto put = [&bytes](std::size_t at, const void* value, std::size_t size) { std::memcpy(&bytes[at], value, size); };
    const std::uint16_t tcpPort = server.GetTcpPort(), udpPort = server.GetUdpPort();
    const std::uint32_t tcpAddress = server.GetTcpAddress(), udpAddress = server.GetUdpAddress();
    const std::uint32_t id3 = server.GetId3(), id4 = server.GetId4(), flags = server.GetFlags();
    bytes[0] = 1;
    put(1, &tcpPort, 2);
    put(5, &tcpAddress, 4);
    put(9, &udpPort, 2);
    put(13, &udpAddress, 4);
    put(17, &id3, 4);
    put(21, &id4, 4);
    put(25, &flags, 4);
    put(29, &memberId, 4);
    put(33, &memberCount, 4);
    bytes[37] = closing ? 1 : 0;
    std::uint8_t buffer[CRoomAttributes::kStreamSize];
    const std::uint32_t length = attributes.SerializeToBuffer(buffer, CRoomAttributes::kAnnouncedParts);
    // Only the length actually serialized is appended, so the announcement's size varies with the
    // attributes.
    bytes.insert(bytes.end(), buffer, buffer + length);
    return bytes;
}

} // namespace testsupport
