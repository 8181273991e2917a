// TGA loader and writer, BMP loader.
#include <gtest/gtest.h>

#include <memory>

#include "ImageTestUtil.h"
#include "support/ImageFileWriters.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/video/EPixelFormat.h"

using namespace zorvex;
using namespace zorvex::video;
using namespace imagetest;
using testsupport::BmpFile;
using testsupport::TgaFile;

namespace {
std::unique_ptr<IImageLoader, Dropper<IImageLoader>> tgaLoader(createImageLoaderTGA());
std::unique_ptr<IImageLoader, Dropper<IImageLoader>> bmpLoader(createImageLoaderBMP());
} // namespace

TEST(TgaLoader, ProbesByFooterAndExtension) {
    TgaFile t;
    t.pixels = {1, 2, 3, 4};
    ReadFile withFooter(testsupport::WriteTga(t));
    EXPECT_TRUE(tgaLoader->isLoadableFile(withFooter.get()));
    t.footer = false;
    ReadFile noFooter(testsupport::WriteTga(t));
    EXPECT_FALSE(tgaLoader->isLoadableFile(noFooter.get()));
    ReadFile tiny(Bytes(20, 0));
    EXPECT_FALSE(tgaLoader->isLoadableFile(tiny.get()));
    EXPECT_TRUE(tgaLoader->isLoadableExtension("sprite.tga.bak"));
    EXPECT_TRUE(tgaLoader->isLoadableExtension("A.TGA"));
    EXPECT_FALSE(tgaLoader->isLoadableExtension("a.png"));
}

namespace {

struct TgaCase {
    const char* name;
    TgaFile file;
    E_PIXEL_FORMAT format;
    Bytes pixels; // image rows top first
};

} // namespace

TEST(TgaLoader, VariantsDecodeTopRowFirst) {
    auto make = [](u8 depth, u8 type, u8 desc, Bytes px, u16 w = 2, u16 h = 2) {
        TgaFile t;
        t.width = w, t.height = h, t.depth = depth, t.imageType = type, t.descriptor = desc, t.pixels = px;
        return t;
    };
    TgaFile withMap = make(32, 2, 0x28, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
    withMap.imageId = "hello";
    withMap.colourMapType = 1, withMap.colourMapLength = 256, withMap.colourMapEntryBits = 24;
    TgaFile map15 = withMap;
    map15.colourMapEntryBits = 15; // entries of 15 / 8: one byte
    const TgaCase cases[] = {
        {"24-bit bottom-up", make(24, 2, 0, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}), EPF_R8G8B8,
         {9, 8, 7, 12, 11, 10, 3, 2, 1, 6, 5, 4}},
        {"32-bit top-down", make(32, 2, 0x28, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), EPF_B8G8R8A8,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"16-bit", make(16, 2, 0x20, {1, 0x80, 2, 0x80, 3, 0, 4, 0}), EPF_A1R5G5B5, {1, 0x80, 2, 0x80, 3, 0, 4, 0}},
        {"id and colour map", withMap, EPF_B8G8R8A8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"15-bit colour map", map15, EPF_B8G8R8A8, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"run-length", make(24, 10, 0x20, {1, 2, 3, 1, 2, 3, 1, 2, 3, 4, 5, 6}), EPF_R8G8B8,
         {3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}},
    };
    for (const TgaCase& c : cases) {
        auto img = load(tgaLoader.get(), testsupport::WriteTga(c.file));
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(img->getPixelFormat(), c.format) << c.name;
        EXPECT_EQ(pixelsOf(img), c.pixels) << c.name;
    }
}

TEST(TgaLoader, RunLengthPacketsAndOverrun) {
    // 0x83 + one pixel gives four; 0x02 + three pixels gives three. The run
    // reaches past the 2 x 3 image and stops at its end.
    Bytes file = {0, 0, 10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 3, 0, 24, 0x20};
    const Bytes packets = {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3, 0xFF, 9, 9, 9};
    file.insert(file.end(), packets.begin(), packets.end());
    auto img = load(tgaLoader.get(), file);
    ASSERT_TRUE(img);
    EXPECT_EQ(pixelsOf(img), (Bytes{1, 1, 1, 2, 2, 2, 3, 3, 3, 9, 9, 9, 9, 9, 9, 9, 9, 9}));
}

