#pragma once
// Bounds-checked little-endian reading over a block of bytes that came from
// outside (data files, save files). Every read either takes the whole value
// or takes nothing and reports false; the cursor never moves past the end.
#include <cstddef>
#include <cstdint>
#include <cstring>

class ByteCursor {
public:
    ByteCursor(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(data ? size : 0) {}

    std::size_t Size() const { return m_size; }
    std::size_t Pos() const { return m_pos; }
    std::size_t Remaining() const { return m_size - m_pos; }

    // Moves to an absolute position; false (and no move) past the end.
    bool Seek(std::size_t pos) {
        if (pos > m_size) return false;
        m_pos = pos;
        return true;
    }
    bool Skip(std::size_t count) {
        if (count > Remaining()) return false;
        m_pos += count;
        return true;
    }
    bool Bytes(void* out, std::size_t count) {
        if (count > Remaining()) return false;
        if (count) std::memcpy(out, m_data + m_pos, count);
        m_pos += count;
        return true;
    }
    bool U8(std::uint8_t& out) { return Bytes(&out, 1); }
    bool U16(std::uint16_t& out) {
        std::uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool U32(std::uint32_t& out) {
        std::uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        out = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
              (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
        return true;
    }
    bool I32(std::int32_t& out) {
        std::uint32_t v;
        if (!U32(v)) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    }
    bool F32(float& out) {
        std::uint32_t v;
        if (!U32(v)) return false;
        std::memcpy(&out, &v, 4);
        return true;
    }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};

// Little-endian appending into a fixed buffer, the counterpart of ByteCursor
// for the game's own files.
class ByteSink {
public:
    ByteSink(std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    std::size_t Pos() const { return m_pos; }
    bool Bytes(const void* in, std::size_t count) {
        if (count > m_size - m_pos) return false;
        if (count) std::memcpy(m_data + m_pos, in, count);
        m_pos += count;
        return true;
    }
    bool U8(std::uint8_t v) { return Bytes(&v, 1); }
    bool U32(std::uint32_t v) {
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
        return Bytes(b, 4);
    }
    bool I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    bool F32(float v) {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return U32(bits);
    }

private:
    std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
};
