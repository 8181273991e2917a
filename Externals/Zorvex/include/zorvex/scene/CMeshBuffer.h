#pragma once
// One drawable piece of a mesh: its vertex streams and the primitive stream
// that says what to draw from them, plus an optional object the video driver
// keeps per buffer and one flag byte. Reference counted; a new buffer starts
// with no reference.
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/CPrimitiveStream.h"
#include "zorvex/video/CVertexStreams.h"

namespace zorvex::scene {

// A per-buffer object owned by its mesh buffer. Told once when the buffer is
// about to go, then deleted with it.
class IMeshBufferAttachment
{
public:
  virtual ~IMeshBufferAttachment() = default;
  virtual void onMeshBufferDelete() = 0;
};

class CMeshBuffer : public IReferenceCounted
{
public:
  // The flag byte: set for buffers whose draws are recorded per segment
  // (dynamic batch geometry, append buffers).
  static constexpr u8 FLAG_DYNAMIC = 1;

  CMeshBuffer() : IReferenceCounted(false) {}
  CMeshBuffer(const boost::intrusive_ptr<video::CVertexStreams>& vertexStreams,
              const video::CPrimitiveStream& primitiveStream, u8 flag = 0)
      : IReferenceCounted(false), VertexStreams(vertexStreams), PrimitiveStream(primitiveStream), Flag(flag)
  {
  }
  // Deletes the attachment, then lets go of the index buffer, then of the streams.
  ~CMeshBuffer() override;

  // Copies the streams, shares the index buffer, keeps the flag; no attachment.
  boost::intrusive_ptr<CMeshBuffer> clone() const;

  // The streams (vertex count inside); may be null.
  boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() { return VertexStreams; }
  const boost::intrusive_ptr<video::CVertexStreams>& getVertexStreams() const { return VertexStreams; }
  video::CPrimitiveStream& getPrimitiveStream() { return PrimitiveStream; }
  const video::CPrimitiveStream& getPrimitiveStream() const { return PrimitiveStream; }

  // The vertex range is the primitive stream's [first, end).
  u32 getVertexStart() const { return PrimitiveStream.VertexStart; }
  u32 getVertexEnd() const { return PrimitiveStream.VertexEnd; }

  IMeshBufferAttachment* getAttachment() const { return Attachment.get(); }
  // Takes ownership; a previous attachment is deleted.
  void setAttachment(std::unique_ptr<IMeshBufferAttachment> attachment) { Attachment = std::move(attachment); }
  // The slot the driver fills with every draw.
  std::unique_ptr<IMeshBufferAttachment>& getAttachmentSlot() { return Attachment; }

  u8 getFlag() const { return Flag; }
  void setFlag(u8 flag) { Flag = flag; }
  bool isDynamic() const { return (Flag & FLAG_DYNAMIC) != 0; }

protected:
  void onDelete() override;

  boost::intrusive_ptr<video::CVertexStreams> VertexStreams;
  video::CPrimitiveStream PrimitiveStream;
  std::unique_ptr<IMeshBufferAttachment> Attachment;
  u8 Flag = 0;
};

} // namespace zorvex::scene
