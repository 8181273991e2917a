// Building material renderers: the begin/end protocol, declarations, the
// binding rule, automatic binding of lights, fog and ambient light, the
// deduction and numbering of parameters, the binding table, and the pink
// fallback that stands in for whatever cannot be built.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>
#include <map>
#include <vector>

#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/io/CMemoryReadFile.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "MaterialRendererCreationState.h"
#include "zorvex/video/CNullShaderManager.h"
#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CGLSLShader.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

namespace zorvex::video {

namespace {

// Builds material renderers from techniques, passes and parameter bindings collected in
// m_creation, a state that belongs to the thread that began it. Techniques are opened, given
// passes and closed; closing one creates the record that bindings are made on. The final step
// binds what is still open, deduces missing types, numbers the used parameters, writes one u16 per
// bindable shader parameter into a table and registers the renderer. Where a shader is missing or
// the result has no technique, a plain pink pass is tried instead.
constexpr u16 UNBOUND = 0x7FFF;
// A table entry is this bit plus a global id, a plain material parameter id, or UNBOUND: global 5
// is stored as 0x8005, material parameter 5 as 0x0005.
constexpr u16 GLOBAL_BIT = 0x8000;

// The two stage texts of the fallback shader, 155 and 65 characters.
const char PinkVertexShader[] = "attribute highp vec4 Vertex;\r\n"
                                "uniform mediump mat4 WorldViewProjectionMatrix;\r\n"
                                "\r\n"
                                "void main()\r\n{\r\n"
                                "    gl_Position = WorldViewProjectionMatrix * Vertex;\r\n}\r\n";
const char PinkFragmentShader[] = "void main()\r\n{\r\n    gl_FragColor = vec4(0.8, 0.3, 0.5, 1.0);\r\n}\r\n";
static_assert(sizeof(PinkVertexShader) - 1 == 155 && sizeof(PinkFragmentShader) - 1 == 65);

// A range test, so it relies on the enumeration keeping the light types together; ESPT_LIGHT
// itself counts as one.
bool isLightType(u16 type)
{
    return type >= ESPT_LIGHT && type <= ESPT_LIGHT_CONE_ANGLES;
}
// Materials can neither declare nor bind these types: addParameter and bind refuse them, and
// endTechnique leaves them out of automatic binding.
bool isAutomaticType(u16 type)
{
    return type >= ESPT_POINT_SIZE && type <= ESPT_TIME;
}

// Scoped switch of the process-buffer heap's fallback to the general heap.
struct SHeapFallback
{
    // Read before the constructor body switches the setting on, so the destructor restores the
    // earlier value. Guards may nest: finishRenderer can call itself, and the inner guard then
    // restores true.
    bool Previous = core::getProcessBufferHeapFallback();
    SHeapFallback() { core::setProcessBufferHeapFallback(true); }
    ~SHeapFallback() { core::setProcessBufferHeapFallback(Previous); }
};

// A binding's pass must exist and have a shader.
bool passHasShader(const CMaterialRendererManager::STechniqueRecord& technique, u8 pass)
{
    if (pass >= technique.PassCount) {
        core::logText("invalid pass", ELL_ERROR);
        return false;
    }
    if (!technique.Passes[pass].Shader) {
        core::logText("no shader in render pass", ELL_ERROR);
        return false;
    }
    return true;
}

} // namespace

bool CMaterialRendererManager::isTechniqueBegun() const
{
    return m_creation && m_creation->TechniqueBegun;
}

// Returns false silently when no build is in progress, and with a log entry when the caller is not
// the thread that called beginMaterialRenderer.
bool CMaterialRendererManager::checkBuildThread() const
{
    if (!m_creation)
        return false;
    if (m_creation->Thread == std::this_thread::get_id())
        return true;
    core::logText("Material renderer build called from another thread", ELL_ERROR);
    return false;
}

// An exact name that is registered already makes this return false but leaves the id in
// m_existingId, so that a following endMaterialRenderer returns the existing renderer. Without
// exactName, the name is only the base for a unique one.
bool CMaterialRendererManager::beginMaterialRenderer(const char* name, bool exactName)
{
    m_existingId = 0xFFFF;
    if (m_creation) {
        core::logText("Trying to create a newly material renderer while already creating one", ELL_ERROR);
        return false;
    }
    char* finalName = nullptr;
    if (exactName) {
        if (!name) {
            core::logText("Material renderer exact name missing", ELL_ERROR);
            return false;
        }
        m_existingId = getMaterialRendererID(name);
        if (m_existingId != 0xFFFF) {
            core::logTextWithHint("Material renderer name exists already", name, ELL_INFORMATION);
            return false;
        }
        finalName = Collection::copyName(name);
    } else {
        finalName = createUniqueRendererName(name ? name : "MaterialRenderer");
        if (!finalName) {
            core::logText("Could not generate a unique material name", ELL_ERROR);
            return false;
        }
    }
    // Takes back the state that discardCreationState put aside, if there is one, instead of
    // allocating another.
    m_creation = m_spareCreation ? std::move(m_spareCreation) : std::make_unique<SCreationState>();
    m_creation->Name.reset(finalName);
    m_creation->Thread = std::this_thread::get_id();
    return true;
}

CMaterialRendererManager::STechniqueRecord* CMaterialRendererManager::findTechnique(const char* name) const
{
    if (!m_creation || !name)
        return nullptr;
    const core::SSharedString key(name, false);
    if (key.isNull())
        return nullptr;
    for (STechniqueRecord& t : m_creation->Techniques)
        if (t.Name == key)
            return &t;
    return nullptr;
}

bool CMaterialRendererManager::beginTechnique(const char* name, bool exactName)
{
    if (!m_creation) {
        core::logText("Trying to create a technique with no renderer in construction", ELL_ERROR);
        return false;
    }
    if (!checkBuildThread())
        return false;
    SCreationState& c = *m_creation;
    if (c.TechniqueBegun) {
        core::logText("Trying to create a technique while already creating one", ELL_ERROR);
        return false;
    }
    // Allows 16 techniques: with 15 ended another may begin, with 16 it is refused.
    if (c.Techniques.size() > 15) {
        core::logf(ELOG_LEVEL(5),
                   "creating material renderer %s: can not add technique %s, maximum number of techniques reached (%d)",
                   c.Name.get(), name ? name : "(null)", int(c.Techniques.size()));
        return false;
    }
    if (name && !*name) {
        core::logText("Empty technique name", ELL_ERROR);
        return false;
    }
    // Exactness applies only to a given name; a null name gets a unique one based on "Technique"
    // even with exactName set.
    if (exactName && name) {
        if (findTechnique(name)) {
            core::logText("Technique name exists already in material renderer under construction", ELL_ERROR);
            return false;
        }
        c.TechniqueName = core::SSharedString(name);
    } else {
        char* unique = core::detail::createUniqueName(name ? name : "Technique", MAX_NAME_LENGTH,
                                                      [this](const char* n) { return findTechnique(n) != nullptr; });
        if (!unique) {
            core::logText("Could not generate a unique technique name within material renderer under construction",
                          ELL_ERROR);
            return false;
        }
        c.TechniqueName = core::SSharedString(unique);
        delete[] unique;
    }
    c.TechniqueBegun = true;
    c.PassCount = 0;
    return true;
}

bool CMaterialRendererManager::addRenderPass(const boost::intrusive_ptr<IShader>& shader,
                                             const detail::renderpass::SRenderState& state)
{
    if (!m_creation || !checkBuildThread())
        return false;
    SCreationState& c = *m_creation;
    if (!c.TechniqueBegun) {
        core::logText("Adding a renderpass outside of technique definition", ELL_ERROR);
        return false;
    }
    if (!shader) {
        // A missing shader still yields a pass if the fallback shader is available, so a result of
        // false does not mean that no pass was added. The nested call has a shader and goes no
        // deeper.
        addInvalidRenderPass();
        return false;
    }
    // The count is held in a u8; stopping at 255 keeps it from wrapping to 0.
    if (c.PassCount == 255) {
        core::logText("Too many render passes in one technique", ELL_ERROR);
        return false;
    }
    const u16 slots = CMaterialRenderer::getBindableParameterCount(shader.get());
    SBindingSlot* slotArray = nullptr;
    if (slots) {
        // The parentheses value-initialise the slots, so each starts unbound, the state
        // finishRenderer tests for. SlotArrays owns them; pass records only point at them and may
        // be copied.
        c.SlotArrays.emplace_back(new SBindingSlot[slots]());
        slotArray = c.SlotArrays.back().get();
        c.SlotTotal += slots;
    }
    if (c.PassCount == c.PassPool.size())
        c.PassPool.emplace_back();
    // Pool records are reused by later techniques, so each field has to be assigned here or it
    // would keep the value of an earlier pass.
    SPassRecord& pass = c.PassPool[c.PassCount];
    pass.RenderState = state;
    pass.Shader = shader;
    pass.Slots = slotArray;
    pass.SlotCount = slots;
    ++c.PassCount;
    return true;
}

bool CMaterialRendererManager::addRenderPass(u16 shaderId, const detail::renderpass::SRenderState& state)
{
    boost::intrusive_ptr<IShader> shader;
    IShaderManager* shaders = m_driver ? m_driver->getShaderManager() : nullptr;
    if (shaders)
        shader = shaders->getShader(shaderId);
    // A failed lookup still goes on with the null shader, which makes the overload above add the
    // fallback pass.
    if (!shader)
        core::logText("could not find shader", ELL_ERROR);
    return addRenderPass(shader, state);
}

bool CMaterialRendererManager::addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& state)
{
    IShaderManager* shaders = m_driver ? m_driver->getShaderManager() : nullptr;
    return addRenderPass(shaders && shaderName ? shaders->getShaderId(shaderName) : u16(0xFFFF), state);
}

