// Materials: creation from a renderer, copies, resets, the rendered
// technique and destruction.
#include "zorvex/video/CMaterial.h"

#include <cstring>
#include <new>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// Folds the id of the technique's first shader into one byte: 0x1234 gives 0x34 ^ 0x12 = 0x26.
// Different ids can share a byte, so it serves for grouping and not for identity. Without a pass
// or a shader the id counts as 0.
u8 shaderByte(const CMaterialRenderer& renderer, u8 technique)
{
    const CMaterialRenderer::STechnique& t = renderer.getTechnique(technique);
    const u16 id = t.PassCount && t.Passes[0].Shader ? t.Passes[0].Shader->getId() : 0;
    return u8(id ^ (id >> 8));
}

} // namespace

// Uses a fresh record with the technique filled in and no source block, so the values come from
// the renderer's defaults.
boost::intrusive_ptr<CMaterial> CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, u8 technique)
{
    SCreationRecord record;
    record.Technique = technique;
    return allocate(renderer, name, record, nullptr);
}

// Computes the layout that the allocating functions and construct both depend on; a change here
// affects them together. Values start on a multiple of 8 and keys on a multiple of 4. With a
// header of 100 bytes, 10 value bytes and two techniques, values start at 104, keys at 116, and
// the size is 124.
std::size_t CMaterial::blockSize(const CMaterialRenderer& renderer, std::size_t* valuesAt, std::size_t* keysAt)
{
    // The header, then the value block, then one sort key per technique.
    *valuesAt = (sizeof(CMaterial) + 7) / 8 * 8;
    *keysAt = (*valuesAt + renderer.getValueBlockSize() + 3) / 4 * 4;
    return *keysAt + sizeof(u32) * renderer.getTechniqueCount();
}

// Builds the material inside raw memory of at least blockSize bytes. A given source must have the
// value layout of this renderer, because it is copied byte by byte.
CMaterial* CMaterial::construct(void* where, bool inProcessBuffer,
                                const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name,
                                const SCreationRecord& record, const u8* source)
{
    std::size_t valuesAt = 0, keysAt = 0;
    blockSize(*renderer, &valuesAt, &keysAt);
    u8* block = static_cast<u8*>(where);
    CMaterial* m = new (block) CMaterial();
    // The material keeps its renderer alive, since the definitions needed to release the values
    // belong to it.
    m->m_renderer = renderer;
    m->m_technique = record.Technique;
    m->m_parameterDirty = record.ParameterDirtyMask;
    m->m_hashDirty = record.HashDirtyMask;
    m->m_techniqueMapIndex = record.TechniqueMapIndex;
    m->m_techniqueCount = renderer->getTechniqueCount();
    m->m_inProcessBuffer = inProcessBuffer;
    m->m_name = core::SSharedString(name);
    m->m_values = block + valuesAt;
    m->m_sortKeys = reinterpret_cast<u32*>(block + keysAt);
    if (renderer->getParameterCount()) {
        std::memcpy(m->m_values, source ? source : renderer->getParameterBlock(), renderer->getValueBlockSize());
        // After the byte copy, both blocks refer to the same held objects. This gives the copy its
        // own hold on them, which the destructor later releases.
        shaderparameter::duplicateValues(renderer->getParameterDefs(), renderer->getParameterCount(), m->m_values);
    }
    // The shader byte takes the top 8 bits of the key: for shader id 0x1234 the key is 0x26000000.
    // Ordering by key therefore puts equal shader bytes next to each other.
    for (u8 t = 0; t < renderer->getTechniqueCount(); ++t)
        m->m_sortKeys[t] = u32(shaderByte(*renderer, t)) << 24;
    return m;
}

