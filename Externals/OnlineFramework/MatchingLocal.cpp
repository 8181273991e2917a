/*
 * Finds and runs rooms by broadcast: a server announces its room, a searching machine asks for
 * announcements and lists those that match its filter, and joining connects to the server of a
 * listed room. After Init an Update has to run before rooms can be searched or created, because
 * the connected flag is set when that Update handles the posted event. Announcements fill the room
 * list, while room state and member addresses travel through Serialize and Load. The network
 * thread also uses m_roomsLock, so calls to the connection manager are made outside it.
 */
#include "online/MatchingLocal.h"

#include <algorithm>
#include <cstring>

#include "online/ConnectionManager.h"
#include "online/NetBitStream.h"
#include "online/OnlineClock.h"
#include "online/TransportManager.h"

namespace {
// Cut to 32 bits, so the time wraps after about 49.7 days. Unsigned subtraction still gives the
// right distance across the wrap.
std::uint32_t Now() { return static_cast<std::uint32_t>(GetOnlineClock().GetTimeMs()); }

CConnectionManager* Connections() {
    return CConnectionManager::IsInitialised() ? CConnectionManager::GetInstance() : nullptr;
}

// Null when there is no instance or when another backend is installed; the static handlers then
// drop the message.
CMatchingLocal* Instance() { return dynamic_cast<CMatchingLocal*>(PeekMatchingInstance()); }

// The network id as it lies in memory: TCP port, 2 padding bytes, TCP
// address, UDP port, 2 padding bytes, UDP address, the two 32-bit ids, flags.
constexpr int kNetworkIdBytes = 28;

// Uses memcpy because fields can lie at unaligned offsets, such as 29 in an announcement. The
// bytes keep the machine's own order, so sender and receiver must share it.
void PutU32(std::uint8_t* out, std::uint32_t value) { std::memcpy(out, &value, 4); }
void PutU16(std::uint8_t* out, std::uint16_t value) { std::memcpy(out, &value, 2); }
std::uint32_t GetU32(const std::uint8_t* in) {
    std::uint32_t value;
    std::memcpy(&value, in, 4);
    return value;
}
std::uint16_t GetU16(const std::uint8_t* in) {
    std::uint16_t value;
    std::memcpy(&value, in, 2);
    return value;
}

void WriteNetworkId(std::uint8_t* out, const CNetworkId& id) {
    // Keeps the padding at offsets 2 and 10 at zero.
    std::memset(out, 0, kNetworkIdBytes);
    PutU16(out + 0, id.GetTcpPort());
    PutU32(out + 4, id.GetTcpAddress());
    PutU16(out + 8, id.GetUdpPort());
    PutU32(out + 12, id.GetUdpAddress());
    PutU32(out + 16, id.GetId3());
    PutU32(out + 20, id.GetId4());
    PutU32(out + 24, id.GetFlags());
}

CNetworkId ReadNetworkId(const std::uint8_t* in) {
    CNetworkId id;
    // The flags lie last but are needed first: only the parts they name are taken over, and the
    // others stay as in a default id.
    const std::uint32_t flags = GetU32(in + 24);
    if (flags & CNetworkId::FLAG_TCP) id.SetTcp(GetU32(in + 4), GetU16(in + 0));
    if (flags & CNetworkId::FLAG_UDP) id.SetUdp(GetU32(in + 12), GetU16(in + 8));
    if (flags & CNetworkId::FLAG_ID3) id.SetId3(GetU32(in + 16));
    if (flags & CNetworkId::FLAG_ID4) id.SetId4(GetU32(in + 20));
    return id;
}

// "host.lan" becomes "host". Without a dot, find returns npos and substr gives the whole name.
std::string CutAtDot(const std::string& name) { return name.substr(0, name.find('.')); }
} // namespace

CMatchingLocal::CMatchingLocal() {
    // The mutex has to exist before Reset locks it.
    MutexInit(&m_roomsLock);
    Reset();
}

