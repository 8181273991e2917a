// A room server of the online framework for the two-process loopback tests
// (the framework's managers are process-wide, so a second machine needs a
// second process). It runs the connection manager with its network thread as
// member 1, receives broadcasts on the UDP port given as its argument, answers
// time synchronisation, and reports on stdout, line by line:
//   READY <udp port> <tcp port>   the ports peers reach it on (127.0.0.1)
//   ESTABLISHED <member id>       a connection completed its handshake
//   CLOSED <member id>            that connection closed; the program ends
// It gives up after 20 s.
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/Online.h"
#include "online/TransportManager.h"
#include "support/online/OnlineFakes.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    tTransportSettings settings;
    settings.port = static_cast<std::uint16_t>(std::atoi(argv[1]));
    settings.broadcastAddress = htonl(0x7FFFFFFFu);
    SetTransportSettings(settings);

    testsupport::FakeMatching matching;
    matching.memberId = 1;
    matching.serverMemberId = 1;
    CConnectionManager::Create();
    CConnectionManager* connections = CConnectionManager::GetInstance();
    COnline* online = COnline::GetInstance();
    online->SetMatchingInUse(true);
    online->Start();
    const CNetworkId local = CTransportManager::GetInstance()->GetLocalId();
    std::printf("READY %d %d\n", local.GetUdpPort(), local.GetTcpPort());

    int result = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        online->Tick();
        online->Update();
        connections->Update();
        int member = 0;
        if (connections->GetEvents().GetData(CConnectionManager::CONNECTION_ESTABLISHED, &member, 4) == 4) {
            connections->GetEvents().Pop(CConnectionManager::CONNECTION_ESTABLISHED);
            std::printf("ESTABLISHED %d\n", member);
        }
        if (connections->GetEvents().GetData(CConnectionManager::CONNECTION_CLOSED, &member, 4) == 4) {
            std::printf("CLOSED %d\n", member);
            result = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    CConnectionManager::Destroy();
    COnline::Destroy();
    return result;
}
