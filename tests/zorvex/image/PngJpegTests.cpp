// PNG and JPEG loaders and writers, against files and decodes made by
// libpng and libjpeg directly (and by ImageMagick when it is installed).
#include <gtest/gtest.h>

#include <cstdio>
#include <png.h>

#include <jpeglib.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "ImageTestUtil.h"
#include "support/PngJpegWriters.h"
#include "support/engine/RecordingLogger.h"
#include "support/TestSupport.h"
#include "zorvex/video/EPixelFormat.h"

using namespace zorvex;
using namespace zorvex::video;
using namespace imagetest;

namespace {

// Feeds the PNG and JPEG loaders and writers with images built in memory and compares the
// resulting pixels. PNG samples come from one formula that both the file builder and the
// expected-colour function evaluate, so the loader is checked without a second decoder. JPEG is
// lossy, so its loader is compared byte for byte with a direct libjpeg decode that uses the same
// settings. The writers are checked by reading their output back through the loaders. The tests
// share the codec objects declared here.
std::unique_ptr<IImageLoader, Dropper<IImageLoader>> pngLoader(createImageLoaderPNG());
std::unique_ptr<IImageLoader, Dropper<IImageLoader>> jpgLoader(createImageLoaderJPG());
std::unique_ptr<IImageWriter, Dropper<IImageWriter>> pngWriter(createImageWriterPNG());
std::unique_ptr<IImageWriter, Dropper<IImageWriter>> jpgWriter(createImageWriterJPG());

using testsupport::PngFile;

// Samples: value of channel c of pixel (x, y), in the file's bit depth.
unsigned sample(u32 x, u32 y, int c, int bitDepth) {
    const unsigned max = (1u << bitDepth) - 1;
    // The remainder keeps the value inside the bit depth, and the step of 5 per channel makes
    // swapped channels show up. Pixel (1, 2), channel 1 at 8 bits gives 7 + 26 + 5 + 3 = 41.
    return (x * 7 + y * 13 + c * 5 + 3) % (max + 1);
}

// The file with every sample set by sample().
Bytes writeTestPng(PngFile s) {
    // The parameter is a copy, so the caller's PngFile keeps no rows. expectedPng() needs none,
    // since it computes the samples again.
    const int channels = s.Channels();
    // The rows must start at zero because samples narrower than a byte are ORed into place.
    s.rows.assign(s.RowBytes() * s.height, 0);
    for (u32 y = 0; y < s.height; ++y)
        for (u32 x = 0; x < s.width; ++x)
            for (int c = 0; c < channels; ++c) {
                unsigned v = sample(x, y, c, s.bitDepth);
                // An index past the palette would make the file invalid. expectedPng() takes the
                // same remainder, and the two must stay alike.
                if (s.colourType == PNG_COLOR_TYPE_PALETTE)
                    v %= s.palette.size();
                u8* row = s.rows.data() + y * s.RowBytes();
                // Offset of the sample in bits from the start of its row; rows start on a byte
                // boundary, so y plays no part.
                const size_t bit = (static_cast<size_t>(x) * channels + c) * s.bitDepth;
                if (s.bitDepth == 16) {
                    // PNG stores 16-bit samples with the high byte first.
                    row[bit / 8] = static_cast<u8>(v >> 8);
                    row[bit / 8 + 1] = static_cast<u8>(v);
                } else {
                    // PNG puts the leftmost sample in the highest bits. For 2-bit grey at x = 1,
                    // bit is 2 and the shift is 8 - 2 - 2 = 4; for 8-bit samples the shift is 0.
                    row[bit / 8] |= static_cast<u8>(v << (8 - s.bitDepth - bit % 8));
                }
            }
    const Bytes out = testsupport::WritePng(s);
    // ADD_FAILURE does not stop the test, so the caller goes on with an empty file.
    if (out.empty())
        ADD_FAILURE() << "libpng write failed";
    return out;
}

// What each pixel must decode to (8-bit RGBA; alpha 255 when the file has none).
SColor expectedPng(const PngFile& s, u32 x, u32 y) {
    // Brings a sample to 8 bits: 16-bit values keep their high byte, narrower ones are stretched
    // so that the maximum becomes 255. A 4-bit 10 gives 10 * 255 / 15 = 170, and 8-bit values come
    // out unchanged.
    auto to8 = [&](unsigned v) -> u32 {
        if (s.bitDepth == 16)
            return v >> 8;
        return v * 255 / ((1u << s.bitDepth) - 1);
    };
    switch (s.colourType) {
    case PNG_COLOR_TYPE_GRAY: {
        const unsigned v = sample(x, y, 0, s.bitDepth);
        // With greyTrns set, the sample value 0 is the one transparent grey; other values stay
        // opaque.
        return SColor(s.greyTrns && v == 0 ? 0 : 255, to8(v), to8(v), to8(v));
    }
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        // SColor takes alpha first, while the file stores it as the last channel.
        return SColor(to8(sample(x, y, 1, s.bitDepth)), to8(sample(x, y, 0, s.bitDepth)),
                      to8(sample(x, y, 0, s.bitDepth)), to8(sample(x, y, 0, s.bitDepth)));
    case PNG_COLOR_TYPE_PALETTE: {
        const unsigned i = sample(x, y, 0, s.bitDepth) % s.palette.size();
        // A tRNS chunk may list fewer entries than the palette has; the entries after its end are
        // opaque.
        const u32 a = i < s.trnsAlpha.size() ? s.trnsAlpha[i] : 255;
        return SColor(a, s.palette[i][0], s.palette[i][1], s.palette[i][2]);
    }
    case PNG_COLOR_TYPE_RGB_ALPHA:
        return SColor(to8(sample(x, y, 3, s.bitDepth)), to8(sample(x, y, 0, s.bitDepth)),
                      to8(sample(x, y, 1, s.bitDepth)), to8(sample(x, y, 2, s.bitDepth)));
    default:
        return SColor(255, to8(sample(x, y, 0, s.bitDepth)), to8(sample(x, y, 1, s.bitDepth)),
                      to8(sample(x, y, 2, s.bitDepth)));
    }
}

// Reads the bytes directly instead of through getPixel(), stepping rows by the pitch so that
// padding would not matter. It fits only images with red, green and blue in the first three bytes:
// formats other than R8G8B8A8 are treated as having no alpha.
SColor pixelRGBA(const boost::intrusive_ptr<CImage>& img, u32 x, u32 y) {
    const u8* p = img->getData() + y * img->getPitch() + x * img->getBytesPerPixel();
    return SColor(img->getPixelFormat() == EPF_R8G8B8A8 ? p[3] : 255, p[0], p[1], p[2]);
}

// Red rises by 17 per entry and reaches 255 at entry 15, so up to 16 entries stay distinct without
// wrapping. Entry 15 is (255, 120, 45).
std::vector<std::array<u8, 3>> testPalette(int n) {
    std::vector<std::array<u8, 3>> pal;
    for (int i = 0; i < n; ++i)
        pal.push_back({static_cast<u8>(i * 17), static_cast<u8>(255 - i * 9), static_cast<u8>(i * 3)});
    return pal;
}

} // namespace

