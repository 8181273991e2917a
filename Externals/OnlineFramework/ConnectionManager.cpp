/*
 * Keeps one connection per remote member of a room, opens it with a connect, accept and
 * acknowledge exchange, and routes typed messages between the transports and registered handlers.
 * Incoming data enters at Dispatch, which refreshes the sender's receive time and calls a handler;
 * control messages go on to OnControl, which changes the connections. Update drives the other
 * side: it resends handshakes, turns a confirmed handshake into an established connection, detects
 * silence and frees closed connections. Both sides share the table under one recursive lock, taken
 * after the transport table lock where both are needed.
 */
#include "online/ConnectionManager.h"

#include <atomic>
#include <cstring>

#include "online/Matching.h"
#include "online/NetBitStream.h"
#include "online/Online.h"
#include "online/OnlineClock.h"

namespace {
std::atomic<CConnectionManager*> s_instance{nullptr};

// The route of one message type. Both handlers may be set: Dispatch prefers the member handler
// when the sender has a connection and falls back to the raw one. The channel is shared, so the
// later registration decides it.
struct tMessageEntry {
    int channel = 0;
    CConnectionManager::tMemberHandler member = nullptr;
    CConnectionManager::tRawHandler raw = nullptr;
};
tMessageEntry s_messageTypes[CConnectionManager::kMessageTypes];

// The last accepted probe answer's sequence.
std::uint32_t s_lastProbeSequence = 0;

// Runs once, from the static initialiser in GetConnectionLock. MutexInit makes the mutex
// recursive, which the nested calls here depend on: CConnection::Update, for instance, calls
// Disconnect with the lock already held.
tMutex* MakeConnectionLock() {
    static tMutex lock;
    MutexInit(&lock);
    return &lock;
}

// The low 32 bits of the clock wrap after about 49.7 days, so times are compared through Since,
// which stays right across the wrap: 5 - 0xFFFFFFFB gives 10.
std::uint32_t Now() { return static_cast<std::uint32_t>(GetOnlineClock().GetTimeMs()); }

// Time differences of the 32-bit clock, signed: a receive stamped by the
// network thread after the update began counts as "just now", not as 2^32 ms
// ago.
std::int32_t Since(std::uint32_t now, std::uint32_t then) { return static_cast<std::int32_t>(now - then); }

int LocalMemberId() {
    CMatching* matching = PeekMatchingInstance();
    return matching ? matching->GetMemberId() : CConnection::kNoMember;
}

bool IsServer() {
    CMatching* matching = PeekMatchingInstance();
    return matching && matching->IsServer();
}

// The transport table lock (when there is a manager), then the connection
// lock: the order of the network thread, for the operations that open
// transports.
class CNetworkLocks {
public:
    CNetworkLocks() : m_table(CTransportManager::GetInstance() ? CTransportManager::GetInstance()->GetTableLock() : nullptr) {
        if (m_table) MutexLock(m_table);
        MutexLock(GetConnectionLock());
    }
    ~CNetworkLocks() {
        MutexUnlock(GetConnectionLock());
        if (m_table) MutexUnlock(m_table);
    }
    CNetworkLocks(const CNetworkLocks&) = delete;
    CNetworkLocks& operator=(const CNetworkLocks&) = delete;

private:
    tMutex* m_table;
};

// The three fields of connect, accept and acknowledge.
struct tHandshakeBody {
    // Sent as raw memory, 4 + 4 + 8 = 16 bytes, so both ends must agree on layout and byte order.
    // A negative sender marks a newcomer that has no member id yet.
    std::int32_t sender;
    std::int32_t addressee;
    std::uint64_t key;
};
} // namespace

tMutex* GetConnectionLock() {
    static tMutex* lock = MakeConnectionLock();
    return lock;
}

// ---- CConnection ------------------------------------------------------------------------------

CConnection::CConnection() = default;

CConnection::~CConnection() { Disconnect(); }

void CConnection::PostEvent(int code) {
    if (CConnectionManager* manager = CConnectionManager::GetInstance())
        manager->GetEvents().Push(code, &m_nMemberId, sizeof m_nMemberId);
}

