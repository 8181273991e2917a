#include "support/NetworkFakes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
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

PeerProcess::PeerProcess(const char* program, const std::vector<std::string>& arguments) {
    int fds[2];
    if (pipe(fds) != 0) return;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execv(program, argv.data());
        _exit(127);
    }
    close(fds[1]);
    m_out = fds[0];
    fcntl(m_out, F_SETFL, O_NONBLOCK);
}

PeerProcess::~PeerProcess() {
    if (m_pid > 0) {
        // A peer with a game of its own has SDL turn SIGTERM into a quit
        // event it never reads.
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
}

std::string PeerProcess::Line() {
    char chunk[256];
    ssize_t got;
    while ((got = read(m_out, chunk, sizeof chunk)) > 0) m_pending.append(chunk, static_cast<std::size_t>(got));
    const std::size_t end = m_pending.find('\n');
    if (end == std::string::npos) return {};
    std::string line = m_pending.substr(0, end);
    m_pending.erase(0, end + 1);
    return line;
}

int PeerProcess::Wait() {
    if (m_pid <= 0) return m_status;
    int status = 0;
    const pid_t pid = m_pid;
    m_pid = -1;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void PeerProcess::Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
    m_status = -1;
}

bool PeerProcess::Ended() {
    if (m_pid <= 0) return true;
    int status = 0;
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

} // namespace testsupport
