// The start-up states on the real game: the blank pause that loads the fonts,
// the one-frame video stand-in and the four-second logo that nothing skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "StatesTestSupport.h"
#include "application/Application.h"
#include "states/StartupStates.h"
#include "CRecordingVideoDriver.h"
#include "ui/TextManager.h"
#include "ui/Sprite.h"

using namespace statestest;

namespace {

class StartupStateTest : public StatesTest {
protected:
    gametest::KitOptions Options() const override {
        gametest::KitOptions options;
        options.width = 1280;
        options.height = 800;
        return options;
    }
    // Leaves the start-up chain, then enters `screen` afresh (the frame that
    // applies the change runs the state's first update).
    void Restart(int screen) {
        game().ChangeScreen(40, true);
        kit.RunFrames(1, 1);
        game().ChangeScreen(screen, true);
        services::ClearLog();
    }
    // Enters the top state afresh and updates it directly with dt each until
    // it asks for another screen; 0 when it never does within `limit` updates.
    int UpdatesUntilRequest(const std::vector<int>& dts, int limit) {
        GameState* state = Top();
        state->Enter();
        for (int i = 0; i < limit; ++i) {
            state->Update(dts[static_cast<std::size_t>(i) < dts.size() ? i : dts.size() - 1]);
            if (states().GetPendingScreenId() != 0) return i + 1;
        }
        return 0;
    }
};

TEST_F(StartupStateTest, InitAsksForTheVideoOnceMoreThanATenthOfASecondHasPassed) {
    struct Case {
        std::vector<int> dts;
        int expected;
    };
    const Case cases[] = {{{16}, 8}, {{150, 16}, 2}, {{100, 1}, 3}, {{101, 1}, 2}};
    for (const Case& c : cases) {
        Restart(1);
        kit.RunFrames(1, 1);
        ASSERT_TRUE(Top()->IsNamed("GS_Init"));
        EXPECT_EQ(UpdatesUntilRequest(c.dts, 20), c.expected) << c.dts[0];
        EXPECT_EQ(states().GetPendingScreenId(), 2);
    }
}

TEST_F(StartupStateTest, VideoLastsOneUpdateAndHoldsTheVideoFlagMeanwhile) {
    Restart(2);
    kit.RunFrames(1, 16);
    EXPECT_TRUE(Top()->IsNamed("GS_Video"));
    EXPECT_TRUE(game().IsVideoFlagSet());
    EXPECT_EQ(states().GetPendingScreenId(), 3);
    kit.RunFrames(1, 16);
    EXPECT_TRUE(Top()->IsNamed("GS_SolvaneLogo"));
    EXPECT_FALSE(game().IsVideoFlagSet());
}

TEST_F(StartupStateTest, LogoCoversTheWindowAndIgnoresInputForFourSeconds) {
    Restart(3);
    kit.RunFrames(1, 1);
    auto* logo = static_cast<GS_SolvaneLogo*>(Top());
    ASSERT_TRUE(logo->IsNamed("GS_SolvaneLogo"));
    Sprite* sprite = logo->GetLogo();
    ASSERT_NE(sprite, nullptr);
    const float width = static_cast<float>(sprite->GetFrameWidth(0));
    const float height = static_cast<float>(sprite->GetFrameHeight(0));
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 1280.0f / width);
    EXPECT_FLOAT_EQ(sprite->GetScaleY(), 800.0f / height);

    // Touches and keys all along: neither skips the logo.
    for (int i = 0; i < 10; ++i) {
        kit.Touch(zorvex::EMIE_LMOUSE_PRESSED_DOWN, 100, 100);
        kit.Touch(zorvex::EMIE_LMOUSE_LEFT_UP, 100, 100);
        kit.PressKey(27);
        kit.RunFrames(1, 100);
        EXPECT_TRUE(Top()->IsNamed("GS_SolvaneLogo"));
        EXPECT_EQ(states().GetPendingScreenId(), 0);
    }
    // More than 4,000 ms of frame time must have passed before the request.
    EXPECT_EQ(UpdatesUntilRequest({1000}, 10), 6);
    EXPECT_EQ(states().GetPendingScreenId(), 4);
    Restart(3);
    kit.RunFrames(1, 1);
    EXPECT_EQ(UpdatesUntilRequest({4000, 1, 1}, 10), 3);
    EXPECT_TRUE(Starting(Take(), "Menu.OnTouch").empty());
}

