#pragma once
// A place the shadow-receiver pass is drawn into, one or more views, each
// seen through the target's camera. Applications supply the implementations.
#include <boost/intrusive_ptr.hpp>

#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {
class IVideoDriver;
}

namespace zorvex::scene {

class ICameraSceneNode;

class IShadowReceiverTarget : public virtual IReferenceCounted
{
public:
  ~IShadowReceiverTarget() override;

  // Called once per frame before the views.
  virtual void begin(video::IVideoDriver* driver) = 0;
  virtual u32 getViewCount() const = 0;
  // Points the camera for view i.
  virtual void selectView(u32 index) = 0;
  // Around the drawing of the selected view.
  virtual void beginView(video::IVideoDriver* driver) = 0;
  virtual void endView(video::IVideoDriver* driver) = 0;

  // The camera is held by one reference.
  void setCamera(ICameraSceneNode* camera);
  ICameraSceneNode* getCamera() const { return Camera; }
  void setClearColor(video::SColor color) { ClearColor = color; }
  video::SColor getClearColor() const { return ClearColor; }
  // The object the target belongs to, held by one reference.
  void setAssociatedObject(IReferenceCounted* object) { AssociatedObject = object; }
  IReferenceCounted* getAssociatedObject() const { return AssociatedObject.get(); }

private:
  boost::intrusive_ptr<IReferenceCounted> AssociatedObject;
  ICameraSceneNode* Camera = nullptr;
  video::SColor ClearColor;
};

} // namespace zorvex::scene
