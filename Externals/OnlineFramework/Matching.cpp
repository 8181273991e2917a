/*
 * Shared core of room matching: it turns internal events into public ones, replicates a table of
 * members, and holds the process-wide matching instance. A backend pushes internal events; Update
 * first runs ProcessEvents, which adjusts the managers and posts the public events, then updates
 * the subsystems and lets UpdateMembers compare the table with what it last reported. Changes
 * found there are published by a later Update. The packet manager reaches the current instance
 * through four plain functions that Init registers and Exit unregisters. The event queues and the
 * connected mask belong to the process, not to an instance.
 */
#include "online/Matching.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "online/ConnectionManager.h"
#include "online/MatchingLocal.h"
#include "online/MatchingQVLive.h"
#include "online/Messaging.h"
#include "online/NetPlayer.h"
#include "online/Online.h"
#include "online/PacketManager.h"
#include "online/SignIn.h"

namespace {
// Null until GetMatchingInstance creates an instance or InstallMatchingInstance puts one in.
// Atomic, because PeekMatchingInstance reads it without s_factoryLock.
std::atomic<CMatching*> s_matching{nullptr};
std::mutex s_factoryLock;
// Selects the class that GetMatchingInstance builds. Mode 2 also changes how ProcessEvents leaves
// a room.
std::atomic<int> s_matchingMode{1};
// The connected-member mask of the last computation (one per process).
std::atomic<std::uint32_t> s_connectedMask{0};
// Built at program start, destroyed at exit.
CEventQueue<CMatching::EVENTS_INTERNAL, 20> s_internalEvents;
CEventQueue<CMatching::EVENTS, 20> s_events;

void PostPublic(int code) { s_events.Push(code); }
void PostPublic(int code, int value) { s_events.Push(code, &value, 4); }

// Removes the first event of the type and gives its int32 (-1 without data).
bool TakeWithId(CEventQueueBase& queue, int type, int& value) {
    if (!queue.Find(type)) return false;
    value = -1;
    // The data has to be read before Pop discards the event.
    queue.GetData(type, &value, 4);
    queue.Pop(type);
    return true;
}

// The packet slot's plain functions.
bool WriteSlot(int peer, std::uint32_t packet, NetBitStream& stream) {
    // Peeks instead of calling GetMatchingInstance, so that a packet handled after destruction
    // cannot create a new instance. Without one, nothing is written.
    CMatching* matching = PeekMatchingInstance();
    return matching && matching->Serialize(peer, static_cast<int>(packet), stream);
}
void ReadSlot(int sender, std::uint32_t packet, NetBitStream& stream) {
    if (CMatching* matching = PeekMatchingInstance()) matching->Load(sender, static_cast<int>(packet), stream);
}
void AcknowledgedSlot(int peer, std::uint32_t packet) {
    if (CMatching* matching = PeekMatchingInstance()) matching->ProcessAcknowledgedPacket(peer, static_cast<int>(packet));
}
void LostSlot(int peer, std::uint32_t packet) {
    if (CMatching* matching = PeekMatchingInstance()) matching->ProcessLostPacket(peer, static_cast<int>(packet));
}
} // namespace

// ---- CMatching::MemberInfoNetStruct ---------------------------------------------------

CMatching::MemberInfoNetStruct::MemberInfoNetStruct() {
    AddMember(&memberId);
    AddMember(&memberValue);
    AddMember(&memberData);
}

// Leaves lastReportedId alone, so that UpdateMembers can still tell who was in the slot and report
// that member as gone.
void CMatching::MemberInfoNetStruct::Empty() {
    memberId.SetValue(-1);
    memberValue.SetValue(0);
    memberData.SetBuffer(nullptr, 0);
}

// ---- CMatching ----------------------------------------------------------------------------

CMatching::CMatching() = default;
CMatching::~CMatching() = default;

CEventQueue<CMatching::EVENTS, 20>& CMatching::GetEvents() { return s_events; }
CEventQueue<CMatching::EVENTS_INTERNAL, 20>& CMatching::GetInternalEvents() { return s_internalEvents; }

