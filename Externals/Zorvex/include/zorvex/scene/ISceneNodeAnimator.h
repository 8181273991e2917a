#pragma once
// The base of every object that changes a scene node over time. A node calls
// animateNode every frame, updateTimeController on the time-controller pass,
// onBind when it adds the animator and onUnbind before it releases it.
#include "zorvex/IEventReceiver.h"
#include "zorvex/core/IAttributeExchangingObject.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::scene {

class ISceneNode;
class ITimelineController;

// Type codes of the stock animators; ESNAT_UNKNOWN for the rest.
enum E_SCENE_NODE_ANIMATOR_TYPE : u32
{
  ESNAT_FLY_CIRCLE = 0,
  ESNAT_FLY_STRAIGHT,
  ESNAT_FOLLOW_SPLINE,
  ESNAT_ROTATION,
  ESNAT_TEXTURE,
  ESNAT_DELETION,
  ESNAT_COLLISION_RESPONSE,
  ESNAT_CAMERA_FPS,
  ESNAT_CAMERA_MAYA,
  ESNAT_UNKNOWN = 10
};

class ISceneNodeAnimator : public io::IAttributeExchangingObject, public IEventReceiver
{
public:
  ISceneNodeAnimator() = default;
  // Releases the time controller.
  ~ISceneNodeAnimator() override;

  // The per-frame step, with the scene time in milliseconds. An animator
  // must not remove itself from the node's list here; it asks the scene
  // manager to delete the node later instead.
  virtual void animateNode(ISceneNode* node, u32 timeMs) = 0;
  // The time-controller pass; nothing here.
  virtual void updateTimeController(u32 timeMs);
  // A new animator with the same settings, holding one reference; null when
  // the animator cannot be copied.
  virtual ISceneNodeAnimator* createClone() = 0;
  // Whether a camera offers input events to this animator.
  virtual bool isEventReceiverEnabled() const;
  // True when the event was consumed; the base consumes nothing.
  virtual bool OnEvent(const SEvent& event);
  virtual u32 getType() const;
  virtual void onBind(ISceneNode* node);
  virtual void onUnbind(ISceneNode* node);
  // Clip operations, forwarded to the time controller; without one they do
  // nothing and getClipIndex returns -1.
  virtual void setCurrentClip(s32 index);
  virtual void setCurrentClip(const char* name);
  virtual s32 getClipIndex(const char* name);
  // Takes a reference on the new controller and releases the old one.
  virtual void setTimeController(ITimelineController* controller);
  virtual ITimelineController* getTimeController();
  virtual const ITimelineController* getTimeController() const;
  // Length of the animation in milliseconds; 0 here.
  virtual s32 getAnimationLength() const;
  // Evaluate, respectively apply, the animation at a time; nothing here.
  virtual void computeAnimationValues(u32 timeMs);
  virtual void applyAnimationValues(u32 timeMs);

  // The event entry of the receiver interface.
  bool onEvent(const SEvent& event) final { return OnEvent(event); }

protected:
  ITimelineController* TimeController = nullptr;
};

} // namespace zorvex::scene
