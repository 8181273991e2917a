#pragma once
// One web request as HTTP/1.1 bytes over the polled socket client, and the
// reply body kept for its owner. Sending only prepares the bytes and restarts
// the socket client; the owner calls Run once per frame while IsBusy.
#include <cstdint>
#include <string>
#include <vector>

#include "Online/QVTovrinSocket.h"

// The parts of a service URL scheme "//" host [":" port] path.
struct QVTovrinUrl {
    std::string scheme;   // "http", "https", or empty
    std::string hostField; // the third "/"-separated field: host and port
    std::string hostName;  // the host field without its port
    std::uint16_t port = 80;
    std::string path;      // from the "/" after the host field, or empty
    bool tls = false;
};
// Cuts a URL; false when it has no host field.
bool QVTovrinCutUrl(const char* url, QVTovrinUrl* out);

constexpr int kQVHttpRequestBufferSize = 1024;

class QVTovrinHttp : public QVTovrinSocketObserver {
public:
    QVTovrinHttp(const char* host, const char* version, const char* path);
    virtual ~QVTovrinHttp();
    QVTovrinHttp(const QVTovrinHttp&) = delete;
    QVTovrinHttp& operator=(const QVTovrinHttp&) = delete;

    const char* GetSendBuffer() override;
    int GetSendLength() override;
    void OnReceive(const char* data, int length) override;
    void SetReceivedLength(int length) override;

    virtual const char* GetResponse() const { return m_response; }
    virtual int GetResponseLength() const { return m_responseLength; }
    // Each send returns 0, or kQVXErrorArgument when an argument is missing
    // or the request does not fit (nothing is sent then).
    virtual int sendByGetNoVersion(const char* url, const char* query);
    virtual int sendByGet(const char* url, const char* query);
    virtual int sendByPost(const char* url, const char* body);
    // length: the data's length in, the request's total length out.
    virtual int sendFileByPost(const char* url, const char* query, const void* data, int& length,
                               const char* fileName);
    virtual int downloadFile(const char* host, const char* path, const char* cookie, const char* referer, int from,
                             int to);
    virtual void Run();
    virtual void Cancel();
    virtual bool IsBusy() const;
    virtual bool IsError() const;
    virtual bool IsSendByPost() const { return m_sendByPost; }
    virtual void Start();
    virtual const char* GetServerAddress() const { return m_host; }
    virtual int GetSendPercentage() const;

    CIPhoneSocket* GetSocket() { return m_socket; }

private:
    int BuildGet(const char* url, const char* query, bool withVersion);
    void Target(const char* url);
    void FreeResponse();

    CIPhoneSocket* m_socket = nullptr;
    char m_request[kQVHttpRequestBufferSize] = {};
    char* m_response = nullptr;
    int m_responseLength = 0;
    char* m_host = nullptr;
    char* m_version = nullptr;
    char* m_path = nullptr;
    std::vector<char> m_sendBuffer;
    bool m_sendByPost = false;
};
