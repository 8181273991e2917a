// The stock triangle selector: triangle collection and linear-scan queries.
#include "zorvex/scene/CTriangleSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"

namespace zorvex::scene {

namespace {

u32 valueTypeSize(u32 valueType)
{
  switch (valueType) {
  case video::EVAVT_BYTE:
  case video::EVAVT_UBYTE:
    return 1;
  case video::EVAVT_SHORT:
  case video::EVAVT_USHORT:
    return 2;
  case video::EVAVT_INT:
  case video::EVAVT_UINT:
  case video::EVAVT_FLOAT:
    return 4;
  default:
    return 0;
  }
}

template <class T>
f32 readComponent(const u8* at)
{
  T value;
  std::memcpy(&value, at, sizeof(T));
  return static_cast<f32>(value);
}

using ComponentReader = f32 (*)(const u8*);

ComponentReader componentReader(u32 valueType)
{
  switch (valueType) {
  case video::EVAVT_BYTE: return &readComponent<s8>;
  case video::EVAVT_UBYTE: return &readComponent<u8>;
  case video::EVAVT_SHORT: return &readComponent<s16>;
  case video::EVAVT_USHORT: return &readComponent<u16>;
  case video::EVAVT_INT: return &readComponent<s32>;
  case video::EVAVT_UINT: return &readComponent<u32>;
  case video::EVAVT_FLOAT: return &readComponent<f32>;
  default: return nullptr;
  }
}

u32 readIndex(const u8* indices, u32 indexSize, u32 k)
{
  const u8* at = indices + std::size_t(k) * indexSize;
  switch (indexSize) {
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

// What a mesh buffer offers for collection, once checked: a triangle list
// whose position stream and indices lie inside their buffers.
struct SCheckedBuffer
{
  const video::CVertexStreams::SStream* Positions = nullptr;
  ComponentReader Read = nullptr;
  u32 VertexCount = 0;
  const video::IBuffer* IndexBuffer = nullptr;
  u32 IndexSize = 0;
  u32 IndexCount = 0;
  u32 IndexOffset = 0;
};

bool fitsInside(u64 offset, u64 bytes, u64 size)
{
  return offset <= size && bytes <= size - offset;
}

bool checkBuffer(const CMeshBuffer& buffer, SCheckedBuffer& out)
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
  out.Read = componentReader(positions->ValueType);
  const u32 componentCount = positions->ComponentCount;
  if (!out.Read || componentCount < 2 || componentCount > 4)
    return false;
  out.Positions = positions;
  out.VertexCount = streams->getVertexCount();

  // Every vertex the stream claims must lie inside its buffer.
  if (out.VertexCount != 0) {
    const u64 vertexBytes = u64(valueTypeSize(positions->ValueType)) * componentCount;
    const u64 span = u64(out.VertexCount - 1) * positions->Stride + vertexBytes;
    if (!fitsInside(positions->Offset, span, positions->Buffer->getSize()))
      return false;
  }

  out.IndexCount = primitives.IndexCount;
  if (primitives.IndexBuffer) {
    if (primitives.IndexType > video::EIT_32BIT)
      return false;
    out.IndexBuffer = primitives.IndexBuffer.get();
    out.IndexSize = 1u << primitives.IndexType;
    out.IndexOffset = primitives.Offset;
    if (!fitsInside(out.IndexOffset, u64(out.IndexCount) * out.IndexSize, out.IndexBuffer->getSize()))
      return false;
  }
  return true;
}

using TriangleVector = std::vector<core::triangle3df, core::SAllocator<core::triangle3df>>;

// Appends the buffer's triangles, corners reversed; triangles naming a vertex
// past the stream's count are left out.
void collectBuffer(const SCheckedBuffer& checked, TriangleVector& triangles)
{
  const u8* indices = nullptr;
  if (checked.IndexBuffer) {
    indices = static_cast<const u8*>(checked.IndexBuffer->mapRead(1));
    if (!indices)
      return;
  }
  const video::IBuffer& positionBuffer = *checked.Positions->Buffer;
  const u8* positions = static_cast<const u8*>(positionBuffer.mapRead(1));
  if (positions) {
    const u8* base = positions + checked.Positions->Offset;
    const u32 stride = checked.Positions->Stride;
    const u32 componentSize = valueTypeSize(checked.Positions->ValueType);
    const bool hasZ = checked.Positions->ComponentCount >= 3;
    const ComponentReader read = checked.Read;
    auto vertex = [&](u32 v) {
      const u8* at = base + std::size_t(v) * stride;
      return core::vector3df(read(at), read(at + componentSize), hasZ ? read(at + 2 * componentSize) : 0.f);
    };

    const u32 wholeTriangles = checked.IndexCount / 3;
    for (u32 t = 0; t < wholeTriangles; ++t) {
      u32 i0 = 3 * t, i1 = 3 * t + 1, i2 = 3 * t + 2;
      if (indices) {
        const u8* at = indices + checked.IndexOffset;
        i0 = readIndex(at, checked.IndexSize, i0);
        i1 = readIndex(at, checked.IndexSize, i1);
        i2 = readIndex(at, checked.IndexSize, i2);
      }
      if (i0 >= checked.VertexCount || i1 >= checked.VertexCount || i2 >= checked.VertexCount)
        continue;
      triangles.emplace_back(vertex(i2), vertex(i1), vertex(i0));
    }
    positionBuffer.unmap();
  }
  if (indices)
    checked.IndexBuffer->unmap();
}

} // namespace

CTriangleSelector::CTriangleSelector(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* node,
                                     bool worldSpaceTriangles)
    : SceneNode(node), WorldSpaceTriangles(worldSpaceTriangles)
{
  if (!mesh)
    return;
  const u32 bufferCount = mesh->getMeshBufferCount();

  // Reserve once, for the triangles the usable buffers can give.
  std::size_t expected = 0;
  for (u32 i = 0; i < bufferCount; ++i) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
    SCheckedBuffer checked;
    if (buffer && checkBuffer(*buffer, checked))
      expected += checked.IndexCount / 3;
  }
  Triangles.reserve(expected);

