// The multiplayer manager: player table, notices, queries, starting and
// ending a game, and the senders of the game-wide messages.
#include "Network/MpManager.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"

namespace {
// Set by the constructor and handed out by GetInstance. The destructor clears it only while it
// still points to the object being destroyed, so if a second manager was built meanwhile,
// destroying the first leaves the newer pointer in place.
MpManager* s_instance = nullptr;

// Status 0 is what marks a slot as free for MP_AddPlayerDetails. The device and player ids go to
// -1 so that a search for a real id passes over the slot, and the 0xFF parameters remain when the
// next player is added without any.
void FreePlayer(MpPlayerDetails& player) {
    player.status = 0;
    std::memset(player.name, 0, sizeof player.name);
    player.device = -1;
    player.playerId = -1;
    std::memset(player.params, 0xFF, sizeof player.params);
    player.ping = 0xFF;
    player.connectionStatus = 1;
}
} // namespace

// The caller must finish the buffer and check it for overflow. The leading 14 equals the bytes
// written after it, 1 + 1 + 4 + 2 + 2 + 4, so adding or widening a field changes that sum.
void WriteLobbySuccessReport(MpMessageBuffer& out, std::uint16_t gamePort, std::int32_t lobbyId) {
    out.WriteU16(14);
    out.WriteU8(1);
    out.WriteU8(2);
    out.WriteU32(48);
    out.WriteU16(0);
    out.WriteU16(gamePort);
    out.WriteU32(static_cast<std::uint32_t>(lobbyId));
}

MpManager::MpManager() {
    for (int i = 0; i < mp::kMaxDevices; ++i) m_clockSampleIdx[i] = -1;
    s_instance = this;
}

// The Comms object was given a pointer to this manager, so it is deleted first, while the
// manager's members still exist. Nulling the pointer makes a later Log call return at its first
// check.
MpManager::~MpManager() {
    delete m_pComms;
    m_pComms = nullptr;
    delete m_unreliableCmd;
    delete m_reliableCmd;
    if (s_instance == this) s_instance = nullptr;
}

MpManager* MpManager::GetInstance() { return s_instance; }

// Without a Comms object the message is dropped, so nothing is logged before MP_CreateComms or
// after MP_Disconnect. Text beyond 1023 characters is cut.
void MpManager::Log(int level, const char* format, ...) const {
    if (!m_pComms || level < m_pComms->m_logThreshold) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text is passed as an argument of "%s", because a percent sign that came in with
    // a player name would otherwise be read as a new format.
    m_pComms->Log(level, "%s", text);
}

// Common end of the table-sized messages: it finishes the writer, takes the length from the type
// byte behind the header and queues the message. The type must therefore be the first byte each
// sender writes. True means queued, not delivered.
bool MpManager::Send(MpMessageWriter& writer, int device, bool reliable, bool allowKnown, const char* overflowText,
                     const char* failureText, int failureLevel) {
    const int capacity = writer.GetSize();
    writer.Finish();
    // An overflowed message is said so and still goes out as far as it was
    // written.
    if (writer.HasOverflow()) Log(3, "%s", overflowText);
    // A message occupies its full table size on the wire; the writer's array
    // is that long and zero beyond what the body filled, and never read past.
    int length = mp::kHeaderSize + mp::MessageSize(writer.GetBuffer()[mp::kHeaderSize]);
    // Senders size the writer from the same table entry, so this takes effect only when the type
    // byte names a longer message than the writer was made for.
    if (length > capacity) length = capacity;
    // A missing Comms object and a negative queue result take the same path, but without Comms the
    // log is silent too and only the returned false tells the caller.
    if (!m_pComms || m_pComms->PutMessageInQueue(writer.GetBuffer(), length, device, reliable, allowKnown) < 0) {
        Log(failureLevel, "%s", failureText);
        return false;
    }
    return true;
}

// ---- virtual operations -------------------------------------------------------------------

void MpManager::Reset() {
    // Reset touches only the manager's own tables and counters. The Comms object stays, which lets
    // the Bluetooth starts call Reset and go on with the one they already have.
    m_nPlayerIdx = -1;
    MP_ResetSync();
    MP_ClearPlayers();
    MP_ClearNotices();
    MP_ResetRaceCounters();
}

void MpManager::FillServerInfo() { SetServerInfo(0, 0); }

