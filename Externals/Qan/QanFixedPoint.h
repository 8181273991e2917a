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

// The largest magnitude of a running Q14 gain: two of them still differ by
// less than 2^31, and a gain this large already drives a single sample of 1
// past the 16-bit output range.
constexpr std::int32_t kMaxSampleGain = (1 << 30) - 1;

// A Q14 product (a × b) >> 14 saturated to the 32-bit range.
inline std::int32_t MulQ14(std::int64_t a, std::int64_t b)
{
    const std::int64_t product = (a * b) >> 14;
    if (product > 2147483647)
        return 2147483647;
    if (product < -2147483647 - 1)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(product);
}

// A Q14 gain limited to ±kMaxSampleGain.
inline std::int32_t SampleGain(std::int32_t gain)
{
    return gain > kMaxSampleGain ? kMaxSampleGain : gain < -kMaxSampleGain ? -kMaxSampleGain : gain;
}

// acc + ((sample × gain) >> 14), in 64 bits and saturated to the 32-bit
// range: a gain far above 1.0 cannot wrap the accumulator round.
inline void MixInto(std::int32_t& acc, std::int32_t sample, std::int32_t gain)
{
    const std::int64_t sum = acc + ((std::int64_t{sample} * gain) >> 14);
    acc = sum > 2147483647 ? 2147483647 : sum < -2147483647 - 1 ? -2147483647 - 1 : static_cast<std::int32_t>(sum);
}

} // namespace qanfixed
