/*
 * Plays scripted replies to HTTP clients over loopback, plain or through TLS. Start binds a port
 * and launches Serve, which accepts connections, picks a reply for each and hands it to Handle on
 * a thread of its own. Handle reads one request through a Link, records it, then carries out the
 * script's steps until one fails or the script ends, and closes the connection. m_mutex guards the
 * scripts, the responder and the recorded requests that tests and connection threads share. The
 * waits look at m_stop at short intervals, which is what lets Stop join the threads.
 */
#include "support/online/FakeHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace testsupport {
namespace {
// How long a connection waits for the client's next step (a message of its
// TLS handshake, the request's next bytes, room to write the reply), in real
// time. A client in a loaded test process (a report's thread under the
// sanitizers) can take seconds between the messages of its handshake; a
// client that went away is seen at once, and the server's stop within a
// slice.
constexpr int kIoTimeoutMs = 30000;
// The longest one poll lasts before the stop flag is looked at again.
constexpr int kSliceMs = 20;
// Reading ends once a request has reached this size, and what has arrived is treated as the
// request.
constexpr std::size_t kMaxRequest = 1 << 20;

// One connection on a non-blocking socket, plain or TLS, with bounded waits.
class Link {
public:
    // Takes over both `fd` and `ssl`, which the destructor releases. `stop` is kept by reference
    // and must outlive the link.
    Link(int fd, SSL* ssl, const std::atomic<bool>& stop) : m_fd(fd), m_ssl(ssl), m_stop(stop) {}
    ~Link() {
        if (m_ssl) {
            // SSL_shutdown may not be called before the handshake is complete. One call sends the
            // closing alert without waiting for the client's answer.
            if (SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;

    // True once the socket is ready for `events`; false when the client
    // stayed silent for kIoTimeoutMs or the server stops.
    bool Wait(short events) const {
        // The deadline starts afresh with each call, so it limits one silence and not the whole
        // exchange.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kIoTimeoutMs);
        while (!m_stop && std::chrono::steady_clock::now() < end) {
            pollfd p{m_fd, events, 0};
            const int ready = ::poll(&p, 1, kSliceMs);
            // A hangup or socket error also counts as ready; the read or write that follows then
            // reports it.
            if (ready > 0) return true;
            if (ready < 0 && errno != EINTR) return false;
        }
        return false;
    }
    // The server's side of the TLS handshake (nothing for a plain link).
    bool Handshake() { return !m_ssl || Tls([&] { return SSL_accept(m_ssl); }) > 0; }
    // > 0 bytes, 0 closed or failed.
    int Read(char* buffer, int size) {
        // A timeout, the server's stop, a closed connection and an error all give 0, so the caller
        // cannot tell them apart.
        if (m_ssl) return Tls([&] { return SSL_read(m_ssl, buffer, size); });
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, static_cast<std::size_t>(size), 0);
            if (got > 0) return static_cast<int>(got);
            if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) || !Wait(POLLIN)) return 0;
        }
    }
    bool Write(const std::string& bytes) {
        std::size_t done = 0;
        // A send may take only part of the bytes: if 6000 of 10000 go out, the next round starts
        // at 6000 with 4000 left. An empty string succeeds without any call.
        while (done < bytes.size()) {
            const char* from = bytes.data() + done;
            const std::size_t left = bytes.size() - done;
            int sent;
            if (m_ssl) {
                sent = Tls([&] { return SSL_write(m_ssl, from, static_cast<int>(left)); });
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise
                // SIGPIPE could end the whole test process.
                const ssize_t n = ::send(m_fd, from, left, MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                    if (!Wait(POLLOUT)) return false;
                    continue;
                }
                sent = static_cast<int>(n);
            }
            if (sent <= 0) return false;
            done += static_cast<std::size_t>(sent);
        }
        return true;
    }

private:
    // One TLS call, called again (with the same arguments, as TLS asks)
    // once the socket is ready for what it wants: its result, > 0 done.
    template <typename Call>
    int Tls(Call call) {
        for (;;) {
            const int result = call();
            if (result > 0) return result;
            // Must directly follow the call on the same thread, since it looks at that thread's
            // error queue as well as at the result.
            const int error = SSL_get_error(m_ssl, result);
            // Either direction can come up in any of the calls: a TLS write may first need to
            // read, and a read to write.
            if (error == SSL_ERROR_WANT_READ) {
                if (!Wait(POLLIN)) return 0;
            } else if (error == SSL_ERROR_WANT_WRITE) {
                if (!Wait(POLLOUT)) return 0;
            } else {
                // Errors left in the thread's queue would distort a later SSL_get_error.
                ERR_clear_error();
                return 0;
            }
        }
    }

