/*
 * Keeps a room's numbered integer and binary values, moves them through bit streams and tests them
 * against search conditions. A bit mask beside each kind of value records which indices are
 * present, so a stored zero or empty binary differs from a missing one. Setters and clearers
 * change value and mask together, and the stream functions pass both on through the net struct. A
 * filter reads a room through its Has and Get functions.
 */
#include "online/RoomAttributes.h"

#include <algorithm>
#include <cstring>

#include "online/Matching.h"

namespace {
// With no matching instance the answer is false, so such a process is treated as a non-server.
bool IsRoomServer() {
    CMatching* matching = PeekMatchingInstance();
    return matching && matching->IsServer();
}
} // namespace

// ---- CRoomAttributes::NetRoomAttributes --------------------------------------------

CRoomAttributes::NetRoomAttributes::NetRoomAttributes() {
    for (auto& value : ints) AddMember(&value);
    for (auto& value : binaries) AddMember(&value);
    AddMember(&intMask);
    AddMember(&binaryMask);
}

// Bits of parts choose what goes over: 1 the integers, 2 binary 0, 4 binaries 3 and 4, 8 binaries
// 1 and 2. With parts 5 and a source binary mask of 27 (binaries 0, 1, 3, 4), dropping bit 0 gives
// 26 and dropping bits 1 and 2 gives 24, so binaries 3 and 4 are copied. Values left out keep what
// the destination held.
void CRoomAttributes::NetRoomAttributes::Copy(const NetRoomAttributes& source, int parts) {
    intMask.SetValue(*source.intMask.GetValue());
    binaryMask.SetValue(*source.binaryMask.GetValue());
    const unsigned intsToCopy = (parts & 1) ? *source.intMask.GetValue() : 0u;
    unsigned binariesToCopy = *source.binaryMask.GetValue();
    if (!(parts & 2)) binariesToCopy &= ~1u;
    if (!(parts & 4)) binariesToCopy &= ~(8u | 16u);
    if (!(parts & 8)) binariesToCopy &= ~(2u | 4u);
    for (int i = 0; i < kInts; ++i)
        if (intsToCopy >> i & 1u) ints[i].SetValue(*source.ints[i].GetValue());
    for (int i = 0; i < kBinaries; ++i)
        if (binariesToCopy >> i & 1u) binaries[i].SetValue(*source.binaries[i].GetValue());
    intMask.SetValue(intsToCopy);
    binaryMask.SetValue(binariesToCopy);
}

// ---- CRoomAttributes ------------------------------------------------------------------

CRoomAttributes::CRoomAttributes(const CRoomAttributes& other) { *this = other; }

CRoomAttributes& CRoomAttributes::operator=(const CRoomAttributes& other) {
    if (this == &other) return *this;
    // Copy does not touch values missing from the source, so the old ones must go first; the self
    // check above keeps this from wiping the source.
    Clear();
    m_net.Copy(other.m_net, kAllParts);
    return *this;
}

CRoomAttributes::~CRoomAttributes() { CRoomAttributes::Clear(); }

void CRoomAttributes::SetInt(int index, int value) {
    if (!ValidInt(index)) return;
    m_net.intMask.SetValue(*m_net.intMask.GetValue() | (1u << index));
    m_net.ints[index].SetValue(value);
}

// A zero or negative length stores an empty binary with its mask bit set, so HasBinary still
// reports it as present.
void CRoomAttributes::SetBinary(int index, const void* data, int length) {
    if (!ValidBinary(index)) return;
    m_net.binaryMask.SetValue(*m_net.binaryMask.GetValue() | (1u << index));
    m_net.binaries[index].SetBuffer(data, length > 0 ? static_cast<std::uint32_t>(length) : 0u);
}

void CRoomAttributes::Clear() {
    for (int i = 0; i < kInts; ++i) ClearInt(i);
    for (int i = 0; i < kBinaries; ++i) ClearBinary(i);
    // The loops cover valid indices; zeroing the whole masks also removes any higher bits a loaded
    // stream may have set.
    m_net.intMask.SetValue(0);
    m_net.binaryMask.SetValue(0);
    m_net.SetAuthority(false);
}

bool CRoomAttributes::HasChanged() { return m_net.HasChanged(); }

void CRoomAttributes::ResendAll() { m_net.MarkAllUnsent(); }

int CRoomAttributes::GetInt(int index) const { return ValidInt(index) ? *m_net.ints[index].GetValue() : 0; }

bool CRoomAttributes::HasInt(int index) const {
    return ValidInt(index) && (*m_net.intMask.GetValue() >> index & 1u) != 0;
}

bool CRoomAttributes::HasBinary(int index) const {
    return ValidBinary(index) && (*m_net.binaryMask.GetValue() >> index & 1u) != 0;
}

// Returns the number of bytes copied, not the stored length: 300 stored bytes read into 256 give
// 256.
int CRoomAttributes::GetBinary(int index, void* destination, int size) const {
    if (!ValidBinary(index) || !destination || size <= 0) return 0;
    const auto& value = m_net.binaries[index];
    const int length = std::min<int>(static_cast<int>(value.GetBufferSize()), size);
    if (length > 0) std::memcpy(destination, value.GetBufferPtr(), static_cast<std::size_t>(length));
    return length;
}

