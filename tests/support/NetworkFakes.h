#pragma once
// Loopback-only networking for tests: free ports and a plain UDP socket that
// plays a peer. Nothing here sends outside 127.0.0.0/8.
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A UDP port on 127.0.0.1 that nothing used a moment ago; 0 on failure.
int FreeUdpPort();

// A loopback IPv4 address with the given port.
sockaddr_in LoopbackAddress(int port, const char* dotted = "127.0.0.1");

class UdpPeer {
public:
    // Bound to `address` (e.g. 127.0.0.1 and a port; port 0 lets the system
    // choose). With `anyAddress` it listens on the port of every local
    // address, which loopback broadcasts (127.255.255.255) need.
    explicit UdpPeer(int port = 0, bool anyAddress = false);
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ok() const { return m_socket >= 0; }
    int port() const { return m_port; }
    sockaddr_in address() const { return LoopbackAddress(m_port); }
    // Sends to a loopback destination only; false otherwise or on failure.
    bool SendTo(const sockaddr_in& to, const std::vector<std::uint8_t>& bytes);
    // The next datagram within `timeoutMs`, or an empty vector.
    std::vector<std::uint8_t> Receive(int timeoutMs, sockaddr_in* from = nullptr);
    // Every datagram that arrives within `timeoutMs`.
    std::vector<std::vector<std::uint8_t>> Drain(int timeoutMs);

private:
    int m_socket = -1;
    int m_port = 0;
};

} // namespace testsupport
