/*
 * Handles the account requests (login, registration, keep-alive, logout, lobby server, push and
 * product information) and keeps the session state they produce. Send methods check their values,
 * build a "key|value|" text and pass it to SendRequest; replies come back through ParseResponse or
 * ParseError. A good login stores the ticket, sets m_isLoggedIn and starts the keep-alive clock in
 * m_lastRequestTime, which Update then watches. The observer is told of a result after the reply's
 * values are stored, so it can read them from inside its callback.
 */
#include "Online/QVTovrinLogin.h"

#include <map>

#include "Online/QVTovrinRequest.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVX.h"

QVTovrinLogin::QVTovrinLogin() {
    LoadServerAddress();
    CreateHttp();
}

// The clock restarts at login and whenever a keep-alive or lobby server request is sent. The APNS
// and product sends below do not reset it.
bool QVTovrinLogin::NeedsKeepAlive() const { return m_isLoggedIn && QVXGetTime() - m_lastRequestTime > kQVKeepAliveMs; }

void QVTovrinLogin::Update() {
    // A keep-alive never replaces a request under way: it waits until the
    // component is idle.
    if (!IsBusy() && NeedsKeepAlive()) SendKeepAlive();
    QVTovrinWebComponent::Update();
}

// A missing user or password has its own error number, 46 or 47, so the caller can tell them
// apart; other bad values give kQVXErrorArgument. The checks must stay ahead of the appends,
// because values go in unescaped and a '|' inside one would shift the fields after it.
bool QVTovrinLogin::Login(const char* user, const char* password, const char* udid, int o, const char* d,
                          const char* l, bool qvlive, const char* sid) {
    if (!QVXHasText(user)) return RefuseRequest(kQVXReqLogin, 46);
    if (!QVXHasText(password)) return RefuseRequest(kQVXReqLogin, 47);
    if (!QVXFieldValuesOk({user, password, udid, d, l, sid})) return RefuseRequest(kQVXReqLogin, kQVXErrorArgument);
    std::string text;
    // The head is written out here instead of using RequestHead, because it carries the user and
    // password passed in.
    QVXAppendf(text, "f|%d|i|%d|u|%s|p|%s|", kQVXReqLogin, m_gameId, user, password);
    if (o > 0) QVXAppendf(text, "o|%d|", o);
    if (d) QVXAppendf(text, "d|%s|", d);
    QVXAppendf(text, "un|%d|", 1);
    QVXAppendf(text, "n|%d|", 1);
    if (l) {
        QVXAppendf(text, "l|%s|", l);
        // The language is remembered when the request is built, whether or not the login succeeds.
        m_language = l;
    }
    // A ticket from an earlier login or keep-alive is sent along; before the first one the field
    // is left out.
    if (m_ticket > 0) QVXAppendf(text, "t|%d|", m_ticket);
    if (udid) QVXAppendf(text, "udid|%s|", udid);
    QVXAppendf(text, "qvlive|%d|", qvlive ? 1 : 0);
    const char* version = QVTovrinSereverConfig::getGameVersion();
    if (QVXHasText(version)) QVXAppendf(text, "ver|%s|", version);
    if (sid) QVXAppendf(text, "sid|%s|", sid);
    return SendRequest(text, "[Login] %s\n");
}

bool QVTovrinLogin::sendRegister(const char* user, const char* password, const char* email, const char* country,
                                 std::uint8_t ef, const char* udid, std::uint8_t o, const char* d, bool qvlive) {
    // These four must have text, while udid and d may be null and are then left out of the
    // request.
    if (!QVXHasText(user) || !QVXHasText(password) || !QVXHasText(email) || !QVXHasText(country))
        return RefuseRequest(kQVXReqRegister, kQVXErrorArgument);
    // The name comes back in "^"-separated lists of other replies.
    if (!QVXFieldValuesOk({password, email, country, udid, d}) || !QVXFieldValueOk(user, true))
        return RefuseRequest(kQVXReqRegister, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|u|%s|p|%s|e|%s|c|%s|ef|%d|o|%d|", kQVXReqRegister, m_gameId, user, password, email,
               country, ef, o);
    if (d) QVXAppendf(text, "d|%s|", d);
    if (udid) QVXAppendf(text, "udid|%s|", udid);
    const char* version = QVTovrinSereverConfig::getGameVersion();
    if (QVXHasText(version)) QVXAppendf(text, "ver|%s|", version);
    QVXAppendf(text, "qvlive|%d|", qvlive ? 1 : 0);
    return SendRequest(text, "QVTovrinUser::sendRegister before String2Blob -> buffer = %s\n");
}

