#pragma once
// The plain static mesh: mesh buffers with their materials and attribute maps
// in order, and one bounding box the owner keeps up to date.
#include <vector>

#include "zorvex/scene/IMesh.h"
#include "zorvex/video/CMaterialVertexAttributeMap.h"

namespace zorvex::scene {

class CMesh : public IMesh
{
public:
  struct SBuffer
  {
    boost::intrusive_ptr<CMeshBuffer> Buffer;
    boost::intrusive_ptr<video::CMaterial> Material;
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> AttributeMap;
  };

  CMesh() = default;
  ~CMesh() override;

  boost::intrusive_ptr<IMesh> clone() const override;
  u32 getMeshBufferCount() const override { return u32(Buffers.size()); }
  boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const override;
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
  boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
  void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                   const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3d<f32>& box) override { BoundingBox = box; }

  // A null buffer is ignored. The box is left as it is.
  void addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                     const boost::intrusive_ptr<video::CMaterial>& material = nullptr,
                     const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap = nullptr);
  // The union of the buffers' boxes over their vertex ranges; the box at the
  // origin without buffers.
  void recalculateBoundingBox();
  // Empties the list; the box stays.
  void clear();

private:
  std::vector<SBuffer> Buffers;
  core::aabbox3d<f32> BoundingBox;
};

} // namespace zorvex::scene
