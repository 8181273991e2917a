#pragma once
// The picture the sample's menu sheets paint from (the front end's and the
// in-game menu's rows): button faces with a border, normal and pressed, in
// pieces a face of any width is put together from; whole buttons, arrows
// and icon buttons; the main menu's icons; a corner bracket; a panel, list
// rows and a slider. A small palette: a dark blue panel, blue faces with a
// light border, orange pressed faces, white and yellow marks.
#include <cstdint>
#include <vector>

namespace testsupport {

// A rectangle of the skin picture a module shows.
struct SkinPiece {
    std::int16_t x, y, width, height;
};

namespace skin {
constexpr int kWidth = 512, kHeight = 512;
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
// A rating's step: a filled block (60 x 12) that lies on a slider's bar.
constexpr SkinPiece kRatingStep{232, 340, 60, 12};
// A list row, 380 x 60, and the selected row.
constexpr SkinPiece kListRow{0, 360, 380, 60};
constexpr SkinPiece kListRowSelected{0, 420, 380, 60};
} // namespace skin

// The skin picture, a 32-bit TGA of skin::kWidth x skin::kHeight
// (transparent where no piece lies).
std::vector<std::uint8_t> MenuSkinPictureTga();

} // namespace testsupport
