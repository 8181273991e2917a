/*
 * Renders a list of code points into one texture atlas with FreeType and describes the result as a
 * sprite sheet, so that text can be drawn from sprite modules. BakeFont works in two passes: it
 * first rasterises the glyphs in table order and closes the font, then packs them on shelves,
 * sizes the atlas and copies the coverage into a TGA. GameFontFiles runs it over the game's font
 * list, and the two writer functions put pairs of sheet and picture on disk. The table order has
 * to survive both passes, because a glyph is found by its position.
 */
#include "support/FontBaker.h"

#include <algorithm>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "support/ImageFileWriters.h"
#include "support/TestSupport.h"
#include "ui/GlyphTables.h"

namespace testsupport {

namespace {

constexpr int kAtlasWidth = 512;

struct Glyph {
    int width = 0, height = 0;      // the module
    int left = 0, top = 0;          // the bearing from the line's top
    std::vector<std::uint8_t> rows; // coverage, width x height
};

// Rows of glyph pictures from left to right, one pixel apart.
struct Shelf {
    int x = 1, y = 1, rowHeight = 0;
    std::pair<int, int> place(int width, int height) {
        // The extra 1 keeps a free column at the right edge: from x = 1 a picture of 510 pixels
        // still fits (1 + 510 + 1 = 512). A new shelf starts below the tallest picture of the old
        // one, which is why rowHeight begins again at 0.
        if (x + width + 1 > kAtlasWidth) {
            x = 1;
            y += rowHeight + 1;
            rowHeight = 0;
        }
        const std::pair<int, int> at{x, y};
        x += width + 1;
        rowHeight = std::max(rowHeight, height);
        return at;
    }
};

template <std::size_t N>
std::vector<std::uint32_t> ToVector(const std::array<std::uint32_t, N>& codes) {
    return {codes.begin(), codes.end()};
}

} // namespace

std::string DejaVuSansPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
std::string CjkFontPath() { return "/usr/share/fonts/truetype/wqy/wqy-zenhei.ttc"; }

std::vector<std::uint32_t> GlyphTable(const std::string& script) {
    if (script == "currency") return ToVector(glyphtables::kCurrency);
    if (script == "japanese") return ToVector(glyphtables::kJapanese);
    if (script == "korean") return ToVector(glyphtables::kKorean);
    if (script == "chinese") return ToVector(glyphtables::kChinese);
    // An unknown script name falls back to the Latin table, not to an empty one.
    return ToVector(glyphtables::kLatin);
}

BakedFont BakeFont(const std::vector<std::uint32_t>& codes, int pixelSize, const std::string& fontPath) {
    BakedFont baked;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0) return baked;
    if (FT_New_Face(library, fontPath.c_str(), 0, &face) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
        // face is still null when the font file could not be opened. When it is set, it has to be
        // released before its library.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
        return baked;
    }
    // FreeType gives these metrics in 1/64 pixel, so the shift by 6 yields whole pixels: 960
    // becomes 15.
    const int ascender = static_cast<int>(face->size->metrics.ascender >> 6);
    const int lineHeight = static_cast<int>(face->size->metrics.height >> 6);
    std::vector<Glyph> glyphs;
    for (std::size_t g = 0; g < codes.size(); ++g) {
        Glyph glyph;
        const FT_UInt index = FT_Get_Char_Index(face, codes[g]); // 0: the missing-glyph box
        // If loading or rendering fails, the glyph stays 0 x 0 but is still added below, so that
        // the later glyphs keep their positions.
        if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0 && FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            const int advance = static_cast<int>(slot->advance.x >> 6);
            glyph.left = slot->bitmap_left;
            // bitmap_top counts upwards from the baseline, the sheet downwards from the line's
            // top: with an ascender of 15 and a bitmap_top of 12 the picture starts 3 pixels down.
            glyph.top = ascender - slot->bitmap_top;
            // The module is widened to reach the next pen position, since it has no advance of its
            // own: with advance 9, left 1 and a bitmap 6 wide it becomes 8 wide, and 1 + 8 gives
            // back 9.
            glyph.width = std::max(static_cast<int>(bitmap.width), advance - glyph.left);
            glyph.height = static_cast<int>(bitmap.rows);
            // The coverage is copied out because the next load overwrites the face's glyph slot.
            // Source rows are pitch bytes apart, those of the copy glyph.width.
            glyph.rows.assign(static_cast<std::size_t>(glyph.width * glyph.height), 0);
            for (unsigned row = 0; row < bitmap.rows; ++row)
                for (unsigned column = 0; column < bitmap.width; ++column)
                    glyph.rows[row * static_cast<unsigned>(glyph.width) + column] =
                        bitmap.buffer[static_cast<int>(row) * bitmap.pitch + static_cast<int>(column)];
        }
        if (g == 0) {
            // The space: blank, one line high, at the line's top.
            glyph.left = glyph.top = 0;
            // The width stays as the advance set it above, as a space has no ink.
            glyph.height = lineHeight;
            glyph.rows.assign(static_cast<std::size_t>(glyph.width * glyph.height), 0);
        }
        glyphs.push_back(std::move(glyph));
    }
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    Shelf shelf;
    std::vector<std::pair<int, int>> places;
    for (const Glyph& glyph : glyphs) places.push_back(shelf.place(glyph.width, glyph.height));
    // Powers of two, with one free row at the bottom: a last shelf at y = 41 with rowHeight 20
    // needs 62 rows and gives 64.
    int atlasHeight = 1;
    while (atlasHeight < shelf.y + shelf.rowHeight + 1) atlasHeight *= 2;

    TgaFile tga;
    tga.width = kAtlasWidth;
    tga.height = static_cast<std::uint16_t>(atlasHeight);
    tga.pixels.assign(static_cast<std::size_t>(kAtlasWidth * atlasHeight * 4), 0);
    std::vector<SpriteSheetWriter::FrameModule> frame;
    for (std::size_t g = 0; g < glyphs.size(); ++g) {
        const Glyph& glyph = glyphs[g];
        const auto [px, py] = places[g];
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column) {
                std::uint8_t* texel = &tga.pixels[static_cast<std::size_t>(((py + row) * kAtlasWidth + px + column) * 4)];
                // The colour is white even where the coverage is 0, so that texture filtering
                // blends no dark fringe into the glyph edges.
                texel[0] = texel[1] = texel[2] = 255;
                texel[3] = glyph.rows[static_cast<std::size_t>(row * glyph.width + column)];
            }
        SpriteSheetWriter::Module module;
        module.x = static_cast<std::int16_t>(px);
        module.y = static_cast<std::int16_t>(py);
        module.width = static_cast<std::int16_t>(glyph.width);
        module.height = static_cast<std::int16_t>(glyph.height);
        const int m = baked.sheet.addModule(module);
        frame.push_back({static_cast<std::uint16_t>(m), static_cast<std::int16_t>(glyph.left),
                         static_cast<std::int16_t>(glyph.top), 0});
    }
    baked.sheet.addFrame(frame);
    baked.picture = WriteTga(tga);
    baked.lineHeight = lineHeight;
    return baked;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> GameFontFiles() {
    struct Font {
        const char* base;
        const char* script;
        int pixels;
    };
    constexpr Font kFonts[] = {
        {"menu_font_big", "latin", 30},        {"menu_font_medium", "latin", 22},
        {"menu_font_sm", "latin", 16},         {"menu_font_currency", "currency", 22},
        {"font_japanese_big", "japanese", 30}, {"font_japanese_sm", "japanese", 16},
        {"font_chinese_big", "chinese", 30},   {"font_chinese_sm", "chinese", 16},
        {"font_korean_big", "korean", 30},     {"font_korean_sm", "korean", 16},
    };
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (const Font& font : kFonts) {
        const std::string script = font.script;
        BakedFont baked = BakeFont(GlyphTable(script), font.pixels,
                                   script == "latin" || script == "currency" ? DejaVuSansPath() : CjkFontPath());
        const std::string base = std::string("Sprites/") + font.base;
        // The sheet's rectangles are valid for just this picture, so the two files belong
        // together.
        files.emplace_back(base + ".bsprite", baked.sheet.bytes());
        files.emplace_back(base + ".NOMIPMAP.NOPVR.tga", std::move(baked.picture));
    }
    return files;
}

void WriteFontSheet(const std::string& resources, const std::string& base) {
    const BakedFont baked = BakeFont(GlyphTable("latin"), 16);
    // resources is joined without a separator, so it must be empty or end with a slash.
    WriteFile(resources + "Sprites/" + base + ".bsprite", baked.sheet.bytes());
    WriteFile(resources + "Sprites/" + base + ".NOMIPMAP.NOPVR.tga", baked.picture);
}

void WriteFontSheets(const std::string& resources) {
    for (const auto& [name, bytes] : GameFontFiles()) WriteFile(resources + name, bytes);
}

} // namespace testsupport
