#pragma once
// The canvas the sample pictures are painted on (the splash, the logo, the
// storyboards, the menu skin, the HUD sheet): a picture of straight-alpha
// texels painted with plain shapes and block letters, written as a 32-bit
// TGA. Shapes are given as predicates over the texels' centres (or, painted
// soft, over 4 x 4 samples a texel); what is painted lands only inside the
// clip rectangle (the whole picture unless narrowed).
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace testsupport {

// An 8-bit colour.
struct Rgba {
    std::uint8_t r, g, b, a = 255;
};
constexpr Rgba Of(const std::uint8_t (&c)[3]) { return Rgba{c[0], c[1], c[2], 255}; }
// `t` (0 to 1) of the way from `from` to `to`, rounded to whole levels.
Rgba Mix(Rgba from, Rgba to, float t);

// A colour at full precision, each channel 0 to 1.
struct Rgbaf {
    float r, g, b, a;
};

class Canvas {
public:
    // How an 8-bit colour lands on the texel under it.
    enum class Paint {
        // An opaque colour (or any over a clear texel) takes its place; a
        // see-through one tints it, which keeps its own alpha.
        Tint,
        // The colour takes the texel's place, its alpha too: a clear colour
        // cuts a hole.
        Replace,
    };
    enum class Packing { RunLength, Raw };

    Canvas(int width, int height, Rgba ground = Rgba{0, 0, 0, 0}, Paint paint = Paint::Tint);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

    void Clip(int x, int y, int w, int h);
    void Unclip() { Clip(0, 0, m_width, m_height); }

    void Put(int x, int y, Rgba c) {
        if (x >= m_clipLeft && y >= m_clipTop && x < m_clipRight && y < m_clipBottom) Land(At(x, y), c);
    }
    void Fill(int x, int y, int w, int h, Rgba c);
    // Rows y to y + h - 1 shading from `top` to `bottom`.
    void Gradient(int x, int y, int w, int h, Rgba top, Rgba bottom);
    // Every texel of the box whose centre the predicate accepts; it is given
    // coordinates from the box's top left.
    template <class Inside>
    void Shape(int x, int y, int w, int h, Rgba c, Inside inside) {
        Cover<1>(x, y, w, h, inside, [&](Rgbaf& texel, int) { Land(texel, c); });
    }
    // The same with soft edges: each texel of the box is sampled 4 x 4
    // times, and the share of samples the predicate accepts lays that share
    // of `c` over the texel, at full precision.
    template <class Inside>
    void Soft(int x, int y, int w, int h, Rgbaf c, Inside inside) {
        Cover<kSoftSamples>(x, y, w, h, inside, [&](Rgbaf& texel, int hits) { Over(texel, c, hits); });
    }
    void Disc(float cx, float cy, float radius, Rgba c) { Ring(cx, cy, radius, -1.0f, c); }
    // The texels between `inner` and `outer` of the centre.
    void Ring(float cx, float cy, float outer, float inner, Rgba c);
    // A polygon filled by the even-odd rule.
    void Polygon(const std::vector<std::pair<float, float>>& points, Rgba c);
    // A line of block letters (support/PixelFont.h), each cell `scale`
    // pixels, one cell apart.
    void Text(const char* text, int x, int y, int scale, Rgba c);
    static int TextWidth(const char* text, int scale);

    // The texels in whole levels, four bytes each (B, G, R, A), rows top
    // first.
    std::vector<std::uint8_t> Texels() const;
    std::vector<std::uint8_t> Tga(Packing packing = Packing::RunLength) const;

private:
    static constexpr int kSoftSamples = 4;

    Rgbaf& At(int x, int y) { return m_texels[static_cast<std::size_t>(y) * m_width + x]; }
    void Land(Rgbaf& texel, Rgba c) const;
    // Lays `c` over the texel as much as `hits` of its soft samples cover.
    static void Over(Rgbaf& texel, Rgbaf c, int hits);

    // Calls `land(texel, hits)` for every texel of the box inside the clip
    // rectangle where the predicate accepts `hits` (> 0) of its
    // `samples` x `samples` points.
    template <int samples, class Inside, class Landing>
    void Cover(int x, int y, int w, int h, Inside& inside, Landing land) {
        for (int j = std::max(y, m_clipTop); j < std::min(y + h, m_clipBottom); ++j)
            for (int i = std::max(x, m_clipLeft); i < std::min(x + w, m_clipRight); ++i) {
                int hits = 0;
                for (int sy = 0; sy < samples; ++sy)
                    for (int sx = 0; sx < samples; ++sx)
                        if (inside(static_cast<float>(i - x) + (sx + 0.5f) / samples,
                                   static_cast<float>(j - y) + (sy + 0.5f) / samples))
                            ++hits;
                if (hits > 0) land(At(i, j), hits);
            }
    }

    int m_width, m_height;
    Paint m_paint;
    std::vector<Rgbaf> m_texels;
    int m_clipLeft = 0, m_clipTop = 0, m_clipRight = 0, m_clipBottom = 0;
};

} // namespace testsupport
