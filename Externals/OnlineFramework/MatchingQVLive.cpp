/*
 * Runs multiplayer matchmaking over the lobby service: signing in, listing, creating and joining
 * rooms, friends, invitations, and the switch from lobby to running game. Requests go out through
 * one shared lobby client and are remembered in m_pendingRequest; observers record the answers,
 * and Update, called regularly, compares the two and queues events. Many queries have two sources:
 * the lobby observer's member list before launch, and the connection manager once the in-game flag
 * is set. Init must come first, and most of Update stays idle until the components have been
 * created. Peers announced on the network are kept in a separate list behind m_peersLock.
 */
#include "online/MatchingQVLive.h"

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "Online/QVTovrinLeaderboard.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinMessage.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVTovrinUser.h"
#include "Online/QVTovrinUserFriend.h"
#include "Online/QVX.h"
#include "online/ConnectionManager.h"
#include "online/Messaging.h"
#include "online/NetPlayer.h"
#include "online/Online.h"
#include "online/OnlineClock.h"
#include "online/PacketManager.h"
#include "online/SignInQVLive.h"
#include "online/TransportManager.h"

namespace {
// Atomic because the network thread reads it in OnRoomAnnouncement while other threads may change
// it.
std::atomic<bool> s_inGame{false};
// Carries lobby happenings to Update, where ProcessLobbyEvents and ProcessSignInEvents take them
// out; LaunchGame also pushes here. It is static, so its contents outlive a matching object unless
// Exit clears them.
CEventQueue<CMatchingQVLive::_EVENTS_QVLIVE_INTERNAL, 20u> s_qvliveEvents;
std::string s_profileFolder;

// These pointers stay null until their getter is first called. No lock guards that creation, so
// two threads must not make the first call at once.
QVTovrinLogin* s_login = nullptr;
CSignInQVLiveObserver* s_signInObserver = nullptr;
CMatchingQVLiveLobbyObserver* s_lobbyObserver = nullptr;
QVTovrinMPLobby* s_lobbyClient = nullptr;
CMatchingQVLiveFriendObserver* s_friendObserver = nullptr;
QVTovrinUserFriend* s_friendComponent = nullptr;

// Gives null while no connection manager exists, for instance in the middle of Restart, so callers
// have to test the result.
CConnectionManager* Connections() {
    return CConnectionManager::IsInitialised() ? CConnectionManager::GetInstance() : nullptr;
}

// Yields an empty string rather than null when there is no sign-in object or no user name, so the
// result can go straight to strcasecmp.
const char* SignInUser() {
    CSignIn* signIn = CSignIn::PeekInstance();
    return signIn && signIn->GetCredentials().user ? signIn->GetCredentials().user : "";
}

// Copies the bytes because a value inside a message may sit at an odd offset, where reading
// through a cast pointer would be undefined. The bytes are taken in the machine's own order.
std::uint32_t GetU32(const std::uint8_t* in) {
    std::uint32_t value;
    std::memcpy(&value, in, 4);
    return value;
}

std::string Lower(std::string text) {
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the cast to unsigned char first.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

void PostPublic(int code, int value) { CMatching::GetEvents().Push(code, &value, 4); }

// A mutable copy for the lobby client's parameter arguments.
std::vector<char> Bytes(const std::string& text) {
    // The terminator is added to the bytes but not to the length the callers pass: they send
    // text.size(), so "abc" gives four bytes and a length of 3.
    std::vector<char> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}
} // namespace

// One request for the whole process, handed out by reference. CreateRoom, Update and SetAutoState
// read it, so it has to be filled in before the auto-match states run.
tAutoMatchRequest& GetAutoMatchRequest() {
    static tAutoMatchRequest request;
    return request;
}

// ---- process-wide objects ----------------------------------------------------------------------

QVTovrinLogin* CMatchingQVLive::GetLoginComponent() {
    if (!s_login) {
        s_login = new QVTovrinLogin();
        s_login->setObserver(GetSignInObserver());
    }
    return s_login;
}

CSignInQVLiveObserver* CMatchingQVLive::GetSignInObserver() {
    if (!s_signInObserver) s_signInObserver = new CSignInQVLiveObserver();
    return s_signInObserver;
}

CMatchingQVLiveLobbyObserver* CMatchingQVLive::GetLobbyObserver() {
    if (!s_lobbyObserver) s_lobbyObserver = new CMatchingQVLiveLobbyObserver();
    return s_lobbyObserver;
}

// The address is built once, at the first call, from the lobby server name the sign-in observer
// holds at that moment. Calling this before the name is known fixes the client to the wrong
// address until DestroyProcessObjects deletes it.
QVTovrinMPLobby* CMatchingQVLive::GetLobbyClient() {
    if (!s_lobbyClient) {
        char address[16 + CSignInQVLiveObserver::kLobbyServerSize];
        std::snprintf(address, sizeof address, "socket://%s", GetSignInObserver()->GetLobbyServer());
        s_lobbyClient = new QVTovrinMPLobby(GetLobbyObserver(), address);
    }
    return s_lobbyClient;
}

CMatchingQVLiveFriendObserver* CMatchingQVLive::GetFriendObserver() {
    if (!s_friendObserver) s_friendObserver = new CMatchingQVLiveFriendObserver();
    return s_friendObserver;
}

// Separate from m_friendComponent, which the friend methods below use: this one reports to the
// sign-in observer, that one to its own friend observer.
QVTovrinUserFriend* CMatchingQVLive::GetFriendComponent() {
    if (!s_friendComponent) {
        s_friendComponent = new QVTovrinUserFriend();
        s_friendComponent->setObserver(GetSignInObserver());
    }
    return s_friendComponent;
}

const tLaunchAddress& CMatchingQVLive::GetLaunchAddressTemplate() {
    static const tLaunchAddress record{};
    return record;
}

// The login component and the lobby client go before the observers they were given, so neither is
// left holding a deleted observer. Nulling each pointer lets its getter build a new object later.
void CMatchingQVLive::DestroyProcessObjects() {
    delete s_login;
    s_login = nullptr;
    delete s_signInObserver;
    s_signInObserver = nullptr;
    delete s_lobbyClient;
    s_lobbyClient = nullptr;
    delete s_lobbyObserver;
    s_lobbyObserver = nullptr;
}

// Null when there is no matching object or when the current one is of another kind, because
// dynamic_cast then fails.
CMatchingQVLive* CMatchingQVLive::Peek() { return dynamic_cast<CMatchingQVLive*>(PeekMatchingInstance()); }
bool CMatchingQVLive::IsInGame() { return s_inGame.load(); }
void CMatchingQVLive::SetInGame(bool inGame) { s_inGame.store(inGame); }
CEventQueue<CMatchingQVLive::_EVENTS_QVLIVE_INTERNAL, 20u>& CMatchingQVLive::GetQVLiveEvents() { return s_qvliveEvents; }

void CMatchingQVLive::SetProfileFolder(const std::string& folder) { s_profileFolder = folder; }

// With the folder "save" or "save/" the result is "save/" followed by the file name. The empty
// case must return early, since back() is undefined on an empty string.
std::string CMatchingQVLive::GetProfilePath() {
    if (s_profileFolder.empty()) return kProfileFile;
    return s_profileFolder + (s_profileFolder.back() == '/' ? "" : "/") + kProfileFile;
}

// ---- construction ------------------------------------------------------------------------------

CMatchingQVLive::CMatchingQVLive(bool autoMatch) : m_autoMatch(autoMatch) {
    // The mutex has to exist before Reset, which locks it to clear the peers.
    MutexInit(&m_peersLock);
    LoadProfile();
    m_nJoinKind = 3;
    Reset();
}

CMatchingQVLive::~CMatchingQVLive() {
    delete m_lobbyParameters;
    // Its observer is the shared sign-in observer, so it is deleted before DestroyProcessObjects
    // removes that.
    delete m_configComponent;
    delete m_messageComponent;
    delete m_messageObserver;
    delete m_friendComponent;
    delete m_friendObserver;
    delete m_userComponent;
    delete m_userObserver;
    delete m_leaderboardComponent;
    DestroyProcessObjects();
    SetInGame(false);
    {
        // The inner scope ends the hold before MutexDestroy; destroying the mutex while it is
        // still held would be an error.
        CMutexHolder hold(&m_peersLock);
        m_peers.clear();
    }
    MutexDestroy(&m_peersLock);
}

// Returns the per-room state to its defaults before a new room is created or searched for. It
// takes m_peersLock itself, so a caller should not already hold it.
void CMatchingQVLive::Reset() {
    m_roomFlagA = true;
    m_roomFlagB = true;
    m_roomValueA = 0;
    m_roomValueB = 0;
    m_memberId = -1;
    CMutexHolder hold(&m_peersLock);
    m_peers.clear();
}

bool CMatchingQVLive::SignedIn() {
    CSignIn* signIn = CSignIn::PeekInstance();
    return signIn && signIn->IsSignedIn();
}

// ---- rooms -------------------------------------------------------------------------------------

int CMatchingQVLive::JoinRoom(std::uint64_t roomId) {
    if (GetMemberCount() > m_nMaxMembers) return -1;
    CMutexHolder hold(&m_peersLock);
    // Lobby ids are ints that GetRoomList widens to 64 bits; keeping the low 32 bits undoes that,
    // so 0x0000000100000005 would become 5.
    const int lobbyId = static_cast<int>(static_cast<std::uint32_t>(roomId));
    std::vector<char> parameter = Bytes(m_userParameter);
    GetLobbyClient()->mpSendJoinLobby(lobbyId, m_nJoinKind, parameter.data(), static_cast<int>(m_userParameter.size()));
    // ProcessLobbyEvents reports the room as ready once the observer's last operation is 5 while
    // this request is pending. A return of 0 only means that the request was sent.
    m_pendingRequest = 9;
    m_roomId = lobbyId;
    return 0;
}

// Writes the attributes as a fixed-size block, so out must hold kGameParameterSize + 1 bytes.
// Longer data is cut, shorter data is padded with zeros, and the extra last byte stays zero. The
// same block is stored as lobby parameter 0.
void CMatchingQVLive::MakeGameParameter(const CRoomAttributes& attributes, char* out) {
    std::vector<std::uint8_t> buffer(CRoomAttributes::kStreamSize);
    const std::uint32_t written = attributes.SerializeToBuffer(buffer.data(), CRoomAttributes::kAllParts);
    std::memset(out, 0, kGameParameterSize + 1);
    std::memcpy(out, buffer.data(), std::min<std::uint32_t>(written, kGameParameterSize));
    if (m_lobbyParameters) m_lobbyParameters->setParameter(0, out);
}

// Sends the request and returns 0 without waiting; -1 means not signed in. The room id arrives
// later, when ProcessLobbyEvents sees the created event. Null attributes mean the defaults.
int CMatchingQVLive::CreateRoom(bool visible, CRoomAttributes* attributes) {
    if (!SignedIn()) return -1;
    Reset();
    m_roomAttributes = attributes ? *attributes : CRoomAttributes();
    char gameParameter[kGameParameterSize + 1];
    MakeGameParameter(m_roomAttributes, gameParameter);
    std::vector<char> user = Bytes(m_userParameter);
    const int userLength = static_cast<int>(m_userParameter.size());
    QVTovrinMPLobby* lobby = GetLobbyClient();
    // Auto-match takes the room name, player count and invited players from the shared request, so
    // that guests can find the room by that name. An ordinary room is named after the user's
    // nickname and holds m_nMaxMembers.
    if (m_autoMatch) {
        const tAutoMatchRequest& request = GetAutoMatchRequest();
        lobby->mpSendCreateLobbyWithGameCenter(request.lobbyName.c_str(), visible, m_bRoomLocked,
                                               request.expectedPlayers, gameParameter, kGameParameterSize,
                                               user.data(), userLength, m_lobbyParameters, request.invited, "");
    } else {
        const char* nick = GetLoginComponent()->getNickName();
        lobby->mpSendCreateLobby(nick ? nick : "", visible, m_bRoomLocked, m_nMaxMembers, gameParameter,
                                 kGameParameterSize, user.data(), userLength, m_lobbyParameters, "");
    }
    m_pendingRequest = 3;
    return 0;
}

int CMatchingQVLive::SearchRooms(CRoomSearchFilter* filter, int, bool flag) {
    Reset();
    m_searchFilter = filter ? *filter : CRoomSearchFilter();
    const char* number = GetLoginComponent()->getUserNumber();
    // The user number arrives as text; a missing one is sent as 0.
    GetLobbyClient()->mpSendGetLobbyList(number ? std::atoi(number) : 0, 0, 15, nullptr, flag ? 1 : 0, 2);
    // Marks a list request, which SearchRoomByName shares. ProcessLobbyEvents finishes it when the
    // observer's last operation is 7.
    m_pendingRequest = 7;
    return 0;
}

void CMatchingQVLive::SearchRoomByName(const char* name) {
    m_searchFilter = CRoomSearchFilter();
    GetLobbyClient()->mpSendGetLobbyForName(name, 2);
    m_pendingRequest = 7;
}

int CMatchingQVLive::StopSearch() {
    GetInternalEvents().Push(MATCHING_INT_STOP_SEARCH);
    return 0;
}

int CMatchingQVLive::LeaveRoom() {
    GetLobbyClient()->mpSendLeaveLobby();
    // Replaces any request still waiting, so a late answer to an earlier create, join or search no
    // longer matches in the switch of ProcessLobbyEvents.
    m_pendingRequest = 5;
    return 0;
}

// Returns 1 unless this user is the lobby master, in a room, and the id belongs to a listed
// member. The kick itself is sent by name, not by id.
int CMatchingQVLive::KickMember(int memberId) {
    if (!IsLobbyMaster() || !GetLobbyClient()->mpIsInRoom()) return 1;
    const tMemberInfo& member = GetLobbyObserver()->GetMember(memberId);
    // Entries without an id carry -1, so asking for -1 is refused separately rather than treated
    // as a match.
    if (memberId == -1 || member.memberId == -1) return 1;
    GetLobbyClient()->mpSendKickOut(member.name);
    // Posted as soon as the request is sent, without waiting for the server's answer.
    PostPublic(MATCHING_EVENT_MEMBER_REMOVED, memberId);
    return 0;
}

int CMatchingQVLive::GetTransportType(int channel) {
    if (channel == 0 || channel == 2) return TRANSPORT_UDP;
    if (channel == 1) return TRANSPORT_TCP;
    return TRANSPORT_NONE;
}

void CMatchingQVLive::SetRoomAttributes(const CRoomAttributes& attributes) {
    if (!IsLobbyMaster()) return;
    char gameParameter[kGameParameterSize + 1];
    MakeGameParameter(attributes, gameParameter);
    GetLobbyClient()->mpSendSetGameParameter(gameParameter, kGameParameterSize, m_lobbyParameters);
}

void CMatchingQVLive::SetUserParameter(const std::string& text, bool send) {
    // Text that is too long is ignored as a whole, not cut, and the previous parameter stays in
    // force.
    if (text.size() > static_cast<std::size_t>(kUserParameterMax)) return;
    m_userParameter = text;
    // Without send the text is only stored and goes out with the next join or create request. With
    // send it is also copied into the observer's own member record, so the local list shows it at
    // once.
    if (!send) return;
    std::vector<char> copy = Bytes(text);
    GetLobbyClient()->mpSendSetUserParameter(copy.data(), static_cast<int>(text.size()));
    GetLobbyObserver()->SetOwnUserParameter(text);
}

void CMatchingQVLive::SetPlayerStatus(std::uint8_t status) { GetLobbyClient()->mpSendSetPlayerStatus(status); }

// The sign-in test comes first so that the lobby client is not created, with its address fixed,
// before there is a session.
bool CMatchingQVLive::IsLobbyMaster() { return SignedIn() && GetLobbyClient()->mpIsMaster(); }

void CMatchingQVLive::LaunchGame() {
    // Repeated calls are harmless once the game runs, but the in-game flag is not set here, so
    // until then each call sends the request again.
    if (IsInGame()) return;
    s_qvliveEvents.Push(QVLIVE_INT_LAUNCH);
    GetLobbyClient()->mpSendLaunchLobbyGame();
}

int CMatchingQVLive::GetConfigGameId() { return m_configComponent ? m_configComponent->getGameID() : 0; }

// Rebuilds the network layer for a new room while keeping the sign-in and the online components.
// It does nothing before CreateComponents has set m_bConnected.
void CMatchingQVLive::Restart() {
    if (!m_bConnected) return;
    CMessaging::Destroy();
    CNetPlayerManager::Destroy();
    CPacketManager::Destroy();
    // The connection manager is destroyed last and created first, so it exists for the whole life
    // of the packet, messaging and player managers.
    CConnectionManager::Destroy();
    CConnectionManager::Create();
    CPacketManager::Create();
    CMessaging::Create();
    CNetPlayerManager::Create(m_nMaxMembers);
    // Cleared after the rebuild, so events queued while the old managers were torn down are
    // dropped as well.
    GetEvents().Clear();
    GetInternalEvents().Clear();
    m_roomAttributes.Clear();
    m_bRoomLocked = false;
    m_bRoomHidden = false;
    ClearMemberTable();
    SetMemberAuthority(false);
    Reset();
}

// ---- members -----------------------------------------------------------------------------------

std::string CMatchingQVLive::GetMemberName(int memberId) {
    for (const tMemberInfo& member : GetLobbyObserver()->members)
        if (member.memberId == memberId) return member.name;
    return std::string();
}

// In a game, connections cover only the other machines, so one is added for this one: 3
// connections make 4 members. In the lobby the member list is counted directly, and outside a
// lobby the result is 0.
int CMatchingQVLive::GetMemberCount() {
    if (IsInGame()) {
        CConnectionManager* connections = Connections();
        return (connections ? connections->CountConnections(false) : 0) + 1;
    }
    CMatchingQVLiveLobbyObserver* observer = GetLobbyObserver();
    return observer->inLobby ? static_cast<int>(observer->members.size()) : 0;
}

bool CMatchingQVLive::IsInRoom() {
    if (IsInGame()) {
        CConnectionManager* connections = Connections();
        // A server counts as being in the room even while nobody has connected yet.
        return IsServer() || (connections && connections->CountConnections(false) > 0);
    }
    return SignedIn() && GetLobbyObserver()->inLobby;
}

bool CMatchingQVLive::IsMemberConnected(int memberId) {
    if (IsInGame()) {
        if (memberId == GetMemberId()) return IsInRoom();
        CConnectionManager* connections = Connections();
        return connections && connections->IsConnected(memberId);
    }
    // Before launch a member id is simply an index into the lobby list, so with 4 members the ids
    // 0 to 3 are present.
    return memberId >= 0 && memberId < GetMemberCount();
}

// In the lobby this is the position of the signed-in user's name in the member list, compared
// without regard to case. It gives -1 when the name is absent, when signed out and in auto-match.
int CMatchingQVLive::GetMemberId() {
    if (IsInGame()) return m_memberId;
    if (m_autoMatch || !SignedIn()) return -1;
    const std::vector<tMemberInfo>& members = GetLobbyObserver()->members;
    // GetMemberCount is 0 outside a lobby, and it counts connections if the game starts in
    // between, so the size of the list bounds the loop as well.
    const int count = std::min(GetMemberCount(), static_cast<int>(members.size()));
    const char* user = SignInUser();
    int found = -1;
    for (int i = 0; i < count; ++i)
        if (strcasecmp(members[static_cast<std::size_t>(i)].name, user) == 0) found = i;
    return found;
}

// In the lobby the server is taken to be the first entry, id 0. In a game it is the id set by Init
// or by a KIND_SERVER_ID message.
int CMatchingQVLive::GetServerMemberId() {
    if (IsInGame()) return m_serverMemberId;
    return SignedIn() ? 0 : -1;
}

std::uint64_t CMatchingQVLive::GetRoomId() {
    if (SignedIn()) return static_cast<std::uint64_t>(-1);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(GetLobbyObserver()->lobbyId));
}

