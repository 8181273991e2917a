// Attribute dumps of material renderers, materials and the global parameter
// manager.
#include <cstdio>
#include <cstring>
#include <set>
#include <vector>

#include "ParameterAttributes.h"
#include "zorvex/collada/CResFileManager.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"

namespace zorvex::video {

namespace {

// Writes material renderers, materials and global parameters into named attribute groups and reads
// them back. Writer and reader of each class have to enter and leave the same groups, since the
// group decides where a value is found. Reading works on an existing object: for renderers and
// materials the object's own parameters and techniques drive the loops, and the stored object
// names are not read. The global manager can also add parameters from stored definitions before it
// loads their values.
constexpr s32 OPTION_SHADERS = 2;
// Same bit as OPTION_SHADERS: flag 2 adds shader dumps for a material renderer but drops the
// definitions for the global parameter manager. One options object passed to both therefore
// changes both outputs.
constexpr s32 OPTION_CONTENT_ONLY = 2;

// Null options count as no flags set, which gives a renderer dump without shaders and a global
// dump with definitions.
bool hasFlag(const io::SAttributeReadWriteOptions* options, s32 flag)
{
    return options && (options->Flags & flag) != 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Material renderer

void CMaterialRenderer::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    out->addString("Name", m_name ? m_name : "", true);
    out->enterGroup("Parameter Defaults");
    for (u16 id = 0; id < m_parameterCount; ++id)
        shaderparameter::writeParameterGroup(out, m_definitions[id], m_values);
    out->leaveGroup();

    out->enterGroup("Techniques");
    char passName[16];
    for (u8 t = 0; t < m_techniqueCount; ++t) {
        const STechnique& technique = m_techniques[t];
        out->enterGroup(technique.Name.c_str() ? technique.Name.c_str() : "");
        for (u8 p = 0; p < technique.PassCount; ++p) {
            const SRenderPass& pass = technique.Passes[p];
            std::snprintf(passName, sizeof(passName), "Pass %u", u32(p));
            out->enterGroup(passName);
            // The shader group is output only; deserializeAttributes has no counterpart and goes
            // straight to the render states.
            if (hasFlag(options, OPTION_SHADERS) && pass.Shader) {
                out->enterGroup("Shader");
                pass.Shader->serializeAttributes(out);
                out->leaveGroup();
            }
            out->enterGroup("Render States");
            pass.RenderState.serializeAttributes(out);
            out->leaveGroup();
            out->leaveGroup();
        }
        out->leaveGroup();
    }
    out->leaveGroup();
}

void CMaterialRenderer::deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    in->enterGroup("Parameter Defaults");
    for (u16 id = 0; id < m_parameterCount; ++id)
        shaderparameter::readParameterGroup(in, m_definitions[id], m_values);
    in->leaveGroup();

