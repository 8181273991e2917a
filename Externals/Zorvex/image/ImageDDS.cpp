// DirectDraw Surface textures: S3TC, PVRTC and mask-described layouts; 2D,
// cube maps and volumes with complete mip chains.
#include <cstring>

#include "ImageInternal.h"
#include "ImageLoaders.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {

using namespace pixel_format;
using detail::log2OrMax;

namespace {

// DDSD bits are tested in the header's flags, DDPF bits in pfFlags, DDSCAPS bits in caps1 and
// DDSCAPS2 bits in caps2. DDSCAPS2_ALL_FACES is six adjacent bits, one for each cube face.
enum : u32 {
    DDSD_CAPS = 0x1,
    DDSD_PITCH = 0x8,
    DDSD_PIXELFORMAT = 0x1000,
    DDSD_LINEARSIZE = 0x80000,
    DDSD_DEPTH = 0x800000,
    DDPF_ALPHAPIXELS = 0x1,
    DDPF_ALPHA = 0x2,
    DDPF_FOURCC = 0x4,
    DDPF_RGB = 0x40,
    DDPF_LUMINANCE = 0x20000,
    DDSCAPS_MIPMAP = 0x400000,
    DDSCAPS2_CUBEMAP = 0x200,
    DDSCAPS2_ALL_FACES = 0xFC00,
    DDSCAPS2_VOLUME = 0x200000,
};

// Filled field by field in readHeader, never copied over whole from the file, so members can be
// reordered or padded freely. The pitch field has two meanings: bytes per row under DDSD_PITCH,
// bytes of the whole top level under DDSD_LINEARSIZE.
struct SDDSHeader {
    u32 size, flags, height, width, pitch, depth, mipMapCount;
    u32 pfSize, pfFlags;
    char fourCC[4];
    u32 bitCount, masks[4];
    u32 caps1, caps2;
};

// Seeks past the four magic bytes itself, so callers may come with any read position. On success
// the position is 128, the first byte of pixel data, and loadTextureHeader relies on that when it
// compares the bytes left with the declared size. On failure h may be partly filled.
bool readHeader(io::IReadFile* file, SDDSHeader& h) {
    u8 b[124];
    if (!file->seek(4))
        return false;
    const s32 got = file->read(b, 124);
    h.size = got >= 4 ? detail::readLE32(b) : 0;
    if (got != 124 || h.size != 124)
        return false;
    h.flags = detail::readLE32(b + 4);
    h.height = detail::readLE32(b + 8);
    h.width = detail::readLE32(b + 12);
    h.pitch = detail::readLE32(b + 16);
    h.depth = detail::readLE32(b + 20);
    h.mipMapCount = detail::readLE32(b + 24);
    // Offsets into b are four less than offsets in the file, because the magic is not in the
    // buffer. The bytes from 28 to 71 are skipped.
    h.pfSize = detail::readLE32(b + 72);
    h.pfFlags = detail::readLE32(b + 76);
    std::memcpy(h.fourCC, b + 80, 4);
    h.bitCount = detail::readLE32(b + 84);
    for (int i = 0; i < 4; ++i)
        h.masks[i] = detail::readLE32(b + 88 + 4 * i);
    h.caps1 = detail::readLE32(b + 104);
    h.caps2 = detail::readLE32(b + 108);
    return h.pfSize == 32;
}

// The code has no terminating zero, so exactly four bytes are compared. DXT2 and DXT4 have the
// block layouts of DXT3 and DXT5 and differ only in premultiplied alpha, hence the shared formats.
// With imagePath set, the PVRTC codes give EPF_UNKNOWN and loadImage refuses them.
E_PIXEL_FORMAT fourCCFormat(const char* c, bool imagePath) {
    if (std::memcmp(c, "DXT1", 4) == 0)
        return EPF_COMPRESSED_RGBA_S3TC_DXT1;
    if (std::memcmp(c, "DXT2", 4) == 0 || std::memcmp(c, "DXT3", 4) == 0)
        return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    if (std::memcmp(c, "DXT4", 4) == 0 || std::memcmp(c, "DXT5", 4) == 0)
        return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    if (!imagePath && std::memcmp(c, "PTC2", 4) == 0)
        return EPF_COMPRESSED_RGBA_PVRTC_2BPP;
    if (!imagePath && std::memcmp(c, "PTC4", 4) == 0)
        return EPF_COMPRESSED_RGBA_PVRTC_4BPP;
    return EPF_UNKNOWN;
}

// Holds a pointer to the header, not a copy, so the header must outlive this object.
// loadTextureData keeps both on its stack.
class CDDSDataInfo : public ITextureDataInfo {
public:
    CDDSDataInfo(const SDDSHeader* header, u32 dataSize) : m_header(header), m_dataSize(dataSize) {}
    u32 getFileDataSize() const override { return m_dataSize; }
    u32 getFilePitch(u8 level) const override {
        // A linear size in the same field must not pass for a row pitch, so without DDSD_PITCH the
        // answer is 0, as it is for each level after the first.
        return level == 0 && (m_header->flags & DDSD_PITCH) ? m_header->pitch : 0;
    }
    u32 getFaceStartOffset() const override { return 0; }
    bool isLittleEndian() const override { return true; }
    bool needsFlip() const override { return false; }

private:
    const SDDSHeader* m_header;
    u32 m_dataSize;
};

} // namespace

