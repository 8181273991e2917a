/*
 * Carries one request and its reply over TCP, with or without TLS, as a state machine that its
 * owner advances by calling Run again and again after Start. The states lead from the name lookup
 * through connecting, sending and receiving to the delivery to the observer, and polls with a zero
 * timeout keep the steps from waiting for the peer. Names are looked up on a detached thread that
 * hands its result over through a small shared cache guarded by a mutex. A reply ends when its
 * announced length has arrived or when the server closes the connection. The remaining methods
 * wrap listening, datagram, broadcast and local address calls on the same descriptor.
 */
#include "Online/QVTovrinSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "Online/QVTovrinTls.h"
#include "Online/QVX.h"

// A host-name lookup shared by its socket and its detached thread; whichever
// lets go last frees it.
struct QVLookupJob {
    // Written by the lookup thread and read by the polling side, hence atomic; it turns false only
    // after the address has been put in the cache.
    std::atomic<bool> running{true};
    std::string name;
};

namespace {
constexpr int kCacheSize = 4;
constexpr int kBindAttempts = 100;

// Holds one cached name. The age is a serial number taken when the entry is added; finding the
// entry again does not renew it.
struct CacheEntry {
    bool used = false;
    std::uint64_t age = 0;
    QVHostEntry host;
};

// Guards both g_cache and g_cacheClock, which lookup threads and callers use at the same time.
std::mutex g_cacheMutex;
CacheEntry g_cache[kCacheSize];
std::uint64_t g_cacheClock = 0;

std::mutex g_resolverMutex;
QVXResolver g_resolver;

bool SystemResolve(const std::string& name, std::uint32_t* address) {
    addrinfo hints{};
    // Only IPv4 is asked for, because a cache entry and the connect code hold a four-byte address.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &result) != 0 || !result) return false;
    *address = reinterpret_cast<sockaddr_in*>(result->ai_addr)->sin_addr.s_addr;
    // The address was copied out in network byte order above, so the list can go now.
    freeaddrinfo(result);
    return true;
}

bool Resolve(const std::string& name, std::uint32_t* address) {
    // The resolver is copied under the lock and called outside it, so a slow lookup does not block
    // QVXSetResolver or other lookups. An empty one falls back to the system's.
    QVXResolver resolver;
    {
        std::lock_guard<std::mutex> lock(g_resolverMutex);
        resolver = g_resolver;
    }
    return resolver ? resolver(name, address) : SystemResolve(name, address);
}

// Copies the entry out while the lock is held, so the caller's copy stays good when the slot is
// later reused.
bool CacheFind(const char* name, QVHostEntry* out) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    for (const CacheEntry& entry : g_cache)
        if (entry.used && std::strcmp(entry.host.name, name) == 0) {
            *out = entry.host;
            return true;
        }
    return false;
}

// Adds a resolved name; a full cache gives up its oldest entry.
void CacheAdd(const std::string& name, std::uint32_t address) {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    CacheEntry* slot = nullptr;
    // A name that is already there keeps its first address; two lookups of the same name may both
    // get this far.
    for (CacheEntry& entry : g_cache)
        if (entry.used && name == entry.host.name) return;
    for (CacheEntry& entry : g_cache)
        if (!entry.used) {
            slot = &entry;
            break;
        }
    if (!slot) {
        // The smallest serial is the oldest entry. With ages 5, 6, 7 and 8 the slot with 5 is
        // overwritten and the new entry gets 9.
        slot = &g_cache[0];
        for (CacheEntry& entry : g_cache)
            if (entry.age < slot->age) slot = &entry;
    }
    *slot = CacheEntry{};
    QVXStrCopyBounded(slot->host.name, sizeof slot->host.name, name.c_str());
    slot->host.addrLength = 4;
    std::memcpy(slot->host.addr, &address, 4);
    slot->age = ++g_cacheClock;
    slot->used = true;
}

void LookupThread(std::shared_ptr<QVLookupJob> job) {
    std::uint32_t address = 0;
    if (Resolve(job->name, &address)) {
        // The cache must be filled before the flag drops: GetHostByName searches the cache as soon
        // as it sees the lookup ended, and would start a second one if the name were not there
        // yet.
        CacheAdd(job->name, address);
        QVXDebugLog("GetHostByName() - Add %s \n", job->name.c_str());
        job->running = false;
    }
    // A failed lookup stays "running" until the exchange's own limit.
}

// Reads the value of a header line (name given in lower case) from a header
// that ends with "\r\n"; -1 when there is no such line.
int HeaderValue(const std::string& header, const char* lowerName, std::string* value) {
    // Lowering ASCII letters keeps the length, so a position found in this copy is also right in
    // the original header, from which the value is cut with its case kept.
    std::string lower(header);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // The leading line break ties the match to the start of a line, so the name is not found
    // inside another header's value. "\r\nContent-Length: 42\r\n" yields " 42", blank included.
    const std::string key = std::string("\r\n") + lowerName + ":";
    const std::size_t at = lower.find(key);
    if (at == std::string::npos) return -1;
    const std::size_t start = at + key.size();
    const std::size_t end = header.find("\r\n", start);
    if (end == std::string::npos) return -1;
    *value = header.substr(start, end - start);
    return 0;
}

