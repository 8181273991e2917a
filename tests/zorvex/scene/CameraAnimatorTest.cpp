// The first-person and orbit camera animators, driven through a fake
// cursor control.
#include <cmath>

#include <gtest/gtest.h>

#include "SceneTestTypes.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneNodeAnimatorCameraFPS.h"
#include "zorvex/scene/CSceneNodeAnimatorCameraMaya.h"

using namespace zorvex;
using namespace zorvex::scene;
using scenetest::adopt;

namespace {

using V = core::vector3df;

// A cursor at a settable relative position that counts its moves.
class CFakeCursor : public gui::ICursorControl
{
public:
  void setVisible(bool) override {}
  bool isVisible() const override { return true; }
  void setPosition(const core::position2d<f32>& position) override { setPosition(position.X, position.Y); }
  void setPosition(f32 x, f32 y) override
  {
    Relative = core::position2d<f32>(x, y);
    ++Moves;
  }
  void setPosition(const core::position2d<s32>&) override {}
  void setPosition(s32, s32) override {}
  core::position2d<s32> getPosition() override { return {}; }
  core::position2d<f32> getRelativePosition() override { return Relative; }
  void setReferenceRect(core::rect<s32>*) override {}

  core::position2d<f32> Relative{0.5f, 0.5f};
  int Moves = 0;
};

SEvent key(s32 code, bool down)
{
  SEvent event{};
  event.EventType = EET_KEY_INPUT_EVENT;
  event.KeyInput.Key = code;
  event.KeyInput.PressedDown = down;
  return event;
}

SEvent mouse(s32 code)
{
  SEvent event{};
  event.EventType = EET_MOUSE_INPUT_EVENT;
  event.MouseInput.Event = code;
  return event;
}

SEvent mouseMoved(s32 x = 0, s32 y = 0)
{
  SEvent event{};
  event.EventType = EET_MOUSE_INPUT_EVENT;
  event.MouseInput.Event = EMIE_MOUSE_MOVED;
  event.MouseInput.X = x;
  event.MouseInput.Y = y;
  return event;
}

void expectNear(const V& actual, const V& expected, f32 tolerance = 1e-2f)
{
  EXPECT_NEAR(actual.X, expected.X, tolerance);
  EXPECT_NEAR(actual.Y, expected.Y, tolerance);
  EXPECT_NEAR(actual.Z, expected.Z, tolerance);
}

// Pitch of the camera's view in degrees, as the animator measures it.
f64 pitchOf(const CCameraSceneNode& camera)
{
  const V dir = camera.getTarget() - camera.getPosition();
  f64 pitch = std::atan2(std::sqrt(f64(dir.X) * dir.X + f64(dir.Z) * dir.Z), f64(dir.Y)) * 57.29577951308232 - 90.0;
  return pitch < 0 ? pitch + 360.0 : pitch;
}

class CameraFPSAnimator : public ::testing::Test
{
protected:
  CameraFPSAnimator()
      : cursor(adopt(new CFakeCursor())), camera(adopt(new CCameraSceneNode(-1, V(0, 0, 0), V(0, 0, 100))))
  {
  }
  // One frame as the scene's animation pass runs it: the animator, then
  // the camera's absolute position.
  void frame(ISceneNodeAnimator& animator, u32 timeMs)
  {
    animator.animateNode(camera.get(), timeMs);
    camera->updateAbsolutePosition(false);
  }
  // A first frame at 0, the keys held, then frames of 20 ms up to 1,000 ms.
  void hold(CSceneNodeAnimatorCameraFPS& animator, std::initializer_list<s32> keys)
  {
    frame(animator, 0);
    for (s32 code : keys)
      EXPECT_TRUE(animator.OnEvent(key(code, true)));
    for (u32 t = 20; t <= 1000; t += 20)
      frame(animator, t);
  }

