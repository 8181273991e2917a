/*
 * Reads and writes vertex attributes in place through a mapping that lasts as long as the object.
 * The constructor takes the buffer and stride of the first stream, records where each known
 * attribute lies and maps the memory; the destructor unmaps it. Callers check valid() first, then
 * the has... methods for optional attributes, and keep indices below count(), since the accessors
 * check nothing themselves.
 */
#pragma once
// Access to the interleaved vertices of a terrain's mesh buffer while its
// vertex buffer is mapped: one buffer, one stride, the byte offset of each
// attribute the streams have.
#include <cstring>

#include "zorvex/core/vector3d.h"
#include "zorvex/scene/CMeshBuffer.h"

namespace zorvex::scene::detail {

class CTerrainVertices
{
public:
  // Maps for writing, or for reading when `write` is false; valid() tells
  // whether the buffer gave memory.
  CTerrainVertices(const boost::intrusive_ptr<CMeshBuffer>& buffer, bool write)
  {
    const video::CVertexStreams* streams = buffer ? buffer->getVertexStreams().get() : nullptr;
    if (!streams || streams->getStreamCount() == 0 || !streams->getStream(0).Buffer)
      return;
    Buffer = streams->getStream(0).Buffer;
    Stride = streams->getStream(0).Stride;
    for (const video::CVertexStreams::SStream* s = streams->getStreams(); s != streams->getStreamsEnd(); ++s) {
      // An attribute held in another buffer can't be reached through this mapping, so its offset
      // stays -1 and it counts as absent.
      if (s->Buffer != Buffer)
        continue;
      switch (s->Attribute) {
      case video::EVA_POSITION: Position = s32(s->Offset); break;
      case video::EVA_TEXCOORD0: TexCoord[0] = s32(s->Offset); break;
      case video::EVA_TEXCOORD1: TexCoord[1] = s32(s->Offset); break;
      case video::EVA_NORMAL: Normal = s32(s->Offset); break;
      case video::EVA_COLOR0: Colour = s32(s->Offset); break;
      default: break;
      }
    }
    Count = streams->getVertexCount();
    Data = write ? static_cast<u8*>(Buffer->mapWrite(2)) : const_cast<u8*>(static_cast<const u8*>(Buffer->mapRead(1)));
    // Cuts the count to the whole vertices the buffer holds: 40 vertices of 32 bytes in a
    // 1000-byte buffer become 31. The product is taken in 64 bits so that it can't wrap.
    if (Data && u64(Count) * Stride > Buffer->getSize())
      Count = Stride ? Buffer->getSize() / Stride : 0;
  }
  ~CTerrainVertices()
  {
    // Tests Data rather than valid(), because a buffer without positions is still mapped and must
    // be unmapped.
    if (Data)
      Buffer->unmap();
  }
  // A copy would unmap the same buffer a second time.
  CTerrainVertices(const CTerrainVertices&) = delete;
  CTerrainVertices& operator=(const CTerrainVertices&) = delete;

  bool valid() const { return Data != nullptr && Position >= 0; }
  u8* data() const { return Data; }
  u32 count() const { return Count; }
  u32 stride() const { return Stride; }
  // The set must be 0 or 1, the two that are recorded.
  bool hasTexCoord(u32 set) const { return TexCoord[set] >= 0; }
  bool hasNormal() const { return Normal >= 0; }
  bool hasColour() const { return Colour >= 0; }

  core::vector3df position(u32 v) const { return read3(v, Position); }
  void setPosition(u32 v, const core::vector3df& p) { write3(v, Position, p); }
  // The height is the Y component, 4 bytes after X.
  f32 height(u32 v) const { return read1(v, Position + 4); }
  void setHeight(u32 v, f32 y) { std::memcpy(Data + std::size_t(v) * Stride + Position + 4, &y, 4); }
  void setNormal(u32 v, const core::vector3df& n) { write3(v, Normal, n); }
  void setTexCoord(u32 set, u32 v, f32 s, f32 t)
  {
    const f32 st[2] = {s, t};
    std::memcpy(Data + std::size_t(v) * Stride + TexCoord[set], st, sizeof st);
  }
  void setColour(u32 v, u32 colour) { std::memcpy(Data + std::size_t(v) * Stride + Colour, &colour, 4); }

private:
  f32 read1(u32 v, s32 offset) const
  {
    f32 value;
    // Goes through memcpy because the offset and stride need not keep floats aligned.
    std::memcpy(&value, Data + std::size_t(v) * Stride + offset, 4);
    return value;
  }
  core::vector3df read3(u32 v, s32 offset) const
  {
    f32 xyz[3];
    std::memcpy(xyz, Data + std::size_t(v) * Stride + offset, sizeof xyz);
    return core::vector3df(xyz[0], xyz[1], xyz[2]);
  }
  void write3(u32 v, s32 offset, const core::vector3df& p)
  {
    const f32 xyz[3] = {p.X, p.Y, p.Z};
    std::memcpy(Data + std::size_t(v) * Stride + offset, xyz, sizeof xyz);
  }

  boost::intrusive_ptr<video::IBuffer> Buffer;
  u8* Data = nullptr;
  u32 Stride = 0;
  u32 Count = 0;
  // Offsets are signed so that -1 can mean absent, as 0 is a valid offset.
  s32 Position = -1;
  s32 TexCoord[2] = {-1, -1};
  s32 Normal = -1;
  s32 Colour = -1;
};

} // namespace zorvex::scene::detail
