// The track families and the simple tracks: key decoding, interpolation,
// relative values, combination rules and what each writes into its target
// (scene nodes, lights, emitter parameters, material parameters).
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "../material/MaterialTestUtil.h"
#include "AnimationTestSupport.h"

using namespace zorvex;
using namespace zorvex::collada;
using namespace zorvex::collada::animation_track;
using namespace testsupport;
using colladatest::AnimationFixture;
using colladatest::Animation;
using colladatest::ValueBytes;
using colladatest::TestNode;

namespace {

using V3 = std::array<float, 3>;
using Q4 = std::array<float, 4>;

// Arrays can be compared as a whole and against braced values in one EXPECT_EQ.
V3 v3(const core::vector3df& v) { return {v.X, v.Y, v.Z}; }

// Compares component by component, so the sign counts: q and -q are the same rotation but do not
// pass for each other here.
void expectNear(const Q4& got, const Q4& want, float tolerance = 1e-6f) {
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << "component " << i;
}

const std::vector<std::int32_t> kTwoKeys{0, 100};

struct Tracks : AnimationFixture {
    // The `false` makes the pointer take over the reference the new node starts with instead of
    // adding a second one, which would never be dropped.
    boost::intrusive_ptr<TestNode> node{new TestNode(), false};

    // One animation with the key values (two keys unless given more times).
    SAnimationAccessor one(BdaeAnimation a, const BdaeKeyVector& values,
                           const std::vector<std::int32_t>& times = kTwoKeys) {
        // The times become entry 0 of the key data and the values entry 1. `track()` and
        // `accessor()` follow the file loaded last, so a test that calls this again must also take
        // the new accessor.
        load({a}, {KeyVector(times), values});
        EXPECT_NE(track(), nullptr);
        return accessor();
    }
};

// ---- simple tracks --------------------------------------------------------

TEST_F(Tracks, FloatAndWeight) {
    // Keys 2, 4 and 1 at 0, 100 and 200 ms. With two key indices and a fraction the value lies
    // between those keys: 2 + (4 - 2) x 0.25 = 2.5. An extra index in front names a reference key
    // whose value is subtracted: 2.5 - 1 = 1.5, and for key 1 alone 4 - 1 = 3.
    const SAnimationAccessor acc = one(Animation(28), KeyVector(std::vector<float>{2, 4, 1}), {0, 100, 200});
    const IAnimationTrackEx& f = g_floatTrack;
    float out = 0.f;
    f.getKeyBasedValue(acc, 0, 1, 0.25f, &out);
    EXPECT_FLOAT_EQ(out, 2.5f);
    f.getKeyBasedValue(acc, 2, 0, 1, 0.25f, &out);
    EXPECT_FLOAT_EQ(out, 1.5f);
    f.getKeyBasedValue(acc, 2, 1, &out);
    EXPECT_FLOAT_EQ(out, 3.f);
    // A single value is still weighted, 3 x 0.5 = 1.5, whereas positions and colours hand a single
    // value through unweighted.
    float values[] = {3.f}, weights[] = {0.5f};
    f.getBlendedValue(values, weights, 1, &out);
    EXPECT_FLOAT_EQ(out, 1.5f) << "no single-value rule";

    // The same calls as above now give 2.5 and 4: key 2's value of 1 is not subtracted.
    const IAnimationTrackEx& w = g_weightTrack;
    w.getKeyBasedValue(acc, 2, 0, 1, 0.25f, &out);
    EXPECT_FLOAT_EQ(out, 2.5f) << "the reference key has no effect";
    w.getKeyBasedValue(acc, 2, 1, &out);
    EXPECT_FLOAT_EQ(out, 4.f);
    float weight = 9.f, pair[] = {1.f, 3.f}, halves[] = {0.5f, 0.5f};
    w.applyBlendedValue(pair, halves, 2, &weight, nullptr);
    EXPECT_FLOAT_EQ(weight, 2.f);
    // A track of its own over the generic base, not a kind of float track;
    // its relative apply forms write the plain value into the float.
    EXPECT_EQ(dynamic_cast<const CFloatEx*>(&w), nullptr);
    EXPECT_EQ(w.getValueSize(), 4);
    // Index 0 is the reference and 2 the key, so the float becomes key 2's plain 1. The next call
    // lands halfway between 2 and 4, again without taking off the reference.
    w.applyKeyBasedValue(acc, 0, 2, &weight);
    EXPECT_FLOAT_EQ(weight, 1.f);
    w.applyKeyBasedValue(acc, 2, 0, 1, 0.5f, &weight);
    EXPECT_FLOAT_EQ(weight, 3.f);
    const float ready = 7.f;
    w.applyValue(&ready, &weight, nullptr);
    EXPECT_FLOAT_EQ(weight, 7.f);
}

TEST_F(Tracks, Visibility) {
    // 0.5 counts as hidden and 1.0 as visible. The value is a 32-bit integer although the keys are
    // floats, so buffers for this track must be integers.
    const SAnimationAccessor acc = one(Animation(20), KeyVector(std::vector<float>{0.5f, 1.f}));
    const IAnimationTrackEx& t = g_visibilityTrack;
    std::int32_t out = -1;
    t.getKeyBasedValue(acc, 0, 1, 0.99f, &out);
    EXPECT_EQ(out, 0) << "the first key decides between keys";
    t.getKeyBasedValue(acc, 1, &out);
    EXPECT_EQ(out, 1);
    int hint = 0;
    // 50 ms lies between the keys, so key 0 hides the node; 150 ms lies past the last key, which
    // then holds.
    acc.applyValue(50, node.get(), hint, true);
    EXPECT_FALSE(node->isVisible());
    acc.applyValue(150, node.get(), hint, true); // the last key, exactly 1.0
    EXPECT_TRUE(node->isVisible());
    t.retrieveValue(node.get(), &out);
    EXPECT_EQ(out, 1);

    // With no weight above zero the two ways of combining differ: the blend falls back to visible,
    // the sum to hidden.
    std::int32_t values[] = {1, 0};
    float zero[] = {0.f, 0.f};
    t.getBlendedValue(values, zero, 2, &out);
    EXPECT_EQ(out, 1) << "zero weights do not count";
    t.getAddedValue(values, zero, 2, &out);
    EXPECT_EQ(out, 0);
    // The visible value has weight 0 and drops out, so the hidden one decides even with a weight
    // of just 0.3.
    float weights[] = {0.f, 0.3f};
    t.applyBlendedValue(values, weights, 2, node.get(), nullptr);
    EXPECT_FALSE(node->isVisible());
    float full[] = {1.f};
    t.applyAddedValue(values, full, 1, node.get(), nullptr);
    EXPECT_TRUE(node->isVisible());
}

// ---- material parameters and texture transforms ------------------------------

enum : u16 { P_F, P_I, P_F2, P_F4, P_C, P_CF, P_M };
// The order must match the enum above: a parameter's id is its row here, so P_F4 is 3 because
// "p.f4" is the fourth row. A new parameter has to go into both at the same place.
const std::vector<materialtest::ParamRow> kRows = {
    {"p.f", video::ESPT_CONSTANT, video::ESPVT_FLOAT},   {"p.i", video::ESPT_CONSTANT, video::ESPVT_INT},
    {"p.f2", video::ESPT_CONSTANT, video::ESPVT_FLOAT2}, {"p.f4", video::ESPT_CONSTANT, video::ESPVT_FLOAT4},
    {"p.c", video::ESPT_COLOR, video::ESPVT_COLOR},      {"p.cf", video::ESPT_COLOR, video::ESPVT_COLORF},
    {"p.m", video::ESPT_CONSTANT, video::ESPVT_FLOAT4X4}};

// The members build on each other, driver, then renderer, then material, and C++ initialises them
// in the order they are declared. Moving one would use another before it exists.
struct MaterialTracks : Tracks {
    materialtest::DriverPtr materialDriver = materialtest::makeDriver();
    boost::intrusive_ptr<video::CMaterialRenderer> renderer =
        materialtest::makeRenderer(materialDriver.get(), kRows, {{"one", {{nullptr}}}});
    boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer, "anim.material");

