// The emitter-and-affector particle-system node: update cycle, cap, global
// particles, bounding box, attributes, cloning and the factory row.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SceneTestTypes.h"
#include "zorvex/core/random.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/CParticleSystemSceneNode.h"
#include "zorvex/scene/CSceneNodeFactories.h"
#include "zorvex/scene/ESceneNodeTypes.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::adopt;

namespace {

// Hands out a fixed batch on every call.
class FixedEmitter : public IParticleEmitter
{
public:
  explicit FixedEmitter(std::vector<SParticle> batch) : Batch(std::move(batch)) {}
  // Batch is copied into Out on each call, so whatever a caller does to the records it receives
  // leaves the template intact for the next batch. Only startTime is stamped; endTime stays the
  // absolute millisecond value the test chose. The pointer handed out refers to Out's storage and
  // holds until the next call refills it. The elapsed-time argument is ignored, so the batch size
  // does not depend on time.
  u32 emit(u32 now, u32, SParticle*& out) override
  {
    Out = Batch;
    for (SParticle& p : Out)
      p.startTime = now;
    out = Out.data();
    ++Calls;
    return static_cast<u32>(Out.size());
  }
  void setDirection(const core::vector3d<f32>&) override {}
  void setMinParticlesPerSecond(u32) override {}
  // The maximum rate is the one setting that sticks, because a test needs to bring it to zero. The
  // other setters are ignored and their getters return fixed members or constants.
  void setMaxParticlesPerSecond(u32 v) override { Max = v; }
  void setMinStartColor(const video::SColor&) override {}
  void setMaxStartColor(const video::SColor&) override {}
  const core::vector3d<f32>& getDirection() const override { return Direction; }
  u32 getMinParticlesPerSecond() const override { return 1; }
  u32 getMaxParticlesPerSecond() const override { return Max; }
  const video::SColor& getMinStartColor() const override { return Color; }
  const video::SColor& getMaxStartColor() const override { return Color; }

  // Tests clear this between updates to stop new particles while the emitter itself stays
  // installed.
  std::vector<SParticle> Batch;
  std::vector<SParticle> Out;
  core::vector3d<f32> Direction;
  video::SColor Color;
  // Non-zero by default, since the node does not call emit() at all while the maximum rate is 0.
  u32 Max = 10;
  int Calls = 0;
};

// Both velocities start equal, so a test can tell which of them the node changed. endTime is an
// absolute time on the same clock as updateParticles(), not a duration.
SParticle living(u32 endTime, core::vector3d<f32> position = {}, core::vector3d<f32> velocity = {})
{
  SParticle p;
  p.endTime = endTime;
  p.position = position;
  p.velocity = velocity;
  p.startVelocity = velocity;
  return p;
}

class ParticleSystemNodeTest : public ::testing::Test
{
protected:
  // The random generator is shared state, so resetting it keeps a test's numbers independent of
  // the tests that ran before it.
  void SetUp() override { core::randomReset(); }

  // The node takes its own reference in setEmitter(), so the creation reference is dropped here.
  // The returned pointer is borrowed: it stays usable only as long as the node keeps this emitter.
  FixedEmitter* install(std::vector<SParticle> batch)
  {
    auto* emitter = new FixedEmitter(std::move(batch));
    node->setEmitter(emitter);
    emitter->drop();
    return emitter;
  }

