// The transport core: device table, reliability, sending, receiving and the
// game queue.
#include "Network/Comms.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Network/MpManager.h"
#include "Network/MpMessageBuffer.h"
#include "application/GameUtils.h"

namespace {
// One sink serves all Comms objects; while it is null, Log formats nothing.
Comms::LogSink s_logSink = nullptr;
}

// Keeps details that arrive late from replacing newer ones. After sequence 7 has been taken, 5 is
// refused, while 7 again or 9 is accepted; the first call is accepted whatever its number.
bool DeviceRecord::TakeDetailsFrom(std::uint32_t sequence) {
    if (detailsTaken && sequence < detailsSequence) return false;
    detailsTaken = true;
    detailsSequence = sequence;
    return true;
}

// The port counts too, so two games on one machine are two different peers. Both sides are in
// network byte order, which is fine for a test of equality.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
    return a.sin_family == b.sin_family && a.sin_port == b.sin_port && a.sin_addr.s_addr == b.sin_addr.s_addr;
}

// The name buffer is zeroed and one byte longer than kNameSize, leaving room for a terminator. The
// round-trip times get a starting value because SendFromQueue bases its resend wait on them from
// the first packet.
Comms::Comms(MpManager* owner) : m_owner(owner), m_localDeviceName(new char[mp::kNameSize + 1]()) {
    Log(1, "Comms: Constructor...");
    m_smoothedRtt.fill(kInitialRtt);
}

Comms::~Comms() {
    Log(1, "Comms: Destructor...");
    Cleanup();
    delete[] m_localDeviceName;
    delete[] m_serverHost;
    delete[] m_serverPort;
    // Cleanup leaves the lobby socket alone, so a failed send that shuts the game transport down
    // does not close it; it is closed here.
    if (m_lobbySocket >= 0) close(m_lobbySocket);
}

void Comms::SetLogSink(LogSink sink) { s_logSink = sink; }

void Comms::Log(int level, const char* format, ...) const {
    // The text would be discarded: it is only formatted for a sink.
    if (level < m_logThreshold || !s_logSink) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (s_logSink) s_logSink(level, text);
}

void Comms::SetError(int code) {
    m_lastError = code;
    // The first error is kept because it is usually the cause of those after it. With 22 followed
    // by 24, m_firstError stays 22, m_lastError is 24 and the count is 2.
    if (m_firstError == 0) m_firstError = code;
    ++m_errorCount;
    Log(3, "ERROR code: %d, m_errorNb: %d", code, m_errorCount);
}

// Can run more than once, since the socket is set to -1 and empty slots can be removed again.
// SendData calls it in the middle of a send, so its callers must not go on using a device or its
// queue after a -2.
void Comms::Cleanup() {
    Log(1, "Comms: Cleanup(), number of erors: %d ", m_errorCount);
    if (m_udpSocket >= 0) close(m_udpSocket);
    m_udpSocket = -1;
    ClearDevicesList();
    m_state = kIdle;
}

// ---- device table ---------------------------------------------------------------

bool Comms::IsDeviceConnected(int index) const { return DeviceIndexValid(index) && m_deviceState[index] == kConnected; }

// A connected device also counts as known, so this is true for every slot that holds a peer in
// either state.
bool Comms::IsDeviceKnown(int index) const {
    return DeviceIndexValid(index) && (m_deviceState[index] == kKnown || m_deviceState[index] == kConnected);
}

void Comms::SetDeviceConnected(int index) {
    if (DeviceIndexValid(index)) m_deviceState[index] = kConnected;
}

int Comms::CountKnownDevices() const {
    int count = 0;
    for (int i = 0; i < mp::kMaxDevices; ++i) count += IsDeviceKnown(i) ? 1 : 0;
    return count;
}

int Comms::CountConnectedDevices() const {
    int count = 0;
    for (int i = 0; i < mp::kMaxDevices; ++i) count += IsDeviceConnected(i) ? 1 : 0;
    return count;
}

int Comms::FindFreeDeviceSlot() const {
    for (int i = 0; i < mp::kMaxDevices; ++i)
        if (m_deviceState[i] == kFree) return i;
    return -1;
}

int Comms::AddDevice(DeviceRecord* record) {
    const int index = FindFreeDeviceSlot();
    // Ownership passes to the table on success alone: after -1 the caller still has to delete the
    // record, as OnDataRecv does.
    if (index < 0) return -1;
    delete m_devices[index];
    m_devices[index] = record;
    m_deviceState[index] = kKnown;
    return index;
}

