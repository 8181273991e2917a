/*
 * Collects members in memory and lays out the whole archive each time bytes() is called, so
 * entries can be added between calls. The directory's place is known only after the data, so the
 * header starts with zeros that are patched at the end.
 */
#include "support/PakWriter.h"

#include "support/TestSupport.h"

namespace testsupport {

PakWriter& PakWriter::add(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    Entry e;
    e.name = name;
    e.data = bytes;
    m_entries.push_back(e);
    return *this;
}

PakWriter& PakWriter::add(const std::string& name, const std::string& text) {
    return add(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

PakWriter& PakWriter::addEntry(const std::string& name, std::uint32_t offset, std::uint32_t length) {
    Entry e;
    e.name = name;
    e.raw = true;
    e.offset = offset;
    e.length = length;
    m_entries.push_back(e);
    return *this;
}

std::vector<std::uint8_t> PakWriter::bytes() const {
    ByteWriter out;
    std::string tag = m_tag;
    // Exactly four bytes, whatever the tag, keep the two header fields at offsets 4 and 8.
    tag.resize(4, '\0');
    out.str(tag).u32(0).u32(0);
    std::vector<std::uint32_t> offsets;
    for (const Entry& e : m_entries) {
        offsets.push_back(static_cast<std::uint32_t>(out.size()));
        out.bytes(e.data.data(), e.data.size());
    }
    const std::uint32_t directory = static_cast<std::uint32_t>(out.size());
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        std::string name = e.name.substr(0, 56);
        out.str(name).zeros(56 - name.size());
        // An entry from addEntry has no data, so its numbers go out as given.
        out.u32(e.raw ? e.offset : offsets[i]).u32(e.raw ? e.length : static_cast<std::uint32_t>(e.data.size()));
    }
    out.zeros(m_slack);
    out.patch32(4, directory);
    // Two entries and a slack of 5 give 2 * 64 + 5 = 133.
    out.patch32(8, static_cast<std::uint32_t>(m_entries.size() * 64 + m_slack));
    return out.data();
}

bool PakWriter::writeTo(const std::string& path) const { return WriteFile(path, bytes()); }

} // namespace testsupport