    // An animation of type 104 with the four fields its track is chosen by. Value class 6 means
    // float keys and 1 byte keys in these tests; the mask and the count say which element of how
    // many is animated.
    static BdaeAnimation Parameter(std::int32_t valueClass, std::int32_t perKey, std::uint32_t mask = 15,
                                   std::int32_t count = 1) {
        BdaeAnimation a = Animation(104);
        a.samplers[0].valueClass = valueClass;
        a.samplers[0].componentCount = perKey;
        a.componentMask = mask;
        a.componentCount = count;
        return a;
    }
    core::vector4d<f32> float4() const {
        core::vector4d<f32> v;
        material->getParameter(P_F4, 0, v);
        return v;
    }
};

TEST_F(MaterialTracks, TextureTransformFromTwoChannels) {
    // Two channels with key times of their own: type 107 drives the angle, 90 to 180 over two
    // keys, and type 108 the first scale, 2 to 6 over three. The other three components are never
    // animated and come from the default value, 0.25, 0.5 and 3.
    BdaeAnimation a = Animation(107);
    a.moreChannels = {BdaeChannel{"target", 108, 0}};
    a.samplers.push_back(BdaeSampler{});
    a.samplers[1].keyArrayIndex = 2;
    a.samplers[1].valueArrayIndex = 3;
    a.defaultValue = ValueBytes(std::vector<float>{0.25f, 0.5f, 0.f, 1.f, 3.f});
    load({a}, {KeyVector(kTwoKeys), KeyVector(std::vector<float>{90, 180}),
               KeyVector(std::vector<std::int32_t>{0, 50, 100}), KeyVector(std::vector<float>{2, 4, 6})});
    ASSERT_EQ(track(), &g_textureTransformTrack);
    const SAnimationAccessor acc = accessor();
    float out[5];
    int hint = 7;
    acc.getValue(0, out, hint, true);
    EXPECT_EQ((std::vector<float>(out, out + 5)), (std::vector<float>{0.25f, 0.5f, 90.f, 2.f, 3.f}));
    EXPECT_EQ(hint, 7) << "the hint is not used";
    // The angle is halfway, 90 + 90 x 0.5 = 135, while the scale sits on its own key at 50 ms and
    // is exactly 4. A single key index for both samplers could not give this pair.
    acc.getValue(50, out, hint, true); // between keys of sampler 0, on a key of sampler 1
    EXPECT_EQ((std::vector<float>(out, out + 5)), (std::vector<float>{0.25f, 0.5f, 135.f, 4.f, 3.f}));
    // Relative to time 0 the angle is 180 - 90 = 90 and the scale 6 - 2 = 4. Nothing is subtracted
    // from the components filled in from the default.
    acc.getValue(0, 100, out, hint, true);
    EXPECT_EQ((std::vector<float>(out, out + 5)), (std::vector<float>{0.25f, 0.5f, 90.f, 4.f, 3.f}));

    const CMaterialApplicatorInfo info("p.m", P_M);
    acc.applyValue(0, material.get(), &info, hint, true);
    core::CMatrix4<f32> stored;
    ASSERT_TRUE(material->getParameter(P_M, 0, stored));
    // The matrices are compared exactly, so the expected one has to turn degrees into radians with
    // this very constant; a more precise pi could change the last bits.
    const core::CMatrix4<f32> expected = core::buildTextureTransform(
        90.f / 180.f * 3.141596f, core::vector2df(0.5f, 0.5f), core::vector2df(0.25f, 0.5f), core::vector2df(2.f, 3.f));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(stored[i], expected[i]) << i;
}

