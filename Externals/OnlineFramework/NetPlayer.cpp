/*
 * Keeps a table of player slots in step between the members of a session, with the server deciding
 * who gets a slot. Each CNetPlayerInfo is a small state machine whose Update reacts to state
 * changes, whether made locally or received. The manager's Update runs these machines, turns their
 * internal events into public ones, frees slots of disconnected members, picks a new leader and
 * drops answered join requests. The packet callbacks reach the manager through GetInstance; Write
 * and Read must walk the same data in the same order. A client's new player waits in
 * m_joinRequests until the server has given it a slot that became active.
 */
#include "online/NetPlayer.h"

#include <algorithm>
#include <mutex>
#include <new>

#include "online/Matching.h"
#include "online/NetBitStream.h"
#include "online/Online.h"
#include "online/PacketManager.h"

namespace {
// Guards the pointer s_instance, not the manager's contents.
std::mutex s_instanceLock;
CNetPlayerManager* s_instance = nullptr;

bool IsServer() {
    CMatching* matching = PeekMatchingInstance();
    return matching && matching->IsServer();
}

int LocalMemberId() {
    CMatching* matching = PeekMatchingInstance();
    return matching ? matching->GetMemberId() : -1;
}

bool IsTimeMaster() { return COnline::GetInstance()->IsTimeMaster(); }
} // namespace

// ---- CNetPlayerInfo ----------------------------------------------------------------

CNetPlayerInfo::CNetPlayerInfo() {
    AddMember(&m_spare0);
    AddMember(&m_nIndex);
    AddMember(&m_nMemberId);
    AddMember(&m_nLocalNumber);
    AddMember(&m_nState);
    AddMember(&m_spare1);
    AddMember(&m_spare2);
    AddMember(&m_name);
    CNetPlayerInfo::Reset();
}

// Index and name stay, so the slot keeps its place in the table. m_nLastState stays as well, and
// Update still compares against it.
void CNetPlayerInfo::Reset() {
    m_nMemberId.SetValue(-1);
    m_nLocalNumber.SetValue(-1);
    m_nState.SetValue(FREE);
}

// The index test also rules out queued join requests, which carry negative indices.
bool CNetPlayerInfo::IsActive() {
    return GetIndex() >= 0 && GetMemberId() >= 0 && GetLocalNumber() >= 0 && GetState() == ACTIVE;
}

bool CNetPlayerInfo::IsActivating() {
    return GetIndex() >= 0 && GetMemberId() >= 0 && GetLocalNumber() >= 0 &&
           (GetState() == JOIN_REQUESTED || GetState() == JOINING);
}

// A slot without an owner counts as local on the server, which makes the server the one that sends
// its state. IsOwnedBy applies the same rule to a given member id.
bool CNetPlayerInfo::IsLocal() {
    if (IsServer() && GetMemberId() < 0) return true;
    return GetMemberId() == LocalMemberId();
}

bool CNetPlayerInfo::IsOwnedBy(int memberId) {
    CMatching* matching = PeekMatchingInstance();
    if (matching && memberId == matching->GetServerMemberId() && GetMemberId() < 0) return true;
    return memberId == GetMemberId();
}

bool CNetPlayerInfo::IsOwnerConnected() {
    CMatching* matching = PeekMatchingInstance();
    return matching && matching->IsMemberConnected(GetMemberId());
}

bool CNetPlayerInfo::IsLeader() {
    CNetPlayerManager* manager = CNetPlayerManager::GetInstance();
    return manager && manager->GetLeader() == GetIndex();
}

void CNetPlayerInfo::RequestJoin() { m_nState.SetValue(JOIN_REQUESTED); }

// The server moves the slot to LEAVING directly. A client only records the wish, and the server's
// Update calls this method again when it sees LEAVE_REQUESTED.
void CNetPlayerInfo::RequestLeave() { m_nState.SetValue(IsServer() ? LEAVING : LEAVE_REQUESTED); }

// Works like RequestLeave, but the server frees the slot at once without passing through LEAVING.
void CNetPlayerInfo::RequestRemove() {
    if (IsServer()) {
        m_nState.SetValue(FREE);
        m_nMemberId.SetValue(-1);
        m_nLocalNumber.SetValue(-1);
    } else {
        m_nState.SetValue(REMOVE_REQUESTED);
    }
}

