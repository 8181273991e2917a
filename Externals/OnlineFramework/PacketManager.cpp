/*
 * Exchanges sequenced packets with each connected peer and tells registered slots whether they
 * arrived. Update reports finished packets to the slots and, once per round, has SendPacket write
 * a header plus one optional block per slot. HandleReceived merely queues incoming data;
 * ProcessReceivedPackets later parses it, matches the acknowledgements against the sent times and
 * hands the blocks to the slot readers. The header layout and slot order are the contract between
 * sending and reading, so both must change together.
 */
#include "online/PacketManager.h"

#include <atomic>
#include <new>

#include "online/ConnectionManager.h"
#include "online/Matching.h"
#include "online/NetworkEmulation.h"
#include "online/Online.h"
#include "online/OnlineClock.h"

namespace {
std::atomic<CPacketManager*> s_instance{nullptr};

struct tPacketSlotFunctions {
    std::uint8_t registered = 0;
    CPacketManager::tWriteFn write = nullptr;
    CPacketManager::tReadFn read = nullptr;
    CPacketManager::tNotifyFn acknowledged = nullptr;
    CPacketManager::tNotifyFn lost = nullptr;
};
tPacketSlotFunctions s_slots[CPacketManager::kSlots];
std::uint8_t s_slotMask = 0;

// Used for loss timing because, unlike online time, it does not jump when the time base is
// shifted.
std::uint32_t ClockMs() { return static_cast<std::uint32_t>(GetOnlineClock().GetTimeMs()); }

int LocalMemberId() {
    CMatching* matching = PeekMatchingInstance();
    return matching ? matching->GetMemberId() : 0;
}

// Peer 3 with sequence 5 gives 196613; ReportToSlots splits the key again at bit 16.
std::uint32_t KeyOf(int peer, std::uint32_t sequence) {
    return (static_cast<std::uint32_t>(peer) << 16) + (sequence & 0xFFFFu);
}

std::uint32_t BytesOf(const NetBitStream& stream) { return (stream.GetWritePos() + 7u) / 8u; }

bool Sendable(const NetBitStream& stream) {
    return !stream.HasWriteOverflow() && BytesOf(stream) <= CPacketManager::kMaxPacketBytes;
}
} // namespace

int CPacketManager::Create() {
    if (s_instance.load()) return 0;
    CPacketManager* manager = new (std::nothrow) CPacketManager();
    if (!manager) return -1;
    s_instance.store(manager);
    return 0;
}

// The pointer is cleared before the object is deleted, so messages arriving from then on find no
// manager and are dropped.
void CPacketManager::Destroy() { delete s_instance.exchange(nullptr); }

CPacketManager* CPacketManager::GetInstance() { return s_instance.load(); }

bool CPacketManager::IsReady() {
    CPacketManager* manager = GetInstance();
    return manager && manager->m_bReady;
}

CPacketManager::CPacketManager() {
    MutexInit(&m_mutex);
    // The mutex has to exist by now, as the handler locks it.
    CConnectionManager::RegisterMemberHandler(kPacketMessage, 0, &HandleReceived);
    CNetworkEmulation::Create();
    m_bReady = 1;
}

CPacketManager::~CPacketManager() {
    CConnectionManager::UnregisterMessage(kPacketMessage);
    CNetworkEmulation::Destroy();
    {
        CMutexHolder hold(&m_mutex);
        m_received.clear();
    }
    MutexDestroy(&m_mutex);
}

int CPacketManager::RegisterSlot(int slot, tWriteFn write, tReadFn read, tNotifyFn acknowledged, tNotifyFn lost) {
    // A taken slot keeps its functions. The return value is 0 here as well, so it does not tell a
    // refusal from success.
    if (slot < 0 || slot >= kSlots || s_slots[slot].registered) return 0;
    s_slots[slot] = tPacketSlotFunctions{1, write, read, acknowledged, lost};
    s_slotMask = static_cast<std::uint8_t>(s_slotMask | (1u << slot));
    return 0;
}

void CPacketManager::UnregisterSlot(int slot) {
    if (slot < 0 || slot >= kSlots) return;
    s_slots[slot] = tPacketSlotFunctions();
    s_slotMask = static_cast<std::uint8_t>(s_slotMask & ~(1u << slot));
}

bool CPacketManager::IsSlotRegistered(int slot) { return slot >= 0 && slot < kSlots && s_slots[slot].registered; }

