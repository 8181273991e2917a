// The HUD text label on the running game: its drawing with a sprite font and
// its animation step in a multiplayer game.
#include <gtest/gtest.h>

#include "Network/MpManager.h"
#include "StatesTestSupport.h"
#include "states/HudTextLabel.h"
#include "support/network/NetworkTestSupport.h"
#include "support/video/CRecordingVideoDriver.h"

namespace {

using zorvex::video::SColor;
using Driver = testsupport::CRecordingVideoDriver;
// Checks what the label sends to a recording video driver when it draws with a sprite font, and
// how far one long update moves its fade inside and outside a multiplayer game. The first test
// clears the driver's call list before each Draw, so the counts belong to that call alone. The
// second turns multiplayer on by giving the manager a comms object.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
const std::uint32_t kRed = SColor(255, 255, 0, 0).color;

class HudTextLabelDrawTest : public statestest::StatesTest {};

TEST_F(HudTextLabelDrawTest, DrawsTheLastLineWithTheLabelsAlphaOnlyWithAFontAndWhileNotHidden) {
    HudTextLabel label;
    label.AddLine("first", 1.0f, 0, SColor(kWhite));
    label.AddLine("LAP 2/3", 1.0f, 4, SColor(kRed));
    label.SetPosition({480, 40});
    label.SetAlignment(18);
    kit.driver().clearCalls();
    label.Draw();
    EXPECT_EQ(kit.driver().countOf(Driver::ECall::Draw2DRectangle), 0u) << "no font";

    Sprite* font = LoadFont("hud_font");
    ASSERT_NE(font, nullptr);
    label.SetFont("Sprites/hud_font.bsprite");
    ASSERT_EQ(label.GetFont(), font);
    label.SetState(HudTextLabel::kFadingIn);
    // Half of the half-second fade: 255 * 0.25 / 0.5 = 127.5, cut to the 127 expected below.
    label.Update(0.25f);
    kit.driver().clearCalls();
    label.Draw();
    const auto glyphs = kit.driver().callsOf(Driver::ECall::Draw2DRectangle);
    // The space counts as a glyph too, which makes seven.
    ASSERT_EQ(glyphs.size(), 7u) << "one rectangle per glyph of the last line, 'LAP 2/3'";
    for (const auto& glyph : glyphs) EXPECT_EQ(glyph.Color, SColor(127, 255, 0, 0)) << "red at the label's alpha";
    EXPECT_LE(glyphs.back().Rect.LowerRightCorner.X, 480) << "right-aligned on x";
    // The label draws with the same sprite object that was loaded above, so a tint left on it
    // would reach its other users.
    EXPECT_EQ(label.GetFont()->GetColor().color, kWhite) << "the font's colour is put back";
    EXPECT_EQ(label.GetFont()->GetScaleX(), 1.0f);

    label.Hide();
    kit.driver().clearCalls();
    label.Draw();
    EXPECT_EQ(kit.driver().countOf(Driver::ECall::Draw2DRectangle), 0u) << "hidden";
    label.SetFont("Sprites/no_such_font.bsprite");
    EXPECT_EQ(label.GetFont(), nullptr);
}

// In a multiplayer game one update animates at most a tenth of a second.
TEST_F(HudTextLabelDrawTest, AMultiplayerGamesLongStepFadesOnlyATenthOfASecond) {
    struct Case {
        bool multiplayer;
        unsigned alpha;
        int state;
    };
    MpManager* mp = MpManager::GetInstance();
    ASSERT_NE(mp, nullptr);
    testsupport::RecordingComms comms(mp);
    // Alone, the 0.5 step completes the fade; in multiplayer 0.1 of it counts, so alpha is 255 *
    // 0.1 / 0.5 = 51.
    for (const Case& c : {Case{false, 255u, HudTextLabel::kShown}, Case{true, 51u, HudTextLabel::kFadingIn}}) {
        mp->m_pComms = c.multiplayer ? &comms : nullptr;
        HudTextLabel label;
        label.SetText("GO");
        label.SetState(HudTextLabel::kFadingIn);
        label.Update(0.5f);
        // comms is local to this test, so the manager must not keep its address.
        mp->m_pComms = nullptr;
        EXPECT_EQ(label.GetColour().getAlpha(), c.alpha) << c.multiplayer;
        EXPECT_EQ(label.GetState(), c.state) << c.multiplayer;
        EXPECT_FLOAT_EQ(label.GetLines()[0].remaining, c.multiplayer ? 0.4f : 0.0f) << c.multiplayer;
    }
}

} // namespace