void CRoomAttributes::ClearInt(int index) {
    if (!ValidInt(index)) return;
    m_net.ints[index].SetValue(0);
    m_net.intMask.SetValue(*m_net.intMask.GetValue() & ~(1u << index));
}

void CRoomAttributes::ClearBinary(int index) {
    if (!ValidBinary(index)) return;
    m_net.binaries[index].SetBuffer(nullptr, 0);
    m_net.binaryMask.SetValue(*m_net.binaryMask.GetValue() & ~(1u << index));
}

bool CRoomAttributes::Serialize(int peer, int packet, NetBitStream& stream) {
    // Set again on each call so that it follows the current role; Clear leaves it false.
    m_net.SetAuthority(IsRoomServer());
    return m_net.Serialize(stream, peer, packet) != 0;
}

void CRoomAttributes::LoadFrom(int sender, NetBitStream& stream) { m_net.NetStruct::Load(!IsRoomServer(), stream, sender, 0); }

void CRoomAttributes::Load(NetBitStream& stream) { m_net.NetStruct::Load(stream, -1, 0); }

bool CRoomAttributes::LoadFromBuffer(const void* data, std::uint32_t length) {
    NetBitStream stream(kStreamSize);
    if (!stream.SetData(data, length)) return false;
    Load(stream);
    // Load has already run here, so a false result does not mean the attributes are unchanged.
    return !stream.HasReadOverflow();
}

void CRoomAttributes::SerializeParts(NetBitStream& stream, int parts) const {
    // Masks and values are narrowed in a temporary, so choosing parts leaves m_net and its masks
    // as they were.
    NetRoomAttributes copy;
    copy.Copy(m_net, parts);
    copy.Serialize(stream, -1, -1);
}

// The destination needs room for kStreamSize bytes, the limit handed to GetData.
std::uint32_t CRoomAttributes::SerializeToBuffer(void* destination, int parts) const {
    NetBitStream stream(kStreamSize);
    SerializeParts(stream, parts);
    return stream.GetData(destination, kStreamSize);
}

void CRoomAttributes::ProcessAcknowledgedPacket(int peer, int packet) { m_net.ProcessAcknowledgedPacket(peer, packet); }

void CRoomAttributes::ProcessLostPacket(int peer, int packet) { m_net.ProcessLostPacket(peer, packet); }

// ---- CRoomSearchFilter ------------------------------------------------------------------

void CRoomSearchFilter::Clear() {
    m_ints.clear();
    m_binaries.clear();
}

// An index holds one condition: adding GREATER 5 and then LESS 10 for index 2 leaves just LESS 10.
// The range check keeps the shift defined; the condition is stored either way.
void CRoomSearchFilter::AddIntCondition(int index, int comparison, int value) {
    std::erase_if(m_ints, [index](const tSearchFilterInt& c) { return c.index == index; });
    if (index >= 0 && index < 32) m_nIntMask |= 1u << index;
    m_ints.push_back({index, comparison, value});
}

bool CRoomSearchFilter::AddBinaryCondition(int index, int negate, const void* data, int length) {
    // Checked before the erase, so a refused condition leaves an earlier one for the same index in
    // place.
    if (length < 0 || length > kBinaryValueSize || (length > 0 && !data)) return false;
    std::erase_if(m_binaries, [index](const tSearchFilterBin& c) { return c.index == index; });
    if (index >= 0 && index < 32) m_nBinaryMask |= 1u << index;
    tSearchFilterBin condition{index, negate, {}, length};
    if (length > 0) std::memcpy(condition.value, data, static_cast<std::size_t>(length));
    m_binaries.push_back(condition);
    return true;
}

// All conditions must hold, and a filter with none matches any room. A missing attribute fails the
// match even for NOT_EQUAL or a negated binary condition, and so does an unknown comparison.
bool CRoomSearchFilter::Matches(const CRoomAttributes& attributes) const {
    for (const tSearchFilterInt& c : m_ints) {
        if (!attributes.HasInt(c.index)) return false;
        const int a = attributes.GetInt(c.index);
        bool holds = false;
        switch (c.comparison) {
        case EQUAL: holds = a == c.value; break;
        case NOT_EQUAL: holds = a != c.value; break;
        case LESS: holds = a < c.value; break;
        case LESS_EQUAL: holds = a <= c.value; break;
        case GREATER: holds = a > c.value; break;
        case GREATER_EQUAL: holds = a >= c.value; break;
        default: holds = false; break;
        }
        if (!holds) return false;
    }
    for (const tSearchFilterBin& c : m_binaries) {
        if (!attributes.HasBinary(c.index)) return false;
        std::uint8_t buffer[256];
        const int length = attributes.GetBinary(c.index, buffer, sizeof buffer);
        bool equal = length == c.length && (length == 0 || std::memcmp(buffer, c.value, static_cast<std::size_t>(length)) == 0);
        if (c.negate) equal = !equal;
        if (!equal) return false;
    }
    return true;
}
