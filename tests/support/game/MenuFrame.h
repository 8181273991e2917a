#pragma once
// One frame of the menus over a scene: the pages into their render targets,
// then the scene with the page quads, on a black clear; and where a menu
// item's layout point shows on screen.
#include "application/Application.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "render/MrtPostEffect.h"
#include "render/RaceSceneManager.h"
#include "ui/QuadSceneNodes.h"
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

// Where a layout point of an item shows on screen. On a page drawn into its
// render target: layout units scaled into target pixels, which the page's
// quad spreads over the target's display rectangle, projected by the
// scene's camera. Elsewhere (an overlay, flat menus): the point scaled.
inline bool MenuPointOnScreen(const MenuManager& menus, const MenuItem& item, float lx, float ly, int& x, int& y) {
    const Application& app = *Application::GetInstance();
    const auto* page = dynamic_cast<const MenuPage*>(item.GetKind() == MenuItem::kKindPage ? &item
                                                                                            : item.GetOwnerPage());
    const MrtPostEffect* target = page ? page->GetRenderTarget() : nullptr;
    if (!page || !menus.Is3DMode() || !target || !page->GetQuad()) {
        x = static_cast<int>(lx * app.GetScaleX());
        y = static_cast<int>(ly * app.GetScaleY());
        return true;
    }
    const zorvex::core::rect<float> area = target->GetDisplayRect();
    const float px = lx * app.GetScaleX() / static_cast<float>(target->GetViewport().getWidth());
    const float py = ly * app.GetScaleY() / static_cast<float>(target->GetViewport().getHeight());
    const zorvex::core::vector3df& o = page->GetQuad()->GetOffset();
    zorvex::core::vector3df p(area.UpperLeftCorner.X + px * area.getWidth() + o.X,
                              o.Y - (area.UpperLeftCorner.Y + py * area.getHeight()), 0);
    page->GetQuad()->getAbsoluteTransformation().transformVect(p);
    return menus.ProjectToScreen(p, x, y, nullptr, false);
}

} // namespace gametest