CMatchingLocal::~CMatchingLocal() {
    {
        CMutexHolder hold(&m_roomsLock);
        m_rooms.clear();
    }
    MutexDestroy(&m_roomsLock);
}

// Returns to the state without a room or a list. The own id and the server id get different
// negative values, so they cannot match. A zero m_nLastSearch makes the next Search send at once.
// m_nNextRoomKey is not reset, so a key from an old list does not come to mean another room.
void CMatchingLocal::Reset() {
    CMutexHolder hold(&m_roomsLock);
    m_nLastSearch = 0;
    m_bSearching = false;
    m_roomInfo.closed.SetValue(true);
    m_roomInfo.hidden.SetValue(true);
    m_roomInfo.memberSeed.SetValue(0);
    m_nMemberId = -1;
    m_nServerMemberId = -2;
    m_roomInfo.reserved.SetValue(-3);
    m_rooms.clear();
    for (MemberInfoNetStruct& record : m_memberTable) {
        record.memberId.SetValue(-1);
        record.networkId.SetValue(CNetworkId());
    }
}

std::size_t CMatchingLocal::CountRooms() {
    CMutexHolder hold(&m_roomsLock);
    return m_rooms.size();
}

int CMatchingLocal::Init(int maxMembers) {
    CMatching::Init(maxMembers);
    // Already connected: the base has only repeated its event, and the handlers and room state
    // stay as they are.
    if (m_bConnected) return 0;
    // Registration follows the base Init, which creates the connection manager. The base has also
    // emptied the queues by now, so the event posted below survives until ProcessEvents sets
    // m_bConnected.
    CConnectionManager::RegisterRawHandler(kRoomMessage, 2, &HandleRoomMessage);
    CConnectionManager::RegisterRawHandler(kRoomReplyMessage, 1, &HandleRoomMessage);
    CConnectionManager::RegisterMemberHandler(kServerMessage, 1, &HandleMemberMessage);
    Reset();
    PostInternal(MATCHING_INT_CONNECTED);
    return 0;
}

int CMatchingLocal::Exit() {
    if (!m_bConnected) return 0;
    // The base leaves the room first (a server announces it as closing),
    // then clears the connected flag.
    CMatching::Exit();
    CConnectionManager::UnregisterMessage(kRoomMessage);
    CConnectionManager::UnregisterMessage(kRoomReplyMessage);
    CConnectionManager::UnregisterMessage(kServerMessage);
    return 0;
}

int CMatchingLocal::GetTransportType(int channel) {
    if (channel == 0 || channel == 2) return TRANSPORT_UDP;
    if (channel == 1) return TRANSPORT_TCP;
    return TRANSPORT_NONE;
}

int CMatchingLocal::SearchRooms(CRoomSearchFilter* filter, int, bool) {
    if (!m_bConnected) return -1;
    // Clears the member and server ids along with the old list, so a search also gives up the role
    // of server.
    Reset();
    bool listed = false;
    {
        CMutexHolder hold(&m_roomsLock);
        // Set under the lock because OnAnnouncement tests new rooms against this filter.
        m_searchFilter = filter ? *filter : CRoomSearchFilter();
        m_bSearching = true;
        listed = !m_rooms.empty();
    }
    if (listed) PostInternal(MATCHING_INT_ROOM_LIST);
    return 0;
}

int CMatchingLocal::StopSearch() {
    PostInternal(MATCHING_INT_STOP_SEARCH);
    return 0;
}

int CMatchingLocal::GenerateNewMemberId() {
    const std::uint32_t inUse = GetConnectedMemberMask();
    CMutexHolder hold(&m_roomsLock);
    // Every slot is met within 17 × 32 seeds; a full room yields none.
    for (int attempt = 0; attempt < 17 * kMembers; ++attempt) {
        const int seed = *m_roomInfo.memberSeed.GetValue();
        m_roomInfo.memberSeed.SetValue(seed + 1);
        // Masking keeps n from being negative, so the ids made from it are positive.
        const int n = seed & 0x0FFFFFFF;
        // Steps through the blocks of 16 first and through the ids within a block second: seeds 0,
        // 1 and 17 give ids 1, 17 and 2, which lie in slots 0, 1 and 0. Seeds whose slot is taken
        // are used up and skipped.
        const int id = n / 17 + 16 * (n % 17) + 1;
        if ((GetMemberMask(id) & inUse) == 0) return id;
    }
    return -1;
}

