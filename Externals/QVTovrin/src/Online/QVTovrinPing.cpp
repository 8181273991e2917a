/*
 * Measures the echo time to a host on a worker thread that calls step over and over. Each step
 * advances a small state machine: resolve the name, send an echo request, wait for the reply,
 * pause, send again. The socket sits behind an interface, so the state machine handles only
 * packets and states. init opens the socket before the thread exists, and the result is left in an
 * atomic for other threads to read. A stop has to come while the derived object is still whole,
 * because the thread calls its virtual step.
 */
#include "Online/QVTovrinPing.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"

// ---- Thread ------------------------------------------------------------------------------

Thread::~Thread() {
    m_stopFlag = true;
    if (m_thread.joinable()) m_thread.join();
}

// Refuses a second start while a thread is still attached. init runs on the caller's thread, so a
// failed open is returned directly and no thread is made.
int Thread::start() {
    if (m_thread.joinable()) return -1;
    if (init() < 0) return -1;
    m_stopFlag = false;
    try {
        // Set before the thread exists, because Run clears it at its end; set afterwards, it could
        // overwrite that false.
        m_running = true;
        m_thread = std::thread([this] { Run(); });
    } catch (...) {
        m_running = false;
        m_stopFlag = true;
        return -1;
    }
    return 0;
}

void Thread::Run() {
    QVXDebugLog("PthredSelf: %d\n", static_cast<int>(std::hash<std::thread::id>{}(std::this_thread::get_id()) & 0x7FFFFFFF));
    while (!m_stopFlag.load()) step();
    m_running = false;
}

int Thread::stop() {
    // The exchange lets one caller through to join and call onStop. The flag begins as true, so a
    // stop before any start ends here as well.
    if (m_stopFlag.exchange(true)) return 0;
    if (m_thread.joinable()) m_thread.join();
    onStop();
    return 0;
}

// ---- the system's ICMP socket -----------------------------------------------------------

