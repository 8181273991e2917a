#pragma once
// The transport manager: the process-wide owner of every transport. It frames
// outgoing messages into packets with a 12-byte header, picks the transport
// that serves a destination, parses what arrives and hands each packet to the
// connection layer. The platform implementation adds the network thread that
// polls the transports and the host-name look-ups.
#include <atomic>
#include <cstdint>
#include <string>

#include "online/Event.h"
#include "online/NetworkId.h"

class CTransport;

// Where the transport manager sends and listens. The framework's defaults;
// owners (and tests) replace them.
struct tTransportSettings {
    // The port every machine receives broadcasts on.
    std::uint16_t port = 7560;
    // The broadcast address, IPv4 in network byte order (255.255.255.255).
    std::uint32_t broadcastAddress = 0xFFFFFFFFu;
    // The port broadcasts are sent to; 0: `port`. Two processes on one
    // loopback interface (where a broadcast reaches one socket of a port)
    // each listen on their own port and send to the other's.
    std::uint16_t broadcastPort = 0;
};
tTransportSettings GetTransportSettings();
void SetTransportSettings(const tTransportSettings& settings);

// What the transport manager hands received packets to: the connection layer
// installs itself. Both run on the network thread.
class CConnectionLayer {
public:
    virtual ~CConnectionLayer() = default;
    // One received packet: its message type (bit 7 removed), the sender and
    // the payload.
    virtual void Dispatch(int type, const CNetworkId& sender, const std::uint8_t* payload, int length) = 0;
    // The keep-alive pass that follows every poll of the transports.
    virtual void KeepAlive() = 0;
};
// Installs `layer` (not owned; may be null) and returns the previous one.
CConnectionLayer* SetConnectionLayer(CConnectionLayer* layer);
CConnectionLayer* GetConnectionLayer();

// The packet header, all fields in native (little-endian) order.
struct tPacketHeader {
    std::uint32_t magic;
    std::int16_t length; // header plus payload
    std::uint8_t type;   // message type with bit 7 set
    std::uint8_t reserved;
    std::uint32_t time; // the sender's online time in ms
};
static_assert(sizeof(tPacketHeader) == 12);

class CTransportManager {
public:
    static constexpr std::uint32_t kMagic = 0xF001BA11u;
    static constexpr int kHeaderSize = 12;
    static constexpr int kMaxPacket = 1400;
    static constexpr int kMaxPayload = kMaxPacket - kHeaderSize;
    static constexpr int kMaxTransports = 60;
    static constexpr int kTypePing = 7;
    static constexpr int kTypePong = 8;

    CTransportManager();
    virtual ~CTransportManager();
    CTransportManager(const CTransportManager&) = delete;
    CTransportManager& operator=(const CTransportManager&) = delete;

    virtual int Start();
    virtual int Stop();
    virtual int StartThread() = 0;
    // Joins the thread; 0, or -1 when none ran.
    virtual int StopThread() = 0;
    virtual void AbortNetwork() {}
    // The name of the id's host; empty when unknown.
    virtual std::string GetHostName(const CNetworkId& id) = 0;
    virtual std::string GetLocalHostName() = 0;

    static CTransportManager* GetInstance();
    static bool IsActive();
    // Makes the platform manager when there is none and starts it; 0, or -1.
    static int Create();
    static void Destroy();

    // Type 1: the receive-only UDP transport on the settings' port and the
    // sending one on a system port; type 2: the TCP listener on a system
    // port. Each kind once until the next stop. -1 when a transport could not
    // be taken into the table.
    int CreateTransports(tTRANSPORT_TYPE type);
    // Takes the transport into the first free entry. A transport that finds
    // the table full is deleted and false returned.
    virtual bool AddTransport(CTransport* transport);
    CTransport* FindTransport(tTRANSPORT_TYPE type, const CNetworkId& id);
    bool IsConnectedTo(const CNetworkId& id);
    // The id without the parts that some transport already serves.
    CNetworkId GetMissingParts(const CNetworkId& id);
    // The merged local ids of the transports of that type (0: all) that put
    // their address into the local id.
    CNetworkId GetLocalId(tTRANSPORT_TYPE type = TRANSPORT_NONE);
    bool HasLocalAddress(int type);
    int CountTransports();

    // Frames and sends one packet: -1 for a missing transport or a payload
    // over kMaxPayload, else the transport's result.
    int SendPacket(CTransport* transport, const CNetworkId& to, int type, const void* payload, int length);
    int SendTo(tTRANSPORT_TYPE transportType, const CNetworkId& to, int type, const void* payload, int length);
    // SendTo for every part of the id; the last result.
    int SendToAll(int type, const CNetworkId& to, const void* payload, int length);
    int SendPing(const CNetworkId& to);
    // Only a UDP transport serves the broadcast id: other types give -1, types
    // outside 1 to 4 send nothing and give 0.
    int Broadcast(tTRANSPORT_TYPE transportType, int type, const void* payload, int length);
    // Opens a TCP connection transport when the id has a TCP part not yet
    // served; -1 when the manager is not active.
    int Connect(const CNetworkId& id);
    // Deletes the transports that serve only that peer.
    int Disconnect(const CNetworkId& id);
    void StartBroadcast(const CNetworkId& localId);
    void StopBroadcast(const CNetworkId& localId);

    // The table lock. Who needs it and the connection lock takes it first.
    tMutex* GetTableLock() { return &m_tableLock; }

    // One poll of every transport under the table lock.
    void UpdateTransports();
    // UpdateTransports, then the connection layer's keep-alive pass.
    void NetworkStep();

    // Parses one datagram or one stream read: every whole packet goes to the
    // connection layer (pings are answered with type 8 first). Parsing stops
    // at malformed data. Returns the number of trailing bytes that begin a
    // packet not yet complete (a stream keeps them for its next read); 0 when
    // nothing is left or the rest was malformed.
    virtual int ParseReceived(CTransport* transport, const CNetworkId& sender, const std::uint8_t* data,
                              int length);

protected:
    // Makes `manager` (may be null) the instance; returns the previous one.
    static CTransportManager* SetInstance(CTransportManager* manager);
    // The first transport whose local id equals `localId`.
    CTransport* FindByLocalId(const CNetworkId& localId);

    std::atomic<bool> m_bActive{false};
    tMutex m_tableLock;
    std::atomic<CTransport*> m_transports[kMaxTransports] = {};
    std::atomic<bool> m_bStop{false};
    bool m_bUdpCreated = false;
    bool m_bTcpCreated = false;
};

// The platform manager: a network thread that runs NetworkStep and sleeps
// 10 microseconds, until stopped; names from the resolver.
class CTransportManagerImpl : public CTransportManager {
public:
    ~CTransportManagerImpl() override;
    int StartThread() override;
    int StopThread() override;
    std::string GetHostName(const CNetworkId& id) override;
    std::string GetLocalHostName() override;

private:
    static void* ThreadMain(void* self);

    pthread_t m_thread{};
    bool m_bThread = false;
};
