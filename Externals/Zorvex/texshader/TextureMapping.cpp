// Nested mapping of a texture's faces and levels and the replacement of its
// client copy. Kept apart from the rest of the texture so that it stays a
// unit of its own.
#include "zorvex/core/memory.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {

namespace {

void markLevel(u32* bitset, u32 bit)
{
    bitset[bit / 32] |= 1u << (bit % 32);
}

} // namespace

void* ITexture::map(u32 access, u32 face, u32 level)
{
    const u32 levels = m_mipLevelCount;
    if ((m_mapState & 0x1Fu) == 0) {
        // Refuse what lies outside the texture: no face or level beyond it,
        // no access code the three state bits cannot hold.
        if (access > 5 || face >= getFaceCount() || level >= levels)
            return nullptr;
        if (m_flags & FLAG_BOUND) {
            if (access <= 3 || !m_clientData)
                return mapImpl(2 + (access & 1), face, level);
        } else if (!m_clientData) {
            const u32 size = getClientDataSize();
            void* data = memory::allocate(size ? size : 1, memory::EMH_DEFAULT);
            setData(data, true, (m_flags & FLAG_ONLY_CLIENT_LEVEL0) != 0);
            if (!m_clientData)
                return nullptr;
        }
        m_mapState = u8(access * 32 + 1);
        m_mappedFaceLevel = u8(level * 8 + face);
        if (face == 0 && level == 0)
            m_flags |= FLAG_MAPPED_FACE0_LEVEL0;
        if (m_clientData) {
            m_dirty |= DIRTY_DATA;
            markLevel(m_levelTable + levels + 1, face * levels + level);
        }
        return getClientLevelData(face, level);
    }

    if ((m_mappedFaceLevel & 0x7u) != face || (m_mappedFaceLevel >> 3) != level)
        return nullptr;
    // The nesting count has five bits; a 32nd level would spill into the
    // access code.
    if ((m_mapState & 0x1Fu) == 0x1Fu)
        return nullptr;
    ++m_mapState;
    if (m_flags & FLAG_DRIVER_MAPPING)
        return getMappedPointerImpl(access, face, level);
    return getClientLevelData(face, level);
}

void ITexture::unmap()
{
    if ((m_mapState & 0x1Fu) > 1) {
        --m_mapState;
        return;
    }
    if (m_flags & FLAG_DRIVER_MAPPING)
        unmapImpl();
    m_mapState = 0;
    m_mappedFaceLevel = 0;
    m_flags &= u8(~FLAG_MAPPED_FACE0_LEVEL0);
}

void ITexture::setData(void* data, bool takeOwnership, bool onlyLevel0)
{
    const u32 levels = m_mipLevelCount;
    const u32 faces = getFaceCount();
    u32* bitset = m_levelTable + levels + 1;
    const u32 bitsetWords = (faces * levels + 31) / 32;

    const bool changed = data != m_clientData;
    if (changed) {
        if ((m_flags & FLAG_OWNS_CLIENT_DATA) && m_clientData)
            memory::releaseArray(m_clientData);
        m_clientData = static_cast<u8*>(data);
    }

    if (!m_clientData) {
        m_flags |= FLAG_OWNS_CLIENT_DATA;
        if (m_flags & FLAG_BOUND)
            m_dirty &= u16(~DIRTY_DATA);
        m_dirty &= u16(~DIRTY_GENERATED_MIPMAPS);
        setFlags(FLAG_ONLY_CLIENT_LEVEL0, levels > 1 && onlyLevel0);
        return;
    }

    setFlags(FLAG_OWNS_CLIENT_DATA, takeOwnership);
    if (levels > 1 && onlyLevel0) {
        if (!(m_flags & FLAG_ONLY_CLIENT_LEVEL0))
            for (u32 w = 0; w < bitsetWords; ++w)
                bitset[w] = 0;
        m_flags |= FLAG_ONLY_CLIENT_LEVEL0;
    } else {
        m_flags &= u8(~FLAG_ONLY_CLIENT_LEVEL0);
    }

    if (!changed)
        return;
    m_dirty |= DIRTY_DATA;
    if (m_flags & FLAG_ONLY_CLIENT_LEVEL0) {
        for (u32 f = 0; f < faces; ++f)
            markLevel(bitset, f * levels);
    } else {
        for (u32 w = 0; w < bitsetWords; ++w)
            bitset[w] = 0xFFFFFFFFu;
    }
}

} // namespace zorvex::video
