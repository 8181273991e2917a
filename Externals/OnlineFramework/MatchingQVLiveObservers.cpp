/*
 * Turns lobby replies, push messages and web-request results into a member list, a lobby list and
 * queued events. Packets are read front to back through one cursor, so the order of the reads is
 * the format, and a field must be consumed even when its value is dropped. Replies rebuild the
 * lists, push messages then edit the members by name, and a launch message starts the connection
 * to the game host. A member id is a list position, or -1 where none was given, so push messages
 * that remove one entry also renumber and remap the rest.
 */
#include <arpa/inet.h>
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLogin.h"
#include "Online/QVX.h"
#include "online/ConnectionManager.h"
#include "online/MatchingQVLive.h"
#include "online/NetPlayer.h"
#include "online/SignIn.h"

namespace {
// Readers of reply bodies; a missing or failed field reads as empty or 0.
std::string ReadBytes(DataPacket* packet, bool (DataPacket::*read)(char*&, short&)) {
    // The packet reader hands back an array that this function owns, so it is released whether or
    // not the read worked; delete[] on a null pointer does nothing. Copying by length keeps zero
    // bytes inside a blob.
    char* data = nullptr;
    short length = 0;
    std::string result;
    if ((packet->*read)(data, length) && data) result.assign(data, static_cast<std::size_t>(length));
    delete[] data;
    return result;
}
std::string ReadText(DataPacket* packet) { return ReadBytes(packet, &DataPacket::getShortLenString); }
std::string ReadBlob(DataPacket* packet) { return ReadBytes(packet, &DataPacket::getBlob); }

std::uint8_t ReadByte(DataPacket* packet) {
    char value = 0;
    packet->getByte(value);
    return static_cast<std::uint8_t>(value);
}

bool AtEnd(DataPacket* packet) { return packet->getCursor() >= packet->getDataLen(); }

const char* NickName() {
    const char* nick = CMatchingQVLive::GetLoginComponent()->getNickName();
    return nick ? nick : "";
}

const char* SignInUser() {
    CSignIn* signIn = CSignIn::PeekInstance();
    return signIn && signIn->GetCredentials().user ? signIn->GetCredentials().user : "";
}

bool AutoMatch() {
    CMatchingQVLive* matching = CMatchingQVLive::Peek();
    return matching && matching->IsAutoMatch();
}

void SetAutoState(int state) {
    if (CMatchingQVLive* matching = CMatchingQVLive::Peek()) matching->SetAutoState(state);
}

void Remap() {
    if (CMatchingQVLive* matching = CMatchingQVLive::Peek()) matching->RemapMemberIds();
}

void PostQVLive(CMatchingQVLive::_EVENTS_QVLIVE_INTERNAL event) { CMatchingQVLive::GetQVLiveEvents().Push(event); }

void PostSignIn(_tSignInEvent event) {
    if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->GetEvents().Push(event);
}

// A member entry: name, second text, status, user parameter (a string).
tMemberInfo ReadMember(DataPacket* packet) {
    // Every read moves the cursor, so these four must stay in this order and in separate
    // statements. The member id is not in the packet: the caller picks it to suit its message.
    tMemberInfo member;
    member.SetName(ReadText(packet).c_str());
    member.text2 = ReadText(packet);
    member.status = ReadByte(packet);
    std::string parameter = ReadText(packet);
    member.userParameterLength = static_cast<std::int16_t>(parameter.size());
    if (!parameter.empty()) member.userParameter = std::move(parameter);
    member.present = 1;
    return member;
}

void PutU16(std::uint8_t* out, std::uint16_t value) { std::memcpy(out, &value, 2); }
void PutU32(std::uint8_t* out, std::uint32_t value) { std::memcpy(out, &value, 4); }
} // namespace

void tMemberInfo::SetName(const char* text) {
    // Clearing the whole array first leaves a terminator in the last byte, because strncpy copies
    // at most kNameSize - 1 characters. The strcmp in FindMemberByName relies on that. A null text
    // gives an empty name.
    std::memset(name, 0, sizeof name);
    if (text) std::strncpy(name, text, kNameSize - 1);
}