void CMatchingLocal::FillOwnMemberRecord() {
    const int slot = GetMemberSlot(m_nMemberId);
    // Without a member id there is no slot, and nothing is written.
    if (slot < 0 || slot >= kMembers) return;
    CTransportManager* transports = CTransportManager::GetInstance();
    m_memberTable[slot].memberId.SetValue(m_nMemberId);
    m_memberTable[slot].networkId.SetValue(transports ? transports->GetLocalId() : CNetworkId());
}

int CMatchingLocal::CreateRoom(bool visible, CRoomAttributes* attributes) {
    if (!m_bConnected) return -1;
    Reset();
    m_bSearching = true;
    const int id = GenerateNewMemberId();
    // Equal, valid ids are what makes this machine the server, so both are set before the calls
    // below that depend on IsServer.
    m_nMemberId = id;
    m_nServerMemberId = id;
    m_bRoomHidden = false;
    // Does nothing on a locked room, which then stays closed and hidden as Reset left it.
    OpenRoom(visible);
    PostInternal(MATCHING_INT_ROOM_ENTERED);
    // Has to come before Announce, which sends these attributes.
    if (attributes) m_roomAttributes = *attributes;
    FillOwnMemberRecord();
    if (!IsRoomHidden()) Announce(false);
    return 0;
}

// Like the other state changes, this only posts ROOM_STATE; Update decides whether the server
// broadcasts it.
int CMatchingLocal::OpenRoom(bool visible) {
    if (m_bRoomLocked) return 0;
    {
        CMutexHolder hold(&m_roomsLock);
        m_roomInfo.closed.SetValue(false);
        m_roomInfo.hidden.SetValue(!visible);
    }
    PostInternal(MATCHING_INT_ROOM_STATE);
    return 0;
}

int CMatchingLocal::CloseRoom() {
    {
        CMutexHolder hold(&m_roomsLock);
        // Read before the lines below overwrite the hidden state. Closing ignores the room lock,
        // so LockRoom can close first and lock afterwards.
        m_bRoomHidden = IsRoomHidden();
        m_roomInfo.closed.SetValue(true);
        m_roomInfo.hidden.SetValue(true);
    }
    PostInternal(MATCHING_INT_ROOM_STATE);
    return 0;
}

int CMatchingLocal::ShowRoom() {
    if (m_bRoomLocked) return 0;
    {
        CMutexHolder hold(&m_roomsLock);
        m_roomInfo.hidden.SetValue(false);
    }
    PostInternal(MATCHING_INT_ROOM_STATE);
    return 0;
}

// An open but hidden room is no longer announced, so other machines drop it from their lists after
// kRoomExpiryMs.
int CMatchingLocal::HideRoom() {
    {
        CMutexHolder hold(&m_roomsLock);
        m_roomInfo.hidden.SetValue(true);
    }
    PostInternal(MATCHING_INT_ROOM_STATE);
    return 0;
}

// Only the server can find its room full. A limit of zero or less means no limit.
bool CMatchingLocal::IsRoomFull() {
    return IsServer() && m_nMaxMembers > 0 && GetMemberCount() >= m_nMaxMembers;
}

int CMatchingLocal::LeaveRoom() {
    // Sent while the ids and connections still exist, so that listeners can remove the room at
    // once. After Reset this machine would no longer count as server.
    if (IsServer()) Announce(true);
    if (CConnectionManager* connections = Connections()) connections->DisconnectAll();
    Reset();
    PostInternal(MATCHING_INT_ROOM_LEFT);
    return 0;
}

int CMatchingLocal::KickMember(int memberId) {
    if (CConnectionManager* connections = Connections()) connections->RemoveMember(memberId, true);
    return 0;
}

