#pragma once
// One frame of the menus over a scene: the pages into their render targets,
// then the scene with the page quads, on a black clear.
#include "menus/MenuManager.h"
#include "render/RaceSceneManager.h"
#include "zorvex/video/IVideoDriver.h"
#include "zorvex/video/SColor.h"

namespace gametest {

inline void DrawMenuFrame(zorvex::video::IVideoDriver& driver, RaceSceneManager& scene, MenuManager& menus) {
    scene.getRootSceneNode()->updateAbsolutePosition(true);
    driver.setClearColor(zorvex::video::SColor(255, 0, 0, 0));
    driver.beginScene();
    driver.clearBuffers(3);
    menus.Render();
    scene.DrawFrame();
    driver.endScene();
}

} // namespace gametest