// Gives lobby entries their in-game ids by matching names without regard to case, so GetMemberName
// works after launch. If the record of member 5 holds "ANNA", the lobby entry "Anna" gets memberId
// 5.
void CMatchingQVLive::RemapMemberIds() {
    if (!SignedIn() || !IsInGame()) return;
    std::vector<tMemberInfo>& members = GetLobbyObserver()->members;
    for (int id : GetMemberIds()) {
        const int slot = GetMemberSlot(id);
        if (slot < 0 || slot >= kMembers) continue;
        const std::string name = Lower(*m_nameRecords[slot].name.GetValue());
        for (tMemberInfo& member : members)
            if (Lower(member.name) == name) member.memberId = id;
    }
}

// ---- replication -------------------------------------------------------------------------------

bool CMatchingQVLive::Serialize(int peer, int packet, NetBitStream& stream) {
    bool wrote = CMatching::Serialize(peer, packet, stream);
    const int ownSlot = GetMemberSlot(m_memberId.load());
    const bool server = IsServer();
    for (int slot = 0; slot < kMembers; ++slot) {
        // Set again on each call because the server role and the own id can change. The server may
        // write all names, a client only its own.
        m_nameRecords[slot].SetAuthority(server || slot == ownSlot);
        // The call stands to the left of the ||, so each record is serialized even after an
        // earlier one has written something.
        wrote = m_nameRecords[slot].Serialize(stream, peer, packet) != 0 || wrote;
    }
    return wrote;
}

