/*
 * Carries typed messages between session members, with resending, duplicate detection and
 * forwarding through the server. Send queues a message, WriteBlock packs it into a peer's packet,
 * ReadBlock rebuilds it at the other end, and HandleReceived puts a copy in the received queue
 * and, on the server, queues one for the other destinations. Acknowledged and Lost report back by
 * packet and change bits in the message masks, from which Update decides when a message can be
 * deleted. The queues own their messages. Types must be registered before they can be created or
 * read, and m_sendMutex is taken before any mutex nested with it.
 */
#include "online/Messaging.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "online/Matching.h"
#include "online/NetBitStream.h"
#include "online/OnlineClock.h"
#include "online/PacketManager.h"

namespace {
// The index into these two parallel tables is the type number that goes on the wire, so peers must
// give the same type the same index. An empty name marks a free slot.
char s_typeNames[CMessage::kTypes][CMessage::kNameSize];
CMessage::tFactory s_factories[CMessage::kTypes];
bool s_typesReset = false;
bool s_registrationLocked = false;
// One counter serves all destinations, so a receiver can see gaps that are simply messages
// addressed to others.
std::atomic<std::uint32_t> s_sequenceCounter{0};

std::mutex s_instanceMutex;
CMessaging* s_instance = nullptr;

// Only the low 12 bits of a sequence take part in a key: a longer run of
// sequences names every key already.
constexpr std::int64_t kDistinctSequences = 4096;

CMatching* Matching() { return PeekMatchingInstance(); }
int LocalMember() { return Matching() ? Matching()->GetMemberId() : 0; }
int ServerMember() { return Matching() ? Matching()->GetServerMemberId() : 0; }
std::uint32_t MaskOf(int member) { return Matching() ? Matching()->GetMemberMask(member) : 0u; }
bool IsServer() { return Matching() && Matching()->IsServer(); }

std::uint16_t KeyOf(std::uint32_t sequence, int sender) {
    // The key packs 12 bits of the sequence above 4 bits of the sender's mask: sequence 5 from
    // mask 0x2 gives 0x52, and sequence 4101 from the same sender gives 0x52 again.
    return static_cast<std::uint16_t>(((sequence << 4) & 0xFFFFu) | (MaskOf(sender) & 0xFu));
}

void WriteWord(std::uint8_t* bytes, std::uint32_t value) {
    // Lowest byte first whatever the host's own order: 0x01020304 is written as 04 03 02 01.
    for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint32_t ReadWord(const std::uint8_t* bytes) {
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
}
} // namespace

// ---- CMessage --------------------------------------------------------------------------------

CMessage::CMessage(const char* typeName, bool numbered) {
    const int index = FindType(typeName);
    m_nType = index < 0 ? kUnknownType : index;
    m_nSender = LocalMember();
    if (numbered) m_nSequence = s_sequenceCounter.fetch_add(1);
    m_nCreateTick = GetOnlineClock().GetFrameCount();
}

void CMessage::ClearData() {
    if (void* data = GetDataPtr()) std::memset(data, 0, static_cast<std::size_t>(GetDataSize()));
}

int CMessage::WriteData(NetBitStream& stream) {
    void* data = GetDataPtr();
    if (!data) return 0;
    stream.WriteBytes(data, static_cast<std::uint32_t>(GetDataSize()));
    return GetDataSize();
}

void CMessage::ReadData(NetBitStream& stream) {
    if (void* data = GetDataPtr()) stream.ReadBytes(data, static_cast<std::uint32_t>(GetDataSize()));
}

CMessage* CMessage::Clone() {
    // A clone goes through the wire form, so it carries type, sequence, sender, destination and
    // payload, while its acknowledged and sent masks are those of a newly created message. The
    // form takes 17 bytes plus the payload: 20 data bytes need 37 and the buffer has 72.
    NetBitStream stream(static_cast<std::uint32_t>(2 * GetDataSize() + 32));
    Write(stream);
    return Read(stream);
}

void CMessage::ResetTypes() {
    if (s_typesReset) return;
    s_typesReset = true;
    std::memset(s_typeNames, 0, sizeof s_typeNames);
    std::fill(std::begin(s_factories), std::end(s_factories), nullptr);
}

void CMessage::SetRegistrationLocked(bool locked) { s_registrationLocked = locked; }

int CMessage::FindType(const char* name) {
    if (!name) return -1;
    for (int i = 0; i < kTypes; ++i)
        if (s_typeNames[i][0] && std::strncmp(s_typeNames[i], name, kNameSize) == 0) return i;
    return -1;
}

int CMessage::RegisterType(const char* name, tFactory factory) {
    if (s_registrationLocked || !name || !name[0]) return -1;
    // Registering a known name again keeps its index and replaces the factory. A new name takes
    // the first free slot, and a full table gives -1.
    int index = FindType(name);
    for (int i = 0; index < 0 && i < kTypes; ++i)
        if (!s_typeNames[i][0]) index = i;
    if (index < 0) return -1;
    // A name of the full 64 bytes is kept without a terminator; the lookups
    // compare at most 64 bytes.
    std::strncpy(s_typeNames[index], name, kNameSize);
    s_factories[index] = factory;
    return index;
}

CMessage* CMessage::Create(int index, int argument) {
    if (index < 0 || index >= kTypes || !s_factories[index]) return nullptr;
    CMessage* message = s_factories[index](argument & 0xFF);
    if (!message) return nullptr;
    message->Initialise();
    message->ClearData();
    // The sender known at this point counts as having acknowledged the message. For one being read
    // from a stream that is the local member, since Read fills in the wire's sender afterwards.
    if (!message->m_bIncludeSelf) message->m_nAckMask |= MaskOf(message->m_nSender);
    return message;
}

CMessage* CMessage::CreateByName(const char* name, int argument) { return Create(FindType(name), argument); }

void CMessage::ResetSequenceCounter() { s_sequenceCounter.store(0); }

void CMessage::Write(NetBitStream& stream) {
    // The type byte comes first because Read has to pick the factory before it can take in the
    // rest. Read ignores the type repeated in the fourth word.
    stream.WriteByteBits(static_cast<std::uint32_t>(m_nType) & 0xFFu, 8);
    std::uint8_t words[16];
    WriteWord(words, m_nSequence);
    WriteWord(words + 4, m_nDestMask);
    WriteWord(words + 8, static_cast<std::uint32_t>(m_nSender));
    WriteWord(words + 12, static_cast<std::uint32_t>(m_nType));
    stream.WriteBytes(words, sizeof words);
    WriteData(stream);
}

CMessage* CMessage::Read(NetBitStream& stream) {
    const int type = stream.ReadByteBits(8);
    CMessage* message = Create(type, 0);
    if (!message) return nullptr;
    std::uint8_t words[16] = {};
    stream.ReadBytes(words, sizeof words);
    message->m_nSequence = ReadWord(words);
    message->m_nDestMask = ReadWord(words + 4);
    message->m_nSender = static_cast<int>(ReadWord(words + 8));
    // The message is of the type its factory made, whatever the sender wrote
    // in its type word: a user finding it by type name casts it to that type.
    message->m_nType = type;
    message->ReadData(stream);
    return message;
}

void CMessage::SetDestination(std::uint32_t mask) {
    // A message that is not direct is aimed at the server whatever mask the caller gives. The
    // sender's bit then follows m_bIncludeSelf: a direct broadcast from mask 0x2 without it ends
    // as 0xFFFFFFFD. Local messages skip that step, so the server's own non-direct message stays
    // addressed to the server.
    m_nDestMask = m_bDirect ? mask : MaskOf(ServerMember());
    if (IsLocal()) return;
    if (m_bIncludeSelf)
        m_nDestMask |= MaskOf(m_nSender);
    else
        m_nDestMask &= ~MaskOf(m_nSender);
}

bool CMessage::CompareMsgSendPriority(const CMessage* first, const CMessage* second) {
    return first->m_nPriority < second->m_nPriority;
}

bool CMessage::IsExpired() const {
    // A lifetime of 0 means no expiry. The test is strict: created at frame 100 with lifetime 30,
    // a message is still valid at 130 and expires at 131.
    return m_nLifetime != 0 && m_nCreateTick + m_nLifetime < GetOnlineClock().GetFrameCount();
}

bool CMessage::IsForMember(int member) const { return (m_nDestMask & MaskOf(member)) != 0; }
bool CMessage::IsAcknowledgedBy(int member) const { return (m_nAckMask & MaskOf(member)) != 0; }
bool CMessage::IsFromServer() const { return m_nSender == ServerMember(); }
bool CMessage::IsFromSelf() const { return m_nSender == LocalMember(); }
void CMessage::SetReceivedBy(int member) { m_nAckMask |= MaskOf(member); }

void CMessage::SetSentTo(int member, bool sent) {
    // Priority 0 stays unmarked, so WriteBlock can repeat it in successive packets until it is
    // acknowledged. Other priorities are sent again after a loss report clears the mark.
    if (m_nPriority == 0)
        m_nSentMask = 0;
    else if (sent)
        m_nSentMask |= MaskOf(member);
    else
        m_nSentMask &= ~MaskOf(member);
}

bool CMessage::IsLocal() const { return m_bLocalOnly || (IsFromServer() && !m_bDirect); }

std::uint16_t CMessage::GetKey() const { return KeyOf(m_nSequence, m_nSender); }

// ---- CMessaging ------------------------------------------------------------------------------

CMessaging* CMessaging::GetInstance() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    if (!s_instance) s_instance = new (std::nothrow) CMessaging();
    return s_instance;
}