// ---- lobby observer ----------------------------------------------------------------------------

CMatchingQVLiveLobbyObserver::~CMatchingQVLiveLobbyObserver() { ClearLobbies(); }

void CMatchingQVLiveLobbyObserver::OnMPNetworkError(int code) {
    connectionUp = false;
    inLobby = false;
    if (code == -2) PostQVLive(CMatchingQVLive::QVLIVE_INT_NETWORK_LOST);
}

// The code decides which queue hears of the failure: QVLive, matching or sign-in. Codes not listed
// are dropped, and the lobby state is left unchanged in every case.
void CMatchingQVLiveLobbyObserver::OnMPRequestFailure(const char*, int code) {
    switch (code) {
    case 16398: PostQVLive(CMatchingQVLive::QVLIVE_INT_LOBBY_ERROR_B); break;
    case 16399: PostQVLive(CMatchingQVLive::QVLIVE_INT_LOBBY_ERROR_A); break;
    case 16430: CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_LOBBY_ERROR_A); break;
    case 16464: PostSignIn(SIGNIN_LOBBY_ERROR); break;
    case -2: PostQVLive(CMatchingQVLive::QVLIVE_INT_NETWORK_LOST); break;
    default: break;
    }
}

void CMatchingQVLiveLobbyObserver::OnMPCreateLobby(DataPacket* reply) {
    lastOperation = 4;
    inLobby = true;
    int id = 0;
    if (reply) reply->getInt(id);
    lobbyId = id;
    members.clear();
    // The creator is the sole member at first. In auto-match it goes by the lobby's name with id
    // -1; otherwise it goes by the nickname with id 0, its position in the list.
    tMemberInfo own;
    CMatchingQVLive* matching = CMatchingQVLive::Peek();
    if (matching && matching->IsAutoMatch()) {
        own.memberId = -1;
        own.SetName(GetAutoMatchRequest().lobbyName.c_str());
    } else {
        own.memberId = 0;
        own.SetName(NickName());
    }
    if (matching) {
        own.userParameter = matching->GetUserParameter();
        own.userParameterLength = static_cast<std::int16_t>(own.userParameter.size());
    }
    own.present = 1;
    members.push_back(own);
    SetAutoState(6);
    PostQVLive(CMatchingQVLive::QVLIVE_INT_LOBBY_CREATED);
}

void CMatchingQVLiveLobbyObserver::OnMPGetLobbyList(DataPacket* reply, int kind) {
    lastOperation = 7;
    int count = 0;
    if (!reply || !reply->getInt(count) || count < 1) {
        ClearLobbies();
        return;
    }
    CMatchingQVLive* matching = CMatchingQVLive::Peek();
    // Auto-match looks at the first entry alone: the id and name decide whether to join, the
    // remaining fields stay unread and the stored lobby list is not touched. A different name
    // changes nothing here.
    if (matching && matching->IsAutoMatch()) {
        int id = 0;
        if (!reply->getInt(id)) return;
        if (ReadText(reply) == GetAutoMatchRequest().lobbyName) {
            // Widening through a signed 64-bit type carries the sign: id -1 becomes
            // 0xFFFFFFFFFFFFFFFF, not 0x00000000FFFFFFFF.
            matching->JoinRoomFresh(static_cast<std::uint64_t>(static_cast<std::int64_t>(id)));
            matching->SetAutoState(5);
        }
        return;
    }
    ClearLobbies();
    const CRoomSearchFilter filter = matching ? matching->GetSearchFilter() : CRoomSearchFilter();
    for (int i = 0; i < count; ++i) {
        auto* lobby = new tQVRoomInfo();
        // The count comes from the packet, so a failed id read ends the loop early. The record is
        // not in the list yet and has to be freed here.
        if (!reply->getInt(lobby->lobbyId)) {
            delete lobby;
            break;
        }
        lobby->name = ReadText(reply);
        lobby->text2 = ReadText(reply);
        lobby->maxPlayers = ReadByte(reply);
        lobby->started = ReadByte(reply);
        lobby->flagA = ReadByte(reply);
        lobby->flagB = ReadByte(reply);
        reply->getInt(lobby->valueA);
        reply->getInt(lobby->valueB);
        // The kind tells how much an entry holds: from 1 on there is a parameter blob, from 2 on
        // one more integer behind it. Both are read before the filter runs, because a rejected
        // entry must still be consumed for the next one to start at its id.
        if (kind >= 1) {
            const std::string parameter = ReadBlob(reply);
            lobby->gameParameter.assign(parameter.begin(), parameter.end());
        }
        if (kind >= 2) reply->getInt(lobby->valueC);
        CRoomAttributes attributes;
        const std::size_t length =
            std::min<std::size_t>(lobby->gameParameter.size(), CMatchingQVLive::kGameParameterSize);
        attributes.LoadFromBuffer(lobby->gameParameter.data(), static_cast<std::uint32_t>(length));
        if (!filter.Matches(attributes)) {
            delete lobby;
            continue;
        }
        // Names stay unique: a later entry replaces the earlier one in its slot. For A, B, A the
        // list ends as A, B with the second A's data at index 0.
        const int same = FindLobbyByName(lobby->name);
        if (same >= 0) {
            delete lobbies[static_cast<std::size_t>(same)];
            lobbies[static_cast<std::size_t>(same)] = lobby;
        } else {
            lobbies.push_back(lobby);
        }
    }
}

