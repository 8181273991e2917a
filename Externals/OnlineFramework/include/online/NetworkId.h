#pragma once
// The address of a peer: one part per transport type, with flags that say
// which parts are valid. Addresses are IPv4 in network byte order, ports in
// host byte order.
#include <cstdint>
#include <vector>

class NetBitStream;

enum tTRANSPORT_TYPE : int {
    TRANSPORT_NONE = 0,
    TRANSPORT_UDP = 1,
    TRANSPORT_TCP = 2,
    TRANSPORT_ID3 = 3, // addressed by one 32-bit id
    TRANSPORT_ID4 = 4, // addressed by one 32-bit id
};

class CNetworkId {
public:
    enum : std::uint32_t { FLAG_UDP = 1u, FLAG_TCP = 2u, FLAG_ID3 = 4u, FLAG_ID4 = 8u };

    // The flag bit of a transport type; 0 for types outside 1 to 4.
    static std::uint32_t FlagOf(tTRANSPORT_TYPE type);

    void Reset();
    void Reset(tTRANSPORT_TYPE type);
    // Copies that type's part from `source` and sets its flag.
    void Set(tTRANSPORT_TYPE type, const CNetworkId& source);
    // Copies every part that `source` has.
    void Set(const CNetworkId& source);

    void SetUdp(std::uint32_t address, std::uint16_t port);
    void SetTcp(std::uint32_t address, std::uint16_t port);
    void SetId3(std::uint32_t id);
    void SetId4(std::uint32_t id);

    std::uint32_t GetFlags() const { return m_nFlags; }
    bool Has(tTRANSPORT_TYPE type) const { return (m_nFlags & FlagOf(type)) != 0; }
    std::uint32_t GetUdpAddress() const { return m_nUdpAddress; }
    std::uint16_t GetUdpPort() const { return m_nUdpPort; }
    std::uint32_t GetTcpAddress() const { return m_nTcpAddress; }
    std::uint16_t GetTcpPort() const { return m_nTcpPort; }
    std::uint32_t GetId3() const { return m_nId3; }
    std::uint32_t GetId4() const { return m_nId4; }

    // The types present, in the order 1, 2, 3, 4.
    std::vector<tTRANSPORT_TYPE> GetTransportTypeList() const;
    // The sum of the parts selected by `mask` in its low 56 bits, plus the mask
    // shifted left by 55 bits.
    std::uint64_t GetHashInternal(std::uint64_t mask) const;
    std::uint64_t GetHash() const { return GetHashInternal(m_nFlags); }

    // False without a common flag; otherwise true when the parts selected by
    // the other id's flags are equal, or else those selected by this id's
    // flags. An id that knows only some of a peer's parts equals the peer's
    // full id.
    bool IsEqual(const CNetworkId& other) const;
    // The same flags and the same parts under them.
    bool operator==(const CNetworkId& other) const;
    bool operator!=(const CNetworkId& other) const { return !(*this == other); }

    // Flags (32 bits), then each present part: UDP and TCP as 8 bytes (port
    // low byte first, two zero bytes, the address as stored), the ids as 32 bits.
    void Serialize(NetBitStream& stream) const;
    // Reads that form; parts that are absent are zero afterwards.
    void Load(NetBitStream& stream);

private:
    bool PartsEqual(const CNetworkId& other, std::uint32_t mask) const;

    std::uint16_t m_nTcpPort = 0;
    std::uint32_t m_nTcpAddress = 0;
    std::uint16_t m_nUdpPort = 0;
    std::uint32_t m_nUdpAddress = 0;
    std::uint32_t m_nId3 = 0;
    std::uint32_t m_nId4 = 0;
    std::uint32_t m_nFlags = 0;
};
