/*
 * Plays the server side of the lobby protocol on a real loopback socket, with one background
 * thread that serves a client until it leaves and then accepts the next. Received bytes are
 * gathered until a frame is complete, then the frame is recorded and matched by type to a queued
 * or standing answer. The test's thread shares the scripts, the records and the client's
 * descriptor with that thread under one mutex. Script an answer before the client sends its
 * request, since a request that finds none gets no reply.
 */
#include "support/online/FakeLobbyServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace testsupport {

std::string LobbyU8(int value) { return std::string(1, static_cast<char>(value & 0xFF)); }

std::string LobbyU16(int value) {
    return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

std::string LobbyU32(std::uint32_t value) {
    return std::string{static_cast<char>(value >> 24), static_cast<char>((value >> 16) & 0xFF),
                       static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// Text must stay under 65536 bytes, since the length field keeps only the low 16 bits of the size.
std::string LobbyStr(const std::string& text) { return LobbyU16(static_cast<int>(text.size())) + text; }

std::string LobbyFrame(int type, const std::string& fields) {
    // The length counts header, type and fields but not its own two bytes: type 0x0102 without
    // fields becomes 00 06 01 02 00 00 01 02.
    const std::string body = std::string("\x01\x02", 2) + LobbyU32(static_cast<std::uint32_t>(type)) + fields;
    return LobbyU16(static_cast<int>(body.size())) + body;
}

std::string LobbyEntry(const LobbyEntryFields& lobby) {
    return LobbyU32(static_cast<std::uint32_t>(lobby.id)) + LobbyStr(lobby.master) + LobbyStr(lobby.nickname) +
           LobbyU8(lobby.maxPlayers) + LobbyU8(lobby.started) + LobbyU8(lobby.optionA) + LobbyU8(lobby.optionB) +
           LobbyU32(static_cast<std::uint32_t>(lobby.valueA)) + LobbyU32(static_cast<std::uint32_t>(lobby.valueB));
}

std::string LobbyMember(const std::string& userId, const std::string& nickname, int status,
                        const std::string& parameter) {
    return LobbyStr(userId) + LobbyStr(nickname) + LobbyU8(status) + LobbyStr(parameter);
}

namespace {
// One send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a vanished client
// into an error return instead of a SIGPIPE that would end the test process; the rest is then
// dropped silently.
void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}
} // namespace

FakeLobbyServer::FakeLobbyServer() {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t size = sizeof address;
    // The address was bound with port 0, so the system chose the port and it has to be read back
    // here.
    getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size);
    m_port = ntohs(address.sin_port);
    ::listen(m_listen, 4);
    m_thread = std::thread([this] { Serve(); });
}

FakeLobbyServer::~FakeLobbyServer() {
    m_stop = true;
    // Both loops poll for 10 ms at a time, so the flag is soon seen. The listening socket is
    // closed after the join because the thread still polls it until then.
    if (m_thread.joinable()) m_thread.join();
    ::close(m_listen);
}

void FakeLobbyServer::Answer(int requestType, const LobbyAnswer& answer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_answers[requestType].push_back(answer);
}

void FakeLobbyServer::AnswerAlways(int requestType, const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_always[requestType] = bytes;
}

bool FakeLobbyServer::Push(const std::string& bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_client < 0) return false;
    // Writing under the mutex keeps these bytes out of the middle of an answer's chunk, and keeps
    // Handle from closing the descriptor meanwhile.
    WriteAll(m_client, bytes);
    return true;
}

void FakeLobbyServer::CloseClient() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Shutting down makes Handle's recv return 0, and Handle then closes the descriptor itself.
    // Closing it here could let its number be reused while Handle still polls it.
    if (m_client >= 0) ::shutdown(m_client, SHUT_RDWR);
}

std::vector<LobbyRequest> FakeLobbyServer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool FakeLobbyServer::WaitForRequests(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts recorded requests since construction, so the count stands still while KeepRequests is
    // off.
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_requests.size() >= count; });
}

bool FakeLobbyServer::WaitForClient(int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_client >= 0; });
}

void FakeLobbyServer::Serve() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        ++m_accepted;
        Handle(fd);
    }
}

void FakeLobbyServer::Handle(int fd) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_client = fd;
    }
    m_changed.notify_all();
    std::string pending;
    while (!m_stop) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        pending.append(chunk, static_cast<std::size_t>(n));
        // One read may bring several frames or only part of one; an incomplete tail stays in
        // pending for the next read.
        while (pending.size() >= 2) {
            const std::size_t length = (static_cast<unsigned char>(pending[0]) << 8) | static_cast<unsigned char>(pending[1]);
            if (pending.size() < 2 + length) break;
            LobbyRequest request;
            request.frame = pending.substr(0, 2 + length);
            if (length >= 6) {
                // Skips the length and the two header bytes. With length 10 the type is at 4 to 7
                // and the fields are the 4 bytes from 8; a frame too short for a type keeps type
                // 0.
                const auto* b = reinterpret_cast<const unsigned char*>(pending.data()) + 4;
                request.type = static_cast<int>((std::uint32_t{b[0]} << 24) | (b[1] << 16) | (b[2] << 8) | b[3]);
                request.fields = pending.substr(8, length - 6);
            }
            pending.erase(0, 2 + length);
            LobbyAnswer answer;
            bool answered = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                if (m_keep) m_requests.push_back(request);
                auto found = m_answers.find(request.type);
                if (found != m_answers.end() && !found->second.empty()) {
                    answer = found->second.front();
                    found->second.pop_front();
                    answered = true;
                } else if (auto always = m_always.find(request.type); always != m_always.end()) {
                    answer.chunks = {always->second};
                    answered = true;
                }
            }
            m_changed.notify_all();
            for (std::size_t i = 0; answered && i < answer.chunks.size(); ++i) {
                if (i > 0 && answer.pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(answer.pauseMs));
                // Locked per chunk and after the pause, so a Push can land between two chunks.
                std::lock_guard<std::mutex> lock(m_mutex);
                WriteAll(fd, answer.chunks[i]);
            }
        }
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Forgotten and closed under one lock, so Push and CloseClient cannot reach a closed
        // descriptor.
        m_client = -1;
        ::close(fd);
    }
    m_changed.notify_all();
}

} // namespace testsupport