namespace {

// The image a TGA's pixels give: top row first, 24-bit pixels turned from
// B, G, R into R, G, B.
Bytes expectedImage(const Bytes& filePixels, u32 width, u32 height, u32 bytesPerPixel, bool bottomUp) {
    const size_t rowBytes = size_t(width) * bytesPerPixel;
    Bytes out;
    for (u32 y = 0; y < height; ++y) {
        const size_t row = bottomUp ? height - 1 - y : y;
        out.insert(out.end(), filePixels.begin() + row * rowBytes, filePixels.begin() + (row + 1) * rowBytes);
    }
    if (bytesPerPixel == 3)
        for (size_t i = 0; i + 2 < out.size(); i += 3)
            std::swap(out[i], out[i + 2]);
    return out;
}

// Pixels whose first half repeats each value five times (runs that cross
// rows) and whose second half never repeats (raw packets).
Bytes runsThenNoise(u32 count, u32 bytesPerPixel) {
    Bytes px;
    for (u32 i = 0; i < count; ++i) {
        const u32 value = i < count / 2 ? i / 5 : i;
        for (u32 b = 0; b < bytesPerPixel; ++b)
            px.push_back(u8(value * 7 + b * 40 + 1));
    }
    return px;
}

} // namespace

// Run-length data decodes to the same image as the raw data of the same
// pixels, whichever the depth, the row order and the rows the packets cross.
TEST(TgaLoader, RunLengthDecodesAsRawData) {
    struct Size {
        u16 width, height;
    };
    const Size sizes[] = {{3, 4}, {1, 9}, {7, 2}, {130, 3}};
    for (u8 depth : {16, 24, 32})
        for (u8 descriptor : {0x00, 0x20})
            for (const Size& size : sizes) {
                const u32 bpp = depth / 8u;
                TgaFile t;
                t.width = size.width, t.height = size.height, t.depth = depth, t.descriptor = descriptor;
                t.pixels = runsThenNoise(u32(size.width) * size.height, bpp);
                const Bytes expected =
                    expectedImage(t.pixels, size.width, size.height, bpp, descriptor == 0x00);
                for (u8 type : {2, 10}) {
                    t.imageType = type;
                    auto img = load(tgaLoader.get(), testsupport::WriteTga(t));
                    const std::string what = "depth " + std::to_string(depth) + ", descriptor " +
                                             std::to_string(descriptor) + ", " + std::to_string(size.width) + " x " +
                                             std::to_string(size.height) + ", type " + std::to_string(type);
                    ASSERT_TRUE(img) << what;
                    EXPECT_EQ(pixelsOf(img), expected) << what;
                }
            }
}

// Packet data that stops early or runs on past the last pixel, in images
// stored bottom row first: what was decoded lands in the bottom rows.
TEST(TgaLoader, BottomUpRunLengthCutOrOverrunning) {
    struct Case {
        const char* name;
        u8 depth;
        Bytes packets;
        Bytes image; // 2 x 3, top row first
    };
    const Case cases[] = {
        {"cut after three pixels", 24, {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3},
         {0, 0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 1, 1, 1, 2, 2, 2}},
        {"cut inside a raw packet", 32, {0x83, 1, 2, 3, 4, 0x01, 5, 6, 7, 8, 9},
         {5, 6, 7, 8, 9, 0, 0, 0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4}},
        {"run past the last pixel", 24, {0x00, 1, 2, 3, 0xFF, 9, 8, 7},
         {7, 8, 9, 7, 8, 9, 7, 8, 9, 7, 8, 9, 3, 2, 1, 7, 8, 9}},
        {"raw packet past the last pixel", 16, {0x83, 1, 0x80, 0x05, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0},
         {2, 0, 3, 0, 1, 0x80, 1, 0x80, 1, 0x80, 1, 0x80}},
    };
    for (const Case& c : cases) {
        TgaFile t;
        t.width = 2, t.height = 3, t.depth = c.depth, t.imageType = 10, t.descriptor = 0, t.footer = false;
        Bytes file = testsupport::WriteTga(t);
        file.insert(file.end(), c.packets.begin(), c.packets.end());
        auto img = load(tgaLoader.get(), file);
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(pixelsOf(img), c.image) << c.name;
    }
}

