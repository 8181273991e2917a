#pragma once
// The driver-independent half of every texture: description, sampling
// state, optional client copy of the texels with per-level dirty tracking,
// and the nested map/unmap protocol. Drivers derive their texture class from
// it and implement the six device-side operations.
#include <atomic>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/STextureDesc.h"

namespace zorvex::io {
class IAttributes;
}

namespace zorvex::video {

class IVideoDriver;

class ITexture : public IReferenceCounted
{
public:
    // Flag bits (getFlags()).
    static constexpr u8 FLAG_OWNS_CLIENT_DATA = 0x01;
    static constexpr u8 FLAG_ONLY_CLIENT_LEVEL0 = 0x02;
    static constexpr u8 FLAG_RENDER_TARGET = 0x04;
    static constexpr u8 FLAG_BOUND = 0x08;
    static constexpr u8 FLAG_BIND_FAILED = 0x10;
    static constexpr u8 FLAG_DRIVER_MAPPING = 0x20;
    static constexpr u8 FLAG_MAPPED_FACE0_LEVEL0 = 0x40;
    static constexpr u8 FLAG_COMPLETE = 0x80;

    // Dirty bits (getDirtyFlags()).
    static constexpr u16 DIRTY_DATA = 0x0001;
    static constexpr u16 DIRTY_GENERATED_MIPMAPS = 0x0002;
    static constexpr u16 DIRTY_MIN_FILTER = 0x0004;
    static constexpr u16 DIRTY_MAG_FILTER = 0x0008;
    static constexpr u16 DIRTY_WRAP_S = 0x0010;
    static constexpr u16 DIRTY_WRAP_T = 0x0020;
    static constexpr u16 DIRTY_WRAP_R = 0x0040;
    static constexpr u16 DIRTY_ANISOTROPY = 0x0080;
    static constexpr u16 DIRTY_LOD_BIAS = 0x0100;
    static constexpr u16 DIRTY_MIN_LOD = 0x0200;
    static constexpr u16 DIRTY_MAX_LOD = 0x0400;
    static constexpr u16 DIRTY_COMPARE_R_TO_TEXTURE = 0x0800;
    static constexpr u16 DIRTY_COMPARE_MODE = 0x1000;
    static constexpr u16 DIRTY_INITIAL = 0x1FFD;

    ITexture(const char* name, IVideoDriver* driver, const STextureDesc& desc);
    ~ITexture() override;

    // --- nested access to one face and level (access codes 0 to 5) ---
    void* map(u32 access, u32 face, u32 level);
    void unmap();
    void* mapDefault() { return map(5, 0, 0); }
    void unmapDefault() { unmap(); }

    void setData(void* data, bool takeOwnership, bool onlyLevel0);
    bool makeDataOwned();
    void bind(bool releaseClientData);
    bool generateMipmaps();

    // --- sampling state ---
    void setMinFilter(u32 filter);
    void setMagFilter(u32 filter);
    void setWrapU(u32 wrap);
    void setWrapV(u32 wrap);
    void setWrapW(u32 wrap);
    void setAnisotropy(f32 anisotropy);
    void setLODBias(f32 bias);
    void setMinLOD(f32 lod);
    void setMaxLOD(f32 lod);
    void setCompareRToTexture(bool on);
    void setCompareMode(u32 mode);
    // ORs bits into the dirty word and returns it.
    u16& markDirty(u16 bits)
    {
        m_dirty = u16(m_dirty | bits);
        return m_dirty;
    }
    // The maximal anisotropy, raised to at least 1; marks it dirty on change.
    void setMaxAnisotropy(f32 value)
    {
        if (value < 1.f)
            value = 1.f;
        if (value == m_anisotropy)
            return;
        m_anisotropy = value;
        markDirty(DIRTY_ANISOTROPY);
    }
    void copySamplingState(const boost::intrusive_ptr<ITexture>& other);

    void serializeAttributes(io::IAttributes* attributes) const;
    void deserializeAttributes(io::IAttributes* attributes);

