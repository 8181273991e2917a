#pragma once
// The client of the lobby server: it opens the TCP link, logs in, lists,
// creates, joins and leaves lobbies, sets lobby and user parameters, runs
// automatic and ranked matching and team operations, and launches the
// lobby's game. Requests go out at once; the owner polls mpUpdate once per
// frame, and each reply is matched against the one request awaiting it and
// reported to one observer.
#include <cstdint>
#include <list>
#include <map>
#include <string>

class ConnectionLobby;
class CLobbyParameterAndQuery;
class DataPacket;
class QVTovrinPing;
class QVTovrinUserFriend;

class QVTovrinMPBaseObserver {
public:
    virtual ~QVTovrinMPBaseObserver() = default;
    virtual void OnMPNetworkError(int code) = 0;
    virtual void OnMPRequestFailure(const char* message, int code) = 0;
    virtual void OnMPEstablishConnection() = 0;
    virtual void OnMPCloseConnection() = 0;
    virtual void OnMPLobbyLogin(DataPacket* reply) = 0;
    virtual void OnMPCreateLobby(DataPacket* reply) = 0;
    virtual void OnMPGetLobbyList(DataPacket* reply, int kind) = 0;
    virtual void OnMPJoinLobby(DataPacket* reply) = 0;
    virtual void OnMPLeaveLobby() = 0;
    virtual void OnMPKickOut() = 0;
    virtual void OnMPLaunchLobbyGame(DataPacket* reply) = 0;
    virtual void OnMPReservedA() {}
    virtual void OnMPReservedB() {}
    virtual void OnMPReservedC() {}
    virtual void OnMPRequestSuccess(int) {}
    virtual void OnMPProcessPushMessages(DataPacket*, int) {}
    virtual void OnMPRejoinLobby(DataPacket*, bool) {}
    virtual void OnMPGetLobbyInfo(DataPacket*) {}
    virtual void OnMPReservedD() {}
    virtual void OnMPReservedE() {}
    virtual void OnMPReservedF() {}
    virtual void OnMPAutoMatchResult(int) {}
    virtual void OnMPCancelAutoMatch() {}
    virtual void OnMPGetPlayerCounter(DataPacket*) {}
    virtual void OnMPJoinPredefinedLobby(DataPacket*) {}
    virtual void OnMPJoinRankedGame(DataPacket*) {}
    virtual void OnMPCreateTeam(DataPacket*) {}
    virtual void OnMPJoinTeam(DataPacket*) {}
    virtual void OnMPLeaveTeam(DataPacket*) {}
    virtual void OnMPStartGameAsTeam() {}
    virtual void OnMPStartGameAsSingle() {}
    virtual void OnMPTeamPush111(DataPacket*) {}
    virtual void OnMPTeamPush116(DataPacket*) {}
    virtual void OnMPTeamPush117(DataPacket*) {}
    virtual void OnMPTeamPush122(DataPacket*) {}
};

// Status codes of the lobby client.
enum QVLobbyCode {
    kQVLobbyNetworkError = -2,
    kQVLobbyBadReply = 40,
    kQVLobbyTimeoutBeforeLogin = 41,
    kQVLobbyNotLoggedIn = 50,
    kQVLobbyBadRankedMode = 54,
    kQVLobbyNoTeamName = 98,
    kQVLobbyAutoMatchFound = 16433,
    kQVLobbyTimeoutAfterLogin = 16434,
    kQVLobbyBadVersion = 16513,
};

// Replies are awaited this long.
constexpr std::int64_t kLobbyReplyTimeoutMs = 18000;
// No request awaits a reply.
constexpr int kLobbyStatusNone = 21;

// The client version number of a version text ("1.2.3" is 1,020,300), or -1
// when the text is not of that form.
int QVTovrinLobbyVersion(const char* text);
// The names block of the friends request: at most 30 names of the list, the
// last of them first, each a u16 length and its bytes; the count (min(friends, 30)).
int QVTovrinFormFriendNames(const QVTovrinUserFriend& friends, std::string* block);

class Connection;