// Cut files load; the pixels that were not there stay zero and nothing is
// said about them.
TEST(TgaLoader, CutFilesKeepTheirImageSilently) {
    struct Case {
        const char* name;
        u8 type, descriptor;
        Bytes data;
        Bytes image; // 2 x 3, 24-bit, top row first
    };
    const Case cases[] = {
        {"run-length, first packet only", 10, 0x20, {0x02, 1, 1, 1, 2, 2, 2, 3, 3, 3},
         {1, 1, 1, 2, 2, 2, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"raw bottom-up, one row and a half", 2, 0x00, {1, 1, 1, 2, 2, 2, 3, 3, 3},
         {0, 0, 0, 0, 0, 0, 3, 3, 3, 0, 0, 0, 1, 1, 1, 2, 2, 2}},
        {"raw, header only", 2, 0x20, {}, Bytes(18, 0)},
    };
    for (const Case& c : cases) {
        TgaFile t;
        t.width = 2, t.height = 3, t.depth = 24, t.imageType = 2, t.descriptor = c.descriptor, t.footer = false;
        Bytes file = testsupport::WriteTga(t);
        file[2] = c.type;
        file.insert(file.end(), c.data.begin(), c.data.end());
        testsupport::RecordingLogger logger;
        auto img = load(tgaLoader.get(), file, "cut.tga");
        ASSERT_TRUE(img) << c.name;
        EXPECT_EQ(pixelsOf(img), c.image) << c.name;
        EXPECT_TRUE(logger.entries.empty()) << c.name;
    }
}

// A file far too short for a large image it declares is refused before any
// pixel memory is taken: raw data must then hold every pixel, run-length
// data at least one packet per 128 pixels. Smaller images load however
// short the file.
TEST(TgaLoader, LargeImageTheFileCannotFillIsRefused) {
    struct Case {
        const char* name;
        u16 width, height;
        u8 type;
        std::size_t dataBytes;
        bool loads;
    };
    const Case cases[] = {
        {"raw 65535 x 65535, header only", 65535, 65535, 2, 0, false},
        {"raw 16384 x 16384 with a few pixels", 16384, 16384, 2, 300, false},
        {"run-length 16384 x 16384 with a few packets", 16384, 16384, 10, 400, false},
        {"raw 1024 x 1024, header only", 1024, 1024, 2, 0, true},
        {"raw 16 x 16 one byte short", 16, 16, 2, 16 * 16 * 3 - 1, true},
        {"run-length 4096 x 8192 with its 262144 packets", 4096, 8192, 10, 262144 * 4, true},
        {"run-length 4096 x 8192 one byte short of them", 4096, 8192, 10, 262144 * 4 - 1, false},
    };
    for (const Case& c : cases) {
        TgaFile t;
        t.width = c.width, t.height = c.height, t.depth = 24, t.imageType = 2, t.footer = false;
        Bytes file = testsupport::WriteTga(t);
        for (std::size_t i = 0; i < c.dataBytes; ++i)
            file.push_back(c.type == 10 && i % 4 == 0 ? 0xFF : 7); // run packets of 128 pixels
        file[2] = c.type;
        testsupport::RecordingLogger logger;
        auto img = load(tgaLoader.get(), file, "big.tga");
        EXPECT_EQ(bool(img), c.loads) << c.name;
        if (img) {
            EXPECT_EQ(img->getWidth(), c.width) << c.name;
        } else {
            EXPECT_TRUE(logger.has("TGA file refused: big.tga too short for the image size it declares", ELL_ERROR))
                << c.name;
        }
    }
}

TEST(TgaLoader, RefusesOtherTypesAndDepths) {
    struct Case {
        const char* name;
        Bytes file;
        const char* error;
    };
    TgaFile mapped;
    mapped.imageType = 1;
    TgaFile grey;
    grey.depth = 8;
    TgaFile greyType;
    greyType.imageType = 3;
    const Case cases[] = {
        {"colour-mapped", testsupport::WriteTga(mapped), "Unsupported TGA file type: odd.tga"},
        {"grey type", testsupport::WriteTga(greyType), "Unsupported TGA file type: odd.tga"},
        {"8-bit pixels", testsupport::WriteTga(grey), "Unsupported TGA format: odd.tga"},
        {"ten bytes", Bytes(10, 0), "Unsupported TGA format: odd.tga"},
    };
    for (const Case& c : cases) {
        testsupport::RecordingLogger logger;
        EXPECT_FALSE(load(tgaLoader.get(), c.file, "odd.tga")) << c.name;
        EXPECT_TRUE(logger.has(c.error, ELL_ERROR)) << c.name;
    }
    // No pixels: an empty image.
    TgaFile empty;
    empty.width = 0;
    auto img = load(tgaLoader.get(), testsupport::WriteTga(empty));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getWidth(), 0u);
    EXPECT_EQ(img->getHeight(), 1u);
    empty.imageType = 10;
    EXPECT_TRUE(load(tgaLoader.get(), testsupport::WriteTga(empty)));
}

