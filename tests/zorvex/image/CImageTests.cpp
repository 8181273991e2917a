// In-memory images: construction, pixel access, copying and scaling.
#include <gtest/gtest.h>

#include <vector>

#include "zorvex/core/memory.h"
#include "zorvex/video/CImage.h"

using namespace zorvex;
using namespace zorvex::video;
using pixel_format::getName;
using ImagePtr = boost::intrusive_ptr<CImage>;

// The level count leaves out the base image: 256 halves eight times to reach 1, while the height
// reaches 1 at level 6 and stays there. getLevels() starts at level 1, so its entry 0 is the 128 x
// 32 level.
TEST(CImage, MipChainIsAllocatedAndFilledPerLevel) {
    ImagePtr img(new CImage(EPF_A8R8G8B8, {256, 64}, true));
    ASSERT_EQ(img->getMipLevelCount(), 8u);
    EXPECT_EQ(img->getMipLevelDimension(1), (core::dimension2d<u32>(128, 32)));
    EXPECT_EQ(img->getMipLevelDimension(8), (core::dimension2d<u32>(1, 1)));
    // A new chain is filled with a different byte per level, 15 times the list index: 0, 15 and,
    // at index 7, 105.
    EXPECT_EQ(img->getLevels()[0][0], 0);
    EXPECT_EQ(img->getLevels()[1][5], 15);
    EXPECT_EQ(img->getLevels()[7][0], 105);
    // A null pointer ends the list. A 1 x 1 image has no further levels, yet its list exists and
    // holds just that terminator.
    EXPECT_EQ(img->getLevels()[8], nullptr);
    ImagePtr one(new CImage(EPF_A8R8G8B8, {1, 1}, true));
    EXPECT_EQ(one->getMipLevelCount(), 0u);
    ASSERT_NE(one->getLevels(), nullptr);
    EXPECT_EQ(one->getLevels()[0], nullptr);
}

TEST(CImage, SingleBlockChainPointsIntoTheBlock) {
    // DXT1 stores 8 bytes per 4 x 4 block, and small levels still take a whole block: 2048 + 512 +
    // 128 + 32 + 8 + 8 + 8 = 2744.
    const u32 size = 2744; // DXT1 64 x 64 with six further levels
    u8* block = static_cast<u8*>(memory::allocate(size));
    ImagePtr img(new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, {64, 64}, block, size, 6, true, true));
    ASSERT_EQ(img->getMipLevelCount(), 6u);
    // Level 1 starts right after the 2048 bytes of the base image. Level 6 is the last block, at
    // 2744 - 8 = 2736.
    EXPECT_EQ(img->getLevels()[0], block + 2048);
    EXPECT_EQ(img->getLevels()[5], block + 2736);
    EXPECT_EQ(img->getLevels()[6], nullptr);
    EXPECT_EQ(img->getDataSize(), size);
    // A chain that claims more levels than the block holds lists only those inside it.
    u8* small = static_cast<u8*>(memory::allocate(2048 + 512));
    ImagePtr cut(new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT1, {64, 64}, small, 2048 + 512, 6, true, true));
    // Six levels are claimed, but 2560 bytes hold the base image and the 512 bytes of level 1,
    // nothing more.
    EXPECT_EQ(cut->getMipLevelCount(), 1u);
}

namespace {

// One pixel as it lies in memory and the colour it stands for. SColor takes alpha first, then red,
// green and blue.
struct PixelCase {
    E_PIXEL_FORMAT format;
    std::vector<u8> bytes;
    SColor colour; // as read back
};

} // namespace

