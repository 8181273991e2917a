// The newer particle kind's models: births with varied rate and cap, life
// with order-keeping removal, texture cells and colours, sizes, motion and
// spin.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "ParticleTestSupport.h"

namespace {

using namespace particle_test;
using core::vector3df;
using ps::ZNPSParticle;
using Znps = std::unique_ptr<ps::IParticleSystem<ZNPSParticle>>;

// Checks the models one at a time through a single composed system. Each test sets named
// parameters and calls init(), then either runs update() with absolute times or fills the particle
// list with fresh() and calls one init or apply step on it directly. Tests that depend on chance
// copy the system's random state, replay the same draws in the same order and compare results, so
// the number and order of draws are part of what is pinned down. Tracks are replaced by a recorder
// that shows which times a model asked for.
constexpr f32 kPi = 3.1415927f;

// Ownership lies in the returned pointer, so a system ends with the test that made it. Most tests
// here inspect particles and not vertices, so they take the billboard default.
Znps make(bool billboard = true)
{
    return Znps(billboard ? ps::createZNPSBillboardParticleSystem() : ps::createZNPSMeshParticleSystem());
}

// A track of a fixed duration whose value is a function of the time asked
// for; it records every time and key hint.
template <class T>
class RecordingTrack : public ps::IParticleTrack
{
public:
    // The value function is kept by the track and called on each request, so whatever it captures
    // must live as long as the track does.
    RecordingTrack(s32 duration, std::function<T(s32)> value) : m_duration(duration), m_value(std::move(value)) {}
    void getValue(const void*, s32 timeMs, void* out, s32& keyHint, bool interpolate) const override
    {
        // getValue() is const in the interface, so the records below have to be mutable. The
        // caller's out must point at a T, since the cast does not check it.
        times.push_back(timeMs);
        // The hint is stored as it arrives, and this track leaves it unchanged for the caller.
        hints.push_back(keyHint);
        interpolated = interpolate;
        *static_cast<T*>(out) = m_value(timeMs);
    }
    s32 getDuration(const void*) const override { return m_duration; }

    mutable std::vector<s32> times;
    mutable std::vector<s32> hints;
    mutable bool interpolated = false;

private:
    s32 m_duration;
    std::function<T(s32)> m_value;
};

// Gives the address the exact base pointer type that the tests pass to setParameter(). The system
// then refers to the caller's own object, so the track has to outlive the calls that read it.
const ps::IParticleTrack* track(const ps::IParticleTrack& t) { return &t; }

// n default particles, ready for a model to be run on them directly.
void fresh(Znps& s, std::size_t n)
{
    // assign() replaces the whole list, so iterators and references taken from it earlier are no
    // longer valid. The births are bypassed: only the fields that a test sets, or that an init
    // step fills, differ from the defaults.
    s->particles.assign(n, ZNPSParticle());
}

// Compares each axis on its own with an absolute tolerance, for results that pass through
// trigonometry, a matrix or a normalisation and so need not match to the last bit.
void expectNear(const vector3df& a, const vector3df& b, const char* what = "")
{
    EXPECT_NEAR(a.X, b.X, 1e-5f) << what;
    EXPECT_NEAR(a.Y, b.Y, 1e-5f) << what;
    EXPECT_NEAR(a.Z, b.Z, 1e-5f) << what;
}

// ---- generation

TEST(ZNPSGeneration, DefaultsBearOneStillParticleThatDiesAtBirth)
{
    Znps s = make();
    s->init();
    s->update(1.f);
    EXPECT_TRUE(s->particles.empty()) << "life 0: dead in the update of its birth";

    // A life of 10 outlasts the three updates below, so the particle can be followed. The second
    // init() also restarts the clock: the update to time 1 that follows counts a full second
    // again.
    s->setParameter("Life", 10.f);
    s->init();
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 1u);
    // A copy, not a reference, because the later updates work on the stored particle itself.
    const ZNPSParticle born = s->particles[0];
    EXPECT_EQ(born.size, vector3df(0, 0, 0));
    s->update(2.f);
    s->update(3.f);
    ASSERT_EQ(s->particles.size(), 1u) << "capped at one";
    EXPECT_EQ(s->particles[0].position, born.position);
    EXPECT_EQ(s->particles[0].spinAngle, born.spinAngle);
    // The update that bears a particle also ages it, so three steps of one second give 1 + 1 + 1 =
    // 3.
    EXPECT_EQ(s->particles[0].age, 3.f);
}

