// The particle context and update cycle, the models and the manager.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ParticleTestSupport.h"

namespace {

using namespace particle_test;
using core::vector3df;

// Builds a billboard particle system through the manager and hands it to a unique_ptr, so it dies
// with the test that made it. The tests share one path: set named parameters, call init(), then
// call update() with an absolute time in seconds rather than a step length, and read the particle
// array directly. Random draws come from a seed held in each system, so results can be compared
// exactly between two systems or replayed by hand. Where a test needs one model's own state, it
// reaches it with a dynamic_cast from the system.
System billboardSystem() { return System(ps::PSManager::getInstance()->createBillboardParticleSystem()); }

TEST(ParticleContext, HashesNamesAsBoostCombinesSignedChars)
{
    EXPECT_EQ(ps::hashString("abc"), 0xFB515711u);
    EXPECT_EQ(ps::hashString(""), 0u);
    // A byte above 127 is sign-extended.
    u32 h = 0;
    // Starting from h = 0 this gives 0x9E3779B9 + 0xFFFFFFFF, which wraps to 0x9E3779B8. Without
    // sign extension the byte would add only 0xFF and give 0x9E377AB8, so the expectation tells
    // the two readings apart.
    h ^= (h << 6) + (h >> 2) + 0x9E3779B9u + 0xFFFFFFFFu;
    EXPECT_EQ(ps::hashString("\xFF"), h);
}

TEST(ParticleContext, GeneratorMatchesTheMinimalStandardIn64Bits)
{
    s32 state = 123456789;
    s64 reference = 123456789;
    for (int i = 0; i < 1000; ++i)
    {
        // The product can reach about 1.04e14, far beyond 32 bits, so the reference is kept in
        // s64. The state stays between 1 and 2147483646 because the modulus is prime and the seed
        // is not a multiple of it.
        reference = reference * 48271 % 2147483647;
        const f32 u = ps::randomUnit(&state);
        ASSERT_EQ(state, reference);
        // The division is done in f64 and narrowed once at the end. The comparison is exact, so
        // dividing in f32 could already fail it through different rounding.
        ASSERT_EQ(u, f32(f64(reference) / 2147483647.0));
    }
}

TEST(ParticleContext, TypedParametersWriteOnlyTheirOwnType)
{
    System system = billboardSystem();
    EXPECT_TRUE(system->setParameter("BirthRate", 3.f));
    EXPECT_EQ(*system->getParameterAs<f32>("BirthRate"), 3.f);
    // An int written to a float, and a float to an int, write nothing.
    EXPECT_FALSE(system->setParameter("BirthRate", s32(7)));
    EXPECT_FALSE(system->setParameter("MaxParticles", 7.f));
    EXPECT_EQ(*system->getParameterAs<s32>("MaxParticles"), 1);
    // Unknown names leave an empty entry and read as null.
    const std::size_t before = system->getParameterCount();
    // The set fails, yet the name is registered. The lookup below uses the same name and adds no
    // second entry, which is why the count grows by exactly one.
    EXPECT_FALSE(system->setParameter("NoSuchThing", 1.f));
    EXPECT_EQ(system->getParameter("NoSuchThing"), nullptr);
    EXPECT_EQ(system->getParameterCount(), before + 1);
}

TEST(ParticleManager, EveryNameAnswersItsDefault)
{
    System system = billboardSystem();
    const char* names[] = {"AnimationDatabase", "BirthRate", "MaxParticles", "TargetSize", "SizeVariation",
                           "SizeGrowthTime", "SizeFadeTime", "TextureTransformTrack", "DiffuseColorTrack",
                           "AnimKeyMappingType", "AnimOffset", "AnimOffsetVariation", "AnimLength",
                           "AnimLengthVariation", "AnimScaleMultiplier", "AnimScaleMultiplierVariation",
                           "EmitterType", "RadiusLength", "Width", "Height", "Direction", "DirectionVariation",
                           "Speed", "SpeedVariation", "SpinTime", "SpinVariation", "SpinPhase",
                           "SpinPhaseVariation", "SpinAxis", "SpinAxisVariation", "SpinAxisType", "Life",
                           "LifeVariation", "AllocateBuffer", "RenderMesh", "OutIndexBuffer", "RenderMaterial",
                           "RenderBuffer", "RBufferSizeNeeded", "ViewMatrix", "BBox"};
    ASSERT_EQ(std::size(names), 41u);
    // The count is taken before and after the lookups. Since an unknown name can add an entry, an
    // unchanged 41 shows that the names were registered beforehand and not created by asking for
    // them.
    EXPECT_EQ(system->getParameterCount(), 41u);
    for (const char* name : names)
        EXPECT_NE(system->getParameter(name), nullptr) << name;
    EXPECT_EQ(system->getParameterCount(), 41u);

    EXPECT_EQ(*system->getParameterAs<f32>("BirthRate"), 1.f);
    EXPECT_EQ(*system->getParameterAs<s32>("MaxParticles"), 1);
    EXPECT_EQ(*system->getParameterAs<f32>("TargetSize"), 1.f);
    EXPECT_EQ(*system->getParameterAs<f32>("RadiusLength"), 2.f);
    EXPECT_EQ(*system->getParameterAs<f32>("Width"), 2.f);
    EXPECT_EQ(*system->getParameterAs<f32>("Height"), 2.f);
    EXPECT_EQ(*system->getParameterAs<vector3df>("SpinAxis"), vector3df(0, 0, 0));
    EXPECT_TRUE(*system->getParameterAs<bool>("AllocateBuffer"));
    EXPECT_TRUE(system->getParameterAs<core::CMatrix4<f32>>("ViewMatrix")->isIdentity());
    const auto& box = *system->getParameterAs<core::aabbox3d<f32>>("BBox");
    EXPECT_EQ(box.MinEdge, vector3df(-1, -1, -1));
    EXPECT_EQ(box.MaxEdge, vector3df(1, 1, 1));
    EXPECT_EQ(system->rightAxis, vector3df(0.5f, 0, 0));
    EXPECT_EQ(system->upAxis, vector3df(0, 0.5f, 0));
    // Tests that replay the random draws by hand start from this same seed, so a new default would
    // have to be changed there too.
    EXPECT_EQ(system->randomState, 123456789);
}

// A system with lots of everything that draws random numbers.
void configureBusy(ps::IParticleSystem<SParticle>& s)
{
    s.setParameter("BirthRate", 40.f);
    // Zero means no cap. The default of 1 would leave a single particle and make the comparisons
    // nearly worthless.
    s.setParameter("MaxParticles", s32(0));
    s.setParameter("Life", 2.f);
    s.setParameter("LifeVariation", 1.f);
    s.setParameter("SizeVariation", 0.5f);
    s.setParameter("EmitterType", s32(1));
    s.setParameter("Direction", vector3df(0, 1, 0));
    s.setParameter("DirectionVariation", 0.3f);
    s.setParameter("Speed", 3.f);
    s.setParameter("SpeedVariation", 0.2f);
    s.setParameter("SpinTime", 2.f);
    s.setParameter("SpinVariation", 0.5f);
    s.setParameter("SpinAxisType", s32(2));
    s.setParameter("SpinAxisVariation", 0.1f);
}

// Compares index by index and without tolerance, so the order of the particles must match as well
// as their values. The fatal size check leaves this helper before the loop could index past the
// shorter array; the calling test carries on.
void expectSameParticles(const ps::IParticleSystem<SParticle>& a, const ps::IParticleSystem<SParticle>& b)
{
    ASSERT_EQ(a.particles.size(), b.particles.size());
    for (std::size_t i = 0; i < a.particles.size(); ++i)
    {
        EXPECT_EQ(a.particles[i].position, b.particles[i].position) << i;
        EXPECT_EQ(a.particles[i].velocity, b.particles[i].velocity) << i;
        EXPECT_EQ(a.particles[i].life, b.particles[i].life) << i;
        EXPECT_EQ(a.particles[i].spinAxis, b.particles[i].spinAxis) << i;
    }
}

TEST(ParticleUpdate, TwoSystemsWithEqualSettingsRunAlike)
{
    System a = billboardSystem(), b = billboardSystem();
    configureBusy(*a);
    configureBusy(*b);
    a->init();
    b->init();
    for (f32 t = 0.1f; t < 1.f; t += 0.1f)
    {
        a->update(t);
        b->update(t);
    }
    // The loop ends at about 0.9 s, so a rate of 40 gives about 36 births. The check keeps the
    // comparison below from passing on two empty or nearly empty arrays.
    EXPECT_GT(a->particles.size(), 20u);
    expectSameParticles(*a, *b);
}

TEST(ParticleUpdate, SameTimeTwiceChangesNothingAndGoingBackRestarts)
{
    System s = billboardSystem();
    configureBusy(*s);
    s->init();
    s->update(0.5f);
    s->update(0.75f);
    // This has to be a copy, since update() works on the system's own array in place.
    const auto before = s->particles;
    const s32 state = s->randomState;
    s->update(0.75f);
    EXPECT_EQ(s->deltaTime, 0.f);
    // An unchanged generator state shows that the repeated update drew no random number at all,
    // which equal positions alone would not prove.
    EXPECT_EQ(s->randomState, state);
    ASSERT_EQ(s->particles.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(s->particles[i].position, before[i].position);

    // Back to 0.3: the same as a fresh run from 0 to 0.3 in one step.
    s->update(0.3f);
    System fresh = billboardSystem();
    configureBusy(*fresh);
    fresh->init();
    // One step of 0.3 s at rate 40 gives 12 births. The match holds only if going back also resets
    // the generator, the birth carry and the old particles, not just the clock.
    fresh->update(0.3f);
    expectSameParticles(*s, *fresh);
    for (const SParticle& p : s->particles)
        EXPECT_FLOAT_EQ(p.age, 0.3f);
}

TEST(ParticleUpdate, BirthsCarryTheirFractionAndRespectTheCap)
{
    System s = billboardSystem();
    s->setParameter("BirthRate", 2.5f);
    s->setParameter("MaxParticles", s32(0));
    // A life far longer than the test means nothing dies, so the change in array size is exactly
    // the number of births. With deaths the unsigned subtraction below could wrap.
    s->setParameter("Life", 100.f);
    s->init();
    std::vector<std::size_t> births;
    for (int t = 1; t <= 4; ++t)
    {
        const std::size_t before = s->particles.size();
        s->update(f32(t));
        births.push_back(s->particles.size() - before);
    }
    // At 2.5 per second the first step yields 2 and carries 0.5, the second has 3.0 and yields 3
    // with nothing carried, and then the pattern repeats. The parentheses keep the macro from
    // splitting the braced list at its commas.
    EXPECT_EQ(births, (std::vector<std::size_t>{2, 3, 2, 3}));

    // A cap drops the surplus births; the carry stays below one.
    System capped = billboardSystem();
    capped->setParameter("BirthRate", 10.f);
    capped->setParameter("MaxParticles", s32(4));
    capped->setParameter("Life", 100.f);
    capped->init();
    capped->update(1.f);
    capped->update(2.f);
    EXPECT_EQ(capped->particles.size(), 4u);
    auto* generation = dynamic_cast<ps::PGenerationModel<SParticle>*>(capped.get());
    ASSERT_NE(generation, nullptr);
    // Two steps ask for 20 births and the cap lets 4 through. If the other 16 were kept in the
    // carry, raising the cap later would release them all in one burst.
    EXPECT_LT(generation->birthCarry, 1.f);

    // Lowered below the live count: no births, no new range past the end.
    capped->setParameter("MaxParticles", s32(2));
    capped->update(3.f);
    // The two surplus particles are removed although their life of 100 s is far from over, so the
    // cap trims live particles as well as limiting births.
    EXPECT_EQ(capped->particles.size(), 2u);
}

TEST(ParticleUpdate, FloatCountsSaturateAndTheArrayNeverPassesItsLimit)
{
    // Converting a NaN or an out-of-range float to an integer is undefined in C++, so these inputs
    // need defined results: 0 for NaN and the nearest limit for large values. Ordinary values are
    // cut toward zero, hence -2 for -2.7.
    EXPECT_EQ(ps::saturatingTrunc(std::numeric_limits<f32>::quiet_NaN()), 0);
    EXPECT_EQ(ps::saturatingTrunc(1e20f), std::numeric_limits<s32>::max());
    EXPECT_EQ(ps::saturatingTrunc(-1e20f), std::numeric_limits<s32>::min());
    EXPECT_EQ(ps::saturatingTrunc(-2.7f), -2);

    System s = billboardSystem();
    // The birth count saturates and, with no cap set, only the record limit is left to hold it.
    s->setParameter("BirthRate", 1e30f);
    s->setParameter("MaxParticles", s32(0));
    s->setParameter("Life", 100.f);
    s->init();
    s->update(1.f);
    EXPECT_EQ(s->particles.size(), std::size_t(ps::MAX_PARTICLE_RECORDS));
    // The capacity is checked too, because a vector that grows by its own policy may reserve well
    // beyond its size.
    EXPECT_LE(s->particles.capacity(), std::size_t(ps::MAX_PARTICLE_RECORDS));

    System nan = billboardSystem();
    nan->setParameter("BirthRate", std::numeric_limits<f32>::quiet_NaN());
    nan->init();
    nan->update(1.f);
    // The NaN count becomes 0, so there is no birth even though the default cap leaves room for
    // one.
    EXPECT_TRUE(nan->particles.empty());

    // A life that is not a number is neither reached nor passed: the
    // particle stays.
    System ageless = billboardSystem();
    ageless->setParameter("Life", std::numeric_limits<f32>::quiet_NaN());
    ageless->init();
    ageless->update(1.f);
    ageless->update(5.f);
    // Comparisons with NaN are false, so no death test succeeds. The default cap of 1 blocks a
    // second birth, which keeps the count at one.
    EXPECT_EQ(ageless->particles.size(), 1u);
}

TEST(ParticleUpdate, DeadParticlesGoAndTheLiveOnesStayWhole)
{
    System s = billboardSystem();
    s->setParameter("BirthRate", 0.f);
    // With the default cap of 1 the five particles placed by hand would be trimmed, and the test
    // would no longer be about lifetimes.
    s->setParameter("MaxParticles", s32(0));
    s->init();
    // Lives and ages chosen so that after one step of 1 s: dead (age = life),
    // live, dead (negative age), live, dead.
    const f32 lives[] = {1.f, 5.f, 5.f, 6.f, 0.5f};
    // One second later the ages are 1, 1, -2, 1 and 1. Against the lives 1, 5, 5, 6 and 0.5 only
    // the second and fourth particles remain.
    const f32 ages[] = {0.f, 0.f, -3.f, 0.f, 0.f};
    for (int i = 0; i < 5; ++i)
    {
        SParticle p;
        p.life = lives[i];
        p.age = ages[i];
        p.baseSize = f32(i);
        s->particles.push_back(p);
    }
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 2u);
    std::vector<f32> kept;
    for (const SParticle& p : s->particles)
        kept.push_back(p.life);
    // Sorted because the order of the survivors is not part of what is tested; removal may move
    // particles within the array.
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(kept, (std::vector<f32>{5.f, 6.f}));

    // All dead: the array empties and the apply steps run on nothing.
    s->setParameter("Life", 0.f);
    s->particles.resize(3);
    for (SParticle& p : s->particles)
        p.life = 0.5f;
    // Time goes from 1 to 2, a step of one second, which takes the particles past their life of
    // 0.5. The birth rate is still 0, so none replaces them.
    s->update(2.f);
    EXPECT_TRUE(s->particles.empty());
}

TEST(ParticleModels, GrowthAndFadeShapeTheSize)
{
    // One particle born at the first step, sized at the ages given.
    auto sizeAt = [](f32 life, std::initializer_list<f32> ages) {
        System s = billboardSystem();
        s->setParameter("SizeGrowthTime", 1.f);
        s->setParameter("SizeFadeTime", 1.f);
        s->setParameter("TargetSize", 2.f);
        s->setParameter("Life", life);
        // The first age used is 0.25, so a rate of 4 gives exactly one birth in that step. The
        // rate is then set to 0 and particle 0 remains the one being measured.
        s->setParameter("BirthRate", 4.f);
        s->init();
        std::vector<f32> sizes;
        for (f32 age : ages)
        {
            s->update(age);
            s->setParameter("BirthRate", 0.f);
            sizes.push_back(s->particles.at(0).size);
        }
        return sizes;
    };
    // Growing only: a quarter of the base at age 0.25.
    EXPECT_FLOAT_EQ(sizeAt(3.f, {0.25f})[0], 0.25f * 2.f);
    // Both rules: the fade replaces the grown size (0.95 and 0.7 of the
    // base with 0.95 and 0.7 s to live), it does not scale it.
    const std::vector<f32> both = sizeAt(1.2f, {0.25f, 0.5f});
    // At age 0.25 growth alone would give 0.25 of the base and a product of both rules 0.2375.
    // Only replacement gives 0.95, that is 1.9 for a target size of 2.
    EXPECT_FLOAT_EQ(both[0], 0.95f * 2.f);
    EXPECT_FLOAT_EQ(both[1], 0.7f * 2.f);

    // A new particle with growth starts at 0 and has grown one step's worth
    // by the end of its first update.
    System s = billboardSystem();
    s->setParameter("SizeGrowthTime", 2.f);
    s->setParameter("Life", 10.f);
    s->init();
    s->update(1.f);
    // Age 1 of a 2 s growth time is half of the default target size 1.
    EXPECT_FLOAT_EQ(s->particles.at(0).size, 0.5f);
}

TEST(ParticleModels, ZeroDirectionGivesCubeDirectionsNotTurnedByTheWorld)
{
    System s = billboardSystem();
    s->setParameter("BirthRate", 1.f);
    s->setParameter("Life", 10.f);
    s->setParameter("Speed", 2.f);
    s->setParameter("DirectionVariation", 0.5f); // ignored without a direction
    core::CMatrix4<f32> world;
    world.setRotationDegrees(vector3df(0, 90, 0));
    // The system is given the address of the matrix, so the matrix has to stay alive and unchanged
    // while updates run.
    s->worldMatrix = &world;
    s->init();
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 1u);

