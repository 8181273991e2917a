#pragma once
// The front-end menus under the state tests: widgets whose clicks the test
// decides, the screens' widget slots swapped for the test's own, and the
// page-stack helpers.
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "StatesTestSupport.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuSprite.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace statestest {

class MenuStatesTest : public StatesTest {
protected:
    void TearDown() override {
        if (kit.IsStarted()) Unwire();
        StatesTest::TearDown();
    }
    // Back on screen 6 of the main menu with the front-end pages loaded, the
    // four slots the pages fly between, and the pages `ids` made when the
    // builder has none (a screen that changes the scene brings new menus).
    void OpenFrontEnd(std::initializer_list<int> ids) {
        for (int i = 0; i < 5 && (states().GetPendingScreenId() != 0 || Screen() != 6 || !Top()->IsNamed("GS_MenuMain"));
             ++i)
            GoTo(6, true);
        ASSERT_TRUE(Top()->IsNamed("GS_MenuMain")) << Top()->GetName() << " " << Screen();
        menus = game().GetMenuManager();
        if (!menus) menus = game().CreateMenuManager();
        if (!menus->GetScreenContainer()) {
            menus->SetInGame(false);
            while (!menus->LoadStep(false)) {
            }
        }
        ASSERT_NE(menus->GetScreenContainer(), nullptr);
        for (int i = static_cast<int>(menus->GetAnchors().size()); i < 4; ++i) {
            auto* node = new zorvex::scene::CEmptySceneNode(-1);
            kit.sceneManager().getRootSceneNode()->addChild(node);
            node->drop();
            node->setPosition(zorvex::core::vector3df(0.0f, 0.0f, 10.0f * static_cast<float>(i)));
            node->updateAbsolutePosition(false);
            new MenuModel(node, -1, "slot0", 200, true, MenuItem::kKindModel);
        }
        for (int id : ids) {
            if (menus->FindPage(id)) continue;
            auto* page = new MenuPage(id, true, MenuItem::kKindPage);
            page->SetLayout("slot0", -1, 0, 2, 0, -1, -1, -1, -1, -1);
        }
    }
    FrontEndMenuScreens& screens() { return *menus->GetScreenContainer(); }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    // The profile as its file holds it now.
    PlayerProfile Stored() {
        SaveManager reader(game().GetSaveManager()->GetContext());
        reader.ReadSlot(0);
        return reader.GetSlotProfile(0);
    }
    // Called before the widgets are put in: screens of an earlier menu
    // manager are gone with it.
    void BeginWiring() {
        if (wired != &screens()) restores.clear();
        wired = &screens();
    }
    // Gives the screens back the widgets they built.
    void Unwire() {
        // A menu manager made anew since has screens of its own.
        MenuManager* now = game().GetMenuManager();
        if (!now || now->GetScreenContainer() != wired) restores.clear();
        // Newest first, so a slot wired twice gets its first widget back.
        for (auto it = restores.rbegin(); it != restores.rend(); ++it) (*it)();
        restores.clear();
    }
    // Puts a test widget in the screens' slot, remembering the one it replaces.
    template <class Slot, class Widget>
    void Put(Slot*& slot, Widget* widget) {
        Slot* old = slot;
        Slot* mine = widget;
        // Only a slot still holding the test's widget is given back: screens
        // built anew at the same address have widgets of their own.
        restores.push_back([&slot, old, mine] {
            if (slot == mine) slot = old;
        });
        slot = widget;
    }
    // One frame with that widget clicked.
    template <class Widget>
    void Click(Widget& widget) {
        widget.fire = true;
        kit.RunFrames(1, 33);
        widget.fire = false;
    }
    // The back key released in one frame (two frames in all).
    void Escape() {
        game().SetKeyState(1, keybits::kPause, 0);
        kit.RunFrames(1, 33);
        game().SetKeyState(0, keybits::kPause, 0);
        kit.RunFrames(1, 33);
    }
    // The page the menu manager shows once its queued commands ran.
    int Page() {
        menus->ProcessCommands();
        for (int i = 0; i < 50 && menus->IsBusy(); ++i) menus->Update(100, false);
        return menus->GetCurrentPageId();
    }
    // The screen asked for last (applied or not).
    int Requested() { return states().GetPendingScreenId() ? states().GetPendingScreenId() : Screen(); }
    // A page stack of just these pages, at rest.
    void Stack(std::initializer_list<int> ids) {
        Page();
        while (!menus->GetStack().empty()) menus->PopPage();
        // Each pop ends a transition that never began.
        while (menus->GetBusyCount() < 0) menus->BeginTransition();
        for (int id : ids) menus->ShowPage(id);
    }
    std::string StackText() {
        std::string text;
        for (const MenuPage* page : menus->GetStack()) text += std::to_string(page->GetId()) + " ";
        return text;
    }

    MenuManager* menus = nullptr;
    std::vector<std::function<void()>> restores;
    FrontEndMenuScreens* wired = nullptr;
};

} // namespace statestest