// Reads hex digits up to the first other character, so "1a;x" gives 1 * 16 + 10 = 26 and an empty
// line gives 0.
int ReadHex(const std::string& line) {
    long long size = 0;
    for (char c : line) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            break;
        size = size * 16 + digit;
        // Tested after every digit, so the sum cannot overflow; -1 ends the loop in DecodeChunked
        // just as 0 does.
        if (size > 0x7FFFFFFF) return -1;
    }
    return static_cast<int>(size);
}
} // namespace

// An empty resolver brings the system lookup back. A lookup already under way goes on with the
// copy it took.
void QVXSetResolver(QVXResolver resolver) {
    std::lock_guard<std::mutex> lock(g_resolverMutex);
    g_resolver = std::move(resolver);
}

void InitNetwork() {
    ClearHostCache();
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    // With SIGPIPE ignored, writing to a connection the peer has closed returns an error instead
    // of ending the process. The setting holds for the whole process.
    sigaction(SIGPIPE, &action, nullptr);
}

// The clock keeps counting, since only the order of the ages matters.
void ClearHostCache() {
    std::lock_guard<std::mutex> lock(g_cacheMutex);
    for (CacheEntry& entry : g_cache) entry = CacheEntry{};
}

// May block for as long as the resolver takes, so it does not belong in a polled step. On failure
// the output is left untouched.
bool GetHostByNameBlocking(const char* name, QVHostEntry* out) {
    if (!name || !out || std::strlen(name) > 1023) return false;
    if (CacheFind(name, out)) {
        QVXDebugLog("GetHostByName() Existed %s \n", name);
        return true;
    }
    std::uint32_t address = 0;
    if (!Resolve(name, &address)) return false;
    CacheAdd(name, address);
    QVXDebugLog("GetHostByName() - Add %s \n", name);
    *out = QVHostEntry{};
    QVXStrCopyBounded(out->name, sizeof out->name, name);
    out->addrLength = 4;
    std::memcpy(out->addr, &address, 4);
    return true;
}

// ---- the exchange ----------------------------------------------------------------

QVTovrinSocket::QVTovrinSocket(const char* name, std::uint16_t port, QVTovrinSocketObserver* observer)
    : m_port(port), m_hostName(QVXStrDup(name)), m_observer(observer) {}

// Frees the strings only; the descriptor and the TLS session are closed by CIPhoneSocket's
// destructor, which runs first.
QVTovrinSocket::~QVTovrinSocket() {
    delete[] m_peerAddress;
    delete[] m_hostName;
}

// Stores a copy. The argument must not be the stored string itself, as that is freed first.
void QVTovrinSocket::SetPeerAddress(const char* address) {
    delete[] m_peerAddress;
    m_peerAddress = QVXStrDup(address);
}

// Belongs before Start: Run reads the name during the lookup, the port when connecting and the TLS
// flag once TCP is up, so a change in between would mix two targets.
void QVTovrinSocket::SetTarget(const char* name, std::uint16_t port, bool tls) {
    delete[] m_hostName;
    m_hostName = QVXStrDup(name);
    m_port = port;
    m_tls = tls;
}

// Rewinds the exchange to the lookup, whatever state it was in; no network work happens until the
// next Run.
void QVTovrinSocket::Start() {
    if (m_socket >= 0) CloseSocket();
    std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
    m_state = kQVSocketResolving;
    // Clearing the entry makes Run ask GetHostByName again, which answers from the cache if the
    // name is still there.
    m_hostEntry = nullptr;
    m_socket = -1;
    m_connectPhase = 0;
    m_bytesSent = 0;
    m_sendPercentage = 0;
    m_response.clear();
}

void QVTovrinSocket::Cancel() {
    // An exchange that has ended keeps its result, so a late Cancel cannot turn a finished reply
    // or a failure into a cancellation.
    if (m_state == kQVSocketIdle || m_state == kQVSocketDone || m_state == kQVSocketFailed) return;
    m_state = kQVSocketCancelled;
    m_connectPhase = 0;
    CloseSocket();
}

// The complete state still counts as busy, because its reply reaches the observer only in the
// following Run.
bool QVTovrinSocket::IsBusy() const {
    return m_state != kQVSocketIdle && m_state != kQVSocketDone && m_state != kQVSocketFailed &&
           m_state != kQVSocketCancelled;
}

bool QVTovrinSocket::IsError() const { return m_state == kQVSocketFailed; }