// Gives null without a renderer or when memory runs out. The two offsets are not used here,
// because construct works them out again.
boost::intrusive_ptr<CMaterial> CMaterial::allocate(const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                    const char* name, const SCreationRecord& record,
                                                    const u8* source)
{
    if (!renderer)
        return nullptr;
    std::size_t valuesAt = 0, keysAt = 0;
    void* block = memory::allocate(blockSize(*renderer, &valuesAt, &keysAt));
    if (!block)
        return nullptr;
    return boost::intrusive_ptr<CMaterial>(construct(block, false, renderer, name, record, source));
}

// The flag given to construct is true even for the fallback block, so such a material is still
// released through the process buffer.
boost::intrusive_ptr<CMaterial> CMaterial::allocateInProcessBuffer(
    const boost::intrusive_ptr<CMaterialRenderer>& renderer, const char* name, const SCreationRecord& record,
    const u8* source)
{
    if (!renderer)
        return nullptr;
    std::size_t valuesAt = 0, keysAt = 0;
    const std::size_t size = blockSize(*renderer, &valuesAt, &keysAt);
    // A block the heap cannot give comes from the general heap, which the
    // release through the process buffer tells apart.
    void* block = core::allocProcessBuffer(size);
    if (!block)
        block = memory::allocate(size);
    if (!block)
        return nullptr;
    return boost::intrusive_ptr<CMaterial>(construct(block, true, renderer, name, record, source));
}

// Copies a material into the process buffer. A null name keeps the name of the source, which is
// why construct gets none and the name is set afterwards.
boost::intrusive_ptr<CMaterial> CMaterial::allocateInProcessBuffer(const CMaterial& source, const char* name)
{
    boost::intrusive_ptr<CMaterial> copy =
        allocateInProcessBuffer(source.m_renderer, nullptr, source.creationRecord(), source.m_values);
    if (!copy)
        return nullptr;
    copy->m_name = name ? core::SSharedString(name) : source.m_name;
    // The masks came along, so the keys they describe come too.
    std::memcpy(copy->m_sortKeys, source.m_sortKeys, sizeof(u32) * source.m_techniqueCount);
    return copy;
}

// Gathers the state a copy has to take over besides values, name and keys. A state field added to
// the material must be added here and in construct, or copies will lose it.
CMaterial::SCreationRecord CMaterial::creationRecord() const
{
    SCreationRecord record;
    record.Technique = m_technique;
    record.ParameterDirtyMask = m_parameterDirty;
    record.HashDirtyMask = m_hashDirty;
    record.TechniqueMapIndex = m_techniqueMapIndex;
    return record;
}

// Makes the same kind of copy as allocateInProcessBuffer, but from the general heap. The keys
// computed by construct are overwritten with those of this material, to agree with the copied
// dirty masks.
boost::intrusive_ptr<CMaterial> CMaterial::clone(const char* name) const
{
    boost::intrusive_ptr<CMaterial> copy = allocate(m_renderer, nullptr, creationRecord(), m_values);
    if (!copy)
        return nullptr;
    copy->m_name = name ? core::SSharedString(name) : m_name;
    std::memcpy(copy->m_sortKeys, m_sortKeys, sizeof(u32) * m_renderer->getTechniqueCount());
    return copy;
}

CMaterial::~CMaterial()
{
    // This has to happen while m_renderer is still held, because its definitions tell which values
    // hold something.
    shaderparameter::releaseValues(m_renderer->getParameterDefs(), m_renderer->getParameterCount(), m_values);
    // The driver is told after the values have been released, so it must not read them through
    // this pointer.
    if (IVideoDriver* driver = m_renderer->getDriver())
        driver->onMaterialDestroyed(this);
}

void CMaterial::resetToDefaults()
{
    m_technique = 0;
    m_techniqueMapIndex = 0;
    // All 16 bits are set, which marks both the parameters and the hash of techniques 0 to 15 as
    // out of date.
    m_parameterDirty = m_hashDirty = 0xFFFF;
    setParameterBlock(m_renderer->getParameterBlock(), true);
}

