/*
 * Supplies corner points, line indices and a coloured quad for simple shapes, and trims the
 * rectangles of a capture into a texture. The box edge indices rely on the corner numbering of
 * getBoxCorners, so the two must change together. The index getters return shared static arrays,
 * which callers must not free.
 */
#include "zorvex/video/immediateGeometry.h"

#include <algorithm>

#include "zorvex/video/EVideoEnums.h"
#include "zorvex/video/ITexture.h"

namespace zorvex::video::immediate {

void getBoxCorners(const core::aabbox3d<f32>& box, core::vector3d<f32> corners[8])
{
    const core::vector3d<f32> c((box.MinEdge.X + box.MaxEdge.X) / 2, (box.MinEdge.Y + box.MaxEdge.Y) / 2,
                                (box.MinEdge.Z + box.MaxEdge.Z) / 2);
    const core::vector3d<f32> h(box.MaxEdge.X - c.X, box.MaxEdge.Y - c.Y, box.MaxEdge.Z - c.Z);
    // Bit 0 of i selects the upper Y, bit 1 the upper Z and bit 2 the upper X: corner 5 has
    // maximum X, maximum Y and minimum Z.
    for (u32 i = 0; i < 8; ++i)
        corners[i] = core::vector3d<f32>((i & 4) ? c.X + h.X : c.X - h.X, (i & 1) ? c.Y + h.Y : c.Y - h.Y,
                                         (i & 2) ? c.Z + h.Z : c.Z - h.Z);
}

const u16* getBoxEdgeIndices()
{
    // Twelve edges as index pairs: the loop 5-1-3-7 at maximum Y, the loop 0-2-6-4 at minimum Y,
    // then the four edges between them.
    static const u16 indices[24] = {5, 1, 1, 3, 3, 7, 7, 5, 0, 2, 2, 6, 6, 4, 4, 0, 1, 0, 3, 2, 7, 6, 5, 4};
    return indices;
}

const u16* getTriangleEdgeIndices()
{
    static const u16 indices[6] = {0, 1, 1, 2, 2, 0};
    return indices;
}

void getFullScreenQuad(const SColor* cornerColors, SColoredVertex vertices[4])
{
    static const f32 xy[4][2] = {{-1.f, -1.f}, {-1.f, 1.f}, {1.f, -1.f}, {1.f, 1.f}};
    for (u32 i = 0; i < 4; ++i) {
        vertices[i].Color = cornerColors ? cornerColors[i] : SColor(255, 255, 255, 255);
        vertices[i].Position = core::vector3d<f32>(xy[i][0], xy[i][1], 0.f);
    }
}

bool adjustCapture(const ITexture* texture, core::position2d<s32>& destination, core::rect<s32>& source, u8 mipLevel,
                   u32 face, const core::rect<s32>& viewport)
{
    if (!texture || mipLevel >= texture->getMipLevelCount())
        return false;
    if (texture->hasFlag(ITexture::FLAG_ONLY_CLIENT_LEVEL0) && mipLevel != 0)
        return false;
    if (face >= (texture->getType() == ETT_CUBE_MAP ? 6u : 1u))
        return false;
    if (destination.X >= s32(texture->getSize().Width) || destination.Y >= s32(texture->getSize().Height))
        return false;
    // A start outside the texture moves the source by the same amount: destination X -10 with
    // source left 0 becomes 0 with 10.
    if (destination.X < 0) {
        source.UpperLeftCorner.X -= destination.X;
        destination.X = 0;
    }
    if (destination.Y < 0) {
        source.UpperLeftCorner.Y -= destination.Y;
        destination.Y = 0;
    }
    s32& left = source.UpperLeftCorner.X;
    s32& top = source.UpperLeftCorner.Y;
    s32& right = source.LowerRightCorner.X;
    s32& bottom = source.LowerRightCorner.Y;
    right = std::min(right, viewport.LowerRightCorner.X);
    bottom = std::min(bottom, viewport.LowerRightCorner.Y);
    left = std::max(left, viewport.UpperLeftCorner.X);
    top = std::max(top, viewport.UpperLeftCorner.Y);
    // Comes last so that a source outside the viewport ends up empty and not inverted: 0 to 50
    // against a viewport starting at 100 becomes 50 to 50. The call still returns true then.
    top = std::min(top, bottom);
    left = std::min(left, right);
    return true;
}

} // namespace zorvex::video::immediate
