#pragma once
// Layout sheets for the menu sprite sets: every frame holds the same number
// of modules laid out on a grid, so a widget's place tells which frame and
// module it was laid out on, and every animation shows one frame for one
// tick unless the shape gives it frames of its own.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/SpriteSheetWriter.h"

namespace testsupport {

// Module m of frame f is a kLayoutBox square at (kLayoutCell m,
// kLayoutCell (f % kLayoutRows)).
constexpr int kLayoutCell = 16;
constexpr int kLayoutBox = 12;
constexpr int kLayoutRows = 32;

// A module placed by hand: its rectangle in place of the grid's box,
// showing the picture from (sourceX, sourceY); or, with a nested frame, a
// marker at (x, y) naming that frame. An empty module has its size but
// paints nothing.
struct LayoutModule {
    int frame, module;
    std::int16_t x, y, width, height;
    std::int16_t sourceX = 0, sourceY = 0;
    int nested = -1;
    bool empty = false;
};

struct LayoutSheetShape {
    int frames;
    int modulesPerFrame;
    // Animation a shows frame a % frames.
    int animations = 128;
    std::vector<LayoutModule> placed = {};
    // Frames that hold only their hand-placed modules.
    std::vector<int> handOnly = {};
    // Frames with a module count of their own: (frame, count).
    std::vector<std::pair<int, int>> moduleCounts = {};
    // Animations that show other frames than their number's, one tick each:
    // (animation, frames).
    std::vector<std::pair<int, std::vector<int>>> animationFrames = {};
    // The picture the modules show: pieces of the menu skin (MenuSkin.h),
    // on which the grid's boxes paint nothing (only hand-placed pieces
    // show), or a 64 x 64 colour ramp.
    bool skinPicture = false;
};

// On the skin, the sheet's picture holds only what its modules show: each
// module's piece with the texel round it (what a draw at its edge reads),
// packed in a picture of power-of-two sides about as small as they fit;
// the modules point at their pieces there.
SpriteSheetWriter GridLayoutSheet(const LayoutSheetShape& shape);
// The picture of a shape's sheet.
std::vector<std::uint8_t> LayoutSheetPicture(const LayoutSheetShape& shape);
// Writes the sheet and its picture (its pieces of the skin, or a 64 x 64
// ramp) under the sprite and texture names the menu manager loads a
// sprite-set row by (paths below the resource folder).
void WriteLayoutSheet(const std::string& resources, const std::string& spriteName, const std::string& textureName,
                      const LayoutSheetShape& shape);

} // namespace testsupport
