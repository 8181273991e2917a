/*
 * Holds a peer's identity as up to four optional parts, two address and port pairs and two plain
 * numbers, with a flag word telling which parts are present. The setters, comparisons, hash and
 * stream format all go by those flags, so a part's value counts only together with its flag.
 * Serialize and Load must keep the same order of parts.
 */
#include "online/NetworkId.h"

#include <cstring>

#include "online/NetBitStream.h"

std::uint32_t CNetworkId::FlagOf(tTRANSPORT_TYPE type) {
    // Derives the flag from the type's position: type 3 gives 1 << 2 = 4. The result has to agree
    // with the FLAG constants used by the direct setters. Types outside the range give 0.
    return type >= TRANSPORT_UDP && type <= TRANSPORT_ID4 ? 1u << (type - 1) : 0u;
}

void CNetworkId::Reset() { *this = CNetworkId(); }

void CNetworkId::Reset(tTRANSPORT_TYPE type) {
    switch (type) {
    case TRANSPORT_UDP: m_nUdpAddress = 0; m_nUdpPort = 0; break;
    case TRANSPORT_TCP: m_nTcpAddress = 0; m_nTcpPort = 0; break;
    case TRANSPORT_ID3: m_nId3 = 0; break;
    case TRANSPORT_ID4: m_nId4 = 0; break;
    default: return;
    }
    m_nFlags &= ~FlagOf(type);
}

void CNetworkId::Set(tTRANSPORT_TYPE type, const CNetworkId& source) {
    switch (type) {
    case TRANSPORT_UDP: m_nUdpAddress = source.m_nUdpAddress; m_nUdpPort = source.m_nUdpPort; break;
    case TRANSPORT_TCP: m_nTcpAddress = source.m_nTcpAddress; m_nTcpPort = source.m_nTcpPort; break;
    case TRANSPORT_ID3: m_nId3 = source.m_nId3; break;
    case TRANSPORT_ID4: m_nId4 = source.m_nId4; break;
    default: return;
    }
    // The flag is set whether or not the source has this part, so callers should check the source
    // first, as the merge below does by walking its type list.
    m_nFlags |= FlagOf(type);
}

void CNetworkId::Set(const CNetworkId& source) {
    // Merges: parts the source lacks keep their present value and flag.
    for (tTRANSPORT_TYPE type : source.GetTransportTypeList()) Set(type, source);
}

void CNetworkId::SetUdp(std::uint32_t address, std::uint16_t port) {
    m_nUdpAddress = address;
    m_nUdpPort = port;
    m_nFlags |= FLAG_UDP;
}

void CNetworkId::SetTcp(std::uint32_t address, std::uint16_t port) {
    m_nTcpAddress = address;
    m_nTcpPort = port;
    m_nFlags |= FLAG_TCP;
}

void CNetworkId::SetId3(std::uint32_t id) {
    m_nId3 = id;
    m_nFlags |= FLAG_ID3;
}

void CNetworkId::SetId4(std::uint32_t id) {
    m_nId4 = id;
    m_nFlags |= FLAG_ID4;
}

std::vector<tTRANSPORT_TYPE> CNetworkId::GetTransportTypeList() const {
    std::vector<tTRANSPORT_TYPE> types;
    for (int type = TRANSPORT_UDP; type <= TRANSPORT_ID4; ++type)
        if (Has(static_cast<tTRANSPORT_TYPE>(type))) types.push_back(static_cast<tTRANSPORT_TYPE>(type));
    return types;
}

std::uint64_t CNetworkId::GetHashInternal(std::uint64_t mask) const {
    std::uint64_t sum = 0;
    // Address 2 with port 80 adds 131072 + 80 = 131152. Since the parts are simply summed,
    // different identities can share a hash, for example when two numbers trade places.
    if (mask & FLAG_UDP) sum += (static_cast<std::uint64_t>(m_nUdpAddress) << 16) + m_nUdpPort;
    if (mask & FLAG_TCP) sum += (static_cast<std::uint64_t>(m_nTcpAddress) << 16) + m_nTcpPort;
    if (mask & FLAG_ID3) sum += m_nId3;
    if (mask & FLAG_ID4) sum += m_nId4;
    return (sum & ((std::uint64_t{1} << 56) - 1u)) + (mask << 55);
}

