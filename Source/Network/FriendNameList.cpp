/*
 * Keeps heap copies of names in a fixed number of slots and serialises them into one
 * length-prefixed buffer. Reset sets the slot count, Add fills the slots in order, and Pack builds
 * the buffer from the names held at that moment. Add leaves the buffer alone, so Pack must run
 * again to include later names.
 */
#include "FriendNameList.h"

#include <cstring>

void FriendNameList::Reset(int capacity) {
    if (m_names) {
        // Walks the old capacity, so m_capacity may change only after this loop. Unfilled slots
        // are null, which delete[] ignores.
        for (int i = 0; i < m_capacity; ++i) delete[] m_names[i];
        delete[] m_names;
        m_names = nullptr;
    }
    delete[] m_packed;
    m_packed = nullptr;
    m_count = 0;
    m_packedLength = 0;
    m_packedCount = 0;
    m_capacity = capacity > 0 ? capacity : 0;
}

const char* FriendNameList::Add(const char* name) {
    if (m_capacity > 0 && !m_names) m_names = new char*[static_cast<std::size_t>(m_capacity)]();
    if (m_count >= m_capacity || !name) return nullptr;
    delete[] m_names[m_count];
    const std::size_t length = std::strlen(name);
    char* copy = new char[length + 1]();
    std::memcpy(copy, name, length);
    m_names[m_count++] = copy;
    return copy;
}

void FriendNameList::Pack() {
    delete[] m_packed;
    m_packed = nullptr;
    m_packedLength = 0;
    m_packedCount = 0;
    if (m_count == 0) return;
    const int n = m_count < kMaxPacked ? m_count : kMaxPacked;
    std::size_t total = 0;
    // "Ann" and "Bo" need 5 + 4 = 9 bytes. The mask must match the one in the copy loop, or the
    // writes would not fit this total.
    for (int i = 0; i < n; ++i) total += 2 + (std::strlen(m_names[i]) & 0xFFFF);
    m_packed = new std::uint8_t[total];
    std::uint8_t* at = m_packed;
    for (int i = 0; i < n; ++i) {
        const std::size_t length = std::strlen(m_names[i]) & 0xFFFF;
        *at++ = static_cast<std::uint8_t>(length >> 8);
        *at++ = static_cast<std::uint8_t>(length);
        std::memcpy(at, m_names[i], length);
        at += length;
    }
    m_packedLength = static_cast<int>(total);
    m_packedCount = n;
}

void FriendNameList::CopyFrom(const FriendNameList& other) {
    // Reset would otherwise free the names about to be copied.
    if (&other == this) return;
    Reset(other.m_capacity);
    for (int i = 0; i < other.m_count; ++i) Add(other.m_names[i]);
    if (other.m_packed && other.m_packedLength > 0) {
        m_packed = new std::uint8_t[static_cast<std::size_t>(other.m_packedLength)];
        std::memcpy(m_packed, other.m_packed, static_cast<std::size_t>(other.m_packedLength));
        m_packedLength = other.m_packedLength;
        m_packedCount = other.m_packedCount;
    }
}
