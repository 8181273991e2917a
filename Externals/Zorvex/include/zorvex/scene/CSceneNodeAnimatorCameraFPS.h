#pragma once
// A free-flying first-person camera: the mouse turns the camera (yaw, and
// pitch held inside a limit), keys move it along its view and sideways,
// and a further key lifts it along its up vector. Works only on camera
// nodes; the camera turns by moving its target.
#include <vector>

#include "zorvex/core/SAllocator.h"
#include "zorvex/core/position2d.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::gui {
class ICursorControl;
}

namespace zorvex::scene {

class ISceneNodeAnimatorCameraFPS : public ISceneNodeAnimator
{
public:
  // One key binding: the action (0 forward, 1 backward, 2 strafe left,
  // 3 strafe right, 4 jump), then the engine key code.
  struct SCamKeyMap
  {
    s32 Action;
    s32 KeyCode;
  };

  // Units per millisecond.
  virtual f32 getMoveSpeed() const = 0;
  virtual void setMoveSpeed(f32 speed) = 0;
  // Degrees of turn per window width (or height) of cursor travel.
  virtual f32 getRotateSpeed() const = 0;
  virtual void setRotateSpeed(f32 speed) = 0;
  // Replaces the bindings; entries with an action above 4 are skipped.
  virtual void setKeyMap(const SCamKeyMap* map, u32 count) = 0;
  virtual void setVerticalMovement(bool allow) = 0;
};

class CSceneNodeAnimatorCameraFPS : public ISceneNodeAnimatorCameraFPS
{
public:
  // The move speed is given per second. The key map array, when given, is
  // kept (not copied) for clones and must outlive the animator and them;
  // without one the arrow keys and 'J' are bound.
  CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed = 100.f, f32 moveSpeed = 500.f,
                              f32 jumpSpeed = 0.f, const SCamKeyMap* keyMap = nullptr, u32 keyMapCount = 0,
                              bool noVerticalMovement = false);
  ~CSceneNodeAnimatorCameraFPS() override;

  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  bool isEventReceiverEnabled() const override { return true; }
  bool OnEvent(const SEvent& event) override;
  u32 getType() const override { return ESNAT_CAMERA_FPS; }

  f32 getMoveSpeed() const override { return MoveSpeed; }
  void setMoveSpeed(f32 speed) override { MoveSpeed = speed; }
  f32 getRotateSpeed() const override { return RotateSpeed; }
  void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
  void setKeyMap(const SCamKeyMap* map, u32 count) override;
  void setVerticalMovement(bool allow) override { HorizontalOnly = !allow; }

  // Releases every held action.
  void allKeysUp();

private:
  static constexpr u32 ActionCount = 6;

  gui::ICursorControl* CursorControl;
  f32 PitchLimit = 88.f;
  f32 MoveSpeed;
  f32 RotateSpeed;
  f32 JumpSpeed;
  u32 LastTime = 0;
  std::vector<SCamKeyMap, core::SAllocator<SCamKeyMap>> KeyMap;
  core::position2d<f32> CursorCentre;
  core::position2d<f32> CursorPos;
  bool ActionDown[ActionCount] = {};
  bool FirstFrame = true;
  bool HorizontalOnly;
  const SCamKeyMap* InitialKeyMap;
  u32 InitialKeyMapCount;
};

} // namespace zorvex::scene
