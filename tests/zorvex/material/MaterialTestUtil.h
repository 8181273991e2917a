/*
 * Turns test data into engine objects, so a test can state its parameters, shaders and passes as
 * plain rows. Rows first become packed definitions with offsets; makeRenderer then joins them with
 * the pass lists and hands both to CMaterialRenderer::allocate, without going through the renderer
 * manager. TextureDriver supplies real textures, while the renderers built here also accept a null
 * driver. Ownership runs through intrusive pointers throughout, so the way a raw object is first
 * wrapped decides its lifetime.
 */
#pragma once
// Helpers of the material tests: a null driver that can create every texture
// type, and renderers built from parameter rows and passes over table shaders.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "support/engine/RecordingLogger.h"
#include "support/video/CTableShader.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/CNullDriver.h"
#include "zorvex/video/STextureDesc.h"

namespace materialtest {

using namespace zorvex;
using namespace zorvex::video;

class TextureDriver : public CNullDriver
{
public:
    TextureDriver() : CNullDriver(nullptr, core::dimension2d<s32>(64, 64))
    {
        // The bits are added with or, so whatever the base constructor has set stays set.
        capabilityFlags |= EVCF_TEXTURE_2D | EVCF_TEXTURE_CUBE_MAP | EVCF_TEXTURE_3D | EVCF_TEXTURE_RECTANGLE;
    }
    // How many dynamic lights the driver says it has (none by default).
    void setMaxLights(u16 count) { maxDynamicLights = count; }
    boost::intrusive_ptr<ITexture> texture(const char* name, u32 type = ETT_2D)
    {
        STextureDesc d;
        d.Type = type;
        d.Size = core::dimension2d<u32>(4, 4);
        d.Depth = 1;
        return createTexture(name, d);
    }
};

using DriverPtr = boost::intrusive_ptr<TextureDriver>;
inline DriverPtr makeDriver()
{
    // The false takes over the reference the new driver is born with; adding another would leave a
    // count that never returns to zero.
    return DriverPtr(new TextureDriver(), false);
}

struct ParamRow
{
    const char* Name;
    u16 Type;
    u8 ValueType;
    // The default lets a row name only three values and still describe a single element.
    u32 ArraySize = 1;
};

// Definitions packed back to back in row order.
inline std::vector<SShaderParameterDef> packDefinitions(const std::vector<ParamRow>& rows, u32* blockSize)
{
    std::vector<SShaderParameterDef> defs;
    u32 offset = 0;
    for (const ParamRow& r : rows) {
        SShaderParameterDef d;
        d.Name = core::SSharedString(r.Name);
        d.Semantic = r.Type;
        d.ValueType = r.ValueType;
        d.SubID = 255;
        d.ArraySize = r.ArraySize;
        d.Offset = offset;
        // The step covers the whole array: a four-byte float row followed by another row puts the
        // second at offset 4, while an array of three floats would put it at 12.
        offset += shaderparameter::getElementSize(r.ValueType) * r.ArraySize;
        defs.push_back(d);
    }
    *blockSize = offset;
    return defs;
}

struct PassSpec
{
    boost::intrusive_ptr<IShader> Shader;
    detail::renderpass::SRenderState State = {};
};

struct TechniqueSpec
{
    const char* Name;
    std::vector<PassSpec> Passes;
};

// One technique list, the renderer's parameter rows and the binding entries
// of every pass in order.
inline boost::intrusive_ptr<CMaterialRenderer> makeRenderer(IVideoDriver* driver, const std::vector<ParamRow>& rows,
                                                            const std::vector<TechniqueSpec>& techniques,
                                                            const std::vector<u16>& entries = {},
                                                            const char* name = "renderer", u16 id = 7)
{
    u32 blockSize = 0;
    const std::vector<SShaderParameterDef> defs = packDefinitions(rows, &blockSize);
    // These point into defs, so defs must not grow or go away before allocate has run.
    std::vector<const SShaderParameterDef*> pointers;
    for (const SShaderParameterDef& d : defs)
        pointers.push_back(&d);
    std::vector<std::vector<CMaterialRenderer::SPassDesc>> passes(techniques.size());
    std::vector<CMaterialRenderer::STechniqueDesc> list;
    for (std::size_t t = 0; t < techniques.size(); ++t) {
        for (const PassSpec& p : techniques[t].Passes) {
            CMaterialRenderer::SPassDesc d;
            d.RenderState = p.State;
            d.Shader = p.Shader;
            // True when either stage has parameters beyond those the driver fills: three with one
            // driver filled gives true, one with one gives false, and a null shader gives false.
            d.HasBindings = p.Shader && (p.Shader->getParameterGroup(0).Count > p.Shader->getParameterGroup(0).DriverFilledCount ||
                                         p.Shader->getParameterGroup(1).Count > p.Shader->getParameterGroup(1).DriverFilledCount);
            passes[t].push_back(d);
        }
        CMaterialRenderer::STechniqueDesc td;
        td.Name = techniques[t].Name;
        td.PassCount = u8(passes[t].size());
        // Taken only after the technique's pass list is complete, since a later push_back could
        // move the elements.
        td.Passes = passes[t].data();
        list.push_back(td);
    }
    // Every list passed here is a local, so this relies on allocate copying what it keeps. The
    // counts are narrowed: 256 techniques would arrive as 0.
    return CMaterialRenderer::allocate(driver, id, name, list.data(), u8(list.size()), u16(defs.size()),
                                       pointers.data(), blockSize, u16(entries.size()), entries.data());
}

// A shader of n ordinary float uniforms in stage 0.
inline boost::intrusive_ptr<IShader> floatShader(u16 id, u32 n)
{
    // The table has twelve names, so n may be at most 12.
    static const char* const names[] = {"u0", "u1", "u2", "u3", "u4", "u5", "u6", "u7", "u8", "u9", "u10", "u11"};
    std::vector<testsupport::SShaderParameterRow> rows;
    for (u32 i = 0; i < n; ++i)
        rows.push_back({names[i], ESPT_CONSTANT, ESPVT_FLOAT});
    return boost::intrusive_ptr<IShader>(new testsupport::CTableShader(id, rows));
}

} // namespace materialtest
