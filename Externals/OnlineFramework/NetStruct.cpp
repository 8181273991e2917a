/*
 * Tracks which peers hold the current value of each member of a replicated structure, and writes
 * or reads those members as one block. Serialize puts the members after a presence bit and
 * remembers, per peer and packet id, what went out and at which version. ProcessAcknowledgedPacket
 * and ProcessLostPacket take that record back to set or clear peer bits. One process-wide counter
 * stamps changes and packets alike, so news about an old packet cannot alter a member that has
 * changed since. Peers appear as bit masks obtained from the matching object.
 */
#include "online/NetStruct.h"

#include <atomic>

#include "online/Matching.h"

namespace {
// A change takes the counter's value and raises it; a packet records the value without raising it.
// With the counter at 5, a change gets 5 and leaves 6, the next packet records 6, and its
// acknowledgement counts because 5 < 6. A further change gets 6, which makes that same
// acknowledgement stale.
std::atomic<std::uint64_t> s_versionCounter{0};
constexpr std::uint64_t kAllVersions = ~std::uint64_t{0};
} // namespace

namespace netstruct {
// Yields 0 for a negative id or without a matching object; SetHeldBy and SetSent with such a mask
// leave a member as it was.
std::uint32_t PeerMask(int peer) {
    CMatching* matching = PeekMatchingInstance();
    return matching && peer >= 0 ? matching->GetMemberMask(peer) : 0u;
}

std::uint32_t LocalPeerMask() {
    CMatching* matching = PeekMatchingInstance();
    return matching ? PeerMask(matching->GetMemberId()) : 0u;
}

std::uint32_t ConnectedPeerMask() {
    CMatching* matching = PeekMatchingInstance();
    return matching ? matching->GetConnectedMemberMask() : 0u;
}

std::uint64_t GetVersionCounter() { return s_versionCounter.load(); }
} // namespace netstruct

// ---- NetStructMember -------------------------------------------------------------------

void NetStructMember::MarkChanged() {
    m_bChanged = true;
    // Nobody but the owner holds the new value yet, so both masks fall back to the owner's bits
    // and the other peers count as unsent.
    m_nAckMask = m_nSentMask = m_nOwnerMask;
    m_nVersion = s_versionCounter.fetch_add(1);
}

void NetStructMember::SetHeldBy(std::uint32_t mask) {
    m_nAckMask |= mask;
    m_nSentMask |= mask;
}

void NetStructMember::SetSent(std::uint32_t mask, bool sent, std::uint64_t version) {
    // A member stamped at or after the given version has changed since that packet, so the
    // packet's fate says nothing about the present value.
    if (m_nVersion >= version) return;
    if (sent)
        m_nSentMask |= mask;
    else
        m_nSentMask &= ~mask;
}

bool NetStructMember::Acknowledge(std::uint32_t mask, std::uint64_t version) {
    if (m_nVersion >= version) return false;
    SetHeldBy(mask);
    return true;
}

bool NetStructMember::IsAckedByAll() const {
    CMatching* matching = PeekMatchingInstance();
    if (!matching) return false;
    // The server waits for all members, whereas a client needs the server's acknowledgement alone.
    if (matching->IsServer()) return matching->AreAllMembersIn(m_nAckMask);
    return (m_nAckMask & netstruct::PeerMask(matching->GetServerMemberId())) != 0;
}

void NetStructMember::RestrictTo(std::uint32_t mask) {
    m_nAckMask &= mask;
    m_nSentMask &= mask;
}

// ---- NetStruct ---------------------------------------------------------------------------

bool NetStruct::AddMember(NetStructMember* member) {
    if (!member || m_nMemberCount >= kMaxMembers) return false;
    m_apMembers[m_nMemberCount++] = member;
    return true;
}

int NetStruct::Serialize(bool send, NetBitStream& stream, int peer, int packetId) {
    if (!send || !HasDataToSend(peer)) {
        stream.WriteBit(false);
        return 0;
    }
    stream.WriteBit(true);
    tPacketHistory record;
    int written = 0;
    for (; written < m_nMemberCount && stream.GetFlags() == 0; ++written) {
        m_apMembers[written]->Write(stream);
        record.members |= std::uint64_t{1} << written;
    }
    const std::uint32_t peerMask = netstruct::PeerMask(peer);
    if (stream.GetFlags() == 0)
        for (int i = 0; i < m_nMemberCount; ++i) m_apMembers[i]->SetSent(peerMask, true, kAllVersions);

    auto& packets = m_history[peer];
    // A full history is dropped whole and this packet goes unrecorded too. Later reports on those
    // packets find no record, so the members are marked unsent instead of waiting for them.
    if (packets.size() >= kMaxPacketsInFlight) {
        packets.clear();
        MarkAllUnsent();
    } else {
        record.version = s_versionCounter.load();
        packets[packetId] = record;
    }
    return written == m_nMemberCount ? 2 : 1;
}

int NetStruct::SerializeEmpty(NetBitStream& stream) {
    stream.WriteBit(false);
    return 0;
}

int NetStruct::Load(NetBitStream& stream, int peer, std::uint32_t tag) {
    m_nLoadTag = tag;
    int result = 0;
    if (stream.ReadBit()) {
        const std::uint32_t peerMask = netstruct::PeerMask(peer);
        for (int i = 0; i < m_nMemberCount; ++i) {
            m_apMembers[i]->Read(stream);
            m_apMembers[i]->SetHeldBy(peerMask);
        }
        m_bLoaded = true;
        result = 2;
    }
    // A block without data still tells the members of a structure loaded
    // before that the sender's packet with this tag arrived.
    if (m_bLoaded)
        for (int i = 0; i < m_nMemberCount; ++i) m_apMembers[i]->PostLoad(tag);
    return result;
}

