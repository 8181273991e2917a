#include "LobbySkin.h"

#include <algorithm>
#include <cstring>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVX.h"
#include "application/Application.h"

namespace {

const char* ClientVersion() {
    const Application* app = Application::GetInstance();
    return app && app->GetVersion() ? app->GetVersion() : Application::kVersion;
}

// A short-length string; false (and out untouched) when the packet has none.
bool ReadText(DataPacket* packet, std::string& out) {
    char* text = nullptr;
    short length = 0;
    const bool ok = packet->getShortLenString(text, length) && text;
    if (ok) out.assign(text, static_cast<std::size_t>(length));
    delete[] text;
    return ok;
}

void SkipText(DataPacket* packet) {
    std::string dropped;
    ReadText(packet, dropped);
}

bool ReadBlob(DataPacket* packet, std::string& out) {
    char* bytes = nullptr;
    short length = 0;
    const bool ok = packet->getBlob(bytes, length) && bytes;
    if (ok) out.assign(bytes, static_cast<std::size_t>(length));
    delete[] bytes;
    return ok;
}

std::uint8_t ReadByte(DataPacket* packet) {
    char value = 0;
    packet->getByte(value);
    return static_cast<std::uint8_t>(value);
}

int ReadInt(DataPacket* packet) {
    int value = 0;
    packet->getInt(value);
    return value;
}

std::uint16_t ReadShort(DataPacket* packet) {
    short value = 0;
    packet->getShort(value);
    return static_cast<std::uint16_t>(value);
}

// Copies text into a zero-filled field of N bytes, cut to N - 1.
template <std::size_t N>
void CopyField(char (&field)[N], const char* text, std::size_t length) {
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, std::min(length, N - 1));
}

template <std::size_t N>
void CopyField(char (&field)[N], const char* text) {
    CopyField(field, text, text ? std::strlen(text) : 0);
}

char* Mutable(std::string* text) { return text ? text->data() : nullptr; }
int Length(const std::string* text) { return text ? static_cast<int>(text->size()) : 0; }

bool SameId(const std::string& id, const char* other) { return std::strcmp(id.c_str(), other) == 0; }

// Smallest records on the wire: a member is three short-length strings and a
// status byte; a room an id, two strings, four bytes and two integers (a
// blob and an integer more in the fuller lists).
constexpr int kMemberRecordMin = 2 + 2 + 1 + 2;
constexpr int kRoomRecordMin = 4 + 2 + 2 + 4 + 4 + 4;

// How many of `count` records, each at least `minSize` bytes, the rest of
// the packet can hold: a count a server sends never runs past its packet.
int RecordsThatFit(DataPacket* packet, int count, int minSize) {
    const int left = packet->getDataLen() - packet->getCursor();
    if (count <= 0 || left <= 0) return 0;
    return std::min(count, left / minSize);
}

} // namespace

CLobbySkin::CLobbySkin(const FriendNameList& friendNames, const char* lobbyAddress, const char* accountUser,
                       int accountGameID, int userNumber)
    : m_accountGameID(accountGameID), m_userNumber(userNumber) {
    m_friendNames.CopyFrom(friendNames);
    CopyField(m_lobbyAddress, lobbyAddress);
    CopyField(m_accountUser, accountUser);
}

CLobbySkin::~CLobbySkin() {
    m_pMe = nullptr;
    Disconnect();
}

LobbyRoomInfo* CLobbySkin::GetRoom(int index) const {
    return index >= 0 && index < m_roomCount ? m_rooms[static_cast<std::size_t>(index)].get() : nullptr;
}

LobbyMember* CLobbySkin::GetMember(int index) const {
    return index >= 0 && index < m_memberCount ? m_members[static_cast<std::size_t>(index)].get() : nullptr;
}

LobbyMember* CLobbySkin::GetTeamMember(int index) const {
    return index >= 0 && index < m_teamMemberCount ? m_teamMembers[static_cast<std::size_t>(index)].get() : nullptr;
}

// ---- records ----------------------------------------------------------------------------

LobbyRoomInfo* CLobbySkin::AppendRoom() {
    if (m_roomCount >= kMaxRooms) return nullptr;
    auto& slot = m_rooms[static_cast<std::size_t>(m_roomCount++)];
    slot = std::make_unique<LobbyRoomInfo>();
    m_pCurrentRoom = slot.get();
    return m_pCurrentRoom;
}

void CLobbySkin::KeepParameters(const char* gameParameter, const char* userParameter) {
    m_userParameter = userParameter ? std::make_unique<std::string>(userParameter) : nullptr;
    if (m_pCurrentRoom) m_pCurrentRoom->gameParameter = gameParameter ? gameParameter : "";
}

void CLobbySkin::ReadRoom(DataPacket* packet, LobbyRoomInfo& room, bool withParameter, bool withExtra) {
    room.id = ReadInt(packet);
    ReadText(packet, room.masterId);
    ReadText(packet, room.secondName);
    room.maxPlayers = ReadByte(packet);
    room.gameStarted = ReadByte(packet);
    room.optionA = ReadByte(packet);
    room.optionB = ReadByte(packet);
    room.valueA = ReadInt(packet);
    room.valueB = ReadInt(packet);
    if (withParameter) ReadBlob(packet, room.gameParameter);
    if (withExtra) room.extraValue = ReadInt(packet);
}

