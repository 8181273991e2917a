#pragma once
// The body paint's data and pixel work, apart from the car that owns them:
// the reader of a car's paint section (paint image names, decal slots, layer
// records, decal groups) and the pixel passes of image paint (recolouring
// the body through its mask, preparing and shading a decal layer, blending
// it into the body texture).
//
// Pixel layouts: the body texture and body image hold 32-bit 0xAARRGGBB
// values; the mask holds 3 bytes a pixel whose bytes 0, 1, 2 are weights;
// the custom decal texture holds 4 bytes a pixel, red, green, blue first.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "cars/PaintImage.h"

namespace zorvex::io {
class IReadFile;
}
namespace zorvex::video {
class IImageLoader;
class ITexture;
class CTextureManager;
}

// The texture registered under the name, loaded from its file when it is not
// registered yet; null for a null manager or when there is no such file.
boost::intrusive_ptr<zorvex::video::ITexture> GetTextureByName(zorvex::video::CTextureManager* textures,
                                                               const char* name);

// One 6-byte layer record decoded: the decal id (10 bits), the signed
// position and the flag byte.
struct PaintLayerRecord {
    int id = 0;
    int x = 0;
    int y = 0;
    int flags = 0;
};

namespace carpaint {

// What a paint section holds.
struct PaintData {
    std::vector<DecalSlot> decals;
    // The raw 6-byte layer records and 4-byte group headers (layer count,
    // one byte unused, first layer record as 16 bits).
    std::vector<std::uint8_t> records;
    std::vector<std::uint8_t> groups;
    // Per group, its layers.
    std::vector<std::vector<DecalLayer>> layers;
    // The last decal slot's width and height (0 without slots).
    int lastSlotWidth = 0;
    int lastSlotHeight = 0;
};

// Reads a paint section into `images` (the names) and `out`. Entries that
// do not fit are left out with a log: a name longer than the bytes left, a
// slot whose image index names no image (kept, marked out of bounds, so its
// position stays its id), a layer whose slot id is past the slots, a group
// whose records run past the record table. Reading stops at the end of the
// section. False when the stream ended before the groups.
bool ReadPaintSection(zorvex::io::IReadFile* file, PaintImageSet& images, PaintData& out);

// The per-channel paint mix of one body pixel (alpha kept): colours holds
// r1, g1, b1, r2, g2, b2.
std::uint32_t BlendPaintPixel(std::uint32_t argb, const std::uint8_t weights[3], const std::uint8_t colours[6]);

// out[i] = the mix of body[i] by mask pixel i, for `count` pixels; a body
// value equal to the previous one reuses the previous result.
void RecolourPixels(std::uint32_t* out, const std::uint32_t* body, const std::uint8_t* mask, std::size_t count,
                    const std::uint8_t colours[6]);

// Makes the layer's buffer: the slot's image selected in `images`, the slot
// marked out of bounds when its rectangle leaves the image (then the buffer
// is empty: 0 x 0), the rectangle copied, the layer's flags applied in the order
// mirror, flip, rotate; the buffer lands at (ox + layer x, oy + layer y).
// False (no buffer) when the layer has no slot or the slot's image cannot
// be selected.
bool PrepareLayer(DecalLayer& layer, PaintImageSet& images, const zorvex::video::IImageLoader& loader, int ox,
                  int oy);

// The custom decal: buffer pixel (source x + x, source y + y) = custom pixel
// (x, y) as 0xFFRRGGBB, or 0 where red, green and blue are all 0; only
// pixels inside the custom texture are read.
void FillFromCustomDecal(DecalLayer& layer, const PaintRect& target, const PaintRect& source,
                         const std::uint8_t* custom, int customWidth, int customHeight);

// Shades every non-transparent buffer pixel of the clipped rectangle by the
// body image under it: channel = buffer + body - 128, clamped to 0..255.
void ShadeLayer(DecalLayer& layer, const PaintRect& target, const PaintRect& source, const PaintImage& body);

// Blends the clipped rectangle of the layer into the texture pixels (32-bit,
// textureWidth x textureHeight) where the mask's byte 1 is 255 and the
// buffer alpha a is above 0: channel = a / 255 x buffer + (1 - a / 255) x
// target, truncated; the alpha becomes a.
void BlendLayer(const DecalLayer& layer, const PaintRect& target, const PaintRect& source, std::uint32_t* texture,
                int textureWidth, int textureHeight, const PaintImage& mask);

} // namespace carpaint