// Maps an id to one of 32 bits in blocks of 16: ids 1 to 16 give bit 0, 17 to 32 give bit 1, and
// 513 wraps round to bit 0. Ids of one block share a slot, so two of them cannot be in the table
// together. A negative id gives an empty mask.
std::uint32_t CMatching::GetMemberMask(int memberId) {
    if (memberId < 0) return 0;
    return 1u << (((memberId - 1) >> 4) & 31);
}

int CMatching::GetMemberSlot(int memberId) {
    const std::uint32_t mask = GetMemberMask(memberId);
    // An empty mask would keep the loop below from ending. Any other mask has exactly one bit: id
    // 35 gives 34 >> 4 = 2, so slot 2.
    if (mask == 0) return -1;
    int slot = 0;
    while ((mask & (1u << slot)) == 0) ++slot;
    return slot;
}

// The test for a valid own id keeps two unset, negative ids from passing as a server.
bool CMatching::IsServer() { return m_bConnected && GetMemberId() >= 0 && GetMemberId() == GetServerMemberId(); }

bool CMatching::IsServerMemberId(int id) { return id >= 0 && id == GetServerMemberId(); }

int CMatching::GetMemberIdAt(int slot) {
    return slot >= 0 && slot < kMembers ? *m_members[static_cast<unsigned>(slot)].memberId.GetValue() : -1;
}

std::vector<int> CMatching::GetMemberIds() {
    std::vector<int> ids;
    for (int slot = 0; slot < kMembers; ++slot)
        if (GetMemberIdAt(slot) >= 0) ids.push_back(GetMemberIdAt(slot));
    return ids;
}

// Cached until Update marks it stale, so a change to the table may not show before then. The
// server counts the members in its table; another machine counts only the server and itself.
std::uint32_t CMatching::GetConnectedMemberMask() {
    if (!m_bMemberMaskDirty) return s_connectedMask.load();
    std::uint32_t mask = GetMemberMask(GetServerMemberId());
    if (IsServer()) {
        for (int id : GetMemberIds()) mask |= GetMemberMask(id);
    } else {
        mask |= GetMemberMask(GetMemberId());
    }
    s_connectedMask.store(mask);
    m_bMemberMaskDirty = false;
    return mask;
}

// Extra bits in the mask do no harm. With members 0b0111 connected, 0b1111 passes and 0b0101 fails
// on bit 1.
bool CMatching::AreAllMembersIn(std::uint32_t mask) { return (GetConnectedMemberMask() & ~mask) == 0; }

// Keeps the low byte only, so 0x1FF is stored as 0xFF. A negative id has no slot and is ignored.
void CMatching::SetMemberValue(int memberId, unsigned value) {
    const int slot = GetMemberSlot(memberId);
    if (slot >= 0 && slot < kMembers) m_members[static_cast<unsigned>(slot)].memberValue.SetValue(value & 0xFFu);
}

unsigned CMatching::GetMemberValue(int memberId) {
    const int slot = GetMemberSlot(memberId);
    return slot >= 0 && slot < kMembers ? *m_members[static_cast<unsigned>(slot)].memberValue.GetValue() : 0u;
}

// Returns -1 for a bad length only; a negative id stores nothing and still gives 0.
int CMatching::SetMemberData(int memberId, const void* data, int length) {
    if (length < 0 || length > kMemberDataSize) return -1;
    const int slot = GetMemberSlot(memberId);
    if (slot >= 0 && slot < kMembers)
        m_members[static_cast<unsigned>(slot)].memberData.SetBuffer(data, static_cast<std::uint32_t>(length));
    return 0;
}

// The size of the destination is not passed in, so it needs room for kMemberDataSize bytes, the
// most that SetMemberData accepts. A result of 0 covers a missing slot, missing data and a null
// destination alike.
int CMatching::GetMemberData(int memberId, void* destination) {
    const int slot = GetMemberSlot(memberId);
    if (slot < 0 || slot >= kMembers || !destination) return 0;
    const auto& data = m_members[static_cast<unsigned>(slot)].memberData;
    const int length = static_cast<int>(data.GetBufferSize());
    if (length <= 0 || !data.GetBufferPtr()) return 0;
    std::memcpy(destination, data.GetBufferPtr(), static_cast<std::size_t>(length));
    return length;
}

