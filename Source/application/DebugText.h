#pragma once
// Lines of text put on the screen for one frame: any code queues them, the
// game's render draws and empties the queue after the state has drawn.
#include <cstddef>
#include <string>

struct DebugText {
    int x = 0;
    int y = 0;
    int colour = 0;
    std::wstring text;
};

// Colour indices: 0 black, 1 white, 2 red, 3 green, 4 blue, 5 yellow.
void AddDebugText(const char* text, int x, int y, int colour, bool shadow, int shadowColour);
void DrawDebugTexts();
std::size_t GetDebugTextCount();
// The queued line at `index` (oldest first); an empty line past the end.
DebugText GetDebugText(std::size_t index);
// The 32-bit colour of an index (white for an unknown index).
unsigned DebugTextColour(int index);
