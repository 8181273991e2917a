#pragma once
// The main menu's setting for tests and benchmarks that draw it: the
// front-end sprite sets as layout sheets, the five main buttons laid out by
// hand down the middle of the 960 x 640 page, and the garage scene's eight
// menu-slot dummies in view of a camera at (0, 0, -10) looking down +z.
#include <cstdint>
#include <string>

#include "menus/MenuManager.h"
#include "support/MenuLayoutSheets.h"
#include "support/MenuSpriteRequirements.h"
#include "zorvex/core/quaternion.h"
#include "zorvex/scene/CEmptySceneNode.h"

namespace gametest {

inline void WriteFrontEndLayoutSheets(const MenuManager& menus, const std::string& resources) {
    std::string sprite, texture;
    for (int row = 0; row <= 5; ++row) {
        menus.GetSpriteSetName(sprite, row);
        menus.GetSpriteSetTextureName(texture, row);
        testsupport::WriteLayoutSheet(resources, sprite, texture, testsupport::MenuSampleSheetShape(row));
    }
}

// Group 0: slot 0 off to the side, 1 in front, 2 and 3 behind; group 1 at
// the same places (the menus move it onto group 0). Each node is turned
// half about y, so that the camera sees the quads' drawn side.
inline void AddMenuSlotDummies(zorvex::scene::ISceneNode& root) {
    const zorvex::core::vector3df places[4] = {{-240, 0, 60}, {0, 0, 60}, {0, 30, 120}, {0, 60, 180}};
    for (int group = 0; group < 2; ++group)
        for (int slot = 0; slot < 4; ++slot) {
            auto* node = new zorvex::scene::CEmptySceneNode(-1);
            node->setName(
                ("menu_screen_dummy_slot" + std::to_string(group) + "_0" + std::to_string(slot) + "_node").c_str());
            root.addChild(node);
            node->drop();
            node->setPosition(places[slot]);
            node->setRotation(zorvex::core::quaternion(0, 1, 0, 0));
        }
}

} // namespace gametest
