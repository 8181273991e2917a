#pragma once
// Replicated structures: records whose fields (members) are kept equal on
// every machine of a session. A structure writes its members into a packet
// block for one peer, reads them back on the other side and keeps, per member
// and per peer (one bit per member slot of the matching service), whether the
// peer holds the current value. One process-wide version counter orders all
// changes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "online/NetBitStream.h"
#include "online/NetworkId.h"

// The peer-mask queries of the matching service, with empty masks while no
// service exists.
namespace netstruct {
std::uint32_t PeerMask(int peer);
std::uint32_t LocalPeerMask();
std::uint32_t ConnectedPeerMask();
// The process-wide version counter.
std::uint64_t GetVersionCounter();
} // namespace netstruct

class NetStructMember {
public:
    explicit NetStructMember(std::uint32_t sizeBits) : m_nSizeBits(sizeBits) {}
    virtual ~NetStructMember() = default;
    NetStructMember(const NetStructMember&) = delete;
    NetStructMember& operator=(const NetStructMember&) = delete;

    // Reads the member's bits and keeps the stored value.
    virtual void Erase(NetBitStream& stream) = 0;
    virtual void Write(NetBitStream& stream) = 0;
    virtual void Read(NetBitStream& stream) = 0;
    virtual void PostLoad(std::uint32_t /*tag*/) {}
    virtual std::uint32_t GetSizeBits() const { return m_nSizeBits; }

    // Sets the changed flag, resets both masks to the owner mask and takes a
    // new version.
    void MarkChanged();
    void SetHeldBy(std::uint32_t mask);
    bool IsAckedBy(std::uint32_t mask) const { return (m_nAckMask & mask) != 0; }
    // Only for a member changed before `version`: sets or clears the bits.
    void SetSent(std::uint32_t mask, bool sent, std::uint64_t version);
    // For a member changed before `version`: the peers hold it; true.
    bool Acknowledge(std::uint32_t mask, std::uint64_t version);
    // The server asks for every connected peer, a client for the server.
    bool IsAckedByAll() const;
    // Restricts both masks to `mask`.
    void RestrictTo(std::uint32_t mask);

    std::uint64_t GetVersion() const { return m_nVersion; }
    std::uint32_t GetAckMask() const { return m_nAckMask; }
    std::uint32_t GetSentMask() const { return m_nSentMask; }
    std::uint32_t GetOwnerMask() const { return m_nOwnerMask; }
    void SetOwnerMask(std::uint32_t mask) { m_nOwnerMask = mask; }
    bool IsChanged() const { return m_bChanged; }
    // The changed flag, cleared.
    bool TakeChanged() { return std::exchange(m_bChanged, false); }

private:
    std::uint32_t m_nSizeBits;
    std::uint64_t m_nVersion = 0;
    std::uint32_t m_nAckMask = 0xFFFFFFFFu;
    std::uint32_t m_nSentMask = 0xFFFFFFFFu;
    std::uint32_t m_nOwnerMask = 0;
    bool m_bChanged = false;
};

template <typename T>
class NetStructMemberType : public NetStructMember {
public:
    NetStructMemberType(const T& initial, std::uint32_t sizeBits) : NetStructMember(sizeBits), m_value() {
        NetStructMemberType::SetValue(initial);
    }

    // Stores the value; marks the member changed only when it differs.
    virtual void SetValue(const T& value) {
        if (m_value == value) return;
        m_value = value;
        MarkChanged();
    }
    virtual bool TestValue(const T&) const { return true; }
    virtual const T* GetValue() const { return &m_value; }

    void Erase(NetBitStream& stream) override {
        T kept = m_value;
        Read(stream);
        m_value = std::move(kept);
    }

protected:
    T m_value;
};

template <unsigned N>
class NetStructInt : public NetStructMemberType<int> {
    static_assert(N >= 2 && N <= 32);

public:
    explicit NetStructInt(int initial = 0) : NetStructMemberType<int>(initial, N) {}
    // Magnitude as N - 1 bits, then a sign bit (1 for negative).
    void Write(NetBitStream& stream) override {
        const bool negative = m_value < 0;
        const std::uint32_t magnitude =
            negative ? 0u - static_cast<std::uint32_t>(m_value) : static_cast<std::uint32_t>(m_value);
        stream.WriteBits(magnitude, N - 1);
        stream.WriteByteBits(negative ? 1u : 0u, 1);
    }
    void Read(NetBitStream& stream) override {
        const std::uint32_t magnitude = stream.ReadBits(N - 1);
        const bool negative = stream.ReadByteBits(1) != 0;
        const int value = static_cast<int>(magnitude);
        SetValue(negative ? -value : value);
    }
    bool TestValue(const int& value) const override {
        if (N == 32) return true;
        const std::uint32_t magnitude =
            value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
        return magnitude < (1u << (N - 1));
    }
};

