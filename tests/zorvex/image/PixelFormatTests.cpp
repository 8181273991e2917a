// Pixel-format table, size queries, masks and byte order.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "zorvex/video/EPixelFormat.h"

using namespace zorvex;
using namespace zorvex::video;
using namespace zorvex::video::pixel_format;

// Exercises the pixel-format helpers: name and descriptor lookup, the pitch, image, mip-level and
// volume size queries, and the mask, swizzle, byte-order and power-of-two helpers. The size tests
// compare with byte counts worked out by hand, while the table test checks the descriptor fields
// against each other. The tests share no state, so they can run in any order.
TEST(PixelFormatTable, NamesAndDescriptorsAgree) {
    EXPECT_STREQ(getNames()[EPF_L8], "L8");
    EXPECT_STREQ(getNames()[EPF_STENCIL8], "STENCIL8");
    EXPECT_STREQ(getName(EPF_UNKNOWN), "unknown");
    EXPECT_STREQ(getName(200), "unknown");
    // The count is pinned, so adding or removing a format fails here until the number is updated.
    EXPECT_EQ(EPF_COUNT, 36u);
    for (u32 f = 0; f < EPF_COUNT; ++f) {
        const SPixelFormatDesc& d = getDesc(f);
        // A compressed block covers several pixels, so its byte count does not follow from the
        // bits of one pixel.
        if (d.Flags & EPFF_COMPRESSED)
            continue;
        // Plain formats store whole pixels: bytes per block follow the bits.
        EXPECT_EQ(d.BytesPerBlock, d.BitsPerPixel < 8 ? 1 : d.BitsPerPixel / 8) << getName(f);
        EXPECT_EQ(d.BlockWidth, 1) << getName(f);
    }
    // An index far past the table must give an empty descriptor, not a read out of range.
    EXPECT_EQ(getDesc(999).BytesPerBlock, 0);
}

namespace {

struct PitchCase {
    E_PIXEL_FORMAT format;
    u32 width, height;
    u32 pitch, imageSize;
};

} // namespace

TEST(PixelFormatSizes, PitchAndImageSize) {
    // In the first row, 20 pixels need three 8-pixel blocks of 8 bytes, a pitch of 24; the single
    // block row is then raised to the 32-byte minimum. DXT1 at 64 wide has 16 blocks of 8 bytes,
    // so 128 per row and 2048 for 16 rows. A 1 x 1 DXT5 image still takes one whole 16-byte block.
    const PitchCase cases[] = {
        {EPF_COMPRESSED_RGB_PVRTC_2BPP, 20, 4, 24, 32},
        {EPF_R8G8B8, 5, 2, 15, 30},
        {EPF_STENCIL1, 10, 1, 1, 1},
        {EPF_COMPRESSED_RGBA_PVRTC_4BPP, 4, 4, 8, 32},
        {EPF_COMPRESSED_RGBA_S3TC_DXT5, 1, 1, 16, 16},
        {EPF_COMPRESSED_RGBA_S3TC_DXT1, 64, 64, 128, 2048},
        {EPF_A8R8G8B8, 3, 3, 12, 36},
        {EPF_RGBA32F, 2, 2, 32, 64},
        {EPF_UNKNOWN, 100, 100, 0, 0},
    };
    for (const PitchCase& c : cases) {
        EXPECT_EQ(computePitch(c.format, c.width), c.pitch) << getName(c.format);
        EXPECT_EQ(computeImageSize(c.format, c.width, c.height), c.imageSize) << getName(c.format);
    }
}

TEST(PixelFormatSizes, LevelsAndChains) {
    // Level 7 of 256 x 64 is 2 x 1, because the height stops at 1 instead of reaching 0: 2 * 4 = 8
    // bytes. With the last argument true the one row counts at the base level's length, 256 * 4 =
    // 1024.
    EXPECT_EQ(computeLevelSize(EPF_A8R8G8B8, 256, 64, 7, false), 8u);
    EXPECT_EQ(computeLevelSize(EPF_A8R8G8B8, 256, 64, 7, true), 1024u);
    EXPECT_EQ(computeMipChainSize(EPF_A8R8G8B8, 16, 16, 0, false), 0u);
    EXPECT_EQ(computeMipChainSize(EPF_UNKNOWN, 16, 16, 5, false), 0u);
    // DXT1 64x64 with 7 levels: 2048 + 512 + 128 + 32 + 8 + 8 + 8.
    EXPECT_EQ(computeMipChainSize(EPF_COMPRESSED_RGBA_S3TC_DXT1, 64, 64, 7, false), 2744u);
    // Each PVRTC level counts at least 32 bytes.
    EXPECT_EQ(computeMipChainSize(EPF_COMPRESSED_RGBA_PVRTC_4BPP, 8, 8, 4, false), 4 * 32u);
    EXPECT_EQ(computeVolumeLevelSize(EPF_L8, 8, 8, 4, 1, false), 4u * 4u * 2u);
    EXPECT_EQ(computeVolumeMipChainSize(EPF_L8, 4, 4, 4, 3, false), 64u + 8u + 1u);
    EXPECT_EQ(computeVolumeSize(EPF_L16, 2, 2, 3), 24u);
    // This is exactly 2^32 bytes, the first size that a 32-bit result would wrap to 0.
    EXPECT_EQ(computeImageSize64(EPF_RGBA32F, 16384, 16384), 16384ull * 16384ull * 16ull);
}

