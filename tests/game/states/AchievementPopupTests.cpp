// The achievement popup on the real game: its queue, its timing, its sound
// flag and its drawing, and the game's calls into it.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/AchievementPopup.h"

namespace {

using statestest::Starting;

class AchievementPopupTest : public statestest::StatesTest {
protected:
    void TearDown() override {
        AchievementPopup::Release();
        statestest::StatesTest::TearDown();
    }
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
};

TEST_F(AchievementPopupTest, UnseenAchievementsQueueAtCreationInIndexOrder) {
    profile().achievements[9] = profile().achievements[5] = profile().achievements[2] = 1;
    profile().achievements[7] = profile().achievementShown[7] = 1;
    EXPECT_EQ(AchievementPopup::GetInstance(), nullptr);
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    EXPECT_EQ(AchievementPopup::GetInstance(), popup);
    EXPECT_EQ(AchievementPopup::GetOrCreate(), popup);
    EXPECT_EQ(popup->GetCurrent(), 2);
    EXPECT_EQ(popup->GetNameTextId(), 3);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    EXPECT_EQ(popup->GetQueue(), (std::deque<int>{5, 9}));
    AchievementPopup::Release();
    EXPECT_EQ(AchievementPopup::GetInstance(), nullptr);
}

TEST_F(AchievementPopupTest, TwoUnlocksInOneFrameShowFiveSecondsEachWithTheirSoundOnce) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    EXPECT_EQ(popup->GetTimeLeftMs(), 0);
    ASSERT_TRUE(profile().UnlockAchievement(3));
    ASSERT_TRUE(profile().UnlockAchievement(7));
    EXPECT_EQ(popup->GetCurrent(), 3);
    EXPECT_EQ(popup->GetQueue(), (std::deque<int>{7}));

    SoundManager* sound = game().GetSoundManager();
    // With the output held, a started sound stays playing until stopped.
    sound->SuspendOutput();
    game().SetPopupFlag(true);
    kit.RunFrames(1, 100);
    EXPECT_EQ(profile().achievementSound[3], 1);
    EXPECT_EQ(profile().achievementSound[7], 0);
    EXPECT_EQ(popup->GetTimeLeftMs(), 4900);
    EXPECT_TRUE(sound->IsPlayingForSound(AchievementPopup::kSound));
    kit.RunFrames(48, 100);
    EXPECT_EQ(popup->GetCurrent(), 3);
    EXPECT_EQ(profile().achievementShown[3], 0);
    kit.RunFrames(1, 100);
    EXPECT_EQ(profile().achievementShown[3], 1);
    EXPECT_EQ(popup->GetCurrent(), 7);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    EXPECT_EQ(profile().achievementSound[7], 0) << "its sound comes with its first update";
    kit.RunFrames(1, 100);
    EXPECT_EQ(profile().achievementSound[7], 1);
    kit.RunFrames(49, 100);
    EXPECT_EQ(profile().achievementSound[7], 1);
    EXPECT_EQ(profile().achievementShown[7], 1);
    EXPECT_EQ(popup->GetTimeLeftMs(), 0);
    EXPECT_TRUE(popup->GetQueue().empty());
    game().SetPopupFlag(false);
    sound->ResumeOutput();
}

TEST_F(AchievementPopupTest, GameRunsThePopupOnlyWhileItsFlagIsSet) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    SpriteManager* sprites = game().GetSpriteManager();
    sprites->LoadSprite("Sprites/menu_font_sm.bsprite", "Sprites/menu_font_sm.tga", true);
    popup->Enqueue(4);
    game().SetPopupFlag(false);
    services::ClearLog();
    kit.RunFrames(2, 50);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    EXPECT_TRUE(Starting(services::TakeLog(), "Sprite.PaintFrame").empty());
    game().SetPopupFlag(true);
    kit.RunFrames(1, 50);
    EXPECT_EQ(popup->GetTimeLeftMs(), 4950);
    EXPECT_EQ(Starting(services::TakeLog(), "Sprite.PaintFrame Sprites/in_game_menu_2.bsprite 8 ").size(), 1u);
    game().SetPopupFlag(false);
}

