#pragma once
// The transport of one multiplayer session: one UDP socket, a table of up to
// 32 peer devices, numbered and acknowledged reliable packets with resending,
// pings and round-trip times, and a ring of received game messages. Sessions
// start as a Wi-Fi client or server (discovery by broadcast, joining) or as
// Bluetooth, which never sends on this platform. Everything runs on the main
// thread; the socket is polled, never waited on, except by a send, which waits
// up to 1 s for it to become writable.
//
// Strangers may flood the socket: its receive queue is made to hold a burst,
// datagrams larger than any packet of the game never enter it, each poll
// reads it empty (up to a bound that keeps a frame short), and what senders
// that are not connected devices send is handled only up to a bound per poll
// and per address (the rest is read and dropped), so the devices the session
// knows still get through.
#include <netinet/in.h>

#include <array>
#include <cstdint>
#include <deque>
#include <list>

#include "Network/MpProtocol.h"

class MpManager;

// One peer of the device table.
struct DeviceRecord {
    char name[mp::kNameSize + 1] = {};
    std::uint8_t info[mp::kDeviceInfoSize] = {};
    // IPv4 address; absent for Bluetooth entries.
    bool hasAddress = false;
    sockaddr_in address{};
    // Reliable packets are resent until acknowledged, so one may arrive
    // after others its sender sent later. A player's details (the game
    // room's message with its car and ready flag) are a whole state: those
    // of a packet numbered below the newest taken are older and would undo
    // it (a player's ready lost, which it never sends again). True, noting
    // the number, when the packet numbered `sequence` carries the newest.
    bool TakeDetailsFrom(std::uint32_t sequence);
    bool detailsTaken = false;
    std::uint32_t detailsSequence = 0;
};

// A reliable packet kept until acknowledged.
struct QueuedPacket {
    std::uint32_t sequence = 0;
    int timeSent = 0;
    int length = 0;
    int device = 0;
    std::uint8_t bytes[mp::kMaxPacketSize] = {};
    bool sent = false;
};

// Same family, port and address.
bool SameAddress(const sockaddr_in& a, const sockaddr_in& b);

class Comms {
public:
    enum State { kIdle = 0, kDiscovering = 1, kConnecting = 2, kInGame = 3 };
    enum ConnectionType { kNone = 0, kLocalWiFi = 1, kBluetooth = 2, kOnline = 3 };
    enum DeviceState { kFree = 0, kKnown = 1, kConnected = 2 };
    static constexpr int kAttempts = 15;
    static constexpr int kInitialRtt = 1000;
    static constexpr int kResendMarginMs = 132;
    static constexpr int kMaxUnacknowledged = 30;
    static constexpr int kQueueSlots = 256;
    static constexpr int kMaxReceivedSequences = 256;
    static constexpr int kPingIntervalMs = 3000;
    static constexpr int kIdleTimeoutMs = 40000;
    // The receive queue asked of the system (which may grant less).
    static constexpr int kReceiveQueueBytes = 4 << 20;
    // Datagrams read in one poll at most: a flood faster than the reading
    // cannot hold a frame.
    static constexpr int kMaxReadsPerPoll = 4096;
    // Datagrams from senders that are not connected devices (discoveries,
    // joins, strangers) handled in one poll, in all and from one address.
    static constexpr int kStrangerDatagramsPerPoll = 64;
    static constexpr int kStrangerDatagramsPerAddress = 4;
    // Once its first attempts are used, a joining client repeats its device
    // details this often until its server answers.
    static constexpr int kConnectRepeatMs = 250;

    explicit Comms(MpManager* owner);
    virtual ~Comms();
    Comms(const Comms&) = delete;
    Comms& operator=(const Comms&) = delete;

    // ---- device table --------------------------------------------------------
    bool IsDeviceConnected(int index) const;
    bool IsDeviceKnown(int index) const;
    void SetDeviceConnected(int index);
    int CountKnownDevices() const;
    int CountConnectedDevices() const;
    bool HasConnectedDevices() const { return CountConnectedDevices() > 0; }
    int FindFreeDeviceSlot() const;
    // Takes the record; -1 (record not taken) when the table is full.
    int AddDevice(DeviceRecord* record);
    int GetKnownDeviceSlot(int n) const;
    int FindDeviceByAddress(const sockaddr_in& address) const;
    const DeviceRecord* GetDevice(int index) const;
    bool IsLocalConnection();
    virtual int RefreshPlayerCount();
    void ClearDevicesList();
    void RemoveDevice(int index);