    // The draws that lead to the velocity: life, size, three for the
    // default box, then the three of the direction.
    s32 seed = 123456789;
    // Skips the five draws that come before the direction. Adding, removing or reordering a draw
    // at birth breaks this replay, even if the directions themselves are still sound.
    for (int i = 0; i < 5; ++i)
        ps::randomUnit(&seed);
    const f32 s1 = ps::randomUnit(&seed), s2 = ps::randomUnit(&seed), s3 = ps::randomUnit(&seed);
    // The draws fill the components backwards, the first going to Z and the third to X.
    // Subtracting 0.5 centres the cube on the origin, and the speed of 2 is applied after
    // normalising.
    const vector3df expected = vector3df(s3 - 0.5f, s2 - 0.5f, s1 - 0.5f).normalize() * 2.f;
    const vector3df v = s->particles[0].velocity;
    EXPECT_FLOAT_EQ(v.X, expected.X);
    EXPECT_FLOAT_EQ(v.Y, expected.Y);
    EXPECT_FLOAT_EQ(v.Z, expected.Z);

    // A given direction is turned by the world and normalised.
    System d = billboardSystem();
    d->setParameter("Direction", vector3df(0, 0, 5));
    d->setParameter("Speed", 1.f);
    d->setParameter("Life", 10.f);
    d->worldMatrix = &world;
    d->init();
    d->update(1.f);
    // A turn of 90 degrees about Y takes +Z to +X, and the length of 5 drops out. A tolerance is
    // needed because the cosine of 90 degrees is not exactly zero in floating point.
    EXPECT_NEAR(d->particles[0].velocity.X, 1.f, 1e-6f);
    EXPECT_NEAR(d->particles[0].velocity.Z, 0.f, 1e-6f);
}

