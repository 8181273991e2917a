// The big-endian byte stream of the particle effect data.
#include "render/particles/ByteStream.h"

#include <cstring>

// Null data forces the size to 0, so a read of one or more bytes fails in Need before the pointer
// is used.
ByteStreamReader::ByteStreamReader(const std::uint8_t* data, std::uint32_t size, bool owns)
    : m_data(data), m_size(data ? size : 0), m_owns(owns) {}

ByteStreamReader::~ByteStreamReader() {
    if (m_owns) delete[] m_data;
}

// An offset equal to the size is accepted and leaves nothing to read. A bad offset parks the
// cursor at the end, which keeps it within the block for Remaining.
void ByteStreamReader::SetPosition(std::int32_t offset) {
    if (offset < 0 || std::uint32_t(offset) > m_size) {
        m_error = true;
        m_position = std::int32_t(m_size);
        return;
    }
    m_position = offset;
}

// The unsigned subtraction relies on the cursor not passing m_size; the methods that move it check
// first.
std::uint32_t ByteStreamReader::Remaining() const { return m_size - std::uint32_t(m_position); }

// Comparing n with the bytes left, instead of adding it to the cursor, keeps a huge n from
// overflowing the sum.
bool ByteStreamReader::Need(std::uint32_t n) {
    if (n > Remaining()) {
        m_error = true;
        return false;
    }
    return true;
}

std::int8_t ByteStreamReader::ReadS8() {
    if (!Need(1)) return 0;
    return std::int8_t(m_data[m_position++]);
}

std::int16_t ByteStreamReader::ReadS16() {
    if (!Need(2)) return 0;
    const std::uint8_t* p = m_data + m_position;
    m_position += 2;
    // The bytes are joined as unsigned and then reinterpreted: FF FE becomes 0xFFFE, which is -2.
    return std::int16_t(std::uint16_t((p[0] << 8) | p[1]));
}

std::uint32_t ByteStreamReader::ReadU32() {
    if (!Need(4)) return 0;
    const std::uint8_t* p = m_data + m_position;
    m_position += 4;
    // Each byte is widened before its shift; left as a promoted int, a first byte of 0x80 or more
    // would be shifted into the sign bit.
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}

float ByteStreamReader::ReadF32() {
    const std::uint32_t bits = ReadU32();
    float value;
    // Copies the bit pattern without converting the number: 3F 80 00 00 gives 1.0. A failed read
    // leaves bits at 0, hence 0.0.
    std::memcpy(&value, &bits, 4);
    return value;
}

// Each component is checked separately. With 6 bytes left, x is read and the cursor moves by 4,
// then y and z become 0 and the error flag is set.
void ByteStreamReader::ReadVector3(float& x, float& y, float& z) {
    x = ReadF32();
    y = ReadF32();
    z = ReadF32();
}

void ByteStreamReader::ReadBytes(void* destination, std::uint32_t n) {
    if (!Need(n)) {
        if (n) std::memset(destination, 0, n);
        return;
    }
    // For n of 0 the copy is skipped, so memcpy is not handed a null pointer from an empty block.
    if (n) std::memcpy(destination, m_data + m_position, n);
    m_position += std::int32_t(n);
}

const std::uint8_t* ByteStreamReader::Skip(std::uint32_t n) {
    if (!Need(n)) return nullptr;
    const std::uint8_t* p = m_data + m_position;
    m_position += std::int32_t(n);
    return p;
}

const char* ByteStreamReader::ReadCString() {
    const std::uint32_t left = Remaining();
    const void* end = left ? std::memchr(m_data + m_position, 0, left) : nullptr;
    if (!end) {
        m_error = true;
        return "";
    }
    const char* text = reinterpret_cast<const char*>(m_data + m_position);
    // The extra 1 steps over the terminator: "ab" at offset 10 leaves the cursor at 13.
    m_position += std::int32_t(static_cast<const std::uint8_t*>(end) - (m_data + m_position)) + 1;
    return text;
}

