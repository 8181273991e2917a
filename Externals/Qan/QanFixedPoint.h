#pragma once
// Float to Q14 (16384 = 1.0) conversions that never reach an undefined
// integer conversion.
#include <cmath>
#include <cstdint>

namespace qanfixed {

// ⌊x × 16384⌋ truncated toward zero, saturated to the 32-bit range; NaN
// gives 0.
inline std::int32_t ToQ14(double x)
{
    if (std::isnan(x))
        return 0;
    const double scaled = x * 16384.0;
    if (scaled >= 2147483647.0)
        return 2147483647;
    if (scaled <= -2147483648.0)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(scaled);
}

// A gain factor limited to 0..1 first (NaN gives 0).
inline std::int32_t UnitToQ14(double x)
{
    if (!(x > 0.0))
        return 0;
    if (x >= 1.0)
        return 16384;
    return static_cast<std::int32_t>(x * 16384.0);
}

} // namespace qanfixed
