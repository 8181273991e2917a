#include "support/MenuSpriteRequirements.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>

#include "support/MenuSkin.h"

namespace testsupport {

const std::vector<LayoutFrameNeed>& MenuLayoutNeeds(int row) {
    // Frame 2 module 0 is every page's own element.
    static const std::vector<LayoutFrameNeed> kRows[9] = {
        // 0: the front-end elements.
        {{2, 0},     {19, 7},    {20, 6},    {28, 6},    {54, 9},    {55, 10},   {56, 33},   {58, 17},
         {59, 21},   {67, 3},    {100, 1},   {121, 1},   {123, 1},   {124, 4},   {125, 12},  {138, 2},
         {143, 2},   {179, 6},   {180, 8},   {182, 2},   {183, 4},   {184, 3},   {185, 3},   {186, 5},
         {193, 4},   {194, 10},  {195, 3},   {196, 7},   {197, 7},   {218, 15},  {220, 10},  {267, 4},   {268, 2},   {280, 2},
         {281, 5},   {301, 55},  {303, 57}},
        {},
        {},
        {},
        {},
        {},
        // 6: the in-game menu.
        {{2, 0}, {12, 11}, {13, 12}, {14, 46}, {15, 57}, {21, 3}, {22, 2}, {32, 1}, {33, 3}, {35, 2}},
        // 7: the in-game results.
        {{6, 0}, {7, 0}},
        // 8: the question sheet.
        {{5, 7}},
    };
    static const std::vector<LayoutFrameNeed> kNone;
    return row >= 0 && row < 9 ? kRows[row] : kNone;
}

const MenuPaintNeed& MenuPaintNeeds(int row) {
    static const MenuPaintNeed kRows[9] = {
        // 0: the third backdrop, the money and progress panels, the
        // selector cells' icon and mark that states put in, and the game
        // rooms' ready and waiting marks, and the server lists' marks of a
        // room's car class and race type.
        {{66, 146, 292, 293, 198, 199, 234, 235, 236, 237, 238, 239, 240, 241}, {43}},
        // 1: the nine language flags, three frames each.
        {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26}, {}},
        // 2: the backdrop and the layer the second backdrop style adds.
        {{2, 3}, {}},
        // 3: the title's banner.
        {{1}, {}},
        {},
        {},
        // 6: the backdrop behind the in-game menus.
        {{2}, {}},
        // 7: the start countdown's four steps and the achievement banner.
        {{0, 1, 2, 3, 8}, {}},
        {},
    };
    static const MenuPaintNeed kNone;
    return row >= 0 && row < 9 ? kRows[row] : kNone;
}