    int m_fd;
    SSL* m_ssl;
    const std::atomic<bool>& m_stop;
};

// Gives 0 when the header is absent or holds no number.
std::size_t ContentLength(const std::string& header) {
    std::string lower(header);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The leading line break ties the match to the start of a line, so "X-Content-Length:" is not
    // taken. The 17 added below is the length of this search text, and strtoul skips the space
    // before the number.
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    return static_cast<std::size_t>(std::strtoul(lower.c_str() + at + 17, nullptr, 10));
}
} // namespace

ServerStep SendBytes(const std::string& bytes) { return ServerStep{ServerStep::Send, bytes, 0}; }
ServerStep PauseFor(int milliseconds) { return ServerStep{ServerStep::Pause, {}, milliseconds}; }
ServerStep CloseNow() { return ServerStep{ServerStep::Close, {}, 0}; }
ServerStep StaySilent() { return ServerStep{ServerStep::Silent, {}, 0}; }

// `headerName` lets a test choose how the length header is spelled. No close step is needed for
// the connection to end, as Handle closes it after the last step.
ServerScript ReplyWithLength(const std::string& body, const std::string& headerName) {
    return {SendBytes("HTTP/1.1 200 OK\r\n" + headerName + ": " + std::to_string(body.size()) +
                      "\r\nContent-Type: text/plain\r\n\r\n" + body)};
}

// Chunk sizes are written in hexadecimal, so 26 bytes are announced as "1a". An empty string in
// `chunks` would produce the same bytes as the end marker and finish the body early.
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
    // The memory BIOs read straight from the strings in `tls` without copying them, so they are
    // freed before this constructor returns.
    BIO* certBio = BIO_new_mem_buf(tls.certificatePem.data(), static_cast<int>(tls.certificatePem.size()));
    BIO* keyBio = BIO_new_mem_buf(tls.keyPem.data(), static_cast<int>(tls.keyPem.size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    const bool ok = cert && key && SSL_CTX_use_certificate(context, cert) == 1 &&
                    SSL_CTX_use_PrivateKey(context, key) == 1;
    // The context holds its own references to the certificate and key, so these are dropped on
    // success and failure alike. The free functions accept null.
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
    if (!ok) {
        // A constructor that throws gets no destructor call, so the context must be freed here.
        SSL_CTX_free(context);
        throw std::runtime_error("fake server: bad certificate");
    }
    // Set before Start, because the connection threads read it to decide between plain and TLS.
    m_context = context;
    Start();
}

FakeHttpServer::~FakeHttpServer() {
    Stop();
    if (m_context) SSL_CTX_free(static_cast<SSL_CTX*>(m_context));
}

void FakeHttpServer::Start() {
    // Needs no lock, as the serving thread does not exist yet.
    m_default = ReplyWithLength("");
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    const int yes = 1;
    setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // The port in `address` is 0, so the system picks a free one, which getsockname then reads
    // back.
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0 ||
        getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("fake server: cannot listen on loopback");
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { Serve(); });
}

// The serving thread is joined first because it adds to and erases from m_connections; after that
// the list can be walked without a lock. A second call finds nothing left to do.
void FakeHttpServer::Stop() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    for (Connection& connection : m_connections) connection.thread.join();
    m_connections.clear();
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

// The responder is asked only for connections that arrive while no pushed script is waiting; the
// default reply is then not used.
void FakeHttpServer::SetResponder(Responder responder) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_responder = std::move(responder);
}

std::vector<std::string> FakeHttpServer::Requests() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

