// Packing of request texts and the text-field, string and Unicode helpers.
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "Online/QVX.h"

namespace {
// A character's place here is its six-bit value, and SixBitValue spells out the reverse mapping by
// hand. Change both together, or BlobToString will no longer undo String2Blob.
constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-";

// Characters outside the alphabet give 0, the same as 'a', so BlobToString decodes them as zero
// bits instead of reporting them.
int SixBitValue(unsigned char c) {
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '_') return 62;
    if (c == '-') return 63;
    return 0;
}

// BlobToString keeps one static instance, filled on its first call. With 256 entries, each
// unsigned char is a valid index and decoding needs no range check.
struct SixBitTable {
    unsigned char value[256] = {};
    SixBitTable() {
        for (int c = 0; c < 256; ++c) value[c] = static_cast<unsigned char>(SixBitValue(static_cast<unsigned char>(c)));
    }
};

// Start and end (exclusive) of field n, or false when there are fewer fields.
bool FindField(const char* src, int n, char sep, int* start, int* end) {
    if (!src || n < 0) return false;
    int pos = 0;
    // Each pass steps over one field and its separator. In "a||b", field 1 gets start and end 2,
    // so an empty field is found; field 3 is not, because the text ends first.
    for (int field = 0; field < n; ++field) {
        while (src[pos] && src[pos] != sep) ++pos;
        if (!src[pos]) return false;
        ++pos;
    }
    *start = pos;
    while (src[pos] && src[pos] != sep) ++pos;
    *end = pos;
    return true;
}
} // namespace

// Bytes are read least significant bit first and cut into 6-bit groups, so
// every 3 bytes (24 bits, the first byte lowest) give 4 characters.
char* String2Blob(const void* data, int length) {
    if (length < 0) length = 0;
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    // Rounding down can lose one character, so 3 is added to cover that, the closing 'a' and the
    // terminator. For length 3 this gives 7 where 6 are used; for length 1 it gives 4 where 3 are
    // used.
    const int capacity = length == 0 ? 1 : (8 * length) / 6 + 3;
    char* out = new char[capacity];
    char* o = out;
    const int whole = length / 3;
    for (int g = 0; g < whole; ++g, bytes += 3) {
        // The bytes of "Man" give 0x6E614D, whose groups from the low end are 13, 5, 38 and 27,
        // hence "nfMB". The zero group added below makes it "nfMBa".
        const unsigned v = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
        o[0] = kAlphabet[v & 63];
        o[1] = kAlphabet[(v >> 6) & 63];
        o[2] = kAlphabet[(v >> 12) & 63];
        o[3] = kAlphabet[v >> 18];
        o += 4;
    }
    // One leftover byte needs two characters and two bytes need three. The unused high bits are
    // zero, and BlobToString drops them when it rounds its byte count down.
    switch (length - 3 * whole) {
    case 0:
        // The groups ended on a byte boundary: one zero group follows.
        if (length > 0) *o++ = 'a';
        break;
    case 1:
        *o++ = kAlphabet[bytes[0] & 63];
        *o++ = kAlphabet[bytes[0] >> 6];
        break;
    default: {
        const unsigned v = bytes[0] | (bytes[1] << 8);
        *o++ = kAlphabet[v & 63];
        *o++ = kAlphabet[(v >> 6) & 63];
        *o++ = kAlphabet[v >> 12];
        break;
    }
    }
    *o = '\0';
    return out;
}

// The length comes from strlen, so packing stops at the first zero byte; binary data needs the
// overload with a length. Null packs to an empty string.
char* String2Blob(const char* text) { return String2Blob(text, text ? static_cast<int>(std::strlen(text)) : 0); }

