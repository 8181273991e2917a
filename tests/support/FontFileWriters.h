#pragma once
// Font files of the engine GUI's bitmap fonts: font images (a grid of pixels
// whose first row names the upper-left marker, lower-right marker and
// background colours, each glyph framed by an upper-left and a lower-right
// marker pixel) written as Windows bitmaps, and XML font files.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Pixel kinds of a font image.
enum class FontPixel : std::uint8_t { UpperLeft, LowerRight, Background, Ink };

struct FontImage {
    int width = 32, height = 16;
    // Background except pixel 0 (upper-left marker), 1 (lower-right colour
    // key) and 2 (background key) of the first row.
    std::vector<FontPixel> pixels;

    FontImage(int w, int h);
    void set(int x, int y, FontPixel p) { pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] = p; }
    // A glyph rectangle: upper-left marker at (x, y), lower-right marker at
    // (x + w, y + h).
    void glyph(int x, int y, int w, int h);
};

// 16 (X1R5G5B5) or 32 (B, G, R, X bytes) bits per pixel; rows bottom-up.
std::vector<std::uint8_t> WriteFontImageBmp(const FontImage& image, int bitsPerPixel);

struct XmlFontTexture {
    std::string fileName;
    int index = 0;
    std::string hasAlpha = "true";
};
struct XmlFontCharacter {
    std::string c; // empty: no "c" attribute
    std::string r;
    int u = 0, o = 0, i = 0;
};
// <font type="..."> with its textures and characters, as 8-bit text.
std::string WriteXmlFont(const std::string& type, const std::vector<XmlFontTexture>& textures,
                         const std::vector<XmlFontCharacter>& characters);

} // namespace testsupport
