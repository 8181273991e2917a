/*
 * Packs values of 1 to 32 bits, raw buffers and short strings into a byte buffer, most significant
 * bit first, and reads them back in the order written. Writers append at m_nWritePos and readers
 * advance m_nReadPos, both counted in bits while m_nSize counts bytes. Running out of room raises
 * a flag in m_nFlags, and a write overflow makes later non-empty writes fail until Reset or
 * RewindToMark clears it. The bits behind the write position stay zero, because the writers merge
 * new bits with OR. NetBitStreamArray holds several streams and joins their contents bit by bit
 * into one target.
 */
#include "online/NetBitStream.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
// Rounds up: 9 bits take 2 bytes, 0 bits take none.
std::uint32_t BytesFor(std::uint32_t bits) { return (bits + 7u) / 8u; }
// The top `bits` (1 to 7) bits of a byte.
std::uint8_t TopBits(std::uint32_t bits) { return static_cast<std::uint8_t>(0xFFu << (8u - bits)); }
// Eight bytes as one big-endian word, and back.
std::uint64_t Load64(const std::uint8_t* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, 8);
    // The swap assumes a little-endian host. In the swapped word a left shift moves later stream
    // bits towards earlier ones, across byte borders.
    return __builtin_bswap64(word);
}
void Store64(std::uint8_t* bytes, std::uint64_t word) {
    word = __builtin_bswap64(word);
    std::memcpy(bytes, &word, 8);
}
} // namespace

// The capacity is in bytes. The buffer starts zeroed for the writers that OR into it, and m_nSize
// is set only once the memory exists.
NetBitStream::NetBitStream(std::uint32_t capacity) {
    if (capacity == 0) return;
    m_pData.reset(new (std::nothrow) std::uint8_t[capacity]());
    if (m_pData) m_nSize = capacity;
}

NetBitStream::NetBitStream(const NetBitStream& other)
    : m_nReadPos(other.m_nReadPos), m_nWritePos(other.m_nWritePos) {
    if (other.m_nSize == 0) return;
    m_pData.reset(new (std::nothrow) std::uint8_t[other.m_nSize]);
    if (!m_pData) {
        m_nReadPos = m_nWritePos = 0;
        return;
    }
    // The whole buffer is copied, not just the written part, so the zero bits behind the content
    // come along.
    std::memcpy(m_pData.get(), other.m_pData.get(), other.m_nSize);
    m_nSize = other.m_nSize;
}

// A failed allocation leaves the target as it was. A buffer that is large enough is reused, though
// m_nSize still takes the source's size. Marks and flags are not assigned.
NetBitStream& NetBitStream::operator=(const NetBitStream& other) {
    if (this == &other) return *this;
    if (m_nSize < other.m_nSize) {
        std::unique_ptr<std::uint8_t[]> bigger(new (std::nothrow) std::uint8_t[other.m_nSize]);
        if (!bigger) return *this;
        m_pData = std::move(bigger);
    }
    if (other.m_nSize > 0) std::memcpy(m_pData.get(), other.m_pData.get(), other.m_nSize);
    m_nSize = other.m_nSize;
    m_nReadPos = other.m_nReadPos;
    m_nWritePos = other.m_nWritePos;
    return *this;
}

NetBitStream::~NetBitStream() = default;

// Compares the written bits only; read position, capacity and flags do not count. Whole bytes can
// be compared because the unused bits of the last one are zero.
bool NetBitStream::operator==(const NetBitStream& other) const {
    if (this == &other) return true;
    if (m_nWritePos != other.m_nWritePos) return false;
    const std::uint32_t bytes = BytesFor(m_nWritePos);
    return bytes == 0 || std::memcmp(m_pData.get(), other.m_pData.get(), bytes) == 0;
}

void NetBitStream::Reset() {
    m_nReadPos = m_nWritePos = m_nMarkRead = m_nMarkWrite = m_nFlags = 0;
    if (m_nSize) std::memset(m_pData.get(), 0, m_nSize);
}

void NetBitStream::Mark() {
    m_nMarkRead = m_nReadPos;
    m_nMarkWrite = m_nWritePos;
    m_nFlags = 0;
}