CPacketManager::tPacketMemberInfo* CPacketManager::FindPeer(int member) {
    auto found = m_peers.find(member);
    return found == m_peers.end() ? nullptr : &found->second;
}

std::size_t CPacketManager::CountQueued() {
    CMutexHolder hold(&m_mutex);
    return m_received.size();
}

void CPacketManager::HandleReceived(int sender, const std::uint8_t* payload, int length) {
    CPacketManager* manager = GetInstance();
    CConnectionManager* connections = CConnectionManager::GetInstance();
    if (!manager || !connections || !connections->IsConnected(sender)) return;
    // Nothing longer than a stream is a packet of ours; it would not fit.
    if (length < 0 || static_cast<std::uint32_t>(length) > kStreamSize) return;
    NetBitStream stream(kStreamSize);
    stream.SetData(payload, static_cast<std::uint32_t>(length));
    CMutexHolder hold(&manager->m_mutex);
    manager->m_received.push_back(std::move(stream));
}

void CPacketManager::ReportToSlots(std::uint32_t key, bool lost) {
    const int peer = static_cast<int>(key >> 16);
    const std::uint32_t sequence = key & 0xFFFFu;
    // Every registered slot is told, including those that had no block in the packet.
    for (const tPacketSlotFunctions& slot : s_slots) {
        if (!slot.registered) continue;
        tNotifyFn notify = lost ? slot.lost : slot.acknowledged;
        if (notify) notify(peer, sequence);
    }
}

int CPacketManager::Update() {
    if (!m_bReady) return -1;
    // Acknowledgements found while parsing are reported here, outside the receive loop and its
    // lock.
    for (std::uint32_t key : m_acknowledged) ReportToSlots(key, false);
    m_acknowledged.clear();

    const std::uint32_t clock = ClockMs();
    for (auto it = m_sentTimes.begin(); it != m_sentTimes.end();) {
        if (m_peers.find(static_cast<int>(it->first >> 16)) == m_peers.end()) {
            // Entries of a peer that is gone are dropped without a report. The erased iterator is
            // not usable afterwards, so the scan ends and resumes with the next Update.
            m_sentTimes.erase(it);
            break;
        }
        if (clock - it->second > kLossMs) {
            ReportToSlots(it->first, true);
            it = m_sentTimes.erase(it);
        } else {
            ++it;
        }
    }

    const std::uint32_t now = COnline::GetInstance()->GetOnlineTime();
    if (now - m_nLastSendTime <= kRoundMs) return 0;
    CConnectionManager* connections = CConnectionManager::GetInstance();
    if (!connections) return 0;
    bool sent = false;
    for (int peer : connections->GetMemberIds(false)) {
        if (SendPacket(peer)) sent = true;
        // Listed peers get the current marker, and those without it are erased below. The marker
        // then flips between 0 and 1: a peer stamped 0 last round that is missing while the marker
        // is 1 still carries 0 and goes.
        if (tPacketMemberInfo* info = FindPeer(peer)) info->m_nRound = m_nRoundMarker;
    }
    for (auto it = m_peers.begin(); it != m_peers.end();)
        it = it->second.m_nRound != m_nRoundMarker ? m_peers.erase(it) : std::next(it);
    m_nRoundMarker ^= 1u;
    // If nothing was sent the time stays, so the next Update tries again at once.
    if (sent) m_nLastSendTime = now;
    return 0;
}

bool CPacketManager::SendPacket(int peer) {
    CConnectionManager* connections = CConnectionManager::GetInstance();
    if (!connections || !connections->IsConnected(peer)) return false;
    tPacketMemberInfo& info = m_peers[peer];
    NetBitStream stream(kStreamSize);
    const std::uint32_t sequence = (info.m_nSendSequence + 1u) & 0xFFFFu;
    // The header takes 136 bits, or 17 bytes, and ProcessReceivedPackets reads it in this order.
    stream.WriteBits(sequence, 16);
    stream.WriteBits(info.m_nRecvSequence, 16);
    stream.WriteBits(info.m_nRecvBits, 32);
    stream.WriteBits(static_cast<std::uint32_t>(LocalMemberId()), 16);
    stream.WriteBits(static_cast<std::uint32_t>(peer), 16);
    stream.WriteBits(s_slotMask, 8);
    stream.WriteBits(GetOnlineTimeMs(), 32);
    for (int slot = 0; slot < kSlots; ++slot) {
        const tPacketSlotFunctions& functions = s_slots[slot];
        // The slots named in the peer's latest packet decide, because a receiver cannot skip a
        // block that it has no reader for.
        if (functions.registered && functions.write && (info.m_nPeerSlots & (1u << slot))) {
            stream.Mark();
            stream.WriteByteBits(1, 1);
            if (functions.write(peer, sequence, stream) && stream.GetFlags() == 0 && Sendable(stream)) continue;
            // Takes back the set flag and any partial block, so that the reader finds a plain 0
            // for this slot.
            stream.RewindToMark();
        }
        stream.WriteByteBits(0, 1);
    }
    info.m_nSendSequence = sequence;
    m_sentTimes[KeyOf(peer, sequence)] = ClockMs();
    // A packet that did not fit is recorded all the same: its slots learn of
    // it as lost.
    if (Sendable(stream)) {
        std::uint8_t bytes[kStreamSize];
        const std::uint32_t size = stream.GetData(bytes, sizeof bytes);
        connections->SendToMember(kPacketMessage, peer, bytes, static_cast<int>(size));
    }
    return true;
}