bool CNetworkId::PartsEqual(const CNetworkId& other, std::uint32_t mask) const {
    if ((mask & FLAG_UDP) && (m_nUdpAddress != other.m_nUdpAddress || m_nUdpPort != other.m_nUdpPort)) return false;
    if ((mask & FLAG_TCP) && (m_nTcpAddress != other.m_nTcpAddress || m_nTcpPort != other.m_nTcpPort)) return false;
    if ((mask & FLAG_ID3) && m_nId3 != other.m_nId3) return false;
    if ((mask & FLAG_ID4) && m_nId4 != other.m_nId4) return false;
    return true;
}

bool CNetworkId::IsEqual(const CNetworkId& other) const {
    // Without a shared part there is no match, so two empty identities are not IsEqual although
    // operator== accepts them. One side may have extra parts: UDP plus ID3 matches the same UDP
    // alone. The relation is therefore not transitive, as two identities with different ID3 can
    // both match that one.
    if ((m_nFlags & other.m_nFlags) == 0) return false;
    // Compared part by part rather than by hash: two peers whose sums agree
    // must not be taken for one another.
    return PartsEqual(other, other.m_nFlags) || PartsEqual(other, m_nFlags);
}

bool CNetworkId::operator==(const CNetworkId& other) const {
    return m_nFlags == other.m_nFlags && PartsEqual(other, m_nFlags);
}

namespace {
void PackPart(std::uint8_t (&bytes)[8], std::uint16_t port, std::uint32_t address) {
    bytes[0] = static_cast<std::uint8_t>(port & 0xFFu);
    bytes[1] = static_cast<std::uint8_t>(port >> 8);
    // The caller's buffer is uninitialised, so the unused bytes are cleared before they go out.
    bytes[2] = bytes[3] = 0;
    // Copied as it lies in memory, without byte swapping, unlike the port, which goes low byte
    // first.
    std::memcpy(bytes + 4, &address, 4);
}

void UnpackPart(const std::uint8_t (&bytes)[8], std::uint16_t& port, std::uint32_t& address) {
    port = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    std::memcpy(&address, bytes + 4, 4);
}
} // namespace

void CNetworkId::Serialize(NetBitStream& stream) const {
    stream.WriteBits(m_nFlags, 32);
    std::uint8_t bytes[8];
    if (m_nFlags & FLAG_UDP) {
        PackPart(bytes, m_nUdpPort, m_nUdpAddress);
        stream.WriteBytes(bytes, 8);
    }
    if (m_nFlags & FLAG_TCP) {
        PackPart(bytes, m_nTcpPort, m_nTcpAddress);
        stream.WriteBytes(bytes, 8);
    }
    if (m_nFlags & FLAG_ID3) stream.WriteBits(m_nId3, 32);
    if (m_nFlags & FLAG_ID4) stream.WriteBits(m_nId4, 32);
}

void CNetworkId::Load(NetBitStream& stream) {
    Reset();
    m_nFlags = stream.ReadBits(32);
    std::uint8_t bytes[8] = {};
    if (m_nFlags & FLAG_UDP) {
        stream.ReadBytes(bytes, 8);
        UnpackPart(bytes, m_nUdpPort, m_nUdpAddress);
    }
    if (m_nFlags & FLAG_TCP) {
        // Clears the UDP part's bytes, so they cannot pass for TCP data if the read delivers less
        // than 8 bytes.
        std::memset(bytes, 0, sizeof bytes);
        stream.ReadBytes(bytes, 8);
        UnpackPart(bytes, m_nTcpPort, m_nTcpAddress);
    }
    if (m_nFlags & FLAG_ID3) m_nId3 = stream.ReadBits(32);
    if (m_nFlags & FLAG_ID4) m_nId4 = stream.ReadBits(32);
}
