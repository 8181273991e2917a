/*
 * Cuts a rectangle to a clip rectangle in place and moves its texture coordinates and corner
 * colours along, so that the remaining part looks as it did in the uncut quad. clipRectangle
 * treats right, bottom, left and top in turn, using fraction for the share cut off and blend for
 * the colours. Each step works on the results of the one before.
 */
#include "zorvex/video/clipRectangle.h"

#include <algorithm>

namespace zorvex::video {

namespace {

enum { TOP_LEFT = 0, BOTTOM_LEFT = 1, BOTTOM_RIGHT = 2, TOP_RIGHT = 3 };

// Every channel of `own` moves toward `opposite`, keeping 1 - u of its
// distance.
SColor blend(SColor own, SColor opposite, f32 u)
{
    // With u 0.25, a channel of 255 opposite 0 keeps 0.75 of the distance: 191.25, truncated to
    // 191.
    const f32 keep = 1.f - std::min(std::max(u, 0.f), 1.f);
    auto channel = [keep](u32 o, u32 p) {
        const f32 v = f32(p) + (f32(o) - f32(p)) * keep;
        return u32(std::min(std::max(v, 0.f), 255.f));
    };
    return SColor(channel(own.getAlpha(), opposite.getAlpha()), channel(own.getRed(), opposite.getRed()),
                  channel(own.getGreen(), opposite.getGreen()), channel(own.getBlue(), opposite.getBlue()));
}

// Overhang over extent; a side with no extent left moves all the way.
f32 fraction(s32 overhang, s32 extent)
{
    return extent > 0 ? f32(overhang) / f32(extent) : 1.f;
}

} // namespace

bool clipRectangle(core::rect<s32>& destination, core::rect<f32>& tc, const core::rect<s32>& clip,
                   SColor* colors)
{
    s32& left = destination.UpperLeftCorner.X;
    s32& top = destination.UpperLeftCorner.Y;
    s32& right = destination.LowerRightCorner.X;
    s32& bottom = destination.LowerRightCorner.Y;
    const s32 clipLeft = clip.UpperLeftCorner.X;
    const s32 clipTop = clip.UpperLeftCorner.Y;
    const s32 clipRight = clip.LowerRightCorner.X;
    const s32 clipBottom = clip.LowerRightCorner.Y;
    // Only a gap counts as outside, and nothing has been changed by then. Rectangles that merely
    // share an edge go on and return true with a width or height of zero.
    if (left > clipRight || top > clipBottom || right < clipLeft || bottom < clipTop)
        return false;

    f32& tLeft = tc.UpperLeftCorner.X;
    f32& tTop = tc.UpperLeftCorner.Y;
    f32& tRight = tc.LowerRightCorner.X;
    f32& tBottom = tc.LowerRightCorner.Y;

    if (right > clipRight) {
        const f32 u = fraction(right - clipRight, right - left);
        tRight = tRight + (tLeft - tRight) * u;
        if (colors) {
            colors[TOP_RIGHT] = blend(colors[TOP_RIGHT], colors[TOP_LEFT], u);
            colors[BOTTOM_RIGHT] = blend(colors[BOTTOM_RIGHT], colors[BOTTOM_LEFT], u);
        }
        right = clipRight;
    }
    if (bottom > clipBottom) {
        const f32 u = fraction(bottom - clipBottom, bottom - top);
        tBottom = tBottom + (tTop - tBottom) * u;
        if (colors) {
            colors[BOTTOM_LEFT] = blend(colors[BOTTOM_LEFT], colors[TOP_LEFT], u);
            colors[BOTTOM_RIGHT] = blend(colors[BOTTOM_RIGHT], colors[TOP_RIGHT], u);
        }
        bottom = clipBottom;
    }
    if (left < clipLeft) {
        // The extent is what the right cut left. For a destination of 0 to 100, a clip of 25 to 75
        // and coordinates 0 to 1, the right cut has u 0.25 and gives tRight 0.75; here u is 25/75
        // and tLeft becomes 0.25.
        const f32 u = fraction(clipLeft - left, right - left);
        tLeft = tLeft + (tRight - tLeft) * u;
        if (colors) {
            colors[TOP_LEFT] = blend(colors[TOP_LEFT], colors[TOP_RIGHT], u);
            colors[BOTTOM_LEFT] = blend(colors[BOTTOM_LEFT], colors[BOTTOM_RIGHT], u);
        }
        left = clipLeft;
    }
    if (top < clipTop) {
        const f32 u = fraction(clipTop - top, bottom - top);
        tTop = tTop + (tBottom - tTop) * u;
        if (colors) {
            colors[TOP_LEFT] = blend(colors[TOP_LEFT], colors[BOTTOM_LEFT], u);
            colors[TOP_RIGHT] = blend(colors[TOP_RIGHT], colors[BOTTOM_RIGHT], u);
        }
        top = clipTop;
    }
    return true;
}

} // namespace zorvex::video