TEST_F(MaterialTracks, TextureTransformWithoutDefaultStartsFromIdentity) {
    BdaeAnimation a = Animation(105);
    // Unlike a single float parameter, which gets no track without a default record, a texture
    // transform falls back to offsets and angle 0 and scales 1. Type 105 then replaces the first
    // component with 0.75.
    a.defaultRecord = false;
    const SAnimationAccessor acc = one(a, KeyVector(std::vector<float>{0.75f, 1.f}));
    float out[5];
    int hint = 0;
    acc.getValue(0, out, hint, true);
    EXPECT_EQ((std::vector<float>(out, out + 5)), (std::vector<float>{0.75f, 0.f, 0.f, 1.f, 1.f}));
}

TEST(TextureTransformBlend, WeighsTheCallersValuesInPlace) {
    // The weights are multiplied into the caller's own array: 30 x 0.5 leaves 15 in `values[2]`,
    // so the array cannot be used for a second blend. The scales in the array end as 1, while the
    // result holds 2.
    float values[] = {1, 2, 30, 2, 2}, weights[] = {0.5f}, out[5];
    static_cast<const IAnimationTrackEx&>(g_textureTransformTrack).getBlendedValue(values, weights, 1, out);
    EXPECT_EQ((std::vector<float>(out, out + 5)), (std::vector<float>{0.5f, 1.f, 15.f, 2.f, 2.f}));
    EXPECT_EQ((std::vector<float>(values, values + 5)), (std::vector<float>{0.5f, 1.f, 15.f, 1.f, 1.f}));
}

TEST(MaterialTrackValues, ColourArithmeticWrapsBytes) {
    const IAnimationTrackEx& colour = CMaterialTrack<unsigned char[4]>::getInstance();
    EXPECT_EQ(colour.getValueSize(), 4);
    // A track for one element still works on whole values: its size is that of float[4], 16 bytes,
    // so buffers must have room for all the elements.
    const IAnimationTrackEx& element1 = CMaterialTrack<float[4], 1>::getInstance();
    EXPECT_EQ(element1.getValueSize(), 16);
    std::uint8_t out[4] = {9, 9, 9, 9};
    colour.getIdentityValue(out);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{0, 0, 0, 0}));
    // Two colours at half weight each. The sum is cut to a byte only at the end: alpha is 127.5 +
    // 127.5 = 255, where cutting each part first would give 254, and red is 127.5, which becomes
    // 127.
    std::uint8_t values[] = {255, 0, 0, 255, 0, 255, 0, 255};
    float halves[] = {0.5f, 0.5f}, ones[] = {1.f, 1.f}, quarter[] = {0.25f};
    colour.getBlendedValue(values, halves, 2, out);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{127, 127, 0, 255}));
    // Sums are not clamped: 200 + 200 = 400, and 400 - 256 = 144.
    std::uint8_t twice[] = {200, 1, 2, 3, 200, 1, 2, 3};
    colour.getAddedValue(twice, ones, 2, out);
    EXPECT_EQ(out[0], 144) << "400 keeps its low 8 bits";
    // A lone colour comes back as it is, whatever its weight; 0.25 does not darken it.
    std::uint8_t single[] = {10, 20, 30, 40};
    colour.getBlendedValue(single, quarter, 1, out);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{10, 20, 30, 40}));
}