void CConnection::SendHandshake(int kind) {
    CConnectionManager* manager = CConnectionManager::GetInstance();
    if (!manager) return;
    const tHandshakeBody body{LocalMemberId(), m_nMemberId, m_nKey};
    manager->SendControl(m_expectedId, kind, &body, sizeof body);
}

// Sends no request itself: the send time is stamped here, so Update sends the first connect once
// more than kResendMs has passed, and repeats it until the handshake is confirmed.
int CConnection::Connect(int memberId, const CNetworkId& id) {
    CNetworkLocks hold;
    m_nMemberId = memberId;
    m_expectedId = id;
    m_nState = STATE_CONNECTING;
    if (CTransportManager* transports = CTransportManager::GetInstance()) {
        transports->Connect(id);
        // The key derives from the local network id, so it is the same in each resend and the peer
        // can recognise a retry.
        m_nKey = transports->GetLocalId().GetHash();
    }
    m_nLastReceive = m_nLastSend = m_nLastUpdate = Now();
    return 0;
}

// Unlike Connect, this answers at once; Update repeats the accept while no acknowledge comes. The
// key must be stored before the handshake is sent, because the body carries it.
int CConnection::Accept(int memberId, const CNetworkId& id, std::uint64_t key) {
    CNetworkLocks hold;
    m_nMemberId = memberId;
    m_expectedId.Set(id);
    m_nState = STATE_ACCEPTING;
    if (CTransportManager* transports = CTransportManager::GetInstance()) transports->Connect(m_expectedId);
    m_nKey = key;
    m_nLastReceive = m_nLastSend = m_nLastUpdate = Now();
    SendHandshake(CConnectionManager::CONTROL_ACCEPT);
    return 0;
}

// The state changes first, so a repeated call returns early and sends no second notice or event.
// The object stays in the manager's table until CConnectionManager::Update or Shutdown frees it.
int CConnection::Disconnect() {
    CMutexHolder hold(GetConnectionLock());
    if (m_nState == STATE_DISCONNECTED) return 0;
    m_nState = STATE_DISCONNECTED;
    if (CConnectionManager* manager = CConnectionManager::GetInstance()) {
        const std::int32_t member = LocalMemberId();
        manager->SendControl(m_expectedId, CConnectionManager::CONTROL_DISCONNECT, &member, sizeof member);
    }
    PostEvent(CConnectionManager::CONNECTION_CLOSED);
    return 0;
}

// The caller must hold the connection lock. A ping goes out when nothing was sent for more than
// kKeepAliveMs, or when the peer has been silent for more than kSilenceMs and the last ping is
// older than kKeepAliveMs; the second case applies even while this side keeps sending.
void CConnection::KeepAlive(std::uint32_t now) {
    if (m_nState != STATE_CONNECTED) return;
    const bool quiet = Since(now, m_nLastReceive) > static_cast<std::int32_t>(kSilenceMs) &&
                       Since(now, m_nLastPing) > static_cast<std::int32_t>(kKeepAliveMs);
    if (!quiet && Since(now, m_nLastSend) <= static_cast<std::int32_t>(kKeepAliveMs)) return;
    m_nLastSend = m_nLastPing = now;
    if (CTransportManager* transports = CTransportManager::GetInstance()) transports->SendPing(m_expectedId);
}

