#pragma once
// One drawable piece of a mesh: its vertex streams and the primitive stream
// that says what to draw from them. Reference counted in its first word.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::scene {

class CMeshBuffer : public SCountedRecord
{
public:
  CMeshBuffer() = default;
  CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
              const video::CPrimitiveStream& primitiveStream)
      : VertexStreams(vertexStreams), PrimitiveStream(primitiveStream)
  {
  }

  // The streams (vertex count inside); may be null.
  boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() { return VertexStreams; }
  const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }
  video::CPrimitiveStream& getPrimitiveStream() { return PrimitiveStream; }
  const video::CPrimitiveStream& getPrimitiveStream() const { return PrimitiveStream; }

private:
  boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
  video::CPrimitiveStream PrimitiveStream;
};

inline void intrusive_ptr_release(const CMeshBuffer* buffer)
{
  releaseRecord(const_cast<CMeshBuffer*>(buffer));
}

} // namespace zorvex::scene