TEST(ParticleModels, UnknownEmitterKindsEmitFromTheOrigin)
{
    System s = billboardSystem();
    s->setParameter("EmitterType", s32(5));
    s->setParameter("Life", 10.f);
    s->init();
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 1u);
    EXPECT_EQ(s->particles[0].position, vector3df(0, 0, 0));
    const auto* emitter = dynamic_cast<const ps::PEmitterModel<SParticle>*>(s.get());
    ASSERT_NE(emitter, nullptr);
    EXPECT_EQ(emitter->getDomain(), nullptr);

    // The emitter has no shape; with a world matrix every birth step puts
    // the particles at the matrix's translation.
    core::CMatrix4<f32> world;
    world.setTranslation(vector3df(10, 0, 0));
    s->worldMatrix = &world;
    s->setParameter("MaxParticles", s32(3));
    // A second init() starts the run over. The particle born at the origin above must be gone, or
    // it would fail the position check below.
    s->init();
    for (f32 t : {1.f, 2.f, 3.f})
        s->update(t);
    ASSERT_EQ(s->particles.size(), 3u);
    // Births are spread over three steps to show that the translation is not accumulated; if it
    // were, later particles would sit at 20 or 30.
    for (const SParticle& p : s->particles)
        EXPECT_EQ(p.position, vector3df(10, 0, 0));
}

