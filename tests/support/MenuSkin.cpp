/*
 * Paints the menu skin, one RGBA picture holding the menus' faces, buttons, icons, flags and
 * badges, each in the rectangle that the skin namespace gives it. SkinPicture makes a transparent
 * canvas and calls the small painters below it piece by piece; they share the palette and, for
 * most framed pieces, Face or Panel. Within a piece, later shapes cover earlier ones, so the order
 * of the calls is part of the drawing. MenuSkinTexels keeps the finished picture for its callers,
 * and MenuSkinPieces lists the same rectangles with readable names.
 */
#include "support/MenuSkin.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>
#include <utility>

#include "support/Canvas.h"
#include "support/PixelFont.h"

namespace testsupport {

namespace {

// The palette.
constexpr Rgba kPanelFill{24, 34, 64, 225};
constexpr Rgba kPanelEdge{150, 190, 240, 255};
// The next six colours form two sets of fill, lighter upper half and edge, passed to Face in that
// order. A pressed piece swaps the whole set and keeps its shape.
constexpr Rgba kFace{40, 100, 180, 255};
constexpr Rgba kFaceLight{70, 135, 215, 255};
constexpr Rgba kFaceEdge{205, 228, 255, 255};
constexpr Rgba kPressed{214, 110, 28, 255};
constexpr Rgba kPressedLight{240, 150, 60, 255};
constexpr Rgba kPressedEdge{255, 224, 170, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kYellow{255, 210, 60, 255};
constexpr Rgba kDark{16, 22, 40, 255};
constexpr Rgba kVeilColour{0, 0, 0, 120};

// A face with a 2-pixel border and rounded corners; `open` leaves the
// left or right side without its border and rounding (for the pieces of
// a face put together from several).
void Face(Canvas& canvas, const SkinPiece& p, Rgba fill, Rgba light, Rgba edge, bool openLeft = false,
          bool openRight = false) {
    const float radius = 6.0f;
    // Points are relative to the piece's top left corner. The inset shrinks the box and the corner
    // radius together: the border's outline has radius 6, and the fill's, two pixels in, has
    // radius 4, so the border keeps its width round the corners.
    const auto inRounded = [&](float px, float py, float inset) {
        // An open side is moved 100 pixels out of the piece, which takes its rounded corners and
        // its border out of the picture as well. The top and bottom borders then run to the
        // piece's edge and meet those of the next piece.
        const float l = openLeft ? -100.0f : inset, r = openRight ? p.width + 100.0f : p.width - inset;
        const float t = inset, b = p.height - inset;
        if (px < l || px > r || py < t || py > b) return false;
        const float rr = std::max(0.0f, radius - inset);
        const float cx = std::clamp(px, l + rr, r - rr), cy = std::clamp(py, t + rr, b - rr);
        return std::hypot(px - cx, py - cy) <= rr + 0.01f || (px >= l + rr && px <= r - rr) ||
               (py >= t + rr && py <= b - rr);
    };
    // The edge colour covers the whole rounded shape first; the fill then leaves two pixels of it
    // showing. Painted the other way round, the edge would hide the fill.
    canvas.Shape(p.x, p.y, p.width, p.height, edge, [&](float px, float py) { return inRounded(px, py, 0.0f); });
    canvas.Shape(p.x, p.y, p.width, p.height, fill, [&](float px, float py) {
        return inRounded(px, py, 2.0f) && (openLeft || px > 2.0f) && (openRight || px < p.width - 2.0f);
    });
    // The upper half a little lighter.
    canvas.Shape(p.x, p.y, p.width, p.height / 2, light, [&](float px, float py) {
        return inRounded(px, py, 2.0f) && py > 2.0f && (openLeft || px > 2.0f) && (openRight || px < p.width - 2.0f);
    });
}

void Panel(Canvas& canvas, const SkinPiece& p, Rgba fill, Rgba edge) {
    canvas.Fill(p.x, p.y, p.width, p.height, fill);
    // The four bars lie within the piece and come after the fill, so the border takes its two
    // pixels from the fill and not from a neighbouring piece.
    canvas.Fill(p.x, p.y, p.width, 2, edge);
    canvas.Fill(p.x, p.y, 2, p.height, edge);
    canvas.Fill(p.x, p.y + p.height - 2, p.width, 2, edge);
    canvas.Fill(p.x + p.width - 2, p.y, 2, p.height, edge);
}

// A triangle pointing left or right in the middle of a 60 x 60 button.
void Arrow(Canvas& canvas, const SkinPiece& p, bool right, Rgba c) {
    const float x = p.x, y = p.y;
    // The two triangles mirror each other about the middle column, 30: 22 becomes 38 and 44
    // becomes 16.
    if (right) canvas.Polygon({{x + 22, y + 14}, {x + 44, y + 30}, {x + 22, y + 46}}, c);
    else canvas.Polygon({{x + 38, y + 14}, {x + 16, y + 30}, {x + 38, y + 46}}, c);
}

// A triangle pointing up or down in the middle of a 40 x 40 button.
void ArrowUpDown(Canvas& canvas, const SkinPiece& p, bool down, Rgba c) {
    const float x = p.x, y = p.y;
    // The two triangles mirror each other about the middle row, 20: 14 becomes 26 and 29 becomes
    // 11.
    if (down) canvas.Polygon({{x + 9, y + 14}, {x + 31, y + 14}, {x + 20, y + 29}}, c);
    else canvas.Polygon({{x + 9, y + 26}, {x + 20, y + 11}, {x + 31, y + 26}}, c);
}

void Globe(Canvas& canvas, const SkinPiece& p) {
    const float cx = p.x + 30.0f, cy = p.y + 30.0f;
    canvas.Ring(cx, cy, 17, 14.5f, kWhite);
    // The equator and the straight meridian are 34 long, the diameter of the ring, and two pixels
    // wide about the centre at 30.
    canvas.Fill(p.x + 13, p.y + 29, 34, 2, kWhite);
    canvas.Fill(p.x + 29, p.y + 13, 2, 34, kWhite);
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [&](float px, float py) {
        // The curved meridians are the rim of an ellipse 16 wide and 32 high. d is the square of
        // the scaled distance, so 0.72 means about 0.85 of the radius: a line some 1.2 pixels wide
        // at the sides and 2.4 at the top.
        const float dx = (px - 30.0f) / 8.0f, dy = (py - 30.0f) / 16.0f;
        const float d = dx * dx + dy * dy;
        return d <= 1.0f && d >= 0.72f;
    });
}

void Info(Canvas& canvas, const SkinPiece& p) {
    canvas.Disc(p.x + 30.0f, p.y + 17.0f, 4.0f, kWhite);
    canvas.Fill(p.x + 27, p.y + 25, 6, 20, kWhite);
    canvas.Fill(p.x + 23, p.y + 43, 14, 3, kWhite);
}

void Flag(Canvas& canvas, const SkinPiece& p) {
    canvas.Fill(p.x + 8, p.y + 6, 3, 38, kWhite);
    // The squares start at 11, where the three-pixel pole that begins at 8 ends. Five by four
    // squares of 6 make a cloth of 30 x 24, white in the corner at the top of the pole.
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 5; ++col)
            canvas.Fill(p.x + 11 + 6 * col, p.y + 6 + 6 * row, 6, 6, (row + col) % 2 ? kDark : kWhite);
}

void Cup(Canvas& canvas, const SkinPiece& p) {
    const float x = p.x, y = p.y;
    canvas.Polygon({{x + 12, y + 6}, {x + 36, y + 6}, {x + 32, y + 24}, {x + 16, y + 24}}, kYellow);
    // The handles are rings centred near the bowl's slanted sides, 13 to the left and right of the
    // middle column, 24.
    canvas.Ring(x + 11, y + 13, 6, 3.5f, kYellow);
    canvas.Ring(x + 37, y + 13, 6, 3.5f, kYellow);
    canvas.Fill(p.x + 21, p.y + 24, 6, 10, kYellow);
    canvas.Fill(p.x + 14, p.y + 34, 20, 6, kYellow);
}

void People(Canvas& canvas, const SkinPiece& p) {
    const float x = p.x, y = p.y;
    for (float dx : {16.0f, 32.0f}) {
        canvas.Disc(x + dx, y + 15, 6, kWhite);
        canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [&](float px, float py) {
            // The shoulders are an ellipse cut off flat at row 40. It begins at row 24, three rows
            // below the head, which ends at 21; the two figures' shoulders overlap by four pixels
            // in the middle.
            const float ex = (px - dx) / 10.0f, ey = (py - 38.0f) / 14.0f;
            return py <= 40.0f && ex * ex + ey * ey <= 1.0f;
        });
    }
}

