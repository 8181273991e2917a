// Pixel conversion, palette expansion and conversion to luminance.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zorvex/video/EPixelFormat.h"

using namespace zorvex;
using namespace zorvex::video;
using namespace zorvex::video::pixel_format;
using Bytes = std::vector<u8>;

namespace {
// Converts one pixel between tightly packed rows, which a pitch of 0 stands for. The target is two
// bytes longer than the pixel and filled with 0xCD, so a write reaching the last byte would show;
// the extra bytes are cut off before the result is returned.
Bytes convertOne(E_PIXEL_FORMAT from, Bytes src, E_PIXEL_FORMAT to) {
    Bytes dst(getDesc(to).BytesPerBlock + 2, 0xCD);
    EXPECT_TRUE(convert(from, src.data(), 0, to, dst.data(), 0, 1, 1, false)) << getName(from) << "->" << getName(to);
    // Nothing is written past the pixel.
    EXPECT_EQ(dst[dst.size() - 1], 0xCD);
    dst.resize(getDesc(to).BytesPerBlock);
    return dst;
}
// Low byte first, the order in which 16-bit pixels lie in memory: 0x7135 becomes 35 71.
Bytes le16(u16 v) { return {static_cast<u8>(v), static_cast<u8>(v >> 8)}; }

struct PixelCase {
    E_PIXEL_FORMAT from;
    Bytes src;
    E_PIXEL_FORMAT to;
    Bytes expected;
};

} // namespace

