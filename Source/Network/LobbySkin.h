#pragma once
// The game's side of the online lobby. It owns the lobby client, turns the
// online screens' requests into lobby commands, receives the client's
// callbacks, and keeps what the screens show: the room list, the room the
// player is in with its members, the player's team, the game server of a
// launched race and the outcome of the last request. The screens choose the
// next state with SetLobbyState, call the operation, and poll the lobby state
// and sub-state every frame. Everything runs on the main thread.
#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>

#include "FriendNameList.h"
#include "Online/QVTovrinMPLobby.h"

class CLobbyParameterAndQuery;
class DataPacket;

struct LobbyRoomInfo {
    int id = -1;
    std::string masterId;
    std::string secondName;
    std::uint8_t optionA = 1;
    std::uint8_t optionB = 0;
    std::uint8_t maxPlayers = 10;
    int extraValue = -1;
    int valueA = 0;
    int valueB = 0;
    std::uint8_t gameStarted = 0;
    std::string gameParameter;
};

struct LobbyMember {
    std::string userId;
    std::string nickname;
    std::uint8_t status = 0; // 2 in the room, 3 ready, 4 spectator
    std::string parameter;
    std::uint8_t teamSlot = 255;
};

struct LobbyListQuery {
    int start = 0;
    std::uint8_t maxCount = 50;
    std::uint8_t flag = 1;
    std::unique_ptr<CLobbyParameterAndQuery> query;
};

// Lobby states.
enum LobbyStateId {
    kLobbyConnecting = 0,
    kLobbyLoggingIn = 1,
    kLobbyPlayerCounter = 2,
    kLobbyIdle = 3,
    kLobbyCreating = 4,
    kLobbyListA = 5,
    kLobbyListB = 6,
    kLobbyListC = 7,
    kLobbyAutoMatching = 8,
    kLobbyCancelAutoMatch = 9,
    kLobbyListReceived = 10,
    kLobbyRoomInfo = 11,
    kLobbyJoining = 12,
    kLobbyInRoom = 13,
    kLobbySetGameParameter = 14,
    kLobbySetUserParameter = 15,
    kLobbySetStatus = 16,
    kLobbyKicking = 17,
    kLobbyLeaving = 18,
    kLobbyLaunching = 19,
    kLobbyGameServerKnown = 20,
    kLobbyRejoining = 21,
    kLobbyJoiningTeam = 23,
    kLobbyLeavingTeam = 24,
    kLobbyInTeam = 25,
    kLobbyClosing = 26,
    kLobbyNotConnected = 27,
};

// Sub-states of a request.
enum LobbySubState { kLobbyReady = 0, kLobbyWaiting = 1, kLobbyDone = 2, kLobbyFailed = 3 };

// Room modes (how the player got into the room).
enum LobbyRoomMode {
    kRoomCreated = 1,
    kRoomJoined = 2,
    kRoomAutoMatch = 4,
    kRoomPredefined = 8,
    kRoomRanked = 16,
    kRoomTeam = 32,
};

// Errors the lobby logic itself reports.
constexpr int kLobbyErrorOtherLogin = 0x4050;
constexpr int kLobbyErrorLaunchFailed = 0x4080;
// How long a confirmed launch waits for the game server.
constexpr std::int64_t kLobbyLaunchTimeoutMs = 30000;

class CLobbySkin : public QVTovrinMPBaseObserver {
public:
    static constexpr int kMaxRooms = 50;
    static constexpr int kMaxMembers = 10;
    static constexpr int kMaxTeamMembers = 12;

    CLobbySkin(const FriendNameList& friendNames, const char* lobbyAddress, const char* accountUser,
               int accountGameID, int userNumber);
    ~CLobbySkin() override;
    CLobbySkin(const CLobbySkin&) = delete;
    CLobbySkin& operator=(const CLobbySkin&) = delete;