bool CImageLoaderDDS::isLoadableExtension(const char* fileName) const {
    return fileName && std::strstr(fileName, ".dds");
}

bool CImageLoaderDDS::isLoadableFile(io::IReadFile* file) const {
    u8 magic[4];
    // Reads from the current position without a seek, so the file must stand at its start. Four
    // bytes are consumed.
    return file && detail::readExact(file, magic, 4) && std::memcmp(magic, "DDS ", 4) == 0;
}

// Translates the header into desc and checks it without reading pixel data. desc is written along
// the way, so its contents mean nothing after a false return.
bool CImageLoaderDDS::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const {
    SDDSHeader h;
    if (!file || !readHeader(file, h))
        return false;
    const char* name = file->getFileName();
    if ((h.caps2 & DDSCAPS2_CUBEMAP) && (h.caps2 & DDSCAPS2_ALL_FACES) != DDSCAPS2_ALL_FACES) {
        core::logf(ELL_ERROR, "loading %s: partial cube map not supported", name);
        return false;
    }
    // The cube map bit wins if the volume bit is set as well.
    desc.Type = (h.caps2 & DDSCAPS2_CUBEMAP) ? ETT_CUBE_MAP : (h.caps2 & DDSCAPS2_VOLUME) ? ETT_3D : ETT_2D;
    desc.Layout = ETL_LINEAR;
    desc.Size = core::dimension2d<u32>(h.width, h.height);
    // The depth field counts only when its flag is set; otherwise the texture has one slice
    // whatever the field holds.
    desc.Depth = (h.flags & DDSD_DEPTH) ? h.depth : 1;
    desc.HasMipmaps = (h.caps1 & DDSCAPS_MIPMAP) != 0;
    if (desc.HasMipmaps) {
        u32 expected = log2OrMax(h.width);
        if (log2OrMax(h.height) > expected)
            expected = log2OrMax(h.height);
        if (log2OrMax(desc.Depth) > expected)
            expected = log2OrMax(desc.Depth);
        // The longest side sets the chain length: 256 x 64 x 1 gives logarithms 8, 6 and 0, so 9
        // levels from 256 down to 1. A zero side gives the largest u32, which wraps to 0 here; the
        // size test further down still refuses such a header.
        ++expected;
        if (h.mipMapCount != expected) {
            core::logf(ELL_ERROR, "loading %s: only complete mipmap chains are supported; expected %u, got %u", name,
                       expected, h.mipMapCount);
            return false;
        }
    }
    if (h.pfFlags & DDPF_FOURCC) {
        desc.PixelFormat = fourCCFormat(h.fourCC, false);
        if (desc.PixelFormat == EPF_UNKNOWN) {
            core::logf(ELL_ERROR, "loading %s: unknown FourCC -- %c%c%c%c", name, h.fourCC[0], h.fourCC[1],
                       h.fourCC[2], h.fourCC[3]);
            return false;
        }
    } else {
        u32 r = 0, g = 0, b = 0;
        // Luminance has a single mask, repeated for red, green and blue so that getFormatFromMasks
        // sees equal channels. An alpha-only layout leaves all three at zero.
        if (h.pfFlags & DDPF_LUMINANCE)
            r = g = b = h.masks[0];
        else if (h.pfFlags & DDPF_RGB)
            r = h.masks[0], g = h.masks[1], b = h.masks[2];
        const u32 a = (h.pfFlags & (DDPF_ALPHAPIXELS | DDPF_ALPHA)) ? h.masks[3] : 0;
        desc.PixelFormat = getFormatFromMasks(r, g, b, a);
        if (desc.PixelFormat == EPF_UNKNOWN) {
            core::logf(ELL_ERROR, "loading %s: unknown pixel format (0x%08x, 0x%08x, 0x%08x, 0x%08x)", name, r, g, b,
                       a);
            return false;
        }
    }
    // Sizes the engine can hold; PVRTC needs power-of-two sides.
    const bool pvrtc = desc.PixelFormat >= EPF_COMPRESSED_RGB_PVRTC_2BPP &&
                       desc.PixelFormat <= EPF_COMPRESSED_RGBA_PVRTC_4BPP;
    if (h.width == 0 || h.height == 0 || h.width > detail::MaxImageSide || h.height > detail::MaxImageSide ||
        desc.Depth == 0 || desc.Depth > detail::MaxImageSide ||
        (pvrtc && (!isPowerOfTwo(h.width) || !isPowerOfTwo(h.height)))) {
        core::logf(ELL_ERROR, "loading %s: texture size %ux%ux%u not supported", name, h.width, h.height, desc.Depth);
        return false;
    }
    // The read position is still 128, so the bytes left are the pixel data. Example: 4096 x 4096
    // at 4 bytes a pixel is 64 MiB, about 85 MiB with mipmaps; that is over the unbacked limit, so
    // the file must hold the 64 MiB top level.
    return detail::textureAllocationBacked(file, static_cast<E_PIXEL_FORMAT>(desc.PixelFormat), h.width, h.height, desc.Depth,
                                           desc.Type == ETT_CUBE_MAP ? 6 : 1, desc.HasMipmaps, "DDS");
}