void CMatchingQVLiveLobbyObserver::OnMPJoinLobby(DataPacket* reply) {
    inLobby = true;
    int count = 0;
    if (reply) reply->getInt(count);
    members.clear();
    for (int i = 0; reply && i < count && !AtEnd(reply); ++i) {
        tMemberInfo member = ReadMember(reply);
        // Outside a game the id is the position in the reply, which equals the index in the list
        // cleared above. During a game it is -1. Remap then runs after each added entry, not once
        // at the end.
        member.memberId = CMatchingQVLive::IsInGame() ? -1 : i;
        members.push_back(member);
        Remap();
    }
    SetAutoState(8);
    lastOperation = 5;
}

void CMatchingQVLiveLobbyObserver::OnMPLeaveLobby() {
    inLobby = false;
    lobbyId = -1;
    members.clear();
}

void CMatchingQVLiveLobbyObserver::OnMPLaunchLobbyGame(DataPacket*) {
    inLobby = false;
    lastOperation = 8;
}

void CMatchingQVLiveLobbyObserver::OnMPGetLobbyInfo(DataPacket*) {
    if (inLobby) lastOperation = 6;
}

void CMatchingQVLiveLobbyObserver::OnMPProcessPushMessages(DataPacket* packet, int type) {
    if (!packet) return;
    // Each type has its own field order; a text that is read without being stored is skipped to
    // reach the field behind it.
    switch (type) {
    case 17:
    case 18: {
        // A full list drops the newcomer without an event. Type 17 gets the next position, so with
        // three members present the new id is 3; type 18 enters with -1.
        if (members.size() >= kMaxMembers) return;
        tMemberInfo member = ReadMember(packet);
        member.memberId = type == 17 ? static_cast<int>(members.size()) : -1;
        members.push_back(member);
        CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_MEMBER_JOINED);
        break;
    }
    case 21: {
        const std::string master = ReadText(packet);
        const std::string left = ReadText(packet);
        // If the named master is the signed-in user, ignoring case, this client takes over as
        // master. The mpIsMaster test keeps a client that already is master from announcing it
        // again.
        if (!AutoMatch() && !CMatchingQVLive::IsInGame() && strcasecmp(master.c_str(), SignInUser()) == 0) {
            QVTovrinMPLobby* lobby = CMatchingQVLive::GetLobbyClient();
            if (!lobby->mpIsMaster()) {
                lobby->SetMaster();
                if (CNetPlayerManager* players = CNetPlayerManager::GetInstance())
                    players->GetEvents().Push(CNetPlayerManager::LEADER_CHANGED);
            }
        }
        RemoveMember(left.c_str());
        // The ids close up before Remap runs: removing id 1 from 0, 1, 2, 3 leaves 0, 1, 2.
        // Entries that had -1 get a position here too.
        Renumber();
        Remap();
        break;
    }
    case 32: {
        ReadText(packet);
        const std::string name = ReadText(packet);
        if (name != NickName()) {
            RemoveMember(name.c_str());
            CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_MEMBER_REMOVED);
            Renumber();
            Remap();
        } else {
            CMatchingQVLive::GetLobbyClient()->mpSendLeaveLobby();
            members.clear();
            CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_ROOM_LOST);
        }
        break;
    }
    case 38: {
        const std::string name = ReadText(packet);
        ReadText(packet);
        const std::string parameter = ReadBlob(packet);
        const int index = FindMemberByName(name.c_str());
        if (index >= 0) {
            tMemberInfo& member = members[static_cast<std::size_t>(index)];
            member.userParameter = parameter;
            member.userParameterLength = static_cast<std::int16_t>(parameter.size());
        }
        break;
    }
    case 41: {
        if (members.empty()) return;
        const std::string name = ReadText(packet);
        ReadText(packet);
        const std::uint8_t status = ReadByte(packet);
        const int index = FindMemberByName(name.c_str());
        if (index >= 0) members[static_cast<std::size_t>(index)].status = status;
        break;
    }
    case 44: PostQVLive(CMatchingQVLive::QVLIVE_INT_LAUNCH); break;
    case 47: {
        tMemberInfo update = ReadMember(packet);
        // A known member keeps its id and name and takes the rest from the update. An unknown one
        // is appended with id -1 while the list is below kMaxMembers, whereas types 38 and 41
        // ignore unknown names.
        const int index = FindMemberByName(update.name);
        if (index >= 0) {
            tMemberInfo& member = members[static_cast<std::size_t>(index)];
            member.text2 = update.text2;
            member.status = update.status;
            member.userParameter = update.userParameter;
            member.userParameterLength = update.userParameterLength;
            member.present = 1;
        } else if (members.size() < kMaxMembers) {
            update.memberId = -1;
            members.push_back(update);
            Remap();
        }
        break;
    }
    case 50: GameLaunched(packet); break;
    case 80: PostSignIn(SIGNIN_LOBBY_ERROR); break;
    default: break;
    }
}

