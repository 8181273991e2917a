#pragma once
// The fuzz input as the byte source of an XML reader: read once, front to
// back.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "zorvex/io/IXMLReader.h"

namespace fuzzsupport {

class BytesSource : public zorvex::io::IFileReadCallBack {
public:
    BytesSource(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    int read(void* buffer, int sizeToRead) override {
        std::size_t n = static_cast<std::size_t>(sizeToRead);
        if (n > m_size) n = m_size;
        if (n) std::memcpy(buffer, m_data, n);
        m_data += n;
        m_size -= n;
        return static_cast<int>(n);
    }
    long getSize() const override { return static_cast<long>(m_size); }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

} // namespace fuzzsupport
