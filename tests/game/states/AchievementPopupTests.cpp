// The achievement popup on the real game: its queue, its timing, its sound
// flag and its drawing, and the game's calls into it.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "profile/PlayerProfile.h"
#include "profile/SaveManager.h"
#include "states/AchievementPopup.h"
#include "support/SpriteSheetWriter.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/TextManager.h"

#include <set>
#include <string>

namespace {

using statestest::Starting;
using Driver = testsupport::CRecordingVideoDriver;

// The menu sheet the popup paints its frame from: frames 0 to 7 show
// nothing, frame 8 one picture of this size (cut from a 64 x 32 sheet), so
// a 2D draw of that size is a paint of frame 8.
constexpr std::int16_t kFrameWidth = 40;
constexpr std::int16_t kFrameHeight = 20;

class AchievementPopupTest : public statestest::StatesTest {
protected:
    // The popup is released while the game it works with still exists. It is one instance for the
    // whole process, so leaving it would also break the tests that begin by expecting none.
    void TearDown() override {
        AchievementPopup::Release();
        statestest::StatesTest::TearDown();
    }
    // The game's live profile, not a copy: what a test writes here is what the popup and the game
    // read.
    PlayerProfile& profile() { return game().GetSaveManager()->GetProfile(); }
    // Written before the popup is first made: it loads the sheet then.
    void WriteMenuSheet() {
        testsupport::SpriteSheetWriter sheet;
        sheet.addModule({0, 0, kFrameWidth, kFrameHeight});
        // Empty frames fill the indices below kFrame, so the only picture lands exactly on the
        // index the popup paints.
        for (int frame = 0; frame < AchievementPopup::kFrame; ++frame) sheet.addFrame({});
        sheet.addFrame({{0, 0, 0}});
        testsupport::WriteSpriteSheet(kit.resources(), "in_game_menu_2", sheet, 64, 32, ".NOMIPMAP.tga");
    }
    // The 2D draws since the last clear that painted the menu sheet's frame.
    std::vector<Driver::SCall> FramePaints() {
        std::vector<Driver::SCall> out;
        // Draws are recognised by size alone, so a font whose glyphs measured 40 x 20 would be
        // counted as well.
        for (const Driver::SCall& call : kit.driver().callsOf(Driver::ECall::Draw2DRectangle))
            if (call.Rect.getWidth() == kFrameWidth && call.Rect.getHeight() == kFrameHeight) out.push_back(call);
        return out;
    }
};

TEST_F(AchievementPopupTest, UnseenAchievementsQueueAtCreationInIndexOrder) {
    // Achievements 2, 5 and 9 are unlocked but not yet shown, while 7 is both and must be left
    // out. The lowest index shows at once and is no longer in the queue, which leaves 5 and 9.
    profile().achievements[9] = profile().achievements[5] = profile().achievements[2] = 1;
    profile().achievements[7] = profile().achievementShown[7] = 1;
    EXPECT_EQ(AchievementPopup::GetInstance(), nullptr);
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    EXPECT_EQ(AchievementPopup::GetInstance(), popup);
    EXPECT_EQ(AchievementPopup::GetOrCreate(), popup);
    EXPECT_EQ(popup->GetCurrent(), 2);
    // Text 0 is the heading, so the name of achievement n is text n + 1.
    EXPECT_EQ(popup->GetNameTextId(), 3);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    EXPECT_EQ(popup->GetQueue(), (std::deque<int>{5, 9}));
    AchievementPopup::Release();
    EXPECT_EQ(AchievementPopup::GetInstance(), nullptr);
}

TEST_F(AchievementPopupTest, TwoUnlocksInOneFrameShowFiveSecondsEachWithTheirSoundOnce) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    EXPECT_EQ(popup->GetTimeLeftMs(), 0);
    // UnlockAchievement itself passes the achievement to the existing popup. The first finds it
    // idle and shows at once, and the second has to wait.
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
    // With the frame before, 49 frames of 100 ms have used 4900 of the 5000 ms, so the banner is
    // still up and not yet marked as shown. The next frame uses the last 100.
    kit.RunFrames(48, 100);
    EXPECT_EQ(popup->GetCurrent(), 3);
    EXPECT_EQ(profile().achievementShown[3], 0);
    kit.RunFrames(1, 100);
    EXPECT_EQ(profile().achievementShown[3], 1);
    EXPECT_EQ(popup->GetCurrent(), 7);
    // The next banner starts within the frame that ended the first, with its full time. Nothing is
    // taken off it until its own first update, which is also when its sound flag is set.
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    EXPECT_EQ(profile().achievementSound[7], 0) << "its sound comes with its first update";
    kit.RunFrames(1, 100);
    EXPECT_EQ(profile().achievementSound[7], 1);
    // One frame has already run for this banner, so 49 more make the 50 that fill its five
    // seconds.
    kit.RunFrames(49, 100);
    EXPECT_EQ(profile().achievementSound[7], 1);
    EXPECT_EQ(profile().achievementShown[7], 1);
    EXPECT_EQ(popup->GetTimeLeftMs(), 0);
    EXPECT_TRUE(popup->GetQueue().empty());
    game().SetPopupFlag(false);
    sound->ResumeOutput();
}