// Declares a parameter of the renderer under construction. A type or value type of 255 and an
// array size of 0xFFFFFFFF are left for finishRenderer to deduce from the shaders. With
// reportDuplicate false, a name already declared returns its existing definition unchanged, which
// is how automatic binding shares one parameter between passes.
CMaterialRendererManager::SParameterDef* CMaterialRendererManager::addParameter(const core::SSharedString& name,
                                                                                u16 type, u8 valueType,
                                                                                u32 arraySize, bool reportDuplicate)
{
    if (!m_creation || !checkBuildThread() || name.isNull())
        return nullptr;
    // A sampler needs ESPT_TEXTURE and the other way round. A sampler with type 255 is refused
    // too; leaving both at 255 lets a texture be deduced.
    if (valueType != 255 && (shaderparameter::isSampler(valueType) != (type == ESPT_TEXTURE))) {
        core::logText("texture parameter type and value type mismatch", ELL_ERROR);
        return nullptr;
    }
    // ESPT_LIGHT itself passes: a material declares whole lights, and the part is chosen when the
    // light is bound.
    if (type >= ESPT_LIGHT_POSITION && type <= ESPT_LIGHT_CONE_ANGLES) {
        core::logText("Light parameter subtypes not allowed in materials, only in shaders.", ELL_ERROR);
        return nullptr;
    }
    if (isAutomaticType(type)) {
        core::logText("Can not add automatic parameters to materials.", ELL_ERROR);
        return nullptr;
    }
    if (type == ESPT_TEXTURE_BIAS) {
        core::logText("Can not add automatically bound parameters to materials.", ELL_ERROR);
        return nullptr;
    }
    SCreationState& c = *m_creation;
    if (SParameterDef* found = c.findParameter(name)) {
        if (reportDuplicate) {
            core::logText((std::string("Duplicate parameter name : ") + name.c_str()).c_str(), ELL_ERROR);
            return nullptr;
        }
        return found;
    }
    SParameterDef* def = c.newParameter();
    def->Name = name;
    def->Type = type;
    def->ValueType = valueType;
    def->ArraySize = arraySize;
    // Kept apart from the values because deduction overwrites them: once the first binding has
    // filled in a type, later ones must still be compared with it.
    def->DeduceType = type == 255;
    def->DeduceValueType = valueType == 255;
    def->DeduceArraySize = arraySize == 0xFFFFFFFFu;
    SParameterDef* p = def;
    // The list keeps declaration order, which finishRenderer turns into parameter ids and offsets.
    if (c.Last)
        c.Last->Next = p;
    else
        c.First = p;
    c.Last = p;
    return p;
}

