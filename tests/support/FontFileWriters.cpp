// Font images and XML font files of the GUI's bitmap fonts.
#include "FontFileWriters.h"

#include "ImageFileWriters.h"
#include "XmlFixtures.h"

namespace testsupport {

namespace {

// Red, green, blue per pixel kind: yellow, red, blue, white.
constexpr std::uint8_t Colours[4][3] = {{255, 255, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};

} // namespace

// The first row needs at least three pixels, because the three key pixels are written without a
// check.
FontImage::FontImage(int w, int h) : width(w), height(h), pixels(std::size_t(w) * std::size_t(h), FontPixel::Background)
{
    pixels[0] = FontPixel::UpperLeft;
    pixels[1] = FontPixel::LowerRight;
    pixels[2] = FontPixel::Background;
}

// set does not check its arguments, so both corners must lie inside the image: a glyph at (2, 1)
// with w = 4 and h = 5 needs column 6 and row 6.
void FontImage::glyph(int x, int y, int w, int h)
{
    set(x, y, FontPixel::UpperLeft);
    set(x + w, y + h, FontPixel::LowerRight);
}

std::vector<std::uint8_t> WriteFontImageBmp(const FontImage& image, int bitsPerPixel)
{
    BmpFile bmp;
    bmp.width = image.width;
    bmp.height = image.height;
    bmp.bitsPerPixel = static_cast<std::uint16_t>(bitsPerPixel);
    const std::size_t bytesPerPixel = std::size_t(bitsPerPixel) / 8;
    // Bitmap rows are padded to a multiple of four bytes: 5 pixels of 16 bits take 10 bytes and
    // get a pitch of 12, while 32-bit rows need no padding.
    const std::size_t pitch = (std::size_t(image.width) * bytesPerPixel + 3) & ~std::size_t(3);
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<std::uint8_t> row;
        for (int x = 0; x < image.width; ++x) {
            const auto& c = Colours[int(image.pixels[std::size_t(y) * std::size_t(image.width) + std::size_t(x)])];
            if (bitsPerPixel == 16) {
                // A channel keeps its top five bits: yellow (255, 255, 0) becomes 31 << 10 | 31 <<
                // 5 = 0x7FE0, stored low byte first as E0 7F.
                const std::uint16_t v = std::uint16_t(((c[0] >> 3) << 10) | ((c[1] >> 3) << 5) | (c[2] >> 3));
                row.push_back(std::uint8_t(v));
                row.push_back(std::uint8_t(v >> 8));
            } else {
                row.insert(row.end(), {c[2], c[1], c[0], 0});
            }
        }
        row.resize(pitch, 0);
        bmp.data.insert(bmp.data.end(), row.begin(), row.end());
    }
    return WriteBmp(bmp);
}

std::string WriteXmlFont(const std::string& type, const std::vector<XmlFontTexture>& textures,
                         const std::vector<XmlFontCharacter>& characters)
{
    // Text attributes go through EscapeXml, so that a quote or ampersand in a name does not break
    // the markup.
    std::string text = "<?xml version=\"1.0\"?>\n<font type=\"" + EscapeXml(type) + "\">\n";
    for (const XmlFontTexture& t : textures)
        text += "  <Texture index=\"" + std::to_string(t.index) + "\" filename=\"" + EscapeXml(t.fileName) +
                "\" hasAlpha=\"" + EscapeXml(t.hasAlpha) + "\" />\n";
    for (const XmlFontCharacter& c : characters) {
        text += "  <c";
        if (!c.c.empty())
            text += " c=\"" + EscapeXml(c.c) + "\"";
        text += " r=\"" + EscapeXml(c.r) + "\" u=\"" + std::to_string(c.u) + "\" o=\"" + std::to_string(c.o) +
                "\" i=\"" + std::to_string(c.i) + "\" />\n";
    }
    return text + "</font>\n";
}

} // namespace testsupport
