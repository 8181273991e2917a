#pragma once
// The body paint's toolbox: a pixel buffer with addressing, mirroring,
// flipping and rotation and a rectangle copy out of a loaded image; one
// image loaded from a file by name; a set that loads its image by numeric id
// through a table of names; and the decal records of a car's paint section
// with the clipping of a decal layer against the target texture.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/video/CImage.h"

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::video {
class IImageLoader;
class ITexture;
} // namespace zorvex::video

struct PaintRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

class PaintImage;

// A block of pixels, rows one after another, row 0 first. The mirror, flip
// and rotation move whole 32-bit values (4 bytes a pixel).
struct PixelBuffer {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
    std::uint8_t* pixels = nullptr;
    std::uint8_t bytesPerPixel = 0;

    PixelBuffer() = default;
    ~PixelBuffer() { FreePixels(); }
    PixelBuffer(const PixelBuffer&) = delete;
    PixelBuffer& operator=(const PixelBuffer&) = delete;

    void SetSize(std::int16_t w, std::int16_t h);
    // Allocates w x h x bpp zeroed bytes (a negative size counts as 0).
    void Create(std::int16_t w, std::int16_t h, std::uint8_t bpp);
    int GetByteSize() const { return Width() * Height() * bytesPerPixel; }
    std::uint8_t* GetPixels() const { return pixels; }
    void SetPixels(std::uint8_t* p) {
        if (p) pixels = p;
    }
    // No range check.
    std::uint8_t* PixelAt(int px, int py) const { return pixels + (px + py * width) * bytesPerPixel; }
    void MirrorHorizontal();
    void FlipVertical();
    // A quarter turn clockwise in image coordinates (x right, y down).
    void Rotate();
    // Copies the rectangle {x, y, width, height} of the source into rows 0..
    // of the buffer, width times the source's bytes per pixel per row; the
    // buffer must hold the rectangle and the rectangle lie inside the source.
    // False without pixels.
    bool CopyRect(const std::int16_t rect[4], const PaintImage& source);
    void FreePixels();

private:
    int Width() const { return width > 0 ? width : 0; }
    int Height() const { return height > 0 ? height : 0; }
};

// One image decoded from a file.
class PaintImage {
public:
    PaintImage() = default;
    // Opens the file through the game device's file system; false (the held
    // image kept) when it cannot be opened.
    bool Load(const std::string& fileName, const zorvex::video::IImageLoader& loader);
    // Decodes from an open file: true whenever there is a file, whether or
    // not the loader makes an image of it (IsLoaded tells).
    bool Load(const std::string& fileName, zorvex::io::IReadFile* file, const zorvex::video::IImageLoader& loader);
    void Release();
    bool IsLoaded() const { return m_image != nullptr; }
    std::uint8_t* PixelAt(int px, int py) const {
        return m_pixels + (px + py * GetWidth()) * GetBytesPerPixel();
    }
    std::uint8_t* GetPixels() const { return m_pixels; }
    int GetWidth() const { return m_image ? static_cast<int>(m_image->getWidth()) : 0; }
    int GetHeight() const { return m_image ? static_cast<int>(m_image->getHeight()) : 0; }
    int GetPitch() const { return m_image ? static_cast<int>(m_image->getPitch()) : 0; }
    int GetBytesPerPixel() const { return m_image ? static_cast<int>(m_image->getBytesPerPixel()) : 0; }
    const std::string& GetName() const { return m_name; }
    const boost::intrusive_ptr<zorvex::video::CImage>& GetImage() const { return m_image; }

private:
    boost::intrusive_ptr<zorvex::video::CImage> m_image;
    std::uint8_t* m_pixels = nullptr;
    std::string m_name;
};

// The paint images of one car, one loaded at a time, selected by id.
class PaintImageSet {
public:
    // An id already present keeps its first name.
    void AddName(std::int32_t id, const std::string& name) { m_names.emplace(id, name); }
    bool HasName(std::int32_t id) const { return m_names.count(id) != 0; }
    // True when the id is the loaded one, or it is known and the set is not
    // locked (then it is loaded, whether or not the file was found).
    bool Select(std::int32_t id, const zorvex::video::IImageLoader& loader);
    void Clear();
    PaintImage& GetImage() { return m_current; }
    const PaintImage& GetImage() const { return m_current; }
    std::int32_t GetCurrentId() const { return m_currentId; }
    void SetCurrentId(std::int32_t id) { m_currentId = id; }
    bool IsLocked() const { return m_locked; }
    void SetLocked(bool locked) { m_locked = locked; }
    std::size_t GetNameCount() const { return m_names.size(); }

private:
    PaintImage m_current;
    std::map<std::int32_t, std::string> m_names;
    std::int32_t m_currentId = -1;
    bool m_locked = false;
};

// A rectangle of a paint image that decal layers place.
struct DecalSlot {
    std::int32_t id = 0;
    std::uint8_t outOfBounds = 0;
    std::uint8_t imageIndex = 0;
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::int16_t width = 0;
    std::int16_t height = 0;
};

// One placement of a decal slot on the body texture.
struct DecalLayer {
    std::int32_t slotId = 0;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // Bit 0 mirror, bit 1 flip, bit 2 rotate.
    std::int32_t flags = 0;
    DecalSlot* slot = nullptr;
    std::shared_ptr<PixelBuffer> buffer;

    bool IsMirrored() const { return (flags & 1) != 0; }
    bool IsFlipped() const { return (flags & 2) != 0; }
    bool IsRotated() const { return (flags & 4) != 0; }
    // The buffer's rectangle (placed at the buffer's x, y) clipped to the
    // texture: target inside the texture, source offset inside the buffer.
    // A layer wholly outside gets a width or height of 0 or less.
    void ClipToTexture(const zorvex::video::ITexture* texture, PaintRect& target, PaintRect& source) const;
    void ClipToSize(int textureWidth, int textureHeight, PaintRect& target, PaintRect& source) const;
};
