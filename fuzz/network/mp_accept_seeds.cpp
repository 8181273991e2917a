// Writes mp_accept's seed corpus from what a LAN client of the game sends:
// its discovery datagram (caught on a loopback socket), its connect message
// and the room's and the loading's messages after it (caught at the
// transport's send), framed as mp_accept reads them.
//   mp_accept_seeds <folder>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Network/Comms.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "Network/NetworkSettings.h"
#include "SocketlessComms.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A transport that keeps every datagram it is asked to send.
class CapturingComms : public SocketlessComms {
public:
    using SocketlessComms::SocketlessComms;
    int SendData(const std::uint8_t* bytes, int length, int device, bool allowKnown) override {
        const int result = SocketlessComms::SendData(bytes, length, device, allowKnown);
        if (result > 0) sent.emplace_back(bytes, bytes + length);
        return result;
    }
    Bytes Take() {
        if (sent.size() != 1) {
            std::fprintf(stderr, "mp_accept_seeds: %zu datagrams sent, one expected\n", sent.size());
            std::exit(1);
        }
        Bytes datagram = sent.front();
        sent.clear();
        return datagram;
    }
    std::vector<Bytes> sent;
};

// What one client sends while it finds the server, joins, sits in the room
// and loads the race.
struct ClientTraffic {
    Bytes discovery, connect, roomDetails, clock, clockAtLimit, finishedLoading, quit;
};

ClientTraffic CaptureClient(const char* name, std::uint8_t car, std::uint8_t ready) {
    // A socket in the server's place catches the discovery datagram.
    const int catcher = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (catcher < 0 || bind(catcher, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(catcher, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("mp_accept_seeds: socket");
        std::exit(1);
    }
    NetworkSettings settings;
    settings.port = std::to_string(ntohs(address.sin_port));
    settings.broadcast = "127.0.0.1";
    SetNetworkSettings(settings);

    // The client's start (MpManager::MP_StartClientWiFi).
    MpRaceManager manager;
    manager.m_nPlayerLimit = 4;
    manager.Reset();
    auto* comms = new CapturingComms(&manager);
    manager.m_pComms = comms;
    comms->ResetGameQueue();
    std::snprintf(comms->m_localDeviceName, mp::kNameSize + 1, "%s", name);
    comms->StartClient_WiFi(true);
    manager.FillServerInfo();

    ClientTraffic traffic;
    // Its polls send the discovery datagram once the clock has moved on.
    std::uint8_t buffer[mp::kMaxReceiveSize];
    ssize_t got = -1;
    for (int poll = 0; poll < 1000 && got <= 0; ++poll) {
        comms->Update();
        pollfd waiting{catcher, POLLIN, 0};
        if (::poll(&waiting, 1, 2) > 0) got = recv(catcher, buffer, sizeof buffer, 0);
    }
    if (got <= 0) {
        std::fprintf(stderr, "mp_accept_seeds: no discovery datagram\n");
        std::exit(1);
    }
    traffic.discovery.assign(buffer, buffer + got);
    close(catcher);

    // The server it found answers; the player asks to join it.
    const int server = AddLoopbackPeer(*comms, ntohs(address.sin_port), false);
    if (!comms->ConnectToServer(server)) std::exit(1);
    traffic.connect = comms->Take();
    const std::uint8_t details[7] = {car, 1, 2, 1, 0, 3, ready};
    manager.MP_SendLobbyNames(details);
    traffic.roomDetails = comms->Take();
    manager.MP_SendClock(0, 4321);
    traffic.clock = comms->Take();
    // A clock that has run past the signed range.
    manager.MP_SendClock(1, INT32_MIN);
    traffic.clockAtLimit = comms->Take();
    manager.MP_ClientSendFinishedLoading();
    traffic.finishedLoading = comms->Take();
    manager.MP_SendQuit();
    traffic.quit = comms->Take();
    manager.MP_Disconnect();
    return traffic;
}

// mp_accept's framing.
class Seed {
public:
    Seed(int fillers, int playerLimit) { m_bytes.push_back(static_cast<std::uint8_t>(fillers | (playerLimit - 2) << 5)); }
    // One datagram from `sender`; `endsFrame` lets the server poll after it,
    // `seconds` after the clock moved on.
    Seed& Datagram(int sender, const Bytes& bytes, bool endsFrame = true, int seconds = 0) {
        m_bytes.push_back(static_cast<std::uint8_t>(sender | (endsFrame ? 8 : 0) | seconds << 4));
        m_bytes.push_back(static_cast<std::uint8_t>(bytes.size() >> 8));
        m_bytes.push_back(static_cast<std::uint8_t>(bytes.size()));
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    void Write(const std::string& folder, const char* name) const {
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(m_bytes.data()), static_cast<std::streamsize>(m_bytes.size()));
        if (!out) {
            std::fprintf(stderr, "mp_accept_seeds: cannot write %s\n", name);
            std::exit(1);
        }
    }

private:
    Bytes m_bytes;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mp_accept_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    const ClientTraffic first = CaptureClient("Kestrel", 2, 1);
    const ClientTraffic second = CaptureClient("Wren", 5, 0);

    Seed(0, 4).Datagram(0, first.discovery).Datagram(0, first.connect).Write(folder, "discover_then_join");
    Seed(0, 4).Datagram(0, first.connect).Write(folder, "join_without_discovery");
    Seed(0, 4)
        .Datagram(0, first.discovery)
        .Datagram(0, first.connect)
        .Datagram(0, first.connect)
        .Datagram(0, first.roomDetails)
        .Datagram(0, first.clock)
        .Datagram(0, first.finishedLoading)
        .Datagram(0, first.quit)
        .Write(folder, "join_room_load_quit");
    Seed(0, 2)
        .Datagram(0, first.discovery, false)
        .Datagram(1, second.discovery)
        .Datagram(0, first.connect, false)
        .Datagram(1, second.connect)
        .Write(folder, "second_join_server_full");
    Seed(31, 4).Datagram(3, first.connect).Write(folder, "full_table_join_gives_way");
    Seed(31, 4).Datagram(4, second.discovery).Datagram(4, second.connect).Write(folder, "full_table_discovery_gives_way");
    Seed(0, 4)
        .Datagram(0, first.discovery)
        .Datagram(1, second.discovery)
        .Datagram(1, second.connect, true, 15)
        .Datagram(1, second.roomDetails, true, 15)
        .Datagram(1, second.clock, true, 15)
        .Write(folder, "silent_discovery_goes_idle");
    Seed(0, 4).Datagram(0, first.connect).Datagram(0, first.clockAtLimit).Write(folder, "join_then_clock_at_the_limit");
    Seed(0, 4).Datagram(2, first.roomDetails).Datagram(2, first.quit).Write(folder, "room_traffic_from_a_stranger");
    return 0;
}