void Gear(Canvas& canvas, const SkinPiece& p) {
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [&](float px, float py) {
        const float dx = px - 24.0f, dy = py - 24.0f;
        const float d = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx);
        // The cosine of eight times the angle peaks eight times in a turn, which gives eight
        // teeth. Above 0.3 it spans about 18 of each 45 degrees, so the gaps are wider than the
        // teeth.
        const bool tooth = std::cos(8.0f * angle) > 0.3f;
        // The radii are 6 for the hole, 14 for the body and 19 for the tips of the teeth.
        return d >= 6.0f && (d <= 14.0f || (tooth && d <= 19.0f));
    });
}

void Star(Canvas& canvas, const SkinPiece& p) {
    std::vector<std::pair<float, float>> points;
    for (int k = 0; k < 10; ++k) {
        // Ten corners lie 36 degrees apart, outer and inner in turn. The angle starts at a quarter
        // turn back because y grows downward, which puts the first outer corner at the top.
        const float angle = -1.5707963f + 3.14159265f * static_cast<float>(k) / 5.0f;
        const float radius = k % 2 ? 8.5f : 21.0f;
        // The centre is one pixel below the middle of the piece: the star reaches 21 up but only
        // about 17 down, the lower points being 36 degrees off the vertical.
        points.push_back({p.x + 24.0f + radius * std::cos(angle), p.y + 25.0f + radius * std::sin(angle)});
    }
    canvas.Polygon(points, kYellow);
}

// An on/off switch: the track (lit when on, dark when off; an orange border
// when pressed) and a white knob at the right when on, at the left when off.
void Switch(Canvas& canvas, const SkinPiece& p, bool on, bool pressed) {
    // Pressing wins over the state for the border's colour, while the track and the knob's place
    // still tell on from off.
    const Rgba edge = pressed ? kPressedLight : on ? kFaceEdge : kPanelEdge;
    Face(canvas, p, on ? kFace : kDark, on ? kFaceLight : kPanelFill, edge);
    const std::int16_t knobWidth = 36;
    // The knob keeps four pixels from the track's end on either side. The casts are needed because
    // the sums are ints, which braces do not narrow to the piece's 16-bit fields.
    const auto knobX = static_cast<std::int16_t>(on ? p.x + p.width - 4 - knobWidth : p.x + 4);
    Face(canvas, {knobX, static_cast<std::int16_t>(p.y + 4), knobWidth, static_cast<std::int16_t>(p.height - 8)},
                kWhite, kWhite, pressed ? kPressed : kFaceEdge);
}

// A tab: a face with its top corners rounded and its bottom square; the
// one not chosen is closed by a border along its bottom, the chosen one
// is open to the page below.
void Tab(Canvas& canvas, const SkinPiece& p, bool chosen) {
    const Rgba fill = chosen ? kFace : kPanelFill, edge = chosen ? kYellow : kPanelEdge;
    Face(canvas, p, fill, chosen ? kFaceLight : kPanelFill, edge);
    // Face rounds the bottom corners as well. This strip of 8 rows covers their radius of 6 and
    // makes them square.
    canvas.Fill(p.x, p.y + p.height - 8, p.width, 8, edge);
    // The fill goes back over the strip between the two side borders. Six rows leave a two-pixel
    // line at the bottom of a tab that isn't chosen; eight leave none, so the chosen tab is open
    // below.
    canvas.Fill(p.x + 2, p.y + p.height - 8, p.width - 4, chosen ? 8 : 6, fill);
}

// A yellow price tag pointing left, with its string hole and a dollar
// sign.
void PriceTag(Canvas& canvas, const SkinPiece& p, bool pressed) {
    const float x = p.x, y = p.y;
    // The larger outline is painted first and the smaller one over it, so what stays visible round
    // the tag is its border.
    canvas.Polygon({{x + 3, y + 30}, {x + 18, y + 9}, {x + 57, y + 9}, {x + 57, y + 51}, {x + 18, y + 51}},
                   pressed ? kPressedEdge : kPanelEdge);
    canvas.Polygon({{x + 6, y + 30}, {x + 19, y + 12}, {x + 54, y + 12}, {x + 54, y + 48}, {x + 19, y + 48}},
                   pressed ? kPressedLight : kYellow);
    // The hole is painted with a fully transparent colour, which cuts through both outlines
    // because SkinPicture makes its canvas with Paint::Replace. It has to come after them.
    canvas.Disc(x + 17, y + 30, 3.5f, Rgba{0, 0, 0, 0});
    canvas.Text("$", p.x + 27, p.y + 16, 4, kDark);
}