// Connects to the game host named in the packet. A host text that cannot be parsed ends the launch
// with an error event before the in-game flag is set or a connection is tried.
void CMatchingQVLiveLobbyObserver::GameLaunched(DataPacket* packet) {
    tLaunchAddress record = CMatchingQVLive::GetLaunchAddressTemplate();
    const std::string host = ReadText(packet);
    in_addr_t address = 0;
    short tcpPort = 0;
    short udpPort = 0;
    if (!host.empty()) {
        address = inet_addr(host.c_str());
        // A text that is no dotted address would aim the handshake, resent
        // every 62 ms without end, at the broadcast address of the network.
        if (address == INADDR_NONE) {
            CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_LOBBY_ERROR_A);
            return;
        }
        int value = 0;
        packet->getShort(tcpPort);
        packet->getShort(udpPort);
        packet->getInt(value);
        PutU32(record.bytes + 24, address);
        PutU16(record.bytes + 28, static_cast<std::uint16_t>(tcpPort));
        PutU16(record.bytes + 30, static_cast<std::uint16_t>(udpPort));
        PutU32(record.bytes + 44, static_cast<std::uint32_t>(value));
    }
    // Without an address text the record keeps its zeros: the connection is
    // tried at address 0.
    CNetworkId id;
    id.Reset();
    id.SetTcp(address, static_cast<std::uint16_t>(tcpPort));
    id.SetUdp(address, static_cast<std::uint16_t>(udpPort));
    CMatchingQVLive::SetInGame(true);
    if (CConnectionManager::IsInitialised()) CConnectionManager::GetInstance()->Connect(1, id);
    SetAutoState(8);
}

