// Random generators, power of two, the game clock, interpolation, clamping
// and language codes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>


#include "application/GameUtils.h"
#include "platform/Platform.h"

using zorvex::video::SColor;

// Checks the helper functions against fixed numbers, mostly as tables of input and expected
// result. The two random generators keep their seeds in globals, so every random test sets the
// seed it draws from first and does not depend on the tests before it. One step multiplies the
// seed by 1664525, adds 1013904223 modulo 2^32, and gives the upper 16 bits as the value: from
// seed 0 that is 1013904223 >> 16, or 15470. The clock test swaps the platform clock for its own
// and has to put the real one back.
TEST(RandomTest, FirstGeneratorFollowsTheLinearCongruentialSequence) {
    g_randomSeed = 0;
    EXPECT_EQ(Random(), 15470);
    EXPECT_EQ(g_randomSeed, 1013904223u);
    const int expected[] = {18256, 53708, 43769, 25170, 40750};
    for (int value : expected) EXPECT_EQ(Random(), value);
}

TEST(RandomTest, GeneratorsUseTheirOwnSeeds) {
    // Sets both seeds, which is why each generator's first value below is the same 1337.
    SeedRandom(12345);
    EXPECT_EQ(g_randomSeed2, 12345u);
    EXPECT_EQ(Random2(), 1337);
    EXPECT_EQ(Random2(), 1084);
    EXPECT_EQ(g_randomSeed, 12345u) << "the second generator must not step the first seed";
    EXPECT_EQ(Random(), 1337);
}

TEST(RandomTest, RandomIntDrawsTwiceAndKeepsTheSecond) {
    g_randomSeed = 0;
    // From seed 0 the draws are 15470, 18256, 53708, 43769, 25170, 40750. Every second one is
    // used: 18256 % 10 is 6, 43769 % 10 is 9 and 40750 % 10 is 0.
    EXPECT_EQ(RandomInt(0, 9), 6);
    EXPECT_EQ(RandomInt(0, 9), 9);
    EXPECT_EQ(RandomInt(0, 9), 0);

    g_randomSeed = 0;
    // A range of one value still takes both steps, so the place in the sequence does not depend on
    // the limits passed.
    EXPECT_EQ(RandomInt(5, 5), 5);
    std::uint32_t twoSteps = 0;
    StepRandomSeed(twoSteps);
    StepRandomSeed(twoSteps);
    EXPECT_EQ(g_randomSeed, twoSteps);
}

TEST(RandomTest, RandomIntWithAnInvertedRangeKeepsItsFormula) {
    // min + value % (max - min + 1): the remainder by -6 keeps the value's sign.
    const struct {
        std::uint32_t seed;
        int expected;
    } cases[] = {{0, 14}, {1, 12}, {77, 10}, {123456, 15}};
    for (const auto& c : cases) {
        g_randomSeed = c.seed;
        EXPECT_EQ(RandomInt(10, 3), c.expected) << c.seed;
        // An empty range (max one below min) gives the minimum.
        g_randomSeed2 = c.seed;
        // Here max - min + 1 is 0, and a remainder by zero is undefined, so this case cannot go
        // through the formula.
        EXPECT_EQ(RandomInt2(0, -1), 0) << c.seed;
    }
}

TEST(RandomTest, RandomIntCoversTheFullIntRange) {
    g_randomSeed = 3;
    for (int i = 0; i < 100; ++i) {
        // The distance between these limits is 2^32 - 1, more than a signed int can hold.
        const int value = RandomInt(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
        (void)value;  // no overflow under the sanitizer is the check
    }
}

TEST(RandomTest, RandomFloatTakesOneStepAndReachesTheTopOfTheRange) {
    g_randomSeed = 0;
    EXPECT_FLOAT_EQ(RandomFloat(0.0f, 1.0f), 15470.0f * (1.0f / 65535.0f));
    EXPECT_EQ(g_randomSeed, 1013904223u);
    // A seed whose next value is 65535 gives exactly the maximum.
    std::uint32_t seed = 0;
    // Steps of 65536 change only the upper half of the seed. As the multiplier is odd, these 65536
    // seeds produce each 16-bit value exactly once, so the search must succeed. The counter has 64
    // bits because a 32-bit one would wrap before reaching 2^32.
    for (std::uint64_t s = 0; s < (1ull << 32); s += 65536) {
        std::uint32_t probe = static_cast<std::uint32_t>(s);
        if ((probe * 1664525u + 1013904223u) >> 16 == 65535u) {
            seed = probe;
            break;
        }
    }
    g_randomSeed = seed;
    EXPECT_EQ(RandomFloat(0.0f, 1.0f), 1.0f);
    g_randomSeed2 = seed;
    EXPECT_EQ(RandomFloat2(2.0f, 4.0f), 4.0f);
}

TEST(NextPowerOfTwoTest, Table) {
    // Powers of two map to themselves and 0 stays 0. Above 0x80000000 the next power would be
    // 2^32, which does not fit, and the result is 0.
    const std::uint32_t cases[][2] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {17, 32}, {32, 32}, {33, 64},
                                      {1000, 1024}, {0x80000000u, 0x80000000u}, {0x80000001u, 0}};
    for (const auto& c : cases) EXPECT_EQ(NextPowerOfTwo(c[0]), c[1]) << c[0];
}

