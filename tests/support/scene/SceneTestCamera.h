#pragma once
// A camera for scene tests: added under a scene manager's root, made active
// and brought up to date. Header only.
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace testsupport {

// A camera at `position` looking at `target` (aspect 1), active and updated.
inline zorvex::scene::CCameraSceneNode* AddActiveCamera(zorvex::scene::CSceneManager& smgr,
                                                        const zorvex::core::vector3df& position,
                                                        const zorvex::core::vector3df& target)
{
  auto* camera = new zorvex::scene::CCameraSceneNode(-1, position, target);
  smgr.getRootSceneNode()->addChild(camera);
  camera->drop();
  camera->setAspect(1.f);
  camera->updateAbsolutePosition(false);
  camera->updateMatrices();
  smgr.setActiveCamera(camera);
  return camera;
}

} // namespace testsupport
