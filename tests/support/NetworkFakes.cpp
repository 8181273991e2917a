/*
 * Gives network tests three aids on loopback: a plain UDP socket, a child process whose output is
 * read line by line, and a relay that can lose, delay or swap datagrams. The relay works on its
 * own thread: Run reads a datagram, LinkFor finds the player it belongs to, and Pass decides its
 * fate. Delayed datagrams wait in m_held until Run finds them due. What the test thread reads
 * through counts, lost and traffic is guarded by m_mutex, while the links belong to the relay's
 * thread until the destructor has joined it.
 */
#include "support/NetworkFakes.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

namespace testsupport {

sockaddr_in LoopbackAddress(int port, const char* dotted) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    inet_pton(AF_INET, dotted, &address.sin_addr);
    return address;
}

// The probe asks for port 0 and is closed on return, so the port is free for the caller, though
// another process may take it first. A failed bind leaves the probe's port at 0.
int FreeUdpPort() {
    UdpPeer probe;
    return probe.port();
}

UdpPeer::UdpPeer(int port, bool anyAddress, const char* dotted) : m_dotted(dotted) {
    sockaddr_in address = LoopbackAddress(port, dotted);
    if ((ntohl(address.sin_addr.s_addr) >> 24) != 127) return;
    m_socket = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (m_socket < 0) return;
    if (anyAddress) address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof address;
    // getsockname replaces the requested port with the bound one, which is how a request for port
    // 0 learns its number.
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
    // A timeout gives 0 and an error -1; both end as an empty result.
    if (poll(&waiting, 1, timeoutMs) <= 0) return bytes;
    // More than the largest UDP payload over IPv4 (65507 bytes), so no datagram is cut short.
    bytes.resize(65536);
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t got =
        recvfrom(m_socket, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (from) *from = sender;
    return bytes;
}

// The timeout starts anew for each datagram, so this returns after timeoutMs of silence, which can
// be much later than timeoutMs after the call. A datagram without payload also ends it, since
// Receive returns it as an empty vector.
std::vector<std::vector<std::uint8_t>> UdpPeer::Drain(int timeoutMs) {
    std::vector<std::vector<std::uint8_t>> all;
    for (auto bytes = Receive(timeoutMs); !bytes.empty(); bytes = Receive(timeoutMs)) all.push_back(std::move(bytes));
    return all;
}

PeerProcess::PeerProcess(const char* program, const std::vector<std::string>& arguments,
                         const std::vector<std::string>& environment) {
    int fds[2];
    if (pipe(fds) != 0) return;
    // The pointers refer to the caller's strings, which outlive the execve. Building both arrays
    // before the fork keeps allocation out of the child, where a lock held by another thread at
    // the fork would never be released.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The child's environment, made before the fork: ours with the given
    // entries in place of those of the same name.
    std::vector<char*> envp;
    for (char** entry = environ; entry && *entry; ++entry) {
        const std::string_view own(*entry);
        const std::string_view name = own.substr(0, own.find('='));
        bool replaced = false;
        // The '=' must follow the name directly: for our own HOME=/a, a given HOME=/b has it at
        // index 4 and replaces the entry, while HOMEDIR=/b has a D there and both are kept.
        for (const std::string& given : environment)
            replaced = replaced || (given.size() > name.size() && given.compare(0, name.size(), name) == 0 &&
                                    given[name.size()] == '=');
        if (!replaced) envp.push_back(*entry);
    }
    for (const std::string& given : environment) envp.push_back(const_cast<char*>(given.c_str()));
    envp.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        dup2(fds[1], STDOUT_FILENO);
        close(fds[0]);
        close(fds[1]);
        execve(program, argv.data(), envp.data());
        // Reached only when execve failed. _exit skips the exit handlers and stdio buffers copied
        // from the parent, and Wait then reports 127.
        _exit(127);
    }
    // While the parent held this write end, read could not report the end of the output and
    // m_closed would stay false.
    close(fds[1]);
    m_out = fds[0];
    // Lets Line return at once when nothing has arrived, so that Await can keep running its poll
    // step.
    fcntl(m_out, F_SETFL, O_NONBLOCK);
}

PeerProcess::~PeerProcess() {
    if (m_pid > 0) {
        // A peer with a game of its own has SDL turn SIGTERM into a quit
        // event it never reads.
        kill(m_pid, SIGKILL);
        // Reaps the child, which would otherwise remain as a zombie.
        waitpid(m_pid, nullptr, 0);
    }
    if (m_out >= 0) close(m_out);
}

