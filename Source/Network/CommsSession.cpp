// Sessions on top of the transport core: starting and ending, discovery and
// joining, the per-frame poll, pings and round-trip times, idle peers.
#include <arpa/inet.h>
#include <linux/filter.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "Network/Comms.h"
#include "Network/MpManager.h"
#include "Network/MpMessageBuffer.h"
#include "Network/NetworkSettings.h"
#include "application/GameUtils.h"
#include "Network/OnlineServices.h"

namespace {
// Returns a new[] copy with its terminator, owned by the caller and released with delete[]. `text`
// must not be null, since its length is taken at once.
char* CopyText(const char* text) {
    const std::size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}

// `field` must be null or hold a new[] string, as CopyText makes. The old text is freed before the
// new one is copied, so `text` must not point into `field`. A null `text` leaves the field null.
void ReplaceText(char*& field, const char* text) {
    delete[] field;
    field = text ? CopyText(text) : nullptr;
}

// Copies at most 20 bytes of `text` into a zeroed 21-byte name, cut at `stop`.
void SetName(char* name, const char* text, char stop) {
    // Zeroing all 21 bytes first keeps the name terminated, because the loop writes bytes 0 to 19
    // at most. With stop '.', "tablet.home" becomes "tablet"; a stop of 0 adds no cut of its own.
    std::memset(name, 0, mp::kNameSize + 1);
    for (int i = 0; i < mp::kNameSize && text[i] && text[i] != stop; ++i) name[i] = text[i];
}
} // namespace

// ---- session start ------------------------------------------------------------------

bool Comms::StartClient_WiFi(bool local) {
    Log(1, "Comms: StartClient_WiFi %s", local ? "local" : "online");
    m_connectionType = local ? kLocalWiFi : kOnline;
    // Must be set before InitDiscover_WiFi, which reads it to decide whether the socket may
    // broadcast.
    m_isServer = false;
    m_state = kDiscovering;
    m_deviceInfo[mp::deviceinfo::kReady] = 0;
    // The client's socket is not bound here; the system gives it a local port with its first send.
    InitDiscover_WiFi(false);
    ResetDiscoverCounters();
    return true;
}

bool Comms::StartServer_WiFi(bool local) {
    (void)local;  // the game hosts local sessions only
    Log(1, "Comms: StartServer_WiFi %s", "local");
    m_connectionType = kLocalWiFi;
    // One less than the player limit: a limit of 4 gives 3 clients. Without an owner it is 0.
    m_maxClients = m_owner ? m_owner->m_nPlayerLimit - 1 : 0;
    m_isServer = true;
    // Server and joining client share this state. Update tells them apart by m_isServer, so for a
    // server it means accepting clients.
    m_state = kConnecting;
    m_deviceInfo[mp::deviceinfo::kReady] = 1;
    return InitDiscover_WiFi(true);
}

void Comms::StartClient_BT() {
    Log(1, "Comms: StartClient_BT...");
    m_connectionType = kBluetooth;
    m_isServer = false;
    m_state = kInGame;
    const int index = AddDevice(new DeviceRecord());
    SetDeviceConnected(index);
}

void Comms::StartServer_BT() {
    Log(1, "Comms: StartServer_BT...");
    m_connectionType = kBluetooth;
    m_isServer = true;
    m_state = kInGame;
    // This first record takes the place of the server itself. Only the second one, the peer, is
    // marked connected.
    AddDevice(new DeviceRecord());
    const int index = AddDevice(new DeviceRecord());
    SetDeviceConnected(index);
}

void Comms::StartDiscoveryBT() { Log(1, "Comms: StartDiscoveryBT..."); }