// Replaces the whole value block; values must have the layout of this renderer. Pass releaseFirst
// as false only if the present bytes hold nothing, since they are overwritten without being
// released.
void CMaterial::setParameterBlock(const u8* values, bool releaseFirst)
{
    const u16 count = m_renderer->getParameterCount();
    // When given its own block, the material would release the very values it is about to copy, so
    // that case returns early.
    if (!count || values == m_values)
        return;
    if (releaseFirst)
        shaderparameter::releaseValues(m_renderer->getParameterDefs(), count, m_values);
    std::memcpy(m_values, values, m_renderer->getValueBlockSize());
    shaderparameter::duplicateValues(m_renderer->getParameterDefs(), count, m_values);
}

// Sets neutral values, not the renderer's defaults; resetToDefaults is the one that restores
// those.
void CMaterial::clearParameters()
{
    for (u16 i = 0; i < m_renderer->getParameterCount(); ++i)
        shaderparameter::resetToNeutral(m_renderer->getParameterDefs()[i], m_values);
}

// Lets the driver's active technique map replace the chosen technique for drawing. m_technique
// itself stays unchanged and is the answer whenever a step of the lookup yields nothing.
u8 CMaterial::getMappedTechnique() const
{
    const IVideoDriver* driver = m_renderer->getDriver();
    if (driver && driver->getActiveTechniqueMap() && driver->getTechniqueMapSource()) {
        const u32 offset = driver->getTechniqueMapSource()->getTechniqueMapOffset(m_renderer->getID());
        // This value means that the map source has no offset for the renderer, so it must not be
        // used as an index.
        if (offset != 0xFFFFFFFFu) {
            const u8* const* row = driver->getActiveTechniqueMap();
            // A row without a table for this group, or a table naming a
            // technique the renderer lacks, leaves the technique as it is.
            if (const u8* table = row[m_techniqueMapIndex]) {
                // The table holds the entries of a renderer side by side: with offset 40 and
                // technique 2, entry 42 is read. If it holds 5, the renderer must have at least
                // six techniques for it to count.
                const u8 mapped = table[offset + m_technique];
                if (mapped < m_renderer->getTechniqueCount())
                    return mapped;
            }
        }
    }
    return m_technique;
}

// A refused technique leaves the present one in place. With a renderer that has no techniques, any
// number is accepted.
bool CMaterial::setTechnique(u8 technique)
{
    // The id-only materials of the driver have no techniques of their own.
    if (m_renderer->getTechniqueCount() && technique >= m_renderer->getTechniqueCount())
        return false;
    m_technique = technique;
    return true;
}

// An index past the last technique gives 0, so callers may ask without checking the range first.
u8 CMaterial::getPassCount(u8 technique) const
{
    return technique < m_renderer->getTechniqueCount() ? m_renderer->getTechnique(technique).PassCount : 0;
}

void CMaterial::onParametersCommitted(u8 technique)
{
    // The masks have 16 bits, so a higher technique has no bit to clear. Technique 3 has bit
    // 0x0008.
    if (technique >= 16)
        return;
    const u16 bit = u16(1u << technique);
    m_parameterDirty &= u16(~bit);
    if ((m_hashDirty & bit) && getPassCount(getTechnique()) == 1)
        computeParameterHash(technique);
}

void intrusive_ptr_add_ref(const CMaterial* material)
{
    ++material->m_referenceCount;
}

void intrusive_ptr_release(const CMaterial* material)
{
    if (--material->m_referenceCount == 0) {
        CMaterial* m = const_cast<CMaterial*>(material);
        // Read before the destructor runs, because the object must not be accessed after it. The
        // material was built in raw memory, so it is destroyed explicitly and its block goes back
        // to the allocator it belongs to.
        const bool inProcessBuffer = m->m_inProcessBuffer;
        m->~CMaterial();
        if (inProcessBuffer)
            core::freeProcessBuffer(m);
        else
            memory::release(m);
    }
}

} // namespace zorvex::video