namespace {

// A module box no builder reads, kept so that the frame's modules keep
// their numbers.
constexpr std::array<std::int16_t, 4> kSpare = {0, 0, 12, 12};

// A frame laid out by hand: module m is the m-th box (x, y, width, height).
void ByHand(LayoutSheetShape& shape, int frame, const std::vector<std::array<std::int16_t, 4>>& boxes) {
    int module = 0;
    for (const auto& box : boxes) shape.placed.push_back({frame, module++, box[0], box[1], box[2], box[3]});
    shape.handOnly.push_back(frame);
}


// ---- the skin: what the sheets paint ----

std::int16_t S16(int value) { return static_cast<std::int16_t>(value); }

// A module of `frame` showing a piece of the skin with its top left at (x, y).
LayoutModule Piece(int frame, int module, int x, int y, const SkinPiece& piece) {
    return {frame, module, S16(x), S16(y), piece.width, piece.height, piece.x, piece.y};
}

// The frame holds only these modules (numbered in order), whatever was
// placed on it before.
void Painted(LayoutSheetShape& shape, int frame, std::vector<LayoutModule> modules) {
    std::erase_if(shape.placed, [&](const LayoutModule& m) { return m.frame == frame; });
    int number = 0;
    for (LayoutModule& module : modules) {
        module.frame = frame;
        module.module = number++;
        shape.placed.push_back(module);
    }
    if (std::find(shape.handOnly.begin(), shape.handOnly.end(), frame) == shape.handOnly.end())
        shape.handOnly.push_back(frame);
    // More pieces than the sheet's frames hold: a count of the frame's own.
    if (number > shape.modulesPerFrame) {
        std::erase_if(shape.moduleCounts, [&](const auto& count) { return count.first == frame; });
        shape.moduleCounts.push_back({frame, number});
    }
}

// A text button's face `width` wide and centred on the line through the
// frame's origin (where a centred caption is drawn): a left cap, middles, a
// right cap.
std::vector<LayoutModule> Face(int width, bool pressed) {
    using namespace skin;
    const int top = -kFaceHeight / 2;
    std::vector<LayoutModule> modules = {Piece(0, 0, 0, top, pressed ? kPressedLeft : kFaceLeft)};
    for (int x = kCapWidth; x < width - kCapWidth; x += kMiddleWidth)
        modules.push_back(Piece(0, 0, std::min(x, width - kCapWidth - kMiddleWidth), top,
                                pressed ? kPressedMiddle : kFaceMiddle));
    modules.push_back(Piece(0, 0, width - kCapWidth, top, pressed ? kPressedRight : kFaceRight));
    return modules;
}

// An underlay's middle: it only measures (one face middle wide, one face
// high) and paints nothing.
std::vector<LayoutModule> Measure() {
    return {{0, 0, 0, 0, S16(skin::kMiddleWidth), S16(skin::kFaceHeight), 0, 0, -1, true}};
}

// The text buttons' underlay runs: the game picks frame first + n for a
// caption n middles wide (n >= 1 at the smallest), so each frame is a face
// one middle wider, two middles wider than its caption can be.
void FaceRun(LayoutSheetShape& shape, int first, int last, int offset, bool pressed) {
    for (int f = first; f <= last; ++f)
        Painted(shape, f, Face(skin::kMiddleWidth * (f - offset) + 2 * skin::kMiddleWidth, pressed));
}

// New frames after the shape's, each one piece at its origin; the first's
// number.
int AddPieceFrames(LayoutSheetShape& shape, const std::vector<SkinPiece>& pieces) {
    const int first = shape.frames;
    for (const SkinPiece& piece : pieces) Painted(shape, shape.frames++, {Piece(0, 0, 0, 0, piece)});
    return first;
}

// Animations shown as one frame each: (animation, frame).
void ShowAs(LayoutSheetShape& shape, std::initializer_list<std::pair<int, int>> shown) {
    for (const std::pair<int, int>& show : shown) {
        const int animation = show.first;
        std::erase_if(shape.animationFrames, [&](const auto& a) { return a.first == animation; });
        shape.animationFrames.push_back({animation, {show.second}});
    }
}

// The sliders' animations on the skin: the bar (normal and held) drawn
// from the bar's corner, the knob (normal and held) centred on its point.
void Sliders(LayoutSheetShape& shape, int bar, int barHeld, int knob, int knobHeld) {
    using namespace skin;
    const int bars = AddPieceFrames(shape, {kSliderBar});
    const int knobs = shape.frames++;
    Painted(shape, knobs, {Piece(0, 0, -kSliderKnob.width / 2, -kSliderKnob.height / 4, kSliderKnob)});
    ShowAs(shape, {{bar, bars}, {barHeld, bars}, {knob, knobs}, {knobHeld, knobs}});
}

// The multiplayer and online tables' width: room for the widest one's
// columns (twice the widths the pages give them).
constexpr std::int16_t kTableWidth = 880;

// The login page's links: a button face this wide, so that "Forgot your
// password?" and "Create an account" stand inside theirs.
constexpr int kLinkWidth = 300;

// A whole button (160 x 60 on the skin) drawn `width` wide from its corner:
// its left and right halves at the ends, slices of its plain middle between.
std::vector<LayoutModule> WideButton(int width, const SkinPiece& button) {
    const int half = button.width / 2, quarter = button.width / 4;
    std::vector<LayoutModule> modules = {Piece(0, 0, 0, 0, {button.x, button.y, S16(half), button.height})};
    for (int x = half; x < width - half; x += half)
        modules.push_back(Piece(0, 0, std::min(x, width - 2 * half), 0,
                                {S16(button.x + quarter), button.y, S16(half), button.height}));
    modules.push_back(Piece(0, 0, width - half, 0, {S16(button.x + half), button.y, S16(half), button.height}));
    return modules;
}

// A see-through face (a panel, a row) drawn `width` wide from its corner:
// its left and right halves at the ends and slices of its plain middle
// edge to edge between, none laid over another (where two lay over each
// other, the face would show darker there).
std::vector<LayoutModule> WideFace(int width, const SkinPiece& face) {
    const int half = face.width / 2, quarter = face.width / 4;
    std::vector<LayoutModule> modules = {Piece(0, 0, 0, 0, {face.x, face.y, S16(half), face.height})};
    for (int x = half; x < width - half; x += half)
        modules.push_back(Piece(0, 0, x, 0, {S16(face.x + quarter), face.y, S16(std::min(half, width - half - x)), face.height}));
    modules.push_back(Piece(0, 0, width - half, 0, {S16(face.x + half), face.y, S16(half), face.height}));
    return modules;
}

// The storyboards' caption boxes (frames 68 to 82), cut from the skin's
// caption box. The game lays a box from its corner in steps of a tile (the
// top edge's width, the first left edge's height): the fill at each step,
// the edges and corners at the steps along the box's sides and corners.
// Each piece lies outside the fill's tile on its side of that point, so
// the pieces meet edge to edge around the tiles of fill, the text's place.
void CaptionBoxTiles(LayoutSheetShape& shape) {
    using namespace skin;
    const int t = kCaptionTile, b = kCaptionBorder;
    const auto cut = [](int x, int y, int width, int height) {
        return SkinPiece{S16(kCaptionBox.x + x), S16(kCaptionBox.y + y), S16(width), S16(height)};
    };
    // Corners: top left 68, top right 76, bottom left 72, bottom right 80.
    Painted(shape, 68, {Piece(0, 0, -b, -b, cut(0, 0, b, b))});
    Painted(shape, 76, {Piece(0, 0, 0, -b, cut(b + t, 0, b, b))});
    Painted(shape, 72, {Piece(0, 0, -b, 0, cut(0, b + t, b, b))});
    Painted(shape, 80, {Piece(0, 0, 0, 0, cut(b + t, b + t, b, b))});
    // Edges: top 73, left 70 (the first row) and 71, right 78 and 79,
    // bottom 75 and with a tail 81 (at the left end) and 82 (the right).
    Painted(shape, 73, {Piece(0, 0, 0, -b, cut(b, 0, t, b))});
    for (int left : {70, 71}) Painted(shape, left, {Piece(0, 0, -b, 0, cut(0, b, b, t))});
    for (int right : {78, 79}) Painted(shape, right, {Piece(0, 0, 0, 0, cut(b + t, b, b, t))});
    Painted(shape, 75, {Piece(0, 0, 0, 0, cut(b, b + t, t, b))});
    Painted(shape, 81, {Piece(0, 0, 0, 0, kCaptionTailLeft)});
    Painted(shape, 82, {Piece(0, 0, 0, 0, kCaptionTailRight)});
    // The fill 74.
    Painted(shape, 74, {Piece(0, 0, 0, 0, cut(b, b, t, t))});
}

// The icon frames of the controller's inputs, from `first`: each the
// skin's picture from its corner (none for the two no input shows).
void PadIcons(LayoutSheetShape& shape, int first) {
    constexpr int kUnshown[] = {5, 11};
    for (int n = 0; n < skin::kPadIconCount; ++n)
        if (std::find(std::begin(kUnshown), std::end(kUnshown), n) == std::end(kUnshown))
            Painted(shape, first + n, {Piece(0, 0, 0, 0, skin::PadIcon(n))});
}

// The front end's row 0 on the skin: the big and small text buttons' faces
// (frames 365 to 378 and 379, 388, 389, with their measuring middles 102,
// 105, 170 and 173), the storyboards' caption boxes (68 to 82), the corner
// brackets the big buttons draw around their captions (animations 19 to
// 21), whole buttons for the back, next, garage
// and quit controls and the garage message's OK (animations 4 to 6, 10 to
// 12, 99 to 101, 80 to 82), arrows (13
// to 18; the lists' scroll arrows 106 to 109), the online (1 to 3) and information (77 to 79) controls, the main
// menu's icons (frames 109 to 113, right of the caption's end, where the
// game paints them at half size), the money and progress panels (292,
// 293), and the garage's controls laid out where they are drawn (frame 20:
// previous and next car (modules 3, 4), the action button (6)).
void FrontEndSkin(LayoutSheetShape& shape) {
    using namespace skin;
    shape.skinPicture = true;
    FaceRun(shape, 365, 372, 362, false);
    FaceRun(shape, 373, 378, 371, true);
    CaptionBoxTiles(shape);
    Painted(shape, 379, Face(160, false));
    Painted(shape, 388, Face(160, true));
    Painted(shape, 389, Face(200, true));
    for (int middle : {102, 105, 170, 173}) Painted(shape, middle, Measure());
    const int corner = AddPieceFrames(shape, {kCorner});
    // The bracket sits outside the caption's corner; the game mirrors it
    // for the other three.
    for (LayoutModule& module : shape.placed)
        if (module.frame == corner) module.x = module.y = S16(-kCorner.width);
    const int button = AddPieceFrames(shape, {kButton, kButtonPressed});
    const int arrows = AddPieceFrames(shape, {kArrowLeft, kArrowLeftPressed, kArrowRight, kArrowRightPressed});
    const int online = AddPieceFrames(shape, {kOnline, kOnlinePressed});
    const int info = AddPieceFrames(shape, {kInfo, kInfoPressed});
    ShowAs(shape, {{19, corner}, {20, corner}, {21, corner}});
    for (int first : {4, 10, 99, 80})
        ShowAs(shape, {{first, button}, {first + 1, button + 1}, {first + 2, button + 1}});
    ShowAs(shape, {{13, arrows}, {14, arrows + 1}, {15, arrows + 1}, {16, arrows + 2}, {17, arrows + 3},
                   {18, arrows + 3}});
    ShowAs(shape, {{1, online}, {2, online + 1}, {3, online + 1}, {77, info}, {78, info + 1}, {79, info + 1}});
    // The scroll arrows of the lists that run down the free race's and the
    // career's pages (animations 106 up, 108 down; pressed 107 and 109),
    // drawn from the corner of their 40 x 40 touch boxes.
    const int scrolls = AddPieceFrames(shape, {kArrowUp, kArrowUpPressed, kArrowDown, kArrowDownPressed});
    ShowAs(shape, {{106, scrolls}, {107, scrolls + 1}, {108, scrolls + 2}, {109, scrolls + 3}});
    const SkinPiece icons[5] = {kIconFlag, kIconCup, kIconPeople, kIconGear, kIconStar};
    for (int i = 0; i < 5; ++i) Painted(shape, 109 + i, {Piece(0, 0, 16, -kIconFlag.height / 2, icons[i])});
    // The decorations beside the main menu, the third backdrop and the
    // free race pages' frame 30 (shown from their right column's corner
    // whatever the page holds, so that a box there would stand empty on the
    // track page) stay bare.
    for (int bare : {9, 10, 30, 66}) Painted(shape, bare, {{0, 0, 0, 0, 1, 1, 0, 0, -1, true}});
    Painted(shape, 292, {Piece(0, 0, 0, 0, {kPanel.x, kPanel.y, 260, 44})});
    Painted(shape, 293, {Piece(0, 0, 0, 0, {kPanel.x, kPanel.y, 220, 72})});
    Painted(shape, 20, {{0, 0, 0, 0, 12, 12}, {0, 0, 0, 0, 12, 12}, {0, 0, 0, 0, 12, 12},
                        {0, 0, 120, 290, 60, 60}, {0, 0, 780, 290, 60, 60}, {0, 0, 0, 0, 12, 12},
                        {0, 0, 780, 560, 160, 60}});
    for (LayoutModule& module : shape.placed)
        if (module.frame == 20) module.empty = true;
    // The shop's rows (frames 196 and 197): a strip of the list row's face
    // (a border along its top), the other modules painting nothing.
    for (int rowFrame : {196, 197})
        for (LayoutModule& module : shape.placed)
            if (module.frame == rowFrame) {
                if (module.module == 0) {
                    const SkinPiece& face = rowFrame == 196 ? kListRow : kListRowSelected;
                    module.sourceX = face.x;
                    module.sourceY = face.y;
                } else {
                    module.empty = true;
                }
            }
    // The lists' rows (frames 40 and 41): the row's face, its other modules
    // (tap box corners and text points) painting nothing.
    for (int rowFrame : {40, 41})
        for (LayoutModule& module : shape.placed)
            if (module.frame == rowFrame) {
                if (module.module == 0) {
                    const SkinPiece& face = rowFrame == 40 ? kListEntry : kListEntrySelected;
                    module.sourceX = face.x;
                    module.sourceY = face.y;
                } else {
                    module.empty = true;
                }
            }
    Sliders(shape, 23, 24, 25, 26);
    // The switches (animations 30 to 33: on, on pressed, off, off
    // pressed), drawn from the corner of their 200 x 40 touch box.
    const int switches = AddPieceFrames(shape, {kSwitchOn, kSwitchOnPressed, kSwitchOff, kSwitchOffPressed});
    ShowAs(shape, {{30, switches}, {31, switches + 1}, {32, switches + 2}, {33, switches + 3}});
    // The shop's two sections as tabs (animations 55 and 58, pressed 56
    // and 59).
    const int tabs = AddPieceFrames(shape, {kTab, kTabChosen});
    ShowAs(shape, {{55, tabs}, {56, tabs + 1}, {58, tabs}, {59, tabs + 1}});
    // The garage's price icon (animation 87, pressed 88 and 89).
    const int price = AddPieceFrames(shape, {kPriceTag, kPriceTagPressed});
    ShowAs(shape, {{87, price}, {88, price + 1}, {89, price + 1}});
    // The value choosers (animation 61, pressed 62), the track arrows
    // (67 and 69, pressed 68 and 70), the login page's fields (64, 65)
    // and links (71, 72; a button as wide as its longest caption).
    const int chooser = AddPieceFrames(shape, {kChooser, kChooserPressed});
    const int field = AddPieceFrames(shape, {kListRow, kListRowSelected});
    const int link = shape.frames;
    Painted(shape, shape.frames++, WideButton(kLinkWidth, kButton));
    Painted(shape, shape.frames++, WideButton(kLinkWidth, kButtonPressed));
    ShowAs(shape, {{61, chooser}, {62, chooser + 1}, {67, arrows}, {68, arrows + 1}, {69, arrows + 2},
                   {70, arrows + 3}, {64, field}, {65, field + 1}, {71, link}, {72, link + 1}});
    // The details' confirm button (animation 40, pressed 41 and 42) and
    // the career event's three buttons (37 appearing, 74, pressed 75 and
    // 76).
    ShowAs(shape, {{40, button}, {41, button + 1}, {42, button + 1}, {37, button}, {74, button}, {75, button + 1},
                   {76, button + 1}});
    // The paint list's rows are tinted by two layers on their face: frame
    // 61 the body colour's swatch, 60 the second colour's.
    Painted(shape, 61, {Piece(0, 0, 16, 10, kSwatchBody)});
    Painted(shape, 60, {Piece(0, 0, 140, 10, kSwatchSecond)});
    // The tables' rows (frames 226, 227, 98 and 84; chosen 231, 232, 99
    // and 85): as wide as the tables and 36 high, the panel's (the chosen,
    // a selected list row's) two ends with a plain middle between, a
    // border along the top; their backgrounds (225, 95, 83) paint nothing.
    for (const auto& [row, chosen] : {std::pair{226, 231}, std::pair{227, 232}, std::pair{98, 99}, std::pair{84, 85}}) {
        Painted(shape, row, WideFace(kTableWidth, {kPanel.x, kPanel.y, kPanel.width, 36}));
        Painted(shape, chosen, WideFace(kTableWidth, {kListRowSelected.x, kListRowSelected.y, kListRowSelected.width, 36}));
    }
    for (int background : {225, 95, 83}) Painted(shape, background, {{0, 0, 0, 0, 12, 12, 0, 0, -1, true}});
    // The display page's apply control and the binding pages' defaults
    // controls share one look (animation 93, pressed 94 and 95): a button
    // with a tick. The gamepad page's rebind controls (90, pressed 91 and
    // 92) a whole button. The extras' web link (84, pressed 85 and 86) the
    // online control's globe.
    const int tick = AddPieceFrames(shape, {kTickButton, kTickButtonPressed});
    ShowAs(shape, {{93, tick}, {94, tick + 1}, {95, tick + 1}, {90, button}, {91, button + 1}, {92, button + 1},
                   {84, online}, {85, online + 1}, {86, online + 1}});
    // The controller's inputs (frames 309 to 332), each where its icon's
    // box lies.
    PadIcons(shape, 309);
    // The binding pages' rows (frame 306) a list row's face.
    Painted(shape, 306, {Piece(0, 0, 0, 0, kListRow)});
    // The game rooms' ready mark (frame 198) and waiting mark (199, the
    // controller's three dots), 32 x 32, drawn from their column's middle
    // (the lists put an unmeasured mark's corner there) and centred in the
    // 36 high rows.
    Painted(shape, 198, {Piece(0, 0, -16, 2, kReadyMark)});
    const SkinPiece dots = skin::PadIcon(22);
    Painted(shape, 199, {Piece(0, 0, -16, 2, {S16(dots.x + 4), S16(dots.y + 4), 32, 32})});
    // The server lists' marks of a room, centred in the 36 high rows. Its
    // cars' class (frames 240, 239, 238, 241 for classes 0 to 3), 52 x 28,
    // in the middle of its 56 wide column (the lists put an unmeasured
    // mark's corner at a left-aligned column's start); its race type (234
    // a race, 235 the rabbit chase, 236 the last one standing, 237 the drag
    // race), 32 x 32, under the right-aligned column's header, whose end is
    // the mark's corner.
    const int classFrames[kListClasses] = {240, 239, 238, 241};
    for (int c = 0; c < kListClasses; ++c)
        Painted(shape, classFrames[c], {Piece(0, 0, 2, 4, kListClassBadges[c])});
    for (const auto& [frame, mark] :
         {std::pair{234, kModeRace}, std::pair{235, kModeRabbit}, std::pair{236, kModeLastMan}, std::pair{237, kModeDrag}})
        Painted(shape, frame, {Piece(0, 0, -40, 2, mark)});
    // The garage's ratings: each rating's three layers (frames 201 to 203:
    // the track, the fill as the car stands, the fill of the level looked
    // at), the panel behind the ratings (224) and the car's class badges
    // (210, 209, 208 for classes 0 to 2; also the class chooser's icon).
    Painted(shape, 201, {Piece(0, 0, 0, 0, kRatingTrack)});
    Painted(shape, 202, {Piece(0, 0, 0, 0, kRatingFill)});
    Painted(shape, 203, {Piece(0, 0, 0, 0, kRatingPreview)});
    Painted(shape, 224, {Piece(0, 0, 0, 0, kRatingsPanel)});
    for (int c = 0; c < kCarClasses; ++c) Painted(shape, 210 - c, {Piece(0, 0, 0, 0, kClassBadges[c])});
    // The 160 x 60 buttons with captions (next, back, quit, the garage's
    // action and its message's OK, the message's answer, a new game's
    // confirm, a career event's buttons) mark a frame whose modules give their
    // touch box (the whole button) and the caption's box inside the border.
    const int marker = shape.frames++;
    Painted(shape, marker,
            {{0, 0, 0, 0, 12, 12, 0, 0, -1, true},
             {0, 0, 148, 48, 12, 12, 0, 0, -1, true},
             {0, 0, 14, 4, 132, 52, 0, 0, -1, true}});
    // Captioned sprites of other sizes likewise: the value choosers (a
    // new game's details, frame 218 modules 4 to 6; the caption between
    // the arrows), the shop's tabs (frame 193 modules 3, 4) and the login
    // page's fields (frame 220 modules 3, 5) and links (6 to 8).
    // (The tab's caption sits low in the box: its box ends above the
    // tab's bottom.)
    const auto markerOf = [&](const SkinPiece& face, int inset, int captionHeight) {
        const int frame = shape.frames++;
        Painted(shape, frame,
                {{0, 0, 0, 0, 12, 12, 0, 0, -1, true},
                 {0, 0, S16(face.width - 12), S16(face.height - 12), 12, 12, 0, 0, -1, true},
                 {0, 0, S16(inset), 4, S16(face.width - 2 * inset), S16(captionHeight), 0, 0, -1, true}});
        return frame;
    };
    // The choosers' caption between their arrows (which end 20 in): room
    // for the longest race type, "Last man standing".
    const int chooserMarker = markerOf(kChooser, 24, kChooser.height - 8);
    const int tabMarker = markerOf(kTab, 20, kTab.height - 24);
    const int fieldMarker = markerOf(kListRow, 16, kListRow.height - 8);
    const int linkMarker = markerOf({0, 0, S16(kLinkWidth), kButton.height}, 14, kButton.height - 8);
    for (LayoutModule& module : shape.placed) {
        const auto in = [&](int frame, std::initializer_list<int> modules) {
            return module.frame == frame && std::find(modules.begin(), modules.end(), module.module) != modules.end();
        };
        int nested = -1;
        if (in(19, {4, 5, 6}) || in(20, {6}) || in(218, {11}) || in(195, {3}) || in(267, {4}) ||
            in(59, {7, 8, 17}))
            nested = marker;
        if (in(220, {6, 7, 8})) nested = linkMarker;
        if (in(218, {4, 5, 6})) nested = chooserMarker;
        if (in(193, {3, 4})) nested = tabMarker;
        if (in(220, {3, 5})) nested = fieldMarker;
        if (nested >= 0) module = {module.frame, module.module, module.x, module.y, 0, 0, 0, 0, nested};
    }
}

// The backdrop sheet (row 2) on the skin: a bar along the top under the
// title and the panels (frame 3, always drawn) and one along the bottom
// (frame 2, the second style's), both see-through enough for the scene
// behind.
void BackdropSkin(LayoutSheetShape& shape) {
    shape.skinPicture = true;
    const SkinPiece top{16, 4, 480, 60}, bottom{16, 0, 480, 60};
    Painted(shape, 3, {Piece(0, 0, 0, 0, top), Piece(0, 0, 480, 0, top)});
    Painted(shape, 2, {Piece(0, 0, 0, 580, bottom), Piece(0, 0, 480, 580, bottom)});
}

// The in-game menu's row 6 on the skin: the text buttons' faces (72 to 85,
// measured by the middles 5 and 6) and the corner brackets (animation 0).
void InGameSkin(LayoutSheetShape& shape) {
    shape.skinPicture = true;
    // The backdrop (frame 2, also the pages' element) keeps its modules'
    // places (they paint nothing) and after them dims the race behind every
    // in-game page: the veil laid over the 1024 x 768 the game paints it in,
    // so that white texts read over a bright sky.
    for (int m = 0; m < shape.modulesPerFrame; ++m)
        shape.placed.push_back({2, m, S16(kLayoutCell * m), S16(kLayoutCell * 2), kLayoutBox, kLayoutBox, 0, 0, -1, true});
    int veil = shape.modulesPerFrame;
    for (int y = 0; y < 768; y += skin::kVeil.height)
        for (int x = 0; x < 1024; x += skin::kVeil.width) shape.placed.push_back(Piece(2, veil++, x, y, skin::kVeil));
    shape.moduleCounts.push_back({2, veil});
    // The binding pages' rows (frame 18, highlighted 17) a list row's face.
    Painted(shape, 18, {Piece(0, 0, 0, 0, skin::kListRow)});
    Painted(shape, 17, {Piece(0, 0, 0, 0, skin::kListRowSelected)});
    FaceRun(shape, 72, 78, 71, false);
    FaceRun(shape, 79, 85, 78, true);
    for (int middle : {5, 6}) Painted(shape, middle, Measure());
    const int corner = AddPieceFrames(shape, {skin::kCorner});
    for (LayoutModule& module : shape.placed)
        if (module.frame == corner) module.x = module.y = S16(-skin::kCorner.width);
    ShowAs(shape, {{0, corner}});
    // The binding pages' controls: the gamepad page's rebind control
    // (animation 7, pressed 8 and 9) a whole button, both pages' defaults
    // control (10, pressed 11 and 12) a button with a round arrow; the
    // controller's inputs (frames 39 to 62) as in the front end.
    const int button = AddPieceFrames(shape, {skin::kButton, skin::kButtonPressed});
    const int reset = AddPieceFrames(shape, {skin::kResetButton, skin::kResetButtonPressed});
    ShowAs(shape, {{7, button}, {8, button + 1}, {9, button + 1}, {10, reset}, {11, reset + 1}, {12, reset + 1}});
    PadIcons(shape, 39);
    // The sound page's sliders: the bar animation 1, the knob 2 (held 3).
    Sliders(shape, 1, 1, 2, 3);
}
} // namespace

