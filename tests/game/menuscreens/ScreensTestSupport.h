#pragma once
// The screen tests' fixture: the running game on the recording driver with
// a fresh menu manager whose nine sprite-set rows are grid layout sheets, so
// that a widget's box tells the module it was laid out on.
#include <gtest/gtest.h>

#include <string>

#include "application/Game.h"
#include "menus/MenuManager.h"
#include "support/MenuLayoutSheets.h"
#include "support/game/GameTestKit.h"

namespace screentest {

class ScreensTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        menus = kit.game().CreateMenuManager();
        std::string sprite, texture;
        for (int row = 0; row < MenuManager::kSpriteSetCount; ++row) {
            menus->GetSpriteSetName(sprite, row);
            menus->GetSpriteSetTextureName(texture, row);
            // The front end's elements run to frame 397; the in-game sheets'
            // modules to 57.
            testsupport::LayoutSheetShape shape =
                row == 0 ? testsupport::LayoutSheetShape{400, 16} : testsupport::LayoutSheetShape{90, 60};
            // The sliders' bars (frame 125 in the front end, 13 in game),
            // wide enough for their knobs to move.
            const int sliders = row == 0 ? 125 : 13;
            for (int bar : {1, 4, 7, 10})
                shape.placed.push_back({sliders, bar, 0, static_cast<std::int16_t>(20 * bar), 200, 12});
            testsupport::WriteLayoutSheet(kit.resources(), sprite, texture, shape);
        }
    }

    // Runs every loading step of the set.
    void LoadSet(bool inGame) {
        menus->SetInGame(inGame);
        while (!menus->LoadStep(inGame)) {
        }
    }

    MenuManager* menus = nullptr;
};

// The x of a module's place in layout units: module m lies m cells right.
inline float ModuleX(int module) { return static_cast<float>(testsupport::kLayoutCell * module); }

} // namespace screentest
