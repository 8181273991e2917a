#pragma once
// Builds pak archives: a 12-byte header ("PACK", directory offset, directory
// length), the member data, then the directory of 64-byte entries (56-byte
// NUL-padded name, data offset, data length).
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class PakWriter {
public:
    // Names longer than 56 bytes are cut; a 56-byte name has no NUL.
    PakWriter& add(const std::string& name, const std::vector<std::uint8_t>& bytes);
    PakWriter& add(const std::string& name, const std::string& text);
    // A directory entry that points wherever asked (for malformed fixtures).
    PakWriter& addEntry(const std::string& name, std::uint32_t offset, std::uint32_t length);
    // Extra bytes appended to the directory length (not a whole entry).
    PakWriter& withDirectorySlack(std::uint32_t bytes) {
        m_slack = bytes;
        return *this;
    }
    PakWriter& withTag(const std::string& tag) {
        m_tag = tag;
        return *this;
    }

    std::vector<std::uint8_t> bytes() const;
    bool writeTo(const std::string& path) const;

private:
    struct Entry {
        std::string name;
        std::vector<std::uint8_t> data;
        bool raw = false;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    std::vector<Entry> m_entries;
    std::uint32_t m_slack = 0;
    std::string m_tag = "PACK";
};

} // namespace testsupport
