/*
 * Turns the replies of three components into one operation, one request status and one error
 * number. A request method marks the status busy and sends; the reply comes back through an
 * observer callback with a function number, which either starts the next request of a chain or
 * settles the status. Registration leads into login, login into the online state, and the lobby
 * address into the friends' names, so success appears only at the end of a chain.
 */
#include "Network/QVLive.h"

#include <cstring>

#include "Online/QVTovrinLogin.h"
#include "Online/QVTovrinUser.h"
#include "Online/QVTovrinUserFriend.h"
#include "Online/QVX.h"

namespace {

constexpr int kRegister = 11;
constexpr int kLogin = 15;
constexpr int kKeepAlive = 16;
constexpr int kAddFriend = 59;
constexpr int kFriends = 61;
constexpr int kAvatar = 70;
constexpr int kUserState = 97;
constexpr int kAvatarImage = 101;
constexpr int kLobbyServer = 107;
constexpr int kLobbyServerForVersion = 108;
constexpr int kTimedOut = 41;
constexpr int kLostConnection = -2;
// The online state the log-in chain sets.
constexpr int kOnlineState = 3;

// Cuts the text so that a zero always remains at the end: a 16-byte field keeps 15 characters. A
// null text empties the field.
void CopyCut(char* field, std::size_t size, const char* text) {
    std::memset(field, 0, size);
    if (text) std::strncpy(field, text, size - 1);
}

// The old text is freed before the new one is copied, so the argument must not point into the
// field itself. Null clears the field.
void ReplaceText(char*& field, const char* text) {
    delete[] field;
    field = text ? QVXStrDup(text) : nullptr;
}

} // namespace

CQVLive::CQVLive()
    : m_login(new QVTovrinLogin), m_user(new QVTovrinUser), m_userFriend(new QVTovrinUserFriend) {
    // One observer serves the three components, so the callbacks tell their requests apart by
    // function number alone.
    m_login->setObserver(this);
    m_user->setObserver(this);
    m_userFriend->setObserver(this);
}

CQVLive::~CQVLive() {
    delete m_login;
    delete m_user;
    delete m_userFriend;
    delete[] m_regEmail;
    delete[] m_regCountry;
    m_friends.Reset(0);
}

void CQVLive::SetUserName(const char* name) { CopyCut(m_loginName, sizeof m_loginName, name); }

void CQVLive::SetPassword(const char* password) { CopyCut(m_loginPassword, sizeof m_loginPassword, password); }

std::uint8_t CQVLive::SetRegistrationDetails(const char* email, const char* country, std::uint8_t emailFlag) {
    ReplaceText(m_regEmail, email);
    ReplaceText(m_regCountry, country);
    m_regEmailFlag = emailFlag;
    return emailFlag;
}

// Resets the status to idle, so it has to come before the request that marks it busy.
void CQVLive::SetOperation(int operation, int returnOperation) {
    m_operation = operation;
    m_returnOperation = returnOperation;
    m_requestStatus = kQVLiveIdle;
}

bool CQVLive::Login() {
    // Set before the request goes out, so that an outcome reported during the call is not
    // overwritten afterwards.
    m_requestStatus = kQVLiveBusy;
    m_errorID = 0;
    return m_login->Login(m_loginName, m_loginPassword, nullptr, 1, nullptr, "EN", true, nullptr);
}

bool CQVLive::Register() {
    m_requestStatus = kQVLiveBusy;
    return m_login->sendRegister(m_loginName, m_loginPassword, m_regEmail, m_regCountry, m_regEmailFlag, nullptr, 1,
                                 nullptr, true);
}

// The status stays busy beyond this reply: OnLobbyServer goes on with the friends request, and
// OnFriends reports the success.
bool CQVLive::GetLobbyServer() {
    m_requestStatus = kQVLiveBusy;
    return m_login->SendGetLobbyServer();
}

bool CQVLive::GetFriends() {
    m_requestStatus = kQVLiveBusy;
    return m_userFriend->sendGetUserFriends(0, 0);
}

bool CQVLive::SetUserState(int state) {
    m_requestStatus = kQVLiveBusy;
    return m_user->sendSetUserState(state);
}

void CQVLive::RequestLobbyServer() {
    // Login is the operation to come back to, which SignOut uses to leave the lobby without ending
    // the login.
    SetOperation(kQVLiveLobbyServer, kQVLiveLogin);
    GetLobbyServer();
}

void CQVLive::SignOut(bool force) {
    // Unforced, this steps back one level. After RequestLobbyServer the first call returns to the
    // login operation and keeps the session; the second finds no return operation, cancels the
    // login and ends at kQVLiveNone. Forced, it does both at once.
    if (force || (m_returnOperation == kQVLiveNone && m_login->IsLoggedIn())) m_login->Cancel();
    if (force) m_returnOperation = kQVLiveNone;
    SetOperation(m_returnOperation, kQVLiveNone);
}

void CQVLive::Update() {
    m_login->Update();
    m_user->Update();
    m_userFriend->Update();
}

