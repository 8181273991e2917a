/*
 * Runs the client side of a lobby session as a state machine driven by polling. A request method
 * checks the state, sends a package over m_connection and notes the awaited reply in
 * m_LobbyStatus. Repeated mpUpdate calls finish the connect, move data, apply the reply timeout
 * and pass packets to mpProcessMessages, which updates m_lobbyState and calls the observer. Calls
 * go in order: mpSendEstablishConnection, mpUpdate until message 2 arrives, a login, then the
 * other requests. m_status is -1 when a request starts, 0 on success and an error code on failure.
 */
#include "Online/QVTovrinMPLobby.h"

#include <cstring>
#include <string>

#include "Online/QVTovrinConnection.h"
#include "Online/QVTovrinDataPacket.h"
#include "Online/QVTovrinLobbyParameter.h"
#include "Online/QVTovrinPing.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVTovrinUserFriend.h"
#include "Online/QVX.h"

namespace {

// "scheme://host:port/...": the third '/'-separated field split at its first ':'.
bool SplitAddress(const char* address, std::string* host, std::string* port) {
    // Null text, or text with fewer than two slashes, returns false and leaves both outputs
    // untouched.
    if (!address) return false;
    const std::string text(address);
    std::size_t start = 0;
    for (int field = 0; field < 2; ++field) {
        const std::size_t slash = text.find('/', start);
        if (slash == std::string::npos) return false;
        start = slash + 1;
    }
    // Without a third slash the field runs to the end of the text.
    const std::size_t end = text.find('/', start);
    const std::string hostPort = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // With no colon the whole field becomes the host and the port comes back empty, which Init
    // takes as "keep the current port".
    const std::size_t colon = hostPort.find(':');
    *host = hostPort.substr(0, colon);
    port->clear();
    if (colon != std::string::npos) *port = hostPort.substr(colon + 1);
    return true;
}

// The caller owns the copy and frees it with delete[], as is done for m_serverHost.
char* CopyText(const std::string& text) { return QVXStrDup(text.c_str()); }

// Reads one or two digits and moves p past them; returns -1 without moving if the first character
// is not a digit. A third digit stays unread, so the caller's check for '.' or the end of the text
// rejects it.
int TwoDigits(const char*& p) {
    if (*p < '0' || *p > '9') return -1;
    int value = *p++ - '0';
    if (*p >= '0' && *p <= '9') value = value * 10 + (*p++ - '0');
    return value;
}

} // namespace

// Turns "a.b.c", with one or two digits per part and an optional lower-case letter at the end,
// into one number that orders versions. Null or malformed text gives -1, which Version reports as
// a bad version.
int QVTovrinLobbyVersion(const char* text) {
    if (!text) return -1;
    const std::size_t length = std::strlen(text);
    // The shortest form is "1.2.3" with 5 characters, the longest "12.34.56a" with 9.
    if (length < 5 || length > 9) return -1;
    const char* p = text;
    int parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = TwoDigits(p);
        if (parts[i] < 0) return -1;
        // Only the first two parts are followed by a dot; after the third comes the letter or the
        // end.
        if (i < 2 && *p++ != '.') return -1;
    }
    // No letter counts as 0 and 'a' as 1, so "1.2.3" sorts just before "1.2.3a".
    int letter = 0;
    if (*p >= 'a' && *p <= 'z') letter = *p++ - 'a' + 1;
    if (*p != '\0') return -1;
    // Each part gets two decimal places: "1.2.3b" gives ((1 * 100 + 2) * 100 + 3) * 100 + 2 =
    // 1020302. The largest result, 99999926 for "99.99.99z", fits an int.
    return ((parts[0] * 100 + parts[1]) * 100 + parts[2]) * 100 + letter;
}

// Packs friend names into one block, each as a two-byte length, high byte first, followed by the
// characters without a terminator. "Bob" becomes the bytes 0, 3, 'B', 'o', 'b'. Earlier content of
// block is dropped.
int QVTovrinFormFriendNames(const QVTovrinUserFriend& friends, std::string* block) {
    block->clear();
    // Only the first 30 friends are considered. A negative count skips the loop and is returned as
    // 0.
    const int count = friends.getFriendCount() < 30 ? friends.getFriendCount() : 30;
    // Walks backwards, so of the friends considered the last one comes first in the block.
    for (int i = count - 1; i >= 0; --i) {
        const char* name = friends.getFriendName(i);
        if (!name || !*name) continue;
        std::size_t n = std::strlen(name);
        // The length has to fit its two bytes, so longer names are cut to 65535 characters.
        if (n > 0xFFFF) n = 0xFFFF;
        block->push_back(static_cast<char>(n >> 8));
        block->push_back(static_cast<char>(n & 0xFF));
        block->append(name, n);
    }
    return count < 0 ? 0 : count;
}

// ---- QVTovrinMPBase -------------------------------------------------------------------------

QVTovrinMPBase::QVTovrinMPBase(QVTovrinMPBaseObserver* observer) : m_observer(observer) {}

// The base owns these four; the ones never set are null, which delete accepts.
QVTovrinMPBase::~QVTovrinMPBase() {
    delete m_roomConnection;
    delete m_currentReply;
    delete[] m_lastMessage;
    delete[] m_serverHost;
}

