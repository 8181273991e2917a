#pragma once
// The matching service whose rooms are lobbies of the lobby server. Until a
// lobby's game is launched the room's members are the lobby's members (their
// ids are lobby indexes, the server is 0); the launch notification carries
// the host's address, and from then on the members connect through the
// connection layer and the member names are replicated so that the lobby
// members learn their framework ids. The observers of the online services'
// components keep the lobby's state for this service.
#include <atomic>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "Online/QVTovrinComponent.h"
#include "Online/QVTovrinMPLobby.h"
#include "online/Event.h"
#include "online/Matching.h"
#include "online/MatchingLocal.h"
#include "online/NetStruct.h"
#include "online/RoomAttributes.h"

class CLobbyParameterAndQuery;
class CSignInQVLiveObserver;
class DataPacket;
class QVTovrinLeaderboard;
class QVTovrinLogin;
class QVTovrinMessage;
class QVTovrinSereverConfig;
class QVTovrinUser;
class QVTovrinUserFriend;

// One lobby of the last lobby list.
struct tQVRoomInfo {
    int lobbyId = 0;
    std::string name;
    std::string text2;
    std::uint8_t maxPlayers = 0;
    std::uint8_t started = 0;
    std::uint8_t flagA = 0;
    std::uint8_t flagB = 0;
    int valueA = 0;
    int valueB = 0;
    int valueC = 0;
    std::vector<std::uint8_t> gameParameter;
};

// One member of the current lobby.
struct tMemberInfo {
    static constexpr int kNameSize = 32;
    // The lobby index, the framework member id once names are matched, -1 unknown.
    int memberId = -1;
    std::string text2;
    std::string userParameter;
    std::int16_t userParameterLength = 0;
    char name[kNameSize] = {};
    std::uint8_t status = 0;
    std::uint8_t present = 0;

    // Cut to 31 characters.
    void SetName(const char* text);
};

// What the automatic-match flow works from; the platform's match-making fills it.
struct tAutoMatchRequest {
    bool host = false;
    std::string playerName;
    std::string lobbyName;
    int expectedPlayers = 0;
    std::list<std::string> invited;
};
tAutoMatchRequest& GetAutoMatchRequest();

// The launch-address record: 48 bytes, the host at 24, the TCP port at 28,
// the UDP port at 30, the notification's value at 44.
struct tLaunchAddress {
    std::uint8_t bytes[48] = {};
};

class CMatchingQVLiveLobbyObserver : public QVTovrinMPBaseObserver {
public:
    static constexpr std::size_t kMaxMembers = 16;

    ~CMatchingQVLiveLobbyObserver() override;

    void OnMPNetworkError(int code) override;
    void OnMPRequestFailure(const char* message, int code) override;
    void OnMPEstablishConnection() override { connectionUp = true; }
    void OnMPCloseConnection() override { ResetLobbyState(); }
    void OnMPLobbyLogin(DataPacket*) override { lastOperation = 3; }
    void OnMPCreateLobby(DataPacket* reply) override;
    void OnMPGetLobbyList(DataPacket* reply, int kind) override;
    void OnMPJoinLobby(DataPacket* reply) override;
    void OnMPLeaveLobby() override;
    void OnMPKickOut() override {}
    void OnMPLaunchLobbyGame(DataPacket*) override;
    void OnMPProcessPushMessages(DataPacket* packet, int type) override;
    void OnMPGetLobbyInfo(DataPacket*) override;

    int FindLobbyByName(const std::string& name) const;
    int FindMemberByName(const char* name) const;
    // The first member with that id, else an empty member (id -1).
    const tMemberInfo& GetMember(int memberId) const;
    tMemberInfo* FindMember(int memberId);
    void ClearLobbies();
    void ResetLobbyState();
    void SetOwnUserParameter(const std::string& text);
    std::vector<int> GetMemberIds() const;
    void KeepPresentMembers();

    bool connectionUp = false;
    bool inLobby = false;
    int lobbyId = -1;
    int lastOperation = 0;
    std::vector<tQVRoomInfo*> lobbies;
    std::vector<tMemberInfo> members;

private:
    void GameLaunched(DataPacket* packet);
    // Removes the member of that name when present; true when one was removed.
    bool RemoveMember(const char* name);
    void Renumber();
};

class CMatchingQVLiveFriendObserver : public QVTovrinObserver {
public:
    virtual ~CMatchingQVLiveFriendObserver() = default;
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int code, const char*, int) override;
    void OnRequestFailure(int, int) override {}

    bool friendListReceived = false;
};

class CMatchingQVLiveMessageObserver : public QVTovrinObserver {
public:
    virtual ~CMatchingQVLiveMessageObserver() = default;
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int code, const char*, int) override;
    void OnRequestFailure(int code, int) override;
};

class CMatchingQVLiveUserObserver : public QVTovrinObserver {
public:
    virtual ~CMatchingQVLiveUserObserver() = default;
    void OnNetworkError() override {}
    void OnRequestTimeout(int) override {}
    void OnRequestSuccess(int code, const char*, int) override;
    void OnRequestFailure(int code, int) override;
};

