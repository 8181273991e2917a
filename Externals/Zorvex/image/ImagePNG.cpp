// PNG files through libpng: every colour type loads as 8-bit RGB or RGBA;
// fixed-width formats are written.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "ImageInternal.h"
#include "ImageLoaders.h"

namespace zorvex::video {

using namespace pixel_format;

namespace {

// Decodes PNG files into CImage objects and encodes CImage pixels as PNG through libpng. The
// loader checks the eight signature bytes and passes the file to readPng; the writer rejects
// unsuitable formats and passes the image to writePng. libpng calls pngRead and pngWrite for file
// access, and its errors arrive in pngError, which logs the message and jumps back to the setjmp
// point of the running readPng or writePng. The jump runs no destructors, so both functions hold
// raw pointers and free them by hand in the setjmp branch. pngError must leave by that jump,
// because libpng does not expect its error handler to return.
void pngError(png_structp png, png_const_charp message) {
    core::logTextWithHint("PNG FATAL ERROR", message, ELL_ERROR);
    png_longjmp(png, 1);
}

// Turns a short or failed read into png_error, so control comes back to libpng only when the whole
// buffer is filled. The limit of 0x7FFFFFFF keeps the request comparable with the signed count
// that read returns.
void pngRead(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<io::IReadFile*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || file->read(data, static_cast<u32>(length)) != static_cast<s32>(length))
        png_error(png, "Read Error");
}

// Mirrors pngRead for output: a partial write ends the encoding through png_error instead of
// leaving a gap in the stream.
void pngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* file = static_cast<io::IWriteFile*>(png_get_io_ptr(png));
    if (length > 0x7FFFFFFF || file->write(data, static_cast<u32>(length)) != static_cast<s32>(length))
        png_error(png, "Write Error");
}

// The libpng part of loading, free of objects with destructors so that the
// error jump skips nothing. Returns an image holding one reference, or null.
CImage* readPng(io::IReadFile* file) {
    const char* name = file->getFileName();
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
    if (!png) {
        core::logTextWithHint("LOAD PNG: Internal PNG create read struct failure\n", name, ELL_ERROR);
        return nullptr;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        core::logTextWithHint("LOAD PNG: Internal PNG create info struct failure\n", name, ELL_ERROR);
        png_destroy_read_struct(&png, nullptr, nullptr);
        return nullptr;
    }
    // Both pointers change after setjmp, and a plain local changed there has an indeterminate
    // value after the jump. Being volatile, they tell the cleanup branch exactly what exists so
    // far; created and rowArray are ordinary copies for use on the normal path.
    CImage* volatile image = nullptr;
    u8** volatile rows = nullptr;
    // Reached a second time, with a nonzero result, from pngError or the direct png_longjmp calls
    // below. It must stand before the first read, since the jump needs a valid target in a
    // function that is still running.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        if (image)
            image->drop();
        detail::releaseBlock(rows);
        return nullptr;
    }
    png_set_read_fn(png, file, pngRead);
    // loadImage has already consumed the eight signature bytes, so libpng has to be told not to
    // look for them in the stream.
    png_set_sig_bytes(png, 8);
    // Set before png_read_info so that an oversized header fails there, before its width and
    // height can size an allocation.
    png_set_user_limits(png, detail::MaxImageSide, detail::MaxImageSide);
    png_read_info(png, info);
    png_uint_32 width, height;
    int bitDepth, colourType;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);
    // From here to png_read_update_info the transformations are chosen from the file's own colour
    // type and depth, so that whatever is stored comes out as 8-bit RGB or RGBA.
    if (colourType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (bitDepth < 8) {
        if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
            png_set_expand_gray_1_2_4_to_8(png);
        else
            png_set_packing(png);
    }
    // A tRNS chunk marks transparency outside the pixel data. Turning it into a real alpha channel
    // makes, for example, a palette image with transparent entries come out as RGBA rather than
    // RGB.
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    // Keeps the high byte of each sample: 0xABCD becomes 0xAB.
    if (bitDepth == 16)
        png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    png_set_interlace_handling(png);
    // Applies the chosen transformations to info. The second png_get_IHDR therefore reports the
    // output layout: a 4-bit grey image without transparency now reads as 8-bit RGB, and the pixel
    // format is picked from that.
    png_read_update_info(png, info);
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colourType, nullptr, nullptr, nullptr);

    const E_PIXEL_FORMAT format = colourType == PNG_COLOR_TYPE_RGB_ALPHA ? EPF_R8G8B8A8 : EPF_R8G8B8;
    CImage* created = new CImage(format, core::dimension2d<u32>(width, height));
    // Takes the reference that the caller receives. On failure the setjmp branch drops it, which
    // is why image is assigned straight afterwards.
    created->grab();
    image = created;
    if (!created->getData()) {
        core::logTextWithHint("LOAD PNG: Internal PNG create image struct failure\n", name, ELL_ERROR);
        // Jumps directly because the message is already logged; png_error would log a second one.
        png_longjmp(png, 1);
    }
    // The decoded row must fit the image's row.
    if (png_get_rowbytes(png, info) > created->getPitch())
        png_error(png, "unexpected row size");
    u8** rowArray = reinterpret_cast<u8**>(detail::allocateBlock(sizeof(u8*) * height));
    rows = rowArray;
    if (!rowArray) {
        core::logTextWithHint("LOAD PNG: Internal PNG create row pointers failure\n", name, ELL_ERROR);
        png_longjmp(png, 1);
    }
    for (u32 i = 0; i < height; ++i)
        rowArray[i] = created->getData() + static_cast<std::size_t>(i) * created->getPitch();
    // Decodes straight into the image's own rows through the pointer table, including every pass
    // of an interlaced file, so no copy follows.
    png_read_image(png, rowArray);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    detail::releaseBlock(rowArray);
    return created;
}

