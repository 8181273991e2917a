#pragma once
// In-memory meshes for scene tests, fuzz targets and benchmarks: mesh buffers
// over client-memory buffers holding copies of given bytes, and a mesh that
// lists them. Header only, so programs outside the test tree can use it.
#include <cstring>
#include <vector>

#include "zorvex/core/memory.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/CMeshBuffer.h"
#include "zorvex/scene/CMesh.h"
#include "zorvex/video/CNullDriver.h"

namespace testsupport {

// A client-memory buffer owning a copy of `size` bytes (none for size 0).
inline boost::intrusive_ptr<zorvex::video::IBuffer> makeClientBuffer(zorvex::video::E_BUFFER_TYPE type,
                                                                     const void* bytes, zorvex::u32 size)
{
  void* data = nullptr;
  if (size != 0) {
    data = zorvex::memory::allocate(size);
    if (bytes)
      std::memcpy(data, bytes, size);
  }
  return new zorvex::video::CNullDriver::CBuffer(type, zorvex::video::EBU_CLIENT, size, data, true);
}

// The position stream of a mesh buffer, as raw bytes with their layout.
struct SPositionData
{
  std::vector<zorvex::u8> Bytes;
  zorvex::u32 VertexCount = 0;
  zorvex::u32 ValueType = zorvex::video::EVAVT_FLOAT;
  zorvex::u16 ComponentCount = 3;
  zorvex::u16 Stride = 12;
  zorvex::u32 Offset = 0;
};

// The primitive stream: no index bytes means an unindexed list.
struct SIndexData
{
  std::vector<zorvex::u8> Bytes;
  bool Indexed = false;
  zorvex::u16 IndexType = zorvex::video::EIT_16BIT;
  zorvex::u32 IndexCount = 0;
  zorvex::u32 Offset = 0;
  zorvex::u16 PrimitiveType = zorvex::video::EPT_TRIANGLES;
};

// `colours`, when given, is a Color0 stream of four unsigned bytes per vertex.
inline boost::intrusive_ptr<zorvex::scene::CMeshBuffer> makeMeshBuffer(const SPositionData& positions,
                                                                      const SIndexData& indices,
                                                                      const std::vector<zorvex::u8>* colours = nullptr)
{
  using namespace zorvex;
  boost::intrusive_ptr<video::CVertexStreams> streams =
      video::CVertexStreams::allocateForMask(colours ? 1u | (1u << video::EVA_COLOR0) : 1u);
  if (colours)
    streams->setStream(1,
                       video::SVertexStream(makeClientBuffer(video::EBT_VERTEX, colours->data(), u32(colours->size())),
                                            0, video::EVAVT_UBYTE, 4, 4),
                       true);
  streams->setVertexCount(positions.VertexCount);
  streams->setStream(0,
                     video::SVertexStream(makeClientBuffer(video::EBT_VERTEX, positions.Bytes.data(),
                                                           u32(positions.Bytes.size())),
                                          positions.Offset, positions.ValueType, positions.ComponentCount,
                                          positions.Stride),
                     false);
  video::CPrimitiveStream primitives;
  if (indices.Indexed)
    primitives.IndexBuffer =
        makeClientBuffer(video::EBT_INDEX, indices.Bytes.data(), u32(indices.Bytes.size()));
  primitives.Offset = indices.Offset;
  primitives.IndexCount = indices.IndexCount;
  primitives.VertexStart = 0;
  primitives.VertexEnd = positions.VertexCount;
  primitives.IndexType = indices.Indexed ? indices.IndexType : u16(video::EIT_NONE);
  primitives.PrimitiveType = indices.PrimitiveType;
  return new scene::CMeshBuffer(streams, primitives);
}

template <class T>
void appendBytes(std::vector<zorvex::u8>& bytes, const T& value)
{
  const auto* raw = reinterpret_cast<const zorvex::u8*>(&value);
  bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// Three floats per vertex, 12 bytes apart.
inline SPositionData floatPositions(const std::vector<zorvex::core::vector3df>& vertices)
{
  SPositionData positions;
  positions.VertexCount = zorvex::u32(vertices.size());
  for (const zorvex::core::vector3df& v : vertices) {
    appendBytes(positions.Bytes, v.X);
    appendBytes(positions.Bytes, v.Y);
    appendBytes(positions.Bytes, v.Z);
  }
  return positions;
}

// A float triangle list with 16-bit indices.
inline boost::intrusive_ptr<zorvex::scene::CMeshBuffer>
makeTriangleList(const std::vector<zorvex::core::vector3df>& vertices, const std::vector<zorvex::u16>& indices)
{
  const SPositionData positions = floatPositions(vertices);
  SIndexData list;
  list.Indexed = true;
  list.IndexCount = zorvex::u32(indices.size());
  for (zorvex::u16 index : indices)
    appendBytes(list.Bytes, index);
  return makeMeshBuffer(positions, list);
}

// The meshes of these helpers are plain meshes without materials.
using CTestMesh = zorvex::scene::CMesh;

inline boost::intrusive_ptr<CTestMesh> makeMesh(std::vector<boost::intrusive_ptr<zorvex::scene::CMeshBuffer>> buffers)
{
  boost::intrusive_ptr<CTestMesh> mesh(new CTestMesh);
  for (const auto& buffer : buffers)
    mesh->addMeshBuffer(buffer);
  return mesh;
}

} // namespace testsupport