TEST(PixelFormatQueries, UnitTypeMasksSwizzle) {
    EXPECT_EQ(getUnitType(EPF_RGBA16F), 255);
    EXPECT_EQ(getUnitType(EPF_R8G8B8), 2);
    EXPECT_EQ(getUnitType(EPF_L8), 0);
    EXPECT_EQ(getUnitType(EPF_A8L8), 1);
    EXPECT_EQ(getUnitType(EPF_R5G6B5), 1);
    EXPECT_EQ(getUnitType(EPF_STENCIL1), 255);

    // In a little-endian word these masks place alpha in the lowest byte, then red, green and
    // blue, the memory order in the format's name.
    EXPECT_EQ(getFormatFromMasks(0xFF00, 0xFF0000, 0xFF000000, 0xFF), EPF_A8R8G8B8);
    EXPECT_EQ(getFormatFromMasks(0xFF, 0xFF, 0xFF, 0), EPF_L8);
    EXPECT_EQ(getFormatFromMasks(0, 0, 0, 0), EPF_COMPRESSED_RGB_S3TC_DXT1);
    EXPECT_EQ(getFormatFromMasks(1, 2, 3, 4), EPF_UNKNOWN);

    // Entries no rule writes keep their 9. Into luminance only red (and
    // alpha) are placed: green and blue would land on the luminance
    // component too.
    const struct {
        // The map is indexed by destination component and holds the source component: for RGBA to
        // L8A8, entry 1 (alpha) is 3.
        E_PIXEL_FORMAT from, to;
        std::vector<u8> map;
    } swizzles[] = {
        {EPF_B8G8R8A8, EPF_R8G8B8A8, {2, 1, 0, 3}},
        {EPF_L8, EPF_R8G8B8, {0, 0, 0, 9}},
        {EPF_R8G8B8A8, EPF_L8A8, {0, 3, 9, 9}},
        {EPF_B8G8R8A8, EPF_L8, {2, 9, 9, 9}},
    };
    for (const auto& c : swizzles) {
        u8 map[4] = {9, 9, 9, 9};
        getSwizzleMap(c.from, c.to, map);
        EXPECT_EQ(std::vector<u8>(map, map + 4), c.map) << getName(c.from) << " to " << getName(c.to);
    }
}

TEST(PixelFormatQueries, ByteOrderAndPowerOfTwo) {
    u8 l16[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_TRUE(swapToHostByteOrder(EPF_L16, l16, 6, false, l16));
    EXPECT_EQ(std::vector<u8>(l16, l16 + 6), (std::vector<u8>{2, 1, 4, 3, 6, 5}));
    u8 argb[6] = {1, 2, 3, 4, 5, 6};
    // Each pixel is one 32-bit word, so four bytes reverse together; the last two do not fill a
    // word and stay. Source and destination are the same buffer.
    EXPECT_TRUE(swapToHostByteOrder(EPF_A2B10G10R10, argb, 6, false, argb));
    EXPECT_EQ(std::vector<u8>(argb, argb + 6), (std::vector<u8>{4, 3, 2, 1, 5, 6}));
    // An odd trailing byte of 16-bit data has no partner and stays.
    u8 odd[5] = {1, 2, 3, 4, 5};
    EXPECT_TRUE(swapToHostByteOrder(EPF_L16, odd, 5, false, odd));
    EXPECT_EQ(std::vector<u8>(odd, odd + 5), (std::vector<u8>{2, 1, 4, 3, 5}));
    // Byte formats, compressed formats and little-endian data are untouched.
    u8 bytes[4] = {1, 2, 3, 4};
    EXPECT_FALSE(swapToHostByteOrder(EPF_A8R8G8B8, bytes, 4, false, bytes));
    EXPECT_FALSE(swapToHostByteOrder(EPF_COMPRESSED_RGBA_PVRTC_4BPP, bytes, 4, false, bytes));
    EXPECT_FALSE(swapToHostByteOrder(EPF_L16, bytes, 4, true, bytes));
    EXPECT_EQ(bytes[0], 1);

    EXPECT_FALSE(isPowerOfTwo(0));
    EXPECT_TRUE(isPowerOfTwo(1));
    EXPECT_FALSE(isPowerOfTwo(6));
    EXPECT_TRUE(isPowerOfTwo(0x80000000u));
}