TEST_F(AchievementPopupTest, GameRunsThePopupOnlyWhileItsFlagIsSet) {
    // The sheet has to be on disk before the popup is created on the next line, or there would be
    // no frame paint to count.
    WriteMenuSheet();
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    LoadFont("menu_font_sm");
    popup->Enqueue(4);
    game().SetPopupFlag(false);
    kit.driver().clearCalls();
    // With the flag off the game neither updates nor draws the popup, so 100 ms go by without
    // shortening the banner. It cannot run out unseen.
    kit.RunFrames(2, 50);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    EXPECT_TRUE(FramePaints().empty());
    game().SetPopupFlag(true);
    kit.driver().clearCalls();
    kit.RunFrames(1, 50);
    EXPECT_EQ(popup->GetTimeLeftMs(), 4950);
    EXPECT_EQ(FramePaints().size(), 1u);
    game().SetPopupFlag(false);
}

TEST_F(AchievementPopupTest, SoundFlagAlreadySetShowsWithoutChangingIt) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    // A sound flag that is already set means the sound was played before. The banner still counts
    // down, 5000 - 10 = 4990, but starts no sound.
    profile().achievementSound[4] = 1;
    popup->Enqueue(4);
    popup->Update(10);
    EXPECT_EQ(popup->GetTimeLeftMs(), 4990);
    EXPECT_FALSE(game().GetSoundManager()->IsPlayingForSound(AchievementPopup::kSound));
    EXPECT_EQ(profile().achievementSound[4], 1);
    // Index 5 is also the text id of achievement 4's name, so this would catch a flag written
    // under the wrong one of the two numbers.
    EXPECT_EQ(profile().achievementSound[5], 0);
}

TEST_F(AchievementPopupTest, FrameLongerThanTheTimeLeftEndsTheBannerAndStartsTheNext) {
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    popup->Enqueue(1);
    popup->Enqueue(2);
    popup->Update(4000);
    EXPECT_EQ(popup->GetTimeLeftMs(), 1000);
    // Only 1000 ms were left, and the 500 ms beyond them are not charged to the next banner, which
    // starts at the full 5000.
    popup->Update(1500);
    EXPECT_EQ(profile().achievementShown[1], 1);
    EXPECT_EQ(popup->GetCurrent(), 2);
    EXPECT_EQ(popup->GetTimeLeftMs(), 5000);
    popup->Update(5000);
    EXPECT_EQ(popup->GetTimeLeftMs(), 0) << "exactly the time left ends it";
    // With nothing showing, the time left stays at 0 and does not go negative, so the next Enqueue
    // finds the popup idle.
    popup->Update(100000);
    EXPECT_EQ(popup->GetTimeLeftMs(), 0) << "idle";
    popup->Enqueue(6);
    EXPECT_EQ(popup->GetCurrent(), 6) << "idle and empty: shown at once";
}

