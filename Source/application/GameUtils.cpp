/*
 * Keeps the shared random seeds and the game clock, and blends colours and coloured points. Colour
 * blending works channel by channel and weighs its two ends the opposite way round from position
 * blending, so the point blend turns the factor over before handing it on.
 */
#include "application/GameUtils.h"

#include "platform/Platform.h"

std::uint32_t g_randomSeed = 0;
std::uint32_t g_randomSeed2 = 0;
std::uint8_t g_upperCaseTextureNames = 1;

void SeedRandom(std::uint32_t seed) {
    g_randomSeed = seed;
    g_randomSeed2 = seed;
}

int GetTimeMs() {
    // The platform's monotonic clock: a step of the wall clock must not move
    // the multiplayer clocks. Counted from the whole second of the first call.
    static const std::uint64_t start = platform::NowMs() / 1000 * 1000;
    return static_cast<int>(platform::NowMs() - start);
}

zorvex::video::SColor LerpColor(zorvex::video::SColor first, zorvex::video::SColor second, float t) {
    const float zero = 0.0f, one = 1.0f, top = 255.0f;
    const float clamped = Clamp(t, zero, one);
    // The weight is turned round so that t = 1 keeps first: channels 100 and 200 with t = 0.25
    // give s = 0.75 and 175. The fraction is cut off, not rounded.
    const float s = 1.0f - clamped;
    std::uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const float a = static_cast<float>((first.color >> shift) & 0xFF);
        const float b = static_cast<float>((second.color >> shift) & 0xFF);
        const float c = a + (b - a) * s;
        const std::uint32_t byte = static_cast<std::uint32_t>(Clamp(c, zero, top));
        result |= byte << shift;
    }
    return zorvex::video::SColor(result);
}

void SetColoredPoint(ColoredPoint& point, float x, float y, float z, zorvex::video::SColor colour) {
    point.x = x;
    point.y = y;
    point.z = z;
    point.colour = colour;
}

void LerpColoredPoint(const ColoredPoint& first, const ColoredPoint& second, float t, ColoredPoint& result) {
    result.x = LerpValue(first.x, second.x, t);
    result.y = LerpValue(first.y, second.y, t);
    result.z = LerpValue(first.z, second.z, t);
    // LerpColor gives first at 1, so 1 - t makes the colour run the same way as the position.
    result.colour = LerpColor(first.colour, second.colour, 1.0f - t);
}

const char* GetLanguageCode(int language) {
    static const char* const kCodes[] = {"en", "en", "fr", "de", "es", "it", "ja", "pt", "zh", "ko"};
    if (language < 0 || language > 9) return "en";
    return kCodes[language];
}