int CConnection::Update() {
    // The network thread changes the same times and states under this lock.
    CMutexHolder hold(GetConnectionLock());
    const std::uint32_t now = Now();
    if ((m_nState == STATE_CONNECTING || m_nState == STATE_ACCEPTING) &&
        Since(now, m_nLastSend) > static_cast<std::int32_t>(kResendMs)) {
        SendHandshake(m_nState == STATE_CONNECTING ? CConnectionManager::CONTROL_CONNECT
                                                   : CConnectionManager::CONTROL_ACCEPT);
        m_nLastSend = now;
    }
    KeepAlive(now);
    if (m_nState == STATE_CONNECTED) {
        // Silence is measured up to the previous update, not to now, so a long pause between
        // updates is not at once blamed on the peer: with the last receive at 990, the previous
        // update at 1000 and now at 60000, the silence is 10 ms.
        if (Since(m_nLastUpdate, m_nLastReceive) > static_cast<std::int32_t>(kSilenceMs)) {
            if (!m_bSilent) {
                m_bSilent = true;
                PostEvent(CConnectionManager::CONNECTION_SILENT);
            }
            // The mark moves forward as long as the silence lasts. The flag is cleared only after
            // more than 1000 ms without silence, so an unsteady link does not post
            // CONNECTION_SILENT over and over.
            m_nSilenceMark = now;
        } else if (m_bSilent && Since(m_nLastUpdate, m_nSilenceMark) > 1000) {
            m_bSilent = false;
        }
    }
    // OnControl records the confirmed id but leaves the state alone; the change to connected, and
    // its event, happen here.
    if ((m_nState == STATE_CONNECTING || m_nState == STATE_ACCEPTING) && m_confirmedId == m_expectedId) {
        m_nState = STATE_CONNECTED;
        PostEvent(CConnectionManager::CONNECTION_ESTABLISHED);
    }
    // A timeout of zero or less disables this check. The session event is posted only when the
    // lost peer is the room's server.
    if (m_nState == STATE_CONNECTED && m_nTimeOut > 0 && Since(m_nLastUpdate, m_nLastReceive) > m_nTimeOut) {
        CMatching* matching = PeekMatchingInstance();
        if (matching && m_nMemberId == matching->GetServerMemberId()) COnline::GetInstance()->PostSessionEvent(5, 0);
        Disconnect();
    }
    m_nLastUpdate = now;
    return 0;
}

// Returns 0 without sending on a closed connection and -1 when the manager or the transports are
// absent, otherwise the transport's result. Sending is allowed during the handshake too.
int CConnection::Send(int type, const void* payload, int length) {
    CMutexHolder hold(GetConnectionLock());
    if (m_nState == STATE_DISCONNECTED) return 0;
    CConnectionManager* manager = CConnectionManager::GetInstance();
    CTransportManager* transports = CTransportManager::GetInstance();
    if (!manager || !transports) return -1;
    const int result = transports->SendTo(manager->GetTransportTypeOf(type), m_expectedId, type, payload, length);
    if (result >= 0) m_nLastSend = Now();
    return result;
}

// ---- CConnectionManager: instance and message table --------------------------------------------

CConnectionManager::~CConnectionManager() = default;

CConnectionManager* CConnectionManager::GetInstance() { return s_instance.load(); }

bool CConnectionManager::IsInitialised() {
    CConnectionManager* manager = GetInstance();
    return manager && manager->m_bInitialised;
}

int CConnectionManager::Create() {
    if (!GetInstance()) s_instance.store(new CConnectionManager());
    CConnectionManager* manager = GetInstance();
    if (!manager->m_bInitialised) manager->Initialise();
    return 0;
}

// The instance stays published during Shutdown because the closing connections reach the manager
// through GetInstance to send their notices.
void CConnectionManager::Destroy() {
    CConnectionManager* manager = GetInstance();
    if (!manager) return;
    manager->Shutdown();
    s_instance.store(nullptr);
    delete manager;
}

// The handlers and the connection layer are set before the transports are created, so that a
// message arriving at once finds its route.
void CConnectionManager::Initialise() {
    RegisterRawHandler(MESSAGE_PROBE, 0, &HandleProbe);
    RegisterRawHandler(MESSAGE_CONTROL, 0, &HandleControl);
    CMatching* matching = PeekMatchingInstance();
    for (int channel = 0; channel < 3; ++channel)
        m_channelTypes[channel] = static_cast<tTRANSPORT_TYPE>(matching ? matching->GetTransportType(channel) : 0);
    {
        CMutexHolder hold(GetConnectionLock());
        for (CConnection*& connection : m_connections) connection = nullptr;
    }
    SetConnectionLayer(this);
    CTransportManager::Create();
    if (CTransportManager* transports = CTransportManager::GetInstance())
        for (tTRANSPORT_TYPE type : m_channelTypes) transports->CreateTransports(type);
    m_bInitialised = true;
}