TEST_F(AchievementPopupTest, SoundFlagAlreadySetShowsWithoutChangingIt) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    profile().achievementSound[4] = 1;
    popup->Enqueue(4);
    popup->Update(10);
    EXPECT_EQ(popup->GetTimeLeftMs(), 4990);
    EXPECT_FALSE(game().GetSoundManager()->IsPlayingForSound(AchievementPopup::kSound));
    EXPECT_EQ(profile().achievementSound[4], 1);
    EXPECT_EQ(profile().achievementSound[5], 0);
}

TEST_F(AchievementPopupTest, FrameLongerThanTheTimeLeftEndsTheBannerAndStartsTheNext) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    popup->Enqueue(1);
    popup->Enqueue(2);
    popup->Update(4000);
    EXPECT_EQ(popup->GetTimeLeftMs(), 1000);
    popup->Update(1500);
    EXPECT_EQ(profile().achievementShown[1], 1);
    EXPECT_EQ(popup->GetCurrent(), 2);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    popup->Update(5000);
    EXPECT_EQ(popup->GetTimeLeftMs(), 0) << "exactly the time left ends it";
    popup->Update(100000);
    EXPECT_EQ(popup->GetTimeLeftMs(), 0) << "idle";
    popup->Enqueue(6);
    EXPECT_EQ(popup->GetCurrent(), 6) << "idle and empty: shown at once";
}

TEST_F(AchievementPopupTest, RenderDrawsTheFrameHeadingAndNameWithTheOpacity) {
    SpriteManager* sprites = game().GetSpriteManager();
    sprites->LoadSprite("Sprites/menu_font_sm.bsprite", "Sprites/menu_font_sm.tga", true);
    sprites->LoadSprite("Sprites/menu_font_medium.bsprite", "Sprites/menu_font_medium.tga", true);
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    services::ClearLog();
    popup->Render();
    EXPECT_TRUE(services::TakeLog().empty()) << "nothing shows";
    popup->Enqueue(0);
    popup->Update(100);
    services::ClearLog();
    popup->Render();
    const auto log = services::TakeLog();
    const int width = kit.app().GetVirtualWidth();
    const int height = kit.app().GetVirtualHeight();
    const auto frames = Starting(log, "Sprite.PaintFrame");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], "Sprite.PaintFrame Sprites/in_game_menu_2.bsprite 8 " + std::to_string(width / 2 - 302) +
                             "," + std::to_string(static_cast<int>(height * 0.75f - 54.0f)) + " flags=0 alpha=100");
    const auto texts = Starting(log, "Font.Draw");
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_NE(texts[0].find("Sprites/menu_font_sm.bsprite"), std::string::npos);
    EXPECT_NE(texts[0].find(" flags=17 value=100 "), std::string::npos) << texts[0];
    EXPECT_NE(texts[0].find("colour=" + std::to_string(zorvex::video::SColor(255, 255, 220, 165).color)), std::string::npos) << texts[0];
    EXPECT_NE(texts[1].find("Sprites/menu_font_medium.bsprite"), std::string::npos);
    EXPECT_NE(texts[1].find("colour=" + std::to_string(0xFFFFFFFFu)), std::string::npos) << texts[1];
}

TEST_F(AchievementPopupTest, UnlockWithoutPopupQueuesNothing) {
    ASSERT_EQ(AchievementPopup::GetInstance(), nullptr);
    EXPECT_TRUE(profile().UnlockAchievement(11));
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    EXPECT_EQ(popup->GetCurrent(), 11) << "found unseen at creation";
    EXPECT_TRUE(popup->GetQueue().empty());
}

} // namespace