// Starts a room connection, unless m_lobbyState shows that one is established already; then the
// observer gets its success call at once, before this method returns.
void QVTovrinMPBase::mpSendEstablishConnection() {
    if (m_lobbyState != 0) {
        m_status = 0;
        if (m_observer) m_observer->OnMPEstablishConnection();
        return;
    }
    // An old connection object is shut down and freed first, since the pointer is about to be
    // replaced.
    if (m_roomConnection) {
        mpDisconnect();
        delete m_roomConnection;
        m_roomConnection = nullptr;
    }
    m_status = -1;
    m_roomConnection = new Connection(m_serverHost, m_serverPort);
    m_roomConnection->setUserName(m_userName);
    m_connectPhase = 1;
}

// On a live link this sends a close message and leaves m_status at -1. Otherwise there is nobody
// to tell, so it disconnects locally and reports the close straight away.
void QVTovrinMPBase::mpSendCloseConnection() {
    if (m_roomConnection && m_roomConnection->isConnected()) {
        m_status = -1;
        m_roomConnection->sendCloseConnection();
        m_roomConnection->setOpenTime(QVXGetTime());
        return;
    }
    mpDisconnect();
    m_status = 0;
    if (m_observer) m_observer->OnMPCloseConnection();
}

// Sends the login only in state 1, connected but not logged in. In any other case it reports
// success with a null reply, so observers must accept null in OnMPLobbyLogin.
void QVTovrinMPBase::mpSendLogin(const char* nickname) {
    QVXDebugLog("QVTovrinMPbyP2P::mpSendLogin(){\n");
    QVXDebugLog("QVTovrinMPbyP2P::mpLoginNickname %s", nickname ? nickname : "");
    if (m_lobbyState == 1 && m_roomConnection) {
        m_status = -1;
        m_roomConnection->sendLoginPackage(nickname);
        return;
    }
    m_status = 0;
    if (m_observer) m_observer->OnMPLobbyLogin(nullptr);
}

// Keeps an own copy of the text, replacing the previous one; null clears it.
void QVTovrinMPBase::setLastMessage(const char* text) {
    delete[] m_lastMessage;
    m_lastMessage = text ? QVXStrDup(text) : nullptr;
}

// ---- QVTovrinMPLobby --------------------------------------------------------------------------

QVTovrinMPLobby::QVTovrinMPLobby(QVTovrinMPBaseObserver* observer, const char* lobbyServerAddress)
    : QVTovrinMPBase(observer) {
    Init(lobbyServerAddress, nullptr, 0, true);
}

QVTovrinMPLobby::QVTovrinMPLobby(QVTovrinMPBaseObserver* observer, const char* lobbyServerAddress, const char* oconf,
                                 std::size_t length)
    : QVTovrinMPBase(observer) {
    Init(lobbyServerAddress, oconf, length, false);
}

// Works out the game id, server host and port from the config text and the lobby address. With
// fromFile set, the resource kQVOconfFile supplies the text in place of the oconf argument. A
// missing config is only logged, and the address alone is then used.
void QVTovrinMPLobby::Init(const char* lobbyServerAddress, const char* oconf, std::size_t length, bool fromFile) {
    m_lobbyServerAddress = lobbyServerAddress ? QVXStrDup(lobbyServerAddress) : nullptr;
    m_gameId = QVTovrinSereverConfig::getGameID();
    // Declared out here because oconf may point into it until the key loop is done.
    std::string text;
    if (fromFile) {
        if (QVTovrinReadResource(kQVOconfFile, &text)) {
            oconf = text.data();
            length = text.size();
        } else {
            oconf = nullptr;
        }
    }
    // Set only when the config names a port. Only then does the config address win over
    // lobbyServerAddress below.
    bool portGiven = false;
    if (!oconf) {
        QVXDebugLog("[QVTovrinMPBase] load config - %s not found \n", kQVOconfFile);
    } else {
        QVTovrinForEachKeyValue(oconf, length, [&](const char* key, const char* value) {
            if (std::strcmp(key, "QGI") == 0) {
                // The config's id is just a fallback: a nonzero id from getGameID stays.
                if (m_gameId == 0) m_gameId = QVXAtoi(value);
            } else if (std::strcmp(key, "TovrMPURL") == 0) {
                std::string host, port;
                // Leaves the callback for this key only; an address that cannot be split changes
                // nothing.
                if (!SplitAddress(value, &host, &port)) return;
                delete[] m_serverHost;
                m_serverHost = CopyText(host);
                if (!port.empty()) {
                    m_serverPort = QVXAtoi(port.c_str());
                    portGiven = true;
                }
            }
        });
    }
    std::string host, port;
    if (!portGiven && SplitAddress(m_lobbyServerAddress, &host, &port)) {
        delete[] m_serverHost;
        m_serverHost = CopyText(host);
        if (!port.empty()) m_serverPort = QVXAtoi(port.c_str());
    }
    m_pingTime = -1;
}

// mpDisconnect already stops and frees the ping, so the second block matters only when a ping
// exists without a connection.
QVTovrinMPLobby::~QVTovrinMPLobby() {
    delete[] m_lobbyServerAddress;
    if (m_connection) {
        mpDisconnect();
        delete m_connection;
    }
    if (m_ping) {
        m_ping->stop();
        delete m_ping;
    }
}

