#pragma once
// Small numeric helpers shared by the value types.
#include <cmath>
#include <type_traits>

#include "zorvex/core/zorvexTypes.h"

namespace zorvex {
namespace core {

const f32 ROUNDING_ERROR_f32 = 0.000001f;
const f64 ROUNDING_ERROR_f64 = 0.00000001;
const f32 PI = 3.14159265359f;
const f64 PI64 = 3.1415926535897932384626433832795028841971693993751;
const f32 DEGTORAD = PI / 180.0f;
const f32 RADTODEG = 180.0f / PI;
const f64 DEGTORAD64 = PI64 / 180.0;
const f64 RADTODEG64 = 180.0 / PI64;
// Largest finite single-precision value; an empty box starts from it.
const f32 FLOAT_MAX = 3.4028235e38f;

inline f32 squareroot(f32 x) { return std::sqrt(x); }
inline f64 squareroot(f64 x) { return std::sqrt(x); }
inline s32 squareroot(s32 x) { return static_cast<s32>(std::sqrt(static_cast<f64>(x))); }

// Square root, or 0 for a negative argument.
inline f32 squareRootClamped(f32 x) { return x < 0.f ? 0.f : std::sqrt(x); }
inline f64 squareRootClamped(f64 x) { return x < 0.0 ? 0.0 : std::sqrt(x); }

inline f32 reciprocal_squareroot(f32 x) { return 1.f / std::sqrt(x); }
inline f64 reciprocal_squareroot(f64 x) { return 1.0 / std::sqrt(x); }
inline s32 reciprocal_squareroot(s32 x) { return static_cast<s32>(1.0 / std::sqrt(static_cast<f64>(x))); }

inline f32 reciprocal(f32 x) { return 1.f / x; }
inline f64 reciprocal(f64 x) { return 1.0 / x; }

inline f32 absf(f32 x) { return std::fabs(x); }
inline f64 absf(f64 x) { return std::fabs(x); }

template <class T>
inline T abs_(const T& a) { return a < T(0) ? -a : a; }

template <class T>
inline const T& min_(const T& a, const T& b) { return a < b ? a : b; }

template <class T>
inline const T& max_(const T& a, const T& b) { return a < b ? b : a; }

template <class T>
inline T clamp(const T& value, const T& low, const T& high) { return min_(max_(value, low), high); }

// True when |x| is at most the tolerance (so -0.0 is near zero with tolerance 0).
inline bool isNearZero(f32 x, f32 tolerance = ROUNDING_ERROR_f32) { return std::fabs(x) <= tolerance; }
inline bool isNearZero(f64 x, f64 tolerance = ROUNDING_ERROR_f64) { return std::fabs(x) <= tolerance; }

// True when b lies in [a - tolerance, a + tolerance], both ends included.
inline bool isInRange(f32 a, f32 b, f32 tolerance = ROUNDING_ERROR_f32)
{
	return b >= a - tolerance && b <= a + tolerance;
}
inline bool isInRange(f64 a, f64 b, f64 tolerance = ROUNDING_ERROR_f64)
{
	return b >= a - tolerance && b <= a + tolerance;
}

// Exact comparison for integers, tolerant comparison for floats.
template <class T>
inline bool equals(T a, T b)
{
	if constexpr (std::is_floating_point_v<T>)
		return isInRange(a, b);
	else
		return a == b;
}

} // namespace core
} // namespace zorvex