  boost::intrusive_ptr<CFakeCursor> cursor;
  boost::intrusive_ptr<CCameraSceneNode> camera;
};

TEST_F(CameraFPSAnimator, KeysMoveAlongTheViewAtTheDefaults)
{
  struct Case
  {
    const char* What;
    std::initializer_list<s32> Keys;
    V Expected;
  };
  const Case cases[] = {{"forward", {38}, V(0, 0, 500)},   {"backward", {40}, V(0, 0, -500)},
                        {"left", {37}, V(500, 0, 0)},       {"right", {39}, V(-500, 0, 0)},
                        {"both ways", {38, 40}, V(0, 0, 0)}, {"jump without speed", {74}, V(0, 0, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    camera->setPosition(V(0, 0, 0));
    camera->setTarget(V(0, 0, 100));
    camera->updateAbsolutePosition(false);
    CSceneNodeAnimatorCameraFPS animator(cursor.get());
    hold(animator, c.Keys);
    expectNear(camera->getPosition(), c.Expected);
    expectNear(camera->getTarget() - camera->getPosition(), V(0, 0, 100));
  }
  // A jump speed lifts along the up vector while held.
  camera->setPosition(V(0, 0, 0));
  camera->updateAbsolutePosition(false);
  CSceneNodeAnimatorCameraFPS jumper(cursor.get(), 100.f, 500.f, 0.01f);
  hold(jumper, {74});
  expectNear(camera->getPosition(), V(0, 10, 0));
}

TEST_F(CameraFPSAnimator, PitchIsHeldInsideTheLimit)
{
  struct Case
  {
    f32 Asked;
    f64 Expected;
  };
  for (const Case& c : {Case{100.f, 88.0}, Case{200.f, 272.0}, Case{300.f, 300.0}, Case{30.f, 30.0}}) {
    SCOPED_TRACE(c.Asked);
    camera->setPosition(V(0, 0, 0));
    camera->setTarget(V(0, 0, 100));
    camera->updateAbsolutePosition(false);
    CSceneNodeAnimatorCameraFPS animator(cursor.get());
    frame(animator, 0);
    // Rotate speed 100: the pitch asked is (y - 0.5) * 100.
    cursor->Relative = core::position2d<f32>(0.5f, 0.5f + c.Asked / 100.f);
    EXPECT_TRUE(animator.OnEvent(mouseMoved()));
    frame(animator, 20);
    EXPECT_NEAR(pitchOf(*camera), c.Expected, 0.01);
    EXPECT_EQ(cursor->Relative, core::position2d<f32>(0.5f, 0.5f));
  }
}

TEST_F(CameraFPSAnimator, UnmovedCursorNeitherTurnsNorRecentres)
{
  CSceneNodeAnimatorCameraFPS animator(cursor.get());
  cursor->Relative = core::position2d<f32>(0.7f, 0.2f);
  frame(animator, 0);
  frame(animator, 20);
  EXPECT_EQ(cursor->Moves, 0);
  expectNear(camera->getTarget(), V(0, 0, 100));

  // A moved cursor turns by its offset from the window centre and is put back.
  cursor->Relative = core::position2d<f32>(0.8f, 0.2f);
  animator.OnEvent(mouseMoved());
  frame(animator, 40);
  EXPECT_EQ(cursor->Moves, 1);
  // Pitch 0 - (0.5 - 0.2) * 100 = -30: looking up by 30 degrees.
  EXPECT_NEAR(pitchOf(*camera), 330.0, 0.01);
}

TEST_F(CameraFPSAnimator, WithoutCursorControlTheEventPositionSteers)
{
  CSceneNodeAnimatorCameraFPS animator(nullptr);
  // Before any mouse event the position is (0, 0): the first frame already
  // turns by half the rotate speed, left and up.
  frame(animator, 0);
  const V first = camera->getTarget() - camera->getPosition();
  EXPECT_NEAR(std::atan2(first.X, first.Z) * 57.29578f, 50.f, 0.01f);
  EXPECT_NEAR(pitchOf(*camera), 310.0, 0.01);
  // (384, 240) of a 640 by 480 window: 0.6 across, centred vertically.
  EXPECT_TRUE(animator.OnEvent(mouseMoved(384, 240)));
  frame(animator, 20);
  const V dir = camera->getTarget() - camera->getPosition();
  EXPECT_NEAR(std::atan2(dir.X, dir.Z) * 57.29578f, 40.f, 0.01f);
  // It keeps turning like a joystick while the position stays off centre.
  frame(animator, 40);
  const V again = camera->getTarget() - camera->getPosition();
  EXPECT_NEAR(std::atan2(again.X, again.Z) * 57.29578f, 30.f, 0.01f);
  EXPECT_NEAR(pitchOf(*camera), 310.0, 0.01);
}

TEST_F(CameraFPSAnimator, KeyMapBindingsAndHorizontalMovement)
{
  const ISceneNodeAnimatorCameraFPS::SCamKeyMap map[] = {{7, 65}, {0, 87}, {2, 65}};
  CSceneNodeAnimatorCameraFPS animator(cursor.get(), 100.f, 500.f, 0.f, map, 3, true);
  EXPECT_FALSE(animator.OnEvent(key(38, true))) << "the default keys are not bound";
  EXPECT_FALSE(animator.OnEvent(key(66, true))) << "unbound keys are not consumed";
  EXPECT_FALSE(animator.OnEvent(SEvent{}));
  // Looking down by 45 degrees; W moves forward without losing height.
  camera->setTarget(V(0, -100, 100));
  hold(animator, {87});
  expectNear(camera->getPosition(), V(0, 0, 500));
  EXPECT_TRUE(animator.OnEvent(key(87, false)));
  // 65 strafes: the action-7 entry was skipped.
  EXPECT_TRUE(animator.OnEvent(key(65, true)));
  frame(animator, 1200);
  expectNear(camera->getPosition(), V(100, 0, 500));

  // A clone starts fresh with the constructor's map and speed.
  animator.setKeyMap(nullptr, 0);
  EXPECT_FALSE(animator.OnEvent(key(87, true)));
  animator.setMoveSpeed(1.f);
  auto clone = adopt(static_cast<CSceneNodeAnimatorCameraFPS*>(animator.createClone()));
  EXPECT_EQ(clone->getMoveSpeed(), 1.f);
  EXPECT_TRUE(clone->OnEvent(key(87, true)));
  EXPECT_TRUE(clone->isEventReceiverEnabled());
  EXPECT_EQ(clone->getType(), u32(ESNAT_CAMERA_FPS));
  const V before = camera->getPosition();
  frame(*clone, 5000);
  EXPECT_EQ(camera->getPosition(), before) << "the clone's first frame moves nothing";

  // Nodes other than cameras are left alone.
  auto plain = adopt(new scenetest::CTestNode("plain"));
  clone->animateNode(plain.get(), 6000);
  EXPECT_EQ(plain->getPosition(), V(0, 0, 0));
}

class CameraMayaAnimator : public CameraFPSAnimator
{
protected:
  CameraMayaAnimator() { camera->setTarget(T); }
  // Moves the cursor and reports it.
  void moveTo(ISceneNodeAnimator& animator, f32 x, f32 y)
  {
    cursor->Relative = core::position2d<f32>(x, y);
    EXPECT_TRUE(animator.OnEvent(mouseMoved()));
  }
  f32 yawOf() const
  {
    const V offset = camera->getPosition() - T;
    return std::atan2(offset.Z, offset.X) * 57.29578f;
  }
  f32 distance() const { return (camera->getPosition() - camera->getTarget()).getLength(); }

  const V T{1.f, 2.f, 3.f};
};

TEST_F(CameraMayaAnimator, FirstFrameAndARotateDragCommittedOnRelease)
{
  CSceneNodeAnimatorCameraMaya animator(cursor.get());
  frame(animator, 0);
  expectNear(camera->getPosition(), T + V(70, 0, 0));
  expectNear(camera->getUpVector(), V(0, 1, 0));

  EXPECT_TRUE(animator.OnEvent(mouse(0)));
  frame(animator, 20); // the drag starts here
  moveTo(animator, 0.6f, 0.5f);
  frame(animator, 40);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f);
  EXPECT_TRUE(animator.OnEvent(mouse(3)));
  frame(animator, 60);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f);
  // Moving without a button changes nothing.
  moveTo(animator, 0.9f, 0.5f);
  frame(animator, 80);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f);
  EXPECT_NEAR(distance(), 70.f, 0.01f);
}