// Opens the session's UDP socket, replacing an earlier one, and binds it for a server only. Each
// failure frees the lookup result if there is one, records its own error code (7 to 10), runs
// Cleanup and returns false.
bool Comms::InitDiscover_WiFi(bool bind) {
    Log(1, "Comms: InitDiscover_WiFi...");
    // Comes first because the service chosen below reads m_serverPort, which this call fills.
    InitServerAdress();
    const char* service = bind ? m_serverPort : GetNetworkSettings().clientPort.c_str();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_protocol = IPPROTO_UDP;
    // Together with the null host below, this yields the wildcard address, so a bound server hears
    // datagrams on all its interfaces.
    hints.ai_flags = AI_PASSIVE;
    addrinfo* found = nullptr;
    // `service` is null when a server has no port text. For a client the lookup only supplies the
    // socket's family, type and protocol; its address is freed unused.
    if (!service || getaddrinfo(nullptr, service, &hints, &found) != 0 || !found) {
        Log(3, "Comms: InitDiscover_WiFi... getAddrinfo failed");
        SetError(7);
        Cleanup();
        return false;
    }
    // Starting again without Cleanup in between would otherwise leak the earlier descriptor.
    if (m_udpSocket >= 0) close(m_udpSocket);
    m_udpSocket = socket(found->ai_family, found->ai_socktype, found->ai_protocol);
    if (m_udpSocket < 0) {
        freeaddrinfo(found);
        Log(3, "Comms: InitDiscover_WiFi... create socket failed");
        SetError(8);
        Cleanup();
        return false;
    }
    // Done before the bind: no datagram reaches the socket until it has a port, so none slips in
    // ahead of the filter.
    PrepareReceiveQueue();
    // The system refuses a send to a broadcast address unless this option is set. A local client
    // needs it for DiscoverServers.
    if (!m_isServer && IsLocalConnection()) {
        const int on = 1;
        if (setsockopt(m_udpSocket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            freeaddrinfo(found);
            Log(3, "Comms: InitDiscover_WiFi... setsockopt failed");
            SetError(9);
            Cleanup();
            return false;
        }
    }
    if (!bind) {
        freeaddrinfo(found);
        return true;
    }
    // The size test guards the copy of the address into the server's own record below.
    if (::bind(m_udpSocket, found->ai_addr, found->ai_addrlen) != 0 ||
        found->ai_addrlen != sizeof(sockaddr_in)) {
        freeaddrinfo(found);
        Log(3, "Comms: InitDiscover_WiFi... bind failed");
        SetError(10);
        Cleanup();
        return false;
    }
    // The server lists itself first, which is why the loop over unjoined entries starts at 1 and
    // why sends to known devices skip a server's entry 0.
    auto* own = new DeviceRecord();
    own->hasAddress = true;
    std::memcpy(&own->address, found->ai_addr, sizeof own->address);
    freeaddrinfo(found);
    // AddDevice takes the record only when it finds a slot; otherwise it is still owned here. The
    // server starts either way.
    if (AddDevice(own) < 0) delete own;
    return true;
}

// Sets up the new socket's queue and filter. Neither is required: a refusal is logged and the
// session goes on with what the system grants.
void Comms::PrepareReceiveQueue() {
    // Between two polls the queue takes what arrives; a small one fills
    // with a stranger's burst and the session's own datagrams are lost.
    const int bytes = kReceiveQueueBytes;
    if (setsockopt(m_udpSocket, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) != 0)
        Log(2, "Comms: receive queue of %d bytes refused err %d", bytes, errno);
    // The system drops a datagram larger than any packet of the game before
    // it takes room in the queue: the filter sees the UDP header (8 bytes)
    // and the payload.
    constexpr std::uint32_t kUdpHeaderBytes = 8;
    // The program loads the packet's length and compares it with the limit. If greater, it falls
    // through to the return of 0, which drops the datagram; otherwise it skips one instruction and
    // keeps the whole of it. A payload of exactly kMaxPacketSize passes, one byte more does not.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_LEN, 0),
        BPF_JUMP(BPF_JMP | BPF_JGT | BPF_K, kUdpHeaderBytes + mp::kMaxPacketSize, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, 0),
        BPF_STMT(BPF_RET | BPF_K, 0xffffffffu),
    };
    // The system copies the program when it is attached, so the array may live on the stack.
    const sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    // Without it the poll still drops them, once read.
    if (setsockopt(m_udpSocket, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0)
        Log(2, "Comms: no filter of oversized datagrams err %d", errno);
}

// Fills the port, and for an online game the host too, from the settings or the online services.
// Without services, or with a game server port of 0, both fields keep what they held.
void Comms::InitServerAdress() {
    Log(1, "Comms: InitServerAdress");
    if (IsLocalConnection()) {
        ReplaceText(m_serverPort, GetNetworkSettings().port.c_str());
        return;
    }
    OnlineServices* online = GetOnlineServices();
    if (online && online->gameServerPort != 0) {
        char port[8];
        std::snprintf(port, sizeof port, "%u", static_cast<unsigned>(online->gameServerPort));
        ReplaceText(m_serverPort, port);
        ReplaceText(m_serverHost, online->gameServerHost);
        Log(1, "Dedicated server ip %s, port %s", m_serverHost, m_serverPort);
    }
}

// Sends one discovery datagram, to the broadcast address in a local game or to the configured
// server in an online one. It does not wait for answers; those are read by the poll. Error 5 means
// no usable destination, 6 a broadcast address that does not parse or a failed send.
bool Comms::DiscoverServers() {
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    // Text that is not a number converts to 0 and is then refused like a missing port.
    const long port = m_serverPort ? std::strtol(m_serverPort, nullptr, 10) : 0;
    if (port <= 0 || port > 65535) {
        // An online game without a game-server port has nowhere to look.
        SetError(5);
        return false;
    }
    destination.sin_port = htons(static_cast<std::uint16_t>(port));
    if (IsLocalConnection()) {
        if (inet_pton(AF_INET, GetNetworkSettings().broadcast.c_str(), &destination.sin_addr) != 1) {
            Log(3, "Comms: Broadcast sendto failed err %d", EINVAL);
            SetError(6);
            return false;
        }
    } else if (m_serverHost && std::isalpha(static_cast<unsigned char>(m_serverHost[0]))) {
        // A host starting with a letter is looked up as a name, and the call waits for the
        // resolver. Anything else must be a dotted IPv4 address.
        Log(1, "DiscoverServers gethostbyname with %s", m_serverHost);
        addrinfo hints{};
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_DGRAM;
        addrinfo* found = nullptr;
        if (getaddrinfo(m_serverHost, nullptr, &hints, &found) != 0 || !found) {
            SetError(5);
            return false;
        }
        // The hints allow IPv4 only, so the cast holds. Only the address is taken; the port was
        // set above, as the lookup was given no service.
        destination.sin_addr = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
        freeaddrinfo(found);
    } else {
        Log(1, "DiscoverServers inet_addr with %s", m_serverHost ? m_serverHost : "");
        if (!m_serverHost || inet_pton(AF_INET, m_serverHost, &destination.sin_addr) != 1) {
            SetError(5);
            return false;
        }
    }
    std::uint8_t datagram[mp::kDiscoverySize];
    mp::WriteDiscovery(datagram, m_gameIdentifier);
    if (m_udpSocket < 0 || sendto(m_udpSocket, datagram, sizeof datagram, MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&destination), sizeof destination) < 0) {
        Log(3, "Comms: Broadcast sendto failed err %d", errno);
        SetError(6);
        return false;
    }
    Log(1, "Comms: Broadcast discover packet");
    return true;
}

