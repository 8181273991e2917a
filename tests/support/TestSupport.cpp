/*
 * Gives tests scratch folders, whole-file reads and writes, a check for loaded shared libraries
 * and a builder for binary data. The text form of WriteFile goes through the byte form. ByteWriter
 * composes its wider integers from narrower ones down to u8, and each append returns the writer so
 * that calls chain; patch32 overwrites bytes already there.
 */
#include "support/TestSupport.h"

#include <link.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace testsupport {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "drivon-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    const char* made = mkdtemp(buffer.data());
    m_path = std::string(made ? made : "/tmp") + "/";
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without a filesystem exception, which must not
    // leave a destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    auto parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent, ec);
    // A new file, never the old one rewritten: the old one may be a link
    // into a set other folders share (the game tests' sample data).
    std::filesystem::remove(path, ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also ends here as false, since the write then does nothing.
    return static_cast<bool>(out);
}

bool WriteFile(const std::string& path, const std::string& text) {
    return WriteFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

bool LibraryLoaded(const std::string& fileNameStart) {
    struct Search {
        const std::string* start;
        bool found = false;
    } search{&fileNameStart};
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto* s = static_cast<Search*>(data);
            const std::string path = info->dlpi_name ? info->dlpi_name : "";
            // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, keeping the whole
            // name.
            const std::string name = path.substr(path.find_last_of('/') + 1);
            if (name.rfind(*s->start, 0) == 0) s->found = true;
            // A nonzero result stops the walk at the first match.
            return s->found ? 1 : 0;
        },
        &search);
    return search.found;
}

std::vector<std::uint8_t> ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that can't be opened gives an empty vector, just as an empty file does.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ByteWriter& ByteWriter::u8(std::uint8_t v) { m_data.push_back(v); return *this; }
ByteWriter& ByteWriter::u16(std::uint16_t v) { u8(v & 0xff); return u8(v >> 8); }
// Low half first: 0x11223344 becomes 44 33 22 11.
ByteWriter& ByteWriter::u32(std::uint32_t v) { u16(v & 0xffff); return u16(v >> 16); }
ByteWriter& ByteWriter::u64(std::uint64_t v) { u32(static_cast<std::uint32_t>(v)); return u32(static_cast<std::uint32_t>(v >> 32)); }
// Copies the bit pattern, not the value: 1.0f is 0x3F800000, stored as 00 00 80 3F.
ByteWriter& ByteWriter::f32(float v) { std::uint32_t bits; std::memcpy(&bits, &v, 4); return u32(bits); }
ByteWriter& ByteWriter::u16be(std::uint16_t v) { u8(v >> 8); return u8(v & 0xff); }
ByteWriter& ByteWriter::u32be(std::uint32_t v) { u16be(v >> 16); return u16be(v & 0xffff); }
ByteWriter& ByteWriter::bytes(const void* data, std::size_t size) {
    auto* p = static_cast<const std::uint8_t*>(data);
    m_data.insert(m_data.end(), p, p + size);
    return *this;
}
ByteWriter& ByteWriter::str(const std::string& text, bool terminate) {
    bytes(text.data(), text.size());
    if (terminate) u8(0);
    return *this;
}
ByteWriter& ByteWriter::zeros(std::size_t count) { m_data.insert(m_data.end(), count, 0); return *this; }
ByteWriter& ByteWriter::patch32(std::size_t offset, std::uint32_t v) {
    // The four bytes must already exist: at() throws std::out_of_range past the end rather than
    // growing the data.
    for (int i = 0; i < 4; ++i) m_data.at(offset + i) = static_cast<std::uint8_t>(v >> (8 * i));
    return *this;
}

} // namespace testsupport