    // ---- observer callbacks --------------------------------------------------------
    void OnMPNetworkError(int code) override;
    void OnMPRequestFailure(const char* message, int code) override;
    void OnMPEstablishConnection() override;
    void OnMPCloseConnection() override;
    void OnMPLobbyLogin(DataPacket* reply) override;
    void OnMPCreateLobby(DataPacket* reply) override;
    void OnMPGetLobbyList(DataPacket* reply, int kind) override;
    void OnMPJoinLobby(DataPacket* reply) override;
    void OnMPLeaveLobby() override;
    void OnMPKickOut() override;
    void OnMPLaunchLobbyGame(DataPacket* reply) override;
    void OnMPRequestSuccess(int replyType) override;
    void OnMPProcessPushMessages(DataPacket* packet, int type) override;
    void OnMPRejoinLobby(DataPacket* reply, bool flag) override;
    void OnMPGetLobbyInfo(DataPacket* reply) override;
    void OnMPAutoMatchResult(int code) override;
    void OnMPCancelAutoMatch() override;
    void OnMPGetPlayerCounter(DataPacket* reply) override;
    void OnMPJoinPredefinedLobby(DataPacket* reply) override;
    void OnMPJoinRankedGame(DataPacket* reply) override;
    void OnMPCreateTeam(DataPacket* reply) override;
    void OnMPJoinTeam(DataPacket* reply) override;
    void OnMPLeaveTeam(DataPacket* reply) override;
    void OnMPStartGameAsTeam() override;
    void OnMPStartGameAsSingle() override;
    void OnMPTeamPush111(DataPacket* packet) override;
    void OnMPTeamPush116(DataPacket* packet) override;
    void OnMPTeamPush117(DataPacket* packet) override;
    void OnMPTeamPush122(DataPacket* packet) override;

    // ---- operations ------------------------------------------------------------------
    virtual void Update();
    virtual void Disconnect();
    virtual int GetErrorCategory() const;
    virtual void Connect();
    virtual void LobbyLogin(bool flag);
    // The login and the room creation with the platform game account.
    virtual void LobbyLoginWithGameCenter(bool flag);
    virtual void CreateLobbyWithGameCenter(CLobbyParameterAndQuery* query, const char* gameParameter,
                                           const char* userParameter, const char* const* names, int count);
    // Second names of GetLobbyForName and JoinLobby.
    virtual void GetLobbyForNameAlias(const char* name) { GetLobbyForName(name); }
    virtual void JoinLobbyAlias(int index, int flag, const char* password) { JoinLobby(index, flag, password); }
    virtual void GetPlayerCounter();
    virtual void ClearLobbyData(bool keepOwnRoom);
    virtual void CreateLobby(CLobbyParameterAndQuery* query, const char* gameParameter, const char* userParameter);
    virtual void JoinPredefinedLobby(const char* gameParameter, const char* userParameter, int playerLimit,
                                     const std::map<int, std::string>& query);
    virtual void SetUserParameter(const char* text);
    virtual void SetGameParameter(const char* text, CLobbyParameterAndQuery* query);
    virtual void SetReady();
    virtual void SetNotReady();
    virtual void LeaveLobby();
    virtual void GetLobbyForName(const char* name);
    virtual void GetLobbyList();
    virtual void GetFriendLobbies(int flag);
    virtual void GetLobbyInfo(int index);
    virtual void JoinLobby(int index, int flag, const char* password);
    virtual void RejoinLobby(int roomId);
    virtual void KickOut(const char* userId);
    virtual void LaunchLobbyGame();
    virtual void JoinRankedGameRequest(const char* gameParameter, const char* userParameter, int kind);
    virtual void LeaveLobbyNow();
    virtual void AutoMatchRequest(const char* gameParameter, const char* userParameter, int a, int b, int n);
    virtual void CancelAutoMatchRequest();
    virtual void RequestCloseConnection();
    virtual void AcknowledgeError(bool leave);
    virtual const char* GetErrorText() const;
    virtual void CreateTeam(int arg, const char* name, int a, const char* userParameter, int b);
    virtual void JoinTeam(const char* name, const char* parameter, int a);
    virtual void LeaveTeam();
    virtual void ReturnToLobbyAfterGame();
    virtual void OnMemberAdded(LobbyMember* member);

    // 0: the lobby login uses the account text; 1: the platform game account.
    void SetLoginKind(int kind) { m_loginKind = kind; }
    void SetLobbyState(int state, int returnState) {
        m_LobbyState = state;
        m_returnState = returnState;
        m_OnlineSubState = 0;
    }