TEST(ZNPSGeneration, BirthsCarryTheirFractionAndDrawEveryUpdate)
{
    Znps s = make();
    s->setParameter("BirthRate", 2.f);
    // A cap of 0 means no limit. The default of 1 would stop the count at the first particle.
    s->setParameter("MaxParticles", s32(0));
    s->setParameter("Life", 100.f);
    s->init();
    // The carry is a member of the generation model, which is one of the bases of the composed
    // system, so a cast from the system reaches it.
    auto* generation = dynamic_cast<ps::ZNPSGenerationModel<ZNPSParticle>*>(s.get());
    ASSERT_NE(generation, nullptr);
    std::vector<std::size_t> counts;
    std::vector<f32> carries;
    for (int i = 1; i <= 6; ++i)
    {
        // Each step adds 2 x 0.25 = 0.5 of a birth. Update 1 carries 0.5 and bears none, update 2
        // reaches 1.0, bears one and carries 0, and so on. These values are exact in binary, which
        // is why the carries can be compared with ==.
        s->update(0.25f * f32(i));
        counts.push_back(s->particles.size());
        carries.push_back(generation->birthCarry);
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 1, 1, 2, 2, 3}));
    EXPECT_EQ(carries, (std::vector<f32>{0.5f, 0.f, 0.5f, 0.f, 0.5f, 0.f}));

    // Without births an update still draws twice: the birth variation (0
    // here) and the batch's walk amplitude.
    Znps idle = make();
    idle->setParameter("BirthRate", 0.f);
    idle->init();
    for (int i = 1; i <= 3; ++i)
    {
        // The prediction works on a copy taken just before the update, so it does not advance the
        // system's own state. An added or dropped draw in an idle update would shift the random
        // values of whatever follows it.
        s32 expected = idle->randomState;
        ps::randomStep(expected);
        ps::randomStep(expected);
        idle->update(f32(i));
        EXPECT_EQ(idle->randomState, expected) << "update " << i;
    }
}

TEST(ZNPSGeneration, CapVariesAtEveryInitFromTheLastValue)
{
    Znps s = make();
    s->setParameter("MaxParticles", s32(100));
    s->setParameter("MaxParticlesVariation", s32(10));
    s->init();
    // The cap's variation is the first draw after init() has started from the seed, so replaying
    // one draw from the seed predicts it.
    s32 state = s->seed;
    // The draw is spread to -1..1, scaled by 10 and cut towards zero. A draw strictly between 0
    // and 1 therefore gives a whole number from -9 to 9, which is where the bounds 91 and 109 come
    // from.
    const s32 delta = s32((ps::randomUnit(&state) * 2.f - 1.f) * 10.f);
    const s32 first = *s->getParameterAs<s32>("MaxParticles");
    EXPECT_EQ(first, 100 + delta);
    EXPECT_GE(first, 91);
    EXPECT_LE(first, 109);
    // Time running backwards restarts the system, which varies it again.
    s->update(2.f);
    s->update(1.f);
    // The restart draws from the same seed and so gets the same delta, but applies it to the cap
    // that the first init() wrote back. With a delta of 4 the cap would go 100, 104, 108.
    EXPECT_EQ(*s->getParameterAs<s32>("MaxParticles"), 100 + 2 * delta);
}

TEST(ZNPSGeneration, CapStaysUsableAfterItsVariation)
{
    // A seed whose first draw lowers the cap.
    s32 seed = 1;
    // randomUnit() advances the state it is given, so each candidate seed is copied afresh. The
    // loop stops at a first draw of at most 0.25, which the variation maps to -0.5 or lower: with
    // 1000 as the range, at least 500 below the cap.
    for (s32 state = seed; ps::randomUnit(&state) > 0.25f; state = ++seed)
    {
    }
    Znps s = make();
    s->seed = seed;
    s->setParameter("MaxParticlesVariation", s32(1000));
    // With the default life of 0 the list would be empty in any case, and the check on the cap
    // would prove nothing.
    s->setParameter("Life", 10.f);
    s->init();
    s32 state = seed;
    // The 1 is the default cap, which this test leaves in place.
    const s32 varied = 1 + s32((ps::randomUnit(&state) * 2.f - 1.f) * 1000.f);
    EXPECT_LT(varied, 0);
    EXPECT_EQ(*s->getParameterAs<s32>("MaxParticles"), varied) << "the varied cap is written back as drawn";
    s->update(1.f);
    EXPECT_TRUE(s->particles.empty()) << "a cap varied below 0 holds no particle";

    // A negative cap bears nothing and needs no vertex memory.
    BasicRenderedSystem<ZNPSParticle> r;
    // Zero and negative caps differ: -5 admits no particle, although 100 births are due in the
    // update, while the 0 used further down lifts the limit.
    r.system->setParameter("MaxParticles", s32(-5));
    r.system->setParameter("BirthRate", 100.f);
    r.system->setParameter("Life", 10.f);
    r.system->init();
    r.system->update(1.f);
    EXPECT_TRUE(r.system->particles.empty());
    EXPECT_EQ(r.system->getRenderBufferSizeNeeded(), 0u);

    // No cap at all.
    Znps open = make();
    open->setParameter("MaxParticles", s32(0));
    open->setParameter("BirthRate", 1000.f);
    open->setParameter("Life", 10.f);
    open->init();
    open->update(1.f);
    // 1000 births per second over one second arrive in a single update, and none is held back.
    EXPECT_EQ(open->particles.size(), 1000u);
}