TEST_F(AchievementPopupTest, RenderDrawsTheFrameHeadingAndNameWithTheOpacity) {
    WriteMenuSheet();
    Sprite* small = LoadFont("menu_font_sm");
    Sprite* medium = LoadFont("menu_font_medium");
    ASSERT_NE(small, nullptr);
    ASSERT_NE(medium, nullptr);
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    services::ClearLog();
    kit.driver().clearCalls();
    // Rendering without a banner is allowed and must neither log nor paint.
    popup->Render();
    EXPECT_TRUE(services::TakeLog().empty()) << "nothing shows";
    EXPECT_TRUE(FramePaints().empty()) << "nothing shows";
    popup->Enqueue(0);
    popup->Update(100);
    // Log and draw calls are cleared again, so that everything checked below comes from the single
    // Render that follows.
    services::ClearLog();
    kit.driver().clearCalls();
    popup->Render();
    const int width = kit.app().GetVirtualWidth();
    const int height = kit.app().GetVirtualHeight();
    const auto frames = FramePaints();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].Rect.UpperLeftCorner.X, width / 2 - 302);
    // The product is cut to a whole number only after the subtraction. For a height of 480 it is
    // 360 - 54 = 306, and for a width of 800 the left edge is 400 - 302 = 98.
    EXPECT_EQ(frames[0].Rect.UpperLeftCorner.Y, static_cast<int>(height * 0.75f - 54.0f));
    for (const zorvex::video::SColor& corner : frames[0].Colors) EXPECT_EQ(corner.getAlpha(), 100u);
    // The glyphs: the heading in its colour, then the name in white, both at the popup's opacity.
    const zorvex::video::SColor heading(100, 255, 220, 165), name(100, 255, 255, 255);
    std::vector<zorvex::video::SColor> glyphColours;
    for (const Driver::SCall& call : kit.driver().callsOf(Driver::ECall::Draw2DRectangle))
        if (call.Rect.getWidth() != kFrameWidth) glyphColours.push_back(call.Color);
    ASSERT_FALSE(glyphColours.empty());
    EXPECT_EQ(glyphColours.front(), heading);
    EXPECT_EQ(glyphColours.back(), name);
    // True only if no heading-coloured glyph comes after one of another colour. Together with the
    // first and last glyph checked above, this fixes the order of the two texts.
    EXPECT_TRUE(std::is_partitioned(glyphColours.begin(), glyphColours.end(),
                                    [&](zorvex::video::SColor c) { return c == heading; }));
    // The font reports full alpha although its glyphs were drawn at 100, so the popup's opacity
    // does not stay behind in the font's colour.
    EXPECT_EQ(small->GetColor(), zorvex::video::SColor(255, 255, 220, 165)) << "the heading is drawn with the small font";
    EXPECT_EQ(medium->GetColor().color, 0xFFFFFFFFu) << "the name is drawn with the medium font";
}

// Over the sample texts the popup's heading (text 0) and the name of every
// achievement it shows read as words, each name its own.
TEST_F(AchievementPopupTest, HeadingAndEveryNameReadAsWordsOfTheirOwn) {
    TextManager* texts = GetTextManager();
    ASSERT_NE(texts, nullptr);
    const char* heading = texts->GetString(0);
    EXPECT_TRUE(statestest::ReadsAsWords(heading)) << "the heading";
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    // Starting the set with the heading makes a name that merely repeats the heading fail as a
    // duplicate too.
    std::set<std::string> names = {heading ? heading : ""};
    for (int a = 0; a < PlayerProfile::kAchievements; ++a) {
        popup->Enqueue(a);
        ASSERT_EQ(popup->GetCurrent(), a);
        const char* name = texts->GetString(popup->GetNameTextId());
        EXPECT_TRUE(statestest::ReadsAsWords(name)) << "achievement " << a;
        EXPECT_TRUE(names.insert(name ? name : "").second) << "achievement " << a << " reads as another text: " << name;
        // Uses up the whole display time in one step. The popup has to be idle before the next
        // Enqueue, or that achievement would only be queued and the previous name read again.
        popup->Update(AchievementPopup::kShowMs);
        ASSERT_EQ(popup->GetTimeLeftMs(), 0) << "the banner ended";
    }
}

TEST_F(AchievementPopupTest, UnlockWithoutPopupQueuesNothing) {
    ASSERT_EQ(AchievementPopup::GetInstance(), nullptr);
    // Unlocking works without a popup. The achievement is recorded in the profile as unlocked and
    // not shown, and the scan at creation picks it up from there, so it is not lost.
    EXPECT_TRUE(profile().UnlockAchievement(11));
    AchievementPopup* popup = AchievementPopup::GetOrCreate();
    EXPECT_EQ(popup->GetCurrent(), 11) << "found unseen at creation";
    EXPECT_TRUE(popup->GetQueue().empty());
}

} // namespace
