// A chapter's story as a player opens it, on the OpenGL driver (offscreen
// Mesa) in the running game over the sample data, at 640 x 480 and 1280 x
// 1024: the title's click, the career page, the first chapter's storyboard
// page set up and opened as choosing the chapter in the career's list does
// (the menu state's own steps, taken here by hand). The frame the game
// draws while the second caption is fully shown is compared with the
// reference picture of that size in data/: the caption stands in one box,
// a panel with a border around the text.
//
// The reference pictures in data/ are redrawn only on purpose, after a
// change of the sample sheets or of the drawing: run this program with
// DRIVON_UPDATE_GL_REFERENCE=1, look at the new pictures, and commit them
// with the change.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "application/Game.h"
#include "menus/MenuContainer.h"
#include "menus/MenuManager.h"
#include "menus/MenuSprite.h"
#include "menus/MenuStoryboard.h"
#include "menuscreens/FrontEndMenuScreens.h"
#include "states/GameState.h"
#include "ScreensTestSupport.h"
#include "states/MenuMainLoadState.h"
#include "states/States.h"
#include "support/PictureCompare.h"
#include "support/game/GLGameFixture.h"
#include "zorvex/video/CImage.h"
#include "zorvex/video/IVideoDriver.h"

namespace {

template <int Width, int Height>
class ChapterStoryOnScreen : public gametest::GLGameTestOf<Width, Height> {
protected:
    using Base = gametest::GLGameTestOf<Width, Height>;
    using Base::kit;

    MenuManager* Menus() { return kit.game().GetMenuManager(); }
    FrontEndMenuScreens& Screens() { return *Menus()->GetScreenContainer(); }

    // Frames of 33 ms until the page is current and at rest in front.
    bool RunUntilPage(int id) {
        for (int i = 0; i < 90; ++i) {
            MenuManager* menus = Menus();
            if (menus && menus->GetCurrentPageId() == id && menus->GetCurrentPage()->IsAtFront() && !menus->IsBusy())
                return true;
            kit.RunFrames(1, 33);
        }
        return false;
    }
    // The caption fully shown (past its fade-in) and every other one gone.
    static bool OnlyCaptionShown(const MenuStoryboard& story, std::size_t caption) {
        const std::vector<MenuStoryboard::StoryBubble>& bubbles = story.GetBubbles();
        if (caption >= bubbles.size()) return false;
        for (std::size_t i = 0; i < bubbles.size(); ++i) {
            const MenuStoryboard::StoryBubble& bubble = bubbles[i];
            if (i == caption ? !(bubble.shown && bubble.fade >= 0.5f) : bubble.fade > 0.0f) return false;
        }
        return true;
    }

    void CheckSecondCaption(const std::string& picture) {
        const GS_MenuMain_Load* loader = screentest::RunToTheTitlesClick(kit);
        ASSERT_NE(loader, nullptr);
        ASSERT_TRUE(loader->m_bWaitingForTouch) << "the title waits for a click";
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, Width / 2, Height / 2);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, Width / 2, Height / 2);
        ASSERT_TRUE(RunUntilPage(5)) << Menus()->GetCurrentPageId();

        // The career page, then what choosing its first chapter does: the
        // chapter's story set up on page 8, its OK shown.
        Menus()->GotoScreen(6);
        ASSERT_TRUE(RunUntilPage(6)) << Menus()->GetCurrentPageId();
        Screens().SetupStoryboard(0);
        Menus()->GotoScreen(8);
        Screens().m_storyStart->SetEnabled(true);
        Screens().m_storyStart->SetVisible(true);
        ASSERT_TRUE(RunUntilPage(8)) << Menus()->GetCurrentPageId();
        const MenuStoryboard& story = *Screens().m_storyboard;
        ASSERT_EQ(story.GetStoryboardIndex(), 0) << "the first chapter's story";

        // The first caption, then the second alone; the frame drawn then.
        // (Frames of the longest step the game takes: fewer to draw.)
        bool shown = false;
        for (int i = 0; i < 100 && !(shown = OnlyCaptionShown(story, 0)); ++i) kit.RunFrames(1, 100);
        ASSERT_TRUE(shown) << "the first caption";
        shown = false;
        for (int i = 0; i < 200 && !(shown = OnlyCaptionShown(story, 1)); ++i) kit.RunFrames(1, 100);
        ASSERT_TRUE(shown) << "the second caption";
        boost::intrusive_ptr<zorvex::video::CImage> shot = GetVideoDriver()->createScreenShot();
        ASSERT_TRUE(shot);
        ASSERT_EQ(static_cast<int>(shot->getDimension().Width), Width);
        const std::vector<zorvex::u8> rgb = testsupport::PackRgbRows(shot->getData(), shot->getPitch(), Width, Height);
        EXPECT_TRUE(testsupport::MatchesReferencePicture(rgb.data(), Width, Height,
                                                         std::string(DRIVON_GL_TEST_DATA_DIR) + "/" + picture,
                                                         std::string(DRIVON_GL_TEST_OUTPUT_DIR) + "/" + picture));
    }
};

using ChapterStoryAt640 = ChapterStoryOnScreen<640, 480>;
using ChapterStoryAt1280x1024 = ChapterStoryOnScreen<1280, 1024>;

TEST_F(ChapterStoryAt640, TheSecondCaptionStandsInOneBox) { CheckSecondCaption("chapter_story_640x480.tga"); }

TEST_F(ChapterStoryAt1280x1024, TheSecondCaptionStandsInOneBox) { CheckSecondCaption("chapter_story_1280x1024.tga"); }

} // namespace