// Counts occupied slots and skips the gaps: with slots 0, 2 and 5 in use, n = 1 gives 2 and n = 3
// gives -1.
int Comms::GetKnownDeviceSlot(int n) const {
    for (int i = 0; i < mp::kMaxDevices; ++i) {
        if (m_deviceState[i] == kFree) continue;
        if (n-- == 0) return i;
    }
    return -1;
}

int Comms::FindDeviceByAddress(const sockaddr_in& address) const {
    for (int i = 0; i < mp::kMaxDevices; ++i)
        if (IsDeviceKnown(i) && m_devices[i] && m_devices[i]->hasAddress && SameAddress(m_devices[i]->address, address))
            return i;
    return -1;
}

const DeviceRecord* Comms::GetDevice(int index) const { return DeviceIndexValid(index) ? m_devices[index] : nullptr; }

// More than a plain query: while the type is kNone, asking also records error 17.
// RefreshPlayerCount asks it, and so does every removal of a device.
bool Comms::IsLocalConnection() {
    if (m_connectionType == kLocalWiFi || m_connectionType == kBluetooth) return true;
    if (m_connectionType == kNone) {
        Log(1, "Comms: Connection type invalid");
        SetError(17);
    }
    return false;
}

int Comms::RefreshPlayerCount() {
    // On a local connection this machine plays too but has no slot of its own, hence the extra
    // one: three connected devices make four players.
    const int count = CountConnectedDevices() + (IsLocalConnection() ? 1 : 0);
    m_deviceInfo[mp::deviceinfo::kPlayerCount] = static_cast<std::uint8_t>(count);
    return count;
}

void Comms::ClearDevicesList() {
    Log(1, "Comms: ClearDevicesList()");
    for (int i = 0; i < mp::kMaxDevices; ++i) RemoveDevice(i);
}

void Comms::RemoveDevice(int index) {
    if (!DeviceIndexValid(index)) return;
    delete m_devices[index];
    m_devices[index] = nullptr;
    // Everything tied to the old peer's numbering goes back to its start. Were the received
    // sequences kept, the first packets of the next peer in this slot could be taken for
    // duplicates and ignored.
    m_nextSequence[index] = 0;
    m_ackBase[index] = 0;
    m_resendQueue[index].clear();
    m_receivedSequences[index].clear();
    m_lastSendTime[index] = 0;
    m_lastRtt[index] = 0;
    m_pingSentTime[index] = 0;
    m_lastReceiveTime[index] = 0;
    m_deviceState[index] = kFree;
    // Comes after the slot is marked free, so that the count no longer includes this device.
    RefreshPlayerCount();
}

void Comms::MarkHeard(int device) {
    // 0 stands for "never heard from".
    const int now = GetTimeMs();
    // A clock reading of exactly 0 is stored as 1, which keeps it apart from the "never" mark.
    m_lastReceiveTime[device] = now != 0 ? now : 1;
}

void Comms::DropPeer(int device, bool byTimeout) {
    // With an owner the removal is left to RemovePlayer, which is told whether silence was the
    // reason; without one the slot is cleared directly.
    if (m_owner)
        m_owner->RemovePlayer(device, byTimeout ? 1 : 0);
    else
        RemoveDevice(device);
}

// ---- sending ----------------------------------------------------------------------

