/*
 * Runs the online sign-in as a chain of steps that Update advances by polling. SignIn starts the
 * login and queues the first internal event; each step waits for its condition, pops its event and
 * pushes the next, from lobby server request to connection, lobby login and SIGNIN_DONE. The
 * observer supplies much of what is waited for, storing the configuration, login and lobby server
 * replies as state. Internal events drive the chain, while m_events carries results to the caller.
 * On failure the observer aborts the chain before posting the reason, because Abort empties both
 * queues.
 */
#include "online/SignInQVLive.h"

#include <cstring>

#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinMPLobby.h"
#include "Online/QVTovrinSereverConfig.h"
#include "online/MatchingQVLive.h"
#include "online/Online.h"

// ---- CSignInQVLive ----------------------------------------------------------------------------

CSignInQVLive* CSignInQVLive::Peek() { return dynamic_cast<CSignInQVLive*>(CSignIn::PeekInstance()); }

bool CSignInQVLive::SignIn(CSignInCredentials& credentials) {
    if (!m_initialised) return false;
    // A refused request has already been reported to the observer (which
    // aborted the sign-in); nothing is under way.
    if (!CMatchingQVLive::GetLoginComponent()->Login(credentials.user, credentials.password, nullptr, 1,
                                                    credentials.extra, "EN", true, nullptr))
        return false;
    m_credentials = credentials;
    m_events.Push(SIGNIN_STARTED);
    m_internalEvents.Push(SIGNIN_GET_LOBBY_SERVER);
    return true;
}

// SIGNOUT_DONE is pushed even when nobody was signed in, and without waiting for a reply to
// Logout.
void CSignInQVLive::SignOut() {
    if (m_signedIn) CMatchingQVLive::GetLoginComponent()->Logout();
    m_events.Push(SIGNOUT_DONE);
}

void CSignInQVLive::Abort() {
    if (m_signedIn) SignOut();
    m_signedIn = false;
    m_lobbyActive = false;
    // This also discards the SIGNOUT_DONE that SignOut has just pushed, so an aborted sign-in
    // shows just what is posted afterwards.
    m_events.Clear();
    m_internalEvents.Clear();
}

void CSignInQVLive::Shutdown() {
    // The base call may run SignOut, which pushes an event, so the queues are cleared after it.
    CSignIn::Shutdown();
    m_lobbyActive = false;
    m_events.Clear();
    m_internalEvents.Clear();
}

// The steps stand in chain order, so one call can pass through several whose conditions already
// hold: with a login and a server address in place, it goes from SIGNIN_GET_LOBBY_SERVER straight
// to establishing the connection.
void CSignInQVLive::Update() {
    if (!m_initialised) return;
    CSignInQVLiveObserver* observer = CMatchingQVLive::GetSignInObserver();
    if (observer->IsConfigReady()) CMatchingQVLive::GetLoginComponent()->Update();
    if (m_lobbyActive) CMatchingQVLive::GetLobbyClient()->mpUpdate();

    CMatchingQVLive* matching = CMatchingQVLive::Peek();
    if (m_internalEvents.Find(SIGNIN_GET_LOBBY_SERVER)) {
        if (observer->IsLoggedIn()) {
            m_internalEvents.Pop(SIGNIN_GET_LOBBY_SERVER);
            CMatchingQVLive::GetLoginComponent()->SendGetLobbyServer();
            m_internalEvents.Push(SIGNIN_CONNECT_LOBBY);
        } else if (matching && matching->IsAutoMatch()) {
            // An automatic match does not wait for a login; the request carries the player name
            // instead.
            m_internalEvents.Pop(SIGNIN_GET_LOBBY_SERVER);
            CMatchingQVLive::GetLoginComponent()->SendGetLobbyServer(GetAutoMatchRequest().playerName.c_str(),
                                                                    nullptr, nullptr);
            m_internalEvents.Push(SIGNIN_CONNECT_LOBBY);
        }
    }
    // An empty address means that no usable reply to request 107 has come yet, so the step stays
    // queued.
    if (m_internalEvents.Find(SIGNIN_CONNECT_LOBBY) && observer->GetLobbyServer()[0] != 0) {
        // From the next Update on, this lets mpUpdate run, which the connection needs to make
        // progress.
        m_lobbyActive = true;
        m_internalEvents.Pop(SIGNIN_CONNECT_LOBBY);
        CMatchingQVLive::GetLobbyClient()->mpSendEstablishConnection();
        m_internalEvents.Push(SIGNIN_LOBBY_LOGIN);
    }
    if (m_internalEvents.Find(SIGNIN_LOBBY_LOGIN) && CMatchingQVLive::GetLobbyObserver()->connectionUp) {
        m_internalEvents.Pop(SIGNIN_LOBBY_LOGIN);
        LobbyLogin();
        m_internalEvents.Push(SIGNIN_WAIT_LOBBY_LOGIN);
    }
    if (m_internalEvents.Find(SIGNIN_WAIT_LOBBY_LOGIN) && CMatchingQVLive::GetLobbyClient()->getLobbyState() > 1) {
        m_internalEvents.Pop(SIGNIN_WAIT_LOBBY_LOGIN);
        m_events.Push(SIGNIN_DONE);
        m_signedIn = true;
        if (matching) matching->SetAutoState(2);
    }
}

