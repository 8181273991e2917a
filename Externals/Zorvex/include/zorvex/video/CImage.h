#pragma once
// An image in ordinary memory: a rectangle of pixels in one pixel format,
// optionally with its chain of smaller mipmap levels.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

class CImage : public IReferenceCounted {
public:
    // Level 0 only (zero-filled).
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size);
    // Level 0 and, with hasMipmaps, the chain of smaller levels.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, bool hasMipmaps);
    // From pixel data: copied, or used directly with useForeignMemory. The
    // image frees the data when deleteMemory is set (engine allocation).
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data, bool useForeignMemory,
           bool deleteMemory);
    // As above, with the levels in a null-terminated array.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data, void** mipData,
           bool useForeignMemory, bool deleteMemory);
    // The whole chain in one block of dataSize bytes with mipCount further levels.
    CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data, u32 dataSize, u32 mipCount,
           bool useForeignMemory, bool deleteMemory);
    // A rectangle of another image's level 0.
    CImage(const boost::intrusive_ptr<CImage>& source, const core::position2d<s32>& position,
           const core::dimension2d<u32>& size);
    // Another image's level 0 converted into `format`; empty (EPF_UNKNOWN)
    // when the conversion is refused.
    CImage(E_PIXEL_FORMAT format, const boost::intrusive_ptr<CImage>& source);
    ~CImage() override;

    core::dimension2d<u32> getMipLevelDimension(u32 level) const;
    SColor getPixel(u32 x, u32 y) const;
    void setPixel(u32 x, u32 y, const SColor& color);
    void fill(const SColor& color);

    void copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<s32>& position,
                const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect, u32 level);
    void copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<s32>& position, u32 level = 0);
    void copyToScaling(void* target, u32 width, u32 height, E_PIXEL_FORMAT format, u32 pitch, s32 bias);
    void copyToScaling(const boost::intrusive_ptr<CImage>& target, u32 pitch = 0);

    // Software drawing on A1R5G5B5, A8R8G8B8, B8G8R8A8 and R8G8B8A8 images
    // (drawLine: A1R5G5B5 and A8R8G8B8); false for any other format. A
    // colour with alpha below 255 blends; the blit modulates the source by
    // any colour other than white.
    bool fillRectangle(const core::rect<s32>& rect, const SColor& color);
    bool blit(const boost::intrusive_ptr<CImage>& target, const core::position2d<s32>& position,
              const core::rect<s32>* sourceRect, const SColor& color, const core::rect<s32>* clipRect);
    bool drawLine(const core::position2d<s32>& from, const core::position2d<s32>& to, const SColor& color);

    u8* getData() const { return m_data; }
    u8** getLevels() const { return m_levels; }
    // Data of level `level` (0 is the top), null when the image has no such level.
    u8* getMipLevelData(u32 level) const;
    core::dimension2d<u32> getDimension() const { return {m_width, m_height}; }
    u32 getWidth() const { return m_width; }
    u32 getHeight() const { return m_height; }
    u32 getPitch() const { return m_pitch; }
    u32 getDataSize() const { return m_dataSize; }
    E_PIXEL_FORMAT getPixelFormat() const { return m_format; }
    u32 getMipLevelCount() const { return m_levelCount; }
    bool hasMipmaps() const { return m_hasMipmaps; }
    bool getDeleteMemory() const { return m_deleteMemory; }
    // Hands the level-0 pixel block over to the caller, who frees it with the
    // engine allocator, and leaves the image empty. Null, with the image
    // unchanged, when the image does not own its pixels.
    u8* takeData();
    u32 getBitsPerPixel() const { return pixel_format::getDesc(m_format).BitsPerPixel; }
    u32 getBytesPerPixel() const { return pixel_format::getDesc(m_format).BytesPerBlock; }

private:
    void init(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size);
    void allocate(bool withLevels);
    void makeEmpty();

    u8* m_data = nullptr;
    u8** m_levels = nullptr;
    u32 m_width = 0;
    u32 m_height = 0;
    u32 m_pitch = 0;
    u32 m_dataSize = 0;
    E_PIXEL_FORMAT m_format = EPF_UNKNOWN;
    u32 m_levelCount = 0;
    bool m_hasMipmaps = false;
    bool m_deleteMemory = true;
};

} // namespace zorvex::video