CMaterialRendererManager::SParameterDef* CMaterialRendererManager::findParameter(const core::SSharedString& name) const
{
    if (!m_creation)
        return nullptr;
    return m_creation->findParameter(name);
}

// Checks a binding and writes it to the pass's slot, replacing what was there. The tests come
// before the shader's semantic is narrowed to type, so a refused binding changes nothing. The
// narrowing is made in the shader's own definition and is therefore seen by other passes that use
// the shader. The caller must have checked technique, pass and shader.
bool CMaterialRendererManager::bind(SParameterDef* p, u16 globalId, u16 type, STechniqueRecord* technique, u8 pass,
                                    u16 index, u8 stage)
{
    // p is a declared parameter, or (globalId set) the global's definition
    // seen through the same fields.
    SPassRecord& record = technique->Passes[pass];
    IShader* shader = record.Shader.get();
    const IShader::SParameterGroup& group = shader->getParameterGroup(stage & 1);
    // Parameters below the first bindable index are the driver's own.
    if (index >= group.Count || index < group.DriverFilledCount) {
        core::logText("invalid shader parameter id", ELL_ERROR);
        return false;
    }
    SShaderParameterDef& s = group.Definitions[index];
    if (s.Semantic == ESPT_TEXTURE && p->Type != ESPT_TEXTURE && p->Type != 255) {
        core::logText("texture parameter type mismatch", ELL_ERROR);
        return false;
    }
    // The type must be the parameter's own, except that a light may be bound as one of its parts,
    // for example ESPT_LIGHT as ESPT_LIGHT_POSITION.
    if (type != p->Type && !(p->Type == ESPT_LIGHT && isLightType(type))) {
        core::logText("invalid subtype", ELL_ERROR);
        return false;
    }
    if (type == ESPT_TEXTURE_BIAS || isAutomaticType(type) ||
        (p->Type == 255 && (s.Semantic == ESPT_TEXTURE_BIAS || isAutomaticType(s.Semantic)))) {
        core::logText("parameter type is not bindable", ELL_ERROR);
        return false;
    }
    // The shader's semantic may be replaced only while it is still the one its name implies. Once
    // it was narrowed to something else, a different type is refused.
    if (type != 255 && type != s.Semantic) {
        if (getShaderParameterTypeFromName(s.Name.c_str()) != s.Semantic) {
            core::logText("subtype mismatch with shader parameter type", ELL_ERROR);
            return false;
        }
    }
    // A value type fits if it is still to be deduced, if a light meets a light semantic, or if the
    // accepted mask has its bit. The test against 32 keeps the shift within the mask's width.
    const bool valueOk = p->ValueType == 255 || (isLightType(s.Semantic) && p->ValueType == ESPVT_LIGHT) ||
                         (p->ValueType < 32 && (shaderparameter::getAcceptedMask(s.ValueType) >> p->ValueType) & 1u);
    if (!valueOk) {
        core::logText("parameter value type mismatch", ELL_ERROR);
        return false;
    }
    if (p->ArraySize != 0xFFFFFFFFu && p->ArraySize != s.ArraySize) {
        core::logText("parameter array size mismatch", ELL_ERROR);
        return false;
    }
    // Specialise the shader parameter (light to light position, say).
    if (type != 255 && type != s.Semantic)
        s.Semantic = type;

    // Slots run through the bindable parameters of stage 0, then those of stage 1. With 6
    // parameters in stage 0, 2 of them driver-filled, and 1 driver-filled in stage 1, index 3 of
    // stage 1 gets 3 - 1 + 4 = 6. finishRenderer counts in the same order.
    u32 position = index - group.DriverFilledCount;
    if (stage & 1) {
        const IShader::SParameterGroup& g0 = shader->getParameterGroup(0);
        position += g0.Count > g0.DriverFilledCount ? g0.Count - g0.DriverFilledCount : 0;
    }
    SBindingSlot& slot = record.Slots[position];
    // A replaced binding gives its use back; a parameter left with none loses its Index and is
    // dropped at the end unless bound again.
    if (!slot.Global && slot.Parameter) {
        if (--slot.Parameter->UseCount == 0)
            slot.Parameter->Index = 255;
    }
    // For a global, p is a temporary view on the caller's stack, so the slot keeps the id and no
    // pointer to it.
    if (globalId != 0xFFFF) {
        slot.Global = true;
        slot.GlobalId = globalId;
        slot.Parameter = nullptr;
    } else {
        slot.Global = false;
        slot.Parameter = p;
        ++p->UseCount;
        // With several bindings of one parameter, the SubID of the last one made counts.
        p->Index = s.SubID;
    }
    return true;
}