void CMatchingQVLive::Load(int peer, int packet, NetBitStream& stream) {
    CMatching::Load(peer, packet, stream);
    const int ownSlot = GetMemberSlot(m_memberId.load());
    for (int slot = 0; slot < kMembers; ++slot) {
        // The first argument is false for this machine's own slot. A changed name can complete a
        // match that failed before, so the ids are mapped again at once.
        if (m_nameRecords[slot].Load(slot != ownSlot, stream, peer, 0) != 0) RemapMemberIds();
    }
}

// Serialize tags what it writes with the peer and the packet number, so the name records must hear
// of both the arrival and the loss of a packet, as the base class does.
void CMatchingQVLive::ProcessAcknowledgedPacket(int peer, int packet) {
    CMatching::ProcessAcknowledgedPacket(peer, packet);
    for (MemberInfoNetStruct& record : m_nameRecords) record.ProcessAcknowledgedPacket(peer, packet);
}

void CMatchingQVLive::ProcessLostPacket(int peer, int packet) {
    CMatching::ProcessLostPacket(peer, packet);
    for (MemberInfoNetStruct& record : m_nameRecords) record.ProcessLostPacket(peer, packet);
}

// ---- friends and messages ----------------------------------------------------------------------

std::vector<tFriendInfo> CMatchingQVLive::GetFriends(bool filtered) {
    std::vector<tFriendInfo> friends;
    if (!m_friendObserver || !m_friendObserver->friendListReceived || !m_friendComponent) return friends;
    for (int i = 0; i < m_friendComponent->getFriendCount(); ++i) {
        const int status = m_friendComponent->getFriendStatus(i);
        if (filtered && status == 3) continue;
        tFriendInfo info;
        const char* uid = m_friendComponent->getFriendUid(i);
        info.id = uid ? std::atoi(uid) : 0;
        QVXStrCopyBounded(info.name, sizeof info.name, m_friendComponent->getFriendName(i) ? m_friendComponent->getFriendName(i) : "");
        info.status = status;
        friends.push_back(info);
    }
    return friends;
}

