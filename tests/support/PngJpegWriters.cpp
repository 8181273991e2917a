/*
 * Encodes sample pictures into byte vectors through libpng and libjpeg. Both writers first check
 * that the pixel buffer covers the whole image and return an empty vector if it does not. PNG
 * output grows the vector through a callback, while JPEG output goes to a buffer of the library's
 * that is copied and freed.
 */
#include "support/PngJpegWriters.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <png.h>

#include <jpeglib.h>

namespace testsupport {

namespace {

void appendBytes(png_structp png, png_bytep data, png_size_t n) {
    // The pointer is the vector that WritePng handed to png_set_write_fn.
    auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

} // namespace

int PngFile::Channels() const {
    switch (colourType) {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    // Covers grey and palette images; a palette pixel is a single index.
    default: return 1;
    }
}

std::size_t PngFile::RowBytes() const {
    // Rounds up to whole bytes: 10 grey pixels of 1 bit give (10 + 7) / 8 = 2.
    return (static_cast<std::size_t>(width) * Channels() * bitDepth + 7) / 8;
}

std::vector<std::uint8_t> WritePng(const PngFile& file) {
    std::vector<std::uint8_t> out;
    if (file.rows.size() < file.RowBytes() * file.height) return out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error, such as header values it rejects, by jumping back here; the partial
    // output is given up.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, nullptr);
    if (file.compressionLevel >= 0) png_set_compression_level(png, file.compressionLevel);
    png_set_IHDR(png, info, file.width, file.height, file.bitDepth, file.colourType,
                 file.interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (const auto& c : file.palette) palette.push_back({c[0], c[1], c[2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    if (!file.trnsAlpha.empty())
        png_set_tRNS(png, info, file.trnsAlpha.data(), static_cast<int>(file.trnsAlpha.size()), nullptr);
    // All zero, so greyTrns makes grey value 0 the transparent one.
    png_color_16 grey{};
    if (file.greyTrns) png_set_tRNS(png, info, nullptr, 0, &grey);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (std::uint32_t y = 0; y < file.height; ++y)
        rows.push_back(const_cast<png_bytep>(file.rows.data()) + y * file.RowBytes());
    // Takes the whole image because an interlaced file passes over the rows several times.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> WriteJpeg(const JpegFile& file) {
    const std::size_t rowBytes = static_cast<std::size_t>(file.width) * file.components;
    if (file.pixels.size() < rowBytes * file.height) return {};
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    // Set before jpeg_create_compress, which already reports its errors through it.
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &memory, &size);
    info.image_width = file.width;
    info.image_height = file.height;
    info.input_components = file.components;
    // jpeg_set_defaults chooses its settings from this, so it must be set first.
    info.in_color_space = file.components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, file.quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < file.height) {
        // jpeg_write_scanlines advances next_scanline, which moves the row on and ends the loop.
        JSAMPROW row = const_cast<JSAMPLE*>(file.pixels.data()) + info.next_scanline * rowBytes;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::vector<std::uint8_t> out(memory, memory + size);
    // jpeg_mem_dest allocated this buffer, and jpeg_destroy_compress leaves it to the caller.
    std::free(memory);
    return out;
}

} // namespace testsupport