char* BlobToString(const char* packed, int* outLength) {
    static const SixBitTable table;
    const unsigned char* in = reinterpret_cast<const unsigned char*>(packed);
    const int chars = packed ? static_cast<int>(std::strlen(packed)) : 0;
    // Rounding down discards padding: 5 characters hold 30 bits and give 3 bytes, so the closing
    // 'a' of a whole-group text adds nothing. The product is formed in long long so that a long
    // text cannot overflow it.
    const int count = static_cast<int>((6LL * chars) / 8);
    char* out = new char[count + 1];
    out[count] = '\0';
    int o = 0;
    int c = 0;
    // Handles whole groups of four characters; the second condition keeps the three writes inside
    // the count. What is left goes through the bit accumulator below.
    for (; c + 4 <= chars && o + 3 <= count; c += 4, o += 3) {
        const unsigned v = table.value[in[c]] | (table.value[in[c + 1]] << 6) | (table.value[in[c + 2]] << 12) |
                           (table.value[in[c + 3]] << 18);
        out[o] = static_cast<char>(v & 0xFF);
        out[o + 1] = static_cast<char>((v >> 8) & 0xFF);
        out[o + 2] = static_cast<char>(v >> 16);
    }
    unsigned bits = 0;
    int have = 0;
    for (; c < chars && o < count; ++c) {
        // New bits go above those still waiting, matching the low-first order of the packer. Two
        // leftover characters supply 12 bits: one byte is written and 4 padding bits are dropped.
        bits |= static_cast<unsigned>(table.value[in[c]]) << have;
        have += 6;
        while (have >= 8 && o < count) {
            out[o++] = static_cast<char>(bits & 0xFF);
            bits >>= 8;
            have -= 8;
        }
    }
    // The decoded bytes may include zeros, so for binary data this count, not strlen, tells the
    // real length.
    if (outLength) *outLength = count;
    return out;
}

// Without a usable dst nothing is written and 0 comes back; otherwise dst is terminated even when
// src is null. With dstSize 4, "hello" is stored as "hel" and 3 is returned.
int QVXStrCopyBounded(char* dst, int dstSize, const char* src) {
    if (!dst || dstSize <= 0) return 0;
    int n = 0;
    if (src)
        while (n < dstSize - 1 && src[n]) {
            dst[n] = src[n];
            ++n;
        }
    dst[n] = '\0';
    return n;
}

// Returns the field's start index, or -1 both for a missing field and for an empty one. dst is
// emptied before the search, so after -1 it holds an empty string and not old text. A field too
// long for dst is cut, yet the index is still returned.
int QVXGetTokenPos(const char* src, char* dst, int n, char sep, int dstSize) {
    int start = 0;
    int end = 0;
    if (dst && dstSize > 0) dst[0] = '\0';
    if (!FindField(src, n, sep, &start, &end) || end == start) return -1;
    if (dst && dstSize > 0) {
        const int len = end - start < dstSize - 1 ? end - start : dstSize - 1;
        std::memcpy(dst, src + start, len);
        dst[len] = '\0';
    }
    return start;
}

// The result is 0 whether or not the field exists. Callers have to look at dst, where a missing
// field and an empty one both appear as an empty string.
int QVXGetToken(const char* src, char* dst, int n, char sep, int dstSize) {
    QVXGetTokenPos(src, dst, n, sep, dstSize);
    return 0;
}

// The copy also takes the run of separators after the field: field 1 of "a|b||c" gives "b||".
// Unlike QVXGetTokenPos, an empty field counts as found. The test for a zero sep keeps that scan
// from running past the terminator, and a null out asks for the index alone.
int QVXGetTokenAlloc(const char* src, char** out, int n, char sep) {
    int start = 0;
    int end = 0;
    if (out) *out = nullptr;
    if (!FindField(src, n, sep, &start, &end)) return -1;
    while (sep != '\0' && src[end] == sep) ++end;
    if (out) {
        *out = new char[end - start + 1]();
        std::memcpy(*out, src + start, end - start);
    }
    return start;
}

const char* QVXSkipFields(const char* text, char sep, int count) {
    // The terminator is no separator: a zero sep finds no field.
    if (!text || (sep == '\0' && count > 0)) return nullptr;
    const char* p = text;
    // The result points into text itself, just after the last separator skipped. It can point at
    // the terminator when the text ends with that separator; a count of 0 returns text unchanged.
    for (int i = 0; i < count; ++i) {
        p = std::strchr(p, sep);
        if (!p) return nullptr;
        ++p;
    }
    return p;
}

char* QVXTrimLeft(char* text) {
    if (!text) return text;
    std::size_t skip = 0;
    while (text[skip] == ' ') ++skip;
    // The text moves down inside its own buffer, so the caller's pointer stays the one to free.
    // The two ranges overlap, which needs memmove, and the extra byte carries the terminator.
    if (skip) std::memmove(text, text + skip, std::strlen(text + skip) + 1);
    return text;
}