// ---- discovery and joining --------------------------------------------------------------

bool Comms::ConnectToServer(int device) {
    // Joining is possible only while discovering. On success the table holds just the chosen
    // server, marked connected, and the state moves to kConnecting, where UpdateConnectToServer
    // repeats the details.
    if (m_state != kDiscovering) {
        Log(2, "Comms: Connect to server Bad STATE");
        return false;
    }
    if (!IsDeviceKnown(device) || !m_devices[device]) return false;
    Log(1, "Comms: Connect to server(index = %d) @ Wifi", device);
    // Sent while `device` still names the server's slot; the index means nothing once the table is
    // cleared. A failure here leaves state and table for the caller as the send left them.
    if (SendDeviceDetails(device) < 0) return false;
    m_connectAttemptsLeft = kAttempts;
    m_nextConnectTime = GetTimeMs();
    m_connectAnswered = false;
    // Copied before ClearDevicesList, which empties the table the original belongs to. The
    // server's new place is entry 0, the index UpdateConnectToServer and OnPingPacket use for it.
    auto* server = new DeviceRecord(*m_devices[device]);
    ClearDevicesList();
    const int index = AddDevice(server);
    SetDeviceConnected(index);
    m_state = kConnecting;
    return true;
}

// Gives the local client 15 discovery sends. The time is compared with a strict "less than", so
// the first goes out once the clock has passed this millisecond.
void Comms::ResetDiscoverCounters() {
    Log(1, "Comms: ResetDiscover counters");
    m_discoveryAttemptsLeft = kAttempts;
    m_nextDiscoveryTime = GetTimeMs();
}

// The first name found is kept for later calls. The saved online user name comes first, then the
// host name up to its first dot. If both are empty, the result is an empty string and the next
// call tries again.
const char* Comms::GetLocalDeviceName() {
    if (m_localDeviceName[0]) return m_localDeviceName;
    if (OnlineServices* online = GetOnlineServices()) {
        online->LoadCredentials();
        SetName(m_localDeviceName, online->m_savedUserName, 0);
    }
    if (!m_localDeviceName[0]) {
        // One byte less than the zeroed buffer is offered, so the text is terminated even if the
        // system cuts a long host name.
        char host[256] = {};
        if (gethostname(host, sizeof host - 1) == 0) SetName(m_localDeviceName, host, '.');
        Log(1, "Comms: GetLocalDeviceName is %s", m_localDeviceName);
    }
    return m_localDeviceName;
}

