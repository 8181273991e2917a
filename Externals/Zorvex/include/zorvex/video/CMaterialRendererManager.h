#pragma once
// The video driver's registry of material renderers: every renderer under a
// 16-bit id and a unique name, with its shared material, its slot among the
// built-in renderers and its block in the technique-map tables.
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SIDedCollection.h"
#include "zorvex/core/SSharedString.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CMaterial.h"
#include "zorvex/video/CMaterialRenderer.h"
#include "zorvex/video/IShader.h"

namespace zorvex::core::detail {

// A free name made from base: the base itself, else the base followed by
// A, B, ..., Z, AA, ..., AZ, BAA, ... (each wrap of the last letter lengthens
// the name and carries into the letters before it). Returns a new[] buffer of
// maxLength + 1 bytes, or null when no name fits. taken(name) says whether a
// name is in use.
template <class Taken>
char* createUniqueName(const char* base, u32 maxLength, Taken&& taken)
{
    char* name = new char[maxLength + 1]();
    const std::size_t baseLength = std::strlen(base);
    const u32 length = baseLength < maxLength ? u32(baseLength) : maxLength;
    std::memcpy(name, base, length);
    if (!taken(static_cast<const char*>(name)))
        return name;
    if (length >= maxLength) {
        delete[] name;
        return nullptr;
    }
    name[length] = 'A';
    u32 k = length;
    while (taken(static_cast<const char*>(name))) {
        if (name[k] != 'Z') {
            ++name[k];
            continue;
        }
        const u32 n = k + 1;
        if (n >= maxLength) {
            delete[] name;
            return nullptr;
        }
        name[n] = 'A';
        for (u32 i = k + 1; i-- > length;) {
            if (name[i] != 'Z') {
                ++name[i];
                break;
            }
            name[i] = 'A';
        }
        k = n;
    }
    return name;
}

} // namespace zorvex::core::detail

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::collada {
class CColladaFactory;
}

namespace zorvex::video {

class IVideoDriver;

namespace detail::materialrenderermanager {

struct SProperties
{
    // Made by getMaterialInstance, kept until released.
    boost::intrusive_ptr<CMaterial> SharedMaterial;
    // Where the renderer's techniques sit in every technique-map table.
    u32 TechniqueMapOffset = 0xFFFFFFFFu;
    // 0 to 16 for a built-in renderer, 17 for any other.
    u16 BuiltInIndex = 17;
};

} // namespace detail::materialrenderermanager

class CMaterialRendererManager
{
public:
    typedef detail::materialrenderermanager::SProperties SProperties;
    typedef core::detail::SIDedCollection<boost::intrusive_ptr<CMaterialRenderer>, u16, false, SProperties>
        Collection;

    static constexpr u16 BUILT_IN_COUNT = 17;
    static constexpr u32 MAX_NAME_LENGTH = 1015;

    explicit CMaterialRendererManager(IVideoDriver* driver);
    virtual ~CMaterialRendererManager();

    CMaterialRendererManager(const CMaterialRendererManager&) = delete;
    CMaterialRendererManager& operator=(const CMaterialRendererManager&) = delete;

    IVideoDriver* getDriver() const { return m_driver; }

    // Building a renderer. A declared material parameter of the renderer
    // under construction; type 255, value type 255 and array size 0xFFFFFFFF
    // are deduced from the shader parameters it is bound to.
    struct SParameterDef
    {
        core::SSharedString Name;
        u16 Type = 255;
        u8 ValueType = 255;
        u8 Index = 255;
        u32 ArraySize = 0xFFFFFFFFu;
        u32 Offset = 0xFFFFFFFFu;
        SParameterDef* Next = nullptr;
        u32 ParameterId = 0xFFFF;
        u32 UseCount = 0;
        bool DeduceType = false;
        bool DeduceValueType = false;
        bool DeduceArraySize = false;
    };
    // One bindable shader parameter of a pass: unbound, a material
    // parameter, or a global parameter.
    struct SBindingSlot
    {
        SParameterDef* Parameter = nullptr;
        u16 GlobalId = 0;
        bool Global = false;
    };
    struct SPassRecord
    {
        detail::renderpass::SRenderState RenderState;
        boost::intrusive_ptr<IShader> Shader;
        SBindingSlot* Slots = nullptr;
        u16 SlotCount = 0;
    };
    struct STechniqueRecord
    {
        core::SSharedString Name;
        u8 PassCount = 0;
        SPassRecord* Passes = nullptr;
    };
    struct SCreationState;