    // --- accessors ---
    const std::string& getName() const { return m_name; }
    const core::dimension2d<u32>& getSize() const { return m_size; }
    u32 getDriverType() const;
    u32 getDepth() const { return m_depth; }
    u16 getId() const { return m_id; }
    void setId(u16 id) { m_id = id; } // texture manager only
    u8 getMipLevelCount() const { return m_mipLevelCount; }
    u8* getClientData() const { return m_clientData; }
    // Bytes of the client copy this texture's layout needs (what a first
    // map allocates).
    u32 getClientDataSize() const;
    // Address of a face and level inside the client copy (null without one).
    u8* getClientLevelData(u32 face, u32 level) const;
    // Number of faces: 6 for a cube map, else 1.
    u32 getFaceCount() const { return getType() == 2 ? 6u : 1u; }
    // Whether a face and level must still be uploaded.
    bool isLevelDirty(u32 face, u32 level) const;
    // Written by the texture manager (placeholder and completion) and drivers.
    void setPlaceholder(const boost::intrusive_ptr<ITexture>& placeholder) { m_placeholder = placeholder; }
    void setFlags(u8 bits, bool on)
    {
        if (on)
            m_flags |= bits;
        else
            m_flags &= u8(~bits);
    }
    const u32* getLevelTable() const { return m_levelTable; }
    IVideoDriver* getDriver() const { return m_driver; }
    u32 getStateWord() const { return m_state; }
    u32 getType() const { return m_state & 0x3u; }
    u32 getLayout() const { return (m_state >> 2) & 0x3u; }
    u32 getPixelFormat() const { return (m_state >> 4) & 0x3Fu; }
    u32 getUsage() const { return (m_state >> 10) & 0x3u; }
    u32 getMinFilter() const { return (m_state >> 12) & 0x7u; }
    u32 getMagFilter() const { return (m_state >> 15) & 0x7u; }
    u32 getWrapU() const { return (m_state >> 18) & 0x7u; }
    u32 getWrapV() const { return (m_state >> 21) & 0x7u; }
    u32 getWrapW() const { return (m_state >> 24) & 0x7u; }
    bool getCompareRToTexture() const { return (m_state >> 27) & 0x1u; }
    u32 getCompareMode() const { return (m_state >> 28) & 0x7u; }
    f32 getAnisotropy() const { return m_anisotropy; }
    f32 getLODBias() const { return m_lodBias; }
    f32 getMinLOD() const { return m_minLod; }
    f32 getMaxLOD() const { return m_maxLod; }
    u8 getFlags() const { return m_flags; }
    bool hasFlag(u8 bits) const { return (m_flags & bits) != 0; }
    u16 getDirtyFlags() const { return m_dirty; }
    u8 getMapState() const { return m_mapState; }
    u8 getMapCount() const { return m_mapState & 0x1Fu; }
    u8 getMappedFaceLevel() const { return m_mappedFaceLevel; }
    const boost::intrusive_ptr<ITexture>& getPlaceholder() const { return m_placeholder; }
    u32 getLastUsedFrame() const { return m_lastUsedFrame; }
    void setLastUsedFrame(u32 frame) { m_lastUsedFrame = frame; }

protected:
    // The manager renames, unbinds and completes registered textures.
    friend class CTextureManager;

    // Device side, implemented by each driver's texture class.
    virtual bool bindImpl(bool releaseClientData) = 0;
    virtual void unbindImpl() = 0;
    virtual void* mapImpl(u32 access, u32 face, u32 level) = 0;
    virtual void unmapImpl() = 0;
    virtual void* getMappedPointerImpl(u32 access, u32 face, u32 level) = 0;
    virtual void generateMipmapsImpl() = 0;

    std::string m_name;
    core::dimension2d<u32> m_size;
    u32 m_depth = 1;
    u8* m_clientData = nullptr;
    u32* m_levelTable = nullptr;     // levels + 1 offsets, then the level dirty bitset
    IVideoDriver* m_driver = nullptr; // not counted
    u32 m_state = 0;                 // description and sampling state bit fields
    u16 m_id = 0xFFFF;
    u8 m_mipLevelCount = 1;
    // Written on the thread that fills a texture loaded in the background
    // while the main thread reads the completion bit.
    std::atomic<u8> m_flags{0};
    u16 m_dirty = DIRTY_INITIAL;
    u8 m_mapState = 0;        // bits 0-4 nesting count, bits 5-7 outermost access
    u8 m_mappedFaceLevel = 0; // bits 0-2 face, bits 3-7 level
    f32 m_anisotropy = 1.f;
    f32 m_lodBias = 0.f;
    f32 m_minLod = 0.f;
    f32 m_maxLod = 0.f;
    boost::intrusive_ptr<ITexture> m_placeholder;
    u32 m_lastUsedFrame = 0;
};

} // namespace zorvex::video