TEST(PixelConvert, SinglePixelValues) {
    // Narrowing keeps the upper bits, so 0x12, 0x34, 0x56 and 0x78 give the digits 1, 3, 5 and 7.
    // Widening repeats the bits: a two-bit alpha of 01 becomes 01010101, or 0x55, and a four-bit 8
    // becomes 0x88 = 136. A missing alpha counts as full. In the luminance rows, red gives 0.3 *
    // 255 = 76.5, cut to 76.
    const PixelCase cases[] = {
        {EPF_R5G6B5, le16(0xFFFF), EPF_R8G8B8A8, {0xFF, 0xFF, 0xFF, 0xFF}},
        {EPF_R5G6B5, le16(0xF800), EPF_R8G8B8A8, {0xFF, 0, 0, 0xFF}},
        {EPF_R5G6B5, le16(0x0400), EPF_R8G8B8, {0, 0x82, 0}},
        {EPF_R8G8B8A8, {0x12, 0x34, 0x56, 0x78}, EPF_A4R4G4B4, le16(0x7135)},
        {EPF_A1R5G5B5, le16(0x8000), EPF_A8R8G8B8, {0xFF, 0, 0, 0}},
        {EPF_A1R5G5B5, le16(0x7FFF), EPF_A8R8G8B8, {0, 0xFF, 0xFF, 0xFF}},
        {EPF_B8G8R8A8, {1, 2, 3, 4}, EPF_R8G8B8A8, {3, 2, 1, 4}},
        {EPF_R8G8B8, {1, 2, 3}, EPF_A8R8G8B8, {0xFF, 1, 2, 3}},
        {EPF_L8, {0x42}, EPF_R8G8B8, {0x42, 0x42, 0x42}},
        {EPF_A8L8, {0x80, 0x42}, EPF_R8G8B8A8, {0x42, 0x42, 0x42, 0x80}},
        {EPF_L8, {0x42}, EPF_A8, {0xFF}},
        {EPF_A8, {0x37}, EPF_R8G8B8A8, {0x37, 0x37, 0x37, 0x37}},
        {EPF_R8G8B8A8, {0xFF, 0x80, 0x00, 0x40}, EPF_R5G6B5, le16(0xFC00)},
        {EPF_A2B10G10R10, {0, 0, 0, 0x40}, EPF_R8G8B8A8, {0, 0, 0, 0x55}},
        {EPF_A4R4G4B4, le16(0xF00F), EPF_A2B10G10R10, {0, 0, 0xF0, 0xFF}},
        {EPF_DEPTH16, le16(0xABCD), EPF_DEPTH24, {0, 0, 0xCD, 0xAB}},
        {EPF_RGBA32F, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, EPF_RGB32F,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // Luminance: weights 0.3, 0.59, 0.11, truncated.
        {EPF_R8G8B8A8, {255, 0, 0, 9}, EPF_L8, {76}},
        {EPF_R8G8B8A8, {0, 255, 0, 9}, EPF_L8, {150}},
        {EPF_R8G8B8A8, {0, 0, 255, 9}, EPF_L8, {28}},
        {EPF_R5G6B5, le16(0xFFFF), EPF_L16, le16(0xFFFF)},
        {EPF_R5G6B5, le16(0xFFFF), EPF_A8L8, {255, 255}},
        {EPF_A4R4G4B4, le16(0x8000), EPF_L8A8, {0, 136}},
    };
    for (const PixelCase& c : cases)
        EXPECT_EQ(convertOne(c.from, c.src, c.to), c.expected) << getName(c.from) << "->" << getName(c.to);
}

// A refusal has to come before the first write, so the target must still be all 0xCD. The 64-byte
// buffers hold four pixels of the largest format used, at 16 bytes each.
TEST(PixelConvert, RefusedCombinationsWriteNothing) {
    struct Refused {
        E_PIXEL_FORMAT from, to;
    };
    const Refused cases[] = {
        {EPF_A8L8, EPF_L8},            // one-component reordering
        {EPF_RGB16F, EPF_RGBA16F},     // float
        {EPF_R8G8B8A8, EPF_RGBA16F},   // float
        {EPF_RGBA32F, EPF_L8},         // luminance from float
        {EPF_A8, EPF_L8},              // luminance from an 8-bit unit
        {EPF_R8G8B8A8, EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, EPF_R8G8B8A8},
        {EPF_STENCIL1, EPF_STENCIL8},
        {EPF_UNKNOWN, EPF_R8G8B8A8},
    };
    for (const Refused& c : cases) {
        Bytes src(64, 0x11), dst(64, 0xCD);
        EXPECT_FALSE(convert(c.from, src.data(), 0, c.to, dst.data(), 0, 4, 1, false))
            << getName(c.from) << "->" << getName(c.to);
        EXPECT_EQ(dst, Bytes(64, 0xCD)) << getName(c.from) << "->" << getName(c.to);
    }
}

TEST(PixelConvert, SameFormatCopiesAndFlips) {
    // Three rows of two R8G8B8A8 pixels; a padded source pitch of 12.
    Bytes src(36);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = static_cast<u8>(i);
    Bytes dst(24, 0);
    // Each source row has 8 bytes of pixels and 4 of padding, and the target rows are packed. With
    // flip on, row 0 ends up at offset 16, row 2 at offset 0, and the padding is not copied.
    ASSERT_TRUE(convert(EPF_R8G8B8A8, src.data(), 12, EPF_R8G8B8A8, dst.data(), 0, 2, 3, true));
    for (int row = 0; row < 3; ++row)
        EXPECT_EQ(0, std::memcmp(dst.data() + 8 * (2 - row), src.data() + 12 * row, 8)) << row;

    // In place with flip and an odd height: the middle row stays.
    Bytes img = {1, 1, 2, 2, 3, 3};
    ASSERT_TRUE(convert(EPF_L8, img.data(), 2, EPF_L8, img.data(), 2, 2, 3, true));
    EXPECT_EQ(img, (Bytes{3, 3, 2, 2, 1, 1}));
    // Source and target are the same buffer but the pitches are 2 and 4, so writing one row could
    // overwrite source rows not yet read. The call is refused.
    EXPECT_FALSE(convert(EPF_L8, img.data(), 2, EPF_L8, img.data(), 4, 2, 3, false));

    // Compressed: rows of blocks, no flip.
    Bytes dxt(32), out(32, 0);
    for (size_t i = 0; i < dxt.size(); ++i)
        dxt[i] = static_cast<u8>(i);
    // Eight pixels are two blocks across, and a height of 2 still needs one full row of blocks: 2
    // * 16 = 32 bytes.
    ASSERT_TRUE(convert(EPF_COMPRESSED_RGBA_S3TC_DXT5, dxt.data(), 0, EPF_COMPRESSED_RGBA_S3TC_DXT5, out.data(), 0, 8,
                        2, false));
    EXPECT_EQ(out, dxt);
    // Flipping is refused because pixel rows also run inside each block, so swapping rows of
    // blocks would not turn the picture over.
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_S3TC_DXT5, dxt.data(), 0, EPF_COMPRESSED_RGBA_S3TC_DXT5, out.data(), 0,
                         8, 2, true));
}

