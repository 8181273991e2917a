// Truevision TGA: true-colour images, raw or run-length encoded; written
// uncompressed with the TGA 2.0 footer.
#include <cstring>

#include "ImageInternal.h"
#include "ImageLoaders.h"
#include "zorvex/core/SProcessBufferAllocator.h"

namespace zorvex::video {

using namespace pixel_format;

namespace {
const char FooterSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

// The write position of the decoder in the image's own pixels. Rows are put
// where they end up, so files stored bottom row first need no second pass to
// turn them over; the pixels keep the file's byte layout until the final
// in-place conversion.
class SRowWriter {
public:
    SRowWriter(u8* data, u32 pitch, u32 rowBytes, u32 height, bool bottomUp)
        : m_data(data), m_pitch(pitch), m_rowBytes(rowBytes), m_height(height), m_bottomUp(bottomUp),
          m_contiguous(!bottomUp && pitch == rowBytes) {}

    // An image without pixels is full from the start.
    bool done() const { return m_row >= m_height || m_rowBytes == 0; }
    u8* at() const {
        const u32 row = m_bottomUp ? m_height - 1 - m_row : m_row;
        return m_data + static_cast<std::size_t>(row) * m_pitch + m_column;
    }
    // Bytes that can be written at `at()` in one piece.
    u32 span() const {
        return m_contiguous ? (m_height - m_row) * m_rowBytes - m_column : m_rowBytes - m_column;
    }
    void advance(u32 bytes) {
        m_column += bytes;
        m_row += m_column / m_rowBytes;
        m_column %= m_rowBytes;
    }

    // Reads up to `bytes` bytes of the file into the image; false when the
    // file ended first.
    bool read(io::IReadFile* file, u32 bytes) {
        while (bytes > 0 && !done()) {
            const u32 piece = bytes < span() ? bytes : span();
            const s32 got = file->read(at(), piece);
            advance(got > 0 ? static_cast<u32>(got) : 0u);
            if (got != static_cast<s32>(piece))
                return false;
            bytes -= piece;
        }
        return true;
    }

