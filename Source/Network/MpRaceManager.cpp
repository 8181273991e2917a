// The race manager: construction and reset, the frame cycle, the queued
// messages and their sending, the server's lobby and loading messages, and
// the client's start of loading.
#include "Network/MpRaceManager.h"

#include <cmath>
#include <cstring>

#include "Network/Comms.h"
#include "Network/MpMessageBuffer.h"
#include "application/Game.h"
#include "application/GameUtils.h"
#include "cars/RaceCar.h"
#include "data/TrackList.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "world/MenuGarageScene.h"
#include "world/TrackScene.h"

namespace {

constexpr float kTwoPi = 6.2831853f;

// Null in the menus and while there is no game or scene. The static_cast is valid only because
// IsTrackScene is asked first.
TrackScene* CurrentTrackScene() {
    Game* game = Game::GetInstance();
    GameScene* scene = game ? game->GetScene() : nullptr;
    return scene && scene->IsTrackScene() ? static_cast<TrackScene*>(scene) : nullptr;
}

// The first car of the current scene: the race's first racer, or the
// garage's shown car in the menus.
RaceCar* FirstSceneCar(Game* game) {
    GameScene* scene = game ? game->GetScene() : nullptr;
    if (!scene) return nullptr;
    if (scene->IsTrackScene()) return scene->GetCar(0);
    auto* garage = dynamic_cast<MenuGarageScene*>(scene);
    return garage ? garage->GetCurrentCar() : nullptr;
}

// The five bytes that describe the player's car of `model` to the others:
// its profile entry's byte 4, then bytes 0 to 3; zero without a profile.
void ProfileCarBytes(Game* game, int model, std::uint8_t out[5]) {
    // Zeroing first means that every early return still leaves five defined bytes. A negative
    // model, which FillServerInfo passes when no car is shown, ends here as zeros.
    std::memset(out, 0, 5);
    SaveManager* saves = game ? game->GetSaveManager() : nullptr;
    if (!saves || model < 0 || model >= PlayerProfile::kCarCount) return;
    const std::uint8_t* entry = saves->GetProfile().carUpgrades[model];
    out[0] = entry[4];
    for (int i = 0; i < 4; ++i) out[1 + i] = entry[i];
}

} // namespace

// The dynamic_cast yields null both when no manager exists and when the instance is of another
// type, so callers have one case to test.
MpRaceManager* GetRaceManager() { return dynamic_cast<MpRaceManager*>(MpManager::GetInstance()); }

void CarHistory::Clear() {
    for (int i = 0; i < kEntries; ++i) {
        position[i] = zorvex::core::vector3df();
        respawn[i] = 0;
        time[i] = 0;
    }
}

MpRaceManager::MpRaceManager() {
    for (int car = 0; car < kMaxCars; ++car) {
        receivedStates[car].Clear();
        displayedPositions[car].Clear();
    }
}

MpRaceManager::~MpRaceManager() = default;

// Outside a track scene this gives null and GetRaceCarCount gives 0, so loops over the race's cars
// simply do nothing there.
RaceCar* MpRaceManager::GetRaceCar(int index) const {
    TrackScene* scene = CurrentTrackScene();
    return scene ? scene->GetCar(index) : nullptr;
}

int MpRaceManager::GetRaceCarCount() const {
    TrackScene* scene = CurrentTrackScene();
    return scene ? scene->GetRacerCount() : 0;
}

int MpRaceManager::DropOutPlace(const RaceCar& car) const {
    // As TrackScene::GetDropOutPlace, over the race's cars.
    int place = GetRaceCarCount();
    // Each other car already out takes one place from the end: with six cars and two others out,
    // the result is 4. The car itself is skipped, so the answer is the same before and after its
    // own flag is set.
    for (int i = 0; i < GetRaceCarCount(); ++i)
        if (RaceCar* other = GetRaceCar(i); other && other != &car && other->HasDroppedOut()) --place;
    return place;
}

int MpRaceManager::GameRaceType() const {
    Game* game = Game::GetInstance();
    return game ? game->GetRaceType() : 0;
}

