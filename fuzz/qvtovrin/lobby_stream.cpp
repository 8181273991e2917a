// Lobby server bytes cut at random points through the receive machine of a
// lobby connection over a socket pair, then every frame dispatched by the
// lobby client in each lobby state and with each request pending. The first
// input byte picks the state and the pending request, the second seeds the cuts.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Online/QVTovrinConnection.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVTovrinSocket.h"
#include "Online/QVX.h"
#include "LobbyObserver.h"

namespace {

// Puts a request in flight (not sent: the client's link is not connected).
void Pend(QVTovrinMPLobby& lobby, int which) {
    switch (which % 12) {
    case 0: lobby.mpSendLobbyLogin(1, "u", 1, 0, "1.0.0"); break;
    case 1: lobby.mpSendCreateLobby("u", 0, 0, 2, nullptr, 0, nullptr, 0, nullptr, ""); break;
    case 2: lobby.mpSendGetLobbyList(0, 0, 5, nullptr, 0, which % 3); break;
    case 3: lobby.mpSendGetLobbyForName("n", 1); break;
    case 4: lobby.mpSendJoinLobby(1, 0, nullptr, 0); break;
    case 5: lobby.mpSendLeaveLobby(); break;
    case 6: lobby.mpSendGetLobbyInfo(1, 0); break;
    case 7: lobby.mpSendAutoMatchRequest(nullptr, 0, nullptr, 0, 0, 0, 0); break;
    case 8: lobby.mpSendCancelAutoMatchRequest(); break;
    case 9: lobby.mpSendGetPlayerCounter(); break;
    case 10: lobby.mpSendRejoinLobby(1); break;
    default: lobby.mpSendCloseConnection(); break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = (QVXSetDebugLogSink([](const char*) {}), true);
    (void)quiet;
    if (size < 2) return 0;
    const int choice = data[0];
    unsigned seed = data[1];
    data += 2;
    size -= 2;

    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
    LobbyReadingObserver observer;
    QVTovrinMPLobby lobby(&observer, nullptr, nullptr, 0);
    lobby.mpSendEstablishConnection();
    ConnectionLobby* link = lobby.getConnection();
    link->getSocket()->SetDescriptor(fds[0]);
    link->setConnected(true);

    std::size_t at = 0;
    int rounds = 0;
    while (at < size && link->isConnected() && rounds++ < 4096) {
        seed = seed * 1103515245u + 12345u;
        std::size_t chunk = 1 + (seed >> 16) % 64;
        if (chunk > size - at) chunk = size - at;
        if (::write(fds[1], data + at, chunk) <= 0) break;
        at += chunk;
        for (int i = 0; i < 3 && link->isConnected(); ++i)
            if (link->receiveDataLen() < 0) break;
    }
    ::close(fds[1]);
    // Dispatch what arrived with the chosen state and pending request (no socket: nothing is written).
    link->setConnected(false);
    lobby.SetLobbyStatus(2);
    Pend(lobby, choice >> 3);
    lobby.SetLobbyStatus(choice & 7);
    for (int i = 0; i < 256; ++i) {
        if (!lobby.getConnection()) break;
        lobby.mpProcessMessages();
    }
    lobby.mpDisconnect();
    return 0;
}
