#pragma once
// The mesh of a skin controller: a source mesh (a geometry or another
// controller's mesh) deformed by a skeleton of scene nodes. Each source
// buffer gets an output buffer that shares the source's static streams and
// reads the skin's influences; per buffer the mesh picks the first of four
// skin techniques (bone texture, matrix palette, dual quaternions, CPU)
// that can drive the buffer's material technique.
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CRootSceneNode.h"
#include "zorvex/collada/ISkinnedMesh.h"
#include "zorvex/core/dual_quaternion.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video {
class CMaterialVertexAttributeMap;
}

namespace zorvex::collada {

namespace detail {
class IColladaSkinTechnique;
}

// The checked contents of a skin record: every array holds jointCount
// entries and the influences cover the source's vertices, else `valid` is
// false and the mesh has no buffers.
struct SSkinData {
    bool valid = false;
    RecordView<SSkin> record;
    std::uint32_t jointCount = 0;
    std::uint32_t influencesPerVertex = 0;
    const SSkinMatrix* inverseBindMatrices = nullptr;
    std::vector<const char*> jointSids;
    const SJointBox* jointBoxes = nullptr; // null without boxes
    const std::uint8_t* influences = nullptr;
    std::uint32_t influenceVertexCount = 0; // entries the influence data holds
    core::CMatrix4<f32> bindShape;
    CResFile* file = nullptr; // keeps the influence buffer shared by the record's meshes

    std::uint32_t influenceStride() const { return 4 + 4 * influencesPerVertex; }
};

// What a skinned mesh shares with its four techniques.
struct SSkinningState {
    enum E_DIRTY : std::uint32_t {
        ESD_SKIN_MATRICES = 1u << 0,
        ESD_DUAL_QUATERNIONS = 1u << 1,
        ESD_BONE_TEXTURE = 1u << 2,
        ESD_BOUNDING_BOX = 1u << 3,
        ESD_JOINTS = 1u << 16,
        ESD_ANIMATED = 0xffffu, // every animation step
        ESD_ALL = 0xffffffffu,  // a new skeleton root
    };

    std::uint32_t dirtyFlags = 0;
    std::vector<core::CMatrix4<f32>> skinMatrices;
    // The joint nodes' absolute transformations; null for a joint not found.
    std::vector<const core::CMatrix4<f32>*> jointMatrices;
    std::vector<core::dual_quaternion> dualQuaternions;
    boost::intrusive_ptr<video::ITexture> boneTexture;
};

// One output buffer of a skinned mesh.
struct SSkinBuffer {
    boost::intrusive_ptr<scene::CMeshBuffer> meshBuffer;
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> attributeMap;
    detail::IColladaSkinTechnique* technique = nullptr;
    std::uint8_t seenTechniqueIndex = 255;
    std::uint8_t preparedTechniqueIndex = 255;
    std::uint8_t skinIndexStream = 255;
};

class CSkinnedMesh : public ISkinnedMesh, public IRootSkinnedMesh {
public:
    enum E_TECHNIQUE : std::uint32_t { ET_TEXTURE = 0, ET_MATRIX = 1, ET_QUATERNION = 2, ET_SOFTWARE = 3, ET_COUNT = 4 };

    CSkinnedMesh(const CColladaDatabase& database, video::IVideoDriver* driver,
                 const RecordView<SController>& controller, CRootSceneNode* root);
    ~CSkinnedMesh() override;

    // Skinned meshes are not cloned: null.
    boost::intrusive_ptr<scene::IMesh> clone() const override { return nullptr; }
    u32 getMeshBufferCount() const override;
    boost::intrusive_ptr<scene::CMeshBuffer> getMeshBuffer(u32 i) const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 i) const override;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 i) const override;
    // Resets the buffer's technique choice and passes the material on to the source.
    void setMaterial(u32 i, const boost::intrusive_ptr<video::CMaterial>& material,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
    // The skeleton box once the skeleton moved, else the stored box.
    const core::aabbox3d<f32>& getBoundingBox() const override;
    void setBoundingBox(const core::aabbox3d<f32>& box) override { (void)box; }
    std::uint32_t getMeshKind() const override { return EMK_SKINNED; }
    void onAnimate(std::uint32_t timeMs) override;
    std::uint32_t onPrepareBufferForRendering(std::uint32_t phase, video::IVideoDriver* driver,
                                              std::uint32_t i) override;
    void onBufferRendered(video::IVideoDriver* driver, std::uint32_t i) override;
    void initBuffers(video::IVideoDriver* driver, bool keepInClientMemory) override;

    void refreshBuffer(std::uint32_t i) override;
    void skinBuffer(std::uint32_t i) override;
    bool hasCpuSkinning() override;
    void setSkinningEnabled(bool enable) override;
    // Identity while skinning, else absolute x bind shape.
    core::CMatrix4<f32> getWorldTransform(const core::CMatrix4<f32>& absolute) const override;

    // Binds the skeleton: joints are looked up by SID under this root.
    void setRootSceneNode(CRootSceneNode* root) override;
    void setSkeletonRoot(scene::ISceneNode* root);

    const boost::intrusive_ptr<IMesh>& getSource() const { return m_source; }
    const SSkinData& getSkinData() const { return m_skin; }
    SSkinningState& getSkinningState() { return m_state; }
    const SSkinBuffer& getSkinBuffer(std::uint32_t i) const { return m_buffers[i]; }
    detail::IColladaSkinTechnique* getTechnique(E_TECHNIQUE t) const { return m_techniques[t].get(); }
    const core::CMatrix4<f32>& getBindShapeMatrix() const { return m_skin.bindShape; }

private:
    // Picks the technique for the buffer's current material technique.
    void chooseTechnique(std::uint32_t i);
    void prepare(std::uint32_t i, video::IVideoDriver* driver);
    video::IVideoDriver* driverOf(std::uint32_t i) const;

    SSkinData m_skin;
    bool m_keepInClientMemory = false;
    bool m_pendingSourceRendered = false;
    mutable core::aabbox3d<f32> m_box{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
    mutable SSkinningState m_state;
    std::array<std::unique_ptr<detail::IColladaSkinTechnique>, ET_COUNT> m_techniques;
    std::vector<SSkinBuffer> m_buffers;
    boost::intrusive_ptr<IMesh> m_source;
    scene::ISceneNode* m_rootSceneNode = nullptr;
    video::IVideoDriver* m_driver = nullptr; // the last driver the mesh was prepared with
};

// The skin's checked data over a source of `sourceVertexCount` vertices.
SSkinData readSkinData(const RecordView<SSkin>& skin, std::uint32_t sourceVertexCount);

} // namespace zorvex::collada
