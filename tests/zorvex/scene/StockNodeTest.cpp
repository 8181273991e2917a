// The stock nodes: dummy transformation, mesh, animated mesh, light and
// billboard.
#include <cmath>

#include <gtest/gtest.h>

#include "SceneManagerTestTypes.h"
#include "support/scene/SceneTestMesh.h"
#include "support/engine/RecordingLogger.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/scene/CAnimatedMeshSceneNode.h"
#include "zorvex/scene/CBillboardSceneNode.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CMeshSceneNode.h"

namespace {

using namespace scenetest;
using StockNodeTest = TSceneManagerFixture<>;
using Call = testsupport::CRecordingVideoDriver::ECall;

// Each call builds a fresh buffer holding one indexed triangle, so one draw call in the recorder
// stands for one buffer.
boost::intrusive_ptr<CMeshBuffer> triangle()
{
  return testsupport::makeTriangleList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
}

TEST(DummyTransformationNode, MatrixIsDecomposed)
{
  CDummyTransformationSceneNode node;
  // Setting elements 0 and 10 to -1 gives the diagonal (-1, 1, -1), a half turn about y. Its
  // determinant is still +1, so it has to come out as a rotation with scale (1, 1, 1) and not as a
  // mirroring scale. Element 12 is the x translation.
  core::CMatrix4<f32> turned;
  turned[0] = -1.f;
  turned[10] = -1.f;
  turned[12] = 4.f;
  // The matrix carries a hint that it is known to be identity, which no longer holds once elements
  // have been changed.
  turned.setDefinitelyIdentityMatrix(false);
  node.setRelativeTransformationMatrix(turned);
  // Quaternion components are in x, y, z, w order: a half turn about y has y = sin 90° = 1 and w =
  // cos 90° = 0.
  EXPECT_EQ(node.getRotation(), core::quaternion(0.f, 1.f, 0.f, 0.f));
  EXPECT_EQ(node.getPosition(), core::vector3df(4.f, 0.f, 0.f));
  EXPECT_EQ(node.getScale(), core::vector3df(1.f, 1.f, 1.f));
  EXPECT_EQ(node.getRelativeTransformationMatrix(), turned);

  core::CMatrix4<f32> scaled;
  scaled[0] = scaled[5] = scaled[10] = 2.f;
  scaled.setDefinitelyIdentityMatrix(false);
  node.setRelativeTransformationMatrix(scaled);
  EXPECT_EQ(node.getScale(), core::vector3df(2.f, 2.f, 2.f));
  // The scale has to be divided out before the rotation is read, or the factor 2 would leak into
  // the quaternion.
  EXPECT_EQ(node.getRotation(), core::quaternion(0.f, 0.f, 0.f, 1.f));

  // The clone comes with a reference owned by the caller, hence the drop() at the end. It must
  // carry the matrix itself, not just the parts decomposed from it.
  ISceneNode* copy = node.clone();
  EXPECT_EQ(copy->getType(), makeSceneNodeTypeCode('d', 'm', 'm', 'y'));
  EXPECT_EQ(static_cast<CDummyTransformationSceneNode*>(copy)->getRelativeTransformationMatrix(), scaled);
  copy->drop();
}

TEST_F(StockNodeTest, RootCloneIsAPlainEmptyNode)
{
  add("child");
  ISceneNode* copy = smgr->getRootSceneNode()->clone();
  EXPECT_EQ(copy->getType(), makeSceneNodeTypeCode('e', 'm', 't', 'y'));
  EXPECT_EQ(copy->getChildren().size(), 1u);
  copy->drop();
}

TEST_F(StockNodeTest, MeshNodeRegistersByMaterialAndDrawsEachBufferOnce)
{
  const auto solid = makeMaterial(driver.get(), false);
  const auto blended = makeMaterial(driver.get(), true);
  boost::intrusive_ptr<CMesh> mesh(new CMesh);
  // The blended buffer is added before the one without material, so the draw order checked below
  // differs from the order of adding.
  mesh->addMeshBuffer(triangle(), solid);
  mesh->addMeshBuffer(triangle(), blended);
  mesh->addMeshBuffer(triangle());
  CMeshSceneNode* node = new CMeshSceneNode(mesh);
  smgr->getRootSceneNode()->addChild(node);
  // The parent took its own reference in addChild, so the creator's can go. The raw pointer stays
  // usable as long as the node is in the tree.
  node->drop();
  EXPECT_EQ(node->getAutomaticCulling(), EAC_FRUSTUM_BOX);

  smgr->drawAll();
  const auto drawn = driver->callsOf(Call::Draw);
  ASSERT_EQ(drawn.size(), 3u);
  // Solid pass (the solid buffer, then the one without material), then transparent.
  EXPECT_EQ(drawn[0].Material, solid.get());
  EXPECT_EQ(drawn[1].Material, nullptr);
  EXPECT_EQ(drawn[2].Material, blended.get());
  // Rendering is counted per pass, not per buffer: three buffers in two passes give 2.
  EXPECT_EQ(node->getRenderCount(), 2u);

  // The extra-pass flag adds the shadow-receiver pass; it is set down the tree.
  smgr->getRootSceneNode()->setMeshFlagRecursive(true);
  driver->clearCalls();
  smgr->registerSceneNodes(nullptr);
  smgr->renderAll(driver.get());
  // Still three draws: the additional pass must not draw a buffer a second time.
  EXPECT_EQ(driver->countOf(Call::Draw), 3u);
  EXPECT_EQ(node->getMaterialCount(), 3u);
  // Index 3 is one past the last material and yields null.
  EXPECT_EQ(node->getMaterial(3), nullptr);
  EXPECT_EQ(node->getMaterial(1), blended);

  ISceneNode* copy = node->clone();
  EXPECT_EQ(copy->getType(), makeSceneNodeTypeCode('m', 'e', 's', 'h'));
  // The clone gets a mesh object of its own, so changing its buffer list leaves the original
  // node's mesh alone.
  EXPECT_NE(static_cast<CMeshSceneNode*>(copy)->getMesh(), mesh);
  EXPECT_EQ(static_cast<CMeshSceneNode*>(copy)->getMesh()->getMeshBufferCount(), 3u);
  copy->drop();
}

TEST_F(StockNodeTest, MeshNodeWithoutMeshOrWithAnUnknownName)
{
  CMeshSceneNode* node = new CMeshSceneNode(nullptr);
  smgr->getRootSceneNode()->addChild(node);
  node->drop();
  EXPECT_EQ(node->getBoundingBox(), core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(node->getMaterialCount(), 0u);
  smgr->drawAll();
  EXPECT_EQ(driver->countOf(Call::Draw), 0u);

  io::CAttributes attributes;
  node->setMesh(new CMesh);
  node->serializeAttributes(&attributes, nullptr);
  EXPECT_EQ(attributes.getString("Mesh"), "");
  // The logger has to exist before the load is tried, or the message would be missed.
  testsupport::RecordingLogger logger;
  attributes.setString("Mesh", "/etc/passwd");
  const auto kept = node->getMesh();
  node->deserializeAttributes(&attributes, nullptr);
  // A failed load leaves the node with the mesh it had.
  EXPECT_EQ(node->getMesh(), kept);
  EXPECT_TRUE(logger.has("Could not load mesh, because file could not be opened.: /etc/passwd"));
}

TEST_F(StockNodeTest, LightBoxFollowsTypeAndRadius)
{
  CLightSceneNode defaults;
  EXPECT_EQ(defaults.getAutomaticCulling(), EAC_OFF);
  EXPECT_EQ(defaults.getBoundingBox(), core::aabbox3d<f32>(-1, -1, -1, 1, 1, 1));
  // The addresses are compared: the light points at the node's own matrix, so it follows the node
  // without copying, and must be detached before the node dies.
  EXPECT_EQ(defaults.getLight()->Transformation, &defaults.getAbsoluteTransformation());

  CLightSceneNode* light = new CLightSceneNode(-1, core::vector3df(1, 2, 3), video::SColorf(1.f, 0.f, 0.f, 1.f), 10.f);
  EXPECT_EQ(light->getBoundingBox(), core::aabbox3d<f32>(-50, -50, -50, 50, 50, 50));
  EXPECT_EQ(light->getAutomaticCulling(), EAC_BOX);
  // The colour passed in has red 1 and green 0, so the specular colour is not a plain copy of it.
  EXPECT_EQ(light->getLight()->SpecularColor.g, 0.3f);
  EXPECT_EQ(light->getLight()->SpecularColor.r, 1.f);
  light->getLight()->Radius = 20.f;
  // Writing Radius straight into the light leaves the box as it was, while the change of Type
  // below does show in the next box read.
  EXPECT_EQ(light->getBoundingBox().MaxEdge.X, 50.f);
  light->getLight()->Type = 2;
  EXPECT_EQ(light->getBoundingBox(), core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
  EXPECT_EQ(light->getAutomaticCulling(), EAC_OFF);

  // Shared with another holder, the light keeps the node's last place.
  smgr->getRootSceneNode()->addChild(light);
  light->updateAbsolutePosition(false);
  // This second reference keeps the light alive after the node is gone.
  const boost::intrusive_ptr<video::CLight> shared = light->getLight();
  light->remove();
  // remove() gave up the parent's reference and this gives up the creator's, which destroys the
  // node and the matrix the light pointed at. The light must by then hold its own copy of the
  // transformation.
  light->drop();
  EXPECT_FALSE(shared->isAttached());
  EXPECT_EQ(shared->getAbsoluteTransformation().getTranslation(), core::vector3df(1, 2, 3));
}

TEST_F(StockNodeTest, LightsBeyondTheDriverLimitAreIgnored)
{
  for (int i = 0; i < 2; ++i) {
    CLightSceneNode* light = new CLightSceneNode();
    smgr->getRootSceneNode()->addChild(light);
    light->drop();
  }
  smgr->beginDraw(driver.get());
  smgr->registerSceneNodes(nullptr);
  smgr->renderAll(driver.get());
  // Two lights were in the tree and one reached the driver; the surplus one is skipped without an
  // error.
  EXPECT_EQ(driver->getDynamicLightCount(), 1u);
}

TEST_F(StockNodeTest, BillboardSizeColoursAndCorners)
{
  CBillboardSceneNode* board =
      new CBillboardSceneNode(driver.get(), -1, core::vector3df(0, 0, 10), core::dimension2d<f32>(0, 0));
  smgr->getRootSceneNode()->addChild(board);
  board->drop();
  // A side of zero is replaced by 1, each side on its own: (0, 0) becomes (1, 1), and (2, 0) below
  // becomes (2, 1).
  EXPECT_EQ(board->getSize(), core::dimension2d<f32>(1.f, 1.f));
  EXPECT_EQ(board->getBoundingBox(), core::aabbox3d<f32>(0, 0, 0, 0, 0, 0));
  board->setSize(core::dimension2d<f32>(2.f, 0.f));
  EXPECT_EQ(board->getSize(), core::dimension2d<f32>(2.f, 1.f));
  EXPECT_FLOAT_EQ(board->getBoundingBox().MaxEdge.X, 2.f / 6.f);
  EXPECT_EQ(board->getMaterialCount(), 1u);
  EXPECT_EQ(board->getMaterial(0), nullptr);

  board->setColor(video::SColor(0xFF0000FF), video::SColor(0xFF00FF00));
  video::SColor top, bottom;
  board->getColor(top, bottom);
  EXPECT_EQ(top.color, 0xFF0000FFu);
  EXPECT_EQ(bottom.color, 0xFF00FF00u);
  // The strip runs bottom, top, bottom, top, so vertices 0 and 2 take the bottom colour and 1 and
  // 3 the top one.
  EXPECT_EQ(board->getVertices()[2].Color, 0xFF00FF00u);
  EXPECT_EQ(board->getVertices()[3].Color, 0xFF0000FFu);

  addCamera();
  // The corners are built around the absolute position, so it has to be brought up to date before
  // render().
  board->updateAbsolutePosition(false);
  // A null argument rebuilds the corners without drawing.
  board->render(nullptr);
  EXPECT_EQ(driver->countOf(Call::Draw), 0u);
  // The camera looks down +z with its x axis at -x: H = view x up = (-1, 0, 0).
  const CBillboardSceneNode::SVertex* v = board->getVertices();
  // Size (2, 1) gives half extents 1 and 0.5 around the centre (0, 0, 10), so the corners lie at x
  // = ±1 and y = ±0.5.
  EXPECT_EQ(v[0].Position, core::vector3df(-1.f, -0.5f, 10.f));
  EXPECT_EQ(v[3].Position, core::vector3df(1.f, 0.5f, 10.f));
  EXPECT_EQ(v[0].Normal, core::vector3df(-0.f, -0.f, -1.f));

  // Turned a quarter about z by the node's own rotation, with the sign of
  // the w term as the node applies it: (-1, -0.5) goes to (-0.5, 1).
  const f32 s = std::sqrt(0.5f);
  // A quarter turn has a half angle of 45°, whose sine and cosine are both s. No
  // updateAbsolutePosition() is needed, as render() takes the rotation from the node itself.
  board->setRotation(core::quaternion(0.f, 0.f, s, s));
  board->render(nullptr);
  EXPECT_NEAR(v[0].Position.X, -0.5f, 1e-5f);
  EXPECT_NEAR(v[0].Position.Y, 1.f, 1e-5f);
  EXPECT_EQ(v[0].Position.Z, 10.f);

  // The pointer refers to no object; render() may test it for null but must not dereference it.
  board->render(reinterpret_cast<void*>(1));
  const auto drawn = driver->callsOf(Call::Draw);
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].Values[0], u32(video::EPT_TRIANGLE_STRIP));
  EXPECT_EQ(drawn[0].Technique, 255);

  // Shades read from a file colour both edges.
  io::CAttributes attributes;
  // Serializing first fills in every attribute of the board, so the two shades are the sole values
  // that differ when it is read back.
  board->serializeAttributes(&attributes, nullptr);
  attributes.setColor("Shade_Top", video::SColor(0xFFFF0000));
  attributes.setColor("Shade_Down", video::SColor(0xFF000000));
  board->deserializeAttributes(&attributes, nullptr);
  std::vector<u32> colours;
  for (u32 i = 0; i < 4; ++i)
    colours.push_back(v[i].Color);
  EXPECT_EQ(colours, (std::vector<u32>{0xFF000000u, 0xFFFF0000u, 0xFF000000u, 0xFFFF0000u}));
}

// Counts the end-of-animation calls, to tell a single report from repeated ones.
class CEndCounter : public IAnimationEndCallBack
{
public:
  void OnAnimationEnd(IAnimatedMeshSceneNode*) override { ++Ends; }
  int Ends = 0;
};

// Builds one single-triangle mesh per frame. Without a driver the buffers get no material and
// blended has no effect.
boost::intrusive_ptr<SAnimatedMesh> framesMesh(u32 frames, bool blended = false,
                                               video::IVideoDriver* driver = nullptr)
{
  boost::intrusive_ptr<SAnimatedMesh> animated(new SAnimatedMesh);
  for (u32 i = 0; i < frames; ++i) {
    boost::intrusive_ptr<CMesh> mesh(new CMesh);
    mesh->addMeshBuffer(triangle(), driver ? makeMaterial(driver, blended) : nullptr);
    animated->addMesh(mesh);
  }
  return animated;
}

TEST(AnimatedMeshNode, FrameNumbersOfLoopingAndEndingRanges)
{
  CAnimatedMeshSceneNode node(framesMesh(20));
  EXPECT_EQ(node.getFirstFrame(), 0);
  EXPECT_EQ(node.getLastFrame(), 19);
  // 0.025 frames per millisecond is the default speed of 25 frames per second.
  EXPECT_EQ(node.getFramesPerMs(), 0.025f);

  node.setFrameRange(8, 2);
  // Bounds given in reverse are swapped, and an end beyond the mesh is cut back to its last frame.
  EXPECT_EQ(node.getFirstFrame(), 2);
  EXPECT_EQ(node.getLastFrame(), 8);
  node.setFrameRange(-5, 50);
  EXPECT_EQ(node.getLastFrame(), 19);

  node.setFrameRange(0, 10);
  node.setFramesPerSecond(500.f);
  // Taken just before the jump, which restarts the range at the current virtual time; the frame
  // numbers below assume both are the same instant.
  const u32 start = core::getVirtualTime();
  node.jumpToFrame(0.f);
  // At 0.5 frames per millisecond the 10 frames last 20 ms. 25 ms is 5 ms into the second round,
  // and 5 * 0.5 = 2.5.
  EXPECT_FLOAT_EQ(node.buildFrameNumber(start + 25), 2.5f);

  // false adopts the reference the object was created with; adding another would leak it.
  boost::intrusive_ptr<CEndCounter> ends(new CEndCounter, false);
  node.setEndOfAnimationListener(ends.get());
  node.setLooping(false);
  EXPECT_EQ(node.buildFrameNumber(start + 20), 10.f);
  // Exactly 20 ms is still the last frame and not yet past the end, so nothing is reported.
  EXPECT_EQ(ends->Ends, 0);
  EXPECT_EQ(node.buildFrameNumber(start + 21), 10.f);
  EXPECT_EQ(node.buildFrameNumber(start + 30), 10.f);
  // Each frame number built past the end reports again: once at 21 ms and once at 30 ms.
  EXPECT_EQ(ends->Ends, 2);

  node.setFramesPerSecond(-500.f);
  node.jumpToFrame(10.f);
  // A negative speed plays from the last frame down; after 40 ms the 20 ms range is over and it
  // rests on the first frame.
  EXPECT_EQ(node.buildFrameNumber(start + 40), 0.f);

  // A range shorter than a millisecond of play shows its first frame.
  node.setLooping(true);
  node.setFramesPerSecond(5000.f);
  node.setFrameRange(3, 4);
  // One frame at 5 frames per millisecond lasts 0.2 ms, which is 0 in whole milliseconds and no
  // length to loop over.
  EXPECT_EQ(node.buildFrameNumber(start + 7), 3.f);

  // At speed 0 a jump starts the range now.
  node.setFramesPerSecond(0.f);
  node.jumpToFrame(4.f);
  EXPECT_EQ(node.getCurrentFrameNumber(), 4.f);
  // The jump to 4 shows until the next frame number is built, which falls back to the range's
  // first frame however much time has passed.
  EXPECT_EQ(node.buildFrameNumber(start + 1000), 3.f);
}

TEST_F(StockNodeTest, AnimatedMeshNodeDrawsTheCurrentFrameInItsPass)
{
  const auto mesh = framesMesh(4, true, driver.get());
  CAnimatedMeshSceneNode* node = new CAnimatedMeshSceneNode(mesh);
  smgr->getRootSceneNode()->addChild(node);
  node->drop();
  node->setFramesPerSecond(0.f);
  node->jumpToFrame(2.f);

  smgr->drawAll();
  const auto drawn = driver->callsOf(Call::Draw);
  // Each of the four frames has one buffer, so a single draw means that one frame was drawn and
  // not all of them.
  ASSERT_EQ(drawn.size(), 1u);
  // All the materials are blended, so the node renders in one pass.
  EXPECT_EQ(node->getRenderCount(), 1u);

  io::CAttributes attributes;
  node->serializeAttributes(&attributes, nullptr);
  EXPECT_EQ(attributes.getFloat("FramesPerSecond"), 0.f);
  EXPECT_TRUE(attributes.getBool("Looping"));

  // A frame the mesh cannot give draws nothing.
  node->setAnimatedMesh(new SAnimatedMesh);
  driver->clearCalls();
  smgr->drawAll();
  EXPECT_EQ(driver->countOf(Call::Draw), 0u);
  // With no frames in the mesh there is no shadow node either, so callers must be ready for null.
  EXPECT_EQ(node->createShadowNode(nullptr, -1, false, 1000.f), nullptr);
}

} // namespace
