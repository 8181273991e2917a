/*
 * Sends requests of fields separated by '|' to a web service and reports the outcome to an
 * observer. The service address has to be loaded before CreateHttp, which takes host, version and
 * path from it, and a send without a client is refused. A successful send only starts the
 * exchange: Update must then be called repeatedly to run the client, apply the GET time limit and
 * hand a finished reply to the parser. The parsing methods share one cursor into the reply, so
 * they have to be called in the order of its fields.
 */
#include "Online/QVTovrinComponent.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "Online/QVTovrinHttp.h"
#include "Online/QVTovrinSereverConfig.h"
#include "Online/QVX.h"

QVTovrinComponent::~QVTovrinComponent() { delete[] m_user; }

void QVTovrinComponent::setUser(const char* user) {
    delete[] m_user;
    m_user = QVXStrDup(user);
}

QVTovrinWebComponent::~QVTovrinWebComponent() {
    m_cursor = nullptr;
    m_length = 0;
    delete[] m_host;
    delete[] m_path;
    delete[] m_version;
    delete[] m_url;
    delete m_http;
    m_sendTime = 0;
    m_requestCode = -1;
}

void QVTovrinWebComponent::CreateHttp() {
    delete m_http;
    m_http = new QVTovrinHttp(m_host, m_version, m_path);
}

void QVTovrinWebComponent::SetServiceUrl(const char* url) {
    delete[] m_url;
    delete[] m_host;
    delete[] m_path;
    // Cleared before the early return, so an empty URL leaves no freed pointers for the destructor
    // to delete again. A URL that cannot be cut keeps m_url but leaves host and path null.
    m_url = m_host = m_path = nullptr;
    if (!url || !*url) return;
    char bounded[kQVFieldBufferSize];
    QVXStrCopyBounded(bounded, sizeof bounded, url);
    m_url = QVXStrDup(bounded);
    QVTovrinUrl parts;
    if (QVTovrinCutUrl(bounded, &parts)) {
        m_host = QVXStrDup(parts.hostField.c_str());
        m_path = QVXStrDup(parts.path.c_str());
    }
}

int QVTovrinWebComponent::LoadServerAddress() {
    SetServiceUrl(QVTovrinSereverConfig::getConfigValue("TovrinURL"));
    delete[] m_version;
    char version[kQVFieldBufferSize];
    QVXStrCopyBounded(version, sizeof version, QVTovrinSereverConfig::getConfigValue("TVPHPVerNo"));
    m_version = QVXStrDup(version);
    m_gameId = QVTovrinSereverConfig::getGameID();
    return 1;
}

const char* QVTovrinWebComponent::GetServerHost() const { return m_host ? m_host : ""; }

// Puts both reply kinds into one number range: "f" with 12 stays 12, "g" with 12 becomes 512. Any
// other letter gives -1.
int QVTovrinWebComponent::MapReplyCode(const char* letter, int code) {
    if (!letter) return -1;
    if (std::strcmp(letter, "f") == 0) return code;
    if (std::strcmp(letter, "g") == 0) return code + 500;
    return -1;
}

// The text is not copied, so it must outlive the parsing. A negative length counts as an empty
// reply.
void QVTovrinWebComponent::SetResponse(const char* data, int length) {
    m_cursor = data;
    m_length = length;
    m_replyEnd = data ? data + (length > 0 ? length : 0) : nullptr;
}

int QVTovrinWebComponent::RestLength() const {
    if (!m_cursor || !m_replyEnd) return 0;
    return static_cast<int>(m_replyEnd - m_cursor);
}

// Copies the text up to the next '|' and moves the cursor behind it: "f|12|r" gives "f" and leaves
// "12|r". A field too long for `out` is cut, but the cursor still skips all of it, so later fields
// stay aligned. An empty field and the end of the reply both give "".
char* QVTovrinWebComponent::NextField(char* out, int outSize) {
    if (!out || outSize <= 0) return out;
    out[0] = '\0';
    if (!m_cursor || !m_replyEnd || m_cursor >= m_replyEnd) return out;
    const char* end = m_cursor;
    while (end < m_replyEnd && *end != '|') ++end;
    const int len = static_cast<int>(end - m_cursor) < outSize - 1 ? static_cast<int>(end - m_cursor) : outSize - 1;
    std::memcpy(out, m_cursor, len);
    out[len] = '\0';
    m_cursor = end < m_replyEnd ? end + 1 : end;
    return out;
}