  for (u32 i = 0; i < bufferCount; ++i) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
    SCheckedBuffer checked;
    if (buffer && checkBuffer(*buffer, checked))
      collectBuffer(checked, Triangles);
  }

  if (SceneNode && WorldSpaceTriangles) {
    const core::matrix4& absolute = SceneNode->getAbsoluteTransformation();
    for (core::triangle3df& triangle : Triangles) {
      absolute.transformVect(triangle.pointA);
      absolute.transformVect(triangle.pointB);
      absolute.transformVect(triangle.pointC);
    }
  }
}

CTriangleSelector::CTriangleSelector(ISceneNode* node, bool worldSpaceTriangles)
    : SceneNode(node), WorldSpaceTriangles(worldSpaceTriangles)
{
}

CTriangleSelector::~CTriangleSelector() = default;

s32 CTriangleSelector::getTriangleCount() const
{
  return s32(Triangles.size());
}

void CTriangleSelector::formTransform(core::matrix4& out, const core::matrix4* transform) const
{
  if (transform)
    out = *transform;
  else
    out.makeIdentity();
  if (SceneNode && !WorldSpaceTriangles) {
    const core::matrix4& absolute = SceneNode->getAbsoluteTransformation();
    if (!absolute.getDefinitelyIdentityMatrix()) {
      // The owner's matrix acts first, the caller's after it.
      out = out.getDefinitelyIdentityMatrix() ? absolute : out * absolute;
      out.setDefinitelyIdentityMatrix(false);
    }
  }
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::matrix4* transform)
{
  outTriangleCount = 0;
  if (arraySize <= 0)
    return;
  core::matrix4 matrix;
  formTransform(matrix, transform);
  const s32 count = std::min(arraySize, getTriangleCount());
  for (s32 i = 0; i < count; ++i) {
    core::triangle3df& out = triangles[i];
    out = Triangles[std::size_t(i)];
    if (!matrix.getDefinitelyIdentityMatrix()) {
      matrix.transformVect(out.pointA);
      matrix.transformVect(out.pointB);
      matrix.transformVect(out.pointC);
    }
  }
  outTriangleCount = count;
}

