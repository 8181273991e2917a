// The global material parameters: definitions by id and name, the growable
// value block, use counts, removal and compaction.
#include "zorvex/video/CGlobalMaterialParameterManager.h"

#include <cstring>

#include "zorvex/core/log.h"
#include "zorvex/core/memory.h"

namespace zorvex::video {

namespace detail::globalmaterialparametermanager {

// Puts a definition into the empty state. The null name is what counts, since getParameterDef
// takes it as the sign of an unused entry.
void SValueTraits::release(SShaderParameterDef& def)
{
    def.Name = core::SSharedString();
    def.Semantic = 255;
    def.ValueType = 255;
    def.SubID = 255;
    def.ArraySize = 0xFFFFFFFFu;
    def.Offset = 0xFFFFFFFFu;
}

} // namespace detail::globalmaterialparametermanager

CGlobalMaterialParameterManager::CGlobalMaterialParameterManager(IVideoDriver* owner) : m_owner(owner) {}

CGlobalMaterialParameterManager::~CGlobalMaterialParameterManager()
{
    memory::release(m_begin);
    m_begin = m_used = m_capacity = nullptr;
    m_parameters.clear();
}

// Appends the parameter's values at the end of the block and returns its new id, or 0xFFFF when an
// argument is refused. Growing the block moves it, so pointers into the old block must not be kept
// across this call.
u16 CGlobalMaterialParameterManager::addParameter(const char* name, u16 type, u8 valueType, u32 arraySize,
                                                  u8 index)
{
    if (!name || !*name) {
        core::logTextWithHint("addParameter", "invalid parameter name", ELL_ERROR);
        return 0xFFFF;
    }
    // The name is looked up before the other arguments are tested, so a known name returns its id
    // even when type or size differ from the stored definition.
    const u16 existing = getParameterID(name);
    if (existing != 0xFFFF) {
        core::logTextWithHint("Global parameter exists already", name, ELL_WARNING);
        return existing;
    }
    // Types outside the name tables (an unreadable enumeration gives -1) are
    // refused like "none".
    if (type >= ESPT_COUNT) {
        core::logTextWithHint(name, "unknown parameter type", ELL_ERROR);
        return 0xFFFF;
    }
    if (valueType >= ESPVT_COUNT) {
        core::logTextWithHint(name, "unknown parameter value type", ELL_ERROR);
        return 0xFFFF;
    }
    if (arraySize == 0) {
        core::logTextWithHint(name, "null array size", ELL_ERROR);
        return 0xFFFF;
    }
    // Renderers keep a global id in 15 bits.
    if (m_parameters.getNextFreeId() >= 0x8000) {
        core::logTextWithHint(name, "too many global parameters", ELL_ERROR);
        return 0xFFFF;
    }

    const u32 used = getUsedSize();
    // The block is addressed with 32-bit offsets; a size from a file must not
    // wrap them.
    const u64 wanted = u64(used) + u64(arraySize) * shaderparameter::getElementSize(valueType);
    // This limit also protects the doubling below: a size is doubled only while it is less than
    // needed, thus below 0x80000000, and the result still fits 32 bits.
    if (wanted > 0x80000000u) {
        core::logTextWithHint(name, "array size too large", ELL_ERROR);
        return 0xFFFF;
    }
    const u32 needed = u32(wanted);
    u32 capacity = getCapacity();
    if (capacity < needed) {
        // Growth starts from the present capacity, or from 1 for an empty block. A need of 12
        // bytes goes 1, 2, 4, 8, 16; from a compacted block of 12 bytes, a need of 28 goes 24, 48.
        u32 grown = capacity ? capacity : 1;
        while (grown < needed)
            grown *= 2;
        u8* block = static_cast<u8*>(memory::allocate(grown));
        if (used)
            std::memcpy(block, m_begin, used);
        // The whole unused tail is zeroed, so parameters that are later placed in the spare room
        // start from zero as well.
        std::memset(block + used, 0, grown - used);
        memory::release(m_begin);
        m_begin = block;
        m_capacity = block + grown;
        capacity = grown;
    }
    m_used = m_begin + needed;
    // The block is tight when it has neither holes nor spare room; compactParameterBlock then has
    // nothing to gain and returns at once.
    m_tight = m_noHoles && capacity == needed;

    SShaderParameterDef def;
    def.Name = core::SSharedString(name);
    def.Semantic = type;
    def.ValueType = valueType;
    def.SubID = index;
    def.ArraySize = arraySize;
    // The old end of the block is the start of the new values: with 12 bytes used, four elements
    // of 4 bytes get offset 12 and the block then ends at 28.
    def.Offset = used;
    // The name index borrows the interned text of the definition.
    return m_parameters.insert(def.Name.c_str(), def, false);
}

u16 CGlobalMaterialParameterManager::getParameterID(const char* name) const
{
    return m_parameters.getId(name);
}

// Gives null for an entry whose name is null. The loops over entry indices in this class rely on
// that to pass over unused entries.
const SShaderParameterDef* CGlobalMaterialParameterManager::getParameterDef(u16 id) const
{
    const Collection::SEntry& entry = m_parameters.getEntry(id);
    return entry.Val.Name.isNull() ? nullptr : &entry.Val;
}

// Each grab needs one dropParameter. Material renderers grab once for each binding to a global
// parameter and drop the same number when destroyed. An id without properties is ignored.
void CGlobalMaterialParameterManager::grabParameter(u16 id)
{
    if (auto* props = m_parameters.getProperties(id))
        ++props->UseCount;
}

void CGlobalMaterialParameterManager::dropParameter(u16 id)
{
    if (auto* props = m_parameters.getProperties(id))
        --props->UseCount;
}

// An id without properties reports 0, the same as a count of zero.
u32 CGlobalMaterialParameterManager::getUseCount(u16 id) const
{
    const auto* props = m_parameters.getProperties(id);
    return props ? props->UseCount : 0;
}

// Removes a parameter only when its use count is exactly 1, so one that a renderer has grabbed on
// top of that stays and the call returns false.
bool CGlobalMaterialParameterManager::removeOne(u16 id)
{
    const auto* props = m_parameters.getProperties(id);
    if (!props || props->UseCount != 1)
        return false;
    // The value has to go first, because it is found through the definition, which the removal
    // takes away.
    releaseParameterValue(id);
    return m_parameters.remove(id, true);
}

void CGlobalMaterialParameterManager::afterRemoval()
{
    m_noHoles = false;
    m_tight = false;
    if (m_autoCompact)
        compactParameterBlock();
}

bool CGlobalMaterialParameterManager::removeParameter(u16 id)
{
    if (!removeOne(id))
        return false;
    afterRemoval();
    return true;
}

// Parameters in use are left in place, so the result can be lower than the number of parameters.
// The follow-up work runs once at the end, and not at all when nothing was removed.
u16 CGlobalMaterialParameterManager::removeAllParameters()
{
    u16 removed = 0;
    for (u16 id : m_parameters.getIdsByName())
        if (removeOne(id))
            ++removed;
    if (removed)
        afterRemoval();
    return removed;
}

bool CGlobalMaterialParameterManager::renameParameter(u16 id, const char* name, bool ownsName)
{
    return m_parameters.rename(id, name, ownsName);
}

// Lets go of what the value holds in the block. The definition and its bytes in the block stay, so
// this alone does not remove a parameter.
void CGlobalMaterialParameterManager::releaseParameterValue(u16 id)
{
    if (const SShaderParameterDef* def = getParameterDef(id))
        shaderparameter::releaseParameter(*def, m_begin);
}

void CGlobalMaterialParameterManager::releaseAllParameterValues()
{
    for (u16 id : m_parameters.getIdsByName())
        releaseParameterValue(id);
}

// Sets the values to neutral and keeps ids, names and offsets. It walks entry indices, unused ones
// included, and getParameterDef filters those out.
void CGlobalMaterialParameterManager::clearParameters()
{
    for (std::size_t id = 0; id < m_parameters.getEntryCount(); ++id)
        if (const SShaderParameterDef* def = getParameterDef(u16(id)))
            shaderparameter::resetToNeutral(*def, m_begin);
}

// Definitions are passed one at a time because each sits inside its own collection entry, so they
// do not form the plain array that a larger count would need.
void CGlobalMaterialParameterManager::duplicateParameterValues()
{
    for (std::size_t id = 0; id < m_parameters.getEntryCount(); ++id)
        if (const SShaderParameterDef* def = getParameterDef(u16(id)))
            shaderparameter::duplicateValues(def, 1, m_begin);
}

// Moves the used bytes into a block of exactly their size. They are copied as they stand, so the
// offsets in the definitions stay valid, but pointers into the old block do not. With no bytes
// used, the block becomes null.
void CGlobalMaterialParameterManager::compactParameterBlock()
{
    if (!m_noHoles || m_tight)
        return;
    const u32 used = getUsedSize();
    u8* block = used ? static_cast<u8*>(memory::allocate(used)) : nullptr;
    if (used)
        std::memcpy(block, m_begin, used);
    memory::release(m_begin);
    m_begin = block;
    m_used = m_capacity = block + used;
    m_tight = true;
}

// Turning the setting on tries to compact at once; turning it off leaves the block alone. Setting
// the same value again does nothing.
void CGlobalMaterialParameterManager::setAutoCompact(bool on)
{
    if (m_autoCompact == on)
        return;
    m_autoCompact = on;
    if (on)
        compactParameterBlock();
}

SColor CGlobalMaterialParameterManager::getParameterSColor(u16 id, u32 index) const
{
    SColor c;
    getParameter(id, index, c);
    return c;
}

// The result of getParameter is not passed on. The start value 0 is what the caller gets if
// nothing is written, so a failure looks the same as a stored 0.
f32 CGlobalMaterialParameterManager::getParameterFloat(u16 id, u32 index) const
{
    f32 f = 0.f;
    getParameter(id, index, f);
    return f;
}

core::vector2d<f32> CGlobalMaterialParameterManager::getParameterVector2(u16 id, u32 index) const
{
    core::vector2d<f32> v(0.f, 0.f);
    getParameter(id, index, v);
    return v;
}

// The pointer starts out null, so callers have to allow for a null light.
boost::intrusive_ptr<CLight> CGlobalMaterialParameterManager::getParameterLight(u16 id, u32 index) const
{
    boost::intrusive_ptr<CLight> light;
    getParameter(id, index, light);
    return light;
}

} // namespace zorvex::video
