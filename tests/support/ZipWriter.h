#pragma once
// Builds zip archives for tests and sample data: stored and raw-deflated
// members by name, written to a file or to a byte vector. Local headers come
// first, then the central directory and the end record, as usual zip tools
// write them. Odd members (unsupported methods, data-descriptor sizes, wrong
// sizes) are made with addRaw.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class ZipWriter {
public:
    struct Member {
        std::string name;
        std::uint16_t method = 0;     // 0 stored, 8 deflated, anything else as given
        std::uint16_t flags = 0;      // bit 3: sizes in a data descriptor after the data
        std::vector<std::uint8_t> data; // the member data exactly as stored
        std::uint32_t uncompressedSize = 0;
        std::uint32_t crc = 0;
        std::vector<std::uint8_t> extra; // extra field of the local header
        // Local header signature: the usual 0x04034B50, or e.g. 0x05044C51.
        std::uint32_t signature = 0x04034B50;
        // Name and extra lengths written in the local header in place of the
        // true ones (≥ 0), e.g. 0x8000 or more to make a lying header.
        std::int32_t rawNameLength = -1;
        std::int32_t rawExtraLength = -1;
    };

    // A member stored as is.
    ZipWriter& addStored(const std::string& name, const std::vector<std::uint8_t>& bytes);
    ZipWriter& addStored(const std::string& name, const std::string& text);
    // A member compressed with raw deflate (level as zlib's, -1 default).
    ZipWriter& addDeflated(const std::string& name, const std::vector<std::uint8_t>& bytes, int level = -1);
    ZipWriter& addDeflated(const std::string& name, const std::string& text, int level = -1);
    // A member written exactly as described. With flag bit 3 the local header
    // carries zero CRC and sizes and a data descriptor follows the data; the
    // central directory always holds the true values.
    ZipWriter& addRaw(const Member& member);
    // Leave out the central directory and end record (local headers only).
    ZipWriter& withoutCentralDirectory() {
        m_centralDirectory = false;
        return *this;
    }

    std::size_t memberCount() const { return m_members.size(); }
    std::vector<std::uint8_t> bytes() const;
    bool writeTo(const std::string& path) const;

    // Raw deflate of bytes (no zlib header), as zip members store them.
    static std::vector<std::uint8_t> RawDeflate(const std::vector<std::uint8_t>& bytes, int level = -1);
    static std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes);

private:
    std::vector<Member> m_members;
    bool m_centralDirectory = true;
};

} // namespace testsupport