namespace {

class SystemPingSocket : public QVPingSocket {
public:
    SystemPingSocket(const char* host, int port) : m_socket(NewCIPhoneSocket(host, static_cast<std::uint16_t>(port), nullptr)) {}
    ~SystemPingSocket() override {
        m_socket->CloseSocket();
        delete m_socket;
    }
    bool Open() override { return m_socket->CreateICMP(); }
    bool Resolve(const char* host, char dotted[16]) override {
        const QVHostEntry* entry = m_socket->GetHostByName(host);
        if (!entry) return false;
        std::uint32_t address;
        std::memcpy(&address, entry->addr, 4);
        QVXIpToText(address, dotted);
        return true;
    }
    int SendTo(const void* data, int length, const char* address, int port) override {
        return m_socket->SendTo(data, length, address, static_cast<std::uint16_t>(port));
    }
    int Poll() override {
        const int ready = m_socket->Select(0);
        return ready < 0 ? ready : (m_socket->IsReadSet() ? 1 : 0);
    }
    int RecvFrom(void* buffer, int size, char from[16]) override {
        char* address = nullptr;
        // The source address comes back as an array this method has to free, so it is copied into
        // from first.
        const int got = m_socket->RecvFromUnkownIP(buffer, size, &address, nullptr);
        QVXStrCopyBounded(from, 16, address ? address : "");
        delete[] address;
        return got;
    }
    std::uint16_t ReplyIdentifier() override {
        // The kernel puts the socket's own number in the echo identifier.
        sockaddr_in local{};
        socklen_t size = sizeof local;
        if (getsockname(m_socket->GetDescriptor(), reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
        // Left in network byte order, because step compares it with the raw two bytes of the
        // reply.
        return local.sin_port;
    }
    int ReplyTtl() override { return m_socket->GetLastTtl(); }

private:
    CIPhoneSocket* m_socket;
};

// Every path through step ends in this short sleep, so the loop does not spin and a stop request
// is noticed soon.
void SleepStep() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

std::uint16_t RawU16(const std::uint8_t* in) {
    std::uint16_t v;
    std::memcpy(&v, in, 2);
    return v;
}

} // namespace

std::unique_ptr<QVPingSocket> QVNewSystemPingSocket(const char* host, int port) {
    return std::make_unique<SystemPingSocket>(host, port);
}

// Adds the data as 16-bit words in memory order. The one's complement sum allows this as long as
// the result is stored in memory order too. Carries are folded back until none is left: the words
// FFFF, FFFF and 0001 add up to 1FFFF, fold to 10000, then to 1, and the result is FFFE.
std::uint16_t QVInternetChecksum(const std::uint8_t* data, int length) {
    std::uint32_t sum = 0;
    int i = 0;
    for (; i + 1 < length; i += 2) sum += RawU16(data + i);
    if (i < length) {
        // An odd last byte counts as a word whose second byte in memory is zero.
        std::uint16_t last = 0;
        std::memcpy(&last, data + i, 1);
        sum += last;
    }
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint16_t>(~sum);
}

void QVBuildEchoRequest(std::uint8_t out[kPingRequestSize], int identifier, int sequence, int sendTime) {
    std::memset(out, 0, kPingRequestSize);
    out[0] = 8;
    const auto id = static_cast<std::uint16_t>(identifier);
    const auto seq = static_cast<std::uint16_t>(sequence);
    std::memcpy(out + 4, &id, 2);
    std::memcpy(out + 6, &seq, 2);
    // The send time travels in the packet and returns with the reply, so step needs no table of
    // outstanding requests.
    std::memcpy(out + 12, &sendTime, 4);
    for (int i = 0; i < 32; ++i) out[16 + i] = static_cast<std::uint8_t>(0x20 + i);
    // Comes last, over the finished packet, while the checksum field still holds zero.
    const std::uint16_t sum = QVInternetChecksum(out, kPingRequestSize);
    std::memcpy(out + 2, &sum, 2);
}

// ---- QVTovrinPing -------------------------------------------------------------------------

QVTovrinPing::QVTovrinPing(const char* host, int port) : QVTovrinPing(host, port, QVNewSystemPingSocket(host, port)) {}

QVTovrinPing::QVTovrinPing(const char* host, int port, std::unique_ptr<QVPingSocket> socket)
    : m_host(host ? QVXStrDup(host) : nullptr), m_port(port), m_socket(std::move(socket)) {}

QVTovrinPing::~QVTovrinPing() {
    // Has to happen here: the thread uses m_host and m_socket through step, and both are gone by
    // the time the base destructor runs.
    stop();
    delete[] m_host;
}

int QVTovrinPing::init() {
    if (!m_host || m_port < 0 || !m_socket) return -1;
    if (!m_socket->Open()) return -1;
    m_state = kResolving;
    return 0;
}

int QVTovrinPing::onStop() {
    m_state = kIdle;
    return 0;
}

void QVTovrinPing::Pause(std::int64_t now) {
    m_pauseStart = now;
    m_state = kPausing;
}

void QVTovrinPing::step() {
    const std::int64_t now = QVXGetTime();
    if (m_state == kResolving) {
        if (!m_socket->Resolve(m_host, m_address)) {
            SleepStep();
            return;
        }
        m_state = kSending;
    }
    if (m_state == kSending) {
        std::uint8_t request[kPingRequestSize];
        m_sentSequence = m_sequence++;
        // Only the low 32 bits of the clock are sent; the subtraction on the reply allows for
        // that.
        QVBuildEchoRequest(request, m_identifier, m_sentSequence, static_cast<int>(now));
        if (m_socket->SendTo(request, kPingRequestSize, m_address, m_port) < 0) {
            m_result = -1;
            Pause(now);
            SleepStep();
            return;
        }
        // Control falls through to the waiting branch, so the first poll happens in the same step
        // as the send.
        m_state = kWaiting;
        m_sendStart = now;
    }
    if (m_state == kWaiting) {
        const int ready = m_socket->Poll();
        if (ready < 0) {
            m_result = -1;
            Pause(now);
        } else if (ready == 0) {
            if (now - m_sendStart >= kPingPeriodMs) {
                QVXDebugLog("TimeOut\n");
                m_pauseStart = now;
                // No pause follows a time-out, since the wait has already used up the period; the
                // next step sends at once.
                m_state = kSending;
                m_result = -2;
            }
        } else {
            std::uint8_t reply[kPingReplyLimit] = {};
            char from[16] = {};
            const int got = m_socket->RecvFrom(reply, kPingReplyLimit, from);
            // Neither a read error nor a foreign packet leaves the waiting state, so later steps
            // go on reading. Under 16 bytes the send time would be incomplete.
            if (got < 0) {
                m_result = -1;
            } else if (got < 16 || reply[0] != 0 || RawU16(reply + 4) != m_socket->ReplyIdentifier()) {
                QVXDebugLog("recv icmp packet from %s type=%d code=%d\n", from, got > 0 ? reply[0] : -1,
                            got > 1 ? reply[1] : -1);
            } else {
                // Any reply to this ping counts, a late one to an earlier
                // request too: its own send time comes back with it.
                int sent;
                std::memcpy(&sent, reply + 12, 4);
                const int sequence = RawU16(reply + 6);
                // The cast keeps the low 32 bits, which undoes the truncation at sending. With now
                // at 5000000040 and a send at 5000000000, sent holds 705032704, the difference is
                // 4294967336, and the cast gives 40.
                const int result = static_cast<int>(now - sent);
                m_result = result;
                if (result > 0)
                    QVXDebugLog("\nReply from: %s: bytes=%d seq:%d TTL=%d time=%dms\n", from, 32, sequence,
                                m_socket->ReplyTtl(), result);
                else
                    QVXDebugLog("\nReply from: %s: bytes=%d seq:%d time<1ms\n", from, 32, sequence);
                Pause(now);
            }
        }
        SleepStep();
        return;
    }
    if (m_state == kPausing && now - m_pauseStart >= kPingPeriodMs) m_state = kSending;
    SleepStep();
}