TEST_F(StartupStateTest, LogoDrawsItsPictureAndTheCentredTextLine) {
    Restart(3);
    kit.RunFrames(1, 1);
    SpriteManager* sprites = game().GetSpriteManager();
    ASSERT_NE(sprites, nullptr);
    kit.driver().clearCalls();
    kit.RunFrames(1, 16);
    // The glyphs: every rectangle but the full-screen logo.
    std::vector<zorvex::core::rect<int>> glyphs;
    for (const auto& call : kit.driver().callsOf(testsupport::CRecordingVideoDriver::ECall::Draw2DRectangle))
        if (call.Rect.getWidth() < 400) glyphs.push_back(call.Rect);
    TextManager* texts = GetTextManager();
    const char* text = texts ? texts->GetString(GS_SolvaneLogo::kTextId) : nullptr;
    if (sprites->GetSprite("Sprites/menu_font_sm.bsprite") && text && *text) {
        ASSERT_FALSE(glyphs.empty());
        // Centred on the point (half the width, 85 % of the height) both ways.
        const Application& app = *Application::GetInstance();
        int left = glyphs[0].UpperLeftCorner.X, right = glyphs[0].LowerRightCorner.X;
        int top = glyphs[0].UpperLeftCorner.Y, bottom = glyphs[0].LowerRightCorner.Y;
        for (const auto& r : glyphs) {
            left = std::min(left, r.UpperLeftCorner.X);
            right = std::max(right, r.LowerRightCorner.X);
            top = std::min(top, r.UpperLeftCorner.Y);
            bottom = std::max(bottom, r.LowerRightCorner.Y);
        }
        // The virtual screen is drawn scaled to the 1280 x 800 window.
        const float sx = 1280.0f / static_cast<float>(app.GetVirtualWidth());
        const float sy = 800.0f / static_cast<float>(app.GetVirtualHeight());
        const int y = static_cast<int>(sy * static_cast<float>(static_cast<int>(0.85f * app.GetVirtualHeight())));
        EXPECT_NEAR((left + right) / 2, static_cast<int>(sx * static_cast<float>(app.GetVirtualWidth() / 2)), 4);
        EXPECT_LT(top, y);
        EXPECT_GT(bottom, y);
        EXPECT_LE(right - left, static_cast<int>(sx * 0.8f * static_cast<float>(app.GetVirtualWidth())) + 2)
            << "the line is wrapped to 80 % of the width";
    } else {
        EXPECT_TRUE(glyphs.empty());
    }
}

} // namespace

namespace {

TEST_F(StartupStateTest, TheGameKeepsTheFrontEndFlagsAndTheCareerSlot) {
    EXPECT_EQ(game().GetCareerEventIndex(), -1);
    game().SetCareerSlot(7);
    EXPECT_EQ(game().GetCareerEventIndex(), 7);
    EXPECT_EQ(game().GetRaceSetupValue(Game::kCareerSlot), 7);
    for (auto [set, get] : {std::pair{&Game::SetTutorialActive, &Game::IsTutorialActive},
                            std::pair{&Game::SetTitlePassed, &Game::IsTitlePassed},
                            std::pair{&Game::SetStatusLight, &Game::IsStatusLightOn}}) {
        EXPECT_FALSE((game().*get)());
        (game().*set)(true);
        EXPECT_TRUE((game().*get)());
        (game().*set)(false);
    }
}

} // namespace
