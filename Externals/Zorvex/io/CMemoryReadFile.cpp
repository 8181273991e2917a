/*
 * Serves reads from a block of memory through the read-file interface, with a cursor that read and
 * seek move. The block is either borrowed from the caller or held by a shared owner that passes it
 * to ZorvexFree when the last holder goes. Views share the block and its owner but keep a cursor
 * of their own.
 */
#include "zorvex/io/CMemoryReadFile.h"

#include <algorithm>
#include <cstring>

#include "zorvex/core/memory.h"

namespace zorvex::io {

CMemoryReadFile::CMemoryReadFile() = default;

CMemoryReadFile::CMemoryReadFile(void* memory, std::int32_t size, const char* name, bool takeOwnership)
    : m_block(static_cast<std::uint8_t*>(memory)), m_size(std::max<std::int32_t>(size, 0)), m_name(name ? name : "") {
    if (takeOwnership && memory) m_owner = std::shared_ptr<void>(memory, [](void* block) { ZorvexFree(block); });
}

CMemoryReadFile::~CMemoryReadFile() = default;

void CMemoryReadFile::setMemory(void* memory, std::int32_t size, const char* name) {
    // The new block is only borrowed. A block owned until now is freed here unless a view still
    // holds it.
    m_owner.reset();
    m_block = static_cast<std::uint8_t*>(memory);
    m_size = memory ? std::max<std::int32_t>(size, 0) : 0;
    m_position = 0;
    m_name = name ? name : "";
}

std::int32_t CMemoryReadFile::read(void* buffer, std::uint32_t count) {
    if (!buffer || !m_block) return 0;
    // Computed in 64 bits so that a large count cannot turn negative. With size 10 and position 8,
    // a request for 5 bytes gives 2.
    const std::int64_t amount = std::min<std::int64_t>(count, static_cast<std::int64_t>(m_size) - m_position);
    if (amount <= 0) return 0;
    std::memcpy(buffer, m_block + m_position, static_cast<std::size_t>(amount));
    m_position += static_cast<std::int32_t>(amount);
    return static_cast<std::int32_t>(amount);
}

bool CMemoryReadFile::readAsync(void* buffer, std::uint32_t count, AsyncReadCallback callback, void* userData) {
    const std::int32_t got = read(buffer, count);
    // The callback runs before this call returns, and its second argument is 1 when nothing was
    // read.
    if (callback) callback(got, got == 0 ? 1 : 0, this, userData);
    return true;
}

bool CMemoryReadFile::readAsyncAt(void* buffer, std::uint32_t count, std::int32_t position,
                                  AsyncReadCallback callback, void* userData) {
    seek(position, false);
    return readAsync(buffer, count, callback, userData);
}

bool CMemoryReadFile::seek(std::int32_t position, bool relative) {
    const std::int64_t target = relative ? static_cast<std::int64_t>(m_position) + position : position;
    if (target < 0 || target > m_size) return false;
    m_position = static_cast<std::int32_t>(target);
    return true;
}

IReadFile* CMemoryReadFile::createView(bool keepPosition) {
    CMemoryReadFile* view = new CMemoryReadFile(m_block, m_size, m_name.c_str(), false);
    // The constructor made the view a borrower; sharing the owner keeps an owned block alive for
    // as long as either file exists.
    view->m_owner = m_owner;
    if (keepPosition) view->m_position = m_position;
    return view;
}

void* CMemoryReadFile::getBuffer(std::int32_t* position) {
    if (position) *position = m_position;
    return m_block;
}

} // namespace zorvex::io
