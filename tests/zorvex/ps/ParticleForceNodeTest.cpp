// Force scene nodes (wind, gravity, deflector) and their binding into the
// collada particle nodes, from single nodes up to a whole .bdae scene.
#include <gtest/gtest.h>

#include <cstring>

#include "ParticleNodeTestSupport.h"
#include "zorvex/io/CAttributes.h"

using namespace particlenode;
using particle_system::CDeflectorForceSceneNode;
using particle_system::CForceSceneNode;
using particle_system::CGravityForceSceneNode;
using particle_system::CWindForceSceneNode;

namespace {

// Gives the bit pattern of a float as the word a force record stores. Copying the bytes avoids
// reading a float through an integer pointer, which the language does not allow.
std::uint32_t Bits(f32 value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    return bits;
}

// Builds a record from floats, with room for one integer word. The word at typeAt is written as
// the integer type, and the value listed there is ignored: {2, 0, 0} with typeAt 2 and type 1
// becomes the bits of 2, the bits of 0 and a plain 1. The default of -1 matches no position, so
// all words stay floats.
BdaeForce Force(const std::string& id, s32 kind, std::vector<f32> values, s32 typeAt = -1, s32 type = 0) {
    BdaeForce force{id, kind, {}};
    for (std::size_t i = 0; i < values.size(); ++i)
        force.parameters.push_back(s32(i) == typeAt ? std::uint32_t(type) : Bits(values[i]));
    return force;
}

// Takes a snapshot of the node's attributes. Tests change a value in it and load it back, which
// shows what loading really touches.
boost::intrusive_ptr<io::CAttributes> Saved(const scene::ISceneNode& node) {
    boost::intrusive_ptr<io::CAttributes> attributes(new io::CAttributes(), false);
    node.serializeAttributes(attributes.get(), nullptr);
    return attributes;
}

struct ForceFixture : NodeFixture {
    // gravity (strength 2, decay 0, type 1), wind (strength 0.001, decay 0,
    // type 0, turbulence 0, frequency 5, scale 6), deflector (bounce 1,
    // variation 0, chaos 0, friction 0, inheritVelocity 0.5, 4 x 4).
    BdaeFile Library() {
        BdaeFile f;
        // Gravity and wind have their type at index 2. The deflector has no type word, so its call
        // leaves typeAt alone.
        f.forces = {Force("gravity", 0, {2, 0, 0}, 2, 1), Force("wind", 1, {0.001f, 0, 0, 0, 5, 6}, 2, 0),
                    Force("deflector", 2, {1, 0, 0, 0, 0.5f, 4, 4})};
        f.emitters = {Emitter("still", 1, 1.f)};
        return f;
    }
    template <class Node>
    Node* force(const CColladaDatabase& db, const char* id) {
        // The pointer returned in the end is only borrowed. The scene owns the node once the
        // reference from constructForce is dropped, and remove ends its life.
        scene::ISceneNode* node = db.constructForce(db.getForce(id));
        auto* typed = dynamic_cast<Node*>(node);
        // An EXPECT, because the fatal ASSERT macros can only be used in functions that return
        // nothing.
        EXPECT_NE(typed, nullptr);
        smgr->getRootSceneNode()->addChild(node);
        node->drop();
        return typed;
    }
};

} // namespace

// The record's kind, 0, 1 or 2, picks the class, and the words are handed out by position. For the
// deflector, word 4 is inheritVelocity with 0.5 and the last word is the length.
TEST_F(ForceFixture, NodesTakeTheirRecordsWordsAndShareOneBox) {
    const CColladaDatabase db = open(Library());
    auto* gravity = force<CGravityForceSceneNode>(db, "gravity");
    auto* wind = force<CWindForceSceneNode>(db, "wind");
    auto* deflector = force<CDeflectorForceSceneNode>(db, "deflector");
    EXPECT_EQ(gravity->getParameters().strength, 2.f);
    EXPECT_EQ(gravity->getParameters().type, 1);
    // The address is compared and not the value: the force follows its node because it reads the
    // node's own matrix.
    EXPECT_EQ(gravity->getParameters().transformation, &gravity->getAbsoluteTransformation());
    EXPECT_EQ(wind->getParameters().frequency, 5.f);
    EXPECT_EQ(wind->getParameters().scale, 6.f);
    EXPECT_EQ(deflector->getParameters().inheritVelocity, 0.5f);
    EXPECT_EQ(deflector->getParameters().length, 4.f);
    for (CForceSceneNode* node : std::initializer_list<CForceSceneNode*>{gravity, wind, deflector}) {
        EXPECT_EQ(node->getType(), 0x66656164u);
        // Equal addresses, so the box is one object shared by the three nodes and must not be
        // changed for one of them.
        EXPECT_EQ(&node->getBoundingBox(), &gravity->getBoundingBox());
    }
    EXPECT_EQ(gravity->getBoundingBox().MinEdge, vector3df(-1, -1, -1));
    EXPECT_EQ(gravity->getBoundingBox().MaxEdge, vector3df(1, 1, 1));
}

