// Orbit camera animator.
#include "zorvex/scene/CSceneNodeAnimatorCameraMaya.h"

#include <cmath>

#include "zorvex/core/memory.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/SViewFrustum.h"

namespace zorvex::scene {

namespace {

// Orbits a camera around a target, with mouse drags for turning, panning and zooming. OnEvent
// records the buttons and the cursor position, and animateNode turns them into angles, distance
// and target, from which it computes the camera's position and up vector anew. While a drag lasts,
// the stored angles, distance and PanTarget stay as they were and only a temporary value is shown;
// letting go adds the whole drag to them. Zoom has to be handled first, since ZoomDragging holds
// back both pan and orbit.
constexpr f64 DegToRad = 0.017453292519943295;

core::vector3df cross(const core::vector3df& a, const core::vector3df& b)
{
  return core::vector3df(a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X);
}

} // namespace

CSceneNodeAnimatorCameraMaya::CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl, f32 rotateSpeed,
                                                           f32 zoomSpeed, f32 moveSpeed)
    : CursorControl(cursorControl), ZoomSpeed(zoomSpeed), RotateSpeed(rotateSpeed), MoveSpeed(moveSpeed)
{
  if (CursorControl) {
    CursorControl->grab();
    CursorPos = CursorControl->getRelativePosition();
  }
}

CSceneNodeAnimatorCameraMaya::~CSceneNodeAnimatorCameraMaya()
{
  if (CursorControl)
    CursorControl->drop();
}

bool CSceneNodeAnimatorCameraMaya::OnEvent(const SEvent& event)
{
  if (event.EventType != EET_MOUSE_INPUT_EVENT)
    return false;
  // Events 0 to 2 press a button and 3 to 5 release it in the same order. The index does not
  // follow the event number: 1 and 4 belong to ButtonDown[2], 2 and 5 to ButtonDown[1].
  switch (event.MouseInput.Event) {
  case 0:
    ButtonDown[0] = true;
    break;
  case 1:
    ButtonDown[2] = true;
    break;
  case 2:
    ButtonDown[1] = true;
    break;
  case 3:
    ButtonDown[0] = false;
    break;
  case 4:
    ButtonDown[2] = false;
    break;
  case 5:
    ButtonDown[1] = false;
    break;
  case 6:
    // Without a cursor control the event's position counts, in a window
    // taken to be 640 by 480.
    if (CursorControl)
      CursorPos = CursorControl->getRelativePosition();
    else
      CursorPos = core::position2d<f32>(f32(event.MouseInput.X) / 640.f, f32(event.MouseInput.Y) / 480.f);
    break;
  case 7:
  case 8:
    return false;
  default:
    break;
  }
  return true;
}

