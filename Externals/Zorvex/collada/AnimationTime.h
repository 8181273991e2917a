#pragma once
// Conversions of animation times: values that come from files may lie far
// outside the int range once combined, so they saturate instead of
// overflowing.
#include <climits>
#include <cstdint>

namespace zorvex::collada::detail {

// The integer part (toward zero) of a float, held within the int range.
inline int truncToInt(float value) {
    if (!(value > static_cast<float>(INT_MIN))) return value != value ? 0 : INT_MIN;
    if (!(value < static_cast<float>(INT_MAX))) return INT_MAX;
    return static_cast<int>(value);
}

// A 64-bit sum or difference of times held within the int range.
inline int clampToInt(std::int64_t value) {
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

} // namespace zorvex::collada::detail
