#pragma once
// The geometry of the driver's immediate-mode drawing, apart from the
// drawing itself: box corners and edges, triangle outlines, the full-screen
// quad, and the checks and clipping of a framebuffer capture.
#include "zorvex/core/aabbox3d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/vector3d.h"
#include "zorvex/core/zorvexTypes.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

class ITexture;

namespace immediate {

// Corner i of a box: x from bit 2, y from bit 0, z from bit 1 (corner 0 is
// the minimum, corner 7 the maximum).
void getBoxCorners(const core::aabbox3d<f32>& box, core::vector3d<f32> corners[8]);
// The 12 edges of a box as 24 corner indices.
const u16* getBoxEdgeIndices();
// The outline of a triangle as 6 indices.
const u16* getTriangleEdgeIndices();

// One vertex of the immediate 3D layout: colour, then position.
struct SColoredVertex
{
    SColor Color;
    core::vector3d<f32> Position;
};
// The four corners of the full-screen triangle strip, from the corner
// colours top left, bottom left, bottom right, top right.
void getFullScreenQuad(const SColor* cornerColors, SColoredVertex vertices[4]);

// Checks a framebuffer capture and adjusts its rectangles: false when the
// texture, level, face or destination cannot be captured into; otherwise a
// negative destination moves the source's edge by as much, and the source is
// clipped to the viewport.
bool adjustCapture(const ITexture* texture, core::position2d<s32>& destination, core::rect<s32>& source, u8 mipLevel,
                   u32 face, const core::rect<s32>& viewport);

} // namespace immediate
} // namespace zorvex::video