void CLobbySkin::ReadCurrentRoom(DataPacket* packet) {
    if (m_pCurrentRoom) {
        for (int i = 0; i < m_roomCount; ++i) {
            if (m_rooms[static_cast<std::size_t>(i)].get() != m_pCurrentRoom) continue;
            m_rooms[static_cast<std::size_t>(i)] = std::move(m_rooms[static_cast<std::size_t>(m_roomCount - 1)]);
            m_rooms[static_cast<std::size_t>(--m_roomCount)].reset();
            break;
        }
        m_pCurrentRoom = nullptr;
    }
    LobbyRoomInfo fresh;
    ReadRoom(packet, fresh, true, false);
    if (LobbyRoomInfo* room = AppendRoom()) *room = std::move(fresh);
}

void CLobbySkin::ReadMembers(DataPacket* packet, int count) {
    count = RecordsThatFit(packet, count, kMemberRecordMin + ((m_roomMode & kRoomTeam) ? 1 : 0));
    for (int i = 0; i < count; ++i) {
        auto member = std::make_unique<LobbyMember>();
        if (!ReadText(packet, member->userId)) return;
        ReadText(packet, member->nickname);
        member->status = ReadByte(packet);
        ReadText(packet, member->parameter);
        if (m_roomMode & kRoomTeam) member->teamSlot = ReadByte(packet);
        const bool mine = SameId(member->userId, m_userId);
        if (member->status == 4) {
            if (mine) m_pMe = member.get();
            m_spectators.push_back(std::move(member));
        } else if (m_memberCount < kMaxMembers) {
            auto& slot = m_members[static_cast<std::size_t>(m_memberCount++)];
            if (slot.get() == m_pMe) m_pMe = nullptr;
            slot = std::move(member);
            if (mine) m_pMe = slot.get();
        }
    }
}

bool CLobbySkin::ReadTeamMember(DataPacket* packet) {
    auto member = std::make_unique<LobbyMember>();
    if (!ReadText(packet, member->userId)) return false;
    ReadText(packet, member->nickname);
    member->status = ReadByte(packet);
    ReadText(packet, member->parameter);
    if (m_teamMemberCount >= kMaxTeamMembers) return true;
    auto& slot = m_teamMembers[static_cast<std::size_t>(m_teamMemberCount++)];
    if (slot.get() == m_pMe) m_pMe = nullptr;
    slot = std::move(member);
    if (SameId(slot->userId, m_userId)) m_pMe = slot.get();
    return true;
}

void CLobbySkin::AddOwnMember(std::uint8_t status, bool teamSlot) {
    if (m_memberCount >= kMaxMembers) return;
    auto member = std::make_unique<LobbyMember>();
    member->userId = m_userId;
    member->nickname = m_nickname;
    member->status = status;
    if (teamSlot) member->teamSlot = 0;
    if (m_userParameter) member->parameter = *m_userParameter;
    auto& slot = m_members[static_cast<std::size_t>(m_memberCount++)];
    if (slot.get() == m_pMe) m_pMe = nullptr;
    slot = std::move(member);
    m_pMe = slot.get();
}

void CLobbySkin::ClearMembers() {
    for (auto& member : m_members) {
        if (member.get() == m_pMe) m_pMe = nullptr;
        member.reset();
    }
    m_memberCount = 0;
    for (auto& spectator : m_spectators)
        if (spectator.get() == m_pMe) m_pMe = nullptr;
    m_spectators.clear();
}

void CLobbySkin::ClearTeam() {
    for (auto& member : m_teamMembers) {
        if (member.get() == m_pMe) m_pMe = nullptr;
        member.reset();
    }
    m_teamMemberCount = 0;
}

void CLobbySkin::RemoveMemberAt(int index) {
    if (index < 0 || index >= m_memberCount) return;
    if (m_members[static_cast<std::size_t>(index)].get() == m_pMe) m_pMe = nullptr;
    for (int i = index; i + 1 < m_memberCount; ++i)
        m_members[static_cast<std::size_t>(i)] = std::move(m_members[static_cast<std::size_t>(i + 1)]);
    m_members[static_cast<std::size_t>(--m_memberCount)].reset();
}

bool CLobbySkin::RemoveSpectator(const char* userId) {
    for (auto it = m_spectators.begin(); it != m_spectators.end(); ++it) {
        if (!SameId((*it)->userId, userId)) continue;
        if (it->get() == m_pMe) m_pMe = nullptr;
        m_spectators.erase(it);
        return true;
    }
    return false;
}

void CLobbySkin::ClearLobbyData(bool keepOwnRoom) {
    m_launchTime = 0;
    for (auto& room : m_rooms) room.reset();
    m_roomCount = 0;
    m_pCurrentRoom = nullptr;
    ClearMembers();
    ClearTeam();
    m_gameParameter.reset();
    m_userParameter.reset();
    if (keepOwnRoom) {
        if (LobbyRoomInfo* room = AppendRoom()) room->masterId = m_userId;
    }
    m_pMe = nullptr;
    m_roomMode = 0;
    std::memset(m_gameServerAddress, 0, sizeof m_gameServerAddress);
    m_gameServerPort1 = 0;
    m_gameServerPort2 = 0;
}

void CLobbySkin::SetGameServerAddress(const char* bytes, int length) {
    // The address field keeps its terminator: longer texts are cut.
    CopyField(m_gameServerAddress, bytes, bytes && length > 0 ? static_cast<std::size_t>(length) : 0);
}

// ---- connection ---------------------------------------------------------------------------