int CMatchingQVLive::SendInvitation(const char* title, const char* text, bool) {
    if (!m_friendObserver || !m_friendObserver->friendListReceived || !m_messageComponent) return 1;
    // Passes false so that friends of status 3 are invited too. With an empty list nothing is
    // sent, yet the event is still queued and 0 returned.
    for (const tFriendInfo& info : GetFriends(false))
        m_messageComponent->SendOnlineMessage(info.name, 8, title, text, -1, false);
    GetInternalEvents().Push(MATCHING_INT_INVITE_SENT);
    return 0;
}

// A result of -1 means the component does not exist yet, which tells it apart from an empty friend
// list.
int CMatchingQVLive::GetFriendCount() { return m_friendComponent ? m_friendComponent->getFriendCount() : -1; }
const char* CMatchingQVLive::GetFriendUid(int index) {
    return m_friendComponent ? m_friendComponent->getFriendUid(index) : nullptr;
}
const char* CMatchingQVLive::GetFriendName(int index) {
    return m_friendComponent ? m_friendComponent->getFriendName(index) : nullptr;
}
int CMatchingQVLive::GetFriendStatus(int index) {
    return m_friendComponent ? m_friendComponent->getFriendStatus(index) : -1;
}
void CMatchingQVLive::RequestFriendList() {
    if (m_friendComponent) m_friendComponent->sendGetUserFriends(0, 0);
}
void CMatchingQVLive::AddFriend(const char* name, const char* message) {
    if (m_friendComponent) m_friendComponent->sendAddUserFriend(name, message, true);
}
int CMatchingQVLive::RequestPassword(const char* user) {
    if (m_userComponent) m_userComponent->sendRetrievalPassword(user);
    return 1;
}
void CMatchingQVLive::SendHighscore(int score) {
    if (m_leaderboardComponent) m_leaderboardComponent->sendHighscore(score, -1, 1, false);
}
bool CMatchingQVLive::IsFriend(const char* name) {
    if (!name || !m_friendComponent) return false;
    for (int i = 0; i < m_friendComponent->getFriendCount(); ++i) {
        const char* friendName = m_friendComponent->getFriendName(i);
        if (friendName && std::strcmp(friendName, name) == 0) return true;
    }
    return false;
}
// Gives -1 for no name, 0 for this user, 1 for someone invited through InviteUser and 2 for anyone
// else. The comparison is case-sensitive.
int CMatchingQVLive::ClassifyName(const char* name) {
    if (!name || !name[0]) return -1;
    const char* nick = GetLoginComponent()->getNickName();
    if (nick && std::strcmp(nick, name) == 0) return 0;
    return std::find(m_invitedFriends.begin(), m_invitedFriends.end(), name) != m_invitedFriends.end() ? 1 : 2;
}
void CMatchingQVLive::InviteUser(const char* name) {
    if (!name || !m_messageComponent) return;
    m_messageComponent->SendOnlineMessage(name, 8, kInvitationTitle, kInvitationText, -1, false);
    m_invitedFriends.emplace_back(name);
}