// The order matters: the disconnect notices need the transports, so these are destroyed after the
// connections are closed.
void CConnectionManager::Shutdown() {
    m_bInitialised = false;
    DisconnectAll();
    for (CConnection*& connection : m_connections) {
        CMutexHolder hold(GetConnectionLock());
        delete connection;
        connection = nullptr;
    }
    CTransportManager::Destroy();
    if (GetConnectionLayer() == this) SetConnectionLayer(nullptr);
    UnregisterMessage(MESSAGE_PROBE);
    UnregisterMessage(MESSAGE_CONTROL);
    m_events.Clear();
}

int CConnectionManager::RegisterMemberHandler(int type, int channel, tMemberHandler handler) {
    if (type < 0 || type >= kMessageTypes) return -1;
    CMutexHolder hold(GetConnectionLock());
    s_messageTypes[type].channel = channel;
    s_messageTypes[type].member = handler;
    return 0;
}

int CConnectionManager::RegisterRawHandler(int type, int channel, tRawHandler handler) {
    if (type < 0 || type >= kMessageTypes) return -1;
    CMutexHolder hold(GetConnectionLock());
    s_messageTypes[type].channel = channel;
    s_messageTypes[type].raw = handler;
    return 0;
}

int CConnectionManager::UnregisterMessage(int type) {
    if (type >= 0 && type < kMessageTypes) {
        CMutexHolder hold(GetConnectionLock());
        s_messageTypes[type] = tMessageEntry();
    }
    return -1;
}

bool CConnectionManager::IsRegistered(int type) {
    if (type < 0 || type >= kMessageTypes) return false;
    CMutexHolder hold(GetConnectionLock());
    return s_messageTypes[type].member || s_messageTypes[type].raw;
}

tTRANSPORT_TYPE CConnectionManager::GetTransportTypeOf(int type) {
    if (!IsRegistered(type)) return TRANSPORT_NONE;
    CMutexHolder hold(GetConnectionLock());
    const int channel = s_messageTypes[type].channel;
    return channel >= 0 && channel < 3 ? m_channelTypes[channel] : TRANSPORT_NONE;
}

// ---- the connection table --------------------------------------------------------------------

CConnection* CConnectionManager::GetConnection(int memberId) {
    // The matching assigns the slots; an unknown member or a slot out of range yields null. The
    // caller must hold the connection lock while it uses the result, as Update may otherwise
    // delete the connection.
    CMatching* matching = PeekMatchingInstance();
    const int slot = matching ? matching->GetMemberSlot(memberId) : -1;
    if (slot < 0 || slot >= kMaxConnections) return nullptr;
    CMutexHolder hold(GetConnectionLock());
    return m_connections[slot];
}

bool CConnectionManager::IsConnected(int memberId) {
    CMutexHolder hold(GetConnectionLock());
    CConnection* connection = GetConnection(memberId);
    return connection && connection->m_nState == CConnection::STATE_CONNECTED;
}

int CConnectionManager::CountConnections(bool onlyConnected) {
    CMutexHolder hold(GetConnectionLock());
    int count = 0;
    for (CConnection* connection : m_connections)
        if (connection && (!onlyConnected || connection->m_nState == CConnection::STATE_CONNECTED)) ++count;
    return count;
}

// A client that does not ask for all gets just the server's id, whether or not a connection to it
// exists; the server gets each entry in the table, in whatever state.
std::vector<int> CConnectionManager::GetMemberIds(bool all) {
    std::vector<int> ids;
    if (all || IsServer()) {
        CMutexHolder hold(GetConnectionLock());
        for (CConnection* connection : m_connections)
            if (connection) ids.push_back(connection->m_nMemberId);
    } else if (CMatching* matching = PeekMatchingInstance()) {
        ids.push_back(matching->GetServerMemberId());
    }
    return ids;
}

CNetworkId CConnectionManager::GetNetworkId(int memberId) {
    CMutexHolder hold(GetConnectionLock());
    CConnection* connection = GetConnection(memberId);
    return connection ? connection->m_expectedId : CNetworkId();
}

CConnection* CConnectionManager::FindConnectionByNetworkId(const CNetworkId& id) {
    CMutexHolder hold(GetConnectionLock());
    for (CConnection* connection : m_connections)
        if (connection && connection->m_expectedId.IsEqual(id)) return connection;
    return nullptr;
}

int CConnectionManager::FindMemberByNetworkId(const CNetworkId& id) {
    CMutexHolder hold(GetConnectionLock());
    CConnection* connection = FindConnectionByNetworkId(id);
    return connection ? connection->m_nMemberId : -1;
}