// Null is treated as an empty name, and the copy is limited to the size of m_userName.
void QVTovrinMPLobby::SetUserName(const char* name) { QVXStrCopyBounded(m_userName, sizeof m_userName, name ? name : ""); }

// Ends the session on a broken link. The observer is called last, so it finds the state already at
// 0 and the error in m_status.
void QVTovrinMPLobby::Fail() {
    mpDisconnect();
    m_status = kQVLobbyNetworkError;
    if (m_observer) m_observer->OnMPNetworkError(kQVLobbyNetworkError);
}

// Drops the link, the ping and the current reply and returns to state 0. The connection object
// itself stays allocated until the next mpSendEstablishConnection or the destructor. m_status,
// m_waiting and m_LobbyStatus are left alone, so callers set those themselves.
void QVTovrinMPLobby::mpDisconnect() {
    m_pingTime = -1;
    if (m_ping) {
        m_ping->stop();
        delete m_ping;
        m_ping = nullptr;
    }
    if (m_connection) m_connection->disconnect();
    delete m_currentReply;
    m_currentReply = nullptr;
    m_lobbyState = 0;
}

// Creates the connection object and puts the connect in phase 1; mpUpdate carries it on from
// there. If m_lobbyState is not 0, the existing link is kept and success is reported at once.
void QVTovrinMPLobby::mpSendEstablishConnection() {
    QVXDebugLog("QVTovrinMPLobby::mpSendEstablishConnection(){\n");
    if (m_lobbyState != 0) {
        m_status = 0;
        if (m_observer) m_observer->OnMPEstablishConnection();
        return;
    }
    if (m_connection) {
        mpDisconnect();
        delete m_connection;
        m_connection = nullptr;
    }
    m_status = -1;
    m_connection = new ConnectionLobby(m_serverHost, m_serverPort);
    m_connection->setUserName(m_userName);
    m_connectPhase = 1;
    QVXDebugLog("}\n");
}

// With a live link, closing is a request like the others: it waits for message 4 under pending
// number 16 and is subject to the reply timeout. Without a connection object it returns without
// calling the observer.
void QVTovrinMPLobby::mpSendCloseConnection() {
    QVXDebugLog("QVTovrinMPLobby::mpSendEstablishConnection(){\n");
    if (!m_connection) return;
    if (m_connection->isConnected()) {
        m_status = -1;
        m_connection->sendCloseConnection();
        m_connection->setRequestTime(QVXGetTime());
        m_waiting = true;
        m_LobbyStatus = 16;
        QVXDebugLog("}\n");
        return;
    }
    mpDisconnect();
    m_status = 0;
    if (m_observer) m_observer->OnMPCloseConnection();
}

// One polling step, to be called regularly while a session is wanted: nothing is received and no
// timeout is noticed between calls. The order is connect, send, receive, timeout, then messages.
void QVTovrinMPLobby::mpUpdate() {
    if (!m_connection || !m_connection->isConnected()) {
        // A missing link is normal only in connect phase 1 with a socket present. Anything else,
        // such as a link lost after phase 2, is a network error.
        if (!m_connection || !m_connection->getSocket() || m_connectPhase != 1) {
            Fail();
            return;
        }
        // Once connected, the reply timer starts here, because the server's message 2 has yet to
        // arrive before the session counts as established.
        if (m_connection->updateConnect()) {
            m_connection->setRequestTime(QVXGetTime());
            m_waiting = true;
            m_connectPhase = 2;
            m_connection->setConnectState(0);
            return;
        }
        // State 1 means the connect is still in progress, so try again on the next update.
        if (m_connection->getConnectState() == 1) return;
        m_connectPhase = 3;
        m_connection->setConnectState(0);
        Fail();
        return;
    }
    // Packets left by a short write or a failed poll go out as the link allows.
    if (m_connection->hasOutgoingPackets()) m_connection->sendData();
    // The link is tested again because the send just above may have lost it.
    if (!m_connection->isConnected() || m_connection->receiveDataLen() < 0) {
        Fail();
        return;
    }
    // The latest ping result is copied on every update; -1 means there is none.
    m_pingTime = m_ping ? m_ping->getResult() : -1;
    // Only requests that set m_waiting can time out, and only when more than kLobbyReplyTimeoutMs
    // has passed since the request time.
    if (m_waiting && QVXGetTime() - m_connection->getRequestTime() > kLobbyReplyTimeoutMs) {
        m_waiting = false;
        QVXDebugLog("Timeout expired! m_LobbyStatus = %d\n", m_LobbyStatus);
        // Has to be chosen before mpDisconnect, which resets m_lobbyState to 0 and would make
        // every timeout look like one before login. State 1 gives the before-login code, state 3
        // the after-login code.
        m_status = m_lobbyState < 2 ? kQVLobbyTimeoutBeforeLogin : kQVLobbyTimeoutAfterLogin;
        mpDisconnect();
        if (m_observer) m_observer->OnMPRequestFailure("Timeout", m_status);
        m_LobbyStatus = kLobbyStatusNone;
        return;
    }
    // A true result means the reply is still held and is freed here; on false, mpProcessMessages
    // has already dealt with it.
    if (mpProcessMessages()) {
        delete m_currentReply;
        m_currentReply = nullptr;
    }
}