  boost::intrusive_ptr<CParticleSystemSceneNode> node = adopt(new CParticleSystemSceneNode(true, -1));
};

TEST_F(ParticleSystemNodeTest, FirstUpdateOnlyRecordsTheTime)
{
  FixedEmitter* emitter = install({living(1500)});
  // The first update has no earlier time to measure from, so it stores 1000 and returns before
  // emitting. Tests that expect particles therefore update twice.
  node->updateParticles(1000);
  EXPECT_EQ(emitter->Calls, 0);
  EXPECT_EQ(node->getNumberOfParticles(), 0u);

  node->updateParticles(1500);  // endTime equals now: survives
  ASSERT_EQ(node->getNumberOfParticles(), 1u);
  // With an empty batch nothing replaces the expired particle, so the count shows the removal
  // alone: 1501 is past the endTime of 1500, while 1500 itself was not.
  emitter->Batch.clear();
  node->updateParticles(1501);
  EXPECT_EQ(node->getNumberOfParticles(), 0u);
}

TEST_F(ParticleSystemNodeTest, EmissionStopsAtTheCap)
{
  std::vector<SParticle> batch(10000, living(100000));
  // X carries each record's index within its batch. The velocity is zero and the node sits at the
  // origin, so the index can still be read back after several updates.
  for (u32 i = 0; i < batch.size(); ++i)
    batch[i].position.X = static_cast<f32>(i);
  install(batch);
  // Time 1 is only recorded, time 2 adds 10000 particles, and time 3 has room for just 6250 of the
  // next 10000, which makes 16250. The last one kept is therefore record 6249 of the second batch.
  node->updateParticles(1);
  node->updateParticles(2);
  node->updateParticles(3);
  ASSERT_EQ(node->getNumberOfParticles(), MaxParticleSystemParticles);
  // The second batch was cut to its first records.
  EXPECT_EQ(node->getParticles()[10000].position.X, 0.f);
  EXPECT_EQ(node->getParticles().back().position.X, static_cast<f32>(16250 - 10000 - 1));
  node->updateParticles(4);
  EXPECT_EQ(node->getNumberOfParticles(), MaxParticleSystemParticles);
}

TEST_F(ParticleSystemNodeTest, NullAffectorIsNotListed)
{
  install({living(100000)});
  // The second update below runs with a living particle, so a null entry kept in the affector list
  // would be called there.
  node->addAffector(nullptr);
  node->updateParticles(1);
  node->updateParticles(2);
  EXPECT_EQ(node->getNumberOfParticles(), 1u);
  io::CAttributes attributes;
  node->serializeAttributes(&attributes, nullptr);
  EXPECT_EQ(attributes.findAttribute("Affector"), -1);
}

TEST_F(ParticleSystemNodeTest, InvisibleNodeOrZeroRateEmitsNothing)
{
  FixedEmitter* emitter = install({living(100000)});
  // The first update must come before the node is hidden. Otherwise the missing emission could be
  // explained by the time being recorded for the first time, not by visibility.
  node->updateParticles(1);
  node->setVisible(false);
  node->updateParticles(2);
  node->setVisible(true);
  // The node is visible again here, so the zero rate is the only thing left that can hold back
  // emission. The single count at the end covers both cases.
  emitter->Max = 0;
  node->updateParticles(3);
  EXPECT_EQ(emitter->Calls, 0);
}

TEST_F(ParticleSystemNodeTest, GlobalParticlesOnARotatedNodeRotateOnlyTheStartVelocity)
{
  // The rotation is in radians: a quarter turn about Y. It takes the local (1, 0, 0) onto the Z
  // axis, and the node's own position adds 10 to X.
  auto rotated = adopt(new CParticleSystemSceneNode(true, -1, {10, 0, 0}, {0, 3.14159265f / 2, 0}));
  auto* emitter = new FixedEmitter({living(100000, {1, 0, 0}, {1, 0, 0})});
  rotated->setEmitter(emitter);
  emitter->drop();
  rotated->updateParticles(100);
  rotated->updateParticles(101);
  ASSERT_EQ(rotated->getNumberOfParticles(), 1u);
  const SParticle& p = rotated->getParticles()[0];
  EXPECT_EQ(p.velocity, core::vector3d<f32>(1, 0, 0));
  EXPECT_NEAR(p.startVelocity.X, 0.f, 1e-6f);
  // The absolute value leaves the turning direction open; what matters is that the whole length
  // moved from X to Z.
  EXPECT_NEAR(std::fabs(p.startVelocity.Z), 1.f, 1e-6f);
  // The position went to world space (rotated, then moved by 10) and then
  // moved by velocity × 1 ms.
  EXPECT_NEAR(p.position.X, 11.f, 1e-5f);
  EXPECT_NEAR(std::fabs(p.position.Z), 1.f, 1e-5f);
}

TEST_F(ParticleSystemNodeTest, BoxShrinksToThePaddedStartPointWhenAllDie)
{
  node->setGlobalParticles(false);
  // The padding is half the larger side of the particle size: max(2, 6) / 2 = 3. The box spans the
  // start point (0, 0, 0) and the particle at (4, 5, 6), so it runs from -3 to 7, 8 and 9.
  node->setParticleSize({2.f, 6.f});
  FixedEmitter* emitter = install({living(10, {4, 5, 6})});
  node->updateParticles(5);
  node->updateParticles(6);
  EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<f32>(-3, -3, -3, 7, 8, 9));
  emitter->Batch.clear();
  node->updateParticles(20);
  EXPECT_EQ(node->getNumberOfParticles(), 0u);
  EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<f32>(-3, -3, -3, 3, 3, 3));
  // An update that neither starts nor ends with particles leaves the box as it was. The new size
  // would give a padding of 25, yet the old padding of 3 remains.
  node->setParticleSize({50.f, 50.f});
  node->updateParticles(30);
  EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<f32>(-3, -3, -3, 3, 3, 3));
}

