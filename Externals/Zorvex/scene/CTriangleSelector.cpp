// The stock triangle selector: triangle collection and linear-scan queries.
#include "zorvex/scene/CTriangleSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zorvex/scene/IMesh.h"
#include "zorvex/scene/ISceneNode.h"
#include "MeshBufferReader.h"

namespace zorvex::scene {

namespace {

using TriangleVector = std::vector<core::triangle3df, core::SAllocator<core::triangle3df>>;

// Appends the buffer's triangles, corners reversed; triangles naming a vertex
// past the stream's count are left out.
void collectBuffer(const detail::CMeshBufferReader& reader, TriangleVector& triangles)
{
  // A reader that is not ready adds nothing, so one unusable buffer does not stop the others from
  // being collected.
  if (!reader.isReady())
    return;
  const u32 wholeTriangles = reader.getTriangleCount();
  for (u32 t = 0; t < wholeTriangles; ++t) {
    // Filled by getTriangle, and read only when it returns true.
    u32 corner[3];
    if (reader.getTriangle(t, corner))
      triangles.emplace_back(reader.getPosition(corner[2]), reader.getPosition(corner[1]),
                             reader.getPosition(corner[0]));
  }
}

} // namespace

// A null mesh leaves the list empty, but the node and the space flag are already set. With
// worldSpaceTriangles the node's matrix is applied once, here; otherwise the triangles stay in the
// node's space and the queries apply it.
CTriangleSelector::CTriangleSelector(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* node,
                                     bool worldSpaceTriangles)
    : SceneNode(node), WorldSpaceTriangles(worldSpaceTriangles)
{
  if (!mesh)
    return;
  const u32 bufferCount = mesh->getMeshBufferCount();

  // Reserve once, for the triangles the usable buffers can give.
  std::size_t expected = 0;
  // The sum is an upper bound, since collectBuffer may leave out triangles that name missing
  // vertices.
  for (u32 i = 0; i < bufferCount; ++i) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
    if (buffer)
      expected += detail::CMeshBufferReader(*buffer).getTriangleCount();
  }
  Triangles.reserve(expected);

  for (u32 i = 0; i < bufferCount; ++i) {
    const boost::intrusive_ptr<CMeshBuffer> buffer = mesh->getMeshBuffer(i);
    if (buffer)
      collectBuffer(detail::CMeshBufferReader(*buffer), Triangles);
  }

  // The matrix is baked in as it stands now, so later movement of the node does not reach these
  // triangles. formTransform and the query methods skip the node's matrix for the same flag;
  // applying it there too would move the triangles twice.
  if (SceneNode && WorldSpaceTriangles) {
    const core::matrix4& absolute = SceneNode->getAbsoluteTransformation();
    for (core::triangle3df& triangle : Triangles) {
      absolute.transformVect(triangle.pointA);
      absolute.transformVect(triangle.pointB);
      absolute.transformVect(triangle.pointC);
    }
  }
}

// Leaves the triangle list empty, so queries return zero results until something fills it.
CTriangleSelector::CTriangleSelector(ISceneNode* node, bool worldSpaceTriangles)
    : SceneNode(node), WorldSpaceTriangles(worldSpaceTriangles)
{
}

CTriangleSelector::~CTriangleSelector() = default;

s32 CTriangleSelector::getTriangleCount() const
{
  return s32(Triangles.size());
}

