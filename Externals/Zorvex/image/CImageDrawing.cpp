// Software drawing on in-memory images: rectangle fill, blit and lines.
#include "ImageInternal.h"
#include "zorvex/video/CImage.h"

namespace zorvex::video {

using namespace pixel_format;

namespace {

// Draws straight into the base level of an image: filled rectangles, tinted blits and lines. Fills
// and blits are clipped as half-open 64-bit rectangles, and lines by their end points, before
// pixel addresses are formed. Fills and lines share writeColour for full opacity and blendPixel
// for the rest, while blit mixes source and target pixels in its own loop and needs the same
// format on both sides. A false result means an unsupported format or missing pixels; a shape
// clipped away entirely still gives true.
bool isDrawable(E_PIXEL_FORMAT f) {
    return f == EPF_A1R5G5B5 || f == EPF_A8R8G8B8 || f == EPF_B8G8R8A8 || f == EPF_R8G8B8A8;
}

// The right and bottom edges are exclusive. The fields are 64-bit so that an s32 position plus an
// image side cannot overflow.
struct SClip {
    s64 x1, y1, x2, y2;
    bool empty() const { return x2 <= x1 || y2 <= y1; }
};

// Rectangles that do not meet come out inverted, which empty() detects: 0..10 and 20..30 give
// 20..10.
SClip intersect(SClip a, const SClip& b) {
    a.x1 = a.x1 > b.x1 ? a.x1 : b.x1;
    a.y1 = a.y1 > b.y1 ? a.y1 : b.y1;
    a.x2 = a.x2 < b.x2 ? a.x2 : b.x2;
    a.y2 = a.y2 < b.y2 ? a.y2 : b.y2;
    return a;
}

// Only a weight of 256 reaches c exactly. Going from 0 to 255 with weight 255 gives 254, which is
// why callers treat full opacity apart or raise the weight.
inline int blendChannel(int d, int c, int a) { return d + ((c - d) * a) / 256; }
inline int blendChannel5(int d, int c, int w) { return d + ((c - d) * w) / 32; }

// 32-bit pixel access by the format's byte positions of R, G, B, A.
struct SLayout32 {
    explicit SLayout32(E_PIXEL_FORMAT f) {
        for (int c = 0; c < 4; ++c)
            at[c] = getDesc(f).ChannelIndices[c];
    }
    u8 at[4];
};

u16 load16(const u8* p) { return detail::readLE16(p); }
// Writes the low byte first, to match the little-endian read in load16 on any host.
void store16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}
// The colour channels must already be in 0..31, since a larger value would spill into the
// neighbouring field. Any nonzero a sets the top bit.
u32 pack1555(int a, int r, int g, int b) {
    return (a ? 0x8000u : 0u) | (static_cast<u32>(r) << 10) | (static_cast<u32>(g) << 5) | static_cast<u32>(b);
}

// One pixel of a blended fill or line: 32-bit channels blend with weight a
// over 256 and become opaque; A1R5G5B5 blends with a / 8 over 32.
void blendPixel(E_PIXEL_FORMAT f, u8* p, const SColor& c, int a) {
    if (f == EPF_A1R5G5B5) {
        const u32 v = load16(p);
        // Brings the weight to the 0..31 scale that blendChannel5 divides by. An a of 128 gives
        // 16, so a channel going from 10 to 31 becomes 10 + 21 * 16 / 32 = 20.
        const int w = a / 8;
        const int r = blendChannel5(static_cast<int>((v >> 10) & 31), static_cast<int>(c.getRed() >> 3), w);
        const int g = blendChannel5(static_cast<int>((v >> 5) & 31), static_cast<int>(c.getGreen() >> 3), w);
        const int b = blendChannel5(static_cast<int>(v & 31), static_cast<int>(c.getBlue() >> 3), w);
        store16(p, pack1555(0, r, g, b));
        return;
    }
    const SLayout32 L(f);
    p[L.at[0]] = static_cast<u8>(blendChannel(p[L.at[0]], static_cast<int>(c.getRed()), a));
    p[L.at[1]] = static_cast<u8>(blendChannel(p[L.at[1]], static_cast<int>(c.getGreen()), a));
    p[L.at[2]] = static_cast<u8>(blendChannel(p[L.at[2]], static_cast<int>(c.getBlue()), a));
    p[L.at[3]] = 255;
}

} // namespace

namespace {
// Replaces the pixel outright, alpha included, with no regard to what was there.
void writeColour(E_PIXEL_FORMAT f, u8* p, const SColor& c) {
    if (f == EPF_A1R5G5B5) {
        store16(p, pack1555(c.getAlpha() >> 7, static_cast<int>(c.getRed() >> 3), static_cast<int>(c.getGreen() >> 3),
                            static_cast<int>(c.getBlue() >> 3)));
        return;
    }
    const SLayout32 L(f);
    p[L.at[0]] = static_cast<u8>(c.getRed());
    p[L.at[1]] = static_cast<u8>(c.getGreen());
    p[L.at[2]] = static_cast<u8>(c.getBlue());
    p[L.at[3]] = static_cast<u8>(c.getAlpha());
}
} // namespace

