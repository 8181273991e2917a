// Effects to material renderers, material records to materials, and the
// vertex-attribute maps of material bindings.
#include "zorvex/collada/ColladaEffects.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/core/SProcessBufferAllocator.h"
#include "zorvex/core/log.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CGlobalMaterialParameterManager.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRendererManager.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"
#include "zorvex/video/IShaderManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/opengl/CGLSLShaderManager.h"

namespace zorvex::collada {

using video::CMaterial;
using video::CMaterialRenderer;
using video::CMaterialRendererManager;

namespace {

// Turns effect and material records of a loaded collada database into live renderers, materials
// and vertex-attribute maps. A material request resolves its effect record and finds or builds a
// renderer under a derived name, using the profile that fits the driver type; the material's
// settings are then written over that renderer's parameters. Renderer defaults and material
// settings share one checked value writer. Renderer builds run under the loading lock, because the
// manager holds the state of an open build between its begin and end calls. Attribute maps are
// cached in the file that holds the binding record.
constexpr std::int32_t kSettingLight = 17;
// A material setting of this type selects a technique by name. createMaterialFromRecord looks at
// it only after the setting's name has failed to match a renderer parameter.
constexpr std::int32_t kSettingTechnique = 20;

// Conversion value type and element stride of each setting type (255: none).
struct SSettingForm {
    // Type of the stored data, handed to setParameterArrayCvt as the source type. It may differ
    // from the parameter's own value type as long as the compatibility check accepts the pair.
    std::uint8_t valueType;
    // Bytes from one stored element to the next, used both to size the data view and to step
    // through it. Three FLOAT3 elements, for instance, need 3 * 12 = 36 bytes.
    std::uint8_t stride;
};
// Indexed directly by setting type, so the order of the rows is part of the data format: row 17
// has to stay the light row that kSettingLight refers to, and row 20 the one for
// kSettingTechnique.
constexpr SSettingForm kSettingForms[21] = {
    {video::ESPVT_INT, 4},        {video::ESPVT_INT2, 8},         {video::ESPVT_INT3, 12},
    {video::ESPVT_INT4, 16},      {video::ESPVT_FLOAT, 4},        {video::ESPVT_FLOAT2, 8},
    {video::ESPVT_FLOAT3, 12},    {video::ESPVT_FLOAT4, 16},      {video::ESPVT_FLOAT2X2, 16},
    {video::ESPVT_FLOAT3X3, 36},  {video::ESPVT_FLOAT4X4, 64},    {video::ESPVT_SAMPLER2D, 4},
    {video::ESPVT_SAMPLER3D, 4},  {video::ESPVT_SAMPLERCUBE, 4},  {video::ESPVT_SAMPLERRECT, 4},
    {video::ESPVT_COLOR, 4},      {video::ESPVT_COLORF, 16},      {video::ESPVT_LIGHT, 4},
    {255, 0},                     {255, 0},                       {255, 0},
};

// The loaded file whose image holds a record: the database's file, a file
// its fix-ups lead into, or its companion.
CResFile* ownerOf(const CColladaDatabase& database, const SRecordAddress& at) {
    // Records are matched to files by the address of the image they point into, so a record copied
    // into another buffer would have no owner here.
    CResFile* file = database.getResFile();
    if (!file || !at) return nullptr;
    if (&file->getImage() == at.image) return file;
    for (const auto& other : file->getReferencedFiles())
        if (other && &other->getImage() == at.image) return other.get();
    if (file->getCompanion() && &file->getCompanion()->getImage() == at.image) return file->getCompanion();
    return nullptr;
}

// A handle on the file that holds a record (the database itself when it does).
CColladaDatabase databaseOf(const CColladaDatabase& database, const SRecordAddress& at) {
    // An address without a known owner falls back to the given database, so the result is a copy
    // of the caller's handle and not an empty one.
    CResFile* owner = ownerOf(database, at);
    if (!owner || owner == database.getResFile()) return database;
    return CColladaDatabase(owner, database.getFactory());
}

// Compares 16 floats with the identity, allowing 1e-6 of absolute difference per element. Indices
// 0, 5, 10 and 15 are the diagonal, which is what i % 5 == 0 picks out.
bool isIdentity(const float* m) {
    for (int i = 0; i < 16; ++i)
        if (std::fabs(m[i] - ((i % 5 == 0) ? 1.0f : 0.0f)) > 1e-6f) return false;
    return true;
}

// Lets the shared value writer register lights for a renderer or a material alike; the owner's
// type selects the matching addLightParameter call.
template <class Owner>
void registerLight(CRootSceneNode* root, const boost::intrusive_ptr<Owner>& owner, std::uint16_t id,
                   std::uint32_t index, const char* text) {
    root->addLightParameter(owner, id, index, text);
}

// Writes the values of a parameter record into a renderer's defaults or a
// material; the shared steps of both.
template <class Owner>
bool writeParameterValues(const CColladaDatabase& database, const boost::intrusive_ptr<Owner>& owner,
                          const char* ownerName, std::uint16_t id, const RecordView<SParameter>& parameter,
                          std::int32_t settingType, CRootSceneNode* root) {
    // The definition comes from the owner, so the parameter's declared size and type decide what
    // is read from the record, not the other way round.
    const video::SShaderParameterDef* def = owner->getParameterDef(id);
    if (!def || !parameter) return false;
    const char* parameterName = def->Name.c_str() ? def->Name.c_str() : "";
    // The value block starts with the element count. A record without a block counts as zero
    // elements, which passes the next check only for a parameter whose ArraySize is 0.
    const RecordView<std::int32_t> block = parameter.follow(&SParameter::valueBlock);
    const std::int64_t count = block ? *block : 0;
    // Compared as signed 64-bit numbers, so a negative stored count is refused instead of wrapping
    // to a huge one. A surplus is fine: with ArraySize 2 and a count of 5, the first two elements
    // are used.
    if (std::int64_t(def->ArraySize) > count) {
        core::logf(ELL_ERROR, "Not enough elements in parameter array \"%s/%s\"", ownerName, parameterName);
        return false;
    }
    // Has to come before the kSettingForms lookup below, which uses settingType as a plain array
    // index.
    if (!isEffectParameterTypeCompatible(settingType, def->ValueType)) {
        core::logf(ELL_ERROR, "parameter type mismatch when setting \"%s/%s\": want %s, got %s", ownerName,
                   parameterName, video::shaderparameter::getValueTypeName(def->ValueType),
                   getEffectParameterTypeName(settingType));
        return false;
    }
    const std::uint32_t elements = def->ArraySize;
    const SSettingForm form = kSettingForms[settingType];
    // The values field is a slot that leads to the data, so it is followed once here; the cases
    // below then read the result as matrices, slots, texts or raw bytes.
    const SRecordAddress data = followSlot(parameter.field(&SParameter::values));
    // Linked images and textures are looked up in the file that holds this record, which can be a
    // referenced file and not the database's own.
    CResFile* file = ownerOf(database, parameter.address());
    switch (def->ValueType) {
    case video::ESPVT_FLOAT2X2:
    case video::ESPVT_FLOAT3X3:
        break;
    case video::ESPVT_FLOAT4X4: {
        // The byte count is computed in 64 bits and capped at the largest int32, since the view
        // takes a signed 32-bit size. Three matrices ask for 192 bytes, and a shorter view ends
        // the case before anything is written.
        const ListView<std::uint8_t> bytes(data, std::int32_t(std::min<std::uint64_t>(elements * 64ull, 0x7fffffff)));
        if (bytes.size() < elements * 64ull) break;
        for (std::uint32_t e = 0; e < elements; ++e) {
            float m[16];
            // Copied out instead of read in place, because the view is one of bytes and promises
            // no float alignment.
            std::memcpy(m, bytes[e * 64].get(), 64);
            // An identity matrix is not written, so that element keeps the value the owner already
            // holds.
            if (isIdentity(m)) continue;
            core::CMatrix4<f32> matrix;
            for (int i = 0; i < 16; ++i) matrix[i] = m[i];
            owner->setParameter(id, e, matrix);
        }
        break;
    }
    case video::ESPVT_SAMPLER2D:
    case video::ESPVT_SAMPLER3D:
    case video::ESPVT_SAMPLERCUBE:
    case video::ESPVT_SAMPLERRECT: {
        // Each element is a pointer to a sampler slot, so it takes two steps to reach the image:
        // follow the pointer, then resolve the link found there through the owning file.
        const ListView<Ptr32<SSamplerSlot>> slots(data, std::int32_t(elements));
        for (std::uint32_t e = 0; e < slots.size() && file; ++e) {
            const RecordView<SImage> image = file->getLinked<SImage>(followSlot(slots.addressOf(e)));
            // An unresolved image skips just this element; the elements after it are still set.
            if (!image) continue;
            owner->setParameterTexture(id, e, file->getTexture(image));
        }
        break;
    }
    // Lights carry names and not values. Each name is registered with the root node for this
    // owner, parameter and element, and nothing is written into the owner here.
    case video::ESPVT_LIGHT: {
        const ListView<Text32> texts(data, std::int32_t(elements));
        for (std::uint32_t e = 0; e < texts.size(); ++e) {
            const char* text = textAt(texts.addressOf(e));
            // A missing text, an empty one or a bare "#" ends the list. With the names "#sun",
            // "#", "#lamp" only element 0 is registered.
            if (!text || !*text || std::strcmp(text, "#") == 0) break;
            if (root) registerLight(root, owner, id, e, text);
        }
        break;
    }
    // Plain numeric and color values go over in one call, which converts from the stored type to
    // the declared one. Data shorter than elements * stride is refused as a whole, so an array is
    // not half written from the record.
    default: {
        // With zero elements there is no bytes[0] to take an address from, so the case must end
        // before the view is used.
        if (form.valueType == 255 || elements == 0) break;
        const ListView<std::uint8_t> bytes(data, std::int32_t(std::min<std::uint64_t>(
                                                     std::uint64_t(elements) * form.stride, 0x7fffffff)));
        if (bytes.size() < std::uint64_t(elements) * form.stride) break;
        owner->setParameterArrayCvt(id, video::E_SHADER_PARAMETER_VALUE_TYPE(form.valueType), bytes[0].get(),
                                    form.stride);
        break;
    }
    }
    // True means that the record passed the count and type checks. It does not promise that a
    // value was written, as several cases leave early when data or links are absent.
    return true;
}

// Holds a vertex-attribute map in a file's side table until it unloads.
class CAttributeMapHolder : public IReferenceCounted {
public:
    // Shares ownership of the map with whoever else holds it, so unloading the file drops the
    // file's reference without destroying a map that is still in use.
    explicit CAttributeMapHolder(const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& map)
        : IReferenceCounted(false), map(map) {}
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map;
};

// Builds and restores around one renderer build: the fallback flag of the
// process-buffer heap, on for the build.
class CProcessBufferFallback {
public:
    // The earlier value is saved and not assumed to be off, so a build nested inside another
    // leaves the outer build's setting as it was.
    CProcessBufferFallback() : m_saved(core::getProcessBufferHeapFallback()) {
        core::setProcessBufferHeapFallback(true);
    }
    ~CProcessBufferFallback() { core::setProcessBufferHeapFallback(m_saved); }

private:
    bool m_saved;
};

// A scratch array of the process buffer.
template <class T>
class CScratchArray {
public:
    // A zero count or a failed allocation leaves a null pointer and a size of 0, which makes loops
    // bounded by size() do nothing. The items start out unset, so clear() has to run before they
    // are read.
    explicit CScratchArray(std::size_t count)
        : m_items(count ? static_cast<T*>(core::allocProcessBuffer(count * sizeof(T))) : nullptr),
          m_count(m_items ? count : 0) {}
    // Hands back raw memory without running destructors, which suits the plain pointers stored
    // here; a type that owns something would leak.
    ~CScratchArray() {
        if (m_items) core::freeProcessBuffer(m_items);
    }
    // A copy would hold the same pointer and free it a second time.
    CScratchArray(const CScratchArray&) = delete;
    CScratchArray& operator=(const CScratchArray&) = delete;
    void clear() {
        for (std::size_t i = 0; i < m_count; ++i) m_items[i] = T();
    }
    T& operator[](std::size_t i) { return m_items[i]; }
    std::size_t size() const { return m_count; }

private:
    T* m_items;
    std::size_t m_count;
};

// Source of the names given to null shaders, shared by the whole process. It is not atomic; the
// profile builder raises it while holding the loading lock.
std::int32_t g_nullShaderCounter = 0;

} // namespace

// ---- profiles -------------------------------------------------------------

RecordView<SProfile<SPassNull>> SProfileNullTraits::getProfile(const RecordView<SEffect>& effect) {
    return RecordView<SProfile<SPassNull>>(effect.field(&SEffect::nullProfile));
}

// Ignores the pass and names the shader after the next counter value, "0", "1", "2" and so on, so
// each pass built consumes a number whichever branch is taken below.
boost::intrusive_ptr<video::IShader> SProfileNullTraits::createShader(video::IShaderManager* manager,
                                                                      const RecordView<SPassNull>&) {
    char name[7];
    std::snprintf(name, sizeof(name), "%d", g_nullShaderCounter++);
    auto* nullManager = dynamic_cast<video::CNullShaderManager*>(manager);
    if (nullManager) return nullManager->createShader(name);
    // A manager of another kind is only asked for a shader already registered under that name;
    // nothing is created for it, and null comes back when the name is unknown.
    const std::uint16_t id = manager ? manager->getShaderId(name) : 0xFFFF;
    return id != 0xFFFF ? manager->getShader(id) : nullptr;
}

// Null profile binds identify their shader input by semantic, where the GLES2 ones use a symbol
// name. A null shader or bind gives 0xFFFF, which the builder treats as an invalid bind.
std::uint16_t SProfileNullTraits::findInput(const video::IShader* shader, const RecordView<SBindNull>& bind,
                                            std::uint8_t stage) {
    return shader && bind ? shader->findParameterBySemantic(bind->semantic, stage) : 0xFFFF;
}

// Supplies text for the builder's error message. The semantic is checked against the length of the
// name table first, as it comes straight from the record.
const char* SProfileNullTraits::getBindName(const RecordView<SBindNull>& bind) {
    const char* const* names = video::getShaderParameterSemanticNames();
    if (!bind || bind->semantic >= video::getNameCount(names)) return "unknown";
    return names[bind->semantic];
}

std::int32_t SProfileNullTraits::peekShaderCounter() { return g_nullShaderCounter; }

RecordView<SProfile<SPassGLES2>> SProfileGLES2Traits::getProfile(const RecordView<SEffect>& effect) {
    return RecordView<SProfile<SPassGLES2>>(effect.field(&SEffect::gles2Profile));
}

// Joins the four shader texts in a fixed order, skipping absent ones. Passes with the same four
// texts get the same key, which lets a manager return one shader for both.
core::stringc SProfileGLES2Traits::getShaderKey(const RecordView<SPassGLES2>& pass) {
    core::stringc key;
    for (const char* text : {pass.text(&SPassGLES2::vertexShader), pass.text(&SPassGLES2::vertexShaderExtra),
                             pass.text(&SPassGLES2::fragmentShader), pass.text(&SPassGLES2::fragmentShaderExtra)})
        if (text) key += text;
    return key;
}

boost::intrusive_ptr<video::IShader> SProfileGLES2Traits::createShader(video::IShaderManager* manager,
                                                                       const RecordView<SPassGLES2>& pass) {
    if (!manager || !pass) return nullptr;
    const core::stringc key = getShaderKey(pass);
    // Turns absent texts into empty strings, so createShader is not handed a null for a part the
    // pass leaves out.
    auto text = [](const char* t) { return t ? t : ""; };
    if (auto* glsl = dynamic_cast<video::CGLSLShaderManager*>(manager))
        return glsl->createShader(key.c_str(), text(pass.text(&SPassGLES2::vertexShader)),
                                  text(pass.text(&SPassGLES2::vertexShaderExtra)),
                                  text(pass.text(&SPassGLES2::fragmentShader)),
                                  text(pass.text(&SPassGLES2::fragmentShaderExtra)));
    // Other managers: what is registered under the key, else a new shader
    // of the manager's kind registered under it.
    const std::uint16_t id = manager->getShaderId(key.c_str());
    if (id != 0xFFFF) return manager->getShader(id);
    boost::intrusive_ptr<video::IShader> shader = manager->createEmptyShader(key.c_str());
    // A shader that the manager refuses to register is dropped and null returned, so what comes
    // back on this path can be found again under its key.
    return shader && manager->addShader(key.c_str(), shader) ? shader : nullptr;
}

// Looks the input up by the bind's symbol in one shader stage. The answer is 0xFFFF when the
// shader or the symbol is missing, so the builder can dereference the shader once it has another
// value.
std::uint16_t SProfileGLES2Traits::findInput(const video::IShader* shader, const RecordView<SBindGLES2>& bind,
                                             std::uint8_t stage) {
    const char* symbol = bind.text(&SBindGLES2::symbol);
    return shader && symbol ? shader->findParameterByName(symbol, stage) : 0xFFFF;
}

const char* SProfileGLES2Traits::getBindName(const RecordView<SBindGLES2>& bind) {
    const char* symbol = bind.text(&SBindGLES2::symbol);
    return symbol ? symbol : "unknown";
}

// ---- render states ----------------------------------------------------------

video::detail::renderpass::SRenderState convertRenderStates(const SRenderStatesGLES& s) {
    video::detail::renderpass::SRenderState state;
    const std::uint32_t w = s.stateWord;
    // Repacks three record words into one. Bits 0-7 come from blendFactors, 8-10 and 14-15 from
    // blendWord, and 11-13 and 16-24 from stateWord, whose bits 25-30 stay in place; bit 31 stays
    // clear. A stateWord of 0x81000 has bits 12 and 19 set, which move to bits 11 and 20 and give
    // 0x100800.
    state.Flags = (s.blendFactors & 0xFFu) | ((s.blendWord >> 12 & 7u) << 8) | ((w >> 12 & 7u) << 11) |
                  ((s.blendWord >> 30 & 3u) << 14) | ((w >> 15 & 0xFu) << 16) | ((w >> 19 & 0x1Fu) << 20) |
                  (w & 0x7E000000u);
    state.BlendColor = video::SColor(s.blendColor);
    state.LineWidth = s.lineWidth;
    state.PointSize = s.pointSize;
    state.PolygonOffsetFactor = s.polygonOffsetFactor;
    state.PolygonOffsetUnits = s.polygonOffsetUnits;
    state.SampleCoverageValue = s.sampleCoverageValue;
    return state;
}

// ---- renderers ----------------------------------------------------------------

boost::intrusive_ptr<CMaterialRenderer> getNullMaterialRenderer(video::IVideoDriver* driver) {
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (!manager) return nullptr;
    // Held from begin to end so that no other loader can open a build on the same manager in
    // between. The mutex is recursive, so a caller that already holds it may come in.
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    // A refused begin means there is no build of ours to end, so the renderer is looked up by name
    // instead.
    if (!manager->beginMaterialRenderer("NULL", true))
        return manager->getMaterialRenderer(manager->getMaterialRendererID("NULL"));
    {
        if (manager->beginTechnique("NULL")) {
            video::detail::renderpass::SRenderState state;
            state.Flags = 0x1801801;
            state.BlendColor = video::SColor(0u);
            state.LineWidth = 1;
            state.PointSize = 1;
            state.PolygonOffsetFactor = 0;
            state.PolygonOffsetUnits = 1;
            state.SampleCoverageValue = 1;
            // With any other shader manager the cast gives null and the pass is added without a
            // shader.
            auto* nullShaders = dynamic_cast<video::CNullShaderManager*>(driver->getShaderManager());
            manager->addRenderPass(nullShaders ? nullShaders->createShader("NULL") : nullptr, state);
            manager->endTechnique(false, 0);
        }
    }
    return manager->getMaterialRenderer(manager->endMaterialRenderer());
}

// Builds one renderer from a list of effects in three stages: techniques and passes, then
// parameters and their binds, then default values after the build has ended. The first effect
// declares everything afresh; later ones reuse techniques and parameters of the same name and add
// the rest. Returns null for an empty list or a missing manager.
template <class Traits>
boost::intrusive_ptr<CMaterialRenderer> createMaterialRendererForProfile(const CColladaDatabase& database,
                                                                         video::IVideoDriver* driver,
                                                                         const char* name, const SEffectList& effects,
                                                                         CRootSceneNode* root) {
    (void)database;
    using Pass = typename Traits::Pass;
    using Bind = typename Traits::Bind;
    using STechniqueRecord = CMaterialRendererManager::STechniqueRecord;
    using SParameterDef = CMaterialRendererManager::SParameterDef;
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (effects.entries.empty() || !manager) return nullptr;
    std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
    // Declared ahead of the scratch arrays, so it is destroyed after them: their memory goes back
    // to the process buffer before the old fallback setting returns.
    CProcessBufferFallback fallback;

    // Scratch arrays sized by the largest lists (the checked lists' sizes).
    std::size_t maxTechniques = 0, maxParameters = 0;
    for (const SEffectList::SEntry& entry : effects.entries) {
        const auto profile = Traits::getProfile(entry.effect);
        maxTechniques = std::max<std::size_t>(maxTechniques, profile.list(&SProfile<Pass>::techniques).size());
        maxParameters = std::max<std::size_t>(maxParameters, profile.list(&SProfile<Pass>::parameters).size());
    }
    // One array serves all the effects in turn, which is why it takes the largest list and is
    // cleared for each effect. Lists of 2 and 5 techniques need 5 handles.
    CScratchArray<STechniqueRecord*> techniqueHandles(maxTechniques);
    CScratchArray<SParameterDef*> parameterHandles(maxParameters);
    video::IShaderManager* shaders = driver->getShaderManager();
    video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();

    const bool begun = manager->beginMaterialRenderer(name, true);
    if (begun) {
        bool first = true;
        for (const SEffectList::SEntry& entry : effects.entries) {
            const auto profile = Traits::getProfile(entry.effect);
            const ListView<STechnique<Pass>> techniques = profile.list(&SProfile<Pass>::techniques);
            const ListView<SParameter> parameters = profile.list(&SProfile<Pass>::parameters);
            techniqueHandles.clear();
            const bool hasParameters = !parameters.empty();
            bool usesBinds = false;
            for (std::uint32_t t = 0; t < techniques.size() && t < techniqueHandles.size(); ++t) {
                const RecordView<STechnique<Pass>> technique = techniques[t];
                const char* techniqueName = technique.text(&STechnique<Pass>::name);
                // From the second effect on, a technique whose name already exists is reused and
                // its passes are not added again. Its handle is still stored, so this effect's
                // binds are applied to the existing passes below.
                if (!first) {
                    if (STechniqueRecord* built = manager->findTechnique(techniqueName ? techniqueName : "")) {
                        techniqueHandles[t] = built;
                        continue;
                    }
                }
                // A technique that cannot be begun leaves its handle null, and the binding loop
                // further down skips it.
                if (!manager->beginTechnique(techniqueName)) continue;
                for (RecordView<Pass> pass : technique.list(&STechnique<Pass>::passes)) {
                    boost::intrusive_ptr<video::IShader> shader = Traits::createShader(shaders, pass);
                    // Passes are added in record order, and the bind loop relies on this when it
                    // pairs handle->Passes[l] with passes[l].
                    manager->addRenderPass(shader, convertRenderStates(pass->renderStates));
                    if (!pass.list(&Pass::binds).empty()) usesBinds = true;
                }
                techniqueHandles[t] = manager->endTechnique(!hasParameters, 0);
            }

            if (hasParameters || usesBinds) {
                parameterHandles.clear();
                for (std::uint32_t i = 0; i < parameters.size() && i < parameterHandles.size(); ++i) {
                    const RecordView<SParameter> parameter = parameters[i];
                    const char* parameterName = parameter.text(&SParameter::name);
                    // The handle stays null for such a parameter, so binds that target it are
                    // skipped. As it is not declared, the defaults stage passes over it as well.
                    if (parameter->dimension > 1) {
                        core::logf(ELL_WARNING, "%s/%s: multidimensional parameters not supported yet", name,
                                   parameterName ? parameterName : "");
                        continue;
                    }
                    const core::SSharedString shared(parameterName ? parameterName : "");
                    // A parameter shared by several effects is declared once, by the first effect
                    // that has it; the later ones bind their inputs to that same definition.
                    SParameterDef* def = first ? nullptr : manager->findParameter(shared);
                    if (!def) {
                        const RecordView<std::int32_t> block = parameter.follow(&SParameter::valueBlock);
                        // In an effect's record word08 is the parameter's type, while word04 is
                        // the setting type used for its default value. The array size comes from
                        // the value block, or is 0 without one.
                        def = manager->addParameter(shared, std::uint16_t(parameter->word08), 255,
                                                    block ? std::uint32_t(*block) : 0u, true);
                    }
                    parameterHandles[i] = def;
                }
                for (std::uint32_t t = 0; t < techniques.size() && t < techniqueHandles.size(); ++t) {
                    STechniqueRecord* handle = techniqueHandles[t];
                    if (!handle) continue;
                    const RecordView<STechnique<Pass>> technique = techniques[t];
                    const char* techniqueName = technique.text(&STechnique<Pass>::name);
                    const ListView<Pass> passes = technique.list(&STechnique<Pass>::passes);
                    for (std::uint32_t l = 0; l < passes.size() && l < handle->PassCount; ++l) {
                        const video::IShader* shader = handle->Passes[l].Shader.get();
                        for (RecordView<Bind> bind : passes[l].list(&Pass::binds)) {
                            const std::uint8_t stage = bind->stage;
                            // Only stages 0 and 1 are looked up. Any other stage yields 0xFFFF and
                            // is reported as an invalid bind, which also keeps it from indexing a
                            // parameter group below.
                            const std::uint16_t input = stage <= 1 ? Traits::findInput(shader, bind, stage) : 0xFFFF;
                            if (input == 0xFFFF) {
                                core::logf(ELL_ERROR, "%s/%s: invalid bind symbol: %s", name,
                                           techniqueName ? techniqueName : "", Traits::getBindName(bind));
                                continue;
                            }
                            // The kind decides how target is read: for 1 the field is a text slot
                            // naming a global parameter, otherwise it is an index into this
                            // effect's parameter list. The cast to unsigned in the range check
                            // also rejects negative indices.
                            const bool toGlobal = bind->kind == 1;
                            // A target past the effect's parameters names nothing to bind.
                            if (!toGlobal &&
                                (std::uint32_t(bind->target) >= parameters.size() ||
                                 std::uint32_t(bind->target) >= parameterHandles.size()))
                                continue;
                            // The shader cannot be null here, since both findInput versions return
                            // 0xFFFF for a null shader and that case has already been left.
                            const video::SShaderParameterDef& inputDef =
                                shader->getParameterGroup(stage).Definitions[input];
                            if (toGlobal) {
                                const char* globalName = textAt(bind.field(&Bind::target));
                                if (!globals || !globalName) continue;
                                std::uint16_t gid = globals->getParameterID(globalName);
                                // The first bind to a global name creates the global, shaped after
                                // the shader input at hand; later binds to that name find it and
                                // leave its shape alone.
                                if (gid == 0xFFFF) {
                                    std::uint16_t type = inputDef.Semantic;
                                    std::uint8_t valueType = inputDef.ValueType;
                                    // Inputs for single parts of a light all belong to one light
                                    // global. The global is therefore declared with the general
                                    // light type, while the bind still goes to the individual
                                    // input.
                                    if (type >= video::ESPT_LIGHT && type <= video::ESPT_LIGHT_CONE_ANGLES) {
                                        type = video::ESPT_LIGHT;
                                        valueType = video::ESPVT_LIGHT;
                                    }
                                    gid = globals->addParameter(globalName, type, valueType, inputDef.ArraySize,
                                                                inputDef.SubID);
                                }
                                manager->bindGlobalParameter(gid, handle, std::uint8_t(l), input, stage);
                                continue;
                            }
                            // Null when the parameter was skipped as multidimensional or could not
                            // be added; the bind is then dropped without a message.
                            SParameterDef* def = parameterHandles[bind->target];
                            if (!def) continue;
                            // A light parameter feeds several kinds of input, so the bind carries
                            // the input's own semantic to say which part is wanted. Other
                            // parameters are bound with the type they were declared with.
                            if (parameters[bind->target]->word04 == kSettingLight)
                                manager->bindParameter(def, inputDef.Semantic, handle, std::uint8_t(l), input, stage);
                            else
                                manager->bindParameter(def, def->Type, handle, std::uint8_t(l), input, stage);
                        }
                    }
                }
            }
            // Set only after the first effect is complete, so that its own techniques and
            // parameters are not looked up by name while they are being declared.
            first = false;
        }
    }

    // A refused begin has nothing to end (and must not end a build of
    // somebody else's); the renderer of that name is the answer then.
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        begun ? manager->getMaterialRenderer(manager->endMaterialRenderer()) : nullptr;
    if (begun && renderer) {
        // Defaults, relying on the parameters having been declared in effect order.
        std::uint16_t n = 0;
        // Walks two lists in step: n runs on across all effects, while i restarts for each. With
        // effects {a, b} and {b, c} the renderer has a, b, c; the first effect sets a and b, the
        // search for c runs off its end, and the second skips b and sets c. A shared parameter
        // thus gets its default from the effect that declared it.
        for (const SEffectList::SEntry& entry : effects.entries) {
            const ListView<SParameter> parameters =
                Traits::getProfile(entry.effect).list(&SProfile<Pass>::parameters);
            std::uint32_t i = 0;
            while (n < renderer->getParameterCount()) {
                const char* wanted = renderer->getParameterDef(n)->Name.c_str();
                while (i < parameters.size()) {
                    const char* have = parameters[i].text(&SParameter::name);
                    if (have && wanted && std::strcmp(have, wanted) == 0) break;
                    ++i;
                }
                if (i >= parameters.size()) break;
                // Uses the entry's own database, because the record and the images it links to may
                // lie in another file than the one the build was started for.
                setRendererParameterDefault(entry.database, renderer, n, parameters[i], root);
                ++n;
            }
        }
    }
    if (!begun && !renderer) renderer = manager->getMaterialRenderer(manager->getMaterialRendererID(name));
    if (!renderer) core::logf(ELL_ERROR, "failed to create material renderer %s", name);
    return renderer;
}

// The template's body is defined in this source file, so code elsewhere can link only to the
// instantiations listed here; a new profile needs its own line.
template boost::intrusive_ptr<CMaterialRenderer> createMaterialRendererForProfile<SProfileNullTraits>(
    const CColladaDatabase&, video::IVideoDriver*, const char*, const SEffectList&, CRootSceneNode*);
template boost::intrusive_ptr<CMaterialRenderer> createMaterialRendererForProfile<SProfileGLES2Traits>(
    const CColladaDatabase&, video::IVideoDriver*, const char*, const SEffectList&, CRootSceneNode*);

// Chooses the profile from the driver type's bits. Type 0 takes the null profile and bits 3 or 4
// take GLES2, so 8 and 16 both do. A type with any of the low three bits set is turned away before
// that test, and other types give null as well.
boost::intrusive_ptr<CMaterialRenderer> createMaterialRendererForDriver(const CColladaDatabase& database,
                                                                        video::IVideoDriver* driver, const char* name,
                                                                        const SEffectList& effects,
                                                                        CRootSceneNode* root) {
    if (!driver) return nullptr;
    const std::uint32_t type = driver->getDriverType();
    if (type == 0) return createMaterialRendererForProfile<SProfileNullTraits>(database, driver, name, effects, root);
    if (type & 7u) return nullptr;
    if (type & 0x18u)
        return createMaterialRendererForProfile<SProfileGLES2Traits>(database, driver, name, effects, root);
    return nullptr;
}

bool setRendererParameterDefault(const CColladaDatabase& database, const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                 std::uint16_t parameterId, const RecordView<SParameter>& parameter,
                                 CRootSceneNode* root) {
    if (!renderer || !parameter) return false;
    // An effect's parameter keeps its setting type in word04. The material path passes word08
    // instead, so the two calls to the shared writer are not interchangeable.
    return writeParameterValues(database, renderer, renderer->getName() ? renderer->getName() : "", parameterId,
                                parameter, parameter->word04, root);
}

// Allocates a material on the renderer and writes the record's settings over it. A setting that
// fails its checks is logged or skipped and the rest still apply, so a material comes back
// whenever the allocation succeeds.
boost::intrusive_ptr<CMaterial> createMaterialFromRecord(const CColladaDatabase& database,
                                                         const boost::intrusive_ptr<CMaterialRenderer>& renderer,
                                                         const RecordView<SMaterial>& material, CRootSceneNode* root) {
    if (!renderer || !material) return nullptr;
    const char* id = material.text(&SMaterial::id);
    boost::intrusive_ptr<CMaterial> result = CMaterial::allocate(renderer, id);
    if (!result) return nullptr;
    const char* materialName = id ? id : "";
    for (RecordView<SParameter> setting : material.list(&SMaterial::settings)) {
        const char* settingName = setting.text(&SParameter::name);
        const std::uint16_t parameterId = settingName ? renderer->getParameterIDByName(settingName) : 0xFFFF;
        if (parameterId == 0xFFFF) {
            // A technique choice does not name a renderer parameter, so it is recognized only on
            // this path. The name's text slot lies 4 bytes into the value data, and an unknown
            // technique leaves the material's current one in place.
            if (setting->word08 == kSettingTechnique) {
                const SRecordAddress data = followSlot(setting.field(&SParameter::values));
                const char* technique = data ? textAt({data.image, data.offset + 4}) : nullptr;
                const std::uint8_t t = technique ? renderer->getTechniqueID(technique) : 255;
                if (t != 255) result->setTechnique(t);
            }
            continue;
        }
        writeParameterValues(database, result, materialName, parameterId, setting, setting->word08, root);
    }
    return result;
}

// ---- the factory's operations ---------------------------------------------------

boost::intrusive_ptr<CMaterialRenderer> CColladaFactory::getMaterialRenderer(const CColladaDatabase& database,
                                                                             video::IVideoDriver* driver,
                                                                             const RecordView<SEffect>& effect,
                                                                             const char* effectId,
                                                                             const char* effectFile,
                                                                             CRootSceneNode* root) {
    CMaterialRendererManager* manager = driver ? driver->getMaterialRendererManager() : nullptr;
    if (!manager) return nullptr;
    // On the null driver every effect shares the one "NULL" renderer, so no effect record is read,
    // and even a missing effect gives this renderer and not the pink one.
    if (driver->getDriverType() == 0) return getNullMaterialRenderer(driver);
    if (!effect) {
        core::logText("Effect could not be loaded, using pink wireframe.", ELL_ERROR);
        std::lock_guard<std::recursive_mutex> lock(getLoadingLock());
        const std::uint16_t pink = manager->getMaterialRendererID("Material PinkWireFrame");
        if (pink != 0xFFFF || manager->isBuilding()) return manager->getMaterialRenderer(pink);
        return manager->createInvalidMaterialRenderer("Material PinkWireFrame");
    }
    const core::stringc name = getMaterialRendererName(database, effectId ? effectId : "", effectFile);
    // Looked up before the effect list is gathered, so a repeated request for the same effect
    // costs no more than deriving the name and one search.
    const std::uint16_t existing = manager->getMaterialRendererID(name.c_str());
    if (existing != 0xFFFF) return manager->getMaterialRenderer(existing);
    SEffectList list;
    // The requested effect is put in before the list is completed. Order matters to the builder,
    // where an earlier effect's techniques and parameters take precedence over later ones of the
    // same name.
    list.entries.push_back({databaseOf(database, effect.address()), effect});
    completeEffectList(database, effect, list);
    return createMaterialRendererForDriver(database, driver, name.c_str(), list, root);
}

boost::intrusive_ptr<CMaterial> CColladaFactory::createMaterial(const CColladaDatabase& database,
                                                                video::IVideoDriver* driver,
                                                                const RecordView<SMaterial>& material,
                                                                CRootSceneNode* root) {
    if (!material) return nullptr;
    if (root) {
        // Materials are shared by id within a scene root, so a second request returns the same
        // object and the driver and effect are not consulted. Without a root a new material is
        // made on each call.
        if (boost::intrusive_ptr<CMaterial> cached = root->findMaterial(material.text(&SMaterial::id))) return cached;
    }
    CResFile* file = ownerOf(database, material.address());
    // The link is resolved in the file that holds the material record. A link that cannot be
    // resolved gives an empty effect, which getMaterialRenderer answers with its replacement
    // renderer instead of a failure.
    const RecordView<SEffect> effect =
        file ? file->getLinked<SEffect>(material.field(&SMaterial::effectIndex)) : RecordView<SEffect>();
    const char* url = material.text(&SMaterial::effectUrl);
    // A local reference such as "#glass" becomes the plain id "glass", which is the form used to
    // derive the renderer's name.
    if (url && *url == '#') ++url;
    boost::intrusive_ptr<CMaterialRenderer> renderer =
        getMaterialRenderer(database, driver, effect, url, material.text(&SMaterial::effectFile), root);
    if (!renderer) return nullptr;
    return createMaterialFromRecord(databaseOf(database, material.address()), renderer, material, root);
}

// Returns the cached map of a binding or builds one that gives each pass of each technique a table
// from shader slots to vertex streams. Passes listed in the record get their own table; the
// remaining ones share a default.
boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CColladaFactory::createMaterialVertexAttributeMap(
    const CColladaDatabase& database, const RecordView<SMaterialBinding>& binding, const IMesh* mesh,
    const CMaterial* material, std::uint32_t bufferIndex, bool rebuild) {
    CResFile* file = ownerOf(database, binding.address());
    if (!file) return nullptr;
    // The address of the record's runtimeMap field serves only as a key into the file's side
    // table. Objects attached under it must be CAttributeMapHolder, because the cast that follows
    // does not check.
    const SRecordAddress cacheWord = binding.field(&SMaterialBinding::runtimeMap);
    auto* cached = static_cast<CAttributeMapHolder*>(file->getAttachedObject(cacheWord));
    // This comes before the material and mesh checks, so a cached map can be fetched with both of
    // them null.
    if (cached && !rebuild) return cached->map;
    if (!material || !mesh) return nullptr;

    const boost::intrusive_ptr<CMaterialRenderer>& renderer = material->getRenderer();
    video::IVideoDriver* driver = renderer ? renderer->getDriver() : nullptr;
    if (!driver) return nullptr;
    const std::uint32_t type = driver->getDriverType();
    std::uint32_t table;
    // Each driver family has its own attribute table in the binding, and the first matching bit
    // group wins. Tables start 8 bytes apart from offset 0x14, so a GLES2 driver of type 8 uses
    // table 2 at 0x14 + 16 = 0x24.
    if (type & 0x7u) table = 1;
    else if (type & 0x18u) table = 2;
    else if (type & 0x60u) table = 0;
    else if (type & 0x300u) table = 3;
    else return nullptr;

    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> map =
        video::CMaterialVertexAttributeMap::createEmpty(renderer);
    if (!map) return nullptr;
    // A rebuilt map is handed back but the record keeps the map it cached first.
    if (!cached) {
        // The holder shares the map object itself, so the pass tables set further down also appear
        // in the cached map.
        file->attachObject(cacheWord, new CAttributeMapHolder(map));
        database.addMaterialBinding(binding);
    }

    // The vertex streams of the mesh buffer of the binding's index.
    const boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer =
        bufferIndex < mesh->getMeshBufferCount() ? mesh->getMeshBuffer(bufferIndex) : nullptr;
    // Without a mesh buffer there are no streams to map, so the map goes back with no pass tables
    // set.
    if (!meshBuffer) return map;
    const boost::intrusive_ptr<video::CVertexStreams>& streams = meshBuffer->getVertexStreams();
    const ListView<SAttributeTable> entries = ListView<SAttributeTable>::at(binding.fieldAt(0x14 + 8 * table));
    for (RecordView<SAttributeTable> entry : entries) {
        const char* techniqueName = entry.text(&SAttributeTable::technique);
        const std::uint8_t technique = techniqueName ? renderer->getTechniqueID(techniqueName) : 255;
        // Techniques the renderer does not have are passed over; the binding may list more than
        // were built.
        if (technique == 255) continue;
        const ListView<SAttributePass> passes = entry.list(&SAttributeTable::passes);
        const std::uint8_t passCount = renderer->getTechnique(technique).PassCount;
        // Bounded by the record and by the renderer, so extra passes in the record are ignored and
        // missing ones are left for the default table below.
        for (std::uint32_t j = 0; j < passes.size() && j < passCount; ++j) {
            boost::intrusive_ptr<video::SAttributeStreamTable> attributes(new video::SAttributeStreamTable(streams));
            // Collected as flat bytes because map() wants a contiguous array of two-byte pairs.
            // The pairs (0, 3) and (1, 5) become 0, 3, 1, 5 with a count of 4 / 2 = 2.
            std::vector<std::uint8_t> pairs;
            for (RecordView<SAttributePair> pair : passes[j].list(&SAttributePass::pairs))
                pairs.insert(pairs.end(), {pair->shaderSlot, pair->vertexAttribute});
            if (!pairs.empty())
                attributes->map(streams, std::uint32_t(pairs.size() / 2),
                                reinterpret_cast<const std::uint8_t(*)[2]>(pairs.data()), false);
            // Set even when the record lists no pairs; the pass then keeps the table as
            // constructed from the streams and is not given the shared one.
            map->setPassMap(technique, std::uint8_t(j), attributes);
        }
    }
    // Default for passes that got no table above. It is created at the first gap and reused for
    // the others, so a fully listed binding allocates none.
    boost::intrusive_ptr<video::SAttributeStreamTable> shared;
    for (std::uint8_t t = 0; t < renderer->getTechniqueCount(); ++t) {
        const auto* tables = map->getPassMaps(t);
        for (std::uint8_t p = 0; tables && p < renderer->getTechnique(t).PassCount; ++p) {
            if (tables[p]) continue;
            if (!shared) shared = new video::SAttributeStreamTable(streams);
            map->setPassMap(t, p, shared);
        }
    }
    return map;
}

} // namespace zorvex::collada
