/*
 * Collects members in a list and lays them out as a zip archive only when bytes() is called. The
 * add methods work out the data, plain size and CRC and end in addRaw(), which copies the member
 * as given. Members come out in the order they were added, and repeated names are kept. Since
 * bytes() leaves the list untouched, it can be called again after further adds.
 */
#include "support/ZipWriter.h"

#include "support/TestSupport.h"

#include <zlib.h>

namespace testsupport {

namespace {
constexpr std::uint32_t kCentralSignature = 0x02014B50;
constexpr std::uint32_t kEndSignature = 0x06054B50;
constexpr std::uint32_t kDescriptorSignature = 0x08074B50;
} // namespace

std::vector<std::uint8_t> ZipWriter::RawDeflate(const std::vector<std::uint8_t>& bytes, int level) {
    z_stream stream{};
    // Negative window bits ask zlib for raw deflate with a 32 KB window, without the zlib header
    // and trailer, which is the form zip members need.
    deflateInit2(&stream, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    // deflateBound() needs the initialised stream and gives the largest size one Z_FINISH call can
    // produce, so a single deflate() is enough and no output loop is needed.
    std::vector<std::uint8_t> out(deflateBound(&stream, static_cast<uLong>(bytes.size())) + 16);
    stream.next_in = const_cast<Bytef*>(bytes.data());
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::uint32_t ZipWriter::Crc32(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint32_t>(crc32(0L, bytes.data(), static_cast<uInt>(bytes.size())));
}

ZipWriter& ZipWriter::addStored(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    Member m;
    m.name = name;
    m.method = 0;
    m.data = bytes;
    m.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
    m.crc = Crc32(bytes);
    return addRaw(m);
}

ZipWriter& ZipWriter::addStored(const std::string& name, const std::string& text) {
    return addStored(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

ZipWriter& ZipWriter::addDeflated(const std::string& name, const std::vector<std::uint8_t>& bytes, int level) {
    Member m;
    m.name = name;
    m.method = 8;
    m.data = RawDeflate(bytes, level);
    m.uncompressedSize = static_cast<std::uint32_t>(bytes.size());
    // The CRC covers the plain bytes, not the deflated ones, because zip readers check it after
    // inflating.
    m.crc = Crc32(bytes);
    return addRaw(m);
}

ZipWriter& ZipWriter::addDeflated(const std::string& name, const std::string& text, int level) {
    return addDeflated(name, std::vector<std::uint8_t>(text.begin(), text.end()), level);
}

ZipWriter& ZipWriter::addRaw(const Member& member) {
    m_members.push_back(member);
    return *this;
}

std::vector<std::uint8_t> ZipWriter::bytes() const {
    ByteWriter out;
    std::vector<std::uint32_t> offsets;
    for (const Member& m : m_members) {
        const bool descriptor = (m.flags & 0x8) != 0;
        // Taken before the header is written: the directory entry with the same index points back
        // to this offset.
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        // The time and date fields are constants, so the output doesn't depend on when it is
        // built.
        out.u32(m.signature).u16(20).u16(m.flags).u16(m.method).u16(0).u16(0x21);
        out.u32(descriptor ? 0 : m.crc);
        out.u32(descriptor ? 0 : static_cast<std::uint32_t>(m.data.size()));
        out.u32(descriptor ? 0 : m.uncompressedSize);
        // An override changes the length field alone; the whole name and extra field are still
        // written below. Zero counts as an override, and only a negative value means the true
        // length.
        const auto nameLength = m.rawNameLength >= 0 ? m.rawNameLength : static_cast<std::int32_t>(m.name.size());
        const auto extraLength = m.rawExtraLength >= 0 ? m.rawExtraLength : static_cast<std::int32_t>(m.extra.size());
        out.u16(static_cast<std::uint16_t>(nameLength)).u16(static_cast<std::uint16_t>(extraLength));
        out.str(m.name).bytes(m.extra.data(), m.extra.size()).bytes(m.data.data(), m.data.size());
        if (descriptor) {
            out.u32(kDescriptorSignature).u32(m.crc).u32(static_cast<std::uint32_t>(m.data.size())).u32(m.uncompressedSize);
        }
    }
    if (!m_centralDirectory) return out.data();
    const std::uint32_t directoryStart = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < m_members.size(); ++i) {
        const Member& m = m_members[i];
        out.u32(kCentralSignature).u16(20).u16(20).u16(m.flags).u16(m.method).u16(0).u16(0x21);
        out.u32(m.crc).u32(static_cast<std::uint32_t>(m.data.size())).u32(m.uncompressedSize);
        // The entry uses the true name length and an extra length of 0, whatever the local header
        // says, since the extra field is written only there.
        out.u16(static_cast<std::uint16_t>(m.name.size())).u16(0).u16(0).u16(0).u16(0).u32(0).u32(offsets[i]);
        out.str(m.name);
    }
    // Must be measured before the end record is appended. For one stored member "a" of 3 bytes,
    // the local part takes 30 + 1 + 3 = 34 bytes, so the directory starts at 34 and its size is 46
    // + 1 = 47.
    const std::uint32_t directorySize = static_cast<std::uint32_t>(out.size()) - directoryStart;
    out.u32(kEndSignature).u16(0).u16(0);
    out.u16(static_cast<std::uint16_t>(m_members.size())).u16(static_cast<std::uint16_t>(m_members.size()));
    out.u32(directorySize).u32(directoryStart).u16(0);
    return out.data();
}

bool ZipWriter::writeTo(const std::string& path) const { return WriteFile(path, bytes()); }

} // namespace testsupport