LayoutSheetShape MenuSampleSheetShape(int row) {
    // The sliders (frame 125 in the front end, 13 in game), one under the
    // other down the middle of the page: each a bar wide enough for its
    // knob to move (modules 1, 4, 7, 10), the knob's box on the bar (2, 5,
    // 8, 11) and the label's box above it (3, 6, 9, 12).
    const auto sliders = [](LayoutSheetShape& shape, int frame) {
        for (int k = 0; k < 4; ++k) {
            const auto y = static_cast<std::int16_t>(170 + 100 * k);
            shape.placed.push_back({frame, 3 * k + 1, 380, y, 200, 12});
            shape.placed.push_back({frame, 3 * k + 2, 380, y, 12, 12});
            shape.placed.push_back({frame, 3 * k + 3, 380, static_cast<std::int16_t>(y - 44), 200, 36});
        }
    };
    if (row >= 6) {
        LayoutSheetShape shape{90, 60};
        for (int i = 0; i < 6; ++i)
            shape.placed.push_back({12, i + 1, 330, static_cast<std::int16_t>(100 + 80 * i), 300, 50});
        sliders(shape, 13);
        // The bindings' underlay (frame 86): wide, painting nothing.
        shape.placed.push_back({86, 0, 0, 0, 300, 40, 0, 0, -1, true});
        shape.handOnly.push_back(86);
        // The debriefing's three lines (frame 33, modules 1 to 3).
        ByHand(shape, 33, {kSpare, {200, 200, 560, 40}, {200, 260, 560, 40}, {200, 320, 560, 40}});
        if (row == 7) {
            // The countdown's steps, centred on the point they are painted
            // at, and the achievement banner, painted from its corner.
            ByHand(shape, 8, {{0, 0, 604, 108}});
            // On the skin: the steps "1", "2", "3" and "GO" (frames 0 to
            // 3; the countdown shows 2, 1, 0, then 3), the banner a dark
            // panel, its four quarters cut from the panel's plain inside.
            shape.skinPicture = true;
            const SkinPiece steps[4] = {skin::kCountOne, skin::kCountTwo, skin::kCountThree, skin::kCountGo};
            for (int step = 0; step < 4; ++step)
                Painted(shape, step, {Piece(0, 0, -skin::kCountSize / 2, -skin::kCountSize / 2, steps[step])});
            const SkinPiece quarter{16, 4, 302, 54};
            Painted(shape, 8,
                    {Piece(0, 0, 0, 0, quarter), Piece(0, 0, 302, 0, quarter), Piece(0, 0, 0, 54, quarter),
                     Piece(0, 0, 302, 54, quarter)});
        }
        // The question sheet's frames only lay out.
        if (row == 8) shape.skinPicture = true;
        if (row == 6) {
            // The back and answer buttons (modules 7 and 8) along the
            // bottom, their faces (a middle wider than the caption at each
            // side) inside the screen and above the bars the debriefing's
            // finish view draws over the screen's bottom tenth; the
            // question's text box (9 to 10) across the middle above them.
            shape.placed.push_back({12, 7, 120, 490, 300, 50});
            shape.placed.push_back({12, 8, 540, 490, 300, 50});
            // In a multiplayer game the exit button is laid out on module
            // 11: where it stands outside one (module 5, under quit; the
            // multiplayer information button laid out there stays hidden).
            shape.placed.push_back({12, 11, 330, 420, 300, 50});
            shape.placed.push_back({12, 9, 160, 180, 12, 12});
            shape.placed.push_back({12, 10, 788, 408, 12, 12});
            // The message page (frame 21): its text box (1 to 2) likewise,
            // its answer (3) where the back button lies.
            ByHand(shape, 21, {kSpare, {160, 180, 12, 12}, {788, 408, 12, 12}, {120, 490, 300, 50}});
            // The keyboard page (frame 14): twelve rows in two columns of
            // six, each a row's face (modules 33 to 38, 40 to 45), the
            // action's name (6 to 11, 20 to 25) and the key's button (13 to
            // 18, 26 to 31); the hint (32) under the rows, the defaults
            // control (46) bottom right.
            {
                std::vector<std::array<std::int16_t, 4>> keys(47, kSpare);
                const int faces[12] = {33, 34, 35, 36, 37, 38, 40, 41, 42, 43, 44, 45};
                const int labels[12] = {6, 7, 8, 9, 10, 11, 20, 21, 22, 23, 24, 25};
                const int buttons[12] = {13, 14, 15, 16, 17, 18, 26, 27, 28, 29, 30, 31};
                for (int r = 0; r < 12; ++r) {
                    const auto x = S16(60 + 440 * (r / 6)), y = S16(76 + 64 * (r % 6));
                    keys[static_cast<std::size_t>(faces[r])] = {x, y, 12, 12};
                    keys[static_cast<std::size_t>(labels[r])] = {S16(x + 16), S16(y + 12), 170, 36};
                    keys[static_cast<std::size_t>(buttons[r])] = {S16(x + 200), S16(y + 12), 170, 36};
                }
                keys[32] = {60, 460, 840, 28};
                keys[46] = {780, 490, 160, 60};
                ByHand(shape, 14, keys);
            }
            // The gamepad page (frame 15): fourteen rows in two columns of
            // seven, as the front end's gamepad page lays them out, each a
            // row's face (modules 0 to 13), the action's name (15 to 28),
            // the rebind control (44 to 57) and the bound input's icon after
            // it (30 to 43, drawn before the control, so clear of it); the
            // hint (29) above the rows, the defaults control (14) bottom
            // right beside the back button.
            {
                std::vector<std::array<std::int16_t, 4>> pad(58, kSpare);
                for (int r = 0; r < 14; ++r) {
                    const auto x = S16(60 + 440 * (r / 7)), y = S16(70 + 60 * (r % 7));
                    pad[static_cast<std::size_t>(r)] = {x, y, 12, 12};
                    pad[static_cast<std::size_t>(15 + r)] = {S16(x + 16), S16(y + 12), 150, 36};
                    pad[static_cast<std::size_t>(30 + r)] = {S16(x + 334), S16(y + 10), 40, 40};
                    pad[static_cast<std::size_t>(44 + r)] = {S16(x + 170), y, 160, 60};
                }
                pad[14] = {780, 490, 160, 60};
                pad[29] = {60, 36, 840, 28};
                ByHand(shape, 15, pad);
            }
            // The multiplayer results page: the continue button (frame 22
            // module 1) where the answer buttons stand, bottom right; the
            // position line (module 2) across the middle above it, shown
            // together with the button while the results wait; the results
            // list (frame 32 module 1) across the page under its column
            // titles (drawn a row above it), its columns' 850 units wide,
            // with room for ten racers' rows above the button. Its rows
            // (frames 26 and 27, the selected one giving the rows' height)
            // only measure: the veil reads behind their texts.
            ByHand(shape, 22, {kSpare, {540, 490, 300, 50}, {180, 250, 600, 60}});
            ByHand(shape, 32, {kSpare, {55, 100, 850, 380}});
            for (int row : {26, 27}) {
                shape.placed.push_back({row, 0, 0, 0, 850, 36, 0, 0, -1, true});
                shape.handOnly.push_back(row);
            }
            // The driving school's text (frame 35, from module 1's corner to
            // module 2's) across the middle of the page, above those buttons.
            ByHand(shape, 35, {kSpare, {130, 160, 700, 40}, {130, 400, 700, 40}});
            InGameSkin(shape);
        }
        return shape;
    }
    LayoutSheetShape shape{400, 24};
    // The frames whose modules run past the grid's.
    for (const LayoutFrameNeed& need : MenuLayoutNeeds(0))
        if (need.lastModule >= shape.modulesPerFrame) shape.moduleCounts.push_back({need.frame, need.lastModule + 1});
    for (int i = 0; i < 5; ++i) {
        shape.placed.push_back({281, i + 1, 330, static_cast<std::int16_t>(110 + 90 * i), 300, 60});
        shape.placed.push_back({109 + i, 0, -40, -20, 40, 40, 24, 24});
        shape.handOnly.push_back(109 + i);
    }
    sliders(shape, 125);
    // The big buttons of the lists of choices down the middle of the page:
    // the options' and the online main page's (frame 179, modules 1 to 6)
    // and the multiplayer main page's (frame 280, modules 1 and 2).
    for (int i = 0; i < 6; ++i)
        shape.placed.push_back({179, i + 1, 330, static_cast<std::int16_t>(110 + 80 * i), 300, 60});
    for (int i = 0; i < 2; ++i)
        shape.placed.push_back({280, i + 1, 330, static_cast<std::int16_t>(200 + 120 * i), 300, 60});
    // The online account page (frame 220): its picture (1), the name's
    // label and field (2, 3), the password's (4, 5), the login link (6),
    // the two account links (7, 8) and the remember toggle (9, 10).
    ByHand(shape, 220,
           {kSpare, {40, 100, 12, 12}, {330, 120, 300, 36}, {330, 170, 300, 50}, {330, 240, 300, 36},
            {330, 290, 300, 50}, {330, 370, 300, 50}, {330, 450, 140, 40}, {490, 450, 140, 40}, {330, 520, 40, 40},
            {380, 520, 250, 40}});
    // Its links (animations 71 and 72) drawn as its fields are (frame 64,
    // on the grid's first line): where they are touched.
    shape.animationFrames.push_back({71, {64}});
    shape.animationFrames.push_back({72, {64}});
    // The online tables (the lobby browser's, frame 121, and the room's
    // players, 123, module 1) across the page, and the small buttons
    // under them in a row (the browser's, frame 184, modules 1 to 3; the
    // room's, 186, modules 1 to 5).
    for (int table : {121, 123}) shape.placed.push_back({table, 1, 40, 100, 880, 360});
    for (int i = 0; i < 3; ++i)
        shape.placed.push_back({184, i + 1, static_cast<std::int16_t>(120 + 260 * i), 490, 200, 50});
    for (int i = 0; i < 5; ++i)
        shape.placed.push_back({186, i + 1, static_cast<std::int16_t>(40 + 180 * i), 490, 160, 50});
    // The underlay runs: each frame one middle width wider than the one
    // before.
    for (auto [first, last] : {std::pair{72, 85}, std::pair{365, 389}})
        for (int f = first; f <= last; ++f) {
            shape.placed.push_back({f, 0, 0, 0, static_cast<std::int16_t>(kLayoutBox * (1 + f - first)), kLayoutBox});
            shape.handOnly.push_back(f);
        }
    // The rows of the front end's lists (frame 40, selected 41): a 232 x 60
    // backdrop, the tap box from module 2 to module 3, the text points. A
    // row of two lines holds its title on the upper line (9) and its small
    // second text (8: a career event's medals, a bonus's count, a price)
    // at the right of the lower line.
    for (int row : {40, 41})
        ByHand(shape, row,
               {{0, 0, 232, 60}, {0, 0, 12, 12}, {0, 0, 12, 12}, {220, 48, 12, 12}, {110, 24, 12, 12},
                {16, 24, 12, 12}, {16, 24, 12, 12}, {16, 24, 12, 12}, {204, 46, 12, 12}, {16, 19, 12, 12},
                {110, 8, 12, 12}, {204, 24, 12, 12}});
    // The garage's page (frame 56): a picture's corner (1), the car's name
    // and the line under it at the top, the lists (which run across, each
    // row centred on the line from module 3 to 4, four rows side by side
    // inside the page, touched from 5 to 6) at the top, their scroll arrows (32 before, 33 after) above the lists'
    // two ends, clear of the back button, the price icon (12) and its text
    // (13) right, under the lists, and the three ratings bottom right on a
    // panel (17) beside the car: the car's class badge (18, which the
    // garage draws at half size) at the panel's top left, then a line per
    // rating, its label (19, 23, 27) and after it the three layers of its
    // bar, one on the other.
    {
        std::vector<std::array<std::int16_t, 4>> garage(34, kSpare);
        garage[1] = {330, 140, 12, 12};
        garage[3] = {126, 175, 12, 12};
        garage[4] = {822, 175, 12, 12};
        garage[5] = {16, 145, 12, 12};
        garage[6] = {932, 193, 12, 12};
        garage[10] = {330, 100, 300, 32};
        garage[12] = {860, 220, 60, 60};
        garage[13] = {660, 230, 190, 40};
        garage[16] = {330, 60, 300, 36};
        garage[17] = {640, 384, 312, 160};
        garage[18] = {652, 392, 40, 20};
        for (int r = 0; r < 3; ++r) {
            const auto y = static_cast<std::int16_t>(430 + 38 * r);
            garage[static_cast<std::size_t>(19 + 4 * r)] = {652, static_cast<std::int16_t>(y - 10), 120, 32};
            for (int k = 0; k < 3; ++k) garage[static_cast<std::size_t>(20 + 4 * r + k)] = {780, y, 160, 12};
        }
        garage[32] = {40, 76, 60, 60};
        garage[33] = {860, 76, 60, 60};
        for (std::size_t m = 0; m < garage.size(); ++m)
            shape.placed.push_back({56, static_cast<int>(m), garage[m][0], garage[m][1], garage[m][2], garage[m][3]});
        shape.handOnly.push_back(56);
    }
    // The corner controls (frame 19): the decorations 1 and 2, the online
    // (3), next (4), back (5), quit (6) and information (7) controls.
    ByHand(shape, 19,
           {kSpare, {20, 600, 12, 12}, {928, 600, 12, 12}, {880, 20, 60, 60}, {780, 560, 160, 60},
            {20, 560, 160, 60}, {20, 20, 160, 60}, {880, 100, 60, 60}});
    // The big buttons' animation 19 keeps its grid line: frame 51 lies on
    // the grid where frame 19 did.
    shape.animationFrames.push_back({19, {19 + kLayoutRows}});
    // The free race's pages: the track list (frame 54) and the race-type
    // list (frame 55) run down the left from module 3 to module 4, the
    // track's picture on the right, under the top bar and clear of the
    // backdrop's car; the race type's description (frame 55
    // modules 1 to 2) and below it the reverse switch (its label 10 left
    // of its track 9), in the sky above the backdrop's car. Frame 59 holds both pages' title (module 9, in the middle of the
    // top bar, whose lower edge is 58 units down), backdrop and arrows, the
    // track page's hint and the career page's chapter description (modules
    // 15 to 16, below the backdrop's car and the track's picture), and the
    // career's and the binding screens' list runs (modules 3 and 4).
    ByHand(shape, 54,
           {kSpare, kSpare, kSpare, {294, 194, 12, 12}, {294, 494, 12, 12}, {100, 160, 12, 12},
            {488, 520, 12, 12}, kSpare, kSpare, {560, 76, 340, 220}});
    // The race-type switch (module 9) marks frame 398: its touch box from
    // (0, 0) to (200, 40) and its two caption points.
    ByHand(shape, 55,
           {kSpare, {560, 90, 12, 12}, {888, 198, 12, 12}, {294, 170, 12, 12}, {294, 470, 12, 12}, kSpare,
            kSpare, {100, 140, 40, 40}, {100, 480, 40, 40}, kSpare, {560, 250, 12, 12}});
    for (LayoutModule& module : shape.placed)
        if (module.frame == 55 && module.module == 9) module = {55, 9, 700, 240, 0, 0, 0, 0, 398};
    // Frame 59 is the career pages' too: the event's description (1, 2),
    // information (10, 11) and stars (12, 13) on the right, its three
    // buttons (7, 8, 17) along the bottom.
    ByHand(shape, 59,
           {kSpare, {560, 140, 12, 12}, {888, 228, 12, 12}, {294, 170, 12, 12}, {294, 470, 12, 12},
            {100, 160, 12, 12}, {488, 520, 12, 12}, {200, 560, 160, 60}, {380, 560, 160, 60}, {330, 9, 300, 40},
            {560, 260, 12, 12}, {888, 288, 12, 12}, {560, 320, 12, 12}, {888, 348, 12, 12}, {540, 120, 380, 480},
            {560, 420, 12, 12}, {888, 560, 12, 12}, {560, 560, 160, 60}, kSpare, kSpare, {100, 140, 40, 40},
            {100, 480, 40, 40}});
    // The bonus page (frame 58): its title (14) at the top, the bonuses'
    // list running across (each row centred on the line from module 4 to
    // 5, clipped and touched from 2 to 3) with its arrows (16 on the left,
    // drawn pointing left, paging back; 17 on the right, drawn pointing
    // right, paging on), the description (6 to 7) and details (8 to 9) below, the
    // note (15) above the bottom; the pictures' corners (1, 12, 13).
    ByHand(shape, 58,
           {kSpare, {40, 100, 12, 12}, {80, 170, 12, 12}, {868, 230, 12, 12}, {290, 200, 12, 12}, {670, 200, 12, 12},
            {100, 290, 12, 12}, {848, 390, 12, 12}, {100, 410, 12, 12}, {848, 470, 12, 12}, kSpare, kSpare,
            {40, 100, 12, 12}, {40, 100, 12, 12}, {330, 110, 300, 40}, {330, 490, 300, 40}, {10, 170, 60, 60},
            {890, 170, 60, 60}});
    // Big buttons down the middle: the option and multiplayer pages' (frame
    // 179, modules 1 to 6) and the tutorial offer's two (frame 143).
    ByHand(shape, 179,
           {kSpare, {330, 110, 300, 60}, {330, 190, 300, 60}, {330, 270, 300, 60}, {330, 350, 300, 60},
            {330, 430, 300, 60}, {330, 510, 300, 60}});
    ByHand(shape, 143, {kSpare, {330, 250, 300, 60}, {330, 350, 300, 60}});
    // The multiplayer page's two big buttons (frame 280) and the extras'
    // button and web link (frame 268) down the middle.
    ByHand(shape, 280, {kSpare, {330, 190, 300, 60}, {330, 290, 300, 60}});
    ByHand(shape, 268, {kSpare, {330, 190, 300, 60}, {450, 300, 60, 60}});
    // The display page (frame 180): the resolution's and the mode's texts
    // (1, 2) between their arrows (3 and 6, 4 and 5), the apply control
    // (7) under them, the title (8) above.
    ByHand(shape, 180,
           {kSpare, {330, 200, 300, 40}, {330, 300, 300, 40}, {250, 190, 60, 60}, {250, 290, 60, 60},
            {650, 290, 60, 60}, {650, 190, 60, 60}, {400, 400, 160, 60}, {330, 110, 300, 40}});
    // The multiplayer and online tables (frames 121, 123, 124 and 100,
    // module 1) across the page, as wide as their columns (up to 860 units)
    // and their rows' faces, their headers above; the pages' small buttons
    // (frames 182, 184 to 186, the friends' 124 module 4, the leaderboard's
    // 183 module 1) under them, three to a line; the leaderboard's arrows
    // (183 modules 2, 3) beside its title (4) above the table.
    {
        const std::array<std::int16_t, 4> table = {20, 150, kTableWidth, 250};
        // A second line's two buttons stand at its ends (the lobby's kick
        // control, the last, draws its face left of its box).
        const auto small = [](int k) {
            const int column = k < 3 ? k : 2 * (k - 3);
            return std::array<std::int16_t, 4>{S16(20 + 300 * column), S16(416 + 72 * (k / 3)), 260, 60};
        };
        for (int frame : {121, 123, 100}) ByHand(shape, frame, {kSpare, table});
        ByHand(shape, 124, {kSpare, table, kSpare, kSpare, small(0)});
        ByHand(shape, 182, {kSpare, small(0), small(1)});
        ByHand(shape, 184, {kSpare, small(0), small(1), small(2)});
        ByHand(shape, 185, {kSpare, small(0), small(1), small(2)});
        ByHand(shape, 186, {kSpare, small(0), small(1), small(2), small(3), small(4)});
        ByHand(shape, 183, {kSpare, small(0), {20, 60, 60, 60}, {600, 60, 60, 60}, {90, 70, 480, 40}});
    }
    // The question's text box (frame 138, modules 1 to 2) stands in the sky
    // where the message's does, clear of the backdrop's car.
    ByHand(shape, 138, {kSpare, {120, 96, 12, 12}, {828, 288, 12, 12}});
    // The message's text box (frame 195 modules 1 to 2) stands in the sky,
    // between the top bar and the horizon, clear of the backdrop's car; its
    // answer (3) bottom right.
    ByHand(shape, 195, {kSpare, {120, 96, 12, 12}, {828, 288, 12, 12}, {780, 560, 160, 60}});
    // The text box of the waiting, login and invitation messages (frame 28,
    // modules 5 to 6) in the middle.
    ByHand(shape, 28, {kSpare, kSpare, kSpare, kSpare, kSpare, {160, 180, 12, 12}, {788, 408, 12, 12}});
    // The garage's message (frame 267): its picture's corner (1), its text
    // box (2 to 3) in the middle over the car, its answer (4) under it.
    ByHand(shape, 267, {kSpare, {160, 180, 12, 12}, {160, 180, 12, 12}, {788, 408, 12, 12}, {400, 440, 160, 60}});
    // The credits' roll (frame 67, modules 2 to 3) down the middle, between
    // the top bar and the back button.
    ByHand(shape, 67, {kSpare, kSpare, {180, 80, 12, 12}, {768, 528, 12, 12}});
    // The money panel (frame 282: its corner, its text's box) and the
    // progress panel (frame 283: its corner, the points' and the level's
    // text boxes) along the top.
    ByHand(shape, 282, {kSpare, {560, 16, 12, 12}, {600, 20, 200, 32}});
    ByHand(shape, 283, {kSpare, {120, 16, 12, 12}, {160, 20, 160, 32}, {160, 56, 160, 24}});
    // The shop's entry (frame 193): its two pictures' corners, its two
    // sections as tabs side by side.
    ByHand(shape, 193, {kSpare, {40, 100, 12, 12}, {40, 100, 12, 12}, {200, 180, 250, 56}, {460, 180, 250, 56}});
    // The shop's purchase page (frame 194): the title (5) at the top right,
    // the offers' list down the left (its sixteen rows, 24 high, centred on
    // the line from module 3 to 4, clear of the back button), the
    // description (6 to 7), the status texts (8 to 9) and the action (10) on
    // the right; the pictures' corners (1, 2).
    ByHand(shape, 194,
           {kSpare, {40, 100, 12, 12}, {40, 100, 12, 12}, {230, 130, 12, 12}, {230, 490, 12, 12}, {500, 90, 388, 40},
            {500, 160, 12, 12}, {888, 320, 12, 12}, {500, 340, 12, 12}, {888, 420, 12, 12}, {600, 450, 200, 50}});
    // Its rows (frame 196, selected 197): a 380 x 24 face, the tap box from
    // module 2 to module 3, the offer's icon (5) at the left, its amount (6)
    // after it and its second text (7) at the right end.
    for (int row : {196, 197})
        ByHand(shape, row,
               {{0, 0, 380, 24}, kSpare, {0, 0, 12, 12}, {368, 12, 12, 12}, kSpare, {6, 4, 12, 12}, {36, 12, 12, 12},
                {372, 12, 12, 12}});
    // A new game's details and the race search's conditions (frame 218):
    // the track's name (1), picture (13) and arrows (2, 3) on the right,
    // high in the sky above the backdrop's car under the money panel; the
    // three choosers (4 to 6), two switches with their labels (7 to 10)
    // down the left; the confirm button (11) bottom right; the pictures'
    // corners (12, 14, 15).
    {
        const std::int16_t switchX = 300;
        ByHand(shape, 218,
               {kSpare, {568, 62, 320, 36}, {500, 170, 60, 60}, {896, 170, 60, 60}, {40, 150, 250, 48},
                {40, 220, 250, 48}, {40, 290, 250, 48}, {switchX, 370, 12, 12}, {40, 370, 240, 40},
                {switchX, 430, 12, 12}, {40, 430, 240, 40}, {780, 560, 160, 60}, {40, 100, 12, 12},
                {568, 100, 320, 200}, {40, 100, 12, 12}, {40, 100, 12, 12}});
        for (LayoutModule& module : shape.placed)
            if (module.frame == 218 && (module.module == 7 || module.module == 9))
                module = {218, module.module, switchX, module.y, 0, 0, 0, 0, 398};
    }
    // The online login (frame 220): the picture's corner (1), the name's
    // and password's labels (2, 4) and fields (3, 5), the switch (9) with
    // its label (10), the submit link (6) under the fields' right end, and
    // the two links (7, 8) side by side below; the links as wide as their
    // face.
    {
        const std::int16_t switchX = 360;
        ByHand(shape, 220,
               {kSpare, {40, 100, 12, 12}, {120, 140, 220, 60}, {360, 140, 380, 60}, {120, 220, 220, 60},
                {360, 220, 380, 60}, {440, 380, 300, 60}, {120, 470, 300, 60}, {440, 470, 300, 60},
                {switchX, 300, 12, 12}, {120, 300, 220, 40}});
        for (LayoutModule& module : shape.placed)
            if (module.frame == 220 && module.module == 9)
                module = {220, 9, switchX, 300, 0, 0, 0, 0, 398};
    }
    // The keyboard bindings (frame 301): twelve rows in two columns of
    // six, each a row's face (modules 43 to 48, 50 to 55), the action's
    // name (16 to 21, 30 to 35) and the key's button (23 to 28, 36 to
    // 41); the defaults control (0) bottom right, the hint (42) below the
    // rows.
    {
        std::vector<std::array<std::int16_t, 4>> keys(56, kSpare);
        const int images[12] = {43, 44, 45, 46, 47, 48, 50, 51, 52, 53, 54, 55};
        const int labels[12] = {16, 17, 18, 19, 20, 21, 30, 31, 32, 33, 34, 35};
        const int buttons[12] = {23, 24, 25, 26, 27, 28, 36, 37, 38, 39, 40, 41};
        for (int r = 0; r < 12; ++r) {
            const auto x = S16(60 + 440 * (r / 6)), y = S16(100 + 70 * (r % 6));
            keys[static_cast<std::size_t>(images[r])] = {x, y, 12, 12};
            keys[static_cast<std::size_t>(labels[r])] = {S16(x + 16), S16(y + 12), 170, 36};
            keys[static_cast<std::size_t>(buttons[r])] = {S16(x + 200), S16(y + 12), 170, 36};
        }
        keys[0] = {780, 560, 160, 60};
        keys[42] = {60, 524, 840, 28};
        ByHand(shape, 301, keys);
    }
    // The gamepad bindings (frame 303): fourteen rows in two columns of
    // seven, each a row's face (modules 0 to 13), the action's name (15 to
    // 28), the rebind control (44 to 57) and the bound input's icon after
    // it (30 to 43, drawn before the control, so clear of it); the
    // defaults control (14) bottom right, the hint (29) below the rows.
    {
        std::vector<std::array<std::int16_t, 4>> pad(58, kSpare);
        for (int r = 0; r < 14; ++r) {
            const auto x = S16(60 + 440 * (r / 7)), y = S16(96 + 62 * (r % 7));
            pad[static_cast<std::size_t>(r)] = {x, y, 12, 12};
            pad[static_cast<std::size_t>(15 + r)] = {S16(x + 16), S16(y + 12), 150, 36};
            pad[static_cast<std::size_t>(30 + r)] = {S16(x + 334), S16(y + 10), 40, 40};
            pad[static_cast<std::size_t>(44 + r)] = {S16(x + 170), y, 160, 60};
        }
        pad[14] = {780, 560, 160, 60};
        pad[29] = {60, 534, 840, 24};
        ByHand(shape, 303, pad);
    }
    // The binding buttons' underlay (frame 397): wide, painting nothing.
    shape.placed.push_back({397, 0, 0, 0, 300, 40, 0, 0, -1, true});
    shape.handOnly.push_back(397);
    const std::int16_t marker[4][2] = {{0, 0},
                                       {skin::kSwitchWidth - kLayoutBox, skin::kSwitchHeight - kLayoutBox},
                                       {skin::kSwitchOnCaptionX, skin::kSwitchCaptionY},
                                       {skin::kSwitchOffCaptionX, skin::kSwitchCaptionY}};
    for (int m = 0; m < 4; ++m)
        shape.placed.push_back({398, m, marker[m][0], marker[m][1], kLayoutBox, kLayoutBox});
    shape.handOnly.push_back(398);
    if (row == 3) {
        // The title's banner: a chequered flag and the game's name, drawn
        // at half size from the screen's corner: placed so that it shows
        // in the middle of the top bar, clear of the corner controls.
        shape.skinPicture = true;
        Painted(shape, 1, {Piece(0, 0, 960 - skin::kTitleBanner.width / 2, 4, skin::kTitleBanner)});
    }
    // Every frame of the flags (row 4) a flag, of the track pictures (row
    // 5) a track's preview.
    if (row == 4 || row == 5) {
        shape.skinPicture = true;
        std::vector<LayoutModule> pictures;
        for (int f = 0; f < shape.frames; ++f)
            pictures.push_back(Piece(f, 0, 0, 0, row == 4 ? skin::kFlag : skin::kTrackPreview));
        shape.placed = pictures;
        shape.handOnly.clear();
        for (int f = 0; f < shape.frames; ++f) shape.handOnly.push_back(f);
        shape.moduleCounts.clear();
        shape.animationFrames.clear();
        return shape;
    }
    // The selector cells' icon (frame 146) and their mark (animation 43),
    // four steps past the grid's frames.
    ByHand(shape, 146, {{0, 0, 40, 40}});
    shape.frames += 4;
    std::vector<int> mark;
    for (int step = 0; step < 4; ++step) {
        const int frame = shape.frames - 4 + step;
        ByHand(shape, frame, {{static_cast<std::int16_t>(4 * step), 0, 24, 24}});
        mark.push_back(frame);
    }
    shape.animationFrames.push_back({43, mark});
    // The language flags: three 96 x 64 frames for each language (normal,
    // pressed, chosen), each the flag inside a frame of that look.
    if (row == 1) {
        shape.skinPicture = true;
        const std::vector<int>& flags = MenuPaintNeeds(1).frames;
        std::erase_if(shape.placed, [&](const LayoutModule& module) {
            return std::find(flags.begin(), flags.end(), module.frame) != flags.end();
        });
        // A flag's animations show its own frames (the big buttons' grid
        // line for animation 19 is no flag's).
        std::erase_if(shape.animationFrames, [&](const auto& animation) {
            return std::find(flags.begin(), flags.end(), animation.first) != flags.end();
        });
        const auto flagFrame = [](int language, int look) {
            using namespace skin;
            return std::vector<LayoutModule>{
                Piece(0, 0, 0, 0, kFlagEdgeAcross[look]),
                Piece(0, 0, 0, kFlagEdge + kLanguageFlagHeight, kFlagEdgeAcross[look]),
                Piece(0, 0, 0, kFlagEdge, kFlagEdgeDown[look]),
                Piece(0, 0, kFlagEdge + kLanguageFlagWidth, kFlagEdge, kFlagEdgeDown[look]),
                Piece(0, 0, kFlagEdge, kFlagEdge, kLanguageFlags[language])};
        };
        for (int frame : flags)
            if (frame != 0) Painted(shape, frame, flagFrame(frame / skin::kFlagLooks, frame % skin::kFlagLooks));
        // Frame 0 is also the language page's layout: module 0 the title
        // (a line above the flags), modules 1 to 9 the flags in a grid of
        // three rows.
        ByHand(shape, 0, {{240, 110, 436, 40}});
        for (int flag = 1; flag <= 9; ++flag)
            shape.placed.push_back({0, flag, static_cast<std::int16_t>(240 + 170 * ((flag - 1) % 3)),
                                    static_cast<std::int16_t>(180 + 120 * ((flag - 1) / 3)), 96, 64});
        // The first flag's animation shows a frame of its own: frame 0 also
        // holds the page's layout, which would be drawn with it.
        const int firstFlag = shape.frames++;
        Painted(shape, firstFlag, flagFrame(0, 0));
        shape.animationFrames.push_back({0, {firstFlag}});
    }
    if (row == 2) BackdropSkin(shape);
    if (row == 0) FrontEndSkin(shape);
    return shape;
}

