#pragma once
// Cursors over the byte arrays in which multiplayer messages are composed and
// parsed. They never grow and never throw: an operation that would run past
// the end moves nothing and sets a sticky overflow flag that the caller checks
// once, after composing or parsing.
#include <bit>
#include <cstdint>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the cursors copy little-endian words as they lie");

class MpMessageBuffer {
public:
    virtual ~MpMessageBuffer();
    MpMessageBuffer(const MpMessageBuffer&) = delete;
    MpMessageBuffer& operator=(const MpMessageBuffer&) = delete;

    // Integers are big-endian except WriteU32LE/ReadFloatLE (a float's bits,
    // least significant byte first).
    void WriteU8(std::uint32_t value) {
        if (Room(1)) m_buffer[m_position++] = static_cast<std::uint8_t>(value);
    }
    void WriteU16(std::uint32_t value) {
        if (!Room(2)) return;
        m_buffer[m_position] = static_cast<std::uint8_t>(value >> 8);
        m_buffer[m_position + 1] = static_cast<std::uint8_t>(value);
        m_position += 2;
    }
    void WriteU32(std::uint32_t value) { Put32(__builtin_bswap32(value)); }
    void WriteU32LE(std::uint32_t value) { Put32(value); }
    // Fails (overflow) on a null source, a length of 0 or too few bytes left.
    void WriteBytes(const void* source, int length);

    std::uint8_t ReadU8() { return Room(1) ? m_buffer[m_position++] : 0; }
    std::uint16_t ReadU16() {
        if (!Room(2)) return 0;
        const auto value = static_cast<std::uint16_t>(m_buffer[m_position] << 8 | m_buffer[m_position + 1]);
        m_position += 2;
        return value;
    }
    std::uint32_t ReadU32() {
        std::uint32_t bits = 0;
        return Get32(&bits) ? __builtin_bswap32(bits) : 0;
    }
    float ReadFloatLE() {
        std::uint32_t bits = 0;
        float value = 0.0f;
        if (Get32(&bits)) std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void ReadBytes(void* destination, int length);

    // A message that carries its own length: the type byte, then a 16-bit
    // length that EndVariableMessage fills with the bytes written since.
    void BeginVariableMessage(std::uint8_t type);
    void EndVariableMessage();

    // The size becomes the position: the number of bytes composed, including
    // a writer's 13 reserved header bytes.
    void Finish() { m_size = m_position; }
    int GetSize() const { return m_size; }
    int GetPosition() const { return m_position; }
    std::uint8_t* GetBuffer() { return m_buffer; }
    const std::uint8_t* GetBuffer() const { return m_buffer; }
    bool HasOverflow() const { return m_overflow; }

protected:
    // Over a caller's array.
    MpMessageBuffer(std::uint8_t* buffer, int size, int start, int limit);
    // With an own zero-filled array of `size` bytes.
    MpMessageBuffer(int size, int start, int limit);

private:
    // Whether `count` more bytes fit; sets the overflow flag when not.
    bool Room(int count) {
        if (count >= 0 && m_size - m_position >= count) return true;
        m_overflow = true;
        return false;
    }
    // Four bytes as they lie in memory (the host is little-endian).
    void Put32(std::uint32_t littleEndian) {
        if (!Room(4)) return;
        std::memcpy(m_buffer + m_position, &littleEndian, 4);
        m_position += 4;
    }
    bool Get32(std::uint32_t* littleEndian) {
        if (!Room(4)) return false;
        std::memcpy(littleEndian, m_buffer + m_position, 4);
        m_position += 4;
        return true;
    }

    std::uint8_t* m_buffer = nullptr;
    int m_position = 0;
    int m_size = 0;
    bool m_ownsBuffer = false;
    bool m_overflow = false;
    std::uint32_t m_mark = 0;
};

// Composes a message or a packet body; the first 13 bytes stay free for the
// transport's packet header. Sizes above 1024 are flagged at construction.
class MpMessageWriter : public MpMessageBuffer {
public:
    static constexpr int kStart = 13;
    static constexpr int kLimit = 1024;
    explicit MpMessageWriter(int size) : MpMessageBuffer(size, kStart, kLimit) {}
    MpMessageWriter(std::uint8_t* buffer, int size) : MpMessageBuffer(buffer, size, kStart, kLimit) {}
};

// Parses one received message from its first byte (the type); with an own
// array it also composes the lobby report, which has no packet header. Sizes
// above 1011 are flagged at construction.
class MpMessageReader : public MpMessageBuffer {
public:
    static constexpr int kLimit = 1011;
    explicit MpMessageReader(int size) : MpMessageBuffer(size, 0, kLimit) {}
    // Reading never writes into `data`.
    MpMessageReader(const std::uint8_t* data, int size)
        : MpMessageBuffer(const_cast<std::uint8_t*>(data), size, 0, kLimit) {}
};