// Sets the smoothed round trip that UpdateRtt then builds on. A value of kInitialRtt makes
// UpdateRtt leave the device alone.
void Comms::InitRtt(int device, int value) {
    if (!DeviceIndexValid(device)) return;
    m_smoothedRtt[device] = value;
    // The ping number is shared by all devices, so answers under way from other peers stop
    // matching too. If it was 7, an answer with id 6 is now compared with -1 and ignored.
    m_pingId = 0;
    Log(1, "Comms: InitRtt for client %d, value %d", device, value);
}

// Sent reliably, and only to a connected device. The message carries the smoothed round trip and
// then the offset, both as 32-bit patterns, so a negative offset keeps its bits.
void Comms::SendTimeSynctoClient(int device, std::int32_t offset) {
    if (!DeviceIndexValid(device)) return;
    // The buffer includes the header bytes that PutMessageInQueue expects to find free in front of
    // the message.
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_TIMESYNC));
    writer.WriteU8(mp::MP_MESSAGE_TIMESYNC);
    writer.WriteU32(static_cast<std::uint32_t>(m_smoothedRtt[device]));
    writer.WriteU32(static_cast<std::uint32_t>(offset));
    writer.Finish();
    if (writer.HasOverflow()) {
        Log(3, "Comms: SendTimeSynctoClient memory overflow");
        return;
    }
    if (PutMessageInQueue(writer.GetBuffer(), writer.GetSize(), device, true, false) < 0)
        Log(3, "Comms: SendTimeSynctoClient error: %d", errno);
}

void Comms::SendServerFull(int device) {
    Log(1, "Comms: send server full to client: %d", device);
    std::uint8_t packet[mp::kHeaderSize + 1] = {};
    packet[mp::kHeaderSize] = mp::MP_MESSAGE_SERVER_FULL;
    // Unreliable, and allowed to merely known devices, because the client being turned away is not
    // connected.
    if (PutMessageInQueue(packet, sizeof packet, device, false, true) < 0)
        Log(2, "Comms: SendServerFull send message failed");
}

// Used by both sides before they are connected: a server answers discovery with it, a client asks
// to join with it. It goes out unreliably to known devices too; a lost one is made up for by the
// sender's repeats. Returns 1 or -2.
int Comms::SendDeviceDetails(int device) {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_DEVICE_DETAILS));
    writer.WriteU8(mp::MP_MESSAGE_DEVICE_DETAILS);
    writer.WriteU32(m_gameIdentifier);
    writer.WriteBytes(m_deviceInfo, mp::kDeviceInfoSize);
    // Sends a fixed 20 bytes. SetName zeroes the rest of the name, so a short one is padded, while
    // a full 20-byte name travels without a terminator.
    writer.WriteBytes(GetLocalDeviceName(), mp::kNameSize);
    writer.Finish();
    if (writer.HasOverflow()) {
        Log(3, "Comms: SendDeviceDetails memory overflow");
        return -2;
    }
    if (PutMessageInQueue(writer.GetBuffer(), writer.GetSize(), device, false, true) < 0) {
        Log(3, "Comms: SendDeviceDetails error: %d", errno);
        SetError(13);
        return -2;
    }
    return 1;
}

bool Comms::SendDataToLobby(const std::uint8_t* data, int length) {
    // Bad arguments return here and leave the connection open; past this point it is closed
    // whatever the outcome.
    if (m_lobbySocket < 0 || !data || length <= 0) return false;
    pollfd waiting{m_lobbySocket, POLLOUT, 0};
    // Waits at most one second for room to write. A timeout gives 0 and counts as failure.
    bool ok = poll(&waiting, 1, 1000) > 0 && (waiting.revents & POLLOUT);
    if (!ok) Log(3, "Comms: SendDataToLobby select failed");
    // A partial send is a failure as well, since nothing resends the rest.
    if (ok && send(m_lobbySocket, data, static_cast<std::size_t>(length), MSG_NOSIGNAL) != length) {
        Log(3, "Comms: SendDataToLobby send failed");
        ok = false;
    }
    close(m_lobbySocket);
    m_lobbySocket = -1;
    return ok;
}

// ---- the poll ----------------------------------------------------------------------------