void CNetPlayerInfo::Update() {
    CNetPlayerManager* manager = CNetPlayerManager::GetInstance();
    // The checks below read the state afresh each time and stand in the order of the transitions,
    // so one call can take a local slot from JOIN_REQUESTED through JOINING to ACTIVE.
    if (GetState() != m_nLastState) {
        const int index = GetIndex();
        if (IsServer()) {
            if (GetState() == LEAVE_REQUESTED) RequestLeave();
            if (GetState() == REMOVE_REQUESTED) RequestRemove();
        }
        if (GetState() == JOIN_REQUESTED && IsLocal()) m_nState.SetValue(JOINING);
        if (GetState() == JOINING) {
            if (manager) manager->PushInternal(CNetPlayerManager::INT_PLAYER_JOINED, index);
            SetAuthority(true);
            m_nState.SetValue(ACTIVE);
        }
        if (GetState() == ACTIVE) {
            // Goes through the internal queue, so the public event is raised by the manager after
            // all slots have been updated.
            if (manager) manager->PushInternal(CNetPlayerManager::INT_PLAYER_ACTIVE, index);
            SetAuthority(true);
        }
        if (GetState() == LEAVING && manager) manager->GetEvents().Push(CNetPlayerManager::PLAYER_LEAVING, &index, 4);
        if (GetState() == FREE) {
            if (manager) {
                // A slot that was freed without passing through LEAVING is announced as leaving
                // first, so listeners get PLAYER_LEAVING before PLAYER_REMOVED on either path.
                if (m_nLastState != LEAVING) manager->GetEvents().Push(CNetPlayerManager::PLAYER_LEAVING, &index, 4);
                manager->GetEvents().Push(CNetPlayerManager::PLAYER_REMOVED, &index, 4);
            }
            Reset();
        }
        // Read again after the transitions above, so that changes made here are not taken for new
        // ones in the next call.
        m_nLastState = GetState();
        if (manager) manager->InvalidatePlayerLists(GetMemberId());
    }
    // A freed slot keeps its authority until the peers have acknowledged it; giving it up earlier
    // could leave a peer with the old player.
    if (HasAuthority() && GetState() == FREE && IsAcknowledgedByAll()) SetAuthority(false);
}

// ---- CNetPlayerManager ----------------------------------------------------------------

int CNetPlayerManager::Create(int slotCount) {
    std::lock_guard<std::mutex> lock(s_instanceLock);
    if (s_instance) return 0;
    s_instance = new (std::nothrow) CNetPlayerManager(slotCount);
    if (!s_instance) return -1;
    s_instance->m_bReady = 1;
    return 0;
}

void CNetPlayerManager::Destroy() {
    CNetPlayerManager* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceLock);
        // The pointer is cleared under the lock but the object is deleted outside it. Code reached
        // from the destructor can then call GetInstance without a deadlock, and gets null.
        instance = std::exchange(s_instance, nullptr);
    }
    delete instance;
}

CNetPlayerManager* CNetPlayerManager::GetInstance() {
    std::lock_guard<std::mutex> lock(s_instanceLock);
    return s_instance;
}

bool CNetPlayerManager::IsReady() {
    CNetPlayerManager* manager = GetInstance();
    return manager && manager->m_bReady;
}

// The slots are built before the callbacks are registered. The slot count is limited to 0 to
// kMaxSlots.
CNetPlayerManager::CNetPlayerManager(int slotCount) : m_nSlotCount(std::clamp(slotCount, 0, kMaxSlots)) {
    Reset();
    CPacketManager::RegisterSlot(kPacketSlot, &WriteBlock, &ReadBlock, &Acknowledged, &Lost);
    InvalidatePlayerLists(-1);
}

CNetPlayerManager::~CNetPlayerManager() {
    DeleteAll();
    CPacketManager::UnregisterSlot(kPacketSlot);
    InvalidatePlayerLists(-1);
    m_events.Clear();
}

// The manager owns the slots, the join requests and the placeholder. They were made by m_create
// and have to go back through the matching m_delete.
void CNetPlayerManager::DeleteAll() {
    for (CNetPlayerInfo* player : m_players) m_delete(player);
    for (CNetPlayerInfo* request : m_joinRequests) m_delete(request);
    if (m_pPlaceholder) m_delete(m_pPlaceholder);
    m_players.clear();
    m_joinRequests.clear();
    m_pPlaceholder = nullptr;
}

