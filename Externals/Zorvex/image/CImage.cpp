// In-memory images.
#include "zorvex/video/CImage.h"

#include <vector>

#include "ImageInternal.h"

namespace zorvex::video {

using namespace pixel_format;
using detail::allocateBlock;
using detail::releaseBlock;

namespace {
// Holds pixel images in memory: it builds them blank, from caller data or from another image, then
// reads, writes, clips, converts and scales their pixels. A constructor with a usable source runs
// init, which fixes format and sides or leaves the image empty as EPF_UNKNOWN, and then allocate,
// which derives the pitch and supplies blocks not already set. m_deleteMemory decides whether
// blocks are released, and m_hasMipmaps whether the entries of the null-terminated m_levels are
// blocks of their own. Copying and scaling work out the region here and rely on convert for format
// changes.
u32 halve(u32 v) { return v >= 2 ? v / 2 : v; }
// Shifts of 32 or more are undefined for a u32, so such levels count as zero, and zero becomes
// one. A side of 5 gives 2 at level 1 and 1 at level 3. Unlike halve, a side of 0 also gives 1.
u32 side(u32 v, u32 level) {
    const u32 s = level < 32 ? v >> level : 0;
    return s ? s : 1;
}
} // namespace

// Callers must test m_format afterwards, because a refused format or size is reported only by the
// reset to EPF_UNKNOWN.
void CImage::init(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size) {
    m_format = format;
    m_width = size.Width;
    m_height = size.Height;
    // Sizes that do not fit a 32-bit byte count give an empty image.
    const u64 bytes = static_cast<u64>(computePitch(format, m_width)) * m_height;
    if (format >= EPF_UNKNOWN || bytes > 0xFFFFFFFFull ||
        computeImageSize64(format, m_width, m_height) > 0xFFFFFFFFull)
        makeEmpty();
}

// Also serves as the failure path of the constructors, so it resets every size and flag after
// releasing what the image owns. Blocks that are not owned are merely forgotten.
void CImage::makeEmpty() {
    if (m_deleteMemory) {
        releaseBlock(m_data);
        if (m_levels) {
            // Without m_hasMipmaps the entries may point into m_data, which is already released
            // here, so only the pointer array itself goes.
            if (m_hasMipmaps)
                for (u8** l = m_levels; *l; ++l)
                    releaseBlock(*l);
            releaseBlock(m_levels);
        }
    }
    m_data = nullptr;
    m_levels = nullptr;
    m_format = EPF_UNKNOWN;
    m_width = m_height = m_pitch = m_dataSize = m_levelCount = 0;
    m_hasMipmaps = false;
    m_deleteMemory = false;
}

// Fills in only what the constructor has not set: a preset m_data is kept and just gets its pitch
// and size. That is why foreign memory must be assigned before this call.
void CImage::allocate(bool withLevels) {
    if (m_format == EPF_UNKNOWN)
        return;
    m_pitch = computePitch(m_format, m_width);
    // A size set beforehand stands, since a block that also carries mip levels is larger than
    // pitch times height.
    if (m_dataSize == 0)
        m_dataSize = m_pitch * m_height;
    if (!m_data)
        m_data = allocateBlock(m_dataSize);
    if (!withLevels)
        return;
    m_levelCount = 0;
    if (!m_hasMipmaps || m_levels)
        return;
    // Counts the halvings until both sides reach 1, leaving out the base image. An 8x2 image goes
    // to 4x1, 2x1 and 1x1, so count is 3. halve keeps a side at 1 while the other still shrinks.
    u32 count = 0;
    for (u32 w = m_width, h = m_height; w > 1 || h > 1; w = halve(w), h = halve(h))
        ++count;
    // The extra slot holds the null pointer at which the release loops stop.
    m_levels = reinterpret_cast<u8**>(allocateBlock(sizeof(u8*) * (count + 1)));
    u32 w = m_width, h = m_height;
    for (u32 i = 0; i < count; ++i) {
        w = halve(w);
        h = halve(h);
        const u32 size = computeImageSize(m_format, w, h);
        m_levels[i] = allocateBlock(size);
        // Gives each new level one uniform byte value, 0, then 15, then 30, which stays until a
        // constructor copies real level data over it.
        std::memset(m_levels[i], static_cast<int>((15 * i) & 0xFF), size);
    }
    m_levels[count] = nullptr;
    m_levelCount = count;
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size) : IReferenceCounted(false) {
    init(format, size);
    allocate(false);
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, bool hasMipmaps)
    : IReferenceCounted(false) {
    init(format, size);
    m_hasMipmaps = hasMipmaps && m_format != EPF_UNKNOWN;
    allocate(true);
}

// Either adopts data as the pixel block or copies it into a block of its own. A copied source must
// hold height times pitch bytes, with rows laid out at the computed pitch; a null one leaves the
// new block as allocated.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data, bool useForeignMemory,
               bool deleteMemory)
    : IReferenceCounted(false) {
    init(format, size);
    if (m_format == EPF_UNKNOWN) {
        // The caller has already handed over the block, so it is released here even though the
        // image stays empty.
        if (useForeignMemory && deleteMemory)
            releaseBlock(data);
        return;
    }
    if (useForeignMemory) {
        m_data = static_cast<u8*>(data);
        allocate(false);
    } else {
        allocate(false);
        if (data)
            std::memcpy(m_data, data, static_cast<std::size_t>(m_height) * m_pitch);
    }
    m_deleteMemory = useForeignMemory ? deleteMemory : true;
}

CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data, void** mipData,
               bool useForeignMemory, bool deleteMemory)
    : IReferenceCounted(false) {
    init(format, size);
    if (m_format == EPF_UNKNOWN)
        return;
    m_hasMipmaps = true;
    if (useForeignMemory) {
        m_data = static_cast<u8*>(data);
        // The pointer array itself is adopted along with the levels, so with deleteMemory set both
        // the array and each level block are released by this image. The array must end in a null
        // pointer.
        m_levels = reinterpret_cast<u8**>(mipData);
        allocate(false);
        u32 halvings = 0;
        for (u32 w = m_width, h = m_height; w > 1 || h > 1; w = halve(w), h = halve(h))
            ++halvings;
        u32 listed = 0;
        while (m_levels && m_levels[listed])
            ++listed;
        m_levelCount = listed > halvings ? listed : halvings;
        m_deleteMemory = deleteMemory;
        return;
    }
    allocate(true);
    if (data)
        std::memcpy(m_data, data, static_cast<std::size_t>(m_height) * m_pitch);
    u32 w = m_width, h = m_height;
    // Copying ends at the first null entry or at the last allocated level, whichever comes first.
    // Levels not supplied keep their initial fill.
    for (u32 i = 0; mipData && i < m_levelCount && mipData[i]; ++i) {
        w = halve(w);
        h = halve(h);
        std::memcpy(m_levels[i], mipData[i], computeImageSize(m_format, w, h));
    }
    m_deleteMemory = true;
}

