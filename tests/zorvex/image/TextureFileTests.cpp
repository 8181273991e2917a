// PVR/BTEX and DDS headers, image paths and texture-data streaming.
#include <gtest/gtest.h>

#include <memory>
#include <numeric>

#include "ImageTestUtil.h"
#include "support/ImageFileWriters.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/ITextureDataInfo.h"

using namespace zorvex;
using namespace zorvex::video;
using namespace imagetest;
using testsupport::DdsFile;
using testsupport::PvrFile;

namespace {

// Both loaders live as long as the test binary and are shared by its tests, which call them again
// and again. State a loader kept between calls would therefore carry over from one test to the
// next.
std::unique_ptr<IImageLoader, Dropper<IImageLoader>> pvrLoader(createImageLoaderPVR());
std::unique_ptr<IImageLoader, Dropper<IImageLoader>> ddsLoader(createImageLoaderDDS());

// A texture without a device side: mapping serves the client copy.
class FakeTexture : public ITexture {
public:
    // The null second argument means there is no driver behind the texture, so whatever ITexture
    // does for this object must work without one.
    explicit FakeTexture(const STextureDesc& desc) : ITexture("fake", nullptr, desc) {}

protected:
    // Binding reports failure, so the texture stays on the client-copy path that these tests read
    // back through getClientData().
    bool bindImpl(bool) override { return false; }
    void unbindImpl() override {}
    // If a load did reach the device mapping it would get null instead of memory, and the test
    // would fail instead of checking the wrong copy.
    void* mapImpl(u32, u32, u32) override { return nullptr; }
    void unmapImpl() override {}
    void* getMappedPointerImpl(u32, u32, u32) override { return nullptr; }
    void generateMipmapsImpl() override {}
};

// The raw pointer converts to the intrusive_ptr on return, so the caller's pointer holds the
// reference that keeps the texture alive.
boost::intrusive_ptr<ITexture> makeTexture(const STextureDesc& desc) { return new FakeTexture(desc); }

// Bytes count up from start and wrap after 255. In sequence(340) the byte at offset 256 is 0 again
// and the last one is 83, so an expected slice has to be taken at the right offset and not judged
// by value alone.
Bytes sequence(size_t n, u8 start = 0) {
    Bytes b(n);
    std::iota(b.begin(), b.end(), start);
    return b;
}

// Nothing here is checked for consistency: bpp goes into the header as given, whatever format the
// flags name, and data may have any length. Tests rely on that to build headers that disagree with
// their contents. The low bits of flags carry the pixel type, and mips counts the levels below the
// top one.
PvrFile pvr(u32 w, u32 h, u32 flags, u32 mips, Bytes data, u32 bpp = 32) {
    PvrFile p;
    p.width = w, p.height = h, p.flags = flags, p.mipMapCount = mips, p.data = data, p.bitsPerPixel = bpp;
    return p;
}

// The file is named t.pvr for the DDS loader too, so expected messages of DDS refusals contain
// that name. desc is filled by reference, and callers look at it after a success.
bool header(IImageLoader* loader, const Bytes& file, STextureDesc& desc) {
    ReadFile f(file, "t.pvr");
    return loader->loadTextureHeader(f.get(), desc);
}

// Loads a file as the texture manager does: header, texture, data.
boost::intrusive_ptr<ITexture> loadTexture(IImageLoader* loader, const Bytes& file, bool& ok,
                                           u32 pixelFormat = EPF_UNKNOWN) {
    STextureDesc desc;
    ReadFile f(file, "t.tex");
    // ok carries the result of the header first and of the data load later. After a refused header
    // the function returns a null texture, so callers assert ok before they use the pointer.
    ok = loader->loadTextureHeader(f.get(), desc);
    if (!ok)
        return nullptr;
    // The copy must be taken before the format is replaced. The loader compares what the file
    // holds (fileDesc) with what the texture wants (desc); if both had the new format, no
    // conversion would be seen as needed.
    const STextureDesc fileDesc = desc;
    if (pixelFormat != EPF_UNKNOWN)
        desc.PixelFormat = pixelFormat;
    auto tex = makeTexture(desc);
    // The null descriptor and the level count 0xFFFFFFFF ask for a full load. A reduced load
    // passes the file's own descriptor and the number of levels to keep instead.
    ok = loader->loadTextureData(f.get(), tex, fileDesc, nullptr, 0xFFFFFFFF);
    return tex;
}

// There is no bounds check: offset + n must stay inside the client copy. For cube maps the offset
// has to use the padded face stride, not the plain face size.
Bytes clientBytes(const boost::intrusive_ptr<ITexture>& tex, size_t offset, size_t n) {
    return Bytes(tex->getClientData() + offset, tex->getClientData() + offset + n);
}

} // namespace