class CMatchingQVLive : public CMatching {
public:
    enum _EVENTS_QVLIVE_INTERNAL : int {
        QVLIVE_INT_LOBBY_CREATED = 4,
        QVLIVE_INT_5 = 5,
        QVLIVE_INT_6 = 6,
        QVLIVE_INT_7 = 7,
        QVLIVE_INT_8 = 8,
        QVLIVE_INT_LOBBY_ERROR_A = 9,
        QVLIVE_INT_LOBBY_ERROR_B = 10,
        QVLIVE_INT_LAUNCH = 11,
        QVLIVE_INT_NETWORK_LOST = 12,
    };
    enum : int { kAnnouncementMessage = 2, kReplyMessage = 3, kQueryMessage = 9, kRoomMessage = 4 };
    enum : std::uint8_t { KIND_ANNOUNCEMENT = 1, KIND_QUERY = 2, KIND_MEMBERS = 3, KIND_SERVER_ID = 4,
                          KIND_ROOM_STATE = 5 };
    // Peers heard through room announcements: at most this many.
    static constexpr std::size_t kMaxPeers = 64;
    static constexpr int kGameParameterSize = 128;
    static constexpr int kUserParameterMax = 128;
    static constexpr int kProfileSize = 64;
    static constexpr int kProfileHeaderSize = 31;
    static constexpr const char* kProfileHeader = "_QVLive_Profile_Head_V_0.0.0.1";
    static constexpr const char* kProfileFile = "profile.sav";

    using tMatchingPeer = CMatchingLocal::tMatchingPeer;

    class MemberInfoNetStruct : public NetStruct {
    public:
        MemberInfoNetStruct() { AddMember(&name); }
        NetStructString<16u> name;
    };

    explicit CMatchingQVLive(bool autoMatch);
    ~CMatchingQVLive() override;

    int JoinRoom(std::uint64_t roomId) override;
    int CreateRoom(bool visible, CRoomAttributes* attributes) override;
    int SearchRooms(CRoomSearchFilter* filter, int unused = 0, bool flag = false) override;
    bool Serialize(int peer, int packet, NetBitStream& stream) override;
    void Load(int peer, int packet, NetBitStream& stream) override;
    void ProcessAcknowledgedPacket(int peer, int packet) override;
    void ProcessLostPacket(int peer, int packet) override;
    int Init(int maxMembers) override;
    int Exit() override;
    int Update() override;
    int GetTransportType(int channel) override;
    int StopSearch() override;
    int LeaveRoom() override;
    int KickMember(int memberId) override;
    int OpenRoom(bool) override { return 0; }
    int CloseRoom() override { return 0; }
    int ShowRoom() override { return 0; }
    int HideRoom() override { return 0; }
    bool IsRoomClosed() override { return m_bRoomLocked; }
    bool IsRoomHidden() override { return m_bRoomHidden; }
    std::string GetMemberName(int memberId) override;
    int GetMemberCount() override;
    bool IsInRoom() override;
    bool IsMemberConnected(int memberId) override;
    int GetMemberId() override;
    void SetMemberId(int memberId) override { m_memberId = memberId; }
    int GetServerMemberId() override;
    std::vector<tFriendInfo> GetFriends(bool filtered) override;
    std::vector<tRoomInfo> GetRoomList() override;
    int SendInvitation(const char* title, const char* text, bool flag) override;
    int ReceiveInvitation() override { return 0; }
    std::uint64_t GetInvitedRoomId() override { return 0; }
    CRoomAttributes* GetRoomAttributes() override;
    CRoomAttributes GetRoomAttributesById(std::uint64_t roomId) override;
    int GenerateNewMemberId() override { return -1; }
    std::uint64_t GetRoomId() override;

    void Reset();
    int SetAutoState(int state);
    void SearchRoomByName(const char* name);
    void SetRoomAttributes(const CRoomAttributes& attributes);
    void SetUserParameter(const std::string& text, bool send);
    void SetPlayerStatus(std::uint8_t status);
    bool IsLobbyMaster();
    void Restart();
    void LaunchGame();
    int GetConfigGameId();
    void RemapMemberIds();

    // Friend and account operations.
    int GetFriendCount();
    const char* GetFriendUid(int index);
    const char* GetFriendName(int index);
    int GetFriendStatus(int index);
    void RequestFriendList();
    void AddFriend(const char* name, const char* message);
    int RequestPassword(const char* user);
    void SendHighscore(int score);
    bool IsFriend(const char* name);
    // 0 the own nickname, 1 an invited friend, 2 another name, -1 none.
    int ClassifyName(const char* name);
    void InviteUser(const char* name);

