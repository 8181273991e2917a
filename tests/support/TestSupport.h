#pragma once
// Helpers every test binary may use.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// A fresh empty folder under the system's temporary folder, removed with its
// contents when the object goes away. Path ends with '/'.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string file(const std::string& name) const { return m_path + name; }

private:
    std::string m_path;
};

// Whole-file helpers; WriteFile creates missing parent folders.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);
bool WriteFile(const std::string& path, const std::string& text);
std::vector<std::uint8_t> ReadFile(const std::string& path);

// True when a shared library whose file name starts with the text is loaded
// in this process.
bool LibraryLoaded(const std::string& fileNameStart);

// Little- and big-endian byte appenders for building binary fixtures.
class ByteWriter {
public:
    ByteWriter& u8(std::uint8_t v);
    ByteWriter& u16(std::uint16_t v);
    ByteWriter& u32(std::uint32_t v);
    ByteWriter& u64(std::uint64_t v);
    ByteWriter& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    ByteWriter& f32(float v);
    ByteWriter& u16be(std::uint16_t v);
    ByteWriter& u32be(std::uint32_t v);
    ByteWriter& bytes(const void* data, std::size_t size);
    ByteWriter& str(const std::string& text, bool terminate = false);
    ByteWriter& zeros(std::size_t count);
    // Overwrites 4 little-endian bytes at an earlier offset (back-patching).
    ByteWriter& patch32(std::size_t offset, std::uint32_t v);
    std::size_t size() const { return m_data.size(); }
    const std::vector<std::uint8_t>& data() const { return m_data; }
    std::vector<std::uint8_t>& data() { return m_data; }

private:
    std::vector<std::uint8_t> m_data;
};

} // namespace testsupport
