#pragma once
// Base of every render target: the owning driver, size, origin and viewport.
#include "zorvex/core/IReferenceCounted.h"
#include "zorvex/core/dimension2d.h"
#include "zorvex/core/position2d.h"
#include "zorvex/core/rect.h"
#include "zorvex/core/zorvexTypes.h"

namespace zorvex::video {

class IVideoDriver;

class IRenderTarget : public IReferenceCounted
{
public:
    // Viewport (0, 0, width, height); size (-1, -1) while unknown.
    IRenderTarget(IVideoDriver* driver, const core::dimension2d<s32>& size);

    // Stores the rectangle clamped into the target's area; when this is the
    // driver's current target, hands it to the driver.
    virtual void setViewport(const core::rect<s32>& viewport);
    virtual void bind() = 0;
    virtual void unbind() = 0;

    IVideoDriver* getDriver() const { return Driver; }
    const core::dimension2d<s32>& getSize() const { return Size; }
    const core::rect<s32>& getViewport() const { return Viewport; }

    IVideoDriver* Driver;
    core::dimension2d<s32> Size;
    core::position2d<s32> Origin;
    core::rect<s32> Viewport;
};

} // namespace zorvex::video