bool CImage::fillRectangle(const core::rect<s32>& rect, const SColor& color) {
    if (!isDrawable(m_format) || !m_data)
        return false;
    const SClip area = intersect(SClip{rect.UpperLeftCorner.X, rect.UpperLeftCorner.Y, rect.LowerRightCorner.X,
                                       rect.LowerRightCorner.Y},
                                 SClip{0, 0, m_width, m_height});
    if (area.empty())
        return true;
    const u32 bpp = getBytesPerPixel();
    const int a = static_cast<int>(color.getAlpha());
    for (s64 y = area.y1; y < area.y2; ++y) {
        u8* p = m_data + static_cast<std::size_t>(y) * m_pitch + static_cast<std::size_t>(area.x1) * bpp;
        for (s64 x = area.x1; x < area.x2; ++x, p += bpp) {
            // Blending at weight 255 would fall just short of the colour, so full alpha is written
            // directly. At alpha 0, 32-bit pixels keep their colours but their alpha byte still
            // becomes 255.
            if (a == 255)
                writeColour(m_format, p, color);
            else
                blendPixel(m_format, p, color, a);
        }
    }
    return true;
}

// Clips the source to this image and the destination to the target, then combines the pixels one
// by one, multiplied by color unless it is opaque white. It does not scale or convert.
bool CImage::blit(const boost::intrusive_ptr<CImage>& target, const core::position2d<s32>& position,
                  const core::rect<s32>* sourceRect, const SColor& color, const core::rect<s32>* clipRect) {
    if (!target || !isDrawable(target->getPixelFormat()) || target->getPixelFormat() != m_format || !m_data ||
        !target->getData())
        return false;
    SClip src{0, 0, m_width, m_height};
    if (sourceRect)
        src = intersect(SClip{sourceRect->UpperLeftCorner.X, sourceRect->UpperLeftCorner.Y,
                              sourceRect->LowerRightCorner.X, sourceRect->LowerRightCorner.Y},
                        src);
    SClip clip{0, 0, target->getWidth(), target->getHeight()};
    if (clipRect)
        clip = intersect(SClip{clipRect->UpperLeftCorner.X, clipRect->UpperLeftCorner.Y, clipRect->LowerRightCorner.X,
                               clipRect->LowerRightCorner.Y},
                         clip);
    SClip dst{position.X, position.Y, position.X + (src.x2 - src.x1), position.Y + (src.y2 - src.y1)};
    const SClip cut = intersect(dst, clip);
    if (cut.empty() || src.empty())
        return true;
    // Whatever was cut from the destination's left or top is skipped in the source: a position.X
    // of -3 moves src.x1 on by 3. The far ends of src need no change because the loops take their
    // extent from cut.
    src.x1 += cut.x1 - dst.x1;
    src.y1 += cut.y1 - dst.y1;
    // White skips the multiplication, which would darken the pixels slightly: 255 * 255 / 256 is
    // 254.
    const bool white = color.color == 0xFFFFFFFFu;
    const u32 bpp = getBytesPerPixel();
    const int k[4] = {static_cast<int>(color.getRed()), static_cast<int>(color.getGreen()),
                      static_cast<int>(color.getBlue()), static_cast<int>(color.getAlpha())};
    for (s64 y = 0; y < cut.y2 - cut.y1; ++y) {
        const u8* s = m_data + static_cast<std::size_t>(src.y1 + y) * m_pitch + static_cast<std::size_t>(src.x1) * bpp;
        u8* d = target->getData() + static_cast<std::size_t>(cut.y1 + y) * target->getPitch() +
                static_cast<std::size_t>(cut.x1) * bpp;
        for (s64 x = 0; x < cut.x2 - cut.x1; ++x, s += bpp, d += bpp) {
            if (m_format == EPF_A1R5G5B5) {
                const u32 sv = load16(s);
                u32 m = sv;
                bool opaque = (sv & 0x8000) != 0;
                if (!white) {
                    const int r = static_cast<int>(((sv >> 10) & 31) * (k[0] >> 3)) / 32;
                    const int g = static_cast<int>(((sv >> 5) & 31) * (k[1] >> 3)) / 32;
                    const int b = static_cast<int>((sv & 31) * (k[2] >> 3)) / 32;
                    // A tint alpha below 128 clears the single alpha bit of every source pixel.
                    opaque = opaque && (k[3] & 0x80);
                    m = pack1555(opaque, r, g, b);
                }
                store16(d, opaque ? m : (m | (load16(d) & 0x7FFFu)));
                continue;
            }
            const SLayout32 L(m_format);
            int c[4] = {s[L.at[0]], s[L.at[1]], s[L.at[2]], s[L.at[3]]};
            if (!white)
                for (int i = 0; i < 4; ++i)
                    c[i] = c[i] * k[i] / 256;
            // A tinted alpha is at most 254, so the straight copy for 255 is reached only with a
            // white tint; tinted pixels blend or leave the target colour as it is.
            const int a = c[3];
            if (a == 0) {
                d[L.at[3]] = 255;
            } else if (a == 255) {
                for (int i = 0; i < 4; ++i)
                    d[L.at[i]] = static_cast<u8>(c[i]);
            } else {
                // Raises weights from 128 up by one to bring them closer to the 256 scale. Alpha
                // 128 gives 129, so a channel of 200 over 0 becomes 200 * 129 / 256 = 100.
                const int w = a + (a >> 7);
                for (int i = 0; i < 3; ++i)
                    d[L.at[i]] = static_cast<u8>(blendChannel(d[L.at[i]], c[i], w));
                d[L.at[3]] = 255;
            }
        }
    }
    return true;
}

