#pragma once
// Transports: one socket each, sending packets to network ids and handing
// what arrives to the transport manager's packet parser.
#include <cstdint>

#include "online/NetworkId.h"
#include "online/Socket.h"

class CTransportManager;

class CTransport {
public:
    static constexpr int kReceiveBufferSize = 1400;

    explicit CTransport(std::uint32_t flags) : m_nFlags(flags) {}
    virtual ~CTransport() = default;
    CTransport(const CTransport&) = delete;
    CTransport& operator=(const CTransport&) = delete;

    virtual int Connect(const CNetworkId& /*peer*/) { return 0; }
    virtual int Send(const CNetworkId& peer, const void* data, int length) = 0;
    virtual int Update() = 0;
    virtual int Disconnect() { return 0; }
    virtual CNetworkId GetLocalId() = 0;
    virtual CNetworkId GetPeerId() = 0;
    virtual tTRANSPORT_TYPE GetType() const = 0;
    virtual bool IsConnected() = 0;
    virtual bool Matches(const CNetworkId& peer) = 0;
    virtual bool CanDisconnectFrom(const CNetworkId& peer) = 0;
    virtual void StartBroadcast() {}
    virtual void StopBroadcast() {}

    std::uint32_t GetFlags() const { return m_nFlags; }
    CSocket& GetSocket() { return m_socket; }

protected:
    std::uint32_t m_nFlags;
    CSocket m_socket;
};

// Datagrams. Flags: 1 its address is part of the local id, 2 broadcast
// allowed, 4 receive only (never chosen for sending).
class CUdp : public CTransport {
public:
    enum : std::uint32_t { FLAG_LOCAL_ID = 1u, FLAG_BROADCAST = 2u, FLAG_RECEIVE_ONLY = 4u };

    CUdp(std::uint16_t port, std::uint32_t flags);
    ~CUdp() override;

    int Send(const CNetworkId& peer, const void* data, int length) override;
    // Passes every waiting datagram to the parser; the last receive result.
    int Update() override;
    CNetworkId GetLocalId() override;
    CNetworkId GetPeerId() override { return CNetworkId(); }
    tTRANSPORT_TYPE GetType() const override { return TRANSPORT_UDP; }
    bool IsConnected() override { return true; }
    bool Matches(const CNetworkId&) override { return (m_nFlags & FLAG_RECEIVE_ONLY) == 0; }
    bool CanDisconnectFrom(const CNetworkId&) override { return false; }
};

// A stream: either a listener that accepts peers (flag 1, which also puts its
// address into the local id) or one connection to one peer.
class CTcp : public CTransport {
public:
    enum : std::uint32_t { FLAG_LISTEN = 1u };
    static constexpr int kReadsPerUpdate = 21;

    CTcp(std::uint16_t port, std::uint32_t flags);
    // Adopts an accepted descriptor.
    explicit CTcp(int descriptor);
    ~CTcp() override;

    int Connect(const CNetworkId& peer) override;
    int Send(const CNetworkId& peer, const void* data, int length) override;
    // A listener accepts at most one peer; a connection reads what waits.
    // The start of a packet that a read left incomplete is kept and the next
    // read continues it.
    int Update() override;
    CNetworkId GetLocalId() override;
    CNetworkId GetPeerId() override;
    tTRANSPORT_TYPE GetType() const override { return TRANSPORT_TCP; }
    bool IsConnected() override { return m_socket.IsConnected(); }
    bool Matches(const CNetworkId& peer) override { return GetPeerId().IsEqual(peer); }
    bool CanDisconnectFrom(const CNetworkId& peer) override { return Matches(peer); }

private:
    std::uint8_t m_pending[kReceiveBufferSize];
    int m_nPending = 0;
};