TEST(PngLoader, EveryColourTypeAndDepth) {
    std::vector<std::pair<const char*, PngFile>> cases;
    // Only the type, the depth and, where needed, the palette are set; the size and the other
    // fields keep the PngFile defaults.
    auto add = [&](const char* name, int type, int depth) {
        PngFile s;
        s.colourType = type, s.bitDepth = depth;
        // The palette has as many entries as the depth can address, but at most 16: 2 at depth 1,
        // 16 at depths 4 and 8. The 8-bit case therefore has a palette shorter than its index
        // range.
        if (type == PNG_COLOR_TYPE_PALETTE)
            s.palette = testPalette(1 << (depth < 4 ? depth : 4));
        cases.push_back({name, s});
    };
    add("grey 1", PNG_COLOR_TYPE_GRAY, 1);
    add("grey 2", PNG_COLOR_TYPE_GRAY, 2);
    add("grey 4", PNG_COLOR_TYPE_GRAY, 4);
    add("grey 8", PNG_COLOR_TYPE_GRAY, 8);
    add("grey 16", PNG_COLOR_TYPE_GRAY, 16);
    add("grey alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8);
    add("grey alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16);
    add("rgb 8", PNG_COLOR_TYPE_RGB, 8);
    add("rgb 16", PNG_COLOR_TYPE_RGB, 16);
    add("rgba 8", PNG_COLOR_TYPE_RGB_ALPHA, 8);
    add("rgba 16", PNG_COLOR_TYPE_RGB_ALPHA, 16);
    add("palette 1", PNG_COLOR_TYPE_PALETTE, 1);
    add("palette 4", PNG_COLOR_TYPE_PALETTE, 4);
    add("palette 8", PNG_COLOR_TYPE_PALETTE, 8);
    PngFile trnsPalette;
    trnsPalette.colourType = PNG_COLOR_TYPE_PALETTE;
    trnsPalette.palette = testPalette(16);
    // Three alphas for 16 colours also cover the entries that tRNS leaves out.
    trnsPalette.trnsAlpha = {0, 128, 255};
    cases.push_back({"palette with tRNS", trnsPalette});
    PngFile greyTrns;
    greyTrns.colourType = PNG_COLOR_TYPE_GRAY;
    greyTrns.greyTrns = true;
    cases.push_back({"grey with tRNS", greyTrns});
    PngFile interlaced;
    interlaced.interlace = true;
    // Interlacing works on an 8 x 8 pattern, so 9 x 7 leaves tiles cut off at the right and at the
    // bottom.
    interlaced.width = 9, interlaced.height = 7;
    cases.push_back({"interlaced rgb", interlaced});

    for (const auto& [name, png] : cases) {
        auto img = load(pngLoader.get(), writeTestPng(png), "x.png");
        ASSERT_TRUE(img) << name;
        // Transparency can come from the colour type, from a palette's tRNS or from a transparent
        // grey, and any of these must give a four-channel image.
        const bool alpha = png.colourType & PNG_COLOR_MASK_ALPHA || !png.trnsAlpha.empty() || png.greyTrns;
        EXPECT_EQ(img->getPixelFormat(), alpha ? EPF_R8G8B8A8 : EPF_R8G8B8) << name;
        for (u32 y = 0; y < png.height; ++y)
            for (u32 x = 0; x < png.width; ++x)
                ASSERT_EQ(pixelRGBA(img, x, y), expectedPng(png, x, y)) << name << " at " << x << "," << y;
    }
}

TEST(PngLoader, ProbesAndBrokenFiles) {
    const Bytes good = writeTestPng(PngFile{});
    ReadFile file(good);
    EXPECT_TRUE(pngLoader->isLoadableFile(file.get()));
    // The match ignores case and looks at the end of the name, so a .png in the middle does not
    // count.
    EXPECT_TRUE(pngLoader->isLoadableExtension("a.PNG"));
    EXPECT_FALSE(pngLoader->isLoadableExtension("picture.png.bak"));
    // Five bytes end inside the 8-byte PNG signature.
    EXPECT_FALSE(load(pngLoader.get(), Bytes(good.begin(), good.begin() + 5)));
    EXPECT_FALSE(load(pngLoader.get(), Bytes(40, 'x')));
    // The closing IEND chunk takes 12 bytes, so cutting 30 also removes part of the chunk before
    // it.
    EXPECT_FALSE(load(pngLoader.get(), Bytes(good.begin(), good.end() - 30)));
    Bytes corrupt = good;
    // The signature and the IHDR chunk fill bytes 0 to 32, then come a 4-byte length and a 4-byte
    // type. Byte 40 is the last letter of that type, so the chunk no longer has a valid name.
    corrupt[40] ^= 0xFF;
    EXPECT_FALSE(load(pngLoader.get(), corrupt));
    PngFile huge;
    // The file itself is well formed and small; its width alone must get it refused.
    huge.width = 20000, huge.height = 1;
    EXPECT_FALSE(load(pngLoader.get(), writeTestPng(huge)));
}

namespace {

// A source format and the colour type and bit depth that the writer must put in the PNG header for
// it.
struct WriterCase {
    E_PIXEL_FORMAT format;
    int colourType, bitDepth;
};

} // namespace

TEST(PngWriter, FormatsAndRoundTrip) {
    const WriterCase cases[] = {
        {EPF_R8G8B8, PNG_COLOR_TYPE_RGB, 8},        {EPF_R8G8B8A8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {EPF_B8G8R8A8, PNG_COLOR_TYPE_RGB_ALPHA, 8}, {EPF_A8R8G8B8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {EPF_R5G6B5, PNG_COLOR_TYPE_RGB, 8},        {EPF_A4R4G4B4, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {EPF_L8, PNG_COLOR_TYPE_GRAY, 8},           {EPF_L8A8, PNG_COLOR_TYPE_GRAY_ALPHA, 8},
        {EPF_L16, PNG_COLOR_TYPE_GRAY, 16},         {EPF_A8L8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {EPF_B8G8R8, PNG_COLOR_TYPE_RGB, 8},        {EPF_A8B8G8R8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
        {EPF_A8, PNG_COLOR_TYPE_RGB_ALPHA, 8},
    };
    for (const WriterCase& c : cases) {
        boost::intrusive_ptr<CImage> src(new CImage(EPF_R8G8B8A8, {3, 2}));
        for (u32 y = 0; y < 2; ++y)
            for (u32 x = 0; x < 3; ++x)
                src->setPixel(x, y, SColor(x * 80, 255 - x * 100, y * 200, 17 * x + y));
        // Converting to a narrow format such as R5G6B5 already loses precision, so the file is
        // later compared with img and not with src.
        boost::intrusive_ptr<CImage> img(new CImage(c.format, src));
        ASSERT_EQ(img->getPixelFormat(), c.format);
        MemoryWriteFile out;
        ASSERT_TRUE(pngWriter->writeImage(&out, img, 0)) << pixel_format::getName(c.format);
        ASSERT_GT(out.data.size(), 33u);
        // The signature takes 8 bytes, the chunk length and type 8, width and height 8 more. The
        // bit depth is therefore byte 24 and the colour type byte 25.
        EXPECT_EQ(out.data[24], c.bitDepth) << pixel_format::getName(c.format);
        EXPECT_EQ(out.data[25], c.colourType) << pixel_format::getName(c.format);
        // Reading back gives what the image holds, as RGBA.
        auto back = load(pngLoader.get(), out.data);
        ASSERT_TRUE(back);
        // Both sides are converted to RGBA so that files read back as RGB and as RGBA can be
        // compared byte by byte.
        boost::intrusive_ptr<CImage> expected(new CImage(EPF_R8G8B8A8, img));
        boost::intrusive_ptr<CImage> got(new CImage(EPF_R8G8B8A8, back));
        // Only the first byte, which holds the grey, and the alpha byte are compared for these
        // formats.
        if (c.format == EPF_L16 || c.format == EPF_L8 || c.format == EPF_L8A8 || c.format == EPF_A8L8) {
            // Grey formats: compare the grey value and alpha.
            for (u32 y = 0; y < 2; ++y)
                for (u32 x = 0; x < 3; ++x) {
                    EXPECT_EQ(got->getData()[(y * 3 + x) * 4], expected->getData()[(y * 3 + x) * 4]);
                    EXPECT_EQ(got->getData()[(y * 3 + x) * 4 + 3], expected->getData()[(y * 3 + x) * 4 + 3]);
                }
        } else {
            EXPECT_EQ(pixelsOf(got), pixelsOf(expected)) << pixel_format::getName(c.format);
        }
    }
    // A half-float image must be refused, not written with converted values.
    boost::intrusive_ptr<CImage> half(new CImage(EPF_RGBA16F, {2, 2}));
    MemoryWriteFile refused;
    EXPECT_FALSE(pngWriter->writeImage(&refused, half, 0));
    boost::intrusive_ptr<CImage> rgb(new CImage(EPF_R8G8B8, {64, 64}));
    // Even with no pixel data a PNG needs 57 bytes: 33 for signature and IHDR and 12 each for IDAT
    // and IEND. A limit of 40 must therefore make the write fail.
    MemoryWriteFile shortFile(40);
    EXPECT_FALSE(pngWriter->writeImage(&shortFile, rgb, 0));
    EXPECT_TRUE(pngWriter->isWritableExtension("x.png"));
}

namespace {

Bytes writeTestJpeg(u32 w, u32 h, int components, int quality) {
    testsupport::JpegFile jpeg;
    jpeg.width = w, jpeg.height = h, jpeg.components = components, jpeg.quality = quality;
    jpeg.pixels.resize(static_cast<size_t>(w) * components * h);
    // The inner index counts samples, not pixels, so neighbouring components differ by 9. Values
    // wrap at 256: sample 30 of row 0 is 270, stored as 14.
    for (u32 y = 0; y < h; ++y)
        for (u32 i = 0; i < w * components; ++i)
            jpeg.pixels[y * w * components + i] = static_cast<u8>(i * 9 + y * 31);
    return testsupport::WriteJpeg(jpeg);
}

// The library's own decode with the loader's settings: RGB, no fancy upsampling.
Bytes referenceJpeg(const Bytes& file, u32& w, u32& h) {
    jpeg_decompress_struct info;
    jpeg_error_mgr err;
    // The error handler must be set before the decompressor is created, because creation can
    // already report through it. The standard handler ends the process on a fatal error, so this
    // function is only for files known to decode.
    info.err = jpeg_std_error(&err);
    jpeg_create_decompress(&info);
    // libjpeg reads from this memory without copying it, so file must stay alive until the decode
    // is finished.
    jpeg_mem_src(&info, file.data(), file.size());
    jpeg_read_header(&info, TRUE);
    // Reading the header resets the decode settings to defaults, and starting the decode fixes
    // them. Both changes have to stand between those two calls, or the pixels would no longer
    // match the loader's.
    info.out_color_space = JCS_RGB;
    info.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&info);
    w = info.output_width, h = info.output_height;
    Bytes pixels(static_cast<size_t>(w) * h * 3);
    // The library advances output_scanline itself as rows are read, so the destination is computed
    // again for each call.
    while (info.output_scanline < h) {
        JSAMPROW r = pixels.data() + static_cast<size_t>(info.output_scanline) * w * 3;
        jpeg_read_scanlines(&info, &r, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return pixels;
}

} // namespace

TEST(JpegLoader, MatchesTheLibraryDecode) {
    // Grey and colour files must both come out as RGB. Neither 37 nor 21 is a multiple of 8, so
    // the blocks at the right and bottom edges are only partly used.
    for (int components : {1, 3}) {
        const Bytes file = writeTestJpeg(37, 21, components, 80);
        u32 w = 0, h = 0;
        const Bytes expected = referenceJpeg(file, w, h);
        auto img = load(jpgLoader.get(), file, "x.jpg");
        ASSERT_TRUE(img) << components;
        EXPECT_EQ(img->getPixelFormat(), EPF_R8G8B8);
        EXPECT_EQ(img->getWidth(), w);
        EXPECT_EQ(img->getHeight(), h);
        EXPECT_EQ(pixelsOf(img), expected) << components;
        ReadFile probe(file);
        EXPECT_TRUE(jpgLoader->isLoadableFile(probe.get()));
    }
    EXPECT_TRUE(jpgLoader->isLoadableExtension("a.JPG"));
    EXPECT_FALSE(jpgLoader->isLoadableExtension("photo.jpeg"));
}

TEST(JpegLoader, TruncatedAndCorruptFilesStayInBounds) {
    const Bytes file = writeTestJpeg(64, 64, 3, 90);
    // A truncated stream ends with an end-of-image marker: the image loads
    // with the missing part filled in by the decoder.
    EXPECT_TRUE(load(jpgLoader.get(), Bytes(file.begin(), file.begin() + file.size() / 2)));
    // Twenty bytes end before the frame header, so there is no image size to fill in for.
    EXPECT_FALSE(load(jpgLoader.get(), Bytes(file.begin(), file.begin() + 20)));
    Bytes corrupt = file;
    for (size_t i = 200; i < corrupt.size(); i += 7)
        corrupt[i] ^= 0x5A;
    load(jpgLoader.get(), corrupt); // decodes or fails, within its buffers
    // A start-of-image marker followed by half a marker: the file begins as a JPEG but has no
    // content.
    EXPECT_FALSE(load(jpgLoader.get(), Bytes{0xFF, 0xD8, 0xFF}));
    // An empty file goes to the decoder too, which reports it.
    testsupport::RecordingLogger logger;
    // The logger must be constructed before this call to record its message.
    EXPECT_FALSE(load(jpgLoader.get(), Bytes{}));
    ASSERT_FALSE(logger.entries.empty());
    // Searching backwards from position 0 is a test for the prefix; the rest of the text is left
    // open.
    EXPECT_EQ(logger.entries[0].text.rfind("JPEG FATAL ERROR: ", 0), 0u) << logger.entries[0].text;
}

// A small file that declares a huge image is refused before the decoder
// allocates for it: every 8 x 8 block takes at least a bit of coded data.
TEST(JpegLoader, DeclaredSizeTheFileCannotHoldIsRefused) {
    const Bytes file = writeTestJpeg(64, 64, 1, 50);
    // Returns the file with both sides of its frame header replaced and the coded data unchanged,
    // so the declared size and the data no longer agree.
    auto withSide = [&](u16 side) {
        Bytes patched = file;
        for (size_t i = 0; i + 8 < patched.size(); ++i)
            if (patched[i] == 0xFF && patched[i + 1] == 0xC0) { // start of frame: height, width
                // After the two marker bytes come a 2-byte length and a 1-byte precision, so
                // height is at offsets 5 and 6 and width at 7 and 8, high byte first. The loop
                // bound keeps offset 8 inside the file.
                patched[i + 5] = patched[i + 7] = u8(side >> 8);
                patched[i + 6] = patched[i + 8] = u8(side);
                return patched;
            }
        ADD_FAILURE() << "no start-of-frame marker";
        return patched;
    };
    testsupport::RecordingLogger logger;
    // A side of 16384 means 2048 * 2048 blocks, at least 512 KiB at one bit each, far more than a
    // 64 x 64 grey file holds.
    EXPECT_FALSE(load(jpgLoader.get(), withSide(16384), "huge.jpg"));
    EXPECT_TRUE(logger.has("JPEG file refused: huge.jpg too short for the image size it declares", ELL_ERROR));
    // A size the data could cover, or one small enough to be taken whatever
    // the data, still decodes (with the decoder's own fill).
    for (u16 side : {128, 2048}) {
        logger.entries.clear();
        EXPECT_TRUE(load(jpgLoader.get(), withSide(side), "larger.jpg")) << side;
        EXPECT_FALSE(logger.has("JPEG file refused: larger.jpg too short for the image size it declares", ELL_ERROR))
            << side;
    }
}

TEST(JpegWriter, QualityFormatsAndFailures) {
    boost::intrusive_ptr<CImage> img(new CImage(EPF_A8R8G8B8, {16, 8}));
    img->fill(SColor(255, 200, 100, 50));
    MemoryWriteFile q0, q75, q90;
    ASSERT_TRUE(jpgWriter->writeImage(&q0, img, 0));
    ASSERT_TRUE(jpgWriter->writeImage(&q75, img, 75));
    ASSERT_TRUE(jpgWriter->writeImage(&q90, img, 90));
    // Quality 0 selects the default, which has to give the same bytes as 75. The comparison with
    // 90 shows that the parameter has an effect at all.
    EXPECT_EQ(q0.data, q75.data);
    EXPECT_NE(q0.data, q90.data);
    auto back = load(jpgLoader.get(), q90.data);
    ASSERT_TRUE(back);
    const SColor c = back->getPixel(3, 3);
    // JPEG changes colours slightly even in a flat image, so each channel may be off by up to 3.
    EXPECT_NEAR(static_cast<int>(c.getRed()), 200, 3);
    EXPECT_NEAR(static_cast<int>(c.getGreen()), 100, 3);
    EXPECT_NEAR(static_cast<int>(c.getBlue()), 50, 3);

    boost::intrusive_ptr<CImage> dxt(new CImage(EPF_COMPRESSED_RGBA_S3TC_DXT5, {8, 8}));
    MemoryWriteFile refused;
    EXPECT_FALSE(jpgWriter->writeImage(&refused, dxt, 0));
    // The format must be refused before anything is written, so no partial file is left behind.
    EXPECT_TRUE(refused.data.empty());
    // A failing file ends in false, not in the library leaving the process.
    // Its message is the library's own (on the error stream), not the
    // engine log's.
    boost::intrusive_ptr<CImage> big(new CImage(EPF_R8G8B8, {256, 256}));
    MemoryWriteFile shortFile(10);
    testsupport::RecordingLogger logger;
    EXPECT_FALSE(jpgWriter->writeImage(&shortFile, big, 0));
    EXPECT_TRUE(logger.entries.empty());
    EXPECT_TRUE(jpgWriter->isWritableExtension("photo.jpeg"));
    EXPECT_FALSE(jpgWriter->isWritableExtension("photo.jpeg.bak"));
}

// Files written by ImageMagick decode like libpng and libjpeg decode them.
TEST(ImageMagickFiles, DecodeLikeTheLibraries) {
    // The command goes through the shell, and a nonzero status means the tool was not found.
    // GTEST_SKIP leaves the test at once.
    if (std::system("command -v convert > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "ImageMagick's convert is not installed";
    testsupport::TempDir dir;
    struct Case {
        const char* args;
        const char* file;
    };
    const Case cases[] = {
        {"-size 16x12 gradient:red-blue -strip -depth 8 -define png:color-type=2", "rgb.png"},
        {"-size 16x12 gradient:red-blue -strip -depth 8 -define png:color-type=6 -alpha set -channel A -evaluate set "
         "50% +channel",
         "rgba.png"},
        {"-size 16x12 gradient:red-blue -alpha set -channel A -evaluate set 50% +channel -strip -depth 8",
         "palette-alpha.png"},
        {"-size 16x12 gradient:white-black -colorspace Gray -strip -depth 8", "grey.png"},
        {"-size 16x12 gradient:red-blue -strip -colors 8 png8:", "pal.png"},
        {"-size 33x17 gradient:red-blue -strip -quality 85", "img.jpg"},
        {"-size 33x17 gradient:white-black -colorspace Gray -strip", "grey.jpg"},
    };
    for (const Case& c : cases) {
        const std::string path = dir.file(c.file);
        std::string args = c.args;
        std::string out = path;
        // The png8: prefix selects the output type and must touch the path without a space. It is
        // cut from the end of the arguments and put before the file name, giving "... -colors 8
        // png8:<path>".
        if (args.size() > 5 && args.compare(args.size() - 5, 5, "png8:") == 0) {
            args.resize(args.size() - 5);
            out = "png8:" + path;
        }
        const std::string cmd = "convert " + args + " " + out + " 2>/dev/null";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
        // The qualified name picks the function that reads a file from disk, not the ReadFile type
        // used in the tests above.
        const Bytes bytes = testsupport::ReadFile(path);
        ASSERT_FALSE(bytes.empty()) << c.file;
        const bool isJpeg = std::string(c.file).find(".jpg") != std::string::npos;
        auto img = load(isJpeg ? jpgLoader.get() : pngLoader.get(), bytes, c.file);
        ASSERT_TRUE(img) << c.file;
        if (isJpeg) {
            u32 w = 0, h = 0;
            // The size outputs are required by the call but not compared; the pixel bytes are.
            EXPECT_EQ(pixelsOf(img), referenceJpeg(bytes, w, h)) << c.file;
            continue;
        }
        png_image ref{};
        // libpng's simplified reader needs a zeroed structure with its version set before the
        // first call.
        ref.version = PNG_IMAGE_VERSION;
        ASSERT_TRUE(png_image_begin_read_from_memory(&ref, bytes.data(), bytes.size())) << c.file;
        const bool alpha = img->getPixelFormat() == EPF_R8G8B8A8;
        // The reference takes the channel layout the loader chose, so that the buffers line up.
        // The format must be set before PNG_IMAGE_SIZE, which depends on it.
        ref.format = alpha ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
        Bytes pixels(PNG_IMAGE_SIZE(ref));
        // A row stride of 0 means tightly packed rows. This call also releases the reader's
        // memory, so no separate free is needed.
        ASSERT_TRUE(png_image_finish_read(&ref, nullptr, pixels.data(), 0, nullptr)) << c.file;
        EXPECT_EQ(pixelsOf(img), pixels) << c.file;
    }
}
