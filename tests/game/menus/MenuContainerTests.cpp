// Containers, pages and overlays: touch routing and capture, commands and
// events, slot transitions with their quad alpha, arrival and music.
#include <gtest/gtest.h>

#include "MenuTestSupport.h"
#include "sound/SoundManager.h"
#include "ui/QuadSceneNodes.h"

using menutest::StubWidget;

namespace {

class MenuPageTest : public menutest::MenuTest {
protected:
    // The alpha byte of a page's quad.
    static int Alpha(const MenuPage* page) { return static_cast<int>(page->GetQuad()->GetColor().getAlpha()); }
};

} // namespace

TEST_F(MenuPageTest, TouchesGoLastToFirstAndACaptureKeepsThem) {
    MenuPage* page = Page(1);
    auto* first = new StubWidget(page, &journal);
    auto* second = new StubWidget(page, &journal);
    const std::string a = std::to_string(first->GetId()) + ":";
    const std::string b = std::to_string(second->GetId()) + ":";
    page->OnTouchBegan(5, 6);
    page->OnTouchMoved(7, 8);
    EXPECT_EQ(journal, (std::vector<std::string>{b + "began 5 6", a + "began 5 6", b + "moved 7 8", a + "moved 7 8"}));

    // The first widget takes and captures the press: moves and ends reach
    // it alone.
    journal.clear();
    first->takesPress = true;
    first->SetCapturesTouch(true);
    page->OnTouchBegan(1, 1);
    EXPECT_EQ(menus->GetCapturedId(), first->GetId());
    page->OnTouchMoved(2, 2);
    page->OnTouchEnded(3, 3);
    EXPECT_EQ(journal, (std::vector<std::string>{b + "began 1 1", a + "began 1 1", a + "moved 2 2", a + "ended 3 3"}));

    // A captured grandchild: no child of the page hears the moves.
    auto* group = new menutest::Group(page);
    auto* grandchild = new StubWidget(group, &journal);
    menus->SetCapturedId(grandchild->GetId());
    journal.clear();
    page->OnTouchMoved(4, 4);
    page->OnTouchEnded(4, 4);
    EXPECT_TRUE(journal.empty());
}

TEST_F(MenuPageTest, CommandsEventsAndNavigationRequests) {
    MenuPage* page = Page(1);
    auto* overlay = new MenuOverlay(14, true, MenuItem::kKindOverlay);
    auto* onOverlay = new StubWidget(overlay, &journal);
    auto* widget = new StubWidget(page, &journal);
    const std::string w = std::to_string(widget->GetId()) + ":";
    const std::string o = std::to_string(onOverlay->GetId()) + ":";

    // The page clears its overlay's events too; a missing overlay is skipped.
    page->SetLayout("slot0", 14, 0, 2, 0, -1, -1, -1, -1, -1);
    page->ClearEvents();
    EXPECT_EQ(journal, (std::vector<std::string>{o + "clear", w + "clear"}));
    page->SetLayout("slot0", 99, 0, 2, 0, -1, -1, -1, -1, -1);
    journal.clear();
    page->ClearEvents();
    EXPECT_EQ(journal, std::vector<std::string>{w + "clear"});

    // Texts that are not navigation go to the children in the next update.
    journal.clear();
    page->QueueCommand("SetText hello");
    page->Update(16);
    EXPECT_EQ(journal, (std::vector<std::string>{w + "command SetText hello", w + "update 16"}));

    // Navigation requests are queued as texts and run in the page's next
    // update.
    page->QueueNavigation(-1);
    page->QueueNavigation(7);
    page->QueueNavigation(-2);
    EXPECT_EQ(page->GetQueuedCommands(), (std::vector<std::string>{"prev_screen", "goto_screen:7", "goto_screen:-2"}));
    Page(7);
    menus->SetInGame(true);
    menus->ShowPage(1);
    page->Update(16);
    EXPECT_EQ(StackIds(), (std::vector<int>{1, 7})) << "-1 on one page and -2 start nothing";
}

TEST_F(MenuPageTest, SlotTransitionsFadeTheQuadsBetweenAnchors) {
    // Before the front end's own screens, so that they are found by id.
    MenuPage* a = Page(1);
    MenuPage* b = Page(2);
    LoadAll(false);
    Anchors(4);
    ASSERT_EQ(menus->GetQuads().size(), 3u);
    menus->ShowPage(1);
    ASSERT_TRUE(a->IsAtFront());
    EXPECT_EQ(Alpha(a), 255);
    menus->PushPage(b);
    // A flies from slot 1 to slot 2 over the anchor's 200 ms.
    for (int alpha : {255, 133, 12}) {
        menus->Update(alpha == 255 ? 0 : 100, false);
        EXPECT_EQ(Alpha(a), alpha);
    }
    EXPECT_EQ(a->GetFromSlot(), 2);
    EXPECT_TRUE(b->IsAtFront());
    EXPECT_EQ(Alpha(b), 255);
    EXPECT_NE(a->GetQuad(), b->GetQuad());
    // The quad sits on the anchor's node.
    EXPECT_EQ(b->GetQuad()->getRelativeTransformation(),
              menus->FindAnchor(1, "slot0")->GetNode()->getRelativeTransformation());
    // Slot 2 to 3 fades from 12 to 0.
    EXPECT_EQ(MenuPage::QuadAlpha(2, 3, 0.0f) * 255.0f >= 12.0f, true);
    EXPECT_EQ(static_cast<int>(255.0f * MenuPage::QuadAlpha(2, 3, 1.0f)), 0);
}

TEST_F(MenuPageTest, FlatPagesArriveOnTheirFirstUpdateWithTheirMusic) {
    menus->SetInGame(true);
    MenuPage* start = Page(1);
    MenuPage* eight = Page(8);
    eight->SetLayout("slot0", -1, 0, 2, 0, -1, -1, -1, 587, 575);
    menus->ShowPage(1);
    EXPECT_TRUE(start->IsAtFront());
    SoundManager* sound = kit.game().GetSoundManager();
    ASSERT_NE(sound, nullptr);
    const int before = sound->GetMusicId();
    menus->PushPage(eight);
    EXPECT_EQ(menus->GetBusyCount(), 1);
    EXPECT_EQ(sound->GetMusicId(), before);
    menus->Update(1, false);
    EXPECT_TRUE(eight->IsAtFront()) << "no flight in flat mode";
    EXPECT_EQ(menus->GetBusyCount(), 0);
    EXPECT_EQ(sound->GetMusicId(), 587);
    menus->GoBack();
    EXPECT_EQ(StackIds(), std::vector<int>{1});
    EXPECT_EQ(sound->GetMusicId(), 575);
}
