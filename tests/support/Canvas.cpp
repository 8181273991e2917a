/*
 * Paints pictures in memory and turns them into TGA bytes. The shape calls in this code end in the
 * clip-bounded loops of Fill or of the header's Cover, which hand each texel to Land for 8-bit
 * colours or to Over for soft coverage. Texels are kept as floats from 0 to 1 and rounded to whole
 * levels when Land tints, or when Texels reads them out for Tga. The clip rectangle and the paint
 * mode are the state that calls share, and later paint lands on top of earlier paint.
 */
#include "support/Canvas.h"

#include <cmath>
#include <string>

#include "support/ImageFileWriters.h"
#include "support/PixelFont.h"

namespace testsupport {

namespace {

// A channel of 0 to 1 as a whole level of 0 to 255.
std::uint8_t Level(float v) {
    // The added half makes the cast round to nearest: 0.5 gives 128.0 and so 128, where a bare
    // cast of 127.5 would give 127.
    return static_cast<std::uint8_t>(v <= 0.0f ? 0 : v >= 1.0f ? 255 : v * 255.0f + 0.5f);
}

Rgba Levels(const Rgbaf& c) { return Rgba{Level(c.r), Level(c.g), Level(c.b), Level(c.a)}; }

Rgbaf Channels(Rgba c) {
    const auto channel = [](std::uint8_t v) { return static_cast<float>(v) / 255.0f; };
    return Rgbaf{channel(c.r), channel(c.g), channel(c.b), channel(c.a)};
}

} // namespace

Rgba Mix(Rgba from, Rgba to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    const auto lerp = [t](std::uint8_t a, std::uint8_t b) {
        return static_cast<std::uint8_t>(std::lround(static_cast<float>(a) + (static_cast<float>(b) - a) * t));
    };
    return Rgba{lerp(from.r, to.r), lerp(from.g, to.g), lerp(from.b, to.b), lerp(from.a, to.a)};
}

Canvas::Canvas(int width, int height, Rgba ground, Paint paint)
    : m_width(width), m_height(height), m_paint(paint),
      m_texels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Channels(ground)) {
    // The clip fields start as an empty rectangle, so without this call nothing would be painted.
    Unclip();
}

void Canvas::Clip(int x, int y, int w, int h) {
    // The rectangle is cut to the picture, which keeps At inside m_texels. A box wholly outside
    // leaves right below left, and the loops then do nothing.
    m_clipLeft = std::max(0, x);
    m_clipTop = std::max(0, y);
    m_clipRight = std::min(m_width, x + w);
    m_clipBottom = std::min(m_height, y + h);
}

// A texel painted only in 8-bit colours holds whole levels, so it reads
// back exactly as the colour it was given.
void Canvas::Land(Rgbaf& texel, Rgba c) const {
    if (m_paint == Paint::Replace) {
        texel = Channels(c);
        return;
    }
    const Rgba at = Levels(texel);
    // Mixing towards a colour that carries the texel's own alpha leaves that alpha unchanged.
    // White at alpha 128 over opaque black gives 128 in each colour channel and alpha 255.
    texel = Channels(c.a == 255 || at.a == 0 ? c : Mix(at, Rgba{c.r, c.g, c.b, at.a}, c.a / 255.0f));
}

void Canvas::Over(Rgbaf& texel, Rgbaf c, int hits) {
    // With 8 of 16 samples hit, an opaque colour counts as alpha 0.5. The sums are weighted by
    // alpha and divided by the result's alpha, because texels are stored unmultiplied.
    const float a = c.a * static_cast<float>(hits) / (kSoftSamples * kSoftSamples);
    const float out = a + texel.a * (1.0f - a);
    const auto mix = [&](float s, float t) { return (s * a + t * texel.a * (1.0f - a)) / out; };
    texel = Rgbaf{mix(c.r, texel.r), mix(c.g, texel.g), mix(c.b, texel.b), out};
}

void Canvas::Fill(int x, int y, int w, int h, Rgba c) {
    for (int j = std::max(y, m_clipTop); j < std::min(y + h, m_clipBottom); ++j)
        for (int i = std::max(x, m_clipLeft); i < std::min(x + w, m_clipRight); ++i) Land(At(i, j), c);
}

void Canvas::Gradient(int x, int y, int w, int h, Rgba top, Rgba bottom) {
    // Dividing by h - 1 makes the last row exactly `bottom`. A single row takes `top` and avoids
    // dividing by zero.
    for (int j = 0; j < h; ++j) Fill(x, y + j, w, 1, Mix(top, bottom, h > 1 ? j / (h - 1.0f) : 0.0f));
}

void Canvas::Ring(float cx, float cy, float outer, float inner, Rgba c) {
    // The spare texels make up for both roundings, so the box always reaches past cx + outer.
    const int x = static_cast<int>(std::floor(cx - outer)) - 1, y = static_cast<int>(std::floor(cy - outer)) - 1;
    const int size = static_cast<int>(2.0f * outer) + 3;
    Shape(x, y, size, size, c, [&](float px, float py) {
        const float d = std::hypot(px + static_cast<float>(x) - cx, py + static_cast<float>(y) - cy);
        return d <= outer && d >= inner;
    });
}

void Canvas::Polygon(const std::vector<std::pair<float, float>>& points, Rgba c) {
    float left = 1e9f, top = 1e9f, right = -1e9f, bottom = -1e9f;
    for (const auto& [px, py] : points) {
        left = std::min(left, px);
        right = std::max(right, px);
        top = std::min(top, py);
        bottom = std::max(bottom, py);
    }
    const int x = static_cast<int>(std::floor(left)), y = static_cast<int>(std::floor(top));
    Shape(x, y, static_cast<int>(right) - x + 1, static_cast<int>(bottom) - y + 1, c, [&](float u, float v) {
        const float px = u + static_cast<float>(x), py = v + static_cast<float>(y);
        bool in = false;
        // Without points the box stays inside out, so this predicate is not called.
        for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
            const auto [xi, yi] = points[i];
            const auto [xj, yj] = points[j];
            // An edge counts when its ends lie on different sides of py, so a shared corner is not
            // counted twice and a level edge never reaches the division.
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi) in = !in;
        }
        return in;
    });
}

void Canvas::Text(const char* text, int x, int y, int scale, Rgba c) {
    for (; *text; ++text, x += (kGlyphColumns + 1) * scale) {
        const char* rows = GlyphRows(*text);
        for (int row = 0; row < kGlyphRows; ++row)
            for (int column = 0; column < kGlyphColumns; ++column)
                if (rows[row * kGlyphColumns + column] == '1')
                    Fill(x + column * scale, y + row * scale, scale, scale, c);
    }
}

int Canvas::TextWidth(const char* text, int scale) {
    return GlyphLineWidth(static_cast<int>(std::char_traits<char>::length(text)), scale);
}

std::vector<std::uint8_t> Canvas::Texels() const {
    std::vector<std::uint8_t> texels;
    texels.reserve(m_texels.size() * 4);
    for (const Rgbaf& texel : m_texels) {
        const Rgba c = Levels(texel);
        texels.insert(texels.end(), {c.b, c.g, c.r, c.a});
    }
    return texels;
}

std::vector<std::uint8_t> Canvas::Tga(Packing packing) const {
    TgaFile tga;
    // In the TGA format 10 is run-length coded true colour and 2 is uncompressed true colour.
    tga.imageType = packing == Packing::RunLength ? 10 : 2;
    tga.width = static_cast<std::uint16_t>(m_width);
    tga.height = static_cast<std::uint16_t>(m_height);
    tga.pixels = Texels();
    return WriteTga(tga);
}

} // namespace testsupport