int CConnectionManager::Connect(int memberId, const CNetworkId& id) {
    // Both locks are taken here although CConnection::Connect takes them again: holding the
    // connection lock alone and then asking for the table lock would reverse the network thread's
    // order and could deadlock.
    CNetworkLocks hold;
    CConnection* connection = GetConnection(memberId);
    if (!connection) {
        CMatching* matching = PeekMatchingInstance();
        const int slot = matching ? matching->GetMemberSlot(memberId) : -1;
        if (slot < 0 || slot >= kMaxConnections) return -1;
        connection = m_connections[slot] = new CConnection();
    }
    return connection->Connect(memberId, id);
}

// A closed room refuses every request, a full one only those that need a new entry, so a member
// already in the table can repeat its request after its accept was lost.
int CConnectionManager::Accept(int memberId, const CNetworkId& id, std::uint64_t key) {
    CMatching* matching = PeekMatchingInstance();
    if (matching && matching->IsRoomClosed()) return -1;
    CNetworkLocks hold;
    CConnection* connection = GetConnection(memberId);
    if (!connection) {
        if (matching && matching->IsRoomFull()) return -1;
        const int slot = matching ? matching->GetMemberSlot(memberId) : -1;
        if (slot < 0 || slot >= kMaxConnections) return -1;
        connection = m_connections[slot] = new CConnection();
    }
    return connection->Accept(memberId, id, key);
}

int CConnectionManager::Disconnect(int memberId) {
    CMutexHolder hold(GetConnectionLock());
    CConnection* connection = GetConnection(memberId);
    return connection ? connection->Disconnect() : 0;
}

void CConnectionManager::DisconnectAll() {
    CMutexHolder hold(GetConnectionLock());
    for (CConnection* connection : m_connections)
        if (connection) connection->Disconnect();
}

// On the server, each connected peer is told first, the removed member included. Closing its
// connection before the loop would leave that member out, since only connected entries are
// notified.
void CConnectionManager::RemoveMember(int memberId, bool kicked) {
    CMutexHolder hold(GetConnectionLock());
    const bool server = IsServer();
    if (server && IsConnected(memberId)) {
        std::uint8_t body[8] = {};
        std::memcpy(body, &memberId, 4);
        body[4] = kicked ? 1 : 0;
        for (CConnection* connection : m_connections)
            if (connection && connection->m_nState == CConnection::STATE_CONNECTED)
                SendControl(connection->m_expectedId, CONTROL_REMOVED, body, sizeof body);
    }
    // A client that learns of its own removal drops all its connections; otherwise just the named
    // one closes.
    if (server || memberId != LocalMemberId())
        Disconnect(memberId);
    else
        DisconnectAll();
    if (kicked) m_events.Push(CONNECTION_KICKED, &memberId, sizeof memberId);
}

// The lock is taken per step, not across the loop body. The transport is disconnected with it
// released, since the transport table lock ranks before the connection lock.
int CConnectionManager::Update() {
    for (int slot = 0; slot < kMaxConnections; ++slot) {
        CConnection* connection = nullptr;
        {
            CMutexHolder hold(GetConnectionLock());
            connection = m_connections[slot];
        }
        if (!connection) continue;
        connection->Update();
        {
            // The transport thread changes the state (an accepted handshake)
            // under the connection lock.
            CMutexHolder hold(GetConnectionLock());
            if (connection->GetState() != CConnection::STATE_DISCONNECTED) continue;
        }
        if (CTransportManager* transports = CTransportManager::GetInstance())
            transports->Disconnect(connection->m_expectedId);
        CMutexHolder hold(GetConnectionLock());
        m_connections[slot] = nullptr;
        delete connection;
    }
    return 0;
}

// ---- sending ---------------------------------------------------------------------------------

int CConnectionManager::SendToMember(int type, int memberId, const void* payload, int length) {
    CMutexHolder hold(GetConnectionLock());
    CConnection* connection = GetConnection(memberId);
    return connection ? connection->Send(type, payload, length) : 0;
}