int CMessaging::Create() { return GetInstance() ? 0 : -1; }

void CMessaging::Destroy() {
    CMessaging* messaging = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_instanceMutex);
        messaging = s_instance;
        s_instance = nullptr;
    }
    delete messaging;
}

bool CMessaging::IsReady() {
    std::lock_guard<std::mutex> lock(s_instanceMutex);
    return s_instance && s_instance->m_bReady;
}

CMessaging::CMessaging() {
    // Clear locks these mutexes, so they must exist first. The slot is registered after that,
    // because its callbacks use both the mutexes and the queues.
    MutexInit(&m_receivedMutex);
    MutexInit(&m_sendMutex);
    MutexInit(&m_sequenceMutex);
    MutexInit(&m_packetMutex);
    Clear(true);
    CPacketManager::RegisterSlot(kSlot, &WriteBlock, &ReadBlock, &Acknowledged, &Lost);
    m_bReady = 1;
}

CMessaging::~CMessaging() {
    CPacketManager::UnregisterSlot(kSlot);
    Clear(true);
    MutexDestroy(&m_packetMutex);
    MutexDestroy(&m_sequenceMutex);
    MutexDestroy(&m_sendMutex);
    MutexDestroy(&m_receivedMutex);
}

void CMessaging::Broadcast(CMessage* message) {
    message->SetDestination(0xFFFFFFFFu);
    Send(message);
}