// Drops all players and pending requests and builds the table anew. A slot's position in m_players
// equals its index, which the lookups rely on.
void CNetPlayerManager::Reset() {
    m_activePlayers.clear();
    m_memberPlayers.clear();
    DeleteAll();
    // GetPlayer and GetPlayerOf return this record when nothing fits, so callers can use the
    // result without a null check. Read also loads refused data into it.
    m_pPlaceholder = m_create();
    m_pPlaceholder->SetIndex(CNetPlayerInfo::kPlaceholderIndex);
    m_pPlaceholder->Reset();
    for (int i = 0; i < m_nSlotCount; ++i) {
        CNetPlayerInfo* player = m_create();
        player->SetIndex(i);
        player->Reset();
        player->SetAuthority(false);
        m_players.push_back(player);
    }
    // A negative previous leader keeps the first Update from reporting LEADER_CHANGED.
    m_nPrevLeader = -1;
    m_bListsDirty = 1;
}

void CNetPlayerManager::PushInternal(int type, int index) { m_internalEvents.Push(type, &index, 4); }

CNetPlayerInfo* CNetPlayerManager::GetRecord(int index) {
    return index >= 0 && index < static_cast<int>(m_players.size()) ? m_players[static_cast<std::size_t>(index)] : nullptr;
}

CNetPlayerInfo* CNetPlayerManager::GetPlayer(int index, bool includeInactive) {
    CNetPlayerInfo* player = GetRecord(index);
    return player && (includeInactive || player->IsActive()) ? player : m_pPlaceholder;
}

// Looks at slots in any state and returns null on no match, unlike GetPlayerOf, which falls back
// to the placeholder.
CNetPlayerInfo* CNetPlayerManager::FindPlayer(int memberId, int localNumber) {
    for (CNetPlayerInfo* player : m_players)
        if (player->GetMemberId() == memberId && player->GetLocalNumber() == localNumber) return player;
    return nullptr;
}

CNetPlayerInfo* CNetPlayerManager::GetPlayerOf(int memberId, int localNumber, bool includeInactive) {
    CNetPlayerInfo* player = FindPlayer(memberId, localNumber);
    return player && (includeInactive || player->IsActive()) ? player : m_pPlaceholder;
}

CNetPlayerInfo* CNetPlayerManager::GetLocalPlayer(int localNumber) { return GetPlayerOf(LocalMemberId(), localNumber); }

int CNetPlayerManager::FindFreeSlot() {
    for (std::size_t i = 0; i < m_players.size(); ++i)
        if (m_players[i]->GetState() == CNetPlayerInfo::FREE) return static_cast<int>(i);
    return -1;
}

// Compares only the beginnings of names, so an active "Ann (3)" counts as a match for "Ann". A
// second "Ann" from member 4 then becomes "Ann (4)".
std::string CNetPlayerManager::MakeUniqueName(const std::string& name, int memberId) {
    int count = 0;
    for (CNetPlayerInfo* player : m_players)
        if (player->IsActive() && player->GetName().compare(0, name.size(), name) == 0) ++count;
    if (count == 0) return name;
    // The character 48 + member id: a digit for the ids 0 to 9. An id whose
    // code is no single byte, or would be a zero byte that cuts the name on
    // the wire, goes in decimal.
    const int code = 48 + memberId;
    const std::string mark = code >= 1 && code <= 255 ? std::string(1, static_cast<char>(code)) : std::to_string(memberId);
    return name + " (" + mark + ")";
}

