// The camera node: projection and view builders, the frustum and its
// corners, registration, events and removal.
#include <cmath>

#include <gtest/gtest.h>

#include "SceneManagerTestTypes.h"
#include "zorvex/core/matrixBuilders.h"
#include "zorvex/io/CAttributes.h"
#include "zorvex/video/CNullDriver.h"

namespace {

using namespace scenetest;
using CameraTest = TSceneManagerFixture<>;

// With near 1 and far 3000, entry 10 is far / (far - near) and entry 14 is its negative times
// near. Depth thus runs from 0 at the near plane to 1 at the far plane. Entry 11 copies view Z
// into w for the perspective divide. Entry 0 is entry 5 over the 4:3 aspect: 1.3764 / 1.3333 is
// about 1.0322.
TEST(CameraMatrices, DefaultProjectionIsTheFinitePerspective)
{
  CCameraSceneNode camera;
  const core::CMatrix4<f32>& p = camera.getProjectionMatrix();
  EXPECT_NEAR(p[0], 1.0322f, 1e-4f);
  EXPECT_NEAR(p[5], 1.3764f, 1e-4f);
  EXPECT_EQ(p[10], 3000.f / 2999.f);
  EXPECT_EQ(p[11], 1.f);
  EXPECT_EQ(p[14], -3000.f / 2999.f);
  for (u32 i : {1u, 2u, 3u, 4u, 6u, 7u, 8u, 9u, 12u, 13u, 15u})
    EXPECT_EQ(p[i], 0.f) << i;
  EXPECT_FALSE(p.getDefinitelyIdentityMatrix());
  EXPECT_EQ(camera.getAutomaticCulling(), EAC_OFF);
  EXPECT_EQ(camera.getType(), makeSceneNodeTypeCode('c', 'a', 'm', '_'));
  EXPECT_EQ(camera.getTargetNode(), nullptr);

  camera.setZNear(2.f);
  camera.setInfiniteFar(true);
  // As far grows without bound, far / (far - near) tends to 1 and entry 14 to -near, here -2.
  EXPECT_EQ(camera.getProjectionMatrix()[10], 1.f);
  EXPECT_EQ(camera.getProjectionMatrix()[14], -2.f);
}

TEST(CameraMatrices, OrthogonalProjectionIsRebuiltFromTheHalfHeight)
{
  CCameraSceneNode camera;
  core::CMatrix4<f32> given;
  given[0] = 3.f;
  // A matrix handed in is used as it stands; the 3 survives until a setter rebuilds the
  // projection.
  camera.setProjectionMatrix(given, true);
  EXPECT_TRUE(camera.isOrthogonal());
  EXPECT_EQ(camera.getProjectionMatrix()[0], 3.f);
  camera.setOrthoHalfHeight(5.f);
  camera.setAspect(2.f);
  camera.setZNear(10.f);
  // Half height 5 gives a height of 10, and aspect 2 a width of 20. Entry 0 is then 2 / 20 = 0.1,
  // and entry 10 is 1 / (3000 - 10). The 3 set by hand is gone.
  const core::CMatrix4<f32> expected = core::buildProjectionMatrixOrtho(20.f, 10.f, 10.f, 3000.f);
  EXPECT_EQ(camera.getProjectionMatrix(), expected);
  EXPECT_EQ(expected[0], 0.1f);
  EXPECT_EQ(expected[10], 1.f / 2990.f);
  EXPECT_EQ(expected[15], 1.f);
}

TEST(CameraMatrices, LookAtAndTheParallelUpVector)
{
  // The view axes lie in the columns, hence the steps of four. Looking along +Z with +Y up, the
  // view's X axis points to -X.
  const core::CMatrix4<f32> m =
      core::buildCameraLookAtMatrix(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1), core::vector3df(0, 1, 0));
  EXPECT_EQ(core::vector3df(m[0], m[4], m[8]), core::vector3df(-1.f, 0.f, 0.f));
  EXPECT_EQ(core::vector3df(m[1], m[5], m[9]), core::vector3df(0.f, 1.f, 0.f));
  EXPECT_EQ(core::vector3df(m[2], m[6], m[10]), core::vector3df(0.f, 0.f, 1.f));