// Takes one block that holds the base image followed directly by its mip levels. m_dataSize is set
// before allocate so that the full block size is kept, and m_levels ends up pointing into m_data.
CImage::CImage(E_PIXEL_FORMAT format, const core::dimension2d<u32>& size, void* data, u32 dataSize, u32 mipCount,
               bool useForeignMemory, bool deleteMemory)
    : IReferenceCounted(false) {
    init(format, size);
    if (m_format == EPF_UNKNOWN) {
        if (useForeignMemory && deleteMemory)
            releaseBlock(data);
        return;
    }
    m_dataSize = dataSize;
    if (useForeignMemory) {
        m_data = static_cast<u8*>(data);
    } else {
        m_data = allocateBlock(dataSize);
        if (data)
            std::memcpy(m_data, data, dataSize);
    }
    allocate(false);
    m_deleteMemory = useForeignMemory ? deleteMemory : true;
    if (mipCount == 0)
        return;
    // Only levels that lie wholly inside the block are listed.
    std::vector<u8*> levels;
    u64 offset = 0;
    for (u32 i = 0; i < mipCount && i < 32; ++i) {
        // Adding the size of level i moves offset to the start of level i + 1, which is listed
        // only if it also ends inside the block. With sizes 64, 16 and 4 in an 80-byte block, the
        // level at 64 is listed, and the one at 80 would end at 84, so the loop stops.
        offset += computeLevelSize(m_format, m_width, m_height, static_cast<u8>(i), false);
        const u64 next = computeLevelSize(m_format, m_width, m_height, static_cast<u8>(i + 1), false);
        if (offset + next > dataSize)
            break;
        levels.push_back(m_data + offset);
    }
    // m_hasMipmaps is not set in this constructor, because setting it would make the destructor
    // release each entry, and these are addresses inside m_data rather than separate blocks.
    m_levels = reinterpret_cast<u8**>(allocateBlock(sizeof(u8*) * (levels.size() + 1)));
    for (std::size_t i = 0; i < levels.size(); ++i)
        m_levels[i] = levels[i];
    m_levels[levels.size()] = nullptr;
    m_levelCount = static_cast<u32>(levels.size());
}

// Cuts a rectangle out of the source in the same format. The new image keeps the requested size
// even where the rectangle hangs over the source, and its mip levels are allocated but not copied
// from the source.
CImage::CImage(const boost::intrusive_ptr<CImage>& source, const core::position2d<s32>& position,
               const core::dimension2d<u32>& size)
    : IReferenceCounted(false) {
    if (!source) {
        makeEmpty();
        return;
    }
    init(source->getPixelFormat(), size);
    if (m_format == EPF_UNKNOWN)
        return;
    m_hasMipmaps = source->hasMipmaps();
    allocate(true);
    // Only the part of the rectangle that lies inside the source is copied.
    s64 x0 = position.X, y0 = position.Y;
    s64 x1 = x0 + size.Width, y1 = y0 + size.Height;
    // dx and dy are how far the rectangle starts before the source, and so where the copy lands in
    // the new image. With position -3, width 10 and a source 5 wide, x runs from 0 to 5 and the
    // five columns land in columns 3 to 7. 64-bit values keep position plus size from overflowing.
    const s64 dx = x0 < 0 ? -x0 : 0, dy = y0 < 0 ? -y0 : 0;
    x0 += dx;
    y0 += dy;
    if (x1 > source->getWidth())
        x1 = source->getWidth();
    if (y1 > source->getHeight())
        y1 = source->getHeight();
    if (x1 <= x0 || y1 <= y0)
        return;
    const SPixelFormatDesc& d = getDesc(m_format);
    // A pixel's address is found as x times BytesPerBlock, which does not work for compressed
    // blocks or for several pixels in one byte.
    if ((d.Flags & EPFF_COMPRESSED) || d.BitsPerPixel < 8)
        return;
    const u8* src = source->getData() + static_cast<std::size_t>(y0) * source->getPitch() +
                    static_cast<std::size_t>(x0) * d.BytesPerBlock;
    u8* dst = m_data + static_cast<std::size_t>(dy) * m_pitch + static_cast<std::size_t>(dx) * d.BytesPerBlock;
    convert(m_format, src, source->getPitch(), m_format, dst, m_pitch, static_cast<u32>(x1 - x0),
            static_cast<u32>(y1 - y0), false);
}

CImage::CImage(E_PIXEL_FORMAT format, const boost::intrusive_ptr<CImage>& source) : IReferenceCounted(false) {
    if (!source) {
        makeEmpty();
        return;
    }
    init(format, source->getDimension());
    if (m_format == EPF_UNKNOWN)
        return;
    m_hasMipmaps = source->hasMipmaps();
    allocate(true);
    if (!source->getData() || !convert(source->getPixelFormat(), source->getData(), source->getPitch(), m_format,
                                       m_data, m_pitch, m_width, m_height, false)) {
        // makeEmpty releases only owned memory, so ownership is set first; otherwise the blocks
        // just allocated could be lost when the conversion fails.
        m_deleteMemory = true;
        makeEmpty();
    }
}

