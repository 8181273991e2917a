/*
 * Keeps a mesh as a list of records, each tying a mesh buffer to its material and attribute map,
 * plus one cached bounding box. Adding a buffer leaves the box untouched, so
 * recalculateBoundingBox has to be called once the buffers are in place. Lookups past the end give
 * null rather than failing.
 */
#include "zorvex/scene/CMesh.h"

namespace zorvex::scene {

CMesh::~CMesh()
{
  clear();
}

boost::intrusive_ptr<IMesh> CMesh::clone() const
{
  boost::intrusive_ptr<CMesh> copy(new CMesh);
  // Copies the records but not what they point to: both meshes share buffers and materials, yet
  // setMaterial on one leaves the other alone.
  copy->Buffers = Buffers;
  copy->BoundingBox = BoundingBox;
  return copy;
}

boost::intrusive_ptr<CMeshBuffer> CMesh::getMeshBuffer(u32 index) const
{
  return index < Buffers.size() ? Buffers[index].Buffer : nullptr;
}

boost::intrusive_ptr<video::CMaterial> CMesh::getMaterial(u32 index) const
{
  return index < Buffers.size() ? Buffers[index].Material : nullptr;
}

boost::intrusive_ptr<video::CMaterialVertexAttributeMap> CMesh::getMaterialVertexAttributeMap(u32 index) const
{
  return index < Buffers.size() ? Buffers[index].AttributeMap : nullptr;
}

void CMesh::setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                        const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
  if (index >= Buffers.size())
    return;
  Buffers[index].Material = material;
  Buffers[index].AttributeMap = attributeMap;
}

void CMesh::addMeshBuffer(const boost::intrusive_ptr<CMeshBuffer>& buffer,
                          const boost::intrusive_ptr<video::CMaterial>& material,
                          const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap)
{
  // Null buffers are dropped here because recalculateBoundingBox dereferences the buffer of each
  // record unchecked.
  if (buffer)
    Buffers.push_back(SBuffer{buffer, material, attributeMap});
}

void CMesh::recalculateBoundingBox()
{
  if (Buffers.empty()) {
    BoundingBox.reset(0.f, 0.f, 0.f);
    return;
  }
  bool first = true;
  for (const SBuffer& record : Buffers) {
    core::aabbox3d<f32> box;
    if (const auto& streams = record.Buffer->getVertexStreams())
      streams->computeBoundingBox(record.Buffer->getVertexStart(), record.Buffer->getVertexEnd(), box);
    // The first box replaces the old bounds; merging it instead would keep stale extents.
    if (first)
      BoundingBox = box;
    else
      BoundingBox.addInternalBox(box);
    first = false;
  }
}

void CMesh::clear()
{
  // Each record lets go of its map, then its material, then its buffer.
  for (auto it = Buffers.rbegin(); it != Buffers.rend(); ++it) {
    it->AttributeMap.reset();
    it->Material.reset();
    it->Buffer.reset();
  }
  Buffers.clear();
}

} // namespace zorvex::scene