template <unsigned N>
class NetStructUInt : public NetStructMemberType<unsigned> {
    static_assert(N >= 1 && N <= 32);

public:
    explicit NetStructUInt(unsigned initial = 0) : NetStructMemberType<unsigned>(initial, N) {}
    void Write(NetBitStream& stream) override { stream.WriteBits(m_value, N); }
    void Read(NetBitStream& stream) override { SetValue(stream.ReadBits(N)); }
    bool TestValue(const unsigned& value) const override { return N == 32 || value < (1u << (N % 32)); }
};

class NetStructBool : public NetStructMemberType<bool> {
public:
    explicit NetStructBool(bool initial = false) : NetStructMemberType<bool>(initial, 1) {}
    void Write(NetBitStream& stream) override { stream.WriteBit(m_value); }
    void Read(NetBitStream& stream) override { SetValue(stream.ReadBit()); }
};

template <unsigned N>
class NetStructString : public NetStructMemberType<std::string> {
public:
    explicit NetStructString(const std::string& initial = std::string())
        : NetStructMemberType<std::string>(initial, 8 * N) {}
    void Write(NetBitStream& stream) override { stream.WriteString(m_value.c_str(), N); }
    void Read(NetBitStream& stream) override { SetValue(stream.ReadString()); }
    bool TestValue(const std::string& value) const override { return value.size() < N; }
};

// An owned byte buffer with its length.
class ByteArray {
public:
    ByteArray() = default;
    ByteArray(const void* bytes, std::uint32_t length) { SetBuffer(bytes, length); }
    ByteArray(const ByteArray& other) { SetBuffer(other.m_pData.get(), other.m_nLength); }
    ByteArray& operator=(const ByteArray& other) {
        if (this != &other) SetBuffer(other.m_pData.get(), other.m_nLength);
        return *this;
    }
    ByteArray(ByteArray&&) noexcept = default;
    ByteArray& operator=(ByteArray&&) noexcept = default;

    void SetBuffer(const void* bytes, std::uint32_t length) {
        std::unique_ptr<std::uint8_t[]> copy;
        if (bytes && length) {
            copy.reset(new std::uint8_t[length]);
            std::memcpy(copy.get(), bytes, length);
        }
        m_pData = std::move(copy);
        m_nLength = m_pData ? length : 0;
    }
    const std::uint8_t* GetData() const { return m_pData.get(); }
    std::uint32_t GetLength() const { return m_nLength; }
    bool operator==(const ByteArray& other) const {
        return m_nLength == other.m_nLength && (m_nLength == 0 || std::memcmp(m_pData.get(), other.m_pData.get(), m_nLength) == 0);
    }

private:
    std::unique_ptr<std::uint8_t[]> m_pData;
    std::uint32_t m_nLength = 0;
};

template <unsigned N>
class NetStructByteArray : public NetStructMemberType<ByteArray> {
public:
    NetStructByteArray() : NetStructMemberType<ByteArray>(ByteArray(), 8 * N) {}

    // The length as 16 bits, then the bytes.
    void Write(NetBitStream& stream) override {
        stream.WriteBits(m_value.GetLength(), 16);
        stream.WriteBytes(m_value.GetData(), m_value.GetLength());
    }
    // A length above N does not fit: the bytes are skipped and the value kept.
    void Read(NetBitStream& stream) override {
        const std::uint32_t length = stream.ReadBits(16);
        if (length > N) {
            stream.SkipBits(length * 8u);
            return;
        }
        std::uint8_t buffer[N > 0 ? N : 1] = {};
        stream.ReadBytes(buffer, length);
        SetValue(ByteArray(buffer, length));
    }

    // Copies the bytes out; their length (0 when empty).
    std::uint32_t GetBuffer(void* destination) const {
        if (m_value.GetLength() && destination) std::memcpy(destination, m_value.GetData(), m_value.GetLength());
        return m_value.GetLength();
    }
    const std::uint8_t* GetBufferPtr() const { return m_value.GetData(); }
    std::uint32_t GetBufferSize() const { return m_value.GetLength(); }
    std::uint32_t GetMaxBufferSize() const { return N; }
    // At most N bytes are kept.
    void SetBuffer(const void* bytes, std::uint32_t length) { SetValue(ByteArray(bytes, std::min(length, N))); }
};

class NetStructNetworkId : public NetStructMemberType<CNetworkId> {
public:
    explicit NetStructNetworkId(const CNetworkId& initial = CNetworkId()) : NetStructMemberType<CNetworkId>(initial, 3) {}
    void Write(NetBitStream& stream) override { m_value.Serialize(stream); }
    void Read(NetBitStream& stream) override {
        CNetworkId id;
        id.Load(stream);
        SetValue(id);
    }
};

class NetStruct {
public:
    static constexpr int kMaxMembers = 32;
    // More packets than this in flight to one peer drop its history.
    static constexpr std::size_t kMaxPacketsInFlight = 32;

    struct tPacketHistory {
        std::uint64_t version = 0;
        std::uint64_t members = 0; // bit i: member i was written
    };