// The observer is not called here; the owner learns of the failure through IsError.
void QVTovrinSocket::Fail(int error) {
    QVXDebugLog("XSocket::Run() err = %d \n", error);
    CloseSocket();
    m_state = kQVSocketFailed;
}

// The observer may use the bytes only during the call, as they are cleared right after it. A new
// Start belongs after the callback has returned, since the done state is written then. A reply
// without a body arrives with length 0.
void QVTovrinSocket::Deliver() {
    if (m_observer) m_observer->OnReceive(m_response.data(), static_cast<int>(m_response.size()));
    m_response.clear();
    m_state = kQVSocketDone;
}

// Takes at most one step per call and never loops, so the owner has to keep calling while IsBusy
// is true.
void QVTovrinSocket::Run() {
    switch (m_state) {
    case kQVSocketIdle:
    case kQVSocketFailed:
    case kQVSocketCancelled:
        QVXDebugLog("QVTovrinSocket::Run(): m_state is %d, quit Run()!!\n", m_state);
        return;
    case kQVSocketResolving:
        if (!m_hostEntry) m_hostEntry = GetHostByName(m_hostName);
        if (!m_hostEntry) {
            // A null entry usually means that the lookup is still running, so waiting goes on
            // until the limit. A lookup that failed also ends here, because its flag stays set.
            if (QVXGetTime() - m_lookupStartTime <= kQVLookupLimitMs) return;
            QVXDebugLog("XSocket::Run() err = %d \n", errno);
            // Without this the stuck job would make GetHostByName return null at once in the next
            // exchange.
            DropLookup();
            m_state = kQVSocketFailed;
            return;
        }
        // CreateSocket sets the failed state itself, so the other branch only logs.
        if (CreateSocket())
            m_state = kQVSocketConnecting;
        else
            QVXDebugLog("XSocket::Run() err = %d \n", errno);
        return;
    case kQVSocketConnecting:
        // Connect returns false both while waiting and on failure; phase 1 tells the first from
        // the second. The call that starts the connection also returns false.
        if (Connect()) {
            QVXDebugLog("XSocket::Run(): Connected \n");
            m_bytesSent = 0;
            m_sendPercentage = 0;
            m_sendStartTime = QVXGetTime();
            m_connectPhase = 0;
            m_state = kQVSocketSending;
        } else if (m_connectPhase == 1) {
            QVXDebugLog("XSocket::Run(): Connecting... \n");
        } else {
            // The connect code has usually closed the socket and set the failed state already;
            // this covers the paths that just returned false.
            if (m_state != kQVSocketFailed) Fail(errno);
            m_connectPhase = 0;
        }
        return;
    case kQVSocketSending: {
        const int ready = Select(1);
        if (ready < 0) return Fail(errno);
        if (ready == 0) return;
        // Buffer and length are asked for anew at every step while m_bytesSent counts into them,
        // so the observer must keep both unchanged until the request is out.
        const char* buffer = m_observer ? m_observer->GetSendBuffer() : nullptr;
        const int total = m_observer ? m_observer->GetSendLength() : 0;
        const int left = total - m_bytesSent;
        if (left > 0 && buffer) {
            // At most one chunk leaves per call. A short send is no error: the offset moves by
            // what was taken and the next Run goes on from there.
            const int sent = Send(buffer + m_bytesSent, left < kQVSocketChunk ? left : kQVSocketChunk);
            if (sent < 0) return Fail(errno);
            m_bytesSent += sent;
            // The product is formed in 64 bits, since 100 times a large count would overflow an
            // int. With 1500 of 6000 bytes sent this gives 25.
            if (total > 0) m_sendPercentage = static_cast<int>((100LL * m_bytesSent) / total);
        }
        // Also true at once when there is nothing to send or no observer, so the exchange then
        // goes straight to receiving.
        if (m_bytesSent >= total) {
            QVXDebugLog("XSocket::Run(): Send successful. \n");
            m_response.clear();
            // What was learned from an earlier reply's header must not carry over into this one.
            m_headerPending = true;
            m_lengthKnown = false;
            m_chunked = false;
            m_contentLength = 0;
            QVXDebugLog("XSocket::Run(): The amount of sent is: %d\n", total);
            QVXDebugLog("XSocket::Run(): The time of sent is: %d\n",
                        static_cast<int>(QVXGetTime() - m_sendStartTime));
            m_recvStartTime = QVXGetTime();
            m_state = kQVSocketReceiving;
        }
        return;
    }
    case kQVSocketReceiving:
        ReceiveStep();
        return;
    case kQVSocketComplete:
        QVXDebugLog("XSocket::Run(): Close connection \n");
        CloseSocket();
        Deliver();
        return;
    default:
        return;
    }
}