    in->enterGroup("Techniques");
    char passName[16];
    for (u8 t = 0; t < m_techniqueCount; ++t) {
        STechnique& technique = m_techniques[t];
        // These names must match the ones serializeAttributes writes: the technique name, empty
        // for null, then "Pass 0", "Pass 1" and so on. A technique renamed in between no longer
        // meets its stored group.
        in->enterGroup(technique.Name.c_str() ? technique.Name.c_str() : "");
        for (u8 p = 0; p < technique.PassCount; ++p) {
            std::snprintf(passName, sizeof(passName), "Pass %u", u32(p));
            in->enterGroup(passName);
            in->enterGroup("Render States");
            SRenderPass& pass = technique.Passes[p];
            pass.RenderState.deserializeAttributes(in);
            // Set for each pass, even if the values read equal the old ones.
            pass.RenderStateChanged = 1;
            in->leaveGroup();
            in->leaveGroup();
        }
        in->leaveGroup();
    }
    in->leaveGroup();
}

// ---------------------------------------------------------------------------
// Material

void CMaterial::serializeAttributes(io::IAttributes* out) const
{
    out->addString("Name", m_name.c_str() ? m_name.c_str() : "", true);
    out->addString("Material Renderer", m_renderer->getName() ? m_renderer->getName() : "", true);
    // The first loaded .bdae file (in name order) that defines an effect of
    // the renderer's name; empty when none does or nothing is loaded.
    const collada::CResFileManager* files = collada::CResFileManager::getInstance();
    // Without a resource manager or a renderer name there is no lookup, and the entry is written
    // empty.
    const char* file = files && m_renderer->getName() ? files->findEffectFile(m_renderer->getName()) : nullptr;
    out->addString("BDAE File", file ? file : "", true);
    {
        // The technique names, ended by a null entry, for the enumeration.
        std::vector<const char*, core::SProcessBufferAllocator<const char*>> names;
        // One entry more than there are techniques, for the closing null: two techniques need
        // three entries.
        names.reserve(std::size_t(m_renderer->getTechniqueCount()) + 1);
        for (u8 t = 0; t < m_renderer->getTechniqueCount(); ++t) {
            const char* name = m_renderer->getTechnique(t).Name.c_str();
            names.push_back(name ? name : "");
        }
        names.push_back(nullptr);
        out->addEnum("BaseTechnique", s32(m_technique), names.data(), false);
    }
    out->enterGroup("Parameters");
    for (u16 id = 0; id < m_renderer->getParameterCount(); ++id)
        shaderparameter::writeParameterGroup(out, *m_renderer->getParameterDef(id), m_values);
    out->leaveGroup();
}

void CMaterial::deserializeAttributes(io::IAttributes* in)
{
    // The technique is stored by name, so it is still found if the techniques change order. 255 is
    // the answer for an unknown name, and the current technique then stays.
    const char* name = in->getEnum("BaseTechnique");
    const u8 technique = m_renderer->getTechniqueID(name ? name : "");
    if (technique == 255)
        core::logf(ELL_WARNING, "Material %s: unknown base technique %s, technique kept",
                   m_name.c_str() ? m_name.c_str() : "", name ? name : "");
    else
        m_technique = technique;

    in->enterGroup("Parameters");
    for (u16 id = 0; id < m_renderer->getParameterCount(); ++id)
        shaderparameter::readParameterGroup(in, *m_renderer->getParameterDef(id), m_values);
    in->leaveGroup();
}

// ---------------------------------------------------------------------------
// Global parameters

void CGlobalMaterialParameterManager::serializeAttributes(io::IAttributes* out,
                                                          io::SAttributeReadWriteOptions* options) const
{
    // Name order fixes the Param_ numbers as well as the order of the values. Param_0 is thus the
    // first parameter by name, not the one with id 0.
    const std::vector<u16> ids = m_parameters.getIdsByName();
    const bool contentOnly = hasFlag(options, OPTION_CONTENT_ONLY);
    if (!contentOnly) {
        out->enterGroup("Definitions");
        out->addInt("ParameterCount", s32(getParameterCount()), false);
        char groupName[24];
        for (std::size_t i = 0; i < ids.size(); ++i) {
            const SShaderParameterDef& def = *getParameterDef(ids[i]);
            std::snprintf(groupName, sizeof(groupName), "Param_%u", u32(i));
            out->enterGroup(groupName);
            out->addString("Name", def.Name.c_str() ? def.Name.c_str() : "", false);
            out->addEnum("Type", s32(def.Semantic), getShaderParameterSemanticNames(), false);
            out->addEnum("ValueType", s32(def.ValueType), getShaderParameterValueTypeNames(), false);
            out->addInt("ArraySize", s32(def.ArraySize), false);
            out->leaveGroup();
        }
        out->leaveGroup();
        // Values get a group of their own only beside definitions; in content-only mode they go
        // straight into the group the caller has open. Reading needs the same flag as writing, or
        // it looks in the wrong group.
        out->enterGroup("Content");
    }
    for (u16 id : ids)
        shaderparameter::writeParameterGroup(out, *getParameterDef(id), m_begin);
    if (!contentOnly)
        out->leaveGroup();
}

void CGlobalMaterialParameterManager::deserializeAttributes(io::IAttributes* in,
                                                            io::SAttributeReadWriteOptions* options)
{
    const bool contentOnly = hasFlag(options, OPTION_CONTENT_ONLY);
    if (!contentOnly) {
        in->enterGroup("Definitions");
        const s32 count = in->getInt("ParameterCount");
        char groupName[24];
        // The numbers of the "Param_" groups present. A missing group in
        // between names nothing (its empty name is refused); past the last
        // present group the count is not followed, so that a count from a
        // file does not create that many groups.
        std::set<u32> present;
        for (u32 g = 0; g < in->getGroupCount(); ++g) {
            in->enterGroupAt(s32(g));
            u32 number = 0;
            if (std::sscanf(in->getGroupName().c_str(), "Param_%u", &number) == 1) {
                std::snprintf(groupName, sizeof(groupName), "Param_%u", number);
                // sscanf also takes "Param_07" or "Param_7x" for 7. Formatting the number again
                // and comparing admits only "Param_7", the name that enterGroup asks for later.
                if (std::strcmp(groupName, in->getGroupName().c_str()) == 0)
                    present.insert(number);
            }
            in->leaveGroup();
        }
        // With a count of 1000 and groups 0 and 2 present, the loop reads 0, passes an empty name
        // for 1, reads 2 and stops because the set is empty. Groups numbered at or above the count
        // are not read.
        for (s32 i = 0; i < count && !present.empty(); ++i) {
            std::snprintf(groupName, sizeof(groupName), "Param_%u", u32(i));
            if (!present.erase(u32(i))) {
                addParameter("", 255, 255, 0, 255);
                continue;
            }
            in->enterGroup(groupName);
            const core::stringc name = in->getString("Name");
            const s32 type = in->getEnumIndex("Type", getShaderParameterSemanticNames());
            const s32 valueType = in->getEnumIndex("ValueType", getShaderParameterValueTypeNames());
            const s32 arraySize = in->getInt("ArraySize");
            // Outside their tables: refused by addParameter.
            addParameter(name.c_str(), type < 0 ? u16(0xFFFF) : u16(type), valueType < 0 ? u8(255) : u8(valueType),
                         u32(arraySize), 255);
            in->leaveGroup();
        }
        in->leaveGroup();
        in->enterGroup("Content");
    }
    // The ids are fetched only after the definitions were read, so parameters just added receive
    // their values too.
    for (u16 id : m_parameters.getIdsByName())
        shaderparameter::readParameterGroup(in, *getParameterDef(id), m_begin);
    if (!contentOnly)
        in->leaveGroup();
}

} // namespace zorvex::video
