#pragma once
// The block letters the sample pictures are lettered in: capitals and digits
// of five by seven cells, drawn a whole number of pixels a cell.

namespace testsupport {

inline constexpr int kGlyphColumns = 5, kGlyphRows = 7;

// The glyph's cells, top row first, '1' where the cell is inked; a blank
// glyph for a character without one.
inline const char* GlyphRows(char c) {
    switch (c) {
    case 'A': return "01110" "10001" "10001" "11111" "10001" "10001" "10001";
    case 'D': return "11110" "10001" "10001" "10001" "10001" "10001" "11110";
    case 'E': return "11111" "10000" "10000" "11110" "10000" "10000" "11111";
    case 'G': return "01110" "10001" "10000" "10111" "10001" "10001" "01111";
    case 'I': return "11111" "00100" "00100" "00100" "00100" "00100" "11111";
    case 'L': return "10000" "10000" "10000" "10000" "10000" "10000" "11111";
    case 'N': return "10001" "11001" "10101" "10011" "10001" "10001" "10001";
    case 'O': return "01110" "10001" "10001" "10001" "10001" "10001" "01110";
    case 'R': return "11110" "10001" "10001" "11110" "10100" "10010" "10001";
    case 'S': return "01111" "10000" "10000" "01110" "00001" "00001" "11110";
    case 'V': return "10001" "10001" "10001" "10001" "10001" "01010" "00100";
    case '0': return "01110" "10001" "10011" "10101" "11001" "10001" "01110";
    case '1': return "00100" "01100" "00100" "00100" "00100" "00100" "01110";
    case '2': return "01110" "10001" "00001" "00010" "00100" "01000" "11111";
    case '3': return "11110" "00001" "00001" "01110" "00001" "00001" "11110";
    case '4': return "00010" "00110" "01010" "10010" "11111" "00010" "00010";
    case '5': return "11111" "10000" "11110" "00001" "00001" "10001" "01110";
    case '6': return "00110" "01000" "10000" "11110" "10001" "10001" "01110";
    case '7': return "11111" "00001" "00010" "00100" "01000" "01000" "01000";
    case '$': return "00100" "01111" "10100" "01110" "00101" "11110" "00100";
    default: return "00000" "00000" "00000" "00000" "00000" "00000" "00000";
    }
}

// The width in pixels of a line of glyphs `scale` pixels a cell, one cell
// apart.
inline int GlyphLineWidth(int characters, int scale) {
    return characters * (kGlyphColumns + 1) * scale - scale;
}

} // namespace testsupport
