#pragma once
// PNG and JPEG files made by libpng and libjpeg themselves, for the loader
// tests and the image benchmark. Callers give the pixels in the file's
// layout; the writers know nothing about the engine.
#include <array>
#include <cstdint>
#include <vector>

namespace testsupport {

struct PngFile {
    std::uint32_t width = 4, height = 3;
    int colourType = 2; // PNG colour type: 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    int bitDepth = 8;
    bool interlace = false; // Adam7
    std::vector<std::array<std::uint8_t, 3>> palette; // RGB entries
    std::vector<std::uint8_t> trnsAlpha;              // palette alpha (tRNS)
    bool greyTrns = false;                            // grey value 0 transparent (tRNS)
    int compressionLevel = -1;                        // zlib's, -1 the library default
    // Packed rows, top first, each RowBytes() long.
    std::vector<std::uint8_t> rows;

    int Channels() const;
    std::size_t RowBytes() const;
};
// The file, or empty when libpng refused the description.
std::vector<std::uint8_t> WritePng(const PngFile& png);

struct JpegFile {
    std::uint32_t width = 8, height = 8;
    int components = 3; // 3 RGB, 1 grey
    int quality = 85;
    std::vector<std::uint8_t> pixels; // rows top first, width * components bytes each
};
std::vector<std::uint8_t> WriteJpeg(const JpegFile& jpeg);

} // namespace testsupport
