// The main-menu loading state on the real game over the sample data: the
// step-wise garage load behind the splash, the menu sounds and music, the
// title screen of the run's first visit and the ways past it.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "application/ScreenIds.h"
#include "ui/TextManager.h"
#include "profile/Settings.h"
#include "sound/SoundManager.h"
#include "states/MenuMainLoadState.h"
#include "states/RaceStates.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/LoadingScreen.h"
#include "world/MenuGarageScene.h"
#include "support/video/CRecordingVideoDriver.h"

using namespace statestest;

namespace {

class MenuMainLoadTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        // The state objects outlive every game: each case starts from a
        // freshly made one.
        GS_MenuMain_Load& load = Loader();
        load.m_bLoading = false;
        load.m_bWaitingForTouch = false;
        load.m_nElapsed = 0;
    }
    void TearDown() override {
        g_invitation.state = 0;
        game().SetRaceType(0);
        StatesTest::TearDown();
    }
    GS_MenuMain_Load& Loader() { return *GetMenuLoadState(); }
    // Runs frames until the scene is loaded; false when it never is.
    bool RunUntilLoaded() {
        for (int i = 0; i < 400; ++i) {
            if (!Loader().m_bLoading) return true;
            kit.RunFrames(1, 33);
        }
        return false;
    }
    void Release() {
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 480, 320);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 480, 320);
    }
    SoundManager& sound() { return *game().GetSoundManager(); }
};

TEST_F(MenuMainLoadTest, FirstVisitLoadsBehindTheSplashThenWaitsOnTheTitleForARelease) {
    GoTo(4, true);
    ASSERT_TRUE(Top()->IsNamed("GS_MenuMain_Load"));
    ASSERT_TRUE(Loader().m_bLoading);
    EXPECT_EQ(Loader().m_pScene, game().GetScene());
    EXPECT_EQ(sound().GetGroupGain(3), 0.0f) << "the buses are silent while loading";
    // A release while loading is lost.
    Release();
    const int drawn = LoadingScreen::GetFrameCounter();
    kit.RunFrames(1, 33);
    EXPECT_GT(LoadingScreen::GetFrameCounter(), drawn) << "the splash is drawn while loading";
    ASSERT_TRUE(RunUntilLoaded());
    auto* garage = dynamic_cast<MenuGarageScene*>(game().GetScene());
    ASSERT_NE(garage, nullptr);
    EXPECT_NE(garage->GetCurrentCar(), nullptr) << "the whole scene loaded";
    EXPECT_FALSE(Loader().m_bWaitingForTouch) << "the frame that finishes does nothing more";
    EXPECT_FALSE(game().IsTitlePassed());

    kit.RunFrames(1, 33);
    EXPECT_TRUE(Loader().m_bWaitingForTouch);
    EXPECT_EQ(sound().GetMusicId(), GS_MenuMain_Load::kMenuMusic);
    EXPECT_EQ(states().GetPendingScreenId(), 0);
    EXPECT_EQ(Screen(), 4);
    // The title waits: more frames change nothing, and the elapsed time runs.
    kit.RunFrames(3, 33);
    EXPECT_EQ(Screen(), 4);
    EXPECT_EQ(Loader().GetElapsed(), 4u * 33u);

    Release();
    kit.RunFrames(1, 33);
    EXPECT_TRUE(game().IsTitlePassed());
    EXPECT_FALSE(Loader().m_bWaitingForTouch);
    EXPECT_EQ(states().GetPendingScreenId(), 5);
    kit.RunFrames(1, 33);
    EXPECT_TRUE(Top()->IsNamed("GS_MenuMain"));
    EXPECT_NE(sound().GetGroupGain(3), 0.0f) << "leaving gives the buses back";
}

TEST_F(MenuMainLoadTest, ALaterVisitOrAPendingInvitationSkipsTheTitle) {
    struct Case {
        bool titlePassed;
        int invitation;
    };
    for (const Case c : {Case{true, 0}, Case{false, 1}, Case{false, 2}}) {
        SCOPED_TRACE(testing::Message() << c.titlePassed << " " << c.invitation);
        game().SetTitlePassed(c.titlePassed);
        g_invitation.state = c.invitation;
        GoTo(4, true);
        ASSERT_TRUE(RunUntilLoaded());
        kit.RunFrames(1, 33);
        EXPECT_FALSE(Loader().m_bWaitingForTouch);
        // Screen 5 is asked for (an invitation the game took up meanwhile
        // may already have led on through the main menu).
        EXPECT_TRUE(states().GetPendingScreenId() == 5 || Top()->IsNamed("GS_MenuMain"));
        g_invitation.state = 0;
    }
}