int CMatchingQVLiveLobbyObserver::FindLobbyByName(const std::string& name) const {
    for (std::size_t i = 0; i < lobbies.size(); ++i)
        if (lobbies[i] && lobbies[i]->name == name) return static_cast<int>(i);
    return -1;
}

int CMatchingQVLiveLobbyObserver::FindMemberByName(const char* name) const {
    if (!name) return -1;
    for (std::size_t i = 0; i < members.size(); ++i)
        if (std::strcmp(members[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

// A miss returns a shared blank record, so the reference is valid but the caller must tell a miss
// by its contents. Where several members have id -1, asking for -1 gives the first. A reference to
// a real member goes stale when the list changes.
const tMemberInfo& CMatchingQVLiveLobbyObserver::GetMember(int memberId) const {
    static const tMemberInfo empty;
    for (const tMemberInfo& member : members)
        if (member.memberId == memberId) return member;
    return empty;
}

// The pointer reaches into the vector, so adding or removing a member can leave it dangling. Use
// it before the list changes.
tMemberInfo* CMatchingQVLiveLobbyObserver::FindMember(int memberId) {
    for (tMemberInfo& member : members)
        if (member.memberId == memberId) return &member;
    return nullptr;
}

void CMatchingQVLiveLobbyObserver::ClearLobbies() {
    for (tQVRoomInfo* lobby : lobbies) delete lobby;
    lobbies.clear();
}

// Members, the in-lobby flag and the lobby id are not part of this reset.
void CMatchingQVLiveLobbyObserver::ResetLobbyState() {
    ClearLobbies();
    connectionUp = false;
    lastOperation = 1;
}

void CMatchingQVLiveLobbyObserver::SetOwnUserParameter(const std::string& text) {
    const int index = FindMemberByName(NickName());
    if (index < 0) return;
    members[static_cast<std::size_t>(index)].userParameter = text;
    members[static_cast<std::size_t>(index)].userParameterLength = static_cast<std::int16_t>(text.size());
}

std::vector<int> CMatchingQVLiveLobbyObserver::GetMemberIds() const {
    std::vector<int> ids;
    for (const tMemberInfo& member : members) ids.push_back(member.memberId);
    return ids;
}

// Survivors keep their order and their ids, so gaps can remain: dropping id 1 from 0, 1, 2 leaves
// 0, 2.
void CMatchingQVLiveLobbyObserver::KeepPresentMembers() {
    std::vector<tMemberInfo> kept;
    for (const tMemberInfo& member : members)
        if (member.present) kept.push_back(member);
    members.swap(kept);
}

bool CMatchingQVLiveLobbyObserver::RemoveMember(const char* name) {
    const int index = FindMemberByName(name);
    if (index < 0) return false;
    members.erase(members.begin() + index);
    return true;
}

void CMatchingQVLiveLobbyObserver::Renumber() {
    for (std::size_t i = 0; i < members.size(); ++i) members[i].memberId = static_cast<int>(i);
}

// ---- web-request observers ---------------------------------------------------------------------

void CMatchingQVLiveFriendObserver::OnRequestSuccess(int code, const char*, int) {
    // The web-request observers from here on react to one request code each and ignore the others.
    if (code == 61) friendListReceived = true;
}

void CMatchingQVLiveMessageObserver::OnRequestSuccess(int code, const char*, int) {
    if (code == 77) CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_MESSAGE_SENT);
}

void CMatchingQVLiveMessageObserver::OnRequestFailure(int code, int) {
    if (code == 77) CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_MESSAGE_FAILED);
}

void CMatchingQVLiveUserObserver::OnRequestSuccess(int code, const char*, int) {
    if (code == 52) CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_PASSWORD_SENT);
}

void CMatchingQVLiveUserObserver::OnRequestFailure(int code, int) {
    if (code == 52) CMatching::GetEvents().Push(CMatching::MATCHING_EVENT_PASSWORD_FAILED);
}
