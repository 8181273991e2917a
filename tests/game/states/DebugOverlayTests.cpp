// The race's developer overlays over the sample track on the recording
// driver: the compass needle, the progress marks, the status light and the
// car overlays' frame.
#include <gtest/gtest.h>

#include <vector>

#include "StatesTestSupport.h"
#include "ai/SplineManager.h"
#include "application/DebugText.h"
#include "cars/RaceCar.h"
#include "support/video/CRecordingVideoDriver.h"
#include "world/DebugOverlays.h"
#include "world/RaceWorld.h"

using namespace statestest;

namespace {

using Driver = testsupport::CRecordingVideoDriver;
using zorvex::video::SColor;
using Point = zorvex::core::position2d<zorvex::s32>;

// The three angles fix the dial's centre at (240, 160), with a reach of 160 upwards and downwards
// and 240 sideways. The angle is in radians, 0 points up the screen and a quarter turn points
// right.
TEST(DebugOverlayMathTest, TheNeedleAndTheProgressMarkFollowTheCar) {
    const OverlayPoint north = CompassNeedleEnd(0.0f);
    EXPECT_EQ(north.x, 240);
    EXPECT_EQ(north.y, 0);
    const OverlayPoint south = CompassNeedleEnd(3.14159265f);
    EXPECT_EQ(south.x, 240);
    EXPECT_EQ(south.y, 320);
    const OverlayPoint east = CompassNeedleEnd(1.5707964f);
    EXPECT_EQ(east.x, 480);
    EXPECT_EQ(east.y, 160);
    // The bar runs from y 40 to y 600, so a mark lies at 40 plus 560 times the share of the track
    // driven: 500 of 1000 gives 40 + 280 = 320.
    EXPECT_EQ(ProgressMarkY(0.0f, 1000.0f), 40);
    EXPECT_EQ(ProgressMarkY(500.0f, 1000.0f), 320);
    EXPECT_EQ(ProgressMarkY(1000.0f, 1000.0f), 600);
}

class DebugOverlayTest : public StatesTest {
protected:
    void SetUp() override {
        StatesTest::SetUp();
        drive.Install(6);
        LoadSampleTrack();
        GoTo(52);
        // The progress test reads the second mark as racer 1's, so one car alone is not enough. A
        // fatal failure in SetUp also keeps the test body from running.
        ASSERT_GE(GetRacerCount(), 2);
    }
    // The driver keeps adding to its list of calls, so a test clears it just before the drawing it
    // wants to count.
    Driver& driver() { return kit.driver(); }
    RecordingHandler drive{"RaceDriveHandler"};
};

TEST_F(DebugOverlayTest, TheProgressBarMarksEveryRacerOnlyWhileDriving) {
    SplineManager* splines = game().GetSplineManager();
    ASSERT_NE(splines, nullptr);
    const float length = splines->GetSplineLength(0);
    ASSERT_GT(length, 0.0f);
    // Half the length puts the player's mark at y 320. With the other cars at distance 0, a mark
    // there can only be the player's.
    GetRacer(-1)->m_trackDistance = length / 2.0f;
    for (int i = 0; i < GetRacerCount(); ++i)
        if (GetRacer(i) != GetRacer(-1)) GetRacer(i)->m_trackDistance = 0.0f;
    driver().clearCalls();
    DrawRaceProgressOverlay();
    const auto marks = driver().callsOf(Driver::ECall::Draw2DRectangle);
    ASSERT_EQ(static_cast<int>(marks.size()), GetRacerCount());
    // The mark is 16 wide and 4 high around (140, 320): the bar's x and the height ProgressMarkY
    // gives for half the track.
    EXPECT_EQ(marks[0].Rect, zorvex::core::rect<zorvex::s32>(132, 318, 148, 322));
    for (const SColor& corner : marks[0].Colors) EXPECT_EQ(corner, SColor(255, 255, 0, 0));
    EXPECT_EQ(marks[1].Colors[0], SColor(255, 0, 230, 255)) << "racer 1";
    const auto lines = driver().callsOf(Driver::ECall::Draw2DLine);
    ASSERT_EQ(lines.size(), 3u);
    // The bar itself is drawn first, and its ends are the same 40 and 600 that bound the marks.
    EXPECT_EQ(lines[0].Rect, zorvex::core::rect<zorvex::s32>(140, 40, 140, 600));

    // Not on another screen.
    GoTo(51, true);
    // Changing the screen may run frames that draw, so the list is emptied after it; what remains
    // could only come from the overlay.
    driver().clearCalls();
    DrawRaceProgressOverlay();
    EXPECT_TRUE(driver().calls().empty());
}

TEST_F(DebugOverlayTest, TheStatusLightTakesItsColourFromTheValue) {
    struct Case {
        int value;
        bool on;
        bool drawn;
        SColor colour;
    };
    const auto& size = driver().getCurrentRenderTargetSize();
    // The light covers 8 to 24 on a 480 by 320 layout, scaled to the render target. Multiplying
    // before dividing matters in whole numbers: 8 * 960 / 480 is 16, while 8 / 480 would already
    // be 0.
    const zorvex::core::rect<zorvex::s32> square(8 * size.Width / 480, 8 * size.Height / 320, 24 * size.Width / 480,
                                                 24 * size.Height / 320);
    // The values 4 and 5 stand on either side of the change from amber to red. A negative value
    // draws nothing even when the light is on, and a light that is off draws nothing whatever its
    // value.
    for (const Case c : {Case{0, true, true, SColor(255, 0, 255, 0)}, Case{4, true, true, SColor(255, 200, 130, 0)},
                         Case{5, true, true, SColor(255, 255, 0, 0)}, Case{-1, true, false, {}},
                         Case{1, false, false, {}}}) {
        SCOPED_TRACE(c.value);
        driver().clearCalls();
        DrawStatusLightOverlay(StatusLightOwner{c.value, c.on});
        const auto drawn = driver().callsOf(Driver::ECall::Draw2DRectangle);
        // This has to be fatal, because the checks below read the first rectangle and would index
        // an empty list.
        ASSERT_EQ(drawn.size(), c.drawn ? 1u : 0u);
        if (!c.drawn) continue;
        EXPECT_EQ(drawn[0].Rect, square);
        EXPECT_EQ(drawn[0].Colors[0], c.colour);
    }
}

TEST_F(DebugOverlayTest, TheCarOverlaysDrawTheirLinesAndPutTheFlagBack) {
    struct Case {
        void (*draw)();
        std::size_t lines;
    };
    // Both settings are tried, since an overlay that simply left the flag at one fixed value would
    // pass with the other one missing.
    for (const bool flag : {false, true}) {
        driver().setFeatureFlag(256, flag);
        for (const Case c : {Case{&DrawHeadingCompassOverlay, 3}, Case{&DrawMotionOverlay, 7},
                             Case{&DrawSteeringOverlay, 6}}) {
            driver().clearCalls();
            c.draw();
            EXPECT_EQ(driver().countOf(Driver::ECall::Draw2DLine), c.lines);
            EXPECT_EQ(driver().getFeatureFlag(256), flag);
        }
    }
    // The compass's needle points where the car heads.
    driver().clearCalls();
    // Only the growth is compared, because texts from earlier drawing may still be counted; the
    // compass adds four of its own.
    const std::size_t texts = GetDebugTextCount();
    DrawHeadingCompassOverlay();
    const auto lines = driver().callsOf(Driver::ECall::Draw2DLine);
    ASSERT_EQ(lines.size(), 3u);
    const OverlayPoint end = CompassNeedleEnd(GetRacer(-1)->GetRotation().Y);
    const auto& r = lines[2].Rect;
    // Either end may be the needle's tip, as the direction in which the line is drawn makes no
    // difference on the screen.
    EXPECT_TRUE((r.LowerRightCorner.X == end.x && r.LowerRightCorner.Y == end.y) ||
                (r.UpperLeftCorner.X == end.x && r.UpperLeftCorner.Y == end.y))
        << r.UpperLeftCorner.X << "," << r.UpperLeftCorner.Y << " " << r.LowerRightCorner.X << ","
        << r.LowerRightCorner.Y;
    EXPECT_EQ(lines[2].Color, SColor(255, 255, 0, 0));
    EXPECT_EQ(GetDebugTextCount(), texts + 4);

    // The motion overlay's last (magenta) line plots the car's yaw rate, not
    // its speed: a fast car turning at 2 rad/s gives a line 100 pixels up.
    GetRacer(-1)->SetYawRate(2.0f);
    driver().clearCalls();
    DrawMotionOverlay();
    const auto motion = driver().callsOf(Driver::ECall::Draw2DLine);
    ASSERT_EQ(motion.size(), 7u);
    const auto& m = motion.back().Rect;
    EXPECT_EQ(motion.back().Color, SColor(255, 255, 0, 255));
    // The yaw rate is plotted at 50 pixels for each rad/s, so 2 rad/s reaches from 160 up to 60.
    EXPECT_TRUE((m.UpperLeftCorner == Point(340, 160) && m.LowerRightCorner == Point(340, 60)) ||
                (m.UpperLeftCorner == Point(340, 60) && m.LowerRightCorner == Point(340, 160)))
        << m.UpperLeftCorner.X << "," << m.UpperLeftCorner.Y << " " << m.LowerRightCorner.X << ","
        << m.LowerRightCorner.Y;
}

// The motion overlay's arrows end where the anchor minus the plotted vector
// falls on the pixel grid: the vectors keep their fractions (only the
// velocity is cut to whole units first).
TEST_F(DebugOverlayTest, TheMotionArrowsEndAtTheAnchorMinusTheVector) {
    RaceCar& car = *GetRacer(-1);
    // The forces are plotted at a hundredth of their size, so 250 and -150 become 2.5 and -1.5.
    // Values that leave a half are needed to tell the two orders of rounding apart.
    car.m_frontSideForce = zorvex::core::vector3df(250.0f, 0.0f, -150.0f);
    car.m_rearSideForce = zorvex::core::vector3df(250.0f, 0.0f, 0.0f);
    car.m_wheelSteerAngle = 0.3f;
    car.SetYawRate(0.01f);
    driver().clearCalls();
    DrawMotionOverlay();
    const auto lines = driver().callsOf(Driver::ECall::Draw2DLine);
    ASSERT_EQ(lines.size(), 7u);
    struct Case {
        // The index follows the order in which the overlay draws its lines, so adding or moving a
        // line there shifts these numbers.
        std::size_t line;
        Point start;
        Point end;
    };
    // 260 - 2.5, 160 + 1.5; 160 - 2.5; 320 - 29.55, 160 - 95.53; 160 - 0.5.
    for (const Case c : {Case{2, Point(260, 160), Point(257, 161)}, Case{3, Point(280, 160), Point(280, 157)},
                         Case{5, Point(320, 160), Point(290, 64)}, Case{6, Point(340, 160), Point(340, 159)}}) {
        SCOPED_TRACE(c.line);
        const auto& r = lines[c.line].Rect;
        // The recorded rectangle keeps the start in its first corner and the end in its second
        // without sorting them, so an arrow that points up or left can be checked end by end.
        EXPECT_EQ(r.UpperLeftCorner, c.start);
        EXPECT_EQ(r.LowerRightCorner, c.end) << r.LowerRightCorner.X << "," << r.LowerRightCorner.Y;
    }
}

} // namespace