// The server takes a free slot directly, while a client queues a request that Write sends to its
// peers. A result of 0 means the join has begun, not that the player is active.
int CNetPlayerManager::AddLocalPlayer(int memberId, int localNumber) {
    if (static_cast<int>(GetActivePlayers().size()) >= m_nSlotCount) return ADD_FULL;
    CMatching* matching = PeekMatchingInstance();
    if (!matching || !matching->IsInRoom() || memberId < 0 || localNumber < 0) return ADD_NO_SESSION;
    CNetPlayerInfo* existing = FindPlayer(memberId, localNumber);
    if (existing && existing->GetState() != CNetPlayerInfo::FREE) return ADD_PRESENT;

    CNetPlayerInfo* player = nullptr;
    if (matching->IsServer()) {
        const int slot = FindFreeSlot();
        if (slot < 0) return ADD_FULL;
        // The first player to get a slot while there is no leader becomes the leader.
        if (GetLeader() < 0) SetLeader(slot);
        player = m_players[static_cast<std::size_t>(slot)];
        player->SetState(memberId == matching->GetMemberId() ? CNetPlayerInfo::JOINING : CNetPlayerInfo::JOIN_REQUESTED);
    } else {
        // A repeated call for the same local number finds the pending request and succeeds without
        // queueing a second one.
        for (CNetPlayerInfo* request : m_joinRequests)
            if (request->GetLocalNumber() == localNumber) return 0;
        player = m_create();
        // Local numbers 0 and 1 give the indices -1 and -2, which cannot be mistaken for slot
        // indices.
        player->SetIndex(-localNumber - 1);
        m_joinRequests.push_back(player);
    }
    player->SetName(MakeUniqueName(matching->GetMemberName(memberId), memberId));
    player->SetMemberId(memberId);
    player->SetLocalNumber(localNumber);
    player->SetAuthority(true);
    player->RequestJoin();
    return 0;
}

void CNetPlayerManager::AssignPlayer(int index, int memberId, int localNumber) {
    CNetPlayerInfo* player = GetRecord(index);
    if (!player || !IsServer()) return;
    player->SetMemberId(memberId);
    player->SetLocalNumber(localNumber);
    player->SetState(CNetPlayerInfo::JOIN_REQUESTED);
    // A slot of the server's own member gets its authority in CNetPlayerInfo::Update instead, when
    // it passes through JOINING.
    if (memberId != LocalMemberId()) player->SetAuthority(true);
}

bool CNetPlayerManager::SetPlayerMember(int index, int memberId) {
    CNetPlayerInfo* player = GetRecord(index);
    if (!player) return false;
    player->SetMemberId(memberId);
    return true;
}

int CNetPlayerManager::RemovePlayer(int index) {
    // Inactive slots are included so that a player still joining can be removed. A bad index ends
    // at the placeholder and leaves the table alone.
    GetPlayer(index, true)->RequestRemove();
    return 0;
}

int CNetPlayerManager::LeavePlayer(int index) {
    GetPlayer(index)->RequestLeave();
    return 0;
}

// A negative id drops the lists of all members, any other id only that member's list. The list of
// active players is dropped in both cases.
void CNetPlayerManager::InvalidatePlayerLists(int memberId) {
    m_activePlayers.clear();
    if (memberId < 0)
        m_memberPlayers.clear();
    else
        m_memberPlayers.erase(memberId);
    m_bListsDirty = 1;
}

std::vector<int> CNetPlayerManager::GetActivePlayers() {
    // A filled list is returned as it is until it is invalidated. The flag is cleared only when a
    // scan finds no active player at all, because the lists per member share it and may still have
    // to be built.
    if (m_activePlayers.empty() && m_bListsDirty) {
        m_bListsDirty = 0;
        for (CNetPlayerInfo* player : m_players)
            if (player->IsActive()) {
                m_activePlayers.push_back(player->GetIndex());
                m_bListsDirty = 1;
            }
    }
    return m_activePlayers;
}

std::vector<int> CNetPlayerManager::GetMemberPlayers(int memberId) {
    std::vector<int>& list = m_memberPlayers[memberId];
    if (list.empty() && m_bListsDirty) {
        bool any = false;
        for (CNetPlayerInfo* player : m_players)
            if (player->IsActive()) {
                any = true;
                if (player->GetMemberId() == memberId) list.push_back(player->GetIndex());
            }
        // Any active player keeps the flag set, even if this member has none, so that the other
        // lists can still be filled.
        m_bListsDirty = any ? 1 : 0;
    }
    return list;
}

std::vector<int> CNetPlayerManager::GetLocalPlayers() { return GetMemberPlayers(LocalMemberId()); }

// Covers the slots only, not the requests waiting in m_joinRequests.
bool CNetPlayerManager::AreAllAcknowledged() {
    for (CNetPlayerInfo* player : m_players)
        if (!player->IsAcknowledgedByAll()) return false;
    return true;
}

bool CNetPlayerManager::TakeInternal(int& type, int& index) {
    int length = 0;
    index = -1;
    return m_internalEvents.TakeOldest(type, &index, 4, length);
}

int CNetPlayerManager::FirstActiveOf(int memberId, bool anyMember) {
    for (CNetPlayerInfo* player : m_players)
        if (player->IsActive() && (anyMember || player->GetMemberId() == memberId)) return player->GetIndex();
    return -1;
}