TEST(ZNPSGeneration, CapLoweredBelowTheLiveCountCutsAndBearsNone)
{
    Znps s = make();
    s->setParameter("MaxParticles", s32(0));
    s->setParameter("BirthRate", 10.f);
    s->setParameter("Life", 100.f);
    s->init();
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 10u);
    s->setParameter("MaxParticles", s32(3));
    // generateParticles() is called without update(), so the test sets both ends of the time step
    // itself. One second at a rate of 10 would owe ten more births if the cap left room.
    s->previousTime = 1.f;
    s->time = 2.f;
    // The returned iterator marks the first newborn, so the init steps can run from there to the
    // end of the list. Equal to end() means that there is nothing to initialise.
    const auto first = s->generateParticles();
    EXPECT_EQ(s->particles.size(), 3u);
    EXPECT_TRUE(first == s->particles.end());
}

// ---- life

TEST(ZNPSLife, RemovalKeepsTheSurvivorsInOrder)
{
    Znps s = make();
    // After one second the ages are 1, apart from the sixth particle. Life 1 is already over at
    // age 1, so a particle lives only while its age is below its life. A comparison with NaN is
    // false, hence the last one does not count as expired.
    const f32 lives[] = {5.f, 1.f, 5.f, 0.5f, 5.f, 3.f, std::nanf("")};
    fresh(s, std::size(lives));
    for (std::size_t i = 0; i < std::size(lives); ++i)
    {
        s->particles[i].life = lives[i];
        // X serves as a tag holding the original index, so the surviving order can be read back
        // after the removal has moved particles about.
        s->particles[i].position.X = f32(i);
    }
    // Its life of 3 is not used up at age -2, so a negative age must be a cause of death by
    // itself.
    s->particles[5].age = -3.f; // ages to -2: dead
    s->deltaTime = 1.f;
    s->applyPLife(s->particles.begin(), s->particles.end());
    std::vector<f32> kept;
    for (const ZNPSParticle& p : s->particles)
        kept.push_back(p.position.X);
    EXPECT_EQ(kept, (std::vector<f32>{0, 2, 4, 6})) << "a NaN life keeps its particle";
    EXPECT_EQ(s->particles[0].age, 1.f);
}

// ---- colour

std::vector<std::array<f32, 4>> cells(const Znps& s)
{
    // The four values are U start, V start, U end and V end, in the order in which the particle
    // stores them.
    std::vector<std::array<f32, 4>> out;
    for (const ZNPSParticle& p : s->particles)
        out.push_back({p.texCoordRect[0], p.texCoordRect[1], p.texCoordRect[2], p.texCoordRect[3]});
    return out;
}

TEST(ZNPSColour, AtlasCellsRunInSequenceAndFlip)
{
    using Cell = std::array<f32, 4>;
    Znps s = make();
    // Two columns by two rows give four cells, walked along a row before the next row begins. Cell
    // n has column n % 2 and row n / 2, so cell 1 spans U 0.5 to 1 and V 0 to 0.5. The fifth
    // particle wraps round to cell 0.
    s->setParameter("TextureSubDiviseH", s32(2));
    s->setParameter("TextureSubDiviseV", s32(2));
    s->init();
    fresh(s, 5);
    s->initPColor(s->particles.begin(), s->particles.end());
    EXPECT_EQ(cells(s), (std::vector<Cell>{{0, 0, 0.5f, 0.5f},
                                           {0.5f, 0, 1, 0.5f},
                                           {0, 0.5f, 0.5f, 1},
                                           {0.5f, 0.5f, 1, 1},
                                           {0, 0, 0.5f, 0.5f}}));
    // The sequence survives init().
    s->init();
    // Five cells have been handed out by now, so the counter stands at 5 and the next particle
    // takes 5 % 4 = cell 1. A reset in init() would give cell 0 here.
    fresh(s, 1);
    s->initPColor(s->particles.begin(), s->particles.end());
    EXPECT_EQ(cells(s)[0], (Cell{0.5f, 0, 1, 0.5f}));

    Znps flipped = make();
    // A flip exchanges the start and end of its axis and leaves the other axis alone: U 0..1
    // becomes 1..0 while V stays 0..1.
    flipped->setParameter("FlipU", s32(1));
    fresh(flipped, 1);
    flipped->initPColor(flipped->particles.begin(), flipped->particles.end());
    EXPECT_EQ(cells(flipped)[0], (Cell{1, 0, 0, 1})) << "the default rectangle flips too";
    flipped->setParameter("FlipV", s32(1));
    fresh(flipped, 1);
    flipped->initPColor(flipped->particles.begin(), flipped->particles.end());
    EXPECT_EQ(cells(flipped)[0], (Cell{1, 1, 0, 0}));

    // Divisions below 1 count as 1.
    Znps odd = make();
    // A column count taken as 0 could not be divided by. Read as 1, each cell covers the full
    // width, and the two rows split V at 0.5.
    odd->setParameter("TextureSubDiviseH", s32(0));
    odd->setParameter("TextureSubDiviseV", s32(2));
    fresh(odd, 2);
    odd->initPColor(odd->particles.begin(), odd->particles.end());
    EXPECT_EQ(cells(odd), (std::vector<Cell>{{0, 0, 1, 0.5f}, {0, 0.5f, 1, 1}}));
}

