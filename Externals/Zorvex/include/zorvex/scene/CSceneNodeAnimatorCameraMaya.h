#pragma once
// An orbit camera: dragging with the first mouse button turns the camera
// around its target, the first and second buttons together (or the third)
// zoom, and the second button pans the target in the plane of the view.
// Each drag is previewed every frame and committed on release. Works only
// on camera nodes; the frame time is not used.
#include "zorvex/core/position2d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::gui {
class ICursorControl;
}

namespace zorvex::scene {

class ISceneNodeAnimatorCameraMaya : public ISceneNodeAnimator
{
public:
  virtual f32 getMoveSpeed() const = 0;
  virtual void setMoveSpeed(f32 speed) = 0;
  virtual f32 getRotateSpeed() const = 0;
  virtual void setRotateSpeed(f32 speed) = 0;
  virtual f32 getZoomSpeed() const = 0;
  virtual void setZoomSpeed(f32 speed) = 0;
};

class CSceneNodeAnimatorCameraMaya : public ISceneNodeAnimatorCameraMaya
{
public:
  CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, f32 rotateSpeed = -1500.f, f32 zoomSpeed = 200.f,
                               f32 moveSpeed = 1500.f);
  ~CSceneNodeAnimatorCameraMaya() override;

  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  bool isEventReceiverEnabled() const override { return true; }
  bool OnEvent(const SEvent& event) override;
  u32 getType() const override { return ESNAT_CAMERA_MAYA; }

  f32 getMoveSpeed() const override { return MoveSpeed; }
  void setMoveSpeed(f32 speed) override { MoveSpeed = speed; }
  f32 getRotateSpeed() const override { return RotateSpeed; }
  void setRotateSpeed(f32 speed) override { RotateSpeed = speed; }
  f32 getZoomSpeed() const override { return ZoomSpeed; }
  void setZoomSpeed(f32 speed) override { ZoomSpeed = speed; }

  // Whether button 0 (first), 1 (third) or 2 (second) is held; false for
  // any other index.
  bool isMouseKeyDown(u32 index) const { return index < 3 && ButtonDown[index]; }
  // Forgets every held button.
  void allKeysUp();
  // Takes the orbit angles and the distance from the last placed position
  // and target, so that the next frame places the camera where it is.
  void updateAnglesFromPosition();

private:
  bool ButtonDown[3] = {};
  gui::ICursorControl* CursorControl;
  core::vector3df Position;
  bool ZoomDragging = false;
  bool RotateDragging = false;
  bool PanDragging = false;
  f32 ZoomSpeed;
  f32 RotateSpeed;
  f32 MoveSpeed;
  core::position2d<f32> RotateStart;
  core::position2d<f32> ZoomStart;
  core::position2d<f32> PanStart;
  f32 ZoomDistance = 70.f;
  f32 OrbitYaw = 0.f;
  f32 OrbitPitch = 0.f;
  core::vector3df Target;
  core::vector3df PanTarget;
  const ISceneNode* LastCamera = nullptr;
  core::position2d<f32> CursorPos{0.5f, 0.5f};
};

} // namespace zorvex::scene