std::string CMatchingLocal::GetMemberName(int memberId) {
    CTransportManager* transports = CTransportManager::GetInstance();
    if (!transports) return std::string();
    if (memberId == m_nMemberId) return transports->GetLocalHostName();
    CConnectionManager* connections = Connections();
    return connections ? CutAtDot(transports->GetHostName(connections->GetNetworkId(memberId))) : std::string();
}

int CMatchingLocal::GetMemberCount() {
    CConnectionManager* connections = Connections();
    // The extra one is this machine itself, so the count is 1 without a connection manager.
    return (connections ? connections->CountConnections(false) : 0) + 1;
}

bool CMatchingLocal::IsInRoom() {
    if (IsServer()) return true;
    CConnectionManager* connections = Connections();
    // While a join is under way the server id is set but not yet connected, so the answer is still
    // false.
    return connections && connections->IsConnected(m_nServerMemberId);
}

bool CMatchingLocal::IsMemberConnected(int memberId) {
    if (memberId == m_nMemberId) return IsInRoom();
    CConnectionManager* connections = Connections();
    if (connections && connections->IsConnected(memberId)) return true;
    // A machine that is not the server may lack a direct connection to another member, so it falls
    // back on the replicated table, where an occupied slot is enough. The server relies on its
    // connections alone.
    if (IsServer() || !IsInRoom()) return false;
    const int slot = GetMemberSlot(memberId);
    return slot >= 0 && slot < kMembers && *m_memberTable[slot].memberId.GetValue() >= 0;
}

std::vector<tRoomInfo> CMatchingLocal::GetRoomList() {
    std::vector<tRoomInfo> list;
    // The entries are copied under the lock, so the caller can use the list while announcements
    // change m_rooms.
    CMutexHolder hold(&m_roomsLock);
    for (const auto& [key, peer] : m_rooms) {
        tRoomInfo info;
        info.roomId = key;
        info.name = peer.hostName;
        info.count = peer.memberCount;
        info.attributes = peer.attributes;
        info.extra = peer.answerDelay;
        list.push_back(info);
    }
    return list;
}

CRoomAttributes CMatchingLocal::GetRoomAttributesById(std::uint64_t roomKey) {
    CMutexHolder hold(&m_roomsLock);
    auto it = m_rooms.find(roomKey);
    return it == m_rooms.end() ? CRoomAttributes() : it->second.attributes;
}

// Reports failure through an event, which ProcessEvents publishes as MATCHING_EVENT_INVITE_FAILED.
// ReceiveInvitation works the same way.
int CMatchingLocal::SendInvitation(const char*, const char*, bool) {
    PostInternal(MATCHING_INT_INVITE_SEND_FAILED);
    return 0;
}

int CMatchingLocal::ReceiveInvitation() {
    PostInternal(MATCHING_INT_INVITE_RECEIVE_FAILED);
    return 0;
}

// Only starts the join. The result is 0 even for a key that is not listed or a room that is full;
// those cases are reported through LOBBY_ERROR_A and LOBBY_ERROR_B. Success shows later, when
// Update sees the connection.
int CMatchingLocal::JoinRoom(std::uint64_t roomKey) {
    int serverId = -2;
    CNetworkId serverAddress;
    {
        CMutexHolder hold(&m_roomsLock);
        auto it = m_rooms.find(roomKey);
        if (it == m_rooms.end()) {
            PostInternal(MATCHING_INT_LOBBY_ERROR_A);
            return 0;
        }
        // This machine would come on top of the listed count: with a limit of 4, a room of 3 can
        // be joined and one of 4 is full.
        if (it->second.memberCount >= m_nMaxMembers) {
            PostInternal(MATCHING_INT_LOBBY_ERROR_B);
            return 0;
        }
        serverId = it->second.memberId;
        serverAddress = it->second.networkId;
        m_nServerMemberId = serverId;
        m_bSearching = false;
    }
    // Connected outside the rooms lock: the network thread takes it after
    // the connection lock.
    if (CConnectionManager* connections = Connections()) connections->Connect(serverId, serverAddress);
    return 0;
}

