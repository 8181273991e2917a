// Request/reply round trips through the lobby client (player counter requests
// answered by the loopback fake lobby server, dispatched by mpUpdate) against
// a plain blocking TCP client exchanging the same frames with the same server
// in the same run. Target: at least 0.5 times the plain client's rate.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"
#include "support/online/FakeLobbyServer.h"

namespace {

using testsupport::LobbyFrame;
using testsupport::LobbyStr;
using testsupport::LobbyU32;

const std::string kCounterReply = LobbyFrame(102, LobbyU32(0) + LobbyU32(1) + LobbyU32(2) + LobbyU32(3) + LobbyU32(4));

// Turns the lobby's callbacks into two fields that the waiting loops poll. The connection and
// login callbacks can stay empty because the loops follow those steps through getLobbyState.
class CountingObserver : public QVTovrinMPBaseObserver {
public:
    long counters = 0;
    bool failed = false;
    void OnMPNetworkError(int) override { failed = true; }
    void OnMPRequestFailure(const char*, int) override { failed = true; }
    void OnMPEstablishConnection() override {}
    void OnMPCloseConnection() override {}
    void OnMPLobbyLogin(DataPacket*) override {}
    void OnMPCreateLobby(DataPacket*) override {}
    void OnMPGetLobbyList(DataPacket*, int) override {}
    void OnMPJoinLobby(DataPacket*) override {}
    void OnMPLeaveLobby() override {}
    void OnMPKickOut() override {}
    void OnMPLaunchLobbyGame(DataPacket*) override {}
    void OnMPGetPlayerCounter(DataPacket* reply) override {
        int value = 0;
        reply->getInt(value);
        ++counters;
    }
};

void Quiet() {
    QVXSetDebugLogSink([](const char*) {});
    // Any host name resolves to the loopback address, in network byte order, so the invented name
    // lobby.bench needs no DNS entry. This must be installed before the lobby connects.
    QVXSetResolver([](const std::string&, std::uint32_t* address) {
        *address = htonl(INADDR_LOOPBACK);
        return true;
    });
    InitNetwork();
}

void BM_LobbyClientRoundTrip(benchmark::State& state) {
    Quiet();
    testsupport::FakeLobbyServer server;
    server.KeepRequests(false);
    // The handshake: request 1 is answered by 2 and request 134 by 6. Request 101 comes once per
    // iteration, hence its standing answer.
    server.Answer(1, LobbyFrame(2));
    server.Answer(134, LobbyFrame(6, LobbyU32(0) + LobbyStr("u")));
    server.AnswerAlways(101, kCounterReply);
    const std::string oconf = "TovrMPURL: tcp://lobby.bench:" + std::to_string(server.port()) + "/\n";
    CountingObserver observer;
    QVTovrinMPLobby lobby(&observer, nullptr, oconf.data(), oconf.size());
    lobby.mpSendEstablishConnection();
    while (lobby.getLobbyState() != 1 && !observer.failed) lobby.mpUpdate();
    // The login is sent only once the lobby has reached state 1, and the timed loop expects state
    // 2.
    lobby.mpSendLobbyLogin(1, "u", 1, 0, "1.0.0");
    while (lobby.getLobbyState() != 2 && !observer.failed) lobby.mpUpdate();
    for (auto _ : state) {
        // One request is in flight at a time, and a change of this count ends its round trip. If
        // the connection or login went wrong, failed is already set: the inner loop is passed over
        // and the first iteration reports the error.
        const long before = observer.counters;
        lobby.mpSendGetPlayerCounter();
        // A frame loop: one update, then the rest of the frame's time to others.
        while (observer.counters == before && !observer.failed) {
            lobby.mpUpdate();
            std::this_thread::yield();
        }
        if (observer.failed) {
            state.SkipWithError("lobby link failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    lobby.mpDisconnect();
    QVXSetResolver(nullptr);
    QVXSetDebugLogSink(nullptr);
}
// Real time, because the default CPU time would leave out the time spent waiting for the server.
BENCHMARK(BM_LobbyClientRoundTrip)->UseRealTime();

bool ReadExactly(int fd, char* out, std::size_t size) {
    std::size_t done = 0;
    // recv may hand over only part of what was asked: wanting 22 bytes and getting 15, the next
    // call asks for 7 more at out + 15. A closed connection (0) or an error (-1) gives false.
    while (done < size) {
        const ssize_t n = ::recv(fd, out + done, size - done, 0);
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reference: the same request frame written and its reply frame read by a blocking socket.
void BM_PlainTcpRoundTrip(benchmark::State& state) {
    testsupport::FakeLobbyServer server;
    server.KeepRequests(false);
    server.AnswerAlways(101, kCounterReply);
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(server.port());
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        state.SkipWithError("connect failed");
        ::close(fd);
        return;
    }
    // Built before the loop, so only the exchange is timed. This client sends 101 at once, with no
    // connection or login request first.
    const std::string request = LobbyFrame(101);
    char reply[4096];
    for (auto _ : state) {
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        if (!ReadExactly(fd, reply, 2)) {
            state.SkipWithError("read failed");
            break;
        }
        // The length is big-endian and does not count its own two bytes: 1 and 4 give 1 * 256 + 4
        // = 260. The casts keep bytes from 128 up from being extended as negative numbers.
        const std::size_t length = (static_cast<unsigned char>(reply[0]) << 8) | static_cast<unsigned char>(reply[1]);
        if (!ReadExactly(fd, reply, length)) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(reply[length - 1]);
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
}
BENCHMARK(BM_PlainTcpRoundTrip)->UseRealTime();

} // namespace
BENCHMARK_MAIN();