// Formats whose bytes PNG can take as they are (with at most one of the
// library's transformations); every other writable format is converted to
// R8G8B8 or R8G8B8A8 first.
bool isDirectPngFormat(E_PIXEL_FORMAT f) {
    return f == EPF_L8 || f == EPF_L8A8 || f == EPF_L16 || f == EPF_R8G8B8 || f == EPF_A8R8G8B8 ||
           f == EPF_B8G8R8A8 || f == EPF_R8G8B8A8;
}

bool writePng(io::IWriteFile* file, CImage* image) {
    const char* name = file->getFileName();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, pngError, nullptr);
    if (!png) {
        core::logTextWithHint("PNGWriter: Internal PNG create write struct failure\n", name, ELL_ERROR);
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        core::logTextWithHint("PNGWriter: Internal PNG create info struct failure\n", name, ELL_ERROR);
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Volatile for the same reason as in readPng: both are assigned after setjmp and read in its
    // cleanup branch.
    u8* volatile converted = nullptr;
    u8** volatile rows = nullptr;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        detail::releaseBlock(converted);
        detail::releaseBlock(rows);
        return false;
    }
    png_set_write_fn(png, file, pngWrite, nullptr);
    E_PIXEL_FORMAT format = image->getPixelFormat();
    const u32 width = image->getWidth(), height = image->getHeight();
    const u8* data = image->getData();
    u32 pitch = image->getPitch();
    if (!isDirectPngFormat(format)) {
        const E_PIXEL_FORMAT to = (getDesc(format).Flags & EPFF_ALPHA) ? EPF_R8G8B8A8 : EPF_R8G8B8;
        // Computed in 64 bits because the product can pass 32: 40000 x 40000 pixels of 4 bytes are
        // 6,400,000,000. Such a size yields a null block and takes the failure path below.
        const u64 bytes = static_cast<u64>(width) * height * getDesc(to).BytesPerBlock;
        u8* block = bytes <= 0xFFFFFFFFull ? detail::allocateBlock(static_cast<std::size_t>(bytes)) : nullptr;
        converted = block;
        if (!block) {
            core::logTextWithHint("PNGWriter: Internal PNG create image failure\n", name, ELL_ERROR);
            png_longjmp(png, 1);
        }
        // The destination pitch of 0 makes convert use computePitch(to, width), the same value
        // pitch receives below, so the row pointers match the layout written here.
        if (!convert(format, data, pitch, to, block, 0, width, height, false))
            png_error(png, "conversion failed");
        format = to;
        data = block;
        pitch = computePitch(to, width);
    }
    const u32 flags = getDesc(format).Flags;
    int colourType = PNG_COLOR_TYPE_RGB;
    // The combined test has to come first, since a grey format with alpha would also satisfy
    // either single test. With neither flag the type stays RGB.
    if ((flags & EPFF_ALPHA) && (flags & EPFF_LUMINANCE))
        colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    else if (flags & EPFF_ALPHA)
        colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    else if (flags & EPFF_LUMINANCE)
        colourType = PNG_COLOR_TYPE_GRAY;
    png_set_IHDR(png, info, width, height, format == EPF_L16 ? 16 : 8, colourType, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // An image of height 0 still asks for one entry, so the allocation size is never zero.
    u8** rowArray = reinterpret_cast<u8**>(detail::allocateBlock(sizeof(u8*) * (height ? height : 1)));
    rows = rowArray;
    if (!rowArray) {
        core::logTextWithHint("PNGWriter: Internal PNG create row pointers failure\n", name, ELL_ERROR);
        png_longjmp(png, 1);
    }
    for (u32 i = 0; i < height; ++i)
        rowArray[i] = const_cast<u8*>(data) + static_cast<std::size_t>(i) * pitch;
    png_set_rows(png, info, rowArray);
    // libpng rearranges the samples while writing: alpha moves from first to last, blue and red
    // change places, or the two bytes of a 16-bit sample are swapped into PNG's big-endian order.
    // The source pixels stay unchanged.
    int transforms = PNG_TRANSFORM_IDENTITY;
    if (format == EPF_A8R8G8B8)
        transforms = PNG_TRANSFORM_SWAP_ALPHA;
    else if (format == EPF_B8G8R8A8)
        transforms = PNG_TRANSFORM_BGR;
    else if (format == EPF_L16)
        transforms = PNG_TRANSFORM_SWAP_ENDIAN; // samples are in host (little-endian) order
    png_write_png(png, info, transforms, nullptr);
    png_destroy_write_struct(&png, &info);
    // The table and the converted block can go only now, because png_set_rows stored pointers and
    // png_write_png read the pixels through them.
    detail::releaseBlock(rowArray);
    detail::releaseBlock(converted);
    return true;
}

} // namespace

