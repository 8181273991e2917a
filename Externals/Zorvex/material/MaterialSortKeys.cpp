// Material sort keys and the render-data comparisons behind the ordering of
// render lists.
#include <cstring>

#include "zorvex/video/CMaterial.h"

namespace zorvex::video {

namespace {

// Builds a 32-bit sort key per material technique and uses it to order and group materials.
// computeParameterHash folds the first pass's parameter values into the key; updateHashCode and
// recomputeHashCode add render-state bits and clear the technique's dirty bit. sortsBefore
// compares keys first and turns to pass counts and compareRenderData only on a tie.
// isBatchCompatible also starts from the keys, then requires equal pass counts, equal render
// states and, through hasSameParameters, matching values. Texture addresses enter both the key and
// the order, so neither carries over from one run to another.
constexpr u16 GLOBAL_BIT = 0x8000;

// Continues a running hash, so several values can be chained and their order counts: from 0, bytes
// 1, 2 give 1 * 13 + 2 = 15, while 2, 1 give 27. Overflow wraps modulo 2^32.
void feed(u32& hash, const u8* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        hash = hash * 13u + bytes[i];
}

u16 shaderId(const CMaterialRenderer::SRenderPass& pass)
{
    // A pass without a shader takes id 0, so in compareRenderData it sorts ahead of any pass with
    // a higher id.
    return pass.Shader ? pass.Shader->getId() : 0;
}

// The renderer parameter a list entry binds, or null for globals and
// entries that bind nothing.
const SShaderParameterDef* boundDef(const CMaterialRenderer& renderer, u16 entry)
{
    // Entry 0x8002 is a global and yields null; entry 0x0002 is index 2 in this renderer's own
    // parameters.
    if (entry & GLOBAL_BIT)
        return nullptr;
    return renderer.getParameterDef(entry);
}

// Bytes the whole array takes inside the value block. For textures and matrices that covers the
// stored handles, not the objects behind them.
std::size_t extent(const SShaderParameterDef& def)
{
    return std::size_t(shaderparameter::getElementSize(def.ValueType)) * def.ArraySize;
}

// Compares a's extent of bytes; where b's value is shorter, its bytes end
// there and a's longer value sorts after it.
int compareBytes(const u8* a, std::size_t na, const u8* b, std::size_t nb)
{
    const int c = std::memcmp(a, b, na < nb ? na : nb);
    if (c || na <= nb)
        return c;
    return 1;
}

} // namespace

void CMaterial::computeParameterHash(u8 technique)
{
    if (technique >= m_renderer->getTechniqueCount())
        return;
    // The two hashes stay apart because they fill different fields of the key. A technique without
    // passes leaves both at 0, which clears those fields.
    u32 values = 0, textures = 0;
    const CMaterialRenderer::STechnique& t = m_renderer->getTechnique(technique);
    if (t.PassCount) {
        const CMaterialRenderer::SRenderPass& pass = t.Passes[0];
        for (u16 k = 0; pass.ParameterIndices && k < pass.BindingCount; ++k) {
            const SShaderParameterDef* def = boundDef(*m_renderer, pass.ParameterIndices[k]);
            if (!def)
                continue;
            const u8* at = m_values + def->Offset;
            if (def->Semantic == ESPT_TEXTURE) {
                feed(textures, at, extent(*def));
            } else if (def->Semantic == ESPT_BONE_MATRICES || def->Semantic == ESPT_WEIGHT_MASK) {
                // Left out of the key, so materials that differ only in these values get the same
                // key; hasSameParameters still compares them.
                continue;
            } else if (def->ValueType == ESPVT_FLOAT4X4) {
                // Matrices are hashed by content. Each material has its own cells, so hashing the
                // handles would give equal matrices different keys.
                for (u32 e = 0; e < def->ArraySize; ++e) {
                    u8 image[68];
                    shaderparameter::matrixImage(
                        shaderparameter::loadHandle<core::CMatrix4<f32>>(at + e * sizeof(void*)), image);
                    feed(values, image, sizeof(image));
                }
            } else {
                feed(values, at, extent(*def));
            }
        }
    }
    u32& key = m_sortKeys[technique];
    // Bits 12-23 take the texture hash and bits 0-7 the value hash; bits 8-11 (render state) and
    // 24-31 keep what they held. Textures 0x12345 and values 0x1FF give 0x3450FF when the kept
    // bits are zero. With textures above values, materials that share textures tend to lie
    // together.
    key = ((textures & 0xFFFu) << 12) | (values & 0xFFu) | (key & 0xFF000F00u);
}

void CMaterial::updateHashCode(u8 technique)
{
    // The dirty masks have 16 bits, one per technique, so techniques from 16 up have no bit and
    // are ignored.
    if (technique >= m_renderer->getTechniqueCount() || technique >= 16)
        return;
    const u16 bit = u16(1u << technique);
    if (getPassCount(getTechnique()) > 1) {
        m_sortKeys[technique] = 0xFFFFFFFFu;
        m_hashDirty &= u16(~bit);
        return;
    }
    if (m_parameterDirty & bit)
        computeParameterHash(technique);
    const CMaterialRenderer::STechnique& t = m_renderer->getTechnique(technique);
    if (t.PassCount && (t.PassCount > 1 || t.Passes[0].RenderStateChanged)) {
        u32& key = m_sortKeys[technique];
        // Replaces only the render-state field: flags 0x25 contribute 0x5, which lands in the key
        // as 0x500.
        key = (key & ~0xF00u) | ((t.Passes[0].RenderState.Flags & 0xFu) << 8);
    }
    m_hashDirty &= u16(~bit);
}

// Rebuilds the key without looking at m_parameterDirty or RenderStateChanged. It also hashes pass
// 0 of a technique with several passes, where updateHashCode can store the all-ones key instead.
void CMaterial::recomputeHashCode(u8 technique)
{
    if (technique >= m_renderer->getTechniqueCount() || technique >= 16)
        return;
    const u16 bit = u16(1u << technique);
    m_hashDirty |= bit;
    computeParameterHash(technique);
    const CMaterialRenderer::STechnique& t = m_renderer->getTechnique(technique);
    if (t.PassCount) {
        u32& key = m_sortKeys[technique];
        key = (key & ~0xF00u) | ((t.Passes[0].RenderState.Flags & 0xFu) << 8);
    }
    m_hashDirty &= u16(~bit);
}

bool CMaterial::sortsBefore(CMaterial& a, CMaterial& b)
{
    const u8 ta = a.getTechnique(), tb = b.getTechnique();
    const u32 ka = a.getHashCode(ta), kb = b.getHashCode(tb);
    if (ka != kb)
        return ka < kb;
    const u8 ca = a.getPassCount(ta), cb = b.getPassCount(tb);
    if (ca != cb)
        return ca < cb;
    // The pass counts are equal here, so ca stands for both materials.
    return compareRenderData(a, ta, ca, b, tb);
}

// Decides pass by pass, in the order shader id, textures, low eight state flags, other parameters.
// The first difference settles the result, and a later pass counts only if all earlier ones tie.
bool CMaterial::compareRenderData(const CMaterial& a, u8 ta, u8 passCount, const CMaterial& b, u8 tb)
{
    if (passCount == 0 || ta >= a.m_renderer->getTechniqueCount() || tb >= b.m_renderer->getTechniqueCount())
        return false;
    const CMaterialRenderer& ra = *a.m_renderer;
    const CMaterialRenderer& rb = *b.m_renderer;
    const CMaterialRenderer::STechnique& techA = ra.getTechnique(ta);
    const CMaterialRenderer::STechnique& techB = rb.getTechnique(tb);
    // Limits the loop to passes present in both techniques, whatever count the caller passed.
    const u8 n = std::min({passCount, techA.PassCount, techB.PassCount});
    if (n == 0)
        return false;
    for (u8 i = 0; i < n; ++i) {
        const CMaterialRenderer::SRenderPass& pa = techA.Passes[i];
        const CMaterialRenderer::SRenderPass& pb = techB.Passes[i];
        const u16 sa = shaderId(pa), sb = shaderId(pb);
        if (sa != sb)
            return sa < sb;
        // Holds the first difference among non-texture parameters. It can't be returned at once,
        // because a texture later in the list or the render state takes precedence.
        int parameters = 0;
        for (u16 k = 0; pa.ParameterIndices && pb.ParameterIndices && k < pa.BindingCount && k < pb.BindingCount;
             ++k) {
            const SShaderParameterDef* da = boundDef(ra, pa.ParameterIndices[k]);
            const SShaderParameterDef* db = boundDef(rb, pb.ParameterIndices[k]);
            if (!da || !db)
                continue;
            const u8* va = a.m_values + da->Offset;
            const u8* vb = b.m_values + db->Offset;
            if (da->Semantic == ESPT_TEXTURE) {
                // If b's entry is no sampler its bytes are not handles, so the size becomes 0 and
                // a's textures are compared with null instead.
                const u32 sizeB = shaderparameter::isSampler(db->ValueType) ? db->ArraySize : 0;
                for (u32 e = 0; e < da->ArraySize; ++e) {
                    const std::uintptr_t xa = reinterpret_cast<std::uintptr_t>(
                        shaderparameter::loadHandle<void>(va + e * sizeof(void*)));
                    const std::uintptr_t xb = e < sizeB ? reinterpret_cast<std::uintptr_t>(
                                                              shaderparameter::loadHandle<void>(vb + e * sizeof(void*)))
                                                        : 0;
                    // Compared as integers because < on pointers to unrelated objects has no
                    // specified order.
                    if (xa != xb)
                        return xa < xb;
                }
            } else if (parameters == 0) {
                if (da->ValueType == ESPVT_FLOAT4X4 && db->ValueType == ESPVT_FLOAT4X4) {
                    for (u32 e = 0; e < da->ArraySize && e < db->ArraySize && parameters == 0; ++e) {
                        u8 ia[68], ib[68];
                        shaderparameter::matrixImage(
                            shaderparameter::loadHandle<core::CMatrix4<f32>>(va + e * sizeof(void*)), ia);
                        shaderparameter::matrixImage(
                            shaderparameter::loadHandle<core::CMatrix4<f32>>(vb + e * sizeof(void*)), ib);
                        parameters = std::memcmp(ia, ib, sizeof(ia));
                    }
                } else {
                    // Byte order serves to bring equal values together and is not numeric: on a
                    // little-endian machine the int 256 sorts before 1.
                    parameters = compareBytes(va, extent(*da), vb, extent(*db));
                }
            }
        }
        // Eight flag bits count here against four in the key, so flags 0x13 and 0x23 share a key
        // field but are still separated.
        const u8 stateA = u8(pa.RenderState.Flags & 0xFF), stateB = u8(pb.RenderState.Flags & 0xFF);
        if (stateA != stateB)
            return stateA < stateB;
        if (parameters != 0)
            return parameters < 0;
    }
    // Full equality must give false, since a sort predicate may not place an element before
    // itself.
    return false;
}

// Tests a's bindings against b's, not the reverse: b may have further bindings or longer arrays,
// and those are not looked at.
bool CMaterial::hasSameParameters(const CMaterial& a, u8 ta, u8 passCount, const CMaterial& b, u8 tb)
{
    if (passCount == 0)
        return true;
    if (ta >= a.m_renderer->getTechniqueCount() || tb >= b.m_renderer->getTechniqueCount())
        return false;
    const CMaterialRenderer& ra = *a.m_renderer;
    const CMaterialRenderer& rb = *b.m_renderer;
    const CMaterialRenderer::STechnique& techA = ra.getTechnique(ta);
    const CMaterialRenderer::STechnique& techB = rb.getTechnique(tb);
    if (passCount > techA.PassCount || passCount > techB.PassCount)
        return false;
    for (u8 i = 0; i < passCount; ++i) {
        const CMaterialRenderer::SRenderPass& pa = techA.Passes[i];
        const CMaterialRenderer::SRenderPass& pb = techB.Passes[i];
        for (u16 k = 0; pa.ParameterIndices && k < pa.BindingCount; ++k) {
            if (!pb.ParameterIndices || k >= pb.BindingCount)
                return false;
            const SShaderParameterDef* da = boundDef(ra, pa.ParameterIndices[k]);
            const SShaderParameterDef* db = boundDef(rb, pb.ParameterIndices[k]);
            if (!da || !db)
                continue;
            // Besides rejecting a mismatch, this keeps the reads below, which use a's array size,
            // inside b's value.
            if (da->ValueType != db->ValueType || db->ArraySize < da->ArraySize)
                return false;
            const u8* va = a.m_values + da->Offset;
            const u8* vb = b.m_values + db->Offset;
            if (da->ValueType == ESPVT_FLOAT4X4) {
                for (u32 e = 0; e < da->ArraySize; ++e) {
                    const auto* ma = shaderparameter::loadHandle<core::CMatrix4<f32>>(va + e * sizeof(void*));
                    const auto* mb = shaderparameter::loadHandle<core::CMatrix4<f32>>(vb + e * sizeof(void*));
                    const core::CMatrix4<f32>& xa = ma ? *ma : shaderparameter::identityMatrix();
                    const core::CMatrix4<f32>& xb = mb ? *mb : shaderparameter::identityMatrix();
                    if (xa.getDefinitelyIdentityMatrix() && xb.getDefinitelyIdentityMatrix())
                        continue;
                    // Compares as floats, so 0 equals -0 and a NaN never matches. The memcmp used
                    // for other types does the opposite when the bits are the same.
                    for (u32 c = 0; c < 16; ++c)
                        if (!(xa[c] == xb[c]))
                            return false;
                }
            } else if (std::memcmp(va, vb, extent(*da)) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool CMaterial::isBatchCompatible(CMaterial& a, CMaterial& b)
{
    const u8 ta = a.getTechnique(), tb = b.getTechnique();
    // Different keys reject a pair cheaply. Equal keys prove little, as they hold only a few hash
    // bits, so the full checks follow.
    if (a.getHashCode(ta) != b.getHashCode(tb))
        return false;
    const u8 count = a.getPassCount(ta);
    if (count != b.getPassCount(tb))
        return false;
    for (u8 p = 0; p < count; ++p)
        if (std::memcmp(&a.m_renderer->getPass(ta, p).RenderState, &b.m_renderer->getPass(tb, p).RenderState,
                        sizeof(detail::renderpass::SRenderState)) != 0)
            return false;
    return hasSameParameters(a, ta, count, b, tb);
}

} // namespace zorvex::video