void CSignInQVLive::LobbyLogin() {
    if (!CMatchingQVLive::GetLobbyObserver()->connectionUp) return;
    QVTovrinMPLobby* lobby = CMatchingQVLive::GetLobbyClient();
    // The lobby refuses a login without a client version: the game's own.
    const char* version = QVTovrinSereverConfig::getGameVersion();
    CMatchingQVLive* matching = CMatchingQVLive::Peek();
    if (matching && matching->IsAutoMatch()) {
        const std::string& name = GetAutoMatchRequest().playerName;
        lobby->mpSendLobbyLoginWithGameCenter(matching->GetConfigGameId(), name.c_str(), static_cast<int>(name.size()),
                                              1, 1, name.c_str(), "NON", version);
        return;
    }
    QVTovrinLogin* login = CMatchingQVLive::GetLoginComponent();
    // The null check matters because strlen below needs a real string.
    const char* user = login->getUser() ? login->getUser() : "";
    lobby->mpSendLobbyLogin(login->getGameID(), user, static_cast<int>(std::strlen(user)), 1, version);
}

// ---- CSignInQVLiveObserver --------------------------------------------------------------------

namespace {
void AbortSignIn() {
    if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->Abort();
}
void PostSignIn(_tSignInEvent event) {
    if (CSignIn* signIn = CSignIn::PeekInstance()) signIn->GetEvents().Push(event);
}
} // namespace

void CSignInQVLiveObserver::OnNetworkError() {
    // The code is stored here because no request result comes with a network error; the online
    // layer is told as well as the sign-in.
    m_errorID = -2;
    AbortSignIn();
    PostSignIn(SIGNIN_NETWORK_ERROR);
    COnline::GetInstance()->GetEvents().Push(COnline::ONLINE_SESSION_ERROR);
}

void CSignInQVLiveObserver::OnRequestTimeout(int) {
    m_errorID = 41;
    AbortSignIn();
    PostSignIn(SIGNIN_TIMEOUT);
}

// Success is mostly recorded as flags that Update polls, so the chain moves on at the next Update
// and not inside this callback.
void CSignInQVLiveObserver::OnRequestSuccess(int code, const char* text, int length) {
    switch (code) {
    case 1:
        m_configReady = true;
        if (CMatchingQVLive* matching = CMatchingQVLive::Peek()) matching->SetAutoState(1);
        break;
    case 15: m_loggedIn = true; break;
    case 17: m_loggedIn = false; break;
    case 107: {
        int copied = 0;
        if (text && length > 0) {
            // One byte is held back for the terminator: with a size of 64, a 100-byte reply is cut
            // to 63. A null or empty reply leaves an empty address, and the connect step keeps
            // waiting.
            copied = length < kLobbyServerSize - 1 ? length : kLobbyServerSize - 1;
            std::memcpy(m_lobbyServer, text, static_cast<std::size_t>(copied));
        }
        m_lobbyServer[copied] = 0;
        break;
    }
    default: break;
    }
    m_errorID = 0;
}

// A failed login (code 15) ends the sign-in: error 67 or 1 gives SIGNIN_REFUSED, while 5, for
// instance, gives SIGNIN_FAILED. Code 1 with error 101 posts an event without aborting; other
// failures just store the error.
void CSignInQVLiveObserver::OnRequestFailure(int code, int error) {
    m_errorID = error;
    if (code == 1 && error == 101) {
        PostSignIn(SIGNIN_CONFIG_ERROR);
    } else if (code == 15) {
        AbortSignIn();
        PostSignIn(error == 67 || error == 1 ? SIGNIN_REFUSED : SIGNIN_FAILED);
    }
}

void CSignInQVLiveObserver::Reset() {
    m_configReady = false;
    m_loggedIn = false;
    m_lobbyServer[0] = 0;
    m_errorID = 0;
}
