/*
 * Releases a mesh buffer's attachment, index buffer and vertex streams in that order, and clones
 * it with cloned streams but the primitive stream passed on unchanged.
 */
#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::scene {

CMeshBuffer::~CMeshBuffer()
{
  Attachment.reset();
  PrimitiveStream.IndexBuffer.reset();
  VertexStreams.reset();
}

boost::intrusive_ptr<CMeshBuffer> CMeshBuffer::clone() const
{
  boost::intrusive_ptr<video::CVertexStreams> streams = VertexStreams ? VertexStreams->clone() : nullptr;
  return new CMeshBuffer(streams, PrimitiveStream, Flag);
}

void CMeshBuffer::onDelete()
{
  if (Attachment)
    Attachment->onMeshBufferDelete();
}

} // namespace zorvex::scene
