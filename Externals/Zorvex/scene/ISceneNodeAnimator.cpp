// Animator base: binding hooks, the time controller and its clips.
#include "zorvex/scene/ISceneNodeAnimator.h"

#include "zorvex/scene/ITimelineController.h"

namespace zorvex::scene {

// The animator holds one reference to its controller, taken in setTimeController, and gives it
// back here.
ISceneNodeAnimator::~ISceneNodeAnimator()
{
  if (TimeController)
    TimeController->drop();
}

void ISceneNodeAnimator::updateTimeController(u32 timeMs)
{
  (void)timeMs;
}

bool ISceneNodeAnimator::isEventReceiverEnabled() const
{
  return false;
}

bool ISceneNodeAnimator::OnEvent(const SEvent& event)
{
  (void)event;
  return false;
}

u32 ISceneNodeAnimator::getType() const
{
  return ESNAT_UNKNOWN;
}

void ISceneNodeAnimator::onBind(ISceneNode* node)
{
  (void)node;
}

void ISceneNodeAnimator::onUnbind(ISceneNode* node)
{
  (void)node;
}

void ISceneNodeAnimator::setCurrentClip(s32 index)
{
  if (TimeController)
    TimeController->setCurrentClip(index);
}

void ISceneNodeAnimator::setCurrentClip(const char* name)
{
  if (TimeController)
    TimeController->setCurrentClip(name);
}

// Answers -1 when there is no controller, so callers must test for a negative index before using
// it.
s32 ISceneNodeAnimator::getClipIndex(const char* name)
{
  return TimeController ? TimeController->getClipIndex(name) : -1;
}

// Replaces the held controller and moves the animator's reference to the new one; null just
// releases the old one.
void ISceneNodeAnimator::setTimeController(ITimelineController* controller)
{
  // Grabbing comes before dropping. If the same controller is set again and the animator holds its
  // last reference, dropping first would destroy the object about to be kept.
  if (controller)
    controller->grab();
  if (TimeController)
    TimeController->drop();
  TimeController = controller;
}

ITimelineController* ISceneNodeAnimator::getTimeController()
{
  return TimeController;
}

const ITimelineController* ISceneNodeAnimator::getTimeController() const
{
  return TimeController;
}

s32 ISceneNodeAnimator::getAnimationLength() const
{
  return 0;
}

void ISceneNodeAnimator::computeAnimationValues(u32 timeMs)
{
  (void)timeMs;
}

void ISceneNodeAnimator::applyAnimationValues(u32 timeMs)
{
  (void)timeMs;
}

} // namespace zorvex::scene
