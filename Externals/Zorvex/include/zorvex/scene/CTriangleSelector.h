#pragma once
// The stock triangle selector: copies a mesh's triangle lists into a flat
// array once and answers queries by a linear scan. Derived selectors reuse
// the array, the transformation rules and the query state for their own
// spatial walks.
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/SAllocator.h"
#include "zorvex/scene/ITriangleSelector.h"

namespace zorvex::scene {

class IMesh;
class ISceneNode;

class CTriangleSelector : public ITriangleSelector
{
public:
  // Collects the triangle lists of every mesh buffer, corners reversed.
  // worldSpaceTriangles: transform them once by the node's absolute matrix
  // now; otherwise every query applies the node's current matrix.
  CTriangleSelector(const boost::intrusive_ptr<IMesh>& mesh, ISceneNode* node, bool worldSpaceTriangles);
  // No triangles.
  CTriangleSelector(ISceneNode* node, bool worldSpaceTriangles);
  ~CTriangleSelector() override;

  s32 getTriangleCount() const override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::matrix4* transform = nullptr) override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::aabbox3d<f32>& box, const core::matrix4* transform = nullptr) override;
  void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                    const core::line3d<f32>& line, const core::matrix4* transform = nullptr) override;

protected:
  using TriangleArray = std::vector<core::triangle3df, core::SAllocator<core::triangle3df>>;

  // The output matrix of a query: `transform` after the owner's matrix.
  void formTransform(core::matrix4& out, const core::matrix4* transform) const;
  // Resets the output state and QueryTransform, and brings `box` into the
  // triangles' space as QueryBox.
  void beginBoxQuery(core::triangle3df* triangles, s32 arraySize, const core::aabbox3d<f32>& box,
                     const core::matrix4* transform);
  // Likewise for a segment: QueryLine, its squared length, its direction and
  // its box.
  void beginLineQuery(core::triangle3df* triangles, s32 arraySize, const core::line3d<f32>& line,
                      const core::matrix4* transform);
  // True when the triangle's own box meets QueryBox.
  bool meetsQueryBox(const core::triangle3df& triangle) const
  {
    const core::vector3df& lo = QueryBox.MinEdge;
    const core::vector3df& hi = QueryBox.MaxEdge;
    const core::vector3df& a = triangle.pointA;
    const core::vector3df& b = triangle.pointB;
    const core::vector3df& c = triangle.pointC;
    if (a.X < lo.X && b.X < lo.X && c.X < lo.X) return false;
    if (a.X > hi.X && b.X > hi.X && c.X > hi.X) return false;
    if (a.Y < lo.Y && b.Y < lo.Y && c.Y < lo.Y) return false;
    if (a.Y > hi.Y && b.Y > hi.Y && c.Y > hi.Y) return false;
    if (a.Z < lo.Z && b.Z < lo.Z && c.Z < lo.Z) return false;
    if (a.Z > hi.Z && b.Z > hi.Z && c.Z > hi.Z) return false;
    return true;
  }
  // True when QueryLine crosses the triangle strictly between its ends.
  bool crossedByQueryLine(const core::triangle3df& triangle) const;
  // The linear scan: emits, in stored order, the triangles that meet
  // QueryBox and pass the test, until the output is full.
  template <class Test>
  void scan(const Test& test);
  // Writes a transformed copy at OutCount; false once the output is full.
  bool emit(const core::triangle3df& triangle)
  {
    core::triangle3df& out = OutTriangles[OutCount];
    out = triangle;
    if (!QueryTransform.getDefinitelyIdentityMatrix()) {
      QueryTransform.transformVect(out.pointA);
      QueryTransform.transformVect(out.pointB);
      QueryTransform.transformVect(out.pointC);
    }
    return ++OutCount < OutCapacity;
  }

  ISceneNode* SceneNode;
  TriangleArray Triangles;
  bool WorldSpaceTriangles;

  core::line3d<f32> QueryLine{0.f, 0.f, 0.f, 1.f, 1.f, 1.f};
  f32 QueryLineLengthSQ = 3.f;
  core::vector3df QueryLineDirection{0.f, 0.f, 0.f};
  core::aabbox3d<f32> QueryBox{-1.f, -1.f, -1.f, 1.f, 1.f, 1.f};
  core::matrix4 QueryTransform;
  core::triangle3df* OutTriangles = nullptr;
  s32 OutCapacity = 0;
  s32 OutCount = 0;
};

} // namespace zorvex::scene
