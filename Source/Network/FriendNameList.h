#pragma once
// The account's friend names, and their packed form for the lobby's friends
// request: for each of the first 220 names a u16 big-endian byte length and
// the name's bytes.
#include <cstdint>

class FriendNameList {
public:
    static constexpr int kMaxPacked = 220;

    FriendNameList() = default;
    ~FriendNameList() { Reset(0); }
    FriendNameList(const FriendNameList&) = delete;
    FriendNameList& operator=(const FriendNameList&) = delete;

    // Frees every name and the packed form; the list then has capacity slots.
    void Reset(int capacity);
    // Stores a copy of name; null when the list is full or name is null.
    const char* Add(const char* name);
    // Builds the packed form of the first names (none for an empty list).
    void Pack();
    void CopyFrom(const FriendNameList& other);

    int Capacity() const { return m_capacity; }
    int Count() const { return m_count; }
    const char* Name(int index) const { return index >= 0 && index < m_count && m_names ? m_names[index] : nullptr; }
    const std::uint8_t* Packed() const { return m_packed; }
    int PackedLength() const { return m_packedLength; }
    int PackedCount() const { return m_packedCount; }

private:
    int m_capacity = 0;
    int m_count = 0;
    char** m_names = nullptr;
    std::uint8_t* m_packed = nullptr;
    int m_packedLength = 0;
    int m_packedCount = 0;
};