TEST_F(CameraMayaAnimator, BothButtonsZoomAndCommitARunningRotation)
{
  CSceneNodeAnimatorCameraMaya animator(cursor.get());
  frame(animator, 0);
  animator.OnEvent(mouse(0));
  frame(animator, 20);
  moveTo(animator, 0.6f, 0.5f);
  frame(animator, 40);
  // The second button joins: zoom starts, the rotation is committed.
  animator.OnEvent(mouse(1));
  frame(animator, 60);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f);
  EXPECT_NEAR(distance(), 70.f, 0.01f);
  moveTo(animator, 0.5f, 0.5f);
  frame(animator, 80);
  // Zoom speed 200: a tenth of the window to the left adds 20.
  EXPECT_NEAR(distance(), 90.f, 0.01f);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f) << "no rotation while zooming";
  animator.OnEvent(mouse(4));
  animator.OnEvent(mouse(3));
  frame(animator, 100);
  EXPECT_NEAR(distance(), 90.f, 0.01f);
}

TEST_F(CameraMayaAnimator, ZoomEndsAreCheckedOnRelease)
{
  struct Case
  {
    f32 EndX;
    f32 Shown;
    f32 Committed;
  };
  // From 70 at x 0.5 with zoom speed 200: 0.85 asks for 0, 0.9 for -10,
  // 0.84975 for 0.05.
  for (const Case& c : {Case{0.9f, 0.1f, 70.f}, Case{0.84975f, 0.1f, 0.05f}, Case{0.6f, 50.f, 50.f}}) {
    SCOPED_TRACE(c.EndX);
    camera->setTarget(T);
    cursor->Relative = core::position2d<f32>(0.5f, 0.5f);
    CSceneNodeAnimatorCameraMaya animator(cursor.get());
    frame(animator, 0);
    EXPECT_TRUE(animator.OnEvent(mouse(2)));
    frame(animator, 20);
    moveTo(animator, c.EndX, 0.5f);
    frame(animator, 40);
    EXPECT_NEAR(distance(), c.Shown, 1e-3f);
    EXPECT_TRUE(animator.OnEvent(mouse(5)));
    frame(animator, 60);
    EXPECT_NEAR(distance(), c.Committed, 1e-3f);
  }
}