// ---- virtual operations -----------------------------------------------------------------------

void MpRaceManager::OnStartGo() {
    raceStarted = true;
    resultPending = false;
    prevFrameTime = GetSharedTime();
}

void MpRaceManager::Reset() {
    MpManager::Reset();
    raceStarted = false;
    lastCarStateTime = 0;
    lastRabbitScoreTime = 0;
    raceStartTime = 0;
    frameTime = 0;
    prevFrameTime = 0;
    // Clearing a history sets its time stamps to 0, the mark of an unfilled entry, so positions
    // from the previous race cannot pass for received ones.
    for (int car = 0; car < kMaxCars; ++car) {
        receivedStates[car].Clear();
        displayedPositions[car].Clear();
        m_newData[car] = false;
    }
    m_lobbyDetailsCounter = 0;
    m_quitFlag = 0;
    m_startTime = 0;
    m_lastStartSendTime = 0;
    m_startSent = false;
}

// Touches only the track, race type and front end bytes of the device info; the player, car and
// ready bytes keep their values.
void MpRaceManager::SetServerInfo(int track, int raceType, int value) {
    if (!m_pComms) return;
    m_pComms->m_deviceInfo[0] = static_cast<std::uint8_t>(track);
    m_pComms->m_deviceInfo[1] = static_cast<std::uint8_t>(raceType);
    m_pComms->m_deviceInfo[4] = static_cast<std::uint8_t>(value);
}

void MpRaceManager::FillServerInfo() {
    if (!m_pComms) return;
    Game* game = Game::GetInstance();
    std::uint8_t* info = m_pComms->m_deviceInfo;
    info[0] = static_cast<std::uint8_t>(game ? game->GetSelectedTrack() : 0);
    info[1] = static_cast<std::uint8_t>(game ? game->GetRaceType() : 0);
    // The local machine is added only on a local connection; otherwise the connected devices alone
    // make up the count. SetLocalPlayerDetails and MP_ServerSendStartLoading count the same way.
    info[2] = static_cast<std::uint8_t>(m_pComms->CountConnectedDevices() + (IsLocalConnection() ? 1 : 0));
    info[3] = static_cast<std::uint8_t>(m_nPlayerLimit);
    info[4] = 0;
    info[5] = static_cast<std::uint8_t>(game ? game->GetSelectedCar(0) : 0);
    RaceCar* first = FirstSceneCar(game);
    // Bytes 6 to 10 hold the five profile bytes, between the car in byte 5 and the ready flag in
    // byte 11. Lobby messages copy bytes 5 to 11 as one 7-byte block, so this order is part of the
    // wire format.
    ProfileCarBytes(game, first ? first->GetCarIndex() : -1, info + 6);
    // The server counts as ready from the start, while a client begins as not ready until
    // SetLocalPlayerDetails says otherwise.
    info[11] = IsServer() ? 1 : 0;
}

// `ready` must be 0 or 1, since IsDeviceDetails rejects a message with a larger ready byte. A
// non-null `profileBytes` must point to at least five bytes; null keeps the ones already stored.
void MpRaceManager::SetLocalPlayerDetails(int car, const std::uint8_t* profileBytes, int ready) {
    if (!m_pComms) return;
    std::uint8_t* info = m_pComms->m_deviceInfo;
    info[2] = static_cast<std::uint8_t>(m_pComms->CountConnectedDevices() + (IsLocalConnection() ? 1 : 0));
    info[5] = static_cast<std::uint8_t>(car);
    if (profileBytes) std::memcpy(info + 6, profileBytes, 5);
    info[11] = static_cast<std::uint8_t>(ready);
}

// ---- the frame cycle --------------------------------------------------------------------------

void MpRaceManager::EnsureCommandBuffers() {
    // One missing writer is enough to rebuild both, which also drops whatever the other had
    // queued.
    if (!m_unreliableCmd || !m_reliableCmd) ResetCommandBuffers();
}