// Reports a refused request with the reply's data as text. Needs a current reply.
void QVTovrinMPLobby::ReportFailure(int code) {
    const int length = m_currentReply->getDataLen();
    // One byte more than the data makes room for the terminator. The copy stays in m_lastMessage,
    // so the text outlives the packet.
    char* copy = new char[static_cast<std::size_t>(length) + 1];
    std::memcpy(copy, m_currentReply->getData(), static_cast<std::size_t>(length));
    copy[length] = 0;
    delete[] m_lastMessage;
    m_lastMessage = copy;
    m_status = code;
    if (m_observer) m_observer->OnMPRequestFailure(m_lastMessage, code);
}

// Reads the result code that opens most replies and returns true only for code 0. Failures are
// reported to the observer here, so callers simply stop on false. After an unreadable reply
// m_currentReply is null and must not be used.
bool QVTovrinMPLobby::Result(const char* badReplyText, bool touchPending) {
    // Cleared before the code is read, so a refusal or an unreadable reply ends the pending
    // request too. With touchPending false, the pending number and the timer carry on.
    if (touchPending) {
        m_LobbyStatus = kLobbyStatusNone;
        m_waiting = false;
    }
    int code = 0;
    if (!m_currentReply->getInt(code)) {
        QVXDebugLog(badReplyText);
        delete m_currentReply;
        m_currentReply = nullptr;
        m_status = kQVLobbyBadReply;
        if (m_observer) m_observer->OnMPNetworkError(kQVLobbyBadReply);
        return false;
    }
    if (code != 0) {
        ReportFailure(code);
        return false;
    }
    m_status = 0;
    return true;
}