int NetStruct::Erase(NetBitStream& stream) {
    if (!stream.ReadBit()) return 0;
    for (int i = 0; i < m_nMemberCount; ++i) m_apMembers[i]->Erase(stream);
    return 0;
}

bool NetStruct::HasChanged() {
    bool changed = false;
    // TakeChanged stands on the left so that it runs for every member; the other way round, the
    // first change found would short-circuit the rest.
    for (int i = 0; i < m_nMemberCount; ++i) changed = m_apMembers[i]->TakeChanged() || changed;
    return changed;
}

std::uint32_t NetStruct::GetChangedMask() {
    std::uint32_t mask = 0;
    for (int i = 0; i < m_nMemberCount; ++i)
        if (m_apMembers[i]->TakeChanged()) mask |= 1u << i;
    return mask;
}

// Does not look at changes: with authority, a structure that has members may always be written.
// HasUnsentData is the test that looks at the sent bits.
bool NetStruct::HasDataToSend(int peer) {
    if (!m_bAuthority) return peer < 0;
    if (m_nMemberCount == 0) return false;
    m_apMembers[0]->RestrictTo(netstruct::ConnectedPeerMask());
    return true;
}

bool NetStruct::HasUnsentData(int peer) {
    if (!HasDataToSend(peer)) return false;
    const std::uint32_t peerMask = netstruct::PeerMask(peer);
    for (int i = 0; i < m_nMemberCount; ++i)
        if ((m_apMembers[i]->GetSentMask() & peerMask) == 0) return true;
    return false;
}

bool NetStruct::IsAcknowledgedByAll() {
    if (!m_bAuthority) return true;
    for (int i = 0; i < m_nMemberCount; ++i)
        if (!m_apMembers[i]->IsAckedByAll()) return false;
    return true;
}

bool NetStruct::IsAcknowledgedBy(int peer) {
    if (!m_bAuthority) return true;
    const std::uint32_t peerMask = netstruct::PeerMask(peer);
    for (int i = 0; i < m_nMemberCount; ++i)
        if (!m_apMembers[i]->IsAckedBy(peerMask)) return false;
    return true;
}

void NetStruct::SetHeldBy(int peer) {
    const std::uint32_t peerMask = netstruct::PeerMask(peer);
    for (int i = 0; i < m_nMemberCount; ++i) m_apMembers[i]->SetHeldBy(peerMask);
}

std::uint32_t NetStruct::GetSizeBits() {
    std::uint32_t bits = 1;
    for (int i = 0; i < m_nMemberCount; ++i) bits += m_apMembers[i]->GetSizeBits();
    return bits;
}

// Removes the record it hands out, so a packet is settled once, as acknowledged or as lost; a
// second report returns false.
bool NetStruct::TakeHistory(int peer, int packetId, tPacketHistory& record) {
    auto peerIt = m_history.find(peer);
    if (peerIt == m_history.end()) return false;
    auto packetIt = peerIt->second.find(packetId);
    if (packetIt == peerIt->second.end()) return false;
    record = packetIt->second;
    peerIt->second.erase(packetIt);
    return true;
}

std::uint64_t NetStruct::ProcessAcknowledgedPacket(int peer, int packetId) {
    tPacketHistory record;
    if (!TakeHistory(peer, packetId, record)) return 0;
    const std::uint32_t peerMask = netstruct::PeerMask(peer);
    std::uint64_t acknowledged = 0;
    for (int i = 0; i < m_nMemberCount; ++i)
        if ((record.members >> i & 1u) && m_apMembers[i]->Acknowledge(peerMask, record.version))
            acknowledged |= std::uint64_t{1} << i;
    return acknowledged;
}

std::uint64_t NetStruct::ProcessLostPacket(int peer, int packetId) {
    tPacketHistory record;
    if (!TakeHistory(peer, packetId, record)) return 0;
    const std::uint32_t peerMask = netstruct::PeerMask(peer);
    std::uint64_t resend = 0;
    for (int i = 0; i < m_nMemberCount; ++i) {
        if (!(record.members >> i & 1u) || m_apMembers[i]->IsAckedBy(peerMask)) continue;
        // A member changed after this packet is left alone by SetSent, so a newer value already
        // sent keeps its bit. The returned mask names the member all the same.
        m_apMembers[i]->SetSent(peerMask, false, record.version);
        resend |= std::uint64_t{1} << i;
    }
    return resend;
}

void NetStruct::SetAuthority(bool authority) {
    if (!authority) m_bLoaded = false;
    if (authority && !m_bAuthority) {
        const std::uint32_t localMask = netstruct::LocalPeerMask();
        for (int i = 0; i < m_nMemberCount; ++i) {
            // The owner mask must come first, because MarkChanged copies it into the sent and
            // acknowledged masks.
            m_apMembers[i]->SetOwnerMask(localMask);
            m_apMembers[i]->MarkChanged();
        }
    }
    m_bAuthority = authority;
}

std::size_t NetStruct::GetPacketsInFlight(int peer) const {
    auto it = m_history.find(peer);
    return it == m_history.end() ? 0 : it->second.size();
}

void NetStruct::MarkAllUnsent() { MarkAllUnsentMask(netstruct::ConnectedPeerMask()); }

void NetStruct::MarkAllUnsentTo(int peer) { MarkAllUnsentMask(netstruct::PeerMask(peer)); }

void NetStruct::MarkAllUnsentMask(std::uint32_t mask) {
    // Lies above the stamps handed out so far, so the version check in SetSent lets the members
    // through.
    const std::uint64_t version = s_versionCounter.fetch_add(1) + 1;
    for (int i = 0; i < m_nMemberCount; ++i) m_apMembers[i]->SetSent(mask, false, version);
}
