// Image decoding: the engine's loaders against the libraries decoding the
// same files directly, raw and run-length TGA and raw BMP throughput, PVRTC
// decoding.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <png.h>

#include <jpeglib.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "support/ImageFileWriters.h"
#include "support/PngJpegWriters.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/IImageLoader.h"

using namespace zorvex;
using namespace zorvex::video;
using Bytes = std::vector<u8>;

namespace {

// Width and height shared by the PNG, JPEG, TGA and BMP images, so their timings cover the same
// number of pixels: 2048 * 2048 = 4,194,304, or 16,777,216 bytes at four channels. The direct
// decoders size their output buffers from it too, so the files and those buffers must change
// together.
constexpr u32 Side = 2048;

// Gives the same bytes on every call, so runs can be compared. Multiplying by 7 alone would repeat
// every 256 bytes; the shifted term changes every 2,048 bytes and makes neighbouring rows differ.
// At i = 2048 the product's low byte is 0 and the shift gives 1, so the byte is 1, where i = 0
// gave 0.
Bytes testPixels(u32 w, u32 h, u32 channels) {
    // The cast comes first so that the whole product is computed in size_t and not in u32.
    Bytes p(static_cast<size_t>(w) * h * channels);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<u8>((i * 7) ^ (i >> 11));
    return p;
}

// Encoded once, on the first call, and kept for the whole run. The benchmarks fetch it before
// their timed loops, so the encoding is not measured.
const Bytes& pngFile() {
    static const Bytes file = [] {
        testsupport::PngFile png;
        png.width = png.height = Side;
        png.colourType = 6; // RGBA
        png.compressionLevel = 1;
        png.rows = testPixels(Side, Side, 4);
        return testsupport::WritePng(png);
    }();
    return file;
}

const Bytes& jpegFile() {
    static const Bytes file = [] {
        testsupport::JpegFile jpeg;
        jpeg.width = jpeg.height = Side;
        jpeg.components = 3;
        jpeg.quality = 85;
        // Three channels here must match components above, as the encoder takes its rows from this
        // buffer.
        jpeg.pixels = testPixels(Side, Side, 3);
        return testsupport::WriteJpeg(jpeg);
    }();
    return file;
}

const Bytes& tgaFile() {
    static const Bytes file = [] {
        testsupport::TgaFile tga;
        tga.width = tga.height = Side;
        // Bit 5 of the descriptor marks the top row as stored first; the run-length file below
        // leaves it clear, which makes its rows run bottom up.
        tga.descriptor = 0x28;
        tga.footer = false;
        tga.pixels = testPixels(Side, Side, 4);
        return testsupport::WriteTga(tga);
    }();
    return file;
}

// A sprite sheet's kind of run-length file: rows of one colour, rows of
// short runs and rows that never repeat, stored bottom row first.
const Bytes& tgaRunLengthFile() {
    static const Bytes file = [] {
        testsupport::TgaFile tga;
        tga.width = tga.height = Side;
        tga.imageType = 10;
        tga.descriptor = 0x08;
        tga.pixels = testPixels(Side, Side, 4);
        for (u32 y = 0; y < Side; ++y) {
            // Bands of 16 rows take turns: rows 0 to 15 are kind 0, rows 16 to 31 kind 1, rows 32
            // to 47 kind 2, then again from 0.
            const u32 kind = (y / 16) % 3;
            // Kind 2 fails the loop condition at once, so those rows keep the test pixels. Kind 0
            // writes 0, 1, 2, 3 into every pixel. Kind 1 makes runs of six equal pixels: x = 12 to
            // 17 all get 2, 3, 4, 5.
            for (u32 x = 0; kind < 2 && x < Side; ++x)
                for (u32 c = 0; c < 4; ++c)
                    tga.pixels[(static_cast<size_t>(y) * Side + x) * 4 + c] = static_cast<u8>((kind ? x / 6 : 0) + c);
        }
        return testsupport::WriteTga(tga);
    }();
    return file;
}

const Bytes& bmpFile() {
    static const Bytes file = [] {
        const u32 dataSize = Side * Side * 4;
        // The 14-byte file header and the 40-byte info header, zeroed so that only the fields that
        // are not zero need setting. The pixels are appended after them.
        Bytes out(54, 0);
        // Copies the value in the machine's own byte order, which matches the format's
        // little-endian fields on a little-endian machine.
        auto put32 = [&](size_t at, u32 v) { std::memcpy(&out[at], &v, 4); };
        out[0] = 'B', out[1] = 'M';
        put32(2, 54 + dataSize);
        put32(10, 54);
        put32(14, 40);
        put32(18, Side);
        put32(22, Side);
        // Plane count and bits per pixel are 16-bit fields; setting the low byte is enough because
        // the high byte is already zero. At 32 bits a row is a multiple of four bytes, so no row
        // padding is needed.
        out[26] = 1, out[28] = 32;
        put32(34, dataSize);
        const Bytes pixels = testPixels(Side, Side, 4);
        out.insert(out.end(), pixels.begin(), pixels.end());
        return out;
    }();
    return file;
}

// Times one full load per iteration. The file bytes must outlive the loop, which the static
// buffers passed in do.
void loadWith(benchmark::State& state, IImageLoader* loader, const Bytes& file) {
    for (auto _ : state) {
        // A new file object each time makes every load start at the beginning of the data. The
        // const_cast is there because the constructor takes a pointer to non-const bytes.
        io::CMemoryReadFile* f =
            new io::CMemoryReadFile(const_cast<u8*>(file.data()), static_cast<s32>(file.size()), "bench", false);
        auto img = loader->loadImage(f);
        benchmark::DoNotOptimize(img.get());
        // Gives back the reference that new created; without it each iteration would leak a file
        // object.
        f->drop();
    }
}

void BM_PngEngineLoader(benchmark::State& state) {
    IImageLoader* loader = createImageLoaderPNG();
    loadWith(state, loader, pngFile());
    loader->drop();
}

void BM_PngLibpngDirect(benchmark::State& state) {
    const Bytes& file = pngFile();
    Bytes out(static_cast<size_t>(Side) * Side * 4);
    for (auto _ : state) {
        png_image image{};
        // libpng checks the version field before it reads anything, so it has to be set first.
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        // The output format is chosen between the two calls: the first fills in the image from the
        // header, the second converts to what is set here. A row stride of 0 then means tightly
        // packed rows.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, out.data(), 0, nullptr);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_JpegEngineLoader(benchmark::State& state) {
    IImageLoader* loader = createImageLoaderJPG();
    loadWith(state, loader, jpegFile());
    loader->drop();
}

void BM_JpegLibjpegDirect(benchmark::State& state) {
    const Bytes& file = jpegFile();
    Bytes out(static_cast<size_t>(Side) * Side * 3);
    for (auto _ : state) {
        jpeg_decompress_struct info;
        jpeg_error_mgr err;
        // The error manager must be in place before the decompressor is created, since creating it
        // can already report errors.
        info.err = jpeg_std_error(&err);
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, file.data(), file.size());
        jpeg_read_header(&info, TRUE);
        // Reading the header sets default output parameters, so these choices must follow it, and
        // they must precede jpeg_start_decompress, which fixes them.
        info.out_color_space = JCS_RGB;
        info.do_fancy_upsampling = FALSE;
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            // The library advances output_scanline as rows are read, so it also gives the place to
            // write: row 5 starts at byte 5 * 2048 * 3 = 30,720.
            JSAMPROW row = out.data() + static_cast<size_t>(info.output_scanline) * Side * 3;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_TgaRaw32(benchmark::State& state) {
    IImageLoader* loader = createImageLoaderTGA();
    loadWith(state, loader, tgaFile());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
    loader->drop();
}

void BM_TgaRunLength32BottomUp(benchmark::State& state) {
    IImageLoader* loader = createImageLoaderTGA();
    loadWith(state, loader, tgaRunLengthFile());
    // Counts the decoded bytes, not the smaller run-length data, so the rate compares directly
    // with the raw loaders and the memcpy reference.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
    loader->drop();
}

void BM_BmpRaw32(benchmark::State& state) {
    IImageLoader* loader = createImageLoaderBMP();
    loadWith(state, loader, bmpFile());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
    loader->drop();
}

// The reference for the raw formats: copying the same bytes once.
void BM_MemcpyReference(benchmark::State& state) {
    const Bytes& file = tgaFile();
    Bytes out(file.size());
    for (auto _ : state) {
        std::memcpy(out.data(), file.data(), file.size());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * Side * Side * 4);
}

void BM_Pvrtc4bpp1024(benchmark::State& state) {
    const u32 side = 1024;
    // Four bits per pixel: each 4 x 4 block takes 8 bytes, so 256 * 256 blocks make 524,288 bytes.
    Bytes blocks(static_cast<size_t>(side / 4) * (side / 4) * 8);
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<u8>(i * 131 + (i >> 5));
    Bytes out(static_cast<size_t>(side) * side * 4);
    for (auto _ : state) {
        pixel_format::convert(EPF_COMPRESSED_RGBA_PVRTC_4BPP, blocks.data(), 0, EPF_R8G8B8A8, out.data(), 0, side, side,
                              false);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * side * side);
}

} // namespace

BENCHMARK(BM_PngEngineLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngLibpngDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegEngineLoader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLibjpegDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaRaw32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TgaRunLength32BottomUp)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpRaw32)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pvrtc4bpp1024)->Unit(benchmark::kMillisecond);
// The input files are built on first use, so a run filtered to a few benchmarks makes only the
// files those need.
BENCHMARK_MAIN();