void NetBitStream::RewindToMark() {
    // Behind the write position the buffer holds only zero bits, so clearing
    // up to the end of the content clears everything behind the mark.
    const std::uint32_t used = std::min(BytesFor(m_nWritePos), m_nSize);
    // An assignment keeps the marks but may shrink the capacity under them:
    // a position is never restored beyond the buffer.
    const std::uint32_t end = m_nSize * 8u;
    // The old write position has to be turned into `used` before this line replaces it.
    m_nWritePos = std::min(m_nMarkWrite, end);
    m_nReadPos = std::min(m_nMarkRead, end);
    m_nFlags = 0;
    std::uint32_t byte = m_nWritePos / 8u;
    if (byte >= used) return;
    const std::uint32_t kept = m_nWritePos % 8u;
    // With the mark at bit 12, byte 1 keeps its top 4 bits (mask 0xF0) and clearing goes on from
    // byte 2.
    if (kept) m_pData[byte++] &= TopBits(kept);
    if (used > byte) std::memset(m_pData.get() + byte, 0, used - byte);
}

// Returns the number of bytes copied, which is cut to the capacity without raising a flag.
std::uint32_t NetBitStream::GetData(void* destination, std::uint32_t capacity) const {
    const std::uint32_t bytes = std::min(BytesFor(m_nWritePos), capacity);
    if (bytes == 0 || !destination) return 0;
    std::memcpy(destination, m_pData.get(), bytes);
    return bytes;
}

// Replaces the content with whole bytes and moves the write position to their end. The read
// position, marks and flags stay as they are.
bool NetBitStream::SetData(const void* source, std::uint32_t length) {
    if (length > m_nSize || (length && !source)) return false;
    const std::uint32_t used = BytesFor(m_nWritePos);
    if (length) std::memcpy(m_pData.get(), source, length);
    // Behind the content the buffer keeps only zero bits, which the writers
    // rely on when they OR bits into it.
    if (used > length) std::memset(m_pData.get() + length, 0, used - length);
    m_nWritePos = length * 8u;
    return true;
}

bool NetBitStream::WriteByteBits(std::uint32_t value, std::uint32_t bits) {
    if (bits == 0 || bits > 8) return bits == 0;
    const std::uint32_t free = GetFreeBits();
    // A write may touch the byte after the current one, so more than 8 bits must be free even for
    // a narrow value. WriteBit and WriteBuffer can still fill the last byte.
    if ((m_nFlags & FLAG_WRITE_OVERFLOW) || free < bits || free <= 8) {
        m_nFlags |= FLAG_WRITE_OVERFLOW;
        return false;
    }
    const std::uint32_t shift = m_nWritePos % 8u;
    const std::uint32_t byte = m_nWritePos / 8u;
    // Left-aligns the value and drops bits above the width. Writing 5 in 3 bits at position 6
    // gives v = 0xA0: the current byte gets 0xA0 >> 6 = 2, the next one 0x80.
    const std::uint8_t v = static_cast<std::uint8_t>(value << (8u - bits));
    m_pData[byte] |= static_cast<std::uint8_t>(v >> shift);
    m_pData[byte + 1] = static_cast<std::uint8_t>(v << (8u - shift));
    m_nWritePos += bits;
    return true;
}

std::uint8_t NetBitStream::ReadByteBits(std::uint32_t bits) {
    if (bits == 0 || bits > 8) return 0;
    if (GetAvailableBits() < bits) {
        m_nFlags |= FLAG_READ_OVERFLOW;
        return 0;
    }
    const std::uint32_t byte = m_nReadPos / 8u;
    const std::uint32_t shift = m_nReadPos % 8u;
    // Two neighbouring bytes form a 16-bit window, enough for 8 bits at any shift. For 3 bits at
    // position 6, a window of 0x0280 shifted right by 7 gives 5.
    std::uint32_t window = static_cast<std::uint32_t>(m_pData[byte]) << 8;
    if (byte + 1 < m_nSize) window |= m_pData[byte + 1];
    m_nReadPos += bits;
    return static_cast<std::uint8_t>((window >> (16u - shift - bits)) & ((1u << bits) - 1u));
}