// Builds the matrix that takes stored triangles to the caller's space. A null transform counts as
// identity, and triangles already in world space get the caller's matrix alone.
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
      // The matrix now holds a real transformation, and getTriangles skips transforming when this
      // flag is set.
      out.setDefinitelyIdentityMatrix(false);
    }
  }
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::matrix4* transform)
{
  // Set before the early return, so the caller reads zero when the array has no room.
  outTriangleCount = 0;
  if (arraySize <= 0)
    return;
  core::matrix4 matrix;
  formTransform(matrix, transform);
  // Surplus triangles are cut off without notice: with 10 stored and room for 4, the first 4 are
  // copied and the count is 4.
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

// Stores the query in members that scan and its helpers read, so one selector can serve one query
// at a time; starting another before the first has finished would overwrite its output array and
// count.
void CTriangleSelector::beginBoxQuery(core::triangle3df* triangles, s32 arraySize, const core::aabbox3d<f32>& box,
                                      const core::matrix4* transform)
{
  OutTriangles = triangles;
  OutCapacity = arraySize;
  OutCount = 0;
  formTransform(QueryTransform, transform);
  QueryBox = box;
  // The box is brought into the triangles' space, which costs one inverse instead of transforming
  // the stored triangles for the test.
  if (SceneNode && !WorldSpaceTriangles) {
    const core::matrix4& absolute = SceneNode->getAbsoluteTransformation();
    if (!absolute.getDefinitelyIdentityMatrix()) {
      const core::matrix4 inverse = inverseOrSelf(absolute);
      inverse.transformVect(QueryBox.MinEdge);
      inverse.transformVect(QueryBox.MaxEdge);
      // The inverse can swap the order of the edges: a half turn about Y takes x from 1..3 to
      // -1..-3, leaving the minimum above the maximum.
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
  // Measured after the line has moved into the triangles' space, because crossedByQueryLine
  // compares it with distances taken there. A scaled node would otherwise give mismatched lengths.
  QueryLineLengthSQ = QueryLine.start.getDistanceFromSQ(QueryLine.end);
  QueryLineDirection = QueryLine.end - QueryLine.start;
  QueryLineDirection.normalize();
  // The box around the segment lets scan turn down distant triangles before the costlier plane
  // test.
  QueryBox.reset(QueryLine.start);
  QueryBox.addInternalPoint(QueryLine.end);
}

// Finds where the line meets the triangle's plane, then checks that the point lies in the triangle
// and between the line's ends. For a triangle in the plane z = 0 and a line along z from -1 to 3,
// along is 1 or -1 and the crossing is 1 from the start and 3 from the end; 1 and 9 are both below
// 16, so it can hit.
bool CTriangleSelector::crossedByQueryLine(const core::triangle3df& triangle) const
{
  core::vector3df normal = (triangle.pointB - triangle.pointA).crossProduct(triangle.pointC - triangle.pointA);
  normal.normalize();
  const f32 along = normal.dotProduct(QueryLineDirection);
  // A line almost parallel to the plane has no usable crossing, and the division below would blow
  // up. Using the absolute value accepts both facings.
  if (std::fabs(along) <= 1e-6f)
    return false;
  const core::vector3df& start = QueryLine.start;
  const f32 t = (normal.dotProduct(triangle.pointA) - normal.dotProduct(start)) / along;
  const core::vector3df crossing = start + QueryLineDirection * t;
  if (!triangle.isPointInside(crossing))
    return false;
  // A point on the line is between the ends when it is nearer to both than they are to each other.
  // The comparison is strict, so a crossing exactly at an end is refused, and a line of zero
  // length hits nothing.
  return crossing.getDistanceFromSQ(start) < QueryLineLengthSQ &&
         crossing.getDistanceFromSQ(QueryLine.end) < QueryLineLengthSQ;
}

template <class Test>
void CTriangleSelector::scan(const Test& test)
{
  // Checked first so that emit is not reached without room; OutCount is still 0 from the begin
  // call.
  if (OutCapacity <= 0)
    return;
  // The tests run from left to right, the box before the query's own test, and a false result from
  // emit ends the scan. Results come in stored order, not by distance.
  for (const core::triangle3df& triangle : Triangles)
    if (meetsQueryBox(triangle) && test(triangle) && !emit(triangle))
      break;
}

void CTriangleSelector::getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                                     const core::aabbox3d<f32>& box, const core::matrix4* transform)
{
  beginBoxQuery(triangles, arraySize, box, transform);
  // The box check inside scan is the whole test for this query, so the extra one accepts
  // everything.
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
