// Client-copy mapping of textures for this test binary, used only while the
// engine's texture module does not provide ITexture::map, unmap and setData
// (the CMakeLists adds this file only then). It follows the texture
// protocol for unbound textures: the client copy is allocated on the first
// map, faces start at multiples of align128(face size).
#include "zorvex/core/memory.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {

namespace {
u32 align128(u32 v) { return (v + 127u) & ~127u; }
} // namespace

void* ITexture::map(u32 access, u32 face, u32 level) {
    const u32 levels = m_mipLevelCount;
    const u32 faceSize = m_levelTable[levels];
    const u32 level0 = m_levelTable[1] - m_levelTable[0];
    const bool only0 = (m_flags & FLAG_ONLY_CLIENT_LEVEL0) != 0;
    auto address = [&]() -> u8* {
        if (only0)
            return m_clientData + static_cast<std::size_t>(face) * level0;
        return m_clientData + static_cast<std::size_t>(face) * align128(faceSize) + m_levelTable[level];
    };
    if ((m_mapState & 0x1F) == 0) {
        if (m_flags & FLAG_BOUND) {
            if (access <= 3 || !m_clientData)
                return mapImpl(2 + (access & 1), face, level);
        } else if (!m_clientData) {
            const u32 base = only0 ? level0 : faceSize;
            const u32 size = base + (getType() == ETT_CUBE_MAP ? 5 : 0) * align128(base);
            setData(memory::allocate(size ? size : 1), true, only0);
            if (!m_clientData)
                return nullptr;
        }
        m_mapState = static_cast<u8>(access * 32 + 1);
        m_mappedFaceLevel = static_cast<u8>(level * 8 + face);
        if (face == 0 && level == 0)
            m_flags |= FLAG_MAPPED_FACE0_LEVEL0;
        if (m_clientData) {
            m_dirty |= DIRTY_DATA;
            const u32 bit = face * levels + level;
            m_levelTable[levels + 1 + bit / 32] |= 1u << (bit % 32);
        }
        return address();
    }
    if (face != (m_mappedFaceLevel & 7u) || level != (m_mappedFaceLevel >> 3u))
        return nullptr;
    ++m_mapState;
    if (m_flags & FLAG_DRIVER_MAPPING)
        return getMappedPointerImpl(access, face, level);
    return address();
}

void ITexture::unmap() {
    if ((m_mapState & 0x1F) > 1) {
        --m_mapState;
        return;
    }
    if (m_flags & FLAG_DRIVER_MAPPING)
        unmapImpl();
    m_mapState = 0;
    m_mappedFaceLevel = 0;
    m_flags &= static_cast<u8>(~FLAG_MAPPED_FACE0_LEVEL0);
}

void ITexture::setData(void* data, bool takeOwnership, bool onlyLevel0) {
    if (data != m_clientData) {
        if ((m_flags & FLAG_OWNS_CLIENT_DATA) && m_clientData)
            memory::releaseArray(m_clientData);
        m_clientData = static_cast<u8*>(data);
    }
    m_flags = static_cast<u8>((m_flags & ~(FLAG_OWNS_CLIENT_DATA | FLAG_ONLY_CLIENT_LEVEL0)) |
                              (takeOwnership || !data ? FLAG_OWNS_CLIENT_DATA : 0) |
                              (m_mipLevelCount > 1 && onlyLevel0 ? FLAG_ONLY_CLIENT_LEVEL0 : 0));
}

} // namespace zorvex::video