TEST(ZNPSColour, RandomCellsThenOpaqueRandomColoursAfterTheWholeBatch)
{
    Znps s = make();
    s->setParameter("TextureSubDiviseH", s32(3));
    s->setParameter("TextureSubDiviseV", s32(2));
    s->setParameter("TextureSubDiviseRandomPick", s32(1));
    s->setParameter("RandomColor", s32(1));
    s->init();
    fresh(s, 2);
    // Taken after init(), which restarts the random state, and before the step under test, so the
    // replay begins at the step's own first draw.
    s32 state = s->randomState;
    s->initPColor(s->particles.begin(), s->particles.end());
    std::vector<s32> picks;
    // The picks of both particles are replayed before either colour. Alternating pick and colour
    // per particle would consume the same number of draws but give different results.
    for (int i = 0; i < 2; ++i)
        picks.push_back(s32(ps::randomUnit(&state) * 6.f));
    for (int i = 0; i < 2; ++i)
    {
        const ZNPSParticle& p = s->particles[std::size_t(i)];
        // The pick is a cell number from 0 to 5. With three columns, a pick of 4 means column 1
        // and row 1, so U starts at 1/3 and V at 1/2.
        EXPECT_FLOAT_EQ(p.texCoordRect[0], f32(picks[std::size_t(i)] % 3) / 3.f);
        EXPECT_FLOAT_EQ(p.texCoordRect[1], f32(picks[std::size_t(i)] / 3) / 2.f);
        // The channels are drawn blue first, then green, then red. Each is cut to a whole number
        // after scaling by 255, and alpha is fixed at 255 without a draw.
        const u32 b = u32(ps::randomUnit(&state) * 255.f);
        const u32 g = u32(ps::randomUnit(&state) * 255.f);
        const u32 r = u32(ps::randomUnit(&state) * 255.f);
        EXPECT_EQ(p.color.color, video::SColor(255, r, g, b).color) << i;
    }
    // Equal end states show that the step made exactly the replayed draws and no more.
    EXPECT_EQ(s->randomState, state);
}

// The generator state whose next step is 2^31 - 2, the draw that rounds to
// 1.0f: the step's inverse applied to -1 modulo 2^31 - 1.
s32 stateBeforeTheLargestDraw()
{
    // The modulus 2^31 - 1 is prime, so by Fermat's little theorem the inverse of the multiplier
    // is its power m - 2. The loop finds it by repeated squaring, and each product stays below
    // 2^62, which fits in s64.
    const s64 m = 2147483647;
    s64 inverse = 1, base = 48271;
    for (s64 e = m - 2; e > 0; e >>= 1, base = base * base % m)
        if (e & 1)
            inverse = inverse * base % m;
    // This equals m minus the inverse. One step multiplies it by 48271 and gives -1 modulo m,
    // which is m - 1 = 2147483646, the largest state that the generator can reach.
    return s32((m - 1) * inverse % m);
}

TEST(ZNPSColour, ARandomCellDrawOfOneStaysInTheAtlas)
{
    Znps s = make();
    s->setParameter("TextureSubDiviseH", s32(2));
    s->setParameter("TextureSubDiviseV", s32(2));
    s->setParameter("TextureSubDiviseRandomPick", s32(1));
    fresh(s, 1);
    s->randomState = stateBeforeTheLargestDraw();
    s32 probe = s->randomState;
    // Checks the premise on a copy. If the draw were not exactly 1, the test would pass without
    // touching the edge it is meant for.
    ASSERT_EQ(ps::randomUnit(&probe), 1.f);
    s->initPColor(s->particles.begin(), s->particles.end());
    // A draw of 1 times four cells gives 4, one past the last index. The particle has to land in
    // cell 3, column 1 and row 1, and not in a row below the texture.
    EXPECT_EQ(cells(s)[0], (std::array<f32, 4>{0.5f, 0.5f, 1, 1})) << "the last cell";
}