// Hands the pixel block to the caller, who must release it, and leaves the image empty. An image
// that does not own its memory gives null and stays as it is.
u8* CImage::takeData() {
    if (!m_deleteMemory || !m_data)
        return nullptr;
    u8* block = m_data;
    // Cleared before makeEmpty so that the block being handed out is not released with the rest.
    m_data = nullptr;
    makeEmpty();
    return block;
}

CImage::~CImage() {
    if (!m_deleteMemory)
        return;
    releaseBlock(m_data);
    if (m_levels) {
        if (m_hasMipmaps && m_levels[0])
            for (u8** l = m_levels; *l; ++l)
                releaseBlock(*l);
        releaseBlock(m_levels);
    }
}

// Level 0 is the base image, and m_levels starts at level 1, hence the shift by one.
u8* CImage::getMipLevelData(u32 level) const {
    if (level == 0)
        return m_data;
    if (!m_levels || level > m_levelCount)
        return nullptr;
    return m_levels[level - 1];
}

core::dimension2d<u32> CImage::getMipLevelDimension(u32 level) const {
    return {side(m_width, level), side(m_height, level)};
}

namespace {
// Repeats the top bits in the freed low bits so that the full range is reached: 31 becomes 248 + 7
// = 255, 16 becomes 132 and 0 stays 0. A plain shift would end at 248.
u32 expand5(u32 v) { return (v << 3) | (v >> 2); }
u32 expand6(u32 v) { return (v << 2) | (v >> 4); }
} // namespace

// Coordinates outside the image, missing pixels and formats without a case all give SColor(0), so
// the result alone does not tell a failure from a pixel of that value.
SColor CImage::getPixel(u32 x, u32 y) const {
    if (x >= m_width || y >= m_height || !m_data)
        return SColor(0);
    const u8* p = m_data + static_cast<std::size_t>(y) * m_pitch + static_cast<std::size_t>(x) * getBytesPerPixel();
    // The 24 and 32-bit names give the channels in memory byte order, while the 16-bit names run
    // from the highest bit down.
    switch (m_format) {
    case EPF_A8:
        return SColor(p[0], 0, 0, 0);
    case EPF_R5G6B5: {
        const u32 v = detail::readLE16(p);
        return SColor(255, expand5(v >> 11), expand6((v >> 5) & 63), expand5(v & 31));
    }
    case EPF_A1R5G5B5: {
        const u32 v = detail::readLE16(p);
        return SColor((v & 0x8000) ? 255 : 0, expand5((v >> 10) & 31), expand5((v >> 5) & 31), expand5(v & 31));
    }
    case EPF_R8G8B8:
        return SColor(255, p[0], p[1], p[2]);
    case EPF_A8R8G8B8:
        return SColor(p[0], p[1], p[2], p[3]);
    case EPF_B8G8R8A8:
        return SColor(p[3], p[2], p[1], p[0]);
    case EPF_R8G8B8A8:
        return SColor(p[3], p[0], p[1], p[2]);
    default:
        return SColor(0);
    }
}

