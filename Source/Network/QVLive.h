#pragma once
// The game's observer of the online services for the signed-in account. It
// owns the login, user and friend components, runs the log-in chain (login,
// then the account's online state) and the lobby chain (lobby-server address,
// then the friends' names), and keeps the outcome as an operation, a request
// status and an error number that the online screens poll every frame.
#include <cstdint>

#include "FriendNameList.h"
#include "Online/QVTovrinComponent.h"

class QVTovrinLogin;
class QVTovrinUser;
class QVTovrinUserFriend;

// Operations.
enum QVLiveOperation { kQVLiveLogin = 1, kQVLiveLobbyServer = 2, kQVLiveNone = 3 };
// Request statuses.
enum QVLiveStatus { kQVLiveIdle = 0, kQVLiveBusy = 1, kQVLiveSucceeded = 2, kQVLiveFailed = 3 };

class CQVLive : public QVTovrinObserver {
public:
    // The lobby address is kept behind "socket://" in a 100-byte field.
    static constexpr int kLobbyAddressMax = 90;

    CQVLive();
    virtual ~CQVLive();
    CQVLive(const CQVLive&) = delete;
    CQVLive& operator=(const CQVLive&) = delete;

    void OnNetworkError() override;
    void OnRequestTimeout(int funcID) override;
    void OnRequestSuccess(int funcID, const char* data, int length) override;
    void OnRequestFailure(int funcID, int errorID) override;

    virtual void Update();
    virtual void RequestLobbyServer();
    virtual bool Login();
    virtual bool Register();
    virtual bool GetLobbyServer();
    virtual bool GetFriends();
    virtual bool SetUserState(int state);
    virtual void SignOut(bool force);

    void SetUserName(const char* name);
    void SetPassword(const char* password);
    std::uint8_t SetRegistrationDetails(const char* email, const char* country, std::uint8_t emailFlag);
    void SetOperation(int operation, int returnOperation);

    int GetOperation() const { return m_operation; }
    int GetReturnOperation() const { return m_returnOperation; }
    std::uint32_t GetRequestStatus() const { return m_requestStatus; }
    void SetRequestStatus(std::uint32_t status) { m_requestStatus = status; }
    int GetErrorID() const { return m_errorID; }
    int GetLastFuncID() const { return m_lastFuncID; }
    std::uint32_t GetAvatarStep() const { return m_avatarStep; }
    void SetAvatarStep(std::uint32_t step) { m_avatarStep = step; }
    const char* GetLobbyAddress() const { return m_lobbyAddress; }
    const char* GetAccountUser() const { return m_accountUser; }
    std::uint32_t GetAccountGameID() const { return m_accountGameID; }
    int GetUserNumber() const { return m_userNumber; }
    const FriendNameList& GetFriendList() const { return m_friends; }
    const char* GetLoginName() const { return m_loginName; }
    QVTovrinLogin* GetLogin() const { return m_login; }
    QVTovrinUser* GetUser() const { return m_user; }
    QVTovrinUserFriend* GetUserFriend() const { return m_userFriend; }
    const char* GetErrorText() const;

private:
    void OnLoggedIn();
    void OnFriends();
    void OnLobbyServer(const char* data, int length);

    QVTovrinLogin* m_login = nullptr;
    QVTovrinUser* m_user = nullptr;
    QVTovrinUserFriend* m_userFriend = nullptr;
    FriendNameList m_friends;
    char m_loginName[16] = {};
    char m_loginPassword[16] = {};
    char m_accountUser[100] = {};
    std::uint32_t m_accountGameID = 0;
    int m_userNumber = 0;
    char m_lobbyAddress[100] = {};
    char* m_regEmail = nullptr;
    char* m_regCountry = nullptr;
    std::uint8_t m_regEmailFlag = 0;
    int m_operation = kQVLiveNone;
    int m_returnOperation = kQVLiveNone;
    std::uint32_t m_requestStatus = kQVLiveIdle;
    std::uint32_t m_avatarStep = 0;
    int m_errorID = 0;
    int m_lastFuncID = 0;
};
