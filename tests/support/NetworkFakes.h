#pragma once
// Loopback-only networking for tests: free ports and a plain UDP socket that
// plays a peer. Nothing here sends outside 127.0.0.0/8.
#include <netinet/in.h>
#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <random>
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
    // address, which loopback broadcasts (127.255.255.255) need. `dotted`
    // is another loopback address to bind and send from.
    explicit UdpPeer(int port = 0, bool anyAddress = false, const char* dotted = "127.0.0.1");
    ~UdpPeer();
    UdpPeer(const UdpPeer&) = delete;
    UdpPeer& operator=(const UdpPeer&) = delete;

    bool ok() const { return m_socket >= 0; }
    int port() const { return m_port; }
    sockaddr_in address() const { return LoopbackAddress(m_port, m_dotted.c_str()); }
    // Sends to a loopback destination only; false otherwise or on failure.
    bool SendTo(const sockaddr_in& to, const std::vector<std::uint8_t>& bytes);
    // The next datagram within `timeoutMs`, or an empty vector.
    std::vector<std::uint8_t> Receive(int timeoutMs, sockaddr_in* from = nullptr);
    // Every datagram that arrives within `timeoutMs`.
    std::vector<std::vector<std::uint8_t>> Drain(int timeoutMs);

private:
    int m_socket = -1;
    int m_port = 0;
    std::string m_dotted;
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

// How long a peer program may take to start (to print its first line, such
// as LISTENING), in real time. Before it listens it loads what it runs (its
// sanitized libraries, and a game of its own for most peers: about a second
// of processor time), and on a loaded machine it gets a small share of a
// core: tens of seconds. It waits on another process, never on game frames.
inline constexpr int kPeerStartMs = 120000;

// A peer program as a child process whose stdout lines the test reads; it is
// terminated when the object goes.
class PeerProcess {
public:
    // `environment` holds NAME=value entries that replace or join this
    // process's own for the child.
    PeerProcess(const char* program, const std::vector<std::string>& arguments,
                const std::vector<std::string>& environment = {});
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // The next complete line, or empty when none has arrived yet.
    std::string Line();
    // Waits for a line starting with `prefix` while running `poll` each ms;
    // the line, or empty (at once when the program closed its output, as it
    // does when it ends: no such line can come any more).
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
            return m_closed;
        });
        return found;
    }
    // Waits for the program's end: its exit status, or -1.
    int Wait();
    // Ends the program at once (SIGKILL), as a crash or a power cut would.
    void Kill();
    // True once the program ended (its status then comes from Wait).
    bool Ended();
    // Stops the program where it is (SIGSTOP), as a machine that a load
    // holds up, and lets it go on (SIGCONT); Wait lets a stopped one go on.
    void Stop();
    void Resume();
    bool Stopped() const { return m_stopped; }

private:
    pid_t m_pid = -1;
    int m_out = -1;
    bool m_stopped = false;
    bool m_closed = false;  // the program's output ended
    int m_status = -1;  // reaped by Ended: the exit status, or -1
    std::string m_pending;
};

// The CPU time (user and system) of this process's children that ended and
// were waited for, in seconds.
double ChildrenCpuSeconds();

// A UDP relay on loopback between joining players and a host: the players'
// network settings name the relay's port, which forwards each player
// address from a socket of its own to the host's port and the host's
// answers back. Once its faults are on, a stated share of datagrams each way
// is dropped, held back (delayed) or sent after the one that follows it
// (reordered), from a fixed seed; before, it passes every datagram as it
// comes. It counts what each side sent it, faults or not. Apart from the
// shares, one chosen reliable message can be lost on purpose (Lose).
class FaultRelay {
public:
    struct Faults {
        double drop = 0, delay = 0, reorder = 0;
        int delayMs = 0;
    };
    struct Counts {
        long passed = 0, dropped = 0, delayed = 0, reordered = 0;
    };
    // What reached the relay one way: datagrams and their UDP payload bytes.
    struct Traffic {
        long datagrams = 0;
        long long bytes = 0;
    };
    enum Way { kFromPlayers = 0, kFromHost = 1 };
    // One reliable message overtaken, whether the shares are on or not: the
    // `nth` (from 1) reliable packet one way whose first message is of
    // `type` has its first copy held back (its resends, which carry the same
    // sequence number, dropped) until a later reliable packet of that type
    // went through, and follows that one at once.
    struct Loss {
        Way way = kFromPlayers;
        int type = 0;
        int nth = 1;
    };

    // Without faults it only counts.
    explicit FaultRelay(int hostPort);
    FaultRelay(int hostPort, Faults faults);
    ~FaultRelay();
    FaultRelay(const FaultRelay&) = delete;
    FaultRelay& operator=(const FaultRelay&) = delete;

    // 0 when the relay's socket could not be bound.
    int port() const { return m_port; }
    void StartFaults() { m_faulty = true; }
    // Before the first datagram.
    void Lose(const Loss& loss) { m_loss = loss; }
    // The copies of the chosen message held back or dropped (also counted
    // as dropped).
    long lost() const;
    Counts counts() const;
    Traffic traffic(Way way) const;

private:
    struct Held {
        std::chrono::steady_clock::time_point due;
        int socket;
        sockaddr_in to;
        std::vector<std::uint8_t> bytes;
    };
    struct Link {
        int socket = -1;
        sockaddr_in client{};
        // A datagram kept back to go after the next one on this way.
        std::vector<std::uint8_t> swapped[2];
        bool hasSwapped[2] = {false, false};
    };

    void Run();
    Link& LinkFor(const sockaddr_in& client);
    void Pass(Link& link, int way, int socket, const sockaddr_in& to, std::vector<std::uint8_t> bytes);
    enum class Chosen { kNot, kDropped, kOvertaking };
    Chosen ChosenLoss(int way, const std::vector<std::uint8_t>& bytes);

    int m_hostPort;
    Faults m_faults;
    int m_front = -1;
    int m_port = 0;
    std::map<std::uint64_t, Link> m_links;
    std::deque<Held> m_held;
    std::mt19937 m_random{20261216};
    std::uniform_real_distribution<double> m_uniform{0.0, 1.0};
    mutable std::mutex m_mutex;
    Counts m_counts;
    Loss m_loss;
    std::vector<std::uint32_t> m_lossSeen;  // sequence numbers of the chosen type, in arrival order
    bool m_lossChosen = false, m_lossOver = false;
    std::uint32_t m_lossSequence = 0;
    std::vector<std::uint8_t> m_overtaken;  // the held copy of an overtaken message
    long m_lost = 0;
    Traffic m_traffic[2];
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_faulty{false};
    std::thread m_thread;
};

} // namespace testsupport