void CMessaging::SendToServer(CMessage* message) {
    message->SetDestination(MaskOf(ServerMember()));
    Send(message);
}

void CMessaging::SendTo(CMessage* message, int member) {
    if (member == LocalMember()) {
        Deliver(message);
        return;
    }
    message->SetDestination(MaskOf(member));
    Send(message);
}

void CMessaging::Send(CMessage* message) {
    if (!message) return;
    // Send takes ownership. A local message is deleted inside HandleReceived, a queued one when
    // Update finds it done, so the caller must not delete the pointer or count on it afterwards.
    if (message->IsLocal()) {
        HandleReceived(message);
        return;
    }
    CMutexHolder hold(&m_sendMutex);
    message->SetReceivedBy(LocalMember());
    m_sendQueue.push_back(message);
    // A stable sort: equal priorities keep their order.
    m_sendQueue.sort(&CMessage::CompareMsgSendPriority);
    if (message->m_bUrgent)
        if (CPacketManager* packets = CPacketManager::GetInstance()) packets->SetLastSendTime(0);
}

void CMessaging::HandleReceived(CMessage* message) {
    // The local reader and the forwarding path get clones of their own, and the original is
    // deleted in the end. The server forwards when destinations beyond itself remain: mask 0x7
    // with server mask 0x1 leaves 0x6, so a copy is queued.
    if (message->IsForMember(LocalMember()) && !IsDuplicate(message))
        if (CMessage* copy = message->Clone()) Deliver(copy);
    if (IsServer() && !message->IsLocal() && (message->m_nDestMask & ~MaskOf(ServerMember())) != 0)
        if (CMessage* copy = message->Clone()) Send(copy);
    delete message;
}

