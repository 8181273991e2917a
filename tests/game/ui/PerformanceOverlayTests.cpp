// The performance overlay: statistics, scales, labels and bars of its
// three graphs, and its drawing over the running game.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/game/GameTestKit.h"
#include "support/video/CRecordingVideoDriver.h"
#include "ui/hud/PerformanceOverlay.h"

using testsupport::CRecordingVideoDriver;

namespace {

// Feeds chosen samples into the overlay and checks the statistics, texts, labels and bars that
// come out, then the lines it draws. Samples hands out a series by reference, so a test can fill
// it between Start and Stop without running frames. Some tests build a PerformanceGraph alone,
// where area, samples and scale are given directly.
class PerformanceOverlayTest : public gametest::GameKitTest {
protected:
    // Stops after the given frames-per-second samples (draw calls and
    // primitives twice and ten times as many).
    void Feed(const std::vector<int>& fps) {
        overlay.Start();
        for (int v : fps) {
            overlay.Samples(PerformanceOverlay::kFps).push_back(v);
            overlay.Samples(PerformanceOverlay::kDrawCalls).push_back(2 * v);
            overlay.Samples(PerformanceOverlay::kPrimitives).push_back(10 * v);
        }
        // A graph built without an area gets labels but no bars, so the areas are laid out before
        // sampling stops.
        overlay.Layout();
        overlay.Stop();
    }
    PerformanceOverlay overlay;
};

// Six labels from 0 to five steps, so the last is the scale: a step of 12 ends at 60.
std::vector<std::wstring> Labels(int step) {
    std::vector<std::wstring> labels;
    for (int i = 0; i <= 5; ++i) labels.push_back(std::to_wstring(i * step));
    return labels;
}

} // namespace

TEST_F(PerformanceOverlayTest, ScalesAndLabelsFollowTheMaximum) {
    Feed({30, 50, 40});
    EXPECT_EQ(overlay.GetGraph(PerformanceOverlay::kFps).GetLabels(), Labels(12)) << "maximum 50: scale 60";
    EXPECT_EQ(overlay.GetMinimum(PerformanceOverlay::kFps), 30);
    EXPECT_EQ(overlay.GetMaximum(PerformanceOverlay::kFps), 50);
    EXPECT_FLOAT_EQ(overlay.GetAverage(PerformanceOverlay::kFps), 40.0f);
    EXPECT_EQ(overlay.GetAverageText(PerformanceOverlay::kFps), L"Avg : 40\n");
    EXPECT_EQ(overlay.GetMinimumText(PerformanceOverlay::kDrawCalls), L"Min : 60\n");
    // Draw calls are twice the frame rate, so their maximum is 100; 1.5 times that is 150, in five
    // steps of 30. The frame rate's scale isn't 1.5 times its maximum of 50, which would be 75.
    EXPECT_EQ(overlay.GetGraph(PerformanceOverlay::kDrawCalls).GetLabels(), Labels(30)) << "1.5 x 100";

    Feed({80, 20});
    EXPECT_EQ(overlay.GetGraph(PerformanceOverlay::kFps).GetLabels(), Labels(24)) << "maximum 80: scale 120";
}

TEST_F(PerformanceOverlayTest, ThousandSamplesInTwoHundredPixels) {
    PerformanceGraph graph(L"FPS");
    graph.SetArea(zorvex::core::rect<int>(0, 0, 203, 100));
    std::vector<int> samples;
    for (int i = 0; i < 1000; ++i) samples.push_back(i % 5 == 0 ? 60 : 30);
    graph.Build(samples, 60);
    // One bar per sample would need 1000 pixels and groups of four 250, more than the 203 there
    // are. Groups of five give 200 bars of one pixel.
    EXPECT_EQ(graph.GetBars().size(), 200u);
    EXPECT_EQ(graph.GetBarWidth(), 1);
    // Each group holds one 60 and four 30s: 180 / 5 = 36, and 36 * 100 / 60 = 60 pixels.
    EXPECT_EQ(graph.GetBars().front(), 60) << "groups of five averaged: 36 of 60 in 100 pixels";

    // A group's average and the bar's height are whole numbers: 3 / 2 = 1 of
    // the scale 3 in 100 pixels.
    PerformanceGraph whole(L"FPS");
    whole.SetArea(zorvex::core::rect<int>(0, 0, 5, 100));
    whole.Build({1, 2, 1, 2}, 3);
    // Height is 1 * 100 / 3 = 33; an average kept at 1.5 would give 50.
    EXPECT_EQ(whole.GetBars(), (std::vector<int>{33, 33}));

    PerformanceGraph narrow;
    narrow.Build(samples, 60);
    EXPECT_TRUE(narrow.GetBars().empty()) << "not laid out: no bars";
    EXPECT_EQ(narrow.GetLabels().size(), 6u);
}

// A long sampling of a busy scene: the primitives add up past the int
// range, and the average is still the plain one.
TEST_F(PerformanceOverlayTest, AverageOfALongBusySamplingDoesNotWrap) {
    overlay.Start();
    // The sum is 3,000,000,000, above the 2,147,483,647 a 32-bit int can hold.
    for (int i = 0; i < 3000; ++i) overlay.Samples(PerformanceOverlay::kPrimitives).push_back(1000000);
    overlay.Stop();
    EXPECT_FLOAT_EQ(overlay.GetAverage(PerformanceOverlay::kPrimitives), 1000000.0f);
    EXPECT_EQ(overlay.GetAverageText(PerformanceOverlay::kPrimitives), L"Avg : 1e+06\n");
}

TEST_F(PerformanceOverlayTest, AnEmptySeriesAveragesZeroAndDrawsNoBars) {
    Feed({});
    for (int s = 0; s < 3; ++s) {
        // With no samples the count is zero, so the average must not come from a plain division.
        EXPECT_FLOAT_EQ(overlay.GetAverage(s), 0.0f);
        EXPECT_EQ(overlay.GetMaximum(s), 0);
        EXPECT_EQ(overlay.GetGraph(s).GetBars(), std::vector<int>(5, 0)) << "left as built";
    }
}

TEST_F(PerformanceOverlayTest, SamplesOnlyWhileSamplingAndDrawsOnlyWhenShown) {
    overlay.Sample(1);
    EXPECT_TRUE(overlay.Samples(PerformanceOverlay::kFps).empty());
    overlay.Start();
    EXPECT_EQ(overlay.Sample(7), 7);
    EXPECT_EQ(overlay.Samples(PerformanceOverlay::kPrimitives).size(), 1u);
    overlay.Stop();
    overlay.Layout();
    const auto& area = overlay.GetGraph(PerformanceOverlay::kDrawCalls).GetArea();
    // Each graph is 128 high with 42 between, so the second starts 170 below the first one's top
    // at 80.
    EXPECT_EQ(area, zorvex::core::rect<int>(240, 80 + 128 + 42, 720, 80 + 128 + 42 + 128));

    kit.driver().clearCalls();
    overlay.Draw();
    EXPECT_EQ(kit.driver().countOf(CRecordingVideoDriver::ECall::BeginScene2D), 0u);
    overlay.Show();
    overlay.Draw();
    EXPECT_EQ(kit.driver().countOf(CRecordingVideoDriver::ECall::BeginScene2D), 1u);
    EXPECT_EQ(kit.driver().countOf(CRecordingVideoDriver::ECall::Draw2DLine), 18u) << "six grid lines a graph";
}