int Comms::PutMessageInQueue(std::uint8_t* packet, int length, int device, bool reliable, bool allowKnown) {
    // Sends one by one, writing a fresh header into the same buffer for each target, because
    // sequences and acknowledgements differ per device. A -1 for one device does not stop the
    // others, but -2 does, as it means the transport or the peer is gone. A server leaves slot 0
    // out of the devices that are merely known.
    if (device == mp::kAllDevices) {
        for (int i = 0; i < mp::kMaxDevices; ++i) {
            const bool target = IsDeviceConnected(i) || (allowKnown && IsDeviceKnown(i) && !(m_isServer && i == 0));
            if (!target) continue;
            if (PutMessageInQueue(packet, length, i, reliable, allowKnown) == -2) return -2;
        }
        return 1;
    }
    if (!(IsDeviceConnected(device) || (allowKnown && IsDeviceKnown(device)))) {
        Log(2, "Comms: PutMessageInQueue to not connected device id: %d, broacast: %d", device, allowKnown ? 1 : 0);
        return -1;
    }
    // The header is written over the first kHeaderSize bytes, so the caller must leave that room
    // in front of its messages.
    if (!packet || length < mp::kHeaderSize || length > mp::kMaxPacketSize) {
        Log(3, "Comms: PutMessageInQueue bad packet length %d", length);
        return -1;
    }
    mp::PacketHeader header;
    header.reliable = reliable ? 1 : 0;
    // Each packet carries the current acknowledgements, so ordinary traffic confirms what was
    // received. An unreliable packet shows the next reliable number without using it up.
    header.sequence = m_nextSequence[device];
    header.ackBase = m_ackBase[device];
    header.ackMask = mp::BuildAckMask(m_receivedSequences[device]);
    mp::WriteHeader(packet, header);

    const int now = GetTimeMs();
    if (!reliable) {
        m_lastSendTime[device] = now;
        const int result = SendData(packet, length, device, allowKnown);
        return result < 0 ? result : 1;
    }
    QueuedPacket queued;
    queued.sequence = m_nextSequence[device];
    queued.timeSent = now;
    queued.length = length;
    queued.device = device;
    std::memcpy(queued.bytes, packet, static_cast<std::size_t>(length));
    auto& resend = m_resendQueue[device];
    // Limits how far sending runs ahead of the oldest unacknowledged packet. With 10 at the front,
    // sequence 10 + kMaxUnacknowledged still goes out; the one after is queued with sent still
    // false, and SendFromQueue sends it later.
    if (!resend.empty() && m_nextSequence[device] - resend.front().sequence > kMaxUnacknowledged) {
        Log(1, "Comms: PutMessageInQueue send failed because we have too may messages not acked");
    } else {
        m_lastSendTime[device] = now;
        const int result = SendData(packet, length, device, allowKnown);
        // Returns before queueing, since a failed send may have removed the device and emptied its
        // queue; adding the packet now would leave it to whichever peer takes the slot next.
        if (result < 0) return result;
        queued.sent = true;
    }
    // Sent or held back, the packet stays here until it is acknowledged, and the queue stays in
    // rising sequence order, which RemoveAcknowledged relies on.
    m_resendQueue[device].push_back(queued);
    ++m_nextSequence[device];
    return 1;
}

int Comms::SendData(const std::uint8_t* bytes, int length, int device, bool allowKnown) {
    if (!(IsDeviceConnected(device) || (allowKnown && IsDeviceKnown(device)))) {
        Log(2, "Comms: SendData to not connected device id: %d, broacast: %d", device, allowKnown ? 1 : 0);
        return -1;
    }
    if (m_connectionType == kBluetooth) return 1;
    pollfd waiting{m_udpSocket, POLLOUT, 0};
    // Waits at most one second for room to send. A closed socket is treated as a failure up front,
    // because poll ignores negative descriptors and would just wait out the time.
    const int ready = m_udpSocket < 0 ? -1 : poll(&waiting, 1, 1000);
    if (ready < 0 || (ready > 0 && !(waiting.revents & POLLOUT))) {
        Log(3, "Comms: Senddata select failed");
        SetError(22);
        Cleanup();
        return -2;
    }
    if (ready == 0) {
        Log(3, "Comms: Senddata no free socket found!! client: %d", device);
        SetError(23);
        Cleanup();
        return -2;
    }
    const DeviceRecord* record = m_devices[device];
    // Without an address nothing is sent, yet the result counts as success, so a reliable packet
    // stays queued and is tried again.
    if (!record || !record->hasAddress) return 1;
    const ssize_t sent = sendto(m_udpSocket, bytes, static_cast<std::size_t>(length), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&record->address), sizeof record->address);
    if (sent < 0) {
        const int error = errno;
        // These errors mean that the peer or the network is gone. Any other falls through to
        // success and is treated like a lost datagram, which the resend queue makes good for
        // reliable packets.
        if (error == EPIPE || error == ECONNRESET || error == EHOSTUNREACH || error == ENETDOWN ||
            error == ENETUNREACH) {
            Log(3, "Comms: Senddata sendto failed for client: %d", device);
            SetError(24);
            // For a server, losing one client is -1 and a broadcast carries on; on a client the
            // result is -2, which ends it.
            if (m_isServer) {
                Log(2, "Comms: Senddata error so remove client: %d", device);
                DropPeer(device, false);
                return -1;
            }
            DropPeer(device, false);
            return -2;
        }
    }
    return 1;
}