bool CMessaging::IsDuplicate(const CMessage* message) {
    if (message->IsLocal()) return false;
    CMutexHolder hold(&m_sequenceMutex);
    auto low = m_lowest.find(message->m_nSender);
    auto high = m_highest.find(message->m_nSender);
    if (low == m_lowest.end() || high == m_highest.end()) return false;
    // Between the lowest and highest number seen, everything counts as received except the listed
    // gaps. With a range of 3 to 7 and 5 missing, 6 is a duplicate while 5 and 8 are new. Nothing
    // is recorded here; Deliver does that.
    if (m_missing.count(message->GetKey())) return false;
    const int sequence = static_cast<int>(message->m_nSequence);
    return sequence >= low->second && sequence <= high->second;
}

void CMessaging::RecordSequence(const CMessage* message) {
    CMutexHolder hold(&m_sequenceMutex);
    const int sender = message->m_nSender;
    const int sequence = static_cast<int>(message->m_nSequence);
    auto addMissing = [&](std::int64_t from, std::int64_t to) {
        // Strictly between; keys repeat after 4096 sequences, so a longer gap
        // (from a peer's arbitrary numbers) adds nothing more.
        const std::int64_t last = std::min(to - 1, from + kDistinctSequences);
        for (std::int64_t s = from + 1; s <= last; ++s) m_missing.insert(KeyOf(static_cast<std::uint32_t>(s), sender));
    };
    // The first message sets both bounds. With 3 as the highest, a 7 adds 4, 5 and 6 as missing; a
    // late 5 then moves neither bound and just leaves the missing set.
    if (m_lowest.find(sender) == m_lowest.end() || m_highest.find(sender) == m_highest.end()) {
        m_lowest[sender] = m_highest[sender] = sequence;
    } else if (sequence < m_lowest[sender]) {
        addMissing(sequence, m_lowest[sender]);
        m_lowest[sender] = sequence;
    } else if (sequence > m_highest[sender]) {
        addMissing(m_highest[sender], sequence);
        m_highest[sender] = sequence;
    }
    // Erasing has to come last: across a distance of more than 4096, addMissing also inserts a key
    // equal to this message's own.
    m_missing.erase(message->GetKey());
}

void CMessaging::Deliver(CMessage* message) {
    RecordSequence(message);
    CMutexHolder hold(&m_receivedMutex);
    m_received.push_back(message);
}

CMessage* CMessaging::FindReceived(const char* typeName) {
    // The queue keeps ownership. A message whose m_bDone is set is skipped here and deleted by the
    // next ExpireReceived, so the returned pointer must not be kept across that call or Clear.
    const int type = CMessage::FindType(typeName);
    CMutexHolder hold(&m_receivedMutex);
    for (CMessage* message : m_received)
        if (!message->m_bDone && message->m_nType == type) return message;
    return nullptr;
}

bool CMessaging::HasReceived(const char* typeName) { return FindReceived(typeName) != nullptr; }

bool CMessaging::CheckSendQueue(const char* typeName) {
    CMutexHolder hold(&m_sendMutex);
    if (!typeName) return !m_sendQueue.empty();
    const int type = CMessage::FindType(typeName);
    for (CMessage* message : m_sendQueue)
        if (message->m_nType == type) return false;
    return true;
}