TEST(ParticleModels, SpinAdvancesByItsPeriod)
{
    System s = billboardSystem();
    s->setParameter("Life", 10.f);
    s->setParameter("SpinTime", 2.f);
    s->setParameter("SpinPhase", 0.5f);
    s->setParameter("SpinAxisType", s32(1));
    s->setParameter("SpinAxis", vector3df(0, 0, 3));
    s->init();
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 1u);
    // The phase of 0.5 is the starting angle, and one second of a 2 s period adds half of a full
    // turn in radians, about 3.64 in total.
    EXPECT_FLOAT_EQ(s->particles[0].spinAngle, 0.5f + 6.2831855f / 2.f);
    // The axis given as (0, 0, 3) comes out with unit length.
    EXPECT_EQ(s->particles[0].spinAxis, vector3df(0, 0, 1));
}

TEST(ParticleForcesModel, ForcesAreOwnedAndRemovedByKeyOrIndexFromOne)
{
    System s = billboardSystem();
    ps::SGravityParameters g1, g2;
    EXPECT_EQ(s->addPForce(ps::createGravityForce<SParticle>(&g1)), 1);
    EXPECT_EQ(s->addPForce(ps::createGravityForce<SParticle>(&g2)), 2);
    auto* forces = dynamic_cast<ps::PForcesModel<SParticle>*>(s.get());
    s->removePForce(0); // index 0 stays
    s->removePForce(-1);
    // With two forces stored, an index equal to the count is out of range and ignored, as are 0
    // and negative ones. The same bound makes removePForce(1) do nothing once a single force is
    // left.
    s->removePForce(2);
    EXPECT_EQ(forces->forces.size(), 2u);
    // A local proxy that was never added, used only for lookup. The match is made on the address
    // of the parameter block, so g1 and g2 stay distinct although their contents are the same.
    ps::PForceProxy<SParticle, ps::PGravity<SParticle>> key(&g1, 0);
    s->removePForce(&key);
    ASSERT_EQ(forces->forces.size(), 1u);
    EXPECT_EQ(forces->forces[0]->key, &g2);
    s->removePForce(1);
    EXPECT_EQ(forces->forces.size(), 1u);
}

