/*
 * Turns typed fields into the bytes of a packet and reads them back, with one shared set of
 * integer helpers in the base class. Writers encode a field into a small array and pass it to the
 * virtual Put; readers check the remaining data through Has before they move m_cursor. The two
 * packet classes differ in where Put writes: the lobby packet writes at m_cursor and its m_dataLen
 * stays unchanged until finalizePacket, while the room packet appends at m_dataLen and keeps
 * m_cursor for reading. A lobby packet is therefore built, finalized and only then queued, framed,
 * copied or embedded. setData puts the cursor at 0, ready for reading.
 */
#include "Online/QVTovrinDataPacket.h"

#include <cstring>
#include <new>

#include "Online/QVX.h"

namespace {

void PutU16(std::uint8_t* out, int value) {
    out[0] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
    out[1] = static_cast<std::uint8_t>(value & 0xFF);
}

// The value becomes unsigned first, so the shifts work on plain bits for negative numbers too: -2
// is written as FF FF FF FE.
void PutU32(std::uint8_t* out, int value) {
    const auto v = static_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(v >> 24);
    out[1] = static_cast<std::uint8_t>(v >> 16);
    out[2] = static_cast<std::uint8_t>(v >> 8);
    out[3] = static_cast<std::uint8_t>(v);
}

void PutU32LE(std::uint8_t* out, int value) {
    const auto v = static_cast<std::uint32_t>(value);
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
    out[2] = static_cast<std::uint8_t>(v >> 16);
    out[3] = static_cast<std::uint8_t>(v >> 24);
}

// The result is signed: the bytes FF FE give -2. Callers that need a length must either reject
// negatives or cast back to 16 unsigned bits.
short GetS16(const std::uint8_t* in) { return static_cast<short>((in[0] << 8) | in[1]); }

// Each byte is widened to 32 unsigned bits before its shift, because a first byte of 0x80 or more
// would not fit a signed int after a shift by 24.
int GetU32(const std::uint8_t* in) {
    return static_cast<int>((std::uint32_t{in[0]} << 24) | (std::uint32_t{in[1]} << 16) | (std::uint32_t{in[2]} << 8) |
                            std::uint32_t{in[3]});
}

int GetU32LE(const std::uint8_t* in) {
    return static_cast<int>((std::uint32_t{in[3]} << 24) | (std::uint32_t{in[2]} << 16) | (std::uint32_t{in[1]} << 8) |
                            std::uint32_t{in[0]});
}

} // namespace

// ---- DataPacket -------------------------------------------------------------------------

DataPacket::~DataPacket() { delete[] m_name; }

// The room packet does not override the blob calls, so on it they end here and fail.
bool DataPacket::addBlob(char*, short) { return false; }

bool DataPacket::getBlob(char*& out, short& length) {
    out = nullptr;
    length = 0;
    return false;
}

// The packet owns its copy of the name and frees it in the destructor; null leaves it without a
// name.
void DataPacket::setName(const char* name) {
    delete[] m_name;
    m_name = name ? QVXStrDup(name) : nullptr;
}

// Only the low eight bits are kept, so 300 is written as 44.
bool DataPacket::PutByte(int value) {
    const auto byte = static_cast<std::uint8_t>(value);
    return Put(&byte, 1);
}

bool DataPacket::PutShort(short value) {
    std::uint8_t bytes[2];
    PutU16(bytes, value);
    return Put(bytes, 2);
}

bool DataPacket::PutInt(int value) {
    std::uint8_t bytes[4];
    PutU32(bytes, value);
    return Put(bytes, 4);
}

bool DataPacket::PutIntLE(int value) {
    std::uint8_t bytes[4];
    PutU32LE(bytes, value);
    return Put(bytes, 4);
}

// A failed integer read leaves the cursor where it was, so the caller can still try a shorter
// field.
bool DataPacket::TakeByte(char& out) {
    out = 0;
    if (!Has(1)) return false;
    out = static_cast<char>(getData()[m_cursor++]);
    return true;
}

bool DataPacket::TakeShort(short& out) {
    out = 0;
    if (!Has(2)) return false;
    out = GetS16(getData() + m_cursor);
    m_cursor += 2;
    return true;
}

