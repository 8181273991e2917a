/*
 * Does the pixel work for a car's paint. PaintImageSet loads one image at a time into a
 * PaintImage, PixelBuffer::CopyRect cuts a rectangle out of it, and the buffer can then be
 * mirrored, flipped or rotated in place. DecalLayer works out which part of a placed buffer falls
 * on the texture but copies nothing itself. A PixelBuffer needs pixels, for example from Create,
 * before CopyRect. It frees its pixels itself, while a PaintImage only points into the data of the
 * image it holds.
 */
#include "cars/PaintImage.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ui/UiHost.h"
#include "zorvex/io/IFileSystem.h"
#include "zorvex/io/IReadFile.h"
#include "zorvex/video/IImageLoader.h"
#include "zorvex/video/ITexture.h"

// ---- PixelBuffer ----------------------------------------------------------------------

void PixelBuffer::SetSize(std::int16_t w, std::int16_t h) {
    x = y = 0;
    width = w;
    height = h;
}

// The size and bytesPerPixel are set first because GetByteSize reads them: 3 x 2 pixels of 4 bytes
// give 24. SetSize also zeroes x and y, so a position has to be set after this call.
void PixelBuffer::Create(std::int16_t w, std::int16_t h, std::uint8_t bpp) {
    SetSize(w, h);
    bytesPerPixel = bpp;
    FreePixels();
    pixels = new std::uint8_t[static_cast<std::size_t>(GetByteSize())]();
}

void PixelBuffer::FreePixels() {
    delete[] pixels;
    pixels = nullptr;
}

void PixelBuffer::MirrorHorizontal() {
    if (!pixels) return;
    for (int row = 0; row < Height(); ++row) {
        auto* words = reinterpret_cast<std::uint32_t*>(pixels) + row * Width();
        std::reverse(words, words + Width());
    }
}

void PixelBuffer::FlipVertical() {
    if (!pixels) return;
    auto* words = reinterpret_cast<std::uint32_t*>(pixels);
    // Half the rows are enough, as each swap places two: with 5 rows, 0 and 4 then 1 and 3 change
    // places, and row 2 stays.
    for (int row = 0; row < Height() / 2; ++row)
        std::swap_ranges(words + row * Width(), words + (row + 1) * Width(), words + (Height() - 1 - row) * Width());
}

void PixelBuffer::Rotate() {
    if (!pixels) return;
    PixelBuffer turned;
    turned.Create(height, width, bytesPerPixel);
    const auto* from = reinterpret_cast<const std::uint32_t*>(pixels);
    auto* to = reinterpret_cast<std::uint32_t*>(turned.pixels);
    const int w = Width(), h = Height();
    // Pixel (x = i, y = j) of the result is pixel (j, h - 1 - i) of this one.
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j) to[i + j * h] = from[j + (h - 1 - i) * w];
    // After the swaps the temporary holds the old pixels and frees them in its destructor. x and y
    // stay as they were.
    std::swap(pixels, turned.pixels);
    std::swap(width, turned.width);
    std::swap(height, turned.height);
}

bool PixelBuffer::CopyRect(const std::int16_t rect[4], const PaintImage& source) {
    if (!pixels) return false;
    // The caller sizes the buffer to the rectangle and keeps the rectangle
    // inside the image.
    const std::size_t rowBytes = static_cast<std::size_t>(rect[2]) * source.GetBytesPerPixel();
    for (int i = 0; i < rect[3]; ++i) std::memcpy(PixelAt(0, i), source.PixelAt(rect[0], rect[1] + i), rowBytes);
    return true;
}

// ---- PaintImage -------------------------------------------------------------------------

bool PaintImage::Load(const std::string& fileName, const zorvex::video::IImageLoader& loader) {
    m_name = fileName;
    zorvex::io::IFileSystem* files = uihost::FileSystem();
    zorvex::io::IReadFile* file = files ? files->createAndOpenFile(fileName.c_str()) : nullptr;
    if (!file) return false;
    const bool loaded = Load(fileName, file, loader);
    // The file was opened here, so it is dropped here; a file passed to the other overload is left
    // to its caller.
    file->drop();
    return loaded;
}

bool PaintImage::Load(const std::string& fileName, zorvex::io::IReadFile* file,
                      const zorvex::video::IImageLoader& loader) {
    m_name = fileName;
    if (!file) return false;
    m_image = loader.loadImage(file);
    m_pixels = m_image ? m_image->getData() : nullptr;
    return true;
}

void PaintImage::Release() {
    m_image = nullptr;
    m_pixels = nullptr;
    m_name.clear();
}

// ---- PaintImageSet ----------------------------------------------------------------------

bool PaintImageSet::Select(std::int32_t id, const zorvex::video::IImageLoader& loader) {
    if (id == m_currentId) return true;
    if (m_locked) return false;
    const auto found = m_names.find(id);
    if (found == m_names.end()) return false;
    // Released first, so a file that cannot be opened leaves an empty image rather than the
    // previous id's.
    m_current.Release();
    m_current.Load(found->second, loader);
    m_currentId = id;
    return true;
}

void PaintImageSet::Clear() {
    m_current.Release();
    m_names.clear();
    m_currentId = -1;
}

// ---- DecalLayer -------------------------------------------------------------------------

void DecalLayer::ClipToTexture(const zorvex::video::ITexture* texture, PaintRect& target, PaintRect& source) const {
    const int tw = texture ? static_cast<int>(texture->getSize().Width) : 0;
    const int th = texture ? static_cast<int>(texture->getSize().Height) : 0;
    ClipToSize(tw, th, target, source);
}

void DecalLayer::ClipToSize(int tw, int th, PaintRect& target, PaintRect& source) const {
    const int px = buffer ? buffer->x : x;
    const int py = buffer ? buffer->y : y;
    const int w = buffer ? buffer->width : 0;
    const int h = buffer ? buffer->height : 0;
    target.x = std::max(px, 0);
    target.width = w + px - target.x;
    // Measured from target.x, so an overhang on both sides is cut. With x = -3, width 10 and a
    // texture 5 wide, target.x is 0, the width is first 7 and then 5, and source.x is 3.
    if (tw < px + w) target.width = tw - target.x;
    target.y = std::max(py, 0);
    target.height = h + py - target.y;
    if (th < py + h) target.height = th - target.y;
    source.x = px < 0 ? -px : 0;
    source.y = py < 0 ? -py : 0;
    source.width = target.width;
    source.height = target.height;
}