    // ---- traffic -------------------------------------------------------------
    // `packet` holds 13 free header bytes and then the messages; `length`
    // counts the header. Device 255 sends to every connected device (with
    // allowKnown also the known ones, except a server's own entry 0).
    // 1 sent or queued, -1 device not reachable, -2 the transport failed.
    int PutMessageInQueue(std::uint8_t* packet, int length, int device, bool reliable, bool allowKnown);
    virtual int SendData(const std::uint8_t* bytes, int length, int device, bool allowKnown);
    // The oldest game message (type byte first) or null; the bytes stay valid
    // until 255 more messages have been queued. `sequence` receives the
    // sequence number of the packet that carried it.
    const std::uint8_t* QueueGet(int* length, int* device, std::uint32_t* sequence = nullptr);
    void ResetGameQueue() { m_queueRead = m_queueWrite = 0; }
    // Parses one datagram from `device` (-1 when the sender is not in the
    // table); `from` is the sender's address, or null. 1 or -1.
    int OnDataRecv(const std::uint8_t* bytes, int length, int device, const sockaddr_in* from);
    void Log(int level, const char* format, ...) const __attribute__((format(printf, 3, 4)));
    void SetError(int code);
    void Cleanup();

    // Log lines go nowhere unless a sink is installed (tests, tools).
    using LogSink = void (*)(int level, const char* text);
    static void SetLogSink(LogSink sink);

    // ---- sessions --------------------------------------------------------------
    bool StartClient_WiFi(bool local);
    bool StartServer_WiFi(bool local);
    void StartClient_BT();
    void StartServer_BT();
    void StartDiscoveryBT();
    bool ConnectToServer(int device);
    void ResetDiscoverCounters();
    const char* GetLocalDeviceName();
    void InitRtt(int device, int value);
    void SendTimeSynctoClient(int device, std::int32_t offset);
    bool Update();
    void SendServerFull(int device);
    int SendDeviceDetails(int device);
    // Sends on the lobby connection and closes it; false without one.
    bool SendDataToLobby(const std::uint8_t* data, int length);

    // Bluetooth pairing answers on this platform.
    static bool BtPairingFailed() { return false; }
    static bool BtPeerConnected() { return true; }
    static bool BtUnavailable() { return true; }
    static bool BtPairingCancelled() { return false; }
    static void BtStopPairing() {}

    // ---- fields (read and written by the manager and the front-end) -----------
    MpManager* m_owner;
    int m_state = kIdle;
    int m_connectionType = kNone;
    int m_lastError = 0;
    int m_firstError = 0;
    int m_errorCount = 0;
    int m_logThreshold = 1;
    std::uint32_t m_gameIdentifier = mp::kGameIdentifier;
    std::uint8_t m_deviceInfo[mp::kDeviceInfoSize] = {};
    char* m_serverHost = nullptr;
    char* m_serverPort = nullptr;
    int m_maxClients = 0;
    bool m_isServer = false;
    int m_nextDiscoveryTime = 0;
    int m_discoveryAttemptsLeft = 0;
    int m_nextConnectTime = 0;
    int m_connectAttemptsLeft = 0;
    // A joining client has heard from its server more than device details
    // (the server holds it as connected, or is full).
    bool m_connectAnswered = false;
    char* m_localDeviceName;
    std::array<DeviceRecord*, mp::kMaxDevices> m_devices{};
    std::array<int, mp::kMaxDevices> m_deviceState{};
    std::array<int, mp::kMaxDevices> m_lastRtt{};
    std::array<int, mp::kMaxDevices> m_pingSentTime{};
    int m_pingId = 0;
    // When each device was last heard from (0: never): a connected peer by
    // any datagram, a server's not yet connected entry by its discovery.
    std::array<int, mp::kMaxDevices> m_lastReceiveTime{};
    std::uint8_t m_pingBuffer[mp::kMaxGameMessageSize] = {};
    std::array<int, mp::kMaxDevices> m_smoothedRtt{};
    int m_udpSocket = -1;
    int m_lastPingTime = 0;
    std::array<int, mp::kMaxDevices> m_lastSendTime{};
    std::array<std::uint32_t, mp::kMaxDevices> m_nextSequence{};
    std::array<std::uint32_t, mp::kMaxDevices> m_ackBase{};
    std::array<std::list<QueuedPacket>, mp::kMaxDevices> m_resendQueue;
    std::array<std::deque<std::uint32_t>, mp::kMaxDevices> m_receivedSequences;
    // The lobby server connection of an online game server; nothing opens it.
    const char* m_lobbyAddress = nullptr;
    int m_lobbySocket = -1;

protected:
    // Poll steps by state.
    bool UpdateDiscoverServers();
    bool UpdateConnectToServer();
    bool UpdateAcceptClients();
    bool UpdateInGameCommunication();
    void UpdateReliability();
    void UpdatePings();
    void RemoveIdlePlayers();

private:
    struct GameMessage {
        std::uint8_t bytes[mp::kMaxGameMessageSize];
        std::uint8_t device;
        int length;
        std::uint32_t sequence;
    };