  // Looking straight up: the up vector is shifted for the view only.
  CCameraSceneNode camera(-1, core::vector3df(0, 0, 0), core::vector3df(0, 50, 0));
  // View direction and up vector are both +Y here, so their cross product would be zero and give
  // no side axis. The view is built with (0.5, 1, 0) instead, while getUpVector still returns the
  // vector as set.
  camera.updateMatrices();
  EXPECT_EQ(camera.getUpVector(), core::vector3df(0.f, 1.f, 0.f));
  const core::CMatrix4<f32> expected =
      core::buildCameraLookAtMatrix(core::vector3df(0, 0, 0), core::vector3df(0, 50, 0), core::vector3df(0.5f, 1, 0));
  EXPECT_EQ(camera.getViewMatrix(), expected);
  const core::CMatrix4<f32>& inverse = camera.getViewFrustum()->Matrices[SViewFrustum::ETS_VIEW_INVERSE];
  const core::CMatrix4<f32> product = camera.getViewMatrix() * inverse;
  // Indices 0, 5, 10 and 15 form the diagonal, so the product must be the identity within
  // rounding.
  for (u32 i = 0; i < 16; ++i)
    EXPECT_NEAR(product[i], i % 5 == 0 ? 1.f : 0.f, 1e-5f) << i;
}

TEST(CameraMatrices, FrustumFollowsOnlyAtTheNextUpdate)
{
  CCameraSceneNode camera(-1, core::vector3df(0, 0, 0), core::vector3df(0, 0, 100));
  camera.setAspect(1.f);
  camera.updateMatrices();
  // Copied by value, because the pointer leads to the camera's live frustum, which would later be
  // compared with itself.
  const SViewFrustum before = *camera.getViewFrustum();
  camera.setFovy(0.5f);
  // The setter rebuilds the projection at once, but planes and box stay as they were until
  // updateMatrices runs.
  EXPECT_NE(camera.getProjectionMatrix(), before.Matrices[SViewFrustum::ETS_PROJECTION]);
  EXPECT_EQ(camera.getViewFrustum()->boundingBox, before.boundingBox);
  camera.updateMatrices();
  EXPECT_NE(camera.getViewFrustum()->boundingBox, before.boundingBox);

  // Far corners lie on the far plane at 3000, spread by the field of view.
  const SViewFrustum& f = *camera.getViewFrustum();
  // Half of the 0.5 field of view is 0.25, so the far plane reaches about 766 to each side. With
  // aspect 1 the same holds for X and Y.
  const f32 half = 3000.f * std::tan(0.25f);
  const core::vector3df corners[] = {f.getFarLeftUp(), f.getFarRightUp(), f.getFarLeftDown(), f.getFarRightDown()};
  for (const core::vector3df& c : corners) {
    EXPECT_NEAR(c.Z, 3000.f, 0.5f);
    EXPECT_NEAR(std::fabs(c.X), half, 0.5f);
    EXPECT_NEAR(std::fabs(c.Y), half, 0.5f);
  }
  EXPECT_GT(corners[0].Y, 0.f);
  EXPECT_LT(corners[2].Y, 0.f);
  EXPECT_NEAR(corners[0].X, -corners[1].X, 1e-3f);
  // The box reaches back to the camera itself at Z 0, not just to the near plane at 1.
  EXPECT_EQ(f.boundingBox.MinEdge.Z, 0.f);

  // Rebuilt from the same matrix, a copy gets the same planes and box.
  SViewFrustum copy;
  // Set before setFrom, so that the position is in place when the box is rebuilt.
  copy.cameraPosition = f.cameraPosition;
  copy.setFrom(f.Matrices[SViewFrustum::ETS_VIEW_PROJECTION]);
  EXPECT_EQ(copy.boundingBox, f.boundingBox);
  // Parallel far and bottom planes have no common corner.
  copy.planes[SViewFrustum::VF_BOTTOM_PLANE] = copy.planes[SViewFrustum::VF_FAR_PLANE];
  EXPECT_EQ(copy.getFarLeftDown(), core::vector3df(0.f, 0.f, 0.f));
}