// In CMatchingLocal the lock turns OpenRoom and ShowRoom into no-ops, while closing and hiding
// still work. Init lifts it.
void CMatching::LockRoom(bool close) {
    if (close) CloseRoom();
    m_bRoomLocked = true;
}

void CMatching::MarkAllMembersUnsent() {
    for (int slot = 0; slot < kMembers; ++slot) m_members[static_cast<unsigned>(slot)].MarkAllUnsent();
}

// Adds a condition to the caller's own filter: attribute 0 must equal kGameTag, the value
// CreateRoomFresh stores there. The last flag is ignored.
int CMatching::SearchRoomsOfThisGame(CRoomSearchFilter* filter, bool a, bool) {
    if (!filter) return -1;
    filter->AddIntCondition(0, CRoomSearchFilter::EQUAL, kGameTag);
    return SearchRooms(filter, 0, a);
}

void CMatching::ClearMemberTable() {
    for (int slot = 0; slot < kMembers; ++slot) {
        MemberInfoNetStruct& record = m_members[static_cast<unsigned>(slot)];
        record.Empty();
        // Forgetting the reported id as well keeps UpdateMembers from announcing each cleared
        // member as having left.
        record.lastReportedId = -1;
    }
}

void CMatching::SetMemberAuthority(bool authority) {
    for (int slot = 0; slot < kMembers; ++slot) m_members[static_cast<unsigned>(slot)].SetAuthority(authority);
}

// Drops the messages, players and members of the previous room. The managers are created on
// connection, so either may still be absent.
void CMatching::ResetForRoom() {
    if (CMessaging* messaging = CMessaging::GetInstance()) messaging->Clear(true);
    if (CNetPlayerManager* players = CNetPlayerManager::GetInstance()) players->Reset();
    ClearMemberTable();
}

int CMatching::JoinRoomFresh(std::uint64_t roomId) {
    ResetForRoom();
    // A joining machine does not start with authority over the table; ProcessEvents decides again
    // once the server id is known.
    SetMemberAuthority(false);
    return JoinRoom(roomId);
}

int CMatching::CreateRoomFresh(bool visible, const CRoomAttributes& attributes) {
    ResetForRoom();
    // Works on a copy because the caller's attributes are const. Without the tag,
    // SearchRoomsOfThisGame would not find the room.
    CRoomAttributes tagged(attributes);
    tagged.SetInt(0, kGameTag);
    SetMemberAuthority(true);
    return CreateRoom(visible, &tagged);
}

// Writes the room attributes and then the member table. Load has to read them in the same order.
bool CMatching::Serialize(int peer, int packet, NetBitStream& stream) {
    bool wrote = false;
    if (CRoomAttributes* attributes = CurrentAttributes()) wrote = attributes->Serialize(peer, packet, stream);
    // The call stands to the left of the || so that it is made even when the attributes have
    // already written something.
    wrote = m_members.Serialize(stream, peer, packet) || wrote;
    return wrote;
}

void CMatching::Load(int peer, int, NetBitStream& stream) {
    if (CRoomAttributes* attributes = CurrentAttributes()) attributes->LoadFrom(peer, stream);
    m_members.Load(stream, peer, 0);
}

void CMatching::ProcessAcknowledgedPacket(int peer, int packet) {
    if (CRoomAttributes* attributes = CurrentAttributes()) attributes->ProcessAcknowledgedPacket(peer, packet);
    m_members.ProcessAcknowledgedPacket(peer, packet);
}

void CMatching::ProcessLostPacket(int peer, int packet) {
    if (CRoomAttributes* attributes = CurrentAttributes()) attributes->ProcessLostPacket(peer, packet);
    m_members.ProcessLostPacket(peer, packet);
}