// To be asked after a failure: m_lastFuncID is also set by successful replies, so a text can come
// back when nothing went wrong. The error number goes first; a login that timed out gives the
// time-out text, not the login one. Null means there is no text for the case.
const char* CQVLive::GetErrorText() const {
    switch (m_errorID) {
    case kTimedOut:
        return "Request Time Out";
    case 16385:
        return "The different database between QVLive and Lobby Server";
    case kLostConnection:
        return "Lost the connect, please login again";
    default:
        break;
    }
    switch (m_lastFuncID) {
    case kRegister:
        return "Register Live Failed";
    case kLogin:
        return "Login Live Failed";
    case kFriends:
        return "Get User Friend Failed";
    case kUserState:
        return "Set Online State Failed";
    case kLobbyServer:
        return "Get Lobby Server Failed";
    case kLobbyServerForVersion:
        return "the game server is not the same, please update it to the last one";
    default:
        return nullptr;
    }
}

void CQVLive::OnNetworkError() {
    m_requestStatus = kQVLiveFailed;
    m_errorID = kLostConnection;
    // No single request is to blame, so no function number is kept; the error number alone selects
    // the text.
    m_lastFuncID = -1;
    QVXDebugLog("CQVLive::OnNetworkError-- m_errorID: %d\n", m_errorID);
}

void CQVLive::OnRequestTimeout(int funcID) {
    // Applies to any request, including the avatar and friend requests whose plain failure leaves
    // the status alone.
    m_requestStatus = kQVLiveFailed;
    m_errorID = kTimedOut;
    m_lastFuncID = funcID;
    QVXDebugLog("CQVLive::OnRequestTimeout-- func_id: %d, m_errorID: %d\n", funcID, m_errorID);
}

void CQVLive::OnRequestFailure(int funcID, int errorID) {
    m_lastFuncID = funcID;
    m_errorID = errorID;
    switch (funcID) {
    case kLogin:
    case kFriends:
    case kUserState:
    case kLobbyServer:
    case kLobbyServerForVersion:
        m_requestStatus = kQVLiveFailed;
        break;
    // A refused friend request clears its error again and does not disturb the status the screens
    // poll.
    case kAddFriend:
        m_errorID = 0;
        break;
    case kAvatar:
        // A failure advances the step just as a success does (1 to 2, 3 to 4), so whoever waits
        // for the step is not held up by a missing picture.
        if (m_avatarStep == 1) m_avatarStep = 2;
        m_errorID = 0;
        break;
    case kAvatarImage:
        if (m_avatarStep == 3) m_avatarStep = 4;
        m_errorID = 0;
        break;
    default:
        break;
    }
    QVXDebugLog("CQVLive::OnRequestFailure-- func_id: %d, errorid: %d\n", funcID, errorID);
}

void CQVLive::OnLoggedIn() {
    CopyCut(m_accountUser, sizeof m_accountUser, m_login->getUser());
    m_accountGameID = static_cast<std::uint32_t>(m_login->getGameID());
    m_userNumber = QVXAtoi(m_login->getUserNumber() ? m_login->getUserNumber() : "");
    // The components need the account name before the state request below is sent.
    m_userFriend->setUser(m_accountUser);
    m_user->setUser(m_accountUser);
    // Keeps the status busy; login counts as succeeded once this request is answered.
    SetUserState(kOnlineState);
}

void CQVLive::OnFriends() {
    const int count = m_userFriend->getFriendCount();
    m_friends.Reset(count);
    for (int i = 0; i < count; ++i) m_friends.Add(m_userFriend->getFriendName(i));
    m_friends.Pack();
    m_requestStatus = kQVLiveSucceeded;
}

void CQVLive::OnLobbyServer(const char* data, int length) {
    static constexpr char kScheme[] = "socket://";
    // The address is the rest of the reply, as it came.
    const int size = data && length > 0 ? static_cast<int>(strnlen(data, static_cast<std::size_t>(length))) : 0;
    // The scheme takes 9 characters, so 9 + 90 + 1 for the terminator fill the 100-byte field
    // exactly; 91 would lose the terminator.
    if (size > kLobbyAddressMax) {
        // It does not fit behind the scheme: the chain fails here.
        m_requestStatus = kQVLiveFailed;
        QVXDebugLog("CQVLive: lobby server address of %d characters refused\n", size);
        return;
    }
    std::memset(m_lobbyAddress, 0, sizeof m_lobbyAddress);
    std::memcpy(m_lobbyAddress, kScheme, sizeof kScheme - 1);
    if (size > 0) std::memcpy(m_lobbyAddress + sizeof kScheme - 1, data, static_cast<std::size_t>(size));
    GetFriends();
}

void CQVLive::OnRequestSuccess(int funcID, const char* data, int length) {
    // A keep-alive answer must not replace the function and error numbers of the request the
    // player is waiting for.
    if (funcID != kKeepAlive) {
        m_lastFuncID = funcID;
        m_errorID = 0;
    }
    switch (funcID) {
    case kRegister:
        // The new account is logged in at once with the name and password it was registered with.
        SetOperation(kQVLiveLogin, kQVLiveNone);
        Login();
        break;
    case kLogin:
        OnLoggedIn();
        break;
    case kFriends:
        OnFriends();
        break;
    case kUserState:
        m_requestStatus = kQVLiveSucceeded;
        break;
    case kAvatar:
        if (m_avatarStep == 1) m_avatarStep = 2;
        break;
    case kAvatarImage:
        if (m_avatarStep == 3) m_avatarStep = 4;
        break;
    case kLobbyServer:
    case kLobbyServerForVersion:
        OnLobbyServer(data, length);
        break;
    default:
        break;
    }
    QVXDebugLog("CQVLive::OnRequestSuccess-- func_id: %d\n", funcID);
}