TEST_F(ForceFixture, TypesSurviveSavingAndLoading) {
    const CColladaDatabase db = open(Library());
    auto* gravity = force<CGravityForceSceneNode>(db, "gravity");
    const auto saved = Saved(*gravity);
    EXPECT_EQ(saved->getInt("type"), 1);
    saved->setFloat("strength", 7.f);
    // The container still says 1 while the node now says 3. Finding 3 after loading shows that the
    // saved type was not read back.
    gravity->getParameters().type = 3;
    gravity->deserializeAttributes(saved.get(), nullptr);
    EXPECT_EQ(gravity->getParameters().strength, 7.f);
    EXPECT_EQ(gravity->getParameters().type, 3) << "loading leaves the type";

    auto* wind = force<CWindForceSceneNode>(db, "wind");
    wind->getParameters().type = 4;
    const auto windSaved = Saved(*wind);
    // Wind differs from gravity here: its type is not even written, so the 4 set above can only
    // survive by being left alone.
    EXPECT_FALSE(windSaved->existsAttribute("type"));
    windSaved->setFloat("turbulence", 0.25f);
    wind->deserializeAttributes(windSaved.get(), nullptr);
    EXPECT_EQ(wind->getParameters().type, 4);
    EXPECT_EQ(wind->getParameters().turbulence, 0.25f);
    EXPECT_EQ(wind->getParameters().frequency, 5.f);

    auto* deflector = force<CDeflectorForceSceneNode>(db, "deflector");
    const auto deflectorSaved = Saved(*deflector);
    for (const char* name : {"bounce", "variation", "chaos", "friction", "inheritVelocity", "width", "length"})
        EXPECT_TRUE(deflectorSaved->existsAttribute(name)) << name;

    // Without an attribute container nothing is written or read.
    for (CForceSceneNode* node : std::initializer_list<CForceSceneNode*>{gravity, wind, deflector}) {
        node->serializeAttributes(nullptr, nullptr);
        node->deserializeAttributes(nullptr, nullptr);
    }
    // The values loaded earlier are still in place, so the calls without a container did not reset
    // them either.
    EXPECT_EQ(gravity->getParameters().strength, 7.f);
    EXPECT_EQ(wind->getParameters().turbulence, 0.25f);
}

// The wind is bound once and then changed through its attributes. No second bind follows, so the
// force has to read the node's parameters at each update instead of keeping its own copy.
TEST_F(ForceFixture, ChangedStrengthActsAtTheNextUpdate) {
    const CColladaDatabase db = open(Library());
    auto* wind = force<CWindForceSceneNode>(db, "wind");
    CParticleSystemSceneNode* node = make(db, "still");
    wind->bind(node);
    EXPECT_EQ(ForceCount(node), 1u);
    node->onAnimate(1000);
    ASSERT_EQ(node->getParticleCount(), 1);
    // A reference into the system, so it shows what each later update did to the particle.
    const ps::SParticle& p = node->getParticleSystem()->particles[0];
    // Directional wind along the node's z: 1000 x strength x dt^2 per update.
    f32 z = p.position.Z;
    // A step of 0.5 s: 1000 * 0.001 * 0.25 = 0.25.
    node->onAnimate(1500);
    EXPECT_NEAR(p.position.Z - z, 0.25f, 1e-5f);
    const auto saved = Saved(*wind);
    saved->setFloat("strength", 0.004f);
    wind->deserializeAttributes(saved.get(), nullptr);
    z = p.position.Z;
    // The same step with four times the strength: 1000 * 0.004 * 0.25 = 1.
    node->onAnimate(2000);
    EXPECT_NEAR(p.position.Z - z, 1.f, 1e-5f);
}

