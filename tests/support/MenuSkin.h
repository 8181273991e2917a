#pragma once
// The picture the sample's menu sheets paint from (the front end's and the
// in-game menu's rows): button faces with a border, normal and pressed, in
// pieces a face of any width is put together from; whole buttons, arrows
// and icon buttons; the main menu's icons; a corner bracket; a panel, list
// rows and a slider; an on/off switch, tabs, a price tag, a track's
// preview, a flag, the title's banner, the start countdown's steps and the
// language page's flags with their frames, a caption box's tiles. A
// small palette: a dark blue panel, blue faces with a light border, orange
// pressed faces, white and yellow marks (and grass and road greys for the
// track's preview, the flags' own colours).
#include <cstdint>
#include <vector>

namespace testsupport {

// A rectangle of the skin picture a module shows.
struct SkinPiece {
    std::int16_t x, y, width, height;
};

namespace skin {
constexpr int kWidth = 512, kHeight = 2048;
// The panel every module without a piece of its own shows (the picture's
// top-left corner): dark blue with a light border along its top and left.
constexpr SkinPiece kPanel{0, 0, 512, 64};
// The faces of the text buttons, 48 high: a left cap, a 40-wide middle to
// repeat, a right cap; normal and pressed.
constexpr int kFaceHeight = 48, kCapWidth = 12, kMiddleWidth = 40;
constexpr SkinPiece kFaceLeft{0, 64, kCapWidth, kFaceHeight};
constexpr SkinPiece kFaceMiddle{12, 64, kMiddleWidth, kFaceHeight};
constexpr SkinPiece kFaceRight{52, 64, kCapWidth, kFaceHeight};
constexpr SkinPiece kPressedLeft{0, 112, kCapWidth, kFaceHeight};
constexpr SkinPiece kPressedMiddle{12, 112, kMiddleWidth, kFaceHeight};
constexpr SkinPiece kPressedRight{52, 112, kCapWidth, kFaceHeight};
// A corner bracket (its corner top left), drawn mirrored for the others.
constexpr SkinPiece kCorner{72, 64, 10, 10};
// Whole buttons: 160 x 60, normal and pressed.
constexpr SkinPiece kButton{0, 160, 160, 60};
constexpr SkinPiece kButtonPressed{160, 160, 160, 60};
// 60 x 60 icon buttons: arrows left and right, online (a globe), info.
constexpr SkinPiece kArrowLeft{0, 224, 60, 60};
constexpr SkinPiece kArrowLeftPressed{60, 224, 60, 60};
constexpr SkinPiece kArrowRight{120, 224, 60, 60};
constexpr SkinPiece kArrowRightPressed{180, 224, 60, 60};
constexpr SkinPiece kOnline{240, 224, 60, 60};
constexpr SkinPiece kOnlinePressed{300, 224, 60, 60};
constexpr SkinPiece kInfo{360, 224, 60, 60};
constexpr SkinPiece kInfoPressed{420, 224, 60, 60};
// 48 x 48 icons: a chequered flag, a cup, two people, a gear, a star, a dot.
constexpr SkinPiece kIconFlag{0, 288, 48, 48};
constexpr SkinPiece kIconCup{48, 288, 48, 48};
constexpr SkinPiece kIconPeople{96, 288, 48, 48};
constexpr SkinPiece kIconGear{144, 288, 48, 48};
constexpr SkinPiece kIconStar{192, 288, 48, 48};
constexpr SkinPiece kIconDot{240, 288, 48, 48};
// A slider's bar (200 x 12) and knob (20 x 24).
constexpr SkinPiece kSliderBar{0, 340, 200, 12};
constexpr SkinPiece kSliderKnob{208, 336, 20, 24};
// A see-through dark veil, 512 x 384, laid edge to edge over the race behind
// the in-game menus: a quarter of the 1024 x 768 they are painted in, so
// that at every window size the game offers the tiles' edges fall on whole
// pixels (a tile's painted box rounds outwards, and two tiles that share a
// pixel row would darken it twice). It runs across the whole skin inside a
// band of the same colour, so that a filtered edge takes no other colour.
constexpr SkinPiece kVeil{0, 1536, 512, 384};
constexpr std::int16_t kVeilBand = 4;  // the band's rows above and below the veil
// A wide row, 380 x 60, and the selected one (the text fields' faces and
// the in-game lists' rows).
constexpr SkinPiece kListRow{0, 360, 380, 60};
constexpr SkinPiece kListRowSelected{0, 420, 380, 60};
// An on/off switch, 200 x 40: on, a lit track with its knob at the right
// and its caption's place left of the knob; off, a dark track with the knob
// at the left and the caption's place right of it. Normal and pressed.
constexpr int kSwitchWidth = 200, kSwitchHeight = 40;
constexpr SkinPiece kSwitchOn{0, 484, kSwitchWidth, kSwitchHeight};
constexpr SkinPiece kSwitchOnPressed{200, 484, kSwitchWidth, kSwitchHeight};
constexpr SkinPiece kSwitchOff{0, 528, kSwitchWidth, kSwitchHeight};
constexpr SkinPiece kSwitchOffPressed{200, 528, kSwitchWidth, kSwitchHeight};
// Where a switch's caption is centred: on (left of the knob), off (right).
constexpr int kSwitchOnCaptionX = 80, kSwitchOffCaptionX = 120, kSwitchCaptionY = 20;
// A tab, 250 x 56, open at the bottom: not chosen (dark) and chosen (a face).
constexpr SkinPiece kTab{0, 612, 250, 56};
constexpr SkinPiece kTabChosen{256, 612, 250, 56};
// A price tag, 60 x 60, normal and pressed.
constexpr SkinPiece kPriceTag{400, 484, 60, 60};
constexpr SkinPiece kPriceTagPressed{400, 548, 60, 60};
// A track's preview, 320 x 200: a closed road on grass with a start line.
constexpr SkinPiece kTrackPreview{0, 672, 320, 200};
// A flag, 48 x 32.
constexpr SkinPiece kFlag{320, 672, 48, 32};
// Two paint swatches a list row is tinted with: the body colour's
// (110 x 40) and the second colour's (70 x 40), white.
constexpr SkinPiece kSwatchBody{320, 708, 110, 40};
constexpr SkinPiece kSwatchSecond{320, 752, 70, 40};
// The title's banner, 192 x 60: a chequered flag and the game's name.
constexpr SkinPiece kTitleBanner{320, 796, 192, 60};
// The start countdown's steps, 96 x 96 each: "3", "2", "1", "GO".
constexpr int kCountSize = 96;
constexpr SkinPiece kCountThree{0, 876, kCountSize, kCountSize};
constexpr SkinPiece kCountTwo{96, 876, kCountSize, kCountSize};
constexpr SkinPiece kCountOne{192, 876, kCountSize, kCountSize};
constexpr SkinPiece kCountGo{288, 876, kCountSize, kCountSize};
// A value chooser's face, 250 x 48: a face with an arrow at each end;
// normal and pressed.
constexpr SkinPiece kChooser{0, 976, 256, 48};
constexpr SkinPiece kChooserPressed{256, 976, 256, 48};
// The language page's flags, 88 x 56, in the languages' order: British
// English, French, German, Spanish, Italian, Japanese, Brazilian
// Portuguese, Chinese, Korean.
constexpr int kLanguageCount = 9;
constexpr std::int16_t kLanguageFlagWidth = 88, kLanguageFlagHeight = 56;
constexpr SkinPiece kLanguageFlags[kLanguageCount] = {
    {88, 66, 88, 56},   {176, 66, 88, 56},  {264, 66, 88, 56},  {352, 66, 88, 56}, {322, 162, 88, 56},
    {414, 162, 88, 56}, {384, 362, 88, 56}, {384, 420, 88, 56}, {386, 878, 88, 56}};
// A flag's 4-wide frame in its three looks (normal, pressed, chosen): a
// strip along the top and bottom (96 x 4) and one down each side (4 x 56).
constexpr std::int16_t kFlagEdge = 4;
constexpr int kFlagLooks = 3;
constexpr SkinPiece kFlagEdgeAcross[kFlagLooks] = {{386, 938, 96, 4}, {386, 944, 96, 4}, {386, 950, 96, 4}};
constexpr SkinPiece kFlagEdgeDown[kFlagLooks] = {{476, 878, 4, 56}, {482, 878, 4, 56}, {488, 878, 4, 56}};
// A caption box put together from tiles (the storyboards' captions): a
// panel 40 x 40, its 24 x 24 middle the tile of fill repeated behind the
// text, the 8 pixels around it the border (a light line with rounded corners
// outside a margin of fill) that the edges and corners are cut from; and the
// bottom border with a tail hanging from its left or its right end.
constexpr std::int16_t kCaptionTile = 24, kCaptionBorder = 8, kCaptionTailHeight = 14;
constexpr SkinPiece kCaptionBox{444, 66, kCaptionTile + 2 * kCaptionBorder, kCaptionTile + 2 * kCaptionBorder};
constexpr SkinPiece kCaptionTailLeft{444, 110, kCaptionTile, kCaptionBorder + kCaptionTailHeight};
constexpr SkinPiece kCaptionTailRight{472, 110, kCaptionTile, kCaptionBorder + kCaptionTailHeight};
// The controller's inputs, 40 x 40 each, two rows of twelve below the
// pieces above, in the order of the menus' icon frames (the front end's
// from 309, the in-game menu's from 39): buttons as numbered discs, the
// hat as a cross with the pushed arm lit, the sticks (1 for axes 0 and 1,
// 2 for axes 2 and 3) as a ring with the knob pushed and the ring lit on
// that side; then the waiting mark (three dots) and the mark of an input
// without a picture (a dash). Two places stay empty: no input shows them.
constexpr int kPadIconSize = 40, kPadIconCount = 24;
constexpr SkinPiece PadIcon(int n) {
    return {static_cast<std::int16_t>(kPadIconSize * (n % 12)), static_cast<std::int16_t>(1024 + kPadIconSize * (n / 12)),
            kPadIconSize, kPadIconSize};
}
// Whole buttons, 160 x 60, normal and pressed, whose faces say what they
// do: a tick (apply; also restore the defaults) and a round arrow (back to
// the defaults).
constexpr SkinPiece kTickButton{0, 1108, 160, 60};
constexpr SkinPiece kTickButtonPressed{160, 1108, 160, 60};
constexpr SkinPiece kResetButton{0, 1172, 160, 60};
constexpr SkinPiece kResetButtonPressed{160, 1172, 160, 60};
// 40 x 40 scroll arrows of the lists that run down a page: up and down,
// normal and pressed.
constexpr SkinPiece kArrowUp{324, 1108, 40, 40};
constexpr SkinPiece kArrowUpPressed{368, 1108, 40, 40};
constexpr SkinPiece kArrowDown{412, 1108, 40, 40};
constexpr SkinPiece kArrowDownPressed{456, 1108, 40, 40};
// The garage's ratings. A rating's bar is three layers of one size laid on
// each other: its dark track (160 x 12), the yellow fill of the car as it
// stands and, over it, the fill a level looked at would give: a green edge
// round a faint green, through which the yellow shows (each layer is cut
// short where its value ends). A dark panel (312 x 160) stands behind the
// three ratings; the car's class (three classes) shows as a badge of one to
// three stars (80 x 40).
constexpr SkinPiece kRatingTrack{0, 1240, 160, 12};
constexpr SkinPiece kRatingFill{164, 1240, 160, 12};
constexpr SkinPiece kRatingPreview{328, 1240, 160, 12};
constexpr SkinPiece kRatingsPanel{0, 1272, 312, 160};
constexpr int kCarClasses = 3;
constexpr SkinPiece kClassBadges[kCarClasses] = {{0, 1440, 80, 40}, {84, 1440, 80, 40}, {168, 1440, 80, 40}};
// A player's readiness in the game rooms' lists, 32 x 32: a yellow tick
// (ready); the waiting mark is the controller's (three dots).
constexpr SkinPiece kReadyMark{252, 1440, 32, 32};
// The server lists' small marks of a room. Its cars' class (classes 0 to
// 3), a badge of one to four stars, 52 x 28.
constexpr int kListClasses = 4;
constexpr SkinPiece kListClassBadges[kListClasses] = {
    {0, 1488, 52, 28}, {56, 1488, 52, 28}, {112, 1488, 52, 28}, {168, 1488, 52, 28}};
// Its race type, 32 x 32, white: a chequered flag (a race), a rabbit's head
// (the rabbit chase), a skull (the last one standing) and an arrow down a
// lane (the drag race).
constexpr SkinPiece kModeRace{224, 1488, 32, 32};
constexpr SkinPiece kModeRabbit{260, 1488, 32, 32};
constexpr SkinPiece kModeLastMan{296, 1488, 32, 32};
constexpr SkinPiece kModeDrag{332, 1488, 32, 32};
// The front end's list rows, 232 x 60, and the selected one: four of them
// run across the garage's page side by side.
constexpr SkinPiece kListEntry{0, 1932, 232, 60};
constexpr SkinPiece kListEntrySelected{240, 1932, 232, 60};
} // namespace skin

// Every piece of the skin picture by name, each once (the veil with the
// band of its colour around it), for the check that no two share a texel
// and that the picture paints nothing outside them.
struct NamedSkinPiece {
    const char* name;
    SkinPiece piece;
};
std::vector<NamedSkinPiece> MenuSkinPieces();

// The skin picture's texels, skin::kWidth x skin::kHeight, four bytes each
// (B, G, R, A), rows top first; transparent where no piece lies. A sheet's
// own picture holds only the pieces its modules show (MenuLayoutSheets.h).
const std::vector<std::uint8_t>& MenuSkinTexels();

} // namespace testsupport