TEST(CImage, PixelAccessPerFormat) {
    // Packed 16-bit pixels are stored low byte first. Bytes 00 04 make 0x0400, which is 32 in the
    // six green bits; repeating its upper bits below gives 32 * 4 + 2 = 130. Formats without alpha
    // read back as opaque.
    const PixelCase cases[] = {
        {EPF_R5G6B5, {0x00, 0x04}, SColor(255, 0, 130, 0)},
        {EPF_A1R5G5B5, {0x1F, 0x00}, SColor(0, 0, 0, 255)},
        {EPF_A1R5G5B5, {0x00, 0xFC}, SColor(255, 255, 0, 0)},
        {EPF_R8G8B8, {1, 2, 3}, SColor(255, 1, 2, 3)},
        {EPF_A8R8G8B8, {4, 1, 2, 3}, SColor(4, 1, 2, 3)},
        {EPF_B8G8R8A8, {3, 2, 1, 4}, SColor(4, 1, 2, 3)},
        {EPF_R8G8B8A8, {1, 2, 3, 4}, SColor(4, 1, 2, 3)},
        {EPF_A8, {7}, SColor(7, 0, 0, 0)},
    };
    for (const PixelCase& c : cases) {
        ImagePtr img(new CImage(c.format, {2, 2}));
        std::memset(img->getData(), 0, img->getDataSize());
        // Row 1 starts one pitch into the data and the second pixel one pixel size further, so
        // this is pixel (1, 1).
        std::memcpy(img->getData() + img->getPitch() + c.bytes.size(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(img->getPixel(1, 1), c.colour) << getName(c.format);
        // Column 2 is outside the 2 x 2 image. Reading there gives a zero colour, not a pixel of
        // another row.
        EXPECT_EQ(img->getPixel(2, 1), SColor(0)) << getName(c.format);
        // Writing the colour read gives the same bytes back; B8G8R8A8
        // pixels are not written.
        img->setPixel(0, 0, c.colour);
        const std::vector<u8> zeros(c.bytes.size(), 0);
        const std::vector<u8>& expected = c.format == EPF_B8G8R8A8 ? zeros : c.bytes;
        EXPECT_EQ(0, std::memcmp(img->getData(), expected.data(), expected.size())) << getName(c.format);
    }
    // For L8 neither direction is supported: the write leaves the byte at 0 and the read gives a
    // zero colour.
    ImagePtr l8(new CImage(EPF_L8, {1, 1}));
    l8->setPixel(0, 0, SColor(255, 255, 255, 255));
    EXPECT_EQ(l8->getData()[0], 0);
    EXPECT_EQ(l8->getPixel(0, 0), SColor(0));
}

TEST(CImage, FillWritesWholeWords) {
    // Red is 0xF800 in this format, stored as 00 F8. A four-byte word holds two such pixels, so
    // the third pixel of the row is not reached.
    ImagePtr img(new CImage(EPF_R5G6B5, {3, 1}));
    img->fill(SColor(255, 255, 0, 0));
    // Data size 6: one whole word, the trailing two bytes stay.
    EXPECT_EQ(std::vector<u8>(img->getData(), img->getData() + 6), (std::vector<u8>{0, 0xF8, 0, 0xF8, 0, 0}));
    ImagePtr rgb(new CImage(EPF_R8G8B8, {2, 2}));
    rgb->fill(SColor(255, 1, 2, 3));
    // Filling an R8G8B8 image changes nothing, so the pixel stays black; the alpha of 255 comes
    // from the format having none.
    EXPECT_EQ(rgb->getPixel(0, 0), SColor(255, 0, 0, 0));
}

TEST(CImage, CopyToClipsAndConverts) {
    ImagePtr src(new CImage(EPF_R8G8B8A8, {6, 2}));
    for (u32 x = 0; x < 6; ++x)
        for (u32 y = 0; y < 2; ++y)
            src->setPixel(x, y, SColor(255, x * 10, y, 0));
    ImagePtr dst(new CImage(EPF_A8R8G8B8, {4, 4}));
    // Source column 3 lands in column 0 and column 5 in column 2, hence red 30 and 50. Column 3 of
    // the target would need source column 6, which does not exist, and keeps its old value.
    src->copyTo(dst, core::position2d<s32>(-3, 0));
    EXPECT_EQ(dst->getPixel(0, 0), SColor(255, 30, 0, 0));
    EXPECT_EQ(dst->getPixel(2, 1), SColor(255, 50, 1, 0));
    EXPECT_EQ(dst->getPixel(3, 0), SColor(0));
    // A source rectangle larger than the image stops at its edge.
    ImagePtr dst2(new CImage(EPF_R8G8B8A8, {8, 8}));
    // Clipping the rectangle's start at -2 moves the target by the same amount, so source pixel
    // (0, 0) arrives at (2, 2). The last source pixel, (5, 1), arrives at (7, 3).
    src->copyTo(dst2, core::position2d<s32>(0, 0), core::rect<s32>(-2, -2, 100, 100), nullptr, 0);
    EXPECT_EQ(dst2->getPixel(2, 2), SColor(255, 0, 0, 0));
    EXPECT_EQ(dst2->getPixel(7, 3), SColor(255, 50, 1, 0));
    EXPECT_EQ(dst2->getPixel(7, 4), SColor(0));
    // A level the target does not have is left alone.
    src->copyTo(dst2, core::position2d<s32>(0, 0), 3);
}

TEST(CImage, ScalingAveragesBoxes) {
    // A checkerboard of red 0 and 1, so each 2 x 2 box adds up to 2.
    ImagePtr src(new CImage(EPF_R8G8B8A8, {4, 4}));
    for (u32 y = 0; y < 4; ++y)
        for (u32 x = 0; x < 4; ++x)
            src->setPixel(x, y, SColor(255, (x + y) % 2, 0, 0));
    ImagePtr dst(new CImage(EPF_R8G8B8A8, {2, 2}));
    src->copyToScaling(dst);
    EXPECT_EQ(dst->getPixel(0, 0).getRed(), 0u); // (0+1+1+0)/4 truncated
    std::vector<u8> out(2 * 2 * 4);
    // The last argument is a bias added to the sum before dividing: (2 + 2) / 4 = 1, where no bias
    // gives 2 / 4 = 0.
    src->copyToScaling(out.data(), 2, 2, EPF_R8G8B8A8, 0, 2);
    EXPECT_EQ(out[0], 1); // rounded with the bias
    ImagePtr grey(new CImage(EPF_R5G6B5, {2, 2}));
    src->copyToScaling(grey);
    EXPECT_EQ(grey->getPixel(1, 1), SColor(255, 0, 0, 0));
}

TEST(CImage, ConvertingAndSubImageConstructors) {
    ImagePtr src(new CImage(EPF_R8G8B8A8, {4, 2}));
    src->setPixel(3, 1, SColor(255, 255, 0, 0));
    ImagePtr conv(new CImage(EPF_R5G6B5, src));
    EXPECT_EQ(conv->getPixel(3, 1), SColor(255, 255, 0, 0));
    // A constructor cannot return a failure, so a refused conversion shows as an image of unknown
    // format with no size and no data. Callers have to test for that, not for a null image.
    ImagePtr refused(new CImage(EPF_RGBA16F, src));
    EXPECT_EQ(refused->getPixelFormat(), EPF_UNKNOWN);
    EXPECT_EQ(refused->getWidth(), 0u);
    EXPECT_EQ(refused->getData(), nullptr);
    // Source pixel (3, 1) becomes (1, 1) after taking off the start (2, 0). The part of the new
    // image beyond the source's edge stays zero.
    ImagePtr sub(new CImage(src, core::position2d<s32>(2, 0), core::dimension2d<u32>(4, 4)));
    EXPECT_EQ(sub->getPixel(1, 1), SColor(255, 255, 0, 0));
    EXPECT_EQ(sub->getPixel(3, 3), SColor(0));
    ImagePtr none(new CImage(ImagePtr(), core::position2d<s32>(0, 0), core::dimension2d<u32>(4, 4)));
    EXPECT_EQ(none->getPixelFormat(), EPF_UNKNOWN);
    // Sizes whose byte count does not fit 32 bits give an empty image.
    ImagePtr huge(new CImage(EPF_RGBA32F, {65536, 65536}));
    // 65536 x 65536 pixels of 16 bytes are 2 to the power of 36 bytes, which would wrap to 0 in 32
    // bits.
    EXPECT_EQ(huge->getPixelFormat(), EPF_UNKNOWN);
}

TEST(CImageDrawing, FillBlendBlitAndLines) {
    ImagePtr img(new CImage(EPF_A8R8G8B8, {4, 4}));
    // The rectangle is cut to the image, and its lower right corner is exclusive, so columns and
    // rows 0 and 1 are filled and (2, 2) is not.
    EXPECT_TRUE(img->fillRectangle(core::rect<s32>(-2, -2, 2, 2), SColor(255, 200, 100, 0)));
    EXPECT_EQ(img->getPixel(1, 1), SColor(255, 200, 100, 0));
    EXPECT_EQ(img->getPixel(2, 2), SColor(0));
    // Alpha 128 blends halfway and makes the pixel opaque.
    EXPECT_TRUE(img->fillRectangle(core::rect<s32>(0, 0, 1, 1), SColor(128, 0, 0, 200)));
    EXPECT_EQ(img->getPixel(0, 0), SColor(255, 100, 50, 100));

    // Blit with white copies opaque pixels, keeps the target under transparent ones.
    ImagePtr src(new CImage(EPF_A8R8G8B8, {2, 1}));
    src->setPixel(0, 0, SColor(255, 1, 2, 3));
    src->setPixel(1, 0, SColor(0, 9, 9, 9));
    ImagePtr dst(new CImage(EPF_A8R8G8B8, {4, 4}));
    dst->fill(SColor(10, 50, 50, 50));
    // Placed at (3, 3), the first source pixel is the one that fits; the second would fall at
    // column 4.
    EXPECT_TRUE(src->blit(dst, core::position2d<s32>(3, 3), nullptr, SColor(255, 255, 255, 255), nullptr));
    EXPECT_EQ(dst->getPixel(3, 3), SColor(255, 1, 2, 3));
    EXPECT_TRUE(src->blit(dst, core::position2d<s32>(-1, 0), nullptr, SColor(255, 255, 255, 255), nullptr));
    // Here the transparent source pixel meets the target. The colour 50 is kept, but the target's
    // alpha rises from 10 to 255.
    EXPECT_EQ(dst->getPixel(0, 0), SColor(255, 50, 50, 50));
    // Any other colour modulates the source.
    EXPECT_TRUE(src->blit(dst, core::position2d<s32>(1, 1), nullptr, SColor(255, 128, 255, 0), nullptr));
    // Source (1, 2, 3, 255) x (128, 255, 0, 255) = (0, 1, 0, 254), blended 255/256 over 50.
    EXPECT_EQ(dst->getPixel(1, 1), SColor(255, 1, 2, 1));
    // Blitting needs the same pixel format on both sides; a mismatch returns false.
    ImagePtr other(new CImage(EPF_R8G8B8A8, {2, 2}));
    EXPECT_FALSE(src->blit(other, core::position2d<s32>(0, 0), nullptr, SColor(255, 255, 255, 255), nullptr));

    // Lines are clipped to the image and do not draw their end pixel.
    ImagePtr canvas(new CImage(EPF_A1R5G5B5, {8, 8}));
    EXPECT_TRUE(canvas->drawLine(core::position2d<s32>(-4, 2), core::position2d<s32>(20, 2), SColor(255, 255, 0, 0)));
    EXPECT_EQ(canvas->getPixel(0, 2), SColor(255, 255, 0, 0));
    EXPECT_EQ(canvas->getPixel(6, 2), SColor(255, 255, 0, 0));
    EXPECT_TRUE(canvas->drawLine(core::position2d<s32>(0, 0), core::position2d<s32>(3, 3), SColor(255, 0, 255, 0)));
    // This pixel lay on the red line drawn before and is now overwritten by the green one. The
    // diagonal covers (0, 0) to (2, 2) and stops before (3, 3).
    EXPECT_EQ(canvas->getPixel(2, 2), SColor(255, 0, 255, 0));
    EXPECT_EQ(canvas->getPixel(3, 3), SColor(0));
    ImagePtr rgb(new CImage(EPF_R8G8B8, {2, 2}));
    // Drawing refuses R8G8B8, although setPixel() accepts that format.
    EXPECT_FALSE(rgb->drawLine(core::position2d<s32>(0, 0), core::position2d<s32>(1, 1), SColor(255, 1, 1, 1)));
    EXPECT_FALSE(rgb->fillRectangle(core::rect<s32>(0, 0, 1, 1), SColor(255, 1, 1, 1)));
}
