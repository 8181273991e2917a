#pragma once
// The slab test shared by the scene's segment queries.
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/vector3d.h"

namespace zorvex::scene::detail {

// Whether the segment from s to e (parameter 0 to 1) passes through the box,
// axis by axis.
inline bool segmentCrossesBox(const core::vector3df& s, const core::vector3df& e, const core::aabbox3d<f32>& box)
{
  f32 lower = 0.f;
  f32 upper = 1.f;
  for (u32 axis = 0; axis < 3; ++axis) {
    const f32 from = s[axis];
    const f32 to = e[axis];
    const f32 lo = box.MinEdge[axis];
    const f32 hi = box.MaxEdge[axis];
    f32 entry;
    f32 exit;
    if (to > from) {
      if (hi < from || lo > to)
        return false;
      entry = lo > from ? (lo - from) / (to - from) : 0.f;
      exit = hi < to ? (hi - from) / (to - from) : 1.f;
    } else {
      if (hi < to || lo > from)
        return false;
      entry = hi < from ? (hi - from) / (to - from) : 0.f;
      exit = lo > to ? (lo - from) / (to - from) : 1.f;
    }
    if (entry > lower)
      lower = entry;
    if (exit < upper)
      upper = exit;
    if (lower > upper)
      return false;
  }
  return true;
}

} // namespace zorvex::scene::detail
