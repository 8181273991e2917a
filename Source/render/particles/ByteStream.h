#pragma once
// A cursor over a block of bytes that decodes big-endian integers, IEEE
// floats and length-prefixed strings, and its writing counterpart. The
// particle effect records are read only through ByteStreamReader.
//
// The reader never reads beyond its block: a read that would pass the end
// returns zeros (an empty string, a null pointer), leaves the cursor where
// it was and sets a sticky error flag that the record readers test.
#include <cstdint>
#include <string>

class ByteStreamReader {
public:
    // With `owns` the reader frees the block (allocated with new[]).
    ByteStreamReader(const std::uint8_t* data, std::uint32_t size, bool owns);
    ~ByteStreamReader();
    ByteStreamReader(const ByteStreamReader&) = delete;
    ByteStreamReader& operator=(const ByteStreamReader&) = delete;

    // Moves the cursor to an absolute offset; an offset outside the block
    // sets the error flag (the next read fails).
    void SetPosition(std::int32_t offset);
    std::int32_t GetPosition() const { return m_position; }
    std::uint32_t GetSize() const { return m_size; }
    // Bytes between the cursor and the end of the block.
    std::uint32_t Remaining() const;

    std::int8_t ReadS8();
    std::int16_t ReadS16();
    std::uint32_t ReadU32();
    float ReadF32();
    void ReadVector3(float& x, float& y, float& z);
    // Copies n bytes (zeros when they are not all there).
    void ReadBytes(void* destination, std::uint32_t n);
    // Advances by n and returns the skipped bytes in place; null on overrun.
    const std::uint8_t* Skip(std::uint32_t n);
    // The zero-terminated string at the cursor, in place; "" when no
    // terminator lies inside the block.
    const char* ReadCString();
    // A 16-bit signed length, then that many bytes; a length of 0 or below
    // gives an empty string.
    void ReadString16(std::string& out);

    // Set by the first read that ran past the block; stays set until
    // ClearError.
    bool HasError() const { return m_error; }
    void ClearError() { m_error = false; }
    // Marks the data as broken (a record reader found it inconsistent).
    void SetError() { m_error = true; }

private:
    // Whether n more bytes are there; sets the error flag when not.
    bool Need(std::uint32_t n);

    const std::uint8_t* m_data;
    std::uint32_t m_size;
    std::int32_t m_position = 0;
    bool m_owns;
    bool m_error = false;
};

class ByteStreamWriter {
public:
    explicit ByteStreamWriter(std::uint32_t capacity);
    ~ByteStreamWriter();
    ByteStreamWriter(const ByteStreamWriter&) = delete;
    ByteStreamWriter& operator=(const ByteStreamWriter&) = delete;

    // A new empty buffer of the given capacity; position 0.
    void Reset(std::uint32_t capacity);

    // Each returns false (nothing written) when the writer has no room and
    // cannot grow (capacity 0).
    bool WriteU8(std::uint8_t value);
    bool WriteS16(std::int16_t value);
    bool WriteU32(std::uint32_t value);
    bool WriteF32(float value);
    bool WriteVector3(float x, float y, float z);
    bool WriteBytes(const void* source, std::uint32_t n);
    // The text and its terminator, the count cut to 16 bits.
    bool WriteCString(const char* text);
    // The 16-bit length, then the bytes.
    bool WriteString16(const std::string& text);

    const std::uint8_t* GetData() const { return m_buffer; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    // The largest position ever reached.
    std::uint32_t GetLength() const { return m_length; }
    std::uint32_t GetPosition() const { return m_position; }
    void SetPosition(std::uint32_t position) { m_position = position; }

private:
    bool EnsureRoom(std::uint32_t n);
    void Advance(std::uint32_t n);

    std::uint8_t* m_buffer = nullptr;
    std::uint32_t m_capacity = 0;
    std::uint32_t m_length = 0;
    std::uint32_t m_position = 0;
};
