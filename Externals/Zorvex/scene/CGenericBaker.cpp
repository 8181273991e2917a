// The generic batch baker and the parameter copies and comparisons between
// materials that batching uses.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zorvex/scene/CAppendMeshBuffer.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/IBatchBaker.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/IVideoDriver.h"
#include "VertexOverridePlan.h"

namespace zorvex::video {

namespace {

// Value type and component count of an attribute in the baked layout; false
// for attributes the layout leaves out.
bool bakedFormat(u32 attribute, u32& valueType, u16& components)
{
    // The range test relies on the tangent and binormal constants being consecutive, with no other
    // attribute between them.
    if (attribute == EVA_POSITION || attribute == EVA_NORMAL ||
        (attribute >= EVA_TANGENT0 && attribute <= EVA_BINORMAL3)) {
        valueType = EVAVT_FLOAT;
        components = 3;
    } else if (attribute == EVA_COLOR0 || attribute == EVA_COLOR1) {
        valueType = EVAVT_UBYTE;
        components = 4;
    } else if (attribute >= EVA_TEXCOORD0 && attribute <= EVA_TEXCOORD15) {
        // Texture coordinates are baked as two floats, whatever the source stream holds.
        valueType = EVAVT_FLOAT;
        components = 2;
    } else {
        // The outputs are left unset here, so a caller has to test the result before reading them.
        return false;
    }
    return true;
}

// The material must have a renderer, as it is dereferenced unchecked. The result points into that
// renderer and is null when the technique is out of range or has no passes.
const CMaterialRenderer::SRenderPass* firstPass(const CMaterial& material, u8 technique)
{
    const CMaterialRenderer& renderer = *material.getRenderer();
    if (technique >= renderer.getTechniqueCount() || renderer.getTechnique(technique).PassCount == 0)
        return nullptr;
    return &renderer.getPass(technique, 0);
}

// Walks the bindings of two first passes stage by stage and, within a
// stage, position by position, handing every pair of renderer parameters
// to f.
template <class F>
void forEachPassParameterPair(const CMaterialRenderer::SRenderPass& a, const CMaterialRenderer::SRenderPass& b, F&& f)
{
    if (!a.ParameterIndices || !b.ParameterIndices || !a.Shader || !b.Shader)
        return;
    // ParameterIndices is one flat list, stage 0 first and stage 1 after it, so each side keeps
    // its own start. If a binds 3 parameters in stage 0 and b binds 1, one pair is formed there,
    // and stage 1 then starts at 3 in a and at 1 in b.
    u32 startA = 0, startB = 0;
    for (u8 stage = 0; stage < 2; ++stage) {
        const IShader::SParameterGroup& ga = a.Shader->getParameterGroup(stage);
        const IShader::SParameterGroup& gb = b.Shader->getParameterGroup(stage);
        // Parameters filled by the driver have no entry in ParameterIndices. The comparison keeps
        // the unsigned subtraction from wrapping to a huge count.
        const u32 countA = ga.Count > ga.DriverFilledCount ? ga.Count - ga.DriverFilledCount : 0;
        const u32 countB = gb.Count > gb.DriverFilledCount ? gb.Count - gb.DriverFilledCount : 0;
        for (u32 k = 0; k < countA && k < countB; ++k) {
            const u16 pa = a.ParameterIndices[startA + k];
            const u16 pb = b.ParameterIndices[startB + k];
            // Entries with the top bit set are passed over, so f receives plain indices below
            // 0x8000.
            if (!(pa & 0x8000) && !(pb & 0x8000))
                f(pa, pb);
        }
        // Advances by the full count and not by the number of pairs, or the next stage would read
        // leftovers of this one.
        startA += countA;
        startB += countB;
    }
}

// Parameters are matched by their place in the two shaders' binding lists, not by name, so the
// copy makes sense when both shaders bind in the same order.
void copyPassPairs(CMaterial& destination, u8 destinationTechnique, const CMaterial& source, u8 sourceTechnique)
{
    const CMaterialRenderer::SRenderPass* to = firstPass(destination, destinationTechnique);
    const CMaterialRenderer::SRenderPass* from = firstPass(source, sourceTechnique);
    if (!to || !from)
        return;
    forEachPassParameterPair(*to, *from, [&](u16 d, u16 s) {
        if (destination.getParameterDef(d) && source.getParameterDef(s))
            copyParameter(destination, d, source, s);
    });
}

} // namespace

core::stringc makeRandomName(u32 length)
{
    // 10 digits and 26 letters in each case make the 62 used below; the two have to change
    // together. The terminating zero is left out of the draw.
    static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    core::stringc name;
    for (u32 i = 0; i < length; ++i)
        name.push_back(alphabet[std::rand() % 62]);
    return name;
}

// On success the manager is left inside a begun renderer, which the caller has to complete with
// endMaterialRenderer. An empty name means that nothing was begun.
core::stringc beginRandomlyNamedRenderer(CMaterialRendererManager& manager, u32 length)
{
    // A name in use is refused, not renamed: a renamed renderer would leave
    // the lookup by the drawn name to find the other one.
    for (u32 attempt = 0; attempt < 16; ++attempt) {
        core::stringc name = makeRandomName(length);
        if (manager.getMaterialRendererID(name.c_str()) != 0xffff)
            continue;
        if (manager.beginMaterialRenderer(name.c_str(), true))
            return name;
        // A name that was free but still refused is not retried; the 16 attempts are for name
        // clashes alone.
        return core::stringc();
    }
    return core::stringc();
}

// ---------------------------------------------------------------------------
// Parameters

bool copyParameter(CMaterial& destination, u16 destinationParameter, const CMaterial& source, u16 sourceParameter)
{
    const SShaderParameterDef* to = destination.getParameterDef(destinationParameter);
    const SShaderParameterDef* from = source.getParameterDef(sourceParameter);
    // A missing definition counts as nothing to copy. The function returns true on every path, so
    // the result does not tell whether a value was written.
    if (!to || !from)
        return true;
    // The shorter array sets the limit: copying 4 elements into an array of 2 writes elements 0
    // and 1.
    const u32 count = from->ArraySize < to->ArraySize ? from->ArraySize : to->ArraySize;
    // The source's type is used for reading and for writing alike; the destination's own type is
    // not compared here.
    const auto type = E_SHADER_PARAMETER_VALUE_TYPE(from->ValueType);
    for (u32 i = 0; i < count; ++i) {
        switch (from->ValueType) {
        case ESPVT_INT:
        case ESPVT_INT2:
        case ESPVT_INT3:
        case ESPVT_INT4:
        case ESPVT_FLOAT:
        case ESPVT_FLOAT2:
        case ESPVT_FLOAT3:
        case ESPVT_FLOAT4:
        case ESPVT_COLOR: {
            // 16 bytes hold the largest value of this group, four components of 4 bytes each.
            alignas(8) u8 value[16] = {};
            // Writing depends on a successful read, so the destination keeps its own value when
            // the source has none to give. The other cases follow the same rule.
            if (source.getParameter(sourceParameter, i, type, value))
                destination.setParameter(destinationParameter, i, type, value);
            break;
        }
        case ESPVT_FLOAT4X4: {
            core::CMatrix4<f32> m;
            if (source.getParameter(sourceParameter, i, m))
                destination.setParameter(destinationParameter, i, m);
            break;
        }
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT: {
            // The typed overload takes an untyped address, so the texture travels as the address
            // of the smart pointer, not of the texture.
            boost::intrusive_ptr<ITexture> texture;
            if (source.getParameter(sourceParameter, i, type, &texture))
                destination.setParameter(destinationParameter, i, type, &texture);
            break;
        }
        case ESPVT_COLORF: {
            SColorf c(0.f, 0.f, 0.f, 1.f);
            if (source.getParameter(sourceParameter, i, c))
                destination.setParameter(destinationParameter, i, c);
            break;
        }
        case ESPVT_LIGHT: {
            boost::intrusive_ptr<CLight> light;
            if (source.getParameter(sourceParameter, i, light))
                destination.setParameter(destinationParameter, i, light);
            break;
        }
        default:
            break; // ubyte, float2x2 and float3x3 are not copied
        }
    }
    return true;
}

// Copies between the first passes of the techniques that the two materials have selected at the
// moment.
void copyPassParameters(CMaterial& destination, const CMaterial& source)
{
    copyPassPairs(destination, destination.getTechnique(), source, source.getTechnique());
}

void copyTechniqueParameters(CGenericBaker& baker, const CMaterial& source, u8 technique)
{
    // Technique 0 is the target because getBakedMaterial builds the baked renderer with a single
    // technique. Without a baked material there is nothing to do.
    if (const boost::intrusive_ptr<CMaterial>& baked = baker.getBakedMaterial())
        copyPassPairs(*baked, 0, source, technique);
}

bool compareParameter(const CMaterial& a, u16 parameterA, const CMaterial& b, u16 parameterB)
{
    const SShaderParameterDef* da = a.getParameterDef(parameterA);
    const SShaderParameterDef* db = b.getParameterDef(parameterB);
    // Two missing parameters count as equal, a missing and a present one as different.
    if (!da || !db)
        return da == db;
    // Stricter than copyParameter, which accepts arrays of different lengths and copies the common
    // part.
    if (da->ArraySize != db->ArraySize || da->ValueType != db->ValueType)
        return false;
    const auto type = E_SHADER_PARAMETER_VALUE_TYPE(da->ValueType);
    for (u32 i = 0; i < da->ArraySize; ++i) {
        switch (da->ValueType) {
        case ESPVT_INT:
        case ESPVT_INT2:
        case ESPVT_INT3:
        case ESPVT_INT4:
        case ESPVT_COLOR: {
            // The read results are not checked. Starting from zeros gives memcmp defined bytes to
            // compare even where a read writes nothing.
            alignas(8) u8 x[16] = {}, y[16] = {};
            a.getParameter(parameterA, i, type, x);
            b.getParameter(parameterB, i, type, y);
            if (std::memcmp(x, y, shaderparameter::getElementSize(da->ValueType)) != 0)
                return false;
            break;
        }
        case ESPVT_FLOAT:
        case ESPVT_FLOAT2:
        case ESPVT_FLOAT3:
        case ESPVT_FLOAT4: {
            f32 x[4] = {}, y[4] = {};
            a.getParameter(parameterA, i, type, x);
            b.getParameter(parameterB, i, type, y);
            // Floats are compared by value and not by bytes: 0 and -0 are equal, while a NaN
            // differs even from itself and so makes the parameters unequal.
            for (u32 c = 0; c < shaderparameter::getComponentCount(da->ValueType); ++c)
                if (!(x[c] == y[c]))
                    return false;
            break;
        }
        case ESPVT_FLOAT4X4: {
            core::CMatrix4<f32> x, y;
            a.getParameter(parameterA, i, x);
            b.getParameter(parameterB, i, y);
            // Two matrices flagged as identity need no look at their elements. If one flag is
            // missing the elements decide, so an unflagged identity still matches.
            if (x.getDefinitelyIdentityMatrix() && y.getDefinitelyIdentityMatrix())
                break;
            for (u32 c = 0; c < 16; ++c)
                if (!(x[c] == y[c]))
                    return false;
            break;
        }
        case ESPVT_SAMPLER2D:
        case ESPVT_SAMPLER3D:
        case ESPVT_SAMPLERCUBE:
        case ESPVT_SAMPLERRECT: {
            boost::intrusive_ptr<ITexture> x, y;
            a.getParameter(parameterA, i, type, &x);
            b.getParameter(parameterB, i, type, &y);
            // This compares which texture object is bound, not its contents; two separate textures
            // with the same pixels are different.
            if (x != y)
                return false;
            break;
        }
        case ESPVT_LIGHT: {
            boost::intrusive_ptr<CLight> x, y;
            a.getParameter(parameterA, i, x);
            b.getParameter(parameterB, i, y);
            if (x != y)
                return false;
            break;
        }
        case ESPVT_COLORF: {
            SColorf x, y;
            a.getParameter(parameterA, i, x);
            b.getParameter(parameterB, i, y);
            // Colours may differ by up to 1e-6 per channel. Writing the test as a negated "within
            // range" makes a NaN count as a difference.
            if (!(std::fabs(x.r - y.r) <= 1e-6f && std::fabs(x.g - y.g) <= 1e-6f && std::fabs(x.b - y.b) <= 1e-6f &&
                  std::fabs(x.a - y.a) <= 1e-6f))
                return false;
            break;
        }
        default:
            break; // ubyte, float2x2 and float3x3 count as equal
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// CGenericBaker

CGenericBaker::CGenericBaker(IShader* shader)
    : m_shader(shader), m_table(new SAttributeStreamTable()), m_overridePlan(new core::SVertexOverridePlan())
{
}

// Defined here, where VertexOverridePlan.h is included, so that the owned plan is a complete type
// when it is destroyed.
CGenericBaker::~CGenericBaker() = default;

// Appends one source range to the destination: the triangles go after usedTriangles and the
// vertices after usedVertices. The destination material is not used.
void CGenericBaker::bake(const CVertexStreams& source, const CPrimitiveStream& sourcePrimitives, CMaterial* material,
                         u8 technique, const u8* sourceTable, CVertexStreams& destination,
                         CPrimitiveStream& destinationPrimitives, CMaterial*, const u8* destinationTable,
                         IVideoDriver* driver, u32 firstVertex, u32 endVertex, u32 firstPrimitive, u32 primitiveCount,
                         u32 usedVertices, u32 usedTriangles, u32 attributeMask)
{
    // The cast lets the index shift be negative, modulo 65536. Moving vertices from 100 to 40
    // gives 65476, and 100 + 65476 is 40 again in 16 bits.
    appendTriangleIndices(sourcePrimitives, firstPrimitive, primitiveCount, destinationPrimitives, usedTriangles,
                          u16(usedVertices - firstVertex));
    // The same plan object is handed over on each bake, so it outlives a single call.
    core::overrideVertexStreams(sourceTable, source, u16(firstVertex), u16(endVertex), destinationTable, destination,
                                material, technique, driver, u16(usedVertices), attributeMask, m_overridePlan.get());
}

// Lays out one interleaved vertex from the shader's attributes, in the shader's order. Position,
// colour 0 and texture coordinate 0 land at offsets 0, 12 and 16, with a stride of 24. Without a
// shader the stride is 0.
u32 CGenericBaker::setupAppendBuffer(scene::CAppendMeshBuffer& buffer)
{
    buffer.reset();
    u32 offset = 0;
    for (u8 i = 0; m_shader && i < m_shader->getAttributeCount(); ++i) {
        const u32 attribute = m_shader->getAttributes()[i].VertexAttribute;
        u32 valueType;
        u16 components;
        if (attribute <= EVA_BINORMAL3 && bakedFormat(attribute, valueType, components)) {
            buffer.addAttribute(u8(attribute), offset, valueType, components);
            offset += getVertexAttributeValueTypeSize(valueType) * components;
        }
        // The table maps an attribute to its own number, including attributes that the layout
        // leaves out. The bound protects the fixed-size Entries array.
        if (attribute < SAttributeStreamTable::ENTRY_COUNT)
            m_table->Entries[attribute] = u8(attribute);
    }
    return buffer.setStride(offset);
}

// Tells whether a material can be drawn with the present baked material. The checks run from cheap
// to costly, and the baked side is read at technique 0.
bool CGenericBaker::canBatch(const boost::intrusive_ptr<CMaterial>& material, u8 technique)
{
    if (!material || !m_bakedMaterial)
        return false;
    CMaterial& baked = *m_bakedMaterial;
    // Different hashes settle the matter at once. Equal hashes prove nothing, so the full
    // comparison still follows.
    if (baked.getHashCode(0) != material->getHashCode(technique))
        return false;
    const u8 passes = baked.getPassCount(0);
    if (passes != material->getPassCount(technique))
        return false;
    const CMaterialRenderer& rb = *baked.getRenderer();
    const CMaterialRenderer& rm = *material->getRenderer();
    for (u8 p = 0; p < passes; ++p) {
        const CMaterialRenderer::SRenderPass& a = rb.getPass(0, p);
        const CMaterialRenderer::SRenderPass& b = rm.getPass(technique, p);
        // The shader has to be the same object. Render states are compared byte for byte, so a
        // difference in any byte of the structure keeps the materials apart.
        if (a.Shader != b.Shader || std::memcmp(&a.RenderState, &b.RenderState, sizeof(a.RenderState)) != 0)
            return false;
    }
    return CMaterial::hasSameParameters(baked, 0, passes, *material, technique);
}

// Creates the baked material on first use and refreshes that same object on later calls, so a
// result from an earlier call changes along with it. The material's first pass supplies the render
// state, m_shader the shader.
boost::intrusive_ptr<CMaterial> CGenericBaker::getBakedMaterial(const boost::intrusive_ptr<CMaterial>& material,
                                                                u8 technique)
{
    // Without a material or shader the present baked material is returned as it is, which may be
    // null.
    if (!material || !m_shader)
        return m_bakedMaterial;
    const CMaterialRenderer::SRenderPass* pass = firstPass(*material, technique);
    IVideoDriver* driver = material->getDriver() ? material->getDriver() : m_shader->getDriver();
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (!pass || !manager)
        return m_bakedMaterial;

    // The test covers both members, so a call that got an id but no instance leads to a new
    // attempt next time.
    if (m_bakedRendererId == 0xffff || !m_bakedMaterial) {
        const u16 lights = material->getRenderer()->collectPassParameterIDs(technique, 0);
        const core::stringc name = beginRandomlyNamedRenderer(*manager, 20);
        if (name.empty())
            return m_bakedMaterial;
        manager->beginTechnique("ZeTechnique", true);
        manager->addRenderPass(boost::intrusive_ptr<IShader>(m_shader), pass->RenderState);
        manager->endTechnique(true, lights);
        manager->endMaterialRenderer();
        // The id is looked up by name once the renderer is completed; this is why the drawn name
        // must be unique.
        m_bakedRendererId = manager->getMaterialRendererID(name.c_str());
        if (m_bakedRendererId == 0xffff)
            return m_bakedMaterial;
        manager->getMaterialRenderer(m_bakedRendererId)->clearParameterDefaults();
        m_bakedMaterial = manager->getMaterialInstance(m_bakedRendererId, false);
        if (!m_bakedMaterial)
            return nullptr;
    } else {
        CMaterialRenderer& baked = *m_bakedMaterial->getRenderer();
        // The renderer already exists, so the render state is the one thing to bring in line, and
        // it is set just when it differs.
        if (baked.getTechniqueCount() && baked.getTechnique(0).PassCount &&
            std::memcmp(&baked.getPass(0, 0).RenderState, &pass->RenderState, sizeof(pass->RenderState)) != 0)
            baked.setRenderState(0, 0, pass->RenderState);
    }
    material->getHashCode(technique);
    copyTechniqueParameters(*this, *material, technique);
    // The hash has to follow the parameter copy, because canBatch compares this value first and
    // would otherwise judge by the old parameters.
    m_bakedMaterial->updateHashCode(0);
    return m_bakedMaterial;
}

} // namespace zorvex::video
