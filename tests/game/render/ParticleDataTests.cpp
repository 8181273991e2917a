// The particle effect data: the byte stream, the effect library, keyframe
// tracks, emitter shapes and affectors.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iomanip>

#include "render/particles/ByteStream.h"
#include "render/particles/EffectManager.h"
#include "render/particles/EmitterShapes.h"
#include "render/particles/KeyframeTracks.h"
#include "render/particles/ParticleAffectors.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "support/EffectsBinWriter.h"
#include "zorvex/core/random.h"

using testsupport::BigEndianBytes;
using testsupport::EffectsBinNode;
using testsupport::EffectsBinWriter;
using zorvex::core::vector3df;

namespace {

// A reader over bytes the test keeps.
struct Bytes {
    // The reader keeps the address of the member vector, not of the parameter, which is empty
    // after the move. Copying a Bytes would leave the copy's reader on the first object's buffer.
    explicit Bytes(std::vector<std::uint8_t> b) : bytes(std::move(b)), reader(bytes.data(), std::uint32_t(bytes.size()), false) {}
    std::vector<std::uint8_t> bytes;
    // Must stay declared after bytes: members are initialised in declaration order, and the reader
    // takes its pointer and size from the filled vector.
    ByteStreamReader reader;
};

// ---- byte stream ----

TEST(ByteStream, DecodesBigEndianValuesAndStrings) {
    // Laid out as u32 256, f32 1.0, s8 -1, s16 -2, a zero string length, s8 3, "abc", "hi" with
    // its terminator, a zero length, the length 0xFFFD and one spare byte: 25 bytes in all.
    Bytes b({0x00, 0x00, 0x01, 0x00, 0x3F, 0x80, 0x00, 0x00, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x03, 'a', 'b', 'c', 'h',
             'i', 0x00, 0x00, 0x00, 0xFF, 0xFD, 0x41});
    EXPECT_EQ(b.reader.ReadU32(), 256u);
    EXPECT_EQ(b.reader.ReadF32(), 1.0f);
    EXPECT_EQ(b.reader.ReadS8(), -1);
    EXPECT_EQ(b.reader.ReadS16(), -2);
    // Starts non-empty so that the check shows an empty string replaces the old contents rather
    // than leaving them.
    std::string text = "old";
    b.reader.ReadString16(text); // length 0: two bytes consumed
    EXPECT_EQ(text, "");
    // 4 + 4 + 1 + 2 bytes of numbers plus the 2-byte length make 13.
    EXPECT_EQ(b.reader.GetPosition(), 13);
    EXPECT_EQ(b.reader.ReadS8(), 3);
    // Skip returns the skipped bytes in place.
    const std::uint8_t* skipped = b.reader.Skip(3);
    ASSERT_NE(skipped, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(skipped), 3), "abc");
    EXPECT_STREQ(b.reader.ReadCString(), "hi");
    b.reader.ReadString16(text);
    EXPECT_EQ(text, "");
    b.reader.ReadString16(text); // length -3: two bytes consumed
    EXPECT_EQ(text, "");
    // One byte, 0x41, is still unread. A negative length taken as unsigned would ask for 65533
    // bytes and set the error flag checked next.
    EXPECT_EQ(b.reader.GetPosition(), 24);
    EXPECT_FALSE(b.reader.HasError());
}

TEST(ByteStream, AReadPastTheEndGivesZerosAndAStickyError) {
    Bytes b({0x12, 0x34, 0x56, 0x00, 0x00, 0x10, 'x'});
    EXPECT_EQ(b.reader.ReadU32(), 0x12345600u);
    EXPECT_EQ(b.reader.ReadU32(), 0u); // three bytes left
    EXPECT_TRUE(b.reader.HasError());
    // A failed read consumes nothing: the position stays at 4, so the string read below takes its
    // length from 0x00 0x10, which is 16.
    EXPECT_EQ(b.reader.GetPosition(), 4);
    std::string text;
    b.reader.ReadString16(text); // claims 16 bytes, one is there
    EXPECT_EQ(text, "");
    EXPECT_EQ(b.reader.Skip(100), nullptr);
    EXPECT_STREQ(b.reader.ReadCString(), ""); // no terminator
    EXPECT_TRUE(b.reader.HasError());
    // A negative position must not be clamped to the start, where the next read would return 0x12
    // instead of 0.
    b.reader.SetPosition(-1);
    EXPECT_EQ(b.reader.ReadS8(), 0);
}

