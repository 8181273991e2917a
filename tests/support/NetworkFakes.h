#pragma once
// Loopback-only networking for tests: free ports and a plain UDP socket that
// plays a peer. Nothing here sends outside 127.0.0.0/8.
#include <netinet/in.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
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

// Polls `step` every millisecond until it returns true or `ms` pass.
template <typename Step>
bool PollUntil(int ms, Step step) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// A peer program as a child process whose stdout lines the test reads; it is
// terminated when the object goes.
class PeerProcess {
public:
    PeerProcess(const char* program, const std::vector<std::string>& arguments);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next complete line, or empty when none has arrived yet.
    std::string Line();
    // Waits for a line starting with `prefix` while running `poll` each ms;
    // the line, or empty.
    template <typename Poll>
    std::string Await(const std::string& prefix, int ms, Poll poll) {
        std::string found;
        PollUntil(ms, [&] {
            poll();
            for (std::string line = Line(); !line.empty(); line = Line())
                if (line.rfind(prefix, 0) == 0) {
                    found = line;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Waits for the program's end: its exit status, or -1.
    int Wait();
    // Ends the program at once (SIGKILL), as a crash or a power cut would.
    void Kill();
    // True once the program ended (its status then comes from Wait).
    bool Ended();

private:
    pid_t m_pid = -1;
    int m_out = -1;
    int m_status = -1;  // reaped by Ended: the exit status, or -1
    std::string m_pending;
};

} // namespace testsupport