int Comms::ReceiveDatagram(int* length, sockaddr_in* from, ReceiveStep step) {
    // No socket counts as nothing waiting, so polls after Cleanup find no datagrams instead of
    // failing.
    if (m_udpSocket < 0) return 0;
    // A receive that does not wait: it finds the socket unreadable by itself.
    std::memset(from, 0, sizeof *from);
    socklen_t addressLength = sizeof *from;
    // The whole length comes back even when more than the bytes kept.
    const ssize_t got = recvfrom(m_udpSocket, m_receiveBuffer, mp::kMaxPacketSize, MSG_DONTWAIT | MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(from), &addressLength);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    // A length of 0 is not an error: an empty datagram is returned like any other, and later steps
    // must check the length.
    if (got < 0 || addressLength != sizeof(sockaddr_in)) {
        // Saved at once, because SetError and the logging may change errno.
        const int error = errno;
        switch (step) {
        case ReceiveStep::kDiscover:
            SetError(4);
            Log(3, "Comms: UpdateDiscoverServers recvfrom failed err: %d", error);
            break;
        case ReceiveStep::kConnect:
            SetError(15);
            Log(3, "Comms: HandleConnectServerMessages recvfrom failed");
            break;
        case ReceiveStep::kAccept:
            SetError(25);
            Log(3, "Comms: UpdateAcceptClients recvfrom failed");
            break;
        case ReceiveStep::kInGame:
            SetError(25);
            Log(3, "Comms: UpdateInGameCommunication recvfrom failed iResult %d err %d, client %d",
                static_cast<int>(got), error, FindDeviceByAddress(*from));
            break;
        }
        // After a failed receive the sender is not known. A peer can only be dropped when a
        // datagram came in with an address of unexpected size.
        const int device = got < 0 ? -1 : FindDeviceByAddress(*from);
        if (device >= 0) DropPeer(device, false);
        return -1;
    }
    *length = static_cast<int>(got);
    return 1;
}

// Applies two bounds for one poll: 64 datagrams in all and 4 from one address. An address sending
// 10 gets 4 through and has 6 refused; 16 addresses sending 4 each use up the whole allowance.
bool Comms::TakeStrangerDatagram(const sockaddr_in& from) {
    if (m_poll.strangers >= kStrangerDatagramsPerPoll) return false;
    int at = 0;
    while (at < m_poll.addressCount && !SameAddress(m_poll.addresses[at], from)) ++at;
    if (at == m_poll.addressCount) {
        // At most one new address per datagram let through: there is room.
        m_poll.addresses[at] = from;
        m_poll.counts[at] = 0;
        ++m_poll.addressCount;
    }
    if (m_poll.counts[at] >= kStrangerDatagramsPerAddress) return false;
    ++m_poll.counts[at];
    // Only accepted datagrams count towards the total, so one noisy address cannot use up the
    // share of others.
    ++m_poll.strangers;
    return true;
}

int Comms::NextDatagram(int* length, sockaddr_in* from, int* device, ReceiveStep step) {
    while (m_poll.reads < kMaxReadsPerPoll) {
        // Counted before the receive, so oversized and refused datagrams use up the bound too and
        // a flood of them still ends the loop.
        ++m_poll.reads;
        const int got = ReceiveDatagram(length, from, step);
        // Passes on 0 for an empty socket and -1 for a failed receive; either one ends the
        // caller's loop for this poll.
        if (got <= 0) return got;
        // Nothing of the game is this long: no work is spent on it.
        if (*length > mp::kMaxPacketSize) {
            ++m_poll.oversized;
            continue;
        }
        *device = FindDeviceByAddress(*from);
        // The order matters: a connected device is let through without drawing on the strangers'
        // allowance. A device that is known but not connected does draw on it.
        if (IsDeviceConnected(*device) || TakeStrangerDatagram(*from)) return 1;
        ++m_poll.strangersDropped;
    }
    return 0;
}

bool Comms::Update() {
    // The budget belongs to a single poll. Without this reset the bounds would fill up once and
    // then shut out new senders.
    m_poll = PollBudget{};
    bool ok = true;
    switch (m_state) {
    case kDiscovering:
        ok = UpdateDiscoverServers();
        break;
    case kConnecting:
        ok = m_isServer ? UpdateAcceptClients() : UpdateConnectToServer();
        break;
    case kInGame:
        ok = UpdateInGameCommunication();
        break;
    // An idle session reads nothing.
    default:
        break;
    }
    if (m_poll.oversized > 0 || m_poll.strangersDropped > 0 || m_poll.reads >= kMaxReadsPerPoll)
        Log(2, "Comms: poll dropped %d oversized datagrams and %d of senders not connected (%d read)",
            m_poll.oversized, m_poll.strangersDropped, m_poll.reads);
    // A datagram that was refused or could not be read has been dropped and
    // makes the result false; the frame's resends, pings and idle removal
    // still run (after a transport failure the table is empty and they do
    // nothing).
    UpdateReliability();
    UpdatePings();
    RemoveIdlePlayers();
    return ok;
}