    // Names: exactName refuses a taken name, else a free one is made from
    // the name ("MaterialRenderer" / "Technique" when null).
    bool beginMaterialRenderer(const char* name, bool exactName = false);
    bool beginTechnique(const char* name, bool exactName = false);
    // A null shader adds the fallback pass instead and answers false.
    bool addRenderPass(const boost::intrusive_ptr<IShader>& shader, const detail::renderpass::SRenderState& state);
    bool addRenderPass(u16 shaderId, const detail::renderpass::SRenderState& state);
    bool addRenderPass(const char* shaderName, const detail::renderpass::SRenderState& state);
    SParameterDef* addParameter(const core::SSharedString& name, u16 type, u8 valueType, u32 arraySize,
                                bool reportDuplicate);
    SParameterDef* findParameter(const core::SSharedString& name) const;
    STechniqueRecord* findTechnique(const char* name) const;
    bool bindParameter(SParameterDef* parameter, u16 type, STechniqueRecord* technique, u8 pass, u16 index, u8 stage);
    bool bindGlobalParameter(u16 globalId, STechniqueRecord* technique, u8 pass, u16 index, u8 stage);
    STechniqueRecord* endTechnique(bool autoBind, u16 materialLightCount);
    // The new renderer's id (or the one a refused exact-name begin found);
    // 0xFFFF when nothing could be built.
    u16 endMaterialRenderer();
    bool isBuilding() const { return m_creation != nullptr; }
    bool isTechniqueBegun() const;

    // The pink fallback.
    boost::intrusive_ptr<IShader> getInvalidShader() const;
    void addInvalidRenderPass();
    STechniqueRecord* addInvalidTechnique(const char* name);
    boost::intrusive_ptr<CMaterialRenderer> createInvalidMaterialRenderer(const char* name);

    // 0xFFFF when no renderer has that name.
    u16 getMaterialRendererID(const char* name) const { return m_renderers.getId(name); }
    // Null for an id without a renderer.
    boost::intrusive_ptr<CMaterialRenderer> getMaterialRenderer(u16 id) const { return m_renderers.get(id); }
    const char* getMaterialRendererName(u16 id) const { return m_renderers.getName(id); }

    // The renderer's shared material, made on first request (reset to the
    // renderer's defaults when asked and it already existed); null for an id
    // without a renderer.
    boost::intrusive_ptr<CMaterial> getMaterialInstance(u16 id, bool reset = false);
    // Drops the shared material when nobody but the manager holds it or its
    // renderer.
    void releaseSharedMaterial(u16 id);
    virtual void releaseUnusedSharedMaterials();

    // Refused when the id has no renderer or somebody else holds it, unless
    // forced.
    bool removeMaterialRenderer(u16 id, bool force = false);
    // Number removed.
    virtual u32 removeUnusedMaterialRenderers(bool force = false);
    // Refused when the id has no renderer or the name is taken; the entry gets
    // fresh properties. With ownsName the manager frees the name (new[]) later.
    bool renameMaterialRenderer(u16 id, const char* name, bool ownsName);

    // Drops the batch bakers cached for the shaders of every pass.
    virtual void releaseUnusedResources();

    // Registers a finished renderer under its own name (a unique one made
    // from "MaterialRenderer" when it has none or it is taken). The renderer
    // must have been allocated with getNextFreeId(). 0xFFFF when refused.
    u16 registerMaterialRenderer(const boost::intrusive_ptr<CMaterialRenderer>& renderer);
    // A free renderer name made from base (new[]); null when none fits.
    char* createUniqueRendererName(const char* base) const;

    u16 getMaterialRendererCount() const { return m_renderers.size(); }
    u16 getNextFreeId() const { return m_renderers.getNextFreeId(); }
    u16 getHighestId() const { return m_renderers.getHighestId(); }
    SProperties* getProperties(u16 id) { return m_renderers.getProperties(id); }
    const SProperties* getProperties(u16 id) const { return m_renderers.getProperties(id); }
    const Collection& getRenderers() const { return m_renderers; }

    // Renderer id of a built-in renderer; 0xFFFF when not loaded.
    u16 getBuiltInId(u16 index) const { return index < BUILT_IN_COUNT ? m_builtInIds[index] : 0xFFFF; }
    void setBuiltInId(u16 index, u16 id);

