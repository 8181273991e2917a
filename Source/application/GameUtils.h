#pragma once
// Small helpers every game unit uses: the game's two random generators, the
// next power of two, the game clock, interpolation and clamping, and the
// language codes.
#include <cmath>
#include <cstdint>

#include "zorvex/video/SColor.h"

// ---- random generators ------------------------------------------------------

// The two process-wide seeds (first and second generator).
extern std::uint32_t g_randomSeed;
extern std::uint32_t g_randomSeed2;

// Sets both seeds.
void SeedRandom(std::uint32_t seed);

inline std::uint32_t StepRandomSeed(std::uint32_t& seed) {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 16;
}

// A value 0 to 65535 from the first seed.
inline int Random() { return static_cast<int>(StepRandomSeed(g_randomSeed)); }
inline int Random2() { return static_cast<int>(StepRandomSeed(g_randomSeed2)); }

namespace detail {
inline int RandomIntFrom(std::uint32_t& seed, int min, int max) {
    StepRandomSeed(seed);  // the first draw only decides a sign test
    const std::int64_t value = StepRandomSeed(seed);
    const std::int64_t span = static_cast<std::int64_t>(max) - min + 1;
    // A range of no values (max one below min) has nothing to draw from.
    if (span == 0) return min;
    return static_cast<int>(min + value % span);
}
inline float RandomFloatFrom(std::uint32_t& seed, float min, float max) {
    const float value = static_cast<float>(StepRandomSeed(seed));
    return min + (max - min) * (value * (1.0f / 65535.0f));
}
} // namespace detail

// An integer in min..max inclusive; advances the seed by two steps. A range
// turned round (max below min) gives min + value % (max - min + 1), taken as
// it stands; with max one below min the result is min.
inline int RandomInt(int min, int max) { return detail::RandomIntFrom(g_randomSeed, min, max); }
inline int RandomInt2(int min, int max) { return detail::RandomIntFrom(g_randomSeed2, min, max); }
// A float in min..max inclusive; one step.
inline float RandomFloat(float min, float max) { return detail::RandomFloatFrom(g_randomSeed, min, max); }
inline float RandomFloat2(float min, float max) { return detail::RandomFloatFrom(g_randomSeed2, min, max); }

// The smallest power of two that is at least n (0 gives 0).
inline std::uint32_t NextPowerOfTwo(std::uint32_t n) {
    n -= 1;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return n + 1;
}

// Milliseconds since the whole second of the first call, on the platform's
// monotonic clock (which tests replace).
int GetTimeMs();

// ---- interpolation and clamping ---------------------------------------------

inline float Lerp(const float& a, const float& b, float t) { return a + (b - a) * t; }
inline float LerpValue(float a, float b, float t) { return (b - a) * t + a; }
// The smaller of (the larger of value and low) and high.
inline float Clamp(const float& value, const float& low, const float& high) {
    const float lower = value < low ? low : value;
    return lower < high ? lower : high;
}
// The linear map of x from [x0, x1] onto [a, b], held at a below x0 and at b
// above x1; a when x0 = x1.
inline float InterpolateInRange(float a, float b, float x0, float x, float x1) {
    if (x0 == x1 || x < x0) return a;
    if (x > x1) return b;
    return a + (b - a) * (x - x0) / (x1 - x0);
}
// The same map without holding x to the range; a when x0 = x1.
inline float InterpolateLinear(float a, float b, float x0, float x, float x1) {
    if (x0 == x1) return a;
    return a + (b - a) * (x - x0) / (x1 - x0);
}
// The direction of the ground-plane vector (x, z) in degrees, 0..360: 0 along
// +x, 270 along +z, 180 along -x, 90 along -z; the null vector gives 0.
inline float GetAngleDegrees2D(float x, float z) {
    if (z == 0.0f) return x < 0.0f ? 180.0f : 0.0f;
    if (x == 0.0f) return z < 0.0f ? 90.0f : 270.0f;
    const double c = z / std::sqrt(static_cast<double>(x) * x + static_cast<double>(z) * z);
    const double s = 1.0 - c * c;
    const double t = std::atan(std::sqrt(s > 0.0 ? s : 0.0) / c) * 57.29577951308232;
    double angle;
    if (x > 0.0f) angle = z > 0.0f ? t + 270.0 : t + 90.0;
    else angle = z < 0.0f ? 90.0 - t : 270.0 - t;
    return static_cast<float>(angle);
}
// t = 1 gives first, t = 0 gives second; t is limited to 0..1.
zorvex::video::SColor LerpColor(zorvex::video::SColor first, zorvex::video::SColor second, float t);

struct ColoredPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    zorvex::video::SColor colour;
};

void SetColoredPoint(ColoredPoint& point, float x, float y, float z, zorvex::video::SColor colour);
// Position and colour move from first (t = 0) to second (t = 1).
void LerpColoredPoint(const ColoredPoint& first, const ColoredPoint& second, float t, ColoredPoint& result);

// Texture names are upper-cased by the car texture resolver while set.
extern std::uint8_t g_upperCaseTextureNames;
inline bool UseUpperCaseTextureNames() { return g_upperCaseTextureNames != 0; }

// ---- languages ----------------------------------------------------------------

// 1 "en", 2 "fr", 3 "de", 4 "es", 5 "it", 6 "ja", 7 "pt", 8 "zh", 9 "ko"; others "en".
const char* GetLanguageCode(int language);
