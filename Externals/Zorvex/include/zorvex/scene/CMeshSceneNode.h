#pragma once
// The node that draws a static mesh at its place in the graph. It registers
// for the solid pass, the transparent pass or both, by its buffers'
// materials, and each pass draws exactly the buffers of that pass.
#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

constexpr u32 ESNT_MESH = makeSceneNodeTypeCode('m', 'e', 's', 'h');

class IMeshSceneNode : public ISceneNode
{
public:
  using ISceneNode::ISceneNode;
  virtual void setMesh(const boost::intrusive_ptr<IMesh>& mesh) = 0;
  virtual boost::intrusive_ptr<IMesh> getMesh() const = 0;
  // Sets or clears the extra-pass flag on this node, then forwards.
  void setMeshFlagRecursive(bool on) override;
};

// What the mesh nodes share. Registers the node for the solid pass, the
// transparent pass or both by the mesh's materials (a buffer without one is
// solid), and for the shadow-receiver pass when its extra-pass flag is set.
void registerMeshPasses(ISceneNode* node, const IMesh& materials, bool receiver);
// Makes the material current with its technique and the attribute map and
// draws the buffer.
void drawMeshBuffer(video::IVideoDriver* driver, const boost::intrusive_ptr<video::CMaterial>& material,
                    const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap,
                    const boost::intrusive_ptr<CMeshBuffer>& buffer);

class CMeshSceneNode : public IMeshSceneNode
{
public:
  CMeshSceneNode(const boost::intrusive_ptr<IMesh>& mesh, s32 id = -1,
                 const core::vector3df& position = core::vector3df(0.f, 0.f, 0.f),
                 const core::quaternion& rotation = core::quaternion(),
                 const core::vector3df& scale = core::vector3df(1.f, 1.f, 1.f));

  // Base attributes, then "Mesh": the mesh's name in the mesh cache.
  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  // A new "Mesh" name loads that mesh (a failed load keeps the current one).
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  bool onRegisterSceneNode() override;
  void render(void* renderData) override;
  // The mesh's box; a zero box without a mesh.
  const core::aabbox3d<f32>& getBoundingBox() const override;
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override;
  u32 getMaterialCount() const override;
  u32 getType() const override { return ESNT_MESH; }
  ISceneNode* clone() override;

  void setMesh(const boost::intrusive_ptr<IMesh>& mesh) override { Mesh = mesh; }
  boost::intrusive_ptr<IMesh> getMesh() const override { return Mesh; }
  // Render calls since the last registration.
  u32 getRenderCount() const { return RenderCount; }

protected:
  boost::intrusive_ptr<IMesh> Mesh;
  u32 RenderCount = 0;
};

} // namespace zorvex::scene
