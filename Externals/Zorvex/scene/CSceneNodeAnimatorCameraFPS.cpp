// First-person camera animator.
#include "zorvex/scene/CSceneNodeAnimatorCameraFPS.h"

#include <cmath>

#include "zorvex/core/memory.h"
#include "zorvex/gui/ICursorControl.h"
#include "zorvex/scene/CCameraSceneNode.h"

namespace zorvex::scene {

namespace {

// Turns mouse and key events into camera movement. OnEvent records the cursor position and which
// actions are held; animateNode later reads that state, applies it and puts the camera's target
// 100 units ahead of the new position. Yaw and pitch are not stored but worked out again from the
// current target on each call, so a target set from elsewhere is taken up. Time is measured
// between calls, which makes the distance moved independent of the frame rate.
constexpr f64 RadToDeg = 57.29577951308232;
constexpr f32 DegToRad = 0.017453292f;

// Each pair is an action and its key code. Actions 0 and 1 move forward and back, 2 and 3
// sideways, and 4 along the up vector. The constructor passes the length as a literal 5, which has
// to follow this table.
const ISceneNodeAnimatorCameraFPS::SCamKeyMap DefaultKeyMap[] = {{0, 38}, {1, 40}, {2, 37}, {3, 39}, {4, 74}};

// Brings an angle in degrees into [0, 360) after one step either way.
f64 wrapDegrees(f64 angle)
{
  // One step is enough for the callers, whose angles come from atan2 and lie within [-180, 180]:
  // -30 becomes 330.
  if (angle < 0.0)
    angle += 360.0;
  if (angle >= 360.0)
    angle -= 360.0;
  return angle;
}

} // namespace

// MoveSpeed is kept per millisecond, so a moveSpeed of 500 is stored as 0.5, while jumpSpeed is
// used per millisecond as given. InitialKeyMap keeps the caller's pointer for createClone, so that
// array has to live as long as clones may be made.
CSceneNodeAnimatorCameraFPS::CSceneNodeAnimatorCameraFPS(gui::ICursorControl* cursorControl, f32 rotateSpeed,
                                                         f32 moveSpeed, f32 jumpSpeed, const SCamKeyMap* keyMap,
                                                         u32 keyMapCount, bool noVerticalMovement)
    : CursorControl(cursorControl), MoveSpeed(moveSpeed / 1000.f), RotateSpeed(rotateSpeed), JumpSpeed(jumpSpeed),
      HorizontalOnly(noVerticalMovement), InitialKeyMap(keyMap), InitialKeyMapCount(keyMapCount)
{
  if (CursorControl)
    CursorControl->grab();
  if (keyMap && keyMapCount)
    setKeyMap(keyMap, keyMapCount);
  else
    setKeyMap(DefaultKeyMap, 5);
}

CSceneNodeAnimatorCameraFPS::~CSceneNodeAnimatorCameraFPS()
{
  if (CursorControl)
    CursorControl->drop();
}

void CSceneNodeAnimatorCameraFPS::setKeyMap(const SCamKeyMap* map, u32 count)
{
  KeyMap.clear();
  // The range test protects ActionDown, which OnEvent indexes with Action without a further check.
  // A null map leaves no bindings at all.
  for (u32 i = 0; map && i < count; ++i)
    if (map[i].Action >= 0 && map[i].Action <= 4)
      KeyMap.push_back(map[i]);
}

void CSceneNodeAnimatorCameraFPS::allKeysUp()
{
  for (bool& down : ActionDown)
    down = false;
}

bool CSceneNodeAnimatorCameraFPS::OnEvent(const SEvent& event)
{
  if (event.EventType == EET_MOUSE_INPUT_EVENT) {
    if (event.MouseInput.Event != EMIE_MOUSE_MOVED)
      return false;
    // Without a cursor control, pixels are mapped as if the window were 640 by 480, with its
    // middle at 0.5: X = 480 gives 160 / 640 + 0.5 = 0.75.
    if (CursorControl)
      CursorPos = CursorControl->getRelativePosition();
    else
      CursorPos = core::position2d<f32>((f32(event.MouseInput.X) - 320.f) / 640.f + 0.5f,
                                        (f32(event.MouseInput.Y) - 240.f) / 480.f + 0.5f);
    return true;
  }
  if (event.EventType == EET_KEY_INPUT_EVENT) {
    for (const SCamKeyMap& binding : KeyMap)
      if (binding.KeyCode == event.KeyInput.Key) {
        // The first binding for a key decides, so a second action on the same key is not reached.
        // Two keys may share an action, and releasing either one ends it.
        ActionDown[binding.Action] = event.KeyInput.PressedDown;
        return true;
      }
  }
  return false;
}

void CSceneNodeAnimatorCameraFPS::animateNode(ISceneNode* node, u32 timeMs)
{
  if (!node || node->getType() != ESNT_CAMERA)
    return;
  ICameraSceneNode* camera = dynamic_cast<ICameraSceneNode*>(node);
  if (!camera)
    return;

  // Taking timeMs as the last time makes the first step zero long, so a key already held causes no
  // jump. Centre and position start equal, so the view does not turn either.
  if (FirstFrame) {
    if (CursorControl)
      CursorCentre = CursorPos = CursorControl->getRelativePosition();
    LastTime = timeMs;
    FirstFrame = false;
  }
  const f32 timeDiff = f32(timeMs - LastTime);
  LastTime = timeMs;

  core::vector3df pos = node->getPosition();
  // Pitch counts downwards from the horizon. The atan2 gives the angle from straight up, so a
  // level view yields 90 - 90 = 0 and a target 45 degrees below yields 135 - 90 = 45.
  const core::vector3df dir = camera->getTarget() - node->getAbsolutePosition();
  f64 yaw = wrapDegrees(std::atan2(f64(dir.X), f64(dir.Z)) * RadToDeg);
  f64 pitch = wrapDegrees(
      std::atan2(std::sqrt(f64(dir.X) * dir.X + f64(dir.Z) * dir.Z), f64(dir.Y)) * RadToDeg - 90.0);

  const bool moved = CursorPos.X != CursorCentre.X || CursorPos.Y != CursorCentre.Y;
  if (!CursorControl || moved) {
    // Looking up shows as angles just below 360, so the forbidden band lies between limit and 360
    // - limit. With a limit of 88, p = 100 is brought back to 88 and p = 200 to 272.
    const f64 limit = PitchLimit;
    const f64 p = pitch - (0.5 - CursorPos.Y) * RotateSpeed;
    if (p > 2.0 * limit && p < 360.0 - limit)
      pitch = 360.0 - limit;
    else if (p > limit && p < 360.0 - limit)
      pitch = limit;
    else
      pitch = p;
    yaw += (0.5 - CursorPos.X) * RotateSpeed;
    if (CursorControl) {
      // Returning the cursor to the middle makes the next offset count from there. The position is
      // read back because moved compares against what the control reports.
      CursorControl->setPosition(0.5f, 0.5f);
      CursorCentre = CursorPos = CursorControl->getRelativePosition();
    } else {
      CursorCentre = CursorPos;
    }
  }

  const f32 pitchRad = f32(pitch) * DegToRad;
  const f32 yawRad = f32(yaw) * DegToRad;
  const core::vector3df look(100.f * std::cos(pitchRad) * std::sin(yawRad), -100.f * std::sin(pitchRad),
                             100.f * std::cos(pitchRad) * std::cos(yawRad));
  // Leaving pitch out before normalizing keeps the walking speed the same when the camera looks up
  // or down.
  core::vector3df moveDir =
      HorizontalOnly ? core::vector3df(100.f * std::sin(yawRad), 0.f, 100.f * std::cos(yawRad)) : look;
  moveDir.normalize();

  if (ActionDown[0])
    pos += moveDir * (timeDiff * MoveSpeed);
  if (ActionDown[1])
    pos -= moveDir * (timeDiff * MoveSpeed);

  const core::vector3df& up = camera->getUpVector();
  // This is the cross product of up and look: with look along +Z and up along +Y it points along
  // +X.
  core::vector3df side(look.Z * up.Y - look.Y * up.Z, look.X * up.Z - look.Z * up.X, look.Y * up.X - look.X * up.Y);
  if (HorizontalOnly)
    side.Y = 0.f;
  side.normalize();
  if (ActionDown[2])
    pos += side * (timeDiff * MoveSpeed);
  if (ActionDown[3])
    pos -= side * (timeDiff * MoveSpeed);

  if (ActionDown[4])
    pos += up * (timeDiff * JumpSpeed);

  node->setPosition(pos);
  // The target moves along with the position, so walking does not turn the view.
  camera->setTarget(pos + look);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraFPS::createClone()
{
  // MoveSpeed is scaled back because the constructor divides it by 1000 again. The clone gets the
  // key map given at construction, not one set later.
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorCameraFPS(CursorControl, RotateSpeed, MoveSpeed * 1000.f,
                                                               JumpSpeed, InitialKeyMap, InitialKeyMapCount,
                                                               HorizontalOnly);
}

} // namespace zorvex::scene