namespace {
// The colour in a format's pixel layout: bytes written and their count.
u32 packColour(E_PIXEL_FORMAT format, const SColor& c, u8* out) {
    const u32 r = c.getRed(), g = c.getGreen(), b = c.getBlue(), a = c.getAlpha();
    switch (format) {
    case EPF_A8: out[0] = static_cast<u8>(a); return 1;
    case EPF_R5G6B5: {
        // Drops the low bits of each channel. Red 255, green 128 and blue 0 give 31 << 11 plus 32
        // << 5, which is 0xFC00.
        const u16 v = static_cast<u16>(((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3));
        std::memcpy(out, &v, 2);
        return 2;
    }
    case EPF_A1R5G5B5: {
        // The single alpha bit is the top bit of the 8-bit alpha, so 128 and above count as
        // opaque.
        const u16 v = static_cast<u16>(((a >> 7) << 15) | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
        std::memcpy(out, &v, 2);
        return 2;
    }
    case EPF_R8G8B8: out[0] = r, out[1] = g, out[2] = b; return 3;
    case EPF_A8R8G8B8: out[0] = a, out[1] = r, out[2] = g, out[3] = b; return 4;
    case EPF_B8G8R8A8: out[0] = b, out[1] = g, out[2] = r, out[3] = a; return 4;
    case EPF_R8G8B8A8: out[0] = r, out[1] = g, out[2] = b, out[3] = a; return 4;
    // Zero tells setPixel and fill that the format cannot be written, and they then leave the
    // image alone.
    default: return 0;
    }
}
} // namespace

void CImage::setPixel(u32 x, u32 y, const SColor& color) {
    // B8G8R8A8 pixels are read and filled, not written one by one.
    if (x >= m_width || y >= m_height || !m_data || m_format == EPF_B8G8R8A8)
        return;
    u8 bytes[4];
    const u32 n = packColour(m_format, color, bytes);
    if (n)
        std::memcpy(m_data + static_cast<std::size_t>(y) * m_pitch + static_cast<std::size_t>(x) * n, bytes, n);
}

void CImage::fill(const SColor& color) {
    if (!m_data || m_format == EPF_A8 || m_format == EPF_R8G8B8)
        return;
    u8 bytes[4];
    const u32 n = packColour(m_format, color, bytes);
    if (n != 2 && n != 4)
        return;
    u32 word;
    // Two 16-bit pixels are joined into one word, so both pixel sizes share the loop below.
    if (n == 2) {
        std::memcpy(&word, bytes, 2);
        std::memcpy(reinterpret_cast<u8*>(&word) + 2, bytes, 2);
    } else {
        std::memcpy(&word, bytes, 4);
    }
    // The count comes from the block size and not from the sides, so row padding and mip levels
    // stored in the same block take the colour too. Levels in blocks of their own are not touched.
    const u32 words = m_dataSize / 4;
    for (u32 i = 0; i < words; ++i)
        std::memcpy(m_data + 4 * static_cast<std::size_t>(i), &word, 4);
}

// Copies from this image's base level into the chosen level of the target, converting the format
// where they differ. The start is moved first to satisfy the clip and then the source, and only
// then is the size cut at the far edges.
void CImage::copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<s32>& position,
                    const core::rect<s32>& sourceRect, const core::rect<s32>* clipRect, u32 level) {
    if (!target || !m_data || target->getMipLevelCount() < level)
        return;
    u8* dstBase = target->getMipLevelData(level);
    if (!dstBase)
        return;
    const core::dimension2d<u32> levelSize = target->getMipLevelDimension(level);
    core::rect<s32> clip(0, 0, static_cast<s32>(levelSize.Width), static_cast<s32>(levelSize.Height));
    if (clipRect) {
        // The clip rectangle never reaches outside the target level.
        clip = *clipRect;
        if (clip.UpperLeftCorner.X < 0) clip.UpperLeftCorner.X = 0;
        if (clip.UpperLeftCorner.Y < 0) clip.UpperLeftCorner.Y = 0;
        if (clip.LowerRightCorner.X > static_cast<s32>(levelSize.Width)) clip.LowerRightCorner.X = levelSize.Width;
        if (clip.LowerRightCorner.Y > static_cast<s32>(levelSize.Height)) clip.LowerRightCorner.Y = levelSize.Height;
    }
    if (position.X > clip.LowerRightCorner.X || position.Y > clip.LowerRightCorner.Y)
        return;
    // The source rectangle never reaches outside this image.
    s64 sx = sourceRect.UpperLeftCorner.X, sy = sourceRect.UpperLeftCorner.Y;
    s64 sx2 = sourceRect.LowerRightCorner.X, sy2 = sourceRect.LowerRightCorner.Y;
    s64 dx = position.X, dy = position.Y;
    // Columns cut off at the target's left are skipped in the source as well, to keep the two
    // aligned. With position.X -5 and a clip starting at 0, sx grows by 5 and dx becomes 0.
    if (dx < clip.UpperLeftCorner.X) {
        sx += clip.UpperLeftCorner.X - dx;
        dx = clip.UpperLeftCorner.X;
    }
    if (dy < clip.UpperLeftCorner.Y) {
        sy += clip.UpperLeftCorner.Y - dy;
        dy = clip.UpperLeftCorner.Y;
    }
    // A source start before the image moves the target start right by the same amount: sx of -4
    // becomes 0 and dx grows by 4.
    if (sx < 0) {
        dx -= sx;
        sx = 0;
    }
    if (sy < 0) {
        dy -= sy;
        sy = 0;
    }
    if (sx2 > m_width) sx2 = m_width;
    if (sy2 > m_height) sy2 = m_height;
    s64 w = sx2 - sx, h = sy2 - sy;
    if (w > clip.LowerRightCorner.X - dx) w = clip.LowerRightCorner.X - dx;
    if (h > clip.LowerRightCorner.Y - dy) h = clip.LowerRightCorner.Y - dy;
    if (w <= 0 || h <= 0)
        return;
    const SPixelFormatDesc& sd = getDesc(m_format);
    const SPixelFormatDesc& td = getDesc(target->getPixelFormat());
    if ((sd.Flags & EPFF_COMPRESSED) || (td.Flags & EPFF_COMPRESSED) || sd.BitsPerPixel < 8 || td.BitsPerPixel < 8)
        return;
    // The pitch is derived from the level's width because the target's own pitch describes only
    // its base level.
    const u32 dstPitch = computePitch(target->getPixelFormat(), levelSize.Width);
    const u8* src = m_data + static_cast<std::size_t>(sy) * m_pitch + static_cast<std::size_t>(sx) * sd.BytesPerBlock;
    u8* dst = dstBase + static_cast<std::size_t>(dy) * dstPitch + static_cast<std::size_t>(dx) * td.BytesPerBlock;
    convert(m_format, src, m_pitch, target->getPixelFormat(), dst, dstPitch, static_cast<u32>(w),
            static_cast<u32>(h), false);
}

void CImage::copyTo(const boost::intrusive_ptr<CImage>& target, const core::position2d<s32>& position, u32 level) {
    copyTo(target, position, core::rect<s32>(0, 0, static_cast<s32>(m_width), static_cast<s32>(m_height)), nullptr,
           level);
}

namespace {
bool isWorkingFormat(E_PIXEL_FORMAT f) {
    const SPixelFormatDesc& d = getDesc(f);
    // The scaling loop treats a pixel as four separate bytes, so only formats passing this test
    // can be read or written in place; others go through a temporary R8G8B8A8 buffer.
    return d.BitsPerPixel == 32 && !(d.Flags & (EPFF_PACKED | EPFF_COMPRESSED | EPFF_FLOAT)) && f < EPF_UNKNOWN;
}
} // namespace

// Scales by area averaging: each target pixel is the weighted mean of the source pixels its
// footprint covers. A pitch of 0 stands for the format's computed pitch at this width.
void CImage::copyToScaling(void* target, u32 width, u32 height, E_PIXEL_FORMAT format, u32 pitch, s32 bias) {
    if (!target || width == 0 || height == 0 || !m_data || m_width == 0 || m_height == 0)
        return;
    if (pitch == 0)
        pitch = computePitch(format, width);
    if (width == m_width && height == m_height && bias == 0) {
        convert(m_format, m_data, m_pitch, format, static_cast<u8*>(target), pitch, width, height, false);
        return;
    }
    // Work in a non-packed 32-bit format on both sides.
    std::vector<u8> srcTemp, dstTemp;
    const u8* src = m_data;
    u32 srcPitch = m_pitch;
    E_PIXEL_FORMAT srcFormat = m_format;
    if (!isWorkingFormat(m_format)) {
        srcTemp.resize(static_cast<std::size_t>(m_width) * m_height * 4);
        if (!convert(m_format, m_data, m_pitch, EPF_R8G8B8A8, srcTemp.data(), m_width * 4, m_width, m_height, false))
            return;
        src = srcTemp.data();
        srcPitch = m_width * 4;
        srcFormat = EPF_R8G8B8A8;
    }
    u8* out = static_cast<u8*>(target);
    u32 outPitch = pitch;
    E_PIXEL_FORMAT outFormat = format;
    if (!isWorkingFormat(format)) {
        dstTemp.resize(static_cast<std::size_t>(width) * height * 4);
        out = dstTemp.data();
        outPitch = width * 4;
        outFormat = EPF_R8G8B8A8;
    }
    u8 map[4] = {0, 1, 2, 3};
    // map[k] names the source byte that feeds output byte k, so channels are reordered while the
    // averages are written.
    getSwizzleMap(srcFormat, outFormat, map);
    const f32 sx = static_cast<f32>(m_width) / width;
    const f32 sy = static_cast<f32>(m_height) / height;
    for (u32 j = 0; j < height; ++j) {
        const f32 y0 = j * sy, y1 = (j + 1) * sy;
        for (u32 i = 0; i < width; ++i) {
            const f32 x0 = i * sx, x1 = (i + 1) * sx;
            f32 sum[4] = {0, 0, 0, 0};
            f32 total = 0;
            // The small offset keeps rounding from starting one row too early: a y0 of 2.99999
            // starts at row 3, not at a sliver of row 2.
            for (u32 r = static_cast<u32>(y0 + 0.0001f); r < y1 && r < m_height; ++r) {
                f32 wy = (y0 > r) ? (r + 1) - y0 : 1.f;
                if (r + 1 > y1)
                    wy -= (r + 1) - y1;
                const u8* row = src + static_cast<std::size_t>(r) * srcPitch;
                for (u32 c = static_cast<u32>(x0 + 0.0001f); c < x1 && c < m_width; ++c) {
                    // The weight is the part of the column inside the footprint. Scaling 3 columns
                    // to 2 gives sx 1.5, so the first pixel takes column 0 at 1 and column 1 at
                    // 0.5, and the second takes column 1 at 0.5 and column 2 at 1.
                    f32 wx = (x0 > c) ? (c + 1) - x0 : 1.f;
                    if (c + 1 > x1)
                        wx -= (c + 1) - x1;
                    const f32 w = wx * wy;
                    const u8* p = row + 4 * static_cast<std::size_t>(c);
                    for (int k = 0; k < 4; ++k)
                        sum[k] += w == 1.f ? p[k] : p[k] * w;
                    total += w;
                }
            }
            u8* o = out + static_cast<std::size_t>(j) * outPitch + 4 * static_cast<std::size_t>(i);
            for (int k = 0; k < 4; ++k) {
                f32 v = total > 0 ? (bias + sum[map[k]]) / total : 0.f;
                // Clamped before the cast because converting a float outside the u8 range is
                // undefined. The cast truncates and does not round.
                if (v < 0) v = 0;
                if (v > 255) v = 255;
                o[k] = static_cast<u8>(v);
            }
        }
    }
    if (out != target)
        convert(EPF_R8G8B8A8, out, outPitch, format, static_cast<u8*>(target), pitch, width, height, false);
}

void CImage::copyToScaling(const boost::intrusive_ptr<CImage>& target, u32 pitch) {
    if (!target)
        return;
    // Equal sizes need no averaging, so the clipped copy does the work, and pitch is not used on
    // this path.
    if (target->getWidth() == m_width && target->getHeight() == m_height) {
        copyTo(target, core::position2d<s32>(0, 0), 0);
        return;
    }
    copyToScaling(target->getData(), target->getWidth(), target->getHeight(), target->getPixelFormat(), pitch, 0);
}

} // namespace zorvex::video
