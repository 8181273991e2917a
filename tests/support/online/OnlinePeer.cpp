// A room server of the online framework for the two-process loopback tests
// (the framework's managers are process-wide, so a second machine needs a
// second process). It runs the connection manager with its network thread as
// member 1, receives broadcasts on the UDP port given as its argument, answers
// time synchronisation, and reports on stdout, line by line:
//   READY <udp port> <tcp port>   the ports peers reach it on (127.0.0.1)
//   ESTABLISHED <member id>       a connection completed its handshake
//   CLOSED <member id>            that connection closed; the program ends
// It gives up after 20 s.
//
// With the arguments "room <udp port> <broadcast port> <capacity> <visible 0/1>"
// (it listens for broadcasts on the first port and sends them to the second) it is instead
// the server of a local-matching room (integer 1 = 42, binaries 0 to 4 set)
// and reports:
//   READY <udp port> <tcp port>
//   JOINED <member id> / LEFT <member id>   the member events of its service
// It ends when a member that joined has left again, or after 20 s.
#include <arpa/inet.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/MatchingLocal.h"
#include "online/PacketManager.h"
#include "online/Online.h"
#include "online/TransportManager.h"
#include "support/online/OnlineFakes.h"

namespace {
int RunRoom(int capacity, bool visible) {
    SetMatchingMode(1);
    CMatching* matching = GetMatchingInstance();
    if (!matching) return 3;
    COnline* online = COnline::GetInstance();
    online->SetMatchingInUse(true);
    online->Start();
    matching->Init(capacity);
    matching->Update();
    CRoomAttributes attributes;
    attributes.SetInt(1, 42);
    for (int i = 0; i < CRoomAttributes::kBinaries; ++i) {
        const char text[3] = {'b', static_cast<char>('0' + i), 0};
        attributes.SetBinary(i, text, 2);
    }
    matching->CreateRoomFresh(visible, attributes);
    const CNetworkId local = CTransportManager::GetInstance()->GetLocalId();
    std::printf("READY %d %d\n", local.GetUdpPort(), local.GetTcpPort());

    int result = 1;
    bool joined = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result != 0 && std::chrono::steady_clock::now() < deadline) {
        online->Tick();
        online->Update(); // runs the matching's update too
        if (CPacketManager* packets = CPacketManager::GetInstance()) packets->Update();
        auto& events = CMatching::GetEvents();
        int member = 0;
        if (events.GetData(CMatching::MATCHING_EVENT_MEMBER_JOINED, &member, 4) == 4) {
            events.Pop(CMatching::MATCHING_EVENT_MEMBER_JOINED);
            if (member != matching->GetMemberId()) {
                std::printf("JOINED %d\n", member);
                joined = true;
            }
        }
        if (events.GetData(CMatching::MATCHING_EVENT_MEMBER_LEFT, &member, 4) == 4) {
            events.Pop(CMatching::MATCHING_EVENT_MEMBER_LEFT);
            std::printf("LEFT %d\n", member);
            if (joined) result = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    DestroyMatchingInstance();
    COnline::Destroy();
    return result;
}
} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (std::string(argv[1]) == "room") {
        if (argc < 6) return 2;
        tTransportSettings settings;
        settings.port = static_cast<std::uint16_t>(std::atoi(argv[2]));
        settings.broadcastPort = static_cast<std::uint16_t>(std::atoi(argv[3]));
        settings.broadcastAddress = htonl(0x7FFFFFFFu);
        SetTransportSettings(settings);
        return RunRoom(std::atoi(argv[4]), std::atoi(argv[5]) != 0);
    }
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
    matching.Withdraw();
    COnline::Destroy();
    return result;
}
