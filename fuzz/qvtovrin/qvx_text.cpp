// The text utilities on arbitrary input: unpacking (and packing back),
// fields, the secret mask and the UTF-8/16 conversions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Online/QVX.h"

// Runs each utility on the text up to its first zero byte or on the whole input, with output
// buffers sized for the worst case. Only the pack and unpack round trip is checked; the other
// calls are there to expose bad memory accesses.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const char* z = text.c_str();  // stops at the first zero byte
    const int zlength = static_cast<int>(std::strlen(z));

    int length = 0;
    // The text need not be validly packed, so this result is packed again but not compared.
    char* bytes = BlobToString(z, &length);
    char* packed = String2Blob(bytes, length);
    delete[] packed;
    delete[] bytes;
    packed = String2Blob(text.data(), static_cast<int>(size));
    bytes = BlobToString(packed, &length);
    // Packing any bytes, zeros included, must unpack to the same length and content.
    if (length != static_cast<int>(size) || std::memcmp(bytes, text.data(), size) != 0) __builtin_trap();
    delete[] bytes;
    delete[] packed;

    const char separator = size ? static_cast<char>(data[0]) : '|';
    std::vector<char> field(64);
    for (int n = 0; n < 6; ++n) {
        QVXGetTokenPos(z, field.data(), n, separator, static_cast<int>(field.size()));
        char* copy = nullptr;
        QVXGetTokenAlloc(z, &copy, n, separator);
        delete[] copy;
    }
    QVXSkipFields(z, separator, 3);
    std::vector<char> masked(zlength + 8);
    QVXMaskRequestText(z, masked.data(), static_cast<int>(masked.size()));

    std::vector<std::uint16_t> units(zlength + 1);
    const int count = QVXUtf8ToUtf16(units.data(), z, zlength);
    // A UTF-16 unit needs at most 3 UTF-8 bytes, and a surrogate pair takes 4 for two units; the
    // extra byte is for the terminator.
    std::vector<char> utf8(3 * count + 1);
    QVXUtf16ToUtf8(utf8.data(), units.data(), count);
    std::vector<std::uint16_t> decoded(zlength + 1);
    QVXUtf8DecodeString(decoded.data(), z);
    // The last unit stays zero and ends the text. With 7 input bytes there are 4 units, 6 bytes
    // are copied and the odd one is dropped.
    std::vector<std::uint16_t> terminated(size / 2 + 1);
    std::memcpy(terminated.data(), data, size / 2 * 2);
    const int needed = QVXUtf16ToUtf8Count(nullptr, terminated.data());
    std::vector<char> out(needed + 1);
    QVXUtf16ToUtf8Count(out.data(), terminated.data());
    return 0;
}
