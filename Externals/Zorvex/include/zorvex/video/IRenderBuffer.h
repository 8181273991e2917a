#pragma once
// A render buffer (a drawable attachment without a texture), as far as the
// driver core refers to it.
#include "zorvex/core/IReferenceCounted.h"

namespace zorvex::video {

class IRenderBuffer : public IReferenceCounted
{
public:
    IRenderBuffer() : IReferenceCounted(false) {}
    virtual void unbind() = 0;
};

} // namespace zorvex::video
