#pragma once
// The screen tests' fixture: the running game on the recording driver with
// a fresh menu manager whose nine sprite-set rows are grid layout sheets, so
// that a widget's box tells the module it was laid out on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuListRow.h"
#include "menus/MenuManager.h"
#include "menus/MenuScrollText.h"
#include "menus/MenuSprite.h"
#include "menus/MenuText.h"
#include "menus/MenuWidgetSupport.h"
#include "states/MenuMainLoadState.h"
#include "states/States.h"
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

// Every text the widgets under a container show: labels, button and sprite
// captions, text boxes and list rows.
inline void CollectTexts(const MenuContainer& container, std::vector<std::string>& out) {
    auto add = [&out](const char* text) {
        if (text) out.emplace_back(text);
    };
    for (const MenuItem* item : container.GetChildren()) {
        if (const auto* inner = dynamic_cast<const MenuContainer*>(item)) CollectTexts(*inner, out);
        if (const auto* text = dynamic_cast<const MenuText*>(item)) add(text->GetDisplayText());
        if (const auto* sprite = dynamic_cast<const MenuSprite*>(item)) add(sprite->GetCaption());
        if (const auto* box = dynamic_cast<const MenuScrollText*>(item)) add(menuwidgets::Text(box->GetStringId()));
        if (const auto* list = dynamic_cast<const MenuList*>(item))
            for (int i = 0; i < list->GetEntryCount(); ++i)
                if (const auto* row = dynamic_cast<const MenuListRow*>(list->GetEntry(i)))
                    add(menuwidgets::Text(row->GetTextId(0)));
    }
}

// The texts of a screen's page and overlay.
inline std::vector<std::string> ScreenTexts(const MenuManager& menus, int pageId) {
    std::vector<std::string> texts;
    const MenuPage* page = menus.FindPage(pageId);
    if (!page) return texts;
    CollectTexts(*page, texts);
    if (const MenuOverlay* root = menus.FindOverlay(page->GetOverlayId())) CollectTexts(*root, texts);
    return texts;
}

// Whether a text is one of the text service's error texts.
inline bool IsErrorText(const std::string& text) {
    return text.find("!!NOT LOADED!!") != std::string::npos || text.find("ERR") != std::string::npos;
}

// The menu loader started as the game starts it, run frame by frame (33 ms
// each, at most 400) until the title waits for its click; the loader, null
// when the game has none.
inline const GS_MenuMain_Load* RunToTheTitlesClick(gametest::GameKit& kit) {
    Game& game = kit.game();
    game.ChangeScreen(4, true);
    const GS_MenuMain_Load* loader = GetMenuLoadState();
    if (!loader) return nullptr;
    for (int i = 0; i < 400 && (game.GetCurrentState() != loader || loader->m_bLoading || !loader->m_bWaitingForTouch);
         ++i)
        kit.RunFrames(1, 33);
    return loader;
}

} // namespace screentest
