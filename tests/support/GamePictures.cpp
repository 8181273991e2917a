/*
 * Paints the splash, the loading wheel, the studio logo and the chapter storyboards from shapes
 * and arithmetic, and hands each back as the bytes of a TGA picture. Every picture starts on a
 * fresh Canvas and is built back to front, so the order of the drawing calls decides what hides
 * what. For a storyboard the chapter picks a Place, three panel scenes paint it with its sky,
 * backdrop and road, and the cars, trophy or flags go on top. The scenes let shapes run past their
 * box and depend on the clip set before they are called. Variety comes from a seed worked out from
 * chapter and panel, not from a clock or a random source, so the pictures keep no state between
 * calls.
 */
#include "support/GamePictures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "support/Canvas.h"

namespace testsupport {

namespace {

constexpr Rgba kBlack{0, 0, 0}, kWhite{255, 255, 255}, kInk{14, 12, 20};
constexpr Rgba kTyre{22, 22, 26}, kSilver{196, 200, 210}, kGlass{40, 52, 84}, kGlassLight{92, 118, 168};
constexpr Rgba kTailLight{255, 48, 40}, kHeadLight{255, 236, 150};

// ---- cars -----------------------------------------------------------------------------

// A car seen from behind, `width` wide, standing on `ground` about `cx`.
void CarFromBehind(Canvas& p, float cx, float ground, float width, Rgba body) {
    // All parts are fractions of the width, the height being half of it. A width of 48 on ground
    // 110 gives a height of 24 and a roof at row 86. The whole-pixel fills cut fractions off, so
    // very small widths lose detail.
    const float w = width, h = width * 0.5f;
    const float left = cx - w / 2, right = cx + w / 2, top = ground - h;
    const Rgba shade = Mix(body, kBlack, 0.35f);
    // The shadow goes down first, see-through and 2 pixels wider than the car on each side, so
    // that the road still shows in it and the tyres stand on it.
    p.Polygon({{left - 2, ground + 1}, {right + 2, ground + 1}, {right, ground - 2}, {left, ground - 2}}, Rgba{0, 0, 0, 140});
    // Tyres under the body's corners.
    p.Fill(static_cast<int>(left + 1), static_cast<int>(ground - h * 0.3f), static_cast<int>(w * 0.16f),
           static_cast<int>(h * 0.3f), kTyre);
    // Mirrors the left tyre: the tyre's own width and the 1 pixel inset are both taken off the
    // right edge. The body and bumper come later and cover the upper part of both tyres.
    p.Fill(static_cast<int>(right - 1 - w * 0.16f), static_cast<int>(ground - h * 0.3f), static_cast<int>(w * 0.16f),
           static_cast<int>(h * 0.3f), kTyre);
    // The cabin, narrower, with its rear window.
    p.Polygon({{left + w * 0.16f, top + h * 0.45f}, {left + w * 0.26f, top}, {right - w * 0.26f, top},
               {right - w * 0.16f, top + h * 0.45f}},
              shade);
    p.Polygon({{left + w * 0.21f, top + h * 0.42f}, {left + w * 0.29f, top + h * 0.08f},
               {right - w * 0.29f, top + h * 0.08f}, {right - w * 0.21f, top + h * 0.42f}},
              kGlass);
    p.Polygon({{left + w * 0.3f, top + h * 0.12f}, {left + w * 0.38f, top + h * 0.12f}, {left + w * 0.3f, top + h * 0.38f},
               {left + w * 0.24f, top + h * 0.38f}},
              kGlassLight);
    // The body and its bumper.
    p.Fill(static_cast<int>(left), static_cast<int>(top + h * 0.45f), static_cast<int>(w), static_cast<int>(h * 0.35f),
           body);
    // One lighter row along the body's top edge, drawn after the body because it lies on the
    // body's first row.
    p.Fill(static_cast<int>(left), static_cast<int>(top + h * 0.45f), static_cast<int>(w), 1, Mix(body, kWhite, 0.3f));
    p.Fill(static_cast<int>(left + 1), static_cast<int>(top + h * 0.8f), static_cast<int>(w - 2),
           static_cast<int>(h * 0.12f) + 1, Rgba{40, 40, 46});
    // Tail lights and the number plate.
    const int lightW = std::max(2, static_cast<int>(w * 0.16f)), lightH = std::max(2, static_cast<int>(h * 0.14f));
    // Width 48 and ground 110 put the lights at 86 + 24 x 0.52 = 98.48, so row 98, with 7 by 3
    // pixels each. The lower limit of 2 keeps them visible on narrower cars.
    const int lightY = static_cast<int>(top + h * 0.52f);
    p.Fill(static_cast<int>(left + 2), lightY, lightW, lightH, kTailLight);
    // The light's whole-pixel width is subtracted after the cast, so its right side ends 2 pixels
    // inside the body whatever the rounding did to the width.
    p.Fill(static_cast<int>(right - 2) - lightW, lightY, lightW, lightH, kTailLight);
    p.Fill(static_cast<int>(cx - w * 0.1f), static_cast<int>(top + h * 0.58f), static_cast<int>(w * 0.2f),
           std::max(2, static_cast<int>(h * 0.14f)), Rgba{236, 236, 226});
}

// A car seen from the side, `length` long, its wheels on `ground`, its nose
// to the right unless `facingLeft`.
void CarFromSide(Canvas& p, float x, float ground, float length, Rgba body, bool facingLeft = false) {
    // Heights as well as lengths are fractions of this one length, so a car keeps its proportions
    // at every size.
    const float l = length;
    // Points along the car from its tail (0) to its nose (1), heights above the ground.
    const auto at = [&](float along, float height) {
        // Rows grow downwards, hence the subtraction for a height. Turning the car mirrors only
        // the fraction along it, so `x` stays the left end either way: with x 33.5 and length 61
        // the nose is at 94.5, or at 33.5 when facing left.
        return std::pair{facingLeft ? x + l * (1.0f - along) : x + l * along, ground - height * l};
    };
    p.Polygon({at(0.04f, 0.012f), at(0.96f, 0.012f), at(0.92f, -0.02f), at(0.08f, -0.02f)}, Rgba{0, 0, 0, 110});
    p.Polygon({at(0.0f, 0.08f), at(0.0f, 0.2f), at(0.06f, 0.23f), at(0.6f, 0.24f), at(0.97f, 0.17f), at(1.0f, 0.1f),
               at(0.99f, 0.06f), at(0.01f, 0.06f)},
              body);
    p.Polygon({at(0.16f, 0.23f), at(0.3f, 0.36f), at(0.58f, 0.36f), at(0.72f, 0.235f)}, Mix(body, kBlack, 0.25f));
    p.Polygon({at(0.2f, 0.235f), at(0.32f, 0.335f), at(0.43f, 0.335f), at(0.43f, 0.235f)}, kGlass);
    p.Polygon({at(0.46f, 0.235f), at(0.46f, 0.335f), at(0.56f, 0.335f), at(0.67f, 0.235f)}, kGlass);
    p.Polygon({at(0.02f, 0.13f), at(0.98f, 0.13f), at(0.98f, 0.115f), at(0.02f, 0.115f)}, Mix(body, kWhite, 0.35f));
    const auto [tailX, tailY] = at(0.0f, 0.19f);
    const auto [noseX, noseY] = at(0.985f, 0.15f);
    p.Disc(tailX, tailY, std::max(1.0f, l * 0.03f), kTailLight);
    p.Disc(noseX, noseY, std::max(1.0f, l * 0.03f), kHeadLight);
    // Centre height and tyre radius are both a tenth of the length, which makes the wheels just
    // touch `ground`; changing one without the other lifts or sinks the car. They come last to
    // cover the body's lower edge.
    for (const float along : {0.2f, 0.8f}) {
        const auto [wx, wy] = at(along, 0.1f);
        p.Disc(wx, wy, l * 0.1f, kTyre);
        p.Disc(wx, wy, l * 0.05f, kSilver);
    }
}

// ---- the splash -----------------------------------------------------------------------

// A small flag of the splash's language, 20 x 13 at (x, y).
void LanguageMark(Canvas& p, int x, int y, const std::string& language) {
    const int w = 20, h = 13;
    // The three widths 7, 6 and 7 add up to the flag's 20 columns.
    const auto upright = [&](Rgba a, Rgba b, Rgba c) {
        p.Fill(x, y, 7, h, a);
        p.Fill(x + 7, y, 6, h, b);
        p.Fill(x + 13, y, 7, h, c);
    };
    const auto across = [&](Rgba a, Rgba b, Rgba c, int middle) {
        // The last stripe takes whatever rows are left, so the three fill all 13 even when the
        // division drops a half. A middle of 5 gives 4, 5 and 4 rows, a middle of 7 gives 3, 7 and
        // 3.
        const int outer = (h - middle) / 2;
        p.Fill(x, y, w, outer, a);
        p.Fill(x, y + outer, w, middle, b);
        p.Fill(x, y + outer + middle, w, h - outer - middle, c);
    };
    // A dark frame of 1 pixel on all sides, needed because the flags' pale edges would run into
    // the sky. The mark therefore takes up 22 x 15 pixels, not 20 x 13.
    p.Fill(x - 1, y - 1, w + 2, h + 2, kInk);
    // The match is exact and includes the underscore. A suffix without a branch here gets the
    // globe.
    if (language == "_us") {
        // English: the crosses on blue the language page shows for it.
        const Rgba red{206, 32, 41};
        p.Fill(x, y, w, h, Rgba{1, 33, 105});
        // Builds a test for points closer than `limit` to either diagonal, using the distance from
        // a point to a line. The inner function copies `limit`, since it is used after this call
        // has ended. At (12, 6.5) the distance is |13 x 12 - 20 x 6.5| / 23.85 = 1.09, so that
        // point is inside the white limit of 1.6 but outside the red one of 0.6.
        const auto nearDiagonals = [&](float limit) {
            return [=](float u, float v) {
                return std::abs(h * u - w * v) / std::hypot(w, h) < limit ||
                       std::abs(h * (w - u) - w * v) / std::hypot(w, h) < limit;
            };
        };
        // Each white band is wider than the red one laid on it, which leaves the white edging. The
        // upright cross follows the diagonals so that it covers their meeting point.
        p.Shape(x, y, w, h, kWhite, nearDiagonals(1.6f));
        p.Shape(x, y, w, h, red, nearDiagonals(0.6f));
        p.Fill(x + 8, y, 4, h, kWhite);
        p.Fill(x, y + 5, w, 3, kWhite);
        p.Fill(x + 9, y, 2, h, red);
        p.Fill(x, y + 6, w, 1, red);
    } else if (language == "_fr") {
        upright(Rgba{0, 35, 149}, kWhite, Rgba{237, 41, 57});
    } else if (language == "_de") {
        across(kBlack, Rgba{221, 0, 0}, Rgba{255, 206, 0}, 5);
    } else if (language == "_sp") {
        across(Rgba{170, 21, 27}, Rgba{241, 191, 0}, Rgba{170, 21, 27}, 7);
    } else if (language == "_it") {
        upright(Rgba{0, 146, 70}, kWhite, Rgba{206, 43, 55});
    } else if (language == "_br") {
        p.Fill(x, y, w, h, Rgba{0, 156, 59});
        p.Polygon({{x + 2.0f, y + 6.5f}, {x + 10.0f, y + 1.5f}, {x + 18.0f, y + 6.5f}, {x + 10.0f, y + 11.5f}},
                  Rgba{255, 223, 0});
        p.Disc(x + 10.0f, y + 6.5f, 3.0f, Rgba{0, 39, 118});
    } else if (language == "_kr") {
        p.Fill(x, y, w, h, kWhite);
        p.Disc(x + 10.0f, y + 6.5f, 4.0f, Rgba{0, 71, 160});
        // The blue disc is already whole; this box of 7 rows repaints its upper part in red. The
        // test uses the disc's own centre and radius, measured from the flag's corner, so the two
        // halves share one outline.
        p.Shape(x, y, w, 7, Rgba{205, 46, 58},
                [&](float u, float v) { return std::hypot(u - 10.0f, v - 6.5f) <= 4.0f; });
    } else {
        // Every other language: a globe.
        p.Fill(x, y, w, h, Rgba{30, 60, 120});
        p.Ring(x + 10.0f, y + 6.5f, 5.5f, 4.5f, kWhite);
        p.Fill(x + 4, y + 6, 12, 1, kWhite);
        p.Fill(x + 10, y + 1, 1, 11, kWhite);
    }
}

std::vector<std::uint8_t> PaintSplash(int width, const std::string& language) {
    using namespace splash;
    // Only the width varies between splashes. Positions are therefore taken from the middle or as
    // shares of the width, while rows are fixed.
    Canvas p(width, kHeight);
    const float cx = width / 2.0f, horizon = kHorizon;
    // The sky: deep blue at the top through purple to the sun's orange.
    const Rgba purple{132, 48, 112};
    // Both gradients meet in the same purple at row 40, so the change of slope leaves no seam.
    p.Gradient(0, 0, width, 40, Of(kSkyTop), purple);
    p.Gradient(0, 40, width, kHorizon - 40, purple, Of(kSkyLow));
    // A few stars high up.
    for (int i = 0; i < width / 10; ++i) p.Put((i * 97 + 13) % width, (i * 53 + 7) % 30, Rgba{255, 240, 220, 150});
    // The sun sitting on the horizon, cut by bands towards its foot.
    const float sun = width >= kWideWidth ? 26.0f : 20.0f;
    // The box has a margin around the disc's width and ends at the horizon. A radius of 26 gives
    // 55 columns and 27 rows starting 27 above it, so only the upper half of the disc is drawn.
    const int sunLeft = static_cast<int>(cx - sun) - 1, sunTop = static_cast<int>(horizon - sun) - 1;
    const int bandsTop = static_cast<int>(horizon - sun * 0.5f);
    p.Shape(sunLeft, sunTop, static_cast<int>(2 * sun) + 3, static_cast<int>(sun) + 1, Rgba{255, 220, 96},
            [&](float u, float v) {
                // Shape passes coordinates counted from its box, so the box's corner is added back
                // before comparing with the page's centre and horizon.
                const float px = u + sunLeft, py = v + sunTop;
                const float below = py - (horizon - sun);
                // Height above the horizon. In the lowest 12 rows, one row in four is left as sky:
                // at height 8.5 the remainder is 0.5 and the point is skipped, at 9.5 it is 1.5
                // and the point is painted.
                const float band = horizon - py;
                return std::hypot(px - cx, py - horizon) <= sun && !(band < 12.0f && std::fmod(band, 4.0f) < 1.0f) &&
                       below >= 0.0f;
            });
    // A see-through orange over the lower half of the sun, 13 rows for a radius of 26. It repeats
    // the first pass's band test, otherwise the gaps would be tinted too.
    p.Shape(sunLeft, bandsTop, static_cast<int>(2 * sun) + 3, static_cast<int>(sun * 0.5f), Rgba{255, 150, 70, 150},
            [&](float u, float v) {
                const float px = u + sunLeft, py = v + bandsTop;
                const float band = horizon - py;
                return std::hypot(px - cx, py - horizon) <= sun && !(band < 12.0f && std::fmod(band, 4.0f) < 1.0f);
            });
    // Hills to each side.
    const Rgba hills{76, 30, 78};
    // Both ranges start and end on the horizon and leave the middle fifth of the width open, where
    // the sun and the road's far end are.
    p.Polygon({{0, horizon}, {0, horizon - 14}, {width * 0.12f, horizon - 20}, {width * 0.22f, horizon - 9},
               {width * 0.3f, horizon - 13}, {width * 0.4f, horizon}},
              hills);
    p.Polygon({{width * 0.6f, horizon}, {width * 0.7f, horizon - 10}, {width * 0.8f, horizon - 18},
               {width * 0.9f, horizon - 11}, {width * 1.0f, horizon - 16}, {width * 1.0f, horizon}},
              hills);
    // The ground, dusky fields.
    p.Gradient(0, kHorizon, width, kHeight - kHorizon, Rgba{58, 42, 70}, Rgba{24, 30, 34});
    // The road to the horizon: asphalt between white edges, a dashed middle
    // whose dashes grow towards the viewer.
    const float spread = width >= kWideWidth ? 0.46f : 0.62f;
    // Gives the road's edge on the side -1 or 1. The half-width grows in a straight line from 2 at
    // the horizon to `spread` times the width at the bottom row. With a spread of 0.62 and a width
    // of 100, halfway down it is 2 + 0.5 x (62 - 2) = 32.
    const auto edge = [&](float y, float side) {
        const float t = (y - horizon) / (kHeight - horizon);
        return cx + side * (2.0f + t * (spread * width - 2.0f));
    };
    // The ground's shapes are given coordinates from the horizon's row.
    const auto road = [&](float inset) {
        // Uses the same half-width formula as `edge`, and the two have to stay alike or the
        // painted lines leave the asphalt. `inset` is copied into the returned test because the
        // test is called after this function has returned.
        return [=](float px, float v) {
            const float py = v + kHorizon;
            if (py < horizon) return false;
            const float t = (py - horizon) / (kHeight - horizon);
            const float half = 2.0f + t * (spread * width - 2.0f);
            return std::abs(px - cx) <= half * inset;
        };
    };
    p.Shape(0, kHorizon, width, kHeight - kHorizon, Of(kAsphalt), road(1.0f));
    p.Shape(0, kHorizon, width, kHeight - kHorizon, kWhite, [&](float px, float v) {
        const float py = v + kHorizon;
        if (py < horizon + 1) return false;
        // Taking the centre off the right edge gives the half-width. The line lies between 91 and
        // 97 percent of it, so it thickens towards the viewer: at a half-width of 50 it covers
        // 45.5 to 48.5.
        const float half = edge(py, 1.0f) - cx;
        const float d = std::abs(px - cx);
        return d <= half * 0.97f && d >= half * 0.91f;
    });
    // (None below the car, where the title's line of text is written.)
    p.Shape(0, kHorizon, width, kHeight - kHorizon, Rgba{255, 230, 140}, [&](float px, float v) {
        const float py = v + kHorizon;
        // Starting 2 rows below the horizon keeps the division in `depth` away from zero.
        if (py < horizon + 2 || py > 110.0f) return false;
        const float depth = 1.0f / (py - horizon);
        const float half = edge(py, 1.0f) - cx;
        // The dashes are even steps in 1 / distance, which makes them longer near the viewer.
        // Counted in rows below the horizon, 80 / 50 = 1.6 paints and 80 / 30 = 2.67 leaves a gap,
        // so dashes cover about 20 to 27 and 40 to 80.
        return std::abs(px - cx) <= half * 0.03f && std::fmod(depth * 80.0f, 2.0f) >= 1.0f;
    });
    // The car on the road, seen from behind.
    CarFromBehind(p, cx, 110.0f, width >= kWideWidth ? 48.0f : 40.0f, Rgba{200, 30, 40});
    // The game's name over the sky, on a dark shadow.
    const Title title = TitleAt(width);
    // The shadow is the same text moved 1 right and 2 down, and has to be drawn before the title
    // that partly covers it.
    p.Text("DRIVON", title.x + 1, title.y + 2, title.scale, Rgba{24, 10, 40});
    p.Text("DRIVON", title.x, title.y, title.scale, Of(kTitleInk));
    // The mark ends 6 pixels from the right edge, as 26 less its 20 columns. An empty language
    // leaves it out.
    if (!language.empty()) LanguageMark(p, width - 26, 6, language);
    return p.Tga();
}

// ---- storyboards ----------------------------------------------------------------------

// Where a chapter is raced: the sky, the ground and what stands along the
// horizon.
enum class Backdrop { Yard, Desert, Coast, Hills, CityNight, Levels, Skyline, Carnival, BackStreets, Stadium };
// The table in ChapterPlace fills this by position, so a field added or moved here changes the
// meaning of every row there.
struct Place {
    Rgba skyTop, skyLow, ground;
    Backdrop backdrop;
    Rgba rival;
};

// Rows 0 to 10 are the chapters; a number outside that range takes the nearest row. The last two
// share the stadium, the ground and the rival's colour and differ only in the lower sky.
Place ChapterPlace(int chapter) {
    static const Place places[] = {
        {{110, 170, 230}, {200, 226, 246}, {96, 100, 104}, Backdrop::Yard, {240, 200, 40}},
        {{90, 160, 230}, {250, 210, 150}, {214, 170, 100}, Backdrop::Desert, {40, 160, 90}},
        {{80, 150, 230}, {190, 224, 250}, {220, 200, 150}, Backdrop::Coast, {250, 130, 30}},
        {{100, 160, 220}, {210, 230, 240}, {80, 130, 60}, Backdrop::Hills, {120, 60, 180}},
        {{10, 12, 40}, {40, 36, 90}, {30, 32, 40}, Backdrop::CityNight, {30, 200, 220}},
        {{140, 150, 170}, {200, 205, 215}, {120, 120, 126}, Backdrop::Levels, {230, 230, 230}},
        {{60, 50, 120}, {250, 150, 90}, {60, 56, 70}, Backdrop::Skyline, {20, 20, 24}},
        {{70, 120, 210}, {170, 210, 250}, {70, 120, 70}, Backdrop::Carnival, {230, 60, 160}},
        {{70, 40, 80}, {200, 110, 80}, {50, 46, 50}, Backdrop::BackStreets, {200, 200, 40}},
        {{12, 14, 36}, {50, 40, 96}, {40, 90, 50}, Backdrop::Stadium, {250, 120, 20}},
        {{12, 14, 36}, {120, 70, 130}, {40, 90, 50}, Backdrop::Stadium, {250, 120, 20}},
    };
    return places[std::clamp(chapter, 0, 10)];
}

constexpr Rgba kPlayerCar{30, 90, 210};

// A rectangle of the page.
struct Box {
    int x, y, w, h;
};

// The place's backdrop along `horizon` across the box.
void PaintBackdrop(Canvas& p, const Box& b, float horizon, const Place& place, int seed) {
    // Horizontal places are mostly shares of the box's width, so a backdrop fits both the 122 and
    // the 250 pixel panels, while heights are fixed pixels above the horizon. `seed` shifts
    // details so that panels of one chapter don't look copied.
    const float x0 = b.x, w = b.w;
    switch (place.backdrop) {
    case Backdrop::Yard:
        for (int i = 0; i < 4; ++i) {
            // Sheds are 8, 12 or 16 high: seed 0 gives 8, 12, 16 and 8. The fourth one ends at the
            // box's right edge, so its roof, 1 pixel wider, relies on the clip.
            const float left = x0 + w * (0.05f + 0.25f * i), bw = w * 0.2f, bh = 8.0f + (i + seed) % 3 * 4.0f;
            p.Fill(static_cast<int>(left), static_cast<int>(horizon - bh), static_cast<int>(bw), static_cast<int>(bh),
                   Rgba{150, 140, 128});
            p.Polygon({{left - 1, horizon - bh}, {left + bw / 2, horizon - bh - 4}, {left + bw + 1, horizon - bh}},
                      Rgba{120, 70, 60});
            p.Fill(static_cast<int>(left + bw * 0.35f), static_cast<int>(horizon - 5), static_cast<int>(bw * 0.3f), 5,
                   Rgba{70, 66, 64});
        }
        break;
    case Backdrop::Desert:
        p.Disc(x0 + w * 0.8f, horizon - 18, 5, Rgba{255, 250, 210});
        p.Polygon({{x0, horizon}, {x0 + w * 0.3f, horizon - 8}, {x0 + w * 0.55f, horizon}}, Rgba{200, 140, 80});
        p.Polygon({{x0 + w * 0.45f, horizon}, {x0 + w * 0.75f, horizon - 6}, {x0 + w, horizon - 2}, {x0 + w, horizon}},
                  Rgba{190, 130, 76});
        for (const float at : {0.15f, 0.66f}) {
            const int cxp = static_cast<int>(x0 + w * at);
            // Two wide and 12 high, with an arm to each side that turns up at its end. The right
            // arm starts a row higher than the left.
            p.Fill(cxp, static_cast<int>(horizon - 12), 2, 12, Rgba{50, 120, 60});
            p.Fill(cxp - 3, static_cast<int>(horizon - 8), 3, 1, Rgba{50, 120, 60});
            p.Fill(cxp - 3, static_cast<int>(horizon - 11), 1, 3, Rgba{50, 120, 60});
            p.Fill(cxp + 2, static_cast<int>(horizon - 7), 3, 1, Rgba{50, 120, 60});
            p.Fill(cxp + 4, static_cast<int>(horizon - 10), 1, 3, Rgba{50, 120, 60});
        }
        break;
    case Backdrop::Coast:
        p.Fill(b.x, static_cast<int>(horizon - 6), b.w, 6, Rgba{30, 110, 180});
        // The foam is moved right by 0 to 4 pixels depending on the seed. The last dash can pass
        // the box's right edge and is then cut by the clip.
        for (int i = 0; i < b.w; i += 9) p.Fill(b.x + i + seed % 5, static_cast<int>(horizon - 4 + i % 3), 4, 1, kWhite);
        p.Polygon({{x0 + w * 0.7f, horizon - 6}, {x0 + w * 0.8f, horizon - 16}, {x0 + w * 0.95f, horizon - 6}},
                  Rgba{100, 120, 100});
        break;
    case Backdrop::Hills:
        p.Polygon({{x0, horizon}, {x0, horizon - 10}, {x0 + w * 0.3f, horizon - 22}, {x0 + w * 0.6f, horizon - 6},
                   {x0 + w * 0.85f, horizon - 18}, {x0 + w, horizon - 12}, {x0 + w, horizon}},
                  Rgba{60, 110, 60});
        for (int i = 0; i < 5; ++i) {
            const float hx = x0 + w * (0.1f + 0.2f * i), hy = horizon - 4;
            p.Fill(static_cast<int>(hx), static_cast<int>(hy - 4), 6, 5, kWhite);
            p.Polygon({{hx - 1, hy - 4}, {hx + 3, hy - 7}, {hx + 7, hy - 4}}, Rgba{180, 60, 50});
        }
        break;
    case Backdrop::CityNight:
    case Backdrop::Skyline:
    case Backdrop::Levels: {
        const bool night = place.backdrop == Backdrop::CityNight;
        const bool levels = place.backdrop == Backdrop::Levels;
        const Rgba wall = night ? Rgba{24, 26, 44} : levels ? Rgba{170, 170, 176} : Rgba{46, 40, 70};
        for (int i = 0; i < 9; ++i) {
            // Nine blocks share the width. Ordinary ones are 12 to 32 high in steps of 5, seed 0
            // starting 12, 22, 32, 17. In a panel of 122 each block is 13 - 1 = 12 wide, which
            // leaves a strip of sky between neighbours.
            const float left = x0 + w * i / 9.0f;
            const float bh = levels ? 24.0f : 12.0f + ((i * 7 + seed * 3) % 5) * 5.0f;
            const int bx = static_cast<int>(left), by = static_cast<int>(horizon - bh), bw = static_cast<int>(w / 9.0f) - 1;
            p.Fill(bx, by, bw, static_cast<int>(bh), wall);
            // The fixed height of 24 holds four floors of 6 rows, the dark strips starting 2, 8,
            // 14 and 20 below the top. Changing either number without the other leaves floors
            // hanging or bare wall.
            if (levels) {
                // A multi-storey deck: dark floors between bright slabs, a ramp.
                for (int floor = 0; floor < 4; ++floor) p.Fill(bx, by + 2 + 6 * floor, bw, 3, Rgba{60, 62, 70});
            } else {
                // One window in four stays dark. A step of 3 to the right adds 9 to the sum, which
                // moves the remainder by 1, while a step of 4 down adds 20 and leaves it alone, so
                // within a block the dark windows stand in columns.
                for (int wy = by + 2; wy < horizon - 2; wy += 4)
                    for (int wx = bx + 1; wx < bx + bw - 1; wx += 3)
                        if ((wx * 3 + wy * 5 + seed) % 4 != 0)
                            p.Put(wx, wy, night ? Rgba{255, 220, 110} : Rgba{255, 200, 140, 170});
            }
        }
        if (levels)
            p.Polygon({{x0 + w * 0.55f, horizon}, {x0 + w * 0.85f, horizon - 20}, {x0 + w * 0.85f, horizon - 16},
                       {x0 + w * 0.62f, horizon}},
                      Rgba{220, 200, 90});
        break;
    }
    case Backdrop::Carnival: {
        const float cxw = x0 + w * 0.75f, cyw = horizon - 16;
        p.Ring(cxw, cyw, 14, 12.0f, Rgba{230, 230, 240});
    for (int k = 0; k < 4; ++k) {
        // About an eighth of a turn. Each strip crosses the whole wheel, so four of them make
        // eight spokes; the offset of 0.8 gives them thickness.
        const float a = 0.785f * k;
        p.Polygon({{cxw - 13 * std::cos(a), cyw - 13 * std::sin(a)}, {cxw + 13 * std::cos(a), cyw + 13 * std::sin(a)},
                   {cxw + 13 * std::cos(a) + 0.8f, cyw + 13 * std::sin(a) + 0.8f},
                   {cxw - 13 * std::cos(a) + 0.8f, cyw - 13 * std::sin(a) + 0.8f}},
                  Rgba{200, 200, 214});
    }
        for (int k = 0; k < 8; ++k) {
            // The cabins are an eighth of a turn apart and the seed turns them by 0.2 radians a
            // step, so the wheel stands differently from panel to panel. The spokes don't turn
            // with it.
            const float a = 0.785f * k + 0.2f * seed;
            p.Disc(cxw + 13 * std::cos(a), cyw + 13 * std::sin(a), 2, k % 2 ? Rgba{240, 60, 80} : Rgba{250, 210, 40});
        }
        p.Polygon({{cxw - 1, cyw}, {cxw + 1, cyw}, {cxw + 8, horizon}, {cxw - 8, horizon}}, Rgba{200, 200, 210});
        for (int i = 0; i < b.w; i += 6) {
            // The string of pennants hangs in arcs of 30 pixels: the sag is 0 at i = 0, about 1.8
            // at 6 and 2.9 at 12, then falls again to 0 at 30.
            const float sag = 3.0f * std::sin(3.1416f * std::fmod(i / 30.0f, 1.0f));
            p.Polygon({{x0 + i, b.y + 4 + sag}, {x0 + i + 5, b.y + 4 + sag}, {x0 + i + 2.5f, b.y + 9 + sag}},
                      (i / 6) % 3 == 0 ? Rgba{240, 60, 80} : (i / 6) % 3 == 1 ? Rgba{250, 210, 40} : Rgba{60, 160, 240});
        }
        p.Polygon({{x0 + w * 0.1f, horizon}, {x0 + w * 0.2f, horizon - 14}, {x0 + w * 0.3f, horizon}}, Rgba{240, 60, 80});
        p.Fill(static_cast<int>(x0 + w * 0.1f), static_cast<int>(horizon - 4), static_cast<int>(w * 0.2f), 4,
               Rgba{250, 240, 220});
        break;
    }
    case Backdrop::BackStreets:
        p.Fill(b.x, b.y, static_cast<int>(w * 0.18f), static_cast<int>(horizon - b.y), Rgba{70, 50, 56});
        // The width is cut to whole pixels in both places, so the wall ends exactly at the box's
        // right edge: in a panel of 122 it is 21 wide and starts at column 101 of the box.
        p.Fill(b.x + b.w - static_cast<int>(w * 0.18f), b.y, static_cast<int>(w * 0.18f), static_cast<int>(horizon - b.y),
               Rgba{60, 46, 60});
        for (int wy = b.y + 4; wy < horizon - 6; wy += 7) {
            p.Fill(b.x + 3, wy, 4, 4, Rgba{255, 190, 90});
            p.Fill(b.x + b.w - 8, wy + 2, 4, 4, Rgba{120, 110, 140});
        }
        p.Fill(static_cast<int>(x0 + w * 0.3f), static_cast<int>(horizon - 14), static_cast<int>(w * 0.4f), 14,
               Rgba{90, 60, 60});
        break;
    case Backdrop::Stadium:
        p.Polygon({{x0, horizon}, {x0, horizon - 12}, {x0 + w, horizon - 12}, {x0 + w, horizon}}, Rgba{40, 40, 60});
        // Spectators sit 3 to 10 rows above the horizon, inside the stand's 12. Seed 0 puts the
        // first three at 10, 4 and 6, and every third one is orange.
        for (int i = 0; i < b.w; i += 2)
            p.Put(b.x + i, static_cast<int>(horizon - 10 + (i * 7 + seed) % 8),
                  (i / 2) % 3 ? Rgba{200, 200, 220} : Rgba{240, 90, 60});
        for (const float at : {0.08f, 0.92f}) {
            const float lx = x0 + w * at;
            p.Fill(static_cast<int>(lx), static_cast<int>(horizon - 28), 2, 16, Rgba{90, 90, 100});
            p.Fill(static_cast<int>(lx) - 3, static_cast<int>(horizon - 31), 8, 4, Rgba{255, 250, 220});
            // The beams are nearly see-through and lean 40 pixels inwards: the left mast's goes
            // right, the right mast's goes left.
            p.Polygon({{lx - 3, horizon - 28}, {lx + 5, horizon - 28}, {lx + (at < 0.5f ? 40.0f : -40.0f), horizon}},
                      Rgba{255, 250, 220, 40});
        }
        break;
    }
}

// The panel's sky, backdrop and ground; returns the horizon.
float PaintPlace(Canvas& p, const Box& b, const Place& place, int seed, float horizonShare = 0.62f) {
    // A box at row 3 with 58 rows has its horizon at 3 + 35.96 = 38.96. The sky then takes 35 rows
    // and the ground 23, starting at row 38. Both use the same cut value, so no row is missed or
    // painted twice.
    const float horizon = b.y + b.h * horizonShare;
    const int sky = static_cast<int>(horizon) - b.y;
    p.Gradient(b.x, b.y, b.w, sky, place.skyTop, place.skyLow);
    p.Gradient(b.x, static_cast<int>(horizon), b.w, b.h - sky, place.ground, Mix(place.ground, kBlack, 0.35f));
    PaintBackdrop(p, b, horizon, place, seed);
    return horizon;
}

// A straight road across the panel below the horizon, its middle dashed.
float SideRoad(Canvas& p, const Box& b, float horizon) {
    // For that same box the road runs from row 41 to 57, which leaves 3 rows of ground below it.
    const int top = static_cast<int>(horizon) + 3, bottom = b.y + b.h - 3;
    p.Fill(b.x, top, b.w, bottom - top, Rgba{70, 70, 78});
    p.Fill(b.x, top, b.w, 1, Rgba{200, 200, 200});
    p.Fill(b.x, bottom - 1, b.w, 1, Rgba{200, 200, 200});
    for (int i = 0; i < b.w; i += 12) p.Fill(b.x + i, (top + bottom) / 2, 6, 1, Rgba{240, 220, 120});
    // The row the callers stand their cars on, 56 in that box. They take another 3 or 4 off so
    // that the wheels are on the road and not on its edge line.
    return static_cast<float>(bottom - 2);
}

void Trophy(Canvas& p, float cx, float base, float size, Rgba gold) {
    const float s = size;
    const Rgba dark = Mix(gold, kBlack, 0.35f);
    p.Fill(static_cast<int>(cx - s * 0.35f), static_cast<int>(base - s * 0.15f), static_cast<int>(s * 0.7f),
           static_cast<int>(s * 0.15f) + 1, Rgba{60, 40, 30});
    p.Fill(static_cast<int>(cx - s * 0.08f), static_cast<int>(base - s * 0.4f), static_cast<int>(s * 0.16f) + 1,
           static_cast<int>(s * 0.26f), dark);
    // The handles come before the bowl, which hides their inner halves and leaves only the outer
    // loops to see.
    p.Ring(cx - s * 0.3f, base - s * 0.78f, s * 0.16f, s * 0.1f, gold);
    p.Ring(cx + s * 0.3f, base - s * 0.78f, s * 0.16f, s * 0.1f, gold);
    p.Polygon({{cx - s * 0.35f, base - s}, {cx + s * 0.35f, base - s}, {cx + s * 0.22f, base - s * 0.55f},
               {cx, base - s * 0.4f}, {cx - s * 0.22f, base - s * 0.55f}},
              gold);
    p.Fill(static_cast<int>(cx - s * 0.2f), static_cast<int>(base - s * 0.95f), 2, static_cast<int>(s * 0.3f),
           Mix(gold, kWhite, 0.6f));
}

void Chequers(Canvas& p, int x, int y, int columns, int rows, int cell) {
    // The top left cell is white and colours alternate in both directions.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) p.Fill(x + c * cell, y + r * cell, cell, cell, (r + c) % 2 ? kInk : kWhite);
}

void Confetti(Canvas& p, const Box& b, int seed) {
    const Rgba colours[] = {{240, 60, 80}, {250, 210, 40}, {60, 160, 240}, {80, 220, 120}, {255, 255, 255}};
    unsigned hash = 2166136261u ^ static_cast<unsigned>(seed);
    // Returns 0 to range - 1, so `range` must be above zero. The state wraps around as unsigned
    // arithmetic allows, and the lowest 8 bits are dropped because in such a generator they repeat
    // after few steps.
    const auto next = [&hash](int range) {
        hash = hash * 1664525u + 1013904223u;
        return static_cast<int>((hash >> 8) % static_cast<unsigned>(range));
    };
    // One piece for each 90 pixels of the box, 78 in a panel of 122 x 58. They fall in the upper
    // two thirds, which keeps the road mostly clear.
    for (int i = 0; i < b.w * b.h / 90; ++i) {
        const int x = b.x + next(b.w), y = b.y + next(b.h * 2 / 3);
        p.Fill(x, y, 1 + next(2), 1, colours[next(5)]);
    }
}

// Panel scenes. Each paints inside its box only.
void PlayerCarPanel(Canvas& p, const Box& b, const Place& place, int seed) {
    // The inner call runs first, so sky, backdrop and ground are there before the road is laid
    // over them, and the horizon it returns tells SideRoad where to start.
    const float ground = SideRoad(p, b, PaintPlace(p, b, place, seed));
    CarFromSide(p, b.x + b.w * 0.25f, ground - 4, b.w * 0.5f, kPlayerCar);
}

void RivalPanel(Canvas& p, const Box& b, const Place& place, int seed) {
    const float ground = SideRoad(p, b, PaintPlace(p, b, place, seed + 3));
    // Faces left. On the sheet this panel is to the right of the player's, whose car faces right,
    // so the two look at each other.
    CarFromSide(p, b.x + b.w * 0.25f, ground - 4, b.w * 0.5f, place.rival, true);
    // The rival's challenge: a flash over the car.
    p.Polygon({{b.x + b.w * 0.12f, b.y + 6.0f}, {b.x + b.w * 0.2f, b.y + 4.0f}, {b.x + b.w * 0.17f, b.y + 12.0f},
               {b.x + b.w * 0.24f, b.y + 11.0f}, {b.x + b.w * 0.1f, b.y + 24.0f}, {b.x + b.w * 0.14f, b.y + 14.0f}},
              Rgba{255, 230, 60});
}

void RacePanel(Canvas& p, const Box& b, const Place& place, int seed) {
    // A horizon at 40 percent instead of the usual 62 leaves more room for the road running
    // towards the viewer.
    const float horizon = PaintPlace(p, b, place, seed + 5, 0.4f);
    const float cx = b.x + b.w / 2.0f, bottom = static_cast<float>(b.y + b.h);
    p.Polygon({{cx - 3, horizon}, {cx + 3, horizon}, {cx + b.w * 0.45f, bottom}, {cx - b.w * 0.45f, bottom}},
              Rgba{70, 70, 78});
    const int dashesTop = static_cast<int>(horizon) + 1;
    // The height given is the whole box's although the shape starts below the horizon; what hangs
    // out at the bottom is removed by the clip.
    p.Shape(b.x, dashesTop, b.w, b.h, Rgba{240, 220, 120}, [&](float u, float v) {
        const float px = u + b.x, py = v + dashesTop;
        const float t = (py - horizon) / (bottom - horizon);
        // The line widens from 0.5 to 1.5 pixels either side. Dashes follow 12 / distance, and the
        // added 0.5 keeps the divisor above zero. At 15.5 rows below the horizon 12 / 16 = 0.75 is
        // a gap, at 31.5 rows 12 / 32 = 0.375 is painted.
        return std::abs(px - cx) <= 0.5f + t && std::fmod(12.0f / (py - horizon + 0.5f), 1.0f) < 0.5f;
    });
    CarFromBehind(p, cx - b.w * 0.12f, bottom - 6, 40.0f, place.rival);
    // Wider and 4 rows lower than the rival, so the player's car looks nearer to the viewer.
    CarFromBehind(p, cx + b.w * 0.1f, bottom - 2, 46.0f, kPlayerCar);
}

void FinishPanel(Canvas& p, const Box& b, const Place& place, int seed) {
    const float ground = SideRoad(p, b, PaintPlace(p, b, place, seed + 7));
    // The finish gantry: two posts and a chequered banner.
    const int postL = b.x + b.w / 2 + 6, postR = b.x + b.w - 10;
    p.Fill(postL, b.y + 6, 2, static_cast<int>(ground) - b.y - 6, Rgba{220, 220, 230});
    p.Fill(postR, b.y + 6, 2, static_cast<int>(ground) - b.y - 6, Rgba{220, 220, 230});
    // In the box at column 3 the posts stand at 70 and 115. That gives 45 / 4 + 1 = 12 cells of 4
    // pixels, so the banner ends at 117, level with the outer side of the right post.
    Chequers(p, postL, b.y + 6, (postR - postL) / 4 + 1, 2, 4);
    // Drawn after the gantry and reaching past its left post, so the car is seen in front of it,
    // crossing the line.
    CarFromSide(p, b.x + b.w * 0.3f, ground - 3, b.w * 0.46f, kPlayerCar);
}

void TrophyPanel(Canvas& p, const Box& b, const Place& place, int seed) {
    // No backdrop or road here: the panel takes only the place's two sky colours, darkened so that
    // the light and the gold stand out.
    p.Gradient(b.x, b.y, b.w, b.h, Mix(place.skyTop, kBlack, 0.4f), Mix(place.skyLow, kBlack, 0.3f));
    const float cx = b.x + b.w / 2.0f, floor = b.y + b.h - 4.0f;
    // Spot lights on the winner and the podium's three steps.
    p.Polygon({{cx - 6, static_cast<float>(b.y)}, {cx + 6, static_cast<float>(b.y)}, {cx + 30, floor}, {cx - 30, floor}},
              Rgba{255, 250, 220, 50});
    p.Fill(static_cast<int>(cx - 12), static_cast<int>(floor - 14), 24, 14, Rgba{230, 230, 236});
    p.Fill(static_cast<int>(cx - 36), static_cast<int>(floor - 9), 24, 9, Rgba{190, 190, 200});
    p.Fill(static_cast<int>(cx + 12), static_cast<int>(floor - 6), 24, 6, Rgba{170, 150, 130});
    p.Fill(static_cast<int>(cx - 1), static_cast<int>(floor - 12), 2, 8, Rgba{250, 200, 40});
    // The cup's foot is on the top step, 14 above the floor, so the two numbers have to change
    // together. The confetti follows and may fall in front of it.
    Trophy(p, cx, floor - 14, 30.0f, Rgba{250, 200, 40});
    Confetti(p, b, seed);
}

void CelebrationPanel(Canvas& p, const Box& b, const Place& place, int seed) {
    const float ground = SideRoad(p, b, PaintPlace(p, b, place, seed + 9));
    // Thrown before the cars are painted, so that it stays behind them.
    Confetti(p, b, seed + 1);
    CarFromSide(p, b.x + b.w * 0.08f, ground - 4, b.w * 0.3f, place.rival);
    CarFromSide(p, b.x + b.w * 0.55f, ground - 4, b.w * 0.3f, kPlayerCar);
    // A chequered flag waved over the winner.
    const int pole = b.x + b.w * 9 / 10;
    p.Fill(pole, b.y + 6, 1, 30, Rgba{230, 230, 230});
    // Five cells of 3 pixels reach 15 past the pole. In the 250 pixel panel the pole is 25 from
    // the right edge, so the flag fits.
    Chequers(p, pole + 1, b.y + 6, 5, 3, 3);
}

} // namespace

std::vector<std::uint8_t> SplashPictureTga(int width, const std::string& language) {
    return PaintSplash(width, language);
}

std::vector<std::uint8_t> LoadingWheelPictureTga() {
    // Each texel is sampled 4 x 4 times so that the wheel's edges are soft
    // (partly see-through) against whatever it is drawn over.
    constexpr int kCells = 8, kCell = 16, kSamples = 4;
    constexpr float kPi = 3.14159265f, kSpokes = 5.0f;
    // Eight frames side by side, 128 x 16 pixels in all. No background is painted, so texels the
    // wheel doesn't touch stay as the new canvas has them.
    Canvas p(kCells * kCell, kCell);
    for (int cell = 0; cell < kCells; ++cell) {
        // Five spokes: one eighth of a spoke's turn further each cell.
        const float turn = 2.0f * kPi / kSpokes * static_cast<float>(cell) / kCells;
        for (int y = 0; y < kCell; ++y)
            for (int x = 0; x < kCell; ++x) {
                float r = 0, g = 0, b = 0, covered = 0;
                for (int sy = 0; sy < kSamples; ++sy)
                    for (int sx = 0; sx < kSamples; ++sx) {
                        // Samples sit in the middle of their quarter texels and are measured from
                        // the cell's centre: the first one of a cell is at 0.125 - 8 = -7.875.
                        const float px = x + (sx + 0.5f) / kSamples - 8.0f, py = y + (sy + 0.5f) / kSamples - 8.0f;
                        const float d = std::hypot(px, py);
                        if (d > 7.6f) continue;
                        Rgba c = kTyre;
                        if (d < 4.6f) {
                            const float a = std::atan2(py, px) - turn;
                            const float step = 2.0f * kPi / kSpokes;
                            // The angle to the nearest spoke, 0 to 36 degrees. `std::remainder`
                            // rounds to the nearest multiple and so works for negative angles as
                            // well, which `atan2` less the turn often gives.
                            const float off = std::abs(std::remainder(a, step));
                            // Silver for the hub inside 1.6, the rim outside 3.9 and the spokes,
                            // which reach 0.3 radians, about 17 degrees, to either side of their
                            // middle. What is left is the dark gap between spokes.
                            c = d < 1.6f || d > 3.9f || off < 0.3f ? kSilver : Rgba{60, 62, 72};
                        } else if (d > 6.8f) {
                            // A light rim round the tread, so that the wheel shows on dark ground.
                            c = Rgba{150, 150, 160};
                        }
                        r += c.r;
                        g += c.g;
                        b += c.b;
                        covered += 1;
                    }
                // Leaves texels outside the wheel alone and also prevents the division by zero
                // below.
                if (covered == 0) continue;
                // Colours are averaged over the samples that hit the wheel, not over all 16, so
                // edges don't turn dark. The share that hit goes into the opacity: 8 of 16 gives
                // 127.
                p.Put(cell * kCell + x, y,
                      Rgba{static_cast<std::uint8_t>(r / covered), static_cast<std::uint8_t>(g / covered),
                           static_cast<std::uint8_t>(b / covered),
                           static_cast<std::uint8_t>(255.0f * covered / (kSamples * kSamples))});
            }
    }
    return p.Tga();
}

std::vector<std::uint8_t> StudioLogoPictureTga() {
    using namespace studiologo;
    Canvas p(kWidth, kHeight, Rgba{6, 8, 16});
    // A soft light behind the reel.
    for (int i = 6; i >= 1; --i)
        p.Disc(kWidth / 2.0f, 36.0f, 18.0f + 6.0f * i, Rgba{40, 50, 90, static_cast<std::uint8_t>(60 - 8 * i)});
    // The reel: a gold disc with six holes round a hub.
    const Rgba gold = Of(kGold), deep = Rgba{150, 104, 30};
    // The darker disc is 1.5 wider in radius than the gold one on it and shows as a rim.
    p.Disc(kWidth / 2.0f, 36.0f, 22.0f, deep);
    p.Disc(kWidth / 2.0f, 36.0f, 20.5f, gold);
    for (int k = 0; k < 6; ++k) {
        // Steps of 60 degrees, starting at 30. The holes' centres are 11 from the middle and so
        // also 11 from each other, which leaves 2 pixels of gold between holes of radius 4.5.
        const float a = 1.0472f * k + 0.5236f;
        // The holes are painted in the page's background colour, not cut out, so a change of the
        // background has to be made here too.
        p.Disc(kWidth / 2.0f + 11.0f * std::cos(a), 36.0f + 11.0f * std::sin(a), 4.5f, Rgba{6, 8, 16});
    }
    p.Disc(kWidth / 2.0f, 36.0f, 3.0f, deep);
    // The film running off the reel.
    p.Polygon({{kWidth / 2.0f + 16, 50}, {kWidth / 2.0f + 60, 58}, {kWidth / 2.0f + 60, 63}, {kWidth / 2.0f + 14, 55}},
              deep);
    // The name, and a rule under it.
    p.Text("SOLVANE", kNameX + 1, kNameY + 2, kNameScale, Rgba{70, 46, 10});
    p.Text("SOLVANE", kNameX, kNameY, kNameScale, gold);
    // Counts 7 letters of 6 units each, less the one unit of space after the last, so the rule
    // ends with the name: at scale 2 it is 84 - 2 = 82 long. A name of another length needs
    // another count here.
    p.Fill(kNameX, kNameY + 7 * kNameScale + 6, 7 * 6 * kNameScale - kNameScale, 1, deep);
    return p.Tga();
}

std::vector<std::uint8_t> StoryboardPictureTga(int chapter, bool intro) {
    Canvas p(256, 128, Rgba{10, 10, 12});
    const Place place = ChapterPlace(chapter);
    // The sheet's panels: top left, top right, the bottom half; each inside
    // a white frame with the black page between.
    const Box panels[3] = {{3, 3, 122, 58}, {131, 3, 122, 58}, {3, 67, 250, 58}};
    using Scene = void (*)(Canvas&, const Box&, const Place&, int);
    // Scenes are matched to panels by position. The third of each table gets the wide bottom
    // panel, and the cars in those two scenes are sized for it.
    const Scene introScenes[3] = {PlayerCarPanel, RivalPanel, RacePanel};
    const Scene outroScenes[3] = {FinishPanel, TrophyPanel, CelebrationPanel};
    for (int k = 0; k < 3; ++k) {
        const Box& b = panels[k];
        // Lifts the clip of the panel before. Without this the next frame would be cut away, as it
        // lies outside that box.
        p.Unclip();
        // One pixel larger than the box on each side. It has to be filled before the clip is set,
        // and the scene then covers all but its border.
        p.Fill(b.x - 1, b.y - 1, b.w + 2, b.h + 2, kWhite);
        p.Clip(b.x, b.y, b.w, b.h);
        (intro ? introScenes : outroScenes)[k](p, b, place, chapter * 3 + k);
    }
    return p.Tga();
}

} // namespace testsupport