namespace {
// Its second write (the first row) takes half the bytes; the others all.
class ShortSecondWriteFile : public MemoryWriteFile {
public:
    std::int32_t write(const void* buffer, std::uint32_t count) override {
        return MemoryWriteFile::write(buffer, ++m_writes == 2 ? count / 2 : count);
    }

private:
    int m_writes = 0;
};
const u8 tgaFooterText[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};
} // namespace

TEST(TgaWriter, WritesAndReadsBack) {
    std::unique_ptr<IImageWriter, Dropper<IImageWriter>> writer(createImageWriterTGA());
    EXPECT_TRUE(writer->isWritableExtension("x.TGA"));
    boost::intrusive_ptr<CImage> rgba(new CImage(EPF_R8G8B8A8, {2, 1}));
    rgba->setPixel(0, 0, SColor(4, 1, 2, 3));
    rgba->setPixel(1, 0, SColor(8, 5, 6, 7));
    MemoryWriteFile out;
    ASSERT_TRUE(writer->writeImage(&out, rgba, 0));
    ASSERT_EQ(out.data.size(), 18u + 8u + 26u);
    EXPECT_EQ(out.data[16], 32);
    EXPECT_EQ(out.data[17], 0x20);
    EXPECT_EQ(Bytes(out.data.begin() + 18, out.data.begin() + 26), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
    auto back = load(tgaLoader.get(), out.data);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->getPixelFormat(), EPF_B8G8R8A8);
    EXPECT_EQ(back->getPixel(1, 0), SColor(8, 5, 6, 7));

    boost::intrusive_ptr<CImage> rgb565(new CImage(EPF_R5G6B5, {1, 1}));
    rgb565->setPixel(0, 0, SColor(255, 255, 0, 0));
    MemoryWriteFile out16;
    ASSERT_TRUE(writer->writeImage(&out16, rgb565, 0));
    EXPECT_EQ(out16.data[16], 16);
    EXPECT_EQ(out16.data[17], 0x21);
    EXPECT_EQ(out16.data[18], 0x00);
    EXPECT_EQ(out16.data[19], 0xFC); // A1R5G5B5 opaque red

    MemoryWriteFile shortFile(30);
    EXPECT_FALSE(writer->writeImage(&shortFile, rgba, 0));
    // A short row write stops the rows; the footer still follows.
    boost::intrusive_ptr<CImage> twoRows(new CImage(EPF_R8G8B8A8, {2, 2}));
    ShortSecondWriteFile cut;
    EXPECT_FALSE(writer->writeImage(&cut, twoRows, 0));
    ASSERT_EQ(cut.data.size(), 18u + 4u + 26u);
    EXPECT_EQ(Bytes(cut.data.end() - 18, cut.data.end()), Bytes(tgaFooterText, tgaFooterText + 18));
    boost::intrusive_ptr<CImage> floats(new CImage(EPF_RGBA32F, {1, 1}));
    MemoryWriteFile refused;
    EXPECT_FALSE(writer->writeImage(&refused, floats, 0));
}

namespace {
BmpFile bmp(s32 w, s32 h, u16 bpp, Bytes data, std::vector<u32> table = {}, u32 compression = 0) {
    BmpFile b;
    b.width = w, b.height = h, b.bitsPerPixel = bpp, b.data = data, b.table = table, b.compression = compression;
    return b;
}
u16 px16(const boost::intrusive_ptr<CImage>& img, u32 x, u32 y) {
    u16 v;
    std::memcpy(&v, img->getData() + y * img->getPitch() + 2 * x, 2);
    return v;
}
} // namespace

