// The loading screen on the running game over the sample data's splashes and
// animation: the splash chosen by language, mode and the shell's aspect class,
// and what one drawn frame paints.
#include <gtest/gtest.h>

#include "CRecordingVideoDriver.h"
#include "DisplayModes.h"
#include "Physics/Collisions/PhysDefines.h"
#include "application/Application.h"
#include "application/ShellCalls.h"
#include "support/game/GameTestKit.h"
#include "ui/LoadingScreen.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/TextManager.h"

using testsupport::CRecordingVideoDriver;

namespace {

// The game on a screen of the given size, the shell's aspect class in force.
template <int Width, int Height>
class LoadingScreenFixture : public gametest::GameKitTest {
protected:
    // The template arguments give the size, so the aliases below fix three shapes: 1024 x 768 is
    // 4:3, 1920 x 1080 is 16:9 and 960 x 640 is 3:2.
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.width = Width;
        options.height = Height;
        return options;
    }
    void SetUp() override {
        gametest::GameKitTest::SetUp();
        shell::Hooks hooks;
        hooks.getScreenAspectClass = &desktop::GetScreenAspectClass;
        shell::SetHooks(hooks);
    }
    // The loading screen, the physics hook and the shell hooks are reached through globals and
    // static calls, so they would outlast the fixture. They are reset before the base tears the
    // game down.
    void TearDown() override {
        LoadingScreen::Stop();
        LoadingScreen::Unload();
        GetPhysHooks().drawLoadingScreen = nullptr;
        shell::SetHooks({});
        gametest::GameKitTest::TearDown();
    }
    SpriteManager& sprites() { return *kit.game().GetSpriteManager(); }
    // The splash that Init chose for a language and mode; it is loaded.
    std::string SplashFor(int language, int mode) {
        // The language has to be set before Init, which picks the splash from it. The name is
        // copied into a string so that it can still be looked up after Unload, when the sprite
        // must be gone.
        GetTextManager()->SetLanguage(language);
        LoadingScreen::Init(mode);
        const std::string name = LoadingScreen::GetSplashName();
        EXPECT_NE(sprites().FindSprite(name.c_str()), nullptr) << name;
        LoadingScreen::Unload();
        EXPECT_EQ(sprites().FindSprite(name.c_str()), nullptr) << name;
        return name;
    }
};

using LoadingScreen43Test = LoadingScreenFixture<1024, 768>;
using LoadingScreenWideTest = LoadingScreenFixture<1920, 1080>;
using LoadingScreenDrawTest = LoadingScreenFixture<960, 640>;

} // namespace

TEST_F(LoadingScreen43Test, SplashByLanguageAndMode) {
    EXPECT_EQ(SplashFor(2, 0), "Sprites/splash_fr43.bsprite");
    EXPECT_EQ(SplashFor(6, 0), "Sprites/splash_international43.bsprite");
    EXPECT_EQ(SplashFor(9, 0), "Sprites/splash_kr43.bsprite");
    // Language 2 again, but mode 1 takes the plain splash instead of the French one.
    EXPECT_EQ(SplashFor(2, 1), "Sprites/splash43.bsprite");
}

TEST_F(LoadingScreenWideTest, SplashByLanguageAndModeCoversTheScreen) {
    EXPECT_EQ(SplashFor(2, 0), "Sprites/splash_fr.bsprite");
    EXPECT_EQ(SplashFor(8, 0), "Sprites/splash_international.bsprite");
    EXPECT_EQ(SplashFor(7, 0), "Sprites/splash_br.bsprite");
    EXPECT_EQ(SplashFor(5, 1), "Sprites/splash.bsprite");

    GetTextManager()->SetLanguage(1);
    LoadingScreen::Init(0);
    LoadingScreen::Start();
    // Clearing after Init and Start leaves only what the one Draw records. Its second argument is
    // false, so the splash is the only rectangle, without the animation.
    kit.driver().clearCalls();
    LoadingScreen::Draw(0, false);
    const auto rectangles = kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw2DRectangle);
    ASSERT_EQ(rectangles.size(), 1u);
    EXPECT_EQ(rectangles[0].Rect, zorvex::core::rect<int>(0, 0, 1920, 1080));
}

TEST_F(LoadingScreenDrawTest, AnimationAdvancesOneFramePerDraw) {
    LoadingScreen::Init(0);
    LoadingScreen::Draw(0, true);
    EXPECT_EQ(LoadingScreen::GetFrameCounter(), 0) << "nothing before Start";
    LoadingScreen::Start();
    // The first argument differs from the recorded draw's, yet the counter rises by one per call.
    // Nine draws take it from 0 to 9, and 9 modulo 8 gives frame 1 for the tenth.
    for (int i = 0; i < 9; ++i) LoadingScreen::Draw(7, true);
    kit.driver().clearCalls();
    LoadingScreen::Draw(0, true);
    using ECall = CRecordingVideoDriver::ECall;
    std::vector<ECall> kinds;
    // State, commit and flush calls are left out, so the comparison holds the scene's order alone:
    // the animation is painted after the splash and so lies over it.
    for (const auto& call : kit.driver().calls())
        if (call.Kind != ECall::State && call.Kind != ECall::CommitMaterial &&
            call.Kind != ECall::CommitMaterialRenderer && call.Kind != ECall::FlushPendingBatch)
            kinds.push_back(call.Kind);
    EXPECT_EQ(kinds, (std::vector<ECall>{ECall::BeginScene2D, ECall::Clear, ECall::Draw2DRectangle,
                                         ECall::Draw2DRectangle, ECall::EndScene2D}));
    const auto rectangles = kit.driver().callsOf(ECall::Draw2DRectangle);
    ASSERT_EQ(rectangles.size(), 2u);
    EXPECT_EQ(rectangles[1].Values[0], 16u) << "the 10th draw paints frame 1 of 8";
    // Without this check a null texture beside a real one would pass as two different textures.
    ASSERT_TRUE(rectangles[0].Texture && rectangles[1].Texture);
    EXPECT_NE(rectangles[0].Texture, rectangles[1].Texture) << "the splash, then the animation's sheet";
    EXPECT_EQ(rectangles[1].Rect.UpperLeftCorner, zorvex::core::position2d<int>(0, 623));
    EXPECT_EQ(LoadingScreen::GetFrameCounter(), 10);

    // The physics' long builds redraw through their hook.
    kit.driver().clearCalls();
    ASSERT_NE(GetPhysHooks().drawLoadingScreen, nullptr);
    // A draw without the animation still counts: this call takes the counter from 10 to 11, the
    // value expected at the end.
    GetPhysHooks().drawLoadingScreen(false);
    EXPECT_EQ(kit.driver().countOf(ECall::Draw2DRectangle), 1u) << "the splash alone";

    // Nothing while paused or after Stop; the counter stays.
    Application::GetInstance()->Pause();
    kit.driver().clearCalls();
    LoadingScreen::Draw(0, true);
    EXPECT_EQ(kit.driver().countOf(ECall::Draw2DRectangle), 0u);
    // Resume comes before Stop so that the next Draw is held back by Stop and not by the pause.
    // The log isn't cleared in between, so the second zero covers both refused draws.
    Application::GetInstance()->Resume();
    LoadingScreen::Stop();
    LoadingScreen::Draw(0, true);
    EXPECT_EQ(kit.driver().countOf(ECall::Draw2DRectangle), 0u);
    EXPECT_EQ(LoadingScreen::GetFrameCounter(), 11);
}
