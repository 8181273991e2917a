#pragma once
// Reads the triangles of a mesh buffer on the CPU: a triangle list, indexed
// (8, 16 or 32-bit) or not, whose position stream (two to four components of
// any integer or float type) and indices lie inside their buffers. Both
// buffers stay mapped for reading while the reader lives.
#include <cstring>

#include "zorvex/core/vector3d.h"
#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::scene::detail {

class CMeshBufferReader
{
public:
  explicit CMeshBufferReader(const CMeshBuffer& buffer)
  {
    if (!check(buffer))
      return;
    if (IndexBuffer) {
      Indices = static_cast<const u8*>(IndexBuffer->mapRead(1));
      if (!Indices)
        return;
      Indices += IndexOffset;
    }
    Positions = static_cast<const u8*>(PositionBuffer->mapRead(1));
    if (!Positions)
      return;
    Positions += PositionOffset;
    Ready = true;
  }
  ~CMeshBufferReader()
  {
    if (Positions)
      PositionBuffer->unmap();
    if (Indices)
      IndexBuffer->unmap();
  }
  CMeshBufferReader(const CMeshBufferReader&) = delete;
  CMeshBufferReader& operator=(const CMeshBufferReader&) = delete;

  // Whether the buffer passed the checks and both buffers could be mapped.
  bool isReady() const { return Ready; }
  // Whether the checks passed (without mapping); for sizing ahead.
  bool isValid() const { return Valid; }
  u32 getVertexCount() const { return VertexCount; }
  u32 getIndexCount() const { return IndexCount; }
  u32 getTriangleCount() const { return Valid ? IndexCount / 3 : 0; }
  // Bytes per index; 0 for an unindexed list.
  u32 getIndexSize() const { return IndexSize; }
  // Whether positions are three floats.
  bool hasFloat3Positions() const { return Read == &readComponent<f32> && HasZ && ComponentCount == 3; }

  core::vector3df getPosition(u32 vertex) const
  {
    const u8* at = Positions + std::size_t(vertex) * Stride;
    return core::vector3df(Read(at), Read(at + ComponentSize), HasZ ? Read(at + 2 * ComponentSize) : 0.f);
  }
  u32 getIndex(u32 k) const
  {
    if (!Indices)
      return k;
    const u8* at = Indices + std::size_t(k) * IndexSize;
    switch (IndexSize) {
    case 1:
      return *at;
    case 2: {
      u16 value;
      std::memcpy(&value, at, 2);
      return value;
    }
    default: {
      u32 value;
      std::memcpy(&value, at, 4);
      return value;
    }
    }
  }
  // The corners of triangle t; false when one lies past the vertex count.
  bool getTriangle(u32 t, u32 corners[3]) const
  {
    for (u32 c = 0; c < 3; ++c) {
      corners[c] = getIndex(3 * t + c);
      if (corners[c] >= VertexCount)
        return false;
    }
    return true;
  }

private:
  using ComponentReader = f32 (*)(const u8*);

  template <class T>
  static f32 readComponent(const u8* at)
  {
    T value;
    std::memcpy(&value, at, sizeof(T));
    return static_cast<f32>(value);
  }

  static bool sizeOf(u32 valueType, u32& size, ComponentReader& read)
  {
    switch (valueType) {
    case video::EVAVT_BYTE: size = 1, read = &readComponent<s8>; return true;
    case video::EVAVT_UBYTE: size = 1, read = &readComponent<u8>; return true;
    case video::EVAVT_SHORT: size = 2, read = &readComponent<s16>; return true;
    case video::EVAVT_USHORT: size = 2, read = &readComponent<u16>; return true;
    case video::EVAVT_INT: size = 4, read = &readComponent<s32>; return true;
    case video::EVAVT_UINT: size = 4, read = &readComponent<u32>; return true;
    case video::EVAVT_FLOAT: size = 4, read = &readComponent<f32>; return true;
    default: return false;
    }
  }

  static bool fitsInside(u64 offset, u64 bytes, u64 size) { return offset <= size && bytes <= size - offset; }

  bool check(const CMeshBuffer& buffer)
  {
    const video::CPrimitiveStream& primitives = buffer.getPrimitiveStream();
    if (primitives.PrimitiveType != video::EPT_TRIANGLES)
      return false;
    const boost::intrusive_ptr<video::CVertexStreams>& streams = buffer.getVertexStreams();
    if (!streams)
      return false;
    const video::CVertexStreams::SStream* positions = streams->findStream(video::EVA_POSITION);
    if (positions == streams->getStreamsEnd() || !positions->Buffer)
      return false;
    const u32 componentCount = positions->ComponentCount;
    if (!sizeOf(positions->ValueType, ComponentSize, Read) || componentCount < 2 || componentCount > 4)
      return false;
    PositionBuffer = positions->Buffer.get();
    PositionOffset = positions->Offset;
    Stride = positions->Stride;
    HasZ = componentCount >= 3;
    ComponentCount = componentCount;
    VertexCount = streams->getVertexCount();

    // Every vertex the stream claims must lie inside its buffer.
    if (VertexCount != 0) {
      const u64 span = u64(VertexCount - 1) * Stride + u64(ComponentSize) * componentCount;
      if (!fitsInside(PositionOffset, span, PositionBuffer->getSize()))
        return false;
    }

    IndexCount = primitives.IndexCount;
    if (primitives.IndexBuffer) {
      if (primitives.IndexType > video::EIT_32BIT)
        return false;
      IndexBuffer = primitives.IndexBuffer.get();
      IndexSize = 1u << primitives.IndexType;
      IndexOffset = primitives.Offset;
      if (!fitsInside(IndexOffset, u64(IndexCount) * IndexSize, IndexBuffer->getSize()))
        return false;
    }
    Valid = true;
    return true;
  }

  const video::IBuffer* PositionBuffer = nullptr;
  const video::IBuffer* IndexBuffer = nullptr;
  const u8* Positions = nullptr;
  const u8* Indices = nullptr;
  ComponentReader Read = nullptr;
  u32 ComponentSize = 0;
  u32 PositionOffset = 0;
  u32 Stride = 0;
  bool HasZ = false;
  u32 ComponentCount = 0;
  bool Valid = false;
  bool Ready = false;
  u32 VertexCount = 0;
  u32 IndexCount = 0;
  u32 IndexSize = 0;
  u32 IndexOffset = 0;
};

} // namespace zorvex::scene::detail
