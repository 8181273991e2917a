#pragma once
// Vector and matrix steps the collada scene nodes share.
#include <cmath>

#include "zorvex/core/vector3d.h"

namespace zorvex::collada::detail {

// v scaled to length 1; a zero vector stays zero.
inline core::vector3df normalized(core::vector3df v) {
    const f32 lengthSquared = v.dotProduct(v);
    if (lengthSquared != 0.f) v *= 1.f / std::sqrt(lengthSquared);
    return v;
}

// The rotation by `angle` about the unit `axis`, from the quaternion of the
// half angle, written into the 3 x 3 elements of a matrix (elements
// 4 * column + row; the others untouched).
inline void writeAxisRotation(f32* m, const core::vector3df& axis, f32 angle) {
    const f32 s = std::sin(angle * 0.5f), w = std::cos(angle * 0.5f);
    const f32 x = axis.X * s, y = axis.Y * s, z = axis.Z * s;
    m[0] = 1 - 2 * y * y - 2 * z * z;
    m[1] = 2 * x * y + 2 * z * w;
    m[2] = 2 * x * z - 2 * y * w;
    m[4] = 2 * x * y - 2 * z * w;
    m[5] = 1 - 2 * x * x - 2 * z * z;
    m[6] = 2 * y * z + 2 * x * w;
    m[8] = 2 * x * z + 2 * y * w;
    m[9] = 2 * y * z - 2 * x * w;
    m[10] = 1 - 2 * x * x - 2 * y * y;
}

} // namespace zorvex::collada::detail