TEST_F(ForceFixture, MovedDeflectorPassesOnItsDisplacement) {
    const CColladaDatabase db = open(Library());
    auto* deflector = force<CDeflectorForceSceneNode>(db, "deflector");
    CParticleSystemSceneNode* node = make(db, "still");
    // The particle is born before the deflector is bound, so this first update cannot bounce it.
    node->onAnimate(1000);
    ASSERT_EQ(node->getParticleCount(), 1);
    // Binding fixes the position from which the displacement is measured, so it has to come before
    // the move.
    deflector->bind(node);
    // The deflector's plane z = 0 moved by (1, 0, 0) since binding; the
    // particle crosses it going -z.
    deflector->setPosition(vector3df(1, 0, 0));
    // Only the particle node is animated in this test. Without this call the deflector's matrix
    // would still hold the old position.
    deflector->updateAbsolutePosition(false);
    ps::SParticle& p = node->getParticleSystem()->particles[0];
    // At 4 units per second the particle meets the plane after 0.25 s of the 0.5 s step, in the
    // middle of the moved rectangle.
    p.position = vector3df(1, 0, 1);
    p.velocity = vector3df(0, 0, -4);
    node->onAnimate(1500);
    // The displacement of 1 times inheritVelocity 0.5. It is not divided by the step length, which
    // would have doubled it.
    EXPECT_NEAR(p.velocity.X, 0.5f, 1e-5f) << "displacement x inheritVelocity";
    EXPECT_NEAR(p.velocity.Z, 4.f, 1e-5f);
    // The whole step's motion follows the bounce, not just the rest of the step: 0.3 + 4 * 0.5 =
    // 2.3.
    EXPECT_NEAR(p.position.Z, 0.3f + 4.f * 0.5f, 1e-5f) << "0.3 in front, then the step's motion";
}

// The link between a force node and a particle node is kept on both sides, so either may be
// destroyed first. The test removes gravity before the particle node and wind after it.
TEST_F(ForceFixture, ForceAndParticleNodesUnlinkWhicheverGoesFirst) {
    const CColladaDatabase db = open(Library());
    auto* gravity = force<CGravityForceSceneNode>(db, "gravity");
    auto* wind = force<CWindForceSceneNode>(db, "wind");
    CParticleSystemSceneNode* node = make(db, "still");
    gravity->bind(node);
    gravity->bind(node); // twice: two forces
    wind->bind(node);
    EXPECT_EQ(ForceCount(node), 3u);
    gravity->remove();
    EXPECT_EQ(ForceCount(node), 1u) << "both gravity forces withdrawn";
    // An update between the removals would reach the parameters of the removed gravity node if one
    // of its forces had stayed behind.
    node->onAnimate(1000);
    node->remove();
    // Works only if the particle node took itself off the wind's list when it went; otherwise the
    // wind would reach for a destroyed node.
    wind->remove(); // the particle node went first: nothing left to withdraw
}

// ---- a whole scene --------------------------------------------------------------------

TEST_F(NodeFixture, SceneBindsNamedForcesAndDrawsAfterOneSecond) {
    BdaeInstance emitter = InstanceRecord(9, "#fx", {0});
    // Five references for two bindings. The holder is found whatever the case of its name, and
    // naming it twice binds twice. "plain" exists but has no force below it, the empty reference
    // and "#missing" find no node, and none of these stops the ones that follow.
    emitter.forceReferences = std::vector<std::string>{"#GRAVITY-holder", "#plain", "", "#missing", "#gravity-holder"};
    BdaeFile f = SceneFile({NodeRecord("fx-node", {emitter}),
                            NodeRecord("gravity-holder", {InstanceRecord(12, "#down")}),
                            NodeRecord("plain", {}, {NodeRecord("plain-child")})});
    f.emitters = {Emitter("fx", 50)};
    f.forces = {Force("down", 0, {0.001f, 0, 0}, 2, 0)};
    f.materials = {{"m", "", "#none", {}, -1}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    auto* node = dynamic_cast<CParticleSystemSceneNode*>(root->getSceneNodeFromUID("fx"));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(root->getParticleSystems().size(), 1u);
    // The list is kept as it was given, including the entries that bound nothing.
    EXPECT_EQ(node->getForceReferences().size(), 5u);
    EXPECT_EQ(ForceCount(node), 2u) << "the holder named twice (once in other case); plain and missing bind nothing";
    ASSERT_EQ(node->getMaterialCount(), 1u);

    smgr->getRootSceneNode()->addChild(root);
    root->drop();
    smgr->animate(1000.f);
    ASSERT_EQ(node->getParticleCount(), 10);
    // 2 * 1000 * 0.001 * 1 s = 2.
    for (const ps::SParticle& p : node->getParticleSystem()->particles)
        EXPECT_NEAR(p.velocity.Z, 2.f, 1e-5f) << "two gravity forces of 1 unit per second each";
    smgr->drawAll();
    const auto calls = draws();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Values[2], 10u * 6);
    EXPECT_EQ(calls[0].Material, node->getMaterial(0).get());
}