void MpRaceManager::ResetCommandBuffers() {
    // The writers are replaced, so a reference obtained from Command must not be kept across this
    // call. The storage they write to belongs to the manager and stays. Deleting a null pointer
    // does nothing, which covers the first call.
    delete m_unreliableCmd;
    delete m_reliableCmd;
    std::memset(m_unreliableCmdStorage, 0, sizeof m_unreliableCmdStorage);
    std::memset(m_reliableCmdStorage, 0, sizeof m_reliableCmdStorage);
    m_unreliableCmd = new MpMessageWriter(m_unreliableCmdStorage, mp::kMaxPacketSize);
    m_reliableCmd = new MpMessageWriter(m_reliableCmdStorage, mp::kMaxPacketSize);
}

void MpRaceManager::MP_BeginFrame() {
    // The buffers are renewed before messages are handled, so anything a handler queues lands in
    // this frame's buffers; the other order would wipe it.
    ResetCommandBuffers();
    MP_HandleIncomingMessages();
}

MpMessageWriter& MpRaceManager::Command(bool reliable) {
    EnsureCommandBuffers();
    // Each field goes in when it fits: in a full buffer the message being
    // written ends cut short (its receiver stops there) and the frame's later
    // messages take no more bytes; the overflow flag records it.
    return reliable ? *m_reliableCmd : *m_unreliableCmd;
}

void MpRaceManager::MP_SendAllData() {
    EnsureCommandBuffers();
    // Both writers are finished before their sizes are read. An overflow is only logged: what did
    // fit is still sent.
    m_unreliableCmd->Finish();
    m_reliableCmd->Finish();
    if (m_unreliableCmd->HasOverflow()) Log(3, "MP_SendAllData: m_unreliableCmd memory overflow\n");
    if (m_reliableCmd->HasOverflow()) Log(3, "MP_SendAllData: m_reliableCmd memory overflow\n");
    if (m_pComms) {
        const int unreliable = m_unreliableCmd->GetSize();
        // A size of 13 or less means that nothing follows the packet header, so a frame without
        // queued messages sends no packet. The reliable buffer is tested the same way below.
        if (unreliable > mp::kHeaderSize &&
            m_pComms->PutMessageInQueue(m_unreliableCmdStorage, unreliable, mp::kAllDevices, false, false) < 0)
            Log(3, "MP_SendAllData: m_unreliableCmd message failed\n");
        const int reliable = m_reliableCmd->GetSize();
        if (reliable > mp::kHeaderSize) {
            Log(1, "MP_SendAllData: send reliable data size %d\n", reliable);
            if (m_pComms->PutMessageInQueue(m_reliableCmdStorage, reliable, mp::kAllDevices, true, false) < 0)
                Log(3, "MP_SendAllData: m_reliableCmd message failed\n");
        }
    }
}

// Lag work comes first, then the queueing, and sending comes last so that everything queued here
// leaves in the same call. The server measures and kicks the others; a client measures only its
// own lag.
void MpRaceManager::MP_UpdateRace() {
    EnsureCommandBuffers();
    const bool server = IsServer();
    if (server) {
        MP_UpdateConnectionQuality();
        MP_KickLaggingPlayers();
    } else {
        MP_MeasureOwnLag();
        MP_CheckLagDisconnect();
    }
    const int now = GetTimeMs();
    const int gap = IsLocalConnection() ? kCarStateGapLocalMs : kCarStateGapOnlineMs;
    // Limits car states to one round per 71 ms locally or 50 ms online, with the comparison
    // strict. Storing `now` rather than adding the gap means a long frame is not followed by a
    // burst. Events do not wait for this gap, because MP_SendAllData runs on every call.
    if (now - lastCarStateTime > gap) {
        lastCarStateTime = now;
        if (server) {
            // The server sends the state of every car, so clients learn of each other through it;
            // a client sends only its own. Ten states of 21 bytes take 210 of the buffer's 1024.
            for (int car = 0; car < GetRaceCarCount() && car < kMaxCars; ++car) MP_QueueCarState(car);
        } else if (m_nPlayerIdx >= 0 && m_nPlayerIdx < kMaxCars) {
            MP_QueueCarState(m_nPlayerIdx);
        }
    }
    if (server) {
        MP_QueueConnectionStatus();
        if (GameRaceType() == ERACETYPE_RABBIT) MP_ServerSendRabbitScore();
    }
    MP_SendAllData();
}