bool CMaterialRendererManager::bindParameter(SParameterDef* parameter, u16 type, STechniqueRecord* technique, u8 pass,
                                             u16 index, u8 stage)
{
    if (!m_creation || !checkBuildThread() || !parameter || !technique)
        return false;
    if (!passHasShader(*technique, pass))
        return false;
    return bind(parameter, 0xFFFF, type, technique, pass, index, stage);
}

bool CMaterialRendererManager::bindGlobalParameter(u16 globalId, STechniqueRecord* technique, u8 pass, u16 index,
                                                   u8 stage)
{
    if (!m_creation || !checkBuildThread())
        return false;
    CGlobalMaterialParameterManager* globals = m_driver ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    const SShaderParameterDef* def = globals ? globals->getParameterDef(globalId) : nullptr;
    if (!def) {
        core::logText("invalid global parameter", ELL_ERROR);
        return false;
    }
    u16 type = def->Semantic;
    // A global light takes the part that the shader parameter asks for, so technique, pass and
    // index must be checked here, before the definition is read.
    if (type == ESPT_LIGHT) {
        if (!technique || pass >= technique->PassCount || !technique->Passes[pass].Shader ||
            index >= technique->Passes[pass].Shader->getParameterGroup(stage & 1).Count) {
            core::logText("invalib global bind parameters", ELL_ERROR);
            return false;
        }
        type = technique->Passes[pass].Shader->getParameterGroup(stage & 1).Definitions[index].Semantic;
    }
    if (!technique) {
        core::logText("invalid technique", ELL_ERROR);
        return false;
    }
    if (!passHasShader(*technique, pass))
        return false;
    return bindGlobalAs(globalId, type, technique, pass, index, stage);
}

bool CMaterialRendererManager::bindGlobalAs(u16 globalId, u16 type, STechniqueRecord* technique, u8 pass, u16 index,
                                            u8 stage)
{
    CGlobalMaterialParameterManager* globals = m_driver ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    const SShaderParameterDef* def = globals ? globals->getParameterDef(globalId) : nullptr;
    if (!def)
        return false;
    // The global seen through the fields of a declared parameter.
    SParameterDef view;
    view.Name = def->Name;
    view.Type = def->Semantic;
    view.ValueType = def->ValueType;
    view.ArraySize = def->ArraySize;
    // 0xFFFF as type stands for the global's own semantic; lights pass the part they are bound as.
    return bind(&view, globalId, type == 0xFFFF ? view.Type : type, technique, pass, index, stage);
}

