#pragma once
// Description of a texture: what the driver creates, what image loaders fill
// from a file header, and what the texture-loading code passes on.
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

struct STextureDesc
{
    u32 Type = 0;         // E_TEXTURE_TYPE
    u32 PixelFormat = 12; // E_PIXEL_FORMAT (12 = EPF_A8R8G8B8, 36 = unknown)
    u32 Layout = 0;       // E_TEXTURE_LAYOUT
    u32 Usage = 0;        // E_BUFFER_USAGE
    core::dimension2d<u32> Size{1, 1};
    u32 Depth = 1;        // depth of a 3D texture; 1 for every other type
    bool HasMipmaps = false;
    bool IsRenderTarget = false;
    bool KeepListed = false;
};

} // namespace zorvex::video