TEST_F(MaterialTracks, ColourKeysAndTheColourSetter) {
    // Key 0 relative to key 1: 10 - 20 = -10, which a byte holds as 246.
    SAnimationAccessor acc = one(Parameter(1, 4), KeyVector(std::vector<std::uint8_t>{10, 0, 0, 0, 20, 0, 0, 0}));
    ASSERT_EQ(track(), &CMaterialTrack<unsigned char[4]>::getInstance());
    std::uint8_t out[4];
    track()->getKeyBasedValue(acc, 1, 0, out);
    EXPECT_EQ((std::vector<int>(out, out + 4)), (std::vector<int>{246, 0, 0, 0}));

    // Keys of three bytes carry no alpha, so the setter fills in 255. Red ends up in the lowest
    // byte of the packed colour: 1, 2, 3 reads as 0xFF030201.
    acc = one(Parameter(1, 3), KeyVector(std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    ASSERT_EQ(track(), &CMaterialTrack<unsigned char[3]>::getInstance());
    const CMaterialApplicatorInfo info("p.c", P_C);
    int hint = 0;
    acc.applyValue(0, material.get(), &info, hint, true);
    video::SColor c;
    material->getParameter(P_C, 0, c);
    EXPECT_EQ(c.color, 0xFF030201u);
    // The type of the parameter decides the conversion. For a float colour the same kind of bytes
    // is divided by 255, so 51 becomes 0.2.
    const std::uint8_t value[4] = {255, 0, 51, 255};
    const CMaterialApplicatorInfo colorf("p.cf", P_CF);
    CMaterialTrack<unsigned char[4]>::getInstance().applyValue(value, material.get(), &colorf);
    video::SColorf cf;
    material->getParameter(P_CF, 0, cf);
    EXPECT_FLOAT_EQ(cf.r, 1.f);
    EXPECT_FLOAT_EQ(cf.b, 0.2f);
}

TEST_F(MaterialTracks, FloatIntoAnIntParameterTruncates) {
    const IAnimationTrackEx& t = CMaterialTrack<float>::getInstance();
    const CMaterialApplicatorInfo info("p.i", P_I);
    // The negative value tells cutting from rounding down: -2.9 must become -2, not -3.
    for (float v : {2.9f, -2.9f}) {
        t.applyValue(&v, material.get(), &info);
        s32 stored = 0;
        material->getParameter(P_I, 0, stored);
        EXPECT_EQ(stored, static_cast<s32>(v));
    }
}

TEST_F(MaterialTracks, ElementMemberCompletesFromTheDefault) {
    // Mask 4 of four elements picks element 2. The keys animate only that one, so the other three
    // have to come from somewhere else, and the checks below pin down where.
    BdaeAnimation a = Parameter(6, 1, 4, 4);
    a.defaultValue = ValueBytes(std::vector<float>{1, 2, 3, 4});
    SAnimationAccessor acc = one(a, KeyVector(std::vector<float>{9, 8}));
    const IAnimationTrackEx* element2 = &CMaterialTrack<float[4], 2>::getInstance();
    ASSERT_EQ(track(), element2);
    float out[4] = {7, 7, 7, 7};
    track()->getKeyBasedValue(acc, 0, out);
    EXPECT_EQ((std::vector<float>(out, out + 4)), (std::vector<float>{1, 2, 9, 4}));
    const CMaterialApplicatorInfo info("p.f4", P_F4);
    track()->applyKeyBasedValue(acc, 0, material.get(), &info);
    EXPECT_EQ(float4(), core::vector4d<f32>(1, 2, 9, 4));

    // The default record stays and only its value goes; without the record there would be no track
    // at all. The getter now leaves the other elements of the buffer alone, so the 7s remain,
    // while applying writes zeros there. A caller of the getter must therefore fill its buffer
    // first.
    a.defaultValue.clear();
    acc = one(a, KeyVector(std::vector<float>{9, 8}));
    float kept[4] = {7, 7, 7, 7};
    track()->getKeyBasedValue(acc, 0, kept);
    EXPECT_EQ((std::vector<float>(kept, kept + 4)), (std::vector<float>{7, 7, 9, 7}));
    track()->applyKeyBasedValue(acc, 0, material.get(), &info);
    EXPECT_EQ(float4(), core::vector4d<f32>(0, 0, 9, 0));

    // Key 1 and the value in `out` both differ from what the material holds, so a write through
    // this id would show.
    const CMaterialApplicatorInfo unknown("p.none", 0xffff);
    track()->applyKeyBasedValue(acc, 1, material.get(), &unknown);
    track()->applyValue(out, material.get(), &unknown);
    EXPECT_EQ(float4(), core::vector4d<f32>(0, 0, 9, 0)) << "id 0xffff changes nothing";
    track()->applyKeyBasedValue(acc, 1, 0, material.get());
    EXPECT_EQ(float4(), core::vector4d<f32>(0, 0, 9, 0)) << "the relative apply forms write nothing";
}

TEST_F(MaterialTracks, OneValuePerKeyWithoutAnElementFillsEveryElement) {
    // Halfway between 5 and 6 is 5.5, and with no element picked and four elements present it goes
    // into each of them.
    SAnimationAccessor acc = one(Parameter(6, 1, 15, 4), KeyVector(std::vector<float>{5, 6}));
    std::array<float, 4> out{};
    track()->getKeyBasedValue(acc, 0, 1, 0.5f, out.data());
    EXPECT_EQ(out, (std::array<float, 4>{5.5f, 5.5f, 5.5f, 5.5f}));
    acc = one(Parameter(1, 1, 15, 4), KeyVector(std::vector<std::uint8_t>{7, 9}));
    std::array<std::uint8_t, 4> bytes{};
    track()->getKeyBasedValue(acc, 1, bytes.data());
    EXPECT_EQ(bytes, (std::array<std::uint8_t, 4>{9, 9, 9, 9})) << "mask 15 writes all four components";
}

// ---- light colour and emitter parameters -----------------------------------------

TEST_F(Tracks, LightColour) {
    BdaeAnimation a = Animation(16);
    a.samplers[0].valueClass = 1;
    a.samplers[0].componentCount = 3;
    // Four keys of three bytes, the first being 255, 128, 0.
    const SAnimationAccessor acc = one(a, KeyVector(std::vector<std::uint8_t>{255, 128, 0, 0, 0, 255, 10, 10, 10, 20, 0, 0}),
                                       {0, 100, 200, 300});
    ASSERT_EQ(track(), &CLightColorTrack::getInstance());
    const IAnimationTrackEx& t = *track();
    std::uint8_t out[3];
    // Halfway to black and blue: 127.5 is cut to 127 in red and blue, and 128 gives exactly 64.
    t.getKeyBasedValue(acc, 0, 1, 0.5f, out);
    EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{127, 64, 127}));
    // Key 2 relative to key 3: red is 10 - 20 = -10 and wraps to 246, green and blue lose nothing.
    t.getKeyBasedValue(acc, 3, 2, out);
    EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{246, 10, 10}));
    // 200 + 100 = 300 wraps to 44 with two values. With one value the weight of 0.2 is ignored and
    // 200 comes back.
    std::uint8_t values[] = {200, 0, 0, 100, 0, 0};
    float ones[] = {1.f, 1.f}, fifth[] = {0.2f};
    t.getBlendedValue(values, ones, 2, out);
    EXPECT_EQ(out[0], 44);
    t.getBlendedValue(values, fifth, 1, out);
    EXPECT_EQ(out[0], 200);

    boost::intrusive_ptr<video::CLight> light = video::CLight::allocate();
    // An alpha of 0.5 to start with shows that applying a three-byte colour also sets alpha, to 1.
    light->DiffuseColor = video::SColorf(0.3f, 0.3f, 0.3f, 0.5f);
    const std::uint8_t value[3] = {255, 0, 51};
    t.applyValue(value, light.get(), nullptr);
    EXPECT_FLOAT_EQ(light->DiffuseColor.r, 1.f);
    EXPECT_FLOAT_EQ(light->DiffuseColor.g, 0.f);
    EXPECT_FLOAT_EQ(light->DiffuseColor.b, 0.2f);
    EXPECT_EQ(light->DiffuseColor.a, 1.f);
    // Reading back cuts instead of rounding: 0.5 x 255 = 127.5 gives 127 and 0.999 x 255 = 254.745
    // gives 254.
    light->DiffuseColor = video::SColorf(0.5f, 1.f, 0.999f);
    t.retrieveValue(light.get(), out);
    EXPECT_EQ((std::vector<int>(out, out + 3)), (std::vector<int>{127, 255, 254}));
    // The call must not leave a reference to the light behind either, so the count is compared
    // before and after.
    const s32 count = light->getReferenceCount();
    t.applyKeyBasedValue(acc, 3, 2, light.get());
    EXPECT_EQ(light->getReferenceCount(), count) << "the relative apply forms leave the light alone";
}

