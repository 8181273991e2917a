// A LAN server's accept step as its poll meets it: datagrams from senders the
// server has not heard of reach its bound socket over loopback, and each frame
// the transport's own poll (Comms::Update) takes them in while it accepts
// clients, through the join checks and into the session, whose race manager
// then drains what was queued. The server's answers go nowhere (the
// transport's sends are answered without a socket).
//
// Input: one byte of set-up, then datagrams.
//   byte 0: bits 0-4 how many other addresses (0-31) have sent a discovery
//           datagram before (31 fills the device table); bits 5-7 the player
//           limit minus 2.
//   each datagram: a control byte (bits 0-2 the sender, 0-7; bit 3 the frame
//           ends after it; bits 4-7 seconds the clock moves on before that
//           frame's poll), a 16-bit big-endian length (cut to what is left),
//           the bytes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Network/Comms.h"
#include "Network/MpProtocol.h"
#include "Network/MpRaceManager.h"
#include "Network/NetworkSettings.h"
#include "SocketlessComms.h"
#include "application/GameUtils.h"
#include "platform/Platform.h"

namespace {

constexpr int kSenders = 8;
constexpr int kFillers = mp::kMaxDevices - 1;
constexpr std::uint64_t kClockStart = 5000000;

// The clock the game reads; every input starts it at the same time.
std::uint64_t s_now = kClockStart;

// A UDP socket bound to 127.0.<net>.<host> on a port the system chooses.
int BoundSender(int net, int host) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) std::abort();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(0x7f000000u | static_cast<std::uint32_t>(net) << 8 | static_cast<std::uint32_t>(host));
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) std::abort();
    return fd;
}

// A UDP port nothing uses at the moment.
int FreePort() {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        std::abort();
    close(fd);
    return ntohs(address.sin_port);
}

void UsePort(int port) {
    NetworkSettings settings;
    settings.port = std::to_string(port);
    SetNetworkSettings(settings);
}

struct Loopback {
    Loopback() {
        for (int i = 0; i < kSenders; ++i) senders[i] = BoundSender(1, i + 1);
        for (int i = 0; i < kFillers; ++i) fillers[i] = BoundSender(2, i + 1);
        port = FreePort();
        UsePort(port);
        platform::SetClock([] { return s_now; }, {});
        // The game's clock counts from its first reading: a server runs
        // well after the game started.
        s_now = kClockStart - 100000;
        (void)GetTimeMs();
    }
    sockaddr_in Server() const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    std::array<int, kSenders> senders{};
    std::array<int, kFillers> fillers{};
    int port = 0;
};

Loopback& Net() {
    static Loopback net;
    return net;
}

void Send(int fd, const sockaddr_in& to, const std::uint8_t* bytes, std::size_t length) {
    if (sendto(fd, bytes, length, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) != static_cast<ssize_t>(length))
        std::abort();
}

// Loopback delivers as it sends; this waits in case it has not yet.
void AwaitDatagram(int fd) {
    pollfd waiting{fd, POLLIN, 0};
    poll(&waiting, 1, 1000);
}

// What the join checks keep true whatever arrives.
void CheckTable(const Comms& comms) {
    if (comms.CountConnectedDevices() > comms.m_maxClients) std::abort();
    if (comms.m_udpSocket >= 0 && (!comms.IsDeviceKnown(0) || comms.IsDeviceConnected(0))) std::abort();
    for (int device = 0; device < mp::kMaxDevices; ++device) {
        if (!comms.IsDeviceKnown(device)) continue;
        const DeviceRecord* record = comms.GetDevice(device);
        if (!record || !record->hasAddress) std::abort();
        for (int other = device + 1; other < mp::kMaxDevices; ++other)
            if (comms.IsDeviceKnown(other) && comms.GetDevice(other) &&
                SameAddress(comms.GetDevice(other)->address, record->address))
                std::abort();
        if (!comms.IsDeviceConnected(device)) continue;
        // Only a machine of this game joins: a ready flag and a printable name.
        if (record->info[mp::deviceinfo::kReady] > 1 || record->name[mp::kNameSize] != 0) std::abort();
        bool ended = false;
        for (int i = 0; i < mp::kNameSize; ++i) {
            const unsigned char c = static_cast<unsigned char>(record->name[i]);
            if (c == 0)
                ended = true;
            else if (ended || c < 0x20 || c == 0x7f)
                std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4 * static_cast<std::size_t>(mp::kMaxReceiveSize)) return 0;
    Loopback& net = Net();
    s_now = kClockStart;
    const int fillers = data[0] & 31;
    MpRaceManager manager;
    manager.m_nPlayerLimit = 2 + (data[0] >> 5);
    // The server's start (MpManager::MP_StartServerWiFi) over a transport
    // that sends nothing.
    manager.Reset();
    auto* comms = new SocketlessComms(&manager);
    manager.m_pComms = comms;
    comms->ResetGameQueue();
    std::strcpy(comms->m_localDeviceName, "host");
    if (!comms->StartServer_WiFi(true)) {
        // Something else took the port meanwhile.
        net.port = FreePort();
        UsePort(net.port);
        if (!comms->StartServer_WiFi(true)) std::abort();
    }
    manager.FillServerInfo();
    const std::uint8_t params[6] = {};
    manager.MP_AddPlayerDetails("host", 0, 0, params);
    const sockaddr_in server = net.Server();

    // Addresses that looked for a game and never joined.
    if (fillers > 0) {
        std::uint8_t discovery[mp::kDiscoverySize];
        mp::WriteDiscovery(discovery, mp::kGameIdentifier);
        for (int i = 0; i < fillers; ++i) Send(net.fillers[i], server, discovery, sizeof discovery);
        AwaitDatagram(comms->m_udpSocket);
        comms->Update();
        s_now += 1;
    }
    CheckTable(*comms);

    std::size_t at = 1;
    while (at + 3 <= size && comms->m_udpSocket >= 0) {
        const std::uint8_t control = data[at];
        std::size_t length = static_cast<std::size_t>(data[at + 1]) << 8 | data[at + 2];
        at += 3;
        if (length > size - at) length = size - at;
        Send(net.senders[control & 7], server, data + at, length);
        at += length;
        const bool last = at + 3 > size;
        if (!(control & 8) && !last) continue;
        s_now += static_cast<std::uint64_t>(control >> 4) * 1000;
        AwaitDatagram(comms->m_udpSocket);
        comms->Update();
        if (comms != manager.GetComms()) std::abort();
        CheckTable(*comms);
        manager.MP_HandleIncomingMessages();
        // Nothing a peer sends takes the server's transport away.
        if (comms != manager.GetComms()) std::abort();
        CheckTable(*comms);
        s_now += 16;
    }
    manager.MP_Disconnect();
    return 0;
}
