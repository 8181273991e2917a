/*
 * Keeps a table of network transports, frames outgoing messages as packets and splits received
 * bytes back into messages for the connection layer. Create makes the process-wide manager and
 * starts it; from then on NetworkStep, repeated by a network thread outside the polled mode,
 * updates the transports and then lets the connection layer do its keep-alive pass. Sends look up
 * a matching transport in the table and put a header before the payload, which ParseReceived
 * checks on the way in. The table owns its transports: the table lock covers adding, updating and
 * deleting them, while lookups read the atomic slots directly.
 */
#include "online/TransportManager.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>
#include <new>

#include "online/Matching.h"
#include "online/OnlineClock.h"
#include "online/Transport.h"

namespace {
std::atomic<CTransportManager*> s_manager{nullptr};
std::atomic<CConnectionLayer*> s_connectionLayer{nullptr};

// Guards s_settings, which is copied in and out whole so that a reader gets address and ports from
// the same update.
std::mutex s_settingsMutex;
tTransportSettings s_settings;

// The mode in which the online tick polls the transports and no thread runs.
constexpr int kPolledMatchingMode = 2;
} // namespace

tTransportSettings GetTransportSettings() {
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    return s_settings;
}

void SetTransportSettings(const tTransportSettings& settings) {
    std::lock_guard<std::mutex> lock(s_settingsMutex);
    s_settings = settings;
}

// Returns the previous layer, so a caller can put it back; nothing is deleted here.
CConnectionLayer* SetConnectionLayer(CConnectionLayer* layer) { return s_connectionLayer.exchange(layer); }
CConnectionLayer* GetConnectionLayer() { return s_connectionLayer.load(); }

// ---- CTransportManager -----------------------------------------------------------------------

CTransportManager::CTransportManager() { MutexInit(&m_tableLock); }

CTransportManager::~CTransportManager() {
    {
        // The inner scope releases the lock before MutexDestroy runs on it.
        CMutexHolder hold(&m_tableLock);
        for (auto& entry : m_transports) delete entry.exchange(nullptr);
    }
    MutexDestroy(&m_tableLock);
}

CTransportManager* CTransportManager::GetInstance() { return s_manager.load(); }

CTransportManager* CTransportManager::SetInstance(CTransportManager* manager) { return s_manager.exchange(manager); }

bool CTransportManager::IsActive() {
    CTransportManager* manager = GetInstance();
    return manager && manager->m_bActive.load();
}

// An existing manager is reused, and Start returns 0 at once if it is already active. -1 means
// that the allocation or the start failed.
int CTransportManager::Create() {
    if (!GetInstance()) SetInstance(new (std::nothrow) CTransportManagerImpl());
    CTransportManager* manager = GetInstance();
    if (!manager) return -1;
    return manager->Start();
}

void CTransportManager::Destroy() {
    CTransportManager* manager = GetInstance();
    if (!manager) return;
    // Stop comes first because it ends the network thread, which still uses the manager, before
    // the pointer is cleared and the object deleted.
    manager->Stop();
    SetInstance(nullptr);
    delete manager;
}

int CTransportManager::Start() {
    CMutexHolder hold(&m_tableLock);
    // A second start keeps the running thread and the table as they are.
    if (m_bActive.load()) return 0;
    for (auto& entry : m_transports) delete entry.exchange(nullptr);
    // Must be cleared before the thread starts: ThreadMain leaves its loop as soon as it sees the
    // flag set.
    m_bStop.store(false);
    // The thread may run before m_bActive is set below; until then UpdateTransports returns
    // without touching the table. If the thread cannot be started the manager stays inactive.
    if (GetMatchingMode() != kPolledMatchingMode && StartThread() != 0) return -1;
    m_bActive.store(true);
    return 0;
}

int CTransportManager::Stop() {
    m_bActive.store(false);
    m_bStop.store(true);
    // The thread is joined before the table lock is taken. UpdateTransports takes that lock on the
    // network thread, so joining while holding it could wait forever.
    if (GetMatchingMode() != kPolledMatchingMode) StopThread();
    CMutexHolder hold(&m_tableLock);
    for (auto& entry : m_transports) delete entry.exchange(nullptr);
    // Lets CreateTransports build both kinds again after a restart.
    m_bUdpCreated = false;
    m_bTcpCreated = false;
    return 0;
}

