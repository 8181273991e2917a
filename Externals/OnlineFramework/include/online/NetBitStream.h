#pragma once
// The framework's serialisation buffer. Bits fill each byte from the most
// significant bit down; a value of n bits goes as ceil(n / 8) chunks, the
// lowest byte of the value first, each chunk most significant bit first.
// Byte buffers and strings are copied whole bytes in order at whatever bit
// position the stream is at. A write that does not fit sets the sticky
// write-overflow flag and changes nothing; a read that finds too few bits sets
// the read-overflow flag and yields 0. No operation reads or writes outside
// the buffer.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class NetBitStream {
public:
    enum : std::uint32_t { FLAG_READ_OVERFLOW = 1u, FLAG_WRITE_OVERFLOW = 2u };

    // A zero-filled buffer of `capacity` bytes; capacity 0 when it cannot be had.
    explicit NetBitStream(std::uint32_t capacity);
    NetBitStream(const NetBitStream& other);
    NetBitStream& operator=(const NetBitStream& other);
    virtual ~NetBitStream();

    // Equal write positions and equal written bytes.
    bool operator==(const NetBitStream& other) const;

    void Reset();
    // Saves both positions and clears the flags.
    void Mark();
    // Restores the saved positions, clears the flags and clears every bit
    // behind the restored write position.
    void RewindToMark();
    // Copies the written bytes (ceil(write position / 8), at most `capacity`)
    // and returns how many were copied.
    std::uint32_t GetData(void* destination, std::uint32_t capacity) const;
    // Makes `length` bytes the content (write position 8 × length); refused
    // (false) when they exceed the capacity. The read position stays.
    bool SetData(const void* source, std::uint32_t length);

    bool WriteByteBits(std::uint32_t value, std::uint32_t bits);
    std::uint8_t ReadByteBits(std::uint32_t bits);
    bool WriteBits(std::uint32_t value, std::uint32_t bits);
    std::uint32_t ReadBits(std::uint32_t bits);
    bool WriteBit(bool bit);
    bool ReadBit();
    bool WriteBuffer(const void* source, std::uint32_t bits);
    bool ReadBuffer(void* destination, std::uint32_t bits);
    bool WriteBytes(const void* source, std::uint32_t count) { return WriteBuffer(source, count * 8u); }
    bool ReadBytes(void* destination, std::uint32_t count) { return ReadBuffer(destination, count * 8u); }
    // A length byte (the text's length, or at most `maxLength` when it is not
    // 0, and never above 255), then that many bytes of the text.
    bool WriteString(const char* text, std::uint32_t maxLength = 0);
    std::string ReadString();
    // Moves the read position over `bits` written bits, as a ReadBuffer would.
    bool SkipBits(std::uint32_t bits);
    // The bit at the read position without moving; false at the capacity.
    bool PeekBit() const;

    std::uint32_t GetFlags() const { return m_nFlags; }
    bool HasReadOverflow() const { return (m_nFlags & FLAG_READ_OVERFLOW) != 0; }
    bool HasWriteOverflow() const { return (m_nFlags & FLAG_WRITE_OVERFLOW) != 0; }
    std::uint32_t GetSize() const { return m_nSize; }
    std::uint32_t GetReadPos() const { return m_nReadPos; }
    std::uint32_t GetWritePos() const { return m_nWritePos; }
    std::uint32_t GetFreeBits() const { return m_nSize * 8u - m_nWritePos; }
    std::uint32_t GetAvailableBits() const { return m_nWritePos > m_nReadPos ? m_nWritePos - m_nReadPos : 0; }
    const std::uint8_t* GetBuffer() const { return m_pData.get(); }

private:
    void CopyBitsIn(const std::uint8_t* source, std::uint32_t bits);
    void CopyBitsOut(std::uint8_t* destination, std::uint32_t bits) const;

    std::unique_ptr<std::uint8_t[]> m_pData;
    std::uint32_t m_nSize = 0;
    std::uint32_t m_nReadPos = 0;
    std::uint32_t m_nWritePos = 0;
    std::uint32_t m_nMarkRead = 0;
    std::uint32_t m_nMarkWrite = 0;
    std::uint32_t m_nFlags = 0;
};

// A fixed set of streams of one capacity.
class NetBitStreamArray {
public:
    NetBitStreamArray(std::uint32_t count, std::uint32_t capacity);
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_streams.size()); }
    NetBitStream& Get(std::uint32_t index) { return *m_streams[index]; }
    void ResetAll();
    // Appends the content of every stream, in order, to `target`; false when
    // one of them did not fit.
    bool AppendTo(NetBitStream& target) const;

private:
    std::vector<std::unique_ptr<NetBitStream>> m_streams;
};
