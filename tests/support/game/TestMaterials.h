/*
 * Builds a material from a parameter list held in memory. The parameters are laid out one after
 * another in a single block, the techniques are filled in to share one pass description, and the
 * renderer allocated from both is wrapped in the returned material.
 */
#pragma once
// Materials made by hand for tests: a renderer with the named shader
// parameters (samplers get the texture semantic) and a number of one-pass
// techniques, without shader files.
#include <cstddef>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/EVideoEnums.h"

namespace gametest {

struct MaterialParameter {
    const char* name;
    zorvex::u8 type;
};

inline boost::intrusive_ptr<zorvex::video::CMaterial> MaterialWithParameters(
    const std::vector<MaterialParameter>& parameters, zorvex::u32 rendererId, const char* rendererName,
    int techniqueCount) {
    using namespace zorvex::video;
    std::vector<SShaderParameterDef> table(parameters.size());
    // Holds addresses of elements of `table`, which has its full size from the start: growing it
    // inside the loop could move the elements and leave these pointers dangling.
    std::vector<const SShaderParameterDef*> pointers;
    zorvex::u32 offset = 0;
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        table[i].Name = zorvex::core::SSharedString(parameters[i].name);
        table[i].ValueType = parameters[i].type;
        table[i].Semantic = parameters[i].type == ESPVT_SAMPLER2D ? ESPT_TEXTURE : 0xffff;
        table[i].ArraySize = 1;
        table[i].Offset = offset;
        // Packed without padding: element sizes of 16 and 4 give offsets 0 and 16 and leave 20
        // here, the total handed to the renderer below.
        offset += shaderparameter::getElementSize(static_cast<E_SHADER_PARAMETER_VALUE_TYPE>(parameters[i].type));
        pointers.push_back(&table[i]);
    }
    CMaterialRenderer::SPassDesc pass;
    std::vector<CMaterialRenderer::STechniqueDesc> techniques(static_cast<std::size_t>(techniqueCount));
    for (auto& technique : techniques) {
        technique.Name = "t";
        technique.PassCount = 1;
        technique.Passes = &pass;
    }
    return CMaterial::allocate(CMaterialRenderer::allocate(
        nullptr, rendererId, rendererName, techniques.data(), static_cast<zorvex::u16>(techniques.size()),
        static_cast<zorvex::u16>(pointers.size()), pointers.data(), offset, 0, nullptr));
}

} // namespace gametest