// Takes all the output available now and hands out one line of it. After "READY\nPAR" it returns
// "READY" and keeps "PAR" until its newline comes. m_closed can be set while whole lines are still
// pending, so Await empties them before it looks at the flag.
std::string PeerProcess::Line() {
    char chunk[256];
    ssize_t got;
    while ((got = read(m_out, chunk, sizeof chunk)) > 0) m_pending.append(chunk, static_cast<std::size_t>(got));
    if (got == 0) m_closed = true;
    const std::size_t end = m_pending.find('\n');
    if (end == std::string::npos) return {};
    std::string line = m_pending.substr(0, end);
    m_pending.erase(0, end + 1);
    return line;
}

// Children count once they are reaped, which Wait, Ended, Kill and the destructor of PeerProcess
// do. Microseconds are summed before the division: 1 s 700000 µs of user time and 0 s 500000 µs of
// system time give 1 + 1.2 = 2.2.
double ChildrenCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void PeerProcess::Stop() {
    if (m_pid <= 0 || m_stopped) return;
    m_stopped = kill(m_pid, SIGSTOP) == 0;
}

void PeerProcess::Resume() {
    if (m_pid <= 0 || !m_stopped) return;
    kill(m_pid, SIGCONT);
    m_stopped = false;
}

int PeerProcess::Wait() {
    // A stopped child cannot exit, so without this the waitpid below would block forever.
    Resume();
    if (m_pid <= 0) return m_status;
    int status = 0;
    const pid_t pid = m_pid;
    // Forgotten once reaped, because the system may reuse the number and the destructor would then
    // kill a stranger.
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
    // WNOHANG returns 0 while the child runs. Once it has ended this call reaps it, so the status
    // has to be stored here for a later Wait.
    if (waitpid(m_pid, &status, WNOHANG) != m_pid) return false;
    m_pid = -1;
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

namespace {

// A UDP socket on 127.0.0.1 at a port the system chooses; -1 on failure.
int BoundLoopbackSocket(int& port) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) return -1;
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    port = ntohs(address.sin_port);
    return fd;
}

void SendDatagram(int socket, const sockaddr_in& to, const std::vector<std::uint8_t>& bytes) {
    sendto(socket, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

} // namespace

FaultRelay::FaultRelay(int hostPort, Faults faults) : m_hostPort(hostPort), m_faults(faults) {
    m_front = BoundLoopbackSocket(m_port);
    if (m_front < 0) m_port = 0;
    // Started last, since Run uses the front socket straight away. If that socket could not be
    // bound, Run returns at once and the destructor still has a thread to join.
    m_thread = std::thread([this] { Run(); });
}

FaultRelay::FaultRelay(int hostPort) : FaultRelay(hostPort, Faults{}) {}

FaultRelay::~FaultRelay() {
    m_stop = true;
    // The sockets are closed only after the join, because the thread polls them and changes
    // m_links without a lock. Datagrams still held or swapped are discarded.
    m_thread.join();
    for (auto& [key, link] : m_links)
        if (link.socket >= 0) close(link.socket);
    if (m_front >= 0) close(m_front);
}

FaultRelay::Counts FaultRelay::counts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

long FaultRelay::lost() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lost;
}

FaultRelay::Traffic FaultRelay::traffic(Way way) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_traffic[way];
}

