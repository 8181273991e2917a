#pragma once
// Scenes drawn through the scene manager on the GL driver: a camera and a
// white point light, and one frame over the tests' background colour.
#include "GLTestUtil.h"
#include "zorvex/scene/CCameraSceneNode.h"
#include "zorvex/scene/CLightSceneNode.h"
#include "zorvex/scene/CSceneManager.h"
#include "zorvex/video/CImage.h"

namespace gltest {

// The camera becomes the active one; both belong to the scene's root.
inline void addCameraAndLight(zorvex::scene::CSceneManager* smgr, const zorvex::core::vector3df& cameraPosition,
                              const zorvex::core::vector3df& cameraTarget,
                              const zorvex::core::vector3df& lightPosition, zorvex::f32 lightRadius)
{
    auto* camera = new zorvex::scene::CCameraSceneNode(-1, cameraPosition, cameraTarget);
    smgr->getRootSceneNode()->addChild(camera);
    camera->drop();
    smgr->setActiveCamera(camera);
    auto* light = new zorvex::scene::CLightSceneNode(-1, lightPosition, zorvex::video::SColorf(1, 1, 1, 1),
                                                     lightRadius);
    smgr->getRootSceneNode()->addChild(light);
    light->drop();
}

// Animates the scene to time 0, draws it and returns the screenshot.
inline boost::intrusive_ptr<zorvex::video::CImage> drawSceneFrame(GLDriverTest::Driver* driver,
                                                                 zorvex::scene::CSceneManager* smgr)
{
    smgr->animate(0.f);
    driver->beginScene();
    driver->setClearColor(zorvex::video::SColor(255, 20, 30, 80));
    driver->clearBuffers(0x3);
    smgr->drawAll();
    driver->endScene();
    return driver->createScreenShot();
}

} // namespace gltest