TEST(ZNPSColour, TheCellSequenceRunsOnPastTheCountersRange)
{
    using Cell = std::array<f32, 4>;
    Znps s = make();
    s->setParameter("TextureSubDiviseH", s32(2));
    s->setParameter("TextureSubDiviseV", s32(2));
    // The counter is never reset: a long-running effect reaches its end.
    auto* colour = dynamic_cast<ps::ZNPSColorModel<ZNPSParticle>*>(s.get());
    ASSERT_NE(colour, nullptr);
    // 2147483647 % 4 is 3, so the first particle takes the last cell. The next count, 2^31, is a
    // multiple of 4, so the sequence must go on with cells 0, 1 and 2 as if no limit had been
    // passed.
    colour->cellCounter = 0x7FFFFFFF;
    fresh(s, 4);
    s->initPColor(s->particles.begin(), s->particles.end());
    EXPECT_EQ(cells(s), (std::vector<Cell>{{0.5f, 0.5f, 1, 1}, {0, 0, 0.5f, 0.5f}, {0.5f, 0, 1, 0.5f}, {0, 0.5f, 0.5f, 1}}));
}

TEST(ZNPSColour, TracksRunOverTheLifeOrOverTheAge)
{
    // The colour's raw value is the time in milliseconds, so the checks below read the requested
    // time straight from the particle.
    RecordingTrack<video::SColor> colour(2000, [](s32 ms) { return video::SColor(u32(ms)); });
    Znps s = make();
    s->setParameter("DiffuseColorTrack", track(colour));
    s->init();
    EXPECT_TRUE(s->hasColorAnimationTrack());
    fresh(s, 1);
    s->particles[0].age = 0.5f;
    s->particles[0].life = 2.f;
    s->applyPColor(s->particles.begin(), s->particles.end());
    // Mapping 1 (the default): a quarter of the life is a quarter of the track.
    EXPECT_EQ(s->particles[0].color.color, 500u);
    EXPECT_EQ(colour.hints.back(), 7);
    EXPECT_TRUE(colour.interpolated);

    // Mapping 0 leaves the life out of the sum: with the offset at its default of 0, 2000 ms x (0
    // + 0.5) is 1000.
    s->setParameter("AnimKeyMappingType", s32(0));
    s->applyPColor(s->particles.begin(), s->particles.end());
    EXPECT_EQ(s->particles[0].color.color, 1000u) << "duration x (offset + age)";
}

TEST(ZNPSColour, TextureTransformTrackGivesTheMatrix)
{
    // The transform is the same at each time. What varies between the two particles is the time
    // asked for, which the track records.
    RecordingTrack<ps::STextureTransform> transform(1000, [](s32) {
        ps::STextureTransform t;
        t.translateU = 0.25f;
        t.rotation = kPi / 2.f;
        t.scaleU = 2.f;
        return t;
    });
    Znps s = make();
    s->setParameter("TextureTransformTrack", track(transform));
    s->setParameter("AnimOffset", 1.f);
    s->setParameter("AnimOffsetVariation", 0.5f);
    s->init();
    fresh(s, 2);
    s32 state = s->randomState;
    s->initPColor(s->particles.begin(), s->particles.end());
    const f32 u = ps::randomUnit(&state);
    // The offset lies within half a unit's spread round 1, from 0.75 to 1.25. The terms are added
    // in this order to follow the rounding of the float sum.
    EXPECT_FLOAT_EQ(s->particles[0].animOffset, u * 0.5f + 0.5f * -0.5f + 1.f);
    for (ZNPSParticle& p : s->particles)
    {
        p.life = 1.f;
        // Clearing the drawn offset makes the expected times depend on age and life alone: ages 0
        // and 0.5 of life 1 give 0 and 500 ms.
        p.animOffset = 0.f;
    }
    s->particles[1].age = 0.5f;
    s->applyPColor(s->particles.begin(), s->particles.end());
    const ZNPSParticle& p = s->particles[0];
    // At a quarter turn the cosine is 0 and the sine 1. Elements 0 and 1 carry the U scale, giving
    // 2 x 0 and 2 x -1. Element 2 is the U shift, and element 3 is the sine without the U scale.
    EXPECT_NEAR(p.textureMatrix[0], 0.f, 1e-6f);
    EXPECT_NEAR(p.textureMatrix[1], -2.f, 1e-6f);
    EXPECT_EQ(p.textureMatrix[2], 0.25f);
    EXPECT_NEAR(p.textureMatrix[3], 1.f, 1e-6f);
    EXPECT_EQ(transform.times, (std::vector<s32>{0, 500}));
    // The transform track is asked for its value without interpolation, unlike the colour track,
    // which is asked with it.
    EXPECT_FALSE(transform.interpolated);
}

// ---- size

