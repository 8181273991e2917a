// PowerVR textures with the legacy 52-byte header, and the engine's .btex
// files (the same container behind the eight bytes "BTEXpvr\0").
#include <cstring>

#include "ImageInternal.h"
#include "ImageLoaders.h"
#include "zorvex/video/EVideoEnums.h"

namespace zorvex::video {

using namespace pixel_format;
using detail::log2OrMax;

namespace {

// Reads textures and images from PVR containers, with or without the eight-byte prefix. Every load
// path goes through readPVRHeader, which rewinds the file, validates the 52-byte header and leaves
// the position on the first data byte. Textures load in two steps: loadTextureHeader fills a
// description and checks sizes, then loadTextureData parses the header again and passes the data
// range to readTextureData. loadImage instead copies one surface into a CImage and accepts fewer
// pixel types. The loader methods share no state between calls.
const u8 BtexPrefix[8] = {'B', 'T', 'E', 'X', 'p', 'v', 'r', 0};

// Bits above the low byte of the flags field; the low byte itself is the pixel type that
// textureFormat and imageFormat decode.
enum : u32 {
    PVR_MIPMAPS = 0x100,
    PVR_TWIDDLED = 0x200,
    PVR_CUBE_MAP = 0x1000,
    PVR_VOLUME = 0x4000,
    PVR_ALPHA = 0x8000,
};

// Thirteen 32-bit units, 52 bytes in the file. parseHeader fills it field by field, so neither
// struct padding nor the host's byte order affects the result.
struct SPVRHeader {
    u32 headerSize, height, width, mipMapCount, flags, dataSize, bitsPerPixel;
    // Parsed but not consulted: formats are chosen from the type byte and the alpha flag.
    u32 masks[4];
    u8 magic[4];
    u32 surfaceCount;
};

void parseHeader(const u8* b, SPVRHeader& h) {
    h.headerSize = detail::readLE32(b);
    h.height = detail::readLE32(b + 4);
    h.width = detail::readLE32(b + 8);
    h.mipMapCount = detail::readLE32(b + 12);
    h.flags = detail::readLE32(b + 16);
    h.dataSize = detail::readLE32(b + 20);
    h.bitsPerPixel = detail::readLE32(b + 24);
    for (int i = 0; i < 4; ++i)
        h.masks[i] = detail::readLE32(b + 28 + 4 * i);
    std::memcpy(h.magic, b + 44, 4);
    h.surfaceCount = detail::readLE32(b + 48);
}

// Returns true only for a header the loaders can rely on, with the file positioned directly behind
// it: at byte 52, or at byte 60 when the prefix is present.
bool readPVRHeader(io::IReadFile* file, SPVRHeader& header, bool& isBTEX) {
    isBTEX = false;
    u8 bytes[52];
    if (!file->seek(0) || !detail::readExact(file, bytes, 8))
        return false;
    // With the prefix, the real header starts after these eight bytes and is read in full over
    // them. Without it, the eight bytes already are the start of the header, so 44 more complete
    // it.
    if (std::memcmp(bytes, BtexPrefix, 8) == 0) {
        if (!detail::readExact(file, bytes, 52))
            return false;
        isBTEX = true;
    } else if (!detail::readExact(file, bytes + 8, 44)) {
        return false;
    }
    parseHeader(bytes, header);
    if (std::memcmp(header.magic, "PVR!", 4) != 0 || header.headerSize != 52)
        return false;
    // A texture that claims mipmaps must have some, and a cube map must have exactly six surfaces;
    // later code uses the face count of 6 without looking again.
    if ((header.flags & PVR_MIPMAPS) && header.mipMapCount == 0)
        return false;
    if ((header.flags & PVR_CUBE_MAP) && header.surfaceCount != 6)
        return false;
    if (!(header.flags & PVR_MIPMAPS))
        return true;
    // The expected number of levels follows from the largest side. For 256x64 the logarithm of 256
    // decides, and a volume texture also lets its depth compete. Any other count, shorter or
    // longer, is rejected.
    u32 expected = log2OrMax(header.width);
    const u32 h = log2OrMax(header.height);
    if (h > expected)
        expected = h;
    if (header.flags & PVR_VOLUME) {
        const u32 d = log2OrMax(header.surfaceCount);
        if (d > expected)
            expected = d;
    }
    if (header.mipMapCount == expected)
        return true;
    core::logf(ELL_ERROR, "loading %s: incomplete mipmap chain not supported", file->getFileName());
    return false;
}

// Several type numbers lead to the same format, such as 2 and 19 for R5G6B5. The alpha flag
// matters only for the PVRTC types and for type 32, where the number alone does not tell RGB from
// RGBA.
E_PIXEL_FORMAT textureFormat(u32 type, bool alpha) {
    switch (type) {
    case 0: return EPF_A4R4G4B4;
    case 1: return EPF_A1R5G5B5;
    case 2: case 19: return EPF_R5G6B5;
    case 4: case 21: return EPF_R8G8B8;
    case 5: case 26: return EPF_B8G8R8A8;
    case 7: case 22: return EPF_L8;
    case 8: case 23: return EPF_L8A8;
    case 12: case 24: return alpha ? EPF_COMPRESSED_RGBA_PVRTC_2BPP : EPF_COMPRESSED_RGB_PVRTC_2BPP;
    case 13: case 25: return alpha ? EPF_COMPRESSED_RGBA_PVRTC_4BPP : EPF_COMPRESSED_RGB_PVRTC_4BPP;
    case 16: return EPF_R4G4B4A4;
    case 17: return EPF_R5G5B5A1;
    case 18: return EPF_R8G8B8A8;
    case 32: return alpha ? EPF_COMPRESSED_RGBA_S3TC_DXT1 : EPF_COMPRESSED_RGB_S3TC_DXT1;
    case 33: case 34: return EPF_COMPRESSED_RGBA_S3TC_DXT3;
    case 35: case 36: return EPF_COMPRESSED_RGBA_S3TC_DXT5;
    case 42: return EPF_A2B10G10R10;
    case 57: return EPF_A8;
    case 59: return EPF_L16;
    case 80: return EPF_RGBA32F;
    case 83: return EPF_RGB32F;
    case 86: return EPF_RGBA16F;
    default: return EPF_UNKNOWN;
    }
}

// A subset of textureFormat for plain images. Type 19 is accepted while type 2, the same layout
// for textures, is not; a type added to textureFormat stays unsupported here until it is listed
// too.
E_PIXEL_FORMAT imageFormat(u32 type, bool alpha) {
    switch (type) {
    case 1: case 16: case 17: case 18: case 19: case 21: case 22: case 23: case 24: case 25:
        return textureFormat(type, alpha);
    default:
        return EPF_UNKNOWN;
    }
}

// Depends on the enum order: the PVRTC formats must stay contiguous, with RGB 2BPP first and RGBA
// 4BPP last.
bool isPvrtc(E_PIXEL_FORMAT f) {
    return f >= EPF_COMPRESSED_RGB_PVRTC_2BPP && f <= EPF_COMPRESSED_RGBA_PVRTC_4BPP;
}

// Sizes the engine can hold; PVRTC needs power-of-two sides.
bool acceptableSize(const SPVRHeader& h, E_PIXEL_FORMAT format) {
    // MaxImageSide itself is still allowed. Depth is checked only for volume textures, since
    // surfaceCount has another meaning elsewhere.
    if (h.width == 0 || h.height == 0 || h.width > detail::MaxImageSide || h.height > detail::MaxImageSide)
        return false;
    if ((h.flags & PVR_VOLUME) && (h.surfaceCount == 0 || h.surfaceCount > detail::MaxImageSide))
        return false;
    return !isPvrtc(format) || (isPowerOfTwo(h.width) && isPowerOfTwo(h.height));
}

// Describes to readTextureData which part of the file to use: how many data bytes there are and
// how far behind the header the first wanted level begins.
class CPVRDataInfo : public ITextureDataInfo {
public:
    CPVRDataInfo(u32 dataSize, u32 faceStart) : m_dataSize(dataSize), m_faceStart(faceStart) {}
    u32 getFileDataSize() const override { return m_dataSize; }
    u32 getFilePitch(u8) const override { return 0; }
    u32 getFaceStartOffset() const override { return m_faceStart; }
    bool isLittleEndian() const override { return true; }
    bool needsFlip() const override { return false; }

private:
    u32 m_dataSize, m_faceStart;
};

} // namespace

bool CImageLoaderPVR::isLoadableExtension(const char* fileName) const {
    return fileName && (std::strstr(fileName, ".pvr") || std::strstr(fileName, ".btex"));
}

// Probes from the current position and restores it afterwards. A plain file must supply a whole
// header, a prefixed one just its eight bytes. A failed or short read gives a count that fails
// both tests, so unread buffer bytes are never judged.
bool CImageLoaderPVR::isLoadableFile(io::IReadFile* file) const {
    if (!file)
        return false;
    const s32 position = file->getPos();
    u8 bytes[52];
    const s32 got = file->read(bytes, 52);
    file->seek(position);
    if (got == 52 && detail::readLE32(bytes) == 52 && std::memcmp(bytes + 44, "PVR!", 4) == 0)
        return true;
    return got >= 8 && std::memcmp(bytes, BtexPrefix, 8) == 0;
}

// Fills desc step by step while checking, so its contents count only when the result is true.
bool CImageLoaderPVR::loadTextureHeader(io::IReadFile* file, STextureDesc& desc) const {
    if (!file)
        return false;
    SPVRHeader header;
    bool isBTEX;
    if (!readPVRHeader(file, header, isBTEX))
        return false;
    // The cube flag wins over the volume flag when both are set.
    desc.Type = (header.flags & PVR_CUBE_MAP) ? ETT_CUBE_MAP : (header.flags & PVR_VOLUME) ? ETT_3D : ETT_2D;
    desc.Layout = ETL_LINEAR;
    desc.Size = core::dimension2d<u32>(header.width, header.height);
    desc.Depth = desc.Type == ETT_3D ? header.surfaceCount : 1;
    desc.HasMipmaps = (header.flags & PVR_MIPMAPS) != 0;
    const u64 prefix = isBTEX ? 8 : 0;
    const u64 faces = desc.Type == ETT_CUBE_MAP ? 6 : 1;
    // dataSize counts one face, and the file must match to the byte: a plain cube map with
    // dataSize 1000 must be 52 + 6 * 1000 = 6052 bytes long, a prefixed one 6060. The 64-bit
    // arithmetic keeps six large faces from wrapping.
    if (static_cast<u64>(file->getSize()) != prefix + 52 + faces * header.dataSize) {
        core::logf(ELL_ERROR, "loading %s: file size mismatches header info", file->getFileName());
        return false;
    }
    const u32 type = header.flags & 0xFF;
    const E_PIXEL_FORMAT format = textureFormat(type, (header.flags & PVR_ALPHA) != 0);
    if (format == EPF_UNKNOWN) {
        core::logf(ELL_ERROR, "loading %s: pixel format %0x02u not supported", file->getFileName(), type);
        return false;
    }
    desc.PixelFormat = format;
    // The twiddled flag is refused only for uncompressed pixels, whose order it changes;
    // compressed formats pass with it set.
    if ((header.flags & PVR_TWIDDLED) && !isCompressed(format)) {
        core::logf(ELL_ERROR, "loading %s: twiddled format not supported", file->getFileName());
        return false;
    }
    if (!acceptableSize(header, format)) {
        core::logf(ELL_ERROR, "loading %s: texture size %ux%u not supported", file->getFileName(), header.width,
                   header.height);
        return false;
    }
    return detail::textureAllocationBacked(file, format, header.width, header.height, desc.Depth,
                                           static_cast<u32>(faces), desc.HasMipmaps, "PVR");
}

bool CImageLoaderPVR::loadTextureData(io::IReadFile* file, const boost::intrusive_ptr<ITexture>& texture,
                                      const STextureDesc& desc, const STextureDesc* fileDesc,
                                      u32 keptMipCount) const {
    if (!file || !texture)
        return false;
    SPVRHeader header;
    bool isBTEX;
    if (!readPVRHeader(file, header, isBTEX))
        return false;
    u64 skip = 0;
    const u32 m = header.mipMapCount;
    // A reduced texture skips the file's largest levels (none when it keeps
    // at least as many levels as the file has).
    if (fileDesc && m != 0 && keptMipCount < m) {
        u64 w = header.width, h = header.height;
        // Adds up the levels to leave out, halving each side but never below 1. A 256x256 file at
        // 32 bits with m = 8 and keptMipCount = 6 skips two levels: 262144 + 65536 = 327680 bytes.
        for (u32 i = 0; i < m - keptMipCount; ++i) {
            skip += w * h * header.bitsPerPixel / 8;
            w = w / 2 > 1 ? w / 2 : 1;
            h = h / 2 > 1 ? h / 2 : 1;
        }
    }
    const u64 prefix = isBTEX ? 8 : 0;
    const u64 fileSize = static_cast<u64>(file->getSize());
    // Skipped levels the file cannot hold would wrap the data size round.
    if (fileSize < prefix + 52 + skip)
        return false;
    // The size is what remains after prefix, header and skipped levels. The start offset leaves
    // out prefix and header because readPVRHeader has already moved the file past them.
    CPVRDataInfo info(static_cast<u32>(fileSize - prefix - 52 - skip), static_cast<u32>(skip));
    return readTextureData(file, info, desc, texture);
}

boost::intrusive_ptr<CImage> CImageLoaderPVR::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    SPVRHeader header;
    bool isBTEX;
    if (!readPVRHeader(file, header, isBTEX))
        return nullptr;
    // Bytes behind the header. Checking dataSize against this before allocating keeps a damaged
    // header from requesting more memory than the file could fill.
    const u64 remaining = static_cast<u64>(file->getSize()) - static_cast<u64>(file->getPos());
    const E_PIXEL_FORMAT format = imageFormat(header.flags & 0xFF, (header.flags & PVR_ALPHA) != 0);
    // The data must at least hold the top level.
    if (header.dataSize > remaining ||
        (format != EPF_UNKNOWN && header.dataSize < computeImageSize64(format, header.width, header.height))) {
        core::logTextWithHint("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    // Tested after the corruption check, where an unknown format skips the size comparison because
    // no size can be computed for it. It is then reported as unsupported, not as corrupt.
    if (format == EPF_UNKNOWN || !acceptableSize(header, format)) {
        core::logTextWithHint("PVR loader", "unsupported format", ELL_ERROR);
        return nullptr;
    }
    // The guard owns the block until release() hands it to the new image, so a failed read leaves
    // nothing behind. Just dataSize bytes are read, which for a cube map is the first face.
    detail::SBlockGuard data(detail::allocateBlock(header.dataSize));
    if (!detail::readExact(file, data.get(), header.dataSize)) {
        core::logTextWithHint("corrupt PVR file", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    return new CImage(format, core::dimension2d<u32>(header.width, header.height), data.release(), header.dataSize,
                      header.mipMapCount, true, true);
}

IImageLoader* createImageLoaderPVR() { return new (memory::EMH_DEFAULT) CImageLoaderPVR(); }

} // namespace zorvex::video