// ---- room list ---------------------------------------------------------------------------------

std::vector<tRoomInfo> CMatchingQVLive::GetRoomList() {
    std::vector<tQVRoomInfo> lobbies;
    for (const tQVRoomInfo* lobby : GetLobbyObserver()->lobbies)
        if (lobby) lobbies.push_back(*lobby);
    m_roomAttributesById.clear();
    std::vector<tRoomInfo> rooms;
    for (const tQVRoomInfo& lobby : lobbies) {
        tRoomInfo info;
        // Widened through a signed 64-bit value, so a lobby id of -1 becomes the largest 64-bit
        // number. GetRoomAttributes builds its key the same way; a different conversion would miss
        // negative ids.
        info.roomId = static_cast<std::uint64_t>(static_cast<std::int64_t>(lobby.lobbyId));
        info.name = lobby.name;
        info.count = lobby.valueA;
        const std::size_t length = std::min<std::size_t>(lobby.gameParameter.size(), kGameParameterSize);
        info.attributes.LoadFromBuffer(lobby.gameParameter.data(), static_cast<std::uint32_t>(length));
        info.extra = 0;
        m_roomAttributesById.emplace(info.roomId, info.attributes);
        rooms.push_back(info);
    }
    return rooms;
}

CRoomAttributes* CMatchingQVLive::GetRoomAttributes() {
    // The index operator adds default attributes for an unknown room, so the result is not null.
    // The pointer lasts until GetRoomList next clears the map.
    return &m_roomAttributesById[static_cast<std::uint64_t>(static_cast<std::int64_t>(m_roomId))];
}

CRoomAttributes CMatchingQVLive::GetRoomAttributesById(std::uint64_t roomId) {
    const auto found = m_roomAttributesById.find(roomId);
    return found != m_roomAttributesById.end() ? found->second : CRoomAttributes();
}

// ---- lifecycle ---------------------------------------------------------------------------------