TEST(ZNPSSize, BirthUsesTheScaleAndLaterTheTrackWhenFlagged)
{
    // The scale's X depends on the time while Y and Z differ from the fixed scale of 2, so each
    // axis shows which source was used.
    RecordingTrack<vector3df> scale(1000, [](s32 ms) { return vector3df(f32(ms) / 100.f, 1.f, 2.f); });
    Znps s = make();
    s->setParameter("TargetSize", vector3df(1, 2, 3));
    s->setParameter("SizeVariation", vector3df(0.5f, 0, 0));
    s->setParameter("SizeScale", vector3df(2, 2, 2));
    s->setParameter("SizeScaleTrack", track(scale));
    s->setParameter("SizeScaleOverLife", s32(1));
    s->init();
    fresh(s, 1);
    s32 state = s->randomState;
    s->initPSize(s->particles.begin(), s->particles.end());
    const f32 u = ps::randomUnit(&state);
    ZNPSParticle& p = s->particles[0];
    // The first draw goes to X, and the base size falls between 0.5 and 1.5. The scale is kept out
    // of baseSize, so later steps can apply another one without building on the last.
    EXPECT_EQ(p.baseSize.X, u * 0.5f * 2.f - 0.5f + 1.f);
    EXPECT_EQ(p.baseSize.Y, 2.f);
    EXPECT_EQ(p.size, vector3df(p.baseSize.X * 2.f, 4, 6)) << "birth ignores the track";

    p.age = 1.f;
    p.life = 4.f;
    s->applyPSize(s->particles.begin(), s->particles.end());
    // A quarter of the life asks for 250 ms, where the track gives (2.5, 1, 2). Applied to the
    // base (X, 2, 3) this makes (2.5 X, 2, 6).
    expectNear(p.size, vector3df(p.baseSize.X * 2.5f, 2, 6));

    // With the flag cleared the fixed scale is used again, even though the track is still set.
    s->setParameter("SizeScaleOverLife", s32(0));
    s->applyPSize(s->particles.begin(), s->particles.end());
    expectNear(p.size, vector3df(p.baseSize.X * 2.f, 4, 6));
}

// ---- motion

TEST(ZNPSMotion, UndirectedEmissionIsNotTurnedAndLeavesTheEmitDirection)
{
    core::CMatrix4<f32> world;
    // The turn would show up as X and Y exchanged, so a match with the unturned replay proves that
    // the world matrix is left out when Direction is zero.
    world.setRotationDegrees(vector3df(0, 0, 90));
    Znps s = make();
    s->setParameter("Speed", 2.f);
    s->setParameter("MotionRandom", 3.f);
    s->init();
    s->worldMatrix = &world;
    fresh(s, 2);
    s32 state = s->randomState;
    s->initPMotion(s->particles.begin(), s->particles.end());
    // One draw is made for the whole batch before the first particle. Without this step each
    // replayed component would be one draw out.
    ps::randomUnit(&state); // the batch's walk amplitude
    for (const ZNPSParticle& p : s->particles)
    {
        // Initialisers in one declaration run from left to right, so the order of the draws is
        // fixed. As arguments of one constructor call it would not be.
        const f32 u1 = ps::randomUnit(&state), u2 = ps::randomUnit(&state), u3 = ps::randomUnit(&state);
        // The first draw ends up in Z and the last in X. The vector is then stretched to the speed
        // of 2, so the draws decide only its direction.
        vector3df d(u3 - 0.5f, u2 - 0.5f, u1 - 0.5f);
        d *= 2.f / d.getLength();
        expectNear(p.velocity, d, "velocity");
        EXPECT_EQ(p.emitDirection, vector3df(0, 0, 0));
        EXPECT_EQ(p.motionRandom, 3.f);
    }
}

TEST(ZNPSMotion, DirectedEmissionTurnsWithTheWorld)
{
    core::CMatrix4<f32> world;
    // Elements 0 and 1 hold the image of the X axis and 4 and 5 that of the Y axis. X goes to (0,
    // 1, 0), a quarter turn about Z with exact entries.
    world[0] = 0.f;
    world[1] = 1.f;
    world[4] = -1.f;
    world[5] = 0.f;
    world[10] = 1.f;
    Znps s = make();
    s->setParameter("Direction", vector3df(1, 0, 0));
    s->setParameter("Speed", 4.f);
    s->init();
    s->worldMatrix = &world;
    fresh(s, 1);
    s->initPMotion(s->particles.begin(), s->particles.end());
    expectNear(s->particles[0].emitDirection, vector3df(0, 1, 0));
    expectNear(s->particles[0].velocity, vector3df(0, 4, 0));

    // No world matrix reads as the identity.
    s->worldMatrix = nullptr;
    // Running the step again on the same particle overwrites its direction, so the turned result
    // from above does not linger.
    s->initPMotion(s->particles.begin(), s->particles.end());
    expectNear(s->particles[0].emitDirection, vector3df(1, 0, 0));
}