TEST_F(CameraTest, TheActiveCameraRegistersAndHandsItsMatricesToTheDriver)
{
  CCameraSceneNode* camera = addCamera(core::vector3df(0, 0, -10));
  CCameraSceneNode* other = new CCameraSceneNode(-1);
  smgr->getRootSceneNode()->addChild(other);
  // The parent keeps the node alive after this drop, so the pointer stays usable until remove is
  // called below.
  other->drop();
  // Attaching the camera was enough to give it the aspect of the 800 by 600 target; no frame has
  // been drawn yet.
  EXPECT_EQ(other->getAspect(), 800.f / 600.f);

  smgr->drawAll();
  const auto transforms = driver->callsOf(testsupport::CRecordingVideoDriver::ECall::SetTransform);
  // Fatal, since the lines below index the first two entries. The projection has to be handed over
  // first, then the view, both from the active camera and not from the other one.
  ASSERT_GE(transforms.size(), 2u);
  EXPECT_EQ(transforms[0].Values[0], 2u);
  EXPECT_EQ(transforms[0].Matrix, camera->getProjectionMatrix());
  EXPECT_EQ(transforms[1].Values[0], 0u);
  EXPECT_EQ(transforms[1].Matrix, camera->getViewMatrix());

  // Removing an inactive camera leaves the active one in place, while removing the active one
  // clears it, so the manager keeps no pointer to a removed node.
  other->remove();
  EXPECT_EQ(smgr->getActiveCamera(), camera);
  camera->remove();
  EXPECT_EQ(smgr->getActiveCamera(), nullptr);
}

TEST_F(CameraTest, EventsGoToEnabledAnimatorsOnly)
{
  class CReceiver : public CRecordingAnimator
  {
  public:
    CReceiver(bool consume, EventLog* log) : CRecordingAnimator("r", log), Consume(consume) {}
    bool isEventReceiverEnabled() const override { return true; }
    bool OnEvent(const SEvent&) override
    {
      record("event");
      return Consume;
    }
    bool Consume;
  };
  CCameraSceneNode* camera = addCamera();
  // The first receiver sees the event and passes it on, the second consumes it, and the third is
  // never asked. That leaves two log entries.
  for (bool consume : {false, true, true}) {
    CReceiver* receiver = new CReceiver(consume, &log);
    camera->addAnimator(receiver);
    receiver->drop();
  }
  // Clears earlier entries so that only the posted event is counted.
  log.clear();
  SEvent event{};
  EXPECT_TRUE(smgr->postEventFromUser(event));
  EXPECT_EQ(std::count(log.begin(), log.end(), "event r"), 2);
  // With input disabled the camera reports the event as not handled, though its receivers are
  // still attached.
  camera->setInputReceiverEnabled(false);
  EXPECT_FALSE(smgr->postEventFromUser(event));
  smgr->setActiveCamera(nullptr);
  EXPECT_FALSE(smgr->postEventFromUser(event));
}

TEST_F(CameraTest, AttributesIgnoreTheStoredAspect)
{
  CCameraSceneNode* camera = addCamera();
  camera->setFovy(1.f);
  io::CAttributes attributes;
  camera->serializeAttributes(&attributes, nullptr);
  // The stored value is 1 although the camera's own aspect is 800 / 600.
  EXPECT_EQ(attributes.getFloat("Aspect"), 1.f);
  attributes.setFloat("Aspect", 5.f);
  attributes.setFloat("ZFar", 500.f);
  camera->deserializeAttributes(&attributes, nullptr);
  // The 5 written above is ignored, while the far distance of 500 from the same attributes is
  // taken over. Field of view and target come through unchanged.
  EXPECT_EQ(camera->getAspect(), 800.f / 600.f);
  EXPECT_EQ(camera->getZFar(), 500.f);
  EXPECT_EQ(camera->getFovy(), 1.f);
  EXPECT_EQ(camera->getTarget(), core::vector3df(0.f, 0.f, 100.f));
}

TEST(CameraAspect, FollowsTheRenderTargetOnlyWhenItHasAnArea)
{
  const struct
  {
    core::dimension2d<s32> Screen;
    f32 Aspect;
  } cases[] = {{{800, 400}, 2.f}, {{800, 0}, 1.3333334f}, {{0, 600}, 1.3333334f}, {{0, 0}, 1.3333334f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Screen.Width << "x" << c.Screen.Height);
    boost::intrusive_ptr<video::CNullDriver> driver(video::createNullDriver(nullptr, c.Screen), false);
    CSceneManager* manager = new CSceneManager(driver.get(), boost::intrusive_ptr<io::IFileSystem>(new io::CFileSystem()),
                                               nullptr, nullptr, nullptr);
    CCameraSceneNode* camera = new CCameraSceneNode(-1);
    manager->getRootSceneNode()->addChild(camera);
    EXPECT_EQ(camera->getAspect(), c.Aspect);
    // Entry 0 is divided by the aspect, so a zero or invalid aspect would show up here as infinity
    // or NaN.
    EXPECT_TRUE(std::isfinite(camera->getProjectionMatrix()[0]));
    // The camera's reference is given back before the manager's, so the test never holds a camera
    // whose manager is gone.
    camera->drop();
    manager->drop();
  }
}

} // namespace