namespace {

// The owner's inverse, or its matrix itself when it has none.
core::matrix4 inverseOrSelf(const core::matrix4& matrix)
{
  core::matrix4 inverse(core::matrix4::EM4CONST_NOTHING);
  if (!matrix.getInverse(inverse))
    return matrix;
  return inverse;
}

} // namespace

void CTriangleSelector::beginBoxQuery(core::triangle3df* triangles, s32 arraySize, const core::aabbox3d<f32>& box,
                                      const core::matrix4* transform)
{
  OutTriangles = triangles;
  OutCapacity = arraySize;
  OutCount = 0;
  formTransform(QueryTransform, transform);
  QueryBox = box;
  if (SceneNode && !WorldSpaceTriangles) {
    const core::matrix4& absolute = SceneNode->getAbsoluteTransformation();
    if (!absolute.getDefinitelyIdentityMatrix()) {
      const core::matrix4 inverse = inverseOrSelf(absolute);
      inverse.transformVect(QueryBox.MinEdge);
      inverse.transformVect(QueryBox.MaxEdge);
      QueryBox.repair();
    }
  }
}

void CTriangleSelector::beginLineQuery(core::triangle3df* triangles, s32 arraySize, const core::line3d<f32>& line,
                                       const core::matrix4* transform)
{
  OutTriangles = triangles;
  OutCapacity = arraySize;
  OutCount = 0;
  formTransform(QueryTransform, transform);
  QueryLine = line;
  if (SceneNode && !WorldSpaceTriangles) {
    const core::matrix4& absolute = SceneNode->getAbsoluteTransformation();
    if (!absolute.getDefinitelyIdentityMatrix()) {
      const core::matrix4 inverse = inverseOrSelf(absolute);
      inverse.transformVect(QueryLine.start);
      inverse.transformVect(QueryLine.end);
    }
  }
  QueryLineLengthSQ = QueryLine.start.getDistanceFromSQ(QueryLine.end);
  QueryLineDirection = QueryLine.end - QueryLine.start;
  QueryLineDirection.normalize();
  QueryBox.reset(QueryLine.start);
  QueryBox.addInternalPoint(QueryLine.end);
}

bool CTriangleSelector::crossedByQueryLine(const core::triangle3df& triangle) const
{
  core::vector3df normal = (triangle.pointB - triangle.pointA).crossProduct(triangle.pointC - triangle.pointA);
  normal.normalize();
  const f32 along = normal.dotProduct(QueryLineDirection);
  if (std::fabs(along) <= 1e-6f)
    return false;
  const core::vector3df& start = QueryLine.start;
  const f32 t = (normal.dotProduct(triangle.pointA) - normal.dotProduct(start)) / along;
  const core::vector3df crossing = start + QueryLineDirection * t;
  if (!triangle.isPointInside(crossing))
    return false;
  return crossing.getDistanceFromSQ(start) < QueryLineLengthSQ &&
         crossing.getDistanceFromSQ(QueryLine.end) < QueryLineLengthSQ;
}

template <class Test>
void CTriangleSelector::scan(const Test& test)
{
  if (OutCapacity <= 0)
    return;
  for (const core::triangle3df& triangle : Triangles)
    if (meetsQueryBox(triangle) && test(triangle) && !emit(triangle))
      break;
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::aabbox3d<f32>& box, const core::matrix4* transform)
{
  beginBoxQuery(triangles, arraySize, box, transform);
  scan([](const core::triangle3df&) { return true; });
  outTriangleCount = OutCount;
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::line3d<f32>& line, const core::matrix4* transform)
{
  beginLineQuery(triangles, arraySize, line, transform);
  scan([this](const core::triangle3df& triangle) { return crossedByQueryLine(triangle); });
  outTriangleCount = OutCount;
}

} // namespace zorvex::scene