// Whether a point lies in the rectangle with rounded corners.
bool InRoundedBox(float px, float py, float left, float top, float right, float bottom, float radius) {
    // The nearest point of the box shrunk by the radius is found first; the point is inside when
    // it is no farther from it than the radius. Along a straight side that is the plain distance
    // to the side, and in a corner it gives the arc. The radius must not exceed half of either
    // side, or the clamp's bounds would cross.
    const float cx = std::clamp(px, left + radius, right - radius);
    const float cy = std::clamp(py, top + radius, bottom - radius);
    return px >= left && px <= right && py >= top && py <= bottom && std::hypot(px - cx, py - cy) <= radius;
}

// A closed road around a grass field, white lines along its edges and a
// chequered start line across its bottom straight.
void TrackPreview(Canvas& canvas, const SkinPiece& p) {
    constexpr Rgba kGrass{52, 120, 64, 255}, kGrassLight{70, 140, 80, 255}, kRoad{90, 94, 102, 255};
    Face(canvas, p, kGrass, kGrassLight, kPanelEdge);
    const float w = p.width, h = p.height;
    const auto road = [&](float inset, float radius) {
        // The inner function copies its values because it is used after road has returned, when
        // inset and radius are gone.
        return [=](float px, float py) { return InRoundedBox(px, py, inset, inset, w - inset, h - inset, radius); };
    };
    // Four boxes are painted from the outside in, each leaving a band of the one before: a white
    // line from 22 to 25, road to 47, a white line to 50, then grass. Inset and radius add up to
    // 78 in all four, so the corners share a centre and the bands keep their width round the
    // bends.
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, road(22, 56));
    canvas.Shape(p.x, p.y, p.width, p.height, kRoad, road(25, 53));
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, road(47, 31));
    canvas.Shape(p.x, p.y, p.width, p.height, kGrass, road(50, 28));
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 2; ++column)
            canvas.Fill(p.x + 150 + 6 * column, p.y + p.height - 49 + 6 * row, 6, 6,
                        (row + column) % 2 ? kDark : kWhite);
}

// A flag of three upright stripes with a dark border.
void Flag3(Canvas& canvas, const SkinPiece& p) {
    canvas.Fill(p.x, p.y, p.width, p.height, kDark);
    // The division drops the remainder, which stays dark at the right: a piece 34 wide would give
    // stripes of 10 and leave two more dark columns beside the border.
    const int stripe = (p.width - 2) / 3;
    const Rgba stripes[3] = {kFace, kWhite, kPressed};
    for (int i = 0; i < 3; ++i) canvas.Fill(p.x + 1 + stripe * i, p.y + 1, stripe, p.height - 2, stripes[i]);
}

// The title's banner: a chequered flag and the game's name on a face.
void TitleBanner(Canvas& canvas, const SkinPiece& p) {
    Face(canvas, p, kFace, kFaceLight, kFaceEdge);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            canvas.Fill(p.x + 10 + 7 * column, p.y + 16 + 7 * row, 7, 7, (row + column) % 2 ? kDark : kWhite);
    // The dark copy, two pixels right and down, is the shadow and must be painted before the white
    // one.
    canvas.Text("DRIVON", p.x + 48, p.y + 18, 4, kDark);
    canvas.Text("DRIVON", p.x + 46, p.y + 16, 4, kWhite);
}

// A countdown step: a big yellow digit on a dark panel, or a white "GO" on
// a face.
void CountStep(Canvas& canvas, const SkinPiece& p, const char* text) {
    // A second character tells "GO" from a digit. The text needs at least one character, since
    // text[1] is read without looking at text[0].
    const bool go = text[1] != '\0';
    if (go) Face(canvas, p, kFace, kFaceLight, kYellow);
    else Face(canvas, p, kPanelFill, kPanelFill, kYellow);
    const int scale = go ? 6 : 10;
    // The text's size at this scale centres it in the piece; the smaller scale makes room for the
    // second letter.
    const int width = Canvas::TextWidth(text, scale), height = kGlyphRows * scale;
    canvas.Text(text, p.x + (p.width - width) / 2, p.y + (p.height - height) / 2, scale, go ? kWhite : kYellow);
}

// A value chooser: a face with a small arrow at each end.
void Chooser(Canvas& canvas, const SkinPiece& p, bool pressed) {
    Face(canvas, p, pressed ? kPressed : kFace, pressed ? kPressedLight : kFaceLight,
                pressed ? kPressedEdge : kFaceEdge);
    const float x = p.x, y = p.y, w = p.width;
    // The right arrow is the left one mirrored by measuring from the piece's width. The rows are
    // fixed about 24, the middle of a piece 48 high.
    canvas.Polygon({{x + 20, y + 12}, {x + 6, y + 24}, {x + 20, y + 36}}, kWhite);
    canvas.Polygon({{x + w - 20, y + 12}, {x + w - 6, y + 24}, {x + w - 20, y + 36}}, kWhite);
}

// A five-pointed star, point up.
void StarAt(Canvas& canvas, float cx, float cy, float radius, Rgba c) {
    std::vector<std::pair<float, float>> points;
    for (int k = 0; k < 10; ++k) {
        const float angle = -1.5707963f + 3.14159265f * static_cast<float>(k) / 5.0f;
        // The same ten corners as in Star, with the inner radius a fixed 0.4 of the outer so that
        // the star keeps its shape at any size.
        const float r = k % 2 ? radius * 0.4f : radius;
        points.push_back({cx + r * std::cos(angle), cy + r * std::sin(angle)});
    }
    canvas.Polygon(points, c);
}

// A car class's badge: a dark face with `stars` yellow stars of `radius`
// in a row, `step` apart (the garage's large badges, the server lists'
// small ones).
void ClassBadge(Canvas& canvas, const SkinPiece& p, int stars, float radius, float step) {
    Face(canvas, p, kPanelFill, kPanelFill, kYellow);
    // The row is centred by going back half of the distance between the first and last star. Three
    // stars with a step of 22 stand at the centre less 22, at the centre and at the centre plus
    // 22.
    const float first = p.x + p.width / 2.0f - step * static_cast<float>(stars - 1) / 2.0f;
    for (int s = 0; s < stars; ++s)
        StarAt(canvas, first + step * static_cast<float>(s), p.y + p.height / 2.0f + 1.0f, radius, kYellow);
}

