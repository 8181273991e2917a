/*
 * Wraps one IPv4 socket descriptor for TCP or UDP, with non-blocking calls and select for
 * readiness. An Open function creates, configures and binds the descriptor, or Adopt takes over an
 * existing one; both set m_bOpen, which the send and receive functions check first. A TCP socket
 * then goes on to Connect, or to Listen and Accept. Addresses are passed in network byte order and
 * ports in host order throughout. The object owns its descriptor until Close or the destructor.
 */
#include "online/Socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace {
sockaddr_in MakeAddress(std::uint32_t address, std::uint16_t port) {
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    // Copied unswapped because the address is already in network order, unlike the port.
    result.sin_addr.s_addr = address;
    return result;
}

int SetNonBlocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL, 0);
    return fcntl(descriptor, F_SETFL, (flags < 0 ? 0 : flags) | O_NONBLOCK);
}
} // namespace

CSocket::~CSocket() {
    if (m_nDescriptor >= 0) close(m_nDescriptor);
}

// Stops at the first option that fails and returns that result, so later options may be left
// unset.
int CSocket::SetOptions(std::uint32_t options) {
    const int one = 1;
    if (options & OPTION_REUSEADDR) {
        const int result = setsockopt(m_nDescriptor, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (result != 0) return result;
    }
    if (options & OPTION_BROADCAST) {
        const int result = setsockopt(m_nDescriptor, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        if (result != 0) return result;
    }
    return 0;
}

// errno holds the reason for the latest failure, so read it before another system call can change
// it.
int CSocket::GetLastError() { return errno; }

bool CSocket::WouldBlock() { return errno == EAGAIN; }

bool CSocket::IsConnected() {
    // fd_set has room for descriptors below FD_SETSIZE; FD_SET with a larger one would write
    // outside it.
    if (m_nDescriptor < 0 || m_nDescriptor >= FD_SETSIZE) return false;
    fd_set readSet, writeSet;
    FD_ZERO(&readSet);
    FD_ZERO(&writeSet);
    FD_SET(m_nDescriptor, &readSet);
    FD_SET(m_nDescriptor, &writeSet);
    timeval zero{0, 0};
    if (select(m_nDescriptor + 1, &readSet, &writeSet, nullptr, &zero) > 0 && FD_ISSET(m_nDescriptor, &writeSet))
        return true;
    // A connected socket whose send buffer is full is not writable, but it still has a peer and so
    // counts as connected.
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    return getpeername(m_nDescriptor, reinterpret_cast<sockaddr*>(&peer), &length) == 0;
}

int CSocket::OpenTcp(std::uint16_t port, std::uint32_t options) {
    m_nDescriptor = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (m_nDescriptor < 0) return -1;
    SetNonBlocking(m_nDescriptor);
    // Options go in before bind because SO_REUSEADDR has to be set by then to affect the binding.
    const int optionResult = SetOptions(options);
    if (optionResult != 0) {
        Close();
        return optionResult;
    }
    const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
    if (bind(m_nDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return -1;
    }
    m_bOpen = true;
    return 0;
}

int CSocket::OpenUdp(std::uint16_t port, std::uint32_t options) {
    m_nDescriptor = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_nDescriptor < 0) return -1;
    const sockaddr_in address = MakeAddress(htonl(INADDR_ANY), port);
    if (bind(m_nDescriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        return -1;
    }
    SetNonBlocking(m_nDescriptor);
    const int optionResult = SetOptions(options);
    if (optionResult != 0) {
        Close();
        return optionResult;
    }
    m_bOpen = true;
    return 0;
}

int CSocket::Close() {
    m_bOpen = false;
    m_bListening = false;
    int result = 0;
    if (m_nDescriptor >= 0) result = close(m_nDescriptor);
    // Forgetting the number keeps a second Close or the destructor from closing an unrelated
    // descriptor that has since been given the same number.
    m_nDescriptor = -1;
    return result;
}

// The socket is non-blocking, so the result can be less than length; the caller must deal with the
// unsent rest.
int CSocket::Send(const void* data, int length) {
    if (!m_bOpen || !IsConnected()) return -1;
    // A peer that closed its end must not end the process with SIGPIPE.
    return static_cast<int>(send(m_nDescriptor, data, static_cast<std::size_t>(length), MSG_NOSIGNAL));
}

int CSocket::SendTo(std::uint32_t address, std::uint16_t port, const void* data, int length) {
    if (!m_bOpen) return -1;
    const sockaddr_in to = MakeAddress(address, port);
    return static_cast<int>(sendto(m_nDescriptor, data, static_cast<std::size_t>(length), 0,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to));
}

// Returns 0 both when no data is waiting and when the peer has closed its end in order; the result
// alone does not tell them apart.
int CSocket::Receive(void* buffer, int size) {
    if (!m_bOpen || !IsConnected()) return -1;
    const int result = static_cast<int>(recv(m_nDescriptor, buffer, static_cast<std::size_t>(size), 0));
    if (result < 0 && WouldBlock()) return 0;
    return result;
}

int CSocket::ReceiveFrom(std::uint32_t* address, std::uint16_t* port, void* buffer, int size) {
    if (!m_bOpen) return -1;
    if (address) *address = 0;
    if (port) *port = 0;
    // Waits at most one millisecond. A timeout and a failed wait both return 0, with the outputs
    // already zeroed so that no old sender shows through.
    if (WaitReadable(m_nDescriptor, 1) <= 0) return 0;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const int result = static_cast<int>(
        recvfrom(m_nDescriptor, buffer, static_cast<std::size_t>(size), 0, reinterpret_cast<sockaddr*>(&from), &length));
    if (result > 0) {
        if (address) *address = from.sin_addr.s_addr;
        if (port) *port = ntohs(from.sin_port);
    }
    if (result < 0 && WouldBlock()) return 0;
    return result;
}

// Returns 0 when connected at once and 1 while the handshake is still running, which is usual for
// a non-blocking socket. A hard failure closes the socket, so another attempt needs a new OpenTcp.
int CSocket::Connect(std::uint32_t address, std::uint16_t port) {
    const sockaddr_in to = MakeAddress(address, port);
    if (connect(m_nDescriptor, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0) return 0;
    if (WouldBlock()) return 0;
    if (errno == EINPROGRESS) return 1;
    Close();
    return -1;
}

int CSocket::CallListen(int descriptor, int backlog) { return listen(descriptor, backlog); }

int CSocket::Listen() {
    if (!m_bListening) {
        CallListen(m_nDescriptor, 10);
        m_bListening = true;
    }
    return 0;
}

// Returns 0 when no connection is waiting, a negative value on failure, and otherwise a descriptor
// that the caller must adopt or close. The outputs are written on success alone.
int CSocket::Accept(std::uint32_t* address, std::uint16_t* port) {
    if (!IsReadable(0)) return 0;
    sockaddr_in from{};
    socklen_t length = sizeof from;
    // The accepted socket takes the listener's non-blocking mode, which Linux
    // does not pass on by itself.
    const int descriptor = accept4(m_nDescriptor, reinterpret_cast<sockaddr*>(&from), &length, SOCK_NONBLOCK);
    if (descriptor < 0) return descriptor;
    if (address) *address = from.sin_addr.s_addr;
    if (port) *port = ntohs(from.sin_port);
    return descriptor;
}

// After binding to port 0 this is how to learn which port the system picked.
std::uint16_t CSocket::GetLocalPort() {
    sockaddr_in local{};
    socklen_t length = sizeof local;
    if (getsockname(m_nDescriptor, reinterpret_cast<sockaddr*>(&local), &length) != 0) return 0;
    return ntohs(local.sin_port);
}

std::uint16_t CSocket::GetPeerPort() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(m_nDescriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
    return ntohs(peer.sin_port);
}

std::uint32_t CSocket::GetPeerAddress() {
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    if (getpeername(m_nDescriptor, reinterpret_cast<sockaddr*>(&peer), &length) != 0) return 0;
    return peer.sin_addr.s_addr;
}

// Takes the first usable IPv4 address in list order, or 0 if there is none. An entry may have no
// address at all, hence the null check.
std::uint32_t CSocket::PickLocalAddress(const ifaddrs* interfaces) {
    for (const ifaddrs* entry = interfaces; entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) continue;
        char host[1025] = {};
        if (getnameinfo(entry->ifa_addr, sizeof(sockaddr_in), host, sizeof host, nullptr, 0, NI_NUMERICHOST) != 0)
            continue;
        in_addr parsed{};
        if (inet_aton(host, &parsed) == 0) {
            perror("inet_aton");
            continue;
        }
        // The INADDR constants are in host order, so the comparison needs the swapped value
        // (0x7F000001 for loopback), while the unswapped one is returned.
        const std::uint32_t value = ntohl(parsed.s_addr);
        if (value == INADDR_LOOPBACK || value == INADDR_ANY || value == INADDR_BROADCAST) continue;
        return parsed.s_addr;
    }
    return 0;
}

std::uint32_t CSocket::GetLocalAddress() {
    ifaddrs* interfaces = nullptr;
    if (getifaddrs(&interfaces) != 0) return 0;
    const std::uint32_t address = PickLocalAddress(interfaces);
    // The chosen address was returned by value, so the list can be freed before it is used.
    freeifaddrs(interfaces);
    return address;
}

bool CSocket::IsReadable(long timeoutUs) const {
    if (m_nDescriptor < 0 || m_nDescriptor >= FD_SETSIZE) return false;
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(m_nDescriptor, &readSet);
    // Splits microseconds into seconds and the rest: 2500000 becomes 2 s and 500000 us.
    timeval timeout{timeoutUs / 1000000, timeoutUs % 1000000};
    return select(m_nDescriptor + 1, &readSet, nullptr, nullptr, &timeout) > 0 && FD_ISSET(m_nDescriptor, &readSet);
}

// Gives -1 for a descriptor select cannot handle and 0 on timeout. The timeout is in milliseconds
// here: 1500 becomes 1 s and 500 * 1000 = 500000 us.
int CSocket::WaitReadable(int descriptor, int timeoutMs) {
    if (descriptor < 0 || descriptor >= FD_SETSIZE) return -1;
    fd_set readSet;
    FD_ZERO(&readSet);
    FD_SET(descriptor, &readSet);
    timeval timeout{timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    return select(FD_SETSIZE, &readSet, nullptr, nullptr, &timeout);
}

// Ownership passes to this object, which will close the descriptor. It should hold none
// beforehand, as the old number is overwritten without being closed.
void CSocket::Adopt(int descriptor) {
    m_nDescriptor = descriptor;
    m_bOpen = true;
}