int CTransportManager::CreateTransports(tTRANSPORT_TYPE type) {
    const tTransportSettings settings = GetTransportSettings();
    if (type == TRANSPORT_UDP && !m_bUdpCreated) {
        m_bUdpCreated = true;
        // Both results are stored before they are combined, so the sender is still tried when the
        // receiver found no free slot.
        const bool receiver = AddTransport(new CUdp(settings.port, CUdp::FLAG_RECEIVE_ONLY));
        const bool sender = AddTransport(new CUdp(0, CUdp::FLAG_LOCAL_ID | CUdp::FLAG_BROADCAST));
        return receiver && sender ? 0 : -1;
    }
    if (type == TRANSPORT_TCP && !m_bTcpCreated) {
        m_bTcpCreated = true;
        // Flag 4 is not used by a stream; the listen flag puts its address into the local id.
        return AddTransport(new CTcp(0, CTcp::FLAG_LISTEN | 4u)) ? 0 : -1;
    }
    return 0;
}

// Takes ownership in either case: after false the transport has been deleted and the caller must
// not use its pointer again.
bool CTransportManager::AddTransport(CTransport* transport) {
    if (!transport) return false;
    CMutexHolder hold(&m_tableLock);
    for (auto& entry : m_transports) {
        if (entry.load() == nullptr) {
            entry.store(transport);
            return true;
        }
    }
    // Nothing would poll or delete it, and its socket would stay open.
    delete transport;
    return false;
}

// The first matching slot wins. The table keeps ownership of the result, which is null when
// nothing matches.
CTransport* CTransportManager::FindTransport(tTRANSPORT_TYPE type, const CNetworkId& id) {
    for (auto& entry : m_transports) {
        CTransport* transport = entry.load();
        if (transport && transport->GetType() == type && transport->Matches(id)) return transport;
    }
    return nullptr;
}

bool CTransportManager::IsConnectedTo(const CNetworkId& id) {
    for (auto& entry : m_transports) {
        CTransport* transport = entry.load();
        // The first transport that matches decides the answer; later matches are not asked.
        if (transport && transport->Matches(id)) return transport->IsConnected();
    }
    return false;
}

// Starts from the whole id and clears the part of each transport type that already matches it. For
// an id with UDP and TCP parts and only a UDP transport matching, the TCP part remains.
CNetworkId CTransportManager::GetMissingParts(const CNetworkId& id) {
    CNetworkId missing = id;
    for (auto& entry : m_transports) {
        CTransport* transport = entry.load();
        if (transport && transport->Matches(id)) missing.Reset(transport->GetType());
    }
    return missing;
}

CNetworkId CTransportManager::GetLocalId(tTRANSPORT_TYPE type) {
    CNetworkId local;
    for (auto& entry : m_transports) {
        CTransport* transport = entry.load();
        // Only transports with the lowest flag bit set contribute their address.
        if (!transport || (transport->GetFlags() & 1u) == 0) continue;
        // TRANSPORT_NONE acts as a wildcard here and merges the local ids of all types.
        if (type != TRANSPORT_NONE && transport->GetType() != type) continue;
        local.Set(transport->GetLocalId());
    }
    return local;
}

bool CTransportManager::HasLocalAddress(int type) {
    // UDP and TCP share one answer, taken from the UDP local id, as ID3 and ID4 share the ID3 one
    // below. Other types count as having an address.
    if (type == TRANSPORT_UDP || type == TRANSPORT_TCP) return GetLocalId(TRANSPORT_UDP).GetUdpAddress() != 0;
    if (type == TRANSPORT_ID3 || type == TRANSPORT_ID4) return GetLocalId(TRANSPORT_ID3).GetId3() != 0;
    return true;
}

int CTransportManager::CountTransports() {
    int count = 0;
    for (auto& entry : m_transports) count += entry.load() != nullptr;
    return count;
}

int CTransportManager::SendPacket(CTransport* transport, const CNetworkId& to, int type, const void* payload,
                                  int length) {
    if (length < 0 || length > kMaxPayload) return -1;
    std::uint8_t packet[kMaxPacket];
    tPacketHeader header{};
    header.magic = kMagic;
    // The length field counts the header too, so an empty payload gives kHeaderSize, the smallest
    // length ParseReceived accepts.
    header.length = static_cast<std::int16_t>(length + kHeaderSize);
    // The high bit marks a valid type byte, leaving seven bits for the type: 5 is sent as 0x85 and
    // masked back to 5 on receipt.
    header.type = static_cast<std::uint8_t>((type & 0x7F) | 0x80);
    header.time = GetOnlineTimeMs();
    std::memcpy(packet, &header, kHeaderSize);
    // SendPing passes a null payload with length 0, and memcpy must not be given a null pointer
    // even for zero bytes.
    if (length > 0) std::memcpy(packet + kHeaderSize, payload, static_cast<std::size_t>(length));
    // SendTo passes on the result of FindTransport unchecked, so an id without a matching
    // transport ends here.
    if (!transport) return -1;
    return transport->Send(to, packet, length + kHeaderSize);
}

