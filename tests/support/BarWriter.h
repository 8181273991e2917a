#pragma once
// Writes ".bar" string tables: a u16 section count (15), fifteen u32 text
// block sizes, then for each non-empty section a u16 text count, the u16
// offsets of the texts and the block of NUL-terminated texts. Spoilers make
// files the loader must refuse or survive.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

class BarWriter {
public:
    static constexpr int kSections = 15;
    // The number of texts of each section the game is built for.
    static const std::array<int, kSections> kSectionTexts;
    // The nine language files in language order (1 to 9), and the identifiers'.
    static const std::array<const char*, 9> kLanguageFiles;
    static constexpr const char* kIdFile = "ID.bar";

    // Text `index` of a section (the section grows with empty texts).
    BarWriter& set(int section, int index, const std::string& text);
    BarWriter& setSection(int section, const std::vector<std::string>& texts);
    const std::vector<std::string>& section(int s) const { return m_sections.at(static_cast<std::size_t>(s)); }

    // ---- spoilers ----
    BarWriter& withSectionCount(std::uint16_t count) {
        m_sectionCount = count;
        return *this;
    }
    // The size table gives `size` for the section in place of its block's.
    BarWriter& withTextSize(int section, std::uint32_t size);
    // Text `index` of the section gets the offset `offset`.
    BarWriter& withOffset(int section, int index, std::uint16_t offset);
    // The section's block loses its last NUL.
    BarWriter& withoutLastTerminator(int section);
    // The file ends `count` bytes early.
    BarWriter& truncatedBy(std::size_t count) {
        m_truncate = count;
        return *this;
    }

    std::vector<std::uint8_t> bytes() const;

    // Every section at its built-for count: "[s.k]" placeholders, or the
    // identifiers "Ss_k" of the identifier file.
    static BarWriter Placeholders();
    static BarWriter Identifiers();

private:
    std::array<std::vector<std::string>, kSections> m_sections;
    std::uint16_t m_sectionCount = kSections;
    std::array<std::int64_t, kSections> m_sizeOverride{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::vector<std::array<int, 3>> m_offsetOverrides;
    std::array<bool, kSections> m_unterminated{};
    std::size_t m_truncate = 0;
};

} // namespace testsupport