TEST_F(MenuMainLoadTest, TheTitleTextBlinksOnceASecond) {
    struct Case {
        std::uint32_t elapsed;
        int opacity;
    };
    for (const Case c : {Case{0, 255}, Case{500, 255}, Case{501, 0}, Case{999, 0}, Case{1500, 255}, Case{1501, 0}})
        EXPECT_EQ(GS_MenuMain_Load::TitleOpacity(c.elapsed), c.opacity) << c.elapsed;
}

TEST_F(MenuMainLoadTest, TheTitleLineIsDrawnOnlyWhileWaiting) {
    LoadFont("menu_font_medium");
    GoTo(4, true);
    // The strongest glyph of a frame (the rectangles smaller than the
    // splash); -1 when nothing but the splash was drawn.
    const auto glyphAlpha = [&] {
        kit.driver().clearCalls();
        kit.RunFrames(1, 33);
        int alpha = -1;
        for (const auto& call : kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw2DRectangle))
            if (call.Rect.getWidth() < 400) alpha = std::max(alpha, static_cast<int>(call.Colors[0].getAlpha()));
        return alpha;
    };
    ASSERT_TRUE(RunUntilLoaded());
    kit.RunFrames(1, 33);
    ASSERT_TRUE(Loader().m_bWaitingForTouch);
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(GS_MenuMain_Load::kTitleTextId) : nullptr;
    // Opaque in the first half of a second, invisible in the second.
    Loader().m_nElapsed = 967;
    const int shown = glyphAlpha();
    Loader().m_nElapsed = 567;
    const int hidden = glyphAlpha();
    if (text && *text) {
        EXPECT_EQ(shown, 255);
        EXPECT_LE(hidden, 0);
    } else {
        EXPECT_EQ(shown, -1);
    }
}

TEST_F(MenuMainLoadTest, AfterADragRaceEveryVisitGivesBackTheSavedControlSettings) {
    GS_Race_Load* raceLoad = GetRaceLoadState();
    Settings* settings = game().GetSettings();
    ASSERT_NE(settings, nullptr);
    game().SetRaceType(5);
    settings->SetInt(0, 2);
    settings->SetInt(1, 2);
    raceLoad->m_nSavedControlSetting0 = 1;
    raceLoad->m_nSavedControlSetting1 = 0;
    GoTo(4, true);
    EXPECT_EQ(settings->GetInt(0), 1);
    EXPECT_EQ(settings->GetInt(1), 0);
    // While the race type is still the drag race's, each visit puts the
    // pair back again.
    settings->SetInt(0, 2);
    GoTo(1, true);
    GoTo(4, true);
    EXPECT_EQ(settings->GetInt(0), 1);
    // Another race type never touches them.
    settings->SetInt(0, 2);
    game().SetRaceType(0);
    GoTo(1, true);
    GoTo(4, true);
    EXPECT_EQ(settings->GetInt(0), 2);
    raceLoad->m_nSavedControlSetting0 = raceLoad->m_nSavedControlSetting1 = 0;
}

// A race asked for while the garage scene is still loading: the sections
// built so far go with the scene, whether or not the load had hung them in
// the scene graph yet (LeakSanitizer reports them at the end of the run
// when they stay behind).
TEST_F(MenuMainLoadTest, ARaceAskedForDuringTheLoadTakesTheBuiltSectionsAway) {
    // Steps 2 to 4: the static section, then the loop sections built and not
    // yet attached; step 5: all three attached.
    for (int stop : {2, 3, 4, 5}) {
        SCOPED_TRACE(testing::Message() << "left before step " << stop);
        GoTo(screenid::kMenuMainLoad, true);
        for (int i = 0; i < 400 && Loader().m_bLoading && Loader().m_nLoadStep < stop; ++i) kit.RunFrames(1, 33);
        ASSERT_EQ(Loader().m_nLoadStep, stop);
        ASSERT_NE(dynamic_cast<MenuGarageScene*>(game().GetScene()), nullptr);
        game().SetSelectedTrack(0);
        GoTo(screenid::kRaceLoad);
        ASSERT_TRUE(Top()->IsNamed("GS_Race_Load")) << Top()->GetName();
        EXPECT_EQ(dynamic_cast<MenuGarageScene*>(game().GetScene()), nullptr);
        kit.RunFrames(2, 33);
    }
}

} // namespace