TEST(ByteStream, WriterGrowsToTwiceTheNeedAndKeepsItsBytes) {
    // The first write fills the four bytes exactly. Six more from position 2 need 8, and twice
    // that gives the capacity of 16.
    ByteStreamWriter w(4);
    ASSERT_TRUE(w.WriteU32(0x01020304u));
    w.SetPosition(2);
    const std::uint8_t six[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(w.WriteBytes(six, 6));
    EXPECT_EQ(w.GetCapacity(), 16u);
    // Bytes 0 and 1 lie before the overwritten part, so they show that growing carried the old
    // contents over. Length is the furthest byte written, 2 + 6 = 8.
    EXPECT_EQ(w.GetData()[0], 1);
    EXPECT_EQ(w.GetData()[1], 2);
    EXPECT_EQ(w.GetLength(), 8u);
    // A writer made with capacity 0 does not grow: the write reports failure and the length stays
    // 0.
    ByteStreamWriter none(0);
    EXPECT_FALSE(none.WriteU8(1));
    EXPECT_EQ(none.GetLength(), 0u);
}

TEST(ByteStream, WriterAndReaderAgree) {
    // Starting at one byte forces the buffer to grow during the writes that follow.
    ByteStreamWriter w(1);
    w.WriteU8(0xFE);
    w.WriteS16(-2);
    w.WriteF32(-2.5f);
    w.WriteVector3(1.f, 2.f, 3.f);
    w.WriteCString("cs");
    w.WriteString16("s16");
    // The data pointer is taken after the last write, since growth may move the buffer.
    ByteStreamReader r(w.GetData(), w.GetLength(), false);
    // The byte 0xFE was written unsigned and is read back signed, hence -2.
    EXPECT_EQ(r.ReadS8(), -2);
    EXPECT_EQ(r.ReadS16(), -2);
    EXPECT_EQ(r.ReadF32(), -2.5f);
    float x, y, z;
    r.ReadVector3(x, y, z);
    EXPECT_EQ(z, 3.f);
    EXPECT_STREQ(r.ReadCString(), "cs");
    std::string s;
    r.ReadString16(s);
    EXPECT_EQ(s, "s16");
    // Nothing left over means both string forms consumed exactly what was written, including the
    // terminator and the length prefix.
    EXPECT_EQ(r.Remaining(), 0u);
}

// ---- effect library ----

std::string EffectName(ByteStreamReader* reader) {
    // A failed lookup becomes a visible mismatch in the test output instead of a null dereference.
    if (!reader) return "<none>";
    std::string name;
    reader->ReadString16(name);
    // Builds "name/number" from the record's first two fields, so one comparison tells records
    // apart. An effect written with an empty list gives "smoke/0". Reading advances the reader
    // that FindEffect returned.
    return name + "/" + std::to_string(std::int32_t(reader->ReadU32()));
}

TEST(EffectLibrary, AcceptsBothVersionsAndRejectsTheirNeighboursKeepingTheOldLibrary) {
    EffectManager manager;
    // The second accepted load replaces the first on the same manager, so this also covers loading
    // over an existing library.
    for (std::uint32_t version : {0x00020006u, 0x00020007u}) {
        const auto bytes = EffectsBinWriter().version(version).effect("smoke", {}).bytes();
        EXPECT_EQ(manager.LoadFromMemory(bytes.data(), bytes.size()), 0) << version;
    }
    // One below and one above the accepted pair, so a check on one bound alone would let one of
    // them through.
    for (std::uint32_t version : {0x00020005u, 0x00020008u}) {
        const auto bytes = EffectsBinWriter().version(version).effect("other", {}).bytes();
        EXPECT_EQ(manager.LoadFromMemory(bytes.data(), bytes.size()), -1) << version;
    }
    // The refused files held "other". Finding "smoke" and not "other" proves that a failed load
    // left the previous library in place.
    EXPECT_EQ(EffectName(manager.FindEffect("smoke")), "smoke/0");
    EXPECT_EQ(manager.FindEffect("other"), nullptr);
}

TEST(EffectLibrary, LooksNamesUpExactlyAndTheFirstOfEqualNamesWins) {
    EffectManager manager;
    // A file with no effects is valid: loading returns 0 and lookups then return null.
    const auto empty = EffectsBinWriter().bytes();
    ASSERT_EQ(manager.LoadFromMemory(empty.data(), empty.size()), 0);
    EXPECT_EQ(manager.FindEffect("smoke"), nullptr);

    // The second entry is indexed as "smoke" too, but its record says "second" and 7. If the later
    // entry won, EffectName would give "second/7" instead of "smoke/0".
    BigEndianBytes second;
    second.string16("second").u32(7);
    const auto bytes = EffectsBinWriter().effect("smoke", {}).rawEffect("smoke", second.bytes()).bytes();
    ASSERT_EQ(manager.LoadFromMemory(bytes.data(), bytes.size()), 0);
    EXPECT_EQ(EffectName(manager.FindEffect("smoke")), "smoke/0");
    EXPECT_EQ(manager.FindEffect("Smoke"), nullptr);
    EXPECT_EQ(manager.FindEffect("smok"), nullptr);

    // A stored name ends at a zero byte inside it.
    const auto zeroed = EffectsBinWriter().effect(std::string("fire\0tail", 9), {}).bytes();
    ASSERT_EQ(manager.LoadFromMemory(zeroed.data(), zeroed.size()), 0);
    // The lookup name stops at the zero, but the record's own string is read by its length and
    // keeps all 9 bytes. The explicit 9 is needed because building a std::string from the literal
    // alone would stop after "fire".
    EXPECT_EQ(EffectName(manager.FindEffect("fire")), std::string("fire\0tail", 9) + "/0");
}

TEST(EffectLibrary, AnIndexThatDoesNotFitTheFileIsRefusedBeforeAnythingChanges) {
    EffectManager manager;
    const auto good = EffectsBinWriter().effect("kept", {}).bytes();
    ASSERT_EQ(manager.LoadFromMemory(good.data(), good.size()), 0);
    // The three-letter name fixes the offsets listed below: name length at 12, its letters at 16
    // to 18, so the record offset starts at 19. Another name length would move the last two
    // fields.
    const auto base = EffectsBinWriter().effect("abc", {}).bytes();
    struct Case {
        const char* what;
        std::size_t at;
        std::uint32_t value;
    };
    // Offsets of the index: 8 count, 12 name length, 19 record offset, 23 block size.
    for (const Case& c : {Case{"count", 8, 0x10000000u}, Case{"name length", 12, 0xFFFFFFF0u},
                          Case{"offset", 19, 1000u}, Case{"block size", 23, 0x7FFFFFFFu}}) {
        // Each case damages a fresh copy, so exactly one field is wrong at a time and a refusal
        // can be put down to that field.
        std::vector<std::uint8_t> bytes = base;
        // Copied bytewise because offsets such as 19 and 23 are not aligned for a 32-bit store.
        std::memcpy(bytes.data() + c.at, &c.value, 4);
        EXPECT_EQ(manager.LoadFromMemory(bytes.data(), bytes.size()), -1) << c.what;
    }
    // Six bytes end before the count at offset 8, so even the fixed part of the file is
    // incomplete.
    EXPECT_EQ(manager.LoadFromMemory(base.data(), 6), -1);
    EXPECT_EQ(EffectName(manager.FindEffect("kept")), "kept/0");
}

// ---- keyframe tracks ----

TEST(KeyframeTracks, HoldTheOwnValueUntilTheSecondKeyThenInterpolate) {
    SizeKeyframeTrack track;
    track.AddKey(0.f, {100.f, 100.f});
    track.AddKey(0.5f, {200.f, 200.f});
    track.AddKey(1.f, {30.f, 50.f});
    // The particle's own value takes the place of the first two keys' values: 100 and 200 appear
    // in none of the results below.
    const zorvex::core::vector2df own(10.f, 20.f);
    zorvex::core::vector2df out;
    struct Case {
        float t;
        float x, y;
    };
    // At 0.75, halfway between the last two keys, the blend runs from the own value to the last
    // key: X is (10 + 30) / 2 = 20 and Y is (20 + 50) / 2 = 35. Past the last key its value holds;
    // before the first the own value does.
    for (const Case& c : {Case{0.25f, 10.f, 20.f}, Case{0.5f, 10.f, 20.f}, Case{0.75f, 20.f, 35.f},
                          Case{1.f, 30.f, 50.f}, Case{3.f, 30.f, 50.f}, Case{-1.f, 10.f, 20.f}}) {
        track.Evaluate(c.t, out, own);
        EXPECT_FLOAT_EQ(out.X, c.x) << c.t;
        EXPECT_FLOAT_EQ(out.Y, c.y) << c.t;
    }
    // With one key there is no second key to interpolate from, so the own value holds at every
    // time tried, even on and after the key.
    SizeKeyframeTrack one;
    one.AddKey(0.3f, {5.f, 5.f});
    for (float t : {0.f, 0.3f, 1.f}) {
        one.Evaluate(t, out, own);
        EXPECT_EQ(out, own);
    }
}

// Between keys at 0.3 and 1 from the own value 0 to 1, the slope 1 / 0.7 is
// taken first and then multiplied by the time past the key; the other way
// round ((t - 0.3) / 0.7) lands one float step lower at these times.
TEST(KeyframeTracks, EveryTrackTakesTheSlopeBeforeTheTimePastTheKey) {
    SizeKeyframeTrack size;
    VelocityKeyframeTrack velocity;
    ColorKeyframeTrack colour;
    // The three tracks get the same key times and the same last component, 1, with own values of
    // 0, so one expected number serves them all.
    for (float time : {0.f, 0.3f, 1.f}) {
        size.AddKey(time, {0.f, 1.f});
        velocity.AddKey(time, {0.f, 0.f, 1.f});
        colour.AddKey(time, {0.f, 0.f, 0.f, 1.f});
    }
    struct Case {
        float t, expected;
    };
    // For 0.42 the time past the key is 0.12, and 0.12 / 0.7 is about 0.1714.
    for (const Case& c : {Case{0.42f, 0.171428546f}, Case{0.43f, 0.18571429f}, Case{0.56f, 0.371428579f}}) {
        zorvex::core::vector2df s;
        size.Evaluate(c.t, s, {0.f, 0.f});
        vector3df v;
        velocity.Evaluate(c.t, v, {0.f, 0.f, 0.f});
        ParticleColorValue k;
        colour.Evaluate(c.t, k, {});
        // Compared exactly, because the difference being tested is a single float step that a
        // tolerant comparison would accept. Nine significant digits are enough to print
        // neighbouring floats differently.
        EXPECT_EQ(s.Y, c.expected) << std::setprecision(9) << "t " << c.t << ": size " << s.Y;
        EXPECT_EQ(v.Z, c.expected) << std::setprecision(9) << "t " << c.t << ": velocity " << v.Z;
        EXPECT_EQ(k.a, c.expected) << std::setprecision(9) << "t " << c.t << ": colour " << k.a;
    }
}

TEST(KeyframeTracks, ReadEmptyCountedAndBrokenTracks) {
    BigEndianBytes b;
    b.u32(0);                                                        // empty
    // Each colour key is its time followed by four components, 20 bytes in all.
    b.u32(2).f32(0.f).f32(1.f).f32(2.f).f32(3.f).f32(4.f);           // two colour keys
    b.f32(1.f).f32(10.f).f32(20.f).f32(30.f).f32(40.f);
    b.u32(1000).f32(0.f);                                            // claims far more than is there
    Bytes data(b.bytes());
    // One track object reads all three blocks in turn, so each read must replace the keys of the
    // one before.
    ColorKeyframeTrack track;
    track.Read(data.reader);
    EXPECT_EQ(track.GetKeyCount(), 0);
    track.Read(data.reader);
    ASSERT_EQ(track.GetKeyCount(), 2);
    EXPECT_EQ(track.GetValue(1).a, 40.f);
    EXPECT_FALSE(data.reader.HasError());
    track.Read(data.reader);
    // The two keys from the previous read are gone as well: a track whose count cannot be met ends
    // up empty, not partly filled or unchanged.
    EXPECT_EQ(track.GetKeyCount(), 0);
    EXPECT_TRUE(data.reader.HasError());
}

TEST(KeyframeTracks, IntegrateSumsThirtyMillisecondSteps) {
    VelocityKeyframeTrack track;
    const vector3df v(0.01f, -0.02f, 0.f);
    EXPECT_EQ(track.Integrate(0, v), vector3df(0.f, 0.f, 0.f));
    track.AddKey(0.f, {5.f, 5.f, 5.f});
    const vector3df sum = track.Integrate(7, v);
    // With a single key the own velocity applies throughout and the key's 5s play no part: 7 steps
    // of 30 ms at 0.01 give 2.1, and at -0.02 give -4.2. The tolerance absorbs rounding in the
    // repeated addition.
    EXPECT_NEAR(sum.X, 7 * 30 * 0.01f, 1e-5f);
    EXPECT_NEAR(sum.Y, 7 * 30 * -0.02f, 1e-5f);
}

// ---- emitter shapes ----

template <class Shape>
Shape* ReadShape(const std::vector<float>& body) {
    BigEndianBytes b;
    for (float f : body) b.f32(f);
    Bytes data(b.bytes());
    auto* shape = new Shape();
    shape->Read(data.reader);
    // The shape must consume its whole body, so a float too many in the list fails here and not in
    // a later check.
    EXPECT_EQ(data.reader.Remaining(), 0u);
    // The caller owns the shape and releases it with drop(). The bytes it was read from end with
    // this function.
    return shape;
}

class EmitterShapes : public ::testing::Test {
protected:
    // The generator is shared by the whole program; resetting it gives each test the same sequence
    // whatever ran before it.
    void SetUp() override { zorvex::core::randomReset(); }
};

TEST_F(EmitterShapes, APointDrawsNothingAndKindsAreNumbered) {
    auto* point = ReadShape<PointEmitterShape>({1.f, 2.f, 3.f});
    // Notes the first value of the sequence, then rewinds. If GetRandomPosition drew even one
    // number, the next value would be the second of the sequence and the comparison would fail.
    const std::int32_t before = zorvex::core::randomNext();
    zorvex::core::randomReset();
    vector3df out;
    point->GetRandomPosition(out);
    EXPECT_EQ(out, vector3df(1.f, 2.f, 3.f));
    EXPECT_EQ(zorvex::core::randomNext(), before);
    point->drop();
    // The kind number passed to Create must match what the shape reports, for 0 to 4; 5 is the
    // first number refused.
    for (std::int32_t kind = 0; kind < 5; ++kind) {
        ParticleEmitterShape* shape = ParticleEmitterShape::Create(kind);
        EXPECT_EQ(shape->GetKind(), kind);
        shape->drop();
    }
    EXPECT_EQ(ParticleEmitterShape::Create(5), nullptr);
}

TEST_F(EmitterShapes, BoxPositionsLieInsideTheBoxWithTheUpperBoundExcluded) {
    // The body is a centre followed by full sizes: half of 4, 2 and 6 either side of (0, 10, 0)
    // gives the edges (-2, 9, -3) and (2, 11, 3).
    auto* box = ReadShape<BoxEmitterShape>({0.f, 10.f, 0.f, 4.f, 2.f, 6.f});
    EXPECT_EQ(box->GetBox().MinEdge, vector3df(-2.f, 9.f, -3.f));
    EXPECT_EQ(box->GetBox().MaxEdge, vector3df(2.f, 11.f, 3.f));
    EXPECT_EQ(box->GetPosition(), vector3df(0.f, 10.f, 0.f));
    // Positions fill the box: each unit slice along x gets its share (the
    // remainder of the generator's value taken as a float would put almost
    // every position on the lower face).
    int slices[4] = {};
    for (int i = 0; i < 500; ++i) {
        vector3df p;
        box->GetRandomPosition(p);
        ASSERT_TRUE(p.X >= -2.f && p.X < 2.f && p.Y >= 9.f && p.Y < 11.f && p.Z >= -3.f && p.Z < 3.f) << i;
        // Adding 2 turns X from -2 up to 2 into a slice number from 0 to 3. The range assertion
        // must come first, as it leaves the test before a stray X is used as an index.
        ++slices[int(p.X + 2.f)];
    }
    // An even spread would put 125 of the 500 in each slice; 80 leaves room for chance.
    for (int count : slices) EXPECT_GT(count, 80);
    // An axis of size 0 gives its minimum.
    box->SetBox(zorvex::core::aabbox3d<float>(1.f, 1.f, 1.f, 1.f, 2.f, 1.f));
    vector3df p;
    box->GetRandomPosition(p);
    EXPECT_EQ(p.X, 1.f);
    EXPECT_EQ(p.Z, 1.f);
    box->drop();
}

TEST_F(EmitterShapes, RadialShapesKeepTheirRadiiPlaneAndHeight) {
    // The centre comes first, then the minimum and maximum radius; the cylinder adds its height at
    // the end.
    auto* sphere = ReadShape<SphereEmitterShape>({1.f, 1.f, 1.f, 2.f, 5.f});
    auto* ring = ReadShape<RingEmitterShape>({0.f, 0.f, 7.f, 1.f, 3.f});
    auto* cylinder = ReadShape<CylinderEmitterShape>({0.f, 0.f, 2.f, 1.f, 3.f, 4.f});
    for (int i = 0; i < 300; ++i) {
        vector3df p;
        sphere->GetRandomPosition(p);
        const float d = p.getDistanceFrom(vector3df(1.f, 1.f, 1.f));
        // The lower bound has a small tolerance because rounding can bring a point at the minimum
        // radius just inside it.
        ASSERT_TRUE(d >= 2.f - 1e-4f && d < 5.f) << d;
        ring->GetRandomPosition(p);
        ASSERT_EQ(p.Z, 7.f);
        const float r = std::sqrt(p.X * p.X + p.Y * p.Y);
        ASSERT_TRUE(r >= 1.f - 1e-4f && r < 3.f) << r;
        cylinder->GetRandomPosition(p);
        // The height rises from the given position, 2 up to 6, unlike the box, which is centred on
        // its position.
        ASSERT_TRUE(p.Z >= 2.f && p.Z < 6.f) << p.Z;
    }
    // Equal radii and no height: the minimum radius, no added height.
    cylinder->SetMaxRadius(1.f);
    cylinder->SetHeight(0.f);
    vector3df p;
    cylinder->GetRandomPosition(p);
    EXPECT_EQ(p.Z, 2.f);
    EXPECT_NEAR(std::sqrt(p.X * p.X + p.Y * p.Y), 1.f, 1e-5f);
    sphere->drop();
    ring->drop();
    cylinder->drop();
}

// ---- affectors ----

Particle MovingParticle() {
    Particle p;
    p.position = vector3df(10.f, 5.f, 0.f);
    p.velocity = vector3df(0.f, 0.f, 0.01f);
    p.life = 1.f;
    p.alive = true;
    return p;
}

class Affectors : public ::testing::Test {
protected:
    void SetUp() override { zorvex::core::randomReset(); }
};

TEST_F(Affectors, ADisabledAffectorStillInitialisesButDoesNotAct) {
    RotationAffector rotation(90, 90, 0.f, 1.f);
    ForceAffector force(vector3df(0.f, 1.f, 0.f), 0.f, 1.f);
    rotation.SetEnabled(false);
    force.SetEnabled(false);
    Particle p = MovingParticle();
    // Equal minimum and maximum leave no random choice: 90 degrees a second, stored in radians.
    // Setting it while disabled means an affector enabled later finds the speed already there.
    rotation.OnEmit(p);
    EXPECT_FLOAT_EQ(p.spinSpeed, 90.f * 0.017453292f);
    rotation.Affect(0.5f, 0.5f, p);
    force.Affect(0.5f, 0.5f, p);
    EXPECT_EQ(p.spin, 0.f);
    EXPECT_EQ(p.velocity, vector3df(0.f, 0.f, 0.01f));
}

TEST_F(Affectors, TheForceWindowIncludesBothEnds) {
    ForceAffector force(vector3df(0.f, 1.f, 0.f), 0.25f, 0.5f);
    // The second argument of Affect is the fraction of life that is tested against the window; the
    // first is the time step.
    for (auto [fraction, acts] : std::vector<std::pair<float, bool>>{
             {0.2f, false}, {0.25f, true}, {0.4f, true}, {0.5f, true}, {0.51f, false}}) {
        Particle p = MovingParticle();
        force.Affect(0.1f, fraction, p);
        // The particle starts with no Y velocity, so any change there shows that the force acted.
        EXPECT_EQ(p.velocity.Y != 0.f, acts) << fraction;
    }
}

TEST_F(Affectors, NegativeTimeUndoesForceSpinAndOrbit) {
    ForceAffector force(vector3df(0.f, 0.3f, 0.f), 0.f, 1.f);
    RotationAffector rotation(45, 45, 0.f, 1.f);
    OrbitAffector orbit(nullptr, vector3df(0.f, 30.f, 0.f), vector3df(0.f, 30.f, 0.f), vector3df(0.f, 0.f, 0.f), 0.f, 1.f);
    Particle p = MovingParticle();
    rotation.OnEmit(p);
    orbit.OnEmit(p);
    const Particle start = p;
    // A step forward and the same step back: the force adds 0.06 and removes it, the spin turns 9
    // degrees and returns, and the orbit does the same with 6. The tolerances cover rounding.
    for (float dt : {0.2f, -0.2f}) {
        force.Affect(dt, 0.5f, p);
        rotation.Affect(dt, 0.5f, p);
        orbit.Affect(dt, 0.5f, p);
    }
    EXPECT_NEAR(p.velocity.Y, start.velocity.Y, 1e-6f);
    EXPECT_NEAR(p.spin, 0.f, 1e-6f);
    EXPECT_NEAR(p.position.X, start.position.X, 1e-4f);
    EXPECT_NEAR(p.position.Z, start.position.Z, 1e-4f);
}

TEST_F(Affectors, RepellingOnOneAxisMovesOnlyThatAxisAway) {
    // The flags are attract, then the X, Y and Z axes. Repelling on Y alone pushes the height of 5
    // further from the point at 0 and leaves X and Z exactly as they were.
    AttractionAffector attraction(vector3df(0.f, 0.f, 0.f), 2.f, false, false, true, false);
    Particle p = MovingParticle();
    attraction.Affect(0.5f, 0.5f, p);
    EXPECT_EQ(p.position.X, 10.f);
    EXPECT_EQ(p.position.Z, 0.f);
    EXPECT_GT(p.position.Y, 5.f);
    // A particle exactly on the point has no direction to be pushed in and must stay put, without
    // a division by its zero distance spoiling the position.
    Particle at;
    at.position = vector3df(0.f, 0.f, 0.f);
    attraction.Affect(0.5f, 0.5f, at);
    EXPECT_EQ(at.position, vector3df(0.f, 0.f, 0.f));
}

TEST_F(Affectors, AnOrbitAboutYKeepsTheHeight) {
    OrbitAffector orbit(nullptr, vector3df(0.f, 90.f, 0.f), vector3df(0.f, 90.f, 0.f), vector3df(0.f, 0.f, 0.f), 0.f, 1.f);
    Particle p = MovingParticle();
    orbit.OnEmit(p);
    EXPECT_EQ(p.orbitSpeed, vector3df(0.f, 90.f, 0.f));
    orbit.Affect(1.f, 0.5f, p);
    EXPECT_EQ(p.position.Y, 5.f);
    // A quarter turn in one second takes (10, 5, 0) to (0, 5, 10), so a positive speed about Y
    // turns +X towards +Z.
    EXPECT_NEAR(p.position.X, 0.f, 1e-4f);
    EXPECT_NEAR(p.position.Z, 10.f, 1e-4f);
    // A range below one degree keeps the minimum speed.
    OrbitAffector narrow(nullptr, vector3df(0.f, 10.f, 0.f), vector3df(0.f, 10.5f, 0.f), vector3df(), 0.f, 1.f);
    narrow.OnEmit(p);
    EXPECT_EQ(p.orbitSpeed.Y, 10.f);
}

TEST_F(Affectors, AnOrbitTurnsTheOffsetFromTheCentreThenAddsTheCentreBack) {
    const vector3df centre(3.25f, -2.5f, 7.75f), start(10.1f, 5.3f, 1.7f);
    struct Case {
        int axis;          // the one axis turned about
        float speed;       // degrees a second
        int first, second; // the two coordinates the turn moves
    };
    // Half a second at these speeds turns by 15, 22.5 and -30 degrees.
    const Case cases[] = {{0, 30.f, 1, 2}, {1, 45.f, 0, 2}, {2, -60.f, 0, 1}};
    for (const Case& c : cases) {
        vector3df speed;
        (&speed.X)[c.axis] = c.speed;
        OrbitAffector orbit(nullptr, speed, speed, centre, 0.f, 1.f);
        Particle p = MovingParticle();
        p.position = start;
        orbit.OnEmit(p);
        orbit.Affect(0.5f, 0.5f, p);
        const double degrees = double(c.speed * 0.5f);
        // Sine and cosine are computed in double and only then narrowed. The results are compared
        // exactly, so this rounding and the order of the sums below must match the affector's own
        // arithmetic.
        const float cs = float(std::cos(degrees * (3.14159265358979323846 / 180.0)));
        const float sn = float(std::sin(degrees * (3.14159265358979323846 / 180.0)));
        const float cu = (&centre.X)[c.first], cv = (&centre.X)[c.second];
        const float u = (&start.X)[c.first] - cu, v = (&start.X)[c.second] - cv;
        // Starting from the original position makes the coordinate along the axis part of the
        // check: it must come through unchanged.
        vector3df expected = start;
        (&expected.X)[c.first] = cu + (u * cs - v * sn);
        (&expected.X)[c.second] = cv + (u * sn + v * cs);
        EXPECT_EQ(p.position.X, expected.X) << "about axis " << c.axis;
        EXPECT_EQ(p.position.Y, expected.Y) << "about axis " << c.axis;
        EXPECT_EQ(p.position.Z, expected.Z) << "about axis " << c.axis;
    }
}

TEST_F(Affectors, RotationSpeedsAreWholeDegreesBelowTheMaximum) {
    RotationAffector rotation(0, 360, 0.f, 1.f);
    Particle p;
    bool sawLarge = false;
    for (int i = 0; i < 400; ++i) {
        rotation.OnEmit(p);
        const float degrees = p.spinSpeed / 0.017453292f;
        ASSERT_NEAR(degrees, std::round(degrees), 1e-3f);
        // With whole degrees, a limit of 359.5 admits 359 and shuts out the maximum of 360.
        ASSERT_TRUE(degrees >= 0.f && degrees < 359.5f) << degrees;
        // Guards against speeds that meet the other checks but crowd at the low end of the range.
        sawLarge |= degrees > 300.f;
    }
    EXPECT_TRUE(sawLarge);
    rotation.OnEmitAtEnd(p);
    // The final spin equals the turn of exactly one second at the particle's speed.
    EXPECT_EQ(p.spin, p.spinSpeed);
}

TEST_F(Affectors, ForceAtTheEndOfLifeTakesThirtyMillisecondSteps) {
    ForceAffector force(vector3df(0.f, 1.f, 0.f), 0.f, 1.f);
    Particle p;
    p.life = 0.1f;
    p.velocity = vector3df(0.f, 0.f, 0.f);
    p.position = vector3df(0.f, 0.f, 0.f);
    force.OnEmitAtEnd(p);
    // Four steps (s = 0.03 .. 0.12); the last ends past the life and is
    // outside the window.
    EXPECT_NEAR(p.velocity.Y, 0.09f, 1e-5f);
    // Velocity is updated before position in each step, and the fourth step still moves the
    // particle at the unchanged 0.09. The sum is 0.27, times 30 ms gives 8.1.
    EXPECT_NEAR(p.position.Y, 30.f * (0.03f + 0.06f + 0.09f + 0.09f), 1e-3f);
}

TEST_F(Affectors, BodiesReadAsTheWriterWritesThem) {
    using testsupport::EffectsBinAffector;
    // The four bodies follow one another without separators, so the reads below must keep this
    // order and each must stop exactly where the next body begins.
    BigEndianBytes b;
    b.raw(EffectsBinAffector::Attraction({1.f, 2.f, 3.f}, 4.f, false, true, false, true).body);
    b.raw(EffectsBinAffector::Force({0.f, -1.f, 0.f}, 25, 50).body);
    b.raw(EffectsBinAffector::Orbit({1.f, 0.f, 0.f}, {0.f, 10.f, 0.f}, {0.f, 20.f, 0.f}, 10, 90).body);
    b.raw(EffectsBinAffector::Rotation(-30, 30, 0, 100).body);
    Bytes data(b.bytes());
    // Built with values that differ from the stored ones, so the getters checked below show what
    // Read set.
    AttractionAffector attraction(vector3df(), 1.f, true, true, true, true);
    ForceAffector force(vector3df(), 0.f, 1.f);
    OrbitAffector orbit(nullptr, vector3df(), vector3df(), vector3df(), 0.f, 1.f);
    RotationAffector rotation(0, 360, 0.f, 1.f);
    attraction.Read(data.reader);
    force.Read(data.reader);
    orbit.Read(data.reader);
    rotation.Read(data.reader);
    EXPECT_FALSE(data.reader.HasError());
    EXPECT_EQ(data.reader.Remaining(), 0u);
    EXPECT_EQ(attraction.GetPoint(), vector3df(1.f, 2.f, 3.f));
    EXPECT_FALSE(attraction.GetAttract());
    EXPECT_TRUE(attraction.GetAxisZ());
    EXPECT_FALSE(attraction.GetAxisY());
    // The window is written in percent and held as a fraction: 25 becomes 0.25, and 90 for the
    // orbit becomes 0.9.
    EXPECT_FLOAT_EQ(force.GetLifeStart(), 0.25f);
    EXPECT_FLOAT_EQ(force.GetLifeEnd(), 0.5f);
    EXPECT_EQ(orbit.GetMaxSpeed(), vector3df(0.f, 20.f, 0.f));
    EXPECT_FLOAT_EQ(orbit.GetLifeEnd(), 0.9f);
    EXPECT_EQ(rotation.GetMinSpeed(), -30);
    // The attraction body is written without a life window, so its end remains at the full life.
    EXPECT_EQ(attraction.GetLifeEnd(), 1.f);
}

} // namespace