// Bytes 3 and 4 are left as they were. The device count is a snapshot: three connected devices on
// a local connection give 4, and a later join shows only after another call.
void MpManager::SetServerInfo(int a, int b) {
    if (!m_pComms) return;
    std::uint8_t* info = m_pComms->m_deviceInfo;
    info[0] = 0;
    info[1] = 0;
    info[2] = static_cast<std::uint8_t>(m_pComms->CountConnectedDevices() + (m_pComms->IsLocalConnection() ? 1 : 0));
    info[5] = static_cast<std::uint8_t>(a);
    info[6] = static_cast<std::uint8_t>(b);
}

void MpManager::OnPlayerDisconnectedWhileLoading(int playerId) {
    // The id indexes m_playerRaceCounters below, and callers pass on the result of a device
    // lookup, which is -1 when the device has no player.
    if (!ValidPlayer(playerId)) return;
    MP_ClearPlayer(playerId);
    m_playerRaceCounters[playerId] = 0;
}

// The server drops the device, tells everyone and frees the player. A client told of another
// device only updates its table. For device 0, the one a client sends to, it drops the connection
// and frees the player only on a local connection.
void MpManager::RemovePlayer(int device, int idle) {
    (void)idle;
    if (!ValidDevice(device)) return;
    // The per-device sync state is cleared before the Comms check, so a later device with this
    // index starts fresh even when there is no Comms object.
    m_clientReady[device] = false;
    m_clockSampleIdx[device] = -1;
    Log(1, "RemovePlayer %d\n", device);
    if (!m_pComms) return;
    if (IsServer()) {
        m_pComms->RemoveDevice(device);
        // A device that never joined the table announces player 255, which
        // every receiver ignores, and takes nobody out.
        MP_SendPlayerQuit(MP_GetPlayerIndexForDevice(device));
        // This must follow the quit message: both look the player up by device, and once the slot
        // is freed the lookup yields -1.
        OnPlayerDisconnectedWhileLoading(MP_GetPlayerIndexForDevice(device));
        return;
    }
    if (device != 0) {
        OnPlayerDisconnectedWhileLoading(MP_GetPlayerIndexForDevice(device));
        return;
    }
    m_pComms->RemoveDevice(0);
    if (IsLocalConnection()) OnPlayerDisconnectedWhileLoading(MP_GetPlayerIndexForDevice(0));
}

// ---- queries ---------------------------------------------------------------------------------

bool MpManager::IsServer() const { return m_pComms && m_pComms->m_isServer; }

bool MpManager::IsLocalConnection() const { return m_pComms && m_pComms->IsLocalConnection(); }

// The first slot with the id decides. Players marked with status 2 or 3 are still found, while a
// free slot, which is what -1 matches, gives null without a log line. The pointer leads into the
// table, where freeing the slot overwrites the bytes.
const std::uint8_t* MpManager::MP_GetPlayerParamForPlayer(int playerId) {
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) return player.status ? player.params : nullptr;
    Log(3, "MpManager: MP_GetPlayerParamForPlayer no playerId %d!\n", playerId);
    return nullptr;
}

// The result points into the table and is zeroed in place when the slot is freed, so a caller that
// needs the name after MP_ClearPlayer must copy it first.
const char* MpManager::MP_GetPlayerNameForPlayer(int playerId) {
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) return player.status ? player.name : nullptr;
    Log(3, "MpManager: MP_GetPlayerNameForPlayer no playerId %d!\n", playerId);
    return nullptr;
}

const char* MpManager::MP_GetPlayerNameForDevice(int device) {
    for (MpPlayerDetails& player : m_players)
        if (player.device == device) return player.status ? player.name : nullptr;
    Log(3, "MpManager: MP_GetPlayerNameForDevice no playerId for device %d!\n", device);
    return nullptr;
}

// The status is not looked at, so a player marked as disconnected still yields its device until
// the slot is cleared.
int MpManager::MP_GetDeviceIndexForPlayer(int playerId) {
    for (const MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) return player.device;
    Log(3, "MpManager: MP_GetDeviceIndexForPlayer no deviceId for player %d !\n", playerId);
    return -1;
}

// When several slots share a device the first one wins. Callers have to expect -1, which becomes
// 255 when written as a message byte.
int MpManager::MP_GetPlayerIndexForDevice(int device) {
    for (const MpPlayerDetails& player : m_players)
        if (player.device == device) return player.playerId;
    Log(3, "MpManager: MP_GetPlayerIndexForDevice no playerId for device %d !\n", device);
    return -1;
}

// ---- player table ------------------------------------------------------------------------------