// Checks which headers the PVR loader accepts and which engine format each type maps to. The data
// is mostly filler, since a header is judged here without decoding any pixels.
TEST(PvrHeader, ChainsSizesAndFormats) {
    struct Case {
        const char* name;
        PvrFile file;
        bool ok;
        u32 format;
    };
    const u32 mip = 0x100, twiddled = 0x200, cube = 0x1000, alpha = 0x8000;
    PvrFile btex = pvr(8, 8, 18, 0, Bytes(256));
    btex.btex = true;
    // All six faces of 4 * 4 * 4 = 64 bytes are present, so the surface count of 5 is what gets
    // this file refused. cube6 differs in that count alone.
    PvrFile cube5 = pvr(4, 4, 18 | cube, 0, Bytes(6 * 64));
    cube5.surfaceCount = 5;
    PvrFile cube6 = cube5;
    cube6.surfaceCount = 6;
    PvrFile shortFile = pvr(8, 8, 18, 0, Bytes(256));
    // The field says 300 while 256 bytes follow, which sets off the size comparison.
    shortFile.dataSizeField = 300;
    // A full chain is counted from the longer side: 256 halves eight times to reach 1, so 256x64
    // also needs 8 levels, although 6 would bring its height to 1. The 12x8 PVRTC file has the
    // right 48 bytes, which leaves its dimensions as the reason for the refusal. The format 0 in
    // refused rows is a filler that isn't compared.
    const Case cases[] = {
        {"PVRTC 256x256, 8 levels below the top", pvr(256, 256, 25 | mip, 8, Bytes(), 4), true,
         EPF_COMPRESSED_RGB_PVRTC_4BPP},
        {"PVRTC 256x256, 7 levels", pvr(256, 256, 25 | mip, 7, Bytes(64), 4), false, 0},
        {"256x64 needs the width's chain", pvr(256, 64, 18 | mip, 8, Bytes(16), 32), true, EPF_R8G8B8A8},
        {"256x64 with 6 levels", pvr(256, 64, 18 | mip, 6, Bytes(16), 32), false, 0},
        {"mipmap flag with count 0", pvr(8, 8, 18 | mip, 0, Bytes(16)), false, 0},
        {"BTEX", btex, true, EPF_R8G8B8A8},
        {"cube map with five surfaces", cube5, false, 0},
        {"cube map", cube6, true, EPF_R8G8B8A8},
        {"file size mismatch", shortFile, false, 0},
        {"type 26 with alpha", pvr(4, 4, 26 | alpha, 0, Bytes(64)), true, EPF_B8G8R8A8},
        {"type 5", pvr(4, 4, 5, 0, Bytes(64)), true, EPF_B8G8R8A8},
        {"type 24 with alpha", pvr(8, 8, 24 | alpha, 0, Bytes(32), 2), true, EPF_COMPRESSED_RGBA_PVRTC_2BPP},
        {"type 24", pvr(8, 8, 24, 0, Bytes(32), 2), true, EPF_COMPRESSED_RGB_PVRTC_2BPP},
        {"type 0", pvr(4, 4, 0, 0, Bytes(32), 16), true, EPF_A4R4G4B4},
        {"unknown type 99", pvr(4, 4, 99, 0, Bytes(32)), false, 0},
        {"twiddled PVRTC", pvr(8, 8, 25 | twiddled, 0, Bytes(32), 4), true, EPF_COMPRESSED_RGB_PVRTC_4BPP},
        {"twiddled 32-bit", pvr(4, 4, 18 | twiddled, 0, Bytes(64)), false, 0},
        {"PVRTC 12x8", pvr(12, 8, 25, 0, Bytes(48), 4), false, 0},
        {"wrong magic", [] { PvrFile p = pvr(4, 4, 18, 0, Bytes(64)); p.magic = "PVR?"; return p; }(), false, 0},
    };
    for (const Case& c : cases) {
        // The table is const, so the loop works on a copy whose data it may resize.
        PvrFile file = c.file;
        // The case is picked by its name: renaming the 256x256 PVRTC row would leave its data
        // empty. Nine levels are the top one plus the eight the header counts.
        if (c.ok && file.dataSizeField < 0 && std::string(c.name).find("PVRTC 256") != std::string::npos)
            file.data.resize(pixel_format::computeMipChainSize(EPF_COMPRESSED_RGB_PVRTC_4BPP, 256, 256, 9, false));
        STextureDesc desc;
        EXPECT_EQ(header(pvrLoader.get(), testsupport::WritePvr(file), desc), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(desc.PixelFormat, c.format) << c.name;
        }
    }
    STextureDesc cubeDesc;
    // For a cube map the size is that of one face, 4 x 4, and the six surfaces show up in the type
    // alone.
    ASSERT_TRUE(header(pvrLoader.get(), testsupport::WritePvr(cube6), cubeDesc));
    EXPECT_EQ(cubeDesc.Type, static_cast<u32>(ETT_CUBE_MAP));
    EXPECT_EQ(cubeDesc.Size, (core::dimension2d<u32>(4, 4)));
}

// Pins the text and the severity of each refusal, because the return value alone cannot tell one
// reason from another.
TEST(PvrHeader, RefusalsAreLogged) {
    struct Case {
        const char* name;
        PvrFile file;
        const char* message; // null: refused silently
    };
    PvrFile shortFile = pvr(8, 8, 18, 0, Bytes(256));
    shortFile.dataSizeField = 300;
    const Case cases[] = {
        {"7 levels of 8", pvr(256, 256, 25 | 0x100, 7, Bytes(64), 4), "loading t.pvr: incomplete mipmap chain not supported"},
        {"size mismatch", shortFile, "loading t.pvr: file size mismatches header info"},
        {"type 99", pvr(4, 4, 99, 0, Bytes(32)), "loading t.pvr: pixel format 6302u not supported"},
        {"twiddled 32-bit", pvr(4, 4, 18 | 0x200, 0, Bytes(64)), "loading t.pvr: twiddled format not supported"},
        {"mipmap flag with count 0", pvr(8, 8, 18 | 0x100, 0, Bytes(16)), nullptr},
    };
    for (const Case& c : cases) {
        // A new logger for each case, created before the load, so that entries of an earlier case
        // can't satisfy or spoil the check of this one.
        testsupport::RecordingLogger logger;
        STextureDesc desc;
        EXPECT_FALSE(header(pvrLoader.get(), testsupport::WritePvr(c.file), desc)) << c.name;
        if (c.message) {
            EXPECT_TRUE(logger.has(c.message, ELL_ERROR)) << c.name;
        } else {
            // Silence is part of the expected behaviour: a message added for this refusal would
            // fail the test.
            EXPECT_TRUE(logger.entries.empty()) << c.name;
        }
    }
}

