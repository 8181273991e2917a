#pragma once
// The framework's socket: non-blocking IPv4 over the BSD calls. Addresses are
// IPv4 in network byte order, ports in host byte order. Failures are return
// values; the only output is the perror line of the local-address walk.
#include <cstdint>

struct ifaddrs;

class CSocketAbstract {
public:
    enum : std::uint32_t { OPTION_BROADCAST = 1u, OPTION_REUSEADDR = 2u };

    virtual int SetOptions(std::uint32_t options) = 0;
    virtual int GetLastError() = 0;
    virtual bool WouldBlock() = 0;
    virtual ~CSocketAbstract() = default;
    virtual bool IsConnected() = 0;
    virtual int OpenUdp(std::uint16_t port, std::uint32_t options) = 0;
    virtual int OpenTcp(std::uint16_t port, std::uint32_t options) = 0;
    virtual int Close() = 0;
    virtual int Send(const void* data, int length) = 0;
    virtual int SendTo(std::uint32_t address, std::uint16_t port, const void* data, int length) = 0;
    virtual int Receive(void* buffer, int size) = 0;
    virtual int ReceiveFrom(std::uint32_t* address, std::uint16_t* port, void* buffer, int size) = 0;
    virtual int Connect(std::uint32_t address, std::uint16_t port) = 0;
    virtual int Listen() = 0;
    virtual int Accept(std::uint32_t* address, std::uint16_t* port) = 0;
    virtual std::uint16_t GetLocalPort() = 0;
    virtual std::uint32_t GetLocalAddress() = 0;
    virtual std::uint16_t GetPeerPort() = 0;
    virtual std::uint32_t GetPeerAddress() = 0;
    // Adopts a descriptor (one from Accept) as an open socket and applies the
    // options.
    virtual int Assign(int descriptor, std::uint32_t options) {
        Adopt(descriptor);
        return SetOptions(options);
    }

protected:
    virtual void Adopt(int descriptor) = 0;
};

class CSocket : public CSocketAbstract {
public:
    CSocket() = default;
    ~CSocket() override;
    CSocket(const CSocket&) = delete;
    CSocket& operator=(const CSocket&) = delete;

    int SetOptions(std::uint32_t options) override;
    int GetLastError() override;
    bool WouldBlock() override;
    bool IsConnected() override;
    int OpenUdp(std::uint16_t port, std::uint32_t options) override;
    int OpenTcp(std::uint16_t port, std::uint32_t options) override;
    int Close() override;
    int Send(const void* data, int length) override;
    int SendTo(std::uint32_t address, std::uint16_t port, const void* data, int length) override;
    int Receive(void* buffer, int size) override;
    // Waits at most 1 ms for a datagram; 0 with zeroed outputs when none came.
    int ReceiveFrom(std::uint32_t* address, std::uint16_t* port, void* buffer, int size) override;
    // 0 when connected or it would block, 1 while in progress; -1 (and the
    // socket closed) on any other failure.
    int Connect(std::uint32_t address, std::uint16_t port) override;
    // The first call listens with a backlog of 10; 0 always.
    int Listen() override;
    // A waiting peer's descriptor, 0 when none waits, negative on failure.
    int Accept(std::uint32_t* address, std::uint16_t* port) override;
    std::uint16_t GetLocalPort() override;
    // The first IPv4 interface address other than 127.0.0.1, 0.0.0.0 and
    // 255.255.255.255; 0 when none qualifies.
    std::uint32_t GetLocalAddress() override;
    std::uint16_t GetPeerPort() override;
    std::uint32_t GetPeerAddress() override;

    // The address walk of GetLocalAddress over a given interface list.
    static std::uint32_t PickLocalAddress(const ifaddrs* interfaces);

    bool IsReadable(long timeoutUs) const;
    static int WaitReadable(int descriptor, int timeoutMs);

    int GetDescriptor() const { return m_nDescriptor; }
    bool IsOpen() const { return m_bOpen; }
    bool IsListening() const { return m_bListening; }

protected:
    void Adopt(int descriptor) override;
    // The listen call itself.
    virtual int CallListen(int descriptor, int backlog);

private:
    int m_nDescriptor = -1;
    bool m_bOpen = false;
    bool m_bListening = false;
};
