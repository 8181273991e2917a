/*
 * Checks how the shell picks and describes screen sizes: the table of mode indices and aspect
 * classes, the search for a display mode, the resolution list and the fitting of a window size.
 * Most tests fill a fake host with a current mode, a mode list or a visible height, then call the
 * function under test with it. Results come back as return values, through reference arguments, or
 * in globals such as g_displayModeIndex and g_resolutionList, which outlive a single test.
 */
#include <gtest/gtest.h>

#include "DisplayModes.h"
#include "ShellTestSupport.h"

namespace {

using desktop::FindDisplayMode;
using shelltest::FakeHost;

TEST(DisplayModeTable, IndicesAndAspectClasses) {
    struct Case {
        int w, h, index, aspect;
    };
    // Class 0 is 4:3, 1 is 16:9 and 2 is 16:10. 1600x900 and 0x0 both give index 3, the same as
    // 1280x720, so an index does not identify a size.
    for (const Case& c : {Case{800, 600, 1, 0}, Case{1024, 768, 2, 0}, Case{1280, 720, 3, 1}, Case{2560, 1440, 6, 1},
                          Case{1280, 800, 7, 2}, Case{1920, 1200, 10, 2}, Case{1600, 900, 3, 1}, Case{0, 0, 3, 1}}) {
        EXPECT_EQ(desktop::DisplayModeFromSize(c.w, c.h), c.index) << c.w << "x" << c.h;
        EXPECT_EQ(desktop::AspectClassFromSize(c.w, c.h), c.aspect) << c.w << "x" << c.h;
    }
    desktop::SetScreenSize(1440, 900);
    EXPECT_EQ(g_screenWidth, 1440);
    EXPECT_EQ(g_displayModeIndex, 8);
    EXPECT_EQ(desktop::GetScreenAspectClass(), 2);
}

TEST(FindDisplayMode, PassesInOrder) {
    FakeHost host;
    // The calls ask for 32 bits while the modes offer 24 at most; the search goes by the depth and
    // refresh rate of this current mode.
    host.current = {1920, 1080, 24, 60};
    host.modes = {{1920, 1080, 24, 60}, {1280, 1024, 24, 75}, {1152, 864, 24, 60}, {1280, 800, 24, 60},
                  {1024, 768, 24, 75},  {640, 480, 16, 60}};
    // Exact size at the current depth and refresh.
    auto m = FindDisplayMode(host, 32, 1280, 800);
    EXPECT_EQ(m.width, 1280);
    EXPECT_EQ(m.height, 800);
    // 1024x768 exists only at 75 Hz: the narrowest larger mode at 60 Hz wins.
    m = FindDisplayMode(host, 32, 1024, 768);
    // 1280x800 at 60 Hz is also large enough, but 1152 is narrower.
    EXPECT_EQ(m.width, 1152);
    EXPECT_EQ(m.refreshRate, 60);
    // 1280x1024 at 60 Hz: the narrowest at least that large is 1920x1080.
    m = FindDisplayMode(host, 32, 1280, 1024);
    EXPECT_EQ(m.width, 1920);
    // Nothing at 60 Hz is large enough: any refresh rate (third pass).
    host.modes = {{1920, 1080, 24, 60}, {1600, 1200, 24, 75}, {1280, 1024, 24, 75}};
    m = FindDisplayMode(host, 32, 1280, 1100);
    // 1920x1080 and 1280x1024 are both lower than 1100 lines, which leaves 1600x1200 at 75 Hz.
    EXPECT_EQ(m.width, 1600);
    EXPECT_EQ(m.refreshRate, 75);
    // Only a lower depth is large enough: fourth pass.
    host.modes = {{640, 480, 16, 60}, {320, 240, 24, 60}};
    // The fourth pass prints a line, so the captured output shows which pass found the mode; the
    // fallback to the current mode prints nothing.
    testing::internal::CaptureStdout();
    m = FindDisplayMode(host, 32, 600, 400);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "only bigger res\n");
    EXPECT_EQ(m.width, 640);
    EXPECT_EQ(m.bitsPerPixel, 16);
    // No mode at all: the current one.
    testing::internal::CaptureStdout();
    m = FindDisplayMode(host, 32, 4000, 3000);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(m.width, 1920);
}

TEST(ResolutionList, MarksAvailableRowsAndTheLargest) {
    FakeHost host;
    host.current = {1440, 900, 24, 60};
    host.modes = {{1440, 900, 24, 60}, {1280, 800, 24, 60}, {1024, 768, 24, 60}, {800, 600, 24, 60}};
    desktop::BuildResolutionList(host);
    int statuses[kResolutionRows];
    for (int i = 0; i < kResolutionRows; ++i) statuses[i] = g_resolutionList[i].status;
    // 0 is not available, 1 available and 2 the largest. Four host modes give four marked rows,
    // with a single 2.
    const int expected[kResolutionRows] = {1, 1, 0, 1, 0, 2, 0, 0, 0, 0};
    for (int i = 0; i < kResolutionRows; ++i) EXPECT_EQ(statuses[i], expected[i]) << i;

    // With no modes every row must return to 0, so marks from the previous build may not survive
    // in the global list.
    host.modes.clear();
    host.current = {640, 480, 24, 60};
    desktop::BuildResolutionList(host);
    for (const auto& row : g_resolutionList) EXPECT_EQ(row.status, 0);
}

TEST(FitSizeToVisibleScreen, ShrinksKeepingTheRatio) {
    FakeHost host;
    host.visibleHeight = 1000;
    int w = 1920, h = 1200;
    desktop::FitSizeToVisibleScreen(host, w, h);
    // The height is cut to the visible 1000 and the width follows: 1920 * 1000 / 1200 = 1600. A
    // size that already fits, like 1024x768, is unchanged.
    EXPECT_EQ(w, 1600);
    EXPECT_EQ(h, 1000);
    w = 1024;
    h = 768;
    desktop::FitSizeToVisibleScreen(host, w, h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    w = 800;
    h = 0;  // no ratio: left alone
    desktop::FitSizeToVisibleScreen(host, w, h);
    EXPECT_EQ(w, 800);
    // Here w and h are only outputs: the 800 and 0 left in them are overwritten.
    desktop::GetVisibleScreenSize(host, w, h);
    EXPECT_EQ(w, 1920);
    EXPECT_EQ(h, 1000);
}

TEST(FindLargestDisplayMode, LargestWidthAndHeight) {
    FakeHost host;
    host.modes = shelltest::DesktopModes();
    const auto m = desktop::FindLargestDisplayMode(host);
    EXPECT_EQ(m.width, 1920);
    EXPECT_EQ(m.height, 1080);
}

} // namespace