int CConnectionManager::SendToServer(int type, const void* payload, int length) {
    CMatching* matching = PeekMatchingInstance();
    return matching ? SendToMember(type, matching->GetServerMemberId(), payload, length) : 0;
}

int CConnectionManager::SendToAll(int type, const void* payload, int length) {
    CMutexHolder hold(GetConnectionLock());
    for (CConnection* connection : m_connections)
        if (connection && connection->m_nState == CConnection::STATE_CONNECTED) connection->Send(type, payload, length);
    return 0;
}

// Needs no connection, so it can answer an unknown sender, as OnProbe does; it also leaves a
// connection's send time unchanged.
int CConnectionManager::SendToAddress(int type, const CNetworkId& id, const void* payload, int length) {
    CTransportManager* transports = CTransportManager::GetInstance();
    return transports ? transports->SendTo(GetTransportTypeOf(type), id, type, payload, length) : -1;
}

int CConnectionManager::BroadcastMessage(int type, const void* payload, int length) {
    CTransportManager* transports = CTransportManager::GetInstance();
    return transports ? transports->Broadcast(GetTransportTypeOf(type), type, payload, length) : -1;
}

// The message is the kind byte followed by the body, so a handshake takes 1 + 16 = 17 bytes.
// Without transports it is dropped silently.
void CConnectionManager::SendControl(const CNetworkId& to, int kind, const void* body, int length) {
    CTransportManager* transports = CTransportManager::GetInstance();
    if (!transports) return;
    NetBitStream stream(kControlStreamSize);
    const std::uint8_t kindByte = static_cast<std::uint8_t>(kind);
    stream.WriteBytes(&kindByte, 1);
    stream.WriteBytes(body, static_cast<std::uint32_t>(length));
    std::uint8_t bytes[kControlStreamSize];
    const std::uint32_t size = stream.GetData(bytes, sizeof bytes);
    transports->SendToAll(MESSAGE_CONTROL, to, bytes, static_cast<int>(size));
}

// ---- receiving -------------------------------------------------------------------------------

void CConnectionManager::Dispatch(int type, const CNetworkId& sender, const std::uint8_t* payload, int length) {
    // Handlers run with the connection lock held; because it is recursive, they can call back into
    // the manager.
    CMutexHolder hold(GetConnectionLock());
    // Pings and pongs have no entry in the table: they refresh the receive time and go no further.
    const bool ping = type == CTransportManager::kTypePing || type == CTransportManager::kTypePong;
    if (!ping && (type < 0 || type >= kMessageTypes || (!s_messageTypes[type].member && !s_messageTypes[type].raw)))
        return;
    // Any message that got this far counts as a sign of life, not only pings. An unknown sender
    // can reach only the raw handler, so its message is dropped when the type has none.
    if (CConnection* connection = FindConnectionByNetworkId(sender)) {
        connection->m_nLastReceive = Now();
        if (!ping && s_messageTypes[type].member) {
            s_messageTypes[type].member(connection->m_nMemberId, payload, length);
            return;
        }
    }
    if (!ping && s_messageTypes[type].raw) s_messageTypes[type].raw(sender, payload, length);
}

void CConnectionManager::KeepAlive() {
    CMutexHolder hold(GetConnectionLock());
    const std::uint32_t now = Now();
    for (CConnection* connection : m_connections)
        if (connection) connection->KeepAlive(now);
}

void CConnectionManager::HandleControl(const CNetworkId& sender, const std::uint8_t* payload, int length) {
    if (CConnectionManager* manager = GetInstance()) manager->OnControl(sender, payload, length);
}

void CConnectionManager::HandleProbe(const CNetworkId& sender, const std::uint8_t* payload, int length) {
    if (CConnectionManager* manager = GetInstance()) manager->OnProbe(sender, payload, length);
}