bool DataPacket::TakeInt(int& out) {
    out = 0;
    if (!Has(4)) return false;
    out = GetU32(getData() + m_cursor);
    m_cursor += 4;
    return true;
}

bool DataPacket::TakeIntLE(int& out) {
    out = 0;
    if (!Has(4)) return false;
    out = GetU32LE(getData() + m_cursor);
    m_cursor += 4;
    return true;
}

// Takes over fresh in either case: it is deleted on failure and handed to the caller through out
// on success. The cursor moves only on success.
bool DataPacket::TakePacket(DataPacket* fresh, DataPacket*& out) {
    out = nullptr;
    // The cast undoes the sign of GetS16, so the bytes 9C 40 mean 40,000 and not -25,536.
    const int length = Has(2) ? static_cast<std::uint16_t>(GetS16(getData() + m_cursor)) : 0;
    // Has(2) is asked again because a length of 0 stands both for an empty packet and for a
    // missing length field.
    if (!Has(2) || !Has(2 + length)) {
        delete fresh;
        return false;
    }
    fresh->setData(getData() + m_cursor + 2, length);
    m_cursor += 2 + length;
    out = fresh;
    return true;
}

// A finalized lobby packet already starts with its own length field, so its frame carries two
// lengths, the outer one larger by 2.
int DataPacket::writeFrame(char* out, int& size) {
    const int length = getDataLen();
    PutU16(reinterpret_cast<std::uint8_t*>(out), length);
    if (length > 0) std::memcpy(out + 2, getData(), static_cast<std::size_t>(length));
    size = length + 2;
    return length;
}

// Bytes after the frame are ignored, and the return value lets a caller step to the next one: a
// length of 10 consumes 12. Lengths above 32,767 read as negative and are refused.
int DataPacket::readFrame(const char* bytes, int size) {
    if (!bytes || size < 2) return -1;
    const int length = GetS16(reinterpret_cast<const std::uint8_t*>(bytes));
    if (length < 0 || size < length + 2) return -1;
    setData(bytes + 2, length);
    return length + 2;
}

// ---- DataPacketLobby --------------------------------------------------------------------

DataPacketLobby::DataPacketLobby() : m_buffer(new std::uint8_t[kLobbyMaxPacketSize]()) { m_cursor = 2; }

// Copies only getDataLen() bytes; name, tag and queue link stay behind. The copy of a finalized
// lobby packet has its cursor on the length field, not on the first field after it.
DataPacketLobby::DataPacketLobby(DataPacket& source) : m_buffer(new std::uint8_t[kLobbyMaxPacketSize]()) {
    m_kind = source.getKind();
    setData(source.getData(), source.getDataLen());
}

DataPacketLobby::~DataPacketLobby() { delete[] m_buffer; }

// Room is counted from the cursor, since m_dataLen does not follow the writes. With the cursor at
// 4,000, a count of 5,000 needs 9,000 bytes, so 4,096 doubles to 8,192 and then 16,384. On failure
// the old buffer stays in place.
bool DataPacketLobby::Reserve(int count) {
    if (count < 0 || m_cursor < 0) return false;
    const long long need = static_cast<long long>(m_cursor) + count;
    if (need <= m_capacity) return true;
    long long capacity = m_capacity;
    while (capacity < need) capacity *= 2;
    // This bound keeps the capacity within an int for the cast below.
    if (capacity > (1 << 30)) return false;
    auto* grown = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(capacity)]();
    if (!grown) return false;
    // The whole old capacity is copied because m_dataLen may still be 0 while the packet is being
    // built.
    std::memcpy(grown, m_buffer, static_cast<std::size_t>(m_capacity));
    delete[] m_buffer;
    m_buffer = grown;
    m_capacity = static_cast<int>(capacity);
    return true;
}

bool DataPacketLobby::Put(const void* bytes, int count) {
    if (!Reserve(count)) return false;
    if (count > 0 && bytes) std::memcpy(m_buffer + m_cursor, bytes, static_cast<std::size_t>(count));
    if (count > 0 && !bytes) std::memset(m_buffer + m_cursor, 0, static_cast<std::size_t>(count));
    m_cursor += count;
    return true;
}

