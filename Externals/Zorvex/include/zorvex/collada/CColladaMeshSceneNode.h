#pragma once
// The scene node that shows one collada mesh: it registers each present
// buffer as a render part (part p is buffer p - 1) in the pass its
// material's first pass calls for, draws a part when the scene manager asks
// for it, and forwards the frame's animation tick to the mesh.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/collada/CColladaMesh.h"
#include "zorvex/collada/CColladaSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"

namespace zorvex::collada {

class CMeshSceneNode : public scene::IMeshSceneNode {
public:
    // sourceId: a record whose first member is an id text, or null.
    CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, const void* sourceId = nullptr, s32 id = -1,
                   const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                   const core::quaternion& rotation = core::quaternion(),
                   const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));

    bool onRegisterSceneNode() override;
    void onAnimate(u32 timeMs) override;
    void render(void* renderData) override;
    // The vertex count of the part's buffer.
    s32 getRenderDataVertexCount(u32 part) override;
    const core::aabbox3d<f32>& getBoundingBox() const override;
    const char* getUID() const override;
    boost::intrusive_ptr<video::CMaterial> getMaterial(u32 i) override;
    u32 getMaterialCount() const override;
    u32 getType() const override { return ESNT_COLLADA_MESH; }
    // A collada mesh node keeps the mesh it was built with.
    void setMesh(const boost::intrusive_ptr<scene::IMesh>& mesh) override { (void)mesh; }
    boost::intrusive_ptr<scene::IMesh> getMesh() const override { return m_mesh; }
    const boost::intrusive_ptr<IMesh>& getColladaMesh() const { return m_mesh; }

protected:
    const void* m_sourceId;
    boost::intrusive_ptr<IMesh> m_mesh;
};

} // namespace zorvex::collada