void QVTovrinSocket::ReceiveStep() {
    // Bytes the TLS session has already taken off the socket do not show up in select, so the
    // session is asked first; otherwise the end of a reply could sit there unread.
    if (!(m_tlsSession && QVTlsPending(m_tlsSession)) && Select(0) <= 0) return;
    QVXDebugLog("XSocket::Run(): Have someting to receive. \n");
    std::memset(m_recvBuffer, 0, sizeof m_recvBuffer);
    const int got = Recv(m_recvBuffer, sizeof m_recvBuffer);
    // Nothing to read for now, for example an incomplete TLS record; the state stays and the next
    // Run tries again.
    if (got == -2) return;
    if (got < 0) {
        Fail(errno);
        if (m_observer) m_observer->SetReceivedLength(0);
        return;
    }
    // The server closed the connection, which is the regular end of a reply without a content
    // length. Chunked bodies are decoded here, once everything has come.
    if (got == 0) {
        QVXDebugLog("XSocket::Run(): Close connection \n");
        CloseSocket();
        if (m_headerPending) {
            // The server closed before the header ended: no body came.
            m_response.clear();
        } else if (!m_lengthKnown && m_chunked) {
            DecodeChunked();
        }
        Deliver();
        return;
    }
    m_response.append(m_recvBuffer, got);
    // Fails the exchange and reports a received length of 0, so that no partial size is left with
    // the observer.
    const auto overlong = [this] {
        QVXDebugLog("XSocket::Run(): The reply is longer than %d bytes\n", kQVReplyLimit);
        Fail(EMSGSIZE);
        if (m_observer) m_observer->SetReceivedLength(0);
    };
    // A reply of exactly the limit still passes. Until the header has ended the limit covers
    // header and body together, afterwards the body alone.
    const auto tooLong = [this] { return m_response.size() > static_cast<std::size_t>(kQVReplyLimit); };
    if (m_headerPending) {
        // The search runs over everything received so far, so an end mark split between two reads
        // is still found.
        const std::size_t end = m_response.find("\r\n\r\n");
        if (end == std::string::npos || end < 1) return tooLong() ? overlong() : void();
        // The two extra characters keep the last line's break, which HeaderValue needs to find
        // that value's end. For "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n" the mark is at 34,
        // the header takes 36 characters and 38 are erased below.
        const std::string header = m_response.substr(0, end + 2);
        std::string value;
        if (HeaderValue(header, "content-length", &value) == 0) {
            m_contentLength = QVXAtoi(value.c_str());
            m_lengthKnown = m_contentLength >= 0;
            // Refused on the announced size alone, before the body is collected.
            if (m_contentLength > kQVReplyLimit) return overlong();
        }
        if (HeaderValue(header, "transfer-encoding", &value) == 0) {
            std::string lower;
            for (char c : value) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
            m_chunked = lower.find("chunked") != std::string::npos;
        }
        // Bytes that came in the same read after the header are the start of the body and stay.
        m_response.erase(0, end + 4);
        m_headerPending = false;
    }
    if (tooLong()) return overlong();
    if (m_observer) m_observer->SetReceivedLength(static_cast<int>(m_response.size()));
    // Runs in the same step as the header, so a reply announcing length 0 completes at once
    // instead of waiting for the server to close.
    if (m_lengthKnown && static_cast<std::size_t>(m_contentLength) == m_response.size()) {
        m_state = kQVSocketComplete;
        QVXDebugLog("XSocket::Run(): The amount of recv is: %d\n", static_cast<int>(m_response.size()));
        QVXDebugLog("XSocket::Run(): The time of recv is: %d\n", static_cast<int>(QVXGetTime() - m_recvStartTime));
    }
}

namespace {
// A size line's characters are logged up to this many (the line is the
// server's text and may be long).
constexpr std::size_t kChunkLineLogChars = 32;

// Logs a size line, its characters one by one as the number reads them, and
// returns its value.
int ReadChunkSize(const std::string& line) {
    // Only the log is shortened; the size is read from the whole line.
    const std::string shown = line.substr(0, kChunkLineLogChars);
    QVXDebugLog("The chunkSizeBuf is: %s\n", shown.c_str());
    for (char c : shown) {
        if (c == ' ') break;
        // The cast through unsigned char logs bytes above 127 as positive numbers.
        QVXDebugLog("The charactor is:\n%d\n", static_cast<int>(static_cast<unsigned char>(c)));
    }
    return ReadHex(line);
}
} // namespace

