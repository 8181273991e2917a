#pragma once
// A stranger flooding a loopback UDP port from a thread of its own: a mix of
// random datagrams of up to 65,507 bytes, discovery datagrams and forged
// packets of the local game (well-formed headers with messages a peer that
// is not in the session might send, none of them a join the game accepts),
// sent from a few loopback addresses at a steady rate. It stops by itself
// after a number of datagrams or a time, whichever comes first, or when
// stopped. Nothing leaves 127.0.0.0/8.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace testsupport {

class StrangerFlood {
public:
    struct Limits {
        int perSecond = 10000;
        long most = 100000;
        std::chrono::milliseconds longest{10000};
        // Loopback addresses it sends from (127.0.3.1 on).
        int senders = 8;
        std::uint32_t seed = 1;
    };
    // What went out (sends the system refused are counted apart).
    struct Counts {
        long random = 0, large = 0, discoveries = 0, forged = 0, refused = 0;
        double seconds = 0;
        long Sent() const { return random + discoveries + forged; }
    };

    StrangerFlood(int port, Limits limits);
    ~StrangerFlood();
    StrangerFlood(const StrangerFlood&) = delete;
    StrangerFlood& operator=(const StrangerFlood&) = delete;

    bool ok() const { return !m_sockets.empty(); }
    // Ends the flood now (it may have ended by itself).
    void Stop();
    bool Running() const { return !m_done; }
    Counts counts() const;

private:
    void Run();

    int m_port;
    Limits m_limits;
    std::vector<int> m_sockets;
    mutable std::mutex m_mutex;
    Counts m_counts;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace testsupport
