// Material renderers: the one-block creation with the three binding runs,
// lookups, render-state changes, light collection and destruction.
#include "zorvex/video/CMaterialRenderer.h"

#include <cstring>
#include <new>
#include <set>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/memory.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::video {

namespace {

// In a binding entry this bit marks a global parameter, and the lower 15 bits are its id. Without
// the bit, the entry is an index into the renderer's own definitions.
constexpr u16 GLOBAL_BIT = 0x8000;

// Rounds up to the next multiple: 13 with alignment 8 becomes 20 / 8 * 8 = 16. A multiple stays as
// it is.
std::size_t alignUp(std::size_t v, std::size_t a)
{
    return (v + a - 1) / a * a;
}

// These types make up the second binding run, apart from the ordinary parameters.
bool isSpecialType(u16 type)
{
    return type == ESPT_TEXTURE || type == ESPT_LIGHT || type == ESPT_TEXTURE_BIAS;
}

} // namespace

// Counts, over both shader stages, the parameters the driver does not fill itself. With 5
// parameters of which 2 are filled, and 3 of which 3 are filled, the result is 3. The comparison
// keeps the unsigned subtraction from wrapping.
u16 CMaterialRenderer::getBindableParameterCount(const IShader* shader)
{
    if (!shader)
        return 0;
    u32 n = 0;
    for (u8 stage = 0; stage < 2; ++stage) {
        const IShader::SParameterGroup& g = shader->getParameterGroup(stage);
        if (g.Count > g.DriverFilledCount)
            n += g.Count - g.DriverFilledCount;
    }
    return u16(n);
}