TEST(GetTimeMsTest, FollowsThePlatformsMonotonicClockFromAWholeSecond) {
    // The start is a whole second of the platform clock, so the millisecond
    // part follows the clock's; only the platform clock moves it.
    const std::uint64_t base = platform::NowMs() + 10000;
    // The division drops the milliseconds: a base of 15678 becomes 15000, then 15123. The fake
    // time stays at least nine seconds ahead of the real clock read above.
    std::uint64_t fake = base / 1000 * 1000 + 123;
    // The lambda holds a reference to the local variable, so adding to it moves the clock, and the
    // clock must be reset before the test returns.
    platform::SetClock([&fake] { return fake; }, {});
    const int first = GetTimeMs();
    EXPECT_GE(first, 0);
    EXPECT_EQ(first % 1000, 123);
    fake += 40'000;
    EXPECT_EQ(GetTimeMs(), first + 40'000);
    platform::SetClock({}, {});
    EXPECT_LE(GetTimeMs(), first) << "back on the real clock, which the fake ran ahead of";
}

TEST(ClampTest, Table) {
    struct Case {
        float value, low, high, expected;
    };
    // With limits the wrong way round the high one wins: -3 is raised to 2, then cut to 1.
    const Case cases[] = {{5, 0, 1, 1}, {-1, 0, 1, 0}, {0.5f, 0, 1, 0.5f}, {0.5f, 1, 0, 0},
                          {0, 0, 1, 0}, {1, 0, 1, 1}, {-3, 2, 1, 1}};
    for (const Case& c : cases) EXPECT_EQ(Clamp(c.value, c.low, c.high), c.expected) << c.value;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float low = 0, high = 7;
    // Every ordered comparison with NaN is false, so the order of the comparisons decides the
    // result, and that has to be the high limit.
    EXPECT_EQ(Clamp(nan, low, high), 7.0f);
}

TEST(LerpTest, NumbersAreNotLimited) {
    const float a = 2, b = 6;
    // A factor outside 0 to 1 carries on along the line: 2 + 4 * 2 is 10, and 2 + 4 * -1 is -2.
    EXPECT_EQ(Lerp(a, b, 0.5f), 4.0f);
    EXPECT_EQ(Lerp(a, b, 2.0f), 10.0f);
    EXPECT_EQ(LerpValue(2, 6, -1.0f), -2.0f);
}

TEST(LerpColorTest, Table) {
    const SColor black(255, 0, 0, 0), white(255, 255, 255, 255);
    const SColor red(255, 255, 0, 0), blue(0, 0, 0, 255);
    struct Case {
        SColor first, second;
        float t;
        SColor expected;
    };
    // The factor is the weight of the first colour, so 1 gives the first and 0 the second, and it
    // is limited to that range. Fractions are cut off: a byte going from 255 to 0 at 0.25 is 63.75
    // and becomes 63.
    const Case cases[] = {
        {black, white, 0.5f, SColor(255, 127, 127, 127)},
        {black, white, 1.0f, black},
        {black, white, 0.0f, white},
        {black, white, 2.0f, black},
        {black, white, -1.0f, white},
        {red, blue, 0.25f, SColor(63, 63, 0, 191)},
        // Each byte is first + (second - first) * (1 - t) in single precision:
        // 1 + 10 * 0.4 is 5, where 1 * 0.6 + 11 * 0.4 rounds to 4.9999995.
        {SColor(1, 1, 1, 1), SColor(11, 11, 11, 11), 0.6f, SColor(5, 5, 5, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LerpColor(c.first, c.second, c.t).color, c.expected.color) << c.t;
}

TEST(LerpColoredPointTest, MovesFromTheFirstPointToTheSecond) {
    ColoredPoint a, b, out;
    SetColoredPoint(a, 0, 10, 20, SColor(255, 255, 0, 0));
    SetColoredPoint(b, 10, 20, 40, SColor(255, 0, 0, 255));
    // The factor runs the other way from LerpColor's: 0 gives the first point and 1 the second,
    // for the colour too.
    LerpColoredPoint(a, b, 0.0f, out);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.z, 20.0f);
    EXPECT_EQ(out.colour.color, a.colour.color);
    LerpColoredPoint(a, b, 1.0f, out);
    EXPECT_EQ(out.y, 20.0f);
    EXPECT_EQ(out.colour.color, b.colour.color);
    LerpColoredPoint(a, b, 0.5f, out);
    EXPECT_EQ(out.x, 5.0f);
    EXPECT_EQ(out.colour.getRed(), 127u);
}

TEST(LanguageCodeTest, Table) {
    // The index is the language number. Both 0 and 1 are English, and numbers outside the list,
    // such as 10 and -2, fall back to it.
    const char* expected[] = {"en", "en", "fr", "de", "es", "it", "ja", "pt", "zh", "ko", "en"};
    for (int language = 0; language <= 10; ++language)
        EXPECT_STREQ(GetLanguageCode(language), expected[language]) << language;
    EXPECT_STREQ(GetLanguageCode(-2), "en");
}

TEST(UpperCaseTextureNamesTest, OnAtStartUp) { EXPECT_TRUE(UseUpperCaseTextureNames()); }