int CNetPlayerManager::Update(int) {
    if (!m_bReady) return -1;
    // Has to come before the queue is drained, as these calls fill it; the events then go out in
    // the same round.
    for (CNetPlayerInfo* player : m_players) player->Update();

    int type = 0;
    int index = 0;
    while (TakeInternal(type, index)) {
        if (type == INT_PLAYER_ACTIVE) {
            m_events.Push(PLAYER_ACTIVE, &index, 4);
            if (GetPlayer(index)->IsLocal()) m_events.Push(LOCAL_PLAYER_ACTIVE, &index, 4);
        } else if (type == INT_PLAYER_REMOVED) {
            m_events.Push(PLAYER_REMOVED, &index, 4);
        } else if (type == INT_PLAYER_LEAVING) {
            m_events.Push(PLAYER_LEAVING, &index, 4);
        }
    }

    CMatching* matching = PeekMatchingInstance();
    if (matching && matching->IsServer() && matching->IsInRoom()) {
        // Member id 0 and slots without an owner are passed over. Removal frees the slot at once,
        // but its own Update has already run, so its leaving and removed events follow in the next
        // round.
        for (CNetPlayerInfo* player : m_players)
            if (player->GetMemberId() > 0 && !player->IsOwnerConnected()) RemovePlayer(player->GetIndex());
        CNetPlayerInfo* leader = GetRecord(GetLeader());
        if (leader && !leader->IsActive()) {
            // Another player of the same member is preferred, then one of the server's own, then
            // the first active one. A leader whose slot was just freed has member id -1, which
            // matches no active player. If nobody is active, the leader stays as it is.
            int next = FirstActiveOf(leader->GetMemberId(), false);
            if (next < 0) next = FirstActiveOf(matching->GetMemberId(), false);
            if (next < 0) next = FirstActiveOf(0, true);
            if (next >= 0) SetLeader(next);
        }
    }

    // Read after the choice above, so a new leader is reported in the same call.
    const int leader = GetLeader();
    if (m_nPrevLeader >= 0 && m_nPrevLeader != leader) m_events.Push(LEADER_CHANGED, &leader, 4);
    m_nPrevLeader = leader;

    // At most one request, the oldest, is retired per call, once the slot with its member id and
    // local number is active here.
    if (!m_joinRequests.empty()) {
        CNetPlayerInfo* request = m_joinRequests.front();
        CNetPlayerInfo* answer = FindPlayer(request->GetMemberId(), request->GetLocalNumber());
        if (answer && answer->IsActive()) {
            m_delete(request);
            m_joinRequests.erase(m_joinRequests.begin());
        }
    }
    m_net.SetAuthority(IsTimeMaster());
    return 0;
}

// ---- packet slot 2 ----------------------------------------------------------------------

bool CNetPlayerManager::WriteBlock(int peer, std::uint32_t packet, NetBitStream& stream) {
    CNetPlayerManager* manager = GetInstance();
    return manager && manager->Write(peer, packet, stream);
}

void CNetPlayerManager::ReadBlock(int sender, std::uint32_t packet, NetBitStream& stream) {
    if (CNetPlayerManager* manager = GetInstance()) manager->Read(sender, packet, stream);
}

// Passes the packet id to the same objects that Write serializes, the queued requests included, so
// that each can settle what it sent in that packet.
void CNetPlayerManager::Acknowledged(int peer, std::uint32_t packet) {
    CNetPlayerManager* manager = GetInstance();
    if (!manager) return;
    const int id = static_cast<int>(packet);
    manager->m_net.ProcessAcknowledgedPacket(peer, id);
    for (CNetPlayerInfo* player : manager->m_players) player->ProcessAcknowledgedPacket(peer, id);
    for (CNetPlayerInfo* request : manager->m_joinRequests) request->ProcessAcknowledgedPacket(peer, id);
}

void CNetPlayerManager::Lost(int peer, std::uint32_t packet) {
    CNetPlayerManager* manager = GetInstance();
    if (!manager) return;
    const int id = static_cast<int>(packet);
    manager->m_net.ProcessLostPacket(peer, id);
    for (CNetPlayerInfo* player : manager->m_players) player->ProcessLostPacket(peer, id);
    for (CNetPlayerInfo* request : manager->m_joinRequests) request->ProcessLostPacket(peer, id);
}