// The chunks' own bytes are never logged, only their lengths: replies carry
// session ids and account data.
void QVTovrinSocket::DecodeChunked() {
    const std::string content = m_response;
    m_response.clear();
    QVXDebugLog("The http content is: %d bytes\n", static_cast<int>(content.size()));
    std::size_t lineEnd = content.find("\r\n");
    QVXDebugLog("The posChunkSize is: %d", lineEnd == std::string::npos ? -1 : static_cast<int>(lineEnd));
    if (lineEnd == std::string::npos || lineEnd < 1) return;
    int size = ReadChunkSize(content.substr(0, lineEnd));
    std::size_t pos = lineEnd + 2;
    while (size > 0) {
        QVXDebugLog("The chunk size is: %d\n", size);
        QVXDebugLog("current pos is: %d\n", static_cast<int>(pos));
        if (pos >= content.size()) break;
        // The announced size is the server's word, so it is held to the bytes that are really
        // there.
        const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(size), content.size() - pos);
        m_response.append(content, pos, take);
        QVXDebugLog("chunkDataBuf is: %d bytes\n", static_cast<int>(take));
        if (take < static_cast<std::size_t>(size)) break;
        // Skips the data and the line break that closes each chunk.
        pos += take + 2;
        if (pos > content.size()) break;
        lineEnd = content.find("\r\n", pos);
        QVXDebugLog("The tmpPosChunkSize is: %d", lineEnd == std::string::npos ? -1 : static_cast<int>(lineEnd));
        if (lineEnd == std::string::npos) break;
        size = ReadChunkSize(content.substr(pos, lineEnd - pos));
        pos = lineEnd + 2;
    }
    QVXDebugLog("current whole content is: %d bytes\n", static_cast<int>(m_response.size()));
}

// ---- BSD sockets ---------------------------------------------------------------

CIPhoneSocket* NewCIPhoneSocket(const char* name, std::uint16_t port, QVTovrinSocketObserver* observer) {
    // The caller owns the new object and has to delete it.
    return new CIPhoneSocket(name, port, observer);
}

CIPhoneSocket::CIPhoneSocket(const char* name, std::uint16_t port, QVTovrinSocketObserver* observer)
    : QVTovrinSocket(name, port, observer) {}

CIPhoneSocket::~CIPhoneSocket() {
    // A running lookup keeps its own share of the job and ends by itself.
    m_lookup.reset();
    // Has to happen here, because a virtual call from the base destructor would no longer reach
    // this class's CloseSocket.
    CloseSocket();
}

// Does not wait for the thread, which may still add its name to the cache later.
void CIPhoneSocket::DropLookup() { m_lookup.reset(); }

// Meant to be polled: it returns null while a lookup runs, and also from the call that starts one.
// The returned pointer refers to m_resolved inside this socket, so it holds until the next cache
// hit or ConnectTo overwrites it.
const QVHostEntry* CIPhoneSocket::GetHostByName(const char* name) {
    if (!name || std::strlen(name) > 1024) return nullptr;
    if (m_lookup && m_lookup->running) return nullptr;
    if (CacheFind(name, &m_resolved)) {
        QVXDebugLog("GetHostByName() Existed %s \n", name);
        m_lookup.reset();
        return &m_resolved;
    }
    // Starts the clock that Run and ConnectByName compare with the lookup limit.
    m_lookupStartTime = QVXGetTime();
    auto job = std::make_shared<QVLookupJob>();
    // The job has its own copy of the name, so the thread does not depend on the socket's string.
    job->name.assign(name, std::min<std::size_t>(std::strlen(name), 1023));
    m_lookup = job;
    try {
        // Detached because a system lookup cannot be interrupted; the thread's share of the job
        // keeps it alive even after the socket is gone.
        std::thread(LookupThread, job).detach();
    } catch (...) {
        // The flag stays set: the exchange fails at its lookup limit.
    }
    return nullptr;
}

// The caller owns the returned copy. The buffer is zeroed and one byte longer than the call is
// told, so a cut name still ends properly.
int CIPhoneSocket::GetHostName(char** out) {
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    *out = QVXStrDup(name);
    return 0;
}

int CIPhoneSocket::GetLastError() const { return errno; }

bool CIPhoneSocket::CreateSocket() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (m_socket < 0) {
        QVXDebugLog("CWin32Socket::CreateSocket() error [%d] \n", errno);
        m_state = kQVSocketFailed;
        return false;
    }
    // Kind 1 marks a stream socket; the datagram creators set 2.
    m_kind = 1;
    m_tcpConnected = false;
    return true;
}