TEST_F(Tracks, EmitterComponentCompletesFromTheDefault) {
    // Type 53 animates the second component. The buffer and the parameter start with different
    // values, 7 and 9, to tell a kept component from a written one: without a default value the
    // getter keeps the 7s, but applying overwrites the 9s with 0.
    for (bool withDefault : {false, true}) {
        SCOPED_TRACE(withDefault);
        BdaeAnimation a = Animation(53);
        if (withDefault) a.defaultValue = ValueBytes(std::vector<float>{1, 2, 4});
        const SAnimationAccessor acc = one(a, KeyVector(std::vector<float>{3.5f, 0.f}));
        ASSERT_EQ(track(), &CEmitterComponentTrack<1>::getInstance());
        V3 out{7, 7, 7}, parameter{9, 9, 9};
        track()->getKeyBasedValue(acc, 0, out.data());
        track()->applyKeyBasedValue(acc, 0, parameter.data(), nullptr);
        EXPECT_EQ(out, (withDefault ? V3{1, 3.5f, 4} : V3{7, 3.5f, 7}));
        EXPECT_EQ(parameter, (withDefault ? V3{1, 3.5f, 4} : V3{0, 3.5f, 0}));
    }
    // Weighted sums per component: 1 x 0.25 + 3 x 0.75 = 2.5, then 2, then 3 x 0.25 + 1 x 0.75 =
    // 1.5.
    float values[] = {1, 2, 3, 3, 2, 1}, weights[] = {0.25f, 0.75f};
    V3 out{};
    CEmitterTrack::getInstance().getBlendedValue(values, weights, 2, out.data());
    EXPECT_EQ(out, (V3{2.5f, 2.f, 1.5f}));
}