int CMatchingQVLive::Init(int maxMembers) {
    CMatching::Init(maxMembers);
    if (m_bConnected) return 0;
    if (!m_configComponent) {
        // The process's game version: an empty one would be refused and the
        // configuration never become ready.
        const std::string version = QVTovrinSereverConfig::getGameVersion();
        m_configComponent = new QVTovrinSereverConfig(version.c_str(), 0);
        m_configComponent->setObserver(GetSignInObserver());
    }
    if (!m_lobbyParameters) m_lobbyParameters = new CLobbyParameterAndQuery();
    int result = 0;
    m_configComponent->GetWebConfig(&result);
    if (result == 1) {
        GetSignInObserver()->SetConfigReady(true);
        // Starts the auto-match sequence; SetAutoState ignores this for ordinary matching.
        SetAutoState(1);
    } else if (result == -1) {
        QVXDebugLog("oconf.bar not found!\n");
    }
    // The handlers are static functions that look up the current matching object on each message,
    // so no object pointer is registered.
    CConnectionManager::RegisterRawHandler(kAnnouncementMessage, 2, &HandleRoomAnnouncement);
    CConnectionManager::RegisterRawHandler(kReplyMessage, 1, &HandleRoomAnnouncement);
    CConnectionManager::RegisterRawHandler(kQueryMessage, 0, &HandleRoomAnnouncement);
    CConnectionManager::RegisterMemberHandler(kRoomMessage, 1, &HandleRoomMessage);
    m_serverMemberId = 1;
    Reset();
    return result;
}

void CMatchingQVLive::UnregisterMessages() {
    CConnectionManager::UnregisterMessage(kAnnouncementMessage);
    CConnectionManager::UnregisterMessage(kReplyMessage);
    CConnectionManager::UnregisterMessage(kQueryMessage);
    CConnectionManager::UnregisterMessage(kRoomMessage);
}

int CMatchingQVLive::Exit() {
    // IsInRoom depends on the in-game flag and the observer's lobby state, so leaving has to come
    // before either is reset below.
    if (IsInRoom()) LeaveRoom();
    GetEvents().Clear();
    GetInternalEvents().Clear();
    s_qvliveEvents.Clear();
    if (SignedIn()) {
        GetLobbyClient()->mpDisconnect();
        GetLobbyObserver()->ResetLobbyState();
    }
    GetSignInObserver()->Reset();
    UnregisterMessages();
    CMatching::Exit();
    m_bConnected = false;
    m_autoMatch = false;
    SetInGame(false);
    return 0;
}

// Must run once per object, because it overwrites the pointers without deleting old components;
// Update guards it with m_componentsCreated. The message observer also serves the leaderboard.
void CMatchingQVLive::CreateComponents() {
    m_messageObserver = new CMatchingQVLiveMessageObserver();
    m_messageComponent = new QVTovrinMessage();
    m_messageComponent->setObserver(m_messageObserver);
    m_friendObserver = new CMatchingQVLiveFriendObserver();
    m_friendComponent = new QVTovrinUserFriend();
    m_friendComponent->setObserver(m_friendObserver);
    m_userObserver = new CMatchingQVLiveUserObserver();
    m_userComponent = new QVTovrinUser();
    m_userComponent->setObserver(m_userObserver);
    m_leaderboardComponent = new QVTovrinLeaderboard();
    m_leaderboardComponent->setObserver(m_messageObserver);
    m_componentsCreated = true;
    m_bConnected = true;
    GetInternalEvents().Push(MATCHING_INT_CONNECTED);
}

int CMatchingQVLive::Update() {
    CMatching::Update();
    if (QVTovrinSereverConfig::isConfigured() && !m_componentsCreated) CreateComponents();
    CSignIn::GetInstance()->Update();
    // Runs even when signed out, so that a password request can be carried through without a
    // session.
    if (m_userComponent) m_userComponent->Update();
    if (SignedIn()) {
        if (!m_autoMatch && m_componentsCreated) {
            // The user is handed over before the components are updated, and only the first pass
            // while signed in asks for the friend list.
            const char* user = GetLoginComponent()->getUser();
            m_messageComponent->setUser(user);
            m_leaderboardComponent->setUser(user);
            if (!m_friendsRequested) {
                m_friendsRequested = true;
                m_friendComponent->setUser(user);
                m_friendComponent->sendGetUserFriends(0, 0);
            }
            m_messageComponent->Update();
            m_friendComponent->Update();
            m_leaderboardComponent->Update();
        }
        GetLobbyClient()->mpUpdate();
    } else if (m_configComponent) {
        m_configComponent->Update();
    }
    if (!m_bConnected) return 0;

    CConnectionManager* connections = Connections();
    if (connections && connections->GetEvents().Pop(CConnectionManager::CONNECTION_ESTABLISHED)) {
        GetInternalEvents().Push(MATCHING_INT_ROOM_ENTERED);
        // The own name goes into this machine's record, from where Serialize sends it to the
        // others. This waits for the connection, because the slot depends on the member id.
        const int slot = GetMemberSlot(m_memberId.load());
        if (!m_autoMatch && slot >= 0 && slot < kMembers)
            m_nameRecords[slot].name.SetValue(SignInUser());
    }
    if (m_autoMatch) {
        const tAutoMatchRequest& request = GetAutoMatchRequest();
        // The host launches once the expected number of players is present. A guest in state 4
        // keeps asking for the room by name, with Elapsed(1000) limiting how often.
        if (request.host && m_autoState == 6 && GetMemberCount() == request.expectedPlayers) SetAutoState(7);
        if (!request.host && m_autoState == 4) {
            auto* online = dynamic_cast<COnlineImpl*>(COnline::GetInstance());
            if (online && online->Elapsed(1000)) GetLobbyClient()->mpSendGetLobbyForName(request.lobbyName.c_str(), 2);
        }
    }
    // A bitwise or, so both functions run whatever the first returns. ProcessSignInEvents returns
    // 0, so the result is that of ProcessLobbyEvents.
    return ProcessLobbyEvents() | ProcessSignInEvents();
}

