#pragma once
// Small numeric helpers of the car dynamics.
#include <cmath>
#include <cstdint>

#include "zorvex/core/vector3d.h"

namespace carmath {

constexpr float kPi = 3.1415927f;

// +1 for v >= 0, else -1.
inline float Sign(float v) { return v >= 0.0f ? 1.0f : -1.0f; }

inline float Hold(float v, float low, float high) { return v < low ? low : v > high ? high : v; }

// The angle between two vectors (radians); 0 when one of them is zero.
inline float AngleBetween(const zorvex::core::vector3df& a, const zorvex::core::vector3df& b) {
    const float lengths = a.getLength() * b.getLength();
    if (lengths == 0.0f) return 0.0f;
    return std::acos(Hold(a.dotProduct(b) / lengths, -1.0f, 1.0f));
}

// The horizontal part of v as a unit vector (zero stays zero).
inline zorvex::core::vector3df FlatUnit(const zorvex::core::vector3df& v) {
    zorvex::core::vector3df flat(v.X, 0.0f, v.Z);
    const float length = flat.getLength();
    return length > 0.0f ? flat / length : flat;
}

// A little-endian 32-bit word.
inline std::uint32_t ReadWord(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

} // namespace carmath
