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
#include "MenuStatesTestSupport.h"
#include "StatesTestSupport.h"
#include "application/Game.h"
#include "data/TrackList.h"
#include "menus/MenuButton.h"
#include "menus/MenuContainer.h"
#include "menus/MenuList.h"
#include "menus/MenuManager.h"
#include "menus/MenuModel.h"
#include "menus/MenuSprite.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/MenuMainState.h"
#include "support/GameDataWriters.h"
#include "zorvex/IDevice.h"
#include "zorvex/scene/CEmptySceneNode.h"
#include "zorvex/scene/CSceneManager.h"

namespace frontendtest {

using statestest::ClickButton;
using statestest::ClickSprite;
using statestest::SetWifi;

class FrontEndStateTest : public statestest::MenuStatesTest {
protected:
    void SetUp() override {
        MenuStatesTest::SetUp();
        if (HasFatalFailure()) return;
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
        Reachability::sharedReachability().SetInterfaceLister({});
        // Unset when the kit did not start: nothing was changed.
        if (mp) {
            if (mp->GetComms()) mp->MP_Disconnect();
            mp->m_bLocalMode = saved[0];
            mp->m_bWifiMode = saved[1];
            mp->m_bBluetoothMode = saved[2];
            mp->m_bOnlineMode = saved[3];
            mp->m_bReturnToLobby = saved[4];
            GetOnlineServices()->m_lobbySkin = savedLobby;
        }
        MultiplayerReturnFlag = 0;
        g_invitation.state = 0;
        if (menus) {
            menus->SetReturnFlag(0);
            menus->SetSavedSelection(-1);
            menus->SetMultiplayerChoice(0);
        }
        MenuStatesTest::TearDown();
    }
    // The main menu on screen 6 with the front-end pages at rest and the
    // test's widgets in the screen container.
    void Fresh() {
        OpenFrontEnd({5, 10, 16, 21, 22, 23, 24, 25, 26, 32, 38, 39, 41, 43});
        if (HasFatalFailure()) return;
        Wire(*menus->GetScreenContainer());
        Stack({5});
    }
    virtual void Wire(FrontEndMenuScreens& s) = 0;
    // Puts a test widget in the screens' slot, remembering the one it replaces.
    template <class Slot, class Widget>
    void Put(FrontEndMenuScreens& s, Slot*& slot, Widget* widget) {
        if (wired != &s) restores.clear();
        wired = &s;
        MenuStatesTest::Put(slot, widget);
    }
    // Tracks 1 to 6 of kind 1 (race tracks), 7 to 9 of kind 2 (the rabbit
    // race's drift tracks), written and loaded.
    void SetTrackKinds() {
        for (int i = 0; i < TrackList::kTrackCount; ++i) {
            const int id = i + 1;
            std::array<std::int32_t, 30> values = testsupport::SampleTrackValues(id);
            values[FrontEndMenuScreens::kQuickRaceColumn] = id <= 6 ? 1 : (id <= 9 ? 2 : 0);
            const char* file = TrackList::kTrackFiles[i];
            ASSERT_TRUE(testsupport::WriteFile(kit.resources() + TrackList::ArchivePathOf(file).c_str(),
                                               testsupport::TrackArchiveBytes(file, values)));
        }
        game().GetTrackList()->Load(game().GetDevice()->getFileSystem().get());
    }
    // Asks for the screen and runs frames until its state is on top.
    void Open(int screen) {
        GoTo(screen, true);
        ASSERT_EQ(Screen(), screen);
    }

    MpManager* mp = nullptr;
    std::array<bool, 5> saved{};
    CLobbySkin* savedLobby = nullptr;
};

} // namespace frontendtest