TEST(BmpLoader, PalettedImages) {
    // 8-bit 10 x 2: rows 12 bytes apart, stored bottom-up.
    Bytes rows(24, 0);
    rows[0] = 1;  // bottom row, first pixel: red
    rows[12] = 2; // top row: 2 is past the table: padded entry 0
    auto img = load(bmpLoader.get(), testsupport::WriteBmp(bmp(10, 2, 8, rows, {0x000000, 0xFF0000})));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getPixelFormat(), EPF_R5G5B5A1);
    EXPECT_EQ(px16(img, 0, 1), 0xF801);
    EXPECT_EQ(px16(img, 0, 0), 0x0000);
    EXPECT_EQ(px16(img, 1, 1), 0x0001); // black, opaque
    // 1-bit: always black and white whatever the table says.
    auto mono = load(bmpLoader.get(), testsupport::WriteBmp(bmp(2, 1, 1, {0x80, 0, 0, 0}, {0x00FF00, 0x0000FF})));
    ASSERT_TRUE(mono);
    EXPECT_EQ(px16(mono, 0, 0), 0xFFFF);
    EXPECT_EQ(px16(mono, 1, 0), 0x0001);
}

TEST(BmpLoader, RunLengthDecoding) {
    // 8-bit: run of 3 x index 1, absolute run of 3, end of line, delta, end.
    const Bytes rle8 = {3, 1, 0, 3, 1, 0, 1, 0, 0, 0, 0, 2, 1, 0, 2, 1, 0, 1};
    auto img = load(bmpLoader.get(), testsupport::WriteBmp(bmp(6, 3, 8, rle8, {0, 0x0000FF}, 1)));
    ASSERT_TRUE(img);
    // Output row 0 is the bottom image row.
    EXPECT_EQ(px16(img, 0, 2), 0x003F); // blue
    EXPECT_EQ(px16(img, 3, 2), 0x003F);
    EXPECT_EQ(px16(img, 4, 2), 0x0001);
    EXPECT_EQ(px16(img, 0, 1), 0x0001); // the delta moved right by one
    EXPECT_EQ(px16(img, 1, 1), 0x003F);
    EXPECT_EQ(px16(img, 2, 1), 0x003F);
    EXPECT_EQ(px16(img, 1, 0), 0x0001);
    // 4-bit: a run starting at an odd pixel takes the low nibble first.
    const Bytes rle4 = {1, 0x10, 2, 0x12, 0, 1};
    auto img4 = load(bmpLoader.get(), testsupport::WriteBmp(bmp(4, 1, 4, rle4, {0, 0xFF0000, 0x00FF00}, 2)));
    ASSERT_TRUE(img4);
    EXPECT_EQ(px16(img4, 0, 0), 0xF801);
    EXPECT_EQ(px16(img4, 1, 0), 0x07C1); // low nibble 2: green
    EXPECT_EQ(px16(img4, 2, 0), 0xF801);
    // Deltas far past the image stay inside it.
    const Bytes wild = {0, 2, 255, 255, 5, 1, 0, 2, 200, 0, 50, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 1};
    EXPECT_TRUE(load(bmpLoader.get(), testsupport::WriteBmp(bmp(4, 2, 8, wild, {0, 0xFF}, 1))));
}