    // ---- what the screens read ----------------------------------------------------------
    int GetLobbyState() const { return m_LobbyState; }
    int GetReturnState() const { return m_returnState; }
    int GetOnlineSubState() const { return m_OnlineSubState; }
    void SetOnlineSubState(int subState) { m_OnlineSubState = subState; }
    int GetLastError() const { return m_errorID; }
    int GetRoomCount() const { return m_roomCount; }
    LobbyRoomInfo* GetRoom(int index) const;
    LobbyRoomInfo* GetCurrentRoom() const { return m_pCurrentRoom; }
    int GetMemberCount() const { return m_memberCount; }
    LobbyMember* GetMember(int index) const;
    int GetTeamMemberCount() const { return m_teamMemberCount; }
    LobbyMember* GetTeamMember(int index) const;
    const std::list<std::unique_ptr<LobbyMember>>& GetSpectators() const { return m_spectators; }
    LobbyMember* GetMe() const { return m_pMe; }
    const char* GetUserId() const { return m_userId; }
    const char* GetNickname() const { return m_nickname; }
    int GetRoomMode() const { return m_roomMode; }
    const char* GetGameServerAddress() const { return m_gameServerAddress; }
    std::uint16_t GetGameServerPort1() const { return m_gameServerPort1; }
    std::uint16_t GetGameServerPort2() const { return m_gameServerPort2; }
    std::int64_t GetLaunchTime() const { return m_launchTime; }
    int GetAutoMatchResult() const { return m_autoMatchResult; }
    int GetLastPushType() const { return m_lastPushType; }
    int GetPlayerCounter(int index) const { return index >= 0 && index < 4 ? m_playerCounters[index] : 0; }
    bool IsReturningFromGame() const { return m_returningFromGame; }
    QVTovrinMPLobby* GetLobbyClient() const { return m_pLobby; }
    LobbyListQuery& GetListQuery() { return m_listQuery; }

private:
    // Both room creations; `invited` (null for the plain one) names the invited players.
    void SendCreateLobby(CLobbyParameterAndQuery* query, const char* gameParameter, const char* userParameter,
                         const std::list<std::string>* invited);
    // Keeps a copy of the user parameter and sets the current room's game parameter.
    void KeepParameters(const char* gameParameter, const char* userParameter);
    // Appends a fresh room and makes it current (null when the list is full).
    LobbyRoomInfo* AppendRoom();
    // Reads one room record into the slot's fresh record.
    void ReadRoom(DataPacket* packet, LobbyRoomInfo& room, bool withParameter, bool withExtra);
    // The single-room replies: the current room is replaced by the room read.
    void ReadCurrentRoom(DataPacket* packet);
    // Reads n members (stops when a record has no user id).
    void ReadMembers(DataPacket* packet, int count);
    // False when the packet holds no further member (no user id).
    bool ReadTeamMember(DataPacket* packet);
    void AddOwnMember(std::uint8_t status, bool teamSlot);
    void ClearMembers();
    void ClearTeam();
    void RemoveMemberAt(int index);
    bool RemoveSpectator(const char* userId);
    void HandleMemberLeft(DataPacket* packet);
    void HandleMemberChanged(DataPacket* packet);
    void HandleUserParameter(DataPacket* packet);
    void HandleMemberStatus(DataPacket* packet);
    void HandleGameServer(DataPacket* packet);
    void SetGameServerAddress(const char* bytes, int length);
    // mpDisconnect on the client, which is deleted now or, inside its own update, after it.
    void DropClient();

    int m_loginKind = 0;
    int m_LobbyState = kLobbyNotConnected;
    int m_returnState = kLobbyNotConnected;
    int m_OnlineSubState = kLobbyReady;
    int m_playerCounters[4] = {};
    QVTovrinMPLobby* m_pLobby = nullptr;
    FriendNameList m_friendNames;
    int m_lastPushType = 0;
    char m_lobbyAddress[100] = {};
    char m_userId[16] = {};
    char m_nickname[16] = {};
    char m_accountUser[100] = {};
    int m_accountGameID = 0;
    int m_userNumber = 0;
    int m_errorID = 0;
    std::array<std::unique_ptr<LobbyRoomInfo>, kMaxRooms> m_rooms;
    LobbyRoomInfo* m_pCurrentRoom = nullptr;
    int m_roomCount = 0;
    std::unique_ptr<std::string> m_gameParameter;
    std::unique_ptr<std::string> m_userParameter;
    std::array<std::unique_ptr<LobbyMember>, kMaxMembers> m_members;
    LobbyMember* m_pMe = nullptr;
    int m_memberCount = 0;
    std::array<std::unique_ptr<LobbyMember>, kMaxTeamMembers> m_teamMembers;
    int m_teamMemberCount = 0;
    std::list<std::unique_ptr<LobbyMember>> m_spectators;
    char m_kickTarget[16] = {};
    int m_roomMode = 0;
    LobbyListQuery m_listQuery;
    char m_gameServerAddress[128] = {};
    std::uint16_t m_gameServerPort1 = 0;
    std::uint16_t m_gameServerPort2 = 0;
    bool m_returningFromGame = false;
    std::int64_t m_launchTime = 0;
    int m_autoMatchResult = 0;
    int m_requestedStatus = 0;
    bool m_inClientUpdate = false;
    QVTovrinMPLobby* m_retiredClient = nullptr;
};