bool Comms::UpdateDiscoverServers() {
    if (m_connectionType == kLocalWiFi) {
        const int now = GetTimeMs();
        // At most one datagram goes out per poll. With the counters reset at 1000 and polls at
        // 1016 and 1032, the first sends and sets the next time to 1017, the second sends again,
        // and so on until 15 are used.
        if (m_discoveryAttemptsLeft > 0 && m_nextDiscoveryTime < now) {
            m_nextDiscoveryTime = now + 1;
            --m_discoveryAttemptsLeft;
            if (!DiscoverServers()) return false;
        }
    } else if (m_connectionType == kOnline) {
        // Online discovery does not use the attempt counter: it sends on every poll while this
        // state lasts.
        if (!DiscoverServers()) return false;
    }
    int length = 0;
    int device = -1;
    sockaddr_in from{};
    bool refused = false;
    while (NextDatagram(&length, &from, &device, ReceiveStep::kDiscover) > 0) {
        // The sender's address is handed over because a server that answers may not be in the
        // table yet, in which case `device` is -1.
        if (OnDataRecv(m_receiveBuffer, length, device, &from) < 0) {
            Log(3, "Comms: In Game Receive Queue error !");
            refused = true;
        }
    }
    return !refused;
}

bool Comms::UpdateConnectToServer() {
    const int now = GetTimeMs();
    // The first attempts go out on consecutive polls; should all of them be
    // lost (a flood at the server), the details are repeated until the
    // server answers, as long as the client waits for it.
    const bool attempt = m_connectAttemptsLeft > 0 ? m_nextConnectTime < now
                                                   : !m_connectAnswered && now - m_nextConnectTime >= 0;
    if (attempt) {
        if (m_connectAttemptsLeft > 0) --m_connectAttemptsLeft;
        // After the last quick attempt the pace changes: if that one goes out at 5000, the next
        // follows from 5250, then from 5500, until m_connectAnswered is set.
        m_nextConnectTime = m_connectAttemptsLeft > 0 ? now + 1 : now + kConnectRepeatMs;
        Log(1, "Comms: Sending connect packet to server");
        // Entry 0 is the server, placed there by ConnectToServer. A failed send ends this poll
        // before anything is read.
        if (SendDeviceDetails(0) < 0) return false;
        Log(1, "Comms: UpdateConnectToServer sent connect packet");
    }
    bool refused = false;
    int length = 0;
    int device = -1;
    sockaddr_in from{};
    while (NextDatagram(&length, &from, &device, ReceiveStep::kConnect) > 0) {
        // A stranger's datagram does not hold back the server's behind it.
        if (device < 0) {
            Log(2, "Comms: Receive data from unknown peer...");
            continue;
        }
        // Index 13 is the first byte after the header, the message's type. Shorter datagrams log 0
        // instead of stale buffer contents.
        Log(1, "Comms: Received message from server msg_id: %d", length > mp::kHeaderSize ? m_receiveBuffer[13] : 0);
        if (OnDataRecv(m_receiveBuffer, length, device, nullptr) < 0) {
            Log(3, "Comms: Receive Queue error !");
            refused = true;
        }
    }
    return !refused;
}

bool Comms::UpdateAcceptClients() {
    bool refused = false;
    int length = 0;
    int device = -1;
    sockaddr_in from{};
    while (NextDatagram(&length, &from, &device, ReceiveStep::kAccept) > 0) {
        const int decision = OnNewConnection(from, m_receiveBuffer, length, device);
        // -2 means the answer could not be sent, so the rest of the queue is left unread in this
        // poll.
        if (decision == -2) return false;
        // 2 has been answered in full and -1 was turned away. Neither makes the poll's result
        // false; only a datagram refused by OnDataRecv does.
        if (decision != 1) continue;
        // A joining sender may have been given its entry just now.
        if (OnDataRecv(m_receiveBuffer, length, FindDeviceByAddress(from), nullptr) < 0) {
            Log(2, "Comms: Accept client Receive Queue error !");
            refused = true;
        }
    }
    return !refused;
}

