// The driver-independent texture: client-copy layout, binding, sampling
// state and the attribute dump.
#include <cstring>

#include "zorvex/core/memory.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/EPixelFormat.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// Handles the parts of a texture that do not depend on the driver: where each face and level lies
// in the client copy, when the texture is bound, and its sampling state. One table holds the level
// offsets, then the end of the chain, then the dirty bits, so the level count is needed to find
// anything behind the offsets. The filter, wrap and compare settings share one packed word, and
// each setter also marks what changed in m_dirty. Reading attributes and copying from another
// texture go through these setters, so their range checks and dirty marks apply there too.
u32 align128(u32 v)
{
    return (v + 127u) & ~127u;
}

// Driver capability: the driver can compute lower levels itself.
constexpr u32 CAPABILITY_GENERATE_MIPMAPS = 0x4;

} // namespace

u32 ITexture::getClientDataSize() const
{
    // The entry after the last level's offset holds the end of the chain, which is the size of one
    // face with all its levels.
    const u32 levels = m_mipLevelCount;
    const u32 base = (m_flags & FLAG_ONLY_CLIENT_LEVEL0) ? m_levelTable[1] - m_levelTable[0]
                                                         : m_levelTable[levels];
    // Five cube faces are padded to 128 bytes and the last one is not. A face of 100 bytes gives
    // 100 + 5 * 128 = 740.
    return base + (getType() == ETT_CUBE_MAP ? 5u : 0u) * align128(base);
}

u8* ITexture::getClientLevelData(u32 face, u32 level) const
{
    if (!m_clientData)
        return nullptr;
    if (m_flags & FLAG_ONLY_CLIENT_LEVEL0)
        return m_clientData + face * (m_levelTable[1] - m_levelTable[0]);
    // Faces start at multiples of the padded chain size, and the level offset is added within the
    // face. With a chain of 340 bytes, padded to 384, face 2 and a level at offset 256 give 2 *
    // 384 + 256 = 1024.
    return m_clientData + face * align128(m_levelTable[m_mipLevelCount]) + m_levelTable[level];
}

bool ITexture::isLevelDirty(u32 face, u32 level) const
{
    const u32 levels = m_mipLevelCount;
    if (face >= getFaceCount() || level >= levels)
        return false;
    // Dirty bits are numbered face by face and lie behind the levels + 1 offsets. With 10 levels,
    // face 3 and level 4 give bit 34, which is bit 2 of table word 12.
    const u32 bit = face * levels + level;
    return (m_levelTable[levels + 1 + bit / 32] >> (bit % 32)) & 1u;
}

// Returns true only when a copy was made; having no data, or owning it already, gives false. The
// copy spans the full client layout, so offsets computed from the level table stay valid.
bool ITexture::makeDataOwned()
{
    if (!m_clientData || (m_flags & FLAG_OWNS_CLIENT_DATA))
        return false;
    const u32 size = getClientDataSize();
    // A size of zero still requests one byte.
    u8* copy = static_cast<u8*>(memory::allocate(size ? size : 1, memory::EMH_DEFAULT));
    std::memcpy(copy, m_clientData, size);
    // The borrowed block is not ours to free: swap the pointer directly.
    m_clientData = copy;
    m_flags |= FLAG_OWNS_CLIENT_DATA;
    return true;
}

// Does nothing for a bound texture whose data is unchanged; changes to the sampling state alone do
// not lead to a new upload here. The reference count check matters because wrapping an uncounted
// object in an intrusive_ptr would take its count from 0 to 1 and back, destroying the texture
// inside its own method.
void ITexture::bind(bool releaseClientData)
{
    if ((m_flags & FLAG_BOUND) && !(m_dirty & DIRTY_DATA))
        return;
    if (!bindImpl(releaseClientData))
        return;
    // Make the device really upload the texture by drawing once with it,
    // unless a draw or a render-target push is under way. The texture is
    // handed over counted; an object nobody holds yet is not.
    if (m_driver && (m_driver->getCapabilityFlags() & EVCF_POINT_STREAMS) &&
        !(m_driver->getStateFlags() & (EVSF_IN_DRAW | EVSF_PUSHING_RENDER_TARGET)) && getReferenceCount() > 0)
        m_driver->forceCommitTexture(boost::intrusive_ptr<ITexture>(this));
}

bool ITexture::generateMipmaps()
{
    if (m_mipLevelCount <= 1 || !m_driver || !(m_driver->getCapabilityFlags() & CAPABILITY_GENERATE_MIPMAPS))
        return false;
    // The texture must be bound with current data before the driver derives the lower levels from
    // it; false asks to keep the client copy.
    bind(false);
    generateMipmapsImpl();
    return true;
}

