// Emitter domains and the wind, gravity and deflector forces.
#include <gtest/gtest.h>

#include <cmath>

#include "ParticleTestSupport.h"
#include "zorvex/ps/PDomain.h"
#include "zorvex/ps/PForce.h"

namespace {

using namespace particle_test;
using core::vector3df;

// Inner and outer radius are both 2, so there is no radius left to choose and the generator should
// use up random numbers for the direction alone. The test repeats those draws on a copy of the
// seed and expects both seeds to end up equal.
TEST(ParticleDomains, ThinSphereDrawsThreeValuesPerAcceptedDirection)
{
    ps::PDSphere sphere(vector3df(1, 2, 3), 2.f, 2.f);
    s32 seed = 42;
    // The seed runs on from round to round. The ball fills only about 52 percent of the cube the
    // triples are drawn from, so 50 rounds are sure enough to include rejected triples as well as
    // accepted ones.
    for (int i = 0; i < 50; ++i)
    {
        // Replay the draws: triples until one lies in the ball of radius 1/2.
        s32 replay = seed;
        vector3df d;
        do
        {
            // Separate variables fix the order of the draws. As arguments of one constructor call
            // they could be evaluated in any order, and the replay would no longer match.
            const f32 u1 = ps::randomUnit(&replay), u2 = ps::randomUnit(&replay), u3 = ps::randomUnit(&replay);
            // The first draw becomes z and the third x.
            d = vector3df(u3 - 0.5f, u2 - 0.5f, u1 - 0.5f);
        } while (d.getLengthSQ() > 0.25f);
        const vector3df p = sphere.generate(&seed);
        EXPECT_EQ(seed, replay) << "no draw for the radius";
        EXPECT_NEAR((p - vector3df(1, 2, 3)).getLength(), 2.f, 1e-5f);
    }
}

// What generate returns has to satisfy within for the same shape. The line is checked by its
// coordinates instead.
TEST(ParticleDomains, ShapesContainWhatTheyGenerate)
{
    // The corners are given out of order on purpose; the box they span runs from (-1, -1, 2) to
    // (1, 3, 4).
    const ps::PDBox box(vector3df(1, -1, 4), vector3df(-1, 3, 2));
    const ps::PDCylinder cylinder(vector3df(0, 0, 0), vector3df(0, 0, 4), 1.f, 2.f);
    const ps::PDCone cone(vector3df(0, 0, 0), vector3df(0, 5, 0), 2.f, 0.f);
    const ps::PDSphere sphere(vector3df(0, 0, 0), 3.f, 1.f);
    const ps::PDLine line(vector3df(0, 0, 0), vector3df(2, 0, 0));
    const ps::PDomain* shapes[] = {&box, &cylinder, &cone, &sphere};
    for (const ps::PDomain* shape : shapes)
    {
        // Starting each shape from the same seed keeps its points independent of the shapes before
        // it in the list.
        s32 seed = 7;
        for (int i = 0; i < 200; ++i)
        {
            // For the hollow shapes the middle lies inside the wall and not at the centre: 1.5
            // between the cylinder's radii of 1 and 2, and 2 between the sphere's of 1 and 3.
            // Pulling towards the empty centre would carry a point on the inner surface out of the
            // shape.
            const vector3df p = shape->generate(&seed);
            // Generated points lie inside up to rounding: test them pulled a
            // hair towards the shape's middle.
            const vector3df middle = shape == &box ? vector3df(0, 1, 3)
                                     : shape == &cylinder ? vector3df(0, 1.5f, 2)
                                     : shape == &cone ? vector3df(0, 4, 0.5f)
                                                      : vector3df(0, 2, 0);
            EXPECT_TRUE(shape->within(p + (middle - p) * 1e-5f)) << shape->getType() << " " << i;
        }
    }
    s32 seed = 7;
    const vector3df onLine = line.generate(&seed);
    EXPECT_EQ(onLine.Y, 0.f);
    EXPECT_GE(onLine.X, 0.f);
    EXPECT_LE(onLine.X, 2.f);
}

TEST(ParticleDomains, InsideTests)
{
    const ps::PDBox box(vector3df(1, 1, 1), vector3df(-1, -1, -1));
    EXPECT_EQ(box.minimum, vector3df(-1, -1, -1));
    EXPECT_TRUE(box.within(vector3df(1, 0, 0))) << "a point on a face";
    EXPECT_FALSE(box.within(vector3df(1.001f, 0, 0)));
    // A box of edge lengths is laid around the origin as given, its corners
    // not reordered; its size is the sum of the lengths.
    const ps::PDBox sized(-2.f, 4.f, 6.f);
    // Half of each length goes to either side of the origin. A length of -2 therefore gives a
    // minimum of 1 and a maximum of -1 in x, the reverse of the usual order.
    EXPECT_EQ(sized.minimum, vector3df(1, -2, -3));
    EXPECT_EQ(sized.maximum, vector3df(-1, 2, 3));
    EXPECT_EQ(sized.extent, vector3df(-2, 4, 6));
    // -2 + 4 + 6 = 8; the negative length is counted with its sign.
    EXPECT_FLOAT_EQ(sized.getSize(), 8.f);
    const ps::PDCylinder cylinder(vector3df(0, 0, 0), vector3df(0, 2, 0), 1.f, 0.f);
    EXPECT_TRUE(cylinder.within(vector3df(0.5f, 1, 0)));
    EXPECT_FALSE(cylinder.within(vector3df(0.5f, 2.01f, 0))) << "beyond a cap";
    EXPECT_FALSE(cylinder.within(vector3df(0.5f, -0.01f, 0)));
    const ps::PDCone cone(vector3df(0, 0, 0), vector3df(0, 2, 0), 1.f, 0.f);
    // Halfway along the axis the radius has shrunk from 1 to 0.5, so 0.4 is inside and 0.6 is
    // outside.
    EXPECT_TRUE(cone.within(vector3df(0.4f, 1, 0)));
    EXPECT_FALSE(cone.within(vector3df(0.6f, 1, 0))) << "narrower towards the apex";
    const ps::PDPoint point(vector3df(1, 2, 3));
    EXPECT_TRUE(point.within(vector3df(1, 2, 3)));
    // NaN makes a comparison false. A test that only rejects distances above a limit would let
    // this point in, so within has to be written to accept what is proven close.
    EXPECT_FALSE(point.within(vector3df(1, 2, std::nanf(""))));
    const ps::PDLine line(vector3df(0, 0, 0), vector3df(4, 0, 0));
    EXPECT_TRUE(line.within(vector3df(2, 0, 0)));
    EXPECT_FALSE(line.within(vector3df(2, 1, 0)));
    // A line whose ends coincide has no direction and contains nothing, not even its own end
    // point.
    EXPECT_FALSE(ps::PDLine(vector3df(1, 1, 1), vector3df(1, 1, 1)).within(vector3df(1, 1, 1)));
    EXPECT_FLOAT_EQ(box.getSize(), 6.f);
    // With equal radii the sphere is a bare surface, and its size is the area 4 * pi * 1 * 1.
    EXPECT_FLOAT_EQ(ps::PDSphere(vector3df(0, 0, 0), 1.f, 1.f).getSize(), 12.566371f);
}

// The shapes do not treat a placement alike: the translation replaces the sphere's centre and the
// box's position, is added to a point, and leaves this cylinder where it was. Code that places a
// domain more than once has to know which kind it holds.
TEST(ParticleDomains, PlacingByAMatrix)
{
    core::CMatrix4<f32> m;
    m.setTranslation(vector3df(5, 6, 7));

    ps::PDSphere sphere(vector3df(1, 1, 1), 1.f, 0.f);
    sphere.applyTransform(m);
    // The old centre (1, 1, 1) is replaced. Adding the translation would have given (6, 7, 8).
    EXPECT_EQ(sphere.centre, vector3df(5, 6, 7));

    // A translation leaves the cylinder centred on the origin.
    ps::PDCylinder cylinder(2.f, 1.f);
    cylinder.applyTransform(m);
    // The length of 2 lies along y from -1 to 1, and nothing of (5, 6, 7) is added.
    EXPECT_EQ(cylinder.p0, vector3df(0, -1, 0));
    EXPECT_EQ(cylinder.axis, vector3df(0, 2, 0));

    // A point moves by the translation each time it is placed.
    ps::PDPoint point(vector3df(1, 0, 0));
    point.applyTransform(m);
    EXPECT_EQ(point.p, vector3df(6, 6, 7));
    point.applyTransform(m);
    // (1, 0, 0) moved twice by (5, 6, 7). The movement adds up, so placing a point again without
    // resetting it lets it wander off.
    EXPECT_EQ(point.p, vector3df(11, 12, 14));

    // A box placed twice is placed once.
    ps::PDBox box(2.f, 4.f, 6.f);
    box.applyTransform(m);
    const vector3df once = box.minimum;
    box.applyTransform(m);
    EXPECT_EQ(box.minimum, once);
    // The centre (5, 6, 7) less half of the lengths, (1, 2, 3).
    EXPECT_EQ(once, vector3df(4, 4, 4));

    // The same seed gives the same points.
    for (const ps::PDomain* shape : {static_cast<const ps::PDomain*>(&box), static_cast<const ps::PDomain*>(&sphere)})
    {
        // Two seeds with the same start, each advanced by its own calls. One shared seed would
        // give the second call the next point in the sequence.
        s32 a = 99, b = 99;
        for (int i = 0; i < 10; ++i)
            EXPECT_EQ(shape->generate(&a), shape->generate(&b));
    }
}

// One particle under one force in a system of its own.
struct ForceBench
{
    ForceBench()
    {
        // Set before init so that the system adds no particles of its own, and index 0 is the
        // first one a test adds.
        system->setParameter("BirthRate", 0.f);
        system->init();
    }
    // Use the returned reference only until the next add, which may move the stored particles.
    SParticle& add(const vector3df& position, const vector3df& velocity)
    {
        SParticle p;
        p.position = position;
        p.velocity = velocity;
        system->particles.push_back(p);
        return system->particles.back();
    }
    // Runs the force alone, without the system's update, so a change in position or velocity comes
    // from the force and not from ordinary motion. The step length has to be set first, because
    // the force receives it only through the system.
    void apply(ps::PForce<SParticle>* force, f32 dt)
    {
        system->deltaTime = dt;
        force->apply(system->particles.begin(), system->particles.end(), system.get());
    }

