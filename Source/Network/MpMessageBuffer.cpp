#include "Network/MpMessageBuffer.h"

#include <cstring>

MpMessageBuffer::MpMessageBuffer(std::uint8_t* buffer, int size, int start, int limit)
    : m_buffer(buffer), m_position(start), m_size(size), m_overflow(size > limit) {}

MpMessageBuffer::MpMessageBuffer(int size, int start, int limit)
    : m_buffer(new std::uint8_t[size > 0 ? size : 1]()), m_position(start), m_size(size), m_ownsBuffer(true),
      m_overflow(size > limit) {}

MpMessageBuffer::~MpMessageBuffer() {
    if (m_ownsBuffer) delete[] m_buffer;
    m_buffer = nullptr;
    m_position = 0;
    m_size = 0;
    m_ownsBuffer = false;
    m_overflow = false;
    m_mark = 0;
}

void MpMessageBuffer::WriteBytes(const void* source, int length) {
    if (!source || length <= 0 || !Room(length)) {
        m_overflow = true;
        return;
    }
    std::memcpy(m_buffer + m_position, source, static_cast<std::size_t>(length));
    m_position += length;
}

void MpMessageBuffer::ReadBytes(void* destination, int length) {
    if (!destination || length < 0 || !Room(length)) {
        m_overflow = true;
        return;
    }
    if (length == 0) return;
    std::memcpy(destination, m_buffer + m_position, static_cast<std::size_t>(length));
    m_position += length;
}

void MpMessageBuffer::BeginVariableMessage(std::uint8_t type) {
    // The length field sits right after the type byte. When the type and the
    // two length bytes do not all fit, nothing is written past the array: the
    // flag records it and the end finds no room to patch.
    m_mark = static_cast<std::uint32_t>(m_position + 1);
    if (!Room(3)) return;
    m_buffer[m_position++] = type;
    m_buffer[m_position++] = 0;
    m_buffer[m_position++] = 0;
}

void MpMessageBuffer::EndVariableMessage() {
    const std::int64_t mark = m_mark;
    if (mark + 2 > m_size) return;
    const auto length = static_cast<std::uint32_t>(m_position - static_cast<int>(mark) - 2);
    m_buffer[mark] = static_cast<std::uint8_t>(length >> 8);
    m_buffer[mark + 1] = static_cast<std::uint8_t>(length);
}