// Three stripes across (or down) the piece; the middle one `middle` of the
// piece's height (or width).
void Stripes(Canvas& canvas, const SkinPiece& p, bool upright, const Rgba (&colours)[3], float middle = 1.0f / 3) {
    // The first colour fills the whole piece, and the other two cover what is not its stripe, so
    // no gap can open between stripes where a width doesn't divide evenly.
    canvas.Shape(p.x, p.y, p.width, p.height, colours[0], [](float, float) { return true; });
    // What the middle stripe leaves is shared equally by the outer two. With middle at 0.5, a
    // piece 40 high has its middle stripe from 10 to 30.
    const float size = upright ? p.width : p.height, from = size * (1 - middle) / 2, to = size - from;
    canvas.Shape(p.x, p.y, p.width, p.height, colours[1], [&](float px, float py) {
        const float along = upright ? px : py;
        return along >= from && along < to;
    });
    canvas.Shape(p.x, p.y, p.width, p.height, colours[2], [&](float px, float py) { return (upright ? px : py) >= to; });
}

// The flag of language `n` (0 British English ... 8 Korean): plain
// stripes, crosses and discs.
void LanguageFlag(Canvas& canvas, const SkinPiece& p, int n) {
    constexpr Rgba kRed{206, 32, 41, 255}, kBlack{0, 0, 0, 255};
    const float w = p.width, h = p.height, cx = w / 2, cy = h / 2;
    const auto all = [&](Rgba c) { canvas.Fill(p.x, p.y, p.width, p.height, c); };
    // The case numbers follow the order of kLanguageNames in MenuSkinPieces, and a change to one
    // needs the same change to the other. Any number outside 0 to 7 draws the last flag.
    switch (n) {
    case 0: { // crosses on blue: white and red diagonals, white and red upright cross
        all(Rgba{1, 33, 105, 255});
        const float diagonal = std::hypot(w, h);
        const auto nearDiagonals = [&](float limit) {
            return [=](float px, float py) {
                // The distance of a point from each diagonal: the cross product with the diagonal
                // divided by its length. In a piece of 40 x 30 the diagonal is 50, and the point
                // (10, 0) lies 300 / 50 = 6 away, just outside the white band. The limit is half
                // the band's width.
                return std::abs(h * px - w * py) / diagonal < limit || std::abs(h * (w - px) - w * py) / diagonal < limit;
            };
        };
        // The diagonals come first, and the upright cross covers them where they meet. In each
        // pair the white band goes under the narrower red one and remains as its border.
        canvas.Shape(p.x, p.y, p.width, p.height, kWhite, nearDiagonals(6.0f));
        canvas.Shape(p.x, p.y, p.width, p.height, kRed, nearDiagonals(2.0f));
        const auto nearCross = [&](float limit) {
            return [=](float px, float py) { return std::abs(px - cx) < limit || std::abs(py - cy) < limit; };
        };
        canvas.Shape(p.x, p.y, p.width, p.height, kWhite, nearCross(9.0f));
        canvas.Shape(p.x, p.y, p.width, p.height, kRed, nearCross(5.0f));
        break;
    }
    case 1: Stripes(canvas, p, true, {Rgba{0, 35, 149, 255}, kWhite, Rgba{237, 41, 57, 255}}); break;
    case 2: Stripes(canvas, p, false, {kBlack, Rgba{221, 0, 0, 255}, Rgba{255, 206, 0, 255}}); break;
    case 3: Stripes(canvas, p, false, {Rgba{170, 21, 27, 255}, Rgba{241, 191, 0, 255}, Rgba{170, 21, 27, 255}}, 0.5f); break;
    case 4: Stripes(canvas, p, true, {Rgba{0, 146, 70, 255}, kWhite, Rgba{206, 43, 55, 255}}); break;
    case 5: // a red disc on white
        all(kWhite);
        canvas.Disc(p.x + cx, p.y + cy, 0.3f * h, Rgba{188, 0, 45, 255});
        break;
    case 6: // a blue disc on a yellow rhombus on green
        all(Rgba{0, 156, 59, 255});
        canvas.Polygon({{p.x + 7.0f, p.y + cy}, {p.x + cx, p.y + 6.0f}, {p.x + w - 7.0f, p.y + cy}, {p.x + cx, p.y + h - 6.0f}},
                       Rgba{255, 223, 0, 255});
        canvas.Disc(p.x + cx, p.y + cy, 12.0f, Rgba{0, 39, 118, 255});
        // The white band is part of a ring of radius 26 about a point 24 below the disc's centre,
        // so it arches two pixels above that centre. The second test clips it to the disc.
        canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [&](float px, float py) {
            return std::abs(std::hypot(px - cx, py - (cy + 24.0f)) - 26.0f) < 1.2f && std::hypot(px - cx, py - cy) < 12.0f;
        });
        break;
    case 7: { // a big yellow star and four small ones on red
        const Rgba yellow{255, 222, 0, 255};
        all(Rgba{238, 28, 37, 255});
        StarAt(canvas, p.x + 15.0f, p.y + 15.0f, 9.0f, yellow);
        // The four small stars stand in an arc to the right of the big one, which reaches to about
        // 24. The first pair is spelled out to give the list its element type.
        for (const auto& [sx, sy] : {std::pair{29.0f, 6.0f}, {35.0f, 12.0f}, {35.0f, 20.0f}, {29.0f, 26.0f}})
            StarAt(canvas, p.x + sx, p.y + sy, 3.2f, yellow);
        break;
    }
    default: { // a red and blue disc on white with black bars in the corners
        const Rgba red{205, 46, 58, 255}, blue{0, 71, 160, 255};
        all(kWhite);
        const float r = 14.0f;
        // The curved boundary is built in four steps: a blue disc, its upper half in red, then a
        // red disc of half the radius on the left and a blue one on the right. The small discs
        // must come last, as each bulges across the middle line into the other colour.
        canvas.Shape(p.x, p.y, p.width, p.height, blue, [&](float px, float py) { return std::hypot(px - cx, py - cy) <= r; });
        canvas.Shape(p.x, p.y, p.width, p.height, red, [&](float px, float py) {
            return std::hypot(px - cx, py - cy) <= r && py < cy;
        });
        canvas.Disc(p.x + cx - r / 2, p.y + cy, r / 2, red);
        canvas.Disc(p.x + cx + r / 2, p.y + cy, r / 2, blue);
        // Each group is 14 wide and 10 high, three bars of two rows, four apart. Measuring from w
        // - 24 and h - 18 leaves the same margins of 10 and 8 at the right and bottom as at the
        // left and top.
        for (const auto& [bx, by] : {std::pair{10.0f, 8.0f}, {w - 24, 8.0f}, {10.0f, h - 18}, {w - 24, h - 18}})
            for (int bar = 0; bar < 3; ++bar)
                canvas.Fill(p.x + static_cast<int>(bx), p.y + static_cast<int>(by) + 4 * bar, 14, 2, kBlack);
        break;
    }
    }
}

