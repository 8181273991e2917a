// Windows bitmaps: paletted (1, 4, 8 bits, 4 and 8 also run-length
// encoded), 16 and 32 bits with or without bit fields, and 24 bits.
#include <cstring>
#include <vector>

#include "ImageInternal.h"
#include "ImageLoaders.h"
#include "zorvex/core/SProcessBufferAllocator.h"

namespace zorvex::video {

using namespace pixel_format;

bool CImageLoaderBMP::isLoadableExtension(const char* fileName) const {
    return fileName && (std::strstr(fileName, ".bmp") || std::strstr(fileName, ".BMP"));
}

bool CImageLoaderBMP::isLoadableFile(io::IReadFile* file) const {
    u8 magic[2];
    return file && detail::readExact(file, magic, 2) && magic[0] == 'B' && magic[1] == 'M';
}

namespace {

// Run-length decoding into `out` (pitch x height bytes). The output runs on
// from the end of one row into the next, as the rows lie in the block;
// every write is kept inside the block.
void decodeRLE8(const u8* in, u32 inSize, u8* out, u32 pitch, u32 height) {
    const u64 outSize = static_cast<u64>(pitch) * height;
    u64 row = 0, col = 0;
    u32 i = 0;
    auto put = [&](u8 v) {
        const u64 at = row * pitch + col;
        if (at < outSize)
            out[at] = v;
        ++col;
    };
    while (i + 1 < inSize && row * pitch + col < outSize) {
        const u8 count = in[i], value = in[i + 1];
        i += 2;
        if (count) {
            for (u32 n = 0; n < count; ++n)
                put(value);
            continue;
        }
        if (value == 0) {
            ++row;
            col = 0;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 1 >= inSize)
                break;
            col += in[i];
            row += in[i + 1];
            i += 2;
        } else {
            for (u32 n = 0; n < value && i < inSize; ++n)
                put(in[i++]);
            if (value & 1)
                ++i;
        }
    }
}

void decodeRLE4(const u8* in, u32 inSize, u8* out, u32 pitch, u32 height) {
    const u64 outSize = static_cast<u64>(pitch) * height;
    u64 row = 0, col = 0;
    bool low = false;
    u32 i = 0;
    auto put = [&](u8 nibble) {
        const u64 at = row * pitch + col;
        if (at < outSize) {
            if (low)
                out[at] = static_cast<u8>((out[at] & 0xF0) | (nibble & 0x0F));
            else
                out[at] = static_cast<u8>((out[at] & 0x0F) | (nibble << 4));
        }
        if (low)
            ++col;
        low = !low;
    };
    while (i + 1 < inSize && row * pitch + col < outSize) {
        const u8 count = in[i], value = in[i + 1];
        i += 2;
        if (count) {
            for (u32 n = 0; n < count; ++n)
                put(low ? (value & 0x0F) : (value >> 4));
            continue;
        }
        if (value == 0) {
            ++row;
            col = 0;
            low = false;
        } else if (value == 1) {
            break;
        } else if (value == 2) {
            if (i + 1 >= inSize)
                break;
            const u32 dx = in[i], dy = in[i + 1];
            i += 2;
            row += dy;
            const u64 nibbles = col * 2 + (low ? 1 : 0) + dx;
            col = nibbles / 2;
            low = (nibbles & 1) != 0;
        } else {
            const u32 bytes = (value + 1u) / 2;
            for (u32 n = 0; n < value && i + n / 2 < inSize; ++n) {
                const u8 b = in[i + n / 2];
                put((n & 1) ? (b & 0x0F) : (b >> 4));
            }
            i += (bytes + 1) & ~1u;
        }
    }
}

// A block from the process-buffer heap, freed when it goes out of scope.
class SProcessBlock {
public:
    explicit SProcessBlock(std::size_t size) : m_block(core::allocProcessBuffer(size ? size : 1)) {
        if (m_block)
            std::memset(m_block, 0, size ? size : 1);
    }
    ~SProcessBlock() { core::freeProcessBuffer(m_block); }
    SProcessBlock(const SProcessBlock&) = delete;
    SProcessBlock& operator=(const SProcessBlock&) = delete;
    u32* words() const { return static_cast<u32*>(m_block); }

private:
    void* m_block;
};

// ORs `bits` into every pixel of `height` rows of `width` pixels.
void orPixels(u8* data, u32 pitch, u32 width, u32 height, u32 bytesPerPixel, u32 bits) {
    for (u32 y = 0; y < height; ++y) {
        u8* p = data + static_cast<std::size_t>(y) * pitch;
        for (u32 x = 0; x < width; ++x, p += bytesPerPixel) {
            u32 v = 0;
            std::memcpy(&v, p, bytesPerPixel);
            v |= bits;
            std::memcpy(p, &v, bytesPerPixel);
        }
    }
}

} // namespace