TEST(ZNPSMotion, SpeedScaleFollowsItsTrackOrItsFloat)
{
    RecordingTrack<f32> ramp(1000, [](s32 ms) { return f32(ms) / 1000.f; });
    Znps s = make();
    s->init();
    fresh(s, 1);
    ZNPSParticle& p = s->particles[0];
    p.velocity = vector3df(1, 0, 0);
    p.age = 1.f;
    p.life = 4.f;
    s->deltaTime = 1.f;
    EXPECT_TRUE(s->setParameter("SpeedScale", 3.f));
    // One name holds a float and a track side by side, and the type passed to setParameter()
    // decides which is written. Setting the track must leave the float at 3.
    EXPECT_TRUE(s->setParameter("SpeedScale", track(ramp)));
    EXPECT_EQ(*s->getParameterAs<f32>("SpeedScale"), 3.f);

    // Flag 0: the word is the float.
    s->applyPMotion(s->particles.begin(), s->particles.end());
    // The move is velocity 1 x scale 3 x one second. The track is set but not asked at all.
    EXPECT_EQ(p.position.X, 3.f);
    EXPECT_TRUE(ramp.times.empty());
    // Flag 1: the track at the life fraction.
    s->setParameter("SpeedScaleOverLife", s32(1));
    s->applyPMotion(s->particles.begin(), s->particles.end());
    // Age 1 of life 4 asks for 250 ms, where the ramp gives 0.25, and the step adds that to the
    // earlier 3. The null track below falls back to the float and adds 3 again.
    EXPECT_FLOAT_EQ(p.position.X, 3.25f);
    EXPECT_EQ(ramp.times, (std::vector<s32>{250}));
    // A flag over a float alone reads the float.
    s->setParameter("SpeedScale", static_cast<const ps::IParticleTrack*>(nullptr));
    s->applyPMotion(s->particles.begin(), s->particles.end());
    EXPECT_FLOAT_EQ(p.position.X, 6.25f);
}

TEST(ZNPSMotion, RandomWalkScalesWithAmplitudeAndScale)
{
    Znps s = make();
    s->setParameter("MotionRandomScale", 2.f);
    s->init();
    fresh(s, 1);
    // The amplitude comes from the particle and the scale from the system, and both multiply the
    // step. With the velocity at 0 the walk is the only cause of movement.
    s->particles[0].motionRandom = 4.f;
    s->particles[0].life = 1.f;
    s->deltaTime = 0.5f;
    s32 state = s->randomState;
    s->applyPMotion(s->particles.begin(), s->particles.end());
    const f32 u1 = ps::randomUnit(&state), u2 = ps::randomUnit(&state), u3 = ps::randomUnit(&state);
    // The factors 4 x 2 x 0.5 make 4, so each axis moves by less than 2 either way. As at birth,
    // the first draw goes to Z. The apply step makes no batch draw before it.
    EXPECT_EQ(s->particles[0].position, vector3df((u3 - 0.5f) * 4.f * 2.f * 0.5f, (u2 - 0.5f) * 4.f * 2.f * 0.5f,
                                                  (u1 - 0.5f) * 4.f * 2.f * 0.5f));
}

// ---- spin

TEST(ZNPSSpin, RateInDegreesPerSecondTimesTheScale)
{
    Znps s = make();
    s->setParameter("SpinTime", 90.f);
    s->setParameter("SpinScale", 1.f);
    s->init();
    fresh(s, 1);
    s->initPSpin(s->particles.begin(), s->particles.end());
    // The checks measure from the start angle, so they hold whatever angle the init step chose.
    const f32 start = s->particles[0].spinAngle;
    s->deltaTime = 1.f;
    s->applyPSpin(s->particles.begin(), s->particles.end());
    // 90 degrees per second for one second is stored as pi/2 radians. A second step adds the same
    // again, so the angle accumulates.
    EXPECT_NEAR(s->particles[0].spinAngle - start, kPi / 2.f, 1e-5f);
    s->applyPSpin(s->particles.begin(), s->particles.end());
    EXPECT_NEAR(s->particles[0].spinAngle - start, kPi, 1e-5f);

    // Scale 0 (the default) keeps the angle.
    s->setParameter("SpinScale", 0.f);
    const f32 kept = s->particles[0].spinAngle;
    s->applyPSpin(s->particles.begin(), s->particles.end());
    EXPECT_EQ(s->particles[0].spinAngle, kept);
}

