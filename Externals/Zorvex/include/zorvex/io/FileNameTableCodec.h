#pragma once
// The scrambling of the file-name table ("file000000.dat") and the shift of
// the first bytes of files reached through it. The engine's reader and the
// tools that prepare such files share this one definition. Header-only and
// dependency-free on purpose.
#include <cstddef>
#include <cstdint>

namespace zorvex::io::nametable {

// The six bytes that end every decoded table.
inline constexpr char kTrailer[6] = {'#', 'Z', 'F', 'N', 'T', '#'};
inline constexpr std::size_t kTrailerSize = sizeof(kTrailer);

// The key the game passes when it registers its table.
inline constexpr std::uint8_t kGameKey = 0x5C;

// Files opened through a table entry and longer than 3 bytes are stored with
// byte i (i < 4) increased by kHeadShift[i] modulo 256.
inline constexpr std::uint8_t kHeadShift[4] = {0x5A, 0x13, 0xC7, 0x3E};

// The running key: after each byte it is recomputed from the clear byte, the
// key argument, the position modulo 3 and the mean of the last three clear
// bytes.
class RunningKey {
public:
    explicit RunningKey(std::uint8_t key) : m_base(key), m_key(key) {}
    std::uint8_t current() const { return m_key; }
    void advance(std::size_t position, std::uint8_t clear) {
        const std::size_t slot = position % 3;
        m_history[slot] = clear;
        const unsigned mean = (unsigned(m_history[0]) + m_history[1] + m_history[2]) / 3;
        const unsigned next = unsigned(clear) * 7u + m_base + unsigned(slot) * 13u + mean;
        m_key = static_cast<std::uint8_t>(next & 0xFFu);
    }

private:
    std::uint8_t m_base;
    std::uint8_t m_key;
    std::uint8_t m_history[3] = {0, 0, 0};
};

// Clear bytes to stored bytes, in place.
inline void scramble(std::uint8_t* data, std::size_t size, std::uint8_t key) {
    RunningKey running(key);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t clear = data[i];
        data[i] = static_cast<std::uint8_t>(clear + running.current());
        running.advance(i, clear);
    }
}

// Stored bytes to clear bytes, in place.
inline void descramble(std::uint8_t* data, std::size_t size, std::uint8_t key) {
    RunningKey running(key);
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t clear = static_cast<std::uint8_t>(data[i] - running.current());
        data[i] = clear;
        running.advance(i, clear);
    }
}

// Applies (stored = true) or undoes (stored = false) the head shift on bytes
// that hold file positions [position, position + count).
inline void shiftHead(std::uint8_t* bytes, std::size_t count, std::int64_t position, bool stored) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::int64_t at = position + static_cast<std::int64_t>(i);
        if (at < 0) continue;
        if (at >= 4) break;
        const std::uint8_t s = kHeadShift[at];
        bytes[i] = static_cast<std::uint8_t>(stored ? bytes[i] + s : bytes[i] - s);
    }
}

} // namespace zorvex::io::nametable
