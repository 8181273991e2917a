#pragma once
// Hands out the triangles of a scene node's geometry for collision and
// picking queries: all of them, those near a box, those a segment crosses.
#include "zorvex/core/CMatrix4.h"
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/line3d.h"
#include "zorvex/core/triangle3d.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene {

class ITriangleSelector : public IReferenceCounted
{
public:
  ~ITriangleSelector() override = default;

  // The number of stored triangles: the most any query can hand out.
  virtual s32 getTriangleCount() const = 0;

  // Each query writes at most arraySize triangles into `triangles`, sets
  // outTriangleCount to the number written and applies `transform` (may be
  // null) after the owner node's transformation. Box and segment are in
  // world coordinates.
  virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                            const core::matrix4* transform = nullptr) = 0;
  // The triangles whose own box meets the box.
  virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                            const core::aabbox3d<f32>& box, const core::matrix4* transform = nullptr) = 0;
  // The triangles the segment crosses strictly between its end points.
  virtual void getTriangles(core::triangle3df* triangles, s32 arraySize, s32& outTriangleCount,
                            const core::line3d<f32>& line, const core::matrix4* transform = nullptr) = 0;
};

} // namespace zorvex::scene