// ---- reliability ---------------------------------------------------------------------

void Comms::RemoveAcknowledged(int device, std::uint32_t sequence) {
    auto& resend = m_resendQueue[device];
    // Sequences rise through the queue, so a last entry below the wanted number means it is not
    // there. With 4, 5, 7 queued, 9 returns at once, while 5 is erased and leaves 4 and 7.
    if (resend.empty() || resend.back().sequence < sequence) return;
    for (auto it = resend.begin(); it != resend.end(); ++it) {
        if (it->sequence == sequence) {
            resend.erase(it);
            return;
        }
    }
}

bool Comms::SendFromQueue(int device) {
    auto& resend = m_resendQueue[device];
    if (resend.empty()) return true;
    // Copied before the loop, because the queue's front must not be read again after a failed
    // send.
    const std::uint32_t first = resend.front().sequence;
    const int now = GetTimeMs();
    for (QueuedPacket& packet : resend) {
        bool send = false;
        if (packet.sent) {
            // A sent packet goes out again once its wait is over: with a smoothed time of 100,
            // after more than 100 + kResendMarginMs milliseconds. The stored bytes are sent
            // unchanged, with their old sequence and acknowledgements.
            send = now - packet.timeSent > m_smoothedRtt[device] + kResendMarginMs;
        } else if (packet.sequence - first <= static_cast<std::uint32_t>(kMaxUnacknowledged)) {
            // A packet held back by PutMessageInQueue gets its first send once acknowledgements
            // have moved the front of the queue close enough to it.
            Log(1, "Comms: send queued message to %d", device);
            packet.sent = true;
            send = true;
        }
        if (!send) continue;
        packet.timeSent = now;
        // A failure may clear this device's queue (or the whole table): the
        // walk ends without touching the list again.
        if (SendData(packet.bytes, packet.length, device, false) < 0) {
            Log(2, "Comms: SendData from queue failed for %d", device);
            return false;
        }
    }
    return true;
}

void Comms::SendMessageAcknowledge(int device) {
    // The header does the acknowledging; the single type byte just makes it a valid message. It
    // goes unreliably, since a reliable one would itself need an acknowledgement.
    if (!m_receivedSequences[device].empty()) {
        std::uint8_t packet[mp::kHeaderSize + 1] = {};
        packet[mp::kHeaderSize] = mp::MP_MESSAGE_ACK;
        if (PutMessageInQueue(packet, sizeof packet, device, false, false) < 0) {
            Log(2, "Comms SendMessageAcknowledge failed for %d", device);
            return;
        }
    }
    // Also set when there was nothing to acknowledge, so that UpdateReliability waits another
    // quiet period before asking again.
    m_lastSendTime[device] = GetTimeMs();
}

void Comms::UpdateReliability() {
    for (int device = 0; device < mp::kMaxDevices; ++device) {
        if (!IsDeviceConnected(device)) continue;
        if (!SendFromQueue(device)) continue;
        // Checked again because sending from the queue can change the device's state.
        if (!IsDeviceConnected(device)) continue;
        // A bare acknowledgement is needed only when no new packet has carried one for a while:
        // kResendMarginMs in a game, 990 ms otherwise.
        const int quiet = m_state == kInGame ? kResendMarginMs : 990;
        if (GetTimeMs() - m_lastSendTime[device] > quiet) SendMessageAcknowledge(device);
    }
}

// ---- receiving ----------------------------------------------------------------------

const std::uint8_t* Comms::QueueGet(int* length, int* device, std::uint32_t* sequence) {
    // Equal positions mean an empty ring. The returned pointer leads into the slot just released,
    // so the message has to be used before the write position comes round to it.
    if (m_queueRead == m_queueWrite) return nullptr;
    const GameMessage& slot = m_gameQueue[m_queueRead];
    m_queueRead = (m_queueRead + 1) % kQueueSlots;
    if (length) *length = slot.length;
    if (device) *device = slot.device;
    if (sequence) *sequence = slot.sequence;
    return slot.bytes;
}