void CMessaging::Clear(bool all) {
    {
        CMutexHolder hold(&m_sendMutex);
        for (CMessage* message : m_sendQueue) delete message;
        m_sendQueue.clear();
    }
    {
        CMutexHolder hold(&m_receivedMutex);
        for (CMessage* message : m_received) delete message;
        m_received.clear();
    }
    CMutexHolder sequences(&m_sequenceMutex);
    CMutexHolder packets(&m_packetMutex);
    m_missing.clear();
    m_packetMessages.clear();
    // A partial clear keeps the sequence ranges, so numbers already seen from a sender are still
    // refused. A full one forgets them and restarts the local numbering at 0.
    if (all) {
        m_highest.clear();
        m_lowest.clear();
        CMessage::ResetSequenceCounter();
    }
}

void CMessaging::Update() {
    if (!m_bReady) return;
    CMutexHolder hold(&m_sendMutex);
    const int local = LocalMember();
    const bool server = IsServer();
    for (CMessage* message : m_sendQueue) {
        // The server hands its own queued messages to itself here. Deliver records the sequence,
        // so IsDuplicate stops a second copy on the next Update while the message still waits for
        // others.
        if (server && message->IsFromSelf() && message->IsForMember(local) && !IsDuplicate(message)) {
            if (CMessage* copy = message->Clone()) Deliver(copy);
            message->SetReceivedBy(message->m_nSender);
        }
        bool delivered = false;
        if (!server) {
            delivered = message->IsAcknowledgedBy(ServerMember());
        } else {
            // Members that are no longer connected do not hold a message back. Connected 0x7,
            // destination 0x6 and acknowledged 0x3 leave 0x4, so one member is still awaited.
            const std::uint32_t waiting = Matching() ? Matching()->GetConnectedMemberMask() & message->m_nDestMask : 0u;
            delivered = (waiting & ~message->m_nAckMask) == 0;
        }
        if (!message->m_bReliable || delivered) message->m_bDone = 1;
    }
    for (auto it = m_sendQueue.begin(); it != m_sendQueue.end();) {
        if ((*it)->m_bDone) {
            delete *it;
            it = m_sendQueue.erase(it);
        } else {
            ++it;
        }
    }
}

void CMessaging::ExpireReceived() {
    CMutexHolder hold(&m_receivedMutex);
    for (CMessage* message : m_received)
        if (message->IsExpired()) message->m_bDone = 1;
    for (auto it = m_received.begin(); it != m_received.end();) {
        if ((*it)->m_bDone) {
            delete *it;
            it = m_received.erase(it);
        } else {
            ++it;
        }
    }
}

void CMessaging::Dump(const char* prefix, std::list<CMessage*>& messages, tMutex* mutex) {
    CMutexHolder hold(mutex);
    if (messages.empty()) return;
    std::printf("%s", prefix);
    for (const CMessage* message : messages)
        std::printf("[%i:%i|A:0x%X|D:0x%X] ", message->m_nSender, static_cast<int>(message->m_nSequence),
                    message->m_nAckMask, message->m_nDestMask);
    std::printf("\n");
}

void CMessaging::DumpReceived() { Dump("RQ> ", m_received, &m_receivedMutex); }
void CMessaging::DumpSent() { Dump("SQ> ", m_sendQueue, &m_sendMutex); }

std::size_t CMessaging::CountSendQueue() {
    CMutexHolder hold(&m_sendMutex);
    return m_sendQueue.size();
}

std::size_t CMessaging::CountReceived() {
    CMutexHolder hold(&m_receivedMutex);
    return m_received.size();
}

bool CMessaging::IsMissing(std::uint16_t key) {
    CMutexHolder hold(&m_sequenceMutex);
    return m_missing.count(key) != 0;
}

// ---- the packet manager's slot ---------------------------------------------------------------

