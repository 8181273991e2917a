// The HUD text label's drawing with a sprite font of the running game.
#include <gtest/gtest.h>

#include "StatesTestSupport.h"
#include "states/HudTextLabel.h"

namespace {

using zorvex::video::SColor;
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
const std::uint32_t kRed = SColor(255, 255, 0, 0).color;

class HudTextLabelDrawTest : public statestest::StatesTest {};

TEST_F(HudTextLabelDrawTest, DrawsTheLastLineWithTheLabelsAlphaOnlyWithAFontAndWhileNotHidden) {
    HudTextLabel label;
    label.AddLine("first", 1.0f, 0, SColor(kWhite));
    label.AddLine("LAP 2/3", 1.0f, 4, SColor(kRed));
    label.SetPosition({480, 40});
    label.SetAlignment(18);
    services::ClearLog();
    label.Draw();
    EXPECT_TRUE(services::TakeLog().empty()) << "no font";

    Sprite* font = LoadFont("hud_font");
    ASSERT_NE(font, nullptr);
    label.SetFont("Sprites/hud_font.bsprite");
    ASSERT_EQ(label.GetFont(), font);
    label.SetState(HudTextLabel::kFadingIn);
    label.Update(0.25f);
    services::ClearLog();
    label.Draw();
    auto log = services::TakeLog();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0], "Font.Draw 'LAP 2/3' 480,40 flags=18 value=127 first=0 end=65536 colour=" +
                          std::to_string(kRed));
    EXPECT_EQ(label.GetFont()->GetColor().color, kWhite) << "the font's colour is put back";
    EXPECT_EQ(label.GetFont()->GetScaleX(), 1.0f);

    label.Hide();
    label.Draw();
    EXPECT_TRUE(services::TakeLog().empty()) << "hidden";
    label.SetFont("Sprites/no_such_font.bsprite");
    EXPECT_EQ(label.GetFont(), nullptr);
}

} // namespace