void CConnectionManager::OnControl(const CNetworkId& sender, const std::uint8_t* payload, int length) {
    NetBitStream stream(kControlStreamSize);
    stream.SetData(payload, static_cast<std::uint32_t>(length < kControlStreamSize ? length : kControlStreamSize));
    std::uint8_t kind = 0;
    stream.ReadBytes(&kind, 1);
    CMatching* matching = PeekMatchingInstance();
    if (!matching) return;
    switch (kind) {
    case CONTROL_CONNECT: {
        // Example: a newcomer sends sender -1, the server picks member 3 and accepts with
        // addressee 3; the newcomer adopts 3 and acknowledges with sender 3, which the server
        // compares with the connection's member id.
        tHandshakeBody body{};
        stream.ReadBytes(&body, sizeof body);
        int member = body.sender;
        if (member < 0) {
            // A newcomer: retries with one key keep the id of its first request.
            member = -1;
            for (CConnection* connection : m_connections)
                if (connection && connection->m_nKey == body.key) {
                    member = connection->m_nMemberId;
                    break;
                }
            if (member < 0) member = matching->GenerateNewMemberId();
        }
        Accept(member, sender, body.key);
        break;
    }
    case CONTROL_ACCEPT:
    case CONTROL_ACKNOWLEDGE: {
        tHandshakeBody body{};
        stream.ReadBytes(&body, sizeof body);
        CConnection* connection = FindConnectionByNetworkId(sender);
        if (!connection || connection->m_nMemberId != body.sender) break;
        connection->m_confirmedId.Set(sender);
        if (kind == CONTROL_ACCEPT) {
            // A newcomer learns its member id from its server's accept.
            if (body.addressee != matching->GetMemberId()) matching->SetMemberId(body.addressee);
            // Sent after the id is adopted, because the body takes its sender from LocalMemberId;
            // with the old id the peer would ignore the acknowledge.
            connection->SendHandshake(CONTROL_ACKNOWLEDGE);
        }
        break;
    }
    case CONTROL_REMOVED: {
        std::int32_t member = 0;
        std::uint8_t kicked = 0;
        stream.ReadBytes(&member, 4);
        stream.ReadBytes(&kicked, 1);
        // Only the room server's established connection may remove members.
        CConnection* from = FindConnectionByNetworkId(sender);
        if (!from || from->m_nState != CConnection::STATE_CONNECTED ||
            from->m_nMemberId != matching->GetServerMemberId())
            break;
        RemoveMember(member, kicked != 0);
        break;
    }
    case CONTROL_DISCONNECT: {
        std::int32_t member = 0;
        stream.ReadBytes(&member, 4);
        // Only the member's own connection may disconnect it.
        CConnection* connection = GetConnection(member);
        if (!connection || connection->m_nState != CConnection::STATE_CONNECTED ||
            connection->m_nMemberId != member || !connection->m_expectedId.IsEqual(sender))
            break;
        // The server passes the departure on to the other connected peers through RemoveMember; a
        // client just closes its own connection to that member.
        if (matching->IsServer())
            RemoveMember(member, false);
        else
            connection->Disconnect();
        break;
    }
    default: break;
    }
}

void CConnectionManager::OnProbe(const CNetworkId& sender, const std::uint8_t* payload, int length) {
    tProbe probe{};
    // Copies at most kProbeSize bytes and none for a negative length; what a short payload lacks
    // stays zero, and a zero request field reads as an answer.
    std::memcpy(&probe, payload, static_cast<std::size_t>(length < kProbeSize ? (length > 0 ? length : 0) : kProbeSize));
    if (probe.request) {
        // The flag is cleared before the echo, or the two ends would bounce the probe back and
        // forth without end. The send time goes back untouched, so the asker can compare it with
        // its own clock.
        probe.request = 0;
        SendToAddress(MESSAGE_PROBE, sender, &probe, kProbeSize);
        return;
    }
    CConnection* connection = GetConnection(probe.memberId);
    if (!connection) return;
    const std::uint32_t now = GetOnlineTimeMs();
    // A send time of 1000 and a current time of 1080 give 80 ms. A negative difference is recorded
    // as 0.
    const std::int32_t roundTrip = Since(now, probe.sendTime);
    // Answers older than the newest accepted one, or slower than kProbeMaxAgeMs, are kept out of
    // the round-trip data; an equal sequence still counts.
    if (probe.sequence >= s_lastProbeSequence && roundTrip <= static_cast<std::int32_t>(kProbeMaxAgeMs)) {
        connection->m_roundTrip.AddData(roundTrip > 0 ? roundTrip : 0);
        s_lastProbeSequence = probe.sequence;
    }
    connection->m_nLastReceive = Now();
}
