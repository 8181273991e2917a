#pragma once
// Meshes with several frames, each a whole mesh. SAnimatedMesh is the simple
// form: frame meshes in order, one box and a type code. Buffer and material
// queries go to frame 0.
#include <vector>

#include "zorvex/scene/IMesh.h"

namespace zorvex::scene {

class IAnimatedMesh : public IMesh
{
public:
  virtual u32 getFrameCount() const = 0;
  virtual boost::intrusive_ptr<IMesh> getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1,
                                              s32 endFrameLoop = -1) = 0;
  virtual u32 getMeshType() const { return 0; }
};

class SAnimatedMesh : public IAnimatedMesh
{
public:
  explicit SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh = nullptr, u32 type = 0);
  ~SAnimatedMesh() override;

  boost::intrusive_ptr<IMesh> clone() const override;
  u32 getMeshBufferCount() const override;
  boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const override;
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const override;
  boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const override;
  void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                   const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) override;
  const core::aabbox3d<f32>& getBoundingBox() const override { return BoundingBox; }
  void setBoundingBox(const core::aabbox3d<f32>& box) override { BoundingBox = box; }

  u32 getFrameCount() const override { return u32(Frames.size()); }
  // Null for a frame outside [0, frame count).
  boost::intrusive_ptr<IMesh> getMesh(s32 frame, s32 detailLevel = 255, s32 startFrameLoop = -1,
                                      s32 endFrameLoop = -1) override;
  u32 getMeshType() const override { return Type; }

  // Appends a frame (null is ignored); the box is not updated.
  void addMesh(const boost::intrusive_ptr<IMesh>& mesh);
  // The union of the frames' boxes; the box at the origin without frames.
  void recalculateBoundingBox();

private:
  core::aabbox3d<f32> BoundingBox;
  std::vector<boost::intrusive_ptr<IMesh>> Frames;
  u32 Type;
};

} // namespace zorvex::scene