class QVTovrinMPBase {
public:
    explicit QVTovrinMPBase(QVTovrinMPBaseObserver* observer);
    virtual ~QVTovrinMPBase();
    QVTovrinMPBase(const QVTovrinMPBase&) = delete;
    QVTovrinMPBase& operator=(const QVTovrinMPBase&) = delete;

    virtual void mpUpdate() = 0;
    // The room protocol's forms (the lobby client has its own): a room
    // connection to the server's host and port, opened, closed and logged in to.
    virtual void mpSendEstablishConnection();
    virtual int mpPrepareGameData() { return 0; }
    virtual void mpSendCloseConnection();
    virtual void mpDisconnect() = 0;
    virtual void mpSendKickOutPlayer(char*) {}
    virtual void mpSendKickOutPlayer(unsigned short*) {}
    virtual void mpSendLeaveGame() {}
    virtual void mpSendStartGame() {}
    virtual void mpSendFinishGame() {}
    virtual bool mpIsInSession() = 0;
    virtual bool mpIsInRoom() = 0;
    virtual bool mpIsInGame() = 0;
    virtual bool mpIsMaster() = 0;
    virtual void mpSendUPnPPortMapping() {}
    virtual bool mpProcessMessages() = 0;
    virtual void mpProcessPushMessages() {}

    // The room protocol's login with a nickname.
    void mpSendLogin(const char* nickname);
    Connection* getRoomConnection() const { return m_roomConnection; }

    int getStatus() const { return m_status; }
    int getLobbyState() const { return m_lobbyState; }
    int getConnectPhase() const { return m_connectPhase; }
    int getGameId() const { return m_gameId; }
    const char* getServerHost() const { return m_serverHost; }
    int getServerPort() const { return m_serverPort; }
    const char* getLastMessage() const { return m_lastMessage; }
    void setLastMessage(const char* text);

protected:
    QVTovrinMPBaseObserver* m_observer = nullptr;
    char m_userName[64] = {};
    int m_gameId = 0;
    char* m_lastMessage = nullptr;
    int m_status = 0;
    char* m_serverHost = nullptr;
    int m_serverPort = 0;
    std::uint8_t m_lobbyState = 0;
    DataPacket* m_currentReply = nullptr;
    int m_connectPhase = 0;
    // The room protocol's connection, owned.
    Connection* m_roomConnection = nullptr;
};

class QVTovrinMPLobby : public QVTovrinMPBase {
public:
    QVTovrinMPLobby(QVTovrinMPBaseObserver* observer, const char* lobbyServerAddress);
    // As above with the text of an "oconf.bar" in place of the file (null: missing).
    QVTovrinMPLobby(QVTovrinMPBaseObserver* observer, const char* lobbyServerAddress, const char* oconf,
                    std::size_t length);
    ~QVTovrinMPLobby() override;

    void mpUpdate() override;
    void mpSendEstablishConnection() override;
    void mpSendCloseConnection() override;
    void mpDisconnect() override;
    bool mpIsInSession() override { return m_lobbyState > 2; }
    bool mpIsInRoom() override { return m_lobbyState > 2; }
    bool mpIsInGame() override { return m_lobbyState > 4; }
    bool mpIsMaster() override { return m_master; }
    bool mpProcessMessages() override;