// Binds one shader parameter by its semantic: lights to material lights or dynamic ones, fog and
// ambient light to the driver's globals, most others to a material parameter of the same name.
// Returns the count of material lights created so far, which the caller hands to the next call.
u16 CMaterialRendererManager::autoBind(STechniqueRecord* technique, u8 pass, u16 index, u8 stage, u16 counter,
                                       u16 materialLightCount)
{
    IShader* shader = technique->Passes[pass].Shader.get();
    const SShaderParameterDef& s = shader->getParameterGroup(stage & 1).Definitions[index];
    CGlobalMaterialParameterManager* globals = m_driver ? m_driver->getGlobalMaterialParameterManager() : nullptr;
    const u16 type = s.Semantic;
    if (isLightType(type)) {
        // While the counter is below materialLightCount, a light uniform goes to a material light.
        // The counter rises only for a new name, so uniforms that yield the same light name share
        // one parameter.
        if (counter < materialLightCount) {
            core::SSharedString name = getLightParameterName(s.Name.c_str());
            if (name.isNull())
                name = s.Name;
            SParameterDef* p = findParameter(name);
            if (!p) {
                ++counter;
                p = addParameter(name, ESPT_LIGHT, ESPVT_LIGHT, 0xFFFFFFFFu, false);
            }
            if (p)
                bind(p, 0xFFFF, type, technique, pass, index, stage);
            return counter;
        }
        // Lights are numbered from the shader's first light uniform on.
        s32 k = s32(s.SubID) - s32(shader->getLowestLightIndex());
        // k is the light's position within this shader. A SubID of 5, a lowest index of 3 and one
        // material light give k = 2, and less that one light k = 1, so "DynamicLight1" is looked
        // up. A position below the material light count is reported and becomes "DynamicLight0".
        if (k < s32(materialLightCount)) {
            core::logTextWithHint(s.Name.c_str(),
                                  "binding dynamic light with ID value less than IDs of lights in material instance",
                                  ELL_WARNING);
            k = 0;
        } else {
            k -= s32(materialLightCount);
            const s32 maxLights = m_driver ? s32(m_driver->getMaxDynamicLights()) : 0;
            if (k > maxLights) {
                core::logTextWithHint(s.Name.c_str(), "light ID exceeds max dynamic light count", ELL_WARNING);
                k = maxLights - 1;
            }
        }
        char name[32];
        std::snprintf(name, sizeof(name), "%s%u", "DynamicLight", u32(k));
        const u16 g = globals ? globals->getParameterID(name) : u16(0xFFFF);
        if (g != 0xFFFF)
            bindGlobalAs(g, type, technique, pass, index, stage);
        return counter;
    }
    if (type == ESPT_FOG_DENSITY || type == ESPT_FOG_START_END || type == ESPT_FOG_COLOR) {
        if (s.SubID < 4 && m_driver) {
            const u16 color = m_driver->getFogColorParameter(s.SubID);
            if (color != 0xFFFF) {
                // The three fog globals must have consecutive ids in the order color, density,
                // start and end: a color id of 10 makes density 11 and start and end 12.
                const u16 g = type == ESPT_FOG_COLOR ? color : u16(color + (type == ESPT_FOG_DENSITY ? 1 : 2));
                bindGlobalAs(g, 0xFFFF, technique, pass, index, stage);
            }
        }
        return counter;
    }
    if (type == ESPT_SCENE_AMBIENT_LIGHT) {
        const u16 g = m_driver ? m_driver->getSceneAmbientLightParameter() : u16(0xFFFF);
        if (g != 0xFFFF)
            bindGlobalAs(g, 0xFFFF, technique, pass, index, stage);
        return counter;
    }
    // Clip planes are left without a binding and end up as UNBOUND in the table.
    if (type == ESPT_CLIP_PLANE)
        return counter;
    // A new parameter leaves type, value type and array size to deduction. If the name is declared
    // already, that parameter is bound with its own type instead.
    if (SParameterDef* p = addParameter(s.Name, 255, 255, 0xFFFFFFFFu, false))
        bind(p, 0xFFFF, p->Type, technique, pass, index, stage);
    return counter;
}

// Closes the open technique and copies its passes from the pool into an array of exact size.
// Automatic bindings are made first and deferred ones last, so the deferred ones replace them. A
// technique without passes is dropped and gives null.
CMaterialRendererManager::STechniqueRecord* CMaterialRendererManager::endTechnique(bool autoBindAll,
                                                                                   u16 materialLightCount)
{
    if (!m_creation || !checkBuildThread())
        return nullptr;
    SCreationState& c = *m_creation;
    if (!c.TechniqueBegun) {
        core::logText("Ending a technique when none is begun", ELL_ERROR);
        return nullptr;
    }
    c.TechniqueBegun = false;
    const core::SSharedString name = std::move(c.TechniqueName);
    c.TechniqueName = core::SSharedString();
    const u8 passCount = c.PassCount;
    c.PassCount = 0;
    if (!passCount) {
        // The deferred bindings name passes of this technique by number and must not reach the
        // next one.
        c.DeferredUsed = 0;
        return nullptr;
    }
    c.PassArrays.emplace_back(new SPassRecord[passCount]);
    SPassRecord* passes = c.PassArrays.back().get();
    for (u8 p = 0; p < passCount; ++p) {
        passes[p] = c.PassPool[p];
        // The pool keeps its records for the next technique, not its shaders.
        c.PassPool[p].Shader.reset();
    }
    c.Techniques.push_back(STechniqueRecord{name, passCount, passes});
    STechniqueRecord* technique = &c.Techniques.back();

    if (autoBindAll) {
        // One counter serves all passes and both stages, so the limit on material lights holds for
        // the technique as a whole.
        u16 counter = 0;
        for (u8 p = 0; p < passCount; ++p) {
            IShader* shader = passes[p].Shader.get();
            for (u8 stage = 0; stage < 2; ++stage) {
                const IShader::SParameterGroup& g = shader->getParameterGroup(stage);
                for (u16 i = g.DriverFilledCount; i < g.Count; ++i) {
                    const u16 type = g.Definitions[i].Semantic;
                    if (type != ESPT_TEXTURE_BIAS && !isAutomaticType(type))
                        counter = autoBind(technique, p, i, stage, counter, materialLightCount);
                }
            }
        }
    }
    for (std::size_t d = 0; d < c.DeferredUsed; ++d) {
        const SCreationState::SDeferred& deferred = c.Deferred[d];
        // Null if the parameter could not be added, for example because an earlier fallback pass
        // declared the same name. The slot is then left to the automatic binding in
        // finishRenderer.
        if (!deferred.Parameter)
            continue;
        if (deferred.Pass < passCount)
            bind(deferred.Parameter, 0xFFFF, deferred.Parameter->Type, technique, deferred.Pass, deferred.Index, 0);
        else
            core::logText("invalid pass", ELL_ERROR);
    }
    c.DeferredUsed = 0;
    return technique;
}

