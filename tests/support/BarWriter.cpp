/*
 * Builds the bytes of a ".bar" table from texts kept per section. The setters store texts and
 * spoilers in the writer and return it, so calls chain; nothing is encoded until bytes() runs.
 * bytes() first lays out each section's block and true offsets, then applies the spoilers, then
 * writes the size table and the sections. Placeholders() and Identifiers() fill every section to
 * its built-for count.
 */
#include "support/BarWriter.h"

#include "support/TestSupport.h"

namespace testsupport {

const std::array<int, BarWriter::kSections> BarWriter::kSectionTexts = {49, 123, 11, 150, 517, 190, 24, 19,
                                                                       83, 6,   15,  2,   31,  1,   24};
const std::array<const char*, 9> BarWriter::kLanguageFiles = {"UK.bar", "FR.bar", "DE.bar", "SP.bar", "IT.bar",
                                                              "JP.bar", "BR.bar", "SC.bar", "KR.bar"};

// A text set past the end grows the section with empty texts; a section outside 0 to 14 throws
// from at().
BarWriter& BarWriter::set(int section, int index, const std::string& text) {
    auto& texts = m_sections.at(static_cast<std::size_t>(section));
    if (texts.size() <= static_cast<std::size_t>(index)) texts.resize(static_cast<std::size_t>(index) + 1);
    texts[static_cast<std::size_t>(index)] = text;
    return *this;
}

BarWriter& BarWriter::setSection(int section, const std::vector<std::string>& texts) {
    m_sections.at(static_cast<std::size_t>(section)) = texts;
    return *this;
}

BarWriter& BarWriter::withTextSize(int section, std::uint32_t size) {
    m_sizeOverride.at(static_cast<std::size_t>(section)) = size;
    return *this;
}

BarWriter& BarWriter::withOffset(int section, int index, std::uint16_t offset) {
    m_offsetOverrides.push_back({section, index, offset});
    return *this;
}

BarWriter& BarWriter::withoutLastTerminator(int section) {
    m_unterminated.at(static_cast<std::size_t>(section)) = true;
    return *this;
}

// Blocks and offsets are built in full before output because the size table precedes the first
// block in the file.
std::vector<std::uint8_t> BarWriter::bytes() const {
    std::array<std::string, kSections> blocks;
    std::array<std::vector<std::uint16_t>, kSections> offsets;
    for (int s = 0; s < kSections; ++s) {
        for (const std::string& text : m_sections[static_cast<std::size_t>(s)]) {
            // The offset is the block's length before the text is added: "ab" then "c" gives
            // offsets 0 and 3 and a block of 5 bytes.
            offsets[s].push_back(static_cast<std::uint16_t>(blocks[s].size()));
            blocks[s] += text;
            blocks[s] += '\0';
        }
        // The last NUL is replaced, not removed, so the block keeps its length and the size table
        // still agrees with it.
        if (m_unterminated[s] && !blocks[s].empty()) blocks[s].back() = 'X';
    }
    // Replaced after the true offsets are known; at() throws when the section has no such text.
    for (const auto& [s, index, offset] : m_offsetOverrides)
        offsets.at(static_cast<std::size_t>(s)).at(static_cast<std::size_t>(index)) = static_cast<std::uint16_t>(offset);
    ByteWriter out;
    out.u16(m_sectionCount);
    for (int s = 0; s < kSections; ++s)
        out.u32(m_sizeOverride[s] >= 0 ? static_cast<std::uint32_t>(m_sizeOverride[s])
                                       : static_cast<std::uint32_t>(blocks[s].size()));
    for (int s = 0; s < kSections; ++s) {
        // A section without texts leaves just its word in the size table, even when that size is
        // overridden.
        if (blocks[s].empty()) continue;
        out.u16(static_cast<std::uint16_t>(offsets[s].size()));
        for (std::uint16_t offset : offsets[s]) out.u16(offset);
        out.str(blocks[s]);
    }
    std::vector<std::uint8_t> data = out.data();
    // Cutting off as many bytes as there are, or more, leaves an empty file.
    data.resize(data.size() > m_truncate ? data.size() - m_truncate : 0);
    return data;
}

namespace {
BarWriter Filled(const char* open, const char* separator, const char* close) {
    BarWriter writer;
    for (int s = 0; s < BarWriter::kSections; ++s)
        for (int k = 0; k < BarWriter::kSectionTexts[static_cast<std::size_t>(s)]; ++k)
            writer.set(s, k, open + std::to_string(s) + separator + std::to_string(k) + close);
    return writer;
}
} // namespace

BarWriter BarWriter::Placeholders() { return Filled("[", ".", "]"); }
BarWriter BarWriter::Identifiers() { return Filled("S", "_", ""); }

} // namespace testsupport