void CMatchingLocal::Announce(bool closing) {
    CConnectionManager* connections = Connections();
    CTransportManager* transports = CTransportManager::GetInstance();
    if (!connections || !transports) return;
    // Byte 0 holds the kind, 1 to 28 the network id, 29 the member id, 33 the member count and 37
    // the closing flag; the attributes follow. ReadAnnouncement uses the same offsets, so the two
    // must change together.
    std::uint8_t head[kAnnouncementHead] = {};
    head[0] = KIND_ANNOUNCEMENT;
    WriteNetworkId(head + 1, transports->GetLocalId());
    PutU32(head + 29, static_cast<std::uint32_t>(m_nMemberId));
    PutU32(head + 33, static_cast<std::uint32_t>(GetMemberCount()));
    head[37] = closing ? 1 : 0;
    NetBitStream stream(kStreamSize);
    stream.WriteBytes(head, sizeof head);
    m_roomAttributes.SerializeParts(stream, CRoomAttributes::kAnnouncedParts);
    std::uint8_t payload[kStreamSize];
    const std::uint32_t length = stream.GetData(payload, sizeof payload);
    connections->BroadcastMessage(kRoomMessage, payload, static_cast<int>(length));
}

void CMatchingLocal::Search(std::uint32_t now) {
    // The pause between requests, in seconds, grows by one for each listed room up to the maximum.
    const int interval = std::min<int>(static_cast<int>(CountRooms()) + kSearchIntervalBase, kSearchIntervalMax);
    const std::uint32_t seconds = (now - m_nLastSearch) / 1000u;
    // Compares whole seconds strictly: with an interval of 5 the next request goes out at 6000 ms,
    // not at 5999.
    if (m_nLastSearch == 0 || seconds > static_cast<std::uint32_t>(interval)) {
        // An earlier request has had its full interval and the list is still empty. The search
        // goes on regardless.
        if (m_nLastSearch != 0 && CountRooms() == 0) PostInternal(MATCHING_INT_SEARCH_TIMEOUT);
        const std::uint8_t kind = KIND_SEARCH;
        CConnectionManager* connections = Connections();
        // The time is kept only when the broadcast reports success, so a failed one is tried again
        // at the next Update.
        if (connections && connections->BroadcastMessage(kRoomMessage, &kind, 1) > 0) m_nLastSearch = now;
    }
    CMutexHolder hold(&m_roomsLock);
    // Announcements are what renews lastSeen, and the server sends them in answer to requests. The
    // expiry time must therefore outlast the longest interval, or rooms would vanish between two
    // answers.
    for (auto it = m_rooms.begin(); it != m_rooms.end();)
        it = now - it->second.lastSeen > kRoomExpiryMs ? m_rooms.erase(it) : std::next(it);
}

int CMatchingLocal::Update() {
    CMatching::Update();
    if (!m_bConnected) return -1;
    // CreateRoom sets m_bSearching too, so the server test is what keeps a host from sending
    // requests.
    if (m_bSearching && !IsServer()) Search(Now());

    if (CConnectionManager* connections = Connections()) {
        auto& events = connections->GetEvents();
        if (events.Find(CConnectionManager::CONNECTION_ESTABLISHED)) {
            int member = -1;
            events.GetData(CConnectionManager::CONNECTION_ESTABLISHED, &member, 4);
            events.Pop(CConnectionManager::CONNECTION_ESTABLISHED);
            if (IsServer()) {
                // Passes the new member count on to machines that have the room in their lists.
                if (!IsRoomClosed() && !IsRoomHidden()) Announce(false);
            } else if (m_nMemberId >= 0) {
                // Reached on a joining machine once it has its own id; the internal event makes
                // the next ProcessEvents add the local player.
                FillOwnMemberRecord();
                PostInternal(MATCHING_INT_ROOM_ENTERED);
            }
        }
    }
    int removed = -1;
    // When the removed member is this machine, the removal is also published as a lost room.
    if (GetEvents().Find(MATCHING_EVENT_MEMBER_REMOVED) &&
        GetEvents().GetData(MATCHING_EVENT_MEMBER_REMOVED, &removed, 4) == 4 && removed == m_nMemberId)
        GetEvents().Push(MATCHING_EVENT_ROOM_LOST);
    // An open, hidden room is not broadcast. A closed one is sent with the closing flag, which
    // makes listeners erase it.
    if (GetInternalEvents().Find(MATCHING_INT_ROOM_STATE, true) && IsServer() &&
        (!*m_roomInfo.hidden.GetValue() || IsRoomClosed()))
        Announce(IsRoomClosed());
    return 0;
}

