/*
 * Runs the stock scene node animators with hand-picked times and compares the node's position,
 * rotation, texture or queued deletion with values worked out by hand. Most animators are driven
 * directly through animateNode, with the time in milliseconds, so no scene has to run; deletion,
 * the factory and one rotation test use a scene manager. Settings are also sent through an
 * attribute container and through clones, to show what each animator carries over and what it
 * keeps to itself. Several animators remember the time of their last frame, so the order of the
 * calls within a test is part of what is tested.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "zorvex/scene/ISceneNodeFactory.h"
#include "SceneManagerTestTypes.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CSceneNodeAnimatorCollisionResponse.h"
#include "zorvex/scene/CSceneNodeAnimatorPaths.h"
#include "zorvex/scene/CSceneNodeAnimatorRotationDeleteTexture.h"
#include "zorvex/video/IShader.h"
#include "zorvex/video/ITexture.h"
#include "zorvex/video/SShaderParameter.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::adopt;
using scenetest::CTestNode;

namespace {

using V = core::vector3df;

// The tolerance applies to each component on its own, not to the distance between the two points.
void expectNear(const V& actual, const V& expected, f32 tolerance = 1e-3f)
{
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Where the animator puts a fresh node at a time.
V positionAt(ISceneNodeAnimator& animator, u32 timeMs)
{
  // Each call uses a new node parked far from every expected position. An animator that writes
  // nothing is then visible, as the node stays at -999.
  auto node = adopt(new CTestNode("moved"));
  node->setPosition(V(-999.f, -999.f, -999.f));
  animator.animateNode(node.get(), timeMs);
  return node->getPosition();
}

// With this flag the spline and texture animators write one extra empty entry after their list,
// and drop it again when reading.
io::SAttributeReadWriteOptions editorOptions()
{
  io::SAttributeReadWriteOptions options;
  options.Flags = 2;
  return options;
}

// Appends one character whose code is the number, not its digits: 1 gives the prefix followed by
// the byte 1. Numbers must lie between 1 and 255, because 0 would end the string early once it is
// passed on through c_str.
std::string numbered(const char* prefix, int number)
{
  return std::string(prefix) + char(number);
}

// A texture without a device side.
class CFakeTexture : public video::ITexture
{
public:
  // The tests tell textures apart by address alone, so a null driver and empty overrides are
  // enough.
  CFakeTexture() : ITexture("fake", nullptr, video::STextureDesc()) {}

protected:
  bool bindImpl(bool) override { return false; }
  void unbindImpl() override {}
  void* mapImpl(u32, u32, u32) override { return nullptr; }
  void unmapImpl() override {}
  void* getMappedPointerImpl(u32, u32, u32) override { return nullptr; }
  void generateMipmapsImpl() override {}
};

// A material whose renderer has a colour and then a texture parameter.
boost::intrusive_ptr<video::CMaterial> makeTexturedMaterial()
{
  // The colour comes first on purpose, so the texture is not parameter 0. An animator that took
  // the first parameter instead of searching by type would not change the texture.
  video::SShaderParameterDef defs[2];
  defs[0].Name = core::SSharedString("anim.color");
  defs[0].Semantic = video::ESPT_COLOR;
  defs[0].ValueType = video::ESPVT_COLOR;
  defs[0].ArraySize = 1;
  defs[1].Name = core::SSharedString("anim.tex");
  defs[1].Semantic = video::ESPT_TEXTURE;
  defs[1].ValueType = video::ESPVT_SAMPLER2D;
  defs[1].ArraySize = 1;
  // The texture value is packed directly behind the colour, and the total size below is the sum of
  // the two.
  defs[1].Offset = video::shaderparameter::getElementSize(video::ESPVT_COLOR);
  const u32 size = defs[1].Offset + video::shaderparameter::getElementSize(video::ESPVT_SAMPLER2D);
  const video::SShaderParameterDef* pointers[] = {&defs[0], &defs[1]};
  video::CMaterialRenderer::SPassDesc pass;
  video::CMaterialRenderer::STechniqueDesc technique;
  technique.Name = "main";
  technique.PassCount = 1;
  technique.Passes = &pass;
  return video::CMaterial::allocate(
      video::CMaterialRenderer::allocate(nullptr, 901, "animated texture", &technique, 1, 2, pointers, size, 0, nullptr));
}

// A node with one material.
class CMaterialNode : public CTestNode
{
public:
  explicit CMaterialNode(boost::intrusive_ptr<video::CMaterial> material) : Material(std::move(material)) {}
  boost::intrusive_ptr<video::CMaterial> getMaterial(u32 index) override { return index == 0 ? Material : nullptr; }
  u32 getMaterialCount() const override { return 1; }

  // The texture the material's texture parameter holds.
  video::ITexture* texture() const
  {
    // The local reference ends with this method, so the returned pointer lives on the material's
    // own reference. It is meant for comparing.
    boost::intrusive_ptr<video::ITexture> out;
    Material->getParameterTexture(Material->getParameterIDByKey(video::ESPT_TEXTURE), 0, out);
    return out.get();
  }

  boost::intrusive_ptr<video::CMaterial> Material;
};

} // namespace

// ---------------------------------------------------------------------------
// Paths

TEST(PathAnimators, CircleStartsOppositeTheUAxisAndTurnsAQuarterIn1571Ms)
{
  // At a speed of 0.001 radians per millisecond, 1571 ms make 1.571 radians, a little more than a
  // quarter turn. The excess of 0.0002 radians moves the point by about 0.002 at radius 10, so the
  // second check needs the wider tolerance.
  CSceneNodeAnimatorFlyCircle circle(1000, V(0.f, 0.f, 0.f), 10.f, 0.001f, V(0.f, 1.f, 0.f));
  expectNear(positionAt(circle, 1000), V(-10.f, 0.f, 0.f));
  expectNear(positionAt(circle, 1000 + 1571), V(0.f, 0.f, -10.f), 0.01f);

  // A clone keeps the start time; a zero axis read from attributes becomes +Y.
  auto clone = adopt(circle.createClone());
  expectNear(positionAt(*clone, 1000), V(-10.f, 0.f, 0.f));
  auto attributes = adopt(new io::CAttributes());
  circle.serializeAttributes(attributes.get(), nullptr);
  attributes->setVector3d("Direction", V(0.f, 0.f, 0.f));
  attributes->setVector3d("Center", V(1.f, 2.f, 3.f));
  circle.deserializeAttributes(attributes.get(), nullptr);
  // The new centre (1, 2, 3) with the kept radius of 10 along -X gives 1 - 10 = -9. With a zero
  // axis there would be no plane to turn in, hence the replacement.
  expectNear(positionAt(circle, 0), V(-9.f, 2.f, 3.f));
}

TEST(PathAnimators, StraightLineStopsAtTheEndOrLoops)
{
  struct Case
  {
    bool Loop;
    u32 TimeForWay;
    u32 Time;
    V Expected;
  };
  // The line starts at time 0. With loop the time is taken modulo the way, so 15000 of 10000 is
  // halfway again and exactly 10000 is back at the start, while without loop the same 10000 is the
  // end.
  const Case cases[] = {
      {false, 10000, 5000, V(50.f, 50.f, 50.f)},   {false, 10000, 10000, V(100.f, 100.f, 100.f)},
      {false, 10000, 25000, V(100.f, 100.f, 100.f)}, {true, 10000, 5000, V(50.f, 50.f, 50.f)},
      {true, 10000, 15000, V(50.f, 50.f, 50.f)},   {true, 10000, 10000, V(0.f, 0.f, 0.f)},
      // A way of no time sits at the end, with or without loop.
      {true, 0, 0, V(100.f, 100.f, 100.f)},         {false, 0, 5000, V(100.f, 100.f, 100.f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.Loop << " way " << c.TimeForWay << " at " << c.Time);
    CSceneNodeAnimatorFlyStraight line(V(0.f, 0.f, 0.f), V(100.f, 100.f, 100.f), c.TimeForWay, c.Loop, 0);
    expectNear(positionAt(line, c.Time), c.Expected);
  }
}

TEST(PathAnimators, StraightLineReadsItsWayFromAttributes)
{
  CSceneNodeAnimatorFlyStraight line(V(0.f, 0.f, 0.f), V(100.f, 100.f, 100.f), 10000, true, 100);
  auto attributes = adopt(new io::CAttributes());
  line.serializeAttributes(attributes.get(), nullptr);
  // The start time is not among the four attributes, so reading them back cannot move it.
  ASSERT_EQ(attributes->getAttributeCount(), 4u);
  EXPECT_EQ(attributes->getInt("TimeForWay"), 10000);
  attributes->setVector3d("End", V(0.f, 0.f, 40.f));
  attributes->setInt("TimeForWay", 400);
  attributes->setBool("Loop", false);
  line.deserializeAttributes(attributes.get(), nullptr);
  // The start time is kept.
  expectNear(positionAt(line, 300), V(0.f, 0.f, 20.f));
  // By now 800 ms have passed, twice the way, and with the loop switched off the node waits at the
  // end.
  expectNear(positionAt(line, 900), V(0.f, 0.f, 40.f));
}

TEST(PathAnimators, SplinePassesThroughItsPointsInALoop)
{
  CSceneNodeAnimatorFollowSpline::PointList points{V(0.f, 0.f, 0.f), V(10.f, 5.f, 10.f)};
  // A speed of 1 covers one point per second, so 1000 ms is the second point and 2000 ms wraps
  // round to the first.
  CSceneNodeAnimatorFollowSpline spline(0, points, 1.f, 0.5f);
  expectNear(positionAt(spline, 0), points[0]);
  expectNear(positionAt(spline, 1000), points[1]);
  expectNear(positionAt(spline, 2000), points[0]);
  // Three points, Catmull-Rom halfway between the first two.
  CSceneNodeAnimatorFollowSpline::PointList three{V(0.f, 0.f, 0.f), V(10.f, 0.f, 0.f), V(10.f, 10.f, 0.f)};
  CSceneNodeAnimatorFollowSpline curve(0, three, 1.f, 0.5f);
  // p0 = (10,10,0), p1 = 0, p2 = (10,0,0), p3 = (10,10,0): h2 = h1 = 0.5,
  // h3 = 0.125, h4 = -0.125, t1 = (0,-5,0), t2 = (5,5,0).
  expectNear(positionAt(curve, 500), V(5.f - 0.625f, -0.625f - 0.625f, 0.f));

  CSceneNodeAnimatorFollowSpline single(0, {V(1.f, 2.f, 3.f)});
  expectNear(positionAt(single, 12345), V(1.f, 2.f, 3.f));
  CSceneNodeAnimatorFollowSpline none(0, {});
  // With no points the animator must leave the node alone, so the parking position from positionAt
  // is still there.
  expectNear(positionAt(none, 0), V(-999.f, -999.f, -999.f));
}

TEST(PathAnimators, SplineEditorFormAddsAndStripsTheTrailingPoint)
{
  CSceneNodeAnimatorFollowSpline::PointList three{V(1.f, 0.f, 0.f), V(2.f, 0.f, 0.f), V(3.f, 0.f, 0.f)};
  CSceneNodeAnimatorFollowSpline spline(0, three, 2.f, 0.25f);
  auto options = editorOptions();
  auto attributes = adopt(new io::CAttributes());
  spline.serializeAttributes(attributes.get(), &options);
  // Speed and Tightness come first, then the three points, then the extra one at the origin. The
  // first point is therefore attribute 2.
  ASSERT_EQ(attributes->getAttributeCount(), 6u);
  EXPECT_STREQ(attributes->getAttributeName(2), numbered("Point", 1).c_str());
  EXPECT_EQ(attributes->getVector3d(numbered("Point", 4).c_str()), V(0.f, 0.f, 0.f));

  CSceneNodeAnimatorFollowSpline read(0, {});
  read.deserializeAttributes(attributes.get(), &options);
  EXPECT_EQ(read.getPoints(), three);
  // Without the editor flag the trailing point stays.
  read.deserializeAttributes(attributes.get(), nullptr);
  EXPECT_EQ(read.getPoints().size(), 4u);

  // Two points ending at the origin keep it even for the editor.
  CSceneNodeAnimatorFollowSpline::PointList two{V(1.f, 0.f, 0.f), V(0.f, 0.f, 0.f)};
  auto pair = adopt(new io::CAttributes());
  CSceneNodeAnimatorFollowSpline(0, two).serializeAttributes(pair.get(), nullptr);
  // The list read before had four points. Getting exactly these two back shows that reading
  // replaces the list, and that a list this short is not stripped.
  read.deserializeAttributes(pair.get(), &options);
  EXPECT_EQ(read.getPoints(), two);
}

TEST(PathAnimators, SplinePointNamesCarryCharacterCodesNotDigits)
{
  auto attributes = adopt(new io::CAttributes());
  attributes->addFloat("Speed", 1.f);
  attributes->addFloat("Tightness", 0.5f);
  // The digit 1 has character code 49, while the reader starts looking at code 1. It finds no
  // point at all, and the point given to the constructor is lost as well.
  attributes->addVector3d("Point1", V(1.f, 1.f, 1.f));
  attributes->addVector3d("Point2", V(2.f, 2.f, 2.f));
  CSceneNodeAnimatorFollowSpline spline(0, {V(5.f, 5.f, 5.f)});
  spline.deserializeAttributes(attributes.get(), nullptr);
  EXPECT_TRUE(spline.getPoints().empty());
}

TEST(PathAnimators, SplineWritesAtMost255Points)
{
  CSceneNodeAnimatorFollowSpline::PointList many;
  // The X values start at 1, so no point equals the origin and the last one kept can be recognised
  // by its number.
  for (int i = 0; i < 300; ++i)
    many.push_back(V(f32(i + 1), 0.f, 0.f));
  CSceneNodeAnimatorFollowSpline spline(0, many);
  auto attributes = adopt(new io::CAttributes());
  spline.serializeAttributes(attributes.get(), nullptr);
  // The number in a name is a single character, so the codes run out at 255 and points 256 to 300
  // are not written.
  EXPECT_EQ(attributes->getAttributeCount(), 2u + 255u);
  CSceneNodeAnimatorFollowSpline read(0, {});
  read.deserializeAttributes(attributes.get(), nullptr);
  ASSERT_EQ(read.getPoints().size(), 255u);
  EXPECT_EQ(read.getPoints().back(), V(255.f, 0.f, 0.f));
}

// ---------------------------------------------------------------------------
// Rotation

TEST(RotationAnimator, AddsTheScaledStepAndKeepsTheQuaternionUnit)
{
  // The step is meant for 10 ms. From 100 to 120 it counts twice, giving 0.2, and is added
  // component by component to the identity (0, 0, 0, 1) before the result is normalised.
  CSceneNodeAnimatorRotation rotation(100, core::quaternion(0.1f, 0.f, 0.f, 0.f));
  auto node = adopt(new CTestNode("spun"));
  rotation.animateNode(node.get(), 120);
  core::quaternion expected(0.2f, 0.f, 0.f, 1.f);
  expected.normalize();
  EXPECT_TRUE(node->getRotation().equals(expected)) << node->getRotation().X << " " << node->getRotation().W;
  // The same time again changes nothing.
  rotation.animateNode(node.get(), 120);
  EXPECT_TRUE(node->getRotation().equals(expected));

  // A second of the factory's step keeps unit length.
  CSceneNodeAnimatorRotation factoryStep(0, core::quaternion(std::sin(0.15f), 0.f, 0.f, std::cos(0.15f)));
  auto other = adopt(new CTestNode("other"));
  // One hundred additions would make the quaternion longer and longer if the animator did not
  // normalise it on the way.
  for (u32 t = 10; t <= 1000; t += 10)
    factoryStep.animateNode(other.get(), t);
  const core::quaternion& q = other->getRotation();
  EXPECT_NEAR(q.X * q.X + q.Y * q.Y + q.Z * q.Z + q.W * q.W, 1.f, 1e-4f);
}

TEST(RotationAnimator, CloneAndAttributesCarryTheStep)
{
  CSceneNodeAnimatorRotation rotation(0, core::quaternion(0.f, 0.5f, 0.f, 0.f));
  auto attributes = adopt(new io::CAttributes());
  rotation.serializeAttributes(attributes.get(), nullptr);
  EXPECT_EQ(attributes->getQuaternion("Rotation"), core::quaternion(0.f, 0.5f, 0.f, 0.f));
  attributes->setQuaternion("Rotation", core::quaternion(0.f, 0.f, 0.5f, 0.f));
  rotation.deserializeAttributes(attributes.get(), nullptr);
  auto clone = adopt(rotation.createClone());
  auto node = adopt(new CTestNode("spun"));
  // 20 ms are two steps of 0.5 about Z, so 1 is added to the Z of the identity. A result about Y
  // would mean that the clone had taken the step from before the attributes were read.
  clone->animateNode(node.get(), 20);
  core::quaternion expected(0.f, 0.f, 1.f, 1.f);
  expected.normalize();
  EXPECT_TRUE(node->getRotation().equals(expected));
}

// ---------------------------------------------------------------------------
// Deletion

namespace {
class DeletionAnimator : public scenetest::TSceneManagerFixture<>
{
};
} // namespace

TEST_F(DeletionAnimator, QueuesTheNodeAfterItsTimeOutsideTheEditor)
{
  auto* node = add("doomed");
  CSceneNodeAnimatorDelete deletion(smgr, 5000);
  // The time has to be passed, not just reached: 5000 does nothing, and the clone further down
  // acts at 5001.
  deletion.animateNode(node, 5000);
  smgr->preRegisterSceneNodes(nullptr);
  // The animator only puts the node in a queue. The deletion itself happens during renderAll, so
  // every check of the log needs a render before it.
  smgr->renderAll(driver.get());
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete doomed"), 0);

  // While this parameter is set the animator holds back, even 1000 ms after its time.
  smgr->getParameters().setBool("ZOV_Editor", true);
  deletion.animateNode(node, 6000);
  smgr->renderAll(driver.get());
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete doomed"), 0);

  smgr->getParameters().setBool("ZOV_Editor", false);
  auto clone = adopt(deletion.createClone());
  clone->animateNode(node, 5001);
  // The node is gone after this call, so the pointer must not be used again.
  smgr->renderAll(driver.get());
  EXPECT_EQ(std::count(log.begin(), log.end(), "delete doomed"), 1);

  // Without a scene manager nothing happens.
  auto survivor = adopt(new CTestNode("survivor"));
  CSceneNodeAnimatorDelete(nullptr, 0).animateNode(survivor.get(), 10);
}

// ---------------------------------------------------------------------------
// Texture

namespace {
class TextureAnimator : public ::testing::Test
{
protected:
  TextureAnimator() : node(adopt(new CMaterialNode(makeTexturedMaterial())))
  {
    for (auto& t : textures)
      t = new CFakeTexture();
  }

  // A negative index stands for a null entry in the list.
  CSceneNodeAnimatorTexture::TextureList list(std::initializer_list<int> indexes) const
  {
    CSceneNodeAnimatorTexture::TextureList out;
    for (int i : indexes)
      out.push_back(i < 0 ? nullptr : textures[i]);
    return out;
  }
  // The index of the texture the node shows at a time; -1 for none.
  int shownAt(ISceneNodeAnimator& animator, u32 timeMs)
  {
    // The node is shared by all calls of a test and keeps its texture between them. The result is
    // thus what the animator left on it, and -1 means that the parameter is empty or holds a
    // texture from elsewhere.
    animator.animateNode(node.get(), timeMs);
    for (int i = 0; i < 4; ++i)
      if (node->texture() == textures[i].get())
        return i;
    return -1;
  }

  boost::intrusive_ptr<video::ITexture> textures[4];
  boost::intrusive_ptr<CMaterialNode> node;
};
} // namespace

TEST_F(TextureAnimator, CyclesOrStopsAtTheLast)
{
  // Without a texture parameter every later lookup would come out empty, so this is checked first.
  ASSERT_NE(node->Material->getParameterIDByKey(video::ESPT_TEXTURE), 0xFFFF);
  struct Case
  {
    bool Loop;
    u32 Time;
    int Expected;
  };
  // At 250 ms per frame, 600 gives 600 / 250 = 2. 800 gives 3, which wraps to 0 in a loop and
  // stays at the last index, 2, without one.
  const Case cases[] = {{true, 0, 0},     {true, 600, 2},    {true, 800, 0},    {false, 0, 0},
                        {false, 600, 2},  {false, 750, 2},   {false, 800, 2},   {false, 5000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "loop " << c.Loop << " at " << c.Time);
    CSceneNodeAnimatorTexture animator(list({0, 1, 2}), 250, c.Loop, 0);
    EXPECT_EQ(shownAt(animator, c.Time), c.Expected);
  }
  // A null entry clears the parameter; a frame time of 0 counts as 1 ms.
  CSceneNodeAnimatorTexture withGap(list({0, -1}), 0, true, 0);
  // At 1 ms the index is 1, the null entry. At 2 ms it is 2, which wraps to 0 in a list of two.
  EXPECT_EQ(shownAt(withGap, 1), -1);
  EXPECT_EQ(shownAt(withGap, 2), 0);
}

TEST_F(TextureAnimator, AttributesReplaceTheListAndTheEditorFormEndsWithNull)
{
  CSceneNodeAnimatorTexture animator(list({0, 1, 2}), 100, true, 0);
  auto options = editorOptions();
  auto written = adopt(new io::CAttributes());
  animator.serializeAttributes(written.get(), &options);
  // Two settings, three textures and the closing null.
  ASSERT_EQ(written->getAttributeCount(), 6u);
  EXPECT_EQ(written->getTexture(numbered("Texture", 3).c_str()), textures[2]);
  // Reading a missing attribute could also give null, so its existence is checked separately.
  EXPECT_TRUE(written->existsAttribute(numbered("Texture", 4).c_str()));
  EXPECT_EQ(written->getTexture(numbered("Texture", 4).c_str()), nullptr);
  // Read back, the null is skipped.
  animator.deserializeAttributes(written.get(), &options);
  EXPECT_EQ(animator.getTextures(), list({0, 1, 2}));

  auto two = adopt(new io::CAttributes());
  two->addInt("TimePerFrame", 10);
  two->addBool("Loop", true);
  two->addTexture(numbered("Texture", 1).c_str(), textures[3]);
  // A gap in the middle does not end the list: reading goes on to the third name, which leaves
  // textures 3 and 1.
  two->addTexture(numbered("Texture", 2).c_str(), nullptr);
  two->addTexture(numbered("Texture", 3).c_str(), textures[1]);
  animator.deserializeAttributes(two.get(), nullptr);
  EXPECT_EQ(animator.getTextures(), list({3, 1}));
  // 15 ms at 10 ms per frame is entry 1 of the new list, and that entry is texture 1.
  EXPECT_EQ(shownAt(animator, 15), 1);
  written.reset();
  // The old list is replaced and the container is gone, so the fixture's own reference must be the
  // last one on texture 0. A higher count would mean that the animator still holds its former
  // list.
  EXPECT_EQ(textures[0]->getReferenceCount(), 1);

  // A clone follows the current list.
  auto clone = adopt(animator.createClone());
  EXPECT_EQ(shownAt(*clone, 5), 3);
}

// ---------------------------------------------------------------------------
// Collision response

namespace {
class CollisionResponseAnimator : public scenetest::TSceneManagerFixture<>
{
protected:
  // A response on node in world with gravity per second and radius (1, 2, 1),
  // bound by a first frame.
  boost::intrusive_ptr<CSceneNodeAnimatorCollisionResponse> respond(ISceneNode* node, ITriangleSelector* world,
                                                                    const V& gravity, const V& radius = V(1.f, 2.f, 1.f))
  {
    auto animator = adopt(new CSceneNodeAnimatorCollisionResponse(smgr, world, nullptr, radius, gravity,
                                                                  V(0.f, 0.f, 0.f), 0.0005f));
    // The first frame ties the animator to the node and takes its current position as the starting
    // point. Later frames measure the node's motion from there.
    animator->animateNode(node, 0);
    return animator;
  }

  const core::triangle3df Floor{V(-100, 0, -100), V(100, 0, -100), V(0, 0, 100)};
};
} // namespace

TEST_F(CollisionResponseAnimator, StandingStillOnTheFloorStays)
{
  auto world = adopt(new scenetest::CListSelector({Floor}));
  // The ellipsoid reaches 2 units down from the node, so it hovers 0.001 above the floor at height
  // 0. Gravity pulls in every frame, but the node must neither sink nor be reported as falling.
  auto node = adopt(new CTestNode("stand", nullptr, -1, V(0.f, 2.001f, 0.f)));
  auto animator = respond(node.get(), world.get(), V(0.f, -100.f, 0.f));
  for (u32 t = 20; t <= 200; t += 20) {
    animator->animateNode(node.get(), t);
    expectNear(node->getPosition(), V(0.f, 2.001f, 0.f));
    EXPECT_FALSE(animator->isFalling());
  }
}

TEST_F(CollisionResponseAnimator, PullGrowsWithTheTimeSpentFalling)
{
  auto world = adopt(new scenetest::CListSelector({}));
  auto node = adopt(new CTestNode("fall", nullptr, -1, V(0.f, 5000.f, 0.f)));
  auto animator = respond(node.get(), world.get(), V(0.f, -100.f, 0.f));
  animator->animateNode(node.get(), 1000);
  EXPECT_TRUE(animator->isFalling());
  // The gravity of -100 per second is stored as -0.1 per millisecond. The frame that begins the
  // fall moves the node by just that one amount, although 1000 ms have gone by.
  expectNear(node->getPosition(), V(0.f, 4999.9f, 0.f));
  // This frame is there to make the next one exactly 20 ms long.
  animator->animateNode(node.get(), 1480);
  const f32 before = node->getPosition().Y;
  animator->animateNode(node.get(), 1500);
  // 500 ms into the fall, a 20 ms frame: 10,000 times the stored gravity.
  EXPECT_NEAR(before - node->getPosition().Y, 10000.f * 0.1f, 0.01f);

  // Without a world the node is left alone; the first frame after the
  // world returns sees the whole motion since.
  animator->setWorld(nullptr);
  EXPECT_FALSE(animator->isFalling());
  node->setPosition(V(7.f, 0.f, 0.f));
  animator->animateNode(node.get(), 1520);
  EXPECT_EQ(node->getPosition(), V(7.f, 0.f, 0.f));
  // With gravity off, a shift seen after the world returns can come from nothing but the handling
  // of the earlier motion.
  animator->setGravity(V(0.f, 0.f, 0.f));
  animator->setWorld(world.get());
  animator->animateNode(node.get(), 1540);
  expectNear(node->getPosition(), V(7.f, 0.f, 0.f), 0.02f);
}

TEST_F(CollisionResponseAnimator, CameraTargetFollowsTheCorrection)
{
  const core::triangle3df wall(V(-50, -50, 10), V(50, -50, 10), V(0, 50, 10));
  auto world = adopt(new scenetest::CListSelector({wall}));
  for (bool followTarget : {true, false}) {
    SCOPED_TRACE(followTarget);
    auto camera = adopt(new CCameraSceneNode(-1, V(0.f, 0.f, 0.f), V(0.f, 0.f, 100.f)));
    auto animator = respond(camera.get(), world.get(), V(0.f, 0.f, 0.f), V(1.f, 1.f, 1.f));
    if (!followTarget) {
      auto attributes = adopt(new io::CAttributes());
      animator->serializeAttributes(attributes.get(), nullptr);
      // The switch is not a constructor argument in respond, so the test reaches it through the
      // attributes.
      attributes->setBool("AnimateCameraTarget", false);
      animator->deserializeAttributes(attributes.get(), nullptr);
    }
    // The camera jumps through the wall at z = 10. With a radius of 1 the response has to leave it
    // about one unit in front, between 8 and 10.
    camera->setPosition(V(0.f, 0.f, 20.f));
    animator->animateNode(camera.get(), 20);
    EXPECT_LT(camera->getPosition().Z, 10.f);
    EXPECT_GT(camera->getPosition().Z, 8.f);
    if (followTarget)
      expectNear(camera->getTarget() - camera->getPosition(), V(0.f, 0.f, 80.f));
    else
      EXPECT_EQ(camera->getTarget(), V(0.f, 0.f, 100.f));
  }
}

TEST_F(CollisionResponseAnimator, GravityAttributeIsStoredPerMillisecond)
{
  auto world = adopt(new scenetest::CListSelector({}));
  auto constructed = adopt(new CTestNode("a", nullptr, -1, V(0.f, 100.f, 0.f)));
  auto read = adopt(new CTestNode("b", nullptr, -1, V(0.f, 100.f, 0.f)));
  auto first = respond(constructed.get(), world.get(), V(0.f, -100.f, 0.f));
  auto second = respond(read.get(), world.get(), V(0.f, 0.f, 0.f));
  auto attributes = adopt(new io::CAttributes());
  attributes->addVector3d("Radius", V(1.f, 2.f, 1.f));
  // The attribute holds the stored form, -0.1 per millisecond, which matches the -100 per second
  // passed to the first animator's constructor. Reading must not divide by 1000 again, or the
  // second node would fall more slowly.
  attributes->addVector3d("Gravity", V(0.f, -0.1f, 0.f));
  attributes->addVector3d("Translation", V(0.f, 0.f, 0.f));
  attributes->addBool("AnimateCameraTarget", true);
  second->deserializeAttributes(attributes.get(), nullptr);
  for (u32 t : {100u, 120u, 160u}) {
    first->animateNode(constructed.get(), t);
    second->animateNode(read.get(), t);
    EXPECT_EQ(constructed->getPosition(), read->getPosition()) << t;
  }
  // Equal positions would also come from two nodes that do not move, so the fall itself is checked
  // too.
  EXPECT_LT(read->getPosition().Y, 100.f);

  // A clone restores the per-second value through its constructor.
  auto clone = adopt(static_cast<CSceneNodeAnimatorCollisionResponse*>(second->createClone()));
  expectNear(clone->getGravity(), V(0.f, -0.1f, 0.f), 1e-6f);
  EXPECT_EQ(clone->getWorld(), world.get());
  // The clone takes over the settings and the world but not the state of the fall the original is
  // in.
  EXPECT_FALSE(clone->isFalling());
}

// ---------------------------------------------------------------------------
// Factory

namespace {
class StockAnimatorFactory : public scenetest::TSceneManagerFixture<>
{
};
} // namespace

TEST_F(StockAnimatorFactory, MakesEachImplementedTypeByNameWithItsDefaults)
{
  ISceneNodeAnimatorFactory* factory = smgr->getSceneNodeAnimatorFactory(0);
  ASSERT_NE(factory, nullptr);
  // The circle and the straight line start at the virtual time of their creation, so their cases
  // count from here. The spline starts at 0 and gets a plain 1000.
  const u32 now = core::getVirtualTime();
  struct Case
  {
    const char* Name;
    u32 Type;
    u32 Time;
    V Expected;
  };
  const Case cases[] = {{"flyCircle", ESNAT_FLY_CIRCLE, now, V(-10.f, 0.f, 0.f)},
                        {"flyStraight", ESNAT_FLY_STRAIGHT, now + 5000, V(50.f, 50.f, 50.f)},
                        {"followSpline", ESNAT_FOLLOW_SPLINE, 1000, V(10.f, 5.f, 10.f)},
                        {"rotation", ESNAT_ROTATION, 0, V(0.f, 0.f, 0.f)},
                        {"texture", ESNAT_TEXTURE, 0, V(0.f, 0.f, 0.f)},
                        {"deletion", ESNAT_DELETION, 0, V(0.f, 0.f, 0.f)},
                        {"collisionResponse", ESNAT_COLLISION_RESPONSE, 0, V(0.f, 0.f, 0.f)},
                        {"cameraFPS", ESNAT_CAMERA_FPS, 0, V(0.f, 0.f, 0.f)},
                        {"cameraMaya", ESNAT_CAMERA_MAYA, 0, V(0.f, 0.f, 0.f)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    auto target = adopt(new CTestNode("target"));
    // The factory attaches the animator to the target and also returns a reference for the caller,
    // which adopt takes over.
    auto animator = adopt(factory->createAnimatorByName(c.Name, target.get()));
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->getType(), c.Type);
    EXPECT_EQ(target->getAnimators(), (ISceneNode::AnimatorList{animator.get()}));
    // Types that do not move a plain node, among them both camera animators, must leave it at the
    // origin.
    animator->animateNode(target.get(), c.Time);
    expectNear(target->getPosition(), c.Expected);
  }
  auto collision = adopt(static_cast<CSceneNodeAnimatorCollisionResponse*>(
      factory->createAnimatorByName("collisionResponse", nullptr)));
  EXPECT_EQ(collision->getEllipsoidRadius(), V(30.f, 60.f, 30.f));
  expectNear(collision->getGravity(), V(0.f, -0.1f, 0.f), 1e-6f);
  EXPECT_EQ(collision->getWorld(), nullptr);
  EXPECT_EQ(collision->getSlidingSpeed(), 0.0005f);

  // The node factory's FPS and Maya cameras carry their animators.
  for (auto [name, type] : {std::pair{"cameraFPS", ESNAT_CAMERA_FPS}, std::pair{"cameraMaya", ESNAT_CAMERA_MAYA}}) {
    SCOPED_TRACE(name);
    ISceneNode* camera = smgr->getSceneNodeFactory(0)->createSceneNodeByName(name, smgr->getRootSceneNode());
    ASSERT_NE(camera, nullptr);
    ASSERT_EQ(camera->getAnimators().size(), 1u);
    EXPECT_EQ(camera->getAnimators().front()->getType(), u32(type));
    // The camera must be the sole owner, so the factory has to give back its own reference after
    // attaching the animator.
    EXPECT_EQ(camera->getAnimators().front()->getReferenceCount(), 1);
  }

  // The rotation default adds (sin 0.15, 0, 0, cos 0.15) per 10 ms.
  auto rotation = adopt(factory->createAnimator(ESNAT_ROTATION, nullptr));
  auto node = adopt(new CTestNode("spun"));
  rotation->animateNode(node.get(), now + 10);
  // One step of 10 ms is added to the identity, which puts the 1 in front of the cosine.
  core::quaternion expected(std::sin(0.15f), 0.f, 0.f, 1.f + std::cos(0.15f));
  expected.normalize();
  EXPECT_TRUE(node->getRotation().equals(expected, 1e-5f));
  // Codes above 8 make nothing.
  for (u32 type : {9u, 10u, 100u})
    EXPECT_EQ(factory->createAnimator(type, nullptr), nullptr) << type;
}

TEST_F(StockAnimatorFactory, AttributeExchangeWithoutAContainerChangesNothing)
{
  ISceneNodeAnimatorFactory* factory = smgr->getSceneNodeAnimatorFactory(0);
  ASSERT_NE(factory, nullptr);
  // Turns all attributes of an object into name=value texts, so two snapshots can be compared
  // without knowing what the object writes.
  const auto written = [](const io::IAttributeExchangingObject& object) {
    io::CAttributes attributes;
    object.serializeAttributes(&attributes, nullptr);
    std::vector<std::string> texts;
    for (s32 i = 0; i < s32(attributes.getAttributeCount()); ++i)
      texts.push_back(std::string(attributes.getAttributeName(i)) + "=" + attributes.getString(i).c_str());
    return texts;
  };
  for (const char* name : {"flyCircle", "flyStraight", "followSpline", "rotation", "texture", "deletion",
                           "collisionResponse", "cameraFPS", "cameraMaya"}) {
    SCOPED_TRACE(name);
    auto animator = adopt(factory->createAnimatorByName(name, nullptr));
    ASSERT_NE(animator, nullptr);
    const std::vector<std::string> before = written(*animator);
    animator->serializeAttributes(nullptr, nullptr);
    // Both directions have to return without touching anything when the container is null. A
    // reader that fell back to defaults would show in the second snapshot.
    animator->deserializeAttributes(nullptr, nullptr);
    EXPECT_EQ(written(*animator), before);
  }
  for (const char* name : {"terrain", "particleSystem", "cube", "sphere", "text", "skyBox", "mesh",
                           "light", "empty", "dummyTransformation", "camera", "billBoard", "animatedMesh",
                           "cameraMaya", "cameraFPS"}) {
    SCOPED_TRACE(name);
    ISceneNode* node = smgr->getSceneNodeFactory(0)->createSceneNodeByName(name, nullptr);
    ASSERT_NE(node, nullptr);
    // A position other than the default makes a reset visible in the comparison.
    node->setPosition(V(1.f, 2.f, 3.f));
    const std::vector<std::string> before = written(*node);
    node->serializeAttributes(nullptr, nullptr);
    node->deserializeAttributes(nullptr, nullptr);
    EXPECT_EQ(written(*node), before);
    // Made without a parent, the node belongs to the caller alone.
    node->drop();
  }
  // The root node stands for the scene's own attributes.
  ISceneNode* root = smgr->getRootSceneNode();
  root->setPosition(V(1.f, 2.f, 3.f));
  const std::vector<std::string> before = written(*root);
  root->serializeAttributes(nullptr, nullptr);
  root->deserializeAttributes(nullptr, nullptr);
  EXPECT_EQ(written(*root), before);
  // The texts describe the scene and need not contain the node's position, so it is compared
  // directly.
  EXPECT_EQ(root->getPosition(), V(1.f, 2.f, 3.f));
}

namespace {

// The factory's rotation animator, run by the scene manager for a second of
// 10 ms frames, turns its node without stretching it: every axis of the
// node's world matrix keeps unit length.
TEST_F(StockAnimatorFactory, TheDefaultRotationTurnsItsNodeWithoutStretchingIt)
{
  CDrawNode* node = add("spun");
  ISceneNodeAnimator* rotation = smgr->getSceneNodeAnimatorFactory(0)->createAnimatorByName("rotation", node);
  ASSERT_NE(rotation, nullptr);
  // The node already holds the animator, so the caller's reference can go.
  rotation->drop();
  // The animator starts at the virtual time; the scene time starts there too.
  smgr->animate(-123456.0f);
  for (int frame = 0; frame < 100; ++frame)
    smgr->animate(10.f);
  const core::CMatrix4<f32>& world = node->getAbsoluteTransformation();
  for (int row = 0; row < 3; ++row) {
    // The first three elements of each matrix row are one axis of the node. A quaternion that was
    // not of unit length could stretch or shrink them.
    const V axis(world[row * 4], world[row * 4 + 1], world[row * 4 + 2]);
    EXPECT_NEAR(axis.getLength(), 1.f, 1e-3f) << "row " << row;
  }
  // A node that did not turn would pass the length checks too. Element 6 is the Z part of the Y
  // axis, which is 0 without a turn about X.
  EXPECT_GT(std::fabs(world[6]), 0.1f) << "the node was turned about X";
}

} // namespace