u16 CMaterialRendererManager::endMaterialRenderer()
{
    // Answers a begin that was refused because the exact name exists. The id is handed out once,
    // and only while that renderer is still registered.
    if (m_existingId != 0xFFFF && getMaterialRenderer(m_existingId)) {
        const u16 id = m_existingId;
        m_existingId = 0xFFFF;
        return id;
    }
    if (!m_creation) {
        core::logText("Ending a material renderer when none is begun", ELL_ERROR);
        return 0xFFFF;
    }
    if (!checkBuildThread())
        return 0xFFFF;
    return finishRenderer(false);
}

// Turns the collected state into a registered renderer and returns its id, or 0xFFFF on failure.
// The order matters: bindings settle use counts and types, these settle ids and offsets, and the
// table needs the ids. replacing marks the second attempt with the fallback technique, which is
// not followed by a third.
u16 CMaterialRendererManager::finishRenderer(bool replacing)
{
    SHeapFallback heapFallback;
    SCreationState& c = *m_creation;
    // A technique still open is not ended here: without an ended one, the
    // fallback pass joins it (its begin is refused) and it is ended with
    // it; otherwise it is left out.
    if (c.Techniques.empty()) {
        beginTechnique("**invalid**", true);
        addInvalidRenderPass();
        endTechnique(false, 0);
    }

    // Deduction: every binding of a parameter is checked against the first.
    for (STechniqueRecord& t : c.Techniques) {
        for (u8 p = 0; p < t.PassCount; ++p) {
            SPassRecord& pass = t.Passes[p];
            IShader* shader = pass.Shader.get();
            if (!shader)
                continue;
            u32 position = 0;
            for (u8 stage = 0; stage < 2; ++stage) {
                const IShader::SParameterGroup& g = shader->getParameterGroup(stage);
                // position advances for skipped parameters too, since each bindable parameter has
                // a slot, in the order bind computes.
                for (u16 i = g.DriverFilledCount; i < g.Count; ++i, ++position) {
                    const SShaderParameterDef& s = g.Definitions[i];
                    SBindingSlot& slot = pass.Slots[position];
                    // A bias takes over its texture's entry later, and a global has its definition
                    // already, so neither is deduced.
                    if (s.Semantic == ESPT_TEXTURE_BIAS || slot.Global)
                        continue;
                    if (!slot.Parameter) {
                        if (!(s.Semantic >= ESPT_LIGHT && s.Semantic <= ESPT_CLIP_PLANE))
                            core::logText((std::string("unbound parameter ") + s.Name.c_str() + " for shader " +
                                           shader->getName())
                                              .c_str(),
                                          ELL_WARNING);
                        // With a material light count of 0, lights can only go to dynamic lights
                        // here. slot is a reference, so the test that follows sees the new
                        // binding.
                        autoBind(&t, p, i, stage, 0, 0);
                        if (slot.Global || !slot.Parameter)
                            continue;
                    }
                    SParameterDef& def = *slot.Parameter;
                    // The type is settled first because the value type depends on it. The first
                    // binding decides; a later one that differs only causes a warning.
                    if (def.DeduceType) {
                        if (def.Type == 255)
                            def.Type = s.Semantic;
                        else if (def.Type != s.Semantic)
                            core::logText("parameter type deduction ambiguous", ELL_WARNING);
                    }
                    if (def.DeduceValueType) {
                        if (def.Type == ESPT_LIGHT)
                            def.ValueType = ESPVT_LIGHT;
                        else if (def.ValueType == 255)
                            def.ValueType = s.ValueType;
                        else if (def.ValueType != s.ValueType)
                            core::logText("parameter value type deduction ambiguous", ELL_WARNING);
                    }
                    if (def.DeduceArraySize) {
                        if (def.ArraySize == 0xFFFFFFFFu)
                            def.ArraySize = s.ArraySize;
                        else if (def.ArraySize != s.ArraySize)
                            core::logf(ELL_WARNING, "finalizing renderer %s: parameter %s array size deduction ambiguous",
                                       c.Name.get(), def.Name.c_str());
                    }
                }
            }
        }
    }

    // Numbering and layout in declaration order; unused parameters go.
    std::vector<SShaderParameterDef>& definitions = c.Definitions;
    definitions.clear();
    u32 blockSize = 0;
    for (SParameterDef* p = c.First; p; p = p->Next) {
        if (!p->UseCount) {
            core::logf(ELL_WARNING, "finalizing renderer %s: unused parameter: %s", c.Name.get(), p->Name.c_str());
            continue;
        }
        // Ids must stay below UNBOUND, or the table could not tell them from an empty entry or a
        // global.
        if (definitions.size() >= UNBOUND) {
            core::logf(ELL_ERROR, "finalizing renderer %s: too many parameters, %s left out", c.Name.get(),
                       p->Name.c_str());
            // With no uses left, the table gets UNBOUND for this parameter instead of an id that
            // was never assigned.
            p->UseCount = 0;
            continue;
        }
        p->ParameterId = u32(definitions.size());
        p->Offset = blockSize;
        // Values are packed back to back: an element size of 16 with an array size of 4 puts the
        // next parameter 64 bytes further on.
        blockSize += shaderparameter::getElementSize(p->ValueType) * (p->ArraySize == 0xFFFFFFFFu ? 1 : p->ArraySize);
        SShaderParameterDef d;
        d.Name = p->Name;
        d.Semantic = p->Type;
        d.ValueType = p->ValueType;
        d.SubID = p->Index;
        d.ArraySize = p->ArraySize == 0xFFFFFFFFu ? 1 : p->ArraySize;
        d.Offset = p->Offset;
        definitions.push_back(d);
    }

    // Binding table, pass by pass; a texture bias follows the texture bound
    // on the same unit of the same pass.
    std::vector<u16>& table = c.Table;
    table.clear();
    table.reserve(c.SlotTotal);
    c.Textures.clear();
    c.Biases.clear();
    std::vector<CMaterialRenderer::SPassDesc>& passDescs = c.PassDescs;
    passDescs.clear();
    std::size_t passTotal = 0;
    for (const STechniqueRecord& technique : c.Techniques)
        passTotal += technique.PassCount;
    passDescs.reserve(passTotal); // the technique descriptions point into it
    std::vector<CMaterialRenderer::STechniqueDesc>& techniqueDescs = c.TechniqueDescs;
    techniqueDescs.clear();
    u32 passIndex = 0;
    for (std::size_t t = 0; t < c.Techniques.size(); ++t) {
        const STechniqueRecord& technique = c.Techniques[t];
        const std::size_t firstPass = passDescs.size();
        for (u8 p = 0; p < technique.PassCount; ++p, ++passIndex) {
            const SPassRecord& pass = technique.Passes[p];
            CMaterialRenderer::SPassDesc desc;
            desc.RenderState = pass.RenderState;
            desc.Shader = pass.Shader;
            desc.HasBindings = pass.SlotCount != 0;
            passDescs.push_back(desc);
            if (!pass.SlotCount)
                continue;
            u32 position = 0;
            for (u8 stage = 0; stage < 2; ++stage) {
                const IShader::SParameterGroup& g = pass.Shader->getParameterGroup(stage);
                for (u16 i = g.DriverFilledCount; i < g.Count; ++i, ++position) {
                    const SBindingSlot& slot = pass.Slots[position];
                    const SShaderParameterDef& s = g.Definitions[i];
                    u16 value = UNBOUND;
                    if (slot.Global)
                        value = u16(GLOBAL_BIT | slot.GlobalId);
                    else if (slot.Parameter && slot.Parameter->UseCount)
                        value = u16(slot.Parameter->ParameterId);
                    // Identifies a texture unit within a pass: technique 1, pass 3 counted over
                    // all techniques and SubID 2 give 0x01000302.
                    const u32 key = (u32(t) << 24) | ((passIndex & 0xFFFF) << 8) | s.SubID;
                    if (s.Semantic == ESPT_TEXTURE)
                        c.Textures.emplace_back(key, value);
                    else if (s.Semantic == ESPT_TEXTURE_BIAS)
                        c.Biases.emplace_back(table.size(), key);
                    table.push_back(value);
                }
            }
        }
        CMaterialRenderer::STechniqueDesc desc;
        desc.Name = technique.Name.c_str();
        desc.PassCount = technique.PassCount;
        desc.Passes = passDescs.data() + firstPass;
        techniqueDescs.push_back(desc);
    }
    for (const auto& [at, key] : c.Biases) {
        // Searched from the back, so the last texture on a unit counts. The entry is copied whole,
        // so a bias follows a global texture as well as a material one.
        auto found = std::find_if(c.Textures.rbegin(), c.Textures.rend(),
                                  [key = key](const std::pair<u32, u16>& texture) { return texture.first == key; });
        table[at] = found == c.Textures.rend() ? UNBOUND : found->second;
    }

    // Taken only once definitions is complete: growing the vector could move its elements and
    // leave these pointers dangling.
    std::vector<const SShaderParameterDef*>& pointers = c.DefinitionPointers;
    pointers.clear();
    for (const SShaderParameterDef& d : definitions)
        pointers.push_back(&d);
    // The renderer carries the next free id before it is registered, so no other renderer may be
    // inserted in between.
    boost::intrusive_ptr<CMaterialRenderer> renderer = CMaterialRenderer::allocate(
        m_driver, getNextFreeId(), c.Name.get(), techniqueDescs.data(), u8(techniqueDescs.size()),
        u16(definitions.size()), pointers.data(), blockSize, u16(table.size()), table.data());
    // Kept because the state is emptied next and a replacement needs the name. Discarding has to
    // come before that replacement, since beginMaterialRenderer refuses while m_creation is set.
    const std::unique_ptr<char[]> name = std::move(c.Name);
    discardCreationState();
    if (!renderer)
        return 0xFFFF;
    const u16 id = m_renderers.insert(renderer->getName(), renderer, false);
    if (id == 0xFFFF)
        return 0xFFFF;

    // The color repeats the fallback shader's 0.8, 0.3 and 0.5 times 255, rounded down to 204, 76
    // and 127.
    const u16 pink = renderer->getParameterIDByName("invalid pink stuff");
    if (pink != 0xFFFF)
        renderer->setParameterCvt(pink, 0, SColor(255, 204, 76, 127));

    if (!renderer->getTechniqueCount()) {
        core::logf(ELL_ERROR, "MaterialRenderer is not valid, using pink wireframe.");
        // This reference must go first: releaseSharedMaterial acts only if the renderer has
        // exactly two references, which this one would make three. Removal then frees the name for
        // the replacement.
        renderer.reset();
        releaseSharedMaterial(id);
        removeMaterialRenderer(id);
        // The replacement is tried once: without a fallback shader it has
        // no technique either, and the build fails.
        if (replacing)
            return 0xFFFF;
        if (beginMaterialRenderer(name.get(), true)) {
            beginTechnique("invalid", true);
            addInvalidRenderPass();
            endTechnique(false, 0);
            return finishRenderer(true);
        }
        // If removal failed, the name is still taken; begin has then noted its id, and this
        // returns it.
        return endMaterialRenderer();
    }
    return id;
}

