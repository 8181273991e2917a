#pragma once
// A skinned character or object assembled from interchangeable parts: each
// category (a head, a body part, ...) offers options, each option a skin
// controller instance. The mesh holds one module per category (plus extra
// modules filled only through setModuleMesh(es)) with the skinned mesh of
// the selected option, and draws them as few buffers as it can: modules
// skinned on the CPU whose materials are interchangeable share one vertex
// and 16-bit index buffer (at most 65,536 vertices; a module that would pass
// that opens a new group), and their skinning writes straight into it.
// Modules skinned on the GPU draw from their own buffer.
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CSkinnedMeshSceneNode.h"
#include "zorvex/collada/ISkinnedMesh.h"

namespace zorvex::video {
class CMaterialVertexAttributeMap;
class IBuffer;
} // namespace zorvex::video

namespace zorvex::collada {

class CRootSceneNode;

class CModularSkinnedMesh : public ISkinnedMesh {
public:
    enum E_ALLOCATION_POLICY : std::uint32_t { EAP_GROW_ONLY = 0, EAP_EXACT = 1 };

    struct SModule {
        s32 selectedOption = -1; // within the module's category
        boost::intrusive_ptr<ISkinnedMesh> mesh;
    };
    struct SModularBuffer {
        boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer; // merged groups only
        boost::intrusive_ptr<video::CMaterial> material;     // the first module's
        boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
        std::vector<u32> moduleIndices;
        boost::intrusive_ptr<video::IBuffer> vertexBuffer;
        bool merged = true;
    };

    // A size hint of 0 sizes the shared buffers exactly, any other value
    // lets them only grow. The modules take their categories' default
    // options; the groups are built with dynamic positions and normals
    // (supplied by the driver at draw time) when `dynamic` is set.
    CModularSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                        const RecordView<SModularSkin>& record, CRootSceneNode* root, s32 sizeHint = -1,
                        bool dynamic = true);
    ~CModularSkinnedMesh() override;

    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override { return u32(m_groups.size()); }
    // A merged group's shared buffer, else buffer 0 of the group's module.
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    // The group's own; the modules keep theirs.
    void setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // The union of the modules' boxes, recomputed after each animation step.
    const core::aabbox3d<f32>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<f32>&) override {}
    std::uint32_t getMeshKind() const override { return EMK_MODULAR_SKINNED; }
    void onAnimate(std::uint32_t timeMs) override;
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                              std::uint32_t i) override;
    void onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) override;

    void refreshBuffer(std::uint32_t i) override;
    // A merged group: every module skins into the shared storage.
    void skinBuffer(std::uint32_t i) override;
    // True when at least one group is merged.
    bool hasCpuSkinning() override { return m_hasMergedGroups; }
    // Only while buffer 0 is prepared with the driver; no effect otherwise.
    void setSkinningEnabled(bool enable) override;

    // ---- categories and options (a module's index is its category's) ----
    u32 getCategoryCount() const;
    const char* getCategoryName(u32 c) const;
    s32 getCategoryIndex(const char* name) const;
    u32 getOptionCount(u32 c) const;
    const char* getOptionName(u32 c, u32 o) const;
    // The index, within its category, of the first option of that name
    // (categories searched in order); -1 when none.
    s32 getOptionIndex(const char* name) const;
    s32 getSelectedOption(u32 m) const;
    const char* getSelectedOptionName(u32 m) const;
    // Builds the option's skinned mesh for module m (-1 empties it). The
    // option already selected, and modules or options out of range, change
    // nothing.
    void selectModuleOption(u32 m, s32 o, bool rebuild = true);
    void selectModuleOptionByName(const char* categoryName, const char* optionName, bool rebuild = true);

    // ---- modules ----
    u32 getModuleCount() const { return u32(m_modules.size()); }
    const SModule& getModule(u32 m) const { return m_modules[m]; }
    void setModuleCount(u32 n, bool rebuild = true);
    void setModuleMesh(u32 m, const boost::intrusive_ptr<ISkinnedMesh>& mesh);
    // With count > 0 the module count becomes count; the array holds one
    // mesh per module (null entries empty their module).
    void setModuleMeshes(const boost::intrusive_ptr<ISkinnedMesh>* meshes, u32 count);

    // ---- groups ----
    const SModularBuffer& getGroup(u32 i) const { return m_groups[i]; }
    std::uint32_t getAllocationPolicy() const { return m_allocationPolicy; }
    // Groups the modules and fills the merged groups' shared buffers.
    void rebuildBuffers(bool dynamic);

private:
    // The options of category c (empty out of range).
    ListView<SModularOption> options(u32 c) const;
    void rebuildAsPrepared() { rebuildBuffers(!isBufferPrepared(0)); }
    bool fillGroup(SModularBuffer& group, bool dynamic);
    // A group of one CPU-skinned module that could not be merged draws
    // through the module's own preparation.
    ISkinnedMesh* unmergedCpuModule(u32 i) const;
    // Module m's mesh; null for a module dropped since the groups were built.
    ISkinnedMesh* moduleMesh(u32 m) const { return m < m_modules.size() ? m_modules[m].mesh.get() : nullptr; }

    RecordView<SModularSkin> m_record;
    ListView<SModularCategory> m_categories;
    video::IVideoDriver* m_driver;
    CRootSceneNode* m_root;
    std::vector<SModule> m_modules;
    std::vector<SModularBuffer> m_groups;
    std::uint32_t m_allocationPolicy = EAP_GROW_ONLY;
    mutable core::aabbox3d<f32> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    bool m_hasMergedGroups = false;
    mutable bool m_boxDirty = true;
};

// The scene node of a modular skinned mesh ('daeM'): the category
// selections are its enumeration attributes, one per category named after
// it, whose literals are the option names followed by "not used (-1)".
class CModularSkinnedMeshSceneNode : public CSkinnedMeshSceneNode {
public:
    explicit CModularSkinnedMeshSceneNode(const boost::intrusive_ptr<CModularSkinnedMesh>& mesh,
                                          const void* sourceId = nullptr, s32 id = -1,
                                          const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                                          const core::quaternion& rotation = core::quaternion(),
                                          const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
    // Selects, per category present, the option its attribute names.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
    u32 getType() const override { return ESNT_COLLADA_MODULAR_SKINNED_MESH; }
    static const char* getTypeName() { return "COLLADA_MODULAR_SKIN_MESH"; }

    CModularSkinnedMesh* getModularMesh() const { return static_cast<CModularSkinnedMesh*>(m_mesh.get()); }
    u32 getCategoryCount() const { return getModularMesh()->getCategoryCount(); }
    const char* getCategoryName(u32 c) const { return getModularMesh()->getCategoryName(c); }
    s32 getCategoryIndex(const char* name) const { return getModularMesh()->getCategoryIndex(name); }
    u32 getOptionCount(u32 c) const { return getModularMesh()->getOptionCount(c); }
    const char* getOptionName(u32 c, u32 o) const { return getModularMesh()->getOptionName(c, o); }
    s32 getOptionIndex(const char* name) const { return getModularMesh()->getOptionIndex(name); }
    s32 getSelectedOption(u32 c) const { return getModularMesh()->getSelectedOption(c); }
    const char* getSelectedOptionName(u32 c) const { return getModularMesh()->getSelectedOptionName(c); }
    void selectModuleOption(u32 c, s32 o) { getModularMesh()->selectModuleOption(c, o, true); }
    void selectModuleOptionByName(const char* category, const char* option) {
        getModularMesh()->selectModuleOptionByName(category, option, true);
    }
};

} // namespace zorvex::collada