// Decides what a server does with a datagram before it is parsed. 1 passes it on to OnDataRecv, 2
// means a discovery that was answered, -1 a sender turned away, and -2 a failed send of the device
// details.
int Comms::OnNewConnection(const sockaddr_in& from, const std::uint8_t* data, int length, int device) {
    if (!m_isServer || IsDeviceConnected(device)) return 1;
    const bool discovery = mp::StartsWithDiscovery(data, length, m_gameIdentifier);
    if (IsDeviceKnown(device)) {
        if (!discovery) return 1;
        // A client repeats its discovery, so each repeat gets a fresh answer and also keeps its
        // entry from idle removal.
        MarkHeard(device);
        return SendDeviceDetails(device) < 0 ? -2 : 2;
    }
    // A client that asks to join with its device details gets an entry even
    // when its discovery entry has given way meanwhile (to a burst of
    // discovery datagrams from other addresses, say): the details themselves
    // then connect it.
    const bool joining = !discovery && length >= mp::kHeaderSize &&
                         mp::IsDeviceDetails(data + mp::kHeaderSize, length - mp::kHeaderSize, m_gameIdentifier);
    if (CountKnownDevices() >= mp::kMaxDevices) {
        // A full table gives the entry silent longest that never joined to a
        // new discovering or joining sender: addresses that keep repeating
        // discovery cannot keep a real client out.
        const int silent = discovery || joining ? LongestSilentUnjoinedDevice() : -1;
        // No entry gives way when the datagram is neither discovery nor joining, or when every
        // entry besides the server's own is connected.
        if (silent < 0) {
            Log(2, "Comms: OnNewConnection - too many connections");
            SetError(16);
            return -1;
        }
        Log(1, "Comms: OnNewConnection - unjoined device %d gives way", silent);
        // Frees the slot that AddDevice needs for the new sender below.
        RemoveDevice(silent);
    }
    if (!discovery && !joining) {
        Log(1, "Comms:OnNewConnection: unknown packet type %d from unknown client",
            length > mp::kHeaderSize ? data[mp::kHeaderSize] : 0);
        return -1;
    }
    Log(1, "Comms: New client accepted %d, nbConnected %d, nbKnown %d", FindFreeDeviceSlot(),
        CountConnectedDevices(), CountKnownDevices());
    auto* record = new DeviceRecord();
    record->hasAddress = true;
    record->address = from;
    const int index = AddDevice(record);
    if (index < 0) {
        // AddDevice does not take the record when it fails, so it must be freed here.
        delete record;
        Log(1, "Comms: OnNewConnection: no free device slot");
        SetError(14);
        return -1;
    }
    // A last-heard time of 0 means never, and RemoveIdlePlayers skips such entries. Without this
    // mark a sender that falls silent could hold its slot past the timeout.
    MarkHeard(index);
    // The details are read as the new entry's (it joins, or hears that the
    // room is full).
    if (joining) return 1;
    if (SendDeviceDetails(index) < 0) return -2;
    Log(1, "Comms: OnNewConnection: NEW client on slot %d", index);
    return 2;
}

bool Comms::UpdateInGameCommunication() {
    // Bluetooth sessions have no socket to read.
    if (m_connectionType == kBluetooth) return true;
    bool refused = false;
    int length = 0;
    int device = -1;
    sockaddr_in from{};
    while (NextDatagram(&length, &from, &device, ReceiveStep::kInGame) > 0) {
        if (device < 0) {
            Log(2, "Comms: Received message from unknown peer INGAME ->ignored");
            continue;
        }
        if (OnDataRecv(m_receiveBuffer, length, device, nullptr) < 0) {
            Log(2, "Comms: In Game Receive Queue error !");
            refused = true;
        }
    }
    return !refused;
}

// ---- pings and idle peers ---------------------------------------------------------------

void Comms::UpdatePings() {
    // Only the server starts pings. Clients answer them and learn their round trip from the
    // server's figure.
    if (!m_isServer) return;
    const int now = GetTimeMs();
    if (now - m_lastPingTime <= kPingIntervalMs) return;
    for (int device = 0; device < mp::kMaxDevices; ++device) {
        if (!IsDeviceConnected(device)) continue;
        // With pings disabled SendPingPacket returns true without sending, so the manager's own
        // pings still go out.
        if (SendPingPacket(device) && m_owner) m_owner->MP_ServerSendPings(device);
    }
    m_lastPingTime = now;
    // Raised once per round, after all devices were served, so every peer gets the same number and
    // valid answers carry m_pingId - 1.
    ++m_pingId;
}

bool Comms::SendPingPacket(int device) {
    if (m_owner && m_owner->MP_ArePingsDisabled()) return true;
    MpMessageWriter writer(m_pingBuffer, mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_PING));
    writer.WriteU8(mp::MP_MESSAGE_PING);
    writer.WriteU32(static_cast<std::uint32_t>(m_pingId));
    // The server's last measurement for this device travels along, because the client does not
    // measure the round trip itself.
    writer.WriteU32(static_cast<std::uint32_t>(m_lastRtt[device]));
    writer.Finish();
    if (writer.HasOverflow()) {
        Log(3, "Comms: SendPingPachet memory overflow");
        return false;
    }
    // Stamped before the send, so that time spent waiting for the socket counts as part of the
    // round trip.
    m_pingSentTime[device] = GetTimeMs();
    if (PutMessageInQueue(writer.GetBuffer(), writer.GetSize(), device, false, false) < 0) {
        Log(2, "Comms: SendPingPacket failed for %d", device);
        return false;
    }
    return true;
}