void CLobbySkin::Connect() {
    if (!m_pLobby) m_pLobby = new QVTovrinMPLobby(this, m_lobbyAddress);
    m_pLobby->SetUserName(m_userId);
    m_pLobby->mpSendEstablishConnection();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::DropClient() {
    if (!m_pLobby) return;
    m_pLobby->mpDisconnect();
    if (m_inClientUpdate) {
        // Still inside the client's own update: deleted once it returns.
        delete m_retiredClient;
        m_retiredClient = m_pLobby;
    } else {
        delete m_pLobby;
    }
    m_pLobby = nullptr;
}

void CLobbySkin::Disconnect() { DropClient(); }

void CLobbySkin::Update() {
    if (!m_pLobby || m_LobbyState == kLobbyNotConnected) return;
    if (m_OnlineSubState == kLobbyWaiting || m_pLobby->IsLobbyStatusSet()) {
        m_inClientUpdate = true;
        m_pLobby->mpUpdate();
        m_inClientUpdate = false;
        delete m_retiredClient;
        m_retiredClient = nullptr;
    }
    if (m_launchTime != 0 && QVXGetTime() - m_launchTime > kLobbyLaunchTimeoutMs) {
        m_errorID = kLobbyErrorLaunchFailed;
        m_OnlineSubState = kLobbyFailed;
    }
}

// ---- commands -----------------------------------------------------------------------------

void CLobbySkin::LobbyLogin(bool flag) {
    if (m_pLobby)
        m_pLobby->mpSendLobbyLogin(m_accountGameID, m_accountUser, static_cast<int>(std::strlen(m_accountUser)),
                                   flag ? 1 : 0, ClientVersion());
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::GetPlayerCounter() {
    if (m_pLobby) m_pLobby->mpSendGetPlayerCounter();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::LobbyLoginWithGameCenter(bool flag) {
    if (m_pLobby)
        m_pLobby->mpSendLobbyLoginWithGameCenter(m_accountGameID, m_accountUser,
                                                 static_cast<int>(std::strlen(m_accountUser)), flag ? 1 : 0, 1,
                                                 m_userId, m_nickname, ClientVersion());
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::CreateLobby(CLobbyParameterAndQuery* query, const char* gameParameter, const char* userParameter) {
    SendCreateLobby(query, gameParameter, userParameter, nullptr);
}

void CLobbySkin::CreateLobbyWithGameCenter(CLobbyParameterAndQuery* query, const char* gameParameter,
                                           const char* userParameter, const char* const* names, int count) {
    std::list<std::string> invited;
    for (int i = 0; names && i < count; ++i) invited.emplace_back(names[i] ? names[i] : "");
    SendCreateLobby(query, gameParameter, userParameter, &invited);
}

void CLobbySkin::SendCreateLobby(CLobbyParameterAndQuery* query, const char* gameParameter, const char* userParameter,
                                 const std::list<std::string>* invited) {
    KeepParameters(gameParameter, userParameter);
    if (m_pLobby) {
        std::string game = m_pCurrentRoom ? m_pCurrentRoom->gameParameter : std::string();
        const std::uint8_t optionA = m_pCurrentRoom ? m_pCurrentRoom->optionA : 1;
        const std::uint8_t optionB = m_pCurrentRoom ? m_pCurrentRoom->optionB : 0;
        const std::uint8_t maxPlayers = m_pCurrentRoom ? m_pCurrentRoom->maxPlayers : 10;
        if (invited)
            m_pLobby->mpSendCreateLobbyWithGameCenter(m_userId, optionA, optionB, maxPlayers, game.data(),
                                                      static_cast<int>(game.size()), Mutable(m_userParameter.get()),
                                                      Length(m_userParameter.get()), query, *invited, "");
        else
            m_pLobby->mpSendCreateLobby(m_userId, optionA, optionB, maxPlayers, game.data(),
                                        static_cast<int>(game.size()), Mutable(m_userParameter.get()),
                                        Length(m_userParameter.get()), query, "");
    }
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::JoinPredefinedLobby(const char* gameParameter, const char* userParameter, int playerLimit,
                                     const std::map<int, std::string>& query) {
    if (LobbyRoomInfo* room = AppendRoom()) {
        room->maxPlayers = static_cast<std::uint8_t>(playerLimit);
        room->gameParameter = gameParameter ? gameParameter : "";
    }
    if (m_pLobby) {
        std::string game = gameParameter ? gameParameter : "";
        std::string user = userParameter ? userParameter : "";
        m_pLobby->mpSendJoinPredefinedLobby(game.data(), static_cast<int>(game.size()), user.data(),
                                            static_cast<int>(user.size()), playerLimit, query);
    }
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::SetUserParameter(const char* text) {
    m_userParameter = text ? std::make_unique<std::string>(text) : nullptr;
    if (m_pLobby) m_pLobby->mpSendSetUserParameter(Mutable(m_userParameter.get()), Length(m_userParameter.get()));
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::SetGameParameter(const char* text, CLobbyParameterAndQuery* query) {
    m_gameParameter = text ? std::make_unique<std::string>(text) : nullptr;
    if (m_pLobby)
        m_pLobby->mpSendSetGameParameter(Mutable(m_gameParameter.get()), Length(m_gameParameter.get()), query);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::SetReady() {
    if (!m_pMe || m_pMe->status != 2) return;
    m_requestedStatus = 3;
    if (m_pLobby) m_pLobby->mpSendSetPlayerStatus(3);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::SetNotReady() {
    if (!m_pMe || m_pMe->status != 3) return;
    m_requestedStatus = 2;
    if (m_pLobby) m_pLobby->mpSendSetPlayerStatus(2);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::LeaveLobby() {
    ClearLobbyData(false);
    if (m_pLobby) m_pLobby->mpSendLeaveLobby();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::GetLobbyForName(const char* name) {
    ClearLobbyData(false);
    if (m_pLobby) m_pLobby->mpSendGetLobbyForName(name, 1);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::GetLobbyList() {
    ClearLobbyData(false);
    if (m_pLobby)
        m_pLobby->mpSendGetLobbyList(m_userNumber, m_listQuery.start, m_listQuery.maxCount, m_listQuery.query.get(),
                                     m_listQuery.flag, 2);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::GetFriendLobbies(int flag) {
    ClearLobbyData(false);
    if (m_pLobby)
        m_pLobby->mpSendGetLobbyForName(m_userNumber, flag, m_friendNames.PackedCount(),
                                        reinterpret_cast<const char*>(m_friendNames.Packed()),
                                        m_friendNames.PackedLength(), m_listQuery.query.get(), m_listQuery.flag, 2);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::GetLobbyInfo(int index) {
    LobbyRoomInfo* room = GetRoom(index);
    if (!room) return;
    m_pCurrentRoom = room;
    if (m_pLobby) m_pLobby->mpSendGetLobbyInfo(room->id, 0);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::JoinLobby(int index, int flag, const char* password) {
    LobbyRoomInfo* room = GetRoom(index);
    if (!room) return;
    m_pCurrentRoom = room;
    if (m_pLobby) {
        std::string text = password ? password : "";
        m_pLobby->mpSendJoinLobby(room->id, flag, password ? text.data() : nullptr,
                                  password ? static_cast<int>(text.size()) : 0);
    }
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::RejoinLobby(int roomId) {
    if (m_returningFromGame) SetLobbyState(kLobbyRejoining, kLobbyNotConnected);
    if (m_pLobby) m_pLobby->mpSendRejoinLobby(roomId);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::KickOut(const char* userId) {
    CopyField(m_kickTarget, userId);
    if (m_pLobby) m_pLobby->mpSendKickOut(m_kickTarget);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::LaunchLobbyGame() {
    if (m_pLobby) m_pLobby->mpSendLaunchLobbyGame();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::JoinRankedGameRequest(const char* gameParameter, const char* userParameter, int kind) {
    if (LobbyRoomInfo* room = AppendRoom()) room->maxPlayers = kind == 1 ? 2 : 4;
    KeepParameters(gameParameter, userParameter);
    m_gameParameter = gameParameter ? std::make_unique<std::string>(gameParameter) : nullptr;
    if (m_pLobby)
        m_pLobby->mpSendJoinRankedGameRequest(Mutable(m_gameParameter.get()), Length(m_gameParameter.get()),
                                              Mutable(m_userParameter.get()), Length(m_userParameter.get()), kind);
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::LeaveLobbyNow() {
    SetLobbyState(kLobbyLeaving, kLobbyIdle);
    ClearLobbyData(false);
    if (m_pLobby) m_pLobby->mpSendLeaveLobby();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::AutoMatchRequest(const char* gameParameter, const char* userParameter, int a, int b, int n) {
    ClearLobbyData(false);
    m_roomMode = kRoomAutoMatch;
    m_autoMatchResult = 0;
    AppendRoom();
    KeepParameters(gameParameter, userParameter);
    if (m_pLobby) {
        std::string game = gameParameter ? gameParameter : "";
        m_pLobby->mpSendAutoMatchRequest(game.data(), static_cast<int>(game.size()), Mutable(m_userParameter.get()),
                                         Length(m_userParameter.get()), a, b, static_cast<std::uint16_t>(n));
    }
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::CancelAutoMatchRequest() {
    m_autoMatchResult = 0;
    if (m_pLobby) m_pLobby->mpSendCancelAutoMatchRequest();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::RequestCloseConnection() {
    if (m_pLobby) m_pLobby->mpSendCloseConnection();
    m_OnlineSubState = kLobbyWaiting;
}

namespace {
// A length the screens give for a text, held to the text itself.
int HeldLength(int length, int size) { return std::clamp(length, 0, size); }
} // namespace

void CLobbySkin::CreateTeam(int arg, const char* name, int a, const char* userParameter, int b) {
    m_roomMode = kRoomTeam;
    m_userParameter = userParameter ? std::make_unique<std::string>(userParameter) : nullptr;
    if (m_pLobby) {
        // `a` and `b` are the lengths of the team data and the user parameter.
        std::string team = name ? name : "";
        m_pLobby->mpSendCreateTeam(arg, ClientVersion(), team.data(), HeldLength(a, static_cast<int>(team.size())),
                                   Mutable(m_userParameter.get()), HeldLength(b, Length(m_userParameter.get())));
    }
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::JoinTeam(const char* name, const char* parameter, int a) {
    m_roomMode = kRoomTeam;
    if (m_pLobby) {
        // `a` is the length of the join data.
        std::string data = parameter ? parameter : "";
        m_pLobby->mpSendJoinTeam(name, data.data(), HeldLength(a, static_cast<int>(data.size())));
    }
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::LeaveTeam() {
    SetLobbyState(kLobbyLeavingTeam, kLobbyIdle);
    if (m_pLobby) m_pLobby->mpSendLeaveTeam();
    m_OnlineSubState = kLobbyWaiting;
}

void CLobbySkin::ReturnToLobbyAfterGame() {
    m_returningFromGame = true;
    std::memset(m_gameServerAddress, 0, sizeof m_gameServerAddress);
    m_gameServerPort1 = 0;
    m_gameServerPort2 = 0;
    if (m_roomMode & (kRoomAutoMatch | kRoomPredefined | kRoomRanked | kRoomTeam)) {
        SetLobbyState(kLobbyLeaving, kLobbyIdle);
        LeaveLobby();
    } else {
        RejoinLobby(m_pCurrentRoom ? m_pCurrentRoom->id : -1);
    }
}

void CLobbySkin::OnMemberAdded(LobbyMember*) {}

// ---- errors -----------------------------------------------------------------------------

int CLobbySkin::GetErrorCategory() const {
    switch (m_errorID) {
    case 0:
    case 0x4031:
        return 0;
    case 0x400F:
    case 0x4016:
    case 0x4021:
    case 0x4028:
    case 0x4029:
    case 0x402A:
    case 0x4030:
    case 0x4080:
        return 2;
    case 0x400E:
    case 0x4020:
    case 0x402E:
    case 0x4052:
    case 0x4053:
    case 0x4054:
    case 0x4055:
        return 3;
    default:
        return 1;
    }
}

void CLobbySkin::AcknowledgeError(bool leave) {
    const int category = GetErrorCategory();
    if (m_errorID == kLobbyErrorLaunchFailed || category == 2) {
        m_errorID = 0;
        SetLobbyState(kLobbyLeaving, kLobbyIdle);
        LeaveLobby();
        return;
    }
    if (category == 1) {
        m_returnState = kLobbyNotConnected;
        m_roomMode = 0;
    }
    if (leave || m_returnState == kLobbyNotConnected) Disconnect();
    m_errorID = 0;
    SetLobbyState(m_returnState, kLobbyNotConnected);
    m_OnlineSubState = kLobbyReady;
}

const char* CLobbySkin::GetErrorText() const {
    switch (m_errorID) {
    case 41:
        return "Request Time Out";
    case 0x4001:
    case 0x4017:
    case 0x4018:
        return "Undefined parameter value in respone";
    case 0x400E:
    case 0x402E:
        return "This room is full or locked";
    case 0x400F:
    case 0x4016:
    case 0x4028:
    case 0x402A:
    case 0x4030:
        return "This room has been destroyed";
    case 0x4013:
    case 0x4014:
    case 0x402B:
    case 0x402D:
    case 0x402F:
    case 0x4032:
    case -2:
        return "Lost the connect, please login again";
    case 0x4019:
    case 0x4023:
        return "This function is provide for master";
    case 0x4020:
        return "Wait a moment, not all player ready";
    case 0x4021:
    case 0x4080:
        return "Failed when launch game";
    case 0x4022:
    case 0x4025:
        return "First you must join into a room";
    case 0x4026:
        return "This function is provide for player";
    case 0x4029:
        return "Failed when create room ";
    case 0x4050:
        return "The same account is logined, occupied by other";
    case 0x4052:
        return "This team not exist";
    case 0x4053:
        return "This team is full";
    case 0x4054:
        return "You are not team lead";
    case 0x4055:
        return "This team is offline.";
    default:
        return "unknow error message.";
    }
}

// ---- callbacks --------------------------------------------------------------------------

void CLobbySkin::OnMPNetworkError(int code) {
    QVXDebugLog("CLobbySkin::OnMPNetworkError m_OnlineSubState = %d\n", m_OnlineSubState);
    QVXDebugLog("CLobbySkin::OnMPNetworkError m_LobbyState = %d\n", m_LobbyState);
    QVXDebugLog("CLobbySkin::OnMPNetworkError m_errorID = %d\n", code);
    if ((m_LobbyState == kLobbyLaunching && m_OnlineSubState == kLobbyDone) || m_LobbyState == kLobbyGameServerKnown)
        return;
    m_OnlineSubState = kLobbyFailed;
    if (m_errorID != kLobbyErrorOtherLogin) m_errorID = code;
    if (m_pLobby) m_pLobby->mpDisconnect();
}

void CLobbySkin::OnMPRequestFailure(const char*, int code) {
    m_OnlineSubState = kLobbyFailed;
    m_errorID = code;
}

void CLobbySkin::OnMPEstablishConnection() {
    if (m_LobbyState != kLobbyConnecting) return;
    SetLobbyState(kLobbyLoggingIn, kLobbyNotConnected);
    if (m_loginKind == 1)
        LobbyLoginWithGameCenter(false);
    else
        LobbyLogin(false);
}

void CLobbySkin::OnMPCloseConnection() {
    if (m_LobbyState != kLobbyClosing) return;
    m_OnlineSubState = kLobbyDone;
    Disconnect();
    SetLobbyState(kLobbyNotConnected, kLobbyNotConnected);
    m_roomMode = 0;
}

void CLobbySkin::OnMPLobbyLogin(DataPacket* reply) {
    if (m_LobbyState != kLobbyLoggingIn) return;
    if (!reply) {
        m_OnlineSubState = kLobbyFailed;
        return;
    }
    // The user id and then the nickname, each 1 to 15 bytes into its zero-filled field.
    for (char* field : {m_userId, m_nickname}) {
        std::memset(field, 0, sizeof m_userId);
        std::string text;
        if (!ReadText(reply, text) || text.empty() || text.size() >= sizeof m_userId) {
            m_OnlineSubState = kLobbyFailed;
            return;
        }
        std::memcpy(field, text.data(), text.size());
    }
    m_OnlineSubState = kLobbyDone;
}

void CLobbySkin::OnMPCreateLobby(DataPacket* reply) {
    if (m_LobbyState != kLobbyCreating) return;
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyInRoom, kLobbyIdle);
    if (!(m_roomMode & kRoomTeam)) m_roomMode = kRoomCreated;
    // Member count 0: the records stay until new ones take their slots.
    m_memberCount = 0;
    AddOwnMember(2, (m_roomMode & kRoomTeam) != 0);
    const int id = reply ? ReadInt(reply) : -1;
    if (m_pCurrentRoom) m_pCurrentRoom->id = id;
}

void CLobbySkin::OnMPGetLobbyList(DataPacket* reply, int kind) {
    if (m_LobbyState < kLobbyListA || m_LobbyState > kLobbyListC) return;
    m_OnlineSubState = kLobbyDone;
    const int n = reply ? ReadInt(reply) : 0;
    for (auto& room : m_rooms) room.reset();
    m_pCurrentRoom = nullptr;
    m_roomCount = 0;
    if (m_loginKind == 0 || n > 0) SetLobbyState(kLobbyListReceived, kLobbyIdle);
    if (!reply) return;
    const bool withParameter = kind == 1 || kind == 2;
    const int fit = RecordsThatFit(reply, n, kRoomRecordMin + (withParameter ? 2 : 0) + (kind == 2 ? 4 : 0));
    for (int i = 0; i < fit; ++i) {
        LobbyRoomInfo room;
        ReadRoom(reply, room, withParameter, kind == 2);
        if (m_roomCount < kMaxRooms)
            m_rooms[static_cast<std::size_t>(m_roomCount++)] = std::make_unique<LobbyRoomInfo>(std::move(room));
    }
}

void CLobbySkin::OnMPJoinLobby(DataPacket* reply) {
    if (m_LobbyState != kLobbyJoining) return;
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyInRoom, kLobbyIdle);
    if (!(m_roomMode & kRoomTeam)) m_roomMode = kRoomJoined;
    const int n = reply ? ReadInt(reply) : 0;
    m_memberCount = 0;
    if (reply) ReadMembers(reply, n);
}

void CLobbySkin::OnMPLeaveLobby() {
    if (m_LobbyState != kLobbyLeaving) return;
    m_OnlineSubState = kLobbyDone;
    if (m_roomMode == kRoomTeam) LeaveTeam();
    m_roomMode = 0;
}

void CLobbySkin::OnMPKickOut() {
    if (m_LobbyState != kLobbyKicking) return;
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyInRoom, kLobbyIdle);
    for (int i = 0; i < m_memberCount; ++i) {
        if (SameId(m_members[static_cast<std::size_t>(i)]->userId, m_kickTarget)) {
            RemoveMemberAt(i);
            return;
        }
    }
    RemoveSpectator(m_kickTarget);
}

void CLobbySkin::OnMPLaunchLobbyGame(DataPacket*) {
    if (m_LobbyState != kLobbyLaunching) return;
    m_launchTime = QVXGetTime();
    m_OnlineSubState = kLobbyDone;
}

void CLobbySkin::OnMPRequestSuccess(int replyType) {
    switch (m_LobbyState) {
    case kLobbySetUserParameter:
        m_OnlineSubState = kLobbyDone;
        if (m_pMe) m_pMe->parameter = m_userParameter ? *m_userParameter : std::string();
        break;
    case kLobbySetGameParameter:
        m_OnlineSubState = kLobbyDone;
        if (m_pCurrentRoom) m_pCurrentRoom->gameParameter = m_gameParameter ? *m_gameParameter : std::string();
        break;
    case kLobbySetStatus:
        m_OnlineSubState = kLobbyDone;
        // The confirmation carries no status: the one asked for is taken.
        if (replyType == 40 && m_pMe && m_requestedStatus != 0) m_pMe->status = static_cast<std::uint8_t>(m_requestedStatus);
        break;
    default:
        break;
    }
}

void CLobbySkin::OnMPRejoinLobby(DataPacket* reply, bool) {
    if (m_LobbyState != kLobbyRejoining) return;
    SetLobbyState(kLobbyInRoom, kLobbyNotConnected);
    if (!reply) return;
    LobbyRoomInfo scratch;
    LobbyRoomInfo& room = m_pCurrentRoom ? *m_pCurrentRoom : scratch;
    ReadText(reply, room.masterId);
    room.optionA = ReadByte(reply);
    room.optionB = ReadByte(reply);
    room.maxPlayers = ReadByte(reply);
    ReadBlob(reply, room.gameParameter);
    room.gameStarted = ReadByte(reply);
    std::string address;
    ReadBlob(reply, address);
    SetGameServerAddress(address.data(), static_cast<int>(address.size()));
    m_gameServerPort1 = ReadShort(reply);
    m_gameServerPort2 = ReadShort(reply);
    if (room.gameStarted) {
        m_launchTime = QVXGetTime();
        SetLobbyState(kLobbyLaunching, kLobbyIdle);
        m_OnlineSubState = kLobbyDone;
        if (m_gameServerAddress[0] && (m_gameServerPort1 != 0 || m_gameServerPort2 != 0)) {
            SetLobbyState(kLobbyGameServerKnown, kLobbyInRoom);
            m_launchTime = 0;
        }
    }
    ClearMembers();
    ReadMembers(reply, ReadInt(reply));
    m_returningFromGame = false;
}

void CLobbySkin::OnMPGetLobbyInfo(DataPacket* reply) {
    if (m_LobbyState != kLobbyRoomInfo) return;
    m_OnlineSubState = kLobbyDone;
    if (!reply || !m_pCurrentRoom) return;
    LobbyRoomInfo& room = *m_pCurrentRoom;
    ReadText(reply, room.masterId);
    ReadBlob(reply, room.gameParameter);
    room.optionA = ReadByte(reply);
    room.optionB = ReadByte(reply);
    room.valueA = ReadInt(reply);
    room.valueB = ReadInt(reply);
    ReadText(reply, room.secondName);
    room.maxPlayers = ReadByte(reply);
    room.gameStarted = ReadByte(reply);
}

void CLobbySkin::OnMPAutoMatchResult(int code) {
    if (m_LobbyState != kLobbyAutoMatching) return;
    if (code == 0) {
        m_OnlineSubState = kLobbyDone;
        m_autoMatchResult = 2;
    } else if (code == 0x4031) {
        m_autoMatchResult = 1;
    }
}

void CLobbySkin::OnMPCancelAutoMatch() {
    if (m_LobbyState == kLobbyCancelAutoMatch) m_OnlineSubState = kLobbyDone;
}

void CLobbySkin::OnMPGetPlayerCounter(DataPacket* reply) {
    if (m_LobbyState != kLobbyPlayerCounter) return;
    m_OnlineSubState = kLobbyDone;
    if (!reply) return;
    m_playerCounters[1] = ReadInt(reply);
    m_playerCounters[0] = ReadInt(reply);
    m_playerCounters[3] = ReadInt(reply);
    m_playerCounters[2] = ReadInt(reply);
}

void CLobbySkin::OnMPJoinPredefinedLobby(DataPacket* reply) {
    if (m_LobbyState != kLobbyJoining) return;
    SetLobbyState(kLobbyLaunching, kLobbyIdle);
    m_OnlineSubState = kLobbyDone;
    m_roomMode = kRoomPredefined;
    const int id = reply ? ReadInt(reply) : -1;
    if (m_pCurrentRoom) m_pCurrentRoom->id = id;
    AddOwnMember(3, false);
}

void CLobbySkin::OnMPJoinRankedGame(DataPacket* reply) {
    if (m_LobbyState != kLobbyJoining) return;
    SetLobbyState(kLobbyLaunching, kLobbyIdle);
    m_OnlineSubState = kLobbyDone;
    m_roomMode = kRoomRanked;
    if (!reply) return;
    ReadCurrentRoom(reply);
    ClearMembers();
    ReadMembers(reply, ReadInt(reply));
}

void CLobbySkin::OnMPCreateTeam(DataPacket* reply) {
    if (reply) {
        ReadInt(reply);
        SkipText(reply);
    }
    ClearTeam();
    auto member = std::make_unique<LobbyMember>();
    member->userId = m_userId;
    member->nickname = m_nickname;
    if (m_userParameter) member->parameter = *m_userParameter;
    m_teamMembers[0] = std::move(member);
    m_pMe = m_teamMembers[0].get();
    m_teamMemberCount = 1;
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyInTeam, kLobbyIdle);
    m_roomMode |= 1;
}

void CLobbySkin::OnMPJoinTeam(DataPacket* reply) {
    if (m_LobbyState != kLobbyJoiningTeam) return;
    ClearTeam();
    const int result = reply ? ReadInt(reply) : -1;
    if (result != 0) {
        OnMPRequestFailure("Join team fail.", result);
        return;
    }
    SkipText(reply);
    SkipText(reply);
    ReadInt(reply);
    const int count = ReadInt(reply);
    m_memberCount = 0;
    const int n = RecordsThatFit(reply, count, kMemberRecordMin);
    for (int i = 0; i < n && ReadTeamMember(reply); ++i) {
    }
    m_roomMode |= 2;
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyInTeam, kLobbyIdle);
}

void CLobbySkin::OnMPLeaveTeam(DataPacket*) {
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyIdle, kLobbyIdle);
}

void CLobbySkin::OnMPStartGameAsTeam() { m_OnlineSubState = kLobbyDone; }

void CLobbySkin::OnMPStartGameAsSingle() { m_OnlineSubState = kLobbyDone; }

void CLobbySkin::OnMPTeamPush111(DataPacket* packet) {
    if (m_LobbyState != kLobbyInTeam || !packet) return;
    ReadTeamMember(packet);
}

void CLobbySkin::OnMPTeamPush116(DataPacket* packet) {
    if (!packet) return;
    std::string userId;
    ReadText(packet, userId);
    for (int i = 0; i < m_teamMemberCount; ++i) {
        auto& slot = m_teamMembers[static_cast<std::size_t>(i)];
        if (!slot || slot->userId != userId) continue;
        if (slot.get() == m_pMe) m_pMe = nullptr;
        slot = std::move(m_teamMembers[static_cast<std::size_t>(m_teamMemberCount - 1)]);
        m_teamMembers[static_cast<std::size_t>(--m_teamMemberCount)].reset();
        break;
    }
    SkipText(packet);
    ReadByte(packet);
    std::string dropped;
    ReadBlob(packet, dropped);
    if (m_teamMemberCount == 0) {
        m_OnlineSubState = kLobbyDone;
        SetLobbyState(kLobbyIdle, kLobbyIdle);
    }
}

void CLobbySkin::OnMPTeamPush117(DataPacket*) {
    ClearTeam();
    m_OnlineSubState = kLobbyDone;
    SetLobbyState(kLobbyIdle, kLobbyIdle);
}

void CLobbySkin::OnMPTeamPush122(DataPacket* packet) {
    if (packet) ReadCurrentRoom(packet);
    SetLobbyState(kLobbyJoining, kLobbyIdle);
    m_OnlineSubState = kLobbyWaiting;
}

// ---- push messages --------------------------------------------------------------------

void CLobbySkin::OnMPProcessPushMessages(DataPacket* packet, int type) {
    m_lastPushType = type;
    if (!packet) return;
    switch (type) {
    case 17:
        ReadMembers(packet, 1);
        break;
    case 18:
        ReadMembers(packet, 1);
        if (m_memberCount > 0) OnMemberAdded(m_members[static_cast<std::size_t>(m_memberCount - 1)].get());
        break;
    case 21:
    case 32:
        HandleMemberLeft(packet);
        break;
    case 35:
        if (m_pCurrentRoom) ReadBlob(packet, m_pCurrentRoom->gameParameter);
        break;
    case 38:
        HandleUserParameter(packet);
        break;
    case 41:
        HandleMemberStatus(packet);
        break;
    case 44:
        m_launchTime = QVXGetTime();
        SetLobbyState(kLobbyLaunching, kLobbyInRoom);
        m_OnlineSubState = kLobbyDone;
        break;
    case 47:
        HandleMemberChanged(packet);
        break;
    case 50:
        HandleGameServer(packet);
        break;
    case 76:
        ReadCurrentRoom(packet);
        AddOwnMember(2, false);
        break;
    case 80:
        SkipText(packet);
        if (m_pLobby) m_pLobby->mpDisconnect();
        m_errorID = kLobbyErrorOtherLogin;
        m_OnlineSubState = kLobbyFailed;
        break;
    default:
        break;
    }
}

void CLobbySkin::HandleMemberLeft(DataPacket* packet) {
    if (!m_pCurrentRoom || m_pCurrentRoom->masterId.empty()) return;
    std::string master;
    ReadText(packet, master);
    if (master != m_pCurrentRoom->masterId) {
        if (SameId(master, m_userId)) {
            m_roomMode = kRoomCreated;
            if (m_pLobby) m_pLobby->SetMaster();
        }
        m_pCurrentRoom->masterId = master;
        m_pCurrentRoom->secondName = m_nickname;
    }
    std::string leaving;
    ReadText(packet, leaving);
    if (SameId(leaving, m_userId)) {
        ClearLobbyData(false);
        if (m_pLobby) m_pLobby->SetLobbyStatus(2);
        SetLobbyState(kLobbyIdle, kLobbyNotConnected);
        if (m_pLobby) m_pLobby->SetLobbyStatus(2);
        return;
    }
    if (RemoveSpectator(leaving.c_str())) return;
    for (int i = 0; i < m_memberCount; ++i) {
        if (m_members[static_cast<std::size_t>(i)]->userId == leaving) {
            RemoveMemberAt(i);
            return;
        }
    }
    QVXDebugLog("OnMPProcessPushMessages: no find this player leave or kick out");
}

void CLobbySkin::HandleUserParameter(DataPacket* packet) {
    std::string userId;
    std::string parameter;
    ReadText(packet, userId);
    SkipText(packet);
    ReadBlob(packet, parameter);
    for (int i = 0; i < m_memberCount; ++i) {
        if (m_members[static_cast<std::size_t>(i)]->userId == userId) {
            m_members[static_cast<std::size_t>(i)]->parameter = parameter;
            break;
        }
    }
    for (int i = 0; i < m_teamMemberCount; ++i) {
        if (m_teamMembers[static_cast<std::size_t>(i)]->userId == userId) {
            m_teamMembers[static_cast<std::size_t>(i)]->parameter = parameter;
            break;
        }
    }
}

void CLobbySkin::HandleMemberStatus(DataPacket* packet) {
    std::string userId;
    ReadText(packet, userId);
    if (m_memberCount == 0) {
        QVXDebugLog("OnMPProcessPushMessages: error get list failed");
        return;
    }
    for (int i = 0; i < m_memberCount; ++i) {
        LobbyMember& member = *m_members[static_cast<std::size_t>(i)];
        if (member.userId != userId) continue;
        SkipText(packet);
        char status = 0;
        if (packet->getByte(status))
            member.status = static_cast<std::uint8_t>(status);
        else
            QVXDebugLog("OnMPProcessPushMessages: error get status failed");
        return;
    }
    QVXDebugLog("OnMPProcessPushMessages: no find this player");
}

void CLobbySkin::HandleMemberChanged(DataPacket* packet) {
    if (!m_pCurrentRoom) return;
    auto member = std::make_unique<LobbyMember>();
    ReadText(packet, member->userId);
    ReadText(packet, member->nickname);
    member->status = ReadByte(packet);
    ReadText(packet, member->parameter);
    if (member->status == 4) {
        for (auto& spectator : m_spectators) {
            if (spectator->userId != member->userId) continue;
            const bool wasMe = spectator.get() == m_pMe;
            spectator = std::move(member);
            // The player's own record follows its replacement.
            if (wasMe) m_pMe = spectator.get();
            return;
        }
        m_spectators.push_back(std::move(member));
        return;
    }
    for (int i = 0; i < m_memberCount; ++i) {
        auto& slot = m_members[static_cast<std::size_t>(i)];
        if (!slot) break;
        if (slot->userId != member->userId) continue;
        const bool wasMe = slot.get() == m_pMe;
        slot = std::move(member);
        if (wasMe) m_pMe = slot.get();
        return;
    }
    if (m_memberCount < m_pCurrentRoom->maxPlayers && m_memberCount < kMaxMembers)
        m_members[static_cast<std::size_t>(m_memberCount++)] = std::move(member);
}

void CLobbySkin::HandleGameServer(DataPacket* packet) {
    if (m_LobbyState != kLobbyLaunching || m_OnlineSubState != kLobbyDone) return;
    std::string address;
    ReadBlob(packet, address);
    SetGameServerAddress(address.data(), static_cast<int>(address.size()));
    if (address.empty()) QVXDebugLog("GET SERVER IP FAILED");
    m_gameServerPort1 = ReadShort(packet);
    m_gameServerPort2 = ReadShort(packet);
    const int roomId = ReadInt(packet);
    if (!m_pCurrentRoom || m_pCurrentRoom->id != roomId) {
        QVXDebugLog("Room ID Error.");
        m_errorID = kLobbyErrorLaunchFailed;
        SetLobbyState(kLobbyJoining, kLobbyIdle);
        m_OnlineSubState = kLobbyFailed;
        return;
    }
    SetLobbyState(kLobbyGameServerKnown, kLobbyIdle);
    m_launchTime = 0;
}