TEST_F(ParticleSystemNodeTest, GlobalBoxComesBackIntoNodeSpace)
{
  auto moved = adopt(new CParticleSystemSceneNode(true, -1, {100, 0, 0}));
  auto* emitter = new FixedEmitter({living(100000, {1, 2, 3})});
  moved->setEmitter(emitter);
  emitter->drop();
  moved->setParticleSize({2.f, 2.f});
  moved->updateParticles(1);
  moved->updateParticles(2);
  // Particles are stored in world space, 100 + 1 = 101, while the bounding box is given relative
  // to the node. Subtracting the node's position and padding by 2 / 2 = 1 gives -1 to (2, 3, 4).
  EXPECT_EQ(moved->getParticles()[0].position, core::vector3d<f32>(101, 2, 3));
  EXPECT_EQ(moved->getBoundingBox(), core::aabbox3d<f32>(-1, -1, -1, 2, 3, 4));
}

TEST_F(ParticleSystemNodeTest, MaterialCountIsOneWithoutAMaterial)
{
  EXPECT_EQ(node->getMaterialCount(), 1u);
  // A caller that loops up to getMaterialCount() has to accept a null material, since the count
  // stays 1 when none is set.
  EXPECT_EQ(node->getMaterial(0), nullptr);
  EXPECT_EQ(node->getType(), ESNT_PARTICLE_SYSTEM);
}

TEST_F(ParticleSystemNodeTest, AttributesRoundTripWithBoxEmitterAndAffectors)
{
  IParticleBoxEmitter* box = node->createBoxEmitter({0, 0, 0, 4, 2, 6}, {0, 0.5f, 0}, 3, 7,
                                                     video::SColor(0xFF102030), video::SColor(0xFF405060), 100,
                                                     900, 12);
  node->setEmitter(box);
  box->drop();
  IParticleAffector* affectors[] = {node->createFadeOutAffector(video::SColor(0x80FFFFFF), 400),
                                    node->createGravityAffector({0, -2, 0}, 300),
                                    node->createSpinAffector(600, 3.f)};
  // Each create call returns a reference that belongs to the caller. Once the node has taken its
  // own, the caller's is dropped, just as for the box emitter above.
  for (IParticleAffector* affector : affectors) {
    node->addAffector(affector);
    affector->drop();
  }
  node->setGlobalParticles(false);
  node->setParticleSize({3.f, 4.f});

  io::CAttributes forEditor;
  io::SAttributeReadWriteOptions editor;
  // With this flag the node closes its attributes with an extra "Affector" entry set to "None".
  // Serializing with null options, as below, leaves that entry out.
  editor.Flags = 2;
  node->serializeAttributes(&forEditor, &editor);
  const s32 trailing = static_cast<s32>(forEditor.getAttributeCount()) - 1;
  EXPECT_STREQ(forEditor.getAttributeName(trailing), "Affector");
  EXPECT_STREQ(forEditor.getEnum(trailing), "None");

  io::CAttributes attributes;
  node->serializeAttributes(&attributes, nullptr);
  const s32 count = static_cast<s32>(attributes.getAttributeCount());

  auto loaded = adopt(new CParticleSystemSceneNode(true, -1));
  loaded->deserializeAttributes(&attributes, nullptr);
  auto* loadedBox = dynamic_cast<CParticleBoxEmitter*>(loaded->getEmitter());
  ASSERT_NE(loadedBox, nullptr);
  // Only the extent of the box is stored, not its place. The box from (0, 0, 0) to (4, 2, 6) comes
  // back with the same size but centred on the origin.
  EXPECT_EQ(loadedBox->getBox(), core::aabbox3d<f32>(-2, -1, -3, 2, 1, 3));
  EXPECT_EQ(loadedBox->getDirection(), core::vector3d<f32>(0, 0.5f, 0));
  EXPECT_EQ(loadedBox->getMinParticlesPerSecond(), 3u);
  EXPECT_EQ(loadedBox->getMaxParticlesPerSecond(), 7u);
  EXPECT_EQ(loadedBox->getMaxStartColor(), video::SColor(0xFF405060));
  EXPECT_EQ(loadedBox->getMaxLifeTime(), 900u);
  EXPECT_EQ(loadedBox->getMaxAngleDegrees(), 12);

  io::CAttributes again;
  loaded->serializeAttributes(&again, nullptr);
  // Writing the loaded node out again compares everything at once, including the three affectors,
  // which have no checks of their own here. The counts must match first so that each index is
  // valid in both lists.
  ASSERT_EQ(again.getAttributeCount(), attributes.getAttributeCount());
  for (s32 i = 0; i < count; ++i) {
    EXPECT_STREQ(again.getAttributeName(i), attributes.getAttributeName(i)) << i;
    EXPECT_EQ(again.getString(i), attributes.getString(i)) << attributes.getAttributeName(i);
  }
}