// Takes one packet and acts on its type. m_lobbyState goes to 1 when the link is established, 2
// after login, 3 in a lobby and 5 once a game is launched. Packets handed to the observer are
// freed afterwards, so it must copy what it wants to keep.
bool QVTovrinMPLobby::mpProcessMessages() {
    if (!m_connection) return false;
    // Keep-alives go out only from state 2 on, and the time is noted only when sendKeepAlive
    // returns true.
    if (m_lobbyState >= 2 && m_connection->sendKeepAlive()) m_keepAliveTime = QVXGetTime();
    delete m_currentReply;
    m_currentReply = m_connection->getIncomingPacket();
    if (!m_currentReply) return false;
    char header;
    // Both values are thrown away; the type comes from GetMessageType below.
    m_currentReply->getByte(header);
    m_currentReply->getByte(header);
    const int type = m_currentReply->GetMessageType();
    QVXDebugLog("get respone Msg type: %d\n", type);
    QVTovrinMPBaseObserver* o = m_observer;
    static constexpr const char* kBad = "Msg error 2\n";
    auto list = [&](int pending, int kind) {
        // The pending number is tested first, so a reply nobody is waiting for is dropped without
        // clearing another request's wait. For example, type 97 calls list(11, 1): it answers
        // mpSendGetLobbyList and reaches the observer as kind 1.
        if (m_LobbyStatus == pending && Result(kBad) && o) o->OnMPGetLobbyList(m_currentReply, kind);
    };
    switch (type) {
    case 2:
        m_lobbyState = 1;
        m_status = 0;
        m_waiting = false;
        if (o) o->OnMPEstablishConnection();
        // mpDisconnect frees the ping, so each new session makes its own. It goes to the host in
        // the lobby address, not to m_serverHost, which the config may have changed.
        if (!m_ping) {
            std::string host, port;
            if (SplitAddress(m_lobbyServerAddress, &host, &port) && !host.empty()) {
                m_ping = new QVTovrinPing(host.c_str(), 0);
                m_ping->start();
            }
        }
        return true;
    case 4:
        if (m_LobbyStatus != 16) break;
        m_LobbyStatus = kLobbyStatusNone;
        m_waiting = false;
        // This also frees m_currentReply, so nothing is left to clean up and the case returns
        // directly.
        mpDisconnect();
        m_status = 0;
        if (o) o->OnMPCloseConnection();
        return false;
    case 6:
        if (m_LobbyStatus != 1) break;
        // Logged in as far as the client goes, before the code is read: a
        // refused login too (the server refuses what follows).
        m_lobbyState = 2;
        if (Result(kBad)) {
            if (o) o->OnMPLobbyLogin(m_currentReply);
        }
        break;
    case 10: {
        // Only an unreadable code has an effect here; a readable one is not acted on.
        int code;
        if (!m_currentReply->getInt(code)) {
            QVXDebugLog(kBad);
            delete m_currentReply;
            m_currentReply = nullptr;
            m_status = kQVLobbyBadReply;
            if (o) o->OnMPNetworkError(kQVLobbyBadReply);
        }
        break;
    }
    case 12:
        if (m_LobbyStatus != 5) break;
        // In the lobby and its master before the code is read, a refused
        // creation too; a later join clears the master flag.
        m_lobbyState = 3;
        m_master = true;
        if (Result(kBad)) {
            if (o) o->OnMPCreateLobby(m_currentReply);
        }
        break;
    case 14: list(11, 0); break;
    case 97: list(11, 1); break;
    case 129: list(11, 2); break;
    case 53: list(10, 0); break;
    case 98: list(10, 1); break;
    case 131: list(10, 2); break;
    case 55: list(12, 0); break;
    case 100: list(12, 1); break;
    case 133: list(12, 2); break;
    case 16:
        if (m_LobbyStatus == 14 && Result(kBad)) {
            // Unlike login and creation, the state changes only after the server has accepted the
            // join.
            m_lobbyState = 3;
            m_master = false;
            if (o) o->OnMPJoinLobby(m_currentReply);
        }
        break;
    case 20:
        if (m_LobbyStatus == 3 && Result(kBad)) {
            // Leaving a lobby goes back to logged in, so another lobby can be created or joined
            // without a new login.
            m_lobbyState = 2;
            if (o) o->OnMPLeaveLobby();
        }
        return true;
    case 23:
        if (m_LobbyStatus == 13 && Result(kBad) && o) o->OnMPGetLobbyInfo(m_currentReply);
        break;
    case 25:
        if (m_LobbyStatus == 6 && Result(kBad) && o) o->OnMPKickOut();
        break;
    case 34:
    case 37:
    case 40: {
        // Pairs each reply with its request: 34 with pending 8 (game parameter), 37 with 7 (user
        // parameter), 40 with 4 (player status). The observer gets the reply type, not the pending
        // number.
        const int pending = type == 34 ? 8 : (type == 37 ? 7 : 4);
        if (m_LobbyStatus == pending && Result(kBad) && o) o->OnMPRequestSuccess(type);
        break;
    }
    case 43:
        if (m_LobbyStatus == 9 && Result("Msg error\n")) {
            m_lobbyState = 5;
            if (o) o->OnMPLaunchLobbyGame(m_currentReply);
        }
        break;
    case 44:
        // Enters the same state as reply 43, but as a push: no request has to be pending and no
        // code is read.
        m_lobbyState = 5;
        if (o) o->OnMPProcessPushMessages(m_currentReply, 44);
        break;
    case 46:
        if (m_LobbyStatus == 15 && Result("Msg error\n") && o) o->OnMPRejoinLobby(m_currentReply, false);
        break;
    case 50:
        m_status = 0;
        if (o) o->OnMPProcessPushMessages(m_currentReply, 50);
        break;
    case 17: case 18: case 21: case 32: case 35: case 38: case 41: case 47: case 80:
        // These pushes go to the observer with their type and leave state, status and any pending
        // request as they are.
        if (o) o->OnMPProcessPushMessages(m_currentReply, type);
        break;
    case 57: {
        // Results count only while auto-match is on. Cancelling or asking for a ranked game turns
        // it off, so a late result is ignored.
        if (!m_autoMatch) break;
        int code = 0;
        m_currentReply->getInt(code);
        // Both 0 and kQVLobbyAutoMatchFound count as success; the observer gets the code and can
        // tell them apart.
        if (code != 0 && code != kQVLobbyAutoMatchFound) {
            ReportFailure(code);
            break;
        }
        m_lobbyState = 3;
        if (o) o->OnMPAutoMatchResult(code);
        break;
    }
    case 75:
        if (m_LobbyStatus == 17 && Result(kBad) && o) o->OnMPCancelAutoMatch();
        break;
    case 76:
        if (!m_autoMatch) break;
        m_status = 0;
        if (o) o->OnMPProcessPushMessages(m_currentReply, 76);
        break;
    case 102:
        if (m_LobbyStatus == 2 && Result(kBad) && o) o->OnMPGetPlayerCounter(m_currentReply);
        break;
    case 104:
        // No pending number is checked, but Result still clears whichever one is set, along with
        // the timer.
        if (Result("Join Predefined Room Error 2\n") && o) o->OnMPJoinPredefinedLobby(m_currentReply);
        break;
    case 106:
        if (Result("Join ranked game get error return\n") && o) o->OnMPJoinRankedGame(m_currentReply);
        break;
    case 108:
        // The result code is not read here; the observer gets the whole reply and has to look at
        // it.
        m_LobbyStatus = kLobbyStatusNone;
        if (o) o->OnMPCreateTeam(m_currentReply);
        break;
    case 110:
        m_LobbyStatus = kLobbyStatusNone;
        if (o) o->OnMPJoinTeam(m_currentReply);
        break;
    case 115:
        if (o) o->OnMPLeaveTeam(m_currentReply);
        break;
    case 111:
        if (o) o->OnMPTeamPush111(m_currentReply);
        break;
    case 116:
        if (o) o->OnMPTeamPush116(m_currentReply);
        break;
    case 117:
        if (o) o->OnMPTeamPush117(m_currentReply);
        break;
    case 119:
        if (Result("start game as team get error return\n", false)) {
            // Prepares for the join reply that can follow: case 16 accepts message 16 only while
            // 14 is pending. Result is called with false, so it does not clear the pending number
            // itself.
            m_LobbyStatus = 14;
            if (o) o->OnMPStartGameAsTeam();
        }
        break;
    case 121:
        if (Result("start game as single get error return\n", false) && o) o->OnMPStartGameAsSingle();
        break;
    case 122:
        // The same preparation as for message 119, here started by a push from the server.
        m_LobbyStatus = 14;
        if (o) o->OnMPTeamPush122(m_currentReply);
        break;
    default:
        QVXDebugLog("Received unknow message type.%d", type);
        break;
    }
    // Shared end of the cases that break. The pointer may already be null after a bad reply, which
    // delete accepts.
    delete m_currentReply;
    m_currentReply = nullptr;
    return false;
}

