// Animation key access: the key searches over millisecond and frame keys with
// their hints and the shared cache, key time queries, and the generic
// time-based track operations with their key hint.
#include <gtest/gtest.h>

#include <climits>

#include "AnimationTestSupport.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace testsupport;
using colladatest::AnimationFixture;
using colladatest::Animation;

namespace {

constexpr std::int32_t kFloatParameter = 28;

// The defaults show when a search wrote nothing: key stays -1 for an unknown time format, and
// factor stays -1 when the time is not between keys.
struct Search {
    int key = -1;
    float factor = -1.f;
    bool between = false;
};

struct KeySearch : AnimationFixture {
    // A float animation over the key times (values 10, 20, ... per key).
    void loadTimes(std::int32_t format, const BdaeKeyVector& times, std::int32_t interpolation = 1) {
        BdaeAnimation a = Animation(kFloatParameter, format);
        a.samplers[0].interpolation = interpolation;
        std::vector<float> values;
        for (int i = 0; i < times.count; ++i) values.push_back(10.f * static_cast<float>(i + 1));
        load({a}, {times, KeyVector(values)});
    }
    Search find(int timeMs, int hint) {
        Search s;
        s.between = accessor().findKeyFrame(0, timeMs, s.key, s.factor, hint);
        return s;
    }
    // Uses the overload without a hint, whose result is the reference for the hinted searches.
    Search findUnhinted(int timeMs) {
        Search s;
        s.between = accessor().findKeyFrame(0, timeMs, s.key, s.factor);
        return s;
    }
};

// Pairs times before, on and after the key with hints on both sides of the only valid index, 0.
TEST_F(KeySearch, OneKeyIsNeverBetweenKeys) {
    loadTimes(4, KeyVector(std::vector<std::int32_t>{100}));
    for (int time : {-50, 0, 100, 5000})
        for (int hint : {-3, 0, 4}) {
            const Search s = find(time, hint);
            EXPECT_EQ(s.key, 0);
            EXPECT_FALSE(s.between);
        }
}

// The factor is the time since the key divided by the gap to the next key: 499 gives (499 - 400) /
// 100 = 0.99. Time 200 has two accepted answers depending on the hint, key 1 exactly or key 0 at
// factor 1, and both interpolate to the same value, 20.
TEST_F(KeySearch, MillisecondKeys) {
    loadTimes(4, KeyVector(std::vector<std::int32_t>{100, 200, 300, 400, 500}));
    struct {
        int time, hint, key;
        bool between;
        float factor;
    } cases[] = {
        {50, 0, 0, true, 0.f},      // before the first key: key 0 at factor 0
        {150, 0, 0, true, 0.5f},
        {200, 1, 1, false, -1.f},   // exactly on a key
        {200, 0, 0, true, 1.f},     // probed from the key before: its predecessor at factor 1
        {499, 3, 3, true, 0.99f},
        {500, 0, 4, false, -1.f},   // the last key
        {9000, 2, 4, false, -1.f},  // after the last key, whatever the hint
        {9000, 4, 4, false, -1.f},
    };
    for (const auto& c : cases) {
        const Search s = find(c.time, c.hint);
        EXPECT_EQ(s.key, c.key) << c.time << " hint " << c.hint;
        EXPECT_EQ(s.between, c.between) << c.time << " hint " << c.hint;
        if (c.between) EXPECT_FLOAT_EQ(s.factor, c.factor) << c.time;
        else EXPECT_EQ(s.factor, -1.f) << "the factor is not written";
    }
}

TEST_F(KeySearch, EveryHintGivesTheBinarySearchResult) {
    loadTimes(4, KeyVector(std::vector<std::int32_t>{0, 10, 20, 30, 40, 50, 60, 70}));
    for (int time = -5; time <= 80; time += 3) {
        // On a key the answer may depend on the hint, as time 200 shows in MillisecondKeys, so the
        // multiples of 10 that the loop reaches (10, 40 and 70) are left out.
        if (time % 10 == 0) continue;
        const Search plain = findUnhinted(time);
        // Valid keys are 0 to 7, so the hints run well past both ends.
        for (int hint = -5; hint <= 7 + 10; ++hint) {
            const Search s = find(time, hint);
            EXPECT_EQ(s.key, plain.key) << time << " hint " << hint;
            EXPECT_EQ(s.between, plain.between) << time << " hint " << hint;
        }
    }
}

// Byte keys (format 1) and 16-bit keys (format 3) hold the same frame numbers and must give the
// same answers.
TEST_F(KeySearch, FrameKeysAtThirtyPerSecond) {
    for (std::int32_t format : {1, 3}) {
        SCOPED_TRACE(format);
        if (format == 1) loadTimes(1, KeyVector(std::vector<std::uint8_t>{0, 1, 2, 3, 4}));
        else loadTimes(3, KeyVector(std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
        Search s = find(0, 0);
        EXPECT_EQ(s.key, 0);
        EXPECT_FALSE(s.between);
        s = find(100, 3); // 3 x 33.333332f is exactly 100
        EXPECT_EQ(s.key, 3);
        EXPECT_FALSE(s.between);
        s = findUnhinted(100);
        EXPECT_EQ(s.key, 3);
        EXPECT_FALSE(s.between);
        s = find(110, 3);
        EXPECT_EQ(s.key, 3);
        ASSERT_TRUE(s.between);
        // The search puts key 3 at 100 ms and key 4 at 133 ms, hence (110 - 100) / (133 - 100).
        // The 99 that getKeyTime reports for key 3 would give 11 / 34 instead, so the two
        // roundings must not be mixed.
        EXPECT_FLOAT_EQ(s.factor, 10.f / 33.f);
        const SAnimationAccessor acc = accessor();
        EXPECT_EQ(acc.getKeyTime(0, 3), 99); // 99.999996 in double precision, truncated
        EXPECT_EQ(acc.getFirstKeyTime(0), 0);
        // Frame 4 lies at 133.33 ms, truncated to 133.
        EXPECT_EQ(acc.getLastKeyTime(0), 133);
        EXPECT_EQ(acc.getDuration(0), 133);
    }
}

// The gap between the first two keys is 33 - 33 = 0, so the factor cannot come from a division.
// The fixed result 1 selects the second key of the pair.
TEST_F(KeySearch, EqualKeyTimesGiveFactorOne) {
    loadTimes(1, KeyVector(std::vector<std::uint8_t>{1, 1, 2}));
    const Search s = find(33, 0); // just before frame 1 (33.33 ms), both first keys at 33 ms
    EXPECT_EQ(s.key, 0);
    ASSERT_TRUE(s.between);
    EXPECT_EQ(s.factor, 1.f);
}

// Interpolation 0 makes the sampler hold: 150 lies halfway between keys 1 and 2, yet the search
// reports key 1 alone.
TEST_F(KeySearch, HoldSamplerIsNeverBetweenKeys) {
    loadTimes(4, KeyVector(std::vector<std::int32_t>{0, 100, 200}), 0);
    const Search s = find(150, 0);
    EXPECT_EQ(s.key, 1);
    EXPECT_FALSE(s.between);
}

TEST_F(KeySearch, UnknownTimeFormatFindsNothing) {
    loadTimes(2, KeyVector(std::vector<std::int32_t>{0, 100, 200}));
    Search s = find(150, 1);
    EXPECT_EQ(s.key, -1);
    EXPECT_FALSE(s.between);
    cache.enabled = true; // a cached search answers alike and keeps the cache
    s = find(150, 1);
    EXPECT_EQ(s.key, -1);
    EXPECT_FALSE(s.between);
    // The failed search must not store its time, or a later search at 150 could take it for a
    // cached answer.
    EXPECT_EQ(cache.time, INT_MIN);
    EXPECT_EQ(accessor().getKeyTime(0, 1), 0);
    EXPECT_EQ(accessor().getLastKeyTime(0), 0);
}

TEST(KeySearchVectors, EmptyKeyTimesGiveKeyZeroAndReadNothing) {
    int key = 7;
    // The extra parentheses keep the macro from splitting its argument at the template's comma.
    // The null key pointer would expose any read, and the preset 7 proves that key 0 is really
    // written.
    EXPECT_FALSE((SAnimationAccessor::findKeyFrameNo<int, 1000>(SKeyVector{0, nullptr}, 50, key, 3)));
    EXPECT_EQ(key, 0);
    key = 7;
    EXPECT_FALSE((SAnimationAccessor::findKeyFrameNo<unsigned char, 30>(SKeyVector{0, nullptr}, 50, key, 0)));
    EXPECT_EQ(key, 0);
}

// The cache is matched by time alone, not by animation. A search on five keys therefore answers
// for a second animation with two keys, and the cached key has to be limited to that animation's
// range.
TEST_F(KeySearch, CacheHitSearchesNothingAndStaysInRange) {
    BdaeAnimation many = Animation(kFloatParameter), few = Animation(kFloatParameter);
    few.samplers[0].keyArrayIndex = 2;
    few.samplers[0].valueArrayIndex = 3;
    load({many, few}, {KeyVector(std::vector<std::int32_t>{0, 100, 200, 300, 400}),
                       KeyVector(std::vector<float>{1, 2, 3, 4, 5}),
                       KeyVector(std::vector<std::int32_t>{0, 1000}), KeyVector(std::vector<float>{1, 2})});
    cache.enabled = true;
    int key = -1;
    float factor = -1.f;
    EXPECT_TRUE(accessor(0).findKeyNo(0, 250, key, 0)); // stores the factor too
    EXPECT_EQ(key, 2);
    EXPECT_EQ(cache.time, 250);
    EXPECT_FLOAT_EQ(cache.factor, 0.5f);
    // The other animation, other key times, same time: the cached answer.
    key = -1;
    EXPECT_FALSE(accessor(1).findKeyFrame(0, 250, key, factor, 0));
    EXPECT_EQ(key, 1) << "key 2 of the cache kept within the two keys, so not between";
    // Key 0 has a successor in the second animation, so this hit does count as between keys and
    // hands out the stored factor. Its own keys would give 250 / 1000.
    cache.keyNo = 0;
    EXPECT_TRUE(accessor(1).findKeyFrame(0, 250, key, factor, 0));
    EXPECT_EQ(key, 0);
    EXPECT_FLOAT_EQ(factor, 0.5f) << "the first search's factor, not 0.25 of these keys";
}

// ---- the generic time-based operations --------------------------------------

struct GenericOperations : AnimationFixture {
    // Keys 100 ms apart with values rising by 10 make the interpolated value 10 + time / 10 within
    // the key range, so 250 gives 35.
    void SetUp() override {
        load({Animation(kFloatParameter)}, {KeyVector(std::vector<std::int32_t>{0, 100, 200, 300, 400}),
                                            KeyVector(std::vector<float>{10, 20, 30, 40, 50})});
        ASSERT_EQ(track(), &animation_track::g_floatTrack);
    }
    const IAnimationTrackEx& t() const { return *track(); }
};

// The hint is both input and output: each hinted call leaves the key it found there for the next
// one.
TEST_F(GenericOperations, KeyHintFollowsTheSearch) {
    const SAnimationAccessor acc = accessor();
    float out = 0.f;
    int hint = 0;
    acc.getValue(250, &out, hint, false);
    EXPECT_EQ(out, 30.f) << "interpolate false takes key 2";
    EXPECT_EQ(hint, 2);
    acc.getValue(250, &out, hint, true);
    EXPECT_FLOAT_EQ(out, 35.f);
    acc.getValue(9000, &out, hint, true);
    EXPECT_EQ(out, 50.f) << "after the last key: the last key";
    EXPECT_EQ(hint, 4);
    hint = 1;
    t().getValue(acc, 150, &out, true); // operation 24 takes no hint
    EXPECT_FLOAT_EQ(out, 25.f);
    float target = 0.f;
    t().applyValue(acc, 350, &target, nullptr, true); // operation 25
    EXPECT_FLOAT_EQ(target, 45.f) << "the interface body writes into a float target";
    EXPECT_EQ(hint, 1);
}

// A relative form returns the value at the time minus the value of the reference's key, which is
// not interpolated. The hint follows the time, not the reference: 150 leaves hint 1 although the
// reference used key 4.
TEST_F(GenericOperations, RelativeFormsUseTheKeyAtOrBeforeTheReference) {
    const SAnimationAccessor acc = accessor();
    float out = 0.f;
    int hint = 0;
    t().getValue(acc, 9000, 150, &out, hint, true); // reference after the last key: key 4
    EXPECT_FLOAT_EQ(out, 25.f - 50.f);
    EXPECT_EQ(hint, 1);
    // Reference 120 falls back to key 1 with value 20, not the interpolated 22.
    t().getValue(acc, 120, 300, &out, hint, true);
    EXPECT_FLOAT_EQ(out, 40.f - 20.f);
    float target = 0.f;
    acc.applyValue(100, 250, &target, hint, true); // operation 32 through the accessor
    EXPECT_FLOAT_EQ(target, 35.f - 20.f);
}

// The weighted forms still run the key search, so a passed hint moves to 2 and then 3, but they
// write no value. The starting -1 and -2 lie outside the track's values, so any write would show.
TEST_F(GenericOperations, WeightedFormsComputeNothing) {
    const SAnimationAccessor acc = accessor();
    float out = -1.f, target = -2.f;
    int hint = 0;
    t().getValue(acc, 250, &out, 0.5f, true);                        // 30
    t().applyValue(acc, 250, &target, nullptr, 0.5f, true);          // 33
    EXPECT_EQ(hint, 0);
    t().getValue(acc, 250, &out, hint, 0.5f, true);                  // 31
    EXPECT_EQ(hint, 2);
    t().applyValue(acc, 350, &target, nullptr, hint, 0.5f, true);    // 34
    EXPECT_EQ(hint, 3);
    EXPECT_EQ(out, -1.f);
    EXPECT_EQ(target, -2.f);
}

TEST_F(GenericOperations, FloatTargetReceivesTheValueThroughTheApplyForms) {
    const SAnimationAccessor acc = accessor();
    float target = 0.f;
    // Starts beyond the wanted key, so the search has to move the hint back from 3 to 0.
    int hint = 3;
    acc.applyValue(50, &target, hint, true); // operation 27, then 16
    EXPECT_FLOAT_EQ(target, 15.f);
    EXPECT_EQ(hint, 0);
    // Takes a key number instead of a time: key 3 holds 40, with no interpolation involved.
    t().applyKeyBasedValue(acc, 3, &target, nullptr); // 18
    EXPECT_EQ(target, 40.f);
}

} // namespace