// Returns 0 while a create, join or list request is pending or has just finished, and -1 when
// signed out or when there is nothing to wait for.
int CMatchingQVLive::ProcessLobbyEvents() {
    CMatchingQVLiveLobbyObserver* observer = GetLobbyObserver();
    // Looks before taking the event out, so that it stays queued until the observer has a valid
    // lobby id.
    if (s_qvliveEvents.Find(QVLIVE_INT_LOBBY_CREATED) && observer->lobbyId > 0) {
        s_qvliveEvents.Pop(QVLIVE_INT_LOBBY_CREATED);
        m_roomId = observer->lobbyId;
        GetLobbyClient()->mpSendSetPlayerStatus(3);
        // Stores the attributes under the new id so that GetRoomAttributes finds them; an entry
        // that already exists is kept.
        m_roomAttributesById.emplace(static_cast<std::uint64_t>(static_cast<std::int64_t>(m_roomId)), m_roomAttributes);
    }
    if (s_qvliveEvents.Find(QVLIVE_INT_5) && observer->lobbyId > 0) {
        s_qvliveEvents.Pop(QVLIVE_INT_5);
        m_roomId = observer->lobbyId;
    }
    s_qvliveEvents.Pop(QVLIVE_INT_6);
    s_qvliveEvents.Pop(QVLIVE_INT_7);
    if (s_qvliveEvents.Pop(QVLIVE_INT_8) && observer->lastOperation == 7) {
        GetRoomList();
        m_pendingRequest = 0;
    }
    if (!SignedIn()) return -1;
    switch (m_pendingRequest) {
    case 7:
        if (observer->lastOperation == 7) {
            GetRoomList();
            m_pendingRequest = 0;
            GetInternalEvents().Push(MATCHING_INT_ROOM_LIST);
        }
        return 0;
    case 9:
    case 3:
        // The request numbers differ from the operation numbers: a join is request 9 and operation
        // 5, a create is request 3 and operation 4.
        if (observer->lastOperation == (m_pendingRequest == 9 ? 5 : 4)) {
            m_pendingRequest = 0;
            GetEvents().Push(MATCHING_EVENT_ROOM_READY);
        }
        return 0;
    default: return -1;
    }
}

int CMatchingQVLive::ProcessSignInEvents() {
    s_qvliveEvents.Pop(QVLIVE_INT_5);
    s_qvliveEvents.Pop(QVLIVE_INT_6);
    if (s_qvliveEvents.Pop(QVLIVE_INT_LOBBY_ERROR_A)) GetInternalEvents().Push(MATCHING_INT_LOBBY_ERROR_A);
    if (s_qvliveEvents.Pop(QVLIVE_INT_LOBBY_ERROR_B)) GetInternalEvents().Push(MATCHING_INT_LOBBY_ERROR_B);
    return 0;
}

// Enters an auto-match state and performs its action. Nothing happens outside auto-match or when
// the state is unchanged, so an action is not repeated by setting the same state twice.
int CMatchingQVLive::SetAutoState(int state) {
    if (!m_autoMatch || state == m_autoState) return state;
    // Stored before the switch because state 2 moves straight on through a nested call: for a
    // host, SetAutoState(2) leaves m_autoState at 3 but returns 2.
    m_autoState = state;
    switch (state) {
    case 1:
        if (CSignInQVLive* signIn = CSignInQVLive::Peek()) signIn->GetInternalEvents().Push(SIGNIN_GET_LOBBY_SERVER);
        break;
    case 2: SetAutoState(GetAutoMatchRequest().host ? 3 : 4); break;
    case 3: CreateRoomFresh(true, CRoomAttributes(m_autoRoomAttributes)); break;
    case 7: LaunchGame(); break;
    default: break;
    }
    return state;
}

// ---- in-room messages --------------------------------------------------------------------------

void CMatchingQVLive::HandleRoomAnnouncement(const CNetworkId& sender, const std::uint8_t* payload, int length) {
    if (CMatchingQVLive* matching = Peek()) matching->OnRoomAnnouncement(sender, payload, length);
}

void CMatchingQVLive::HandleRoomMessage(int memberId, const std::uint8_t* payload, int length) {
    if (CMatchingQVLive* matching = Peek()) matching->OnRoomMessage(memberId, payload, length);
}

void CMatchingQVLive::OnRoomAnnouncement(const CNetworkId&, const std::uint8_t* payload, int length) {
    // Runs on the network thread: before the launch the lobby's state is the
    // main thread's, and this machine is no framework room's server.
    if (!payload || length < 1 || payload[0] != KIND_ANNOUNCEMENT || (IsInGame() && IsServer())) return;
    tMatchingPeer announced;
    bool closing = false;
    if (!CMatchingLocal::ReadAnnouncement(payload, length, announced, closing)) return;
    const std::uint32_t now = static_cast<std::uint32_t>(GetOnlineClock().GetTimeMs());
    // Refreshes the peer when listed; true then, or when the list is full.
    auto listedOrFull = [&] {
        // The caller must hold m_peersLock. Keys are running numbers, so a peer is found by
        // comparing network ids.
        for (auto& entry : m_peers) {
            if (entry.second.networkId == announced.networkId) {
                entry.second.lastSeen = now;
                entry.second.memberCount = announced.memberCount;
                return true;
            }
        }
        return m_peers.size() >= kMaxPeers;
    };
    {
        // This first look spares the slow name look-up for peers that are already listed or that
        // would not fit.
        CMutexHolder hold(&m_peersLock);
        if (listedOrFull()) return;
    }
    // A reverse look-up can wait on the network for seconds: never under the lock.
    CTransportManager* transports = CTransportManager::GetInstance();
    announced.lastSeen = now;
    announced.hostName = transports ? transports->GetHostName(announced.networkId) : std::string();
    CMutexHolder hold(&m_peersLock);
    // Asked again because the lock was released during the look-up: meanwhile the same peer may
    // have been added or the list filled.
    if (!listedOrFull()) m_peers.emplace(m_nextPeerKey++, announced);
}

