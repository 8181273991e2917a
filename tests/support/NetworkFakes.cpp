#include "support/NetworkFakes.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

sockaddr_in LoopbackAddress(int port, const char* dotted) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

int FreeUdpPort() {
    UdpPeer probe;
    return probe.port();
}

UdpPeer::UdpPeer(int port, bool anyAddress) {
    m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_socket < 0) return;
    sockaddr_in address = LoopbackAddress(port);
    if (anyAddress) address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    if (bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(m_socket);
        m_socket = -1;
        return;
    }
    m_port = ntohs(address.sin_port);
}

UdpPeer::~UdpPeer() {
    if (m_socket >= 0) close(m_socket);
}

bool UdpPeer::SendTo(const sockaddr_in& to, const std::vector<std::uint8_t>& bytes) {
    if (m_socket < 0 || (ntohl(to.sin_addr.s_addr) >> 24) != 127) return false;
    return sendto(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) ==
           static_cast<ssize_t>(bytes.size());
}

std::vector<std::uint8_t> UdpPeer::Receive(int timeoutMs, sockaddr_in* from) {
    std::vector<std::uint8_t> bytes;
    if (m_socket < 0) return bytes;
    pollfd waiting{m_socket, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) return bytes;
    bytes.resize(65536);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t got =
        recvfrom(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (from) *from = sender;
    return bytes;
}

std::vector<std::vector<std::uint8_t>> UdpPeer::Drain(int timeoutMs) {
    std::vector<std::vector<std::uint8_t>> all;
    for (auto bytes = Receive(timeoutMs); !bytes.empty(); bytes = Receive(timeoutMs)) all.push_back(std::move(bytes));
    return all;
}

} // namespace testsupport