// ---- queued messages -------------------------------------------------------------------------

void MpRaceManager::MP_QueueCarState(int index) {
    RaceCar* car = GetRaceCar(index);
    if (!car || index < 0 || index >= kMaxCars) return;
    // Laps 0 and 1 both give stage 0. Only two bits are sent, so stage 4 would read as 0 again.
    const int stage = car->GetLap() > 0 ? car->GetLap() - 1 : 0;
    // The low 10 bits hold the car index, race position and stage; the bits above are single
    // flags. Car 3 in position 2 on lap 2 gives 0x003 + 0x020 + 0x100 = 0x123, and 0x523 if it has
    // crashed.
    std::uint32_t flags = static_cast<std::uint32_t>(index) & 0xF;
    flags |= (static_cast<std::uint32_t>(car->GetRacePosition()) & 0xF) << 4;
    flags |= (static_cast<std::uint32_t>(stage) & 0x3) << 8;
    if (car->IsCrashed()) flags |= 0x400;
    if (car->m_remoteFlag11) flags |= 0x800;
    if (car->m_nitroElapsed <= 6000 && car->GetNitroValue(false) >= 0) flags |= 0x1000;
    if (car->GetLightBits() & 0x6) flags |= 0x2000;
    if (car->HasFinished()) flags |= 0x4000;
    // For another player's car the server also passes on the stored remote drift flag; its own car
    // and a client's car rely on IsPlayerDrifting alone.
    const bool relayed = IsServer() && index != m_nPlayerIdx && car->m_remoteDrifting;
    if (car->IsPlayerDrifting() || relayed) flags |= 0x8000;

    const float heading = car->GetRotation().Y;
    // Scales a full turn to 0..1023. The cast goes through a signed integer because converting a
    // negative float straight to unsigned is undefined; the mask then wraps it. Half a turn gives
    // 511, and minus a quarter turn gives -255, which becomes 769.
    const auto headingBits = static_cast<std::uint32_t>(static_cast<std::int32_t>(heading * 1023.0f / kTwoPi)) & 0x3FF;
    const float steering = car->GetSteeringInput();
    // Maps steering from -1..1 to 0..63, so the centre, 31.5, is cut to 31. Input must stay within
    // that range: 1.1 would give 66, which the mask turns into 2, almost full lock the other way.
    const auto steerBits = static_cast<std::uint32_t>(static_cast<std::int32_t>((steering + 1.0f) * 63.0f / 2.0f)) & 0x3F;
    const zorvex::core::vector3df position = car->GetPosition();
    std::uint32_t x, y, z;
    // Copies the float's bits unchanged, so the position loses no precision; memcpy does this
    // without breaking the aliasing rules.
    std::memcpy(&x, &position.X, 4);
    std::memcpy(&y, &position.Y, 4);
    std::memcpy(&z, &position.Z, 4);
    MpMessageWriter& out = Command(false);
    out.WriteU8(mp::MP_MESSAGE_CARSTATE);
    // The stamp is the shared clock of the current frame, not the local time used for the send
    // gap, so other machines can compare it with their own shared clock.
    out.WriteU32(static_cast<std::uint32_t>(frameTime));
    out.WriteU16(flags);
    // Heading takes the low 10 bits and steering the upper 6: half a turn with centred steering
    // gives 511 + 31 * 1024 = 0x7DFF.
    out.WriteU16(headingBits | steerBits << 10);
    out.WriteU32LE(x);
    out.WriteU32LE(y);
    out.WriteU32LE(z);
}