bool CMessaging::WriteBlock(int peer, std::uint32_t packet, NetBitStream& stream) {
    CMessaging* messaging = GetInstance();
    if (!messaging) return false;
    CMutexHolder hold(&messaging->m_sendMutex);
    if (messaging->m_sendQueue.empty()) {
        stream.WriteByteBits(0, 1);
        return false;
    }
    // The block is a chain of flags: this 1, then a 1 before each message and a 0 after the last.
    // Two messages give 1, 1, message, 1, message, 0, and ReadBlock walks the same pattern.
    stream.WriteByteBits(1, 1);
    const bool server = IsServer();
    const std::uint32_t peerMask = MaskOf(peer);
    std::set<std::uint16_t> keys;
    for (CMessage* message : messaging->m_sendQueue) {
        if (message->m_bDone || message->IsAcknowledgedBy(peer)) continue;
        const bool destination = message->IsForMember(peer);
        // A client gives the server even messages addressed to others, because HandleReceived
        // forwards them there; another peer gets what names it as a destination. The server sends
        // to named destinations alone. A message marked as sent to this peer waits until a loss
        // clears the mark.
        const bool excluded = !(destination || (!server && peer == ServerMember())) || (message->m_nSentMask & peerMask);
        if (excluded || !(destination || !server)) continue;
        // Room for the type byte and the list's bits too: a block that
        // overflowed would be dropped whole while its messages counted as sent.
        const int room = static_cast<int>(stream.GetSize()) - static_cast<int>((stream.GetWritePos() + 7u) / 8u) - 1;
        // A message that does not fit is passed over, and a smaller one behind it may still go.
        // With 100 bytes and 81 bits written, 11 bytes are used and room is 88, enough for 70 data
        // bytes.
        if (room < message->GetDataSize() + 16 + 2) continue;
        stream.WriteByteBits(1, 1);
        message->Write(stream);
        keys.insert(message->GetKey());
        message->SetSentTo(peer, true);
    }
    stream.WriteByteBits(0, 1);
    CMutexHolder packets(&messaging->m_packetMutex);
    messaging->m_packetMessages[peer][packet] = keys;
    // Without a message for this peer the block leaves the packet.
    return !keys.empty();
}

void CMessaging::ReadBlock(int, std::uint32_t, NetBitStream& stream) {
    CMessaging* messaging = GetInstance();
    if (!messaging || stream.ReadByteBits(1) == 0) return;
    while (stream.ReadByteBits(1) == 1) {
        // The length of an unknown type is not on the wire: nothing behind
        // it can be read, neither the rest of this block nor the blocks of
        // the later slots, which would be read from the wrong bits.
        CMessage* message = CMessage::Read(stream);
        if (!message) {
            stream.SkipBits(stream.GetAvailableBits());
            return;
        }
        messaging->HandleReceived(message);
    }
}

void CMessaging::MarkPacket(int peer, std::uint32_t packet, bool acknowledged) {
    // The packet lock is released before the send lock is taken. WriteBlock nests them the other
    // way round, so holding both here could deadlock.
    std::set<std::uint16_t> keys;
    {
        CMutexHolder packets(&m_packetMutex);
        auto forPeer = m_packetMessages.find(peer);
        if (forPeer == m_packetMessages.end()) return;
        auto record = forPeer->second.find(packet);
        if (record == forPeer->second.end()) return;
        keys = std::move(record->second);
        forPeer->second.erase(record);
    }
    CMutexHolder hold(&m_sendMutex);
    for (CMessage* message : m_sendQueue) {
        // Keys are compared, not pointers, because Update may have deleted a message since its
        // packet was written. A loss clears the sent bit, which lets the next WriteBlock for this
        // peer pick the message up again.
        if (!keys.count(message->GetKey())) continue;
        if (acknowledged)
            message->SetReceivedBy(peer);
        else
            message->SetSentTo(peer, false);
    }
}

void CMessaging::Acknowledged(int peer, std::uint32_t packet) {
    if (CMessaging* messaging = GetInstance()) messaging->MarkPacket(peer, packet, true);
}

void CMessaging::Lost(int peer, std::uint32_t packet) {
    if (CMessaging* messaging = GetInstance()) messaging->MarkPacket(peer, packet, false);
}
