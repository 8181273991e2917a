#pragma once
// The sample set's whole-screen pictures, painted as the game's own: the
// loading screen's splash (a road running into a sunset, a car on it and
// the game's name over the sky; a small flag of the splash's language in
// the top right corner), the loading animation (a turning wheel), the film
// studio's logo and the career chapters' storyboard pages (three comic
// panels of the chapter's place). Each a 32-bit TGA.
#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Where the splash paints what a player looks for, in the picture's texels.
namespace splash {
constexpr int kHeight = 128;
// The wide splash is 256 wide, the 4:3 one 128.
constexpr int kWideWidth = 256, kNarrowWidth = 128;
// The horizon: sky above, ground and road below.
constexpr int kHorizon = 76;
// The game's name "DRIVON" in block letters (support/PixelFont.h), `scale`
// texels a cell, its top left at (x, y), in kTitleInk over a dark shadow.
struct Title {
    int x, y, scale;
};
constexpr Title TitleAt(int width) {
    return width >= kWideWidth ? Title{(kWideWidth - (6 * 6 * 4 - 4)) / 2, 10, 4}
                               : Title{(kNarrowWidth - (6 * 6 * 3 - 3)) / 2, 24, 3};
}
constexpr std::uint8_t kTitleInk[3] = {255, 214, 72};
// The sky's colour at the top row and just above the horizon (a sunset).
constexpr std::uint8_t kSkyTop[3] = {34, 22, 78};
constexpr std::uint8_t kSkyLow[3] = {250, 132, 66};
// The road's asphalt straight below the horizon's middle and near the
// bottom edge.
constexpr std::uint8_t kAsphalt[3] = {58, 58, 68};
} // namespace splash

// A splash `width` (splash::kWideWidth or kNarrowWidth) wide; `language`
// the file name's code ("_us", "_fr", ...; "_international" shows a globe,
// "" the language-neutral splash no flag).
std::vector<std::uint8_t> SplashPictureTga(int width, const std::string& language);

// The loading animation's picture: eight 16 x 16 cells in a row, a wheel
// turned a little further in each, the last step leading back to the first.
std::vector<std::uint8_t> LoadingWheelPictureTga();

// The film studio's logo, 256 x 128: a golden film reel and the studio's
// name "SOLVANE" on a dark ground, the bottom left dark for the line of
// text the game writes over it.
namespace studiologo {
constexpr int kWidth = 256, kHeight = 128;
constexpr int kNameX = (kWidth - (7 * 6 * 4 - 4)) / 2, kNameY = 68, kNameScale = 4;
constexpr std::uint8_t kGold[3] = {236, 184, 64};
} // namespace studiologo
std::vector<std::uint8_t> StudioLogoPictureTga();

// A chapter's storyboard page, 256 x 128, laid out as its sheet's panels
// are: the top left and top right quarters and the bottom half, each a
// scene framed in white on a black page. `chapter` 0 to 10 (the eleventh
// only closes the career); an intro shows the player's car, the rival's
// and the two racing; an outro the finish line, the trophy and the
// celebration.
std::vector<std::uint8_t> StoryboardPictureTga(int chapter, bool intro);

} // namespace testsupport