bool MpManager::MP_AddPlayerDetails(const char* name, int device, int playerId, const std::uint8_t* params) {
    // The first slot with status 0 is taken. Ids already present are not looked for: adding a
    // player twice fills two slots, and the lookups then return the earlier one.
    const char* shown = name ? name : "";
    for (MpPlayerDetails& player : m_players) {
        if (player.status != 0) continue;
        player.status = 1;
        player.device = static_cast<std::int8_t>(device);
        player.playerId = static_cast<std::int8_t>(playerId);
        // Without parameters the slot keeps what it held, which is 0xFF throughout after
        // FreePlayer.
        if (params) std::memcpy(player.params, params, sizeof player.params);
        std::memset(player.name, 0, sizeof player.name);
        std::strncpy(player.name, shown, mp::kNameSize);
        Log(1, "MpManager: MP_AddPlayerDetails %.20s, device %d, player %d\n", shown, device, playerId);
        return true;
    }
    Log(3, "MpManager: MP_AddPlayerDetails failed - no empty slot for %.20s!\n", shown);
    return false;
}

void MpManager::MP_SetPlayerPingForDevice(int device, int ping) {
    for (MpPlayerDetails& player : m_players)
        if (player.device == device) player.ping = static_cast<std::uint8_t>(ping);
}

void MpManager::MP_SetPlayerConnectionStatus(int playerId, int status) {
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) player.connectionStatus = static_cast<std::uint8_t>(status);
}

// Status 2 keeps the slot occupied: its name and parameters stay readable and MP_AddPlayerDetails
// skips it until MP_ClearPlayer frees it.
void MpManager::MP_MarkPlayerDisconnected(int playerId) {
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) player.status = 2;
}

// Status 3 holds the slot just as 2 does; only the value tells the two cases apart, and it is also
// sent with the player records.
void MpManager::MP_MarkPlayerForLaterDisconnect(int playerId) {
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) player.status = 3;
}

void MpManager::MP_ClearPlayer(int playerId) {
    for (MpPlayerDetails& player : m_players)
        if (player.playerId == playerId) FreePlayer(player);
}

void MpManager::MP_ClearPlayers() {
    for (MpPlayerDetails& player : m_players) FreePlayer(player);
}

// An id of -1 marks a free slot, so a notice needs another id or its slot counts as empty at once.
// When all slots are taken the new notice is dropped without a log line.
void MpManager::MP_AddNotice(const char* name, int id) {
    if (!name) return;
    for (MpNotice& notice : m_notices) {
        if (notice.id != -1) continue;
        std::memset(notice.name, 0, sizeof notice.name);
        std::strncpy(notice.name, name, mp::kNameSize);
        notice.id = id;
        notice.timeLeft = 3000;
        return;
    }
}

void MpManager::MP_ClearNotice(int index) {
    if (index < 0 || index >= 32) return;
    std::memset(m_notices[index].name, 0, sizeof m_notices[index].name);
    m_notices[index].id = -1;
    m_notices[index].timeLeft = 0;
}

void MpManager::MP_ClearNotices() {
    for (int i = 0; i < 32; ++i) MP_ClearNotice(i);
}

// A sample index of -1 stands for no sample yet, as in the constructor and RemovePlayer, because 0
// is a usable index.
void MpManager::MP_ResetSync() {
    m_syncState = 0;
    m_syncBaseTime = 0;
    for (int i = 0; i < mp::kMaxDevices; ++i) {
        m_clientReady[i] = false;
        m_clockSampleIdx[i] = -1;
        m_clockLastRequestTime[i] = 0;
    }
}

// The flags restart at 1 while the counters restart at 0. A player leaving resets only the
// counter, so the flag keeps its value until this runs.
void MpManager::MP_ResetRaceCounters() {
    for (int i = 0; i < mp::kMaxPlayers; ++i) {
        m_playerRaceCounters[i] = 0;
        m_playerRaceFlags[i] = 1;
    }
    for (std::int32_t& counter : m_raceCounters) counter = 0;
}

// ---- starting and ending --------------------------------------------------------------------------

const char* MpManager::MP_CreateComms() {
    // Any earlier Comms object is destroyed here, so no pointer to it may be kept across this
    // call.
    delete m_pComms;
    m_pComms = new Comms(this);
    m_pComms->ResetGameQueue();
    return m_pComms->GetLocalDeviceName();
}

// The client start reports no result here, so true says only that it was begun, not that a server
// was reached.
bool MpManager::MP_StartClientWiFi(bool local) {
    Reset();
    MP_CreateComms();
    m_pComms->StartClient_WiFi(local);
    FillServerInfo();
    return true;
}

bool MpManager::MP_StartServerWiFi(bool local) {
    Reset();
    MP_CreateComms();
    // On failure the new Comms object stays in place, and the next start or MP_Disconnect deletes
    // it.
    if (!m_pComms->StartServer_WiFi(local)) return false;
    FillServerInfo();
    return true;
}