// ---- positions and scales ----------------------------------------------------------

TEST_F(Tracks, QuantisedPositionKeys) {
    // A stored key becomes key x scale + offset, separately for each component: -32768 x 0.5 + 1 =
    // -16383, 0 x 1 + 1 = 1 and 32767 x 2 + 1 = 65535.
    BdaeAnimation a = Animation(1);
    a.keyValueFormat = 1;
    a.keyScale = {0.5f, 1.f, 2.f};
    a.keyOffset = {1.f, 1.f, 1.f};
    SAnimationAccessor acc = one(a, KeyVector(std::vector<std::int16_t>{-32768, 0, 32767, 0, 0, 0}));
    ASSERT_EQ(track(), &CPositionTrack<short>::getInstance());
    V3 out{};
    track()->getKeyBasedValue(acc, 0, out.data());
    EXPECT_EQ(out, (V3{-16383.f, 1.f, 65535.f}));

    // One animated component needs just one scale and one offset: -128 x 0.25 + 10 = -22. It goes
    // into Y, and the 7s around it stay.
    a = Animation(3);
    a.keyValueFormat = 0;
    a.keyScale = {0.25f};
    a.keyOffset = {10.f};
    acc = one(a, KeyVector(std::vector<std::int8_t>{-128, 0}));
    // The extra parentheses are needed: without them the macro would split its arguments at the
    // comma in the template argument list.
    ASSERT_EQ(track(), (&CPositionComponentTrack<char, 1>::getInstance()));
    out = {7, 7, 7};
    track()->getKeyBasedValue(acc, 0, out.data());
    EXPECT_EQ(out, (V3{7.f, -22.f, 7.f}));
}

TEST_F(Tracks, ComponentTrackCompletesFromTheDefault) {
    // The order matters: the pass with a default leaves the node at 5, 6, 9, so the 0, 0, 9 of the
    // second pass shows that applying writes zeros and does not keep the node's old X and Y.
    for (bool withDefault : {true, false}) {
        SCOPED_TRACE(withDefault);
        BdaeAnimation a = Animation(4);
        if (withDefault) a.defaultValue = ValueBytes(std::vector<float>{5, 6, 7});
        const SAnimationAccessor acc = one(a, KeyVector(std::vector<float>{9, 1}));
        V3 out{1, 1, 1};
        track()->getKeyBasedValue(acc, 0, out.data());
        EXPECT_EQ(out, (withDefault ? V3{5, 6, 9} : V3{1, 1, 9}));
        int hint = 1;
        acc.applyValue(0, node.get(), hint, true);
        EXPECT_EQ(v3(node->getPosition()), (withDefault ? V3{5, 6, 9} : V3{0, 0, 9}));
    }
    BdaeAnimation a = Animation(11);
    a.defaultValue = ValueBytes(std::vector<float>{2, 3, 4});
    const SAnimationAccessor acc = one(a, KeyVector(std::vector<float>{1.5f, 1.f}));
    ASSERT_EQ(track(), (&CScaleComponentTrack<float, 0>::getInstance()));
    V3 out{};
    // Key 0 relative to key 1 is 1.5 - 1 = 0.5. The reference touches only the animated component;
    // 3 and 4 come straight from the default.
    track()->getKeyBasedValue(acc, 1, 0, out.data());
    EXPECT_EQ(out, (V3{0.5f, 3.f, 4.f}));
    // A ready value is a whole vector, so this track for X alone still writes and reads back all
    // three components.
    const float value[3] = {1, 2, 3};
    track()->applyValue(value, node.get(), nullptr);
    EXPECT_EQ(v3(node->getScale()), (V3{1, 2, 3}));
    track()->retrieveValue(node.get(), out.data());
    EXPECT_EQ(out, (V3{1, 2, 3}));
}

