#pragma once
// The record through which a driver binds a mesh buffer's vertex streams to a
// buffer of its own: the bound buffer, the vertex range, the attributes and
// their packed stride, or one segment of a batch mesh. A mesh buffer keeps it
// in its attachment slot and deletes it with itself.
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/video/CVertexStreams.h"
#include "zorvex/video/IBuffer.h"

namespace zorvex::scene {
class CBatchMesh;
}

namespace zorvex::video {

class IVideoDriver;

// Status codes of IVideoDriver::bindVertexStreams.
enum E_BINDING_STATUS : u32 {
  EBS_DONE = 4,             // the streams point into the bound buffer
  EBS_DONE_FROM_SEGMENT = 5, // the streams point at a batch-mesh segment
  EBS_NO_TEMPORARY = 8,      // no temporary buffer could be prepared
  EBS_OTHER_RANGE = 9,       // built for another range or mask, not rebuilt
  EBS_NOT_USABLE = 16        // no usable buffer (or, temporary, one held already)
};

class CDriverBinding : public IReferenceCounted, public scene::IMeshBufferAttachment
{
public:
  // Points the selected streams at one segment of a batch mesh. The batch
  // mesh's module installs it; without it a segment binding leaves the
  // streams as they are.
  using FBindSegment = void (*)(scene::CBatchMesh& mesh, u32 segment, u32 attributeMask,
                                CVertexStreams& streams);
  static inline FBindSegment BindSegment = nullptr;

  explicit CDriverBinding(IVideoDriver* driver) : Driver(driver) {}
  // With a buffer bound, asks the driver to release the binding first.
  ~CDriverBinding() override;

  // The mesh buffer going away needs nothing more than the deletion.
  void onMeshBufferDelete() override {}

  // True when the bound buffer holds vertex data.
  bool hasData() const { return BoundBuffer && BoundBuffer->getData(); }

  boost::intrusive_ptr<IBuffer> BoundBuffer;
  u32 FirstVertex = 0;
  u32 EndVertex = 0;
  u32 AttributeMask = 0;
  u16 Stride = 0;
  scene::CBatchMesh* BatchMesh = nullptr;
  u32 SegmentIndex = 0;
  IVideoDriver* Driver;
};

// The binding a mesh buffer's attachment slot holds; null when it holds none
// or another kind of attachment.
CDriverBinding* getSlotBinding(const std::unique_ptr<scene::IMeshBufferAttachment>& slot);

// IVideoDriver::bindVertexStreams over a mesh buffer's attachment slot: a
// binding the driver creates is stored in the slot, which owns it from then on.
u32 bindVertexStreams(IVideoDriver& driver, u32 mode, u32 firstVertex, u32 endVertex, u32 attributeMask,
                      boost::intrusive_ptr<CVertexStreams>& streams,
                      std::unique_ptr<scene::IMeshBufferAttachment>& slot, bool rebuild);

} // namespace zorvex::video