TEST(ZNPSSpin, KeptAlignedAnglesFollowTheMotionOnScreen)
{
    struct Case
    {
        vector3df velocity;
        f32 angle;
    };
    // The angle is measured from +Y towards +X, as atan2(X, Y): (1, 1) gives pi/4 and (-2, 0)
    // gives -pi/2. Z plays no part, as (0, -3, 5) shows. A particle at rest has no direction and
    // takes pi/2.
    const Case cases[] = {
        {{1, 1, 0}, kPi / 4.f},     {{-1, 1, 0}, -kPi / 4.f}, {{0, 0, 0}, kPi / 2.f},
        {{0, -3, 5}, kPi},          {{2, 0, 0}, kPi / 2.f},   {{-2, 0, 0}, -kPi / 2.f},
    };
    Znps s = make();
    s->setParameter("SpinKeepAlignedToMotion", s32(1));
    s->setParameter("StartAngleType", s32(2));
    s->init();
    for (const Case& c : cases)
    {
        fresh(s, 1);
        s->particles[0].velocity = c.velocity;
        s->initPSpin(s->particles.begin(), s->particles.end());
        EXPECT_NEAR(s->particles[0].spinAngle, c.angle, 1e-6f) << c.velocity.X << "," << c.velocity.Y;
        // The velocity has not changed, so applying the step has to leave the angle as it was.
        s->applyPSpin(s->particles.begin(), s->particles.end());
        EXPECT_NEAR(s->particles[0].spinAngle, c.angle, 1e-6f);
    }

    // Start type 1: the phase stays while the direction does, and turns with it.
    s->setParameter("StartAngleType", s32(1));
    s->setParameter("SpinPhase", 30.f);
    // The particle needs a new init step under type 1, because the later steps turn its angle by
    // the change of direction since the one before.
    fresh(s, 1);
    s->particles[0].velocity = vector3df(0, 1, 0);
    s->initPSpin(s->particles.begin(), s->particles.end());
    EXPECT_NEAR(s->particles[0].spinAngle, kPi / 6.f, 1e-6f);
    // Only the length changes here, from 1 to 5. The direction is still +Y, so the angle stays at
    // the phase of 30 degrees.
    s->particles[0].velocity = vector3df(0, 5, 0);
    s->applyPSpin(s->particles.begin(), s->particles.end());
    EXPECT_NEAR(s->particles[0].spinAngle, kPi / 6.f, 1e-6f);
    s->particles[0].velocity = vector3df(1, 0, 0);
    s->applyPSpin(s->particles.begin(), s->particles.end());
    // Going from +Y to +X turns the direction by pi/2, and this is added to the phase of pi/6.
    EXPECT_NEAR(s->particles[0].spinAngle, kPi / 6.f + kPi / 2.f, 1e-6f);
}

TEST(ZNPSSpin, AxisPivotAndUnknownStartType)
{
    core::CMatrix4<f32> world;
    world.setRotationDegrees(vector3df(0, 0, 90));
    Znps s = make();
    s->setParameter("StartAngleType", s32(7));
    s->setParameter("SpinAxis", vector3df(2, 0, 0));
    s->setParameter("SpinPivotPoint", vector3df(1, 1, 1));
    s->init();
    fresh(s, 1);
    // The pivot is the pivot point times size over base size, per axis. X gives 1 x 4 / 2 = 2,
    // while Y would be 3 / 0 and Z 0 / 0, so both are set to 0.
    s->particles[0].size = vector3df(4, 3, 0);
    s->particles[0].baseSize = vector3df(2, 0, 0);
    s->initPSpin(s->particles.begin(), s->particles.end());
    EXPECT_EQ(s->particles[0].spinAngle, 0.f) << "an unknown start type starts at 0";
    EXPECT_EQ(s->particles[0].pivot, vector3df(2, 0, 0)) << "a zero base gives pivot 0";
    // The axis was given with length 2 and is stored with length 1.
    expectNear(s->particles[0].spinAxis, vector3df(1, 0, 0));

    // In local space the axis turns with the world; without one it stays.
    s->setParameter("SpinAxisInLocalSpace", s32(1));
    EXPECT_TRUE(s->isSpinAxisInLocalSpace());
    s->initPSpin(s->particles.begin(), s->particles.end());
    expectNear(s->particles[0].spinAxis, vector3df(1, 0, 0));
    s->worldMatrix = &world;
    s->initPSpin(s->particles.begin(), s->particles.end());
    expectNear(s->particles[0].spinAxis, vector3df(0, 1, 0));
}

TEST(ZNPSSpin, OrientationAnswersComeFromTheSettings)
{
    Znps s = make(false);
    EXPECT_FALSE(s->isSpinAxisInLocalSpace());
    EXPECT_FALSE(s->isAlignUp());
    EXPECT_FALSE(s->isKeepAlignUp());
    // The two pointers are compared, not the vectors: getUpVector() has to hand out the
    // parameter's own storage, so a later setParameter() shows through it.
    EXPECT_EQ(s->getUpVector(), s->getParameter("UpVector"));
    s->setParameter("AlignUpToVelocity", s32(1));
    // Any value other than 0 is meant to switch the flag on, so 2 is used here as well as 1.
    s->setParameter("KeepAlignUpToVelocity", s32(2));
    EXPECT_TRUE(s->isAlignUp());
    EXPECT_TRUE(s->isKeepAlignUp());
}

} // namespace