TEST_F(Tracks, CombiningPositionsAndScales) {
    const IAnimationTrackEx& position = CPositionTrack<float>::getInstance();
    const IAnimationTrackEx& scale = CScaleTrack<float>::getInstance();
    EXPECT_EQ(scale.getValueSize(), 12);
    V3 out{9, 9, 9};
    // The identity is the start of a sum, so it is zero for scales too and not 1, 1, 1.
    scale.getIdentityValue(out.data());
    EXPECT_EQ(out, (V3{0, 0, 0}));
    float values[] = {1, 2, 3, 3, 2, 1}, ones[] = {1.f, 1.f}, halves[] = {0.5f, 0.5f}, quarter[] = {0.25f};
    // A single value ignores its weight of 0.25. Several values are summed without dividing by the
    // total weight, so weights of 1 and 1 give 1 + 3 = 4 and halves give 2.
    position.getBlendedValue(values, quarter, 1, out.data());
    EXPECT_EQ(out, (V3{1, 2, 3}));
    position.getBlendedValue(values, ones, 2, out.data());
    EXPECT_EQ(out, (V3{4, 4, 4}));
    position.getAddedValue(values, halves, 2, out.data());
    EXPECT_EQ(out, (V3{2, 2, 2}));
    // Combining no values still writes: the node loses its position of 5, 5, 5, and its scale
    // becomes 0 instead of staying as it was. A caller with nothing to combine has to skip the
    // call to keep the node's state.
    node->setPosition(core::vector3df(5, 5, 5));
    position.applyBlendedValue(values, ones, 0, node.get(), nullptr);
    EXPECT_EQ(v3(node->getPosition()), (V3{0, 0, 0}));
    scale.applyAddedValue(values, ones, 0, node.get(), nullptr);
    EXPECT_EQ(v3(node->getScale()), (V3{0, 0, 0}));

    const SAnimationAccessor acc = one(Animation(1), KeyVector(std::vector<float>{1, 2, 3, 5, 6, 7}));
    // Both ends of the fraction must hit the keys exactly, hence EXPECT_EQ and no tolerance.
    position.getKeyBasedValue(acc, 0, 1, 0.f, out.data());
    EXPECT_EQ(out, (V3{1, 2, 3}));
    position.getKeyBasedValue(acc, 0, 1, 1.f, out.data());
    EXPECT_EQ(out, (V3{5, 6, 7}));
    node->setPosition(core::vector3df(8, 8, 8));
    position.applyKeyBasedValue(acc, 0, 1, node.get());
    position.applyKeyBasedValue(acc, 0, 0, 1, 0.5f, node.get());
    EXPECT_EQ(v3(node->getPosition()), (V3{8, 8, 8})) << "the relative apply forms leave the node alone";
}

// ---- rotations ----------------------------------------------------------------------