// A track double: a constant colour, or a texture transform that rotates
// with time; it records the times it was asked for.
class ConstantTrack : public ps::IParticleTrack
{
public:
    explicit ConstantTrack(bool colour) : m_colour(colour) {}
    // The output pointer is untyped, so the colour flag must agree with the parameter the track is
    // set on; otherwise the wrong type would be written to the caller's object. The recording
    // members are mutable because this method is const.
    void getValue(const void* database, s32 timeMs, void* out, s32& keyHint, bool interpolate) const override
    {
        m_times.push_back(timeMs);
        m_database = database;
        m_interpolate = interpolate;
        m_hint = keyHint;
        if (m_colour)
        {
            *static_cast<video::SColor*>(out) = video::SColor(0x80112233u);
            return;
        }
        auto* transform = static_cast<ps::STextureTransform*>(out);
        // Only three fields are written. The others keep what the caller put there, and the
        // expected matrix relies on those being a V scale of 1 and a V offset of 0.
        transform->translateU = 0.25f;
        transform->rotation = 3.14159265f / 2.f;
        transform->scaleU = 2.f;
    }

    bool m_colour;
    mutable std::vector<s32> m_times;
    mutable const void* m_database = nullptr;
    mutable bool m_interpolate = false;
    // Starts at -1 so that a recorded hint of 0 proves the track was really called.
    mutable s32 m_hint = -1;
};