int QVTovrinWebComponent::NextFieldInt() {
    char field[kQVFieldBufferSize];
    return QVXAtoi(NextField(field, sizeof field));
}

// The field is consumed even when it differs; only a null keyword leaves the cursor in place.
bool QVTovrinWebComponent::NextFieldIs(const char* keyword) {
    char field[kQVFieldBufferSize];
    return keyword && std::strcmp(NextField(field, sizeof field), keyword) == 0;
}

bool QVTovrinWebComponent::NextFieldEquals(int value) { return NextFieldInt() == value; }

void QVTovrinWebComponent::Refuse(const char* text) {
    char code[32];
    QVXGetToken(text, code, 1, '|', sizeof code);
    QVXDebugLog("QVTovrinWebComponent: request refused, it does not fit\n");
    if (m_observer) m_observer->OnRequestFailure(QVXAtoi(code), kQVXErrorArgument);
}

int QVTovrinWebComponent::SendByGet(const char* text) {
    if (!text || !m_http) {
        Refuse(text);
        return kQVXErrorArgument;
    }
    char* packed = String2Blob(text);
    char* query = new char[kQVXRequestBufferSize]();
    const int written = std::snprintf(query, kQVXRequestBufferSize, "b=%s", packed);
    delete[] packed;
    // snprintf returns the length it needed, so a value at or above the buffer size means the
    // query was cut. It is refused rather than sent incomplete.
    if (written < 0 || written >= kQVXRequestBufferSize) {
        delete[] query;
        m_busy = false;
        Refuse(text);
        return kQVXErrorArgument;
    }
    char code[32];
    QVXGetToken(text, code, 1, '|', sizeof code);
    // Kept so that Update can name the request when its time runs out.
    m_requestCode = QVXAtoi(code);
    m_sendTime = QVXGetTime();
    m_post = false;
    // The packed query is the request text in another form: its length only.
    QVXDebugLog("SendByGet query of %d bytes\n", written);
    const int result = m_http->sendByGet(m_url, query);
    delete[] query;
    if (result != 0) {
        m_busy = false;
        Refuse(text);
        return kQVXErrorArgument;
    }
    m_busy = true;
    return 1;
}

int QVTovrinWebComponent::SendByPost(const char* text) {
    if (!text || !m_http) {
        Refuse(text);
        return kQVXErrorArgument;
    }
    char* packed = String2Blob(text);
    const std::string body = std::string("b=") + packed;
    delete[] packed;
    QVXDebugLog("SendByPost buffer length %d\n", static_cast<int>(body.size()));
    // The send time and the request code stay as they were: a POST has no time limit.
    m_post = true;
    if (m_http->sendByPost(m_url, body.c_str()) != 0) {
        m_busy = false;
        Refuse(text);
        return kQVXErrorArgument;
    }
    m_busy = true;
    return 1;
}

void QVTovrinWebComponent::Cancel() {
    m_busy = false;
    QVXDebugLog("QVTovrinWebComponent::Cancel()!!\n");
    m_cursor = nullptr;
    m_replyEnd = nullptr;
    m_length = 0;
    if (m_http) m_http->Cancel();
    m_sendTime = 0;
    m_requestCode = -1;
}

void QVTovrinWebComponent::OnExchangeFailed(bool timedOut, int code) {
    if (!m_observer) return;
    if (timedOut)
        m_observer->OnRequestTimeout(code);
    else
        m_observer->OnNetworkError();
}