bool QVTovrinLogin::SendKeepAlive() {
    // Set before sending, so NeedsKeepAlive turns false at once and a failed send is not retried
    // on every Update but waits a full period.
    m_lastRequestTime = QVXGetTime();
    return SendRequest(RequestHead(kQVXReqKeepAlive), "SendKeepAlive -> buffer = %s\n");
}

bool QVTovrinLogin::Logout() {
    // Cleared without waiting for the reply, so no keep-alive follows a logout even if the request
    // fails.
    m_isLoggedIn = false;
    return SendRequest(RequestHead(kQVXReqLogout), "[Logout] before String2Blob -> buffer = %s\n");
}

bool QVTovrinLogin::SendGetLobbyServer() {
    m_lastRequestTime = QVXGetTime();
    return SendRequest(RequestHead(kQVXReqGetLobbyServer), "SendGetLobbyServer -> buffer = %s\n");
}

// Names the user explicitly instead of relying on RequestHead. A null user is sent as an empty
// field, while null ver and hu are left out.
bool QVTovrinLogin::SendGetLobbyServer(const char* user, const char* hu, const char* ver) {
    if (!QVXFieldValuesOk({user, hu, ver})) return RefuseRequest(kQVXReqGetLobbyServer, kQVXErrorArgument);
    std::string text;
    QVXAppendf(text, "f|%d|i|%d|u|%s|", kQVXReqGetLobbyServer, m_gameId, user ? user : "");
    if (ver) QVXAppendf(text, "ver|%s|", ver);
    if (hu) QVXAppendf(text, "hu|%s|", hu);
    m_lastRequestTime = QVXGetTime();
    return SendRequest(text, "SendGetLobbyServer -> buffer = %s\n");
}

bool QVTovrinLogin::SendGameInvitationGetLobbyServer(const char* cn) {
    // Checked before the head is built, since cn is also joined in unescaped. A null cn that
    // passes the check goes out as an empty field.
    if (!QVXFieldValueOk(cn)) return RefuseRequest(kQVXReqInvitationGetLobbyServer, kQVXErrorArgument);
    std::string text = RequestHead(kQVXReqInvitationGetLobbyServer);
    QVXAppendf(text, "cn|%s|", cn ? cn : "");
    m_lastRequestTime = QVXGetTime();
    return SendRequest(text, "SendGameInvitationGetLobbyServer -> buffer = %s\n");
}

bool QVTovrinLogin::SendGetAPNSInfo(int t) {
    std::string text = RequestHead(kQVXReqGetAPNSInfo);
    QVXAppendf(text, "t|%d|", t);
    return SendRequest(text, "QVTovrinLogin::SendGetAPNSInfo -> buffer = %s\n");
}

bool QVTovrinLogin::SendGetProductInfo(const char* l) {
    if (!QVXFieldValueOk(l)) return RefuseRequest(kQVXReqGetProductInfo, kQVXErrorArgument);
    std::string text = RequestHead(kQVXReqGetProductInfo);
    // With null or empty l, the request goes out without a language field.
    if (QVXHasText(l)) QVXAppendf(text, "l|%s|", l);
    return SendRequest(text, "QVTovrinLogin::SendGetProductInfo -> buffer = %s\n");
}

int QVTovrinLogin::getProductId(int i) const { return ValidIndex(i) ? m_productIds[i] : -1; }
int QVTovrinLogin::getProductValue(int i) const { return ValidIndex(i) ? m_productValues[i] : -1; }
// The pointer refers to the stored string and is good only until the next product reply refills
// the lists.
const char* QVTovrinLogin::getProductName(int i) const { return ValidIndex(i) ? m_productNames[i].c_str() : nullptr; }

