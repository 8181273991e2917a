/*
 * Serves reads from a byte vector it owns, through a position that never passes the end; the
 * subtraction in read() relies on that.
 */
#pragma once
// A resource-image stream over bytes held in memory.
#include <algorithm>
#include <cstring>
#include <vector>

#include "zorvex/io/ResourceImage.h"

namespace testsupport {

class BytesFileReader : public zorvex::res::FileReader {
public:
    explicit BytesFileReader(std::vector<std::uint8_t> bytes) : m_bytes(std::move(bytes)) {}
    std::int32_t read(void* buffer, std::uint32_t count) override {
        // Reads are cut at the end: with 10 bytes and position 8, asking for 4 gives 2, and the
        // next read gives 0.
        const std::size_t n = std::min<std::size_t>(count, m_bytes.size() - m_pos);
        if (n) std::memcpy(buffer, m_bytes.data() + m_pos, n);
        m_pos += n;
        return static_cast<std::int32_t>(n);
    }
    bool seek(std::int32_t offset) override {
        // Seeking exactly to the end is allowed; a refused seek leaves the position alone.
        if (offset < 0 || static_cast<std::size_t>(offset) > m_bytes.size()) return false;
        m_pos = static_cast<std::size_t>(offset);
        return true;
    }
    std::int32_t size() override { return static_cast<std::int32_t>(m_bytes.size()); }

private:
    std::vector<std::uint8_t> m_bytes;
    std::size_t m_pos = 0;
};

} // namespace testsupport
