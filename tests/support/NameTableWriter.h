#pragma once
// Writes the scrambled file-name table that maps logical resource names to
// the names stored on disk, and the stored form of files reached through it
// (their first four bytes shifted).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class NameTableWriter {
public:
    // One line "stored:logical\n".
    NameTableWriter& add(const std::string& storedName, const std::string& logicalName);
    // A line written exactly as given (no line feed added).
    NameTableWriter& addLine(const std::string& text);
    // Replace the trailer (to make a table that fails to decode).
    NameTableWriter& withTrailer(const std::string& trailer) {
        m_trailer = trailer;
        m_customTrailer = true;
        return *this;
    }

    // The clear text, the scrambled file, or that file on disk.
    std::string clearText() const;
    std::vector<std::uint8_t> bytes(std::uint8_t key) const;
    bool writeTo(const std::string& path, std::uint8_t key) const;

    // The game's table key.
    static std::uint8_t GameKey();
    // The bytes of a file as stored behind a table entry: files longer than 3
    // bytes have their first four bytes shifted.
    static std::vector<std::uint8_t> StoredContent(const std::vector<std::uint8_t>& clear);

private:
    std::string m_text;
    std::string m_trailer;
    bool m_customTrailer = false;
};

} // namespace testsupport
