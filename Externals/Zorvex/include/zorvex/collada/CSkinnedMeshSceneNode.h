#pragma once
// The scene node of a skinned mesh ('daes'). The mesh's vertices and box are
// in world space while skinning is on, so the node neither transforms its
// box nor hands its own transformation to the draws then.
#include "zorvex/collada/CColladaMeshSceneNode.h"
#include "zorvex/collada/ISkinnedMesh.h"

namespace zorvex::collada {

class CSkinnedMeshSceneNode : public CMeshSceneNode {
public:
    CSkinnedMeshSceneNode(const boost::intrusive_ptr<ISkinnedMesh>& mesh, const void* sourceId = nullptr, s32 id = -1,
                          const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                          const core::quaternion& rotation = core::quaternion(),
                          const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));

    // The mesh's box as it is (already in world space).
    const core::aabbox3d<f32>& getTransformedBoundingBox() override;
    const core::CMatrix4<f32>& getAbsoluteTransformation() const override;
    u32 getType() const override { return ESNT_COLLADA_SKINNED_MESH; }
    static const char* getTypeName() { return "COLLADA_SKIN_MESH"; }

    void setSkinningEnabled(bool enable);
    ISkinnedMesh* getSkinnedMesh() const { return static_cast<ISkinnedMesh*>(m_mesh.get()); }

private:
    mutable core::CMatrix4<f32> m_worldTransform;
};

} // namespace zorvex::collada