void CSceneNodeAnimatorCameraMaya::animateNode(ISceneNode* node, u32 timeMs)
{
  (void)timeMs;
  if (!node || node->getType() != ESNT_CAMERA)
    return;
  ICameraSceneNode* camera = dynamic_cast<ICameraSceneNode*>(node);
  if (!camera)
    return;
  // The camera's target is taken over only when the camera changes. After that PanTarget is the
  // base, and the placement below overwrites a target set elsewhere.
  if (node != LastCamera) {
    PanTarget = camera->getTarget();
    LastCamera = node;
  }
  Target = camera->getTarget();
  f32 yaw = OrbitYaw;
  f32 pitch = OrbitPitch;
  f32 zoom = ZoomDistance;

  // Zoom.
  if ((ButtonDown[0] && ButtonDown[2]) || ButtonDown[1]) {
    // The first frame of a drag only notes where it began, so nothing moves yet. Later, with a
    // distance of 100 and a ZoomSpeed of 200, moving X from 0.5 to 0.4 shows 100 + 0.1 * 200 =
    // 120.
    if (!ZoomDragging) {
      ZoomStart = CursorPos;
      ZoomDragging = true;
    } else {
      zoom = ZoomDistance + (ZoomStart.X - CursorPos.X) * ZoomSpeed;
      // The lower bound keeps the camera from reaching the target, where there would be no view
      // direction.
      if (zoom < 0.1f)
        zoom = 0.1f;
    }
  } else {
    if (ZoomDragging) {
      const f32 previous = ZoomDistance;
      ZoomDistance += (ZoomStart.X - CursorPos.X) * ZoomSpeed;
      if (ZoomDistance < 0.f)
        ZoomDistance = previous;
      zoom = ZoomDistance;
    }
    ZoomDragging = false;
  }

  // Pan vectors in the plane of the view.
  const core::vector3df& up = camera->getUpVector();
  // Position still holds the previous placement here, so the pan directions match the view that
  // the user is dragging in.
  const core::vector3df p = Position - Target;
  core::vector3df side(p.Z * up.Y - p.Y * up.Z, p.X * up.Z - p.Z * up.X, p.Y * up.X - p.X * up.Y);
  side.normalize();
  const SViewFrustum* frustum = camera->getViewFrustum();
  const core::vector3df d = frustum ? frustum->getFarLeftDown() - frustum->getFarRightDown() : core::vector3df();
  const core::vector3df q = up.Y > 0.f ? Position - Target : Target - Position;
  core::vector3df vertical = cross(q, d);
  vertical.normalize();

  // Pan.
  auto pan = [&](const core::position2d<f32>& c) {
    return PanTarget + (side * (PanStart.X - c.X) + vertical * (PanStart.Y - c.Y)) * MoveSpeed;
  };
  core::vector3df newTarget = PanTarget;
  // If a second button turns the pan into a zoom, ZoomDragging leads to the other branch, which
  // stores the pan so far as the new base.
  if (ButtonDown[2] && !ZoomDragging) {
    if (!PanDragging) {
      PanStart = CursorPos;
      PanDragging = true;
    } else {
      newTarget = pan(CursorPos);
    }
  } else {
    if (PanDragging) {
      newTarget = pan(CursorPos);
      PanTarget = newTarget;
    }
    PanDragging = false;
  }

  // Orbit.
  if (ButtonDown[0] && !ZoomDragging) {
    // Turning follows the same pattern as panning. With a RotateSpeed of 200, moving X from 0.5 to
    // 0.4 turns yaw by 20 degrees, counted from the start of the drag and not from the last frame.
    if (!RotateDragging) {
      RotateStart = CursorPos;
      RotateDragging = true;
    } else {
      yaw = OrbitYaw + (RotateStart.X - CursorPos.X) * RotateSpeed;
      pitch = OrbitPitch + (RotateStart.Y - CursorPos.Y) * RotateSpeed;
    }
  } else {
    if (RotateDragging) {
      OrbitYaw += (RotateStart.X - CursorPos.X) * RotateSpeed;
      OrbitPitch += (RotateStart.Y - CursorPos.Y) * RotateSpeed;
      yaw = OrbitYaw;
      pitch = OrbitPitch;
    }
    RotateDragging = false;
  }

  // Placement.
  Target = newTarget;
  // With zoom 10, yaw 0 and pitch 0 the camera stands at Target + (10, 0, 0) with up (0, 1, 0);
  // pitch 90 puts it at Target + (0, 10, 0) with up (-1, 0, 0).
  const f64 yawRad = f64(yaw) * DegToRad;
  const f64 pitchRad = f64(pitch) * DegToRad;
  const f64 cy = std::cos(yawRad), sy = std::sin(yawRad), cp = std::cos(pitchRad), sp = std::sin(pitchRad);
  Position = Target + core::vector3df(f32(zoom * cy * cp), f32(zoom * sp), f32(zoom * sy * cp));
  // This up vector has length one and stays at right angles to the view at any pitch. A fixed (0,
  // 1, 0) would be parallel to the view straight above the target.
  const core::vector3df newUp(f32(-cy * sp), f32(cp), f32(-sy * sp));

  node->setPosition(Position);
  camera->setTarget(Target);
  camera->setUpVector(newUp);
}

void CSceneNodeAnimatorCameraMaya::allKeysUp()
{
  // A drag under way is not lost: the next animateNode finds the buttons up and stores its result
  // as on a normal release.
  for (bool& down : ButtonDown)
    down = false;
}

void CSceneNodeAnimatorCameraMaya::updateAnglesFromPosition()
{
  // The inverse of the placement: offset = distance * (cos yaw cos pitch,
  // sin pitch, sin yaw cos pitch).
  const core::vector3df offset = Position - Target;
  const f64 x = offset.X, y = offset.Y, z = offset.Z;
  ZoomDistance = offset.getLength();
  // Pitch comes out within [-90, 90], so an orbit that went over the top returns as the same place
  // with another yaw. An offset of (0, 5, 5) gives pitch 45, yaw 90 and a distance of about 7.07.
  OrbitPitch = f32(std::atan2(y, std::sqrt(x * x + z * z)) / DegToRad);
  OrbitYaw = f32(std::atan2(z, x) / DegToRad);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraMaya::createClone()
{
  // Only the cursor control and the speeds are handed on; the clone does not take over the current
  // angles, distance or target.
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorCameraMaya(CursorControl, RotateSpeed, ZoomSpeed, MoveSpeed);
}

} // namespace zorvex::scene
