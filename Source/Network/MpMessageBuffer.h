#pragma once
// Cursors over the byte arrays in which multiplayer messages are composed and
// parsed. They never grow and never throw: an operation that would run past
// the end moves nothing and sets a sticky overflow flag that the caller checks
// once, after composing or parsing.
#include <cstdint>

class MpMessageBuffer {
public:
    virtual ~MpMessageBuffer();
    MpMessageBuffer(const MpMessageBuffer&) = delete;
    MpMessageBuffer& operator=(const MpMessageBuffer&) = delete;

    // Integers are big-endian except WriteU32LE/ReadFloatLE (a float's bits,
    // least significant byte first).
    void WriteU8(std::uint32_t value);
    void WriteU16(std::uint32_t value);
    void WriteU32(std::uint32_t value);
    void WriteU32LE(std::uint32_t value);
    // Fails (overflow) on a null source, a length of 0 or too few bytes left.
    void WriteBytes(const void* source, int length);

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    float ReadFloatLE();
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
    bool Room(int count);

    std::uint8_t* m_buffer = nullptr;
    int m_position = 0;
    int m_size = 0;
    bool m_ownsBuffer = false;
    bool m_overflow = false;
    std::uint32_t m_mark = 0;
    bool m_variableOpen = false;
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
