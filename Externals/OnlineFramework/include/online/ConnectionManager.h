#pragma once
// Connections to the other members of a room: a three-way handshake turns a
// peer's network id into a confirmed connection; keep-alive pings, silence
// and time-out detection keep it; every received message type is routed to
// its handler. Members are named by member ids, whose slots (from the
// matching service) index the connection table.
#include <cstdint>
#include <vector>

#include "online/DataStats.h"
#include "online/Event.h"
#include "online/NetworkId.h"
#include "online/TransportManager.h"

// The process-wide connection lock: held by dispatch and the keep-alive pass
// (network thread, after the transport table lock), by connection updates
// and around the deletion of connections (main thread).
tMutex* GetConnectionLock();

class CConnection {
public:
    enum STATE : int { STATE_NEW = 0, STATE_DISCONNECTED = 1, STATE_CONNECTING = 2, STATE_ACCEPTING = 3,
                       STATE_CONNECTED = 4 };
    static constexpr int kNoMember = static_cast<int>(0xFF2245EFu);
    static constexpr int kDefaultTimeOut = 30000;
    static constexpr std::uint32_t kResendMs = 62;
    static constexpr std::uint32_t kSilenceMs = 2000;
    static constexpr std::uint32_t kKeepAliveMs = 2000;

    CConnection();
    virtual ~CConnection();
    CConnection(const CConnection&) = delete;
    CConnection& operator=(const CConnection&) = delete;

    virtual int Connect(int memberId, const CNetworkId& id);
    virtual int Accept(int memberId, const CNetworkId& id, std::uint64_t key);
    virtual int Disconnect();
    virtual int Update();
    virtual int Send(int type, const void* payload, int length);

    int GetState() const { return m_nState; }
    int GetMemberId() const { return m_nMemberId; }
    const CNetworkId& GetExpectedId() const { return m_expectedId; }
    const CNetworkId& GetConfirmedId() const { return m_confirmedId; }
    std::uint64_t GetKey() const { return m_nKey; }
    bool IsSilent() const { return m_bSilent; }
    void SetTimeOut(int timeOutMs) { m_nTimeOut = timeOutMs; }
    CDataStats<int>& GetRoundTripStats() { return m_roundTrip; }

private:
    friend class CConnectionManager;

    // In state 4: pings the peer when it was silent or nothing was sent for
    // a while.
    void KeepAlive(std::uint32_t now);
    // A control message of the handshake (kinds 0 to 2) to every part of the
    // expected id.
    void SendHandshake(int kind);
    void PostEvent(int code);

    int m_nState = STATE_NEW;
    int m_nMemberId = kNoMember;
    CNetworkId m_expectedId;
    std::uint32_t m_nLastReceive = 0;
    std::uint32_t m_nLastSend = 0;
    std::uint32_t m_nLastPing = 0;
    std::uint32_t m_nLastUpdate = 0;
    std::uint32_t m_nSilenceMark = 0;
    int m_nTimeOut = kDefaultTimeOut;
    bool m_bSilent = false;
    CDataStats<int> m_roundTrip;
    CNetworkId m_confirmedId;
    std::uint64_t m_nKey = 0;
};

class CConnectionManager : public CConnectionLayer {
public:
    enum EVENTS : int {
        CONNECTION_ESTABLISHED = 0x600001,
        CONNECTION_CLOSED = 0x600002,
        CONNECTION_SILENT = 0x600003,
        CONNECTION_KICKED = 0x600004,
    };
    enum CONTROL : int { CONTROL_CONNECT = 0, CONTROL_ACCEPT = 1, CONTROL_ACKNOWLEDGE = 2, CONTROL_REMOVED = 3,
                         CONTROL_DISCONNECT = 4 };
    enum MESSAGE : int { MESSAGE_PROBE = 0, MESSAGE_TIME_SYNC = 1, MESSAGE_CONTROL = 5, MESSAGE_PACKET = 6 };
    static constexpr int kMaxConnections = 32;
    static constexpr int kMessageTypes = 10;
    static constexpr int kControlStreamSize = 2048;
    static constexpr int kProbeSize = 16;
    static constexpr std::uint32_t kProbeMaxAgeMs = 3000;

    using tMemberHandler = void (*)(int memberId, const std::uint8_t* payload, int length);
    using tRawHandler = void (*)(const CNetworkId& sender, const std::uint8_t* payload, int length);

    // The round-trip probe, 16 bytes in native order.
    struct tProbe {
        std::uint32_t sequence;
        std::int32_t memberId;
        std::uint32_t sendTime;
        std::uint8_t request;
        std::uint8_t spare[3];
    };

    ~CConnectionManager() override;
    virtual int Update();
    virtual void* GetImpl() { return nullptr; }

    static CConnectionManager* GetInstance();
    static bool IsInitialised();
    // Makes the instance when there is none and initialises it: registers the
    // probe and control messages, asks the matching for the channels'
    // transports, creates the transport manager and its transports. 0.
    static int Create();
    static void Destroy();

    static int RegisterMemberHandler(int type, int channel, tMemberHandler handler);
    static int RegisterRawHandler(int type, int channel, tRawHandler handler);
    // Clears the entry; -1.
    static int UnregisterMessage(int type);
    static bool IsRegistered(int type);
    tTRANSPORT_TYPE GetTransportTypeOf(int type);

    CConnection* GetConnection(int memberId);
    bool IsConnected(int memberId);
    int CountConnections(bool onlyConnected);
    // Every connection's member id on the server or with `all`; else the
    // server's alone.
    std::vector<int> GetMemberIds(bool all);
    CNetworkId GetNetworkId(int memberId);
    int FindMemberByNetworkId(const CNetworkId& id);
    CConnection* FindConnectionByNetworkId(const CNetworkId& id);

    int Connect(int memberId, const CNetworkId& id);
    // -1 while the room is closed.
    int Accept(int memberId, const CNetworkId& id, std::uint64_t key);
    int Disconnect(int memberId);
    void DisconnectAll();
    void RemoveMember(int memberId, bool kicked);

    int SendToMember(int type, int memberId, const void* payload, int length);
    int SendToServer(int type, const void* payload, int length);
    int SendToAll(int type, const void* payload, int length);
    int SendToAddress(int type, const CNetworkId& id, const void* payload, int length);
    int BroadcastMessage(int type, const void* payload, int length);

    void Dispatch(int type, const CNetworkId& sender, const std::uint8_t* payload, int length) override;
    void KeepAlive() override;

    CEventQueue<EVENTS, 20u>& GetEvents() { return m_events; }

private:
    CConnectionManager() = default;
    void Initialise();
    void Shutdown();
    // Control messages from the network (type 5) and the round-trip probe
    // (type 0).
    static void HandleControl(const CNetworkId& sender, const std::uint8_t* payload, int length);
    static void HandleProbe(const CNetworkId& sender, const std::uint8_t* payload, int length);
    void OnControl(const CNetworkId& sender, const std::uint8_t* payload, int length);
    void OnProbe(const CNetworkId& sender, const std::uint8_t* payload, int length);
    void SendControl(const CNetworkId& to, int kind, const void* body, int length);
    friend class CConnection;

    CEventQueue<EVENTS, 20u> m_events;
    CConnection* m_connections[kMaxConnections] = {};
    tTRANSPORT_TYPE m_channelTypes[3] = {};
    bool m_bInitialised = false;
};
