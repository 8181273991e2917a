#pragma once
// A render target with several colour attachments, as far as the driver core
// refers to it.
#include "zorvex/video/IRenderTarget.h"

namespace zorvex::video {

class IMultipleRenderTarget : public IRenderTarget
{
public:
    using IRenderTarget::IRenderTarget;
};

} // namespace zorvex::video