TEST_F(CameraMayaAnimator, SecondButtonPansTheTargetAcrossTheView)
{
  CSceneNodeAnimatorCameraMaya animator(cursor.get());
  frame(animator, 0);
  animator.OnEvent(mouse(1));
  frame(animator, 20);
  moveTo(animator, 0.6f, 0.5f);
  frame(animator, 40);
  // Looking along -X with up +Y the side vector is -Z: a tenth of the
  // window at move speed 1500 shifts the target by 150 along +Z.
  expectNear(camera->getTarget(), T + V(0, 0, 150));
  animator.OnEvent(mouse(4));
  frame(animator, 60);
  frame(animator, 80);
  expectNear(camera->getTarget(), T + V(0, 0, 150));
  expectNear(camera->getPosition(), T + V(70, 0, 150));
}

TEST_F(CameraMayaAnimator, ButtonStatesAndAnglesTakenFromThePlacement)
{
  CSceneNodeAnimatorCameraMaya animator(cursor.get());
  animator.OnEvent(mouse(0));
  animator.OnEvent(mouse(1));
  animator.OnEvent(mouse(2));
  for (u32 index : {0u, 1u, 2u})
    EXPECT_TRUE(animator.isMouseKeyDown(index)) << index;
  EXPECT_FALSE(animator.isMouseKeyDown(3));
  animator.allKeysUp();
  for (u32 index : {0u, 1u, 2u})
    EXPECT_FALSE(animator.isMouseKeyDown(index)) << index;

  // A rotate drag shown at 150 degrees and 20 degrees up...
  frame(animator, 0);
  animator.OnEvent(mouse(0));
  frame(animator, 20);
  moveTo(animator, 0.6f, 0.5f + 20.f / 1500.f);
  frame(animator, 40);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f);
  // ...and taking the angles from it makes them the committed ones, so
  // the drag still under way adds its turn once more.
  animator.updateAnglesFromPosition();
  frame(animator, 60);
  EXPECT_NEAR(yawOf(), -60.f, 0.01f);
  EXPECT_NEAR(camera->getPosition().Y - T.Y, 70.f * std::sin(40.f * 0.017453292f), 1e-2f);
  EXPECT_NEAR(distance(), 70.f, 1e-3f);
}

TEST_F(CameraMayaAnimator, EventCodesAndMissingCursorControl)
{
  CSceneNodeAnimatorCameraMaya animator(nullptr);
  for (s32 code : {7, 8})
    EXPECT_FALSE(animator.OnEvent(mouse(code))) << code;
  for (s32 code : {9, 12, 100})
    EXPECT_TRUE(animator.OnEvent(mouse(code))) << code;
  EXPECT_FALSE(animator.OnEvent(key(38, true)));
  EXPECT_TRUE(animator.isEventReceiverEnabled());

  // Without a cursor control the event's position counts, as X / 640.
  frame(animator, 0);
  EXPECT_TRUE(animator.OnEvent(mouseMoved(320, 240)));
  animator.OnEvent(mouse(0));
  frame(animator, 20);
  EXPECT_TRUE(animator.OnEvent(mouseMoved(384, 240)));
  frame(animator, 40);
  EXPECT_NEAR(yawOf(), 150.f, 0.01f);
}

} // namespace