bool CMatchingLocal::Serialize(int peer, int packet, NetBitStream& stream) {
    // The base part goes first, then the room info, then the member records, and Load reads them
    // in that order.
    bool wrote = CMatching::Serialize(peer, packet, stream);
    const bool server = IsServer();
    CConnectionManager* connections = Connections();
    {
        CMutexHolder hold(&m_roomsLock);
        m_roomInfo.SetAuthority(server);
        wrote = m_roomInfo.Serialize(stream, peer, packet) != 0 || wrote;
    }
    for (int slot = 0; slot < kMembers; ++slot) {
        MemberInfoNetStruct& record = m_memberTable[slot];
        const int id = *record.memberId.GetValue();
        // The server clears the records of members whose connection is gone before it writes them,
        // so the change goes out with this pass.
        if (server && id >= 0 && id != m_nMemberId && !(connections && connections->IsConnected(id))) {
            record.memberId.SetValue(-1);
            record.networkId.SetValue(CNetworkId());
        }
        // The server has authority over all records, another machine only over its own.
        record.SetAuthority(server || (id >= 0 && id == m_nMemberId));
        // The server does not send a member's record back to that member.
        const bool send = !(server && peer == *record.memberId.GetValue());
        wrote = record.Serialize(send, stream, peer, packet) != 0 || wrote;
    }
    return wrote;
}

void CMatchingLocal::Load(int peer, int packet, NetBitStream& stream) {
    CMatching::Load(peer, packet, stream);
    {
        CMutexHolder hold(&m_roomsLock);
        // The server makes this call too, passing false instead of skipping it, because the member
        // records follow in the same stream.
        m_roomInfo.NetStruct::Load(!IsServer(), stream, peer, 0);
    }
    for (MemberInfoNetStruct& record : m_memberTable) record.NetStruct::Load(stream, peer, 0);
}

void CMatchingLocal::ProcessAcknowledgedPacket(int peer, int packet) {
    CMatching::ProcessAcknowledgedPacket(peer, packet);
    m_roomInfo.ProcessAcknowledgedPacket(peer, packet);
    for (MemberInfoNetStruct& record : m_memberTable) record.ProcessAcknowledgedPacket(peer, packet);
}

void CMatchingLocal::ProcessLostPacket(int peer, int packet) {
    CMatching::ProcessLostPacket(peer, packet);
    m_roomInfo.ProcessLostPacket(peer, packet);
    for (MemberInfoNetStruct& record : m_memberTable) record.ProcessLostPacket(peer, packet);
}

// ---- messages ----------------------------------------------------------------------------

void CMatchingLocal::HandleRoomMessage(const CNetworkId& sender, const std::uint8_t* payload, int length) {
    if (CMatchingLocal* matching = Instance()) matching->OnRoomMessage(sender, payload, length);
}

void CMatchingLocal::HandleMemberMessage(int memberId, const std::uint8_t* payload, int length) {
    if (CMatchingLocal* matching = Instance()) matching->OnMemberMessage(memberId, payload, length);
}