// No length is written, so the receiver has to know from elsewhere where the text ends.
bool DataPacketLobby::addQueryString(const char* text, short length) {
    if (!text || length <= 0) return false;
    return Put(text, length);
}

bool DataPacketLobby::addShortLenString(const char* text, short length) {
    if (!text || length <= 0) return false;
    // Room for both parts is reserved up front; otherwise a failed growth could leave a length
    // without its text.
    if (!Reserve(2 + length)) return false;
    addShort(length);
    return Put(text, length);
}

// False does not always mean bad data: a zero length also returns false, with out null and the
// cursor past the length field, so the next field can still be read. On success the caller owns
// the new array, which gets a terminator that is not part of length.
bool DataPacketLobby::getShortLenString(char*& out, short& length) {
    if (!Has(2)) return false;
    length = GetS16(m_buffer + m_cursor);
    m_cursor += 2;
    if (length < 0 || !Has(length)) return false;
    if (length == 0) {
        out = nullptr;
        return false;
    }
    out = new char[static_cast<std::size_t>(length) + 1];
    std::memcpy(out, m_buffer + m_cursor, static_cast<std::size_t>(length));
    out[length] = 0;
    m_cursor += length;
    return true;
}

// Unlike addShortLenString, null or empty data is a valid field here: it writes a zero length and
// returns true.
bool DataPacketLobby::addBlob(char* data, short length) {
    if (!data || length < 0) length = 0;
    if (!Reserve(2 + length)) return false;
    addShort(length);
    return Put(data, length);
}

bool DataPacketLobby::getBlob(char*& out, short& length) {
    out = nullptr;
    short claimed = 0;
    // Checked against the capacity: a blob that claims more than the data
    // holds is padded with the buffer's (zero) fill.
    if (!getShort(claimed) || claimed < 0 || m_cursor + claimed > m_capacity) {
        length = 0;
        return false;
    }
    length = claimed;
    // Even an empty blob gets an array of one zero byte, so out is not null on success and the
    // caller has to free it.
    out = new char[static_cast<std::size_t>(length) + 1];
    out[length] = 0;
    if (length > 0) std::memcpy(out, m_buffer + m_cursor, static_cast<std::size_t>(length));
    // A padded blob leaves the cursor beyond m_dataLen; Has then sees a negative remainder and
    // refuses further reads.
    m_cursor += length;
    return true;
}

// The bytes are copied and other stays with the caller. A lobby packet must be finalized first, or
// its data length of 0 embeds it as empty.
bool DataPacketLobby::addPacket(DataPacket* other) {
    if (!other) return false;
    const int length = other->getDataLen();
    // Its length goes into 16 bits.
    if (length > 0xFFFF || !Reserve(2 + length)) {
        QVXDebugLog("addPacket failed : memory leak\n");
        return false;
    }
    // Lengths above 32,767 turn negative in the cast but keep their 16 bits, which TakePacket
    // reads as unsigned.
    addShort(static_cast<short>(length));
    return Put(other->getData(), length);
}

bool DataPacketLobby::getPacket(DataPacket*& out) { return TakePacket(new DataPacketLobby, out); }

// Must follow the last add call. The length field leaves out its own two bytes: a packet with only
// InitMessage ends with the cursor at 8, so m_dataLen is 8 and the field holds 6.
void DataPacketLobby::finalizePacket() {
    m_dataLen = m_cursor;
    PutU16(m_buffer, m_cursor - 2);
}

// Replaces the content and gives up the two bytes the default constructor reserves for the length.
// An add call after this would overwrite the data from its first byte.
void DataPacketLobby::setData(const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) length = 0;
    if (length > m_capacity) {
        int capacity = m_capacity;
        while (capacity < length) capacity *= 2;
        delete[] m_buffer;
        m_buffer = new std::uint8_t[static_cast<std::size_t>(capacity)]();
        m_capacity = capacity;
    }
    if (length > 0) std::memmove(m_buffer, data, static_cast<std::size_t>(length));
    m_dataLen = length;
    m_cursor = 0;
}

// Type 134 gives the bytes 01 02 00 00 00 86.
void DataPacketLobby::InitMessage(int type) {
    addByte(1);
    addByte(2);
    addInt(type);
}