void CMatchingQVLive::OnRoomMessage(int, const std::uint8_t* payload, int length) {
    if (!payload || length < 1) return;
    switch (payload[0]) {
    case KIND_SERVER_ID: {
        // One kind byte and a 4-byte id make 5 bytes. Shorter messages are dropped before anything
        // is read past their end.
        if (length < 5) return;
        const int server = static_cast<int>(GetU32(payload + 1));
        m_serverMemberId = server;
        GetInternalEvents().Push(MATCHING_INT_SERVER_ID, &server, 4);
        break;
    }
    case KIND_ROOM_STATE:
        if (length < 13) return;
        m_roomFlagA = payload[1] != 0;
        m_roomFlagB = payload[2] != 0;
        // The values start at byte 5, after the kind, two flags and two bytes that are not read;
        // the second ends at byte 13, which is the required length.
        m_roomValueA = static_cast<int>(GetU32(payload + 5));
        m_roomValueB = static_cast<int>(GetU32(payload + 9));
        GetInternalEvents().Push(MATCHING_INT_ROOM_STATE);
        break;
    case KIND_MEMBERS: {
        if (length < 2) return;
        const int count = payload[1];
        // Each id takes 4 bytes after the kind and the count, so 3 members need 14 bytes. The
        // count is a single byte, so the sum cannot overflow.
        if (length < 2 + 4 * count) return;
        CConnectionManager* connections = Connections();
        const int own = IsInGame() ? m_memberId.load() : -1;
        for (int i = 0; i < count; ++i) {
            const int id = static_cast<int>(GetU32(payload + 2 + 4 * i));
            // Only ids that are neither this machine nor already connected are reported as joined.
            if (id != own && !(connections && connections->IsConnected(id)))
                GetInternalEvents().Push(MATCHING_INT_MEMBER_JOINED, &id, 4);
        }
        break;
    }
    default: break;
    }
}

void CMatchingQVLive::SendRoomQuery() {
    const std::uint8_t query = KIND_QUERY;
    // Sent under the announcement's message number; receivers tell the two apart by the kind byte.
    if (CConnectionManager* connections = Connections()) connections->BroadcastMessage(kAnnouncementMessage, &query, 1);
}

std::size_t CMatchingQVLive::CountPeers() {
    CMutexHolder hold(&m_peersLock);
    return m_peers.size();
}

// ---- profile -----------------------------------------------------------------------------------

bool CMatchingQVLive::LoadProfile() {
    // Cleared first, so a missing or unrecognised file leaves empty texts instead of old ones.
    std::memset(m_profileTextA, 0, sizeof m_profileTextA);
    std::memset(m_profileTextB, 0, sizeof m_profileTextB);
    m_keepTextB = 0;
    const std::string path = GetProfilePath();
    const int handle = QVXFileOpen(path.c_str(), "rb");
    if (!handle) {
        QVXDebugLog("LoadProfile(), File %s not found \n", path.c_str());
        return false;
    }
    bool loaded = false;
    // The file has to be longer than the header alone. After the header come the flag byte, text A
    // and text B, in the order SaveProfile writes them.
    if (QVXFileSize(handle) > kProfileHeaderSize) {
        // The extra zero byte ends the header text, so strcmp stays inside the array.
        char header[kProfileHeaderSize + 1] = {};
        QVXFileRead(header, 1, kProfileHeaderSize, handle);
        if (std::strcmp(header, kProfileHeader) == 0) {
            QVXFileRead(&m_keepTextB, 1, 1, handle);
            QVXFileRead(m_profileTextA, 1, sizeof m_profileTextA, handle);
            QVXFileRead(m_profileTextB, 1, sizeof m_profileTextB, handle);
            // C strings of at most 15 characters, whatever the file holds.
            m_profileTextA[sizeof m_profileTextA - 1] = 0;
            m_profileTextB[sizeof m_profileTextB - 1] = 0;
            loaded = true;
        }
    }
    QVXFileClose(handle);
    return loaded;
}

bool CMatchingQVLive::SaveProfile() {
    const std::string path = GetProfilePath();
    const int handle = QVXFileOpen(path.c_str(), "wb");
    if (!handle) {
        QVXDebugLog("SaveProfile(), Error creating file %s \n", path.c_str());
        return false;
    }
    QVXFileWrite(kProfileHeader, 1, kProfileHeaderSize, handle);
    QVXFileWrite(&m_keepTextB, 1, 1, handle);
    QVXFileWrite(m_profileTextA, 1, sizeof m_profileTextA, handle);
    // With the flag at 0, text B is wiped in memory as well as in the file. The blank field is
    // still written, which keeps the layout fixed.
    if (m_keepTextB == 0) std::memset(m_profileTextB, 0, sizeof m_profileTextB);
    QVXFileWrite(m_profileTextB, 1, sizeof m_profileTextB, handle);
    QVXFileClose(handle);
    return true;
}

void CMatchingQVLive::SetProfileTextA(const char* text) {
    // Null or a text over 15 characters is ignored and the old value stays. Nothing reaches the
    // file until SaveProfile is called.
    if (text && std::strlen(text) <= 15) QVXStrCopyBounded(m_profileTextA, sizeof m_profileTextA, text);
}

void CMatchingQVLive::SetProfileTextB(const char* text) {
    if (text && std::strlen(text) <= 15) QVXStrCopyBounded(m_profileTextB, sizeof m_profileTextB, text);
}