// Uses the reliable buffer because the event is queued once; a lost car state, by contrast, is
// replaced by the next one.
void MpRaceManager::MP_QueueRaceEvent(int car) {
    MpMessageWriter& out = Command(true);
    out.WriteU8(mp::MP_MESSAGE_RABBIT);
    out.WriteU8(static_cast<std::uint32_t>(car));
}

// The 7 bytes are type, car, four bytes of time and status, as the size table has for type 26. Car
// and status are cut to one byte each.
void MpRaceManager::MP_QueuePlayerFinished(int car, int timeMs, int status) {
    MpMessageWriter& out = Command(true);
    out.WriteU8(mp::MP_MESSAGE_CARFINISHED);
    out.WriteU8(static_cast<std::uint32_t>(car));
    out.WriteU32(static_cast<std::uint32_t>(timeMs));
    out.WriteU8(static_cast<std::uint32_t>(status));
}

void MpRaceManager::MP_QueueOutOfRace(int car) {
    MpMessageWriter& out = Command(true);
    out.WriteU8(mp::MP_MESSAGE_OUTOFRACE);
    out.WriteU8(static_cast<std::uint32_t>(car));
}

void MpRaceManager::MP_QueueSwitchSpline(int car, int spline) {
    MpMessageWriter& out = Command(true);
    out.WriteU8(mp::MP_MESSAGE_SWITCHSPLINE);
    out.WriteU8(static_cast<std::uint32_t>(car));
    out.WriteU8(static_cast<std::uint32_t>(spline));
}

// Unlike the other events here, this one goes into the unreliable buffer beside the car states.
// Its time stamp is the caller's, not frameTime.
void MpRaceManager::MP_QueueObjectEvent(int id, int parameter, int timeMs) {
    MpMessageWriter& out = Command(false);
    out.WriteU8(mp::MP_MESSAGE_OBJECTEVENT);
    out.WriteU32(static_cast<std::uint32_t>(timeMs));
    out.WriteU32(static_cast<std::uint32_t>(id));
    out.WriteU8(static_cast<std::uint32_t>(parameter));
}

void MpRaceManager::MP_QueueConnectionStatus() {
    for (const MpPlayerDetails& player : m_players) {
        // The id is checked before it is used as an index into the stored states. Only records
        // with status 1 are reported, a stricter test than the nonzero one in MP_IsPlayerActive.
        if (player.status != 1 || !ValidPlayer(player.playerId)) continue;
        // Holds the status last queued for this player. Being a reference, it is updated in place
        // below, so a status is queued when it changes and not on every frame.
        std::int32_t& last = m_playerRaceFlags[player.playerId];
        if (player.connectionStatus == last) continue;
        MpMessageWriter& out = Command(true);
        out.WriteU8(mp::MP_MESSAGE_CONNSTATUS);
        // Packs the id into the low four bits and the status into the high four: player 3 with
        // status 2 gives 0x23.
        out.WriteU8((static_cast<std::uint32_t>(player.playerId) & 0xF) | (player.connectionStatus & 0xFu) << 4);
        last = player.connectionStatus;
        Log(1, "Conn status changed for car %d to status %d\n", player.playerId, player.connectionStatus);
    }
}

// Builds a packet of its own instead of using Command, so it does not wait for MP_SendAllData and
// cannot be cut short by a full command buffer.
void MpRaceManager::MP_SendPlayerFinished(int playerId, int status) {
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_PLAYERFINISHED));
    writer.WriteU8(mp::MP_MESSAGE_PLAYERFINISHED);
    writer.WriteU8(static_cast<std::uint32_t>(playerId));
    writer.WriteU8(static_cast<std::uint32_t>(status));
    if (Send(writer, mp::kAllDevices, true, false, "MP_SendPlayerFinished: playerFinished memory overflow\n",
             "Comms: Send player playerFinished message failed\n", 2))
        Log(1, "Comms: Sent player playerFinished message for player %d\n", playerId);
}

// ---- players ------------------------------------------------------------------------------------

bool MpRaceManager::MP_IsPlayerActive(int playerId) const {
    // The status is tested as well as the id because a record's id means something only while the
    // record is in use.
    for (const MpPlayerDetails& player : m_players)
        if (player.status != 0 && player.playerId == playerId) return true;
    return false;
}