void CMatchingLocal::OnRoomMessage(const CNetworkId&, const std::uint8_t* payload, int length) {
    if (!payload || length < 1) return;
    // Both raw message types arrive here, and the first byte tells them apart. A search is
    // answered by broadcast, so one answer can serve several searching machines.
    if (payload[0] == KIND_SEARCH) {
        if (IsServer() && !IsRoomHidden() && !IsRoomClosed()) Announce(false);
    } else if (payload[0] == KIND_ANNOUNCEMENT && !IsServer()) {
        OnAnnouncement(payload, length);
    }
}

void CMatchingLocal::OnMemberMessage(int, const std::uint8_t* payload, int length) {
    // One byte for the kind and four for the new server's id make up the minimum of 5.
    if (!payload || length < 5 || payload[0] != KIND_NEW_SERVER) return;
    const int server = static_cast<int>(GetU32(payload + 1));
    // Stored before the event is pushed, because ProcessEvents then works out the authority from
    // IsServer.
    m_nServerMemberId = server;
    GetInternalEvents().Push(MATCHING_INT_SERVER_ID, &server, 4);
}

bool CMatchingLocal::ReadAnnouncement(const std::uint8_t* payload, int length, tMatchingPeer& peer, bool& closing) {
    // The fixed part has to be complete, since the offsets below are read without further checks.
    if (!payload || length < kAnnouncementHead) return false;
    peer.networkId = ReadNetworkId(payload + 1);
    peer.memberId = static_cast<int>(GetU32(payload + 29));
    peer.memberCount = static_cast<int>(GetU32(payload + 33));
    closing = payload[37] != 0;
    // Attributes cut short read as what is there; the rest counts as zero bits.
    peer.attributes.LoadFromBuffer(payload + kAnnouncementHead,
                                   static_cast<std::uint32_t>(length - kAnnouncementHead));
    return true;
}

void CMatchingLocal::OnAnnouncement(const std::uint8_t* payload, int length) {
    tMatchingPeer announced;
    bool closing = false;
    if (!ReadAnnouncement(payload, length, announced, closing)) return;
    const CNetworkId& id = announced.networkId;
    const int member = announced.memberId;
    const int count = announced.memberCount;
    const CRoomAttributes& attributes = announced.attributes;

    CConnectionManager* connections = Connections();
    // This machine is already inside here, so the limit itself is still allowed: with a limit of
    // 4, a count of 4 stays and 5 disconnects. It is done before m_roomsLock is taken, to keep the
    // connection lock first.
    if (connections && connections->IsConnected(member) && count > m_nMaxMembers) {
        connections->RemoveMember(member, false);
        PostInternal(MATCHING_INT_LOBBY_ERROR_B);
    }
    const std::uint32_t now = Now();
    bool added = false;
    {
        CMutexHolder hold(&m_roomsLock);
        // Looks for the network id, because the keys are handed out locally and mean nothing to
        // the sender.
        auto listed = std::find_if(m_rooms.begin(), m_rooms.end(),
                                   [&id](const auto& room) { return room.second.networkId.IsEqual(id); });
        if (closing) {
            if (listed != m_rooms.end()) m_rooms.erase(listed);
        } else if (listed != m_rooms.end()) {
            // A known room only has its time and member count renewed; its attributes stay as
            // first heard.
            listed->second.lastSeen = now;
            listed->second.memberCount = count;
        } else if (m_searchFilter.Matches(attributes)) {
            // Only new rooms go through the filter. The key counter is advanced under the lock, so
            // two announcements cannot get the same key.
            tMatchingPeer& peer = m_rooms[m_nNextRoomKey++];
            peer.memberId = member;
            peer.networkId = id;
            peer.lastSeen = now;
            peer.memberCount = count;
            CTransportManager* transports = CTransportManager::GetInstance();
            peer.hostName = transports ? transports->GetHostName(id) : std::string();
            // Milliseconds since the last request; GetRoomList passes it on as extra.
            peer.answerDelay = static_cast<int>(now - m_nLastSearch);
            peer.attributes = attributes;
            added = m_bSearching;
        }
    }
    // Posted after the lock is released, and only for a room newly listed during a search.
    if (added) PostInternal(MATCHING_INT_ROOM_LIST);
}