bool CIPhoneSocket::SetNonBlocking() {
    // The present flags are read first so that only the non-blocking bit changes.
    const int flags = fcntl(m_socket, F_GETFL, 0);
    if (flags < 0 || fcntl(m_socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        QVXDebugLog("CIPhoneSocket::SetNonBlocking() err = %d \n", errno);
        CloseSocket();
        m_state = kQVSocketFailed;
        return false;
    }
    return true;
}

// Shared by the connect methods and called repeatedly. Phase 0 is not begun, 1 under way, 2
// connected and 3 failed; true comes back once, on the step from 1 to 2. A socket must have been
// created before.
bool CIPhoneSocket::ConnectAddress(const char* failNonBlocking, const char* failConnect, bool limited) {
    if (m_connectPhase == 1) return FinishConnect(limited);
    if (m_connectPhase != 0 || !m_hostEntry) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(m_port);
    // The address is already in network byte order, so unlike the port it is copied unchanged.
    std::memcpy(&address.sin_addr, m_hostEntry->addr, 4);
    if (!SetNonBlocking()) {
        QVXDebugLog(failNonBlocking);
        m_connectPhase = 3;
        return false;
    }
    m_tcpConnected = false;
    // For a non-blocking socket EINPROGRESS is the normal answer. An immediate success also goes
    // to phase 1, so that FinishConnect does its check and the TLS start in both cases.
    if (::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 || errno == EINPROGRESS) {
        m_connectPhase = 1;
        m_connectStartTime = QVXGetTime();
        return false;
    }
    QVXDebugLog(failConnect, errno);
    CloseSocket();
    m_state = kQVSocketFailed;
    m_connectPhase = 3;
    return false;
}

bool CIPhoneSocket::FinishConnect(bool limited) {
    auto fail = [this] {
        CloseSocket();
        m_state = kQVSocketFailed;
        m_connectPhase = 3;
        return false;
    };
    // Looked at only after the poll, so a connection that becomes ready in this very step is still
    // accepted.
    const bool late = limited && QVXGetTime() - m_connectStartTime > kQVConnectLimitMs;
    if (!m_tcpConnected) {
        const int ready = Select(1);
        if (ready < 0) return fail();
        if (ready == 0) return late ? fail() : false;
        int pending = 0;
        socklen_t size = sizeof pending;
        // Writable only means that the attempt has ended; the pending socket error tells whether
        // it succeeded.
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &pending, &size) != 0 || pending != 0) return fail();
        // Remembered so that later calls skip this part and go on with the handshake.
        m_tcpConnected = true;
        if (!m_tls) {
            // Plain exchanges poll with select before every send and receive.
            const int flags = fcntl(m_socket, F_GETFL, 0);
            fcntl(m_socket, F_SETFL, flags & ~O_NONBLOCK);
            m_connectPhase = 2;
            return true;
        }
        m_tlsSession = QVTlsBegin(m_socket, m_hostName);
        if (!m_tlsSession) return fail();
    }
    // TLS stays non-blocking; the handshake shares the connect limit.
    const int done = QVTlsHandshake(m_tlsSession);
    // Negative is a failure, 0 means more rounds are needed, and a positive result ends the
    // handshake.
    if (done < 0) return fail();
    if (done == 0) return late ? fail() : false;
    m_connectPhase = 2;
    return true;
}

bool CIPhoneSocket::Connect() {
    return ConnectAddress("CIPhoneSocket::Connect() err : can not set unblock!!!\n",
                          "CIPhoneSocket::Connect() err = %d \n", true);
}

// Does lookup and connection by itself, without Run, and is called until it returns true or the
// phase is 3. Port 0 keeps the port already set.
bool CIPhoneSocket::ConnectByName(const char* name, std::uint16_t port) {
    if (m_connectPhase == 0) {
        if (!m_hostEntry) m_hostEntry = GetHostByName(name);
        if (!m_hostEntry) {
            if (QVXGetTime() - m_lookupStartTime <= kQVLookupLimitMs) return false;
            QVXDebugLog("CIPhoneSocket::ConnectByName(): GetHostByName() err = %d \n", errno);
            CloseSocket();
            m_state = kQVSocketFailed;
            m_connectPhase = 3;
            DropLookup();
            return false;
        }
        if (port != 0) m_port = port;
        char dotted[16];
        std::uint32_t address;
        std::memcpy(&address, m_hostEntry->addr, 4);
        QVXDebugLog("CIPhoneSocket::ConnectByName(): Server name is: %s\n", name);
        QVXDebugLog("CIPhoneSocket::ConnectByName(): Server address is: %s\n", QVXIpToText(address, dotted));
    }
    return ConnectAddress("CIPhoneSocket::ConnectByName(): SetNonBlocking() err : can not set unblock!!!\n",
                          "CIPhoneSocket::ConnectByName: connect() err = %d \n", true);
}

// Takes a dotted IPv4 address and needs no lookup. An address that does not parse returns false
// with the phase still 0. No time limit of its own applies, so the wait lasts until the system
// gives up.
bool CIPhoneSocket::ConnectTo(const char* address, std::uint16_t port) {
    if (m_connectPhase == 0) {
        in_addr parsed{};
        if (!address || inet_pton(AF_INET, address, &parsed) != 1) return false;
        m_resolved = QVHostEntry{};
        m_resolved.addrLength = 4;
        std::memcpy(m_resolved.addr, &parsed, 4);
        m_hostEntry = &m_resolved;
        m_port = port;
    }
    return ConnectAddress("CIPhoneSocket::ConnectTo() err : can not set unblock!!!\n",
                          "CIPhoneSocket::Connect() err = %d \n", false);
}