// ---- game room and loading ---------------------------------------------------------------------

void MpRaceManager::MP_ServerSendLocalLobbyDetails() {
    if (!m_pComms) return;
    // Counted up before writing, so the first message after a Reset carries 1 and each later one a
    // higher number.
    ++m_lobbyDetailsCounter;
    const std::uint8_t* info = m_pComms->m_deviceInfo;
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_LOBBYDETAILS));
    writer.WriteU8(mp::MP_MESSAGE_LOBBYDETAILS);
    writer.WriteU32(static_cast<std::uint32_t>(m_lobbyDetailsCounter));
    writer.WriteU8(info[0]);
    writer.WriteU8(info[3]);
    char name[mp::kNameSize] = {};
    // strncpy fills a short name up with zeros, but a name of 20 or more characters leaves no
    // terminator. The field is therefore read by its fixed length, not as a string.
    std::strncpy(name, m_pComms->GetLocalDeviceName(), mp::kNameSize);
    writer.WriteBytes(name, mp::kNameSize);
    writer.WriteBytes(info + 5, 7);
    // The count includes the server, whose name and details stand just before it: with two
    // connected devices it is 3 and two records follow. The fixed part takes 35 bytes and each
    // record 27, so the 350 bytes of this type have room for 11 records.
    writer.WriteU8(static_cast<std::uint32_t>(m_pComms->CountConnectedDevices() + 1));
    for (int device = 0; device < mp::kMaxDevices; ++device) {
        if (!m_pComms->IsDeviceConnected(device) || !m_pComms->m_devices[device]) continue;
        const DeviceRecord* record = m_pComms->m_devices[device];
        writer.WriteBytes(record->name, mp::kNameSize);
        writer.WriteBytes(record->info + 5, 7);
    }
    Send(writer, mp::kAllDevices, true, false, "MP_ServerSendLocalLobbyDetails: lobbyNames memory overflow\n",
         "MP_ServerSendLocalLobbyDetails: lobbyNames message failed\n");
}

// `details` must point to at least 7 bytes in the order of device info bytes 5 to 11: car, five
// profile bytes, ready.
void MpRaceManager::MP_SendLobbyNames(const std::uint8_t* details) {
    if (!m_pComms || !details) return;
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_LOBBYNAMES));
    writer.WriteU8(mp::MP_MESSAGE_LOBBYNAMES);
    char name[mp::kNameSize] = {};
    std::strncpy(name, m_pComms->GetLocalDeviceName(), mp::kNameSize);
    writer.WriteBytes(name, mp::kNameSize);
    writer.WriteBytes(details, 7);
    Send(writer, mp::kAllDevices, true, false, "MP_ServerSendLocalLobbyDetails: lobbyNames memory overflow\n",
         "MP_ServerSendLocalLobbyDetails: lobbyNames message failed\n");
}

void MpRaceManager::MP_ServerSendStartLoading(int device) {
    if (!m_pComms) return;
    int players = m_pComms->CountConnectedDevices() + (IsLocalConnection() ? 1 : 0);
    if (players > mp::kMaxPlayers) players = mp::kMaxPlayers;
    // Stored before the settings are written below, because the receiver takes the number of
    // player records from this byte. The cap matters too: OnStartLoading refuses a count above 10.
    m_raceSettings[kSettingPlayers] = static_cast<std::uint8_t>(players);
    MpMessageWriter writer(mp::kHeaderSize + mp::MessageSize(mp::MP_MESSAGE_STARTLOADING));
    writer.WriteU8(mp::MP_MESSAGE_STARTLOADING);
    // This byte tells the receiver which player it is, so the message differs from device to
    // device.
    writer.WriteU8(static_cast<std::uint8_t>(MP_GetPlayerIndexForDevice(device)));
    writer.WriteU32(g_randomSeed2);
    writer.WriteBytes(m_raceSettings, sizeof m_raceSettings);
    for (int slot = 0; slot < players; ++slot) {
        const MpPlayerDetails& player = m_players[slot];
        writer.WriteU8(player.status);
        writer.WriteU8(static_cast<std::uint8_t>(player.device));
        writer.WriteU8(static_cast<std::uint8_t>(player.playerId));
        writer.WriteBytes(player.params, sizeof player.params);
        writer.WriteBytes(player.name, mp::kNameSize);
    }
    Send(writer, device, true, false, "MP_ServerSendStartLoading: startLoading memory overflow\n",
         "MP_ServerSendStartLoading: startLoading message failed\n");
}