bool CNetPlayerManager::Write(int peer, std::uint32_t packet, NetBitStream& stream) {
    const int id = static_cast<int>(packet);
    const bool server = IsServer();
    m_net.SetAuthority(IsTimeMaster());
    bool wrote = m_net.Serialize(server, stream, peer, id) != 0;
    for (CNetPlayerInfo* player : m_players) {
        bool send = false;
        // Picks who speaks for a slot. Players in use are sent by their owner and passed on by the
        // server to the other members. Free and leaving slots come from the server alone, and
        // JOIN_REQUESTED goes from the server to the owner, whose Update then moves it to JOINING.
        switch (player->GetState()) {
        case CNetPlayerInfo::JOINING:
        case CNetPlayerInfo::ACTIVE:
        case CNetPlayerInfo::LEAVE_REQUESTED:
        case CNetPlayerInfo::REMOVE_REQUESTED:
            send = player->IsLocal() || (server && !player->IsOwnedBy(peer));
            break;
        case CNetPlayerInfo::FREE:
        case CNetPlayerInfo::LEAVING: send = server; break;
        case CNetPlayerInfo::JOIN_REQUESTED: send = server && player->IsOwnedBy(peer); break;
        default: break;
        }
        // Serialize is called even when nothing is to be sent, since Read loads each slot in turn.
        // It stands left of the || so that an earlier success cannot skip it.
        wrote = player->Serialize(send, stream, peer, id) != 0 || wrote;
    }
    for (CNetPlayerInfo* request : m_joinRequests) {
        if (!request->HasDataToSend(peer)) continue;
        // A 1 bit announces each request, followed by its local number in 8 bits and the record.
        // The 0 bit after the loop ends the list and does not count as content in the return
        // value.
        stream.WriteByteBits(1, 1);
        stream.WriteByteBits(static_cast<std::uint32_t>(request->GetLocalNumber()) & 0xFFu, 8);
        request->Serialize(true, stream, peer, id);
        wrote = true;
    }
    stream.WriteByteBits(0, 1);
    return wrote;
}

void CNetPlayerManager::Read(int sender, std::uint32_t, NetBitStream& stream) {
    const bool server = IsServer();
    m_net.Load(stream, sender, 0);
    for (CNetPlayerInfo* player : m_players) {
        bool apply = false;
        // Judged by the slot's state on this side before loading. The server refuses changes to
        // slots it has freed or is closing, while a client accepts them. Load runs for refused
        // slots too, which keeps the stream in step.
        switch (player->GetState()) {
        case CNetPlayerInfo::FREE:
        case CNetPlayerInfo::LEAVING:
        case CNetPlayerInfo::LEAVE_REQUESTED:
        case CNetPlayerInfo::REMOVE_REQUESTED: apply = !server; break;
        case CNetPlayerInfo::JOINING:
        case CNetPlayerInfo::ACTIVE: apply = true; break;
        case CNetPlayerInfo::JOIN_REQUESTED: apply = server; break;
        default: break;
        }
        player->Load(apply, stream, sender, 0);
    }
    // An exhausted stream makes ReadByteBits return 0, which ends the loop just like the end bit.
    while (!stream.HasReadOverflow() && stream.ReadByteBits(1) != 0) {
        const int localNumber = stream.ReadByteBits(8);
        const int slot = FindFreeSlot();
        // A request sent again after its slot was given finds the player present and is read into
        // the placeholder, as are requests that come when the table is full or to a client.
        if (server && sender >= 0 && !FindPlayer(sender, localNumber) && slot >= 0) {
            CNetPlayerInfo* player = m_players[static_cast<std::size_t>(slot)];
            // The slot gives up authority while it takes the sender's values and regains it before
            // the server sets its own.
            player->SetAuthority(false);
            player->Load(stream, sender, 0);
            player->SetAuthority(true);
            // The request speaks for its sender only.
            player->SetMemberId(sender);
            player->SetLocalNumber(localNumber);
            player->RequestJoin();
            // The request carries a negative index made from the local number, so the slot's real
            // index is put back after loading.
            player->SetIndex(slot);
            // The client could only compare the name with the players it knew, so it is checked
            // again against the server's table.
            player->SetName(MakeUniqueName(player->GetName(), sender));
        } else {
            m_pPlaceholder->Load(false, stream, sender, 0);
        }
    }
}
