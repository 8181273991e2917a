#pragma once
// The game's fixed resolution, the table of known screen sizes, the choice of
// display modes for a size and the fitting of a window to the visible screen.
#include <vector>

#include "platform/Platform.h"

namespace desktop {
class Host;
}

// One row of the resolution list of the video options: 1 = the display has a
// mode of exactly this size, 2 = the largest such row.
struct ResolutionRow {
    int width;
    int height;
    int status;
};
constexpr int kResolutionRows = 10;
extern ResolutionRow g_resolutionList[kResolutionRows];

extern int g_displayModeIndex;
extern int g_aspectClass;
extern bool g_fullScreenWanted;
extern platform::DisplayMode g_desktopDisplayMode;
extern platform::DisplayMode g_largestDisplayMode;
extern platform::DisplayMode g_gameDisplayMode;

namespace desktop {

// Index 1 to 10 of a known size; 3 for any other.
int DisplayModeFromSize(int width, int height);
// 0 (4:3) for indices up to 2, 1 (16:9) for 3 to 6, 2 (16:10) otherwise.
int AspectClassFromDisplayMode(int index);
int AspectClassFromSize(int width, int height);
// Fixes the game's resolution (g_screenWidth/Height) and its index and class.
void SetScreenSize(int width, int height);
int GetScreenAspectClass();

// 32 for modes of 24 or 32 bits a pixel, 16 for 15 or 16, 8 for 8, else 0.
int GetDisplayModeBitDepth(const platform::DisplayMode& mode);
// The display mode for a size: exact size at the current depth and refresh,
// then the narrowest at least as large at the current depth and refresh,
// then at the current depth, then of a lower depth; else the current mode.
platform::DisplayMode FindDisplayMode(Host& host, int bits, int width, int height);
// FindDisplayMode for the largest width and height among the modes.
platform::DisplayMode FindLargestDisplayMode(Host& host);
// Fills the statuses of g_resolutionList (all 0 first).
void BuildResolutionList(Host& host);
// The size of the main screen's visible frame (without panels); 0 x 0 when
// unknown.
void GetVisibleScreenSize(Host& host, int& width, int& height);
// Shrinks a size, keeping its ratio, two lines at a time until its height
// fits the visible frame.
void FitSizeToVisibleScreen(Host& host, int& width, int& height);

} // namespace desktop
