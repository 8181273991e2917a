#pragma once
// Keeps a node from passing through the triangles of a world: every frame
// the distance the node was moved since the last frame, plus gravity, is
// swept as an ellipsoid through the world's triangle selector by the scene
// manager's collision manager, and the node is put where it ended. Gravity
// grows while the node falls; on a camera the target follows the correction.
#include "zorvex/core/triangle3d.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/scene/ISceneNodeAnimator.h"

namespace zorvex::scene {

class CSceneManager;
class ITriangleSelector;

class ISceneNodeAnimatorCollisionResponse : public ISceneNodeAnimator
{
public:
  virtual bool isFalling() const = 0;
  virtual void setEllipsoidRadius(const core::vector3df& radius) = 0;
  virtual core::vector3df getEllipsoidRadius() const = 0;
  // Per millisecond, as stored.
  virtual void setGravity(const core::vector3df& gravity) = 0;
  virtual core::vector3df getGravity() const = 0;
  // Offset from the ellipsoid's centre to the node's position.
  virtual void setEllipsoidTranslation(const core::vector3df& translation) = 0;
  virtual core::vector3df getEllipsoidTranslation() const = 0;
  virtual void setWorld(ITriangleSelector* world) = 0;
  virtual ITriangleSelector* getWorld() const = 0;
  virtual void setSlidingSpeed(f32 speed) = 0;
  virtual f32 getSlidingSpeed() const = 0;
};

class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse
{
public:
  // The gravity is given per second; the scene manager and node are not
  // reference counted, the world is.
  CSceneNodeAnimatorCollisionResponse(CSceneManager* sceneManager, ITriangleSelector* world, ISceneNode* node,
                                      const core::vector3df& ellipsoidRadius, const core::vector3df& gravityPerSecond,
                                      const core::vector3df& ellipsoidTranslation, f32 slidingSpeed);
  ~CSceneNodeAnimatorCollisionResponse() override;

  void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const override;
  void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options) override;
  void animateNode(ISceneNode* node, u32 timeMs) override;
  ISceneNodeAnimator* createClone() override;
  u32 getType() const override { return ESNAT_COLLISION_RESPONSE; }

  bool isFalling() const override { return Falling; }
  void setEllipsoidRadius(const core::vector3df& radius) override { EllipsoidRadius = radius; }
  core::vector3df getEllipsoidRadius() const override { return EllipsoidRadius; }
  void setGravity(const core::vector3df& gravity) override { Gravity = gravity; }
  core::vector3df getGravity() const override { return Gravity; }
  void setEllipsoidTranslation(const core::vector3df& translation) override { EllipsoidTranslation = translation; }
  core::vector3df getEllipsoidTranslation() const override { return EllipsoidTranslation; }
  void setWorld(ITriangleSelector* world) override;
  ITriangleSelector* getWorld() const override { return World; }
  void setSlidingSpeed(f32 speed) override { SlidingSpeed = speed; }
  f32 getSlidingSpeed() const override { return SlidingSpeed; }

  // Binds a node: its position is where motion is measured from next.
  void setNode(ISceneNode* node);

private:
  core::vector3df LastPosition;
  core::vector3df EllipsoidRadius;
  core::vector3df Gravity;
  core::vector3df EllipsoidTranslation;
  ITriangleSelector* World;
  ISceneNode* TargetNode = nullptr;
  CSceneManager* SceneManager;
  u32 LastTime;
  u32 FallStartTime;
  f32 SlidingSpeed;
  bool Falling = false;
  bool NodeIsCamera = false;
  bool AnimateCameraTarget = true;
  core::triangle3df CollisionTriangle;
};

} // namespace zorvex::scene