TEST(BmpLoader, TrueColourAndBitFields) {
    // 16-bit without masks: the top bit is forced on.
    auto img16 = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 16, {0x1F, 0x00, 0, 0})));
    ASSERT_TRUE(img16);
    EXPECT_EQ(img16->getPixelFormat(), EPF_R5G5B5A1);
    EXPECT_EQ(px16(img16, 0, 0), 0x003F);
    // 16-bit with 565 masks: kept as R5G6B5.
    auto img565 = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 16, {0x34, 0x12, 0, 0}, {0xF800, 0x7E0, 0x1F}, 3)));
    ASSERT_TRUE(img565);
    EXPECT_EQ(img565->getPixelFormat(), EPF_R5G6B5);
    EXPECT_EQ(px16(img565, 0, 0), 0x1234);
    EXPECT_FALSE(load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 16, {0, 0, 0, 0}, {0x7000, 0xE00, 0x1C0}, 3))));
    {
        // Bit fields without a table: masks of zero, all 16 bits free.
        testsupport::RecordingLogger logger;
        EXPECT_FALSE(load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 16, {0, 0, 0, 0}, {}, 3))));
        EXPECT_TRUE(logger.has("BMP format not supported", ELL_ERROR));
    }
    // 24-bit: B, G, R to R, G, B, flipped.
    auto img24 = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 2, 24, {1, 2, 3, 0, 4, 5, 6, 0})));
    ASSERT_TRUE(img24);
    EXPECT_EQ(pixelsOf(img24), (Bytes{6, 5, 4, 3, 2, 1}));
    // 32-bit without masks keeps the fourth byte as alpha (0 here).
    auto img32 = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 32, {1, 2, 3, 0})));
    ASSERT_TRUE(img32);
    EXPECT_EQ(pixelsOf(img32), (Bytes{1, 2, 3, 0}));
    // 32-bit masks: three masks keep the free byte; a fourth word of 0 makes it opaque.
    const std::vector<u32> masks = {0xFF0000, 0xFF00, 0xFF};
    auto keep = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 32, {1, 2, 3, 0x40}, masks, 3)));
    ASSERT_TRUE(keep);
    EXPECT_EQ(keep->getPixelFormat(), EPF_B8G8R8A8);
    EXPECT_EQ(pixelsOf(keep), (Bytes{1, 2, 3, 0x40}));
    auto opaque = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 32, {1, 2, 3, 0x40}, {0xFF0000, 0xFF00, 0xFF, 0}, 3)));
    ASSERT_TRUE(opaque);
    EXPECT_EQ(pixelsOf(opaque), (Bytes{1, 2, 3, 0xFF}));
}

TEST(BmpLoader, CutDataKeepsItsImageSilently) {
    struct Case {
        const char* name;
        BmpFile file;
        std::vector<u16> pixels; // image rows top first
    };
    const Case cases[] = {
        // 3 x 2, 8-bit: one run of 3 and an end of line, then nothing (no
        // end-of-bitmap code): the top row's indices stay 0, opaque black.
        {"run-length, one row", bmp(3, 2, 8, {3, 1, 0, 0}, {0, 0x0000FF}, 1), {1, 1, 1, 0x003F, 0x003F, 0x003F}},
        // 1 x 2 at 16 bits: rows of 4 bytes, the top row's pixel missing
        // (zero, then made opaque).
        {"raw, one row", bmp(1, 2, 16, {0x1F, 0, 0, 0}), {1, 0x003F}},
    };
    for (const Case& c : cases) {
        testsupport::RecordingLogger logger;
        auto img = load(bmpLoader.get(), testsupport::WriteBmp(c.file), "cut.bmp");
        ASSERT_TRUE(img) << c.name;
        std::vector<u16> got;
        for (u32 y = 0; y < img->getHeight(); ++y)
            for (u32 x = 0; x < img->getWidth(); ++x)
                got.push_back(px16(img, x, y));
        EXPECT_EQ(got, c.pixels) << c.name;
        EXPECT_TRUE(logger.entries.empty()) << c.name;
    }
}

// Runs that reach past the end of a row go on into the next one, as the
// rows lie in the decoded block; run-length codes work at any depth.
TEST(BmpLoader, RunLengthRowsRunOnAndAnyDepth) {
    // 2 x 2, 8-bit, rows of 4 bytes: a run of 6 fills the bottom row's 4
    // bytes and the first 2 of the top row.
    auto img = load(bmpLoader.get(), testsupport::WriteBmp(bmp(2, 2, 8, {6, 1, 0, 1}, {0, 0x0000FF}, 1)));
    ASSERT_TRUE(img);
    EXPECT_EQ(px16(img, 0, 0), 0x003F);
    EXPECT_EQ(px16(img, 1, 0), 0x003F);
    // A 24-bit image of run-length bytes: 1 x 1, the three bytes B, G, R.
    auto rgb = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 24, {1, 9, 1, 8, 1, 7, 0, 1}, {}, 1)));
    ASSERT_TRUE(rgb);
    EXPECT_EQ(pixelsOf(rgb), (Bytes{7, 8, 9}));
}