TEST(TextureHeaders, AHugeTextureNeedsAFileThatHoldsItsTopLevel) {
    // A few bytes declaring 16384 x 16384 RGBA32F (4 GiB) or RGBA8 (1 GiB)
    // are refused before the texture is made; up to 64 MiB a header alone
    // still passes, as a cut file does.
    PvrFile floats = pvr(16384, 16384, 80, 0, Bytes(), 128);
    // A declared size of 0 agrees with the empty data, so the file gets past the size comparison
    // and reaches the check under test. The image itself takes 16384 * 16384 * 16 = 2^32 bytes,
    // which would wrap to 0 in 32-bit arithmetic and slip under any limit.
    floats.dataSizeField = 0;
    // 4096 * 4096 * 4 is exactly 64 MiB, the largest size that passes without data, so the limit
    // is inclusive.
    PvrFile limit = pvr(4096, 4096, 18, 0, Bytes(), 32);
    limit.dataSizeField = 0;
    PvrFile over = limit;
    // One more column adds 4096 * 4 bytes, which puts the size 16 KiB above the limit.
    over.width = 4097;
    DdsFile rgba;
    rgba.width = rgba.height = 16384, rgba.fourCC = "";
    rgba.pixelFormatFlags = 0x40 | 0x1;
    // Red sits in the lowest byte, which makes the pixels R8G8B8A8 in memory.
    rgba.masks[0] = 0xFF, rgba.masks[1] = 0xFF00, rgba.masks[2] = 0xFF0000, rgba.masks[3] = 0xFF000000;
    rgba.data = sequence(16);
    DdsFile dxt5;
    dxt5.width = dxt5.height = 16384, dxt5.fourCC = "DXT5", dxt5.data = sequence(32);
    // A 2048 x 2048 RGBA8 cube map takes 96 MiB: its file must hold one
    // face's 16 MiB.
    DdsFile cube = rgba;
    // 0x200 marks a cube map and 0xFC00 sets all six face bits; with a face bit missing the file
    // would be refused as a partial cube map instead.
    cube.width = cube.height = 2048, cube.caps2 = 0x200 | 0xFC00;
    DdsFile cubeShort = cube;
    cube.data.assign(2048u * 2048u * 4u, 7);
    // One byte less than a face's 16,777,216. With its header the file is still longer than a
    // face, so the refusal shows that header bytes don't count towards the data.
    cubeShort.data.assign(2048u * 2048u * 4u - 1u, 7);
    struct Case {
        const char* name;
        Bytes file;
        bool ok;
        const char* message; // the refusal's error
    };
    const Case cases[] = {
        {"PVR RGBA32F 16384", testsupport::WritePvr(floats), false,
         "PVR file refused: t.pvr too short for the image size it declares"},
        {"PVR 64 MiB", testsupport::WritePvr(limit), true, nullptr},
        {"PVR just over 64 MiB", testsupport::WritePvr(over), false,
         "PVR file refused: t.pvr too short for the image size it declares"},
        {"DDS RGBA8 16384", testsupport::WriteDds(rgba), false,
         "DDS file refused: t.pvr too short for the image size it declares"},
        {"DDS DXT5 16384", testsupport::WriteDds(dxt5), false,
         "DDS file refused: t.pvr too short for the image size it declares"},
        {"DDS cube holding a face", testsupport::WriteDds(cube), true, nullptr},
        {"DDS cube a byte short", testsupport::WriteDds(cubeShort), false,
         "DDS file refused: t.pvr too short for the image size it declares"},
    };
    for (const Case& c : cases) {
        testsupport::RecordingLogger logger;
        // A DDS file begins with the letters "DDS ", so the first byte is enough to choose the
        // loader in this table.
        IImageLoader* loader = c.file[0] == 'D' ? ddsLoader.get() : pvrLoader.get();
        STextureDesc desc;
        EXPECT_EQ(header(loader, c.file, desc), c.ok) << c.name;
        if (c.message) {
            // Exactly one entry is expected, so reporting the same refusal at two levels of the
            // loader would fail here.
            EXPECT_EQ(logger.count(c.message), 1u) << c.name;
        }
    }
}

// Covers the image path, which hands out the file's levels as one block, in contrast to the
// texture path that fills an existing texture.
TEST(PvrImage, LoadsTheFirstSurface) {
    // 8 x 8 RGBA with three further levels: 256 + 64 + 16 + 4 bytes.
    const Bytes data = sequence(340);
    auto img = load(pvrLoader.get(), testsupport::WritePvr(pvr(8, 8, 18 | 0x100, 3, data)));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getPixelFormat(), EPF_R8G8B8A8);
    EXPECT_EQ(img->getDataSize(), 340u);
    // An image counts the levels below the top, here 3, while a texture made from the same header
    // reports 4.
    EXPECT_EQ(img->getMipLevelCount(), 3u);
    // Entry 0 of the level table is the first smaller level, so it starts right after the 8 * 8 *
    // 4 = 256 bytes of the top one.
    EXPECT_EQ(img->getLevels()[0], img->getData() + 256);
    EXPECT_EQ(img->getData()[5], 5);
    // Type 0 is a texture format only; short data is corrupt.
    EXPECT_FALSE(load(pvrLoader.get(), testsupport::WritePvr(pvr(4, 4, 0, 0, Bytes(32), 16))));
    PvrFile cut = pvr(8, 8, 18, 0, Bytes(256));
    Bytes bytes = testsupport::WritePvr(cut);
    // The header still declares 256 bytes, but 255 follow it.
    bytes.resize(bytes.size() - 1);
    EXPECT_FALSE(load(pvrLoader.get(), bytes));
    // Data smaller than the top level is refused rather than read past.
    EXPECT_FALSE(load(pvrLoader.get(), testsupport::WritePvr(pvr(64, 64, 18, 0, Bytes(16)))));
    ReadFile probe(testsupport::WritePvr(cut));
    EXPECT_TRUE(pvrLoader->isLoadableFile(probe.get()));
    // The probe must put the read position back, so that whoever reads the file next starts at its
    // beginning.
    EXPECT_EQ(probe.get()->getPos(), 0);
    EXPECT_TRUE(pvrLoader->isLoadableExtension("car.btex"));
}