int CTransportManager::SendTo(tTRANSPORT_TYPE transportType, const CNetworkId& to, int type, const void* payload,
                              int length) {
    return SendPacket(FindTransport(transportType, to), to, type, payload, length);
}

int CTransportManager::SendToAll(int type, const CNetworkId& to, const void* payload, int length) {
    int result = 0;
    // The result is that of the last type in the list, or 0 when the list is empty.
    for (tTRANSPORT_TYPE transportType : to.GetTransportTypeList()) result = SendTo(transportType, to, type, payload, length);
    return result;
}

int CTransportManager::SendPing(const CNetworkId& to) { return SendToAll(kTypePing, to, nullptr, 0); }

int CTransportManager::Broadcast(tTRANSPORT_TYPE transportType, int type, const void* payload, int length) {
    const tTransportSettings settings = GetTransportSettings();
    CNetworkId id;
    switch (transportType) {
    // A broadcast port of 0 falls back to the ordinary port. SendTo still needs a transport that
    // matches the id built here.
    case TRANSPORT_UDP: id.SetUdp(settings.broadcastAddress, settings.broadcastPort ? settings.broadcastPort : settings.port); break;
    case TRANSPORT_TCP: id.SetTcp(settings.broadcastAddress, settings.broadcastPort ? settings.broadcastPort : settings.port); break;
    case TRANSPORT_ID3: id.SetId3(0xFFFFFFFFu); break;
    case TRANSPORT_ID4: id.SetId4(0xFFFFFFFFu); break;
    default: return 0;
    }
    return SendTo(transportType, id, type, payload, length);
}

// Only a missing TCP part leads to a new transport; if one already matches, nothing is added. A
// return of 0 does not mean the connection is up, which IsConnectedTo tells.
int CTransportManager::Connect(const CNetworkId& id) {
    if (!m_bActive.load()) return -1;
    const CNetworkId missing = GetMissingParts(id);
    if (missing.Has(TRANSPORT_TCP)) {
        CTcp* transport = new CTcp(0, 0);
        if (!AddTransport(transport)) return -1;
        transport->Connect(id);
    }
    return 0;
}

int CTransportManager::Disconnect(const CNetworkId& id) {
    // Held for the whole pass so that the network thread is not inside a transport's Update while
    // another thread deletes it here.
    CMutexHolder hold(&m_tableLock);
    for (auto& entry : m_transports) {
        CTransport* transport = entry.load();
        if (transport && transport->CanDisconnectFrom(id)) {
            entry.store(nullptr);
            delete transport;
        }
    }
    return 0;
}

CTransport* CTransportManager::FindByLocalId(const CNetworkId& localId) {
    for (auto& entry : m_transports) {
        CTransport* transport = entry.load();
        if (transport && transport->GetLocalId().IsEqual(localId)) return transport;
    }
    return nullptr;
}

void CTransportManager::StartBroadcast(const CNetworkId& localId) {
    if (CTransport* transport = FindByLocalId(localId)) transport->StartBroadcast();
}

void CTransportManager::StopBroadcast(const CNetworkId& localId) {
    if (CTransport* transport = FindByLocalId(localId)) transport->StopBroadcast();
}

void CTransportManager::UpdateTransports() {
    if (!m_bActive.load() || m_bStop.load()) return;
    CMutexHolder hold(&m_tableLock);
    for (auto& entry : m_transports) {
        // Checked again before each slot so that Stop, waiting for the thread, need not wait for
        // the rest of the table.
        if (m_bStop.load()) return;
        if (CTransport* transport = entry.load()) transport->Update();
    }
}

void CTransportManager::NetworkStep() {
    // UpdateTransports has released its hold on the table lock by the time KeepAlive is called.
    UpdateTransports();
    if (CConnectionLayer* layer = GetConnectionLayer()) layer->KeepAlive();
}

namespace {
// Whether `bytes` (fewer than a whole packet) can begin a valid packet.
bool BeginsPacket(const std::uint8_t* bytes, int count) {
    std::uint8_t header[CTransportManager::kHeaderSize];
    const std::uint32_t magic = CTransportManager::kMagic;
    std::memcpy(header, &magic, 4);
    // Compares only as many magic bytes as have arrived; a single byte is enough to reject a wrong
    // start.
    for (int i = 0; i < count && i < 4; ++i)
        if (bytes[i] != header[i]) return false;
    // The length sits in bytes 4 and 5 and can be judged only once both are there. With 5 bytes
    // only the magic is checked, with 6 also the length, and from 7 on the type's high bit.
    if (count >= 6) {
        std::int16_t length = 0;
        std::memcpy(&length, bytes + 4, 2);
        if (length < CTransportManager::kHeaderSize || length > CTransportManager::kMaxPacket) return false;
    }
    return count < 7 || (bytes[6] & 0x80) != 0;
}
} // namespace

