#pragma once
// A worker thread that runs a step operation until told to stop, and the echo
// time to the lobby server measured with ICMP echo requests on such a thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

class Thread {
public:
    Thread() = default;
    virtual ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Negative refuses the start.
    virtual int init() = 0;
    virtual void step() = 0;
    virtual int onStop() = 0;

    // 0 when the thread runs, -1 when init refused or no thread could be made.
    int start();
    // Stops and joins the thread (once); 0 also when it never started.
    int stop();
    bool isRunning() const { return m_running.load(); }

private:
    void Run();

    std::thread m_thread;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopFlag{true};
};

// The datagram socket a ping talks through; the default is an unprivileged
// ICMP socket of the system.
class QVPingSocket {
public:
    virtual ~QVPingSocket() = default;
    virtual bool Open() = 0;
    // The dotted address of host once resolved, else false (try again later).
    virtual bool Resolve(const char* host, char dotted[16]) = 0;
    virtual int SendTo(const void* data, int length, const char* address, int port) = 0;
    // > 0 something to read, 0 nothing, < 0 an error; never waits.
    virtual int Poll() = 0;
    // The datagram (the echo reply from its type byte on) and its source.
    virtual int RecvFrom(void* buffer, int size, char from[16]) = 0;
    // The identifier that replies to this socket carry, as it sits in the packet.
    virtual std::uint16_t ReplyIdentifier() = 0;
    // The time to live of the datagram last read (0 when unknown).
    virtual int ReplyTtl() { return 0; }
};
std::unique_ptr<QVPingSocket> QVNewSystemPingSocket(const char* host, int port);

constexpr int kPingRequestSize = 48;
constexpr int kPingReplyLimit = 324;
constexpr std::int64_t kPingPeriodMs = 5000;

// The RFC 1071 checksum of data.
std::uint16_t QVInternetChecksum(const std::uint8_t* data, int length);
// Writes an echo request (type 8, the identifier and sequence in host order).
void QVBuildEchoRequest(std::uint8_t out[kPingRequestSize], int identifier, int sequence, int sendTime);

class QVTovrinPing : public Thread {
public:
    enum State { kIdle = 1, kResolving = 2, kSending = 3, kWaiting = 4, kPausing = 5 };

    QVTovrinPing(const char* host, int port);
    QVTovrinPing(const char* host, int port, std::unique_ptr<QVPingSocket> socket);
    ~QVTovrinPing() override;

    int init() override;
    void step() override;
    int onStop() override;

    // The last echo time in ms; -1 before a reply and after an error, -2 after a time-out.
    int getResult() const { return m_result.load(); }
    int getState() const { return m_state; }
    int getSequence() const { return m_sequence; }

private:
    void Pause(std::int64_t now);

    char* m_host = nullptr;
    char m_address[16] = {};
    int m_port = 0;
    std::unique_ptr<QVPingSocket> m_socket;
    std::atomic<int> m_result{-1};
    int m_state = kIdle;
    std::int64_t m_sendStart = 0;
    std::int64_t m_pauseStart = 0;
    int m_identifier = 123;
    int m_sequence = 1;
    int m_sentSequence = 0;
};
