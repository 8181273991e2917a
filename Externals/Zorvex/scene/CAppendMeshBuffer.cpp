/*
 * Gathers the geometry of many draws in one vertex buffer and one index buffer of limited byte
 * capacity. The layout comes first, through addAttribute() and then setStride(). For each piece
 * the caller asks fits(), writes through the mapped pointers behind the used part, and calls
 * advance() so that the next piece lands after it. The mapped pointers stay cached until unmap(),
 * which has to run before the buffers are resized, released or handed on.
 */
#include "zorvex/scene/CAppendMeshBuffer.h"

#include <algorithm>

#include "zorvex/core/memory.h"
#include "zorvex/video/IVideoDriver.h"

namespace zorvex::scene {

namespace {

// Client-usage buffers are excluded whatever their flags say, so prepare() does not try to bind
// them.
bool needsBinding(const video::IBuffer& buffer)
{
  return (!buffer.hasFlag(video::IBuffer::FLAG_BOUND) || buffer.isDirty()) && buffer.getUsage() != video::EBU_CLIENT;
}

// Binds the buffer to the hardware; without a hardware copy it gets client
// memory of its capacity. True when client memory was allocated.
bool prepare(video::IBuffer& buffer, u32 capacity)
{
  if (needsBinding(buffer))
    buffer.bindImpl(false);
  // A bound buffer has its storage already; only an unbound one goes on to get client memory.
  if (buffer.hasFlag(video::IBuffer::FLAG_BOUND))
    return false;
  buffer.reset(capacity, capacity ? memory::allocate(capacity) : nullptr, true);
  if (needsBinding(buffer))
    buffer.bindImpl(false);
  return true;
}

} // namespace

CAppendMeshBuffer::CAppendMeshBuffer(u32 vertexCapacity, u32 indexCapacity, video::IVideoDriver* driver,
                                     video::E_BUFFER_USAGE usage, u32 attributeMask)
    : CMeshBuffer(video::CVertexStreams::allocateForMask(attributeMask),
                  video::CPrimitiveStream(video::EPT_TRIANGLES, nullptr, 0, video::EIT_NONE, 0, 0, 0), FLAG_DYNAMIC),
      VertexCapacity(vertexCapacity), IndexCapacity(indexCapacity)
{
  // Without a driver both buffers stay null, and mapVertices() and mapIndices() return null.
  if (driver) {
    VertexBuffer = driver->createBuffer(video::EBT_VERTEX, usage, vertexCapacity, nullptr, true);
    IndexBuffer = driver->createBuffer(video::EBT_INDEX, usage, indexCapacity, nullptr, true);
  }
  if (VertexBuffer && prepare(*VertexBuffer, vertexCapacity))
    OwnsClientMemory = true;
  if (IndexBuffer && prepare(*IndexBuffer, indexCapacity))
    OwnsClientMemory = true;
  // The base class was given a stream without indices because IndexBuffer did not exist yet; this
  // one refers to the real buffer.
  PrimitiveStream = video::CPrimitiveStream(video::EPT_TRIANGLES, IndexBuffer, 0, video::EIT_16BIT, 0, 0, 0);
}

CAppendMeshBuffer::~CAppendMeshBuffer()
{
  unmap();
}

void CAppendMeshBuffer::addAttribute(u8 attribute, u32 offset, u32 valueType, u16 componentCount)
{
  if (!VertexStreams)
    return;
  video::CVertexStreams::SStream* stream = VertexStreams->findStream(attribute);
  // An attribute outside the mask given to the constructor is ignored and is not recorded in
  // Attributes.
  if (stream == VertexStreams->getStreamsEnd() || stream->Attribute != attribute)
    return;
  stream->Buffer = VertexBuffer;
  stream->Offset = offset;
  stream->ValueType = u16(valueType);
  stream->ComponentCount = componentCount;
  // Left at 0 until setStride() walks Attributes, so the stride has to be set after the last
  // attribute is added.
  stream->Stride = 0;
  VertexStreams->updateSingleBufferFlag(false);
  Attributes.push_back(attribute);
}

void CAppendMeshBuffer::reset()
{
  unmap();
  clear();
  // Detaches the vertex buffer from the recorded streams only, which is why the list is cleared
  // after the loop and not before it.
  for (u8 attribute : Attributes) {
    video::CVertexStreams::SStream* stream = VertexStreams->findStream(attribute);
    if (stream == VertexStreams->getStreamsEnd() || stream->Attribute != attribute)
      continue;
    stream->Buffer.reset();
    VertexStreams->updateSingleBufferFlag(false);
  }
  Attributes.clear();
}

void CAppendMeshBuffer::resizeBuffers(u32 vertexBytes, u32 indexBytes)
{
  unmap();
  if (VertexBuffer)
    VertexBuffer->reset(vertexBytes, nullptr, false);
  if (IndexBuffer)
    IndexBuffer->reset(indexBytes, nullptr, false);
}

u32 CAppendMeshBuffer::setStride(u32 stride)
{
  for (u8 attribute : Attributes) {
    video::CVertexStreams::SStream* stream = VertexStreams->findStream(attribute);
    if (stream != VertexStreams->getStreamsEnd())
      stream->Stride = u16(stride);
  }
  VertexStride = stride;
  // Recounts the vertices for the new stride: 320 used bytes at stride 32 are 10 vertices. A zero
  // stride gives 0 instead of a division by zero.
  UsedVertexCount = stride ? UsedVertexBytes / stride : 0;
  return stride;
}

bool CAppendMeshBuffer::fits(u32 vertexCount, u32 primitiveCount) const
{
  // Whole elements of free room, compared without dividing.
  const u64 freeVertexBytes = VertexCapacity - UsedVertexBytes;
  const u64 freeIndexBytes = IndexCapacity - UsedIndexBytes;
  // Products are formed in 64 bits so that large counts cannot wrap and seem to fit. At stride 32,
  // 100 vertices need 3200 free bytes. The vertex total stops at 65535 because the indices are
  // 16-bit.
  return freeVertexBytes >= u64(vertexCount) * VertexStride && freeIndexBytes >= 3 * u64(primitiveCount) * IndexSize &&
         u64(UsedVertexCount) + vertexCount <= 65535;
}

void CAppendMeshBuffer::advance(u32 vertexCount, u32 primitiveCount)
{
  // Both counts are cut to 16 bits, so fits() must have accepted the piece first. With stride 32,
  // 10 used vertices plus 4 new ones give 14 vertices and 448 bytes.
  const u32 vertices = u32(u16(UsedVertexCount)) + u32(u16(vertexCount));
  const u32 vertexBytes = VertexStride * vertices;
  if (vertexBytes > UsedVertexBytes) {
    UsedVertexBytes = vertexBytes;
    UsedVertexCount = u64(VertexStride) * vertices == vertexBytes ? vertices : vertexBytes / VertexStride;
  }
  if (VertexStreams)
    VertexStreams->setVertexCount(UsedVertexBytes);
  const u32 triangles = primitiveCount + UsedTriangleCount;
  const u32 indexBytes = IndexSize * 3 * triangles;
  if (indexBytes > UsedIndexBytes) {
    UsedIndexBytes = indexBytes;
    UsedTriangleCount = u64(IndexSize) * 3 * triangles == indexBytes ? triangles : (indexBytes / IndexSize) / 3;
  }
  PrimitiveStream.IndexCount = UsedIndexBytes;
  PrimitiveStream.VertexStart = 0;
  PrimitiveStream.VertexEnd = UsedVertexBytes;
}

// Repeated calls return the same pointer until unmap(); it points to the start of the buffer, not
// to the first free byte.
u8* CAppendMeshBuffer::mapVertices()
{
  if (!MappedVertices && VertexBuffer)
    MappedVertices = static_cast<u8*>(VertexBuffer->mapWrite(4));
  return MappedVertices;
}

u16* CAppendMeshBuffer::mapIndices()
{
  if (!MappedIndices && IndexBuffer)
    MappedIndices = static_cast<u16*>(IndexBuffer->mapWrite(4));
  return MappedIndices;
}

void CAppendMeshBuffer::unmap()
{
  if (MappedVertices)
    VertexBuffer->unmap();
  if (MappedIndices)
    IndexBuffer->unmap();
  // Nulling the pointers makes a second unmap() do nothing and the next map call map afresh.
  MappedVertices = nullptr;
  MappedIndices = nullptr;
}

} // namespace zorvex::scene