TEST(TextureStreaming, SameFormatSingleReadAndMipChains) {
    bool ok = false;
    const Bytes data = sequence(340);
    auto tex = loadTexture(pvrLoader.get(), testsupport::WritePvr(pvr(8, 8, 18 | 0x100, 3, data)), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tex->getMipLevelCount(), 4);
    // The levels lie back to back in the client copy, in file order, so a single face compares
    // equal to the file's data as a whole.
    EXPECT_EQ(clientBytes(tex, 0, 340), data);
    // A count of 0 means that every map() of the loader was matched by an unmap(). Failed loads
    // further down are held to the same rule.
    EXPECT_EQ(tex->getMapCount(), 0);
    // Mapping the client copy marks it as changed; without the flag the new data wouldn't be known
    // to need an upload.
    EXPECT_TRUE(tex->getDirtyFlags() & ITexture::DIRTY_DATA);

    // The same file read into a one-level texture: level 0 only.
    STextureDesc desc;
    Bytes file = testsupport::WritePvr(pvr(8, 8, 18 | 0x100, 3, data));
    ReadFile f(file);
    ASSERT_TRUE(pvrLoader->loadTextureHeader(f.get(), desc));
    STextureDesc one = desc;
    // The changed descriptor goes in as the file's description too, so the loader isn't told of
    // further levels and reads 256 bytes. Passing the unchanged one would take the path for
    // superfluous mipmaps.
    one.HasMipmaps = false;
    auto flat = makeTexture(one);
    ASSERT_TRUE(pvrLoader->loadTextureData(f.get(), flat, one, nullptr, 0xFFFFFFFF));
    EXPECT_EQ(clientBytes(flat, 0, 256), Bytes(data.begin(), data.begin() + 256));

    // One byte short: a read error, and the texture is left unmapped.
    // (the header's size check would refuse it; the data is streamed directly)
    file.pop_back();
    ReadFile g(file);
    // This texture has the full chain and needs 340 bytes, but the file now holds 339.
    auto t2 = makeTexture(desc);
    EXPECT_FALSE(pvrLoader->loadTextureData(g.get(), t2, desc, nullptr, 0xFFFFFFFF));
    EXPECT_EQ(t2->getMapCount(), 0);
}

// A file with mipmaps read into a texture of one level: one warning, level 0
// of every face in place, the other levels skipped.
TEST(TextureStreaming, SuperfluousMipmapsKeepLevel0OfEveryFace) {
    // 4 x 4 L8 cube map, each face with its 16 + 4 + 1 bytes.
    PvrFile cube = pvr(4, 4, 22 | 0x1000 | 0x100, 2, sequence(6 * 21), 8);
    cube.surfaceCount = 6;
    const Bytes file = testsupport::WritePvr(cube);
    ReadFile f(file, "cube.pvr");
    STextureDesc desc;
    ASSERT_TRUE(pvrLoader->loadTextureHeader(f.get(), desc));
    ASSERT_TRUE(desc.HasMipmaps);
    // Here the file's descriptor keeps its mipmap flag while the texture has a single level. That
    // difference is what leads the loader to skip the smaller levels of each face.
    STextureDesc one = desc;
    one.HasMipmaps = false;
    auto tex = makeTexture(one);
    ASSERT_EQ(tex->getMipLevelCount(), 1);
    testsupport::RecordingLogger logger;
    ASSERT_TRUE(pvrLoader->loadTextureData(f.get(), tex, desc, nullptr, 0xFFFFFFFF));
    // One warning for the whole load: the message must not be repeated for each of the six faces.
    EXPECT_EQ(logger.count("loading cube.pvr: superfluous texture data (texture file has mipmaps but texture requests "
                           "none)"),
              1u);
    EXPECT_TRUE(logger.has("loading cube.pvr: superfluous texture data (texture file has mipmaps but texture "
                           "requests none)",
                           ELL_WARNING));
    // The two strides differ: faces are 21 bytes apart in the file and 128 in the client copy,
    // where 16 is rounded up. Face 5 is found at client offset 640 and starts with the value 105,
    // its offset in the file. Failing to skip the 5 bytes of smaller levels would shift every face
    // after the first.
    for (u32 face = 0; face < 6; ++face)
        EXPECT_EQ(clientBytes(tex, face * 128, 16), sequence(16, static_cast<u8>(face * 21))) << face;
    EXPECT_EQ(tex->getMapCount(), 0);
}

