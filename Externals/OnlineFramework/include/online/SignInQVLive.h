#pragma once
// Sign-in through the online services: the web login with the shared login
// component, the lobby server's address, the lobby connection and the lobby
// login, one step per frame condition. The observer of the shared login
// component and of the online matching's configuration component records
// each web request's outcome and turns failures into sign-in events.
#include <cstdint>

#include "Online/QVTovrinComponent.h"
#include "online/Event.h"
#include "online/SignIn.h"

enum EVENTS_SIGNINQVLIVE_INTERNAL : int {
    SIGNIN_GET_LOBBY_SERVER = 1,
    SIGNIN_CONNECT_LOBBY = 2,
    SIGNIN_LOBBY_LOGIN = 4,
    SIGNIN_WAIT_LOBBY_LOGIN = 6,
};

class CSignInQVLive : public CSignIn {
public:
    bool SignIn() override { return false; }
    // False before Init and when the login request is refused at once
    // (no user or password); then nothing more is posted.
    bool SignIn(CSignInCredentials& credentials) override;
    void SignOut() override;
    void Abort() override;
    void Update() override;
    void Shutdown() override;

    bool IsLobbyActive() const { return m_lobbyActive; }
    CEventQueue<EVENTS_SIGNINQVLIVE_INTERNAL, 0u>& GetInternalEvents() { return m_internalEvents; }

    // The process's sign-in when it is this kind, else null.
    static CSignInQVLive* Peek();

private:
    void LobbyLogin();

    bool m_lobbyActive = false;
    CEventQueue<EVENTS_SIGNINQVLIVE_INTERNAL, 0u> m_internalEvents;
};

class CSignInQVLiveObserver : public QVTovrinObserver {
public:
    static constexpr int kLobbyServerSize = 128;

    virtual ~CSignInQVLiveObserver() = default;

    void OnNetworkError() override;
    void OnRequestTimeout(int code) override;
    void OnRequestSuccess(int code, const char* text, int length) override;
    void OnRequestFailure(int code, int error) override;

    // Both flags, the address and the error cleared.
    void Reset();

    bool IsConfigReady() const { return m_configReady; }
    void SetConfigReady(bool ready) { m_configReady = ready; }
    bool IsLoggedIn() const { return m_loggedIn; }
    const char* GetLobbyServer() const { return m_lobbyServer; }
    int GetErrorId() const { return m_errorID; }

    bool IsError113() const { return m_errorID == 113; }
    bool IsError110() const { return m_errorID == 110; }
    bool IsError97() const { return m_errorID == 97; }
    bool IsError67() const { return m_errorID == 67; }
    bool IsError49() const { return m_errorID == 49; }
    bool IsError1() const { return m_errorID == 1; }
    bool IsNetworkError() const { return m_errorID == -2; }

private:
    bool m_configReady = false;
    bool m_loggedIn = false;
    char m_lobbyServer[kLobbyServerSize] = {};
    std::int32_t m_errorID = 0;
};