void CMaterialRendererManager::discardCreationState()
{
    if (!m_creation)
        return;
    // Emptied and put aside for the next build. Moving it out leaves m_creation null, the sign
    // that no build is running.
    m_creation->reset();
    m_spareCreation = std::move(m_creation);
}

// Finds or creates the pink shader through the driver's own shader manager. Null, for a missing
// driver or an unsupported type or manager, means that no fallback pass can be added.
boost::intrusive_ptr<IShader> CMaterialRendererManager::getInvalidShader() const
{
    if (!m_driver)
        return nullptr;
    const u32 type = m_driver->getDriverType();
    IShaderManager* shaders = m_driver->getShaderManager();
    if (type == 0) {
        auto* null = dynamic_cast<CNullShaderManager*>(shaders);
        return null ? null->createShader("Pink Bad Shader") : nullptr;
    }
    // Tested before 0x18, so a type with one of the low three bits gets no fallback shader even if
    // it has those bits too.
    if (type & 0x7)
        return nullptr;
    if (type & 0x18) {
        auto* glsl = dynamic_cast<CGLSLShaderManager*>(shaders);
        if (!glsl)
            return nullptr;
        const u16 existing = glsl->getShaderId("Pink Bad Shader");
        if (existing != 0xFFFF)
            return glsl->getShader(existing);
        io::CMemoryReadFile vertex(const_cast<char*>(PinkVertexShader), s32(sizeof(PinkVertexShader) - 1),
                                   "PinkBadShaderVS.glsl", false);
        io::CMemoryReadFile fragment(const_cast<char*>(PinkFragmentShader), s32(sizeof(PinkFragmentShader) - 1),
                                     "PinkBadShaderFS.glsl", false);
        return glsl->createShader("Pink Bad Shader", "PinkBadShaderVS.glsl", "", "PinkBadShaderFS.glsl", "", &vertex,
                                  &fragment);
    }
    return nullptr;
}

