// Decompression of block-compressed pixel data: PVRTC 2 and 4 bits per
// pixel in software; S3TC data is only ever passed to the driver.
#include "ImageInternal.h"
#include "zorvex/video/EPixelFormat.h"

namespace zorvex::video::pixel_format {

namespace {

// Channels are signed ints so that the differences taken in interpolate and run may go negative.
// Values straight from decodeColour span 0 to 31 for colour and 0 to 15 for alpha; interpolate
// returns them as 0 to 255.
struct SColour {
    int r, g, b, a;
};

// Widens by repeating the top bits at the bottom, so both ends of the range survive: 15 becomes 30
// | 1 = 31 and 0 stays 0. A plain shift would stop at 30.
inline int widen4(int v) { return (v << 1) | (v >> 3); }
inline int widen3(int v) { return (v << 2) | (v >> 1); }

// 5-bit colour and 4-bit alpha from one half of a block's colour word.
SColour decodeColour(u32 half, bool isB) {
    SColour c;
    // The top bit selects opaque colour. Otherwise three alpha bits are taken out of the colour
    // bits, and doubling them gives at most 14. Colour A has one blue bit fewer than B in either
    // case, because bit 0 of its half holds the block's mode flag.
    if (half & 0x8000) {
        c.r = (half >> 10) & 31;
        c.g = (half >> 5) & 31;
        c.b = isB ? (half & 31) : widen4((half >> 1) & 15);
        c.a = 15;
    } else {
        c.a = ((half >> 12) & 7) * 2;
        c.r = widen4((half >> 8) & 15);
        c.g = widen4((half >> 4) & 15);
        c.b = isB ? widen4(half & 15) : widen3((half >> 1) & 7);
    }
    return c;
}

// Interleaves block coordinates in Morton order, y in the even bits and x in the odd ones, for as
// many bits as the shorter side has. The leftover high bits of the longer side go on top. In a
// grid 8 wide and 4 high, block (5, 2) gives 6 from the interleaved bits plus 1 << 4, so 22. Both
// sides must be powers of two.
u32 twiddleIndex(u32 bx, u32 by, u32 xBlocks, u32 yBlocks) {
    const u32 m = xBlocks < yBlocks ? xBlocks : yBlocks;
    u32 index = 0, n = 0;
    for (; (1u << n) < m; ++n) {
        index |= ((by >> n) & 1u) << (2 * n);
        index |= ((bx >> n) & 1u) << (2 * n + 1);
    }
    const u32 longer = yBlocks < xBlocks ? bx : by;
    return index + ((longer >> n) << (2 * n));
}

// Weights of colour B in eighths; colour A gets the rest.
const int Modulation[4] = {0, 3, 5, 8};
const int PunchModulation[4] = {0, 4, 4, 8};

// In a 2bpp block with mode 1, cells where x + y is odd hold a 0 placeholder, and modulation
// derives their weight from the neighbours.
struct SCell {
    u8 mode, value;
};

// Decodes one image. For each pixel, run finds the four blocks whose centres surround it, and
// decodeBlock loads them into m_a, m_b and m_cells. Then interpolate and modulation read that
// shared state, so they are valid only after all four slots have been loaded. The source is
// borrowed and must outlive the decoder.
class CPvrtcDecoder {
public:
    CPvrtcDecoder(const u8* src, u32 srcSize, bool is2bpp, u32 width, u32 height)
        : m_src(src), m_srcSize(srcSize), m_is2bpp(is2bpp), m_width(width), m_height(height),
          m_blockWidth(is2bpp ? 8 : 4) {
        m_xBlocks = width / m_blockWidth;
        // The grid is at least two blocks each way, which matches the 32-byte minimum size in the
        // format table: 2 * 2 blocks of 8 bytes.
        if (m_xBlocks < 2)
            m_xBlocks = 2;
        m_yBlocks = height / 4;
        if (m_yBlocks < 2)
            m_yBlocks = 2;
    }

