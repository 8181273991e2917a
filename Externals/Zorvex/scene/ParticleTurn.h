#pragma once
// Plane turns shared by the emitters and affectors of the emitter-and-
// affector particle system.

#include <cmath>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene::particle_detail {

// Turns (a, b) about (ca, cb) by degrees (converted in double precision):
// a' = c(a-ca) - s(b-cb) + ca, b' = s(a-ca) + c(b-cb) + cb.
inline void turnPlane(f32& a, f32& b, f32 ca, f32 cb, f64 degrees)
{
  const f64 radians = degrees * (3.14159265358979323846 / 180.0);
  const f64 c = std::cos(radians);
  const f64 s = std::sin(radians);
  const f64 da = a - ca;
  const f64 db = b - cb;
  a = static_cast<f32>(c * da - s * db + ca);
  b = static_cast<f32>(s * da + c * db + cb);
}

} // namespace zorvex::scene::particle_detail
