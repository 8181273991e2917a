/*
 * Builds HTTP/1.1 requests as raw bytes and passes them to a polled socket client, which gets this
 * object as its observer. A send checks its arguments, builds the text in locals, and stores it in
 * m_request (GET) or m_sendBuffer (POST). It then sets m_sendByPost, the flag that tells
 * GetSendBuffer and GetSendLength which store to use, and restarts the socket. The reply comes in
 * through OnReceive, which keeps its own copy until the next send, Cancel or destruction. The
 * owner drives the transfer with Run.
 */
#include "Online/QVTovrinHttp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Online/QVX.h"

namespace {
// Splits "name[:port]"; the port stays as given when there is none or it is not a number.
void SplitHostPort(const std::string& field, std::string* name, std::uint16_t* port) {
    // The search runs from the right, so only the last colon can start a port.
    const std::size_t colon = field.rfind(':');
    *name = field;
    if (colon == std::string::npos) return;
    const std::string digits = field.substr(colon + 1);
    // Five digits are enough for 65535 and keep strtol far from overflow. On this return and the
    // range check below, name stays the whole field: "host:70000" keeps its colon and digits,
    // while "host:8080" gives "host" and 8080.
    if (digits.empty() || digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return;
    const long value = std::strtol(digits.c_str(), nullptr, 10);
    if (value < 1 || value > 65535) return;
    *name = field.substr(0, colon);
    *port = static_cast<std::uint16_t>(value);
}
} // namespace

bool QVTovrinCutUrl(const char* url, QVTovrinUrl* out) {
    *out = QVTovrinUrl{};
    if (!url) return false;
    const std::string text(url);
    // Fields 0 and 1: the scheme and the empty text between its two slashes.
    const std::size_t first = text.find('/');
    if (first == std::string::npos) return false;
    const std::size_t second = text.find('/', first + 1);
    if (second == std::string::npos) return false;
    const std::size_t hostEnd = text.find('/', second + 1);
    out->hostField = text.substr(second + 1, hostEnd == std::string::npos ? std::string::npos : hostEnd - second - 1);
    if (hostEnd != std::string::npos) out->path = text.substr(hostEnd);
    const std::size_t colon = text.find(':');
    // Only a colon before the first slash ends a scheme; a later one belongs to the port or path.
    // "//host/a" therefore has an empty scheme but still counts as cut.
    if (colon != std::string::npos && colon < first) {
        for (std::size_t i = 0; i < colon; ++i)
            out->scheme += (text[i] >= 'A' && text[i] <= 'Z') ? static_cast<char>(text[i] + 32) : text[i];
    }
    out->tls = out->scheme == "https";
    // The scheme's default port must be set before SplitHostPort, which overwrites it only when
    // the host field names a valid port.
    out->port = out->tls ? 443 : 80;
    SplitHostPort(out->hostField, &out->hostName, &out->port);
    return !out->hostField.empty();
}

QVTovrinHttp::QVTovrinHttp(const char* host, const char* version, const char* path)
    : m_host(QVXStrDup(host)), m_version(QVXStrDup(version)), m_path(QVXStrDup(path)) {
    std::string name;
    std::uint16_t port = 80;
    if (host) SplitHostPort(host, &name, &port);
    // This first target, with port 80 unless host names another, stays in force until Target
    // replaces it.
    m_socket = NewCIPhoneSocket(host ? name.c_str() : nullptr, port, this);
}

QVTovrinHttp::~QVTovrinHttp() {
    // The socket holds this object as its observer, so it is stopped and deleted before the
    // buffers it may ask for are freed.
    if (m_socket) m_socket->Cancel();
    delete m_socket;
    delete[] m_host;
    delete[] m_version;
    delete[] m_path;
    FreeResponse();
}

void QVTovrinHttp::FreeResponse() {
    delete[] m_response;
    m_response = nullptr;
    m_responseLength = 0;
}

// The two stores end differently: m_request is a null-terminated string measured with strlen,
// while m_sendBuffer may hold binary data and has no terminator, so its vector size counts.
const char* QVTovrinHttp::GetSendBuffer() { return m_sendByPost ? m_sendBuffer.data() : m_request; }

int QVTovrinHttp::GetSendLength() {
    return m_sendByPost ? static_cast<int>(m_sendBuffer.size()) : static_cast<int>(std::strlen(m_request));
}

void QVTovrinHttp::OnReceive(const char* data, int length) {
    FreeResponse();
    if (length < 0) length = 0;
    // The extra zeroed byte ends the reply, so GetResponse can be read as a C string. An empty
    // reply gives a non-null pointer to "", unlike the null seen before a reply arrives.
    m_response = new char[length + 1]();
    if (length) std::memcpy(m_response, data, length);
    m_responseLength = length;
}

// Changes only the reported length; the stored bytes stay as OnReceive left them.
void QVTovrinHttp::SetReceivedLength(int length) { m_responseLength = length; }

// A URL without a scheme or host field leaves the socket on its previous target.
void QVTovrinHttp::Target(const char* url) {
    QVTovrinUrl parts;
    if (QVTovrinCutUrl(url, &parts) && !parts.scheme.empty())
        m_socket->SetTarget(parts.hostName.c_str(), parts.port, parts.tls);
}

int QVTovrinHttp::BuildGet(const char* url, const char* query, bool withVersion) {
    QVXDebugLog("QVTovrinHttp::sendByGet()\n");
    if (!url || !query) {
        QVXDebugLog("QVTovrinHttp::sendByGet() invalid parameters\n");
        return kQVXErrorArgument;
    }
    QVTovrinUrl parts;
    QVTovrinCutUrl(url, &parts);
    std::string text = std::string("GET ") + url + "?" + query;
    if (withVersion) text += std::string("&v=") + (m_version ? m_version : "");
    text += " HTTP/1.1\r\nHost: " + parts.hostField + "\r\n\r\n";
    // The comparison keeps one byte for the terminator, so the longest request is 1023 bytes.
    // Nothing has been stored yet, so a refused call leaves the previous request and reply in
    // place.
    if (text.size() >= sizeof m_request) {
        QVXDebugLog("QVTovrinHttp::sendByGet() request of %d bytes does not fit\n", static_cast<int>(text.size()));
        return kQVXErrorArgument;
    }
    std::memcpy(m_request, text.c_str(), text.size() + 1);
    // The flag must be right before Start, since the socket's getters choose their buffer by it.
    // Freeing the old reply makes GetResponse return null until OnReceive runs again.
    m_sendByPost = false;
    Target(url);
    Start();
    FreeResponse();
    return 0;
}

int QVTovrinHttp::sendByGetNoVersion(const char* url, const char* query) { return BuildGet(url, query, false); }

int QVTovrinHttp::sendByGet(const char* url, const char* query) { return BuildGet(url, query, true); }

int QVTovrinHttp::sendByPost(const char* url, const char* body) {
    QVXDebugLog("QVTovrinHttp::sendByPost()\n");
    if (!url || !body) {
        QVXDebugLog("QVTovrinHttp::sendByPost() invalid parameters\n");
        return kQVXErrorArgument;
    }
    QVTovrinUrl parts;
    QVTovrinCutUrl(url, &parts);
    // The version belongs to the body, so Content-length must count it: "a=1" with version "2"
    // becomes "a=1&v=2", 7 bytes.
    const std::string content = std::string(body) + "&v=" + (m_version ? m_version : "");
    char header[1024 + 512];
    const int headerLength = std::snprintf(header, sizeof header,
                                           "POST %s HTTP/1.1\r\nHost: %s\r\nContent-type: "
                                           "application/x-www-form-urlencoded\r\nContent-length: %d\r\n\r\n",
                                           url, parts.hostField.c_str(), static_cast<int>(content.size()));
    // snprintf returns the length it needed, so a result of 1536 or more means the header was cut.
    // The body goes into a vector and has no such limit.
    if (headerLength < 0 || headerLength >= static_cast<int>(sizeof header)) return kQVXErrorArgument;
    m_sendBuffer.assign(header, header + headerLength);
    m_sendBuffer.insert(m_sendBuffer.end(), content.begin(), content.end());
    m_sendByPost = true;
    Target(url);
    Start();
    FreeResponse();
    return 0;
}

// Wraps the data in a one-part multipart form. Each delimiter line is "--" plus the boundary named
// in the header, hence six dashes in the body against four in the header, and the closing line
// adds "--" at its end. Changing the boundary means changing all three places.
int QVTovrinHttp::sendFileByPost(const char* url, const char* query, const void* data, int& length,
                                 const char* fileName) {
    if (!url || !query || (!data && length > 0) || length < 0) return kQVXErrorArgument;
    QVTovrinUrl parts;
    QVTovrinCutUrl(url, &parts);
    const std::string fullQuery = std::string(query) + "&v=" + (m_version ? m_version : "");
    std::string body = "------QV_HTTP_POST_AVI\r\nContent-Disposition: form-data; name=\"file\"; filename=\"";
    body += fileName ? fileName : "";
    body += "\"\r\nContent-Type: video/avi\r\n\r\n";
    body.append(static_cast<const char*>(data), static_cast<std::size_t>(length));
    body += "\r\n------QV_HTTP_POST_AVI--\r\n";
    // Content-length covers the multipart body only, so the body has to be complete before this
    // header is built.
    const std::string header = "POST " + std::string(url) + "?" + fullQuery + " HTTP/1.1\r\nHost: " +
                               parts.hostField +
                               "\r\nAccept: */*\r\nContent-Type: multipart/form-data; "
                               "boundary=----QV_HTTP_POST_AVI\r\nContent-length: " +
                               std::to_string(body.size()) +
                               "\r\nProxy-Connection: Keep-Alive\r\nPragma: no-cache\r\n\r\n";
    m_sendBuffer.assign(header.begin(), header.end());
    m_sendBuffer.insert(m_sendBuffer.end(), body.begin(), body.end());
    // The caller's variable now holds header plus body, so it must be set to the data's size again
    // before it is reused for another send.
    length = static_cast<int>(m_sendBuffer.size());
    m_sendByPost = true;
    Target(url);
    Start();
    FreeResponse();
    return 0;
}

// Here host only fills the Host header. Target is not called, so the connection uses whatever the
// constructor or an earlier send set.
int QVTovrinHttp::downloadFile(const char* host, const char* path, const char* cookie, const char* referer, int from,
                               int to) {
    QVXDebugLog("QVTovrinHttp::downloadFile()\n");
    if (!host || !path) return kQVXErrorArgument;
    std::string text = std::string("GET ") + path + " HTTP/1.1\r\nHost:" + host + "\r\n";
    if (referer) text += std::string("Referer:") + referer + "\r\n";
    text += "Accept:*/*\r\nUser-Agent:Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\nConnection:Keep-Alive\r\n";
    if (cookie) text += std::string("Set Cookie:0") + cookie + "\r\n";
    // A negative from asks for the whole file. 100 and 200 give "bytes=100-200", while a to that
    // is not above from leaves the range open, as in "bytes=100-".
    if (from >= 0) {
        text += "Range: bytes=" + std::to_string(from) + "-";
        if (from < to) text += std::to_string(to);
        text += "\r\n";
    }
    text += "\r\n";
    if (text.size() >= sizeof m_request) return kQVXErrorArgument;
    std::memcpy(m_request, text.c_str(), text.size() + 1);
    m_sendByPost = false;
    Start();
    FreeResponse();
    return 0;
}

void QVTovrinHttp::Run() {
    if (m_socket) m_socket->Run();
}

void QVTovrinHttp::Cancel() {
    if (m_socket) m_socket->Cancel();
    m_sendBuffer.clear();
    FreeResponse();
}

// Depends on the numeric order of the socket states: those from kQVSocketResolving through
// kQVSocketComplete count as busy, the complete state included. Without a socket, state 0 is
// tested.
bool QVTovrinHttp::IsBusy() const {
    const int state = m_socket ? m_socket->GetState() : 0;
    return state >= kQVSocketResolving && state <= kQVSocketComplete;
}

bool QVTovrinHttp::IsError() const { return m_socket && m_socket->IsError(); }

void QVTovrinHttp::Start() {
    if (m_socket) m_socket->Start();
}

int QVTovrinHttp::GetSendPercentage() const {
    if (!m_socket) return 0;
    const int percentage = m_socket->GetSendPercentage();
    // A value above 100 is reported as 0, not capped at 100.
    return percentage <= 100 ? percentage : 0;
}
