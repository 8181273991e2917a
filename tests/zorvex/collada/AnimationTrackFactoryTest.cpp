// The track every loaded animation gets: by target type, key format and the
// material-parameter rules; and no track for animations whose records or key
// data do not hold what their track would read.
#include <gtest/gtest.h>

#include "AnimationTestSupport.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace zorvex::collada::animation_track;
using namespace testsupport;
using colladatest::AnimationFixture;
using colladatest::Animation;

namespace {

// One row of the factory table: the record fields a track is picked by, and the track they must
// give. The defaults describe one float per key with no single element chosen. A row that stops
// after the type or the key format, such as type 0, leaves `expected` null and so asserts that the
// animation gets no track.
struct FactoryCase {
    const char* what;
    std::int32_t type;
    std::int32_t keyFormat = -1; // -1: no key description
    std::int32_t valueClass = 6, perKey = 1;
    // Bit i picks element i of the parameter, so mask 4 means element 2; 15 picks no single
    // element.
    std::uint32_t mask = 15;
    std::int32_t count = 1;
    const IAnimationTrackEx* expected = nullptr;
    bool defaultRecord = true;
};

// Gives a track type's shared instance as a base pointer, so one table can hold different track
// types and a row can be checked by address.
template <class Track>
const IAnimationTrackEx* instance() {
    return &Track::getInstance();
}

TEST_F(AnimationFixture, TrackFactoryTable) {
    // A row's place in this table is also the index of its animation in the file. Every animation
    // has the same id, so the checks at the end can match row and track by index only.
    const FactoryCase cases[] = {
        {"position, floats", 1, -1, 6, 1, 15, 1, instance<CPositionTrack<float>>()},
        {"position, float format", 1, 2, 6, 1, 15, 1, instance<CPositionTrack<float>>()},
        {"position, shorts", 1, 1, 6, 1, 15, 1, instance<CPositionTrack<short>>()},
        {"position, chars", 1, 0, 6, 1, 15, 1, instance<CPositionTrack<char>>()},
        {"position, format 3", 1, 3},
        {"position X", 2, 2, 6, 1, 15, 1, instance<CPositionComponentTrack<float, 0>>()},
        {"position Y, shorts", 3, 1, 6, 1, 15, 1, instance<CPositionComponentTrack<short, 1>>()},
        {"position Z", 4, -1, 6, 1, 15, 1, instance<CPositionComponentTrack<float, 2>>()},
        {"quaternion, chars", 5, 0, 6, 1, 15, 1, instance<CQuaternionTrack<char>>()},
        {"angle 6", 6, 2, 6, 1, 15, 1, instance<CAngleTrack<float>>()},
        {"angle 7, shorts", 7, 1, 6, 1, 15, 1, instance<CAngleTrack<short>>()},
        {"angle 9", 9, -1, 6, 1, 15, 1, instance<CAngleTrack<float>>()},
        {"angle, format 5", 8, 5},
        {"scale", 10, 2, 6, 1, 15, 1, instance<CScaleTrack<float>>()},
        {"scale Z, chars", 13, 0, 6, 1, 15, 1, instance<CScaleComponentTrack<char, 2>>()},
        {"morph weight, any format", 14, 3, 6, 1, 15, 1, &g_weightTrack},
        {"light colour, any format", 16, 7, 1, 3, 15, 1, instance<CLightColorTrack>()},
        {"visibility, any format", 20, 9, 6, 1, 15, 1, &g_visibilityTrack},
        {"float 28", 28, 3, 6, 1, 15, 1, &g_floatTrack},
        {"float 50", 50, -1, 6, 1, 15, 1, &g_floatTrack},
        {"float 88", 88, -1, 6, 1, 15, 1, &g_floatTrack},
        {"emitter 33", 33, 4, 6, 3, 15, 1, instance<CEmitterTrack>()},
        {"emitter 82", 82, -1, 6, 3, 15, 1, instance<CEmitterTrack>()},
        {"emitter X 52", 52, -1, 6, 1, 15, 1, instance<CEmitterComponentTrack<0>>()},
        {"emitter Y 61", 61, -1, 6, 1, 15, 1, instance<CEmitterComponentTrack<1>>()},
        {"emitter Z 85", 85, -1, 6, 1, 15, 1, instance<CEmitterComponentTrack<2>>()},
        {"texture transform 105", 105, 3, 6, 1, 15, 1, &g_textureTransformTrack},
        {"texture transform 109", 109, -1, 6, 1, 15, 1, &g_textureTransformTrack},
        {"type 0", 0}, {"type 15", 15}, {"type 17", 17}, {"type 89", 89}, {"type 103", 103}, {"type 110", 110},
        // material parameters: floats
        {"float[2]", 104, -1, 6, 2, 15, 2, instance<CMaterialTrack<float[2]>>()},
        {"float[3]", 104, -1, 6, 3, 15, 3, instance<CMaterialTrack<float[3]>>()},
        {"float[4]", 104, -1, 6, 4, 15, 4, instance<CMaterialTrack<float[4]>>()},
        {"five floats", 104, -1, 6, 5, 15, 4},
        {"float, mask 1", 104, -1, 6, 1, 1, 1, instance<CMaterialTrack<float>>()},
        {"float, no single element", 104, -1, 6, 1, 15, 1, instance<CMaterialTrack<float>>()},
        {"float, element 1 of 1", 104, -1, 6, 1, 2, 1},
        {"float[2] element 1", 104, -1, 6, 1, 2, 2, instance<CMaterialTrack<float[2], 1>>()},
        {"float[2] element 2", 104, -1, 6, 1, 4, 2},
        {"float[2] replicated", 104, -1, 6, 1, 15, 2, instance<CMaterialTrack<float[2], kEveryElement>>()},
        {"float[3] element 2", 104, -1, 6, 1, 4, 3, instance<CMaterialTrack<float[3], 2>>()},
        {"float[4] element 3", 104, -1, 6, 1, 8, 4, instance<CMaterialTrack<float[4], 3>>()},
        {"float, five elements", 104, -1, 6, 1, 1, 5},
        {"float, no default record", 104, -1, 6, 1, 1, 1, nullptr, false},
        // material parameters: bytes
        {"unsigned char[3]", 104, -1, 1, 3, 15, 3, instance<CMaterialTrack<unsigned char[3]>>()},
        {"unsigned char[4]", 104, -1, 1, 4, 15, 4, instance<CMaterialTrack<unsigned char[4]>>()},
        {"byte element 1", 104, -1, 1, 1, 2, 4, instance<CMaterialTrack<unsigned char[4], 1>>()},
        {"byte element 3 of three", 104, -1, 1, 1, 8, 3, instance<CMaterialTrack<unsigned char[4], 3>>()},
        {"byte mask 15", 104, -1, 1, 1, 15, 2, instance<CMaterialTrack<unsigned char[4], kEveryElement>>()},
        {"byte, one element", 104, -1, 1, 1, 1, 1},
        {"byte, mask 3", 104, -1, 1, 1, 3, 4},
        {"two bytes", 104, -1, 1, 2, 15, 4},
        {"value class 5", 104, -1, 5, 4, 15, 4},
    };
    std::vector<BdaeAnimation> animations;
    for (const FactoryCase& c : cases) {
        BdaeAnimation a = Animation(c.type);
        a.samplers[0].valueClass = c.valueClass;
        a.samplers[0].componentCount = c.perKey;
        a.componentMask = c.mask;
        a.componentCount = c.count;
        a.defaultRecord = c.defaultRecord;
        // Five floats cover the longest value among these tracks, that of a texture transform; the
        // shorter ones need only the front of it.
        a.defaultValue = colladatest::ValueBytes(std::vector<float>{0, 0, 1, 1, 1});
        // Rows with a format get a scale and an offset for up to four components. Without them a
        // quantised row would lose its track for that reason, and the null expected for formats 3
        // and 5 would prove nothing about the format.
        if (c.keyFormat >= 0) {
            a.keyValueFormat = c.keyFormat;
            a.keyScale = a.keyOffset = {1, 1, 1, 1};
        }
        animations.push_back(a);
    }
    // Key data every track can read: two keys, 16 floats of values.
    load(animations, {KeyVector(std::vector<std::int32_t>{0, 100}), KeyVector(std::vector<float>(16, 0.f))});
    // One file holds all the rows, so a wrong row is reported by its name and the loop goes on to
    // the next.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(track(static_cast<std::uint32_t>(i)), cases[i].expected) << cases[i].what;
        // Where a track is expected, the runtime object behind the record's own track field must
        // be the same instance that the resolved animation gives.
        if (cases[i].expected) {
            EXPECT_EQ(file->getRuntimeObject(file->getRoot()
                                                 .list(&SCollada::animations)[static_cast<std::uint32_t>(i)]
                                                 .field(&SAnimation::runtimeTrack)),
                      cases[i].expected)
                << cases[i].what;
        }
    }
}