// The caption box: the panel's fill inside a light line along its rounded
// edge; the tails: its bottom border (as the box's) with a tail pointing
// down, drawn in the same way, at the left or the right end.
void CaptionBox(Canvas& canvas) {
    using namespace skin;
    const SkinPiece& p = kCaptionBox;
    const auto w = static_cast<float>(p.width), h = static_cast<float>(p.height);
    canvas.Shape(p.x, p.y, p.width, p.height, kPanelEdge,
                 [&](float px, float py) { return InRoundedBox(px, py, 0, 0, w, h, 6); });
    // The fill's box is two pixels in with a radius smaller by two, so the light line is equally
    // wide along the sides and round the corners.
    canvas.Shape(p.x, p.y, p.width, p.height, kPanelFill,
                 [&](float px, float py) { return InRoundedBox(px, py, 2, 2, w - 2, h - 2, 4); });
    for (const bool right : {false, true}) {
        const SkinPiece& t = right ? kCaptionTailRight : kCaptionTailLeft;
        // The border as the box's bottom one, then the tail over it.
        canvas.Fill(t.x, t.y, t.width, kCaptionBorder - 2, kPanelFill);
        // The line takes the last two of the border's rows, as at the bottom of the box, so a tail
        // piece can stand in for a stretch of the box's lower border.
        canvas.Fill(t.x, t.y + kCaptionBorder - 2, t.width, 2, kPanelEdge);
        const float tip = right ? t.width - 6.0f : 6.0f;
        // The tail's base runs from two pixels off the end where the tip is to six off the other
        // end. The tip is six from its own end, so the tail leans toward that side.
        const float near = right ? t.width - 2.0f : 2.0f, far = right ? 6.0f : t.width - 6.0f;
        const auto triangle = [&](float inset) {
            const float x0 = t.x, y0 = t.y + kCaptionBorder - 2.0f;
            const float toward = right ? -1.0f : 1.0f;
            // The inset moves both base corners toward each other and raises the tip by 2.5 times
            // as much, as the outline is narrow there: an inset of 2 lifts the tip by 5. The base
            // begins one row above the light line, so the inner triangle wipes that line out and
            // the tail opens into the box.
            return std::vector<std::pair<float, float>>{{x0 + near + toward * inset, y0 - 1},
                                                        {x0 + far - toward * inset, y0 - 1},
                                                        {x0 + tip, y0 + kCaptionTailHeight + 2 - 2.5f * inset}};
        };
        canvas.Polygon(triangle(0), kPanelEdge);
        canvas.Polygon(triangle(2), kPanelFill);
    }
}

// The controller's inputs, in the icon frames' order: what each shows.
enum class PadPicture { None, Button, Hat, Stick, Waiting, Dash };
// What one icon shows. PadIcon ignores the fields that a picture has no use for: a button has no
// way, a hat no number.
struct PadIconLook {
    PadPicture picture;
    int number; // the button's, or the stick's (1 or 2)
    int way;    // the hat's or stick's direction: 0 up, 1 right, 2 down, 3 left
};
// The index is the icon's frame number, the same that skin::PadIcon takes, so the order must not
// change on its own.
constexpr PadIconLook kPadIconLooks[skin::kPadIconCount] = {
    {PadPicture::Button, 6, 0}, {PadPicture::Button, 3, 0}, {PadPicture::Hat, 0, 0},    {PadPicture::Stick, 1, 0},
    {PadPicture::Stick, 2, 0},  {PadPicture::None, 0, 0},   {PadPicture::Button, 4, 0}, {PadPicture::Button, 2, 0},
    {PadPicture::Hat, 0, 1},    {PadPicture::Stick, 1, 1},  {PadPicture::Stick, 2, 1},  {PadPicture::None, 0, 0},
    {PadPicture::Button, 5, 0}, {PadPicture::Button, 1, 0}, {PadPicture::Hat, 0, 2},    {PadPicture::Stick, 1, 2},
    {PadPicture::Stick, 2, 2},  {PadPicture::Button, 7, 0}, {PadPicture::Button, 0, 0}, {PadPicture::Hat, 0, 3},
    {PadPicture::Stick, 1, 3},  {PadPicture::Stick, 2, 3},  {PadPicture::Waiting, 0, 0}, {PadPicture::Dash, 0, 0}};

void PadIcon(Canvas& canvas, const SkinPiece& p, const PadIconLook& look) {
    const float cx = p.x + 20.0f, cy = p.y + 20.0f;
    // Indexed by way; up is -1 because y grows downward.
    const float wayX[4] = {0, 1, 0, -1}, wayY[4] = {-1, 0, 1, 0};
    // One character is made from the number, so it has to be between 0 and 9.
    const char digit[2] = {static_cast<char>('0' + look.number), '\0'};
    switch (look.picture) {
    case PadPicture::None: break;
    case PadPicture::Button:
        canvas.Disc(cx, cy, 18.0f, kFaceEdge);
        canvas.Disc(cx, cy, 16.0f, kFace);
        canvas.Text(digit, p.x + 13, p.y + 10, 3, kWhite);
        break;
    case PadPicture::Hat: {
        canvas.Fill(p.x + 14, p.y + 3, 12, 34, kWhite);
        canvas.Fill(p.x + 3, p.y + 14, 34, 12, kWhite);
        const int arm = look.way;
        // The lit square starts as the middle one, 14 to 26, and moves 11 along its arm: up gives
        // rows 3 to 15, right gives columns 25 to 37, the ends of the cross.
        const int ax = p.x + 14 + static_cast<int>(wayX[arm]) * 11, ay = p.y + 14 + static_cast<int>(wayY[arm]) * 11;
        canvas.Fill(ax, ay, 12, 12, kYellow);
        canvas.Disc(cx, cy, 3.0f, kDark);
        break;
    }
    case PadPicture::Stick: {
        const float wx = wayX[look.way], wy = wayY[look.way];
        canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [&](float px, float py) {
            const float dx = px - 20.0f, dy = py - 20.0f, d = std::hypot(dx, dy);
            return d <= 19.0f && d >= 16.0f;
        });
        // The ring lit on the pushed side.
        canvas.Shape(p.x, p.y, p.width, p.height, kYellow, [&](float px, float py) {
            const float dx = px - 20.0f, dy = py - 20.0f, d = std::hypot(dx, dy);
            // The dot product compares the cosine of the angle to the pushed direction with 0.7,
            // which lights about 45 degrees to either side, a quarter of the ring. The lit part is
            // a little wider than the white ring and so covers it.
            return d <= 19.5f && d >= 14.5f && (dx * wx + dy * wy) > 0.7f * d;
        });
        // The stick's cap moves five pixels the way it is pushed, and its digit moves with it.
        const float kx = cx + 5.0f * wx, ky = cy + 5.0f * wy;
        canvas.Disc(kx, ky, 10.0f, kFaceEdge);
        canvas.Disc(kx, ky, 8.5f, kFace);
        canvas.Text(digit, static_cast<int>(kx) - 4, static_cast<int>(ky) - 7, 2, kWhite);
        break;
    }
    case PadPicture::Waiting:
        for (const float x : {9.0f, 20.0f, 31.0f}) canvas.Disc(p.x + x, cy, 4.0f, kYellow);
        break;
    case PadPicture::Dash: canvas.Fill(p.x + 8, p.y + 18, 24, 4, kPanelEdge); break;
    }
}