// ---- requests ------------------------------------------------------------------------------

bool QVTovrinMPLobby::HasConnection() {
    if (m_connection) return true;
    m_status = kQVLobbyNetworkError;
    if (m_observer) m_observer->OnMPNetworkError(kQVLobbyNetworkError);
    return false;
}

// Common start of requests that need a login. On false the observer has been told and nothing may
// be sent; on true m_status is -1 and m_connection is not null.
bool QVTovrinMPLobby::BeginRequest(const char* text) {
    QVXDebugLog(text);
    if (m_lobbyState < 2 || !m_connection) {
        m_status = kQVLobbyNotLoggedIn;
        if (m_observer) m_observer->OnMPNetworkError(kQVLobbyNotLoggedIn);
        return false;
    }
    m_status = -1;
    return true;
}

// Common end of a request, called after its package has been handed to the connection. waits
// starts the reply timer; without it the timer stays as it was.
void QVTovrinMPLobby::EndRequest(int pending, bool waits) {
    if (waits) {
        m_connection->setRequestTime(QVXGetTime());
        m_waiting = true;
    }
    // There is one slot for the awaited reply. A second request overwrites the first, whose reply
    // then fails the check in mpProcessMessages. Pending 0 leaves the slot unchanged.
    if (pending != 0) m_LobbyStatus = pending;
    QVXDebugLog("}\n");
}

// Converts the version for a request and reports malformed text itself. With emptyIsOne, null or
// empty text is sent as 1; the logins pass false, so for them it is an error. out is written only
// on success.
bool QVTovrinMPLobby::Version(const char* text, bool emptyIsOne, int* out) {
    if (emptyIsOne && (!text || !*text)) {
        *out = 1;
        return true;
    }
    const int number = QVTovrinLobbyVersion(text);
    if (number < 0) {
        m_status = kQVLobbyBadVersion;
        if (m_observer) m_observer->OnMPRequestFailure(m_lastMessage, kQVLobbyBadVersion);
        return false;
    }
    QVXDebugLog("Game client version:%s, %d\n", text, number);
    *out = number;
    return true;
}

void QVTovrinMPLobby::mpSendLobbyLogin(int gameId, const char* userName, int nameLength, int loginFlag,
                                       const char* version) {
    QVXDebugLog("QVTovrinMPLobby::mpSendLobbyLogin\n");
    if (!HasConnection()) return;
    int number;
    if (!Version(version, false, &number)) return;
    // Set only after both checks, so a login that was not sent keeps the error code in m_status.
    m_status = -1;
    m_connection->sendLobbyLoginPackage(gameId, userName, nameLength, loginFlag, number);
    EndRequest(1, true);
}

void QVTovrinMPLobby::mpSendLobbyLoginWithGameCenter(int gameId, const char* userName, int nameLength,
                                                     int loginFlag, int accountFlag, const char* firstAccount,
                                                     const char* secondAccount, const char* version) {
    QVXDebugLog("QVTovrinMPLobby::mpSendLobbyLoginWithGameCenter\n");
    if (!HasConnection()) return;
    // Version reports m_lastMessage along with the error, so the text is refreshed first: from the
    // current reply if there is one, otherwise null.
    if (QVTovrinLobbyVersion(version) < 0) {
        std::string copy;
        if (m_currentReply) copy.assign(reinterpret_cast<const char*>(m_currentReply->getData()),
                                        static_cast<std::size_t>(m_currentReply->getDataLen()));
        setLastMessage(m_currentReply ? copy.c_str() : nullptr);
    }
    int number;
    if (!Version(version, false, &number)) return;
    m_status = -1;
    m_connection->sendLobbyLoginWithGameCenterPackage(gameId, userName, nameLength, loginFlag, number, accountFlag,
                                                      firstAccount, secondAccount);
    EndRequest(1, true);
}

void QVTovrinMPLobby::mpSendCreateLobby(const char* userId, int optionA, int optionB, int maxPlayers,
                                        char* gameParam, int gameParamLength, char* userParam, int userParamLength,
                                        CLobbyParameterAndQuery* parameters, const char* version) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendCreateLobby(){\n")) return;
    int number;
    // BeginRequest has already set m_status to -1; a bad version replaces that with its own code
    // and nothing is sent.
    if (!Version(version, true, &number)) return;
    m_connection->sendCreateLobbyPackage(userId, optionA, optionB, maxPlayers, gameParam, gameParamLength, userParam,
                                         userParamLength, parameters, number);
    EndRequest(5, true);
}