// ---- key data checks -------------------------------------------------------------

struct KeyDataChecks : AnimationFixture {
    // A position animation over two keys with the key data given.
    const IAnimationTrackEx* trackFor(BdaeAnimation a, std::vector<std::uint8_t> keyData) {
        bdae.animations = {a};
        bdae.segments = std::vector<BdaeSegment>{{0, 1000, std::move(keyData)}};
        // Each call gets a file name of its own, so asking the manager for it cannot return the
        // file of an earlier call.
        static int serial = 0;
        file = manager->get(write("checks" + std::to_string(++serial) + ".bdae", bdae).c_str());
        // A file that fails to load also ends in a null track, which the callers would take for
        // the refusal they expect; this check tells the two apart. It is no ASSERT because those
        // need a function returning void.
        EXPECT_NE(file, nullptr);
        return file ? track() : nullptr;
    }
    // Entry 0 of the key data holds the times and entry 1 the values, all 1.0. The float count is
    // free, so it need not fit the number of keys.
    static std::vector<std::uint8_t> Keys(const std::vector<std::int32_t>& times, std::size_t floats) {
        return BdaeKeyData({KeyVector(times), KeyVector(std::vector<float>(floats, 1.f))});
    }
};

TEST_F(KeyDataChecks, AnimationsWhoseKeysDoNotHoldGetNoTrack) {
    // The first check is the control: two keys of three floats need exactly 6 values and get a
    // track. With 5 the last key would be read past its end.
    const BdaeAnimation position = Animation(1);
    EXPECT_NE(trackFor(position, Keys({0, 100}, 6)), nullptr) << "two keys of three floats";
    EXPECT_EQ(trackFor(position, Keys({0, 100}, 5)), nullptr) << "values short of keys x values per key";
    EXPECT_EQ(trackFor(position, Keys({}, 0)), nullptr) << "no key times";

    // The words patched below head the key data: the number of entries at byte 0, then for entry 0
    // its count at byte 4 and its position at byte 8. Each case starts from fresh data, so it has
    // just one wrong word.
    std::vector<std::uint8_t> keys = Keys({0, 100}, 6);
    PatchWord(keys, 8, 0x10000); // key times beyond the segment
    EXPECT_EQ(trackFor(position, keys), nullptr);
    keys = Keys({0, 100}, 6);
    PatchWord(keys, 4, 1000); // more key times than the segment holds
    EXPECT_EQ(trackFor(position, keys), nullptr);
    keys = Keys({0, 100}, 6);
    // With one entry left the times are still there, but the index of the values points past the
    // table.
    PatchWord(keys, 0, 1); // the value vector is no entry of the block
    EXPECT_EQ(trackFor(position, keys), nullptr);

    // Six shorts are enough for two keys of three components, so only the missing scale and offset
    // can cost this animation its track.
    BdaeAnimation quantised = Animation(1);
    quantised.keyValueFormat = 1;
    EXPECT_EQ(trackFor(quantised, BdaeKeyData({KeyVector(std::vector<std::int32_t>{0, 100}),
                                               KeyVector(std::vector<std::int16_t>(6, 1))})),
              nullptr)
        << "short keys without scale and offset";

    // The second channel shares the times in entry 0 and takes its values from entry 2, but the
    // data ends at entry 1. The first channel is complete, so this shows that one bad channel
    // costs the whole animation its track.
    BdaeAnimation many = Animation(105);
    many.moreChannels = {BdaeChannel{"t", 106, 0}};
    many.samplers.push_back(BdaeSampler{});
    many.samplers[1].keyArrayIndex = 0;
    many.samplers[1].valueArrayIndex = 2;
    EXPECT_EQ(trackFor(many, Keys({0, 100}, 2)), nullptr) << "the second channel's values are missing";
}

TEST_F(KeyDataChecks, SamplerAndChannelTablesMustCoverTheChannelCount) {
    bdae.animations = {Animation(1)};
    bdae.segments = std::vector<BdaeSegment>{{0, 1000, Keys({0, 100}, 6)}};
    // No channels at all, and 16777216 of them, far more than the tables of this small file hold.
    for (std::uint32_t channels : {0u, 0x01000000u}) {
        // The file is written anew in each pass and the count is changed in its bytes, so the
        // samplers and channels themselves stay as they were.
        BdaeWritten written = WriteBdae(bdae);
        PatchWord(written.bytes, written.at("animation:anim") + 0x0c, channels);
        file = manager->get(writeBytes("channels" + std::to_string(channels) + ".bdae", written.bytes).c_str());
        ASSERT_NE(file, nullptr);
        // Here the animation is not resolved at all. Checking `track()` would not show this, as it
        // gives null both for an unresolved animation and for a resolved one without a track.
        EXPECT_EQ(resolved(), nullptr) << channels;
    }
}

} // namespace