TEST(TextureStreaming, CubeFacesReducedLoadsAndConversion) {
    // Cube map of 4 x 4 L8 faces: the face size 16 is padded to 128 in the client copy.
    PvrFile cube = pvr(4, 4, 22 | 0x1000, 0, sequence(6 * 16), 8);
    cube.surfaceCount = 6;
    bool ok = false;
    auto tex = loadTexture(pvrLoader.get(), testsupport::WritePvr(cube), ok);
    ASSERT_TRUE(ok);
    // Without mipmaps the file stride is the plain 16 bytes, so face 5 starts with the value 80
    // and lies at client offset 640.
    for (u32 f = 0; f < 6; ++f)
        EXPECT_EQ(clientBytes(tex, f * 128, 16), sequence(16, static_cast<u8>(f * 16))) << f;

    // Reduced load: 16 x 16 RGBA with 4 levels below the top, keeping 1.
    const Bytes data = sequence(1024 + 256 + 64 + 16 + 4);
    const Bytes file = testsupport::WritePvr(pvr(16, 16, 18 | 0x100, 4, data));
    ReadFile f(file);
    STextureDesc fileDesc;
    ASSERT_TRUE(pvrLoader->loadTextureHeader(f.get(), fileDesc));
    STextureDesc reduced = fileDesc;
    // Two levels remain, 2 x 2 and 1 x 1. The size has to match the number of levels kept, because
    // the loader fills the texture as it is.
    reduced.Size = core::dimension2d<u32>(2, 2);
    auto small = makeTexture(reduced);
    ASSERT_EQ(small->getMipLevelCount(), 2);
    // The last argument counts the levels kept below the new top. The file has 4 and 1 is kept, so
    // the three largest are passed over: 1024 + 256 + 64 = 1344 bytes. fileDesc supplies the
    // original size for that sum, and the remaining 16 + 4 bytes are read.
    ASSERT_TRUE(pvrLoader->loadTextureData(f.get(), small, reduced, &fileDesc, 1));
    EXPECT_EQ(clientBytes(small, 0, 20), Bytes(data.begin() + 1024 + 256 + 64, data.end()));

    // File in B8G8R8A8, texture in R8G8B8A8: same size, converted in place.
    bool okSwap = false;
    auto swapped = loadTexture(pvrLoader.get(), testsupport::WritePvr(pvr(2, 1, 26 | 0x8000, 0, {1, 2, 3, 4, 5, 6, 7, 8})),
                               okSwap, EPF_R8G8B8A8);
    ASSERT_TRUE(okSwap);
    // The first and third bytes of each pixel change places and the alpha byte stays: 1, 2, 3, 4
    // becomes 3, 2, 1, 4.
    EXPECT_EQ(clientBytes(swapped, 0, 8), (Bytes{3, 2, 1, 4, 7, 6, 5, 8}));
}

// A reduced cube map load whose skipped levels (from the header's bits per
// pixel) are more than a face holds: each face is read past its skip, and
// the reads run off the end of the file.
TEST(TextureStreaming, ReducedCubeSkippingMoreThanAFaceIsAReadError) {
    // 4 x 4 L8 faces of 16 + 4 + 1 bytes; the header says 32 bits a pixel,
    // so skipping the top level passes 64 bytes.
    PvrFile cube = pvr(4, 4, 22 | 0x1000 | 0x100, 2, sequence(6 * 21), 32);
    cube.surfaceCount = 6;
    const Bytes file = testsupport::WritePvr(cube);
    ReadFile f(file, "cube.pvr");
    STextureDesc fileDesc;
    // The header is accepted although its 32 bits a pixel don't fit the 8-bit format, so the
    // mismatch has its effect later, in the data load.
    ASSERT_TRUE(pvrLoader->loadTextureHeader(f.get(), fileDesc));
    STextureDesc reduced = fileDesc;
    reduced.Size = core::dimension2d<u32>(2, 2);
    auto small = makeTexture(reduced);
    testsupport::RecordingLogger logger;
    // Six skips of 64 bytes come to 384, while the file holds 126 bytes of data. The load has to
    // end in an error and not in faces filled from the wrong place.
    EXPECT_FALSE(pvrLoader->loadTextureData(f.get(), small, reduced, &fileDesc, 1));
    EXPECT_TRUE(logger.has("loading cube.pvr: read error", ELL_ERROR));
    EXPECT_EQ(small->getMapCount(), 0);
}

// A compressed file is loaded into an RGBA texture, so each level has to be decoded on its own and
// written at its own offset.
TEST(TextureStreaming, PvrtcIsDecompressedPerLevel) {
    // 8 x 8 PVRTC 4 bpp with mipmaps (3 levels below): every level 32 bytes.
    Bytes blocks;
    // Sixteen blocks of 8 bytes, each a zero modulation word followed by a colour word in
    // little-endian order. They decode to opaque white, which makes the expected result the same
    // for every pixel. The four levels take 4 * 32 = 128 bytes.
    for (int i = 0; i < 4 * 4; ++i)
        for (u32 w : {0u, 0xFFFFFFFEu})
            for (int k = 0; k < 4; ++k)
                blocks.push_back(static_cast<u8>(w >> (8 * k)));
    bool ok = false;
    auto tex = loadTexture(pvrLoader.get(), testsupport::WritePvr(pvr(8, 8, 25 | 0x100, 3, Bytes(blocks.begin(), blocks.begin() + 128), 4)),
                           ok, EPF_R8G8B8A8);
    ASSERT_TRUE(ok);
    EXPECT_EQ(clientBytes(tex, 0, 256), Bytes(256, 0xFF));
    // The 1 x 1 level starts after 256 + 64 + 16 bytes and takes 4, although its source is 32
    // bytes long. Advancing the output by the source size would miss this place.
    EXPECT_EQ(clientBytes(tex, 256 + 64 + 16, 4), Bytes(4, 0xFF));
    // A DXT5 file into an RGBA texture fails in the conversion.
    DdsFile dds;
    dds.fourCC = "DXT5";
    dds.data = Bytes(16);
    // Starts as true so that the false checked below must have been set by the load.
    bool okDxt = true;
    loadTexture(ddsLoader.get(), testsupport::WriteDds(dds), okDxt, EPF_R8G8B8A8);
    EXPECT_FALSE(okDxt);
}