TEST(ParticleModels, ColourTracksDriveColourAndTextureMatrix)
{
    System s = billboardSystem();
    const ConstantTrack colour(true), transform(false);
    const int database = 0;
    // Parameters are matched by exact type, so the pointer is cast to the interface type first. A
    // pointer to ConstantTrack would count as another type and write nothing.
    s->setParameter("DiffuseColorTrack", static_cast<const ps::IParticleTrack*>(&colour));
    s->setParameter("TextureTransformTrack", static_cast<const ps::IParticleTrack*>(&transform));
    s->setParameter("AnimationDatabase", static_cast<const void*>(&database));
    s->setParameter("AnimOffset", 0.5f);
    s->setParameter("Life", 10.f);
    s->init();
    EXPECT_TRUE(s->hasColorAnimationTrack());
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 1u);
    const SParticle& p = s->particles[0];
    EXPECT_EQ(p.color.color, 0x80112233u);
    EXPECT_NEAR(p.textureMatrix[0], 0.f, 1e-6f);
    // With a quarter turn the cosine terms vanish: entry 1 is minus the sine times the U scale of
    // 2, and entry 3 is the sine times the unit V scale. Entries 2 and 5 are the offsets.
    EXPECT_NEAR(p.textureMatrix[1], -2.f, 1e-6f);
    EXPECT_EQ(p.textureMatrix[2], 0.25f);
    EXPECT_NEAR(p.textureMatrix[3], 1.f, 1e-6f);
    EXPECT_EQ(p.textureMatrix[5], 0.f);
    // Age 1 plus the offset 0.5, in milliseconds; the colour searches from
    // its frame, the transform from key 0 without interpolation.
    EXPECT_EQ(colour.m_times, (std::vector<s32>{1500}));
    EXPECT_EQ(colour.m_hint, 45);
    EXPECT_TRUE(colour.m_interpolate);
    EXPECT_EQ(transform.m_hint, 0);
    EXPECT_FALSE(transform.m_interpolate);
    EXPECT_EQ(colour.m_database, &database);
}

} // namespace
