// The widget base (automatic ids, the enabled flag, searches up and down the
// tree) and the widget visual (layout rectangles from a layout sprite,
// animation timing at 24 ticks a second).
#include <gtest/gtest.h>

#include <cstdlib>

#include "MenuTestSupport.h"
#include "menus/MenuVisual.h"
#include "ui/Sprite.h"

using menutest::StubWidget;
using testsupport::SpriteSheetWriter;

namespace {

class MenuVisualTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        menutest::MenuTest::SetUp();
        // Animation 0: frames of 1, 2, 3 and 4 ticks (10 in all);
        // animation 1: three frames of no time.
        SpriteSheetWriter anim;
        anim.addModule({0, 0, 8, 8});
        anim.addFrame({{0, 0, 0, 0}});
        anim.addAnimation({{0, 1}, {0, 2}, {0, 3}, {0, 4}});
        anim.addAnimation({{0, 0}, {0, 0}, {0, 0}});
        LoadSheet("menu_anim", anim);
        // Layout frame 1: element 0 a marker (frame 0: one module at
        // (3, 5), 4 x 4), element 1 a plain 8 x 8 module at (40, 50).
        SpriteSheetWriter layout;
        layout.addModule({0, 0, 8, 8});
        layout.addModule({0, 0, 4, 4});
        layout.addFrame({{1, 3, 5, 0}});
        layout.addFrame({{0, 20, 30, 0x10}, {0, 40, 50, 0}});
        LoadSheet("menu_layout", layout);
        animSprite = kit.game().GetSpriteManager()->FindSprite("Sprites/menu_anim.bsprite");
        layoutSprite = kit.game().GetSpriteManager()->FindSprite("Sprites/menu_layout.bsprite");
        ASSERT_NE(animSprite, nullptr);
        ASSERT_NE(layoutSprite, nullptr);
    }
    Sprite* animSprite = nullptr;
    Sprite* layoutSprite = nullptr;
};

using Rect = MenuVisual::Rect;

} // namespace