namespace {

void setField(u32& state, u32 shift, u32 mask, u32 value)
{
    // Clears the field and then inserts the masked value, so the neighbouring fields survive. With
    // shift 12, mask 7 and value 5, the bits 0x7000 are cleared and 0x5000 is set.
    state = (state & ~(mask << shift)) | ((value & mask) << shift);
}

} // namespace

void ITexture::setMinFilter(u32 filter)
{
    if (filter >= ETF_COUNT || filter == getMinFilter())
        return;
    // Filters from this value on need lower levels, so a texture with a single level keeps its
    // present filter.
    if (m_mipLevelCount <= 1 && filter >= ETF_NEAREST_MIPMAP_NEAREST)
        return;
    setField(m_state, 12, 0x7, filter);
    m_dirty |= DIRTY_MIN_FILTER;
}

void ITexture::setMagFilter(u32 filter)
{
    if (filter >= ETF_COUNT || filter == getMagFilter())
        return;
    setField(m_state, 15, 0x7, filter);
    m_dirty |= DIRTY_MAG_FILTER;
}

void ITexture::setWrapU(u32 wrap)
{
    // The limit is the width of the three-bit field, not the number of named wrap modes.
    if (wrap > 7 || wrap == getWrapU())
        return;
    setField(m_state, 18, 0x7, wrap);
    m_dirty |= DIRTY_WRAP_S;
}

void ITexture::setWrapV(u32 wrap)
{
    if (wrap > 7 || wrap == getWrapV())
        return;
    setField(m_state, 21, 0x7, wrap);
    m_dirty |= DIRTY_WRAP_T;
}

void ITexture::setWrapW(u32 wrap)
{
    if (wrap > 7 || wrap == getWrapW())
        return;
    setField(m_state, 24, 0x7, wrap);
    m_dirty |= DIRTY_WRAP_R;
}

void ITexture::setCompareRToTexture(bool on)
{
    if (on == getCompareRToTexture())
        return;
    setField(m_state, 27, 0x1, on ? 1 : 0);
    m_dirty |= DIRTY_COMPARE_R_TO_TEXTURE;
}

void ITexture::setCompareMode(u32 mode)
{
    if (mode > 7 || mode == getCompareMode())
        return;
    setField(m_state, 28, 0x7, mode);
    m_dirty |= DIRTY_COMPARE_MODE;
}

void ITexture::setAnisotropy(f32 anisotropy)
{
    setMaxAnisotropy(anisotropy);
}

void ITexture::setLODBias(f32 bias)
{
    // Setting the same value again leaves the dirty flag alone, so no needless state update is
    // requested.
    if (bias == m_lodBias)
        return;
    m_lodBias = bias;
    m_dirty |= DIRTY_LOD_BIAS;
}

void ITexture::setMinLOD(f32 lod)
{
    if (lod == m_minLod)
        return;
    m_minLod = lod;
    m_dirty |= DIRTY_MIN_LOD;
}

void ITexture::setMaxLOD(f32 lod)
{
    if (lod == m_maxLod)
        return;
    m_maxLod = lod;
    m_dirty |= DIRTY_MAX_LOD;
}

void ITexture::copySamplingState(const boost::intrusive_ptr<ITexture>& other)
{
    if (!other || other.get() == this)
        return;
    setAnisotropy(other->getAnisotropy());
    setLODBias(other->getLODBias());
    setMinLOD(other->getMinLOD());
    setMaxLOD(other->getMaxLOD());
    // The target's own rules still apply: if it has a single level, a mipmap filter from the other
    // texture is ignored and its old filter stays.
    setMinFilter(other->getMinFilter());
    setMagFilter(other->getMagFilter());
    setWrapU(other->getWrapU());
    setWrapV(other->getWrapV());
}

namespace {

void addEnumSafe(io::IAttributes* out, const char* name, u32 value, const char* const* names, u32 count,
                 bool flag)
{
    // Values without a name are written as "unknown" rather than read past the name table. A wrap
    // value of 6 fits its field, but there are only 5 names, so it takes this branch.
    if (value < count)
        out->addEnum(name, s32(value), names, flag);
    else
        out->addEnum(name, "unknown", names, flag);
}

// The pixel-format names as a null-terminated list, as enumeration
// attributes need it.
const char* const* pixelFormatNameList()
{
    // The extra last element is never filled and stays null, which ends the list. The first call
    // fills the other entries, and later calls see names[0] set.
    static const char* names[EPF_UNKNOWN + 1] = {};
    if (!names[0])
        for (u32 i = 0; i < EPF_UNKNOWN; ++i)
            names[i] = pixel_format::getName(i);
    return names;
}

} // namespace

