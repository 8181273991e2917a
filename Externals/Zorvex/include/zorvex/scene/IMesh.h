#pragma once
// The engine's mesh interface: an ordered set of mesh buffers. Meshes are
// held through boost::intrusive_ptr; a new mesh starts with no reference.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::scene {

class IMesh : public IReferenceCounted
{
public:
  IMesh() : IReferenceCounted(false) {}
  ~IMesh() override = default;

  virtual u32 getMeshBufferCount() const = 0;
  // Null when the index is not below the count.
  virtual boost::intrusive_ptr<CMeshBuffer> getMeshBuffer(u32 index) const = 0;
};

} // namespace zorvex::scene