bool MpManager::MP_StartClientBT() {
    Reset();
    // Unlike the WiFi starts this needs an existing Comms object, such as the one from
    // MP_StartDiscoveryBT; creating one here would throw away the object the discovery ran on.
    if (!m_pComms) return false;
    m_pComms->StartClient_BT();
    FillServerInfo();
    return true;
}

bool MpManager::MP_StartServerBT() {
    Reset();
    if (!m_pComms) return false;
    m_pComms->StartServer_BT();
    FillServerInfo();
    return true;
}

void MpManager::MP_StartDiscoveryBT() {
    MP_CreateComms();
    m_pComms->StartDiscoveryBT();
}

// The pending commands are deleted and nulled even without a Comms object, so the destructor does
// not delete them again. The packet is built by hand and is exactly the header plus the type byte.
void MpManager::MP_SendQuit() {
    delete m_unreliableCmd;
    m_unreliableCmd = nullptr;
    delete m_reliableCmd;
    m_reliableCmd = nullptr;
    if (!m_pComms) return;
    std::uint8_t packet[mp::kHeaderSize + 1] = {};
    packet[mp::kHeaderSize] = mp::MP_MESSAGE_QUIT;
    if (m_pComms->PutMessageInQueue(packet, sizeof packet, mp::kAllDevices, false, true) < 0)
        Log(2, "Comms: Send Quit message failed\n");
}

// Keeps the Comms object and only empties its device list, whereas MP_Disconnect destroys it. In
// both the quit message is queued first, while there is still a queue and a device list.
void MpManager::MP_QuitGame() {
    MP_SendQuit();
    if (m_pComms) m_pComms->ClearDevicesList();
}

void MpManager::MP_Disconnect() {
    MP_SendQuit();
    delete m_pComms;
    m_pComms = nullptr;
}

// ---- senders ------------------------------------------------------------------------------------

void MpManager::WritePlayerRecords(MpMessageWriter& writer) const {
    // Free slots are written too, as status 0 with ids 255, so the number of records is fixed and
    // no count has to precede them. The field order is part of the message layout.
    for (const MpPlayerDetails& player : m_players) {
        writer.WriteU8(player.status);
        writer.WriteU8(static_cast<std::uint8_t>(player.device));
        writer.WriteU8(static_cast<std::uint8_t>(player.playerId));
        writer.WriteBytes(player.params, sizeof player.params);
        writer.WriteBytes(player.name, mp::kNameSize);
    }
}

void MpManager::MP_ServerSendStartLoading(int device) {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_STARTLOADING));
    writer.WriteU8(mp::MP_MESSAGE_STARTLOADING);
    writer.WriteU8(0);
    // Tells the receiver which of the following records is its own; a device without a player gets
    // 255.
    writer.WriteU8(static_cast<std::uint8_t>(MP_GetPlayerIndexForDevice(device)));
    WritePlayerRecords(writer);
    Send(writer, device, true, false, "MP_ServerSendStartLoading: startLoading memory overflow\n",
         "MP_ServerSendStartLoading: startLoading message failed\n");
}

void MpManager::MP_SendPlayersDetailsTo(int device) {
    Log(1, "MpManager: MP_SendPlayersDetailsTo %d\n", device);
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_PLAYERSDETAILS));
    writer.WriteU8(mp::MP_MESSAGE_PLAYERSDETAILS);
    writer.WriteU8(static_cast<std::uint8_t>(MP_GetPlayerIndexForDevice(device)));
    WritePlayerRecords(writer);
    Send(writer, device, true, false, "MP_SendPlayersDetailsTo: playersDetails memory overflow\n",
         "MP_SendPlayersDetailsTo: playersDetails message failed\n");
}

void MpManager::MP_ClientSendFinishedLoading() {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_FINISHEDLOADING));
    writer.WriteU8(mp::MP_MESSAGE_FINISHEDLOADING);
    Send(writer, 0, true, false, "MP_ClientSendFinishedLoading: finishLoad memory overflow\n",
         "MP_ClientSendFinishedLoading: finishLoad message failed\n");
}

void MpManager::MP_SendReqClock(int sampleIdx, int device) {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_REQCLOCK));
    writer.WriteU8(mp::MP_MESSAGE_REQCLOCK);
    writer.WriteU8(static_cast<std::uint8_t>(sampleIdx));
    Send(writer, device, false, false, "MP_SendReqClock: reqClock memory overflow\n",
         "MP_SendReqClock: reqClock message failed\n");
}