void QVTovrinMPLobby::mpSendCreateLobbyWithGameCenter(const char* userId, int optionA, int optionB, int maxPlayers,
                                                      char* gameParam, int gameParamLength, char* userParam,
                                                      int userParamLength, CLobbyParameterAndQuery* parameters,
                                                      const std::list<std::string>& invited, const char* version) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendCreateLobbyWithGameCenter(){\n")) return;
    int number;
    if (!Version(version, true, &number)) return;
    m_connection->sendCreateLobbyWithGameCenterPackage(userId, optionA, optionB, maxPlayers, gameParam,
                                                       gameParamLength, userParam, userParamLength, parameters,
                                                       invited, number);
    EndRequest(5, true);
}

void QVTovrinMPLobby::mpSendGetLobbyList(int category, int firstIndex, int maximum,
                                         CLobbyParameterAndQuery* parameters, int listFlag, int kind) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendGetLobbyList(){\n")) return;
    // The package takes maximum before firstIndex, the reverse of this method's parameters.
    m_connection->sendGetLobbyListPackage(category, maximum, firstIndex, parameters, listFlag, kind);
    EndRequest(11, true);
}

void QVTovrinMPLobby::mpSendGetLobbyForName(const char* name, int kind) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendGetLobbyForName(){\n")) return;
    // Searches by a single name and waits under 10; the friend searches below use 12, so their
    // replies are not mixed up.
    m_connection->sendGetLobbyForNamePackage(name, kind);
    EndRequest(10, true);
}

void QVTovrinMPLobby::mpSendGetLobbyForName(int category, int friendsFlag, int nameCount, const char* names,
                                            int namesLength, CLobbyParameterAndQuery* parameters, int listFlag,
                                            int kind) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendGetLobbyForName(), FriendList{\n")) return;
    // Here names is an already packed block, and the count goes before friendsFlag in the package
    // call.
    m_connection->sendGetFriendLobbiesPackage(category, nameCount, friendsFlag, names, namesLength, parameters,
                                              listFlag, kind);
    EndRequest(12, true);
}

void QVTovrinMPLobby::mpSendGetLobbyForName(int category, int friendsFlag, const QVTovrinUserFriend& friends,
                                            CLobbyParameterAndQuery* parameters, int listFlag, int kind) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendGetLobbyForName(){\n")) return;
    // Holds the packed names while the package is built from its pointer and size.
    std::string block;
    const int count = QVTovrinFormFriendNames(friends, &block);
    m_connection->sendGetFriendLobbiesPackage(category, count, friendsFlag, block.data(),
                                              static_cast<int>(block.size()), parameters, listFlag, kind);
    EndRequest(12, true);
}

void QVTovrinMPLobby::mpSendJoinLobby(int lobbyId, int joinFlag, char* userParam, int userParamLength) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendJoinLobby(){\n")) return;
    m_connection->sendJoinLobbyPackage(lobbyId, joinFlag, userParam, userParamLength);
    EndRequest(14, true);
}

void QVTovrinMPLobby::mpSendLeaveLobby() {
    if (!BeginRequest("QVTovrinMPLobby::mpSendLeaveLobby(){\n")) return;
    m_connection->sendLeaveLobbyPackage();
    EndRequest(3, true);
}

void QVTovrinMPLobby::mpSendGetLobbyInfo(int lobbyId, int infoFlag) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendGetLobbyInfo(){\n")) return;
    m_connection->sendGetLobbyInfoPackage(lobbyId, infoFlag);
    EndRequest(13, true);
}

void QVTovrinMPLobby::mpSendKickOut(const char* userName) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendKickOut(){\n")) return;
    m_connection->sendKickOutPackage(userName);
    EndRequest(6, true);
}

void QVTovrinMPLobby::mpSendSetGameParameter(char* gameParam, int length, CLobbyParameterAndQuery* parameters) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendSetGameParameter(){\n")) return;
    m_connection->sendSetGameParameterPackage(gameParam, length, parameters);
    EndRequest(8, true);
}

void QVTovrinMPLobby::mpSendSetUserParameter(char* userParam, int length) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendSetUserParameter(){\n")) return;
    m_connection->sendSetUserParameterPackage(userParam, length);
    EndRequest(7, true);
}

void QVTovrinMPLobby::mpSendSetPlayerStatus(int status) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendSetPlayerStatus(){\n")) return;
    m_connection->sendSetPlayerStatusPackage(status);
    EndRequest(4, true);
}

void QVTovrinMPLobby::mpSendLaunchLobbyGame() {
    if (!BeginRequest("QVTovrinMPLobby::mpSendLaunchLobbyGame(){\n")) return;
    m_connection->sendLaunchLobbyGamePackage();
    EndRequest(9, true);
}

void QVTovrinMPLobby::mpSendRejoinLobby(int lobbyId) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendRejoinLobby(){\n")) return;
    m_connection->sendRejoinLobbyPackage(lobbyId);
    EndRequest(15, true);
}

void QVTovrinMPLobby::mpSendAutoMatchRequest(char* gameParam, int gameParamLength, char* userParam,
                                             int userParamLength, int first, int second, int third) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendAutoMatchRequest(){\n")) return;
    // Switched on before sending because messages 57 and 76 are ignored without it.
    m_autoMatch = true;
    m_connection->sendAutoMatchRequestPackage(gameParam, gameParamLength, userParam, userParamLength, first, second,
                                              third);
    // No pending number and no timer: a match may take any length of time, and m_autoMatch alone
    // decides whether its result is accepted.
    EndRequest(0, false);
}