    NetStruct() = default;
    virtual ~NetStruct() = default;
    NetStruct(const NetStruct&) = delete;
    NetStruct& operator=(const NetStruct&) = delete;

    // 0: nothing to send (one 0 bit written), 1: some members written before
    // the stream filled, 2: all members written.
    virtual int Serialize(NetBitStream& stream, int peer, int packetId) { return Serialize(true, stream, peer, packetId); }
    virtual int Serialize(bool send, NetBitStream& stream, int peer, int packetId);
    virtual int SerializeEmpty(NetBitStream& stream);
    virtual int Load(NetBitStream& stream, int peer, std::uint32_t tag);
    virtual int Load(bool apply, NetBitStream& stream, int peer, std::uint32_t tag) {
        return apply ? Load(stream, peer, tag) : Erase(stream);
    }
    // Skips one block.
    virtual int Erase(NetBitStream& stream);
    virtual bool HasChanged();
    virtual std::uint32_t GetChangedMask();
    virtual bool HasDataToSend(int peer);
    // HasDataToSend, and some member not yet sent to the peer since its
    // last change (a peer without a mask bit counts as never sent to).
    bool HasUnsentData(int peer);
    virtual bool IsAcknowledgedByAll();
    virtual bool IsAcknowledgedBy(int peer);
    virtual void SetHeldBy(int peer);
    virtual std::uint32_t GetSizeBits();
    virtual std::uint32_t GetSizeBytes() { return (GetSizeBits() + 7u) / 8u; }
    // The members newly acknowledged by the peer.
    virtual std::uint64_t ProcessAcknowledgedPacket(int peer, int packetId);
    // The members marked for resending to the peer.
    virtual std::uint64_t ProcessLostPacket(int peer, int packetId);

    // Refused (false) beyond kMaxMembers members.
    bool AddMember(NetStructMember* member);
    void SetAuthority(bool authority);
    bool HasAuthority() const { return m_bAuthority; }
    bool IsLoaded() const { return m_bLoaded; }
    std::uint32_t GetLoadTag() const { return m_nLoadTag; }
    int GetMemberCount() const { return m_nMemberCount; }
    NetStructMember* GetMember(int index) const { return m_apMembers[index]; }
    // Number of packets recorded in flight to the peer.
    std::size_t GetPacketsInFlight(int peer) const;

    // Marks every member unsent to every connected peer, one peer, or a mask.
    void MarkAllUnsent();
    void MarkAllUnsentTo(int peer);
    void MarkAllUnsentMask(std::uint32_t mask);

private:
    bool TakeHistory(int peer, int packetId, tPacketHistory& record);

    NetStructMember* m_apMembers[kMaxMembers] = {};
    int m_nMemberCount = 0;
    std::map<int, std::map<int, tPacketHistory>> m_history;
    bool m_bAuthority = false;
    bool m_bLoaded = false;
    std::uint32_t m_nLoadTag = 0;
};

// A fixed array of N structures of type T. At most one element travels in a
// packet: the first that has data the peer has not been sent yet (an element
// with authority always has data to send, so that alone would let the first
// element with authority hide every later one). The elements before it
// write their absent bit.
template <typename T, unsigned N>
class NetStructArray {
public:
    virtual ~NetStructArray() = default;

    T& operator[](unsigned index) { return m_elements[index]; }
    const T& operator[](unsigned index) const { return m_elements[index]; }
    unsigned GetCount() const { return N; }

    virtual bool HasDataToSend(int peer) {
        for (T& element : m_elements)
            if (element.HasUnsentData(peer)) return true;
        return false;
    }
    virtual bool Serialize(NetBitStream& stream, int peer, int packetId) {
        if (!HasDataToSend(peer)) {
            stream.WriteBit(false);
            return false;
        }
        stream.WriteBit(true);
        for (T& element : m_elements) {
            const bool send = element.HasUnsentData(peer);
            if (element.Serialize(send, stream, peer, packetId) != 0) return true;
        }
        return false;
    }
    virtual int Load(NetBitStream& stream, int peer, std::uint32_t tag) {
        if (!stream.ReadBit()) return 0;
        for (T& element : m_elements) {
            const int result = element.Load(stream, peer, tag);
            if (result != 0) return result;
        }
        return 0;
    }
    // Consumes exactly what Serialize wrote: the elements up to and including
    // the first present one.
    virtual int Erase(NetBitStream& stream) {
        if (!stream.ReadBit()) return 0;
        for (T& element : m_elements) {
            const bool present = stream.PeekBit();
            element.Erase(stream);
            if (present) break;
        }
        return 0;
    }
    virtual void ProcessAcknowledgedPacket(int peer, int packetId) {
        for (T& element : m_elements) element.ProcessAcknowledgedPacket(peer, packetId);
    }
    virtual void ProcessLostPacket(int peer, int packetId) {
        for (T& element : m_elements) element.ProcessLostPacket(peer, packetId);
    }

private:
    T m_elements[N];
};
