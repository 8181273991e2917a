// The HUD text label: lines, display states and their animations.
#include <gtest/gtest.h>

#include <cmath>

#include "states/HudTextLabel.h"

namespace {

using zorvex::video::SColor;
// Steps a label through chosen amounts of time, with no font or running game, and reads back its
// state, alpha, scale and lines. Lines queue up and the last one is the one that counts down,
// while the display state runs its own animation and then settles into shown or hidden. The two
// meet when the last line runs out: a lone line sends the label into its fade-out, while with two
// the first is dropped.
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;
const std::uint32_t kRed = SColor(255, 255, 0, 0).color;

TEST(HudTextLabelTest, StartsShownWhiteUnscaledWithoutFontAndCentredAnchor) {
    HudTextLabel label;
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
    EXPECT_EQ(label.GetScale(), 1.0f);
    EXPECT_EQ(label.GetColour().color, kWhite);
    EXPECT_EQ(label.GetFont(), nullptr);
    EXPECT_TRUE(label.GetLines().empty());
    label.SetPosition({12, 34});
    EXPECT_EQ(label.GetPosition().X, 12);
    EXPECT_EQ(label.GetPosition().Y, 34);
}

TEST(HudTextLabelTest, SetTextAddsAWhiteHalfSecondLineOrReplacesOnlyTheFirst) {
    HudTextLabel label;
    label.SetText("GO");
    ASSERT_EQ(label.GetLines().size(), 1u);
    EXPECT_EQ(label.GetLines()[0].text, "GO");
    EXPECT_FLOAT_EQ(label.GetLines()[0].remaining, 0.5f);
    EXPECT_EQ(label.GetLines()[0].tag, 0);
    EXPECT_EQ(label.GetLines()[0].colour.color, kWhite);

    // Red is set before the second SetText, since a kept colour could not be told from the default
    // white otherwise.
    label.SetFirstLineColour(SColor(kRed));
    label.AddLine("LAP 2", 3.0f, 4, SColor(kRed));
    label.SetText("1st");
    ASSERT_EQ(label.GetLines().size(), 2u);
    EXPECT_EQ(label.GetLines()[0].text, "1st");
    EXPECT_FLOAT_EQ(label.GetLines()[0].remaining, 0.5f);
    EXPECT_EQ(label.GetLines()[0].colour.color, kRed) << "the colour stays";
    EXPECT_EQ(label.GetLines()[1].text, "LAP 2");
    EXPECT_FLOAT_EQ(label.GetLines()[1].remaining, 3.0f);
}

TEST(HudTextLabelTest, FadesInOverHalfASecondThenShows) {
    HudTextLabel label;
    label.SetText("GO");
    label.SetState(HudTextLabel::kFadingIn);
    label.Update(0.25f);
    EXPECT_EQ(label.GetColour().getAlpha(), 127u);
    EXPECT_EQ(label.GetState(), HudTextLabel::kFadingIn);
    // The two quarters add up to exactly 0.5, so reaching the end is enough to finish the fade.
    // The line's own half second ends in the same step, yet the label is shown and does not start
    // to fade out here.
    label.Update(0.25f);
    EXPECT_EQ(label.GetColour().getAlpha(), 255u);
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
}

TEST(HudTextLabelTest, FadesOutOverHalfASecondAndEndsHiddenWithAWhiteFirstLine) {
    HudTextLabel label;
    // Ten seconds keep the line from running out, so the fade-out comes from SetState alone.
    label.AddLine("WRONG WAY", 10.0f, 0, SColor(kRed));
    label.SetState(HudTextLabel::kFadingOut);
    label.Update(0.25f);
    EXPECT_EQ(label.GetColour().getAlpha(), 127u);
    EXPECT_EQ(label.GetLines()[0].colour.color, kRed);
    // The total of 0.55 overshoots the fade; alpha must stop at 0, and only now does the red line
    // turn white.
    label.Update(0.3f);
    EXPECT_EQ(label.GetColour().getAlpha(), 0u);
    EXPECT_EQ(label.GetState(), HudTextLabel::kHidden);
    EXPECT_EQ(label.GetLines()[0].colour.color, kWhite);
}

TEST(HudTextLabelTest, PopsToTwiceItsSizeAndBackOverThreeTenthsOfASecond) {
    HudTextLabel label;
    label.SetText("x2");
    label.SetState(HudTextLabel::kPopping);
    label.Update(0.075f);
    // The scale is 1 + sin(pi * t / 0.3): 0.075 is a quarter of the way and gives about 1.707,
    // 0.15 gives the peak of 2, and 0.3 is back at 1.
    EXPECT_NEAR(label.GetScale(), 1.0f + std::sin(3.14159265f * 0.25f), 1e-4f);
    label.Update(0.075f);
    EXPECT_NEAR(label.GetScale(), 2.0f, 1e-4f);
    EXPECT_EQ(label.GetState(), HudTextLabel::kPopping);
    label.Update(0.15f);
    EXPECT_NEAR(label.GetScale(), 1.0f, 1e-4f);
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
    // One more step in the shown state must give exactly 1, where the end of the pop is allowed a
    // rounding error.
    label.Update(0.01f);
    EXPECT_EQ(label.GetScale(), 1.0f);
}

TEST(HudTextLabelTest, ALoneLineRunningOutFadesTheLabelOut) {
    HudTextLabel label;
    label.SetText("GO");
    label.Update(0.4f);
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
    // The line had 0.1 left, so this step uses it up and starts the fade-out, which then takes its
    // own 0.5.
    label.Update(0.2f);
    EXPECT_EQ(label.GetState(), HudTextLabel::kFadingOut);
    label.Update(0.5f);
    EXPECT_EQ(label.GetState(), HudTextLabel::kHidden);
}

TEST(HudTextLabelTest, TwoLinesDropTheFirstWhenTheLastRunsOut) {
    HudTextLabel label;
    label.AddLine("first", 5.0f, 0, SColor(kWhite));
    label.AddLine("second", 1.0f, 4, SColor(kWhite));
    label.Update(0.6f);
    EXPECT_EQ(label.GetLines().size(), 2u);
    EXPECT_FLOAT_EQ(label.GetLines()[0].remaining, 5.0f) << "only the drawn line counts down";
    // The second line had 0.4 left and runs out here. The first is dropped although it still has 5
    // seconds, and the label is hidden at once, without a fade-out.
    label.Update(0.6f);
    ASSERT_EQ(label.GetLines().size(), 1u);
    EXPECT_EQ(label.GetLines()[0].text, "second");
    EXPECT_EQ(label.GetState(), HudTextLabel::kHidden) << "the remaining line has run out too";

    // Here the first line has the shorter time, but it is still the last line's 1.0 that decides.
    HudTextLabel longer;
    longer.AddLine("first", 0.2f, 0, SColor(kWhite));
    longer.AddLine("second", 1.0f, 0, SColor(kWhite));
    longer.Update(1.1f);
    ASSERT_EQ(longer.GetLines().size(), 1u);
    EXPECT_EQ(longer.GetLines()[0].text, "second");
}

TEST(HudTextLabelTest, HiddenLabelDropsQueuedLinesAndShowHideResetTheState) {
    HudTextLabel label;
    label.AddLine("a", 1.0f, 0, SColor(kRed));
    label.AddLine("b", 1.0f, 0, SColor(kWhite));
    label.Hide();
    EXPECT_EQ(label.GetLines()[0].colour.color, kWhite);
    // Hide whitens the first line at once but leaves both queued; it takes this update to drop
    // "a".
    label.Update(0.1f);
    ASSERT_EQ(label.GetLines().size(), 1u);
    EXPECT_EQ(label.GetLines()[0].text, "b");
    EXPECT_FLOAT_EQ(label.GetLines()[0].remaining, 1.0f) << "a hidden line does not count down";
    label.Show();
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
}

TEST(HudTextLabelTest, ShownLabelWithoutLinesStaysShown) {
    HudTextLabel label;
    // With no line to run out, nothing starts a fade-out however long the step.
    label.Update(2.0f);
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
    EXPECT_TRUE(label.GetLines().empty());
}

TEST(HudTextLabelTest, LabelNeverUpdatedKeepsItsAlpha) {
    HudTextLabel label;
    label.SetText("Tap to steer");
    label.Show();
    EXPECT_EQ(label.GetColour().getAlpha(), 255u);
    EXPECT_EQ(label.GetState(), HudTextLabel::kShown);
    EXPECT_FLOAT_EQ(label.GetLines()[0].remaining, 0.5f);
}

} // namespace
