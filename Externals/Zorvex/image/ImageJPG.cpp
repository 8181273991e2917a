// JPEG files through libjpeg (interface version 62): decoded into 8-bit RGB,
// encoded from RGB rows.
#include <cstdio>

#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>
#include <cstring>

#include "ImageInternal.h"
#include "ImageLoaders.h"
#include "zorvex/core/SProcessBufferAllocator.h"

namespace zorvex::video {

using namespace pixel_format;

namespace {

// pub must stay the first member: libjpeg only knows the jpeg_error_mgr pointer, and jpegErrorExit
// casts it back to reach jump.
struct SErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

// Receives warnings as well as errors: the library's default emit_message sends the first warning
// of an image here, so a truncated file is logged even though decoding goes on.
void jpegOutputMessage(j_common_ptr info) {
    char text[JMSG_LENGTH_MAX];
    (*info->err->format_message)(info, text);
    core::logTextWithHint("JPEG FATAL ERROR", text, ELL_ERROR);
}

void jpegErrorExit(j_common_ptr info) {
    (*info->err->output_message)(info);
    // libjpeg requires that error_exit does not return. Control goes to the setjmp branch of
    // decodeJpeg or encodeJpeg, which frees what was allocated so far.
    std::longjmp(reinterpret_cast<SErrorManager*>(info->err)->jump, 1);
}

const JOCTET EndOfImage[2] = {0xFF, JPEG_EOI};

// Nothing to prepare or close: decodeJpeg points the source at the block before the decoder
// starts.
void sourceInit(j_decompress_ptr) {}
void sourceTerm(j_decompress_ptr) {}

// The whole file is in memory: a source that runs dry supplies an
// end-of-image marker, so the decoder never reads past the block.
boolean sourceFill(j_decompress_ptr info) {
    // A warning returns, unlike ERREXIT, so a cut file still yields an image. TRUE reports that
    // data is available; FALSE would suspend the decoder. If it runs dry again, it gets the same
    // two bytes again.
    WARNMS(info, JWRN_JPEG_EOF);
    info->src->next_input_byte = EndOfImage;
    info->src->bytes_in_buffer = 2;
    return TRUE;
}

void sourceSkip(j_decompress_ptr info, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = info->src;
    // A skip past the end just empties the buffer, and the next read goes through sourceFill. With
    // 100 bytes left and a skip of 300, the pointer moves 100 and the count becomes 0.
    if (static_cast<unsigned long>(count) > src->bytes_in_buffer) {
        src->next_input_byte += src->bytes_in_buffer;
        src->bytes_in_buffer = 0;
        return;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<size_t>(count);
}

// Returns an image carrying one reference that the caller must drop, or null on failure. The data
// block must stay allocated until this returns.
CImage* decodeJpeg(const u8* data, u32 size, const char* fileName) {
    jpeg_decompress_struct info;
    SErrorManager err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    err.pub.output_message = jpegOutputMessage;
    // Both are set after setjmp and read after longjmp; without volatile their values would then
    // be indeterminate.
    CImage* volatile image = nullptr;
    u8** volatile rows = nullptr;
    // Must be armed before jpeg_create_decompress, since that call can already fail. The first
    // pass returns 0; each later library error lands here with 1.
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (image)
            image->drop();
        detail::releaseBlock(rows);
        return nullptr;
    }
    // Clears the structure apart from the error handler, so the source can only be attached
    // afterwards.
    jpeg_create_decompress(&info);
    jpeg_source_mgr source;
    source.init_source = sourceInit;
    source.fill_input_buffer = sourceFill;
    source.skip_input_data = sourceSkip;
    source.resync_to_restart = jpeg_resync_to_restart;
    source.term_source = sourceTerm;
    source.next_input_byte = data;
    source.bytes_in_buffer = size;
    info.src = &source;
    jpeg_read_header(&info, TRUE);
    // Before a large image is allocated: every 8 x 8 block of the image
    // takes at least one bit of Huffman-coded data (a DC code); arithmetic
    // coding is granted 128 blocks a bit.
    {
        const u64 imageBytes = u64(info.image_width) * info.image_height * 3;
        const u64 blocks = (u64(info.image_width) + 7) / 8 * ((u64(info.image_height) + 7) / 8);
        const u64 fewest = info.arith_code ? blocks / 1024 : blocks / 8;
        // bytes_in_buffer is what remains after the header. For 8192 x 8192 the image takes 192
        // MiB and has 1048576 blocks, so at least 131072 bytes must remain with Huffman coding, or
        // 1024 with arithmetic coding.
        if (imageBytes > detail::MaxUnbackedImageBytes && source.bytes_in_buffer < fewest) {
            core::logf(ELL_ERROR, "JPEG file refused: %s too short for the image size it declares",
                       fileName ? fileName : "");
            // This return does not pass through the setjmp branch, so it has to destroy the
            // decoder itself.
            jpeg_destroy_decompress(&info);
            return nullptr;
        }
    }
    // jpeg_read_header fills in default output settings, so these overrides must follow it and
    // come before jpeg_start_decompress.
    info.out_color_space = JCS_RGB;
    info.out_color_components = 3;
    info.do_fancy_upsampling = FALSE;
    jpeg_calc_output_dimensions(&info);
    // Tested before jpeg_start_decompress, which allocates working memory for the image. ERREXIT
    // jumps to the branch above and does not come back.
    if (info.output_width == 0 || info.output_height == 0 || info.output_width > detail::MaxImageSide ||
        info.output_height > detail::MaxImageSide)
        ERREXIT(&info, JERR_IMAGE_TOO_BIG);
    jpeg_start_decompress(&info);
    // The destination rows have three bytes a pixel; more components would write past their ends.
    if (info.output_components != 3)
        ERREXIT(&info, JERR_BAD_IN_COLORSPACE);
    const u32 width = info.output_width, height = info.output_height;
    CImage* created = new CImage(EPF_R8G8B8, core::dimension2d<u32>(width, height));
    // This reference is the one the error branch drops, or the one passed to the caller. Storing
    // the pointer in image right after lets that branch find it.
    created->grab();
    image = created;
    // The row pitch is a full 32-bit value.
    const u32 pitch = created->getPitch();
    u8** rowArray = reinterpret_cast<u8**>(detail::allocateBlock(sizeof(u8*) * height));
    rows = rowArray;
    for (u32 i = 0; i < height; ++i)
        rowArray[i] = created->getData() + static_cast<std::size_t>(i) * pitch;
    // One call may deliver fewer rows than asked for. output_scanline advances by the rows
    // delivered, so the next call goes on at the matching row pointer.
    while (info.output_scanline < info.output_height)
        jpeg_read_scanlines(&info, rowArray + info.output_scanline, info.output_height - info.output_scanline);
    // An error here still takes the setjmp branch and discards the decoded image.
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    detail::releaseBlock(rowArray);
    return created;
}

// Destination: a 4096-byte buffer flushed to the file.
struct SDestination {
    // Must stay first, because the callbacks cast info->dest back to SDestination.
    jpeg_destination_mgr pub;
    io::IWriteFile* file;
    JOCTET buffer[4096];
};

void destinationInit(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SDestination*>(info->dest);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof(dest->buffer);
}

// Called when the buffer is full. By libjpeg's contract the whole buffer is written here, whatever
// free_in_buffer says, and both fields are then reset.
boolean destinationEmpty(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SDestination*>(info->dest);
    if (!detail::writeExact(dest->file, dest->buffer, sizeof(dest->buffer)))
        ERREXIT(info, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = sizeof(dest->buffer);
    return TRUE;
}

void destinationTerm(j_compress_ptr info) {
    auto* dest = reinterpret_cast<SDestination*>(info->dest);
    // Only the filled part is left to write: with 1000 bytes free, 3096 go out. An exactly empty
    // buffer writes nothing and succeeds.
    const u32 used = static_cast<u32>(sizeof(dest->buffer) - dest->pub.free_in_buffer);
    if (!detail::writeExact(dest->file, dest->buffer, used))
        ERREXIT(info, JERR_FILE_WRITE);
}

// The library's standard error handling, whose messages go to the standard
// error stream, except that an error (a short write among them) ends the
// encoding with false instead of leaving the process.
bool encodeJpeg(io::IWriteFile* file, CImage* image, int quality) {
    jpeg_compress_struct info;
    SErrorManager err;
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = jpegErrorExit;
    u8* volatile row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&info);
        core::freeProcessBuffer(row);
        return false;
    }
    jpeg_create_compress(&info);
    // Taken from the library's permanent pool, so jpeg_destroy_compress frees it on both the
    // normal and the error path. The pool exists only after jpeg_create_compress.
    auto* dest = static_cast<SDestination*>(
        (*info.mem->alloc_small)(reinterpret_cast<j_common_ptr>(&info), JPOOL_PERMANENT, sizeof(SDestination)));
    dest->pub.init_destination = destinationInit;
    dest->pub.empty_output_buffer = destinationEmpty;
    dest->pub.term_destination = destinationTerm;
    dest->file = file;
    info.dest = &dest->pub;
    // The input description must be complete before jpeg_set_defaults, which derives the file's
    // colour space from in_color_space.
    info.image_width = image->getWidth();
    info.image_height = image->getHeight();
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    u8* rowBuffer = static_cast<u8*>(core::allocProcessBuffer(static_cast<std::size_t>(image->getWidth()) * 3 + 1));
    // Recorded before anything else can fail, so the error branch can free the buffer.
    row = rowBuffer;
    if (!rowBuffer)
        ERREXIT(&info, JERR_OUT_OF_MEMORY);
    // Rows are converted one at a time, so a single row buffer serves any pixel format that
    // convert accepts. jpeg_write_scanlines advances next_scanline and so ends the loop.
    while (info.next_scanline < info.image_height) {
        const u8* src = image->getData() + static_cast<std::size_t>(info.next_scanline) * image->getPitch();
        if (!convert(image->getPixelFormat(), src, image->getPitch(), EPF_R8G8B8, rowBuffer, 0, image->getWidth(), 1,
                     false))
            ERREXIT(&info, JERR_CONVERSION_NOTIMPL);
        JSAMPROW rows[1] = {rowBuffer};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    core::freeProcessBuffer(rowBuffer);
    return true;
}

} // namespace

bool CImageLoaderJPG::isLoadableExtension(const char* fileName) const {
    return fileName && (std::strstr(fileName, ".jpg") || std::strstr(fileName, ".JPG"));
}

bool CImageLoaderJPG::isLoadableFile(io::IReadFile* file) const {
    if (!file || file->getSize() <= 5)
        return false;
    u8 id[4];
    // In a JFIF file the start marker, the APP0 marker and the segment length take two bytes each,
    // so the identifier begins at byte 6. Files of 6 to 9 bytes pass the size test but fail in
    // readExact.
    if (!file->seek(6) || !detail::readExact(file, id, 4))
        return false;
    return std::memcmp(id, "JFIF", 4) == 0 || std::memcmp(id, "FIFJ", 4) == 0;
}

boost::intrusive_ptr<CImage> CImageLoaderJPG::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    // A negative size counts as 0, and allocateBlock still returns a one-byte block. With no data
    // the decoder meets an end marker where a start marker is required, so the result is null.
    const u32 size = file->getSize() > 0 ? static_cast<u32>(file->getSize()) : 0;
    detail::SBlockGuard block(detail::allocateBlock(size));
    if (!file->seek(0))
        return nullptr;
    const s32 got = file->read(block.get(), size);
    CImage* image = decodeJpeg(block.get(), got > 0 ? static_cast<u32>(got) : 0, file->getFileName());
    boost::intrusive_ptr<CImage> result(image);
    // result has added its own reference, so the one from decodeJpeg is dropped, leaving result as
    // the sole owner.
    if (image)
        image->drop();
    return result;
}

