#include "support/network/StrangerFlood.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "Network/MpProtocol.h"
#include "support/MpPacketWriter.h"
#include "support/NetworkFakes.h"

namespace testsupport {

namespace {

constexpr int kLargestDatagram = 65507;

// A packet of the game with random header fields and one message a stranger
// might forge: device details of another game, or of this one with a name
// no machine of the game writes; the room's messages; a goodbye; pings; a
// start of loading; a type the game does not know.
std::vector<std::uint8_t> Forged(std::mt19937& random) {
    MpHeader header;
    header.reliable = random() % 2 == 0;
    header.sequence = random();
    header.ackBase = random();
    header.ackMask = random();
    std::vector<std::uint8_t> body(40);
    for (std::uint8_t& b : body) b = static_cast<std::uint8_t>(random());
    const auto identifier = [](std::uint32_t id) {
        return std::vector<std::uint8_t>{static_cast<std::uint8_t>(id >> 24), static_cast<std::uint8_t>(id >> 16),
                                         static_cast<std::uint8_t>(id >> 8), static_cast<std::uint8_t>(id)};
    };
    std::vector<std::uint8_t> message;
    switch (random() % 8) {
    case 0: {  // another game's details
        std::vector<std::uint8_t> details = identifier(mp::kGameIdentifier ^ 0x01010101u);
        details.resize(4 + mp::kDeviceInfoSize, 0);
        details.insert(details.end(), {'s', 't', 'r', 'a', 'n', 'g', 'e', 'r'});
        message = MpMessage(mp::MP_MESSAGE_DEVICE_DETAILS, details, mp::MessageSize(mp::MP_MESSAGE_DEVICE_DETAILS));
        break;
    }
    case 1: {  // this game's, with a control byte in the name
        std::vector<std::uint8_t> details = identifier(mp::kGameIdentifier);
        details.resize(4 + mp::kDeviceInfoSize, 0);
        details.insert(details.end(), {'x', 0x01, 'y'});
        message = MpMessage(mp::MP_MESSAGE_DEVICE_DETAILS, details, mp::MessageSize(mp::MP_MESSAGE_DEVICE_DETAILS));
        break;
    }
    case 2: message = MpMessage(mp::MP_MESSAGE_LOBBYNAMES, body, mp::MessageSize(mp::MP_MESSAGE_LOBBYNAMES)); break;
    case 3: message = MpMessage(mp::MP_MESSAGE_LOBBYDETAILS, body, mp::MessageSize(mp::MP_MESSAGE_LOBBYDETAILS)); break;
    case 4: message = MpMessage(mp::MP_MESSAGE_QUIT, {}, mp::MessageSize(mp::MP_MESSAGE_QUIT)); break;
    case 5: message = MpMessage(mp::MP_MESSAGE_PING, body, mp::MessageSize(mp::MP_MESSAGE_PING)); break;
    case 6: message = MpMessage(mp::MP_MESSAGE_STARTLOADING, body, mp::MessageSize(mp::MP_MESSAGE_STARTLOADING)); break;
    default: message = MpMessage(static_cast<std::uint8_t>(34 + random() % 200), body, 1 + random() % 40); break;
    }
    return MpDatagram(header, {message});
}

} // namespace

StrangerFlood::StrangerFlood(int port, Limits limits) : m_port(port), m_limits(limits) {
    for (int i = 0; i < m_limits.senders; ++i) {
        const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (fd < 0) break;
        const std::string dotted = "127.0.3." + std::to_string(i + 1);
        const sockaddr_in address = LoopbackAddress(0, dotted.c_str());
        // Room to send in a burst without waiting on the host's reading.
        const int bytes = 4 << 20;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
        if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            break;
        }
        m_sockets.push_back(fd);
    }
    if (static_cast<int>(m_sockets.size()) != m_limits.senders) {
        for (int fd : m_sockets) close(fd);
        m_sockets.clear();
        m_done = true;
        return;
    }
    m_thread = std::thread([this] { Run(); });
}

StrangerFlood::~StrangerFlood() {
    Stop();
    for (int fd : m_sockets) close(fd);
}

void StrangerFlood::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

StrangerFlood::Counts StrangerFlood::counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

void StrangerFlood::Run() {
    std::mt19937 random(m_limits.seed);
    const sockaddr_in to = LoopbackAddress(m_port);
    std::vector<std::uint8_t> large(kLargestDatagram);
    for (std::uint8_t& b : large) b = static_cast<std::uint8_t>(random());
    const std::vector<std::uint8_t> discovery = MpDiscovery(mp::kGameIdentifier);
    const auto start = std::chrono::steady_clock::now();
    long sent = 0;
    while (!m_stop && sent < m_limits.most) {
        const auto now = std::chrono::steady_clock::now();
        if (now - start >= m_limits.longest) break;
        // Those due by now at the rate, then a millisecond's rest.
        const long due = std::min<long>(
            m_limits.most,
            static_cast<long>(std::chrono::duration<double>(now - start).count() * m_limits.perSecond) + 1);
        Counts burst;
        for (; sent < due; ++sent) {
            const int fd = m_sockets[random() % m_sockets.size()];
            const int kind = static_cast<int>(random() % 10);
            // Half random datagrams of any length (a few of them short enough
            // to be read), a fifth discoveries, the rest forged packets.
            std::vector<std::uint8_t> forged;
            const std::uint8_t* bytes = large.data();
            std::size_t length = 0;
            if (kind < 5) {
                length = 1 + random() % kLargestDatagram;
                // Different bytes each time at its start, where a packet's
                // header and first message lie.
                for (std::size_t i = 0; i < std::min<std::size_t>(length, 64); ++i)
                    large[i] = static_cast<std::uint8_t>(random());
            } else if (kind < 7) {
                bytes = discovery.data();
                length = discovery.size();
            } else {
                forged = Forged(random);
                bytes = forged.data();
                length = forged.size();
            }
            if (sendto(fd, bytes, length, MSG_DONTWAIT, reinterpret_cast<const sockaddr*>(&to), sizeof to) !=
                static_cast<ssize_t>(length)) {
                ++burst.refused;
                continue;
            }
            if (kind < 5) {
                ++burst.random;
                burst.large += length > static_cast<std::size_t>(mp::kMaxPacketSize) ? 1 : 0;
            } else if (kind < 7) {
                ++burst.discoveries;
            } else {
                ++burst.forged;
            }
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_counts.random += burst.random;
            m_counts.large += burst.large;
            m_counts.discoveries += burst.discoveries;
            m_counts.forged += burst.forged;
            m_counts.refused += burst.refused;
            m_counts.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    m_done = true;
}

} // namespace testsupport