void QVTovrinWebComponent::Update() {
    if (!m_busy || !m_http) return;
    m_http->Run();
    if (m_http->IsBusy()) {
        // A POST waits for its reply without a limit, until it is cancelled.
        if (m_post || QVXGetTime() - m_sendTime <= kQVRequestTimeoutMs) return;
        // Saved first because Cancel resets it to -1. Cancel runs before the callback, so a
        // request the observer starts there is not cancelled.
        const int code = m_requestCode;
        Cancel();
        OnExchangeFailed(true, code);
        return;
    }
    // Cleared before the reply is processed, so that a request started inside a callback keeps its
    // own busy flag.
    m_busy = false;
    if (m_http->IsError()) {
        const int code = m_requestCode;
        Cancel();
        OnExchangeFailed(false, code);
        return;
    }
    ProcessResponse();
}

// Expects kind, code, "r", status and data. "g|12|r|e|5" reports failure 5 for code 512. Returns 0
// only for an empty reply; a malformed one gives a network error and 1.
int QVTovrinWebComponent::ProcessResponse() {
    const char* data = m_http ? m_http->GetResponse() : nullptr;
    const int length = m_http ? m_http->GetResponseLength() : 0;
    if (!data || length <= 0) {
        if (m_observer) m_observer->OnNetworkError();
        return 0;
    }
    // The reply is kept here: an observer may start the next request from
    // inside its callback, which frees the HTTP client's copy.
    m_reply.assign(data, static_cast<std::size_t>(length));
    m_cursor = m_reply.c_str();
    m_length = length;
    m_replyEnd = m_reply.c_str() + m_reply.size();
    char* field = new char[kQVXRequestBufferSize]();
    NextField(field, kQVXRequestBufferSize);
    int code;
    if (std::strcmp(field, "f") == 0) {
        code = NextFieldInt();
    } else if (std::strcmp(field, "g") == 0) {
        // The long long sum cannot overflow when the code is close to the int limit.
        code = QVXClampInt(NextFieldInt() + 500LL);
    } else {
        delete[] field;
        if (m_observer) m_observer->OnNetworkError();
        return 1;
    }
    if (!NextFieldIs("r")) {
        delete[] field;
        if (m_observer) m_observer->OnNetworkError();
        return 1;
    }
    NextField(field, kQVFieldBufferSize);
    if (std::strcmp(field, "s") == 0)
        ParseResponse(code);
    else if (std::strcmp(field, "e") == 0)
        ParseError(code);
    delete[] field;
    return 1;
}

void QVTovrinWebComponent::ParseResponse(int code) { ReportSuccess(code); }

// Passes on everything after the status field unsplit: for "f|12|r|s|a|b" the observer gets "a|b"
// and length 3.
void QVTovrinWebComponent::ReportSuccess(int code) {
    if (m_observer) m_observer->OnRequestSuccess(code, m_cursor ? m_cursor : "", RestLength());
}

bool QVTovrinWebComponent::RefuseRequest(int code, int error) {
    if (m_observer) m_observer->OnRequestFailure(code, error);
    return false;
}

// Code 12, game 3 and user "bob" give "f|12|i|3|u|bob|"; `open` leaves off the last '|'. A null
// user becomes an empty field.
std::string QVTovrinWebComponent::RequestHead(int code, bool open) const {
    std::string text = "f|" + std::to_string(code) + "|i|" + std::to_string(m_gameId) + "|u|" + (m_user ? m_user : "");
    if (!open) text += '|';
    return text;
}

// False means Refuse has already run, so the caller need not report the failure again. `bounded`
// limits the unpacked text; SendByGet checks the packed query separately.
bool QVTovrinWebComponent::SendRequest(const std::string& text, const char* logFormat, bool post, bool bounded) {
    if (bounded && text.size() >= static_cast<std::size_t>(kQVXRequestBufferSize)) {
        Refuse(text.c_str());
        return false;
    }
    if (logFormat) QVXLogRequestText(logFormat, text.c_str());
    return (post ? SendByPost(text.c_str()) : SendByGet(text.c_str())) == 1;
}

void QVTovrinWebComponent::ParseError(int code) {
    const int error = NextFieldInt();
    if (m_observer) m_observer->OnRequestFailure(code, error);
}