boost::intrusive_ptr<CMaterialRenderer>
CMaterialRenderer::allocate(IVideoDriver* driver, u16 id, const char* name, const STechniqueDesc* techniques,
                            u8 techniqueCount, u16 parameterCount, const SShaderParameterDef* const* definitions,
                            u32 valueBlockSize, u16 bindingEntryCount, const u16* bindingEntries)
{
    // 1. Sizes of the areas, in the order of the block.
    u32 passCount = 0;
    u32 bindingTotal = 0;
    // The binding total must follow the same rule as the filling loop below, which moves through
    // the binding area without checking its end.
    for (u8 t = 0; t < techniqueCount; ++t) {
        passCount += techniques[t].PassCount;
        for (u8 p = 0; p < techniques[t].PassCount; ++p)
            if (techniques[t].Passes[p].HasBindings)
                bindingTotal += CMaterialRenderer::getBindableParameterCount(techniques[t].Passes[p].Shader.get());
    }
    const std::size_t nameLength = name ? std::strlen(name) : 0;
    // From here on, size is the running end of the block, and each name ending in At records where
    // an area starts after alignment. The fields set further down use these offsets, so the two
    // places must change together.
    std::size_t size = sizeof(CMaterialRenderer);
    const std::size_t techniqueAt = size = alignUp(size, alignof(STechnique));
    size += sizeof(STechnique) * techniqueCount;
    const std::size_t definitionAt = size = alignUp(size, alignof(SShaderParameterDef));
    size += sizeof(SShaderParameterDef) * parameterCount;
    const std::size_t valuesAt = size = alignUp(size, 8);
    size += valueBlockSize;
    const std::size_t passAt = size = alignUp(size, alignof(SRenderPass));
    size += sizeof(SRenderPass) * passCount;
    const std::size_t bindingAt = size = alignUp(size, alignof(SShaderParameterBinding));
    // Each bindable parameter needs room for one index and one pair. A pass stores its indices
    // first and its pairs directly behind them.
    size += bindingTotal * (sizeof(u16) + sizeof(SShaderParameterBinding));
    const std::size_t nameAt = size;
    // The extra byte holds the terminator, so a null name is stored as an empty string.
    size += nameLength + 1;

    u8* block = static_cast<u8*>(memory::allocate(size));
    if (!block)
        return nullptr;

    // 2. Fields.
    CMaterialRenderer* r = new (block) CMaterialRenderer();
    r->m_driver = driver;
    r->m_techniqueMapSlot = driver ? driver->getActiveTechniqueMapSlot() : nullptr;
    r->m_id = id;
    r->m_parameterCount = parameterCount;
    r->m_techniqueCount = techniqueCount;
    r->m_valueBlockSize = valueBlockSize;
    r->m_techniques = reinterpret_cast<STechnique*>(block + techniqueAt);
    r->m_definitions = reinterpret_cast<SShaderParameterDef*>(block + definitionAt);
    r->m_values = block + valuesAt;
    r->m_passes = reinterpret_cast<SRenderPass*>(block + passAt);

    // 5 (first, so that the partition can read the types). Definitions and
    // the zeroed default block.
    for (u16 i = 0; i < parameterCount; ++i)
        new (&r->m_definitions[i]) SShaderParameterDef(*definitions[i]);
    // The defaults start as zero bytes whatever the definitions say; materials created from this
    // renderer copy this block.
    std::memset(r->m_values, 0, valueBlockSize);

    CGlobalMaterialParameterManager* globals = driver ? driver->getGlobalMaterialParameterManager() : nullptr;
    u8* bindingArea = block + bindingAt;
    // Counts on across all passes, because the entry list is one flat sequence: if the first pass
    // takes 3 entries, the next one begins at entry 3.
    u32 entry = 0;
    SRenderPass* pass = r->m_passes;
    for (u8 t = 0; t < techniqueCount; ++t) {
        const STechniqueDesc& source = techniques[t];
        // Passes of all techniques lie in one array, one technique after another, and each
        // technique points at its first. getTotalPassCount depends on this order.
        SRenderPass* first = pass;
        // 3. Passes.
        for (u8 p = 0; p < source.PassCount; ++p, ++pass) {
            const SPassDesc& sp = source.Passes[p];
            new (pass) SRenderPass();
            pass->RenderState = sp.RenderState;
            pass->Shader = sp.Shader;
            pass->RenderStateChanged = 1;
            const u16 n = sp.HasBindings ? CMaterialRenderer::getBindableParameterCount(sp.Shader.get()) : 0;
            if (!n)
                continue;
            u16* indices = reinterpret_cast<u16*>(bindingArea);
            auto* pairs = reinterpret_cast<SShaderParameterBinding*>(bindingArea + n * sizeof(u16));
            bindingArea += n * (sizeof(u16) + sizeof(SShaderParameterBinding));
            // An entry the list does not hold stays unbound.
            for (u16 k = 0; k < n; ++k)
                indices[k] = entry + k < bindingEntryCount ? bindingEntries[entry + k] : u16(0x7FFF);
            entry += n;
            pass->ParameterIndices = indices;
            pass->Bindings = pairs;
            pass->BindingCount = n;
            // 4. Pairs in shader order, then the stable three-way partition.
            void* scratch = core::allocProcessBuffer(n * sizeof(SShaderParameterBinding));
            if (!scratch)
                scratch = memory::allocate(n * sizeof(SShaderParameterBinding));
            auto* ordered = static_cast<SShaderParameterBinding*>(scratch);
            u16 k = 0;
            for (u8 stage = 0; stage < 2; ++stage) {
                const IShader::SParameterGroup& g = sp.Shader->getParameterGroup(stage);
                // k runs on through both stages, so ordered[k] and indices[k] describe the same
                // parameter. The parameters filled by the driver are passed over, just as in
                // getBindableParameterCount.
                for (u16 i = g.DriverFilledCount; i < g.Count; ++i, ++k) {
                    // The top bit of the shader slot tells the stage: parameter 3 of stage 1
                    // becomes 0x8003.
                    ordered[k] = SShaderParameterBinding{u16(stage * 0x8000 + i), indices[k]};
                    // One grab is made per binding, so a global parameter bound twice counts
                    // twice. The destructor drops by the same rule.
                    if ((indices[k] & GLOBAL_BIT) && globals)
                        globals->grabParameter(u16(indices[k] & 0x7FFF));
                }
            }
            // Appends the pairs of one kind in their present order. The write position pairs
            // carries over between calls, so the three runs lie directly one after another.
            auto run = [&](u16 kind) {
                u16 count = 0;
                for (u16 j = 0; j < n; ++j) {
                    const u16 e = ordered[j].Parameter;
                    // The range test comes before the definition is read. An unbound entry,
                    // 0x7FFF, counts as ordinary when the renderer has no parameter of that index.
                    const u16 k2 = (e & GLOBAL_BIT) ? 2
                                   : (e < parameterCount && isSpecialType(r->m_definitions[e].Semantic)) ? 1
                                                                                                           : 0;
                    if (k2 != kind)
                        continue;
                    SShaderParameterBinding b = ordered[j];
                    // The pair loses the global bit, since its run already tells what kind it is.
                    // ParameterIndices keeps the bit, and the destructor needs it there.
                    b.Parameter = u16(e & 0x7FFF);
                    *pairs++ = b;
                    ++count;
                }
                return count;
            };
            // Entries 4, 0x8002, 1 and 0, with 1 being a texture, become 4, 0, then 1, then global
            // 2. The counts are 2 and 1; the global count is not stored, as 4 - 2 - 1 gives it.
            pass->OrdinaryCount = run(0);
            pass->SpecialCount = run(1);
            run(2);
            core::freeProcessBuffer(ordered);
        }
        STechnique* technique = new (&r->m_techniques[t]) STechnique();
        technique->Name = core::SSharedString(source.Name);
        technique->PassCount = source.PassCount;
        technique->Passes = first;
    }

    char* text = reinterpret_cast<char*>(block + nameAt);
    if (nameLength)
        std::memcpy(text, name, nameLength);
    // The name lives at the end of the block, so the caller's string need not outlive this call.
    text[nameLength] = 0;
    r->m_name = text;
    // 6. The returned handle holds the first reference.
    return boost::intrusive_ptr<CMaterialRenderer>(r);
}