// Whether a point lies within `width` / 2 of the segment.
bool NearSegment(float px, float py, float x0, float y0, float x1, float y1, float width) {
    const float dx = x1 - x0, dy = y1 - y0;
    // The point is projected onto the line, and the clamp keeps the foot between the two ends,
    // which rounds them off. From (0, 0) to (10, 0) with width 4, the point (12, 0) is measured
    // from the end and is just inside. The ends must differ, or the division is by zero.
    const float t = std::clamp(((px - x0) * dx + (py - y0) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return std::hypot(px - x0 - t * dx, py - y0 - t * dy) <= width / 2;
}

// A whole button with a white tick in its middle.
void TickButton(Canvas& canvas, const SkinPiece& p, bool pressed) {
    Face(canvas, p, pressed ? kPressed : kFace, pressed ? kPressedLight : kFaceLight, pressed ? kPressedEdge : kFaceEdge);
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [](float px, float py) {
        // Both strokes have an end at (75, 42), where their round caps join without a notch.
        return NearSegment(px, py, 64, 30, 75, 42, 7) || NearSegment(px, py, 75, 42, 97, 17, 7);
    });
}

// A yellow tick filling the piece.
void ReadyMark(Canvas& canvas, const SkinPiece& p) {
    canvas.Shape(p.x, p.y, p.width, p.height, kYellow, [](float px, float py) {
        return NearSegment(px, py, 6, 17, 13, 25, 5) || NearSegment(px, py, 13, 25, 26, 8, 5);
    });
}

// The race types' marks, white on nothing, 32 x 32.
void ModeRace(Canvas& canvas, const SkinPiece& p) {
    canvas.Fill(p.x + 5, p.y + 3, 3, 27, kWhite);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 4; ++col)
            canvas.Fill(p.x + 8 + 5 * col, p.y + 4 + 5 * row, 5, 5, (row + col) % 2 ? kDark : kWhite);
    // The thin white lines frame the cloth, so its dark squares still have an outline on a dark
    // ground. The last one covers the right column of the squares.
    canvas.Fill(p.x + 8, p.y + 3, 20, 1, kWhite);
    canvas.Fill(p.x + 8, p.y + 19, 20, 1, kWhite);
    canvas.Fill(p.x + 27, p.y + 3, 1, 17, kWhite);
}

void ModeRabbit(Canvas& canvas, const SkinPiece& p) {
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [](float px, float py) {
        const auto ear = [&](float cx, float tilt) {
            // The tilt shifts the ear's middle by 0.3 pixels a row, measured from row 12. For the
            // left ear it is at 7.5 in row 2 and at 10.5 in row 12, and the right ear mirrors it
            // about column 16, so the ears spread toward their tips.
            const float dx = px - cx - tilt * (py - 12.0f), dy = (py - 10.0f) / 9.0f;
            return (dx / 3.5f) * (dx / 3.5f) + dy * dy <= 1.0f;
        };
        const float hx = (px - 16.0f) / 9.0f, hy = (py - 22.0f) / 8.0f;
        return ear(10.5f, 0.3f) || ear(21.5f, -0.3f) || hx * hx + hy * hy <= 1.0f;
    });
    canvas.Disc(p.x + 12.5f, p.y + 21.0f, 1.6f, kDark);
    canvas.Disc(p.x + 19.5f, p.y + 21.0f, 1.6f, kDark);
}

void ModeLastMan(Canvas& canvas, const SkinPiece& p) {
    canvas.Disc(p.x + 16.0f, p.y + 13.0f, 11.0f, kWhite);
    canvas.Fill(p.x + 10, p.y + 20, 12, 9, kWhite);
    // The dark eyes, nose and gaps between the teeth come after the white head and jaw, which
    // would cover them.
    canvas.Disc(p.x + 11.5f, p.y + 14.0f, 3.2f, kDark);
    canvas.Disc(p.x + 20.5f, p.y + 14.0f, 3.2f, kDark);
    canvas.Polygon({{p.x + 16.0f, p.y + 18.0f}, {p.x + 14.0f, p.y + 22.0f}, {p.x + 18.0f, p.y + 22.0f}}, kDark);
    for (int x : {13, 16, 19}) canvas.Fill(p.x + x, p.y + 25, 1, 4, kDark);
}

void ModeDrag(Canvas& canvas, const SkinPiece& p) {
    canvas.Fill(p.x + 1, p.y + 4, 30, 2, kWhite);
    canvas.Fill(p.x + 1, p.y + 26, 30, 2, kWhite);
    canvas.Fill(p.x + 3, p.y + 14, 15, 4, kWhite);
    const float x = p.x, y = p.y;
    // The head starts at 17, one pixel before the shaft ends, so no gap shows between them. Its
    // tip is on row 16, the shaft's middle.
    canvas.Polygon({{x + 17, y + 8}, {x + 29, y + 16}, {x + 17, y + 24}}, kWhite);
}

// A whole button with a white round arrow (turning clockwise, its head at
// the top) in its middle.
void ResetButton(Canvas& canvas, const SkinPiece& p, bool pressed) {
    Face(canvas, p, pressed ? kPressed : kFace, pressed ? kPressedLight : kFaceLight, pressed ? kPressedEdge : kFaceEdge);
    canvas.Shape(p.x, p.y, p.width, p.height, kWhite, [](float px, float py) {
        const float dx = px - 80.0f, dy = py - 31.0f, d = std::hypot(dx, dy);
        const float angle = std::atan2(dy, dx) * 57.29578f;
        // Angles grow clockwise here because y grows downward, and -90 is straight up. The ring is
        // left open from the top to 25 degrees above the right, where the arrow's head goes.
        return d >= 9.0f && d <= 14.0f && !(angle > -90.0f && angle < -25.0f);
    });
    const float x = p.x, y = p.y;
    // The head's base stands at the top of the ring, centred on row 19.5, the middle of the ring's
    // band (31 - 11.5), and points right into the gap.
    canvas.Polygon({{x + 79, y + 11}, {x + 79, y + 28}, {x + 89, y + 19.5f}}, kWhite);
}