// Reads at the cursor and moves past the type, so a second call would read the next field. The two
// bytes InitMessage writes before the type must have been read by then.
int DataPacketLobby::GetMessageType() {
    int type = 0;
    getInt(type);
    return type;
}

// This header is the 16-bit type alone, without the two leading bytes of InitMessage.
void DataPacketLobby::InitMMOMessage(short type) { addShort(type); }

int DataPacketLobby::GetMMOMessageType() {
    short type = 0;
    getShort(type);
    return type;
}

// ---- DefaultDataPacket ------------------------------------------------------------------

DefaultDataPacket::DefaultDataPacket() = default;

DefaultDataPacket::DefaultDataPacket(DataPacket& source) {
    m_kind = source.getKind();
    setData(source.getData(), source.getDataLen());
}

// Appending leaves the cursor alone, so no finalizing step is needed before reading or sending.
// The limit is compared by subtraction, so a huge count cannot overflow the sum.
bool DefaultDataPacket::Put(const void* bytes, int count) {
    if (count < 0 || count > kCapacity - m_dataLen) return false;
    if (count > 0) {
        if (bytes)
            std::memcpy(m_buffer + m_dataLen, bytes, static_cast<std::size_t>(count));
        else
            std::memset(m_buffer + m_dataLen, 0, static_cast<std::size_t>(count));
    }
    m_dataLen += count;
    return true;
}

bool DefaultDataPacket::addByteLenString(const char* text, unsigned char length) {
    // The length byte and the text are checked together, so a refused string leaves no stray
    // length byte.
    if (1 + length > kCapacity - m_dataLen) return false;
    Put(&length, 1);
    return Put(text, length);
}

bool DefaultDataPacket::getByteLenString(char*& out, unsigned char& length) {
    if (!Has(1)) return false;
    // The length is only peeked at; a string cut short leaves the cursor and both outputs
    // untouched.
    const unsigned char n = m_buffer[m_cursor];
    if (!Has(1 + n)) return false;
    length = n;
    out = new char[n + 1u];
    if (n > 0) std::memcpy(out, m_buffer + m_cursor + 1, n);
    out[n] = 0;
    m_cursor += 1 + n;
    return true;
}

// The count is in characters, and each takes four little-endian bytes whatever the size of
// wchar_t: 255 characters need 1,021 bytes.
bool DefaultDataPacket::addByteLenWideString(const wchar_t* text, unsigned char count) {
    if (1 + 4 * count > kCapacity - m_dataLen) return false;
    Put(&count, 1);
    for (int i = 0; i < count; ++i) {
        std::uint8_t bytes[4] = {};
        if (text) PutU32LE(bytes, static_cast<int>(text[i]));
        Put(bytes, 4);
    }
    return true;
}

bool DefaultDataPacket::getByteLenWideString(wchar_t*& out, unsigned char& count) {
    if (!Has(1)) return false;
    const unsigned char n = m_buffer[m_cursor];
    if (!Has(1 + 4 * n)) return false;
    count = n;
    out = new wchar_t[n + 1u];
    for (int i = 0; i < n; ++i) out[i] = static_cast<wchar_t>(GetU32LE(m_buffer + m_cursor + 1 + 4 * i));
    out[n] = 0;
    m_cursor += 1 + 4 * n;
    return true;
}

// A refused packet leaves the data unchanged. The largest that fits an empty room packet is 4,094
// bytes, as two go to the length.
bool DefaultDataPacket::addPacket(DataPacket* other) {
    if (!other) return false;
    const int length = other->getDataLen();
    if (2 + length > kCapacity - m_dataLen) return false;
    addShort(static_cast<short>(length));
    return Put(other->getData(), length);
}

bool DefaultDataPacket::getPacket(DataPacket*& out) { return TakePacket(new DefaultDataPacket, out); }

void DefaultDataPacket::setData(const void* data, int length) {
    if (length < 0 || (length > 0 && !data)) length = 0;
    // Data beyond the fixed buffer is dropped without an error, so a caller can detect the cut
    // only by comparing getDataLen() with what it passed.
    if (length > kCapacity) length = kCapacity;
    if (length > 0) std::memmove(m_buffer, data, static_cast<std::size_t>(length));
    m_dataLen = length;
    m_cursor = 0;
}