// A length that cannot be read comes back as 0 and ends here with the error flag set. If the
// length is there but its bytes are not, out is empty and the cursor stays just after the length.
void ByteStreamReader::ReadString16(std::string& out) {
    out.clear();
    const std::int16_t length = ReadS16();
    if (length <= 0) return;
    if (const std::uint8_t* p = Skip(std::uint32_t(length))) out.assign(reinterpret_cast<const char*>(p), std::size_t(length));
}

// ---------------------------------------------------------------------------

ByteStreamWriter::ByteStreamWriter(std::uint32_t capacity)
    : m_buffer(capacity ? new std::uint8_t[capacity]() : nullptr), m_capacity(capacity) {}

ByteStreamWriter::~ByteStreamWriter() { delete[] m_buffer; }

void ByteStreamWriter::Reset(std::uint32_t capacity) {
    delete[] m_buffer;
    m_buffer = capacity ? new std::uint8_t[capacity]() : nullptr;
    m_capacity = capacity;
    m_position = 0;
}

// Grows to twice the needed size: at position 14 of 16, writing 4 bytes needs 18 and allocates 36.
// The sum is 64-bit so that it cannot wrap, and growth is refused when the doubled size would not
// fit 32 bits.
bool ByteStreamWriter::EnsureRoom(std::uint32_t n) {
    if (m_capacity == 0) return false;
    const std::uint64_t needed = std::uint64_t(m_position) + n;
    if (needed <= m_capacity) return true;
    if (needed * 2 > 0xFFFFFFFFull) return false;
    const std::uint32_t grown = std::uint32_t(needed * 2);
    auto* buffer = new std::uint8_t[grown]();
    // The whole old capacity is copied, not just the part before the cursor, so bytes beyond a
    // cursor that was moved back survive.
    std::memcpy(buffer, m_buffer, m_capacity);
    delete[] m_buffer;
    m_buffer = buffer;
    m_capacity = grown;
    return true;
}

// The length only rises here: with 20 bytes written, going back to 4 and writing 4 more leaves the
// position at 8 and the length at 20.
void ByteStreamWriter::Advance(std::uint32_t n) {
    m_position += n;
    if (m_position > m_length) m_length = m_position;
}

bool ByteStreamWriter::WriteU8(std::uint8_t value) { return WriteBytes(&value, 1); }

bool ByteStreamWriter::WriteS16(std::int16_t value) {
    const std::uint16_t v = std::uint16_t(value);
    const std::uint8_t bytes[2] = {std::uint8_t(v >> 8), std::uint8_t(v)};
    return WriteBytes(bytes, 2);
}

bool ByteStreamWriter::WriteU32(std::uint32_t value) {
    const std::uint8_t bytes[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16), std::uint8_t(value >> 8),
                                   std::uint8_t(value)};
    return WriteBytes(bytes, 4);
}

bool ByteStreamWriter::WriteF32(float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return WriteU32(bits);
}

bool ByteStreamWriter::WriteVector3(float x, float y, float z) { return WriteF32(x) && WriteF32(y) && WriteF32(z); }

bool ByteStreamWriter::WriteBytes(const void* source, std::uint32_t n) {
    if (!EnsureRoom(n)) return false;
    if (n) std::memcpy(m_buffer + m_position, source, n);
    Advance(n);
    return true;
}

bool ByteStreamWriter::WriteCString(const char* text) {
    const std::uint16_t count = std::uint16_t(std::strlen(text) + 1);
    return WriteBytes(text, count);
}

// Texts of up to 32767 bytes read back through ReadString16, which takes the length as signed.
bool ByteStreamWriter::WriteString16(const std::string& text) {
    const std::uint16_t length = std::uint16_t(text.size());
    return WriteS16(std::int16_t(length)) && WriteBytes(text.data(), length);
}