int CIPhoneSocket::CloseSocket() {
    // The session goes first, while the descriptor it works on is still open. Calling this twice
    // is harmless, since both handles are reset.
    if (m_tlsSession) {
        QVTlsEnd(m_tlsSession);
        m_tlsSession = nullptr;
    }
    if (m_socket >= 0) {
        QVXDebugLog("CloseSocket() [%d]\n", m_socket);
        ::close(m_socket);
        m_socket = -1;
    }
    m_tcpConnected = false;
    return 1;
}

// Mode 0 asks for readable, 1 for writable. Returns at once: positive when ready, 0 when not, -1
// on an error.
int CIPhoneSocket::Select(int mode) {
    // FD_SET with a descriptor of FD_SETSIZE or more would write outside the set.
    if (m_socket < 0 || m_socket >= FD_SETSIZE) return -1;
    if (mode != 0 && mode != 1) return -1;
    // Rebuilt for every call, because select overwrites the set with its result.
    FD_ZERO(&m_set);
    FD_SET(m_socket, &m_set);
    timeval zero{};
    return ::select(m_socket + 1, mode == 0 ? &m_set : nullptr, mode == 1 ? &m_set : nullptr, nullptr, &zero);
}

// Reads the set left by the last Select, so it tells about reading only after mode 0.
bool CIPhoneSocket::IsReadSet() const { return m_socket >= 0 && m_socket < FD_SETSIZE && FD_ISSET(m_socket, &m_set); }

// Returns the number of bytes taken, which may be less than asked; a negative result fails the
// exchange in Run.
int CIPhoneSocket::Send(const void* data, int length) {
    int result;
    if (m_tlsSession)
        result = QVTlsSend(m_tlsSession, data, length);
    else
        result = static_cast<int>(::send(m_socket, data, length, MSG_NOSIGNAL));
    // The bytes may carry a packed request: only their count is logged.
    QVXDebugLog("CIPhoneSocket::Send() [time:%d]\n[%d]\n", static_cast<int>(QVXGetTime()), result);
    return result;
}

// The result follows what ReceiveStep expects: a count, 0 when the peer has closed, -2 when
// nothing is there yet, and another negative value for an error.
int CIPhoneSocket::Recv(void* buffer, int size) {
    if (m_tlsSession) return QVTlsRecv(m_tlsSession, buffer, size);
    const ssize_t got = ::recv(m_socket, buffer, size, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return -2;
    return static_cast<int>(got);
}

CIPhoneSocket* CIPhoneSocket::Accept() {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept(m_socket, reinterpret_cast<sockaddr*>(&peer), &size);
    if (fd < 0) return nullptr;
    // The caller owns the accepted socket. It has neither host name nor observer, so it is used
    // through Send and Recv directly, not through Run.
    CIPhoneSocket* accepted = new CIPhoneSocket(nullptr, 0, nullptr);
    accepted->SetDescriptor(fd);
    char dotted[16];
    accepted->SetPeerAddress(inet_ntop(AF_INET, &peer.sin_addr, dotted, sizeof dotted));
    accepted->SetPeerPort(ntohs(peer.sin_port));
    accepted->SetKind(1);
    return accepted;
}

// Returns the port really bound, which the caller must use: if 7000 is taken and 7001 is free, the
// result is 7001. A null address binds to all interfaces.
int CIPhoneSocket::Bind(const char* address, std::uint16_t port) {
    const int yes = 1;
    // Lets a port be bound again while old connections on it are still in their closing wait.
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (address && inet_pton(AF_INET, address, &local.sin_addr) != 1) return -1;
    for (int attempt = 0; attempt < kBindAttempts; ++attempt, ++port) {
        local.sin_port = htons(port);
        if (::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local) == 0) return port;
    }
    return -1;
}

// Only dotted IPv4 addresses are taken; anything else returns -1 without sending.
int CIPhoneSocket::SendTo(const void* data, int length, const char* address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    if (!address || inet_pton(AF_INET, address, &to.sin_addr) != 1) return -1;
    const int sent = static_cast<int>(::sendto(m_socket, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    QVXDebugLog("CIPhoneSocket::SendTo()\n [%s:%d] [%d]\n", address, static_cast<int>(port), sent);
    return sent;
}

// Receives one datagram together with its sender. On failure the outputs are not written; on
// success the address is a new string that the caller owns.
int CIPhoneSocket::RecvFromUnkownIP(void* buffer, int size, char** address, int* port) {
    sockaddr_in from{};
    // The datagram's time to live comes with it as control data.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    iovec part{buffer, size > 0 ? static_cast<std::size_t>(size) : 0};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    const int got = static_cast<int>(::recvmsg(m_socket, &message, 0));
    // Cleared first, so a datagram that brings no such value does not show the previous one's. It
    // comes only on sockets created by CreateUDP or CreateICMP, which ask for it.
    m_lastTtl = 0;
    if (got >= 0)
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int)))
                std::memcpy(&m_lastTtl, CMSG_DATA(c), sizeof(int));
    if (got < 0) {
        QVXDebugLog("CIPhoneSocket::RecvFromUnkownIP() last error = [%d]\n", errno);
        return got;
    }
    char dotted[16] = {};
    inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
    if (address) *address = QVXStrDup(dotted);
    if (port) *port = ntohs(from.sin_port);
    if (got > 0)
        QVXDebugLog("CIPhoneSocket::RecvFromUnkownIP()\n [%s:%d] [%d]\n", dotted, static_cast<int>(ntohs(from.sin_port)),
                    got);
    return got;
}