    // Repeats one pixel `count` times, stopped at the end of the image.
    template <u32 Bytes>
    void fill(const u8* pixel, u32 count) {
        while (count > 0 && !done()) {
            const u32 room = span() / Bytes;
            const u32 n = count < room ? count : room;
            u8* out = at();
            for (u32 i = 0; i < n; ++i, out += Bytes)
                std::memcpy(out, pixel, Bytes);
            advance(n * Bytes);
            count -= n;
        }
    }

private:
    u8* m_data;
    u32 m_pitch, m_rowBytes, m_height;
    bool m_bottomUp, m_contiguous;
    u32 m_row = 0, m_column = 0;
};

// Run-length packets until the image is full or the data ends.
template <u32 Bytes>
void decodePackets(io::IReadFile* file, SRowWriter& out) {
    u8 pixel[Bytes];
    while (!out.done()) {
        u8 packet;
        if (!detail::readExact(file, &packet, 1))
            return;
        if (packet < 0x80) {
            // Raw packet: h + 1 pixels.
            if (!out.read(file, (packet + 1u) * Bytes))
                return;
        } else {
            if (!detail::readExact(file, pixel, Bytes))
                return;
            out.fill<Bytes>(pixel, packet - 127u);
        }
    }
}
} // namespace

bool CImageLoaderTGA::isLoadableExtension(const char* fileName) const {
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageLoaderTGA::isLoadableFile(io::IReadFile* file) const {
    if (!file || file->getSize() <= 25)
        return false;
    u8 footer[26];
    if (!file->seek(file->getSize() - 26) || !detail::readExact(file, footer, 26))
        return false;
    return std::memcmp(footer + 8, FooterSignature, 18) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderTGA::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    // A header cut short reads as zero from where it ends.
    u8 h[18] = {};
    file->read(h, 18);
    const u32 idLength = h[0], colourMapType = h[1], imageType = h[2];
    const u32 mapLength = detail::readLE16(h + 5), mapEntryBits = h[7];
    const u32 width = detail::readLE16(h + 12), height = detail::readLE16(h + 14);
    const u32 depth = h[16], descriptor = h[17];
    if (idLength)
        file->seek(static_cast<s32>(idLength), true);
    if (colourMapType != 0) {
        // The map is not used: reading it only moves the file past it.
        const u32 mapBytes = mapEntryBits / 8 * mapLength;
        detail::SBlockGuard map(detail::allocateBlock(mapBytes));
        file->read(map.get(), mapBytes);
    }
    E_PIXEL_FORMAT fileLayout, imageFormat;
    switch (depth) {
    case 24: fileLayout = EPF_B8G8R8, imageFormat = EPF_R8G8B8; break;
    case 32: fileLayout = imageFormat = EPF_B8G8R8A8; break;
    case 16: fileLayout = imageFormat = EPF_A1R5G5B5; break;
    default:
        core::logTextWithHint("Unsupported TGA format", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    if (imageType != 2 && imageType != 10) {
        core::logTextWithHint("Unsupported TGA file type", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    const u32 bpp = depth / 8;
    const u32 size = width * height * bpp;
    // Raw data holds every pixel; a run-length packet at most 128 of them.
    const u64 pixels = u64(width) * height;
    const u64 fewest = imageType == 2 ? u64(size) : (pixels + 127) / 128 * (1 + bpp);
    if (!detail::imageAllocationBacked(file, size, fewest, "TGA"))
        return nullptr;
    boost::intrusive_ptr<CImage> image(new CImage(imageFormat, core::dimension2d<u32>(width, height)));
    if (!image->getData())
        return nullptr;
    // Short data leaves the rest of the image zero.
    SRowWriter out(image->getData(), image->getPitch(), width * bpp, height, (descriptor & 0x20) == 0);
    if (imageType == 2)
        out.read(file, size);
    else if (bpp == 2)
        decodePackets<2>(file, out);
    else if (bpp == 3)
        decodePackets<3>(file, out);
    else
        decodePackets<4>(file, out);
    if (!convert(fileLayout, image->getData(), 0, imageFormat, image->getData(), 0, width, height, false))
        return nullptr;
    return image;
}

bool CImageWriterTGA::isWritableExtension(const char* fileName) const {
    return fileName && (std::strstr(fileName, ".tga") || std::strstr(fileName, ".TGA"));
}

bool CImageWriterTGA::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32) const {
    if (!file || !image)
        return false;
    const u32 bits = image->getBitsPerPixel();
    u8 depth, descriptor;
    E_PIXEL_FORMAT layout;
    if (bits == 16)
        depth = 16, descriptor = 0x21, layout = EPF_A1R5G5B5;
    else if (bits == 24)
        depth = 24, descriptor = 0x20, layout = EPF_B8G8R8;
    else
        depth = 32, descriptor = 0x20, layout = EPF_B8G8R8A8;
    const u32 width = image->getWidth(), height = image->getHeight();
    if (width > 0xFFFF || height > 0xFFFF)
        return false;
    u8 header[18] = {};
    header[2] = 2;
    header[12] = static_cast<u8>(width);
    header[13] = static_cast<u8>(width >> 8);
    header[14] = static_cast<u8>(height);
    header[15] = static_cast<u8>(height >> 8);
    header[16] = depth;
    header[17] = descriptor;
    if (!detail::writeExact(file, header, 18))
        return false;
    if (!image->getData())
        return false;
    const u32 rowBytes = computePitch(layout, width);
    bool ok = true;
    {
        detail::SProcessBufferFallbackScope scope;
        u8* row = static_cast<u8*>(core::allocProcessBuffer(rowBytes ? rowBytes : 1));
        if (!row)
            return false;
        for (u32 y = 0; y < height && ok; ++y) {
            // A format the conversion refuses ends the file early: failure.
            ok = convert(image->getPixelFormat(), image->getData() + static_cast<std::size_t>(y) * image->getPitch(),
                         image->getPitch(), layout, row, rowBytes, width, 1, false) &&
                 detail::writeExact(file, row, rowBytes);
        }
        core::freeProcessBuffer(row);
    }
    u8 footer[26] = {};
    std::memcpy(footer + 8, FooterSignature, 18);
    const bool footerWritten = detail::writeExact(file, footer, 26);
    return ok && footerWritten;
}

IImageLoader* createImageLoaderTGA() { return new (memory::EMH_DEFAULT) CImageLoaderTGA(); }
IImageWriter* createImageWriterTGA() { return new (memory::EMH_DEFAULT) CImageWriterTGA(); }

} // namespace zorvex::video
