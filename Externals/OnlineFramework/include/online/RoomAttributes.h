#pragma once
// What a room says about itself (eight integer and five binary attributes,
// each present or absent) and the conditions a searching player puts on it.
#include <cstdint>
#include <vector>

#include "online/NetBitStream.h"
#include "online/NetStruct.h"

class CRoomAttributes {
public:
    static constexpr int kInts = 8;
    static constexpr int kBinaries = 5;
    static constexpr std::uint32_t kStreamSize = 2048;
    // Copy parts: bit 0 the integers, bit 1 binary 0, bit 2 binaries 3 and 4,
    // bit 3 binaries 1 and 2.
    static constexpr int kAllParts = 15;
    // What room announcements carry: never binaries 1 and 2.
    static constexpr int kAnnouncedParts = 7;

    class NetRoomAttributes : public NetStruct {
    public:
        NetRoomAttributes();
        // Copies the presence masks and the selected parts of `source`.
        void Copy(const NetRoomAttributes& source, int parts);

        NetStructInt<32> ints[kInts];
        NetStructByteArray<256> binaries[kBinaries];
        NetStructUInt<8> intMask;
        NetStructUInt<5> binaryMask;
    };

    CRoomAttributes() = default;
    CRoomAttributes(const CRoomAttributes& other);
    CRoomAttributes& operator=(const CRoomAttributes& other);
    virtual ~CRoomAttributes();

    virtual void SetInt(int index, int value);
    virtual void SetBinary(int index, const void* data, int length);
    virtual void Clear();
    // Also clears the changes.
    virtual bool HasChanged();
    virtual void ResendAll();
    virtual void Reload() {}

    int GetInt(int index) const;
    bool HasInt(int index) const;
    bool HasBinary(int index) const;
    // Copies the bytes (at most `size`); their number.
    int GetBinary(int index, void* destination, int size) const;
    void ClearInt(int index);
    void ClearBinary(int index);

    bool Serialize(int peer, int packet, NetBitStream& stream);
    void LoadFrom(int sender, NetBitStream& stream);
    void Load(NetBitStream& stream);
    // False when the data do not fit the stream or do not hold a whole block.
    bool LoadFromBuffer(const void* data, std::uint32_t length);
    void SerializeParts(NetBitStream& stream, int parts) const;
    // The number of bytes written to `destination` (room for kStreamSize).
    std::uint32_t SerializeToBuffer(void* destination, int parts) const;
    void ProcessAcknowledgedPacket(int peer, int packet);
    void ProcessLostPacket(int peer, int packet);

    NetRoomAttributes& GetNet() { return m_net; }

private:
    static bool ValidInt(int index) { return index >= 0 && index < kInts; }
    static bool ValidBinary(int index) { return index >= 0 && index < kBinaries; }

    NetRoomAttributes m_net;
};

class CRoomSearchFilter {
public:
    enum COMPARISON : int { EQUAL = 0, NOT_EQUAL = 1, LESS = 2, LESS_EQUAL = 3, GREATER = 4, GREATER_EQUAL = 5 };
    static constexpr int kBinaryValueSize = 64;

    struct tSearchFilterInt {
        int index;
        int comparison;
        int value;
    };
    struct tSearchFilterBin {
        int index;
        int negate;
        std::uint8_t value[kBinaryValueSize];
        int length;
    };

    CRoomSearchFilter() = default;
    CRoomSearchFilter(const CRoomSearchFilter&) = default;
    CRoomSearchFilter& operator=(const CRoomSearchFilter&) = default;
    virtual ~CRoomSearchFilter() = default;

    // Empties both lists; the masks stay.
    virtual void Clear();
    // Replaces an earlier condition on the same index.
    void AddIntCondition(int index, int comparison, int value);
    // A value longer than kBinaryValueSize bytes (or a negative length) is
    // refused: false, and the filter is unchanged.
    bool AddBinaryCondition(int index, int negate, const void* data, int length);
    bool Matches(const CRoomAttributes& attributes) const;

    const std::vector<tSearchFilterInt>& GetIntConditions() const { return m_ints; }
    const std::vector<tSearchFilterBin>& GetBinaryConditions() const { return m_binaries; }
    std::uint32_t GetIntMask() const { return m_nIntMask; }
    std::uint32_t GetBinaryMask() const { return m_nBinaryMask; }

private:
    std::vector<tSearchFilterInt> m_ints;
    std::vector<tSearchFilterBin> m_binaries;
    std::uint32_t m_nIntMask = 0;
    std::uint32_t m_nBinaryMask = 0;
};