    // Created by its initialiser before the constructor's body runs, which already uses it.
    System system{ps::PSManager::getInstance()->createBillboardParticleSystem()};
};

TEST(ParticleForces, WindMovesPositionsAndGravityVelocities)
{
    core::CMatrix4<f32> node; // z axis (0, 0, 1)
    node.setTranslation(vector3df(0, 0, -50));
    ps::SWindParameters wind;
    // The force gets the node's matrix through a pointer, so the matrix has to outlive the force.
    wind.transformation = &node;
    wind.strength = 0.5f;
    ForceBench bench;
    bench.add(vector3df(1, 2, 3), vector3df(0, 0, 0));
    std::unique_ptr<ps::PForce<SParticle>> force(ps::createWindForce<SParticle>(&wind));
    bench.apply(force.get(), 0.1f);
    const SParticle& p = bench.system->particles[0];
    // The wind shifts by 1000 * strength * dt * dt: 1000 * 0.5 * 0.01 = 5, from z = 3 to z = 8.
    // The node's own place at z = -50 has no part in it.
    EXPECT_FLOAT_EQ(p.position.Z, 3.f + 1000.f * 0.5f * 0.01f);
    EXPECT_EQ(p.velocity, vector3df(0, 0, 0));

    // Spherical gravity pulls towards the node, weaker with distance.
    ps::SGravityParameters gravity;
    gravity.transformation = &node;
    gravity.strength = 0.001f;
    // Type 1 pulls towards the node's position; type 0, used in the deflector test further down,
    // acts along its z axis.
    gravity.type = 1;
    gravity.decay = 0.1f;
    ForceBench pull;
    pull.add(vector3df(0, 0, -40), vector3df(0, 0, 0));
    pull.add(vector3df(0, 0, -30), vector3df(0, 0, 0));
    std::unique_ptr<ps::PForce<SParticle>> g(ps::createGravityForce<SParticle>(&gravity));
    pull.apply(g.get(), 1.f);
    EXPECT_LT(pull.system->particles[0].velocity.Z, 0.f);
    // The pull is 1000 * 0.001 * 1 s = 1, reduced by exp(-decay * distance). The first particle is
    // 10 away, so 0.1 * 10 = 1 gives exp(-1), about 0.37; the second is 20 away and gets exp(-2),
    // about 0.14.
    EXPECT_NEAR(pull.system->particles[0].velocity.Z, -std::exp(-1.f), 1e-5f);
    EXPECT_NEAR(pull.system->particles[1].velocity.Z, -std::exp(-2.f), 1e-5f);
}

// One row of the deflector test. The expected values count only when deflected is true; otherwise
// the particle is compared with its own starting state, and the row merely repeats it.
struct DeflectorCase
{
    const char* name;
    vector3df position;
    vector3df velocity;
    f32 friction;
    bool deflected;
    vector3df expectedPosition;
    vector3df expectedVelocity;
};

TEST(ParticleForces, DeflectorBouncesInsideItsRectangle)
{
    // The plane z = 0, 4 wide along x and 2 long along y.
    core::CMatrix4<f32> node;
    ps::SDeflectorParameters d;
    d.transformation = &node;
    d.bounce = 1.f;
    d.width = 4.f;
    d.length = 2.f;
    // The steep rows start at z = 1 with -2 along z, so they meet the plane after half of the
    // one-second step, at x = 0.5. They are set 0.3 in front of the plane and their z speed turns
    // to 2. Sliding speed is scaled by 1 - friction, so friction 3 turns 1 into -2. The row beside
    // the rectangle crosses at x = 3, past the half width of 2.
    const DeflectorCase cases[] = {
        {"reaches the plane at the end of the step", {0, 0, 1}, {1, 0, -1}, 0.f, true, {1, 0, 0.3f}, {1, 0, 1}},
        {"starts on the plane", {0, 0, 0}, {0, 0, -1}, 0.f, false, {0, 0, 0}, {0, 0, -1}},
        {"stops short of it", {0, 0, 2}, {0, 0, -1}, 0.f, false, {0, 0, 2}, {0, 0, -1}},
        {"crosses beside the rectangle", {3, 0, 1}, {0, 0, -2}, 0.f, false, {3, 0, 1}, {0, 0, -2}},
        {"full friction keeps no sliding speed", {0, 0, 1}, {1, 0, -2}, 1.f, true, {0.5f, 0, 0.3f}, {0, 0, 2}},
        {"a steep hit keeps 1 - friction of its sliding speed, reversed above one", {0, 0, 1}, {1, 0, -2}, 3.f,
         true, {0.5f, 0, 0.3f}, {-2, 0, 2}},
    };
    for (const DeflectorCase& c : cases)
    {
        d.friction = c.friction;
        ForceBench bench;
        bench.add(c.position, c.velocity);
        std::unique_ptr<ps::PForce<SParticle>> force(ps::createDeflectorForce<SParticle>(&d));
        bench.apply(force.get(), 1.f);
        const SParticle& p = bench.system->particles[0];
        if (!c.deflected)
        {
            EXPECT_EQ(p.position, c.position) << c.name;
            EXPECT_EQ(p.velocity, c.velocity) << c.name;
            continue;
        }
        EXPECT_NEAR(p.position.X, c.expectedPosition.X, 1e-6f) << c.name;
        EXPECT_NEAR(p.position.Z, c.expectedPosition.Z, 1e-6f) << c.name;
        EXPECT_NEAR(p.velocity.X, c.expectedVelocity.X, 1e-6f) << c.name;
        EXPECT_NEAR(p.velocity.Z, c.expectedVelocity.Z, 1e-6f) << c.name;
    }

    // A rectangle without width deflects nothing.
    d.width = 0.f;
    ForceBench flat;
    // This path crosses the plane at the middle of the rectangle halfway through the step, so
    // nothing but the missing width can let it through.
    flat.add(vector3df(0, 0, 1), vector3df(0, 0, -2));
    std::unique_ptr<ps::PForce<SParticle>> force(ps::createDeflectorForce<SParticle>(&d));
    flat.apply(force.get(), 1.f);
    EXPECT_EQ(flat.system->particles[0].velocity, vector3df(0, 0, -2));
}

// Calls the coefficient function directly for the share of sliding speed that is kept. Steep
// impacts keep 1 - friction, slides keep that amount raised to the power in the last argument, and
// impacts in between mix the two.
TEST(ParticleForces, FrictionBands)
{
    using D = ps::PDeflector<SParticle>;
    EXPECT_EQ(D::GetFrictionCoefficient(0.f, 1.f, 1.f, 0.5f), 1.f);
    EXPECT_EQ(D::GetFrictionCoefficient(1.f, 1.f, 1.f, 0.5f), 0.f);
    EXPECT_FLOAT_EQ(D::GetFrictionCoefficient(0.5f, 1.f, 1.f, 0.5f), 0.5f);              // steep
    // (1 - 0.5) to the power 2.
    EXPECT_FLOAT_EQ(D::GetFrictionCoefficient(0.5f, 0.f, 1.f, 2.f), 0.25f);              // sliding
    // 0.0525 lies halfway between the two bands, so half of the steep 0.5 and half of the sliding
    // 0.25 give 0.375.
    EXPECT_NEAR(D::GetFrictionCoefficient(0.5f, 0.0525f, 1.f, 2.f), 0.5f * 0.5f + 0.5f * 0.25f, 1e-5f); // between
    // Frictions outside [0, 1] are taken as they are: a steep impact keeps
    // 1 - friction, a slide above 1 keeps nothing rather than NaN.
    EXPECT_FLOAT_EQ(D::GetFrictionCoefficient(-0.5f, 1.f, 1.f, 0.5f), 1.5f);
    EXPECT_FLOAT_EQ(D::GetFrictionCoefficient(1.5f, 1.f, 1.f, 0.5f), -0.5f);
    // 1 - 1.5 is negative, and a negative base with a fractional exponent gives NaN. The result is
    // therefore 0, even for the exponent 2 used here, which would have given 0.25.
    EXPECT_EQ(D::GetFrictionCoefficient(1.5f, 0.f, 1.f, 2.f), 0.f);
    // A friction below zero speeds the slide up: (1 + 1) squared is 4.
    EXPECT_FLOAT_EQ(D::GetFrictionCoefficient(-1.f, 0.f, 1.f, 2.f), 4.f);
}

TEST(ParticleForces, DeflectorsActAfterWindAndGravityWhateverTheBindOrder)
{
    core::CMatrix4<f32> node;
    ps::SDeflectorParameters d;
    d.transformation = &node;
    d.bounce = 1.f;
    d.width = 100.f;
    d.length = 100.f;
    ps::SGravityParameters g;
    g.transformation = &node; // pulls along +z: towards the plane from below it
    g.strength = -0.002f;     // -2 units per second along z

    System s(ps::PSManager::getInstance()->createBillboardParticleSystem());
    s->setParameter("BirthRate", 0.f);
    // Bound in the unhelpful order on purpose. If forces ran in the order of binding, the
    // deflector would see a resting particle, leave it alone, and the final velocity would be -2.
    s->addPForce(ps::createDeflectorForce<SParticle>(&d));
    s->addPForce(ps::createGravityForce<SParticle>(&g));
    s->init();
    SParticle p;
    // At rest 1.5 above the plane. Only the -2 that gravity adds carries it across within one
    // second.
    p.position = vector3df(0, 0, 1.5f);
    // A full update runs here, unlike in ForceBench, so the particle needs a life longer than the
    // step to still be there afterwards.
    p.life = 100.f;
    s->particles.push_back(p);
    // Gravity first gives the particle -2 along z, then the deflector sees it
    // reach the plane within the step and bounces it.
    s->update(1.f);
    ASSERT_EQ(s->particles.size(), 1u);
    EXPECT_NEAR(s->particles[0].velocity.Z, 2.f, 1e-5f);
}

} // namespace