bool NetBitStream::WriteBits(std::uint32_t value, std::uint32_t bits) {
    bool ok = true;
    // The low byte goes first: 0xABC in 12 bits is written as 0xBC in 8 bits, then 0xA in 4.
    // ReadBits puts the pieces back in the same order.
    for (std::uint32_t done = 0; done < bits && done < 32; done += 8) {
        const std::uint32_t width = std::min(8u, bits - done);
        ok = WriteByteBits((value >> done) & 0xFFu, width) && ok;
    }
    return ok;
}

std::uint32_t NetBitStream::ReadBits(std::uint32_t bits) {
    if (bits > 32) bits = 32;
    std::uint32_t value = 0;
    for (std::uint32_t done = 0; done < bits; done += 8) {
        const std::uint32_t width = std::min(8u, bits - done);
        value |= static_cast<std::uint32_t>(ReadByteBits(width)) << done;
    }
    // Shifting a 32-bit one by 32 is undefined, so the full width skips the mask.
    return bits == 32 ? value : value & ((1u << bits) - 1u);
}

bool NetBitStream::WriteBit(bool bit) {
    if ((m_nFlags & FLAG_WRITE_OVERFLOW) || m_nWritePos >= m_nSize * 8u) {
        m_nFlags |= FLAG_WRITE_OVERFLOW;
        return false;
    }
    const std::uint8_t mask = static_cast<std::uint8_t>(0x80u >> (m_nWritePos % 8u));
    if (bit)
        m_pData[m_nWritePos / 8u] |= mask;
    else
        m_pData[m_nWritePos / 8u] &= static_cast<std::uint8_t>(~mask);
    ++m_nWritePos;
    return true;
}

bool NetBitStream::ReadBit() {
    if (m_nReadPos >= m_nSize * 8u) {
        m_nFlags |= FLAG_READ_OVERFLOW;
        return false;
    }
    const bool bit = (m_pData[m_nReadPos / 8u] & (0x80u >> (m_nReadPos % 8u))) != 0;
    ++m_nReadPos;
    return bit;
}

bool NetBitStream::PeekBit() const {
    if (m_nReadPos >= m_nSize * 8u) return false;
    return (m_pData[m_nReadPos / 8u] & (0x80u >> (m_nReadPos % 8u))) != 0;
}

// Needs at least one bit and a checked amount of free space, and leaves m_nWritePos to the caller.
void NetBitStream::CopyBitsIn(const std::uint8_t* source, std::uint32_t bits) {
    std::uint8_t* out = m_pData.get() + m_nWritePos / 8u;
    const std::uint32_t shift = m_nWritePos % 8u;
    const std::uint32_t bytes = BytesFor(bits);
    const std::uint32_t tail = bits % 8u;
    if (shift == 0) {
        std::memcpy(out, source, bytes);
        if (tail) out[bytes - 1] &= TopBits(tail);
        return;
    }
    // Source byte k, with the bits past the copied ones cleared.
    const std::uint8_t last = tail ? static_cast<std::uint8_t>(source[bytes - 1] & TopBits(tail)) : source[bytes - 1];
    auto in = [&](std::uint32_t k) { return k + 1 == bytes ? last : source[k]; };
    // Behind the write position the buffer holds only zero bits: the bytes
    // after the first are stored rather than merged.
    out[0] |= static_cast<std::uint8_t>(in(0) >> shift);
    std::uint32_t j = 1;
    // The bound keeps source[j + 7] before the last source byte, so the raw words never include
    // the one that needs masking.
    for (; j + 8 < bytes; j += 8) {
        const std::uint64_t word = (Load64(source + j - 1) << (8u - shift)) | (source[j + 7] >> shift);
        Store64(out + j, word);
    }
    for (; j < bytes; ++j) out[j] = static_cast<std::uint8_t>((in(j - 1) << (8u - shift)) | (in(j) >> shift));
    // If no byte follows, the copied bits ended inside the buffer and what `last` would spill is
    // zero.
    if (out + bytes < m_pData.get() + m_nSize) out[bytes] = static_cast<std::uint8_t>(last << (8u - shift));
}