    bool InitDiscover_WiFi(bool bind);
    void InitServerAdress();
    bool DiscoverServers();
    int HandleLowLevelMsg(const std::uint8_t* message, int length, int device);
    bool QueuePut(const std::uint8_t* message, int length, int device, std::uint32_t sequence);
    int OnNewConnection(const sockaddr_in& from, const std::uint8_t* data, int length, int device);
    int OnPingPacket(const std::uint8_t* message, int length, int device);
    bool SendPingPacket(int device);
    bool AnswerPingPachet(int device, std::uint32_t id);
    void UpdateRtt(int device);
    bool SendFromQueue(int device);
    void SendMessageAcknowledge(int device);
    void RemoveAcknowledged(int device, std::uint32_t sequence);
    // Receives one waiting datagram into the receive buffer: 1 with its length
    // and sender, 0 when none waits, -1 after a failed receive (logged and
    // recorded with the step's error, the sender dropped when known).
    // `length` is the datagram's whole length, which may exceed the bytes
    // kept (a packet's largest size).
    enum class ReceiveStep { kDiscover, kConnect, kAccept, kInGame };
    int ReceiveDatagram(int* length, sockaddr_in* from, ReceiveStep step);
    // The next datagram of this poll worth handling, with its sender's
    // device index (-1 unknown): oversized datagrams and those of senders
    // that are not connected devices beyond the poll's bounds are read and
    // dropped on the way. 1, 0 when the socket is empty or the poll has read
    // its most, -1 as ReceiveDatagram.
    int NextDatagram(int* length, sockaddr_in* from, int* device, ReceiveStep step);
    // True while `from` may still be heard this poll (and counts it).
    bool TakeStrangerDatagram(const sockaddr_in& from);
    // The new socket's receive queue and its filter of oversized datagrams.
    void PrepareReceiveQueue();
    void DropPeer(int device, bool byTimeout);
    // Records that `device` was heard from now (for idle removal).
    void MarkHeard(int device);
    // A server's known entry, never joined, that was heard from longest ago
    // (-1: none).
    int LongestSilentUnjoinedDevice() const;
    bool DeviceIndexValid(int index) const { return index >= 0 && index < mp::kMaxDevices; }

    std::uint8_t m_receiveBuffer[mp::kMaxReceiveSize] = {};
    // What this poll has read and let through from senders that are not
    // connected devices.
    struct PollBudget {
        int reads = 0;
        int strangers = 0;
        int addressCount = 0;
        std::array<sockaddr_in, kStrangerDatagramsPerPoll> addresses{};
        std::array<int, kStrangerDatagramsPerPoll> counts{};
        int oversized = 0;
        int strangersDropped = 0;
    };
    PollBudget m_poll;
    GameMessage m_gameQueue[kQueueSlots];
    int m_queueRead = 0;
    int m_queueWrite = 0;
};
