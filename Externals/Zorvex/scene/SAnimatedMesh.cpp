/*
 * Keeps a list of meshes, one per frame, and hands out the one asked for by index. Buffer and
 * material queries go to the first frame alone, so setting a material leaves the later frames as
 * they were. The bounding box is stored, not computed on request, and must be recalculated after
 * frames are added.
 */
#include "zorvex/scene/SAnimatedMesh.h"

namespace zorvex::scene {

SAnimatedMesh::SAnimatedMesh(const boost::intrusive_ptr<IMesh>& mesh, u32 type) : Type(type)
{
  addMesh(mesh);
  recalculateBoundingBox();
}

SAnimatedMesh::~SAnimatedMesh() = default;

boost::intrusive_ptr<IMesh> SAnimatedMesh::clone() const
{
  // Constructing with a null mesh adds no frame; the box and list are then copied over. The frame
  // meshes themselves are not cloned.
  boost::intrusive_ptr<SAnimatedMesh> copy(new SAnimatedMesh(nullptr, getMeshType()));
  copy->BoundingBox = BoundingBox;
  copy->Frames = Frames;
  return copy;
}

u32 SAnimatedMesh::getMeshBufferCount() const
{
  return Frames.empty() ? 0 : Frames[0]->getMeshBufferCount();
}

boost::intrusive_ptr<CMeshBuffer> SAnimatedMesh::getMeshBuffer(u32 index) const
{
  return Frames.empty() ? nullptr : Frames[0]->getMeshBuffer(index);
}

boost::intrusive_ptr<video::CMaterial> SAnimatedMesh::getMaterial(u32 index) const
{
  return Frames.empty() ? nullptr : Frames[0]->getMaterial(index);
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> SAnimatedMesh::getMaterialVertexAttributeMap(u32 index) const
{
  return Frames.empty() ? nullptr : Frames[0]->getMaterialVertexAttributeMap(index);
}

void SAnimatedMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                                const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
  if (!Frames.empty())
    Frames[0]->setMaterial(index, material, attributeMap);
}

boost::intrusive_ptr<IMesh> SAnimatedMesh::getMesh(s32 frame, s32, s32, s32)
{
  if (frame < 0 || u32(frame) >= Frames.size())
    return nullptr;
  return Frames[u32(frame)];
}

void SAnimatedMesh::addMesh(const boost::intrusive_ptr<IMesh>& mesh)
{
  // Dropping null here lets the other methods use a frame without checking it.
  if (mesh)
    Frames.push_back(mesh);
}

void SAnimatedMesh::recalculateBoundingBox()
{
  if (Frames.empty()) {
    BoundingBox.reset(0.f, 0.f, 0.f);
    return;
  }
  // Starting from the first frame's box, not the stored one, lets the result shrink as well as
  // grow.
  BoundingBox = Frames[0]->getBoundingBox();
  for (size_t i = 1; i < Frames.size(); ++i)
    BoundingBox.addInternalBox(Frames[i]->getBoundingBox());
}

} // namespace zorvex::scene