// Covers two ways to end up without forces: a reference to a node that carries none, and an
// instance with no references. Both scene nodes instance the same emitter, and each still gets a
// particle node of its own.
TEST_F(NodeFixture, SceneWithoutForceChildrenBindsNothing) {
    BdaeInstance emitter = InstanceRecord(9, "#fx", {0});
    emitter.forceReferences = std::vector<std::string>{"#plain"};
    BdaeInstance bare = InstanceRecord(9, "#fx", {0}); // no reference block at all
    BdaeFile f = SceneFile({NodeRecord("a", {emitter}), NodeRecord("b", {bare}), NodeRecord("plain")});
    f.emitters = {Emitter("fx", 5)};
    f.materials = {{"m", "", "#none", {}, -1}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getParticleSystems().size(), 2u);
    for (IRootParticleSystem* system : root->getParticleSystems()) {
        auto* node = dynamic_cast<CParticleSystemSceneNode*>(system);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(ForceCount(node), 0u);
    }
    // This root was never added to the scene, so the test holds the only reference and has to give
    // it up itself.
    root->drop();
}

TEST_F(NodeFixture, ASceneDeflectorAwayFromTheOriginPassesOnNoMotionInTheFirstUpdate) {
    // Particles from (0, 0, 1) going -z at 4 units per second meet the
    // deflector's plane z = 0 of a node placed at (10, 0, 0).
    BdaeInstance emitter = InstanceRecord(9, "#fx", {0});
    emitter.forceReferences = std::vector<std::string>{"#floor"};
    BdaeNode source = NodeRecord("fx-node", {emitter});
    source.position = {0, 0, 1};
    BdaeNode floor = NodeRecord("floor", {InstanceRecord(12, "#deflector")});
    // With a width of 40 the rectangle covers x from -10 to 30, so it still lies under the
    // particle at x = 0.
    floor.position = {10, 0, 0};
    BdaeFile f = SceneFile({source, floor});
    BdaeEmitter fx = Emitter("fx", 1);
    // No extent, so the particle starts exactly at its node and its path is known.
    fx.dimensions = {0, 0, 0};
    fx.speed = 4;
    fx.directionKind = 1;
    fx.direction = {0, 0, -1, 0};
    f.emitters = {fx};
    // bounce 1, variation, chaos and friction 0, inheritVelocity 1, 40 x 40.
    f.forces = {Force("deflector", 2, {1, 0, 0, 0, 1, 40, 40})};
    f.materials = {{"m", "", "#none", {}, -1}};
    CRootSceneNode* root = open(f).constructScene(driver.get());
    ASSERT_NE(root, nullptr);
    auto* node = dynamic_cast<CParticleSystemSceneNode*>(root->getSceneNodeFromUID("fx"));
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(ForceCount(node), 1u);
    smgr->getRootSceneNode()->addChild(root);
    root->drop();
    // Half a second is enough: the plane is 1 unit away and is reached after 0.25 s.
    smgr->animate(500.f);
    ASSERT_EQ(node->getParticleCount(), 1);
    const ps::SParticle& p = node->getParticleSystem()->particles[0];
    EXPECT_NEAR(p.velocity.Z, 4.f, 1e-5f) << "bounced";
    EXPECT_NEAR(p.velocity.X, 0.f, 1e-5f) << "the deflector has not moved";
}
