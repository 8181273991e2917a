#pragma once
// A mesh buffer with fixed vertex and index memory into which draws are
// appended one after another until it is full. Indices are 16-bit.
#include <vector>

#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

class CAppendMeshBuffer : public CMeshBuffer
{
public:
  CAppendMeshBuffer(u32 vertexCapacity, u32 indexCapacity, video::IVideoDriver* driver, video::E_BUFFER_USAGE usage,
                    u32 attributeMask);
  ~CAppendMeshBuffer() override;

  // Empties the buffer; layout, buffers and mapping stay.
  void clear()
  {
    UsedVertexBytes = 0;
    UsedIndexBytes = 0;
    UsedVertexCount = 0;
    UsedTriangleCount = 0;
  }
  // Readies the buffer for a new layout: unmaps, empties it, drops the
  // buffer of every stream of the attribute list and empties the list.
  void reset();
  // Unmaps, then gives the two buffers new sizes without client memory;
  // capacities and used sizes stay.
  void resizeBuffers(u32 vertexBytes, u32 indexBytes);
  // Lays one attribute into the vertex buffer (stride set later).
  void addAttribute(u8 attribute, u32 offset, u32 valueType, u16 componentCount);
  u32 setStride(u32 stride);

  // Room rule for a draw of `vertexCount` vertices and `primitiveCount` triangles.
  bool fits(u32 vertexCount, u32 primitiveCount) const;
  // Counts the draw as appended.
  void advance(u32 vertexCount, u32 primitiveCount);

  u32 getVertexCapacity() const { return VertexCapacity; }
  u32 getIndexCapacity() const { return IndexCapacity; }
  u32 getUsedVertexBytes() const { return UsedVertexBytes; }
  u32 getUsedIndexBytes() const { return UsedIndexBytes; }
  u32 getVertexStride() const { return VertexStride; }
  u32 getIndexSize() const { return IndexSize; }
  bool ownsClientMemory() const { return OwnsClientMemory; }
  const std::vector<u8>& getAttributeList() const { return Attributes; }
  const boost::intrusive_ptr<video::IBuffer>& getVertexBuffer() const { return VertexBuffer; }
  const boost::intrusive_ptr<video::IBuffer>& getIndexBuffer() const { return IndexBuffer; }

  // Mapping for writing, kept across appends until unmapped.
  u8* mapVertices();
  u16* mapIndices();
  void unmap();

private:
  u32 VertexCapacity;
  u32 UsedVertexBytes = 0;
  u32 IndexCapacity;
  u32 UsedIndexBytes = 0;
  u32 VertexStride = 1;
  u32 IndexSize = 2;
  // UsedVertexBytes / VertexStride and UsedIndexBytes / IndexSize / 3, kept
  // so that appending divides nothing.
  u32 UsedVertexCount = 0;
  u32 UsedTriangleCount = 0;
  u8* MappedVertices = nullptr;
  u16* MappedIndices = nullptr;
  boost::intrusive_ptr<video::IBuffer> VertexBuffer;
  boost::intrusive_ptr<video::IBuffer> IndexBuffer;
  bool OwnsClientMemory = false;
  std::vector<u8> Attributes;
};

} // namespace zorvex::scene
