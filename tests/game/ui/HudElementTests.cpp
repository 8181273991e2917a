// The HUD's building blocks over the running game and the sample interface
// sheet: touch tracking of HudElement, the fades and blinks of HudSprite,
// the message stack of HudText, and the wheel, rev meter and tick strip
// geometry.
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>
#include <vector>

#include "support/game/GameTestKit.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/Sprite.h"
#include "ui/SpriteManager.h"
#include "ui/hud/HudElements.h"
#include "ui/hud/HudWheel.h"

using testsupport::CRecordingVideoDriver;
using zorvex::core::rect;

namespace {

class HudElementTest : public gametest::GameKitTest {};

// One OnTouchTap call and the result it must give. The type is 0 for a finger going down, 1 for a
// move and 2 for a lift; id tells one finger from another.
struct TouchStep {
    int type, x, y, id;
    bool expected;
};

// Touch zone (10, 10)-(50, 50).
HudElement& Zone(HudElement& element) {
    // Both calls are needed before an element takes touches: with the rectangle alone, as in the
    // disabled element further down, taps are refused.
    element.SetRect(rect<std::int32_t>(10, 10, 50, 50));
    element.SetTouchEnabled(true);
    return element;
}

} // namespace

TEST_F(HudElementTest, TapFiresOnceOnReleaseInsideAndMovingOutReleases) {
    const std::vector<std::vector<TouchStep>> sequences = {
        // down, up inside: true once
        {{0, 20, 20, 1, false}, {2, 20, 20, 1, true}, {2, 20, 20, 1, false}},
        // down inside, moved out: released; the later up is nothing
        {{0, 20, 20, 1, false}, {1, 80, 20, 1, false}, {2, 20, 20, 1, false}},
        // another finger's up while owned does not fire
        {{0, 20, 20, 1, false}, {2, 20, 20, 2, false}, {2, 20, 20, 1, true}},
    };
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        // Each sequence gets a new element, so a finger still owning the last one cannot affect
        // the next.
        HudElement element;
        Zone(element);
        // Steps share the element's state, so their order matters. In the third sequence finger
        // 2's lift returns false and leaves finger 1 the owner, which is why finger 1's own lift
        // still returns true.
        for (const TouchStep& step : sequences[s])
            EXPECT_EQ(element.OnTouchTap(step.type, step.x, step.y, step.id), step.expected) << "sequence " << s;
    }
    HudElement disabled;
    disabled.SetRect(rect<std::int32_t>(10, 10, 50, 50));
    EXPECT_FALSE(disabled.OnTouchTap(0, 20, 20, 1));
    EXPECT_FALSE(disabled.OnTouchTap(2, 20, 20, 1));
}

TEST_F(HudElementTest, HoldIsPressedWhileTheOwningTouchStaysInside) {
    HudElement element;
    Zone(element);
    EXPECT_TRUE(element.OnTouchHold(0, 20, 20, 7));
    EXPECT_EQ(element.GetTouchId(), 7);
    // The result tells whether the element is held, not whether this finger holds it: finger 8's
    // move gives true because finger 7 is still down. The stored position stays at finger 7's x of
    // 20, not 30.
    EXPECT_TRUE(element.OnTouchHold(1, 30, 30, 8)) << "another id is ignored while owned";
    EXPECT_EQ(element.GetTouchId(), 7);
    EXPECT_EQ(element.GetTouchPosition().X, 20);
    EXPECT_TRUE(element.OnTouchHold(2, 30, 30, 8));
    EXPECT_FALSE(element.OnTouchHold(1, 70, 30, 7)) << "moving out releases at once";
    EXPECT_EQ(element.GetTouchId(), -1);
    // Ownership can begin with a move as well as a down, so a finger sliding in from outside
    // presses the element.
    EXPECT_TRUE(element.OnTouchHold(1, 30, 30, 8)) << "free again: a move inside takes it";
    EXPECT_FALSE(element.OnTouchHold(2, 30, 30, 8));
}

TEST_F(HudElementTest, DragReportsTheOwningTouchsMovement) {
    HudElement element;
    Zone(element);
    EXPECT_EQ(element.OnTouchDrag(0, 20, 20, 1), 0);
    // The result is the horizontal step since the owner's previous event, not since the down: 26 -
    // 20 = 6, then 21 - 26 = -5. The vertical move from 20 to 40 adds nothing.
    EXPECT_EQ(element.OnTouchDrag(1, 26, 20, 1), 6);
    EXPECT_EQ(element.OnTouchDrag(1, 21, 40, 1), -5);
    EXPECT_EQ(element.OnTouchDrag(1, 90, 40, 1), 0) << "outside: released";
    EXPECT_FALSE(element.IsPressed());
    EXPECT_EQ(element.OnTouchDrag(1, 30, 30, 2), 0) << "a new owner starts at 0";
    EXPECT_EQ(element.OnTouchDrag(1, 33, 30, 2), 3);
}