// Adds the fallback pass to the open technique, or nothing without a fallback shader. If the
// shader has a diffuse color parameter, its binding is only noted here: it needs the technique
// record, which endTechnique creates.
void CMaterialRendererManager::addInvalidRenderPass()
{
    if (!m_creation)
        return;
    boost::intrusive_ptr<IShader> shader = getInvalidShader();
    if (!shader)
        return;
    detail::renderpass::SRenderState state;
    state.Flags = 0x01851801;
    state.BlendColor = SColor(0u);
    state.LineWidth = 1.f;
    state.PointSize = 1.f;
    state.PolygonOffsetFactor = 0.f;
    state.PolygonOffsetUnits = 1.f;
    state.SampleCoverageValue = 1.f;
    if (!addRenderPass(shader, state))
        return;
    const u16 diffuse = shader->findParameterBySemantic(ESPT_DIFFUSE_COLOR, 0, 0);
    if (diffuse == 0xFFFF)
        return;
    SCreationState& c = *m_creation;
    SParameterDef* p = addParameter(core::SSharedString("invalid pink stuff"), 255, 255, 0xFFFFFFFFu, true);
    // PassCount - 1 is the pass just added. p may be null, and endTechnique then skips the entry.
    const SCreationState::SDeferred deferred{p, u8(c.PassCount - 1), diffuse};
    if (c.DeferredUsed == c.Deferred.size())
        c.Deferred.push_back(deferred);
    else
        c.Deferred[c.DeferredUsed] = deferred;
    ++c.DeferredUsed;
}

// The name is used as it stands: if it is taken, begin refuses, and with no technique open the
// result is null.
CMaterialRendererManager::STechniqueRecord* CMaterialRendererManager::addInvalidTechnique(const char* name)
{
    beginTechnique(name, true);
    addInvalidRenderPass();
    return endTechnique(false, 0);
}

// With no other build in progress, a name already registered gives the existing renderer, through
// the id that begin notes and end returns. Repeated calls with one name thus share a renderer.
boost::intrusive_ptr<CMaterialRenderer> CMaterialRendererManager::createInvalidMaterialRenderer(const char* name)
{
    if (beginMaterialRenderer(name, true)) {
        beginTechnique("invalid", true);
        addInvalidRenderPass();
        endTechnique(false, 0);
    }
    return getMaterialRenderer(endMaterialRenderer());
}

} // namespace zorvex::video