std::vector<std::uint8_t> SkinPicture() {
    using namespace skin;
    // The canvas starts fully transparent, so what no painter touches shows nothing. Replace
    // stores a colour with its own alpha, which the translucent panel fill needs when it goes over
    // an opaque border.
    Canvas canvas(kWidth, kHeight, Rgba{0, 0, 0, 0}, Canvas::Paint::Replace);
    Panel(canvas, kPanel, kPanelFill, kPanelEdge);
    // The end pieces are open on their inner side and the middle on both, so the three join into
    // one face without a border between them.
    Face(canvas, kFaceLeft, kFace, kFaceLight, kFaceEdge, false, true);
    Face(canvas, kFaceMiddle, kFace, kFaceLight, kFaceEdge, true, true);
    Face(canvas, kFaceRight, kFace, kFaceLight, kFaceEdge, true, false);
    Face(canvas, kPressedLeft, kPressed, kPressedLight, kPressedEdge, false, true);
    Face(canvas, kPressedMiddle, kPressed, kPressedLight, kPressedEdge, true, true);
    Face(canvas, kPressedRight, kPressed, kPressedLight, kPressedEdge, true, false);
    canvas.Fill(kCorner.x, kCorner.y, kCorner.width, 2, kYellow);
    canvas.Fill(kCorner.x, kCorner.y, 2, kCorner.height, kYellow);
    Face(canvas, kButton, kFace, kFaceLight, kFaceEdge);
    Face(canvas, kButtonPressed, kPressed, kPressedLight, kPressedEdge);
    // All the faces come first, and the marks are painted onto them further down; a face painted
    // later would hide its mark.
    for (const auto& [piece, pressed] : {std::pair{kArrowLeft, false}, std::pair{kArrowLeftPressed, true},
                                         std::pair{kArrowRight, false}, std::pair{kArrowRightPressed, true},
                                         std::pair{kOnline, false}, std::pair{kOnlinePressed, true},
                                         std::pair{kInfo, false}, std::pair{kInfoPressed, true}})
        Face(canvas, piece, pressed ? kPressed : kFace, pressed ? kPressedLight : kFaceLight,
                    pressed ? kPressedEdge : kFaceEdge);
    Arrow(canvas, kArrowLeft, false, kWhite);
    Arrow(canvas, kArrowLeftPressed, false, kWhite);
    Arrow(canvas, kArrowRight, true, kWhite);
    Arrow(canvas, kArrowRightPressed, true, kWhite);
    for (const auto& [piece, pressed, down] :
         {std::tuple{kArrowUp, false, false}, std::tuple{kArrowUpPressed, true, false},
          std::tuple{kArrowDown, false, true}, std::tuple{kArrowDownPressed, true, true}}) {
        Face(canvas, piece, pressed ? kPressed : kFace, pressed ? kPressedLight : kFaceLight,
             pressed ? kPressedEdge : kFaceEdge);
        ArrowUpDown(canvas, piece, down, kWhite);
    }
    Globe(canvas, kOnline);
    Globe(canvas, kOnlinePressed);
    Info(canvas, kInfo);
    Info(canvas, kInfoPressed);
    Flag(canvas, kIconFlag);
    Cup(canvas, kIconCup);
    People(canvas, kIconPeople);
    Gear(canvas, kIconGear);
    Star(canvas, kIconStar);
    canvas.Disc(kIconDot.x + 24.0f, kIconDot.y + 24.0f, 10.0f, kWhite);
    // The veil's colour runs kVeilBand rows beyond its piece above and below, and across the whole
    // width, so the texels next to the piece have its colour too.
    canvas.Fill(0, kVeil.y - kVeilBand, kWidth, kVeil.height + 2 * kVeilBand, kVeilColour);
    Panel(canvas, kSliderBar, kDark, kPanelEdge);
    Face(canvas, kSliderKnob, kFaceEdge, kWhite, kFace);
    Panel(canvas, kRatingTrack, kDark, kPanelEdge);
    Panel(canvas, kRatingFill, kYellow, kWhite);
    Panel(canvas, kRatingPreview, Rgba{90, 220, 110, 60}, Rgba{90, 220, 110, 255});
    Panel(canvas, kRatingsPanel, kPanelFill, kPanelEdge);
    // Badge c has c + 1 stars. A step of 22 with a radius of 10 leaves two pixels between
    // neighbouring stars' circles.
    for (int c = 0; c < kCarClasses; ++c) ClassBadge(canvas, kClassBadges[c], c + 1, 10.0f, 22.0f);
    Panel(canvas, kListRow, kPanelFill, kPanelEdge);
    Panel(canvas, kListRowSelected, kFace, kYellow);
    Panel(canvas, kListEntry, kPanelFill, kPanelEdge);
    Panel(canvas, kListEntrySelected, kFace, kYellow);
    Switch(canvas, kSwitchOn, true, false);
    Switch(canvas, kSwitchOnPressed, true, true);
    Switch(canvas, kSwitchOff, false, false);
    Switch(canvas, kSwitchOffPressed, false, true);
    Tab(canvas, kTab, false);
    Tab(canvas, kTabChosen, true);
    PriceTag(canvas, kPriceTag, false);
    PriceTag(canvas, kPriceTagPressed, true);
    TrackPreview(canvas, kTrackPreview);
    Flag3(canvas, kFlag);
    const Rgba swatchEdge{150, 150, 150, 255};
    Face(canvas, kSwatchBody, kWhite, kWhite, swatchEdge);
    Face(canvas, kSwatchSecond, kWhite, kWhite, swatchEdge);
    TitleBanner(canvas, kTitleBanner);
    CountStep(canvas, kCountThree, "3");
    CountStep(canvas, kCountTwo, "2");
    CountStep(canvas, kCountOne, "1");
    CountStep(canvas, kCountGo, "GO");
    Chooser(canvas, kChooser, false);
    Chooser(canvas, kChooserPressed, true);
    for (int n = 0; n < kLanguageCount; ++n) LanguageFlag(canvas, kLanguageFlags[n], n);
    CaptionBox(canvas);
    // In the order of kLooks in MenuSkinPieces: normal, pressed, chosen.
    const Rgba flagEdges[kFlagLooks] = {kPanelEdge, kPressed, kYellow};
    for (int look = 0; look < kFlagLooks; ++look) {
        for (const SkinPiece& strip : {kFlagEdgeAcross[look], kFlagEdgeDown[look]})
            canvas.Fill(strip.x, strip.y, strip.width, strip.height, flagEdges[look]);
    }
    // skin::PadIcon gives the icon's rectangle; the PadIcon being called is the painter above.
    for (int n = 0; n < kPadIconCount; ++n) PadIcon(canvas, skin::PadIcon(n), kPadIconLooks[n]);
    TickButton(canvas, kTickButton, false);
    TickButton(canvas, kTickButtonPressed, true);
    ResetButton(canvas, kResetButton, false);
    ResetButton(canvas, kResetButtonPressed, true);
    ReadyMark(canvas, kReadyMark);
    for (int c = 0; c < kListClasses; ++c) ClassBadge(canvas, kListClassBadges[c], c + 1, 5.5f, 11.5f);
    ModeRace(canvas, kModeRace);
    ModeRabbit(canvas, kModeRabbit);
    ModeLastMan(canvas, kModeLastMan);
    ModeDrag(canvas, kModeDrag);
    return canvas.Texels();
}

} // namespace

