#pragma once
// What the menu screens read of the menu sprite sets' layout frames: per
// sprite-set row, the frames the screen builders lay widgets out on and the
// highest module each of them needs. Sample and test sheets are made from
// it, and a test keeps it in step with the builders.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/MenuLayoutSheets.h"

namespace testsupport {

struct LayoutFrameNeed {
    int frame;
    int lastModule;
};

// Rows 0 to 8; an empty list for a row whose layout frames no builder reads.
const std::vector<LayoutFrameNeed>& MenuLayoutNeeds(int row);

// What the game paints of a sprite-set row outside the screen builders'
// widgets: frames and animations that states and widgets take by number.
struct MenuPaintNeed {
    std::vector<int> frames;
    std::vector<int> animations;
};

// Rows 0 to 8: the backdrops (rows 0, 2 and 6), the panels, the selector
// cells' icon and mark (row 0), the language flags (row 1), the title's
// banner (row 3), the start countdown and the achievement banner (row 7).
const MenuPaintNeed& MenuPaintNeeds(int row);

// A grid sheet of `shape` in which only the needed frames hold modules (up
// to their last needed one); every other frame is empty.
SpriteSheetWriter NeededLayoutSheet(const std::vector<LayoutFrameNeed>& needs, const LayoutSheetShape& shape);

// The shape of the sheets the sample data lays a sprite-set row out on.
// The front-end rows (0 to 5): a grid of 400 frames of 24 modules (more
// where the table's frames need them: the binding screens' 301 and 303, the
// garage's 56), with by
// hand the main page's five buttons (frame 281 modules 1 to 5) down the
// middle of the 960 x 640 page, their icons (frames 109 to 113, one 40 x 40
// module from the picture's bright corner ending at the paint point,
// centred vertically), the sliders' bars (frame 125), the underlay runs 72
// to 85 and 365 to 389 (one module, each frame one middle width wider) and
// the title's banner in frame 1, the list rows (frames 40 and 41: 380 x 60
// with their tap box), the corner controls (frame 19), the free race's
// pages (frames 54, 55 and 59: the lists down the left, pictures and
// descriptions on the right), the big buttons of frames 179 and 143, the
// question's and message's boxes (138, 195), the money and progress panels
// (282, 283), the binding buttons' underlay 397 (300 wide, painting
// nothing) and the race-type switch's marker (frame
// 55 module 9 naming frame 398, whose four modules give its touch box and
// caption points), and what the paint table needs: the cells' icon (frame
// 146, 40 x 40) and their mark (animation 43 running through four 24 x 24
// frames after the grid's 400), and in row 1 the language flags (96 x 64
// each: the flag inside a frame of its look). Laid out by hand too: the
// shop's pages (193, 194), a new game's details (218), the login (220), the binding pages (301, 303), the
// display, extras and multiplayer pages (180, 268, 280), the tables and
// their buttons (100, 121, 123, 124, 182 to 186), the bonus page (58) and
// the career event's buttons (59). Rows 0 to 5, 7 and 8 paint from
// the menu skin (MenuSkin.h): row 3 the title's banner, row 4 a flag and
// row 5 a track's preview in every frame. The in-game rows (6 to 8): a grid of 90
// frames of 60 modules with the bindings' empty underlay (frame 86), the
// debriefing's lines (frame 33), the multiplayer results page (frames 22
// and 32, its list's rows 26 and 27, in row 6) and the
// pause page's six buttons (frame 12 modules 1
// to 6) and the sliders' bars (frame 13) by hand; row 7 adds the
// countdown's steps (frames 0 to 3, 96 x 96 centred on their point) and
// the achievement banner (frame 8, 604 x 108); the steps read "1", "2", "3"
// and "GO" (96 x 96 on the skin).
LayoutSheetShape MenuSampleSheetShape(int row);

// The nine sprite-set rows as the sample data holds them, the title set
// once per language: pairs of a name below the resource folder and its
// bytes (each sheet with its picture: its pieces of the skin, or a 64 x 64
// ramp).
std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MenuSpriteSetFiles();

} // namespace testsupport