int CMatching::Init(int maxMembers) {
    // A repeated Init on a connected instance changes nothing and only posts the connected event
    // again.
    if (m_bConnected) {
        PostPublic(MATCHING_EVENT_CONNECTED);
        return 0;
    }
    CPacketManager::RegisterSlot(kPacketSlot, &WriteSlot, &ReadSlot, &AcknowledgedSlot, &LostSlot);
    m_nMaxMembers = maxMembers;
    m_bRoomLocked = false;
    m_bRoomHidden = false;
    // Discards what an earlier session left behind. A derived Init must post its own events after
    // this call, or they are lost here.
    s_events.Clear();
    s_internalEvents.Clear();
    CSignIn::GetInstance()->Init();
    CConnectionManager::Create();
    if (CRoomAttributes* attributes = CurrentAttributes()) attributes->Clear();
    ClearMemberTable();
    SetMemberAuthority(false);
    return 0;
}

int CMatching::Exit() {
    // Leaving needs the connections, so it comes before the managers are destroyed.
    if (IsInRoom()) LeaveRoom();
    CPacketManager::UnregisterSlot(kPacketSlot);
    m_bConnected = false;
    CNetPlayerManager::Destroy();
    CMessaging::Destroy();
    CPacketManager::Destroy();
    CConnectionManager::Destroy();
    if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->Shutdown();
    s_events.Clear();
    s_internalEvents.Clear();
    if (CRoomAttributes* attributes = CurrentAttributes()) attributes->Clear();
    ClearMemberTable();
    SetMemberAuthority(false);
    // Posted after the queues are cleared, so that the caller still receives it.
    PostPublic(MATCHING_EVENT_DISCONNECTED);
    return 0;
}

