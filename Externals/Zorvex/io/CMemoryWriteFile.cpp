#include "zorvex/io/CMemoryWriteFile.h"

#include <algorithm>
#include <cstring>

namespace zorvex::io {

CMemoryWriteFile::CMemoryWriteFile(std::uint32_t initialCapacity)
{
    if (initialCapacity != 0)
        m_data.reserve(initialCapacity);
}

void CMemoryWriteFile::growTo(std::size_t size, std::size_t capacity)
{
    if (size <= m_data.size())
        return;
    if (size > m_data.capacity())
        m_data.reserve(capacity);
    // The new bytes are zero already (see SZeroedArrayAllocator).
    m_data.resize(size);
}

std::int32_t CMemoryWriteFile::write(const void* buffer, std::uint32_t count)
{
    // Twice the needed size when the array must grow (every reserved byte
    // is zero-filled when it is allocated).
    const std::size_t end = std::size_t(m_position) + count;
    growTo(end, end * 2);
    if (count != 0)
        std::memcpy(m_data.data() + m_position, buffer, count);
    m_position = static_cast<std::uint32_t>(end);
    return static_cast<std::int32_t>(count);
}

bool CMemoryWriteFile::seek(std::int32_t position, bool relative)
{
    const std::int64_t target = relative ? std::int64_t(m_position) + position : std::int64_t(position);
    m_position = static_cast<std::uint32_t>(std::max<std::int64_t>(target, 0));
    if (m_position > m_data.size())
        growTo(std::size_t(m_position) + 1, std::size_t(m_position) * 2 + 2);
    return true;
}

} // namespace zorvex::io