// A large image must be backed by the file before any pixel memory is taken:
// raw data must hold every pixel, run-length data two bytes per 255 pixels.
// Smaller images load however short the file.
TEST(BmpLoader, LargeImageTheFileCannotFillIsRefused) {
    struct Case {
        const char* name;
        s32 side;
        u16 bits;
        u32 compression;
        std::size_t dataBytes;
        bool loads;
    };
    const Case cases[] = {
        {"24-bit 16384 x 16384 with a few bytes", 16384, 24, 0, 64, false},
        {"8-bit run-length 16384 x 16384 with a few codes", 16384, 8, 1, 64, false},
        {"4-bit run-length 16384 x 16384 with a few codes", 16384, 4, 2, 64, false},
        {"24-bit 16 x 16 missing a pixel", 16, 24, 0, 16 * 16 * 3 - 3, true},
        {"24-bit 1024 x 1024 with a few bytes", 1024, 24, 0, 64, true},
        {"8-bit run-length 255 x 2 with two codes", 255, 8, 1, 4, true},
    };
    for (const Case& c : cases) {
        BmpFile b = bmp(c.side, c.side == 255 ? 2 : c.side, c.bits, Bytes(c.dataBytes, 0), {0, 0xFF}, c.compression);
        if (c.compression)
            for (std::size_t i = 0; i + 1 < c.dataBytes; i += 2)
                b.data[i] = 255; // runs of 255 pixels
        testsupport::RecordingLogger logger;
        EXPECT_EQ(bool(load(bmpLoader.get(), testsupport::WriteBmp(b), "big.bmp")), c.loads) << c.name;
        if (!c.loads) {
            EXPECT_TRUE(logger.has("BMP file refused: big.bmp too short for the image size it declares", ELL_ERROR))
                << c.name;
        }
    }
}

TEST(BmpLoader, HeaderChecks) {
    BmpFile zeroSize = bmp(1, 1, 24, {1, 2, 3, 0});
    zeroSize.imageSizeField = 0;
    EXPECT_TRUE(load(bmpLoader.get(), testsupport::WriteBmp(zeroSize)));
    BmpFile lowOffset = bmp(1, 1, 24, {1, 2, 3, 0});
    lowOffset.dataOffsetField = 10;
    EXPECT_FALSE(load(bmpLoader.get(), testsupport::WriteBmp(lowOffset)));
    // Data that holds every pixel but not the last row's padding reads what
    // is there.
    auto shortImg = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 2, 24, {1, 2, 3, 0, 4, 5, 6})), "pad.bmp");
    ASSERT_TRUE(shortImg);
    EXPECT_EQ(pixelsOf(shortImg), (Bytes{6, 5, 4, 3, 2, 1}));
    {
        testsupport::RecordingLogger logger;
        EXPECT_FALSE(load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 24, {1, 2, 3, 0}, {}, 5))));
        EXPECT_TRUE(logger.has("Compression mode not supported.", ELL_ERROR));
    }
    // No pixels: an empty image.
    auto none = load(bmpLoader.get(), testsupport::WriteBmp(bmp(0, 2, 24, {})));
    ASSERT_TRUE(none);
    EXPECT_EQ(none->getWidth(), 0u);
    EXPECT_FALSE(load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, 1, 7, {1, 2, 3, 0}))));
    EXPECT_FALSE(load(bmpLoader.get(), testsupport::WriteBmp(bmp(40000, 1, 24, {1, 2, 3, 0}))));
    // Negative height: rows stored top-down.
    auto topDown = load(bmpLoader.get(), testsupport::WriteBmp(bmp(1, -2, 24, {1, 2, 3, 0, 4, 5, 6, 0})));
    ASSERT_TRUE(topDown);
    EXPECT_EQ(pixelsOf(topDown), (Bytes{3, 2, 1, 6, 5, 4}));
    EXPECT_TRUE(bmpLoader->isLoadableExtension("x.BMP"));
    ReadFile bm(Bytes{'B', 'M', 0});
    EXPECT_TRUE(bmpLoader->isLoadableFile(bm.get()));
}
