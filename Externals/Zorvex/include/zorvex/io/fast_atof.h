#pragma once
// The engine's fast float conversion, shared by the XML reader's index-based
// float access and the attribute kinds' text parsing.
//
// Grammar: an optional '-', decimal digits, then only when a '.' follows, the
// fraction digits and an optional exponent 'e' (lower case) with an optional
// '-'. Nothing is skipped and nothing is reported: the conversion stops at
// the first character that does not fit. Stored files depend on the quirks:
//  - digits accumulate in unsigned 32-bit arithmetic and wrap;
//  - "2e3" reads 2 (an exponent is read only after a fraction part);
//  - "1.5e+3" reads 1.5 and stops at the '+';
//  - ".5" reads 0.5, "-" reads -0.0, " 1" and "+1" read 0.

#include <cmath>
#include <cstdint>
#include <limits>

namespace zorvex::io {

// 10^-n for n fraction digits; entry 0 is 0.
inline constexpr float fast_atof_table[16] = {
  0.f,     0.1f,     0.01f,     0.001f,     0.0001f,     0.00001f,     0.000001f,     0.0000001f,
  1e-8f,   1e-9f,    1e-10f,    1e-11f,     1e-12f,      1e-13f,       1e-14f,        1e-15f,
};

// Reads one number at `in`; stores it in `out` and returns the position after
// the characters it used. Fraction digits beyond the fifteenth are consumed
// without changing the value.
inline const char* fast_atof_move(const char* in, float& out)
{
  bool negative = false;
  if (*in == '-') {
    negative = true;
    ++in;
  }

  std::uint32_t whole = 0;
  while (*in >= '0' && *in <= '9') {
    whole = whole * 10u + static_cast<std::uint32_t>(*in - '0');
    ++in;
  }
  float value = static_cast<float>(whole);

  if (*in == '.') {
    ++in;
    std::uint32_t fraction = 0;
    int digits = 0;
    while (*in >= '0' && *in <= '9') {
      if (digits < 15) {
        fraction = fraction * 10u + static_cast<std::uint32_t>(*in - '0');
        ++digits;
      }
      ++in;
    }
    value += static_cast<float>(fraction) * fast_atof_table[digits];

    if (*in == 'e') {
      ++in;
      bool negativeExponent = false;
      if (*in == '-') {
        negativeExponent = true;
        ++in;
      }
      std::uint32_t exponent = 0;
      while (*in >= '0' && *in <= '9') {
        exponent = exponent * 10u + static_cast<std::uint32_t>(*in - '0');
        ++in;
      }
      const double power = negativeExponent ? -static_cast<double>(exponent) : static_cast<double>(exponent);
      value *= static_cast<float>(std::pow(10.0, power));
    }
  }

  out = negative ? -value : value;
  return in;
}

inline float fast_atof(const char* in)
{
  float value = 0.f;
  if (in)
    fast_atof_move(in, value);
  return value;
}

// Float to int truncated toward zero. Values outside the 32-bit range
// saturate and a NaN gives 0, where a plain cast would be undefined.
inline std::int32_t truncateToInt(double value)
{
  if (std::isnan(value))
    return 0;
  if (value >= 2147483647.0)
    return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0)
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

} // namespace zorvex::io