// Echoes the server's ping number so it can match the answer to its round. The time field is sent
// as 0, since the server measures for itself and does not use it.
bool Comms::AnswerPingPachet(int device, std::uint32_t id) {
    MpMessageWriter writer(m_pingBuffer, mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_PING));
    writer.WriteU8(mp::MP_MESSAGE_PING);
    writer.WriteU32(id);
    writer.WriteU32(0);
    writer.Finish();
    if (writer.HasOverflow()) {
        Log(3, "Comms: AnswerPingPachet memory overflow");
        return false;
    }
    if (PutMessageInQueue(writer.GetBuffer(), writer.GetSize(), device, false, false) < 0) {
        Log(2, "Comms: SendPingPacket failed for %d", device);
        return false;
    }
    return true;
}

// The server takes the message as the answer to its own ping and measures; a client takes the time
// it carries and answers. Only a message that is too short, or an answer that cannot be sent,
// gives -1.
int Comms::OnPingPacket(const std::uint8_t* message, int length, int device) {
    MpMessageReader reader(message, length);
    // Skips the type byte.
    reader.ReadU8();
    const std::uint32_t id = reader.ReadU32();
    const std::uint32_t time = reader.ReadU32();
    if (reader.HasOverflow()) {
        Log(3, "Comms: pingPacket memory overflow");
        return -1;
    }
    if (m_isServer) {
        // After a round sent with number 4, m_pingId is 5 and only answers with 4 count. A late
        // answer to round 3 would be measured against the newer send time and give too short a
        // trip, so it is only logged.
        if (id == static_cast<std::uint32_t>(m_pingId - 1)) {
            m_lastRtt[device] = GetTimeMs() - m_pingSentTime[device];
            UpdateRtt(device);
        } else {
            Log(1, "Comms: incorrect ping ID from client %d recvId: %u, wantedId: %d", device, id, m_pingId - 1);
        }
        return 1;
    }
    // Entry 0 is the client's server; until it is connected, pings are ignored without an error.
    if (!IsDeviceConnected(0)) return 1;
    m_lastRtt[0] = static_cast<int>(time);
    UpdateRtt(0);
    if (!AnswerPingPachet(0, id)) {
        Log(2, "Comms: AnswerPingPachet error!");
        return -1;
    }
    return 1;
}

void Comms::UpdateRtt(int device) {
    // kInitialRtt marks a peer that is not synchronised yet. It is left as it is until InitRtt
    // stores another value.
    if (!IsDeviceConnected(device) || m_smoothedRtt[device] == kInitialRtt) return;
    // In 64 bits: a peer's reported round trip can be any 32-bit value.
    m_smoothedRtt[device] = static_cast<int>(
        (static_cast<std::int64_t>(m_smoothedRtt[device]) * 90 + static_cast<std::int64_t>(m_lastRtt[device]) * 10) / 100);
}

int Comms::LongestSilentUnjoinedDevice() const {
    const int now = GetTimeMs();
    int found = -1;
    std::int64_t longest = -1;
    // Entry 0 is the server's own.
    for (int device = 1; device < mp::kMaxDevices; ++device) {
        if (!IsDeviceKnown(device) || IsDeviceConnected(device)) continue;
        // An entry never heard from has time 0, so its silence is the whole clock value and it
        // gives way before the others.
        const std::int64_t silence = static_cast<std::int64_t>(now) - m_lastReceiveTime[device];
        // The strict comparison keeps the lowest index among entries equally long silent.
        if (silence > longest) {
            longest = silence;
            found = device;
        }
    }
    return found;
}

void Comms::RemoveIdlePlayers() {
    const int now = GetTimeMs();
    for (int device = 0; device < mp::kMaxDevices; ++device) {
        if (!IsDeviceKnown(device) || m_lastReceiveTime[device] == 0) continue;
        // Silence of exactly 40000 ms is still allowed: a device last heard from at 10000 stays at
        // 50000 and goes at 50001.
        if (now - m_lastReceiveTime[device] <= kIdleTimeoutMs) continue;
        if (!IsDeviceConnected(device)) {
            // A server's entry for an address that sent discovery datagrams
            // and never joined: its slot goes back to the table. (A client's
            // known entries are the servers it found, kept for the list.)
            if (!m_isServer || device == 0) continue;
            Log(1, "Removed idle unconnected device id: %d", device);
            // A plain removal is enough for an entry that never joined; connected peers go through
            // DropPeer below, which is told that the cause was a timeout.
            RemoveDevice(device);
            continue;
        }
        if (m_smoothedRtt[device] == kInitialRtt)
            Log(3, "Removed idle player id %d name %.20s before sync!", device,
                m_devices[device] ? m_devices[device]->name : "");
        Log(1, "Removed idle player id: %d", device);
        DropPeer(device, true);
    }
}