int CTransportManager::ParseReceived(CTransport* transport, const CNetworkId& sender, const std::uint8_t* data,
                                     int length) {
    // The return value is the number of bytes at the end of data that may begin an unfinished
    // packet, for the caller to keep and extend; 0 means nothing to keep. A complete 40-byte
    // packet followed by 5 bytes that match the magic is dispatched and gives 5.
    int offset = 0;
    while (offset < length) {
        const int left = length - offset;
        if (left < kHeaderSize) return BeginsPacket(data + offset, left) ? left : 0;
        tPacketHeader header;
        std::memcpy(&header, data + offset, kHeaderSize);
        // One bad header discards the rest of the data, since the next packet's start is unknown.
        // Refusing lengths below the header size also keeps the loop moving forward and the
        // payload length from going negative.
        if (header.magic != kMagic || (header.type & 0x80) == 0 || header.length < kHeaderSize) return 0;
        // An incomplete packet is kept only if its stated length is within kMaxPacket.
        if (header.length > left) return header.length <= kMaxPacket ? left : 0;
        const int type = header.type & 0x7F;
        // The pong goes back over the transport the ping came in on, and the ping is still passed
        // to the layer below.
        if (m_bActive.load() && type == kTypePing) SendPacket(transport, sender, kTypePong, nullptr, 0);
        if (CConnectionLayer* layer = GetConnectionLayer())
            layer->Dispatch(type, sender, data + offset + kHeaderSize, header.length - kHeaderSize);
        offset += header.length;
    }
    return 0;
}

// ---- CTransportManagerImpl ----------------------------------------------------------------

CTransportManagerImpl::~CTransportManagerImpl() {
    // The thread has to end here, before the base destructor frees the table and destroys the lock
    // it uses. After an earlier Stop, StopThread finds no thread and does nothing.
    m_bStop.store(true);
    StopThread();
}

void* CTransportManagerImpl::ThreadMain(void* self) {
    auto* manager = static_cast<CTransportManagerImpl*>(self);
    while (!manager->m_bStop.load()) {
        manager->NetworkStep();
        // Ten microseconds: a brief pause between passes.
        usleep(10);
    }
    return nullptr;
}

int CTransportManagerImpl::StartThread() {
    if (m_bThread) return 0;
    if (pthread_create(&m_thread, nullptr, &ThreadMain, this) != 0) return -1;
    m_bThread = true;
    return 0;
}

int CTransportManagerImpl::StopThread() {
    if (!m_bThread) return -1;
    // Cleared before the join so that a later call, such as the destructor's after Stop, does not
    // join the same thread twice.
    m_bThread = false;
    return pthread_join(m_thread, nullptr) == 0 ? 0 : -1;
}

std::string CTransportManagerImpl::GetHostName(const CNetworkId& id) {
    if (!id.Has(TRANSPORT_UDP) && !id.Has(TRANSPORT_TCP)) return std::string();
    // The UDP address is preferred when the id has both. It goes into in_addr unchanged, so it has
    // to be in network byte order.
    const in_addr address{id.Has(TRANSPORT_UDP) ? id.GetUdpAddress() : id.GetTcpAddress()};
    // The reentrant form: the room handler looks names up on the network
    // thread while the game thread asks for member names.
    std::vector<char> buffer(1024);
    hostent entry{};
    hostent* host = nullptr;
    int error = 0;
    int result = 0;
    // ERANGE means the buffer was too small. It doubles from 1024 up to 65536 bytes, and if that
    // last size is still too small the result is an empty string.
    while ((result = gethostbyaddr_r(&address, sizeof address, AF_INET, &entry, buffer.data(), buffer.size(), &host,
                                     &error)) == ERANGE &&
           buffer.size() < 65536)
        buffer.resize(buffer.size() * 2);
    // h_name points into the local buffer, so the name is copied out before returning.
    return result == 0 && host && host->h_name ? std::string(host->h_name) : std::string();
}

std::string CTransportManagerImpl::GetLocalHostName() {
    char name[1024] = {};
    // The last byte of the zeroed array is never offered to gethostname, so a truncated name is
    // still terminated.
    if (gethostname(name, sizeof name - 1) != 0) return std::string();
    return name;
}
