/*
 * Builds image files in memory: each writer appends the header fields in file order to a
 * ByteWriter, then the caller's pixel bytes, and returns the result. Sizes and offsets are
 * computed from the data unless the BMP or PVR struct overrides a field, which changes the number
 * written and not the layout, so a test can make a header that disagrees with its data. WriteTga
 * passes type 10 pixels through EncodeTgaRle, and WriteMippedRgbaDds fills a DdsFile and hands it
 * to WriteDds.
 */
#include "support/ImageFileWriters.h"

#include <cstring>

#include "support/TestSupport.h"

namespace testsupport {

std::vector<std::uint8_t> EncodeTgaRle(const std::vector<std::uint8_t>& pixels, unsigned bpp) {
    std::vector<std::uint8_t> out;
    // bpp is in bytes and must not be zero; bytes left over after the last whole pixel are not
    // encoded.
    const std::size_t count = pixels.size() / bpp;
    auto same = [&](std::size_t a, std::size_t b) {
        return std::memcmp(&pixels[a * bpp], &pixels[b * bpp], bpp) == 0;
    };
    std::size_t i = 0;
    while (i < count) {
        std::size_t run = 1;
        while (i + run < count && run < 128 && same(i, i + run))
            ++run;
        if (run >= 2) {
            // A run packet has the high bit set and the count less one in the low seven bits,
            // followed by one pixel. Five equal pixels give 0x84, and the longest run of 128 gives
            // 0xFF.
            out.push_back(static_cast<std::uint8_t>(0x80 | (run - 1)));
            out.insert(out.end(), pixels.begin() + i * bpp, pixels.begin() + (i + 1) * bpp);
            i += run;
            continue;
        }
        std::size_t raw = 1;
        // The raw packet ends before a pixel that equals its successor, so that pair can start a
        // run packet. For A B C C it takes A and B (header 0x01) and leaves C C.
        while (i + raw < count && raw < 128 && !(i + raw + 1 < count && same(i + raw, i + raw + 1)))
            ++raw;
        out.push_back(static_cast<std::uint8_t>(raw - 1));
        out.insert(out.end(), pixels.begin() + i * bpp, pixels.begin() + (i + raw) * bpp);
        i += raw;
    }
    return out;
}

std::vector<std::uint8_t> WriteTga(const TgaFile& t) {
    ByteWriter w;
    w.u8(static_cast<std::uint8_t>(t.imageId.size())).u8(t.colourMapType).u8(t.imageType);
    w.u16(0).u16(t.colourMapLength).u8(t.colourMapEntryBits);
    w.u16(0).u16(0).u16(t.width).u16(t.height).u8(t.depth).u8(t.descriptor);
    w.str(t.imageId);
    if (t.colourMapType)
        w.zeros(t.colourMapEntryBits / 8u * t.colourMapLength);
    if (t.imageType == 10)
        w.bytes(EncodeTgaRle(t.pixels, t.depth / 8).data(), EncodeTgaRle(t.pixels, t.depth / 8).size());
    else
        w.bytes(t.pixels.data(), t.pixels.size());
    if (t.footer)
        w.u32(0).u32(0).str("TRUEVISION-XFILE.", true);
    return w.data();
}

std::vector<std::uint8_t> WriteBmp(const BmpFile& b) {
    const std::uint32_t tableBytes = static_cast<std::uint32_t>(b.table.size() * 4);
    // 54 is the 14-byte file header plus the 40-byte info header. A table of 256 entries puts the
    // pixels at 54 + 1024 = 1078.
    const std::uint32_t offset = b.dataOffsetField >= 0 ? static_cast<std::uint32_t>(b.dataOffsetField) : 54 + tableBytes;
    const std::uint32_t imageSize = b.imageSizeField >= 0 ? static_cast<std::uint32_t>(b.imageSizeField)
                                                          : static_cast<std::uint32_t>(b.data.size());
    ByteWriter w;
    w.str("BM").u32(54 + tableBytes + static_cast<std::uint32_t>(b.data.size())).u32(0).u32(offset);
    w.u32(40).i32(b.width).i32(b.height).u16(1).u16(b.bitsPerPixel).u32(b.compression).u32(imageSize);
    w.u32(2835).u32(2835).u32(static_cast<std::uint32_t>(b.table.size())).u32(0);
    for (std::uint32_t v : b.table)
        w.u32(v);
    w.bytes(b.data.data(), b.data.size());
    return w.data();
}

std::vector<std::uint8_t> WriteDds(const DdsFile& d) {
    ByteWriter w;
    w.str("DDS ").u32(124).u32(d.headerFlags).u32(d.height).u32(d.width).u32(d.pitchOrLinearSize);
    w.u32(d.depth).u32(d.mipMapCount).zeros(44);
    w.u32(32).u32(d.pixelFormatFlags);
    std::string four = d.fourCC;
    // The code takes exactly four bytes, cut or zero-filled, so the fields after it keep their
    // offsets.
    four.resize(4, '\0');
    w.bytes(four.data(), 4).u32(d.rgbBitCount);
    for (std::uint32_t m : d.masks)
        w.u32(m);
    w.u32(d.caps1).u32(d.caps2).u32(0).u32(0).u32(0);
    w.bytes(d.data.data(), d.data.size());
    return w.data();
}

std::vector<std::uint8_t> WritePvr(const PvrFile& p) {
    ByteWriter w;
    if (p.btex)
        w.str("BTEXpvr", true);
    // A surface count of 0 is written as 0 but divides as 1.
    const std::uint32_t surfaces = p.surfaceCount ? p.surfaceCount : 1;
    const std::uint32_t dataSize = p.dataSizeField >= 0 ? static_cast<std::uint32_t>(p.dataSizeField)
                                                        : static_cast<std::uint32_t>(p.data.size() / surfaces);
    w.u32(p.headerSize).u32(p.height).u32(p.width).u32(p.mipMapCount).u32(p.flags).u32(dataSize);
    w.u32(p.bitsPerPixel).u32(0).u32(0).u32(0).u32(0);
    std::string magic = p.magic;
    magic.resize(4, '\0');
    w.bytes(magic.data(), 4).u32(p.surfaceCount);
    w.bytes(p.data.data(), p.data.size());
    return w.data();
}

std::vector<std::uint8_t> WriteMippedRgbaDds(std::uint32_t width, std::uint32_t height, std::uint8_t firstFill) {
    DdsFile dds;
    dds.width = width, dds.height = height, dds.fourCC = "";
    dds.headerFlags |= 0x20000; // mip count present
    dds.caps1 = 0x1000 | 0x8 | 0x400000;
    dds.pixelFormatFlags = 0x40 | 0x1;
    dds.rgbBitCount = 32;
    // Red is the lowest byte of the little-endian word, so a pixel's bytes lie as R, G, B, A.
    dds.masks[0] = 0xFF, dds.masks[1] = 0xFF00, dds.masks[2] = 0xFF0000, dds.masks[3] = 0xFF000000;
    std::uint32_t levels = 0;
    // Each side halves until it reaches 1 and stays there. An 8 x 2 picture gives 8 x 2, 4 x 1, 2
    // x 1 and 1 x 1: four levels, 92 bytes.
    for (std::uint32_t w = width, h = height;; w = w > 1 ? w / 2 : 1, h = h > 1 ? h / 2 : 1) {
        dds.data.insert(dds.data.end(), std::size_t(w) * h * 4, static_cast<std::uint8_t>(firstFill + levels));
        ++levels;
        if (w == 1 && h == 1) break;
    }
    dds.mipMapCount = levels;
    return WriteDds(dds);
}

} // namespace testsupport