TEST_F(HudElementTest, ARectangleTurnedOverContainsNothing) {
    HudElement element;
    // The top, 270, is greater than the bottom, 220, and the corners are not put in order, so no y
    // can satisfy both limits. Both edges and the middle are tried.
    element.SetRect(rect<std::int32_t>(100, 270, 150, 220));
    element.SetTouchEnabled(true);
    for (int y : {220, 245, 270}) EXPECT_FALSE(element.Contains(120, y));
    EXPECT_FALSE(element.OnTouchHold(0, 120, 245, 1));
    element.SetRect(rect<std::int32_t>(0, 0, 10, 10));
    EXPECT_TRUE(element.Contains(0, 0));
    EXPECT_TRUE(element.Contains(10, 10)) << "edges included";
}

TEST_F(HudElementTest, BlinkPeriodsAndFadingTowardsTheTarget) {
    HudSprite sprite;
    // A period of 0 gives no usable rate, so a fixed rate of 6 stands in for it.
    sprite.Blink(0);
    EXPECT_FLOAT_EQ(sprite.GetFadeRate(), 6.0f);
    EXPECT_FLOAT_EQ(sprite.GetAlpha(), 0.0f);

    // The period is the time of one sweep, not of a whole cycle: an Update(200) takes the alpha
    // from 0 to 255, and the next brings it back to 0.
    sprite.Blink(200);
    std::vector<float> alphas;
    for (int t = 0; t < 4; ++t) {
        sprite.Update(200);
        alphas.push_back(sprite.GetAlpha());
    }
    EXPECT_EQ(alphas, (std::vector<float>{255.0f, 0.0f, 255.0f, 0.0f}));
    // The fourth sweep ended at 0, so half a sweep upwards gives 255 / 2 = 127.5.
    sprite.Update(100);
    EXPECT_NEAR(sprite.GetAlpha(), 127.5f, 0.5f);

    sprite.SetFading(true);
    EXPECT_FALSE(sprite.IsBlinking());
    // While fading is on, SetAlpha sets only the target; the alpha is still near 127.5 here and
    // reaches 255 through Update.
    sprite.SetAlpha(255);
    EXPECT_LT(sprite.GetAlpha(), 255.0f) << "fading: the alpha moves over time";
    sprite.Update(100);
    EXPECT_FLOAT_EQ(sprite.GetAlpha(), 255.0f);
    sprite.Update(1000);
    EXPECT_FLOAT_EQ(sprite.GetAlpha(), 255.0f) << "no blink: stays";

    sprite.SetFading(false);
    sprite.SetAlpha(40);
    EXPECT_FLOAT_EQ(sprite.GetAlpha(), 40.0f);
    sprite.SetVisible(false);
    sprite.Blink(200);
    // At 200 a sweep, 500 is two and a half sweeps, so a blink that went on while hidden would
    // stand at 127.5 rather than 0.
    sprite.Update(500);
    EXPECT_FLOAT_EQ(sprite.GetAlpha(), 0.0f) << "a hidden sprite does not advance";
}

TEST_F(HudElementTest, FramesOutsideTheSheetAreIgnoredAndPressedFramesPaint) {
    HudSprite sprite;
    sprite.SetFrame(3);
    EXPECT_EQ(sprite.GetFrame(), 0) << "no sheet yet";
    ASSERT_EQ(kit.game().GetSpriteManager()->LoadSprite(kHudSheet, kHudSheetImage, false), 1);
    sprite.SetSprite(kHudSheet, kHudSheetImage);
    ASSERT_NE(sprite.GetSprite(), nullptr);
    EXPECT_EQ(sprite.GetSprite()->GetFrameCount(), 37);
    sprite.SetFrame(14);
    // The sheet's frames run from 0 to 36, so 37 and -1 lie just past either end; both calls leave
    // frame 14 in place.
    sprite.SetFrame(37);
    sprite.SetFrame(-1);
    EXPECT_EQ(sprite.GetFrame(), 14);
    sprite.SetPressedFrame(15);
    sprite.SetUsePressedFrame(true);
    sprite.SetRect(rect<std::int32_t>(100, 200, 150, 240));
    EXPECT_EQ(sprite.GetDrawX(), 100);
    EXPECT_EQ(sprite.GetDrawY(), 200);

    auto& driver = kit.driver();
    // Draws the sprite once and gives the left x of the first recorded rectangle, or -1 when none
    // was painted. Clearing the log first keeps earlier draws out of the answer.
    auto paintedSource = [&] {
        driver.clearCalls();
        sprite.Draw();
        const auto rects = driver.callsOf(CRecordingVideoDriver::ECall::Draw2DRectangle);
        return rects.empty() ? -1 : rects.front().Rect.UpperLeftCorner.X;
    };
    const int normal = paintedSource();
    sprite.SetTouchEnabled(true);
    sprite.OnTouchHold(0, 120, 220, 1);
    ASSERT_TRUE(sprite.IsPressed());
    EXPECT_EQ(paintedSource(), normal) << "the destination stays";
    sprite.SetAlpha(0);
    EXPECT_EQ(paintedSource(), -1) << "alpha below 1 paints nothing";
}