// Only the letters A to Z change; other bytes, including those of UTF-8 sequences, are copied as
// they are. dst needs room for the text and its terminator, and may be src itself because each
// character is read before it is written.
void QVXToLower(const char* src, char* dst) {
    if (!src || !dst) return;
    std::size_t i = 0;
    for (; src[i]; ++i) dst[i] = (src[i] >= 'A' && src[i] <= 'Z') ? static_cast<char>(src[i] + 32) : src[i];
    dst[i] = '\0';
}

int QVXStrLen(const char* text) { return text ? static_cast<int>(std::strlen(text)) : 0; }

// The copy comes from new[], so it is released with delete[] and not with QVXFree, which calls
// free. The zero-filled allocation provides the terminator.
char* QVXStrDup(const char* text) {
    if (!text) return nullptr;
    const std::size_t n = std::strlen(text);
    char* copy = new char[n + 1]();
    std::memcpy(copy, text, n);
    return copy;
}

char* QVXStrCpy(char* dst, const char* src) { return std::strcpy(dst, src); }
// As with strncpy, no terminator is written when src has n or more characters; a shorter src is
// padded with zeros up to n.
char* QVXStrNCpy(char* dst, const char* src, std::size_t n) { return std::strncpy(dst, src, n); }
char* QVXStrCat(char* dst, const char* src) { return std::strcat(dst, src); }
int QVXStrCmp(const char* a, const char* b) { return std::strcmp(a, b); }
int QVXStrCaseCmp(const char* a, const char* b) { return strcasecmp(a, b); }
int QVXStrNCmp(const char* a, const char* b, std::size_t n) { return std::strncmp(a, b, n); }
const char* QVXStrStr(const char* text, const char* part) { return std::strstr(text, part); }
// Mode 1 finds the first occurrence of ch; any other mode finds the last.
const char* QVXStrChr(const char* text, int ch, int mode) {
    return mode == 1 ? std::strchr(text, ch) : std::strrchr(text, ch);
}
void* QVXMemCpy(void* dst, const void* src, std::size_t n) { return std::memcpy(dst, src, n); }
void* QVXMemSet(void* dst, int value, std::size_t n) { return std::memset(dst, value, n); }
int QVXAtoi(const char* text) {
    if (!text) return 0;
    // As atoi, but a value outside int gives the nearest int (strtoll itself
    // saturates at its own limits).
    return QVXClampInt(std::strtoll(text, nullptr, 10));
}

int QVXClampInt(long long value) {
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}
double QVXAtof(const char* text) { return text ? std::atof(text) : 0.0; }
// Blocks from here belong to QVXFree. Do not mix them with the new[] buffers that the string and
// packing helpers return.
void* QVXMalloc(std::size_t size) { return std::malloc(size); }
void QVXFree(void* block) { std::free(block); }

char* QVXItoa(int value, char* buffer, int base) {
    static const char digits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    if (!buffer) return buffer;
    // An unsupported base falls back to 10, which also keeps the digit index within the 36
    // entries.
    if (base < 2 || base > 36) base = 10;
    // Works on the magnitude as unsigned so the most negative value is exact.
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char reversed[34];
    int n = 0;
    // Digits come out lowest first and are turned round below. The body runs at least once so that
    // 0 gives "0"; -255 in base 16 gives "-FF".
    do {
        reversed[n++] = digits[magnitude % static_cast<unsigned>(base)];
        magnitude /= static_cast<unsigned>(base);
    } while (magnitude);
    int o = 0;
    if (value < 0) buffer[o++] = '-';
    while (n) buffer[o++] = reversed[--n];
    buffer[o] = '\0';
    return buffer;
}

char* QVXIpToText(std::uint32_t address, char* buffer) {
    std::snprintf(buffer, 16, "%d.%d.%d.%d", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 24) & 0xFF);
    return buffer;
}

