#pragma once
// In-memory byte source for the XML reader and an in-memory write file for
// the XML writer.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "zorvex/io/IWriteFile.h"
#include "zorvex/io/IXMLReader.h"

namespace xmltest {

class BufferSource : public zorvex::io::IFileReadCallBack {
public:
    // A reportedSize of -2 means use the real size; other values, -1 included, are returned by
    // getSize unchanged. With 10 bytes and a reportedSize of 4, getSize gives 4 while read can
    // still deliver 10.
    explicit BufferSource(std::vector<std::uint8_t> bytes, long reportedSize = -2)
        : m_bytes(std::move(bytes)), m_size(reportedSize == -2 ? static_cast<long>(m_bytes.size()) : reportedSize) {}
    // Keeps no position: each call copies from the start again, so the content has to be taken in
    // a single call.
    int read(void* buffer, int sizeToRead) override {
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(sizeToRead), m_bytes.size());
        if (n) std::memcpy(buffer, m_bytes.data(), n);
        return static_cast<int>(n);
    }
    long getSize() const override { return m_size; }

private:
    std::vector<std::uint8_t> m_bytes;
    long m_size;
};

class MemoryWriteFile : public zorvex::io::IWriteFile {
public:
    std::int32_t write(const void* buffer, std::uint32_t count) override {
        const auto* p = static_cast<const std::uint8_t*>(buffer);
        bytes.insert(bytes.end(), p, p + count);
        return static_cast<std::int32_t>(count);
    }
    void flush() override { ++flushes; }
    bool seek(std::int32_t, bool) override { return false; }
    std::int32_t getPos() const override { return static_cast<std::int32_t>(bytes.size()); }
    const char* getFileName() const override { return "memory.xml"; }
    const char* getFullPath() const override { return "memory.xml"; }

    // The bytes read back as 32-bit little-endian units.
    std::u32string units() const {
        std::u32string out;
        // Stops at the last whole unit, so 10 bytes yield 2 units and the final 2 bytes are
        // ignored.
        for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
            std::uint32_t u;
            std::memcpy(&u, bytes.data() + i, 4);
            out.push_back(static_cast<char32_t>(u));
        }
        return out;
    }

    std::vector<std::uint8_t> bytes;
    int flushes = 0;
};

// Deleter for smart pointers to reference-counted objects: it gives up one reference instead of
// deleting.
template <class T>
struct Dropper {
    void operator()(T* p) const {
        if (p) p->drop();
    }
};

// The source is a local that dies on return, so this relies on the reader needing it only during
// creation. The caller must drop the returned reader.
inline zorvex::io::IXMLReader* wideReader(const std::vector<std::uint8_t>& bytes) {
    BufferSource source(bytes);
    return zorvex::io::createIXMLReader(&source);
}

inline zorvex::io::IXMLReaderUTF8* narrowReader(const std::vector<std::uint8_t>& bytes) {
    BufferSource source(bytes);
    return zorvex::io::createIXMLReaderUTF8(&source);
}

inline std::u32string toU32(const wchar_t* text) {
    std::u32string out;
    // Null gives an empty string, so a comparison cannot tell it from empty text.
    if (text)
        for (; *text; ++text) out.push_back(static_cast<char32_t>(*text));
    return out;
}

inline std::u32string toU32(const char* text) {
    std::u32string out;
    // Going through unsigned char stops sign extension: byte 0xE9 becomes U+00E9. Bytes are not
    // decoded, so a two-byte UTF-8 character yields two units.
    if (text)
        for (; *text; ++text) out.push_back(static_cast<unsigned char>(*text));
    return out;
}

} // namespace xmltest