TEST(RotationCombining, BlendAndAdd) {
    const IAnimationTrackEx& t = CQuaternionTrack<float>::getInstance();
    // Sine and cosine of 45 degrees. Quaternions are stored as x, y, z, w, so 0, 0, h, h is a
    // quarter turn about Z.
    const float h = 0.7071068f;
    Q4 out{};
    // No turn and a half turn about Z. Equal weights meet at a quarter turn, whether they add up
    // to 1 or to 0.5, so only their ratio counts.
    float turn[] = {0, 0, 0, 1, 0, 0, 1, 0};
    for (float w : {0.5f, 0.25f}) {
        float weights[] = {w, w};
        t.getBlendedValue(turn, weights, 2, out.data());
        expectNear(out, {0, 0, h, h});
    }
    // Both quaternions stand for no rotation but have opposite signs. A plain weighted sum would
    // cancel to zero; the result must stay a valid rotation, here with the sign of the second.
    float opposite[] = {0, 0, 0, 1, 0, 0, 0, -1}, halves[] = {0.5f, 0.5f};
    t.getBlendedValue(opposite, halves, 2, out.data());
    EXPECT_EQ(out, (Q4{0, 0, 0, -1}));
    // Edge cases of the weights: all zero gives the identity; a zero first weight gives the second
    // value unchanged; and a first weight of 1 gives the first value alone, where the ratio 1 to
    // 0.5 would turn by 60 degrees.
    float zeros[] = {0.f, 0.f}, some[] = {0.f, 0.3f}, first[] = {1.f, 0.5f};
    t.getBlendedValue(turn, zeros, 2, out.data());
    EXPECT_EQ(out, (Q4{0, 0, 0, 1}));
    t.getBlendedValue(turn, some, 2, out.data());
    EXPECT_EQ(out, (Q4{0, 0, 1, 0}));
    t.getBlendedValue(turn, first, 2, out.data());
    EXPECT_EQ(out, (Q4{0, 0, 0, 1}));

    float quarter[] = {0, 0, h, h};
    // In a sum a weight scales the angle of the quarter turn: 1 keeps it, -1 turns it back, and
    // 0.5 makes it 45 degrees, with sin 22.5 = 0.3826834 and cos 22.5 = 0.9238795.
    struct {
        float weight;
        Q4 want;
    } added[] = {{1.f, {0, 0, h, h}}, {-1.f, {0, 0, -h, h}}, {0.5f, {0, 0, 0.3826834f, 0.9238795f}}};
    for (const auto& c : added) {
        t.getAddedValue(quarter, &c.weight, 1, out.data());
        expectNear(out, c.want);
    }
    // Quarter turns about X and then Y. Rotations do not commute, and the sign of z shows the
    // order of the product: swapping the two would give +0.5.
    float xThenY[] = {h, 0, 0, h, 0, h, 0, h}, ones[] = {1.f, 1.f};
    t.getAddedValue(xThenY, ones, 2, out.data());
    expectNear(out, {0.5f, 0.5f, -0.5f, 0.5f});

    boost::intrusive_ptr<TestNode> node(new TestNode(), false);
    // A half turn to start with makes the identity written for zero values visible.
    node->setRotation(core::quaternion(0, 1, 0, 0));
    t.applyAddedValue(turn, ones, 0, node.get(), nullptr);
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0, 1));
}

TEST_F(Tracks, RotationKeys) {
    BdaeAnimation a = Animation(8);
    // The keys hold only angles in radians, here 0 and 270 degrees; the default value supplies the
    // axis, Z.
    a.defaultValue = ValueBytes(std::vector<float>{0, 0, 1});
    SAnimationAccessor acc = one(a, KeyVector(std::vector<float>{0.f, 4.712389f}));
    ASSERT_EQ(track(), &CAngleTrack<float>::getInstance());
    Q4 out{};
    // The plain form interpolates the angle itself, so it reaches 135 degrees. The relative form
    // works on rotations, where 270 degrees is the same as -90, and halfway is then -45. The
    // result has the negative sign of that quaternion, and `expectNear` insists on it.
    track()->getKeyBasedValue(acc, 0, 1, 0.5f, out.data());
    expectNear(out, {0, 0, 0.9238795f, 0.3826834f}); // 135 degrees, the long way
    track()->getKeyBasedValue(acc, 0, 0, 1, 0.5f, out.data());
    expectNear(out, {0, 0, 0.3826834f, -0.9238795f}); // -45 degrees by the shortest arc

    a = Animation(5);
    a.keyValueFormat = 0;
    // The scale is 1/128, so a stored 64 becomes 0.5. The result has length 0.7071 and no step
    // brings it to 1; the node receives it like that too.
    a.keyScale = {0.0078125f, 0.0078125f, 0.0078125f, 0.0078125f};
    a.keyOffset = {0, 0, 0, 0};
    acc = one(a, KeyVector(std::vector<std::int8_t>{0, 0, 64, 64, 0, 0, 0, 127}));
    ASSERT_EQ(track(), &CQuaternionTrack<char>::getInstance());
    track()->getKeyBasedValue(acc, 0, out.data());
    EXPECT_EQ(out, (Q4{0, 0, 0.5f, 0.5f})) << "not normalised";
    boost::intrusive_ptr<TestNode> node(new TestNode(), false);
    int hint = 0;
    acc.applyValue(0, node.get(), hint, true);
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0.5f, 0.5f));
    // `out` is only computed here; the check that follows is that the node still has the rotation
    // of key 0.
    track()->getKeyBasedValue(acc, 1, 0, out.data());
    track()->applyKeyBasedValue(acc, 1, 0, node.get());
    EXPECT_EQ(node->getRotation(), core::quaternion(0, 0, 0.5f, 0.5f)) << "relative apply forms write nothing";
}

} // namespace