// Clips the line in floating point, then walks it in whole pixels with an integer error term. It
// accepts fewer formats than the fill and the blit.
bool CImage::drawLine(const core::position2d<s32>& from, const core::position2d<s32>& to, const SColor& color) {
    if ((m_format != EPF_A1R5G5B5 && m_format != EPF_A8R8G8B8) || !m_data || !m_width || !m_height)
        return false;
    // Cohen-Sutherland clipping to the image.
    const f64 xmin = 0, ymin = 0, xmax = static_cast<f64>(m_width) - 1, ymax = static_cast<f64>(m_height) - 1;
    f64 x0 = from.X, y0 = from.Y, x1 = to.X, y1 = to.Y;
    // Marks on which sides of the image a point lies: 1 left, 2 right, 4 above, 8 below, and 0
    // when inside.
    auto code = [&](f64 x, f64 y) {
        int c = 0;
        if (x < xmin) c |= 1;
        else if (x > xmax) c |= 2;
        if (y < ymin) c |= 4;
        else if (y > ymax) c |= 8;
        return c;
    };
    int c0 = code(x0, y0), c1 = code(x1, y1);
    while (c0 | c1) {
        // Both ends lie beyond the same edge, so no part of the line can cross the image. This
        // test also keeps the divisions below from dividing by zero, because the other end is then
        // not beyond the edge in question.
        if (c0 & c1)
            return true;
        const int out = c0 ? c0 : c1;
        f64 x, y;
        if (out & 8) x = x0 + (x1 - x0) * (ymax - y0) / (y1 - y0), y = ymax;
        else if (out & 4) x = x0 + (x1 - x0) * (ymin - y0) / (y1 - y0), y = ymin;
        else if (out & 2) y = y0 + (y1 - y0) * (xmax - x0) / (x1 - x0), x = xmax;
        else y = y0 + (y1 - y0) * (xmin - x0) / (x1 - x0), x = xmin;
        // The moved end lies exactly on an edge, and its code is worked out again because it may
        // still be outside on the other axis. A line from (-10, 0) to (10, 10) gets its start
        // moved to (0, 5).
        if (out == c0) x0 = x, y0 = y, c0 = code(x0, y0);
        else x1 = x, y1 = y, c1 = code(x1, y1);
    }
    s64 x = static_cast<s64>(x0), y = static_cast<s64>(y0);
    const s64 ex = static_cast<s64>(x1), ey = static_cast<s64>(y1);
    const s64 dx = ex > x ? ex - x : x - ex, dy = ey > y ? ey - y : y - ey;
    const s64 sx = ex >= x ? 1 : -1, sy = ey >= y ? 1 : -1;
    // One pixel is drawn per step along the longer axis, from the start up to but not including
    // the end, so equal ends draw nothing.
    const s64 steps = dx > dy ? dx : dy;
    // Alpha 255 becomes 256, which selects the direct write; lower values serve as the blend
    // weight.
    const int a = static_cast<int>(color.getAlpha()) + static_cast<int>(color.getAlpha() >> 7);
    const u32 bpp = getBytesPerPixel();
    s64 err = (dx > dy ? dx : -dy) / 2;
    for (s64 i = 0; i < steps; ++i) {
        if (x >= 0 && y >= 0 && x < m_width && y < m_height) {
            u8* p = m_data + static_cast<std::size_t>(y) * m_pitch + static_cast<std::size_t>(x) * bpp;
            if (a >= 256)
                writeColour(m_format, p, color);
            else
                blendPixel(m_format, p, color, a);
        }
        // Both tests must see the error as it was before either changes it. From (0, 0) to (4, 2)
        // the error starts at 2, and the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const s64 e2 = err;
        if (e2 > -dx) err -= dy, x += sx;
        if (e2 < dy) err += dx, y += sy;
    }
    return true;
}

} // namespace zorvex::video
