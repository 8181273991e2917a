// The menu manager's page stack, commands, touch routing and press ids,
// anchors and start.
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "MenuTestSupport.h"
#include "Network/LobbySkin.h"
#include "Network/MpManager.h"
#include "Network/OnlineServices.h"
#include "states/MenuMainState.h"
#include "menus/MenuButton.h"
#include "menus/MenuSprite.h"

using menutest::StubWidget;

namespace {

class MenuStackTest : public menutest::MenuTest {
protected:
    // A fresh 3D manager with its pools, four anchors and pages of the ids
    // (registered before the front end's own screens, so that they are the
    // ones found by id).
    void Fresh(std::initializer_list<int> ids) {
        menus = kit.game().CreateMenuManager();
        for (int id : ids) Page(id);
        LoadAll(false);
        Anchors(4);
    }
    // Pages shown one after the other, each at rest.
    void Show(std::initializer_list<int> ids) {
        for (int id : ids) menus->ShowPage(id);
    }
};

// The game flow's multiplayer bytes, put back after each case.
class MultiplayerReturn {
public:
    MultiplayerReturn() : m_mp(MpManager::GetInstance()) {
        if (m_mp) m_saved = {m_mp->m_bLocalMode, m_mp->m_bWifiMode, m_mp->m_bOnlineMode};
        if (GetOnlineServices()) m_savedLobby = GetOnlineServices()->m_lobbySkin;
    }
    ~MultiplayerReturn() {
        MultiplayerReturnFlag = 0;
        OpenMenusWithoutTransition = 0;
        if (GetOnlineServices()) GetOnlineServices()->m_lobbySkin = m_savedLobby;
        if (m_mp) {
            m_mp->m_bLocalMode = m_saved[0];
            m_mp->m_bWifiMode = m_saved[1];
            m_mp->m_bOnlineMode = m_saved[2];
        }
    }
    MultiplayerReturn(const MultiplayerReturn&) = delete;
    MultiplayerReturn& operator=(const MultiplayerReturn&) = delete;
    MpManager* mp() const { return m_mp; }
    // The online services' lobby in a room of that mode (0: none), put there
    // the way the lobby server's replies put it.
    void SetLobbyRoomMode(int mode) {
        m_lobby.reset();
        if (mode) {
            m_lobby = std::make_unique<CLobbySkin>(FriendNameList(), "lobby", "account", 1, 1);
            m_lobby->SetLobbyState(mode == kRoomCreated ? kLobbyCreating : kLobbyJoining, kLobbyIdle);
            if (mode == kRoomCreated)
                m_lobby->OnMPCreateLobby(nullptr);
            else
                m_lobby->OnMPJoinLobby(nullptr);
        }
        GetOnlineServices()->m_lobbySkin = m_lobby.get();
    }

private:
    MpManager* m_mp;
    std::array<bool, 3> m_saved{};
    CLobbySkin* m_savedLobby = nullptr;
    std::unique_ptr<CLobbySkin> m_lobby;
};

} // namespace

TEST_F(MenuStackTest, NavigationCommandsAndTheirLimits) {
    // Back on a single page queues nothing.
    Fresh({1, 2, 3, 5, 7});
    Show({1});
    menus->GotoScreen(-1);
    EXPECT_TRUE(menus->GetQueuedCommands().empty());
    EXPECT_FALSE(menus->IsNavigationPending());
    menus->GoBack();
    EXPECT_EQ(StackIds(), std::vector<int>{1});

    // A goto during a flight finishes the flight first.
    menus->PushPage(menus->FindPage(2));
    menus->Update(16, false);
    ASSERT_FALSE(menus->FindPage(2)->IsAtFront());
    menus->GotoScreen(5);
    EXPECT_EQ(menus->GetQueuedCommands(), std::vector<std::string>{"goto_screen:5"});
    EXPECT_TRUE(menus->IsNavigationPending());
    EXPECT_FALSE(menus->IsInputAllowed(false));
    EXPECT_TRUE(menus->IsInputAllowed(true));
    menus->Update(16, true);
    EXPECT_EQ(StackIds(), (std::vector<int>{1, 2, 5}));
    EXPECT_EQ(menus->FindPage(2)->GetFromSlot(), 1) << "page 2 arrived before page 5 set off";
    EXPECT_EQ(menus->FindPage(2)->GetToSlot(), 2);
    EXPECT_EQ(menus->GetBusyCount(), 1) << "only page 5's flight runs";

    // Replacing the top page: the one below keeps its slot.
    Fresh({1, 2, 7});
    Show({1, 2});
    menus->ChangeScreen(7);
    menus->Update(16, true);
    EXPECT_EQ(StackIds(), (std::vector<int>{1, 7}));
    EXPECT_EQ(menus->FindPage(1)->GetFromSlot(), 2);
    EXPECT_EQ(menus->FindPage(1)->GetToSlot(), 2);
    EXPECT_EQ(menus->FindPage(7)->GetToSlot(), 1);
    EXPECT_EQ(menus->GetCurrentOverlayIndex(), -1);

    // Back to a page below pops every page above it within the call.
    Fresh({1, 2, 3});
    Show({1, 2, 3});
    menus->PopToPage(1);
    EXPECT_EQ(StackIds(), std::vector<int>{1});
    EXPECT_TRUE(menus->FindPage(1)->IsAtFront());
    EXPECT_EQ(menus->GetBusyCount(), 0);

    // Reset to a page: replaced unless it is current.
    Fresh({28, 39, 41, 43});
    Show({39, 41});
    menus->ResetToPage(43);
    EXPECT_EQ(StackIds(), (std::vector<int>{39, 43}));
    Fresh({28, 39, 41, 43});
    Show({28, 41});
    menus->ResetToPage(41);
    EXPECT_EQ(StackIds(), (std::vector<int>{28, 41}));
}

