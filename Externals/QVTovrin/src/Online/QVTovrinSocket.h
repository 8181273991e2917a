#pragma once
// The transport of the online services client: a polled state machine that
// carries one HTTP exchange (resolve, connect, optionally TLS, send, receive
// and unframe the reply) without blocking, and the BSD-socket wrapper it
// runs on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <sys/select.h>

// What the exchange asks of its owner.
class QVTovrinSocketObserver {
public:
    virtual const char* GetSendBuffer() = 0;
    virtual int GetSendLength() = 0;
    // The complete reply body, delivered once.
    virtual void OnReceive(const char* data, int length) = 0;
    // Body bytes received so far; 0 after a receive error.
    virtual void SetReceivedLength(int length) = 0;

protected:
    ~QVTovrinSocketObserver() = default;
};

// One resolved host: its name and one IPv4 address (network order).
struct QVHostEntry {
    char name[1024] = {};
    int addrLength = 0;
    unsigned char addr[4] = {};
};

// Resolves a name to an IPv4 address in network byte order; runs on the
// lookup thread. Replaceable so tests resolve names to loopback.
using QVXResolver = std::function<bool(const std::string& name, std::uint32_t* address)>;
void QVXSetResolver(QVXResolver resolver);

// Empties the host cache and ignores SIGPIPE.
void InitNetwork();
// Frees every host cache entry.
void ClearHostCache();
// Looks the name up in the cache, else resolves it on this thread and caches
// it; false when it does not resolve.
bool GetHostByNameBlocking(const char* name, QVHostEntry* out);

enum QVSocketState {
    kQVSocketIdle = 0,
    kQVSocketResolving = 1,
    kQVSocketConnecting = 2,
    kQVSocketSending = 3,
    kQVSocketReceiving = 4,
    kQVSocketComplete = 5,
    kQVSocketDone = 6,
    kQVSocketFailed = 7,
    kQVSocketCancelled = 8,
};

// Time limits of the exchange (milliseconds of QVXGetTime).
constexpr std::int64_t kQVLookupLimitMs = 9999;
constexpr std::int64_t kQVConnectLimitMs = 30000;
constexpr int kQVSocketChunk = 2048;
// The longest reply header, and the longest body, an exchange takes: a longer
// one, or a header announcing a longer body, fails the exchange.
constexpr int kQVReplyLimit = 4 << 20;

struct QVTlsSession;
struct QVLookupJob;

class QVTovrinSocket {
public:
    virtual ~QVTovrinSocket();

    virtual int GetLocalIP(char* out) = 0;
    virtual void Start();
    virtual void Run();
    virtual void Cancel();
    virtual bool IsBusy() const;
    virtual bool IsError() const;
    virtual const QVHostEntry* GetHostByName(const char* name) = 0;
    virtual bool CreateSocket() = 0;
    virtual bool Connect() = 0;
    virtual int CloseSocket() = 0;
    virtual int Select(int mode) = 0;
    virtual int Send(const void* data, int length) = 0;
    virtual int Recv(void* buffer, int size) = 0;

    int GetState() const { return m_state; }
    // The connect step: 0 not started, 1 under way, 2 connected, 3 failed.
    int GetConnectPhase() const { return m_connectPhase; }
    void ResetConnectPhase() { m_connectPhase = 0; }
    int GetSendPercentage() const { return m_sendPercentage; }
    int GetDescriptor() const { return m_socket; }
    void SetDescriptor(int fd) { m_socket = fd; }
    int GetKind() const { return m_kind; }
    void SetKind(int kind) { m_kind = kind; }
    const char* GetPeerAddress() const { return m_peerAddress; }
    void SetPeerAddress(const char* address);
    int GetPeerPort() const { return m_peerPort; }
    void SetPeerPort(int port) { m_peerPort = port; }
    // The host and port of the next exchange, and whether it runs over TLS
    // (with the host name checked against the certificate).
    void SetTarget(const char* name, std::uint16_t port, bool tls);
    bool IsTls() const { return m_tls; }

protected:
    QVTovrinSocket(const char* name, std::uint16_t port, QVTovrinSocketObserver* observer);
    void Fail(int error);
    void Deliver();
    void ReceiveStep();
    void DecodeChunked();
    // Forgets the running host-name lookup (it finishes on its own).
    virtual void DropLookup() {}

    int m_state = 0;
    int m_socket = -1;
    const QVHostEntry* m_hostEntry = nullptr;
    std::uint16_t m_port = 0;
    char* m_hostName = nullptr;
    QVTovrinSocketObserver* m_observer = nullptr;
    char m_recvBuffer[kQVSocketChunk] = {};
    int m_kind = 0;
    char* m_peerAddress = nullptr;
    int m_peerPort = 0;
    std::string m_response;
    bool m_headerPending = false;
    bool m_lengthKnown = false;
    bool m_chunked = false;
    int m_contentLength = 0;
    int m_bytesSent = 0;
    int m_sendPercentage = 0;
    std::int64_t m_sendStartTime = 0;
    std::int64_t m_recvStartTime = 0;
    int m_connectPhase = 0;
    std::int64_t m_connectStartTime = 0;
    std::int64_t m_lookupStartTime = 0;
    bool m_tls = false;
    QVTlsSession* m_tlsSession = nullptr;
};

class CIPhoneSocket : public QVTovrinSocket {
public:
    CIPhoneSocket(const char* name, std::uint16_t port, QVTovrinSocketObserver* observer);
    ~CIPhoneSocket() override;

    int GetLocalIP(char* out) override;
    const QVHostEntry* GetHostByName(const char* name) override;
    bool CreateSocket() override;
    bool Connect() override;
    int CloseSocket() override;
    int Select(int mode) override;
    int Send(const void* data, int length) override;
    // > 0 bytes, 0 the peer closed, -1 an error; over TLS also -2 when no
    // whole record has arrived yet.
    int Recv(void* buffer, int size) override;

    int GetHostName(char** out);
    int GetLastError() const;
    bool SetNonBlocking();
    bool ConnectByName(const char* name, std::uint16_t port);
    bool IsReadSet() const;
    CIPhoneSocket* Accept();
    int Bind(const char* address, std::uint16_t port);
    int SendTo(const void* data, int length, const char* address, std::uint16_t port);
    int RecvFrom(void* buffer, int size);
    int RecvFromUnkownIP(void* buffer, int size, char** address, int* port);
    // The time to live the last datagram read by RecvFromUnkownIP arrived
    // with (datagram sockets ask for it); 0 when the system gave none.
    int GetLastTtl() const { return m_lastTtl; }
    int Listen(int backlog);
    bool ConnectTo(const char* address, std::uint16_t port);
    bool CreateTCP();
    bool CreateUDP();
    bool CreateICMP();
    char* GetLocalHostIP();
    int GetLocalPort() const;
    bool SetBroadcast();
    int SendBroadcast(const void* data, int length, std::uint16_t port);

private:
    bool ConnectAddress(const char* failNonBlocking, const char* failConnect, bool limited);
    bool FinishConnect(bool limited);
    void DropLookup() override;

    fd_set m_set{};
    std::shared_ptr<QVLookupJob> m_lookup;
    QVHostEntry m_resolved;
    bool m_tcpConnected = false;
    int m_lastTtl = 0;
};

CIPhoneSocket* NewCIPhoneSocket(const char* name, std::uint16_t port, QVTovrinSocketObserver* observer);