boost::intrusive_ptr<CImage> CImageLoaderBMP::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    u8 h[54];
    if (!detail::readExact(file, h, 54) || h[0] != 'B' || h[1] != 'M')
        return nullptr;
    const u32 dataOffset = detail::readLE32(h + 10);
    const s32 widthField = static_cast<s32>(detail::readLE32(h + 18));
    const s32 heightField = static_cast<s32>(detail::readLE32(h + 22));
    const u32 bpp = detail::readLE16(h + 28);
    const u32 compression = detail::readLE32(h + 30);
    u32 imageSize = detail::readLE32(h + 34);
    if (compression > 3) {
        core::logText("Compression mode not supported.", ELL_ERROR);
        return nullptr;
    }
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
        return nullptr;
    // Rows are stored bottom-up; a negative height stores them top-down.
    const bool flip = heightField > 0;
    const u64 width64 = static_cast<u32>(widthField);
    const u64 height64 = heightField > 0 ? static_cast<u64>(heightField) : static_cast<u64>(-static_cast<s64>(heightField));
    const s32 fileSize = file->getSize();
    // Sides past the largest image would overflow the pixel block's size; a
    // data offset inside the header or past the file's end would make the
    // colour table's size wrap round or exceed the file.
    if (width64 > detail::MaxImageSide || height64 > detail::MaxImageSide || dataOffset < 54 ||
        dataOffset > static_cast<u32>(fileSize)) {
        core::logTextWithHint("BMP file refused: bad header", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    const u32 width = static_cast<u32>(width64), height = static_cast<u32>(height64);
    const u32 pitch = ((bpp * width + 7) / 8 + 3) & ~3u;
    const u32 pixelBytes = pitch * height; // at most 16384 * 65536 * 2 bytes: fits

    // Colour table: the words between the header and the data, in a
    // process-buffer block; at most 256 of them are ever used. Masks the
    // table lacks read as zero.
    detail::SProcessBufferFallbackScope fallback;
    u32 count = (dataOffset - 54) / 4;
    if (count > 256)
        count = 256;
    SProcessBlock tableBlock(static_cast<std::size_t>(count < 4 ? 4 : count) * 4);
    u32* table = tableBlock.words();
    if (!table)
        return nullptr;
    file->read(table, count * 4);

    imageSize = (imageSize + 3) & ~3u;
    if (imageSize == 0)
        imageSize = static_cast<u32>(fileSize) - dataOffset;
    if (!file->seek(static_cast<s32>(dataOffset)))
        return nullptr;
    // A large image must be backed by the file: uncompressed data holds every
    // pixel, a run-length code at most 255 of them in two bytes.
    const u64 pixelCount = width64 * height64;
    const u64 fewest = (compression == 1 || compression == 2) ? (pixelCount + 254) / 255 * 2
                                                              : (pixelCount * bpp + 7) / 8;
    if (!detail::imageAllocationBacked(file, pixelBytes, fewest, "BMP"))
        return nullptr;
    // The packed data is read into a block of its own size only up to what
    // the file holds: the size field alone must not allocate gigabytes.
    const u32 available = static_cast<u32>(fileSize) - dataOffset;
    if (imageSize > available)
        imageSize = available;

    // Short data leaves the rest zero.
    detail::SBlockGuard pixels(detail::allocateBlock((static_cast<std::size_t>(pixelBytes) + 3) & ~static_cast<std::size_t>(3)));
    if (compression == 1 || compression == 2) {
        detail::SBlockGuard packed(detail::allocateBlock(imageSize));
        const s32 got = file->read(packed.get(), imageSize);
        const u32 n = got > 0 ? static_cast<u32>(got) : 0;
        if (compression == 1)
            decodeRLE8(packed.get(), n, pixels.get(), pitch, height);
        else
            decodeRLE4(packed.get(), n, pixels.get(), pitch, height);
    } else {
        // Pixel data beyond pitch x height is not used.
        file->read(pixels.get(), imageSize < pixelBytes ? imageSize : pixelBytes);
    }
    u8* data = pixels.get();
    const core::dimension2d<u32> size(width, height);
    boost::intrusive_ptr<CImage> image;

    if (bpp <= 8) {
        // The palette always has 2^bpp entries, so every index finds one.
        const u32 entries = 1u << bpp;
        std::vector<u16> palette(entries, 0);
        if (bpp == 1) {
            palette[0] = 0x0001;
            palette[1] = 0xFFFF;
        } else {
            std::vector<u32> bgra(entries, 0);
            for (u32 i = 0; i < count && i < entries; ++i)
                bgra[i] = table[i] | 0xFF000000u;
            convert(EPF_B8G8R8A8, reinterpret_cast<const u8*>(bgra.data()), 0, EPF_R5G5B5A1,
                    reinterpret_cast<u8*>(palette.data()), 0, entries, 1, false);
        }
        image = new CImage(EPF_R5G5B5A1, size);
        if (!unpackPalettized(data, pitch, static_cast<u8>(bpp), EPF_R5G5B5A1,
                              reinterpret_cast<const u8*>(palette.data()), image->getData(), image->getPitch(), width,
                              height, flip))
            return nullptr;
        return image;
    }

    E_PIXEL_FORMAT fileFormat, imageFormat;
    if (bpp == 16 && compression != 3) {
        orPixels(data, pitch, width, height, 2, 0x8000);
        fileFormat = EPF_A1R5G5B5;
        imageFormat = EPF_R5G5B5A1;
    } else if (bpp == 16 || (bpp == 32 && compression == 3)) {
        const u32 all = bpp == 16 ? 0xFFFFu : 0xFFFFFFFFu;
        const u32 freeBits = all & ~(table[0] | table[1] | table[2]);
        fileFormat = getFormatFromMasks(table[0], table[1], table[2], freeBits);
        // Masks of a format wider than the file's pixels would read past them.
        if (fileFormat == EPF_UNKNOWN || getDesc(fileFormat).BytesPerBlock != bpp / 8) {
            core::logText("BMP format not supported", ELL_ERROR);
            return nullptr;
        }
        imageFormat = fileFormat;
        if (bpp == 16) {
            if (fileFormat == EPF_A1R5G5B5)
                imageFormat = EPF_R5G5B5A1;
            else if (fileFormat == EPF_A4R4G4B4)
                imageFormat = EPF_R4G4B4A4;
            const bool explicitAlpha = count >= 4 && table[3] == freeBits;
            if (!explicitAlpha && freeBits)
                orPixels(data, pitch, width, height, 2, freeBits);
        } else if (count >= 4 && table[3] != freeBits && freeBits) {
            orPixels(data, pitch, width, height, 4, freeBits);
        }
    } else if (bpp == 24) {
        fileFormat = EPF_B8G8R8;
        imageFormat = EPF_R8G8B8;
    } else {
        fileFormat = imageFormat = EPF_B8G8R8A8;
    }
    image = new CImage(imageFormat, size);
    if (!image->getData() ||
        !convert(fileFormat, data, pitch, imageFormat, image->getData(), image->getPitch(), width, height, flip))
        return nullptr;
    return image;
}

IImageLoader* createImageLoaderBMP() { return new (memory::EMH_DEFAULT) CImageLoaderBMP(); }

} // namespace zorvex::video
