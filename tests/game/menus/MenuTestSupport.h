#pragma once
// The menu tests' fixture and stubs: the running game on the recording
// driver with a fresh menu manager, stub widgets that journal what reaches
// them, pages, anchors on empty scene nodes and sprite sheets written into
// the resource folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CRecordingVideoDriver.h"
#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuItem.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "support/SpriteSheetWriter.h"
#include "support/game/GameTestKit.h"
#include "ui/SpriteManager.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace menutest {

// A widget that journals its events ("<id>:began x y"), takes the press on
// a touch inside its rectangle (screen pixels) when asked to, and captures
// touches when asked to.
class StubWidget : public MenuItem {
public:
    StubWidget(MenuItem* parent, std::vector<std::string>* journal, int kind = 12)
        : MenuItem(parent, -1, kind), m_journal(journal) {}
    void Update(int dtMs) override { Note("update " + std::to_string(dtMs)); }
    void Draw() override { Note("draw"); }
    void OnTouchBegan(float x, float y) override {
        Note("began " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
        MenuManager* menus = MenuManager::Peek();
        if (takesPress && menus && menus->GetPressedId() < 0 && Inside(x, y)) menus->SetPressedId(GetId());
    }
    void OnTouchMoved(float x, float y) override {
        Note("moved " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }
    void OnTouchEnded(float x, float y) override {
        Note("ended " + std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(y)));
    }
    void OnCommand(const std::string& text, float) override { Note("command " + text); }
    void ClearEvents() override { Note("clear"); }

    bool takesPress = false;
    // Where the widget sits (in whatever coordinates its tests use).
    float left = 0, top = 0, right = 1e9f, bottom = 1e9f;

private:
    bool Inside(float x, float y) const { return x >= left && x <= right && y >= top && y <= bottom; }
    void Note(const std::string& event) {
        if (m_journal) m_journal->push_back(std::to_string(GetId()) + ":" + event);
    }
    std::vector<std::string>* m_journal;
};

// A plain container to nest widgets in.
class Group : public MenuContainer {
public:
    explicit Group(MenuContainer* parent) : MenuContainer(-1, 4) { parent->AddChild(this); }
};

class MenuTest : public gametest::GameKitTest {
protected:
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        menus = kit.game().CreateMenuManager();
    }

    // A registered page with no layout sprite.
    MenuPage* Page(int id) {
        auto* page = new MenuPage(id, true, MenuItem::kKindPage);
        page->SetLayout("slot0", -1, 0, 2, 0, -1, -1, -1, -1, -1);
        return page;
    }
    // `count` anchors named `name` on empty nodes under the scene's root,
    // anchor i at (0, 0, 10 i) unless positions are given.
    std::vector<MenuModel*> Anchors(int count, const std::string& name = "slot0", int moveTime = 200) {
        std::vector<MenuModel*> made;
        for (int i = 0; i < count; ++i) {
            auto* node = new zorvex::scene::CEmptySceneNode(-1);
            kit.sceneManager().getRootSceneNode()->addChild(node);
            node->drop();
            node->setPosition(zorvex::core::vector3df(0.0f, 0.0f, 10.0f * static_cast<float>(i)));
            node->updateAbsolutePosition(false);
            made.push_back(new MenuModel(node, -1, name, moveTime, true, MenuItem::kKindModel));
        }
        return made;
    }
    // Runs every loading step of the mode.
    void LoadAll(bool inGame) {
        menus->SetInGame(inGame);
        while (!menus->LoadStep(inGame)) {
        }
    }
    // Writes a sheet and its picture into the resource folder and loads it.
    void LoadSheet(const std::string& base, const testsupport::SpriteSheetWriter& sheet,
                   const std::string& pictureSuffix = ".tga") {
        testsupport::WriteSpriteSheet(kit.resources(), base, sheet, 64, 64, pictureSuffix);
        ASSERT_EQ(kit.game().GetSpriteManager()->LoadSprite(("Sprites/" + base + ".bsprite").c_str(),
                                                            ("Sprites/" + base + pictureSuffix).c_str(), false),
                  1);
    }
    std::vector<int> StackIds() const {
        std::vector<int> ids;
        for (const MenuPage* page : menus->GetStack()) ids.push_back(page->GetId());
        return ids;
    }
    testsupport::CRecordingVideoDriver& driver() { return kit.driver(); }

    MenuManager* menus = nullptr;
    std::vector<std::string> journal;
};

} // namespace menutest