bool Comms::QueuePut(const std::uint8_t* message, int length, int device, std::uint32_t sequence) {
    // One slot stays empty so that a full ring differs from an empty one; it holds kQueueSlots - 1
    // messages at most.
    if ((m_queueWrite + 1) % kQueueSlots == m_queueRead) {
        Log(2, "Comms: QueuePut QUEUE is FULL!");
        return false;
    }
    if (length > mp::kMaxGameMessageSize) {
        Log(3, "Comms: Game message too long!");
        SetError(26);
        // An oversized message is cut to what a slot holds and still queued, with error 26
        // recorded.
        length = mp::kMaxGameMessageSize;
    }
    GameMessage& slot = m_gameQueue[m_queueWrite];
    std::memcpy(slot.bytes, message, static_cast<std::size_t>(length));
    slot.device = static_cast<std::uint8_t>(device);
    slot.length = length;
    slot.sequence = sequence;
    m_queueWrite = (m_queueWrite + 1) % kQueueSlots;
    return true;
}

int Comms::OnDataRecv(const std::uint8_t* bytes, int length, int device, const sockaddr_in* from) {
    if (!bytes || length < mp::kHeaderSize) {
        Log(3, "Comms: OnDataRecv incomplete message, type: %d, size %d, size left %d", 0, mp::kHeaderSize,
            length);
        SetError(19);
        return -1;
    }
    // From here on -1 stands for a peer not in the table, whose sequences and acknowledgements are
    // left unread.
    if (!IsDeviceKnown(device)) device = -1;
    const mp::PacketHeader header = mp::ReadHeader(bytes);
    if (device >= 0 && header.reliable != 0) {
        if (header.sequence > m_ackBase[device]) m_ackBase[device] = header.sequence;
        auto& received = m_receivedSequences[device];
        // The list is kept in rising order, though packets may arrive in any order: with 3, 4, 6
        // held, 5 goes in before 6, while another 4 ends the call so that its messages do not
        // reach the game twice. Past the limit the lowest number is dropped.
        auto at = received.begin();
        while (at != received.end() && *at < header.sequence) ++at;
        if (at != received.end() && *at == header.sequence) return 1;  // a duplicate
        received.insert(at, header.sequence);
        if (received.size() > static_cast<std::size_t>(kMaxReceivedSequences)) received.pop_front();
    }
    if (device >= 0) {
        // Bit 0 stands for ackBase itself and bit n for the sequence n below it: base 20 with mask
        // 0b101 confirms 20 and 18. A bit reaching below zero wraps to a huge number, which
        // RemoveAcknowledged normally dismisses at its first test.
        for (std::uint32_t bit = 0; bit < 32; ++bit)
            if (header.ackMask & (1u << bit)) RemoveAcknowledged(device, header.ackBase - bit);
        MarkHeard(device);
    }

    int offset = mp::kHeaderSize;
    // One datagram can hold several messages back to back. Those before a bad one have already
    // been handled when -1 is returned.
    while (offset < length) {
        const std::uint8_t* message = bytes + offset;
        const int left = length - offset;
        const int type = message[0];
        if (type == 0 || type > mp::kLastMessageType) {
            Log(3, "Comms: OnDataRecv invalid message type %d", type);
            SetError(18);
            return -1;
        }
        const int size = mp::MessageSizeAt(message, left);
        if (size > left) {
            Log(3, "Comms: OnDataRecv incomplete message, type: %d, size %d, size left %d", type, size, left);
            SetError(19);
            return -1;
        }
        // A size of zero would leave offset where it is, and the loop would never end.
        if (size == 0) {
            Log(3, "Comms: OnDataRecv null message");
            SetError(20);
            return -1;
        }
        if (device < 0) {
            Log(1, "Comms: received data from unknown peer");
            if (!from) {
                Log(3, "Comms: OnDataRecv from new client, null adress");
                SetError(21);
                return -1;
            }
            if (type != mp::MP_MESSAGE_DEVICE_DETAILS) {
                Log(1, "Comms: Received unknown message from unknown peer");
            } else if (m_isServer) {
                Log(1, "Comms: received device details from unknown device -> ignored");
            } else {
                Log(1, "Comms: received data from unknown peer = MP_MESSAGE_DEVICE_DETAILS");
                MpMessageReader reader(message, size);
                // Steps over the type byte and a 32-bit value, five bytes in all, to reach the
                // device info.
                reader.ReadU8();
                reader.ReadU32();
                if (mp::IsDeviceDetails(message, size, m_gameIdentifier)) {
                    auto* record = new DeviceRecord();
                    record->hasAddress = true;
                    record->address = *from;
                    reader.ReadBytes(record->info, mp::kDeviceInfoSize);
                    reader.ReadBytes(record->name, mp::kNameSize);
                    if (reader.HasOverflow()) Log(3, "Comms: deviceData memory overflow");
                    // A full table does not take the record, so it is freed here.
                    if (AddDevice(record) < 0) {
                        delete record;
                        Log(2, "Comms: OnNewConnection - too many connections");
                    } else {
                        Log(1, "Comms: Discovered Server");
                    }
                }
            }
        } else {
            // Its server holds a joining client as connected once it sends
            // it more than the device details of its discovery answers.
            if (!m_isServer && device == 0 && type != mp::MP_MESSAGE_DEVICE_DETAILS) m_connectAnswered = true;
            // The result steers the message: 1 passes it to the game queue, 2 means it was used up
            // here, and a negative value gives up the rest of the datagram.
            const int handled = HandleLowLevelMsg(message, size, device);
            if (handled < 0) {
                Log(3, "Comms: HandleLowLevelMsg error!");
                return -1;
            }
            if (handled == 1 && !QueuePut(message, size, device, header.sequence)) {
                Log(3, "Comms: OnDataRecv game queue full!");
                return -1;
            }
            // A goodbye removed the sender: the rest of its datagram is not read.
            if (!IsDeviceKnown(device)) return 1;
        }
        offset += size;
    }
    return 1;
}

