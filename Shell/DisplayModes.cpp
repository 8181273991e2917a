/*
 * Maps a screen size to an index and an aspect class, and picks the host's display mode that suits
 * a size best. SetScreenSize writes the size, its index and its class together, and these globals
 * agree only while the size is changed through it. FindDisplayMode is the one search for a mode;
 * the largest-mode lookup and the status pass over the resolution list both rest on it. The two
 * functions at the end work on the visible frame and change only their arguments.
 */
#include "DisplayModes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "ShellHost.h"
#include "application/Application.h"

ResolutionRow g_resolutionList[kResolutionRows] = {
    {800, 600, 0},   {1024, 768, 0},  {1280, 720, 0},  {1280, 800, 0},  {1366, 768, 0},
    {1440, 900, 0},  {1680, 1050, 0}, {1920, 1080, 0}, {1920, 1200, 0}, {2560, 1440, 0},
};
int g_displayModeIndex = 3;
int g_aspectClass = 1;
bool g_fullScreenWanted = false;
platform::DisplayMode g_desktopDisplayMode;
platform::DisplayMode g_largestDisplayMode;
platform::DisplayMode g_gameDisplayMode;

namespace desktop {

namespace {

struct KnownSize {
    int width;
    int height;
};
// The order carries meaning: the position plus one is the index, and AspectClassFromDisplayMode
// cuts after 2 and after 6. g_resolutionList is ordered differently, so a row number there is not
// an index here.
constexpr KnownSize kSizes[] = {{800, 600},   {1024, 768},  {1280, 720},  {1366, 768},  {1920, 1080},
                                {2560, 1440}, {1280, 800},  {1440, 900},  {1680, 1050}, {1920, 1200}};

} // namespace

int DisplayModeFromSize(int width, int height) {
    for (int i = 0; i < 10; ++i)
        if (kSizes[i].width == width && kSizes[i].height == height) return i + 1;
    return 3;
}

int AspectClassFromDisplayMode(int index) {
    if (index <= 2) return 0;
    if (index <= 6) return 1;
    return 2;
}

int AspectClassFromSize(int width, int height) { return AspectClassFromDisplayMode(DisplayModeFromSize(width, height)); }

void SetScreenSize(int width, int height) {
    g_displayModeIndex = DisplayModeFromSize(width, height);
    g_aspectClass = AspectClassFromDisplayMode(g_displayModeIndex);
    g_screenWidth = width;
    g_screenHeight = height;
}

int GetScreenAspectClass() { return AspectClassFromSize(g_screenWidth, g_screenHeight); }

int GetDisplayModeBitDepth(const platform::DisplayMode& mode) {
    if (mode.bitsPerPixel == 24 || mode.bitsPerPixel == 32) return 32;
    if (mode.bitsPerPixel == 15 || mode.bitsPerPixel == 16) return 16;
    if (mode.bitsPerPixel == 8) return 8;
    return 0;
}

platform::DisplayMode FindDisplayMode(Host& host, int bits, int width, int height) {
    const platform::DisplayMode current = host.CurrentMode();
    std::vector<platform::DisplayMode> modes = host.DisplayModes();
    // Reversed first, so that among modes of equal width the stable sort puts the one the host
    // listed last in front.
    std::reverse(modes.begin(), modes.end());
    std::stable_sort(modes.begin(), modes.end(),
                     [](const platform::DisplayMode& a, const platform::DisplayMode& b) { return a.width < b.width; });
    const auto sameEncoding = [&](const platform::DisplayMode& m) { return m.bitsPerPixel == current.bitsPerPixel; };
    const auto atLeast = [&](const platform::DisplayMode& m) { return m.width >= width && m.height >= height; };
    for (const auto& m : modes)
        if (sameEncoding(m) && m.width == width && m.height == height && m.refreshRate == current.refreshRate) return m;
    for (const auto& m : modes)
        if (sameEncoding(m) && atLeast(m) && m.refreshRate == current.refreshRate) return m;
    for (const auto& m : modes)
        if (sameEncoding(m) && atLeast(m)) return m;
    // Only here does bits count: a request for 32 accepts depths 16, 8 and 0, while the passes
    // above compare with the current mode's depth.
    for (const auto& m : modes) {
        if (GetDisplayModeBitDepth(m) < bits && atLeast(m)) {
            std::printf("only bigger res\n");
            return m;
        }
    }
    return current;
}

platform::DisplayMode FindLargestDisplayMode(Host& host) {
    int width = 0;
    int height = 0;
    for (const auto& m : host.DisplayModes()) {
        width = std::max(width, m.width);
        height = std::max(height, m.height);
    }
    // The two maxima may come from different modes: 2560 x 1080 and 1920 x 1200 ask for 2560 x
    // 1200, which neither covers, so the current mode comes back.
    return FindDisplayMode(host, 32, width, height);
}

void BuildResolutionList(Host& host) {
    int last = -1;
    for (int i = 0; i < kResolutionRows; ++i) {
        ResolutionRow& row = g_resolutionList[i];
        row.status = 0;
        const platform::DisplayMode m = FindDisplayMode(host, 32, row.width, row.height);
        if (m.width == row.width && m.height == row.height) {
            row.status = 1;
            last = i;
        }
    }
    // Widths never fall from row to row, so the last match is the largest.
    if (last >= 0) g_resolutionList[last].status = 2;
}

void GetVisibleScreenSize(Host& host, int& width, int& height) {
    int x = 0, y = 0;
    width = height = 0;
    if (!host.VisibleFrame(x, y, width, height)) width = height = 0;
}

void FitSizeToVisibleScreen(Host& host, int& width, int& height) {
    int x = 0, y = 0, visibleWidth = 0, visibleHeight = 0;
    if (!host.VisibleFrame(x, y, visibleWidth, visibleHeight) || visibleHeight <= 0 || height <= 0) return;
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    // Only the height is compared. With a visible height of 1000, 1920 x 1200 ends at 1600 x 1000;
    // the width comes from the original ratio at each step, so rounding does not add up.
    while (static_cast<float>(height) > static_cast<float>(visibleHeight)) {
        height -= 2;
        width = static_cast<int>(static_cast<float>(height) * ratio);
    }
}

} // namespace desktop
