#pragma once
// The object behind every multiplayer game: it owns the session's transport,
// keeps the table of up to 10 players with their devices, names and game
// options, sends the messages that concern the whole game and runs the clock
// synchronisation and the synchronised race start. The race manager derives
// from it; one instance exists for the whole run (GetInstance).
#include <cstdint>

#include "Network/MpProtocol.h"

class Comms;
class MpMessageBuffer;
class MpMessageReader;
class MpMessageWriter;

#pragma pack(push, 1)
struct MpPlayerDetails {
    std::uint8_t status;  // 0 free, 1 active, 2 disconnected, 3 marked for disconnection
    char name[mp::kNameSize + 1];
    std::int8_t device;    // -1 when free
    std::int8_t playerId;  // -1 when free
    std::uint8_t params[6];
    std::uint8_t ping;
    std::uint8_t connectionStatus;
};
#pragma pack(pop)

struct MpNotice {
    char name[mp::kNameSize + 1];
    std::int32_t id;  // -1: free
    std::int32_t timeLeft;
};

// Player record on the wire (messages 5 and 18): status, device, player id,
// params (6), name (20).
constexpr int kPlayerRecordSize = 29;

// The 16-byte report with which an online game server tells the lobby server
// that it is up, composed from the reader-kind buffer's position 0.
void WriteLobbySuccessReport(MpMessageBuffer& out, std::uint16_t gamePort, std::int32_t lobbyId);

class MpManager {
public:
    static constexpr int kClockSamples = 50;
    static constexpr int kClockRequestGapMs = 66;
    static constexpr int kLateReplyCalls = 20;
    static constexpr int kReadyTimeoutMs = 200000;
    static constexpr int kStartDelayMs = 2000;

    MpManager();
    virtual ~MpManager();
    MpManager(const MpManager&) = delete;
    MpManager& operator=(const MpManager&) = delete;
    static MpManager* GetInstance();

    // ---- virtual operations ------------------------------------------------------
    virtual void OnClientsSynchronized() {}
    virtual void OnStartGo() {}
    virtual void Reset();
    virtual void FillServerInfo();
    virtual void SetServerInfo(int a, int b);
    virtual void MP_ServerSendStartGame(int device) { (void)device; }
    virtual void MP_HandleIncomingMessages();
    virtual void OnPlayerDisconnectedWhileLoading(int playerId);
    virtual void RemovePlayer(int device, int idle);
    virtual void MP_ServerSendStartLoading(int device);
    virtual void MP_ClientSendFinishedLoading();
    // Whether the transport's pings are switched off; they never are.
    virtual bool MP_ArePingsDisabled() { return false; }

    // ---- queries -------------------------------------------------------------------
    bool IsMultiplayer() const { return m_pComms != nullptr; }
    bool IsServer() const;
    Comms* GetComms() const { return m_pComms; }
    bool IsLocalConnection() const;
    const std::uint8_t* MP_GetPlayerParamForPlayer(int playerId);
    const char* MP_GetPlayerNameForPlayer(int playerId);
    const char* MP_GetPlayerNameForDevice(int device);
    int MP_GetDeviceIndexForPlayer(int playerId);
    int MP_GetPlayerIndexForDevice(int device);

    // ---- player table ----------------------------------------------------------------
    bool MP_AddPlayerDetails(const char* name, int device, int playerId, const std::uint8_t* params);
    void MP_SetPlayerPingForDevice(int device, int ping);
    void MP_SetPlayerConnectionStatus(int playerId, int status);
    void MP_MarkPlayerDisconnected(int playerId);
    void MP_MarkPlayerForLaterDisconnect(int playerId);
    void MP_ClearPlayer(int playerId);
    void MP_ClearPlayers();
    void MP_AddNotice(const char* name, int id);
    void MP_ClearNotice(int index);
    void MP_ClearNotices();
    void MP_ResetSync();
    void MP_ResetRaceCounters();

    // ---- starting and ending ------------------------------------------------------------
    const char* MP_CreateComms();
    bool MP_StartClientWiFi(bool local);
    bool MP_StartServerWiFi(bool local);
    bool MP_StartClientBT();
    bool MP_StartServerBT();
    void MP_StartDiscoveryBT();
    void MP_SendQuit();
    void MP_QuitGame();
    void MP_Disconnect();