// Compares the text from the last dot onwards, so "a.png.bak" is refused, and so is a mixed-case
// ".Png".
bool CImageLoaderPng::isLoadableExtension(const char* fileName) const {
    if (!fileName)
        return false;
    const char* dot = std::strrchr(fileName, '.');
    return dot && (std::strcmp(dot, ".png") == 0 || std::strcmp(dot, ".PNG") == 0);
}

bool CImageLoaderPng::isLoadableFile(io::IReadFile* file) const {
    u8 signature[8];
    return file && detail::readExact(file, signature, 8) && png_sig_cmp(signature, 0, 8) == 0;
}

// Starts at the file's current position, which must be the beginning of the PNG data, and leaves
// readPng exactly behind the signature.
boost::intrusive_ptr<CImage> CImageLoaderPng::loadImage(io::IReadFile* file) const {
    if (!file)
        return nullptr;
    u8 signature[8];
    if (!detail::readExact(file, signature, 8)) {
        core::logTextWithHint("LOAD PNG: can't read file\n", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    if (png_sig_cmp(signature, 0, 8) != 0) {
        core::logTextWithHint("LOAD PNG: not really a png\n", file->getFileName(), ELL_ERROR);
        return nullptr;
    }
    CImage* image = readPng(file);
    // The smart pointer takes its own reference before the one from readPng is dropped. In the
    // reverse order the count could reach zero and destroy the image.
    boost::intrusive_ptr<CImage> result(image);
    if (image)
        image->drop();
    return result;
}

bool CImageWriterPNG::isWritableExtension(const char* fileName) const {
    return fileName && (std::strstr(fileName, ".png") || std::strstr(fileName, ".PNG"));
}

bool CImageWriterPNG::writeImage(io::IWriteFile* file, const boost::intrusive_ptr<CImage>& image, u32) const {
    if (!file || !image || !image->getData())
        return false;
    // Refuses what has no fixed-width integer colour or grey layout, so writePng sees formats that
    // are either direct or candidates for conversion to 8-bit RGB or RGBA.
    if (getDesc(image->getPixelFormat()).Flags & (EPFF_FLOAT | EPFF_COMPRESSED | EPFF_DEPTH | EPFF_STENCIL) ||
        image->getPixelFormat() >= EPF_UNKNOWN) {
        core::logText("PGNWriter: can only handle fixed bit width RGB/L+A formats", ELL_ERROR);
        return false;
    }
    return writePng(file, image.get());
}

IImageLoader* createImageLoaderPNG() { return new (memory::EMH_DEFAULT) CImageLoaderPng(); }
IImageWriter* createImageWriterPNG() { return new (memory::EMH_DEFAULT) CImageWriterPNG(); }

} // namespace zorvex::video
