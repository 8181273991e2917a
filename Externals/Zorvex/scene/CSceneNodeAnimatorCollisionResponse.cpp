// Collision-response animator.
#include "zorvex/scene/CSceneNodeAnimatorCollisionResponse.h"

#include "zorvex/core/memory.h"
#include "zorvex/core/timer.h"
#include "zorvex/io/IAttributes.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneCollisionManager.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/scene/ITriangleSelector.h"

namespace zorvex::scene {

// Keeps a node from passing through a world of triangles by correcting the step it has made since
// the previous call. Other code moves the node freely; animateNode takes the difference from
// LastPosition as motion, lets the collision manager resolve it together with gravity, and writes
// the result back. LastPosition therefore has to hold the last corrected position, and setNode
// renews it so that a new node is not swept from the old one's place. Gravity is given per second
// and stored times 0.001, which createClone reverses.
CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    CSceneManager* sceneManager, ITriangleSelector* world, ISceneNode* node, const core::vector3df& ellipsoidRadius,
    const core::vector3df& gravityPerSecond, const core::vector3df& ellipsoidTranslation, f32 slidingSpeed)
    : EllipsoidRadius(ellipsoidRadius), Gravity(gravityPerSecond * 0.001f), EllipsoidTranslation(ellipsoidTranslation),
      World(world), SceneManager(sceneManager), SlidingSpeed(slidingSpeed)
{
  if (World)
    World->grab();
  setNode(node);
  LastTime = FallStartTime = core::getVirtualTime();
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse()
{
  if (World)
    World->drop();
}

void CSceneNodeAnimatorCollisionResponse::setNode(ISceneNode* node)
{
  TargetNode = node;
  if (node) {
    LastPosition = node->getPosition();
    NodeIsCamera = node->getType() == ESNT_CAMERA;
  }
  // Restarting the clock keeps the time before the change out of the next step.
  LastTime = FallStartTime = core::getVirtualTime();
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* world)
{
  // A fall timed against the old world must not speed up the first step in the new one.
  Falling = false;
  LastTime = FallStartTime = core::getVirtualTime();
  // Grabbing before dropping matters when the same world is passed again, as its last reference
  // could otherwise go in between.
  if (world)
    world->grab();
  if (World)
    World->drop();
  World = world;
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, u32 timeMs)
{
  // A node not yet tracked is only adopted in this call. Collision starts with the next one, when
  // there is a previous position to measure from.
  if (node != TargetNode) {
    setNode(node);
    return;
  }
  if (!World || !node)
    return;

  const u32 previous = LastTime;
  LastTime = timeMs;
  core::vector3df position = node->getPosition();
  const core::vector3df motion = position - LastPosition;
  // On the ground the factor is 1, a slight pull that lets the loss of ground be noticed. In a
  // fall it is the time fallen times the step: 200 ms into a fall, a 16 ms step gives 3200, so the
  // pull grows as the fall lasts.
  const f32 factor = Falling ? f32((timeMs - FallStartTime) * (timeMs - previous)) : 1.f;
  const core::vector3df force = Gravity * factor;

  CSceneCollisionManager* collision = SceneManager ? SceneManager->getSceneCollisionManager() : nullptr;
  if (collision && motion + force != core::vector3df(0.f, 0.f, 0.f)) {
    bool fell = false;
    // The ellipsoid's centre is the node's position less EllipsoidTranslation, so the offset is
    // taken off before the sweep and put back on its result.
    position = collision->collideEllipsoid(World, LastPosition - EllipsoidTranslation, EllipsoidRadius, motion,
                                           CollisionTriangle, fell, SlidingSpeed, force) +
               EllipsoidTranslation;
    if (fell) {
      // The start time is set only when a fall begins; setting it on each falling frame would keep
      // the factor at zero.
      if (!Falling)
        FallStartTime = timeMs;
      Falling = true;
    } else {
      Falling = false;
    }
    node->setPosition(position);
  }

  if (AnimateCameraTarget && NodeIsCamera)
    if (ICameraSceneNode* camera = dynamic_cast<ICameraSceneNode*>(node)) {
      // This is the part of the step that collision added. A node that moved from X = 0 to 10 and
      // was held at 7 gives 7 - 0 - 10 = -3, and the target goes back by the same 3. LastPosition
      // must still be the old one here.
      const core::vector3df correction = node->getPosition() - LastPosition - motion;
      camera->setTarget(camera->getTarget() + correction);
    }
  LastPosition = node->getPosition();
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::createClone()
{
  return new (memory::EMH_DEFAULT) CSceneNodeAnimatorCollisionResponse(
      SceneManager, World, TargetNode, EllipsoidRadius, Gravity * 1000.f, EllipsoidTranslation, SlidingSpeed);
}

void CSceneNodeAnimatorCollisionResponse::serializeAttributes(io::IAttributes* out,
                                                              io::SAttributeReadWriteOptions* options) const
{
  if (!out)
    return;
  (void)options;
  out->addVector3d("Radius", EllipsoidRadius);
  // Gravity goes out in its stored, scaled form and is read back without conversion, so the two
  // functions have to change together.
  out->addVector3d("Gravity", Gravity);
  out->addVector3d("Translation", EllipsoidTranslation);
  out->addBool("AnimateCameraTarget", AnimateCameraTarget);
}

void CSceneNodeAnimatorCollisionResponse::deserializeAttributes(io::IAttributes* in,
                                                                io::SAttributeReadWriteOptions* options)
{
  if (!in)
    return;
  (void)options;
  EllipsoidRadius = in->getVector3d("Radius");
  Gravity = in->getVector3d("Gravity");
  EllipsoidTranslation = in->getVector3d("Translation");
  AnimateCameraTarget = in->getBool("AnimateCameraTarget");
}

} // namespace zorvex::scene