TEST_F(HudElementTest, TextShowsHalfASecondThenFadesOutAndHides) {
    HudText text;
    text.Show();
    text.SetText("Go");
    text.Update(0.4f);
    EXPECT_EQ(text.GetState(), HudText::kShowing);
    text.Update(0.2f);
    EXPECT_EQ(text.GetState(), HudText::kFadingOut);
    // The fade lasts half a second, so 0.25 leaves 255 / 2, about 127. The 0.1 by which the last
    // update overran the showing time is not taken off the fade, or the alpha would be near 76.
    text.Update(0.25f);
    EXPECT_NEAR(text.GetAlpha(), 127u, 1u);
    text.Update(0.3f);
    EXPECT_EQ(text.GetState(), HudText::kHidden);

    HudText refreshed;
    refreshed.Show();
    // Thirty frames of 0.1 make three seconds, six times the showing time; setting even the same
    // text again restarts that time.
    for (int i = 0; i < 30; ++i) {
        refreshed.SetText("Lap 1/3");
        refreshed.Update(0.1f);
    }
    EXPECT_EQ(refreshed.GetState(), HudText::kShowing) << "refreshed every frame: never expires";
}

TEST_F(HudElementTest, TheLastPushedMessageShowsFirst) {
    const zorvex::video::SColor white(255, 255, 255, 255);
    HudText text;
    text.Show();
    text.Push("first", 2.0f, 0, white);
    text.Push("second", 0.5f, 0, white);
    EXPECT_STREQ(text.GetShownText(), "second");
    // 0.6 outlasts the 0.5 of the message on top, which is dropped and uncovers the older one with
    // its own time left.
    text.Update(0.6f);
    EXPECT_STREQ(text.GetShownText(), "first");
    EXPECT_EQ(text.GetState(), HudText::kShowing) << "the first still has time";

    HudText both;
    both.Show();
    both.Push("first", 0.0f, 0, white);
    both.Push("second", 0.5f, 0, white);
    // A single update removes both messages, and with the stack empty the state goes straight to
    // hidden.
    both.Update(0.6f);
    EXPECT_EQ(both.GetState(), HudText::kHidden) << "the first has no time left either";

    HudText empty;
    // Setting a colour must cope with an empty stack, and must not add a message to it.
    empty.SetColor(zorvex::video::SColor(255, 255, 0, 0));
    EXPECT_TRUE(empty.GetMessages().empty());
    empty.Reset();
    EXPECT_EQ(empty.GetState(), HudText::kHidden);
}

TEST_F(HudElementTest, WheelRebuildsOnlyForRealChangesAndSwapsItsPicture) {
    HudWheel wheel;
    wheel.SetCentre(130.0f, 300.0f);
    wheel.SetRadius(100.0f);
    const float s = kit.app().GetScale();
    // This pointer is read again after later changes, so the test relies on the wheel rewriting
    // its vertices in place.
    const HudVertex* v = wheel.GetVertices();
    const float r = 100.0f * s;
    // Positions are given in layout units and scaled to the screen. Corner 0 lies at 135 degrees:
    // x is 130 - 70.7 = 59.3 and y is 300 + 70.7 = 370.7, each times the scale.
    EXPECT_NEAR(v[0].x, 130.0f * s + r * std::cos(135.0f * 3.1415927f / 180.0f), 1e-3f);
    EXPECT_NEAR(v[0].y, 300.0f * s + r * std::sin(135.0f * 3.1415927f / 180.0f), 1e-3f);

    const int rebuilds = wheel.GetRebuildCount();
    wheel.SetAngle(0.1f);
    EXPECT_EQ(wheel.GetRebuildCount(), rebuilds);
    // The step from 0.1 is only 0.01, yet it rebuilds: changes are measured from the angle last
    // built, so small turns add up instead of being lost.
    wheel.SetAngle(0.11f);
    EXPECT_EQ(wheel.GetRebuildCount(), rebuilds + 1);

    // A copy is needed, since v shows the live vertices and would otherwise be compared with
    // itself.
    const std::vector<HudVertex> before(v, v + 4);
    wheel.SetPressed(true);
    Sprite* sheet = kit.game().GetSpriteManager()->FindSprite(kHudSheet);
    ASSERT_NE(sheet, nullptr);
    float uv[4];
    // Module 1 is the pressed picture. Corner 0 takes its left and bottom texture edges, corner 2
    // its right edge.
    ASSERT_TRUE(sheet->GetModuleTexCoords(1, uv, 0));
    EXPECT_FLOAT_EQ(v[0].u, uv[0]);
    EXPECT_FLOAT_EQ(v[0].v, uv[3]);
    EXPECT_FLOAT_EQ(v[2].u, uv[2]);
    for (int k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].x, before[k].x) << "pressing does not move the quad";
        EXPECT_FLOAT_EQ(v[k].y, before[k].y);
    }
}