void ITexture::serializeAttributes(io::IAttributes* out) const
{
    if (!out)
        return;
    const u32 format = getPixelFormat();
    // An unknown format has no pitch to compute, so both pitch entries become 0.
    const u32 pitch = format < EPF_UNKNOWN ? pixel_format::computePitch(E_PIXEL_FORMAT(format), m_size.Width) : 0;
    out->addString("Name", m_name.c_str(), true);
    out->addInt("Id", m_id, true);
    addEnumSafe(out, "Type", getType(), getTextureTypeStrings(), ETT_COUNT, true);
    addEnumSafe(out, "Layout", getLayout(), getTextureLayoutStrings(), ETL_COUNT, true);
    addEnumSafe(out, "Usage", getUsage(), getBufferUsageStrings(), 4, true);
    addEnumSafe(out, "Pixel Format", format, pixelFormatNameList(), EPF_UNKNOWN, true);
    out->addInt("Width", s32(m_size.Width), true);
    out->addInt("Height", s32(m_size.Height), true);
    out->addInt("Depth", s32(m_depth), true);
    out->addInt("Size", s32(getClientDataSize()), true);
    out->addInt("Pitch", s32(pitch), true);
    out->addInt("Slice Pitch", s32(pitch * m_size.Height), true);
    out->addInt("Mipmap Count", m_mipLevelCount, true);
    out->addBool("Has Only Client Level 0", (m_flags & FLAG_ONLY_CLIENT_LEVEL0) != 0, true);
    out->addBool("Is Render Target", (m_flags & FLAG_RENDER_TARGET) != 0, true);
    // The bound flag is tested first, so a texture that carries both flags is reported as bound.
    out->addString("Bind Status",
                   (m_flags & FLAG_BOUND) ? "bound" : (m_flags & FLAG_BIND_FAILED) ? "failed" : "not bound", true);

    // This is the only group deserializeAttributes reads; the entries above it merely describe the
    // texture. A key changed here must change there as well.
    out->enterGroup("Sampling State");
    addEnumSafe(out, "Min Filter", getMinFilter(), getTextureFilterStrings(), ETF_COUNT, false);
    addEnumSafe(out, "Max Filter", getMagFilter(), getTextureFilterStrings(), ETF_COUNT, false);
    addEnumSafe(out, "Wrap S", getWrapU(), getTextureWrapStrings(), 5, false);
    addEnumSafe(out, "Wrap T", getWrapV(), getTextureWrapStrings(), 5, false);
    addEnumSafe(out, "Wrap R", getWrapW(), getTextureWrapStrings(), 5, false);
    out->addBool("Compare R To Texture", getCompareRToTexture(), false);
    addEnumSafe(out, "Compare Mode", getCompareMode(), getCompareFuncStrings(), 8, false);
    out->addFloat("Anisotropy", m_anisotropy, false);
    out->addFloat("LOD Bias", m_lodBias, false);
    out->addFloat("Min LOD", m_minLod, false);
    out->addFloat("Max LOD", m_maxLod, false);
    out->leaveGroup();
}

void ITexture::deserializeAttributes(io::IAttributes* in)
{
    if (!in)
        return;
    in->enterGroup("Sampling State");
    // Only values that are present and name a known entry are applied: an
    // unknown text would otherwise write -1 across the neighbouring fields.
    auto readEnum = [in](const char* name, const char* const* names, u32 count, auto apply) {
        if (!in->existsAttribute(name))
            return;
        const s32 v = in->getEnumIndex(name, names);
        if (v >= 0 && u32(v) < count)
            apply(u32(v));
    };
    readEnum("Min Filter", getTextureFilterStrings(), ETF_COUNT, [this](u32 v) { setMinFilter(v); });
    // The magnification filter is stored under the key "Max Filter", in both directions.
    readEnum("Max Filter", getTextureFilterStrings(), ETF_COUNT, [this](u32 v) { setMagFilter(v); });
    readEnum("Wrap S", getTextureWrapStrings(), 5, [this](u32 v) { setWrapU(v); });
    readEnum("Wrap T", getTextureWrapStrings(), 5, [this](u32 v) { setWrapV(v); });
    readEnum("Wrap R", getTextureWrapStrings(), 5, [this](u32 v) { setWrapW(v); });
    if (in->existsAttribute("Compare R To Texture"))
        setCompareRToTexture(in->getBool("Compare R To Texture"));
    readEnum("Compare Mode", getCompareFuncStrings(), 8, [this](u32 v) { setCompareMode(v); });
    if (in->existsAttribute("Anisotropy"))
        setAnisotropy(in->getFloat("Anisotropy"));
    if (in->existsAttribute("LOD Bias"))
        setLODBias(in->getFloat("LOD Bias"));
    if (in->existsAttribute("Min LOD"))
        setMinLOD(in->getFloat("Min LOD"));
    if (in->existsAttribute("Max LOD"))
        setMaxLOD(in->getFloat("Max LOD"));
    in->leaveGroup();
}

} // namespace zorvex::video