// Asks for each internal event type once per call. If two members join together, the second is
// published by a later Update.
void CMatching::ProcessEvents() {
    CEventQueueBase& internal = s_internalEvents;
    int value = 0;
    if (TakeWithId(internal, MATCHING_INT_DATA, value)) PostPublic(MATCHING_EVENT_DATA, value);
    if (internal.Pop(MATCHING_INT_CONNECTED)) {
        m_bConnected = true;
        // The managers are created here and not in Init, and only where they do not exist yet. The
        // member limit is the one Init stored.
        if (!CPacketManager::GetInstance()) CPacketManager::Create();
        if (!CMessaging::GetInstance()) CMessaging::Create();
        if (!CNetPlayerManager::GetInstance()) CNetPlayerManager::Create(m_nMaxMembers);
        PostPublic(MATCHING_EVENT_CONNECTED);
    }
    // If both events are queued, the || stops after the first Pop and the other waits for the next
    // call.
    if (internal.Pop(MATCHING_INT_INVITE_RECEIVE_FAILED) || internal.Pop(MATCHING_INT_INVITE_SEND_FAILED))
        PostPublic(MATCHING_EVENT_INVITE_FAILED);
    if (internal.Pop(MATCHING_INT_INVITE_SENT) || internal.Pop(MATCHING_INT_INVITE_RECEIVED))
        PostPublic(MATCHING_EVENT_INVITE_DONE);
    // Before the connection is up, the room events handled below stay in the queue.
    if (!m_bConnected) return;

    CNetPlayerManager* players = CNetPlayerManager::GetInstance();
    CConnectionManager* connections = CConnectionManager::IsInitialised() ? CConnectionManager::GetInstance() : nullptr;
    COnline* online = COnline::GetInstance();
    if (internal.Pop(MATCHING_INT_ROOM_ENTERED)) {
        if (players) players->AddLocalPlayer(GetMemberId(), 0);
        online->StartTimeSync();
    }
    if (internal.Pop(MATCHING_INT_LOBBY_ERROR_A)) PostPublic(MATCHING_EVENT_LOBBY_ERROR_A);
    if (internal.Pop(MATCHING_INT_LOBBY_ERROR_B)) PostPublic(MATCHING_EVENT_LOBBY_ERROR_B);
    // Common path out of a room: players and messages are dropped, connections on request, and the
    // public event is posted last.
    const auto leave = [&](int publicCode, bool disconnect) {
        if (players) players->Reset();
        if (disconnect && connections) connections->DisconnectAll();
        if (CMessaging* messaging = CMessaging::GetInstance()) messaging->Clear(true);
        PostPublic(publicCode);
    };
    // ROOM_LEFT keeps the connections in mode 2; the two cases below drop them in any mode.
    if (internal.Pop(MATCHING_INT_ROOM_LEFT)) leave(MATCHING_EVENT_ROOM_LEFT, GetMatchingMode() != 2);
    if (internal.Pop(MATCHING_INT_ROOM_LOST)) leave(MATCHING_EVENT_ROOM_LOST, true);
    if (internal.Pop(MATCHING_INT_ROOM_CLOSED)) {
        leave(MATCHING_EVENT_ROOM_CLOSED, true);
        online->PostSessionEvent(3, 0);
    }
    internal.Pop(MATCHING_INT_17);
    internal.Pop(MATCHING_INT_STOP_SEARCH);
    if (internal.Pop(MATCHING_INT_18)) PostPublic(MATCHING_EVENT_7);
    if (internal.Pop(MATCHING_INT_ROOM_LIST)) PostPublic(MATCHING_EVENT_ROOM_LIST_UPDATED);
    if (internal.Pop(MATCHING_INT_SEARCH_TIMEOUT)) PostPublic(MATCHING_EVENT_SEARCH_TIMEOUT);

    CRoomAttributes* attributes = CurrentAttributes();
    if (attributes && attributes->HasChanged()) {
        PostPublic(MATCHING_EVENT_ROOM_ATTRIBUTES_CHANGED);
        // Only the server sends the attributes out again; other machines just report the change.
        if (IsServer()) attributes->ResendAll();
    }
    if (players && players->GetEvents().Pop(CNetPlayerManager::PLAYER_ACTIVE)) {
        PostPublic(MATCHING_EVENT_ROOM_READY);
        online->StartTimeSync();
    }
    if (TakeWithId(internal, MATCHING_INT_MEMBER_JOINED, value)) PostPublic(MATCHING_EVENT_MEMBER_JOINED, value);
    if (internal.Pop(MATCHING_INT_SERVER_ID)) {
        // The server role may have moved to or from this machine. The backend must store the new
        // server id before it pushes the event, because IsServer reads it here.
        SetMemberAuthority(IsServer());
        PostPublic(MATCHING_EVENT_SERVER_KNOWN);
    }
    if (connections && connections->GetEvents().Pop(CConnectionManager::CONNECTION_CLOSED) &&
        connections->CountConnections(true) == 0)
        online->GetEvents().Push(COnline::ONLINE_LAST_CONNECTION_CLOSED);
    // A member that left the table but is still connected gets disconnected, and this path posts
    // no public event.
    if (TakeWithId(internal, MATCHING_INT_MEMBER_LEFT, value)) {
        if (connections && connections->IsConnected(value))
            connections->RemoveMember(value, false);
        else
            PostPublic(MATCHING_EVENT_MEMBER_LEFT, value);
    }
    if (connections && TakeWithId(connections->GetEvents(), CConnectionManager::CONNECTION_KICKED, value)) {
        // When the removed member is this machine itself, the room counts as lost.
        if (value == GetMemberId()) {
            PostPublic(MATCHING_EVENT_ROOM_LOST, value);
            online->PostSessionEvent(6, 0);
        } else {
            PostPublic(MATCHING_EVENT_MEMBER_REMOVED, value);
        }
    }
}

// ProcessEvents comes first because it can set the connected flag and create the managers used
// below. Internal events pushed by UpdateMembers wait for the next Update.
int CMatching::Update() {
    ProcessEvents();
    if (m_bConnected) {
        if (CMessaging* messaging = CMessaging::GetInstance()) messaging->Process();
        if (CConnectionManager::IsInitialised()) CConnectionManager::GetInstance()->Update();
        if (CNetPlayerManager* players = CNetPlayerManager::GetInstance()) players->Update(0);
        CSignIn::GetInstance()->Update();
        UpdateMembers();
    }
    m_bMemberMaskDirty = true;
    return 0;
}

