#include "support/online/FakeHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {
namespace {
constexpr int kIoTimeoutMs = 1000;
constexpr std::size_t kMaxRequest = 1 << 20;

// One connection, plain or TLS, with bounded waits.
class Link {
public:
    Link(int fd, SSL* ssl) : m_fd(fd), m_ssl(ssl) {}
    ~Link() {
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }
    bool Wait(short events) const {
        if (m_ssl && (events & POLLIN) && SSL_pending(m_ssl) > 0) return true;
        pollfd p{m_fd, events, 0};
        return ::poll(&p, 1, kIoTimeoutMs) > 0;
    }
    // > 0 bytes, 0 closed or failed.
    int Read(char* buffer, int size) {
        if (!m_ssl) {
            if (!Wait(POLLIN)) return 0;
            const ssize_t got = ::recv(m_fd, buffer, size, 0);
            return got > 0 ? static_cast<int>(got) : 0;
        }
        const int got = SSL_read(m_ssl, buffer, size);
        return got > 0 ? got : 0;
    }
    bool Write(const std::string& bytes) {
        std::size_t done = 0;
        while (done < bytes.size()) {
            int sent;
            if (m_ssl)
                sent = SSL_write(m_ssl, bytes.data() + done, static_cast<int>(bytes.size() - done));
            else
                sent = static_cast<int>(::send(m_fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL));
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }

private:
    int m_fd;
    SSL* m_ssl;
};

std::size_t ContentLength(const std::string& header) {
    std::string lower(header);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}
} // namespace

ServerStep SendBytes(const std::string& bytes) { return ServerStep{ServerStep::Send, bytes, 0}; }
ServerStep PauseFor(int milliseconds) { return ServerStep{ServerStep::Pause, {}, milliseconds}; }
ServerStep CloseNow() { return ServerStep{ServerStep::Close, {}, 0}; }
ServerStep StaySilent() { return ServerStep{ServerStep::Silent, {}, 0}; }

ServerScript ReplyWithLength(const std::string& body, const std::string& headerName) {
    return {SendBytes("HTTP/1.1 200 OK\r\n" + headerName + ": " + std::to_string(body.size()) +
                      "\r\nContent-Type: text/plain\r\n\r\n" + body)};
}

ServerScript ReplyChunked(const std::vector<std::string>& chunks) {
    std::string bytes = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    char size[16];
    for (const std::string& chunk : chunks) {
        std::snprintf(size, sizeof size, "%zx", chunk.size());
        bytes += std::string(size) + "\r\n" + chunk + "\r\n";
    }
    bytes += "0\r\n\r\n";
    return {SendBytes(bytes), CloseNow()};
}

FakeHttpServer::FakeHttpServer() { Start(); }

FakeHttpServer::FakeHttpServer(const Tls& tls) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    BIO* certBio = BIO_new_mem_buf(tls.certificatePem.data(), static_cast<int>(tls.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(tls.keyPem.data(), static_cast<int>(tls.keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool ok = cert && key && SSL_CTX_use_certificate(context, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!ok) {
        SSL_CTX_free(context);
        throw std::runtime_error("fake server: bad certificate");
    }
    m_context = context;
    Start();
}

FakeHttpServer::~FakeHttpServer() {
    Stop();
    if (m_context) SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

void FakeHttpServer::Start() {
    m_default = ReplyWithLength("");
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("fake server: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

void FakeHttpServer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_listen >= 0) ::close(m_listen);
    m_listen = -1;
}

void FakeHttpServer::Push(const ServerScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_scripts.push_back(script);
}

void FakeHttpServer::SetDefault(const ServerScript& script) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_default = script;
}

void FakeHttpServer::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<std::string> FakeHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

bool FakeHttpServer::WaitForRequests(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void FakeHttpServer::Serve() {
    while (!m_stop) {
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd >= 0) Handle(fd);
    }
}

void FakeHttpServer::Handle(int fd) {
    const int yes = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    timeval limit{0, kIoTimeoutMs * 1000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    SSL* ssl = nullptr;
    if (m_context) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            // The client refused the certificate (or went away).
            SSL_free(ssl);
            ERR_clear_error();
            ::close(fd);
            return;
        }
    }
    Link link(fd, ssl);
    std::string request;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    while (!m_stop && request.size() < kMaxRequest) {
        if (headerEnd == std::string::npos) {
            headerEnd = request.find("\r\n\r\n");
            if (headerEnd != std::string::npos) headerEnd += 4;
        }
        if (headerEnd != std::string::npos && request.size() >= headerEnd + ContentLength(request.substr(0, headerEnd)))
            break;
        const int got = link.Read(buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    ServerScript script;
    Responder responder;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        if (!m_scripts.empty()) {
            script = m_scripts.front();
            m_scripts.pop_front();
        } else if (m_responder) {
            responder = m_responder;
        } else {
            script = m_default;
        }
    }
    if (responder) script = responder(request);
    m_changed.notify_all();
    for (const ServerStep& step : script) {
        if (m_stop) return;
        switch (step.kind) {
        case ServerStep::Send:
            if (!link.Write(step.bytes)) return;
            break;
        case ServerStep::Pause:
            for (int waited = 0; waited < step.milliseconds && !m_stop; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            break;
        case ServerStep::Close:
            return;
        case ServerStep::Silent:
            // Holds the connection until the client closes it or the server stops.
            while (!m_stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    char probe[256];
                    if (::recv(fd, probe, sizeof probe, MSG_DONTWAIT) <= 0) return;
                }
            }
            return;
        }
    }
}

} // namespace testsupport
