// Construction and destruction of the texture base: description, sampling
// state defaults and the level table. The map/bind protocol is completed by
// the texture module.
#include <algorithm>
#include <cmath>

#include "zorvex/core/memory.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

ITexture::ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc)
    : IReferenceCounted(false), m_name(name ? name : ""), m_size(desc.Size.Width, desc.Size.Height),
      m_driver(driver)
{
    // Other types count as one layer deep, whatever the description says.
    m_depth = desc.Type == ETT_3D ? desc.Depth : 1;
    u32 levels = 1;
    if (desc.HasMipmaps) {
        u32 largest = std::max(std::max(desc.Size.Width, desc.Size.Height), desc.Depth);
        levels = 0;
        // Counts the halvings of the largest dimension down to 1: 256 gives 9 levels. The last
        // level's index, here 8, becomes m_maxLod.
        while (largest) {
            ++levels;
            largest >>= 1;
        }
        levels = std::max(levels, 1u);
    }
    m_mipLevelCount = u8(levels);
    m_flags = desc.IsRenderTarget ? FLAG_RENDER_TARGET : 0;
    m_dirty = DIRTY_INITIAL;
    // Packs the description into one word: type in bits 0-1, layout in 2-3, pixel format in 4-9,
    // usage in 10-11, then the two filters from bits 12 and 15.
    m_state = (desc.Type & 0x3u) | ((desc.Layout & 0x3u) << 2) | ((desc.PixelFormat & 0x3Fu) << 4) |
              ((desc.Usage & 0x3u) << 10) |
              (u32(desc.HasMipmaps ? ETF_LINEAR_MIPMAP_NEAREST : ETF_LINEAR) << 12) |
              (u32(ETF_LINEAR) << 15);
    m_maxLod = f32(levels - 1);

    const u32 faces = desc.Type == ETT_CUBE_MAP ? 6 : 1;
    // The table holds one offset per level, the total size, then one bit per face and level, all
    // set at first. A cube map with 9 levels needs 54 bits, so 2 words, and 9 + 1 + 2 = 12
    // entries.
    const u32 bitsetWords = (faces * levels + 31) / 32;
    m_levelTable = static_cast<u32*>(
        memory::allocate(sizeof(u32) * (levels + 1 + bitsetWords), memory::EMH_DEFAULT));
    const bool keepWidth = desc.Layout == ETL_LINEAR_UNIFORM_PITCH;
    u32 offset = 0;
    for (u32 l = 0; l < levels; ++l) {
        // Offsets accumulate over the levels of a single face; an unknown format leaves them all
        // 0.
        m_levelTable[l] = offset;
        if (desc.PixelFormat < EPF_UNKNOWN)
            offset += pixel_format::computeVolumeLevelSize(E_PIXEL_FORMAT(desc.PixelFormat),
                                                           desc.Size.Width, desc.Size.Height,
                                                           m_depth, u8(l), keepWidth);
    }
    m_levelTable[levels] = offset;
    m_dirty |= DIRTY_DATA;
    for (u32 w = 0; w < bitsetWords; ++w)
        m_levelTable[levels + 1 + w] = 0xFFFFFFFFu;
}

ITexture::~ITexture()
{
    // Client data may be borrowed, so its flag decides; the level table was allocated by the
    // constructor and is released regardless.
    if ((m_flags & FLAG_OWNS_CLIENT_DATA) && m_clientData)
        memory::releaseArray(m_clientData);
    m_clientData = nullptr;
    m_placeholder.reset();
    memory::release(m_levelTable);
}

u32 ITexture::getDriverType() const
{
    return m_driver ? m_driver->getDriverType() : 0;
}

} // namespace zorvex::video