// Lists the rectangles that SkinPicture paints, under readable names. The list is kept by hand, so
// a new piece has to be added here as well as painted. Names are not unique: both edge strips of a
// look share one, and so do all the controller icons.
std::vector<NamedSkinPiece> MenuSkinPieces() {
    using namespace skin;
    std::vector<NamedSkinPiece> pieces = {
        {"panel", kPanel},
        {"face left", kFaceLeft},
        {"face middle", kFaceMiddle},
        {"face right", kFaceRight},
        {"pressed left", kPressedLeft},
        {"pressed middle", kPressedMiddle},
        {"pressed right", kPressedRight},
        {"corner", kCorner},
        {"button", kButton},
        {"button pressed", kButtonPressed},
        {"arrow left", kArrowLeft},
        {"arrow left pressed", kArrowLeftPressed},
        {"arrow right", kArrowRight},
        {"arrow right pressed", kArrowRightPressed},
        {"online", kOnline},
        {"online pressed", kOnlinePressed},
        {"info", kInfo},
        {"info pressed", kInfoPressed},
        {"icon flag", kIconFlag},
        {"icon cup", kIconCup},
        {"icon people", kIconPeople},
        {"icon gear", kIconGear},
        {"icon star", kIconStar},
        {"icon dot", kIconDot},
        {"slider bar", kSliderBar},
        {"slider knob", kSliderKnob},
        {"veil and its band", {0, static_cast<std::int16_t>(kVeil.y - kVeilBand), kWidth,
                               static_cast<std::int16_t>(kVeil.height + 2 * kVeilBand)}},
        {"list row", kListRow},
        {"list row selected", kListRowSelected},
        {"switch on", kSwitchOn},
        {"switch on pressed", kSwitchOnPressed},
        {"switch off", kSwitchOff},
        {"switch off pressed", kSwitchOffPressed},
        {"tab", kTab},
        {"tab chosen", kTabChosen},
        {"price tag", kPriceTag},
        {"price tag pressed", kPriceTagPressed},
        {"track preview", kTrackPreview},
        {"flag", kFlag},
        {"swatch body", kSwatchBody},
        {"swatch second", kSwatchSecond},
        {"title banner", kTitleBanner},
        {"count three", kCountThree},
        {"count two", kCountTwo},
        {"count one", kCountOne},
        {"count go", kCountGo},
        {"chooser", kChooser},
        {"chooser pressed", kChooserPressed},
        {"caption box", kCaptionBox},
        {"caption tail left", kCaptionTailLeft},
        {"caption tail right", kCaptionTailRight},
        {"tick button", kTickButton},
        {"tick button pressed", kTickButtonPressed},
        {"reset button", kResetButton},
        {"reset button pressed", kResetButtonPressed},
        {"arrow up", kArrowUp},
        {"arrow up pressed", kArrowUpPressed},
        {"arrow down", kArrowDown},
        {"arrow down pressed", kArrowDownPressed},
        {"rating track", kRatingTrack},
        {"rating fill", kRatingFill},
        {"rating preview", kRatingPreview},
        {"ratings panel", kRatingsPanel},
        {"ready mark", kReadyMark},
        {"mode race", kModeRace},
        {"mode rabbit", kModeRabbit},
        {"mode last man", kModeLastMan},
        {"mode drag", kModeDrag},
        {"list entry", kListEntry},
        {"list entry selected", kListEntrySelected},
    };
    // One name for each language, in the order of LanguageFlag's cases. If kLanguageCount grows
    // without a name being added, the new entry is a null pointer.
    static const char* const kLanguageNames[kLanguageCount] = {"British English", "French",  "German",
                                                               "Spanish",         "Italian", "Japanese",
                                                               "Brazilian Portuguese", "Chinese", "Korean"};
    for (int n = 0; n < kLanguageCount; ++n) pieces.push_back({kLanguageNames[n], kLanguageFlags[n]});
    static const char* const kLooks[kFlagLooks] = {"flag edge normal", "flag edge pressed", "flag edge chosen"};
    for (int look = 0; look < kFlagLooks; ++look) {
        pieces.push_back({kLooks[look], kFlagEdgeAcross[look]});
        pieces.push_back({kLooks[look], kFlagEdgeDown[look]});
    }
    static const char* const kClassNames[kCarClasses] = {"class badge 1", "class badge 2", "class badge 3"};
    for (int c = 0; c < kCarClasses; ++c) pieces.push_back({kClassNames[c], kClassBadges[c]});
    static const char* const kListClassNames[kListClasses] = {"list class 0", "list class 1", "list class 2",
                                                              "list class 3"};
    for (int c = 0; c < kListClasses; ++c) pieces.push_back({kListClassNames[c], kListClassBadges[c]});
    for (int n = 0; n < kPadIconCount; ++n) pieces.push_back({"controller input icon", PadIcon(n)});
    return pieces;
}

// The picture is painted on the first call and lives until the program ends, so the reference
// stays valid. It holds four bytes for each texel in rows of skin::kWidth, which SkinPacking
// relies on when it copies pieces out.
const std::vector<std::uint8_t>& MenuSkinTexels() {
    // Every skinned sheet cuts its picture from the same skin: drawn once.
    static const std::vector<std::uint8_t> texels = SkinPicture();
    return texels;
}

} // namespace testsupport
