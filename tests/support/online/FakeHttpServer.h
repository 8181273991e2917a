#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 (never any other address), plain or
// over TLS. Each accepted connection reads one request (header and, with a
// content length, its body), records its bytes, and plays the next script:
// bytes sent as given (so headers, lengths and chunks are whatever the test
// writes), pauses between segments, an early close, or silence until the
// client goes away. Each connection is served on a thread of its own (a
// client that keeps a connection open unused holds up no other), and takes
// the next script in the order the connections came.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

struct ServerStep {
    enum Kind { Send, Pause, Close, Silent } kind = Send;
    std::string bytes;
    int milliseconds = 0;
};
using ServerScript = std::vector<ServerStep>;

// Replies built from steps: a body with its "Content-Length" header (name as
// given), and a chunked reply ending with the server's close.
ServerScript ReplyWithLength(const std::string& body, const std::string& headerName = "Content-Length");
ServerScript ReplyChunked(const std::vector<std::string>& chunks);
ServerStep SendBytes(const std::string& bytes);
ServerStep PauseFor(int milliseconds);
ServerStep CloseNow();
ServerStep StaySilent();

class FakeHttpServer {
public:
    struct Tls {
        std::string certificatePem;
        std::string keyPem;
    };
    FakeHttpServer();
    explicit FakeHttpServer(const Tls& tls);
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    std::uint16_t port() const { return m_port; }
    // Scripts for the next connections, in order; once used up, the default.
    void Push(const ServerScript& script);
    void SetDefault(const ServerScript& script);
    // Once the pushed scripts are used up, the reply to each request is what
    // this makes of the request's bytes (instead of the default). Called on
    // a connection's thread, never on two at once.
    using Responder = std::function<ServerScript(const std::string& request)>;
    void SetResponder(Responder responder);
    // Request bytes of every connection so far.
    std::vector<std::string> Requests();
    bool WaitForRequests(std::size_t count, int timeoutMs);
    void Stop();

private:
    void Start();
    void Serve();
    void Handle(int fd, ServerScript script, const Responder& responder);

    // A connection's thread, and whether it ended.
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };

    int m_listen = -1;
    std::uint16_t m_port = 0;
    void* m_context = nullptr; // SSL_CTX
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<ServerScript> m_scripts;
    ServerScript m_default;
    Responder m_responder;
    std::mutex m_responderMutex;
    std::vector<std::string> m_requests;
    std::vector<Connection> m_connections;  // the server's thread's, then Stop's
};

} // namespace testsupport