    // The effect names of the built-in renderers in "./DefaultEffects.bdae",
    // by index, followed by a null entry.
    static const char* const* getBuiltInMaterialRendererNames();
    // The renderer id of a built-in renderer; the first request for a missing
    // one loads every missing built-in from "./DefaultEffects.bdae". 0xFFFF
    // when it cannot be had (index 5, the placeholder, never loads).
    u16 getBuiltInMaterialRendererID(u16 index);
    // The shared material of a built-in renderer (loading the built-ins when
    // its id is not known yet), reset to the defaults when asked; null when
    // the renderer cannot be had.
    boost::intrusive_ptr<CMaterial> getBuiltInMaterialInstance(u16 index, bool reset = false)
    {
        const u16 known = getBuiltInId(index);
        return getMaterialInstance(known != 0xFFFF ? known : getBuiltInMaterialRendererID(index), reset);
    }
    // A new material of a built-in renderer with the given base technique;
    // null when the renderer cannot be had or lacks the technique.
    boost::intrusive_ptr<CMaterial> createMaterialInstance(u16 index, u8 technique = 0);

    // Technique maps: reads a "ZORVEXTECHNIQUEMAPS" file and rebuilds the
    // tables (the active selection is cleared). False when the file is no
    // such document; errors inside it are reported and skipped.
    // Effects named by a renderer "url" and not registered yet are built from
    // their file through the factory (null: the default one).
    bool loadTechniqueMaps(io::IReadFile* file, collada::CColladaFactory* factory = nullptr);
    // The same over the file the driver's file system opens under the name;
    // false when it cannot be opened.
    bool loadTechniqueMaps(const char* fileName, collada::CColladaFactory* factory = nullptr);
    // scope 0: maps, 1: groups. Index of a name, 0xFFFFFFFF when unknown.
    u32 getTechniqueMapNameIndex(u8 scope, const char* name) const;
    u32 getTechniqueMapNameCount(u8 scope) const { return u32(m_techniqueMapNameList[scope & 1].size()); }
    const char* getTechniqueMapName(u8 scope, u32 index) const
    {
        const auto& list = m_techniqueMapNameList[scope & 1];
        return index < list.size() ? list[index] : nullptr;
    }
    // The row of one map (one table per group, null where the file never
    // entered the pair): what the driver's active selection points at.
    const u8* const* getTechniqueMapRow(u32 map) const
    {
        const u32 groups = getTechniqueMapNameCount(1);
        return map < getTechniqueMapNameCount(0) ? m_techniqueMapRows.data() + map * groups : nullptr;
    }
    u32 getTechniqueTotal() const { return m_techniqueTotal; }

    // Where a renderer's techniques sit in every technique-map table;
    // 0xFFFFFFFF for a renderer the tables do not cover.
    virtual u32 getTechniqueMapOffset(u16 rendererId) const
    {
        const SProperties* props = getProperties(rendererId);
        return props ? props->TechniqueMapOffset : 0xFFFFFFFFu;
    }

private:
    bool checkBuildThread() const;
    bool bind(SParameterDef* parameter, u16 globalId, u16 type, STechniqueRecord* technique, u8 pass, u16 index,
              u8 stage);
    bool bindGlobalAs(u16 globalId, u16 type, STechniqueRecord* technique, u8 pass, u16 index, u8 stage);
    u16 autoBind(STechniqueRecord* technique, u8 pass, u16 index, u8 stage, u16 counter, u16 materialLightCount);
    u16 finishRenderer(bool replacing);
    void discardCreationState();
    void freeBuiltInSlots(u16 id);

    Collection m_renderers;
    IVideoDriver* m_driver;
    u16 m_builtInIds[BUILT_IN_COUNT];
    std::unique_ptr<SCreationState> m_creation;
    // The state of the last build, emptied, for the next one.
    std::unique_ptr<SCreationState> m_spareCreation;
    // The state of one technique-map load; it rebuilds the tables below.
    class CMaterialTechniqueMapLoadState;
    friend class CMaterialTechniqueMapLoadState;
    std::map<core::SSharedString, u32> m_techniqueMapNames[2];
    std::vector<const char*> m_techniqueMapNameList[2];
    std::vector<const u8*> m_techniqueMapRows;
    std::vector<u8> m_techniqueMapTables;
    u32 m_techniqueTotal = 0;
    u16 m_existingId = 0xFFFF;
};

} // namespace zorvex::video
