#pragma once
// Bakes sprite fonts from a TrueType font with FreeType (DejaVu Sans of
// fonts-dejavu-core by default): glyph g of the sheet is the code point at
// position g of the given table, frame module g of frame 0; its module is the
// glyph's picture (white, coverage in alpha) and its offsets are the glyph's
// bearing from the top of the line. Module 0 (the space) is one line high,
// so the font's line height is its height. A code point the font lacks gets
// the font's missing-glyph box.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/SpriteSheetWriter.h"

namespace testsupport {

struct BakedFont {
    SpriteSheetWriter sheet;
    std::vector<std::uint8_t> picture; // a 32-bit TGA
    int lineHeight = 0;
};

std::string DejaVuSansPath();
// WenQuanYi Zen Hei (fonts-wqy-zenhei): the Japanese, Korean and Chinese
// fonts, whose tables hold the characters the texts use.
std::string CjkFontPath();
// An empty picture (and an empty sheet) when the font cannot be read.
BakedFont BakeFont(const std::vector<std::uint32_t>& codes, int pixelSize, const std::string& fontPath = DejaVuSansPath());

// The table a game font is indexed with: "latin", "currency", "japanese",
// "korean" or "chinese".
std::vector<std::uint32_t> GlyphTable(const std::string& script);

// Every font the game loads, baked: pairs of an archive name
// ("Sprites/menu_font_big.bsprite", "Sprites/menu_font_big.NOMIPMAP.NOPVR.tga",
// ...) and its bytes.
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> GameFontFiles();

} // namespace testsupport