// Everything is read into locals and checked before the first member changes, so a refused message
// leaves the session as it was. New checks belong above the assignment of m_state. The read order
// must mirror MP_ServerSendStartLoading.
bool MpRaceManager::OnStartLoading(MpMessageReader& reader) {
    if (!m_pComms) return false;
    const int playerId = reader.ReadU8();
    const std::uint32_t seed = reader.ReadU32();
    std::uint8_t settings[6] = {};
    reader.ReadBytes(settings, sizeof settings);
    const int count = settings[kSettingPlayers];
    // Must come before the loop, since `count` bounds the writes into `records`, which has room
    // for ten.
    if (reader.HasOverflow() || !ValidPlayer(playerId) || count == 0 || count > mp::kMaxPlayers) return false;
    MpPlayerDetails records[mp::kMaxPlayers];
    for (int slot = 0; slot < count; ++slot) {
        MpPlayerDetails& record = records[slot];
        record = MpPlayerDetails{};
        record.status = reader.ReadU8();
        // The signed cast restores the -1 of an unassigned device or player, which travels as
        // 0xFF.
        record.device = static_cast<std::int8_t>(reader.ReadU8());
        record.playerId = static_cast<std::int8_t>(reader.ReadU8());
        reader.ReadBytes(record.params, sizeof record.params);
        reader.ReadBytes(record.name, mp::kNameSize);
        // Ping and connection status are not part of the message, so they get starting values
        // here.
        record.ping = 0xFF;
        record.connectionStatus = 1;
        // Free records are exempt from the range check because their ids are overwritten with -1
        // further down.
        if (record.status != 0 && (!ValidDevice(record.device) || !ValidPlayer(record.playerId))) return false;
    }
    if (reader.HasOverflow()) return false;
    // Device 0 is the server as a client sees it. The track comes from its device info, not from
    // this message, so that info must have arrived first; without it, loading is refused.
    const DeviceRecord* server = m_pComms->m_devices[0];
    if (!server || server->info[0] >= TrackList::kTrackCount) return false;

    m_pComms->m_state = Comms::kInGame;
    m_nPlayerIdx = playerId;
    Log(1, "MpManager: HandleincomingMessages I am player %d\n", playerId);
    g_randomSeed2 = seed;
    std::memcpy(m_raceSettings, settings, sizeof settings);
    Game* game = Game::GetInstance();
    for (int slot = 0; slot < count; ++slot) {
        MpPlayerDetails& player = m_players[slot];
        if (records[slot].status == 0) {
            // A free record stays free, whatever its bytes said.
            player = MpPlayerDetails{};
            player.device = -1;
            player.playerId = -1;
            std::memset(player.params, 0xFF, sizeof player.params);
            player.ping = 0xFF;
            player.connectionStatus = 1;
            continue;
        }
        player = records[slot];
        // The name on the wire may fill all 20 bytes without a zero, so the extra byte of the
        // array ends it.
        player.name[mp::kNameSize] = '\0';
        if (game) game->SetRaceSetupValue(player.playerId, player.params[0]);
    }
    m_nPlayerLimit = server->info[3];
    SetLocalRaceFlag(settings[kSettingLocalRace] != 0);
    if (game) {
        // Track and player limit come from the server's device info, but the race type and
        // local-race flag come from the settings in this message.
        game->SetSelectedTrack(server->info[0]);
        game->SetRaceType(settings[kSettingRaceType]);
    }
    return true;
}