    bool LoadProfile();
    bool SaveProfile();
    void SetProfileTextA(const char* text);
    void SetProfileTextB(const char* text);
    const char* GetProfileTextA() const { return m_profileTextA; }
    const char* GetProfileTextB() const { return m_profileTextB; }
    std::uint8_t GetKeepTextB() const { return m_keepTextB; }
    void SetKeepTextB(std::uint8_t keep) { m_keepTextB = keep; }
    // The folder of "profile.sav"; empty (the default) is the working directory.
    static void SetProfileFolder(const std::string& folder);
    static std::string GetProfilePath();

    // The in-room messages, as the connection manager hands them over.
    static void HandleRoomAnnouncement(const CNetworkId& sender, const std::uint8_t* payload, int length);
    static void HandleRoomMessage(int memberId, const std::uint8_t* payload, int length);
    void OnRoomAnnouncement(const CNetworkId& sender, const std::uint8_t* payload, int length);
    void OnRoomMessage(int memberId, const std::uint8_t* payload, int length);
    void SendRoomQuery();

    bool IsAutoMatch() const { return m_autoMatch; }
    int GetAutoState() const { return m_autoState; }
    int GetPendingRequest() const { return m_pendingRequest; }
    int GetCurrentRoomId() const { return m_roomId; }
    const std::string& GetUserParameter() const { return m_userParameter; }
    const CRoomSearchFilter& GetSearchFilter() const { return m_searchFilter; }
    CRoomAttributes& GetAutoRoomAttributes() { return m_autoRoomAttributes; }
    std::size_t CountPeers();
    MemberInfoNetStruct& GetNameRecord(int slot) { return m_nameRecords[slot]; }
    bool GetRoomFlagA() const { return m_roomFlagA; }
    bool GetRoomFlagB() const { return m_roomFlagB; }
    int GetRoomValueA() const { return m_roomValueA; }
    int GetRoomValueB() const { return m_roomValueB; }

    // The service when the process's matching is this kind, else null.
    static CMatchingQVLive* Peek();
    static bool IsInGame();
    static void SetInGame(bool inGame);
    static CEventQueue<_EVENTS_QVLIVE_INTERNAL, 20u>& GetQVLiveEvents();

    // Process-wide objects, each made on first use.
    static QVTovrinLogin* GetLoginComponent();
    static CSignInQVLiveObserver* GetSignInObserver();
    static CMatchingQVLiveLobbyObserver* GetLobbyObserver();
    static QVTovrinMPLobby* GetLobbyClient();
    static CMatchingQVLiveFriendObserver* GetFriendObserver();
    static QVTovrinUserFriend* GetFriendComponent();
    static const tLaunchAddress& GetLaunchAddressTemplate();
    // Deletes the login component, the sign-in observer, the lobby client and
    // the lobby observer (the accessors make new ones).
    static void DestroyProcessObjects();

    static constexpr const char* kInvitationTitle = "Invite to play game";
    static constexpr const char* kInvitationText = "";

private:
    bool SignedIn();
    int ProcessLobbyEvents();
    int ProcessSignInEvents();
    void CreateComponents();
    // The 128-byte game parameter of the attributes, also set as parameter 0.
    void MakeGameParameter(const CRoomAttributes& attributes, char* out);
    void UnregisterMessages();

    // Set by the connection layer and the in-room messages on the network thread.
    std::atomic<int> m_memberId{-1};
    std::atomic<int> m_serverMemberId{-1};
    CRoomAttributes m_roomAttributes;
    std::map<unsigned long long, tMatchingPeer> m_peers;
    unsigned long long m_nextPeerKey = 0;
    MemberInfoNetStruct m_nameRecords[kMembers];
    QVTovrinUserFriend* m_friendComponent = nullptr;
    CMatchingQVLiveFriendObserver* m_friendObserver = nullptr;
    QVTovrinMessage* m_messageComponent = nullptr;
    CMatchingQVLiveMessageObserver* m_messageObserver = nullptr;
    QVTovrinSereverConfig* m_configComponent = nullptr;
    QVTovrinUser* m_userComponent = nullptr;
    CMatchingQVLiveUserObserver* m_userObserver = nullptr;
    QVTovrinLeaderboard* m_leaderboardComponent = nullptr;
    std::map<unsigned long long, CRoomAttributes> m_roomAttributesById;
    CRoomSearchFilter m_searchFilter;
    tMutex m_peersLock;
    bool m_autoMatch = false;
    bool m_friendsRequested = false;
    bool m_componentsCreated = false;
    std::string m_userParameter;
    CLobbyParameterAndQuery* m_lobbyParameters = nullptr;
    int m_roomId = 0;
    int m_pendingRequest = 0;
    int m_autoState = 0;
    CRoomAttributes m_autoRoomAttributes;
    char m_profileTextA[16] = {};
    std::uint8_t m_keepTextB = 0;
    char m_profileTextB[16] = {};
    // The room-state values of the in-room messages.
    std::atomic<bool> m_roomFlagA{true};
    std::atomic<bool> m_roomFlagB{true};
    std::atomic<int> m_roomValueA{0};
    std::atomic<int> m_roomValueB{0};
    std::vector<std::string> m_invitedFriends;
};