int Comms::HandleLowLevelMsg(const std::uint8_t* message, int length, int device) {
    switch (message[0]) {
    case mp::MP_MESSAGE_ACK:
        // Nothing is left to do, because OnDataRecv has already applied the acknowledgements in
        // the header.
        return 2;
    case mp::MP_MESSAGE_PING: {
        const int result = OnPingPacket(message, length, device);
        return result < 0 ? result : 2;
    }
    case mp::MP_MESSAGE_QUIT:
        // A connected player's goodbye goes on to the game queue, with the slot kept for now. A
        // device that is merely known is removed right here, and a client left with no known
        // device starts its discovery counters afresh.
        if (IsDeviceConnected(device)) return 1;
        Log(1, "Comms: Received BYE from %d", device);
        RemoveDevice(device);
        if (!m_isServer && CountKnownDevices() == 0) ResetDiscoverCounters();
        return 2;
    case mp::MP_MESSAGE_DEVICE_DETAILS: {
        if (!m_isServer) {
            Log(1, "Comms: Received MP_MESSAGE_DEVICE_DETAILS from added server %d", device);
            return 2;
        }
        // Only a machine of this game joins, with details as it writes them
        // (anything else would show as a player in the room and the race).
        if (!IsDeviceConnected(device) && !mp::IsDeviceDetails(message, length, m_gameIdentifier)) {
            Log(2, "Comms: OnNewConnection: device details of another game or malformed from %d -> ignored", device);
            return -1;
        }
        // Only connected devices use up places: with m_maxClients at 3 and three connected, a
        // fourth is told the server is full and stays merely known.
        if (!IsDeviceConnected(device) && CountConnectedDevices() >= m_maxClients) {
            Log(2, "Comms: OnNewConnection: Server full for client %d", device);
            SendServerFull(device);
            return -1;
        }
        DeviceRecord* record = m_devices[device];
        if (!record) return 2;
        // A client repeats its connect message while its attempts last. Once
        // it is connected its details (car, ready) change only through the
        // room's reliable messages; a repeat that arrives late or out of
        // order carries older details and would undo them (a player's ready
        // lost, which it never sends again): it changes nothing.
        if (IsDeviceConnected(device)) {
            Log(1, "Comms: repeated device details from connected client %d", device);
            return 2;
        }
        MpMessageReader reader(message, length);
        reader.ReadU8();
        reader.ReadU32();
        reader.ReadBytes(record->info, mp::kDeviceInfoSize);
        reader.ReadBytes(record->name, mp::kNameSize);
        // The name may fill all kNameSize bytes without a terminator, so one is set in the byte
        // after them.
        record->name[mp::kNameSize] = 0;
        if (reader.HasOverflow()) Log(3, "Comms: deviceData memory overflow");
        Log(1, "Comms:OnNewConnection: client(%d) - %.20s has joined", device, record->name);
        // Marked connected once the record is filled in, so code that looks for connected devices
        // finds complete details. The player count comes last because it counts that state.
        SetDeviceConnected(device);
        RefreshPlayerCount();
        return 2;
    }
    default:
        // Every other type belongs to the game and is queued for it.
        return 1;
    }
}
