// The particle emitter node (emission cycle, both steps, cloning), its
// drawing, and effect groups built from the effect library.
#include <gtest/gtest.h>

#include <iomanip>

#include "RenderTestSupport.h"
#include "render/particles/EffectGroup.h"
#include "render/particles/EffectManager.h"
#include "render/particles/EmitterShapes.h"
#include "render/particles/ParticleAffectors.h"
#include "render/particles/ParticleEffectSceneNode.h"
#include "support/EffectsBinWriter.h"
#include "support/engine/RecordingLogger.h"
#include "world/RewindManager.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/core/random.h"
#include "zorvex/scene/CEmptySceneNode.h"

using testsupport::EffectsBinNode;
using testsupport::EffectsBinWriter;
using zorvex::core::vector3df;
using Call = testsupport::CRecordingVideoDriver::ECall;

namespace {

// Exercises the particle emitter node and the effect groups without a GPU, against a recording
// video driver. The node tests build an emitter by hand with fixed rates and lives, step it with
// Update and read back its particles, vertices or recorded draw calls. The group tests take the
// longer path: records are written to library bytes, loaded into the effect manager and turned
// into nodes under a parent by EffectGroup::Load. Both fixtures share the global rewind flag and
// the random generator, which are reset before each test so that results do not depend on test
// order.
class ParticleNodeTest : public rendertest::RaceSceneFixture {
protected:
    void SetUp() override {
        RaceSceneFixture::SetUp();
        zorvex::core::randomReset();
        g_bRewindBackwards = false;
    }
    void TearDown() override {
        g_bRewindBackwards = false;
        RaceSceneFixture::TearDown();
    }
    // A node under the root emitting from a point 50 ahead of the camera, at
    // `rate` particles a second, each living `lifeMs`.
    ParticleEffectSceneNode* emitter(std::uint32_t rate = 10, std::uint32_t lifeMs = 2000) {
        auto* node = new ParticleEffectSceneNode(false);
        smgr->getRootSceneNode()->addChild(node);
        // The scene root holds the node from here on, so the pointer returned to the test is
        // borrowed and must not be dropped again.
        node->drop();
        node->CreateRenderData();
        auto* shape = new PointEmitterShape(vector3df(0.f, 0.f, 50.f));
        node->SetEmitterShape(shape);
        shape->drop();
        // Equal minimum and maximum leave nothing to chance, so the tests can work out exact birth
        // counts and times of death.
        node->SetMinParticlesPerSecond(rate);
        node->SetMaxParticlesPerSecond(rate);
        node->SetMinLife(lifeMs);
        node->SetMaxLife(lifeMs);
        // With no velocity the particles stay at the emission point unless a test sets a direction
        // of its own.
        node->SetDirection(vector3df(0.f, 0.f, 0.f));
        // No scene traversal has run yet, so the absolute transform is brought up to date by hand.
        // It also fixes the place from which a later setPosition counts as movement.
        node->updateAbsolutePosition(false);
        return node;
    }
    // Steps of dt until `ms` have passed; the counts after each step.
    static std::vector<int> run(ParticleEffectSceneNode* node, float dt, int steps) {
        std::vector<int> counts;
        // The last parameter counts steps, not milliseconds: run(node, 0.05f, 6) covers 0.3 s and
        // returns six counts.
        for (int i = 0; i < steps; ++i) {
            node->Update(dt);
            counts.push_back(node->GetParticleCount());
        }
        return counts;
    }
};

// ---- emission ----

TEST_F(ParticleNodeTest, BirthsFollowTheRateAndTheAccumulator) {
    ParticleEffectSceneNode* one = emitter();
    // At 10 a second one birth is due every 0.1 s. A step of 0.25 s holds two whole intervals and
    // leaves 0.05 s, and the begun interval gives a birth too, hence three.
    one->Update(0.25f);
    EXPECT_EQ(one->GetParticleCount(), 3);
    EXPECT_NEAR(one->GetEmissionAccumulator(), 0.05f, 1e-4f);

    ParticleEffectSceneNode* steady = emitter();
    // A step shorter than the interval still gives one birth, so six steps of 0.05 s make six
    // particles rather than three.
    EXPECT_EQ(run(steady, 0.05f, 6), (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_LE(steady->GetEmissionAccumulator(), 0.1f);

    // A rate of zero has no interval to count down. The accumulator must stay at zero, or the time
    // gathered would burst out as births once a rate is set.
    ParticleEffectSceneNode* silent = emitter(0);
    EXPECT_EQ(run(silent, 0.25f, 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(silent->GetEmissionAccumulator(), 0.f);
}

TEST_F(ParticleNodeTest, ALimitedWindowWithoutRestartFinishesAfterTheLastDeath) {
    ParticleEffectSceneNode* node = emitter(20, 200);
    node->SetMinEmitDuration(500);
    node->SetMaxEmitDuration(500);
    // The reset comes after the durations are set, so that the emission cycle starts with them.
    node->ResetEmitter(true);
    // No particle is alive at this point either, so an empty pool alone must not count as
    // finished.
    EXPECT_FALSE(node->IsFinished());
    const std::vector<int> counts = run(node, 0.05f, 20);
    // Births stop after a little more than 500 ms; the last live 200 ms.
    int lastNonZero = -1;
    for (int i = 0; i < int(counts.size()); ++i)
        if (counts[i] > 0) lastNonZero = i;
    // Step i ends at (i + 1) × 50 ms, so the bounds stand for 550 and 800 ms around the expected
    // 500 + 200 ms. If nothing was ever born the index is still -1 and fails here.
    EXPECT_GE(lastNonZero, 10);
    EXPECT_LE(lastNonZero, 15);
    EXPECT_EQ(counts.back(), 0);
    EXPECT_TRUE(node->IsFinished());
}

TEST_F(ParticleNodeTest, ARestartDelayPausesAboutASecondThenEmitsAgain) {
    // A life of 100 s outlasts the 2 s of the test, so the count never falls and a rise always
    // means a birth.
    ParticleEffectSceneNode* node = emitter(20, 100000);
    node->SetMinEmitDuration(200);
    node->SetMaxEmitDuration(200);
    node->SetMinRestartDelay(1000);
    node->SetMaxRestartDelay(1000);
    node->ResetEmitter(true);
    std::vector<int> births;
    for (int i = 0; i < 40; ++i) {
        const int before = node->GetParticleCount();
        node->Update(0.05f);
        births.push_back(node->GetParticleCount() > before ? 1 : 0);
    }
    // A window of about 250 ms, a pause of about a second, another window.
    int firstGap = -1, restart = -1;
    // Looks for the first step without a birth, then for the first birth after it. Starting at 1
    // leaves step 0 to belong to the opening window.
    for (int i = 1; i < 40; ++i) {
        if (firstGap < 0 && births[i] == 0) firstGap = i;
        if (firstGap >= 0 && restart < 0 && births[i] == 1) restart = i;
    }
    // Steps 0 to 4 give births, which is 250 ms: the window of 200 ms closes on the step after it
    // is reached.
    EXPECT_EQ(firstGap, 5);
    // The pause of 1000 ms is 20 steps of 50 ms, and it too takes one step more to be passed. A
    // restart that never came would leave -1 and fail here.
    EXPECT_EQ(restart - firstGap, 21);
    EXPECT_FALSE(node->IsFinished());
}

TEST_F(ParticleNodeTest, NothingIsBornDuringTheStartDelay) {
    ParticleEffectSceneNode* node = emitter(20);
    node->SetStartDelay(300);
    node->ResetEmitter(true);
    const std::vector<int> counts = run(node, 0.05f, 10);
    // The delay of 300 ms is six steps of 50 ms, so the counts with index 0 to 5 must be zero.
    EXPECT_EQ(std::vector<int>(counts.begin(), counts.begin() + 6), std::vector<int>(6, 0));
    EXPECT_GT(counts.back(), 0);
}

TEST_F(ParticleNodeTest, ParticlesDieOnTheStepTheirAgePassesTheLife) {
    ParticleEffectSceneNode* node = emitter(10, 300);
    node->Update(0.1f);
    ASSERT_EQ(node->GetParticleCount(), 1);
    // Without further births the count follows the one particle alone.
    node->SetMinParticlesPerSecond(0);
    node->SetMaxParticlesPerSecond(0);
    // The birth step already ages the particle to 0.1 s, so these steps bring it to 0.2, 0.3 and
    // 0.4 s. An age equal to the life survives and only the last step removes it.
    EXPECT_EQ(run(node, 0.1f, 3), (std::vector<int>{1, 1, 0}));
}

TEST_F(ParticleNodeTest, RunningBackwardsBirthsAtTheEndOfLifeAndDiesBelowAgeZero) {
    // The flag is set before the first Update because the birth itself depends on it: it decides
    // at which end of its life a particle starts.
    g_bRewindBackwards = true;
    ParticleEffectSceneNode* node = emitter(10, 300);
    node->SetDirection(vector3df(0.f, 0.001f, 0.f));
    node->Update(0.1f);
    ASSERT_EQ(node->GetParticleCount(), 1);
    // This refers to a slot of the node's pool, so it is read before the steps below let the
    // particle die.
    const Particle& p = node->GetParticles()[0];
    // Born at age 0.3 and stepped back once.
    EXPECT_NEAR(p.age, 0.2f, 1e-5f);
    // Placed at the end of its flight (0.3 s up at 1 unit a second) and
    // moved back by one step.
    EXPECT_NEAR(p.position.Y, 0.2f, 1e-4f);
    node->SetMinParticlesPerSecond(0);
    node->SetMaxParticlesPerSecond(0);
    // From 0.2 s the age falls to 0.1, to about 0 and then below zero, the mirror image of the
    // forward case.
    EXPECT_EQ(run(node, 0.1f, 3), (std::vector<int>{1, 1, 0}));
}

// A particle moves by velocity × 1000 × dt and a backward birth is placed
// velocity × 1000 × life ahead, multiplied in that order: at 0.007 a
// millisecond over 0.2 s that is 1.39999998, where 0.007 × 200 gives
// 1.4000001; born backwards 0.4 s ahead and stepped back 0.2 s it lands on
// 1.39999998 too, where 0.007 × 400 first gives 1.40000021.
TEST_F(ParticleNodeTest, MovesMultiplyTheVelocityByAThousandFirst) {
    struct Case {
        bool backwards;
        std::uint32_t lifeMs;
        float z;
    };
    for (const Case& c : {Case{false, 2000, 1.39999998f}, Case{true, 400, 1.39999998f}}) {
        g_bRewindBackwards = c.backwards;
        ParticleEffectSceneNode* node = emitter(15, c.lifeMs);
        // The emitter moves to the origin because floats near 50 lie about 0.000004 apart, which
        // would swallow the difference of about 0.0000001 that is tested here.
        auto* origin = new PointEmitterShape(vector3df(0.f, 0.f, 0.f));
        node->SetEmitterShape(origin);
        origin->drop();
        node->SetDirection(vector3df(0.f, 0.f, 0.007f));
        // 15 a second over 0.2 s makes three births.
        node->Update(0.2f);
        ASSERT_EQ(node->GetParticleCount(), 3) << c.backwards;
        // The comparison is exact on purpose, since a tolerance would accept either order of
        // multiplication. Nine digits in the message are enough to tell neighbouring floats apart.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(node->GetParticles()[i].position.Z, c.z)
                << std::setprecision(9) << "backwards " << c.backwards << ": z " << node->GetParticles()[i].position.Z;
    }
}

// The births of one frame are spread back along the node's movement, the
// movement times i first and then divided by the count: moved 0.7 and born
// five at once, the fourth goes back 0.7 × 3 / 5 = 0.419999987, where
// 0.7 × (3 / 5) gives 0.420000017.
TEST_F(ParticleNodeTest, BirthsSpreadBackAlongTheMoveTimesTheirIndexOverTheCount) {
    // Birth i goes back 0.7 × i / 5: the first stays at the node and the last goes back 0.56,
    // short of the full move.
    const float expected[5] = {0.f, -0.140000001f, -0.280000001f, -0.419999987f, -0.560000002f};
    for (bool backwards : {false, true}) {
        g_bRewindBackwards = backwards;
        ParticleEffectSceneNode* node = emitter(20);
        auto* origin = new PointEmitterShape(vector3df(0.f, 0.f, 0.f));
        node->SetEmitterShape(origin);
        origin->drop();
        // Positions are then relative to the node, so the first birth reads 0 and not 0.7.
        node->SetWorldSpace(false);
        node->SetSpreadAlongMotion(true);
        // emitter() left the absolute position at the origin, so the first Update sees the whole
        // 0.7 as movement.
        node->setPosition(vector3df(0.7f, 0.f, 0.f));
        // 20 a second over 0.25 s makes the five births that the table is written for. With no
        // velocity, forward and backward runs must agree.
        node->Update(0.25f);
        ASSERT_EQ(node->GetParticleCount(), 5) << backwards;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(node->GetParticles()[i].position.X, expected[i])
                << std::setprecision(9) << "backwards " << backwards << ", birth " << i << ": x "
                << node->GetParticles()[i].position.X;
    }
}

TEST_F(ParticleNodeTest, StoppingFreezesAndResettingClears) {
    ParticleEffectSceneNode* node = emitter(20);
    // The particles need a velocity, or an unchanged position would not prove that the stopped
    // node has ceased to step them.
    node->SetDirection(vector3df(0.f, 0.01f, 0.f));
    run(node, 0.1f, 3);
    const int count = node->GetParticleCount();
    // A copy, not a reference, so that it keeps the value from before the stop.
    const vector3df position = node->GetParticles()[0].position;
    node->SetStopped(true);
    run(node, 0.1f, 3);
    EXPECT_EQ(node->GetParticleCount(), count);
    EXPECT_EQ(node->GetParticles()[0].position, position);
    node->ResetEmitter(true);
    EXPECT_EQ(node->GetParticleCount(), 0);
    // The stop was not lifted by hand, so births here show that the reset also sets the emitter
    // going again.
    node->Update(0.1f);
    EXPECT_GT(node->GetParticleCount(), 0);
}

TEST_F(ParticleNodeTest, ThePoolHoldsAHundredAndDropsFurtherBirths) {
    ParticleEffectSceneNode* node = emitter(1000, 100000);
    // One second at this rate asks for 1000 births, ten times the pool. The long life keeps slots
    // from being freed before the second step.
    node->Update(1.f);
    EXPECT_EQ(node->GetParticleCount(), ParticleEffectSceneNode::kPoolSize);
    node->Update(1.f);
    EXPECT_EQ(node->GetParticleCount(), ParticleEffectSceneNode::kPoolSize);
}

TEST_F(ParticleNodeTest, EqualAnglesOfZeroGiveNoQuadRotationAndSettingsShapeTheBirths) {
    ParticleEffectSceneNode* node = emitter(50);
    node->SetMinStartColor(zorvex::video::SColor(255, 10, 20, 30));
    node->SetMaxStartColor(zorvex::video::SColor(255, 10, 20, 30));
    node->SetStartWidth(2.f);
    node->SetSizeVariation(50);
    // 50 a second over 0.2 s gives about ten births, enough samples for the width range below.
    node->Update(0.2f);
    ASSERT_GT(node->GetParticleCount(), 3);
    for (int i = 0; i < node->GetParticleCount(); ++i) {
        const Particle& p = node->GetParticles()[i];
        EXPECT_EQ(p.angle, 0.f);
        EXPECT_EQ(p.color.color, zorvex::video::SColor(255, 10, 20, 30).color);
        // A variation of 50 percent around a width of 2 gives 1 up to but not including 3.
        EXPECT_GE(p.width, 1.f);
        EXPECT_LT(p.width, 3.f);
        EXPECT_EQ(p.startWidth, p.width);
    }
}

TEST_F(ParticleNodeTest, AClonesCopiesTheListedFieldsOnly) {
    ParticleEffectSceneNode* node = emitter(33, 1234);
    node->SetQuadMode(2);
    node->SetSpreadAlongMotion(true);
    node->SetCullBehindCamera(true);
    node->SetWorldSpace(false);
    node->SetDirection(vector3df(1.f, 2.f, 3.f));
    node->SetStartDelay(77);
    auto* rotation = node->CreateRotationAffector(5, 10, 0.f, 1.f);
    node->AddAffector(rotation);
    // Switched off in the source so that the copy can show whether it takes over this state or
    // builds a new affector from the parameters.
    rotation->SetEnabled(false);
    rotation->drop();
    const float coords[6] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
    node->SetTexCoords(coords);
    auto* copy = static_cast<ParticleEffectSceneNode*>(node->clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getParent(), smgr->getRootSceneNode());
    EXPECT_EQ(copy->GetMinParticlesPerSecond(), 33u);
    EXPECT_EQ(copy->GetMaxLife(), 1234u);
    EXPECT_EQ(copy->GetDirection(), vector3df(1.f, 2.f, 3.f));
    EXPECT_EQ(copy->GetStartDelay(), 77u);
    EXPECT_FALSE(copy->GetWorldSpace());
    ASSERT_NE(copy->GetEmitterShape(), nullptr);
    // The copy must own a separate shape with equal values, so that changing one emitter leaves
    // the other alone.
    EXPECT_NE(copy->GetEmitterShape(), node->GetEmitterShape());
    EXPECT_EQ(copy->GetEmitterShape()->GetPosition(), vector3df(0.f, 0.f, 50.f));
    ASSERT_EQ(copy->GetAffectors().size(), 1u);
    EXPECT_EQ(static_cast<RotationAffector*>(copy->GetAffectors()[0])->GetMaxSpeed(), 10);
    EXPECT_TRUE(copy->GetAffectors()[0]->IsEnabled()) << "a new affector from the kind's parameters starts enabled";
    EXPECT_EQ(copy->GetTexCoords()[5], 0.6f);
    // Left at the constructor's values.
    EXPECT_EQ(copy->GetQuadMode(), 1);
    EXPECT_FALSE(copy->GetSpreadAlongMotion());
    EXPECT_FALSE(copy->GetCullBehindCamera());
}

// ---- drawing ----

TEST_F(ParticleNodeTest, ANodeWithoutLiveParticlesDoesNotRegister) {
    ParticleEffectSceneNode* node = emitter(0);
    node->Update(0.1f);
    // Refusing to register keeps the node out of the render passes, so that no empty draw call
    // reaches the driver.
    EXPECT_FALSE(node->onRegisterSceneNode());
    smgr->drawAll();
    EXPECT_TRUE(driver->callsOf(Call::Draw).empty());
}

TEST_F(ParticleNodeTest, ACameraFacingQuadCarriesTheDefaultTexturePoints) {
    ParticleEffectSceneNode* node = emitter(10);
    // With the alignment on, the quad could turn with its motion on the screen. Off, it faces the
    // camera and its corners can be predicted.
    node->SetAlignToScreenMotion(false);
    node->Update(0.1f);
    ASSERT_EQ(node->GetParticleCount(), 1);
    smgr->drawAll();
    const auto draws = driver->callsOf(Call::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Values[2], 6u); // one quad, six indices
    const ParticleVertex* v = node->GetVertices();
    // The corners run bottom left, top left, top right, bottom right, with v growing downwards.
    const float expected[4][2] = {{0.f, 1.f}, {0.f, 0.f}, {1.f, 0.f}, {1.f, 1.f}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(v[k].u, expected[k][0]) << k;
        EXPECT_EQ(v[k].v, expected[k][1]) << k;
        EXPECT_NEAR(v[k].z, 50.f, 1e-4f);
    }
    // One unit wide and high around the centre.
    EXPECT_NEAR(std::fabs(v[2].x - v[1].x), 1.f, 1e-5f);
    EXPECT_NEAR(std::fabs(v[0].y - v[1].y), 1.f, 1e-5f);
}

TEST_F(ParticleNodeTest, TurnedQuadsFollowTheAngleAxisQuaternionOfTheViewDirection) {
    // An oblique camera, so that no axis of the quad lines up with the world's.
    camera->setPosition(vector3df(-30.f, 20.f, -10.f));
    camera->setTarget(vector3df(0.f, 0.f, 50.f));
    camera->updateAbsolutePosition(false);
    // render is called directly further down, so no scene traversal refreshes the view matrix that
    // the quads are built from.
    camera->updateMatrices();
    struct Case {
        std::int32_t angle;     // degrees, drawn at birth
        std::int32_t spinSpeed; // degrees a second; 0: no rotation affector
    };
    // The cases cover a fixed angle in both directions, spin alone, and both together.
    const Case cases[] = {{37, 0}, {-121, 0}, {0, 90}, {15, 200}};
    for (const Case& c : cases) {
        ParticleEffectSceneNode* node = emitter(10);
        node->SetAlignToScreenMotion(false);
        node->SetMinAngle(c.angle);
        node->SetMaxAngle(c.angle);
        if (c.spinSpeed != 0) {
            auto* rotation = node->CreateRotationAffector(c.spinSpeed, c.spinSpeed, 0.f, 1.f);
            node->AddAffector(rotation);
            rotation->drop();
        }
        node->Update(0.1f);
        node->SetMinParticlesPerSecond(0);
        node->SetMaxParticlesPerSecond(0);
        // The second step lets the affector gather some spin. The rate is zero by now, since even
        // a short step would otherwise give another birth.
        node->Update(0.05f);
        ASSERT_EQ(node->GetParticleCount(), 1);
        node->render(nullptr);
        const Particle& p = node->GetParticles()[0];
        // The angle keeps its value from birth. The affector adds to the separate spin, which is
        // already in radians.
        ASSERT_EQ(p.angle, float(c.angle));
        if (c.spinSpeed != 0) ASSERT_NE(p.spin, 0.f);

        const zorvex::core::CMatrix4<float>& m = camera->getViewMatrix();
        // Right, up and view direction of the camera are read from the three columns m[0], m[1]
        // and m[2] of the view matrix.
        const vector3df axis = -vector3df(m[2], m[6], m[10]);
        vector3df r = vector3df(m[0], m[4], m[8]) * (0.5f * p.width);
        // The factor is negative, so u points down the screen and centre - r + u is the bottom
        // left corner, the one with texture point (0, 1).
        vector3df u = vector3df(m[1], m[5], m[9]) * (-0.5f * p.height);
        auto turn = [&](float radians) {
            // A zero angle leaves the vectors untouched, without the rounding that a pass through
            // quaternion and matrix could bring.
            if (radians == 0.f) return;
            zorvex::core::quaternion q;
            q.fromAngleAxis(radians, axis);
            const zorvex::core::CMatrix4<float> t = q.getMatrix();
            t.rotateVect(r);
            t.rotateVect(u);
        };
        // Angle and spin are two turns in this order, not one turn by their sum. The corners are
        // compared exactly, so the rounding of each operation has to agree with the node's.
        turn(p.angle * 0.017453292f);
        turn(p.spin);
        const vector3df centre = p.position;
        const vector3df corners[4] = {centre - r + u, centre - r - u, centre + r - u, centre + r + u};
        const ParticleVertex* v = node->GetVertices();
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(v[k].x, corners[k].X) << c.angle << " " << c.spinSpeed << " corner " << k;
            EXPECT_EQ(v[k].y, corners[k].Y) << c.angle << " " << c.spinSpeed << " corner " << k;
            EXPECT_EQ(v[k].z, corners[k].Z) << c.angle << " " << c.spinSpeed << " corner " << k;
        }
        // This releases the node, so p and v are not to be used after it. It also leaves the scene
        // free for the next case.
        node->remove();
    }
}

TEST_F(ParticleNodeTest, BuffersGrowInBlocksOfThirty) {
    ParticleEffectSceneNode* node = emitter(31, 100000);
    EXPECT_EQ(node->GetBufferCapacity(), 30u);
    // 31 × 0.99 is 30.69, and the begun interval counts as a birth, which makes 31: one more than
    // the first block holds.
    node->Update(0.99f);
    ASSERT_EQ(node->GetParticleCount(), 31);
    node->render(nullptr);
    EXPECT_EQ(node->GetBufferCapacity(), 60u);
    EXPECT_EQ(node->GetWrittenVertexCount(), 31u * 4u);
    // Quad 30 is the first in the second block. Its indices start at 180 and its vertices at 120,
    // so index 181 must name vertex 122, which shows that the pattern goes on across the growth.
    EXPECT_EQ(node->GetIndices()[6 * 30 + 1], 4 * 30 + 2);
}

TEST_F(ParticleNodeTest, TrianglesDrawThreeVerticesEachWithoutIndices) {
    ParticleEffectSceneNode* node = emitter(20);
    node->SetQuadMode(2);
    node->Update(0.2f);
    const int count = node->GetParticleCount();
    ASSERT_EQ(count, 4);
    smgr->drawAll();
    const auto draws = driver->callsOf(Call::Draw);
    ASSERT_EQ(draws.size(), 1u);
    // Four particles make 12 vertices. For a quad this value counts indices, but here there are
    // none, as the index type in the next check confirms.
    EXPECT_EQ(draws[0].Values[2], u32(count * 3));
    EXPECT_EQ(draws[0].Values[6], u32(zorvex::video::EIT_NONE));
    EXPECT_EQ(node->GetWrittenVertexCount(), u32(count * 3));
}

TEST_F(ParticleNodeTest, AnUnknownQuadModeCollapsesOnTheCentre) {
    ParticleEffectSceneNode* node = emitter(10);
    node->SetQuadMode(9);
    node->Update(0.1f);
    node->render(nullptr);
    const ParticleVertex* v = node->GetVertices();
    // The four vertices are still written, all at the emission point (0, 0, 50), so the quad has
    // no area.
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(v[k].x, 0.f, 1e-5f);
        EXPECT_NEAR(v[k].z, 50.f, 1e-5f);
    }
}

// ---- effect groups ----

class EffectGroupTest : public ParticleNodeTest {
protected:
    void SetUp() override {
        // The base fixture comes first because it sets up the scene manager whose root takes the
        // parent node.
        ParticleNodeTest::SetUp();
        parent = new zorvex::scene::CEmptySceneNode();
        smgr->getRootSceneNode()->addChild(parent);
        parent->drop();
        EffectsBinNode a, b, c;
        a.name = "a";
        b.name = "b";
        c.name = "c";
        EffectsBinNode broken = b;
        broken.name = "broken";
        // No emitter shape has kind 9. In the effect "cut" this record stands between two good
        // ones, to show what happens on either side of it.
        broken.shapeKind = 9;
        const auto bytes = EffectsBinWriter()
                               .effect("three", {a, b, c})
                               .effect("empty", {})
                               .effect("cut", {a, broken, c})
                               .bytes();
        ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    }
    void TearDown() override {
        // The effect manager is dealt with before the scene goes down, so that the next test
        // starts from its own library.
        EffectManager::Instance(true);
        ParticleNodeTest::TearDown();
    }
    std::vector<std::string> names(const EffectGroup& group) const {
        std::vector<std::string> out;
        for (ParticleEffectSceneNode* node : group.GetNodes()) out.push_back(node->getName());
        return out;
    }
    // Borrowed from the scene root, which holds the only reference after SetUp.
    zorvex::scene::ISceneNode* parent = nullptr;
};

TEST_F(EffectGroupTest, BuildsItsNodesOnceInRecordOrderUnderTheParent) {
    EffectGroup group;
    group.SetParent(parent);
    // The second argument is the visibility of the nodes. It does not decide whether they are
    // built.
    group.Load("three", true);
    EXPECT_EQ(names(group), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(parent->getChildren().size(), 3u);
    for (ParticleEffectSceneNode* node : group.GetNodes()) {
        EXPECT_EQ(node->getParent(), parent);
        EXPECT_TRUE(node->isVisible());
    }
    group.Update(0.2f);
    EXPECT_GT(group.GetNodes()[0]->GetParticleCount(), 0);
    // Loading the same effect again reuses the nodes: there are still three children, and their
    // particles live on.
    group.Load("three", true);
    EXPECT_EQ(parent->getChildren().size(), 3u);
    EXPECT_GT(group.GetNodes()[0]->GetParticleCount(), 0); // not cleared
    // Passing false hides the nodes that are already there.
    group.Load("three", false);
    EXPECT_FALSE(group.IsAnyVisible());
}

TEST_F(EffectGroupTest, EmptyAndUnknownGroupsAreFinished) {
    EffectGroup empty, unknown;
    empty.SetParent(parent);
    unknown.SetParent(parent);
    empty.Load("empty", true);
    unknown.Load("nothing", true);
    EXPECT_TRUE(empty.IsLoaded());
    // A name that the library does not know still counts as loaded. The group just has no nodes,
    // and with none to wait for it is finished at once.
    EXPECT_TRUE(unknown.IsLoaded());
    EXPECT_TRUE(empty.GetNodes().empty());
    EXPECT_TRUE(empty.IsFinished());
    EXPECT_TRUE(unknown.IsFinished());
    EffectGroup endless;
    endless.SetParent(parent);
    // Records with default settings have no end to their emission, so this group is the
    // counterpart that keeps running.
    endless.Load("three", true);
    endless.Update(0.5f);
    EXPECT_FALSE(endless.IsFinished());
}

TEST_F(EffectGroupTest, DeletingTheGroupDetachesItsNodes) {
    {
        EffectGroup group;
        group.SetParent(parent);
        group.Load("three", true);
        group.SetNodeColor("b", zorvex::video::SColor(255, 1, 2, 3));
        EXPECT_EQ(group.GetNodes()[1]->GetMaxStartColor().color, zorvex::video::SColor(255, 1, 2, 3).color);
        // Makes sure there is something to detach, or the count of zero after the block would
        // prove nothing.
        ASSERT_EQ(parent->getChildren().size(), 3u);
    }
    // The parent outlives the group, so the group's destructor has to take its nodes out of the
    // parent's children.
    EXPECT_EQ(parent->getChildren().size(), 0u);
}

TEST_F(EffectGroupTest, ABrokenRecordKeepsTheNodesBeforeIt) {
    EffectGroup group;
    group.SetParent(parent);
    group.Load("cut", true);
    // The node of the broken record is kept, without a shape, while "c" after it is left out.
    EXPECT_EQ(names(group), (std::vector<std::string>{"a", "broken"}));
    EXPECT_EQ(group.GetNodes()[1]->GetEmitterShape(), nullptr);
    // The shapeless node never emits.
    group.Update(0.5f);
    EXPECT_EQ(group.GetNodes()[1]->GetParticleCount(), 0);
}

TEST_F(EffectGroupTest, AGroupWithoutParentStaysUnloadedUntilItHasOne) {
    EffectGroup group;
    // A load without a parent is not remembered, so Load has to be called again once the parent is
    // set.
    group.Load("three", true);
    EXPECT_FALSE(group.IsLoaded());
    EXPECT_TRUE(group.GetNodes().empty());
    group.SetParent(parent);
    group.Load("three", true);
    EXPECT_EQ(group.GetNodes().size(), 3u);
}

TEST_F(EffectGroupTest, LoadedNodesTakeTheRecordsSettings) {
    EffectsBinNode n;
    n.name = "full";
    n.shapeKind = 4;
    // The last of the six values is the cylinder's height, 2, which is read back below.
    n.shapeBody = {1.f, 2.f, 3.f, 0.5f, 1.5f, 2.f};
    n.worldSpace = false;
    // The bytes are alpha, red, green and blue from the top: 0x80, 0x10, 0x20 and 0x30.
    n.minStartColor = 0x80102030u;
    n.quadMode = -1;
    n.renderingLayer = 7;
    n.texCoords = {0.f, 0.f, 0.5f, 0.5f, 0.5f, 0.f};
    n.hasVelocityTrack = true;
    n.velocityKeys = {{0.f, {0.f, 0.f, 0.f}}, {1.f, {0.f, 1.f, 0.f}}};
    // The unknown affector kind comes first to show that it is skipped and the orbit after it is
    // still read, whereas an unknown shape kind ends the effect.
    n.affectors = {testsupport::EffectsBinAffector::Bare(7),
                   testsupport::EffectsBinAffector::Orbit({0.f, 0.f, 0.f}, {1.f, 1.f, 1.f}, {2.f, 2.f, 2.f}, 0, 100)};
    const auto bytes = EffectsBinWriter().effect("full", {n}).bytes();
    ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    EffectGroup group;
    group.SetParent(parent);
    group.Load("full", true);
    ASSERT_EQ(group.GetNodes().size(), 1u);
    ParticleEffectSceneNode* node = group.GetNodes()[0];
    ASSERT_NE(node->GetEmitterShape(), nullptr);
    EXPECT_EQ(node->GetEmitterShape()->GetKind(), 4);
    EXPECT_EQ(static_cast<CylinderEmitterShape*>(node->GetEmitterShape())->GetHeight(), 2.f);
    EXPECT_FALSE(node->GetWorldSpace());
    EXPECT_EQ(node->GetMinStartColor().getAlpha(), 0x80u);
    EXPECT_EQ(node->GetMinStartColor().getRed(), 0x10u);
    EXPECT_EQ(node->GetMinStartColor().getBlue(), 0x30u);
    EXPECT_EQ(node->GetQuadMode(), -1);
    EXPECT_EQ(node->getRenderingLayer(), 7);
    EXPECT_EQ(node->GetTexCoords()[2], 0.5f);
    ASSERT_NE(node->GetVelocityTrack(), nullptr);
    EXPECT_EQ(node->GetVelocityTrack()->GetKeyCount(), 2);
    EXPECT_EQ(node->GetColorTrack(), nullptr);
    ASSERT_EQ(node->GetAffectors().size(), 1u); // kind 7 makes none
    EXPECT_EQ(node->GetAffectors()[0]->GetKind(), 3);
}

TEST_F(EffectGroupTest, EveryTrackFollowsItsPresenceByteAndTheNextNodeStillLoads) {
    // The logger has to be in place before Load, or a message about a broken record would be
    // missed.
    testsupport::RecordingLogger log;
    EffectsBinNode tracked;
    tracked.name = "tracked";
    tracked.hasColorTrack = true;
    tracked.colorKeys = {{0.f, {1.f, 2.f, 3.f, 4.f}}, {0.5f, {5.f, 6.f, 7.f, 8.f}}, {1.f, {9.f, 10.f, 11.f, 12.f}}};
    tracked.hasSizeTrack = true;
    tracked.sizeKeys = {{0.f, {1.f, 1.f}}, {1.f, {2.f, 3.f}}};
    tracked.hasVelocityTrack = true;
    tracked.velocityKeys = {{0.f, {0.f, 0.f, 0.f}}, {0.25f, {0.f, 1.f, 0.f}}, {0.5f, {1.f, 0.f, 0.f}},
                            {1.f, {0.f, 0.f, 1.f}}};
    tracked.affectors = {testsupport::EffectsBinAffector::Rotation(-90, 90, 0, 100)};
    EffectsBinNode colourOnly = tracked;
    colourOnly.name = "colour only";
    // The copy still carries the size and velocity keys, but with the flags off the node must come
    // out without these tracks.
    colourOnly.hasSizeTrack = colourOnly.hasVelocityTrack = false;
    // A plain record at the end: if the reader took too many or too few bytes for the tracks
    // before it, this one would be lost or garbled.
    EffectsBinNode last;
    last.name = "last";
    const auto bytes = EffectsBinWriter().effect("tracks", {tracked, colourOnly, last}).bytes();
    ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    EffectGroup group;
    group.SetParent(parent);
    group.Load("tracks", true);
    EXPECT_FALSE(log.has("Effect tracks: broken record, later emitters left out"));
    ASSERT_EQ(names(group), (std::vector<std::string>{"tracked", "colour only", "last"}));
    for (int i : {0, 1}) {
        ParticleEffectSceneNode* node = group.GetNodes()[std::size_t(i)];
        ASSERT_NE(node->GetColorTrack(), nullptr) << i;
        EXPECT_EQ(node->GetColorTrack()->GetKeyCount(), 3) << i;
        // Key 2 is the last of three and its fourth component is 12, so the keys were read whole
        // and in order.
        EXPECT_EQ(node->GetColorTrack()->GetValue(2).a, 12.f) << i;
        ASSERT_EQ(node->GetAffectors().size(), 1u) << i;
        EXPECT_EQ(node->GetAffectors()[0]->GetKind(), 4) << i;
    }
    ParticleEffectSceneNode* first = group.GetNodes()[0];
    ASSERT_NE(first->GetSizeTrack(), nullptr);
    EXPECT_EQ(first->GetSizeTrack()->GetValue(1).Y, 3.f);
    ASSERT_NE(first->GetVelocityTrack(), nullptr);
    EXPECT_EQ(first->GetVelocityTrack()->GetKeyCount(), 4);
    EXPECT_EQ(group.GetNodes()[1]->GetSizeTrack(), nullptr);
    EXPECT_EQ(group.GetNodes()[1]->GetVelocityTrack(), nullptr);
}

TEST_F(EffectGroupTest, MaterialFilesOutsideTheResourcesAreRefused) {
    testsupport::RecordingLogger log;
    std::vector<EffectsBinNode> nodes(5);
    // The first four are an absolute path, a drive path, a step up, and a path that goes down one
    // level and up two. The last has two dots inside a file name, which is not a step up and must
    // be accepted.
    const char* paths[5] = {"/etc/effects.bdae", "C:/fx.bdae", "../fx.bdae", "a/../../fx.bdae", "data\\fx..v2.bdae"};
    for (int i = 0; i < 5; ++i) {
        nodes[std::size_t(i)].name = "n" + std::to_string(i);
        nodes[std::size_t(i)].materialFile = paths[i];
    }
    const auto bytes = EffectsBinWriter().effect("paths", nodes).bytes();
    ASSERT_EQ(EffectManager::GetInstance()->LoadFromMemory(bytes.data(), bytes.size()), 0);
    EffectGroup group;
    group.SetParent(parent);
    group.Load("paths", true);
    // A refused material file does not cost the emitter: the five nodes are built all the same.
    EXPECT_EQ(group.GetNodes().size(), 5u);
    for (const char* refused : {"/etc/effects.bdae", "C:/fx.bdae", "../fx.bdae", "a/../../fx.bdae"})
        EXPECT_TRUE(log.has(std::string("Particle material file refused: ") + refused)) << refused;
    // The file name is the part after the last backslash.
    EXPECT_FALSE(log.has("Particle material file refused: fx..v2.bdae"));
    // The node keeps the path as it stands in the record, directory included, although the file is
    // looked up by its last part.
    EXPECT_EQ(group.GetNodes()[4]->GetMaterialFile(), "data\\fx..v2.bdae");
}

} // namespace