TEST(PixelConvert, InPlaceAndFlippedReordering) {
    // B8G8R8A8 -> R8G8B8A8 in place with flip, three rows of one pixel.
    Bytes img = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(convert(EPF_B8G8R8A8, img.data(), 4, EPF_R8G8B8A8, img.data(), 4, 1, 3, true));
    // The last row, 9 10 11 12, comes first with its first and third bytes swapped. The middle row
    // keeps its place but must still be reordered.
    EXPECT_EQ(img, (Bytes{11, 10, 9, 12, 7, 6, 5, 8, 3, 2, 1, 4}));
    // Bit-field conversion in place (same pitch): A1R5G5B5 -> R5G5B5A1.
    Bytes px = le16(0x8000 | 0x7C00);
    ASSERT_TRUE(convert(EPF_A1R5G5B5, px.data(), 0, EPF_R5G5B5A1, px.data(), 0, 1, 1, false));
    // 0xFC00 is full red with alpha set. Red moves up one bit to 0xF800 and alpha goes to the
    // lowest bit, giving 0xF801.
    EXPECT_EQ(px, le16(0xF801));
    // Different natural pitches in place are refused.
    Bytes rgba(8, 1);
    // Two pixels take 8 bytes in the source format and 4 in the target, so the packed rows do not
    // line up.
    EXPECT_FALSE(convert(EPF_R8G8B8A8, rgba.data(), 0, EPF_R5G6B5, rgba.data(), 0, 2, 1, false));
    // R8G8B8 -> L8 reads exactly three bytes per pixel: the buffer ends at the last pixel.
    Bytes rgb = {255, 255, 255, 0, 0, 0};
    Bytes grey(2);
    ASSERT_TRUE(convert(EPF_R8G8B8, rgb.data(), 0, EPF_L8, grey.data(), 0, 2, 1, false));
    EXPECT_EQ(grey, (Bytes{255, 0}));
}

TEST(PaletteExpansion, IndexPackingAndErrors) {
    // Entry i holds 10 + i, so with one-byte entries an output byte shows its index directly.
    const u8 palette[16] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25};
    // 4-bit indices, width 3, rows padded to 4 bytes; each row starts at a high nibble.
    const Bytes src = {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0};
    Bytes dst(6);
    // The bytes 12 30 hold the indices 1, 2 and 3, giving 11, 12 and 13. The fourth nibble is
    // beyond the width and is skipped, and the next row starts at the next pitch, not at the next
    // nibble.
    ASSERT_TRUE(unpackPalettized(src.data(), 4, 4, EPF_L8, palette, dst.data(), 3, 3, 2, false));
    EXPECT_EQ(dst, (Bytes{11, 12, 13, 14, 15, 16}));
    ASSERT_TRUE(unpackPalettized(src.data(), 4, 4, EPF_L8, palette, dst.data(), 3, 3, 2, true));
    EXPECT_EQ(dst, (Bytes{14, 15, 16, 11, 12, 13}));

    const Bytes one = {0x80};
    Bytes out1(8);
    // One-bit indices are taken from the highest bit down: 0x80 is index 1 followed by seven times
    // index 0.
    ASSERT_TRUE(unpackPalettized(one.data(), 1, 1, EPF_L8, palette, out1.data(), 8, 8, 1, false));
    EXPECT_EQ(out1, (Bytes{11, 10, 10, 10, 10, 10, 10, 10}));
    const Bytes two = {0x1B};
    Bytes out2(4);
    // 0x1B is 00 01 10 11 in binary, the two-bit indices 0 to 3 in order.
    ASSERT_TRUE(unpackPalettized(two.data(), 1, 2, EPF_L8, palette, out2.data(), 4, 4, 1, false));
    EXPECT_EQ(out2, (Bytes{10, 11, 12, 13}));
    // 16-bit entries are copied whole.
    const u16 pal16[2] = {0x1234, 0xABCD};
    Bytes out16(4);
    ASSERT_TRUE(unpackPalettized(one.data(), 1, 1, EPF_R5G6B5, reinterpret_cast<const u8*>(pal16), out16.data(), 4, 2,
                                 1, false));
    // Index 1 comes first, so 0xABCD is written before 0x1234, each with its low byte first.
    EXPECT_EQ(out16, (Bytes{0xCD, 0xAB, 0x34, 0x12}));

    Bytes buf(8);
    // Three refusals: an index size of 3 bits, a floating-point entry format, and a target that is
    // the source buffer itself.
    EXPECT_FALSE(unpackPalettized(buf.data(), 1, 3, EPF_L8, palette, out1.data(), 8, 8, 1, false));
    EXPECT_FALSE(unpackPalettized(buf.data(), 1, 8, EPF_RGBA16F, palette, out1.data(), 8, 8, 1, false));
    EXPECT_FALSE(unpackPalettized(buf.data(), 1, 8, EPF_L8, palette, buf.data(), 8, 8, 1, false));
}