void NetBitStream::CopyBitsOut(std::uint8_t* destination, std::uint32_t bits) const {
    const std::uint8_t* in = m_pData.get() + m_nReadPos / 8u;
    const std::uint32_t shift = m_nReadPos % 8u;
    const std::uint32_t bytes = BytesFor(bits);
    const std::uint32_t tail = bits % 8u;
    if (shift == 0) {
        std::memcpy(destination, in, bytes);
    } else {
        std::uint32_t i = 0;
        // Each word also needs the ninth byte in[i + 8] for its low bits; the remaining bytes are
        // done singly, with zero taken for a byte past the buffer.
        for (; i + 9 <= bytes; i += 8)
            Store64(destination + i, (Load64(in + i) << shift) | (in[i + 8] >> (8u - shift)));
        const std::uint8_t* end = m_pData.get() + m_nSize;
        for (; i < bytes; ++i) {
            const std::uint8_t next = in + i + 1 < end ? in[i + 1] : 0;
            destination[i] = static_cast<std::uint8_t>((in[i] << shift) | (next >> (8u - shift)));
        }
    }
    if (tail) destination[bytes - 1] &= TopBits(tail);
}

bool NetBitStream::WriteBuffer(const void* source, std::uint32_t bits) {
    if ((m_nFlags & FLAG_WRITE_OVERFLOW) || GetFreeBits() < bits || (bits && !source)) {
        m_nFlags |= FLAG_WRITE_OVERFLOW;
        return false;
    }
    if (bits == 0) return true;
    CopyBitsIn(static_cast<const std::uint8_t*>(source), bits);
    m_nWritePos += bits;
    return true;
}

bool NetBitStream::ReadBuffer(void* destination, std::uint32_t bits) {
    if (GetAvailableBits() < bits || (bits && !destination)) {
        m_nFlags |= FLAG_READ_OVERFLOW;
        return false;
    }
    if (bits == 0) return true;
    CopyBitsOut(static_cast<std::uint8_t*>(destination), bits);
    m_nReadPos += bits;
    return true;
}

bool NetBitStream::SkipBits(std::uint32_t bits) {
    if (GetAvailableBits() < bits) {
        m_nFlags |= FLAG_READ_OVERFLOW;
        return false;
    }
    m_nReadPos += bits;
    return true;
}

// Writes one length byte and then the characters without a terminator, so at most 255 are sent. A
// maxLength of 0 sets no further limit, and null is sent as an empty string.
bool NetBitStream::WriteString(const char* text, std::uint32_t maxLength) {
    std::uint32_t length = text ? static_cast<std::uint32_t>(std::strlen(text)) : 0u;
    if (maxLength != 0) length = std::min(length, maxLength);
    length = std::min(length, 255u);
    const bool lengthOk = WriteByteBits(length, 8);
    return WriteBuffer(text, length * 8u) && lengthOk;
}

std::string NetBitStream::ReadString() {
    std::uint32_t length = 0;
    if (GetAvailableBits() >= 8)
        length = ReadByteBits(8);
    else
        m_nFlags |= FLAG_READ_OVERFLOW;
    // Zero-filled and longer than the largest length, so the text is terminated even when the read
    // fails, which gives an empty string. A zero byte within the text ends it early.
    char text[257] = {};
    ReadBuffer(text, length * 8u);
    return std::string(text);
}

// ---- NetBitStreamArray ------------------------------------------------------------------

NetBitStreamArray::NetBitStreamArray(std::uint32_t count, std::uint32_t capacity) {
    m_streams.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) m_streams.push_back(std::make_unique<NetBitStream>(capacity));
}

void NetBitStreamArray::ResetAll() {
    for (auto& stream : m_streams) stream->Reset();
}

// The streams are joined without padding to byte borders. After one fails, the target's overflow
// flag makes the following writes fail too.
bool NetBitStreamArray::AppendTo(NetBitStream& target) const {
    bool ok = true;
    for (const auto& stream : m_streams) ok = target.WriteBuffer(stream->GetBuffer(), stream->GetWritePos()) && ok;
    return ok;
}
