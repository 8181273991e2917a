#pragma once
// The record through which a driver binds a mesh buffer's vertex streams to a
// buffer of its own: the bound buffer, the vertex range, the attributes and
// their packed stride, or one segment of a batch mesh.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/video/IBuffer.h"

namespace zorvex::scene {
class CBatchMesh;
}

namespace zorvex::video {

class IVideoDriver;

class CDriverBinding : public IReferenceCounted
{
public:
  explicit CDriverBinding(IVideoDriver* driver) : Driver(driver) {}
  // With a buffer bound, asks the driver to release the binding first.
  ~CDriverBinding() override;

  boost::intrusive_ptr<IBuffer> BoundBuffer;
  u32 FirstVertex = 0;
  u32 EndVertex = 0;
  u32 AttributeMask = 0;
  u16 Stride = 0;
  scene::CBatchMesh* BatchMesh = nullptr;
  u32 SegmentIndex = 0;
  IVideoDriver* Driver;
};

} // namespace zorvex::video