// Collects the reply into a map first, so the keys may come in any order. "u" and "t" are
// required, and a reply lacking either is reported as error 40 without setting m_isLoggedIn.
void QVTovrinLogin::ParseLogin() {
    std::map<std::string, std::string> pairs;
    char* key = new char[kQVXRequestBufferSize]();
    char* value = new char[kQVXRequestBufferSize]();
    // An empty key ends the loop. A pair with an empty value is dropped, so "u||t|5|" is treated
    // as having no user at all.
    while (*NextField(key, kQVXRequestBufferSize)) {
        NextField(value, kQVXRequestBufferSize);
        if (*value) pairs.emplace(key, value); // the first pair of a key wins
    }
    // The buffers are freed here, ahead of the early returns below.
    delete[] key;
    delete[] value;
    const auto find = [&](const char* name) -> const std::string* {
        const auto it = pairs.find(name);
        return it == pairs.end() ? nullptr : &it->second;
    };
    const std::string* user = find("u");
    if (!user) {
        if (m_observer) m_observer->OnRequestFailure(kQVXReqLogin, 40);
        return;
    }
    setUser(user->c_str());
    const std::string* ticket = find("t");
    if (!ticket) {
        if (m_observer) m_observer->OnRequestFailure(kQVXReqLogin, 40);
        return;
    }
    m_ticket = QVXAtoi(ticket->c_str());
    // These fields are optional: a missing one leaves the member with its earlier value.
    if (const std::string* v = find("un")) m_userNumber = *v;
    if (const std::string* v = find("n")) m_nickName = *v;
    if (const std::string* v = find("gct")) m_gct = *v;
    if (const std::string* v = find("tk")) m_token = *v;
    // The value is multiplied by 60, so 30 becomes 1800. 60LL makes the product 64-bit, which
    // keeps a large value from overflowing before QVXClampInt brings it back to int.
    if (const std::string* v = find("tke")) m_tokenLifetime = QVXClampInt(QVXAtoi(v->c_str()) * 60LL);
    if (const std::string* v = find("sid")) m_sessionId = v->substr(0, kQVChars128);
    m_isLoggedIn = true;
    // The keep-alive period starts with the login.
    m_lastRequestTime = QVXGetTime();
    ReportSuccess(kQVXReqLogin);
}

void QVTovrinLogin::ParseAPNS() {
    const std::string_view body = Body();
    // An empty body keeps the values of the previous reply, and ParseResponse still reports
    // success.
    if (body.empty()) return;
    const QVXFields fields(body);
    m_apnsText0 = fields.Text(0, kQVChars32);
    m_apnsValue1 = fields.Int(1);
    m_apnsText2 = fields.Text(2, kQVChars32);
    m_apnsValue3 = fields.Int(3);
    m_apnsText4 = fields.Text(4, kQVChars256);
    m_apnsText5 = fields.Text(5, kQVChars256);
    m_apnsText6 = fields.Text(6, kQVChars256);
}

// Each '|' field is one product whose parts are split by '^': "12^3^Coins" gives id 12, value 3
// and name "Coins". The three lists are sized together so one index is valid in all of them. An
// empty body leaves the old products in place.
void QVTovrinLogin::ParseProducts() {
    const std::string_view body = Body();
    if (body.empty()) return;
    const QVXFields fields(body);
    m_productIds.assign(fields.size(), 0);
    m_productValues.assign(fields.size(), 0);
    m_productNames.assign(fields.size(), std::string());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // The field is cut to kQVChars512 characters before splitting, so parts beyond that point
        // are lost.
        const QVXFields parts(fields[i].substr(0, kQVChars512), '^');
        m_productIds[i] = parts.Int(0);
        m_productValues[i] = parts.Int(1);
        m_productNames[i] = parts.Text(2, kQVChars256);
    }
}

void QVTovrinLogin::ParseResponse(int code) {
    switch (code) {
    case kQVXReqLogin:
        ParseLogin();
        // ParseLogin reports its own success or failure, so leaving the switch with break would
        // notify the observer a second time.
        return;
    case kQVXReqKeepAlive: {
        char field[kQVFieldBufferSize];
        // The first field is read only to move past it; the ticket is the second, so "x|55|" sets
        // 55.
        NextField(field, sizeof field);
        m_ticket = NextFieldInt();
        break;
    }
    case kQVXReqLogout:
        m_isLoggedIn = false;
        break;
    case kQVXReqGetAPNSInfo:
        ParseAPNS();
        break;
    case kQVXReqGetProductInfo:
        ParseProducts();
        break;
    default:
        break;
    }
    ReportSuccess(code);
}

void QVTovrinLogin::ParseError(int code) {
    const int error = NextFieldInt();
    // Only a registration refused with error 48 may carry a suggested name, as in "48|u|name7|".
    // The key test comes last so that further fields are read only in that case. The name is cut
    // to kQVChars16 characters and stored before the observer hears of the failure.
    if (code == kQVXReqRegister && error == 48 && NextFieldIs("u")) {
        char field[kQVFieldBufferSize];
        m_suggestedUser = std::string(NextField(field, sizeof field)).substr(0, kQVChars16);
    }
    if (m_observer) m_observer->OnRequestFailure(code, error);
}