void QVTovrinMPLobby::mpSendCancelAutoMatchRequest() {
    if (!BeginRequest("QVTovrinMPLobby::mpSendCancelAutoMatchRequest(){\n")) return;
    // Both changes take effect at once, without waiting for reply 75: the client is back at logged
    // in, and a match result still on its way is dropped.
    m_autoMatch = false;
    m_lobbyState = 2;
    m_connection->sendCancelAutoMatchRequestPackage();
    EndRequest(17, true);
}

void QVTovrinMPLobby::mpSendGetPlayerCounter() {
    if (!BeginRequest("QVTovrinMPLobby::mpSendGetPlayerCounter(){\n")) return;
    m_connection->sendGetPlayerCounterPackage();
    EndRequest(2, true);
}

void QVTovrinMPLobby::mpSendJoinPredefinedLobby(char* gameParam, int gameParamLength, char* second, int secondLength,
                                                int maxPlayers, const std::map<int, std::string>& parameters) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendJoinPredefinedLobby(){\n")) return;
    // The same entries go out in two sets: one built with an explicit middle argument of 2, the
    // other with the setParameter form that takes only key and text. An empty map sends two empty
    // sets.
    CLobbyParameterAndQuery typedTwo;
    CLobbyParameterAndQuery configured;
    for (const auto& [key, text] : parameters) {
        typedTwo.setParameter(key, 2, text.c_str());
        configured.setParameter(key, text.c_str());
    }
    m_connection->sendJoinPredefinedLobbyPackage(gameParam, gameParamLength, second, secondLength, maxPlayers,
                                                 &typedTwo, &configured);
    EndRequest(14, true);
}

void QVTovrinMPLobby::mpSendJoinRankedGameRequest(char* gameParam, int gameParamLength, char* userParam,
                                                  int userParamLength, int mode) {
    // BeginRequest overwrites m_status with -1. The old value is put back when the mode is
    // refused, since nothing was sent and no reply will come.
    const int before = m_status;
    if (!BeginRequest("QVTovrinMPLobby::mpSendJoinRankedGameRequest(){\n")) return;
    if (mode > 3) {
        m_status = before;
        if (m_observer) m_observer->OnMPRequestFailure("randed mode param only 0 - 4", kQVLobbyBadRankedMode);
        return;
    }
    // Later auto-match messages are ignored from here on; the answer to this request is message
    // 106.
    m_autoMatch = false;
    m_connection->sendJoinRankedGameRequestPackage(gameParam, gameParamLength, userParam, userParamLength, mode);
    EndRequest(0, false);
}

void QVTovrinMPLobby::mpSendCreateTeam(int teamValue, const char* version, char* teamData, int teamDataLength,
                                       char* userParam, int userParamLength) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendCreateTeam {\n")) return;
    int number;
    if (!Version(version, true, &number)) return;
    m_connection->sendCreateTeamPackage(teamData, teamDataLength, userParam, userParamLength, teamValue, number);
    // Does not start the reply timer, so this request alone cannot cause a timeout that would drop
    // the session. Reply 108 clears the pending number.
    EndRequest(2, false);
}

void QVTovrinMPLobby::mpSendJoinTeam(const char* teamName, char* joinData, int joinDataLength) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendJoinTeam {\n")) return;
    // Checked after BeginRequest, so a missing login is reported first. Only null is refused; an
    // empty name is sent.
    if (!teamName) {
        m_status = kQVLobbyNoTeamName;
        if (m_observer) m_observer->OnMPRequestFailure("Join team name can't empty!", kQVLobbyNoTeamName);
        return;
    }
    m_connection->sendJoinTeamPackage(joinData, joinDataLength, teamName);
    EndRequest(2, false);
}

void QVTovrinMPLobby::mpSendLeaveTeam() {
    if (!BeginRequest("QVTovrinMPLobby::mpSendLeaveTeam {\n")) return;
    m_connection->sendLeaveTeamPackage();
    EndRequest(2, false);
}

void QVTovrinMPLobby::mpSendStartGameAsTeamPackage(char* first, int firstLength, CLobbyParameterAndQuery* parameters,
                                                   int startValue, char* second, int secondLength, bool repeat) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendStartGameAsTeamPackage {\n")) return;
    // The package wants both data blocks first, then startValue and the parameters, so the
    // arguments change places here. An accepted reply, 119, then makes 14 the pending number for a
    // join.
    m_connection->sendStartGameAsTeamPackage(first, firstLength, second, secondLength, startValue, parameters,
                                             repeat);
    EndRequest(2, false);
}

void QVTovrinMPLobby::mpSendStartGameAsSinglePackage(char* first, int firstLength,
                                                     CLobbyParameterAndQuery* parameters, int startValue,
                                                     char* second, int secondLength, bool repeat) {
    if (!BeginRequest("QVTovrinMPLobby::mpSendStartGameAsTeamPackage {\n")) return;
    // Uses the same argument order as the team variant. Its reply, 121, leaves the pending number
    // as it is.
    m_connection->sendStartGameAsSinglePackage(first, firstLength, second, secondLength, startValue, parameters,
                                               repeat);
    EndRequest(2, false);
}