    // ---- senders ------------------------------------------------------------------------
    void MP_SendReqClock(int sampleIdx, int device);
    void MP_SendClock(int sampleIdx, std::int32_t time);
    void MP_SendPlayerQuit(int playerId);
    void MP_SendKickPlayer(int playerId, int arg);
    void SendKickTo(int device);
    void MP_SendPlayersDetailsTo(int device);
    void MP_ServerSendPings(int device);
    bool MP_SendSuccessToLobby();

    // ---- clock synchronisation and start -----------------------------------------------
    bool MP_SyncStart();
    void MP_ClientReadyToStart(int device);
    bool MP_AreAllClientsReady() const;
    // The synchronised clock: GetTimeMs() - m_syncBaseTime.
    std::int32_t GetSharedTime() const;

    // ---- fields -------------------------------------------------------------------------
    std::int32_t m_syncBaseTime = 0;
    MpNotice m_notices[32] = {};
    MpPlayerDetails m_players[mp::kMaxPlayers] = {};
    std::int32_t m_nPlayerIdx = 0;
    std::int32_t m_nPlayerLimit = 0;
    Comms* m_pComms = nullptr;
    // The multiplayer screens' mode bytes.
    bool m_bLocalMode = true;
    bool m_bWifiMode = false;
    bool m_bBluetoothMode = false;
    bool m_bOnlineMode = false;
    bool m_bReturnToLobby = false;
    bool m_clientReady[mp::kMaxDevices] = {};
    std::int32_t m_syncState = 0;
    std::int32_t m_lastSyncProgressTime = 0;
    // When the race's loading passes straight to the start without the
    // start synchronisation.
    bool m_skipStartSync = false;
    // The local time the start synchronisation began, and how long the
    // race took from then to its go (stored by the race loading).
    std::int32_t m_syncStartTime = 0;
    std::int32_t m_loadDuration = 0;
    std::int32_t m_startTime = 0;
    std::int32_t m_lastStartSendTime = 0;
    std::int32_t m_clockRtt[mp::kMaxDevices][kClockSamples] = {};
    std::int32_t m_clockOffset[mp::kMaxDevices][kClockSamples] = {};
    std::int32_t m_clockSampleIdx[mp::kMaxDevices] = {};
    // The samples whose request went out and has had no answer yet.
    bool m_clockAwaited[mp::kMaxDevices][kClockSamples] = {};
    std::int32_t m_clockLastRequestTime[mp::kMaxDevices] = {};
    std::int32_t m_lobbyId = -1;
    std::int32_t m_nConnectedPlayersAtStart = 2;
    // Per-player bookkeeping of the race manager.
    std::int32_t m_playerRaceCounters[mp::kMaxPlayers] = {};
    std::int32_t m_playerRaceFlags[mp::kMaxPlayers] = {};
    std::int32_t m_raceCounters[5] = {};
    // The race settings: option, race type, racer count, player count, car
    // class, local-race flag.
    std::uint8_t m_raceSettings[6] = {};
    // Counts the lobby-details messages since the last reset.
    std::int32_t m_lobbyDetailsCounter = 0;
    // Why the session ended: 0 lost, 1 the server left, 2 all clients left.
    std::int32_t m_quitFlag = 0;
    // The race manager's per-frame command buffers (may be null).
    std::uint8_t m_unreliableCmdStorage[mp::kMaxPacketSize] = {};
    MpMessageWriter* m_unreliableCmd = nullptr;
    std::uint8_t m_reliableCmdStorage[mp::kMaxPacketSize] = {};
    MpMessageWriter* m_reliableCmd = nullptr;

protected:
    // Logs through the transport's leveled logger (nothing without one).
    void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    // Sends a composed writer; an overflow is logged and what was written
    // still goes out. False (and the failure logged at `failureLevel`) when
    // the transport refused it.
    bool Send(MpMessageWriter& writer, int device, bool reliable, bool allowKnown, const char* overflowText,
              const char* failureText, int failureLevel = 3);
    // Acts on one game-wide message whose type byte has been read; other
    // types are ignored.
    void MP_HandleBaseMessage(int type, MpMessageReader& reader, int device);
    // Clock reply of device `device` for sample k with client time c.
    void OnClockReply(int device, int sampleIdx, std::uint32_t clientTime);
    // No request of the device's clock samples waits for its answer any more.
    void ForgetClockRequests(int device);
    void WritePlayerRecords(MpMessageWriter& writer) const;
    static bool ValidDevice(int device) { return device >= 0 && device < mp::kMaxDevices; }
    static bool ValidPlayer(int playerId) { return playerId >= 0 && playerId < mp::kMaxPlayers; }
};