TEST(MenuItemFreshProcess, AutomaticIdsStartAt10000) {
    // A fresh run of this test binary: the counter starts there.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StubWidget first(nullptr, nullptr);
            StubWidget second(nullptr, nullptr);
            std::exit(first.GetId() == 10000 && second.GetId() == 10001 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST_F(MenuVisualTest, IdsEnabledFlagsAndSearches) {
    StubWidget loose(nullptr, &journal);
    StubWidget next(nullptr, &journal);
    EXPECT_EQ(next.GetId(), loose.GetId() + 1) << "automatic ids are consecutive";
    EXPECT_GE(loose.GetId(), MenuItem::kFirstAutomaticId);
    EXPECT_FALSE(loose.IsEnabled()) << "no parent: disabled";
    EXPECT_EQ(loose.FindById(loose.GetId()), &loose);
    EXPECT_EQ(loose.FindById(next.GetId()), nullptr);
    EXPECT_EQ(loose.FindByIdAlt(loose.GetId()), nullptr);

    MenuPage* page = Page(3);
    auto* group = new menutest::Group(page);
    auto* nested = new StubWidget(group, &journal);
    EXPECT_TRUE(nested->IsEnabled());
    EXPECT_EQ(nested->GetParent(), group);
    EXPECT_EQ(nested->FindAncestorOfKind(MenuItem::kKindPage), page);
    EXPECT_EQ(nested->GetOwnerPage(), page);
    EXPECT_EQ(page->FindById(nested->GetId()), nested);
    EXPECT_EQ(page->FindByIdAlt(group->GetId()), group);
    EXPECT_EQ(menus->FindItem(nested->GetId()), nested);
    EXPECT_EQ(menus->FindContainer(group->GetId()), group);

    auto* overlay = new MenuOverlay(40, true, MenuItem::kKindOverlay);
    auto* onOverlay = new StubWidget(overlay, &journal);
    EXPECT_EQ(onOverlay->FindAncestorOfKind(MenuItem::kKindPage), nullptr);
    EXPECT_EQ(onOverlay->FindInParent(nested->GetId()), nullptr);
    EXPECT_EQ(menus->FindItem(onOverlay->GetId()), onOverlay);
    EXPECT_TRUE(menus->IsRegistered(page));
    EXPECT_TRUE(menus->IsRegistered(overlay));
    EXPECT_FALSE(menus->IsRegistered(group));
}

TEST_F(MenuVisualTest, AnimationTicksAtTwentyFourASecond) {
    MenuVisual visual(nullptr);
    visual.Setup(nullptr, animSprite, -1, 0);
    visual.PlayAnimation(0, true);
    ASSERT_EQ(visual.GetDuration(), 10);
    // 16 ms is 0.384 ticks: the tick moves on the third update.
    for (int tick : {0, 0, 1}) {
        visual.Update(16);
        EXPECT_EQ(visual.GetTick(), tick);
    }
    EXPECT_NEAR(visual.GetTickRemainder(), 0.152, 1e-5);

    struct Case {
        bool loop;
        int firstMs, secondMs;
        int tick, frame;
        bool finished;
    };
    // 500 ms is 12 ticks: a single play stops on its last tick; a loop at
    // tick 8 three ticks on shows tick 1 (frame 1: ticks 1 and 2).
    for (const Case& c : {Case{false, 500, 0, 9, 3, true}, Case{true, 334, 125, 1, 1, false}}) {
        visual.PlayAnimation(0, c.loop);
        visual.Update(c.firstMs);
        if (c.secondMs) {
            EXPECT_EQ(visual.GetTick(), 8);
            visual.Update(c.secondMs);
        }
        EXPECT_EQ(visual.GetTick(), c.tick) << c.loop;
        EXPECT_EQ(visual.GetAnimFrame(), c.frame) << c.loop;
        EXPECT_EQ(visual.IsFinished(), c.finished) << c.loop;
    }
    // Stopping keeps the finished flag and ignores updates.
    visual.PlayAnimation(0, false);
    visual.Update(500);
    visual.PlayAnimation(-1, true);
    EXPECT_FALSE(visual.IsLooping());
    visual.Update(500);
    EXPECT_TRUE(visual.IsFinished());
    EXPECT_EQ(visual.GetAnimation(), -1);

    // Frames of no time: the frame search stops at the last frame.
    visual.PlayAnimation(1, true);
    visual.Update(100);
    EXPECT_EQ(visual.GetAnimFrame(), 2);
}

TEST_F(MenuVisualTest, LayoutRectanglesFromMarkerAndPlainElements) {
    MenuVisual visual(nullptr);
    visual.Setup(layoutSprite, layoutSprite, 1, 1);
    EXPECT_EQ(visual.FindMarkerFrame(1, 1), -1);
    EXPECT_EQ(visual.GetX(), 40);
    EXPECT_EQ(visual.GetY(), 50);
    EXPECT_EQ(visual.GetTouchRect(), Rect(40, 50, 48, 58));
    EXPECT_EQ(visual.GetInnerRect(), Rect(40, 50, 48, 58));

    // A marker with a single module: from the position plus the module's
    // corner to the position; the inner rectangle keeps its value.
    visual.Setup(layoutSprite, layoutSprite, 1, 0);
    EXPECT_EQ(visual.FindMarkerFrame(1, 0), 0);
    EXPECT_EQ(visual.GetX(), 20);
    EXPECT_EQ(visual.GetY(), 30);
    EXPECT_EQ(visual.GetTouchRect(), Rect(23, 35, 20, 30));
    EXPECT_EQ(visual.GetInnerRect(), Rect(40, 50, 48, 58));

    // Moving carries the touch rectangle along; the test is inclusive.
    visual.MoveTo(100, 200);
    EXPECT_EQ(visual.GetRect(), Rect(103, 205, 100, 200));
    visual.Setup(layoutSprite, layoutSprite, 1, 1);
    const Rect r = visual.GetRect();
    EXPECT_TRUE(r.isPointInside({48, 58}));
    EXPECT_FALSE(r.isPointInside({49, 58}));

    // Without a layout only the drawing sprite changes.
    visual.Setup(nullptr, animSprite, -1, 0);
    EXPECT_EQ(visual.GetDrawingSprite(), animSprite);
    EXPECT_EQ(visual.GetLayoutSprite(), layoutSprite);
    EXPECT_EQ(visual.GetTouchRect(), Rect(40, 50, 48, 58));
}
