/*
 * Decodes sectioned containers from bytes in memory. A caller first finds a section's start, then
 * passes the same data and size with that start to the reader for the section's layout. Results
 * are written out only once the whole request has been checked, and nothing is kept between calls.
 */
#include "data/SectionedContainer.h"

#include "data/ByteCursor.h"

#include <cstring>

namespace sectioned {

bool FindSection(const std::uint8_t* data, std::size_t size, int section, std::size_t& start) {
    if (section < 0) return false;
    ByteCursor in(data, size);
    std::uint16_t count = 0;
    if (!in.U16(count)) return false;
    // For a count of 2 the index ends at 2 + 6 * 2 = 14, so an offset of 0 means byte 14.
    const std::uint64_t indexEnd = 2 + 6 * static_cast<std::uint64_t>(count);
    if (indexEnd > size) return false;
    // The count is not held against the section asked for: an entry past
    // the index is read where it would stand, from the bytes after the index.
    std::uint32_t offset = 0;
    if (!in.Seek(2 + 6 * static_cast<std::size_t>(section)) || !in.U32(offset)) return false;
    const std::uint64_t begin = indexEnd + offset;
    // A start equal to the size passes, so the section readers must still check that data follows.
    if (begin > size) return false;
    start = static_cast<std::size_t>(begin);
    return true;
}

bool ReadIntArray(const std::uint8_t* data, std::size_t size, std::size_t start, std::int32_t* values,
                  int count) {
    ByteCursor in(data, size);
    if (count < 0 || !in.Seek(start) || !in.Skip(1)) return false;
    // Tested before the first store, which keeps the values unchanged on failure. Dividing the
    // remainder avoids an overflow in count * 4; 47 values need 188 bytes.
    if (in.Remaining() / 4 < static_cast<std::size_t>(count)) return false;
    for (int i = 0; i < count; ++i) in.I32(values[i]);
    return true;
}

bool ReadValues(const std::uint8_t* data, std::size_t size, std::size_t start,
                std::int32_t (&values)[kValueCount]) {
    return ReadIntArray(data, size, start, values, kValueCount);
}

bool ReadTexts(const std::uint8_t* data, std::size_t size, std::size_t start, TextTable& texts) {
    ByteCursor in(data, size);
    if (!in.Seek(start) || !in.Skip(4)) return false;
    TextTable read;
    for (int group = 0; group < kTextGroups; ++group) {
        for (int item = 0; item < kTextItems; ++item) {
            std::int32_t length = 0;
            if (!in.I32(length) || length < 0) return false;
            // An empty text takes only its 4 length bytes, with no NUL after them, and stays null.
            if (length == 0) continue;
            const std::size_t bytes = static_cast<std::size_t>(length) + 1;
            if (bytes > in.Remaining()) return false;
            std::unique_ptr<char[]> text(new char[bytes]);
            in.Bytes(text.get(), bytes);
            text[bytes - 1] = '\0';
            read[group][item] = std::move(text);
        }
    }
    // Null entries are moved as well, so a text absent here clears an older one in the caller's
    // table.
    for (int group = 0; group < kTextGroups; ++group)
        for (int item = 0; item < kTextItems; ++item) texts[group][item] = std::move(read[group][item]);
    return true;
}

} // namespace sectioned