    void run(u8* dst) {
        // Block addresses are multiples of 8, so this start value matches none of them and the
        // first pixel loads all four slots.
        u32 last[4] = {~0u, ~0u, ~0u, ~0u};
        const u32 bw = m_blockWidth;
        for (u32 y = 0; y < m_height; ++y) {
            for (u32 x = 0; x < m_width; ++x) {
                // Shifting by half a block makes P the block whose centre lies at or before the
                // pixel. The unsigned subtraction wraps and the mask brings it back into range: at
                // 4bpp and width 16, x = 0 gives 14 / 4 = block 3, so the left edge blends with
                // the right one.
                const u32 bx = ((x - bw / 2) & (m_width - 1)) / bw;
                const u32 by = ((y - 2) & (m_height - 1)) / 4;
                const u32 bx1 = (bx + 1) & (m_xBlocks - 1);
                const u32 by1 = (by + 1) & (m_yBlocks - 1);
                const u32 addr[4] = {blockAddress(bx, by), blockAddress(bx1, by), blockAddress(bx, by1),
                                     blockAddress(bx1, by1)};
                // Neighbouring pixels mostly share their blocks, for instance x = 2 to 5 at 4bpp,
                // so decoding is repeated only when one of the addresses changes.
                if (addr[0] != last[0] || addr[1] != last[1] || addr[2] != last[2] || addr[3] != last[3]) {
                    for (int i = 0; i < 4; ++i) {
                        last[i] = addr[i];
                        decodeBlock(i, addr[i]);
                    }
                }
                // Distance from P's centre: at 4bpp, x = 2 gives 0 and x = 5 gives 3.
                const u32 u = (x + bw / 2) % bw;
                const u32 v = (y + 2) % 4;
                const SColour ca = interpolate(m_a, u, v);
                const SColour cb = interpolate(m_b, u, v);
                bool punch = false;
                const int mod = modulation(x, y, punch);
                u8* out = dst + 4 * (static_cast<std::size_t>(y) * m_width + x);
                out[0] = static_cast<u8>((ca.r * 8 + (cb.r - ca.r) * mod) >> 3);
                out[1] = static_cast<u8>((ca.g * 8 + (cb.g - ca.g) * mod) >> 3);
                out[2] = static_cast<u8>((ca.b * 8 + (cb.b - ca.b) * mod) >> 3);
                out[3] = punch ? 0 : static_cast<u8>((ca.a * 8 + (cb.a - ca.a) * mod) >> 3);
            }
        }
    }

private:
    u32 blockAddress(u32 bx, u32 by) const { return 8 * twiddleIndex(bx, by, m_xBlocks, m_yBlocks); }

    // Block slot i: 0 P, 1 Q (right), 2 R (below), 3 S (below right).
    void decodeBlock(int i, u32 address) {
        u32 mod = 0, col = 0;
        // A block that lies outside the source is decoded as zeros, which gives transparent black.
        // The sum is 64-bit so that it cannot wrap past the check.
        if (static_cast<u64>(address) + 8 <= m_srcSize) {
            mod = detail::readLE32(m_src + address);
            col = detail::readLE32(m_src + address + 4);
        }
        const u8 mode = col & 1;
        m_a[i] = decodeColour(col & 0xFFFEu, false);
        m_b[i] = decodeColour(col >> 16, true);
        const u32 row0 = i >= 2 ? 4 : 0;
        const u32 col0 = (i & 1) ? m_blockWidth : 0;
        if (!m_is2bpp) {
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 4; ++x)
                    m_cells[row0 + y][col0 + x] = {mode, static_cast<u8>((mod >> (2 * (4 * y + x))) & 3)};
        } else if (mode == 0) {
            // One bit per pixel, stored as 0 or 3 so that the shared weight table yields pure A or
            // pure B.
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 8; ++x)
                    m_cells[row0 + y][col0 + x] = {0, static_cast<u8>(((mod >> (8 * y + x)) & 1) ? 3 : 0)};
        } else {
            for (u32 y = 0; y < 4; ++y)
                for (u32 x = 0; x < 8; ++x) {
                    u8 value = 0;
                    // Sixteen 2-bit values cover 32 pixels in a checkerboard. They are consumed in
                    // row order, so the loop order matters.
                    if (((x + y) & 1) == 0) {
                        value = mod & 3;
                        mod >>= 2;
                    }
                    m_cells[row0 + y][col0 + x] = {1, value};
                }
        }
    }

    // Bilinear blend whose weights add up to 4 * m_blockWidth. The shifts bring colour to at most
    // 248 and alpha to at most 240, and the additions then stretch both to 255: 248 + 7 and 240 +
    // 15.
    SColour interpolate(const SColour* c, u32 u, u32 v) const {
        const int bw = static_cast<int>(m_blockWidth);
        auto channel = [&](int p, int q, int r, int s) {
            const int top = p * bw + static_cast<int>(u) * (q - p);
            const int bottom = r * bw + static_cast<int>(u) * (s - r);
            return 4 * top + static_cast<int>(v) * (bottom - top);
        };
        SColour o;
        o.r = channel(c[0].r, c[1].r, c[2].r, c[3].r);
        o.g = channel(c[0].g, c[1].g, c[2].g, c[3].g);
        o.b = channel(c[0].b, c[1].b, c[2].b, c[3].b);
        o.a = channel(c[0].a, c[1].a, c[2].a, c[3].a);
        if (m_is2bpp) {
            o.r >>= 2;
            o.g >>= 2;
            o.b >>= 2;
            o.a >>= 1;
        } else {
            o.r >>= 1;
            o.g >>= 1;
            o.b >>= 1;
        }
        o.r += o.r >> 5;
        o.g += o.g >> 5;
        o.b += o.b >> 5;
        o.a += o.a >> 4;
        return o;
    }

