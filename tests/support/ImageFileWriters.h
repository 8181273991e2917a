#pragma once
// Byte-level writers of the image file formats the engine reads (TGA, BMP,
// DDS, PVR and BTEX). They know nothing about the engine: callers give
// pixel bytes already in the file's layout.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct TgaFile {
    std::uint16_t width = 1, height = 1;
    std::uint8_t depth = 32;        // 16, 24 or 32
    std::uint8_t imageType = 2;     // 2 raw, 10 run-length (encoded here)
    std::uint8_t descriptor = 0x20; // 0x20: rows top to bottom
    std::string imageId;            // written after the header
    std::uint8_t colourMapType = 0;
    std::uint16_t colourMapLength = 0;
    std::uint8_t colourMapEntryBits = 0; // the map: bits / 8 zero bytes per entry
    bool footer = true;                  // TGA 2.0 footer
    std::vector<std::uint8_t> pixels;    // file layout (B, G, R[, A]), rows in file order
};
std::vector<std::uint8_t> WriteTga(const TgaFile& tga);
// Run-length packets of `pixels` (pixel size `bytesPerPixel`).
std::vector<std::uint8_t> EncodeTgaRle(const std::vector<std::uint8_t>& pixels, unsigned bytesPerPixel);

struct BmpFile {
    std::int32_t width = 1, height = 1; // rows bottom-up when height > 0
    std::uint16_t bitsPerPixel = 24;
    std::uint32_t compression = 0;
    std::vector<std::uint32_t> table; // palette (B, G, R, reserved words) or bit-field masks
    std::vector<std::uint8_t> data;   // pixel data as stored (padded rows or run-length codes)
    std::int64_t imageSizeField = -1; // -1: the data size
    std::int64_t dataOffsetField = -1; // -1: 54 + table
};
std::vector<std::uint8_t> WriteBmp(const BmpFile& bmp);

struct DdsFile {
    std::uint32_t headerFlags = 0x1 | 0x1000 | 0x2 | 0x4;
    std::uint32_t width = 4, height = 4, pitchOrLinearSize = 0, depth = 0, mipMapCount = 0;
    std::uint32_t pixelFormatFlags = 0x4;
    std::string fourCC = "DXT1";
    std::uint32_t rgbBitCount = 0;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    std::uint32_t caps1 = 0x1000, caps2 = 0;
    std::vector<std::uint8_t> data;
};
std::vector<std::uint8_t> WriteDds(const DdsFile& dds);
// An uncompressed RGBA DDS of width x height with its full mip chain; every
// byte of level n holds firstFill + n.
std::vector<std::uint8_t> WriteMippedRgbaDds(std::uint32_t width, std::uint32_t height, std::uint8_t firstFill);

struct PvrFile {
    std::uint32_t headerSize = 52;
    std::uint32_t width = 8, height = 8, mipMapCount = 0;
    std::uint32_t flags = 0;          // pixel type in bits 0-7 plus flag bits
    std::int64_t dataSizeField = -1;  // -1: the size of one surface (data / surfaces)
    std::uint32_t bitsPerPixel = 32;
    std::string magic = "PVR!";
    std::uint32_t surfaceCount = 1;
    bool btex = false; // the "BTEXpvr\0" prefix
    std::vector<std::uint8_t> data;   // every surface with its levels
};
std::vector<std::uint8_t> WritePvr(const PvrFile& pvr);

} // namespace testsupport