    void mpSendLobbyLogin(int gameId, const char* userName, int nameLength, int loginFlag, const char* version);
    void mpSendLobbyLoginWithGameCenter(int gameId, const char* userName, int nameLength, int loginFlag,
                                        int accountFlag, const char* firstAccount, const char* secondAccount,
                                        const char* version);
    void mpSendCreateLobby(const char* userId, int optionA, int optionB, int maxPlayers, char* gameParam,
                           int gameParamLength, char* userParam, int userParamLength,
                           CLobbyParameterAndQuery* parameters, const char* version);
    void mpSendCreateLobbyWithGameCenter(const char* userId, int optionA, int optionB, int maxPlayers,
                                         char* gameParam, int gameParamLength, char* userParam, int userParamLength,
                                         CLobbyParameterAndQuery* parameters, const std::list<std::string>& invited,
                                         const char* version);
    void mpSendGetLobbyList(int category, int firstIndex, int maximum, CLobbyParameterAndQuery* parameters,
                            int listFlag, int kind);
    void mpSendGetLobbyForName(const char* name, int kind);
    void mpSendGetLobbyForName(int category, int friendsFlag, int nameCount, const char* names, int namesLength,
                               CLobbyParameterAndQuery* parameters, int listFlag, int kind);
    void mpSendGetLobbyForName(int category, int friendsFlag, const QVTovrinUserFriend& friends,
                               CLobbyParameterAndQuery* parameters, int listFlag, int kind);
    void mpSendJoinLobby(int lobbyId, int joinFlag, char* userParam, int userParamLength);
    void mpSendLeaveLobby();
    void mpSendGetLobbyInfo(int lobbyId, int infoFlag);
    void mpSendKickOut(const char* userName);
    void mpSendSetGameParameter(char* gameParam, int length, CLobbyParameterAndQuery* parameters);
    void mpSendSetUserParameter(char* userParam, int length);
    void mpSendSetPlayerStatus(int status);
    void mpSendLaunchLobbyGame();
    void mpSendRejoinLobby(int lobbyId);
    void mpSendAutoMatchRequest(char* gameParam, int gameParamLength, char* userParam, int userParamLength,
                                int first, int second, int third);
    void mpSendCancelAutoMatchRequest();
    void mpSendGetPlayerCounter();
    void mpSendJoinPredefinedLobby(char* gameParam, int gameParamLength, char* second, int secondLength,
                                   int maxPlayers, const std::map<int, std::string>& parameters);
    void mpSendJoinRankedGameRequest(char* gameParam, int gameParamLength, char* userParam, int userParamLength,
                                     int mode);
    void mpSendCreateTeam(int teamValue, const char* version, char* teamData, int teamDataLength, char* userParam,
                          int userParamLength);
    void mpSendJoinTeam(const char* teamName, char* joinData, int joinDataLength);
    void mpSendLeaveTeam();
    void mpSendStartGameAsTeamPackage(char* first, int firstLength, CLobbyParameterAndQuery* parameters,
                                      int startValue, char* second, int secondLength, bool repeat);
    void mpSendStartGameAsSinglePackage(char* first, int firstLength, CLobbyParameterAndQuery* parameters,
                                        int startValue, char* second, int secondLength, bool repeat);

    void SetUserName(const char* name);
    bool IsLobbyStatusSet() const { return m_lobbyState != 0; }
    void SetMaster() { m_master = true; }
    void SetLobbyStatus(int state) { m_lobbyState = static_cast<std::uint8_t>(state); }
    int getLobbyStatus() const { return m_LobbyStatus; }
    bool isWaiting() const { return m_waiting; }
    bool isAutoMatching() const { return m_autoMatch; }
    int getPingTime() const { return m_pingTime; }
    ConnectionLobby* getConnection() { return m_connection; }

private:
    void Init(const char* lobbyServerAddress, const char* oconf, std::size_t length, bool fromFile);
    // Logs the opening text; false (status 50 reported) before login.
    bool BeginRequest(const char* text);
    // Notes the request under way: request time, waiting flag, pending kind.
    void EndRequest(int pending, bool waits);
    // Parses a version text; false (16513 reported) when invalid.
    bool Version(const char* text, bool emptyIsOne, int* out);
    // Reads the result code; false when the reply is bad or carried a failure.
    bool Result(const char* badReplyText, bool touchPending = true);
    void Fail();
    // Keeps a copy of the current reply as the last message and reports code.
    void ReportFailure(int code);
    // False (-2 reported) before mpSendEstablishConnection made a link.
    bool HasConnection();

    ConnectionLobby* m_connection = nullptr;
    bool m_autoMatch = false;
    char* m_lobbyServerAddress = nullptr;
    bool m_waiting = false;
    bool m_master = false;
    int m_LobbyStatus = kLobbyStatusNone;
    int m_pingTime = -1;
    std::int64_t m_keepAliveTime = 0;
    QVTovrinPing* m_ping = nullptr;
};