// Calls the shared reader with a hand-made description of the file, because the byte order is a
// property of ITextureDataInfo and not of the texture descriptor.
TEST(TextureStreaming, BigEndianDataIsSwappedInPlace) {
    struct BigEndianInfo : ITextureDataInfo {
        // Four 16-bit pixels, 4 * 2 = 8 bytes, the whole file.
        u32 getFileDataSize() const override { return 8; }
        u32 getFilePitch(u8) const override { return 0; }
        u32 getFaceStartOffset() const override { return 0; }
        bool isLittleEndian() const override { return false; }
        bool needsFlip() const override { return false; }
    } info;
    STextureDesc desc;
    desc.PixelFormat = EPF_L16;
    desc.Size = core::dimension2d<u32>(4, 1);
    auto tex = makeTexture(desc);
    ReadFile file(Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0});
    ASSERT_TRUE(readTextureData(file.get(), info, desc, tex));
    // The two bytes of each 16-bit value are exchanged: 12 34 in the file becomes 34 12. The same
    // descriptor describes file and texture, so no format conversion takes part.
    EXPECT_EQ(clientBytes(tex, 0, 8), (Bytes{0x34, 0x12, 0x78, 0x56, 0xBC, 0x9A, 0xF0, 0xDE}));
}

// Data said to start past the end of the file: a read error, whichever
// reader passes over the face start offset.
TEST(TextureStreaming, FaceStartPastTheEndIsAReadError) {
    struct FarInfo : ITextureDataInfo {
        u32 getFileDataSize() const override { return 4; }
        u32 getFilePitch(u8) const override { return 0; }
        // The offset 100 lies beyond the 4 bytes of the file. The declared data size does fit, so
        // the offset is the part that makes the read fail.
        u32 getFaceStartOffset() const override { return 100; }
        bool isLittleEndian() const override { return true; }
        bool needsFlip() const override { return false; }
    } info;
    STextureDesc desc;
    desc.PixelFormat = EPF_L8;
    desc.Size = core::dimension2d<u32>(4, 1);
    // false leads to the plain reader and true to the one that skips levels, since the texture has
    // none. Both must notice the failed skip, report it and leave the texture unmapped.
    for (bool mipsInFile : {false, true}) {
        STextureDesc fileDesc = desc;
        fileDesc.HasMipmaps = mipsInFile; // the per-level reader for superfluous levels
        auto tex = makeTexture(desc);
        ReadFile file(Bytes{1, 2, 3, 4}, "far.tex");
        testsupport::RecordingLogger logger;
        EXPECT_FALSE(readTextureData(file.get(), info, fileDesc, tex)) << mipsInFile;
        EXPECT_TRUE(logger.has("loading far.tex: read error", ELL_ERROR)) << mipsInFile;
        EXPECT_EQ(tex->getMapCount(), 0);
    }
}

