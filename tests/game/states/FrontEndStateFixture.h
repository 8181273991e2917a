#pragma once
// The front-end states on the real game: the main menu's scene and menus
// loaded, the screen container's widgets replaced by test widgets whose
// clicks the test decides, and the multiplayer manager's flags and the
// online lobby put back after each test.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "Network/WLan/Reachability.h"
#include "StatesTestSupport.h"
#include "application/Game.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuSprite.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/MenuMainState.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace frontendtest {

// Widgets whose click the test decides.
class ClickButton : public MenuButton {
public:
    ClickButton() : MenuButton(nullptr, -1, 14) {}
    bool WasActivated() const override { return fire; }
    bool fire = false;
};
class ClickSprite : public MenuSprite {
public:
    ClickSprite() : MenuSprite(nullptr, -1, 3) {}
    bool WasClicked() const override { return fire; }
    bool fire = false;
};

class FrontEndStateTest : public statestest::StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        MultiplayerReturnFlag = 0;
        mp = MpManager::GetInstance();
        ASSERT_NE(mp, nullptr);
        saved = {mp->m_bLocalMode, mp->m_bWifiMode, mp->m_bBluetoothMode, mp->m_bOnlineMode, mp->m_bReturnToLobby};
        ASSERT_NE(GetOnlineServices(), nullptr);
        savedLobby = GetOnlineServices()->m_lobbySkin;
        SetWifi(true);
        Fresh();
        Take();
    }
    void TearDown() override {
        Unwire();
        Reachability::sharedReachability().SetInterfaceLister({});
        if (mp->GetComms()) mp->MP_Disconnect();
        mp->m_bLocalMode = saved[0];
        mp->m_bWifiMode = saved[1];
        mp->m_bBluetoothMode = saved[2];
        mp->m_bOnlineMode = saved[3];
        mp->m_bReturnToLobby = saved[4];
        GetOnlineServices()->m_lobbySkin = savedLobby;
        MultiplayerReturnFlag = 0;
        g_invitation.state = 0;
        if (menus) {
            menus->SetReturnFlag(0);
            menus->SetSavedSelection(-1);
            menus->SetMultiplayerChoice(0);
        }
        StatesTest::TearDown();
    }
    // The main menu on screen 6 with the front-end pages at rest and the
    // test's widgets in the screen container.
    void Fresh() {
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
        for (int id : {5, 10, 16, 21, 22, 23, 24, 25, 26, 32, 38, 39, 41, 43}) {
            if (menus->FindPage(id)) continue;
            auto* page = new MenuPage(id, true, MenuItem::kKindPage);
            page->SetLayout("slot0", -1, 0, 2, 0, -1, -1, -1, -1, -1);
        }
        Wire(*menus->GetScreenContainer());
        Stack({5});
    }
    virtual void Wire(FrontEndMenuScreens& s) = 0;
    void Unwire() {
        MenuManager* now = game().GetMenuManager();
        if (!now || now->GetScreenContainer() != wired) restores.clear();
        for (auto it = restores.rbegin(); it != restores.rend(); ++it) (*it)();
        restores.clear();
    }
    // Puts a test widget in the screens' slot, remembering the one it replaces.
    template <class Slot, class Widget>
    void Put(FrontEndMenuScreens& s, Slot*& slot, Widget* widget) {
        if (wired != &s) restores.clear();
        wired = &s;
        Slot* old = slot;
        Slot* mine = widget;
        restores.push_back([&slot, old, mine] {
            if (slot == mine) slot = old;
        });
        slot = widget;
    }
    static void SetWifi(bool up) {
        Reachability::sharedReachability().SetInterfaceLister([up] {
            std::vector<NetworkInterface> list;
            if (up) list.push_back(NetworkInterface{"wlan0", 0x1 | 0x40, 2});
            return list;
        });
    }
    template <class Widget>
    void Click(Widget& widget) {
        widget.fire = true;
        kit.RunFrames(1, 33);
        widget.fire = false;
    }
    int Page() {
        menus->ProcessCommands();
        for (int i = 0; i < 50 && menus->IsBusy(); ++i) menus->Update(100, false);
        return menus->GetCurrentPageId();
    }
    // The screen asked for last (applied or not).
    int Requested() { return states().GetPendingScreenId() ? states().GetPendingScreenId() : Screen(); }
    // A page stack of just these pages, at rest. Taking pages off without
    // their flight leaves the manager's count of running flights below zero,
    // which would make the next flight end unseen: it is put back to zero.
    void Stack(std::initializer_list<int> ids) {
        Page();
        while (!menus->GetStack().empty()) menus->PopPage();
        while (menus->GetBusyCount() < 0) menus->BeginTransition();
        for (int id : ids) menus->ShowPage(id);
    }
    // Asks for the screen and runs frames until its state is on top.
    void Open(int screen) {
        GoTo(screen, true);
        ASSERT_EQ(Screen(), screen);
    }

    MpManager* mp = nullptr;
    MenuManager* menus = nullptr;
    std::array<bool, 5> saved{};
    CLobbySkin* savedLobby = nullptr;
    std::vector<std::function<void()>> restores;
    FrontEndMenuScreens* wired = nullptr;
};

} // namespace frontendtest
