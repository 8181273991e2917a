#pragma once
// A render buffer: a drawable attachment without a texture, with the pixel
// format it is really stored in and its size.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/video/EPixelFormat.h"

namespace zorvex::video {

class IRenderBuffer : public IReferenceCounted
{
public:
    explicit IRenderBuffer(u32 pixelFormat = EPF_UNKNOWN,
                           const core::dimension2d<s32>& size = core::dimension2d<s32>(-1, -1))
        : IReferenceCounted(false), PixelFormat(pixelFormat), Size(size)
    {
    }
    virtual void unbind() = 0;

    u32 getPixelFormat() const { return PixelFormat; }
    const core::dimension2d<s32>& getSize() const { return Size; }

protected:
    u32 PixelFormat;
    core::dimension2d<s32> Size;
};

} // namespace zorvex::video