TEST(DdsLoader, HeadersAndImages) {
    struct Case {
        const char* name;
        DdsFile file;
        bool ok;
        u32 format;
    };
    // The default caps1 of 0x1000 marks a plain texture; 0x401000 adds the mipmap bit. Unlike PVR,
    // a DDS mipmap count includes the top level.
    auto dds = [](u32 w, u32 h, const char* four, u32 mips, u32 caps1 = 0x1000) {
        DdsFile d;
        d.width = w, d.height = h, d.fourCC = four, d.mipMapCount = mips, d.caps1 = caps1;
        return d;
    };
    DdsFile partial = dds(4, 4, "DXT1", 0);
    // 0xFC00 without 0x8000 leaves five of the six face bits set.
    partial.caps2 = 0x200 | (0xFC00 & ~0x8000);
    DdsFile masks = dds(4, 4, "", 0);
    masks.pixelFormatFlags = 0x40 | 0x1;
    // Red is in the third byte and blue in the first, so memory order is B, G, R, A.
    masks.masks[0] = 0xFF0000, masks.masks[1] = 0xFF00, masks.masks[2] = 0xFF, masks.masks[3] = 0xFF000000;
    DdsFile grey = dds(4, 4, "", 0);
    grey.pixelFormatFlags = 0x20000;
    grey.masks[0] = 0xFF;
    DdsFile none = dds(4, 4, "", 0);
    none.pixelFormatFlags = 0;
    DdsFile oddMasks = masks;
    oddMasks.masks[0] = 0x123;
    DdsFile badSize = dds(4, 4, "DXT1", 0);
    badSize.headerFlags = 0;
    // A 512 x 256 chain runs from 512 down to 1, which is 10 levels with the top one, so 9 is
    // incomplete. A header with no format flags ends up as DXT1 without alpha, whereas the FourCC
    // DXT1 gives the variant with alpha.
    const Case cases[] = {
        {"DXT5 512x256 with 10 levels", dds(512, 256, "DXT5", 10, 0x401000), true, EPF_COMPRESSED_RGBA_S3TC_DXT5},
        {"DXT5 512x256 with 9 levels", dds(512, 256, "DXT5", 9, 0x401000), false, 0},
        {"partial cube map", partial, false, 0},
        {"BGRA masks", masks, true, EPF_B8G8R8A8},
        {"luminance", grey, true, EPF_L8},
        {"no format flags", none, true, EPF_COMPRESSED_RGB_S3TC_DXT1},
        {"unknown masks", oddMasks, false, 0},
        {"DXT1", dds(4, 4, "DXT1", 0), true, EPF_COMPRESSED_RGBA_S3TC_DXT1},
        {"PTC2", dds(8, 8, "PTC2", 0), true, EPF_COMPRESSED_RGBA_PVRTC_2BPP},
        {"unknown FourCC", dds(4, 4, "ABCD", 0), false, 0},
    };
    for (const Case& c : cases) {
        STextureDesc desc;
        EXPECT_EQ(header(ddsLoader.get(), testsupport::WriteDds(c.file), desc), c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(desc.PixelFormat, c.format) << c.name;
        }
    }
    DdsFile dxt = dds(64, 64, "DXT1", 0);
    dxt.data = sequence(2744);
    auto img = load(ddsLoader.get(), testsupport::WriteDds(dxt));
    ASSERT_TRUE(img);
    // 64 x 64 is 16 * 16 blocks of 8 bytes, or 2048. With a count of 0 the image is the top level
    // alone, and the remaining 696 bytes of the file are left out.
    EXPECT_EQ(img->getDataSize(), 2048u);
    EXPECT_EQ(img->getMipLevelCount(), 0u);
    dxt.mipMapCount = 7;
    img = load(ddsLoader.get(), testsupport::WriteDds(dxt));
    ASSERT_TRUE(img);
    // 2048 + 512 + 128 + 32 + 8 + 8 + 8: below 4 x 4 a level still takes one whole block.
    EXPECT_EQ(img->getDataSize(), 2744u);
    EXPECT_EQ(img->getMipLevelCount(), 6u);
    // The image path takes fewer formats than the texture path: these two descriptions, PTC2 and
    // BGRA masks, pass as texture headers above but fail as images.
    EXPECT_FALSE(load(ddsLoader.get(), testsupport::WriteDds(dds(8, 8, "PTC2", 0))));
    EXPECT_FALSE(load(ddsLoader.get(), testsupport::WriteDds(masks)));
    // A count past the full chain reads 1 x 1 levels beyond it; the count
    // stops at 255.
    dxt.mipMapCount = 10;
    img = load(ddsLoader.get(), testsupport::WriteDds(dxt));
    ASSERT_TRUE(img);
    EXPECT_EQ(img->getDataSize(), 2744u + 3 * 8);
    EXPECT_EQ(img->getMipLevelCount(), 9u);
    dxt.mipMapCount = 100000;
    img = load(ddsLoader.get(), testsupport::WriteDds(dxt));
    ASSERT_TRUE(img);
    // 255 levels are the 7 real ones plus 248 of one 8-byte block each. The file holds 2744 bytes,
    // so the image is larger than its data and is still returned.
    EXPECT_EQ(img->getDataSize(), 2744u + 248 * 8);
    EXPECT_FALSE(load(ddsLoader.get(), testsupport::WriteDds(badSize)));
}