TEST_F(MenuStackTest, RequestsForUnknownOrBuriedPagesChangeNothing) {
    Fresh({1, 2, 3});
    Show({1, 2, 3});
    struct Case {
        const char* what;
        void (*request)(MenuManager&);
    };
    const Case cases[] = {
        {"pop to a page not on the stack", [](MenuManager& m) { m.PopToPage(9); }},
        {"show an unknown page", [](MenuManager& m) { m.ShowPage(99); }},
        {"replace by an unknown page", [](MenuManager& m) { m.ReplacePage(99); }},
        {"push a page deeper in the stack", [](MenuManager& m) { m.PushPageNow(m.FindPage(1)); }},
        {"goto an unknown page", [](MenuManager& m) {
             m.GotoScreen(99);
             m.Update(16, true);
         }},
        {"an unknown command", [](MenuManager& m) {
             m.QueueCommand("jump_screen:2");
             m.Update(16, true);
         }},
    };
    for (const Case& c : cases) {
        c.request(*menus);
        EXPECT_EQ(StackIds(), (std::vector<int>{1, 2, 3})) << c.what;
        EXPECT_EQ(menus->GetBusyCount(), 0) << c.what;
        EXPECT_TRUE(menus->IsInputAllowed(false)) << c.what;
    }
    // Without a page nothing runs.
    menus = kit.game().CreateMenuManager();
    menus->Update(16, true);
    menus->Render();
    menus->OnTouch(0, 1, 1, 0);
    EXPECT_EQ(menus->GetActiveTouchId(), -1);
}

TEST_F(MenuStackTest, ReplacingByAPageBelowBringsItForward) {
    // Replacing the top page by one below it: the top page goes and the one
    // below comes forward; a page further down is not pushed again.
    for (int id : {2, 1}) {
        Fresh({1, 2, 3});
        Show({1, 2, 3});
        menus->ReplacePage(id);
        EXPECT_EQ(StackIds(), (std::vector<int>{1, 2})) << id;
        EXPECT_EQ(menus->GetBusyCount(), 0) << id;
        EXPECT_FALSE(menus->IsNavigationPending()) << id;
        menus->Update(10000, false);
        EXPECT_TRUE(menus->FindPage(2)->IsAtFront()) << id;
        EXPECT_TRUE(menus->IsInputAllowed(false)) << id;
    }
}

