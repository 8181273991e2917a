#pragma once
// The engine's mesh interface: an ordered set of mesh buffers, each drawn with
// a material and the material's vertex-attribute map, and one bounding box.
// Meshes are held through boost::intrusive_ptr; a new mesh starts with no
// reference.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CMaterial.h"

namespace zorvex::scene {

class IMesh : public IReferenceCounted
{
public:
  IMesh() : IReferenceCounted(false) {}
  ~IMesh() override = default;

  virtual boost::intrusive_ptr<IMesh> clone() const = 0;
  virtual u32 getMeshBufferCount() const = 0;
  // The getters answer null when the index is not below the count.
  virtual boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const = 0;
  virtual boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) const = 0;
  virtual boost::intrusive_ptr<video::CMaterialVertexAttributeMap> getMaterialVertexAttributeMap(u32 index) const = 0;
  // Does nothing when the index is not below the count.
  virtual void setMaterial(u32 index, const boost::intrusive_ptr<video::CMaterial>& material,
                           const boost::intrusive_ptr<video::CMaterialVertexAttributeMap>& attributeMap) = 0;
  virtual const core::aabbox3d<f32>& getBoundingBox() const = 0;
  virtual void setBoundingBox(const core::aabbox3d<f32>& box) = 0;
  // A query kept for derived meshes; the engine's meshes answer 0.
  virtual u32 getReservedQuery() const { return 0; }
};

} // namespace zorvex::scene