TEST_F(ParticleSystemNodeTest, NodeWithoutEmitterLoadsBackWithoutEmitterAndAffectors)
{
  io::CAttributes attributes;
  node->serializeAttributes(&attributes, nullptr);

  auto loaded = adopt(new CParticleSystemSceneNode(true, -1));
  // The target gets an emitter and an affector of its own first; otherwise finding none after
  // loading would prove nothing.
  IParticleEmitter* point = loaded->createPointEmitter({0, 1, 0}, 1, 2, {}, {}, 1, 2, 0);
  loaded->setEmitter(point);
  point->drop();
  IParticleAffector* gravity = loaded->createGravityAffector({0, -1, 0}, 100);
  loaded->addAffector(gravity);
  gravity->drop();
  loaded->deserializeAttributes(&attributes, nullptr);
  EXPECT_EQ(loaded->getEmitter(), nullptr);

  io::CAttributes out;
  loaded->serializeAttributes(&out, nullptr);
  EXPECT_EQ(out.getAttributeCount(), attributes.getAttributeCount());  // no "Affector" entries

  // Without an "Emitter" attribute at all, emitter and affectors stay.
  auto kept = adopt(new CParticleSystemSceneNode(true, -1));
  point = kept->createPointEmitter({0, 1, 0}, 1, 2, {}, {}, 1, 2, 0);
  kept->setEmitter(point);
  point->drop();
  io::CAttributes bare;
  bare.addBool("GlobalParticles", false);
  kept->deserializeAttributes(&bare, nullptr);
  // Comparing the pointer shows that the same emitter object is still in place, not an equal one
  // built again.
  EXPECT_EQ(kept->getEmitter(), point);
}

TEST_F(ParticleSystemNodeTest, AttractAndRotateEntriesAreSkipped)
{
  // A stored node with a point emitter, then the affector entries.
  io::CAttributes attributes;
  IParticleEmitter* point = node->createPointEmitter({0, 1, 0}, 1, 2, {}, {}, 1, 2, 0);
  node->setEmitter(point);
  point->drop();
  node->serializeAttributes(&attributes, nullptr);
  // Entries 1 and 4 carry no parameters and create nothing. The loader has to step over both to
  // reach entry 5, whose TargetSize follows it.
  attributes.addEnum("Affector", 1, ParticleAffectorTypeNames);
  attributes.addEnum("Affector", 4, ParticleAffectorTypeNames);
  attributes.addEnum("Affector", 5, ParticleAffectorTypeNames);
  attributes.addFloat("TargetSize", 7.f);
  node->deserializeAttributes(&attributes, nullptr);
  ASSERT_NE(node->getEmitter(), nullptr);
  EXPECT_EQ(node->getEmitter()->getType(), 0);

  io::CAttributes out;
  node->serializeAttributes(&out, nullptr);
  // findAttribute() returns the first match, so reading "Size" there shows that no skipped
  // affector was written ahead of it. The total of size + 5 allows for this entry and four
  // parameters, and nothing after them.
  const s32 size = out.findAttribute("Affector");
  ASSERT_GE(size, 0);
  EXPECT_STREQ(out.getEnum(size), "Size");
  EXPECT_EQ(out.getFloat(size + 1), 7.f);
  EXPECT_EQ(out.getAttributeCount(), static_cast<u32>(size) + 5);  // only the size affector
}