// The server first brings the table in line with its live connections. Then any machine in a room,
// server or not, reports how the table differs from the previous call; the others receive its
// contents through Load.
void CMatching::UpdateMembers() {
    if (!IsInRoom()) return;
    CConnectionManager* connections = CConnectionManager::IsInitialised() ? CConnectionManager::GetInstance() : nullptr;
    if (IsServer()) {
        std::vector<int> ids = connections ? connections->GetMemberIds(true) : std::vector<int>();
        ids.push_back(GetMemberId());
        for (int id : ids) {
            const int slot = GetMemberSlot(id);
            // An occupied slot is left as it is, even when the new id belongs to the same block of
            // 16.
            if (slot < 0 || slot >= kMembers || GetMemberIdAt(slot) >= 0) continue;
            if (id == GetServerMemberId() || (connections && connections->IsConnected(id))) {
                MemberInfoNetStruct& record = m_members[static_cast<unsigned>(slot)];
                record.memberId.SetValue(id);
                record.memberValue.SetValue(0);
                record.memberData.SetBuffer(nullptr, 0);
            }
        }
        // Empties the records of members whose connection is gone. The server is exempt, as it has
        // no connection to itself.
        for (int slot = 0; slot < kMembers; ++slot) {
            const int id = GetMemberIdAt(slot);
            if (id >= 0 && id != GetServerMemberId() && !(connections && connections->IsConnected(id)))
                m_members[static_cast<unsigned>(slot)].Empty();
        }
    }
    for (int slot = 0; slot < kMembers; ++slot) {
        MemberInfoNetStruct& record = m_members[static_cast<unsigned>(slot)];
        const int id = *record.memberId.GetValue();
        // A change from -1 to 17 reports 17 as joined, and from 17 to -1 reports 17 as left. The
        // old id is therefore overwritten only after the pushes.
        if (id == record.lastReportedId) continue;
        if (id < 0) s_internalEvents.Push(MATCHING_INT_MEMBER_LEFT, &record.lastReportedId, 4);
        if (record.lastReportedId < 0) s_internalEvents.Push(MATCHING_INT_MEMBER_JOINED, &id, 4);
        record.lastReportedId = id;
    }
}

// ---- factory --------------------------------------------------------------------------------

CMatching* GetMatchingInstance() {
    // Held over both the check and the creation, so that two threads cannot each build an
    // instance. Mode 0 becomes 1. A mode without a case, such as 2, yields null, and the next call
    // tries again.
    std::lock_guard<std::mutex> lock(s_factoryLock);
    if (CMatching* existing = s_matching.load()) return existing;
    if (s_matchingMode.load() == 0) s_matchingMode.store(1);
    CMatching* created = nullptr;
    switch (s_matchingMode.load()) {
    case 1: created = new CMatchingLocal(); break;
    case 3: created = new CMatchingQVLive(false); break;
    case 4: created = new CMatchingQVLive(true); break;
    default: break;
    }
    s_matching.store(created);
    return created;
}

void DestroyMatchingInstance() {
    CMatching* matching = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_factoryLock);
        matching = s_matching.load();
    }
    if (!matching) return;
    // Runs outside the lock, since std::mutex is not recursive and a call to GetMatchingInstance
    // from within Exit would deadlock. The pointer stays published, so lookups during the shutdown
    // still find the instance.
    matching->Exit();
    if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->Release();
    // Cleared before the delete, so that later lookups get null and not a dangling pointer.
    s_matching.store(nullptr);
    delete matching;
}

CMatching* PeekMatchingInstance() { return s_matching.load(); }

// Hands back the previous instance without calling Exit or deleting it; that is left to the
// caller.
CMatching* InstallMatchingInstance(CMatching* matching) { return s_matching.exchange(matching); }

int GetMatchingMode() { return s_matchingMode.load(); }

// An existing instance keeps its class; the mode picks the class at the next creation.
void SetMatchingMode(int mode) { s_matchingMode.store(mode); }