TEST_F(MenuStackTest, OneFingerAtATimeAndCancelledPresses) {
    menus->SetInGame(true);
    MenuPage* page = Page(1);
    auto* widget = new StubWidget(page, &journal);
    widget->takesPress = true;
    widget->SetCapturesTouch(true);
    const std::string w = std::to_string(widget->GetId()) + ":";
    menus->ShowPage(1);
    journal.clear();
    menus->OnTouch(0, 10, 20, 1);
    EXPECT_EQ(menus->GetCapturedId(), widget->GetId());
    // A second finger is ignored; its end clears the capture only.
    menus->OnTouch(0, 30, 40, 2);
    menus->OnTouch(1, 31, 41, 2);
    menus->OnTouch(2, 32, 42, 2);
    EXPECT_EQ(menus->GetCapturedId(), -1);
    EXPECT_EQ(menus->GetActiveTouchId(), 1);
    menus->OnTouch(1, 11, 21, 1);
    menus->OnTouch(2, 12, 22, 1);
    EXPECT_EQ(journal, (std::vector<std::string>{w + "began 10 20", w + "moved 11 21", w + "ended 12 22"}));
    EXPECT_EQ(menus->GetActiveTouchId(), -1);

    // Cancelling: a pressed sprite button rests (state 2), a pressed
    // button goes normal (state 1), and the page hears a release far off.
    auto* sprite = new MenuSprite(page, -1, MenuItem::kKindSprite);
    auto* button = new MenuButton(page, -1, MenuItem::kKindButton);
    sprite->SetState(3);
    button->EnterState(2, false);
    for (MenuItem* pressed : {static_cast<MenuItem*>(sprite), static_cast<MenuItem*>(button)}) {
        journal.clear();
        menus->SetPressedId(pressed->GetId());
        menus->CancelTouch();
        EXPECT_EQ(menus->GetPressedId(), -1);
        EXPECT_EQ(menus->GetCapturedId(), -1);
        EXPECT_EQ(menus->GetActivatedId(), -1);
        EXPECT_EQ(journal, std::vector<std::string>{w + "ended -1000 -1000"});
    }
    EXPECT_EQ(sprite->GetState(), 2);
    EXPECT_EQ(button->GetState(), 1);

    // An activation being played blocks every touch.
    journal.clear();
    menus->SetActivatedId(widget->GetId());
    menus->OnTouch(0, 1, 1, 3);
    EXPECT_TRUE(journal.empty());
    EXPECT_EQ(menus->GetActiveTouchId(), -1);
}

TEST_F(MenuStackTest, AnchorsAreFoundByNameAndOrder) {
    const auto slots = Anchors(4);
    const auto others = Anchors(2, "slot1");
    EXPECT_EQ(menus->FindAnchor(1, "slot0"), slots[1]);
    EXPECT_EQ(menus->FindAnchor(1, "slot1"), others[1]);
    EXPECT_EQ(menus->FindAnchor(2, "slot1"), nullptr);
    EXPECT_EQ(menus->FindAnchor(5, ""), others[1]) << "no name: the position in the list";
    EXPECT_EQ(menus->FindAnchor(6, ""), nullptr);
    // An anchor given a node never removes it.
    zorvex::scene::ISceneNode* node = slots[0]->GetNode();
    slots[0]->SetNode(nullptr, false);
    EXPECT_EQ(node->getParent(), kit.sceneManager().getRootSceneNode());
    menus->DestroyModels();
    EXPECT_EQ(menus->FindAnchor(0, "slot0"), nullptr);
}

TEST_F(MenuStackTest, StartOpensTheStartPageAndTheMultiplayerChain) {
    MultiplayerReturn restore;
    ASSERT_NE(restore.mp(), nullptr);
    ASSERT_NE(GetOnlineServices(), nullptr);
    struct Case {
        bool local, online;
        int roomMode;
        std::vector<int> stack;
    };
    const Case cases[] = {{true, false, 0, {5, 25, 39}},
                          {false, true, 0, {5, 25, 26, 27, 28, 30, 32}},
                          {false, true, kRoomCreated, {5, 25, 26, 27, 28, 41}},
                          {false, true, kRoomJoined, {5, 25, 26, 27, 28, 30, 32}},
                          {false, false, 0, {5, 25}}};
    for (const Case& c : cases) {
        restore.SetLobbyRoomMode(c.roomMode);
        ASSERT_EQ(GetOnlineServices()->m_lobbySkin ? GetOnlineServices()->m_lobbySkin->GetRoomMode() : 0, c.roomMode);
        menus = kit.game().CreateMenuManager();
        menus->SetInGame(true);
        for (int id : {25, 26, 27, 28, 30, 32, 39, 41}) Page(id);
        Page(5)->SetStartPage(true);
        MultiplayerReturnFlag = 1;
        restore.mp()->m_bLocalMode = c.local;
        restore.mp()->m_bWifiMode = false;
        restore.mp()->m_bOnlineMode = c.online;
        menus->Start(false);
        EXPECT_EQ(StackIds(), c.stack);
        EXPECT_TRUE(menus->GetCurrentPage()->IsAtFront()) << "the chain is shown at once";
        EXPECT_EQ(menus->GetBusyCount(), 0);
    }
    // A plain start flies the start page in; without transition it is there.
    MultiplayerReturnFlag = 0;
    for (bool instant : {false, true}) {
        menus = kit.game().CreateMenuManager();
        menus->SetInGame(true);
        Page(1);
        Page(2)->SetStartPage(true);
        OpenMenusWithoutTransition = instant ? 1 : 0;
        menus->Start(false);
        EXPECT_EQ(StackIds(), std::vector<int>{2});
        EXPECT_EQ(menus->GetCurrentPage()->IsAtFront(), instant);
        menus->Start(false);
        EXPECT_EQ(StackIds(), std::vector<int>{2}) << "a started stack is kept";
    }
}
