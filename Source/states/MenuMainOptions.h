#pragma once
// The main menu's options: the window size and full-screen choice of the
// display page, which the main menu takes up again on every entry, and
// which the application applies by rebuilding the game.

namespace mainmenu {

struct DisplayChoice {
    // Row of the shell's size table shown and applied.
    int sizeIndex = 1;
    // 0 windowed, 1 full screen.
    int fullScreen = 0;
    // The row of the largest size the main display offers (0 when none).
    int largest = 0;
    // The size shown; a windowed size is fitted to the screen.
    int width = 1024;
    int height = 768;
};
DisplayChoice& GetDisplayChoice();

// Takes up the window's size and mode again and shows them on the display
// page.
void InitDisplayChoice();
// The display page's arrows: the size down or up among the sizes the mode
// allows (wrapping), and the mode switched.
void PreviousDisplaySize();
void NextDisplaySize();
void SwitchDisplayMode();
// Asks the application to rebuild at the chosen size, switching full screen
// when the chosen mode differs from the window's.
void ApplyDisplayChoice();

} // namespace mainmenu