TEST_F(HudElementTest, RevMeterArcFollowsTheValueAndRefusesAnEmptyRange) {
    HudRevMeter meter;
    meter.SetMax(8000.0f);
    meter.SetMin(1500.0f);
    meter.SetValue(8000.0f);
    meter.Rebuild();
    EXPECT_EQ(meter.GetSegmentCount(), 56);
    // One unit above the minimum is 1 / 6500 of the range, far less than a segment, but the count
    // rounds up to 1; only the minimum itself gives 0.
    meter.SetValue(1501.0f);
    meter.Rebuild();
    EXPECT_EQ(meter.GetSegmentCount(), 1);
    meter.SetValue(1500.0f);
    meter.Rebuild();
    EXPECT_EQ(meter.GetSegmentCount(), 0);

    // Each of these three calls would leave the range empty or reversed, equal ends included, so
    // each is refused and 1500 to 8000 stays.
    meter.SetMin(8000.0f);
    meter.SetMax(1500.0f);
    meter.SetMax(-5.0f);
    EXPECT_FLOAT_EQ(meter.GetMin(), 1500.0f);
    EXPECT_FLOAT_EQ(meter.GetMax(), 8000.0f);
    meter.SetValue(99999.0f);
    EXPECT_FLOAT_EQ(meter.GetValue(), 8000.0f);

    // Drawn: the background frame and one draw of the built quads.
    meter.SetValue(4750.0f);
    // 4750 is halfway, (4750 - 1500) / 6500 = 0.5, so about 28 of the 56 segments are expected.
    // Each segment is a quad of two triangles, hence six indices.
    kit.driver().clearCalls();
    meter.Draw();
    const auto draws = kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].Values[2], 6u * static_cast<unsigned>(meter.GetSegmentCount()));
    EXPECT_GT(meter.GetSegmentCount(), 20);
    EXPECT_LT(meter.GetSegmentCount(), 36);

    meter.SetFading(true);
    meter.SetAlpha(0);
    // With fading on, the alpha of 0 is only a target until this update carries it out.
    meter.Update(1000);
    kit.driver().clearCalls();
    meter.Draw();
    EXPECT_EQ(kit.driver().countOf(CRecordingVideoDriver::ECall::Draw), 0u) << "transparent: nothing";
    EXPECT_EQ(meter.GetVertices()[5].colour.getAlpha(), 0u);
}

TEST_F(HudElementTest, TickStripLaysThirtySevenTicksAndWrapsItsScroll) {
    HudTickStrip strip;
    const float period = strip.GetPeriod();
    ASSERT_GT(period, 0.0f);
    strip.SetCentre(zorvex::core::vector2d<float>(480.0f, 100.0f));
    EXPECT_EQ(strip.GetRect().getWidth(), 260);
    // The period is in screen pixels while Scroll takes layout units, hence the division. Two and
    // a half periods must wrap to an offset within one.
    strip.Scroll(period * 2.5f / kit.app().GetScale());
    EXPECT_LE(std::fabs(strip.GetOffset()), period);
    const HudVertex* v = strip.GetVertices();
    EXPECT_EQ(v[1].colour.getAlpha(), 255u) << "the band is opaque in the middle";
    EXPECT_EQ(v[0].colour.getAlpha(), 0u);
    kit.driver().clearCalls();
    strip.Draw();
    const auto draws = kit.driver().callsOf(CRecordingVideoDriver::ECall::Draw);
    ASSERT_EQ(draws.size(), 1u);
    // 234 is 6 x 39: the 37 ticks take 222 indices, which leaves 12, two quads' worth, for the
    // band behind them.
    EXPECT_EQ(draws[0].Values[2], 234u);
}