// The sample index goes back with the time so that the reading can be matched to its request. The
// cast keeps the bits of a negative time: -1 travels as 0xFFFFFFFF.
void MpManager::MP_SendClock(int sampleIdx, std::int32_t time) {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_CLOCK));
    writer.WriteU8(mp::MP_MESSAGE_CLOCK);
    writer.WriteU8(static_cast<std::uint8_t>(sampleIdx));
    writer.WriteU32(static_cast<std::uint32_t>(time));
    Send(writer, 0, false, false, "MP_SendClock: sendClock memory overflow\n",
         "MP_SendClock: sendClock message failed\n");
}

void MpManager::MP_SendPlayerQuit(int playerId) {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_PLAYER_QUIT));
    writer.WriteU8(mp::MP_MESSAGE_PLAYER_QUIT);
    writer.WriteU8(static_cast<std::uint8_t>(playerId));
    // Two bytes always fit: no overflow to tell.
    if (Send(writer, mp::kAllDevices, true, false, "", "Comms: Send player quit message failed\n", 2))
        Log(1, "Comms: Sent player quit message for player %d\n", playerId);
}

// Goes to every device and names the player in the body, while SendKickTo addresses one device and
// needs nothing beyond the type.
void MpManager::MP_SendKickPlayer(int playerId, int arg) {
    Log(1, "MpManager: MP_SendKickPlayer %d\n", playerId);
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_KICKPLAYER));
    writer.WriteU8(mp::MP_MESSAGE_KICKPLAYER);
    writer.WriteU8(static_cast<std::uint8_t>(playerId));
    writer.WriteU8(static_cast<std::uint8_t>(arg));
    Send(writer, mp::kAllDevices, true, false, "msgKickPlayer: msgKickPlayer memory overflow\n",
         "msgKickPlayer: msgKickPlayer message failed\n");
}

void MpManager::SendKickTo(int device) {
    Log(1, "MpManager: SendKickTo %d\n", device);
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_KICK));
    writer.WriteU8(mp::MP_MESSAGE_KICK);
    Send(writer, device, true, false, "SendKickTo: msgKick memory overflow\n", "SendKickTo: msgKick message failed\n");
}

void MpManager::MP_ServerSendPings(int device) {
    if (!m_pComms) return;
    // The count stands before the pairs in the message, so the devices are counted in a pass of
    // their own. With devices 0 and 3 connected the body is type, 2, 0, ping of 0, 3, ping of 3.
    int count = 0;
    for (int i = 0; i < mp::kMaxDevices; ++i)
        if (m_pComms->IsDeviceConnected(i)) ++count;
    // Every connected device is listed; past ten pairs the body is full, the
    // overflow is told and the message goes out as far as it was written.
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_PLAYERSPINGS));
    writer.WriteU8(mp::MP_MESSAGE_PLAYERSPINGS);
    writer.WriteU8(static_cast<std::uint8_t>(count));
    for (int i = 0; i < mp::kMaxDevices; ++i) {
        if (!m_pComms->IsDeviceConnected(i)) continue;
        const int ping = m_pComms->m_lastRtt[i];
        writer.WriteU8(static_cast<std::uint8_t>(i));
        writer.WriteU8(static_cast<std::uint8_t>(ping));
        // The server's own player table takes the same value here, whether or not the message is
        // queued afterwards.
        MP_SetPlayerPingForDevice(i, ping);
    }
    Send(writer, device, false, false, "MP_ServerSendPings: playersPings memory overflow\n",
         "MP_ServerSendPings: playersPings message failed\n");
}

bool MpManager::MP_SendSuccessToLobby() {
    // Having no lobby to report to counts as success, so a game without a lobby address is not
    // treated as failed.
    if (!m_pComms || !m_pComms->m_lobbyAddress) return true;
    MpMessageReader packet(mp::kMaxGameMessageSize);
    // A missing port text gives 0, and so does text that does not begin with a number.
    const int port = m_pComms->m_serverPort ? std::atoi(m_pComms->m_serverPort) : 0;
    WriteLobbySuccessReport(packet, static_cast<std::uint16_t>(port), m_lobbyId);
    packet.Finish();
    Log(1, "sent port: %d, lobyId %d\n", port & 0xFFFF, m_lobbyId);
    // Unlike Send, which lets a cut message go out, an overflow here stops the report.
    if (packet.HasOverflow()) {
        Log(2, "MP_SendSuccessToLobby packet ERROR!!!\n");
        return false;
    }
    if (!m_pComms->SendDataToLobby(packet.GetBuffer(), packet.GetSize())) return false;
    Log(1, "MP_SendSuccessToLobby message sent!\n");
    return true;
}