std::vector<std::pair<std::string, std::vector<std::uint8_t>>> MenuSpriteSetFiles() {
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    const auto add = [&](int row, const std::string& base, const std::string& textureSuffix) {
        files.emplace_back("Sprites/" + base + ".bsprite", GridLayoutSheet(MenuSampleSheetShape(row)).bytes());
        files.emplace_back("Sprites/" + base + textureSuffix, LayoutSheetPicture(MenuSampleSheetShape(row)));
    };
    add(0, "2D_menu_elements", ".NOMIPMAP.NOPVR.tga");
    add(1, "language", ".NOMIPMAP.NOPVR.tga");
    add(2, "menu_background", ".NOMIPMAP.tga");
    // The picture's name in lite mode, which the quality preset selects.
    files.emplace_back("Sprites/menu_background.NOMIPMAP.NOPVR.tga", LayoutSheetPicture(MenuSampleSheetShape(2)));
    for (const char* code : {"en", "fr", "de", "sp", "it", "jp", "br", "sc", "kr"})
        add(3, std::string("game_title_") + code, ".NOMIPMAP.NOPVR.tga");
    add(4, "country_flags", ".NOMIPMAP.NOPVR.tga");
    add(5, "2D_track_screens", ".NOMIPMAP.tga");
    add(6, "in_game_menu", ".NOMIPMAP.NOPVR.tga");
    add(7, "in_game_menu_2", ".NOMIPMAP.tga");
    add(8, "question_menu", ".tga");
    return files;
}

SpriteSheetWriter NeededLayoutSheet(const std::vector<LayoutFrameNeed>& needs, const LayoutSheetShape& shape) {
    SpriteSheetWriter sheet;
    const int box = sheet.addModule({0, 0, kLayoutBox, kLayoutBox});
    for (int f = 0; f < shape.frames; ++f) {
        int last = -1;
        for (const LayoutFrameNeed& need : needs)
            if (need.frame == f) last = need.lastModule;
        std::vector<SpriteSheetWriter::FrameModule> modules;
        for (int m = 0; m <= last; ++m)
            modules.push_back({static_cast<std::uint16_t>(box), static_cast<std::int16_t>(kLayoutCell * m),
                               static_cast<std::int16_t>(kLayoutCell * (1 + f % kLayoutRows))});
        if (modules.empty()) sheet.addRawFrame(0, 0);
        else sheet.addFrame(modules);
    }
    for (int a = 0; a < shape.animations; ++a)
        sheet.addAnimation({{static_cast<std::uint16_t>(a % shape.frames), 1, 0, 0, 0}});
    return sheet;
}

} // namespace testsupport