bool CImageWriterJPG::isWritableExtension(const char* fileName) const {
    if (!fileName)
        return false;
    // Compares everything from the last dot, so "a.jpg.bak" is refused, as is mixed case such as
    // ".Jpg".
    const char* dot = std::strrchr(fileName, '.');
    return dot && (std::strcmp(dot, ".jpg") == 0 || std::strcmp(dot, ".jpeg") == 0 || std::strcmp(dot, ".JPG") == 0 ||
                   std::strcmp(dot, ".JPEG") == 0);
}

bool CImageWriterJPG::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32 param) const {
    // Block-compressed formats have no separate pixel rows for encodeJpeg to convert.
    if (!file || !image || !image->getData() || isCompressed(image->getPixelFormat()))
        return false;
    if (image->getWidth() == 0 || image->getHeight() == 0 || image->getWidth() > JPEG_MAX_DIMENSION ||
        image->getHeight() > JPEG_MAX_DIMENSION)
        return false;
    // Covers the row buffer that encodeJpeg takes from the process buffer; the previous setting
    // returns on leaving.
    detail::SProcessBufferFallbackScope scope;
    // A param of 0 selects quality 75, 1 to 100 are used as given, and larger values such as 250
    // become 100.
    return encodeJpeg(file, image.get(), param == 0 ? 75 : static_cast<int>(param > 100 ? 100 : param));
}

IImageLoader* createImageLoaderJPG() { return new (memory::EMH_DEFAULT) CImageLoaderJPG(); }
IImageWriter* createImageWriterJPG() { return new (memory::EMH_DEFAULT) CImageWriterJPG(); }

} // namespace zorvex::video