std::uint32_t QVXTextToIp(const char* text) {
    std::uint32_t address = 0;
    if (!text) return 0;
    const char* p = text;
    // Part 0 goes to the lowest byte, the order QVXIpToText reads. atoi stops at the dot, and the
    // mask keeps eight bits, so 300 becomes 44. Parts that are absent leave their bytes zero:
    // "10.1" gives 0x0000010A.
    for (int part = 0; part < 4 && *p; ++part) {
        address |= (static_cast<std::uint32_t>(std::atoi(p)) & 0xFF) << (8 * part);
        p = std::strchr(p, '.');
        if (!p) break;
        ++p;
    }
    return address;
}

char* QVXFloatToText(float value, char* buffer) {
    // The largest float has 39 digits before the point; with sign, point, six decimals and
    // terminator that is 48 characters, so the limit of 64 cuts nothing.
    std::snprintf(buffer, 64, "%f", static_cast<double>(value));
    return buffer;
}

// A unit takes up to three bytes, so out needs 3 * count + 1. 0xE9 becomes C3 A9 and 0x20AC
// becomes E2 82 AC. The returned length leaves out the terminator.
int QVXUtf16ToUtf8(char* out, const std::uint16_t* units, int count) {
    int o = 0;
    for (int i = 0; i < count; ++i) {
        const unsigned v = units[i];
        if (v < 0x80) {
            out[o++] = static_cast<char>(v);
        } else if (v < 0x800) {
            out[o++] = static_cast<char>(0xC0 | (v >> 6));
            out[o++] = static_cast<char>(0x80 | (v & 0x3F));
        } else {
            out[o++] = static_cast<char>(0xE0 | (v >> 12));
            out[o++] = static_cast<char>(0x80 | ((v >> 6) & 0x3F));
            out[o++] = static_cast<char>(0x80 | (v & 0x3F));
        }
    }
    out[o] = '\0';
    return o;
}

// With allocate set, the caller receives a new[] buffer sized for three bytes per unit. Otherwise
// *out must already point to a buffer that large.
int QVXUtf16ToUtf8Alloc(char** out, const std::uint16_t* units, int count, bool allocate) {
    if (allocate) *out = new char[3 * count + 1]();
    return QVXUtf16ToUtf8(*out, units, count);
}

int QVXUtf8ToUtf16(std::uint16_t* out, const char* text, int length) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    int o = 0;
    int i = 0;
    while (i < length) {
        const unsigned c = b[i];
        // A sequence cut by the end of the input takes zero continuation bits.
        auto next = [&](int k) -> unsigned { return i + k < length ? b[i + k] : 0x80u; };
        // This test has to come before the two-byte one, since a lead byte of 0xE0 or above also
        // passes the 0xC0 test.
        if ((c & 0xE0) == 0xE0) {
            // The cast to 16 bits removes the lead byte's marker: 0xE2 << 12 is 0xE2000, of which
            // 0x2000 remains.
            out[o++] = static_cast<std::uint16_t>((c << 12) | ((next(1) & 0x3F) << 6) | (next(2) & 0x3F));
            i += 3;
        } else if ((c & 0xC0) == 0xC0) {
            out[o++] = static_cast<std::uint16_t>(((c & 0x1F) << 6) | (next(1) & 0x3F));
            i += 2;
        } else {
            // ASCII bytes pass unchanged, while a stray continuation byte is sign-extended: 0x80
            // becomes 0xFF80.
            out[o++] = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
            i += 1;
        }
    }
    out[o] = 0;
    return o;
}

// Each unit uses up at least one input byte, so length + 1 units are enough, terminator included.
int QVXUtf8ToUtf16Alloc(std::uint16_t** out, const char* bytes, int length, bool allocate) {
    if (allocate) *out = new std::uint16_t[length + 1]();
    return QVXUtf8ToUtf16(*out, bytes, length);
}

int QVXUtf8ToWide(std::uint32_t* out, const char* bytes, int length) {
    std::uint16_t* units = new std::uint16_t[length + 1]();
    const int n = QVXUtf8ToUtf16(units, bytes, length);
    // The loop runs to n inclusive so that the terminator is copied too; out therefore needs up to
    // length + 1 entries.
    for (int i = 0; i <= n; ++i) out[i] = units[i];
    delete[] units;
    return n;
}