// Gives the caller the bytes alone: the sender is just logged and m_lastTtl stays as it was.
int CIPhoneSocket::RecvFrom(void* buffer, int size) {
    sockaddr_in from{};
    socklen_t fromSize = sizeof from;
    const int got =
        static_cast<int>(::recvfrom(m_socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&from), &fromSize));
    if (got < 0) {
        QVXDebugLog("CIPhoneSocket::RecvFrom() last error = [%d]\n", errno);
    } else if (got > 0) {
        char dotted[16] = {};
        inet_ntop(AF_INET, &from.sin_addr, dotted, sizeof dotted);
        QVXDebugLog("CIPhoneSocket::RecvFrom()\n [%s:%d] [%d]\n", dotted, static_cast<int>(ntohs(from.sin_port)), got);
    }
    return got;
}

int CIPhoneSocket::Listen(int backlog) {
    const int result = ::listen(m_socket, backlog);
    if (result != 0) QVXDebugLog("Listen failed!\n");
    return result;
}

// Unlike CreateSocket it leaves m_state alone, so it suits sockets used without Run.
bool CIPhoneSocket::CreateTCP() {
    m_socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    m_kind = 1;
    return m_socket >= 0;
}

namespace {
// Datagrams are read with their time to live (the ping reports it).
void AskForTtl(int descriptor) {
    const int yes = 1;
    if (descriptor >= 0) setsockopt(descriptor, IPPROTO_IP, IP_RECVTTL, &yes, sizeof yes);
}
} // namespace

bool CIPhoneSocket::CreateUDP() {
    m_socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    m_kind = 2;
    AskForTtl(m_socket);
    return m_socket >= 0;
}

bool CIPhoneSocket::CreateICMP() {
    // The datagram form of ICMP allows pings without the privileges a raw socket needs, where the
    // system permits it.
    m_socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP);
    m_kind = 2;
    AskForTtl(m_socket);
    return m_socket >= 0;
}

// The buffer needs 16 bytes. With several matching interfaces the last one listed wins; with none
// the result is still 1 and the buffer untouched, so the caller should empty it beforehand.
int CIPhoneSocket::GetLocalIP(char* out) {
    ifaddrs* list = nullptr;
    if (!out || getifaddrs(&list) != 0) return 0;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, so that is tested before the family is read.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET || !(entry->ifa_flags & IFF_UP)) continue;
        char dotted[16] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(entry->ifa_addr)->sin_addr, dotted, sizeof dotted);
        if (std::strcmp(dotted, "127.0.0.1") != 0) std::strcpy(out, dotted);
    }
    freeifaddrs(list);
    return 1;
}

// May block in the lookup of the machine's own name. The caller owns the result, which is null
// when either step fails.
char* CIPhoneSocket::GetLocalHostIP() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return nullptr;
    QVHostEntry entry;
    if (!GetHostByNameBlocking(name, &entry)) return nullptr;
    std::uint32_t address;
    std::memcpy(&address, entry.addr, 4);
    char dotted[16];
    return QVXStrDup(QVXIpToText(address, dotted));
}

// Returns 0 when there is no socket or the query fails, and otherwise the port in host byte order,
// including one the system chose.
int CIPhoneSocket::GetLocalPort() const {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (m_socket < 0 || getsockname(m_socket, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
}

// Needed once before SendBroadcast, as the system refuses broadcast datagrams without this option.
bool CIPhoneSocket::SetBroadcast() {
    const int yes = 1;
    if (setsockopt(m_socket, SOL_SOCKET, SO_BROADCAST, &yes, sizeof yes) != 0) {
        QVXDebugLog("CIPhoneSocket::SetBroadcast() last error = [%d]\n", errno);
        return false;
    }
    return true;
}

int CIPhoneSocket::SendBroadcast(const void* data, int length, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // The limited broadcast address reaches the local network only; routers do not pass it on.
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    const int sent = static_cast<int>(::sendto(m_socket, data, length, 0, reinterpret_cast<sockaddr*>(&to), sizeof to));
    if (sent > 0)
        QVXDebugLog("CIPhoneSocket::SendBroadcast() [%d] [%d]\n", static_cast<int>(port), sent);
    else
        QVXDebugLog("CIPhoneSocket::SendBroadcast() [%d] last error = [%d]\n", static_cast<int>(port), errno);
    return sent;
}
