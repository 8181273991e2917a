#pragma once
// Clipping of a textured, colour-cornered 2D rectangle against a clip
// rectangle: the sides that reach past the clip move onto it, and the texture
// coordinates and corner colours follow. The drivers' 2D rectangle drawing
// calls it when a clip rectangle is given.
#include "zorvex/core/rect.h"
#include "zorvex/video/SColor.h"

namespace zorvex::video {

// Corner colours are top left, bottom left, bottom right, top right (four,
// or null). False, with nothing changed, when the destination lies wholly
// outside the clip.
bool clipRectangle(core::rect<s32>& destination, core::rect<f32>& textureCoordinates, const core::rect<s32>& clip,
                   SColor* cornerColors);

} // namespace zorvex::video