// `count` is the total since the server started, not the number of new requests. Returns at once
// if that many are already recorded, and false if the time runs out.
bool FakeHttpServer::WaitForRequests(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void FakeHttpServer::Serve() {
    while (!m_stop) {
        // The connections that ended are let go.
        for (auto it = m_connections.begin(); it != m_connections.end();) {
            // The thread sets this flag as its last act, so the join below hardly waits.
            if (!*it->done) {
                ++it;
                continue;
            }
            it->thread.join();
            it = m_connections.erase(it);
        }
        pollfd p{m_listen, POLLIN, 0};
        if (::poll(&p, 1, 20) <= 0) continue;
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0) continue;
        // Each connection takes its reply in the order the connections came.
        ServerScript script;
        // A copy, so the lock is not held while it runs and a later SetResponder does not affect
        // this connection.
        Responder responder;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_scripts.empty()) {
                script = m_scripts.front();
                m_scripts.pop_front();
            } else if (m_responder) {
                responder = m_responder;
            } else {
                script = m_default;
            }
        }
        // Shared between the thread and its list entry, so the flag stays valid for both when
        // entries move within the list.
        auto done = std::make_shared<std::atomic<bool>>(false);
        m_connections.push_back({std::thread([this, fd, script = std::move(script), responder = std::move(responder),
                                              done]() mutable {
                                     Handle(fd, std::move(script), responder);
                                     *done = true;
                                 }),
                                 done});
    }
}

void FakeHttpServer::Handle(int fd, ServerScript script, const Responder& responder) {
    const int yes = 1;
    // Small sends go out at once instead of being held back to be merged, which keeps the pauses
    // between a script's steps visible to the client.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    // Link relies on calls that return instead of blocking; a blocking one would ignore both its
    // timeout and the stop flag.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
    SSL* ssl = nullptr;
    if (m_context) {
        ssl = SSL_new(static_cast<SSL_CTX*>(m_context));
        SSL_set_fd(ssl, fd);
    }
    // From here on every return closes the socket through the link's destructor.
    Link link(fd, ssl, m_stop);
    // The client refused the certificate (or went away).
    if (!link.Handshake()) return;
    std::string request;
    char buffer[4096];
    std::size_t headerEnd = std::string::npos;
    while (!m_stop && request.size() < kMaxRequest) {
        if (headerEnd == std::string::npos) {
            headerEnd = request.find("\r\n\r\n");
            if (headerEnd != std::string::npos) headerEnd += 4;
        }
        // Checked before reading, so a complete request does not wait for more bytes. For "POST /
        // HTTP/1.1", "Content-Length: 5" and the body "hello", headerEnd is 38 and the request is
        // complete at 43 bytes.
        if (headerEnd != std::string::npos && request.size() >= headerEnd + ContentLength(request.substr(0, headerEnd)))
            break;
        // Bytes that do not start with a method's name (a TLS client's hello
        // to a plain server) are no HTTP request: taken as they came.
        if (!request.empty() && !std::isupper(static_cast<unsigned char>(request[0]))) break;
        const int got = link.Read(buffer, sizeof buffer);
        // A client that closes early or stays silent still has its partial, perhaps empty, request
        // recorded and answered.
        if (got <= 0) break;
        request.append(buffer, static_cast<std::size_t>(got));
    }
    {
        // Released before the responder runs, so a responder may itself call Requests or Push; the
        // current request is already in the list.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
    }
    if (responder) {
        // A test's responder never runs on two connections at once.
        std::lock_guard<std::mutex> lock(m_responderMutex);
        script = responder(request);
    }
    m_changed.notify_all();
    for (const ServerStep& step : script) {
        if (m_stop) return;
        switch (step.kind) {
        case ServerStep::Send:
            if (!link.Write(step.bytes)) return;
            break;
        case ServerStep::Pause:
            // Sleeps in steps of 5 ms to notice a stop, so a pause of 12 ms becomes three steps,
            // 15 ms.
            for (int waited = 0; waited < step.milliseconds && !m_stop; waited += 5)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            break;
        case ServerStep::Close:
            return;
        case ServerStep::Silent:
            // Holds the connection until the client closes it or the server stops.
            while (!m_stop) {
                pollfd p{fd, POLLIN, 0};
                // Bytes that still arrive are read and dropped, undecoded on a TLS link. A result
                // of 0 or less is taken as the client having gone.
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