    int modulation(u32 x, u32 y, bool& punch) const {
        // Maps the pixel to its cell in the 2x2 block grid. At 2bpp xp stays within 4 to 11 and yp
        // within 2 to 5, so the neighbour reads below remain inside m_cells.
        const u32 xp = m_is2bpp ? ((x & 7) | ((~x & 4) << 1)) : ((x & 3) | ((~x & 2) << 1));
        const u32 yp = (y & 3) | ((~y & 2) << 1);
        const SCell& cell = m_cells[yp][xp];
        if (cell.mode == 0)
            return Modulation[cell.value];
        if (!m_is2bpp) {
            punch = cell.value == 2;
            return PunchModulation[cell.value];
        }
        // Block offsets in the grid are even, so this parity agrees with the one decodeBlock used
        // for storing values.
        if (((xp + yp) & 1) == 0)
            return Modulation[cell.value];
        const int sum = Modulation[m_cells[yp][xp - 1].value] + Modulation[m_cells[yp][xp + 1].value] +
                        Modulation[m_cells[yp - 1][xp].value] + Modulation[m_cells[yp + 1][xp].value];
        return (sum + 2) / 4;
    }

    const u8* m_src;
    u32 m_srcSize;
    bool m_is2bpp;
    u32 m_width, m_height, m_blockWidth, m_xBlocks, m_yBlocks;
    SColour m_a[4]{}, m_b[4]{};
    SCell m_cells[8][16]{};
};

bool isPvrtc(E_PIXEL_FORMAT f) {
    return f == EPF_COMPRESSED_RGB_PVRTC_2BPP || f == EPF_COMPRESSED_RGBA_PVRTC_2BPP ||
           f == EPF_COMPRESSED_RGB_PVRTC_4BPP || f == EPF_COMPRESSED_RGBA_PVRTC_4BPP;
}

} // namespace

void decompressPVRTC(const u8* src, u32 srcSize, bool is2bpp, u32 width, u32 height, u8* dst) {
    if (width == 0 || height == 0)
        return;
    CPvrtcDecoder decoder(src, srcSize, is2bpp, width, height);
    decoder.run(dst);
}

bool decompress(E_PIXEL_FORMAT srcFormat, const u8* src, u32 srcPitch, E_PIXEL_FORMAT dstFormat, u8* dst,
                u32 dstPitch, u32 width, u32 height, bool flip) {
    if (srcFormat == EPF_COMPRESSED_RGB_S3TC_DXT1 || srcFormat == EPF_COMPRESSED_RGBA_S3TC_DXT1 ||
        srcFormat == EPF_COMPRESSED_RGBA_S3TC_DXT3 || srcFormat == EPF_COMPRESSED_RGBA_S3TC_DXT5) {
        core::logText("decompression of DXT formats not implemented", ELL_ERROR);
        return false;
    }
    if (!isPvrtc(srcFormat))
        return false;
    // PVRTC blocks are stored in interleaved order rather than in rows, so row padding has no
    // meaning here.
    if (srcPitch != computePitch(srcFormat, width)) {
        core::logText("decompressing PVRTC formats with non \"natural\" pitch size not supported", ELL_ERROR);
        return false;
    }
    // The decoder addresses its block grid with wrap-around, which only
    // works for power-of-two sides; it also reads whole blocks around each
    // pixel, so the source must not be the destination.
    if (!isPowerOfTwo(width) || !isPowerOfTwo(height) || src == dst) {
        core::logText("decompressing PVRTC formats requires power-of-two sides and a separate destination",
                      ELL_ERROR);
        return false;
    }
    const bool is2bpp = srcFormat == EPF_COMPRESSED_RGB_PVRTC_2BPP || srcFormat == EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    // The decoder bounds its reads by this computed size, so src must really hold that many bytes,
    // including the 32-byte minimum for tiny images.
    const u32 srcSize = computeImageSize(srcFormat, width, height);
    const u64 pixels = static_cast<u64>(width) * height;
    if (dstFormat == EPF_R8G8B8A8 && dstPitch == 4 * width) {
        decompressPVRTC(src, srcSize, is2bpp, width, height, dst);
        if (!flip)
            return true;
        return convert(EPF_R8G8B8A8, dst, 4 * width, EPF_R8G8B8A8, dst, dstPitch, width, height, true);
    }
    core::logTextWithHint("slow path decompression",
                          "destination is not R8G8B8A8 or does not have the \"natural\" pitch of that format",
                          ELL_WARNING);
    // The decoder writes tightly packed R8G8B8A8 only, so other layouts go through this block. It
    // is released whether or not convert succeeds.
    u8* temp = detail::allocateBlock(static_cast<std::size_t>(pixels * 4));
    if (!temp)
        return false;
    decompressPVRTC(src, srcSize, is2bpp, width, height, temp);
    const bool ok = convert(EPF_R8G8B8A8, temp, 4 * width, dstFormat, dst, dstPitch, width, height, flip);
    detail::releaseBlock(temp);
    return ok;
}

} // namespace zorvex::video::pixel_format