CMaterialRenderer::~CMaterialRenderer()
{
    // Must come first: the definitions say which values hold something, and they are destroyed at
    // the end of this function.
    shaderparameter::releaseValues(m_definitions, m_parameterCount, m_values);
    CGlobalMaterialParameterManager* globals = m_driver ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    // Has to be read before the techniques are destroyed, since it is worked out from the last of
    // them.
    const u32 passCount = getTotalPassCount();
    for (u32 p = 0; p < passCount; ++p) {
        SRenderPass& pass = m_passes[p];
        // Undoes the grabs made at creation, one for each entry with the global bit.
        if (globals && pass.Shader && pass.ParameterIndices)
            for (u16 k = 0; k < pass.BindingCount; ++k)
                if (pass.ParameterIndices[k] & GLOBAL_BIT)
                    globals->dropParameter(u16(pass.ParameterIndices[k] & 0x7FFF));
        pass.~SRenderPass();
    }
    for (u8 t = 0; t < m_techniqueCount; ++t)
        m_techniques[t].~STechnique();
    for (u16 i = 0; i < m_parameterCount; ++i)
        m_definitions[i].~SShaderParameterDef();
}

// The last technique ends where the pass array ends: if it starts at pass 5 and has 2 passes, the
// total is 7.
u32 CMaterialRenderer::getTotalPassCount() const
{
    if (!m_techniqueCount)
        return 0;
    const STechnique& last = m_techniques[m_techniqueCount - 1];
    return u32(last.Passes - m_passes) + last.PassCount;
}

// Finds the first parameter of a type at or after start; passing the last result plus one goes on
// to the next match. The count is 16 bits wide, so 0xFFFF can never be a valid index and is free
// to mean none.
u16 CMaterialRenderer::getParameterID(u16 type, u16 start) const
{
    for (u32 i = start; i < m_parameterCount; ++i)
        if (m_definitions[i].Semantic == type)
            return u16(i);
    return 0xFFFF;
}

u16 CMaterialRenderer::getParameterIDByName(const char* name, u16 start) const
{
    const core::SSharedString handle(name, false);
    // A null handle ends the search here, as it could otherwise match a definition whose name is
    // null.
    if (handle.isNull())
        return 0xFFFF;
    for (u32 i = start; i < m_parameterCount; ++i)
        if (m_definitions[i].Name == handle)
            return u16(i);
    return 0xFFFF;
}

// The technique count fits in 8 bits, so the highest possible index is 254 and 255 is free to mean
// not found.
u8 CMaterialRenderer::getTechniqueID(const char* name) const
{
    const core::SSharedString handle(name, false);
    if (handle.isNull())
        return 255;
    for (u8 t = 0; t < m_techniqueCount; ++t)
        if (m_techniques[t].Name == handle)
            return t;
    return 255;
}

void CMaterialRenderer::setRenderState(u8 technique, u8 pass, const detail::renderpass::SRenderState& state)
{
    SRenderPass& p = getPass(technique, pass);
    // Compares raw bytes, so an equal state leaves the changed flag as it was. The flag is only
    // ever raised here, not cleared.
    if (std::memcmp(&p.RenderState, &state, sizeof(state)) == 0)
        return;
    p.RenderState = state;
    p.RenderStateChanged = 1;
}

// The result is the number of different light parameters that the pass binds, not their ids. They
// go into a set so that a light used by both shader stages counts once.
u16 CMaterialRenderer::collectPassParameterIDs(u8 technique, u8 pass) const
{
    const SRenderPass& p = getPass(technique, pass);
    if (!p.ParameterIndices)
        return 0;
    std::set<u16, std::less<u16>, core::SProcessBufferAllocator<u16>> lights;
    for (u16 k = 0; k < p.BindingCount; ++k) {
        const u16 e = p.ParameterIndices[k];
        // The range test comes first, because global entries and unbound ones are not indices into
        // m_definitions.
        if (e < m_parameterCount && m_definitions[e].Semantic == ESPT_LIGHT)
            lights.insert(e);
    }
    return u16(lights.size());
}

// Changes the defaults that later materials start from. Existing materials keep their values, as
// each has its own copy of the block.
void CMaterialRenderer::clearParameterDefaults()
{
    for (u16 i = 0; i < m_parameterCount; ++i)
        shaderparameter::resetToNeutral(m_definitions[i], m_values);
}

void intrusive_ptr_add_ref(const CMaterialRenderer* renderer)
{
    ++renderer->m_referenceCount;
}

void intrusive_ptr_release(const CMaterialRenderer* renderer)
{
    if (--renderer->m_referenceCount == 0) {
        CMaterialRenderer* r = const_cast<CMaterialRenderer*>(renderer);
        // Passes, techniques, definitions and name share the renderer's one block, so the
        // destructor is called explicitly and a single release then gives back all of it.
        r->~CMaterialRenderer();
        memory::release(r);
    }
}

} // namespace zorvex::video
