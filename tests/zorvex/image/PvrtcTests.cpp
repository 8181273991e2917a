// PVRTC decompression through convert.
#include <gtest/gtest.h>

#include <vector>

#include "zorvex/video/EPixelFormat.h"

using namespace zorvex;
using namespace zorvex::video;
using namespace zorvex::video::pixel_format;
using Bytes = std::vector<u8>;

namespace {
// All blocks alike: modulation word then colour word, little-endian.
Bytes uniformBlocks(size_t blocks, u32 modulation, u32 colour) {
    // Each block takes 8 bytes. Shifting the words out gives the same bytes on any host:
    // 0x12345678 becomes 78 56 34 12.
    Bytes data;
    for (size_t b = 0; b < blocks; ++b)
        for (u32 w : {modulation, colour})
            for (int i = 0; i < 4; ++i)
                data.push_back(static_cast<u8>(w >> (8 * i)));
    return data;
}
// Bit 15 marks a colour as opaque. Bit 0 of colour A is the mode flag, so white is 0xFFFE there
// but 0xFFFF as colour B.
constexpr u32 OpaqueWhiteA = 0xFFFE, OpaqueWhiteB = 0xFFFF, OpaqueBlack = 0x8000;
// Opaque colours hold 5 bits of red from bit 10 and put blue in the lowest bits.
constexpr u32 OpaqueRedA = 0x8000 | (31u << 10), OpaqueBlueB = 0x8000 | 31u;

Bytes decode(E_PIXEL_FORMAT format, const Bytes& data, u32 w, u32 h) {
    // The 0xCD fill makes pixels that the decoder leaves out visible in the comparisons.
    Bytes out(4 * w * h, 0xCD);
    EXPECT_TRUE(convert(format, data.data(), 0, EPF_R8G8B8A8, out.data(), 0, w, h, false));
    return out;
}
} // namespace

TEST(Pvrtc, OpaqueWhiteDecodesToWhite) {
    // Both colours are white, so any modulation pattern must blend to white.
    const Bytes data = uniformBlocks(4, 0x12345678, OpaqueWhiteA | (OpaqueWhiteB << 16));
    EXPECT_EQ(decode(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data, 8, 8), Bytes(8 * 8 * 4, 0xFF));
    // A 4 x 4 image still addresses a 2 x 2 grid of blocks (32 bytes).
    EXPECT_EQ(decode(EPF_COMPRESSED_RGB_PVRTC_4BPP, data, 4, 4), Bytes(4 * 4 * 4, 0xFF));
}

TEST(Pvrtc, PunchThroughGivesHalfwayColourAndNoAlpha) {
    // Mode 1 (bit 0 of the colour word), every pixel modulation value 2.
    const Bytes data = uniformBlocks(4, 0xAAAAAAAA, (OpaqueBlack | 1) | (OpaqueWhiteB << 16));
    const Bytes out = decode(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data, 8, 8);
    for (size_t p = 0; p < 64; ++p) {
        // Halfway between black and white is 255 / 2, rounded down to 127.
        EXPECT_EQ(out[4 * p + 0], 127) << p;
        EXPECT_EQ(out[4 * p + 3], 0) << p;
    }
}

TEST(Pvrtc, TwoBitModeZeroSelectsColourAOrB) {
    const u32 colour = OpaqueRedA | (OpaqueBlueB << 16);
    // Blocks at 2 bits per pixel cover 8 x 4 pixels, so 16 x 8 needs a 2 x 2 grid. Modulation 0
    // selects colour A, and all bits set selects colour B.
    const Bytes a = decode(EPF_COMPRESSED_RGB_PVRTC_2BPP, uniformBlocks(4, 0, colour), 16, 8);
    const Bytes b = decode(EPF_COMPRESSED_RGB_PVRTC_2BPP, uniformBlocks(4, 0xFFFFFFFF, colour), 16, 8);
    for (size_t p = 0; p < 16 * 8; ++p) {
        EXPECT_EQ((Bytes{a[4 * p], a[4 * p + 1], a[4 * p + 2], a[4 * p + 3]}), (Bytes{255, 0, 0, 255})) << p;
        EXPECT_EQ((Bytes{b[4 * p], b[4 * p + 1], b[4 * p + 2], b[4 * p + 3]}), (Bytes{0, 0, 255, 255})) << p;
    }
    // Mode 1 with every stored value 3: interpolated positions average to 8 too.
    const Bytes m1 = decode(EPF_COMPRESSED_RGB_PVRTC_2BPP, uniformBlocks(4, 0xFFFFFFFF, colour | 1), 16, 8);
    EXPECT_EQ(m1, b);
}

TEST(Pvrtc, SlowPathAndFlip) {
    const Bytes data = uniformBlocks(4, 0, OpaqueRedA | (OpaqueBlueB << 16));
    Bytes rgb565(8 * 8 * 2);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R5G6B5, rgb565.data(), 0, 8, 8, true));
    // Pure red in R5G6B5 is 0xF800, stored with the low byte first.
    EXPECT_EQ(rgb565[0], 0x00);
    EXPECT_EQ(rgb565[1], 0xF8);
    Bytes flipped(8 * 8 * 4);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, flipped.data(), 0, 8, 8, true));
    EXPECT_EQ(flipped[0], 255);
}

TEST(Pvrtc, RefusalsAndShortData) {
    Bytes data(64, 0), out(4 * 16 * 16, 0xCD);
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_S3TC_DXT5, data.data(), 0, EPF_R8G8B8A8, out.data(), 0, 4, 4, false));
    // A source pitch of 100 is refused for compressed data, and so is a width of 12 on the next
    // line, which is not a power of two.
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 100, EPF_R8G8B8A8, out.data(), 0, 8, 8, false));
    EXPECT_FALSE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, data.data(), 0, EPF_R8G8B8A8, out.data(), 0, 12, 4, false));
    // A refused conversion must leave the destination untouched.
    EXPECT_EQ(out, Bytes(4 * 16 * 16, 0xCD));
    // 16 x 4 at 4 bpp: the grid is 4 x 2 blocks but the image holds 32
    // bytes; the missing blocks read as zero instead of past the data.
    const Bytes shortData = uniformBlocks(4, 0, OpaqueWhiteA | (OpaqueWhiteB << 16));
    ASSERT_EQ(computeImageSize(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 16, 4), 32u);
    Bytes wide(4 * 16 * 4);
    EXPECT_TRUE(convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, shortData.data(), 0, EPF_R8G8B8A8, wide.data(), 0, 16, 4,
                        false));
}