int QVXWideToUtf8(char* out, const std::uint32_t* units, int count) {
    std::uint16_t* narrow = new std::uint16_t[count + 1]();
    // Just the low 16 bits of each unit survive, because the encoding goes through QVXUtf16ToUtf8.
    for (int i = 0; i < count; ++i) narrow[i] = static_cast<std::uint16_t>(units[i] & 0xFFFF);
    const int n = QVXUtf16ToUtf8(out, narrow, count);
    delete[] narrow;
    return n;
}

int QVXUtf8DecodeString(std::uint16_t* out, const char* text) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    int o = 0;
    std::size_t i = 0;
    while (b[i]) {
        const unsigned c = b[i];
        // The number of leading one bits gives the sequence length. 0xC3 has two, so one byte
        // follows and the mask 0x1F keeps its payload; 0xE2 has three, so two follow and the mask
        // is 0x0F.
        int ones = 0;
        while (ones < 8 && (c & (0x80u >> ones))) ++ones;
        const int follow = ones - 1;
        // A lone continuation byte announces no continuation: its own six bits.
        if (c < 0x80 || follow > 5) {
            out[o++] = static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
            ++i;
            continue;
        }
        unsigned v = c & (0xFFu >> (ones + 1));
        ++i;
        // Testing b[i] stops a cut sequence at the terminator, so the outer loop ends there and
        // does not read beyond the text.
        for (int k = 0; k < follow && b[i]; ++k, ++i) v = (v << 6) | (b[i] & 0x3F);
        out[o++] = static_cast<std::uint16_t>(v);
    }
    out[o] = 0;
    return o;
}

// Reads units up to a zero unit. With a null out it returns the size to allocate, terminator
// included; with a buffer it returns the length without it. For the single unit 0x41 those are 2
// and 1.
int QVXUtf16ToUtf8Count(char* out, const void* data) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    const bool odd = (reinterpret_cast<std::uintptr_t>(data) & 1) != 0;
    int total = 1;
    int o = 0;
    for (std::size_t i = 0;; ++i) {
        unsigned v;
        // Data at an odd address cannot be read as 16-bit units, so each unit is put together from
        // its two bytes, low byte first.
        if (odd)
            v = bytes[2 * i] | (bytes[2 * i + 1] << 8);
        else
            v = static_cast<const std::uint16_t*>(data)[i];
        if (!v) break;
        std::uint16_t unit = static_cast<std::uint16_t>(v);
        // Three bytes for the longest encoding of one unit, plus the terminator that
        // QVXUtf16ToUtf8 writes.
        char piece[4];
        const int n = QVXUtf16ToUtf8(piece, &unit, 1);
        total += n;
        if (out) {
            std::memcpy(out + o, piece, n);
            o += n;
        }
    }
    if (out) out[o] = '\0';
    return out ? o : total;
}

void QVXMaskRequestText(const char* text, char* out, int outSize) {
    static const char* const secrets[] = {"p", "np", "vp", "tk", "sid"};
    if (!out || outSize <= 0) return;
    out[0] = '\0';
    if (!text) return;
    int o = 0;
    bool maskNext = false;
    const char* p = text;
    // Walks the fields between '|' characters; a secret key causes the next field to be replaced,
    // so "id|7|p|abc" becomes "id|7|p|***".
    while (true) {
        const char* end = std::strchr(p, '|');
        const std::size_t len = end ? static_cast<std::size_t>(end - p) : std::strlen(p);
        const char* piece = p;
        std::size_t pieceLen = len;
        bool isSecretKey = false;
        if (maskNext) {
            piece = "***";
            // An empty value stays empty, so the log still shows that nothing was sent for that
            // key.
            pieceLen = len ? 3 : 0;
        } else {
            // Lengths are compared first because fields are not terminated; this also keeps a
            // longer key such as "pp" from matching "p".
            for (const char* key : secrets)
                if (std::strlen(key) == len && std::strncmp(p, key, len) == 0) isSecretKey = true;
        }
        // After a masked value this is false again, since a masked field is not itself compared
        // with the keys.
        maskNext = isSecretKey;
        for (std::size_t k = 0; k < pieceLen && o < outSize - 1; ++k) out[o++] = piece[k];
        if (!end) break;
        if (o < outSize - 1) out[o++] = '|';
        p = end + 1;
    }
    out[o] = '\0';
}