TEST_F(ParticleSystemNodeTest, CloneSharesAffectorsAndRecreatesTheEmitter)
{
  IParticleRingEmitter* fresh = node->createRingEmitter({1, 2, 3}, 4.f, 0.5f, {0, 1, 0}, 5, 6, video::SColor(1),
                                                        video::SColor(2), 30, 40, 7);
  node->setEmitter(fresh);
  fresh->drop();
  IParticleAttractionAffector* attraction = node->createAttractionAffector({0, 0, 0}, 2.f, true, true, true, true);
  node->addAffector(attraction);
  attraction->drop();
  SParticle first = living(100000, {10, 0, 0});
  // The first call has no previous time, so it stores 100 and leaves the particle where it is. The
  // later call at 600 then covers 500 ms.
  attraction->affect(100, &first, 1);  // records the time
  ISceneNode* copyBase = node->clone();
  auto* copy = dynamic_cast<CParticleSystemSceneNode*>(copyBase);
  ASSERT_NE(copy, nullptr);
  auto* copiedRing = dynamic_cast<CParticleRingEmitter*>(copy->getEmitter());
  ASSERT_NE(copiedRing, nullptr);
  EXPECT_NE(copiedRing, fresh);
  EXPECT_EQ(copiedRing->getCenter(), core::vector3d<f32>(1, 2, 3));
  EXPECT_EQ(copiedRing->getRingThickness(), 0.5f);
  EXPECT_EQ(copiedRing->getMaxLifeTime(), 40u);
  EXPECT_EQ(copiedRing->getMaxAngleDegrees(), 7);
  EXPECT_EQ(copy->getNumberOfParticles(), 0u);

  // The attraction affector is the same object: its LastTime is shared, so
  // the clone's first update already moves its particles.
  SParticle p = living(100000, {10, 0, 0});
  attraction->affect(600, &p, 1);  // 0.5 s × 2 units toward the origin
  EXPECT_NEAR(p.position.X, 9.f, 1e-5f);
  // clone() returned a reference that the test owns, so it has to be released here.
  copy->drop();
}

TEST_F(ParticleSystemNodeTest, FactoryCreatesTheNodeByTypeAndName)
{
  // The particle system is created without a scene manager or any other collaborator, and without
  // a parent. Nothing else holds the new node, so the caller drops it.
  CDefaultSceneNodeFactory factory(nullptr, nullptr, nullptr);
  ISceneNode* made = factory.createSceneNodeByName("particleSystem", nullptr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->getType(), ESNT_PARTICLE_SYSTEM);
  EXPECT_NE(dynamic_cast<CParticleSystemSceneNode*>(made), nullptr);
  made->drop();
}

} // namespace

namespace {

TEST_F(ParticleSystemNodeTest, CloneOwnsTheCopyOfTheAnimatedMeshNode)
{
  auto* source = new CAnimatedMeshSceneNode(nullptr);
  IParticleAnimatedMeshSceneNodeEmitter* emitter = node->createAnimatedMeshSceneNodeEmitter(
      source, false, {0, 1, 0}, 25.f, 2, true, 1, 2, video::SColor(3), video::SColor(4), 5, 6, 7);
  node->setEmitter(emitter);
  emitter->drop();

  ISceneNode* copy = node->clone();
  auto* copied = dynamic_cast<CParticleAnimatedMeshSceneNodeEmitter*>(
      static_cast<CParticleSystemSceneNode*>(copy)->getEmitter());
  ASSERT_NE(copied, nullptr);
  ASSERT_NE(copied->getAnimatedMeshSceneNode(), nullptr);
  EXPECT_NE(copied->getAnimatedMeshSceneNode(), source);
  EXPECT_EQ(copied->getNormalDirectionModifier(), 25.f);
  EXPECT_EQ(copied->getMBNumber(), 2);
  EXPECT_TRUE(copied->getEveryMeshVertex());
  EXPECT_EQ(copied->getMaxAngleDegrees(), 7);
  // A count of 1 means that the copied emitter alone holds the copied mesh node. Any extra
  // reference left over from cloning would keep that node alive after the drop below.
  EXPECT_EQ(copied->getAnimatedMeshSceneNode()->getReferenceCount(), 1);
  copy->drop();  // releases the node copy with the emitter (the leak checker watches)
  source->drop();
}

TEST_F(ParticleSystemNodeTest, AnimationFollowsTheVirtualTimer)
{
  // The node reads the virtual time and ignores the argument of onAnimate(), which is why the
  // values passed here do not match the clock. Time 500 is recorded, 600 emits nothing because the
  // timer is stopped, and 700 emits the first particle.
  install({living(100000)});
  core::setVirtualTime(500);
  node->onAnimate(0);
  core::setVirtualTime(600);
  core::stopVirtualTimer();
  node->onAnimate(600);
  EXPECT_EQ(node->getNumberOfParticles(), 0u);
  // The timer is shared by the whole process, so the stop has to be undone before the test ends.
  core::startVirtualTimer();
  core::setVirtualTime(700);
  node->onAnimate(0);
  EXPECT_EQ(node->getNumberOfParticles(), 1u);
  EXPECT_TRUE(node->onRegisterSceneNode());
}

} // namespace