TEST(DdsLoader, Messages) {
    auto dds = [](const char* four, u32 pfFlags = 0x4) {
        DdsFile d;
        d.fourCC = four, d.pixelFormatFlags = pfFlags, d.data = Bytes(16);
        return d;
    };
    DdsFile partial = dds("DXT1");
    partial.caps2 = 0x200 | 0x7C00;
    DdsFile chain = dds("DXT5");
    chain.width = 512, chain.height = 256, chain.mipMapCount = 9, chain.caps1 = 0x401000;
    DdsFile masks = dds("", 0x40);
    // The message prints each mask as eight hex digits. The first one fits no known format and is
    // the reason for the refusal.
    masks.masks[0] = 0x123, masks.masks[1] = 0xFF00, masks.masks[2] = 0xFF;
    DdsFile volume = dds("DXT1");
    volume.headerFlags |= 0x800000, volume.depth = 2;
    struct Case {
        const char* name;
        DdsFile file;
        // Selects loadTextureHeader or the image load; the two report their refusals with
        // different texts.
        bool texturePath;
        const char* message;
        int level;
    };
    // DXT2 is reported as DXT3 and DXT4 as DXT5: each pair shares its block layout and differs in
    // whether the colours are premultiplied by alpha.
    const Case cases[] = {
        {"partial cube", partial, true, "loading m.dds: partial cube map not supported", ELL_ERROR},
        {"chain", chain, true, "loading m.dds: only complete mipmap chains are supported; expected 10, got 9", ELL_ERROR},
        {"FourCC", dds("AB1D"), true, "loading m.dds: unknown FourCC -- AB1D", ELL_ERROR},
        {"masks", masks, true, "loading m.dds: unknown pixel format (0x00000123, 0x0000ff00, 0x000000ff, 0x00000000)",
         ELL_ERROR},
        {"DXT1 image", dds("DXT1"), false, "DDS : EPF_DXT1 format", ELL_INFORMATION},
        {"DXT2 image", dds("DXT2"), false, "DDS : EPF_DXT3 format", ELL_INFORMATION},
        {"DXT4 image", dds("DXT4"), false, "DDS : EPF_DXT5 format", ELL_INFORMATION},
        {"volume image", volume, false, "UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR},
        {"no FourCC image", dds("", 0x40), false, "UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR},
    };
    for (const Case& c : cases) {
        testsupport::RecordingLogger logger;
        const Bytes file = testsupport::WriteDds(c.file);
        if (c.texturePath) {
            STextureDesc desc;
            ReadFile f(file, "m.dds");
            EXPECT_FALSE(ddsLoader->loadTextureHeader(f.get(), desc)) << c.name;
        } else {
            // The result is ignored because this branch mixes images that load, with an
            // information line, and images that are refused.
            load(ddsLoader.get(), file, "m.dds");
        }
        EXPECT_TRUE(logger.has(c.message, c.level)) << c.name;
    }
    // Level 0 of the texture differs from the size the header gives.
    DdsFile sized = dds("DXT1");
    // 0x80000 marks the size field as valid. The header is accepted with it, and the comparison
    // with level 0 comes in the data load.
    sized.headerFlags |= 0x80000, sized.pitchOrLinearSize = 16;
    ReadFile f(testsupport::WriteDds(sized), "m.dds");
    STextureDesc desc;
    ASSERT_TRUE(ddsLoader->loadTextureHeader(f.get(), desc));
    // Created after the header has been read, so it records the data load alone.
    testsupport::RecordingLogger logger;
    EXPECT_FALSE(ddsLoader->loadTextureData(f.get(), makeTexture(desc), desc, nullptr, 0xFFFFFFFF));
    EXPECT_TRUE(logger.has("loading m.dds: level 0 size mismatch", ELL_ERROR));
}

TEST(DdsLoader, CutImageKeepsItsSizeSilently) {
    // 8 x 8 DXT1 with four levels: four blocks of 8 bytes for the top
    // level, one for each smaller one; the file stops inside the levels, or
    // inside the top level.
    DdsFile cut;
    cut.width = 8, cut.height = 8, cut.fourCC = "DXT1", cut.mipMapCount = 4;
    // 40 bytes hold the top level of 32 and one smaller level, 31 end inside the top level, and 0
    // leaves just the header.
    for (size_t have : {40u, 31u, 0u}) {
        // Starting at 1 keeps the stored bytes different from the zero fill, so a missing byte
        // can't pass for a loaded one.
        cut.data = sequence(have, 1);
        testsupport::RecordingLogger logger;
        // Raises the level above information, since a line naming the DDS format would otherwise
        // break the check for an empty log.
        logger.setLogLevel(ELL_WARNING);
        auto img = load(ddsLoader.get(), testsupport::WriteDds(cut), "cut.dds");
        ASSERT_TRUE(img) << have;
        EXPECT_EQ(img->getDataSize(), 56u) << have;
        Bytes expected = sequence(have, 1);
        // The image keeps its full 32 + 3 * 8 = 56 bytes, and whatever the file did not supply
        // must read as zero and not as uninitialised memory.
        expected.resize(56, 0);
        EXPECT_EQ(Bytes(img->getData(), img->getData() + 56), expected) << have;
        EXPECT_TRUE(logger.entries.empty()) << have;
    }

    // A large image whose file cannot hold its top level is refused before
    // its size is allocated: here 16384 x 16384 DXT5 (256 MiB) declared by
    // 160 bytes.
    testsupport::RecordingLogger logger;
    DdsFile huge;
    huge.width = huge.height = 16384, huge.fourCC = "DXT5", huge.mipMapCount = 1, huge.data = sequence(32);
    EXPECT_FALSE(load(ddsLoader.get(), testsupport::WriteDds(huge), "short.dds"));
    // The refusal is logged once, under the name given to the file.
    EXPECT_EQ(logger.count("DDS file refused: short.dds too short for the image size it declares"), 1u);
}

TEST(DdsLoader, StreamsDataWithSurplusAndDecompresses) {
    DdsFile rgba;
    rgba.width = 2, rgba.height = 2, rgba.fourCC = "";
    rgba.pixelFormatFlags = 0x40 | 0x1;
    rgba.masks[0] = 0xFF, rgba.masks[1] = 0xFF00, rgba.masks[2] = 0xFF0000, rgba.masks[3] = 0xFF000000;
    rgba.data = sequence(16 + 5); // five surplus bytes
    bool ok = false;
    auto tex = loadTexture(ddsLoader.get(), testsupport::WriteDds(rgba), ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(tex->getPixelFormat(), static_cast<u32>(EPF_R8G8B8A8));
    // The texture takes 2 * 2 * 4 = 16 bytes, and surplus data behind them is not an error.
    EXPECT_EQ(clientBytes(tex, 0, 16), sequence(16));

    DdsFile ptc = rgba;
    // The masks copied from rgba stay in the header, but the flags now say that the FourCC gives
    // the format.
    ptc.width = 8, ptc.height = 8, ptc.fourCC = "PTC4", ptc.pixelFormatFlags = 0x4;
    ptc.data.clear();
    // Four blocks of 8 bytes are the 32 bytes an 8 x 8 image takes at 4 bits a pixel. They use the
    // same opaque white pattern as the PVRTC test.
    for (int i = 0; i < 4; ++i)
        for (u32 w : {0u, 0xFFFFFFFEu})
            for (int k = 0; k < 4; ++k)
                ptc.data.push_back(static_cast<u8>(w >> (8 * k)));
    auto decoded = loadTexture(ddsLoader.get(), testsupport::WriteDds(ptc), ok, EPF_R8G8B8A8);
    ASSERT_TRUE(ok);
    EXPECT_EQ(clientBytes(decoded, 0, 256), Bytes(256, 0xFF));
    // Too little data for the decoder: refused instead of read past.
    ptc.data.resize(16);
    // 16 of the 32 bytes are left. ok is still true from the load before, so the false has to come
    // from this one.
    loadTexture(ddsLoader.get(), testsupport::WriteDds(ptc), ok, EPF_R8G8B8A8);
    EXPECT_FALSE(ok);
}