bool CImageLoaderDDS::loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc, const STextureDesc*, u32) const {
    // Nothing is kept from loadTextureHeader, so the header is read again; this also puts the read
    // position back at 128.
    SDDSHeader h;
    if (!file || !texture || !readHeader(file, h))
        return false;
    // The stored size describes the file's own format, so it is compared only when the texture has
    // that format too. The difference of the first two table entries serves as the byte size of
    // level 0; a 256 x 256 DXT1 file would state 64 * 64 * 8 = 32768.
    if ((h.flags & DDSD_LINEARSIZE) && texture->getPixelFormat() == desc.PixelFormat) {
        const u32* table = texture->getLevelTable();
        if (!table || h.pitch != table[1] - table[0]) {
            core::logf(ELL_ERROR, "loading %s: level 0 size mismatch", file->getFileName());
            return false;
        }
    }
    // 128 is the magic plus the 124-byte header; a smaller size would make the subtraction below
    // negative.
    if (file->getSize() < 128)
        return false;
    CDDSDataInfo info(&h, static_cast<u32>(file->getSize() - 128));
    return readTextureData(file, info, desc, texture);
}

// Takes a narrower set than the texture path: S3TC codes only, no volumes and no mask-described
// layouts. The blocks stay compressed in the resulting image.
boost::intrusive_ptr<CImage> CImageLoaderDDS::loadImage(io::IReadFile* file) const {
    SDDSHeader h;
    if (!file || !readHeader(file, h) || !(h.flags & DDSD_PIXELFORMAT) || !(h.flags & DDSD_CAPS))
        return nullptr;
    if (h.depth != 0 && (h.flags & DDSD_DEPTH)) {
        core::logText("UNSUPORTED DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    if (!(h.pfFlags & DDPF_FOURCC)) {
        core::logText("UNKNOWN DDS FORMAT TEXTURE", ELL_ERROR);
        return nullptr;
    }
    const E_PIXEL_FORMAT format = fourCCFormat(h.fourCC, true);
    if (format == EPF_UNKNOWN)
        return nullptr;
    core::logText(format == EPF_COMPRESSED_RGBA_S3TC_DXT1   ? "DDS : EPF_DXT1 format"
                  : format == EPF_COMPRESSED_RGBA_S3TC_DXT3 ? "DDS : EPF_DXT3 format"
                                                            : "DDS : EPF_DXT5 format",
                  ELL_INFORMATION);
    if (h.width == 0 || h.height == 0 || h.width > detail::MaxImageSide || h.height > detail::MaxImageSide)
        return nullptr;
    // The level count the chain size takes is one byte wide.
    u32 n = h.mipMapCount ? h.mipMapCount : 1;
    // The cast to u8 below would turn 256 levels into 0, so the count is capped first.
    if (n > 255)
        n = 255;
    // The block covers the whole chain, but the file only has to hold level 0 once that chain
    // exceeds the unbacked limit. Lower levels may therefore be missing from the file.
    const u32 size = computeMipChainSize(format, h.width, h.height, static_cast<u8>(n), false);
    if (!file->seek(128) ||
        !detail::imageAllocationBacked(file, size, computeMipChainSize(format, h.width, h.height, 1, false), "DDS"))
        return nullptr;
    // A short read leaves the rest zero.
    detail::SBlockGuard data(detail::allocateBlock(size));
    file->read(data.get(), size);
    // release() hands the block to the image, so the guard no longer frees it. n counts level 0,
    // while the image is given the number of levels after it.
    return new CImage(format, core::dimension2d<u32>(h.width, h.height), data.release(), size, n - 1, true, true);
}

IImageLoader* createImageLoaderDDS() { return new (memory::EMH_DEFAULT) CImageLoaderDDS(); }

} // namespace zorvex::video