void FaultRelay::Run() {
    const sockaddr_in host = LoopbackAddress(m_hostPort);
    const int front = m_front;
    while (!m_stop && front >= 0) {
        std::vector<pollfd> fds{{front, POLLIN, 0}};
        // A link whose socket failed adds -1, which poll ignores.
        for (auto& [key, link] : m_links) fds.push_back({link.socket, POLLIN, 0});
        // The 2 ms limit lets the loop release due datagrams and notice m_stop when there is no
        // traffic.
        poll(fds.data(), fds.size(), 2);
        std::uint8_t buffer[2048];
        sockaddr_in from{};
        socklen_t length = sizeof from;
        if (fds[0].revents & POLLIN) {
            const ssize_t n = recvfrom(front, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
            if (n > 0) {
                Link& link = LinkFor(from);
                if (link.socket >= 0) Pass(link, kFromPlayers, link.socket, host, {buffer, buffer + n});
            }
        }
        std::size_t i = 1;
        for (auto& [key, link] : m_links) {
            if (i < fds.size() && (fds[i].revents & POLLIN)) {
                length = sizeof from;
                const ssize_t n =
                    recvfrom(link.socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &length);
                if (n > 0) Pass(link, kFromHost, front, link.client, {buffer, buffer + n});
            }
            ++i;
        }
        const auto now = std::chrono::steady_clock::now();
        std::lock_guard<std::mutex> lock(m_mutex);
        // Looking at the front is enough: each entry waits the same delayMs, so the queue is in
        // order of due time.
        while (!m_held.empty() && m_held.front().due <= now) {
            SendDatagram(m_held.front().socket, m_held.front().to, m_held.front().bytes);
            m_held.pop_front();
        }
    }
}

FaultRelay::Link& FaultRelay::LinkFor(const sockaddr_in& client) {
    // The port fills the low 16 bits and the address the bits above, so two players never share a
    // key. The address stays in network order, as the key only has to be unique.
    const auto key = (static_cast<std::uint64_t>(client.sin_addr.s_addr) << 16) | ntohs(client.sin_port);
    auto found = m_links.find(key);
    if (found != m_links.end()) return found->second;
    Link link;
    link.client = client;
    int unused = 0;
    // A socket per player gives each one its own port towards the host, so the socket an answer
    // arrives on tells whose it is.
    link.socket = BoundLoopbackSocket(unused);
    // References into a std::map survive later insertions, so the caller may keep this one.
    return m_links.emplace(key, link).first->second;
}

// A packet: byte 0 non-zero when reliable, its sequence number in bytes 1..4
// (least significant first), its first message's type in byte 13.
FaultRelay::Chosen FaultRelay::ChosenLoss(int way, const std::vector<std::uint8_t>& bytes) {
    // With nth 2 and sequence numbers 7, 7, 9, 9, 7, 12 arriving, both 7s pass and 9 is chosen:
    // its first copy is kept, the second dropped, and m_lost is 2. The late 7 passes as usual,
    // then 12 goes through with the kept 9 right behind it.
    constexpr std::size_t kFirstMessage = 13;
    if (m_loss.type == 0 || m_lossOver || way != m_loss.way || bytes.size() <= kFirstMessage || bytes[0] == 0 ||
        bytes[kFirstMessage] != m_loss.type)
        return Chosen::kNot;
    const std::uint32_t sequence = static_cast<std::uint32_t>(bytes[1]) | static_cast<std::uint32_t>(bytes[2]) << 8 |
                                   static_cast<std::uint32_t>(bytes[3]) << 16 |
                                   static_cast<std::uint32_t>(bytes[4]) << 24;
    // A resend carries a number already seen and must not count towards nth.
    if (std::find(m_lossSeen.begin(), m_lossSeen.end(), sequence) == m_lossSeen.end()) {
        m_lossSeen.push_back(sequence);
        if (static_cast<int>(m_lossSeen.size()) == m_loss.nth) {
            m_lossChosen = true;
            m_lossSequence = sequence;
        }
    }
    if (!m_lossChosen) return Chosen::kNot;
    if (sequence != m_lossSequence) {
        if (sequence < m_lossSequence) return Chosen::kNot;
        // Ends the whole matter: from now on the first test returns kNot for every packet.
        m_lossOver = true;
        return Chosen::kOvertaking;
    }
    if (m_overtaken.empty()) m_overtaken = bytes;
    ++m_lost;
    return Chosen::kDropped;
}

void FaultRelay::Pass(Link& link, int way, int socket, const sockaddr_in& to, std::vector<std::uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_traffic[way].datagrams;
    m_traffic[way].bytes += static_cast<long long>(bytes.size());
    // Comes before the random roll, so a chosen loss works with the faults off and uses up no
    // random number.
    switch (ChosenLoss(way, bytes)) {
    case Chosen::kDropped:
        ++m_counts.dropped;
        return;
    case Chosen::kOvertaking:
        // Only the overtaking datagram counts as passed; the kept one was counted as dropped when
        // it was held.
        ++m_counts.passed;
        SendDatagram(socket, to, bytes);
        SendDatagram(socket, to, m_overtaken);
        return;
    case Chosen::kNot:
        break;
    }
    // The shares lie end to end on 0 to 1. With drop 0.1, delay 0.2 and reorder 0.1, a roll of
    // 0.05 drops, 0.25 delays, 0.35 reorders and 0.7 passes. With faults off, 1.0 lies beyond
    // shares that add up to at most 1.
    const double roll = m_faulty ? m_uniform(m_random) : 1.0;
    if (roll < m_faults.drop) {
        ++m_counts.dropped;
    } else if (roll < m_faults.drop + m_faults.delay) {
        ++m_counts.delayed;
        m_held.push_back(
            {std::chrono::steady_clock::now() + std::chrono::milliseconds(m_faults.delayMs), socket, to, std::move(bytes)});
    } else if (roll < m_faults.drop + m_faults.delay + m_faults.reorder && !link.hasSwapped[way]) {
        ++m_counts.reordered;
        // There is one slot per link and way. While it is taken, a roll for reordering falls
        // through to the branch below, which sends the datagram and empties the slot.
        link.swapped[way] = std::move(bytes);
        link.hasSwapped[way] = true;
    } else {
        ++m_counts.passed;
        SendDatagram(socket, to, bytes);
        // Only a datagram sent at once releases the swapped one; a dropped or delayed one leaves
        // it waiting. It was already counted as reordered.
        if (link.hasSwapped[way]) {
            SendDatagram(socket, to, link.swapped[way]);
            link.hasSwapped[way] = false;
        }
    }
}

} // namespace testsupport