void CPacketManager::ProcessReceivedPackets() {
    CMutexHolder hold(&m_mutex);
    const int local = LocalMemberId();
    while (!m_received.empty()) {
        NetBitStream stream = std::move(m_received.front());
        m_received.pop_front();
        const std::uint32_t sequence = stream.ReadBits(16);
        const std::uint32_t ackSequence = stream.ReadBits(16);
        const std::uint32_t ackBits = stream.ReadBits(32);
        const int sender = static_cast<int>(stream.ReadBits(16));
        const int destination = static_cast<int>(stream.ReadBits(16));
        const std::uint8_t slotMask = static_cast<std::uint8_t>(stream.ReadBits(8));
        stream.ReadBits(32);
        tPacketMemberInfo& info = m_peers[sender];
        info.m_nPeerSlots = slotMask;

        // Counts how far the packet lies behind the newest one, across the 16-bit wrap. Newest 2
        // and sequence 65535 give -65533 + 65536 = 3, three behind; newest 65535 and sequence 1
        // give 65534 - 65536 = -2, two ahead.
        int d = static_cast<int>(info.m_nRecvSequence) - static_cast<int>(sequence);
        if (d < -32768) d += 65536;
        if (d > 32768) d -= 65536;
        const bool fresh = d < 0 || (d < 32 && (info.m_nRecvBits & (1u << d)) == 0);
        // The header carries 16 bits of the member id, so the local id is cut to match.
        if (destination != (local & 0xFFFF) || !fresh) continue;

        std::uint32_t acknowledged = ackSequence;
        for (int bit = 0; bit < 32; ++bit) {
            // Bit n stands for the sequence n before ackSequence, so with ackSequence 0 bit 1
            // means 65535. Erasing the entry makes repeated acknowledgements harmless and stops a
            // later loss report.
            if (ackBits & (1u << bit)) {
                auto found = m_sentTimes.find(KeyOf(sender, acknowledged));
                if (found != m_sentTimes.end()) {
                    m_acknowledged.push_back(found->first);
                    m_sentTimes.erase(found);
                }
            }
            acknowledged = (acknowledged - 1u) & 0xFFFFu;
        }

        for (int slot = 0; slot < kSlots; ++slot) {
            if (stream.ReadByteBits(1) == 0) continue;
            // A block nobody can read: its length is unknown, so the packet
            // ends here, unrecorded; the rest of the queue waits.
            if (!s_slots[slot].registered || !s_slots[slot].read) return;
            s_slots[slot].read(sender, sequence, stream);
        }
        // A packet whose blocks ran past its end was not read as it was
        // written: it stays unacknowledged, so its sender learns of it as lost.
        if (stream.HasReadOverflow()) continue;

        // Only the newest 16 packets are remembered: an older one counts as
        // new again.
        if (d < 0) {
            info.m_nRecvSequence = sequence;
            // The history moves up by the number of sequences skipped: bits 101 with d = -2 become
            // 10100, and bit 0 then marks this packet, giving 10101. Shifting a 32-bit value by 32
            // or more is undefined, so such a gap clears the history.
            info.m_nRecvBits = -d >= 32 ? 0u : info.m_nRecvBits << -d;
            info.m_nRecvBits |= 1u;
        } else {
            info.m_nRecvBits |= 1u << d;
        }
        info.m_nRecvBits &= 0xFFFFu;
    }
}
