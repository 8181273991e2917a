// Arbitrary bytes as a text for a sprite font (a generated sheet of 160
// glyphs of varied sizes and bearings): measured, drawn on the recording
// driver, drawn with shadow and underlay, wrapped in languages 1, 8 and 9
// (into a buffer of the size the first byte chooses) and drawn with an
// ellipsis.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzVideoDriver.h"
#include "ui/QuadSceneNodes.h"
#include "ui/SpriteFont.h"
#include "zorvex/io/CMemoryReadFile.h"

namespace uihost {
extern int g_fuzzLanguage;
}

namespace {

constexpr int kGlyphs = 160;

void U16(std::vector<std::uint8_t>& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// A ".bsprite": module g is 3 + g % 7 wide, 9 high (the space 12); frame 0
// holds every glyph with bearing (g % 3 - 1, g % 4); frames 1 and 2 are
// underlay pieces.
std::vector<std::uint8_t> FontSheet() {
    std::vector<std::uint8_t> out;
    const unsigned counts[8] = {0, 1, kGlyphs, kGlyphs + 2, 3, 0, 0, 0};
    for (unsigned count : counts) U16(out, count);
    for (int g = 0; g < kGlyphs; ++g) out.push_back(0xFC);
    for (int g = 0; g < kGlyphs; ++g) out.push_back(0);
    for (int g = 0; g < kGlyphs; ++g) out.insert(out.end(), {0, 0, 0, 0});
    for (int g = 0; g < kGlyphs; ++g) U16(out, static_cast<unsigned>(g % 16));
    for (int g = 0; g < kGlyphs; ++g) U16(out, static_cast<unsigned>(g / 16));
    for (int g = 0; g < kGlyphs; ++g) U16(out, static_cast<unsigned>(3 + g % 7));
    for (int g = 0; g < kGlyphs; ++g) U16(out, g == 0 ? 12u : 9u);
    for (int f = 0; f < kGlyphs + 2; ++f) U16(out, static_cast<unsigned>(f < kGlyphs ? f : f - kGlyphs + 1));
    for (int f = 0; f < kGlyphs + 2; ++f) out.push_back(0);
    for (int f = 0; f < kGlyphs + 2; ++f) U16(out, static_cast<unsigned>(static_cast<std::int16_t>(f % 3 - 1)));
    for (int f = 0; f < kGlyphs + 2; ++f) U16(out, static_cast<unsigned>(f % 4));
    out.insert(out.end(), {kGlyphs, 1, 1});
    U16(out, 0);
    U16(out, kGlyphs);
    U16(out, kGlyphs + 1);
    out.insert(out.end(), {0, 0, 0});
    U16(out, 1);
    return out;
}

SpriteFont* Font() {
    static SpriteFont* font = [] {
        auto* loaded = new SpriteFont();
        static std::vector<std::uint8_t> sheet = FontSheet();
        auto* file = new zorvex::io::CMemoryReadFile(sheet.data(), static_cast<std::int32_t>(sheet.size()),
                                                     "font.bsprite", false);
        auto* driver = fuzzsupport::VideoDriver();
        loaded->Load(file, {driver->getTextureManager()->addTexture({32u, 16u}, "fuzzfont",
                                                                    zorvex::video::EPF_R8G8B8A8, true)});
        file->drop();
        return loaded;
    }();
    return font;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 4096) return 0;
    SpriteFont* font = Font();
    // The text is not terminated within the input: `end` bounds it, and a
    // terminated copy is used where the calls read to the NUL.
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const char* bytes = text.c_str();
    const int end = static_cast<int>(text.size());
    const int capacity = 1 + data[0] % 64 * 8;
    std::vector<char> wrapped(static_cast<std::size_t>(capacity));
    for (int language : {1, 8, 9}) {
        uihost::g_fuzzLanguage = language;
        int width = 0, height = 0;
        int lines = font->MeasureString(bytes, width, height, nullptr);
        std::vector<int> widths(static_cast<std::size_t>(lines > 0 ? lines : 1));
        font->MeasureText(bytes, width, height, 0, end / 2, nullptr);
        lines = font->MeasureText(bytes, width, height, 0, end, widths.data());
        font->WrapText(bytes, wrapped.data(), capacity, 40 + data[0], ' ');
        font->DrawString(wrapped.data(), 10, 10, 0x11, 255, 0, 65536, nullptr);
    }
    uihost::g_fuzzLanguage = 2;
    font->SetShadowEnabled(true);
    font->SetUnderlay(font, 72, 161, 161);
    font->SetUnderlayEnabled(true);
    font->DrawString(bytes, 100, 50, data[0] & 0x33, 200, 0, end, "x");
    font->SetShadowEnabled(false);
    font->SetUnderlayEnabled(false);
    font->DrawStringEllipsis(bytes, 0, 0, 2, 1 + data[0], 255, 0, end, nullptr);
    font->DrawTiledUnderlay(font, 160, 161, 160, bytes, 4, 4, 0x22, 255, 0, end);
    auto* batch = new QuadBatchSceneNode(nullptr, 64, true);
    font->DrawTextToQuads(batch, bytes, 0, 0, 0x20, 255, 0, end);
    batch->drop();
    fuzzsupport::VideoDriver()->clearCalls();
    return 0;
}
